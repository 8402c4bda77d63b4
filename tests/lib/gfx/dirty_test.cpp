// The dirty-zone manager copying a memory drawing window into a memory
// window that stands as the display, compared pixel by pixel.
#include "lib/gfx/dirty.h"

#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include "lib/gfx/lines.h"
#include "lib/reportcases.h"
#include "lib/gfx/winpixels.h"
#include "lib/gfx/rowspace.h"
#include "lib/gfx/wins.h"

namespace {

struct Clip {
    int minx, miny, maxx, maxy;
    bool operator==(const Clip&) const = default;
};

std::vector<Clip> calls;

// Records where it was asked to clean, then cleans like the default.
void recordingcallback()
{
    const WindowRecord* w = getcurrentwindowrec();
    calls.push_back({w->minx, w->miny, w->maxx, w->maxy});
    fillrect(w->minx, w->miny, w->maxx - w->minx, w->maxy - w->miny, 0);
}

constexpr int W = 32, H = 20;

class Zones : public RowSpaceTest {
protected:
    WindowRecord* draw = nullptr;
    WindowRecord* screen = nullptr;
    void SetUp() override
    {
        RowSpaceTest::SetUp();
        calls.clear();
        draw = createwindow(W, H, 8, 0);
        screen = createwindow(W, H, 8, 0);
        ASSERT_TRUE(draw && screen);
        fill(screen, 0, 0, W, H, 0);
        *getdisplaywindowrec() = *screen;
        setcurrentwindow(draw);
    }
    void TearDown() override
    {
        zonefree();
        *getdisplaywindowrec() = WindowRecord{};
        RowSpaceTest::TearDown();
    }
    static void fill(WindowRecord* w, int x, int y, int width, int height, uint32_t v)
    {
        for (int j = y; j < y + height; ++j)
            for (int i = x; i < x + width; ++i)
                setraw(w, i, j, v);
    }
    // Draws into the drawing window and records the zone, as drawing code does.
    void paint(int x, int y, int width, int height, uint32_t v)
    {
        fill(draw, x, y, width, height, v);
        zonerect(x, y, width, height);
    }
    // The screen holds `inside` in the rectangle and `outside` elsewhere.
    void expectscreen(int x, int y, int width, int height, uint32_t inside, uint32_t outside)
    {
        for (int j = 0; j < H; ++j)
            for (int i = 0; i < W; ++i) {
                const bool in = i >= x && i < x + width && j >= y && j < y + height;
                ASSERT_EQ(rawpixel(screen, i, j), in ? inside : outside) << i << "," << j;
            }
    }
    // Runs the two whole-window start-up flips and one quiet one.
    void settle()
    {
        zoneflip();
        zoneflip();
        zoneflip();
        calls.clear();
        fill(screen, 0, 0, W, H, 0);
    }
};

TEST_F(Zones, FirstTwoFlipsCopyEverythingAndCallBackOnce)
{
    zoneinit(recordingcallback, 8);
    fill(draw, 0, 0, W, H, 5);
    zoneflip();
    expectscreen(0, 0, W, H, 5, 5);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0], (Clip{0, 0, W, H}));
    // The callback cleaned the drawing window; the second flip copies it all again.
    EXPECT_EQ(rawpixel(draw, 17, 11), 0u);
    fill(draw, 0, 0, W, H, 6);
    paint(2, 2, 3, 3, 6);
    zoneflip();
    expectscreen(0, 0, W, H, 6, 6);
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[1], (Clip{0, 0, W, H}));
    // The current window is given back with its own clip rectangle.
    EXPECT_EQ(getcurrentwindowrec()->maxx, W);
    EXPECT_EQ(getcurrentwindowrec()->maxy, H);
}

TEST_F(Zones, ZoneIsCopiedInItsFrameAndTheNext)
{
    zoneinit(recordingcallback, 8);
    settle();
    paint(3, 4, 5, 6, 7);
    zoneflip();
    expectscreen(3, 4, 5, 6, 7, 0);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0], (Clip{3, 4, 8, 10}));
    // Frame k + 1 repairs the zone from the drawing window (cleaned to 0 by
    // the callback, then drawn over without recording a zone).
    fill(draw, 0, 0, W, H, 9);
    zoneflip();
    expectscreen(3, 4, 5, 6, 9, 0);
    EXPECT_EQ(calls.size(), 1u);
    // Frame k + 2 copies nothing.
    fill(draw, 0, 0, W, H, 1);
    zoneflip();
    expectscreen(3, 4, 5, 6, 9, 0);
}

