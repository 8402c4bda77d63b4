// The ball's flight, its ring and queries, and the contacts with the ground,
// the goal frame, the nets and the stadium, in the ball lab (no players).
#include <gtest/gtest.h>
#include <functional>
#include <string>
#include <vector>
#include <cmath>
#include "ballfixture.h"
#include "lib/core/maths.h"
#include "match/ball.h"
#include "match/balltouch.h"
#include "match/matchstate.h"

namespace {

using namespace balllab;

class Ball : public ::testing::Test {
protected:
    void SetUp() override { resetball(); }
    void TearDown() override { setgoalcollisionhook(nullptr); }
    int32_t L() const { return matchstate.pitch.halflength; }
};

TEST_F(Ball, MatchStartSetsRadiusConditionsAndTables)
{
    EXPECT_EQ(aiball.radius, 5);
    EXPECT_EQ(aiball.restitution, 40632);
    EXPECT_EQ(aiball.retention, 47841);
    EXPECT_EQ(aiball.friction, 64225);
    // The condition only counts at a venue (the set-up's venue flag).
    matchstate.setupflag = 1;
    aisetballconditions(nullptr, 3);
    EXPECT_EQ(aiball.restitution, 16384);
    EXPECT_EQ(aiball.retention, 58982);
    EXPECT_EQ(aiball.friction, 62259);
    matchstate.setupflag = 0;
    // The lob tables come from the calibration flights.
    EXPECT_EQ(LOBRECIP[0], 0);
    EXPECT_EQ(LOBRECIP[1], 65535);
    for (int i = 2; i < 320; i++)
        EXPECT_LE(LOBRECIP[i], LOBRECIP[i - 1]) << i;
    for (int i = 2; i < 320; i++)
        EXPECT_GE(SPINDEFLECT[i], SPINDEFLECT[i - 1]) << i;
    for (int r = 0; r < 12; r++) {
        EXPECT_GT(LOBROWS[r].landstep, 7) << r;
        EXPECT_GT(LOBROWS[r].landx, 0) << r;
        if (r > 0) {
            EXPECT_GT(LOBROWS[r].landx, LOBROWS[r - 1].landx) << r;
        }
    }
}

TEST_F(Ball, DropBouncesAtRestitutionAndSettles)
{
    fly({0, 100, 0}, {0, 0, 0});
    // A placed ball in the air starts at rest and falls once simulated.
    int bounces = 0, peaks = 0;
    int32_t lastpeak = 100;
    bool rising = false;
    for (int i = 0; i < 600; i++) {
        const int32_t before = aiball.position.y;
        tick();
        bounces += (aiball.entryflags & PATH_BOUNCE) != 0;
        if (aiball.position.y > before)
            rising = true;
        else if (rising && aiball.position.y < before) {
            rising = false;
            peaks++;
            EXPECT_LT(before, lastpeak);   // each rebound lower
            lastpeak = before;
        }
    }
    EXPECT_GE(bounces, 3);
    EXPECT_GE(peaks, 2);
    EXPECT_EQ(aiball.position.y, 0);
    EXPECT_TRUE(still());
    EXPECT_TRUE(aiball.flight.pathflags & 1);
    EXPECT_EQ(aiball.bouncecount, bounces);
}

TEST_F(Ball, GroundBounceRebound)
{
    // The ground reverses vy times the restitution; a rebound below 0.75
    // stays on the ground. (At 0.62 a fall at 1.0 rebounds at 40632 before
    // that floor, so it stays down too.)
    struct Case { int32_t vy; int32_t expect; };
    const Case cases[] = {{F(-2.0), 81264}, {F(-1.0), 0}, {F(-1.2), 0}, {F(-5.0), 203160}};
    for (const Case& c : cases) {
        BallFlight& f = aiball.flight;
        f.simprevious = {0, F(0.5), 0};
        f.simposition = {0, F(0.5) + c.vy, 0};
        f.simvelocity = {0, c.vy, 0};
        PathEntry e{};
        aiballcontacts(&aiball, &f, &e);
        EXPECT_EQ(f.simposition.y, 0) << c.vy;
        EXPECT_TRUE(e.flags & PATH_BOUNCE);
        EXPECT_EQ(f.simvelocity.y, c.expect) << c.vy;
    }
}

TEST_F(Ball, RollStopsBelowOneTenthOnBothAxes)
{
    fly({0, 0, 0}, {F(2.0), 0, 0}, 0, 180);
    const BallFlight& f = aiball.flight;
    EXPECT_EQ(f.stamps[STAMP_ROLLING], 0);
    // The first entry that did not move: 2.0 x 0.98^k falls below 0.1
    // after about 149 ticks.
    int stop = -1;
    for (int k = 1; k < 120 + 60 && stop < 0; k++)
        if (f.ring[k].x == f.ring[k - 1].x)
            stop = k;
    ASSERT_GT(stop, 0);
    EXPECT_GE(stop, 146);
    EXPECT_LE(stop, 152);
    // The last tick that moved still moved by about 0.1.
    EXPECT_GE(f.ring[stop - 1].x - f.ring[stop - 2].x, F(0.1));
    EXPECT_TRUE(f.pathflags & 1);
    EXPECT_NE(f.stamps[STAMP_REST], -1);
    // About 2.0 / 0.02 x (1 - 0.05) units covered.
    EXPECT_NEAR(f.ring[stop].x / 65536.0, 95.0, 1.5);
}

// Rolling friction slows a component without turning it: a rolling ball's
// velocity turns (to 0) on the tick it stops, on each axis it moved along,
// and never on an axis it did not.
TEST_F(Ball, RollingBallTurnsOnlyWhereItStops)
{
    struct Case {
        const char* what;
        PitchVector at, v;
    };
    const Case cases[] = {
        {"along x", {0, 0, 0}, {F(2.0), 0, 0}},
        {"back along z", {0, 0, 400}, {0, 0, F(-1.6)}},
        {"diagonal, x falling", {300, 0, -200}, {F(-1.2), 0, F(0.9)}},
    };
    for (const Case& c : cases) {
        SetUp();
        fly(c.at, c.v, 0, 180);
        const BallFlight& f = aiball.flight;
        // The stopping tick is the last entry that moved (entries 0.. are
        // steps 0.. of a path simulated in one go).
        int stop = -1;
        for (int k = 1; k < PATHSLOTS; k++)
            if (f.ring[k].x != f.ring[k - 1].x || f.ring[k].z != f.ring[k - 1].z)
                stop = k;
        ASSERT_GT(stop, 0) << c.what;
        ASSERT_NE(f.stamps[STAMP_REST], -1) << c.what;
        EXPECT_EQ(f.stamps[STAMP_XTURN], c.v.x != 0 ? stop : -1) << c.what;
        EXPECT_EQ(f.stamps[STAMP_ZTURN], c.v.z != 0 ? stop : -1) << c.what;
    }
}

TEST_F(Ball, SpinCurlsAndCrazyBallDraws)
{
    fly({0, 0, 0}, {0, F(3.0), F(4.0)}, 0);
    EXPECT_EQ(aiball.flight.ring[40].x, 0);
    fly({0, 0, 0}, {0, F(3.0), F(4.0)}, 1000);
    const int32_t curl = aiball.flight.ring[40].x;
    EXPECT_GT(curl, 0);   // positive spin swings the ball toward +x
    fly({0, 0, 0}, {0, F(3.0), F(4.0)}, -1000);
    EXPECT_EQ(aiball.flight.ring[40].x, -curl);

    // "Crazy Ball": a much stronger swing and one draw per airborne tick
    // with spin, made when the tick is simulated.
    matchstate.optionflags = MATCHOPT_CRAZYBALL;
    airandomseed(77);
    fly({0, 0, 0}, {0, F(3.0), F(4.0)}, 1000, 30);
    const uint32_t next = airandom();
    airandomseed(77);
    for (int i = 0; i < 30; i++)
        airandom();
    EXPECT_EQ(next, airandom());
    EXPECT_GT(std::abs(aiball.flight.ring[29].x), std::abs(curl) / 4);
    // A ball without spin draws nothing, crazy or not.
    airandomseed(77);
    fly({0, 0, 0}, {0, F(3.0), F(4.0)}, 0, 30);
    const uint32_t none = airandom();
    airandomseed(77);
    EXPECT_EQ(none, airandom());
    matchstate.optionflags = 0;
}

// A run of ticks simulated in one call leaves the flight as the same ticks
// simulated one call at a time, and as those ticks each worked out in full:
// a ball lying still copies its first resting tick's flags on, in a call and
// from one call to the next, which must be the flags every later tick would
// get, on the pitch, in its areas, out of play with and without the boards'
// test, beside a post and in the net.
TEST_F(Ball, ARunOfTicksIsTheTicksOneByOne)
{
    const int32_t W = matchstate.pitch.halfwidth;
    struct Case {
        const char* what;
        PitchVector at, v;
        bool boards;
        bool rests;   // comes to lie still within the ring
    };
    const Case cases[] = {
        {"rolling to rest", {0, 0, 0}, {F(2.0), 0, 0}, false, true},
        {"dropped, bouncing to rest", {40, 60, -300}, {0, 0, 0}, false, true},
        {"lying in the goal area", {30, 0, L() - 100}, {0, 0, 0}, false, true},
        {"rolling to rest in the penalty area", {500, 0, L() - 700}, {0, 0, F(1.5)}, false, true},
        {"lying beside the post", {223, 0, L()}, {0, 0, 0}, false, true},
        {"lying out of play", {W + 40, 0, 200}, {0, 0, 0}, false, true},
        {"lying out of play, boards tested", {W + 40, 0, 200}, {0, 0, 0}, true, true},
        {"rolling into the stands, boards tested", {0, 0, L() + 300}, {0, 0, F(6.0)}, true, true},
        {"rolling into the net", {0, 0, L() - 60}, {0, 0, F(4.0)}, false, false},
    };
    auto same = [](const BallFlight& a, const BallFlight& b, const char* what) {
        for (int i = 0; i < PATHSLOTS; i++) {
            ASSERT_EQ(a.ring[i].x, b.ring[i].x) << what << " slot " << i;
            ASSERT_EQ(a.ring[i].y, b.ring[i].y) << what << " slot " << i;
            ASSERT_EQ(a.ring[i].z, b.ring[i].z) << what << " slot " << i;
            ASSERT_EQ(a.ring[i].flags, b.ring[i].flags) << what << " slot " << i;
        }
        for (int s = 0; s < STAMPCOUNT; s++)
            EXPECT_EQ(a.stamps[s], b.stamps[s]) << what << " stamp " << s;
        for (int x = 0; x < EXTREMES; x++) {
            EXPECT_EQ(a.extremes.value[x], b.extremes.value[x]) << what << " extreme " << x;
            EXPECT_EQ(a.extremes.slot[x], b.extremes.slot[x]) << what << " extreme " << x;
        }
        EXPECT_EQ(a.extremes.known, b.extremes.known) << what;
        EXPECT_EQ(a.head, b.head) << what;
        EXPECT_EQ(a.count, b.count) << what;
        EXPECT_EQ(a.free, b.free) << what;
        EXPECT_EQ(a.step, b.step) << what;
        EXPECT_EQ(a.pathflags, b.pathflags) << what;
        EXPECT_EQ(a.contactstate, b.contactstate) << what;
        EXPECT_EQ(a.netpart, b.netpart) << what;
        EXPECT_EQ(a.bouncecount, b.bouncecount) << what;
        EXPECT_EQ(a.simposition.x, b.simposition.x) << what;
        EXPECT_EQ(a.simposition.z, b.simposition.z) << what;
        EXPECT_EQ(a.simvelocity.x, b.simvelocity.x) << what;
        EXPECT_EQ(a.simvelocity.z, b.simvelocity.z) << what;
    };
    for (const Case& c : cases) {
        resetball();
        setgoalcollisionhook(c.boards ? adboardhit : nullptr);
        // Lying still out of play first: a new flight copies nothing of that.
        fly({-W - 40, 0, -200}, {0, 0, 0}, 0, 0);
        aiflightsimulate(3);
        fly(c.at, c.v, 0, 0);
        const BallRecord start = aiball;
        aiflightsimulate(PATHSLOTS);
        const BallRecord run = aiball;
        for (const bool full : {false, true}) {
            aiball = start;
            for (int i = 0; i < PATHSLOTS; i++) {
                if (full)
                    aiball.flight.pathflags &= static_cast<uint8_t>(~FLIGHT_COPYSTILL);
                aiflightsimulate(1);
            }
            const std::string what = std::string(c.what) + (full ? ", each tick in full" : "");
            same(run.flight, aiball.flight, what.c_str());
            EXPECT_EQ(run.landingpoint.x, aiball.landingpoint.x) << what;
            EXPECT_EQ(run.landingpoint.z, aiball.landingpoint.z) << what;
        }
        EXPECT_EQ((run.flight.pathflags & 1) != 0, c.rests) << c.what;
    }
}

// A boundary hook other than the boards' may keep its own account of the
// ticks it sees: a ball lying still out of play is shown it every tick, in
// one call and from one call to the next.
int hookcalls = 0;
int32_t countinghook(const PitchVector*, const PitchVector*, PitchVector*)
{
    hookcalls++;
    return -1;
}

TEST_F(Ball, AnotherHookSeesEveryTickOfABallLyingOutOfPlay)
{
    setgoalcollisionhook(countinghook);
    fly({matchstate.pitch.halfwidth + 40, 0, 200}, {0, 0, 0}, 0, 0);
    hookcalls = 0;
    aiflightsimulate(12);
    aiflightsimulate(8);
    EXPECT_EQ(hookcalls, 20);
    EXPECT_NE(aiball.flight.ring[aiball.flight.head].flags & PATH_OUT, 0u);
}

// A tick the quiet test lets through gets from the quiet contacts what the
// full contact pass gives it: on the ground and low in the air, rising to
// just under the lower crossing height or falling from it, in the areas,
// just short of the goals' reach and at the touch line. Ticks just past
// those bounds (crossing the height, bouncing, at the reach, over the line)
// must not be let through: the full pass marks them.
TEST_F(Ball, QuietTicksGetTheFullContacts)
{
    setgoalcollisionhook(adboardhit);
    const QuietGround quiet = aiquietground();
    const int32_t H = QuietGround::LOWCROSS, R = quiet.reach, S = quiet.side;
    struct Case {
        const char* what;
        PitchVector q, p;   // the tick's start and end, 16.16
        bool holds;
    };
    const Case cases[] = {
        {"rolling at the centre", {0, 0, -ONE}, {0, 0, 0}, true},
        {"low in the air", {F(3), F(39), F(10)}, {F(4), F(40), F(12)}, true},
        {"rising to just under the height", {0, 0, F(-50)}, {0, H - 1, F(-48)}, true},
        {"falling from the height", {F(-20), H, F(300)}, {F(-21), H - ONE, F(302)}, true},
        {"landing without a bounce", {F(7), F(2), F(9)}, {F(7), 0, F(10)}, true},
        {"in the penalty area", {F(500), F(30), F(L() - 702)}, {F(501), F(29), F(L() - 700)}, true},
        {"in the goal area short of the reach", {F(-100), F(20), -(R - ONE)}, {F(-100), F(21), -(R - 1)}, true},
        {"at the touch line", {S - ONE, F(10), F(100)}, {S, F(10), F(101)}, true},
        {"crossing the height", {0, H - 1, 0}, {0, H, ONE}, false},
        {"starting above the height", {0, H + 1, 0}, {0, H - ONE, ONE}, false},
        {"bouncing", {0, F(1), 0}, {0, -1, ONE}, false},
        {"ending at the reach", {0, 0, R - ONE}, {0, 0, R}, false},
        {"starting at the reach", {0, F(5), -R}, {0, F(5), -R + ONE}, false},
        {"over the touch line", {S, F(10), 0}, {S + 1, F(10), ONE}, false},
    };
    for (const Case& c : cases) {
        resetball();
        setgoalcollisionhook(adboardhit);
        BallFlight& f = aiball.flight;
        for (int16_t& st : f.stamps)
            st = -1;
        f.contactstate = 0;
        f.step = 17;
        f.simprevious = c.q;
        f.simposition = c.p;
        f.simvelocity = {ballword::wsub(c.p.x, c.q.x), ballword::wsub(c.p.y, c.q.y), ballword::wsub(c.p.z, c.q.z)};
        EXPECT_EQ(quiet.holds(f), c.holds) << c.what;
        if (!quiet.holds(f))
            continue;
        const BallRecord start = aiball;
        PathEntry full{}, fast{};
        aiballcontacts(&aiball, &aiball.flight, &full);
        const BallRecord fulldone = aiball;
        aiball = start;
        aiquietcontacts(quiet, &aiball.flight, &fast);
        EXPECT_EQ(fast.flags, full.flags) << c.what;
        const BallFlight& a = fulldone.flight;
        const BallFlight& b = aiball.flight;
        for (int st = 0; st < STAMPCOUNT; st++)
            EXPECT_EQ(b.stamps[st], a.stamps[st]) << c.what << " stamp " << st;
        EXPECT_EQ(b.simposition.y, a.simposition.y) << c.what;
        EXPECT_EQ(b.simvelocity.x, a.simvelocity.x) << c.what;
        EXPECT_EQ(b.simvelocity.y, a.simvelocity.y) << c.what;
        EXPECT_EQ(b.simvelocity.z, a.simvelocity.z) << c.what;
        EXPECT_EQ(b.bouncecount, a.bouncecount) << c.what;
        EXPECT_EQ(b.lowcrosscount, a.lowcrosscount) << c.what;
        EXPECT_EQ(b.highcrosscount, a.highcrosscount) << c.what;
    }
}

TEST_F(Ball, RingCountsAndTheWalkNeverPassesTheHead)
{
    fly({0, 0, -2000}, {F(1.0), F(6.0), F(12.0)}, 2000);
    for (int i = 0; i < 400; i++) {
        const BallFlight& f = aiball.flight;
        ASSERT_EQ(f.count + f.free, PATHSLOTS) << i;
        ASSERT_GE(f.count, 2) << i;   // enough ahead for the next update
        // The next slot to walk is count entries behind the head's successor.
        ASSERT_EQ((f.start + f.count - 1) % PATHSLOTS, f.head) << i;
        step();
        ASSERT_EQ(aiball.flight.count + aiball.flight.free, PATHSLOTS) << i;
    }
    // The real ball walked the predicted path tick by tick.
    EXPECT_EQ(aiball.flightstep, 800);
}

TEST_F(Ball, PathQueriesInsideAndBeyondTheRing)
{
    fly({0, 0, 0}, {F(2.0), F(4.0), 0}, 0, 50);
    PitchVector p{};
    EXPECT_EQ(aigetpathposition(0, 0, &p), 2);
    EXPECT_EQ(aigetpathposition(50, 0, &p), 2);
    EXPECT_EQ(p.x, aiball.flight.ring[49].x >> 16);
    EXPECT_EQ(aigetpathposition(51, 0, &p), 0);
    EXPECT_EQ(p.x, 0);   // the present position
    EXPECT_EQ(aigetpathposition(-1, 1, &p), 0);
    EXPECT_EQ(aigetpathposition(181, 1, &p), 0);
    EXPECT_EQ(aigetpathposition(180, 1, &p), 2);   // simulated on demand
    EXPECT_EQ(aiball.flight.count, 180);
    PitchVector v{};
    EXPECT_EQ(aigetpathvelocity(1, 0, &v), 2);
    EXPECT_EQ(v.x, F(2.0));
    EXPECT_EQ(v.y, F(4.0));
    EXPECT_EQ(aigetpathvelocity(181, 1, &v), 0);
    int32_t apex = -1;
    EXPECT_EQ(aigetpathheight(0, 0, &apex), 2);
    EXPECT_EQ(apex, -1);   // nothing written for now
    EXPECT_EQ(aigetpathheight(1, 0, &apex), 2);
    // A rise at 4.0 against 0.1422 of gravity peaks near 56.
    EXPECT_NEAR(apex, 56, 2);
    EXPECT_NEAR(aiball.apexheight, 56, 2);

    // Step queries: a stamp names the entry simulated with that number.
    const BallFlight& f = aiball.flight;
    EXPECT_EQ(aigetballpathslot(&f, f.step), f.head);
    EXPECT_EQ(aigetballpathslot(&f, f.step + 1), -1);
    EXPECT_EQ(aigetpathsteps(&f, f.start), 1);
    int32_t ticks = 0;
    uint32_t flags = 0;
    EXPECT_EQ(aigetpathpoint(-1, &p, &ticks, &flags), 0);
    // A stamp's slot holds the entry simulated just before the stamped one.
    const int32_t bounce = f.stamps[STAMP_BOUNCE];
    ASSERT_EQ(aigetpathpoint(bounce, &p, &ticks, &flags), 1);
    EXPECT_EQ(ticks, bounce);
    EXPECT_EQ(p.x, f.ring[bounce - 1].x >> 16);
    EXPECT_EQ(p.y, f.ring[bounce - 1].y >> 16);
    EXPECT_TRUE(f.ring[bounce].flags & PATH_BOUNCE);
}

TEST_F(Ball, ZeroLaunchRestsAtOnce)
{
    const PitchVector at = {300, 0, 400};
    aiplaceball(&at, 0, 0);
    EXPECT_TRUE(aiball.flight.pathflags & 1);
    EXPECT_EQ(aiball.flight.count, 0);
    PitchVector p{};
    EXPECT_EQ(aigetpathposition(1, 0, &p), 0);
    EXPECT_EQ(p.x, 300);
    EXPECT_EQ(p.z, 400);
    for (int i = 0; i < 20; i++)
        step();
    EXPECT_EQ(aiball.position.x, 300);
    EXPECT_EQ(aiball.position.z, 400);
    EXPECT_TRUE(still());
}

TEST_F(Ball, PredictionsStopAtTheEndOfARestingPath)
{
    fly({0, 0, 0}, {F(2.0), 0, 0});
    step();
    PitchVector p{}, q{};
    // Far beyond the rest: the capped query answers the resting point.
    EXPECT_EQ(aipredictposition(170, 1, &p), 2);
    EXPECT_EQ(aigetpathposition(aiball.flight.count, 0, &q), 2);
    EXPECT_EQ(p.x, q.x);
}

// A stretch of predicted points answers what the single queries answer, tick
// by tick, and stops where they stop: a roll that comes to rest (capped at
// its last point), a flight simulated only part of the way, a ball at rest.
// Paths the predictions are asked of: a roll that comes to rest, a flight
// simulated only part of the way, a ball at rest.
struct PredictedPath {
    const char* what;
    std::function<void()> setup;
};
std::vector<PredictedPath> predictedpaths()
{
    return {
        {"resting roll", [] { fly({0, 0, 0}, {F(2.0), 0, 0}); step(); }},
        {"part simulated", [] { fly({0, 0, 0}, {F(2.0), F(4.0), 0}, 0, 50); }},
        {"at rest", [] { const PitchVector at = {300, 0, 400}; aiplaceball(&at, 0, 0); step(); }},
    };
}

TEST_F(Ball, PredictedStretchesMatchTheSingleQueries)
{
    for (const PredictedPath& c : predictedpaths()) {
        SetUp();
        c.setup();
        for (int32_t from : {0, 1, 40, 170}) {
            PitchVector got[20];
            const int32_t n = aipredictpoints(from, 20, got);
            int32_t answered = 0;
            for (; answered < 20; answered++) {
                PitchVector p{};
                if (aipredictposition(from + answered, 0, &p) != 2)
                    break;
                EXPECT_EQ(got[answered].x, p.x) << c.what << " tick " << from + answered;
                EXPECT_EQ(got[answered].y, p.y) << c.what << " tick " << from + answered;
                EXPECT_EQ(got[answered].z, p.z) << c.what << " tick " << from + answered;
            }
            EXPECT_EQ(n, answered) << c.what << " from " << from;
        }
    }
}

// The position and velocity asked together are those the two single queries
// give one after the other, with the path extended as they extend it: inside
// the simulated path, at the ball itself, past a part simulated (where the
// extension may reach a rest), past the ring, and on paths that rest.
TEST_F(Ball, MotionQueryIsThePositionThenTheVelocity)
{
    std::vector<PredictedPath> cases = predictedpaths();
    cases.push_back({"roll simulated short of its rest", [] { fly({0, 0, 0}, {F(0.4), 0, F(-0.3)}, 0, 20); }});
    for (const PredictedPath& c : cases) {
        for (int32_t n : {0, 1, 2, 20, 21, 50, 51, 120, 180, 181}) {
            SetUp();
            c.setup();
            const BallRecord start = aiball;
            PitchVector p{}, v{};
            int vr = -1;
            const int r = aipredictmotion(n, &p, &v, &vr);
            const BallFlight fused = aiball.flight;
            aiball = start;
            PitchVector wp{}, wv{};
            const int wr = aipredictposition(n, 1, &wp);
            ASSERT_EQ(r, wr) << c.what << " n " << n;
            EXPECT_EQ(p.x, wp.x) << c.what << " n " << n;
            EXPECT_EQ(p.y, wp.y) << c.what << " n " << n;
            EXPECT_EQ(p.z, wp.z) << c.what << " n " << n;
            if (wr == 2) {
                const int wvr = aipredictvelocity(n, 1, &wv);
                EXPECT_EQ(vr, wvr) << c.what << " n " << n;
                if (wvr == 2) {
                    EXPECT_EQ(v.x, wv.x) << c.what << " n " << n;
                    EXPECT_EQ(v.y, wv.y) << c.what << " n " << n;
                    EXPECT_EQ(v.z, wv.z) << c.what << " n " << n;
                }
            }
            EXPECT_EQ(fused.count, aiball.flight.count) << c.what << " n " << n;
            EXPECT_EQ(fused.step, aiball.flight.step) << c.what << " n " << n;
        }
    }
}

// The first predicted point at or past a line across the pitch is the first
// the single queries give, in both directions, for a roll that comes to rest
// short of the line or beyond it, a flight simulated part of the way and a
// ball at rest.
TEST_F(Ball, ZCrossingIsTheFirstPredictedPointPastTheLine)
{
    struct Case {
        const char* what;
        std::function<void()> setup;
    };
    const Case cases[] = {
        {"resting roll", [] { fly({0, 0, 0}, {0, 0, F(2.0)}); step(); }},
        {"part simulated", [] { fly({0, 0, 0}, {0, F(4.0), F(-3.0)}, 0, 50); }},
        {"at rest", [] { const PitchVector at = {300, 0, 400}; aiplaceball(&at, 0, 0); step(); }},
    };
    for (const Case& c : cases) {
        SetUp();
        c.setup();
        // Lines about the last predicted point too: the search must not stop
        // short of it.
        PitchVector last{};
        aipredictposition(PATHSLOTS - 1, 0, &last);
        for (int32_t line : {-400, -60, -1, 0, 1, 5, 30, 400, 2000, last.z - 1, last.z, last.z + 1})
            for (int up : {0, 1}) {
                PitchVector want{};
                int found = 0;
                for (int32_t t = 1; t < PATHSLOTS && !found; t++) {
                    PitchVector p{};
                    if (aipredictposition(t, 0, &p) != 2)
                        break;
                    if (up ? p.z >= line : p.z <= line)
                        want = p, found = 1;
                }
                PitchVector got{};
                ASSERT_EQ(aipredictzcross(1, line, up, &got), found) << c.what << " line " << line << " up " << up;
                if (found) {
                    EXPECT_EQ(got.x, want.x) << c.what << " line " << line << " up " << up;
                    EXPECT_EQ(got.y, want.y) << c.what << " line " << line << " up " << up;
                    EXPECT_EQ(got.z, want.z) << c.what << " line " << line << " up " << up;
                }
            }
    }
}

// The extremes of the entries ahead are those a scan of them finds, tick by
// tick as the ball walks its path and more of it is simulated: for a lob
// whose highest entry is walked past, a roll back down the pitch, a drop
// that bounces and a ball carried a few entries at a time. They are asked
// every third tick only, so that some are forgotten and worked out again,
// and they outlive a copy of the ball put back as a snapshot restore does.
TEST_F(Ball, PathExtremesAreThoseOfTheEntriesAhead)
{
    struct Case {
        const char* what;
        std::function<void()> setup;
        std::function<void()> advance;
    };
    // Carried entries toward a point ahead, then the path walked a tick.
    const auto carry = [] {
        aiball.dribblepoint = {aiball.position.x + 9, 0, aiball.position.z - 6};
        aiflightcarry(3);
        tick();
    };
    const Case cases[] = {
        {"lob", [] { fly({0, 0, 0}, {F(1.0), F(5.0), F(3.0)}); }, [] { tick(); }},
        {"roll back", [] { fly({100, 0, 300}, {0, 0, F(-6.0)}); }, [] { step(); }},
        {"roll across", [] { fly({-300, 0, 150}, {F(4.0), 0, 0}); }, [] { step(); }},
        {"drop", [] { fly({0, 120, 0}, {F(0.5), 0, 0}); }, [] { tick(); }},
        {"carried", [] { fly({0, 0, 0}, {F(0.5), 0, 0}); }, carry},
    };
    const auto scan = [](int which, int32_t* want) {
        const BallFlight& f = aiball.flight;
        for (int32_t n = 0; n < f.count; n++) {
            const PathEntry& e = f.ring[(f.start + n) % PATHSLOTS];
            const int32_t v = which == EXTREME_HIGHESTY ? e.y : e.z;
            if (n == 0 || (which == EXTREME_SMALLESTZ ? v < *want : v > *want))
                *want = v;
        }
        return f.count > 0;
    };
    for (const Case& c : cases) {
        SetUp();
        c.setup();
        int checked = 0;
        for (int t = 0; t < 240; t++) {
            c.advance();
            if (t % 3 != 0)
                continue;
            for (int which = 0; which < EXTREMES; which++) {
                int32_t want = 0, got = 0;
                const bool ahead = scan(which, &want);
                ASSERT_EQ(aipathextreme(which, &got), ahead) << c.what << " tick " << t << " extreme " << which;
                if (ahead) {
                    EXPECT_EQ(got, want) << c.what << " tick " << t << " extreme " << which;
                    checked++;
                }
            }
            if (t == 60) {
                const BallRecord kept = aiball;
                for (int k = 0; k < 20; k++)
                    c.advance();
                aiball = kept;
            }
        }
        EXPECT_GT(checked, 0) << c.what;
    }
    // A ball placed at rest has nothing ahead.
    SetUp();
    int32_t v = 0;
    EXPECT_FALSE(aipathextreme(EXTREME_HIGHESTY, &v));
}

// The crossing ticks of a height by a walk of the entries ahead, and as the
// height search gives them.
std::vector<int32_t> walkcrossings(int32_t height)
{
    std::vector<int32_t> want;
    const BallFlight& f = aiball.flight;
    int32_t before = aiball.position16.y;
    for (int32_t n = 1; n <= f.count; n++) {
        const int32_t y = f.ring[(f.start + n - 1) % PATHSLOTS].y;
        if ((before < height * ONE) != (y < height * ONE))
            want.push_back(std::abs(y - height * ONE) <= std::abs(before - height * ONE) ? n : n - 1);
        before = y;
    }
    return want;
}

std::vector<int32_t> searchcrossings(int32_t height)
{
    std::vector<int32_t> got;
    PitchVector point{};
    int32_t time = 0;
    uint32_t extra = 0;
    if (aipathheightstart(height))
        while (aipathheightnext(&point, &time, &extra))
            got.push_back(time);
    return got;
}

// A height search over what is left of a lob (its highest entry walked
// past), a roll and a ball at rest finds the crossings a walk over the
// entries ahead finds: the first of each run on one side of the height,
// taking the nearer of the two entries about it.
TEST_F(Ball, HeightSearchesAgreeWithAWalkOfThePath)
{
    struct Case {
        const char* what;
        PitchVector at, v;
        int ticks;
    };
    const Case cases[] = {
        {"lob, rising", {0, 0, 0}, {F(1.0), F(5.0), 0}, 4},
        {"lob, falling", {0, 0, 0}, {F(1.0), F(5.0), 0}, 50},
        {"roll", {0, 0, 0}, {F(3.0), 0, F(2.0)}, 6},
        {"at rest", {40, 0, 40}, {0, 0, 0}, 3},
    };
    for (const Case& c : cases) {
        for (int32_t height : {0, 1, 10, 40, 400}) {
            SetUp();
            fly(c.at, c.v, 0, 120);
            for (int t = 0; t < c.ticks; t++)
                tick();
            EXPECT_EQ(searchcrossings(height), walkcrossings(height)) << c.what << " height " << height;
        }
    }
}

TEST_F(Ball, HeightSearchesStayRightAsTheBallWalksOn)
{
    // The searches of one flight, asked again tick after tick for several
    // heights in turn (as the keepers ask them), each against a walk of the
    // entries then ahead.
    fly({0, 0, 0}, {F(1.0), F(7.0), F(2.0)}, 0, 120);
    for (int t = 0; t < 150; t++) {
        for (int32_t height : {40, 100, 40, 10, 100}) {
            const std::vector<int32_t> want = walkcrossings(height);
            // A first crossing only, then all of them: a search left part
            // way through is started again from the ball.
            PitchVector point{};
            int32_t time = 0;
            uint32_t extra = 0;
            if (aipathheightstart(height) && aipathheightnext(&point, &time, &extra)) {
                ASSERT_FALSE(want.empty()) << "tick " << t << " height " << height;
                EXPECT_EQ(time, want[0]) << "tick " << t << " height " << height;
            } else {
                EXPECT_TRUE(want.empty()) << "tick " << t << " height " << height;
            }
            ASSERT_EQ(searchcrossings(height), want) << "tick " << t << " height " << height;
        }
        tick();
    }
}

TEST_F(Ball, RollingBallMarksEachLineItCrosses)
{
    // A ball rolled over the lines gets each area's stamp, and the out and
    // goal stamps, on the first entry past the line, as the full contact
    // pass gives them: from just short of a line, and from far enough back
    // that a long stretch of the roll can reach no line at all.
    const int32_t W = matchstate.pitch.halfwidth;
    struct Case {
        const char* what;
        PitchVector at, v;
        bool goal;
    };
    const Case cases[] = {
        {"into the goal", {0, 0, L() - 900}, {0, 0, F(20.0)}, true},
        {"into the other goal", {40, 0, 900 - L()}, {0, 0, F(-20.0)}, true},
        {"past the post", {400, 0, L() - 900}, {0, 0, F(20.0)}, false},
        {"over the touch line", {W - 200, 0, 300}, {F(5.0), 0, F(-1.0)}, false},
        {"along the area's edge", {1050, 0, L() - 900}, {F(0.02), 0, F(20.0)}, false},
        {"from far back into the goal", {0, 0, L() - 1400}, {0, 0, F(30.0)}, true},
        {"from far back over the touch line", {900 - W, 0, -300}, {F(-25.0), 0, F(0.5)}, false},
    };
    for (const Case& c : cases) {
        SetUp();
        fly(c.at, c.v, 0, PATHSLOTS);
        const BallFlight& f = aiball.flight;
        const int32_t r = aiball.radius;
        int32_t penalty = -1, goalarea = -1, out = -1;
        for (int32_t k = 0; k < f.count; k++) {
            const PathEntry& e = f.ring[k];
            const int32_t x = std::abs(e.x), z = std::abs(e.z);
            if (penalty < 0 && z > (L() - 864) * ONE && x < 1056 * ONE)
                penalty = k;
            if (goalarea < 0 && z > (L() - 288) * ONE && x < 480 * ONE)
                goalarea = k;
            if (out < 0 && (z > (L() + r) * ONE || x > (W + r) * ONE))
                out = k;
            EXPECT_EQ((e.flags & PATH_PENALTYAREA) != 0, z > (L() - 864) * ONE && x < 1056 * ONE) << c.what << k;
        }
        EXPECT_EQ(f.stamps[STAMP_PENALTYAREA], penalty) << c.what;
        EXPECT_EQ(f.stamps[STAMP_GOALAREA], goalarea) << c.what;
        EXPECT_EQ(f.stamps[STAMP_OUT], out) << c.what;
        EXPECT_NE(out, -1) << c.what;
        EXPECT_EQ(f.stamps[STAMP_GOAL] != -1, c.goal) << c.what;
        EXPECT_EQ(f.stamps[STAMP_ROLLING], 0) << c.what;
    }
}

TEST_F(Ball, HeadingZone)
{
    struct Case { int32_t kind, heading, offset, frame, result; };
    const Case cases[] = {{0, 0, 0, 7, 0}, {0, 128, 0, 11, 1}, {1, 640, 0, 9, 1},
                          {3, 960, 0, 4, 0}, {2, 0, 128 << 6, 9, 1}, {0, -64, 0, 7, 0}};
    for (const Case& c : cases) {
        int32_t frame = -1;
        EXPECT_EQ(aigetheadingzone(c.kind, c.heading, c.offset, &frame), c.result) << c.heading;
        EXPECT_EQ(frame, c.frame) << c.heading;
    }
}

// --- goal frame -----------------------------------------------------------------

class Goal : public Ball {
protected:
    // One simulated tick from Q to P (whole units) with a velocity.
    uint32_t contact(PitchVector q, PitchVector p, PitchVector v)
    {
        BallFlight& f = aiball.flight;
        f.simprevious = {q.x * ONE, q.y * ONE, q.z * ONE};
        f.simposition = {p.x * ONE, p.y * ONE, p.z * ONE};
        f.simvelocity = v;
        PathEntry e{};
        aiballcontacts(&aiball, &f, &e);
        return e.flags;
    }
};

TEST_F(Goal, ShotIntoTheNetScoresOnceAndSettles)
{
    matchstate.teams[0].side = 0;
    fly({40, 20, L() - 300}, {0, F(1.0), F(14.0)});
    const std::vector<uint32_t> flags = walk(900);
    int goals = 0;
    bool ingoal = false;
    for (uint32_t e : flags) {
        goals += (e & PATH_GOAL) != 0;
        ingoal = ingoal || ((e & PATH_GOAL) && (e & PATH_INGOAL)) || (e & PATH_INGOAL);
    }
    EXPECT_EQ(goals, 1);
    EXPECT_TRUE(ingoal);
    // At rest inside the goal, behind the line and between the posts, in
    // front of the net where it let the ball go.
    EXPECT_TRUE(still());
    EXPECT_LE(std::abs(aiball.position.z - (aiball.flight.restpoint.z >> 16)), 152);
    EXPECT_GT(aiball.position.z, L());
    EXPECT_LT(aiball.position.z, L() + 152);
    EXPECT_LT(std::abs(aiball.position.x), 228);
    EXPECT_EQ(aiball.position.y, 0);
}

TEST_F(Goal, BallDroppedOnTheRoofLiesOnIt)
{
    fly({0, 200, L() + 40}, {0, 0, F(0.5)});
    walk(150);
    for (int i = 0; i < 250; i++) {
        tick();
        ASSERT_GE(aiball.position.y, 135) << i;   // no deeper than the roof gives
        ASSERT_LE(aiball.position.y, 155) << i;
        ASSERT_EQ(aiball.velocity.y, 0) << i;
    }
    EXPECT_GT(aiball.position.z, L());
    EXPECT_LT(aiball.position.z, NETDEPTH[NET_OUTERTOP] >> 16);
}

TEST_F(Goal, NettingFromEachSide)
{
    // Into the goal and on into the side netting from inside (part 2 or 3
    // by the corner), wide of the post onto it from outside (6 or 7), and
    // from behind the goal onto its back (8).
    struct Case {
        const char* what;
        PitchVector at, v;
        uint32_t part;
        bool goal;
        bool inside;   // ends between the side nets
    };
    const Case cases[] = {
        {"inside, +x", {150, 20, L() - 50}, {F(3.0), F(0.5), F(6.0)}, 1u << 18, true, true},
        {"inside, -x", {-150, 20, L() - 50}, {F(-3.0), F(0.5), F(6.0)}, 1u << 17, true, true},
        {"outside, +x", {320, 20, L() - 50}, {F(-3.0), F(0.5), F(6.0)}, 1u << 22, false, false},
        {"outside, -x, other end", {-320, 20, -L() + 50}, {F(3.0), F(0.5), F(-6.0)}, 1u << 22, false, false},
        {"the back from behind", {0, 0, L() + 400}, {0, 0, F(-5.0)}, 1u << 23, false, true},
    };
    for (const Case& c : cases) {
        resetball();
        fly(c.at, c.v);
        uint32_t all = 0;
        for (uint32_t e : walk(600))
            all |= e;
        EXPECT_EQ(all & PATH_NETPARTS, c.part) << c.what;
        EXPECT_EQ((all & PATH_GOAL) != 0, c.goal) << c.what;
        EXPECT_TRUE(still()) << c.what;
        EXPECT_EQ(std::abs(aiball.position.x) < 228, c.inside) << c.what;
        EXPECT_GT(std::abs(aiball.position.z), L()) << c.what;
    }
}

TEST_F(Goal, PostHitRebounds)
{
    // Rolling straight at the post axis (x 231, z L - 3).
    fly({231, 0, L() - 200}, {0, 0, F(10.0)});
    const std::vector<uint32_t> flags = walk(40);
    bool post = false;
    for (uint32_t e : flags)
        post = post || (e & PATH_POST);
    EXPECT_TRUE(post);
    EXPECT_NE(aiball.flight.stamps[STAMP_WOODWORK], -1);
    EXPECT_LT(aiball.velocity.z, 0);   // back out into the field
    EXPECT_LT(aiball.position.z, L());
}

TEST_F(Goal, PostAndBarInOneTickResolveAtTheEarlier)
{
    const int32_t l = L();
    // Just below the bar's axis: the post is met first.
    uint32_t e = contact({231, 148, l - 30}, {231, 148, l + 10}, {0, 0, F(40.0)});
    EXPECT_TRUE(e & PATH_POST);
    EXPECT_FALSE(e & PATH_BAR);
    // Just outside the post's axis at the bar's height: the bar first.
    aiball.flight.stamps[STAMP_WOODWORK] = -1;
    e = contact({233, 150, l - 30}, {233, 150, l + 10}, {0, 0, F(40.0)});
    EXPECT_TRUE(e & PATH_BAR);
    EXPECT_FALSE(e & PATH_POST);
}

TEST_F(Goal, GoalLineCrossing)
{
    const int32_t l = L();
    struct Case {
        const char* what;
        int32_t y;
        int32_t outago;   // steps since the ball left the pitch, -1 never
        bool goal;
    };
    const Case cases[] = {
        {"under the roof", 100, -1, true},
        {"at the inner roof height", 145, -1, true},
        {"above it", 146, -1, false},
        {"out nine steps ago", 50, 9, true},
        {"out ten steps ago", 50, 10, false},
    };
    for (const Case& c : cases) {
        resetball();
        aiball.flight.step = 40;
        if (c.outago >= 0)
            aiball.flight.stamps[STAMP_OUT] = static_cast<int16_t>(40 - c.outago);
        const uint32_t e = contact({0, c.y, l}, {0, c.y, l + 10}, {0, 0, F(10.0)});
        EXPECT_EQ((e & PATH_GOAL) != 0, c.goal) << c.what;
        EXPECT_EQ(aiball.flight.stamps[STAMP_GOAL] != -1, c.goal) << c.what;
    }
    // Once per flight.
    resetball();
    contact({0, 50, l}, {0, 50, l + 10}, {0, 0, F(10.0)});
    aiball.flight.step++;
    const uint32_t again = contact({0, 50, l}, {0, 50, l + 10}, {0, 0, F(10.0)});
    EXPECT_FALSE(again & PATH_GOAL);
}

TEST_F(Goal, OwnerScoringTowardTheOtherEndMarksOwnSide)
{
    PlayerContext p{};
    MatchTeamBlock& t = matchstate.teams[0];
    p.team = &t;
    t.side = 0;   // defends the goal at negative z
    aiball.owner = &p;
    contact({0, 50, L()}, {0, 50, L() + 10}, {0, 0, F(10.0)});
    EXPECT_TRUE(aiball.flags & BALL_OWNSIDE);
}

TEST_F(Goal, StillBallAndVerticalDropBesideAPost)
{
    // A segment without movement in the plane meets no circle.
    EXPECT_EQ(aisegmentcircle(0, 0, 0, 0, 8 * ONE, 0, 8), -1);
    // A ball at rest on the goal line touching the post, and one dropped
    // there, live 10,000 ticks without leaving.
    for (int32_t y : {0, 60}) {
        resetball();
        const PitchVector at = {223, y, L()};
        aiplaceball(&at, 0, 0);
        for (int i = 0; i < 5000; i++)
            step();
        EXPECT_EQ(aiball.position.x, 223) << y;
        EXPECT_EQ(aiball.position.z, L()) << y;
        EXPECT_EQ(aiball.position.y, 0) << y;
        EXPECT_EQ(aiball.flight.count + aiball.flight.free, PATHSLOTS);
    }
}

TEST_F(Goal, BoardsReflectAtSixTenths)
{
    setgoalcollisionhook(adboardhit);
    const int32_t wall = L() + 496;
    BallFlight& f = aiball.flight;
    const uint32_t e = contact({100, 10, wall - 5}, {100, 10, wall + 5}, {0, 0, F(10.0)});
    EXPECT_TRUE(e & PATH_OUT);
    EXPECT_NE(f.stamps[STAMP_NETHOOK], -1);
    // Moved back to the start of the tick, the speed down to 0.6 and the
    // ball turned up the board's slope.
    EXPECT_EQ(f.simposition.z, (wall - 5) * ONE);
    const double s = std::sqrt(std::pow(f.simvelocity.x / 65536.0, 2) + std::pow(f.simvelocity.y / 65536.0, 2) +
                               std::pow(f.simvelocity.z / 65536.0, 2));
    EXPECT_NEAR(s, 6.0 * 0.99, 0.25);
    EXPECT_GT(f.simvelocity.y, 0);
    EXPECT_LT(f.simvelocity.z, F(1.0));
}

TEST_F(Goal, BoardTest)
{
    const int32_t Z = (L() + 496) * ONE, X = (matchstate.pitch.halfwidth + 304) * ONE;
    struct Case {
        const char* what;
        PitchVector start, end;
        int32_t result;
        PitchVector normal;
    };
    const int32_t k = 45875;
    const Case cases[] = {
        {"inside", {0, 0, 0}, {ONE, 0, ONE}, -1, {}},
        {"over the boards", {0, 65 * ONE, Z - ONE}, {0, 66 * ONE, Z + ONE}, -1, {}},
        {"positive end", {0, 0, Z - ONE}, {0, 0, Z}, 0, {0, k, -k}},
        {"negative end", {0, 0, -Z + ONE}, {0, 0, -Z - ONE}, 0, {0, k, k}},
        {"positive side", {X - ONE, 0, 0}, {X + ONE, 0, 0}, 0, {-k, k, 0}},
        {"tunnel at the negative side", {-X + ONE, 0, 287 * ONE}, {-X - ONE, 0, 287 * ONE}, -1, {}},
        {"negative side past the tunnel", {-X + ONE, 0, 288 * ONE}, {-X - ONE, 0, 288 * ONE}, 0, {k, k, 0}},
        {"already outside", {X + ONE, 0, 0}, {X + 2 * ONE, 0, 0}, -1, {}},
    };
    for (const Case& c : cases) {
        PitchVector n = {7, 7, 7};
        EXPECT_EQ(adboardhit(&c.start, &c.end, &n), c.result) << c.what;
        if (c.result == 0) {
            EXPECT_EQ(n.x, c.normal.x) << c.what;
            EXPECT_EQ(n.y, c.normal.y) << c.what;
            EXPECT_EQ(n.z, c.normal.z) << c.what;
        }
    }
}

// Beyond the boards' lines the ball is among the stands: once it is down
// there it rolls no further, with or without boards to meet (a ball lofted
// over them rolled on out of the ground before the restart fetched it).
TEST_F(Goal, ABallAmongTheStandsStaysWhereItCameDown)
{
    const int32_t W = matchstate.pitch.halfwidth;
    struct Case {
        const char* what;
        bool boards;
        PitchVector at, v;
    };
    const Case cases[] = {
        {"lofted over the end's boards", true, {0, 100, L() + 300}, {0, F(3.0), F(12.0)}},
        {"lofted over the side's boards", true, {W, 100, 900}, {F(12.0), F(3.0), 0}},
        {"rolling past the end's line", false, {100, 0, L() + 600}, {0, 0, F(14.0)}},
    };
    for (const Case& c : cases) {
        balllab::resetball();
        setgoalcollisionhook(c.boards ? adboardhit : nullptr);
        fly(c.at, c.v);
        bool down = false;
        PitchVector where{};
        for (int t = 0; t < 600; t++) {
            tick();
            const PitchVector& b = aiball.position;
            const bool stands = std::abs(b.z) >= L() + 496 || std::abs(b.x) >= W + 304;
            if (down) {
                EXPECT_EQ(b.x, where.x) << c.what << " tick " << t;
                EXPECT_EQ(b.z, where.z) << c.what << " tick " << t;
                if (b.x != where.x || b.z != where.z)
                    break;
            } else if (stands && b.y == 0) {
                down = true;
                where = b;
            }
        }
        EXPECT_TRUE(down) << c.what;
        EXPECT_TRUE(still()) << c.what;
    }
}

TEST_F(Ball, RicochetDrawOrder)
{
    // Draws: the lift angle, the speed share, the added speed, then the
    // heading (a still ball: over the whole turn; a moving one: an offset
    // of 100..923 from its own heading).
    struct Case { PitchVector velocity; };
    for (const Case& c : {Case{{0, 0, 0}}, Case{{F(3.0), 0, F(-2.0)}}}) {
        resetball();
        aiball.velocity = c.velocity;
        const int32_t speed = calcapproxlength(c.velocity.x, c.velocity.z);
        aiball.speed = speed;
        airandomseed(99);
        uint32_t r[4];
        for (uint32_t& d : r)
            d = airandom();
        airandomseed(99);
        aiballricochet(nullptr);
        int32_t s1, c1, sh, ch;
        sincostable(static_cast<int32_t>(r[0] & 1023), &s1, &c1);
        const int32_t share = 32768 - static_cast<int32_t>(r[1] & 16383);
        const int32_t m = fxmul(fxmul(speed, share), s1) + static_cast<int32_t>(r[2] & 131071);
        int32_t h = c.velocity.x || c.velocity.z
                        ? calcheading(c.velocity.x, c.velocity.z) + static_cast<int32_t>(r[3] % 824) + 100
                        : static_cast<int32_t>(r[3] & 1023);
        h = ((h + 511) & 1023) - 511;
        sincostable(h, &sh, &ch);
        const PitchVector& v = aiball.flight.launchvelocity;
        EXPECT_EQ(v.x, fxmul(m, sh));
        EXPECT_EQ(v.y, fxmul(m, c1));
        EXPECT_EQ(v.z, fxmul(m, ch));
    }
}

TEST_F(Ball, WoodworkCountsAgainstTheShootingTeam)
{
    PlayerContext shooter{};
    matchstate.teams[0].teamindex = 0;
    matchstate.teams[1].teamindex = 1;
    matchstate.teams[0].side = 0;
    matchstate.teams[1].side = 1;
    shooter.team = &matchstate.teams[0];
    fly({231, 0, L() - 200}, {0, 0, F(10.0)});
    aiball.owner = &shooter;
    aiball.touchkind = 3;
    walk(40);
    EXPECT_EQ(matchstate.teamrecords[0].shotsofftarget, 1u);
    EXPECT_EQ(matchstate.teamrecords[1].shotsofftarget, 0u);
}

} // namespace
