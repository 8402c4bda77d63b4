// Periods, the pitch geometry and the pitch tests.
#include <gtest/gtest.h>
#include "match/fixmath.h"
#include "match/matchstate.h"

namespace {

void freshpitch(uint32_t size)
{
    matchstate.pitch = PitchGeometry{};
    matchstate.pitch.defaultvenuepoints = 1;
    aisetpitchsize(size);
}

TEST(MatchPeriods, AllPeriodsFromHalfLength)
{
    matchstate = MatchState{};
    matchstate.halflength = 45;
    airandomseed(7);   // first draw 18432 is even: team 1 kicks off first
    aisetperiods(0, 0);
    const MatchPeriod expect[5] = {{0, 2700, 0, 1}, {1, 2700, 1, 0}, {2, 900, 0, 1}, {2, 900, 1, 0}, {3, 0, 0, 1}};
    for (int i = 0; i < 5; i++) {
        EXPECT_EQ(matchstate.periods[i].kind, expect[i].kind) << i;
        EXPECT_EQ(matchstate.periods[i].length, expect[i].length) << i;
        EXPECT_EQ(matchstate.periods[i].team0side, expect[i].team0side) << i;
        EXPECT_EQ(matchstate.periods[i].kickoffteam, expect[i].kickoffteam) << i;
    }
    // The next draw is odd: team 0 kicks off; format 1 makes the extra halves kind 1.
    aisetperiods(3, 1);
    EXPECT_EQ(matchstate.periods[0].kickoffteam, 0u);
    EXPECT_EQ(matchstate.periods[2].kind, 1u);
    EXPECT_EQ(matchstate.periods[3].kind, 1u);
    // Formats above 4 act as format 0.
    aisetperiods(0, 9);
    EXPECT_EQ(matchstate.periods[2].kind, 2u);
}

TEST(MatchPeriods, SingleEntryFormats)
{
    matchstate = MatchState{};
    matchstate.halflength = 30;
    matchstate.periods[0] = {0, 1800, 1, 0};

    struct Case { uint32_t index, format; int changed; MatchPeriod expect; };
    const Case cases[] = {
        {1, 3, 1, {2, 600, 1, 0}},     // extra time copies period 0's sides ...
        {2, 3, 2, {2, 600, 1, 0}},
        {5, 3, -1, {}},                // index must be below 5
        {3, 2, 3, {3, 0, 0, 1}},       // shoot-out
        {6, 2, -1, {}},
        {4, 4, 4, {0, 3000, 0, 0}},    // practice
        {6, 4, -1, {}},
    };
    for (const Case& c : cases) {
        MatchPeriod before[6];
        for (int i = 0; i < 6; i++)
            matchstate.periods[i] = {9, 9, 9, 9};
        matchstate.periods[0] = {0, 1800, 1, 0};
        for (int i = 0; i < 6; i++)
            before[i] = matchstate.periods[i];
        aisetperiods(c.index, c.format);
        for (int i = 0; i < 6; i++) {
            const MatchPeriod& p = matchstate.periods[i];
            if (i == c.changed) {
                EXPECT_EQ(p.kind, c.expect.kind);
                EXPECT_EQ(p.length, c.expect.length);
                EXPECT_EQ(p.team0side, c.expect.team0side);
                EXPECT_EQ(p.kickoffteam, c.expect.kickoffteam);
            } else if (!(c.format == 3 && c.changed >= 0 && i == c.changed + 1)) {
                EXPECT_EQ(p.kind, before[i].kind) << c.index << "/" << c.format << " period " << i;
            }
        }
        if (c.format == 3 && c.changed >= 0) {
            // ... and the second half of extra time swaps them.
            const MatchPeriod& second = matchstate.periods[c.changed + 1];
            EXPECT_EQ(second.kind, 2u);
            EXPECT_EQ(second.team0side, 0u);
            EXPECT_EQ(second.kickoffteam, 1u);
        }
    }
}

TEST(PitchGeometry, SizeTable)
{
    struct Case { uint32_t size; int32_t width, length, index; };
    const Case cases[] = {{0, 4080, 5664, 0}, {1, 3840, 5376, 1}, {2, 3648, 5088, 2}, {3, 3600, 4800, 3},
                          {4, 3648, 5088, 4}, {5, 3648, 5088, 2}, {77, 3648, 5088, 77}};
    for (const Case& c : cases) {
        freshpitch(c.size);
        const PitchGeometry& g = matchstate.pitch;
        EXPECT_EQ(g.pitchwidth, c.width) << c.size;
        EXPECT_EQ(g.pitchlength, c.length) << c.size;
        EXPECT_EQ(g.sizeindex, c.index) << c.size;
        EXPECT_EQ(g.halflength, c.length / 2);
        EXPECT_EQ(g.penaltyareafront, c.length / 2 - 864);
        EXPECT_EQ(g.goalareafront, c.length / 2 - 288);
        EXPECT_EQ(g.surroundwidth, c.width + 2112);
        EXPECT_EQ(g.halfsurroundlength, (c.length + 2592) / 2);
        EXPECT_EQ(g.thirdlines[1], c.length / 6);
        EXPECT_EQ(g.invhalflength, 65536 / (c.length / 2));
        EXPECT_EQ(g.penaltyspots[0].z, -(c.length / 2 - 576));
        EXPECT_EQ(g.venuepoints[0].x, c.width / 2 + 720);
        EXPECT_EQ(g.venuepoints[3].z, 112);
    }
    // Size 5 keeps a size already in the block.
    freshpitch(0);
    aisetpitchsize(5);
    EXPECT_EQ(matchstate.pitch.pitchwidth, 4080);
    EXPECT_EQ(matchstate.pitch.sizeindex, 5);
}

TEST(PitchGeometry, GoalPointsAndVenue)
{
    freshpitch(2);
    const PitchGeometry& g = matchstate.pitch;
    EXPECT_EQ(g.goalpoints[1].z, 2544);
    EXPECT_EQ(g.goalpoints[2].x, -228);
    EXPECT_EQ(g.goalpoints[7].x, -1056);
    EXPECT_EQ(g.goalpoints[7].z, 2544 - 864);
    EXPECT_EQ(g.goalpoints[8].z, -(2544 - 864));
    EXPECT_EQ(g.goalpoints[10].x, -352);
    EXPECT_EQ(g.goalpoints[13].x, 352);
    // Headings from the posts out to the area corners point outward and upfield.
    EXPECT_GT(g.goalheadings[0], -256);   // end 0, left post: toward -x, +z
    EXPECT_LT(g.goalheadings[0], 0);
    EXPECT_GT(g.goalheadings[2], 0);      // end 0, right post: toward +x, +z
    EXPECT_LT(g.goalheadings[3], 512);    // end 1: toward +x, -z
    EXPECT_GT(g.goalheadings[3], 256);
    EXPECT_EQ(g.goalheadings[0], -g.goalheadings[2]);

    const PitchVector p[4] = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}, {10, 11, 12}};
    aisetpitchpoints(&p[0], &p[1], &p[2], &p[3]);
    EXPECT_EQ(g.defaultvenuepoints, 0);
    EXPECT_EQ(g.venuepoints[3].y, 11);
    aisetpitchsize(2);   // the venue's points survive a size change
    EXPECT_EQ(g.venuepoints[3].y, 11);
}

