// The goalkeeper's action tables measured from the data kit's animations:
// every save has its frame, reach and hand height; the cells of the goal
// mouth; the hand velocities; missing motions measured through their
// fallback without touching the constant rows.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "lib/core/memory.h"
#include "match/animation.h"
#include "match/keeper.h"
#include "match/keepertables.h"
#include "match/matchstate.h"
#include "animkit.h"
#include "teamfixture.h"
#include "testarena.h"

namespace {

#if defined(VAROVM_MOTIONGEN)

struct Kit {
    std::vector<uint8_t> bank, block;
    std::vector<uint8_t> nodive;   // the same table with 209 (row 655's save) without a motion
};

const Kit& tablekit()
{
    static const Kit k = [] {
        Kit out;
        animkit::Kit built = animkit::build();
        if (built.block.empty())
            return out;
        out.bank = std::move(built.bank);
        out.block = std::move(built.block);
        std::vector<PlayerAnimRecord> records;
        std::vector<std::string> names;
        if (!readanimblock(out.block.data(), uint32_t(out.block.size()), records, names))
            return out;
        records[209].motion.clear();
        records[209].fallback = 458;
        buildanimblock(records, names, out.nodive);
        return out;
    }();
    return k;
}

class KeeperTables : public ::testing::Test {
protected:
    void SetUp() override
    {
        closeanimations();
        const bool memory = testarenaup();
        ASSERT_TRUE(memory);
        ASSERT_FALSE(tablekit().nodive.empty());
        teamfixture::reset();
        load(tablekit().block);
    }
    void TearDown() override
    {
        closeanimations();
        pendingtrace = nullptr;
    }
    void load(const std::vector<uint8_t>& block)
    {
        closeanimations();
        ASSERT_EQ(initanimations(tablekit().bank.data(), uint32_t(tablekit().bank.size()), block.data(), uint32_t(block.size()),
                                 "aiseqs.tbi", nullptr, nullptr),
                  1);
    }
};

TEST_F(KeeperTables, EverySaveIsMeasuredFromTheKit)
{
    measurekeepertables();
    const int32_t halfwidth = matchstate.pitch.goalhalfwidth;
    int moving = 0;
    for (int i = 0; i < DIVEROWCOUNT; i++) {
        const DiveRow& r = keeperdiverows()[i];
        EXPECT_EQ(r.state, KEEPER_FIRSTDIVE + i);
        EXPECT_EQ(r.anim, DIVEROWS[i].anim) << r.state;   // every save has its own motion
        EXPECT_GT(r.saveframes, 0) << r.state;
        EXPECT_GE(r.reach, 0) << r.state;
        EXPECT_LE(r.reach, halfwidth) << r.state;
        EXPECT_GE(r.handheight, 0) << r.state;
        EXPECT_GE(r.cells53[0], 1) << r.state;
        EXPECT_LE(r.cells53[0], 15) << r.state;
        EXPECT_GE(r.cells53[1], 1) << r.state;
        EXPECT_LE(r.cells53[1], 15) << r.state;
        EXPECT_GE(r.cells33[0], 1) << r.state;
        EXPECT_LE(r.cells33[0], 9) << r.state;
        moving += r.handvel[0] != 0 || r.handvel[1] != 0;
        // A save to one side and its mirror cover mirrored columns of one row.
        EXPECT_EQ((r.cells53[0] - 1) / 5, (r.cells53[1] - 1) / 5) << r.state;
        EXPECT_EQ((r.cells53[0] - 1) % 5 + (r.cells53[1] - 1) % 5, 4) << r.state;
        EXPECT_EQ(r.param1, 5);
        EXPECT_EQ(r.param2, 10);
        EXPECT_EQ(r.lowsave, r.state >= 683 ? 1 : 0) << r.state;
        EXPECT_EQ(r.standsave, r.state >= 664 && r.state <= 667 ? 1 : 0) << r.state;
    }
    EXPECT_GT(moving, DIVEROWCOUNT / 2);   // the hands are on the move when the dives meet the ball
    for (int32_t s = 648; s <= 651; s++) {
        const CatchRow* c = keepercatchrow(s);
        ASSERT_NE(c, nullptr);
        EXPECT_GT(c->saveframes, 0) << s;
        EXPECT_GE(c->handheight, 0) << s;
    }
    EXPECT_GT(keeperblockrow()->saveframes, 0);
    EXPECT_GT(keepersmotherrow()->saveframes, 0);
    EXPECT_GT(keepersmotherrow()->mirrorframes, 0);
    EXPECT_EQ(keepercatchrow(647), nullptr);
    EXPECT_EQ(keeperdiverow(688), nullptr);
}

TEST_F(KeeperTables, SavesWithOneAnimationTakeTheMiddleColumn)
{
    measurekeepertables();
    for (int32_t s : {662, 663, 664, 665, 666, 667, 683, 684, 687}) {
        const DiveRow* r = keeperdiverow(s);
        EXPECT_EQ(r->cells53[0], r->cells53[1]) << s;
        EXPECT_EQ((r->cells53[0] - 1) % 5, 2) << s;
        EXPECT_EQ((r->cells33[0] - 1) % 3, 1) << s;
    }
}

TEST_F(KeeperTables, MeasuringTwiceGivesTheSameTables)
{
    measurekeepertables();
    std::vector<DiveRow> first(keeperdiverows(), keeperdiverows() + DIVEROWCOUNT);
    const CatchRow c = *keepercatchrow(650);
    const SmotherRow s = *keepersmotherrow();
    measurekeepertables();
    EXPECT_EQ(std::memcmp(first.data(), keeperdiverows(), sizeof(DiveRow) * DIVEROWCOUNT), 0);
    EXPECT_EQ(std::memcmp(&c, keepercatchrow(650), sizeof c), 0);
    EXPECT_EQ(std::memcmp(&s, keepersmotherrow(), sizeof s), 0);
}

// A save whose motion is missing is measured through its fallback (standing,
// which has no save frame: the row is marked unmeasurable); the constant row
// keeps its number, so the next match with the motion measures it again.
TEST_F(KeeperTables, AMissingMotionGoesThroughItsFallbackForOneMatchOnly)
{
    load(tablekit().nodive);
    measurekeepertables();
    const DiveRow* r = keeperdiverow(655);
    EXPECT_EQ(r->anim, 458);
    EXPECT_EQ(r->mirroranim, 210);
    EXPECT_EQ(r->saveframes, -1);
    EXPECT_EQ(r->reach, -1);
    EXPECT_EQ(r->handheight, -1);
    EXPECT_EQ(DIVEROWS[3].anim, 209);
    load(tablekit().block);
    measurekeepertables();
    EXPECT_EQ(r->anim, 209);
    EXPECT_GT(r->saveframes, 0);
}

TEST_F(KeeperTables, MeasuringClearsThePlans)
{
    keeperplans(0).divestate = 660;
    keeperplans(1).catches[2].used = 0;
    keeperplans(1).rush.plan.serial = 4;
    measurekeepertables();
    for (int t = 0; t < 2; t++) {
        EXPECT_EQ(keeperplans(t).divestate, -1);
        EXPECT_EQ(keeperplans(t).cell, -1);
        EXPECT_EQ(keeperplans(t).rush.plan.serial, -1);
        for (const KeeperCatchPlan& c : keeperplans(t).catches)
            EXPECT_EQ(c.used, 1);
    }
}

// A reach beyond the post (here a narrow goal) puts the save in the
// outermost columns, never outside the grid.
TEST_F(KeeperTables, CellsStayInTheGridWhenTheReachPassesThePost)
{
    int32_t reach = 0, h = 0;
    ASSERT_GT(probeanim(224, 0, ANIMTIME_STRIKE, 0, 1, &reach, &h), 0);
    matchstate.pitch.goalhalfwidth = reach / 3;
    uint8_t a = 0, b = 0;
    savecells(224, 225, 3, 5, &a, &b);
    EXPECT_EQ((a - 1) / 5, (b - 1) / 5);
    EXPECT_EQ((a - 1) % 5, 4);
    EXPECT_EQ((b - 1) % 5, 0);
    savecells(224, 225, 3, 3, &a, &b);
    EXPECT_EQ((a - 1) % 3, 2);
    EXPECT_EQ((b - 1) % 3, 0);
}

TEST_F(KeeperTables, NoVelocityWithoutAnEarlierFrame)
{
    int32_t x = 1, y = 1, z = 1;
    handvelocity(458, &x, &y, &z);   // standing: no save frame
    EXPECT_EQ(x | y | z, 0);
}

#endif

}  // namespace
