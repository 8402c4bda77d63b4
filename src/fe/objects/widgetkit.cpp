/*
 * Gives the widget types common parsing, drawing and clipping. Layout values come in as text and
 * become shape ids, numbers or a shape slot; the find functions turn slot and id into a shape,
 * with null standing for none all the way through sizing and drawing. Clipping and colour depth
 * both come from the current window, so drawing depends on which window is current.
 */
#include "fe/objects/widgetkit.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "fe/engine/feres.h"
#include "fe/engine/layouts.h"
#include "fe/engine/objectcore.h"
#include "lib/gfx/alpha.h"
#include "lib/gfx/polyfill.h"
#include "lib/gfx/shape.h"
#include "lib/gfx/shapemover.h"
#include "lib/gfx/wins.h"

int widgetsurface8()
{
    // With no current window the answer is 0, so drawwidgetshape takes the alpha path.
    const WindowRecord* w = getcurrentwindowrec();
    return w && w->bpp == 8 ? 1 : 0;
}

void drawwidgetshape(const ShapeHeader* shape, int32_t x, int32_t y)
{
    if (!shape)
        return;
    if (widgetsurface8())
        drawtransshape(shape, x, y);
    else
        drawalphashape(shape, x, y);
}

const ShapeHeader* findwidgetshape(int32_t slot, uint32_t id)
{
    // Id 0 is what parsewidgetshapeid gives for "NULL", so a widget without a picture ends here
    // with no lookup.
    if (slot < 0 || !id)
        return nullptr;
    return getfeshape(slot, id);
}

const ShapeHeader* findwidgetshapeat(int32_t slot, int32_t index)
{
    if (slot < 0 || index < 0)
        return nullptr;
    return getfeshapeentry(slot, index);
}

int32_t widgetshapewidth(const ShapeHeader* shape)
{
    return shape ? shapewidth(shape) : 0;
}

int32_t widgetshapeheight(const ShapeHeader* shape)
{
    return shape ? shapeheight(shape) : 0;
}

uint32_t parsewidgetshapeid(const char* value)
{
    if (std::strcmp(value, "NULL") == 0 || std::strcmp(value, "null") == 0)
        return 0;
    return parsewidgetname(value);
}

uint32_t parsewidgetname(const char* value)
{
    checklayout(std::strlen(value) <= 4);
    return makefourcc(value);
}

int parsewidgetnumbers(const char* value, int32_t* out, int most)
{
    const char* p = value;
    int n = 0;
    while (*p) {
        // Tested before each store, so out never gets more than most entries; an empty value
        // stores nothing and returns 0.
        checklayout(n < most);
        char field[LAYVALUE_SIZE];
        parsedelimited(&p, ',', field, int(sizeof field));
        out[n++] = parsedecimal(field);
    }
    return n;
}

int parsewidgetshorts(const char* value, int16_t* out, int most)
{
    int32_t v[16] = {};
    checklayout(most <= 16);
    const int n = parsewidgetnumbers(value, v, most);
    // Copies just the n values read, so defaults already in out survive. Each is cut to 16 bits:
    // 70000 would become 4464.
    for (int i = 0; i < n; i++)
        out[i] = int16_t(v[i]);
    return n;
}

uint8_t parsewidgetshapekey(const LayStatement* st, int16_t* slot)
{
    if (std::strcmp(st->key, "VPATH") == 0) {
        checklayout(std::strlen(st->value) < size_t(LAYPATH_SIZE));
        setfeshapepath(st->value);
        return 1;
    }
    if (std::strcmp(st->key, "FNAME") == 0) {
        *slot = int16_t(registerfeshape(st->value));
        return 1;
    }
    return 0;
}

void invalidatewidget(const LayoutObject* o)
{
    feinvalidate(o->x, o->y, int16_t(o->x + o->width), int16_t(o->y + o->height));
}

const char* widgetnametext(uint32_t name, char* out)
{
    // High byte first: 0x746F6731 is written as "tog1".
    for (int i = 0; i < 4; i++)
        out[i] = char(name >> (24 - 8 * i));
    out[4] = 0;
    return out;
}

void shadewidgetrect(int32_t left, int32_t top, int32_t right, int32_t bottom, uint32_t colour)
{
    const PolyPoint p[4] = {{left, top}, {right, top}, {right, bottom}, {left, bottom}};
    fillpoly(colour, 4, p, 0, FILLMODE_SHADOW);
}

WidgetClip getwidgetclip()
{
    const WindowRecord* w = getcurrentwindowrec();
    return {w->minx, w->miny, w->maxx, w->maxy};
}

WidgetClip clipwidget(const LayoutObject* o)
{
    // Read before setclip replaces it. The new clip is the overlap: a clip of 0 to 640 and an
    // object at 600, 100 wide, leave 600 to 640.
    const WidgetClip before = getwidgetclip();
    setclip(std::max<int32_t>(before.left, o->x), std::max<int32_t>(before.top, o->y),
            std::min<int32_t>(before.right, o->x + o->width), std::min<int32_t>(before.bottom, o->y + o->height));
    return before;
}

void restorewidgetclip(const WidgetClip& c)
{
    setclip(c.left, c.top, c.right, c.bottom);
}
