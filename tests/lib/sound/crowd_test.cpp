// The crowd controller: loading a crowd file, the beds, the level mixed from
// the wandering intensity and the game's level by the file's weight, events,
// and fading out and in.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

#include "lib/reportcases.h"
#include "lib/sound/bankwrite.h"
#include "lib/sound/banks.h"
#include "lib/sound/channels.h"
#include "lib/sound/crowd.h"
#include "lib/sound/crowdwrite.h"
#include "lib/sound/fakeplatform.h"
#include "lib/sound/mixer.h"
#include "lib/sound/servetick.h"
#include "lib/sound/sndlib.h"

namespace {

using Bytes = std::vector<uint8_t>;

// A bed: a second of soft noise, looped.
PatchSpec bedpatch()
{
    PatchRegion r;
    r.count = 22050;
    r.loopstart = 0;
    r.loopend = 22049;
    r.data.resize(size_t(r.count) * 2);
    uint32_t x = 7;
    for (size_t i = 0; i < r.data.size(); i += 2) {
        x = x * 1103515245 + 12345;
        const int16_t v = int16_t((x >> 16) % 4000 - 2000);
        r.data[i] = uint8_t(v & 0xFF);
        r.data[i + 1] = uint8_t((v >> 8) & 0xFF);
    }
    PatchSpec p;
    p.regions = {r};
    return p;
}

// A walk without chance: down to 100 over 50 ticks, up to 400 over 100.
CrowdSpec steady(int weight)
{
    CrowdSpec c;
    c.weight = weight;
    c.lowbase = 100;
    c.fallbase = 50;
    c.highbase = 400;
    c.risebase = 100;
    c.beds[0] = 0;
    c.beds[1] = 0;
    std::vector<int8_t> ramp(512);
    for (int i = 0; i < 512; ++i)
        ramp[size_t(i)] = int8_t(i / 4);
    c.volume[0] = ramp;
    c.volume[1] = ramp;
    c.startevent = 0;
    // Its fall time gives 50 ticks (the time x 33 / 65536).
    c.events[0] = {true, -1, 200, 450, 8 * 65536, 50 * 65536 / 33 + 1};
    return c;
}

struct Crowd : testing::Test {
    Bytes image, file;
    int bank = -1;

