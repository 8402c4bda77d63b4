// Channels, handles and the sound server (see channels.h).
#include "lib/sound/channels.h"

#include <algorithm>
#include <cmath>

#include "lib/core/bytes.h"
#include "lib/core/fatal.h"
#include "lib/sound/driver.h"
#include "lib/sound/kernels.h"
#include "lib/sound/mixer.h"
#include "lib/sound/sndlib.h"

namespace {

constexpr const char* SOURCE = "cmn\\sserver";
// A held segment is just a countdown too long to run out in practice; the server still decrements
// it like the others.
constexpr int HOLD = 0x7FFFFFFF;
constexpr int MAXSTEALABLE = 102;   // channels of higher priority are never taken

PlatformVoice voices[SND_CHANNELS];

SoundLibState& lib()
{
    return iSNDstate();
}

SoundChannel& channel(int c)
{
    return lib().channels[c];
}

// The other channels of a sound with several channels carry handle -1 (see iSNDallocchans); they
// are reached through their first channel.
bool isfirst(const SoundChannel& ch)
{
    return ch.handle != -1;
}

// The channels a control applies to: the handle's channel, or every channel
// of its voice group that plays and is a first channel.
template <class Fn>
void foreachof(int index, Fn fn)
{
    const SoundChannel& ch = channel(index);
    if (ch.voicegroup == 0) {
        fn(index);
        return;
    }
    // The group is copied because `fn` may free the handle's own channel, which zeroes its
    // voicegroup; comparing with `ch` afterwards would miss the remaining layers.
    const uint8_t group = ch.voicegroup;
    for (int c = 0; c < SND_CHANNELS; ++c) {
        const SoundChannel& other = channel(c);
        if (other.voicegroup == group && other.state == 1 && isfirst(other))
            fn(c);
    }
}

// An envelope segment: duration in ticks (negative holds) and level 0..127.
// Without an envelope the sound holds at full level.
void segment(const SoundChannel& ch, int index, int32_t* duration, int32_t* level)
{
    if (!ch.envelope) {
        *duration = -1;
        *level = 127;
        return;
    }
    *duration = static_cast<int32_t>(readle32(ch.envelope + 8 * index));
    *level = static_cast<int32_t>(readle32(ch.envelope + 8 * index + 4));
}

// Moves the envelope on to `index`: its countdown and the step that reaches
// its level by then. A duration of 0 would divide by zero: it lasts a tick.
void entersegment(SoundChannel& ch, int index)
{
    int32_t duration, level;
    segment(ch, index, &duration, &level);
    ch.segmentindex = static_cast<uint8_t>(index);
    // A negative duration holds the level the envelope has now, not the segment's own level:
    // divided by HOLD, a difference between levels of 0..127 gives a step of 0.
    ch.envelopecountdown = duration < 0 ? HOLD : std::max(duration, 1);
    // Levels are 16.16 fixed point. From 0 to 127 in 100 ticks the step is 8323072 / 100 = 83230;
    // the division truncates, so the segment ends a fraction short, and the next one starts from
    // there.
    ch.envelopestep = static_cast<int32_t>((int64_t(level) * 65536 - ch.envelopelevel) / ch.envelopecountdown);
}

// The stamp records when the channel became free, which lets iSNDallocchans take the longest free
// one. The handle stays, but iSNDchanindex refuses it once the state is 0.
void freechannel(SoundChannel& ch)
{
    ch.state = 0;
    ch.stamp = lib().tick;
    ch.voicegroup = 0;
    ch.leader = 0;
}

// Looks the handle up and runs the body under one lock, so the channel cannot change hands in
// between. The body is a plain function pointer: its lambdas cannot capture, and what they need
// travels in arg1 and arg2.
int locked(int handle, int (*body)(int index, int handle, int arg1, int arg2), int arg1 = 0, int arg2 = 0)
{
    if (!lib().initialised)
        return SND_NOTINITIALISED;
    iSNDlock();
    const int index = iSNDchanindex(handle);
    const int result = index < 0 ? SND_BADARG : body(index, handle, arg1, arg2);
    iSNDunlock();
    return result;
}

int clampvolume(int64_t v)
{
    return static_cast<int>(std::clamp<int64_t>(v, 0, 127));
}

}  // namespace

