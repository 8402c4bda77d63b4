/*
 * Lists fixtures row by row: home team, score or dashes, away team, kick-off time and a tick on
 * unplayed fixtures marked human. The shared list code calls back into drawfixturerow and
 * clickfixturerow with an item number. A screen first sets the count, which makes an array of
 * empty entries, and then puts a fixture pointer into each. The array belongs to the list, the
 * fixtures do not, and hiding the list drops the array, so it has to be filled again afterwards.
 */
#include <cstdio>
#include <cstring>

#include "db/competition.h"
#include "db/database.h"
#include "fe/engine/fefonts.h"
#include "fe/engine/feres.h"
#include "fe/engine/layouts.h"
#include "fe/engine/screens.h"
#include "fe/objects/lists.h"
#include "fe/objects/widgetkit.h"
#include "lib/gfx/alpha.h"
#include "lib/gfx/shapemover.h"
#include "lib/gfx/text.h"

namespace {

constexpr int32_t FIXTURELIST_FIXT = 0x66697874;   // 'fixt'

FixtureListObject* asfixtures(LayoutObject* o)
{
    return reinterpret_cast<FixtureListObject*>(o);
}

// Frees the pointer array but not the fixtures in it. The count goes to 0 with it, so that no item
// number passes the range checks.
void freefixtureitems(FixtureListObject* f)
{
    if (f->items)
        fefree(f->items);
    f->items = nullptr;
    f->list.count = 0;
}

void fixtureteamname(int id, int x, int y)
{
    TeamInfo team{};
    // A team the database does not find leaves its column blank.
    if (dbgetteam(&team, id))
        fortextxy(team.fullname, x, y);
}

void drawfixturerow(LayoutObject* o, int32_t item, int32_t x, int32_t rowy)
{
    const FixtureListObject* f = asfixtures(o);
    // An entry not yet set is null and its row stays empty.
    const Fixture* fixture = f->items ? f->items[item] : nullptr;
    if (!fixture)
        return;
    setfefont(f->font);
    setfecolour(f->colours[0]);
    const int y = rowy + f->rowy;
    fixtureteamname(fixture->hometeam, x + f->homex, y);
    char text[16];
    if (fixture->played)
        std::snprintf(text, sizeof text, "%d-%d", fixture->homegoals, fixture->awaygoals);
    else
        std::snprintf(text, sizeof text, "---");
    fortextxy(text, x + f->middlex, y);
    fixtureteamname(fixture->awayteam, x + f->awayx, y);
    // The score is already drawn, so its buffer can be used again; fixturekickoff writes at most
    // 12 of the 16 bytes.
    fortextxy(fixturekickoff(fixture, text), x + f->timex, y);
    if (fixture->played || !fixture->human)
        return;
    const ShapeHeader* tick = findwidgetshape(f->tickslot, f->tickshape);
    if (!tick)
        return;
    // The tick's position counts from the top of the row, without the rowy offset that the texts
    // get.
    if (widgetsurface8())
        drawtranslatedshape(tick, x + f->tickx, rowy + f->ticky);
    else
        drawalphashape(tick, x + f->tickx, rowy + f->ticky);
}

// A release on the tick column of a fixture still to be played flips
// whether the player's side plays it, in both fixtures of the pair.
void clickfixturerow(LayoutObject* o, int32_t item, int32_t pressed, int32_t x, int32_t)
{
    FixtureListObject* f = asfixtures(o);
    // Everything from the tick column's left edge rightwards counts as the tick; there is no
    // right-hand limit.
    if (pressed || item < 0 || item >= f->list.count || !f->items || x < o->x + f->tickx)
        return;
    Fixture* fixture = f->items[item];
    if (!fixture || fixture->played)
        return;
    setpairvalue(fixture, fixture->human ? 0 : 1);
    invalidatelistrow(o, item);
    // Sent after the change, so a screen that handles the message finds the new value in the
    // fixture.
    sendfemessage(o->screen, FIXTURELIST_FIXT, o);
}

void showfixturelist(LayoutObject* o)
{
    showlistbase(o);
    acquirefeshape(asfixtures(o)->tickslot);
}

void hidefixturelist(LayoutObject* o)
{
    FixtureListObject* f = asfixtures(o);
    freefixtureitems(f);
    f->list.top = LIST_NONE;
    releasefeshape(f->tickslot);
}

}  // namespace

