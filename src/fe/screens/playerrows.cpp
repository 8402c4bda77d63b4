// The five-row player list of the takers, marking and positions pages: each
// row a composite picture of the player's number, name, position, one chosen
// attribute, his status and his cards.
#include <cstdio>
#include <cstring>

#include "fe/engine/festrings.h"
#include "fe/engine/objectcore.h"
#include "fe/objects/label.h"
#include "fe/objects/picture.h"
#include "fe/objects/scrollbar.h"
#include "fe/screens/playereditor.h"
#include "fe/screens/playerpages.h"
#include "fe/screens/screencodes.h"
#include "fe/screens/teammodel.h"
#include "match/matchstate.h"
#include "fe/engine/feentry.h"

namespace {

// Draws a sliding window of five team-list entries as composite pictures and handles the controls
// that move it. The caller's PlayerRows holds the window state. setupplayerrows clamps its top and
// sets the scroll bar's range, so it has to run before scroll bar input is passed on. A column
// step or a scroll then changes that state and redraws through drawplayerrows, which gets each
// player from teamentryplayer, out of either the database or the running match.
constexpr int ROWFONT = 1, ROWCOLOUR = 1, ROWHILITE = 2;

// The status texts: in the sheet, and out with either availability counter.
enum : int { TEXT_ROWINSHEET = 1217, TEXT_ROWOUTFIRST = 3018, TEXT_ROWOUTSECOND = 3017 };

// A caller passes either a text id with null text, or id 0 with literal text; null leaves the
// item's own text empty.
void rowtext(LayoutObject* row, int x, int16_t textid, const char* text)
{
    PictureTextItem t{};
    t.x = x;
    t.y = 2;
    t.font = ROWFONT;
    t.colour = ROWCOLOUR;
    t.hilitecolour = ROWHILITE;
    t.textid = textid;
    if (text)
        std::snprintf(t.text, sizeof t.text, "%s", text);
    addpicturetext(row, &t);
}

void rownumber(LayoutObject* row, int x, int value)
{
    PictureNumberItem n{};
    n.x = x;
    n.y = 2;
    n.value = value;
    n.font = ROWFONT;
    n.colour = ROWCOLOUR;
    n.hilitecolour = ROWHILITE;
    addpicturenumber(row, &n);
}

void rowshape(LayoutObject* row, int x, const char* name)
{
    PictureShapeItem s{};
    s.x = x;
    s.y = 2;
    s.shape = makefourcc(name);
    addpictureshape(row, &s);
}

}  // namespace

// The entry's player field is read two ways: as an index 0..19 into the managed side's arrays
// during a match, and as a database player id otherwise. On 0 the outputs are not to be used: the
// in-match failures return before writing to them.
int teamentryplayer(int entry, PlayerInfo* info, PlayerStats* stats)
{
    const TeamListEntry* e = getteamlistentry(entry);
    if (!e)
        return 0;
    if (getfemode() == FEMODE_PAGESMATCH) {
        const MatchTeamSetup& side = matchstate.teamsetup[getmanagedteam() & 1];
        if (e->player < 0 || e->player >= 20 || !side.players[e->player])
            return 0;
        *info = *side.players[e->player];
        // A player without a stats record still counts as found, with every counter at zero.
        if (side.stats[e->player])
            *stats = *side.stats[e->player];
        else
            *stats = PlayerStats{};
        return 1;
    }
    *info = PlayerInfo{};
    *stats = PlayerStats{};
    // The lookup that also takes the managed team comes first; the plain one by id runs only when
    // that returns 0.
    if (!dbsetplayernumber(info, e->player, getmanagedteamid()) && !dbgetplayer(info, e->player))
        return 0;
    dbgetplayerstats(stats, e->player);
    return 1;
}

