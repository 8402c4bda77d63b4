// Three small picture-like objects: the bar graph (7), one shape of a strip
// of bars of growing length; the percent bar (12), a rectangle filled to a
// percentage in the panels' light colour; and the game-mode icon (46), the
// icon of the current game type.
#pragma once
#include <cstdint>

#include "fe/engine/layoutobject.h"

constexpr uint8_t BARGRAPH_TYPE = 7, PERCENTBAR_TYPE = 12, MODEICON_TYPE = 46;
constexpr int MODEICON_FILES = 6;
// Where the icon file's "cbit" goes on the screen.
constexpr int32_t MODEICON_CBITX = 484, MODEICON_CBITY = 451;

struct BarGraphObject {
    LayoutObject header;
    int16_t shapeslot;     // -1 none
    uint32_t shapeid;      // stored only
    int32_t value;         // 1-based entry drawn; 0 or less none
    uint8_t longest;       // 1-based entry of the longest bar
    uint8_t direction;     // 2: from the corner; else right-aligned
};

struct PercentBarObject {
    LayoutObject header;
    uint8_t percent;
};

struct ModeIconObject {
    LayoutObject header;
    int16_t slots[MODEICON_FILES];   // -1 none
    int32_t flagshadowon;            // the "2" files when set
    int16_t acquired;                // the slot show took, -1 none
};

LayoutObject* createbargraph();
uint8_t parsebargraphkey(LayoutObject* object, const LayStatement* statement);
void barpostload(LayoutObject* object);
// Entry value - 1 is drawn from now on.
void setbargraphvalue(LayoutObject* bar, int32_t value);

LayoutObject* createpercentbar();
uint8_t parsepercentbarkey(LayoutObject* object, const LayStatement* statement);
// Above 100 is held at 100.
void setbarpercent(LayoutObject* bar, int32_t percent);

LayoutObject* createmodeicon();
uint8_t parsemodeiconkey(LayoutObject* object, const LayStatement* statement);
// The icon (0..5) of a game type, -1 for none.
int modeiconindex(int32_t gametype);
