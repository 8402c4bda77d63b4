// The sound library's state, start-up, shut-down, lock and effects bus (see
// sndlib.h).
#include "lib/sound/sndlib.h"

#include <cstring>
#include <initializer_list>

#include "lib/core/fatal.h"
#include "lib/core/threads.h"
#include "lib/sound/channels.h"
#include "lib/sound/driver.h"
#include "lib/sound/mixer.h"
#include "lib/sound/reverb.h"

namespace {

constexpr const char* SNDLIBSOURCE = "cmn\\sinit";

SoundLibState makestate()
{
    SoundLibState s{};
    s.limits[6] = 2;
    s.limits[7] = 1;
    return s;
}
SoundLibState state = makestate();

const SoundPlatform REALPLATFORM = {iSNDplatformcaps, iSNDplatforminit, iSNDplatformrestore};
const SoundPlatform* platform = &REALPLATFORM;

bool isreverb(int type)
{
    switch (type) {
    case 10: case 20: case 30: case 40: case 50: case 100: case 110: case 120:
        return true;
    default:
        return false;
    }
}

// The first flag of `order` present in `flags`, or 0.
int firstof(int flags, const int (&order)[6], int count)
{
    for (int i = 0; i < count; ++i)
        if (flags & order[i])
            return order[i];
    return 0;
}

}  // namespace

SoundLibState& iSNDstate()
{
    return state;
}

void iSNDsetplatform(const SoundPlatform* p)
{
    platform = p ? p : &REALPLATFORM;
}

int SNDinit(int request, int)
{
    if (state.initialised)
        return 0;
    if (state.channelcount == 0)
        state.channelcount = SND_CHANNELS;
    if (!state.usercallback)
        state.usercallback = iSNDserver;
    state.mutex = allocmutex();
    state.tick = 0;
    state.mastervolume = 127;

    // The best the hardware and the request agree on: formats in the order
    // 16-bit stereo, 8-bit stereo, 16-bit mono, 8-bit mono; rates 22050,
    // 32000, 16000, 44100, 11025 Hz.
    const int caps = platform->caps();
    const int wanted = request == -1 ? caps : request;
    const int flags = caps & wanted;
    static const int FORMATS[6] = {8, 2, 4, 1};
    static const int RATES[6] = {8, 0x10, 4, 0x20, 2, 1};
    int format = 0;
    if ((flags & 0xFF) == 0) {
        libfatal(SNDLIBSOURCE, __LINE__, "SNDinit - NO FORMAT FLAG WAS SET, OR FORMAT IS NOT SUPPORTED BY HARDWARE.\n");
    } else if ((flags & 0xFF00) == 0) {
        libfatal(SNDLIBSOURCE, __LINE__, "SNDinit - NO RATE FLAG WAS SET, OR RATE IS NOT SUPPORTED BY HARDWARE.\n");
    } else {
        format = firstof(flags, FORMATS, 4) | firstof(flags >> 8, RATES, 6) << 8;
        if (request != -1)
            format |= flags & SND_REQUESTBIT;
    }

    const int status = platform->init(format);
    if (status < 0) {
        platform->restore();
        // Nothing holds the lock yet: give it back rather than leak one per try.
        freemutex(state.mutex);
        state.mutex = nullptr;
        return status;
    }
    state.initialised = 1;
    return 0;
}

int SNDrestore()
{
    if (!state.initialised)
        return SND_NOTINITIALISED;
    for (const SoundChannel& c : state.channels)
        SNDstop(c.handle);
    for (SoundHook hook : {state.speechrestore, state.crowdrestore, state.sequencerrestore, state.streamrestore})
        if (hook)
            hook();
    if (state.bankrestore)
        state.bankrestore(-1);
    const int status = platform->restore();
    if (status >= 0) {
        // Stopping a sound frees its first channel; the others it held (a
        // patch of several voices) would stay taken into the next start.
        for (SoundChannel& c : state.channels)
            if (c.state != 0) {
                c.state = 0;
                c.voicegroup = 0;
                c.leader = 0;
            }
        state.initialised = 0;
        freemutex(state.mutex);
        state.mutex = nullptr;
    }
    // A library that failed to stop keeps running, and keeps its lock with it.
    return status;
}

void iSNDlock()
{
    if (issurfacelocked() && state.inserver == 0)
        libfatal(SNDLIBSOURCE, __LINE__,
                 "SND... - DO NOT MAKE CALLS TO THE AUDIO LIBRARY WHILE DIRECTDRAW SURFACES ARE LOCKED.\n");
    if (state.mutex)
        lockmutex(state.mutex);
    ++state.lockdepth;
}

void iSNDunlock()
{
    --state.lockdepth;
    if (state.mutex)
        unlockmutex(state.mutex);
}

void iSNDfxsetup(int rate)
{
    if (isreverb(state.fxbus.type))
        iSNDfxinitreverb(rate);
}

int SNDfxinitbus(int bus, int level, int type, int a, int b)
{
    if (bus != 0) {
        libfatal(SNDLIBSOURCE, __LINE__, "SNDfxinitbus - %i IS AN INVALID FX BUS.\n", bus);
        return SND_BADARG;
    }
    state.fxbus.type = type;
    state.fxbus.a = a;
    state.fxbus.b = b;
    // Before start-up the platform sets the effect up once it knows the rate.
    if (state.initialised) {
        iSNDlock();
        iSNDfxsetup(iSNDmixrate());
        iSNDunlock();
    }
    return SNDfxmaster(bus, type == 0 ? 0 : level);
}

int SNDfxmaster(int bus, int level)
{
    if (bus != 0) {
        libfatal(SNDLIBSOURCE, __LINE__, "SNDfxmaster - %i IS AN INVALID FX BUS.\n", bus);
        return SND_BADARG;
    }
    if (level < 0 || level > 127) {
        libfatal(SNDLIBSOURCE, __LINE__, "SNDfxmaster - %i IS AN INVALID LEVEL.\n", level);
        return SND_BADARG;
    }
    state.fxbus.level = static_cast<uint8_t>(level);
    for (const SoundChannel& c : state.channels)
        SNDfxlevel(c.handle, bus, c.userfxlevel);
    return 0;
}

int SNDsetlimits(const uint8_t* limits)
{
    if (!limits)
        return SND_BADARG;
    std::memcpy(state.limits, limits, sizeof state.limits);
    if (state.limits[6] > 16) {
        libfatal(SNDLIBSOURCE, __LINE__, "SNDsetlimits - NUMVOXPACKINSTANCES OUT OF RANGE.\n");
        return SND_BADARG;
    }
    return 0;
}

int SNDgetlimits(uint8_t* limits)
{
    if (!limits)
        return SND_BADARG;
    std::memcpy(limits, state.limits, sizeof state.limits);
    return 0;
}

int SNDsetqualityoffset(int offset)
{
    state.qualityoffset = offset;
    return 0;
}
