// Channels, handles, voice groups, the server and the controls, over the real
// mixer and a fake platform layer.
#include <gtest/gtest.h>

#include <vector>

#include "lib/sound/channels.h"
#include "lib/sound/fakeplatform.h"
#include "lib/sound/mixer.h"
#include "lib/sound/samplewrite.h"
#include "lib/sound/sndlib.h"

namespace {


// 16-bit mono PCM, long enough to play through any test.
std::vector<uint8_t> tone(int frames)
{
    std::vector<int16_t> s(static_cast<size_t>(frames), 3000);
    return pcmwrite(s.data(), frames, SND_FORMAT_16MONO);
}

struct Channels : testing::Test {
    std::vector<uint8_t> longtone = tone(100000), shorttone = tone(100);

    void SetUp() override
    {
        iSNDsetplatform(&MIXERONLY);
        ASSERT_EQ(SNDinit(-1, -1), 0);
        SoundLibState& s = iSNDstate();
        for (SoundChannel& c : s.channels)
            c = SoundChannel{};
        s.serial = 0;
        s.tick = 0;
        for (int c = 0; c < SND_CHANNELS; ++c)
            iSNDvoice(c) = PlatformVoice{22050, 16, 1, 0, 0, 1, 0, 0, 0, 100000};
    }
    void TearDown() override
    {
        SNDrestore();
        iSNDsetplatform(nullptr);
    }
    // Sets a channel playing as a sound of its own, on a mixer voice.
    int play(int c, int priority, uint32_t stamp, const std::vector<uint8_t>* data = nullptr)
    {
        SoundChannel& ch = iSNDstate().channels[c];
        ch = SoundChannel{};
        ch.state = 1;
        ch.priority = uint8_t(priority);
        ch.stamp = stamp;
        ch.handle = int((0x100 + c) * 32 + c);
        ch.rampvolume = 100 * 65536;
        ch.basevolume = 127;
        ch.envelopelevel = 127 * 65536;
        ch.envelopecountdown = 0x7FFFFFFF;
        ch.segmentcount = 1;
        ch.finalpan = 64;
        ch.pitchbend = 64;
        const auto& d = data ? *data : longtone;
        EXPECT_EQ(iSNDmixstart(c, SND_FORMAT_16MONO, SND_PCM, SND_INMEMORY, d.data(), int(d.size()),
                               int(d.size() / 2), 0, 0, 100, 100, 0x10000, 50, 0),
                  0);
        return ch.handle;
    }
    static void serve(int ticks)
    {
        for (int i = 0; i < ticks; ++i) {
            iSNDlock();
            iSNDserver();
            iSNDunlock();
        }
    }
    static void mix(int frames)
    {
        std::vector<int16_t> out(size_t(2 * frames));
        iSNDlock();
        iSNDmixbuf(out.data(), frames);
        iSNDunlock();
    }
};

TEST_F(Channels, AllocationPrefersFreeThenStealsTheLeastImportantOldest)
{
    struct Case {
        const char* what;
        int priorities[3];   // channels 0, 1, rest
        uint32_t stamps[3];
        uint32_t serial;
        int expectedchannel;   // -9 for none
        uint32_t serialafter;
    } cases[] = {
        {"priority 10 with the lowest stamp, lowest index", {200, 10, 10}, {0, 5, 3}, 0, 2, 32},
        {"nothing at 102 or below", {103, 150, 255}, {0, 0, 0}, 64, -9, 96},
        {"the serial wraps before it turns negative", {0, 0, 0}, {9, 1, 4}, 0x7FFFFFE0, 1, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        for (int c = 0; c < SND_CHANNELS; ++c) {
            const int pick = c < 2 ? c : 2;
            play(c, k.priorities[pick], k.stamps[pick]);
        }
        iSNDstate().serial = k.serial;
        int handle = -1;
        iSNDlock();
        const int got = iSNDallocchans(0xFFFF, 1, 50, &handle);
        iSNDunlock();
        EXPECT_EQ(got, k.expectedchannel);
        EXPECT_EQ(iSNDstate().serial, k.serialafter);
        if (got >= 0) {
            EXPECT_EQ(handle, int(k.serialafter) | got);
            EXPECT_EQ(SNDchandone(handle), 0);
            EXPECT_EQ(iSNDstate().channels[got].priority, 50);
        }
        for (int c = 0; c < SND_CHANNELS; ++c)
            iSNDmixstop(c);
    }
}

TEST_F(Channels, FreeChannelsGoLongestFreeFirst)
{
    SoundLibState& s = iSNDstate();
    s.channels[4].stamp = 2;
    s.channels[9].stamp = 1;
    for (int c = 0; c < SND_CHANNELS; ++c)
        if (c != 4 && c != 9)
            s.channels[c].stamp = 50;
    int handle;
    EXPECT_EQ(iSNDallocchans(0x0210, 2, 0, &handle), 9);
    EXPECT_EQ(s.channels[9].handle, handle);
    EXPECT_EQ(s.channels[4].handle, -1);
    EXPECT_EQ(s.channels[4].firstchannel, 9);
    EXPECT_EQ(s.channels[9].extra[0], 4);
}

// Every channel a sound held is free after the library stops, not only the
// first: the next start finds them all free.
TEST_F(Channels, ARestoreFreesEveryChannelOfASound)
{
    int handle;
    ASSERT_GE(iSNDallocchans(0x0210, 2, 0, &handle), 0);
    SNDstop(handle);
    ASSERT_EQ(SNDrestore(), 0);
    ASSERT_EQ(SNDinit(-1, -1), 0);
    for (int c = 0; c < SND_CHANNELS; ++c)
        EXPECT_EQ(iSNDstate().channels[c].state, 0) << "channel " << c;
}

TEST_F(Channels, AGroupLeaderIsHeldUntilTheOtherLayerEnds)
{
    SoundLibState& s = iSNDstate();
    const int other = play(0, 0, 0);
    const int leader = play(1, 0, 0, &shorttone);
    for (int c : {0, 1})
        s.channels[c].voicegroup = 7;
    s.channels[1].leader = 1;
    mix(512);   // the leader's sample has ended
    EXPECT_EQ(s.channels[1].state, 2);
    EXPECT_EQ(SNDchandone(leader), 0);
    EXPECT_EQ(SNDchandone(other), 0);
    EXPECT_EQ(SNDstop(other), 0);
    EXPECT_EQ(SNDchandone(leader), 1);
    EXPECT_EQ(s.channels[0].state, 0);
    EXPECT_EQ(s.channels[1].state, 0);

    // The other way round: the first layer's end frees its channel only.
    const int first = play(2, 0, 0, &shorttone);
    const int last = play(3, 0, 0);
    for (int c : {2, 3})
        s.channels[c].voicegroup = 8;
    s.channels[3].leader = 1;
    mix(512);
    EXPECT_EQ(SNDchandone(first), 1);
    EXPECT_EQ(SNDchandone(last), 0);
    // A stop through the leader's handle stops the whole group.
    EXPECT_EQ(SNDstop(last), 0);
    EXPECT_EQ(SNDchandone(last), 1);
}

TEST_F(Channels, AutoVolumeToMinusOneStopsWhenTheRampCrossesZero)
{
    const int h = play(6, 0, 0);
    EXPECT_EQ(SNDautovol(h, 100, -1), 0);
    int ticks = 0;
    while (SNDchandone(h) == 0 && ticks < 1000) {
        serve(1);
        ++ticks;
    }
    EXPECT_EQ(ticks, 100);
}

TEST_F(Channels, ControlsThatChangeNothingTouchNoVoice)
{
    // A 3D method nobody knows: any call on to the voice would be reported.
    const int h = play(2, 0, 0);
    SoundChannel& ch = iSNDstate().channels[2];
    ch.userpan = 40;
    iSNDvoice(2).method = 9;
    EXPECT_EQ(SNDpan(h, 40), 0);
    EXPECT_EQ(ch.bendrange, 0);
    EXPECT_EQ(SNDpitchbend(h, 100), 0);
    EXPECT_EQ(ch.pitchbend, 64);
    EXPECT_EQ(SNDvol(h, 100), 0);   // the ramp volume is already 100
    iSNDvoice(2).method = 0;

    // Dead handles fail quietly.
    for (int dead : {h + 32, -5, 31})
        EXPECT_EQ(SNDvol(dead, 10), SND_BADARG) << dead;
}

TEST_F(Channels, VolumeAndPitchFormulas)
{
    SoundChannel& ch = iSNDstate().channels[5];
    const int8_t tremolo[4] = {127, 64, 0, -10};
    int8_t curve[128];
    for (int i = 0; i < 128; ++i)
        curve[i] = int8_t(127 - i);
    struct Case {
        int ramp, base, envelope, master;
        const int8_t* tremolo;
        int phase;
        const int8_t* curve;
        int expected;
    } cases[] = {
        {100, 127, 127, 127, nullptr, 0, nullptr, 100},
        {127, 127, 127, 64, nullptr, 0, nullptr, 64},
        {127, 100, 50, 127, nullptr, 0, nullptr, 39},   // 127 x 100 x 50 x 127 / 2048383
        {100, 127, 127, 127, tremolo, 1, nullptr, 50},
        {100, 127, 127, 127, tremolo, 3, nullptr, 0},
        {100, 127, 127, 127, nullptr, 0, curve, 27},
    };
    for (const Case& k : cases) {
        ch = SoundChannel{};
        ch.rampvolume = k.ramp * 65536 + 65535;   // fractions are dropped
        ch.basevolume = uint8_t(k.base);
        ch.envelopelevel = k.envelope * 65536 + 100;
        iSNDstate().mastervolume = uint8_t(k.master);
        ch.tremolo = k.tremolo;
        ch.tremoloperiod = 4;
        ch.tremolophase = uint8_t(k.phase);
        ch.volumecurve = k.curve;
        EXPECT_EQ(iSNDcalcvol(5), k.expected);
    }
    iSNDstate().mastervolume = 127;

    ch = SoundChannel{};
    ch.basepitch = 100;
    ch.pitchbend = 96;
    EXPECT_EQ(iSNDcalcpitch(5), 100);   // bend range 0: no bend
    ch.bendrange = 1200;
    EXPECT_EQ(iSNDcalcpitch(5), 700);
    const int8_t vibrato[2] = {64 + 32, 64 - 64};
    ch.vibrato = vibrato;
    ch.vibratoperiod = 2;
    ch.vibratodepth = 100;
    EXPECT_EQ(iSNDcalcpitch(5), 750);
    ch.vibratophase = 1;
    EXPECT_EQ(iSNDcalcpitch(5), 600);
}

TEST_F(Channels, EnvelopesStepEveryTickAndEndTheSound)
{
    // Up to 127 in 4 ticks, a zero-length segment (one tick), then down to 0
    // in 2 ticks: the sound stops when the last segment is done.
    uint8_t envelope[24];
    const int32_t segments[6] = {4, 127, 0, 127, 2, 0};
    for (int i = 0; i < 6; ++i)
        for (int b = 0; b < 4; ++b)
            envelope[4 * i + b] = uint8_t(uint32_t(segments[i]) >> (8 * b));
    const int h = play(0, 0, 0);
    SoundChannel& ch = iSNDstate().channels[0];
    ch.envelope = envelope;
    ch.segmentcount = 3;
    ch.envelopelevel = 0;
    ch.envelopecountdown = 4;
    ch.envelopestep = 127 * 65536 / 4;
    std::vector<int> levels;
    while (SNDchandone(h) == 0 && levels.size() < 20) {
        serve(1);
        levels.push_back(ch.outputvolume);
    }
    EXPECT_EQ(levels.size(), 8u);
    EXPECT_EQ(levels[3], 100);   // 127 of the envelope at ramp volume 100
}

TEST_F(Channels, ReleaseJumpsToItsSegmentOrStops)
{
    uint8_t envelope[16] = {};
    envelope[0] = 0xFF, envelope[1] = 0xFF, envelope[2] = 0xFF, envelope[3] = 0xFF;   // hold
    envelope[4] = 127;
    envelope[8] = 10;   // release: to 0 over 10 ticks
    const int h = play(0, 0, 0);
    SoundChannel& ch = iSNDstate().channels[0];
    ch.envelope = envelope;
    ch.segmentcount = 2;
    ch.releasesegment = 1;
    EXPECT_EQ(SNDrelease(h), 0);
    EXPECT_EQ(ch.segmentindex, 1);
    EXPECT_EQ(ch.envelopecountdown, 10);
    EXPECT_EQ(ch.envelopestep, -127 * 65536 / 10);

    const int other = play(1, 0, 0);
    iSNDstate().channels[1].releasesegment = -1;
    EXPECT_EQ(SNDrelease(other), 0);
    EXPECT_EQ(SNDchandone(other), 1);
}

TEST_F(Channels, TimeRemainingFollowsThePitch)
{
    const int h = play(0, 0, 0);
    iSNDvoice(0).samplecount = 22050 * 3;
    mix(256);
    // (66150 - 256) frames at 22050 Hz: 298 hundredths; an octave up, half.
    EXPECT_EQ(SNDtimeremaining(h), 298);
    iSNDstate().channels[0].currentpitch = 1200;
    EXPECT_EQ(SNDtimeremaining(h), 149);
    iSNDstate().channels[0].currentpitch = -1200;
    EXPECT_EQ(SNDtimeremaining(h), 596);
    EXPECT_EQ(iSNDstreamtimeleft(), SND_NOTINITIALISED);
}

}  // namespace

// The rate the driver is asked for under a bend: a bend far up holds at the
// largest rate instead of wrapping round to a wrong one.
TEST(BentRate, RoundedAndHeldAtTheLargestRate)
{
    const struct {
        int rate, cents, want;
    } cases[] = {{44100, 0, 44100},      {22050, 1200, 44100},         {22050, -1200, 11025},
                 {11025, 100, 11681},    {65535, 32767, 2147483647},   {0, 32767, 0},
                 {65535, INT32_MAX, 2147483647}, {65535, INT32_MIN, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(iSNDbentrate(c.rate, c.cents), c.want) << c.rate << " " << c.cents;
}
