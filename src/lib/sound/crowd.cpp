// The crowd controller (see crowd.h).
#include "lib/sound/crowd.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <initializer_list>

#include "lib/core/bytes.h"
#include "lib/core/fatal.h"
#include "lib/sound/banks.h"
#include "lib/sound/channels.h"
#include "lib/sound/play.h"
#include "lib/sound/sndlib.h"

namespace {

constexpr const char* CROWDSOURCE = "cmn\\scrowd";

constexpr int NOTLOADED = 0, LOADED = 1, RUNNING = 2, SILENT = 3, FADING = 4;
constexpr int32_t ONE = 65536;
// The highest level in 16.16, 511 * 65536 = 33488896, which fits 32 bits; sums that may pass it
// are made in 64 bits.
constexpr int32_t TOP = (CROWD_LEVELS - 1) * ONE;
// A jump of the game's level from 0 to 511 is followed in 128 ticks.
constexpr int SMOOTHING = 4;   // levels a tick toward the game's level

struct Event {
    bool active;
    int8_t patch;
    int16_t boost, ceiling;
    int32_t riserate, falltime;
};

// The one crowd, shared by the public calls and the server. A public call changes state, phase,
// target and rate under the lock; each server tick then moves the master, the smoothed game level
// and the intensity, and sends the resulting volume and bend to the beds. The atomics are the
// fields that calls such as SNDcrowdcontrol write without the lock.
struct Crowd {
    std::atomic<int> state{NOTLOADED};   // read by SNDcrowdsetvol without the lock
    int bank = 0;
    uint8_t* file = nullptr;
    int event = 0, phase = 0;
    int32_t fadetarget = 0;
    // Weights of the game's level and of the intensity. They add up to CROWD_LEVELS, so that the
    // mix of two levels is again a level.
    int a = 0, b = CROWD_LEVELS;
    int smoothed = 0;
    int32_t intensity = 0, target = 0, rate = 0;
    int level = 0;
    // One past the highest bed that started, not how many play: with only beds 0 and 3 playing it
    // is 4, and the gaps hold -1.
    int bedcount = 0;
    int beds[CROWD_BEDS] = {-1, -1, -1, -1, -1, -1, -1, -1};
    // What was last sent to each bed, so that apply calls the channel layer only on a change.
    int lastvolume[CROWD_BEDS] = {}, lastbend[CROWD_BEDS] = {};
    // Beside the image: where each curve lies in it.
    const int8_t* volumecurve[CROWD_BEDS] = {};
    const int8_t* bendcurve[CROWD_BEDS] = {};
    // Written by the game without the lock.
    std::atomic<int32_t> master{0}, fadestep{0};
    std::atomic<int> savedvolume{0}, controller{0};
};
Crowd crowd;

// Holds the library lock for a scope. SNDcrowdstart calls SNDcrowdevent with it held, so the lock
// has to allow nesting on one thread.
struct Locked {
    Locked() { iSNDlock(); }
    ~Locked() { iSNDunlock(); }
};

int16_t word(int at)
{
    return static_cast<int16_t>(readle16(crowd.file + at));
}

int32_t dword(int at)
{
    return static_cast<int32_t>(readle32(crowd.file + at));
}

Event eventof(int e)
{
    const uint8_t* p = crowd.file + 40 + 16 * e;
    return Event{p[0] != 0, static_cast<int8_t>(p[1]), static_cast<int16_t>(readle16(p + 4)),
                 static_cast<int16_t>(readle16(p + 6)), static_cast<int32_t>(readle32(p + 8)),
                 static_cast<int32_t>(readle32(p + 12))};
}

int8_t bedpatch(int bed)
{
    return static_cast<int8_t>(crowd.file[32 + bed]);
}

// A level 0..511 from a base and a random range, whole levels in 16.16.
int32_t randomlevel(int baseat)
{
    // The clamp catches a base and range that lead out of the crowd's levels: a base of 500 with a
    // draw of 40 gives 511.
    return std::clamp(word(baseat) + iSNDrandomise(word(baseat + 2)), 0, CROWD_LEVELS - 1) * ONE;
}

int32_t randomtime(int baseat)
{
    // At least 1, because walk divides by the result.
    return std::max(dword(baseat) + iSNDrandomise(dword(baseat + 4)), 1);
}

// Overwrites the handles without stopping them, so the old beds must be stopped already, as they
// are in the loaded and silent states.
void startbeds()
{
    crowd.bedcount = 0;
    for (int n = 0; n < CROWD_BEDS; ++n) {
        crowd.beds[n] = -1;
        // 255 lies outside 0..127, so the first apply sends both values whatever they are.
        crowd.lastvolume[n] = crowd.lastbend[n] = 255;
        if (bedpatch(n) < 0)
            continue;
        PlayDef d;
        SNDplaysetdef(&d);
        d.bank = static_cast<uint8_t>(crowd.bank);
        d.patch = bedpatch(n);
        // Beds start unheard; the next server tick gives them their volume from curve and master.
        d.volume = 0;
        const int h = SNDplay(&d);
        crowd.beds[n] = h < 0 ? -1 : h;
        if (h >= 0)
            crowd.bedcount = n + 1;
    }
}

void stopbeds()
{
    for (int& h : crowd.beds) {
        SNDstop(h);
        h = -1;
    }
}

// The rates and levels come from the file: the walk keeps the intensity
// within the crowd's levels whatever they say.
int32_t moved(int32_t intensity, int64_t by)
{
    // The sum is made in 64 bits because a rate from the file may be near the 32-bit limit.
    return static_cast<int32_t>(std::clamp<int64_t>(int64_t(intensity) + by, 0, TOP));
}

// One tick of the intensity. Phase 0 climbs to an event's target, 1 and 3 fall to a low level, 2
// climbs to a high one. On arrival the intensity is set exactly to the target, and the next target
// and rate are drawn, so after an event the order is 0, 1, 2, 3, 2, 3.
void walk()
{
    Crowd& c = crowd;
    switch (c.phase) {
    case 0:
        c.intensity = moved(c.intensity, c.rate);
        if (c.intensity >= c.target) {
            c.intensity = c.target;
            c.target = randomlevel(8);
            // Ticks for the fall after an event: a fall time of 655360 gives 330. Going from level
            // 300 to 100 then takes 200 * 65536 / 330 = 39718 a tick.
            const int32_t divisor = std::max<int32_t>(int32_t(int64_t(eventof(c.event).falltime) * 33 / ONE), 1);
            c.rate = c.target < c.intensity ? (c.intensity - c.target) / divisor : ONE / divisor;
            // A long fall can divide down to 0, which would leave the intensity standing still.
            c.rate = std::max(c.rate, 1);
            c.phase = 1;
        }
        break;
    case 1:
    case 3:
        c.intensity = moved(c.intensity, -int64_t(c.rate));
        if (c.intensity <= c.target) {
            c.intensity = c.target;
            c.target = randomlevel(20);
            // Climbing from level 100 to 300 in 400 ticks gives 32768, half a level a tick. The
            // floor of 1 also covers a target at or below the intensity, which the next tick then
            // meets at once.
            c.rate = std::max((c.target - c.intensity) / randomtime(24), 1);
            c.phase = 2;
        }
        break;
    default:
        c.intensity = moved(c.intensity, c.rate);
        if (c.intensity >= c.target) {
            c.intensity = c.target;
            c.target = randomlevel(8);
            c.rate = std::max((c.intensity - c.target) / randomtime(12), 1);
            c.phase = 3;
        }
        break;
    }
}

void apply()
{
    Crowd& c = crowd;
    const int64_t intensity = std::clamp(c.intensity, 0, TOP) / ONE;
    // With a controller weight of 40 percent a is 204 and b 308: intensity 300 and game level 100
    // give (92400 + 20400) / 512 = level 220.
    c.level = std::clamp(int((intensity * c.b + int64_t(c.a) * c.smoothed) / CROWD_LEVELS), 0, CROWD_LEVELS - 1);
    const int64_t master = c.master.load(std::memory_order_relaxed);
    for (int n = 0; n < c.bedcount; ++n) {
        if (c.beds[n] < 0)
            continue;
        // Dividing by 65536 * 128 removes the master's fraction and scales curve by master: curve
        // 64 at master 100 gives 50. Negative curve bytes become 0.
        const int v = std::clamp(int(c.volumecurve[n][c.level] * master / (1 << 23)), 0, 127);
        const int bend = std::clamp(int(c.bendcurve[n][c.level]), 0, 127);
        if (bend != c.lastbend[n]) {
            iSNDsetbend(c.beds[n], bend);
            c.lastbend[n] = bend;
        }
        if (v != c.lastvolume[n]) {
            iSNDsetvol(c.beds[n], v);
            c.lastvolume[n] = v;
        }
    }
}

// One tick, run with the library lock held: first the fade, then the game's level, the walk and
// the beds. In the loaded and silent states it does nothing, so the intensity stands still while
// silent and a fade-in resumes from there.
void server()
{
    Crowd& c = crowd;
    if (c.state != RUNNING && c.state != FADING)
        return;
    if (const int32_t step = c.fadestep.load(std::memory_order_relaxed); step != 0) {
        const int32_t master = c.master.load(std::memory_order_relaxed) + step;
        if (step > 0 && master >= c.fadetarget) {
            c.master.store(c.fadetarget, std::memory_order_relaxed);
            c.fadestep.store(0, std::memory_order_relaxed);
        } else if (step < 0 && master <= c.fadetarget) {
            // Only a fade-out steps downward, so arriving here ends the beds. The return skips
            // apply, which has no beds left to set.
            c.master.store(c.fadetarget, std::memory_order_relaxed);
            c.fadestep.store(0, std::memory_order_relaxed);
            stopbeds();
            c.state = SILENT;
            return;
        } else {
            c.master.store(master, std::memory_order_relaxed);
        }
    }
    const int wanted = c.controller.load(std::memory_order_relaxed);
    // The min and max stop at the wanted level instead of stepping past it: from 98 toward 100 it
    // goes to 100, not 102.
    c.smoothed = c.smoothed < wanted ? std::min(c.smoothed + SMOOTHING, wanted) : std::max(c.smoothed - SMOOTHING, wanted);
    walk();
    apply();
}

void restore()
{
    iSNDlock();
    stopbeds();
    // Cleared under the lock, so that the server cannot be in the middle of a tick while the crowd
    // is taken down.
    iSNDstate().crowdhook = nullptr;
    crowd.state = NOTLOADED;
    iSNDunlock();
    iSNDstate().crowdrestore = nullptr;
}

// An operation allowed in some states only: -1 in the others, -14 before
// the library starts.
template <class Act>
int instate(std::initializer_list<int> states, Act act)
{
    if (!iSNDstate().initialised)
        return SND_NOTINITIALISED;
    // Held over both the state test and the action, so that the server cannot change the state
    // between them, for instance from fading to silent.
    Locked hold;
    if (std::find(states.begin(), states.end(), crowd.state.load()) == states.end())
        return -1;
    return act(crowd);
}

}  // namespace

