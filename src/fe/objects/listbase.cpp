/*
 * Runs the shared behaviour of lists: which item is current, which rows are in view and what the
 * pointer does to them. Pointer moves and the bound scroll bar both end in setlistcurrent, which
 * scrolls, redraws and sends 'lstS'; a release sends 'lstC'. Rows are drawn through the list
 * type's drawitem, and mouse events pass to its click if it has one. initlistbase clears both
 * callbacks, so a list type must set its own after calling it.
 */
#include "fe/objects/listbase.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "fe/engine/layouts.h"
#include "fe/engine/objectcore.h"
#include "fe/engine/screens.h"
#include "fe/objects/scrollbar.h"
#include "fe/objects/widgetkit.h"

namespace {

constexpr int32_t CODE_LSTS = 0x6C737453;   // 'lstS'
constexpr int32_t CODE_LSTC = 0x6C737443;   // 'lstC'

// A list without a row height cannot place rows: it draws none and ignores
// the pointer, and says so once.
bool listhasrows(LayoutObject* o)
{
    ListBase* l = aslistbase(o);
    if (l->rowheight)
        return true;
    if (!l->norowswarned) {
        l->norowswarned = 1;
        char name[5];
        std::fprintf(stderr, "list %s: no ROWHEIGHT, so no rows are drawn or hit\n", widgetnametext(o->name, name));
    }
    return false;
}

// The bound scroll bar's pointer moves set the list's current item.
void listfollowsbar(LayoutObject* list, LayoutObject* bar)
{
    // Only the list changes here; the position came from the bar, so it is not synced back.
    setlistcurrent(list, getscrollbarpos(bar));
}

}  // namespace

void initlistbase(LayoutObject* o)
{
    ListBase* l = aslistbase(o);
    o->draw = drawlistbase;
    o->hover = hoverlistbase;
    o->mouse = mouselistbase;
    l->count = 0;
    l->top = l->current = l->pressed = LIST_NONE;
    l->scrollbar = 0;
    l->drawitem = nullptr;
    l->click = nullptr;
}

uint8_t parselistkey(LayoutObject* o, const LayStatement* st)
{
    ListBase* l = aslistbase(o);
    if (std::strcmp(st->key, "ROWHEIGHT") == 0) {
        const int32_t h = parsedecimal(st->value);
        checklayout(h >= 1 && h <= 255);
        l->rowheight = uint8_t(h);
    } else if (std::strcmp(st->key, "SCROLLBARPANEID") == 0) {
        l->scrollbar = parsewidgetname(st->value);
    } else if (std::strcmp(st->key, "HILITABLE") == 0) {
        if (parsedecimal(st->value) != 0)
            o->state |= LIST_HILITABLE;
    } else {
        return 0;
    }
    return 1;
}

void showlistbase(LayoutObject* o)
{
    ListBase* l = aslistbase(o);
    // The item count survives a show, but the current item and the window do not.
    l->top = l->current = l->pressed = LIST_NONE;
    if (!l->scrollbar)
        return;
    LayoutObject* bar = findfeobject(o->screen, l->scrollbar);
    if (!bar || bar->type != SCROLLBAR_TYPE) {
        char name[5], barname[5];
        std::fprintf(stderr, "list %s: its scroll bar %s is not on its screen; it has none\n",
                     widgetnametext(o->name, name), widgetnametext(l->scrollbar, barname));
        // With the name cleared, synclistscrollbar skips the bar and later shows do not report it
        // again.
        l->scrollbar = 0;
        return;
    }
    bindscrollbarowner(bar, o, listfollowsbar);
}

int32_t getlistvisiblerows(const LayoutObject* o)
{
    const ListBase* l = aslistbase(o);
    return l->rowheight ? o->height / l->rowheight : 0;
}

int32_t getlistrowat(const LayoutObject* o, int32_t y)
{
    const ListBase* l = aslistbase(o);
    if (!l->rowheight)
        return LIST_NONE;
    // With top 4 and 16 pixel rows, a pointer 35 pixels down gives 2 + 4 = item 6. The count is
    // not looked at, so a short list can give an item past its end, which setlistcurrent clamps.
    const int32_t r = (y - o->y) / l->rowheight + l->top;
    return r >= l->top && r <= l->top + getlistvisiblerows(o) - 1 ? r : LIST_NONE;
}

