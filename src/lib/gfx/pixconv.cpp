/*
 * Converts shapes between pixel formats by chaining row converters. Two tables, indexed by source
 * and target type, give the type to produce next and the routine that produces it;
 * convertshapedepth repeats such steps, building a new block each time and freeing the one before.
 * When a step leaves the palettised depths, preparecolourtables must first fill the shared colour
 * tables that the row routines read. Those tables are static, so a later preparation replaces the
 * colours of an earlier one.
 */
#include "lib/gfx/pixconv.h"

#include <cstdio>
#include <cstring>

#include "lib/core/memory.h"
#include "lib/gfx/pixels.h"
#include "lib/gfx/shape.h"
#include "lib/core/fatal.h"
#include "lib/gfx/palette.h"
#include "lib/gfx/wins.h"

namespace {

constexpr const char* CONVSITE = "cmn\\convshp";
// Caps the loop in convertshapedepth, which otherwise ends only when a step yields exactly the
// requested code.
constexpr int MAXSTEPS = 10;
// Written right behind the pixels of each new block and compared after conversion, to detect a row
// routine that wrote too far.
constexpr char SENTINEL[4] = {'C', 'S', 'H', 'P'};

// Holds the translated 32-bit colours, and is also handed to clutblockargb as its buffer.
uint32_t work32[256];
uint16_t work16[256];
uint32_t work24[256];      // keyed 24-bit colours of the 8-to-24 step
const uint32_t* table32;   // the 32-bit colour table of the 8-to-24/32 steps; the palette until prepared

const uint32_t* colours32()
{
    return table32 ? table32 : getpalettetable();
}

// ---- the steps ---------------------------------------------------------------------

void copy4(uint8_t* s, uint8_t* d, int32_t n)
{
    // An odd width still needs its last half byte: 5 pixels take 3 bytes.
    std::memmove(d, s, static_cast<size_t>(n + 1) / 2);
}

void copy8(uint8_t* s, uint8_t* d, int32_t n)
{
    std::memmove(d, s, static_cast<size_t>(n));
}

void copy16(uint8_t* s, uint8_t* d, int32_t n)
{
    std::memmove(d, s, static_cast<size_t>(n) * 2);
}

void copy24(uint8_t* s, uint8_t* d, int32_t n)
{
    std::memmove(d, s, static_cast<size_t>(n) * 3);
}

void copy32(uint8_t* s, uint8_t* d, int32_t n)
{
    std::memmove(d, s, static_cast<size_t>(n) * 4);
}

void c4to8(uint8_t* s, uint8_t* d, int32_t n)
{
    for (int32_t i = 0; i < n; i++)
        d[i] = static_cast<uint8_t>(loadnibble(s, i));
}

void c4to16(uint8_t* s, uint8_t* d, int32_t n)
{
    for (int32_t i = 0; i < n; i++)
        storepix16(d + 2 * i, work16[loadnibble(s, i)]);
}

void c8to4(uint8_t* s, uint8_t* d, int32_t n)
{
    for (int32_t i = 0; i < n; i++)
        storenibble(d, i, s[i]);
}

void c8to16(uint8_t* s, uint8_t* d, int32_t n)
{
    for (int32_t i = 0; i < n; i++)
        storepix16(d + 2 * i, work16[s[i]]);
}

void c8to24(uint8_t* s, uint8_t* d, int32_t n)
{
    // Fetched once per row. This gives the prepared table, or the live palette when none was ever
    // prepared.
    const uint32_t* t = colours32();
    for (int32_t i = 0; i < n; i++)
        storepix24(d + 3 * i, t[s[i]]);
}

void c8to24keyed(uint8_t* s, uint8_t* d, int32_t n)
{
    for (int32_t i = 0; i < n; i++)
        storepix24(d + 3 * i, work24[s[i]]);
}

void c8to32(uint8_t* s, uint8_t* d, int32_t n)
{
    const uint32_t* t = colours32();
    for (int32_t i = 0; i < n; i++)
        storepix32(d + 4 * i, t[s[i]]);
}

void c15to16(uint8_t* s, uint8_t* d, int32_t n)
{
    for (int32_t i = 0; i < n; i++) {
        // Red and green move up one bit to make room for the sixth green bit, which stays 0; bit
        // 15 is dropped. 0x7FFF becomes 0xFFDF.
        const uint32_t p = loadpix16(s + 2 * i);
        storepix16(d + 2 * i, ((p & 0x7FE0) << 1) + (p & 0x1F));
    }
}

void c15to32(uint8_t* s, uint8_t* d, int32_t n)
{
    // Pixels equal to the key colour become 0, which also means alpha 0. The comparison is made on
    // the raw source value, before any conversion.
    const uint32_t key = shapekeycolour;
    for (int32_t i = 0; i < n; i++) {
        const uint32_t p = loadpix16(s + 2 * i);
        storepix32(d + 4 * i, p == key ? 0 : argbfrom555(p));
    }
}

void swap15(uint8_t* s, uint8_t* d, int32_t n)
{
    for (int32_t i = 0; i < n; i++)
        storepix16(d + 2 * i, swapredblue15(loadpix16(s + 2 * i)));
}

void c16to8(uint8_t* s, uint8_t* d, int32_t n)
{
    // The table is indexed by 15-bit colour, so green gives up its lowest bit: pure green 0x07E0
    // looks up index 31 << 5, which is 992.
    const uint8_t* inverse = getinversepalette();
    const uint32_t* palette = getpalettetable();
    for (int32_t i = 0; i < n; i++) {
        const uint32_t p = loadpix16(s + 2 * i);
        // Without an inverse table the nearest palette colour is searched;
        // the depth of whatever window is current does not matter here.
        d[i] = inverse ? inverse[(p >> 11) << 10 | (p >> 6 & 31) << 5 | (p & 31)]
                       : static_cast<uint8_t>(nearestcolour(palette, argbfrom565(p)));
    }
}

void c16to15(uint8_t* s, uint8_t* d, int32_t n)
{
    for (int32_t i = 0; i < n; i++) {
        const uint32_t p = loadpix16(s + 2 * i);
        // The lowest green bit is lost and the rest moves down by one, leaving bit 15 clear:
        // 0xFFFF becomes 0x7FFF.
        storepix16(d + 2 * i, ((p & 0xFFC0) >> 1) + (p & 0x1F));
    }
}

void c16to24(uint8_t* s, uint8_t* d, int32_t n)
{
    for (int32_t i = 0; i < n; i++)
        storepix24(d + 3 * i, argbfrom565(loadpix16(s + 2 * i)));
}

void c16to32(uint8_t* s, uint8_t* d, int32_t n)
{
    const uint32_t key = shapekeycolour;
    for (int32_t i = 0; i < n; i++) {
        const uint32_t p = loadpix16(s + 2 * i);
        storepix32(d + 4 * i, p == key ? 0 : argbfrom565(p));
    }
}

void c16to4444(uint8_t* s, uint8_t* d, int32_t n)
{
    const uint32_t key = shapekeycolour;
    for (int32_t i = 0; i < n; i++) {
        const uint32_t p = loadpix16(s + 2 * i);
        // Each component keeps its top four bits and alpha is set to full, so pure red 0xF800
        // becomes 0xFF00. A key pixel becomes 0, with no alpha.
        storepix16(d + 2 * i, p == key ? 0 : 0xF000 | (p >> 12) << 8 | (p >> 7 & 15) << 4 | (p >> 1 & 15));
    }
}

void c24to32(uint8_t* s, uint8_t* d, int32_t n)
{
    // The source has no alpha, so the pixels all become opaque.
    for (int32_t i = 0; i < n; i++)
        storepix32(d + 4 * i, 0xFF000000u | loadpix24(s + 3 * i));
}

void c32to15keyed(uint8_t* s, uint8_t* d, int32_t n)
{
    for (int32_t i = 0; i < n; i++)
        storepix16(d + 2 * i, keyed555(loadpix32(s + 4 * i)));
}

void c32to15plain(uint8_t* s, uint8_t* d, int32_t n)
{
    for (int32_t i = 0; i < n; i++)
        storepix16(d + 2 * i, plain555(loadpix32(s + 4 * i)));
}

void c32to16keyed(uint8_t* s, uint8_t* d, int32_t n)
{
    for (int32_t i = 0; i < n; i++)
        storepix16(d + 2 * i, keyed565(loadpix32(s + 4 * i)));
}

void c32to16plain(uint8_t* s, uint8_t* d, int32_t n)
{
    for (int32_t i = 0; i < n; i++)
        storepix16(d + 2 * i, rgb565of(loadpix32(s + 4 * i)));
}

void c32to24(uint8_t* s, uint8_t* d, int32_t n)
{
    for (int32_t i = 0; i < n; i++)
        storepix24(d + 3 * i, loadpix32(s + 4 * i));
}

void c32to24keyed(uint8_t* s, uint8_t* d, int32_t n)
{
    for (int32_t i = 0; i < n; i++)
        storepix24(d + 3 * i, keyed24(loadpix32(s + 4 * i)));
}

void c32to4444(uint8_t* s, uint8_t* d, int32_t n)
{
    for (int32_t i = 0; i < n; i++)
        storepix16(d + 2 * i, argbto4444(loadpix32(s + 4 * i)));
}

void c4444to32(uint8_t* s, uint8_t* d, int32_t n)
{
    for (int32_t i = 0; i < n; i++) {
        const uint32_t p = loadpix16(s + 2 * i);
        // Multiplying a four-bit value by 17 repeats it in both halves of the byte: 15 becomes 255
        // and 8 becomes 136.
        const uint32_t a = p >> 12, r = p >> 8 & 15, g = p >> 4 & 15, b = p & 15;
        storepix32(d + 4 * i, (a * 17) << 24 | (r * 17) << 16 | (g * 17) << 8 | b * 17);
    }
}

// ---- the tables -----------------------------------------------------------------------

const uint8_t NEXT[8][8] = {
    {0x7a, 0x7b, 0x7e, 0x78, 0x7b, 0x7b, 0x7b, 0x7e},
    {0x7a, 0x7b, 0x7e, 0x78, 0x7f, 0x7d, 0x6d, 0x7e},
    {0x78, 0x78, 0x7e, 0x78, 0x78, 0x7d, 0x7d, 0x42},
    {0x7b, 0x7b, 0x7e, 0x78, 0x7f, 0x7d, 0x6d, 0x7e},
    {0x7d, 0x7d, 0x7d, 0x7d, 0x7f, 0x7d, 0x7d, 0x7d},
    {0x78, 0x78, 0x7e, 0x78, 0x7f, 0x7d, 0x6d, 0x7e},
    {0x7d, 0x7d, 0x7d, 0x7d, 0x7d, 0x7d, 0x6d, 0x7d},
    {0x7e, 0x7e, 0x7e, 0x7e, 0x7e, 0x7e, 0x7e, 0x42},
};

// The keyed matrix; the plain one differs where a 32-bit source steps to 15,
// 16 or 24 bits and where a palettised one steps to 24 bits.
const RowConverter KEYED[8][8] = {
    {copy4, c4to8, c4to16, c4to16, c4to8, c4to8, c4to8, c4to16},
    {c8to4, copy8, c8to16, c8to16, c8to24keyed, c8to32, c8to16, c8to16},
    {c15to16, c15to16, copy16, c15to16, c15to16, c15to32, c15to32, swap15},
    {c16to8, c16to8, c16to15, copy16, c16to24, c16to32, c16to4444, c16to15},
    {c24to32, c24to32, c24to32, c24to32, copy24, c24to32, c24to32, c24to32},
    {c32to16keyed, c32to16keyed, c32to15keyed, c32to16keyed, c32to24keyed, copy32, c32to4444, c32to15keyed},
    {c4444to32, c4444to32, c4444to32, c4444to32, c4444to32, c4444to32, copy16, c4444to32},
    {swap15, swap15, swap15, swap15, swap15, swap15, swap15, copy16},
};

// Swaps a keyed routine for its plain twin and passes others through. A new keyed routine in the
// matrix needs a case here, or plain conversions would go on using the keyed one.
RowConverter plainof(RowConverter keyed)
{
    if (keyed == c32to16keyed)
        return c32to16plain;
    if (keyed == c32to15keyed)
        return c32to15plain;
    if (keyed == c32to24keyed)
        return c32to24;
    if (keyed == c8to24keyed)
        return c8to24;
    return keyed;
}

// Bits of a type rounded up to even, as rows are laid out.
int evenbits(uint8_t code)
{
    const int bits = shapetypebits(code);
    // A 15-bit pixel is stored in 16 bits, so 15 becomes 16; even depths stay as they are.
    return bits + (bits & 1);
}

}  // namespace

