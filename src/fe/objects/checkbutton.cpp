#include <cstring>

#include "fe/engine/feres.h"
#include "fe/engine/objectcore.h"
#include "fe/engine/screens.h"
#include "fe/objects/buttons.h"
#include "fe/objects/widgetkit.h"
#include "link/linkplay.h"

namespace {

constexpr int32_t CHECKBUTTON_CHEK = 0x6368656B;   // 'chek'

CheckButtonObject* ascheckbutton(LayoutObject* o)
{
    return reinterpret_cast<CheckButtonObject*>(o);
}

void showcheckbutton(LayoutObject* o)
{
    CheckButtonObject* b = ascheckbutton(o);
    o->state |= OBJSTATE_SELECTABLE;
    b->held = 0;
    if (b->shapeslot)
        acquirefeshape(b->shapeslot);
}

void hidecheckbutton(LayoutObject* o)
{
    CheckButtonObject* b = ascheckbutton(o);
    if (b->shapeslot)
        releasefeshape(b->shapeslot);
}

void drawcheckbutton(LayoutObject* o)
{
    const CheckButtonObject* b = ascheckbutton(o);
    if (b->shapeslot)
        drawwidgetshape(getfeshape(b->shapeslot, (o->options & CHECKBUTTON_CHECKED) ? b->pushed : b->released),
                          o->x, o->y);
}

void hovercheckbutton(LayoutObject* o, int8_t, int16_t, int16_t)
{
    o->state |= OBJSTATE_REDRAW;
}

// Presses closer together than the debounce count once: a bouncing switch
// or a double click must not undo the choice at once. The pointer calls on
// every poll while the button is held; only the first call of a press
// toggles, so a long press does not flick the box on and off.
void mousecheckbutton(LayoutObject* o, int8_t pressed, int16_t, int16_t)
{
    CheckButtonObject* b = ascheckbutton(o);
    const bool first = pressed && !b->held;
    b->held = pressed ? 1 : 0;
    const uint32_t now = getlinkticks();
    if (int32_t(now - uint32_t(b->nextpress)) < 0 || (pressed && !first))
        return;
    if (pressed) {
        o->options ^= CHECKBUTTON_CHECKED;
        sendfemessage(o->screen, CHECKBUTTON_CHEK, o);
        b->nextpress = int32_t(now) + CHECKBUTTON_DEBOUNCE;
    }
    o->state |= OBJSTATE_REDRAW;
}

}  // namespace

LayoutObject* createcheckbutton()
{
    auto* b = static_cast<CheckButtonObject*>(feallocobject(sizeof(CheckButtonObject)));
    if (!b)
        return nullptr;
    b->header.show = showcheckbutton;
    b->header.hide = hidecheckbutton;
    b->header.draw = drawcheckbutton;
    b->header.mouse = mousecheckbutton;
    b->header.hover = hovercheckbutton;
    return &b->header;
}

uint8_t parsecheckbuttonkey(LayoutObject* o, const LayStatement* st)
{
    CheckButtonObject* b = ascheckbutton(o);
    uint32_t* const shapes[4] = {&b->released, &b->pushed, &b->highlighted, &b->disabled};
    return parsebuttonshapekey(st, &b->shapeslot, shapes);
}
