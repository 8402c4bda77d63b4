// The game palette and the remap tables (see palettes.h).
#include "present/palettes.h"

#include <algorithm>
#include <cstring>

#include "lib/gfx/alpha.h"
#include "lib/gfx/palette.h"
#include "lib/gfx/shape.h"
#include "present/display.h"

namespace {
uint8_t palette24[256 * 3];
// Rebuilt whole from palette24 by setgamepalette; until its first accepted call both are zero,
// alpha included.
uint8_t palette32[256 * 4];

bool eightbitimage(const ShapeHeader* s)
{
    return s->code == SHAPE_8BIT || s->code == 0xFB;
}

// The entry's colour as 8-bit red, green, blue.
void entryrgb(const uint8_t* e, int type, int& r, int& g, int& b)
{
    switch (type) {
    case PALTYPE_VGA:
        // Six-bit levels become 8-bit by a factor of 4, so the brightest, 63, gives 252 and not
        // 255; the mask keeps the result within a byte.
        r = (e[0] * 4) & 255, g = (e[1] * 4) & 255, b = (e[2] * 4) & 255;
        return;
    case PALTYPE_RGB:
        r = e[0], g = e[1], b = e[2];
        return;
    case PALTYPE_BGRA:
        r = e[2], g = e[1], b = e[0];
        return;
    default:
        // An unknown type is read as grey from its first byte. buildremap can get here;
        // storepaletteentries turns such types away first.
        r = g = b = e[0];
    }
}

// Entries the palette of a shape holds, at most 256.
int palettecount(int count)
{
    return std::clamp(count, 0, 256);
}
}  // namespace

int paletteentrysize(int type)
{
    return type == PALTYPE_BGRA ? 4 : 3;
}

int redoffset(int type)
{
    return type == PALTYPE_BGRA ? 2 : 0;
}

int greenoffset(int type)
{
    return type == PALTYPE_VGA || type == PALTYPE_RGB || type == PALTYPE_BGRA ? 1 : 0;
}

int blueoffset(int type)
{
    return type == PALTYPE_VGA || type == PALTYPE_RGB ? 2 : 0;
}

// The two outputs are written only on success, so callers set them to 0 beforehand and read a null
// result as an empty palette.
const uint8_t* getshapepalette(const ShapeHeader* shape, int* type, int* count, int required)
{
    (void)required;  // a missing palette is null either way: callers check
    if (!shape)
        return nullptr;
    const ShapeHeader* block = eightbitimage(shape) ? getshapeclut(shape) : shape;
    if (!block)
        return nullptr;
    if (type)
        *type = block->code;
    if (count)
        *count = shapewidth(block);
    return reinterpret_cast<const uint8_t*>(block) + 16;
}

// Only the destination is offset by first: source points at the first entry to convert, not at
// entry 0 of a full palette. The range is not checked here; setgamepalette does that before it
// calls.
void storepaletteentries(int first, int count, const uint8_t* source, int type, uint8_t* destination)
{
    if (type != PALTYPE_VGA && type != PALTYPE_RGB && type != PALTYPE_BGRA)
        return;
    const int size = paletteentrysize(type);
    for (int i = 0; i < count; i++) {
        int r, g, b;
        entryrgb(source + i * size, type, r, g, b);
        uint8_t* d = destination + 3 * (first + i);
        d[0] = uint8_t(r), d[1] = uint8_t(g), d[2] = uint8_t(b);
    }
}

void setgamepalette(int first, int count, const uint8_t* source, int type)
{
    // Compared against 256 - count so that no sum can overflow: first 250 takes 6 entries, and 7
    // are refused with the palette unchanged.
    if (first < 0 || count <= 0 || first > 256 - count)
        return;
    storepaletteentries(first, count, source, type, palette24);
    for (int i = 0; i < 256; i++) {
        palette32[i * 4] = palette24[i * 3 + 2];
        palette32[i * 4 + 1] = palette24[i * 3 + 1];
        palette32[i * 4 + 2] = palette24[i * 3];
        palette32[i * 4 + 3] = 255;
    }
}

void applygamepalette()
{
    // The inverse table must be rebuilt before the shadow entry is pinned, as the rebuild would
    // overwrite the pin.
    setpalette(0, 256, palette24);
    updateinversepalette();
    // The library never picks 254 as a nearest colour; a colour equal to the
    // shadow entry's must still come back as the shadow index.
    auto* inverse = const_cast<uint8_t*>(getinversepalette());
    if (inverse) {
        const uint8_t* e = palette24 + 254 * 3;
        // The table is indexed by the top five bits of red, green and blue: 8, 16, 255 gives 1024
        // + 64 + 31 = 1119. Colours sharing those bits with entry 254 come back as 254 too.
        inverse[(e[0] >> 3) << 10 | (e[1] >> 3) << 5 | (e[2] >> 3)] = 254;
    }
}

void setandapplypalette(int first, int count, const uint8_t* source, int type)
{
    setgamepalette(first, count, source, type);
    applygamepalette();
}

const uint8_t* getpalette24()
{
    return palette24;
}

const uint8_t* getpalette32()
{
    return palette32;
}

void makegameshadetable(uint8_t* table)
{
    uint8_t vga[256 * 3];
    for (int i = 0; i < 256 * 3; i++)
        vga[i] = palette24[i] >> 2;
    makeshadetable(0x10000, vga, table);
}

