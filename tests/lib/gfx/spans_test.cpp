/*
 * Compares the span routines handed out by getmapspan with pixel rules written out again here, one
 * destination pixel at a time. Texture owns the texels and installs them with the steps through
 * use(), and Tables installs the translation, shadow and blend tables for as long as it lives. The
 * routines read both as shared state, so these must be in place before a span is drawn. The
 * bilinear routine is checked against bilinearblend, whose weights have a test of their own.
 */
#include "lib/gfx/spans.h"

#include <gtest/gtest.h>

#include <vector>

#include "lib/core/bytes.h"
#include "lib/gfx/scaleshape.h"
#include "lib/gfx/shape.h"

namespace {

// A texture of w x h texels of `bytes` each in its own exactly-sized block,
// so a read past its end shows under the address sanitizer.
struct Texture {
    int w, h, bytes;
    std::vector<uint8_t> pixels;
    std::vector<int32_t> rows;
    Texture(int w_, int h_, int bytes_) : w(w_), h(h_), bytes(bytes_), pixels(size_t(w_ * h_ * bytes_))
    {
        for (int k = 0; k <= h; k++)
            rows.push_back(k * w * bytes);
    }
    uint32_t get(int x, int y) const
    {
        const uint8_t* p = &pixels[size_t((y * w + x) * bytes)];
        return bytes == 1 ? *p : readle16(p);
    }
    void set(int x, int y, uint32_t v)
    {
        uint8_t* p = &pixels[size_t((y * w + x) * bytes)];
        if (bytes == 1)
            *p = uint8_t(v);
        else
            writele16(p, v);
    }
    // The steps go into the span state, while the start is passed to the routine itself. The state
    // points into this object's vectors, so the texture has to outlive the spans, and a later
    // set() shows without another use().
    void use(int32_t du, int32_t dv)
    {
        SpanState s = {pixels.data(), rows.data(), 0, du, dv, w, h};
        setspanstate(s);
    }
};

struct Tables {
    uint8_t translate[256], shadow[256];
    std::vector<uint8_t> blendrows[256];
    const uint8_t* blend[256];
    Tables()
    {
        for (int i = 0; i < 256; i++) {
            // The cast wraps at 256, so 102 already becomes 255 (511 - 256) and 153 becomes 254
            // (766 - 512); the two fixed entries below add chosen indices with the same special
            // values.
            translate[i] = uint8_t(i * 5 + 1);
            shadow[i] = uint8_t(i / 2);
            blend[i] = nullptr;
        }
        translate[10] = 255;
        translate[11] = 254;
        // Rows 0, 3, ... 255 exist and the others stay null, which reaches both outcomes of the
        // blend rule: texel 6 on 10 gives 6 ^ 10 = 12, while texel 7 has no row and is written as
        // it is.
        for (int t = 0; t < 256; t += 3) {
            blendrows[t].resize(256);
            for (int d = 0; d < 256; d++)
                blendrows[t][size_t(d)] = uint8_t(t ^ d);
            blend[t] = blendrows[t].data();
        }
        settranslatetable(translate);
        setshadowtable(shadow);
        setrowcontext(blend);
    }
    ~Tables()
    {
        uint8_t identity[256];
        for (int i = 0; i < 256; i++)
            identity[i] = uint8_t(i);
        settranslatetable(identity);
        setshadowtable(identity);
        setrowcontext(nullptr);
    }
};

// The 8-bit rules of each mode, from the table.
int rule8(int mode, const Tables& tb, uint32_t t, uint32_t d)
{
    auto shadowed = [&](uint32_t c) { return c == 255 ? int(d) : c == 254 ? tb.shadow[d] : int(c); };
    switch (mode) {
    case 0: return int(t);
    case 1:
    case 3: return t == 255 ? int(d) : int(t);
    case 2: return shadowed(t);
    case 4: return tb.translate[t];
    case 5: return tb.translate[t] == 255 ? int(d) : tb.translate[t];
    case 6: return shadowed(tb.translate[t]);
    default: return tb.blend[t] ? tb.blend[t][d] : int(t);
    }
}

TEST(Spans, EightBitModesMatchThePixelRules)
{
    Tables tb;
    Texture tex(13, 11, 1);
    for (int y = 0; y < 11; y++)
        for (int x = 0; x < 13; x++)
            tex.set(x, y, (x * 7 + y * 13) % 9 == 0 ? 255 : (x * 7 + y * 13) % 11 == 0 ? 254 : (x * 37 + y * 11) & 255);
    tex.set(3, 3, 10);   // translated to transparent
    tex.set(4, 3, 11);   // translated to shadow
    // Positions and steps are 16.16 fixed point: the second walk starts half a texel in (0x8000)
    // and moves 0x3800 / 65536 = 0.21875 texels per pixel in u.
    struct Walk {
        int32_t u, v, du, dv;
    } walks[] = {
        {0, 0, 0x10000, 0},            // along a row
        {0x8000, 0x2000, 0x3800, 0x2100},
        {0x7FFFF, 0xA0000, 0x9000, -0x7000},   // v falling
        {0xC0000, 0x10000, -0x6000, 0x4000},   // u falling
    };
    for (int mode = 0; mode < MAPSPAN_MODES; mode++) {
        const SpanRoutine span = getmapspan(mode);
        ASSERT_NE(span, nullptr);
        for (const Walk& wk : walks) {
            for (int count : {1, 11, 12, 13, 18}) {
                // With dest aligned to 4, the offsets start the span at the four positions within
                // a word. The longest span ends before byte 3 + 18 = 21, and the bytes behind it
                // must stay as they were.
                for (int offset = 0; offset < 4; offset++) {
                    alignas(4) uint8_t dest[40];
                    for (int i = 0; i < 40; i++)
                        dest[i] = uint8_t(i * 9 + 2);
                    std::vector<uint8_t> want(dest, dest + 40);
                    int64_t u = wk.u, v = wk.v;
                    for (int i = 0; i < count; i++, u += wk.du, v += wk.dv) {
                        if (u < 0 || v < 0 || (u >> 16) >= 13 || (v >> 16) >= 11)
                            break;
                        want[size_t(offset + i)] = uint8_t(rule8(mode, tb, tex.get(int(u >> 16), int(v >> 16)), want[size_t(offset + i)]));
                    }
                    // A walk is a straight line, so with its start inside the texture the last
                    // sample decides for the whole span: the first walk ends at u 12 for 13 pixels
                    // and is drawn, at u 17 for 18 pixels and is skipped.
                    const int64_t lastu = wk.u + int64_t(wk.du) * (count - 1), lastv = wk.v + int64_t(wk.dv) * (count - 1);
                    if (lastu < 0 || lastv < 0 || (lastu >> 16) >= 13 || (lastv >> 16) >= 11)
                        continue;   // the caller never walks off the texture
                    tex.use(wk.du, wk.dv);
                    span(wk.u, wk.v, dest + offset, count);
                    ASSERT_EQ(std::vector<uint8_t>(dest, dest + 40), want)
                        << "mode " << mode << " count " << count << " offset " << offset << " du " << wk.du;
                }
            }
        }
    }
}

TEST(Spans, SixteenBitModes)
{
    Texture tex(6, 3, 2);
    for (int y = 0; y < 3; y++)
        for (int x = 0; x < 6; x++)
            tex.set(x, y, (x + y) % 3 == 0 ? 0 : 0x1234 + x * 0x111 + y);
    for (int mode = 0; mode < MAPSPAN_MODES; mode++) {
        if (mode == 3)
            continue;   // bilinear, below
        std::vector<uint8_t> dest(12 * 2, 0xAA);
        tex.use(0x8000, 0x4000);
        // The 16-bit routines begin at index 8. Twelve pixels at steps of a half and a quarter
        // texel end in column 11 / 2 = 5 and row 11 / 4 = 2, the last of each, so the walk stays
        // inside.
        getmapspan(8 + mode)(0, 0, dest.data(), 12);
        for (int i = 0; i < 12; i++) {
            const uint32_t t = tex.get((i * 0x8000) >> 16, (i * 0x4000) >> 16);
            const bool opaque = mode == 0 || mode == 4;
            EXPECT_EQ(readle16(&dest[size_t(2 * i)]), (opaque || t) ? t : 0xAAAAu) << mode << " " << i;
        }
    }
    EXPECT_EQ(getmapspan(16), nullptr);
    EXPECT_EQ(getmapspan(-1), nullptr);
}

TEST(Spans, BilinearCases)
{
    Texture tex(2, 2, 2);
    const SpanRoutine bil = getmapspan(8 + 3);
    // Four transparent texels: skipped.
    uint16_t d = 0x5555;
    tex.use(0, 0);
    bil(0x4000, 0x4000, reinterpret_cast<uint8_t*>(&d), 1);
    EXPECT_EQ(d, 0x5555);
    // Index 0 gives the texel unchanged.
    tex.set(0, 0, 0xF81F);
    tex.set(1, 0, 0x07E0);
    // The top three bits of each fraction form the weight index, v's times 8 plus u's: 0x1FFF
    // still gives 0, and 0x8000 in u gives 4, the index passed to bilinearblend below.
    bil(0x1FFF, 0x1FFF, reinterpret_cast<uint8_t*>(&d), 1);
    EXPECT_EQ(d, 0xF81F);
    // Half-way between an opaque texel and a transparent one: alpha 127, composited.
    tex.set(1, 0, 0);
    d = 0xFFFF;
    bil(0x8000, 0, reinterpret_cast<uint8_t*>(&d), 1);
    const uint32_t c = bilinearblend(4, expandtexel(0xF81F), 0, 0, 0);
    EXPECT_EQ(c >> 24, 127u);
    const uint32_t a = 127;
    // The blended colour is already scaled by its alpha, so just the destination is weighted: 31 *
    // 128 >> 5 = 124 for red and blue, 63 * 128 >> 6 = 126 for green.
    const uint32_t r = (c >> 16 & 255) + ((31 * (255 - a)) >> 5);
    const uint32_t g = (c >> 8 & 255) + ((63 * (255 - a)) >> 6);
    const uint32_t b = (c & 255) + ((31 * (255 - a)) >> 5);
    EXPECT_EQ(d, (r >> 3) << 11 | (g >> 2) << 5 | (b >> 3));
}

TEST(Spans, BilinearWeights)
{
    // Each function weighs the four neighbours by eighths summing to one: a
    // single opaque white neighbour gets its weight in alpha and every channel.
    const int cells[][5] = {{0, 8, 0, 0, 0}, {1, 7, 1, 0, 0}, {12, 4, 4, 0, 0}, {13, 3, 4, 0, 1},
                            {28, 2, 2, 2, 2}, {63, 0, 1, 1, 6}, {32, 4, 0, 4, 0}, {39, 0, 4, 0, 4}};
    const uint32_t white = 0xFFFFFFFF;
    for (const auto& c : cells) {
        for (int k = 0; k < 4; k++) {
            uint32_t p[4] = {0, 0, 0, 0};
            p[k] = white;
            const uint32_t out = bilinearblend(c[0], p[0], p[1], p[2], p[3]);
            const uint32_t want = c[1 + k] == 8 ? 255 : uint32_t(255 * c[1 + k] / 8);
            EXPECT_NEAR(int(out >> 24), int(want), 2) << "cell " << c[0] << " neighbour " << k;
            EXPECT_EQ(out >> 24, out & 255);
        }
    }
}

TEST(Spans, BilinearClampsAtTheLastRowAndColumn)
{
    // Samples in the last column and row read no neighbour outside the
    // texture (the address sanitizer watches the exact-sized block); with the
    // edge repeated, a uniform texture stays uniform whatever the fractions.
    Texture tex(3, 3, 2);
    for (int y = 0; y < 3; y++)
        for (int x = 0; x < 3; x++)
            tex.set(x, y, 0xF81F);
    const uint32_t blended = bilinearblend(63, expandtexel(0xF81F), expandtexel(0xF81F), expandtexel(0xF81F),
                                           expandtexel(0xF81F));
    const uint32_t packed = (blended >> 19 & 31) << 11 | (blended >> 10 & 63) << 5 | (blended >> 3 & 31);
    // On the last texel 0x1000 gives index 0, the plain texel, and 0xF000 gives 7 * 8 + 7 = 63, a
    // real blend whose rounding may shift the value, hence the separately packed result.
    for (int32_t frac : {0x1000, 0xF000}) {
        uint16_t d = 0;
        tex.use(0, 0);
        getmapspan(11)((2 << 16) + frac, (2 << 16) + frac, reinterpret_cast<uint8_t*>(&d), 1);
        EXPECT_EQ(d, frac == 0x1000 ? 0xF81F : packed);
    }
}

}  // namespace
