// The player state machine: the state tables, setplayerstate's ordered
// rules, the reset, the default state and the team's default-state choice.
#include <gtest/gtest.h>
#include <set>
#include "match/fixmath.h"
#include "match/matchstats.h"
#include "match/tactics.h"
#include "teamfixture.h"
#include "match/onball.h"

using namespace teamfixture;

namespace {

// Drives the player state machine through players of the shared fixture. A test writes the match,
// ball and player fields it needs, makes one call that changes or chooses a state, and reads back
// the state, flags and links that call leaves. The match and ball state is global, so SetUp resets
// it before a test, and the tables of cases reset it again for each row to keep one row's
// leftovers out of the next. The tests go from the state tables and setplayerstate up to the calls
// built on them: the reset, the default state, its choice and the per-step update.
class PlayerState : public ::testing::Test {
protected:
    void SetUp() override { reset(); }
    // Drops whatever pointer a test left in this global, so that it does not carry over into the
    // next test.
    void TearDown() override { pendingtrace = nullptr; }
};

// A state number is its group times 128 plus its index in the group: 906 is 7 * 128 + 10, so group
// 7, entry 10. Adding a state to a group means changing its count here, and the interruptible set
// as well if bit 0 of its flags is on.
TEST_F(PlayerState, GroupTablesHaveTheirCountsAndInterruptibleStates)
{
    const int32_t counts[STATEGROUPS] = {5, 7, 5, 9, 15, 48, 2, 16, 4};
    const std::set<int32_t> interruptible = {0, 1, 2, 3, 4, 260, 640, 768, 769, 904, 905, 906, 908};
    for (int g = 0; g < STATEGROUPS; g++) {
        EXPECT_EQ(stategroupcounts[g], counts[g]) << g;
        for (int i = 0; i < stategroupcounts[g]; i++) {
            const int32_t state = g * 128 + i;
            EXPECT_NE(grouphandlers[g][i], nullptr) << state;
            // Bit 0 is compared in both directions, so a state that gains the bit fails just as
            // one that loses it does.
            EXPECT_EQ(groupflags[g][i] & 1, interruptible.count(state) ? 1 : 0) << state;
        }
    }
}

// Each row puts a player in one state with chosen flags, asks for another state and checks what
// came of it. A refused request must leave the player as he was, while an accepted one must also
// refresh the fields that go with a state.
TEST_F(PlayerState, SetPlayerStateRules)
{
    struct Case {
        const char* what;
        int place;
        int32_t from;
        uint32_t flags;
        int32_t restart;
        int32_t anim;
        int32_t to;
        int32_t expectstate;
        // Bits named in neither mask are not checked, so a row states just the flags its rule is
        // about.
        uint32_t expectset, expectclear;   // flags expected set / clear afterwards
        int32_t expectanim;
    };
    // Restart kind 9 is normal play. A grounded player gets up only when the restart kind lets
    // him: the same request for 4 clears the flag at 0 but leaves it at 9 and 10. Getting up turns
    // animation 38 into 39 and leaves 37 alone. The last rows probe the table bounds: 135 is group
    // 1, index 7, one past its seven entries, and 1152 is 9 * 128, one past the last group.
    const Case cases[] = {
        {"keeper 4 is 640", 0, 0, 0, 9, 458, 4, 640, PFLAG_INTERRUPTIBLE | PFLAG_AUTOFACE | PFLAG_AUTOSPEED, 0, 458},
        {"outfield 4 is 4", 5, 0, 0, 9, 458, 4, 4, PFLAG_INTERRUPTIBLE, 0, 458},
        {"hold refuses 4", 5, 0, PFLAG_HOLDSTATE, 9, 458, 4, 0, PFLAG_HOLDSTATE, 0, 458},
        {"hold refuses keeper 4", 0, 0, PFLAG_HOLDSTATE, 9, 458, 4, 0, PFLAG_HOLDSTATE, 0, 458},
        {"hold allows 519", 5, 0, PFLAG_HOLDSTATE, 9, 458, 519, 519, PFLAG_HOLDSTATE, PFLAG_INTERRUPTIBLE, 458},
        {"grounded 38 gets up", 5, 128, PFLAG_GROUNDED, 0, 38, 4, 4, 0, PFLAG_GROUNDED, 39},
        {"grounded other anim", 5, 128, PFLAG_GROUNDED, 0, 37, 4, 4, 0, PFLAG_GROUNDED, 37},
        {"grounded stays for 131", 5, 128, PFLAG_GROUNDED, 0, 38, 131, 131, PFLAG_GROUNDED, 0, 38},
        {"grounded stays for 133", 5, 130, PFLAG_GROUNDED, 0, 38, 133, 133, PFLAG_GROUNDED, 0, 38},
        {"grounded leaves 130", 5, 128, PFLAG_GROUNDED, 0, 38, 130, 130, 0, PFLAG_GROUNDED, 39},
        {"grounded in play", 5, 128, PFLAG_GROUNDED, 9, 38, 4, 4, PFLAG_GROUNDED, 0, 38},
        {"grounded restart 10", 5, 128, PFLAG_GROUNDED, 10, 38, 4, 4, PFLAG_GROUNDED, 0, 38},
        {"901 runs", 5, 0, PFLAG_RESTARTFLAG | PFLAG_BIT13, 9, 458, 901, 901, PFLAG_RUNSTATE,
         PFLAG_RESTARTFLAG | PFLAG_BIT13 | PFLAG_INTERRUPTIBLE, 458},
        {"904 runs", 5, 0, 0, 9, 458, 904, 904, PFLAG_RUNSTATE | PFLAG_INTERRUPTIBLE, 0, 458},
        {"896 ends the run", 5, 901, PFLAG_RUNSTATE, 9, 458, 896, 896, 0, PFLAG_RUNSTATE | PFLAG_INTERRUPTIBLE, 458},
        {"state out of the tables", 5, 0, 0, 9, 458, 135, 0, 0, 0, 458},
        {"negative state", 5, 0, 0, 9, 458, -1, 0, 0, 0, 458},
        {"group 9", 5, 0, 0, 9, 458, 1152, 0, 0, 0, 458},
    };
    for (const Case& c : cases) {
        reset();
        PlayerContext* p = player(0, c.place);
        // Place 0 is the keeper's, and it is what turns a request for 4 into 640.
        p->place = c.place;
        p->state = c.from;
        p->flags = c.flags;
        p->motion.animid = c.anim;
        // A base speed with a known value and a non-zero work word show whether the entry code
        // ran: entering a state copies the speed to runspeed and clears the word, while a refusal
        // leaves the 7 standing.
        p->mover.basespeed = 5 << 16;
        p->keeperwork[1] = p->keeperwork[2] = 7;
        matchstate.restartkind = c.restart;
        setplayerstate(p, c.to, 33, 0);
        EXPECT_EQ(p->state, c.expectstate) << c.what;
        EXPECT_EQ(p->flags & c.expectset, c.expectset) << c.what;
        EXPECT_EQ(p->flags & c.expectclear, 0u) << c.what;
        EXPECT_EQ(p->motion.animid, c.expectanim) << c.what;
        // Rows that expect the old state are the refusals, so the entry effects are checked just
        // for rows where the state moves.
        if (c.expectstate != c.from) {
            EXPECT_EQ(p->prevstate, c.from) << c.what;
            EXPECT_EQ(p->statearg, 33) << c.what;
            EXPECT_EQ(p->keeperwork[1], 0) << c.what;
            EXPECT_EQ(p->mover.runspeed, 5 << 16) << c.what;
            // The handler is found by splitting the number again: 640 >> 7 is group 5 and 640 &
            // 127 is index 0.
            EXPECT_EQ(p->handler, grouphandlers[c.expectstate >> 7][c.expectstate & 127]) << c.what;
        } else {
            EXPECT_EQ(p->keeperwork[1], 7) << c.what;
        }
    }
}

// Asking for the state a player is already in must be a complete no-op, even with the last
// argument asking for the handler to run. Otherwise a caller that repeats its request would
// restart the state's clock and replace its argument.
TEST_F(PlayerState, SameStateChangesNothing)
{
    PlayerContext* p = player(0, 3);
    setplayerstate(p, 2, 11, 0);
    p->statetime = 40;
    p->flags = PFLAG_RESTARTFLAG;
    trace.clear();
    setplayerstate(p, 2, 99, 1);
    EXPECT_EQ(p->statetime, 40);
    EXPECT_EQ(p->statearg, 11);
    EXPECT_EQ(p->prevstate, 0);
    EXPECT_EQ(p->flags, PFLAG_RESTARTFLAG);
    EXPECT_EQ(p->mover.target.x, 0);   // the handler did not run
    EXPECT_EQ(p->mover.target.z, 0);

    // The keeper already in 640 asked for 4 is the same state.
    PlayerContext* k = player(0, 0);
    // The keeper's 4 has to become 640 before the comparison with the current state. Compared the
    // other way round, 4 would differ from 640 and the second call would enter the state afresh.
    setplayerstate(k, 4, 0, 0);
    k->statetime = 9;
    setplayerstate(k, 4, 5, 0);
    EXPECT_EQ(k->statetime, 9);
}

// The last argument decides whether the new state's handler runs inside the call. With 0 the state
// is merely entered, and with 1 the handler may already have moved the player on to another state
// by the time the call returns.
TEST_F(PlayerState, CallNowRunsTheNewHandler)
{
    PlayerContext* p = player(1, 4);
    setplayerstate(p, 906, 0, 0);
    EXPECT_TRUE(trace.empty());
    // In play his default state hands him on to positioning at once when it runs.
    matchstate.restartkind = 9;
    setplayerstate(p, 0, 0, 0);
    EXPECT_EQ(p->state, 0);
    // He has to leave 0 first, since a request for the state he is in is ignored and the handler
    // would not run.
    setplayerstate(p, 906, 0, 0);
    setplayerstate(p, 0, 0, 1);
    EXPECT_EQ(p->state, 4);
    // 386 is the sent-off player's walk, a set-piece role: outside a
    // booking he walks off first.
    setplayerstate(p, 386, 0, 1);
    EXPECT_EQ(p->state, 386);
}

TEST_F(PlayerState, SideEffectsOf910And906And903)
{
    PlayerContext* p = player(0, 6);
    setplayerstate(p, 910, 0, 0);
    // Set after entering 910, so the -1 found below must come from the change out of that state.
    p->kickkind = 12;
    setplayerstate(p, 4, 0, 0);
    EXPECT_EQ(p->kickkind, -1);

    // Entering 906 ends his possession, not somebody else's.
    aiball.holder = p;
    setplayerstate(p, 906, 0, 0);
    EXPECT_EQ(aiball.holder, nullptr);
    EXPECT_EQ(aiball.prevholder, p);
    PlayerContext* q = player(0, 7);
    aiball.holder = q;
    // He is still in 906, so he steps out to 4 first. Without that the next request would be
    // ignored and would prove nothing about the other holder.
    setplayerstate(p, 4, 0, 0);
    setplayerstate(p, 906, 0, 0);
    EXPECT_EQ(aiball.holder, q);

    // 903 takes the controller of the farthest controlled team-mate.
    ControllerRecord near = {}, far = {};
    // The link between player and controller runs both ways, through control and player, and a
    // handover has to change both ends as well as clear the former player's pointer.
    PlayerContext* a = player(0, 2);
    PlayerContext* b = player(0, 3);
    place(a, 100, 0);
    place(b, 900, 0);
    a->control = &near;
    near.player = a;
    b->control = &far;
    far.player = b;
    // The stick values move to the new player with the controller, but the button presses are
    // cleared, so a press made for b is not acted on by p.
    b->controlx = 192;
    b->controlz = -192;
    far.newbuttons = 5;
    matchstate.teams[0].humans = 2;
    setplayerstate(p, 903, 0, 0);
    EXPECT_EQ(p->control, &far);
    EXPECT_EQ(far.player, p);
    EXPECT_EQ(b->control, nullptr);
    EXPECT_EQ(p->controlx, 192);
    EXPECT_EQ(p->controlz, -192);
    EXPECT_EQ(far.newbuttons, 0);

    // With a controlled runner nobody hands over.
    PlayerContext* r = player(0, 8);
    matchstate.teams[0].controlledrunner = a;
    setplayerstate(r, 903, 0, 0);
    EXPECT_EQ(r->control, nullptr);
    EXPECT_EQ(a->control, &near);
}

// The reset puts keeper and outfield player alike in state 0, so the keeper does not go to 640
// here. The state left is still recorded in prevstate.
TEST_F(PlayerState, ResetPlayerEntersZeroWithoutTheHandler)
{
    for (int place : {0, 5}) {
        reset();
        PlayerContext* p = player(1, place);
        setplayerstate(p, 906, 0, 0);
        p->statetime = 50;
        p->countdown = 20;
        p->actwork[2] = 3;
        p->kickheading = 7;
        p->markslot = 120;
        p->marker = player(0, 3);
        // Nearly all flags are on beforehand, so the check against PFLAG_RESETCLEAR sees bits the
        // reset has taken away and not bits that were never set.
        p->flags = 0xFFFFFFFFu & ~PFLAG_HOLDSTATE;
        trace.clear();
        const PitchVector spot = {300, 0, -400};
        resetplayer(p, &spot, 8);
        EXPECT_EQ(p->state, 0);
        EXPECT_EQ(p->prevstate, 906);
        EXPECT_EQ(p->mover.target.z, -400);   // the handler did not run
        EXPECT_EQ(p->mover.x, 300);
        EXPECT_EQ(p->mover.z, -400);
        EXPECT_EQ(p->statetime, 0);
        EXPECT_EQ(p->countdown, 0);
        EXPECT_EQ(p->actwork[2], 0);
        // This word of actwork is the exception to the clearing: its empty value is
        // SETPIECEWORD_NONE, not whatever a plain wipe would leave.
        EXPECT_EQ(p->actwork[ACTWORK_SETPIECE], SETPIECEWORD_NONE);
        EXPECT_EQ(p->kickkind, -1);
        EXPECT_EQ(p->kickheading, 0);
        EXPECT_EQ(p->markslot, 0);
        EXPECT_EQ(p->marker, nullptr);
        EXPECT_EQ(p->flags & PFLAG_RESETCLEAR, 0u);
        EXPECT_EQ(p->flags & (PFLAG_AUTOFACE | PFLAG_AUTOSPEED), PFLAG_AUTOFACE | PFLAG_AUTOSPEED);
        EXPECT_EQ(p->strike.player, p);
        EXPECT_EQ(p->motion.animid, 458);
    }
    // No position: the formation target is asked for; with no formation
    // archive there is none and he stays where he is.
    reset();
    PlayerContext* p = player(0, 4);
    place(p, 50, 60);
    ailoadformations(nullptr, 0);
    resetplayer(p, nullptr, 6);
    EXPECT_EQ(p->formslot, nullptr);
    EXPECT_EQ(p->mover.x, 50);
    EXPECT_EQ(p->mover.z, 60);
    resetplayer(nullptr, nullptr, 6);   // nothing happens
}

TEST_F(PlayerState, SetDefaultState)
{
    // The generator is seeded twice with the same number: once to learn the first draw, once so
    // that setdefaultstate gets that same draw. The low two bits give the choice, 0 to 3, so a
    // draw of 7 would give 3. Another draw taken earlier in the call would break the match.
    airandomseed(5);
    const uint32_t draw = airandom();
    airandomseed(5);
    aiballdecision.dribblestreak = 9;
    PlayerContext* k = player(0, 0);
    PlayerContext* p = player(0, 5);
    setplayerstate(p, 906, 0, 0);
    p->flags |= PFLAG_TURNLOCK | PFLAG_RESTARTFLAG | PFLAG_BIT16;
    aiball.holder = p;
    setdefaultstate(p);
    EXPECT_EQ(p->state, 0);
    EXPECT_EQ(p->flags & (PFLAG_TURNLOCK | PFLAG_RESTARTFLAG | PFLAG_BIT16), 0u);
    EXPECT_EQ(aiball.holder, nullptr);
    EXPECT_EQ(aiballdecision.dribblestreak, 0);
    EXPECT_EQ(aiballdecision.choice, static_cast<int32_t>(draw & 3));
    // Called at once: out of play he makes for his formation place.
    PitchVector place{};
    aiformationtargetlazy(p->formslot, p, &place, -1);
    EXPECT_EQ(p->mover.target.x, place.x);
    EXPECT_EQ(p->mover.target.z, place.z);

    setplayerstate(k, 641, 0, 0);
    setdefaultstate(k);
    EXPECT_EQ(k->state, 640);
    // Already in his default state: only statearg shows the call.
    setdefaultstate(k);
    // Since setplayerstate leaves statearg alone when the state is unchanged, the -1 must be
    // written by setdefaultstate itself.
    EXPECT_EQ(k->statearg, -1);
}

// One situation on the pitch and the state it should lead to. Players are coded as numbers so that
// the table can be written before the rows are reset: 103 is team 1, index 3, and 7 is team 0,
// index 7.
struct Choice {
    const char* what;
    int32_t restart;
    int32_t from;
    int holder;          // -1 none; else team*100 + index
    int claimant;        // the same coding
    bool chaser, challenger, receiver, inhands, human;
    int32_t apex, bally, flightstep, landingstep;
    // His own distance to the ball, and that of team-mate 9, who is the challenger whenever this
    // player is not.
    int32_t toball, challengertoball;
    int32_t expect;
};

// Goes through the choice by who has the ball: nobody, the player himself, a team-mate or an
// opponent. The restart kind comes on top: 9 is play, 3 is a stoppage, and at 0, the kick-off,
// each row ends in 4.
TEST_F(PlayerState, ChooseDefaultState)
{
    const int me = 5;   // team 0, index 5
    // The pair at 565 and 564 pins the margin for staying in 768 behind a challenger 500 from the
    // ball: 64 farther is still close enough, 65 sends him to 1. For a claimant, an apex of 100
    // with the ball still short of its landing step gives 911, while an apex of 115, or a ball
    // whose flight step has reached the landing step, gives 906.
    const Choice cases[] = {
        {"loose ball, chaser", 9, 4, -1, -1, true, false, false, false, false, 0, 0, 0, 0, 500, 0, 906},
        {"loose ball, chaser in 899", 9, 899, -1, -1, true, false, false, false, false, 0, 0, 0, 0, 500, 0, 4},
        {"loose ball, not chaser", 9, 3, -1, -1, false, false, false, false, false, 0, 0, 0, 0, 500, 0, 4},
        {"claimant of the other team", 9, 4, -1, 103, true, false, false, false, false, 0, 0, 0, 0, 500, 0, 906},
        {"team-mate claims", 9, 2, -1, 7, true, false, false, false, false, 0, 0, 0, 0, 500, 0, 4},
        {"claims a low ball in flight", 9, 4, -1, me, false, false, false, false, false, 100, 50, 3, 9, 500, 0, 911},
        {"claims a high ball", 9, 4, -1, me, false, false, false, false, false, 115, 50, 3, 9, 500, 0, 906},
        {"claims a landed ball", 9, 4, -1, me, false, false, false, false, false, 10, 0, 9, 9, 500, 0, 906},
        {"outside play", 3, 2, -1, -1, true, false, false, false, false, 0, 0, 0, 0, 500, 0, 4},
        {"outside play, human", 3, 2, -1, -1, true, false, false, false, true, 0, 0, 0, 0, 500, 0, 2},
        {"he has the ball", 9, 2, me, -1, true, false, false, false, false, 0, 0, 0, 0, 0, 0, 2},
        {"team-mate has it, receiver", 9, 2, 7, -1, false, false, true, false, false, 0, 0, 0, 0, 500, 0, 908},
        {"team-mate has it", 9, 2, 7, -1, false, false, false, false, false, 0, 0, 0, 0, 500, 0, 4},
        {"opponent keeper holds it", 9, 768, 100, -1, false, true, false, true, false, 0, 0, 0, 0, 500, 0, 1},
        {"opponent has it, challenger", 9, 4, 103, -1, false, true, false, false, false, 0, 0, 0, 0, 500, 500, 768},
        {"challenger stays in 768", 9, 768, 103, -1, false, true, false, false, false, 0, 0, 0, 0, 500, 500, 768},
        {"challenger's special challenge runs on", 9, 260, 103, -1, false, true, false, false, false, 0, 0, 0, 0, 500, 500, 260},
        {"special challenge, ball loose", 9, 260, -1, -1, false, true, false, false, false, 0, 0, 0, 0, 500, 0, 4},
        {"768 too far behind challenger", 9, 768, 103, -1, false, false, false, false, false, 0, 0, 0, 0, 565, 500, 1},
        {"768 close enough", 9, 768, 103, -1, false, false, false, false, false, 0, 0, 0, 0, 564, 500, 768},
        {"opponent has it, free", 9, 2, 103, -1, false, false, false, false, false, 0, 0, 0, 0, 500, 500, 2},
        {"opponent has it outside play", 3, 2, 103, -1, false, true, false, false, false, 0, 0, 0, 0, 500, 500, 2},
        {"kick-off: loose ball chaser", 0, 2, -1, -1, true, false, false, false, false, 0, 0, 0, 0, 500, 0, 4},
        {"kick-off: human", 0, 2, -1, -1, true, false, false, false, true, 0, 0, 0, 0, 500, 0, 4},
        {"kick-off: receiver", 0, 2, 7, -1, false, false, true, false, false, 0, 0, 0, 0, 500, 0, 4},
        {"kick-off: he has it", 0, 2, me, -1, false, false, false, false, false, 0, 0, 0, 0, 500, 0, 4},
    };
    auto who = [](int code) -> PlayerContext* { return code < 0 ? nullptr : player(code / 100, code % 100); };
    for (const Choice& c : cases) {
        reset();
        PlayerContext* p = player(0, me);
        MatchTeamBlock& t = matchstate.teams[0];
        matchstate.restartkind = c.restart;
        // Written directly and not through setplayerstate, so the row starts in its state without
        // that state's entry effects.
        p->state = c.from;
        aiball.holder = who(c.holder);
        aiball.flags = c.inhands ? BALL_INHANDS : 0;
        matchstate.ballclaimant = who(c.claimant);
        t.chaser = c.chaser ? p : player(0, 9);
        PlayerContext* other = player(0, 9);
        other->mover.toball.distance = c.challengertoball;
        t.challenger = c.challenger ? p : other;
        t.receiver = c.receiver ? p : nullptr;
        ControllerRecord pad{};
        pad.player = p;
        // A player counts as human when he has a controller, so an empty record is enough.
        p->control = c.human ? &pad : nullptr;
        aiball.apexheight = c.apex;
        aiball.position.y = c.bally;
        aiball.flightstep = c.flightstep;
        aiball.landingstep = c.landingstep;
        p->mover.toball.distance = c.toball;
        trace.clear();
        choosedefaultstate(p);
        EXPECT_EQ(p->state, c.expect) << c.what;
        // When he is the holder the call also enters him as his team's player in possession, at
        // the kick-off as well as in play.
        if (c.holder == me) {
            EXPECT_EQ(t.inpossession, p) << c.what;
        }
    }
}

// Marking is a link with two ends, markwork on the marker and marker on the man marked. Going over
// to 768 has to undo both, or the opponent would still count as marked by a player who has left
// him.
TEST_F(PlayerState, ChoosingPressReleasesMarking)
{
    PlayerContext* p = player(0, 5);
    matchstate.restartkind = 9;
    aiball.holder = player(1, 3);
    matchstate.teams[0].challenger = p;
    assignmark(p, player(1, 6));
    choosedefaultstate(p);
    EXPECT_EQ(p->state, 768);
    EXPECT_EQ(p->markwork, nullptr);
    EXPECT_EQ(player(1, 6)->marker, nullptr);
}

// A slot is emptied only if it names the player being released, so q keeps his place as the
// controlled runner.
TEST_F(PlayerState, ReleasePlayerSlots)
{
    PlayerContext* p = player(1, 4);
    PlayerContext* q = player(1, 5);
    MatchTeamBlock& t = matchstate.teams[1];
    t.receiver = p;
    t.queuedkicker = p;
    t.controlledrunner = q;
    matchstate.ballclaimant = p;
    releaseplayerslots(p);
    EXPECT_EQ(t.receiver, nullptr);
    EXPECT_EQ(t.queuedkicker, nullptr);
    EXPECT_EQ(t.controlledrunner, q);
    EXPECT_EQ(matchstate.ballclaimant, nullptr);
}

// The flag needs the holder's line at least two from his own, the ball ahead of him and enough
// distance to it. At 1500 the distance is enough by itself, at 1000 the team must be in attacking
// mode, and 720 is too near even then. The first two rows have the same positions, so it is the
// stored distance that makes the difference.
TEST_F(PlayerState, UpdatePlayerDistantFlag)
{
    struct Case { int32_t holderline, myline, ballz, myz, toball; uint32_t attacking; bool expect; };
    const Case cases[] = {
        {4, 2, 1000, -2000, 1500, 0, true},        // far, lines apart, ball ahead
        {4, 2, 1000, -2000, 1000, 0, false},       // only 1000 away: needs attacking mode
        {4, 2, 1000, -2000, 1000, TEAMFLAG_ATTACKING, true},
        {4, 2, 1000, -2000, 720, TEAMFLAG_ATTACKING, false},
        {3, 2, 1000, -2000, 1500, 0, false},       // lines only one apart
        {4, 2, -3000, -2000, 1500, 0, false},      // the ball behind him
    };
    for (const Case& c : cases) {
        reset();
        PlayerContext* p = player(0, 5);
        PlayerContext* h = player(0, 8);
        h->line = c.holderline;
        p->line = c.myline;
        p->mover.z = c.myz;
        p->mover.toball.distance = c.toball;
        aiball.holder = h;
        aiball.position.z = c.ballz;
        matchstate.teams[0].teamflags = c.attacking;
        matchstate.restartkind = 9;
        updateplayer(p);
        EXPECT_EQ((p->flags & PFLAG_DISTANT) != 0, c.expect) << c.toball << " " << c.holderline;
        EXPECT_EQ(matchstate.currentplayer, p);
    }
}

// First tests when the update looks for someone in the player's path, then runs one player through
// successive updates to check the movement flags, the possession counters and a foot take. The
// later part is a sequence: each update starts from what the one before it left.
TEST_F(PlayerState, UpdatePlayerSteeringFlagsAndPossession)
{
    struct Case { int32_t restart; uint32_t matchflags; int32_t state; int expectsteer; };
    // The path query is made at restart kinds 0 and 13 but not at 14, not while bit 5 of the match
    // flags is set, and not in states 256 and 260, though 257 in the same group does ask.
    const Case cases[] = {
        {0, 0, 4, 1}, {13, 0, 4, 1}, {14, 0, 4, 0}, {9, 1u << 5, 4, 0}, {9, 0, 256, 0}, {9, 0, 260, 0}, {9, 0, 257, 1},
    };
    for (const Case& c : cases) {
        reset();
        PlayerContext* p = player(0, 5);
        p->state = c.state;
        matchstate.restartkind = c.restart;
        matchstate.flags = c.matchflags;
        // A team-mate stands on the point he runs to: the path query, when
        // asked, names him.
        place(player(0, 6), 0, 100);
        p->mover.target = {0, 0, 120};
        p->mover.velocity.distance = 2 * FX_ONE;
        // Keeps the table of distances between team-mates in line with the 100 the team-mate was
        // placed at.
        matchstate.teams[0].matedist[5][6] = 100;
        updateplayer(p);
        EXPECT_EQ(p->obstacle == player(0, 6), c.expectsteer == 1) << c.restart << " " << c.state;
    }

    // In play near the ball, holding it in the hands, injured.
    reset();
    PlayerMatchRecord rec = {};
    rec.recflags = REC_INJURED;
    PlayerContext* p = player(0, 5);
    p->matchrec = &rec;
    setplayerstate(p, 4, 0, 0);
    p->mover.moveflags = 0xFFFF;   // cleared before the handler
    p->mover.toball.distance = 1440;
    aiball.position = {0, 0, 1440};   // the step measures it again
    p->mover.velocity.distance = 124516;
    aiball.holder = p;
    aiball.flags |= BALL_INHANDS;
    matchstate.restartkind = 9;
    matchstate.simticks = 2;
    updateplayer(p);
    // Bit 0x40 lies in the half filled with ones above, but it is set anew, while the other low
    // bits are gone. The sum is 0x0A090040, and its upper half, 0x0A09, is what showflags
    // receives.
    EXPECT_EQ(p->mover.moveflags, 0x08010040u | 0x02000000u | 0x80000u);
    EXPECT_EQ(p->motion.showflags, static_cast<int32_t>(p->mover.moveflags >> 16));
    // Both counters grow by simticks, here 2, and not by one for each update. A speed of 124516
    // still counts as slow, so the next update, one unit faster, brings the totals to 4 and 2.
    EXPECT_EQ(matchstate.possessionticks, 2u);
    EXPECT_EQ(matchstate.slowpossessionticks, 2u);
    p->mover.velocity.distance = 124517;
    p->mover.toball.distance = 1441;   // too far unless he was at the ball
    aiball.position = {0, 0, 1441};
    // The mark for being at the ball has some hold: 1440 sets it, and at 1441 it stays only if it
    // was there after the last step. Clearing the word takes that memory away.
    p->mover.moveflags = 0;            // nor was he at the last step
    updateplayer(p);
    EXPECT_EQ(p->mover.moveflags & 0x02000000u, 0u);
    EXPECT_EQ(matchstate.possessionticks, 4u);
    EXPECT_EQ(matchstate.slowpossessionticks, 2u);
    p->mover.moveflags = 0x02000000u;   // at the ball at the last step: the step marks it
    updateplayer(p);
    EXPECT_EQ(p->mover.moveflags & 0x02000000u, 0x02000000u);

    // A foot take clears the receivers and the claimant and leaves him the
    // last to have had the ball.
    aiball.holder = nullptr;
    // Takes the ball out of his hands, so that what follows is a loose ball moving past his feet.
    aiball.flags = 0;
    aiball.velocity = {FX_ONE, 0, 0};
    p->mover.toball.distance = 20;   // the step keeps it as the last distance
    aiball.position = {0, 0, 10};    // and measures 10 now
    matchstate.teams[0].receiver = player(0, 3);
    matchstate.teams[1].receiver = player(1, 3);
    matchstate.ballclaimant = player(1, 3);
    // The take is a touch and not a hold: he becomes prevholder and owner while holder stays
    // empty. The receivers of both teams are dropped, since the pass they were waiting for is
    // over.
    updateplayer(p);
    EXPECT_EQ(matchstate.teams[0].receiver, nullptr);
    EXPECT_EQ(matchstate.teams[1].receiver, nullptr);
    EXPECT_EQ(matchstate.ballclaimant, nullptr);
    EXPECT_EQ(aiball.holder, nullptr);
    EXPECT_EQ(aiball.prevholder, p);
    EXPECT_EQ(aiball.owner, p);
}

// The possession counters measure the current possession: a new holder
// starts them again, the same holder taking the ball again keeps them.
TEST_F(PlayerState, PossessionCountersStartAgainWithANewHolder)
{
    PlayerContext* a = player(0, 5);
    PlayerContext* b = player(1, 5);
    // Makes a the holder before the counters are filled, so that the second call is the same man
    // taking the ball again and not a first take.
    aisetballholder(a, 0);
    matchstate.possessionticks = 500;
    matchstate.slowpossessionticks = 300;
    aisetballholder(a, 0);
    EXPECT_EQ(matchstate.possessionticks, 500u);
    aisetballholder(b, 0);
    EXPECT_EQ(matchstate.possessionticks, 0u);
    EXPECT_EQ(matchstate.slowpossessionticks, 0u);
}

} // namespace
