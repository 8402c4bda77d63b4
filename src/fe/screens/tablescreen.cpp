/*
 * Shows the group table one group at a time and speaks a summary of the players' standing. Entry
 * advances the competition, copies the rows of the eight groups into one static state and then
 * draws and speaks from that copy, so advance, snapshot, drawing and speech have to keep this
 * order. The group buttons change just the shown group and redraw from the same copy. The forward
 * button picks the next screen by the competition's format, and messages not handled here go on to
 * competitioncommand.
 */
#include "fe/screens/tablescreen.h"

#include <cstdio>
#include <cstring>

#include "audio/fespeech.h"
#include "db/competition.h"
#include "db/database.h"
#include "fe/engine/feentry.h"
#include "fe/objects/label.h"
#include "fe/objects/langpicture.h"
#include "fe/screens/compsetup.h"
#include "fe/screens/compstate.h"
#include "fe/screens/launchscreens.h"
#include "fe/screens/laterscreens.h"
#include "fe/screens/teamframe.h"
#include "fe/screens/mainmenu.h"
#include "fe/screens/screencodes.h"
#include "fe/screens/statsscreen.h"
#include "fe/screens/screenflags.h"
#include "fe/screens/teamlists.h"
#include "fe/screens/tourscreens.h"

namespace {

constexpr int TABLE_GROUPS = 8;
constexpr int TABLE_ROWS = 4;
constexpr int TABLE_SPEECHMIN = 7;  // players a team needs for the summary to speak of it
// Text ids by group index, in a table because they are not consecutive: group 5 has 514 and group
// 6 has 3800.
constexpr int GROUP_TEXTS[TABLE_GROUPS] = {509, 510, 511, 512, 513, 514, 3800, 3801};

struct TableScreen {
    int shown;
    bool entered;
    int pictureindex;
    TableRow snapshot[TABLE_GROUPS][TABLE_ROWS];
    int summaryrange;
} table = {0, false, 0, {}, -1};

// Writes one number into the field whose name the format builds from the row, so "ssp%01i" with
// row 2 addresses "ssp2". The 12 characters of text just hold the longest int, -2147483648, and
// its terminator.
void settablefield(ScreenRecord* screen, const char* format, int row, int value)
{
    char name[16], text[12];
    std::snprintf(name, sizeof name, format, row);
    std::snprintf(text, sizeof text, "%i", value);
    setobjecttext(findobjectnamed(screen, name), text);
}

void showgroup(ScreenRecord* screen, int group)
{
    filltablerows(screen, group);
    showgroupname(screen, group);
    invalidateobject(findobjectnamed(screen, "back"));
}

// Whether the group has played all its fixtures; a knock-out table always
// counts as complete.
bool groupcomplete(int group)
{
    if (getcompetitionformat() == 2)
        return true;
    const CompStage* s = getcompetitionview().stage;
    if (!s || group < 0 || group >= COMP_GROUPS)
        return false;
    return s->groups[group].fixturesplayed == s->groups[group].fixturecount;
}

// The standings line by the games played and the last result.
int playedrange(const TableRow& row, int team, int position, bool complete)
{
    int own = 0, other = 0;
    gethumanscore(&own, &other);
    // The result indexes the three-entry tables below: after one game, lost 1 to 3, it is 1 and
    // the range is 11.
    const int result = own > other ? 0 : own < other ? 1 : 2;  // won, lost, drawn
    Competition* c = getcompetition();
    switch (row.played) {
    case 1: {
        static const int ranges[3] = {5, 11, 8};
        return ranges[result];
    }
    case 2: {
        if (tourgetteamstage(c, team))
            return 14;
        if (tourtestresult(c, team, 2))
            return 13;
        if (tourtestresult(c, team, 1)) {
            static const int ranges[3] = {4, 10, 7};
            return ranges[result];
        }
        static const int ranges[3] = {6, 12, 9};
        return ranges[result];
    }
    case 3:
        switch (position) {
        case 0:
        case 1:
            // In the top two places a complete group gives a fixed range, 15 for the first and 16
            // for the second; otherwise the stage test and the last result decide.
            if (complete)
                return position == 0 ? 15 : 16;
            if (tourgetteamstage(c, team))
                return 17;
            {
                static const int ranges[3] = {4, 10, 30};
                return ranges[result];
            }
        case 2: return 17;
        case 3: return 18;
        default: return -1;
        }
    default:
        return -1;
    }
}

void tablespeech()
{
    if (!iscompetitionspeech())
        return;
    fespeechopen();
    // The summary is spoken while the screen is unmarked; the mark set afterwards keeps later
    // entries silent for as long as it stands.
    if (!fespeechscreenmarked("feflow35"))
        speaktablesummary();
    fespeechmarkscreen("feflow35");
}

}  // namespace

