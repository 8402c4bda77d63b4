// Alpha, translucent and shade drawing: shape-mover tables whose rows blend.
#include "lib/gfx/alpha.h"

#include <cstring>
#include <initializer_list>

#include "lib/core/bytes.h"
#include "lib/core/memory.h"
#include "lib/gfx/shape.h"
#include "lib/gfx/shapemover.h"
#include "lib/gfx/palette.h"
#include "lib/gfx/wins.h"

namespace {

// Byte map for the level held in intensitylevel. That starts at -1, which no clamped level equals,
// so the first 32-bit translucent draw builds the table before a row reads it.
uint8_t intensity[256];
int intensitylevel = -1;

// One byte per palette index: which indexes get a new shade, and which may be chosen as the
// result. Both are zero until initmasks has run, so each user of them calls it first.
uint8_t remapmask[256];
uint8_t allowedmask[256];
bool masksset = false;

// Fills both masks with ones the first time. Later calls must do nothing, or they would wipe what
// setshademasks stored.
void initmasks()
{
    if (masksset)
        return;
    std::memset(remapmask, 1, sizeof remapmask);
    std::memset(allowedmask, 1, sizeof allowedmask);
    masksset = true;
}

// Alpha is scaled along with the colours, so a premultiplied pixel stays premultiplied. At level
// 128 an opaque white 0xFFFFFFFF becomes 0x7F7F7F7F, since 255 x 128 >> 8 is 127.
uint32_t scaled(uint32_t s)
{
    return uint32_t(intensity[s >> 24]) << 24 | uint32_t(intensity[s >> 16 & 255]) << 16 |
           uint32_t(intensity[s >> 8 & 255]) << 8 | intensity[s & 255];
}

// ---- one pixel by window depth ------------------------------------------------------------

// 8 bits: through the palette. `always` blends even where the destination's
// colour has alpha 0 (translucent); otherwise that colour goes on unchanged.
inline void blend8(uint32_t s, uint8_t* d, bool always)
{
    const uint32_t dc = getargb(*d);
    const uint32_t c = (!always && (dc >> 24) == 0) ? dc : 0xFF000000u | blendpremul(s, dc);
    *d = static_cast<uint8_t>(getrgbcolour(c));
}

// 15 and 16 bits: coverage below 16 leaves the pixel, 252 and up replaces it.
template <bool Six>
inline void blend16(uint32_t s, uint8_t* d)
{
    // A pixel faded at level 255 has its alpha lowered from 255 to 254, which still counts as full
    // cover here and skips reading the window.
    const uint32_t a = s >> 24;
    if (a < 16)
        return;
    uint32_t c = s;
    if (a < 252) {
        const uint32_t v = readle16(d);
        c = blendpremul(s, Six ? argbfrom565(v) : argbfrom555(v));
    }
    // blendpremul leaves the alpha byte 0, so it is filled in before the 15-bit conversion.
    writele16(d, Six ? rgb565of(c) : plain555(c | 0xFF000000u));
}

inline void blend24(uint32_t s, uint8_t* d)
{
    writele24(d, blendpremul(s, readle24(d)));
}

// Translucent drawing leaves the window opaque. Otherwise a pixel over alpha 0 is copied whole,
// alpha included, and over anything else the two coverages combine: 128 over 128 gives 255 - (127
// x 127 >> 8) = 192.
inline void blend32(uint32_t s, uint8_t* d, bool translucent)
{
    const uint32_t v = readle32(d);
    const uint32_t da = v >> 24, a = s >> 24;
    if (translucent) {
        writele32(d, 0xFF000000u | blendpremul(s, v));
        return;
    }
    if (da == 0) {
        writele32(d, s);
        return;
    }
    writele32(d, (255 - (((255 - a) * (255 - da)) >> 8)) << 24 | blendpremul(s, v));
}

// ---- the rows -------------------------------------------------------------------------------

uint32_t src(const uint8_t* s, int32_t i) { return readle32(s + 4 * i); }

// Pixels of alpha 0 are skipped rather than blended, because even an empty source would darken the
// window: a channel of 200 would become 200 x 255 >> 8 = 199.
void alpha8(uint8_t* s, uint8_t* d, int32_t n)
{
    for (int32_t i = 0; i < n; i++)
        if (const uint32_t c = src(s, i); c >> 24)
            blend8(c, d + i, false);
}
void alpha15(uint8_t* s, uint8_t* d, int32_t n)
{
    for (int32_t i = 0; i < n; i++)
        blend16<false>(src(s, i), d + 2 * i);
}
void alpha16(uint8_t* s, uint8_t* d, int32_t n)
{
    for (int32_t i = 0; i < n; i++)
        blend16<true>(src(s, i), d + 2 * i);
}
void alpha24(uint8_t* s, uint8_t* d, int32_t n)
{
    for (int32_t i = 0; i < n; i++)
        if (const uint32_t c = src(s, i); c >> 24)
            blend24(c, d + 3 * i);
}
void alpha32(uint8_t* s, uint8_t* d, int32_t n)
{
    for (int32_t i = 0; i < n; i++)
        if (const uint32_t c = src(s, i); c >> 24)
            blend32(c, d + 4 * i, false);
}

// The translucent rows read the intensity table through scaled, so it must hold the wanted level
// before movdfl starts calling them.
void trans8(uint8_t* s, uint8_t* d, int32_t n)
{
    for (int32_t i = 0; i < n; i++)
        blend8(scaled(src(s, i)), d + i, true);
}
void trans15(uint8_t* s, uint8_t* d, int32_t n)
{
    for (int32_t i = 0; i < n; i++)
        blend16<false>(scaled(src(s, i)), d + 2 * i);
}
void trans16(uint8_t* s, uint8_t* d, int32_t n)
{
    for (int32_t i = 0; i < n; i++)
        blend16<true>(scaled(src(s, i)), d + 2 * i);
}
void trans24(uint8_t* s, uint8_t* d, int32_t n)
{
    for (int32_t i = 0; i < n; i++)
        blend24(scaled(src(s, i)), d + 3 * i);
}
void trans32(uint8_t* s, uint8_t* d, int32_t n)
{
    for (int32_t i = 0; i < n; i++)
        blend32(scaled(src(s, i)), d + 4 * i, true);
}

// 8-bit shapes on 16-bit windows: the colour table of this call.
const uint32_t* calltable;

// Alpha in the top byte, a 565 colour below: each field blended at its width.
void alpha8on16(uint8_t* s, uint8_t* d, int32_t n)
{
    for (int32_t i = 0; i < n; i++) {
        const uint32_t e = calltable[s[i]];
        const uint32_t a = e >> 24;
        if (a < 16)
            continue;
        // Below 16 the pixel was left alone above; from 252 up the table's 565 colour goes in as
        // it is, with the alpha cut off.
        uint8_t* q = d + 2 * i;
        if (a >= 252) {
            writele16(q, e & 0xFFFF);
            continue;
        }
        // The entry's fields are already weighted by alpha, so just the window's are scaled. With
        // alpha 128, a red of 10 over 20 gives 10 + (20 x 127 >> 8) = 19.
        const uint32_t v = readle16(q), keep = 255 - a;
        uint32_t r = (e >> 11 & 31) + (((v >> 11 & 31) * keep) >> 8);
        uint32_t g = (e >> 5 & 63) + (((v >> 5 & 63) * keep) >> 8);
        uint32_t b = (e & 31) + (((v & 31) * keep) >> 8);
        // A field that passed its width would spill into its neighbour when the three are packed.
        r = r > 31 ? 31 : r;
        g = g > 63 ? 63 : g;
        b = b > 31 ? 31 : b;
        writele16(q, r << 11 | g << 5 | b);
    }
}

// ARGB entries already scaled by the intensity.
void trans8on16(uint8_t* s, uint8_t* d, int32_t n)
{
    for (int32_t i = 0; i < n; i++)
        blend16<true>(calltable[s[i]], d + 2 * i);
}

// Both tables are shared state: a draw call sets converter and override for its own case and puts
// them back at the end. Two draws through the same table must not overlap.
ShapeOpTable alphatable = {nullptr, alpha8, alpha15, alpha16, alpha24, alpha32, nullptr, SHAPEMODE_ARGB, SHAPE_32BIT};
ShapeOpTable transtable = {nullptr, trans8, trans15, trans16, trans24, trans32, nullptr, SHAPEMODE_ARGB, SHAPE_32BIT};

// True for an 8-bit shape on a 16-bit current window, the case drawn through a colour table of 256
// entries. Without a current window it is false.
bool eightonsixteen(const ShapeHeader* shape)
{
    const WindowRecord* w = getcurrentwindowrec();
    return w && w->bpp == 16 && shape->code == SHAPE_8BIT;
}

}  // namespace

