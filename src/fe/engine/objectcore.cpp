/*
 * Holds what the object types share: parsing the common keys, calling an object's method slots,
 * showing, hiding and moving it, and the slide that brings a MOVEABLE object in from a side of the
 * display. Moving and hiding do not draw: a visible object that moves gets its redraw bit, and the
 * place it leaves is reported through feinvalidate. callshow starts a slide, callupdate steps it
 * and callhide ends it, all through the object's MoveRecord. A toggle helper and the player
 * preview type complete it.
 */
#include "fe/engine/objectcore.h"

#include <cstring>

#include "fe/engine/dirtyrects.h"
#include "fe/engine/fefatal.h"
#include "fe/engine/feres.h"
#include "fe/engine/layouts.h"
#include "fe/objects/polybutton.h"
#include "fe/objects/toggle.h"
#include "lib/core/timer.h"
#include "lib/gfx/wins.h"
#include "present/playerpreview.h"

namespace {

constexpr int16_t TOGGLE_CHANGEDELAY = 5;

bool is(const LayStatement* st, const char* key)
{
    return std::strcmp(st->key, key) == 0;
}

void setoption(LayoutObject* object, const char* value, uint8_t bit)
{
    if (parsedecimal(value) != 0)
        object->options |= bit;
}

int32_t displaywidth()
{
    const int32_t width = getdisplaywindowrec()->width;
    return width > 0 ? width : FEDIRTY_WIDTH;
}

// Whether an axis has reached its target: from the side the object stood on.
bool arrived(int32_t from, int32_t now, int32_t target)
{
    return from < target ? now >= target : now <= target;
}

// Adds to the speed's size whichever way it points. A still axis stays still, so a sideways slide
// does not drift up or down.
int32_t grow(int32_t speed, int32_t acceleration)
{
    if (speed > 0)
        return speed + acceleration;
    if (speed < 0)
        return speed - acceleration;
    return 0;
}

void invalidateobject(const LayoutObject* o)
{
    feinvalidate(o->x, o->y, int16_t(o->x + o->width), int16_t(o->y + o->height));
}

// ---- the player preview ---------------------------------------------------------------------

PlayerViewObject* asview(LayoutObject* o)
{
    // The cast holds only while header is the first member of PlayerViewObject.
    return reinterpret_cast<PlayerViewObject*>(o);
}

void showplayerview(LayoutObject* o)
{
    o->state = 0;
    o->options = 0;
}

void drawplayerview(LayoutObject* o)
{
    placefeplayerview(o->x, o->y, o->width, o->height);
    drawfeplayerview();
}

void updateplayerview(LayoutObject* o)
{
    if (!(o->state & OBJSTATE_HIDDEN))
        o->state |= OBJSTATE_REDRAW;
}

}  // namespace

uint32_t checkedfourcc(const char* value)
{
    // makefourcc would drop a fifth character without a word, and two different names could become
    // one code.
    checklayout(std::strlen(value) <= 4);
    return makefourcc(value);
}

uint8_t parsecommonkey(LayoutObject* object, const LayStatement* st)
{
    if (is(st, "XPOSITION"))
        object->x = int16_t(parsedecimal(st->value));
    else if (is(st, "YPOSITION"))
        object->y = int16_t(parsedecimal(st->value));
    else if (is(st, "WIDTH"))
        object->width = int16_t(parsedecimal(st->value));
    else if (is(st, "HEIGHT"))
        object->height = int16_t(parsedecimal(st->value));
    else if (is(st, "OBJECTNAME"))
        object->name = checkedfourcc(st->value);
    else if (is(st, "OPAQUE"))
        setoption(object, st->value, OBJOPT_OPAQUE);
    else if (is(st, "NOCLICKS"))
        setoption(object, st->value, OBJOPT_NOCLICKS);
    else if (is(st, "NOSFX"))
        setoption(object, st->value, OBJOPT_NOSFX);
    else if (is(st, "MOVEABLE")) {
        // The key's presence is enough; its value is not read. A repeated one reuses the record
        // but clears it, the move type included, so INITMOVETYPE has to come after MOVEABLE.
        if (!object->move)
            object->move = static_cast<MoveRecord*>(fealloc(sizeof(MoveRecord), 0));
        *object->move = MoveRecord{};
    } else if (is(st, "INITMOVETYPE")) {
        // Only a MOVEABLE object has a record to keep it in.
        checklayout(object->move != nullptr);
        object->move->movetype = checkedfourcc(st->value);
    } else
        return 0;
    return 1;
}

