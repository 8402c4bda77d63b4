/*
 * Tests the pointer, the screen wipes and the fatal error box by comparing pixels on a display
 * held in memory. The Screen fixture opens that display in 16 bits, and tests that need another
 * depth or back window close it and open their own. A typical test selects a window, draws, lets
 * the window go with nullwindow, and then takes a frame of the back window or the display to
 * compare. Tests that measure or wait out time start the test clock themselves. The fatal exits
 * run as death tests, since they end the process.
 */
#include <cstring>

#include "fe/engine/fefatal.h"
#include "fe/engine/fefonts.h"
#include "fe/engine/pointer.h"
#include "fe/engine/wipes.h"
#include "fetest.h"
#include "lib/core/timer.h"
#include "lib/gfx/display.h"
#include "lib/gfx/lines.h"
#include "lib/gfx/palette.h"
#include "lib/gfx/shapewrite.h"
#include "lib/gfx/wins.h"
#include "lib/window/input.h"
#include "os/input.h"
#include "present/rig.h"
#include "fe/engine/feentry.h"

namespace {

// The same pack with entry 1's colour 15 named red in a colour table, and
// its other pixels transparent (255).
std::string redpointerpack()
{
    // Both pictures hold the same triangle: row y is filled from column 0 to y / 2, so row 10
    // covers columns 0 to 5.
    std::vector<uint8_t> argb(16 * 16 * 4, 0), indexed(16 * 16, 255);
    for (int y = 0; y < 16; y++)
        for (int x = 0; x <= y / 2; x++) {
            // The four bytes run blue, green, red, alpha, so these two writes make an opaque red
            // pixel.
            argb[size_t(y * 16 + x) * 4 + 2] = 0xFF;
            argb[size_t(y * 16 + x) * 4 + 3] = 0xFF;
            indexed[size_t(y * 16 + x)] = 15;
        }
    std::vector<uint8_t> clut(256 * 3, 0);
    clut[15 * 3] = 255;
    std::vector<uint8_t> eight = buildshapebytes(SHAPE_8BIT, 16, 16, indexed);
    appendclut(eight, CLUT_RGB24, 256, clut);
    std::vector<uint8_t> image;
    EXPECT_TRUE(buildshapebank({{"arow", buildshapebytes(SHAPE_32BIT, 16, 16, argb)}, {"ar8 ", eight}}, image));
    return fetest::bytes(image);
}

struct Screen : fetest::Tree {
    rig::MemoryDisplay display;
    rig::TestClock clock;

