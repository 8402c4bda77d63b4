// The help caption (type 14): a short help text that buttons, toggles and
// polygon buttons put up while the pointer is over them. The text fades in
// from dark grey to white and, unless NOLINE is given, a two-segment line
// joins it to the point the caption refers to.
#pragma once
#include <cstdint>

#include "fe/engine/layoutobject.h"

constexpr uint8_t HELPCAPTION_TYPE = 14;
constexpr uint8_t HELPCAPTION_SHOWN = 0x20, HELPCAPTION_FADING = 0x40, HELPCAPTION_NOLINE = 0x80;
constexpr int HELPCAPTION_FADESTEPS = 15;
constexpr uint32_t HELPCAPTION_FADETICKS = 4;

struct HelpCaptionObject {
    LayoutObject header;
    uint8_t font;              // default 1
    int16_t textx, texty;
    uint32_t backcolour;       // stored only; the top byte is always 0xFF
    uint8_t backshadow;        // stored only; 0..255
    int16_t textid;
    int16_t pointerx;
    int16_t cornerx;           // where the line bends: pointer x - height / 2
    int16_t pointery;
    uint8_t fadestep;
    uint32_t nextfade;         // on timerticks
    uint8_t align;             // with NOLINE: 0 flush right, else centred
};

LayoutObject* createhelpcaption();
uint8_t parsehelpcaptionkey(LayoutObject* object, const LayStatement* statement);

// Shows text id `textid` pointing at x and starts its fade from the darkest grey.
void showhelpcaption(LayoutObject* caption, int32_t x, int32_t textid);
void clearhelpcaption(LayoutObject* caption);
// The grey of a fade step as ARGB; 0 past the last step.
uint32_t helpcaptionfade(int step);
