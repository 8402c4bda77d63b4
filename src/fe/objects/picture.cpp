/*
 * Keeps a small display list inside the object: a screen adds items, which are copied into a fixed
 * store and drawn in the order added. Showing the picture empties the list, so items have to be
 * added after that, and each change asks for a redraw. Hover, update and mouse share the pointer
 * state and turn it into messages to the owning screen, but only for a picture marked clickable.
 */
#include "fe/objects/picture.h"

#include <cstdio>
#include <cstring>

#include "fe/engine/fefonts.h"
#include "fe/engine/feres.h"
#include "fe/engine/festrings.h"
#include "fe/engine/layouts.h"
#include "fe/engine/screens.h"
#include "fe/objects/widgetkit.h"
#include "lib/gfx/text.h"
#include "link/linkplay.h"

namespace {

constexpr int32_t CODE_MDEL = 0x6D64656C;   // 'mdel'

PictureObject* aspicture(LayoutObject* o)
{
    return reinterpret_cast<PictureObject*>(o);
}

int additem(LayoutObject* o, uint32_t kind, const void* item, int32_t size)
{
    PictureObject* p = aspicture(o);
    // Either limit can be reached first. Shapes of 12 bytes run out of entries at 64, numbers of
    // 28 bytes stop at 42 (1176 bytes) and texts of 156 bytes at 7 (1092 bytes).
    if (p->count >= uint32_t(PICTURE_ITEMS) || p->used + size > PICTURE_STORE) {
        char name[5];
        std::fprintf(stderr, "picture %s: item refused, its %u items and %d bytes are full\n",
                     widgetnametext(o->name, name), p->count, p->used);
        return 0;
    }
    std::memcpy(p->store + p->used, item, size_t(size));
    // The entry points into the object's own store, so a PictureObject must not be copied or moved
    // while it has items.
    p->items[p->count] = p->store + p->used;
    p->kinds[p->count] = kind;
    p->count++;
    // Rounds up to a multiple of four so that each item starts aligned; a size of 13 would take
    // 16.
    p->used += (size + 3) & ~3;
    redrawwidget(o);
    return 1;
}

void drawpicturetext(const LayoutObject* o, const char* text, int32_t x, int32_t y, int32_t align, int32_t font,
                     int32_t colour)
{
    if (!text[0])
        return;
    // textpixels is given no font, so the font is set before measuring. For x 100 and a width of
    // 30, align 1 starts the text at 70 and align 2 at 85.
    setfefont(font);
    setfecolour(colour);
    const int32_t w = textpixels(text);
    if (align == 1)
        x -= w;
    else if (align == 2)
        x -= w / 2;
    drawfetext(text, o->x + x, o->y + y);
}

// Takes a hold on the shape file that hidepicture gives back, so the two must stay paired.
void showpicture(LayoutObject* o)
{
    PictureObject* p = aspicture(o);
    p->count = 0;
    p->used = 0;
    p->selected = 0;
    p->pointerover = 0;
    p->hoverstart = -1;
    o->state |= OBJSTATE_SELECTABLE;
    acquirefeshape(p->shapeslot);
}

void hidepicture(LayoutObject* o)
{
    releasefeshape(aspicture(o)->shapeslot);
}

void drawpicture(LayoutObject* o)
{
    PictureObject* p = aspicture(o);
    const bool clickable = p->clickable == 1;
    for (uint32_t i = 0; i < p->count; i++) {
        const uint8_t* item = p->items[i];
        if (p->kinds[i] == PICTUREITEM_SHAPE) {
            PictureShapeItem s;
            std::memcpy(&s, item, sizeof s);
            drawwidgetshape(findwidgetshape(p->shapeslot, s.shape), o->x + s.x, o->y + s.y);
        } else if (p->kinds[i] == PICTUREITEM_NUMBER) {
            PictureNumberItem n;
            std::memcpy(&n, item, sizeof n);
            int32_t colour = n.colour;
            // With a third colour set, selected, hovered and idle each look different, and
            // selected wins over hovered. Without one, selected and hovered share the highlight
            // colour.
            if (p->tricolour != -1)
                colour = p->selected ? p->tricolour : p->pointerover ? n.hilitecolour : n.colour;
            else if (p->selected || (p->pointerover && clickable))
                colour = n.hilitecolour;
            char text[16];
            std::snprintf(text, sizeof text, "%i", n.value);
            drawpicturetext(o, text, n.x, n.y, n.align, n.font, colour);
        } else {
            PictureTextItem t;
            std::memcpy(&t, item, sizeof t);
            // The text came from the screen's copy and may fill all 130 characters, so the end is
            // forced before it is used as a string.
            t.text[sizeof t.text - 1] = 0;
            int32_t colour = t.colour;
            if (p->tricolour != -1)
                colour = p->selected ? p->tricolour : p->pointerover ? t.hilitecolour : t.colour;
            else if (p->selected || p->pointerover)
                colour = t.hilitecolour;
            drawpicturetext(o, t.textid ? getfetextbyid(t.textid) : t.text, t.x, t.y, t.align, t.font, colour);
        }
    }
}

// Repeated events with the same state are dropped, so the redraw, the message and the restart of
// the delay happen once for each entry or exit.
void hoverpicture(LayoutObject* o, int8_t gained, int16_t, int16_t)
{
    PictureObject* p = aspicture(o);
    const uint8_t over = gained ? 1 : 0;
    if (p->clickable != 1 || over == p->pointerover)
        return;
    redrawwidget(o);
    p->pointerover = over;
    if (o->state & PICTURE_CALLBACK)
        sendfemessage(o->screen, FEMSG_HIGHLIGHT, o);
    if (p->delay != -1)
        p->hoverstart = over ? int32_t(getlinkticks()) : -1;
}

void updatepicture(LayoutObject* o)
{
    PictureObject* p = aspicture(o);
    if (!p->pointerover || p->delay == -1 || p->hoverstart == -1)
        return;
    // The unsigned subtraction stays right when the tick counter wraps. With a delay of 30 and a
    // start at 100, the message goes out at tick 131 at the earliest.
    if (int32_t(getlinkticks() - uint32_t(p->hoverstart)) > p->delay) {
        // Clearing the start makes this a single message; the pointer has to leave and return for
        // another.
        p->hoverstart = -1;
        sendfemessage(o->screen, CODE_MDEL, o);
    }
}

// Acts on release alone, and only while the picture is highlighted, so letting go elsewhere sends
// nothing.
void mousepicture(LayoutObject* o, int8_t pressed, int16_t, int16_t)
{
    if (!pressed && aspicture(o)->clickable == 1 && (o->state & OBJSTATE_HIGHLIGHTED))
        sendfemessage(o->screen, FEMSG_BUTTONCLICK, o);
}

}  // namespace

