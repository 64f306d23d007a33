#pragma once

#include <QString>

// The sound library (libvesk_sound.so, opened at the first sound) exports
// "vesk_play_sound" of this type: it starts playing the file once and
// returns at once.
using PlaySoundFunction = void (*)(const QString &absolutePath);
