// Playing a patch: regions chosen by key and velocity, voice groups, the
// channel set-up from the tags, the all-or-nothing start and the platform
// start on the real mixer.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "lib/sound/bankwrite.h"
#include "lib/sound/banks.h"
#include "lib/sound/channels.h"
#include "lib/sound/fakeplatform.h"
#include "lib/sound/mixer.h"
#include "lib/sound/play.h"
#include "lib/sound/sndlib.h"

namespace {

using Bytes = std::vector<uint8_t>;

PatchRegion region(int lokey, int hikey, int volume, int frames = 4000)
{
    PatchRegion r;
    r.tags = {{3, lokey}, {4, hikey}, {14, volume}};
    r.count = frames;
    r.data.assign(size_t(frames) * 2, 0x10);
    return r;
}

struct Play : testing::Test {
    Bytes image;
    int slot = -1;

    void SetUp() override
    {
        iSNDsetplatform(&MIXERONLY);
        ASSERT_EQ(SNDinit(-1, -1), 0);
    }
    void TearDown() override
    {
        SNDrestore();
        iSNDsetplatform(nullptr);
    }
    void load(const PatchSpec& p)
    {
        image = writebank({&p}, 4);
        ASSERT_EQ(SNDbankadd(&slot, image.data(), image.size()), 8);
    }
    PlayDef def(int key = -1)
    {
        PlayDef d;
        EXPECT_EQ(SNDplaysetdef(&d), 0);
        d.bank = uint8_t(slot);
        d.patch = 0;
        d.key = int8_t(key);
        return d;
    }
    static SoundChannel& chan(int handle) { return iSNDstate().channels[iSNDchanindex(handle)]; }
    static int inuse()
    {
        int n = 0;
        for (const SoundChannel& c : iSNDstate().channels)
            n += c.state != 0;
        return n;
    }
    static void mix(int frames)
    {
        std::vector<int16_t> out(size_t(2 * frames));
        iSNDlock();
        iSNDmixbuf(out.data(), frames);
        iSNDunlock();
    }
};

TEST_F(Play, DefaultsPlayKey60AtFullVelocityCentredAndFullVolume)
{
    PatchSpec p;
    p.regions = {region(0, 127, 127)};
    load(p);
    PlayDef d = def();
    const int h = SNDplay(&d);
    ASSERT_GE(h, 0);
    const SoundChannel& c = chan(h);
    EXPECT_EQ(c.basepitch, 0);          // key 60 at root 60
    EXPECT_EQ(c.basevolume, 127);       // velocity 127
    EXPECT_EQ(c.finalpan, 64);
    EXPECT_EQ(c.rampvolume, 127 * 65536);
    EXPECT_EQ(c.pitchbend, 64);
    EXPECT_EQ(c.userfxlevel, 127);
    EXPECT_EQ(c.voicegroup, 0);
    EXPECT_EQ(c.leader, 0);
    EXPECT_EQ(iSNDmixactive(iSNDchanindex(h)), 1);
}

TEST_F(Play, RegionsAreChosenByKey)
{
    PatchSpec p;
    p.regions = {region(0, 59, 40), region(60, 127, 90)};
    load(p);
    PlayDef d = def(60);
    const int h = SNDplay(&d);
    ASSERT_GE(h, 0);
    EXPECT_EQ(inuse(), 1);
    EXPECT_EQ(chan(h).basevolume, 90);
    d.key = 59;
    EXPECT_EQ(chan(SNDplay(&d)).basevolume, 40);
}

TEST_F(Play, OverlappingRegionsPlayAsOneGroupLedByTheLast)
{
    PatchSpec p;
    p.regions = {region(0, 127, 40), region(50, 70, 90)};
    load(p);
    PlayDef d = def(60);
    const int h = SNDplay(&d);
    ASSERT_GE(h, 0);
    EXPECT_EQ(inuse(), 2);
    EXPECT_EQ(chan(h).basevolume, 90);
    EXPECT_EQ(chan(h).leader, 1);
    const uint8_t group = chan(h).voicegroup;
    EXPECT_NE(group, 0);
    for (const SoundChannel& c : iSNDstate().channels) {
        if (c.state != 0) {
            EXPECT_EQ(c.voicegroup, group);
        }
    }
    // The next play takes another group number.
    const int h2 = SNDplay(&d);
    ASSERT_GE(h2, 0);
    EXPECT_NE(chan(h2).voicegroup, group);
    // Stopping the handle stops every layer.
    SNDstop(h);
    SNDstop(h2);
    mix(256);
    EXPECT_EQ(inuse(), 0);
}

// Found by fuzzing: layers whose channel masks allow fewer channels than
// they want take one another's channels; the layer that lost its channel is
// not part of the group (it was written through a dead handle before).
TEST_F(Play, ALayerWhoseChannelALaterLayerTookIsLeftOutOfTheGroup)
{
    PatchSpec p;
    p.regions = {region(0, 127, 40), region(0, 127, 90), region(0, 127, 70)};
    for (PatchRegion& r : p.regions)
        r.tags.push_back({5, 0x0006});   // channels 1 and 2 only
    load(p);
    PlayDef d = def(60);
    const int h = SNDplay(&d);
    ASSERT_GE(h, 0);
    EXPECT_EQ(inuse(), 2);
    EXPECT_EQ(chan(h).basevolume, 70);
    EXPECT_EQ(chan(h).leader, 1);
    const uint8_t group = chan(h).voicegroup;
    EXPECT_NE(group, 0);
    for (const SoundChannel& c : iSNDstate().channels)
        if (c.state != 0) {
            EXPECT_EQ(c.voicegroup, group);
        }
    SNDstop(h);
    mix(256);
    EXPECT_EQ(inuse(), 0);
}

TEST_F(Play, AKeyOutsideEveryRegionPlaysNothing)
{
    PatchSpec p;
    p.regions = {region(0, 20, 40), region(30, 50, 90)};
    load(p);
    PlayDef d = def(25);
    EXPECT_EQ(SNDplay(&d), SND_NOCHANNEL);
    EXPECT_EQ(inuse(), 0);
}

TEST_F(Play, BadBankOrPatchAndNoLibrary)
{
    PatchSpec p;
    p.regions = {region(0, 127, 127)};
    load(p);
    PlayDef d = def();
    d.patch = 1;
    EXPECT_EQ(SNDplay(&d), SND_BADARG);
    d.patch = -1;
    EXPECT_EQ(SNDplay(&d), SND_BADARG);
    d.patch = 0;
    d.bank = uint8_t(slot + 1);
    EXPECT_EQ(SNDplay(&d), SND_BADARG);
    SNDrestore();
    d.bank = uint8_t(slot);
    EXPECT_EQ(SNDplay(&d), SND_NOTINITIALISED);
    ASSERT_EQ(SNDinit(-1, -1), 0);
}

TEST_F(Play, PanScaleAndPatchPanMakeTheFinalPan)
{
    struct Case {
        int scale, patchpan, pan, expected;
    } cases[] = {
        {0, 30, 0, 30},      // the caller's pan ignored
        {0, 30, 127, 30},
        {1, 64, 10, 10},     // as given around a centred patch
        {1, 30, 20, 0},      // clamped
        {-1, 30, 0, 94},     // mirrored
        {2, 64, 80, 96},
    };
    for (const Case& k : cases) {
        PatchSpec p;
        PatchRegion r = region(0, 127, 127);
        r.tags.push_back({37, k.scale});
        r.tags.push_back({12, k.patchpan});
        p.regions = {r};
        SNDrestore();
        ASSERT_EQ(SNDinit(-1, -1), 0);
        load(p);
        PlayDef d = def();
        d.pan = int8_t(k.pan);
        const int h = SNDplay(&d);
        ASSERT_GE(h, 0);
        EXPECT_EQ(chan(h).finalpan, k.expected) << k.scale << " " << k.patchpan << " " << k.pan;
    }
}

TEST_F(Play, PitchFromRootKeyFineTuneAndVelocityScalesVolume)
{
    PatchSpec p;
    PatchRegion r = region(0, 127, 100);
    r.tags.push_back({7, 48});
    r.tags.push_back({16, -7});
    p.regions = {r};
    load(p);
    PlayDef d = def(62);
    d.velocity = 64;
    const int h = SNDplay(&d);
    ASSERT_GE(h, 0);
    EXPECT_EQ(chan(h).basepitch, 1400 - 7);
    EXPECT_EQ(chan(h).basevolume, 100 * 64 / 127);
}

TEST_F(Play, HardwareBufferSamplesWithoutABufferPlayInSoftware)
{
    for (int method : {2, 3}) {
        PatchSpec p;
        PatchRegion r = region(0, 127, 127);
        r.method = method;
        r.hardwareslot = true;
        p.regions = {r};
        SNDrestore();
        ASSERT_EQ(SNDinit(-1, -1), 0);
        load(p);
        PlayDef d = def();
        const int h = SNDplay(&d);
        ASSERT_GE(h, 0) << method;
        EXPECT_EQ(iSNDmixactive(iSNDchanindex(h)), 1) << method;
        EXPECT_NE(iSNDvoice(iSNDchanindex(h)).method, 3) << method;
    }
}

TEST_F(Play, AFailingRegionStopsTheRegionsAlreadyStarted)
{
    // Both regions may only use channel 0; the first takes it at a priority
    // nothing may steal, so the second finds no channel.
    PatchSpec p;
    PatchRegion a = region(0, 127, 127), b = region(0, 127, 127);
    a.tags.push_back({5, 1});
    a.tags.push_back({6, 120});
    b.tags.push_back({5, 1});
    p.regions = {a, b};
    load(p);
    PlayDef d = def();
    EXPECT_EQ(SNDplay(&d), SND_NOCHANNEL);
    mix(256);
    EXPECT_EQ(inuse(), 0);
}

TEST_F(Play, AtMostSixteenLayersPlay)
{
    PatchSpec p;
    for (int i = 0; i < 17; ++i)
        p.regions.push_back(region(0, 127, 10 + i, 100));
    load(p);
    PlayDef d = def();
    const int h = SNDplay(&d);
    ASSERT_GE(h, 0);
    EXPECT_EQ(inuse(), 16);
    EXPECT_EQ(chan(h).basevolume, 10 + 15);
}

// Zero crossings upward of the left channel of 16-bit stereo frames.
int upcrossings(const std::vector<int16_t>& out)
{
    int n = 0;
    for (size_t i = 2; i < out.size(); i += 2)
        n += out[i - 2] < 0 && out[i] >= 0;
    return n;
}

TEST_F(Play, RootKeyAnOctaveBelowDoublesTheFrequency)
{
    const int rate = 22050, frames = rate * 3;
    std::vector<int16_t> s(static_cast<size_t>(frames));
    for (int i = 0; i < frames; ++i)
        s[size_t(i)] = int16_t(std::lround(8000 * std::sin(2 * M_PI * 440 * i / rate)));
    PatchSpec p;
    PatchRegion r = region(0, 127, 127, frames);
    r.tags.push_back({7, 48});
    r.rate = rate;
    r.quality = 100;
    r.data.assign(reinterpret_cast<const uint8_t*>(s.data()), reinterpret_cast<const uint8_t*>(s.data() + frames));
    p.regions = {r};
    load(p);
    ASSERT_EQ(iSNDmixrate(), rate);
    PlayDef d = def(60);
    ASSERT_GE(SNDplay(&d), 0);
    mix(256);   // past the start
    const int measured = rate - 2;   // a multiple of 16 frames, 0.9999 s
    std::vector<int16_t> out(size_t(2 * measured));
    iSNDlock();
    iSNDmixbuf(out.data(), measured);
    iSNDunlock();
    EXPECT_NEAR(upcrossings(out), 880, 2);
}


// A damaged patch's tuning, bend range, pan, volume and envelope level, at the
// ends of their fields, play bounded: worked wide and clamped, never overflowed.
TEST_F(Play, PatchValuesAtTheEndsOfTheirFieldsPlayBounded)
{
    struct Case {
        int tag;
        int32_t value;
    };
    const Case cases[] = {{7, INT32_MAX}, {7, INT32_MIN}, {10, INT32_MAX}, {10, INT32_MIN}, {12, INT32_MAX},
                          {14, INT32_MAX}, {16, INT32_MIN}, {28, INT32_MAX}, {28, INT32_MIN}};
    // Method 3 asks the driver for a rate from the pitch as well as mixing.
    for (int method : {0, 3})
    for (const Case& c : cases) {
        SCOPED_TRACE(method);
        SCOPED_TRACE(c.tag);
        SCOPED_TRACE(c.value);
        PatchSpec p;
        PatchRegion r = region(0, 127, 100);
        r.method = method;
        r.tags.push_back({c.tag, c.value});
        p.regions = {r};
        image = writebank({&p}, 4);
        // A bank or a play the checks refuse is as good an answer.
        if (SNDbankadd(&slot, image.data(), image.size()) != 8)
            continue;
        PlayDef d = def(60);
        const int h = SNDplay(&d);
        if (h < 0)
            continue;
        const SoundChannel& ch = chan(h);
        if (c.tag == 7) {
            EXPECT_EQ(ch.basepitch, c.value > 0 ? -32768 : 32767);
        } else if (c.tag == 10) {
            EXPECT_EQ(ch.bendrange, c.value > 0 ? 32700 : -32700);
        } else if (c.tag == 12) {
            EXPECT_EQ(ch.patchpan, 127);
        }
        mix(256);
        SNDrestore();
        iSNDsetplatform(&MIXERONLY);
        ASSERT_EQ(SNDinit(-1, -1), 0);
    }
}

}   // namespace
