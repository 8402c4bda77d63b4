// Playing a patch (see play.h).
#include "lib/sound/play.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "lib/core/bytes.h"
#include "lib/core/fatal.h"
#include "lib/core/maths.h"
#include "lib/sound/banks.h"
#include "lib/sound/channels.h"
#include "lib/sound/driver.h"
#include "lib/sound/kernels.h"
#include "lib/sound/mixer.h"
#include "lib/sound/sndlib.h"

namespace {

// Turns a play description into sounding voices. A play finds the patch, checks velocity and key,
// then walks the patch's regions under the sound lock. Each matching region gets a channel whose
// pitch, volume, pan and envelope fields are filled from its tags, and its sample goes to the
// platform stage, which works out the gains and starts a mixer voice or a hardware 3D buffer. A
// region that fails stops the layers started before it. Layers that survive share a voice group,
// and the last one's handle is returned for the whole sound.
constexpr const char* SOURCE = "cmn\\splay";
constexpr int MAXLAYERS = 16;
// Countdown for an envelope that is absent or has a negative duration. The divisor is so large
// that the step comes to 0 for ordinary levels: from 100 to 127 it is 27 * 65536 / 0x7FFFFFFF = 0,
// so the level stays put.
constexpr int HOLD = 0x7FFFFFFF;

// Limits the layer overflow message to one per run; read and written with the sound lock held.
bool overflowreported = false;

// A signed byte of the play description: -1 takes the default; outside
// 0..127 is misuse (reported, -8 through *bad).
int playbyte(int8_t value, int fallback, const char* name, bool* bad)
{
    if (value == -1)
        return fallback;
    // An int8_t cannot exceed 127, so only the low end needs testing. The test for -1 has to come
    // first, as -1 is negative too.
    if (value < 0) {
        libfatal(SOURCE, __LINE__, "iSNDplaytaggedpatch - %s OF %i OUT OF RANGE.\n", name, int(value));
        *bad = true;
    }
    // The value comes back even when it is out of range, so callers must look at *bad before using
    // it. The flag is set but not cleared here, which lets one flag collect several checks.
    return value;
}

// The tag's value is a byte offset from the address recorded for the tag, not from the start of
// the patch. An absent tag or a zero offset gives null, which playregion treats as having no curve
// or envelope.
template <class T>
const T* table(const RegionTags& r, int tag)
{
    if (!r.where[tag] || r.value[tag] == 0)
        return nullptr;
    return reinterpret_cast<const T*>(r.where[tag] + r.value[tag]);
}

// A free voice-group number that no channel in use carries; it becomes the
// counter.
uint8_t newgroup()
{
    SoundLibState& s = iSNDstate();
    uint8_t g = s.lastgroup;
    for (int tries = 0; tries < 255; ++tries) {
        // Wraps from 255 to 1 and skips 0, the number given to a channel that plays as a single
        // layer.
        g = g == 255 ? 1 : uint8_t(g + 1);
        bool used = false;
        for (const SoundChannel& ch : s.channels)
            used = used || (ch.state != 0 && ch.voicegroup == g);
        if (!used)
            break;
    }
    s.lastgroup = g;
    return g;
}

// Sets up and starts one layer, returning its handle or a negative status. It runs under the lock
// taken by iSNDplaytaggedpatch; `shared` is the pitch offset in cents drawn there.
int playregion(const uint8_t* patch, const uint8_t* end, const RegionTags& r, const PlayDef& d, int key,
               int velocity, int shared)
{
    bool bad = false;
    const int v = playbyte(d.volume, 127, "VOLUME", &bad);
    const int p = playbyte(d.pan, 64, "PAN", &bad);
    const int e = playbyte(d.fxlevel, 127, "FXLEVEL0", &bad);
    // The description is checked before a channel is allocated, so a bad byte costs no playing
    // sound its channel and leaves nothing to free.
    if (bad)
        return SND_BADARG;
    const int pp = static_cast<int>(std::clamp<int64_t>(int64_t{r.value[12]} + iSNDrandomise(r.value[13]), 0, 127));
    const int b = playbyte(d.bend, 64, "PITCH BEND", &bad);
    if (bad)
        return SND_BADARG;

    int handle = 0;
    const int c = iSNDallocchans(r.value[5], r.value[11], r.value[6], &handle);
    if (c < 0)
        return c;
    SoundChannel& ch = iSNDstate().channels[c];
    ch.panscale = static_cast<int8_t>(r.value[37]);
    // Worked wide: a damaged patch's root key and tuning must not overflow.
    int64_t pitch = int64_t{r.value[16]} - (int64_t{r.value[7]} - key) * 100;
    // Layers with tag 36 set move by the same random amount and stay in tune with each other; tag
    // 17 below is drawn separately for each layer.
    if (r.value[36] != 0)
        pitch += shared;
    pitch += iSNDrandomise(r.value[17]);
    // Pitch is in cents, 100 per semitone from the root key in tag 7: root 60, key 67 and no
    // tuning give 700.
    ch.basepitch = static_cast<int16_t>(std::clamp<int64_t>(pitch, -32768, 32767));
    ch.volumecurve = table<int8_t>(r, 18);
    ch.pancurve = table<int8_t>(r, 21);
    ch.bendcurve = table<int8_t>(r, 23);
    ch.playtype = static_cast<uint8_t>(r.value[0]);
    // Volume is held as 16.16, so 127 becomes 8323072. Target equals start and the step is 0, so
    // no ramp is under way.
    ch.rampvolume = v * 65536;
    ch.rampstep = 0;
    ch.ramptarget = v * 65536;
    ch.userpan = static_cast<uint8_t>(p);
    // The scale stretches the user's pan around the centre, 64: pan 80 at scale 2 gives 16 * 2 +
    // 64 = 96, at scale -1 it mirrors to 48, and at 0 the user's pan has no effect.
    int f = ch.panscale == 1 ? p : (p - 64) * ch.panscale + 64;
    f = std::clamp(pp + f - 64, 0, 127);
    // The clamp above keeps the index within 0..127; the curve's bytes are signed, so the result
    // is clamped again.
    if (ch.pancurve)
        f = std::clamp<int>(ch.pancurve[f], 0, 127);
    ch.finalpan = static_cast<uint8_t>(f);
    // Velocity scales the patch volume linearly: volume 100 at velocity 64 gives 6400 / 127 = 50.
    ch.basevolume = static_cast<uint8_t>(static_cast<int>(std::clamp<int64_t>(int64_t{r.value[14]} + iSNDrandomise(r.value[15]), -128, 127)) * velocity / 127);
    ch.patchpan = static_cast<uint8_t>(pp);
    // The bend range is in semitones, kept in cents: a damaged patch's value
    // is bounded to what the channel's field holds.
    ch.bendrange = static_cast<int16_t>(std::clamp(r.value[10], -327, 327) * 100);
    ch.pitchbend = static_cast<uint8_t>(b);

    ch.envelope = table<uint8_t>(r, 25);
    ch.segmentindex = 0;
    // The clamp keeps the 16.16 product within 32 bits; -32768 * 65536 is exactly the lowest
    // int32_t.
    ch.envelopelevel = std::clamp(r.value[28], -32768, 32767) * 65536;
    ch.segmentcount = static_cast<uint8_t>(r.value[9]);
    ch.releasesegment = static_cast<int8_t>(r.value[8]);
    int32_t duration = HOLD, level = 127;
    if (ch.envelope) {
        // The envelope opens with two little-endian 32-bit words, duration then target level; just
        // this first segment is loaded here.
        duration = static_cast<int32_t>(readle32(ch.envelope));
        level = static_cast<int32_t>(readle32(ch.envelope + 4));
    }
    if (duration < 0)
        duration = HOLD;
    // The duration divides the level change below, so a zero must be replaced even when the report
    // returns.
    if (duration == 0) {
        libfatal(SOURCE, __LINE__,
                 "iSNDplaytaggedpatch - ENVELOPE IS MALFORMED, ENCOUNTERED A DURATION OF 0.\n");
        duration = 1;   // when reports are off: reach the level at once
    }
    ch.envelopecountdown = duration;
    // Change per countdown unit in 16.16: from 0 to 127 over 10 units is 8323072 / 10 = 832307.
    // Worked in 64 bits because the level is any 32-bit word of the patch.
    ch.envelopestep = static_cast<int32_t>((int64_t(level) * 65536 - ch.envelopelevel) / duration);

    ch.tremolo = table<int8_t>(r, 29);
    ch.vibrato = table<int8_t>(r, 32);
    ch.tremoloperiod = static_cast<uint8_t>(r.value[30]);
    ch.vibratoperiod = static_cast<uint8_t>(r.value[33]);
    ch.vibratodepth = static_cast<int16_t>(r.value[34]);
    // A set tag 31 starts the tremolo at a random point, 0 to period - 1; otherwise it starts at
    // 0. Testing the period also keeps the modulo from dividing by zero. Vibrato follows the same
    // rule with tag 35.
    ch.tremolophase = r.value[31] && ch.tremoloperiod ? uint8_t(librandom() % ch.tremoloperiod) : 0;
    ch.vibratophase = r.value[35] && ch.vibratoperiod ? uint8_t(librandom() % ch.vibratoperiod) : 0;
    iSNDcalcpitch(c);
    ch.chunkspersecond = static_cast<uint8_t>(r.value[27]);
    ch.patchsend = static_cast<uint8_t>(r.value[19]);
    ch.userfxlevel = static_cast<uint8_t>(e);
    ch.bank = d.bank;
    ch.patch = static_cast<uint16_t>(d.patch);
    iSNDcalcvol(c);

    // 16129 is 127 * 127, which brings the product of three 0..127 levels back to 0..127: 127 *
    // 100 * 127 / 16129 = 100.
    const int send = ch.patchsend * iSNDstate().fxbus.level * e / 16129;
    const int result = iSNDplatformplay(patch[2], r.sample, end, ch.playtype, c, ch.finalpan, ch.outputvolume,
                                        ch.currentpitch, send, d.azimuth, d.elevation, d.positionmode == 0 ? 1 : 0);
    // The caller has no handle for this layer, so its channel must be freed here.
    if (result < 0) {
        iSNDfreechan(c);
        return result;
    }
    return handle;
}

}   // namespace

