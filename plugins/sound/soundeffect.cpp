// Sound through Qt Multimedia, built as a library of its own: Qt Multimedia
// and the audio client libraries are mapped only when a script first plays
// a sound.
#include "platform/soundplugin.h"

#include <QSound>

extern "C" Q_DECL_EXPORT void vesk_play_sound(const QString &absolutePath)
{
    QSound::play(absolutePath);
}
