#include "match/mover.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "match/ball.h"
#include "match/matchstate.h"
#include "match/animation.h"
#include "match/calltrace.h"
#include "match/fixmath.h"

namespace {

std::vector<std::pair<std::string, int32_t>> calls;
void recordmove(const char* name, int32_t arg)
{
    calls.emplace_back(name, arg);
}

class Mover : public testing::Test {
protected:
    MoverRecord m{};
    MotionChannel c{};

    void SetUp() override
    {
        matchstate = MatchState{};
        aisetpitchsize(2);
        aiclearball();
        aiball.position = {0, 0, 3000};
        calls.clear();
        pendingtrace = recordmove;
        m.channel = &c;
        c.mover = &m;
        resetmotionchannel(&c, 1);
        const PitchVector at = {0, 0, 0};
        placemover(&m, &at, &aiball.position);
        m.turnskill = 4;
        m.basespeed = m.runspeed = 0x60000;   // 6.0
        m.accel = m.decel = 0x4000;           // 0.25 a tick
        m.accelinv = m.decelinv = static_cast<int32_t>(0x100000000LL / 0x4000);
        m.lookheading = 0;
    }
    void TearDown() override { pendingtrace = nullptr; }

    int turns(int32_t kind)
    {
        int n = 0;
        for (const auto& [name, arg] : calls)
            n += name == "playturn" && arg == kind;
        return n;
    }
};

TEST_F(Mover, ArrivingSlowsAndStopsAtTheTarget)
{
    const PitchVector near = {0, 0, 7};
    settarget(&m, &near);
    m.velocity.distance = 0;
    stepmover(&m, 2);
    EXPECT_EQ(m.velocity.distance, 0);   // 7 away: the target speed is 0
    EXPECT_EQ(m.z, 0);

    // 100 away the target speed is at most 100/32 + 1 = 4.125: running at
    // 6.0 he brakes toward it, and once there he keeps it.
    const PitchVector far = {0, 0, 100};
    settarget(&m, &far);
    m.velocity.distance = 0x42000;   // 4.125
    stepmover(&m, 2);
    EXPECT_EQ(m.velocity.distance, 0x42000);
}

TEST_F(Mover, BrakingFromSixToNothingOverTwoTicks)
{
    const PitchVector here = {0, 0, 0};
    settarget(&m, &here);
    const PitchVector far = {0, 0, 5000};
    settarget(&m, &far);
    m.runspeed = 0;
    m.velocity.distance = 0x60000;
    m.course = m.facing = 0;
    stepmover(&m, 2);
    EXPECT_EQ(m.velocity.distance, 0x58000);           // 5.5
    EXPECT_EQ(m.z16, 0xB8000);                          // 11.5 units along +z
    EXPECT_EQ(m.z, 11);
    EXPECT_EQ(m.zfrac, 0x8000u);
}

TEST_F(Mover, BelowWalkingSpeedTheCourseSnapsAndHeStandsStill)
{
    const PitchVector side = {1000, 0, 0};   // heading 256
    settarget(&m, &side);
    m.runspeed = 0;
    m.velocity.distance = 0x4000;
    m.moveflags = MOVEFLAG_NOTURNANIM;
    stepmover(&m, 2);
    EXPECT_EQ(m.course, 256);
    EXPECT_EQ(m.x, 0);
    EXPECT_EQ(m.z, 0);
}

// A large wanted turn asks for a turning animation when the player runs with
// his body straight in look mode (or barely moves); a running player without
// look mode turns by himself.
TEST_F(Mover, LargeTurnsAskForTurningAnimations)
{
    const struct {
        int32_t heading;   // of the target
        uint32_t flags;
        int32_t kind;      // expected turn kind, 0 for none
    } cases[] = {
        {300, MOVEFLAG_LOOK, 2},
        {-300, MOVEFLAG_LOOK, 1},
        {400, MOVEFLAG_LOOK, 4},
        {-400, MOVEFLAG_LOOK, 3},
        {150, MOVEFLAG_LOOK, 0},
        {400, MOVEFLAG_LOOK | MOVEFLAG_NOTURNANIM, 0},
        {400, MOVEFLAG_LOOK | MOVEFLAG_NOTURNANIM2, 0},
        {400, 0, 0},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.heading);
        SetUp();
        m.course = m.facing = m.lookheading = 0;
        m.twist = 0;
        m.velocity.distance = 0x4CCC;   // the slowest that does not snap the course
        m.moveflags = k.flags;
        PitchVector aim;
        calcpointahead(&m.target, &aim, 1000, k.heading);
        settarget(&m, &aim);
        turnmover(&m, 2);
        for (int32_t kind = 1; kind <= 4; kind++)
            EXPECT_EQ(turns(kind), kind == k.kind ? 1 : 0) << "kind " << kind;
    }
}

