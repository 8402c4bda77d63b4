// Team shape: reduced and late-game shapes of computer and human teams, the
// move between lines, and what applying a shape sets.
#include "match/teamshape.h"

#include <gtest/gtest.h>

#include <vector>

#include "match/formation.h"
#include "teamfixture.h"

namespace {

using namespace teamfixture;

std::vector<int> lines(const TeamShape& s)
{
    return {s.keeper, s.sweeper, s.defence, s.midfield, s.attack};
}

class Shape : public testing::Test {
protected:
    void SetUp() override
    {
        reset();
        aiclearlatemodes();
        matchstate.periodlength = 2700;
    }
    MatchTeamBlock& b = matchstate.teams[0];
};

TEST_F(Shape, ComputerTeamLosesPlayersByItsRemovalOrder)
{
    struct Case {
        int32_t shape, players;
        uint32_t against;
        std::vector<int> expect;
    } cases[] = {
        {5, 10, 0, {1, 0, 4, 4, 1}},   // not losing: an attacker goes
        {5, 10, 1, {1, 0, 4, 3, 2}},   // losing: a midfielder
        {5, 9, 0, {1, 0, 4, 4, 0}},
        {0, 8, 1, {1, 0, 3, 3, 1}},
        {14, 4, 0, {1, 0, 2, 1, 0}},
        {14, 6, 0, {1, 0, 1, 1, 2}},
    };
    for (const Case& c : cases) {
        matchstate.score[1] = c.against;
        aicomputershape(0, c.shape, c.players);
        EXPECT_EQ(lines(aicurrentshape(b)), c.expect) << c.shape << " with " << c.players;
    }
    for (int32_t shape = 0; shape < 14; shape++) {
        aicomputershape(0, shape, 7);
        EXPECT_EQ(lines(aicurrentshape(b)), (std::vector<int>{1, 0, 2, 2, 2})) << shape;
    }
}

// In a second half the leader drops a player back and the trailer pushes
// one forward at the first shape update, once each.
TEST_F(Shape, LateGameMovesOnePlayerOnce)
{
    matchstate.periodkind = PERIOD_SECONDHALF;
    matchstate.elapsed = 100;
    matchstate.score[0] = 1;
    aicomputershape(0, 6, 11);   // 4-3-3 leading
    EXPECT_EQ(lines(aicurrentshape(b)), (std::vector<int>{1, 0, 5, 3, 2}));
    EXPECT_EQ(ailatemode(0), LATEMODE_LEADING);
    aicomputershape(0, 0, 11);   // five at the back already: nobody moves
    EXPECT_EQ(lines(aicurrentshape(b)), (std::vector<int>{1, 1, 4, 4, 1}));

    matchstate.score[1] = 2;
    aicomputershape(0, 1, 11);   // trailing: the sweeper goes up front
    EXPECT_EQ(lines(aicurrentshape(b)), (std::vector<int>{1, 0, 4, 3, 3}));
    EXPECT_EQ(ailatemode(0), LATEMODE_TRAILING);
    aicomputershape(0, 5, 11);
    EXPECT_EQ(lines(aicurrentshape(b)), (std::vector<int>{1, 0, 4, 4, 2}));

    // Not in a first half.
    aiclearlatemodes();
    matchstate.periodkind = PERIOD_FIRSTHALF;
    aicomputershape(0, 5, 11);
    EXPECT_EQ(ailatemode(0), LATEMODE_NONE);
}

TEST_F(Shape, MovingBetweenLinesKeepsTheLimits)
{
    TeamShape s = {1, 0, 4, 3, 3, 0, 0};
    aimoveplayerline(&s, 4, 3, 2, 3);
    EXPECT_EQ(lines(s), (std::vector<int>{1, 0, 5, 3, 2}));
    aimoveplayerline(&s, 4, 3, 2, 1);   // defence full, the sweeper takes one
    EXPECT_EQ(lines(s), (std::vector<int>{1, 1, 5, 2, 2}));
    aimoveplayerline(&s, 4, 3, 2, 1);   // nobody to give
    EXPECT_EQ(lines(s), (std::vector<int>{1, 1, 5, 2, 2}));
}

TEST_F(Shape, HumanTeamRaisesLinesToTheirMinimums)
{
    b.humans = 1;
    aicomputermanager(0) = 1;
    b.onpitch = 11;
    aicurrentshape(b) = {1, 0, 2, 5, 3, 0, 0};
    aiupdateshape(0);
    EXPECT_EQ(lines(aicurrentshape(b)), (std::vector<int>{1, 0, 3, 5, 2}));
    // Without automatic changes a human team's shape stays.
    aicomputermanager(0) = 0;
    aicurrentshape(b) = {1, 0, 2, 5, 3, 0, 0};
    aiupdateshape(0);
    EXPECT_EQ(lines(aicurrentshape(b)), (std::vector<int>{1, 0, 2, 5, 3}));
    // Seven players: the reduced shape.
    aicomputermanager(0) = 1;
    b.onpitch = 7;
    aiupdateshape(0);
    EXPECT_EQ(lines(aicurrentshape(b)), (std::vector<int>{1, 0, 2, 2, 2}));
}

TEST_F(Shape, ApplyingSetsSlotsCountAndStagger)
{
    aiapplyshape(0, {1, 0, 3, 4, 2, 1, 1});
    const SquadPlace* places = b.squad.places;
    const int used[FORMATION_SLOTS] = {1, 0, 0, 1, 1, 1, 0, 1, 1, 0, 1, 1, 0, 1, 0, 1, 0};
    for (int slot = 0; slot < FORMATION_SLOTS; slot++)
        EXPECT_EQ(places[slot].active, used[slot]) << slot;
    EXPECT_EQ(b.squad.count, 10);
    int32_t x, z;
    aigetstagger(0, 10, &x, &z);
    EXPECT_EQ(x, 10);
    EXPECT_EQ(z, 10);
    aigetstagger(0, 8, &x, &z);
    EXPECT_EQ(x, -10);
    EXPECT_EQ(z, -10);
    aigetstagger(0, 15, &x, &z);
    EXPECT_EQ(x, 10);
    aigetstagger(0, 9, &x, &z);
    EXPECT_EQ(x | z, 0);
    aiapplyshape(0, {1, 0, 4, 5, 3, 1, 1});
    aigetstagger(0, 9, &x, &z);
    EXPECT_EQ(z, 10);
    aigetstagger(0, 14, &x, &z);
    EXPECT_EQ(z, 10);
    aiapplyshape(0, {1, 0, 4, 4, 2, 0, 0});   // no flags: no stagger
    aigetstagger(0, 10, &x, &z);
    EXPECT_EQ(x | z, 0);
    EXPECT_EQ(aiidentityshape(9), 9);
    EXPECT_EQ(aiidentityshape(15), 0);
}

}  // namespace
