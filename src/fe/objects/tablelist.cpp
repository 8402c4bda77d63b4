/*
 * Shows rows of numbers read straight from records that belong to the caller. settablelistcount
 * makes the empty rows, settablelistrow fills them one by one, and drawtablerow looks up names and
 * decodes the record bytes each time a row is drawn. Hiding the list drops its rows, so they have
 * to be set again for the next use.
 */
#include "fe/objects/tablelist.h"

#include <cstdio>
#include <cstring>

#include "db/database.h"
#include "fe/engine/fefonts.h"
#include "fe/engine/feres.h"
#include "fe/engine/layouts.h"
#include "fe/objects/widgetkit.h"

namespace {

TableListObject* astable(LayoutObject* o)
{
    return reinterpret_cast<TableListObject*>(o);
}

// Frees the two arrays but not the records they point to. Clearing the pointers and the count
// allows repeated calls and leaves no row to draw.
void freetablerows(TableListObject* t)
{
    if (t->ids)
        fefree(t->ids);
    if (t->records)
        fefree(t->records);
    t->ids = nullptr;
    t->records = nullptr;
    t->list.count = 0;
}

uint32_t tablebyte(const uint8_t* r, int at)
{
    return r[at];
}

// Reads the low byte first: 0x2C followed by 0x01 gives 300.
uint32_t tableword(const uint8_t* r, int at)
{
    return uint32_t(r[at]) | uint32_t(r[at + 1]) << 8;
}

void drawtablerow(LayoutObject* o, int32_t item, int32_t x, int32_t y)
{
    const TableListObject* t = astable(o);
    setfefont(t->font);
    setfecolour(t->colours[0]);
    const int32_t texty = y + t->hotspots[0];
    const uint8_t* r = t->records[item];
    // Without a record the id names a database list, and its top bit is masked off: 0x8005 looks
    // up list 5.
    if (!r) {
        DbListRecord list{};
        if (dbgetlist(&list, t->ids[item] & 0x7FFF))
            drawfetext(list.name, x + t->hotspots[1], texty);
        return;
    }
    TeamInfo team{};
    // An unknown team leaves the name blank, but its numbers are still drawn.
    if (dbgetteam(&team, t->ids[item]))
        drawfetext(team.fullname, x + t->hotspots[2], texty);
    // The order here is the column order and pairs with hotspots 3 to 9. The highest byte read is
    // 13, so a record needs at least 14 bytes.
    const uint32_t values[7] = {tablebyte(r, 3),  tablebyte(r, 4),  tablebyte(r, 7), tablebyte(r, 6),
                                tableword(r, 12), tableword(r, 10), tablebyte(r, 8)};
    for (int i = 0; i < 7; i++) {
        char text[12];
        std::snprintf(text, sizeof text, "%u", values[i]);
        drawfetext(text, x + t->hotspots[3 + i], texty);
    }
}

void showtablelist(LayoutObject* o)
{
    showlistbase(o);
}

void hidetablelist(LayoutObject* o)
{
    TableListObject* t = astable(o);
    freetablerows(t);
    t->list.top = LIST_NONE;
}

}  // namespace

LayoutObject* createtablelist()
{
    auto* t = static_cast<TableListObject*>(feallocobject(sizeof(TableListObject)));
    if (!t)
        return nullptr;
    initlistbase(&t->list.header);
    t->list.header.type = TABLELIST_TYPE;
    t->list.header.show = showtablelist;
    t->list.header.hide = hidetablelist;
    t->list.drawitem = drawtablerow;
    t->font = 2;
    t->colours[0] = 1;
    t->colours[1] = 2;
    return &t->list.header;
}

uint8_t parsetablelistkey(LayoutObject* o, const LayStatement* st)
{
    TableListObject* t = astable(o);
    if (std::strcmp(st->key, "FONTID") == 0) {
        t->font = int16_t(parsedecimal(st->value));
    } else if (std::strcmp(st->key, "TEXTCOLOUR") == 0) {
        parsewidgetshorts(st->value, t->colours, 2);
    } else if (std::strcmp(st->key, "HOTSPOTS") == 0) {
        parsewidgetshorts(st->value, t->hotspots, TABLELIST_HOTSPOTS);
    } else {
        return parselistkey(o, st);
    }
    return 1;
}

// Replaces all rows. A negative count or one beyond 16 bits gives an empty list. New rows have id
// 0 and no record until settablelistrow fills them.
void settablelistcount(LayoutObject* o, int32_t n)
{
    TableListObject* t = astable(o);
    freetablerows(t);
    if (n < 0 || n > INT16_MAX)
        n = 0;
    if (n > 0) {
        t->ids = static_cast<uint16_t*>(fealloc(int32_t(n * sizeof(uint16_t)), 0));
        t->records = static_cast<const uint8_t**>(fealloc(int32_t(n * sizeof(const uint8_t*)), 0));
        for (int32_t i = 0; i < n; i++) {
            t->ids[i] = 0;
            t->records[i] = nullptr;
        }
    }
    t->list.count = int16_t(n);
    t->list.top = t->list.current = 0;
    redrawwidget(o);
    // Runs last, once the new count and top are in place.
    synclistscrollbar(o);
}

// Keeps the record pointer without copying, so the record must outlive the row. The id is cut to
// 16 bits, and no redraw is asked for here.
void settablelistrow(LayoutObject* o, int32_t index, int32_t id, const uint8_t* record)
{
    TableListObject* t = astable(o);
    if (index < 0 || index >= t->list.count) {
        std::fprintf(stderr, "settablelistrow: row %d is not among the %d rows\n", index, t->list.count);
        return;
    }
    t->ids[index] = uint16_t(id);
    t->records[index] = record;
}
