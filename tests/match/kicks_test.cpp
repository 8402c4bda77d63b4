// Kicks by kind on the 22-player pitch: the tables, the clamps, the goal
// aims with their draws, the pass lead, the kick range and the zones.
#include <gtest/gtest.h>

#include <vector>

#include "match/ball.h"
#include "match/kicks.h"
#include "match/matchstats.h"
#include "match/restarts.h"
#include "match/strike.h"
#include "teamfixture.h"

using namespace teamfixture;

namespace {

class Kicks : public ::testing::Test {
protected:
    PlayerContext* p = nullptr;
    PlayerMatchRecord rec{};

    void SetUp() override
    {
        resetinplay();
        p = player(0, 5);
        rec = PlayerMatchRecord{};
        p->matchrec = &rec;
        place(p, 0, 500);
        setball(0, 0, 500);
    }
    void TearDown() override { pendingtrace = nullptr; }
};

TEST_F(Kicks, TablesFollowThePitch)
{
    for (uint32_t size = 0; size <= 4; size++) {
        aisetpitchsize(size);
        const int32_t L = matchstate.pitch.halflength;
        EXPECT_EQ(GOALGRID[0].x, -192);
        EXPECT_EQ(GOALGRID[0].y, 120);
        EXPECT_EQ(GOALGRID[4].x, 0);
        EXPECT_EQ(GOALGRID[4].y, 76);
        EXPECT_EQ(GOALGRID[8].x, 192);
        EXPECT_EQ(GOALGRID[8].y, 0);
        // Entry 0 is the centre of the grid, entry n one step in pitch
        // direction n; the column on the kicker's side lies 416 out.
        EXPECT_EQ(KICKZONES[0][0].z, L - 400);
        EXPECT_EQ(KICKZONES[0][0].x, 0);
        EXPECT_EQ(KICKZONES[0][1].x, 416);    // +x
        EXPECT_EQ(KICKZONES[0][3].z, L - 560);   // -z
        EXPECT_EQ(KICKZONES[0][7].z, L - 240);   // +z
        EXPECT_EQ(KICKZONES[0][5].x, -544);   // -x
        EXPECT_EQ(KICKZONES[1][0].z, -(L - 400));
        EXPECT_EQ(KICKZONES[1][7].z, -(L - 560));   // +z is towards the centre at the other end
        EXPECT_EQ(KICKZONES[2][1].x, 544);
        EXPECT_EQ(KICKZONES[2][5].x, -416);
        EXPECT_EQ(KICKZONES[3][8].x, 544);
        EXPECT_EQ(KICKZONES[3][8].z, -(L - 560));   // +x+z from the centre of the far grid
        for (const auto& q : KICKZONES)
            for (const PitchVector& z : q)
                EXPECT_EQ(z.y, 0);
    }
}

TEST_F(Kicks, ClearanceFromTheOwnHalf)
{
    place(p, 300, -800);
    setball(300, 0, -800);
    std::vector<int> seen(16, 0);
    for (uint32_t seed = 1; seed <= 200; seed++) {
        airandomseed(seed);
        TargetVector aim{};
        int32_t lift = 0, height = 0;
        aiexecutekick(p, &aim, &lift, &height, 2, KICKPOWER[18]);
        EXPECT_GE(aim.distance, 1440);
        EXPECT_LE(aim.distance, 2160);
        EXPECT_EQ((aim.distance - 1440) % 48, 0);
        EXPECT_GE(lift, 240);
        EXPECT_LE(lift, 352);
        EXPECT_EQ((lift - 240) % 16, 0);
        seen[static_cast<size_t>((aim.distance - 1440) / 48)]++;
        // The strike of kind 2 is that kick (its length measured again
        // along the rounded heading).
        airandomseed(seed);
        aikickbykind(p, nullptr, 2, 0);
        const StrikeRecord& s = p->strike;
        EXPECT_NEAR(s.aim.distance, aim.distance, 1);
        EXPECT_EQ(s.lift, lift);
        EXPECT_EQ(s.touchkind, 3);
        EXPECT_EQ(matchstate.teams[0].receiver, nullptr);
    }
    EXPECT_GT(seen[0], 0);
    EXPECT_GT(seen[15], 0);
    EXPECT_EQ(count("cmtsetplayflag"), 0);   // a clearance is no shot
    // Level with the kicker: the straighter, the nearer the kick's heading to 0.
    airandomseed(3);
    rec.skills[14] = 19;
    aikickbykind(p, nullptr, 2, 0);
    EXPECT_LE(std::abs(calcheading(p->strike.aim.dx, p->strike.aim.dz)), 2);
}

TEST_F(Kicks, DistanceClamps)
{
    struct Case {
        const char* what;
        int32_t kind, asked, restart, expect;
    } cases[] = {
        {"kind 5 to a receiver 50 away", 5, 50, RESTART_THROWIN, 192},
        {"kind 5 into space", 5, 50, RESTART_INPLAY, 1280},   // the kick range ahead
        {"kind 4 asked 5000", 4, 5000, RESTART_INPLAY, 2880},
        {"kind 4 asked 100", 4, 100, RESTART_INPLAY, 480},
        {"kind 0 asked 2000", 0, 2000, RESTART_INPLAY, 1600},
        {"kind 24 asked 100", 24, 100, RESTART_INPLAY, 480},
    };
    place(player(0, 8), 0, 550);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        matchstate.restartkind = c.restart;
        player(0, 8)->flags = c.restart == RESTART_INPLAY ? uint32_t(PFLAG_EXCLUDED) : 0u;
        const TargetVector aim = {c.asked, 0, c.asked, 0};
        aikickbykind(p, &aim, c.kind, 0);
        EXPECT_EQ(p->strike.aim.distance, c.expect);
        EXPECT_EQ(calcheading(p->strike.aim.dx, p->strike.aim.dz), 0);
    }
}

