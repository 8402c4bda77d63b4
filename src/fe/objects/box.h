// The box (type 2): a filled or outlined rectangle, a shadow, or one shape
// of a shape file.
#pragma once
#include <cstdint>

#include "fe/engine/layoutobject.h"

constexpr uint8_t BOX_TYPE = 2;
constexpr uint8_t BOX_OPAQUE = 0x10, BOX_SHADOW = 0x20, BOX_TRANSLATED = 0x40, BOX_SOLID = 0x80;
constexpr uint32_t BOX_NOCOLOUR = 0xFFFFFFFF;
// A shape id that draws the file's first shape whatever its name: a screen
// that puts a picture file of its own into a box (a flag, a background)
// cannot know the name the file gives it.
constexpr uint32_t BOX_FIRSTSHAPE = 0xFFFFFFFF;

struct BoxObject {
    LayoutObject header;
    int16_t shapeslot;          // -1 none ("RECT")
    uint32_t shape;             // SHAPEID, 0 none
    uint32_t fill;              // FILLCOLOUR, 0xFFRRGGBB
    uint32_t boxcolour;         // BOXCOLOUR, BOX_NOCOLOUR none
    const uint8_t* table;       // translation table, null none
};

LayoutObject* createbox();
uint8_t parseboxkey(LayoutObject* box, const LayStatement* statement);
void hidebox(LayoutObject* box);
void resetbox(LayoutObject* box);
void setboxtranslation(LayoutObject* box, const uint8_t* table);
// A screen over a paused match stands on a box's picture: the match fades
// out, the display takes the picture's colours (none: a plain box), the
// screen is drawn and shown and fades in. Ended by endfebackground.
void showboxovermatch(const LayoutObject* box);
