// The game's 256-colour palette, palette entry formats, and the remap tables
// that redraw 8-bit shapes made with other palettes in the screen palette.
//
// Palette entries come in three forms (the type code of the palette block):
// 0x22 red, green, blue 0..63; 0x24 red, green, blue 0..255; 0x2A blue,
// green, red, alpha. 8-bit shapes keep 255 transparent and 254 for shadow.
#pragma once
#include <cstdint>

struct ShapeHeader;

constexpr int PALTYPE_VGA = 0x22;
constexpr int PALTYPE_RGB = 0x24;
constexpr int PALTYPE_BGRA = 0x2A;

int paletteentrysize(int type);
int redoffset(int type);
int greenoffset(int type);
int blueoffset(int type);

// The palette of a shape: for an 8-bit image its attached colour table, for
// anything else the shape itself taken as a colour table. Writes the table's
// type and entry count when asked; null when an 8-bit image has none.
const uint8_t* getshapepalette(const ShapeHeader* shape, int* type, int* count, int required);

// Converts count entries at source into 8-bit red, green, blue at
// destination + 3 x first; unknown types store nothing.
void storepaletteentries(int first, int count, const uint8_t* source, int type, uint8_t* destination);
void setgamepalette(int first, int count, const uint8_t* source, int type);
// Sends the game palette to the display and rebuilds the inverse table, with
// the shadow entry's own colour pinned to index 254.
void applygamepalette();
void setandapplypalette(int first, int count, const uint8_t* source, int type);
// The game palette: 256 red, green, blue; and its copy as blue, green, red, 255.
const uint8_t* getpalette24();
const uint8_t* getpalette32();
// The game palette reduced to 6 bits through the library's shade-table builder.
void makegameshadetable(uint8_t* table);
// Each colour of the game palette to the entry nearest its half brightness
// (the shadow and clear entries never chosen).
void makehalfshadetable(uint8_t* table);
// In software the display palette goes black until the fade in.
void blackpalette();

int nearestentrycolour(const uint8_t* entry, int type);
// table[i] = nearest screen colour of entry i for the count entries the
// palette holds (at most 256); the rest map to 0.
void buildremap(uint8_t* table, const uint8_t* entries, int type, int count = 256);
void makeremaptable(uint8_t* table, int paletteflag, const void* source);
void makeferemaptable(uint8_t* table);
void remapshape(ShapeHeader* shape, int paletteflag, int keep255, int keep254);
void remapshapefrom(ShapeHeader* shape, const ShapeHeader* paletteshape, int keep255);
void remapbank(void* bank, int keep255, int keep254);
void setshapepalette(ShapeHeader* shape, const uint8_t* palette32);
// The bank's pixels and palettes now use the screen palette.
void convertbank(void* bank, int keep255, int keep254);