TEST_F(Zones, OverlappingZonesSplitIntoDisjointParts)
{
    zoneinit(recordingcallback, 8);
    settle();
    paint(0, 0, 10, 10, 4);
    paint(5, 5, 10, 10, 4);
    zoneflip();
    const Zone* merged = nullptr;
    ASSERT_EQ(getmergedzones(&merged), 3);
    const Zone expect[] = {{0, 0, 9, 9}, {5, 10, 14, 14}, {10, 5, 14, 9}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(merged[i].minx, expect[i].minx) << i;
        EXPECT_EQ(merged[i].miny, expect[i].miny) << i;
        EXPECT_EQ(merged[i].maxx, expect[i].maxx) << i;
        EXPECT_EQ(merged[i].maxy, expect[i].maxy) << i;
    }
    for (int j = 0; j < H; ++j)
        for (int i = 0; i < W; ++i) {
            const bool in = (i < 10 && j < 10) || (i >= 5 && i < 15 && j >= 5 && j < 15);
            ASSERT_EQ(rawpixel(screen, i, j), in ? 4u : 0u) << i << "," << j;
        }
}

TEST_F(Zones, MergedOverflowFallsBackToWholeWindow)
{
    zoneinit(recordingcallback, 3);
    settle();
    // Two zones whose split needs four rectangles in a list of three.
    fill(draw, 0, 0, W, H, 8);
    zonerect(0, 0, 10, 10);
    zonerect(5, 5, 10, 10);
    zoneflip();
    // Frame k + 1: previous list holds both again; a third zone on top.
    zonerect(20, 15, 4, 4);
    zoneflip();
    const Zone* merged = nullptr;
    ASSERT_EQ(getmergedzones(&merged), 1);
    EXPECT_EQ(merged[0].minx, 0);
    EXPECT_EQ(merged[0].maxx, INT_MAX);
    // The callback cleaned 0..9 and 5..14 after the first flip; the second
    // copied the whole window.
    EXPECT_EQ(rawpixel(screen, 30, 1), 8u);
    EXPECT_EQ(rawpixel(screen, 7, 7), 0u);
}

TEST_F(Zones, FullCurrentListCoversTheWholeWindow)
{
    zoneinit(recordingcallback, 2);
    settle();
    fill(draw, 0, 0, W, H, 3);
    for (int k = 0; k < 5; ++k)
        zonerect(k * 6, 0, 2, 2);
    zoneflip();
    expectscreen(0, 0, W, H, 3, 3);
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0], (Clip{0, 0, 2, 2}));
    EXPECT_EQ(calls[1], (Clip{0, 0, W, H}));
}

// The whole window stored when the list was full is split around the zones
// of the next frame; a zone inside its last part ends the split.
TEST_F(Zones, AZoneAfterAWholeWindowFrameIsSplitOnce)
{
    zoneinit(recordingcallback, 2);
    settle();
    fill(draw, 0, 0, W, H, 3);
    for (int k = 0; k < 5; ++k)
        zonerect(k * 6, 0, 2, 2);
    zoneflip();
    fill(draw, 0, 0, W, H, 5);
    zonerect(4, 4, 3, 3);
    zoneflip();
    expectscreen(0, 0, W, H, 5, 5);
}

TEST_F(Zones, EmptyZonesAreHarmless)
{
    zoneinit(recordingcallback, 4);
    settle();
    fill(draw, 0, 0, W, H, 2);
    zonerect(4, 4, 0, 5);
    zonenew();
    zoneflip();
    expectscreen(0, 0, W, H, 0, 0);
    ASSERT_EQ(calls.size(), 2u);
    for (const Clip& c : calls)
        EXPECT_TRUE(c.minx >= c.maxx || c.miny >= c.maxy);
}

TEST_F(Zones, DefaultCallbackClearsTheZone)
{
    zoneinit(nullptr, 4);
    settle();
    fill(draw, 0, 0, W, H, 6);
    zonerect(1, 1, 2, 2);
    zoneflip();
    EXPECT_EQ(rawpixel(draw, 1, 1), 0u);
    EXPECT_EQ(rawpixel(draw, 2, 2), 0u);
    EXPECT_EQ(rawpixel(draw, 3, 3), 6u);
    zoneinit(recordingcallback, 4);  // a second init frees the old buffer first
    zoneflip();
    EXPECT_EQ(calls.size(), 1u);
}

TEST_F(Zones, UseBeforeInitIsFatal)
{
    static const ReportCase cases[] = {
        {[] { zonefree(); zoneflip(); }, "zoneflip - ZONE MANAGER NOT INITIALIZED.  MUST CALL zoneinit\\(\\)."},
        {[] { zonefree(); zonenew(); }, "zonenew - ZONE MANAGER NOT INITIALIZED.  MUST CALL zoneinit\\(\\)."},
        {[] { zonefree(); zoneadd(1, 1); }, "zoneadd - ZONE MANAGER NOT INITIALIZED.  MUST CALL zoneinit\\(\\)."},
    };
    expectreports(cases);
}

}  // namespace
