// The in-match menus: the pause menu's tables, the statistics' sums, the
// displayed times and practice sizes, and the stops opened, answered and
// closed in this process over the data set's in-match layouts.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "fe/engine/feentry.h"
#include "fe/engine/screens.h"
#include "fe/objects/label.h"
#include "fe/objects/panels.h"
#include "fe/screens/igscreens.h"
#include "fe/screens/igscreensint.h"
#include "fe/screens/screencodes.h"
#include "fe/screens/sidecursors.h"
#include "fetest.h"
#include "match/controllers.h"
#include "shell/controllers.h"
#include "lib/gfx/palette.h"
#include "lib/core/fatal.h"
#include "link/linkplay.h"
#include "link/linkstate.h"
#include "link/netlink.h"
#include "link/netstatus.h"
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
#include "lib/core/queue.h"
#include "os/tempdir.h"
#include "present/replay.h"
#include "present/replayctl.h"
#include "present/replayfile.h"
#include "present/rendersetup.h"
#include "present/igcaptions.h"
#include "present/playmatch.h"
#include "present/camera.h"
#include "present/view.h"
#include "link/linkplay.h"
#include "shell/langstrings.h"
#include "fe/objects/teamflags.h"
#include "lib/gfx/lines.h"
#include "present/palettes.h"
#include "lib/gfx/shape.h"
#include "lib/gfx/wins.h"
#include "present/igmenudraw.h"
#include "present/igpanels.h"
#include "present/igtexmgr.h"
#include "present/overlays.h"
#include "present/texpages.h"
#include "present/texturecard.h"

#include <algorithm>
#include <memory>

#include "streamrest.h"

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
        // The menus' palette made its colour table, which a match frees.
        freeinversepalette();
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

// A linked match as the in-match screens see it: three machines, the
// server 0; which one this is, which owns the menus, and what leaving the
// link game answers are the test's.
struct IgFakeLink {
    int local = 1, owner = 2, server = 0;
    int leaveresult = 0, leaves = 0;
    std::vector<uint32_t> sent;
    uint32_t incoming = 0;
};
IgFakeLink igfakelink;

const IgLinkCalls igfakelinkcalls = {
    [] { return 1; },
    [] { return igfakelink.owner; },
    [] { return igfakelink.local; },
    [] { return igfakelink.server; },
    [] { igfakelink.owner = igfakelink.server; },
    [] {
        igfakelink.leaves++;
        return igfakelink.leaveresult;
    },
    [](int32_t machine, LinkPlayerName* out) {
        *out = LinkPlayerName{};
        std::snprintf(out->name, sizeof out->name, "Keeper %d", int(machine));
    },
    [] {},
    // What a machine sends every machine receives, itself too.
    [](uint32_t value) {
        igfakelink.sent.push_back(value);
        igfakelink.incoming = value;
    },
    [](uint32_t* out) {
        *out = igfakelink.incoming;
        return 1;
    },
};

class IgLinked : public IgStops {
protected:
    void SetUp() override
    {
        IgStops::SetUp();
        initlanguagestrings();
        loadlanguagestrings(0);
        igfakelink = IgFakeLink{};
        setiglinkcalls(&igfakelinkcalls);
    }
    void TearDown() override
    {
        setiglinkcalls(nullptr);
        freelanguagestrings();
        IgStops::TearDown();
    }
};

