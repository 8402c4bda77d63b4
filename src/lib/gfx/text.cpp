// Fonts and text: the text state, the character readers, the glyph blitters,
// measuring, and the built-in font.
#include "lib/gfx/text.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

#include "lib/gfx/alpha.h"
#include "lib/core/bytes.h"
#include "lib/gfx/lines.h"
#include "lib/core/memory.h"
#include "lib/gfx/shape.h"
#include "lib/gfx/fontwrite.h"
#include "lib/core/fatal.h"
#include "lib/io/loadfile.h"
#include "lib/gfx/palette.h"
#include "lib/gfx/wins.h"

namespace {

// The one text state that the setters, walktext and the blitters share. It points into the font it
// was given, while drawblock is reserved and freed by this module.
TextState ts;
// Keeps inittextstate from registering the exit function twice; shuttextstate clears it, so the
// module can be started again.
bool initialised = false;

// Bits per pixel by pixel type & 0x7f; only the glyph image's entry matters here.
uint8_t typebits(uint8_t code)
{
    switch (code & 0x7f) {
    case 0x22: case 0x24: case 0x43: case 0x7F: return 24;
    case 0x29: case 0x6D: case 0x78: return 16;
    case 0x2A: case 0x2C: case 0x2E: case 0x7D: return 32;
    case 0x2D: case 0x42: case 0x7E: return 15;
    case 0x40: case 0x7A: return 4;
    case 0x41: case 0x7B: return 8;
    case 0x44: case 0x79: return 1;
    default: return 0;
    }
}

int sbyte(uint8_t b) { return static_cast<int8_t>(b); }

// ---- the built-in font ------------------------------------------------------------

// Our own 5 x 7 face in 8 x 8 cells: seven rows per character from 32 to 126,
// bit 4 the leftmost pixel. Lower case shares the capitals' images.
constexpr uint8_t FACE[][7] = {
    {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}, {0x04, 0x04, 0x04, 0x04, 0x04, 0x00, 0x04},
    {0x0A, 0x0A, 0x00, 0x00, 0x00, 0x00, 0x00}, {0x0A, 0x1F, 0x0A, 0x0A, 0x1F, 0x0A, 0x00},
    {0x04, 0x0F, 0x14, 0x0E, 0x05, 0x1E, 0x04}, {0x19, 0x1A, 0x02, 0x04, 0x08, 0x0B, 0x13},
    {0x08, 0x14, 0x14, 0x08, 0x15, 0x12, 0x0D}, {0x04, 0x04, 0x00, 0x00, 0x00, 0x00, 0x00},
    {0x02, 0x04, 0x08, 0x08, 0x08, 0x04, 0x02}, {0x08, 0x04, 0x02, 0x02, 0x02, 0x04, 0x08},
    {0x00, 0x15, 0x0E, 0x1F, 0x0E, 0x15, 0x00}, {0x00, 0x04, 0x04, 0x1F, 0x04, 0x04, 0x00},
    {0x00, 0x00, 0x00, 0x00, 0x06, 0x02, 0x04}, {0x00, 0x00, 0x00, 0x1F, 0x00, 0x00, 0x00},
    {0x00, 0x00, 0x00, 0x00, 0x00, 0x06, 0x06}, {0x01, 0x01, 0x02, 0x04, 0x08, 0x10, 0x10},
    {0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E}, {0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E},
    {0x0E, 0x11, 0x01, 0x06, 0x08, 0x10, 0x1F}, {0x1F, 0x01, 0x02, 0x06, 0x01, 0x11, 0x0E},
    {0x02, 0x06, 0x0A, 0x12, 0x1F, 0x02, 0x02}, {0x1F, 0x10, 0x1E, 0x01, 0x01, 0x11, 0x0E},
    {0x06, 0x08, 0x10, 0x1E, 0x11, 0x11, 0x0E}, {0x1F, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08},
    {0x0E, 0x11, 0x11, 0x0E, 0x11, 0x11, 0x0E}, {0x0E, 0x11, 0x11, 0x0F, 0x01, 0x02, 0x0C},
    {0x00, 0x06, 0x06, 0x00, 0x06, 0x06, 0x00}, {0x00, 0x06, 0x06, 0x00, 0x06, 0x02, 0x04},
    {0x02, 0x04, 0x08, 0x10, 0x08, 0x04, 0x02}, {0x00, 0x00, 0x1F, 0x00, 0x1F, 0x00, 0x00},
    {0x08, 0x04, 0x02, 0x01, 0x02, 0x04, 0x08}, {0x0E, 0x11, 0x01, 0x02, 0x04, 0x00, 0x04},
    {0x0E, 0x11, 0x17, 0x15, 0x17, 0x10, 0x0E}, {0x0E, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11},
    {0x1E, 0x11, 0x11, 0x1E, 0x11, 0x11, 0x1E}, {0x0E, 0x11, 0x10, 0x10, 0x10, 0x11, 0x0E},
    {0x1C, 0x12, 0x11, 0x11, 0x11, 0x12, 0x1C}, {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x1F},
    {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x10}, {0x0E, 0x11, 0x10, 0x17, 0x11, 0x11, 0x0F},
    {0x11, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}, {0x0E, 0x04, 0x04, 0x04, 0x04, 0x04, 0x0E},
    {0x07, 0x02, 0x02, 0x02, 0x02, 0x12, 0x0C}, {0x11, 0x12, 0x14, 0x18, 0x14, 0x12, 0x11},
    {0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x1F}, {0x11, 0x1B, 0x15, 0x15, 0x11, 0x11, 0x11},
    {0x11, 0x11, 0x19, 0x15, 0x13, 0x11, 0x11}, {0x0E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E},
    {0x1E, 0x11, 0x11, 0x1E, 0x10, 0x10, 0x10}, {0x0E, 0x11, 0x11, 0x11, 0x15, 0x12, 0x0D},
    {0x1E, 0x11, 0x11, 0x1E, 0x14, 0x12, 0x11}, {0x0F, 0x10, 0x10, 0x0E, 0x01, 0x01, 0x1E},
    {0x1F, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04}, {0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E},
    {0x11, 0x11, 0x11, 0x11, 0x11, 0x0A, 0x04}, {0x11, 0x11, 0x11, 0x15, 0x15, 0x15, 0x0A},
    {0x11, 0x11, 0x0A, 0x04, 0x0A, 0x11, 0x11}, {0x11, 0x11, 0x11, 0x0A, 0x04, 0x04, 0x04},
    {0x1F, 0x01, 0x02, 0x04, 0x08, 0x10, 0x1F}, {0x0E, 0x08, 0x08, 0x08, 0x08, 0x08, 0x0E},
    {0x10, 0x10, 0x08, 0x04, 0x02, 0x01, 0x01}, {0x0E, 0x02, 0x02, 0x02, 0x02, 0x02, 0x0E},
    {0x04, 0x0A, 0x11, 0x00, 0x00, 0x00, 0x00}, {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x1F},
    {0x08, 0x04, 0x00, 0x00, 0x00, 0x00, 0x00},
};
constexpr uint8_t FACETAIL[][7] = {
    {0x02, 0x04, 0x04, 0x08, 0x04, 0x04, 0x02}, {0x04, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04},
    {0x08, 0x04, 0x04, 0x02, 0x04, 0x04, 0x08}, {0x00, 0x00, 0x08, 0x15, 0x02, 0x00, 0x00},
};

std::vector<uint8_t> defaultfont;

void makedefaultfont()
{
    FontSpec layout;
    layout.bits = 1;
    layout.originy = 7;
    layout.ascent = 7;
    layout.descent = 1;
    for (int c = 32; c <= 126; c++) {
        FontGlyphSpec g{static_cast<uint16_t>(c), 5, 7, 6, 0, -7, {}, -1};
        if (c >= 'a' && c <= 'z') {
            // An index into the glyph list, which starts at character 32: for 'a' it is 65 - 32 =
            // 33, the place of 'A'.
            g.sharewith = c - 'a' + 'A' - 32;
        } else {
            const uint8_t* rows = c < 123 ? FACE[c - 32] : FACETAIL[c - 123];
            for (int y = 0; y < 7; y++)
                for (int x = 0; x < 5; x++)
                    g.levels.push_back(rows[y] >> (4 - x) & 1);
        }
        // The space keeps its glyph entry, where walktext looks up the advance, but has no image;
        // its levels go too, to agree with the zero size.
        if (c == 32) {
            g.width = g.height = 0;
            g.levels.clear();
        }
        layout.glyphs.push_back(g);
    }
    defaultfont = buildfontbytes(layout);
}

// ---- pixels ---------------------------------------------------------------------------

const WindowRecord* win() { return getcurrentwindowrec(); }

// No bounds test here: x and y must already lie inside the window, because they index the row and
// column tables directly.
uint8_t* pixelat(const WindowRecord* w, int x, int y) { return w->base + w->rows[y] + w->columns[x]; }

// The image level of glyph pixel (x, y) in the current font's image.
int imagelevel(int x, int y)
{
    const uint8_t* row = ts.glyphimage + 16 + static_cast<size_t>(y) * ts.glyphrowbytes;
    if (ts.glyphbits == 1)
        return row[x >> 3] >> (7 - (x & 7)) & 1;
    // The left pixel of a pair is the low half: byte 0xA3 gives 3 at an even x and 10 at the odd x
    // after it.
    return x & 1 ? row[x >> 1] >> 4 : row[x >> 1] & 15;
}

// The draw block starts with 16 level colours of four bytes, 64 bytes in all; the blend table
// behind them has 256 entries for each level.
uint32_t* drawlevels() { return reinterpret_cast<uint32_t*>(ts.drawblock); }
uint8_t* blendtable() { return ts.drawblock + 64; }

// Premultiplied level colour over a destination colour; the alpha as two
// coverages combine.
uint32_t blendargb(uint32_t s, uint32_t d)
{
    // An opaque destination stays at 255, since its factor is 0. With a = 128 over da = 0 the
    // result is 255 - (127 * 255 >> 8) = 129.
    const uint32_t a = s >> 24, da = d >> 24;
    return (255 - (((255 - a) * (255 - da)) >> 8)) << 24 | blendpremul(s, d);
}

uint32_t blend15(uint32_t s, uint32_t d, bool six)
{
    const uint32_t a = s >> 24;
    const uint32_t dargb = six ? argbfrom565(d) : argbfrom555(d);
    const uint32_t c = a >= 252 ? s : blendargb(s, dargb);
    return six ? rgb565of(c) : plain555(c | 0xFF000000u);
}

// One level of a 4-bit glyph blended into the window pixel at (x, y), which
// lies inside the clip rectangle.
void blendlevel(const WindowRecord* w, int x, int y, int level)
{
    const uint32_t s = drawlevels()[level];
    const uint32_t a = s >> 24;
    switch (w->bpp) {
    case 15:
    case 16: {
        // The levels refreshdrawblock computes have alpha 17 * k, so of those just level 0 falls
        // below 16; a caller's ramp may lose more.
        if (a < 16)
            return;
        uint8_t* p = pixelat(w, x, y);
        writele16(p, blend15(s, readle16(p), w->bpp == 16));
        return;
    }
    case 4:
    case 8:
        writepixel(x, y, blendtable()[level * 256 + (readpixel(x, y) & 255)]);
        return;
    default: {
        if (a == 0)
            return;
        const uint32_t d = readpixel(x, y);
        // A 24-bit pixel carries no alpha and counts as opaque. Over a fully transparent 32-bit
        // pixel the level colour is stored as it is, alpha included.
        const uint32_t da = w->bpp == 32 ? d >> 24 : 255;
        if (w->bpp == 32 && da == 0) {
            writepixel(x, y, s);
            return;
        }
        const uint32_t c = blendargb(s, d | da << 24);
        writepixel(x, y, w->bpp == 32 ? c : c & 0xFFFFFF);
    }
    }
}

// One glyph rectangle seen from both sides. ix, iy and x, y must move together, or the drawn part
// shows the wrong image columns or rows.
struct GlyphBox {
    int ix, iy;     // in the image
    int x, y;       // in the window
    int w, h;
};

GlyphBox glyphbox(const uint8_t* g, int x, int y)
{
    return GlyphBox{static_cast<int>(readle16(g + GLYPH_X)), static_cast<int>(readle16(g + GLYPH_Y)), x, y,
                    g[GLYPH_WIDTH], g[GLYPH_HEIGHT]};
}

// Cuts the box to the clip rectangle; false when nothing is left.
bool clipbox(const WindowRecord* w, GlyphBox& b)
{
    // A glyph 8 wide at x = -3 with minx 0 becomes 5 wide at x = 0, and reading starts 3 columns
    // further into the image.
    if (b.x < w->minx) {
        b.ix += w->minx - b.x;
        b.w -= w->minx - b.x;
        b.x = w->minx;
    }
    if (b.y < w->miny) {
        b.iy += w->miny - b.y;
        b.h -= w->miny - b.y;
        b.y = w->miny;
    }
    // maxx and maxy are exclusive. A box wholly outside ends with a zero or negative size, which
    // the last test catches.
    b.w = std::min(b.w, w->maxx - b.x);
    b.h = std::min(b.h, w->maxy - b.y);
    return b.w > 0 && b.h > 0;
}

// Draws the set bits of a 1-bit glyph in the foreground colour and leaves the clear ones
// untouched, so the background colour plays no part. ts.foreground is stored as a raw pixel value,
// without conversion.
void fortext1(const uint8_t* g, int x, int y)
{
    const WindowRecord* w = win();
    const int bpp = w->bpp;
    if (bpp != 8 && bpp != 15 && bpp != 16 && bpp != 24 && bpp != 32) {
        libfatal("font\\textfor", __LINE__, "fortext1 - BLIT TO %d BPP NOT IMPLEMENTED.\n", bpp);
        return;
    }
    GlyphBox b = glyphbox(g, x, y);
    if (!clipbox(w, b))
        return;
    const uint32_t colour = ts.foreground;
    for (int row = 0; row < b.h; row++) {
        const uint8_t* src = ts.glyphimage + 16 + static_cast<size_t>(b.iy + row) * ts.glyphrowbytes;
        // Byte by byte, most significant bit first; the first and last bytes
        // are masked to the glyph's columns.
        const int first = b.ix, last = b.ix + b.w - 1;
        // With first = 5 and six columns, last is 10: byte 0 is masked with 0x07 and byte 1 with
        // 0xE0, three columns each. A narrow glyph may have both masks applied to one byte.
        for (int byte = first >> 3; byte <= last >> 3; byte++) {
            uint8_t bits = src[byte];
            if (byte == first >> 3)
                bits &= static_cast<uint8_t>(0xFF >> (first & 7));
            if (byte == last >> 3)
                bits &= static_cast<uint8_t>(0xFF << (7 - (last & 7)));
            for (int bit = 0; bits && bit < 8; bit++) {
                if (!(bits & (0x80 >> bit)))
                    continue;
                uint8_t* p = pixelat(w, b.x + byte * 8 + bit - first, b.y + row);
                switch (bpp) {
                case 8: *p = static_cast<uint8_t>(colour); break;
                case 15:
                case 16: writele16(p, colour); break;
                case 24: writele24(p, colour); break;
                default: writele32(p, colour);
                }
            }
        }
    }
}

// Draws without reading the window: a level picks its ready-mixed colour from ts.ramp, and level 0
// leaves the pixel alone. The box is not cut here; each pixel goes through writepixel on its own.
void fortext4ramp(const uint8_t* g, int x, int y)
{
    const GlyphBox b = glyphbox(g, x, y);
    for (int row = 0; row < b.h; row++)
        for (int col = 0; col < b.w; col++) {
            const int level = imagelevel(b.ix + col, b.iy + row);
            if (level)
                writepixel(b.x + col, b.y + row, ts.ramp[level]);
        }
}

// Mixes each level with what the window already shows. Glyphs fully inside a memory window of 8,
// 15 or 16 bits are written straight through pointers; the rest are cut first, because blendlevel
// expects pixels inside the clip rectangle.
void fortext4blend(const uint8_t* g, int x, int y)
{
    const WindowRecord* w = win();
    GlyphBox b = glyphbox(g, x, y);
    const bool inside = b.x >= w->minx && b.y >= w->miny && b.x + b.w <= w->maxx && b.y + b.h <= w->maxy;
    if (w->page == PAGE_MEMORY && inside && (w->bpp == 15 || w->bpp == 16 || w->bpp == 8)) {
        // The whole glyph is in a memory window: no per-pixel clip test.
        for (int row = 0; row < b.h; row++)
            for (int col = 0; col < b.w; col++) {
                const int level = imagelevel(b.ix + col, b.iy + row);
                uint8_t* p = pixelat(w, b.x + col, b.y + row);
                // Level 0 needs no test, as its table row maps each index to itself.
                if (w->bpp == 8) {
                    *p = blendtable()[level * 256 + *p];
                    continue;
                }
                const uint32_t s = drawlevels()[level];
                if ((s >> 24) >= 16)
                    writele16(p, blend15(s, readle16(p), w->bpp == 16));
            }
        return;
    }
    if (!clipbox(w, b))
        return;
    for (int row = 0; row < b.h; row++)
        for (int col = 0; col < b.w; col++)
            blendlevel(w, b.x + col, b.y + row, imagelevel(b.ix + col, b.iy + row));
}

// The measuring blitter of textextent: grows the box by each glyph rectangle.
int boxminx, boxminy, boxmaxx, boxmaxy;

void measureglyph(const uint8_t* g, int x, int y)
{
    boxminx = std::min(boxminx, x);
    boxminy = std::min(boxminy, y);
    boxmaxx = std::max(boxmaxx, x + g[GLYPH_WIDTH]);
    boxmaxy = std::max(boxmaxy, y + g[GLYPH_HEIGHT]);
}

// ---- draw block ------------------------------------------------------------------------

void refreshdrawblock()
{
    // Rebuilds the level colours and, for windows of up to 8 bits, the blend table. They follow
    // the window's depth, the foreground and the palette as they are now, so a later change in one
    // of these takes effect when this runs again.
    if (!ts.drawblock)
        return;
    uint32_t* levels = drawlevels();
    if (ts.customramp)
        std::memcpy(levels, ts.ramp, sizeof ts.ramp);
    if (!ts.antialias || ts.glyphbits != 4 || !win())
        return;
    if (ts.customramp && win()->bpp > 8)
        return;
    // An 8-bit window blends through the table even with a caller's ramp: it
    // is made for the ramp's foreground, or the glyphs keep the colour of
    // whatever text came before (the in-match text drew near black).
    // A colour kept from a window of more bits (a font state restored after
    // a change of depth) is no index of this one: the table waits for the
    // next colour set.
    if (win()->bpp == 8 && ts.foreground > 255)
        return;
    uint32_t fade[16];
    // With a caller's ramp the computed fade goes to a local array; writing it to levels would
    // overwrite the ramp just copied.
    uint32_t* alphas = ts.customramp ? fade : levels;
    const uint32_t f = getargb(ts.foreground);
    for (uint32_t k = 0; k < 16; k++) {
        // Alpha is 17 * k, and each channel is scaled by the same k / 15. Channel value 200 at k =
        // 5 gives alpha 85 and 200 * 5 / 15 = 66.
        uint32_t c = (255 * k / 15) << 24;
        for (int shift = 0; shift < 24; shift += 8)
            c |= ((f >> shift & 255) * k / 15) << shift;
        alphas[k] = c;
    }
    if (win()->bpp > 8)
        return;
    const uint32_t* pal = getpalettetable();
    uint8_t* table = blendtable();
    for (int k = 0; k < 16; k++) {
        const uint32_t a = alphas[k] >> 24;
        for (int i = 0; i < 256; i++) {
            if (a == 0) {
                table[k * 256 + i] = static_cast<uint8_t>(i);
                continue;
            }
            uint32_t c = 0xFF000000u;
            for (int shift = 0; shift < 24; shift += 8) {
                // The level's share is premultiplied, so just the palette colour is scaled: with
                // alpha 85, 90 * 170 / 255 + 66 = 126. The cap on the next line keeps a sum above
                // 255 out of the neighbouring channel.
                const uint32_t v = (pal[i] >> shift & 255) * (255 - a) / 255 + (alphas[k] >> shift & 255);
                c |= std::min<uint32_t>(v, 255) << shift;
            }
            table[k * 256 + i] = static_cast<uint8_t>(getrgbcolour(c));
        }
    }
}

void clearstate()
{
    // The block has to go first: resetting ts drops the module's pointer to it.
    if (ts.drawblock)
        freememadr(ts.drawblock);
    ts = TextState{};
}

// Walks the string as fortext draws it; the blitter (or none) gets each glyph.
// Returns the pen x after at most `limit` characters (relative to the start).
int walktext(const char* string, int limit, GlyphBlitter blit)
{
    const int startx = ts.penx, starty = ts.peny;
    const uint8_t* space = findglyph(32);
    const int spaceadvance = space ? sbyte(space[GLYPH_ADVANCE]) : 0;
    // The pen is kept without the font's origin: it is added here and taken off again at the end,
    // so successive calls join up.
    int x = ts.penx + ts.originx, y = ts.peny + ts.originy;
    uint32_t previous = 0;
    const uint8_t* cursor = reinterpret_cast<const uint8_t*>(string);
    for (int n = 0; n < limit; n++) {
        const uint32_t c = ts.reader(&cursor);
        if (c == 0)
            break;
        if (c == 10) {
            x = startx;
            y += ts.lineheight;
        } else if (c <= 32) {
            // Control characters other than newline move the pen like a space. A font without
            // glyph 32 gives an advance of 0.
            x += spaceadvance;
        } else if (const uint8_t* g = findglyph(c)) {
            if (ts.kerntable)
                for (int k = 0; k < ts.kerncount; k++) {
                    // An entry holds the previous code, this code and a signed shift in byte 4.
                    // The shift goes into the pen, so it moves this glyph and what follows on the
                    // line; the first match wins.
                    const uint8_t* e = ts.kerntable + k * FONT_KERNBYTES;
                    if (readle16(e) == previous && readle16(e + 2) == c) {
                        x += sbyte(e[4]);
                        break;
                    }
                }
            // The hook gets the character's index, spaces and newlines counted. Its shift applies
            // to the drawn glyph alone and leaves the pen, and so the returned width, unchanged.
            int dx = 0, dy = 0;
            if (ts.offsethook)
                ts.offsethook(n, &dx, &dy);
            if (blit)
                blit(g, x + sbyte(g[GLYPH_XOFF]) + dx, y + sbyte(g[GLYPH_YOFF]) + dy);
            x += sbyte(g[GLYPH_ADVANCE]);
        }
        previous = c;
    }
    ts.penx = x - ts.originx;
    ts.peny = y - ts.originy;
    (void)starty;
    // After a newline this measures the last line, since the pen went back to startx.
    return ts.penx - startx;
}

void checkset(const char* site, const char* name, const char* string)
{
    // Reports the problem but returns no verdict, so the callers repeat both tests and leave by
    // themselves.
    if (!string)
        libfatal(site, __LINE__, "%s - STRING IS NULL\n", name);
    else if (ts.versionmark < FONT_VERSIONMARK)
        libfatal(site, __LINE__, "%s - font not set or font version incorrect\n", name);
}

bool refusejis(const char* site)
{
    if (ts.reader == nextcharjis) {
        libfatal(site, __LINE__, "text function - THIS FUNCTION DOES NOT SUPPORT JIS STRINGS.\n");
        return true;
    }
    return false;
}

}  // namespace

