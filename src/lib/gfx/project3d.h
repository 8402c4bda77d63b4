// 3D projection, clip codes and the screen-space polygon clippers.
//
// View space has x to the right, y up and z into the screen; screen space has
// x to the right and y down, in pixels of the current window. The float view
// serves the renderer: projectvertices turns arrays of view-space points into
// screen points with depth and 1/z and gives each an outcode, so an object is
// rejected with one AND and sent to clipping with one OR. The integer view
// serves simpler code that projects single points.
#pragma once
#include <cstdint>

#include "lib/core/maths.h"

// Outcodes of a projected vertex.
enum : uint8_t {
    CLIP_NEAR = 0x01,    // at or in front of the near plane; the others are then not tested
    CLIP_FAR = 0x02,     // beyond the far plane (the float variants only)
    CLIP_ABOVE = 0x04,
    CLIP_BELOW = 0x08,
    CLIP_LEFT = 0x10,
    CLIP_RIGHT = 0x20,
};

// The whole float view, as getview3d and putview3d copy it.
struct View3D {
    int32_t squarepixels;
    float cosh, sinh, sinv, cosv;
    float tanh, tanv;
    float nearz, farz;
    float recipnear, recipfar, recipdepth;
    float xscale, yscale;
    float centrex, centrey;
    float minx, miny;
    float maxx, maxy;
    float limitx, limity;
    float one;
};

// ---- the float view ---------------------------------------------------------------

// Angles are half-angles in turns, clamped to 1..89 degrees.
void setview3d(int x, int y, int width, int height, float nearz, float farz, float h, float v);
void setviewangles(int x, int y, int width, int height, float nearz, float farz, float h, float v);
// The vertical half-angle follows from the aspect: tan v = (height / width) tan h.
void setviewfov(int x, int y, int width, int height, float nearz, float farz, float h);
void getview3d(View3D* out);
void putview3d(const View3D* in);

// ---- the clip work area ------------------------------------------------------------

// buffer null: no area (size 0). Frees an area the module reserved itself.
void setclipbuffer(int32_t size, uint8_t* buffer);
// Reserves "RMCLIP" of `size` bytes, cleared, as the work area; null (size 0)
// when memory runs out.
uint8_t* allocclipbuffer(int32_t size);
uint8_t* getclipbuffer();
int32_t getclipbuffersize();

// The AND and the OR of the codes of the last projection.
extern uint8_t clipandcode;
extern uint8_t cliporcode;

// source: count points of 12 bytes; each destination record (stride bytes
// apart) gets x, y, depth, 1/z as its first four floats; one code per vertex
// goes to the work area (a work area too small for count is replaced by one
// the module reserves).
void projectvertices(int count, FVector3* source, void* dest, int stride);
void projectverticesto(int count, FVector3* source, void* dest, int stride, uint8_t* codes);

// Points where the segment a-b crosses a plane of the view frustum.
void clipnear(const FVector3* a, const FVector3* b, FVector3* out);
void clipfar(const FVector3* a, const FVector3* b, FVector3* out);
void clipupper(const FVector3* a, const FVector3* b, FVector3* out);
void cliplower(const FVector3* a, const FVector3* b, FVector3* out);
void clipleft(const FVector3* a, const FVector3* b, FVector3* out);
void clipright(const FVector3* a, const FVector3* b, FVector3* out);

// The float projections with full float comparisons: outputs packed (x, y),
// (x, y, depth) or (x, y, depth, 1/z) records; a z of exactly 0 uses 1/z =
// 10000; the right and bottom bounds are max x and max y; CLIP_FAR marks z
// beyond far. Codes go to the work area (grown as projectvertices does).
void projectxy(int count, const FVector3* source, float* dest);
void projectxyz(int count, const FVector3* source, float* dest);
// Sources of 16 bytes: x, y, z and a fourth value not read.
void projectxy4(int count, const float* source, float* dest);
void projectxyz4(int count, const float* source, float* dest);
void projectxyzw4(int count, const float* source, float* dest);

// P x V as row-vector matrices.
void getprojectionmatrix(FMatrix4* out);

// ---- 4 x 4 matrices and points, as row vectors -------------------------------------

// Row i scaled by factors[i].
void scalematrix4(FMatrix4* m, const float* factors);
// Rows 0-2 kept; row 3 = x row0 + y row1 + z row2 + row3.
void translatematrix4(FMatrix4* m, float x, float y, float z);
// out may be m.
void transposematrix4(const FMatrix4* m, FMatrix4* out);
// out[i][j] = sum of a[i][k] b[k][j]; out may be a or b.
void multiplymatrix4(const FMatrix4* a, const FMatrix4* b, FMatrix4* out);
// out[i] = x row0 + y row1 + z row2 + row3 (the fourth component dropped).
void transformpoints4(int count, const FVector3* source, const FMatrix4* m, FVector3* out);
// The same followed by the division by the fourth component (0 leaves the point undivided).
void projectpoints4(int count, const FVector3* source, const FMatrix4* m, FVector3* out);

// ---- the integer view --------------------------------------------------------------

void setvieworigin(int x, int y);
// 16-bit angles; a vertical angle of 0 follows from the aspect factor.
void setviewsize(int32_t h, int32_t v, int width, int height);
// The same with angles of 1024 units a turn, straight from the sine table.
void setviewsizeheading(int32_t h, int32_t v, int width, int height);
void setviewsizedegrees(int32_t h, int32_t v, int width, int height);
void setviewaspect(int32_t aspect);   // 16.16
// z above 0: the screen point; otherwise both values 0x80000000 and bit 0 of
// the behind-the-eye flag set.
void projectpoint(const int32_t* point, int32_t* out);

struct IntView {
    int32_t halfwidth, halfheight;
    int32_t originx, originy;
    int32_t centrex, centrey;
    int32_t xscale, yscale;
    int32_t hangle, vangle;
    int32_t behind;
    int32_t aspect;
};
void getintview(IntView* out);

// ---- polygon clippers ---------------------------------------------------------------

struct PolyPoint {
    int32_t x, y;
};
static_assert(sizeof(PolyPoint) == 8);

// The most points a clipper gives back; a polygon that would grow beyond it is
// refused (0 points).
constexpr int CLIPPOLY_MAXPOINTS = 256;

// Cut the polygon (and its texture points, when tex is not null) against one
// side of the current window's clip rectangle. The caller's pointers are set
// to the clipper's own arrays; the result is the new point count.
int cliptexpolyleft(int n, PolyPoint** points, PolyPoint** tex);
int cliptexpolyright(int n, PolyPoint** points, PolyPoint** tex);
int cliptexpolytop(int n, PolyPoint** points, PolyPoint** tex);
int cliptexpolybottom(int n, PolyPoint** points, PolyPoint** tex);
