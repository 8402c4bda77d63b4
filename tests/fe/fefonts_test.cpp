/*
 * Checks the front end's font sets, text colours, text fitting and case conversion. The fixture
 * writes font archives into a test tree, opens a 16-bit memory display and loads the set for mode
 * 1; a test that needs another set changes the mode itself. Drawing tests paint the back window in
 * one ground colour, draw text, deselect the window and then measure the pixels that differ from
 * the ground. The case conversion test works on plain strings and needs none of this.
 */
#include <cstring>

#include "fe/engine/fefonts.h"
#include "fetest.h"
#include "lib/gfx/lines.h"
#include "lib/gfx/palette.h"
#include "lib/gfx/text.h"
#include "lib/gfx/wins.h"
#include "present/rig.h"
#include "fe/engine/feentry.h"

namespace {

constexpr uint32_t GROUND = 0x203040;   // the back window's colour before the text

struct Fonts : fetest::Tree {
    rig::MemoryDisplay display;

    void SetUp() override
    {
        Tree::SetUp();
        ASSERT_TRUE(display.open(16));
        putfonts();
        put("fe\\pack\\igfonts.big", fetest::archive({{"eras11bi.ffn", fetest::font(6, 12)},
                                                        {"eras14bi.ffn", fetest::font(6, 12)},
                                                        {"eras9bi.ffn", fetest::font(6, 12)},
                                                        {"eras20bi.ffn", fetest::font(8, 16)}}));
        // The mode is set before the load because it decides which set loadfefonts brings in.
        setfemodefortests(1);
        loadfefonts();
    }
    void TearDown() override
    {
        freefefonts();
        setfemodefortests(0);
        display.close();
        Tree::TearDown();
    }
    // Fills the back window and leaves it selected.
    static void ground()
    {
        // A failed ASSERT returns from this function alone; the calling test goes on.
        ASSERT_EQ(selectbackwindow(), 1);
        clearclip();
        fillrect(0, 0, 640, 480, getrgbcolour(0xFF000000 | GROUND));
    }
    // The drawn box of what is not ground in the back window: x0, y0, x1, y1
    // (exclusive), and how many pixels are black.
    struct Ink {
        // The box starts inside out, so the first inked pixel sets all four edges; with nothing
        // drawn, x0 stays 640 and x1 stays 0.
        int x0 = 640, y0 = 480, x1 = 0, y1 = 0, black = 0;
    };
    static Ink ink()
    {
        const rig::Frame f = rig::MemoryDisplay::pixels16(true);
        Ink k;
        for (int y = 0; y < f.height; y++)
            for (int x = 0; x < f.width; x++) {
                const uint32_t p = f.at(x, y);
                // The mask keeps the 5, 6 and 5 high bits that a 16-bit pixel can hold, so
                // rounding in the low bits does not count as ink.
                if ((p & 0xF8FCF8) == (GROUND & 0xF8FCF8))
                    continue;
                k.x0 = std::min(k.x0, x), k.y0 = std::min(k.y0, y);
                k.x1 = std::max(k.x1, x + 1), k.y1 = std::max(k.y1, y + 1);
                k.black += p == 0;
            }
        return k;
    }
};

TEST_F(Fonts, MetricsComeFromTheFixedTable)
{
    // Numbers outside the table, here 6 and -1, give 0.
    EXPECT_EQ(getfontheight(6), 0);
    EXPECT_EQ(getfontheight(-1), 0);
    EXPECT_EQ(getfontheight(3), 58);
    EXPECT_EQ(getfontascent(4), 15);
    EXPECT_EQ(getfontoffset(4), 3);
    EXPECT_EQ(getfontoffset(5), 2);
    EXPECT_EQ(getfontoffset(6), 0);
}

TEST_F(Fonts, EachModeHasItsSetAndSkipsTheFontsItLacks)
{
    for (int n = 0; n < FEFONT_COUNT; n++)
        EXPECT_EQ(hasfefont(n), 1) << n;
    EXPECT_EQ(hasfefont(6), 0);
    setfefont(2);
    EXPECT_EQ(gettextheight(), 20);

    freefefonts();
    setfemodefortests(2);
    loadfefonts();
    EXPECT_EQ(hasfefont(3), 0);
    EXPECT_EQ(hasfefont(5), 0);
    EXPECT_EQ(getfefontdata(3), nullptr);
    setfefont(4);
    // In the archive from SetUp only eras20bi.ffn is 16 high, the others are 12, so the height
    // tells which font was selected.
    EXPECT_EQ(gettextheight(), 16);
    setfefont(3);   // mode 2 has no font 3: the font stays
    EXPECT_EQ(gettextheight(), 16);
}

TEST_F(Fonts, OutsideAStayTheInMatchSetServesLoadedOnce)
{
    // The set for mode 1 is still loaded here. It has a font 5, so the missing font 5 below shows
    // that another set answers.
    setfemodefortests(0);
    const void* first = getfefontdata(4);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(getfefontdata(4), first);
    EXPECT_EQ(hasfefont(5), 0);
    setfefont(0);
    EXPECT_EQ(gettextheight(), 12);
}

// The in-match set is loaded at the first ask, which may come while an 8-bit
// picture is drawn into and the text colour is a 16-bit display's white: the
// text state is kept as it was, not made again for that picture.
TEST_F(Fonts, TheInMatchSetLoadsWhileAnEightBitPictureIsDrawnInto)
{
    put("fe\\pack\\igfonts.big", fetest::archive({{"eras11bi.ffn", fetest::font(6, 12, 4)}}));
    setfemodefortests(0);
    ASSERT_EQ(displaywindow(), 1);
    // setfont gets a bare pointer into this string; being static, the bytes outlive the test.
    static const std::string face = fetest::font(6, 12, 4);
    setfont(face.data());
    textcolour(0xFFFF, 0);
    WindowRecord* board = createwindow(64, 16, 8, 0);
    ASSERT_NE(board, nullptr);
    ASSERT_EQ(setcurrentwindow(board), 1);
    EXPECT_NE(getfefontdata(0), nullptr);
    EXPECT_EQ(getcurrentwindowrec()->bpp, 8);
    // The picture is deselected before it is freed, so the current window never points at freed
    // memory.
    nullwindow();
    freewindow(board);
}

TEST_F(Fonts, ShadowColoursGetABlackShadowOthersNot)
{
    setfefont(0);
    for (int colour : {1, 11, 21, 2}) {
        SCOPED_TRACE(colour);
        ground();
        setfecolour(colour);
        drawfetext("HI", 20, 30);
        nullwindow();
        const Ink k = ink();
        if (colour == 2) {
            EXPECT_EQ(k.black, 0);
        } else {
            EXPECT_GT(k.black, 0);
            // The shadow lies one pixel right and down of the text.
            ASSERT_EQ(selectbackwindow(), 1);
            nullwindow();
            const rig::Frame f = rig::MemoryDisplay::pixels16(true);
            // With the shadow one pixel right and down, only the shadow reaches the far corner and
            // only the text the near one. x1 and y1 are exclusive, hence the - 1.
            EXPECT_EQ(f.at(k.x1 - 1, k.y1 - 1), 0u);
            EXPECT_EQ(f.at(k.x0, k.y0) & 0xF8FCF8, getfecolour(colour) & 0xF8FCF8);
        }
        // Drawing the black shadow must not leave black as the current colour.
        EXPECT_EQ(getcurrentfecolour(), colour);
    }
}

TEST_F(Fonts, TooWideATextEndsInAnEllipsisAndFits)
{
    setfefont(0);
    setfecolour(2);
    const char* text = "A NAME FAR TOO LONG";
    ASSERT_GT(textpixels(text), 60);
    ground();
    drawfetextfit(text, 100, 50, 60);
    nullwindow();
    Ink k = ink();
    EXPECT_EQ(k.x0, 100);
    EXPECT_LE(k.x1, 160);
    // More than 30 of the 60 pixels are used, so a text cut to almost nothing fails too.
    EXPECT_GT(k.x1, 130);

    ground();
    drawfetextfit(text, 300, 50, -60);   // right-aligned at 300
    nullwindow();
    k = ink();
    // A negative width puts the right edge at x: the box runs from 300 - 60 = 240 to 300.
    EXPECT_LE(k.x1, 300);
    EXPECT_GE(k.x0, 240);

    ground();
    drawfetextfit("SHORT", 100, 50, -200);
    nullwindow();
    k = ink();
    ASSERT_EQ(selectbackwindow(), 1);
    const int width = textpixels("SHORT");
    nullwindow();
    // The text fits into 200 pixels, so it is drawn whole and starts its own width left of 100.
    EXPECT_EQ(k.x0, 100 - width);
}

TEST_F(Fonts, AColourSelectedAgainDoesNothing)
{
    ASSERT_EQ(selectbackwindow(), 1);
    setfecolour(3);
    textcolour(0x1234, 0);   // behind the cache's back
    setfecolour(3);
    TextState s;
    getfontstate(&s);
    // setfecolour saw 3 as already current and left the foreign value in place. Code that calls
    // textcolour directly therefore has to call forgetfecolour before the next setfecolour can be
    // relied on.
    EXPECT_EQ(s.foreground, 0x1234u);
    forgetfecolour();
    setfecolour(3);
    getfontstate(&s);
    EXPECT_EQ(s.foreground, getfecolourpixel(3));
    nullwindow();
}

TEST(FeCase, UpperCaseAndCapitals)
{
    struct Case {
        const char* from;
        const char* upper;
        const char* capital;
    };
    // Byte 0xDF becomes two letters, so the result can be longer than the input: 6 characters give
    // 7 in the first case. 0xF7 and 0xFF stay as they are, though 0xE9 and 0xFC drop by 0x20.
    // Capitalising changes the first character only. The literals are split because an e or a
    // right after \xdf would be read as another hex digit.
    const Case cases[] = {
        {"stra\xdf" "e", "STRASSE", "Stra\xdf" "e"},
        {"\xdf" "a", "SSA", "SSa"},
        {"\x94\x98\xe9\xf7\xfc\xff", "\x99\x8a\xc9\xf7\xdc\xff", "\x99\x98\xe9\xf7\xfc\xff"},
        {"", "", ""},
        {"abc-xyz 09", "ABC-XYZ 09", "Abc-xyz 09"},
    };
    for (const Case& c : cases) {
        char out[32];
        uppercasetext(c.from, out);
        EXPECT_STREQ(out, c.upper) << c.from;
        capitalisetext(c.from, out);
        EXPECT_STREQ(out, c.capital) << c.from;
    }
}

}  // namespace
