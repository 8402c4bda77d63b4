// Team management between matches through the screen rig: the working
// area's stepping and commits, the hub's questions and buttons, the
// formation page's lines and the pitch picture.
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include "db/database.h"
#include "fe/engine/screens.h"
#include "fe/gametype.h"
#include "fe/objects/buttons.h"
#include "fe/objects/scrollbar.h"
#include "fe/screens/saveslots.h"
#include "fe/screens/popups.h"
#include "fe/screens/screencodes.h"
#include "fe/screens/teamframe.h"
#include "fe/screens/teamlists.h"
#include "fe/screens/teammodel.h"
#include "fe/screens/teampages.h"
#include "screenrig.h"

namespace {

#ifdef VAROVM_GAME_DIR

// Drives the team screens by pressing named buttons and then compares three things: the working
// record and sheets being edited, what the page shows, and what the database holds. The working
// area is shared by the screens and by successive tests, so it is reset on both sides of each one.
// A page's changes stay in that area until accept commits them to the database, and a further save
// writes them to the user's files. Helpers open the hub first and go on to a page from there, and
// the squad tests add player statistics to the same base.
struct TeamPages : screenrig::Rig {
    void SetUp() override
    {
        // Set ahead of the base set-up so that it already holds while the rig starts. A later test
        // saves and expects tmmng.db below the rig's user directory.
        privateuser = true;
        Rig::SetUp();
        resetteammodel();
    }
    void TearDown() override
    {
        Rig::TearDown();
        // The working area is cleared once the rig is down, and gametype is a global that one of
        // the tests changes, so both are put back for whichever test runs next.
        resetteammodel();
        gametype = 0;
    }
    // The hub on a team of the friendly list.
    void openhub(int32_t team)
    {
        // The return screen is where accept and back lead from the hub. The tests rely on it being
        // feflow06 when they leave, so it is set, like the team, before the hub is entered.
        setteamreturnscreen("feflow06");
        setmanagedteam(team);
        gotoscreen("feflow89");
        turns(2);
        ASSERT_EQ(top(), "feflow89");
    }
    void openformation(int32_t team)
    {
        openhub(team);
        press("b000");
        ASSERT_EQ(top(), "feflow72");
    }
    static int firstteam()
    {
        // The list has to be loaded before an id can be read from it. Tests that later call
        // getteamid(1) also depend on this load.
        loadfriendlyteams();
        return getteamid(0);
    }
    static void setshape(int set, int sweeper, int defence, int midfield, int attack, int mshape = 0, int ashape = 0)
    {
        // Writes straight into the working record, with the keeper fixed at 1, so the other four
        // numbers have to add up to 10. Neither the page nor the changed mark is touched here; a
        // test that goes on to press line buttons normally calls formationchange first.
        getteamrecord()->formations[set] = SquadFormation{1,
                                                          uint8_t(sweeper),
                                                          uint8_t(defence),
                                                          uint8_t(midfield),
                                                          uint8_t(attack),
                                                          uint8_t(mshape),
                                                          uint8_t(ashape)};
    }
    static std::string shapetext(int set)
    {
        const SquadFormation& f = getteamrecord()->formations[set];
        // Reads as sweeper+defence-midfield-attack/shapes. A 4-4-2 with only the midfield in its
        // other shape gives "0+4-4-2/10".
        return std::to_string(f.sweeper) + "+" + std::to_string(f.defence) + "-" + std::to_string(f.midfield) + "-" +
               std::to_string(f.attack) + "/" + std::to_string(f.flaga) + std::to_string(f.flagb);
    }
    bool disabled(const char* name) const { return (state(name) & TEXTBUTTON_DISABLED) != 0; }
    // A team has an entry in this list only after a commit, so this tells a stored change from one
    // that lives in the working record alone. A negative index means not found.
    static bool hasmngedit(int team) { return dbfindid(dblist(DB_TEAMMNG), team, nullptr) >= 0; }
};

TEST_F(TeamPages, FormationLinesMoveTheirPlayerAsTheRulesSay)
{
    // The columns s, d, m and a are the starting sweeper, defence, midfield and attack. Moving a
    // player in one line has to be balanced by another: a defender more turns 4-4-2 into 5-4-1,
    // and a midfielder less then gives 5-3-2. With a sweeper, a defender less takes the sweeper
    // and leaves the defence at 2. Where no move is possible the lines stay as they are.
    struct Case {
        const char* what;
        int s, d, m, a;
        std::vector<const char*> presses;
        const char* after;
    } cases[] = {
        {"4-4-2, a defender more", 0, 4, 4, 2, {"b000"}, "0+5-4-1/00"},
        {"then a midfielder less", 0, 4, 4, 2, {"b000", "b003"}, "0+5-3-2/00"},
        {"3-5-2 with a sweeper, a defender less", 1, 2, 5, 2, {"b001"}, "0+2-5-3/00"},
        {"5-5-0, a forward more", 0, 5, 5, 0, {"b004"}, "0+5-4-1/00"},
        {"1-5-4, a defender less", 0, 1, 5, 4, {"b001"}, "0+0-5-5/00"},
        {"0-5-5, a defender less is refused", 0, 1, 5, 4, {"b001", "b001"}, "0+0-5-5/00"},
        {"the sweeper toggled on and off", 0, 4, 4, 2, {"b010"}, "1+3-4-2/00"},
        {"a full midfield takes no more", 0, 3, 5, 2, {"b002"}, "0+3-5-2/00"},
    };
    openformation(firstteam());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        setshape(getcurrentset(), c.s, c.d, c.m, c.a);
        // setshape has changed only the record, so the page is brought in line with the new
        // numbers before the first press.
        formationchange(topscreen(), 2, 0);
        for (const char* name : c.presses)
            press(name);
        EXPECT_EQ(shapetext(getcurrentset()), c.after);
        // Expected in the last case too, whose single press leaves the lines as they were. The
        // loop itself does not clear the mark between cases.
        EXPECT_EQ(issheetchanged(), 1);
        const SquadFormation& f = getteamrecord()->formations[getcurrentset()];
        // Whatever the buttons do, the team stays complete: 5-4-1 without a sweeper is 1 + 0 + 5 +
        // 4 + 1 = 11.
        EXPECT_EQ(f.keeper + f.sweeper + f.defence + f.midfield + f.attack, 11);
    }
}

