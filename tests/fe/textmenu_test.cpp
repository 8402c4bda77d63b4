/*
 * Checks the text menu's drawing, choosing, typing, scrolling and limits, and the faults raised
 * for bad layout values. Menus are built from layout keys and driven through their own mouse, key
 * and update handlers; results are read from their fields, from the messages the rig records, or
 * from pixels. For the pixel checks the menu is drawn on black into a private window and the lit
 * columns are measured. Time passes only as the tests advance timerticks.
 */
#include "fe/engine/fefonts.h"
#include "fe/objects/lists.h"
#include "fe/objects/scrollbar.h"
#include "fe/objects/textmenu.h"
#include "fedeath.h"
#include "lib/gfx/lines.h"
#include "lib/gfx/wins.h"
#include "objtest.h"

namespace {

using objtest::messages;

// The menu's place and row height. The keys, the pointer positions and the expected pixels are all
// worked out from these, so they can be changed together.
constexpr int MENUX = 100, MENUY = 50, MENUW = 300, MENULINE = 20;

struct Menus : objtest::Rig {
    WindowRecord* canvas = nullptr;
    // Set only when draw had to set up the row space itself. TearDown then frees it, and leaves
    // alone one that was there before.
    bool ownrows = false;
    void SetUp() override
    {
        Rig::SetUp();
        putfonts();
        loadfefonts();
    }
    void TearDown() override
    {
        if (canvas) {
            // The canvas may still be the current window, so it is deselected before it is freed.
            nullwindow();
            freewindow(canvas);
        }
        if (ownrows)
            freerowspace();
        freefefonts();
        Rig::TearDown();
    }
    // Makes and shows a menu with a page of five rows. The extra keys are appended after the
    // common ones, and without filled it starts with no lines, for tests that add their own.
    LayoutObject* menu(const objtest::Keys& more, bool filled = true)
    {
        objtest::Keys keys = {{"XPOSITION", std::to_string(MENUX)}, {"YPOSITION", std::to_string(MENUY)},
                              {"PIXELWIDTH", std::to_string(MENUW)}, {"LINEHEIGHT", std::to_string(MENULINE)},
                              {"PAGE", "5"}, {"FONT", "1"}, {"COLOUR", "3,4,5"}};
        keys.insert(keys.end(), more.begin(), more.end());
        LayoutObject* m = make(createtextmenu, parsetextmenukey, TEXTMENU_TYPE, keys);
        callshow(m);
        if (filled)
            for (const char* line : {"First", "Second\t42", "Third"})
                addtextmenuline(m, 0, line);
        return m;
    }
    static TextMenuObject* tm(LayoutObject* o) { return reinterpret_cast<TextMenuObject*>(o); }
    // A press and a release at the middle of a row of the window.
    static void choose(LayoutObject* m, int pressrow, int releaserow)
    {
        // The pointer is moved before each button event so that the menu sees it over the right
        // row. Row 2 gives y = 50 + 2 * 20 + 5 = 95, a quarter of the way into the row.
        hover(m, 1, MENUX + 10, MENUY + pressrow * MENULINE + 5);
        callmouse(m, 1, MENUX + 10, int16_t(MENUY + pressrow * MENULINE + 5));
        hover(m, 1, MENUX + 10, MENUY + releaserow * MENULINE + 5);
        callmouse(m, 0, MENUX + 10, int16_t(MENUY + releaserow * MENULINE + 5));
    }
    static void type(LayoutObject* m, const std::string& keys)
    {
        for (char c : keys)
            m->key(m, uint8_t(c));
    }
    // The menu drawn on black into a 16-bit window of its own.
    void draw(LayoutObject* m)
    {
        if (!canvas) {
            // The row space is set up before the window is made. The canvas is kept and reused by
            // later calls in the same test.
            ownrows = !hasrowspace();
            if (ownrows)
                initrow();
            canvas = createwindow(640, 480, 16, 0);
        }
        ASSERT_NE(canvas, nullptr);
        setcurrentwindow(canvas);
        clearclip();
        // Wipes what the previous call drew; otherwise litspan would find the old cursor or text.
        fillrect(0, 0, 640, 480, 0);
        calldraw(m);
    }
    // The columns of the first and last lit pixel in rows [top, top + height).
    static std::pair<int, int> litspan(int top, int height)
    {
        // Both stay -1 when nothing is lit, so a first column of 0 or more means that the rows
        // hold something.
        int first = -1, last = -1;
        for (int y = top; y < top + height; y++)
            for (int x = 0; x < 640; x++)
                if (readpixel(x, y)) {
                    first = first < 0 || x < first ? x : first;
                    last = x > last ? x : last;
                }
        return {first, last};
    }
};

TEST_F(Menus, AShortMenuDrawsItsLinesOnlyAndCannotScroll)
{
    LayoutObject* m = menu({});
    // The height comes from the page, not from the lines: five rows of 20 although only three are
    // filled.
    EXPECT_EQ(m->height, 5 * MENULINE);
    draw(m);
    for (int row = 0; row < 5; row++)
        EXPECT_EQ(litspan(MENUY + row * MENULINE, MENULINE).first >= 0, row < 3) << row;
    EXPECT_EQ(scrolltextmenudown(m), 0);
    // The call returns 1 although the top stays at 0, so the return value does not tell whether
    // the menu moved. Read the top instead.
    EXPECT_EQ(settextmenutop(m, 2), 1);
    EXPECT_EQ(gettextmenutop(m), 0);
    EXPECT_EQ(scrolltextmenuup(m), 0);
}

TEST_F(Menus, ATabbedValueEndsTenPixelsInsideTheRightEdge)
{
    LayoutObject* m = menu({{"TEXTXY", "6,0,1"}});
    draw(m);
    const auto [first, last] = litspan(MENUY + MENULINE, MENULINE);
    EXPECT_EQ(first, MENUX + 6);
    // The value must end before 100 + 300 - 10 = 390. The two pixels of play below allow for blank
    // columns at the side of the last character.
    EXPECT_LT(last, MENUX + MENUW - 10);
    EXPECT_GE(last, MENUX + MENUW - 10 - 2);
    const auto [left, right] = litspan(MENUY, MENULINE);
    EXPECT_EQ(left, MENUX + 6);
    EXPECT_LT(right, MENUX + 100);
}

TEST_F(Menus, OnlyTheNamesListsChooseEmptyLines)
{
    for (const char* name : {"lsno", "lsnm", "ls1"}) {
        LayoutObject* m = menu({{"OBJECTNAME", name}});
        // The message log runs on through the loop, so it is emptied for each menu to count its
        // own messages only.
        messages().clear();
        choose(m, 4, 4);
        // True for lsno and lsnm, false for ls1. Row 4 lies on the page but below the three filled
        // lines.
        const bool takesempty = name[2] == 'n';
        EXPECT_EQ(count("lstC"), takesempty ? 1 : 0) << name;
        EXPECT_EQ(tm(m)->selected, takesempty ? 4 : -1) << name;
    }
}

TEST_F(Menus, AReleaseOverAnotherLineChoosesThatLine)
{
    LayoutObject* m = menu({});
    choose(m, 0, 2);
    EXPECT_EQ(tm(m)->selected, 2);
    EXPECT_EQ(count("lstC"), 1);
    EXPECT_EQ(messages().back().param, m);
    // "Third" has five characters; the edit length is one more.
    EXPECT_EQ(tm(m)->editlength, 6);
    // A release without a press over the menu chooses nothing.
    callmouse(m, 0, MENUX + 10, MENUY + 5);
    EXPECT_EQ(count("lstC"), 1);
}

TEST_F(Menus, TypingStopsOneShortOfTheTextLength)
{
    LayoutObject* m = menu({{"TEXTLENGTH", "10"}}, false);
    addtextmenuline(m, 0, "abcdefghijklmno");
    // Adding a line fills the whole text length of 10, while typing stops at 9, as the keys
    // further down show.
    EXPECT_STREQ(gettextmenuline(m, 0), "abcdefghij");
    settextmenuline(m, 0, "");
    type(m, "x");   // not editing: not taken
    EXPECT_STREQ(gettextmenuline(m, 0), "");
    EXPECT_EQ(m->key(m, 'x'), 0);
    m->state |= TEXTMENU_EDITING;
    EXPECT_EQ(m->key(m, 'x'), 0);   // nothing chosen yet
    // A key is taken only when the menu is editing and a line is chosen. Each condition was
    // missing once above, and the handler returned 0 both times.
    tm(m)->selected = 0;
    // The control codes are not kept, and the return does not end the editing, since the digits
    // after it still arrive. They fill the line up to the 9, and X, Y and Z are dropped.
    type(m, std::string("12\x01\x02\r") + "3456789XYZ");
    EXPECT_STREQ(gettextmenuline(m, 0), "123456789");
    type(m, "\b");
    EXPECT_STREQ(gettextmenuline(m, 0), "12345678");
    // With this set only a 9 is accepted: the a is refused and the 9 restores the ninth character.
    settextmenucharset(m, "9");
    type(m, "a9");
    EXPECT_STREQ(gettextmenuline(m, 0), "123456789");
    type(m, "\x1b");
    EXPECT_EQ(count("lstX"), 1);
}

TEST_F(Menus, TheCursorBlinksFiftyOnAndFiftyOffAndShowsAtOnceAfterAKey)
{
    LayoutObject* m = menu({});
    choose(m, 0, 0);
    m->state |= TEXTMENU_EDITING;
    callupdate(m);   // the show set the blink due at once
    // The phase flips every 50 ticks: watch the "_" on the chosen line.
    auto cursor = [&] {
        draw(m);
        return litspan(MENUY, MENULINE).second;
    };
    // The test does not assume which phase comes first. It takes the end of the line as a, finds
    // it unchanged after 49 ticks, changed after 50, and back at a after 50 more.
    timerticks += 50;
    callupdate(m);
    const int a = cursor();
    timerticks += 49;
    callupdate(m);
    EXPECT_EQ(cursor(), a);
    timerticks += 1;
    callupdate(m);
    const int b = cursor();
    EXPECT_NE(a, b);
    timerticks += 50;
    callupdate(m);
    EXPECT_EQ(cursor(), a);
    type(m, "s");
    const int typed = cursor();
    // Going past both earlier ends needs the new letter and a visible cursor together, so the key
    // must have shown the cursor at once whatever the phase was.
    EXPECT_GT(typed, std::max(a, b));   // one more letter and the cursor
}

TEST_F(Menus, LongMenusSelectPastLine127)
{
    LayoutObject* m = menu({{"NUMITEMS", "200"}}, false);
    for (int i = 0; i < 200; i++)
        addtextmenuline(m, 0, ("Line " + std::to_string(i)).c_str());
    EXPECT_EQ(settextmenutop(m, 148), 1);
    choose(m, 2, 2);
    EXPECT_EQ(tm(m)->selected, 150);
    EXPECT_EQ(tm(m)->previous, 150);
    EXPECT_EQ(settextmenutop(m, 400), 1);
    // A top of 400 is held to the last full page: 200 lines less 5 rows.
    EXPECT_EQ(gettextmenutop(m), 195);
}

TEST_F(Menus, LinesOutsideTheStoreReadEmptyAndTakeNothing)
{
    LayoutObject* m = menu({{"NUMITEMS", "3"}, {"PAGE", "8"}, {"TEXTLENGTH", "300"}}, false);
    // A text length of 300 is held to 80, which is also where the line of 100 letters is cut
    // below.
    EXPECT_EQ(tm(m)->textlength, 80);
    blanktextmenu(m);
    EXPECT_EQ(tm(m)->linecount, 3);
    addtextmenuline(m, 0, "overflow");
    EXPECT_EQ(tm(m)->linecount, 3);
    settextmenuline(m, 3, "outside");
    settextmenuline(m, -1, "outside");
    EXPECT_STREQ(gettextmenuline(m, 3), "");
    EXPECT_STREQ(gettextmenuline(m, -1), "");
    settextmenucount(m, 50);
    EXPECT_EQ(tm(m)->linecount, 3);
    const std::string full(100, 'w');
    settextmenuline(m, 0, full.c_str());
    EXPECT_EQ(std::string(gettextmenuline(m, 0)), std::string(80, 'w'));
    // Past the store: nothing drawn from it, nothing chosen there.
    draw(m);
    // Row 6 is on the page of eight rows but past the three lines stored.
    choose(m, 6, 6);
    EXPECT_EQ(count("lstC"), 0);
}

TEST_F(Menus, WithoutALineHeightThePointerIsIgnored)
{
    // No LINEHEIGHT is given, so there is no row to find under the pointer: nothing is highlighted
    // and the click sends nothing.
    LayoutObject* m = make(createtextmenu, parsetextmenukey, TEXTMENU_TYPE,
                           {{"XPOSITION", "10"}, {"YPOSITION", "10"}, {"PAGE", "4"}, {"NUMITEMS", "4"}});
    callshow(m);
    addtextmenuline(m, 0, "one");
    hover(m, 1, 20, 20);
    click(m, 20, 20);
    EXPECT_EQ(tm(m)->highlighted, -1);
    EXPECT_EQ(count("lstC"), 0);
}

TEST_F(Menus, TheMenuFollowsItsScrollBar)
{
    LayoutObject* m = menu({{"OBJECTNAME", "list"}}, false);
    for (int i = 0; i < 12; i++)
        addtextmenuline(m, 0, "line");
    LayoutObject* bar = make(createscrollbar, parsescrollbarkey, 11,
                             {{"OBJECTNAME", "sb"}, {"DRAWSHAPE", "0"}, {"XPOSITION", "400"}, {"YPOSITION", "50"},
                              {"WIDTH", "16"}, {"HEIGHT", "100"}});
    callshow(bar);
    setscrollbarrange(bar, m, 12);
    setscrollbarpos(bar, 4);
    synctextmenutoscrollbar(&screen, makefourcc("sb"), makefourcc("list"));
    EXPECT_EQ(gettextmenutop(m), 4);
    setscrollbarpos(bar, 7);   // past what the menu scrolls: the bar's maximum holds it
    synctextmenutoscrollbar(&screen, makefourcc("sb"), makefourcc("list"));
    // 7 is the last possible top, 12 lines less a page of 5.
    EXPECT_EQ(gettextmenutop(m), 7);
    // A name that no object on the screen has leaves the menu where it was.
    synctextmenutoscrollbar(&screen, makefourcc("sb"), makefourcc("none"));
    EXPECT_EQ(gettextmenutop(m), 7);
}

// The cases below are lambdas without captures, so they reach the running fixture through this
// pointer. The test sets it before the table is used.
objtest::Rig* menudeathrig;

TEST_F(Menus, LineHeightsCountsAndPagesOutsideTheirRangeAreLayoutFaults)
{
    menudeathrig = this;
    // Each case breaks one limit and must end in the same fatal message. Line heights and line
    // counts start at 1, a page of 128 is one more than a signed byte holds, and a string list
    // must give as many numbers as its count says: "3,1,2" promises three and has two.
    static const FeDeathCase cases[] = {
        {"zero", [] { menudeathrig->make(createtextmenu, parsetextmenukey, TEXTMENU_TYPE, {{"LINEHEIGHT", "0"}}); },
         "Can't access file"},
        {"negative",
         [] { menudeathrig->make(createtextmenu, parsetextmenukey, TEXTMENU_TYPE, {{"LINEHEIGHT", "-4"}}); },
         "Can't access file"},
        {"no lines", [] { menudeathrig->make(createtextmenu, parsetextmenukey, TEXTMENU_TYPE, {{"NUMITEMS", "0"}}); },
         "Can't access file"},
        {"page past a byte",
         [] { menudeathrig->make(createtextmenu, parsetextmenukey, TEXTMENU_TYPE, {{"PAGE", "128"}}); },
         "Can't access file"},
        {"strings short of their count",
         [] { menudeathrig->make(createstringlist, parsestringlistkey, STRINGLIST_TYPE, {{"STRINGS", "3,1,2"}}); },
         "Can't access file"},
        {"strings past the items",
         [] { menudeathrig->make(createstringlist, parsestringlistkey, STRINGLIST_TYPE, {{"STRINGS", "40000,1"}}); },
         "Can't access file"},
    };
    fedeath::expectfatal(cases);
}

}  // namespace
