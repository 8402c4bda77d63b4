/*
 * Adds rectangles to the dirty list and checks what it keeps. All four edges are inclusive, so 0
 * to 100 spans 101 pixels. The tests share one global list, made and freed around each of them.
 * Fixed cases compare the exact entries, while the random one paints added and listed rectangles
 * into two screen bitmaps. The list is exact and free of overlaps until it runs full, when it
 * gives up exactness for one rectangle around everything.
 */
#include <gtest/gtest.h>

#include <random>
#include <set>
#include <tuple>
#include <vector>

#include "fe/engine/dirtyrects.h"

namespace {

using Rect = std::tuple<int, int, int, int>;

// Copies the entries into a set, so the tests do not depend on their order in the list.
std::set<Rect> listed()
{
    const DirtyRect* e;
    const int n = getdirtyrects(&e);
    std::set<Rect> out;
    for (int i = 0; i < n; i++)
        out.insert({e[i].left, e[i].top, e[i].right, e[i].bottom});
    return out;
}

struct Dirty : ::testing::Test {
    void SetUp() override { initdirtyrects(FEDIRTY_ENTRIES); }
    void TearDown() override { freedirtyrects(); }
};

TEST_F(Dirty, AnOverlapAddsOnlyWhatIsNew)
{
    adddirtyrect(0, 0, 100, 100);
    adddirtyrect(50, 50, 150, 150);
    // Only the new part of the second rectangle is stored, in two pieces: the strip right of x 100
    // at full height, and what is left below y 100.
    EXPECT_EQ(listed(), (std::set<Rect>{{0, 0, 100, 100}, {101, 50, 150, 150}, {50, 101, 100, 150}}));
}

TEST_F(Dirty, InsideChangesNothingAndCoveringReplaces)
{
    adddirtyrect(10, 10, 20, 20);
    adddirtyrect(40, 10, 50, 20);
    adddirtyrect(12, 12, 15, 15);
    adddirtyrect(30, 30, 20, 40);   // right < left
    adddirtyrect(0, 50, 10, 40);    // top > bottom
    EXPECT_EQ(listed(), (std::set<Rect>{{10, 10, 20, 20}, {40, 10, 50, 20}}));
    // One rectangle over both entries replaces them instead of being cut up around them.
    adddirtyrect(0, 0, 60, 30);
    EXPECT_EQ(listed(), (std::set<Rect>{{0, 0, 60, 30}}));
}

TEST_F(Dirty, RectanglesAreCutToTheScreen)
{
    adddirtyrect(-99, -5, 20, 10);
    adddirtyrect(600, 470, 700, 500);
    adddirtyrect(-50, 0, -1, 10);   // wholly off
    EXPECT_EQ(listed(), (std::set<Rect>{{0, 0, 20, 10}, {600, 470, 639, 479}}));
}

// Random rectangles against a bitmap of the screen: the list stays disjoint,
// covers exactly what was added, and a full list keeps every pixel.
TEST_F(Dirty, TheListIsDisjointAndItsUnionExact)
{
    // The fixed seed makes a failing round repeatable.
    std::mt19937 random(83);
    for (int round = 0; round < 40; round++) {
        SCOPED_TRACE(round);
        cleardirtyrects();
        std::vector<uint8_t> want(FEDIRTY_WIDTH * FEDIRTY_HEIGHT, 0);
        // Near a full list a piece may make it collapse: from then on the
        // list need only hold every pixel.
        bool nearfull = false;
        // Short rounds test exactness; long ones are there to fill the list.
        const int adds = round < 20 ? 30 : 400;
        for (int i = 0; i < adds; i++) {
            const int l = int(random() % 700) - 30, t = int(random() % 540) - 30;
            // Every third round draws wide rectangles, up to 159 added to the left edge, the
            // others at most 19. Many hang over the screen's edge.
            const int r = l + int(random() % (round % 3 ? 20 : 160)), b = t + int(random() % 120);
            adddirtyrect(l, t, r, b);
            for (int y = std::max(t, 0); y <= std::min(b, 479); y++)
                for (int x = std::max(l, 0); x <= std::min(r, 639); x++)
                    want[size_t(y) * 640 + x] = 1;
            const DirtyRect* e;
            const int n = getdirtyrects(&e);
            ASSERT_LE(n, FEDIRTY_ENTRIES);
            nearfull = nearfull || n >= FEDIRTY_ENTRIES - 8;
        }
        const DirtyRect* e;
        const int n = getdirtyrects(&e);
        std::vector<uint8_t> got(want.size(), 0);
        for (int k = 0; k < n; k++) {
            ASSERT_LE(e[k].left, e[k].right);
            ASSERT_LE(e[k].top, e[k].bottom);
            ASSERT_GE(e[k].left, 0);
            ASSERT_LE(e[k].right, 639);
            for (int y = e[k].top; y <= e[k].bottom; y++)
                for (int x = e[k].left; x <= e[k].right; x++) {
                    // A pixel already painted belongs to an earlier entry.
                    ASSERT_EQ(got[size_t(y) * 640 + x], 0) << "entries overlap at " << x << "," << y;
                    got[size_t(y) * 640 + x] = 1;
                }
        }
        // Makes sure the long rounds really reach the full-list case.
        if (adds > 100) {
            EXPECT_TRUE(nearfull);
        }
        if (!nearfull) {
            EXPECT_EQ(got, want);
        } else {
            for (size_t p = 0; p < want.size(); p++)
                ASSERT_TRUE(!want[p] || got[p]) << "pixel lost at " << p % 640 << "," << p / 640;
        }
    }
}

TEST_F(Dirty, AFullListBecomesOneRectangleAroundAll)
{
    // Two pixels wide and four apart, these never overlap, so each takes its own entry.
    for (int i = 0; i < FEDIRTY_ENTRIES; i++)
        adddirtyrect(i * 4, i % 7, i * 4 + 1, i % 7);
    const DirtyRect* e;
    ASSERT_EQ(getdirtyrects(&e), FEDIRTY_ENTRIES);
    // One more than fits: the result spans from the first rectangle's corner to 610, 410.
    adddirtyrect(600, 400, 610, 410);
    EXPECT_EQ(listed(), (std::set<Rect>{{0, 0, 610, 410}}));
}

}  // namespace
