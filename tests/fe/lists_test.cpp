// The list model and the scroll bar, driven through their slots on a
// hand-made screen: highlighting, scrolling, the bound bar, arrows held.
#include <string>
#include <vector>

#include "fe/objects/listbase.h"
#include "fe/objects/scrollbar.h"
#include "fe/objects/tablelist.h"
#include "fe/objects/teamlist.h"
#include "fe/objects/textmenu.h"
#include "lib/gfx/shapewrite.h"
#include "widgettest.h"

namespace {

using widgettest::code;
using widgettest::count;
using widgettest::sent;

// A scroll bar's shapes: arrows 10 high, a thumb 20 high.
std::string scrollbank()
{
    // The pixels are one byte each, so a shape needs w * h of them; the value 7 is plain filler,
    // since the tests depend only on the sizes.
    std::vector<ShapeBankEntry> entries;
    auto add = [&](const char* name, int w, int h) {
        entries.push_back({name, buildshapebytes(SHAPE_8BIT, w, h, std::vector<uint8_t>(size_t(w * h), 7))});
    };
    add("sldm", 16, 200);
    add("sldt", 16, 10);
    add("hiup", 16, 10);
    add("hidw", 16, 10);
    add("thmb", 16, 20);
    add("thmh", 16, 20);
    std::vector<uint8_t> image;
    EXPECT_TRUE(buildshapebank(entries, image));
    return fetest::bytes(image);
}

// The fixture's geometry gives the numbers used below: the list covers y 100 to 180 with rows of
// 20, so four rows show, and the bar stands at x 300 to 316 and y 100 to 240. A pointer x of 150
// therefore falls in the list and 305 in the bar.
struct Lists : widgettest::Widgets {
    LayoutObject* list = nullptr;
    LayoutObject* bar = nullptr;

