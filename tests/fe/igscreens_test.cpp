// The in-match menus: the pause menu's tables, the statistics' sums, the
// displayed times and practice sizes, and the stops opened, answered and
// closed in this process over the data set's in-match layouts.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "fe/engine/feentry.h"
#include "fe/engine/screens.h"
#include "fe/objects/label.h"
#include "fe/objects/panels.h"
#include "fe/screens/igscreens.h"
#include "fe/screens/screencodes.h"
#include "fetest.h"
#include "lib/core/fatal.h"
#include "link/netlink.h"
#include "match/igstops.h"
#include "match/matchloop.h"
#include "match/matchstate.h"
#include "match/matchstats.h"
#include "os/files.h"
#include "present/rig.h"
#include "shell/loader.h"
#include "lib/io/files.h"
#include "match/eventbus.h"

namespace {

std::string igcodesof(const IgPauseTable& t)
{
    std::string s;
    for (int i = 0; i < t.count; i++)
        s += std::to_string(t.items[i].code) + (i + 1 < t.count ? " " : "");
    return s;
}

TEST(IgPauseTables, EachGameTypeAndStateHasItsTable)
{
    struct Case {
        int32_t gametype;
        int over, mark, level, chosen, kind;
        char letter;
        const char* codes;
    } cases[] = {
        {GAMETYPE_FRIENDLY, 0, 0, 1, 1, 0, 'A', "0 1 2 3 4 5 6 9 10 12"},
        {GAMETYPE_CLASSIC, 1, 0, 0, 1, 0, 'B', "0 1 6 7 8 9 10 12"},
        {GAMETYPE_FRIENDLY, 0, 2, 1, 1, 0, 'C', "22 21 20"},
        {GAMETYPE_FRIENDLY, 0, 2, 0, 1, 0, 'A', "0 1 2 3 4 5 6 9 10 12"},
        {GAMETYPE_FRIENDLY, 0, 1, 1, 1, 0, 'A', "0 1 2 3 4 5 6 9 10 12"},
        {4, 0, 2, 1, 1, 0, 'D', "0 1 2 3 4 5 6 9 10 11 12"},
        {4, 1, 0, 0, 1, 0, 'E', "0 1 6 7 8 9 10 11 12"},
        {GAMETYPE_PRACTICE, 0, 0, 0, 0, 2, 'F', "16 17 18 19"},
        {GAMETYPE_PRACTICE, 0, 0, 0, 1, 2, 'G', "0 1 2 4 5 15 14 10 12"},
        {GAMETYPE_PRACTICE, 0, 0, 0, 1, 1, 'H', "0 1 4 5 15 14 10 12"},
        {GAMETYPE_SHOOTOUT, 0, 0, 0, 1, 0, 'I', "0 1 7 4 5 9 10 12"},
        {GAMETYPE_SHOOTOUT, 1, 0, 0, 1, 0, 'J', "20 9 1 7 10 12"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(1, c.letter) + " " + std::to_string(c.gametype));
        const IgPauseTable t = igpausetable(c.gametype, c.over, c.mark, c.level, c.chosen, c.kind);
        EXPECT_EQ(t.letter, c.letter);
        EXPECT_EQ(igcodesof(t), c.codes);
        EXPECT_LE(t.count, IGMENU_MAXITEMS);
    }
    // A level friendly at the end of normal time offers exactly penalties,
    // extra time and the end.
    const IgPauseTable c = igpausetable(GAMETYPE_FRIENDLY, 0, 2, 1, 1, 0);
    EXPECT_EQ(c.items[0].textid, 3975);
    EXPECT_EQ(c.items[1].textid, 1536);
    EXPECT_EQ(c.items[2].textid, 3974);
}

TEST(IgPauseTables, HighlightsNeedARecordingAndRestartTheServer)
{
    const IgPauseTable a = igpausetable(GAMETYPE_FRIENDLY, 0, 0, 0, 1, 0);
    // Items 1 (highlights) and 7 (restart, code 9) of table A.
    EXPECT_EQ(igpausedisabled(a, 0, 1), 1u << 1);
    EXPECT_EQ(igpausedisabled(a, 1, 1), 0u);
    EXPECT_EQ(igpausedisabled(a, 1, 0), 1u << 7);
    EXPECT_EQ(igpausedisabled(a, 0, 0), (1u << 1) | (1u << 7));
}

TEST(IgPauseTables, TitlesFollowThePeriodMarkOrTheTable)
{
    const IgPauseTable a = igpausetable(GAMETYPE_FRIENDLY, 0, 0, 0, 1, 0);
    const IgPauseTable f = igpausetable(GAMETYPE_PRACTICE, 0, 0, 0, 0, 0);
    const IgPauseTable j = igpausetable(GAMETYPE_SHOOTOUT, 1, 0, 0, 1, 0);
    EXPECT_EQ(igpausetitle(a, GAMETYPE_FRIENDLY, 0, 0), 1333);
    EXPECT_EQ(igpausetitle(f, GAMETYPE_PRACTICE, 0, 0), 1601);
    EXPECT_EQ(igpausetitle(j, GAMETYPE_SHOOTOUT, 0, 0), 1384);
    EXPECT_EQ(igpausetitle(a, GAMETYPE_FRIENDLY, 1, 0), 868);
    EXPECT_EQ(igpausetitle(a, GAMETYPE_FRIENDLY, 2, 0), 776);
    EXPECT_EQ(igpausetitle(a, GAMETYPE_FRIENDLY, 4, 0), 669);
    EXPECT_EQ(igpausetitle(a, GAMETYPE_FRIENDLY, 5, 0), 632);
    // A practice's mark does not name a period; event 10 silences the title.
    EXPECT_EQ(igpausetitle(f, GAMETYPE_PRACTICE, 1, 0), 1601);
    EXPECT_EQ(igpausetitle(a, GAMETYPE_FRIENDLY, 1, 1), 0);
}

TEST(IgSums, TerritorySharesAndDisplayedTimes)
{
    MatchTeamRecord r[2]{};
    int32_t p[3];
    igterritory(r, p);
    EXPECT_EQ(p[0], 0);
    EXPECT_EQ(p[1], 100);
    EXPECT_EQ(p[2], 0);
    // A = 20 + 10, B = 4 + 6, M = 25 + 35.
    r[0].attackticks = 20;
    r[1].ownticks = 10;
    r[0].ownticks = 4;
    r[1].attackticks = 6;
    r[0].middleticks = 25;
    r[1].middleticks = 35;
    igterritory(r, p);
    EXPECT_EQ(p[0], 30);
    EXPECT_EQ(p[1], 60);
    EXPECT_EQ(p[2], 10);

    MatchPeriod periods[6]{};
    for (int i = 0; i < 4; i++)
        periods[i].length = 120;
    struct {
        int32_t logged, shown;
    } times[] = {{130, 48 * 60 + 45}, {0, 0}, {60, 1350}, {240, 5400}, {250, 5400 + 75}, {370, 6300 + 75}};
    for (const auto& t : times) {
        SCOPED_TRACE(t.logged);
        EXPECT_EQ(igdisplayseconds(t.logged, periods, 6), t.shown);
    }
    // A period of length 0 ends the search at 0.
    periods[1].length = 0;
    EXPECT_EQ(igdisplayseconds(130, periods, 6), 0);
    EXPECT_EQ(igdisplayseconds(100000, periods, 1), 0);
}

TEST(IgSums, PracticeSizes)
{
    struct {
        int32_t kind, left, right, attack, defend;
    } cases[] = {
        {0, 1, 0, 2, 0}, {1, 0, 3, 2, 3}, {2, 1, 2, 2, 2}, {2, 0, 0, 1, 0},
        {0, 3, 2, 3, 2}, {1, 0, 0, 2, 1}, {2, 3, 0, 3, 0}, {2, 0, 2, 0, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind * 100 + c.left * 10 + c.right);
        int32_t a = -1, d = -1;
        igpracticesizes(c.kind, c.left, c.right, &a, &d);
        EXPECT_EQ(a, c.attack);
        EXPECT_EQ(d, c.defend);
    }
}

#ifdef VAROVM_GAME_DIR
// The stops over the data set's in-match layouts, entered as a match scene
// enters them, in an 8-bit software match.
class IgStops : public ::testing::Test {
protected:
    rig::MemoryDisplay display;
    void SetUp() override
    {
        ASSERT_TRUE(testarenaup());
        os::setinstalldir(VAROVM_GAME_DIR);
        libreporterrors = 1;
        ASSERT_EQ(initfiles(), 1);
        setfilechecktable(nullptr, 0);
        ASSERT_TRUE(display.open(8));
        ASSERT_EQ(initnetlinks(), 1);
        std::memset(&matchstate.score, 0, sizeof matchstate.score);
        matchstate.gametype = GAMETYPE_FRIENDLY;
        matchstate.endflags = 0;
        matchstate.periodnumber = 0;
        matchstate.restartkind = 0;
        initmatchloop();
        ASSERT_EQ(igopeningame(), 1);
        aiclearevents();
        igwatchparts();
    }
    void TearDown() override
    {
        igcloseingame();
        EXPECT_EQ(inmatchstopsregistered(), 0);
        EXPECT_EQ(getfemode(), 0);
        igsetmenustate(0);
        igsetmenukind(0);
        igsetforced(0);
        igsetvieweropen(0);
        igsetviewerrequested(0);
        igleavepart = 0;
        aiclearevents();
        initmatchloop();
        freenetlinks();
        display.close();
        shutfiletable();
        os::setinstalldir("");
    }
    static std::string topname()
    {
        ScreenRecord* s = gettopscreen();
        return s ? s->name : "";
    }
    static void escape()
    {
        uint8_t key[4] = {1, 0, 0, 0};
        sendfemessage(gettopscreen(), 101, key);
    }
    static void choose(int line)
    {
        LayoutObject* o = findobjectnamed(gettopscreen(), "menu");
        ASSERT_NE(o, nullptr);
        reinterpret_cast<ItemListObject*>(o)->highlighted = line;
        sendfemessage(gettopscreen(), int32_t(0x676D6E63), o);
    }
    static const char* labeltext(const char* name)
    {
        LayoutObject* o = findobjectnamed(gettopscreen(), name);
        return o ? reinterpret_cast<LabelObject*>(o)->text : "";
    }
    static void answer(const char* name)
    {
        LayoutObject* o = findobjectnamed(gettopscreen(), name);
        ASSERT_NE(o, nullptr);
        sendfemessage(gettopscreen(), FEMSG_BUTTONCLICK, o);
    }
};

TEST_F(IgStops, ThePauseMenuOpensOnceAndEscapeResumes)
{
    EXPECT_EQ(igopenmenu(1), 1);
    EXPECT_EQ(iggetmenustate(), IGMENU_REQUESTED);
    // A second request while one is pending is refused.
    EXPECT_EQ(igopenmenu(3), 0);
    EXPECT_EQ(iggetmenukind(), 1);
    igshowstop();
    EXPECT_EQ(iggetmenustate(), IGMENU_HELD);
    EXPECT_EQ(topname(), "IGMENU");
    EXPECT_EQ(getmatchpacer().runmode, RUNMODE_MENU);
    auto* menu = reinterpret_cast<ItemListObject*>(findobjectnamed(gettopscreen(), "menu"));
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->itemcount, 10);
    EXPECT_EQ(menu->items[0], 5083);
    EXPECT_EQ(menu->disabled, 1u << 1);   // nothing recorded
    EXPECT_EQ(getlabeltextid(findobjectnamed(gettopscreen(), "titl")), 1333);
    drawfrontend();
    escape();
    EXPECT_EQ(iggetmenustate(), IGMENU_NONE);
    EXPECT_EQ(countstackedscreens(), 0);
    EXPECT_EQ(getmatchpacer().runmode, RUNMODE_PLAY);
}