// ---- readers -----------------------------------------------------------------------------

uint32_t nextchar(const uint8_t** cursor)
{
    // The cursor stays on the terminator, so a further call returns 0 again.
    const uint8_t c = **cursor;
    if (c)
        (*cursor)++;
    return c;
}

uint32_t nextcharjis(const uint8_t** cursor)
{
    // The full-width Shift-JIS forms of 32..126.
    static constexpr uint16_t FULLWIDTH[95] = {
        0x8140, 0x8149, 0x8168, 0x8194, 0x8190, 0x8193, 0x8195, 0x8166, 0x8169, 0x816A, 0x8196, 0x817B,
        0x8143, 0x817C, 0x8144, 0x815E, 0x824F, 0x8250, 0x8251, 0x8252, 0x8253, 0x8254, 0x8255, 0x8256,
        0x8257, 0x8258, 0x8146, 0x8147, 0x8183, 0x8181, 0x8184, 0x8148, 0x8197, 0x8260, 0x8261, 0x8262,
        0x8263, 0x8264, 0x8265, 0x8266, 0x8267, 0x8268, 0x8269, 0x826A, 0x826B, 0x826C, 0x826D, 0x826E,
        0x826F, 0x8270, 0x8271, 0x8272, 0x8273, 0x8274, 0x8275, 0x8276, 0x8277, 0x8278, 0x8279, 0x816D,
        0x815F, 0x816E, 0x814F, 0x8151, 0x814D, 0x8281, 0x8282, 0x8283, 0x8284, 0x8285, 0x8286, 0x8287,
        0x8288, 0x8289, 0x828A, 0x828B, 0x828C, 0x828D, 0x828E, 0x828F, 0x8290, 0x8291, 0x8292, 0x8293,
        0x8294, 0x8295, 0x8296, 0x8297, 0x8298, 0x8299, 0x829A, 0x816F, 0x8162, 0x8170, 0x8160,
    };
    const uint8_t c = **cursor;
    if (c == 0)
        return 0;
    if (c & 0x80) {
        // A lead byte right before the terminator ends the string there.
        const uint8_t second = (*cursor)[1];
        // Stepping over the lead byte leaves the cursor on the terminator; a step of two would run
        // past the string's end.
        if (second == 0) {
            (*cursor)++;
            return 0;
        }
        *cursor += 2;
        return static_cast<uint32_t>(c) << 8 | second;
    }
    (*cursor)++;
    // Single-byte text is looked up by its wide form: 'A' is entry 33, 0x8260, the code its
    // two-byte form gives as well. A space becomes 0x8140, so walktext looks for a glyph instead
    // of using the space advance.
    if (c >= 32 && c <= 126)
        return FULLWIDTH[c - 32];
    // Control characters keep their value, so walktext still sees a newline as 10.
    return c;
}

