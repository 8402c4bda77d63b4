// The software palette builder: every loader adds the colours its textures
// need to one weighted list, which is then reduced to the screen palette by
// merging away the colour closest to another one. Colours with a weight are
// protected and never merged while a mergeable one remains.
#pragma once
#include <cstdint>

struct ShapeHeader;

constexpr int PALBUILD_CAPACITY = 2000;
constexpr int32_t PALBUILD_FAR = 999999;

// The colour list, one memory block named "MEGAHIST".
struct ColourList {
    int32_t count;
    uint8_t colours[PALBUILD_CAPACITY][4];  // blue, green, red, 0
    int32_t weights[PALBUILD_CAPACITY];
    int32_t distances[PALBUILD_CAPACITY];   // squared, to the nearest other colour
    int32_t nearest[PALBUILD_CAPACITY];
};
static_assert(sizeof(ColourList) == 4 + PALBUILD_CAPACITY * 16);

void initpalettebuilder();
// The list being built, null outside initpalettebuilder .. finishpalette.
ColourList* getpalettebuilder();
void addpalettecolour(const uint8_t* entry, int type, int32_t weight);
void addshapepalette(const ShapeHeader* shape, int first, int count, int32_t weight);
void addbankpalette(const void* bank, int first, int count, int32_t weight);
// Reduces the list to target colours, writes them as red, green, blue (index
// 0 black; with a 3D card entries 254 and 255 fixed) and frees the list.
// palette holds 256 entries.
void finishpalette(uint8_t* palette, int target);

void findnearestcolour(ColourList* list, int i);
void findallnearest(ColourList* list);
void removecolour(ColourList* list, int k);
// 1 when a colour was merged away, 0 when only protected colours remain.
int mergeclosest(ColourList* list);
void reducecolours(ColourList* list, int target);
