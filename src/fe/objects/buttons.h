// The buttons: the shape button (type 6), drawn from shapes or an animation
// strip and able to animate on hover or press; the text button (type 4), a
// shape with a label, a disabled state and a delayed-hover event; and the
// check button (type 8), which toggles on each press. Presses, animation
// steps and delays run on the link clock, so linked machines keep in step.
#pragma once
#include <cstdint>

#include "fe/engine/layoutobject.h"

// VPATH, FNAME and the released, pushed, highlighted and disabled shape
// ids (RELEASEDSHAPEID ... DISABLEDSHAPEID) every button takes: 1 when taken.
uint8_t parsebuttonshapekey(const LayStatement* statement, int16_t* slot, uint32_t* const shapes[4]);

// ---- the shape button (6) -----------------------------------------------------------------------

constexpr uint8_t SHAPEBUTTON_TYPE = 6;
constexpr uint8_t SHAPEBUTTON_OPAQUE = 0x20, SHAPEBUTTON_HELD = 0x40, SHAPEBUTTON_HIGHLIGHTCALLBACK = 0x80;

// Display states.
enum : uint8_t {
    SHAPEBUTTON_HOVERANIM = 1,
    SHAPEBUTTON_PRESSANIM = 2,
    SHAPEBUTTON_HIGHLIGHTED = 3,
    SHAPEBUTTON_NORMAL = 4,
    SHAPEBUTTON_PUSHED = 7,      // by the pointer
    SHAPEBUTTON_KEYPUSHED = 8,   // by the program
};

struct ShapeButtonObject {
    LayoutObject header;
    int16_t shapeslot;
    uint32_t released, pushed, highlighted, disabled;
    int16_t first, last, loopstart, loopend;   // 0-based; -1 for a FRAMES value of 0
    uint8_t hovered;
    uint8_t held;           // the mouse button is still down during a timed press
    uint8_t mode;           // 0 picture, 1 hover loop, 2 press animation, 4 hover animation, 5 timed press
    uint8_t display;
    int32_t frame;
    int32_t timer;          // link clock
    int16_t frameticks;
    uint32_t helppane;
    int16_t helptext;
};

LayoutObject* createshapebutton();
uint8_t parseshapebuttonkey(LayoutObject* object, const LayStatement* statement);

void hidebutton(LayoutObject* button);
void showbutton(LayoutObject* button);
void pressbutton(LayoutObject* button);
void setbuttonshapes(LayoutObject* button, uint32_t normal, uint32_t pushed, uint32_t highlighted);
// The effect a shape button clicks with, by its released shape.
int shapebuttonclick(uint32_t released);
// The code the pointer's press sound goes by: a shape button's released
// shape, 0 for any other object.
uint32_t getbuttoncode(const LayoutObject* object);

// ---- the text button (4) ------------------------------------------------------------------------

constexpr uint8_t TEXTBUTTON_TYPE = 4;
constexpr uint8_t TEXTBUTTON_PUSHED = 0x20, TEXTBUTTON_DISABLED = 0x80;
constexpr int TEXTBUTTON_OWNTEXT = 64;

struct TextButtonObject {
    LayoutObject header;
    int16_t shapeslot;
    uint32_t released, pushed, highlighted, disabled;   // disabled defaults to "btnd"
    uint32_t helppane;
    int32_t helptext;
    uint8_t hovered;
    int32_t textid;
    int32_t colours[3];     // normal, highlighted, disabled
    int16_t textx, texty;
    uint8_t font;           // default 1
    uint8_t align;          // default 1
    int32_t delay;          // link ticks; -1 no delayed event
    int32_t hoverstart;     // link clock; -1 none
    char owntext[TEXTBUTTON_OWNTEXT];
    int32_t morpher[4];     // read, never used
    uint8_t layoutnosfx;    // the layout's own NOSFX, which disabling must not lose
};

LayoutObject* createtextbutton();
uint8_t parsetextbuttonkey(LayoutObject* object, const LayStatement* statement);

void settextbuttontextid(LayoutObject* button, int32_t id);
void settextbuttontext(LayoutObject* button, const char* text);
// 1 when the disabled state changed.
int settextbuttondisabled(LayoutObject* button, int32_t flag);

// ---- the check button (8) -----------------------------------------------------------------------

constexpr uint8_t CHECKBUTTON_TYPE = 8;
constexpr uint8_t CHECKBUTTON_CHECKED = 0x02;   // an option bit
constexpr int32_t CHECKBUTTON_DEBOUNCE = 50;

struct CheckButtonObject {
    LayoutObject header;
    int16_t shapeslot;
    uint32_t released, pushed, highlighted, disabled;
    int32_t nextpress;      // link clock
    uint8_t held;           // a press is going on
};

LayoutObject* createcheckbutton();
uint8_t parsecheckbuttonkey(LayoutObject* object, const LayStatement* statement);
