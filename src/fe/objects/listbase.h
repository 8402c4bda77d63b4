// The list model the list types share: the item count, the first visible
// row, the highlighted and the pressed item, the row height and the bound
// scroll bar, with the draw, hover and mouse slots every list installs.
// -3 stands for none throughout.
#pragma once
#include <cstdint>

#include "fe/engine/layoutobject.h"

constexpr int16_t LIST_NONE = -3;
// The common state bit 1 doubles as the HILITABLE flag: such a list moves a
// highlight inside its window, any other list scrolls the current item to
// the top.
constexpr uint8_t LIST_HILITABLE = OBJSTATE_SELECTABLE;

// Called for every visible row: the item and the row's origin.
using ListDrawItem = void (*)(LayoutObject* list, int32_t item, int32_t x, int32_t y);
// Called on every mouse event over the list: the pressed item and the flag.
using ListClick = void (*)(LayoutObject* list, int32_t item, int32_t pressed, int32_t x, int32_t y);

// A list type's object begins with this block.
struct ListBase {
    LayoutObject header;
    int16_t count;        // 0 = empty
    int16_t top;          // first visible item
    int16_t current;      // highlighted item
    int16_t pressed;      // item under the pointer during a press
    uint8_t rowheight;    // 0 until ROWHEIGHT gives one
    uint32_t scrollbar;   // name of the bound scroll bar, 0 none
    ListDrawItem drawitem;
    ListClick click;
    uint8_t norowswarned; // the missing row height is reported once
};

void initlistbase(LayoutObject* list);
// ROWHEIGHT, SCROLLBARPANEID, HILITABLE; 1 when taken.
uint8_t parselistkey(LayoutObject* list, const LayStatement* statement);
void showlistbase(LayoutObject* list);
void setlistcurrent(LayoutObject* list, int32_t item);
void invalidatelistrow(LayoutObject* list, int32_t item);
void synclistscrollbar(LayoutObject* list);
// Height / row height, 0 without a row height.
int32_t getlistvisiblerows(const LayoutObject* list);
// The item under a pointer at y inside the window, LIST_NONE elsewhere.
int32_t getlistrowat(const LayoutObject* list, int32_t y);

// The slots initlistbase installs.
void drawlistbase(LayoutObject* list);
void hoverlistbase(LayoutObject* list, int8_t gained, int16_t x, int16_t y);
void mouselistbase(LayoutObject* list, int8_t pressed, int16_t x, int16_t y);

inline ListBase* aslistbase(LayoutObject* o)
{
    return reinterpret_cast<ListBase*>(o);
}
inline const ListBase* aslistbase(const LayoutObject* o)
{
    return reinterpret_cast<const ListBase*>(o);
}
