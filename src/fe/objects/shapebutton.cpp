/*
 * Runs a push button whose pictures come from a shape file. The mouse and hover handlers change a
 * display state, updateshapebutton moves the timed states on by the link clock, and
 * drawshapebutton only turns the current state into a picture. The screen learns of a choice
 * through FEMSG_BUTTONCLICK, sent by the mouse handler or later by the update, depending on the
 * mode. The rest reads layout keys and lets other code hide, press or re-dress a button.
 */
#include <cstring>

#include "audio/audio.h"
#include "fe/engine/feres.h"
#include "fe/engine/layouts.h"
#include "fe/engine/objectcore.h"
#include "fe/engine/screens.h"
#include "fe/objects/buttons.h"
#include "fe/objects/helpcaption.h"
#include "fe/objects/widgetkit.h"
#include "link/linkplay.h"

namespace {


ShapeButtonObject* asshapebutton(LayoutObject* o)
{
    return reinterpret_cast<ShapeButtonObject*>(o);
}

// The difference is taken unsigned and then read as signed, so the test survives the clock
// wrapping. With a due time of 0xFFFFFFFE and a clock of 1 the difference is 3, which is due; one
// tick early gives -1, which is not.
bool shapebuttondue(int32_t when)
{
    return int32_t(getlinkticks() - uint32_t(when)) >= 0;
}

void shapebuttonchosen(LayoutObject* o)
{
    sendfemessage(o->screen, FEMSG_BUTTONCLICK, o);
}

void shapebuttonclicksound(const ShapeButtonObject* b)
{
    audplayfesfx(shapebuttonclick(b->released));
}

// Starting the timer at the present tick makes the first animation step due at once. The shape
// file acquired here is released by hideshapebutton, so the two calls must stay paired; slot 0
// counts as no file in both.
void showshapebutton(LayoutObject* o)
{
    ShapeButtonObject* b = asshapebutton(o);
    b->hovered = 0;
    o->state = uint8_t((o->state | OBJSTATE_SELECTABLE) & ~SHAPEBUTTON_HELD);
    b->timer = int32_t(getlinkticks());
    b->frame = b->first;
    b->display = SHAPEBUTTON_NORMAL;
    if (b->shapeslot)
        acquirefeshape(b->shapeslot);
}

void hideshapebutton(LayoutObject* o)
{
    ShapeButtonObject* b = asshapebutton(o);
    if (b->shapeslot)
        releasefeshape(b->shapeslot);
}

// What the button shows in its mode and display state: a shape id, or a
// frame of the file when the id is 0.
const ShapeHeader* shapebuttonpicture(const ShapeButtonObject* b)
{
    // Animated states pick a picture by frame number and still states by shape id, except in mode
    // 1, which rests on its first frame. An unlisted mode shows whatever frame is current.
    const int slot = b->shapeslot;
    const uint8_t s = b->display;
    switch (b->mode) {
    case 1:
        return getfeshapeentry(slot, s == SHAPEBUTTON_HOVERANIM ? b->frame : b->first);
    case 2:
        if (s == SHAPEBUTTON_PRESSANIM)
            return getfeshapeentry(slot, b->frame);
        return getfeshape(slot, s == SHAPEBUTTON_HIGHLIGHTED ? b->highlighted : b->released);
    case 4:
        if (s == SHAPEBUTTON_HOVERANIM)
            return getfeshapeentry(slot, b->frame);
        return getfeshape(slot, s == SHAPEBUTTON_HIGHLIGHTED ? b->highlighted : b->released);
    case 5:
        // A press made by pressbutton shows the pushed shape only with the pointer over the
        // button; otherwise it shows the highlighted one.
        if (s == SHAPEBUTTON_PUSHED || (s == SHAPEBUTTON_KEYPUSHED && b->hovered))
            return getfeshape(slot, b->pushed);
        if (s == SHAPEBUTTON_HIGHLIGHTED || s == SHAPEBUTTON_KEYPUSHED)
            return getfeshape(slot, b->highlighted);
        return getfeshape(slot, b->released);
    default:
        return getfeshapeentry(slot, b->frame);
    }
}

void drawshapebutton(LayoutObject* o)
{
    const ShapeButtonObject* b = asshapebutton(o);
    if (!b->shapeslot)
        return;
    drawwidgetshape(shapebuttonpicture(b), o->x, o->y);
}

void shapebuttonhoveranim(ShapeButtonObject* b)
{
    if (b->display == SHAPEBUTTON_HOVERANIM)
        return;
    b->display = SHAPEBUTTON_HOVERANIM;
    b->frame = b->first;
}

// Acts only when the pointer enters or leaves, so repeated calls do not restart the animation. A
// change that replaces a pushed display also drops the click that updateshapebutton would have
// sent for it.
void hovershapebutton(LayoutObject* o, int8_t gained, int16_t, int16_t)
{
    ShapeButtonObject* b = asshapebutton(o);
    if (uint8_t(gained) == b->hovered)
        return;
    b->hovered = uint8_t(gained);
    if (b->mode == 4 || b->mode == 1) {
        if (gained)
            shapebuttonhoveranim(b);
        else {
            b->display = SHAPEBUTTON_NORMAL;
            b->frame = b->first;
        }
    } else if (b->mode == 2 || b->mode == 5) {
        b->display = gained ? SHAPEBUTTON_HIGHLIGHTED : SHAPEBUTTON_NORMAL;
    }
    if (!gained && b->display == SHAPEBUTTON_HOVERANIM) {
        b->display = SHAPEBUTTON_NORMAL;
        b->frame = b->first;
    }
    if (o->state & SHAPEBUTTON_HIGHLIGHTCALLBACK)
        sendfemessage(o->screen, FEMSG_HIGHLIGHT, o);
    o->state |= OBJSTATE_REDRAW;
    if (!b->helppane || !b->helptext)
        return;
    LayoutObject* pane = findfeobject(o->screen, b->helppane);
    if (!pane)
        return;
    // The caption gets the button's middle: x 100 and width 40 give 120.
    if (gained)
        showhelpcaption(pane, o->x + o->width / 2, b->helptext);
    else
        clearhelpcaption(pane);
}

// SHAPEBUTTON_HELD turns repeated calls into single press and release edges. Mode 5 sends nothing
// from here: it records the push and leaves the click to updateshapebutton.
void mouseshapebutton(LayoutObject* o, int8_t pressed, int16_t, int16_t)
{
    ShapeButtonObject* b = asshapebutton(o);
    const bool held = (o->state & SHAPEBUTTON_HELD) != 0;
    if ((pressed && held) || (!pressed && !held))
        return;
    o->state = uint8_t(pressed ? o->state | SHAPEBUTTON_HELD : o->state & ~SHAPEBUTTON_HELD);
    if (b->mode == 5) {
        if (pressed) {
            if (b->display != SHAPEBUTTON_PUSHED) {
                b->display = SHAPEBUTTON_PUSHED;
                b->timer = int32_t(getlinkticks()) + b->frameticks;
                b->held = 1;
            }
        } else {
            b->held = 0;
        }
        o->state |= OBJSTATE_REDRAW;
        return;
    }
    if (b->mode == 2 && pressed) {
        if (b->display == SHAPEBUTTON_PRESSANIM)
            return;
        // FRAMES numbers of 0 are stored as -1 and mean there is no press animation; the sound and
        // the click still follow at once.
        if (b->first != -1 && b->last != -1) {
            b->frame = 0;
            b->display = SHAPEBUTTON_PRESSANIM;
        }
        o->state |= OBJSTATE_REDRAW;
        shapebuttonclicksound(b);
        shapebuttonchosen(o);
        return;
    }
    // A release counts only while the button is still highlighted, so letting go elsewhere chooses
    // nothing.
    if (!pressed && (o->state & OBJSTATE_HIGHLIGHTED)) {
        shapebuttonclicksound(b);
        shapebuttonchosen(o);
    }
}

void updateshapebutton(LayoutObject* o)
{
    ShapeButtonObject* b = asshapebutton(o);
    if (b->display == SHAPEBUTTON_PUSHED || b->display == SHAPEBUTTON_KEYPUSHED) {
        // The click waits for both the minimum push time and the release. With 10 frame ticks, a
        // tap let go after 3 is still shown pushed until tick 10, while a longer hold ends on the
        // first update after release.
        if (shapebuttondue(b->timer) && !b->held) {
            b->display = b->hovered ? SHAPEBUTTON_HIGHLIGHTED : SHAPEBUTTON_NORMAL;
            o->state |= OBJSTATE_REDRAW;
            shapebuttonchosen(o);
        }
        return;
    }
    if (b->display != SHAPEBUTTON_HOVERANIM && b->display != SHAPEBUTTON_PRESSANIM)
        return;
    if (!shapebuttondue(b->timer))
        return;
    b->timer = int32_t(getlinkticks()) + b->frameticks;
    o->state |= OBJSTATE_REDRAW;
    b->frame++;
    const bool pressing = b->display == SHAPEBUTTON_PRESSANIM;
    // The unsigned comparison makes an end of -1 larger than any frame, so a loop end given as 0
    // switches looping off. FRAMES 1,8,3,6 is stored as 0,7,2,5: hovering plays 0 to 5 and then
    // repeats 2 to 5. With both loop numbers 0 it plays to 7, and mode 4 then rests on the
    // highlighted shape.
    if (uint32_t(b->frame) > uint32_t(b->last)) {
        if (b->mode == 4 && !pressing)
            b->display = SHAPEBUTTON_HIGHLIGHTED;
        else if (pressing)
            shapebuttonchosen(o);
        b->frame = b->first;
    } else if (uint32_t(b->frame) > uint32_t(b->loopend)) {
        if (pressing) {
            shapebuttonchosen(o);
            b->frame = b->first;
        } else {
            b->frame = b->loopstart;
        }
    }
}

bool shapebuttonkeyis(const LayStatement* st, const char* a, const char* b, const char* c = nullptr)
{
    return std::strcmp(st->key, a) == 0 || std::strcmp(st->key, b) == 0 || (c && std::strcmp(st->key, c) == 0);
}

}  // namespace