int SNDcrowdinit(int bank, void* file, size_t size)
{
    if (!iSNDstate().initialised)
        return SND_NOTINITIALISED;
    if (crowd.state != NOTLOADED)
        return -1;
    auto* f = static_cast<uint8_t*>(file);
    if (!f || size < CROWD_HEADER || std::memcmp(f, "CRDl", 4) != 0)
        return SND_BADID;
    if (f[4] != 2)
        return SND_BADVERSION;
    // Each curve lies whole inside the file.
    const int8_t* curves[2 * CROWD_BEDS];
    // The sixteenth field ends at 296 + 64 = 360, the header size checked above, so these reads
    // stay inside the file.
    for (int n = 0; n < 2 * CROWD_BEDS; ++n) {
        const size_t field = 296 + 4 * size_t(n);
        // Offsets count from their own field: 64 in the first field, at 296, points to 360, just
        // past the header.
        const int64_t at = int64_t(field) + static_cast<int32_t>(readle32(f + field));
        if (at < 0 || at + CROWD_LEVELS > int64_t(size))
            return SND_BADID;
        curves[n] = reinterpret_cast<const int8_t*>(f + at);
    }
    // The checks come first, so a rejected file leaves the crowd as it was.
    Locked hold;
    Crowd& c = crowd;
    c.file = f;
    c.bank = bank;
    std::copy(curves, curves + CROWD_BEDS, c.volumecurve);
    std::copy(curves + CROWD_BEDS, curves + 2 * CROWD_BEDS, c.bendcurve);
    c.a = std::clamp(int(f[7]), 0, 100) * CROWD_LEVELS / 100;
    c.b = CROWD_LEVELS - c.a;
    // This writes into the caller's image, which must therefore be writable.
    f[5] = 1;
    c.state = LOADED;
    iSNDstate().crowdhook = server;
    iSNDstate().crowdrestore = restore;
    return 0;
}