TEST_F(Kicks, LiftByKind)
{
    // Nobody to receive: passes go the kick range, the other kinds the aim.
    struct Case {
        int32_t kind, value;
        int32_t (*lift)(int32_t d, int32_t v);
    } cases[] = {
        {0, 0, [](int32_t d, int32_t) { return 96 + d / 44; }},
        {3, 0, [](int32_t d, int32_t) { return 178 + d / 3; }},
        {5, 0, [](int32_t d, int32_t) { return d / 32; }},
        {9, 40, [](int32_t, int32_t v) { return v; }},
        {10, 40, [](int32_t d, int32_t v) { return v + 128 + d / 8; }},
        {12, 40, [](int32_t d, int32_t v) { return v + 128 + d / 8; }},
        {13, 40, [](int32_t, int32_t v) { return v; }},
        {24, 0, [](int32_t d, int32_t) { return 133 + d / 14; }},
        {-1, 0, [](int32_t d, int32_t) { return 133 + d / 14; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        const TargetVector aim = {960, 0, 960, 0};
        aikickbykind(p, &aim, c.kind, c.value);
        EXPECT_EQ(p->strike.lift, c.lift(p->strike.aim.distance, c.value));
    }
    EXPECT_EQ(p->strike.aim.distance, 960);
    // Kinds 15 and 16 divide by a draw.
    for (uint32_t seed = 1; seed <= 10; seed++) {
        airandomseed(seed);
        const int32_t r = static_cast<int32_t>(airandom()) & 127;
        airandomseed(seed);
        const TargetVector aim = {960, 0, 960, 0};
        aikickbykind(p, &aim, 16, 0);
        EXPECT_EQ(p->strike.lift, 142 + p->strike.aim.distance / (r + 3)) << seed;
    }
    // Kinds 19 and 20 divide by 14 scaled with the kick power factor; a
    // factor that makes it 0 adds nothing.
    place(player(0, 9), 0, 1300);
    p->actwork[0] = 2 * 65536;
    aikickbykind(p, nullptr, 19, 0);
    EXPECT_EQ(p->strike.lift, 133 + p->strike.aim.distance / 28);
    p->actwork[0] = 0;
    aikickbykind(p, nullptr, 19, 0);
    EXPECT_EQ(p->strike.lift, 133);
}

TEST_F(Kicks, PassToTheReceiversLead)
{
    PlayerContext* r = player(0, 8);
    place(r, 0, 1500);
    r->mover.course = 0;
    // Kind 4 with an aim looks for him at the aim's distance.
    const TargetVector aim = {1000, 0, 1000, 0};
    aikickbykind(p, &aim, 4, 0);
    EXPECT_EQ(matchstate.teams[0].receiver, r);
    // Lead 0 in mode 3: 1000 x 0.25 x 1.25 ahead of him.
    EXPECT_EQ(p->strike.aim.dz, 1000 + 313);
    EXPECT_EQ(p->strike.aim.dx, 0);
    EXPECT_EQ(p->strike.target[2], 500 + 1313);
    EXPECT_EQ(p->strike.target[1], 0);
}

TEST_F(Kicks, NoLeadAtThrowInsCornersAndFreeKicks)
{
    PlayerContext* r = player(0, 8);
    place(r, 200, 1500);
    r->mover.course = 0;
    for (int32_t kind : {int32_t(RESTART_THROWIN), int32_t(RESTART_CORNER), int32_t(RESTART_FREEKICK), int32_t(RESTART_INPLAY)}) {
        SCOPED_TRACE(kind);
        matchstate.restartkind = kind;
        for (int lead = 0; lead < 2; lead++) {
            int32_t d = -1, g = -1;
            aipasslead(p, r, 0, lead, &d, &g);
            if (kind == RESTART_INPLAY) {
                EXPECT_GT(d, 0);
                continue;
            }
            EXPECT_EQ(d, 0);
            EXPECT_EQ(g, 0);
            TargetVector aim{};
            EXPECT_EQ(aipasstarget(p, lead, &aim, 0, r), r);
            EXPECT_EQ(aim.dx, 200);   // to his feet
            EXPECT_EQ(aim.dz, 1000);
        }
    }
}

TEST_F(Kicks, PassLeadRows)
{
    PlayerContext* r = player(0, 8);
    struct Case {
        const char* what;
        int32_t kx, kz, rx, rz, course, mode;
        int lead;
        int32_t d, g;
    } cases[] = {
        {"back pass near his own goal", 0, -1800, 0, -2100, 100, 0, 0, 48, 100},
        {"back pass further up", 0, 600, 0, -400, 100, 0, 0, 128, 100},
        {"forward, lead 0, running away", 0, 0, 0, 800, 0, 0, 0, 400, 0},
        {"forward, lead 0, running back", 0, 0, 0, 800, 512, 0, 0, 80, 0},
        {"forward, lead 0, mode 1", 0, 0, 0, 800, 0, 1, 0, 250, 0},
        {"forward, lead 1, straight", 0, 0, 0, 1000, 0, 0, 1, 960, 0},
        {"forward, lead 1, mode 3", 0, 0, 0, 1000, 0, 3, 1, 800, 0},
        {"forward, lead 1, square", 0, 0, 1000, 0, 0, 0, 1, 500 + (1000000 >> 12), 0},
        {"forward, lead 1, course across", 0, 0, 1000, 0, 256, 0, 1, (500 + (1000000 >> 12)) / 2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        place(p, c.kx, c.kz);
        place(r, c.rx, c.rz);
        r->mover.course = c.course;
        int32_t d = -1, g = -1;
        aipasslead(p, r, c.mode, c.lead, &d, &g);
        EXPECT_EQ(d, c.d);
        EXPECT_EQ(g, c.g);
    }
    // Back across the pitch to a receiver in the other half: 0.375.
    place(p, 0, 1000);
    place(r, 500, 0);
    r->mover.course = 0;
    {
        const PitchVector a = {0, 0, 1000}, b = {500, 0, 0};
        TargetVector v;
        calcdistanceexact(&a, &b, &v);
        int32_t d = 0, g = 0;
        aipasslead(p, r, 0, 1, &d, &g);
        EXPECT_EQ(d, std::clamp(fxmul(v.distance, 24576), 240, 800));
    }
    // A team move's runner always gets a lead.
    place(p, 0, 0);
    place(r, 0, 1000);
    r->mover.course = 0;
    r->flags |= PFLAG_TEAMMOVE;
    matchstate.teams[0].teammove = 3;
    int32_t d = 0, g = 0;
    aipasslead(p, r, 0, 0, &d, &g);
    EXPECT_EQ(d, 960);
}

TEST_F(Kicks, KickRange)
{
    const int32_t W = matchstate.pitch.halfwidth, L = matchstate.pitch.halflength;
    struct Case {
        const char* what;
        int32_t x, z, heading, mode, expect;
    } cases[] = {
        {"400 from the touch line", W - 400, 0, 256, 0, 32},
        {"300 from the touch line", W - 300, 0, 256, 0, 1280},
        {"1000 from the touch line", W - 1000, 0, 256, 0, 552},
        {"the other touch line", -W + 1000, 0, -256, 0, 552},
        {"far along the pitch", 0, 0, 0, 0, 1280},
        {"towards the goal line", 0, L - 1000, 0, 0, 552},
        {"towards the own goal line", 0, -L + 400, 512, 0, 32},
        // On the goal line that the heading's z boundary names, straight
        // across: the touch line is the boundary.
        {"on a goal line straight across", W - 1000, -L, 256, 0, 552},
        {"on the other goal line", -W + 1000, L, -256, 1, 552},
        {"mode 2", W - 400, 0, 256, 2, 1600},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        place(p, c.x, c.z);
        EXPECT_EQ(aikickrange(p, c.heading, c.mode), c.expect);
    }
    PlayerContext* k = player(0, 0);
    k->matchrec = &rec;
    rec.skills[15] = 9;
    EXPECT_EQ(aikickrange(k, 0, 0), 25 * 16 + 560);
    EXPECT_EQ(aikickrange(k, 0, 2), 25 * 16 + 1440);
}

TEST_F(Kicks, ZonesComeWithTheKicker)
{
    place(p, 100, 1000);
    place(player(0, 9), 0, 1300);
    place(player(0, 10), 0, 2000);
    TargetVector aim{};
    // The computer draws the direction: seed until it gives the centre.
    uint32_t seed = 1;
    for (;; seed++) {
        airandomseed(seed);
        if (airandom() % 9 == 0)
            break;
    }
    airandomseed(seed);
    EXPECT_EQ(aizonetarget(p, &aim), player(0, 9));
    EXPECT_EQ(aim.dz, 1320 - 1000);
    EXPECT_EQ(aim.dx, -100);
    // Nearer the goal than 720 the zones stay where they are.
    place(p, 100, 2000);
    ControllerRecord pad{};
    pad.player = p;
    pad.direction = 0;
    p->control = &pad;
    aizonetarget(p, &aim);
    EXPECT_EQ(aim.dz, matchstate.pitch.halflength - 400 - 2000);
    // With a controller the stick's direction picks the zone.
    pad.direction = 1;
    aizonetarget(p, &aim);
    EXPECT_EQ(aim.dx, 416 - 100);
}

TEST_F(Kicks, PerfectAccuracyHasNoSpread)
{
    // Skill 19: spread 1, or 2 once in 32: no error of direction or
    // distance, and a height error of at most 18 x distance / 1600.
    rec.skills[14] = 19;
    const PitchVector from = {0, 0, 500};
    const int32_t line = matchstate.pitch.halflength;
    for (uint32_t seed = 1; seed <= 300; seed++) {
        SCOPED_TRACE(seed);
        airandomseed(seed);
        airandom();
        airandom();
        const bool doubled = (airandom() & 31) == 0;
        airandomseed(seed);
        TargetVector aim{};
        int32_t lift = 0, height = 0;
        aiexecutekick(p, &aim, &lift, &height, 1, 65536);
        bool matched = false;
        for (int col = 0; col < 3; col++) {
            const PitchVector q = {GOALGRID[col].x, 0, line};
            TargetVector t;
            calcdistanceexact(&from, &q, &t);
            TargetVector expect;
            calcpolar(t.distance, calcheading(t.dx, t.dz), &expect);
            if (aim.dx == expect.dx && aim.dz == expect.dz && aim.distance == t.distance) {
                matched = true;
                const int32_t slack = 18 * t.distance / 1600;
                const bool row = std::abs(height - 120) <= slack || std::abs(height - 76) <= slack ||
                                 std::abs(height) <= slack;
                EXPECT_TRUE(row) << height;
            }
        }
        EXPECT_TRUE(matched || doubled) << aim.dx << " " << aim.dz;
        EXPECT_EQ(lift, -1);
    }
}

// Each mode's draws, in order, from seed 7: the next draw after the call
// shows how many it made, and what it made of them is checked where it
// shows in the result.
class GoalAim : public Kicks {
protected:
    std::vector<int32_t> draws;
    TargetVector aim{};
    int32_t lift = 0, height = 0;

    void SetUp() override
    {
        Kicks::SetUp();
        airandomseed(7);
        for (int i = 0; i < 40; i++)
            draws.push_back(static_cast<int32_t>(airandom()));
    }
    // Runs the mode from seed 7 and returns the number of draws it made.
    int run(int32_t mode, int32_t factor = 65536)
    {
        airandomseed(7);
        aiexecutekick(p, &aim, &lift, &height, mode, factor);
        const int32_t next = static_cast<int32_t>(airandom());
        for (int n = 0; n < 40; n++)
            if (draws[static_cast<size_t>(n)] == next)
                return n;
        return -1;
    }
    // Spread of the kicker's skill 14 at factor 1.0, before the doubling.
    int32_t spread() const
    {
        const int32_t e = fxmul(ACCURACY[rec.skills[14]], 65536);
        return std::max(e + (e >> 2), 1);
    }
};

TEST_F(GoalAim, SequenceFromSeedSeven)
{
    rec.skills[14] = 10;   // spread 26 + 6 = 32
    const int32_t* r = draws.data();
    const int32_t e = spread();
    ASSERT_EQ(e, 32);
    ASSERT_NE(r[2] & 31, 0);   // no doubling from seed 7 in these modes

    // Mode 0: slot class, slot, doubling, two direction draws, three
    // height draws and the small one, the sign.
    EXPECT_EQ(run(0), 10);
    const bool sideslot = (r[0] & 127) <= 100;
    const int32_t slot = sideslot ? SIDESLOTS[r[1] % 6] : CENTRESLOTS[r[1] % 3];
    const int32_t a = r[3] % e - r[4] % e;
    int32_t s2 = r[5] % e + r[6] % e + r[7] % e + (r[8] & 15);
    if (r[9] % 3 != 0)
        s2 = -s2;
    {
        const PitchVector q = {GOALGRID[slot].x, 0, matchstate.pitch.halflength};
        const PitchVector from = {0, 0, 500};
        TargetVector t;
        calcdistanceexact(&from, &q, &t);
        const int32_t distance = t.distance + t.distance * a / 1440;
        EXPECT_EQ(aim.distance, distance);
        EXPECT_EQ(height, GOALGRID[slot].y + distance * s2 / 1600);
        EXPECT_EQ(lift, -1);
    }
    // Mode 1 is the same.
    EXPECT_EQ(run(1), 10);
    // Mode 3 lifts the ball; it draws the same.
    EXPECT_EQ(run(3), 10);
    EXPECT_EQ(lift, std::clamp(std::max(height, 48) + (aim.distance >> 3), 160, 480));
    // Mode 4: one more draw, unused, and a longer kick.
    EXPECT_EQ(run(4), 11);
    EXPECT_EQ(lift, -1);
    // Mode 2: no slot, the lift and the length drawn at the end.
    EXPECT_EQ(run(2), 10);
    EXPECT_EQ(lift, (r[8] & 7) * 16 + 240);
    EXPECT_EQ(aim.distance, (r[9] & 15) * 48 + 1440);
    EXPECT_EQ(count("cmtsetplayflag"), 4);
    // Mode 6: a side slot, no doubling draw.
    EXPECT_EQ(run(6), 8);
    // Mode 5: as mode 0, the low slots also drawn down.
    EXPECT_EQ(run(5), slot >= 6 ? 11 : 10);
    // Mode 7 without a keeper to aim from: mode 0, draw for draw.
    EXPECT_EQ(run(0), 10);
    const TargetVector mode0 = aim;
    const int32_t height0 = height;
    EXPECT_EQ(run(7), 10);
    EXPECT_EQ(aim.dx, mode0.dx);
    EXPECT_EQ(aim.dz, mode0.dz);
    EXPECT_EQ(height, height0);
    EXPECT_EQ(lift, -1);
    // Mode 7 with one: the mode draw first.
    PlayerContext* keeper = player(1, 0);
    matchstate.teams[1].setpieceholders[0] = keeper;
    place(keeper, 10, 2500);
    const int32_t m7 = run(7);
    // The mode, a slot (the keeper stands within 32 of the middle), then as
    // mode 0 or, one in 16, mode 4.
    EXPECT_EQ(m7, (r[0] & 127) < 8 ? 11 : 10);
}

TEST_F(GoalAim, ControllerPicksTheSlot)
{
    ControllerRecord pad{};
    pad.player = p;
    pad.options = 1;
    pad.direction = 2;   // +x-z
    p->control = &pad;
    rec.skills[14] = 19;
    run(0);
    // Side 0 outside a shoot-out: slot 8, the bottom right.
    const PitchVector from = {0, 0, 500}, q = {GOALGRID[8].x, 0, matchstate.pitch.halflength};
    TargetVector t;
    calcdistanceexact(&from, &q, &t);
    EXPECT_EQ(aim.distance, t.distance);
    EXPECT_GT(aim.dx, 0);
    matchstate.teams[0].side = 1;
    matchstate.teams[1].side = 0;
    place(p, 0, -500);
    setball(0, 0, -500);
    run(0);
    EXPECT_GT(aim.dx, 0);   // DIRSLOTS1: slot 2, the top right
    EXPECT_LT(aim.dz, 0);
}

TEST_F(GoalAim, ShotFromTheGoalLineAimsPastIt)
{
    rec.skills[14] = 19;
    const int32_t L = matchstate.pitch.halflength;
    place(p, 100, L - 100);
    setball(100, 0, L - 100);
    run(0);
    EXPECT_GT(aim.dz, 130);   // 160 on from him, where the line is 100 away
}

} // namespace