// ---- state ---------------------------------------------------------------------------------

void inittextstate()
{
    if (initialised)
        return;
    initialised = true;
    ts = TextState{};
    addexitfunction(shuttextstate);
}

void shuttextstate()
{
    clearstate();
    initialised = false;
}

const void* getdefaultfont()
{
    // Built on the first request and not changed after that, so the pointers handed out stay
    // valid.
    if (defaultfont.empty())
        makedefaultfont();
    return defaultfont.data();
}

uint32_t getdefaultfontsize()
{
    getdefaultfont();
    return static_cast<uint32_t>(defaultfont.size());
}

const uint8_t* findglyph(uint32_t code)
{
    if (!ts.glyphtable)
        return nullptr;
    const uint32_t count = static_cast<uint32_t>(ts.glyphcount);
    // The direct entry only when it exists: bound before reading it.
    if (code >= 32 && code - 32 < count) {
        // In a font whose codes run on from 32 without gaps, 'A' sits at entry 33 and is found at
        // once; otherwise the search below takes over.
        const uint8_t* e = ts.glyphtable + (code - 32) * FONT_GLYPHBYTES;
        if (readle16(e) == code)
            return e;
    }
    // Halves the range lo to hi, hi excluded, and relies on ascending codes, which checkfont
    // verifies.
    uint32_t lo = 0, hi = count;
    while (lo < hi) {
        const uint32_t mid = (lo + hi) / 2;
        const uint8_t* e = ts.glyphtable + mid * FONT_GLYPHBYTES;
        const uint32_t c = readle16(e);
        if (c == code)
            return e;
        if (c < code)
            lo = mid + 1;
        else
            hi = mid;
    }
    return nullptr;
}

