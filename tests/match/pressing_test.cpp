// Pressing and marking: the stand-off distance and the urge to challenge
// by their tables, the presser's point and his challenge (with the rules
// for teams with human players), the cut-off and the second defender, and
// the marking step.
#include "match/pressing.h"

#include <gtest/gtest.h>

#include "match/ball.h"
#include "match/movement.h"
#include "teamfixture.h"
#include "match/controlmoves.h"

namespace {

using namespace teamfixture;

class Pressing : public testing::Test {
protected:
    void SetUp() override
    {
        resetfordecisions();
        matchstate.possessionticks = 0;
        matchstate.slowpossessionticks = 0;
    }
    MatchTeamBlock& a = matchstate.teams[0];   // defends negative z
    MatchTeamBlock& o = matchstate.teams[1];
};

TEST_F(Pressing, StandOffDistanceByLevelAndTime)
{
    EXPECT_EQ(aipressdistance(0, 2, 1600), 0);   // nobody holds the ball
    PlayerContext* h = player(1, 9);
    aiball.holder = h;
    struct Case {
        int32_t z;   // of the holder, whose team defends positive z
        int32_t level;
        uint32_t hold, slow;
        int32_t expect;
    } cases[] = {
        {500, 0, 959, 0, 200},    // in his own half the limit is 960
        {500, 0, 961, 0, 48},
        {-500, 0, 359, 0, 200},   // elsewhere 360
        {-500, 0, 361, 0, 48},
        {500, 0, 10, 301, 48},
        {500, 1, 10, 0, 150},     // 1600 / 32 + 1600 / 16
        {500, 1, 241, 0, 48},
        {500, 2, 10, 0, 100},     // 1600 / 16
        {500, 2, 121, 0, 80},
        {500, 2, 181, 0, 48},
        {-2300, 2, 10, 0, 48},    // before the goal he attacks: zone 0
    };
    for (const Case& c : cases) {
        place(h, 0, c.z);
        matchstate.possessionticks = c.hold;
        matchstate.slowpossessionticks = c.slow;
        EXPECT_EQ(aipressdistance(c.level, 2, 1600), c.expect) << c.z << " level " << c.level << " hold " << c.hold;
    }
}

// The urge of a middling defender (tackling 10: urge 7, g 0) outside his
// half against a holder at the ball.
TEST_F(Pressing, UrgeByAngleSpeedAndTime)
{
    PlayerContext* d = player(0, 4);
    PlayerContext* h = player(1, 9);
    place(d, 0, 100);
    place(h, 0, 300);
    setball(0, 0, 300);
    aiball.holder = h;
    h->mover.basespeed = 4 * FX_ONE;
    a.oppheading[4][9] = 0;   // he is straight ahead of the defender
    struct Case {
        int32_t course;
        int32_t speed;
        uint32_t hold;
        int32_t expect;
    } cases[] = {
        {512, 5 * FX_ONE, 20, 14 + 50},        // running at him, fast
        {0, 3 * FX_ONE, 20, 14 - 128},         // running away
        {256 + 64, 3 * FX_ONE, 20, 14 + 40},   // across, tactic 0 outside his half: a / 8
        {512, 0, 20, 14 + 128},                // standing: (2.0 - 0) >> 10
        {512, 5 * FX_ONE, 200, 14 + 50 + 25},  // held long: hold / 8
    };
    for (const Case& c : cases) {
        h->mover.course = c.course;
        h->mover.velocity.distance = c.speed;
        matchstate.possessionticks = c.hold;
        EXPECT_EQ(aichallengeurge(d, h), c.expect) << c.course << " " << c.speed;
    }
    a.tactic = 2;   // across at another tactic: a / 16
    matchstate.possessionticks = 20;
    h->mover.course = 256 + 64;
    h->mover.velocity.distance = 3 * FX_ONE;
    EXPECT_EQ(aichallengeurge(d, h), 14 + 20);
    a.tactic = 0;
    matchstate.possessionticks = 9;
    EXPECT_EQ(aichallengeurge(d, h), 0);
    matchstate.possessionticks = 20;
    h->state = 256;
    EXPECT_EQ(aichallengeurge(d, h), 0);
    h->state = 0;
    // In his own half at tactic 0: 40 more, and 10 outside the area.
    place(d, 0, -100);
    h->mover.course = 512;
    h->mover.velocity.distance = 5 * FX_ONE;
    EXPECT_EQ(aichallengeurge(d, h), 14 + 50 + 40 + 10);
}

// A presser goal-side of the holder in front of his box, with an urge above
// the threshold: close to 16 within 112 of the ball, then challenge.
class Presser : public Pressing {
protected:
    void SetUp() override
    {
        Pressing::SetUp();
        p = player(0, 4);
        h = player(1, 9);
        place(p, 0, -1000);
        place(h, 0, -900);
        place(player(1, 10), 0, -2000);   // their most advanced is another
        o.mostadvanced = player(1, 10);
        setball(0, 0, -900);
        aiball.holder = h;
        refreshtables();
        a.challenger = a.chaser = a.inpossession = p;
        a.levels[0] = 2;
        records[4].skills[8] = 19;
        matchstate.possessionticks = 200;
        h->mover.course = 512;
        p->state = STATE_PRESSHOLDER;
        p->flags |= PFLAG_INTERRUPTIBLE;
        p->mover.totarget.distance = 10;
        aiinitcontrolmoves();
    }
    // Whether the presser went into a ball-control or challenge move.
    bool challenged() const { return p->state >= 256 && p->state <= 260; }
    PlayerContext* p = nullptr;
    PlayerContext* h = nullptr;
};

TEST_F(Presser, ClosesToSixteenAndChallenges)
{
    aipressholder(p);
    EXPECT_EQ(p->mover.target.x, 0);
    EXPECT_EQ(p->mover.target.z, -916);
    EXPECT_TRUE(challenged());
    EXPECT_TRUE(p->mover.moveflags & 0x20000);
}

TEST_F(Presser, HumanTeamsAndTeamMatesHoldTheChallenge)
{
    // A team with human controllers at level 0 never challenges from here.
    a.levels[0] = 0;
    a.humans = 1;
    aipressholder(p);
    EXPECT_FALSE(challenged());

    // A human team-mate near the ball: the computer presser leaves it to him;
    // farther than 576, the presser takes the softer challenge.
    a.levels[0] = 2;
    ControllerRecord pad{};
    PlayerContext* mate = player(0, 6);
    mate->control = &pad;
    place(mate, 100, -1100);
    setball(0, 0, -900);
    trace.clear();
    aipressholder(p);
    EXPECT_FALSE(challenged());
    place(mate, 100, -1600);
    setball(0, 0, -900);
    // The nearest team-mate to the ball (the presser aside) is still him.
    for (int i = 1; i < 11; i++)
        if (i != 4 && i != 6)
            place(player(0, i), 1500, 2000);
    setball(0, 0, -900);
    trace.clear();
    aipressholder(p);
    EXPECT_TRUE(challenged());
}

TEST_F(Presser, WalksIntoAHolderStandingStill)
{
    h->mover.velocity.distance = 0x7FFF;
    matchstate.slowpossessionticks = 121;
    p->mover.totarget.distance = 200;
    aipressholder(p);
    EXPECT_EQ(p->mover.via.z, -900);
    EXPECT_FALSE(challenged());
}

// Ahead of the ball (the wrong side): a cut-off point between the ball and
// his goal, at most 160 from the ball; the most advanced attacker on the
// ball also calls a second defender.
TEST_F(Presser, CutsOffFromTheWrongSideAndCallsASecondDefender)
{
    place(p, 40, -700);
    o.mostadvanced = h;
    place(player(0, 3), 0, -1400);
    setball(0, 0, -900);
    refreshtables();
    aipressholder(p);
    EXPECT_EQ(p->mover.aim, &p->mover.via);
    EXPECT_EQ(p->mover.via.z, -900 - 160);
    EXPECT_EQ(p->mover.via.x, 0);
    int pressing = 0;
    for (int i = 0; i < 11; i++)
        pressing += player(0, i) != p && player(0, i)->state == STATE_PRESSHOLDER;
    EXPECT_EQ(pressing, 1);
}

TEST_F(Presser, LeavesWhenNotHisJobOrOutOfPlay)
{
    a.challenger = a.chaser = player(0, 5);
    aipressholder(p);
    EXPECT_NE(p->state, STATE_PRESSHOLDER);
    a.challenger = p;
    p->state = STATE_PRESSHOLDER;
    matchstate.restartkind = 5;
    aipressholder(p);
    EXPECT_NE(p->state, STATE_PRESSHOLDER);
}

TEST_F(Pressing, MarkerStandsOffByHisManAndGoal)
{
    PlayerContext* p = player(0, 3);
    PlayerContext* m = player(1, 10);
    p->markwork = m;
    place(m, 0, -2300);
    place(p, 0, -2400);   // 144 from his goal's centre, goal-side
    setball(0, 0, 0);
    aimarkstep(p);
    EXPECT_EQ(p->mover.target.x, 0);
    EXPECT_EQ(p->mover.target.z, -2316);
    // On the wrong side of his man: halfway between him and the goal.
    place(p, 0, -2000);
    aimarkstep(p);
    EXPECT_EQ(p->mover.target.z, (-2544 - 2300) >> 1);
    p->markwork = nullptr;
    place(p, 5, 5);
    aimarkstep(p);
    EXPECT_EQ(p->mover.target.z, 5);
}

}  // namespace