// In the 8-on-16 case the row function gets its colours through calltable, so that pointer must be
// set before movdfl runs. In other cases the table's own rows for each depth are used.
void drawalphashape(const ShapeHeader* shape, int x, int y)
{
    alphatable.converter = nullptr;
    alphatable.override = SHAPE_32BIT;
    int previous = -1;
    bool keyed = false;
    if (eightonsixteen(shape)) {
        static uint32_t buffer[256];
        // Index 255 is transparent, as in every other 8-bit shape drawing.
        previous = setshapepalettekey(255);
        // A flag of its own records that the key was changed, so whatever value setshapepalettekey
        // returned can be put back.
        keyed = true;
        calltable = getclut16aptr(shape, buffer);
        alphatable.converter = alpha8on16;
        alphatable.override = SHAPE_8BIT;
    }
    movdfl(shape, x, y, &alphatable);
    if (keyed)
        setshapepalettekey(previous);
    alphatable.converter = nullptr;
    alphatable.override = SHAPE_32BIT;
}

void drawalphashapepos(const ShapeHeader* shape)
{
    drawalphashape(shape, shapeposx(shape), shapeposy(shape));
}

// Moves the origin so that the shape's hot spot lands on x, y.
void drawalphashapehot(const ShapeHeader* shape, int x, int y)
{
    drawalphashape(shape, x - shapehotx(shape), y - shapehoty(shape));
}