// ---- the interface ----------------------------------------------------------------------

int shapetypeindex(uint8_t code)
{
    // The index selects rows and columns of both step tables, so its order must match theirs. Some
    // codes share an index and thus a conversion route. An unknown code gives -1, which must be
    // caught before nexttype or getconverter, as neither checks its arguments.
    switch (code) {
    case 0x7a:
    case 0x40: return 0;
    case 0x7b:
    case 0x41: return 1;
    case 0x7e: return 2;
    case 0x78: return 3;
    case 0x7f:
    case 0x43: return 4;
    case 0x7d: return 5;
    case 0x6d: return 6;
    case 0x42: return 7;
    default: return -1;
    }
}

int bppindex(int bpp)
{
    // Uses the same numbering as shapetypeindex. A depth that is not listed falls back to 0, the
    // 4-bit slot.
    switch (bpp) {
    case 8: return 1;
    case 15: return 2;
    case 16: return 3;
    case 24: return 4;
    case 32: return 5;
    default: return 0;
    }
}

// Gives only the first step of a route, so the caller asks again with the new type. From 0x7f to
// 0x7a the route is 0x7d, 0x78, 0x7b, 0x7a.
uint8_t nexttype(int s, int t)
{
    return NEXT[s][t];
}

// The routine must be used together with nexttype for the same indices, because it writes the type
// named there and not necessarily the final target.
RowConverter getconverter(int s, int t, int keyed)
{
    return keyed ? KEYED[s][t] : plainof(KEYED[s][t]);
}

