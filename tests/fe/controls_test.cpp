// Toggles, sliders, polygon buttons, the options grid and the results
// table, driven through their slots with the link clock stepped by frames.
#include <string>
#include <vector>

#include "fe/objects/optionsgrid.h"
#include "fe/objects/polybutton.h"
#include "fe/objects/resultstable.h"
#include "fe/objects/slider.h"
#include "fe/objects/teamlist.h"
#include "fe/objects/toggle.h"
#include "fedeath.h"
#include "fesound.h"
#include "lib/gfx/shapewrite.h"
#include "widgettest.h"

namespace {

using widgettest::code;
using widgettest::count;
using widgettest::sent;

struct Controls : widgettest::Widgets {};

// A press alone changes nothing. The release must land on the toggle, and even then the on state
// and the message wait until the animation has run through.
TEST_F(Controls, AToggleTurnsOnlyWhenReleasedOverItAndAfterItsFrames)
{
    LayoutObject* t = make(createtoggle, parsetogglekey, {{"FRAMES", "1,3,4,6"}, {"XPOSITION", "0"}});
    enter();
    t->mouse(t, 1, 5, 5);
    t->mouse(t, 0, 500, 5);   // released elsewhere
    // Ten frames give a wrongly started animation time to show itself before the checks.
    for (int i = 0; i < 10; i++) {
        linkframe();
        callupdate(t);
    }
    EXPECT_FALSE(t->state & TOGGLE_ON);
    EXPECT_TRUE(sent().empty());

    // No hover call is made here, so the test sets the highlight bit itself.
    t->state |= OBJSTATE_HIGHLIGHTED;
    t->mouse(t, 1, 5, 5);
    t->mouse(t, 0, 5, 5);
    int frames = 0;
    // Counts changes of the shown frame, not link frames, since one picture may stay up for
    // several updates. The limit of 40 ends the loop if the message never comes.
    for (int i = 0; i < 40 && !count(code("tog1")); i++) {
        const int32_t before = reinterpret_cast<ToggleObject*>(t)->frame;
        linkframe();
        callupdate(t);
        frames += reinterpret_cast<ToggleObject*>(t)->frame != before;
    }
    EXPECT_EQ(frames, 3);   // 0, 1, 2 shown, then past the last
    EXPECT_EQ(count(code("tog1")), 1);
    EXPECT_TRUE(t->state & TOGGLE_ON);
    // A frozen toggle takes no press.
    t->state |= TOGGLE_FROZEN;
    // The press and release are both over the toggle, so only the frozen bit can keep the
    // animation from starting.
    t->mouse(t, 1, 5, 5);
    t->mouse(t, 0, 5, 5);
    EXPECT_EQ(reinterpret_cast<ToggleObject*>(t)->animating, 0);
}

TEST_F(Controls, ASliderPlacesItsKnobAndReportsEveryPoll)
{
    // A width of 116 leaves a track 100 wide that starts 8 in from the left, at screen x 108.
    LayoutObject* s = make(createslider, parsesliderkey, {{"XPOSITION", "100"}, {"YPOSITION", "10"},
                                                          {"WIDTH", "116"}, {"HEIGHT", "10"}});
    enter();
    auto* so = reinterpret_cast<SliderObject*>(s);
    EXPECT_EQ(so->trackright - so->trackleft, 100);
    // Eleven positions are the values 0 to 10, so value 5 puts the knob at 5 * 100 / 10 = 50 along
    // the track.
    setslidercount(s, 11);
    setslidervalue(s, 5);
    EXPECT_EQ(so->knobx, 100 + so->trackleft + 50);
    // 40 is cut to the last value, 10. The percentage is taken of the count, not of the last
    // value: 10 * 100 / 11 gives 90, so the far end does not read 100.
    setslidervalue(s, 40);
    EXPECT_EQ(getslidervalue(s), 10);
    EXPECT_EQ(getsliderpercent(s), 90);
    sent().clear();
    // The pointer does not move between these polls, yet each one sends a message, and the release
    // sends a fourth. A receiver must cope with repeats of the same value.
    for (int i = 0; i < 3; i++)
        s->mouse(s, 1, 160, 12);
    EXPECT_EQ(count(code("butC")), 3);
    // The pointer is 52 along the track, and 52 * 11 / 100 rounds down to 5.
    EXPECT_EQ(getslidervalue(s), (160 - 108) * 11 / 100);
    s->mouse(s, 0, 160, 12);
    EXPECT_EQ(count(code("butC")), 4);
    setslidercount(s, 1);
    setslidervalue(s, 3);   // fewer than two positions: 0 at the left
    EXPECT_EQ(getslidervalue(s), 0);
    EXPECT_EQ(so->knobx, 100 + so->trackleft);
    // The first disabling answers 1 and a repeat answers 0.
    EXPECT_EQ(disableslider(s, 1), 1);
    EXPECT_EQ(disableslider(s, 1), 0);
}

// An empty string leaves the POINTS key out altogether, which gives a button without a polygon
// instead of one with a malformed list.
LayoutObject* polybuttonwith(Controls& c, const std::string& points, const char* name = "pb")
{
    std::vector<std::pair<std::string, std::string>> keys = {{"OBJECTNAME", name}, {"MODE", "2,5"}};
    if (!points.empty())
        keys.push_back({"POINTS", points});
    return c.make(createpolybutton, parsepolybuttonkey, keys);
}

// The order of the points matters. The first square runs clockwise on a screen where y grows
// downwards and is hit, edges and corner included. The same square listed the other way round is
// missed at every point tried, as is a button with no points.
TEST_F(Controls, APolygonIsHitInsideAndOnItsEdges)
{
    LayoutObject* square = polybuttonwith(*this, "4,100,100,200,100,200,200,100,200");
    LayoutObject* reversed = polybuttonwith(*this, "4,100,200,200,200,200,100,100,100");
    LayoutObject* none = polybuttonwith(*this, "");
    struct Case {
        int x, y;
        uint8_t hit;
    } cases[] = {{150, 150, 1}, {100, 150, 1}, {200, 200, 1}, {150, 100, 1}, {99, 150, 0}, {150, 201, 0}};
    for (const Case& k : cases) {
        EXPECT_EQ(hittestobject(square, k.x, k.y), k.hit) << k.x << "," << k.y;
        EXPECT_EQ(hittestobject(reversed, k.x, k.y), 0) << k.x << "," << k.y;
        EXPECT_EQ(hittestobject(none, k.x, k.y), 0);
    }
}

// One key given to a fresh object, as the loader would: for the fatal cases.
void parseonekey(ObjectCreate create, ObjectParse parse, const char* key, const char* value)
{
    // The fatal cases build their object without the fixture's make, so they need a pool of their
    // own before create runs.
    createobjectpool(4096);
    LayStatement st{};
    std::snprintf(st.key, sizeof st.key, "%s", key);
    std::snprintf(st.value, sizeof st.value, "%s", value);
    parse(create(), &st);
}

TEST_F(Controls, TooManyPointsAreALayoutError)
{
    // Nine points come with all nine pairs, so it is the count that is refused. Three points with
    // two pairs fail for the missing numbers. The row height cases hold the team list and the grid
    // to the same fatal end.
    static const FeDeathCase cases[] = {
        {"nine points",
         [] { parseonekey(createpolybutton, parsepolybuttonkey, "POINTS", "9,0,0,1,0,2,0,3,0,4,0,5,0,6,0,7,0,8,0"); },
         "Can't access file"},
        {"pairs missing",
         [] { parseonekey(createpolybutton, parsepolybuttonkey, "POINTS", "3,0,0,1,0"); },
         "Can't access file"},
        {"list row height 0",
         [] { parseonekey(createteamlist, parseteamlistkey, "ROWHEIGHT", "-2"); },
         "Can't access file"},
        {"row height 0",
         [] { parseonekey(createoptionsgrid, parseoptionsgridkey, "ROWHEIGHT", "0"); },
         "Can't access file"},
    };
    fedeath::expectfatal(cases);
}

// The release only schedules the click; callupdate delivers it once enough link ticks have passed.
// A second press and release in the meantime must not add another click.
TEST_F(Controls, AReleaseClicksOnceTenTicksLater)
{
    LayoutObject* b = polybuttonwith(*this, "4,0,0,50,0,50,50,0,50");
    enter();
    b->state |= OBJSTATE_HIGHLIGHTED;
    b->mouse(b, 1, 5, 5);
    b->mouse(b, 0, 5, 5);
    const uint32_t released = getlinkticks();
    b->mouse(b, 1, 5, 5);
    b->mouse(b, 0, 5, 5);   // a second release while the click is due
    uint32_t at = 0;
    for (int i = 0; i < 10; i++) {
        linkframe();
        callupdate(b);
        // Keeps the tick of the first click only, as later frames still find the count above zero.
        if (!at && count(code("butC")))
            at = getlinkticks();
    }
    // The count is checked as well as the delay because without a click at stays 0, and the
    // unsigned difference below could wrap to a large number.
    EXPECT_EQ(count(code("butC")), 1);
    EXPECT_GE(at - released, POLYBUTTON_CLICKDELAY);
}

// The highlight is one value shared by the main menu's buttons, not a state of each button. Taking
// it over must also mark the previous holder for redrawing.
TEST_F(Controls, OnlyTheLastHoveredMainEntryIsTheHighlight)
{
    LayoutObject* a = make(createpolybutton, parsepolybuttonkey,
                           {{"OBJECTNAME", "fe33"}, {"MODE", "1,5"}, {"XPOSITION", "0"}, {"YPOSITION", "0"},
                            {"WIDTH", "10"}, {"HEIGHT", "10"}});
    LayoutObject* b = make(createpolybutton, parsepolybuttonkey,
                           {{"OBJECTNAME", "fe11"}, {"MODE", "1,5"}, {"XPOSITION", "20"}, {"YPOSITION", "0"},
                            {"WIDTH", "10"}, {"HEIGHT", "10"}});
    enter();
    // fe11 holds the highlight without being hovered. The dirty list is then emptied, so what
    // follows comes from the hover alone.
    setmainmenuhighlight(makefourcc("fe11"));
    cleardirtyrects();
    a->hover(a, 1, 1, 1);
    EXPECT_EQ(getmainmenuhighlight(), makefourcc("fe33"));
    const auto d = dirty();   // the old highlight is drawn away
    ASSERT_EQ(d.size(), 1u);
    // The one rectangle starts at x 20, where fe11 stands, and not at 0, where the hovered button
    // is.
    EXPECT_EQ(d[0].left, 20);
    a->hover(a, 0, 1, 1);
    b->hover(b, 1, 21, 1);
    EXPECT_EQ(getmainmenuhighlight(), makefourcc("fe11"));
    EXPECT_EQ(reinterpret_cast<PolyButtonObject*>(b)->anim, POLYSTATE_HOVERANIM);
}

// The grid: a choice of two, a slider, an action and a label; rows 20 high.
struct Grid : widgettest::Widgets {
    LayoutObject* grid = nullptr;
    void SetUp() override
    {
        // The base SetUp comes first, then the shape bank is written to the test tree, since the
        // grid is given that file by name. Messages sent while entering are cleared last, so each
        // test counts only its own.
        Widgets::SetUp();
        std::vector<ShapeBankEntry> entries;
        // Each shape is a plain block of one pixel value, as these tests depend on sizes and not
        // on pictures.
        auto add = [&](const char* name, int w, int h) {
            entries.push_back({name, buildshapebytes(SHAPE_8BIT, w, h, std::vector<uint8_t>(size_t(w * h), 3))});
        };
        add("unsl", 160, 8);
        add("but1", 10, 8);
        add("btnn", 300, 18);
        std::vector<uint8_t> image;
        ASSERT_TRUE(buildshapebank(entries, image));
        put("fe\\options\\grid.fsh", fetest::bytes(image));
        grid = make(createoptionsgrid, parseoptionsgridkey,
                    {{"VPATH", ".\\fe\\options\\"}, {"FNAME", "grid.fsh"}, {"XPOSITION", "100"},
                     {"YPOSITION", "100"}, {"WIDTH", "400"}, {"HEIGHT", "80"}, {"ROWHEIGHT", "20"},
                     {"HOTSPOTS", "90,2,120,2,130,4"}, {"ROWS", "4,-1,2,2,-2,-3,-4,1,-5,3,-6,0"}});
        enter();
        sent().clear();
    }
    // The middle of a row: row 2 gives 100 + 40 + 10 = 150.
    static int16_t rowy(int r) { return int16_t(100 + 20 * r + 10); }
    // Hovers, presses and releases in the order a real pointer would. A negative releaseat means
    // the release is on the pressed row.
    void click(int r, int releaseat = -1, int16_t x = 150)
    {
        grid->hover(grid, 1, x, rowy(r));
        grid->mouse(grid, 1, x, rowy(r));
        grid->mouse(grid, 0, x, rowy(releaseat < 0 ? r : releaseat));
    }
};

TEST_F(Grid, AChoiceAdvancesOnlyWhenReleasedOnItsRowAndWraps)
{
    // Pressed on row 0 but let go on row 2: no change and no message. The two full clicks after it
    // go 0, 1, 0 and send one message each.
    click(0, 2);
    EXPECT_EQ(getoptionrowvalue(grid, 0), 0);
    EXPECT_EQ(count(code("ops2")), 0);
    click(0);
    EXPECT_EQ(getoptionrowvalue(grid, 0), 1);
    click(0);
    EXPECT_EQ(getoptionrowvalue(grid, 0), 0);
    EXPECT_EQ(count(code("ops2")), 2);
    // The message carries a reference to the grid and row, which is how a receiver tells which row
    // changed.
    const auto* ref = static_cast<const OptionRowRef*>(sent().back().param);
    EXPECT_EQ(ref->grid, grid);
    EXPECT_EQ(ref->row, 0);
    // Setting a value clamps where clicking wraps: 9 becomes 1, the last of the two choices.
    setoptionrowvalue(grid, 0, 9);
    EXPECT_EQ(getoptionrowvalue(grid, 0), 1);
}

TEST_F(Grid, ASliderDraggedPastTheEndsReadsZeroAndTheMaximum)
{
    setoptionrowmax(grid, 1, 20);
    const int16_t bar = int16_t(100 + 20 + 4 + 2);   // inside the slider bar's rows
    grid->hover(grid, 1, 300, bar);
    grid->mouse(grid, 1, 300, bar);
    // The button stays down while the pointer leaves the grid on either side, so the drag goes on
    // and the value stops at 0 or 20.
    grid->mouse(grid, 1, 0, bar);
    EXPECT_EQ(getoptionrowvalue(grid, 1), 0);
    grid->mouse(grid, 1, 639, bar);
    EXPECT_EQ(getoptionrowvalue(grid, 1), 20);
    grid->mouse(grid, 0, 639, bar);
    EXPECT_GE(count(code("ops2")), 3);
    setoptionrowvalue(grid, 1, 99);
    // Reads the stored field directly, to show that the setter itself clamps 99 to 20 and -4 to 0.
    EXPECT_EQ(getoptionrow(grid, 1)->value, 20);
    setoptionrowvalue(grid, 1, -4);
    EXPECT_EQ(getoptionrow(grid, 1)->value, 0);
}

TEST_F(Grid, AKnobPlacedReadsItsValueBack)
{
    // Goes through every value of every maximum up to 100, because placing the knob rounds to a
    // pixel and reading it back must undo that rounding exactly.
    for (int maximum = 1; maximum <= 100; maximum++) {
        setoptionrowmax(grid, 1, maximum);
        for (int v = 0; v <= maximum; v++) {
            setoptionrowvalue(grid, 1, v);
            placeoptionknob(grid, 1);
            ASSERT_EQ(getoptionrowvalue(grid, 1), v) << "maximum " << maximum;
        }
    }
    setoptionrowmax(grid, 1, 0);   // no divisor: the knob at the left, value 0
    placeoptionknob(grid, 1);
    EXPECT_EQ(getoptionrowvalue(grid, 1), 0);
}

TEST_F(Grid, KeysMoveTheHighlightWithinTheRows)
{
    grid->hover(grid, 1, 150, rowy(0));
    sent().clear();
    // Key 1 on the top row is taken and sends ops1 although the highlight cannot move up. Key 2
    // moves it down one row. A letter is not taken and returns 0.
    EXPECT_EQ(grid->key(grid, 1), 1);
    EXPECT_EQ(reinterpret_cast<OptionsGridObject*>(grid)->current, 0);
    EXPECT_EQ(count(code("ops1")), 1);
    EXPECT_EQ(grid->key(grid, 2), 1);
    EXPECT_EQ(reinterpret_cast<OptionsGridObject*>(grid)->current, 1);
    EXPECT_EQ(grid->key(grid, 4), 1);
    EXPECT_EQ(grid->key(grid, 'a'), 0);
    EXPECT_EQ(count(code("ops1")), 2);
}

TEST_F(Grid, ADisabledRowSoundsItsRefusalOnceAndSendsNothing)
{
    fesound::Effects sound;
    sound.start(*this);
    getoptionrow(grid, 2)->disabled = 1;
    grid->hover(grid, 1, 150, rowy(2));
    // Lets the hover's own sound pass, and the clear after it drops the hover's messages, so only
    // the press is measured.
    sound.ticks(30);
    sent().clear();
    grid->mouse(grid, 1, 150, rowy(2));
    // The button is held over five polls in all with time between them, so a refusal repeated on
    // each poll would show in the count.
    for (int poll = 0; poll < 4; poll++) {
        sound.ticks(30);
        grid->mouse(grid, 1, 150, rowy(2));
    }
    grid->mouse(grid, 0, 150, rowy(2));
    EXPECT_EQ(fesound::Effects::playing(80), 1);
    EXPECT_TRUE(sent().empty());
    sound.stop();
}

TEST_F(Controls, AResultsClickInTheHeaderRowPicksOnlyTheColumn)
{
    LayoutObject* t = make(createresultstable, parseresultstablekey,
                           {{"XPOSITION", "0"}, {"YPOSITION", "0"}, {"WIDTH", "200"}, {"HEIGHT", "100"},
                            {"TEXTXYWH", "0,2,40,20"}, {"NUMVISIBLECOLUMNS", "5"}});
    enter();
    auto* r = reinterpret_cast<ResultsTableObject*>(t);
    // A release alone picks. Columns are 40 wide, so x 85 falls in column 2, while y 5 is in the
    // header and leaves the row at 0.
    t->mouse(t, 0, 85, 5);
    EXPECT_EQ(r->selectedcolumn, 2);
    EXPECT_EQ(r->selectedrow, 0);
    // x 5 is in column 0, so the earlier column stays, but y 45 still picks row 2.
    t->mouse(t, 0, 5, 45);
    EXPECT_EQ(r->selectedcolumn, 2);   // column 0 is never picked
    EXPECT_EQ(r->selectedrow, 2);
}

}  // namespace
