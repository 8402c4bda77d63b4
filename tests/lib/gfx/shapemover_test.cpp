/*
 * Draws shapes into windows, grabs them back, and compares the result pixel by pixel with a slow
 * reference kept in the test. The fixture loads known translate, shadow and palette tables and
 * makes windows and shapes with repeatable pseudo-random pixels. A test selects a window,
 * snapshots its pixels where it needs them, calls the library and reads the window memory
 * directly. The current window, the tables and the select hook are global, so a window is
 * deselected before it is freed and the fixture resets the rest. Other tests count row calls and
 * video relocks, or check behaviour without memory and with wrong types.
 */
#include "lib/gfx/shapemover.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "lib/core/bytes.h"
#include "lib/core/memory.h"
#include "lib/reportcases.h"
#include "lib/gfx/shape.h"
#include "lib/gfx/shapewrite.h"
#include "lib/core/tinyclass.h"
#include "lib/core/cpuid.h"
#include "lib/core/fatal.h"
#include "lib/gfx/palette.h"
#include "lib/core/threads.h"
#include "lib/gfx/rowspace.h"
#include "lib/gfx/wins.h"

namespace {

using Bytes = std::vector<uint8_t>;

// ---- pixels of windows and shapes, read and written one at a time ------------------

uint32_t getpixel(const uint8_t* p, int bpp, int x)
{
    // The pointer already addresses the right byte, and x matters only at 4 bits, where an even
    // pixel is the low half: byte 0x21 holds 1 at x = 0 and 2 at x = 1. Depth 15 is read as a full
    // 16-bit word, its top bit included.
    switch (bpp) {
    case 4: return x & 1 ? *p >> 4 : *p & 15;
    case 8: return *p;
    case 15:
    case 16: return readle16(p);
    case 24: return readle24(p);
    default: return readle32(p);
    }
}

void putpixel(uint8_t* p, int bpp, int x, uint32_t v)
{
    // At 4 bits the other half of the byte is kept, so neighbouring pixels can be written in any
    // order.
    switch (bpp) {
    case 4: *p = static_cast<uint8_t>(x & 1 ? (*p & 15) | (v & 15) << 4 : (*p & 0xF0) | (v & 15)); break;
    case 8: *p = static_cast<uint8_t>(v); break;
    case 15:
    case 16: writele16(p, v); break;
    case 24: writele24(p, v); break;
    default: writele32(p, v);
    }
}

uint8_t* windowat(const WindowRecord* w, int x, int y)
{
    // The address is the sum of the base, a row offset and a column offset taken from the window's
    // own tables. No bounds are checked and the clip is ignored, so x and y must lie inside the
    // window.
    return w->base + w->rows[y] + w->columns[x];
}

uint32_t moverpixel(const WindowRecord* w, int x, int y)
{
    return getpixel(windowat(w, x, y), w->bpp, x);
}

void winput(const WindowRecord* w, int x, int y, uint32_t v)
{
    putpixel(windowat(w, x, y), w->bpp, x, v);
}

int bitsof(const ShapeHeader* s)
{
    return shapetypebits(s->code);
}

uint8_t* shapeat(ShapeHeader* s, int x, int y)
{
    // A 15-bit pixel occupies 16 bits. With 15 in the product, pixel 3 would start at byte 45 / 8
    // = 5 and not at byte 6. At 4 bits the division rounds down to the byte that holds the pair.
    const int bits = bitsof(s) == 15 ? 16 : bitsof(s);
    return shapepixels(s) + y * shaperowbytes(s) + x * bits / 8;
}

uint32_t movershapeget(ShapeHeader* s, int x, int y)
{
    return getpixel(shapeat(s, x, y), bitsof(s), x);
}

void shapeput(ShapeHeader* s, int x, int y, uint32_t v)
{
    putpixel(shapeat(s, x, y), bitsof(s), x, v);
}

// Pseudo-random pixel values of a depth with its special values among them.
struct Values {
    // The whole sequence follows from this seed, so a failing picture comes out the same on the
    // next run.
    uint32_t state;
    explicit Values(uint32_t seed) : state(seed) {}
    uint32_t next()
    {
        state = state * 1103515245u + 12345u;
        // The lowest bits of such a generator repeat after very few steps, so they are dropped.
        return state >> 8;
    }
    uint32_t pixel(int bpp)
    {
        const uint32_t r = next();
        // About one value in seven is forced to a special one: 0 at most depths, and 255 and 254
        // at 8 bits. Plain random values would seldom hit the transparent and shadow cases at the
        // larger depths.
        const uint32_t pick = r % 7;
        switch (bpp) {
        case 4: return pick == 0 ? 0 : (r >> 4) & 15;
        case 8: return pick == 0 ? 255 : pick == 1 ? 254 : (r >> 4) & 255;
        case 15:
        case 16: return pick == 0 ? 0 : (r >> 4) & 0xFFFF;
        case 24: return pick == 0 ? 0 : (r >> 3) & 0xFFFFFF;
        default: {
            // Mostly opaque pixels are mixed with alpha 0, which is skipped, and 0x80, which shows
            // that any alpha other than zero counts as drawn.
            const uint32_t alpha = pick == 0 ? 0 : pick == 1 ? 0x80 : 0xFF;
            return alpha << 24 | ((r >> 2) & 0xFFFFFF);
        }
        }
    }
};

// ---- the reference: what each family does to one pixel, from its table -------------

enum Op { COPY, TRANS, SHADOW, TRANSLATED, REMAP, GRAB, FILL, ALPHA };
// Indexed by Op, so the order must follow the enumeration.
const char* const OPNAMES[] = {"copy", "trans", "shadow", "translated", "remap", "grab", "fill", "alpha"};

// All four bytes are the same, so the value can be cut to any depth: 0xA at 4 bits, 0x5A at 8 and
// 0x5A5A at 15 and 16.
constexpr uint32_t FILLCOLOUR = 0x5A5A5A5A;

// Transparency is judged in the shape's own format: index 255 at 8 bits, zero alpha at 32, and the
// value 0 at 4, 15, 16 and 24.
bool iskey(int bpp, uint32_t s)
{
    switch (bpp) {
    case 8: return s == 255;
    case 32: return (s >> 24) == 0;
    default: return s == 0;
    }
}

uint32_t movermask(int bpp)
{
    // Depth 32 is handled apart because shifting a 32-bit value by 32 is undefined. Depth 15 uses
    // 0xFFFF, since its top bit is stored too.
    return bpp == 32 ? 0xFFFFFFFFu : (1u << (bpp == 15 ? 16 : bpp)) - 1;
}

// The ARGB a same-depth source pixel reaches a 32-bit row as (keyed steps).
uint32_t argbofpixel(int bpp, uint32_t s)
{
    // Here the key colour decides at 15 and 16 bits, whereas a 24-bit pixel is made opaque
    // whatever its value. Black at 24 bits is therefore drawn by this path although iskey would
    // skip it.
    switch (bpp) {
    case 15: return s == shapekeycolour ? 0 : argbfrom555(s);
    case 16: return s == shapekeycolour ? 0 : argbfrom565(s);
    case 24: return 0xFF000000u | s;
    default: return s;
    }
}

uint32_t windowofargb(int bpp, uint32_t c)
{
    // The result has no alpha at 15, 16 and 24 bits, so the caller has to test for transparency
    // before converting.
    switch (bpp) {
    case 15: return plain555(c);
    case 16: return rgb565of(c);
    case 24: return c & 0xFFFFFF;
    default: return c;
    }
}

// Returns the new destination pixel.
uint32_t reference(Op op, int bpp, uint32_t s, uint32_t d)
{
    const uint8_t* t = translatetable();
    switch (op) {
    case COPY: return s;
    case TRANS: return iskey(bpp, s) ? d : s;
    // Only at 8 bits does value 254 act as a shadow: it is not drawn itself, and the pixel already
    // in the window is looked up in the shadow table.
    case SHADOW:
        if (bpp == 8 && s == 254)
            return shadowtable()[d];
        return iskey(bpp, s) ? d : s;
    // On palettised depths the transparent test is made after translation, on the table's result.
    // At 4 bits the whole byte is compared with 0 before the cut to four bits. The fixture's table
    // turns 3 into 0 and 5 into 255 to reach both tests.
    case TRANSLATED:
        if (bpp == 4)
            return t[s] == 0 ? d : t[s] & 15;
        if (bpp == 8)
            return t[s] == 255 ? d : t[s];
        return iskey(bpp, s) ? d : s;
    // No value is transparent here: a result of 0 or 255 is written like the others.
    case REMAP:
        if (bpp <= 8)
            return t[s] & movermask(bpp);
        return s;
    case FILL: return FILLCOLOUR & movermask(bpp);
    case ALPHA: {
        const uint32_t c = argbofpixel(bpp, s);
        return c >> 24 ? windowofargb(bpp, c) : d;
    }
    // Grabbing reads the window and leaves it as it was.
    default: return d;
    }
}

// ---- tables standing in for the families built elsewhere --------------------------------

template <int Bpp>
void fillrow(uint8_t*, uint8_t* d, int32_t n)
{
    // The source row is not read. The 4-bit branch counts nibbles from the start of the byte, so
    // it expects a row that begins on an even pixel.
    for (int32_t i = 0; i < n; i++) {
        if (Bpp == 4)
            putpixel(d + i / 2, 4, i, FILLCOLOUR);
        else
            putpixel(d + i * (Bpp == 15 ? 2 : Bpp / 8), Bpp, i, FILLCOLOUR & movermask(Bpp));
    }
}

// The source is one 32-bit ARGB word a pixel at whatever window depth. There is no blending: alpha
// 0 leaves the pixel alone and any other alpha writes the plain colour.
template <int Bpp>
void alpharow(uint8_t* s, uint8_t* d, int32_t n)
{
    for (int32_t i = 0; i < n; i++) {
        const uint32_t c = readle32(s + 4 * i);
        if (c >> 24)
            putpixel(d + i * (Bpp == 15 ? 2 : Bpp / 8), Bpp, i, windowofargb(Bpp, c));
    }
}

// The first six places are the row routines for 4, 8, 15, 16, 24 and 32 bits in that order. The
// mode and type at the end differ between the two tables: this one takes the rows keyed, while the
// other asks for them as 32-bit ARGB.
ShapeOpTable filltable = {fillrow<4>, fillrow<8>, fillrow<15>, fillrow<16>, fillrow<24>, fillrow<32>,
                          nullptr,    SHAPEMODE_KEYED, 0};
// The places for 4 and 8 bits are empty, so this table may not be used on such windows. The test
// loop skips those depths for that reason.
ShapeOpTable alphatable = {nullptr,     nullptr,     alpharow<15>, alpharow<16>, alpharow<24>,
                           alpharow<32>, nullptr,    SHAPEMODE_ARGB, SHAPE_32BIT};

// Sets up tables in which a mistake shows: translation, shadow and palette differ from each other
// and from identity. TearDown clears the select hook even when an assertion has ended a test
// early, and it puts identity tables back for later tests.
class Mover : public RowSpaceTest {
protected:
    void SetUp() override
    {
        RowSpaceTest::SetUp();
        shapekeycolour = 0;
        uint8_t table[256];
        // Multiplying by the odd number 7 gives 256 different results modulo 256, so before the
        // four exceptions below no two indices share a translation.
        for (int i = 0; i < 256; i++)
            table[i] = static_cast<uint8_t>(i * 7 + 3);
        table[0] = 0;
        table[3] = 0;     // a 4-bit value translated to the skipped nibble
        table[5] = 255;   // translated to the transparent index
        table[6] = 254;
        settranslatetable(table);
        // Mirroring changes every index, as i can't equal 255 - i for a whole number. A shadow
        // step that was left out is therefore visible on any destination pixel.
        for (int i = 0; i < 256; i++)
            table[i] = static_cast<uint8_t>(255 - i);
        setshadowtable(table);
        // A palette of distinct opaque colours, black at 0.
        uint32_t colours[256];
        for (int i = 0; i < 256; i++)
            colours[i] = 0xFF000000u | uint32_t(i) * 0x010305u;
        setpaletteargb(0, 256, colours);
    }
    void TearDown() override
    {
        korvenselecthook = nullptr;
        RowSpaceTest::TearDown();
        uint8_t identity[256];
        for (int i = 0; i < 256; i++)
            identity[i] = static_cast<uint8_t>(i);
        settranslatetable(identity);
        setshadowtable(identity);
    }

