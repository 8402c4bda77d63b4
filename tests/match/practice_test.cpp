// Practice: where a corner or a free kick of a drill is taken from, which
// stoppage ends an attempt with which result and who gets its point, the
// drill's line-ups and its practice player. Whole drills are played by the
// match runner's tests.
#include <gtest/gtest.h>
#include "match/ball.h"
#include "match/matchstate.h"
#include "match/mover.h"
#include "match/practice.h"
#include "match/referee.h"
#include "match/restarts.h"
#include "match/rules.h"
#include "match/squad.h"
#include "match/teamsearch.h"
#include "squadfixture.h"

namespace {

// Pitch size 2: half width 1824, half length 2544, the penalty area's front
// line at 1680 and its half width 1056.
void drill(uint32_t kind)
{
    matchstate = MatchState{};
    matchstate.gametype = GAMETYPE_PRACTICE;
    aisetpitchsize(2);
    aiclearball();
    aiclearreferee();
    aiclearpractice();
    airefereesequences[SEQ_CALLHANDLER].call = airefereecallpractice;
    matchstate.practice.practicekind = kind;
}

PitchVector spot() { return aiball.restartspot; }

TEST(Practice, TheFirstCornerIsFromPositiveXAndLaterOnesStayOnTheirSideUnlessAsked)
{
    drill(PRACTICE_CORNERS);
    PracticeState& p = matchstate.practice;
    p.firstattempt = 1;
    aiball.restartspot = {-300, 0, 700};
    aipracticefirstspot();
    aipracticefixspot(0);
    EXPECT_EQ(spot().x, 1824);
    EXPECT_EQ(spot().z, 2544);

    struct Case {
        int32_t previousx, sides, x;
    };
    const Case cases[] = {
        {-1824, 0, -1824}, {1824, 0, 1824}, {1824, 1, -1824}, {-1824, 2, 1824}, {-1824, 3, -1824},
    };
    p.firstattempt = 0;
    for (const Case& c : cases) {
        aiball.restartspot = {c.previousx, 0, 2544};
        aipracticefirstspot();
        aipracticefixspot(c.sides);
        EXPECT_EQ(spot().x, c.x) << c.previousx << " sides " << c.sides;
        EXPECT_EQ(spot().z, 2544);
    }
}

TEST(Practice, AFreeKickSpotIsMovedOutOfTheAreaAndOffTheLines)
{
    drill(PRACTICE_FREEKICKS);
    struct Case {
        const char* what;
        PitchVector in;
        int32_t x, z;
    };
    const Case cases[] = {
        {"alongside the area: out to its width", {300, 0, 2000}, 1056, 2000},
        {"alongside, other side", {-300, 0, 2000}, -1056, 2000},
        {"alongside and wide: kept off the touch line", {1900, 0, 2000}, 1808, 2000},
        {"just inside the front line: back onto it", {500, 0, 1700}, 500, 1680},
        {"just inside but wide of the area: stays", {1300, 0, 1700}, 1300, 1700},
        {"in front of the area: stays", {-400, 0, 1500}, -400, 1500},
        {"beyond the goal line: 16 from it, and out of the area", {0, 0, 2700}, 1056, 2528},
        {"in the own half: on the halfway line", {200, 0, -500}, 200, 0},
        {"beyond a touch line: 16 inside it", {-2500, 0, 900}, -1808, 900},
    };
    for (const Case& c : cases) {
        aiball.restartspot = c.in;
        aipracticefixspot(0);
        EXPECT_EQ(spot().x, c.x) << c.what;
        EXPECT_EQ(spot().z, c.z) << c.what;
        EXPECT_FALSE(isinpenaltyarea(&aiball.restartspot)) << c.what;
    }
}

// The next free kick starts from the last one's spot; other drills start
// from the touch line on the side of the spot.
TEST(Practice, LaterAttemptsStartFromTheLastSpot)
{
    drill(PRACTICE_FREEKICKS);
    PracticeState& p = matchstate.practice;
    p.firstattempt = 1;
    aipracticefirstspot();
    EXPECT_EQ(spot().x, 0);
    EXPECT_EQ(spot().z, 0);
    p.firstattempt = 0;
    p.practicespot = {-700, 0, 1200};
    aipracticefirstspot();
    EXPECT_EQ(spot().x, -700);
    EXPECT_EQ(spot().z, 1200);
}

// Which stoppage ends an attempt with which result, and whose point that is.
TEST(Practice, EachStoppageEndsTheAttemptWithItsResultAndPoint)
{
    struct Case {
        uint32_t kind;
        int32_t code, team;
        uint32_t result;
        int point;   // the team given the point, -1 none
    };
    const Case cases[] = {
        {PRACTICE_CORNERS, REFCALL_GOAL, 0, ATTEMPT_GOAL, 0},
        {PRACTICE_CORNERS, REFCALL_THROWIN, 0, ATTEMPT_DEFENDED, 1},
        {PRACTICE_CORNERS, REFCALL_GOALKICK, 1, ATTEMPT_NOPOINT, -1},
        {PRACTICE_FREEKICKS, REFCALL_CORNER, 0, ATTEMPT_DEFENDED, 1},
        {PRACTICE_FREEKICKS, REFCALL_PERIODEND, 0, ATTEMPT_TIMEUP, -1},
        {PRACTICE_OPENPLAY, REFCALL_GOAL, 1, ATTEMPT_CONCEDED, 1},
        {PRACTICE_OPENPLAY, REFCALL_GOAL, 0, ATTEMPT_GOAL, 0},
        {PRACTICE_OPENPLAY, REFCALL_THROWIN, 0, ATTEMPT_DEFENDED, -1},
        // In penalty practice every attempt that is not team 0's goal is team 1's.
        {PRACTICE_PENALTIES, REFCALL_GOAL, 0, ATTEMPT_GOAL, 0},
        {PRACTICE_PENALTIES, REFCALL_GOAL, 1, ATTEMPT_CONCEDED, 1},
        {PRACTICE_PENALTIES, REFCALL_KEEPERBALL, 1, ATTEMPT_MISSED, 1},
        {PRACTICE_PENALTIES, REFCALL_GOALKICK, 1, ATTEMPT_MISSED, 1},
        {PRACTICE_PENALTIES, REFCALL_THROWIN, 0, ATTEMPT_MISSED, 1},
        {PRACTICE_PENALTIES, REFCALL_PERIODEND, 0, ATTEMPT_TIMEUP, 1},
    };
    for (const Case& c : cases) {
        drill(c.kind);
        airefereecallpractice(c.code, c.team);
        PracticeState& p = matchstate.practice;
        EXPECT_EQ(p.attemptover, 1u) << c.kind << "/" << c.code;
        EXPECT_EQ(p.attemptresult, c.result) << c.kind << "/" << c.code;
        EXPECT_EQ(p.goalscored, c.code == REFCALL_GOAL ? 1u : 0u) << c.kind << "/" << c.code;
        EXPECT_EQ(aireferee.seqnumber, SEQ_PRACTICEEND) << c.kind << "/" << c.code;
        aiscorepracticeattempt();
        EXPECT_EQ(matchstate.score[0], c.point == 0 ? 1u : 0u) << c.kind << "/" << c.code;
        EXPECT_EQ(matchstate.score[1], c.point == 1 ? 1u : 0u) << c.kind << "/" << c.code;
        // The attempt is over: further calls change nothing.
        airefereecallpractice(REFCALL_GOAL, 0);
        EXPECT_EQ(p.attemptresult, c.result);
    }
}

// A ball back in team 0's half ends a set-piece attempt for the defence; in
// open play it plays on. Fouls are never called in practice.
TEST(Practice, ABallBackInTheOwnHalfEndsASetPieceAttempt)
{
    for (uint32_t kind : {PRACTICE_CORNERS, PRACTICE_OPENPLAY}) {
        drill(kind);
        matchstate.endflags = ENDFLAG_STOPPED;
        matchstate.restartkind = RESTART_INPLAY;
        aiball.position = {100, 0, -40};
        airefereecallpractice(REFCALL_FOUL, 1);
        EXPECT_EQ(matchstate.practice.attemptover, 0u);
        aipracticerefereeupdate();
        EXPECT_EQ(matchstate.practice.attemptover, kind == PRACTICE_CORNERS ? 1u : 0u) << kind;
        if (kind == PRACTICE_CORNERS) {
            EXPECT_EQ(matchstate.practice.attemptresult, ATTEMPT_DEFENDED);
        }
    }
}

TEST(Practice, TheStartOfAnAttemptQueuesItsSetUpAndRestart)
{
    struct Case {
        uint32_t kind;
        int32_t pending, first;
    };
    const Case cases[] = {
        {PRACTICE_CORNERS, RESTART_CORNER, SEQ_PRACTICESETUP},
        {PRACTICE_FREEKICKS, RESTART_FREEKICK, SEQ_PRACTICESETUP},
        {PRACTICE_OPENPLAY, RESTART_KICKOFF, SEQ_RESTART},
        {PRACTICE_PENALTIES, RESTART_PENALTY, SEQ_RESTART},
    };
    for (const Case& c : cases) {
        drill(c.kind);
        aiball.restartspot = {600, 0, 1200};
        airefereecallpractice(REFCALL_PERIODSTART, 0);
        EXPECT_EQ(matchstate.restartpending, c.pending) << c.kind;
        EXPECT_EQ(aireferee.seqnumber, c.first) << c.kind;
        EXPECT_EQ(matchstate.practice.attemptover, 0u);
    }
    // A free kick is given where the spot is, a corner from the goal line.
    drill(PRACTICE_FREEKICKS);
    aiball.restartspot = {600, 0, 1200};
    aistartpracticeattempt();
    EXPECT_EQ(aifoul.position.z, 1200);
    EXPECT_EQ(matchstate.practice.practicespot.x, 600);
    drill(PRACTICE_CORNERS);
    aiball.restartspot = {-1824, 0, 1200};
    aistartpracticeattempt();
    EXPECT_EQ(aiball.outpoint.z, 2545);
    EXPECT_EQ(matchstate.practice.practicespot.z, 2544);
}

class PracticeTeams : public ::testing::Test {
protected:
    void SetUp() override
    {
        squadfixture::setup();
        matchstate.gametype = GAMETYPE_PRACTICE;
    }
};

TEST_F(PracticeTeams, ADrillWithoutAKeeperLeavesThePointerEmpty)
{
    struct Case {
        int32_t n, k;
        uint32_t onpitch;
    };
    const Case cases[] = {{4, 0, 4}, {4, 1, 5}, {0, 1, 1}, {-1, 1, 1}, {14, 1, 11}, {10, 0, 10}};
    for (int team = 0; team < 2; team++) {
        for (const Case& c : cases) {
            aipracticelineup(team, c.n, c.k);
            const MatchTeamBlock& b = matchstate.teams[team];
            EXPECT_EQ(b.onpitch, c.onpitch) << team << ": " << c.n << "+" << c.k;
            if (c.k) {
                ASSERT_NE(b.goalkeeper, nullptr) << team << ": " << c.n;
                EXPECT_EQ(b.goalkeeper->place, 0);
            } else {
                EXPECT_EQ(b.goalkeeper, nullptr) << team << ": " << c.n;
            }
        }
    }
}

TEST_F(PracticeTeams, WithoutAPenaltyTakerThePracticePlayerIsTeam0sLast)
{
    aipracticelineup(0, 4, 1);
    aipicktakers(0);
    MatchTeamBlock& b = matchstate.teams[0];
    PlayerContext* taker = aipracticeplayer();
    ASSERT_NE(taker, nullptr);
    ASSERT_NE(taker->matchrec, nullptr);
    EXPECT_EQ(taker->matchrec->squadindex, b.squad.roles[TAKER_PENALTY]);
    // The designated taker is on the bench.
    uint16_t bench = 0;
    while (aifindsquadplayer(0, bench))
        bench++;
    b.squad.roles[TAKER_PENALTY] = bench;
    EXPECT_EQ(aipracticeplayer(), b.players[4]);
    b.squad.roles[TAKER_PENALTY] = TAKER_NONE;
    EXPECT_EQ(aipracticeplayer(), b.players[4]);
    b.onpitch = 0;
    EXPECT_EQ(aipracticeplayer(), nullptr);
}

// A keeper kept in his area by a catch (or by his ball's set-up) is free
// again when the next attempt starts: a drill whose kick-off he was to take
// waited minutes on him at his area's edge.
TEST_F(PracticeTeams, TheNextAttemptFreesAKeeperKeptInHisArea)
{
    aipracticelineup(0, 4, 1);
    matchstate.practice.practicekind = PRACTICE_OPENPLAY;
    PlayerContext* keeper = matchstate.teams[0].goalkeeper;
    ASSERT_NE(keeper, nullptr);
    setconstraint(keeper, 2);
    ASSERT_NE(keeper->mover.constrain, nullptr);
    aipracticeresetteam(0, 0);
    EXPECT_EQ(keeper->mover.constrain, nullptr);
}

} // namespace
