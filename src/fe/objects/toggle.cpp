/*
 * Switches between off and on by playing a run of shape frames, and reports the new state to the
 * screen when the run ends. A completed click in mousetoggle only starts the run; updatetoggle
 * steps it on link ticks and changes TOGGLE_ON after the last frame. frames[0] to frames[1] is the
 * run that turns it on, frames[2] to frames[3] the one that turns it off. Clicks are ignored
 * during a run, and a frozen toggle takes neither clicks, hovers nor steps.
 */
#include "fe/objects/toggle.h"

#include <cstdio>
#include <cstring>

#include "fe/engine/feres.h"
#include "fe/engine/layouts.h"
#include "fe/engine/screens.h"
#include "fe/objects/helpcaption.h"
#include "fe/objects/widgetkit.h"
#include "link/linkplay.h"

namespace {

ToggleObject* astoggle(LayoutObject* o)
{
    return reinterpret_cast<ToggleObject*>(o);
}

// The help caption the toggle names, null (said once) when the screen has
// none of that name.
LayoutObject* togglecaption(LayoutObject* o)
{
    ToggleObject* t = astoggle(o);
    if (!t->helppane || !t->helptext)
        return nullptr;
    LayoutObject* caption = findfeobject(o->screen, t->helppane);
    // The warned flag keeps a missing caption from being reported at each hover.
    if (!caption && !t->warned) {
        t->warned = 1;
        char name[5];
        std::fprintf(stderr, "toggle: no help pane %s on its screen\n", widgetnametext(t->helppane, name));
    }
    return caption;
}

void showtoggle(LayoutObject* o)
{
    // The on bit survives a hide and show; only a half-made press and the frozen state are
    // dropped.
    o->state = uint8_t((o->state & ~(TOGGLE_PRESSING | TOGGLE_FROZEN)) | OBJSTATE_SELECTABLE);
    acquirefeshape(astoggle(o)->shapeslot);
}

void hidetoggle(LayoutObject* o)
{
    releasefeshape(astoggle(o)->shapeslot);
}

void drawtoggle(LayoutObject* o)
{
    const ToggleObject* t = astoggle(o);
    const ShapeHeader* shape = nullptr;
    // The order decides: frozen beats a running animation, that beats the hover shape, and the
    // resting shape comes last. At rest an on toggle shows the first frame of its turn-off run, or
    // frames[0] if that is -1.
    if (o->state & TOGGLE_FROZEN)
        shape = findwidgetshapeat(t->shapeslot, t->frames[0]);
    else if (t->animating)
        shape = t->frame == -1 ? nullptr : findwidgetshapeat(t->shapeslot, t->frame);
    else if (t->pointerover)
        shape = findwidgetshape(t->shapeslot, (o->state & TOGGLE_ON) ? t->hilitedon : t->hilitedoff);
    else if (o->state & TOGGLE_ON)
        shape = findwidgetshapeat(t->shapeslot, t->frames[2] == -1 ? t->frames[0] : t->frames[2]);
    else
        shape = findwidgetshapeat(t->shapeslot, t->frames[0]);
    drawwidgetshape(shape, o->x, o->y);
}

void hovertoggle(LayoutObject* o, int8_t gained, int16_t, int16_t)
{
    ToggleObject* t = astoggle(o);
    const uint8_t over = gained ? 1 : 0;
    // Repeated reports of the same state stop here, so the caption is shown or cleared once per
    // change.
    if ((o->state & TOGGLE_FROZEN) || over == t->pointerover)
        return;
    t->pointerover = over;
    redrawwidget(o);
    if (LayoutObject* caption = togglecaption(o)) {
        if (over)
            showhelpcaption(caption, o->x + o->width / 2, t->helptext);
        else
            clearhelpcaption(caption);
    }
}

void mousetoggle(LayoutObject* o, int8_t pressed, int16_t, int16_t)
{
    ToggleObject* t = astoggle(o);
    if ((o->state & TOGGLE_FROZEN) || t->animating)
        return;
    if (pressed) {
        o->state |= TOGGLE_PRESSING;
        return;
    }
    // Read before the bit is cleared. A click needs both the press on this toggle and the
    // highlight still there at the release.
    const bool press = o->state & TOGGLE_PRESSING;
    o->state &= uint8_t(~TOGGLE_PRESSING);
    if (!press || !(o->state & OBJSTATE_HIGHLIGHTED))
        return;
    t->frame = (o->state & TOGGLE_ON) ? t->frames[2] : t->frames[0];
    t->animating = 1;
    t->nextframe = int32_t(getlinkticks() + uint32_t(t->framedelay));
    redrawwidget(o);
}

void updatetoggle(LayoutObject* o)
{
    ToggleObject* t = astoggle(o);
    if (!t->animating || (o->state & TOGGLE_FROZEN))
        return;
    const uint32_t now = getlinkticks();
    // The signed difference survives a wrap of the tick counter. One frame at most is taken per
    // call, however late it comes.
    if (int32_t(now - uint32_t(t->nextframe)) < 0)
        return;
    t->nextframe = int32_t(now + uint32_t(t->framedelay));
    t->frame++;
    redrawwidget(o);
    if (o->state & TOGGLE_ON) {
        // The last frame gets its full delay, as the run ends only on stepping past it: with
        // frames 4 to 7 it ends when frame reaches 8. The state changes before the message goes
        // out.
        if (t->frame > t->frames[3]) {
            t->animating = 0;
            o->state &= uint8_t(~TOGGLE_ON);
            sendfemessage(o->screen, CODE_TOG0, o);
        }
    } else if (t->frame > t->frames[1]) {
        t->animating = 0;
        o->state |= TOGGLE_ON;
        sendfemessage(o->screen, CODE_TOG1, o);
    }
}

}  // namespace

