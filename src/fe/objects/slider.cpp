/*
 * Turns pointer positions along a track into a value from 0 to positions - 1, and values back into
 * a knob position. Showing the slider measures the track from the bar's width and the knob shape,
 * and the mouse handler then updates value, knob and last movement together. Each accepted pointer
 * call sends FEMSG_BUTTONCLICK, after which the screen can read the value; the setters and step
 * calls only redraw.
 */
#include "fe/objects/slider.h"

#include <algorithm>
#include <cstring>

#include "fe/engine/feres.h"
#include "fe/engine/layouts.h"
#include "fe/engine/screens.h"
#include "fe/objects/widgetkit.h"

namespace {

constexpr int16_t SLIDER_TRACKINSET = 8;

SliderObject* asslider(LayoutObject* o)
{
    return reinterpret_cast<SliderObject*>(o);
}
const SliderObject* asslider(const LayoutObject* o)
{
    return reinterpret_cast<const SliderObject*>(o);
}

const ShapeHeader* slidershape(const SliderObject* s, uint32_t id)
{
    return findwidgetshape(s->shapeslot, id);
}

// The inner maximum keeps the upper bound at 0 or more, because std::clamp needs its bounds in
// order and a count of 0 would give -1.
int32_t sliderclamp(const SliderObject* s, int32_t v)
{
    return std::clamp<int32_t>(v, 0, std::max<int32_t>(s->positions - 1, 0));
}

// The knob over a value; a slider of fewer than two positions keeps it at
// the track's left.
void placesliderknob(SliderObject* s)
{
    const int32_t span = s->trackright - s->trackleft;
    // The last value lands exactly on the track's right end. With a span of 164 and 180 positions,
    // value 90 gives 82 and value 179 gives 164.
    const int32_t step = s->positions >= 2 ? s->value * span / (s->positions - 1) : 0;
    s->knobx = int16_t(s->header.x + s->trackleft + step);
}

// Resets value and count on every show, so setslidercount and setslidervalue have to come after
// it. The file is acquired first because the knob's width sets the track: an object 200 wide with
// a knob of 20 gets a track from 18 to 182 and 180 positions.
void showslider(LayoutObject* o)
{
    SliderObject* s = asslider(o);
    o->state = uint8_t((o->state | OBJSTATE_SELECTABLE) & ~(OBJSTATE_HIDDEN | SLIDER_PRESSING | SLIDER_DISABLED));
    acquirefeshape(s->shapeslot);
    const int32_t knob = widgetshapewidth(slidershape(s, s->knobshape));
    s->knoby = o->y;
    s->trackleft = int16_t(knob / 2 + SLIDER_TRACKINSET);
    s->trackright = int16_t(o->width - knob / 2 - SLIDER_TRACKINSET);
    s->positions = int16_t(o->width - knob);
    s->value = s->movement = s->lastx = 0;
    s->dragging = 0;
    s->knobx = int16_t(o->x + s->trackleft);
}

void hideslider(LayoutObject* o)
{
    releasefeshape(asslider(o)->shapeslot);
}

void drawslider(LayoutObject* o)
{
    const SliderObject* s = asslider(o);
    drawwidgetshape(slidershape(s, s->barshape), o->x, o->y);
    // The left or right shape shows only during a drag that has moved, and the right one is placed
    // directly after the left one's width.
    if (s->dragging) {
        const ShapeHeader* left = slidershape(s, s->leftshape);
        if (s->movement < 0)
            drawwidgetshape(left, o->x, o->y);
        else if (s->movement > 0)
            drawwidgetshape(slidershape(s, s->rightshape), o->x + widgetshapewidth(left), o->y);
    }
    const ShapeHeader* knob = slidershape(s, s->knobshape);
    // knobx is the knob's centre, so half its width is taken off to reach the left edge.
    drawwidgetshape(knob, s->knobx - widgetshapewidth(knob) / 2, s->knoby + 1);
}

void hoverslider(LayoutObject* o, int8_t, int16_t, int16_t)
{
    if (!(o->state & SLIDER_DISABLED))
        redrawwidget(o);
}

void mouseslider(LayoutObject* o, int8_t pressed, int16_t x, int16_t)
{
    SliderObject* s = asslider(o);
    if (o->state & SLIDER_DISABLED)
        return;
    if (!pressed) {
        s->dragging = 0;
        o->state &= uint8_t(~SLIDER_PRESSING);
        redrawwidget(o);
        sendfemessage(o->screen, FEMSG_BUTTONCLICK, o);
        return;
    }
    const int32_t span = s->trackright - s->trackleft;
    // Scales the pointer's offset on the track to a position. With a span of 164 and 180
    // positions, offset 82 gives 90; offset 164 gives 180, which sliderclamp brings back to 179.
    // Pointers left of the track end at 0.
    const int32_t at = span > 0 ? (x - (o->x + s->trackleft)) * s->positions / span : 0;
    // The first call of a press clears the movement, so neither side shape shows yet. Later calls
    // with an unmoved pointer keep the last direction.
    if (!(o->state & SLIDER_PRESSING)) {
        o->state |= SLIDER_PRESSING;
        s->movement = 0;
        s->dragging = 1;
    } else if (x != s->lastx) {
        s->movement = int16_t(x - s->lastx);
    }
    s->lastx = x;
    s->value = int16_t(sliderclamp(s, at));
    placesliderknob(s);
    redrawwidget(o);
    sendfemessage(o->screen, FEMSG_BUTTONCLICK, o);
}

}  // namespace

