/*
 * Draws a list whose rows are texts named by id in the layout. The STRINGS key fills the id array
 * and the row count, showing the list measures its font, and the shared list code calls
 * drawstringrow for the rows. Keys not known here go on to parselistkey.
 */
#include <cstring>

#include "fe/engine/fefonts.h"
#include "fe/engine/feres.h"
#include "fe/engine/festrings.h"
#include "fe/engine/layouts.h"
#include "fe/objects/lists.h"
#include "fe/objects/widgetkit.h"
#include "lib/gfx/text.h"

namespace {

StringListObject* asstringlist(LayoutObject* o)
{
    return reinterpret_cast<StringListObject*>(o);
}

void drawstringrow(LayoutObject* o, int32_t item, int32_t x, int32_t y)
{
    const StringListObject* s = asstringlist(o);
    if (!s->items)
        return;
    setfefont(s->font);
    // Disabled wins over current. The mask holds the first 32 rows only, and the test on item
    // keeps the shift within its width, so later rows are never drawn as disabled.
    const int colour = (item < 32 && (s->disabledmask >> item & 1)) ? s->colours[2]
                       : item == s->list.current                     ? s->colours[1]
                                                                     : s->colours[0];
    setfecolour(colour);
    // Centres the text in its row: a row of 20 and a text of 12 add 4.
    fortextxy(getfetextbyid(s->items[item]), x, y + (s->list.rowheight - s->textheight) / 2);
}

void showstringlist(LayoutObject* o)
{
    StringListObject* s = asstringlist(o);
    showlistbase(o);
    s->list.top = s->list.current = 0;
    o->state |= LIST_HILITABLE;
    // The font must be selected before the height is measured, since drawstringrow centres with
    // this value.
    setfefont(s->font);
    s->textheight = uint8_t(gettextheight());
}

// STRINGS: a count, then that many text ids.
void parsestringitems(StringListObject* s, const char* value)
{
    const char* p = value;
    char field[LAYVALUE_SIZE];
    parsedelimited(&p, ',', field, sizeof field);
    const int32_t count = parsedecimal(field);
    // The count has to fit the list's 16-bit field, and an array already present would be lost if
    // it were replaced. For "3,101,102,103" the array holds the three ids after the count.
    checklayout(count >= 0 && count <= INT16_MAX && !s->items);
    if (count)
        s->items = static_cast<int32_t*>(fealloc(int32_t(count * sizeof(int32_t)), 0));
    for (int32_t i = 0; i < count; i++) {
        parsedelimited(&p, ',', field, sizeof field);
        s->items[i] = parsedecimal(field);
    }
    s->list.count = int16_t(count);
}

}  // namespace

LayoutObject* createstringlist()
{
    auto* s = static_cast<StringListObject*>(feallocobject(sizeof(StringListObject)));
    if (!s)
        return nullptr;
    // Comes before the lines below so that the base set-up cannot overwrite this list's own
    // handlers.
    initlistbase(&s->list.header);
    s->list.header.show = showstringlist;
    s->list.drawitem = drawstringrow;
    s->colours[0] = 1;
    s->colours[1] = 2;
    s->colours[2] = 5;
    s->font = 1;
    return &s->list.header;
}

uint8_t parsestringlistkey(LayoutObject* o, const LayStatement* st)
{
    StringListObject* s = asstringlist(o);
    if (std::strcmp(st->key, "STRINGS") == 0)
        parsestringitems(s, st->value);
    else if (std::strcmp(st->key, "NORMALCOLOUR") == 0)
        s->colours[0] = uint8_t(parsenumber(st->value));
    else if (std::strcmp(st->key, "HILITECOLOUR") == 0)
        s->colours[1] = uint8_t(parsenumber(st->value));
    else if (std::strcmp(st->key, "DISABLECOLOUR") == 0)
        s->colours[2] = uint8_t(parsenumber(st->value));
    else if (std::strcmp(st->key, "FONTID") == 0)
        s->font = uint8_t(parsenumber(st->value));
    else
        return parselistkey(o, st);
    return 1;
}
