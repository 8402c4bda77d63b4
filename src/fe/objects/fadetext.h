// Fading text (type 33): a text whose colour fades between four colours in
// 20 steps of 4 timer ticks.
#pragma once
#include <cstdint>

#include "fe/engine/layoutobject.h"

constexpr uint8_t FADETEXT_TYPE = 33;
constexpr int FADETEXT_TEXT = 101;   // 100 characters and the terminator
constexpr uint8_t FADETEXT_ENABLED = 0x20, FADETEXT_RUNNING = 0x40;
constexpr int FADETEXT_STEPS = 20;
constexpr uint32_t FADETEXT_STEPTICKS = 4;
constexpr uint8_t FADETEXT_SHOWNSOURCE = 255;

struct FadeTextObject {
    LayoutObject header;
    uint8_t font;            // FONTID, default 1
    uint32_t colours[4];     // 0xAARRGGBB
    uint32_t source;         // the colour a fade started from when one was running
    uint32_t current;
    int16_t textid;
    uint8_t step;            // 0..20
    uint32_t nextstep;       // timer ticks
    uint8_t sourceindex;     // 255: the source colour above
    uint8_t targetindex;
    uint8_t alignment;       // 2 right, 3 centred, else left
    char text[FADETEXT_TEXT];
};

LayoutObject* createfadetext();
uint8_t parsefadetextkey(LayoutObject* fade, const LayStatement* statement);

void setfadetext(LayoutObject* fade, const char* text);
void setfadetextid(LayoutObject* fade, int32_t textid);
void setfadecolour(LayoutObject* fade, int32_t index);
void fadetextcolour(LayoutObject* fade, int32_t from, int32_t to);
// The colour the text shows now.
uint32_t getfadetextcolour(const LayoutObject* fade);
