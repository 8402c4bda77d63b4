// The ticker (type 34): a text that scrolls in from the right edge of its
// box, 8 pixels a step, then a second text that flashes, then again. Every
// ticker steps on the same link ticks.
#pragma once
#include <cstdint>

#include "fe/engine/layoutobject.h"

constexpr uint8_t TICKER_TYPE = 34;
constexpr int TICKER_TEXT = 100;   // 99 characters and the terminator
constexpr uint32_t TICKER_STEPTICKS = 5;
constexpr int32_t TICKER_STEP = 8;

struct TickerObject {
    LayoutObject header;
    int16_t textid;
    int16_t flashid;
    int16_t font;            // -1 draws nothing
    uint8_t colour;
    uint8_t flashcolour;
    uint8_t xoffset, yoffset;   // kept, not drawn
    char text[TICKER_TEXT];
    char flashtext[TICKER_TEXT];
    int16_t home[4];
    int16_t textwidth;
    int16_t mode;            // 0 scrolling, 1 flashing
    int16_t offset;          // the text's x inside the box
    int16_t flashperiod;     // FLASHTICK, link ticks
    int16_t phase;           // 1 while the flash text shows
    int16_t flashes;         // NUMOFFLASHES
    int16_t toggles;
    uint32_t scrolledat;     // the link tick of this ticker's last step
    uint32_t flashedat;
};

LayoutObject* createticker();
uint8_t parsetickerkey(LayoutObject* ticker, const LayStatement* statement);

void settickertext(LayoutObject* ticker, const char* text);
void settickerflashtext(LayoutObject* ticker, const char* text);
void settickertextid(LayoutObject* ticker, int32_t textid);
// A fresh start of the shared due times (entering the front end).
void resettickerclocks();