PlatformVoice& iSNDvoice(int c)
{
    // The mask gives the right index only while SND_CHANNELS is a power of two; a larger number
    // wraps around instead of leaving the array.
    return voices[c & (SND_CHANNELS - 1)];
}

int iSNDchanindex(int handle)
{
    // The low five bits of a handle are the channel and the rest is a serial number. Serial 64 on
    // channel 3 gives 67; when the channel is reused under serial 96 its handle is 99, and 67 no
    // longer matches. Negative handles, including the -1 of secondary channels, stop here.
    if (handle < 0 || (handle & 31) >= SND_CHANNELS)
        return SND_BADARG;
    const SoundChannel& ch = channel(handle & 31);
    if (ch.state == 0 || ch.handle != handle)
        return SND_BADARG;
    return handle & 31;
}

// Claims `voices_` channels among those allowed by `mask` and returns the first one's index, with
// the new handle in `*handle`. The choice is made completely before any channel is touched, so a
// request that finds too few stops no sound.
int iSNDallocchans(int mask, int voices_, int priority, int* handle)
{
    SoundLibState& s = lib();
    // Steps of 32 leave the low five bits clear for the channel number; the serial returns to 0
    // before it would make handles negative.
    s.serial += 32;
    if (static_cast<int32_t>(s.serial) < 0)
        s.serial = 0;
    const int count = std::min<int>(s.channelcount, SND_CHANNELS);
    int chosen[SND_CHANNELS];
    bool taken[SND_CHANNELS] = {};
    int n = 0;
    auto allowed = [&](int c) { return ((mask >> c) & 1) && !taken[c]; };
    // Free channels first, the longest free first.
    while (n < voices_ && n < SND_CHANNELS) {
        int best = -1;
        for (int c = 0; c < count; ++c)
            if (allowed(c) && channel(c).state == 0 && (best < 0 || channel(c).stamp < channel(best).stamp))
                best = c;
        if (best < 0)
            break;
        taken[best] = true;
        chosen[n++] = best;
    }
    // Then the least important, the oldest first; never above 102.
    while (n < voices_ && n < SND_CHANNELS) {
        int best = -1;
        for (int c = 0; c < count; ++c) {
            if (!allowed(c) || channel(c).priority > MAXSTEALABLE)
                continue;
            // The new sound's own priority plays no part here: only the candidates are compared,
            // by lowest priority and then by oldest stamp. Free channels need no test, since this
            // loop runs only after the allowed ones have all been taken.
            if (best < 0 || channel(c).priority < channel(best).priority ||
                (channel(c).priority == channel(best).priority && channel(c).stamp < channel(best).stamp))
                best = c;
        }
        if (best < 0)
            break;
        taken[best] = true;
        chosen[n++] = best;
    }
    if (n < voices_ || n == 0)
        return SND_NOCHANNEL;

    const int newhandle = static_cast<int>(s.serial) | chosen[0];
    *handle = newhandle;
    for (int i = 0; i < n; ++i) {
        SoundChannel& ch = channel(chosen[i]);
        if (ch.state != 0) {
            // A secondary channel has no handle of its own, so the sound to stop is found through
            // its first channel.
            const int owner = isfirst(ch) ? ch.handle : channel(ch.firstchannel & 15).handle;
            SNDstop(owner);
            // A stop can leave the handle live, for instance when the driver refuses it or a
            // group's leader is held for other layers. The channel is then not ours to take, and
            // those claimed so far are given back.
            if (SNDchandone(owner) != 1) {
                for (int j = 0; j < i; ++j)
                    freechannel(channel(chosen[j]));
                return SND_NOCHANNEL;
            }
        }
        ch.state = 1;
        ch.stamp = s.tick;
        ch.priority = static_cast<uint8_t>(priority);
        ch.voicegroup = 0;
        ch.leader = 0;
    }
    SoundChannel& first = channel(chosen[0]);
    first.handle = newhandle;
    // 0xFF marks an unused place; the loop below fills in the secondary channels from the front.
    std::fill(first.extra, first.extra + SND_CHANNELS, uint8_t(0xFF));
    for (int i = 1; i < n; ++i) {
        SoundChannel& ch = channel(chosen[i]);
        // With -1 the server and the group controls pass this channel by, while its state of 1
        // keeps it from being allocated as free.
        ch.handle = -1;
        first.extra[i - 1] = static_cast<uint8_t>(chosen[i]);
        ch.firstchannel = static_cast<uint8_t>(chosen[0]);
    }
    return chosen[0];
}