TEST(PitchGeometry, PitchTests)
{
    freshpitch(2);   // half length 2544, half width 1824, area front 1680, goal-area front 2256
    struct Case { const char* test; int end; PitchVector pos; int expect; };
    const Case cases[] = {
        {"area", 0, {0, 0, 1681}, 1},       {"area", 0, {0, 0, 1680}, 0},
        {"area", 0, {1056, 0, 2000}, 0},    {"area", 0, {1055, 0, -2000}, 1},
        {"areaofend", 1, {1056, 0, 1680}, 1}, {"areaofend", 0, {1056, 0, 1680}, 0},
        {"areaofend", 0, {-1056, 0, -1680}, 1}, {"areaofend", 1, {1057, 0, 2000}, 0},
        {"areaofend", 1, {0, 0, 2545}, 0},  {"areaofend", 1, {0, 0, 2544}, 1},
        {"goalarea", 1, {480, 0, 2256}, 1}, {"goalarea", 1, {481, 0, 2256}, 0},
        {"goalarea", 0, {0, 0, -2255}, 0},  {"goalarea", 0, {0, 0, -2256}, 1},
        {"goal", 1, {228, 152, 2544}, 1},   {"goal", 1, {228, 152, 2696}, 1},
        {"goal", 1, {229, 0, 2600}, 0},     {"goal", 1, {0, 153, 2600}, 0},
        {"goal", 1, {0, 0, 2697}, 0},       {"goal", 1, {0, 0, 2543}, 0},
        {"goal", 0, {0, 0, -2600}, 1},      {"goal", 0, {0, 0, 2600}, 0},   // the other goal
        {"pitch", 0, {1824, 0, -2544}, 1},  {"pitch", 0, {1825, 0, 0}, 0},
        {"pitch", 0, {0, 0, -2545}, 0},
    };
    for (const Case& c : cases) {
        int got = -1;
        const std::string t = c.test;
        if (t == "area") got = isinpenaltyarea(&c.pos);
        if (t == "areaofend") got = isinpenaltyareaofend(c.end, &c.pos);
        if (t == "goalarea") got = isingoalareaofend(c.end, &c.pos);
        if (t == "goal") got = isinsidegoal(c.end, &c.pos);
        if (t == "pitch") got = isonpitch(&c.pos);
        EXPECT_EQ(got, c.expect) << t << " end " << c.end << " (" << c.pos.x << "," << c.pos.y << ","
                                 << c.pos.z << ")";
    }
}