// Returns 1 when the glyph table and the image lie within size bytes and each glyph's rectangle
// lies within the image, which findglyph and the blitters assume without testing.
int checkfont(const void* font, uint32_t size)
{
    const uint8_t* f = static_cast<const uint8_t*>(font);
    if (!f || size < FONT_HEADERBYTES || std::memcmp(f, "FNT", 3) != 0)
        return 0;
    // Held in 64 bits so that the sums below cannot wrap round and pass the size test.
    const uint64_t count = readle16(f + FONTHDR_GLYPHS);
    const uint64_t table = readle32(f + FONTHDR_TABLE);
    const uint64_t image = readle32(f + FONTHDR_IMAGE);
    if (table + count * FONT_GLYPHBYTES > size || image + 16 > size)
        return 0;
    const ShapeHeader* shape = reinterpret_cast<const ShapeHeader*>(f + image);
    const int bits = typebits(shape->code);
    const int iw = shapewidth(shape), ih = shapeheight(shape);
    if ((bits != 1 && bits != 4) || iw <= 0 || ih <= 0)
        return 0;
    // Rows are rounded up to whole bytes, as in setfont: 13 columns take 2 bytes at 1 bit and 7
    // bytes at 4 bits.
    const uint64_t rowbytes = (static_cast<uint64_t>(bits) * iw + 7) / 8;
    if (image + 16 + rowbytes * ih > size)
        return 0;
    uint32_t previous = 0;
    for (uint64_t i = 0; i < count; i++) {
        const uint8_t* e = f + table + i * FONT_GLYPHBYTES;
        const uint32_t code = readle16(e);
        if (i && code <= previous)
            return 0;   // the look-up searches by code: the table must be sorted
        previous = code;
        if (readle16(e + GLYPH_X) + e[GLYPH_WIDTH] > static_cast<uint32_t>(iw) ||
            readle16(e + GLYPH_Y) + e[GLYPH_HEIGHT] > static_cast<uint32_t>(ih))
            return 0;
    }
    return 1;
}

