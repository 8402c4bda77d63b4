/*
 * Fills the left and right team panels and runs the pre-match and classic screens, which try to
 * start their match from their own enter functions. A team record comes from the database or from
 * a loaded replay; fillpanel makes that team the managed one, then walks the team model's list to
 * write names and positions. The managed team is shared state, so after both panels it is the
 * right-hand side's. The enter functions then set the match up and call startlaunchedmatch only if
 * that succeeded.
 */
#include "fe/screens/lineups.h"

#include <cstdio>
#include <cstring>

#include "audio/fespeech.h"
#include "db/database.h"
#include "fe/engine/feentry.h"
#include "fe/engine/layoutobject.h"
#include "fe/engine/objectcore.h"
#include "fe/engine/festrings.h"
#include "fe/engine/screens.h"
#include "fe/gametype.h"
#include "fe/screens/compsetup.h"
#include "fe/screens/compstate.h"
#include "fe/screens/launchscreens.h"
#include "fe/screens/screencodes.h"
#include "fe/screens/teamlists.h"
#include "fe/screens/teammodel.h"
#include "fe/screens/tourscreens.h"
#include "fe/viewer/viewer.h"
#include "present/rendersetup.h"
#include "present/replayctl.h"

namespace {

constexpr int LINEUP_LINES = 11;
constexpr int LINEUP_SET = 0;   // the places of set 1
constexpr int RETURN_AFTERCLASSIC = 9;

// The position each formation slot shows on a line-up.
constexpr int LINEUP_SLOTTEXTS[DB_SQUADPLACES] = {1777, 1778, 1779, 1780, 1781, 2458, 1783, 2461, 2463,
                                                  2464, 2466, 1788, 1789, 2473, 2475, 2476, 2478};

// Left then right. They outlive a single screen: launchmessage sets them, and the two enter
// functions below reset them to 0.
int32_t lineupsidewords[2];

bool showingsavedreplay()
{
    return getreplaymode() == REPLAYMODE_SAVED;
}

// The replay's team record of a side: the database's record as it was
// (its id among it).
TeamInfo replayteam(int side)
{
    // Starts zeroed, so a side without a render record yields id 0 and an empty name. The record
    // must hold at least sizeof team bytes.
    TeamInfo team{};
    if (const uint8_t* bytes = getteamrender(side))
        std::memcpy(&team, bytes, sizeof team);
    return team;
}

void setlinetext(ScreenRecord* screen, char kind, int side, int line, const char* text)
{
    char name[16];
    std::snprintf(name, sizeof name, "%c%c%02d", side == 0 ? 'l' : 'r', kind, line);
    setobjecttext(findobjectnamed(screen, name), text);
}

// One side's panel: the name, the eleven lines from the team model's list
// (the sheet's players first, so the lines of a short sheet are cleared
// from the bottom up), the flag.
void fillpanel(ScreenRecord* screen, int side, const TeamInfo& team, bool classic)
{
    fitteamname(findobjectnamed(screen, side == 0 ? "tmlt" : "tmrt"), &team, TEAMNAME_FITWIDTH);
    // The team and its sheet have to be in place before getteamlistentry is asked below, or the
    // lines would come from the team managed before.
    setmanagedteam(team.id);
    reloadmanagedsheet();
    const bool replay = showingsavedreplay();
    // A replay may hold fewer than eleven players. The count is kept within 0 to 11, and lines
    // from count upwards are not touched.
    int count = replay ? getteamplayercount(side) : LINEUP_LINES;
    if (count < 0 || count > LINEUP_LINES)
        count = count < 0 ? 0 : LINEUP_LINES;
    int filled = 0;
    for (int k = 0; k < count; k++) {
        const TeamListEntry* entry = getteamlistentry(k);
        if (!entry || entry->place[LINEUP_SET] < 0) {
            setlinetext(screen, 'p', side, count - 1 - (k - filled), "");
            setlinetext(screen, 's', side, count - 1 - (k - filled), "");
            continue;
        }
        PlayerInfo player{};
        if (replay) {
            // The replay's player is taken by list position k, not by the entry's player number.
            // If there is no record the name stays empty and the line shows as blank.
            if (const uint8_t* bytes = getplayerrender(side, k))
                std::memcpy(&player, bytes, sizeof player);
        } else {
            dbgetplayer(&player, entry->player);
        }
        char line[DB_PLAYERNAME + 4];
        lineupplayerline(player, line, sizeof line);
        setlinetext(screen, 'p', side, filled, line);
        setlinetext(screen, 's', side, filled, getfetextbyid(lineupslottext(entry->place[LINEUP_SET])));
        filled++;
    }
    LayoutObject* flag = findobjectnamed(screen, side == 0 ? "shdl" : "shdr");
    if (classic)
        loadclassicpicture(flag, team.id);
    else
        loadflagpicture(flag, getflagpicture(team.id));
}

void showsidewords(ScreenRecord* screen)
{
    char text[16];
    std::snprintf(text, sizeof text, "%i", int(lineupsidewords[0]));
    setobjecttext(findobjectnamed(screen, "llls"), text);
    std::snprintf(text, sizeof text, "%i", int(lineupsidewords[1]));
    setobjecttext(findobjectnamed(screen, "rrrs"), text);
}

void hidelaunchextras(ScreenRecord* screen)
{
    // The side words' labels are among these, so the numbers written by showsidewords are set but
    // not seen. Names a layout lacks are passed over.
    for (const char* name : {"llls", "rrrs", "ltlb", "ltrb", "rtlb", "rtrb", "ffff", "bbbb"})
        if (LayoutObject* o = findobjectnamed(screen, name))
            hideobject(o);
}

}  // namespace