// A yes to the quit question: the server's menu quits at once; another
// machine's asks the link layer to leave, which leaves at once on the menu
// owner; a machine that does not own the menu first sees whose it was.
TEST_F(IgLinked, QuitAnswersFollowTheMenuOwner)
{
    struct {
        int local, owner, leaveresult;
        int leaves, quit;
        const char* screen;
    } cases[] = {
        {1, 0, 0, 0, 1, ""},          // the server owns the menu
        {2, 2, 1, 1, 1, ""},          // this machine owns it and leaves
        {1, 2, 0, 1, 0, "IGMSG"},     // another machine's menu
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.local * 10 + c.owner);
        igfakelink = IgFakeLink{};
        igfakelink.local = c.local;
        igfakelink.owner = c.owner;
        igfakelink.leaveresult = c.leaveresult;
        initmatchloop();
        igopenmenu(1);
        igshowstop();
        choose(8);
        ASSERT_EQ(topname(), "IGQUESHN");
        answer("okay");
        EXPECT_EQ(igfakelink.leaves, c.leaves);
        EXPECT_EQ(ismatchquit(), c.quit);
        EXPECT_EQ(topname(), c.screen);
        if (c.screen[0]) {
            // Language text 64 names the owner, and the menu passes to the server.
            const std::string told = labeltext("line");
            EXPECT_NE(told.find("Keeper 2"), std::string::npos) << told;
            EXPECT_EQ(told.find("%s"), std::string::npos) << told;
            EXPECT_EQ(igfakelink.owner, igfakelink.server);
            escape();
            EXPECT_EQ(topname(), "IGMENU");
            EXPECT_EQ(ismatchquit(), 0);
        }
        igclosemenu();
    }
}

// The replay viewer's stop leaves the menu owner, the forced flag and the
// view size as they were; any other stop gives the menu back to the server.
TEST_F(IgLinked, AViewerStopKeepsTheOwnerAndTheViewSize)
{
    setviewresize(5);
    ASSERT_EQ(igopenmenuforced(IGSTOP_VIEWER), 1);
    igsetvieweropen(1);
    igclosemenu();
    EXPECT_EQ(igfakelink.owner, 2);
    EXPECT_EQ(getviewresize(), 5);
    EXPECT_EQ(iggetforced(), 1);
    igsetvieweropen(0);
    igsetforced(0);
    ASSERT_EQ(igopenmenuforced(1), 1);
    igshowstop();
    igclosemenu();
    EXPECT_EQ(igfakelink.owner, 0);
    EXPECT_EQ(getviewresize(), 2);
    EXPECT_EQ(iggetforced(), 0);
}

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

// The camera screen switches the main camera at once and "back" puts the
// view found when it opened back.
TEST_F(IgStops, ACameraViewChosenAndThenBackRestoresTheViewAtEntry)
{
    CameraRecord camera{};
    camera.mode = 20;   // not a user view: the requested view is set
    camera.view = 3;
    CameraRecord* const keptcamera = maincamera;
    maincamera = &camera;
    installmatchpresentation();
    igopenmenu(1);
    igshowstop();
    choose(2);
    ASSERT_EQ(topname(), "IGCAMERA");
    choose(6);
    EXPECT_EQ(camera.view, 6);
    EXPECT_EQ(topname(), "IGCAMERA");
    answer("back");
    EXPECT_EQ(camera.view, 3);
    EXPECT_EQ(topname(), "IGMENU");
    igclosemenu();
    registermatchpresentation(nullptr, nullptr);
    maincamera = keptcamera;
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

// A machine lost from the link during a match opens the stop that says so;
// with another stop in its way the link check closes that one first.
TEST_F(IgStops, AMachineLostFromTheLinkOpensItsStopOrClosesTheMenuInItsWay)
{
    onlinkmachinedropped(1);
    EXPECT_EQ(checknetlink(0), 1);
    EXPECT_EQ(iggetmenukind(), 14);
    igshowstop();
    EXPECT_EQ(topname(), "IGMSG");
    EXPECT_EQ(checknetlink(0), 0);
    igclosemenu();

    igopenmenu(1);
    igshowstop();
    onlinkmachinedropped(1);
    EXPECT_EQ(checknetlink(0), 1);
    EXPECT_EQ(iggetmenustate(), IGMENU_NONE);
    cleardroppedmachine();
}

// A lost link opens its own stop, and the machine it took gets no second
// one: that would close the first unanswered.
TEST_F(IgStops, ALostLinkOpensOneStopForItAndTheMachineItTook)
{
    onlinkmachinedropped(1);
    linkstate().status = NETSTATUS_LOST;
    EXPECT_EQ(checknetlink(0), 1);
    EXPECT_EQ(iggetmenukind(), 15);
    igshowstop();
    EXPECT_EQ(topname(), "IGMSG");
    EXPECT_EQ(checknetlink(0), 0);
    EXPECT_EQ(iggetmenustate(), IGMENU_HELD);
    EXPECT_EQ(getdroppedmachine(), -1);
    linkstate().status = 0;
}

void igcursorheard(void*, int32_t, int32_t) {}
void igcursorgone(void*, int32_t) {}
void igcursorupdated(void*, int32_t, int32_t, int32_t) {}

// The controller menu over a match: Escape, its back and its play button
// each put the cursors in force and close it: back to the pause menu it was
// chosen from, or into the match when the match forced it open.
TEST_F(IgStops, TheControllerMenuAppliesTheCursorsAndCloses)
{
    initcontrollers();
    aiinitcontrollers();
    freesidecursors();
    initsidecursors();
    // A side takes a cursor while it has a player on the pitch for it.
    const auto onpitch = matchstate.teams[0].onpitch;
    matchstate.teams[0].onpitch = 11;
    const struct {
        const char* how;
        bool forced;
    } cases[] = {{"escape", false}, {"fe07", false}, {"fe08", false},
                 {"escape", true},  {"fe07", true},  {"fe08", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.how) + (c.forced ? " forced" : " from the pause menu"));
        resetsidecursors();
        resetcursorclock();   // no record rests from the case before
        applysidecursors();
        ASSERT_EQ(getlocalside(), 0);
        // This machine's keyboard joins the left side.
        handlecursorword(getlocalmachine(), 1 | CURSORWORD_LEFT, nullptr,
                         CursorCallbacks{igcursorheard, igcursorgone, igcursorupdated, igcursorheard});
        if (c.forced) {
            ASSERT_EQ(igopenmenuforced(7), 1);
            igshowstop();
        } else {
            // As the pause menu's controllers item opens it.
            igopenmenu(1);
            igshowstop();
            setreturnscreen("IGMENU");
            igsetmenustate(IGMENU_FULL);
            gotoscreen("control1");
        }
        ASSERT_EQ(topname(), "control1");
        if (std::string(c.how) == "escape")
            escape();
        else
            answer(c.how);
        EXPECT_EQ(getlocalside(), 1) << "the cursors were not applied";
        if (c.forced) {
            EXPECT_EQ(iggetmenustate(), IGMENU_NONE);
            EXPECT_EQ(countstackedscreens(), 0);
        } else {
            EXPECT_EQ(topname(), "IGMENU");
            igclosemenu();
        }
    }
    resetsidecursors();
    freesidecursors();
    freecontrollers();
    matchstate.teams[0].onpitch = onpitch;
}

