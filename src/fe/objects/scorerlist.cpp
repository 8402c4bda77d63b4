/*
 * Lists ranked players on top of the shared list code. The list holds only player ids; each row
 * looks up the player, statistics and team when it is drawn. A screen first sets the count, which
 * allocates the ids, and then fills them one by one; hiding frees them, so both steps are needed
 * again after that.
 */
#include <cstdio>
#include <cstring>

#include "db/database.h"
#include "fe/engine/fefonts.h"
#include "fe/engine/feres.h"
#include "fe/engine/layouts.h"
#include "fe/objects/lists.h"
#include "fe/objects/widgetkit.h"
#include "lib/gfx/text.h"

namespace {

ScorerListObject* asscorers(LayoutObject* o)
{
    return reinterpret_cast<ScorerListObject*>(o);
}

// Clears the pointer and the count together, so a second call does nothing and no row is left
// pointing at freed ids.
void freescoreritems(ScorerListObject* s)
{
    if (s->items)
        fefree(s->items);
    s->items = nullptr;
    s->list.count = 0;
}

// Draws one row from its id; x and rowy are the row's corner, to which the HOTSPOTS offsets are
// added. An id the database doesn't know leaves the row blank.
void drawscorerrow(LayoutObject* o, int32_t item, int32_t x, int32_t rowy)
{
    const ScorerListObject* s = asscorers(o);
    if (!s->items)
        return;
    PlayerInfo player{};
    PlayerStats stats{};
    TeamInfo team{};
    const int id = s->items[item];
    if (!dbgetplayer(&player, id))
        return;
    // A player without a statistics record stands with nothing counted.
    dbgetplayerstats(&stats, id);
    setfefont(s->font);
    setfecolour(s->colour);
    const int y = rowy + s->rowy;
    char text[16];
    std::snprintf(text, sizeof text, "%d.", item + 1);
    fortextxy(text, x + s->rankx, y);
    char name[DB_PLAYERNAME + 1];
    // The copy gets a terminator of its own, since a name that fills the whole field would have
    // none.
    std::memcpy(name, player.name, DB_PLAYERNAME);
    name[DB_PLAYERNAME] = 0;
    fortextxy(name, x + s->namex, y);
    // The team comes from the statistics record, not from the player.
    if (dbgetteam(&team, stats.team))
        fortextxy(team.fullname, x + s->teamx, y);
    std::snprintf(text, sizeof text, "%d", s->valuekind ? stats.goals : stats.points);
    fortextxy(text, x + s->valuex, y);
}

void hidescorerlist(LayoutObject* o)
{
    ScorerListObject* s = asscorers(o);
    freescoreritems(s);
    s->list.top = LIST_NONE;
}

}  // namespace

LayoutObject* createscorerlist()
{
    auto* s = static_cast<ScorerListObject*>(feallocobject(sizeof(ScorerListObject)));
    if (!s)
        return nullptr;
    // Must run before the lines below, so that this list's handlers replace whatever the base
    // sets.
    initlistbase(&s->list.header);
    s->list.header.show = showlistbase;
    s->list.header.hide = hidescorerlist;
    s->list.drawitem = drawscorerrow;
    s->font = 2;
    s->colour = 1;
    return &s->list.header;
}

uint8_t parsescorerlistkey(LayoutObject* o, const LayStatement* st)
{
    ScorerListObject* s = asscorers(o);
    int32_t v[5] = {};
    if (std::strcmp(st->key, "VPATH") == 0) {
        int16_t unused = -1;
        return parsewidgetshapekey(st, &unused);
    }
    if (std::strcmp(st->key, "FONTID") == 0)
        s->font = uint8_t(parsedecimal(st->value));
    else if (std::strcmp(st->key, "TEXTCOLOUR") == 0)
        s->colour = uint8_t(parsedecimal(st->value));
    else if (std::strcmp(st->key, "HOTSPOTS") == 0) {
        // The order in the layout is row y, then the x of rank, name, team and value. Numbers left
        // out become 0.
        parsewidgetnumbers(st->value, v, 5);
        int16_t* const to[] = {&s->rowy, &s->rankx, &s->namex, &s->teamx, &s->valuex};
        for (int i = 0; i < 5; i++)
            *to[i] = int16_t(v[i]);
    } else
        return parselistkey(o, st);
    return 1;
}

// Replaces the whole list with count rows of id 0 and goes back to the top. A count of zero or
// less leaves it empty. Any nonzero valuekind shows goals, zero shows points.
void setscorerlistcount(LayoutObject* o, int32_t count, int32_t valuekind)
{
    ScorerListObject* s = asscorers(o);
    freescoreritems(s);
    // The list counts its rows in 16 bits.
    if (count > INT16_MAX)
        count = INT16_MAX;
    if (count > 0) {
        s->items = static_cast<int16_t*>(fealloc(int32_t(count * sizeof(int16_t)), 0));
        std::memset(s->items, 0, size_t(count) * sizeof(int16_t));
        s->list.count = int16_t(count);
    }
    s->valuekind = uint8_t(valuekind ? 1 : 0);
    s->list.top = s->list.current = 0;
    o->state |= OBJSTATE_REDRAW;
    // Comes last because the count and top row must be settled before the scroll bar is matched to
    // them.
    synclistscrollbar(o);
}

// Stores the id without asking for a redraw; setscorerlistcount has already asked for one, so fill
// the rows right after it.
void setscorerlistitem(LayoutObject* o, int32_t item, int32_t player)
{
    ScorerListObject* s = asscorers(o);
    if (!s->items || item < 0 || item >= s->list.count) {
        std::fprintf(stderr, "setscorerlistitem: item %d is not among the %d items\n", item, s->list.count);
        return;
    }
    s->items[item] = int16_t(player);
}
