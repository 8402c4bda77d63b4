/*
 * Drives the lists whose items are set by number: strings, fixtures and scorers. Each list is made
 * from layout keys and shown, then filled by setting its count and after that its items; simulated
 * presses on the fixture list are judged by the messages they leave. The tests look straight into
 * the list objects to check counts, items and the reset on hiding.
 */
#include "db/competition.h"
#include "fe/objects/lists.h"
#include "objtest.h"

namespace {

using objtest::messages;

struct FixedLists : objtest::Rig {};

TEST_F(FixedLists, AStringListTakesItsTextsFromTheLayout)
{
    // The first number of STRINGS is the count and the text ids follow, so "3,101,102,103" puts
    // 103 in items[2].
    LayoutObject* l = make(createstringlist, parsestringlistkey, STRINGLIST_TYPE,
                           {{"STRINGS", "3,101,102,103"}, {"ROWHEIGHT", "20"}, {"HILITECOLOUR", "H7"}});
    const auto* s = reinterpret_cast<StringListObject*>(l);
    EXPECT_EQ(s->list.count, 3);
    EXPECT_EQ(s->items[2], 103);
    EXPECT_EQ(s->colours[1], 7);
    EXPECT_EQ(s->colours[2], 5);
    callshow(l);
    EXPECT_EQ(s->list.top, 0);
    EXPECT_EQ(s->list.current, 0);
    EXPECT_EQ(l->state & LIST_HILITABLE, LIST_HILITABLE);
    EXPECT_EQ(s->list.count, 3);   // the layout's items live as long as the layouts
}

TEST_F(FixedLists, KickOffsShowInTheTwelveHourForm)
{
    const std::pair<std::pair<int, int>, const char*> cases[] = {
        {{21, 5}, "9:05 PM"}, {{10, 5}, "10:05 AM"}, {{0, 30}, "12:30 AM"}, {{12, 0}, "12:00 PM"}, {{23, 59}, "11:59 PM"}};
    // Hours 0 and 12 both print as 12, with AM and PM telling them apart; 21 becomes 21 - 12 = 9.
    // Minutes keep two digits, as in 9:05.
    for (const auto& [time, text] : cases) {
        Fixture f{};
        f.hour = uint8_t(time.first);
        f.minute = uint8_t(time.second);
        char out[12];
        EXPECT_STREQ(fixturekickoff(&f, out), text);
    }
}

struct Fixtures : objtest::Rig {
    LayoutObject* list = nullptr;
    Fixture played{}, open{}, openpair{};

    void SetUp() override
    {
        Rig::SetUp();
        list = make(createfixturelist, parsefixturelistkey, FIXTURELIST_TYPE,
                    {{"XPOSITION", "50"}, {"YPOSITION", "50"}, {"WIDTH", "300"}, {"HEIGHT", "100"},
                     {"ROWHEIGHT", "20"}, {"HILITABLE", "1"}, {"HOTSPOTS", "2,0,100,140,220,260,2"}});
        callshow(list);
        played.played = 1;
        // The two fixtures point at each other, so a tick on one has to reach the other through
        // its link.
        open.link = &openpair;
        openpair.link = &open;
        setfixturelistcount(list, 2);
        setfixturelistitem(list, 0, &played);
        setfixturelistitem(list, 1, &open);
        setfixturelistitem(list, 2, &open);   // past the items: nothing
    }
    // A press and a release on row r at x.
    void press(int row, int x)
    {
        // The list starts at y 50 with rows 20 high, and the press lands 5 pixels into the row:
        // row 1 gives 75, inside 70 to 89.
        const int y = 50 + row * 20 + 5;
        callhover(list, 1, int16_t(x), int16_t(y));
        callmouse(list, 1, int16_t(x), int16_t(y));
        callmouse(list, 0, int16_t(x), int16_t(y));
    }
};

TEST_F(Fixtures, OnlyATickOfAFixtureStillToPlayFlipsBothOfThePair)
{
    press(1, 305);   // left of the tick column
    press(0, 320);   // played already
    EXPECT_EQ(count("fixt"), 0);
    EXPECT_EQ(open.human, 0);
    EXPECT_EQ(played.human, 0);
    press(1, 320);
    EXPECT_EQ(count("fixt"), 1);
    EXPECT_EQ(open.human, 1);
    EXPECT_EQ(openpair.human, 1);
    press(1, 320);
    EXPECT_EQ(open.human, 0);
    EXPECT_EQ(openpair.human, 0);
    EXPECT_EQ(count("fixt"), 2);
    // Each of the four presses sends "lstC", even the two that change nothing, while "fixt" comes
    // only from the two that flip a tick.
    EXPECT_EQ(count("lstC"), 4);
}

TEST_F(Fixtures, HidingFreesTheItems)
{
    // Hiding drops the items and showing does not bring them back, so a screen must set the count
    // and items again. Until then a press meets no row and sends nothing.
    callhide(list);
    const auto* f = reinterpret_cast<FixtureListObject*>(list);
    EXPECT_EQ(f->list.count, 0);
    EXPECT_EQ(f->items, nullptr);
    EXPECT_EQ(f->list.top, LIST_NONE);
    callshow(list);
    press(1, 320);
    EXPECT_TRUE(messages().empty());
}

TEST_F(FixedLists, AScorerListKeepsItsPlayersAndWhatItCounts)
{
    LayoutObject* l = make(createscorerlist, parsescorerlistkey, SCORERLIST_TYPE,
                           {{"ROWHEIGHT", "12"}, {"HOTSPOTS", "1,0,20,120,200"}});
    callshow(l);
    auto* s = reinterpret_cast<ScorerListObject*>(l);
    EXPECT_EQ(s->valuex, 200);
    setscorerlistcount(l, 3, 1);
    setscorerlistitem(l, 1, 305);
    // With three items the last index is 2, so this write is ignored.
    setscorerlistitem(l, 3, 999);
    EXPECT_EQ(s->list.count, 3);
    EXPECT_EQ(s->items[1], 305);
    EXPECT_EQ(s->valuekind, 1);
    // A count of zero frees the array and leaves a null pointer, not an empty block.
    setscorerlistcount(l, 0, 0);
    EXPECT_EQ(s->list.count, 0);
    EXPECT_EQ(s->items, nullptr);
    callhide(l);
    EXPECT_EQ(s->list.top, LIST_NONE);
}

}  // namespace
