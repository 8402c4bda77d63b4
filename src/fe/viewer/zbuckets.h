// The viewer's painter: visible polygons go into 4096 depth buckets and are
// drawn from far to near as flat or affine-textured triangles straight into
// the current window (15 or 16 bits a pixel), and the area each drawing
// covered is kept so the next frame redraws just what changed.
#pragma once
#include <cstdint>

struct ShapeHeader;
struct ViewerModel;

constexpr int ZBUCKETS = 4096;
constexpr int ZBUCKET_ITEMS = 3000;

enum : int { VIEWERBOX_MASCOT = 0, VIEWERBOX_SCENES = 1 };

void clearzbuckets();
// Enters the mesh node's polygons that run counter-clockwise on the screen,
// in bucket (sum of the corners' z) / divisor, clamped to 0..4095; the
// polygon entered last in a bucket is drawn first. Polygons past the pool's
// 3000 are dropped.
void bucketmeshpolygons(const ViewerModel* model, int meshnode, int divisor);
int getzbucketcount();
// Draws every bucket from 4095 down to 0 at the scene's screen position and
// makes the selected box the area drawn.
void drawzbuckets(const ViewerModel* model, int scene, int box);

// Rows from the top corner down to the bottom one, the bottom row left out
// when it is a flat bottom; spans from trunc(left) to trunc(right). Both
// draw only inside the current window's clip rectangle and nothing unless it
// is of 15 or 16 bits.
void fillflattriangle(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t colour);
// points: x0, y0, x1, y1, x2, y2; texels: u0, v0, u1, v1, u2, v2 in whole
// texels of the 16-bit texture, clamped to it.
void filltexturedtriangle(const int32_t points[6], const int32_t texels[6], const ShapeHeader* texture);

// A material colour (0x00RRGGBB) for a surface of 15 or 16 bits.
uint32_t viewercolour(uint32_t rgb, int bpp);

struct ViewerBox {
    int32_t left, top, right, bottom;
    int32_t valid;
};
// The box of the current drawing (0) or of the one before (1).
ViewerBox getviewerbox(int box, int which);
void resetviewerboxes();
