// The set-piece takers page: nine roles, each naming the player who takes
// it, picked from the five-row list.
#include <cstdio>
#include <cstring>

#include "fe/engine/objectcore.h"
#include "fe/engine/feentry.h"
#include "fe/objects/picture.h"
#include "fe/objects/scrollbar.h"
#include "fe/screens/playereditor.h"
#include "fe/screens/playerpages.h"
#include "fe/screens/screencodes.h"
#include "fe/screens/teamframe.h"
#include "fe/screens/teammodel.h"

namespace {

// Stored slot by screen row: row 0 shows slot 3 and row 2 slot 0, while rows 4 to 8 match their
// slots. Roles are read and written through this table, and each slot has to appear once.
constexpr int takerslots[TAKER_ROWS] = {3, 2, 0, 1, 4, 5, 6, 7, 8};
// In screen row order, like takerslots, so the two tables have to be reordered together.
constexpr int16_t takerroletexts[TAKER_ROWS] = {985, 986, 988, 987, 989, 3013, 3014, 3015, 3016};

struct Takers {
    PlayerRows rows{0, 0, -1};
    uint16_t savepoint[TAKER_ROWS];   // the holders at the last save point, by stored slot
} takers;

void keeptakersavepoint()
{
    std::memcpy(takers.savepoint, getteamrecord()->roles, sizeof takers.savepoint);
}

// Returns the player behind the selected entry, or -1 for no entry, which callers test as a
// negative value.
int selectedtakerplayer()
{
    const TeamListEntry* e = getteamlistentry(takers.rows.selected);
    return e ? e->player : -1;
}

// The name of a player of the managed team ("" for none).
void takerplayername(int player, char* out, size_t size)
{
    out[0] = 0;
    for (int i = 0; i < getteamlistcount(); i++)
        if (getteamlistentry(i)->player == player) {
            PlayerInfo info;
            PlayerStats stats;
            // The precision stops the read after DB_PLAYERNAME characters, so the name does not
            // need a terminator.
            if (teamentryplayer(i, &info, &stats))
                std::snprintf(out, size, "%.*s", DB_PLAYERNAME, info.name);
            return;
        }
}

// Rebuilds the role rows from the team record. The picture items are cleared and added again, or
// each redraw would pile new ones on the old.
void drawtakerroles(ScreenRecord* screen)
{
    const bool match = getfemode() == FEMODE_PAGESMATCH;
    const int selected = selectedtakerplayer();
    char name[8], player[DB_PLAYERNAME + 1];
    for (int r = 0; r < TAKER_ROWS; r++) {
        std::snprintf(name, sizeof name, "kt%02d", r);
        LayoutObject* row = findobjectnamed(screen, name);
        if (!row || row->type != PICTURE_TYPE)
            continue;
        clearpictureitems(row);
        const int holder = getteamrecord()->roles[takerslots[r]];
        takerplayername(holder, player, sizeof player);
        PictureTextItem t{};
        t.y = 2;
        t.font = 1;
        t.colour = 1;
        t.hilitecolour = 2;
        t.x = match ? 5 : 20;
        std::snprintf(t.text, sizeof t.text, "%s", player);
        addpicturetext(row, &t);
        t.x = match ? 170 : 185;
        // The same item now serves for the role's name: the id is set and the holder's name
        // emptied, so that it does not come along.
        t.textid = takerroletexts[r];
        t.text[0] = 0;
        addpicturetext(row, &t);
        const bool held = selected >= 0 && holder == selected;
        reinterpret_cast<PictureObject*>(row)->selected = held ? 1 : 0;
        if (held) {
            PictureShapeItem s{};
            s.x = match ? 210 : 230;
            s.y = 2;
            s.shape = makefourcc("blkx");
            addpictureshape(row, &s);
        }
        row->state |= OBJSTATE_REDRAW;
    }
}

void takersredisplay(ScreenRecord* screen)
{
    showteamtitle(screen);
    setupplayerrows(screen, takers.rows);
    drawtakerroles(screen);
}

const TeamPage takersframe = {takersredisplay, TEAMPAGE_NOSETS};

// A click on a role row: the selected player takes the role, or, when he
// holds it already, it goes back to its holder at the last save point.
void assigntakerrole(ScreenRecord* screen, int row)
{
    const int player = selectedtakerplayer();
    if (player < 0)
        return;
    // A reference into the team record by stored slot, so a click on row 0 changes slot 3.
    // settakerrole merely answers whether the player may take the row; the write happens here.
    uint16_t& holder = getteamrecord()->roles[takerslots[row]];
    if (holder == player)
        holder = takers.savepoint[takerslots[row]];
    else if (settakerrole(player, row))
        holder = uint16_t(player);
    drawtakerroles(screen);
    marksheetchanged();
}

}  // namespace