// A font that fails checkfont is freed here and looks to the caller like a file that did not load:
// both give null. The caller owns a returned font and must keep it as long as setfont's pointers
// into it are in use.
void* loadfont(const char* name, uint32_t flags)
{
    void* font = loadfilequiet(name, flags);
    if (!font)
        return nullptr;
    if (checkfont(font, getmemsize(font)))
        return font;
    freememadr(font);
    return nullptr;
}

// Makes the font current without copying it: glyphtable and glyphimage point into the caller's
// memory, which has to outlive their use. Null keeps the present font. The signature is tested
// here; the table and image bounds are checkfont's business.
void setfont(const void* font)
{
    if (!font)
        return;
    const uint8_t* f = static_cast<const uint8_t*>(font);
    if (std::memcmp(f, "FNT", 3) != 0) {
        libfatal("font\\textset", __LINE__,
                 "setfont - UNRECOGNIZED FONT SIGNATURE.\nFOUND %4.4s. SIGNATURE SHOULD BE FNTx\n",
                 reinterpret_cast<const char*>(f));
        return;
    }
    ts.originx = sbyte(f[FONTHDR_ORIGINX]);
    ts.originy = sbyte(f[FONTHDR_ORIGINY]);
    ts.ascent = sbyte(f[FONTHDR_ASCENT]);
    ts.descent = sbyte(f[FONTHDR_DESCENT]);
    ts.lineheight = ts.lineheight2 = ts.ascent + ts.descent;
    ts.glyphcount = static_cast<int32_t>(readle16(f + FONTHDR_GLYPHS));
    ts.font = f;
    ts.glyphtable = f + readle32(f + FONTHDR_TABLE);
    ts.glyphimage = f + readle32(f + FONTHDR_IMAGE);
    ts.versionmark = FONT_VERSIONMARK;
    ts.antialias = 1;
    // Kerning, a caller's ramp and the offset hook do not carry over from the previous font and
    // have to be set again after this call.
    ts.kerncount = 0;
    ts.kerntable = nullptr;
    ts.customramp = 0;
    // Makes the next textcolour rebuild the ramp even for unchanged colours; the old ramp is wiped
    // below.
    ts.rampvalid = 0;
    const ShapeHeader* image = reinterpret_cast<const ShapeHeader*>(ts.glyphimage);
    ts.glyphbits = typebits(image->code);
    ts.glyphrowbytes = (ts.glyphbits * shapewidth(image) + 7) / 8;
    // Codes above 255 are out of nextchar's reach, so a font with more than 255 glyphs or a higher
    // code gets the two-byte reader whatever its kind field says.
    const bool jis = (readle16(f + FONTHDR_KIND) & 3) == FONT_KIND_JIS || ts.glyphcount > 255 ||
                     readle16(f + FONTHDR_HIGHEST) > 255;
    ts.reader = jis ? nextcharjis : nextchar;
    std::memset(ts.ramp, 0, sizeof ts.ramp);
    // Must follow glyphbits and antialias, from which it picks the blitter.
    fontdraw();
    ts.offsethook = nullptr;
}

