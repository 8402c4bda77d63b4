// The in-match menus' pictures on a 3D card: shapes packed into two texture
// pages of 4-4-4-4 pixels, uploaded to the driver and drawn as screen
// quads. Without a card, behind a full-screen menu or outside the in-game
// front end, every draw is a software blit of the shape.
#pragma once
#include <cstdint>

struct ShapeHeader;

constexpr int IGTEX_PAGES = 2;
constexpr int IGTEX_ITEMS = 35;
// The depth that stands for "not given": the quads go at 2.0.
constexpr float IGTEX_UNSETDEPTH = -1.0e30f;

void igtexinit();
// The page number, or -1 when both pages are in use.
int32_t igtexcreatepage(int32_t width, int32_t height, int32_t format, int32_t second, const void* bank);
// The item number, or -1 when the page is full or not in use.
int32_t igtexadditem(int32_t page, const ShapeHeader* shape, const char* name);
int32_t igtexfinditem(int32_t page, const char* name);
void igtexfreepage(int32_t page);
void igtexfreeall();
void igtexupload(int32_t page, uintptr_t texture);
void igtexforgetuploads();
void igtexuploadall();
// width, height -1: the item's own size. mode 0 opaque, 2 shadowed or scaled,
// others translucent (through the translation table in software).
void drawtexpageitem(int32_t page, int32_t item, int32_t x, int32_t y, int32_t width, int32_t height, float z,
                     int32_t mode);
// Whether the quads go to the card now: a card in use, the in-game front end
// up and no full-screen menu standing alone.
int igtexcarddraw();
// colour: ARGB, or 254 for translucent black.
void igfillrect(int32_t x, int32_t width, int32_t y, int32_t height, uint32_t colour);
void igdrawframe(int32_t x, int32_t width, int32_t y, int32_t height, uint32_t colour);

// A page's 16-bit pixels (null without a card), whether it was uploaded and
// the driver texture it went to (0 none).
const uint16_t* igtexpixels(int32_t page);
int igtexuploaded(int32_t page);
uintptr_t igtextexture(int32_t page);