TEST_F(TeamPages, ALineOfOneDisablesItsShapeAndClearsIt)
{
    openformation(firstteam());
    // Both shape flags start set. The press leaves one forward, so only the second flag, the
    // attack's, may fall: "/11" becomes "/10", while the four in midfield keep theirs.
    setshape(getcurrentset(), 0, 4, 4, 2, 1, 1);
    formationchange(topscreen(), 2, 0);
    EXPECT_FALSE(disabled("b012"));
    press("b000");   // the second forward drops back: 5-4-1
    EXPECT_EQ(shapetext(getcurrentset()), "0+5-4-1/10");
    EXPECT_TRUE(disabled("b012"));
    EXPECT_FALSE(disabled("b011"));
    EXPECT_FALSE(disabled("b010"));
    // A toggle that is greyed out cannot set the shape again.
    press("b012");
    EXPECT_EQ(shapetext(getcurrentset()), "0+5-4-1/10");
}

TEST_F(TeamPages, ThePitchPictureFollowsTheLinesShapesAndFineOffsets)
{
    openformation(firstteam());
    ScreenRecord* page = topscreen();
    // Four defenders, four in midfield in their other shape, two forwards;
    // set 1 with one fine offset.
    resettacticset();
    setshape(0, 0, 4, 4, 2, 1, 0);
    // The fine offsets of all places are cleared first, so that the one set below is the only one
    // that can move a picture.
    for (SheetPlace& p : getteamsheet(0)->places)
        p.x = p.y = 0;
    SheetPlace& fine = getteamsheet(0)->places[8];
    fine.x = 31;    // vertical: y moves 9 (31 x 0.3125 = 9.6875)
    fine.y = -31;   // horizontal: x moves -24 (-31 x 0.78125 = -24.21875)
    // The offsets are worked out from the fine values in one go, so this has to follow the edits
    // above and come before the offset is read or the pitch drawn.
    computeplaceoffsets();
    int32_t dx = 0, dy = 0;
    getplaceoffset(8, &dx, &dy);
    // The fraction is cut toward zero: -24.21875 gives -24, where rounding down would give -25.
    EXPECT_EQ(dx, -24);
    EXPECT_EQ(dy, 9);
    drawformation(page);

    // The sheet now holds the formation's slots: keeper, defence 2, 3, 5, 6,
    // midfield 7, 8, 10, 11, attack 13, 15.
    std::vector<int> used;
    for (int slot = 0; slot < DB_SQUADPLACES; slot++)
        if (getteamsheet(0)->places[slot].active)
            used.push_back(slot);
    // Each outfield line owns five neighbouring slots: defence 2 to 6, midfield 7 to 11, attack 12
    // to 16. A line of four leaves its middle slot free, hence no 4 and no 9, and a line of two
    // takes its second and fourth, 13 and 15.
    EXPECT_EQ(used, (std::vector<int>{0, 2, 3, 5, 6, 7, 8, 10, 11, 13, 15}));
    // Entry 6 stands in the midfield's second slot: 275 + 20 and 280 + 60 - 10,
    // then the fine offset of its place.
    const TeamListEntry* second = getteamlistentry(6);
    ASSERT_NE(second, nullptr);
    // Entries follow the occupied slots in order, so entry 6 is the seventh in the list above,
    // slot 8, the place given the fine offset.
    EXPECT_EQ(second->place[0], 8);
    EXPECT_EQ(second->x, 295);
    EXPECT_EQ(second->y, 330);
    // The list entry keeps the position without the fine offset. Only the picture is shifted, to
    // 271 and 339.
    EXPECT_EQ(place("p006").x, 295 - 24);
    EXPECT_EQ(place("p006").y, 330 + 9);
    // Without the shape byte the slot stands where the table has it.
    int32_t x = 0, y = 0;
    pitchslotposition(8, 4, 0, &x, &y);
    EXPECT_EQ(x, 275);
    EXPECT_EQ(y, 340);
    EXPECT_EQ(frame("p000"), 2);   // the keeper
    EXPECT_EQ(frame("p001"), 0);
    // Eleven players fill p000 to p010, so p011 is the first picture with nobody to show.
    EXPECT_TRUE(hidden("p011"));

    // Drawn in order of y, the players of equal y in table order.
    std::vector<std::pair<int, int>> order;   // y, table index
    bool inside = false;
    // Walks the page's objects in their list order and collects the player pictures between the
    // markers ptop and pbot, hidden ones included. The last character of a name sits in the lowest
    // byte, so names compare as numbers within p000 to p016, and the two low bytes give the table
    // index: '1' and '6' make 16.
    for (LayoutObject* o = page->first; o; o = o->next) {
        if (o->name == makefourcc("ptop"))
            inside = true;
        else if (o->name == makefourcc("pbot"))
            break;
        else if (inside && o->name >= makefourcc("p000") && o->name <= makefourcc("p016"))
            order.emplace_back(o->y, std::stoi(std::string(1, char(o->name >> 8)) + char(o->name)));
    }
    // Checked first because an empty or partial list could pass the sorting check as well.
    ASSERT_EQ(order.size(), size_t(PITCH_SORTED));
    // Pairs compare by y first and by table index when y is equal, so this one check covers both
    // parts of the rule.
    EXPECT_TRUE(std::is_sorted(order.begin(), order.end()));
}