// Frees a channel, but keeps a group's leader allocated while other layers play, so that the
// leader's handle still controls them. With three layers, a leader that ends first goes to state
// 2; the next layer is freed alone, and the last one takes the leader with it.
void iSNDfreechan(int c)
{
    if (c < 0 || c >= SND_CHANNELS)
        return;
    SoundChannel& ch = channel(c);
    if (ch.voicegroup == 0) {
        if (ch.state == 0)
            libfatal(SOURCE, __LINE__, "iSNDfreechan - CHANNEL %i ALREADY FREE.\n", c);
        freechannel(ch);
        return;
    }
    const uint8_t group = ch.voicegroup;
    // Only first channels are counted, and a held leader counts as live. So a count of 2 with the
    // leader held means that the layer ending now is the last one playing.
    int live = 0, leader = -1;
    for (int i = 0; i < SND_CHANNELS; ++i) {
        const SoundChannel& other = channel(i);
        if (other.voicegroup != group)
            continue;
        if (isfirst(other) && other.state != 0)
            ++live;
        if (other.leader)
            leader = i;
    }
    if (live == 1) {
        freechannel(ch);
    } else if (leader >= 0 && channel(leader).state == 2 && c != leader && live == 2) {
        freechannel(ch);
        freechannel(channel(leader));
    } else if (c == leader && ch.state == 1) {
        ch.state = 2;   // held until the other layers end
    } else {
        freechannel(ch);
    }
}

int SNDstop(int handle)
{
    return locked(handle, [](int index, int, int, int) {
        foreachof(index, [](int c) { iSNDstop(c); });
        return 0;
    });
}

// A handle that is invalid or was never given out also counts as done. Without an initialised
// library the answer is a status, so callers should compare with 1 rather than test for nonzero.
int SNDchandone(int handle)
{
    if (!lib().initialised)
        return SND_NOTINITIALISED;
    iSNDlock();
    const int done = iSNDchanindex(handle) < 0 ? 1 : 0;
    iSNDunlock();
    return done;
}

void iSNDstopall()
{
    // Free channels and secondary ones need no filter: iSNDchanindex refuses their handles and
    // SNDstop just returns an error.
    for (int c = 0; c < SND_CHANNELS; ++c)
        SNDstop(channel(c).handle);
}

// Takes no lock itself; SNDvol calls it with the lock held.
void iSNDsetvol(int handle, int volume)
{
    const int index = iSNDchanindex(handle);
    if (index < 0)
        return;
    foreachof(index, [volume](int c) {
        SoundChannel& ch = channel(c);
        const int32_t v = volume * 65536;
        // A running ramp is cancelled even when the volume is already the one asked for; otherwise
        // the server would go on moving it.
        ch.rampstep = 0;
        if (ch.rampvolume == v)
            return;
        ch.rampvolume = v;
        iSNDcalcvol(c);
        iSNDvol(c, ch.outputvolume);
    });
}

int SNDvol(int handle, int volume)
{
    if (!lib().initialised)
        return SND_NOTINITIALISED;
    if (volume < 0 || volume > 127) {
        libfatal(SOURCE, __LINE__, "SNDvol - vol OF %i IS OUT OR RANGE.\n", volume);
        return SND_BADARG;
    }
    return locked(handle, [](int, int h, int v, int) {
        iSNDsetvol(h, v);
        return 0;
    }, volume);
}

