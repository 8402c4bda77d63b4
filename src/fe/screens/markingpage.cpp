// The man-marking page of the pause menu: the user picks an opponent to be
// man-marked and the match names the player who marks him. While the page
// is open the working area holds the opposing side, so that the pitch
// picture and the list show the opponents.
#include <cstdio>

#include "fe/engine/objectcore.h"
#include "fe/objects/label.h"
#include "fe/objects/scrollbar.h"
#include "fe/screens/playerpages.h"
#include "fe/screens/teamframe.h"
#include "fe/screens/teammodel.h"
#include "match/matchstate.h"
#include "match/squad.h"
#include "shell/langstrings.h"
#include "fe/engine/feentry.h"

namespace {

constexpr int STRING_MARKEDBY = 69;
constexpr uint32_t NOMARKER = 255;
constexpr int TEXT_LOSECHANGES = 1327;

// State shared by the page's functions; markingenter resets it apart from rows.column. The two
// squad indices count in different squads: marked in side 1 - own, marker in side own.
struct Marking {
    int own = 0;             // the managed side
    PlayerRows rows{0, 0, -1};
    int row = -1;            // the opponent entry picked
    int marked = -1;         // the opponent's squad index, -1 none
    uint32_t marker = NOMARKER;
    uint16_t entered = TAKER_NONE;   // the target when the page opened
} marking;

bool inmatch()
{
    return getfemode() == FEMODE_PAGESMATCH;
}

// out needs room for at least one character. It stays empty for an index outside 0 to 19 or an
// unfilled place, and the precision ends the read after DB_PLAYERNAME characters.
void markingname(int side, int squadindex, char* out, size_t size)
{
    out[0] = 0;
    if (squadindex < 0 || squadindex >= 20)
        return;
    const PlayerInfo* p = matchstate.teamsetup[side & 1].players[squadindex];
    if (p)
        std::snprintf(out, size, "%.*s", DB_PLAYERNAME, p->name);
}

void showmarking(ScreenRecord* screen)
{
    const bool shown = marking.marker != NOMARKER && marking.marked >= 0;
    char name[DB_PLAYERNAME + 1] = "";
    if (shown)
        markingname(1 - marking.own, marking.marked, name, sizeof name);
    setlabeltextbyname(screen, fourcc("mm00"), name);
    name[0] = 0;
    if (shown)
        markingname(marking.own, int(marking.marker), name, sizeof name);
    setlabeltextbyname(screen, fourcc("mm02"), name);
    if (LayoutObject* link = findobjectnamed(screen, "mm01")) {
        const char* text = getlangstring(STRING_MARKEDBY);
        setlabeltext(link, text ? text : "");
        if (shown)
            showobject(link);
        else
            hideobject(link);
    }
}

// The own side's record gets the target and goes to the match, which names
// the marker; the working area then holds the opponents again.
void commitmarkingtarget(uint16_t target)
{
    if (!inmatch())
        return;
    // The target is kept in the own side's record, so that side is managed and loaded before it is
    // set. The marker is asked for after the commit, when the match has the new target.
    setmanagedteam(marking.own);
    loadteamsheet(marking.own, getteamrecord());
    aisetmarkingtarget(*getteamrecord(), target);
    committeamsheet();
    marking.marker = aigetkeyplayer(marking.own);
    // Target 7 with marker 4 gives marked 7; target 7 with marker 255 gives -1, and showmarking
    // then blanks both names and hides the link text.
    marking.marked = marking.marker == NOMARKER || target == TAKER_NONE ? -1 : target;
    setmanagedteam(1 - marking.own);
    loadteamsheet(1 - marking.own, getteamrecord());
}

void drawmarkingpage(ScreenRecord* screen)
{
    drawformation(screen);
    setupplayerrows(screen, marking.rows);
}

// Called ahead of gototeamhub on the page's ways out, so that the hub finds the user's side
// managed again. Outside a match the page never switched sides.
void backtoownside()
{
    if (inmatch())
        setmanagedteam(marking.own);
}

void undomarking(ScreenRecord* screen)
{
    // Commits the target held at entry, so that the match names a marker for it again. The
    // opponents are loaded once more after the restore, ahead of the redraw that shows them.
    commitmarkingtarget(marking.entered);
    showmarking(screen);
    restoresheets();
    if (inmatch())
        loadteamsheet(1 - marking.own, getteamrecord());
    clearpicks();
    marking.row = -1;
    marking.rows.top = 0;
    marking.rows.selected = -1;
    drawmarkingpage(screen);
}

void pickmarkedplayer(ScreenRecord* screen, int entry)
{
    // The opponents' goalkeeper is never man-marked.
    if (entry <= 0 || !inmatch())
        return;
    const TeamListEntry* e = getteamlistentry(entry);
    if (!e)
        return;
    // The squad index is read out before the commit, which reloads the working area twice, so that
    // nothing later depends on e. The list position is kept separately, for the highlighted row.
    const int player = e->player;
    commitmarkingtarget(uint16_t(player));
    marking.row = entry;
    marking.rows.selected = entry;
    showmarking(screen);
    clearpicks();
    setfirstpick(player);
    drawmarkingpage(screen);
    marksheetchanged();
}

}  // namespace