TEST_F(TeamPages, TheOccupiedSlotsOfEachLineCount)
{
    // Indexed by the number of players in the line. The patterns are symmetric: odd counts use the
    // middle slot and even counts leave it free.
    const char* expected[6] = {"-----", "--x--", "-x-x-", "-xxx-", "xx-xx", "xxxxx"};
    for (int count = 0; count <= 5; count++) {
        std::string got;
        for (int i = 0; i < 5; i++)
            got += pitchslotoccupied(count, i) ? 'x' : '-';
        EXPECT_EQ(got, expected[count]) << count;
    }
}

TEST_F(TeamPages, SteppingWrapsAroundTheTeamList)
{
    loadfriendlyteams();
    const int n = getteamcount();
    // With only two teams a step forward and a step back would land on the same one, and the test
    // could not tell the directions apart.
    ASSERT_GT(n, 2);
    // The managed team is found at the end of the list too.
    openhub(getteamid(n - 1));
    EXPECT_EQ(getteamindex(), n - 1);
    press("lb01");
    EXPECT_EQ(getteamindex(), 0);
    EXPECT_EQ(getmanagedteam(), getteamid(0));
    press("lb00");
    EXPECT_EQ(getteamindex(), n - 1);
    EXPECT_EQ(getmanagedteam(), getteamid(n - 1));
    // The index, the id and the loaded team data are kept separately, so after the steps all three
    // have to point to the same team.
    EXPECT_EQ(getmanagedteaminfo()->id, getteamid(n - 1));
}