// Changes nothing in spite of its name: it answers 1 or 0 for the managed team, and
// assigntakerrole stores the player.
int settakerrole(int player, int row)
{
    return takerroleallowed(*getteamrecord(), player, row);
}

PlayerRows& takersrowsfortests()
{
    return takers.rows;
}

void takersenter(ScreenRecord* screen)
{
    if (getfemode() != FEMODE_PAGESMATCH)
        saveteamlistshadows();
    clearteamedits();
    // Drops the selection, which belongs to the list of the last visit, and keeps the column.
    takers.rows = PlayerRows{0, takers.rows.column, -1};
    showteamtitle(screen);
    drawtakerroles(screen);
    setupplayerrows(screen, takers.rows);
    showattributelabel(screen, takers.rows.column);
    backupsheets();
    // Taken on entry, so a second click on a held role gives back the holder the page opened with.
    keeptakersavepoint();
    showteambackground(screen);
    if (getfemode() != FEMODE_PAGESMATCH)
        hideifcompetitionlocked(screen, "tmf2");
}

void takersmessage(ScreenRecord* screen, int32_t code, void* param)
{
    LayoutObject* object = static_cast<LayoutObject*>(param);
    // A command message carries a number and not an object, so its parameter must not be read as
    // one.
    const uint32_t name = object && code != FEMSG_COMMAND ? object->name : 0;
    if (code == FEMSG_BUTTONCLICK || code == 0) {
        const int entry = playerrowentry(screen, takers.rows, object);
        if (entry >= 0) {
            takers.rows.selected = entry;
            drawplayerrows(screen, takers.rows);
            drawtakerroles(screen);
            return;
        }
        for (int r = 0; r < TAKER_ROWS; r++) {
            char row[8];
            std::snprintf(row, sizeof row, "kt%02d", r);
            if (name == makefourcc(row)) {
                assigntakerrole(screen, r);
                return;
            }
        }
        if (playerrowsobject(screen, takers.rows, object))
            return;
        switch (name) {
        case fourcc("tmf0"):
            if (getfemode() == FEMODE_PAGESMATCH)
                return;
            break;
        // The frame commits the old team's sheet and selects the next team. The selected entry
        // belonged to the old list, so it is dropped before the redraw, and the save point is then
        // taken from the new team.
        case fourcc("lb00"):
        case fourcc("lb01"):
            teampagemessage(screen, code, param, takersframe);
            takers.rows = PlayerRows{0, takers.rows.column, -1};
            takersredisplay(screen);
            keeptakersavepoint();
            backupsheets();
            return;
        default:
            break;
        }
    }
    if (code == CODE_SCROLL && playerrowsobject(screen, takers.rows, object))
        return;
    teampagemessage(screen, code, param, takersframe);
    // The frame has run its save by now, so the holders just saved become the ones a second click
    // returns to.
    if (code == ANSWER_TEAMSAVE)
        keeptakersavepoint();
}

int takerslotofrow(int row)
{
    return row >= 0 && row < TAKER_ROWS ? takerslots[row] : -1;
}

int takerroleallowed(const SquadRecord& squad, int player, int row)
{
    // Rows before TAKER_FIRSTRANKED may share a player freely. From there on a player may hold one
    // row at a time, so one found in any ranked slot is refused, even for the row he holds.
    if (row < TAKER_FIRSTRANKED || row >= TAKER_ROWS)
        return 1;
    for (int r = TAKER_FIRSTRANKED; r < TAKER_ROWS; r++)
        if (squad.roles[takerslots[r]] == player)
            return 0;
    return 1;
}

const ScreenHandlers* playerpagehandlers()
{
    static const ScreenHandlers table[] = {
        {"feflow74", takersmessage, takersenter, nullptr, nullptr},
        {"feflow75", tacticsmessage, tacticsenter, nullptr, nullptr},
        {"feflow76", markingmessage, markingenter, nullptr, nullptr},
        {"feflow79", positionsmessage, positionsenter, positionstick, nullptr},
        {"feflow80", playereditormessage, playereditorenter, nullptr, playereditorleave},
        {nullptr, nullptr, nullptr, nullptr, nullptr},
    };
    return table;
}

const ScreenHandlers* ingameplayerpagehandlers()
{
    // The match's pages share the handlers but have no player editor; the empty row ends the
    // table.
    static const ScreenHandlers table[] = {
        {"igteam74", takersmessage, takersenter, nullptr, nullptr},
        {"igteam75", tacticsmessage, tacticsenter, nullptr, nullptr},
        {"manmarks", markingmessage, markingenter, nullptr, nullptr},
        {"igteam79", positionsmessage, positionsenter, positionstick, nullptr},
        {nullptr, nullptr, nullptr, nullptr, nullptr},
    };
    return table;
}
