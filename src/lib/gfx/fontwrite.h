// Building font data (".ffn"): what the built-in font, the data-set builder
// and the tests write fonts with.
#pragma once
#include <cstdint>
#include <vector>

struct FontGlyphSpec {
    uint16_t code;
    int width, height;
    int advance, xoff, yoff;
    std::vector<uint8_t> levels;   // width x height, row by row: 0/1, or 0..15 for 4-bit fonts
    int sharewith = -1;            // index of an earlier glyph whose image this one reuses
};

struct FontSpec {
    int bits = 1;                  // 1 or 4
    int kind = 0;                  // FONT_KIND_JIS for two-byte fonts
    int version = 1;
    int originx = 0, originy = 0, ascent = 0, descent = 0;
    int highest = -1;              // -1: the highest glyph code
    std::vector<FontGlyphSpec> glyphs;   // written sorted by code
};

// The font's bytes: header, glyph table, then the image shape with the glyphs
// side by side in one row. Empty when a glyph's levels do not fit its size or
// a field does not fit its width.
std::vector<uint8_t> buildfontbytes(const FontSpec& layout);

// One kerning entry (8 bytes) for a text state's kerning table.
void appendkerning(std::vector<uint8_t>& table, uint16_t previous, uint16_t code, int adjust);