TEST_F(TeamPages, ATeamOutsideTheListStaysManaged)
{
    loadfriendlyteams();
    std::vector<int> listed;
    for (int i = 0; i < getteamcount(); i++)
        listed.push_back(getteamid(i));
    int outside = 0;
    for (int id = 1; id < DB_MAXTEAMS && !outside; id++) {
        // Looks for the lowest id that the database knows and the friendly list lacks; the loop
        // ends as soon as one is found, and 0 means none.
        TeamInfo team;
        if (dbgetteam(&team, id) && std::find(listed.begin(), listed.end(), id) == listed.end())
            outside = id;
    }
    if (!outside)
        GTEST_SKIP() << "every team of the sample database is in the friendly list";
    openhub(outside);
    EXPECT_EQ(getmanagedteam(), outside);
    EXPECT_EQ(getmanagedteaminfo()->id, outside);
}

TEST_F(TeamPages, OtherSetsGreyTheSetOnePages)
{
    openhub(firstteam());
    for (const char* name : {"b001", "b003", "b004", "b005"})
        EXPECT_FALSE(disabled(name)) << name;
    // Three steps run through sets 1, 2 and back to 0. The last round therefore also shows that
    // the buttons come back when the first set is current again.
    for (int step = 1; step <= 3; step++) {
        press("lb03");
        const bool first = step == 3;
        EXPECT_EQ(getcurrentset(), step % 3);
        for (const char* name : {"b001", "b003", "b004", "b005"})
            EXPECT_EQ(disabled(name), !first) << name << " set " << step % 3 + 1;
    }
    EXPECT_FALSE(disabled("b000"));
    EXPECT_FALSE(disabled("b002"));
    // The player editor is not offered for a classic match.
    gametype = GAMETYPE_CLASSICMATCH;
    // Assigning gametype does not by itself change the buttons, so their state is worked out again
    // here.
    setteamhubbuttons(topscreen());
    EXPECT_TRUE(disabled("b003"));
    EXPECT_FALSE(disabled("b001"));
}

TEST_F(TeamPages, EnteringLeavesNothingToSaveAndResettingAnEditedTeamDoes)
{
    const int team = firstteam();
    openhub(team);
    EXPECT_EQ(issavepending(), 0);
    EXPECT_EQ(issheetchanged(), 0);
    // With no stored change to remove, a reset has nothing that needs saving.
    resetalledits();
    EXPECT_EQ(issavepending(), 0);
    committeamsheet();
    ASSERT_TRUE(hasmngedit(team));
    // Called between the commit and the reset so that the save found pending below is the reset's
    // doing. The stored record itself survives this call, which the hub's reset test asserts after
    // the same two steps.
    clearteamedits();
    resetalledits();
    EXPECT_EQ(issavepending(), 1);
    EXPECT_FALSE(hasmngedit(team));
}

TEST_F(TeamPages, AcceptCommitsOnceAndBackNever)
{
    const int team = firstteam();
    openformation(team);
    setshape(0, 0, 4, 4, 2);
    press("b000");
    // The press has changed only the working record; nothing reaches the database before accept.
    EXPECT_FALSE(hasmngedit(team));
    press("gofd");
    EXPECT_EQ(top(), "feflow89");
    ASSERT_TRUE(hasmngedit(team));
    SquadRecord stored{};
    // Builds a fresh record from the database, so the values checked are the committed ones and
    // not those of the working area. 4-4-2 with a defender more was stored as 5-4-1.
    ASSERT_EQ(dbbuildmatchsquad(&stored, team, 0, 0), 1);
    EXPECT_EQ(stored.formations[0].defence, 5);
    EXPECT_EQ(stored.formations[0].attack, 1);
    // Nothing left to commit: the hub's accept stores nothing more, even
    // over a working record that no longer matches.
    setshape(0, 0, 3, 4, 3);
    press("gofd");
    EXPECT_EQ(top(), "feflow06");
    ASSERT_EQ(dbbuildmatchsquad(&stored, team, 0, 0), 1);
    EXPECT_EQ(stored.formations[0].defence, 5);

    // Back never commits, changed or not.
    const int other = getteamid(1);
    // A different team is needed: the first one already has a stored record and could not show
    // that Back leaves none.
    openformation(other);
    press("b000");
    press("gobk");
    EXPECT_EQ(getconfirmrequest().yescode, ANSWER_TEAMDISCARD);
    EXPECT_EQ(getconfirmrequest().texts[0], 1327);
    answeryes();
    EXPECT_EQ(top(), "feflow89");
    EXPECT_FALSE(hasmngedit(other));
    // On the hub Back goes straight to the return screen, even with the change mark set, and still
    // stores nothing.
    marksheetchanged();
    press("gobk");
    EXPECT_EQ(top(), "feflow06");
    EXPECT_FALSE(hasmngedit(other));
}