LayoutObject* createshapebutton()
{
    auto* b = static_cast<ShapeButtonObject*>(feallocobject(sizeof(ShapeButtonObject)));
    if (!b)
        return nullptr;
    b->header.show = showshapebutton;
    b->header.hide = hideshapebutton;
    b->header.draw = drawshapebutton;
    b->header.update = updateshapebutton;
    b->header.mouse = mouseshapebutton;
    b->header.hover = hovershapebutton;
    return &b->header;
}

uint8_t parseshapebuttonkey(LayoutObject* o, const LayStatement* st)
{
    ShapeButtonObject* b = asshapebutton(o);
    if (parsewidgetshapekey(st, &b->shapeslot))
        return 1;
    if (std::strcmp(st->key, "OPAQUE") == 0)
        o->state |= SHAPEBUTTON_OPAQUE;
    else if (std::strcmp(st->key, "MODE") == 0) {
        int32_t v[2] = {0, 0};
        parsewidgetnumbers(st->value, v, 2);
        b->mode = uint8_t(v[0]);
        b->frameticks = int16_t(v[1]);
    } else if (std::strcmp(st->key, "FRAMES") == 0) {
        int32_t v[4] = {0, 0, 0, 0};
        parsewidgetnumbers(st->value, v, 4);
        // Layout files count frames from 1 and the code from 0, hence the subtraction.
        b->first = int16_t(v[0] - 1);
        b->last = int16_t(v[1] - 1);
        b->loopstart = int16_t(v[2] - 1);
        b->loopend = int16_t(v[3] - 1);
    } else if (std::strcmp(st->key, "HELP") == 0) {
        // The values after the text id have no use.
        int32_t v[6] = {};
        parsewidgetnumbers(st->value, v, 6);
        b->helptext = int16_t(v[0]);
    } else if (shapebuttonkeyis(st, "SHAPEID", "RELEASEDSHAPEID", "RELEASEDSHAPE"))
        b->released = parsewidgetshapeid(st->value);
    else if (shapebuttonkeyis(st, "PUSHEDSHAPE", "PUSHEDSHAPEID"))
        b->pushed = parsewidgetshapeid(st->value);
    else if (shapebuttonkeyis(st, "HILITEDSHAPEID", "HILITEDSHAPE"))
        b->highlighted = parsewidgetshapeid(st->value);
    else if (shapebuttonkeyis(st, "DISABLEDSHAPE", "DISABLEDSHAPEID"))
        b->disabled = parsewidgetshapeid(st->value);
    else if (std::strcmp(st->key, "HELPPANEID") == 0)
        b->helppane = parsewidgetshapeid(st->value);
    else if (std::strcmp(st->key, "HIGHLIGHTCALLBACK") == 0)
        o->state |= SHAPEBUTTON_HIGHLIGHTCALLBACK;
    else
        return 0;
    return 1;
}