// The in-match menus over a 3D card that records what it is given: the
// match scene's opening packs the in-match bank and both teams' flags into
// the menus' texture page, a stop uploads it, and the menus' pictures are
// quads cut from it.
class IgCardPage : public IgStops {
protected:
    std::unique_ptr<texturecard::Card> card;
    TeamInfo teams[2]{};
    void SetUp() override
    {
        IgStops::SetUp();
        if (HasFatalFailure())
            return;
        // Entered again the way a match scene enters them, with the bank.
        igcloseingame();
        card = std::make_unique<texturecard::Card>();
        // The menus' quads are clipped to the 3D view, which the match
        // scene sets over the whole screen before any stop; another
        // screen's view (the player preview's) may still be in place.
        setview(0, 0, 640, 480, 8192);
        teams[0].id = 26;
        teams[1].id = 29;
        matchstate.teamsetup[0].team = &teams[0];
        matchstate.teamsetup[1].team = &teams[1];
    }
    void TearDown() override
    {
        freeingamefe();
        card.reset();
        matchstate.teamsetup[0].team = nullptr;
        matchstate.teamsetup[1].team = nullptr;
        IgStops::TearDown();
    }
    // The quad of the last draw: its corners on the screen and in the page.
    struct Quad {
        TextureHandle texture = 0;
        float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f, u0 = 1e9f, v0 = 1e9f, u1 = -1e9f, v1 = -1e9f;
    };
    static Quad lastquad()
    {
        Quad q;
        if (texturecard::draws.empty())
            return q;
        q.texture = texturecard::draws.back().texture;
        for (const DriverVertex& v : texturecard::draws.back().vertices) {
            q.x0 = std::min(q.x0, v.x), q.x1 = std::max(q.x1, v.x);
            q.y0 = std::min(q.y0, v.y), q.y1 = std::max(q.y1, v.y);
            q.u0 = std::min(q.u0, v.u), q.u1 = std::max(q.u1, v.u);
            q.v0 = std::min(q.v0, v.v), q.v1 = std::max(q.v1, v.v);
        }
        return q;
    }
    // Every pixel of the shape reads back from its place in the page as
    // its colour entry in 4-4-4-4: no other picture covers it.
    static int wrongpixels(const uint16_t* page, const ShapeHeader* s)
    {
        int type = 0, count = 0;
        const uint8_t* palette = getshapepalette(s, &type, &count, 1);
        if (!palette || type != PALTYPE_BGRA)
            return -1;
        int wrong = 0;
        for (int y = 0; y < shapeheight(s); y++)
            for (int x = 0; x < shapewidth(s); x++) {
                const uint8_t* e = palette + 4 * shapepixels(s)[y * shaperowbytes(s) + x];
                const uint16_t want = uint16_t((e[3] >> 4) << 12 | (e[2] >> 4) << 8 | (e[1] >> 4) << 4 | e[0] >> 4);
                wrong += page[(shapeposy(s) + y) * 256 + shapeposx(s) + x] != want;
            }
        return wrong;
    }
};

