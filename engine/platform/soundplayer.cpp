/*
 * Binds the sound library's play function once, at the first call, through function-local statics.
 * A library or symbol that cannot be bound is warned about once, and every call then plays
 * nothing.
 */
#include "platform/soundplayer.h"

#include "platform/sharedlibrary.h"
#include "platform/soundplugin.h"

#include <QtGlobal>

void SoundPlayer::playOnce(const QString &absolutePath)
{
    static SharedLibrary library = SharedLibrary::programLibrary(QStringLiteral("sound"));
    static PlaySoundFunction play = nullptr;
    static const bool bound = library.bind(play, "vesk_play_sound");
    if (!bound) {
        static bool warned = false;
        if (!warned) {
            warned = true;
            qWarning("vesk: no sound: %s", qPrintable(library.errorString()));
        }
        return;
    }
    play(absolutePath);
}
