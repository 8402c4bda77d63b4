#include "lib/gfx/display.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "lib/core/memory.h"
#include "lib/core/systask.h"
#include "os/display.h"
#include "os/waitfor.h"
#include "lib/core/fatal.h"
#include "lib/gfx/palette.h"
#include "lib/gfx/wins.h"
#include "lib/core/threads.h"
#include "lib/window/window.h"
#include "lib/gfx/wins.h"

namespace {

template <class Pred>
bool waitfortasks(Pred pred)
{
    return waitfor(pred, [] { runsystemtasks(0); });
}

class Display : public ::testing::Test {
protected:
    void SetUp() override
    {
        initthreads();
        if (!getmemclass(0)) {
            ASSERT_EQ(initmemory(STARTUP_ARENA_SIZE), 1);
        }
        libreporterrors = 1;
        displaysettings.flags = 0x45;
        displaysettings.pages = 2;
        os::setdisplaymodes(nullptr, 0);
        os::clearmodefailures();
    }
    void TearDown() override
    {
        restoregraphics();
        EXPECT_EQ(displaysettings.state, GRAPHICS_DOWN);
        EXPECT_EQ(displayrecord.window.load(), 0u);
        os::setdisplaymodes(nullptr, 0);
        os::clearmodefailures();
    }
};

// Waits until the presented picture is the expected one.
bool presented(const std::vector<uint32_t>& want, int width, int height)
{
    return waitfortasks([&] {
        std::vector<uint32_t> got;
        int w, h;
        return os::capturedframe(got, w, h) && w == width && h == height && got == want;
    });
}

void put16(const WindowRecord* w, int x, int y, uint16_t v)
{
    uint8_t* p = w->base + w->rows[y] + w->columns[x];
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

uint16_t get16(const WindowRecord* w, int x, int y)
{
    const uint8_t* p = w->base + w->rows[y] + w->columns[x];
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

TEST_F(Display, DefaultsOpen640x480x16AndAFlipShowsTheDrawing)
{
    ASSERT_EQ(initgraphics(0, 0, 0), 1);
    EXPECT_EQ(displaysettings.state, GRAPHICS_DDRAW);
    EXPECT_EQ(displaysettings.width, 640);
    EXPECT_EQ(displaysettings.height, 480);
    EXPECT_EQ(displaysettings.bpp, 16);
    EXPECT_EQ(displaysettings.pages, 2);
    EXPECT_EQ(displaysettings.viewwidth, 640);
    EXPECT_NE(displayrecord.window.load(), 0u);

    // Draw into the back window through its tables, then flip.
    ASSERT_EQ(selectbackwindow(), 1);
    EXPECT_EQ(issurfacelocked(), 1);
    const WindowRecord* w = getcurrentwindowrec();
    ASSERT_EQ(w->width, 640);
    ASSERT_EQ(w->bpp, 16);
    for (int y = 0; y < 480; y++)
        for (int x = 0; x < 640; x++)
            put16(w, x, y, x < 320 ? 0xF800 : (y < 240 ? 0x07E0 : 0x0841));
    pageflip();
    EXPECT_EQ(issurfacelocked(), 0);
    std::vector<uint32_t> want(640 * 480);
    for (int y = 0; y < 480; y++)
        for (int x = 0; x < 640; x++)
            want[y * 640 + x] = x < 320 ? 0xFF0000 : (y < 240 ? 0x00FF00 : 0x080808);
    EXPECT_TRUE(presented(want, 640, 480));

    // A fill of the back window and another flip.
    fillvideowindow(getbackwindowrec(), 0, 0, 640, 480, 0x001F);
    pageflip();
    std::vector<uint32_t> blue(640 * 480, 0x0000FF);
    EXPECT_TRUE(presented(blue, 640, 480));
}

// One page is shown by a copy, not a flip, yet it is paced like one: with
// pacing on, four shows span at least two whole refreshes of 1/60 s (a lower
// bound, so a loaded machine only makes it truer), and the last is shown.
TEST_F(Display, APacedSinglePageShowsOnceARefresh)
{
    ASSERT_EQ(initgraphics(640, 480, 16), 1);
    os::setflippacing(true);
    const auto start = std::chrono::steady_clock::now();
    for (uint16_t colour : {0xF800, 0x07E0, 0x001F, 0xFFFF}) {
        ASSERT_EQ(selectbackwindow(), 1);
        fillvideowindow(getbackwindowrec(), 0, 0, 640, 480, colour);
        pageflip();
    }
    const auto spent = std::chrono::steady_clock::now() - start;
    os::setflippacing(false);
    EXPECT_GE(std::chrono::duration_cast<std::chrono::microseconds>(spent).count(), 2 * 16667);
    EXPECT_TRUE(presented(std::vector<uint32_t>(640 * 480, 0xFFFFFF), 640, 480));
}

TEST_F(Display, EightBitModeShowsThePalettesColours)
{
    ASSERT_EQ(initgraphics(640, 480, 8), 1);
    ASSERT_EQ(displaysettings.bpp, 8);
    const uint8_t colours[6] = {10, 20, 30, 200, 100, 50};
    setpalette(5, 2, colours);
    fillvideowindow(getbackwindowrec(), 0, 0, 640, 240, 5);
    fillvideowindow(getbackwindowrec(), 0, 240, 640, 240, 6);
    pageflip();
    std::vector<uint32_t> want(640 * 480);
    for (int i = 0; i < 640 * 480; i++)
        want[i] = i < 640 * 240 ? 0x0A141E : 0xC86432;
    EXPECT_TRUE(presented(want, 640, 480));
    // A palette change alone shows at once, and reading it back agrees.
    const uint8_t grey[3] = {128, 128, 128};
    setpalette(6, 1, grey);
    for (int i = 640 * 240; i < 640 * 480; i++)
        want[i] = 0x808080;
    EXPECT_TRUE(presented(want, 640, 480));
    uint32_t system[256];
    getwinpalette(nullptr, system);
    EXPECT_EQ(system[6], 0xFF808080u);
    EXPECT_EQ(system[5], 0xFF0A141Eu);
}

// A display opened anew starts from the default palette with no inverse
// table: one made for the colours of a display before would turn a colour
// into the index of a colour that is no longer there.
TEST_F(Display, ADisplayOpenedAnewDrawsNoColourThroughAnOldInverseTable)
{
    ASSERT_EQ(initgraphics(640, 480, 8), 1);
    uint8_t black[768] = {};
    setpalette(0, 256, black);
    updateinversepalette();
    ASSERT_NE(getinversepalette(), nullptr);
    restoregraphics();
    ASSERT_EQ(initgraphics(640, 480, 8), 1);
    EXPECT_EQ(getinversepalette(), nullptr);
    ASSERT_EQ(selectbackwindow(), 1);
    const uint32_t white = getrgbcolour(0xFFFFFF);
    nullwindow();
    EXPECT_EQ(white, uint32_t(nearestcolour(getpalettetable(), 0xFFFFFF)));
    EXPECT_NE(white, 0u);
}

os::DisplayMode mode(int w, int h, int bpp)
{
    return os::DisplayMode{w, h, 60, bpp, bpp, 1, false, false, false};
}

TEST_F(Display, ModeSelectionTakesTheLeastWiderMode)
{
    const os::DisplayMode modes[] = {mode(800, 600, 16), mode(1280, 1024, 16)};
    os::setdisplaymodes(modes, 2);
    ASSERT_EQ(initgraphics(1024, 768, 16), 1);
    EXPECT_EQ(displaysettings.width, 1280);
    EXPECT_EQ(displaysettings.height, 1024);
    EXPECT_EQ(displaysettings.modenumber, 1);
    EXPECT_EQ(getdisplaymodecount(), 2);
    DisplayModeInfo info{};
    ASSERT_EQ(getdisplaymodeinfo(-1, &info), 1);
    EXPECT_EQ(info.width, 1280);
    EXPECT_EQ(info.colourbits, 16);
}

TEST_F(Display, SixteenBitsOnAnEightBitOnlyListFallsBackToEightBits)
{
    const os::DisplayMode modes[] = {mode(320, 240, 8), mode(640, 480, 8), mode(800, 600, 8)};
    os::setdisplaymodes(modes, 3);
    ASSERT_EQ(initgraphics(640, 480, 16), 1);
    EXPECT_EQ(displaysettings.width, 640);
    EXPECT_EQ(displaysettings.height, 480);
    EXPECT_EQ(displaysettings.bpp, 8);
    EXPECT_EQ(os::modeattempts(640, 480, 16), 0);
}

TEST_F(Display, AFailedModeIsNeverTriedAgain)
{
    const os::DisplayMode modes[] = {mode(640, 480, 16), mode(800, 600, 16), mode(1280, 1024, 16)};
    os::setdisplaymodes(modes, 3);
    os::faildisplaymode(1280, 1024, 16);
    ASSERT_EQ(initgraphics(1024, 768, 16), 1);
    EXPECT_EQ(os::modeattempts(1280, 1024, 16), 1);
    EXPECT_EQ(displaysettings.width, 640);
    EXPECT_EQ(displaysettings.height, 480);
}

TEST_F(Display, WhenEveryModeFailsTheDisplayStaysDown)
{
    const os::DisplayMode modes[] = {mode(640, 480, 16), mode(640, 480, 8)};
    os::setdisplaymodes(modes, 2);
    os::faildisplaymode(0, 0, 0);
    EXPECT_EQ(initgraphics(0, 0, 0), 0);
    EXPECT_EQ(displaysettings.state, GRAPHICS_DOWN);
    EXPECT_NE(displaysettings.flags & DISPLAYFLAG_EMULATION, 0u);
    // Once per device: the normal one and then the emulation-only one.
    EXPECT_EQ(os::modeattempts(640, 480, 16), 2 * 2);   // as an entry and as the default mode
    EXPECT_EQ(os::modeattempts(640, 480, 8), 2);
}

TEST_F(Display, WindowedDisplayTakesTheDesktopDepth)
{
    displaysettings.flags = 0x44;
    ASSERT_EQ(initgraphics(320, 200, 16), 1);
    EXPECT_EQ(displaysettings.width, 320);
    EXPECT_EQ(displaysettings.height, 200);
    EXPECT_EQ(displaysettings.bpp, 32);
    ASSERT_EQ(displaywindow(), 1);
    const WindowRecord* w = getcurrentwindowrec();
    EXPECT_EQ(w->stride, 320 * 4);
    nullwindow();
}

TEST_F(Display, LockInTheBackgroundFallsBackAndSurfacesComeBack)
{
    ASSERT_EQ(initgraphics(0, 0, 0), 1);
    ASSERT_EQ(displaywindow(), 1);
    // The same surface again: no second lock.
    ASSERT_EQ(displaywindow(), 1);
    nullwindow();

    displayrecord.active.store(0);
    EXPECT_EQ(displaywindow(), 0);
    EXPECT_EQ(issurfacelocked(), 0);
    const WindowRecord* cur = getcurrentwindowrec();
    EXPECT_EQ(cur->width, 8);
    EXPECT_EQ(cur->height, 8);
    EXPECT_EQ(cur->page, PAGE_MEMORY);
    // liblock is free: another thread takes it at once.
    std::thread other([] {
        lockmutex(liblock);
        unlockmutex(liblock);
    });
    other.join();
    EXPECT_TRUE(os::issurfacelost(getprimarysurface()));

    displayrecord.active.store(1);
    ASSERT_EQ(displaywindow(), 1);
    EXPECT_FALSE(os::issurfacelost(getprimarysurface()));
    EXPECT_EQ(getcurrentwindowrec()->width, 640);
    put16(getcurrentwindowrec(), 3, 3, 0xFFFF);
    nullwindow();
}

TEST_F(Display, LostSurfacesAreRestoredAtTheNextLock)
{
    ASSERT_EQ(initgraphics(0, 0, 0), 1);
    os::losesurfaces(getddrawobject());
    EXPECT_TRUE(os::issurfacelost(getbacksurface()));
    ASSERT_EQ(selectbackwindow(), 1);
    EXPECT_FALSE(os::issurfacelost(getbacksurface()));
    EXPECT_FALSE(os::issurfacelost(getprimarysurface()));
    nullwindow();
}

struct Pixels {
    int x, y;
    uint16_t want;
};

void expectpixels(WindowRecord* window, std::initializer_list<Pixels> cases)
{
    ASSERT_EQ(setcurrentwindow(window), 1);
    for (const Pixels& p : cases)
        EXPECT_EQ(get16(getcurrentwindowrec(), p.x, p.y), p.want) << p.x << "," << p.y;
    nullwindow();
}

TEST_F(Display, VideoWindowCopiesKeepToTheirRectangles)
{
    ASSERT_EQ(initgraphics(0, 0, 0), 1);
    WindowRecord* source = videowindowdefadr(16, 16, 0, 0, 0);
    WindowRecord* dest = videowindowdefadr(64, 64, 0, 0, 0);
    ASSERT_TRUE(source && dest);
    fillvideowindow(source, 0, 0, 16, 16, 0x1111);
    fillvideowindow(source, 8, 8, 8, 8, 0);   // the colour key
    fillvideowindow(dest, -10, -10, 1000, 1000, 0x2222);
    expectpixels(dest, {{0, 0, 0x2222}, {63, 63, 0x2222}});

    // Fill: clipped to the clip rectangle, whose maximum is exclusive.
    setwindowclip(dest, 10, 10, 20, 20);
    fillvideowindow(dest, 0, 0, 64, 64, 0x3333);
    expectpixels(dest, {{9, 9, 0x2222}, {10, 10, 0x3333}, {19, 19, 0x3333}, {20, 20, 0x2222}, {19, 20, 0x2222}});

    // Move: keyed pixels keep the destination; the source shrinks with the clip.
    setwindowclip(dest, 30, 30, 64, 64);
    movevideowindow(source, dest, 30, 30, 1);
    expectpixels(dest, {{30, 30, 0x1111}, {37, 37, 0x1111}, {38, 38, 0x2222}, {45, 45, 0x2222}});
    movevideowindow(source, dest, 24, 56, 0);
    expectpixels(dest, {{29, 56, 0x2222}, {30, 56, 0x1111}, {39, 63, 0x1111}, {40, 56, 0x2222}});
    movevideowindow(source, dest, 48, 48, 0);
    expectpixels(dest, {{48, 48, 0x1111}, {63, 63, 0}, {47, 47, 0x2222}});

    // Copy: scaled by 2 (16.16), not clipped; out of bounds is refused whole.
    setwindowclip(dest, 0, 0, 64, 64);
    fillvideowindow(dest, 0, 0, 64, 64, 0x2222);
    copyvideowindow(source, 0, 0, 8, 8, dest, 0, 0, 0x20000, 0);
    expectpixels(dest, {{15, 15, 0x1111}, {16, 16, 0x2222}});
    copyvideowindow(source, 0, 0, 8, 8, dest, 60, 60, 0x10000, 0);
    expectpixels(dest, {{60, 60, 0x2222}, {63, 63, 0x2222}});
    copyvideowindow(source, 0, 0, 0, 8, dest, 0, 0, 0x10000, 0);

    // Read: the destination-sized rectangle of the source, clipped to the source.
    WindowRecord* small = videowindowdefadr(4, 4, 0, 0, 0);
    ASSERT_TRUE(small);
    fillvideowindow(small, 0, 0, 4, 4, 0x4444);
    readvideowindow(source, small, 6, 6);
    expectpixels(small, {{0, 0, 0x1111}, {1, 1, 0x1111}, {2, 2, 0}, {3, 3, 0}});
    readvideowindow(source, small, 14, 14);
    expectpixels(small, {{0, 0, 0}, {1, 1, 0}, {2, 2, 0}});

    freewindow(small);
    freewindow(source);
    freewindow(dest);
}

// The window being drawn in, passed as its current record (a held picture
// copied under the menus drawn next): the copy releases the window first,
// which empties that record, and must still land on the window's surface.
TEST_F(Display, ACopyWithTheCurrentWindowsRecordLandsOnItsSurface)
{
    ASSERT_EQ(initgraphics(0, 0, 0), 1);
    WindowRecord* source = videowindowdefadr(16, 16, 0, 0, 0);
    WindowRecord* dest = videowindowdefadr(32, 32, 0, 0, 0);
    ASSERT_TRUE(source && dest);
    struct Case {
        const char* name;
        bool intocurrent;   // else the source is the current window
        void (*draw)(WindowRecord* source, WindowRecord* dest);
        uint16_t want;
    };
    const Case cases[] = {
        {"copy into", true, [](WindowRecord* s, WindowRecord* d) { copyvideowindow(s, 0, 0, 16, 16, d, 0, 0, 0x10000, 0); },
         0x1111},
        {"copy from", false,
         [](WindowRecord* s, WindowRecord* d) { copyvideowindow(s, 0, 0, 16, 16, d, 0, 0, 0x10000, 0); }, 0x1111},
        {"move into", true, [](WindowRecord* s, WindowRecord* d) { movevideowindow(s, d, 0, 0, 0); }, 0x1111},
        {"read from", false, [](WindowRecord* s, WindowRecord* d) { readvideowindow(s, d, 0, 0); }, 0x1111},
        {"fill", true, [](WindowRecord*, WindowRecord* d) { fillvideowindow(d, 0, 0, 16, 16, 0x3333); }, 0x3333},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fillvideowindow(source, 0, 0, 16, 16, 0x1111);
        fillvideowindow(dest, 0, 0, 32, 32, 0x2222);
        ASSERT_EQ(setcurrentwindow(c.intocurrent ? dest : source), 1);
        WindowRecord* current = getcurrentwindowrec();
        c.draw(c.intocurrent ? source : current, c.intocurrent ? current : dest);
        nullwindow();
        expectpixels(dest, {{0, 0, c.want}, {15, 15, c.want}, {16, 16, 0x2222}});
    }
    freewindow(source);
    freewindow(dest);
}

// A surface another thread holds locked under the library lock (as an error
// box or a look at the picture does) is waited for: the copy or fill lands
// when it is let go, instead of being refused by the busy surface and lost.
TEST_F(Display, CopiesAndFillsWaitForASurfaceHeldOnAnotherThread)
{
    ASSERT_EQ(initgraphics(0, 0, 0), 1);
    WindowRecord* source = videowindowdefadr(16, 16, 0, 0, 0);
    WindowRecord* dest = videowindowdefadr(32, 32, 0, 0, 0);
    ASSERT_TRUE(source && dest);
    fillvideowindow(source, 0, 0, 16, 16, 0x1111);
    struct Case {
        const char* name;
        void (*draw)(WindowRecord* source, WindowRecord* dest);
        uint16_t want;
    };
    const Case cases[] = {
        {"copy", [](WindowRecord* s, WindowRecord* d) { copyvideowindow(s, 0, 0, 16, 16, d, 0, 0, 0x10000, 0); },
         0x1111},
        {"move", [](WindowRecord* s, WindowRecord* d) { movevideowindow(s, d, 0, 0, 0); }, 0x1111},
        {"fill", [](WindowRecord*, WindowRecord* d) { fillvideowindow(d, 0, 0, 16, 16, 0x3333); }, 0x3333},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fillvideowindow(dest, 0, 0, 32, 32, 0x2222);
        std::atomic<bool> held{false}, drawing{false}, drawn{false};
        std::thread holder([&] {
            lockmutex(liblock);
            uint8_t* bits;
            int32_t pitch;
            const bool locked = os::locksurface(dest->surface, true, &bits, &pitch) == os::DISPLAY_OK;
            held = true;
            // Let go once the drawing came back, which it cannot while it
            // waits for the lock: then after a while, so that it can go on.
            waitfor([&] { return drawing.load(); });
            for (int i = 0; i < 10000 && !drawn.load(); i++)
                std::this_thread::yield();
            if (locked)
                os::unlocksurface(dest->surface);
            unlockmutex(liblock);
        });
        EXPECT_TRUE(waitfor([&] { return held.load(); }));
        drawing = true;
        c.draw(source, dest);
        drawn = true;
        holder.join();
        expectpixels(dest, {{0, 0, c.want}, {15, 15, c.want}, {16, 16, 0x2222}});
    }
    freewindow(source);
    freewindow(dest);
}

TEST_F(Display, ReopeningKeepsOneWindowAndRowSpace)
{
    ASSERT_EQ(initgraphics(0, 0, 0), 1);
    const WindowHandle first = displayrecord.window.load();
    ASSERT_EQ(reinitgraphics(displaysettings.modenumber), 1);
    EXPECT_EQ(displayrecord.window.load(), first);
    EXPECT_EQ(displaysettings.width, 640);
    ASSERT_EQ(displaywindow(), 1);
    nullwindow();
}

}
