/*
 * Checks the match view against two 640 by 480 memory windows that stand in for the back page and
 * the screen. A test sets the view's size, calls the view code, then reads single pixels back to
 * see what was cleared, copied or left. The pixel values tell them apart: 7 is an untouched back
 * page, 9 an untouched screen and 0 an erased spot.
 */
#include "present/view.h"

#include <gtest/gtest.h>

#include "lib/core/memory.h"
#include "lib/core/threads.h"
#include "lib/gfx/dirty.h"
#include "lib/gfx/display.h"
#include "lib/gfx/project3d.h"
#include "lib/gfx/wins.h"
#include "lib/korven/korven.h"
#include "present/display.h"
#include "testarena.h"

namespace {

// At file scope because the flip hook is a lambda without captures; SetUp sets it back to 0 for
// each test.
int flips = 0;

// The back page and the screen as memory windows; page flips are counted.
class View : public ::testing::Test {
protected:
    WindowRecord* back = nullptr;
    WindowRecord* screen = nullptr;
    void SetUp() override
    {
        ASSERT_TRUE(testarenaup());
        setrowspacewords(ROWSPACE_WORDS);
        initrow();
        back = createwindow(640, 480, 8, 0);
        screen = createwindow(640, 480, 8, 0);
        ASSERT_TRUE(back && screen);
        *getbackwindowrec() = *back;
        *getdisplaywindowrec() = *screen;
        // The two records are copies that share their pixels with `back` and `screen`, so what the
        // view code writes through them shows up in pixel().
        zoneinit(nullptr, 32);
        flips = 0;
        korvenpagefliphook = [] { flips++; };
        use3dcard = 0;
        displaysettings.width = 640;
        displaysettings.height = 480;
        displaysettings.bpp = 8;
        // Tests that never call resizeview rely on this leaving the full 640 by 480 view.
        initmatchview();
        fill(back, 7);
        fill(screen, 9);
    }
    void TearDown() override
    {
        freematchframewindow();
        korvenpagefliphook = nullptr;
        use3dcard = 0;
        zonefree();
        nullwindow();
        *getbackwindowrec() = WindowRecord{};
        *getdisplaywindowrec() = WindowRecord{};
        freefallbackwindow();
        freerowspace();
    }
    static uint8_t pixel(const WindowRecord* w, int x, int y) { return w->base[w->rows[y] + w->columns[x]]; }
    static void fill(WindowRecord* w, uint8_t v)
    {
        for (int y = 0; y < 480; y++)
            for (int x = 0; x < 640; x++)
                w->base[w->rows[y] + w->columns[x]] = v;
    }
};

// The view is centred and keeps the 4:3 shape: at 90 percent it is 624 by 468, so x is (640 - 624)
// / 2 = 8 and y is (480 - 468) / 2 = 6. Right and bottom are exclusive, 8 + 624 = 632.
TEST_F(View, SizesFromTheTable)
{
    const struct {
        int32_t percent;
        ViewRect rect;
    } cases[] = {
        {100, {0, 0, 640, 480, 0, 640, 0, 480}},
        {95, {0, 0, 640, 480, 0, 640, 0, 480}},
        {90, {8, 6, 624, 468, 8, 632, 6, 474}},
        {0, {152, 114, 336, 252, 152, 488, 114, 366}},
        {-30, {152, 114, 336, 252, 152, 488, 114, 366}},   // clamped
        {250, {0, 0, 640, 480, 0, 640, 0, 480}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.percent);
        resizeview(c.percent);
        const ViewRect v = matchviewclip();
        EXPECT_EQ(v.x, c.rect.x);
        EXPECT_EQ(v.y, c.rect.y);
        EXPECT_EQ(v.width, c.rect.width);
        EXPECT_EQ(v.height, c.rect.height);
        EXPECT_EQ(v.right, c.rect.right);
        EXPECT_EQ(v.bottom, c.rect.bottom);
        EXPECT_EQ(v.width % 16, 0);
    }
}

TEST_F(View, ProjectionFollowsTheView)
{
    resizeview(90);
    setviewangle(8192);   // 45 degrees across
    View3D v;
    getview3d(&v);
    EXPECT_FLOAT_EQ(v.centrex, 8 + 312 - 0.5f);
    EXPECT_FLOAT_EQ(v.centrey, 6 + 234 - 0.5f);
    // The tangent of 45 degrees is 1, which leaves half of the width less one: (624 - 1) / 2 =
    // 311.5.
    EXPECT_NEAR(v.xscale, 623.0f / 2, 0.01f);
    EXPECT_EQ(v.nearz, 1.0f);
    EXPECT_EQ(v.farz, 45000.0f);
    EXPECT_EQ(getviewangle(), 8192);
    // 16.16 fixed point, and half the whole width here, without the less one.
    EXPECT_EQ(getviewscalex(), 312 << 16);
    EXPECT_LT(getviewscaley(), 0);
}

TEST_F(View, FullViewFlipsAndInsetViewCopiesItsZones)
{
    showmatchframe();
    EXPECT_EQ(flips, 1);
    // The hook only counts, so a flip moves no pixels and the screen keeps its 9.
    EXPECT_EQ(pixel(screen, 320, 240), 9);

    resizeview(90);
    // Refilled so that the borders start at 7 whatever the resize did to the page.
    fill(back, 7);
    clearviewborders();
    // Borders 8 wide and 6 high are cleared; the view is left alone.
    EXPECT_EQ(pixel(back, 7, 240), 0);
    EXPECT_EQ(pixel(back, 8, 240), 7);
    EXPECT_EQ(pixel(back, 632, 240), 0);
    EXPECT_EQ(pixel(back, 631, 240), 7);
    EXPECT_EQ(pixel(back, 320, 5), 0);
    EXPECT_EQ(pixel(back, 320, 6), 7);
    EXPECT_EQ(pixel(back, 320, 474), 0);
    EXPECT_EQ(pixel(back, 320, 473), 7);
    showmatchframe();
    EXPECT_EQ(flips, 1);
    EXPECT_EQ(pixel(screen, 320, 240), 7);   // copied through the dirty zones
}

TEST_F(View, FullViewHasNoBordersToClear)
{
    clearviewborders();
    EXPECT_EQ(pixel(back, 0, 0), 7);
    EXPECT_EQ(pixel(back, 639, 479), 7);
}

TEST_F(View, ACardIgnoresResizing)
{
    use3dcard = 1;
    // The driver table is global and TearDown does not restore it, so the test puts it back
    // itself; the checks between are EXPECTs, which do not return early.
    const DriverEntryTable saved = korven;
    korven = DriverEntryTable{};
    resizeview(0);
    const ViewRect v = matchviewclip();
    EXPECT_EQ(v.width, 640);
    EXPECT_EQ(v.height, 480);
    EXPECT_EQ(pixel(back, 320, 240), 7);
    korven = saved;
}

TEST_F(View, OverlayRectanglesAreErasedAndMarkedOnce)
{
    resizeview(90);
    fill(back, 7);
    // Every other row is used, so the seventeenth would land on row 32, which must stay 7.
    for (int i = 0; i < 17; i++)
        addoverlayrect(0, i * 2, 4, 1);   // the seventeenth is not kept
    eraseoverlayrects();
    for (int i = 0; i < 16; i++)
        EXPECT_EQ(pixel(back, 1, i * 2), 0) << i;
    EXPECT_EQ(pixel(back, 1, 32), 7);
    // Erased ones are not erased again until drawn again.
    fill(back, 7);
    eraseoverlayrects();
    EXPECT_EQ(pixel(back, 1, 0), 7);
    markoverlayrects();
    markoverlayrects();
}

TEST_F(View, ResizeStateAndOverlayFlag)
{
    setviewresize(2);
    EXPECT_EQ(getviewresize(), 2);
    setfeoverlay(1);
    EXPECT_EQ(getfeoverlay(), 1);
    // TearDown leaves this flag alone, so it is cleared here for later tests.
    setfeoverlay(0);
}

TEST_F(View, TheFrameIsGrabbedIntoTheFrameWindow)
{
    WindowRecord* frame = getmatchframewindow();
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->width, 640);
    fill(back, 42);
    grabmatchframe();
    EXPECT_EQ(pixel(frame, 100, 100), 42);
    // TearDown frees the window again, so freeing must also work when there is none.
    freematchframewindow();
    EXPECT_EQ(getmatchframewindow(), nullptr);
}

}  // namespace