// The masked draw less 0x4000 runs from -16384 to 16383 and is scaled by x / 16384: for 100 the
// result is -100 to 99. A zero or negative range gives 0.
int iSNDrandomise(int32_t range)
{
    const int64_t x = std::clamp<int64_t>(range, 0, 65536);
    return static_cast<int>((x * (int64_t(librandom() & 0x7FFF) - 0x4000)) >> 14);
}

// Patch and bank are set to -1 and 0xFF, outside the valid slots, so the caller must fill in both
// before playing.
int SNDplaysetdef(PlayDef* d)
{
    if (!d) {
        libfatal(SOURCE, __LINE__, "SNDplaysetdef - POINTER PASSED WAS NULL.\n");
        return SND_BADARG;
    }
    *d = PlayDef{-1, 0xFF, 60, 127, 64, 127, 64, 127, 0, 0, 0};
    return 0;
}

int SNDplay(const PlayDef* d)
{
    if (!iSNDstate().initialised)
        return SND_NOTINITIALISED;
    if (!d) {
        libfatal(SOURCE, __LINE__, "SNDplay - POINTER PASSED WAS NULL.\n");
        return SND_BADARG;
    }
    const uint8_t* patch = iSNDbankpatch(d->bank, d->patch);
    if (!patch)
        return SND_BADARG;
    return iSNDplaytaggedpatch(patch, d);
}

