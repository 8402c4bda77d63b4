// The text menu (type 9): a column of lines the player highlights and
// chooses, each an 80-character field that may hold a tab.
#pragma once
#include <cstdint>

#include "fe/engine/layoutobject.h"

constexpr uint8_t TEXTMENU_TYPE = 9;
constexpr int TEXTMENU_LINE = 80;

struct TextMenuObject {
    LayoutObject header;
    uint16_t shapeslot;         // 0 none
    uint32_t background;        // shape id, 0 none
    uint8_t hovered;
    uint8_t buttonheld;
    int16_t linecount;
    int8_t page;
    int16_t firstline;
    int16_t highlighted;        // -1 none
    int8_t selected;            // -1 none
    int8_t previous;            // -1 none
    int8_t lineheight;
    int16_t colours[3];         // normal, highlighted, selected
    int16_t font;
    int16_t textx, texty;
    uint8_t align;
    int16_t hilitex, hilitey;
    uint32_t hiliteshape;
    int32_t editlength;
    int16_t textlength;         // never above 80
    int16_t capacity;           // lines in the store
    const char* allowed;        // null: any character
    uint8_t editingseen;
    char (*lines)[TEXTMENU_LINE];   // capacity lines, made at the first show
};