// Builds a temporary 32-bit window filled with the colour and draws it as a shape, so the fill
// follows the blending rules of drawalphashape. If the window can't be made, nothing is drawn.
void fillalpharect(int x, int y, int w, int h, uint32_t argb)
{
    // An empty rectangle draws nothing, like every other fill.
    if (w <= 0 || h <= 0)
        return;
    WindowRecord* temp = createwindowquiet(w, h, 32, 0);
    if (!temp)
        return;
    // The memory of the window starts with a shape header, which is why its base can be passed on
    // as a shape.
    ShapeHeader* shape = reinterpret_cast<ShapeHeader*>(temp->base);
    fillmem(shapepixels(shape), static_cast<uint32_t>(w) * static_cast<uint32_t>(h) * 4, argb);
    drawalphashape(shape, x, y);
    freewindow(temp);
}

// Rebuilds the table only when the level changes. Level 256 would keep each value, while 255 turns
// 255 into 254; a level of 512 would make 510 of it, cut to 254 in the byte.
void setintensitytable(int level)
{
    if (level == intensitylevel)
        return;
    intensitylevel = level;
    for (int i = 0; i < 256; i++)
        intensity[i] = static_cast<uint8_t>((i * level) >> 8);
}

// This is the live table: its contents change under the caller at the next new level.
const uint8_t* intensitytable()
{
    return intensity;
}

// Fades the shape in one of two ways: an 8-bit shape on a 16-bit window gets a faded copy of its
// colour table, and the rest go through the intensity table pixel by pixel.
void drawtranslucentshape(const ShapeHeader* shape, int x, int y, int level)
{
    level = level < 0 ? 0 : level > 255 ? 255 : level;
    transtable.converter = nullptr;
    transtable.override = SHAPE_32BIT;
    int previous = -1;
    bool keyed = false;
    if (eightonsixteen(shape)) {
        static uint32_t buffer[256];
        static uint32_t table[256];
        previous = setshapepalettekey(255);
        keyed = true;
        const uint32_t* argb = getclutptr(shape, buffer);
        for (int i = 0; i < 256; i++) {
            uint32_t e = argb[i];
            // Level 255 leaves the entries exact here, where the intensity table would lower each
            // nonzero byte by one.
            if (level < 255) {
                uint32_t out = 0;
                // All four bytes are scaled, alpha too. At level 128 the entry 0xFF804020 becomes
                // 0x7F402010.
                for (int shift = 0; shift < 32; shift += 8)
                    out |= (((e >> shift & 255) * static_cast<uint32_t>(level)) >> 8) << shift;
                e = out;
            }
            table[i] = e;
        }
        calltable = table;
        transtable.converter = trans8on16;
        transtable.override = SHAPE_8BIT;
    } else {
        setintensitytable(level);
    }
    movdfl(shape, x, y, &transtable);
    if (keyed)
        setshapepalettekey(previous);
    transtable.converter = nullptr;
    transtable.override = SHAPE_32BIT;
}

