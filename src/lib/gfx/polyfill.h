// Filled 2D polygons: one colour, shadow, or texture-mapped with a shape.
//
// A polygon is a list of integer points in window pixels. It is rejected when
// it lies wholly outside the current window's clip rectangle, clipped where it
// crosses, and scan-converted from its top vertex down. On each row it covers
// the pixels from its left edge up to, not including, its right edge; the
// bottom row is not drawn either.
//
// Results: 1 drawn, 0 nothing drawn (outside, or fewer than three points),
// -1 malformed (an edge found above the scan, a bad count or mode).
#pragma once
#include <cstdint>

#include "lib/gfx/project3d.h"

struct ShapeHeader;

enum : int { FILLMODE_SOLID = 0, FILLMODE_SHADOW = 1 };

// Most points the pointer-array entries take.
constexpr int POLYPTRS_MAXPOINTS = 64;

int fillpoly(uint32_t colour, int n, const PolyPoint* points, int orientation, int mode);
int fillpolyptrs(uint32_t colour, int n, const PolyPoint* const* points, int orientation, int mode);
int solidpoly(uint32_t colour, int n, const PolyPoint* points);
// The points as further int arguments: x0, y0, x1, y1, ...
int solidpolyv(uint32_t colour, int n, ...);
int shadepoly(int n, const PolyPoint* points);
int shadepolyv(int n, ...);
int shadepolyc(uint32_t colour, int n, const PolyPoint* points);
int shadepolycv(uint32_t colour, int n, ...);

// 1 when (x, y) is inside the convex polygon or on its border.
int pointinconvexpoly(int x, const PolyPoint* points, int y, int n);

void fillwindow(uint32_t colour);

// source: 16.16 texture coordinates per point. mode: the mapping span mode 0..7.
int mapshapepoly(const ShapeHeader* shape, int n, const PolyPoint* screen, const PolyPoint* source,
                 int orientation, int mode);
int mapshapepoly4(const ShapeHeader* shape, const PolyPoint* screen, int orientation, int mode);
int mapshapepolyptrs(const ShapeHeader* shape, int n, const PolyPoint* const* screen,
                     const PolyPoint* const* source, int orientation, int mode);

// Builds the fixed row-offset tables and the reciprocal table; the first
// polygon operation calls it.
void linpoly();
