// Set-piece roles and set-piece aiming: the animation sequences, the takers'
// waits and choices, the booking and substitution roles, and the aim's
// modes, cursor and kick parameters.
#include <gtest/gtest.h>
#include <vector>
#include "match/eventbus.h"
#include "match/fixmath.h"
#include "match/referee.h"
#include "match/restarts.h"
#include "match/rules.h"
#include "match/setpieceaim.h"
#include "match/setpieceanims.h"
#include "match/setpieceroles.h"
#include "teamfixture.h"

namespace {

using namespace teamfixture;

// Event ids in the order they were raised, appended by the handlers the fixture registers. It
// outlives each test, so SetUp empties it before the handlers go in.
std::vector<int> raised;

// Gives each test a fresh match, no set piece in progress and a recording handler on eight event
// ids. Tests put one player into a state, jump him to a chosen step by writing statearg, statetime
// or actwork, then call his handler by hand. Loops over several cases repeat the reset themselves,
// because SetUp runs once per test and not once per case.
class SetPieces : public ::testing::Test {
protected:
    void SetUp() override
    {
        reset();
        aiclearsetpieces();
        raised.clear();
        aiclearevents();
        for (int id : {13, 14, 15, 16, 22, 23, 24, 25})
            aiaddeventhandler(id, [](int id) { raised.push_back(id); });
    }
    void TearDown() override
    {
        // The handlers are registered with the engine and not with the fixture object, so they
        // have to be removed here or they would still be there for the next test.
        aiclearevents();
        pendingtrace = nullptr;
    }
    // A player given a role for a restart the referee is waiting for.
    PlayerContext* role(int team, int i, int32_t state, int32_t kind)
    {
        // Both the current and the pending restart get the kind before the state is set. A test
        // that needs the ball already in play, such as the one for the wall, changes restartkind
        // afterwards.
        matchstate.restartkind = matchstate.restartpending = kind;
        PlayerContext* p = player(team, i);
        setplayerstate(p, state, 0, 0);
        return p;
    }
    // True when ids occur in raised in this order, with other events allowed in between: 22, 23,
    // 25 satisfies {22, 25}, while 25, 22 matches only the 22 and fails. Tests that allow no extra
    // events compare the whole vector instead.
    static bool raisedin(const std::vector<int>& ids)
    {
        size_t at = 0;
        for (int id : raised)
            if (at < ids.size() && id == ids[at])
                at++;
        return at == ids.size();
    }
};

// --- animation sequences ---------------------------------------------------------

TEST_F(SetPieces, SequenceCountsPlaysTicksSkipsAndEndsOnItsLastEntry)
{
    PlayerContext* p = player(0, 5);
    const uint32_t list[] = {seqentry(10, 2), seqentry(11, 0), seqentry(12, 3, SEQENTRY_TIMED),
                             seqentry(13, 1, SEQENTRY_LAST)};
    aistartanimsequence(p, 4, list);
    EXPECT_EQ(p->motion.animid, 10);
    EXPECT_EQ(aianimsequencestate(p), 0);
    aianimsequencenext(p);   // the second play of the first entry
    EXPECT_EQ(p->motion.animid, 10);
    aianimsequencenext(p);   // a count of 0 is skipped
    EXPECT_EQ(p->motion.animid, 12);
    // No match updates run here, so the tick count of the timed entry is set by hand: at 2 of 3
    // ticks the animation is started again, at 3 the sequence moves on.
    p->actwork[ACTWORK_TICKS] = 2;
    aianimsequencenext(p);   // timed: again until 3 ticks have passed
    EXPECT_EQ(p->motion.animid, 12);
    p->actwork[ACTWORK_TICKS] = 3;
    aianimsequencenext(p);   // the last entry: once, and the sequence is over
    EXPECT_EQ(p->motion.animid, 13);
    // The last mark sits on the final entry of the list, so the state is 1 and a restart finds
    // nothing to play: it returns 0 and clears both the last and the running bit. In the next test
    // entries follow the mark, which gives state 2 and a restart that returns 1.
    EXPECT_NE(uint32_t(p->actwork[ACTWORK_SEQPOS]) & SEQPOS_LAST, 0u);
    EXPECT_EQ(aianimsequencestate(p), 1);
    EXPECT_EQ(aianimsequencerestart(p), 0);
    EXPECT_EQ(uint32_t(p->actwork[ACTWORK_SEQPOS]) & (SEQPOS_LAST | SEQPOS_RUNNING), 0u);
}

TEST_F(SetPieces, SequenceLoopsBackAndRestartsItsEntry)
{
    PlayerContext* p = player(0, 5);
    const uint32_t list[] = {seqentry(20, 1), seqentry(21, 1, SEQENTRY_LAST), seqentry(22, 1),
                             seqentry(0, 1, SEQENTRY_LOOPBACK)};
    aistartanimsequence(p, 4, list);
    aianimsequencenext(p);
    EXPECT_EQ(p->motion.animid, 21);
    EXPECT_EQ(aianimsequencestate(p), 2);   // its last-entry mark: played once, without a callback
    EXPECT_EQ(aianimsequencerestart(p), 1);   // the list goes on from the entry after it
    EXPECT_EQ(p->motion.animid, 22);
    EXPECT_EQ(aianimsequencestate(p), 0);
    aianimsequencenext(p);   // the loop-back mark is not played: from the top
    EXPECT_EQ(p->motion.animid, 20);
    EXPECT_EQ(aianimsequencestate(p), 0);
    // A list with nothing left to play ends instead of spinning.
    const uint32_t empty[] = {seqentry(31, 0), seqentry(0, 0, SEQENTRY_LOOPBACK)};
    // The first entry has a count of 0 and is skipped, and the loop-back leads straight to it
    // again. State 1 shows that the search for a playable entry gave up.
    aistartanimsequence(p, 2, empty);
    aianimsequencenext(p);
    EXPECT_EQ(aianimsequencestate(p), 1);
}

TEST_F(SetPieces, MissingAnimationsFallBackToStanding)
{
    EXPECT_EQ(aipickanimation(THROWIN_STYLE_ANIMS, 2), 458);
}

// --- takers ----------------------------------------------------------------------

// The throw-in step list of style 0 waits at step 10 for the animation and
// then at step 11 for the human's throw.
constexpr int32_t THROW0_STEP10 = 9;

TEST_F(SetPieces, HumanThrowInIsTakenThirtySecondsAfterHeIsReady)
{
    matchstate.teams[0].humans = 1;
    PlayerContext* p = role(0, 3, STATE_THROWER, RESTART_THROWIN);
    place(p, -matchstate.pitch.halfwidth - 32, 400);
    aiball.restartspot = {-matchstate.pitch.halfwidth - 32, 0, 400};
    setball(aiball.restartspot.x, 0, 400);
    aisetballholder(p, 0);
    // Sets up style 0 in mid-throw. The animation in actwork[1] differs from the one playing,
    // which the handler takes as the end of the throw animation, so a single call gets past step
    // 10 and opens the aim.
    p->actbytes[0] = 0;
    p->actwork[1] = 458;
    p->motion.animid = 1;   // his throw animation has ended
    p->statearg = THROW0_STEP10;
    p->handler(p);
    ASSERT_EQ(matchstate.passtarget, 1);
    EXPECT_EQ(matchstate.aimmode, 1);
    // The limit is 1800 ticks from the moment he is ready, which is thirty seconds at 60 ticks a
    // second. The test stops one tick short, where he must still be the thrower, and then adds the
    // last one.
    EXPECT_EQ(aihumantimelimit(), matchstate.matchticks + 1800);
    matchstate.matchticks += 1799;
    p->handler(p);
    EXPECT_EQ(p->state, STATE_THROWER);
    matchstate.matchticks += 1;
    p->handler(p);
    EXPECT_EQ(p->state, 896);
    EXPECT_EQ(matchstate.aimmode, 0);
    EXPECT_TRUE(raisedin({22, 25}));
    EXPECT_EQ(ailastthrower(), p);
}

TEST_F(SetPieces, QuickThrowOnlyLateWhenLevelOrJustBehind)
{
    struct Case {
        uint32_t own, other, left;
        bool quick;
    };
    // The quick throw, style 4, needs fewer than 80 seconds left and a side that is level or at
    // most two goals behind. So 0-2 with 60 left qualifies, 0-3 with 79 left does not, and 1-1
    // fails at exactly 80.
    const Case cases[] = {
        {1, 1, 79, true},  {0, 1, 79, true},  {0, 2, 60, true},  {0, 3, 79, false},
        {2, 1, 79, false}, {1, 1, 80, false}, {0, 1, 300, false},
    };
    for (const Case& c : cases) {
        reset();
        aiclearsetpieces();
        matchstate.periodlength = 600;
        matchstate.elapsed = 600 - c.left;
        matchstate.score[0] = c.own;
        matchstate.score[1] = c.other;
        PlayerContext* p = role(0, 3, STATE_THROWER, RESTART_THROWIN);
        p->handler(p);
        EXPECT_EQ(p->actbytes[0] == 4, c.quick) << c.own << "-" << c.other << " with " << c.left << " s left";
    }
}

TEST_F(SetPieces, RunUpThrowStyleFollowsTheBallsWay)
{
    struct Case {
        int32_t x, prevz, z;
        int style;
    };
    // Style 2 stays 2 at x < 0 when z grew, at x >= 0 when it did not; else 3.
    const Case cases[] = {{-500, 100, 110, 2}, {-500, 110, 100, 3}, {500, 110, 100, 2}, {500, 100, 110, 3}};
    for (const Case& c : cases) {
        int seen = 0;
        // The style is drawn at random, so seeds are tried until one gives style 2 or 3, the pair
        // that depends on the ball's way. The other styles say nothing here, and the check after
        // the loop fails if no seed up to 39 gives either of the two.
        for (uint32_t seed = 1; seed < 40 && !seen; seed++) {
            reset();
            aiclearsetpieces();
            airandomseed(seed);
            aiball.position = {c.x, 0, c.z};
            aiball.prevposition = {c.x, 0, c.prevz};
            PlayerContext* p = role(0, 3, STATE_THROWER, RESTART_THROWIN);
            p->handler(p);
            if (p->actbytes[0] == 2 || p->actbytes[0] == 3) {
                EXPECT_EQ(p->actbytes[0], c.style) << c.x << " " << c.prevz << "->" << c.z;
                seen = 1;
            }
        }
        EXPECT_TRUE(seen);
    }
}

// Style 1's list: step 15, the kick, is at position 11.
constexpr int32_t KICK1_STEP15 = 11;

TEST_F(SetPieces, ComputerCornerWaitsLongerFromTheLeft)
{
    for (int32_t x : {-900, 900}) {
        reset();
        aiclearsetpieces();
        PlayerContext* p = role(0, 7, STATE_CORNERTAKER, RESTART_CORNER);
        aiball.restartspot = {x, 0, matchstate.pitch.halflength};
        setball(x, 0, matchstate.pitch.halflength);
        aisetballholder(p, 0);
        p->actbytes[0] = 1;
        p->statearg = KICK1_STEP15;
        // The side is decided by x < 1, so a corner at -900 waits 200 ticks and one at 900 waits
        // 140. Each is tried one tick early, when he must still be waiting, and then on the tick
        // itself.
        const int32_t wait = x < 1 ? 200 : 140;
        p->statetime = wait - 1;
        p->handler(p);
        EXPECT_EQ(p->state, STATE_CORNERTAKER) << x;
        p->statetime = wait;
        p->handler(p);
        EXPECT_EQ(p->state, 896) << x;
        EXPECT_EQ(matchstate.setpiecekick, 8) << x;
    }
}

TEST_F(SetPieces, ComputerFreeKickIsAShotOnlyBeyondTheLine)
{
    const int32_t line = matchstate.pitch.halflength / 3;
    struct Case {
        int team;
        int32_t z;
        int32_t kick;
    };
    // Team 0 shoots towards +z and team 1 towards -z, so the line is mirrored. A spot 16 beyond it
    // gives kick 10, the shot. 16 short of it gives 8, and so does team 1's spot at line + 16,
    // which lies far from the goal it attacks.
    const Case cases[] = {{0, line + 16, 10}, {0, line - 16, 8}, {1, -line - 16, 10}, {1, line + 16, 8}};
    for (const Case& c : cases) {
        reset();
        aiclearsetpieces();
        giveskills();
        PlayerContext* p = role(c.team, 9, STATE_FREEKICKTAKER, RESTART_FREEKICK);
        aiball.restartspot = {100, 0, c.z};
        place(p, 100, c.z - 40);
        setball(100, 0, c.z);
        aisetballholder(p, 0);
        p->actbytes[0] = 1;
        p->statearg = KICK1_STEP15;
        p->statetime = 61;
        p->handler(p);
        EXPECT_EQ(p->state, 896) << c.team << " " << c.z;
        EXPECT_EQ(matchstate.setpiecekick, c.kick) << c.team << " " << c.z;
        if (c.kick == 10) {
            EXPECT_NE(p->strike.spin, 0) << c.team << " " << c.z;
        }
    }
}

TEST_F(SetPieces, PenaltyIsTakenWithoutRunUpsOnceTheKeeperIsReady)
{
    PlayerContext* p = role(0, 9, STATE_PENALTYTAKER, RESTART_PENALTY);
    p->handler(p);   // no run-up in the set: style 0, without looping
    EXPECT_EQ(p->actbytes[0], 0);
    EXPECT_EQ(p->statearg, 1);
    PlayerContext* keeper = player(1, 0);
    // While this flag is set on the keeper the taker stays at position 7 however often his handler
    // runs. Once it is cleared, the next call moves him to 8 and opens the aim.
    keeper->flags |= PFLAG_TURNLOCK;
    aiball.restartspot = matchstate.pitch.penaltyspots[1];
    setball(aiball.restartspot.x, 0, aiball.restartspot.z);
    place(p, aiball.restartspot.x, aiball.restartspot.z - 8);
    setball(aiball.restartspot.x, 0, aiball.restartspot.z);
    p->statearg = 7;
    p->handler(p);
    EXPECT_EQ(p->statearg, 7);
    keeper->flags &= ~PFLAG_TURNLOCK;
    p->handler(p);
    EXPECT_EQ(p->statearg, 8);
    EXPECT_EQ(matchstate.passtarget, 1);
    // The wait is measured from the state time kept in actwork[2], not from the start of the
    // state, so the test adds 180 to that value to reach the kick.
    p->statetime = p->actwork[2] + 180;
    p->handler(p);
    EXPECT_EQ(p->state, 896);
}

TEST_F(SetPieces, WallJumpsOnlyForABallWithinReach)
{
    // The two distances lie either side of the 160 reach. For the wall to react, the restart must
    // already be in play and the ball moving; position 3 is the jump.
    for (int32_t away : {150, 400}) {
        reset();
        PlayerContext* p = role(1, 4, STATE_WALL, RESTART_FREEKICK);
        p->statearg = 2;
        p->actwork[2] = 0;
        matchstate.restartkind = RESTART_INPLAY;
        aiball.speed = FX_ONE;
        setball(away, 20, 0);
        p->handler(p);
        EXPECT_EQ(p->statearg == 3, away <= 160) << away;
    }
}

TEST_F(SetPieces, SentOffPlayerFacesTheLineAndLeavesInTheSameUpdate)
{
    giveskills();
    PlayerContext* p = player(0, 6);
    p->matchrec->recflags |= REC_SENTOFF;
    place(p, -300, 200);
    matchstate.restartkind = RESTART_BOOKING;
    matchstate.flags |= MATCHFLAG_BOOKED | MATCHFLAG_CARDSHOWN;
    setplayerstate(p, 518, 0, 0);
    p->handler(p);
    // A full turn is 1024 heading units, so 256 is a quarter turn.
    EXPECT_EQ(p->mover.facing, 256);   // along +x, to the touch line
    p->handler(p);
    EXPECT_EQ(p->state, 518);   // the card is still shown
    matchstate.flags &= ~MATCHFLAG_CARDSHOWN;
    // With the card gone, one call both clears the booking and takes him out of state 518. A
    // player who is only booked, as in the next test, keeps the booking for 30 ticks after he sets
    // off.
    p->handler(p);
    EXPECT_NE(p->state, 518);
    EXPECT_NE(p->state, 386);
    EXPECT_EQ(matchstate.flags & MATCHFLAG_BOOKED, 0u);
}

TEST_F(SetPieces, BookedPlayerClearsTheBookingThirtyTicksAfterSettingOff)
{
    PlayerContext* p = player(1, 6);
    matchstate.restartkind = RESTART_BOOKING;
    matchstate.flags |= MATCHFLAG_BOOKED;
    setplayerstate(p, 518, 0, 0);
    p->handler(p);
    p->handler(p);
    EXPECT_EQ(p->statearg, 2);
    // actwork[2] holds the state time at which he set off. At 29 ticks after it the booking must
    // still stand, and at 30 it is cleared and he leaves the state.
    p->statetime = p->actwork[2] + 29;
    p->handler(p);
    EXPECT_NE(matchstate.flags & MATCHFLAG_BOOKED, 0u);
    p->statetime++;
    p->handler(p);
    EXPECT_EQ(matchstate.flags & MATCHFLAG_BOOKED, 0u);
    EXPECT_NE(p->state, 518);
}

TEST_F(SetPieces, SubstitutionRaisesItsEventsInOrder)
{
    PlayerContext* p = player(0, 8);
    matchstate.flags |= MATCHFLAG_SUBWALKING;
    setplayerstate(p, 519, 0, 0);
    // The number of calls is capped so that a role which never finishes fails the checks below
    // instead of hanging the test.
    for (int i = 0; i < 8 && p->state == 519; i++)
        p->handler(p);
    // The whole vector is compared, so each of the four events must come exactly once, with none
    // of the other recorded ids among them.
    EXPECT_EQ(raised, (std::vector<int>{13, 14, 15, 16}));
    EXPECT_EQ(p->state, 0);
    EXPECT_EQ(matchstate.flags & MATCHFLAG_SUBWALKING, 0u);
    EXPECT_EQ(p->flags & PFLAG_RESTARTFLAG, 0u);
}

// --- aiming ----------------------------------------------------------------------

// The only team-mates left near the cursor are the keeper, or one a human
// already controls: the chosen-mate mode is passed over.
TEST_F(SetPieces, CyclingToAKeeperOrAHumansMateGoesToTheCursor)
{
    for (int blocked : {0, 1}) {
        reset();
        aiclearsetpieces();
        aiclearevents();
        aiaddeventhandler(23, [](int id) { raised.push_back(id); });
        raised.clear();
        PlayerContext* taker = player(0, 3);
        // Excludes every outfield player and then lets the taker back in, which leaves the keeper
        // as the only mate. The second pass excludes the keeper too and brings back player 5, who
        // is under a human's control.
        for (int i = 1; i < 11; i++)
            player(0, i)->flags |= PFLAG_EXCLUDED;
        taker->flags &= ~PFLAG_EXCLUDED;
        ControllerRecord other{};
        if (blocked) {
            player(0, 0)->flags |= PFLAG_EXCLUDED;
            player(0, 5)->flags &= ~PFLAG_EXCLUDED;
            player(0, 5)->control = &other;
        }
        matchstate.aimmode = 1;
        matchstate.aimcursor = {40, 0, 40};
        aicycleaimmode(taker);
        EXPECT_EQ(matchstate.aimmode, 3) << blocked;
        EXPECT_EQ(matchstate.aimreceiver, nullptr) << blocked;
        EXPECT_EQ(raised, std::vector<int>{23}) << blocked;
        // The controller record is local to this pass of the loop, so the player must not keep a
        // pointer to it.
        player(0, 5)->control = nullptr;
    }
}

TEST_F(SetPieces, GoalKickCursorSlidesAlongTheArea)
{
    const PitchGeometry& g = matchstate.pitch;
    matchstate.restartkind = RESTART_GOALKICK;
    ControllerRecord c{};
    aisetcursorowner(&c);
    // Two ticks move the cursor by 32. A step of that size towards the goal would carry it from 4
    // outside the front into the area, so z is held while the sideways part still counts, and the
    // cursor slides to x = 32.
    matchstate.simticks = 2;
    // Just outside the area's front, pushed towards the goal and along.
    matchstate.aimcursor = {0, 0, -(g.penaltyareafront - 4)};
    c.buttons = 4u | 1u;   // -z and +x
    aiupdateaimcursor();
    EXPECT_EQ(matchstate.aimcursor.z, -(g.penaltyareafront - 4));
    EXPECT_EQ(matchstate.aimcursor.x, 32);
    // Beside the area, pushed into it across: it holds its x.
    matchstate.aimcursor = {g.penaltyareahalfwidth + 8, 0, -(g.halflength - 100)};
    c.buttons = 2u;
    aiupdateaimcursor();
    EXPECT_EQ(matchstate.aimcursor.x, g.penaltyareahalfwidth + 8);
}

TEST_F(SetPieces, DirectAimLimitsCurveGaugeAndThrowHeading)
{
    ControllerRecord c{};
    PlayerContext* p = role(0, 4, STATE_CORNERTAKER, RESTART_CORNER);
    p->control = &c;
    place(p, -100, 0);
    aistartaim(p, 0, 0);
    const SetPieceAim before = aisetpieceaim;
    c.rawbuttons = (1u << 11) | 2u;
    matchstate.simticks = 43;
    aiaimcontrols(p);   // the first update only takes aim
    EXPECT_EQ(aisetpieceaim.aimcurve, before.aimcurve);
    EXPECT_EQ(aisetpieceaim.aimloft, before.aimloft);
    EXPECT_EQ(aisetpieceaim.aimer, p);
    aiaimcontrols(p);
    // The curve grows by 2 for each tick held, so 43 ticks give 86. The 43 ticks of the first
    // update added nothing.
    EXPECT_EQ(aisetpieceaim.aimcurve, 86);
    matchstate.simticks = 43;
    aiaimcontrols(p);   // 86 ticks held in all
    EXPECT_EQ(aisetpieceaim.aimcurve, AIM_CURVEMAX);
    EXPECT_EQ(aisetpieceaim.aimloft, AIM_LOFTMAX);

    // The power gauge: full after 80 ticks held, 50 at a goal kick.
    int32_t heldticks = 80;
    // The gauge is read through this pointer at each update, so changing heldticks is enough to
    // change the power. The pointer is cleared again below because it refers to a local variable.
    aisetpieceaim.aimgauge = &heldticks;
    aiaimcontrols(p);
    EXPECT_EQ(aisetpieceaim.aimpower, FX_ONE);
    heldticks = 79;
    aiaimcontrols(p);
    EXPECT_LT(aisetpieceaim.aimpower, FX_ONE);
    matchstate.restartkind = RESTART_GOALKICK;
    heldticks = 50;
    aiaimcontrols(p);
    EXPECT_EQ(aisetpieceaim.aimpower, FX_ONE);
    aisetpieceaim.aimgauge = nullptr;

    // A thrower at x < 1 aims only into the pitch, 43..469.
    PlayerContext* t = role(0, 5, STATE_THROWER, RESTART_THROWIN);
    t->control = &c;
    for (int i = 1; i < 11; i++)   // nobody to throw to but the keeper: direct aim
        if (i != 5)
            player(0, i)->flags |= PFLAG_EXCLUDED;
    place(t, -500, 0);
    aistartaim(t, 256, 0);
    aiaimcontrols(t);
    // One update of 400 ticks is more than enough to cross a limit. Button 8 takes the heading
    // from 256 towards 656, which stops at 469; button 4 brings it back to 469 - 400 = 69, and a
    // second press would go below zero and stops at 43. The limits lie 213 units, about 75
    // degrees, either side of straight into the pitch.
    matchstate.simticks = 400;
    c.rawbuttons = 8u;
    aiaimcontrols(t);
    EXPECT_EQ(aisetpieceaim.aimheading, 469);
    c.rawbuttons = 4u;
    aiaimcontrols(t);
    EXPECT_EQ(aisetpieceaim.aimheading, 69);
    aiaimcontrols(t);
    EXPECT_EQ(aisetpieceaim.aimheading, 43);
    EXPECT_EQ(t->mover.lookheading, 43);
}

} // namespace
