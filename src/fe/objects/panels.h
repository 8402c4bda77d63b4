// The in-game panels: the three colours of the kind of game being played,
// the framed panel the pause menus and the overlays draw, and the in-game
// layouts' item list (42), headed panel (43) and texture buttons (45, 47).
#pragma once
#include <cstdint>

#include "fe/engine/layoutobject.h"

struct ShapeHeader;

// Light, middle and dark, ARGB.
struct PanelColours {
    uint32_t light, middle, dark;
};
// The set of the current game type.
const PanelColours& getpanelcolours();
// A panel frame: 12-pixel edge bands, a darkened interior and a header band
// of that height (0 none). flag2d set draws into the current window even on
// a 3D card.
void drawheadedbox(int32_t x, int32_t y, int32_t width, int32_t height, int32_t header, int32_t flag2d);
// The left and right 12-pixel bands of a panel in the middle colour.
void drawboxedges(int32_t x, int32_t y, int32_t width, int32_t height);
// Entries 0, 1 and 2 of the shape's colour table become dark, light, middle.
void makepanelclut(ShapeHeader* shape);
// The three colours join the palette being built.
void initpanelcolours();
// Type 45: a table to draw through, or null for none.
void setbuttonclut(LayoutObject* button, const uint8_t* table);

constexpr uint8_t ITEMLIST_TYPE = 42, HEADEDPANEL_TYPE = 43, TEXBUTTON_TYPE = 45, HOLDBUTTON_TYPE = 47;
constexpr int ITEMLIST_ROW = 18;
// The disabled mask has a bit an item.
constexpr int ITEMLIST_MAXITEMS = 32;
constexpr uint8_t ITEMLIST_PRESSING = 0x20;
constexpr uint8_t TEXBUTTON_PRESSED = 0x10, TEXBUTTON_INSIDE = 0x20, TEXBUTTON_TRANSPARENT = 0x40,
                  TEXBUTTON_CLUT = 0x80;

struct ItemListObject {
    LayoutObject header;
    int32_t itemcount;
    int16_t* items;        // text ids; the owning screen fills them
    uint32_t disabled;     // bit i: item i
    int32_t highlighted;   // -1 none
    int32_t subitemcount;
    int32_t cycling;       // the item that shows and cycles the sub-items; -1 none
    int16_t* subitems;
    int32_t subitem;
};

struct HeadedPanelObject {
    LayoutObject header;
    int32_t headerheight;
};

struct TexButtonObject {
    LayoutObject header;
    uint32_t pushed;       // shapes of the in-match bank, four-character codes
    uint32_t released;
    const uint8_t* clut;   // type 45 only
};

LayoutObject* createitemlist();
uint8_t parseitemlistkey(LayoutObject* object, const LayStatement* statement);
LayoutObject* createheadedpanel();
uint8_t parseheadedpanelkey(LayoutObject* object, const LayStatement* statement);
LayoutObject* createtexbutton();
LayoutObject* createholdbutton();
uint8_t parsetexbuttonkey(LayoutObject* object, const LayStatement* statement);
// Moves the item list's highlight (-1 none).
void setitemlisthilite(LayoutObject* list, int32_t item);
