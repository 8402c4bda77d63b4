// Alpha, translucent and shade drawing.
//
// Alpha drawing takes each source pixel's own coverage, translucent drawing
// fades a whole shape by one intensity, and both blend premultiplied ARGB over
// the window: out = source + destination x (255 - alpha) / 256 per channel.
// The shade tables remap a palette to darker, brighter or tinted versions of
// itself.
#pragma once
#include <cstdint>

struct ShapeHeader;

// The colour channels of premultiplied `s` over `d` (alpha byte 0). A channel
// that would pass 255 (a source that is not premultiplied) stays at 255.
inline uint32_t blendpremul(uint32_t s, uint32_t d)
{
    const uint32_t keep = 255 - (s >> 24);
    uint32_t out = 0;
    for (int shift = 0; shift < 24; shift += 8) {
        const uint32_t c = (s >> shift & 255) + (((d >> shift & 255) * keep) >> 8);
        out |= (c > 255 ? 255 : c) << shift;
    }
    return out;
}

void drawalphashape(const ShapeHeader* shape, int x, int y);
void drawalphashapepos(const ShapeHeader* shape);
void drawalphashapehot(const ShapeHeader* shape, int x, int y);
// Blends a w x h rectangle of one premultiplied ARGB colour; nothing for an
// empty rectangle.
void fillalpharect(int x, int y, int w, int h, uint32_t argb);

void drawtranslucentshape(const ShapeHeader* shape, int x, int y, int intensity);
void drawtranslucentshapepos(const ShapeHeader* shape, int intensity);
void drawtranslucentshapehot(const ShapeHeader* shape, int x, int y, int intensity);
void setintensitytable(int level);
const uint8_t* intensitytable();

// palette: 256 triplets of 0..63; levels 16.16 (0x10000 = unchanged); out is
// written only at the remapped indexes. Returns out.
uint8_t* makeshadetable(int32_t level, const uint8_t* palette, uint8_t* out);
uint8_t* makergbshadetable(int32_t red, int32_t green, int32_t blue, const uint8_t* palette, uint8_t* out);
// 256 bytes each, nonzero = set; null leaves a mask as it is.
void setshademasks(const uint8_t* remap, const uint8_t* allowed);
void remapbytes(uint8_t* buffer, const uint8_t* table, int32_t n);
