/*
 * Handles the polygon button from layout keys to click. Creation installs the show, draw, update,
 * mouse and hover handlers; keys fill the shapes, frames and outline. Hover and mouse input only
 * move the button between states and set a due tick. The update handler then advances the frame
 * and sends the click, and the draw handler picks a picture from the state. One highlight name is
 * shared by every button here, so that a single main menu entry shows at a time.
 */
#include "fe/objects/polybutton.h"

#include <cstdio>
#include <cstring>

#include "fe/engine/feres.h"
#include "fe/engine/layouts.h"
#include "fe/engine/objectcore.h"
#include "fe/engine/screens.h"
#include "fe/objects/helpcaption.h"
#include "fe/objects/widgetkit.h"
#include "lib/core/timer.h"
#include "lib/gfx/shapemover.h"
#include "link/linkplay.h"

namespace {

const char* const POLYBUTTON_MAINMENU[] = {"fe33", "fe11", "fe90", "fe32", "fe07"};

uint32_t mainmenuhighlight = makefourcc("fe11");

// The cast holds because header is the first member of PolyButtonObject; the object passed must
// have come from createpolybutton.
PolyButtonObject* aspoly(LayoutObject* o)
{
    return reinterpret_cast<PolyButtonObject*>(o);
}
const PolyButtonObject* aspoly(const LayoutObject* o)
{
    return reinterpret_cast<const PolyButtonObject*>(o);
}

bool ismainmenuentry(uint32_t name)
{
    for (const char* entry : POLYBUTTON_MAINMENU)
        if (name == makefourcc(entry))
            return true;
    return false;
}

// A pane the button names on its screen; a missing one is skipped, and
// said once.
LayoutObject* polypane(LayoutObject* o, uint32_t name, uint8_t bit, const char* what)
{
    if (!name)
        return nullptr;
    LayoutObject* pane = findfeobject(o->screen, name);
    PolyButtonObject* b = aspoly(o);
    // The bit belongs to one kind of pane (1 highlight, 2 help), so a missing highlight pane
    // doesn't silence the message about a missing help pane. Showing the button again leaves the
    // bits set.
    if (!pane && !(b->warned & bit)) {
        b->warned |= bit;
        char text[5];
        std::fprintf(stderr, "polygon button: no %s %s on its screen\n", what, widgetnametext(name, text));
    }
    return pane;
}

// Puts the button back to rest, dropping a click still pending from before. The shape taken here
// is given back by hidepolybutton, so the two must stay paired.
void showpolybutton(LayoutObject* o)
{
    PolyButtonObject* b = aspoly(o);
    b->pointerover = b->pressed = 0;
    o->state |= OBJSTATE_SELECTABLE;
    // The next frame is due from now on, so the first update after an animation starts can step at
    // once.
    b->nextframe = int32_t(gettimerticks());
    b->clickdue = 0;
    b->anim = POLYSTATE_REST;
    b->frame = 0;
    acquirefeshape(b->shapeslot);
}

void hidepolybutton(LayoutObject* o)
{
    releasefeshape(aspoly(o)->shapeslot);
}

// Chooses one picture by mode and draws nothing if it isn't found. Modes 1 and 3 upward index
// shapes by number, while the still pictures of mode 2 are looked up by shape id.
void drawpolybutton(LayoutObject* o)
{
    const PolyButtonObject* b = aspoly(o);
    const ShapeHeader* shape = nullptr;
    if (b->mode == 1) {
        // A main menu entry is drawn only while it holds the highlight; it keeps it after the
        // pointer leaves, until another entry is hovered.
        if (ismainmenuentry(o->name) && o->name != mainmenuhighlight)
            return;
        shape = findwidgetshapeat(b->shapeslot, b->anim == POLYSTATE_HOVERANIM ? b->frame : b->frames[0]);
    } else if (b->mode == 2) {
        // The order is the priority: a running press animation hides the disabled, pushed and lit
        // pictures.
        if (b->anim == POLYSTATE_PRESSANIM)
            shape = findwidgetshapeat(b->shapeslot, b->frame);
        else if (!(o->state & OBJSTATE_SELECTABLE))
            shape = findwidgetshape(b->shapeslot, b->disabled);
        else if (b->pressed)
            shape = findwidgetshape(b->shapeslot, b->pushed);
        else if (b->anim == POLYSTATE_LIT)
            shape = findwidgetshape(b->shapeslot, b->hilited);
        else
            shape = findwidgetshape(b->shapeslot, b->normal);
    } else {
        shape = findwidgetshapeat(b->shapeslot, b->frame);
    }
    if (!shape)
        return;
    if (o->state & POLYBUTTON_OPAQUE)
        drawshape(shape, o->x, o->y);
    else
        drawwidgetshape(shape, o->x, o->y);
}

// Acts only when the pointer enters or leaves, so repeated calls with the same state don't restart
// the animation or send the message again.
void hoverpolybutton(LayoutObject* o, int8_t gained, int16_t, int16_t)
{
    PolyButtonObject* b = aspoly(o);
    const uint8_t over = gained ? 1 : 0;
    if (over == b->pointerover)
        return;
    b->pointerover = over;
    const bool animating = b->anim == POLYSTATE_HOVERANIM || b->anim == POLYSTATE_PRESSANIM;
    if (b->mode == 1) {
        if (over && !animating) {
            if (ismainmenuentry(o->name)) {
                // The old entry must be found and invalidated before the name is overwritten,
                // since it stops being drawn from here on.
                if (LayoutObject* previous = findfeobject(o->screen, mainmenuhighlight))
                    invalidatewidget(previous);
                mainmenuhighlight = o->name;
            }
            b->frame = 0;
            b->anim = POLYSTATE_HOVERANIM;
        } else if (!over && b->anim == POLYSTATE_HOVERANIM) {
            b->frame = 0;
            b->anim = POLYSTATE_REST;
        }
    } else if (b->mode == 2) {
        // In mode 2 this also ends a press animation, which a release leaves running.
        b->anim = over ? POLYSTATE_LIT : POLYSTATE_REST;
    }
    if (LayoutObject* pane = polypane(o, b->hilitepane, 1, "highlight pane")) {
        if (over)
            showobject(pane);
        else
            hideobject(pane);
    }
    // Sent on entering and on leaving alike; the receiver can tell them apart by pointerover,
    // already updated above.
    if (o->state & POLYBUTTON_CALLBACK)
        sendfemessage(o->screen, FEMSG_HIGHLIGHT, o);
    redrawwidget(o);
    if (b->helptext)
        if (LayoutObject* caption = polypane(o, b->helppane, 2, "help pane")) {
            if (over)
                showhelpcaption(caption, o->x + o->width / 2, b->helptext);
            else
                clearhelpcaption(caption);
        }
}

// Works on changes of the button state. A press may start the animation, and a release over the
// button schedules the click that updatepolybutton sends.
void mousepolybutton(LayoutObject* o, int8_t pressed, int16_t, int16_t)
{
    PolyButtonObject* b = aspoly(o);
    const uint8_t down = pressed ? 1 : 0;
    redrawwidget(o);
    if (down == b->pressed)
        return;
    b->pressed = down;
    if (down) {
        if (b->mode == 2 && b->anim != POLYSTATE_PRESSANIM && b->framesgiven >= 2) {
            b->frame = 0;
            b->anim = POLYSTATE_PRESSANIM;
        }
        return;
    }
    // A second release while a click is pending is ignored, so quick clicking doesn't push the due
    // tick back.
    if ((o->state & OBJSTATE_HIGHLIGHTED) && !b->clickdue) {
        b->clickdue = int32_t(getlinkticks() + POLYBUTTON_CLICKDELAY);
        if (!b->clickdue)
            b->clickdue = 1;   // 0 means none
    }
}

void updatepolybutton(LayoutObject* o)
{
    PolyButtonObject* b = aspoly(o);
    // The signed difference survives a wrap of the tick counter. The test is strict: a release at
    // tick 100 sets 110, and the message goes out at 111 at the earliest.
    if (b->clickdue && int32_t(getlinkticks() - uint32_t(b->clickdue)) > 0) {
        // Cleared before the message is sent, so that its receiver finds no click pending.
        b->clickdue = 0;
        sendfemessage(o->screen, FEMSG_BUTTONCLICK, o);
    }
    if (b->anim != POLYSTATE_HOVERANIM && b->anim != POLYSTATE_PRESSANIM)
        return;
    const uint32_t now = gettimerticks();
    if (int32_t(now - uint32_t(b->nextframe)) < 0)
        return;
    b->nextframe = int32_t(now + uint32_t(b->framedelay));
    // With FRAMES 1 12 5 8 the fields are 0, 11, 4, 7. A hover plays 0 to 7; the step to 8 passes
    // frames[3] and goes back to 4, so 4 to 7 repeat. A press goes back to 0 instead and repeats 0
    // to 7.
    b->frame++;
    if (b->frame > b->frames[1])
        b->frame = b->frames[0];
    else if (b->frame > b->frames[3])
        b->frame = b->anim == POLYSTATE_PRESSANIM ? b->frames[0] : b->frames[2];
    redrawwidget(o);
}

}  // namespace