    void SetUp() override
    {
        iSNDsetplatform(&MIXERONLY);
        ASSERT_EQ(SNDinit(-1, -1), 0);
        const PatchSpec p = bedpatch();
        image = writebank({&p}, 4);
        ASSERT_EQ(SNDbankadd(&bank, image.data(), image.size()), 8);
    }
    void TearDown() override
    {
        SNDrestore();
        EXPECT_EQ(iSNDcrowdstate(), 0);
        iSNDsetplatform(nullptr);
    }
    void load(const CrowdSpec& layout)
    {
        file = writecrowd(layout);
        ASSERT_EQ(SNDcrowdinit(bank, file.data(), file.size()), 0);
    }
    static void tick(int n = 1)
    {
        for (int i = 0; i < n; ++i)
            servetick();
    }
};

TEST_F(Crowd, LoadingChecksTheFileAndMarksIt)
{
    Bytes f = writecrowd(steady(50));
    struct Case {
        const char* what;
        void (*damage)(Bytes&);
        int result;
    } cases[] = {
        {"identifier", [](Bytes& b) { b[3] = 'x'; }, SND_BADID},
        {"version", [](Bytes& b) { b[4] = 3; }, SND_BADVERSION},
        {"short", [](Bytes& b) { b.resize(300); }, SND_BADID},
        {"curve past the end", [](Bytes& b) { b[300] = 0xF0; b[301] = 0x7F; }, SND_BADID},
        {"curve before the file", [](Bytes& b) { b[296] = 0; b[297] = 0; b[298] = 0; b[299] = 0x80; }, SND_BADID},
    };
    for (const Case& k : cases) {
        Bytes bad = f;
        k.damage(bad);
        EXPECT_EQ(SNDcrowdinit(bank, bad.data(), bad.size()), k.result) << k.what;
        EXPECT_EQ(iSNDcrowdstate(), 0) << k.what;
    }
    ASSERT_EQ(SNDcrowdinit(bank, f.data(), f.size()), 0);
    EXPECT_EQ(f[5], 1);
    EXPECT_EQ(SNDcrowdinit(bank, f.data(), f.size()), -1);
    EXPECT_EQ(SNDcrowdevent(0), -1);   // not running
    EXPECT_EQ(SNDcrowdstop(), -1);
}

TEST_F(Crowd, AtFullWeightTheLevelFollowsOnlyTheGame)
{
    load(steady(100));
    ASSERT_EQ(SNDcrowdstart(127), 0);
    EXPECT_EQ(iSNDcrowdstate(), 2);
    EXPECT_GE(iSNDcrowdbed(0), 0);
    EXPECT_GE(iSNDcrowdbed(1), 0);
    ASSERT_EQ(SNDcrowdcontrol(300), 0);
    tick(10);
    EXPECT_EQ(iSNDcrowdlevel(), 40);   // four levels a tick
    tick(100);
    EXPECT_EQ(iSNDcrowdlevel(), 300);
    EXPECT_EQ(SNDcrowdevent(0), 0);     // the intensity jumps; the level does not
    tick(30);
    EXPECT_EQ(iSNDcrowdlevel(), 300);
    SNDcrowdcontrol(298);
    tick(1);
    EXPECT_EQ(iSNDcrowdlevel(), 298);   // landing on it exactly
    // The beds' volume comes from their curve at that level.
    const SoundChannel& bed = iSNDstate().channels[iSNDchanindex(iSNDcrowdbed(0))];
    EXPECT_EQ(bed.rampvolume >> 16, (298 / 4) * 127 / 128);
}

TEST_F(Crowd, AtNoWeightTheLevelFollowsOnlyTheWalk)
{
    const int at[4] = {25, 40, 75, 120};   // ticks after the start
    int levels[2][4];
    for (int run = 0; run < 2; ++run) {
        load(steady(0));
        ASSERT_EQ(SNDcrowdstart(127), 0);
        SNDcrowdcontrol(run ? 511 : 0);
        int ticks = 0;
        for (int i = 0; i < 4; ++i) {
            tick(at[i] - ticks);
            ticks = at[i];
            levels[run][i] = iSNDcrowdlevel();
        }
        SNDcrowdstop();
        SNDrestore();
        ASSERT_EQ(SNDinit(-1, -1), 0);
        ASSERT_EQ(SNDbankadd(&bank, image.data(), image.size()), 8);
    }
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(levels[0][i], levels[1][i]) << at[i];
    // The start event lifts the intensity by 200 at 8 a tick; over the
    // event's fall time it falls to the low level, 2 a tick, then rises
    // towards the high level over the rise time, 3 a tick.
    EXPECT_EQ(levels[0][0], 200);
    EXPECT_NEAR(levels[0][1], 170, 2);
    EXPECT_NEAR(levels[0][2], 100, 2);
    EXPECT_NEAR(levels[0][3], 235, 6);
}

// Rates, boosts and ceilings come from the file: whatever they say, the
// intensity walks within the crowd's levels, and a rise that does not rise
// still reaches its target.
TEST_F(Crowd, TheWalkStaysWithinTheLevelsWhateverTheFileSays)
{
    struct Case {
        int boost, ceiling;
        int32_t riserate;
    } cases[] = {
        {32767, 65535, INT32_MAX}, {-32768, 65535, INT32_MAX}, {400, 65535, INT32_MIN}, {300, 300, 0}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.riserate);
        CrowdSpec c = steady(0);
        c.events[0] = {true, -1, k.boost, k.ceiling, k.riserate, INT32_MAX};
        c.lowbase = 30000;
        c.highbase = -30000;
        c.riserange = INT32_MAX;
        c.fallrange = INT32_MAX;
        load(c);
        ASSERT_EQ(SNDcrowdstart(127), 0);
        int highest = 0;
        for (int i = 0; i < 400; i++) {
            tick(1);
            ASSERT_GE(iSNDcrowdlevel(), 0);
            ASSERT_LE(iSNDcrowdlevel(), 511);
            highest = std::max(highest, iSNDcrowdlevel());
        }
        // The start event's rise reaches its target, at a level a tick when
        // the file's rate does not rise.
        if (k.boost > 0) {
            EXPECT_GE(highest, std::min(k.boost, 511) - 1);
        }
        SNDcrowdstop();
        SNDrestore();
        ASSERT_EQ(SNDinit(-1, -1), 0);
        ASSERT_EQ(SNDbankadd(&bank, image.data(), image.size()), 8);
    }
}

