// Pass and shot option rating on the 22-player fixture.
#include <gtest/gtest.h>
#include <vector>
#include "match/passrating.h"
#include "match/teamsearch.h"
#include "teamfixture.h"

namespace {

using teamfixture::place;
using teamfixture::player;

struct PassRating : ::testing::Test {
    void SetUp() override
    {
        teamfixture::resetfordecisions();
    }
    static void refresh() { teamfixture::refreshtables(); }
    const PitchGeometry& g = matchstate.pitch;
};

TEST_F(PassRating, PassKindByDepthAngleAndPlace)
{
    PlayerContext* p = player(0, 5);
    const int32_t q = g.pitchlength / 4;
    struct Case {
        int32_t passerz, x, angle, depth, distance, kind;
    } cases[] = {
        // Outside the attacking third.
        {0, 0, 0, -q - 1, 2000, 0},
        {0, 1200, 0, -q - 1, 2000, 1},
        {0, 0, 170, 0, 500, 0},
        {0, 0, 171, 0, 500, 1},
        {0, 0, 384, 0, 500, 2},
        {0, 0, 300, 0, 623, 1},
        {0, 0, 300, 0, 624, 2},
        {0, 0, 0, q, 500, 2},
        {0, 1200, 285, q, 500, 2},
        {0, 1200, 284, q, 500, 1},
        // Inside it (side 0 attacks +z; the passer at 1000).
        {1000, 0, 0, -855, 300, 2},
        {1000, 0, 0, -856, 300, 0},
        {1000, 1056, 0, -1000, 300, 1},
        {1000, 0, 300, -(g.halflength - 864) - 1, 300, 0},
        {1000, 0, 170, -1000, 300, 0},
        {1000, 0, 171, -1000, 300, 1},
    };
    for (const Case& c : cases) {
        place(p, 0, c.passerz);
        EXPECT_EQ(aipasskind(p, c.x, c.angle, c.depth, c.distance), c.kind)
            << "passer z " << c.passerz << " x " << c.x << " angle " << c.angle << " depth " << c.depth;
    }
}

TEST(PassSafety, LoftAndGroundCurves)
{
    struct Loft {
        int32_t a, b, c, v;
    } lofts[] = {
        {100, 100, 50, 50},   {100, 159, 50, 50},   {100, 400, 500, 60},  {100, 500, 200, 100},
        {100, 300, 200, 73},  {100, 160, 50, 68},   {400, 100, 500, 40},  {400, 100, 300, 26},
        {500, 100, 50, 0},    {400, 200, 50, 13},
    };
    for (const Loft& l : lofts)
        EXPECT_EQ(ailoftsafety(l.a, l.b, l.c), l.v) << l.a << " " << l.b << " " << l.c;
    struct Ground {
        int32_t m, own, v;
    } grounds[] = {{0, 0, 50}, {0, 1, 50}, {60, 0, 100}, {30, 0, 75}, {90, 1, 75}, {-75, 0, 28},
                   {-149, 0, 6}, {-150, 0, 5}, {180, 1, 100}};
    for (const Ground& gr : grounds)
        EXPECT_EQ(aigroundsafety(gr.m, gr.own), gr.v) << gr.m << " " << gr.own;
}

TEST(ShotRating, KeeperBeatFactorBands)
{
    // body 20, reach 60: quarter steps of 10.
    const int32_t cases[][2] = {{60, 100}, {90, 100}, {20, 20}, {0, 20}, {50, 80}, {39, 40}, {40, 60}, {49, 60}};
    for (const auto& c : cases)
        EXPECT_EQ(aikeeperbeatfactor(c[0], 20, 60), c[1]) << c[0];
}

TEST(ShotRating, ArcsineTableAndZoneAngle)
{
    EXPECT_EQ(ASINTABLE[5], 2);
    EXPECT_EQ(ASINTABLE[511], 246);
    EXPECT_EQ(aiasin(65536), 256);
    EXPECT_EQ(aiasin(-65536), -256);
    EXPECT_EQ(aiasin(32768), 85);   // asin(1/2) is a twelfth of a turn
    EXPECT_EQ(aiacos(0), 256);
    EXPECT_EQ(zoneangle(96, 96), 256);
    EXPECT_EQ(zoneangle(-96, 96), -256);
    EXPECT_EQ(zoneangle(96, 192), 85);
}

TEST_F(PassRating, OpponentInTheLaneStopsOnlyALongPass)
{
    PlayerContext* p = player(0, 5);
    PlayerContext* r = player(0, 6);
    PlayerContext* o = player(1, 5);
    place(p, 0, 0);
    place(o, 0, 200);
    PassOption opts[11];
    PassChoice bykind[3], overall;
    for (int32_t d : {1200, 1500}) {
        place(r, 0, d);
        refresh();
        airatepasses(p, opts, bykind, &overall);
        EXPECT_EQ(opts[6].score, 0) << d;
    }
    place(r, 0, 800);
    refresh();
    airatepasses(p, opts, bykind, &overall);
    EXPECT_GT(opts[6].safety, 0);
    EXPECT_GT(opts[6].score, 0);
    EXPECT_EQ(opts[6].lift, 0);
    // Farther than 240 from the passer the same opponent only lifts it.
    place(o, 0, 300);
    place(r, 0, 1300);
    refresh();
    airatepasses(p, opts, bykind, &overall);
    EXPECT_GT(opts[6].score, 0);
    EXPECT_GT(opts[6].lift, 0);
    // Beyond the receiver, on the same line, he is not in the lane at all.
    place(o, 0, 1400);
    refresh();
    airatepasses(p, opts, bykind, &overall);
    EXPECT_GT(opts[6].score, 0);
    EXPECT_EQ(opts[6].lift, 0);
}

TEST_F(PassRating, LongBackPassScoresNothing)
{
    PlayerContext* p = player(0, 5);
    PlayerContext* r = player(0, 6);
    place(p, 0, 0);
    PassOption opts[11];
    PassChoice bykind[3], overall;
    place(r, 0, -(g.pitchlength / 4) - 50);
    refresh();
    airatepasses(p, opts, bykind, &overall);
    EXPECT_EQ(opts[6].kind, 2);
    EXPECT_EQ(opts[6].score, 0);
    place(r, 0, -300);
    refresh();
    airatepasses(p, opts, bykind, &overall);
    EXPECT_EQ(opts[6].kind, 2);
    EXPECT_GT(opts[6].score, 0);
    EXPECT_EQ(bykind[2].best, 6);
}

TEST_F(PassRating, EqualScoresPickTheLaterMateAndOthersGetNothing)
{
    PlayerContext* p = player(0, 5);
    place(p, 0, 0);
    place(player(0, 7), -500, 500);
    place(player(0, 8), 500, 500);
    place(player(0, 0), 0, 300);                      // the keeper
    place(player(0, 9), g.halfwidth + 10, 400);       // over the touchline
    place(player(0, 10), 100, g.halflength + 10);     // over the goal line
    refresh();
    PassOption opts[11];
    PassChoice bykind[3], overall;
    airatepasses(p, opts, bykind, &overall);
    ASSERT_GT(opts[7].score, 0);
    EXPECT_EQ(opts[7].score, opts[8].score);
    EXPECT_EQ(overall.best, 8);
    EXPECT_EQ(bykind[0].best, 8);
    for (int i : {0, 5, 9, 10}) {
        EXPECT_EQ(opts[i].score, 0) << i;
        EXPECT_EQ(opts[i].safety, 0) << i;
        EXPECT_EQ(opts[i].kind, 0) << i;
    }
    // Nobody to pass to: every index names option 0.
    place(player(0, 7), 20000, 20000);
    place(player(0, 8), 20000, 20000);
    refresh();
    airatepasses(p, opts, bykind, &overall);
    EXPECT_EQ(overall.best, 0);
    EXPECT_EQ(overall.clean, 0);
}

TEST_F(PassRating, ShotRangeLimits)
{
    PlayerContext* s = player(0, 9);
    ShotOption shots[SHOTOPTIONS];
    // Even a weak shooter, whose range is short of the limit, is not rated
    // from beyond it.
    for (uint8_t power : {uint8_t(0), uint8_t(10), uint8_t(19)}) {
        s->matchrec->skills[15] = power;
        place(s, 0, g.halflength - 1800);
        refresh();
        EXPECT_EQ(airateshots(s, shots), 0);
        for (const ShotOption& o : shots)
            EXPECT_EQ(o.score, 0) << int(power);
    }
    s->matchrec->skills[15] = 10;
    place(s, 0, g.halflength - 1000);
    refresh();
    airateshots(s, shots);
    EXPECT_EQ(shots[4].chance, 75);   // the centre of the goal, beyond 864
    place(s, 0, g.halflength - 600);
    refresh();
    const int32_t best = airateshots(s, shots);
    EXPECT_EQ(shots[4].chance, 100);
    // From straight in front the two outer targets rate alike; the first wins.
    EXPECT_EQ(shots[0].score, shots[2].score);
    EXPECT_GT(shots[0].score, 0);
    for (int i = 0; i < SHOTOPTIONS; i++)
        EXPECT_LE(shots[i].score, shots[best].score);
    for (int i = 0; i < best; i++)
        EXPECT_LT(shots[i].score, shots[best].score);
}

TEST_F(PassRating, OutfieldBlockerStopsTheShot)
{
    PlayerContext* s = player(0, 9);
    place(s, 0, g.halflength - 600);
    place(player(1, 4), 0, g.halflength - 500);   // right in front of him
    refresh();
    ShotOption shots[SHOTOPTIONS];
    EXPECT_EQ(airateshots(s, shots), 0);
    for (const ShotOption& o : shots)
        EXPECT_EQ(o.chance, 0);
}

TEST_F(PassRating, SafetyRacesTheOpponentTheNearestSearchFinds)
{
    // A short ground pass: its safety races the receiver against the
    // opponent nearest the target, who must be the one aifindnearest picks
    // (the grounded and the excluded skipped, the first of equals, nobody
    // 65535 or more away). Each case has a slow near opponent and a fast
    // farther one, so racing the wrong one changes the figure.
    PlayerContext* p = player(0, 5);
    PlayerContext* r = player(0, 6);
    const PitchVector target = {0, 0, 600};
    constexpr int32_t BEYOND = 70000;
    struct Opp {
        int i;
        int32_t x, z, speed;
        uint32_t flags;
    };
    struct Case {
        const char* what;
        int32_t receiverz;
        std::vector<Opp> opps;
    } cases[] = {
        {"nearest", 500, {{3, 0, 800, 2, 0}, {4, 0, 840, 4, 0}}},
        {"nearest later in the list", 500, {{4, 0, 800, 2, 0}, {3, 0, 840, 4, 0}}},
        {"nearest grounded", 500, {{3, 0, 800, 2, PFLAG_GROUNDED}, {4, 0, 840, 4, 0}}},
        {"nearest excluded", 500, {{3, 0, 800, 2, PFLAG_EXCLUDED}, {4, 0, 840, 4, 0}}},
        {"equals: the first", 500, {{3, -200, 600, 2, 0}, {4, 200, 600, 4, 0}}},
        {"equals: the first, fast", 500, {{3, -200, 600, 4, 0}, {4, 200, 600, 2, 0}}},
        {"just in reach", 552, {{3, 0, 600 + 65534, 4, 0}}},
        {"just out of reach", 552, {{3, 0, 600 + 65535, 4, 0}}},
    };
    for (const Case& c : cases) {
        for (int i = 0; i < TEAMPLAYERS; i++) {
            place(player(1, i), BEYOND, BEYOND);
            player(1, i)->flags = 0;
        }
        place(p, 0, 0);
        place(r, 0, c.receiverz);
        for (const Opp& o : c.opps) {
            place(player(1, o.i), o.x, o.z);
            player(1, o.i)->mover.basespeed = o.speed * FX_ONE;
            player(1, o.i)->flags = o.flags;
        }
        refresh();
        TargetVector range{};
        const PitchVector from = {0, 0, 0};
        calcrange(&from, &target, &range);
        int32_t lift = -1;
        const int32_t safety = aipasssafety(p, r, &target, &range, &lift);
        EXPECT_EQ(lift, 0) << c.what;
        // The same pass with only the searched-for opponent left in reach;
        // with nobody found, it races as if an opponent as fast as the
        // receiver stood four times as far from the target as he does.
        const PlayerContext* pick = aifindnearest(&target, nullptr, &matchstate.teams[1], SEARCH_NOKEY);
        for (int i = 0; i < TEAMPLAYERS; i++)
            if (player(1, i) != pick)
                place(player(1, i), BEYOND, BEYOND);
        if (!pick) {
            PlayerContext* stand = player(1, 0);
            place(stand, 0, target.z + 4 * (target.z - c.receiverz));
            stand->mover.basespeed = r->mover.basespeed;
            stand->flags = 0;
        }
        refresh();
        EXPECT_EQ(safety, aipasssafety(p, r, &target, &range, &lift)) << c.what;
    }
}

TEST_F(PassRating, OneViewServesShotsThenPassesAsFreshOnesDo)
{
    // A decision rates shots and passes through one view of the opponents,
    // filled by whichever asks first: the ratings must be those of views
    // made afresh for each.
    PlayerContext* p = player(0, 9);
    const int32_t z = g.halflength - 900;
    const int32_t mates[][3] = {{2, -900, -600}, {3, 700, -700}, {4, 1500, z}, {6, -300, 1700}, {7, 600, 2000},
                                {8, -1200, z - 300}, {10, 250, g.halflength - 500}};
    place(p, 100, z);
    for (const auto& m : mates)
        place(player(0, m[0]), m[1], m[2]);
    const int32_t opps[][3] = {{0, 0, g.halflength - 40}, {2, 120, g.halflength - 760}, {3, -200, 900},
                               {4, 800, z + 20}, {5, -700, g.halflength - 1100}, {6, 900, 0}, {7, 0, -2000}};
    for (const auto& o : opps)
        place(player(1, o[0]), o[1], o[2]);
    for (int i = 8; i < TEAMPLAYERS; i++)
        place(player(1, i), -1500 + 300 * i, g.halflength - 300);
    refresh();
    PassOption fresh[11], shared[11];
    ShotOption freshshots[SHOTOPTIONS], sharedshots[SHOTOPTIONS];
    PassChoice bykind[2][3], overall[2];
    airandomseed(3);
    const int32_t freshbest = airateshots(p, freshshots);
    airatepasses(p, fresh, bykind[0], &overall[0]);
    airandomseed(3);
    OpponentView view(p);
    const int32_t sharedbest = airateshots(view, sharedshots);
    airatepasses(view, shared, bykind[1], &overall[1]);
    EXPECT_EQ(freshbest, sharedbest);
    for (int i = 0; i < SHOTOPTIONS; i++)
        EXPECT_EQ(freshshots[i].score, sharedshots[i].score) << "shot " << i;
    int rated = 0, lofted = 0;
    for (int i = 0; i < 11; i++) {
        EXPECT_EQ(fresh[i].score, shared[i].score) << "mate " << i;
        EXPECT_EQ(fresh[i].safety, shared[i].safety) << "mate " << i;
        EXPECT_EQ(fresh[i].lift, shared[i].lift) << "mate " << i;
        rated += fresh[i].score > 0;
        lofted += fresh[i].lift > 0;
    }
    EXPECT_EQ(overall[0].best, overall[1].best);
    EXPECT_EQ(overall[0].clean, overall[1].clean);
    // The fixture rates several passes, some over an opponent in the lane.
    EXPECT_GE(rated, 3);
    EXPECT_GE(lofted, 1);
}

} // namespace
