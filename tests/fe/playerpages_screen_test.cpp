// The team pages for set-piece takers, tactics, player positions and the
// player editor, driven in this process through the screen rig from the
// team hub.
#include <algorithm>
#include <cstring>
#include <cstdio>
#include <set>
#include <vector>
#include <string>

#include "db/database.h"
#include "fe/engine/screens.h"
#include "fe/objects/box.h"
#include "fe/objects/picture.h"
#include "fe/objects/slider.h"
#include "fe/objects/textentry.h"
#include "fe/options.h"
#include "fe/screens/infoscreens.h"
#include "fe/screens/playereditor.h"
#include "fe/screens/playerpages.h"
#include "fe/screens/screencodes.h"
#include "fe/screens/teamlists.h"
#include "fe/screens/teammodel.h"
#include "screenrig.h"
#include "fe/objects/label.h"
#include "fe/screens/igscreens.h"
#include "lib/core/fatal.h"
#include "lib/io/files.h"
#include "link/netlink.h"
#include "match/matchstate.h"
#include "match/squad.h"
#include "os/files.h"
#include "present/fileslots.h"
#include "present/palettes.h"
#include "present/rig.h"
#include "lib/gfx/shape.h"
#include "runner/matchsim.h"
#include "shell/loader.h"
#include "fe/screens/teamframe.h"
#include "testarena.h"