TEST_F(IgStops, AQuitQuestionAnsweredNoReturnsAndYesQuits)
{
    igopenmenu(1);
    igshowstop();
    choose(8);   // table A's quit question
    EXPECT_EQ(topname(), "IGQUESHN");
    EXPECT_EQ(getlabeltextid(findobjectnamed(gettopscreen(), "line")), 270);
    answer("canc");
    EXPECT_EQ(topname(), "IGMENU");
    EXPECT_EQ(ismatchquit(), 0);
    choose(8);
    answer("okay");
    EXPECT_EQ(ismatchquit(), 1);
    EXPECT_EQ(iggetmenustate(), IGMENU_NONE);
}

TEST_F(IgStops, APeriodEndShowsTheStatisticsThenThePauseMenuAndThenThePartEnds)
{
    matchstate.periodnumber = 0;
    matchstate.restartkind = 14;
    matchstate.teamrecords[0].attackticks = 30;
    matchstate.teamrecords[1].middleticks = 60;
    matchstate.teamrecords[1].attackticks = 10;
    airaiseevent(MATCHEVENT_PARTEND);
    matchstate.endflags |= ENDFLAG_HELD;
    EXPECT_EQ(iggetmenustate(), IGMENU_RUNNING);
    EXPECT_EQ(topname(), "IGSTATS");
    EXPECT_EQ(igperiodmark(), 1);
    EXPECT_EQ(getlabeltextid(findobjectnamed(gettopscreen(), "titl")), 868);
    EXPECT_STREQ(labeltext("ty22"), "30%");
    EXPECT_STREQ(labeltext("ty23"), "60%");
    EXPECT_STREQ(labeltext("ty24"), "10%");
    igontick();
    EXPECT_EQ(igleavepart, 0);   // the stop is up: the part waits
    escape();
    // On to the pause menu, asked for and opened by the next frame.
    EXPECT_EQ(iggetmenustate(), IGMENU_REQUESTED);
    EXPECT_EQ(iggetmenukind(), 1);
    igshowstop();
    EXPECT_EQ(topname(), "IGMENU");
    EXPECT_EQ(getlabeltextid(findobjectnamed(gettopscreen(), "titl")), 868);
    escape();
    EXPECT_EQ(iggetmenustate(), IGMENU_NONE);
    igontick();
    EXPECT_EQ(igleavepart, 1);
}

