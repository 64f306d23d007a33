#include "platform/soundplayer.h"

#include <QSound>

void SoundPlayer::playOnce(const QString &absolutePath)
{
    QSound::play(absolutePath);
}
