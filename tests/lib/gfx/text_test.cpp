// Fonts and text: fonts written by our writer drawn into memory windows of
// every depth and compared pixel by pixel with a reference that places the
// glyphs from the font's description; measuring, the readers, damaged fonts
// and the fatal reports.
#include "lib/gfx/text.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "lib/core/bytes.h"
#include "lib/gfx/lines.h"
#include "lib/core/memory.h"
#include "lib/reportcases.h"
#include "lib/gfx/winpixels.h"
#include "lib/gfx/shape.h"
#include "lib/gfx/fontwrite.h"
#include "os/tempdir.h"
#include "lib/core/fatal.h"
#include "lib/io/files.h"
#include "lib/gfx/palette.h"
#include "lib/gfx/rowspace.h"
#include "lib/gfx/wins.h"
#include "os/files.h"

namespace {

using Bytes = std::vector<uint8_t>;

// A glyph from rows of '#' (1-bit) or hex digits (4-bit levels), '.' empty.
FontGlyphSpec glyph(uint16_t code, int advance, int xoff, int yoff, std::vector<std::string> rows)
{
    // The width is taken from the first row, so the rows must be equally long; an empty list makes
    // a 0 x 0 glyph that just advances the pen. A 'C' in a row becomes level 12 and a '#' level 1.
    FontGlyphSpec g{code, rows.empty() ? 0 : static_cast<int>(rows[0].size()), static_cast<int>(rows.size()),
                    advance, xoff, yoff, {}, -1};
    for (const std::string& r : rows)
        for (char c : r)
            g.levels.push_back(static_cast<uint8_t>(c == '.' ? 0 : c == '#' ? 1 : std::stoi(std::string(1, c), nullptr, 16)));
    return g;
}

// Tests below add these advances up by hand: 3 for the space, 5 for A, 4 for B and 3 for the 1-bit
// C, which is 5 wide at four bits. Changing one means changing those sums; the line height is 5 +
// 2 = 7.
FontSpec testspec(int bits)
{
    FontSpec s;
    s.bits = bits;
    s.originx = 1;
    s.originy = 5;
    s.ascent = 5;
    s.descent = 2;
    const char on = bits == 1 ? '#' : 'F';
    const std::string o(1, on);
    s.glyphs.push_back(glyph(32, 3, 0, 0, {}));
    s.glyphs.push_back(glyph('A', 5, 0, -5, {"." + o + o + ".", o + ".." + o, o + o + o + o, o + ".." + o,
                                              o + ".." + o}));
    s.glyphs.push_back(glyph('B', 4, -1, -4, {o + o + o, o + "." + o, o + o + ".", o + o + o}));
    if (bits == 4) {
        // A glyph with every level.
        s.glyphs.push_back(glyph('C', 5, 0, -4, {"0123", "4567", "89AB", "CDEF"}));
    } else {
        s.glyphs.push_back(glyph('C', 3, 0, -2, {"##", "#."}));
    }
    // A descender below the baseline.
    s.glyphs.push_back(glyph('j', 3, 0, -3, {".#", ".#", ".#", "##"}));
    // The '#' rows of j arrive as level 1, which at four bits is almost transparent, so they are
    // raised to the full level. C is left out because its sixteen different levels are what the
    // blending tests look at.
    for (FontGlyphSpec& g : s.glyphs)
        if (bits == 4 && g.code != 'C')
            for (uint8_t& v : g.levels)
                v = v ? 15 : 0;
    return s;
}

// A font image in a block of exactly its size, so a read past it is caught.
struct FontBlock {
    Bytes bytes;
    explicit FontBlock(const FontSpec& layout) : bytes(buildfontbytes(layout)) { EXPECT_FALSE(bytes.empty()); }
    const void* data() const { return bytes.data(); }
};

void fillwin(WindowRecord* w, uint32_t v)
{
    for (int y = 0; y < w->height; y++)
        for (int x = 0; x < w->width; x++)
            setraw(w, x, y, v);
}

using Image = std::map<std::pair<int, int>, int>;   // (x, y) -> level

// Where each glyph pixel lands, from the font's description.
Image reference(const FontSpec& layout, const std::string& text, int penx, int peny,
                const std::vector<uint8_t>& kerning = {})
{
    std::map<uint32_t, const FontGlyphSpec*> byc;
    for (const FontGlyphSpec& g : layout.glyphs)
        byc[g.code] = &g;
    const int space = byc.count(32) ? byc[32]->advance : 0;
    Image img;
    int x = penx + layout.originx, y = peny + layout.originy;
    uint32_t prev = 0;
    for (unsigned char c : text) {
        if (c == 10) {
            // A newline goes back to penx itself, without the font's originx: with the pen at 3
            // and an originx of 1 the first line starts at 4 and the second at 3, with y lower by
            // 7.
            x = penx;
            y += layout.ascent + layout.descent;
        } else if (c <= 32) {
            x += space;
        } else if (byc.count(c)) {
            // A kerning record has 8 bytes: the previous code, this code and a signed shift in
            // byte 4. The shift is applied before the glyph is placed, and spaces and newlines are
            // not looked up here.
            for (size_t k = 0; k + 8 <= kerning.size(); k += 8)
                if (readle16(&kerning[k]) == prev && readle16(&kerning[k + 2]) == c)
                    x += static_cast<int8_t>(kerning[k + 4]);
            const FontGlyphSpec& g = *byc[c];
            // Level 0 leaves no entry, so such a pixel is expected to keep the background, and
            // where two glyphs overlap the later one wins.
            for (int gy = 0; gy < g.height; gy++)
                for (int gx = 0; gx < g.width; gx++)
                    if (int v = g.levels[static_cast<size_t>(gy) * g.width + gx])
                        img[{x + g.xoff + gx, y + g.yoff + gy}] = v;
            x += g.advance;
        }
        // Spaces and newlines are remembered too, so "A B" does not match a record for the pair A,
        // B.
        prev = c;
    }
    return img;
}

constexpr uint32_t BACK[] = {0, 0, 0, 0, 0, 0, 0, 0, 17, 0, 0, 0, 0, 0, 0, 0x2345, 0x1234, 0, 0, 0, 0, 0, 0, 0,
                             0x102030};

// The table ends at index 24, so 32 has to be answered before it is used as an index; its pixels
// also carry an opaque alpha byte, which the 24-bit value lacks.
uint32_t backof(int bpp) { return bpp == 32 ? 0xFF102030u : BACK[bpp]; }
uint32_t foreof(int bpp)
{
    switch (bpp) {
    case 8: return 200;
    case 15: return 0xFFFF;
    case 16: return 0xF81F;
    case 24: return 0xC0FFEE;
    default: return 0xFFC0FFEE;
    }
}

class Text : public RowSpaceTest {
protected:
    void SetUp() override
    {
        RowSpaceTest::SetUp();
        inittextstate();
        uint32_t colours[256];
        // A grey ramp in which index i has brightness i, so in 8-bit windows an expected
        // brightness can be worked out directly from the colour indices.
        for (int i = 0; i < 256; i++)
            colours[i] = 0xFF000000u | uint32_t(i) * 0x010101u;
        setpaletteargb(0, 256, colours);
    }
    void TearDown() override
    {
        shuttextstate();
        RowSpaceTest::TearDown();
    }
    // The new window also becomes the current one, which the text calls draw into and whose depth
    // decides how colours are read. The test that asks for it frees it.
    WindowRecord* window(int bpp, int w = 48, int h = 24)
    {
        WindowRecord* win = createwindow(w, h, bpp, 0);
        EXPECT_NE(win, nullptr);
        fillwin(win, backof(bpp));
        setcurrentwindow(win);
        return win;
    }
};

constexpr int TEXTDEPTHS[] = {8, 15, 16, 24, 32};

// 1-bit glyphs: golden strings with spaces, a newline, a descender and a
// glyph with a negative offset, at every depth; nothing else touched.
TEST_F(Text, OneBitGlyphsLandWhereTheFontSays)
{
    const FontSpec layout = testspec(1);
    const FontBlock font(layout);
    for (int bpp : TEXTDEPTHS)
        for (const std::string text : {"AB", "A B  C", "jA\nBCj", "BBB BA"}) {
            SCOPED_TRACE(std::to_string(bpp) + " " + text);
            WindowRecord* w = window(bpp);
            setfont(font.data());
            textcolour(foreof(bpp), backof(bpp));
            fortextxy(text.c_str(), 3, 2);
            // For "AB" at (3, 2) the first glyph begins at column 3 + 1 = 4 and row 2 + 5 - 5 = 2.
            // The second begins at 4 + 5 - 1 = 8, directly after the four columns of the first,
            // because of its negative offset.
            const Image want = reference(layout, text, 3, 2);
            for (int y = 0; y < w->height; y++)
                for (int x = 0; x < w->width; x++)
                    ASSERT_EQ(rawpixel(w, x, y), want.count({x, y}) ? foreof(bpp) : backof(bpp)) << x << "," << y;
            freewindow(w);
        }
}

TEST_F(Text, PenEndsAfterTheTextAndFortextContinuesThere)
{
    const FontSpec layout = testspec(1);
    const FontBlock font(layout);
    WindowRecord* w = window(8);
    setfont(font.data());
    textcolour(1, 0);
    fortextxy("AB", 2, 3);
    TextState s;
    getfontstate(&s);
    // The pen counts advances alone: the font's origin of (1, 5) shifts the pixels but is not part
    // of the position that is kept. The next fortext therefore goes on from 11 and ends at 14.
    EXPECT_EQ(s.penx, 2 + 5 + 4);
    EXPECT_EQ(s.peny, 3);
    fortext("C");
    getfontstate(&s);
    EXPECT_EQ(s.penx, 2 + 5 + 4 + 3);
    freewindow(w);
}

TEST_F(Text, KerningMovesThePenBeforeTheCharacter)
{
    const FontSpec layout = testspec(1);
    const FontBlock font(layout);
    Bytes kern;
    appendkerning(kern, 'A', 'B', -2);
    appendkerning(kern, 'B', 'A', 3);
    WindowRecord* w = window(32);
    setfont(font.data());
    textcolour(foreof(32), backof(32));
    TextState s;
    getfontstate(&s);
    // The state takes a bare pointer, so kern must be complete before this line, since another
    // append could move its storage, and must live until the drawing is done. Reading the state
    // first keeps the font and colours set above.
    s.kerntable = kern.data();
    s.kerncount = 2;
    setfontstate(&s);
    fortextxy("ABAB", 1, 1);
    const Image want = reference(layout, "ABAB", 1, 1, kern);
    for (int y = 0; y < w->height; y++)
        for (int x = 0; x < w->width; x++)
            ASSERT_EQ(rawpixel(w, x, y), want.count({x, y}) ? foreof(32) : backof(32)) << x << "," << y;
    // The three neighbouring pairs AB, BA, AB shift by -2 + 3 - 2 = -1, so the 18 pixels of plain
    // advances become 17.
    EXPECT_EQ(textpixels("ABAB"), 5 + 4 + 5 + 4 - 2 + 3 - 2);
    freewindow(w);
}

TEST_F(Text, MeasuringAgreesWithWhatIsDrawn)
{
    const FontSpec layout = testspec(1);
    const FontBlock font(layout);
    for (const std::string text : {"A", "BA", "jj", "A\nB", "  ", "B "}) {
        SCOPED_TRACE(text);
        WindowRecord* w = window(8, 64, 40);
        setfont(font.data());
        textcolour(1, 0);
        // Drawn well inside the window so that negative offsets and the second line are not cut
        // off; the box is then taken relative to (20, 20).
        fortextxy(text.c_str(), 20, 20);
        // Text made of spaces lights no pixel and leaves these extremes untouched; bringing in the
        // origin below then turns them into an empty box at 0, 0.
        int minx = 1000, miny = 1000, maxx = -1000, maxy = -1000;
        for (int y = 0; y < w->height; y++)
            for (int x = 0; x < w->width; x++)
                if (rawpixel(w, x, y) == 1) {
                    minx = std::min(minx, x - 20);
                    miny = std::min(miny, y - 20);
                    maxx = std::max(maxx, x - 20 + 1);
                    maxy = std::max(maxy, y - 20 + 1);
                }
        // The box always holds the origin.
        minx = std::min(minx, 0), miny = std::min(miny, 0), maxx = std::max(maxx, 0), maxy = std::max(maxy, 0);
        int x, y, width, height;
        // The pen is moved away from the origin first, to show that the extent is measured from 0,
        // 0 and not from where the pen stands.
        settextpos(7, 9);
        textextent(text.c_str(), &x, &y, &width, &height);
        EXPECT_EQ(x, minx);
        EXPECT_EQ(y, miny);
        // The width covers the ink and the pen's way, whichever is larger. For "B " the ink ends
        // at 3 but the pen moves 4 + 3 = 7, so 7 is expected; two spaces give a width of 6 and a
        // height of 0.
        EXPECT_EQ(width, std::max(maxx - minx, textpixels(text.c_str())));
        EXPECT_EQ(height, maxy - miny);
        TextState s;
        getfontstate(&s);
        EXPECT_EQ(s.penx, 7);   // the pen is kept
        EXPECT_EQ(s.peny, 9);
        freewindow(w);
    }
}

TEST_F(Text, SpacesAdvanceAndDrawNothing)
{
    const FontBlock font(testspec(1));
    WindowRecord* w = window(16);
    setfont(font.data());
    textcolour(0xFFFF, 0);
    fortextxy("    ", 0, 0);
    for (int y = 0; y < w->height; y++)
        for (int x = 0; x < w->width; x++)
            ASSERT_EQ(rawpixel(w, x, y), backof(16));
    TextState s;
    getfontstate(&s);
    EXPECT_EQ(s.penx, 12);
    EXPECT_EQ(textnpixels("AB", 100), 9);   // stops at the terminator
    // The count limits the text to its first character, whereas the 100 above runs into the end of
    // the string after 5 + 4.
    EXPECT_EQ(textnpixels("ABAB", 1), 5);
    freewindow(w);
}

TEST_F(Text, TextcenDrawsCentredAndKeepsThePen)
{
    const FontSpec layout = testspec(1);
    const FontBlock font(layout);
    WindowRecord* w = window(32, 40, 16);
    setfont(font.data());
    textcolour(foreof(32), backof(32));
    settextpos(5, 6);
    textcen("AB", 3);
    // Centring uses the sum of the advances, 5 + 4 = 9, and rounds down: (40 - 9) / 2 = 15. The
    // font's origin is added after that, so the ink itself sits a little to the right.
    const Image want = reference(layout, "AB", (40 - 9) / 2, 3);
    for (int y = 0; y < w->height; y++)
        for (int x = 0; x < w->width; x++)
            ASSERT_EQ(rawpixel(w, x, y), want.count({x, y}) ? foreof(32) : backof(32));
    TextState s;
    getfontstate(&s);
    EXPECT_EQ(s.penx, 5);
    EXPECT_EQ(s.peny, 6);
    freewindow(w);
}

// ---- 4-bit glyphs -------------------------------------------------------------------

uint32_t rampof(uint32_t f, uint32_t b, int k)
{
    // The weights k and 15 - k add up to 15 but the sum is divided by 16, so even level 15 is
    // slightly darker than the foreground: 255 becomes 255 * 15 >> 4 = 239. The level itself goes
    // into the top four bits.
    uint32_t c = uint32_t(k) << 28;
    for (int sh = 0; sh < 24; sh += 8)
        c |= (((f >> sh & 255) * k + (b >> sh & 255) * (15 - k)) >> 4) << sh;
    return c;
}

uint32_t levelargb(uint32_t f, int k)
{
    // Alpha is 17 * k, and the channels are scaled by the same level: at level 8 alpha is 136 and
    // a channel of 192 becomes 102.
    uint32_t c = (255u * k / 15) << 24;
    for (int sh = 0; sh < 24; sh += 8)
        c |= ((f >> sh & 255) * k / 15) << sh;
    return c;
}

uint32_t over(uint32_t s, uint32_t d)
{
    // The source is already scaled by its alpha, so it is added as it is. Because of the shift by
    // 8, an alpha of 0 would still turn a background of 255 into 254, which is why the caller
    // treats that case apart. The top byte of the result stays 0.
    const uint32_t a = s >> 24;
    uint32_t c = 0;
    for (int sh = 0; sh < 24; sh += 8)
        c |= std::min<uint32_t>((s >> sh & 255) + (((d >> sh & 255) * (255 - a)) >> 8), 255) << sh;
    return c;
}

// What a blended level makes of the background, by depth.
uint32_t blended(int bpp, uint32_t fargb, uint32_t back, int k)
{
    const uint32_t s = levelargb(fargb, k);
    const uint32_t a = s >> 24;
    switch (bpp) {
    case 15:
        // Alpha moves in steps of 17, so level 0 is the one below 16 and level 15 the one at or
        // above 252 (level 14 has 238). Those two keep the background or replace it, and the
        // levels between are mixed.
        if (a < 16)
            return back;
        return plain555(0xFF000000u | (a >= 252 ? s : over(s, argbfrom555(back))));
    case 16:
        if (a < 16)
            return back;
        return rgb565of(a >= 252 ? s : over(s, argbfrom565(back)));
    case 24: return a ? over(s, back) : back;
    default: return a ? 0xFF000000u | over(s, back) : back;
    }
}

TEST_F(Text, FourBitRampAndBlendAtEveryColourDepth)
{
    const FontSpec layout = testspec(4);
    const FontBlock font(layout);
    for (int aa : {0, 1})
        for (int bpp : {15, 16, 24, 32}) {
            SCOPED_TRACE(std::to_string(bpp) + (aa ? " blend" : " ramp"));
            WindowRecord* w = window(bpp);
            // The colours before the font as well: setfont prepares its glyphs
            // with the colours it has, and the previous round's are in another depth.
            textcolour(foreof(bpp), backof(bpp));
            setfont(font.data());
            settextaa(aa);
            textcolour(foreof(bpp), backof(bpp));
            fortextxy("CA C", 2, 3);
            const Image want = reference(layout, "CA C", 2, 3);
            // Both conversions read the values in the format of the current window, so they belong
            // after window() has set this round's depth.
            const uint32_t f = getargb(foreof(bpp)), b = getargb(backof(bpp));
            for (int y = 0; y < w->height; y++)
                for (int x = 0; x < w->width; x++) {
                    uint32_t expect = backof(bpp);
                    if (want.count({x, y})) {
                        const int k = want.at({x, y});
                        // The ramp mixes with the background colour given to textcolour, whereas
                        // blending mixes with the pixel found in the window. Both were given the
                        // same background here, but their rounding differs, so the expected values
                        // do too.
                        expect = aa ? blended(bpp, f, backof(bpp), k) : getrgbcolour(rampof(f, b, k));
                        // The ramp colour comes with a top byte that a 24-bit pixel has no room
                        // for.
                        if (bpp == 24)
                            expect &= 0xFFFFFF;
                    }
                    ASSERT_EQ(rawpixel(w, x, y), expect) << x << "," << y;
                }
            freewindow(w);
        }
}

// A glyph cut by the clip rectangle takes the per-pixel path, a whole one the
// fast path; inside the clip both give the same pixels.
TEST_F(Text, ClippedAndWholeGlyphsGiveTheSamePixels)
{
    const FontBlock font(testspec(4));
    for (int bpp : {8, 15, 16}) {
        SCOPED_TRACE(bpp);
        WindowRecord* whole = window(bpp);
        setfont(font.data());
        textcolour(foreof(bpp), backof(bpp));
        fortextxy("CC", 2, 3);
        // The second window becomes the current one while the first stays allocated for the
        // comparison; font and colours carry over, so the clip is the one difference between the
        // two drawings.
        WindowRecord* cut = window(bpp);
        setclip(4, 1, 9, 6);   // through the first glyph
        fortextxy("CC", 2, 3);
        // Without this count the test would also pass if neither window received a single glyph
        // pixel.
        int changed = 0;
        for (int y = 0; y < cut->height; y++)
            for (int x = 0; x < cut->width; x++) {
                // The right and bottom edges are outside the clip. The first C covers columns 3 to
                // 6 and rows 4 to 7, the second columns 8 to 11, so the clip cuts both: column 3
                // is lost, then 9 to 11, and rows 6 and 7.
                const bool in = x >= 4 && x < 9 && y >= 1 && y < 6;
                ASSERT_EQ(rawpixel(cut, x, y), in ? rawpixel(whole, x, y) : backof(bpp)) << x << "," << y;
                changed += in && rawpixel(cut, x, y) != backof(bpp);
            }
        EXPECT_GT(changed, 0);
        freewindow(cut);
        freewindow(whole);
    }
}

TEST_F(Text, EightBitBlendTableMatchesThePalette)
{
    const FontBlock font(testspec(4));
    WindowRecord* w = window(8);
    setfont(font.data());
    textcolour(200, 17);
    fortextxy("C", 2, 3);
    // Level 0 keeps the pixel; level 15 over a grey ramp palette is the
    // foreground itself (255 - 255 leaves nothing of the background).
    const int x0 = 3, y0 = 4;   // origin 1,5 and the glyph's offsets 0,-4
    EXPECT_EQ(rawpixel(w, x0, y0), 17u);
    EXPECT_EQ(rawpixel(w, x0 + 3, y0 + 3), 200u);
    for (int k = 1; k < 15; k++) {
        // The levels of C run four to a row, so level k sits at column k % 4 and row k / 4. At
        // level 8 alpha is 136, the foreground gives 106 and the background 17 * 119 / 255 = 7, so
        // the entry nearest to grey 113 is expected.
        const uint32_t got = rawpixel(w, x0 + k % 4, y0 + k / 4);
        const uint32_t a = 255u * k / 15, lv = 200u * k / 15;
        const uint32_t grey = std::min<uint32_t>(17 * (255 - a) / 255 + lv, 255);
        EXPECT_EQ(got, static_cast<uint32_t>(nearestcolour(getpalettetable(), 0xFF000000u | grey * 0x010101u)))
            << k;
    }
    freewindow(w);
}

// A caller's ramp (the front end's, kept per colour) in an 8-bit window:
// the glyphs blend towards its foreground, not towards the colour of the
// text drawn before it.
TEST_F(Text, EightBitCustomRampBlendsTowardsItsForeground)
{
    const FontBlock font(testspec(4));
    WindowRecord* w = window(8);
    setfont(font.data());
    // Drawing once in colour 60 first leaves a blend prepared for another foreground, which the
    // state set below has to replace.
    textcolour(60, 17);
    fortextxy("C", 2, 3);
    const int x0 = 3, y0 = 4;
    ASSERT_EQ(rawpixel(w, x0 + 3, y0 + 3), 60u);
    fillwin(w, backof(8));
    TextState s;
    getfontstate(&s);
    // Even steps from the background 17 to the foreground 200: entry 8 is 17 + 97 = 114. The
    // foreground is set to match the last entry, and the two flags mark the ramp as the caller's
    // own and ready for use.
    for (uint32_t k = 0; k < 16; k++)
        s.ramp[k] = 17 + (200 - 17) * k / 15;
    s.foreground = 200;
    s.background = 0;
    s.customramp = 1;
    s.rampvalid = 1;
    setfontstate(&s);
    fortextxy("C", 2, 3);
    EXPECT_EQ(rawpixel(w, x0, y0), 17u);
    EXPECT_EQ(rawpixel(w, x0 + 3, y0 + 3), 200u);
    freewindow(w);
}

// A font state kept while the text was drawn in 16 bits, restored in an
// 8-bit window: its colour is no index there, so nothing is blended toward
// it until the next colour is set, and the restore is no fatal report.
TEST_F(Text, AStateKeptAtSixteenBitsRestoresIntoAnEightBitWindow)
{
    const FontBlock font(testspec(4));
    WindowRecord* w = window(8);
    setfont(font.data());
    textcolour(60, 17);
    TextState s;
    getfontstate(&s);
    s.foreground = 0xDBB0;   // a 5-6-5 colour
    s.customramp = 1;
    s.rampvalid = 1;
    setfontstate(&s);
    // The same pair as before the restore: it has to take effect again in place of the restored
    // colour, which is too large for an 8-bit index.
    textcolour(60, 17);
    fortextxy("C", 2, 3);
    EXPECT_EQ(rawpixel(w, 3 + 3, 4 + 3), 60u);
    freewindow(w);
}

// ---- two-byte fonts -----------------------------------------------------------------

TEST_F(Text, JisFontsReadTwoByteAndFullWidthCharacters)
{
    FontSpec layout = testspec(1);
    layout.glyphs.push_back(glyph(0x8260, 7, 0, -3, {"###", "#.#", "###"}));   // full-width A
    layout.glyphs.push_back(glyph(0x889F, 6, 0, -2, {"#.#", ".#."}));
    layout.glyphs.push_back(glyph(0x8140, 4, 0, 0, {}));                     // full-width space
    const FontBlock font(layout);
    WindowRecord* w = window(8);
    setfont(font.data());   // kind 0, but the highest code is above 255
    textcolour(9, 17);
    fortextxy("A\x88\x9F A", 0, 0);
    TextState s;
    getfontstate(&s);
    EXPECT_EQ(s.reader, nextcharjis);
    // Full-width A, the two-byte glyph, the space read as the full-width
    // space (its own advance, not glyph 32's), full-width A.
    EXPECT_EQ(s.penx, 7 + 6 + 4 + 7);
    EXPECT_EQ(rawpixel(w, 1 + 1, 5 - 3 + 1), 17u);     // hole of the first full-width A
    EXPECT_EQ(rawpixel(w, 1 + 0, 5 - 3), 9u);
    EXPECT_EQ(rawpixel(w, 1 + 7 + 1, 5 - 2 + 1), 9u);  // middle of the two-byte glyph
    freewindow(w);

    // Printable ASCII is widened by ranges: '0' to '9' give 0x824F to 0x8258, 'A' starts at
    // 0x8260, and 'z' is 0x8281 + 25 = 0x829A. Control codes such as 10 and 5 come through
    // unchanged, and a lead byte without a second byte ends the text.
    struct Case {
        const char* text;
        std::vector<uint32_t> codes;
    } cases[] = {
        {" !09Az~", {0x8140, 0x8149, 0x824F, 0x8258, 0x8260, 0x829A, 0x8160}},
        {"\x81\x40\x0a\x05", {0x8140, 10, 5}},
        {"\x88", {}},            // a lead byte right before the terminator
        {"a\x9f", {0x8281}},
    };
    for (const Case& k : cases) {
        const uint8_t* p = reinterpret_cast<const uint8_t*>(k.text);
        std::vector<uint32_t> got;
        // The reader moves p along and returns 0 at the end. After a cut-off pair p must still
        // rest on the terminator, as the check below wants, for one step further would leave the
        // string.
        while (uint32_t c = nextcharjis(&p))
            got.push_back(c);
        EXPECT_EQ(got, k.codes) << k.text;
        EXPECT_EQ(*p, 0) << k.text;
    }
}

TEST_F(Text, KindBitsAloneSelectTheTwoByteReader)
{
    FontSpec layout = testspec(1);
    // The glyph codes of this font are all below 256, so the kind is the one thing that can select
    // the two-byte reader. Setting the plain font afterwards shows that the choice is made anew.
    layout.kind = FONT_KIND_JIS;
    const FontBlock jis(layout);
    const FontBlock plain(testspec(1));
    TextState s;
    setfont(jis.data());
    getfontstate(&s);
    EXPECT_EQ(s.reader, nextcharjis);
    setfont(plain.data());
    getfontstate(&s);
    EXPECT_EQ(s.reader, nextchar);
    EXPECT_EQ(s.versionmark, FONT_VERSIONMARK);
    EXPECT_EQ(s.lineheight, 7);
    EXPECT_EQ(s.glyphbits, 1);
}

// A character past the end of a short table is looked up without reading an
// entry that is not there.
TEST_F(Text, LookupOfCodesBeyondTheTableReadsNothingOutside)
{
    FontSpec layout;
    layout.bits = 1;
    layout.glyphs.push_back(glyph('!', 2, 0, 0, {"#"}));
    const FontBlock font(layout);
    Bytes exact(font.bytes);
    setfont(exact.data());
    EXPECT_EQ(findglyph(200), nullptr);
    EXPECT_EQ(findglyph('~'), nullptr);
    EXPECT_NE(findglyph('!'), nullptr);
}

// ---- the built-in font --------------------------------------------------------------

TEST_F(Text, DefaultFontIsSoundAndDraws)
{
    const void* f = getdefaultfont();
    ASSERT_NE(f, nullptr);
    const uint32_t size = getdefaultfontsize();
    EXPECT_EQ(checkfont(f, size), 1);
    WindowRecord* w = window(16, 64, 12);
    setfont(f);
    textcolour(0xFFFF, 0x1234);
    fortextxy("Hi 0!", 0, 0);
    EXPECT_EQ(textpixels("Hi 0!"), 30);
    EXPECT_EQ(gettextheight(), 8);
    int lit = 0;
    for (int y = 0; y < w->height; y++)
        for (int x = 0; x < w->width; x++)
            lit += rawpixel(w, x, y) == 0xFFFF;
    EXPECT_GT(lit, 20);
    // The H has its two full columns.
    for (int y = 0; y < 7; y++) {
        EXPECT_EQ(rawpixel(w, 0, y), 0xFFFFu);
        EXPECT_EQ(rawpixel(w, 4, y), 0xFFFFu);
    }
    freewindow(w);
}

// ---- damaged fonts ---------------------------------------------------------------------

TEST_F(Text, DamagedFontsAreRefused)
{
    const Bytes good = buildfontbytes(testspec(4));
    // The undamaged image has to pass first, or the refusals below could have some other cause.
    ASSERT_EQ(checkfont(good.data(), static_cast<uint32_t>(good.size())), 1);
    const uint32_t table = readle32(&good[FONTHDR_TABLE]);
    const uint32_t image = readle32(&good[FONTHDR_IMAGE]);
    // Glyph entries are 11 bytes apart, so t + 11 is the entry of A and t + 22 that of B. Writing
    // 'A' into the latter repeats a code, which means that codes must rise strictly. The
    // captureless lambdas get the two offsets as arguments because they cannot see the locals.
    struct Damage {
        const char* what;
        void (*apply)(Bytes&, uint32_t table, uint32_t image);
    } damages[] = {
        {"cut inside the header", [](Bytes& b, uint32_t, uint32_t) { b.resize(20); }},
        {"cut inside the image", [](Bytes& b, uint32_t, uint32_t) { b.pop_back(); }},
        {"signature", [](Bytes& b, uint32_t, uint32_t) { b[2] = 'X'; }},
        {"glyph table past the end", [](Bytes& b, uint32_t, uint32_t) { writele32(&b[FONTHDR_TABLE], 0xFFFFFFF0u); }},
        {"image past the end", [](Bytes& b, uint32_t, uint32_t) { writele32(&b[FONTHDR_IMAGE], uint32_t(b.size()) - 8); }},
        {"too many glyphs", [](Bytes& b, uint32_t, uint32_t) { writele16(&b[FONTHDR_GLYPHS], 0xFFFF); }},
        {"glyph outside the image", [](Bytes& b, uint32_t t, uint32_t) { writele16(&b[t + 11 + GLYPH_X], 0x7FFF); }},
        {"glyph too tall", [](Bytes& b, uint32_t t, uint32_t) { b[t + 11 + GLYPH_HEIGHT] = 200; }},
        {"codes out of order", [](Bytes& b, uint32_t t, uint32_t) { writele16(&b[t + 22 + GLYPH_CODE], 'A'); }},
        {"image of 8 bits", [](Bytes& b, uint32_t, uint32_t i) { b[i] = SHAPE_8BIT; }},
        {"image rows past the end", [](Bytes& b, uint32_t, uint32_t i) { writele16(&b[i + 6], 0x7FFF); }},
    };
    for (const Damage& d : damages) {
        // A fresh copy for each case keeps one damage from hiding the effect of the next.
        Bytes bad(good);
        d.apply(bad, table, image);
        EXPECT_EQ(checkfont(bad.data(), static_cast<uint32_t>(bad.size())), 0) << d.what;
    }
    EXPECT_EQ(checkfont(nullptr, 100), 0);
}

TEST_F(Text, LoadfontTakesSoundFilesAndRefusesDamagedOnes)
{
    TempDir root;
    const std::string inst = root.dir("Install");
    Bytes good = buildfontbytes(testspec(1));
    Bytes bad(good);
    writele32(&bad[FONTHDR_IMAGE], 0x10000);
    root.put("Install/good.ffn", std::string(good.begin(), good.end()));
    root.put("Install/bad.ffn", std::string(bad.begin(), bad.end()));
    os::setinstalldir(inst);
    ASSERT_EQ(initfiles(), 1);
    void* f = loadfont("C:\\good.ffn", 0);
    ASSERT_NE(f, nullptr);
    setfont(f);
    EXPECT_EQ(textpixels("AB"), 9);
    // Taken with the good font already loaded, so the comparison after the failed load covers the
    // damaged file alone.
    const uint32_t freebefore = largestfreemem();
    EXPECT_EQ(loadfont("C:\\bad.ffn", 0), nullptr);
    EXPECT_EQ(largestfreemem(), freebefore);   // the damaged block was freed
    EXPECT_EQ(loadfont("C:\\none.ffn", 0), nullptr);
    freememadr(f);
    shutfiletable();
    // The directory setting outlives this test while the temporary directory does not, so it is
    // cleared for the tests that follow.
    os::setinstalldir("");
}

// ---- misuse ---------------------------------------------------------------------------------

void settextwindow(int bpp)
{
    // The report cases run without the Text fixture, so each starts here. The order matters: the
    // arena has to exist before the window is created, and the window is current before the text
    // state is set up.
    initthreads();
    initmemory(STARTUP_ARENA_SIZE);
    initrow();
    setcurrentwindow(createwindow(16, 16, bpp, 0));
    inittextstate();
}

Bytes& jisfont()
{
    // Static, so that the bytes are still there while the font set from them is in use; the image
    // is built on the first call.
    static Bytes b = [] {
        FontSpec s = testspec(1);
        s.kind = FONT_KIND_JIS;
        return buildfontbytes(s);
    }();
    return b;
}

TEST(TextReports, MisuseIsReported)
{
    // The captureless lambdas below can name this font because it is static; an ordinary local
    // would need a capture.
    static Bytes plain = buildfontbytes(testspec(1));
    // The expected texts are patterns, hence the escaped parentheses and the .* before the source
    // names. A case does just the setup its misuse needs: the one for a missing font leaves out
    // setfont on purpose.
    const ReportCase cases[] = {
        {[] {
             settextwindow(8);
             const char bad[40] = "FNX";
             setfont(bad);
         },
         "setfont - UNRECOGNIZED FONT SIGNATURE.\nFOUND +FNX. SIGNATURE SHOULD BE FNTx\n.*FILE font.textset"},
        {[] {
             settextwindow(8);
             setfont(plain.data());
             fortext(nullptr);
         },
         "fortext - STRING IS NULL\n.*font.textfor"},
        {[] {
             settextwindow(8);
             fortext("A");
         },
         "fortext - font not set or font version incorrect\n"},
        {[] {
             settextwindow(8);
             // One past the last index of an 8-bit palette; the report shows it as 0x100.
             textcolour(256, 0);
         },
         "textcolour - INVALID COLOUR INDEX.\nCURRENT WINDOW BPP 8. REQUESTED TEXTCOLOUR\\(0x100,0x0\\).\n"},
        {[] {
             settextwindow(8);
             setfont(plain.data());
             textnpixels(nullptr, 3);
         },
         "textnpixels - STRING IS NULL\n.*font.textpix"},
        {[] {
             settextwindow(4);
             setfont(plain.data());
             fortextxy("A", 2, 6);
         },
         "fortext1 - BLIT TO 4 BPP NOT IMPLEMENTED.\n"},
        {[] {
             settextwindow(8);
             setfont(jisfont().data());
             fortextf(0, 0, "%d", 1);
         },
         "text function - THIS FUNCTION DOES NOT SUPPORT JIS STRINGS.\n.*font.textforf"},
        {[] {
             settextwindow(8);
             setfont(jisfont().data());
             textcenf(0, "%d", 1);
         },
         "text function - THIS FUNCTION DOES NOT SUPPORT JIS STRINGS.\n.*font.textcen"},
    };
    expectreports(cases);
}

}  // namespace
