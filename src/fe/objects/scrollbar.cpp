/*
 * Runs a vertical scroll bar that keeps its place twice: as a position from 0 to the maximum, and
 * as a knob offset in pixels from 0 to the travel. Dragging sets the knob and derives the
 * position; arrows and outside callers set the position and derive the knob. Moves made with the
 * pointer also play a sound, message the screen and call the owner, while setscrollbarpos stays
 * silent. Show measures the parts that all this arithmetic rests on.
 */
#include "fe/objects/scrollbar.h"

#include <algorithm>
#include <cstring>

#include "audio/audio.h"
#include "fe/engine/feentry.h"
#include "fe/engine/feres.h"
#include "fe/engine/layouts.h"
#include "fe/engine/objectcore.h"
#include "fe/engine/screens.h"
#include "fe/objects/textmenu.h"
#include "fe/objects/widgetkit.h"
#include "lib/gfx/wins.h"
#include "link/linkplay.h"
#include "present/display.h"
#include "present/igmenudraw.h"
#include "present/sprites.h"

namespace {

constexpr int32_t CODE_SCRL = 0x7363726C;   // 'scrl'
constexpr int SCROLLBAR_SOUND = 84;
constexpr uint8_t SCROLLBAR_PLAINTHUMB = 20;
constexpr uint8_t SCROLLBAR_INGAMEMARGIN = 26;

ScrollBarObject* asbar(LayoutObject* o)
{
    return reinterpret_cast<ScrollBarObject*>(o);
}
const ScrollBarObject* asbar(const LayoutObject* o)
{
    return reinterpret_cast<const ScrollBarObject*>(o);
}

uint32_t barshapecode(const char* id)
{
    return makefourcc(id);
}

const ShapeHeader* barshape(const ScrollBarObject* b, const char* id)
{
    return findwidgetshape(b->shapeslot, barshapecode(id));
}

// The screen y of the thumb's top at knob offset 0.
int32_t bartrackstart(const ScrollBarObject* b)
{
    return b->header.y + b->margin + b->arrowheight;
}

// The pixels the thumb can move. A bar 200 high with arrows of 16, a thumb of 20 and no margin
// leaves 148. A bar too short for its parts gives 0, which the divisions elsewhere check for.
int32_t bartravel(const ScrollBarObject* b)
{
    return std::max(0, b->header.height - 2 * b->margin - 2 * b->arrowheight - b->thumbheight);
}

// Setting a knob offset sets the position it stands for.
void setbarknob(ScrollBarObject* b, int32_t k)
{
    if (k == b->knob)
        return;
    b->knob = int16_t(k);
    const int32_t travel = bartravel(b);
    // With a maximum of 10 and a travel of 148, knob 73 gives position 4. The knob stays at 73;
    // going through setscrollbarpos would pull it back to 59 and make the drag jump.
    b->position = int16_t(travel ? b->maximum * k / travel : 0);
    redrawwidget(&b->header);
}

// The part under a pointer at y.
uint8_t barpartat(const ScrollBarObject* b, int32_t y)
{
    // The comparisons are strict, so a pointer exactly on a part's border counts as track. Only y
    // is looked at.
    const LayoutObject& o = b->header;
    if (o.y < y && y < o.y + b->arrowheight)
        return SCROLLPART_UP;
    if (o.y + o.height - b->arrowheight < y && y < o.y + o.height)
        return SCROLLPART_DOWN;
    const int32_t thumb = bartrackstart(b) + b->knob;
    if (thumb < y && y < thumb + b->thumbheight)
        return SCROLLPART_THUMB;
    return SCROLLPART_TRACK;
}

// A move made with the pointer: heard, told to the screen and the owner.
void barmoved(ScrollBarObject* b)
{
    audplayfesfx(SCROLLBAR_SOUND);
    sendfemessage(b->header.screen, CODE_SCRL, &b->header);
    if (b->ownercall)
        b->ownercall(b->owner, &b->header);
}

// Called for each mouse report while the button is down. The part chosen at the press stays in
// force, so an arrow goes on repeating when the pointer slides off it.
void barheld(ScrollBarObject* b, int32_t y)
{
    const int32_t offset = y - bartrackstart(b);
    if (b->pressedpart == SCROLLPART_UP || b->pressedpart == SCROLLPART_DOWN) {
        const uint32_t now = getlinkticks();
        // Limits the arrows to one step per SCROLLBAR_REPEAT ticks; the signed difference survives
        // a wrap of the counter.
        if (int32_t(now - b->repeatdue) < 0)
            return;
        b->repeatdue = now + SCROLLBAR_REPEAT;
        setscrollbarpos(&b->header, b->position + (b->pressedpart == SCROLLPART_UP ? -1 : 1));
        barmoved(b);
        return;
    }
    // Taking off the grab offset keeps the same point of the thumb under the pointer. A pointer
    // held still gives the same knob and sends nothing.
    const int32_t k = std::clamp(offset - b->grab, 0, bartravel(b));
    if (k == b->knob)
        return;
    b->dragging = 1;
    // Only the sign matters: it tells drawscrollbar which arrow to light during a drag.
    b->direction = int8_t(k - b->anchor);
    b->anchor = int16_t(k);
    setbarknob(b, k);
    barmoved(b);
}

void showscrollbar(LayoutObject* o)
{
    ScrollBarObject* b = asbar(o);
    // The shapes are taken before their heights are measured below.
    acquirefeshape(b->shapeslot);
    if (b->drawshapes) {
        b->thumbheight = uint8_t(widgetshapeheight(barshape(b, "thmb")));
        b->arrowheight = uint8_t(widgetshapeheight(barshape(b, "sldt")));
        b->margin = (o->state & SCROLLBAR_INGAME) ? SCROLLBAR_INGAMEMARGIN : 0;
    } else {
        b->thumbheight = SCROLLBAR_PLAINTHUMB;
        // Without shapes there are no arrows or margin, so the knob offset counts from the top of
        // the bar, as the drawing of the plain thumb expects.
        b->margin = b->arrowheight = 0;
    }
    // The position starts again at 0, but the maximum is kept.
    b->knob = b->position = 0;
    b->hoverpart = 0;
    b->dragging = 0;
    o->state = uint8_t((o->state | OBJSTATE_SELECTABLE) & ~(OBJSTATE_HIDDEN | SCROLLBAR_PRESSING));
}

void hidescrollbar(LayoutObject* o)
{
    releasefeshape(asbar(o)->shapeslot);
}

void drawscrollbar(LayoutObject* o)
{
    const ScrollBarObject* b = asbar(o);
    const WidgetClip outer = clipwidget(o);
    if (b->drawshapes) {
        auto centred = [&](const ShapeHeader* s, int32_t y) {
            drawwidgetshape(s, o->x + (o->width - widgetshapewidth(s)) / 2, y);
        };
        if (const ShapeHeader* back = barshape(b, "sldm"))
            centred(back, o->y + (o->height - widgetshapeheight(back)) / 2);
        const ShapeHeader* up = barshape(b, "hiup");
        const ShapeHeader* down = barshape(b, "hidw");
        // During a drag the arrows show the direction of movement; otherwise the one under the
        // pointer is lit.
        const bool upshown = b->dragging ? b->direction < 0 : b->hoverpart == SCROLLPART_UP;
        const bool downshown = b->dragging ? b->direction >= 0 : b->hoverpart == SCROLLPART_DOWN;
        if (upshown)
            centred(up, o->y);
        if (downshown)
            centred(down, o->y + o->height - widgetshapeheight(down));
        const bool lit = b->hoverpart == SCROLLPART_THUMB && !(o->state & SCROLLBAR_INGAME);
        centred(barshape(b, lit ? "thmh" : "thmb"), bartrackstart(b) + b->knob);
    } else {
        if (widgetsurface8() && use3dcard) {
            const float l = o->x, t = o->y, r = float(o->x + o->width), bt = float(o->y + o->height);
            const SpriteCorner c[4] = {{r, bt}, {l, bt}, {l, t}, {r, t}};
            drawquad2d(-1, c);
        } else {
            shadewidgetrect(o->x, o->y, o->x + o->width, o->y + o->height, 254);
        }
        igdrawshape("btn2", o->x, o->y + b->knob, IGDRAW_TRANSPARENT);
    }
    restorewidgetclip(outer);
}

void mousescrollbar(LayoutObject* o, int8_t pressed, int16_t, int16_t y)
{
    ScrollBarObject* b = asbar(o);
    if (!pressed) {
        b->dragging = 0;
        o->state &= uint8_t(~SCROLLBAR_PRESSING);
        invalidatewidget(o);
        return;
    }
    // This part runs once per press; the flag stays set until the release.
    if (!(o->state & SCROLLBAR_PRESSING)) {
        o->state |= SCROLLBAR_PRESSING;
        b->pressedpart = barpartat(b, y);
        if (b->pressedpart == SCROLLPART_TRACK) {
            // A press on the track centres the thumb on the pointer: 84 pixels down the track with
            // a thumb of 20 sets the knob to 74.
            setbarknob(b, std::clamp(y - bartrackstart(b) - b->thumbheight / 2, 0, bartravel(b)));
            barmoved(b);
        }
        // Taken after the jump above, so barheld finds the knob already in place and doesn't
        // report the move twice. The pointer can then go on dragging.
        b->grab = int16_t(y - bartrackstart(b) - b->knob);
        // Zero counts as already past for tick counts below 2^31, so an arrow's first step comes
        // with the press itself.
        b->repeatdue = 0;
        b->anchor = b->knob;
    }
    barheld(b, y);
}

void hoverscrollbar(LayoutObject* o, int8_t gained, int16_t, int16_t y)
{
    ScrollBarObject* b = asbar(o);
    if (!gained) {
        if (b->hoverpart)
            redrawwidget(o);
        b->hoverpart = 0;
        invalidatewidget(o);
        return;
    }
    // The lit part doesn't change while the button is held, even if the pointer crosses another
    // one.
    if (o->state & SCROLLBAR_PRESSING)
        return;
    b->hoverpart = barpartat(b, y);
    if (b->hoverpart == SCROLLPART_UP || b->hoverpart == SCROLLPART_DOWN)
        redrawwidget(o);
    invalidatewidget(o);
}

}  // namespace