void markingenter(ScreenRecord* screen)
{
    // In a match the mask makes own 0 or 1, so that 1 - own is the other side; outside one it
    // keeps the full team number.
    marking.own = inmatch() ? getmanagedteam() & 1 : getmanagedteam();
    marking.rows = PlayerRows{0, marking.rows.column, -1};
    marking.row = -1;
    marking.marked = -1;
    marking.marker = NOMARKER;
    marking.entered = TAKER_NONE;
    if (inmatch()) {
        setmanagedteam(1 - marking.own);
        loadteamsheet(1 - marking.own, getteamrecord());
    }
    backupsheets();
    clearpicks();
    selectmanagedteam(screen, 0);
    drawmarkingpage(screen);
    showattributelabel(screen, marking.rows.column);
    if (inmatch()) {
        // The working area already holds the opponents, so the own side's target is read from a
        // separate copy.
        SquadRecord own;
        aigetsquadcopy(&own, marking.own);
        marking.entered = aimarkingtarget(own);
        marking.marker = aigetkeyplayer(marking.own);
        if (marking.marker != NOMARKER && marking.entered != TAKER_NONE)
            marking.marked = marking.entered;
    }
    showmarking(screen);
    showteambackground(screen);
}

void markingmessage(ScreenRecord* screen, int32_t code, void* param)
{
    // A command's param points to a number, not to a layout object, so it is not cast to one.
    LayoutObject* object = code == FEMSG_COMMAND ? nullptr : static_cast<LayoutObject*>(param);
    switch (code) {
    case ANSWER_TEAMUNDO:
        undomarking(screen);
        return;
    case ANSWER_TEAMDISCARD:
        undomarking(screen);
        backtoownside();
        gototeamhub();
        return;
    case CODE_SCROLL:
        playerrowsobject(screen, marking.rows, object);
        return;
    case FEMSG_BUTTONCLICK:
    case 0:
        break;
    default:
        // Global commands and everything else are not this page's.
        return;
    }
    if (!object)
        return;
    // Rows are tried before the named buttons. Entry 0 ends here too, though pickmarkedplayer
    // ignores it, so a click on the goalkeeper changes nothing.
    const int entry = playerrowentry(screen, marking.rows, object);
    if (entry >= 0) {
        pickmarkedplayer(screen, entry);
        return;
    }
    switch (object->name) {
    // Leaves without a question, since the pick went to the match when its row was clicked; gobk
    // offers to discard it.
    case fourcc("gofd"):
        backtoownside();
        gototeamhub();
        return;
    case fourcc("gobk"):
        if (issheetchanged()) {
            askteamquestion(screen, ANSWER_TEAMDISCARD, TEXT_LOSECHANGES, 0);
            return;
        }
        backtoownside();
        gototeamhub();
        return;
    case fourcc("tmf3"):
        if (issheetchanged())
            askteamquestion(screen, ANSWER_TEAMUNDO, TEXT_LOSECHANGES, 0);
        return;
    default:
        playerrowsobject(screen, marking.rows, object);
        return;
    }
}