int SNDautovol(int handle, int ticks, int target)
{
    if (!lib().initialised)
        return SND_NOTINITIALISED;
    // A target of -1 fades out and ends the sound: the server stops a channel whose ramp volume
    // falls below 0, while a target of 0 leaves it playing silently.
    if (target < -1 || target > 127) {
        libfatal(SOURCE, __LINE__, "SNDautovol - targetvol OF %i OUT OF RANGE.\n", target);
        return SND_BADARG;
    }
    return locked(handle, [](int index, int, int t, int target) {
        foreachof(index, [t, target](int c) {
            SoundChannel& ch = channel(c);
            ch.ramptarget = target * 65536;
            // From 127 to -1 in 64 ticks the step is -128 * 65536 / 64 = -131072, two levels a
            // tick. A tick count of 0 or less is taken as 1, which jumps at the next server tick.
            ch.rampstep = (ch.ramptarget - ch.rampvolume) / std::max(t, 1);
        });
        return 0;
    }, ticks, target);
}

int SNDpan(int handle, int pan)
{
    if (!lib().initialised)
        return SND_NOTINITIALISED;
    if (pan < 0 || pan > 127) {
        libfatal(SOURCE, __LINE__, "SNDpan - pan OF %i OUT OF RANGE.\n", pan);
        return SND_BADARG;
    }
    return locked(handle, [](int index, int, int p, int) {
        // Only the handle's own channel is compared; when it already has this pan, the other
        // layers are left as they are too.
        if (channel(index).userpan == p)
            return 0;
        foreachof(index, [p](int c) {
            SoundChannel& ch = channel(c);
            ch.userpan = static_cast<uint8_t>(p);
            // The scale stretches the distance from the centre, 64: pan 80 with scale 2 gives 16 *
            // 2 + 64 = 96. The patch's pan then shifts it, so a patch pan of 32 brings it back to
            // 64. The clamp has to come before the curve, which has 128 entries.
            int f = ch.panscale == 1 ? p : (p - 64) * ch.panscale + 64;
            f = std::clamp(f + ch.patchpan - 64, 0, 127);
            if (ch.pancurve)
                f = std::clamp<int>(ch.pancurve[f], 0, 127);
            ch.finalpan = static_cast<uint8_t>(f);
            iSNDpan(c, f);
        });
        return 0;
    }, pan);
}

void iSNDsetbend(int handle, int bend)
{
    const int index = iSNDchanindex(handle);
    if (index < 0)
        return;
    foreachof(index, [bend](int c) {
        SoundChannel& ch = channel(c);
        // A channel without a bend range ignores the bend altogether and does not record it.
        if (ch.bendrange == 0 || ch.pitchbend == bend)
            return;
        ch.pitchbend = static_cast<uint8_t>(bend);
        iSNDpitchbend(c, iSNDcalcpitch(c));
    });
}

int SNDpitchbend(int handle, int bend)
{
    if (!lib().initialised)
        return SND_NOTINITIALISED;
    if (bend < 0 || bend > 127) {
        libfatal(SOURCE, __LINE__, "SNDpitchbend - BEND OF %i OUT OR RANGE. VALID RANGE IS 0..127.\n", bend);
        return SND_BADARG;
    }
    return locked(handle, [](int, int h, int b, int) {
        iSNDsetbend(h, b);
        return 0;
    }, bend);
}

// Moves each layer to its envelope's release segment, from the level it has now. A layer whose
// release segment lies outside the envelope is stopped at once; one already in or past it just
// carries on.
int SNDrelease(int handle)
{
    return locked(handle, [](int index, int, int, int) {
        int result = 0;
        foreachof(index, [&result](int c) {
            SoundChannel& ch = channel(c);
            if (ch.releasesegment < 0 || ch.releasesegment >= ch.segmentcount) {
                result = iSNDstop(c);
            } else if (ch.releasesegment > ch.segmentindex) {
                int32_t duration, level;
                segment(ch, ch.releasesegment, &duration, &level);
                if (duration == 0)
                    libfatal(SOURCE, __LINE__, "SNDrelease - ENVELOPE IS MALFORMED, ENCOUNTERED A DURATION OF 0.\n");
                entersegment(ch, ch.releasesegment);
            }
        });
        return result;
    });
}

