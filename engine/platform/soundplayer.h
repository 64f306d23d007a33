#pragma once

#include <QString>

// Plays short sound files through the desktop's audio service.
class SoundPlayer
{
public:
    // Starts playing the file once and returns at once; a file that cannot
    // be played, a session without audio, or a program folder without its
    // sound library, plays nothing.
    static void playOnce(const QString &absolutePath);
};