LayoutObject* createfixturelist()
{
    auto* f = static_cast<FixtureListObject*>(feallocobject(sizeof(FixtureListObject)));
    if (!f)
        return nullptr;
    // The list's own handlers are set after the base is initialised, so they stand whatever the
    // base puts there.
    initlistbase(&f->list.header);
    f->list.header.show = showfixturelist;
    f->list.header.hide = hidefixturelist;
    f->list.drawitem = drawfixturerow;
    f->list.click = clickfixturerow;
    f->font = 2;
    f->colours[0] = 1;
    f->colours[1] = 2;
    f->tickslot = -1;
    return &f->list.header;
}

uint8_t parsefixturelistkey(LayoutObject* o, const LayStatement* st)
{
    FixtureListObject* f = asfixtures(o);
    int32_t v[7] = {};
    if (std::strcmp(st->key, "VPATH") == 0)
        return parsewidgetshapekey(st, &f->tickslot);
    if (std::strcmp(st->key, "CHECKFILENAME") == 0)
        f->tickslot = int16_t(registerfeshape(st->value));
    else if (std::strcmp(st->key, "CHECKSHAPEID") == 0)
        f->tickshape = parsewidgetshapeid(st->value);
    else if (std::strcmp(st->key, "FONTID") == 0)
        f->font = uint8_t(parsedecimal(st->value));
    else if (std::strcmp(st->key, "TEXTCOLOUR") == 0) {
        // The present colours go in first, so an entry that parsewidgetnumbers does not fill keeps
        // its setting instead of becoming 0.
        v[0] = f->colours[0];
        v[1] = f->colours[1];
        parsewidgetnumbers(st->value, v, 2);
        f->colours[0] = uint8_t(v[0]);
        f->colours[1] = uint8_t(v[1]);
    } else if (std::strcmp(st->key, "HOTSPOTS") == 0) {
        parsewidgetnumbers(st->value, v, 7);
        // The seven numbers are taken in this order, which differs from the order of the columns:
        // the row's text offset comes first and the tick's y last.
        int16_t* const to[] = {&f->rowy, &f->homex, &f->middlex, &f->awayx, &f->timex, &f->tickx, &f->ticky};
        for (int i = 0; i < 7; i++)
            *to[i] = int16_t(v[i]);
    } else
        return parselistkey(o, st);
    return 1;
}

void setfixturelistcount(LayoutObject* o, int32_t count)
{
    FixtureListObject* f = asfixtures(o);
    // The old array goes first, so a count of 0 or less leaves an empty list.
    freefixtureitems(f);
    // The list keeps its count in 16 bits: 40000 items would be cut to 32767.
    if (count > INT16_MAX)
        count = INT16_MAX;
    if (count > 0) {
        f->items = static_cast<Fixture**>(fealloc(int32_t(count * sizeof(Fixture*)), 0));
        // Cleared entries let drawing and clicks pass over rows that have no fixture yet.
        std::memset(static_cast<void*>(f->items), 0, size_t(count) * sizeof(Fixture*));
        f->list.count = int16_t(count);
    }
    f->list.top = f->list.current = 0;
    o->state |= OBJSTATE_REDRAW;
    // Comes last because the scroll bar has to follow the new count and top row.
    synclistscrollbar(o);
}

void setfixturelistitem(LayoutObject* o, int32_t item, Fixture* fixture)
{
    FixtureListObject* f = asfixtures(o);
    if (!f->items || item < 0 || item >= f->list.count) {
        std::fprintf(stderr, "setfixturelistitem: item %d is not among the %d items\n", item, f->list.count);
        return;
    }
    // Only the pointer is kept, so the fixture must live until the list is hidden or its count set
    // again. No redraw is asked for here.
    f->items[item] = fixture;
}

// The record keeps the hour of the day (0..23): the list shows it in the
// 12-hour form.
const char* fixturekickoff(const Fixture* fixture, char* out)
{
    const int hour = fixture->hour % 24;
    // Hours 0 and 12 both read 12: 0 gives 12:00 AM, 12 gives 12:00 PM and 15 gives 3:00 PM. The
    // caller's buffer must hold 12 bytes.
    const int twelve = hour % 12 == 0 ? 12 : hour % 12;
    std::snprintf(out, 12, "%d:%02d %s", twelve, fixture->minute % 60, hour < 12 ? "AM" : "PM");
    return out;
}
