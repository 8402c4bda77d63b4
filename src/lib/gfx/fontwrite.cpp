/*
 * Packs a font description into one block of bytes, and appends kerning entries to a byte table. A
 * first pass over the glyphs checks their fields and gives each unshared image its x position; a
 * second packs the levels into one bitmap, which buildshapebytes turns into a shape. The header
 * and glyph table are then written ahead of that shape. Image positions stay indexed by a glyph's
 * place in the input, while a separate sorted order decides where its table entry goes.
 */
#include "lib/gfx/fontwrite.h"

#include <algorithm>
#include <numeric>

#include "lib/core/bytes.h"
#include "lib/gfx/shape.h"
#include "lib/gfx/shapewrite.h"
#include "lib/gfx/text.h"

std::vector<uint8_t> buildfontbytes(const FontSpec& layout)
{
    if (layout.bits != 1 && layout.bits != 4)
        return {};
    const size_t n = layout.glyphs.size();
    std::vector<size_t> order(n);
    std::iota(order.begin(), order.end(), size_t{0});
    // Sorting indices instead of glyphs keeps sharewith and gx valid, since both refer to input
    // positions. Glyphs with equal codes keep their input order.
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return layout.glyphs[a].code < layout.glyphs[b].code; });

    // Place the images side by side.
    std::vector<int> gx(n, 0);
    int imagew = 0, imageh = 1;
    for (size_t i = 0; i < n; i++) {
        const FontGlyphSpec& g = layout.glyphs[i];
        if (g.width < 0 || g.width > 255 || g.height < 0 || g.height > 255 || g.advance < -128 || g.advance > 127 ||
            g.xoff < -128 || g.xoff > 127 || g.yoff < -128 || g.yoff > 127)
            return {};
        // A shared glyph may only point backwards, because gx of its target must already be set.
        // It adds no image width and its own levels are not looked at.
        if (g.sharewith >= 0) {
            if (static_cast<size_t>(g.sharewith) >= i)
                return {};
            gx[i] = gx[g.sharewith];
            continue;
        }
        if (g.levels.size() != static_cast<size_t>(g.width) * g.height)
            return {};
        gx[i] = imagew;
        imagew += g.width;
        imageh = std::max(imageh, g.height);
    }
    imagew = std::max(imagew, 1);
    // Bits round up to whole bytes: five pixels at 4 bits are 20 bits, so 3 bytes.
    const int rowbytes = (imagew * layout.bits + 7) / 8;
    std::vector<uint8_t> pixels(static_cast<size_t>(rowbytes) * imageh, 0);
    for (size_t i = 0; i < n; i++) {
        const FontGlyphSpec& g = layout.glyphs[i];
        if (g.sharewith >= 0)
            continue;
        for (int y = 0; y < g.height; y++)
            for (int x = 0; x < g.width; x++) {
                const int v = g.levels[static_cast<size_t>(y) * g.width + x];
                const int px = gx[i] + x;
                // In 4-bit rows the even pixel is the low nibble, so px 3 goes to the high half of
                // byte 1. In 1-bit rows the leftmost pixel is the top bit, so px 10 sets 0x20 in
                // byte 1.
                uint8_t& b = pixels[static_cast<size_t>(y) * rowbytes + px * layout.bits / 8];
                if (layout.bits == 1)
                    b = static_cast<uint8_t>(b | (v ? 0x80 >> (px & 7) : 0));
                else
                    b = static_cast<uint8_t>(px & 1 ? (b & 0x0F) | (v & 15) << 4 : (b & 0xF0) | (v & 15));
            }
    }
    const std::vector<uint8_t> image =
        buildshapebytes(layout.bits == 1 ? SHAPE_1BIT : SHAPE_4BIT, imagew, imageh, pixels);

    int highest = layout.highest;
    // The last index in sorted order has the largest code; an empty font has none and gets 0.
    if (highest < 0)
        highest = n ? layout.glyphs[order.back()].code : 0;
    const size_t table = FONT_HEADERBYTES;
    const size_t imageat = table + n * FONT_GLYPHBYTES;
    std::vector<uint8_t> out(imageat + image.size(), 0);
    out[0] = 'F';
    out[1] = 'N';
    out[2] = 'T';
    out[FONTHDR_VERSION] = static_cast<uint8_t>(layout.version);
    writele16(&out[FONTHDR_GLYPHS], static_cast<uint32_t>(n));
    writele16(&out[FONTHDR_KIND], static_cast<uint32_t>(layout.kind & 3));
    out[FONTHDR_ORIGINX] = static_cast<uint8_t>(layout.originx);
    out[FONTHDR_ORIGINY] = static_cast<uint8_t>(layout.originy);
    out[FONTHDR_ASCENT] = static_cast<uint8_t>(layout.ascent);
    out[FONTHDR_DESCENT] = static_cast<uint8_t>(layout.descent);
    writele32(&out[FONTHDR_TABLE], static_cast<uint32_t>(table));
    writele32(&out[FONTHDR_IMAGE], static_cast<uint32_t>(imageat));
    writele16(&out[FONTHDR_HIGHEST], static_cast<uint32_t>(highest));
    for (size_t k = 0; k < n; k++) {
        const size_t i = order[k];
        const FontGlyphSpec& g = layout.glyphs[i];
        uint8_t* e = &out[table + k * FONT_GLYPHBYTES];
        writele16(e + GLYPH_CODE, g.code);
        e[GLYPH_WIDTH] = static_cast<uint8_t>(g.width);
        e[GLYPH_HEIGHT] = static_cast<uint8_t>(g.height);
        writele16(e + GLYPH_X, static_cast<uint32_t>(gx[i]));
        writele16(e + GLYPH_Y, 0);
        e[GLYPH_ADVANCE] = static_cast<uint8_t>(g.advance);
        e[GLYPH_XOFF] = static_cast<uint8_t>(g.xoff);
        e[GLYPH_YOFF] = static_cast<uint8_t>(g.yoff);
    }
    std::copy(image.begin(), image.end(), out.begin() + static_cast<std::ptrdiff_t>(imageat));
    return out;
}

void appendkerning(std::vector<uint8_t>& table, uint16_t previous, uint16_t code, int adjust)
{
    uint8_t e[FONT_KERNBYTES] = {};
    writele16(e, previous);
    writele16(e + 2, code);
    e[4] = static_cast<uint8_t>(adjust);
    table.insert(table.end(), e, e + FONT_KERNBYTES);
}
