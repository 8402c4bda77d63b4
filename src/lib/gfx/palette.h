// The current palette, its inverse table, and colour conversions.
//
// Entries are 0xAARRGGBB values; entries 254 and 255 (the shadow and
// transparent indices of the shape operations) are never chosen as the
// nearest colour. Triplets are red, green, blue: 8-bit (0..255) or 6-bit VGA
// components (0..63).
#pragma once
#include <cstdint>

struct DisplayRecord;

constexpr int INVERSE_ENTRIES = 32768;

// The current palette, 256 entries.
const uint32_t* getpalettetable();
// The library's default palette: 256 8-bit triplets.
const uint8_t* defaultpalette();

void setpalette(int first, int count, const uint8_t* rgb);
void vgapalette(int first, int count, const uint8_t* vga);
void setpaletteargb(int first, int count, const uint32_t* values);
void getpalette(int first, int count, uint8_t* rgb);
void getvgapalette(int first, int count, uint8_t* vga);
void getpaletteargb(int first, int count, uint32_t* values);
void updatewinpalette(DisplayRecord* display, int first, int count);

// A table of 32,768 palette indices by 15-bit colour (red bits 10-14), or null
// without memory. Freed with freememadr, or through freeinversepalette when
// it is the current one.
uint8_t* makeinversepalette(const uint32_t* values);
uint8_t* makeinversevgapalette(const uint8_t* vga);
uint8_t* makeinversergbpalette(const uint8_t* rgb);
void updateinversepalette();
void freeinversepalette();
const uint8_t* getinversepalette();

int nearestcolour(const uint32_t* palette, uint32_t colour);
uint32_t getrgbcolour(uint32_t colour);
uint32_t getargb(uint32_t value);

void vgatorgb(int count, const uint8_t* source, uint8_t* dest);
void vgatoargb(int count, const uint8_t* source, uint32_t* dest);
void rgbtovga(int count, const uint8_t* source, uint8_t* dest);
void rgbtoargb(int count, const uint8_t* source, uint32_t* dest);
void argbtovga(int count, const uint32_t* source, uint8_t* dest);
void argbtorgb(int count, const uint32_t* source, uint8_t* dest);
