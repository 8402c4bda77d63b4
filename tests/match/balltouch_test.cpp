// Ball contact tests and path crossings on the 22-player fixture.
#include <gtest/gtest.h>
#include <cmath>
#include "ballfixture.h"
#include "match/ball.h"
#include "match/balltouch.h"
#include "match/engine.h"
#include "match/matchstate.h"
#include "motion/motionfixture.h"
#include "teamfixture.h"

namespace {

using balllab::F;
using balllab::ONE;
using namespace teamfixture;

class Touch : public ::testing::Test {
protected:
    void SetUp() override
    {
        teamfixture::reset();
        aiballmatchstart();
        matchstate.restartkind = RESTART_INPLAY;
        matchstate.matchticks = 1000;
        matchstate.tickfraction = 0;
        aiinittimedqueue();
        p = player(0, 5);
        place(p, 0, 0);
        posekit();
    }
    void TearDown() override
    {
        aisetskeletonsource(nullptr);
        pendingtrace = nullptr;
    }
    // The ball at x on the line z = 0 at a height, moving at vx a tick, its
    // path launched; the player closing in on it from the origin.
    void ballat(int32_t x, int32_t y, int32_t vx)
    {
        const PitchVector at = {x, y, 0};
        aiplaceball(&at, 0, 0);
        aiflightlaunch(&aiball.flight, vx, 0, 0, 0, 60);
        aiball.velocity = {vx, 0, 0};
        p->mover.toball = {std::abs(x), x, 0, x >= 0 ? 256 : 768};
        p->mover.prevballdist = std::abs(x) + 10;
    }
    PlayerContext* p = nullptr;
};

TEST_F(Touch, CollectedWithinReachElseACutAtTheArrival)
{
    ballat(20, 0, F(-5.0));   // r + 15
    EXPECT_EQ(aitakeball(p, 0), 1);
    EXPECT_EQ(aiball.prevholder, p);
    EXPECT_EQ(aiball.holder, nullptr);
    EXPECT_EQ(aiball.owner, p);   // the ball came off him

    SetUp();
    aiopencontactwindow(2);
    ballat(21, 0, F(-5.0));   // r + 16: passes him within six ticks
    EXPECT_EQ(aitakeball(p, 0), 0);
    const MatchTimerQueue& q = aigettimedqueue();
    ASSERT_EQ(q.count, 1);
    // (21 + 10) / 5 = 6 ticks.
    EXPECT_EQ(q.slots[q.head].remaining, 6 * ONE);
    // The window is shut after one cut.
    EXPECT_EQ(aitakeball(p, 0), 0);
    EXPECT_EQ(q.count, 1);
}

TEST_F(Touch, NoCutForABallThatDoesNotReachHim)
{
    aiopencontactwindow(2);
    ballat(60, 0, F(-5.0));   // still in front of him after six ticks
    EXPECT_EQ(aitakeball(p, 0), 0);
    EXPECT_EQ(aigettimedqueue().count, 0);
    ballat(21, 0, F(5.0));    // going away
    EXPECT_EQ(aitakeball(p, 0), 0);
    EXPECT_EQ(aigettimedqueue().count, 0);
}

TEST_F(Touch, HeightLimitsOfTheFoot)
{
    struct Case { int32_t state; bool grounded; int32_t y; int expect; };
    const Case cases[] = {
        {4, false, 114, 1}, {4, false, 115, 0}, {256, false, 28, 1}, {256, false, 29, 0},
        {4, true, 28, 1},   {4, true, 29, 0},
    };
    for (const Case& c : cases) {
        SetUp();
        p->state = c.state;
        p->flags = c.grounded ? static_cast<uint32_t>(PFLAG_GROUNDED) : 0u;
        ballat(15, c.y, F(-1.0));
        EXPECT_EQ(aitakeball(p, 0), c.expect) << c.state << " " << c.y;
    }
}

TEST_F(Touch, WhoMayNotTakeIt)
{
    struct Case {
        const char* what;
        void (*arrange)(PlayerContext* p);
    };
    const Case cases[] = {
        {"locked", [](PlayerContext*) { aiholdballtouch(5); }},
        {"someone holds it", [](PlayerContext*) { aiball.holder = player(1, 4); }},
        {"a team-mate claimed it", [](PlayerContext*) { matchstate.ballclaimant = player(0, 7); }},
        {"he is the receiver", [](PlayerContext* p) { p->team->receiver = p; }},
        {"he struck it", [](PlayerContext* p) { aiball.owner = p; }},
        {"not closing in", [](PlayerContext* p) { p->mover.prevballdist = 10; }},
        {"a still ball", [](PlayerContext*) { aiball.velocity = {0, 0, 0}; }},
        {"his own move makes contact", [](PlayerContext* p) { p->state = 903; }},
        {"the striker is in a control move", [](PlayerContext*) {
             aiball.owner = player(1, 2);
             player(1, 2)->state = 257;
         }},
        {"keeper running out of his area", [](PlayerContext* p) { p->state = 645; }},
    };
    for (const Case& c : cases) {
        SetUp();
        ballat(15, 0, F(-1.0));
        c.arrange(p);
        EXPECT_EQ(aitakeball(p, 0), 0) << c.what;
    }
    // An opponent's claim does not stop him.
    SetUp();
    ballat(15, 0, F(-1.0));
    matchstate.ballclaimant = player(1, 7);
    EXPECT_EQ(aitakeball(p, 0), 1);
}

TEST_F(Touch, ShorterHoldKeepsTheLock)
{
    aiholdballtouch(30);
    aiholdballtouch(10);
    matchstate.matchticks += 20;
    ballat(15, 0, F(-1.0));
    EXPECT_EQ(aitakeball(p, 0), 0);
    matchstate.matchticks += 10;
    EXPECT_EQ(aitakeball(p, 0), 1);
}

TEST_F(Touch, NearerOfTwoCapsulesWins)
{
    // At the height of the arms, across the body from +x: the right arm
    // (x 20, radius 3 + 5) comes before the chest (radius 11 + 5).
    struct Case { int32_t from, to, x; };
    for (const Case& c : {Case{40, -40, 28}, Case{-40, 40, -28}}) {
        aiball.prevposition16 = {c.from * ONE, 115 * ONE, 0};
        aiball.position16 = {c.to * ONE, 115 * ONE, 0};
        p->mover.toball.distance = 40;
        PitchVector n{};
        ASSERT_EQ(aibodytouch(p, &n), 1) << c.from;
        EXPECT_GT(n.x * c.x, 0) << c.from;   // facing the ball's side
        // The nearest hit: where the ray meets the arm's surface.
        BoneMatrix bones[MOTION_BONES];
        kitskeleton(p, bones);
        int32_t t = 0;
        PitchVector nn{}, point{};
        ASSERT_EQ(aicapsulehit(bones, 8 * ONE, c.x > 0 ? 5 : 8, c.x > 0 ? 6 : 9, &t, &nn, &point), 1);
        EXPECT_NEAR(point.x / 65536.0, c.x, 1.0) << c.from;
    }
    // A ray that misses the body, and one that did not move.
    aiball.prevposition16 = {40 * ONE, 300 * ONE, 0};
    aiball.position16 = {-40 * ONE, 300 * ONE, 0};
    PitchVector n{};
    EXPECT_EQ(aibodytouch(p, &n), 0);
    aiball.prevposition16 = aiball.position16 = {0, 115 * ONE, 0};
    EXPECT_EQ(aibodytouch(p, &n), 0);
    // Joints on one spot make no capsule.
    int32_t t = 0;
    PitchVector point{};
    aiball.prevposition16 = {40 * ONE, 115 * ONE, 0};
    aiball.position16 = {-40 * ONE, 115 * ONE, 0};
    BoneMatrix bones[MOTION_BONES];
    kitskeleton(p, bones);
    EXPECT_EQ(aicapsulehit(bones, 8 * ONE, 5, 5, &t, &n, &point), 0);
    // A footballer without a motion state has no body to touch.
    aisetskeletonsource(nullptr);
    p->motion.playback = nullptr;
    EXPECT_EQ(aibodytouch(p, &n), 0);
}

TEST_F(Touch, BodyContactRebounds)
{
    aiball.prevposition16 = {40 * ONE, 115 * ONE, 0};
    aiball.position16 = {25 * ONE, 115 * ONE, 0};
    aiball.position = {25, 115, 0};
    aiball.velocity = {F(-15.0), 0, 0};
    p->mover.toball.distance = 25;
    EXPECT_EQ(aitakeball(p, 1), 1);
    EXPECT_GT(aiball.flight.launchvelocity.x, 0);   // back the way it came
    EXPECT_EQ(aiball.prevholder, p);
}

TEST_F(Touch, PlaneAndHeightSearches)
{
    const PitchVector at = {0, 0, 0};
    aiplaceball(&at, 0, 0);
    aiflightlaunch(&aiball.flight, F(2.0), F(3.0), 0, 0, 120);

    // The plane x = 50: the entry before the crossing, its ticks ahead.
    const PitchVector origin = {50 * ONE, 0, 0}, normal = {4 * ONE, 0, 0};
    ASSERT_EQ(aipathplanestart(&origin, &normal), 1);
    PitchVector point{};
    int32_t side = -1, time = -1;
    uint32_t extra = 0;
    ASSERT_EQ(aipathplanenext(&point, &side, &time, &extra), 1);
    EXPECT_EQ(side, 0);   // it came from the negative side
    PitchVector ahead{}, after{};
    aigetpathposition(time, 0, &ahead);
    aigetpathposition(time + 1, 0, &after);
    EXPECT_EQ(point.x, ahead.x);
    EXPECT_LT(ahead.x, 50);
    EXPECT_GE(after.x, 50);
    EXPECT_EQ(aipathplanenext(&point, &side, &time, &extra), 0);   // only once

    // Height 20 on the way up and on the way down, and no more.
    ASSERT_EQ(aipathheightstart(20), 1);
    ASSERT_EQ(aipathheightnext(&point, &time, &extra), 1);
    EXPECT_NEAR(point.y, 20, 3);
    EXPECT_FALSE(extra & PATH_DESCENDING);
    const int32_t up = time;
    ASSERT_EQ(aipathheightnext(&point, &time, &extra), 1);
    EXPECT_NEAR(point.y, 20, 3);
    EXPECT_GT(time, up + 10);
    EXPECT_EQ(aipathheightnext(&point, &time, &extra), 0);

    // Without a path neither starts.
    aiplaceball(&at, 0, 0);
    EXPECT_EQ(aipathplanestart(&origin, &normal), 0);
    EXPECT_EQ(aipathheightstart(20), 0);
}

TEST_F(Touch, AnimationStartsInStep)
{
    openmemory();
    motclose();
    ASSERT_EQ(motinit(4), 1);
    std::vector<MotionEntry> table = maketable({"RUN6", "NEW6"});
    ASSERT_EQ(motaddtable(table.data()), 2);
    // Side values 0, 3, 6, ... in both.
    const Bytes run = written(walkmotion(6)), fresh = written(walkmotion(6));
    ASSERT_EQ(motbindentry(motfind("RUN6"), run.data(), uint32_t(run.size())), 1);
    ASSERT_EQ(motbindentry(motfind("NEW6"), fresh.data(), uint32_t(fresh.size())), 1);

    MotionStartRecord r = {motfind("NEW6"), 0, 77};
    aianimstartoffset(&r, nullptr);
    EXPECT_EQ(r.startoffset, 0);

    // The running motion half-way through its frame 2: the new one starts at
    // its own frame 2 and as far into it.
    MotionState* channel = nullptr;
    MotionRequest q{};
    q.motion = motfind("RUN6");
    q.start = 2 * 512 + 256;
    MotionState* s = motplay(&channel, &q);
    ASSERT_NE(s, nullptr);
    int32_t a = 0, b = 0;
    motgetframeoffsets(s, &a, &b);
    ASSERT_EQ(a, 6);
    ASSERT_EQ(b, 9);
    aianimstartoffset(&r, s);
    EXPECT_EQ(r.startoffset, 2 * 512 + (static_cast<int64_t>(s->fraction) * 512 >> 16));
    // Mirrored, the sides run the other way: the first frame fits best.
    r.flags = ANIMSTART_MIRROR;
    aianimstartoffset(&r, s);
    EXPECT_EQ(r.startoffset, static_cast<int32_t>(static_cast<int64_t>(s->fraction) * 512 >> 16));
    motclose();
}

TEST_F(Touch, FloatHelpers)
{
    const FVector3 x = {1, 0, 0}, y = {0, 2, 0};
    FVector3 out{};
    aivcross(&x, &y, &out);
    EXPECT_FLOAT_EQ(out.z, 2.0f);
    aivunitnormal(&x, &y, &out);
    EXPECT_FLOAT_EQ(out.z, 1.0f);
    const FVector3 v = {3, 4, 0};
    aivnormalise(&v, &out);
    EXPECT_FLOAT_EQ(out.x, 0.6f);
    EXPECT_FLOAT_EQ(out.y, 0.8f);
    aivscaleunit(&v, 10.0f, &out);
    EXPECT_FLOAT_EQ(out.y, 8.0f);
    const FVector3 zero = {0, 0, 0};
    aivnormalise(&zero, &out);
    EXPECT_EQ(out.x, 0.0f);
    const FVector3 many[2] = {{1, 2, 3}, {0, 0, 1}};
    float dots[2];
    aivdotmany(2, many, &v, dots);
    EXPECT_FLOAT_EQ(dots[0], 11.0f);
    EXPECT_FLOAT_EQ(dots[1], 0.0f);
}

} // namespace