// Fills the tables for one step from a palettised type with the given bits to next. The 32-bit
// table is settled first, since the narrower ones are derived from it.
void preparecolourtables(int bits, uint8_t next, const ShapeHeader* clut, int translate, int keyed)
{
    const int n = 1 << bits;
    table32 = clutblockargb(clut, work32);
    if (translate) {
        // Pixel i takes the colour of its translated value, from the shape's
        // own table when it has one, as every depth's translated drawing does.
        uint32_t colours[256];
        // The copy is needed because table32 may point into work32, which the loop overwrites. All
        // 256 colours are copied even for a 4-bit source, as a translated value can be any byte.
        std::memcpy(colours, table32, sizeof colours);
        const uint8_t* t = translatetable();
        for (int i = 0; i < n; i++)
            work32[i] = colours[t[i]];
        table32 = work32;
    }
    const int nextbits = shapetypebits(next);
    for (int i = 0; i < n; i++) {
        const uint32_t c = table32[i];
        // Only the table that the coming step reads is filled. SHAPE_4444 is recognised by type
        // before the depth tests, since it also uses work16 but packs its colours differently.
        if (next == SHAPE_4444)
            work16[i] = argbto4444(c);
        else if (nextbits == 15)
            work16[i] = keyed ? keyed555(c) : plain555(c);
        else if (nextbits == 16)
            work16[i] = keyed ? keyed565(c) : static_cast<uint16_t>(rgb565of(c));
        else if (nextbits == 24)
            work24[i] = keyed24(c);
    }
}