void cleartablefirstentry()
{
    table.entered = false;
}

int gettableshowngroup()
{
    return table.shown;
}

TableRow gettablesnapshot(int group, int row)
{
    if (group < 0 || group >= TABLE_GROUPS || row < 0 || row >= TABLE_ROWS)
        return TableRow{};
    return table.snapshot[group][row];
}

int gettablesummaryrange()
{
    return table.summaryrange;
}

void takesnapshot()
{
    for (int g = 0; g < TABLE_GROUPS; g++)
        for (int r = 0; r < TABLE_ROWS; r++)
            if (!gettablerow(g, r, &table.snapshot[g][r]))
                table.snapshot[g][r] = TableRow{};
}

void filltablerows(ScreenRecord* screen, int group)
{
    if (group < 0 || group >= TABLE_GROUPS)
        return;
    char name[16];
    for (int r = 0; r < TABLE_ROWS; r++) {
        const TableRow& row = table.snapshot[group][r];
        std::snprintf(name, sizeof name, "ssn%01i", r);
        if (LayoutObject* label = findobjectnamed(screen, name)) {
            TeamInfo team;
            // An empty place (team 0) and a team the database does not find both get a blank name,
            // while the number fields are still written, as zeros for a zeroed row.
            if (row.team && dbgetteam(&team, row.team))
                fitteamname(label, &team, TEAMNAME_FITWIDTH);
            else
                setobjecttext(label, "");
            settextcolourof(label, ishumanteam(row.team) ? 1 : 0);
        }
        settablefield(screen, "ssp%01i", r, row.played);
        settablefield(screen, "ssw%01i", r, row.won);
        settablefield(screen, "ssd%01i", r, row.drawn);
        settablefield(screen, "ssl%01i", r, row.lost);
        settablefield(screen, "sst%01i", r, row.points);
        settablefield(screen, "ssf%01i", r, row.goalsfor);
        settablefield(screen, "ssa%01i", r, row.goalsagainst);
    }
}

void showgroupname(ScreenRecord* screen, int group)
{
    if (LayoutObject* label = findobjectnamed(screen, "gpnm"); label && group >= 0 && group < TABLE_GROUPS)
        setobjecttextid(label, GROUP_TEXTS[group]);
}

void speaktablesummary()
{
    // Reset first, so that a return before the range is chosen leaves -1 and not the range of an
    // earlier summary.
    table.summaryrange = -1;
    fespeechopen();
    fespeechclearslots();
    fespeechclearcandidates();
    const int team = gethumanteam();
    if (tourcountsquad(team) < TABLE_SPEECHMIN)
        return;
    const int group = findteamgroup(team), position = findteamrow(team);
    if (group < 0 || group >= TABLE_GROUPS || position < 0 || position >= TABLE_ROWS)
        return;
    const TableRow& row = table.snapshot[group][position];
    fespeechsetslot(0, FESPEECH_TEAMNAME, team);
    fespeechaddcandidates(position, 2);
    // A pick counts from 1, with 0 or less for none, so the slot gets the pick minus 1.
    if (const int picked = fespeechpickcandidate(); picked > 0)
        fespeechsetslot(1, FESPEECH_STANDINGS, picked - 1);
    // The position's candidates have to go before those of the range are added, or the second pick
    // could choose among them again.
    fespeechclearcandidates();
    if (getroundkind() != ROUND_GROUP)
        return;
    table.summaryrange = playedrange(row, team, position, groupcomplete(group));
    if (table.summaryrange < 0)
        return;
    fespeechaddcandidates(table.summaryrange, 2);
    const int picked = fespeechpickcandidate();
    if (picked <= 0)
        return;
    fespeechsetslot(2, FESPEECH_STANDINGS, picked - 1);
    fespeechplay();
}