namespace {

#ifdef VAROVM_GAME_DIR

// Drives the team pages by pressing named buttons and moving sliders, then reads the squad record,
// team sheets, editor state and database behind them. PlayerPagesRig walks from the main menu
// through the hub feflow89 to a page, and the editor and preview fixtures build on it.
// InMatchPages instead starts a headless match, opens the in-game front end over it and sends
// click messages straight to the top screen. The team model, the options, the database and the
// confirm request can outlive a screen, so fixtures and tests reset what they rely on. Within a
// page the order of presses matters, since each acts on the player, set or mode chosen before it.
constexpr int SCAN_ENTER = 0x1C;

struct PlayerPagesRig : screenrig::Rig {
    void SetUp() override
    {
        // Set before the base set-up runs, so that it already holds while the rig is being built.
        privateuser = true;
        // The working area outlives a stay: another test's set or team is not this one's.
        resetteammodel();
        Rig::SetUp();
        clearconfirmrequest();
    }
    // The editor's preview holds windows of this rig's display: it goes
    // before the display does, as leaving the screen would close it.
    void TearDown() override
    {
        closefeplayerview();
        Rig::TearDown();
    }
    // The first national team of the friendly list with a full squad: it
    // has a pool to sign from.
    static int nationalteam()
    {
        // The list must be loaded before its count and ids are read. Teams under 16 players are
        // passed over, so a test that shrinks a squad must keep the id it got here; asking again
        // would pick another team. 0 means that none was found.
        loadfriendlyteams();
        for (int i = 0; i < getteamcount(); i++) {
            TeamInfo t{};
            if (dbgetteam(&t, getteamid(i)) && !t.club && t.squadcount >= 16)
                return t.id;
        }
        return 0;
    }
    // The managed team is set before the hub opens, and team 0 stands for the first national team.
    // The last check lets tests use list entries 0 to 10 without asking. An ASSERT that fails in
    // here leaves only this helper, not the test that called it.
    void open(const char* button, const char* page, int team = 0)
    {
        if (!team)
            team = nationalteam();
        ASSERT_NE(team, 0);
        setmanagedteam(team);
        press("fe89");
        ASSERT_EQ(top(), "feflow89");
        press(button);
        ASSERT_EQ(top(), page);
        ASSERT_GE(getteamlistcount(), 11);
    }
    // The slider moved to a position as a drag leaves it.
    void slideto(int value)
    {
        LayoutObject* s = object("s001");
        ASSERT_NE(s, nullptr);
        // Moving the knob does not tell the page anything; the click message, with the slider as
        // its parameter, makes the page take the new value.
        setslidervalue(s, value);
        sendfemessage(topscreen(), FEMSG_BUTTONCLICK, s);
        turn();
    }
    // Searches by the slot held in the first set only, both ends included, and gives the list
    // index or -1. The tests use slots 2 to 6 for a defender and 12 to 16 for a forward.
    static int entryof(int firstslot, int lastslot)
    {
        for (int i = 0; i < getteamlistcount(); i++) {
            const int slot = getteamlistentry(i)->place[0];
            if (slot >= firstslot && slot <= lastslot)
                return i;
        }
        return -1;
    }
    int shapex(int entry) const
    {
        // Builds the marker's object name from the list index: entry 3 is "p003".
        char name[16];
        std::snprintf(name, sizeof name, "p0%02d", entry);
        return place(name).x;
    }
    bool rowselected(const char* name) const
    {
        // The name must be that of a picture object on the page, as the cast is not checked.
        return reinterpret_cast<const PictureObject*>(object(name))->selected != 0;
    }
};

// ---- set-piece takers ----------------------------------------------------------------------------

using TakersPage = PlayerPagesRig;

TEST_F(TakersPage, RankedRolesRefuseAnotherRankedHolderAndAClickGivesBackTheSavePointHolder)
{
    open("b005", "feflow74");
    SquadRecord& r = *getteamrecord();
    // The holder when the page opens; a second click on the role must bring this player back.
    const uint16_t saved1 = r.roles[takerslotofrow(1)];
    int k = 0;
    // Finds a player who does not hold role row 1 already, so that both taking the role and giving
    // it back show as changes. He must be on the first page of the list, because the row buttons
    // are named by position.
    while (getteamlistentry(k)->player == saved1)
        k++;
    ASSERT_LT(k, PLAYERROWS);
    const uint16_t x = uint16_t(getteamlistentry(k)->player);
    const uint16_t other = uint16_t(getteamlistentry(k + 1)->player);
    // Written straight into the record before the player is selected, so that kt05 is marked as
    // soon as he is. Rows 5 and 6 are ranked roles with different holders.
    r.roles[takerslotofrow(5)] = x;
    r.roles[takerslotofrow(6)] = other;
    char row[16];
    std::snprintf(row, sizeof row, "pr%02d", k);
    press(row);
    ASSERT_EQ(takersrowsfortests().selected, k);
    EXPECT_TRUE(rowselected("kt05"));
    EXPECT_TRUE(rowselected(row));
    press("kt06");
    // The selected player already has ranked row 5, so row 6 stays with its holder. Row 1 is not
    // bound by that rule and goes to him at the next press.
    EXPECT_EQ(r.roles[takerslotofrow(6)], other);
    press("kt01");
    EXPECT_EQ(r.roles[takerslotofrow(1)], x);
    EXPECT_TRUE(issheetchanged());
    // Held by the selected player: the click gives it back.
    press("kt01");
    EXPECT_EQ(r.roles[takerslotofrow(1)], saved1);
    EXPECT_FALSE(rowselected("kt01"));
}

TEST_F(TakersPage, WithNoPlayerSelectedARoleClickDoesNothing)
{
    open("b005", "feflow74");
    // A copy of the roles to compare with, since the page works on the record itself.
    uint16_t before[TAKER_ROWS];
    std::memcpy(before, getteamrecord()->roles, sizeof before);
    press("kt01");
    press("kt07");
    EXPECT_EQ(std::memcmp(before, getteamrecord()->roles, sizeof before), 0);
    EXPECT_FALSE(issheetchanged());
}

// ---- tactics ----------------------------------------------------------------------------------------

using TacticsPage = PlayerPagesRig;

TEST_F(TacticsPage, DepthShiftsTheLinesAndEachSetKeepsItsOwn)
{
    open("b002", "feflow75");
    const int defender = entryof(2, 6), forward = entryof(12, 16);
    ASSERT_GE(defender, 0);
    ASSERT_GE(forward, 0);
    // Starts from depth 0, so the shifts measured below do not depend on the depth the team came
    // with.
    slideto(0);
    const int defencex = shapex(defender), attackx = shapex(forward);
    slideto(4);
    EXPECT_EQ(getteamrecord()->tactics[0], 4);
    // Four steps of depth move the defender 20 pixels and the forward 40, that is 5 and 10 pixels
    // a step.
    EXPECT_EQ(shapex(defender) - defencex, 20);
    EXPECT_EQ(shapex(forward) - attackx, 40);
    EXPECT_TRUE(issheetchanged());
    // Set 2 shows its own depth; set 1 keeps 4.
    press("lb03");
    ASSERT_EQ(getcurrentset(), 1);
    slideto(2);
    EXPECT_EQ(getteamrecord()->tactics[1], 2);
    press("lb02");
    ASSERT_EQ(getcurrentset(), 0);
    // Coming back to the first set must also put the slider back to 4, not leave it at the 2 of
    // the other set.
    EXPECT_EQ(getslidervalue(object("s001")), 4);
    EXPECT_EQ(getteamrecord()->tactics[0], 4);
    EXPECT_EQ(getteamrecord()->tactics[1], 2);
}

// ---- player positions ------------------------------------------------------------------------------

using PositionsPage = PlayerPagesRig;

TEST_F(PositionsPage, ADragMovesTheSlotInAllSetsAndAFarPointerIsIgnored)
{
    open("b004", "feflow79");
    const int defender = entryof(2, 6);
    ASSERT_GE(defender, 0);
    ASSERT_LT(defender, PLAYERROWS) << "the defender is on the list's first page";
    char row[16];
    std::snprintf(row, sizeof row, "pr%02d", defender);
    press(row);
    // A copy, not a pointer: its x is the resting place from which the marker's shift is measured
    // after the drag.
    const TeamListEntry e = *getteamlistentry(defender);
    const int slot = e.place[0];
    char shape[16];
    std::snprintf(shape, sizeof shape, "p0%02d", defender);
    const Place at = place(shape);
    const int cx = e.x + at.width / 2, cy = e.y + at.height / 2;
    ASSERT_GT(cy, 270);
    // Beyond 100 / 1.28 pixels sideways: nothing moves.
    hold(cx + 79, cy);
    release(cx + 79, cy);
    EXPECT_EQ(getteamsheet(0)->places[slot].y, 0);
    EXPECT_FALSE(issheetchanged());
    // 60 pixels are 60 * 1.28 = 76.8 units, within the limit of 100, so the drag is taken but
    // stored as 32. A sideways move on the screen goes into the place's y, and x stays 0.
    hold(cx + 60, cy);
    release(cx + 60, cy);
    EXPECT_EQ(getteamsheet(0)->places[slot].y, 32);
    EXPECT_EQ(getteamsheet(0)->places[slot].x, 0);
    for (int set = 1; set < 3; set++) {
        // The player may stand in another slot in the other sets, or in none, which is a negative
        // slot and is skipped.
        const int s = getteamlistentry(defender)->place[set];
        if (s >= 0) {
            EXPECT_EQ(getteamsheet(set)->places[s].y, 32) << set;
        }
    }
    // The marker shows the stored 32 and not the pointer's distance: 32 / 1.28 = 25 pixels.
    EXPECT_EQ(place(shape).x - e.x, 25);
    EXPECT_TRUE(issheetchanged());
}

TEST_F(PositionsPage, TheKeeperIsNotDraggedAndHasNoBiasSlider)
{
    open("b004", "feflow79");
    press("pr00");
    const TeamListEntry e = *getteamlistentry(0);
    // Slot 0 is the keeper's. The drag of 30 pixels below is 38.4 units sideways, well under the
    // limit of 100, so its distance sideways is not what stops it.
    ASSERT_EQ(e.place[0], 0);
    const Place at = place("p000");
    hold(e.x + at.width / 2 + 30, 300);
    release(e.x + at.width / 2 + 30, 300);
    EXPECT_EQ(getteamsheet(0)->places[0].y, 0);
    EXPECT_TRUE(hidden("oval"));
    press("lb02");
    ASSERT_EQ(getpositionsmode(), 1);
    EXPECT_TRUE(hidden("s001"));
    EXPECT_TRUE(hidden("tt00"));
    EXPECT_TRUE(hidden("bias"));
    // Selecting an outfield player in the same mode brings the slider and the bias picture back,
    // so it was the keeper that hid them.
    press("pr01");
    EXPECT_FALSE(hidden("s001"));
    EXPECT_FALSE(hidden("bias"));
    slideto(15);
    EXPECT_EQ(frame("bias"), 4);
}

TEST_F(PositionsPage, RoamingSwingsThePickWithinTenPixels)
{
    open("b004", "feflow79");
    press("pr01");
    press("lb02");
    press("lb02");
    ASSERT_EQ(getpositionsmode(), 2);
    // A mode change puts the swing back to the middle.
    auto restart = [&] {
        press("lb03");
        press("lb02");
        ASSERT_EQ(getpositionsmode(), 2);
    };
    // Roaming 2 gives no swing at all, while 15 further down does. The restart after each slider
    // move makes both cases begin from the middle.
    slideto(2);
    restart();
    turns(6);
    EXPECT_EQ(getpositionsswing(), 0);
    slideto(15);
    restart();
    std::set<int> seen;
    for (int i = 0; i < 20; i++) {
        turn();
        const int s = getpositionsswing();
        // The swing goes in steps of 5 and stays within -10 to 10; both ends must turn up in the
        // 20 turns, so a swing to one side only would fail.
        EXPECT_EQ(s % 5, 0);
        EXPECT_LE(std::abs(s), 10);
        seen.insert(s);
    }
    EXPECT_TRUE(seen.count(10) && seen.count(-10));
}

TEST_F(PositionsPage, LeavingForwardStoresTheChangedPlayValues)
{
    open("b004", "feflow79");
    press("pr02");
    const int player = getteamlistentry(2)->player;
    press("lb02");
    ASSERT_EQ(getpositionsmode(), 1);
    PlayerInfo before{};
    ASSERT_TRUE(dbgetplayer(&before, player));
    // Picks a value other than the stored one, so that a page which stored nothing could not pass.
    // If the player has 9 already, 10 is used.
    const int bias = before.skills[2] == 9 ? 10 : 9;
    slideto(bias);
    // The next mode edits another value, skill 14 in place of skill 2. The first change has to
    // outlast this switch, since both are checked only after the page is left.
    press("lb02");
    const int roaming = before.skills[14] == 12 ? 13 : 12;
    slideto(roaming);
    press("gofd");
    ASSERT_EQ(top(), "feflow89");
    PlayerInfo after{};
    ASSERT_TRUE(dbgetplayer(&after, player));
    EXPECT_EQ(after.skills[2], bias);
    EXPECT_EQ(after.skills[14], roaming);
}

// ---- the player editor -------------------------------------------------------------------------------

struct EditorPage : PlayerPagesRig {
    void SetUp() override
    {
        PlayerPagesRig::SetUp();
        // Cleared for each test, so that an unlock seen afterwards came from a name typed in that
        // test.
        setoption(OPT_CHEATSUNLOCKED, 0);
        setoption(OPT_CLASSICS, 0);
    }
    void TearDown() override
    {
        // Puts back the limit of 640 * 480 + 4096 = 311296 that a test may have lowered, even when
        // that test stopped early.
        seteditorpicturelimitfortests(640 * 480 + 4096);
        PlayerPagesRig::TearDown();
    }
    // The press opens the entry, the text is set directly instead of key by key, and Enter hands
    // it over to the editor. The trailing underscore is there because typename is a C++ keyword.
    void typename_(const char* name)
    {
        press("tt20");
        settextentrytext(object("tt20"), name);
        key(SCAN_ENTER);
    }
};

TEST_F(EditorPage, ATypedNameUnlocksOnceAndOnlyInItsOwnCase)
{
    open("b003", "feflow80");
    typename_("tamri");
    EXPECT_EQ(option(OPT_CHEATSUNLOCKED), 0);
    typename_("Tamri");
    // The whole option is compared, not one bit of it, so the name must set 0x02 and nothing else.
    EXPECT_EQ(option(OPT_CHEATSUNLOCKED), 0x02);
    EXPECT_EQ(std::string(editorstate().buffer.name), "Tamri");
    typename_("Brakk");
    typename_("Fenu");
    EXPECT_EQ(option(OPT_CLASSICS), 4);
}

TEST_F(EditorPage, ShirtNumbersWrapAndSkipTeamMates)
{
    open("b003", "feflow80");
    EditorState& ed = editorstate();
    // The numbers of all the others in the list. The edited player is left out, as his own number
    // does not block him.
    std::set<int> mates;
    for (int i = 0; i < getteamlistcount(); i++) {
        PlayerInfo p{};
        const int id = getteamlistentry(i)->player;
        if (id != ed.playerid && dbsetplayernumber(&p, id, geteditorteam()))
            mates.insert(p.shirt);
    }
    // Stepping down from 1 wraps to 33 and goes on down past taken numbers: with 33 and 32 in use
    // the result is 31.
    int expected = 33;
    while (mates.count(expected))
        expected--;
    ed.shirt = 1;
    press("bl06");
    EXPECT_EQ(ed.shirt, expected);
    EXPECT_EQ(text("t005"), std::to_string(expected));
}

TEST_F(EditorPage, PositionTenSteppedUpIsTheKeeper)
{
    open("b003", "feflow80");
    // Set directly to the last position, so that one step up must wrap to 0, the keeper's. The
    // preview's keeper flag follows the position, on at 0 and off again at the next step.
    editorstate().position = 10;
    press("br05");
    EXPECT_EQ(editorstate().position, 0);
    EXPECT_EQ(editorstate().preview.keeper, 1);
    press("br05");
    EXPECT_EQ(editorstate().preview.keeper, 0);
}

TEST_F(EditorPage, LooksStepWithWrapAndAreStoredWithThePlayer)
{
    open("b003", "feflow80");
    EditorState& ed = editorstate();
    const int player = ed.playerid;
    // Look 3 (0..13) on the first row, look 5 (0..8) on the fourth.
    ed.preview.looks[1] = 13;
    press("br00");
    EXPECT_EQ(ed.preview.looks[1], 0);
    EXPECT_EQ(editorstate().preview.looks[1], 0);
    ed.preview.looks[0] = 0;
    press("bl03");
    EXPECT_EQ(ed.preview.looks[0], 8);
    // The store button writes the looks into the player's record, where looks[1] becomes attr3 and
    // looks[0] becomes attr5. Both wrapped values, 0 and 8, must come back from the database.
    press("bplr");
    ASSERT_EQ(top(), "feflow80");
    PlayerInfo stored{};
    ASSERT_TRUE(dbgetplayer(&stored, player));
    EXPECT_EQ(stored.attr3, 0);
    EXPECT_EQ(stored.attr5, 8);
}

TEST_F(EditorPage, AFullEditListTellsTheUserAndKeepsTheChange)
{
    open("b003", "feflow80");
    EditorState& ed = editorstate();
    // Every free place of the list taken by other players.
    DbList* edits = dblist(DB_PLAYEREDITS);
    // Blank records stored under other ids use up the edit list. The edited player is left out,
    // because with a place of his own in the list his change could still be stored.
    PlayerInfo filler{};
    for (int id = 1; id <= DB_MAXPLAYERID && dbroom(edits) > 0; id++)
        if (id != ed.playerid)
            dbstoreplayer(&filler, id);
    ASSERT_EQ(dbroom(edits), 0);
    press("br00");
    const int32_t look = ed.preview.looks[1];
    press("bplr");
    EXPECT_EQ(top(), "feflow86");
    // The refused store leaves the edit pending and the new look in the preview, so the user's
    // work is not lost.
    EXPECT_EQ(ed.editpending, 1);
    EXPECT_EQ(ed.preview.looks[1], look);
    // The blank edits are in the database and not in the screen, so they are cleared here before
    // another test reads players.
    dbclearedits();
}

TEST_F(EditorPage, ASubPagePictureTooLargeLeavesTheOldOne)
{
    open("b003", "feflow80");
    // The slot of the first sub-page's background, against which both later sub-pages are
    // compared.
    const int16_t first = reinterpret_cast<const BoxObject*>(object("back"))->shapeslot;
    ASSERT_GE(first, 0);
    seteditorpicturelimitfortests(1000);
    press("ncmr");
    // The sub-page still advances although its picture is over the limit; only the background
    // stays. With the limit back, the next sub-page gets a slot of its own.
    EXPECT_EQ(editorstate().subpage, 1);
    EXPECT_EQ(reinterpret_cast<const BoxObject*>(object("back"))->shapeslot, first);
    seteditorpicturelimitfortests(640 * 480 + 4096);
    press("ncmr");
    EXPECT_EQ(editorstate().subpage, 2);
    EXPECT_NE(reinterpret_cast<const BoxObject*>(object("back"))->shapeslot, first);
}

TEST_F(EditorPage, TransfersKeepElevenAndTwentyTwo)
{
    // The team down to twelve players before the editor opens on it.
    const int team = nationalteam();
    TeamInfo t{};
    ASSERT_TRUE(dbgetteam(&t, team));
    // Goes through a copy of the squad taken before the first transfer, from its last player down
    // to index 12, so players 0 to 11 remain. Team 0 as the target releases a player.
    for (int i = t.squadcount - 1; i >= 12; i--)
        ASSERT_TRUE(dbtransferplayer(t.squad[i], team, 0));
    // The id is passed on because the team now has 12 players, and nationalteam() takes only teams
    // of 16 or more.
    open("b003", "feflow80", team);
    EditorState& ed = editorstate();
    ASSERT_GT(ed.poolcount, 0) << "a national team signs from its pool";
    press("ncmr");
    press("ncmr");
    ASSERT_EQ(ed.subpage, 2);
    ASSERT_EQ(ed.count, 12);
    // The twelfth released alone goes.
    press("pn00");
    press("cb03");
    EXPECT_EQ(ed.count, 11);
    ASSERT_TRUE(dbgetteam(&t, team));
    EXPECT_EQ(t.squadcount, 11);
    // With eleven a release alone is refused; with a signing it goes.
    press("pn00");
    press("cb03");
    EXPECT_EQ(top(), "feflow86");
    EXPECT_EQ(std::string(getinfotext(0)), popuptext(TEXT_KEEPELEVEN));
    EXPECT_EQ(ed.count, 11);
    // The refusal also drops the pick, so the same release cannot go through with a later click
    // unless it is picked again.
    EXPECT_EQ(ed.releasepick, -1);
}

TEST_F(EditorPage, AFullTeamSignsOnlyAsItReleases)
{
    const int team = nationalteam();
    TeamInfo t{};
    ASSERT_TRUE(dbgetteam(&t, team));
    // Up to twenty-two from the pool.
    ASSERT_GT(dbgetteampool(team), 22 - t.squadcount);
    uint16_t pool[EDITOR_POOL];
    const int n = buildeditorpool(team, pool);
    // The team is read again after each signing, because the loop ends on its squad count. The
    // pool held more players than were needed, from 20 for example at least 3 where 2 are signed,
    // so one is left for the attempt below.
    for (int i = 0; i < n && t.squadcount < 22; i++) {
        dbtransferplayer(pool[i], 0, team);
        ASSERT_TRUE(dbgetteam(&t, team));
    }
    ASSERT_EQ(t.squadcount, 22);
    open("b003", "feflow80", team);
    EditorState& ed = editorstate();
    press("ncmr");
    press("ncmr");
    ASSERT_EQ(ed.count, 22);
    press("pr00");
    // The pick itself is accepted; only the transfer button refuses it, and then the pick is
    // cleared and the count stays at 22.
    EXPECT_EQ(ed.signpick, 0);
    press("cb03");
    EXPECT_EQ(top(), "feflow86");
    EXPECT_EQ(std::string(getinfotext(0)), popuptext(TEXT_SQUADFULL));
    EXPECT_EQ(ed.signpick, -1);
    EXPECT_EQ(ed.count, 22);
}

// ---- a flow from the main menu ---------------------------------------------------------------------

using EditorFlow = EditorPage;

TEST_F(EditorFlow, ATypedNameUnlocksTheClassicMatches)
{
    // Tried first while still locked: the press must leave the main menu on top, or the same press
    // at the end would prove nothing.
    press("fe90");
    EXPECT_EQ(top(), "feflow06");
    open("b003", "feflow80");
    typename_("Fenu");
    press("gofd");
    ASSERT_EQ(top(), "feflow89");
    press("gobk");
    ASSERT_EQ(top(), "feflow06");
    press("fe90");
    EXPECT_EQ(top(), "feflow90");
}

// ---- the player preview on the editor's "plyr" -----------------------------------------------

struct EditorPreview : EditorPage {
    // The picture inside "plyr" after a turn.
    std::vector<uint32_t> plyrpixels()
    {
        // Runs one turn so that the latest kit is drawn, then copies the rectangle row by row. Two
        // results can be compared with == as long as the rectangle keeps its size. The turn does
        // not move the tick clock; a test does that with advanceticks.
        turn();
        const rig::Frame f = shown();
        const Place p = place("plyr");
        std::vector<uint32_t> out;
        for (int y = p.y; y < p.y + p.height; y++)
            for (int x = p.x; x < p.x + p.width; x++)
                out.push_back(f.at(x, y));
        return out;
    }
    // The colours of the kit's own ramps (palette entries 48 and up) that
    // the shirt front uses, as the 16-bit display shows them.
    static std::set<uint32_t> shirtcolours()
    {
        // Left empty when the bank, the shape or its palette is not there. The share is then 0 and
        // the test fails instead of passing on nothing.
        std::set<uint32_t> out;
        ShapeHeader* first[1];
        const void* bank = getitemshapes(30, first, 1);
        const ShapeHeader* shirt = bank ? findshape(bank, "hjfr") : nullptr;
        int type = 0, count = 0;
        const uint8_t* entries = shirt ? getshapepalette(shirt, &type, &count, 1) : nullptr;
        if (!entries)
            return out;
        const int size = paletteentrysize(type);
        for (int y = 0; y < shapeheight(shirt); y++)
            for (int x = 0; x < shapewidth(shirt); x++) {
                // Rows are stepped by the shape's row length in bytes, which can be more than its
                // width.
                const int i = shapepixels(shirt)[y * shaperowbytes(shirt) + x];
                if (i < 48 || i >= count)
                    continue;
                const uint8_t* e = entries + size * i;
                // Cuts each colour to the 5, 6 and 5 bits of a 16-bit pixel: 37 6D FF in hex
                // becomes 30 6C F8. Without this the frame's pixels would seldom match the
                // palette.
                const uint32_t r = e[redoffset(type)] & 0xF8, g = e[greenoffset(type)] & 0xFC,
                               b = e[blueoffset(type)] & 0xF8;
                out.insert(r << 16 | g << 8 | b);
            }
        return out;
    }
    // The part of the pixels, from 0 to 1, whose colour is in the set. Pixels get the same 5-6-5
    // mask as the set, which also drops their top byte; no pixels at all give 0.
    static double share(const std::vector<uint32_t>& pixels, const std::set<uint32_t>& colours)
    {
        size_t hits = 0;
        for (uint32_t p : pixels)
            hits += colours.count(p & 0xF8FCF8) ? 1 : 0;
        return pixels.empty() ? 0.0 : double(hits) / double(pixels.size());
    }
    static PlayerPreview outfield(int team, int kit)
    {
        PlayerPreview r{};
        r.team = team;
        // Despite its name this field carries the kit: 0 is home and 1 is away in the tests here.
        // The rest stays zero, so the keeper flag is off.
        r.unused = kit;
        r.looks[1] = 3;
        return r;
    }
};

TEST_F(EditorPreview, TheKitFillsPartOfThePreviewAndAKitChangeShows)
{
    open("b003", "feflow80");
    const int team = nationalteam();
    PlayerPreview home = outfield(team, 0), away = outfield(team, 1);
    setfeplayerkit(&home);
    const std::vector<uint32_t> first = plyrpixels();
    // The shirt colours are read from the bank loaded at that moment, so each share must be taken
    // after its own kit is set and before the next one is.
    EXPECT_GT(share(first, shirtcolours()), 0.02);
    setfeplayerkit(&away);
    const std::vector<uint32_t> second = plyrpixels();
    EXPECT_GT(share(second, shirtcolours()), 0.02);
    EXPECT_TRUE(first != second) << "the away kit drew the same picture";
}

TEST_F(EditorPreview, DrawsWithinOneTickLeaveTheMotionStill)
{
    open("b003", "feflow80");
    PlayerPreview r = outfield(nationalteam(), 0);
    setfeplayerkit(&r);
    const std::vector<uint32_t> before = plyrpixels();
    // Read after the first draw. Two more draws with no tick between them must leave both this
    // clock and the picture alone; 40 ticks must then move both.
    const int32_t clock = previewviewfortests().motiontime;
    EXPECT_TRUE(plyrpixels() == before);
    EXPECT_TRUE(plyrpixels() == before);
    EXPECT_EQ(previewviewfortests().motiontime, clock);
    advanceticks(40);
    const std::vector<uint32_t> later = plyrpixels();
    EXPECT_GT(previewviewfortests().motiontime, clock);
    EXPECT_TRUE(later != before) << "the idle did not move";
}

TEST_F(EditorPreview, AKeeperAlwaysReloadsHisKitAndALooksChangeKeepsTheKitFile)
{
    open("b003", "feflow80");
    PlayerPreview r = outfield(nationalteam(), 0);
    setfeplayerkit(&r);
    // A copy of the view, so that its load count and file name can be compared after later calls
    // have changed the real one.
    const PreviewView kit = previewviewfortests();
    r.looks[4] = 2;
    r.looks[3] = 1;
    setfeplayerkit(&r);
    EXPECT_EQ(previewviewfortests().kitloads, kit.kitloads);
    EXPECT_STREQ(previewviewfortests().kitfile, kit.kitfile);
    r.keeper = 1;
    r.player = 4;
    setfeplayerkit(&r);
    setfeplayerkit(&r);
    // The keeper is set twice with the same record and both calls load, hence plus 2, while the
    // change of looks before added none.
    EXPECT_EQ(previewviewfortests().kitloads, kit.kitloads + 2);
    EXPECT_STREQ(previewviewfortests().kitfile, "GK01_90.fsh");
}

TEST_F(EditorPreview, LeavingTheEditorClosesThePreviewAndASecondCloseDoesNothing)
{
    open("b003", "feflow80");
    EXPECT_EQ(previewviewfortests().open, 1);
    press("gofd");
    ASSERT_EQ(top(), "feflow89");
    EXPECT_EQ(previewviewfortests().open, 0);
    // The fixture's TearDown closes the view once more, so closing one that is already closed has
    // to be harmless.
    closefeplayerview();
    EXPECT_EQ(previewviewfortests().open, 0);
    EXPECT_EQ(getpreviewpage(), -1);
}

#endif


// ---- over a running match ----------------------------------------------------------------------------

#ifdef VAROVM_GAME_DIR

// A match begun and stepped by the headless runner, then the pause menu's
// front end entered over it, as a match enters it.
class InMatchPages : public ::testing::Test {
protected:
    rig::MemoryDisplay display;
    MatchSimOptions options;
    // The run is given this object's address, so it lives in the fixture for as long as the run
    // does.
    MatchSimResult result;
    MatchSimRun* run = nullptr;

