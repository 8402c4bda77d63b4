// A platform layer for the sound library without a driver: it offers 16-bit
// stereo at 22050 Hz and starts only the mixer, whose ended voices free their
// channels.
#pragma once
#include "lib/sound/channels.h"
#include "lib/sound/mixer.h"
#include "lib/sound/sndlib.h"

inline const SoundPlatform MIXERONLY = {
    [] { return 0x10808; },
    [](int format) { return iSNDmixinit(format, iSNDfreechan); },
    [] { return 0; },
};

// A platform that offers a device but whose start fails, as when the sound
// driver cannot open one: the game's audio stays off.
inline const SoundPlatform NODEVICE = {
    [] { return 0x10808; },
    [](int) { return -1; },
    [] { return 0; },
};