TEST_F(TeamPages, ACommandOverChangesAsksAndTheAnswerDiscardsFirst)
{
    openformation(firstteam());
    const std::string stored = shapetext(0);
    // The starting formation comes from the database and is not known here. A back line below five
    // can take a player and a full one can give one up, so the button is picked to make a real
    // change in either case.
    press(getteamrecord()->formations[0].sweeper + getteamrecord()->formations[0].defence < 5 ? "b000" : "b001");
    ASSERT_NE(shapetext(0), stored);
    int32_t command = 2;   // the main menu
    sendfemessage(topscreen(), FEMSG_COMMAND, &command);
    turns(2);
    EXPECT_EQ(top(), "feflow37");
    EXPECT_EQ(getconfirmrequest().yescode, ANSWER_TEAMCOMMAND);
    EXPECT_EQ(getconfirmrequest().texts[0], 1327);
    answeryes();
    EXPECT_EQ(top(), "feflow06");
    // The yes first puts the working record back and then runs the command, so the old shape is
    // there again although the page has been left.
    EXPECT_EQ(shapetext(0), stored);
    EXPECT_EQ(issheetchanged(), 0);
    EXPECT_EQ(issavepending(), 0);

    // Without changes the command runs at once.
    openhub(firstteam());
    sendfemessage(topscreen(), FEMSG_COMMAND, &command);
    turns(2);
    EXPECT_EQ(top(), "feflow06");
}

TEST_F(TeamPages, UndoPutsThePageBackAsAtTheLastSavePoint)
{
    openformation(firstteam());
    // Moves to the second set, so the undo is also seen to keep that set current instead of
    // falling back to the first.
    press("lb03");
    EXPECT_EQ(getcurrentset(), 1);
    const std::string stored = shapetext(1);
    const std::string formation = text("t101");
    // Picks whichever button can act: a full attack of five takes no further forward.
    press(getteamrecord()->formations[1].attack < 5 ? "b004" : "b005");
    ASSERT_NE(shapetext(1), stored);
    ASSERT_NE(text("t101"), formation);
    press("tmf3");
    EXPECT_EQ(getconfirmrequest().yescode, ANSWER_TEAMUNDO);
    EXPECT_EQ(getconfirmrequest().texts[0], 2236);
    answeryes();
    EXPECT_EQ(top(), "feflow72");
    EXPECT_EQ(shapetext(1), stored);
    EXPECT_EQ(text("v002"), std::to_string(getteamrecord()->formations[1].attack));
    EXPECT_EQ(text("t101"), formation);
    // Nothing changed: undo asks nothing.
    press("tmf3");
    turns(2);
    EXPECT_EQ(top(), "feflow72");
}

TEST_F(TeamPages, TheTitleNamesTheTeamAndTheSet)
{
    openhub(firstteam());
    const char* full = getmanagedteaminfo()->fullname;
    // The name may fill its array without a closing zero, so the length is bounded by the array's
    // size.
    std::string name(full, strnlen(full, sizeof getmanagedteaminfo()->fullname));
    // The characters go through unsigned char because toupper is undefined for negative values,
    // which accented letters can be in a plain char.
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return char(std::toupper(c)); });
    EXPECT_EQ(text("vit0"), name);
    EXPECT_EQ(text("vit1"), "Set 1");
    // One step back from the first set wraps to the last, shown counting from one as "Set 3".
    press("lb02");
    EXPECT_EQ(text("vit1"), "Set 3");
}