void drawplayerrows(ScreenRecord* screen, const PlayerRows& rows)
{
    char name[8];
    for (int r = 0; r < PLAYERROWS; r++) {
        std::snprintf(name, sizeof name, "pr%02d", r);
        LayoutObject* row = findobjectnamed(screen, name);
        if (!row || row->type != PICTURE_TYPE)
            continue;
        // Clearing comes before the player lookup, so a row past the end of the list turns blank
        // instead of keeping its previous player.
        clearpictureitems(row);
        const int entry = rows.top + r;
        auto* picture = reinterpret_cast<PictureObject*>(row);
        picture->selected = entry == rows.selected ? 1 : 0;
        row->state |= OBJSTATE_REDRAW;
        PlayerInfo info;
        PlayerStats stats;
        if (!teamentryplayer(entry, &info, &stats))
            continue;
        const TeamListEntry* e = getteamlistentry(entry);
        // No null check is needed here, because teamentryplayer has just succeeded on the same
        // entry. A negative slot means the player has no place in the sheet, and the row then
        // shows his own position instead of the slot's.
        const int slot = e->place[0];
        char playername[DB_PLAYERNAME + 1];
        std::snprintf(playername, sizeof playername, "%.*s", DB_PLAYERNAME, info.name);
        rownumber(row, 2, info.shirt);
        rowtext(row, 28, 0, playername);
        rowtext(row, 150, int16_t(slot >= 0 ? slotpositiontext(slot) : playerpositiontext(info.position)), nullptr);
        rownumber(row, 200, skillshown(info.skills[attributeskill(rows.column)]));
        int status = 0;
        // Later tests override earlier ones: absence beats suspension, which beats a place in the
        // sheet. A player in slot 3 with both counters set shows TEXT_ROWOUTSECOND; one with none
        // of the three shows "-".
        if (slot >= 0)
            status = TEXT_ROWINSHEET;
        if (stats.suspension)
            status = TEXT_ROWOUTFIRST;
        if (stats.absence)
            status = TEXT_ROWOUTSECOND;
        rowtext(row, 240, int16_t(status), status ? nullptr : "-");
        int cautions = stats.cautions, sendoffs = stats.sendoffs;
        if (getfemode() == FEMODE_PAGESMATCH && e->player >= 0 && e->player < 20) {
            const uint8_t flags = matchstate.teamrecords[getmanagedteam() & 1].players[e->player].recflags;
            // Cards from the running match are added to the stored totals for display only. Flags
            // 0x0E, for example, add two cautions and one sending-off.
            cautions += (flags & 0x02 ? 1 : 0) + (flags & 0x04 ? 1 : 0);
            sendoffs += flags & 0x08 ? 1 : 0;
        }
        rowshape(row, 270, "yell");
        rownumber(row, 284, cautions);
        rowshape(row, 294, "redc");
        rownumber(row, 308, sendoffs);
    }
}

void setupplayerrows(ScreenRecord* screen, PlayerRows& rows)
{
    int sheet = 0;
    for (int i = 0; i < getteamlistcount(); i++)
        if (getteamlistentry(i)->kind == TEAMENTRY_SHEET)
            sheet++;
    // The last top position that still fills all rows: 16 sheet players give 11, showing entries
    // 11..15. Five or fewer give 0, so the list cannot scroll.
    const int maximum = sheet > PLAYERROWS ? sheet - PLAYERROWS : 0;
    if (rows.top > maximum)
        rows.top = maximum;
    if (LayoutObject* bar = findobjectnamed(screen, "sbar")) {
        setscrollbarmax(bar, maximum);
        setscrollbarpos(bar, rows.top);
    }
    drawplayerrows(screen, rows);
}

void showattributelabel(ScreenRecord* screen, int column)
{
    if (LayoutObject* label = findobjectnamed(screen, "attb"))
        setlabeltextid(label, attributelabel(column));
}

void stepattributecolumn(ScreenRecord* screen, PlayerRows& rows, int step)
{
    // Adding TEAM_ATTRIBUTES first keeps the remainder from going negative: column 0 stepped by -1
    // wraps to the last column.
    rows.column = (rows.column + step + TEAM_ATTRIBUTES) % TEAM_ATTRIBUTES;
    showattributelabel(screen, rows.column);
    drawplayerrows(screen, rows);
}

int playerrowentry(ScreenRecord* screen, const PlayerRows& rows, const void* object)
{
    char name[8];
    for (int r = 0; r < PLAYERROWS; r++) {
        std::snprintf(name, sizeof name, "pr%02d", r);
        // The null test stops a null object from matching a row picture the screen lacks. A
        // matching row beyond the end of the list also gives -1.
        if (object && findobjectnamed(screen, name) == object)
            return rows.top + r < getteamlistcount() ? rows.top + r : -1;
    }
    return -1;
}

int playerrowsobject(ScreenRecord* screen, PlayerRows& rows, const LayoutObject* object)
{
    if (!object)
        return 0;
    switch (object->name) {
    case fourcc("ab00"):
        stepattributecolumn(screen, rows, -1);
        return 1;
    case fourcc("ab01"):
        stepattributecolumn(screen, rows, 1);
        return 1;
    case fourcc("sbar"):
        // The position is taken as it is, relying on the maximum that setupplayerrows gave the
        // bar.
        rows.top = getscrollbarpos(object);
        drawplayerrows(screen, rows);
        return 1;
    default:
        return 0;
    }
}