TEST_F(IgCardPage, ThePageHoldsTheBankAndBothFlagsAndAStopDrawsThePicturesFromIt)
{
    loadingameshapes();
    ASSERT_EQ(igingamemenus(), 1);
    ASSERT_EQ(igmenupage(), 0);
    const uint16_t* page = igtexpixels(0);
    ASSERT_NE(page, nullptr);
    const void* bank = iggetshapebank();
    ASSERT_NE(bank, nullptr);
    for (uint32_t i = 0; i < getshapecount(bank); i++) {
        uint32_t code = 0;
        getshapename(bank, i, &code);
        char name[5] = {};
        std::memcpy(name, &code, 4);
        SCOPED_TRACE(name);
        const int32_t item = igtexfinditem(0, name);
        EXPECT_GE(item, 0);
        EXPECT_EQ(wrongpixels(page, getshapeentry(bank, i)), 0);
    }
    // The flags, named by their teams, below the bank's pictures.
    const struct {
        const char* name;
        int32_t home, x, y;
    } flags[] = {{"0026", 1, 0, 126}, {"0029", 0, 51, 126}};
    for (const auto& f : flags) {
        SCOPED_TRACE(f.name);
        EXPECT_GE(igtexfinditem(0, f.name), 0);
        const ShapeHeader* flag = getteamflag(f.home);
        ASSERT_NE(flag, nullptr);
        EXPECT_EQ(shapeposx(flag), f.x);
        EXPECT_EQ(shapeposy(flag), f.y);
        EXPECT_EQ(wrongpixels(page, flag), 0);
    }

    // The pause menu uploads the page as a 4-4-4-4 texture of its pixels.
    ASSERT_EQ(igopenmenu(1), 1);
    igshowstop();
    ASSERT_EQ(iggetmenustate(), IGMENU_HELD);
    ASSERT_EQ(igtexuploaded(0), 1);
    const TextureHandle t = igtextexture(0);
    ASSERT_TRUE(t > 0 && t <= texturecard::textures.size());
    const texturecard::Texture& tex = texturecard::textures[t - 1];
    EXPECT_EQ(tex.width, 256);
    EXPECT_EQ(tex.format, DRIVERFORMAT_4444);
    ASSERT_EQ(tex.pixels.size(), size_t(256 * 256 * 2));
    EXPECT_EQ(std::memcmp(tex.pixels.data(), page, tex.pixels.size()), 0);

    // The pointer and a flag are quads at their own size, cut from the page.
    texturecard::draws.clear();
    const ShapeHeader* maus = findshape(bank, "maus");
    ASSERT_NE(maus, nullptr);
    igdrawshape("maus", 100, 50, IGDRAW_TRANSPARENT);
    Quad q = lastquad();
    EXPECT_EQ(q.texture, t);
    EXPECT_FLOAT_EQ(q.x0, 100.0f);
    EXPECT_FLOAT_EQ(q.x1, 100.0f + float(shapewidth(maus)));
    EXPECT_FLOAT_EQ(q.y1, 50.0f + float(shapeheight(maus)));
    EXPECT_FLOAT_EQ(q.u0 * 256.0f, float(shapeposx(maus)));
    EXPECT_FLOAT_EQ(q.v0 * 256.0f, float(shapeposy(maus)));
    drawteamflag(300, 20, 0, 0);
    q = lastquad();
    EXPECT_EQ(q.texture, t);
    EXPECT_FLOAT_EQ(q.x0, 300.0f);
    EXPECT_FLOAT_EQ(q.u0 * 256.0f, 51.0f);
    EXPECT_FLOAT_EQ(q.v0 * 256.0f, 126.0f);
    // A full-screen menu stands alone and blits.
    igsetmenustate(IGMENU_FULL);
    texturecard::draws.clear();
    igdrawshape("maus", 100, 50, IGDRAW_TRANSPARENT);
    EXPECT_TRUE(texturecard::draws.empty());
    igsetmenustate(IGMENU_HELD);

    // Leaving the scene frees the page with the bank.
    freeingamefe();
    EXPECT_EQ(igmenupage(), -1);
    EXPECT_EQ(igtexpixels(0), nullptr);
    EXPECT_EQ(igtexfinditem(0, "maus"), -1);
}