    void SetUp() override
    {
        ASSERT_TRUE(testarenaup());
        os::setinstalldir(VAROVM_GAME_DIR);
        libreporterrors = 1;
        ASSERT_EQ(initfiles(), 1);
        setfilechecktable(nullptr, 0);
        ASSERT_TRUE(display.open(8));
        ASSERT_EQ(initnetlinks(), 1);
        // The run attaches a database of its own and refuses to stand on
        // one another test left attached.
        dbfreeall();
        dbfreestats();
        options.installdir = VAROVM_GAME_DIR;
        options.seed = 7;
        run = beginmatchsim(options, &result);
        ASSERT_NE(run, nullptr) << result.message;
        // Brings the match 90 steps in before the menu opens over it; a step that answers 0 fails
        // the set-up.
        for (int i = 0; i < 90; i++)
            ASSERT_NE(stepmatchsim(run), 0);
        clearconfirmrequest();
        ASSERT_EQ(igopeningame(), 1);
        resetteammodel();
    }
    // Undone from the top down: the front end first, then the match it stands over, then links and
    // display. GoogleTest calls this even when SetUp stopped at a failed ASSERT, so run may still
    // be null.
    void TearDown() override
    {
        igcloseingame();
        if (run)
            endmatchsim(run);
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
    // Sends the click message itself instead of moving a pointer, so a button's hidden state is
    // not looked at here. The test sees the effect as soon as this returns.
    static void choose(const char* name)
    {
        LayoutObject* o = findobjectnamed(gettopscreen(), name);
        ASSERT_NE(o, nullptr) << name << " on " << topname();
        sendfemessage(gettopscreen(), FEMSG_BUTTONCLICK, o);
    }
    // An object that is not there reads as an empty text, just like an empty label, so a test that
    // needs a name also checks that it is not empty.
    static std::string labeltext(const char* name)
    {
        LayoutObject* o = findobjectnamed(gettopscreen(), name);
        return o ? reinterpret_cast<LabelObject*>(o)->text : "";
    }
    static bool ishidden(const char* name)
    {
        LayoutObject* o = findobjectnamed(gettopscreen(), name);
        return !o || (o->state & OBJSTATE_HIDDEN);
    }
    static std::string sidename(int side, int squadindex)
    {
        const PlayerInfo* p = matchstate.teamsetup[side].players[squadindex];
        // The name is a fixed field that may fill its whole length with no ending zero, so strnlen
        // bounds it. A squad place with no player gives an empty name.
        return p ? std::string(p->name, strnlen(p->name, sizeof p->name)) : "";
    }
    // Takes a fresh copy of side 0's record at each call, so it shows what a page has written into
    // the match and not what the page displays.
    static uint16_t owntarget()
    {
        SquadRecord own;
        aigetsquadcopy(&own, 0);
        return aimarkingtarget(own);
    }
    void openmarking()
    {
        gotoscreen("igteam89");
        ASSERT_EQ(topname(), "igteam89");
        // In a match the managed team is a side, 0 or 1, and not a team id. The hub starts on side
        // 0; the marking page then switches to the opponents.
        ASSERT_EQ(getmanagedteam(), 0);
        choose("b003");
        ASSERT_EQ(topname(), "manmarks");
    }
};

TEST_F(InMatchPages, APickMarksAnOpponentButNeverHisKeeper)
{
    openmarking();
    // The page shows the opponents.
    EXPECT_EQ(getmanagedteam(), 1);
    // No marking yet: the names are empty and the link hidden.
    const uint16_t before = owntarget();
    ASSERT_EQ(before, TAKER_NONE);
    EXPECT_TRUE(ishidden("mm01"));
    EXPECT_EQ(labeltext("mm00"), "");
    EXPECT_EQ(labeltext("mm02"), "");
    choose("pr00");
    EXPECT_EQ(owntarget(), before);
    choose("pr01");
    // In a match a list entry's player is an index into the side's squad. This one belongs to side
    // 1, as the page lists the opponents.
    const int marked = getteamlistentry(1)->player;
    EXPECT_EQ(owntarget(), marked);
    // The player of side 0 who does the marking; 255 means nobody. His name comes from side 0 and
    // the marked man's from side 1, so mixed-up sides would show in the labels.
    const uint32_t marker = aigetkeyplayer(0);
    ASSERT_NE(marker, 255u);
    EXPECT_EQ(labeltext("mm00"), sidename(1, marked));
    EXPECT_EQ(labeltext("mm02"), sidename(0, int(marker)));
    EXPECT_NE(labeltext("mm02"), "");
    EXPECT_FALSE(ishidden("mm01"));
    EXPECT_TRUE(issheetchanged());
}

TEST_F(InMatchPages, ThePositionsPageWritesPlayValuesIntoTheSidesPlayers)
{
    gotoscreen("igteam89");
    choose("b004");
    ASSERT_EQ(topname(), "igteam79");
    const int squadindex = getteamlistentry(3)->player;
    // Points into the match's own set-up, so the page's write can be seen through it without a new
    // lookup.
    const PlayerInfo* p = matchstate.teamsetup[0].players[squadindex];
    ASSERT_NE(p, nullptr);
    choose("pr03");
    choose("lb02");
    choose("lb02");
    ASSERT_EQ(getpositionsmode(), 2);
    const int roaming = p->skills[14] == 11 ? 6 : 11;
    LayoutObject* slider = findobjectnamed(gettopscreen(), "s001");
    ASSERT_NE(slider, nullptr);
    setslidervalue(slider, roaming);
    sendfemessage(gettopscreen(), FEMSG_BUTTONCLICK, slider);
    // Moving the slider alone does not touch the match; the value is written when the page is left
    // forward.
    EXPECT_NE(p->skills[14], roaming);
    choose("gofd");
    EXPECT_EQ(p->skills[14], roaming);
    EXPECT_EQ(topname(), "igteam89");
}

TEST_F(InMatchPages, BackAfterAPickAsksAndPutsTheMarkingBack)
{
    openmarking();
    const uint16_t before = owntarget();
    choose("pr02");
    ASSERT_NE(owntarget(), before);
    choose("gobk");
    EXPECT_EQ(getconfirmrequest().yescode, ANSWER_TEAMDISCARD);
    // Sent to the marking page by name, because it is the page that asked and that must undo the
    // pick. The discard also gives the managed side back from 1 to 0.
    sendfemessage(findscreen("manmarks"), ANSWER_TEAMDISCARD, nullptr);
    EXPECT_EQ(owntarget(), before);
    EXPECT_EQ(topname(), "igteam89");
    EXPECT_EQ(getmanagedteam(), 0);
}

#endif

}  // namespace
