// The team hub and the substitutions page in the pause menu of a match that
// the headless runner set up and stepped, with the front end in its
// in-match mode over the data set's in-match layouts.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "fe/engine/feentry.h"
#include "fe/engine/screens.h"
#include "fe/options.h"
#include "fe/objects/picture.h"
#include "fe/objects/scrollbar.h"
#include "fe/screens/igscreens.h"
#include "fe/screens/infoscreens.h"
#include "db/database.h"
#include "fe/screens/sidecursors.h"
#include "fe/screens/popups.h"
#include "fe/screens/screencodes.h"
#include "fe/screens/teamframe.h"
#include "fe/screens/teammodel.h"
#include "fe/screens/teampages.h"
#include "lib/core/threads.h"
#include "lib/io/files.h"
#include "link/linkplay.h"
#include "link/netlink.h"
#include "match/igstops.h"
#include "match/matchstate.h"
#include "match/matchstats.h"
#include "match/substitutions.h"
#include "os/files.h"
#include "present/rig.h"
#include "present/view.h"
#include "runner/matchsim.h"
#include "shell/langstrings.h"
#include "shell/loader.h"
#include "shell/paths.h"
#include "testarena.h"

namespace {

#ifdef VAROVM_GAME_DIR

constexpr int STOP_TEAM = 8;   // the stop kind of the team hub

// Each test gets a match of its own, stepped 300 times, with the in-game menu open over it. The
// tests then drive the pages by sending messages to the top screen and compare the page's own
// state with the live records in matchstate. The menu, the team model and the language option are
// globals that outlive a test, so TearDown has to put them back.
class TeamsInMatch : public ::testing::Test {
protected:
    rig::MemoryDisplay display;
    MatchSimOptions options;
    MatchSimResult result;
    MatchSimRun* run = nullptr;
    // The language option as SetUp found it. SetUp overwrites the option, and TearDown writes this
    // value back.
    uint8_t language = 0;