LayoutObject* createscrollbar()
{
    auto* b = static_cast<ScrollBarObject*>(feallocobject(sizeof(ScrollBarObject)));
    if (!b)
        return nullptr;
    b->header.type = SCROLLBAR_TYPE;
    b->header.show = showscrollbar;
    b->header.hide = hidescrollbar;
    b->header.draw = drawscrollbar;
    b->header.mouse = mousescrollbar;
    b->header.hover = hoverscrollbar;
    b->shapeslot = -1;
    b->drawshapes = 1;
    return &b->header;
}

uint8_t parsescrollbarkey(LayoutObject* o, const LayStatement* st)
{
    ScrollBarObject* b = asbar(o);
    if (parsewidgetshapekey(st, &b->shapeslot))
        return 1;
    if (std::strcmp(st->key, "INGAME") == 0)
        o->state |= SCROLLBAR_INGAME;
    else if (std::strcmp(st->key, "DRAWSHAPE") == 0)
        b->drawshapes = parsenumber(st->value) != 0;
    else
        return 0;
    return 1;
}

int32_t getscrollbarpos(const LayoutObject* bar)
{
    return asbar(bar)->position;
}

int32_t getscrollbarmax(const LayoutObject* bar)
{
    return asbar(bar)->maximum;
}

int32_t getscrollbartravel(const LayoutObject* bar)
{
    return bartravel(asbar(bar));
}

