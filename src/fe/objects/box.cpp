/*
 * Draws a layout's box as a filled rectangle, a frame, a shape from a file or a shadow over what
 * lies beneath. The layout's keys become state bits, colours and a shape, and the draw handler
 * chooses among them in a fixed order of tests, with separate paths for 8-bit surfaces and the 3D
 * card. Show takes the shape file and the hide handler releases it. Apart from the handlers, a
 * box's shape can also serve as the background that is presented and faded in.
 */
#include "fe/objects/box.h"

#include <cstring>

#include "fe/engine/feentry.h"
#include "fe/engine/feres.h"
#include "fe/engine/layouts.h"
#include "fe/engine/objectcore.h"
#include "fe/objects/widgetkit.h"
#include "lib/gfx/alpha.h"
#include "lib/gfx/scaleshape.h"
#include "lib/gfx/shape.h"
#include "lib/gfx/shapemover.h"
#include "match/igstops.h"
#include "present/display.h"
#include "present/igtexmgr.h"
#include "present/sprites.h"
#include "present/view.h"

namespace {

constexpr int BOX_MENUSTATE_OWNDRAWN = 4;
// The top byte is the alpha, as in boxopaque: 0xB0 covers about 69 percent of what lies below,
// 0x80 about half.
constexpr uint32_t BOX_SHADE_INGAME = 0xB0101010, BOX_SHADE_FRONTEND = 0x80101010;

// A colour of a layout is opaque; 0 stays "no colour".
uint32_t boxopaque(uint32_t colour)
{
    return colour ? colour | 0xFF000000 : 0;
}

BoxObject* asbox(LayoutObject* o)
{
    return reinterpret_cast<BoxObject*>(o);
}

void showbox(LayoutObject* o)
{
    acquirefeshape(asbox(o)->shapeslot);
}

void releasebox(LayoutObject* o)
{
    releasefeshape(asbox(o)->shapeslot);
}

void drawboxshape(const BoxObject* b, const ShapeHeader* shape)
{
    const LayoutObject& o = b->header;
    // The order decides when several bits are set: opaque beats shadow, and shadow beats
    // translation. The last two count only on an 8-bit surface.
    if (o.state & BOX_OPAQUE) {
        drawshape(shape, o.x, o.y);
    } else if (widgetsurface8()) {
        if (o.state & BOX_SHADOW) {
            scaleshadowshape(shape, o.x, o.y, o.width, o.height);
        } else if (o.state & BOX_TRANSLATED) {
            // Set right before the draw that uses it, as each box has its own table.
            settranslatetable(b->table);
            drawtranslatedshape(shape, o.x, o.y);
        } else {
            drawtransshape(shape, o.x, o.y);
        }
    } else if (o.name == makefourcc("back")) {
        drawshape(shape, o.x, o.y);
    } else {
        drawalphashape(shape, o.x, o.y);
    }
}

void drawboxobject(LayoutObject* o)
{
    const BoxObject* b = asbox(o);
    const bool file = b->shapeslot >= 0, shadow = o->state & BOX_SHADOW, solid = o->state & BOX_SOLID;
    // A solid box with a fill colour ends here and its boxcolour is not used. One without a fill
    // passes both early returns and can still get its boxcolour at the end.
    if (!file && !shadow && b->fill && solid) {
        igfillrect(o->x, o->width, o->y, o->height, b->fill);
        return;
    }
    if (!file && !solid && !shadow) {
        igdrawframe(o->x, o->width, o->y, o->height, b->fill);
        return;
    }
    // A box that names a shape draws that or nothing: if the shape is not found, neither shadow
    // nor colour takes its place.
    if (b->shape) {
        const ShapeHeader* shape = b->shape == BOX_FIRSTSHAPE ? findwidgetshapeat(b->shapeslot, 0)
                                                             : findwidgetshape(b->shapeslot, b->shape);
        if (shape)
            drawboxshape(b, shape);
        return;
    }
    if (shadow) {
        // The quad lies one pixel inside the box: x 10 and width 100 give 11 to 109. It returns
        // before the boxcolour, which the two shadows below are painted over with.
        if (use3dcard && iggetmenustate() != BOX_MENUSTATE_OWNDRAWN) {
            const float l = float(o->x + 1), t = float(o->y + 1);
            const float r = float(o->x + o->width - 1), bt = float(o->y + o->height - 1);
            const SpriteCorner c[4] = {{r, bt}, {l, bt}, {l, t}, {r, t}};
            drawquad2d(-1, c);
            return;
        }
        if (widgetsurface8())
            shadewidgetrect(o->x + 1, o->y + 1, o->x + o->width - 1, o->y + o->height - 1, 254);
        else
            fillalpharect(o->x, o->y, o->width, o->height,
                          getfemode() == 2 ? BOX_SHADE_INGAME : BOX_SHADE_FRONTEND);
    }
    if (b->boxcolour != BOX_NOCOLOUR && b->boxcolour != 0)
        igfillrect(o->x, o->width, o->y, o->height, b->boxcolour);
}

}  // namespace