    // Makes the list with ten items, with or without a highlight and a bound bar. Call it first in
    // a test that uses `list` or `bar`, as both are null until then.
    void build(bool hilitable, bool withbar = true)
    {
        if (withbar) {
            put("fe\\lists\\bar.fsh", scrollbank());
            bar = make(createscrollbar, parsescrollbarkey,
                       {{"VPATH", ".\\fe\\lists\\"}, {"FNAME", "bar.fsh"}, {"OBJECTNAME", "sb1"},
                        {"XPOSITION", "300"}, {"YPOSITION", "100"}, {"WIDTH", "16"}, {"HEIGHT", "140"}});
        }
        std::vector<std::pair<std::string, std::string>> keys = {
            {"OBJECTNAME", "ls1"}, {"XPOSITION", "100"}, {"YPOSITION", "100"}, {"WIDTH", "200"},
            {"HEIGHT", "80"},      {"ROWHEIGHT", "20"}};
        if (withbar)
            keys.push_back({"SCROLLBARPANEID", "sb1"});
        if (hilitable)
            keys.push_back({"HILITABLE", "1"});
        list = make(createtablelist, parsetablelistkey, keys);
        enter();
        settablelistcount(list, 10);
        // Messages, dirty rectangles and the redraw flag left by the set-up are dropped, so what a
        // test sees afterwards comes from its own steps.
        sent().clear();
        cleardirtyrects();
        list->state &= uint8_t(~OBJSTATE_REDRAW);
    }
    const ListBase* l() const { return aslistbase(list); }
    // A y five pixels into a visible row, counted from the top of the window and not from the
    // first item: row 2 gives 145.
    static int32_t rowy(int row) { return 100 + row * 20 + 5; }
};

TEST_F(Lists, WithoutHighlightTheCurrentItemIsTheTopRow)
{
    build(false);
    EXPECT_EQ(l()->count, 10);
    EXPECT_EQ(l()->top, 0);
    EXPECT_EQ(getscrollbarmax(bar), 5);   // 10 - 4 - 1

    list->hover(list, 1, 150, int16_t(rowy(2)));
    EXPECT_EQ(l()->current, 2);
    EXPECT_EQ(l()->top, 2);
    EXPECT_EQ(count(code("lstS")), 1);
    EXPECT_EQ(getscrollbarpos(bar), 2);
    EXPECT_TRUE(list->state & OBJSTATE_REDRAW);

    // Item 9 becomes the top row although only one item is then left to show; without a highlight,
    // top follows current past the bar's maximum.
    setlistcurrent(list, 9);
    synclistscrollbar(list);
    EXPECT_EQ(l()->top, 9);
    EXPECT_EQ(getscrollbarpos(bar), 5);   // the bar keeps within its maximum
    setlistcurrent(list, 40);
    EXPECT_EQ(l()->current, 9);
    EXPECT_EQ(count(code("lstS")), 2);   // clamped to the same item: nothing new
}

TEST_F(Lists, AHighlightMovesInsideTheWindowAndScrollsByTheLeast)
{
    build(true);
    // With a highlight the bar stands for the current item, so it runs to the last index, 10 - 1,
    // and not to the last top row.
    EXPECT_EQ(getscrollbarmax(bar), 9);
    list->hover(list, 1, 150, int16_t(rowy(1)));
    EXPECT_EQ(l()->current, 1);
    EXPECT_EQ(l()->top, 0);
    EXPECT_FALSE(list->state & OBJSTATE_REDRAW);
    const std::vector<DirtyRect> d = dirty();
    ASSERT_EQ(d.size(), 2u);   // the old row and the new one
    EXPECT_EQ(d[0].top, 100);
    EXPECT_EQ(d[1].top, 120);
    EXPECT_EQ(d[1].right, 300);

    setlistcurrent(list, 7);
    EXPECT_EQ(l()->top, 4);   // 7 - 3
    EXPECT_TRUE(list->state & OBJSTATE_REDRAW);
    // Item 2 lies above the window of 4 to 7, so the window moves up just far enough to make it
    // the top row.
    setlistcurrent(list, 2);
    EXPECT_EQ(l()->top, 2);
    EXPECT_EQ(count(code("lstS")), 3);
}

TEST_F(Lists, APressEndsInOneClickAndTheBarDrivesTheList)
{
    build(true);
    list->mouse(list, 1, 150, int16_t(rowy(3)));
    EXPECT_EQ(l()->pressed, 3);
    // The second call with the button down stands for a held button: the row stays pressed and the
    // click is sent only at the release.
    list->mouse(list, 1, 150, int16_t(rowy(3)));
    EXPECT_EQ(count(code("lstC")), 0);
    list->mouse(list, 0, 150, int16_t(rowy(3)));
    EXPECT_EQ(l()->pressed, LIST_NONE);
    EXPECT_EQ(count(code("lstC")), 1);

    // A click on the bar's track moves the list through the owner binding.
    const int32_t travel = getscrollbartravel(bar);
    EXPECT_EQ(travel, 140 - 2 * 10 - 20);
    // The y is 220: the thumb, 20 high, then covers 210 to 230 and ends where the lower arrow
    // begins, which gives the maximum, 9.
    bar->mouse(bar, 1, 305, int16_t(100 + 10 + travel + 10));   // the thumb centred at the track's end
    EXPECT_EQ(getscrollbarpos(bar), 9);
    EXPECT_EQ(l()->current, 9);
    EXPECT_EQ(count(code("scrl")), 1);
    bar->mouse(bar, 0, 305, 0);
}

TEST_F(Lists, AnEmptyListAndAListWithoutRowsIgnoreThePointer)
{
    build(false);
    settablelistcount(list, 0);
    sent().clear();
    list->hover(list, 1, 150, int16_t(rowy(1)));
    list->mouse(list, 1, 150, int16_t(rowy(1)));
    list->mouse(list, 0, 150, int16_t(rowy(1)));
    EXPECT_TRUE(sent().empty());

    // No ROWHEIGHT is given, so no rows are visible even with three items set; hover, release and
    // draw must all cope with that.
    LayoutObject* bare = make(createteamlist, parseteamlistkey,
                              {{"OBJECTNAME", "ls2"}, {"XPOSITION", "0"}, {"YPOSITION", "0"}, {"HEIGHT", "80"}});
    callshow(bare);
    setteamlistcount(bare, 3);
    bare->hover(bare, 1, 5, 5);
    bare->mouse(bare, 0, 5, 5);
    bare->draw(bare);
    EXPECT_TRUE(sent().empty());
    EXPECT_EQ(getlistvisiblerows(bare), 0);
}

TEST_F(Lists, AMissingBarMeansNone)
{
    LayoutObject* lone = make(createteamlist, parseteamlistkey,
                              {{"OBJECTNAME", "ls3"}, {"HEIGHT", "80"}, {"ROWHEIGHT", "20"}, {"SCROLLBARPANEID", "zz"}});
    callshow(lone);
    EXPECT_EQ(aslistbase(lone)->scrollbar, 0u);
    // Five items make 0 to 4 the valid indexes, so the write to 7 must leave the list as it was.
    setteamlistcount(lone, 5);
    setteamlistitem(lone, 0, 12, 1);
    setteamlistitem(lone, 7, 12, 1);   // beyond the items: refused
    int32_t marked = 0;
    EXPECT_EQ(getteamlistcurrent(lone, &marked), 12);
    EXPECT_EQ(marked, 1);
    // Only the mark changes; the item keeps its value 12.
    markteamlistcurrent(lone, 0);
    EXPECT_EQ(getteamlistcurrent(lone, &marked), 12);
    EXPECT_EQ(marked, 0);
    // Hiding empties the list, and the current item is then reported as -1.
    callhide(lone);
    EXPECT_EQ(aslistbase(lone)->count, 0);
    EXPECT_EQ(getteamlistcurrent(lone, &marked), -1);
}

TEST_F(Lists, AHeldArrowStepsAtThePressThenEverySixTicks)
{
    build(false);
    // A maximum of 50 leaves room for every step, so the positions show the timing and not the end
    // of the range.
    setscrollbarmax(bar, 50);
    sent().clear();
    const int16_t downarrow = 100 + 140 - 5;
    std::vector<int32_t> positions;
    for (int poll = 0; poll < 7; poll++) {   // 3 ticks a poll: steps at 0, 6 and 12
        bar->mouse(bar, 1, 305, downarrow);
        positions.push_back(getscrollbarpos(bar));
        // The link clock moves on only here, after the position is read; the seventh poll falls at
        // tick 18 and makes the fourth step.
        linkframe();
    }
    EXPECT_EQ(positions, (std::vector<int32_t>{1, 1, 2, 2, 3, 3, 4}));
    EXPECT_EQ(count(code("scrl")), 4);
    bar->mouse(bar, 0, 305, downarrow);
    EXPECT_FALSE(bar->state & SCROLLBAR_PRESSING);
}

TEST_F(Lists, DraggingTheThumbStopsAtTheEnds)
{
    build(false);
    setscrollbarmax(bar, 7);
    setscrollbarpos(bar, 0);
    const int32_t travel = getscrollbartravel(bar);
    const int16_t thumb = 100 + 10 + 10;   // inside the thumb at knob 0
    bar->mouse(bar, 1, 305, thumb);
    bar->mouse(bar, 1, 305, int16_t(thumb + 37));
    // The travel is 140 - 20 - 20 = 100, so a drag of 37 gives 259 / 100, cut down to 2.
    EXPECT_EQ(getscrollbarpos(bar), 7 * 37 / travel);
    bar->mouse(bar, 1, 305, int16_t(thumb + 500));
    EXPECT_EQ(getscrollbarpos(bar), 7);
    bar->mouse(bar, 1, 305, int16_t(thumb - 500));
    EXPECT_EQ(getscrollbarpos(bar), 0);
    bar->mouse(bar, 0, 305, thumb);
}

TEST_F(Lists, RangesTakeATextMenusPageOff)
{
    build(false);
    setscrollbarrange(bar, nullptr, 20);
    EXPECT_EQ(getscrollbarmax(bar), 20);
    TextMenuObject menu{};
    menu.page = 8;
    setscrollbarrange(bar, &menu.header, 20);
    EXPECT_EQ(getscrollbarmax(bar), 12);
    // Taking the page of 8 off 5 would give -3; the range is kept whole instead.
    setscrollbarrange(bar, &menu.header, 5);
    EXPECT_EQ(getscrollbarmax(bar), 5);
}

}  // namespace