// Clamps the position and derives the knob, without sound or message.
void setscrollbarpos(LayoutObject* bar, int32_t p)
{
    ScrollBarObject* b = asbar(bar);
    p = std::clamp<int32_t>(p, 0, std::max<int32_t>(b->maximum, 0));
    // An owner that answers a drag by setting the same position ends here, so the dragged knob
    // isn't moved.
    if (p == b->position)
        return;
    b->position = int16_t(p);
    b->knob = int16_t(b->maximum > 0 ? p * bartravel(b) / b->maximum : 0);
    redrawwidget(bar);
}

// Changes the maximum alone; position and knob keep their values until the next move.
void setscrollbarmax(LayoutObject* bar, int32_t maximum)
{
    ScrollBarObject* b = asbar(bar);
    if (maximum == b->maximum)
        return;
    b->maximum = int16_t(maximum);
    redrawwidget(bar);
}

// With a menu, the maximum is the last line that can stand at the top: 30 lines on a page of 10
// give 20. The menu must be a TextMenuObject, since its page is read through a cast.
void setscrollbarrange(LayoutObject* bar, const LayoutObject* menu, int32_t total)
{
    if (menu) {
        const int32_t lines = reinterpret_cast<const TextMenuObject*>(menu)->page;
        if (total > lines)
            total -= lines;
    }
    setscrollbarmax(bar, total);
}

void bindscrollbarowner(LayoutObject* bar, LayoutObject* owner, ScrollOwnerCall call)
{
    ScrollBarObject* b = asbar(bar);
    b->owner = owner;
    // Without an owner the call is dropped too, so barmoved need only test the call.
    b->ownercall = owner ? call : nullptr;
}
