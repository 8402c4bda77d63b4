// Support runs and run targets: a supporter deep in the attacking end drops
// back, points off the pitch are replaced and clamped, a supporter beside a
// team-mate sidesteps him; the touchline chase point and the carry heading.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <set>
#include <vector>

#include "match/ball.h"
#include "match/passrating.h"
#include "match/runtarget.h"
#include "teamfixture.h"

using namespace teamfixture;

namespace {

class RunTargets : public ::testing::Test {
protected:
    void SetUp() override
    {
        resetinplay();
        apart();
        airandomseed(3);
    }

    // Everybody far from everybody in the team's tables.
    static void apart()
    {
        for (MatchTeamBlock& t : matchstate.teams)
            for (auto& row : t.matedist)
                for (int32_t& d : row)
                    d = 9999;
    }
    void TearDown() override { pendingtrace = nullptr; }

    // An opponent at a point, with the team's tables from p to him.
    PlayerContext* opponent(PlayerContext* p, int i, int32_t x, int32_t z)
    {
        PlayerContext* o = player(1 - p->team->teamindex, i);
        place(o, x, z);
        const int32_t dx = x - p->mover.x, dz = z - p->mover.z;
        p->team->oppdist[p->index][i] = calcapproxlength(dx, dz);
        p->team->oppheading[p->index][i] = calcheading(dx, dz);
        return o;
    }
};

// Deep in the attacking end with nobody around, he steps back half his run,
// for either end.
TEST_F(RunTargets, DeepSupporterDropsBackHalfHisRun)
{
    const int32_t hl = matchstate.pitch.halflength;
    for (int team = 0; team < 2; team++) {
        resetinplay();
        apart();
        PlayerContext* p = player(team, 9);
        const int32_t dir = team == 0 ? 1 : -1;
        place(p, 200, dir * (hl - 500));
        p->mover.facing = team == 0 ? 0 : 512;
        PlayerContext* l = opponent(p, 4, -1200, 0);
        PlayerContext* r = opponent(p, 5, 1200, 0);
        PitchVector point{};
        aisupporttarget(p, l, r, 300, &point);
        EXPECT_EQ(point.x, 200) << team;
        EXPECT_EQ(point.z, dir * (hl - 500 - 150)) << team;
    }
}

// A point beyond the goal line is replaced by his own position (nudged in
// from the touchline) and everything is held 288 inside the goal lines and
// 576 inside the touchlines.
TEST_F(RunTargets, OffThePitchIsReplacedAndClamped)
{
    const int32_t hw = matchstate.pitch.halfwidth, hl = matchstate.pitch.halflength;
    PlayerContext* p = player(0, 9);
    place(p, hw - 100, hl - 100);
    PitchVector point{};
    aisupporttarget(p, nullptr, nullptr, 400, &point);   // the near post, then beyond the line
    EXPECT_EQ(point.x, hw - 576);
    EXPECT_EQ(point.z, hl - 288);

    for (int i = 0; i < 50; i++) {
        place(p, (std::rand() % (2 * hw)) - hw, (std::rand() % (2 * hl)) - hl);
        PlayerContext* l = i & 1 ? opponent(p, 4, p->mover.x - 300, p->mover.z + 400) : nullptr;
        aisupporttarget(p, l, nullptr, 200 + 10 * i, &point);
        EXPECT_LE(std::abs(point.x), hw - 576) << i;
        EXPECT_LE(std::abs(point.z), hl - 288) << i;
        EXPECT_EQ(point.y, 0);
    }
}

// His point next to a team-mate: he sidesteps the team-mate (measured where
// the team-mate stands), not the opponent who shares his list index.
TEST_F(RunTargets, SupporterNextToAMateSidestepsHim)
{
    PlayerContext* p = player(0, 7);
    PlayerContext* mate = player(0, 8);
    place(p, 0, 0);
    place(mate, 0, 250);
    matchstate.teams[0].matedist[7][8] = 250;
    opponent(p, 8, 0, -3000);   // behind him, with the mate's list index
    PitchVector point{};
    aisupporttarget(p, nullptr, nullptr, 300, &point);   // toward the near post, next to the mate
    const int32_t turn = 256 - zoneangle(250, 600);
    const int32_t h = ((calcheading(point.x, point.z) + 512) & 1023) - 512;
    EXPECT_NEAR(std::abs(h), turn, 2) << point.x << " " << point.z;
    EXPECT_NEAR(calcdistance2d(point.x, point.z), 300, 2);

    // Farther than 288 from him, the mate is not sidestepped: the near post.
    matchstate.teams[0].matedist[7][8] = 288;
    aisupporttarget(p, nullptr, nullptr, 300, &point);
    const int32_t post = calcheading(-228, matchstate.pitch.halflength);
    EXPECT_NEAR(((calcheading(point.x, point.z) - post + 512) & 1023) - 512, 0, 2);
}

// The crowding test reads the whole row of the team's table: a mate near him
// is sidestepped wherever the two of them stand in the team's list (either
// end of the outfield, and either side of him), and only while the mate is
// on the pitch.
TEST_F(RunTargets, CrowdingFindsTheMateAtAnyPlaceInTheList)
{
    struct Case {
        int self, mate;
        uint32_t onpitch;
        bool sidestep;
    };
    const Case cases[] = {
        {2, 1, 11, true},  {1, 2, 11, true},  {2, 3, 11, true},   {5, 4, 11, true},  {3, 7, 11, true},
        {9, 8, 11, true},  {4, 10, 11, true}, {10, 9, 11, true},  {6, 10, 10, false}, {6, 9, 9, false},
    };
    const int32_t post = calcheading(-228, matchstate.pitch.halflength);
    for (const Case& c : cases) {
        resetinplay();
        apart();
        MatchTeamBlock& t = matchstate.teams[0];
        PlayerContext* p = player(0, c.self);
        PlayerContext* mate = player(0, c.mate);
        for (int i = 0; i < TEAMPLAYERS; i++)
            place(player(0, i), -3000 + 500 * i, -3000);   // all far away but these two
        place(p, 0, 0);
        place(mate, 0, 250);
        t.matedist[c.self][c.mate] = t.matedist[c.mate][c.self] = 250;
        t.onpitch = c.onpitch;
        PitchVector point{};
        aisupporttarget(p, nullptr, nullptr, 300, &point);
        const int32_t offpost = ((calcheading(point.x, point.z) - post + 512) & 1023) - 512;
        EXPECT_EQ(std::abs(offpost) > 8, c.sidestep) << c.self << " " << c.mate << " " << c.onpitch;
    }
}

// A support point more than about seventy degrees off straight upfield is
// given up for half the run along his facing; nearer upfield it stands, up
// to the edge of that limit and on either side, for either end. The point
// is aimed between two opponents placed either side of the direction.
TEST_F(RunTargets, PointTooFarOffUpfieldTurnsToHisFacing)
{
    struct Case {
        int32_t off;   // from straight upfield, 1024 a turn
        bool kept;
    };
    const Case cases[] = {{0, true},     {128, true},   {-128, true}, {190, true}, {-190, true},
                          {212, false}, {-212, false}, {300, false}, {512, false}};
    for (int team = 0; team < 2; team++) {
        for (const Case& c : cases) {
            resetinplay();
            apart();
            PlayerContext* p = player(team, 9);
            place(p, 0, 0);
            p->mover.facing = 300;
            const int32_t along = (team == 0 ? 0 : 512) + c.off;
            PitchVector l{}, r{};
            const PitchVector here{};
            calcpointahead(&here, &l, 1000, (along - 100) & 1023);
            calcpointahead(&here, &r, 1000, (along + 100) & 1023);
            PitchVector point{};
            aisupporttarget(p, opponent(p, 4, l.x, l.z), opponent(p, 5, r.x, r.z), 400, &point);
            const int32_t d = calcdistance2d(point.x, point.z);
            if (c.kept) {
                EXPECT_NEAR(d, 400, 2) << team << " " << c.off;
                EXPECT_NEAR(((calcheading(point.x, point.z) - along + 512) & 1023) - 512, 0, 2) << team << " " << c.off;
            } else {
                EXPECT_NEAR(d, 200, 2) << team << " " << c.off;
                EXPECT_NEAR(calcheading(point.x, point.z), 300, 2) << team << " " << c.off;
            }
        }
    }
}

// The support update's plan against the whole point worked out at once, over
// scattered layouts of both teams: bunched ones (team-mates to sidestep),
// spread ones (drop backs deep in the attacking end), near the lines (the
// limits), with no opponent, one or two beside him and now and then no run at
// all. The plan makes the same draws of the match generator, and its point is
// the whole one even after everybody has moved and faced elsewhere and the
// tables have been measured again.
TEST_F(RunTargets, PlannedSupportPointIsTheWholePoint)
{
    const int32_t hw = matchstate.pitch.halfwidth, hl = matchstate.pitch.halflength;
    std::minstd_rand gen(2024);
    const auto draw = [&gen](int32_t range) { return static_cast<int32_t>(gen() % static_cast<uint32_t>(range)); };
    const auto scatter = [&](int32_t spread) {
        const int32_t cx = draw(2 * hw) - hw, cz = draw(2 * hl) - hl;
        for (PlayerContext& q : matchstate.players) {
            place(&q, std::clamp(cx + draw(2 * spread + 1) - spread, -hw, hw),
                  std::clamp(cz + draw(2 * spread + 1) - spread, -hl, hl));
            q.mover.facing = draw(1024);
        }
        refreshtables();
    };
    struct Planned {
        SupportPlan plan;
        PitchVector whole;
    };
    const int32_t spreads[] = {250, 900, 2 * hl};
    std::set<int> kinds;
    int drawn = 0;
    for (int layout = 0; layout < 600; layout++) {
        resetinplay();
        scatter(spreads[layout % 3]);
        const int team = (layout >> 1) & 1;
        const auto opponent = [&]() { return draw(3) != 0 ? player(1 - team, draw(TEAMPLAYERS)) : nullptr; };
        std::vector<Planned> planned;
        for (int i = 1; i < TEAMPLAYERS; i++) {
            PlayerContext* p = player(team, i);
            PlayerContext* l = opponent();
            PlayerContext* r = opponent();
            if (l && r && l != r && draw(3) == 0) {
                // Nearly in line as he sees them: the choice between them is drawn.
                place(r, l->mover.x + draw(41) - 20, l->mover.z + draw(41) - 20);
                refreshtables();
            }
            const int32_t a = draw(10) == 0 ? 0 : draw(481);
            const uint32_t seed = static_cast<uint32_t>(layout * TEAMPLAYERS + i);
            airandomseed(seed);
            const uint32_t unused = airandom();
            airandomseed(seed);
            Planned one{};
            aisupporttarget(p, l, r, a, &one.whole);
            const uint32_t next = airandom();
            drawn += next != unused;
            airandomseed(seed);
            aiplansupport(p, l, r, a, &one.plan);
            EXPECT_EQ(airandom(), next) << layout << " " << i;
            kinds.insert(one.plan.kind);
            planned.push_back(one);
        }
        scatter(spreads[(layout + 1) % 3]);
        for (const Planned& one : planned) {
            const PitchVector point = aisupportpoint(one.plan);
            EXPECT_EQ(point.x, one.whole.x) << layout;
            EXPECT_EQ(point.y, 0) << layout;
            EXPECT_EQ(point.z, one.whole.z) << layout;
        }
    }
    // Every kind of plan met, and runs that drew.
    EXPECT_EQ(kinds.size(), 5u);
    EXPECT_GT(drawn, 0);
}

// Near a touchline the chaser meets the ball from inside; away from the
// lines there is no special point.
TEST_F(RunTargets, ChasePointNearTheTouchline)
{
    const int32_t hw = matchstate.pitch.halfwidth;
    PlayerContext* p = player(0, 6);
    place(p, hw - 300, 0);
    p->mover.target = {hw - 200, 0, 0};   // running out toward the line
    setball(hw - 60, 0, 0);
    PitchVector point{};
    int32_t direct = -1;
    EXPECT_EQ(aichasepoint(p, nullptr, &point, &direct), 1);
    EXPECT_EQ(direct, 0);
    EXPECT_EQ(point.x, hw - 60 + 112);   // toward the touchline
    EXPECT_EQ(point.z, -112);            // toward him (his z is not beyond the ball's)

    setball(0, 0, 0);
    EXPECT_EQ(aichasepoint(p, nullptr, &point, &direct), 0);
    EXPECT_EQ(direct, 1);
    EXPECT_EQ(point.x, 0);
}

// Without an opposing chaser the carry heading is straight at the attacked
// goal; a chaser ahead turns it aside, never back toward him.
TEST_F(RunTargets, CarryHeadingAvoidsTheChaser)
{
    PlayerContext* p = player(1, 6);   // side 1 attacks toward negative z
    place(p, 0, 0);
    matchstate.teams[0].chaser = nullptr;
    EXPECT_EQ(aicarryheading(p), 512);
    PlayerContext* c = player(0, 4);
    place(c, 60, -150);
    matchstate.teams[0].chaser = c;
    matchstate.teams[1].oppdist[6][4] = calcapproxlength(60, -150);
    matchstate.teams[1].oppheading[6][4] = calcheading(60, -150);
    const int32_t h = aicarryheading(p);
    const int32_t fromchaser = std::abs(((h - calcheading(60, -150) + 512) & 1023) - 512);
    EXPECT_GE(fromchaser, 85);
}

} // namespace