void setlistcurrent(LayoutObject* o, int32_t r)
{
    ListBase* l = aslistbase(o);
    if (l->count <= 0)
        return;
    r = std::clamp<int32_t>(r, 0, l->count - 1);
    if (r == l->current)
        return;
    const int32_t previous = l->current;
    l->current = int16_t(r);
    // A list of no whole row still keeps its current item in view.
    const int32_t rows = std::max<int32_t>(getlistvisiblerows(o), 1);
    // Without a highlight the current item is also the top one, so each change scrolls.
    if (r < l->top || !(o->state & LIST_HILITABLE)) {
        l->top = int16_t(r);
        redrawwidget(o);
    } else if (r >= l->top + rows) {
        // Scrolls just far enough to make the item the last row: with top 0 and 5 rows, item 7
        // gives top 3.
        l->top = int16_t(r - rows + 1);
        redrawwidget(o);
    } else {
        invalidatelistrow(o, previous);
        invalidatelistrow(o, r);
    }
    sendfemessage(o->screen, CODE_LSTS, o);
}

void invalidatelistrow(LayoutObject* o, int32_t r)
{
    const ListBase* l = aslistbase(o);
    if (r == LIST_NONE)
        return;
    const int32_t rowy = o->y + (r - l->top) * l->rowheight;
    // A row that would hang over the bottom edge is not drawn by drawlistbase, so it needs no
    // redraw.
    if (rowy > o->y + o->height - l->rowheight)
        return;
    feinvalidate(o->x, int16_t(rowy), int16_t(o->x + o->width), int16_t(rowy + l->rowheight));
}

void synclistscrollbar(LayoutObject* o)
{
    const ListBase* l = aslistbase(o);
    if (!l->scrollbar)
        return;
    LayoutObject* bar = findfeobject(o->screen, l->scrollbar);
    if (!bar || bar->type != SCROLLBAR_TYPE)
        return;
    if (o->state & LIST_HILITABLE)
        setscrollbarmax(bar, l->count - 1);
    else
        setscrollbarmax(bar, l->count - getlistvisiblerows(o) - 1);
    setscrollbarpos(bar, l->current);
}

void drawlistbase(LayoutObject* o)
{
    const ListBase* l = aslistbase(o);
    if (l->count <= 0 || !listhasrows(o) || !l->drawitem || l->top < 0)
        return;
    // A list shorter than its window stops at its last item: 7 items with top 4 and 5 rows draw 4
    // to 6.
    const int32_t last = std::min<int32_t>(l->top + getlistvisiblerows(o) - 1, l->count - 1);
    for (int32_t i = l->top; i <= last; i++)
        l->drawitem(o, i, o->x, o->y + (i - l->top) * l->rowheight);
}

void hoverlistbase(LayoutObject* o, int8_t gained, int16_t, int16_t y)
{
    ListBase* l = aslistbase(o);
    if (!gained || l->count <= 0 || !listhasrows(o))
        return;
    const int32_t r = getlistrowat(o, y);
    if (r != LIST_NONE && r != l->current) {
        setlistcurrent(o, r);
        synclistscrollbar(o);
    }
    invalidatelistrow(o, l->pressed);
}

void mouselistbase(LayoutObject* o, int8_t pressed, int16_t x, int16_t y)
{
    ListBase* l = aslistbase(o);
    if (l->count <= 0 || !listhasrows(o))
        return;
    hoverlistbase(o, 1, x, y);
    // The hover call comes first so that the press lands on the item under the pointer. Outside
    // the rows current stays as it was, so click can get the earlier item or LIST_NONE.
    l->pressed = l->current;
    if (l->click)
        l->click(o, l->pressed, pressed, x, y);
    if (pressed)
        return;
    // Must come before the clear, since invalidatelistrow ignores LIST_NONE.
    invalidatelistrow(o, l->pressed);
    l->pressed = LIST_NONE;
    sendfemessage(o->screen, CODE_LSTC, o);
}
