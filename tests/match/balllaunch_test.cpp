// Launches and the trajectory solvers, in the ball lab.
#include <gtest/gtest.h>
#include <cmath>
#include <cstdlib>
#include "ballfixture.h"
#include "match/ball.h"
#include "match/matchstate.h"

namespace {

using namespace balllab;

class Launch : public ::testing::Test {
protected:
    void SetUp() override { resetball(); }
    int32_t L() const { return matchstate.pitch.halflength; }
    // How many draws of the match generator a call makes.
    template <typename Fn>
    int draws(Fn fn)
    {
        airandomseed(4321);
        fn();
        const uint32_t next = airandom();
        airandomseed(4321);
        for (int n = 0; n < 64; n++)
            if (airandom() == next)
                return n;
        return -1;
    }
};

TEST_F(Launch, PassArrivesOnTime)
{
    const PitchVector from = {-300, 0, 100};
    aiplaceball(&from, 0, 0);
    const PitchVector to = {300, 0, 100};
    aiballpasstopoint(nullptr, &to, 60, 2);
    EXPECT_EQ(aiball.landingpoint.x, 300);
    EXPECT_EQ(aiball.landingstep, 60);
    // The tick at which the ball is nearest the point.
    int best = -1;
    int32_t nearest = INT32_MAX;
    for (int n = 1; n <= 120; n++) {
        PitchVector p{};
        ASSERT_EQ(aigetpathposition(n, 0, &p), 2);
        const int32_t d = std::abs(p.x - 300);
        if (d < nearest) {
            nearest = d;
            best = n;
        }
    }
    EXPECT_NEAR(best, 60, 1);
    EXPECT_LE(nearest, 4);
}

TEST_F(Launch, LobLandsOnItsTarget)
{
    for (int32_t ticks : {40, 70, 100}) {
        resetball();
        const PitchVector from = {0, 0, -600};
        aiplaceball(&from, 0, 0);
        const PitchVector target = {200 * ONE, 0, 400 * ONE};
        aiballlob(nullptr, target, ticks, 2, 2);
        const BallFlight& f = aiball.flight;
        ASSERT_NE(f.stamps[STAMP_BOUNCE], -1) << ticks;
        // The bounce entry is the one reached after stamp + 1 ticks.
        EXPECT_NEAR(f.stamps[STAMP_BOUNCE] + 1, ticks, 1) << ticks;
        // It passes nearest the target at the asked tick, give or take one.
        int best = -1;
        double nearest = 1e9;
        for (int n = 1; n <= f.count; n++) {
            PitchVector at{};
            aigetpathposition(n, 0, &at);
            const double d = std::hypot(at.x - 200.0, at.z - 400.0);
            if (d < nearest) {
                nearest = d;
                best = n;
            }
        }
        EXPECT_NEAR(best, ticks, 1) << ticks;
    }
}

TEST_F(Launch, PassesRollUpTo480AndLiftBeyond)
{
    struct Case { int32_t distance; bool lifted; };
    for (const Case& c : {Case{480, false}, Case{481, true}, Case{1200, true}}) {
        resetball();
        const TargetVector aim = {c.distance, c.distance, 0, 256};
        aiballstrike(nullptr, &aim, 0, 0, 0, 2);
        const BallFlight& f = aiball.flight;
        EXPECT_EQ(f.launchvelocity.y > 0, c.lifted) << c.distance;
        EXPECT_EQ((aiball.flags & BALL_NOLANDING) != 0, c.lifted) << c.distance;
        EXPECT_EQ(aiball.landingpoint.x, c.distance) << c.distance;
        EXPECT_GT(f.launchvelocity.x, 0) << c.distance;
    }
}

TEST_F(Launch, SolverLimits)
{
    const PitchVector from = {0, 0, 0}, far = {0, 0, 2000 * ONE};
    PitchVector v{};
    // More than the limit needed: 35.0 whatever the limit.
    for (int32_t limit : {F(25.0), F(40.0)}) {
        EXPECT_EQ(aisolverollpass(&from, &far, 10, limit, &v), 1);
        EXPECT_EQ(v.x, 0);
        EXPECT_NEAR(v.z, 35 * ONE, 4);
    }
    const PitchVector near = {0, 0, 500 * ONE};
    EXPECT_EQ(aisolverollpass(&from, &near, 200, F(25.0), &v), 0);
    EXPECT_NEAR(v.z / 65536.0, 10.2, 0.2);
    // Tick counts outside the tables.
    for (int32_t ticks : {320, -1}) {
        v = {1, 1, 1};
        EXPECT_EQ(aisolvelob(&from, &far, 0, ticks, &v), 1) << ticks;
        EXPECT_EQ(v.x, 0);
        EXPECT_EQ(v.y, 0);
        EXPECT_EQ(v.z, 0);
    }
    // A lob asked to get there at once is capped.
    EXPECT_EQ(aisolvelob(&from, &far, 0, 3, &v) & 1, 1);
    EXPECT_EQ(v.z, 35 * ONE);
}

TEST_F(Launch, TicksForPower)
{
    EXPECT_EQ(aiticksforpower(0, F(20.0)), 1);              // no distance: one tick
    EXPECT_EQ(aiticksforpower(F(5.0), F(20.0)), 1);         // faster than the first entry
    EXPECT_EQ(aiticksforpower(F(30000.0), F(1.0)), 319);    // slower than the last
    // A drive finds the tick count whose speed matches the power.
    const int32_t i = aiticksforpower(F(600.0), F(20.0));
    const double covered = 600.0 * LOBRECIP[i] / 65536.0;
    EXPECT_NEAR(covered, 20.0, 20.0 * 0.05);
    const PitchVector from = {0, 0, 0}, to = {0, 0, 600 * ONE};
    PitchVector v{};
    EXPECT_EQ(aisolvedrive(&from, &to, 0, F(20.0), F(20.0), &v) & 2, 0);
    EXPECT_NEAR(v.z / 65536.0, 20.0, 0.5);
    EXPECT_EQ(aisolvedrive(&from, &from, 0, F(20.0), F(20.0), &v) & 2, 2);
    EXPECT_EQ(v.x, 0);
    EXPECT_EQ(v.z, 0);
}

TEST_F(Launch, ChipGoesOverItsApex)
{
    const PitchVector from = {0, 0, 0}, to = {0, 20 * ONE, 500 * ONE};
    PitchVector v{};
    aisolvechip(&from, &to, 0, F(120.0), 0, F(30.0), F(20.0), &v);
    fly({0, 0, 0}, v, 0, 180);
    EXPECT_NEAR(aiball.apexheight, 120, 6);
    EXPECT_GT(v.z, 0);
}

TEST_F(Launch, ChipToTheGroundComesDownOnItsTarget)
{
    // A target at the ball's own height is met on the way down, not at the
    // launch.
    for (int32_t distance : {600, 1200, 2000}) {
        SCOPED_TRACE(distance);
        const PitchVector at = {0, 0, -1000};
        aiplaceball(&at, 0, 0);
        const TargetVector aim = {distance, 0, distance, 0};
        aiballstrike(nullptr, &aim, 200, 0, 0, 1);
        int ticks = 0;
        do {
            tick();
        } while (++ticks < 300 && !(aiball.entryflags & PATH_BOUNCE));
        EXPECT_NEAR(aiball.position.z, -1000 + distance, 48);
        EXPECT_EQ(aiball.position.x, 0);
    }
}

TEST_F(Launch, AimLob)
{
    TargetVector landing{};
    int32_t apex = 0;
    aiaimlob(256, F(10.0), F(3.0), 0, &landing, &apex);
    EXPECT_NEAR(apex, 31, 2);                 // 3.0 squared over twice the gravity
    EXPECT_GT(landing.dx, 300);               // about 42 ticks at 10.0, less drag
    EXPECT_LT(landing.dx, 440);
    EXPECT_NEAR(landing.dz, 0, 2);
    // Falling at 50 finds no landing: nothing shown.
    aiaimlob(0, F(10.0), F(-50.0), 0, &landing, &apex);
    EXPECT_EQ(landing.distance, 0);
    // No lift lands at once: the first tick's distance, not the table's 0.
    aiaimlob(0, F(10.0), 0, 0, &landing, &apex);
    EXPECT_NEAR(landing.distance, 10, 1);
}

TEST_F(Launch, ShotFromTheEdgeOfTheAreaDrawsOnceNeverAtAFreeKick)
{
    struct Case { int32_t out; int32_t restart; int expect; };
    const Case cases[] = {{1000, RESTART_INPLAY, 1}, {1000, 5, 0}, {500, RESTART_INPLAY, 0}, {1800, RESTART_INPLAY, 0}};
    for (const Case& c : cases) {
        const int n = draws([&]() {
            resetball();
            matchstate.restartkind = c.restart;
            const PitchVector at = {0, 0, L() - c.out};
            aiplaceball(&at, 0, 0);
            const TargetVector aim = {c.out, 0, c.out, 0};
            aiballstrike(nullptr, &aim, 0, 40, 3000, 3);
        });
        EXPECT_EQ(n, c.expect) << c.out << " " << c.restart;
    }
}

TEST_F(Launch, DeflectionOfAStillBallIsDead)
{
    const PitchVector n = {0, 0, ONE};
    aiball.velocity = {0, 0, 0};
    aiballdeflect(nullptr, &n, F(0.5), 1);
    EXPECT_EQ(aiball.flight.launchvelocity.x, 0);
    EXPECT_EQ(aiball.flight.launchvelocity.y, 0);
    EXPECT_EQ(aiball.flight.launchvelocity.z, 0);
    EXPECT_TRUE(aiball.flight.pathflags & 1);
    // A moving ball comes back off the normal at the restitution, the
    // player recorded with touch kind 0 and the quality.
    PlayerContext d{};
    aiball.velocity = {0, 0, F(-8.0)};
    aiball.touchkind = 3;
    aiballdeflect(&d, &n, F(0.5), 2);
    EXPECT_NEAR(aiball.flight.launchvelocity.z / 65536.0, 4.0, 0.1);
    EXPECT_EQ(aiball.owner, &d);
    EXPECT_EQ(aiball.touchkind, 0);
    EXPECT_EQ(aiball.strikequality, 2);
}

TEST_F(Launch, OwnerAndTouchHistory)
{
    MatchTeamBlock& a = matchstate.teams[0];
    MatchTeamBlock& b = matchstate.teams[1];
    a.teamindex = 0;
    b.teamindex = 1;
    a.other = &b;
    b.other = &a;
    PlayerContext p{}, q{}, r{};
    p.team = &a;
    q.team = &b;
    r.team = &a;
    b.controlledrunner = &q;
    b.queuedkicker = &q;
    a.queuedkicker = &r;
    matchstate.selectedplayer = &q;
    aiballlaunch(&p, {F(3.0), 0, 0}, 0, 7, 4);
    EXPECT_EQ(aiball.owner, &p);
    EXPECT_EQ(aiball.lasttoucher[0], &p);
    EXPECT_EQ(aiball.touchkind, 4);
    EXPECT_EQ(aiball.strikequality, 7);
    EXPECT_EQ(b.controlledrunner, nullptr);
    EXPECT_EQ(b.queuedkicker, nullptr);
    EXPECT_EQ(a.queuedkicker, nullptr);   // neither the striker nor the receiver
    EXPECT_EQ(matchstate.selectedplayer, nullptr);
    // A knock keeps the old vertical speed and predicts 5 ticks only.
    aiball.velocity = {0, F(1.5), 0};
    aiballknock(&q, 256, F(6.0));
    EXPECT_EQ(aiball.flight.launchvelocity.y, F(1.5));
    EXPECT_EQ(aiball.flight.count, 5);
    EXPECT_EQ(aiball.touchkind, 2);
    EXPECT_EQ(aiball.lasttoucher[1], &q);
    aiballstop();
    EXPECT_TRUE(aiball.flight.pathflags & 1);
    EXPECT_EQ(aiball.owner, nullptr);
}

} // namespace