// Chooses the blitter for the current font and brings the tables up to date. The before and after
// hooks are dropped on each call, also when it comes through settextaa, while the offset hook is
// left alone.
void fontdraw()
{
    // Reserved once and then reused. If the reservation fails, 4-bit fonts fall back to
    // fortext4ramp, which needs no block.
    if (!ts.drawblock) {
        ts.drawblock = static_cast<uint8_t*>(reservememadr("fontdraw", FONTDRAW_BYTES, 0));
        ts.drawblocksize = ts.drawblock ? FONTDRAW_BYTES : 0;
    }
    refreshdrawblock();
    if (ts.glyphbits == 1)
        ts.blitter = fortext1;
    else
        ts.blitter = ts.antialias && ts.drawblock ? fortext4blend : fortext4ramp;
    ts.beforehook = ts.afterhook = nullptr;
}

void getfontstate(TextState* dst)
{
    *dst = ts;
}

void setfontstate(const TextState* src)
{
    // The draw block stays the module's own; only its tables follow the state.
    uint8_t* block = ts.drawblock;
    const int32_t size = ts.drawblocksize;
    ts = *src;
    ts.drawblock = block;
    ts.drawblocksize = size;
    // The restored ramp and foreground may differ from those the tables were made for.
    refreshdrawblock();
}

