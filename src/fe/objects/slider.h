// The slider (type 19): a knob dragged along a bar over a number of
// positions. It sends 'butC' on the press, on every poll held and on release.
#pragma once
#include <cstdint>

#include "fe/engine/layoutobject.h"

constexpr uint8_t SLIDER_TYPE = 19;
constexpr uint8_t SLIDER_PRESSING = 0x20, SLIDER_DISABLED = 0x80;

struct SliderObject {
    LayoutObject header;
    int16_t shapeslot;
    uint32_t knobshape, barshape, leftshape, rightshape;
    int16_t knobx;        // screen x of the knob's centre
    int16_t knoby;
    int16_t trackleft, trackright;   // from the object's x
    int16_t positions;
    int16_t value;        // 0..positions - 1
    int16_t movement;     // the last pointer movement
    int16_t lastx;
    uint8_t dragging;
};

LayoutObject* createslider();
uint8_t parsesliderkey(LayoutObject* slider, const LayStatement* statement);

void setslidercount(LayoutObject* slider, int32_t n);
int32_t getslidervalue(const LayoutObject* slider);
// Fewer than 2 positions set 0.
void setslidervalue(LayoutObject* slider, int32_t value);
int32_t disableslider(LayoutObject* slider, int32_t flag);
void stepsliderdown(LayoutObject* slider);
void stepsliderup(LayoutObject* slider);
int32_t getsliderpercent(const LayoutObject* slider);
