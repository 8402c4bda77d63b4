// The goals' net grids and their corners, the net blend tables, and the
// ripple on a lent grid.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "lib/core/timer.h"
#include "lib/gfx/palette.h"
#include "present/ball.h"
#include "present/goals.h"
#include "present/maths3d.h"
#include "present/polyengine.h"
#include "present/netripple.h"
#include "present/palettes.h"
#include "present/venue.h"
#include "scenetest.h"

namespace {

TEST(NetGrid, QuadsRunRowByRow)
{
    uint32_t p[4];
    netquadpoints(15, 16, p);
    EXPECT_EQ(p[0], 16u);
    EXPECT_EQ(p[1], 17u);
    EXPECT_EQ(p[2], 33u);
    EXPECT_EQ(p[3], 32u);
    netquadpoints(0, 3, p);
    EXPECT_EQ(p[2], 4u);
    netquadpoints(13, 3, p);   // the last quad of "net3"
    EXPECT_EQ(p[2], 23u);
}

class Nets : public scenetest::Scene {
protected:
    void SetUp() override
    {
        Scene::SetUp();
        buildnetmeshes();
    }
    void TearDown() override
    {
        freenetmeshes();
        freenetblendtables();
        Scene::TearDown();
    }
};

TEST_F(Nets, TheBallsSideAndTheKindsChooseTheGrid)
{
    ASSERT_NE(getnetmesh("net2"), nullptr);
    EXPECT_EQ(getnetmesh("net2")->meshes->polygoncount, 105);
    EXPECT_EQ(getnetmesh("net3")->meshes->polygoncount, 14);
    int32_t columns = 0, rows = 0;
    setballstate(0, 0, 0, 0);
    FVector3* grid = seednetcorners(4, &columns, &rows);
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(columns, 16);
    EXPECT_EQ(rows, 8);
    EXPECT_EQ(getnetballside(), 0);
    EXPECT_EQ(getgoalpart(0), 1);
    const FVector3* back = getnetcorners(0, NETPANEL_BACK);
    EXPECT_EQ(grid[15].x, back[1].x);
    EXPECT_EQ(grid[127].y, back[2].y);
    setballstate(0, 0, -1, 0);
    ASSERT_NE(seednetcorners(2, &columns, &rows), nullptr);
    EXPECT_EQ(columns, 3);
    EXPECT_EQ(getnetballside(), 1);
    EXPECT_EQ(getgoalpart(1), 6);
    columns = rows = -7;
    EXPECT_EQ(seednetcorners(5, &columns, &rows), nullptr);
    EXPECT_EQ(seednetcorners(0, &columns, &rows), nullptr);
    EXPECT_EQ(columns, -7);
    releasenetcorners();
    EXPECT_EQ(getnetballside(), -1);
    EXPECT_EQ(getgoalpart(0), 0);
    EXPECT_EQ(getgoalpart(1), 4);
}

// The lent grid holds world points: it is seen through the goal's view.
// Taken as the camera's space it hung in front of the camera as a pale
// panel over the grass beside the goal.
TEST_F(Nets, TheGridIsSeenThroughTheGoalsView)
{
    ASSERT_EQ(initpolyengine(2500, 1500, 1, 1, 0), 1);
    int32_t columns = 0, rows = 0;
    setballstate(0, 0, 0, 0);
    FVector3* grid = seednetcorners(4, &columns, &rows);
    ASSERT_NE(grid, nullptr);
    // A panel at the far end, upright across the pitch.
    for (int32_t r = 0; r < rows; r++)
        for (int32_t c = 0; c < columns; c++)
            grid[r * columns + c] = {float(c * 60 - 450), float(r * 40), 16000.0f};
    look(0, 200, -3000, 0, 0);
    resetpolyframe();
    drawnet(0, 4, &view);
    drawnet(1, 4, &view);   // not the ball's goal: nothing added
    const PolyEngine& e = polyengine();
    ASSERT_EQ(e.pointbase, columns * rows);
    for (int32_t i = 0; i < columns * rows; i++) {
        FVector3 seen;
        transformpoints(&view, 1, &grid[i], &seen);
        EXPECT_FLOAT_EQ(e.otpoint2[i].x, seen.x) << i;
        EXPECT_FLOAT_EQ(e.otpoint2[i].z, seen.z) << i;
    }
    // Far beyond the eye, not beside it.
    EXPECT_GT(e.otpoint2[0].z, 20000.0f);
    releasenetcorners();
}

TEST_F(Nets, GrassMapsToItselfInEveryBlendTable)
{
    uint8_t palette[768];
    for (int i = 0; i < 256; i++) {
        palette[3 * i] = uint8_t(i);
        palette[3 * i + 1] = uint8_t(255 - i);
        palette[3 * i + 2] = uint8_t(i / 2);
    }
    palette[3 * 77] = 144;
    palette[3 * 77 + 1] = 168;
    palette[3 * 77 + 2] = 101;
    setandapplypalette(0, 256, palette, PALTYPE_RGB);
    makenetblendtables();
    const uint8_t* t = getnetblendtables();
    ASSERT_NE(t, nullptr);
    for (int k = 0; k < 8; k++)
        EXPECT_EQ(t[256 * k + 77], 77) << k;
    for (int i = 0; i < 256; i++)
        EXPECT_EQ(t[i], i);
    // The strongest table moves far colours most of the way to the grass.
    EXPECT_NE(t[7 * 256 + 0], 0);
}

// ---- the ripple ------------------------------------------------------------------------------

// A 6 x 5 grid lent by a test lender: a panel in the plane z = 0, 500 wide
// and 400 high.
struct Lent {
    std::vector<FVector3> grid;
    int lends = 0, returns = 0;
    bool collinear = false;
};
Lent lent;

FVector3* lender(int32_t, int32_t, int32_t* columns, int32_t* rows)
{
    lent.lends++;
    lent.grid.assign(30, FVector3{});
    *columns = 6;
    *rows = 5;
    lent.grid[0] = {0, 400, 0};
    lent.grid[5] = {500, 400, 0};
    lent.grid[24] = lent.collinear ? FVector3{1000, 400, 0} : FVector3{0, 0, 0};
    lent.grid[29] = {500, 0, 0};
    return lent.grid.data();
}

void returner(int32_t, int32_t, int32_t, int32_t, FVector3*)
{
    lent.returns++;
}

class Ripple : public ::testing::Test {
protected:
    void SetUp() override
    {
        lent = Lent{};
        clearnetripple();
        setnetcallbacks(lender, returner);
        timerticks.store(1000);
    }
    void TearDown() override { clearnetripple(); }
};

TEST_F(Ripple, BordersNeverMoveAndTheBallPushesTheMiddle)
{
    const FVector3 ball = {250, 200, 60};
    updatenetripple(&ball, 1, NETSTATE_CONTACT);
    ASSERT_TRUE(netrippleactive());
    const std::vector<FVector3> border = lent.grid;
    for (int tick = 0; tick < 20; tick++) {
        timerticks.store(1000 + uint32_t(tick) * 3);
        const FVector3 moving = {250.0f + float(tick * 7), 200, 60};
        updatenetripple(&moving, 1, NETSTATE_CONTACT);
        for (int row = 0; row < 5; row++)
            for (int column = 0; column < 6; column++) {
                if (row != 0 && row != 4 && column != 0 && column != 5)
                    continue;
                const FVector3& p = lent.grid[size_t(row * 6 + column)];
                const FVector3& q = border[size_t(row * 6 + column)];
                ASSERT_EQ(p.x, q.x);
                ASSERT_EQ(p.y, q.y);
                ASSERT_EQ(p.z, q.z);
            }
    }
    // The flattened edges run straight between the corners.
    EXPECT_FLOAT_EQ(lent.grid[12].x, 0.0f);
    EXPECT_FLOAT_EQ(lent.grid[12].y, 200.0f);
    // Interior points left the plane.
    float most = 0;
    for (const FVector3& p : lent.grid)
        most = std::max(most, std::fabs(p.z));
    EXPECT_GT(most, 1.0f);
    // No contact: the grid goes back once.
    updatenetripple(&ball, 1, 0);
    updatenetripple(&ball, 1, 0);
    EXPECT_FALSE(netrippleactive());
    EXPECT_EQ(lent.returns, 1);
}

TEST_F(Ripple, CollinearCornersUseTheBallUnprojected)
{
    lent.collinear = true;
    // With the ball in the panel's line the offset is 0: no push and no
    // direction, so nothing moves off the flat grid.
    const FVector3 ball = {250, 400, 0};
    updatenetripple(&ball, 0, NETSTATE_CONTACT);
    ASSERT_TRUE(netrippleactive());
    const std::vector<FVector3> flat = lent.grid;
    for (const FVector3& p : lent.grid)
        EXPECT_FLOAT_EQ(p.z, 0.0f);
    // Off the line, the unprojected ball is the contact point itself: the
    // offset stays 0 too.
    const FVector3 off = {250, 300, 90};
    updatenetripple(&off, 0, NETSTATE_CONTACT);
    for (size_t i = 0; i < flat.size(); i++) {
        EXPECT_FLOAT_EQ(lent.grid[i].x, flat[i].x) << i;
        EXPECT_FLOAT_EQ(lent.grid[i].y, flat[i].y) << i;
        EXPECT_FLOAT_EQ(lent.grid[i].z, 0.0f) << i;
    }
}

TEST_F(Ripple, ANewContactRestartsThePhase)
{
    const FVector3 ball = {250, 200, 60};
    updatenetripple(&ball, 1, NETSTATE_CONTACT);
    EXPECT_EQ(netripplestart(), 1000u);
    timerticks.store(1500);
    updatenetripple(&ball, 1, NETSTATE_CONTACT);
    EXPECT_EQ(netripplestart(), 1000u);
    updatenetripple(&ball, 1, 0);
    timerticks.store(2000);
    updatenetripple(&ball, 1, NETSTATE_CONTACT);
    EXPECT_EQ(netripplestart(), 2000u);
    EXPECT_EQ(lent.lends, 2);
    // A lender with nothing to lend: inactive, asked again next frame.
    setnetcallbacks(nullptr, returner);
    updatenetripple(&ball, 1, 0);
    updatenetripple(&ball, 1, NETSTATE_CONTACT);
    EXPECT_FALSE(netrippleactive());
}

}  // namespace