    void SetUp() override
    {
        ASSERT_TRUE(testarenaup());
        // One file of the match kit stands for the whole kit. Its absence fails the test instead
        // of skipping it.
        if (!std::filesystem::exists(std::string(VAROVM_GAME_DIR) + "/common/aiseqs.tbi"))
            GTEST_FAIL() << "the install tree has no match kit";
        os::setinstalldir(VAROVM_GAME_DIR);
        libreporterrors = 1;
        initthreads();
        ASSERT_EQ(initfiles(), 1);
        setfilechecktable(nullptr, 0);
        setgameloaderhooks(nullptr);
        initpaths();
        ASSERT_TRUE(display.open(8));
        ASSERT_EQ(initnetlinks(), 1);
        initlanguagestrings();
        // English, the data set's language, as the options choose it.
        language = getliveoptions()->bytes[OPT_LANGUAGE];
        // The option holds an index, so the index is found by the name of its string file among
        // the eight. If none matches, the option keeps its value. The refusal text compared below
        // is English and depends on this choice.
        for (int l = 0; l < 8; l++)
            if (getlangfilename(l) && std::strcmp(getlangfilename(l), "fceng.bin") == 0)
                getliveoptions()->bytes[OPT_LANGUAGE] = uint8_t(l);
        resetteammodel();
        options.seed = 7;
        options.gametype = 0;
        options.halflength = 3;
        options.installdir = VAROVM_GAME_DIR;
        run = beginmatchsim(options, &result);
        // A fatal assertion here leaves run null. TearDown still runs after a failed SetUp, which
        // is why it tests run before ending the match.
        ASSERT_NE(run, nullptr) << result.message;
        // Into the match: the players are on the ball before the menu opens.
        for (int step = 0; step < 300; step++)
            ASSERT_NE(stepmatchsim(run), 0);
        ASSERT_EQ(igopeningame(), 1);
    }
    void TearDown() override
    {
        // A page left open keeps the match's palette away.
        if (isfebackground())
            endfebackground(0);
        // The menu is closed while the match it was opened over still exists; endmatchsim comes
        // only after this and the resets below.
        if (igingamemenus())
            igcloseingame();
        igsetmenustate(0);
        igsetmenukind(0);
        igsetforced(0);
        placesidecursorfortests(0, 0, 0, 0);
        if (run)
            endmatchsim(run);
        resetteammodel();
        getliveoptions()->bytes[OPT_LANGUAGE] = language;
        freelanguagestrings();
        freenetlinks();
        display.close();
        shutfiletable();
        os::setinstalldir("");
    }
    // With no screen up the name is empty, so a comparison fails with a readable message instead
    // of reading through a null pointer.
    static std::string topname()
    {
        ScreenRecord* s = gettopscreen();
        return s ? s->name : "";
    }
    static LayoutObject* named(const char* name) { return findobjectnamed(gettopscreen(), name); }
    // Sends the button message straight to the top screen, so neither the pointer nor the button's
    // own press handling takes part. A missing object fails the test, but the assertion returns
    // only from this helper and the caller goes on.
    static void click(const char* name)
    {
        LayoutObject* o = named(name);
        ASSERT_NE(o, nullptr) << name;
        sendfemessage(gettopscreen(), FEMSG_BUTTONCLICK, o);
    }
    // The answer code is itself the message, and its parameter is the address of a zero that lives
    // only for the call.
    static void answer(int32_t code)
    {
        int32_t value = 0;
        sendfemessage(gettopscreen(), code, &value);
    }
    // Opening the stop and showing it are two steps: the hub is expected on top only after
    // igshowstop.
    static void openhub()
    {
        ASSERT_EQ(igopenmenuforced(STOP_TEAM), 1);
        igshowstop();
        ASSERT_EQ(topname(), "igteam89");
    }
    static void opensubstitutions()
    {
        openhub();
        click("b001");
        ASSERT_EQ(topname(), "igteam73");
    }
    // A reference into the live match, so a test that writes through it changes the match itself.
    // Copy the record to keep an earlier state.
    static SubstitutionRecord& subs(int side) { return matchstate.subs[side]; }
    // The list entry of a squad index, -1 when it is not listed.
    static int entryof(int32_t index)
    {
        for (int i = 0; i < getteamlistcount(); i++)
            if (getteamlistentry(i)->player == index)
                return i;
        return -1;
    }
    static int firstof(uint8_t kind)
    {
        for (int i = 0; i < getteamlistcount(); i++)
            if (getteamlistentry(i)->kind == kind)
                return i;
        return -1;
    }
    // The row of a list entry clicked, the list scrolled to it first.
    static void pickrowof(int entry)
    {
        ASSERT_GE(entry, 0);
        // The list shows nine rows. An entry already among them is clicked where it stands; any
        // other is first scrolled into view.
        if (entry < getsquadtoprow() || entry >= getsquadtoprow() + 9) {
            LayoutObject* bar = named("sbar");
            ASSERT_NE(bar, nullptr);
            // Entries 0 to 8 scroll to the top, and a later one becomes the last row: entry 12
            // gives position 4 and so row 8.
            setscrollbarpos(bar, entry < 9 ? 0 : entry - 8);
            sendfemessage(gettopscreen(), int32_t(0x7363726C), bar);
            ASSERT_EQ(getsquadtoprow(), entry < 9 ? 0 : entry - 8);
        }
        // The entry now lies within the nine rows, so the row is 0 to 8 and one digit completes
        // the name, from pn00 to pn08.
        const std::string name = "pn0" + std::to_string(entry - getsquadtoprow());
        click(name.c_str());
    }
    // Copies the eleven bytes of a line-up, so that EXPECT_EQ compares the players and not two
    // pointers.
    static std::vector<int> line(const uint8_t* l) { return std::vector<int>(l, l + 11); }
};

TEST_F(TeamsInMatch, TheOwnersSideChoosesTheManagedTeam)
{
    // Cursors on no single side: the first team, with the team arrows.
    openhub();
    EXPECT_EQ(getmanagedteam(), 0);
    EXPECT_EQ(getotherside(), 1);
    EXPECT_EQ(getteamhubsetup(), 1);
    EXPECT_FALSE(named("lb00")->state & OBJSTATE_HIDDEN);
    EXPECT_EQ(getmanagedteaminfo()->id, matchstate.teamsetup[0].team->id);
    // The menu has to be closed before the second half: the cursors are moved while it is shut,
    // and the hub opened afterwards shows the other team.
    click("gobk");
    EXPECT_EQ(iggetmenustate(), 0);

    // The owner's cursors on the right: the second team and no arrows.
    placesidecursorfortests(0, getmenuowner(), 0, 2);
    openhub();
    EXPECT_EQ(getmanagedteam(), 1);
    EXPECT_TRUE(named("lb00")->state & OBJSTATE_HIDDEN);
    EXPECT_TRUE(named("lb01")->state & OBJSTATE_HIDDEN);
    EXPECT_EQ(getmanagedteaminfo()->id, matchstate.teamsetup[1].team->id);
}

// Going from one team to the other is no change by itself, so nothing is pending after the first
// step. Once the sheet is marked as changed, the step back must leave a save pending although
// another team is now managed.
TEST_F(TeamsInMatch, SteppingOverAChangeLeavesItToBeSaved)
{
    openhub();
    EXPECT_EQ(issavepending(), 0);
    click("lb01");
    EXPECT_EQ(getmanagedteam(), 1);
    EXPECT_EQ(issavepending(), 0);
    marksheetchanged();
    click("lb00");
    EXPECT_EQ(getmanagedteam(), 0);
    EXPECT_EQ(getotherside(), 1);
    EXPECT_EQ(issavepending(), 1);
}

TEST_F(TeamsInMatch, ASentOffPlayerCannotBePicked)
{
    opensubstitutions();
    const int entry = firstof(TEAMENTRY_SHEET) + 3;
    const int32_t index = getteamlistentry(entry)->player;
    // The flag is set and later cleared with the page already open. The same row is refused and
    // then accepted, so the pick follows the player's record as it stands at the click.
    matchstate.teamrecords[0].players[index].recflags |= REC_SENTOFF;
    pickrowof(entry);
    int a = 0, b = 0;
    // The first value is the pick from the sheet and the second the pick from the reserves, both
    // as list entries; -1 means that nothing is picked.
    getsquadpicks(&a, &b);
    EXPECT_EQ(a, -1);
    matchstate.teamrecords[0].players[index].recflags &= uint8_t(~REC_SENTOFF);
    pickrowof(entry);
    getsquadpicks(&a, &b);
    EXPECT_EQ(a, entry);
    // A reserve who was substituted off cannot come on again.
    const int reserve = firstof(TEAMENTRY_RESERVE);
    ASSERT_GE(reserve, 0);
    matchstate.teamrecords[0].players[getteamlistentry(reserve)->player].recflags |= REC_SUBSTITUTED;
    pickrowof(reserve);
    getsquadpicks(&a, &b);
    EXPECT_EQ(b, -1);
}

TEST_F(TeamsInMatch, ARefusedExchangeIsShownAndChangesNothing)
{
    opensubstitutions();
    subs(0).subsleft = 0;
    // A copy, not a reference: subs returns the live record, which would compare equal to itself
    // whatever the click did.
    const SubstitutionRecord before = subs(0);
    pickrowof(firstof(TEAMENTRY_SHEET) + 9);
    pickrowof(firstof(TEAMENTRY_RESERVE));
    click("cb03");
    EXPECT_EQ(topname(), "igflow86");
    EXPECT_STREQ(getinfotext(0), "That change is not allowed now.");
    EXPECT_EQ(line(subs(0).working), line(before.working));
    EXPECT_EQ(subs(0).planned, 0);
}

TEST_F(TeamsInMatch, AcceptCarriesOutThePlannedExchangeAndUndoDropsIt)
{
    const int32_t pitchbefore = int32_t(matchstate.teams[0].onpitch);
    opensubstitutions();
    const int sheet = firstof(TEAMENTRY_SHEET) + 10;
    const int reserve = firstof(TEAMENTRY_RESERVE);
    ASSERT_GE(reserve, 0);
    // The players are remembered by squad index because an exchange moves them to other list
    // entries. entryof finds them again afterwards.
    const int32_t off = getteamlistentry(sheet)->player, on = getteamlistentry(reserve)->player;
    pickrowof(sheet);
    pickrowof(reserve);
    click("cb03");
    EXPECT_EQ(subs(0).planned, 1);
    EXPECT_EQ(issheetchanged(), 1);
    // The list shows the plan: the reserve stands in the sheet now.
    ASSERT_GE(entryof(on), 0);
    EXPECT_EQ(getteamlistentry(entryof(on))->kind, TEAMENTRY_SHEET);
    EXPECT_EQ(getteamlistentry(entryof(off))->kind, TEAMENTRY_RESERVE);

    // Undo asks, and its answer drops the plan.
    click("tmf3");
    EXPECT_EQ(getconfirmrequest().yescode, ANSWER_TEAMUNDO);
    EXPECT_EQ(getconfirmrequest().texts[0], 1327);
    // answer sends its code to whichever screen is on top, so this call has to come before it for
    // the code to reach the substitutions page and not the question.
    gotoscreen(nullptr);
    answer(ANSWER_TEAMUNDO);
    EXPECT_EQ(subs(0).planned, 0);
    EXPECT_EQ(line(subs(0).working), line(subs(0).committed));
    EXPECT_EQ(getteamlistentry(entryof(on))->kind, TEAMENTRY_RESERVE);

    // Planned again and accepted: the hub carries it out as the menu closes.
    pickrowof(entryof(off));
    pickrowof(entryof(on));
    click("cb03");
    ASSERT_EQ(subs(0).planned, 1);
    // Accepting takes two steps. This click only returns to the hub, with the exchange still
    // planned and nothing pending; the hub's own accept turns the plan into a pending exchange and
    // closes the menu.
    click("gofd");
    EXPECT_EQ(topname(), "igteam89");
    EXPECT_EQ(subs(0).pending, 0);
    click("gofd");
    EXPECT_EQ(subs(0).pending, 1);
    EXPECT_EQ(subs(0).planned, 0);
    EXPECT_EQ(iggetmenustate(), 0);
    // The pending exchange has not touched the players on the pitch: the match was not stepped
    // since the menu opened.
    EXPECT_EQ(int32_t(matchstate.teams[0].onpitch), pitchbefore);
}

TEST_F(TeamsInMatch, AFormationChangeReachesTheMatchWhenAccepted)
{
    openhub();
    click("b000");
    ASSERT_EQ(topname(), "igteam72");
    const SquadFormation before = matchstate.teams[0].squad.formations[0];
    const int back = before.sweeper + before.defence;
    // The direction depends on the team, so the test holds for any starting formation of up to
    // five at the back. With a sweeper and three defenders back is 4 and b000 makes it 5; with 5
    // already there, b001 takes one away.
    click(back < 5 ? "b000" : "b001");
    const SquadFormation edited = getteamrecord()->formations[0];
    EXPECT_EQ(edited.sweeper + edited.defence, back < 5 ? back + 1 : back - 1);
    // Not yet in the match: the page keeps the change until it is accepted.
    EXPECT_EQ(matchstate.teams[0].squad.formations[0].defence, before.defence);
    click("gofd");
    EXPECT_EQ(topname(), "igteam89");
    // Read again from the match after accepting. The two copies above keep the formation before
    // the edit and the one the page held.
    const SquadFormation& now = matchstate.teams[0].squad.formations[0];
    EXPECT_EQ(now.sweeper + now.defence, edited.sweeper + edited.defence);
    EXPECT_EQ(now.midfield, edited.midfield);
    EXPECT_EQ(now.attack, edited.attack);
    EXPECT_EQ(matchstate.teams[0].squad.mode, 0);
}

#endif

}  // namespace