// The viewer runs the scene under its menus: their page goes into the
// pop-up panels' texture and none is made; the pause menu after it has a
// texture of its own again.
TEST_F(IgCardPage, TheViewersMenusBorrowThePanelsTextureAndThePauseMenuTakesItsOwn)
{
    resetpages();
    loadingameshapes();
    openpopuppanels();
    const TextureHandle panels = igpanelpage();
    ASSERT_NE(panels, 0u);
    const size_t made = texturecard::textures.size();
    ASSERT_EQ(igopenmenu(IGSTOP_VIEWER), 1);
    igshowstop();
    ASSERT_EQ(iggetmenustate(), IGMENU_RUNNING);
    EXPECT_EQ(igtextexture(0), panels);
    EXPECT_EQ(texturecard::textures.size(), made);
    EXPECT_EQ(std::memcmp(texturecard::textures[panels - 1].pixels.data(), igtexpixels(0), 256 * 256 * 2), 0);
    texturecard::draws.clear();
    igdrawshape("maus", 10, 10, IGDRAW_TRANSPARENT);
    EXPECT_EQ(lastquad().texture, panels);
    igsetvieweropen(0);
    igclosemenu();

    ASSERT_EQ(igopenmenu(1), 1);
    igshowstop();
    ASSERT_EQ(iggetmenustate(), IGMENU_HELD);
    const TextureHandle own = igtextexture(0);
    EXPECT_NE(own, panels);
    EXPECT_NE(own, 0u);
    texturecard::draws.clear();
    igdrawshape("maus", 10, 10, IGDRAW_TRANSPARENT);
    EXPECT_EQ(lastquad().texture, own);
    closepopuppanels();
}