// With no FRAMES key and a zeroed block both runs are the single frame 0.
LayoutObject* createtoggle()
{
    auto* t = static_cast<ToggleObject*>(feallocobject(sizeof(ToggleObject)));
    if (!t)
        return nullptr;
    t->header.type = TOGGLE_TYPE;
    t->header.show = showtoggle;
    t->header.hide = hidetoggle;
    t->header.draw = drawtoggle;
    t->header.update = updatetoggle;
    t->header.mouse = mousetoggle;
    t->header.hover = hovertoggle;
    t->shapeslot = -1;
    t->framedelay = TOGGLE_FRAMEDELAY;
    return &t->header;
}

uint8_t parsetogglekey(LayoutObject* o, const LayStatement* st)
{
    ToggleObject* t = astoggle(o);
    const char* k = st->key;
    int32_t v[5] = {};
    if (parsewidgetshapekey(st, &t->shapeslot))
        return 1;
    if (std::strcmp(k, "FRAMES") == 0) {
        // The layout counts frames from 1, the code from 0: 1, 4, 5, 8 are stored as 0, 3, 4, 7. A
        // 0 becomes -1, which drawtoggle takes as no frame.
        const int n = parsewidgetnumbers(st->value, v, 4);
        for (int i = 0; i < n; i++)
            t->frames[i] = int16_t(v[i] - 1);
    } else if (std::strcmp(k, "HELP") == 0) {
        // v starts at zero, so numbers the parser does not fill in are stored as 0; a text of 0
        // means no caption.
        parsewidgetnumbers(st->value, v, 5);
        t->helptext = int16_t(v[0]);
        for (int i = 0; i < 3; i++)
            t->helpbytes[i] = uint8_t(v[1 + i]);
        t->helpword = uint32_t(v[4]);
    } else if (std::strcmp(k, "HILITEDSHAPEIDOFF") == 0) {
        t->hilitedoff = parsewidgetshapeid(st->value);
    } else if (std::strcmp(k, "HILITEDSHAPEIDON") == 0) {
        t->hilitedon = parsewidgetshapeid(st->value);
    } else if (std::strcmp(k, "HELPPANEID") == 0) {
        t->helppane = parsewidgetname(st->value);
    } else {
        return 0;
    }
    return 1;
}
