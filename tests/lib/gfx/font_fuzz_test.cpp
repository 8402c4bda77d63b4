// Fonts come from the install tree as they are: any bytes must be refused by
// the font check or be a font every text function can use, measuring and
// drawing every character into windows of two depths without a byte read or
// written out of bounds.
//
// The seeds are fonts our font writer makes: the built-in font, a 4-bit font
// with every level and kerning-sized metrics, and a two-byte font. See
// tests/fuzzing.h for the two ways to run it.
#include <cstring>
#include <memory>
#include <string>

#include "fuzzing.h"
#include "lib/core/fatal.h"
#include "lib/core/memory.h"
#include "lib/core/threads.h"
#include "lib/gfx/fontwrite.h"
#include "lib/gfx/palette.h"
#include "lib/gfx/text.h"
#include "lib/gfx/wins.h"
#include "fuzzwindows.h"

namespace {

WindowRecord* windows[2];

bool ready()
{
    if (!openfuzzwindows(windows, {8, 16}, 96, 40, 0x010101u))
        return false;
    inittextstate();
    return true;
}

void closeall()
{
    closefuzzwindows(windows);
    shuttextstate();
}

// Every one-byte character, and two-byte characters for the two-byte kind.
std::string everycharacter()
{
    std::string text;
    for (int c = 1; c < 256; c++)
        text += char(c);
    text += "\x88\x9f\x88\xa0\x81\x40";
    return text;
}

const char* drawfontbytes(const uint8_t* data, size_t size)
{
    std::unique_ptr<uint8_t[]> font(new uint8_t[size ? size : 1]);
    std::memcpy(font.get(), data, size);
    const int good = checkfont(font.get(), uint32_t(size));
    if (good != 0 && good != 1)
        return "checkfont answered neither 0 nor 1";
    if (!good)
        return nullptr;
    static const std::string text = everycharacter();
    for (WindowRecord* w : windows) {
        setcurrentwindow(w);
        setfont(font.get());
        textcolour(7, 0);
        for (int aa : {0, 1}) {
            settextaa(aa);
            fortextxy(text.c_str(), 2, 12);
            fortextxy("A\nB j", -20, -8);
            int x, y, width, height;
            textextent(text.c_str(), &x, &y, &width, &height);
            (void)textpixels(text.c_str());
            (void)gettextheight();
        }
    }
    // The next input must not find this one's font.
    setfont(getdefaultfont());
    nullwindow();
    return nullptr;
}

const char* checkfontbytes(const uint8_t* data, size_t size)
{
    if (!ready())
        return "no window to draw into";
    const char* broken = drawfontbytes(data, size);
    if (!FUZZ_KEEPRUNNING)
        closeall();
    return broken;
}

FontGlyphSpec glyph(uint16_t code, int width, int height, int advance, int xoff, int yoff, int bits)
{
    FontGlyphSpec g{code, width, height, advance, xoff, yoff, {}, -1};
    for (int i = 0; i < width * height; i++)
        g.levels.push_back(uint8_t(bits == 1 ? (i * 7 + code) % 3 == 0 : (i + code) % 16));
    return g;
}

std::vector<FuzzBytes> fontseeds()
{
    std::vector<FuzzBytes> seeds;
    if (!ready())
        return seeds;
    const auto* builtin = static_cast<const uint8_t*>(getdefaultfont());
    seeds.emplace_back(builtin, builtin + getdefaultfontsize());
    for (int bits : {1, 4}) {
        FontSpec s;
        s.bits = bits;
        s.originx = 1;
        s.originy = 7;
        s.ascent = 7;
        s.descent = 2;
        s.glyphs.push_back(glyph(32, 0, 0, 3, 0, 0, bits));
        for (uint16_t c = 'A'; c <= 'H'; c++)
            s.glyphs.push_back(glyph(c, 3 + c % 4, 5 + c % 3, 6, c % 2 - 1, -6, bits));
        s.glyphs.push_back(glyph('j', 2, 9, 3, 0, -6, bits));
        s.glyphs.push_back(glyph(200, 4, 4, 5, 0, -4, bits));
        s.glyphs.back().sharewith = 1;
        seeds.push_back(buildfontbytes(s));
    }
    FontSpec jis;
    jis.kind = FONT_KIND_JIS;
    jis.originy = 8;
    jis.ascent = 8;
    jis.descent = 1;
    jis.glyphs.push_back(glyph('A', 5, 7, 6, 0, -7, 1));
    jis.glyphs.push_back(glyph(0x889F, 8, 8, 9, 0, -8, 1));
    jis.glyphs.push_back(glyph(0x8140, 8, 8, 9, 0, -8, 1));
    seeds.push_back(buildfontbytes(jis));
    return seeds;
}

}  // namespace

VAROVM_FUZZ_TARGET(FontFuzz, checkfontbytes, fontseeds)