    // Pixels are written straight into the window's memory, so the window needn't be selected and
    // the mover under test isn't used to prepare it. The caller frees the window, after
    // deselecting it if it was selected.
    WindowRecord* window(int width, int height, int bpp, uint32_t seed)
    {
        WindowRecord* w = createwindow(width, height, bpp, 0);
        EXPECT_NE(w, nullptr);
        Values v(seed);
        for (int y = 0; y < height; y++)
            for (int x = 0; x < width; x++)
                winput(w, x, y, v.pixel(bpp));
        return w;
    }

    // Uses the same generator as window(), so callers pass different seeds when the two pictures
    // must not resemble each other. The caller frees the shape with freememadr.
    ShapeHeader* shape(int width, int height, int bpp, uint32_t seed)
    {
        ShapeHeader* s = createshape(width, height, bpp, 0);
        EXPECT_NE(s, nullptr);
        Values v(seed);
        for (int y = 0; y < height; y++)
            for (int x = 0; x < width; x++)
                shapeput(s, x, y, v.pixel(bpp));
        return s;
    }
};

// The position is the shape's top left corner in the current window. The last two families have no
// drawing call of their own here and go to movdfl with the tables defined above.
void drawop(Op op, ShapeHeader* s, int x, int y)
{
    switch (op) {
    case COPY: drawshape(s, x, y); break;
    case TRANS: drawtransshape(s, x, y); break;
    case SHADOW: drawshadowshape(s, x, y); break;
    case TRANSLATED: drawtranslatedshape(s, x, y); break;
    case REMAP: drawremappedshape(s, x, y); break;
    case GRAB: grabshape(s, x, y); break;
    case FILL: movdfl(s, x, y, &filltable); break;
    case ALPHA: movdfl(s, x, y, &alphatable); break;
    }
}

// Every family at every depth, with a shape of the window's depth, at
// positions inside, across each clip edge and wholly outside: golden pixels
// from the reference, pixel by pixel, the window outside the clip untouched.
TEST_F(Mover, EveryFamilyAtEveryDepthGivesTheReferencePixels)
{
    const int depths[] = {4, 8, 15, 16, 24, 32};
    const Op ops[] = {COPY, TRANS, SHADOW, TRANSLATED, REMAP, GRAB, FILL, ALPHA};
    // The clip covers 4 to 35 across and 4 to 25 down, and the shape is 12 x 10. The second to
    // fifth positions each cross two clip edges, and the last three lie wholly outside. The final
    // one starts at y = 26, exactly on the lower limit, which no longer belongs to the clip.
    const int positions[][2] = {{10, 8}, {0, 0}, {30, 20}, {-2, 18}, {28, -4}, {-20, -20}, {40, 4}, {6, 26}};
    constexpr int W = 40, H = 30, SW = 12, SH = 10;
    constexpr int MINX = 4, MINY = 4, MAXX = 36, MAXY = 26;
    for (int bpp : depths)
        for (Op op : ops) {
            if (op == ALPHA && bpp <= 8)
                continue;   // the blending rows of palettised windows are not this module's
            for (const auto& pos : positions) {
                const int x = pos[0], y = pos[1];
                SCOPED_TRACE(testing::Message() << OPNAMES[op] << " at " << bpp << " bits, " << x << "," << y);
                // The seeds are fixed, so all families at one depth start from the same two
                // pictures.
                WindowRecord* w = window(W, H, bpp, 17);
                ShapeHeader* s = shape(SW, SH, bpp, 99);
                ASSERT_EQ(setcurrentwindow(w), 1);
                // The clip belongs to the selected window, so it is set after the selection.
                setclip(MINX, MINY, MAXX, MAXY);
                // The expected picture, from copies of the window and shape.
                std::vector<uint32_t> win(W * H), shp(SW * SH);
                for (int j = 0; j < H; j++)
                    for (int i = 0; i < W; i++)
                        win[size_t(j * W + i)] = moverpixel(w, i, j);
                for (int j = 0; j < SH; j++)
                    for (int i = 0; i < SW; i++)
                        shp[size_t(j * SW + i)] = movershapeget(s, i, j);
                // The expectation is built from snapshots before the draw. Pixels outside the clip
                // keep their old value in it, so the comparison also catches writes that should
                // not have happened.
                std::vector<uint32_t> wantwin = win, wantshp = shp;
                for (int j = 0; j < SH; j++)
                    for (int i = 0; i < SW; i++) {
                        const int X = x + i, Y = y + j;
                        if (X < MINX || X >= MAXX || Y < MINY || Y >= MAXY)
                            continue;
                        uint32_t& d = wantwin[size_t(Y * W + X)];
                        // Grabbing goes the other way: the shape takes the window's pixel, and its
                        // clipped pixels keep what they had.
                        if (op == GRAB)
                            wantshp[size_t(j * SW + i)] = d;
                        else
                            d = reference(op, bpp, shp[size_t(j * SW + i)], d);
                    }
                drawop(op, s, x, y);
                // At most five mismatches are printed for a case, because a wrong row routine
                // would otherwise report hundreds of pixels.
                int wrong = 0;
                for (int j = 0; j < H && wrong < 5; j++)
                    for (int i = 0; i < W && wrong < 5; i++)
                        if (moverpixel(w, i, j) != wantwin[size_t(j * W + i)]) {
                            ADD_FAILURE() << "window pixel " << i << "," << j << " is " << moverpixel(w, i, j)
                                          << " want " << wantwin[size_t(j * W + i)];
                            wrong++;
                        }
                for (int j = 0; j < SH && wrong < 5; j++)
                    for (int i = 0; i < SW && wrong < 5; i++)
                        if (movershapeget(s, i, j) != wantshp[size_t(j * SW + i)]) {
                            ADD_FAILURE() << "shape pixel " << i << "," << j;
                            wrong++;
                        }
                // The position is recorded in the shape as it was passed in, even where clipping
                // left part or all of the shape without pixels.
                if (op == GRAB) {
                    EXPECT_EQ(shapeposx(s), x);
                    EXPECT_EQ(shapeposy(s), y);
                }
                // The window is deselected before it is freed, so the current window does not
                // refer to released memory.
                nullwindow();
                freememadr(s);
                freewindow(w);
            }
        }
}

// An 8-bit shape with its own colour table on every colour depth: each
// family converts its colours by its own rule.
TEST_F(Mover, PalettisedShapesOnColourWindows)
{
    Bytes entries(768);
    for (int i = 0; i < 256; i++) {
        entries[size_t(3 * i)] = static_cast<uint8_t>(i);
        entries[size_t(3 * i + 1)] = static_cast<uint8_t>(255 - i);
        entries[size_t(3 * i + 2)] = static_cast<uint8_t>(i * 3);
    }
    // Index 9 is black but not transparent. A keyed conversion has to give it a value other than
    // 0, or it would vanish.
    entries[3 * 9] = entries[3 * 9 + 1] = entries[3 * 9 + 2] = 0;   // opaque black
    // The values cover the black entry, the transparent 255, the shadow values 253 and 254, and
    // the indices 5, 6, 3 and 0 that the fixture translates to 255, 254, 0 and 0.
    Bytes pixels = {0, 9, 253, 254, 255, 5, 6, 100, 17, 200, 3, 1};
    constexpr int SW = 12;
    Bytes bytes = buildshapebytes(SHAPE_8BIT, SW, 1, pixels);
    appendclut(bytes, CLUT_RGB24, 256, entries);
    const auto* s = reinterpret_cast<const ShapeHeader*>(bytes.data());
    auto colour = [&](int p) {
        const uint32_t c = uint32_t(entries[size_t(3 * p)]) << 16 | uint32_t(entries[size_t(3 * p + 1)]) << 8 |
                           entries[size_t(3 * p + 2)];
        // Entry 255 loses its alpha but keeps its colour, giving 0x00FF00FD. A plain copy to 32
        // bits writes exactly that word.
        return (p == 255 ? 0u : 0xFF000000u) | c;
    };
    auto keyedpixel = [](int bpp, uint32_t c) -> uint32_t {   // 0: not drawn
        switch (bpp) {
        case 15: return keyed555(c);
        case 16: return keyed565(c);
        case 24: return keyed24(c);
        default: return c >> 24 ? c : 0;
        }
    };
    const uint8_t* t = translatetable();
    const Op ops[] = {COPY, TRANS, SHADOW, TRANSLATED, REMAP};
    for (int bpp : {15, 16, 24, 32})
        for (Op op : ops) {
            SCOPED_TRACE(testing::Message() << OPNAMES[op] << " at " << bpp << " bits");
            // The 12 pixels go to columns 2 to 13, which leaves untouched columns on both sides to
            // show a row that starts early or runs long.
            WindowRecord* w = window(16, 1, bpp, 5);
            ASSERT_EQ(setcurrentwindow(w), 1);
            std::vector<uint32_t> before(16);
            for (int i = 0; i < 16; i++)
                before[size_t(i)] = moverpixel(w, i, 0);
            drawop(op, const_cast<ShapeHeader*>(s), 2, 0);
            for (int i = 0; i < SW; i++) {
                const int p = pixels[size_t(i)];
                const uint32_t d = before[size_t(i + 2)];
                uint32_t want = d;
                switch (op) {
                case COPY: want = windowofargb(bpp, colour(p)); break;
                case TRANS:
                    // At 16 bits the index 255 decides what is skipped, so black may be written as
                    // 0. The other depths judge by the converted colour, where opaque black has to
                    // be something other than 0.
                    if (bpp == 16)
                        want = p == 255 ? d : rgb565of(colour(p));
                    else
                        want = keyedpixel(bpp, colour(p)) ? keyedpixel(bpp, colour(p)) : d;
                    break;
                case SHADOW:
                    // Two indices darken the window at 16 bits. 254 halves it and 253 takes a
                    // quarter away; the masks remove bits that slid into the next channel. From
                    // 0xFFFF they leave 0x7BEF and 0xC618. At the other depths both indices are
                    // drawn as ordinary colours.
                    if (bpp == 16)
                        want = p == 255 ? d
                             : p == 254 ? (d >> 1) & 0x7BEF
                             : p == 253 ? d - ((d >> 2) & 0x39E7)
                                        : keyed565(colour(p));
                    else
                        want = keyedpixel(bpp, colour(p)) ? keyedpixel(bpp, colour(p)) : d;
                    break;
                case TRANSLATED:
                    // The test is on the translated index, so pixel 5 is skipped because it maps
                    // to 255. Pixel 6 maps to 254 and is drawn in that entry's colour, not as a
                    // shadow.
                    if (bpp == 16)
                        want = t[p] == 255 ? d : keyed565(colour(t[p]));
                    else
                        want = keyedpixel(bpp, colour(t[p])) ? keyedpixel(bpp, colour(t[p])) : d;
                    break;
                case REMAP: {
                    // Pixel 5 again maps to the transparent entry, but now something is written: 0
                    // at 15, 16 and 24 bits, and the colour with zero alpha at 32.
                    const uint32_t k = keyedpixel(bpp, colour(t[p]));
                    want = bpp == 32 ? colour(t[p]) : k;   // remapped pixels are always written
                    break;
                }
                default: break;
                }
                EXPECT_EQ(moverpixel(w, i + 2, 0), want) << "pixel " << i << " value " << p;
            }
            EXPECT_EQ(moverpixel(w, 0, 0), before[0]);
            EXPECT_EQ(moverpixel(w, 15, 0), before[15]);
            nullwindow();
            freewindow(w);
        }
}

TEST_F(Mover, PaletteShapesOnThirtyTwoBitsUseThePaletteAndLeaveItAlone)
{
    const uint32_t white = getpalettetable()[255];
    Bytes bytes = buildshapebytes(SHAPE_8BIT, 3, 1, {1, 255, 40});
    const auto* s = reinterpret_cast<const ShapeHeader*>(bytes.data());
    WindowRecord* w = window(4, 1, 32, 1);
    ASSERT_EQ(setcurrentwindow(w), 1);
    // The fourth pixel lies just past the three-pixel shape and has to survive the draw.
    const uint32_t last = moverpixel(w, 3, 0);
    drawshape(s, 0, 0);
    EXPECT_EQ(moverpixel(w, 0, 0), getpalettetable()[1]);
    EXPECT_EQ(moverpixel(w, 1, 0), white);
    EXPECT_EQ(moverpixel(w, 2, 0), getpalettetable()[40]);
    EXPECT_EQ(moverpixel(w, 3, 0), last);
    // A marker replaces the pixel the plain draw has just filled. Otherwise a skipped pixel and
    // one drawn again with the same colour could not be told apart.
    writele32(windowat(w, 1, 0), 0x11223344);
    drawtransshape(s, 0, 0);   // 255 is the key here
    EXPECT_EQ(moverpixel(w, 1, 0), 0x11223344u);
    EXPECT_EQ(getpalettetable()[255], white);
    nullwindow();
    freewindow(w);
}

TEST_F(Mover, ClippedCornerOfAnEightBitShape)
{
    // A 10 x 10 shape at -3, -2 draws its 7 x 8 lower-right part at 0, 0.
    ShapeHeader* s = shape(10, 10, 8, 3);
    WindowRecord* w = window(640, 480, 8, 4);
    ASSERT_EQ(setcurrentwindow(w), 1);
    // These are the first pixels to the right of and below the visible part, found from 10 - 3 = 7
    // and 10 - 2 = 8.
    const uint32_t beside = moverpixel(w, 7, 0), below = moverpixel(w, 0, 8);
    drawshape(s, -3, -2);
    for (int y = 0; y < 8; y++)
        for (int x = 0; x < 7; x++)
            ASSERT_EQ(moverpixel(w, x, y), movershapeget(s, x + 3, y + 2)) << x << "," << y;
    EXPECT_EQ(moverpixel(w, 7, 0), beside);
    EXPECT_EQ(moverpixel(w, 0, 8), below);
    nullwindow();
    freewindow(w);
    freememadr(s);
}

TEST_F(Mover, OddFourBitWidthsCopyWholeBytes)
{
    // A row of three 4-bit pixels takes two bytes, so the rows are 0x21 0x43 and 0x65 0x87.
    Bytes bytes = buildshapebytes(SHAPE_4BIT, 3, 2, {0x21, 0x43, 0x65, 0x87});
    WindowRecord* w = createwindow(4, 2, 4, 0);
    ASSERT_EQ(setcurrentwindow(w), 1);
    // The window's pixels start 16 bytes after its base and take two bytes a row. The marker value
    // shows which of the four bytes the draw reached.
    std::memset(w->base + 16, 0xEE, 4);
    drawshape(reinterpret_cast<ShapeHeader*>(bytes.data()), 0, 0);
    // One byte (two pixels) a row: the third pixel is not copied.
    EXPECT_EQ(w->base[16], 0x21);
    EXPECT_EQ(w->base[17], 0xEE);
    EXPECT_EQ(w->base[18], 0x65);
    EXPECT_EQ(w->base[19], 0xEE);
    nullwindow();
    freewindow(w);
}

// Rows wider than the converting buffer are converted in pieces.
TEST_F(Mover, WideRowsConvertInPieces)
{
    constexpr int WIDTH = 3000;
    ShapeHeader* s = shape(WIDTH, 2, 8, 8);
    WindowRecord* w = window(WIDTH, 2, 32, 9);
    ASSERT_EQ(setcurrentwindow(w), 1);
    std::vector<uint32_t> before(WIDTH * 2);
    for (int y = 0; y < 2; y++)
        for (int x = 0; x < WIDTH; x++)
            before[size_t(y * WIDTH + x)] = moverpixel(w, x, y);
    drawtransshape(s, 0, 0);
    for (int y = 0; y < 2; y++)
        for (int x = 0; x < WIDTH; x++) {
            const uint32_t p = movershapeget(s, x, y);
            // The draw is keyed, so a slip at the join of two pieces would shift the untouched
            // pixels as well as the converted ones.
            const uint32_t want = p == 255 ? before[size_t(y * WIDTH + x)] : getpalettetable()[p];
            ASSERT_EQ(moverpixel(w, x, y), want) << x << "," << y;
        }
    nullwindow();
    freewindow(w);
    freememadr(s);
}

int rowcalls;
// Draws nothing, so what is counted is how movdfl divides the work into runs.
void countrow(uint8_t*, uint8_t*, int32_t)
{
    rowcalls++;
}

TEST_F(Mover, ContiguousRowsAreOneCall)
{
    // The same counter stands in the place of all six depths, so the count does not depend on
    // which one is picked.
    ShapeOpTable counting = {countrow, countrow, countrow, countrow, countrow, countrow, nullptr, 0, 0};
    WindowRecord* w = createwindow(20, 10, 16, 0);
    ASSERT_EQ(setcurrentwindow(w), 1);
    ShapeHeader* whole = createshape(20, 10, 16, 0);
    ShapeHeader* narrow = createshape(19, 10, 16, 0);
    rowcalls = 0;
    // Shape and window are both 20 pixels wide, so one row ends where the next begins and all ten
    // go out as a single run. With 19 pixels a gap is left after each row, and ten calls are
    // needed.
    movdfl(whole, 0, 0, &counting);
    EXPECT_EQ(rowcalls, 1);
    rowcalls = 0;
    movdfl(narrow, 0, 0, &counting);
    EXPECT_EQ(rowcalls, 10);
    rowcalls = 0;
    movdfl(whole, 0, 3, &counting);   // clipped at the bottom: still one run
    EXPECT_EQ(rowcalls, 1);
    rowcalls = 0;
    movdfl(whole, 25, 0, &counting);   // wholly outside: nothing
    EXPECT_EQ(rowcalls, 0);
    nullwindow();
    freewindow(w);
    freememadr(whole);
    freememadr(narrow);
}

// A video window's lock is given up and taken again every 40,000 pixels.
int selects;
// A negative value means the hook agrees to every call. Otherwise it is the number of calls
// answered with yes before refusals begin.
int refuseafter;
int selecthook(const WindowRecord*)
{
    // The call is counted before it is judged, so with refuseafter at 1 the first call succeeds
    // and the second is refused.
    selects++;
    return refuseafter < 0 || selects <= refuseafter;
}

TEST_F(Mover, VideoWindowsAreRelockedEvery40000Pixels)
{
    WindowRecord* w = window(300, 300, 16, 2);
    // The copied record addresses the same pixels as the original, so what is drawn through it can
    // be read back through w.
    WindowRecord video = *w;
    video.surface = reinterpret_cast<os::Surface*>(&video);   // never touched while the hook is installed
    video.page = PAGE_VIDEO;
    korvenselecthook = selecthook;
    refuseafter = -1;
    ASSERT_EQ(setcurrentwindow(&video), 1);
    ShapeHeader* s = shape(300, 300, 16, 6);
    // Selecting the window may itself call the hook, so the count starts only afterwards.
    selects = 0;
    drawshape(s, 0, 0);
    // 90,000 pixels in rows of 300: re-locked after rows 134 and 268, each a
    // release and a select.
    EXPECT_EQ(selects, 4);
    for (int y = 0; y < 300; y += 37)
        ASSERT_EQ(moverpixel(w, 123, y), movershapeget(s, 123, y)) << y;

    // A refused lock ends the draw after the rows already drawn.
    ShapeHeader* other = shape(300, 300, 16, 7);
    ASSERT_EQ(setcurrentwindow(&video), 1);
    selects = 0;
    refuseafter = 1;   // the release is answered, the select refused
    drawshape(other, 0, 0);
    // Rows of 300 first reach 40,000 pixels after 134 rows, at 40,200. Row 133 is thus the last
    // one taken from the new shape, and row 134 still shows the earlier draw.
    EXPECT_EQ(moverpixel(w, 5, 133), movershapeget(other, 5, 133));
    EXPECT_EQ(moverpixel(w, 5, 134), movershapeget(s, 5, 134));
    korvenselecthook = nullptr;
    nullwindow();
    freememadr(s);
    freememadr(other);
    freewindow(w);
}

TEST_F(Mover, ConversionWithoutMemoryDrawsNothingAndLeaksNothing)
{
    ShapeHeader* s = shape(40, 40, 4, 1);   // 4 to 32 bits needs a whole-shape conversion
    WindowRecord* w = window(40, 40, 32, 2);
    ASSERT_EQ(setcurrentwindow(w), 1);
    const uint32_t before = moverpixel(w, 3, 3);
    {
        // The small memory class is in force only inside this block. Free memory is compared
        // within it, so a conversion that fails halfway has to give back what it took.
        TinyDefaultClass tiny(2000);
        const uint32_t room = largestfreemem();
        drawshape(s, 0, 0);
        EXPECT_EQ(largestfreemem(), room);
    }
    EXPECT_EQ(moverpixel(w, 3, 3), before);
    // With memory the same draw converts through 8 bits.
    const uint32_t free = largestfreemem();
    drawshape(s, 0, 0);
    EXPECT_EQ(moverpixel(w, 3, 3), getpalettetable()[movershapeget(s, 3, 3)]);
    EXPECT_EQ(largestfreemem(), free);
    nullwindow();
    freewindow(w);
    freememadr(s);
}

TEST_F(Mover, PositionsAndHotSpots)
{
    // The single pixel has its hot spot at 2, 3 and its position at 5, 6, four different numbers,
    // so mixing up any two of them moves the pixel.
    Bytes bytes = buildshapebytes(SHAPE_8BIT, 1, 1, {42}, 2, 3, 5, 6);
    auto* s = reinterpret_cast<ShapeHeader*>(bytes.data());
    WindowRecord* w = createwindow(10, 10, 8, 0);
    ASSERT_EQ(setcurrentwindow(w), 1);
    drawshapepos(s);
    EXPECT_EQ(moverpixel(w, 5, 6), 42u);
    // The hot spot is subtracted from the point given: 4 - 2 and 4 - 3 put the pixel at 2, 1.
    drawshapehot(s, 4, 4);
    EXPECT_EQ(moverpixel(w, 2, 1), 42u);
    winput(w, 7, 8, 9);
    // The same subtraction finds the source at 9 - 2 = 7 and 11 - 3 = 8. That corner, not the hot
    // point, becomes the shape's stored position.
    grabshapehot(s, 9, 11);
    EXPECT_EQ(shapepixels(s)[0], 9);
    EXPECT_EQ(shapeposx(s), 7);
    EXPECT_EQ(shapeposy(s), 8);
    nullwindow();
    freewindow(w);
}

TEST_F(Mover, GrabIntoAShapeOfAnotherTypeTakesNothing)
{
    // Drawing converts between depths, but grabbing does not: a 16-bit shape keeps its pixels when
    // the window has 32 bits.
    ShapeHeader* s = shape(4, 4, 16, 1);
    WindowRecord* w = window(4, 4, 32, 2);
    ASSERT_EQ(setcurrentwindow(w), 1);
    const uint32_t p = movershapeget(s, 1, 1);
    grabshape(s, 0, 0);
    EXPECT_EQ(movershapeget(s, 1, 1), p);
    nullwindow();
    freewindow(w);
    freememadr(s);
}

TEST_F(Mover, CopyTableIsChosenOnceByTheProcessor)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The choice lasts for the life of the process, so it is examined in a child. Exit code 4
    // means a table had been chosen before the first draw, and 5 means the index after the second
    // draw was not 1. Changing the processor flag between the draws must have no effect.
    EXPECT_EXIT(
        {
            cpuhasmmx = 0;
            if (getcopytableindex() != -1)
                std::_Exit(4);
            WindowRecord* w = createwindow(2, 2, 8, 0);
            setcurrentwindow(w);
            Bytes b = buildshapebytes(SHAPE_8BIT, 1, 1, {1});
            drawshape(reinterpret_cast<ShapeHeader*>(b.data()), 0, 0);
            cpuhasmmx = 1;
            drawshape(reinterpret_cast<ShapeHeader*>(b.data()), 0, 0);
            std::_Exit(getcopytableindex() == 1 ? 0 : 5);
        },
        testing::ExitedWithCode(0), "");
}