void textcolour(uint32_t foreground, uint32_t background)
{
    const WindowRecord* w = win();
    if (w && w->bpp == 8 && (foreground > 255 || background > 255)) {
        libfatal("font\\textcol", __LINE__,
                 "textcolour - INVALID COLOUR INDEX.\nCURRENT WINDOW BPP %d. REQUESTED TEXTCOLOUR(0x%x,0x%x).\n",
                 w->bpp, foreground, background);
        return;
    }
    ts.customramp = 0;
    if (foreground == ts.foreground && background == ts.background && ts.rampvalid)
        return;
    ts.foreground = foreground;
    ts.background = background;
    ts.rampvalid = 0;
    // Without a window the colours are just remembered. rampvalid stays 0, so a later call with
    // the same colours still builds the ramp.
    if (!w)
        return;
    const uint32_t f = getargb(foreground), b = getargb(background);
    for (uint32_t k = 0; k < 16; k++) {
        // The weights add up to 15 but the sum is divided by 16: with background 0 and foreground
        // 255, level 15 reaches 255 * 15 >> 4 = 239.
        uint32_t c = k << 28;
        for (int shift = 0; shift < 24; shift += 8)
            c |= (((f >> shift & 255) * k + (b >> shift & 255) * (15 - k)) >> 4) << shift;
        ts.ramp[k] = getrgbcolour(c);
    }
    ts.rampvalid = 1;
    refreshdrawblock();
}

