// Shirt numbers: every starting player's number painted once a match onto a
// copy of his kit's shirt back, at 64 x 64 ("mjbx") and 128 x 128 ("hjbx"),
// so that the figure's own page carries his back.
#pragma once
#include <cstdint>

struct ShapeHeader;
struct WindowRecord;

constexpr int JERSEY_LEVELS = 2;      // 0: 64 x 64, 1: 128 x 128
constexpr uint32_t NUMBER_LIGHT = 0xFFD7D7D7;
constexpr uint32_t NUMBER_DARK = 0xFF010101;
// The kit style whose light shirts take dark numbers.
constexpr int32_t KITSTYLE_DARKNUMBERS = 22;

// Makes the jersey windows, names the era's number fonts and finds each
// kit's number colours.
void initshirtnumbers();
void drawshirtnumbers();
void freeshirtnumbers();
// The jersey window of a team's player k at a level, null when none.
WindowRecord* getjerseywindow(int32_t level, int32_t team, int32_t k);
// The palette index a team's kit (keeper 1 for the goalkeeper's) paints its
// numbers' outline (1) or fill (0) in.
int32_t getnumbercolour(int32_t team, int32_t keeper, int32_t outline);
// Mirrors an 8-bit shape left to right in place.
void mirrorshape(ShapeHeader* shape);

// The preview's shirt backs: the kit's plain backs ("mjbk", "hjbk") found
// in the preview kit, copied into a 64 x 64 and a 128 x 128 window that the
// texture page holds as "mjbx" and "hjbx".
void findpreviewjerseys();
int initpreviewjerseys(uint32_t memflags, int32_t page);
void drawpreviewjerseys();
void freepreviewjerseys();
WindowRecord* getpreviewjerseywindow(int32_t level);
