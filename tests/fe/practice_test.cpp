// The practice settings: what a restart asks of the match for each drill and
// keeper setting, and what a match start does to them and to the event bus.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "fe/objects/practice.h"
#include "fe/screens/sidecursors.h"
#include "match/eventbus.h"

namespace {

// Each row holds the five arguments of one startpractice call. The vectors stand at file level
// because the lambdas in SetUp capture nothing.
std::vector<std::array<int32_t, 5>> drillstarts;
std::vector<std::string> drillcalls;

// The bodies add different amounts, so a linker that folds equal functions cannot give two
// handlers one address.
int drillhits;
void drillother1(int) { drillhits += 1; }
void drillother2(int) { drillhits += 2; }
void drillother3(int) { drillhits += 3; }
void drillother4(int) { drillhits += 4; }
void drillother5(int) { drillhits += 5; }

struct PracticeDrills : ::testing::Test {
    // The restart calls, the event bus and the cursors outlive a test, so they are set here and
    // put back in TearDown.
    void SetUp() override
    {
        drillstarts.clear();
        drillcalls.clear();
        PracticeRestartCalls c{};
        c.startpractice = [](int32_t d, int32_t a, int32_t b, int32_t e, int32_t f) {
            drillstarts.push_back({d, a, b, e, f});
            drillcalls.push_back("start");
        };
        c.applysidecursors = [] { drillcalls.push_back("cursors"); };
        c.resetpractice = [] { drillcalls.push_back("reset"); };
        c.rebuildmatchsetup = [](int32_t full) { drillcalls.push_back("rebuild " + std::to_string(full)); };
        c.pauserecording = [](int pause) { drillcalls.push_back("pause " + std::to_string(pause)); };
        c.resetreplay = [] { drillcalls.push_back("replay"); };
        setpracticerestartcalls(c);
        aiclearevents();
        cursors(0, 0);
    }
    void TearDown() override
    {
        resetpracticerestartcalls();
        cursors(0, 0);
        aiclearevents();
    }
    // Active side cursors: left ones first, then right ones.
    static void cursors(int left, int right)
    {
        // All 20 places are written, so nothing of an earlier call stays. With cursors(1, 2) place
        // 0 gets 1, places 1 and 2 get 2, and the rest get 0.
        for (int i = 0; i < 20; i++)
            placesidecursorfortests(i, 0, 0, i < left ? 1 : i < left + right ? 2 : 0);
    }
    static std::array<int32_t, 5> restart(int drill, int human, int computer)
    {
        // Only these three settings are written; the rest of the setup stays as earlier calls left
        // it.
        PracticeSetup* p = getpracticesetup();
        p->drill = uint8_t(drill);
        p->keeperhuman = uint8_t(human);
        p->keepercomputer = uint8_t(computer);
        drillstarts.clear();
        restartpractice();
        EXPECT_EQ(drillstarts.size(), 1u);
        // With no start recorded the caller gets five zeros, which match no expected row, instead
        // of a read from an empty vector.
        return drillstarts.empty() ? std::array<int32_t, 5>{} : drillstarts[0];
    }
};

TEST_F(PracticeDrills, AMatchStartSetsTheSettingsBack)
{
    // Other values go in first, so the checks cannot pass merely because the setup already stood
    // at its defaults.
    PracticeSetup* p = getpracticesetup();
    *p = PracticeSetup{3, 7, 4, 1, 1, 2, 2, 0, 0, 1};
    initpractice();
    EXPECT_EQ(p->drill, 0);
    EXPECT_EQ(p->firstplayers, 1);
    EXPECT_EQ(p->secondplayers, 0);
    EXPECT_EQ(p->keeperhuman, 0);
    EXPECT_EQ(p->keepercomputer, 0);
    EXPECT_EQ(p->menuvalue, 10);   // full teams
    EXPECT_EQ(p->menuflaga, 1);
    EXPECT_EQ(p->menuflagb, 0);
    EXPECT_TRUE(aihaseventhandler(2, practiceeventhook));
    EXPECT_TRUE(aihaseventhandler(26, practiceeventhook));
}

TEST_F(PracticeDrills, DrillThreeAlwaysStartsFiveAgainstAKeeper)
{
    cursors(1, 1);
    // All four keeper combinations must give the same row, even with both settings at 0.
    for (int human : {0, 1})
        for (int computer : {0, 1})
            EXPECT_EQ(restart(3, human, computer), (std::array<int32_t, 5>{3, 5, 0, 0, 1})) << human << computer;
    EXPECT_EQ(getpracticesetup()->firstplayers, 5);
}

TEST_F(PracticeDrills, TheKeepersFollowTheSettingsAndTheCursors)
{
    initpractice();
    cursors(0, 2);
    // Here the human setting decides the last value and the computer setting the third: (1, 0)
    // ends in 0, 0, 1 and (0, 1) in 1, 0, 0.
    EXPECT_EQ(restart(2, 1, 0), (std::array<int32_t, 5>{2, 1, 0, 0, 1}));
    EXPECT_EQ(getpracticesetup()->leftcursors, 0);
    EXPECT_EQ(getpracticesetup()->rightcursors, 2);
    EXPECT_EQ(restart(2, 0, 1), (std::array<int32_t, 5>{2, 1, 1, 0, 0}));
    for (auto [left, right] : {std::pair{0, 0}, std::pair{1, 0}, std::pair{0, 1}, std::pair{2, 3}}) {
        cursors(left, right);
        EXPECT_EQ(restart(2, 1, 1), (std::array<int32_t, 5>{2, 1, 1, 0, 1})) << left << right;
        // Corners and free kicks never give the first team a keeper.
        EXPECT_EQ(restart(0, 1, 1), (std::array<int32_t, 5>{0, 1, 0, 0, 1})) << left << right;
        EXPECT_EQ(restart(1, 1, 1), (std::array<int32_t, 5>{1, 1, 0, 0, 1})) << left << right;
    }
}

TEST_F(PracticeDrills, ARestartSetsTheDrillUpAndKeepsNoReplay)
{
    initpractice();
    drillcalls.clear();
    restartpractice();
    EXPECT_EQ(drillcalls,
              (std::vector<std::string>{"start", "cursors", "reset", "rebuild 0", "pause 1", "replay"}));
    // The hook restarts only for event 9, which it is not registered for.
    drillcalls.clear();
    // A direct call does not need the event to be registered, which is how event 9 can reach the
    // hook below.
    practiceeventhook(2);
    practiceeventhook(26);
    EXPECT_TRUE(drillcalls.empty());
    practiceeventhook(9);
    EXPECT_EQ(drillcalls.front(), "start");
    drillcalls.clear();
    airaiseevent(2);
    EXPECT_TRUE(drillcalls.empty());
}

// Every match start empties the bus before it comes to the practice (as
// aiinitmatch does): the hook never takes more than one place an event.
TEST_F(PracticeDrills, TenMatchStartsLeaveTheCallbackPlacesAsTheyWere)
{
    for (int i = 0; i < 10; i++) {
        aiclearevents();
        initpractice();
    }
    for (int id : {2, 26}) {
        // Five other handlers are offered and four are taken, so the hook holds just one place. A
        // second copy of it would leave room for three.
        int taken = 0;
        void (*const others[])(int) = {drillother1, drillother2, drillother3, drillother4, drillother5};
        for (auto* f : others)
            taken += aiaddeventhandler(id, f);
        EXPECT_EQ(taken, 4) << id;
    }
}

}  // namespace