int SNDfxlevel(int handle, int bus, int level)
{
    if (!lib().initialised)
        return SND_NOTINITIALISED;
    if (bus != 0) {
        libfatal(SOURCE, __LINE__, "SNDfxlevel - BUS OF %i OUT OF RANGE.\n", bus);
        return SND_BADARG;
    }
    if (level < 0 || level > 127) {
        libfatal(SOURCE, __LINE__, "SNDfxlevel - LEVEL OF %i OUT OF RANGE.\n", level);
        return SND_BADARG;
    }
    return locked(handle, [](int index, int, int l, int) {
        int result = 0;
        foreachof(index, [&result, l](int c) {
            SoundChannel& ch = channel(c);
            ch.userfxlevel = static_cast<uint8_t>(l);
            // 16129 is 127 * 127: with the patch's send and the bus both at 127, the result equals
            // the level asked for.
            result = iSNDmixsend(c, ch.patchsend * l * lib().fxbus.level / 16129);
        });
        return result;
    }, level);
}

int SNDtimeremaining(int handle)
{
    return locked(handle, [](int index, int, int, int) {
        // A group reports its longest layer. The start value is also the answer when no layer is
        // playing, and the floor for lower results.
        int most = -1024;
        foreachof(index, [&most](int c) { most = std::max(most, iSNDtimeremaining(c)); });
        return most;
    });
}

int iSNDcalcvol(int c)
{
    SoundChannel& ch = channel(c);
    // 2048383 is 127 cubed, which brings the product of four 0..127 factors back to 0..127: a base
    // volume of 64 with the others full gives 64. A ramp below 0 makes the product negative, and
    // the clamp turns it into silence.
    int64_t v = int64_t(ch.rampvolume / 65536) * ch.basevolume * (ch.envelopelevel / 65536) * lib().mastervolume / 2048383;
    // A tremolo value of 127 leaves the volume unchanged. A zero period is skipped because the
    // modulo would divide by it.
    if (ch.tremolo && ch.tremoloperiod)
        v = ch.tremolo[ch.tremolophase % ch.tremoloperiod] * v / 127;
    int out = clampvolume(v);
    if (ch.volumecurve)
        out = clampvolume(ch.volumecurve[out]);
    ch.outputvolume = static_cast<uint8_t>(out);
    return out;
}

// Adds bend and vibrato to the base pitch, in cents, and stores the sum for iSNDtimeremaining.
int iSNDcalcpitch(int c)
{
    SoundChannel& ch = channel(c);
    int p = ch.basepitch;
    if (ch.bendrange != 0) {
        const int b = ch.bendcurve ? ch.bendcurve[ch.pitchbend & 127] : ch.pitchbend;
        // 64 is no bend. With a range of 200, bend 96 adds 32 * 200 / 64 = 100 cents and bend 0
        // takes off 200; the top, 127, stops just short of the range at 196.
        p += ((b - 64) * ch.bendrange) >> 6;
    }
    if (ch.vibrato && ch.vibratoperiod)
        p += ((ch.vibrato[ch.vibratophase % ch.vibratoperiod] - 64) * ch.vibratodepth) >> 6;
    ch.currentpitch = static_cast<int16_t>(std::clamp(p, -32768, 32767));
    return ch.currentpitch;
}