// ---- slots ------------------------------------------------------------------------------------

void callshow(LayoutObject* object)
{
    // Comes before the type's show, which then finds a sliding object already at its starting
    // point.
    if (object->move)
        startslidein(object);
    if (object->show)
        object->show(object);
}

void callhide(LayoutObject* object)
{
    if (object->hide)
        object->hide(object);
    // Puts an object hidden in mid-slide at its resting place. The next startslidein takes x and y
    // as the target, so a point halfway must not be left in them.
    if (object->move)
        endslide(object);
}

void callupdate(LayoutObject* object)
{
    if (object->move)
        stepslide(object);
    if (object->update)
        object->update(object);
}

void calldraw(LayoutObject* object)
{
    if (object->draw)
        object->draw(object);
}

void callmouse(LayoutObject* object, int8_t pressed, int16_t x, int16_t y)
{
    if (object->mouse)
        object->mouse(object, pressed, x, y);
}

void callhover(LayoutObject* object, int8_t gained, int16_t x, int16_t y)
{
    if (object->hover)
        object->hover(object, gained, x, y);
}

// ---- operations -------------------------------------------------------------------------------

// The polygon button is hit inside its outline, every other object inside
// its rectangle.
uint8_t hittestobject(const LayoutObject* o, int32_t x, int32_t y)
{
    if (o->type == POLYBUTTON_TYPE)
        return hittestpolybutton(o, x, y);
    // The right and bottom edges lie outside: x 10 with width 5 is hit from 10 to 14.
    return x >= o->x && x < o->x + o->width && y >= o->y && y < o->y + o->height ? 1 : 0;
}

void showobject(LayoutObject* o)
{
    if (!(o->state & OBJSTATE_HIDDEN))
        return;
    o->state = uint8_t((o->state & ~OBJSTATE_HIDDEN) | OBJSTATE_REDRAW);
}

void hideobject(LayoutObject* o)
{
    if (o->state & OBJSTATE_HIDDEN)
        return;
    o->state |= OBJSTATE_HIDDEN;
    invalidateobject(o);
}

void moveobject(LayoutObject* o, int32_t x, int32_t y)
{
    if (o->x == x && o->y == y)
        return;
    // The old rectangle must be reported before x and y change, or the object's former image would
    // stay on the screen. The new place is covered by the redraw bit.
    invalidateobject(o);
    o->x = int16_t(x);
    o->y = int16_t(y);
    if (!(o->state & OBJSTATE_HIDDEN))
        o->state |= OBJSTATE_REDRAW;
}

void feinvalidate(int16_t left, int16_t top, int16_t right, int16_t bottom)
{
    adddirtyrect(left, top, right, bottom);
}

// ---- slides -----------------------------------------------------------------------------------

void startslidein(LayoutObject* o)
{
    const MoveRecord* m = o->move;
    if (!m)
        return;
    // One column is in view from the start: a width of 100 begins at -99, and on a display 640
    // wide a slide from the right begins at 639. The object's present place becomes the target.
    if (m->movetype == makefourcc("left"))
        startslide(o, 1 - o->width, o->y, o->x, o->y, SLIDEIN_STEPS, SLIDEIN_ACCELERATION);
    else if (m->movetype == makefourcc("rite"))
        startslide(o, displaywidth() - 1, o->y, o->x, o->y, SLIDEIN_STEPS, SLIDEIN_ACCELERATION);
}

void startslide(LayoutObject* o, int32_t sx, int32_t sy, int32_t tx, int32_t ty, int32_t steps, int32_t acceleration)
{
    MoveRecord* m = o->move;
    if (!m || steps <= 0)
        return;
    // The shift is done in 64 bits to leave room for the 16 fraction bits: 100 pixels in 8 steps
    // give 819200, which is 12.5 a step.
    m->speedx = int32_t((int64_t(tx - sx) << 16) / steps);
    m->speedy = int32_t((int64_t(ty - sy) << 16) / steps);
    m->currentx = int32_t(uint32_t(sx) << 16);
    m->currenty = int32_t(uint32_t(sy) << 16);
    m->targetx = int16_t(tx);
    m->targety = int16_t(ty);
    m->acceleration = acceleration;
    m->active = 1;
    m->lasttick = 0;
    moveobject(o, sx, sy);
}