void lineupplayerline(const PlayerInfo& player, char* out, int size)
{
    char name[DB_PLAYERNAME + 1];
    // The precision bounds the read, so a name that fills its field without a closing zero is
    // still handled.
    std::snprintf(name, sizeof name, "%.*s", DB_PLAYERNAME, player.name);
    const char* blank = std::strchr(name, ' ');
    // "Ab Cd Ef" becomes "A.Cd Ef", and "Ab" alone becomes "A.Ab". An empty name puts a zero byte
    // first, so the result reads as an empty string.
    std::snprintf(out, size_t(size), "%c.%s", name[0], blank ? blank + 1 : name);
}

int lineupslottext(int slot)
{
    return slot >= 0 && slot < DB_SQUADPLACES ? LINEUP_SLOTTEXTS[slot] : 0;
}

void getlaunchsidewords(int32_t words[2])
{
    words[0] = lineupsidewords[0];
    words[1] = lineupsidewords[1];
}

void setlaunchsidewords(int32_t left, int32_t right)
{
    lineupsidewords[0] = left;
    lineupsidewords[1] = right;
}

void filllineup(ScreenRecord* screen, int side)
{
    TeamInfo team{};
    if (showingsavedreplay())
        team = replayteam(side);
    else
        dbgetteam(&team, getteamid(side == 0 ? getleftindex() : getrightindex()));
    fillpanel(screen, side, team, false);
}

void showlineups(ScreenRecord* screen)
{
    if (gametype != GAMETYPE_PRACTICEMATCH)
        filllineup(screen, 0);
    filllineup(screen, 1);
}

void fillclassiclineups(ScreenRecord* screen)
{
    TeamInfo teams[2]{};
    if (showingsavedreplay()) {
        teams[0] = replayteam(0);
        teams[1] = replayteam(1);
        setfixedmatchteams(teams[0].id, teams[1].id);
    } else {
        int left = 0, right = 0;
        getfriendlyteams(&left, &right);
        dbgetteam(&teams[0], left);
        dbgetteam(&teams[1], right);
    }
    fillpanel(screen, 0, teams[0], true);
    fillpanel(screen, 1, teams[1], true);
}

void prematchenter(ScreenRecord* screen)
{
    freeviewerscene(VIEWER_MASCOT);
    fespeechclearmarks();
    showlineups(screen);
    cleardrawfirst();
    lineupsidewords[0] = lineupsidewords[1] = 0;
    // The result is held back so that the labels and the viewer are dealt with before the match is
    // asked for.
    const int prepared =
        preparecompetitionmatch(getteamid(getleftindex()), getteamid(getrightindex()));
    preparematchknowledge();
    showsidewords(screen);
    hidelaunchextras(screen);
    freeviewerscene(VIEWER_MASCOT);
    // Without a fixture to play the screen stays, asking the run loop for nothing.
    if (prepared)
        startlaunchedmatch();
}

void prematchmessage(ScreenRecord*, int32_t, void*) {}

void classiclineupsenter(ScreenRecord* screen)
{
    freeviewerscene(VIEWER_MASCOT);
    preparematchknowledge();
    fillclassiclineups(screen);
    lineupsidewords[0] = lineupsidewords[1] = 0;
    showsidewords(screen);
    // Only a match to be played sets the return reason; a saved replay leaves it as it was.
    if (!showingsavedreplay())
        setreturnreason(RETURN_AFTERCLASSIC);
    hidelaunchextras(screen);
    // Comes after fillclassiclineups, which for a replay has just made the replay's two teams the
    // fixed-match teams.
    const int prepared = setupclassicmatch();
    freeviewerscene(VIEWER_MASCOT);
    // For a saved replay startlaunchedmatch returns at once, since the replay list has already set
    // the run state.
    if (prepared)
        startlaunchedmatch();
}

void classiclineupsmessage(ScreenRecord*, int32_t, void*) {}
