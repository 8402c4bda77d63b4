// Clipping screen polygons for a rendering driver.
//
// Vertices are the driver's (x, y in pixels, z depth, 1/w, colours, u, v). A
// polygon with a vertex outside the view is cut by the near plane, the far
// plane and the four edges of the clip box (Sutherland-Hodgman), and what is
// left goes to the driver as a fan of triangles. Mode 0 cuts against every
// plane; mode 5 cuts only at the near plane and leaves the screen edges to a
// driver that clips them itself.
#pragma once
#include <cstdint>

#include "lib/gfx/project3d.h"
#include "lib/korven/korven.h"

// A vertex's clip code has the projection's bits (CLIP_NEAR alone when set;
// CLIP_FAR is understood by the clipper but never computed).

constexpr int CLIP_WORKVERTICES = 100;
constexpr int CLIP_BATCHINDICES = 2000;

// right = left + width, bottom = top + height; the limits are 1/w values: a
// vertex with 1/w at or above the near limit is nearer than the near plane.
void setclipbox(float left, float top, float width, float height, float nearlimit, float farlimit);
// 0: clip against every plane; 5: only the near plane forces the clipper.
void setvertexmode(int32_t mode);
int32_t getvertexmode();
// The code of one vertex, compared on the floats' bit patterns; also stored
// through code when it is not null.
uint8_t vertexoutcode(const DriverVertex* vertex, uint8_t* code);

// Clips with the current mode's clipper and draws the result: 0, or -1 when
// fewer than three vertices are left.
int clippolygon(const DriverVertex* const* vertices, const uint8_t* codes, int count, uint8_t orcode);
int drawcliptri(const DriverVertex* const* vertices, const uint8_t* codes);
int drawclipquad(const DriverVertex* const* vertices, const uint8_t* codes);
// The same, working the codes out first.
void drawtriclipped(const DriverVertex* v0, const DriverVertex* v1, const DriverVertex* v2);
void drawquadclipped(const DriverVertex* v0, const DriverVertex* v1, const DriverVertex* v2,
                     const DriverVertex* v3);
// Meshes: three (or four) vertex indices per polygon, one code per vertex.
// Unclipped triangles go to the driver in batches; a clipped one may so be
// drawn before triangles listed ahead of it.
void drawtrimeshclipped(int count, const DriverVertex* vertices, const uint32_t* indices, const uint8_t* codes);
void drawquadmeshclipped(int count, const DriverVertex* vertices, const uint32_t* indices, const uint8_t* codes);
