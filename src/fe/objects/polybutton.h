// The polygon button (type 32): a button whose clickable area is a convex
// polygon and whose pictures animate on hover and press; the main menu's
// entries are such buttons. A release over it sends 'butC' 10 link ticks
// later.
#pragma once
#include <cstdint>

#include "fe/engine/layoutobject.h"

constexpr uint8_t POLYBUTTON_TYPE = 32;
constexpr int POLYBUTTON_POINTS = 8;
constexpr uint8_t POLYBUTTON_OPAQUE = 0x20, POLYBUTTON_CALLBACK = 0x40;
constexpr uint32_t POLYBUTTON_CLICKDELAY = 10;
enum : uint8_t { POLYSTATE_HOVERANIM = 1, POLYSTATE_PRESSANIM = 2, POLYSTATE_LIT = 3, POLYSTATE_REST = 4 };

struct PolyButtonObject {
    LayoutObject header;
    int16_t shapeslot;
    uint32_t hilitepane;     // HILITEDPANE
    uint32_t normal, pushed, hilited, disabled;
    int16_t frames[4];       // FRAMES a-1, b-1, c-1, d-1
    uint8_t framesgiven;
    uint8_t pointerover;
    uint8_t pressed;
    uint8_t mode;            // 1 hover-animated, 2 pushable
    uint8_t anim;            // POLYSTATE_*
    int32_t frame;
    int32_t nextframe;       // timer ticks
    int32_t clickdue;        // link ticks, 0 none
    int16_t framedelay;
    uint32_t helppane;
    int16_t helptext;
    int16_t pointcount;      // fewer than 3: hit nowhere
    int32_t points[POLYBUTTON_POINTS][2];
    uint8_t warned;          // missing panes reported once: 1 highlight, 2 help
};

LayoutObject* createpolybutton();
uint8_t parsepolybuttonkey(LayoutObject* button, const LayStatement* statement);
// 1 when (x, y) lies inside the outline or on an edge; the outline runs
// clockwise on the screen.
uint8_t hittestpolybutton(const LayoutObject* button, int32_t x, int32_t y);
// Which of the main menu's five entries was hovered last ('fe11' at first).
uint32_t getmainmenuhighlight();
void setmainmenuhighlight(uint32_t name);