LayoutObject* createbox()
{
    auto* b = static_cast<BoxObject*>(feallocobject(sizeof(BoxObject)));
    if (!b)
        return nullptr;
    b->header.type = BOX_TYPE;
    b->header.show = showbox;
    b->header.hide = releasebox;
    b->header.draw = drawboxobject;
    b->shapeslot = -1;
    // Tells a box without a BOXCOLOUR key to paint none.
    b->boxcolour = BOX_NOCOLOUR;
    return &b->header;
}

uint8_t parseboxkey(LayoutObject* o, const LayStatement* st)
{
    BoxObject* b = asbox(o);
    const char* k = st->key;
    // Tested ahead of parsewidgetshapekey, which would otherwise be handed RECT as a file name.
    if (std::strcmp(k, "FNAME") == 0 && std::strcmp(st->value, "RECT") == 0)
        return 1;
    if (parsewidgetshapekey(st, &b->shapeslot))
        return 1;
    if (std::strcmp(k, "SHAPEID") == 0) {
        b->shape = parsewidgetshapeid(st->value);
    } else if (std::strcmp(k, "SOLID") == 0) {
        // SOLID, OPAQUE and SHADOW count by their presence; their values are not read.
        o->state |= BOX_SOLID;
    } else if (std::strcmp(k, "OPAQUE") == 0) {
        o->state |= BOX_OPAQUE;
    } else if (std::strcmp(k, "SHADOW") == 0) {
        o->state |= BOX_SHADOW;
    } else if (std::strcmp(k, "BOXWIDTH") == 0) {
        o->width = int16_t(parsenumber(st->value));
    } else if (std::strcmp(k, "BOXHEIGHT") == 0) {
        o->height = int16_t(parsenumber(st->value));
    } else if (std::strcmp(k, "BOXCOLOUR") == 0) {
        const uint32_t c = uint32_t(parsenumber(st->value));
        // A value of 1 means no colour, and any other but 0 is made opaque: 0x204060 becomes
        // 0xFF204060.
        b->boxcolour = c == 1 ? BOX_NOCOLOUR : boxopaque(c);
    } else if (std::strcmp(k, "FILLCOLOUR") == 0) {
        b->fill = boxopaque(uint32_t(parsenumber(st->value)));
    } else {
        return 0;
    }
    return 1;
}

// Not the hide handler, which is releasebox: this only sets state bits and keeps the shape file.
void hidebox(LayoutObject* o)
{
    o->state |= OBJSTATE_HIDDEN | OBJSTATE_REDRAW;
}

void resetbox(LayoutObject* o)
{
    // An assignment, so the SOLID, OPAQUE, SHADOW and translation bits go as well as the hidden
    // one; colours, size and shape stay.
    o->state = OBJSTATE_REDRAW;
    o->options = 0;
}

void setboxtranslation(LayoutObject* o, const uint8_t* table)
{
    BoxObject* b = asbox(o);
    // Only the pointer is kept, so the table has to live as long as the box draws with it. Null
    // turns translation off.
    b->table = table;
    if (table)
        o->state |= BOX_TRANSLATED;
    else
        o->state &= uint8_t(~BOX_TRANSLATED);
}

void showboxovermatch(const LayoutObject* box)
{
    const ShapeHeader* shape = nullptr;
    if (box && box->type == BOX_TYPE) {
        const auto* b = reinterpret_cast<const BoxObject*>(box);
        // Without a usable box the shape stays null and the steps below still run with it.
        shape = b->shapeslot >= 0 ? getfeshape(b->shapeslot, b->shape) : nullptr;
    }
    beginfebackground(shape);
    feinvalidate(0, 0, 639, 479);
    presentfeframe();
    fadeinfebackground(shape);
}