int SNDcrowdstart(int volume)
{
    return instate({LOADED}, [volume](Crowd& c) {
        // Phase 1 with intensity and target both 0 arrives on the first tick and draws a high
        // level, so the crowd swells even if the start event is inactive.
        c.phase = 1;
        c.fadestep.store(0);
        c.intensity = c.target = c.rate = 0;
        c.smoothed = 0;
        SNDcrowdsetvol(volume);
        startbeds();
        // Must come before SNDcrowdevent, which refuses any state but running.
        c.state = RUNNING;
        SNDcrowdevent(c.file[6]);
        return 0;
    });
}

int SNDcrowdevent(int e)
{
    return instate({RUNNING}, [e](Crowd& c) {
        if (e < 0 || e >= CROWD_EVENTS || !eventof(e).active)
            return SND_BADARG;
        const Event ev = eventof(e);
        // An event whose ceiling is not above the present intensity leaves the walk alone, but its
        // one-shot still plays.
        if (int64_t(ev.ceiling) * ONE > c.intensity) {
            // From level 200, a boost of 150 with a ceiling of 300 gives 300, not 350.
            c.target = int32_t(std::clamp<int64_t>(
                std::min(int64_t(c.intensity) + int64_t(ev.boost) * ONE, int64_t(ev.ceiling) * ONE), 0, TOP));
            c.event = e;
            // A rise that does not rise would hold the walk for ever: it
            // takes a level a tick.
            c.rate = ev.riserate > 0 ? ev.riserate : ONE;
            c.phase = 0;
        }
        if (ev.patch >= 0) {
            PlayDef d;
            SNDplaysetdef(&d);
            d.bank = static_cast<uint8_t>(c.bank);
            d.patch = ev.patch;
            d.volume = static_cast<int8_t>(std::clamp(c.master.load() / ONE, 0, 127));
            // The handle is not kept, so fading or stopping the crowd does not touch the one-shot.
            SNDplay(&d);
        }
        return 0;
    });
}

