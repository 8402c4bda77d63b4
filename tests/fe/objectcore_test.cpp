/*
 * Drives layout objects directly through their show, update, hide, hit-test and draw calls,
 * without running a screen. The fixture holds one object of 100 by 10 at (50, 20) and sets the
 * global timer clock by hand, so slides advance only when a test ticks it. Slides are read back
 * from the move record, visibility changes from the object's state byte and the dirty rectangle
 * list. The toggle, text menu and player preview tests build objects of their own.
 */
#include <cstring>

#include "fe/engine/dirtyrects.h"
#include "fe/engine/layouts.h"
#include "fe/engine/objectcore.h"
#include "fe/objects/textmenu.h"
#include "fe/objects/toggle.h"
#include "fetest.h"
#include "lib/core/timer.h"

namespace {

struct Objects : fetest::Tree {
    uint32_t savedticks = 0;
    LayoutObject object{};
    MoveRecord move{};

    void SetUp() override
    {
        Tree::SetUp();
        savedticks = timerticks.load();
        // A fixed start makes every step count repeatable; the clock is global, so TearDown puts
        // the saved value back.
        timerticks = 1000;
        object.x = 50;
        object.y = 20;
        object.width = 100;
        object.height = 10;
    }
    void TearDown() override
    {
        timerticks = savedticks;
        Tree::TearDown();
    }
    void tick()
    {
        timerticks++;
    }
    // Copies the list, so a test can still read its rectangles after cleardirtyrects().
    static std::vector<DirtyRect> dirty()
    {
        const DirtyRect* rects = nullptr;
        const int n = getdirtyrects(&rects);
        return std::vector<DirtyRect>(rects, rects + n);
    }
};


TEST_F(Objects, ALeftSlideStartsOneWidthOutAndAccelerates)
{
    object.move = &move;
    // The type has to be set before callshow(), which works out the start and speed: x starts at 1
    // - 100 = -99, leaving 149 pixels to 50, at first a fortieth of that per tick in 16.16 fixed
    // point.
    move.movetype = makefourcc("left");
    callshow(&object);
    EXPECT_EQ(object.x, -99);
    EXPECT_EQ(move.active, 1);
    EXPECT_EQ(move.speedx, int32_t((int64_t(149) << 16) / 40));
    EXPECT_EQ(move.speedy, 0);
    const int32_t speed = move.speedx, start = -99 * 65536;

    tick();
    callupdate(&object);
    const int16_t first = object.x;
    // -99 + 3.72 is -95.28, which rounds down to -96; cutting towards zero would give -95.
    EXPECT_EQ(first, -99 + 3);   // 3.72 pixels, rounded down
    callupdate(&object);          // the same tick: no step
    EXPECT_EQ(object.x, first);

    tick();
    callupdate(&object);
    // The second step is half a pixel faster than the first.
    EXPECT_EQ(move.currentx, start + speed + (speed + SLIDEIN_ACCELERATION));
    // Two steps are already taken. Acceleration must bring the object home in fewer than the 40
    // steps the first speed would need, and the bound ends the loop if it never arrives.
    int steps = 2;
    while (move.active && steps < 40) {
        tick();
        callupdate(&object);
        steps++;
    }
    EXPECT_EQ(move.active, 0);
    EXPECT_LT(steps, 40);
    EXPECT_EQ(object.x, 50);
    EXPECT_EQ(object.y, 20);
}

TEST_F(Objects, HidingASlidingObjectPutsItInPlace)
{
    object.move = &move;
    move.movetype = makefourcc("rite");
    callshow(&object);
    EXPECT_GT(object.x, 50);
    callhide(&object);
    EXPECT_EQ(object.x, 50);
    EXPECT_EQ(move.active, 0);
}

TEST_F(Objects, EdgesDoNotHit)
{
    // The left and top edges belong to the object, the right and bottom ones do not: x hits from
    // 50 to 149, y from 20 to 29.
    EXPECT_EQ(hittestobject(&object, 50, 20), 1);
    EXPECT_EQ(hittestobject(&object, 149, 29), 1);
    EXPECT_EQ(hittestobject(&object, 150, 25), 0);
    EXPECT_EQ(hittestobject(&object, 60, 30), 0);
    EXPECT_EQ(hittestobject(&object, 49, 25), 0);
}

TEST_F(Objects, ShowHideAndMoveMarkWhatMustBeDrawn)
{
    showobject(&object);   // visible already: nothing
    EXPECT_EQ(object.state, 0);
    EXPECT_TRUE(dirty().empty());

    hideobject(&object);
    EXPECT_EQ(object.state, OBJSTATE_HIDDEN);
    auto d = dirty();
    ASSERT_EQ(d.size(), 1u);
    EXPECT_EQ(d[0].left, 50);
    EXPECT_EQ(d[0].right, 150);
    EXPECT_EQ(d[0].bottom, 30);
    // Emptied so that the second hide can be seen to add nothing.
    cleardirtyrects();
    hideobject(&object);
    EXPECT_TRUE(dirty().empty());

    moveobject(&object, 60, 20);   // hidden: the old place only
    EXPECT_EQ(object.x, 60);
    EXPECT_EQ(object.state, OBJSTATE_HIDDEN);
    EXPECT_EQ(dirty().size(), 1u);
    cleardirtyrects();
    moveobject(&object, 60, 20);
    EXPECT_TRUE(dirty().empty());

    showobject(&object);
    EXPECT_EQ(object.state, OBJSTATE_REDRAW);
}

TEST_F(Objects, ToggleStates)
{
    ToggleObject toggle{};
    LayoutObject* t = &toggle.header;
    t->options = OBJOPT_NOSFX;
    // The rows run in order on one toggle, so each starts from the state the row before left.
    // Repeating a state or passing 7 changes nothing.
    const struct {
        int how;
        int changed;
        uint8_t state;
        uint8_t options;
    } steps[] = {
        {1, 1, TOGGLE_ON | OBJSTATE_REDRAW, 0},
        {1, 0, TOGGLE_ON | OBJSTATE_REDRAW, 0},
        {2, 1, TOGGLE_ON | TOGGLE_FROZEN | OBJSTATE_REDRAW, OBJOPT_NOSFX},
        {0, 1, OBJSTATE_REDRAW, 0},
        {0, 0, OBJSTATE_REDRAW, 0},
        {7, 0, OBJSTATE_REDRAW, 0},
    };
    for (const auto& s : steps) {
        // Cleared before each call, so a 5 can only come from that call; freezing (2) leaves it at
        // 0.
        toggle.framedelay = 0;
        EXPECT_EQ(settogglestate(t, s.how), s.changed) << s.how;
        EXPECT_EQ(t->state, s.state) << s.how;
        EXPECT_EQ(t->options, s.options) << s.how;
        EXPECT_EQ(toggle.framedelay, s.changed && s.how != 2 ? 5 : 0) << s.how;
    }
}

TEST_F(Objects, TextMenuLinesSplitAtTheirFirstTab)
{
    char lines[2][TEXTMENU_STORE] = {};
    std::strcpy(lines[0], "Left\tRight\tmore");
    std::memset(lines[1], 'x', TEXTMENU_LINE);   // a full field: its terminator is the store's own
    TextMenuObject menu{};
    menu.lines = lines;
    menu.capacity = 2;
    char first[TEXTMENU_STORE], second[TEXTMENU_STORE];
    splittextmenuline(&menu.header, 0, first, second);
    EXPECT_STREQ(first, "Left");
    EXPECT_STREQ(second, "Right\tmore");
    // Old text shows that a line without a tab empties the second column and does not just leave
    // it alone.
    std::strcpy(second, "stale");
    splittextmenuline(&menu.header, 1, first, second);
    EXPECT_EQ(std::strlen(first), size_t(TEXTMENU_LINE));
    EXPECT_STREQ(second, "");
    splittextmenuline(&menu.header, 0, first, nullptr);
    EXPECT_STREQ(first, "Left");
}

TEST_F(Objects, ThePlayerPreviewIsRedrawnEveryTickWhileShown)
{
    createobjectpool(4096);
    LayoutObject* view = createplayerview();
    ASSERT_NE(view, nullptr);
    // Leftover bits, which showing must clear.
    view->state = OBJSTATE_HIGHLIGHTED;
    view->options = OBJOPT_NOCLICKS;
    callshow(view);
    EXPECT_EQ(view->state, 0);
    EXPECT_EQ(view->options, 0);
    callupdate(view);
    EXPECT_EQ(view->state, OBJSTATE_REDRAW);
    // An update must not ask for a redraw of a hidden view.
    view->state = OBJSTATE_HIDDEN;
    callupdate(view);
    EXPECT_EQ(view->state, OBJSTATE_HIDDEN);
    calldraw(view);   // the presentation's preview draws nothing yet
}

}  // namespace