// Only sets flags: the shape file stays acquired, unlike in hideshapebutton, so showbutton can
// undo it without loading anything.
void hidebutton(LayoutObject* o)
{
    o->state |= OBJSTATE_HIDDEN | OBJSTATE_REDRAW;
}

void showbutton(LayoutObject* o)
{
    o->state = uint8_t((o->state & ~OBJSTATE_HIDDEN) | OBJSTATE_REDRAW);
}

// Presses the button from code. Since held is not set here, updateshapebutton sends the click once
// frameticks have passed. A push already under way keeps its timer, so repeated calls do not delay
// the click.
void pressbutton(LayoutObject* o)
{
    ShapeButtonObject* b = asshapebutton(o);
    if (b->display != SHAPEBUTTON_PUSHED && b->display != SHAPEBUTTON_KEYPUSHED) {
        b->display = SHAPEBUTTON_KEYPUSHED;
        b->timer = int32_t(getlinkticks()) + b->frameticks;
    }
    o->state |= OBJSTATE_REDRAW;
}

// The normal shape also becomes the disabled one. As the released id changes, so may the click
// sound and the result of getbuttoncode.
void setbuttonshapes(LayoutObject* o, uint32_t normal, uint32_t pushed, uint32_t highlighted)
{
    ShapeButtonObject* b = asshapebutton(o);
    b->released = b->disabled = normal;
    b->pushed = pushed;
    b->highlighted = highlighted;
    o->state |= OBJSTATE_REDRAW;
}

