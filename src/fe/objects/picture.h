// The composite picture (type 44): shapes, numbers and texts a screen
// places on it, with hover, click and rested-pointer events.
#pragma once
#include <cstdint>

#include "fe/engine/layoutobject.h"

constexpr uint8_t PICTURE_TYPE = 44;
constexpr int PICTURE_ITEMS = 64;
constexpr int PICTURE_STORE = 1200;
constexpr uint8_t PICTURE_CALLBACK = 0x80;
enum : uint32_t { PICTUREITEM_SHAPE = 0, PICTUREITEM_NUMBER = 1, PICTUREITEM_TEXT = 2 };

struct PictureShapeItem {
    int32_t x, y;        // from the picture's corner
    uint32_t shape;      // four characters, in the picture's file
};
static_assert(sizeof(PictureShapeItem) == 12);

struct PictureNumberItem {
    int32_t x, y;
    int32_t align;       // 0 left, 1 right, 2 centred on x
    int32_t value;
    int32_t font, colour, hilitecolour;
};
static_assert(sizeof(PictureNumberItem) == 28);

struct PictureTextItem {
    int32_t x, y;
    int32_t align;
    int32_t font, colour, hilitecolour;
    int16_t textid;      // 0: the text below
    char text[130];
};
static_assert(sizeof(PictureTextItem) == 156);

struct PictureObject {
    LayoutObject header;
    int16_t shapeslot;
    int8_t clickable;        // 1 with CLICKENABLE, else -1
    uint32_t count;
    uint8_t pointerover;
    uint8_t selected;
    int32_t tricolour;       // TRICOLOUR, -1 none
    int32_t delay;           // DELAYTICKS, link ticks, -1 none
    int32_t hoverstart;      // link ticks, -1 none
    const uint8_t* items[PICTURE_ITEMS];
    uint32_t kinds[PICTURE_ITEMS];
    int32_t used;            // bytes of the store taken
    alignas(8) uint8_t store[PICTURE_STORE];
};

LayoutObject* createpicture();
uint8_t parsepicturekey(LayoutObject* picture, const LayStatement* statement);

void clearpictureitems(LayoutObject* picture);
// Each copies the item; an item past the 64 or the store is refused (0).
int addpictureshape(LayoutObject* picture, const PictureShapeItem* item);
int addpicturenumber(LayoutObject* picture, const PictureNumberItem* item);
int addpicturetext(LayoutObject* picture, const PictureTextItem* item);
void selectpicture(LayoutObject* picture);
void deselectpicture(LayoutObject* picture);
