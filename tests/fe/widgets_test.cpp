// Labels, fading text, tickers, boxes, connectors and pictures: their
// accessors and timers driven through their slots, their drawing read back
// from the memory display.
#include <cstring>
#include <string>
#include <tuple>
#include <vector>

#include "fe/engine/fefonts.h"
#include "fe/objects/box.h"
#include "fe/objects/connector.h"
#include "fe/objects/fadetext.h"
#include "fe/objects/label.h"
#include "fe/objects/langpicture.h"
#include "fe/objects/picture.h"
#include "fe/objects/ticker.h"
#include "lib/core/timer.h"
#include "lib/gfx/lines.h"
#include "lib/gfx/palette.h"
#include "lib/gfx/shapewrite.h"
#include "lib/gfx/text.h"
#include "lib/gfx/wins.h"
#include "link/linkstate.h"
#include "present/rig.h"
#include "widgettest.h"

namespace {

using widgettest::code;
using widgettest::count;
using widgettest::sent;

// A bank of solid 8-bit shapes of the given names and sizes.
std::string wbank(const std::vector<std::tuple<std::string, int, int, uint8_t>>& shapes)
{
    // Each shape is w * h bytes of one palette index, so all of its pixels share one colour. A
    // bank that cannot be built fails the running test but still returns bytes.
    std::vector<ShapeBankEntry> entries;
    for (const auto& [name, w, h, colour] : shapes)
        entries.push_back({name, buildshapebytes(SHAPE_8BIT, w, h, std::vector<uint8_t>(size_t(w * h), colour))});
    std::vector<uint8_t> image;
    EXPECT_TRUE(buildshapebank(entries, image));
    return fetest::bytes(image);
}

// Fixture for everything that draws. It adds a 16-bit memory display, the front end's fonts and a
// known timer value to the screen that Widgets sets up. Objects come from make(), are shown by
// enter() and are then drawn one at a time by drawn().
struct Texts : widgettest::Widgets {
    rig::MemoryDisplay display;
    void SetUp() override
    {
        Widgets::SetUp();
        putfonts();
        setfemodefortests(1);
        // A display that fails to open ends SetUp here, before the fonts load. The test body is
        // then skipped, but TearDown still runs.
        ASSERT_TRUE(display.open(16));
        loadfefonts();
        // A fixed start makes the timed tests repeatable; they move this counter by hand instead
        // of waiting.
        timerticks.store(1000);
    }
    void TearDown() override
    {
        // Undoes SetUp in reverse: the fonts go while the display is still open, and the base
        // fixture goes last.
        freefefonts();
        display.close();
        setfemodefortests(0);
        Widgets::TearDown();
    }
    // Draws one object on black into the back window and reads it back.
    static rig::Frame drawn(LayoutObject* o, uint32_t background = 0)
    {
        // The clip is cleared and the full 640 by 480 repainted on each call, so nothing drawn
        // before shows up in the frame. That lets tests draw overlapping objects one after another
        // and compare the results.
        EXPECT_EQ(selectbackwindow(), 1);
        clearclip();
        fillrect(0, 0, 640, 480, getrgbcolour(background));
        calldraw(o);
        nullwindow();
        return rig::MemoryDisplay::pixels16(true);
    }
    // The rows [y0, y1) that hold anything but black, as bands of rows.
    static std::vector<std::pair<int, int>> bands(const rig::Frame& f)
    {
        // A band opens at the first row with a lit pixel and grows with each lit row after it. One
        // black row closes it, so two lines of text count as two bands only if a blank row parts
        // them. Pairs are half open: rows 10 to 19 give {10, 20}.
        std::vector<std::pair<int, int>> out;
        bool in = false;
        for (int y = 0; y < f.height; y++) {
            bool any = false;
            for (int x = 0; x < f.width && !any; x++)
                any = f.at(x, y) != 0;
            if (any && !in)
                out.push_back({y, y + 1});
            if (any)
                out.back().second = y + 1;
            in = any;
        }
        return out;
    }
    static int leftmost(const rig::Frame& f, int y0, int y1)
    {
        // The search narrows as it goes: each row is scanned only up to the best column so far.
        // Rows that are all black leave the frame's width as the result, not -1.
        int best = f.width;
        for (int y = y0; y < y1; y++)
            for (int x = 0; x < best; x++)
                if (f.at(x, y) != 0)
                    best = x;
        return best;
    }
    LayoutObject* label(const std::vector<std::pair<std::string, std::string>>& keys)
    {
        return make(createlabel, parselabelkey, keys);
    }
};

// The cut falls before the space, which then opens the next line. With 10 characters, "abc def gh"
// has its last space at 7, giving "abc def"; then " ghijk lmn" is cut at 6 and " lmno" is left.
// The lengths 7, 6 and 5 add up to all 18 characters, so none is dropped. Cutting at a leading
// space would give a line of length 0 and no progress.
TEST_F(Texts, WrappingCutsAtTheLastSpaceOrAtTheLength)
{
    struct Case {
        const char* text;
        int n;
        std::vector<int> lengths;
    } cases[] = {
        {"abc def ghijk lmno", 10, {7, 6, 5}},
        {"abcdefghijklmnopqrstuvwxyzabcd", 10, {10, 10, 10}},   // a long name ends
        {"short", 10, {5}},
        {" abcdefghijkl", 5, {5, 5, 3}},   // the leading space does not count
    };
    for (const Case& c : cases) {
        // Left unset on purpose of cost alone: only the first n entries, those the split reports,
        // are read.
        int lengths[LABEL_TEXT];
        const int n = splitlabeltext(c.text, c.n, lengths, LABEL_TEXT);
        EXPECT_EQ(std::vector<int>(lengths, lengths + n), c.lengths) << c.text;
    }
}

TEST_F(Texts, AWrappedLabelDrawsCentredLinesFifteenApart)
{
    LayoutObject* l = label({{"XPOSITION", "100"}, {"YPOSITION", "50"}, {"WIDTH", "300"}, {"HEIGHT", "60"},
                             {"FONTID", "0"}, {"NORMALCOLOUR", "1"}, {"MAXWRAPCHARS", "10"}, {"SHADOWOFF", "1"}});
    enter();
    setlabeltext(l, "abc def ghijk lmno");
    const rig::Frame f = drawn(l);
    const auto b = bands(f);
    // Each line has a tall letter (b, h and l among them), so the tops of the bands can be
    // compared to measure the line step.
    ASSERT_EQ(b.size(), 3u);
    EXPECT_EQ(b[1].first - b[0].first, LABEL_LINESTEP);
    EXPECT_EQ(b[2].first - b[1].first, LABEL_LINESTEP);
    // textpixels measures in the current font, so the label's own font is selected before the
    // expected positions are worked out.
    setfefont(0);
    EXPECT_EQ(leftmost(f, b[0].first, b[0].second), 100 + (300 - textpixels("abc def")) / 2);
    // The third line begins with its space, which draws nothing.
    EXPECT_EQ(leftmost(f, b[2].first, b[2].second),
              100 + (300 - textpixels(" lmno")) / 2 + textpixels(" "));
}

TEST_F(Texts, AnOwnTextHidesTheIdUntilEmptied)
{
    LayoutObject* l = label({{"TEXTID", "-3"}, {"FONTID", "0"}, {"XPOSITION", "10"}, {"YPOSITION", "10"}});
    enter();
    EXPECT_EQ(getlabeltextid(l), -3);
    // The label now has both a text id and a text of its own; the single band shows that only one
    // of them is drawn.
    setlabeltext(l, "own");
    const int own = int(bands(drawn(l)).size());
    EXPECT_EQ(own, 1);
    const rig::Frame withown = drawn(l);
    setlabeltext(l, "");
    const rig::Frame withid = drawn(l);
    setfefont(0);
    // Emptying the text must change the picture, so the two frames are compared by hash rather
    // than pixel by pixel.
    EXPECT_NE(rig::framehash(withown), rig::framehash(withid));
    EXPECT_GT(leftmost(withid, 0, 480), 0);
    // A text longer than the label holds is cut at 99 characters.
    setlabeltext(l, std::string(300, 'x').c_str());
    // The object is read through its concrete type, since the text has no accessor here. Finding
    // 99 characters also shows that the cut text is terminated.
    EXPECT_EQ(std::strlen(reinterpret_cast<LabelObject*>(l)->text), 99u);
    setlabeltextbyname(&screen, makefourcc("none"), "x");   // no such label: nothing happens
}

// No FONTID key is given, so the label keeps the font it was created with. It has both a text id
// and its own text, so any text drawn below the shape would add rows to the band.
TEST_F(Texts, FontMinusOneDrawsTheShapeOnly)
{
    put("fe\\labels\\lab.fsh", wbank({{"back", 20, 10, 9}}));
    LayoutObject* l = label({{"VPATH", ".\\fe\\labels\\"}, {"FNAME", "lab.fsh"}, {"SHAPEID", "back"},
                             {"TEXTID", "-3"}, {"XPOSITION", "10"}, {"YPOSITION", "10"}, {"WIDTH", "200"}});
    enter();
    setlabeltext(l, "visible?");
    const auto b = bands(drawn(l));
    ASSERT_EQ(b.size(), 1u);
    EXPECT_EQ(b[0], (std::pair<int, int>{10, 20}));   // the shape's ten rows, no text beneath
    callhide(l);
}

TEST_F(Texts, ARightAlignedLabelRedrawsOnlyItsAnchor)
{
    LayoutObject* l = label({{"XPOSITION", "200"}, {"YPOSITION", "40"}, {"WIDTH", "80"}, {"HEIGHT", "12"},
                             {"TEXTXOFFSET", "5"}, {"ALIGNMENT", "2"}, {"FONTID", "0"}});
    enter();
    // enter() sets the redraw flag on every object, so it is cleared first; otherwise the check
    // below could not tell who set it. The dirty list is emptied for the same reason.
    l->state &= uint8_t(~OBJSTATE_REDRAW);
    cleardirtyrects();
    setlabeltext(l, "abc");
    EXPECT_FALSE(l->state & OBJSTATE_REDRAW);
    const auto d = dirty();
    ASSERT_EQ(d.size(), 1u);
    // The anchor is XPOSITION plus TEXTXOFFSET, 200 + 5 = 205. The rectangle reaches back by the
    // width of 80 to 125 and 10 past the anchor to 215, and covers the label's 12 rows from 40 to
    // 52.
    EXPECT_EQ(d[0].left, 205 - 80);
    EXPECT_EQ(d[0].right, 205 + 10);
    EXPECT_EQ(d[0].top, 40);
    EXPECT_EQ(d[0].bottom, 52);
    // Emptied again, so that the one rectangle counted next comes from changing the id.
    cleardirtyrects();
    setlabeltextid(l, 7);
    EXPECT_EQ(dirty().size(), 1u);
}

TEST_F(Texts, AFadeBlendsEachByteAndEndsOnTheTarget)
{
    LayoutObject* f = make(createfadetext, parsefadetextkey,
                           {{"TEXTCOLOUR1", "HFF000000"}, {"TEXTCOLOUR2", "HFFFFFFFF"}, {"TEXTCOLOUR3", "HFF0000FF"}});
    enter();
    EXPECT_EQ(getfadetextcolour(f), 0xFFFFFFFFu);   // colour 1 after show
    // Colours are numbered from 0 here, while the keys count from 1: this fades from TEXTCOLOUR1,
    // black, to TEXTCOLOUR2, white.
    fadetextcolour(f, 0, 1);
    uint32_t now = timerticks.load();
    for (int step = 1; step <= 4; step++) {
        // The timer moves by exactly one step before each update, so four updates are four steps
        // of the fade.
        now += FADETEXT_STEPTICKS;
        timerticks.store(now);
        callupdate(f);
    }
    EXPECT_EQ(getfadetextcolour(f), 0xFF333333u);   // 51 each at step 4
    // A new fade starts from what shows now.
    fadetextcolour(f, 2, 2);
    EXPECT_EQ(getfadetextcolour(f), 0xFF333333u);
    // Replaces the fade to colour 2 before any update has run it.
    fadetextcolour(f, 0, 1);
    // Step 4 stood at 51 of 255, a fifth of the way, so an even fade needs 20 steps. The 25 here
    // run past the end, to show that the colour stays on the target and the running flag is
    // cleared.
    for (int step = 1; step <= 25; step++) {
        now += FADETEXT_STEPTICKS;
        timerticks.store(now);
        callupdate(f);
    }
    EXPECT_EQ(getfadetextcolour(f), 0xFFFFFFFFu);
    EXPECT_FALSE(f->state & FADETEXT_RUNNING);
    // Sets the colour at once, with no update needed.
    setfadecolour(f, 2);
    EXPECT_EQ(getfadetextcolour(f), 0xFF0000FFu);
    setfadetext(f, std::string(300, 'y').c_str());
    EXPECT_EQ(std::strlen(reinterpret_cast<FadeTextObject*>(f)->text), 100u);
}

TEST_F(Texts, TickersScrollTogetherThenFlash)
{
    // The tickers' clocks live outside the objects, so whatever earlier tests left in them is
    // cleared before any ticker is made.
    resettickerclocks();
    const std::vector<std::pair<std::string, std::string>> keys = {
        {"BOXWIDTH", "200"}, {"BOXHEIGHT", "14"}, {"FONTID", "0"}, {"FLASHTICK", "9"}, {"NUMOFFLASHES", "3"}};
    LayoutObject* a = make(createticker, parsetickerkey, keys);
    LayoutObject* b = make(createticker, parsetickerkey, keys);
    enter();
    settickertext(a, "a text");
    settickertext(b, "a text");
    auto* ta = reinterpret_cast<TickerObject*>(a);
    auto* tb = reinterpret_cast<TickerObject*>(b);
    // The measured width is replaced by a fixed one, so the number of scroll steps does not depend
    // on the font.
    ta->textwidth = tb->textwidth = 120;
    std::vector<uint32_t> steps;
    int flashes = 0, lastphase = 0;
    // Runs until the ticker leaves scrolling, mode 0; the limit of 200 frames keeps a ticker that
    // never does from hanging the test.
    for (int frame = 0; frame < 200 && ta->mode == 0; frame++) {
        const int16_t before = ta->offset;
        callupdate(a);
        callupdate(b);
        EXPECT_EQ(ta->offset, tb->offset);
        // The mode is read after the update, so an update that ends the scrolling is not counted
        // as a step.
        if (ta->mode == 0 && ta->offset != before) {
            EXPECT_EQ(before - ta->offset, TICKER_STEP);
            steps.push_back(getlinkticks());
        }
        linkframe();
    }
    ASSERT_EQ(steps.size(), 40u);
    // The link clock moves 3 per frame, so a step can come later than the exact tick but must not
    // come earlier.
    for (size_t i = 1; i < steps.size(); i++)
        EXPECT_GE(steps[i] - steps[i - 1], TICKER_STEPTICKS);
    EXPECT_EQ(ta->mode, 1);
    // Three flashes need six changes, one on and one off for each.
    EXPECT_EQ(ta->toggles, 6);
    for (int frame = 0; frame < 100 && ta->mode == 1; frame++) {
        callupdate(a);
        // Counts only the change from phase 0 to 1, so a flash that stays lit over several frames
        // counts once.
        flashes += ta->phase == 1 && lastphase == 0;
        lastphase = ta->phase;
        linkframe();
    }
    EXPECT_EQ(flashes, 3);
    EXPECT_EQ(ta->mode, 0);
    // After flashing, the text is back at the box's width, 200, ready to scroll in again.
    EXPECT_EQ(ta->offset, 200);
    settickertext(a, std::string(300, 'z').c_str());
    EXPECT_EQ(std::strlen(ta->text), 99u);
}

// All four boxes share the rectangle from 10 to 30. They do not disturb each other because drawn()
// repaints the background and draws a single object.
TEST_F(Texts, BoxesFillOutlineOrShade)
{
    LayoutObject* none = make(createbox, parseboxkey,
                              {{"FNAME", "RECT"}, {"SHADOW", ""}, {"BOXCOLOUR", "1"}, {"XPOSITION", "10"},
                               {"YPOSITION", "10"}, {"BOXWIDTH", "20"}, {"BOXHEIGHT", "20"}});
    LayoutObject* blue = make(createbox, parseboxkey,
                              {{"FNAME", "RECT"}, {"SHADOW", ""}, {"BOXCOLOUR", "H0000FF"}, {"XPOSITION", "10"},
                               {"YPOSITION", "10"}, {"BOXWIDTH", "20"}, {"BOXHEIGHT", "20"}});
    LayoutObject* empty = make(createbox, parseboxkey,
                               {{"SOLID", ""}, {"FILLCOLOUR", "0"}, {"XPOSITION", "10"}, {"YPOSITION", "10"},
                                {"BOXWIDTH", "20"}, {"BOXHEIGHT", "20"}});
    LayoutObject* solid = make(createbox, parseboxkey,
                               {{"SOLID", ""}, {"FILLCOLOUR", "HFF0000"}, {"XPOSITION", "10"}, {"YPOSITION", "10"},
                                {"BOXWIDTH", "20"}, {"BOXHEIGHT", "20"}});
    enter();
    EXPECT_EQ(reinterpret_cast<BoxObject*>(none)->boxcolour, BOX_NOCOLOUR);
    // A white background is needed here, as darkening black would leave nothing to see.
    const rig::Frame shaded = drawn(none, 0xFFFFFF);   // the shade alone: white darkened, no colour
    EXPECT_EQ(rig::colourshare(shaded, 10, 10, 30, 30, 0x878787, 8), 1.0);
    EXPECT_EQ(rig::colourshare(shaded, 31, 31, 640, 480, 0xFFFFFF), 1.0);
    EXPECT_EQ(rig::colourshare(drawn(blue), 10, 10, 30, 30, 0x0000FF), 1.0);
    EXPECT_EQ(rig::colourshare(drawn(empty), 0, 0, 640, 480, 0x000000), 1.0);
    EXPECT_EQ(rig::colourshare(drawn(solid), 10, 10, 30, 30, 0xFF0000), 1.0);
}

// The connectors stand either side of the box t1, whose rectangle is 300 to 360 by 200 to 220. c1
// precedes its target in the screen's list and c2 follows it, so the search by name is tried in
// both orders.
TEST_F(Texts, AConnectorJoinsTheSideFacingItsTarget)
{
    LayoutObject* left = make(createconnector, parseconnectorkey,
                              {{"OBJECTNAME", "c1"}, {"CONNECTSTO", "t1"}, {"XPOSITION", "100"}, {"YPOSITION", "100"},
                               {"WIDTH", "60"}, {"HEIGHT", "20"}});
    make(createbox, parseboxkey,
         {{"OBJECTNAME", "t1"}, {"XPOSITION", "300"}, {"YPOSITION", "200"}, {"WIDTH", "60"}, {"HEIGHT", "20"}});
    LayoutObject* right = make(createconnector, parseconnectorkey,
                               {{"OBJECTNAME", "c2"}, {"CONNECTSTO", "t1"}, {"XPOSITION", "500"},
                                {"YPOSITION", "100"}, {"WIDTH", "60"}, {"HEIGHT", "20"}});
    LayoutObject* lost = make(createconnector, parseconnectorkey,
                              {{"OBJECTNAME", "c3"}, {"CONNECTSTO", "zz"}, {"XPOSITION", "500"},
                               {"YPOSITION", "100"}, {"WIDTH", "60"}, {"HEIGHT", "20"}});
    enter();
    rig::Frame f = drawn(left);
    // Row 110 is the middle of the connector's 20 rows. The line already shows 9 pixels inside the
    // right edge at 160, while the far side, checked below, stays black.
    EXPECT_EQ(f.at(100 + 60 - 9, 110), 0xFFFFFFu);   // from its right side
    // The corner lies halfway between the connector's right edge, 160, and the target's, 360, so
    // at x = 260. Row 150 is on the vertical part, between the two middles at 110 and 210.
    EXPECT_EQ(f.at(100 + 60 + (360 - 160) / 2, 150), 0xFFFFFFu);   // down the corner
    EXPECT_EQ(f.at(100 + 8, 110), 0u);
    f = drawn(right);
    EXPECT_EQ(f.at(500 + 9, 110), 0xFFFFFFu);   // from its left side
    // The mirrored case uses the left edges: halfway between 300 and 500 is x = 400.
    EXPECT_EQ(f.at(300 + (500 - 300) / 2, 150), 0xFFFFFFu);
    EXPECT_EQ(rig::colourshare(drawn(lost), 0, 0, 640, 480, 0), 1.0);   // nothing to join
    EXPECT_EQ(getconnectorramp(11), 0xFF444444u);
    // The ramp reaches full white at 23; the index after it gives 0 instead of a colour.
    EXPECT_EQ(getconnectorramp(23), 0xFFFFFFFFu);
    EXPECT_EQ(getconnectorramp(24), 0u);
}

TEST_F(Texts, TheNetworkPictureShowsTheRole)
{
    LayoutObject* p = make(createlangpicture, parselangpicturekey, {{"VPATH", ".\\fe\\net\\"}, {"FNAME", "03"}});
    LayoutObject* stage = make(createlangpicture, parselangpicturekey, {{"FNAME", "st"}});
    EXPECT_EQ(getlangpictureshape(p), makefourcc("init"));   // alone, this machine serves
    // Another machine now serves, so the same picture turns to its joining shape. The link state
    // is shared, so it is put back to 0 straight after.
    linkstate().server = 5;
    EXPECT_EQ(getlangpictureshape(p), makefourcc("join"));
    linkstate().server = 0;
    // A short name is padded with spaces, so "qf" and "qf  " make the same code.
    setstagepictureid(makefourcc("qf"));
    EXPECT_EQ(getlangpictureshape(stage), makefourcc("qf  "));
    setstagepictureid(STAGEPICTURE_BYROUND);
    EXPECT_EQ(getlangpictureshape(stage), makefourcc("stg1"));   // a group match
    // The stage id outlives the pictures, so it is not left on the by-round setting for later
    // tests.
    setstagepictureid(makefourcc("stg1"));
}

TEST_F(Texts, OnlyTheHighlightedMainEntryIsDrawn)
{
    put("fe\\menu\\entries.fsh", wbank({{"e0", 10, 10, 9}, {"e1", 10, 10, 9}}));
    const std::vector<std::pair<std::string, std::string>> keys = {
        {"VPATH", ".\\fe\\menu\\"}, {"FNAME", "entries.fsh"}, {"MODE", "1,5"}, {"FRAMES", "1,2,1,2"}};
    // Each entry works on its own copy of the keys, adding just its name and position.
    auto entry = [&](const char* name, int x) {
        auto k = keys;
        k.push_back({"OBJECTNAME", name});
        k.push_back({"XPOSITION", std::to_string(x)});
        k.push_back({"YPOSITION", "0"});
        return make(createpolybutton, parsepolybuttonkey, k);
    };
    LayoutObject* a = entry("fe33", 0);
    LayoutObject* b = entry("fe11", 100);
    LayoutObject* other = entry("abcd", 200);
    enter();
    setmainmenuhighlight(makefourcc("fe11"));
    // The highlight was on fe11, but hovering over fe33 moves it, so a is drawn and b is not.
    a->hover(a, 1, 1, 1);
    EXPECT_EQ(bands(drawn(a)).size(), 1u);
    EXPECT_TRUE(bands(drawn(b)).empty());
    EXPECT_EQ(bands(drawn(other)).size(), 1u);   // not a main-menu entry: always drawn
    setmainmenuhighlight(makefourcc("fe11"));
}

// Fixture for the picture's messages and item store; nothing is drawn, so it needs no display or
// fonts.
struct Pictures : widgettest::Widgets {
    LayoutObject* picture = nullptr;
    void SetUp() override
    {
        Widgets::SetUp();
        picture = make(createpicture, parsepicturekey,
                       {{"CLICKENABLE", ""}, {"DELAYTICKS", "30"}, {"HIGHLIGHTCALLBACK", ""}, {"XPOSITION", "0"},
                        {"YPOSITION", "0"}, {"WIDTH", "50"}, {"HEIGHT", "50"}});
        enter();
        // Showing the object may send messages of its own, so the record is emptied for the tests
        // to count from zero.
        sent().clear();
    }
};

TEST_F(Pictures, ARestedPointerSendsOneDelayedHover)
{
    picture->hover(picture, 1, 5, 5);
    EXPECT_EQ(count(FEMSG_HIGHLIGHT), 1);
    const uint32_t start = getlinkticks();
    uint32_t at = 0;
    // Thirty frames of 3 ticks make 90, three times the delay, so a message that repeated would be
    // caught.
    for (int i = 0; i < 30; i++) {
        linkframe();
        callupdate(picture);
        if (!at && count(code("mdel")))
            at = getlinkticks();
    }
    EXPECT_EQ(count(code("mdel")), 1);
    // The delay must be exceeded, not just met: at 30 ticks nothing is sent yet, and the next
    // frame brings the clock to 33.
    EXPECT_GT(at - start, 30u);
    EXPECT_LE(at - start, 33u);
    picture->hover(picture, 0, 5, 5);
    picture->hover(picture, 1, 5, 5);   // leaving and coming back waits again
    // One frame is only 3 ticks of the new wait, so a second message here would mean the old wait
    // had carried on.
    linkframe();
    callupdate(picture);
    EXPECT_EQ(count(code("mdel")), 1);
}

TEST_F(Pictures, OnlyAReleaseOverItClicks)
{
    picture->mouse(picture, 1, 5, 5);
    picture->mouse(picture, 0, 500, 5);   // the highlight went elsewhere
    EXPECT_EQ(count(code("butC")), 0);
    // enter() cleared this flag, so the first release found it off. Setting it by hand is enough
    // for the second release to click, with no new press.
    picture->state |= OBJSTATE_HIGHLIGHTED;
    picture->mouse(picture, 0, 5, 5);
    EXPECT_EQ(count(code("butC")), 1);
}

TEST_F(Pictures, ItemsBeyondTheRoomAreRefused)
{
    PictureShapeItem s{1, 2, makefourcc("abcd")};
    for (int i = 0; i < PICTURE_ITEMS; i++)
        EXPECT_EQ(addpictureshape(picture, &s), 1);
    EXPECT_EQ(addpictureshape(picture, &s), 0);   // the 65th
    // Emptied so that the text items start with the whole store.
    clearpictureitems(picture);
    PictureTextItem t{};
    int taken = 0;
    // Each accepted item adds 1 and each refused one 0. Ten tries are more than the store's bytes
    // can hold, so the limit met here is the size of the store, not the number of items.
    for (int i = 0; i < 10; i++)
        taken += addpicturetext(picture, &t);
    EXPECT_EQ(taken, PICTURE_STORE / int(sizeof t));   // 7 text items fill the store
}

}  // namespace