uint32_t getmainmenuhighlight()
{
    return mainmenuhighlight;
}

void setmainmenuhighlight(uint32_t name)
{
    mainmenuhighlight = name;
}

uint8_t hittestpolybutton(const LayoutObject* o, int32_t px, int32_t py)
{
    const PolyButtonObject* b = aspoly(o);
    const int n = b->pointcount;
    if (n < 3)
        return 0;
    // Each edge's cross product is positive when the point lies outside it. For the edge (0,0) to
    // (10,0) of a clockwise square, (5,5) gives -50 and (5,-1) gives 10. A zero is on the edge and
    // counts as a hit. The points are compared as given, without adding the button's x and y.
    for (int i = 0; i < n; i++) {
        const int j = (i + 1) % n;
        // 64-bit operands keep the products from overflowing with large coordinates.
        const int64_t xi = b->points[i][0], yi = b->points[i][1];
        const int64_t xj = b->points[j][0], yj = b->points[j][1];
        if ((py - yj) * (xi - xj) - (px - xj) * (yi - yj) > 0)
            return 0;
    }
    return 1;
}

LayoutObject* createpolybutton()
{
    // The button's block comes from the stay's memory, not the object pool.
    auto* b = static_cast<PolyButtonObject*>(fealloc(int32_t(sizeof(PolyButtonObject)), 0));
    // Zero carries meaning in these fields: no click due, no panes, no help text, and an outline
    // that is hit nowhere.
    std::memset(b, 0, sizeof *b);
    b->header.type = POLYBUTTON_TYPE;
    b->header.show = showpolybutton;
    b->header.hide = hidepolybutton;
    b->header.draw = drawpolybutton;
    b->header.update = updatepolybutton;
    b->header.mouse = mousepolybutton;
    b->header.hover = hoverpolybutton;
    b->shapeslot = -1;
    return &b->header;
}