void stepslide(LayoutObject* o)
{
    MoveRecord* m = o->move;
    if (!m || !m->active)
        return;
    const uint32_t now = gettimerticks();
    // At most one step is made for a timer tick, however often this is called, and ticks that were
    // missed are not made up. The signed difference still works when the counter wraps: from
    // 0xFFFFFFFF to 2 is 3.
    if (int32_t(now - m->lasttick) <= 0)
        return;
    m->lasttick = now;
    m->currentx += m->speedx;
    m->currenty += m->speedy;
    m->speedx = grow(m->speedx, m->acceleration);
    m->speedy = grow(m->speedy, m->acceleration);
    int32_t x = m->currentx >> 16, y = m->currenty >> 16;
    // o->x and o->y still hold the place before this step, which tells the direction, so this must
    // precede moveobject. Going from 96 to 104 with target 100 counts as arrived, and x is set
    // back to 100.
    const bool donex = arrived(o->x, x, m->targetx), doney = arrived(o->y, y, m->targety);
    if (donex)
        x = m->targetx;
    if (doney)
        y = m->targety;
    moveobject(o, x, y);
    if (donex && doney)
        endslide(o);
}

void endslide(LayoutObject* o)
{
    MoveRecord* m = o->move;
    if (!m)
        return;
    m->active = 0;
    moveobject(o, m->targetx, m->targety);
}

// ---- helpers of the types ---------------------------------------------------------------------

int settogglestate(LayoutObject* object, int how)
{
    auto* toggle = reinterpret_cast<ToggleObject*>(object);
    // Gives 1 when something was done and 0 when not. Asking for the on or off state the toggle
    // already has changes nothing, the frozen bit included. Freezing keeps the on bit and silences
    // the toggle.
    switch (how) {
    case 1:
        if (object->state & TOGGLE_ON)
            return 0;
        object->state = uint8_t((object->state | TOGGLE_ON | OBJSTATE_REDRAW) & ~TOGGLE_FROZEN);
        break;
    case 0:
        if (!(object->state & TOGGLE_ON))
            return 0;
        object->state = uint8_t((object->state & ~(TOGGLE_ON | TOGGLE_FROZEN)) | OBJSTATE_REDRAW);
        break;
    case 2:
        object->state = uint8_t(object->state | TOGGLE_FROZEN | OBJSTATE_REDRAW);
        object->options |= OBJOPT_NOSFX;
        return 1;
    default:
        return 0;
    }
    // Reached only by a real switch on or off, which lifts the silence that freezing set.
    object->options &= uint8_t(~OBJOPT_NOSFX);
    toggle->framedelay = TOGGLE_CHANGEDELAY;
    return 1;
}

// ---- the player preview (type 36) -------------------------------------------------------------

LayoutObject* createplayerview()
{
    auto* view = static_cast<PlayerViewObject*>(feallocobject(sizeof(PlayerViewObject)));
    if (!view)
        return nullptr;
    view->header.type = PLAYERVIEW_TYPE;
    view->header.show = showplayerview;
    view->header.hide = [](LayoutObject*) {};
    view->header.draw = drawplayerview;
    view->header.update = updateplayerview;
    // No shape is registered until an FNAME key gives a slot.
    view->shapeslot = -1;
    return &view->header;
}

uint8_t parseplayerviewkey(LayoutObject* object, const LayStatement* st)
{
    PlayerViewObject* view = asview(object);
    if (is(st, "VPATH")) {
        checklayout(std::strlen(st->value) < size_t(LAYPATH_SIZE));
        setfeshapepath(st->value);
    } else if (is(st, "FNAME"))
        view->shapeslot = int16_t(registerfeshape(st->value));
    else if (is(st, "SHAPEID"))
        view->shapeid = std::strcmp(st->value, "NULL") == 0 || std::strcmp(st->value, "null") == 0 ? 0 : checkedfourcc(st->value);
    else if (is(st, "BOXWIDTH"))
        object->width = int16_t(parsenumber(st->value));
    else if (is(st, "BOXHEIGHT"))
        object->height = int16_t(parsenumber(st->value));
    else
        return 0;
    return 1;
}
