// The side cursors over their input words: joining a side, going back to the
// middle and the rest that follows, the limits per machine, per side and in
// all, the configurations, the machines that leave, and what the match's
// controller records receive.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "fe/engine/feentry.h"
#include "fe/screens/screencodes.h"
#include "fe/screens/sidecursors.h"
#include "lib/core/threads.h"
#include "match/controllers.h"
#include "match/matchstate.h"
#include "shell/controllers.h"
#include "shell/fecalls.h"
#include "testarena.h"

namespace {

constexpr int KEYBOARD = 1;   // input kind of the keyboard
constexpr int REMOTE = 1;     // a machine other than this one

// The three parts are simply ORed together: the kind in the low bits, the controller number above
// it, then the action bits. Nothing is masked, so a kind too large for the space below
// CURSORWORD_CONTROLLERSHIFT would change the controller number.
uint32_t word(int kind, int controller, uint32_t bits)
{
    return uint32_t(kind) | uint32_t(controller) << CURSORWORD_CONTROLLERSHIFT | bits;
}

struct Heard {
    std::vector<std::string> calls;
};
// Global because the callbacks are plain functions and the tests pass a null context, so there is
// no other place to record into. SetUp empties it for each test.
Heard heard;

void onadded(void*, int32_t slot, int32_t side)
{
    heard.calls.push_back("added " + std::to_string(slot) + " " + std::to_string(side));
}
void onremoved(void*, int32_t slot)
{
    heard.calls.push_back("removed " + std::to_string(slot));
}
void onupdated(void*, int32_t slot, int32_t configuration, int32_t side)
{
    heard.calls.push_back("updated " + std::to_string(slot) + " " + std::to_string(configuration) + " " +
                          std::to_string(side));
}
// Leaves the third argument out of the record. The call itself still counts: a test comparing the
// whole list fails if an unexpected "kind" entry turns up.
void onkind(void*, int32_t slot, int32_t)
{
    heard.calls.push_back("kind " + std::to_string(slot));
}
// Filled by position. onadded and onkind have the same signature, so swapping them would still
// compile and only the recorded text would show it.
constexpr CursorCallbacks CALLS = {onadded, onremoved, onupdated, onkind};

struct SideCursors : ::testing::Test {
    void SetUp() override
    {
        // A failed assertion returns from SetUp at once, so none of the set-up below runs without
        // the arena.
        ASSERT_TRUE(testarenaup());
        initthreads();
        initcontrollers();
        freesidecursors();
        initsidecursors();
        resetsidecursors();
        resetcursorconfigs();
        resetcursorclock();
        aiinitcontrollers();
        heard.calls.clear();
        // Mode 1 gives the front end's limit of ten cursors a side. The match limit is tested by
        // switching to mode 2.
        setfemodefortests(1);
    }
    void TearDown() override
    {
        resetsidecursors();
        freesidecursors();
        freecontrollers();
        setfemodefortests(0);
    }
    void send(int machine, uint32_t w) { handlecursorword(machine, w, nullptr, CALLS); }
    // Frames pass: the cursor clock moves.
    void frames(int n)
    {
        // All zero, so the frames carry no action bits and only time passes for the cursors
        // already joined.
        uint8_t frame[8 * 14] = {};
        for (int i = 0; i < n; i++)
            handlecursorframe(frame, nullptr, CALLS);
    }
    // Gives 1 for left and 2 for right. 0 means that no active cursor holds this record, so
    // comparing with 1 or 2 also proves that the record is in use.
    static int sideof(int index)
    {
        const SideCursor* s = findsidecursor(index);
        return s ? s->side : 0;
    }
};

TEST_F(SideCursors, LeftJoinsRightGoesBackAndTheRecordRests)
{
    send(REMOTE, word(KEYBOARD, 0, CURSORWORD_LEFT));
    ASSERT_EQ(sideof(0), 1);
    EXPECT_EQ(countsidecursors(SIDES_LEFT), 1);
    EXPECT_EQ(getownerside(REMOTE), 1);
    // Waits out the rest after joining; a move after only 29 frames would be ignored.
    frames(30);
    // The opposite direction only brings the cursor back to the middle and frees its record.
    // Reaching the right side takes a second word.
    send(REMOTE, word(KEYBOARD, 0, CURSORWORD_RIGHT));
    EXPECT_EQ(findsidecursor(0), nullptr);
    EXPECT_EQ(countactivecursors(), 0);
    // Within 30 frames of the release the freed record refuses, for this
    // controller and for another one.
    frames(29);
    send(REMOTE, word(KEYBOARD, 0, CURSORWORD_LEFT));
    send(REMOTE, word(KEYBOARD, 1, CURSORWORD_RIGHT));
    EXPECT_EQ(countactivecursors(), 0);
    // The 30th frame ends the rest. Controller 1 now gets record 0, the one controller 0 gave up,
    // and its side reads 2.
    frames(1);
    send(REMOTE, word(KEYBOARD, 1, CURSORWORD_RIGHT));
    EXPECT_EQ(sideof(0), 2);
}

TEST_F(SideCursors, AMoveWithinTheRestAfterJoiningIsIgnored)
{
    send(REMOTE, word(KEYBOARD, 0, CURSORWORD_LEFT));
    frames(29);
    send(REMOTE, word(KEYBOARD, 0, CURSORWORD_RIGHT));
    EXPECT_EQ(sideof(0), 1);
}

TEST_F(SideCursors, InputKindsZeroAndTwoDoNothing)
{
    for (int kind : {0, 2}) {
        send(REMOTE, word(kind, 0, CURSORWORD_LEFT));
        // Adds a configuration bit to the direction, so that neither kind of action gets through
        // for these input kinds.
        send(REMOTE, word(kind, 0, CURSORWORD_RIGHT | CURSORWORD_NEXT));
    }
    EXPECT_EQ(countactivecursors(), 0);
}

TEST_F(SideCursors, AMachineHasAtMostFourAndAllAtMostTwenty)
{
    for (int c = 0; c < 5; c++)
        send(REMOTE, word(KEYBOARD, c, CURSORWORD_LEFT));
    EXPECT_EQ(countactivecursors(), 4);
    resetsidecursors();
    resetcursorclock();
    // Five machines of four, alternating sides so that no side passes ten.
    for (int m = 1; m <= 6; m++)
        for (int c = 0; c < 4; c++)
            send(m, word(KEYBOARD, c, c % 2 ? CURSORWORD_LEFT : CURSORWORD_RIGHT));
    // Six machines send 24 words. The first five fill 5 x 4 = 20 records with two cursors a side
    // each, hence ten and ten, and the sixth machine is refused entirely.
    EXPECT_EQ(countactivecursors(), 20);
    EXPECT_EQ(countsidecursors(SIDES_LEFT), 10);
    EXPECT_EQ(countsidecursors(SIDES_RIGHT), 10);
    // The active ones are always the lowest records.
    for (int i = 0; i < 20; i++)
        EXPECT_NE(findsidecursor(i), nullptr) << i;
}

TEST_F(SideCursors, ASideTakesTenInTheFrontEndAndOneLessThanThePlayersInAMatch)
{
    for (int m = 1; m <= 3; m++)
        for (int c = 0; c < 4; c++)
            send(m, word(KEYBOARD, c, CURSORWORD_LEFT));
    // Twelve words ask for the left, four from each of three machines; the last two are refused.
    EXPECT_EQ(countsidecursors(SIDES_LEFT), 10);
    // Comes from a fourth machine because the first two already hold their four cursors. A full
    // left side does not close the right.
    send(4, word(KEYBOARD, 0, CURSORWORD_RIGHT));
    EXPECT_EQ(countsidecursors(SIDES_RIGHT), 1);

    resetsidecursors();
    resetcursorclock();
    setfemodefortests(2);
    // Three on the pitch leave room for 3 - 1 = 2 cursors, so two of the four words below are
    // refused.
    matchstate.teams[0].onpitch = 3;
    matchstate.teams[1].onpitch = 11;
    for (int c = 0; c < 4; c++)
        send(REMOTE, word(KEYBOARD, c, CURSORWORD_LEFT));
    EXPECT_EQ(countsidecursors(SIDES_LEFT), 2);
    send(2, word(KEYBOARD, 0, CURSORWORD_RIGHT));
    EXPECT_EQ(countsidecursors(SIDES_RIGHT), 1);
    // matchstate outlives the test, so the counts are cleared for whatever runs next.
    matchstate.teams[0].onpitch = matchstate.teams[1].onpitch = 0;
}

TEST_F(SideCursors, ConfigurationsWrapAndStepEveryFifteenFrames)
{
    send(REMOTE, word(KEYBOARD, 0, CURSORWORD_LEFT));
    frames(30);
    // The configuration starts at 0, so one step back wraps to 7, the highest.
    send(REMOTE, word(KEYBOARD, 0, CURSORWORD_PREVIOUS));
    EXPECT_EQ(findsidecursor(0)->configuration, 7);
    // Held: the next steps come 15 frames apart.
    for (int i = 0; i < 14; i++) {
        frames(1);
        send(REMOTE, word(KEYBOARD, 0, CURSORWORD_NEXT));
    }
    EXPECT_EQ(findsidecursor(0)->configuration, 7);
    // The 15th frame since the last step that counted. The refused words in between did not
    // restart the wait, and 7 steps on to 0.
    frames(1);
    send(REMOTE, word(KEYBOARD, 0, CURSORWORD_NEXT));
    EXPECT_EQ(findsidecursor(0)->configuration, 0);
    // Both pressed: next wins.
    frames(15);
    send(REMOTE, word(KEYBOARD, 0, CURSORWORD_NEXT | CURSORWORD_PREVIOUS));
    // From 0, next gives 1; previous would have given 7.
    EXPECT_EQ(findsidecursor(0)->configuration, 1);
}

TEST_F(SideCursors, TheLocalMachinesCursorsAreToldToTheScreen)
{
    // The keyboard is this machine's device 0.
    send(0, word(KEYBOARD, 0, CURSORWORD_LEFT));
    ASSERT_NE(findsidecursor(0), nullptr);
    EXPECT_EQ(getslotinputclass(0), 0);
    // Joining reports the slot and side first, then the slot, its configuration 0 and side 1. The
    // whole list is compared, so order and number matter.
    const std::vector<std::string> joined = {"added 0 1", "updated 0 0 1"};
    EXPECT_EQ(heard.calls, joined);
    heard.calls.clear();
    frames(30);
    send(0, word(KEYBOARD, 0, CURSORWORD_RIGHT));
    // The first word that reaches it redraws the machine's slots once.
    const std::vector<std::string> left = {"removed 0"};
    // Only the last call is compared, since the redraw may put others before it.
    EXPECT_EQ(heard.calls.back(), left.back());
    // Another machine's cursors are not the screen's.
    heard.calls.clear();
    send(REMOTE, word(KEYBOARD, 0, CURSORWORD_LEFT));
    EXPECT_TRUE(heard.calls.empty());
}

TEST_F(SideCursors, ALeavingMachinesCursorsGoFree)
{
    send(REMOTE, word(KEYBOARD, 0, CURSORWORD_LEFT));
    send(2, word(KEYBOARD, 0, CURSORWORD_RIGHT));
    releaseownercursors(REMOTE);
    EXPECT_EQ(countactivecursors(), 1);
    EXPECT_EQ(findsidecursor(0), nullptr);
    // The remaining cursor keeps record 1; it does not move down into the freed record 0.
    EXPECT_EQ(sideof(1), 2);
    EXPECT_EQ(getownerside(2), 2);
    EXPECT_EQ(getownerside(REMOTE), 0);
}

TEST_F(SideCursors, AMachineOnBothSidesHasNoSide)
{
    send(REMOTE, word(KEYBOARD, 0, CURSORWORD_LEFT));
    send(REMOTE, word(KEYBOARD, 1, CURSORWORD_RIGHT));
    // 0 is also the answer for a machine without cursors, so callers cannot tell the two cases
    // apart.
    EXPECT_EQ(getownerside(REMOTE), 0);
}

TEST_F(SideCursors, TheMatchGetsTheConfigurationsOptionBits)
{
    // The options record is its bytes.
    uint8_t* live = reinterpret_cast<uint8_t*>(frontendcalls().getliveoptions());
    // The live options are shared by the whole process, so the six bytes are put back at the end.
    // The checks in between are EXPECTs, which do not leave the test early; an ASSERT could skip
    // the restoring copy.
    uint8_t saved[6];
    std::memcpy(saved, live + OPTIONS_CURSORCONFIGS, 6);
    const uint8_t configuration0[6] = {0, 0, 1, 0, 0, 0};
    std::memcpy(live + OPTIONS_CURSORCONFIGS, configuration0, 6);
    EXPECT_EQ(cursoroptionbits(0), 0x1Bu);
    send(REMOTE, word(KEYBOARD, 0, CURSORWORD_LEFT));
    applysidecursors();
    // The new cursor uses configuration 0, so its controller record must receive the same bits as
    // the direct call above.
    EXPECT_EQ(aicontroller(0)->options, 0x1Bu);
    EXPECT_EQ(aicontroller(0)->layout, KEYBOARD);
    std::memcpy(live + OPTIONS_CURSORCONFIGS, saved, 6);
}

TEST(SideCursorClasses, PictureClassByInputKind)
{
    // Indexed by input kind: kind 1, the keyboard, gives class 0, the class that the joined slot
    // reports above.
    const int classes[8] = {2, 0, 2, 1, 5, 2, 3, 2};
    for (int kind = 0; kind < 8; kind++)
        EXPECT_EQ(inputclass(kind), classes[kind]) << kind;
}

}  // namespace
