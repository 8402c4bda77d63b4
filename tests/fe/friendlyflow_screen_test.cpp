// The screens on the way to a friendly, in process through the screen rig:
// the teams, the match settings and the controller screens; and the tables
// they go by.
#include <cstring>
#include <string>

#include "db/database.h"
#include "fe/engine/feentry.h"
#include "fe/engine/screens.h"
#include "fe/screens/launchscreens.h"
#include "fe/screens/controllerscreens.h"
#include "fe/screens/matchsettings.h"
#include "fe/screens/teamframe.h"
#include "fe/screens/popups.h"
#include "fe/screens/screencodes.h"
#include "fe/screens/sidecursors.h"
#include "fe/screens/teamlists.h"
#include "lib/io/asyncread.h"
#include "link/linkplay.h"
#include "link/netlink.h"
#include "screenrig.h"
#include "shell/movies.h"
#include "shell/paths.h"

namespace {

TEST(FriendlyTables, RatingBars)
{
    struct Case {
        int byte, bars;
    };
    for (const Case c : {Case{0, 1}, Case{30, 1}, Case{37, 5}, Case{39, 6}, Case{47, 10}, Case{200, 10}})
        EXPECT_EQ(ratingbars(c.byte), c.bars) << c.byte;
}

TEST(FriendlyTables, FlagsClassicsAndDefaults)
{
    EXPECT_EQ(getflagpicture(815), 39);
    EXPECT_EQ(getflagpicture(26), 0);
    EXPECT_EQ(getflagpicture(31), 27);
    EXPECT_EQ(getflagpicture(12345), FLAG_DEFAULT);
    EXPECT_EQ(getclassicpicture(874), 7);
    EXPECT_EQ(getclassicpicture(860), 0);
    EXPECT_EQ(defaultteamid(1, 0), 52);
    EXPECT_EQ(defaultteamid(1, 1), 815);
    EXPECT_EQ(defaultteamid(0, 0), 69);
    EXPECT_EQ(defaultteamid(9, 1), 59);
}

TEST(FriendlyTables, Movies)
{
    const int friendly[10] = {13, 7, 6, 8, 9, 10, 11, 14, 5, 12};
    for (int s = 0; s < 10; s++)
        EXPECT_EQ(friendlymovie(s), friendly[s]);
    EXPECT_EQ(friendlymovie(10), 6);
    EXPECT_EQ(friendlymovie(-1), 6);
    const int rounds[10] = {23, 17, 16, 18, 19, 20, 21, 24, 15, 22};
    for (int kind = 1; kind <= 3; kind++) {
        for (int s = 0; s < 10; s++)
            EXPECT_EQ(tournamentmovie(kind, s), rounds[s]);
        EXPECT_EQ(tournamentmovie(kind, 12), 16);
    }
    EXPECT_EQ(tournamentmovie(4, 5), 26);
    EXPECT_EQ(tournamentmovie(5, 5), 26);
    EXPECT_EQ(tournamentmovie(4, 0), 25);
    EXPECT_EQ(tournamentmovie(5, 9), 25);
    EXPECT_EQ(tournamentmovie(6, 5), 27);
    EXPECT_EQ(tournamentmovie(7, 5), 6);
}

#ifdef VAROVM_GAME_DIR

struct Friendly : screenrig::Rig {
    void SetUp() override
    {
        Rig::SetUp();
        clearconfirmrequest();
    }
    void toteams()
    {
        press("fe07");
        ASSERT_EQ(top(), "feflow07");
    }
    void tosettings()
    {
        toteams();
        press("fe09");
        ASSERT_EQ(top(), "feflow08");
    }
    void tocontrollers()
    {
        tosettings();
        press("fe16");
        ASSERT_EQ(top(), "feflow09");
    }
};

// The front end left with the teams on show (no leave handler runs) takes
// their flag reader and its block with it: nothing may go on reading into
// the freed resources, and a new stay reads its flags into a block of its own.
TEST_F(Friendly, LeavingTheFrontEndOnTheTeamsStopsTheirFlagReads)
{
    toteams();
    ASSERT_GT(asyncfreerecords(), 0);
    leavefrontend();
    EXPECT_EQ(asyncfreerecords(), 0);
    enterfrontend(1);
    reenterfrontend();
    turns(2);
    toteams();
    EXPECT_GT(asyncfreerecords(), 0);
}

TEST_F(Friendly, TheTeamsStepAndWrap)
{
    toteams();
    ASSERT_EQ(getteamcount(), FRIENDLY_TEAMS);
    const int first = getrightindex();
    press("rtrb");
    press("rtrb");
    EXPECT_EQ(getrightindex(), (first + 2) % FRIENDLY_TEAMS);
    EXPECT_EQ(getactiveside(), 2);
    setleftindex(0);
    press("ltlb");
    EXPECT_EQ(getleftindex(), FRIENDLY_TEAMS - 1);
    EXPECT_EQ(getactiveside(), 1);
    press("ltrb");
    EXPECT_EQ(getleftindex(), 0);
    // The areas beside the flag press the arrows.
    press("ltlr");
    EXPECT_EQ(getleftindex(), 1);
    // The name shown is the team's.
    TeamInfo team{};
    ASSERT_TRUE(dbgetteam(&team, getteamid(getleftindex())));
    std::string full(team.fullname, strnlen(team.fullname, sizeof team.fullname));
    for (char& c : full)
        c = char(std::toupper(uint8_t(c)));
    std::string medium(team.medname, strnlen(team.medname, sizeof team.medname));
    for (char& c : medium)
        c = char(std::toupper(uint8_t(c)));
    const std::string shown = text("ltnm");
    EXPECT_TRUE(shown == full || shown == medium || shown.size() <= 6) << shown;
}

// The stay left with the teams screen up (the window closed on it) and
// entered again: the screen's flag block and its pending read went with the
// stay's memory, and the flags stepped through anew land in a block of the
// new stay, not in what the old one's address now holds.
TEST_F(Friendly, AStayLeftOnTheTeamsScreenTakesNoFlagBlockIntoTheNext)
{
    // The teams screen reached after a launch movie, twice: the second
    // time its block lies above where a stay's first teams screen takes it.
    for (int i = 0; i < 2; i++) {
        gotoscreen("feflow06");
        turns(2);
        setmovieafter("feflow07", MOVIE_COUNT, 0);   // no such movie: none plays
        gotoscreen("feflow56");
        turns(3);
        ASSERT_EQ(top(), "feflow07");
    }
    setmovieafter("", 0, 0);
    leavefrontend();
    enterfrontend(1);
    reenterfrontend();
    turns(2);
    toteams();
    for (int i = 0; i < 4; i++)
        press("rtrb");
    EXPECT_EQ(top(), "feflow07");
}

// A team's name in 150 pixels of its object's font: the full name when it
// fits, else the medium, else the short; upper case; a full-width field
// (no terminator) read to its width; a negative width always the full name.
TEST_F(Friendly, ANameFitsFullMediumOrShort)
{
    toteams();
    LayoutObject* name = findobjectnamed(topscreen(), "ltnm");
    ASSERT_NE(name, nullptr);
    const std::string wide(31, 'W');
    struct Case {
        const char *full, *medium, *shortname;
        int width;
        const char* shown;
    };
    const Case cases[] = {
        {"Oxbury", "Oxbury", "OXB", 150, "OXBURY"},
        {wide.c_str(), "Halamark", "HAL", 150, "HALAMARK"},
        {wide.c_str(), "WWWWWWWWWW", "HAL", 150, "HAL"},
        {wide.c_str(), "Halamark", "HAL", -1, wide.c_str()},
        {"WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW", "WWWWWWWWWWW", "ABCDEF", 150, "ABCDEF"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        TeamInfo team{};
        std::strncpy(team.fullname, c.full, sizeof team.fullname);
        std::strncpy(team.medname, c.medium, sizeof team.medname);
        std::strncpy(team.shortname, c.shortname, sizeof team.shortname);
        fitteamname(name, &team, c.width);
        EXPECT_EQ(text("ltnm"), c.shown);
    }
}

// The install's edition chooses the first entry's teams: edition 1's are 52
// and 815.
struct FriendlyEdition : Friendly {
    void SetUp() override
    {
        privateuser = true;
        edition = getinstallsku();
        Friendly::SetUp();
    }
    void TearDown() override
    {
        useedition(edition);
        Friendly::TearDown();
    }
    int edition = 0;
};

TEST_F(FriendlyEdition, AnEditionsOwnDefaults)
{
    useedition(1);
    toteams();
    EXPECT_EQ(getteamid(getleftindex()), 52);
    EXPECT_EQ(getteamid(getrightindex()), 815);
}

TEST_F(Friendly, TheEditionsDefaultsComeOnlyOnTheFirstEntry)
{
    toteams();
    const int left = findteamindex(defaultteamid(0, 0)), right = findteamindex(defaultteamid(0, 1));
    EXPECT_EQ(getleftindex(), left);
    EXPECT_EQ(getrightindex(), right);
    press("ltrb");
    press("fe09");
    press("fe07");
    ASSERT_EQ(top(), "feflow07");
    EXPECT_EQ(getleftindex(), (left + 1) % FRIENDLY_TEAMS);
    press("fe06");
    press("fe07");
    EXPECT_EQ(getleftindex(), left);
}

TEST_F(Friendly, TheTournamentListMovesItsEightToTheEnd)
{
    loadfriendlyteams();
    std::vector<int> sorted;
    for (int i = 0; i < getteamcount(); i++)
        sorted.push_back(getteamid(i));
    ASSERT_EQ(sorted.size(), 40u);
    loadtourteamlist();
    const std::vector<int> moved = {87, 62, 64, 41, 29, 31, 39, 33};
    std::vector<int> expected, last;
    for (int id : sorted) {
        bool m = false;
        for (int x : moved)
            m = m || x == id;
        (m ? last : expected).push_back(id);
    }
    ASSERT_EQ(last.size(), 8u);
    expected.insert(expected.begin() + 32, last.begin(), last.end());
    ASSERT_EQ(getteamcount(), 40);
    for (int i = 0; i < 40; i++)
        EXPECT_EQ(getteamid(i), expected[size_t(i)]) << i;
}

TEST_F(Friendly, TheSettingsWrapInTheOptionsBytes)
{
    tosettings();
    EXPECT_EQ(getstadium(), 2);
    EXPECT_EQ(option(OPTIONS_VENUE), 2);
    setstadium(0);
    press("nslt");
    EXPECT_EQ(getstadium(), 9);
    EXPECT_EQ(option(OPTIONS_VENUE), 9);
    press("nsrt");
    EXPECT_EQ(getstadium(), 0);
    EXPECT_EQ(option(OPTIONS_VENUE), 0);
    // The markers stand at the chosen stadium's button.
    press("nsrt");
    EXPECT_EQ(place("flgp").x, place("mp01").x + 20);
    EXPECT_EQ(place("flgp").y, place("mp01").y + 31 - place("flgp").height);
    EXPECT_EQ(place("flgc").x, place("mp01").x + 24);
    press("mp07");
    EXPECT_EQ(getstadium(), 7);
    EXPECT_EQ(place("flgp").x, place("mp07").x + 20);

    setoption(OPTIONS_WEATHER, 5);
    press("wint");
    EXPECT_EQ(option(OPTIONS_WEATHER), 0);
    press("wint");
    EXPECT_EQ(option(OPTIONS_WEATHER), 1);
    setoption(OPTIONS_HALFLENGTH, 6);
    press("sint");
    EXPECT_EQ(option(OPTIONS_HALFLENGTH), 0);
    setoption(OPTIONS_TIMEOFDAY, 1);
    press("hint");
    EXPECT_EQ(option(OPTIONS_TIMEOFDAY), 2);
    press("hint");
    EXPECT_EQ(option(OPTIONS_TIMEOFDAY), 1);
    setoption(OPTIONS_TIMEOFDAY, 0);
    press("hint");
    EXPECT_EQ(option(OPTIONS_TIMEOFDAY), 1);
}

TEST_F(Friendly, ALinkSessionForcesStadiumTwo)
{
    tosettings();
    setstadium(6);
    int session = 0;
    setnetsession(&session);
    settingsenter(topscreen());
    setnetsession(nullptr);
    EXPECT_EQ(getstadium(), 2);
    EXPECT_EQ(option(OPTIONS_VENUE), 2);
    leavestadium();
}

TEST_F(Friendly, TheControllerScreenSwitchesTheLinkPhase)
{
    tocontrollers();
    EXPECT_EQ(getlinkphase(), 2);
    EXPECT_TRUE(hidden("npll"));
    EXPECT_TRUE(hidden("tmtr"));
    press("fe07");
    EXPECT_EQ(top(), "feflow08");
    EXPECT_EQ(getlinkphase(), 0);
}

// The keyboard's left key takes slot 0 to the left: its device moves onto
// the left marker and the left pointer shows; the right key brings it back.
TEST_F(Friendly, TheKeyboardPicksASide)
{
    tocontrollers();
    ASSERT_TRUE(hidden("alp0"));
    EXPECT_FALSE(hidden("arw0"));
    keydown(0x4B, true);
    turns(2);
    keyup(0x4B, true);
    EXPECT_EQ(countsidecursors(SIDES_LEFT), 1);
    EXPECT_EQ(getcontrollerslotside(0), 1);
    EXPECT_EQ(place("anm0").x, place("lrp0").x);
    EXPECT_EQ(place("anm0").y, place("lrp0").y);
    EXPECT_FALSE(hidden("alp0"));
    EXPECT_TRUE(hidden("arp0"));
    EXPECT_TRUE(hidden("arw0"));
    EXPECT_FALSE(hidden("ctx0"));
    EXPECT_EQ(text("ctx0"), "Standard");
    turns(30);
    keydown(0x4D, true);
    turns(2);
    keyup(0x4D, true);
    EXPECT_EQ(countsidecursors(SIDES_LEFT), 0);
    EXPECT_EQ(getcontrollerslotside(0), 0);
    EXPECT_TRUE(hidden("alp0"));
    EXPECT_FALSE(hidden("arw0"));
    EXPECT_TRUE(hidden("ctx0"));
}

TEST_F(Friendly, TeamManagementReturnsToTheFriendlysControllersOnEveryVariant)
{
    for (const char* screen : {"feflow09", "feflow13", "feflow50", "feflow87", "feflow91"}) {
        SCOPED_TRACE(screen);
        gotoscreen(screen);
        turns(2);
        EXPECT_EQ(getlinkphase(), 2);
        setteamreturnscreen("");
        press("fe89");
        EXPECT_EQ(top(), "feflow89");
        EXPECT_STREQ(getteamreturnscreen(), "feflow09");
        EXPECT_EQ(getlinkphase(), 0);
    }
}

TEST_F(Friendly, PlayLeavesThroughTheStadiumsMovie)
{
    tosettings();
    setstadium(3);
    press("fe16");
    press("fe08");
    EXPECT_EQ(getmovieafternumber(), 8);
    EXPECT_STREQ(getmovieafterscreen(), "feflow16");
}

TEST_F(Friendly, EachVariantAsksItsOwnMainMenuQuestion)
{
    struct Case {
        const char* screen;
        int32_t code;
        int text;
    };
    const Case cases[] = {
        {"feflow09", ANSWER_MAINMENU, TEXT_LEAVEFRIENDLY},     {"feflow13", ANSWER_LEAVETOURNAMENT, TEXT_LEAVETOURNAMENT},
        {"feflow50", ANSWER_LEAVEPRACTICE, TEXT_LEAVEPRACTICE}, {"feflow87", ANSWER_LEAVESHOOTOUT, TEXT_LEAVESHOOTOUT},
        {"feflow91", ANSWER_LEAVECLASSIC, TEXT_LEAVECLASSIC},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.screen);
        gotoscreen(c.screen);
        turns(2);
        press("fe06");
        EXPECT_EQ(getconfirmrequest().yescode, c.code);
        EXPECT_EQ(getconfirmrequest().texts[1], c.text);
        ASSERT_EQ(top(), "feflow37");
        press("yes");
        turns(2);
        EXPECT_EQ(top(), "feflow06");
    }
}

#endif

}  // namespace