// Returns 1 for a key it has used and 0 for one it doesn't know.
uint8_t parsepolybuttonkey(LayoutObject* o, const LayStatement* st)
{
    PolyButtonObject* b = aspoly(o);
    const char* k = st->key;
    auto is = [k](const char* a, const char* b2 = nullptr) {
        return std::strcmp(k, a) == 0 || (b2 && std::strcmp(k, b2) == 0);
    };
    // Room for a count, eight points and one number more; the spare place lets an outline with a
    // number too many fail the count check.
    int32_t v[1 + 2 * POLYBUTTON_POINTS + 1] = {};
    if (parsewidgetshapekey(st, &b->shapeslot))
        return 1;
    if (is("OPAQUE")) {
        o->state |= POLYBUTTON_OPAQUE;
    } else if (is("HIGHLIGHTCALLBACK")) {
        o->state |= POLYBUTTON_CALLBACK;
    } else if (is("MODE")) {
        const int n = parsewidgetnumbers(st->value, v, 2);
        b->mode = uint8_t(v[0]);
        if (n > 1)
            b->framedelay = int16_t(v[1]);
    } else if (is("FRAMES")) {
        const int n = parsewidgetnumbers(st->value, v, 4);
        // The layout counts frames from 1, the code from 0. Frames left out keep the value they
        // had.
        for (int i = 0; i < n; i++)
            b->frames[i] = int16_t(v[i] - 1);
        b->framesgiven = uint8_t(n);
    } else if (is("POINTS")) {
        const int n = parsewidgetnumbers(st->value, v, 1 + 2 * POLYBUTTON_POINTS + 1);
        // A triangle needs 7 numbers: the count 3 and six coordinates. The limit on the count also
        // bounds the writes to points below.
        checklayout(n >= 1 && v[0] >= 0 && v[0] <= POLYBUTTON_POINTS && n == 1 + 2 * v[0]);
        b->pointcount = int16_t(v[0]);
        for (int i = 0; i < v[0]; i++) {
            b->points[i][0] = v[1 + 2 * i];
            b->points[i][1] = v[2 + 2 * i];
        }
    } else if (is("HELP")) {
        parsewidgetnumbers(st->value, v, 5);
        b->helptext = int16_t(v[0]);
    } else if (is("HILITEDPANE")) {
        b->hilitepane = parsewidgetname(st->value);
    } else if (is("SHAPEID", "RELEASEDSHAPEID")) {
        b->normal = parsewidgetshapeid(st->value);
    } else if (is("HILITEDSHAPEID", "HILITEDSHAPE")) {
        b->hilited = parsewidgetshapeid(st->value);
    } else if (is("DISABLEDSHAPE", "DISABLEDSHAPEID")) {
        b->disabled = parsewidgetshapeid(st->value);
    } else if (is("PUSHEDSHAPE", "PUSHEDSHAPEID")) {
        b->pushed = parsewidgetshapeid(st->value);
    } else if (is("HELPPANEID")) {
        b->helppane = parsewidgetname(st->value);
    } else {
        return 0;
    }
    return 1;
}