// A figure standing on his target and facing where he looks is stepped
// without the turn and speed steps; what he comes to must be what those
// steps give him. The table runs the standing cases and the near ones that
// must take the full steps, each against turnmover and speedmover on a copy.
TEST_F(Mover, StandingStillEndsAsTheFullTurnAndSpeedSteps)
{
    const struct {
        const char* what;
        int32_t targetz;       // his target, straight ahead
        bool via;              // the target is a via point
        int32_t speed;         // 16.16
        int32_t facing, lookheading;
        int32_t gait;
        uint16_t sidestep;
        uint32_t flags;
        int32_t ballspeedcut;
    } cases[] = {
        {"on the target", 0, false, 0, 100, 100, 0, 0, 0, 0},
        {"7 away", 7, false, 0, -300, -300, 0, 0, 0, 0},
        {"8 away", 8, false, 0, 0, 0, 0, 0, 0, 0},
        {"sideways before", 0, false, 0, 100, 100, 1, 1, 0, 0},
        {"backwards before", 0, false, 0, 511, 511, 2, 0, 0, 0},
        {"sprinting", 0, false, 0, 0, 0, 0, 0, MOVEFLAG_SPRINT, 0},
        {"look mode", 0, false, 0, 0, 0, 0, 0, MOVEFLAG_LOOK | MOVEFLAG_FOLLOWCOURSE, 0},
        {"look a turn round", 0, false, 0, -512, 512, 0, 0, 0, 0},
        {"looking away", 0, false, 0, 0, 40, 0, 0, 0, 0},
        {"facing unwrapped", 0, false, 0, 600, 600, 0, 0, 0, 0},
        {"slowest walk", 0, false, 0x4CCC, 0, 0, 0, 0, 0, 0},
        {"a via point", 0, true, 0, 0, 0, 0, 0, 0, 0},
        {"cut below standing", 0, false, 0, 0, 0, 0, 0, MOVEFLAG_ATBALL, 0x70000},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        SetUp();
        const PitchVector aim = {0, 0, k.targetz};
        if (k.via)
            setvia(&m, &aim);
        else
            settarget(&m, &aim);
        c.chanflags |= CHAN_STEERING | CHAN_MAYTURN;
        c.showflags = 0;
        m.velocity = {k.speed, 0, 0, k.facing};
        m.course = m.facing = k.facing;
        m.lookheading = k.lookheading;
        m.twist = 0;
        m.gait = k.gait;
        m.sidestep = k.sidestep;
        m.moveflags = k.flags;
        m.ballspeedcut = k.ballspeedcut;
        m.turnerror = 99;

        MoverRecord o = m;
        MotionChannel oc{};
        oc.chanflags = c.chanflags;
        o.channel = &oc;
        o.movestatus = 0;
        const int turning = turnmover(&o, 2);
        speedmover(&o, 2, turning);

        stepmover(&m, 2);
        EXPECT_EQ(m.course, o.course);
        EXPECT_EQ(m.facing, o.facing);
        EXPECT_EQ(m.twist, o.twist);
        EXPECT_EQ(m.gait, o.gait);
        EXPECT_EQ(m.sidestep, o.sidestep);
        EXPECT_EQ(m.animfacing, o.animfacing);
        EXPECT_EQ(m.animcourse, o.animcourse);
        EXPECT_EQ(m.turnerror, o.turnerror);
        EXPECT_EQ(m.octant, o.octant);
        EXPECT_EQ(m.velocity.distance, o.velocity.distance);
        EXPECT_EQ(m.velocity.dx, o.velocity.dx);
        EXPECT_EQ(m.velocity.dz, o.velocity.dz);
        EXPECT_EQ(m.velocity.heading, o.velocity.heading);
        EXPECT_EQ(m.x16, o.x16);
        EXPECT_EQ(m.z16, o.z16);
        const uint8_t stepbits = MOVESTATUS_GAITLIMIT | MOVESTATUS_SPRINTING | MOVESTATUS_LOOKING | MOVESTATUS_FOLLOWED;
        EXPECT_EQ(m.movestatus & stepbits, o.movestatus & stepbits);
        EXPECT_EQ(c.showflags & SHOW_RECHOOSE, oc.showflags & SHOW_RECHOOSE);
    }
}

TEST_F(Mover, SidewaysAndBackwardsAreLimitedToFive)
{
    for (int32_t gait : {1, 2}) {
        SCOPED_TRACE(gait);
        SetUp();
        const PitchVector far = {0, 0, 5000};
        settarget(&m, &far);
        m.runspeed = m.basespeed = 0xA0000;   // 10.0
        m.gait = gait;
        m.velocity.distance = 0x50000;
        speedmover(&m, 2, 0);
        EXPECT_EQ(m.velocity.distance, 0x50000);
        EXPECT_TRUE(m.movestatus & MOVESTATUS_GAITLIMIT);
    }
}