// Lets other objects read the same shape keys. The caller's pointers must be in the order
// released, pushed, highlighted, disabled, to match the key table.
uint8_t parsebuttonshapekey(const LayStatement* st, int16_t* slot, uint32_t* const shapes[4])
{
    if (parsewidgetshapekey(st, slot))
        return 1;
    static const char* const keys[4] = {"RELEASEDSHAPEID", "PUSHEDSHAPEID", "HILITEDSHAPEID", "DISABLEDSHAPEID"};
    for (int i = 0; i < 4; i++)
        if (std::strcmp(st->key, keys[i]) == 0) {
            *shapes[i] = parsewidgetshapeid(st->value);
            return 1;
        }
    return 0;
}

// The sound follows from the released shape's id: "bak1" gives 80, "fwd1" gives 83, and an id in
// neither table, 0 included, gives 82.
int shapebuttonclick(uint32_t released)
{
    static const char* const back[] = {"bak1", "crs1", "qui1", "qwc1"};
    static const char* const forward[] = {"bat1", "boo1", "cam1", "fwd1", "shi1", "tic1"};
    for (const char* id : back)
        if (released == makefourcc(id))
            return 80;
    for (const char* id : forward)
        if (released == makefourcc(id))
            return 83;
    return 82;
}

// Identifies a button by its released shape; null or an object of another type gives 0.
uint32_t getbuttoncode(const LayoutObject* o)
{
    if (!o || o->type != SHAPEBUTTON_TYPE)
        return 0;
    return reinterpret_cast<const ShapeButtonObject*>(o)->released;
}
