// What the 8-bit span and gather rows do to one pixel: the texel or source
// pixel t, the destination pixel d; apply gives false when the pixel is
// skipped, else the value to write in out.
#pragma once
#include <cstdint>

#include "lib/gfx/scaleshape.h"
#include "lib/gfx/shape.h"

namespace rules8 {

// 255 skips, 254 darkens the destination through the shadow table.
inline bool shade(uint8_t c, uint8_t d, uint8_t& out)
{
    if (c == 255)
        return false;
    out = c == 254 ? shadowtable()[d] : c;
    return true;
}

struct Write {
    static bool apply(uint8_t t, uint8_t, uint8_t& out)
    {
        out = t;
        return true;
    }
};
struct Trans {
    static bool apply(uint8_t t, uint8_t, uint8_t& out)
    {
        out = t;
        return t != 255;
    }
};
struct Shadow {
    static bool apply(uint8_t t, uint8_t d, uint8_t& out) { return shade(t, d, out); }
};
struct Translate {
    static bool apply(uint8_t t, uint8_t, uint8_t& out)
    {
        out = translatetable()[t];
        return true;
    }
};
struct TranslateTrans {
    static bool apply(uint8_t t, uint8_t, uint8_t& out)
    {
        out = translatetable()[t];
        return out != 255;
    }
};
struct TranslateShadow {
    static bool apply(uint8_t t, uint8_t d, uint8_t& out) { return shade(translatetable()[t], d, out); }
};
// Through the row context's table; a texel without a row is written as it is.
struct Blend {
    static bool apply(uint8_t t, uint8_t d, uint8_t& out)
    {
        const uint8_t* const* table = getrowcontexttable();
        out = table && table[t] ? table[t][d] : t;
        return true;
    }
};

}  // namespace rules8
