// On-ball decisions and distribution kicks on the 22-player fixture.
#include <gtest/gtest.h>
#include <cstdlib>
#include "match/ball.h"
#include "match/onball.h"
#include "match/passrating.h"
#include "match/restarts.h"
#include "teamfixture.h"

namespace {

using teamfixture::place;
using teamfixture::player;

struct OnBall : ::testing::Test {
    void SetUp() override
    {
        teamfixture::resetfordecisions();
        aiclearonball();
    }
    // The distance tables and everybody's vector to the ball.
    static void refresh()
    {
        teamfixture::setball(aiball.position.x, aiball.position.y, aiball.position.z);
        teamfixture::refreshtables();
    }
    const PitchGeometry& g = matchstate.pitch;

    // A defender near the goal side 0 attacks, so that nobody is through on
    // goal by default.
    static void guardgoal() { place(player(1, 2), 0, matchstate.pitch.halflength - 200); }
    // p on the ball at (x, z).
    static void onball(PlayerContext* p, int32_t x, int32_t z)
    {
        place(p, x, z);
        const PitchVector at = {x, 0, z};
        aiplaceball(&at, 0, 0);
        teamfixture::setball(x, 0, z);
        aiball.holder = p;
    }
    // The draws the pass and shot ratings make for p from this seed: a
    // decision's draws are these plus its own.
    static int ratingdraws(PlayerContext* p, uint32_t seed)
    {
        airandomseed(seed);
        PassOption options[TEAMPLAYERS];
        PassChoice bykind[3], overall;
        ShotOption shots[SHOTOPTIONS];
        airatepasses(p, options, bykind, &overall);
        airateshots(p, shots);
        return teamfixture::drawsmade(seed);
    }
    // One decision from the seed; its draws go to draws.
    static int decide(PlayerContext* p, uint32_t seed, int* draws)
    {
        airandomseed(seed);
        const int r = aidecideonball(p);
        *draws = teamfixture::drawsmade(seed);
        return r;
    }
};

TEST(Distribution, KeeperKindByDistance)
{
    const int32_t cases[][2] = {{0, 10}, {480, 10}, {481, 9}, {960, 9}, {961, 8}, {3000, 8}};
    for (const auto& c : cases)
        EXPECT_EQ(aikeeperdistributionkind(c[0]), c[1]) << c[0];
}

TEST_F(OnBall, KeeperHoldingPassesToAFreeMate)
{
    PlayerContext* k = player(0, 0);
    PlayerContext* m = player(0, 5);
    place(k, 0, -2000);
    k->state = 641;
    place(m, 0, -1600);
    teamfixture::setball(0, 0, -2000);
    refresh();
    aidistribute(k, 0);
    EXPECT_EQ(k->team->receiver, m);
    EXPECT_EQ(k->state, 896);
    EXPECT_NEAR(k->strike.aim.distance, 400, 8);
}

TEST_F(OnBall, ThrowInNeverTravelsFartherThan1200)
{
    matchstate.restartkind = RESTART_THROWIN;
    PlayerContext* t = player(0, 6);
    place(t, g.halfwidth, 0);
    teamfixture::setball(g.halfwidth, 0, 0);
    // Only a far mate: no pass is possible, the throw goes to him short.
    PlayerContext* far = player(0, 7);
    place(far, -1500, 1000);
    refresh();
    aidistribute(t, 0);
    EXPECT_EQ(t->team->receiver, far);
    EXPECT_LE(t->strike.aim.distance, 1200);
    EXPECT_GT(t->strike.aim.distance, 1100);
    // Nobody at all on the pitch: down the line, still within a throw.
    place(far, 20000, 20000);
    refresh();
    aidistribute(t, 0);
    EXPECT_LE(t->strike.aim.distance, 1200);
}

TEST_F(OnBall, BlockersAheadAndBeside)
{
    PlayerContext* p = player(0, 8);
    place(p, 0, 0);
    place(player(1, 3), 0, 500);    // ahead
    place(player(1, 4), 100, 0);    // beside and close
    place(player(1, 5), 200, 0);    // beside, not close enough
    place(player(1, 6), 50, 400);   // ahead but ignores blocking
    player(1, 6)->motion.chanflags |= CHAN_NOBLOCK;
    refresh();
    TargetVector move{};
    int32_t total = 0;
    EXPECT_EQ(aicountblockers(p, &move, &total), 1);
    EXPECT_EQ(total, 2);
    EXPECT_EQ(move.dx, 0);
    EXPECT_EQ(move.dz, g.halflength);
}

TEST_F(OnBall, WingRunNeedsAClearLane)
{
    PlayerContext* p = player(0, 9);
    TargetVector move{};
    place(p, 0, 0);
    refresh();
    EXPECT_EQ(aicanrunwing(p, &move), 0);   // not wide enough
    place(p, g.halfwidth - 100, 0);
    refresh();
    EXPECT_EQ(aicanrunwing(p, &move), 1);
    EXPECT_EQ(move.dx, -92);
    place(player(1, 4), g.halfwidth - 150, 400);
    refresh();
    EXPECT_EQ(aicanrunwing(p, &move), 0);
    player(1, 4)->flags |= PFLAG_GROUNDED;
    EXPECT_EQ(aicanrunwing(p, &move), 1);
}

TEST_F(OnBall, QueuedKickerShootsEvenFromHisOwnHalf)
{
    PlayerContext* p = player(0, 6);
    onball(p, 0, -1000);
    p->team->queuedkicker = p;
    refresh();
    const int rating = ratingdraws(p, 21);
    int draws = 0;
    EXPECT_EQ(decide(p, 21, &draws), 1);
    EXPECT_EQ(p->state, 896);
    EXPECT_EQ(p->strike.touchkind, 3);
    EXPECT_TRUE(p->strike.hastarget & STRIKE_HASTARGET);
    EXPECT_GT(p->strike.aim.dz, 0);   // towards the goal side 0 attacks
    // Nothing but the ratings is drawn before the shot.
    EXPECT_EQ(draws, rating);
}

TEST_F(OnBall, LoneAttackerWithoutChallengerDribblesUpfield)
{
    PlayerContext* p = player(0, 6);
    onball(p, 0, 100);
    guardgoal();
    refresh();
    const int rating = ratingdraws(p, 5);
    int draws = 0;
    EXPECT_EQ(decide(p, 5, &draws), 0);
    const TargetVector& m = aiballdecision.dribblemove;
    EXPECT_EQ(m.distance, 24);
    EXPECT_EQ(m.dx, 0);
    EXPECT_EQ(m.dz, 24);
    EXPECT_EQ(aiballdecision.dribblestreak, 1);
    EXPECT_EQ(p->state, 0);
    // The cross's reach and the two dribble limits.
    EXPECT_EQ(draws, rating + 3);

    // Side 1 goes the other way.
    teamfixture::resetfordecisions();
    aiclearonball();
    PlayerContext* q = player(1, 6);
    onball(q, 0, -100);
    place(player(0, 2), 0, -(g.halflength - 200));
    refresh();
    EXPECT_EQ(aidecideonball(q), 0);
    EXPECT_EQ(aiballdecision.dribblemove.dz, -24);
}

TEST_F(OnBall, RunTurnsInwardsAtTheGoalLineAndUpfieldAtTheTouchline)
{
    // Near the goal line, wide: the run along it turns in towards the goal.
    PlayerContext* p = player(0, 9);
    onball(p, 1500, g.halflength - 300);
    guardgoal();
    refresh();
    const int rating = ratingdraws(p, 9);
    int draws = 0;
    EXPECT_EQ(decide(p, 9, &draws), 0);
    EXPECT_EQ(aiballdecision.dribblemove.dz, 0);
    EXPECT_EQ(aiballdecision.dribblemove.dx, -24);
    // The cross's reach, the two limits, the goal-line pass draw.
    EXPECT_EQ(draws, rating + 4);

    // Beside a touchline, turned out towards a runner: the move goes upfield.
    teamfixture::resetfordecisions();
    aiclearonball();
    p = player(0, 7);
    onball(p, g.halfwidth - 280, 0);
    PlayerContext* r = player(0, 8);
    place(r, g.halfwidth + 400, 0);
    p->team->controlledrunner = r;
    guardgoal();
    refresh();
    const int rating2 = ratingdraws(p, 9);
    EXPECT_EQ(decide(p, 9, &draws), 0);
    EXPECT_EQ(aiballdecision.dribblemove.dx, 0);
    EXPECT_EQ(aiballdecision.dribblemove.dz, 24);
    EXPECT_EQ(draws, rating2 + 3);
}

TEST_F(OnBall, WideNearTheGoalLineHeCrossesIntoTheArea)
{
    PlayerContext* p = player(0, 9);
    PlayerContext* mate = player(0, 10);
    onball(p, 1300, g.halflength - 300);
    place(mate, 300, g.halflength - 150);
    guardgoal();
    place(player(1, 3), -400, g.halflength - 450);
    refresh();
    const int rating = ratingdraws(p, 19);
    int draws = 0;
    EXPECT_EQ(decide(p, 19, &draws), 1);
    EXPECT_EQ(p->state, 896);
    // The crossing line's reach and the run of the aim along the pitch; the
    // target is in the area, so no draw decides whether to cross.
    EXPECT_EQ(draws, rating + 2);
    // Towards the mate in the area, the aim moved along the pitch by at most 127.
    const PitchVector at = {p->mover.x, 0, p->mover.z};
    PitchVector aimed{};
    calcpointahead(&at, &aimed, p->strike.aim.distance, calcheading(p->strike.aim.dx, p->strike.aim.dz));
    EXPECT_TRUE(isinpenaltyarea(&aimed)) << aimed.x << " " << aimed.z;
    EXPECT_LE(std::abs(aimed.x - mate->mover.x), 160);
    EXPECT_EQ(p->team->receiver, nullptr);
}

TEST_F(OnBall, DribbleStreakBeyondHisLimitsMakesHimPass)
{
    // A challenger standing close in midfield; a free mate square of him.
    PlayerContext* p = player(0, 6);
    PlayerContext* mate = player(0, 7);
    PlayerContext* c = player(1, 8);
    onball(p, 0, 200);
    place(mate, 500, 250);
    place(c, 0, 300);
    guardgoal();
    matchstate.teams[1].chaser = c;
    refresh();
    int draws = 0;
    for (int32_t streak : {0, 100}) {
        aiballdecision.dribblestreak = streak;
        p->state = 0;
        const int rating = ratingdraws(p, 13);
        const int r = decide(p, 13, &draws);
        if (streak == 0) {
            // Within his limits he takes the challenger on: the cross's
            // reach, the two limits, the 15-in-16 chance; no skill-move row
            // fits a challenger who stands with his back to him.
            EXPECT_EQ(r, 0);
            EXPECT_EQ(aiballdecision.dribblestreak, 1);
            EXPECT_EQ(draws, rating + 4);
        } else {
            EXPECT_EQ(r, 1);
            EXPECT_EQ(p->state, 896);
            EXPECT_EQ(p->team->receiver, mate);
            EXPECT_EQ(draws, rating + 4);
        }
    }
}

TEST_F(OnBall, PoorPassUnderPressureInHisOwnThirdIsCleared)
{
    PlayerContext* p = player(0, 3);
    PlayerContext* c = player(1, 8);
    onball(p, 300, -1900);
    place(c, 300, -1700);
    guardgoal();
    MatchTeamBlock& o = matchstate.teams[1];
    o.chaser = c;
    o.nearballcount = 2;
    refresh();
    const int rating = ratingdraws(p, 17);
    int draws = 0;
    EXPECT_EQ(decide(p, 17, &draws), 1);
    EXPECT_EQ(p->state, 896);
    EXPECT_EQ(p->team->receiver, nullptr);
    EXPECT_EQ(p->strike.lift, 342);
    // Upfield, turned away from the challenger straight ahead of him.
    EXPECT_GT(p->strike.aim.dz, 0);
    EXPECT_NE(p->strike.aim.dx, 0);
    // The ball is in his own area, so the sprint tests draw nothing: the
    // cross's reach, the two limits and the clearance's cone.
    EXPECT_EQ(draws, rating + 4);
}

TEST_F(OnBall, InTheBoxWithAChallengerCloseAndNotTacklingHeShoots)
{
    PlayerContext* p = player(0, 9);
    PlayerContext* c = player(1, 4);
    onball(p, 300, g.halflength - 500);
    place(c, 300, g.halflength - 440);
    place(player(1, 5), 420, g.halflength - 500);
    guardgoal();
    matchstate.teams[1].chaser = c;
    // A threshold no rating reaches: the shot comes from the challenge.
    p->team->tactic = 4;
    p->team->levels[0] = 2;
    refresh();
    for (int32_t state : {0, 257}) {
        c->state = state;
        p->state = 0;
        const int rating = ratingdraws(p, 31);
        int draws = 0;
        EXPECT_EQ(decide(p, 31, &draws), 1) << state;
        EXPECT_EQ(p->state, 896);
        EXPECT_EQ(p->strike.touchkind, 3) << state;
        // The two limits; the cross is never wanted in the box, yet its
        // reach is drawn.
        EXPECT_EQ(draws, rating + 3) << state;
    }
}

TEST_F(OnBall, DribblePastAsksForASkillMoveOnlyWhenHeGoesAtTheChallenger)
{
    PlayerContext* p = player(0, 6);
    PlayerContext* c = player(1, 8);
    place(p, 0, 0);
    place(c, 0, 100);
    c->mover.facing = 512;   // facing him, head on
    refresh();
    TargetVector move{};
    // Straight at the goal through the challenger: round him, with the
    // rows of a head-on meeting to choose from.
    airandomseed(3);
    aidribblepast(p, c, 100, 0, 1, &move);
    EXPECT_EQ(move.distance, 24);
    EXPECT_GE(p->kickkind, 106);
    EXPECT_EQ(p->kickheading, 0);
    // The challenger off to the left, behind the line of the run: no skill
    // move, he runs on at goal past him.
    p->kickkind = -1;
    airandomseed(3);
    aidribblepast(p, c, 100, 700, 1, &move);
    EXPECT_EQ(p->kickkind, -1);
    EXPECT_EQ(teamfixture::drawsmade(3), 0);
    EXPECT_EQ(std::abs(foldheading(move.heading)), 85);
}

TEST_F(OnBall, FirstTimeShortCrossGoesToTheMateAtThePenaltySpot)
{
    PlayerContext* p = player(0, 9);
    PlayerContext* near = player(0, 8);
    PlayerContext* spot = player(0, 10);
    onball(p, 1300, g.halflength - 350);
    place(near, 900, g.halflength - 300);
    guardgoal();
    const PitchVector& ps = g.penaltyspots[1];
    place(spot, ps.x + 300, ps.z);
    refresh();
    EXPECT_EQ(aidecidefirsttime(p, 0), 1);
    EXPECT_EQ(p->team->receiver, spot);
    EXPECT_GE(p->strike.lift, 228);
    // Nobody within 960 of the spot: no kick.
    place(spot, 20000, 20000);
    p->team->receiver = nullptr;
    refresh();
    EXPECT_EQ(aidecidefirsttime(p, 0), 0);
    EXPECT_EQ(p->team->receiver, nullptr);
}

TEST_F(OnBall, VolleyInTheBoxIsAShotAndSaysWhetherTheBallIsStillHigh)
{
    PlayerContext* p = player(0, 9);
    onball(p, 0, g.halflength - 500);
    aiball.holder = nullptr;
    aiball.highcrosspoint = {0, 142, g.halflength - 500};
    refresh();
    for (int32_t step : {10, 40}) {
        aiball.flightstep = 10;
        aiball.highcrossstep = step;
        EXPECT_EQ(aidecidevolley(p), step > 35 ? 1 : 0) << step;
        EXPECT_EQ(p->strike.touchkind, 4);
        EXPECT_TRUE(p->strike.hastarget & STRIKE_HASTARGET);
    }
}

} // namespace