// Gives the live palette until preparecolourtables has run, and after that the table prepared
// last.
const uint32_t* getcolourtable32()
{
    return colours32();
}

// The entries mean something only after preparecolourtables has run for a type that uses this
// table, and a 4-bit source fills just the first 16.
const uint16_t* getcolourtable16()
{
    return work16;
}

// Returns a new block that the caller must free with freememadr; the source shape is not changed.
// Even when it already has the target type one copying step is made, so the result does not alias
// the source. The result is null when memory runs out.
ShapeHeader* convertshapedepth(const ShapeHeader* shape, uint8_t target, int translate, int keyed)
{
    // Taken from the original shape, because the headers built below carry over size, hot spot and
    // position but no colour table.
    const ClutBlock* clut = getshapeclut(shape);
    const ShapeHeader* current = shape;
    ShapeHeader* made = nullptr;
    for (int step = 0; step < MAXSTEPS; step++) {
        // Both type checks can fail only on the first step, while made is still null, because the
        // step table holds nothing but known codes.
        const uint8_t type = current->code;
        const int s = shapetypeindex(type), t = shapetypeindex(target);
        if (s < 0) {
            libfatal(CONVSITE, __LINE__, "convertshapedepth - INVALID SOURCE SHAPE TYPE ($%02x)\n", type);
            return made;
        }
        if (t < 0) {
            libfatal(CONVSITE, __LINE__, "convertshapedepth - INVALID DESTINATION SHAPE TYPE SPECIFIED ($%02x)\n",
                     target);
            return made;
        }
        const RowConverter routine = getconverter(s, t, keyed);
        const uint8_t next = nexttype(s, t);
        const int bits = shapetypebits(type), nextbits = shapetypebits(next);
        // The tables are built on the step that leaves 8 bits or less. Clearing translate keeps
        // the translation from being applied twice on a longer route.
        if (bits <= 8 && nextbits > 8) {
            preparecolourtables(bits, next, clut, translate, keyed);
            translate = 0;
        }
        const int width = shapewidth(current), height = shapeheight(current);
        // Rows round up to whole bytes: width 5 takes 3 bytes at 4 bits and 10 bytes at 15 bits.
        const int rowbytes = (width * evenbits(next) + 7) / 8;
        char name[24];
        std::snprintf(name, sizeof name, "%dto%d", bits, nextbits);
        liberrorfile = CONVSITE;
        liberrorline = __LINE__;
        // The 20 bytes on top of the pixels make room for the header and the four sentinel bytes.
        auto* out = static_cast<ShapeHeader*>(
            reservememadr(name, 20 + height * rowbytes, static_cast<uint32_t>(defaultmemclass)));
        if (!out) {
            // Out of memory: the caller gets nothing to draw and no temporary
            // is left behind.
            if (made)
                freememadr(made);
            return nullptr;
        }
        std::memset(out, 0, sizeof *out);
        out->code = next;
        std::memcpy(out->width, current->width, 2);
        std::memcpy(out->height, current->height, 2);
        std::memcpy(out->hotx, current->hotx, 2);
        std::memcpy(out->hoty, current->hoty, 2);
        setshapepos(out, shapeposx(current), shapeposy(current));
        uint8_t* end = shapepixels(out) + height * rowbytes;
        std::memcpy(end, SENTINEL, 4);
        // Source and destination rows differ in length, so each pointer advances by its own
        // stride.
        const int sourcebytes = shaperowbytes(current);
        auto* src = const_cast<uint8_t*>(shapepixels(current));
        uint8_t* dst = shapepixels(out);
        if (width > 0)
            for (int y = 0; y < height; y++, src += sourcebytes, dst += rowbytes)
                routine(src, dst, width);
        if (std::memcmp(end, SENTINEL, 4) != 0)
            libfatal(CONVSITE, __LINE__, "convshp - SENTINAL CORRUPTED. %dx%dx%d->%dx%dx%d\n", width, height, bits, width,
                     height, nextbits);
        // The previous temporary can go only now that its rows have been read. On the first step
        // made is null, so the caller's own shape is not freed.
        if (made)
            freememadr(made);
        made = out;
        current = out;
        if (next == target)
            return made;
    }
    return made;
}

// Keyed and untranslated, the usual choice for a shape with transparent pixels. The caller owns
// the result, as with convertshapedepth.
ShapeHeader* convertshape(const ShapeHeader* shape, uint8_t target)
{
    return convertshapedepth(shape, target, 0, 1);
}

ShapeHeader* convertshapebpp(const ShapeHeader* shape, int bpp)
{
    return convertshape(shape, getshapetype(bpp));
}