int SNDplayflags(const PlayDef* d, int)
{
    return SNDplay(d);
}

int iSNDplaytaggedpatch(const uint8_t* patch, const PlayDef* d)
{
    if (!patch || !d)
        return SND_BADARG;
    bool bad = false;
    const int velocity = playbyte(d->velocity, 127, "VELOCITY", &bad);
    if (bad)
        return SND_BADARG;
    // Both bytes are checked before the lock is taken, so these returns have nothing to unlock.
    const int key = playbyte(d->key, 60, "KEYNUM", &bad);
    if (bad)
        return SND_BADARG;
    const uint8_t* end = iSNDpatchend(patch);
    if (!end)
        return SND_BADID;

    iSNDlock();
    SoundLibState& s = iSNDstate();
    const uint8_t group = newgroup();
    int started[MAXLAYERS];
    int count = 0;
    int shared = 0;
    const uint8_t* sharedwhere = nullptr;
    RegionReader reader(patch, end);
    RegionTags r;
    while (reader.next(&r)) {
        // Each reading of tag 36 draws a new shared offset.
        if (r.where[36] && r.where[36] != sharedwhere) {
            // The tag's address identifies a reading: regions with the same address share one
            // draw, while another tag with an equal value draws again. This comes before the key
            // and velocity test, so a region that does not match can still cause a draw.
            sharedwhere = r.where[36];
            shared = iSNDrandomise(r.value[36]);
        }
        // Both ends of each range are included: with velocities 64 to 127, 63 is skipped and 64
        // plays.
        if (velocity < r.value[1] || velocity > r.value[2] || key < r.value[3] || key > r.value[4])
            continue;
        // Tested before the region starts, so `started` cannot overrun.
        if (count == MAXLAYERS) {
            // More layers than a sound can hold: the rest stay silent.
            if (!overflowreported)
                std::fprintf(stderr, "iSNDplaytaggedpatch - MORE THAN %i REGIONS MATCH; THE REST ARE NOT PLAYED.\n",
                             MAXLAYERS);
            overflowreported = true;
            break;
        }
        const int h = playregion(patch, end, r, *d, key, velocity, shared);
        if (h < 0) {
            iSNDunlock();
            for (int i = 0; i < count; ++i)
                SNDstop(started[i]);
            return h;
        }
        started[count++] = h;
    }
    if (count == 0) {
        iSNDunlock();
        return SND_NOCHANNEL;
    }
    // A later layer may have taken the channel of an earlier one (a patch
    // whose layers want more channels than its masks allow): the layers still
    // playing form the group.
    int live = 0;
    // Compacts the handles in place; `live` never passes `i`, so no unread entry is overwritten.
    // If the second of three layers lost its channel, entries 0 and 2 move to 0 and 1.
    for (int i = 0; i < count; ++i)
        if (iSNDchanindex(started[i]) >= 0)
            started[live++] = started[i];
    if (live == 0) {
        iSNDunlock();
        return SND_NOCHANNEL;
    }
    for (int i = 0; i < live; ++i) {
        SoundChannel& ch = s.channels[iSNDchanindex(started[i])];
        // A lone layer needs no group and gets 0. Otherwise the last live layer leads, the same
        // one whose handle is returned. The lock is still held, so the indices checked above
        // remain valid.
        ch.voicegroup = live == 1 ? 0 : group;
        ch.leader = live > 1 && i == live - 1 ? 1 : 0;
    }
    iSNDunlock();
    return started[live - 1];
}