TEST_F(IgCardPage, ADriverGivingNoTextureLeavesThePicturesBlitted)
{
    // The fonts still get theirs.
    static decltype(korven.KORVEN_talloc) cardtalloc;
    cardtalloc = korven.KORVEN_talloc;
    korven.KORVEN_talloc = [](int32_t w, int32_t h, int32_t format, int32_t flags, int32_t mips) -> TextureHandle {
        return format == DRIVERFORMAT_4444 ? 0 : cardtalloc(w, h, format, flags, mips);
    };
    loadingameshapes();
    ASSERT_EQ(igmenupage(), 0);
    ASSERT_EQ(igopenmenu(1), 1);
    igshowstop();
    ASSERT_EQ(iggetmenustate(), IGMENU_HELD);
    EXPECT_EQ(igtexuploaded(0), 0);
    ASSERT_EQ(selectbackwindow(), 1);
    clearclip();
    fillrect(90, 40, 40, 40, 7);
    nullwindow();
    texturecard::draws.clear();
    igdrawshape("maus", 100, 50, IGDRAW_TRANSPARENT);
    EXPECT_TRUE(texturecard::draws.empty());
    ASSERT_EQ(selectbackwindow(), 1);
    EXPECT_NE(readpixel(100, 50), 7u);   // the pointer's outline
    EXPECT_EQ(readpixel(95, 45), 7u);
    nullwindow();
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
    std::vector<uint8_t> bytes = streamrest<std::vector<uint8_t>>(in);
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

// With nothing saved yet a player still chooses a line of the save list
// (a free one shows a text: the menu takes no click on an empty line),
// types the name into it and saves.
TEST_F(IgSaving, AFreeLineIsChosenNamedAndSaved)
{
    record(30);
    // The free line's text is a language string, read from the install tree.
    os::setinstalldir(VAROVM_GAME_DIR);
    initlanguagestrings();
    struct Strings {
        ~Strings() { freelanguagestrings(); }
    } freed;
    for (int l = 0; l < 8; l++)
        if (getlangfilename(l) && std::strcmp(getlangfilename(l), "fceng.bin") == 0)
            loadlanguagestrings(l);
    os::setinstalldir(root.dir("Install"));
    gotoscreen("IGHILSAV");
    LayoutObject* list = findobjectnamed(gettopscreen(), "lst1");
    ASSERT_NE(list, nullptr);
    const std::string free = gettextmenuline(list, 2);
    EXPECT_FALSE(free.empty());
    const auto* m = reinterpret_cast<const TextMenuObject*>(list);
    const int16_t x = int16_t(list->x + list->width / 2);
    const int16_t y = int16_t(list->y + m->texty + 2 * m->lineheight + m->lineheight / 2);
    list->hover(list, 1, x, y);
    list->mouse(list, 1, x, y);
    list->mouse(list, 0, x, y);
    ASSERT_EQ(getactiveeditfield(), list) << "the free line was not taken";
    EXPECT_STREQ(gettextmenuline(list, 2), "");
    for (const char c : std::string("E2E"))
        list->key(list, uint8_t(c));
    answer("save");
    EXPECT_EQ(topname(), "IGMSG");
    EXPECT_EQ(messageline(), 317);
    ASSERT_EQ(qlength(getreplayqueue(1)), 1u);
    auto* used = static_cast<ReplayIndexNode*>(qfindindex(getreplayqueue(1), 0));
    EXPECT_STREQ(reinterpret_cast<const char*>(used->entry + 5), "E2E");
    EXPECT_TRUE(std::filesystem::exists(user + "/rply0000.dat"));
    setactiveeditfield(nullptr);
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

// Two linked machines save one replay: the owner looks up the line and
// sends whether it is used; the other takes the flag it receives, so both
// ask before overwriting, and only the owner writes.
TEST_F(IgSaving, LinkedMachinesTakeTheOwnersBranch)
{
    igfakelink = IgFakeLink{};
    setiglinkcalls(&igfakelinkcalls);
    record(10);
    igfakelink.local = igfakelink.owner = 2;
    igsavereplay(nullptr, "derby", -1);
    EXPECT_EQ(messageline(), 317);
    ASSERT_EQ(igfakelink.sent, std::vector<uint32_t>{0});
    // Line 0 is now used: the owner sends 1 and asks.
    igsavereplay(nullptr, "final", 0);
    ASSERT_EQ(igfakelink.sent, (std::vector<uint32_t>{0, 1}));
    EXPECT_EQ(topname(), "IGQUESHN");
    answer("canc");
    // The other machine, told 1, asks too and then only says it cannot save.
    igfakelink.local = 1;
    igfakelink.incoming = 1;
    igsavereplay(nullptr, "final", 0);
    EXPECT_EQ(topname(), "IGQUESHN");
    EXPECT_EQ(igfakelink.sent.size(), 2u);
    answer("okay");
    EXPECT_EQ(messageline(), 3984);
    // Told 0, it says so at once.
    igfakelink.incoming = 0;
    igsavereplay(nullptr, "other", -1);
    EXPECT_EQ(messageline(), 3984);
    ASSERT_EQ(qlength(getreplayqueue(1)), 1u);
    auto* used = static_cast<ReplayIndexNode*>(qfindindex(getreplayqueue(1), 0));
    EXPECT_STREQ(reinterpret_cast<const char*>(used->entry + 5), "derby");
    setiglinkcalls(nullptr);
}
#endif

}  // namespace