TEST_F(IgStops, TheDemoMatchOnlyNotesThePartEndAndAShootOutPauses)
{
    matchstate.restartkind = 15;
    matchstate.gametype = GAMETYPE_DEMO;
    airaiseevent(MATCHEVENT_PARTEND);
    EXPECT_EQ(iggetmenustate(), IGMENU_NONE);
    matchstate.gametype = GAMETYPE_SHOOTOUT;
    airaiseevent(MATCHEVENT_PARTEND);
    EXPECT_EQ(iggetmenustate(), IGMENU_REQUESTED);
    EXPECT_EQ(iggetmenukind(), 1);
}

TEST_F(IgStops, StopKindsOpenTheirScreensInTheirMenuStates)
{
    struct {
        int32_t kind, state;
        const char* screen;
    } cases[] = {
        {1, IGMENU_HELD, "IGMENU"},    {2, IGMENU_RUNNING, "IGSTATS"}, {4, IGMENU_HELD, "IGQUESHN"},
        {5, IGMENU_HELD, "IGQUESHN"},  {6, IGMENU_HELD, "IGQUESHN"},   {11, IGMENU_HELD, "IGSTATS"},
        {14, IGMENU_HELD, "IGMSG"},    {15, IGMENU_HELD, "IGMSG"},     {16, IGMENU_HELD, "IGMSG"},
        {12, IGMENU_HELD, "IGSCSUM"},  {13, IGMENU_HELD, "IGFLSUM"},   {3, IGMENU_HELD, "IGCHAT"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        ASSERT_EQ(igopenmenuforced(c.kind), 1);
        igshowstop();
        EXPECT_EQ(iggetmenustate(), c.state);
        EXPECT_EQ(topname(), c.screen);
        EXPECT_EQ(iggetforced(), 1);
        igclosemenu();
        EXPECT_EQ(iggetmenustate(), IGMENU_NONE);
        EXPECT_EQ(iggetforced(), 0);
    }
    // The quit question of kind 4 asks by the game type.
    igopenmenuforced(4);
    igshowstop();
    EXPECT_EQ(getlabeltextid(findobjectnamed(gettopscreen(), "line")), 270);
    igclosemenu();
    // From a state-3 screen back to the pause menu over a held frame.
    igopenmenuforced(2);
    igshowstop();
    igshowscreen(nullptr);
    EXPECT_EQ(iggetmenustate(), IGMENU_HELD);
    EXPECT_EQ(topname(), "IGMENU");
    igclosemenu();
}
#endif

}  // namespace
