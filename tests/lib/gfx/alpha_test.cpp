// Alpha, translucent and shade drawing: blends at every window depth against
// a per-channel reference of the blend rule, the 8-bit-on-16-bit converters,
// the alpha rectangle and the shade tables.
#include "lib/gfx/alpha.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lib/core/bytes.h"
#include "lib/gfx/shape.h"
#include "lib/gfx/shapewrite.h"
#include "lib/gfx/winpixels.h"
#include "lib/gfx/palette.h"
#include "lib/gfx/rowspace.h"
#include "lib/gfx/wins.h"

namespace {

// The reference: one channel at a time, straight from the rule.
uint32_t over(uint32_t s, uint32_t d)
{
    const uint32_t a = s >> 24;
    uint32_t out = 0;
    for (int sh = 0; sh < 24; sh += 8) {
        // The source is premultiplied, so it is added whole and only the backdrop is scaled. With
        // a = 128 and a backdrop of 200 the second term is 200 * 127 >> 8 = 99. Zero coverage
        // still darkens, 255 becoming 254, so callers that must leave a pixel alone test for it
        // first. The top byte of the result stays 0.
        uint32_t c = (s >> sh & 255) + ((d >> sh & 255) * (255 - a) >> 8);
        out |= std::min(c, 255u) << sh;
    }
    return out;
}

uint32_t scale(uint32_t s, int level)
{
    // Alpha is scaled with the colours, which keeps the pixel premultiplied. The division is by
    // 256, so even level 255 turns 255 into 254.
    uint32_t out = 0;
    for (int sh = 0; sh < 32; sh += 8)
        out |= ((s >> sh & 255) * static_cast<uint32_t>(level) >> 8) << sh;
    return out;
}

uint32_t reference(int bpp, uint32_t s, uint32_t d, bool translucent)
{
    // s is an ARGB source pixel and d the raw value the window holds at that depth: a palette
    // index, a packed 15 or 16-bit colour, or the channels themselves. The result is again a raw
    // value.
    const uint32_t a = s >> 24;
    switch (bpp) {
    case 4: return d;
    case 8: {
        if (!translucent && a == 0)
            return d;
        const uint32_t dc = getargb(d);
        // In alpha mode a backdrop whose palette entry has zero alpha takes nothing from the
        // source. Its own colour is only looked up again.
        if (!translucent && (dc >> 24) == 0)
            return getrgbcolour(dc);
        return getrgbcolour(0xFF000000u | over(s, dc));
    }
    case 15:
    case 16: {
        // Coverage below 16 changes nothing in either mode, and from 252 up the source replaces
        // the pixel without a blend.
        if (a < 16)
            return d;
        const uint32_t c = a >= 252 ? s : over(s, bpp == 16 ? argbfrom565(d) : argbfrom555(d));
        return bpp == 16 ? rgb565of(c) : plain555(c | 0xFF000000u);
    }
    case 24: return !translucent && a == 0 ? d : over(s, d);
    default: {
        // Translucent drawing leaves the pixel opaque whatever its alpha was, even where the
        // source covers nothing.
        if (translucent)
            return 0xFF000000u | over(s, d);
        if (a == 0)
            return d;
        const uint32_t da = d >> 24;
        // An empty backdrop may still hold colour bits, and copying the source keeps them out of
        // the result.
        if (da == 0)
            return s;
        // The uncovered parts multiply. With a = 128 and da = 64, 127 * 191 >> 8 is 94, so the new
        // alpha is 161.
        return (255 - ((255 - a) * (255 - da) >> 8)) << 24 | over(s, d);
    }
    }
}

// Premultiplied source pixels with every kind of coverage.
uint32_t sourcepixel(int i)
{
    // The values lie on both sides of the limits at 16 and 252 that the 15 and 16-bit rule uses.
    static const uint32_t alphas[] = {0, 8, 15, 16, 100, 128, 251, 252, 255};
    const uint32_t a = alphas[i % 9];
    // Scaling by a / 255 keeps each colour at or below its alpha, as premultiplied pixels require.
    const uint32_t r = (i * 37) % 256 * a / 255, g = (i * 91) % 256 * a / 255, b = (i * 53) % 256 * a / 255;
    return a << 24 | r << 16 | g << 8 | b;
}

uint32_t backpixel(int bpp, int i)
{
    // The multiplication scatters neighbouring pixels over the 32-bit range, and the shifts keep
    // as many high bits as the depth can hold. It depends on i alone, so a test can work out the
    // old pixel again after drawing.
    const uint32_t v = static_cast<uint32_t>(i) * 2654435761u;
    switch (bpp) {
    case 4: return v >> 28;
    case 8: return v >> 24;
    case 15: return (v >> 16) & 0x7FFF;
    case 16: return v >> 16;
    case 24: return v >> 8;
    // Cycles through empty, partly covered and opaque backdrops, so every branch of the 32-bit
    // rule is met.
    default: return (i % 3 == 0 ? 0 : i % 3 == 1 ? 0x40000000u : 0xFF000000u) | (v >> 8);
    }
}

class Alpha : public RowSpaceTest {
protected:
    void SetUp() override
    {
        RowSpaceTest::SetUp();
        // Entry 7 alone gets zero alpha, to reach the empty backdrop case on 8-bit windows. From i
        // = 85 the product runs past 24 bits, but the carry vanishes in the alpha byte that is
        // already full.
        uint32_t colours[256];
        for (int i = 0; i < 256; i++)
            colours[i] = (i == 7 ? 0u : 0xFF000000u) | uint32_t(i) * 0x030507u;
        setpaletteargb(0, 256, colours);
    }
    WindowRecord* window(int bpp, int w, int h)
    {
        WindowRecord* win = createwindow(w, h, bpp, 0);
        EXPECT_NE(win, nullptr);
        // The drawing calls take no window argument and work on the current one. The caller frees
        // the window.
        setcurrentwindow(win);
        for (int y = 0; y < h; y++)
            for (int x = 0; x < w; x++)
                setraw(win, x, y, backpixel(bpp, y * w + x));
        return win;
    }
};

constexpr int DEPTHS[] = {4, 8, 15, 16, 24, 32};

// A 32-bit shape drawn across the clip's corner: each pixel inside against
// the reference, the rest untouched.
TEST_F(Alpha, AlphaAndTranslucentRowsAtEveryDepth)
{
    const int W = 12, H = 9;
    std::vector<uint8_t> pixels(W * H * 4);
    for (int i = 0; i < W * H; i++)
        writele32(&pixels[4 * i], sourcepixel(i));
    std::vector<uint8_t> bytes = buildshapebytes(SHAPE_32BIT, W, H, pixels);
    const ShapeHeader* shape = reinterpret_cast<const ShapeHeader*>(bytes.data());
    struct Mode {
        const char* name;
        int level;   // -1: alpha
    } modes[] = {{"alpha", -1}, {"translucent 255", 255}, {"translucent 128", 128}, {"translucent 0", 0}};
    for (const Mode& m : modes)
        for (int bpp : DEPTHS) {
            SCOPED_TRACE(std::string(m.name) + " at " + std::to_string(bpp));
            WindowRecord* w = window(bpp, 20, 14);
            // The right and bottom edges are exclusive. The shape covers columns 6 to 17 and rows
            // 7 to 15, so the clip cuts its last two columns and last two rows.
            setclip(2, 1, 16, 14);
            if (m.level < 0)
                drawalphashape(shape, 6, 7);
            else
                drawtranslucentshape(shape, 6, 7, m.level);
            for (int y = 0; y < 14; y++)
                for (int x = 0; x < 20; x++) {
                    const uint32_t d = backpixel(bpp, y * 20 + x);
                    uint32_t want = d;
                    // Window position to shape position, as the shape's corner is drawn at 6,7.
                    const int sx = x - 6, sy = y - 7;
                    if (x >= 2 && x < 16 && sx >= 0 && sx < W && sy >= 0 && sy < H) {
                        uint32_t s = sourcepixel(sy * W + sx);
                        // The level is applied before the blend, at 255 too, so an opaque source
                        // pixel enters the rule with alpha 254.
                        if (m.level >= 0)
                            s = scale(s, m.level);
                        want = reference(bpp, s, d, m.level >= 0);
                    }
                    ASSERT_EQ(rawpixel(w, x, y), want) << x << "," << y;
                }
            freewindow(w);
        }
}

TEST_F(Alpha, SixteenBitEdgeCases)
{
    WindowRecord* w = window(16, 4, 1);
    setraw(w, 0, 0, 0xFFFF);
    setraw(w, 1, 0, 0xFFFF);
    setraw(w, 2, 0, 0x1234);
    std::vector<uint8_t> pixels(12);
    writele32(&pixels[0], 0xFF40A0C8);   // opaque: becomes the source colour
    writele32(&pixels[4], 0x80000000);   // half coverage of black: half as bright
    writele32(&pixels[8], 0x00FFFFFF);   // no coverage: nothing
    std::vector<uint8_t> bytes = buildshapebytes(SHAPE_32BIT, 3, 1, pixels);
    drawalphashape(reinterpret_cast<const ShapeHeader*>(bytes.data()), 0, 0);
    EXPECT_EQ(rawpixel(w, 0, 0), rgb565of(0xFF40A0C8));
    const uint32_t half = rawpixel(w, 1, 0);
    // White keeps 127/256 of each field: 31 * 127 >> 8 = 15 for red and blue, 63 * 127 >> 8 = 31
    // for green. The tolerance allows for rounding on the way through 8-bit channels.
    EXPECT_NEAR(half >> 11, 15, 1);
    EXPECT_NEAR(half >> 5 & 63, 31, 1);
    EXPECT_NEAR(half & 31, 15, 1);
    EXPECT_EQ(rawpixel(w, 2, 0), 0x1234u);
    freewindow(w);
}

TEST_F(Alpha, FillalpharectHalvesAndSkipsEmptyRectangles)
{
    WindowRecord* w = window(32, 8, 6);
    for (int y = 0; y < 6; y++)
        for (int x = 0; x < 8; x++)
            setraw(w, x, y, 0xFFC8641E);
    fillalpharect(2, 1, 3, 2, 0x80000000);
    // Zero width here and negative height below. The colour is opaque white, so anything drawn
    // would show up in the scan.
    fillalpharect(0, 0, 0, 5, 0xFFFFFFFF);
    fillalpharect(0, 0, 5, -1, 0xFFFFFFFF);
    for (int y = 0; y < 6; y++)
        for (int x = 0; x < 8; x++) {
            const bool in = x >= 2 && x < 5 && y >= 1 && y < 3;
            // Black at coverage 128 leaves 127/256 of the old colour: 200, 100 and 30 become 99,
            // 49 and 14.
            const uint32_t halfc = 0xFF000000u | (200 * 127 >> 8) << 16 | (100 * 127 >> 8) << 8 | (30 * 127 >> 8);
            EXPECT_EQ(rawpixel(w, x, y), in ? halfc : 0xFFC8641Eu) << x << "," << y;
        }
    EXPECT_EQ(getcurrentwindowrec()->base, w->base);   // the current window is kept
    freewindow(w);
}

TEST_F(Alpha, TranslucentIntensityZeroOnThirtyTwoBits)
{
    WindowRecord* w = window(32, 3, 1);
    setraw(w, 0, 0, 0x00FF8040);
    std::vector<uint8_t> pixels(12, 0xFF);
    std::vector<uint8_t> bytes = buildshapebytes(SHAPE_32BIT, 3, 1, pixels);
    drawtranslucentshape(reinterpret_cast<const ShapeHeader*>(bytes.data()), 0, 0, 0);
    // Level 0 removes the source entirely, yet the pixel turns opaque and each channel passes
    // through the 255/256 scaling: 255, 128 and 64 become 254, 127 and 63.
    EXPECT_EQ(rawpixel(w, 0, 0), 0xFF000000u | (255 * 255 >> 8) << 16 | (128 * 255 >> 8) << 8 | (64 * 255 >> 8));
    // The drawing call above left the table built for level 0.
    EXPECT_EQ(intensitytable()[255], 0);
    setintensitytable(128);
    EXPECT_EQ(intensitytable()[255], 127);
    EXPECT_EQ(intensitytable()[2], 1);
    freewindow(w);
}

// 8-bit shapes on 16-bit windows go through a colour table of the palette.
TEST_F(Alpha, EightBitShapesOnSixteenBitWindows)
{
    uint32_t colours[256];
    for (int i = 0; i < 256; i++) {
        const uint32_t a = (i * 29) % 256;
        colours[i] = a << 24 | ((i * 7) % 256 * a / 255) << 16 | ((i * 13) % 256 * a / 255) << 8 | (i % 256 * a / 255);
    }
    setpaletteargb(0, 256, colours);
    std::vector<uint8_t> pixels(64);
    for (int i = 0; i < 64; i++)
        pixels[i] = static_cast<uint8_t>(i == 5 ? 255 : i * 4 + 1);
    std::vector<uint8_t> bytes = buildshapebytes(SHAPE_8BIT, 8, 8, pixels);
    const ShapeHeader* shape = reinterpret_cast<const ShapeHeader*>(bytes.data());
    for (int level : {-1, 255, 100}) {
        SCOPED_TRACE(level);
        WindowRecord* w = window(16, 8, 8);
        if (level < 0)
            drawalphashape(shape, 0, 0);
        else
            drawtranslucentshape(shape, 0, 0, level);
        for (int i = 0; i < 64; i++) {
            const uint32_t d = backpixel(16, i);
            uint32_t want = d;
            // Index 255 draws nothing, whatever colour the palette holds there. Pixel 5 is the one
            // that uses it, since the others reach at most 253.
            const uint32_t c = pixels[i] == 255 ? 0 : colours[pixels[i]];
            if (level < 0) {
                const uint32_t a = c >> 24, e = rgb565of(c);
                if (a >= 252) {
                    want = e;
                } else if (a >= 16) {
                    const uint32_t k = 255 - a;
                    // The palette colour is cut to 5, 6 and 5 bits first, and the blend then works
                    // on those fields, unlike the 8-bit channels of the 32-bit shapes. The limits
                    // of 31 and 63 stop a sum from carrying into the next field.
                    want = std::min((e >> 11) + ((d >> 11) * k >> 8), 31u) << 11 |
                           std::min((e >> 5 & 63) + ((d >> 5 & 63) * k >> 8), 63u) << 5 |
                           std::min((e & 31) + ((d & 31) * k >> 8), 31u);
                }
            } else {
                // Here level 255 uses the palette colours unscaled, whereas the 32-bit shapes are
                // scaled at that level too.
                want = reference(16, level < 255 ? scale(c, level) : c, d, true);
            }
            ASSERT_EQ(rawpixel(w, i % 8, i / 8), want) << i;
        }
        freewindow(w);
    }
}

// ---- shade tables ---------------------------------------------------------------------------

std::vector<uint8_t> testpalette()
{
    std::vector<uint8_t> p(768);
    // Components run from 0 to 63. The multipliers are odd, so the colours repeat every 64
    // entries: 70 equals 6, both 30, 2, 18. These duplicates let the tests see which of several
    // equal colours is chosen.
    for (int i = 0; i < 256; i++) {
        p[3 * i] = static_cast<uint8_t>((i * 5) % 64);
        p[3 * i + 1] = static_cast<uint8_t>((i * 11) % 64);
        p[3 * i + 2] = static_cast<uint8_t>((i * 3) % 64);
    }
    p[3 * 40] = p[3 * 40 + 1] = p[3 * 40 + 2] = 0;   // black, though not first
    p[3 * 90] = p[3 * 90 + 1] = p[3 * 90 + 2] = 0;
    return p;
}

int distance(const uint8_t* p, int r, int g, int b, int j)
{
    // Squared differences weighted 2 for red, 3 for green and 1 for blue.
    return 2 * (r - p[3 * j]) * (r - p[3 * j]) + 3 * (g - p[3 * j + 1]) * (g - p[3 * j + 1]) +
           (b - p[3 * j + 2]) * (b - p[3 * j + 2]);
}

struct Shade : ::testing::Test {
    void TearDown() override
    {
        // The masks outlive a test, so every index is made remappable and allowed again for the
        // next one.
        uint8_t all[256];
        std::fill(all, all + 256, 1);
        setshademasks(all, all);
    }
};

TEST_F(Shade, UnchangedAndBlack)
{
    const std::vector<uint8_t> p = testpalette();
    uint8_t out[256];
    makeshadetable(0x10000, p.data(), out);
    for (int i = 0; i < 256; i++) {
        // Level 0x10000 is a factor of one, so each colour finds itself or an equal one at a lower
        // index.
        EXPECT_LE(out[i], i);
        EXPECT_EQ(distance(p.data(), p[3 * i], p[3 * i + 1], p[3 * i + 2], out[i]), 0) << i;
    }
    EXPECT_EQ(out[90], 0);   // index 0 is black too, and comes first
    makeshadetable(0, p.data(), out);
    for (int i = 0; i < 256; i++)
        EXPECT_EQ(out[i], 0) << i;
}

TEST_F(Shade, ScaledColoursMatchTheNearestAllowed)
{
    const std::vector<uint8_t> p = testpalette();
    uint8_t allowed[256] = {};
    for (int j = 0; j < 256; j += 3)
        allowed[j] = 1;
    uint8_t remap[256];
    for (int i = 0; i < 256; i++)
        remap[i] = i % 2;
    setshademasks(remap, allowed);
    uint8_t out[256];
    // 0xEE is 238, which is not a multiple of 3 and so not an allowed result. An entry still
    // holding it was not written.
    std::fill(out, out + 256, 0xEE);
    const int32_t levels[3] = {0x8000, 0x18000, 0xC000};
    makergbshadetable(levels[0], levels[1], levels[2], p.data(), out);
    for (int i = 0; i < 256; i++) {
        if (!(i % 2)) {
            EXPECT_EQ(out[i], 0xEE) << i;   // not remapped: left as it was
            continue;
        }
        int c[3];
        // Levels are 16.16 factors, here 0.5, 1.5 and 0.75, rounded to nearest and capped at 63.
        // Entry 1 is 5, 11, 3 and becomes 3, 17, 2.
        for (int k = 0; k < 3; k++)
            c[k] = std::min(63, static_cast<int>((p[3 * i + k] * static_cast<int64_t>(levels[k]) + 0x8000) >> 16));
        int best = -1, bestd = 1 << 30;
        for (int j = 0; j < 256; j++)
            if (allowed[j] && distance(p.data(), c[0], c[1], c[2], j) < bestd) {
                bestd = distance(p.data(), c[0], c[1], c[2], j);
                best = j;
            }
        EXPECT_EQ(out[i], best) << i;
    }
}

// Left to us: with no allowed colour within the search bound, the nearest
// allowed colour is still taken.
TEST_F(Shade, NearestAllowedBeyondTheBound)
{
    std::vector<uint8_t> p(768, 0);
    p[3 * 200] = p[3 * 200 + 1] = p[3 * 200 + 2] = 63;   // white, the only allowed one
    p[3 * 201] = 63;
    uint8_t allowed[256] = {};
    allowed[200] = allowed[201] = 1;
    // With no remap mask, entries 0 and 200 are still expected to be computed.
    setshademasks(nullptr, allowed);
    uint8_t out[256];
    makeshadetable(0x10000, p.data(), out);
    EXPECT_EQ(out[0], 201);     // black: 3 x 63^2 + 63^2 from index 201
    EXPECT_EQ(out[200], 200);
}

TEST(Remap, BytesThroughTheTable)
{
    uint8_t table[256];
    for (int i = 0; i < 256; i++)
        table[i] = static_cast<uint8_t>(255 - i);
    uint8_t buffer[] = {0, 1, 2, 200, 255, 9};
    // The count is 5 of the 6 bytes, so the final 9 must stay as it was.
    remapbytes(buffer, table, 5);
    EXPECT_EQ((std::vector<uint8_t>(buffer, buffer + 6)), (std::vector<uint8_t>{255, 254, 253, 55, 0, 9}));
}

}  // namespace
