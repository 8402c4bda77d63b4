/*
 * Plays frame animations, clicks through a month calendar and registers the text pane's windows,
 * mostly through the objtest rig, which makes an object from layout keys and drives its show,
 * update and mouse calls. Time is the global timerticks, moved on by hand, so a test decides when
 * an update is due. What an object did is read from its own fields through a cast, or from the
 * messages the rig collected. The shape files are put before the animations that name them are
 * made.
 */
#include "fe/engine/feres.h"
#include "fedeath.h"
#include "fe/objects/animation.h"
#include "fe/objects/calendar.h"
#include "fe/objects/textpane.h"
#include "lib/core/memory.h"
#include "lib/gfx/wins.h"
#include "objtest.h"

namespace {

using objtest::messages;

struct Animations : objtest::Rig {
    void SetUp() override
    {
        Rig::SetUp();
        put("fe\\objtest\\run.fsh", fetest::bank({"f1", "f2", "f3", "f4", "f5", "f6", "f7", "f8"}));
        put("fe\\objtest\\walk.fsh", fetest::bank({"w1", "w2"}));
    }
    LayoutObject* anim(const objtest::Keys& more)
    {
        // SEQUENCES is a count, then a file, a first and a last frame for each sequence. Layout
        // frames count from 1 and the object's from 0, so 4,7 plays frames 3 to 6.
        objtest::Keys keys = {{"SEQUENCES", "3,run.fsh,4,7,run.fsh,1,2,walk.fsh,1,2"}, {"TICKSPERFRAME", "10"}};
        keys.insert(keys.end(), more.begin(), more.end());
        LayoutObject* a = make(createanimation, parseanimationkey, ANIMATION_TYPE, keys);
        callshow(a);
        return a;
    }
    static AnimationObject* an(LayoutObject* o) { return reinterpret_cast<AnimationObject*>(o); }
    // The frames shown, one every 10 ticks; -1 once nothing is.
    static std::vector<int> run(LayoutObject* a, int steps)
    {
        // The frame on show before any update goes in first, so the result has steps + 1 entries.
        std::vector<int> shown = {an(a)->frame};
        for (int i = 0; i < steps; i++) {
            callupdate(a);   // due at once: the play started now
            timerticks += 10;
            shown.push_back(an(a)->current < 0 ? -1 : an(a)->frame);
        }
        return shown;
    }
};

TEST_F(Animations, SequencesRewindRunBackAndForthOrEnd)
{
    LayoutObject* rewind = anim({{"REWIND", "1"}});
    EXPECT_EQ(run(rewind, 4), (std::vector<int>{3, 4, 5, 6, 3}));
    LayoutObject* both = anim({{"BACKNFORTH", "1"}});
    // The end frames are shown once per turn: 6 is followed by 5, and 3 by 4.
    EXPECT_EQ(run(both, 7), (std::vector<int>{3, 4, 5, 6, 5, 4, 3, 4}));
    LayoutObject* once = anim({});
    EXPECT_EQ(run(once, 4), (std::vector<int>{3, 4, 5, 6, -1}));
    // Of the three animations only the one without REWIND or BACKNFORTH ends, so there is one end
    // message, and its param is the object itself.
    EXPECT_EQ(count("aniX"), 1);
    EXPECT_EQ(messages().back().param, once);
}

TEST_F(Animations, UpdatesWaitForTheirTimeAndStandStillWhenBlankedOrStopped)
{
    LayoutObject* a = anim({{"REWIND", "1"}});
    callupdate(a);
    EXPECT_EQ(an(a)->frame, 4);
    // One tick short of the 10 a frame lasts, so the frame stays.
    timerticks += 9;
    callupdate(a);
    EXPECT_EQ(an(a)->frame, 4);
    // After 19 ticks a frame is due, yet blanking holds it back; once it is shown again, stopping
    // does the same.
    blankanimation(a);
    timerticks += 10;
    callupdate(a);
    EXPECT_EQ(an(a)->frame, 4);
    showanimation(a);
    stopanimation(a);
    callupdate(a);
    EXPECT_EQ(an(a)->frame, 4);
}

TEST_F(Animations, SwitchingSequencesOfOneFileKeepsItLoaded)
{
    LayoutObject* a = anim({});
    const int run = an(a)->sequences[0].shapeslot, walk = an(a)->sequences[2].shapeslot;
    // Two sequences of one file share its slot, and the animation counts as one user of it, not
    // one for each sequence.
    EXPECT_EQ(an(a)->sequences[1].shapeslot, run);
    EXPECT_EQ(getfeshapeusers(run), 1);
    playsequence(a, 1);
    EXPECT_EQ(getfeshapeusers(run), 1);
    EXPECT_EQ(an(a)->frame, 0);
    // Moving to another file gives up the old slot and takes the new one. Hiding then releases
    // that too and leaves no current sequence.
    playsequence(a, 2);
    EXPECT_EQ(getfeshapeusers(run), 0);
    EXPECT_EQ(getfeshapeusers(walk), 1);
    callhide(a);
    EXPECT_EQ(getfeshapeusers(walk), 0);
    EXPECT_EQ(an(a)->current, -1);
}

TEST_F(Animations, ThePointerReportsAndScreensPickFrames)
{
    LayoutObject* a = anim({});
    hover(a, 1);
    hover(a, 1);
    click(a);
    // A second hover over the same animation is reported again, not merged with the first.
    EXPECT_EQ(count("aniH"), 2);
    EXPECT_EQ(count("aniP"), 1);
    setanimframe(a, 1, 1);
    EXPECT_EQ(an(a)->current, 1);
    EXPECT_EQ(an(a)->frame, 1);
}

using AnimationsDeathTest = Animations;

// The cases below are lambdas without captures, so they reach the running fixture through this
// pointer, which the test sets before it runs them.
objtest::Rig* animdeathrig;

void animparsedeath(ObjectCreate create, ObjectParse parse, uint8_t type, const char* key, const char* value)
{
    animdeathrig->make(create, parse, type, {{key, value}});
}

TEST_F(AnimationsDeathTest, LongNamesFramesOutsideTheRangeAndEmptyCellsAreLayoutFaults)
{
    animdeathrig = this;
    // The name has 33 characters before its extension, frames 0 and 128 lie on either side of the
    // range, and the count of 2 in "short" has only one sequence behind it.
    static const FeDeathCase cases[] = {
        {"name of 33", [] { animparsedeath(createanimation, parseanimationkey, 3, "SEQUENCES", "1,a23456789012345678901234567890123.fsh,1,2"); },
         "Can't access file"},
        {"frame 0", [] { animparsedeath(createanimation, parseanimationkey, 3, "SEQUENCES", "1,run.fsh,0,2"); }, "Can't access file"},
        {"frame 128", [] { animparsedeath(createanimation, parseanimationkey, 3, "SEQUENCES", "1,run.fsh,1,128"); }, "Can't access file"},
        {"short", [] { animparsedeath(createanimation, parseanimationkey, 3, "SEQUENCES", "2,run.fsh,1,2"); }, "Can't access file"},
        {"cell width 0", [] { animparsedeath(createcalendar, parsecalendarkey, 21, "TEXTW", "0"); }, "Can't access file"},
        {"cell height -1", [] { animparsedeath(createcalendar, parsecalendarkey, 21, "TEXTH", "-1"); }, "Can't access file"},
    };
    fedeath::expectfatal(cases);
}

// ---- the calendar ----------------------------------------------------------------------------

struct Calendars : objtest::Rig {
    LayoutObject* calendar()
    {
        LayoutObject* c = make(createcalendar, parsecalendarkey, CALENDAR_TYPE,
                               {{"XPOSITION", "100"}, {"YPOSITION", "100"}, {"WIDTH", "140"}, {"HEIGHT", "80"},
                                {"EDGEX", "2"}, {"EDGEY", "3"}});
        callshow(c);
        return c;
    }
    static CalendarObject* cal(LayoutObject* o) { return reinterpret_cast<CalendarObject*>(o); }
};

TEST_F(Calendars, MonthsFollowTheGregorianCalendar)
{
    struct Case {
        int month, year, days, column;
    };
    // Columns count from Sunday as 0, so Thursday 1 May 1997 gives 4. February has 28 days in 1900
    // and 29 in 2000, since a century year is a leap year only when 400 divides it.
    const Case cases[] = {{5, 1997, 31, 4}, {3, 1997, 31, 6}, {2, 1900, 28, 4}, {2, 2000, 29, 2},
                          {2, 1996, 29, 4}, {1, 2000, 31, 6}, {12, 1999, 31, 3}, {9, 2000, 30, 5}};
    for (const Case& c : cases) {
        EXPECT_EQ(calendarmonthdays(c.month, c.year), c.days) << c.month << "/" << c.year;
        EXPECT_EQ(calendarfirstcolumn(c.month, c.year), c.column) << c.month << "/" << c.year;
    }
}

TEST_F(Calendars, TheChosenDayIsSentOnceAndOnlyWhenItChanges)
{
    LayoutObject* c = calendar();
    EXPECT_EQ(cal(c)->month, 5);
    EXPECT_EQ(cal(c)->year, 1997);
    EXPECT_EQ(cal(c)->chosen, 21);
    // May 1997: the 1st on Thursday, column 4; the 21st in row 3, column 3.
    auto at = [&](int row, int column) { return std::pair<int, int>{100 + 2 + column * 20 + 5, 100 + 3 + row * 12 + 5}; };
    auto [x21, y21] = at(3, 3);
    // The 21st is already chosen, so clicking it sends nothing.
    click(c, x21, y21);
    EXPECT_TRUE(messages().empty());
    auto [x1, y1] = at(0, 4);
    click(c, x1, y1);
    ASSERT_EQ(count("Cale"), 1);
    // The param points to a byte that holds the day.
    EXPECT_EQ(*static_cast<uint8_t*>(messages().back().param), 1);
    auto [xn, yn] = at(0, 3);   // the 30th of April: no day
    click(c, xn, yn);
    auto [x31, y31] = at(4, 6);
    click(c, x31, y31);
    // One message each for the 1st and the 31st; the click on the empty cell between them sent
    // none.
    EXPECT_EQ(count("Cale"), 2);
    EXPECT_EQ(cal(c)->chosen, 31);
    hover(c, 1, x1, y1);
    // Hovering marks a day in its own field and needs no click.
    EXPECT_EQ(cal(c)->hovered, 1);
}

}  // namespace