// One tick of the sound library: the hooks run first, then each playing first channel has its
// vibrato, tremolo, volume ramp and envelope moved on. Volume changes are gathered in `changed`,
// so the output volume is worked out and sent once a tick.
void iSNDserver()
{
    SoundLibState& s = lib();
    ++s.inserver;
    ++s.tick;
    for (SoundHook hook : {s.sequencerhook, s.speechhook, s.crowdhook})
        if (hook)
            hook();
    for (int c = 0; c < SND_CHANNELS; ++c) {
        SoundChannel& ch = channel(c);
        if (ch.state != 1 || !isfirst(ch))
            continue;
        bool changed = false;
        if (ch.vibrato && ch.vibratoperiod) {
            if (++ch.vibratophase >= ch.vibratoperiod)
                ch.vibratophase = 0;
            iSNDpitchbend(c, iSNDcalcpitch(c));
        }
        if (ch.tremolo && ch.tremoloperiod) {
            if (++ch.tremolophase >= ch.tremoloperiod)
                ch.tremolophase = 0;
            changed = true;
        }
        if (ch.rampstep != 0) {
            ch.rampvolume += ch.rampstep;
            // A truncated step seldom lands on the target exactly, so reaching or passing it sets
            // the target itself and ends the ramp.
            if ((ch.rampstep > 0 && ch.rampvolume >= ch.ramptarget) ||
                (ch.rampstep < 0 && ch.rampvolume <= ch.ramptarget)) {
                ch.rampvolume = ch.ramptarget;
                ch.rampstep = 0;
            }
            changed = true;
            if (ch.rampvolume < 0) {
                SNDstop(ch.handle);
                // The stop may already have freed the channel, so the rest of its tick is skipped.
                continue;
            }
        }
        if (ch.envelopestep != 0) {
            // Levels are 0..127: a step that would leave them stops at the edge.
            ch.envelopelevel = static_cast<int32_t>(
                std::clamp<int64_t>(int64_t(ch.envelopelevel) + ch.envelopestep, 0, int64_t(127) * 65536));
            changed = true;
        }
        // The level moves before this test, so a new segment's first step comes a tick later and a
        // segment of N ticks gets exactly N steps. With a duration of 1, the countdown drops to 0
        // now; the next tick applies the step and moves on.
        if (ch.envelopecountdown == 0) {
            // The end of the last segment ends the sound; only a negative duration keeps it going.
            if (ch.segmentindex + 1 >= ch.segmentcount) {
                SNDstop(ch.handle);
                continue;
            }
            entersegment(ch, ch.segmentindex + 1);
        }
        --ch.envelopecountdown;
        if (changed) {
            iSNDcalcvol(c);
            if (isfirst(ch))
                iSNDvol(c, ch.outputvolume);
        }
    }
    --s.inserver;
}

// Sends a volume out by the voice's 3D method: the software methods turn it into left and right
// levels for the mixer, while method 3 hands it to the driver.
int iSNDvol(int c, int volume)
{
    PlatformVoice& v = iSNDvoice(c);
    const SoundChannel& ch = channel(c);
    int l, r;
    switch (v.method) {
    case 0:
    case 2:
        // Mode 1 is set by iSNDpan and places the sound by its pan; in other modes the voice's
        // azimuth decides.
        if (v.panmode == 1)
            iSNDpanlinear(ch.finalpan, volume, &l, &r);
        else
            iSNDpanangle(v.azimuth, volume, &l, &r);
        return iSNDmixvol(c, l, r);
    case 1:
        iSNDpanprologic((ch.finalpan - 64) * 256, volume, &l, &r, v.dolbyleft, v.dolbyright);
        // The results are kept because the next call takes them as input; iSNDpan shares the same
        // pair.
        v.dolbyleft = static_cast<int8_t>(l);
        v.dolbyright = static_cast<int8_t>(r);
        return iSNDmixvol(c, l, r);
    case 3:
        return iSNDdriver().vol ? iSNDdriver().vol(c, volume) : 0;
    default:
        libfatal(SOURCE, __LINE__, "iSNDvol - UNSUPPORTED 3D PLAYBACK METHOD.\n");
        return SND_BADID;
    }
}