TEST(PitchGeometry, ClampsAndSpots)
{
    freshpitch(2);
    PitchVector p{5000, 9, -6000};
    clamptopitch(&p);
    EXPECT_EQ(p.x, 1824);
    EXPECT_EQ(p.z, -2544);
    EXPECT_EQ(p.y, 9);

    PitchVector goalmouth{200, 0, 2600};   // in front of a goal: untouched
    clampinsidepitch(&goalmouth);
    EXPECT_EQ(goalmouth.z, 2600);
    PitchVector wide{-213, 0, 2600};
    clampinsidepitch(&wide);
    EXPECT_EQ(wide.x, -213);
    EXPECT_EQ(wide.z, 2528);
    PitchVector far{-3000, 0, 0};
    clampinsidepitch(&far);
    EXPECT_EQ(far.x, -1808);

    PitchVector out{};
    const PitchVector q{-5, 0, 10};
    aigoalkickspot(&q, &out);
    EXPECT_EQ(out.x, -464);
    EXPECT_EQ(out.z, 2256);
    aicornerspot(&q, &out);
    EXPECT_EQ(out.x, -1808);
    EXPECT_EQ(out.z, 2516);
}

TEST(PitchGeometry, KeepOutOfPenaltyArea)
{
    freshpitch(2);   // area front 1680
    struct Case { int end; PitchVector pos; int32_t ballz; PitchVector target; PitchVector expect; };
    const Case cases[] = {
        // Running into the area of end 1 from in front: stopped at front - 32.
        {1, {0, 0, 1630}, 100, {0, 0, 2000}, {0, 0, 1648}},
        // Ball in the other half: no change.
        {1, {0, 0, 1630}, -100, {0, 0, 2000}, {0, 0, 2000}},
        // Ball on the halfway line counts as the same half.
        {1, {0, 0, 1630}, 0, {0, 0, 2000}, {0, 0, 1648}},
        // Too far from the area: no change.
        {1, {0, 0, 1500}, 100, {0, 0, 2000}, {0, 0, 2000}},
        // Beside the area running across into it: held on the widened side line.
        {1, {-1100, 0, 2000}, 100, {-500, 0, 2000}, {-1088, 0, 2000}},
        // End 0, mirrored.
        {0, {0, 0, -1630}, -100, {0, 0, -2000}, {0, 0, -1648}},
        // Running away from the area: no change.
        {1, {0, 0, 1600}, 100, {0, 0, 0}, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        aiball.position = {0, 0, c.ballz};
        PitchVector target = c.target;
        keepoutofpenaltyarea(c.end, &c.pos, &target);
        EXPECT_EQ(target.x, c.expect.x) << c.pos.x << "," << c.pos.z;
        EXPECT_EQ(target.z, c.expect.z) << c.pos.x << "," << c.pos.z;
    }
    aiball.position = {0, 0, 0};
}

} // namespace
