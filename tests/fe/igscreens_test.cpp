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
#include "db/database.h"
#include "fe/objects/box.h"
#include "fe/objects/practice.h"
#include "fe/objects/textmenu.h"
#include "fe/screens/pending_screens.h"
#include "lib/core/queue.h"
#include "os/tempdir.h"
#include "present/replay.h"
#include "present/replayctl.h"
#include "present/replayfile.h"
#include "present/rendersetup.h"
#include "present/igcaptions.h"
#include "shell/langstrings.h"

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
        // The in-match menus enter only from outside every stay.
        if (getfemode() != 0)
            leavefrontend();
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

TEST_F(IgStops, FullScreenItemsTakeMenuStateFourAndEscapeComesBack)
{
    igopenmenu(1);
    igshowstop();
    choose(3);   // team management: its screen has no handlers yet
    EXPECT_EQ(topname(), "igteam89");
    EXPECT_EQ(iggetmenustate(), IGMENU_FULL);
    escape();
    EXPECT_EQ(topname(), "IGMENU");
    EXPECT_EQ(iggetmenustate(), IGMENU_HELD);
    choose(2);   // the camera views
    EXPECT_EQ(topname(), "IGCAMERA");
    auto* views = reinterpret_cast<ItemListObject*>(findobjectnamed(gettopscreen(), "menu"));
    ASSERT_NE(views, nullptr);
    EXPECT_EQ(views->itemcount, 8);
    EXPECT_EQ(views->items[7], 1599);
    answer("forw");
    EXPECT_EQ(topname(), "IGMENU");
    igclosemenu();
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

TEST(IgSums, LongFactsSplitAtTheirLastBlank)
{
    char first[256], second[256];
    struct {
        const char* fact;
        const char* first;
        const char* second;
    } cases[] = {
        {"short fact", "short fact", ""},
        {"aaaa bbbb cccc", "aaaa bbbb", "cccc"},   // 14 characters, cut before 12
        {"aaaaaaaaaaaaaaaa", "aaaaaaaaaaa", "aaaaa"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fact);
        igsplitfact(c.fact, 12, first, second, sizeof first);
        EXPECT_STREQ(first, c.first);
        EXPECT_STREQ(second, c.second);
    }
}

TEST(IgCaptions, TheDemoHasItsCaptionAndAPlainMatchNone)
{
    const int32_t kept = matchstate.gametype;
    matchstate.gametype = GAMETYPE_DEMO;
    EXPECT_EQ(igcaptiontext(), getlangstring(584));
    matchstate.gametype = GAMETYPE_FRIENDLY;
    EXPECT_EQ(igcaptiontext(), nullptr);
    matchstate.gametype = kept;
}

#ifdef VAROVM_GAME_DIR
// A match's teams and players for the summaries, put back afterwards.
class IgSummaries : public IgStops {
protected:
    TeamInfo teams[2]{};
    PlayerInfo players[2]{};
    MatchTeamSetup savedsetup[2]{};
    MatchPeriod savedperiods[6]{};
    void SetUp() override
    {
        IgStops::SetUp();
        std::memcpy(savedsetup, matchstate.teamsetup, sizeof savedsetup);
        std::memcpy(savedperiods, matchstate.periods, sizeof savedperiods);
        std::strcpy(teams[0].fullname, "Harbour Town");
        std::strcpy(teams[1].fullname, "Moor Rovers");
        std::memcpy(players[0].name, "A. Anvil", 8);
        std::memcpy(players[1].name, "B. Birch", 8);
        for (int side = 0; side < 2; side++) {
            matchstate.teamsetup[side].team = &teams[side];
            matchstate.teamsetup[side].players[0] = &players[side];
        }
        for (int i = 0; i < 6; i++)
            matchstate.periods[i].length = i < 4 ? 120 : 0;
        matchstate.goalcount = 0;
        matchstate.cardcount = 0;
    }
    void TearDown() override
    {
        matchstate.goalcount = 0;
        matchstate.cardcount = 0;
        std::memcpy(matchstate.teamsetup, savedsetup, sizeof savedsetup);
        std::memcpy(matchstate.periods, savedperiods, sizeof savedperiods);
        IgStops::TearDown();
    }
    static std::string line(const char* list, int n)
    {
        return gettextmenuline(findobjectnamed(gettopscreen(), list), n);
    }
};

TEST_F(IgSummaries, ScorersShowTimesNotesAndTheScoringTeam)
{
    const GoalLogEntry log[] = {
        {0x00, 0, 130},                                  // team 0, 48:45
        {GOALLOG_OWNGOAL, 0, 30},                        // team 0's own goal counts for team 1
        {GOALLOG_TEAM | GOALLOG_FLAG, 0, 60},            // team 1's penalty
        {GOALLOG_SHOOTOUT | GOALLOG_OWNGOAL, 0, 1},     // not listed
        {GOALLOG_SHOOTOUT | GOALLOG_TEAM, 0, 2},         // a kick: no time
    };
    std::memcpy(matchstate.goallog, log, sizeof log);
    matchstate.goalcount = 5;
    ASSERT_EQ(igopenmenuforced(12), 1);
    igshowstop();
    ASSERT_EQ(topname(), "IGSCSUM");
    const std::string expected[4][3] = {
        {"48:45", "A. Anvil", "Harbour Town"},
        {"11:15", std::string("A. Anvil ") + getlangstring(2015), "Moor Rovers"},
        {"22:30", std::string("B. Birch ") + getlangstring(73), "Moor Rovers"},
        {" ", "B. Birch", "Moor Rovers"},
    };
    for (int i = 0; i < 4; i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(line("lst1", i), expected[i][0]);
        EXPECT_EQ(line("lst2", i), expected[i][1]);
        EXPECT_EQ(line("lst3", i), expected[i][2]);
    }
    EXPECT_EQ(line("lst1", 4), "");
    // A count past the log's size lists the log and no more.
    matchstate.goalcount = 1000;
    igclosemenu();
    igopenmenuforced(12);
    igshowstop();
    EXPECT_EQ(topname(), "IGSCSUM");
    escape();
    EXPECT_EQ(iggetmenustate(), IGMENU_NONE);
}

TEST_F(IgSummaries, FoulCardsFollowTheVisibleRows)
{
    matchstate.cardlog[0] = {0x00, 0, 10};
    matchstate.cardlog[1] = {CARDLOG_TEAM | CARDLOG_SENDINGOFF, 0, 20};
    matchstate.cardcount = 2;
    igopenmenuforced(13);
    igshowstop();
    ASSERT_EQ(topname(), "IGFLSUM");
    auto* first = reinterpret_cast<BoxObject*>(findobjectnamed(gettopscreen(), "crd1"));
    auto* second = reinterpret_cast<BoxObject*>(findobjectnamed(gettopscreen(), "crd2"));
    LayoutObject* third = findobjectnamed(gettopscreen(), "crd3");
    ASSERT_TRUE(first && second && third);
    EXPECT_EQ(first->fill, 0xFFFFFF00u);
    EXPECT_EQ(second->fill, 0xFFFF0000u);
    EXPECT_FALSE(first->header.state & OBJSTATE_HIDDEN);
    EXPECT_TRUE(third->state & OBJSTATE_HIDDEN);
    EXPECT_EQ(line("lst3", 1), "Moor Rovers");
    igclosemenu();
}

TEST_F(IgSummaries, APracticeDrillIsChosenSizedAndStarted)
{
    const PracticeSetup kept = *getpracticesetup();
    matchstate.gametype = GAMETYPE_PRACTICE;
    igpracticechosen = 0;
    setsidecursorsfortests(1, 0);
    int restarts = 0;
    static int* restartcount;
    restartcount = &restarts;
    PracticeRestartCalls calls{};
    calls.startpractice = [](int32_t, int32_t, int32_t, int32_t, int32_t) { ++*restartcount; };
    calls.applysidecursors = [] {};
    calls.resetpractice = [] {};
    calls.rebuildmatchsetup = [](int32_t) {};
    setpracticerestartcalls(calls);
    igopenmenu(1);
    igshowstop();
    // Escape cannot leave before a drill is chosen.
    escape();
    EXPECT_EQ(topname(), "IGMENU");
    choose(2);   // corners
    ASSERT_EQ(topname(), "IGPRACT1");
    int32_t attack = -1, defend = -1;
    igpracticelimits(&attack, &defend);
    EXPECT_EQ(attack, 2);
    EXPECT_EQ(defend, 0);
    EXPECT_STREQ(labeltext("typ6"), "2");
    EXPECT_EQ(getlabeltextid(findobjectnamed(gettopscreen(), "ty10")), 105);
    // Lowering the least count wraps to the most.
    answer("btn1");
    EXPECT_STREQ(labeltext("typ6"), "10");
    answer("btn2");
    EXPECT_STREQ(labeltext("typ6"), "2");
    answer("forw");
    ASSERT_EQ(topname(), "IGPRACT2");
    EXPECT_EQ(getlabeltextid(findobjectnamed(gettopscreen(), "typ3")), 689);
    answer("forw");
    EXPECT_EQ(restarts, 1);
    EXPECT_EQ(igpracticechosen, 1);
    EXPECT_EQ(iggetmenustate(), IGMENU_NONE);
    resetpracticerestartcalls();
    setsidecursorsfortests(0, 0);
    igpracticechosen = 0;
    *getpracticesetup() = kept;
}

// Saving the recorded replay, into a user directory of the test's own.
class IgSaving : public IgStops {
protected:
    TempDir root;
    std::string user;
    static ReplayFrame* nextframe()
    {
        static ReplayFrame frame;
        return &frame;
    }
    void SetUp() override
    {
        IgStops::SetUp();
        // The layouts are in; what is saved goes elsewhere.
        os::setinstalldir(root.dir("Install"));
        user = root.dir("Install/user");
        rplclose();
        rplinit(REPLAY_RINGSIZE, REPLAY_RINGFLAGS);
        rplsetcapture([](ReplayFrame* f) { *f = *nextframe(); });
        igopenmenuforced(10);
        readreplayindex();
    }
    void TearDown() override
    {
        freereplayindex();
        rplsetcapture(nullptr);
        rplclose();
        os::setinstalldir(VAROVM_GAME_DIR);
        IgStops::TearDown();
    }
    static void record(int frames)
    {
        for (int i = 0; i < frames; i++) {
            nextframe()->ball[0] = int16_t(i);
            rplrecordframe();
        }
    }
    static int32_t messageline()
    {
        return getlabeltextid(findobjectnamed(gettopscreen(), "line"));
    }
};

TEST_F(IgSaving, NothingRecordedFailsAndTheEntryGoesBackFree)
{
    Queue* freeq = getreplayqueue(0);
    const uint32_t before = qlength(freeq);
    igsavereplay(nullptr, "first", -1);
    EXPECT_EQ(topname(), "IGMSG");
    EXPECT_EQ(messageline(), 314);
    EXPECT_EQ(qlength(freeq), before);
    EXPECT_EQ(qlength(getreplayqueue(1)), 0u);
    // The failed entry is last in the free queue, and no file was left.
    auto* last = static_cast<ReplayIndexNode*>(qfindindex(freeq, before - 1));
    ASSERT_NE(last, nullptr);
    EXPECT_STREQ(reinterpret_cast<const char*>(last->entry + 5), "first");
    EXPECT_FALSE(std::filesystem::exists(user + "/rply0000.dat"));
    answer("okay");
    EXPECT_EQ(topname(), "IGHILITE");
}

TEST_F(IgSaving, ASavedReplayIsWholeAndAnOverwriteKeepsItsEntry)
{
    record(40);
    igsavereplay(nullptr, "derby", -1);
    EXPECT_EQ(messageline(), 317);
    const std::string path = user + "/rply0000.dat";
    ASSERT_TRUE(std::filesystem::exists(path));
    EXPECT_EQ(std::filesystem::file_size(path), uintmax_t(REPLAYFILE_SIZE));
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
    // The body holds all 40 frames (39 packed after the newest), the render
    // set-up follows it.
    ASSERT_EQ(bytes.size(), size_t(REPLAYFILE_SIZE));
    EXPECT_EQ(bytes[0] | bytes[1] << 8, 39);
    std::vector<uint8_t> setup(sizeof(MatchRenderSetup));
    storematchsetup(setup.data());
    EXPECT_EQ(std::memcmp(bytes.data() + REPLAYFILE_SETUP, setup.data(), setup.size()), 0);
    EXPECT_EQ(qlength(getreplayqueue(1)), 1u);
    // Line 0 is used: the name is asked about first.
    igsavereplay(nullptr, "final", 0);
    ASSERT_EQ(topname(), "IGQUESHN");
    answer("canc");
    EXPECT_EQ(topname(), "IGHILSAV");
    igsavereplay(nullptr, "final", 0);
    answer("okay");
    EXPECT_EQ(messageline(), 317);
    ASSERT_EQ(qlength(getreplayqueue(1)), 1u);
    auto* used = static_cast<ReplayIndexNode*>(qfindindex(getreplayqueue(1), 0));
    EXPECT_STREQ(reinterpret_cast<const char*>(used->entry + 5), "final");
}

TEST_F(IgSaving, AHundredNamesListAndAHundredFirstIsNotSaved)
{
    record(5);
    for (int i = 0; i < REPLAYINDEX_ENTRIES; i++)
        igsavereplay(nullptr, ("replay " + std::to_string(i)).c_str(), -1);
    EXPECT_EQ(qlength(getreplayqueue(1)), uint32_t(REPLAYINDEX_ENTRIES));
    gotoscreen("IGHILSAV");
    LayoutObject* list = findobjectnamed(gettopscreen(), "lst1");
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(std::string(gettextmenuline(list, 99)), "replay 99");
    EXPECT_EQ(std::string(gettextmenuline(list, 100)), "");
    gotoscreen("IGHILITE");
    igsavereplay(nullptr, "one more", -1);
    EXPECT_EQ(topname(), "IGHILITE");
    EXPECT_EQ(qlength(getreplayqueue(0)), 0u);
}
#endif

}  // namespace
