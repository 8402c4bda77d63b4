// The options grid (type 17): a column of setting rows, each a label and,
// by its kind, a choice from a list, a slider or nothing. The highlight
// moving sends 'ops1', a row changed or activated 'ops2'.
#pragma once
#include <cstdint>

#include "fe/engine/layoutobject.h"

constexpr uint8_t OPTIONSGRID_TYPE = 17;
constexpr uint8_t OPTIONSGRID_NONE = 255;
constexpr uint8_t OPTIONSGRID_PRESSING = 0x20, OPTIONSGRID_DRAGGING = 0x40, OPTIONSGRID_REFUSED = 0x80;
enum : uint8_t { OPTIONROW_LABEL = 0, OPTIONROW_SLIDER = 1, OPTIONROW_CHOICE = 2, OPTIONROW_ACTION = 3 };

// One row; screens read and write it.
struct OptionRow {
    int16_t label;               // text id: negative a built-in text
    uint8_t kind;                // OPTIONROW_*
    uint8_t disabled;
    uint8_t choices;             // choice rows: the number of choices
    uint8_t choice;              // and the current one
    int16_t maximum;             // slider rows
    int16_t value;               // rewritten whenever the value is read
    const int16_t* choiceids;    // choice rows: a text id for each choice
    int16_t knob;                // slider rows: the knob's screen x
    uint8_t dragging;
    int8_t direction;            // the last drag movement
    int16_t lastx;
    int32_t drawn;               // 1: the slider is drawn
};

// The parameter of 'ops2': the grid and the row.
struct OptionRowRef {
    LayoutObject* grid;
    uint8_t row;
};

struct OptionsGridObject {
    LayoutObject header;
    int16_t shapeslot;
    OptionRow* rows;
    uint8_t rowcount;
    uint8_t top;
    uint8_t current;             // OPTIONSGRID_NONE none
    uint8_t pressed;
    int16_t rowheight;           // 0 until ROWHEIGHT
    uint8_t font;
    uint8_t colour, hilitecolour, disabledcolour;
    int16_t hotspots[6];         // label right x, label y, value x, value y, slider x, slider y
    OptionRowRef ref;
    uint8_t norowswarned;
};

LayoutObject* createoptionsgrid();
uint8_t parseoptionsgridkey(LayoutObject* grid, const LayStatement* statement);

int32_t getoptionrowvalue(LayoutObject* grid, int32_t row);
void setoptionrowvalue(LayoutObject* grid, int32_t row, int32_t value);
void setoptionrowmax(LayoutObject* grid, int32_t row, int32_t maximum);
void placeoptionknob(LayoutObject* grid, int32_t row);
// The row record, null beyond the rows.
OptionRow* getoptionrow(LayoutObject* grid, int32_t row);
// A point a click on the row takes, for a run without a player: a slider
// row's three quarters along its track, another row's middle. False while
// the row is not in view.
bool getoptionrowpoint(const LayoutObject* grid, int32_t row, int* x, int* y);
