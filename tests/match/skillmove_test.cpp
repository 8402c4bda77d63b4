// Skill-move choice on the 22-player fixture.
#include <gtest/gtest.h>
#include "match/skillmove.h"
#include "teamfixture.h"

namespace {

using teamfixture::place;
using teamfixture::player;

struct SkillMove : ::testing::Test {
    void SetUp() override
    {
        teamfixture::resetinplay();
        p = player(0, 7);
        c = player(1, 7);
        place(p, 0, 0);
        p->mover.facing = p->mover.course = 0;
        c->state = 0;
    }
    PlayerContext* p = nullptr;
    PlayerContext* c = nullptr;
};

TEST_F(SkillMove, NoFittingRowGivesNone)
{
    airandomseed(3);
    EXPECT_EQ(aichooseskillmove(p, c, 1000, 0, 0), -1);
    EXPECT_EQ(aichooseskillmove(p, c, 100, 600, 600), -1);
    EXPECT_EQ(teamfixture::drawsmade(3), 0);
}

TEST_F(SkillMove, SlidingTurnsOnlyAgainstASlidingChallengerAt32To160)
{
    // Wide on the pitch only the two sliding rows can fit a challenger
    // this far round to the side.
    const int32_t wide = matchstate.pitch.halfwidth * 9 / 10;
    struct Case {
        int32_t state, distance, a, kind;
    } cases[] = {
        {256, 100, -200, 527}, {256, 100, 200, 526}, {256, 32, -200, 527}, {256, 160, 200, 526},
        {256, 31, -200, -1},   {256, 161, -200, -1}, {257, 100, -200, -1},  {0, 100, 200, -1},
    };
    place(p, wide, 0);
    for (const Case& k : cases) {
        c->state = k.state;
        EXPECT_EQ(aichooseskillmove(p, c, k.distance, k.a, 0), k.kind)
            << "state " << k.state << " distance " << k.distance << " a " << k.a;
    }
}

TEST_F(SkillMove, TwoFittingRowsAreEquallyLikely)
{
    // In the middle a sliding challenger fits the sliding turn and the
    // turn-away; each call draws once per fitting row.
    c->state = 256;
    airandomseed(11);
    int turns = 0, aways = 0;
    const int calls = 2000;
    for (int i = 0; i < calls; i++) {
        const int32_t k = aichooseskillmove(p, c, 100, -200, 0);
        turns += k == 527;
        aways += k == KICKKIND_TURNAWAY;
    }
    EXPECT_EQ(turns + aways, calls);
    EXPECT_GT(turns, calls * 4 / 10);
    EXPECT_GT(aways, calls * 4 / 10);
    EXPECT_EQ(teamfixture::drawsmade(11), 2 * calls);
}

TEST_F(SkillMove, WrappingWindowsHoldBothEnds)
{
    // Rows 4 and 5 want the challenger facing back at him: b beyond 469 on
    // either side; the heading window is plain.
    airandomseed(5);
    for (int32_t b : {500, -500}) {
        const int32_t k = aichooseskillmove(p, c, 70, 0, b);
        EXPECT_TRUE(k == 106 || k == 107) << b;
    }
    EXPECT_EQ(aichooseskillmove(p, c, 70, 0, 469), -1);
    EXPECT_EQ(aichooseskillmove(p, c, 70, 0, 0), -1);
}

TEST_F(SkillMove, TurnAwayBySideOfTheGoal)
{
    struct Case {
        int32_t side, facing, left, kind;
    } cases[] = {
        {0, 0, 1, 111},   {0, 0, 0, 110},   {0, 924, 1, 109}, {0, 924, 0, 112},
        {0, 600, 1, 117}, {0, 600, 0, 116}, {1, 512, 1, 111}, {1, 400, 0, 112},
        {1, 0, 1, 117},
    };
    for (const Case& k : cases) {
        p->team->side = k.side;
        p->mover.facing = k.facing;
        EXPECT_EQ(aiturnawaykind(p, k.left), k.kind) << k.side << " " << k.facing << " " << k.left;
    }
}

} // namespace
