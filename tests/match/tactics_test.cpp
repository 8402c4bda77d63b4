// Team tactics on the scripted pitch: the line kept manned, the offside
// calls at the pass and at the touch, the marking of the danger zone by the
// opponents' tactic, and the attacking mode's long ball.
#include "match/tactics.h"

#include <gtest/gtest.h>

#include "match/referee.h"
#include "match/restarts.h"
#include "match/rules.h"
#include "match/teamshape.h"
#include "teamfixture.h"

namespace {

using namespace teamfixture;

class Tactics : public testing::Test {
protected:
    void SetUp() override
    {
        resetinplay();
        giveskills();
        aiclearreferee();   // the referee answers the calls
        aifoul = FoulRecord{};
        // Team 0 defends negative z and attacks toward +z.
        for (int i = 0; i < 11; i++) {
            place(player(0, i), -1500 + 300 * (i % 11), -600 - 40 * i);
            place(player(1, i), 1500 - 300 * (i % 11), 900 + 40 * i);
        }
        refreshtables();
    }
    MatchTeamBlock& a = matchstate.teams[0];
    MatchTeamBlock& o = matchstate.teams[1];
};

// Five defenders, two of them busy and marking nobody: the three present
// take positions 3, 4 and 5 of a line of three.
TEST_F(Tactics, ShortDefenceTakesTheReducedPositions)
{
    // No sweeper: player 1 plays on the right of midfield.
    PlayerContext* wide = player(0, 1);
    wide->place = wide->position = wide->homeposition = 11;
    wide->line = wide->homeline = 3;
    aicurrentshape(a) = {1, 0, 5, 5, 0, 0, 0};
    ControllerRecord pad{};
    player(0, 3)->control = &pad;
    player(0, 4)->state = 768;   // pressing
    a.inpossession = player(0, 9);
    matchstate.updatetoggle = 1;   // the line of team 0 runs on toggle 1
    updateline(0);
    EXPECT_EQ(a.defencecount, 3);
    EXPECT_EQ(a.midfieldcount, 5);
    EXPECT_TRUE(player(0, 3)->flags & PFLAG_TRAPFLAG);
    EXPECT_TRUE(player(0, 4)->flags & PFLAG_TRAPFLAG);
    EXPECT_EQ(player(0, 2)->homeposition, 3);
    EXPECT_EQ(player(0, 5)->homeposition, 4);
    EXPECT_EQ(player(0, 6)->homeposition, 5);
    // On the other toggle the line is team 1's turn: nothing changes here.
    a.defencecount = 0;
    matchstate.updatetoggle = 0;
    updateline(0);
    EXPECT_EQ(a.defencecount, 0);
}

// A forward pass to a receiver 20 beyond the last defender is not called;
// 40 beyond is, against the most advanced player, and the referee stops
// play for the defending side's free kick; never in practice, with the
// offside option off, or while the pause after a corner or a throw-in runs
// (its countdown runs on below 0 once it is over).
TEST_F(Tactics, OffsideAtThePass)
{
    struct Case {
        int32_t beyond;
        uint32_t options;
        int32_t gametype;
        int32_t countdown;
        bool called;
    } cases[] = {
        {20, MATCHOPT_OFFSIDE, 0, 0, false},
        {40, MATCHOPT_OFFSIDE, 0, 0, true},
        {40, 0, 0, 0, false},
        {40, MATCHOPT_OFFSIDE, GAMETYPE_PRACTICE, 0, false},
        {40, MATCHOPT_OFFSIDE, 0, 300, false},
        {40, MATCHOPT_OFFSIDE, 0, 1, false},
        {40, MATCHOPT_OFFSIDE, 0, -2000, true},
    };
    for (const Case& c : cases) {
        aifoul = FoulRecord{};
        aiclearreferee();
        matchstate.restartkind = RESTART_INPLAY;
        matchstate.setpiececountdown = c.countdown;
        matchstate.optionflags = c.options;
        matchstate.gametype = c.gametype;
        PlayerContext* passer = player(0, 8);
        PlayerContext* receiver = player(0, 9);
        PlayerContext* most = player(0, 10);
        place(passer, 0, 0);
        setball(0, 0, 0);
        place(o.players[3], 0, 1000);
        o.lastdefender = o.players[3];
        place(receiver, 200, 1000 + c.beyond);
        place(most, -200, 1100);
        a.receiver = receiver;
        a.mostadvanced = most;
        const TargetVector kick = {1000, 200, 1000, 0};
        checkoffsidepass(passer, &kick);
        EXPECT_EQ(aifoul.kind == 3 && aifoul.offender == most, c.called) << c.beyond << " " << c.gametype;
        EXPECT_EQ(matchstate.restartkind == RESTART_OFFSIDE, c.called) << c.beyond << " " << c.countdown;
        if (c.called) {
            EXPECT_EQ(matchstate.restartteam, 1);
            EXPECT_EQ(matchstate.restartpending, RESTART_FREEKICK);
        }
    }
    matchstate.restartkind = RESTART_INPLAY;
    aiclearreferee();
    // A pass back toward his own goal is never judged.
    aifoul = FoulRecord{};
    matchstate.gametype = 0;
    const TargetVector back = {500, 0, -500, 512};
    checkoffsidepass(player(0, 8), &back);
    EXPECT_EQ(aifoul.offender, nullptr);
}

// With no receiver the offside positions are noted at the pass and called
// when one of those players takes the ball while still beyond the line.
TEST_F(Tactics, OffsideNotedAtThePassCalledAtTheTouch)
{
    matchstate.optionflags = MATCHOPT_OFFSIDE;
    setball(0, 0, 0);
    place(o.players[3], 0, 1000);
    o.lastdefender = o.players[3];
    PlayerContext* runner = player(0, 10);
    place(runner, 0, 1200);
    a.mostadvanced = runner;
    a.receiver = nullptr;
    aiball.flags |= BALL_OWNSIDE;
    const TargetVector kick = {1500, 0, 1500, 0};
    checkoffsidepass(player(0, 8), &kick);
    EXPECT_EQ(runner->offsidemargin, 200);
    EXPECT_TRUE(a.teamflags & TEAMFLAG_OFFSIDENOTED);
    EXPECT_EQ(aifoul.offender, nullptr);
    checkoffsidetouch(runner);
    EXPECT_EQ(aifoul.kind, 3);
    EXPECT_EQ(aifoul.offender, runner);
    EXPECT_EQ(runner->offsidemargin, 0);
    EXPECT_EQ(matchstate.restartkind, RESTART_OFFSIDE);

    // Back onside by the time he touches it: play on.
    aiclearreferee();
    matchstate.restartkind = RESTART_INPLAY;
    aifoul = FoulRecord{};
    checkoffsidepass(player(0, 8), &kick);
    place(runner, 0, 900);
    checkoffsidetouch(runner);
    EXPECT_EQ(aifoul.offender, nullptr);
}

// An opponent in front of the penalty area is marked while his team plays
// its most attacking tactic (marked 480 further out), not at tactic 4.
TEST_F(Tactics, DangerZoneDependsOnTheOpponentsTactic)
{
    const PitchGeometry& g = matchstate.pitch;
    // 400 beyond the line of tactic 0 toward midfield is still inside it.
    const int32_t z = -(g.penaltyareafront - 480 - 240 + 40);
    PlayerContext* striker = player(1, 10);
    place(striker, 100, z);
    place(player(0, 4), 100, z - 100);   // goal-side of him
    refreshtables();
    setball(0, 0, 2000);
    o.inpossession = player(1, 7);
    matchstate.updatetoggle = 0;
    for (int32_t tactic : {4, 0}) {
        o.tactic = tactic;
        dropteammarking(0);
        assignmarking(0);
        EXPECT_EQ(striker->marker != nullptr, tactic == 0) << tactic;
    }
    EXPECT_EQ(striker->marker, player(0, 4));
    EXPECT_EQ(player(0, 4)->markwork, striker);
    EXPECT_EQ(player(0, 4)->markslot, MARKSLOT_HOLD);
    EXPECT_EQ(a.markcount, 1);
    dropmarking(player(0, 4));
    EXPECT_EQ(striker->marker, nullptr);
    EXPECT_EQ(a.markcount, 0);
    dropmarking(player(0, 4));   // nobody to drop: the count stays
    EXPECT_EQ(a.markcount, 0);
}

// Two strikers in the danger zone, one defender goal-side of both and as
// near to each: the striker nearer the ball is seen to first and takes him,
// the other is left to the next free defender.
TEST_F(Tactics, TheOpponentNearerTheBallTakesTheNearestMarker)
{
    const int32_t z = -(matchstate.pitch.penaltyareafront - 100);
    PlayerContext* left = player(1, 9);
    PlayerContext* right = player(1, 10);
    PlayerContext* defender = player(0, 4);
    o.inpossession = player(1, 7);
    o.tactic = 2;
    matchstate.updatetoggle = 0;
    for (const int32_t ballx : {-600, 600}) {
        place(left, -100, z);
        place(right, 100, z);
        place(defender, 0, z - 60);
        refreshtables();
        setball(ballx, 0, 2000);
        dropteammarking(0);
        assignmarking(0);
        PlayerContext* nearer = ballx < 0 ? left : right;
        PlayerContext* farther = ballx < 0 ? right : left;
        EXPECT_EQ(nearer->marker, defender) << ballx;
        EXPECT_EQ(defender->markwork, nearer) << ballx;
        ASSERT_NE(farther->marker, nullptr) << ballx;
        EXPECT_NE(farther->marker, defender) << ballx;
        EXPECT_EQ(a.markcount, 2) << ballx;
    }
}

TEST_F(Tactics, LongBallTowardTheGoalIsNotAttacking)
{
    a.chaser = player(0, 8);
    o.chaser = player(1, 8);
    setball(0, 300, 1000);
    aiball.landingpoint = {0, 0, -1500};   // toward team 0's goal, 2500 away
    EXPECT_EQ(chooseattackmode(0), 0);
    EXPECT_TRUE(a.teamflags & TEAMFLAG_LONGBALL);
    // For the other team it is not a long ball toward its goal.
    chooseattackmode(1);
    EXPECT_FALSE(o.teamflags & TEAMFLAG_LONGBALL);
}

TEST_F(Tactics, OnsideTargetStaysBehindTheLine)
{
    matchstate.optionflags = MATCHOPT_OFFSIDE;
    place(o.players[3], 0, 1000);
    o.lastdefender = o.players[3];
    setball(0, 0, 200);
    const PitchVector far = {300, 0, 1300}, near = {300, 0, 1040}, home = {300, 0, -800};
    PitchVector out;
    onsidetarget(player(0, 9), &far, &out);
    EXPECT_EQ(out.z, 952);
    onsidetarget(player(0, 9), &near, &out);
    EXPECT_EQ(out.z, 1040);
    onsidetarget(player(0, 9), &home, &out);
    EXPECT_EQ(out.z, -800);
    // Team 1 attacks toward -z: the same rule mirrored.
    place(a.players[3], 0, -1000);
    a.lastdefender = a.players[3];
    const PitchVector theirs = {0, 0, -1300};
    onsidetarget(player(1, 9), &theirs, &out);
    EXPECT_EQ(out.z, -952);
}

// The guard worked out once for a player answers what the target query
// answers for every point: either way along the pitch, for either team, with
// a last defender or the ball setting the line, and with the rule off.
TEST_F(Tactics, OnsideGuardAnswersTheTargetForEveryPoint)
{
    struct Case {
        const char* what;
        uint32_t options;
        bool defender;
        int32_t ballz;
    };
    const Case cases[] = {
        {"a defender's line", MATCHOPT_OFFSIDE, true, 200},
        {"the ball beyond the defender", MATCHOPT_OFFSIDE, true, 1200},
        {"the ball's line alone", MATCHOPT_OFFSIDE, false, 700},
        {"the rule off", 0, true, 200},
    };
    for (const Case& c : cases) {
        matchstate.optionflags = c.options;
        place(o.players[3], 0, 1000);
        place(a.players[3], 0, -1000);
        o.lastdefender = c.defender ? o.players[3] : nullptr;
        a.lastdefender = c.defender ? a.players[3] : nullptr;
        setball(0, 0, c.ballz);
        for (int team : {0, 1}) {
            const PlayerContext* p = player(team, 9);
            const OnsideGuard guard = onsideguard(p);
            for (int32_t z = -1600; z <= 1600; z += 8) {
                const PitchVector point = {120, 3, z};
                PitchVector out;
                onsidetarget(p, &point, &out);
                const PitchVector got = guard.apply(point);
                ASSERT_EQ(got.z, out.z) << c.what << " team " << team << " z " << z;
                ASSERT_EQ(got.x, out.x) << c.what;
                ASSERT_EQ(got.y, out.y) << c.what;
            }
        }
    }
}

}  // namespace
