// Scaled and mapped shape drawing, and the depth sort of polygons.
//
// A scaled or mapped draw computes, once, the source offset of every
// destination pixel of a row (the offset list); the gather rows then copy,
// key, translate or shadow pixel k of a destination row from source offset
// base + list[k]. Scaled drawing stretches a shape to any size (a negative
// width mirrors it, a negative height flips it); mapped drawing lays a source
// triangle of a shape onto a screen triangle, affinely, with one gradient
// pattern per triangle. Steps and texture positions are 16.16.
#pragma once
#include <cstdint>

struct ShapeHeader;

// ---- the offset list and the row context --------------------------------------------

// Entry k = (v >> 16) x stride + (u >> 16), u += du, v += dv; written in pairs:
// (count + 1) / 2 of them, so the list holds count rounded up to even.
void buildoffsetlist(int32_t* list, int32_t u, int32_t v, int32_t du, int32_t dv, int32_t stride, int32_t count);
// The table of 256 row pointers the table-blend rows read (d = table[s][d]).
void setrowcontext(const uint8_t* const* table);
const uint8_t* const* getrowcontexttable();

// (a / b) in 16.16, from the quotient and the remainder; b = 0 gives a. A
// quotient beyond 16.16 saturates.
int32_t fixdiv16(int32_t a, int32_t b);

// ---- the gather rows -----------------------------------------------------------------

// Destination pixel k of a row gets source pixel (source + list[k]).
enum GatherRow : int {
    GATHER_OPAQUE,
    GATHER_OPAQUE4,       // 8-bit rows gather 8 pixels a pass, stored as two words
    GATHER_OPAQUEWIDE,    // 8-bit rows gather 8 pixels, one 8-byte store once aligned
    GATHER_TRANS,
    GATHER_TRANSLATE,
    GATHER_TRANSLATETRANS,
    GATHER_SHADOW,
    GATHER_TRANSLATESHADOW,
    GATHER_BLEND,
    GATHER_CLUT,
    GATHER_CLUTTRANS,
    GATHER_CLUTSHADOW,    // 565 on 16-bit windows, 555 on 15-bit ones
    GATHER_ROWS,
};
// Runs one gather row over `count` pixels with the given offset list; the
// CLUT rows read `clut` (256 colours of the window's 16-bit form). false when
// the row does not serve that depth.
bool gatherrow(int row, int bpp, uint8_t* dest, const uint8_t* source, const int32_t* list, int32_t count,
               const uint16_t* clut = nullptr);

// ---- scaled drawing --------------------------------------------------------------------

void scaleshape(const ShapeHeader* shape, int x, int y, int dw, int dh);
void scaletransshape(const ShapeHeader* shape, int x, int y, int dw, int dh);
void scaleshadowshape(const ShapeHeader* shape, int x, int y, int dw, int dh);
void scaleremappedshape(const ShapeHeader* shape, int x, int y, int dw, int dh);
void scaleshapehot(const ShapeHeader* shape, int x, int y, int dw, int dh);
void scaletransshapehot(const ShapeHeader* shape, int x, int y, int dw, int dh);
void scaleshadowshapehot(const ShapeHeader* shape, int x, int y, int dw, int dh);
void scaleremappedshapehot(const ShapeHeader* shape, int x, int y, int dw, int dh);
void scaleshapepos(const ShapeHeader* shape, int dw, int dh);
void scaletransshapepos(const ShapeHeader* shape, int dw, int dh);
void scaleshadowshapepos(const ShapeHeader* shape, int dw, int dh);
void scaleremappedshapepos(const ShapeHeader* shape, int dw, int dh);

// ---- mapped drawing -----------------------------------------------------------------------

// Points are pairs of 32-bit integers x, y. The shape must have the window's
// pixel type.
void maptri(const ShapeHeader* shape, const int32_t* source, const int32_t* screen);
void maptritranslate(const ShapeHeader* shape, const int32_t* source, const int32_t* screen);
void maptritrans(const ShapeHeader* shape, const int32_t* source, const int32_t* screen);
void maptritranslatetrans(const ShapeHeader* shape, const int32_t* source, const int32_t* screen);
void maptrishadow(const ShapeHeader* shape, const int32_t* source, const int32_t* screen);

// The whole shape onto a quadrilateral, converted to the window's type first
// when needed.
void mapquad(const ShapeHeader* shape, const int32_t* screen);
void mapquadindexed(const ShapeHeader* shape, const int32_t* points, const int32_t* indexes);
void mapquadshadow(const ShapeHeader* shape, const int32_t* screen);
void mapquadshadowindexed(const ShapeHeader* shape, const int32_t* points, const int32_t* indexes);
void mapquadtrans(const ShapeHeader* shape, const int32_t* screen);
void mapquadtranslatetrans(const ShapeHeader* shape, const int32_t* screen);
void mapquadtransindexed(const ShapeHeader* shape, const int32_t* points, const int32_t* indexes);
void mapquadtranslatetransindexed(const ShapeHeader* shape, const int32_t* points, const int32_t* indexes);

// ---- depth ordering -----------------------------------------------------------------------

// Sorts by the low 16 bits, descending and stable; the upper halves travel
// with their keys. temporary holds count items.
void radixsort(int count, uint32_t* items, uint32_t* temporary);
