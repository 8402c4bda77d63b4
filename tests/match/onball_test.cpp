// On-ball decisions and distribution kicks on the 22-player fixture.
#include <gtest/gtest.h>
#include "match/onball.h"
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
    static void refresh() { teamfixture::refreshtables(); }
    const PitchGeometry& g = matchstate.pitch;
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

} // namespace