TEST_F(Mover, OvershootingPlacesHimOnTheTargetOrTheViaPoint)
{
    // The target 5 ahead, running at 6.0: he runs past it in both axes and is
    // placed on it, stopped.
    const PitchVector target = {4, 0, 4};
    settarget(&m, &target);
    m.course = m.facing = 128;
    m.velocity.distance = m.runspeed = 0x60000;
    m.moveflags = MOVEFLAG_NOTURNANIM;
    stepmover(&m, 2);
    EXPECT_EQ(m.x, 4);
    EXPECT_EQ(m.z, 4);
    EXPECT_EQ(m.velocity.distance, 0);

    // The same with a via point: placed on it, and on toward the target.
    SetUp();
    const PitchVector goal = {2000, 0, 2000};
    settarget(&m, &goal);
    EXPECT_EQ(setvia(&m, &target), 1);
    m.course = m.facing = 128;
    m.velocity.distance = m.runspeed = 0x60000;
    m.moveflags = MOVEFLAG_NOTURNANIM;
    stepmover(&m, 2);
    EXPECT_EQ(m.x, 4);
    EXPECT_EQ(m.z, 4);
    EXPECT_TRUE(m.movestatus & MOVESTATUS_VIAREACHED);
    EXPECT_EQ(m.aim, &m.target);
    EXPECT_EQ(m.aimflags & MOVERAIM_VIA, 0);
}

TEST_F(Mover, TheKeeperIsKeptInHisArea)
{
    const PitchGeometry& g = matchstate.pitch;
    const int32_t back = g.halflength - 32, front = g.halflength - 864 + 32, wide = g.penaltyareahalfwidth - 32;
    const struct {
        PitchVector in, out;
        int changed;
    } cases[] = {
        {{0, 0, g.halflength - 100}, {0, 0, g.halflength - 100}, 0},
        {{0, 0, 0}, {0, 0, front}, 1},
        {{0, 0, -10}, {0, 0, -front}, 1},
        {{5000, 0, -g.halflength}, {wide, 0, -back}, 1},
        {{-5000, 0, g.halflength + 50}, {-wide, 0, back}, 1},
    };
    for (const auto& k : cases) {
        PitchVector p = k.in;
        EXPECT_EQ(keepinarea(&m, &p), k.changed);
        EXPECT_EQ(p.x, k.out.x);
        EXPECT_EQ(p.z, k.out.z);
    }
}

TEST_F(Mover, PushesAreRefusedWhileSteeringAndGlideInAnimationMode)
{
    EXPECT_EQ(setpush(&m, 10, 0, 4), 0);   // steering
    c.chanflags = 0;
    EXPECT_EQ(setpush(&m, 10, 0, 0), 0);
    EXPECT_EQ(setpush(&m, 0, 0, 4), 0);
    ASSERT_EQ(setpush(&m, 10, -6, 4), 1);
    EXPECT_EQ(m.pushvx, 0x28000);
    EXPECT_EQ(m.pushvz, -0x18000);
    stepmover(&m, 2);
    EXPECT_EQ(m.x, 5);
    EXPECT_EQ(m.z, -3);
    EXPECT_EQ(m.pushticks, 2);
    stepmover(&m, 4);
    EXPECT_EQ(m.x, 10);
    EXPECT_EQ(m.z, -6);
    EXPECT_EQ(m.pushticks, 0);
}

TEST_F(Mover, FacingTheBallAndLookHeadings)
{
    m.facing = 0;
    m.toball.heading = 85;
    EXPECT_EQ(isfacingball(&m), 1);
    m.toball.heading = -86;
    EXPECT_EQ(isfacingball(&m), 0);
    m.facing = 500;
    m.toball.heading = -500;   // 24 apart across the wrap
    EXPECT_EQ(isfacingball(&m), 1);

    m.lookheading = 77;
    setlookvector(&m, 0, 0);
    EXPECT_EQ(m.lookheading, 77);
    setlookvector(&m, -100, 0);
    EXPECT_EQ(m.lookheading, -256);
    const PitchVector here = {m.x, 0, m.z};
    setlookpoint(&m, &here);
    EXPECT_EQ(m.lookheading, -256);
}

// The vector to the ball is measured after every step; while neither he nor
// the ball moves its heading is kept from the step before, so each row steps
// twice and the heading must be the measured one both times. The last row
// is the cleared vector's own difference: the ball on a mover that has never
// measured it.
TEST_F(Mover, TheVectorToTheBallFollowsTheBallAndHoldsWhileAllStandStill)
{
    struct Row {
        PitchVector ball;
        bool cleared;
    };
    const Row rows[] = {
        {{0, 0, 3000}, false}, {{-700, 0, 3000}, false}, {{-700, 0, -12}, false},
        {{5, 0, 0}, false},    {{0, 0, 0}, false},       {{0, 0, 0}, true},
    };
    for (const Row& r : rows) {
        aiball.position = r.ball;
        if (r.cleared)
            m.toball = {};
        for (int step = 0; step < 2; ++step) {
            stepmover(&m, 2);
            const int32_t dx = r.ball.x - m.x, dz = r.ball.z - m.z;
            EXPECT_EQ(m.toball.dx, dx);
            EXPECT_EQ(m.toball.dz, dz);
            EXPECT_EQ(m.toball.distance, calcapproxlength(dx, dz));
            EXPECT_EQ(m.toball.heading, calcheading(dx, dz)) << r.ball.x << "," << r.ball.z << " step " << step;
        }
    }
}

}