void drawtranslucentshapepos(const ShapeHeader* shape, int level)
{
    drawtranslucentshape(shape, shapeposx(shape), shapeposy(shape), level);
}

void drawtranslucentshapehot(const ShapeHeader* shape, int x, int y, int level)
{
    drawtranslucentshape(shape, x - shapehotx(shape), y - shapehoty(shape), level);
}

// ---- shade tables ----------------------------------------------------------------------------

uint8_t* makeshadetable(int32_t level, const uint8_t* palette, uint8_t* out)
{
    return makergbshadetable(level, level, level, palette, out);
}

// Scales each palette colour by the three levels, then looks for the nearest allowed colour, with
// squared differences weighted 2 for red, 3 for green and 1 for blue.
uint8_t* makergbshadetable(int32_t red, int32_t green, int32_t blue, const uint8_t* palette, uint8_t* out)
{
    initmasks();
    // 16.16 with rounding (the carry of bit 15), clamped to the 6-bit range.
    auto scale = [](uint8_t c, int32_t level) {
        // The product is taken in 64 bits because a large level times 63 can pass 32. At level
        // 0x8000 a component of 41 gives 20.5, rounded to 21.
        const int64_t v = (static_cast<int64_t>(c) * level + 0x8000) >> 16;
        return static_cast<int>(v < 0 ? 0 : v > 63 ? 63 : v);
    };
    for (int i = 0; i < 256; i++) {
        if (!remapmask[i])
            continue;
        const int r = scale(palette[3 * i], red), g = scale(palette[3 * i + 1], green),
                  b = scale(palette[3 * i + 2], blue);
        int best = -1;
        // The search starts from a bound; when no allowed colour lies within
        // it, the nearest allowed colour is taken whatever its distance.
        for (int bound : {9999, 1 << 30}) {
            // The largest possible distance is 6 x 63 x 63 = 23814, above the first bound but far
            // below the second, so the second round accepts any allowed colour.
            int bestdist = bound;
            for (int j = 0; j < 256; j++) {
                if (!allowedmask[j])
                    continue;
                const int dr = r - palette[3 * j], dg = g - palette[3 * j + 1], db = b - palette[3 * j + 2];
                int d = 2 * dr * dr;
                // The sum only grows, so a candidate is dropped as soon as a part of it reaches
                // the best. Equal distances are dropped too, so the lowest index wins a tie.
                if (d >= bestdist)
                    continue;
                d += 3 * dg * dg;
                if (d >= bestdist)
                    continue;
                d += db * db;
                if (d >= bestdist)
                    continue;
                bestdist = d;
                best = j;
            }
            if (best >= 0)
                break;
        }
        // No allowed colour at all: the index stays itself.
        out[i] = static_cast<uint8_t>(best >= 0 ? best : i);
    }
    return out;
}

void setshademasks(const uint8_t* remap, const uint8_t* allowed)
{
    // Must come before the copies: otherwise the first shade table built would reset the given
    // masks to ones.
    initmasks();
    if (remap)
        std::memcpy(remapmask, remap, sizeof remapmask);
    if (allowed)
        std::memcpy(allowedmask, allowed, sizeof allowedmask);
}

// Works in place. The table needs an entry for each byte value that occurs in the buffer; a count
// of zero or less changes nothing.
void remapbytes(uint8_t* buffer, const uint8_t* table, int32_t n)
{
    for (int32_t i = 0; i < n; i++)
        buffer[i] = table[buffer[i]];
}
