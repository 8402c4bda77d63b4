// The toggle (type 18): a two-state switch animated from a shape file's
// frames. State bit 6 is on, bit 5 a press in progress, bit 7 frozen.
#pragma once
#include <cstdint>

#include "fe/engine/layoutobject.h"

constexpr uint8_t TOGGLE_TYPE = 18;

constexpr uint8_t TOGGLE_PRESSING = 0x20, TOGGLE_ON = 0x40, TOGGLE_FROZEN = 0x80;

struct ToggleObject {
    LayoutObject header;
    uint8_t pointerover;
    int16_t shapeslot;
    int16_t frames[4];          // 0-based: off-to-on first and last, on-to-off first and last
    uint32_t hilitedoff, hilitedon;
    int32_t frame;
    int32_t nextframe;          // on the link clock
    int16_t framedelay;         // 5 ticks; set anew by every change of state
    uint8_t animating;
    uint32_t helppane;
    int16_t helptext;
    uint8_t helpbytes[3];
    uint32_t helpword;
    uint8_t warned;             // a missing help pane is reported once
};

constexpr int16_t TOGGLE_FRAMEDELAY = 5;   // link ticks a frame
constexpr int32_t CODE_TOG1 = 0x746F6731, CODE_TOG0 = 0x746F6730;   // 'tog1', 'tog0'

LayoutObject* createtoggle();
uint8_t parsetogglekey(LayoutObject* toggle, const LayStatement* statement);