TEST_F(Mover, CopyRoutinesGiveTheSameBytes)
{
    Bytes source(1000);
    for (size_t i = 0; i < source.size(); i++)
        source[i] = static_cast<uint8_t>(i * 13);
    // XOR with 5 turns source offsets 0, 1, 3 and 7 into destination offsets 5, 4, 6 and 2, so the
    // two sides are aligned differently. The lengths fall on both sides of a block of 8 and
    // include 0, for which nothing may be written.
    for (auto copy : {copyplain, copyfloat, copyfpu, copymmx})
        for (uint32_t offset : {0u, 1u, 3u, 7u})
            for (uint32_t length : {0u, 1u, 7u, 8u, 33u, 129u, 900u}) {
                Bytes dest(1000, 0xCC);
                copy(source.data() + offset, dest.data() + (offset ^ 5), length);
                EXPECT_EQ(std::memcmp(dest.data() + (offset ^ 5), source.data() + offset, length), 0);
                if ((offset ^ 5) + length < dest.size()) {
                    // The byte after the copied range must keep its marker. A routine that rounds
                    // its length up to whole words would overwrite it.
                    EXPECT_EQ(dest[(offset ^ 5) + length], 0xCC);
                }
            }
}

TEST_F(Mover, MisuseIsReported)
{
    ReportCase cases[] = {
        {[] {
             Bytes b = buildshapebytes(BLOCK_COMMENT, 1, 1, {});
             drawshape(reinterpret_cast<ShapeHeader*>(b.data()), 0, 0);
         },
         "movdfl - INVALID SHAPE TYPE \\(\\$6f\\)\n"},
        {[] {
             nullwindow();
             // The type in the current window's record decides the target depth. Clearing it gives
             // a value that matches no depth, and the report prints it as 0.
             getcurrentwindowrec()->type = 0;
             Bytes b = buildshapebytes(SHAPE_8BIT, 1, 1, {});
             drawshape(reinterpret_cast<ShapeHeader*>(b.data()), 0, 0);
         },
         "movdfl - INVALID TARGET \\(WINDOW\\) TYPE 0\n"},
    };
    expectreports(cases);
}

}  // namespace