TEST_F(TeamPages, TheHubResetsATeamOnlyWhenThereIsSomethingToUndo)
{
    const int team = firstteam();
    openhub(team);
    // The request outlasts the question it was made for, so it is emptied first. A yes code still
    // at 0 then proves that neither button asked anything.
    clearconfirmrequest();
    press("tmf1");
    press("tmf0");
    EXPECT_EQ(top(), "feflow89");
    EXPECT_EQ(getconfirmrequest().yescode, 0);

    committeamsheet();
    clearteamedits();
    ASSERT_TRUE(hasmngedit(team));
    press("tmf1");
    EXPECT_EQ(getconfirmrequest().yescode, ANSWER_TEAMRESET);
    EXPECT_EQ(getconfirmrequest().texts[0], 2510);
    EXPECT_EQ(getconfirmrequest().texts[1], 2094);
    answeryes();
    EXPECT_EQ(top(), "feflow89");
    EXPECT_FALSE(hasmngedit(team));
    EXPECT_EQ(issavepending(), 1);

    // The reset just confirmed has removed the stored record, so another commit is needed to give
    // the reset of all teams something to ask about.
    committeamsheet();
    press("tmf0");
    EXPECT_EQ(getconfirmrequest().yescode, ANSWER_TEAMRESETALL);
    EXPECT_EQ(getconfirmrequest().texts[0], 1388);
    answeryes();
    EXPECT_EQ(dblist(DB_TEAMMNG)->length, 0);
}

// ---- the squad page between matches ----

struct SquadPage : TeamPages {
    void SetUp() override
    {
        TeamPages::SetUp();
        ASSERT_EQ(dbcreatestats(0), 1);
        dbresetstats();
    }
    void TearDown() override
    {
        // Clears the statistics while the base is still up, so that a suspension given in one test
        // does not bar a player in the next.
        dbresetstats();
        TeamPages::TearDown();
    }
    void opensquad(int32_t team)
    {
        openhub(team);
        press("b001");
        ASSERT_EQ(top(), "feflow73");
    }
    static int findkind(uint8_t kind, int skip = 0)
    {
        // skip counts only entries of the wanted kind, since the decrement is reached only when
        // the kind matches. A skip of 5 returns the sixth such entry, and -1 comes back when there
        // are too few.
        for (int i = 0; i < getteamlistcount(); i++)
            if (getteamlistentry(i)->kind == kind && skip-- == 0)
                return i;
        return -1;
    }
    // The slot of a player in each set, -1 where he has none.
    static std::vector<int> slotsof(int32_t player)
    {
        std::vector<int> slots;
        for (int set = 0; set < TEAM_SETS; set++) {
            int at = -1;
            for (int slot = 0; slot < DB_SQUADPLACES; slot++)
                if (getteamsheet(set)->places[slot].active && getteamsheet(set)->places[slot].player == player)
                    at = slot;
            slots.push_back(at);
        }
        return slots;
    }
    static bool leftout(int32_t player)
    {
        // A zero marks an unused entry, so it is passed over even if the player asked for is 0.
        for (uint16_t id : getteamrecord()->leftout)
            if (id != 0 && id == player)
                return true;
        return false;
    }
    // The area reloaded, with the first two reserves made unavailable.
    void reload()
    {
        // A step of 0 loads the same team again, which drops the exchange made by the previous
        // case.
        selectmanagedteam(topscreen(), 0);
        SquadRecord* r = getteamrecord();
        std::fill(std::begin(r->leftout), std::end(r->leftout), uint16_t(0));
        // Both reserves are looked up before the list is rebuilt, while the entries still have
        // their old kinds. The rebuild then turns them into the two unavailable players the cases
        // need.
        r->leftout[0] = uint16_t(getteamlistentry(findkind(TEAMENTRY_RESERVE, 0))->player);
        r->leftout[1] = uint16_t(getteamlistentry(findkind(TEAMENTRY_RESERVE, 1))->player);
        buildteamlist();
        ASSERT_EQ(getteamunavailablecount(), 2);
    }
};

