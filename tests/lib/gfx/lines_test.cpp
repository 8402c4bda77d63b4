// Lines, fills, pixels and the frame-rate counter, drawn into memory windows
// of every depth and compared pixel by pixel.
#include "lib/gfx/lines.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <set>
#include <string>

#include "lib/core/bytes.h"
#include "lib/reportcases.h"
#include "lib/gfx/winpixels.h"
#include "lib/core/fatal.h"
#include "lib/gfx/rowspace.h"
#include "lib/core/timer.h"
#include "lib/gfx/wins.h"

namespace {

using Points = std::set<std::pair<int, int>>;

// Every value is nonzero, so a test can clear a window to 0 and take any other value as drawn.
// Each one fills its depth without a repeating pattern: the three bytes of 0x5A6B7C all differ, so
// bytes written in the wrong order would show.
uint32_t colourof(int bpp)
{
    switch (bpp) {
    case 4: return 0xB;
    case 8: return 0xA7;
    case 15:
    case 16: return 0x9C31;
    case 24: return 0x5A6B7C;
    // The top byte is set too, so a 32-bit path that dropped it would fail the comparison.
    default: return 0x80F0E0D0;
    }
}

constexpr int LINEDEPTHS[] = {4, 8, 15, 16, 24, 32};

class Lines : public RowSpaceTest {
protected:
    // The new window becomes the current one, which the drawing calls work on, and is cleared
    // pixel by pixel before a test narrows the clip. The caller frees it.
    WindowRecord* window(int bpp, int w = 32, int h = 20)
    {
        WindowRecord* win = createwindow(w, h, bpp, 0);
        EXPECT_NE(win, nullptr);
        setcurrentwindow(win);
        for (int y = 0; y < h; y++)
            for (int x = 0; x < w; x++)
                writepixel(x, y, 0);
        return win;
    }
    // Every pixel of the window is the colour where listed and 0 elsewhere.
    void expectonly(const WindowRecord* w, const Points& lit, uint32_t colour)
    {
        // The whole window is read, not just the clip, so stray pixels outside it are found.
        // ASSERT_EQ leaves this helper at the first wrong pixel, which keeps one bad fill from
        // printing hundreds of failures.
        for (int y = 0; y < w->height; y++)
            for (int x = 0; x < w->width; x++)
                ASSERT_EQ(rawpixel(w, x, y), lit.count({x, y}) ? colour : 0u)
                    << "bpp " << int(w->bpp) << " at " << x << "," << y;
    }
};

// The segment going in, the expected return value, and the end points expected afterwards. These
// are compared for refused segments too, because clipping may have moved the points before it
// gives up.
struct ClipCase {
    int x0, y0, x1, y1;
    int result;
    int ex0, ey0, ex1, ey1;
};

// Two diagonals show the arithmetic. From (-5,10) to (10,-5), x + y is 5, so the line enters at
// (0,5) and leaves at (5,0), returned in exchanged order. From (-10,2) to (2,-10), x + y is -8, so
// it meets the edges at (-8,0) and (0,-8), both outside, and the result is 0 with the points
// already moved.
TEST_F(Lines, ClipsegmentCases)
{
    // Clip rectangle 0..64 x 0..48 (maximum exclusive).
    const ClipCase cases[] = {
        {3, 4, 20, 30, 1, 3, 4, 20, 30},           // inside: unchanged
        {-10, 5, 10, 5, 1, 0, 5, 10, 5},           // starts at the left edge
        {10, 5, -10, 5, 1, 0, 5, 10, 5},           // the points come back exchanged
        {-10, -10, 10, 10, 1, 0, 0, 10, 10},
        {10, 10, 100, 10, 1, 10, 10, 63, 10},      // the right edge is maxx - 1
        {10, 10, 10, 100, 1, 10, 10, 10, 47},
        {-5, 10, 10, -5, 1, 5, 0, 0, 5},
        {-10, 2, 2, -10, 0, -8, 0, 0, -8},         // passes outside the corner
        {-3, -3, -1, 40, 0, -3, -3, -1, 40},       // both left: untouched
        {64, 0, 80, 20, 0, 64, 0, 80, 20},         // both at or right of maxx
        {5, 48, 9, 60, 0, 5, 48, 9, 60},           // both at or below maxy
        {-2000000, 10, 2000000, 10, 1, 0, 10, 63, 10},   // far off: no overflow
    };
    // The window's size supplies the 64 x 48 clip rectangle that the cases assume; no setclip call
    // is made.
    WindowRecord* w = window(8, 64, 48);
    for (const ClipCase& k : cases) {
        int x0 = k.x0, y0 = k.y0, x1 = k.x1, y1 = k.y1;
        EXPECT_EQ(clipsegment(&x0, &y0, &x1, &y1), k.result) << k.x0 << "," << k.y0 << " " << k.x1 << "," << k.y1;
        EXPECT_EQ((std::vector<int>{x0, y0, x1, y1}), (std::vector<int>{k.ex0, k.ey0, k.ex1, k.ey1}))
            << k.x0 << "," << k.y0 << " " << k.x1 << "," << k.y1;
    }
    freewindow(w);
}

// The pixels of a line: one per step of the major axis, never the end point,
// each within half a pixel of the true line.
void checkline(const Points& got, int x0, int y0, int x1, int y1)
{
    // For (1,1) to (20,7), dx is 19 and dy is 6, so 19 pixels are wanted at x = 1 to 19. At i = 10
    // the true y is 1 + 60/19, about 4.16, so only y = 4 is near enough. A line whose ends
    // coincide has 0 steps and must draw nothing.
    const int dx = x1 - x0, dy = y1 - y0;
    const int steps = std::max(std::abs(dx), std::abs(dy));
    ASSERT_EQ(static_cast<int>(got.size()), steps);
    EXPECT_EQ(got.count({x1, y1}), 0u);
    for (int i = 0; i < steps; i++) {
        const bool xmajor = std::abs(dy) < std::abs(dx);
        const int major = xmajor ? x0 + (dx > 0 ? i : -i) : y0 + (dy > 0 ? i : -i);
        // The divisor can't be 0: the x branch needs |dx| above |dy|, and in the other branch |dy|
        // equals steps, which is above 0 inside the loop.
        const double ideal = xmajor ? y0 + double(dy) * i / std::abs(dx) : x0 + double(dx) * i / std::abs(dy);
        bool found = false;
        for (const auto& [x, y] : got)
            if ((xmajor ? x : y) == major) {
                EXPECT_LE(std::fabs((xmajor ? y : x) - ideal), 0.5) << x << "," << y;
                found = true;
            }
        // A pixel found at each of the steps coordinates, with exactly that many pixels in total,
        // leaves no room for a second pixel at the same step.
        EXPECT_TRUE(found) << i;
    }
}

TEST_F(Lines, PlotlineAtEveryDepth)
{
    // Both directions of both major axes, a line of no length, and horizontal and vertical lines.
    // All end points are inside the 32 x 20 window, so clipping doesn't change the pixel count.
    const int lines[][4] = {{0, 0, 3, 0}, {2, 2, 2, 2}, {1, 1, 20, 7}, {20, 18, 3, 2}, {5, 1, 9, 19},
                            {30, 0, 0, 19}, {10, 10, 10, 3}, {0, 5, 31, 5}};
    for (int bpp : LINEDEPTHS)
        for (const auto& l : lines) {
            SCOPED_TRACE(std::to_string(bpp));
            WindowRecord* w = window(bpp);
            plotline(l[0], l[1], l[2], l[3], colourof(bpp));
            Points got;
            for (int y = 0; y < w->height; y++)
                for (int x = 0; x < w->width; x++)
                    if (uint32_t v = rawpixel(w, x, y)) {
                        EXPECT_EQ(v, colourof(bpp));
                        got.insert({x, y});
                    }
            checkline(got, l[0], l[1], l[2], l[3]);
            freewindow(w);
        }
}

TEST_F(Lines, ClippedLinesStayInsideTheClip)
{
    WindowRecord* w = window(16, 32, 20);
    setclip(4, 3, 20, 15);
    plotline(-10, 5, 10, 5, 7);     // starts at the clip's left edge
    plotline(0, 0, 40, 30, 7);
    plotline(25, -5, 25, 30, 7);    // wholly right of the clip
    for (int y = 0; y < 20; y++)
        for (int x = 0; x < 32; x++) {
            if (rawpixel(w, x, y)) {
                EXPECT_TRUE(x >= 4 && x < 20 && y >= 3 && y < 15) << x << "," << y;
            }
        }
    EXPECT_EQ(rawpixel(w, 4, 5), 7u);
    EXPECT_EQ(rawpixel(w, 9, 5), 7u);
    // The end point stays undrawn after clipping. The second line can't disturb these three
    // checks, as it crosses row 5 near x = 7.
    EXPECT_EQ(rawpixel(w, 10, 5), 0u);
    freewindow(w);
}

struct RectCase {
    int x, y, w, h;
};

TEST_F(Lines, FillrectAtEveryDepthIsClipped)
{
    // The clip of 30 x 18 is smaller than the window, so a fill that stopped only at the window's
    // edge would fail. {26, 16, 10, 10} keeps x 26 to 29 and y 16 to 17, 8 pixels; the last three
    // rectangles must draw nothing.
    const RectCase rects[] = {{2, 2, 6, 4}, {-4, -2, 10, 6}, {26, 16, 10, 10}, {0, 0, 32, 20},
                              {4, 4, -3, 5}, {4, 4, 5, 0},   {40, 2, 4, 4}};
    for (int bpp : LINEDEPTHS)
        for (const RectCase& r : rects) {
            SCOPED_TRACE(std::to_string(bpp) + " " + std::to_string(r.x) + "," + std::to_string(r.y));
            WindowRecord* w = window(bpp);
            setclip(0, 0, 30, 18);
            fillrect(r.x, r.y, r.w, r.h, colourof(bpp));
            Points lit;
            for (int y = std::max(r.y, 0); y < std::min(r.y + r.h, 18); y++)
                for (int x = std::max(r.x, 0); x < std::min(r.x + r.w, 30); x++)
                    lit.insert({x, y});
            expectonly(w, lit, colourof(bpp));
            freewindow(w);
        }
}

TEST_F(Lines, FillPatterns)
{
    // Bits above the depth are dropped before the value is repeated through 32 bits: 0x1B becomes
    // B, eight times. 15 bits repeat as 16 do, and a 24-bit colour comes back unrepeated.
    EXPECT_EQ(fillpattern(0x1B, 4), 0xBBBBBBBBu);
    EXPECT_EQ(fillpattern(0x1A7, 8), 0xA7A7A7A7u);
    EXPECT_EQ(fillpattern(0x9C31, 16), 0x9C319C31u);
    EXPECT_EQ(fillpattern(0x1234, 15), 0x12341234u);
    EXPECT_EQ(fillpattern(0x5A6B7C, 24), 0x5A6B7Cu);
    EXPECT_EQ(fillpattern(0x80F0E0D0, 32), 0x80F0E0D0u);
}

TEST_F(Lines, DrawboxCornersInAnyOrder)
{
    Points lit;
    // Unlike a line, a box includes both given corners. The sides below skip the corners already
    // listed, giving 16 pixels in all.
    for (int x = 1; x <= 5; x++)
        lit.insert({x, 1}), lit.insert({x, 5});
    for (int y = 2; y <= 4; y++)
        lit.insert({1, y}), lit.insert({5, y});
    for (int bpp : {8, 24}) {
        WindowRecord* w = window(bpp);
        drawbox(5, 5, 1, 1, colourof(bpp));
        expectonly(w, lit, colourof(bpp));
        freewindow(w);
        w = window(bpp);
        drawbox(1, 1, 5, 5, colourof(bpp));
        expectonly(w, lit, colourof(bpp));
        freewindow(w);
    }
    WindowRecord* w = window(8);
    drawbox(2, 3, 6, 3, 9);   // one row high: the row only
    expectonly(w, {{2, 3}, {3, 3}, {4, 3}, {5, 3}, {6, 3}}, 9);
    freewindow(w);
}

TEST_F(Lines, PixelsRoundTripInsideTheClipOnly)
{
    for (int bpp : LINEDEPTHS) {
        SCOPED_TRACE(bpp);
        WindowRecord* w = window(bpp);
        writepixel(6, 3, colourof(bpp));
        // Both pixels are read back after both writes, so a write that spoiled the other half of a
        // shared byte would be caught.
        writepixel(7, 3, colourof(bpp) ^ 1);   // 4 bits: the neighbouring nibble
        EXPECT_EQ(readpixel(6, 3), colourof(bpp));
        EXPECT_EQ(readpixel(7, 3), colourof(bpp) ^ 1);
        EXPECT_EQ(rawpixel(w, 6, 3), colourof(bpp));
        // The maximum is exclusive, so x = 6 is the first column outside.
        setclip(0, 0, 6, 20);
        EXPECT_EQ(readpixel(6, 3), 0u);    // outside the clip, though the pixel is set
        writepixel(8, 3, colourof(bpp));
        writepixel(-1, 3, colourof(bpp));
        EXPECT_EQ(rawpixel(w, 8, 3), 0u);
        freewindow(w);
    }
}

// ---- frame rate -------------------------------------------------------------------------

std::string printedtext;

// Stands in as the printing function framerate calls, and puts the position before the text so
// that one string comparison checks both.
void capture(int x, int y, const char* format, ...)
{
    char buffer[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    printedtext += std::to_string(x) + "," + std::to_string(y) + ":" + buffer;
}

// The tests move the clock by hand through the global timerhz and systemticks, which are put back
// afterwards for other tests. At 100 ticks a second, 100 ticks are one second.
struct FrameRate : ::testing::Test {
    uint32_t savedhz = 0, savedticks = 0;
    void SetUp() override
    {
        savedhz = timerhz;
        savedticks = systemticks;
        timerhz = 100;
        systemticks = 1000;
        resetframerate();
        printedtext.clear();
    }
    void TearDown() override
    {
        timerhz = savedhz;
        systemticks = savedticks;
    }
};

TEST_F(FrameRate, FirstUpdateFillsTheHistory)
{
    for (int i = 0; i < 59; i++)
        frameratecount();
    EXPECT_EQ(frameratecount(), 0);   // the same tick: no update yet
    resetframerate();
    for (int i = 0; i < 59; i++)
        frameratecount();
    systemticks = 1100;
    // framerate counts a frame itself: 59 counts and this call make 60 frames in 100 ticks. Rates
    // are 16.16 fixed point, hence the shift.
    EXPECT_EQ(framerate(3, 4, capture, 0), 60 << 16);
    EXPECT_EQ(printedtext, "3,4:rate=60.0  avg=60.0  1100 \n");
    for (int k = 0; k < 8; k++)
        EXPECT_EQ(frameratehistory()[k], 60 << 16);

    // 30 frames in the next second: the average moves by an eighth.
    for (int i = 0; i < 29; i++)
        frameratecount();
    systemticks = 1200;
    printedtext.clear();
    // Seven entries of 60 and one of 30 average 56.25, printed as 56.2. The newest entry is the
    // last in the history.
    EXPECT_EQ(framerate(0, 0, capture, 0), (7 * 60 + 30) * 65536 / 8);
    EXPECT_EQ(printedtext, "0,0:rate=30.0  avg=56.2  1200 \n");
    EXPECT_EQ(frameratehistory()[7], 30 << 16);
    EXPECT_EQ(frameratehistory()[6], 60 << 16);
}

TEST_F(FrameRate, IntervalLimitsThePrinting)
{
    framerate(0, 0, capture, 2);   // first call: never printed before
    EXPECT_FALSE(printedtext.empty());
    printedtext.clear();
    // 150 ticks are 1.5 seconds, short of the interval of 2.
    systemticks = 1150;
    framerate(0, 0, capture, 2);
    EXPECT_TRUE(printedtext.empty());
    // 200 ticks since the print at 1000. The silent call at 1150 must not have restarted the
    // interval, or only 50 ticks would have passed.
    systemticks = 1200;
    framerate(0, 0, capture, 2);
    EXPECT_FALSE(printedtext.empty());
}

// There is no fixture here, so each case that needs a window first sets up threads, memory and row
// space itself.
TEST(LinesReports, MisuseIsReported)
{
    const ReportCase cases[] = {
        {[] {
             timerhz = 0;
             frameratecount();
         },
         "framerate - TIMERHZ NOT SET!\n"},
        {[] {
             initthreads();
             initmemory(STARTUP_ARENA_SIZE);
             initrow();
             // A 1-bit window can be created and selected, but the pixel functions have no such
             // depth. The pixel (1,1) is inside the window, so the call gets past the clip test
             // and reaches the depth check.
             setcurrentwindow(createwindow(16, 16, 1, 0));
             readpixel(1, 1);
         },
         "readpixel - INVALID CURRENTWINDOW. BPP 1\n"},
        {[] {
             initthreads();
             initmemory(STARTUP_ARENA_SIZE);
             initrow();
             setcurrentwindow(createwindow(16, 16, 1, 0));
             writepixel(1, 1, 1);
         },
         "writepixel - INVALID CURRENTWINDOW. BPP 1\n"},
    };
    expectreports(cases);
}

}  // namespace