LayoutObject* createpicture()
{
    // The picture's block comes from the stay's memory, not the object pool.
    auto* p = static_cast<PictureObject*>(fealloc(int32_t(sizeof(PictureObject)), 0));
    // The block is cleared first; then the fields for which 0 would be a real slot, colour or
    // delay are set to -1 for none.
    std::memset(p, 0, sizeof *p);
    p->header.type = PICTURE_TYPE;
    p->header.show = showpicture;
    p->header.hide = hidepicture;
    p->header.draw = drawpicture;
    p->header.update = updatepicture;
    p->header.mouse = mousepicture;
    p->header.hover = hoverpicture;
    p->shapeslot = -1;
    p->clickable = -1;
    p->tricolour = -1;
    p->delay = -1;
    p->hoverstart = -1;
    return &p->header;
}

// Returns 1 for a key it has used, shape file keys included, and 0 for one it does not know.
uint8_t parsepicturekey(LayoutObject* o, const LayStatement* st)
{
    PictureObject* p = aspicture(o);
    const char* k = st->key;
    if (parsewidgetshapekey(st, &p->shapeslot))
        return 1;
    if (std::strcmp(k, "CLICKENABLE") == 0)
        p->clickable = 1;
    else if (std::strcmp(k, "TRICOLOUR") == 0)
        p->tricolour = parsenumber(st->value);
    else if (std::strcmp(k, "DELAYTICKS") == 0)
        p->delay = parsenumber(st->value);
    else if (std::strcmp(k, "HIGHLIGHTCALLBACK") == 0)
        o->state |= PICTURE_CALLBACK;
    else
        return 0;
    return 1;
}

// Empties the list but keeps the selected and hover state, unlike a new showing.
void clearpictureitems(LayoutObject* o)
{
    PictureObject* p = aspicture(o);
    p->count = 0;
    p->used = 0;
    redrawwidget(o);
}

int addpictureshape(LayoutObject* o, const PictureShapeItem* item)
{
    return additem(o, PICTUREITEM_SHAPE, item, int32_t(sizeof *item));
}

int addpicturenumber(LayoutObject* o, const PictureNumberItem* item)
{
    return additem(o, PICTUREITEM_NUMBER, item, int32_t(sizeof *item));
}

int addpicturetext(LayoutObject* o, const PictureTextItem* item)
{
    return additem(o, PICTUREITEM_TEXT, item, int32_t(sizeof *item));
}

void selectpicture(LayoutObject* o)
{
    aspicture(o)->selected = 1;
    redrawwidget(o);
}

void deselectpicture(LayoutObject* o)
{
    aspicture(o)->selected = 0;
    redrawwidget(o);
}
