// Reading and writing one pixel of a window straight through its tables,
// without the clip rectangle: what the drawing tests compare against.
#pragma once
#include <cstdint>

#include "lib/core/bytes.h"
#include "lib/gfx/wins.h"

inline uint32_t rawpixel(const WindowRecord* w, int x, int y)
{
    const uint8_t* p = w->base + w->rows[y] + w->columns[x];
    switch (w->bpp) {
    case 4: return x & 1 ? *p >> 4 : *p & 15;
    case 8: return *p;
    case 15:
    case 16: return readle16(p);
    case 24: return readle24(p);
    default: return readle32(p);
    }
}

inline void setraw(const WindowRecord* w, int x, int y, uint32_t v)
{
    uint8_t* p = w->base + w->rows[y] + w->columns[x];
    switch (w->bpp) {
    case 4: *p = static_cast<uint8_t>(x & 1 ? (*p & 15) | (v & 15) << 4 : (*p & 0xF0) | (v & 15)); break;
    case 8: *p = static_cast<uint8_t>(v); break;
    case 15:
    case 16: writele16(p, v); break;
    case 24: writele24(p, v); break;
    default: writele32(p, v);
    }
}
