// The clock and score box, the radar and the texture manager for menu
// pictures.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "lib/gfx/dirty.h"
#include "lib/core/memory.h"
#include "lib/gfx/lines.h"
#include "lib/gfx/palette.h"
#include "lib/gfx/shape.h"
#include "lib/gfx/shapewrite.h"
#include "lib/gfx/text.h"
#include "lib/gfx/wins.h"
#include "match/eventbus.h"
#include "match/matchstate.h"
#include "present/display.h"
#include "present/igtexmgr.h"
#include "present/overlays.h"
#include "present/shellcalls.h"
#include "rig.h"
#include "shell/langstrings.h"

namespace {

// ---- the clock ---------------------------------------------------------------------------------

TEST(HudClock, PeriodTimeBecomesFootballTime)
{
    // The inputs are elapsed time, period length, kind of period and its number, and shown is the
    // expected clock in seconds.
    struct Case {
        uint32_t t, length, kind, number, shown;
    } cases[] = {
        {300, 600, PERIOD_SECONDHALF, 1, 67 * 60 + 30},   // 67:30
        {300, 600, PERIOD_FIRSTHALF, 0, 22 * 60 + 30},
        {600, 600, PERIOD_FIRSTHALF, 0, 2700},
        {900, 600, PERIOD_FIRSTHALF, 0, 2700},           // stops at 45:00
        {900, 600, PERIOD_SECONDHALF, 1, 5400},
        {150, 300, PERIOD_EXTRATIME, 2, 450},
        {400, 300, PERIOD_EXTRATIME, 3, 900},            // stops at 15:00
        {100, 0, PERIOD_FIRSTHALF, 0, 0},
    };
    // A half is stretched to 2700 seconds and an extra period to 900. 300 of 600 gives 1350, or
    // 22:30, and the second half adds 2700 to reach 67:30. Extra periods start from zero whatever
    // their number. Time past the end is held at the end, and a length of 0 gives 0 rather than a
    // division by zero.
    for (const Case& c : cases)
        EXPECT_EQ(hudseconds(c.t, c.length, c.kind, c.number), c.shown) << c.t << " " << c.length << " " << c.kind;
}

TEST(LangFormat, OnlyTheFirstNumberIsPutIn)
{
    // Only the first %d takes the number. A later %d stays as text, %% becomes a single percent
    // sign, and other conversions such as %s and %n are copied unchanged.
    struct Case {
        const char* text;
        const char* out;
    } cases[] = {
        {"Setting %d", "Setting 3"}, {"%d%% of %d", "3% of %d"}, {"Bad %s %n", "Bad %s %n"}, {"", ""},
    };
    for (const Case& c : cases) {
        char out[32];
        langformat(out, sizeof out, c.text, 3);
        EXPECT_STREQ(out, c.out) << c.text;
    }
    // Four bytes hold three characters and the terminating zero, so the text is cut, not overrun.
    char small[4];
    langformat(small, sizeof small, "Setting %d", 3);
    EXPECT_STREQ(small, "Set");
}

// Sets up an in-memory display, a fresh match state and a language table that is empty but for two
// texts, so each test only sets the match fields it needs.
class Hud : public ::testing::Test {
protected:
    rig::MemoryDisplay display;
    // The string table as consecutive zero-terminated strings, LANGSTRING_COUNT of them. SetUp
    // appends to it and then copies it into the library block that gets indexed.
    std::string block;
    void* strings = nullptr;
    void SetUp() override
    {
        rig::startlibrary();
        ASSERT_TRUE(display.open());
        // The boxes mark what they draw in the match's dirty zones.
        zoneinit(nullptr, 32);
        use3dcard = 0;
        matchstate = MatchState{};
        // Language strings with the two practice texts.
        for (int i = 0; i < LANGSTRING_COUNT; i++) {
            // Every index gets an entry, if only an empty one, because a string's number is its
            // position in the block.
            block += i == 248 ? "Trainees" : i == 573 ? "Coaches" : "";
            block += '\0';
        }
        ASSERT_EQ(alloclangstrings(LANGSTRING_COUNT, 0), 0);
        strings = reservememadr("LANGTEST", int32_t(block.size()), 0);
        ASSERT_NE(strings, nullptr);
        // The size counts the embedded zeros, so the whole table is copied and not just its first
        // string.
        std::memcpy(strings, block.data(), block.size());
        indexlangstrings(strings);
        setclockdisplay(1);
        setscoredisplay(1);
    }
    void TearDown() override
    {
        // The language table goes before the block it was indexed from, and the display goes last.
        freelangstrings();
        freemem(strings);
        zonefree();
        display.close();
    }
    // Collects the texts that the current match state gives and also draws the boxes once, so each
    // test using it runs the drawing path too.
    std::vector<std::string> hud()
    {
        HudText lines[5];
        const int32_t n = hudtext(lines, 5);
        std::vector<std::string> out;
        // The returned count is checked against the array size as well, so a larger count cannot
        // read past the five lines.
        for (int32_t i = 0; i < n && i < 5; i++)
            out.push_back(lines[i].text);
        // And it draws without fault.
        selectbackwindow();
        drawhud();
        nullwindow();
        return out;
    }
};

TEST_F(Hud, TheClockAndTheScoresModuloAHundred)
{
    matchstate.periodkind = PERIOD_SECONDHALF;
    matchstate.periodnumber = 1;
    matchstate.periodlength = 600;
    matchstate.elapsed = 300;
    // The score is shown modulo 100, so 105 appears as 5.
    matchstate.score[0] = 105;
    matchstate.score[1] = 2;
    const std::vector<std::string> t = hud();
    ASSERT_EQ(t.size(), 5u);
    EXPECT_EQ(t[0], "67:30");
    // The clock comes first and the scores are at 2 and 4. The entries between them are not
    // checked here.
    EXPECT_EQ(t[2], "5");
    EXPECT_EQ(t[4], "2");
}

TEST_F(Hud, PracticeShowsItsTwoTextsAndNoClock)
{
    matchstate.gametype = GAMETYPE_PRACTICE;
    matchstate.periodlength = 600;
    matchstate.elapsed = 300;
    const std::vector<std::string> t = hud();
    // Without the clock the list is four long: texts 248 and 573 from the table, each followed by
    // its score.
    EXPECT_EQ(t, (std::vector<std::string>{"Trainees", "0", "Coaches", "0"}));
    // In practice the score box is all there is, so switching it off leaves nothing, even with the
    // clock still on.
    setscoredisplay(0);
    EXPECT_TRUE(hud().empty());
}

TEST_F(Hud, TheBoxDarkensTheCornerAndCarriesText)
{
    uint8_t palette[768];
    for (int i = 0; i < 256; i++)
        palette[3 * i] = palette[3 * i + 1] = palette[3 * i + 2] = uint8_t(i);
    setpalette(0, 256, palette);
    // Each colour maps to half its index, so a darkened background pixel of 200 becomes exactly
    // 100. The table is set for both shadow and translation.
    uint8_t half[256];
    for (int i = 0; i < 256; i++)
        half[i] = uint8_t(i / 2);
    setshadowtable(half);
    settranslatetable(half);
    matchstate.periodlength = 600;
    matchstate.elapsed = 300;
    selectbackwindow();
    fillrect(0, 0, 640, 480, 200);
    drawhud();
    int darkened = 0, other = 0;
    // The box covers x from 10 to 74 and y from 10 to 33, 65 by 24 pixels.
    for (int y = 10; y < 34; y++)
        for (int x = 10; x < 75; x++) {
            const uint32_t p = readpixel(x, y);
            darkened += p == 100;
            other += p != 100;
        }
    // One pixel beyond the top left corner and one row below the box the background must be
    // untouched.
    EXPECT_EQ(readpixel(9, 9), 200u);
    EXPECT_EQ(readpixel(10, 34), 200u);
    // More than 780 of the 1560 pixels must be plain darkened background.
    EXPECT_GT(darkened, 65 * 24 / 2);
    EXPECT_GT(other, 20);   // the clock's digits
    nullwindow();
}

TEST_F(Hud, NothingInTheDemoMatch)
{
    matchstate.gametype = GAMETYPE_DEMO;
    EXPECT_TRUE(hud().empty());
}

// ---- the radar ---------------------------------------------------------------------------------

TEST(RadarColours, SameFirstShirtsAreToldApartBySecondColours)
{
    // The first four columns are each team's first and second colours, the last two the colours
    // expected on the radar.
    struct Case {
        int32_t a1, a2, b1, b2, first, second;
    } cases[] = {
        {3, 4, 5, 6, 3, 5},   // different: the first colours
        {3, 4, 3, 6, 3, 6},   // same first: the second team's second
        {3, 4, 3, 3, 4, 3},   // still the same: the first team's second
        {3, 3, 3, 3, 3, 3},   // nothing tells them apart
    };
    for (const Case& c : cases) {
        // Both start at -1, a value no row expects, so an output left unwritten fails the test.
        int32_t first = -1, second = -1;
        radarpickcolours(c.a1, c.a2, c.b1, c.b2, &first, &second);
        EXPECT_EQ(first, c.first);
        EXPECT_EQ(second, c.second);
    }
}

class Radar : public ::testing::Test {
protected:
    void SetUp() override
    {
        rig::startlibrary();
        use3dcard = 0;
        // Old event handlers are cleared before the radar opens, as the tests need events 45 and
        // 46 to reach it.
        aiclearevents();
        matchstate = MatchState{};
        openradar();
        setradarmode(1);
    }
    void TearDown() override { closeradar(); }
};

TEST_F(Radar, TheCentreSpotIsTheMapsCentre)
{
    int32_t x = 0, y = 0;
    radarposition(0, 0, &x, &y);
    EXPECT_EQ(x, 533);
    EXPECT_EQ(y, 67);
}

TEST_F(Radar, StaysOffTwoFramesAfterTheShowEvent)
{
    // Event 45 hides the radar at once. Event 46 does not show it at once but starts a wait of two
    // frames.
    aicalleventhandlers(45);
    EXPECT_EQ(radarsuppressed(), 1);
    EXPECT_EQ(radaractive(), 0);
    aicalleventhandlers(46);
    for (int frame = 0; frame < 2; frame++) {
        EXPECT_EQ(radarsuppressed(), 1) << frame;
        // Each draw call counts as one frame. The radar is still suppressed before the first and
        // second call, and free after the second.
        drawradar();
    }
    EXPECT_EQ(radarsuppressed(), 0);
    EXPECT_EQ(radaractive(), 1);
}

TEST_F(Radar, NoneInTheDemoOrAShootOutOnlyMatch)
{
    for (int32_t type : {GAMETYPE_FRIENDLY, GAMETYPE_CLASSIC, GAMETYPE_DEMO, GAMETYPE_SHOOTOUT}) {
        matchstate.gametype = type;
        EXPECT_EQ(radaractive(), type != GAMETYPE_DEMO && type != GAMETYPE_SHOOTOUT) << type;
    }
    // Mode 0 turns the radar off even in a friendly, which had it in the loop above.
    setradarmode(0);
    matchstate.gametype = GAMETYPE_FRIENDLY;
    EXPECT_EQ(radaractive(), 0);
}

// ---- the texture manager --------------------------------------------------------------------------

// An 8-bit shape of w x h whose pixel i is i, with a 24-bit palette whose
// entry k is (k, k, k), placed at (posx, posy) of its page.
std::vector<uint8_t> rampshape(int w, int h, int posx, int posy)
{
    std::vector<uint8_t> px(size_t(w * h));
    // The index wraps at 256. A 4 by 2 shape holds 0 to 6, and its last pixel is then set to 255
    // so that each shape has one transparent pixel.
    for (size_t i = 0; i < px.size(); i++)
        px[i] = uint8_t(i);
    px.back() = 255;
    std::vector<uint8_t> shape = buildshapebytes(SHAPE_8BIT, w, h, px, 0, 0, posx, posy);
    std::vector<uint8_t> pal(768);
    for (int k = 0; k < 256; k++)
        pal[size_t(3 * k)] = pal[size_t(3 * k + 1)] = pal[size_t(3 * k + 2)] = uint8_t(k);
    appendclut(shape, 0x24, 256, pal);
    return shape;
}

// The result points into the vector's storage, so the vector must stay alive and unchanged while
// the shape is in use.
const ShapeHeader* asshape(const std::vector<uint8_t>& bytes)
{
    return reinterpret_cast<const ShapeHeader*>(bytes.data());
}

class TexManager : public ::testing::Test {
protected:
    rig::MemoryDisplay display;
    void SetUp() override
    {
        rig::startlibrary();
        ASSERT_TRUE(display.open());
        igtexinit();
    }
    void TearDown() override
    {
        // Pages are freed while the display is still open. The card flag is global and one test
        // sets it, so it is put back to 0 for the tests that follow.
        igtexfreeall();
        use3dcard = 0;
        display.close();
    }
};

TEST_F(TexManager, CardPixelsAre4444WithIndex255Transparent)
{
    use3dcard = 1;
    const int32_t page = igtexcreatepage(16, 8, 7, 0, nullptr);
    ASSERT_EQ(page, 0);
    const std::vector<uint8_t> bytes = rampshape(4, 2, 3, 1);
    ASSERT_EQ(igtexadditem(page, asshape(bytes), "ramp"), 0);
    EXPECT_EQ(igtexfinditem(page, "ramp"), 0);
    EXPECT_EQ(igtexfinditem(page, "none"), -1);
    // One 16-bit word for each page pixel, row by row, so (x, y) is at y * 16 + x. Alpha is the
    // top four bits. Grey 5 keeps only its upper four bits, which are 0, hence 0xF000.
    const uint16_t* p = igtexpixels(page);
    ASSERT_NE(p, nullptr);
    // Pixel 5 of the shape (index 5, grey 5) lies at (3 + 1, 1 + 1).
    EXPECT_EQ(p[2 * 16 + 4], 0xF000);
    // The last pixel is index 255: alpha 0.
    EXPECT_EQ(p[2 * 16 + 6], 0x0FFF);
    // Index 0 is opaque black, not transparent.
    EXPECT_EQ(p[1 * 16 + 3], 0xF000);
    EXPECT_EQ(p[0], 0);   // outside every item
}

TEST_F(TexManager, APageRefusesAThirtySixthItemAndAThirdPage)
{
    // The items all lie at the same place, so the refusal depends on their number and not on room
    // in the page.
    const std::vector<uint8_t> bytes = rampshape(2, 2, 0, 0);
    const int32_t a = igtexcreatepage(64, 64, 7, 0, nullptr);
    const int32_t b = igtexcreatepage(64, 64, 7, 0, nullptr);
    EXPECT_EQ(a, 0);
    EXPECT_EQ(b, 1);
    EXPECT_EQ(igtexcreatepage(64, 64, 7, 0, nullptr), -1);
    for (int i = 0; i < IGTEX_ITEMS; i++)
        EXPECT_EQ(igtexadditem(a, asshape(bytes), nullptr), i);
    EXPECT_EQ(igtexadditem(a, asshape(bytes), "late"), -1);
    // A refused item must not leave its name behind.
    EXPECT_EQ(igtexfinditem(a, "late"), -1);
    igtexfreepage(b);
    // A freed page number is handed out again.
    EXPECT_EQ(igtexcreatepage(64, 64, 7, 0, nullptr), 1);
}

TEST_F(TexManager, WithoutACardNothingIsReservedAndItemsAreBlitAtTheirSize)
{
    use3dcard = 0;
    const int32_t page = igtexcreatepage(16, 16, 7, 0, nullptr);
    ASSERT_EQ(page, 0);
    // The page still gets a number and accepts items, but has no pixel store.
    EXPECT_EQ(igtexpixels(page), nullptr);
    const std::vector<uint8_t> bytes = rampshape(3, 2, 0, 0);
    ASSERT_EQ(igtexadditem(page, asshape(bytes), nullptr), 0);
    WindowRecord* w = createwindow(8, 8, 8, 0);
    ASSERT_NE(w, nullptr);
    setcurrentwindow(w);
    fillrect(0, 0, 8, 8, 200);
    // The two -1 values ask for the shape's own size, so the 3 by 2 shape covers x from 2 to 4 and
    // y from 3 to 4.
    drawtexpageitem(page, 0, 2, 3, -1, -1, IGTEX_UNSETDEPTH, 0);
    for (int y = 0; y < 8; y++)
        for (int x = 0; x < 8; x++) {
            const bool inside = x >= 2 && x < 5 && y >= 3 && y < 5;
            // Inside, the pixel must equal its position in the shape: (3, 4) gives 1 * 3 + 1 = 4.
            // The last one, at (4, 4), is position 5 and holds 255, which is drawn like any other
            // index here. Outside, the fill of 200 must remain.
            const uint8_t want = inside ? uint8_t((y - 3) * 3 + (x - 2) == 5 ? 255 : (y - 3) * 3 + (x - 2)) : 200;
            EXPECT_EQ(readpixel(x, y), want) << x << "," << y;
        }
    // The window is deselected before it is freed, so the current window never refers to released
    // memory.
    nullwindow();
    freewindow(w);
}

}  // namespace
