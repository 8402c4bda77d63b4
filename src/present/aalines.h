// Anti-aliased pitch lines in software: each marking segment arrives as two
// 16.16 screen points with a width at each end and is scan-converted with 16
// coverage levels. A blend table maps (level, pixel beneath) to a pixel, so
// no colour arithmetic happens per pixel. 8-bit windows only.
#pragma once
#include <cstdint>

constexpr int32_t AATABLE_BYTES = 4100;

// The blend table ("AALIAS"): byte 0 the line colour's pixel in the current
// window, bytes 1..3 its red, green and blue, then for level k = 1..16 and
// pixel i the pixel nearest to palette colour i moved k/16 of the way to the
// line colour. palette: 256 RGB triples. Null when memory ran out.
uint8_t* makeaatable(int32_t red, int32_t green, int32_t blue, const uint8_t* palette);
// The clip window in 16.16 screen units (right and bottom exclusive); the
// line drawing sets it before drawing.
void setaaclip(int32_t left, int32_t top, int32_t right, int32_t bottom);
// A band centred on the segment; widths at the start and the end.
void drawaaband(int32_t x0, int32_t y0, int32_t x1, int32_t y1, const uint8_t* table, int32_t w0, int32_t w1);
// A band on one side of the segment: side 1 on the left of the direction of
// travel as seen on the screen (y down), 0 on the right.
void drawaaedge(int32_t x0, int32_t y0, int32_t x1, int32_t y1, const uint8_t* table, int32_t w0, int32_t w1,
                int32_t side);
