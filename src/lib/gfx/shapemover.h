// The shape mover and its row operations.
//
// movdfl is the one routine through which every unscaled shape operation
// touches a window: it checks the shape, converts its pixels to the window's
// type where needed, clips it against the current window's clip rectangle and
// drives a row routine over the visible rows. What happens to each pixel is
// the business of a ShapeOpTable: one row routine per window depth, an
// optional converter routine that replaces them all, a conversion mode and a
// target type override.
#pragma once
#include <cstdint>

#include "lib/gfx/pixconv.h"

struct ShapeHeader;

// (source pixels, destination pixels, pixel count >= 1). The grab rows move
// the other way: from the window (dest) into the shape (source).
using RowRoutine = RowConverter;

// Conversion modes: what happens when the shape's type is not the target's.
enum : int32_t {
    SHAPEMODE_KEYED = 0,      // keyed converters; several steps: whole shape keyed
    SHAPEMODE_TRANSLATE = 1,  // as 0, a palettised source's colours through the translation table
    SHAPEMODE_PLAIN = 2,      // plain converters; a single converter is the row routine (a copy)
    SHAPEMODE_ARGB = 3,       // as 0; with the override 0x7d the rows get 32-bit ARGB pixels
};

struct ShapeOpTable {
    RowRoutine row4;
    RowRoutine row8;
    RowRoutine row15;
    RowRoutine row16;
    RowRoutine row24;
    RowRoutine row32;
    RowRoutine converter;   // when set: the row routine for every depth, no conversion
    int32_t mode;
    uint8_t override;       // target type, 0 = the current window's
};

// Pixels drawn into a video window between two re-locks of its surface.
constexpr int32_t MOVDFL_RELOCKPIXELS = 40000;
// The converting row buffer; wider rows are converted in pieces.
constexpr int32_t MOVDFL_ROWBUFFER = 6400;

void movdfl(const ShapeHeader* shape, int x, int y, ShapeOpTable* table);

// The per-pixel converter for the shape's type to the target type when one
// step does it (the colour work tables prepared for a palettised source),
// else null. translate takes a palettised source's colours through the
// translation table.
RowConverter getrowconverter(const ShapeHeader* shape, uint8_t target, int keyed, int translate = 0);

// ---- the operations ---------------------------------------------------------

void drawshape(const ShapeHeader* shape, int x, int y);
void drawshapepos(const ShapeHeader* shape);
void drawshapehot(const ShapeHeader* shape, int x, int y);

// The shape must have the window's pixel type; the position is stored in it.
void grabshape(ShapeHeader* shape, int x, int y);
void grabshapepos(ShapeHeader* shape);
void grabshapehot(ShapeHeader* shape, int x, int y);

void drawtransshape(const ShapeHeader* shape, int x, int y);
void drawtransshapepos(const ShapeHeader* shape);
void drawtransshapehot(const ShapeHeader* shape, int x, int y);
void drawshadowshape(const ShapeHeader* shape, int x, int y);
void drawshadowshapepos(const ShapeHeader* shape);
void drawshadowshapehot(const ShapeHeader* shape, int x, int y);
void drawtranslatedshape(const ShapeHeader* shape, int x, int y);
void drawtranslatedshapepos(const ShapeHeader* shape);
void drawtranslatedshapehot(const ShapeHeader* shape, int x, int y);
void drawremappedshape(const ShapeHeader* shape, int x, int y);
void drawremappedshapepos(const ShapeHeader* shape);

// ---- the copy routines ---------------------------------------------------------

// Forward copies of `length` bytes; every variant gives the same bytes.
void copyplain(const void* source, void* dest, uint32_t length);
void copyfloat(const void* source, void* dest, uint32_t length);
void copyfpu(const void* source, void* dest, uint32_t length);
void copymmx(const void* source, void* dest, uint32_t length);

// The copy table drawshape uses: -1 until the first drawshape, then 3 with
// MMX and 1 without, for the life of the program.
int getcopytableindex();
ShapeOpTable* getcopyoptable(int index);
ShapeOpTable* getgraboptable();
ShapeOpTable* gettransoptable();
ShapeOpTable* getshadowoptable();
ShapeOpTable* gettranslatedoptable();
ShapeOpTable* getremapoptable();
