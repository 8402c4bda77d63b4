/*
 * Keeps a list of team rows as 16-bit values and draws each as a button with the team's name, on
 * top of the shared list base. The row count has to be set before the items: setting it allocates
 * a fresh array, and items outside it are refused. The row drawing, the mark functions and the
 * query for the current row all read that array. Hiding the list frees it, so a screen has to fill
 * the list again after each hide.
 */
#include "fe/objects/teamlist.h"

#include <cstdio>
#include <cstring>

#include "db/database.h"
#include "fe/engine/fefonts.h"
#include "fe/engine/feres.h"
#include "fe/engine/layouts.h"
#include "fe/objects/widgetkit.h"
#include "lib/gfx/text.h"

namespace {

TeamListObject* asteams(LayoutObject* o)
{
    return reinterpret_cast<TeamListObject*>(o);
}
const TeamListObject* asteams(const LayoutObject* o)
{
    return reinterpret_cast<const TeamListObject*>(o);
}

// Pointer and count are cleared together: a second call does nothing, and with count 0 the index
// checks in this file refuse every access.
void freeteamitems(TeamListObject* t)
{
    if (t->items)
        fefree(t->items);
    t->items = nullptr;
    t->list.count = 0;
}

void drawteamrow(LayoutObject* o, int32_t item, int32_t x, int32_t y)
{
    const TeamListObject* t = asteams(o);
    const uint16_t value = t->items[item];
    const bool current = item == t->list.current;
    if (!t->simple) {
        // A row that is both pressed and current shows the pressed shape, as that test comes
        // first.
        const char* button = item == t->list.pressed ? "btnd" : current ? "btnh" : "btnn";
        drawwidgetshape(findwidgetshape(t->shapeslot, makefourcc(button)), x, y);
        if (value & TEAMLIST_MARK)
            drawwidgetshape(findwidgetshape(t->shapeslot, makefourcc("bbit")), x + t->hotspots[2],
                            y + t->hotspots[3]);
    }
    TeamInfo team{};
    // A team the database can't supply leaves its button, and any mark, drawn without a name.
    if (!dbgetteam(&team, value & 0x7FFF))
        return;
    setfefont(t->font);
    setfecolour(t->colours[current && !t->simple ? 1 : 0]);
    fortextxy(team.fullname, x + t->hotspots[0], y + t->hotspots[1]);
}

void showteamlist(LayoutObject* o)
{
    acquirefeshape(asteams(o)->shapeslot);
    showlistbase(o);
}

// The items go with the shape, so getteamlistcurrent gives -1 until the list is filled again.
void hideteamlist(LayoutObject* o)
{
    TeamListObject* t = asteams(o);
    releasefeshape(t->shapeslot);
    freeteamitems(t);
    t->list.top = LIST_NONE;
}

}  // namespace

LayoutObject* createteamlist()
{
    auto* t = static_cast<TeamListObject*>(feallocobject(sizeof(TeamListObject)));
    if (!t)
        return nullptr;
    initlistbase(&t->list.header);
    t->list.header.type = TEAMLIST_TYPE;
    t->list.header.show = showteamlist;
    t->list.header.hide = hideteamlist;
    t->list.drawitem = drawteamrow;
    t->shapeslot = -1;
    t->font = 2;
    t->colours[0] = 1;
    t->colours[1] = 2;
    return &t->list.header;
}

uint8_t parseteamlistkey(LayoutObject* o, const LayStatement* st)
{
    TeamListObject* t = asteams(o);
    if (parsewidgetshapekey(st, &t->shapeslot))
        return 1;
    if (std::strcmp(st->key, "FONTID") == 0) {
        t->font = int16_t(parsedecimal(st->value));
    } else if (std::strcmp(st->key, "TEXTCOLOUR") == 0) {
        parsewidgetshorts(st->value, t->colours, 2);
    } else if (std::strcmp(st->key, "HOTSPOTS") == 0) {
        parsewidgetshorts(st->value, t->hotspots, 4);
    } else if (std::strcmp(st->key, "SIMPLELIST") == 0) {
        // The key alone switches this on; its value is not read.
        t->simple = 1;
    } else {
        return parselistkey(o, st);
    }
    return 1;
}

void setteamlistcount(LayoutObject* o, int32_t n)
{
    TeamListObject* t = asteams(o);
    freeteamitems(t);
    // The count is stored in 16 signed bits, so 1 to 32767 is accepted and anything else leaves
    // the list empty. The old items are already gone by then, even if the count is unchanged.
    if (n <= 0 || n > INT16_MAX) {
        t->list.top = LIST_NONE;
    } else {
        t->items = static_cast<uint16_t*>(fealloc(int32_t(n * sizeof(uint16_t)), 0));
        // A row not yet set reads as team 0, unmarked.
        std::memset(t->items, 0, size_t(n) * sizeof(uint16_t));
        t->list.top = t->list.current = 0;
        t->list.count = int16_t(n);
        redrawwidget(o);
    }
    synclistscrollbar(o);
}

void setteamlistitem(LayoutObject* o, int32_t index, int32_t team, int32_t marked)
{
    TeamListObject* t = asteams(o);
    if (index < 0 || index >= t->list.count) {
        std::fprintf(stderr, "setteamlistitem: item %d is not among the %d items\n", index, t->list.count);
        return;
    }
    // Team 300 (0x012C) with a mark is stored as 0x812C. Only the low 15 bits of the team are
    // kept, so -1 would read back as 32767.
    t->items[index] = uint16_t((team & 0x7FFF) | (marked ? TEAMLIST_MARK : 0));
}

int32_t getteamlistcurrent(const LayoutObject* o, int32_t* marked)
{
    const TeamListObject* t = asteams(o);
    const int32_t c = t->list.current;
    if (c < 0 || c >= t->list.count) {
        if (marked)
            *marked = 0;
        return -1;
    }
    if (marked)
        *marked = (t->items[c] & TEAMLIST_MARK) ? 1 : 0;
    return t->items[c] & 0x7FFF;
}

void markteamlistcurrent(LayoutObject* o, int32_t on)
{
    TeamListObject* t = asteams(o);
    const int32_t c = t->list.current;
    if (c < 0 || c >= t->list.count)
        return;
    // Only the top bit changes: 0x012C becomes 0x812C and back, and the team stays the same.
    t->items[c] = uint16_t(on ? t->items[c] | TEAMLIST_MARK : t->items[c] & ~TEAMLIST_MARK);
}