    void SetUp() override
    {
        Tree::SetUp();
        ASSERT_TRUE(display.open(16));
        setfemodefortests(1);
    }
    void TearDown() override
    {
        // The pointer is freed while the display is still open, and the display closes before the
        // base fixture is taken down.
        freepointer();
        setfemodefortests(0);
        display.close();
        Tree::TearDown();
    }
    // A pattern in the back window, left selected: every pixel differs from
    // its neighbours.
    static void pattern()
    {
        ASSERT_EQ(selectbackwindow(), 1);
        clearclip();
        // Blocks of 4 by 4 pixels: red grows by 2 per block across, green by 2 per block down. At
        // x = 512 red reaches 256 and starts again from 0, as the carry falls on alpha bits that
        // are already set.
        for (int y = 0; y < 480; y += 4)
            for (int x = 0; x < 640; x += 4)
                fillrect(x, y, 4, 4, getrgbcolour(0xFF000000u | uint32_t(x / 4 * 2) << 16 | uint32_t(y / 4 * 2) << 8 | 0x40));
    }
    // A wipe of the kind over a red display shows the whole back window.
    static void expectwiped(int kind)
    {
        pattern();
        nullwindow();
        const rig::Frame back = rig::MemoryDisplay::pixels16(true);
        ASSERT_EQ(displaywindow(), 1);
        // Red appears nowhere in the pattern as a pure colour, so a pixel the wipe misses shows up
        // in the comparison.
        fillrect(0, 0, 640, 480, getrgbcolour(0xFFFF0000));
        nullwindow();
        wipescreen(kind);
        const rig::Frame shown = rig::MemoryDisplay::pixels16(false);
        // Two empty frames would compare equal, so the size is checked first.
        ASSERT_EQ(shown.width, 640);
        EXPECT_EQ(shown.pixels, back.pixels);
    }
};

TEST_F(Screen, PointerDrawThenRestoreLeavesTheBackWindowAsItWas)
{
    put(".\\fe\\pack\\maus.pak", fetest::pointerpack());
    loadpointer();
    ASSERT_TRUE(ispointerloaded());
    pattern();
    nullwindow();
    const rig::Frame before = rig::MemoryDisplay::pixels16(true);
    // One place well inside, one where only the corner pixel is on screen, and one hanging over
    // the top left edge, so saving and restoring must both clip.
    for (auto [x, y] : {std::pair{100, 100}, std::pair{639, 479}, std::pair{-4, -4}}) {
        SCOPED_TRACE(x);
        ASSERT_EQ(selectbackwindow(), 1);
        drawpointerat(x, y);
        nullwindow();
        const rig::Frame drawn = rig::MemoryDisplay::pixels16(true);
        EXPECT_NE(drawn.pixels, before.pixels);
        ASSERT_EQ(selectbackwindow(), 1);
        drawpointerat(x + 50, y + 50);   // a background is kept already: nothing
        nullwindow();
        EXPECT_EQ(rig::MemoryDisplay::pixels16(true).pixels, drawn.pixels);
        ASSERT_EQ(selectbackwindow(), 1);
        restorepointerbg(x, y);
        restorepointerbg(x, y);   // nothing kept any more: nothing drawn
        nullwindow();
        EXPECT_EQ(rig::MemoryDisplay::pixels16(true).pixels, before.pixels);
    }
}

TEST_F(Screen, WipeZeroShowsTheBackWindowInEveryColumn)
{
    expectwiped(WIPE_CLOSEOPEN);
}

TEST_F(Screen, WipeThreeTakesElevenTicks)
{
    pattern();
    nullwindow();
    const rig::Frame back = rig::MemoryDisplay::pixels16(true);
    clock.start();
    const uint32_t start = rig::TestClock::ticks();
    wipescreen(WIPE_BANDS);
    // The count is exact: a wipe one tick longer or shorter fails.
    EXPECT_EQ(rig::TestClock::ticks() - start, 11u);
    clock.stop();
    EXPECT_EQ(rig::MemoryDisplay::pixels16(false).pixels, back.pixels);
}

// In 8 bits the pointer is drawn translated: after the palette changes,
// remappointer finds its colours again.
TEST_F(Screen, InEightBitsThePointerKeepsItsColoursThroughAPaletteChange)
{
    display.close();
    ASSERT_TRUE(display.open(8));
    put(".\\fe\\pack\\maus.pak", redpointerpack());
    loadpointer();
    // The first round puts red at entry 200; the second moves it to 77 and turns 200 grey again,
    // so a pointer still using its old translation would draw 200 and fail.
    for (int red : {200, 77}) {
        SCOPED_TRACE(red);
        std::vector<uint32_t> grey(256);
        for (int i = 0; i < 256; i++)
            grey[size_t(i)] = 0xFF000000u | uint32_t(i / 2) * 0x010101u;
        grey[size_t(red)] = 0xFFFF0000u;
        setpaletteargb(0, 256, grey.data());
        // The colour search is rebuilt from the new palette before remappointer runs, as the
        // pointer's colours are looked up through it.
        updateinversepalette();
        nullwindow();
        remappointer();
        ASSERT_EQ(selectbackwindow(), 1);
        clearclip();
        fillrect(0, 0, 640, 480, 0);
        // In the second round a background is still kept from the first, and drawpointerat draws
        // nothing while one is kept. In the first round this call does nothing.
        restorepointerbg(20, 20);
        drawpointerat(20, 20);
        const WindowRecord* w = getcurrentwindowrec();
        // With the pointer at (20, 20), this is its row 10, column 2, inside the triangle. The
        // next check is column 10, which is transparent and leaves the 0 fill.
        EXPECT_EQ(w->base[w->rows[30] + w->columns[22]], red);
        EXPECT_EQ(w->base[w->rows[30] + w->columns[30]], 0);
        nullwindow();
    }
    // The grey palette's colour search goes with it.
    freeinversepalette();
}

// A back window in plain memory (the library's) is wiped in as a surface is.
TEST_F(Screen, BothWipesShowABackWindowInMemory)
{
    display.close();
    ASSERT_TRUE(display.open(16, 0x45 | DISPLAYFLAG_BACKLIBRARY));
    // Without this check the test could pass on a back window that is not in plain memory.
    ASSERT_EQ(getbackwindowrec()->page, PAGE_MEMORY);
    clock.start();
    for (int kind : {WIPE_CLOSEOPEN, WIPE_BANDS}) {
        SCOPED_TRACE(kind);
        expectwiped(kind);
    }
    clock.stop();
}

TEST_F(Screen, TheFatalBoxIsFramedWithItsText)
{
    clock.start();
    ASSERT_EQ(displaywindow(), 1);
    fillrect(0, 0, 640, 480, 0);
    nullwindow();
    drawfatalbox("Can't access file: x");   // no key comes: it waits its while out
    clock.stop();
    const rig::Frame f = rig::MemoryDisplay::pixels16(false);
    ASSERT_EQ(f.width, 640);
    // The colours as a 16-bit display shows them.
    auto shown = [](uint32_t c) {
        const uint32_t r = (c >> 19 & 31) * 255 / 31, g = (c >> 10 & 63) * 255 / 63, b = (c >> 3 & 31) * 255 / 31;
        return r << 16 | g << 8 | b;
    };
    const uint32_t fill = shown(0xff0000aa), light = shown(0xff5050ff), dark = shown(0xff000080);
    // The frame runs from (100, 100) to (500, 300), light along the top and left, dark along the
    // right and bottom; one pixel outside it the screen stays black.
    EXPECT_EQ(f.at(300, 280), fill);
    EXPECT_EQ(f.at(300, 100), light);
    EXPECT_EQ(f.at(100, 200), light);
    EXPECT_EQ(f.at(500, 200), dark);
    EXPECT_EQ(f.at(300, 300), dark);
    EXPECT_EQ(f.at(99, 99), 0u);
    EXPECT_EQ(f.at(501, 301), 0u);
    // The text in white from (120, 130).
    int white = 0, left = 640, top = 480;
    for (int y = 101; y < 300; y++)
        for (int x = 101; x < 500; x++)
            if (f.at(x, y) == 0xFFFFFF) {
                white++;
                left = std::min(left, x);
                top = std::min(top, y);
            }
    // The ranges leave room for blank columns and rows at the edge of the first letters. With no
    // white at all, left would stay 640 and fail too.
    EXPECT_GT(white, 40);
    EXPECT_GE(left, 120);
    EXPECT_LE(left, 122);
    EXPECT_GE(top, 130);
    EXPECT_LE(top, 133);
}

using ScreenDeath = Screen;

TEST_F(ScreenDeath, NoPointerPackEndsTheProgramNamingIt)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The clock starts inside the statement because only the child process runs it. No pack was
    // put in the tree, so loadpointer has nothing to open.
    EXPECT_EXIT(
        {
            clock.start();
            loadpointer();
        },
        ::testing::ExitedWithCode(1), "Can't access file: \\.\\\\fe\\\\pack\\\\maus\\.pak");
}