LayoutObject* createslider()
{
    auto* s = static_cast<SliderObject*>(feallocobject(sizeof(SliderObject)));
    if (!s)
        return nullptr;
    s->header.type = SLIDER_TYPE;
    s->header.show = showslider;
    s->header.hide = hideslider;
    s->header.draw = drawslider;
    s->header.mouse = mouseslider;
    s->header.hover = hoverslider;
    s->shapeslot = -1;
    return &s->header;
}

uint8_t parsesliderkey(LayoutObject* o, const LayStatement* st)
{
    SliderObject* s = asslider(o);
    const char* k = st->key;
    if (parsewidgetshapekey(st, &s->shapeslot))
        return 1;
    if (std::strcmp(k, "BARSHAPEID") == 0)
        s->barshape = parsewidgetshapeid(st->value);
    else if (std::strcmp(k, "KNOBSHAPEID") == 0)
        s->knobshape = parsewidgetshapeid(st->value);
    else if (std::strcmp(k, "SLIDERLEFTID") == 0)
        s->leftshape = parsewidgetshapeid(st->value);
    else if (std::strcmp(k, "SLIDERRIGHTID") == 0)
        s->rightshape = parsewidgetshapeid(st->value);
    else
        return 0;
    return 1;
}

// The value returns to 0 because the old one may lie outside the new range. The count is stored in
// 16 bits.
void setslidercount(LayoutObject* o, int32_t n)
{
    SliderObject* s = asslider(o);
    s->positions = int16_t(n);
    s->value = 0;
    redrawwidget(o);
}

int32_t getslidervalue(const LayoutObject* o)
{
    return asslider(o)->value;
}

void setslidervalue(LayoutObject* o, int32_t v)
{
    SliderObject* s = asslider(o);
    s->value = int16_t(s->positions >= 2 ? sliderclamp(s, v) : 0);
    placesliderknob(s);
    redrawwidget(o);
}

// Returns 1 when the call changed the disabled state and 0 when it was already as asked.
int32_t disableslider(LayoutObject* o, int32_t flag)
{
    const uint8_t before = o->state;
    if (flag)
        o->state |= SLIDER_DISABLED;
    else
        o->state &= uint8_t(~SLIDER_DISABLED);
    redrawwidget(o);
    return (before & SLIDER_DISABLED) != (o->state & SLIDER_DISABLED) ? 1 : 0;
}

// Stops at 0 rather than wrapping round, and sends no message.
void stepsliderdown(LayoutObject* o)
{
    SliderObject* s = asslider(o);
    s->value = int16_t(sliderclamp(s, s->value - 1));
    redrawwidget(o);
}

void stepsliderup(LayoutObject* o)
{
    SliderObject* s = asslider(o);
    s->value = int16_t(sliderclamp(s, s->value + 1));
    redrawwidget(o);
}

// Takes the share of the count, not of the last value: value 90 of 180 gives 50, and the last
// value, 179, gives 99.
int32_t getsliderpercent(const LayoutObject* o)
{
    const SliderObject* s = asslider(o);
    return s->positions > 0 ? s->value * 100 / s->positions : 0;
}
