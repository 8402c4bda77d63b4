// A stand-in for the channels until they arrive: no sound is ever allocated,
// so every handle is dead; the server counts its tick and runs the modules'
// hooks.
#include "lib/sound/channels.h"

#include <initializer_list>

#include "lib/sound/sndlib.h"

int SNDstop(int)
{
    return iSNDstate().initialised ? SND_BADARG : SND_NOTINITIALISED;
}

int SNDfxlevel(int, int, int)
{
    return iSNDstate().initialised ? SND_BADARG : SND_NOTINITIALISED;
}

void iSNDserver()
{
    SoundLibState& s = iSNDstate();
    ++s.inserver;
    ++s.tick;
    for (SoundHook hook : {s.sequencerhook, s.speechhook, s.crowdhook})
        if (hook)
            hook();
    --s.inserver;
}
