// The scroll bar (type 11): a vertical track with an arrow at each end and
// a thumb, bound to a list or used on its own by screens that scroll
// something else. Moves made with the pointer send 'scrl' and call the
// owner's operation.
#pragma once
#include <cstdint>

#include "fe/engine/layoutobject.h"

constexpr uint8_t SCROLLBAR_TYPE = 11;
constexpr uint8_t SCROLLBAR_PRESSING = 0x20, SCROLLBAR_INGAME = 0x40;
enum : uint8_t { SCROLLPART_TRACK = 0, SCROLLPART_UP = 1, SCROLLPART_DOWN = 2, SCROLLPART_THUMB = 3 };
constexpr uint32_t SCROLLBAR_REPEAT = 6;   // link ticks between arrow steps

using ScrollOwnerCall = void (*)(LayoutObject* owner, LayoutObject* scrollbar);

struct ScrollBarObject {
    LayoutObject header;
    int16_t shapeslot;    // -1 until FNAME
    int16_t position;     // 0..maximum
    int16_t maximum;
    int16_t knob;         // thumb offset from the track's start, pixels
    int16_t anchor;       // knob offset last reached by dragging
    int16_t grab;         // pointer offset - knob offset at the press
    uint8_t pressedpart;
    uint8_t hoverpart;
    uint8_t margin;       // 26 for an INGAME bar with shapes
    uint8_t arrowheight;
    uint8_t dragging;
    int8_t direction;     // the last drag movement
    uint8_t thumbheight;
    uint8_t drawshapes;   // DRAWSHAPE, default 1
    uint32_t repeatdue;   // link clock
    ScrollOwnerCall ownercall;
    LayoutObject* owner;
};

LayoutObject* createscrollbar();
uint8_t parsescrollbarkey(LayoutObject* bar, const LayStatement* statement);

int32_t getscrollbarpos(const LayoutObject* bar);
void setscrollbarpos(LayoutObject* bar, int32_t position);
void setscrollbarmax(LayoutObject* bar, int32_t maximum);
// With a text menu whose visible lines the total exceeds, those lines are
// taken off the total; the result becomes the maximum.
void setscrollbarrange(LayoutObject* bar, const LayoutObject* menu, int32_t total);
int32_t getscrollbarmax(const LayoutObject* bar);
// The object the bar reports its pointer moves to; null unbinds.
void bindscrollbarowner(LayoutObject* bar, LayoutObject* owner, ScrollOwnerCall call);
// Pixels the thumb can travel.
int32_t getscrollbartravel(const LayoutObject* bar);