void tableenter(ScreenRecord* screen)
{
    setpopupowner(screen);
    const int format = getcompetitionformat();
    // Counters 1 to 16 give picture 0, 17 to 32 give 1 and 33 to 48 give 2; an index outside the
    // three falls back to the first picture. Later entries keep the index until the first-entry
    // flag is cleared.
    if (format == 1) {
        // Truncated towards zero: a counter of 0 gives the first picture.
        if (!table.entered)
            table.pictureindex = (getstagegroupcounter() - 1) / 16;
        static const char* const pictures[3] = {"stg1", "stg2", "stg3"};
        const int i = table.pictureindex;
        setstagepictureid(makefourcc(pictures[i >= 0 && i < 3 ? i : 0]));
    }
    advancecompetition();
    table.entered = true;
    // The advance may end the group phase (the other groups' last fixtures
    // come after the players' last match): from here on the table works in
    // the format the competition is in now, so that the knock-out phase it
    // has just reached is opened below and the hub's next fixture is the
    // players', not the group fixture the computer decided last.
    const int now = getcompetitionformat();
    // In the knock-out format with no table pending, the old snapshot and shown group are kept.
    // The copy has to be made before the second advance at the end, which moves the competition on
    // again.
    if (now != 2 || iscompetitiontablepending()) {
        takesnapshot();
        // The players' team in no group opens on the first group.
        const int group = gethumangroup();
        table.shown = group >= 0 && group < TABLE_GROUPS ? group : 0;
    }
    showgroup(screen, table.shown);
    startmascot(screen);
    tablespeech();
    setscheduleorigin("feflow35");
    setstatsreturnscreen("feflow35");
    hideifcompetitionlocked(screen, "fe42");
    if (now == 2) {
        clearcompetitiontablepending();
        advancecompetition();
    }
}

void tabletick(ScreenRecord* screen)
{
    animatemascot(screen);
}

void tablemessage(ScreenRecord* screen, int32_t code, void* param)
{
    if (param && code == FEMSG_BUTTONCLICK) {
        switch (static_cast<const LayoutObject*>(param)->name) {
        case fourcc("nglt"):
            // Adding 7 before the modulo steps back without a negative value: from group 0 to 7,
            // from 3 to 2.
            table.shown = (table.shown + TABLE_GROUPS - 1) % TABLE_GROUPS;
            showgroup(screen, table.shown);
            return;
        case fourcc("ngrt"):
            table.shown = (table.shown + 1) % TABLE_GROUPS;
            showgroup(screen, table.shown);
            return;
        case fourcc("frwd"):
            sethubbackground();
            closespeechandmascot();
            switch (getcompetitionformat()) {
            case 1:
                // When the competition is over, the pending table is cleared before the advance,
                // and tourstart runs before the next screen opens; otherwise the screen changes
                // with the competition as it stands.
                if (iscompetitionover()) {
                    clearcompetitiontablepending();
                    advancecompetition();
                    tourstart(getcompetition());
                    gotoscreen("feflow27");
                } else {
                    gotoscreen("feflow20");
                }
                break;
            case 2:
                setmovieafter("feflow24", 3, 1);
                gotoscreen("feflow56");
                break;
            default:
                break;
            }
            return;
        default:
            break;
        }
    }
    competitioncommand(screen, code, param, closespeechandmascot);
}