// Records the sample's properties in the channel's platform voice, lets the playback method choose
// the gains, then derives format, quality and step for the mixer. A hardware 3D start returns
// early and bypasses the mixer.
int iSNDplatformplay(int subtype, const uint8_t* part, const uint8_t* end, int playtype, int c, int finalpan,
                     int volume, int pitch, int send, int azimuth, int elevation, int panmode)
{
    if (subtype != 0) {
        libfatal(SOURCE, __LINE__, "iSNDplatformplay - INVALID PLATFORM SUBTYPE.\n");
        return SND_BADID;
    }
    SampleTags s = part ? iSNDsampletags(part, end) : SampleTags{};
    if (playtype == SND_STREAMED) {
        s.count = 0;
        s.loopstart = s.loopend = -1;
    } else {
        // Any negative loop point becomes -1, the same value a stream gets for having no loop.
        s.loopstart = std::max(s.loopstart, -1);
        s.loopend = std::max(s.loopend, -1);
    }
    PlatformVoice& v = iSNDvoice(c);
    v.rate = static_cast<uint16_t>(s.rate);
    v.bits = static_cast<uint8_t>(s.bits);
    v.channels = static_cast<uint8_t>(s.channels);
    v.compression = static_cast<uint8_t>(s.compression);
    v.samplecount = static_cast<uint32_t>(s.count);
    v.panmode = static_cast<uint8_t>(panmode);
    v.azimuth = static_cast<uint16_t>(azimuth);

    const ResolvedPart* bound = part ? iSNDresolvedpart(part) : nullptr;
    int method = s.method;
    int left = 0, right = 0;
    // Gains for plain mixing, from the pan byte or the azimuth; elevation plays no part. Shared by
    // methods 0 and 2 and by the fallback of method 3.
    auto software = [&] {
        if (panmode == 1)
            iSNDpanlinear(finalpan, volume, &left, &right);
        else
            iSNDpanangle(azimuth, volume, &left, &right);
    };
    switch (method) {
    case 0:
    case 2:
        software();
        break;
    case 1:
        if (s.channels != 1) {
            libfatal(SOURCE, __LINE__, "iSNDplatformplay - DOLBY PRO-LOGIC SOUNDS SHOULD MUST BE MONO.\n");
            return SND_BADID;
        }
        // A pan byte becomes an angle of 256 units a step, 65536 being a full turn: pan 96 gives
        // 8192, an eighth of a turn. The voice's previous gains go in and the new ones are stored
        // for the next call.
        iSNDpanprologic(panmode == 1 ? (finalpan - 64) * 256 : azimuth, volume, &left, &right, v.dolbyleft,
                        v.dolbyright);
        v.dolbyleft = static_cast<int8_t>(left);
        v.dolbyright = static_cast<int8_t>(right);
        break;
    case 3: {
        if (s.channels != 1 || s.compression != 0) {
            libfatal(SOURCE, __LINE__,
                     "iSNDplatformplay - DIRECTSOUND 3D CAN ONLY PLAY MONO UNCOMPRESSED SOUNDS.\n");
            return SND_BADID;
        }
        const SoundDriverTable& drv = iSNDdriver();
        // A pitch far up the scale would overflow the rate asked of the
        // driver: saturate it, as the software step does.
        const double wanted = std::floor(static_cast<double>(s.rate) * iSNDcentsratio(pitch) + 0.5);
        const int frequency = wanted >= 2147483647.0 ? 2147483647 : static_cast<int>(wanted);
        const int az = panmode == 1 ? (finalpan - 64) * 256 : azimuth;
        const int el = panmode == 1 ? 0 : elevation;
        // Hardware needs a buffer bound to the sample, a driver with a 3D entry and a successful
        // start; if one is missing, the sound is mixed instead.
        if (bound && bound->buffer && drv.play3d &&
            drv.play3d(bound->buffer, c, s.looped ? 1 : 0, frequency, volume, az, el) >= 0) {
            v.method = 3;
            return 0;
        }
        method = 0;   // no hardware voice: mix it in software
        software();
        break;
    }
    default:
        libfatal(SOURCE, __LINE__, "iSNDplatformplay - UNSUPPORTED 3D PLAYBACK METHOD.\n");
        return SND_BADID;
    }
    // Format bits are 1 and 2 for 8-bit mono and stereo, 4 and 8 for 16-bit; 0 marks a combination
    // the mixer cannot take.
    int format = 0;
    if (s.bits == 16)
        format = s.channels == 1 ? 4 : s.channels == 2 ? 8 : 0;
    else if (s.bits == 8)
        format = s.channels == 1 ? 1 : s.channels == 2 ? 2 : 0;
    if (format == 0) {
        libfatal(SOURCE, __LINE__, "iSNDplatformplay - UNSUPPORTED SAMPLE FORMAT.\n");
        return SND_BADID;
    }
    const int quality = std::clamp(s.quality + iSNDstate().qualityoffset, 0, 100);
    // The step is 16.16 source frames per output frame, so a sample at the output rate with no
    // pitch shift advances 0x10000.
    const int step = iSNDpitchstep(s.rate, iSNDmixrate(), pitch);
    v.method = static_cast<uint8_t>(method);
    return iSNDmixstart(c, format, s.compression, playtype, bound ? bound->data : nullptr, bound ? bound->bytes : 0,
                        s.count, s.loopstart, s.loopend, left, right, step, quality, send);
}
