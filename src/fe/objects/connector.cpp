/*
 * Draws a shape and, when its target object is on the same screen, a two-segment elbow line from
 * the shape to it. The target is kept by name and looked up at each use, so no pointer to it can
 * go stale. Once startconnectorpulse has set the pulsing bit, the update steps a ramp index and
 * marks the line's area for redrawing; the draw takes the line's colour from that same index.
 */
#include "fe/objects/connector.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "fe/engine/dirtyrects.h"
#include "fe/engine/feres.h"
#include "fe/engine/layouts.h"
#include "fe/engine/objectcore.h"
#include "fe/engine/screens.h"
#include "fe/objects/widgetkit.h"
#include "lib/core/timer.h"
#include "lib/gfx/lines.h"
#include "lib/gfx/palette.h"
#include "lib/gfx/wins.h"

namespace {

constexpr uint32_t CONNECTOR_PULSETICKS = 4;
const uint32_t CONNECTOR_NONE = makefourcc("null");

ConnectorObject* asconnector(LayoutObject* o)
{
    return reinterpret_cast<ConnectorObject*>(o);
}

struct ConnectorLine {
    int32_t startx, starty, cornerx, endy;
};

// The elbow from the connector to its target, by the half of the screen
// the connector stands in.
ConnectorLine connectorline(const LayoutObject* o, const LayoutObject* t)
{
    const WindowRecord* w = getdisplaywindowrec();
    const int32_t half = (w && w->width > 0 ? w->width : FEDIRTY_WIDTH) / 2;
    ConnectorLine l{};
    // In the right half the line starts 9 pixels inside the left edge and bends midway between the
    // two left edges: x 500 and target x 300 give a start of 509 and a corner at 400. The left
    // half works with the right edges instead.
    if (o->x >= half) {
        l.startx = o->x + 9;
        l.cornerx = t->x + (o->x - t->x) / 2;
    } else {
        l.startx = o->x + o->width - 9;
        l.cornerx = o->x + o->width + ((t->x + t->width) - (o->x + o->width)) / 2;
    }
    l.starty = o->y + o->height / 2;
    // A target lower on the screen is met 6 pixels below its top, any other 9 pixels above its
    // bottom.
    l.endy = o->y < t->y ? t->y + 6 : t->y + t->height - 9;
    return l;
}

LayoutObject* connectortarget(LayoutObject* o, bool say)
{
    ConnectorObject* c = asconnector(o);
    if (c->target == CONNECTOR_NONE || !c->target)
        return nullptr;
    LayoutObject* t = findfeobject(o->screen, c->target);
    // Draws pass say and updates do not, so a missing target is reported only when the connector
    // is drawn.
    if (!t && say && !c->warned) {
        c->warned = 1;
        char name[5];
        std::fprintf(stderr, "connector: no target %s on its screen; the shape is drawn alone\n",
                     widgetnametext(c->target, name));
    }
    return t;
}

void showconnector(LayoutObject* o)
{
    acquirefeshape(asconnector(o)->shapeslot);
}

void hideconnector(LayoutObject* o)
{
    releasefeshape(asconnector(o)->shapeslot);
}

void drawconnector(LayoutObject* o)
{
    const ConnectorObject* c = asconnector(o);
    // The line is plotted first, so the shape is painted over its start.
    if (const LayoutObject* t = connectortarget(o, true)) {
        const ConnectorLine l = connectorline(o, t);
        const uint32_t colour = getrgbcolour(getconnectorramp(c->pulse));
        plotline(l.startx, l.starty, l.cornerx, l.starty, colour);
        plotline(l.cornerx, l.starty, l.cornerx, l.endy, colour);
    }
    drawwidgetshape(findwidgetshape(c->shapeslot, c->shape), o->x, o->y);
}

void updateconnector(LayoutObject* o)
{
    ConnectorObject* c = asconnector(o);
    if (!(o->state & CONNECTOR_PULSING))
        return;
    const uint32_t now = gettimerticks();
    // The signed difference still works when the tick counter wraps past zero.
    if (int32_t(now - c->nextpulse) < 0)
        return;
    c->nextpulse = now + CONNECTOR_PULSETICKS;
    c->pulse++;
    // Index 24 has colour 0, which sends the pulse back to index 0.
    if (!getconnectorramp(c->pulse))
        c->pulse = 0;
    if (const LayoutObject* t = connectortarget(o, false)) {
        const ConnectorLine l = connectorline(o, t);
        feinvalidate(int16_t(std::min(l.startx, l.cornerx)), int16_t(std::min(l.starty, l.endy)),
                     int16_t(std::max(l.startx, l.cornerx) + 1), int16_t(std::max(l.starty, l.endy) + 1));
    }
}

}  // namespace

uint32_t getconnectorramp(int index)
{
    if (index < 0 || index >= CONNECTOR_RAMP)
        return 0;
    const int down = index < CONNECTOR_RAMP / 2 ? index : CONNECTOR_RAMP - 1 - index;
    // Each channel loses 0x11 per step: index 0 is 0xFFFFFFFF, 11 and 12 are both 0xFF444444, 23
    // is white again. The top byte stays 0xFF, so 0 cannot be a real colour and can serve as the
    // end mark.
    return 0xFFFFFFFF - uint32_t(down) * 0x111111;
}

LayoutObject* createconnector()
{
    auto* c = static_cast<ConnectorObject*>(feallocobject(sizeof(ConnectorObject)));
    if (!c)
        return nullptr;
    c->header.type = CONNECTOR_TYPE;
    c->header.show = showconnector;
    c->header.hide = hideconnector;
    c->header.draw = drawconnector;
    c->header.update = updateconnector;
    c->shapeslot = -1;
    c->target = CONNECTOR_NONE;
    return &c->header;
}

uint8_t parseconnectorkey(LayoutObject* o, const LayStatement* st)
{
    ConnectorObject* c = asconnector(o);
    if (parsewidgetshapekey(st, &c->shapeslot))
        return 1;
    if (std::strcmp(st->key, "SHAPEID") == 0)
        c->shape = parsewidgetshapeid(st->value);
    else if (std::strcmp(st->key, "CONNECTSTO") == 0)
        c->target = parsewidgetname(st->value);
    else
        return 0;
    return 1;
}

void startconnectorpulse(LayoutObject* o)
{
    ConnectorObject* c = asconnector(o);
    c->pulse = 0;
    o->state |= CONNECTOR_PULSING;
    // Due at once, so the next update already moves on to index 1.
    c->nextpulse = gettimerticks();
}