void settextpos(int x, int y)
{
    ts.penx = x;
    ts.peny = y;
}

int gettextheight()
{
    return ts.lineheight;
}

void settextaa(int on)
{
    ts.antialias = on;
    fontdraw();
}

int gettextaa()
{
    return ts.antialias;
}

void fortext(const char* string)
{
    checkset("font\\textfor", "fortext", string);
    if (!string || ts.versionmark < FONT_VERSIONMARK)
        return;
    if (ts.beforehook)
        ts.beforehook(string);
    // The limit is out of reach in practice. The pen is left behind the last character, so the
    // next fortext continues there.
    walktext(string, 0x7FFFFFFF, ts.blitter);
    if (ts.afterhook)
        ts.afterhook(string);
}

void fortextxy(const char* string, int x, int y)
{
    settextpos(x, y);
    fortext(string);
}

void vfortextf(int x, int y, const char* format, va_list args)
{
    if (refusejis("font\\textforf"))
        return;
    char buffer[256];
    std::vsnprintf(buffer, sizeof buffer, format, args);
    fortextxy(buffer, x, y);
}

void fortextf(int x, int y, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    vfortextf(x, y, format, args);
    va_end(args);
}

void textcen(const char* string, int y)
{
    const int keepx = ts.penx, keepy = ts.peny;
    const WindowRecord* w = win();
    const int width = w ? w->width : 0;
    // Text 100 wide in a window of 640 starts at x = 270. textpixels restores the pen it moves,
    // and the lines below undo what fortextxy does to it, so the caller's position survives.
    fortextxy(string, (width - textpixels(string)) / 2, y);
    ts.penx = keepx;
    ts.peny = keepy;
}

void textcenf(int y, const char* format, ...)
{
    if (refusejis("font\\textcen"))
        return;
    char buffer[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    textcen(buffer, y);
}

// Gives the distance the pen travels, without drawing, as walktext gets no blitter. It is not the
// inked width: trailing spaces count. The offset hook, if set, is still called.
int textnpixels(const char* string, int n)
{
    checkset("font\\textpix", "textnpixels", string);
    if (!string || ts.versionmark < FONT_VERSIONMARK)
        return 0;
    const int keepx = ts.penx, keepy = ts.peny;
    ts.penx = ts.peny = 0;
    const int width = walktext(string, n, nullptr);
    ts.penx = keepx;
    ts.peny = keepy;
    return width;
}

int textpixels(const char* string)
{
    return textnpixels(string, 256);
}

// Gives the bounding box relative to the pen, which is put back afterwards. When checkset's
// conditions fail, the four results are left untouched.
void textextent(const char* string, int* x, int* y, int* width, int* height)
{
    checkset("font\\textpc", "textextent", string);
    if (!string || ts.versionmark < FONT_VERSIONMARK)
        return;
    const int keepx = ts.penx, keepy = ts.peny;
    // Set aside so that shifts by the hook do not change the measured box.
    const GlyphOffsetHook keephook = ts.offsethook;
    ts.offsethook = nullptr;
    ts.penx = ts.peny = 0;
    // Starting from 0 keeps the pen's own position in the box. The width is raised to the pen's
    // travel if that is larger, so trailing spaces count; the height comes from glyph rectangles
    // alone.
    boxminx = boxminy = boxmaxx = boxmaxy = 0;
    // At most 256 characters are measured, however they are encoded.
    const int pen = walktext(string, 256, measureglyph);
    *x = boxminx;
    *y = boxminy;
    *width = std::max(boxmaxx - boxminx, pen);
    *height = boxmaxy - boxminy;
    ts.offsethook = keephook;
    ts.penx = keepx;
    ts.peny = keepy;
}