TEST_F(ScreenDeath, TheMessageKeepsItsFirst1023Characters)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::string text(2000, 'x');
    // The pattern is bound at both ends by a line start and a newline, so 1024 characters would
    // fail as surely as 1022.
    EXPECT_EXIT(
        {
            clock.start();
            fefatal(FEFATAL_TEXT, text.c_str());
        },
        ::testing::ExitedWithCode(1), "(^|\n)x{1023}\n");
}

}  // namespace

namespace {

// Keys as a script gives them: `waiting` keys are there before the box, then
// a key comes after `later` more asks (never when negative).
int waiting, later;
int scriptedkey()
{
    if (waiting > 0) {
        waiting--;
        return 0x1C;
    }
    if (later < 0)
        return 0;
    // With later at 20, twenty asks get 0 and the next gets the key; later is then -1, so no
    // further key comes.
    return later-- == 0 ? 0x1C : 0;
}

TEST_F(Screen, AKeyWaitingBeforeTheBoxDoesNotCloseItALaterOneDoes)
{
    clock.start();
    setkeyhandler(scriptedkey);
    // Three keys are there already and none follows, so the box must discard them and wait its
    // full time.
    waiting = 3;
    later = -1;
    uint32_t start = rig::TestClock::ticks();
    drawfatalbox("x");
    EXPECT_GE(rig::TestClock::ticks() - start, uint32_t(FEFATAL_KEYWAIT));
    waiting = 1;
    later = 20;
    start = rig::TestClock::ticks();
    drawfatalbox("x");
    EXPECT_LT(rig::TestClock::ticks() - start, 100u);
    // The handler outlives the test, so it is taken out before another test asks for keys.
    setkeyhandler(nullptr);
    clock.stop();
}

}  // namespace
