// The mapping span routines: one row of a texture-mapped polygon.
//
// The polygon fill scan-converts row by row and hands each row's run of
// pixels to the current span routine, which samples the texture (a shape)
// along it and writes the current window. Entries 0..7 serve 8-bit windows
// (and any depth but 15 and 16), entries 8..15 windows of 15 or 16 bits:
//
//   mode  8-bit window                           15/16-bit window
//   0     write t                                write t
//   1     skip 255                               skip 0
//   2     skip 255, 254 shadows the destination  skip 0
//   3     as 1                                   bilinear with alpha
//   4     translate                              write t
//   5     translate, then skip 255               skip 0
//   6     translate, then as 2                   skip 0
//   7     table blend through the row context    skip 0
#pragma once
#include <cstdint>

// What every span of one polygon shares.
struct SpanState {
    const uint8_t* base;        // the texture's first pixel
    const int32_t* rowoffsets;  // texture row k's byte offset at index (bias >> 16) + k
    int32_t bias;               // 16.16
    int32_t du, dv;             // 16.16 steps per destination pixel
    int32_t width, height;      // texture size in texels: the bilinear routine clamps to it
};

// (u, v of the first pixel in 16.16, not negative; destination address; pixel count >= 1)
using SpanRoutine = void (*)(int32_t u, int32_t v, uint8_t* dest, int32_t count);

constexpr int MAPSPAN_MODES = 8;

void setspanstate(const SpanState& state);
const SpanState& getspanstate();
// index 0..15; anything else gives null.
SpanRoutine getmapspan(int index);

// The 5-6-5 texel as 32-bit ARGB, 0 staying 0 (transparent black).
uint32_t expandtexel(uint32_t p);
// The blend of the four neighbours for the 3-bit fractions (index = v x 8 + u).
uint32_t bilinearblend(int index, uint32_t p00, uint32_t p10, uint32_t p01, uint32_t p11);