TEST_F(Crowd, AFadeInBeforeTheFadeOutEndsGoesOnFromTheVolumeReached)
{
    load(steady(100));
    ASSERT_EQ(SNDcrowdstart(100), 0);
    const int bed = iSNDcrowdbed(0);
    ASSERT_EQ(SNDcrowdfadeout(100), 0);
    EXPECT_EQ(iSNDcrowdstate(), 4);
    EXPECT_EQ(SNDcrowdfadeout(100), -1);
    tick(50);
    const int32_t reached = iSNDcrowdmaster();
    EXPECT_NEAR(reached / 65536.0, 50, 1);
    ASSERT_EQ(SNDcrowdfadein(100), 0);
    EXPECT_EQ(iSNDcrowdstate(), 2);
    tick(1);
    EXPECT_GT(iSNDcrowdmaster(), reached);
    EXPECT_LT(iSNDcrowdmaster(), reached + 2 * 65536);
    EXPECT_EQ(iSNDcrowdbed(0), bed);
    EXPECT_EQ(SNDchandone(bed), 0);
    tick(60);
    EXPECT_EQ(iSNDcrowdmaster(), 100 * 65536);
}

TEST_F(Crowd, AFadeInAfterTheFadeOutRestartsTheBeds)
{
    load(steady(100));
    ASSERT_EQ(SNDcrowdstart(100), 0);
    const int bed = iSNDcrowdbed(0);
    ASSERT_EQ(SNDcrowdfadeout(10), 0);
    tick(11);
    EXPECT_EQ(iSNDcrowdstate(), 3);
    EXPECT_EQ(SNDchandone(bed), 1);
    EXPECT_EQ(iSNDcrowdmaster(), 0);
    ASSERT_EQ(SNDcrowdfadein(10), 0);
    EXPECT_EQ(iSNDcrowdstate(), 2);
    EXPECT_NE(iSNDcrowdbed(0), bed);
    EXPECT_EQ(SNDchandone(iSNDcrowdbed(0)), 0);
    tick(10);
    EXPECT_EQ(iSNDcrowdmaster(), 100 * 65536);
    EXPECT_EQ(SNDcrowdstop(), 0);
    EXPECT_EQ(iSNDcrowdstate(), 1);
}

// The game sets its level and the volume from its own thread, without the
// lock, while the server runs.
TEST_F(Crowd, TheGameSetsLevelAndVolumeWhileTheServerRuns)
{
    load(steady(50));
    ASSERT_EQ(SNDcrowdstart(100), 0);
    std::atomic<bool> done{false};
    std::thread game([&] {
        for (int i = 0; i < 2000; ++i) {
            SNDcrowdcontrol(i % 512);
            SNDcrowdsetvol(i % 128);
        }
        done = true;
    });
    while (!done.load())
        tick();
    game.join();
    tick(200);
    EXPECT_EQ(iSNDcrowdmaster(), (1999 % 128) * 65536);
}

TEST(CrowdReports, Messages)
{
    static const ReportCase cases[] = {
        {[] { SNDcrowdcontrol(512); }, "SNDcrowdcontrol - controllerlevel OF 512 OUT OF RANGE."},
    };
    expectreports(cases);
}

}   // namespace