int SNDcrowdcontrol(int level)
{
    if (level < 0 || level >= CROWD_LEVELS) {
        libfatal(CROWDSOURCE, __LINE__, "SNDcrowdcontrol - controllerlevel OF %i OUT OF RANGE.\n", level);
        return SND_BADARG;
    }
    // Needs neither lock nor state: the server picks the level up on its next tick and approaches
    // it in steps.
    crowd.controller.store(level, std::memory_order_relaxed);
    return 0;
}

// While silent only the saved volume changes, and the next fade-in climbs to it. Clearing the step
// ends a ramp under way, which would otherwise carry the master on toward its old target.
int SNDcrowdsetvol(int volume)
{
    if (volume < 0 || volume > 127)
        return SND_BADARG;
    if (crowd.state != SILENT)
        crowd.master.store(volume * ONE, std::memory_order_relaxed);
    crowd.savedvolume.store(volume, std::memory_order_relaxed);
    crowd.fadestep.store(0, std::memory_order_relaxed);
    return 0;
}

int SNDcrowdfadeout(int ticks)
{
    return instate({RUNNING}, [ticks](Crowd& c) {
        const int32_t master = c.master.load();
        // A fade-in still under way saves its goal, not the volume reached: caught at 40 on the
        // way to 100, it saves 100.
        c.savedvolume.store((c.fadestep.load() != 0 ? c.fadetarget : master) / ONE);
        c.fadetarget = 0;
        // At least a step a tick, so that a quiet crowd still falls silent.
        c.fadestep.store(std::min(-master / std::max(ticks, 1), -1));
        c.state = FADING;
        return 0;
    });
}

int SNDcrowdfadein(int ticks)
{
    return instate({FADING, SILENT}, [ticks](Crowd& c) {
        c.fadetarget = c.savedvolume.load() * ONE;
        // The step is reckoned from zero, so a fade-in that interrupts a fade-out ends early: to
        // 100 in 200 ticks is half a unit a tick, and from 40 it takes 120.
        c.fadestep.store(std::max(c.fadetarget / std::max(ticks, 1), 1));
        // While fading out the beds still play; starting them again would lose their handles.
        if (c.state == SILENT)
            startbeds();
        c.state = RUNNING;
        return 0;
    });
}

int SNDcrowdstop()
{
    return instate({RUNNING, SILENT}, [](Crowd& c) {
        stopbeds();
        // File, curves and weights stay, so SNDcrowdstart can follow without another SNDcrowdinit.
        c.state = LOADED;
        return 0;
    });
}

int iSNDcrowdstate()
{
    return crowd.state;
}

int iSNDcrowdlevel()
{
    return crowd.level;
}

int32_t iSNDcrowdmaster()
{
    return crowd.master.load();
}

int iSNDcrowdbed(int bed)
{
    return bed >= 0 && bed < CROWD_BEDS ? crowd.beds[bed] : -1;
}
