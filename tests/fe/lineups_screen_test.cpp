// The line-up panels of the launch screens and the classic line-ups, in
// process through the screen rig: which lines a team's sheet fills, the
// practice's one panel, and the classic match started from its screens.
#include <strings.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "db/competition.h"
#include "db/database.h"
#include "fe/engine/feentry.h"
#include "fe/engine/festrings.h"
#include "fe/engine/screens.h"
#include "fe/frontend.h"
#include "fe/gametype.h"
#include "fe/screens/classics.h"
#include "fe/screens/compsetup.h"
#include "fe/screens/lineups.h"
#include "fe/screens/teamlists.h"
#include "fe/screens/teammodel.h"
#include "present/replayctl.h"
#include "screenrig.h"

namespace {

TEST(LineupLine, FirstLetterAndWhatFollowsTheFirstBlank)
{
    struct Case {
        const char* name;
        const char* line;
    };
    const Case cases[] = {
        {"E. Falven", "E.Falven"},
        {"Anna van Rijn", "A.van Rijn"},
        {"Tovar", "T.Tovar"},
        // All eighteen bytes used, no terminator: the name stops there.
        {"Abcdefghi Jklmnopq", "A.Jklmnopq"},
    };
    for (const Case& c : cases) {
        PlayerInfo p{};
        std::memcpy(p.name, c.name, std::min(std::strlen(c.name), sizeof p.name));
        char line[32];
        lineupplayerline(p, line, sizeof line);
        EXPECT_STREQ(line, c.line) << c.name;
    }
    EXPECT_EQ(lineupslottext(0), 1777);
    EXPECT_EQ(lineupslottext(5), 2458);
    EXPECT_EQ(lineupslottext(16), 2478);
    EXPECT_EQ(lineupslottext(17), 0);
    EXPECT_EQ(lineupslottext(-1), 0);
}

#ifdef VAROVM_GAME_DIR

struct LineupPanels : screenrig::Rig {
    void SetUp() override
    {
        Rig::SetUp();
        resetteammodel();
        setreplaymode(0);
    }
    void TearDown() override
    {
        resetteammodel();
        setreplaymode(0);
        gametype = GAMETYPE_FRIENDLYMATCH;
        runstate = RUNSTATE_STAY;
        setreturnreason(0);
        setclassiccount(1);
        setcurrentclassic(0);
        Rig::TearDown();
    }
    std::string line(const char* screen, char side, char kind, int n) const
    {
        char name[8];
        std::snprintf(name, sizeof name, "%c%c%02d", side, kind, n);
        const LayoutObject* o = object(screen, name);
        return o ? text(name) : "<missing>";
    }
    // The launch screen entered for the game type with the list's two teams.
    void launch(const char* screen, GameType type, int left, int right)
    {
        setleftindex(left);
        setrightindex(right);
        gametype = type;
        gotoscreen(screen);
        ASSERT_EQ(top(), screen);
    }
    // Whether the text is one of the team's three names, in any case.
    static bool isteamname(const std::string& shown, const TeamInfo& team)
    {
        const std::pair<const char*, size_t> names[] = {{team.fullname, sizeof team.fullname},
                                                        {team.medname, sizeof team.medname},
                                                        {team.shortname, sizeof team.shortname}};
        for (const auto& [field, size] : names) {
            std::string name(field, strnlen(field, size));
            while (!name.empty() && name.back() == ' ')
                name.pop_back();
            if (!name.empty() && strcasecmp(name.c_str(), shown.c_str()) == 0)
                return true;
        }
        return false;
    }
    // The sheet's player of a formation slot, as the panel writes him.
    static std::string sheetline(int team, int slot)
    {
        setmanagedteam(team);
        reloadmanagedsheet();
        const TacticSheet* sheet = getteamsheet(0);
        PlayerInfo p{};
        if (!sheet->places[slot].active || !dbgetplayer(&p, sheet->places[slot].player))
            return "<none>";
        char text[32];
        lineupplayerline(p, text, sizeof text);
        return text;
    }
};

TEST_F(LineupPanels, AFriendlyLaunchShowsBothSheetsKeeperFirst)
{
    launch("feflow16", GAMETYPE_FRIENDLYMATCH, 3, 5);
    for (const auto& [side, index] : {std::pair{'l', 3}, std::pair{'r', 5}}) {
        SCOPED_TRACE(side);
        const int team = getteamid(index);
        TeamInfo info{};
        ASSERT_TRUE(dbgetteam(&info, team));
        EXPECT_TRUE(isteamname(text(side == 'l' ? "tmlt" : "tmrt"), info)) << text(side == 'l' ? "tmlt" : "tmrt");
        // The keeper heads the panel.
        EXPECT_EQ(line("feflow16", side, 'p', 0), sheetline(team, 0));
        EXPECT_EQ(line("feflow16", side, 's', 0), getfetextbyid(1777));
        for (int n = 0; n < 11; n++)
            EXPECT_NE(line("feflow16", side, 'p', n), "") << n;
    }
}

TEST_F(LineupPanels, APracticeLaunchFillsOnlyTheRightPanel)
{
    launch("feflow52", GAMETYPE_PRACTICEMATCH, 4, 4);
    EXPECT_EQ(runstate, RUNSTATE_MATCH);
    EXPECT_EQ(text("tmlt"), "");
    EXPECT_EQ(line("feflow52", 'l', 'p', 0), "");
    EXPECT_NE(text("tmrt"), "");
    EXPECT_EQ(line("feflow52", 'r', 'p', 0), sheetline(getteamid(4), 0));
}

// The demo match's launch shows the two teams the attract mode set up, sets
// nothing up itself and leaves the friendly list as it was.
TEST_F(LineupPanels, TheDemoLaunchShowsTheTeamsSetUpForIt)
{
    const int left = getteamid(1), right = getteamid(3);
    ASSERT_TRUE(setupfriendly(left, right));
    launch("feflow52", GAMETYPE_DEMOMATCH, 7, 8);
    // The player's own choice stays for the friendly screen.
    EXPECT_EQ(getleftindex(), 7);
    EXPECT_EQ(getrightindex(), 8);
    EXPECT_EQ(getteamcount(), FRIENDLY_TEAMS);
    EXPECT_EQ(line("feflow52", 'l', 'p', 0), sheetline(left, 0));
    EXPECT_EQ(line("feflow52", 'r', 'p', 0), sheetline(right, 0));
    EXPECT_EQ(tourgetsetup(0)->team->id, left);
    EXPECT_EQ(gametype, GAMETYPE_DEMOMATCH);
}

// A team that can field only nine (eleven players, two of them suspended)
// shows them from the top and clears the two lines at the bottom.
TEST_F(LineupPanels, AShortSheetClearsItsLinesFromTheBottom)
{
    const int team = getteamid(2);
    TeamInfo info{};
    ASSERT_TRUE(dbgetteam(&info, team));
    ASSERT_EQ(info.club, 0) << "a national side releases its players";
    for (int i = info.squadcount - 1; i >= 11; i--)
        ASSERT_TRUE(dbtransferplayer(info.squad[i], team, 0)) << i;
    ASSERT_TRUE(dbgetteam(&info, team));
    ASSERT_EQ(info.squadcount, 11);
    for (int i : {9, 10}) {
        PlayerStats stats{};
        dbgetplayerstats(&stats, info.squad[i]);
        stats.suspension = 1;
        ASSERT_TRUE(dbsetplayerstats(&stats, info.squad[i], dbfindstats(info.squad[i])));
    }
    // Every line written first, so that a cleared one shows it.
    for (const char* kind : {"lp%02d", "ls%02d"})
        for (int n = 0; n < 11; n++) {
            char name[8];
            std::snprintf(name, sizeof name, kind, n);
            setobjecttext(object("feflow16", name), "x");
        }
    launch("feflow16", GAMETYPE_FRIENDLYMATCH, 2, 6);
    for (int n = 0; n < 9; n++) {
        EXPECT_NE(line("feflow16", 'l', 'p', n), "x") << n;
        EXPECT_NE(line("feflow16", 'l', 'p', n), "") << n;
    }
    for (int n = 9; n < 11; n++) {
        EXPECT_EQ(line("feflow16", 'l', 'p', n), "") << n;
        EXPECT_EQ(line("feflow16", 'l', 's', n), "") << n;
    }
}

// The classic match is played from its screens: the classic controllers'
// "fe08" leads through the movie screen to the line-ups, which set the
// match up with the classic sides and ask for it.
TEST_F(LineupPanels, TheClassicLineupsStartTheClassicMatch)
{
    setclassiccount(1);
    setcurrentclassic(0);
    gametype = GAMETYPE_CLASSICMATCH;
    gotoscreen("feflow90");
    turns(2);
    press("fe91");
    ASSERT_EQ(top(), "feflow91");
    press("fe08");
    for (int i = 0; i < 10 && top() != "feflow93"; i++)
        turn();
    ASSERT_EQ(top(), "feflow93");
    EXPECT_EQ(runstate, RUNSTATE_MATCH);
    EXPECT_EQ(gametype, GAMETYPE_CLASSICMATCH);
    EXPECT_EQ(getreturnreason(), 9);
    const ClassicMatch& match = getclassicmatch(0);
    int left = 0, right = 0;
    ASSERT_TRUE(getfriendlyteams(&left, &right));
    EXPECT_EQ(left, match.left);
    EXPECT_EQ(right, match.right);
    EXPECT_EQ(line("feflow93", 'l', 'p', 0), sheetline(match.left, 0));
    EXPECT_EQ(line("feflow93", 'r', 'p', 0), sheetline(match.right, 0));
    for (const char* name : {"llls", "rrrs", "ltlb", "ltrb", "rtlb", "rtrb", "ffff", "bbbb"})
        EXPECT_TRUE(hidden(name)) << name;
    EXPECT_EQ(text("llls"), "0");
}

#endif

}  // namespace