int iSNDpan(int c, int pan)
{
    PlatformVoice& v = iSNDvoice(c);
    const SoundChannel& ch = channel(c);
    int l, r;
    switch (v.method) {
    case 0:
    case 2:
        // From here on iSNDvol uses the pan instead of the azimuth, so later volume changes keep
        // this position.
        v.panmode = 1;
        iSNDpanlinear(pan, ch.outputvolume, &l, &r);
        return iSNDmixvol(c, l, r);
    case 1:
        v.panmode = 1;
        // Pan 0..127 becomes -16384..16128, with the centre, 64, at 0.
        iSNDpanprologic((pan - 64) * 256, ch.outputvolume, &l, &r, v.dolbyleft, v.dolbyright);
        v.dolbyleft = static_cast<int8_t>(l);
        v.dolbyright = static_cast<int8_t>(r);
        return iSNDmixvol(c, l, r);
    case 3:
        v.panmode = 1;
        return iSNDdriver().pos3d ? iSNDdriver().pos3d(c, (pan - 64) * 256, 0) : 0;
    default:
        libfatal(SOURCE, __LINE__, "iSNDpan - UNSUPPORTED 3D PLAYBACK METHOD.\n");
        return SND_BADID;
    }
}

// The mixer takes a step relative to its own output rate; the driver takes the bent sample rate
// itself.
int iSNDpitchbend(int c, int cents)
{
    const PlatformVoice& v = iSNDvoice(c);
    switch (v.method) {
    case 0:
    case 1:
    case 2:
        return iSNDmixpitch(c, iSNDpitchstep(v.rate, iSNDmixrate(), cents));
    case 3:
        return iSNDdriver().rate ? iSNDdriver().rate(c, iSNDbentrate(v.rate, cents)) : 0;
    default:
        libfatal(SOURCE, __LINE__, "iSNDpitchbend - UNSUPPORTED 3D PLAYBACK METHOD.\n");
        return SND_BADID;
    }
}

int iSNDbentrate(int rate, int cents)
{
    // A channel's pitch is 16 bits of cents: 27 octaves up overflows the
    // driver's rate long before the power itself would.
    const double wanted = rate * std::exp2(std::clamp(cents, -32768, 32767) / 1200.0);
    // 22050 raised by 1200 cents is 44100. The limit is tested while the value is still a double,
    // since converting one too large for an int would be undefined.
    return wanted >= 2147483647.0 ? 2147483647 : static_cast<int>(std::lround(wanted));
}

int iSNDstop(int c)
{
    switch (iSNDvoice(c).method) {
    case 0:
    case 1:
    case 2:
        return iSNDmixstop(c);
    case 3: {
        const int result = iSNDdriver().stopbuf ? iSNDdriver().stopbuf(c) : 0;
        // The channel is freed only when the driver reports success, and a driver without the call
        // counts as success. After a failure the handle stays live, which iSNDallocchans checks
        // for after stealing.
        if (result == 0)
            iSNDfreechan(c);
        return result;
    }
    default:
        libfatal(SOURCE, __LINE__, "iSNDstop - UNSUPPORTED 3D PLAYBACK METHOD.\n");
        return SND_BADID;
    }
}

int iSNDtimeremaining(int c)
{
    const PlatformVoice& v = iSNDvoice(c);
    if (v.method != 0 && v.method != 1) {
        libfatal(SOURCE, __LINE__, "iSNDtimeremaining - CAN'T REPORT TIME ON THIS TYPE OF BUFFER.\n");
        return SND_BADID;
    }
    const int position = iSNDmixposition(c);
    if (position < 0)
        return position;
    const int64_t left = int64_t(v.samplecount) - position;
    // A position past the end is returned as a negative number of samples, not as time.
    if (left < 0)
        return static_cast<int>(left);
    if (v.rate == 0)
        return 0;
    // The time is in hundredths of a second: 44100 samples left at a rate of 22050 give 200.
    const int64_t t = left * 100 / v.rate;
    const int pitch = channel(c).currentpitch;
    // A straight line stands in for the power of two. It is exact at 0 and one octave either way,
    // so 200 becomes 100 at +1200 cents and 400 at -1200, and it is approximate elsewhere.
    return static_cast<int>(pitch >= 0 ? t * 1200 / (pitch + 1200) : t * (1200 - pitch) / 1200);
}
