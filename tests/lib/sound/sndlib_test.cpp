// The sound library's start-up, shut-down, lock and effects bus over a fake
// platform layer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lib/core/threads.h"
#include "lib/reportcases.h"
#include "lib/sound/mixer.h"
#include "lib/sound/reverb.h"
#include "lib/sound/sndlib.h"

namespace {

// Stands in for the sound driver. Everything is static because the platform table holds plain
// function pointers with no object behind them. Tests set caps and status before SNDinit and
// afterwards read what was recorded in starts, restores and hooks.
struct Fake {
    // One format bit (8) and one rate bit (8), so a default start can only give 16-bit stereo at
    // 22050 Hz.
    static inline int caps = 0x10808;
    static inline int status = 0;
    static inline std::vector<int> starts;
    static inline int restores = 0;
    static inline std::vector<std::string> hooks;
    static int getcaps() { return caps; }
    static int init(int format)
    {
        starts.push_back(format);
        // A successful start also sets up the mixer, which gives the effects bus a rate to work
        // from. A negative status skips it, as a driver that failed has nothing to mix for.
        if (status >= 0)
            iSNDmixinit(format, nullptr);
        return status;
    }
    static int restore()
    {
        ++restores;
        return 0;
    }
};
const SoundPlatform FAKE = {Fake::getcaps, Fake::init, Fake::restore};

struct SoundLib : testing::Test {
    void SetUp() override
    {
        Fake::caps = 0x10808;
        Fake::status = 0;
        Fake::starts.clear();
        Fake::restores = 0;
        Fake::hooks.clear();
        iSNDsetplatform(&FAKE);
    }
    void TearDown() override
    {
        // The locked flag goes first, as one test leaves it set. SNDrestore then runs while the
        // fake platform and any hooks are still in place, and only afterwards are they cleared. If
        // the test has already shut the library down, the call just returns an error.
        setsurfacelocked(0);
        SNDrestore();
        SoundLibState& s = iSNDstate();
        s.speechrestore = s.crowdrestore = s.sequencerrestore = s.streamrestore = nullptr;
        s.bankrestore = nullptr;
        iSNDsetplatform(nullptr);
    }
};

TEST_F(SoundLib, SecondInitChangesNothingAndRestoreBeforeInitSaysSo)
{
    EXPECT_EQ(SNDrestore(), SND_NOTINITIALISED);
    ASSERT_EQ(SNDinit(-1, -1), 0);
    SoundLibState& s = iSNDstate();
    Mutex* mutex = s.mutex;
    // Marker values: a second start that set the state up again would overwrite them. The single
    // entry in starts shows that the platform was not started twice either.
    s.mastervolume = 90;
    s.tick = 55;
    EXPECT_EQ(SNDinit(-1, -1), 0);
    EXPECT_EQ(Fake::starts.size(), 1u);
    EXPECT_EQ(s.mutex, mutex);
    EXPECT_EQ(s.mastervolume, 90);
    EXPECT_EQ(s.tick, 55u);
    EXPECT_EQ(s.channelcount, SND_CHANNELS);
    EXPECT_NE(s.usercallback, nullptr);
    EXPECT_EQ(SNDrestore(), 0);
    EXPECT_EQ(s.initialised, 0);
    EXPECT_EQ(SNDrestore(), SND_NOTINITIALISED);
}

TEST_F(SoundLib, FormatWordTakesTheBestBothSidesAllow)
{
    // The low byte holds format bits and the next byte rate bits. What both sides allow is cut
    // down to one bit of each, and the highest bit is not always the best: caps 0x3001 with
    // request 0x3F0F share format 1 and rates 0x30, of which 0x10 is taken, giving 0x1001. Bit 16
    // of the caps does not reach the result.
    const struct {
        int caps, request, word;
    } cases[] = {
        {0x10000 | 0x2406, -1, 0x0402},       // formats 2, 4; rates 4, 0x20: 8-bit stereo at 16000
        {0x10000 | 0x3F0F, -1, 0x0808},       // everything: 16-bit stereo at 22050
        {0x10000 | 0x3F0F, 0x0404, 0x0404},   // what was asked for
        {0x30000 | 0x3F0F, 0x20404, 0x20404}, // bit 17 passed on from a request
        {0x30000 | 0x3F0F, -1, 0x0808},       // but not from -1
        {0x10000 | 0x3001, 0x3F0F, 0x1001},   // 8-bit mono at 32000
    };
    for (const auto& k : cases) {
        Fake::caps = k.caps;
        ASSERT_EQ(SNDinit(k.request, -1), 0);
        EXPECT_EQ(Fake::starts.back(), k.word) << std::hex << k.caps << " " << k.request;
        // Needed on each turn, since SNDinit on a running library changes nothing and the next
        // caps would never be read.
        SNDrestore();
    }
}

TEST_F(SoundLib, AFailedStartLeavesTheLibraryDown)
{
    // The platform's own error comes back unchanged. The platform is still restored once and the
    // mutex is gone, so the library is as it was before the call.
    Fake::status = -16;
    EXPECT_EQ(SNDinit(-1, -1), -16);
    EXPECT_EQ(Fake::restores, 1);
    EXPECT_EQ(iSNDstate().initialised, 0);
    EXPECT_EQ(iSNDstate().mutex, nullptr);
    EXPECT_EQ(SNDrestore(), SND_NOTINITIALISED);
}

TEST_F(SoundLib, RestoreHooksRunInOrderBanksLastNullOnesSkipped)
{
    SoundLibState& s = iSNDstate();
    // The hooks are set before the start, so this also checks that SNDinit neither clears nor runs
    // them. The crowd hook stays null and must be passed over. The bank hook gets -1 rather than
    // one slot.
    s.speechrestore = [] { Fake::hooks.push_back("speech"); };
    s.sequencerrestore = [] { Fake::hooks.push_back("sequencer"); };
    s.streamrestore = [] { Fake::hooks.push_back("stream"); };
    s.bankrestore = [](int bank) {
        Fake::hooks.push_back("banks " + std::to_string(bank));
        return 0;
    };
    ASSERT_EQ(SNDinit(-1, -1), 0);
    EXPECT_TRUE(Fake::hooks.empty());
    EXPECT_EQ(SNDrestore(), 0);
    EXPECT_EQ(Fake::hooks, (std::vector<std::string>{"speech", "sequencer", "stream", "banks -1"}));
    EXPECT_EQ(Fake::restores, 1);
}

TEST_F(SoundLib, EffectsBusTypeZeroSilencesAndReverbTypesSetUpTheReverb)
{
    ASSERT_EQ(SNDinit(-1, -1), 0);
    // The arguments start with bus, level and type. Type 0 overrides the level, so 127 goes in and
    // 0 is kept, while type 20 keeps the 100 it is given.
    EXPECT_EQ(SNDfxinitbus(0, 127, 0, -1, -1), 0);
    EXPECT_EQ(iSNDstate().fxbus.level, 0);
    EXPECT_EQ(SNDfxinitbus(0, 100, 20, -1, 5), 0);
    EXPECT_EQ(iSNDstate().fxbus.level, 100);
    EXPECT_EQ(iSNDstate().fxbus.b, 5);
    EXPECT_EQ(iSNDfxreverbready(), 1);
    int lines[4];
    EXPECT_EQ(iSNDfxreverblines(lines), 5594);   // at the mixer's 22050 Hz
    // Changes the level alone, with no new set-up of the bus.
    EXPECT_EQ(SNDfxmaster(0, 64), 0);
    EXPECT_EQ(iSNDstate().fxbus.level, 64);
}

TEST_F(SoundLib, LockIsReentrantAndCountsItsDepth)
{
    ASSERT_EQ(SNDinit(-1, -1), 0);
    iSNDlock();
    iSNDlock();
    EXPECT_EQ(iSNDstate().lockdepth, 2);
    iSNDunlock();
    iSNDunlock();
    EXPECT_EQ(iSNDstate().lockdepth, 0);

    // From inside the server a locked surface is not reported.
    setsurfacelocked(1);
    // Being inside the server lifts the ban on calls while a surface is locked. The same lock
    // outside it is the first case of MisuseIsReported. The count must be lowered again, or the
    // library would go on believing the server is running.
    ++iSNDstate().inserver;
    iSNDlock();
    iSNDunlock();
    --iSNDstate().inserver;
}

TEST_F(SoundLib, MisuseIsReported)
{
    const ReportCase cases[] = {
        {[] {
             setsurfacelocked(1);
             iSNDlock();
         },
         "SND... - DO NOT MAKE CALLS TO THE AUDIO LIBRARY WHILE DIRECTDRAW SURFACES ARE LOCKED"},
        {[] { SNDfxinitbus(1, 127, 20, -1, -1); }, "SNDfxinitbus - 1 IS AN INVALID FX BUS"},
        {[] { SNDfxmaster(0, 128); }, "SNDfxmaster - 128 IS AN INVALID LEVEL"},
        {[] { SNDfxmaster(2, 0); }, "SNDfxmaster - 2 IS AN INVALID FX BUS"},
        {[] {
             uint8_t limits[16] = {};
             // One more than the highest value that LimitsStartWithTheirDefaults sets with
             // success, 16.
             limits[6] = 17;
             SNDsetlimits(limits);
         },
         "SNDsetlimits - NUMVOXPACKINSTANCES OUT OF RANGE"},
        {[] {
             // Neither a format nor a rate bit is set, yet the report is about the format, so that
             // is checked first. The next case sets format bit 8 and leaves the rate byte empty to
             // reach the second check.
             static const SoundPlatform none = {[] { return 0x10000; }, [](int) { return 0; }, [] { return 0; }};
             iSNDsetplatform(&none);
             SNDinit(-1, -1);
         },
         "SNDinit - NO FORMAT FLAG WAS SET, OR FORMAT IS NOT SUPPORTED BY HARDWARE"},
        {[] {
             static const SoundPlatform norate = {[] { return 0x10008; }, [](int) { return 0; }, [] { return 0; }};
             iSNDsetplatform(&norate);
             SNDinit(-1, -1);
         },
         "SNDinit - NO RATE FLAG WAS SET, OR RATE IS NOT SUPPORTED BY HARDWARE"},
    };
    expectreports(cases);
}

TEST_F(SoundLib, LimitsStartWithTheirDefaults)
{
    // Limits can be read and set before the library is started, as there is no SNDinit here.
    uint8_t limits[16];
    ASSERT_EQ(SNDgetlimits(limits), 0);
    EXPECT_EQ(limits[6], 2);
    EXPECT_EQ(limits[7], 1);
    limits[6] = 16;
    EXPECT_EQ(SNDsetlimits(limits), 0);
    uint8_t back[16];
    SNDgetlimits(back);
    EXPECT_EQ(back[6], 16);
    // Puts the default back, as the limits outlast the call and another run of this test in the
    // same process expects to find 2.
    limits[6] = 2;
    SNDsetlimits(limits);
}

}  // namespace
