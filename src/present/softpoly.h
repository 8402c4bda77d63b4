// Software polygon collection, depth sort and drawing: the polygon engine's
// entries without a 3D card. The add entries cull and reject polygons, give
// each survivor a 16-bit depth key and append it to the sort list; the flush
// entries sort their batch farthest first and paint it with the library's
// flat and texture-mapped polygon routines (no depth buffer, no near-plane
// clipping: a polygon reaching nearer than the near plane is dropped).
#pragma once
#include <cstdint>

#include "lib/gfx/project3d.h"
#include "present/polyengine.h"

struct ShapeHeader;

void collectpolygons(MeshNode* group, ProjectedPoint* points, uint8_t* codes, int32_t cull);
void collectskinnedtriangles(MeshNode* group, ProjectedPoint* points, uint8_t* codes, int32_t cull);
// Sorts the entries collected since the last sort, farthest first; equal keys
// keep their order.
void sortpolygons();
void flushpolygons();
void flushplayerpolygons();
// sort 1 sorts the batch; otherwise it is drawn in collection order.
void flushstadiumpolygons(int32_t sort);

// Draw mode 7 draws the ball where it is; the ball module installs the drawer.
void setballdrawhook(void (*drawer)());
// 1: the stadium is textured; anything else draws it flat.
void setstadiumtextureswitch(int32_t value);
int32_t getstadiumtextureswitch();

// The library routines the flushes draw with (null restores the library's own).
struct SoftPolyRoutines {
    int (*fillpoly)(uint32_t colour, int n, const PolyPoint* points, int orientation, int mode);
    void (*maptri)(const ShapeHeader*, const int32_t* source, const int32_t* screen);
    void (*maptritrans)(const ShapeHeader*, const int32_t* source, const int32_t* screen);
    void (*maptritranslate)(const ShapeHeader*, const int32_t* source, const int32_t* screen);
    void (*maptritranslatetrans)(const ShapeHeader*, const int32_t* source, const int32_t* screen);
    void (*mapquad)(const ShapeHeader*, const int32_t* screen);
    void (*mapquadtrans)(const ShapeHeader*, const int32_t* screen);
    void (*mapquadtranslatetrans)(const ShapeHeader*, const int32_t* screen);
    int (*mapshapepoly)(const ShapeHeader*, int n, const PolyPoint* screen, const PolyPoint* source, int orientation,
                        int mode);
    int (*mapshapepoly4)(const ShapeHeader*, const PolyPoint* screen, int orientation, int mode);
    void (*settranslatetable)(const uint8_t* table);
};
void setsoftpolyroutines(const SoftPolyRoutines* table);
