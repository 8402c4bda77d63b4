// The text entry (type 10): a one-line field the player types a name or a
// number into. A click starts editing; Enter or a second click ends it and
// calls the function the screen registered.
#pragma once
#include <cstdint>

#include "fe/engine/layoutobject.h"

constexpr uint8_t TEXTENTRY_TYPE = 10;
constexpr uint8_t TEXTENTRY_EDITING = 0x10;
constexpr int TEXTENTRY_TEXT = 255;    // 254 characters and the terminator

using TextEntryDone = void (*)(LayoutObject* entry);

struct TextEntryObject {
    LayoutObject header;
    int16_t shapeslot;
    uint32_t normalshape, hilitedshape;
    uint8_t hovered;
    uint8_t pressed;
    char text[TEXTENTRY_TEXT];
    uint8_t normalcolour, hilitecolour;
    int8_t textx, texty;
    int16_t textlength;        // default 1, at most 255
    uint8_t font;              // 0: the text is not drawn
    int16_t editlength;        // always the text's length
    uint8_t align;             // 2 right end at the offset, 3 centred on it, else left
    int32_t textwidth;
    TextEntryDone done;
};

LayoutObject* createtextentry();
uint8_t parsetextentrykey(LayoutObject* object, const LayStatement* statement);

void settextentrydone(LayoutObject* entry, TextEntryDone done);
void settextentrylength(LayoutObject* entry, int32_t length);
// The buffer takes TEXTENTRY_TEXT bytes.
void gettextentrytext(const LayoutObject* entry, char* buffer);
void settextentrytext(LayoutObject* entry, const char* text);
void settextentryediting(LayoutObject* entry, int32_t flag);