TEST_F(SquadPage, ExchangesBetweenKinds)
{
    opensquad(firstteam());
    enum Kind { SHEET = TEAMENTRY_SHEET, RESERVE = TEAMENTRY_RESERVE, OUT = TEAMENTRY_UNAVAILABLE };
    struct Case {
        const char* what;
        Kind a;
        int askip;
        Kind b;
        int bskip;
        bool made;
    } cases[] = {
        {"two sheet players", SHEET, 0, SHEET, 5, true},
        {"unavailable and sheet player", OUT, 0, SHEET, 3, true},
        {"sheet player and unavailable", SHEET, 3, OUT, 0, true},
        {"sheet player and reserve", SHEET, 7, RESERVE, 0, true},
        {"reserve and sheet player", RESERVE, 0, SHEET, 7, true},
        {"unavailable and reserve", OUT, 1, RESERVE, 0, true},
        {"reserve and unavailable", RESERVE, 0, OUT, 1, true},
        {"two reserves", RESERVE, 0, RESERVE, 1, false},
        {"two unavailable", OUT, 0, OUT, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        reload();
        // Indices are looked up after the reload because it rebuilds the list. From here on the
        // players are followed by id, as an exchange may change who stands at an index.
        const int ea = findkind(uint8_t(c.a), c.askip), eb = findkind(uint8_t(c.b), c.bskip);
        ASSERT_GE(ea, 0);
        ASSERT_GE(eb, 0);
        const int32_t pa = getteamlistentry(ea)->player, pb = getteamlistentry(eb)->player;
        const std::vector<int> sa = slotsof(pa), sb = slotsof(pb);
        const bool outa = leftout(pa), outb = leftout(pb);
        // For a sheet player and a reserve, the reserve's slots start as -1 in each set. After the
        // exchange he holds the other's slots, and the former sheet player has -1 throughout.
        ASSERT_EQ(swapsheetplayers(ea, eb), c.made ? 1 : 0);
        if (!c.made) {
            EXPECT_EQ(slotsof(pa), sa);
            EXPECT_EQ(slotsof(pb), sb);
            EXPECT_EQ(leftout(pa), outa);
            EXPECT_EQ(leftout(pb), outb);
            continue;
        }
        // Each takes the other's slots in every set (a reserve or an
        // unavailable player has none) and his place among the unavailable.
        EXPECT_EQ(slotsof(pa), sb);
        EXPECT_EQ(slotsof(pb), sa);
        EXPECT_EQ(leftout(pa), outb);
        EXPECT_EQ(leftout(pb), outa);
    }
}

TEST_F(SquadPage, APlayerWhoCannotPlayIsNeitherPickedNorExchanged)
{
    opensquad(firstteam());
    const int32_t first = getteamlistentry(0)->player;
    PlayerStats banned{};
    // His present statistics are read first, so that only the suspension differs when they are
    // written back.
    dbgetplayerstats(&banned, first);
    banned.suspension = 2;
    ASSERT_EQ(dbsetplayerstats(&banned, first, -1), 1);
    const std::vector<int> before = slotsof(first);
    EXPECT_EQ(swapsheetplayers(0, 1), 0);
    EXPECT_EQ(slotsof(first), before);
    press("pn00");
    int a = 0, b = 0;
    getsquadpicks(&a, &b);
    // A pick of -1 means none: the press on his row was refused.
    EXPECT_EQ(a, -1);
    // The row shows why: his status in the panel the resting pointer brings up.
    sendfemessage(topscreen(), int32_t(0x6D64656C), object("pn00"));
    EXPECT_EQ(text("sts0"), "Sent off");
}

TEST_F(SquadPage, TwoPicksAndTheExchangeThroughThePage)
{
    opensquad(firstteam());
    const int32_t p0 = getteamlistentry(0)->player, p1 = getteamlistentry(1)->player;
    const std::vector<int> s0 = slotsof(p0), s1 = slotsof(p1);
    press("pn00");
    press("pn01");
    int a = 0, b = 0;
    getsquadpicks(&a, &b);
    EXPECT_EQ(a, 0);
    EXPECT_EQ(b, 1);
    EXPECT_EQ(text("sts0"), "In the team");
    EXPECT_EQ(isfirstpick(p0), 1);
    EXPECT_EQ(issecondpick(p1), 1);
    // A third row is ignored while both picks stand; a picked row unpicks.
    press("pn02");
    // The first press fills the first pick and the second press the second. With both taken, a new
    // row replaces neither.
    getsquadpicks(&a, &b);
    EXPECT_EQ(b, 1);
    press("pn01");
    getsquadpicks(&a, &b);
    EXPECT_EQ(b, -1);
    press("pn01");
    press("cb03");
    getsquadpicks(&a, &b);
    EXPECT_EQ(a, -1);
    EXPECT_EQ(b, -1);
    // The exchange covers all sets, not just the one on show, and it also empties both picks.
    EXPECT_EQ(slotsof(p0), s1);
    EXPECT_EQ(slotsof(p1), s0);
    EXPECT_EQ(issheetchanged(), 1);
}

TEST_F(SquadPage, AShortListShowsItsRowsAndNoScrolling)
{
    opensquad(firstteam());
    EXPECT_EQ(getsquadrows(), 9);
    // The scrolling range is the number of entries beyond the nine visible rows; a list of 20
    // would give 11.
    EXPECT_EQ(getscrollbarmax(object("sbar")), getteamlistcount() - 9);
    // Five players in the sheet, nobody else.
    for (int set = 0; set < TEAM_SETS; set++)
        for (int slot = 5; slot < DB_SQUADPLACES; slot++)
            getteamsheet(set)->places[slot].active = 0;
    // Besides the places cleared above, the list could draw on the squad and on the unavailable
    // players, so both are emptied before the page is entered again and rebuilds its rows.
    auto* info = const_cast<TeamInfo*>(getmanagedteaminfo());
    info->squadcount = 0;
    std::fill(std::begin(getteamrecord()->leftout), std::end(getteamrecord()->leftout), uint16_t(0));
    squadenter(topscreen());
    const int n = getteamlistcount();
    // The count is read from the list and need only be below nine. That also keeps the row numbers
    // below to one digit, as the names "pn0" plus a number require.
    ASSERT_LT(n, 9);
    EXPECT_EQ(getsquadrows(), n);
    EXPECT_EQ(getscrollbarmax(object("sbar")), 0);
    EXPECT_FALSE(hidden(("pn0" + std::to_string(n - 1)).c_str()));
    EXPECT_TRUE(hidden(("pn0" + std::to_string(n)).c_str()));
}

// ---- kept across a start ----

TEST_F(TeamPages, ASavedFormationComesBackAfterAStart)
{
    const int team = firstteam();
    openformation(team);
    setshape(0, 0, 3, 4, 3);
    // Each press moves a forward into defence: 3-4-3 goes by way of 4-4-2 to 5-4-1.
    press("b000");
    press("b000");
    ASSERT_EQ(shapetext(0), "0+5-4-1/00");
    std::vector<std::pair<int, int>> picture;
    for (int i = 0; i < 11; i++) {
        const std::string name = "p0" + std::string(i < 10 ? "0" : "") + std::to_string(i);
        picture.emplace_back(place(name.c_str()).x, place(name.c_str()).y);
    }
    // Accept only commits to the database in memory. The file appears after the save question that
    // follows has been answered with yes.
    press("gofd");
    ASSERT_EQ(top(), "feflow89");
    press("tmf2");
    EXPECT_EQ(getconfirmrequest().yescode, ANSWER_TEAMSAVE);
    answeryes();
    EXPECT_EQ(issavepending(), 0);
    EXPECT_TRUE(std::filesystem::exists(tree + "/user/tmmng.db"));

    // As start-up has it: the lists empty, then the user's files read.
    dbclearedits();
    // Makes sure the record is really gone from memory, so that finding it after the load proves
    // it came from the file.
    ASSERT_FALSE(hasmngedit(team));
    loaduserdbfiles(DB_USER_ALL);
    ASSERT_TRUE(hasmngedit(team));
    // Leaves the hub first, so that opening it again loads the working area from the database and
    // does not show what was still being edited.
    press("gobk");
    openformation(team);
    EXPECT_EQ(shapetext(0), "0+5-4-1/00");
    EXPECT_EQ(text("t100"), "5-4-1");
    for (int i = 0; i < 11; i++) {
        const std::string name = "p0" + std::string(i < 10 ? "0" : "") + std::to_string(i);
        // The pictures' places are compared as well, since the lines alone would not show a player
        // drawn in a different spot.
        EXPECT_EQ(place(name.c_str()).x, picture[size_t(i)].first) << name;
        EXPECT_EQ(place(name.c_str()).y, picture[size_t(i)].second) << name;
    }
}

#endif

}  // namespace
