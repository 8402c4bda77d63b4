// The language picture (type 5): a shape file chosen by the game's
// language, its shape by the network role or by the competition's stage.
#pragma once
#include <cstdint>

#include "fe/engine/layoutobject.h"

constexpr uint8_t LANGPICTURE_TYPE = 5;
constexpr int LANGPICTURE_LANGUAGES = 8;
constexpr uint32_t STAGEPICTURE_BYROUND = 0xFFFFFFFF;   // the round kind decides

struct LangPictureObject {
    LayoutObject header;
    int16_t slots[LANGPICTURE_LANGUAGES];   // one per language, -1 until FNAME
    char base[4];                           // the file's base name, "03" ...
};

LayoutObject* createlangpicture();
uint8_t parselangpicturekey(LayoutObject* picture, const LayStatement* statement);
// The stage picture the competition screens choose ('stg1' at first).
void setstagepictureid(uint32_t id);
uint32_t getstagepictureid();
// The shape id the picture shows now, 0 for none.
uint32_t getlangpictureshape(const LayoutObject* picture);
