// The text label (type 0): one text, from a screen or a text id, over an
// optional shape, aligned about its home position or wrapped and centred.
#pragma once
#include <cstdint>

#include "fe/engine/layoutobject.h"

constexpr uint8_t LABEL_TYPE = 0;
constexpr int LABEL_TEXT = 100;    // 99 characters and the terminator
constexpr uint8_t LABEL_NOWRAP = 255;
constexpr int LABEL_LINESTEP = 15;
constexpr uint8_t LABEL_LOWERCASE = 0x02, LABEL_TRUNCABLE = 0x04;   // option bits

struct LabelObject {
    LayoutObject header;
    int16_t shapeslot;       // -1 until FNAME
    uint32_t shape;          // SHAPEID, 0 none
    uint8_t reserved1;
    uint8_t wraplength;      // MAXWRAPCHARS, 255 none
    uint8_t reserved2;
    int16_t textid;
    int16_t font;            // -1: no text drawn
    uint8_t colour;
    uint8_t hilitecolour;    // kept, not drawn
    int16_t xoffset;
    int8_t yoffset;
    uint8_t alignment;       // 2 right on the anchor, 3 centred on it, 4 centred, 5 right edge, else left
    char text[LABEL_TEXT];
    int16_t home[4];         // x, y, width, height at show
    int16_t reserved3;
    uint8_t noshadow;        // SHADOWOFF
};

LayoutObject* createlabel();
uint8_t parselabelkey(LayoutObject* label, const LayStatement* statement);

void setlabeltext(LayoutObject* label, const char* text);
void setlabeltextbyname(ScreenRecord* screen, uint32_t name, const char* text);
void setlabeltextid(LayoutObject* label, int32_t textid);
void setlabeltextidbyname(ScreenRecord* screen, uint32_t name, int32_t textid);
int32_t getlabeltextid(const LayoutObject* label);

// How a text breaks at a wrap length n: the piece lengths in order, each
// piece after the first starting with the space it was cut at. A piece
// without a space after its first character within n is cut at n.
int splitlabeltext(const char* text, int n, int* lengths, int most);