namespace {

struct Panes : objtest::Rig {};

// The pane's windows are made once at registration and kept; its object
// block is a named block of its own, outside the object pool.
TEST_F(Panes, TheThreeWindowsAreMadeOnceAndThePaneDrawsNothing)
{
    // Row space may already exist when an earlier test ran in the same process, so it is made only
    // when there is none.
    const bool ownrows = !hasrowspace();
    if (ownrows)
        initrow();
    registertextpane();
    WindowRecord* first = gettextpanewindow(0);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->width, TEXTPANE_WIDTH);
    EXPECT_EQ(first->height, TEXTPANE_HEIGHT);
    EXPECT_EQ(first->bpp, 16);
    EXPECT_NE(gettextpanewindow(2), nullptr);
    EXPECT_EQ(gettextpanewindow(3), nullptr);
    registertextpane();
    EXPECT_EQ(gettextpanewindow(0), first);
    LayoutObject* pane = make(createtextpane, parsetextpanekey, TEXTPANE_TYPE, {{"BACKPANEID", "back"}});
    EXPECT_STREQ(getmemname(pane), "FEPANE_ANIMTEXT");
    EXPECT_EQ(reinterpret_cast<TextPaneObject*>(pane)->backpane, makefourcc("back"));
    callshow(pane);
    // Cleared first, so that a redraw request made by the update would show as a set bit.
    pane->state = 0;
    callupdate(pane);
    EXPECT_EQ(pane->state, 0);
}

}  // namespace
