// Pixel-format conversion.
//
// Eight convertible pixel types, each with a type index: 0 4-bit (0x7a, 0x40),
// 1 8-bit (0x7b, 0x41), 2 15-bit (0x7e), 3 16-bit 565 (0x78), 4 24-bit (0x7f,
// 0x43), 5 32-bit ARGB (0x7d), 6 16-bit 4444 (0x6d), 7 15-bit with red and blue
// exchanged (0x42). A row converter exists for every pair that converts in
// one step; the next-type table routes every other pair through intermediate
// types. The keyed converters turn low-alpha colours into the transparent
// value 0, the plain ones keep them.
//
// Palettised sources go through the colour work tables: the 32-bit colour
// table the 8-to-24/32 steps read, and the 16-bit table the steps to 15, 16
// and 4444 bits read. Both are prepared once per conversion from the shape's
// colour table (or the palette).
#pragma once
#include <cstdint>

struct ShapeHeader;

// (source row, destination row, pixel count)
using RowConverter = void (*)(uint8_t* source, uint8_t* dest, int32_t count);

// The type index of a code, -1 when it has none (1-bit shapes included).
int shapetypeindex(uint8_t code);
// 4 and anything unlisted give 0; 8 1, 15 2, 16 3, 24 4, 32 5.
int bppindex(int bpp);
// The type the first step from index s towards index t produces.
uint8_t nexttype(int s, int t);
RowConverter getconverter(int s, int t, int keyed);

// Fills the colour work tables for a palettised source of `bits` bits (4 or
// 8) converted into `next`: the 32-bit table from the colour table `clut`
// (null: the palette), or, with translate, entry i from the palette at
// translate[i]; then the 16-bit table in the form `next` wants.
void preparecolourtables(int bits, uint8_t next, const ShapeHeader* clut, int translate, int keyed);
const uint32_t* getcolourtable32();
const uint16_t* getcolourtable16();

// A new shape of `target` type converted from `shape` (never changed), which
// the caller frees with freememadr; null when memory runs out (every
// temporary given back).
ShapeHeader* convertshapedepth(const ShapeHeader* shape, uint8_t target, int translate, int keyed);
ShapeHeader* convertshape(const ShapeHeader* shape, uint8_t target);
ShapeHeader* convertshapebpp(const ShapeHeader* shape, int bpp);