void makehalfshadetable(uint8_t* table)
{
    uint32_t argb[256];
    for (int i = 0; i < 256; i++)
        argb[i] = 0xFF000000u | uint32_t(palette24[3 * i]) << 16 | uint32_t(palette24[3 * i + 1]) << 8 |
                  palette24[3 * i + 2];
    // Halves the three channels in one shift; the mask clears the bit that slides in from the
    // channel above, and the alpha. 0xFFFF8040 gives 0x7FFFC020, masked to 0x7F4020.
    for (int i = 0; i < 256; i++)
        table[i] = uint8_t(nearestcolour(argb, (argb[i] >> 1) & 0x7F7F7F));
}

void blackpalette()
{
    if (!use3dcard) {
        const uint8_t black[256 * 3] = {};
        setpalette(0, 256, black);
    }
}

int nearestentrycolour(const uint8_t* entry, int type)
{
    int r, g, b;
    entryrgb(entry, type, r, g, b);
    return int(getrgbcolour(uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(b)) & 255);
}

void buildremap(uint8_t* table, const uint8_t* entries, int type, int count)
{
    const int n = entries ? palettecount(count) : 0;
    const int size = paletteentrysize(type);
    for (int i = 0; i < 256; i++)
        table[i] = i < n ? uint8_t(nearestentrycolour(entries + i * size, type)) : 0;
}

// source changes meaning with the flag: set, it is a bare run of 256 blue, green, red, alpha
// entries; clear, it is a shape whose own palette is looked up.
void makeremaptable(uint8_t* table, int paletteflag, const void* source)
{
    if (paletteflag) {
        buildremap(table, static_cast<const uint8_t*>(source), PALTYPE_BGRA, 256);
        return;
    }
    int type = 0, count = 0;
    const uint8_t* entries = getshapepalette(static_cast<const ShapeHeader*>(source), &type, &count, 1);
    buildremap(table, entries, type, count);
}

void makeferemaptable(uint8_t* table)
{
    buildremap(table, palette24, PALTYPE_RGB, 256);
}

namespace {
void remappixels(ShapeHeader* shape, const uint8_t* table)
{
    // Only 8-bit pixels are palette indices; anything else is left alone.
    if (shapetypebits(shape->code) != 8)
        return;
    const int rowbytes = shaperowbytes(shape), w = shapewidth(shape), h = shapeheight(shape);
    for (int y = 0; y < h; y++) {
        uint8_t* row = shapepixels(shape) + size_t(y) * size_t(rowbytes);
        for (int x = 0; x < w; x++)
            row[x] = table[row[x]];
    }
}
}  // namespace

void remapshape(ShapeHeader* shape, int paletteflag, int keep255, int keep254)
{
    if (!shape)
        return;
    uint8_t table[256];
    if (paletteflag) {
        int type = 0, count = 0;
        const uint8_t* entries = getshapepalette(shape, &type, &count, 1);
        // On this path only a blue, green, red, alpha palette counts; any other gives count 0, and
        // every index not kept below becomes 0.
        buildremap(table, entries, PALTYPE_BGRA, type == PALTYPE_BGRA ? count : 0);
    } else {
        makeremaptable(table, 0, shape);
    }
    // Overrides what the table found, so transparent and shadow pixels keep their index instead of
    // turning into a plain colour.
    if (keep255)
        table[255] = 255;
    if (keep254)
        table[254] = 254;
    remappixels(shape, table);
}

void remapshapefrom(ShapeHeader* shape, const ShapeHeader* paletteshape, int keep255)
{
    if (!shape || !paletteshape)
        return;
    uint8_t table[256];
    makeremaptable(table, 0, paletteshape);
    if (keep255)
        table[255] = 255;
    remappixels(shape, table);
}

void remapbank(void* bank, int keep255, int keep254)
{
    const uint32_t n = getshapecount(bank);
    for (uint32_t i = 0; i < n; i++)
        remapshape(getshapeentry(bank, i), 0, keep255, keep254);
}

// Overwrites the shape's own entries in place, each in the format the block already has, so type
// and count stay valid. A shape without a palette is left alone.
void setshapepalette(ShapeHeader* shape, const uint8_t* p32)
{
    int type = 0, count = 0;
    auto* entries = const_cast<uint8_t*>(getshapepalette(shape, &type, &count, 0));
    if (!entries)
        return;
    count = palettecount(count);
    for (int i = 0; i < count; i++) {
        const uint8_t* s = p32 + i * 4;
        switch (type) {
        case PALTYPE_VGA: {
            uint8_t* d = entries + i * 3;
            d[0] = s[2] >> 2, d[1] = s[1] >> 2, d[2] = s[0] >> 2;
            break;
        }
        case PALTYPE_RGB: {
            uint8_t* d = entries + i * 3;
            d[0] = s[2], d[1] = s[1], d[2] = s[0];
            break;
        }
        case PALTYPE_BGRA:
            std::memcpy(entries + i * 4, s, 4);
            break;
        default:
            return;
        }
    }
}

// The order matters: the pixels are remapped by each shape's old palette, which the second pass
// then overwrites. Swapped, the old colours would be lost before they were looked up.
void convertbank(void* bank, int keep255, int keep254)
{
    remapbank(bank, keep255, keep254);
    const uint32_t n = getshapecount(bank);
    for (uint32_t i = 0; i < n; i++)
        setshapepalette(getshapeentry(bank, i), palette32);
}
