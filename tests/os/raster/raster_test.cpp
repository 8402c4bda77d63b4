#include "os/raster/raster.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace raster;

// A small colour and depth buffer with the whole of it as scissor.
struct Canvas {
    int width, height;
    std::vector<uint16_t> colour, depth;
    Target target;
    State state;

    Canvas(int w, int h) : width(w), height(h), colour(static_cast<size_t>(w) * h, 0), depth(colour.size(), 0xFFFF)
    {
        target.colour = colour.data();
        target.colourpitch = w;
        target.depth = depth.data();
        target.depthpitch = w;
        target.width = w;
        target.height = h;
        state.clipx1 = w;
        state.clipy1 = h;
    }
    uint32_t at(int x, int y) const { return from565(colour[static_cast<size_t>(y) * width + x]) & 0xFFFFFF; }
    uint16_t depthat(int x, int y) const { return depth[static_cast<size_t>(y) * width + x]; }
    int count(uint32_t rgb) const
    {
        int n = 0;
        for (int y = 0; y < height; y++)
            for (int x = 0; x < width; x++)
                n += at(x, y) == rgb;
        return n;
    }
};

// What a state-table case sets of a draw: its texture, filtered or point
// sampled, wrapped or clamped (or no texture, the iterated colour alone), the
// depth buffer's kind, test, bias and writes, dither and blend.
struct DrawLook {
    bool untextured, filtered, wraps, zbuffer;
    Compare depthfunc;
    int depthbias;
    bool depthmask, dither, translucent;
};

void setlook(State& s, const Texture* t, const DrawLook& l)
{
    s.units[0].texture = t;
    s.units[0].bilinearmin = s.units[0].bilinearmag = l.filtered;
    s.units[0].wraps = s.units[0].wrapt = l.wraps;
    s.colour = l.untextured ? Combine{F_LOCAL, K_ZERO, SRC_ITERATED, SRC_CONSTANT, false}
                            : Combine{F_SCALEOTHER, K_LOCAL, SRC_ITERATED, SRC_TEXTURE, false};
    s.alpha = s.colour;
    s.depthmode = l.zbuffer ? DEPTH_Z : DEPTH_W;
    s.depthfunc = l.depthfunc;
    s.depthbias = l.depthbias;
    s.depthmask = l.depthmask;
    s.dither = l.dither;
    if (l.translucent) {
        s.srcblend = B_SRCALPHA;
        s.dstblend = B_ONEMINUSSRCALPHA;
    }
}

// While it lives, a setting of how wide rows are drawn (drawwide() or
// drawwidest()) is off.
template <bool (*SET)(bool)>
struct Without {
    const bool was = SET(false);
    Without() = default;
    Without(const Without&) = delete;
    Without& operator=(const Without&) = delete;
    ~Without() { SET(was); }
};
// Rows drawn eight pixels at a time, as on a processor without 256-bit
// integer vectors; at most sixteen, as on one without 512-bit vectors.
using EightWide = Without<drawwide>;
using SixteenWide = Without<drawwidest>;

Vertex vtx(float x, float y, uint32_t argb = 0xFFFFFFFF, float z = 0.0f, float oow = 1.0f, float s = 0.0f,
           float t = 0.0f)
{
    Vertex v{};
    v.x = x;
    v.y = y;
    v.z = z;
    v.oow = oow;
    v.r = static_cast<float>(argb >> 16 & 255);
    v.g = static_cast<float>(argb >> 8 & 255);
    v.b = static_cast<float>(argb & 255);
    v.a = static_cast<float>(argb >> 24);
    v.s[0] = s * oow;
    v.t[0] = t * oow;
    return v;
}

// A screen rectangle as two triangles sharing the diagonal a-c.
void quad(Canvas& c, const Vertex& a, const Vertex& b, const Vertex& d, const Vertex& e)
{
    drawtriangle(c.target, c.state, a, b, d);
    drawtriangle(c.target, c.state, d, e, a);
}

// Texture coordinates run 0..1 across the rectangle.
void texturedrect(Canvas& c, float x0, float y0, float x1, float y1, float s1 = 1.0f, float t1 = 1.0f)
{
    quad(c, vtx(x0, y0, 0xFFFFFFFF, 0, 1, 0, 0), vtx(x1, y0, 0xFFFFFFFF, 0, 1, s1, 0),
         vtx(x1, y1, 0xFFFFFFFF, 0, 1, s1, t1), vtx(x0, y1, 0xFFFFFFFF, 0, 1, 0, t1));
}

void usetexture(State& s, const Texture* t)
{
    s.units[0].texture = t;
    s.colour = Combine{F_SCALEOTHER, K_ONE, SRC_ITERATED, SRC_TEXTURE, false};
    s.alpha = s.colour;
}

constexpr uint32_t RED = 0xFF0000, GREEN = 0x00FF00, BLUE = 0x0000FF, WHITE = 0xFFFFFF, BLACK = 0;

// ---- coverage -----------------------------------------------------------------------------

TEST(Raster, PixelCentresAndTheTopLeftRule)
{
    // Two triangles sharing an edge cover every pixel of the square once:
    // adding 1/4 white twice would show a pixel drawn twice.
    Canvas c(8, 8);
    c.state.srcblend = B_ONE;
    c.state.dstblend = B_ONE;
    const uint32_t grey = 0xFF404040;
    quad(c, vtx(1, 1, grey), vtx(7, 1, grey), vtx(7, 7, grey), vtx(1, 7, grey));
    EXPECT_EQ(c.count(0x424142), 36);   // 0x40 as 565 and back
    EXPECT_EQ(c.count(BLACK), 64 - 36);
    EXPECT_EQ(c.at(1, 1), 0x424142u);
    EXPECT_EQ(c.at(7, 7), BLACK);

    // A pixel whose centre lies on a left or top edge is drawn, on a right
    // or bottom edge not.
    Canvas d(4, 4);
    quad(d, vtx(0.5f, 0.5f), vtx(2.5f, 0.5f), vtx(2.5f, 2.5f), vtx(0.5f, 2.5f));
    EXPECT_EQ(d.count(WHITE), 4);
    EXPECT_EQ(d.at(0, 0), WHITE);
    EXPECT_EQ(d.at(1, 1), WHITE);
    EXPECT_EQ(d.at(2, 0), BLACK);
    EXPECT_EQ(d.at(0, 2), BLACK);
}

TEST(Raster, CullingBySignedArea)
{
    struct Case {
        Cull cull;
        bool clockwise;   // a, b, c as listed below
        bool drawn;
    };
    const Case cases[] = {
        {CULL_NONE, true, true},      {CULL_NONE, false, true},     {CULL_NEGATIVE, true, true},
        {CULL_NEGATIVE, false, false}, {CULL_POSITIVE, true, false}, {CULL_POSITIVE, false, true},
    };
    for (const Case& k : cases) {
        Canvas c(8, 8);
        c.state.cull = k.cull;
        // (c.y - a.y)(b.x - a.x) - (c.x - a.x)(b.y - a.y): positive for this order.
        const Vertex a = vtx(0, 0), b = vtx(8, 0), d = vtx(0, 8);
        if (k.clockwise)
            drawtriangle(c.target, c.state, a, b, d);
        else
            drawtriangle(c.target, c.state, a, d, b);
        EXPECT_EQ(c.at(1, 1) == WHITE, k.drawn) << static_cast<int>(k.cull) << " " << k.clockwise;
    }
}

TEST(Raster, ScissorLimitsEveryDrawAndClear)
{
    Canvas c(8, 8);
    c.state.clipx0 = 2;
    c.state.clipy0 = 3;
    c.state.clipx1 = 5;
    c.state.clipy1 = 6;
    quad(c, vtx(-4, -4), vtx(12, -4), vtx(12, 12), vtx(-4, 12));
    EXPECT_EQ(c.count(WHITE), 9);
    EXPECT_EQ(c.at(2, 3), WHITE);
    EXPECT_EQ(c.at(5, 3), BLACK);
    const uint32_t blue = 0xFF0000FF;
    clear(c.target, c.state, &blue, nullptr);
    EXPECT_EQ(c.count(BLUE), 9);
    // Lines and points too, also outside the buffer altogether.
    Canvas d(4, 4);
    d.state.clipx1 = 2;
    drawline(d.target, d.state, vtx(-10, 0.5f), vtx(100, 0.5f));
    drawpoint(d.target, d.state, vtx(3.5f, 3.5f));
    drawpoint(d.target, d.state, vtx(-1e30f, 5e30f));
    EXPECT_EQ(d.count(WHITE), 2);
    // An empty window keeps out every draw, soft lines too.
    Canvas e(4, 4);
    e.state.clipx0 = e.state.clipx1 = 2;
    drawline(e.target, e.state, vtx(-10, 0.5f), vtx(100, 0.5f));
    drawaaline(e.target, e.state, vtx(0.5f, -10), vtx(1.5f, 100));
    quad(e, vtx(-4, -4), vtx(12, -4), vtx(12, 12), vtx(-4, 12));
    EXPECT_EQ(e.count(BLACK), 16);
}

TEST(Raster, DegenerateAndHugeTrianglesDrawNothingOrStayInside)
{
    Canvas c(8, 8);
    drawtriangle(c.target, c.state, vtx(1, 1), vtx(5, 5), vtx(3, 3));
    drawtriangle(c.target, c.state, vtx(NAN, 1), vtx(5, 5), vtx(3, 1));
    EXPECT_EQ(c.count(WHITE), 0);
    drawtriangle(c.target, c.state, vtx(-1e9f, -1e9f), vtx(1e9f, -1e9f), vtx(0, 1e9f));
    EXPECT_EQ(c.count(WHITE), 64);
}

// ---- colour --------------------------------------------------------------------------------

TEST(Raster, GouraudFollowsThePlaneOfTheVertexColours)
{
    Canvas c(16, 16);
    drawtriangle(c.target, c.state, vtx(0, 0, 0xFF000000), vtx(16, 0, 0xFFFF0000), vtx(0, 16, 0xFF0000FF));
    // At pixel (x, y) red is 255 (x + .5) / 16 and blue 255 (y + .5) / 16.
    for (int p : {0, 3, 7}) {
        const uint32_t v = c.at(p, 4);
        const double red = 255.0 * (p + 0.5) / 16, blue = 255.0 * 4.5 / 16;
        EXPECT_NEAR(static_cast<double>(v >> 16), red, 8.5) << p;
        EXPECT_NEAR(static_cast<double>(v & 255), blue, 8.5) << p;
    }
}

TEST(Raster, ConstantColourAndInvertedCombine)
{
    Canvas c(4, 4);
    c.state.constant = 0xFF00FF00;
    c.state.colour = Combine{F_LOCAL, K_ZERO, SRC_CONSTANT, SRC_ITERATED, false};
    drawtriangle(c.target, c.state, vtx(0, 0, 0xFFFF0000), vtx(4, 0), vtx(0, 4));
    EXPECT_EQ(c.at(0, 0), GREEN);
    c.state.colour.invert = true;
    drawtriangle(c.target, c.state, vtx(0, 0, 0xFFFF0000), vtx(4, 0), vtx(0, 4));
    EXPECT_EQ(c.at(0, 0), 0xFF00FFu);
}

// ---- depth ---------------------------------------------------------------------------------

TEST(Raster, DepthTestKeepsTheNearerWhicheverComesFirst)
{
    for (DepthMode mode : {DEPTH_Z, DEPTH_W}) {
        for (bool nearfirst : {true, false}) {
            Canvas c(4, 4);
            c.state.depthmode = mode;
            c.state.depthfunc = CMP_LEQUAL;
            c.state.depthmask = true;
            // z 1000 / w 2 is nearer than z 50000 / w 40.
            const Vertex n[3] = {vtx(0, 0, 0xFFFF0000, 1000, 0.5f), vtx(8, 0, 0xFFFF0000, 1000, 0.5f),
                                 vtx(0, 8, 0xFFFF0000, 1000, 0.5f)};
            const Vertex f[3] = {vtx(0, 0, 0xFF0000FF, 50000, 0.025f), vtx(8, 0, 0xFF0000FF, 50000, 0.025f),
                                 vtx(0, 8, 0xFF0000FF, 50000, 0.025f)};
            if (nearfirst) {
                drawtriangle(c.target, c.state, n[0], n[1], n[2]);
                drawtriangle(c.target, c.state, f[0], f[1], f[2]);
            } else {
                drawtriangle(c.target, c.state, f[0], f[1], f[2]);
                drawtriangle(c.target, c.state, n[0], n[1], n[2]);
            }
            EXPECT_EQ(c.at(1, 1), RED) << mode << nearfirst;
            EXPECT_EQ(c.depthat(1, 1), mode == DEPTH_Z ? 1000 : wdepth(2.0f));
        }
    }
}

TEST(Raster, DepthMaskBiasAndCompareFunctions)
{
    struct Case {
        Compare f;
        int stored;
        bool passes;   // a fragment at depth 100 against the stored value
    };
    const Case cases[] = {{CMP_NEVER, 500, false}, {CMP_LESS, 100, false},   {CMP_LESS, 101, true},
                          {CMP_EQUAL, 100, true},  {CMP_LEQUAL, 99, false},  {CMP_GREATER, 99, true},
                          {CMP_NOTEQUAL, 100, false}, {CMP_GEQUAL, 100, true}, {CMP_ALWAYS, 0, true}};
    for (const Case& k : cases) {
        Canvas c(2, 2);
        std::fill(c.depth.begin(), c.depth.end(), static_cast<uint16_t>(k.stored));
        c.state.depthmode = DEPTH_Z;
        c.state.depthfunc = k.f;
        drawpoint(c.target, c.state, vtx(0.5f, 0.5f, 0xFFFFFFFF, 100));
        EXPECT_EQ(c.at(0, 0) == WHITE, k.passes) << k.f << " " << k.stored;
        EXPECT_EQ(c.depthat(0, 0), k.stored) << "no writes without the mask";
    }
    Canvas c(2, 2);
    c.state.depthmode = DEPTH_Z;
    c.state.depthfunc = CMP_ALWAYS;
    c.state.depthmask = true;
    c.state.depthbias = 25;
    drawpoint(c.target, c.state, vtx(0.5f, 0.5f, 0xFFFFFFFF, 100));
    EXPECT_EQ(c.depthat(0, 0), 125);
}

TEST(Raster, WDepthGrowsWithDistance)
{
    EXPECT_EQ(wdepth(1.0f), 0);
    EXPECT_EQ(wdepth(2.0f), 1 << 12);
    EXPECT_EQ(wdepth(3.0f), (1 << 12) | 2048);
    EXPECT_EQ(wdepth(1e9f), 0xFFFF);
    EXPECT_EQ(wdepth(0.25f), 0);
    uint16_t last = 0;
    for (float w = 1.0f; w < 60000.0f; w *= 1.07f) {
        EXPECT_GE(wdepth(w), last) << w;
        last = wdepth(w);
    }
}

// ---- textures ------------------------------------------------------------------------------

// A 2 x 2 texture in every format: the four texels decode to these colours.
TEST(Raster, EveryTexelFormatDecodes)
{
    static const uint32_t palette[256] = {0x112233, 0x445566, 0x778899, 0xAABBCC};
    struct Case {
        TexFormat format;
        std::vector<uint8_t> bytes;
        uint32_t expect[4];
    };
    const std::vector<Case> cases = {
        {TEX_P8, {0, 1, 2, 3}, {0xFF112233, 0xFF445566, 0xFF778899, 0xFFAABBCC}},
        {TEX_1555, {0x00, 0xFC, 0xE0, 0x03, 0x1F, 0x80, 0xFF, 0x7F}, {0xFFFF0000, 0x0000FF00, 0xFF0000FF, 0x00FFFFFF}},
        {TEX_565, {0x00, 0xF8, 0xE0, 0x07, 0x1F, 0x00, 0x00, 0x00}, {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFF000000}},
        {TEX_4444, {0x00, 0xFF, 0xF0, 0x00, 0x0F, 0x70, 0x21, 0x43}, {0xFFFF0000, 0x0000FF00, 0x770000FF, 0x44332211}},
        {TEX_AI44, {0xF0, 0x0F, 0x88, 0x3C}, {0xFF000000, 0x00FFFFFF, 0x88888888, 0x33CCCCCC}},
        {TEX_AP88, {0, 0xFF, 1, 0x80, 2, 0x00, 3, 0x10}, {0xFF112233, 0x80445566, 0x00778899, 0x10AABBCC}},
        {TEX_888, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, {0xFF030201, 0xFF060504, 0xFF090807, 0xFF0C0B0A}},
        {TEX_8888, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16},
         {0x04030201, 0x08070605, 0x0C0B0A09, 0x100F0E0D}},
    };
    for (const Case& k : cases) {
        Texture t;
        t.format = k.format;
        t.width = t.height = 2;
        t.texels[0] = k.bytes.data();
        t.palette = palette;
        ASSERT_EQ(static_cast<int>(k.bytes.size()), 4 * texelbytes(k.format));
        for (int i = 0; i < 4; i++)
            EXPECT_EQ(texel(t, 0, i & 1, i >> 1), k.expect[i]) << static_cast<int>(k.format) << " texel " << i;
        // Drawn point-sampled over 4 x 4 pixels, each texel covers 2 x 2.
        Canvas c(4, 4);
        usetexture(c.state, &t);
        c.state.alphafunc = CMP_ALWAYS;
        texturedrect(c, 0, 0, 4, 4);
        for (int i = 0; i < 4; i++) {
            const uint32_t want = from565(to565(k.expect[i])) & 0xFFFFFF;
            EXPECT_EQ(c.at(2 * (i & 1) + 1, 2 * (i >> 1)), want) << static_cast<int>(k.format) << " pixel " << i;
        }
    }
}

std::vector<uint8_t> texture565(int w, int h, const std::vector<uint16_t>& values)
{
    std::vector<uint8_t> bytes;
    for (int i = 0; i < w * h; i++) {
        bytes.push_back(static_cast<uint8_t>(values[i % values.size()]));
        bytes.push_back(static_cast<uint8_t>(values[i % values.size()] >> 8));
    }
    return bytes;
}

TEST(Raster, BilinearBlendsNeighboursAndPointSamplingDoesNot)
{
    // Black and white columns: 2 x 1 texture stretched over 8 pixels.
    const std::vector<uint8_t> bytes = texture565(2, 1, {0x0000, 0xFFFF});
    Texture t;
    t.format = TEX_565;
    t.width = 2;
    t.height = 1;
    t.texels[0] = bytes.data();
    Canvas point(8, 1), smooth(8, 1);
    usetexture(point.state, &t);
    usetexture(smooth.state, &t);
    smooth.state.units[0].bilinearmag = smooth.state.units[0].bilinearmin = true;
    texturedrect(point, 0, 0, 8, 1);
    texturedrect(smooth, 0, 0, 8, 1);
    EXPECT_EQ(point.at(3, 0), BLACK);
    EXPECT_EQ(point.at(4, 0), WHITE);
    // Clamped at the ends, blended across the middle.
    EXPECT_EQ(smooth.at(0, 0), BLACK);
    EXPECT_EQ(smooth.at(7, 0), WHITE);
    const int mid3 = static_cast<int>(smooth.at(3, 0) >> 8 & 255), mid4 = static_cast<int>(smooth.at(4, 0) >> 8 & 255);
    EXPECT_NEAR(mid3, 96, 8);    // 3.5 / 8 of the way is texel coordinate 0.875 - 0.5
    EXPECT_NEAR(mid4, 159, 8);
}

// The commonest state (texture times iterated colour, w-buffered, bilinear,
// no alpha test, fog or blending) has a quicker path of its own: it draws
// what the state that differs only by an alpha test every fragment passes
// draws, in clamp and wrap, with dither, every depth compare, bias and mask,
// along rows that run off the buffer's right edge.
TEST(Raster, TheCommonStateDrawsWhatTheGeneralPipelineDraws)
{
    struct Case {
        const char* name;
        int texwidth, texheight;
        bool wrap, dither, depthmask;
        Compare depthfunc;
        int depthbias;
        bool translucent;   // source alpha over what the buffer holds
        bool zbuffer = false;
        bool pointsampled = false;
        bool untextured = false;   // plain iterated colour
        bool mostlyopaque = false;   // translucent, but whole runs of pixels opaque
        TexFormat format = TEX_565;
        bool flat = false;   // one colour at every vertex
        bool down = false;   // the colour changes down the rows only
        int width = 45;   // of the canvas
        // Triangles a few pixels across (rows of up to eighteen pixels,
        // some a single row, some with their corners on pixel centres),
        // many of them over the canvas's edges.
        bool small = false;
        // The texels alike over a square of six from this column and row,
        // every corner's coordinates in it or up to a texel past its edges,
        // a third of the triangles with all three the same.
        int patch = -1;
        // The texture's row the same at every corner, so that the ground's
        // rows of thirty-two pixels mostly read two rows of texels alone.
        bool level = false;
    };
    const Case cases[] = {
        {"clamped square", 16, 16, false, false, true, CMP_LEQUAL, 0, false},
        {"wrapped oblong, dithered", 32, 8, true, true, true, CMP_LESS, 0, false},
        {"odd size clamped, biased", 13, 5, false, false, true, CMP_GEQUAL, -300, false},
        {"single texel, no depth writes", 1, 1, false, true, false, CMP_NOTEQUAL, 700, false},
        {"two texels, wrapped", 2, 1, true, true, true, CMP_LEQUAL, 0, false},
        {"largest, greater", 256, 256, true, false, true, CMP_GREATER, 0, false},
        {"equal", 8, 64, true, false, true, CMP_EQUAL, 0, false},
        {"translucent, dithered", 64, 64, true, true, true, CMP_LEQUAL, 0, true},
        {"translucent, clamped odd size", 13, 5, false, false, true, CMP_LESS, 0, true},
        {"translucent, no depth writes", 32, 8, true, false, false, CMP_ALWAYS, 0, true},
        {"z-buffered", 16, 16, true, true, true, CMP_LEQUAL, 0, false, true},
        {"z-buffered, biased both ways", 32, 8, false, false, true, CMP_GEQUAL, -9000, true, true},
        {"z-buffered, biased, equal", 8, 64, true, false, true, CMP_NOTEQUAL, 20000, false, true},
        {"point sampled, wrapped", 32, 8, true, true, true, CMP_LEQUAL, 0, true, false, true},
        {"point sampled, clamped odd size", 13, 5, false, false, true, CMP_LESS, 0, false, true, true},
        {"untextured", 1, 1, false, false, true, CMP_LEQUAL, 0, false, false, false, true},
        {"untextured, translucent, dithered", 1, 1, false, true, true, CMP_LESS, 0, true, false, false, true},
        {"untextured, z-buffered, biased", 1, 1, false, true, true, CMP_GEQUAL, -9000, true, true, false, true},
        {"untextured, no depth writes", 1, 1, false, false, false, CMP_NOTEQUAL, 700, true, false, false, true},
        {"translucent, mostly opaque", 64, 64, true, true, true, CMP_LEQUAL, 0, true, false, false, false, true},
        {"untextured, translucent, mostly opaque", 1, 1, false, false, true, CMP_LESS, 0, true, true, false, true,
         true},
        {"one colour, translucent, dithered", 64, 64, true, true, true, CMP_LEQUAL, 0, true, false, false, false,
         true, TEX_565, true},
        {"one colour, z-buffered, clamped", 13, 5, false, false, true, CMP_LESS, 0, false, true, false, false, false,
         TEX_565, true},
        {"untextured, one colour, translucent, dithered", 1, 1, false, true, true, CMP_LEQUAL, 0, true, false, false,
         true, false, TEX_565, true},
        {"4444, translucent, dithered", 32, 8, true, true, true, CMP_LEQUAL, 0, true, false, false, false, false,
         TEX_4444},
        {"4444 point sampled, one colour, translucent, dithered", 16, 16, true, true, true, CMP_LESS, 0, true, false,
         true, false, false, TEX_4444, true},
        {"8-bit, translucent, dithered", 32, 8, true, true, true, CMP_LEQUAL, 0, true, false, false, false, false,
         TEX_P8},
        {"8-bit, one colour, clamped", 13, 5, false, true, true, CMP_LEQUAL, 0, true, true, false, false, false,
         TEX_P8, true},
        {"8-bit, four texels, wrapped", 4, 1, true, true, true, CMP_LEQUAL, 0, true, false, false, false, false,
         TEX_P8},
        {"8-bit, three texels, clamped", 3, 1, false, true, true, CMP_LEQUAL, 0, true, false, false, false, false,
         TEX_P8},
        {"colour down the rows only, translucent, dithered", 64, 64, true, true, true, CMP_LEQUAL, 0, true, false,
         false, false, false, TEX_565, false, true},
        {"untextured, colour down the rows only", 1, 1, false, true, true, CMP_LESS, 0, true, false, false, true,
         false, TEX_565, false, true},
        // The ground's state, its rows long enough to go thirty-two pixels
        // at a time, and the texture small enough to be read by square.
        {"ground, translucent, dithered", 8, 8, true, true, true, CMP_LEQUAL, 0, true, false, false, false, false,
         TEX_565, true, false, 133},
        {"ground, mostly opaque", 16, 4, true, true, true, CMP_LESS, 0, true, false, false, false, true, TEX_565,
         true, false, 133},
        {"ground, opaque, not dithered, no depth writes", 4, 16, true, false, false, CMP_GREATER, 0, false, false,
         false, false, false, TEX_565, true, false, 100},
        {"ground, z-buffered, biased", 8, 8, true, true, true, CMP_GEQUAL, -9000, true, true, false, false, false,
         TEX_565, true, false, 133},
        {"ground, w biased, not equal", 2, 2, true, true, true, CMP_NOTEQUAL, 700, true, false, false, false, true,
         TEX_565, true, false, 71},
        {"small, one colour, translucent, dithered", 1, 1, false, true, true, CMP_LEQUAL, 0, true, false, false, true,
         false, TEX_565, true, false, 45, true},
        {"small, one colour, mostly opaque, less", 1, 1, false, true, true, CMP_LESS, 0, true, false, false, true, true,
         TEX_565, true, false, 45, true},
        {"small, one colour, opaque, z-buffered, biased, no depth writes", 1, 1, false, false, false, CMP_GEQUAL, -9000,
         false, true, false, true, false, TEX_565, true, false, 45, true},
        {"small, one colour, translucent, z-buffered, biased", 1, 1, false, true, true, CMP_LESS, 300, true, true, false,
         true, false, TEX_565, true, false, 45, true},
        {"small, colour down the rows only, w biased, not equal", 1, 1, false, true, true, CMP_NOTEQUAL, 700, true,
         false, false, true, false, TEX_565, false, true, 45, true},
        {"ground, 64 texels wide, level", 64, 4, true, true, true, CMP_LEQUAL, 0, true, false, false, false, false,
         TEX_565, true, false, 133, false, -1, true},
        {"ground, 32 texels wide, level, z-buffered", 32, 8, true, true, true, CMP_LESS, 0, true, true, false, false,
         true, TEX_565, true, false, 133, false, -1, true},
        {"ground, 4 texels wide, level, opaque", 4, 16, true, false, true, CMP_LEQUAL, 0, false, false, false, false,
         false, TEX_565, true, false, 133, false, -1, true},
        {"4444 patch, one colour, translucent, dithered", 64, 64, true, true, true, CMP_LEQUAL, 0, true, false, false,
         false, false, TEX_4444, true, false, 45, false, 20},
        {"4444 patch, colour down the rows only, clamped", 16, 16, false, true, true, CMP_LESS, 0, true, false, false,
         false, false, TEX_4444, false, true, 45, false, 5},
        {"565 patch on the corner, wrapped", 32, 8, true, true, true, CMP_LEQUAL, 0, true, false, false, false, false,
         TEX_565, true, false, 45, false, 0},
        {"565 patch, point sampled, z-buffered", 64, 64, true, false, true, CMP_LEQUAL, 0, false, true, true, false,
         false, TEX_565, false, false, 45, false, 30},
        {"8-bit patch on the far corner, wrapped", 16, 16, true, true, true, CMP_LEQUAL, 0, true, false, false, false,
         false, TEX_P8, true, false, 45, false, 10},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        std::vector<uint8_t> texels(static_cast<size_t>(k.texwidth) * k.texheight * 2);
        uint32_t seed = 7;
        auto next = [&seed] {
            seed = seed * 1664525u + 1013904223u;
            return seed >> 8;
        };
        for (uint8_t& b : texels)
            b = static_cast<uint8_t>(next());
        constexpr int PATCH = 6;
        const int texelbytes = k.format == TEX_P8 ? 1 : 2;
        for (int y = k.patch; k.patch >= 0 && y < std::min(k.patch + PATCH, k.texheight); y++)
            for (int x = k.patch; x < std::min(k.patch + PATCH, k.texwidth); x++)
                for (int b = 0; b < texelbytes; b++)
                    texels[static_cast<size_t>((y * k.texwidth + x) * texelbytes + b)] = static_cast<uint8_t>(0x5A + b);
        // The palette from a generator of its own: the triangles stay those
        // the cases were chosen for (an equal compare draws only where
        // they happen to meet the buffer's depths).
        uint32_t palette[256], paletteseed = 11;
        for (uint32_t& c : palette)
            c = paletteseed = paletteseed * 1664525u + 1013904223u;
        Texture t;
        t.format = k.format;
        t.width = k.texwidth;
        t.height = k.texheight;
        t.texels[0] = texels.data();
        t.palette = palette;
        // 45 wide (wider for the ground): rows end off a multiple of eight
        // pixels and at the edge.
        Canvas common(k.width, 30), general(k.width, 30), sixteen(k.width, 30), eight(k.width, 30);
        for (Canvas* c : {&common, &general, &sixteen, &eight}) {
            setlook(c->state, &t,
                    {k.untextured, !k.pointsampled, k.wrap, k.zbuffer, k.depthfunc, k.depthbias, k.depthmask, k.dither,
                     k.translucent});
            for (size_t i = 0; i < c->depth.size(); i++) {
                c->depth[i] = static_cast<uint16_t>(i * 2654435761u >> 16);
                if (k.translucent)
                    c->colour[i] = static_cast<uint16_t>(i * 40503u);
            }
        }
        general.state.alphafunc = CMP_GEQUAL;   // every alpha is at least 0
        if (k.untextured)
            general.state.colour.func = F_SCALEOTHER_ADDLOCAL;   // 0 * other + local
        auto coordinate = [&next](float lo, float hi) {
            return lo + (hi - lo) * static_cast<float>(next() & 0xFFFF) / 65536.0f;
        };
        for (int i = 0; i < (k.small ? 600 : 60); i++) {
            Vertex v[3];
            // Where a small triangle lies.
            const float cx = k.small ? coordinate(-4, static_cast<float>(k.width + 4)) : 0.0f;
            const float cy = k.small ? coordinate(-4, 34) : 0.0f;
            for (Vertex& p : v) {
                p = vtx(coordinate(-10, static_cast<float>(k.width + 10)), coordinate(-5, 35), 0xFF000000u | next(), 0,
                        coordinate(0.02f, 1.5f), coordinate(-1.5f, 2.5f), coordinate(-1.5f, 2.5f));
                // Colours outside 0..255 are clamped.
                p.r = coordinate(-40, 300);
                if (k.translucent)
                    p.a = k.mostlyopaque ? coordinate(180, 600) : coordinate(-40, 300);
                // Depths outside the buffer's range are clamped.
                if (k.zbuffer)
                    p.z = coordinate(-20000, 90000);
                if (k.small) {
                    const float across = i % 2 ? 9.0f : 2.5f, down = i % 4 == 0 ? 0.6f : 3.0f;
                    p.x = cx + coordinate(-across, across);
                    p.y = cy + coordinate(-down, down);
                    if (i % 3 == 0) {
                        p.x = std::floor(p.x) + 0.5f;
                        p.y = std::floor(p.y) + 0.5f;
                    }
                }
                if (k.patch >= 0) {
                    const float lo = static_cast<float>(k.patch) - 1.0f, hi = lo + PATCH + 2.0f;
                    p.s[0] = coordinate(lo, hi) / static_cast<float>(k.texwidth) * p.oow;
                    p.t[0] = coordinate(lo, hi) / static_cast<float>(k.texheight) * p.oow;
                    if (i % 3 == 0 && &p != v) {
                        p.s[0] = v[0].s[0] / v[0].oow * p.oow;
                        p.t[0] = v[0].t[0] / v[0].oow * p.oow;
                    }
                }
                if (k.level && &p != v)
                    p.t[0] = v[0].t[0] / v[0].oow * p.oow;
                if (k.flat && &p != v) {
                    p.r = v[0].r;
                    p.g = v[0].g;
                    p.b = v[0].b;
                    p.a = v[0].a;
                }
                if (k.down) {
                    // Whole numbers throughout: the colour's step across is exactly 0.
                    p.y = std::floor(p.y);
                    p.r = 3 * p.y + 20;
                    p.g = 200 - 2 * p.y;
                    p.b = 5 * p.y;
                    p.a = 4 * p.y + 60;
                }
            }
            for (Canvas* c : {&common, &general})
                drawtriangle(c->target, c->state, v[0], v[1], v[2]);
            {
                const SixteenWide sixteenwide;
                drawtriangle(sixteen.target, sixteen.state, v[0], v[1], v[2]);
            }
            const EightWide narrow;
            drawtriangle(eight.target, eight.state, v[0], v[1], v[2]);
        }
        EXPECT_EQ(common.colour, general.colour);
        EXPECT_EQ(common.depth, general.depth);
        EXPECT_EQ(sixteen.colour, general.colour);
        EXPECT_EQ(sixteen.depth, general.depth);
        EXPECT_EQ(eight.colour, general.colour);
        EXPECT_EQ(eight.depth, general.depth);
        EXPECT_LT(common.count(BLACK), k.width * 30) << "nothing was drawn";
    }
}

// Rows drawn sixteen pixels at a time read a wrapped, filtered texture
// through a copy of it laid out by squares of texels: one rewritten in
// place between draws is read as it is now.
TEST(Raster, ATextureRewrittenBetweenDrawsIsReadAsItIsNow)
{
    std::vector<uint8_t> texels(8 * 8 * 2);
    Texture t;
    t.format = TEX_565;
    t.width = t.height = 8;
    t.texels[0] = texels.data();
    // The general pipeline by its combine (times one rather than times a
    // white iterated colour); the others by the modulate path, sixteen and
    // eight pixels at a time.
    Canvas general(45, 30), wide(45, 30), eight(45, 30);
    for (Canvas* c : {&general, &wide, &eight}) {
        usetexture(c->state, &t);
        if (c != &general)
            c->state.colour = c->state.alpha = Combine{F_SCALEOTHER, K_LOCAL, SRC_ITERATED, SRC_TEXTURE, false};
        c->state.units[0].bilinearmin = c->state.units[0].bilinearmag = true;
        c->state.units[0].wraps = c->state.units[0].wrapt = true;
        c->state.depthmode = DEPTH_W;
        c->state.depthfunc = CMP_ALWAYS;
    }
    for (int pass = 0; pass < 2; pass++) {
        SCOPED_TRACE(pass);
        for (size_t i = 0; i < texels.size(); i++)
            texels[i] = static_cast<uint8_t>(i * (pass ? 91 : 37) + 5 * pass);
        const float x0 = 1.5f + 7.0f * static_cast<float>(pass);
        for (Canvas* c : {&general, &wide})
            texturedrect(*c, x0, 2, 44, 28, 3.3f, 2.7f);
        const EightWide narrow;
        texturedrect(eight, x0, 2, 44, 28, 3.3f, 2.7f);
        EXPECT_EQ(wide.colour, general.colour);
        EXPECT_EQ(eight.colour, general.colour);
    }
}

TEST(Raster, ClampAndWrap)
{
    const std::vector<uint8_t> bytes = texture565(2, 2, {0xF800, 0x07E0, 0x001F, 0xFFFF});
    Texture t;
    t.format = TEX_565;
    t.width = t.height = 2;
    t.texels[0] = bytes.data();
    for (bool wrap : {false, true}) {
        Canvas c(8, 8);
        usetexture(c.state, &t);
        c.state.units[0].wraps = c.state.units[0].wrapt = wrap;
        texturedrect(c, 0, 0, 8, 8, 2.0f, 2.0f);   // twice across
        // The second repeat's first texel: red when wrapping, else the edge texel.
        EXPECT_EQ(c.at(4, 0), wrap ? RED : GREEN);
        EXPECT_EQ(c.at(4, 4), wrap ? RED : WHITE);
    }
}

TEST(Raster, PerspectiveCorrectTexturing)
{
    // A 16-texel ramp across a span whose right end is 3 times as far: the
    // texture's middle lies where 1/w is halfway in s/w terms, 1/4 across.
    std::vector<uint16_t> ramp;
    for (int i = 0; i < 16; i++)
        ramp.push_back(static_cast<uint16_t>(i < 8 ? 0x0000 : 0xFFFF));
    const std::vector<uint8_t> bytes = texture565(16, 1, ramp);
    Texture t;
    t.format = TEX_565;
    t.width = 16;
    t.height = 1;
    t.texels[0] = bytes.data();
    Canvas c(64, 2);
    usetexture(c.state, &t);
    const float nearw = 1.0f, farw = 1.0f / 3.0f;
    quad(c, vtx(0, 0, 0xFFFFFFFF, 0, nearw, 0, 0), vtx(64, 0, 0xFFFFFFFF, 0, farw, 1, 0),
         vtx(64, 2, 0xFFFFFFFF, 0, farw, 1, 1), vtx(0, 2, 0xFFFFFFFF, 0, nearw, 0, 1));
    // s = (x/64 * farw) / ((1 - x/64) nearw + x/64 farw) = 0.5 at x = 48.
    EXPECT_EQ(c.at(46, 0), BLACK);
    EXPECT_EQ(c.at(49, 0), WHITE);
}

// Levels of 8 x 8 red, 4 x 4 green, 2 x 2 blue, 1 x 1 white.
struct MipTexture {
    std::vector<uint8_t> levels[4];
    Texture t;
    MipTexture()
    {
        const uint16_t colours[4] = {0xF800, 0x07E0, 0x001F, 0xFFFF};
        t.format = TEX_565;
        t.width = t.height = 8;
        t.levels = 4;
        for (int l = 0; l < 4; l++) {
            levels[l] = texture565(8 >> l, 8 >> l, {colours[l]});
            t.texels[l] = levels[l].data();
        }
    }
};

TEST(Raster, NearestMipLevelByTheTexelStep)
{
    MipTexture m;
    struct Case {
        int size;        // pixels the 8 x 8 texture covers
        uint32_t level;  // colour of the level seen
    };
    for (const Case& k : {Case{8, RED}, Case{4, GREEN}, Case{2, BLUE}, Case{16, RED}}) {
        Canvas c(16, 16);
        usetexture(c.state, &m.t);
        c.state.units[0].mip = MIP_NEAREST;
        texturedrect(c, 0, 0, static_cast<float>(k.size), static_cast<float>(k.size));
        EXPECT_EQ(c.at(0, 0), k.level) << k.size;
    }
    // Without mipmapping level 0 is used however small.
    Canvas c(16, 16);
    usetexture(c.state, &m.t);
    texturedrect(c, 0, 0, 2, 2);
    EXPECT_EQ(c.at(0, 0), RED);
}

TEST(Raster, TwoPassTrilinearAddsUpToTheBlendOfTwoLevels)
{
    // At 3 pixels for 8 texels the level of detail is log2(8/3) = 1.415:
    // 58.5% of level 1 (green) and 41.5% of level 2 (blue).
    MipTexture m;
    Canvas c(8, 8);
    usetexture(c.state, &m.t);
    TexUnit& u = c.state.units[0];
    u.mip = MIP_NEAREST;
    u.lodblend = true;
    u.rgbfunc = u.alphafunc = F_BLENDLOCAL;
    u.rgbfactor = u.alphafactor = K_LODFRACTION;
    texturedrect(c, 0, 0, 3, 3);
    c.state.srcblend = B_ONE;
    c.state.dstblend = B_ONE;
    u.rgbfactor = u.alphafactor = K_ONEMINUSLODFRACTION;
    texturedrect(c, 0, 0, 3, 3);
    const uint32_t v = c.at(1, 1);
    EXPECT_EQ(v >> 16, 0u);
    EXPECT_NEAR(static_cast<double>(v >> 8 & 255), 255 * 0.585, 12);
    EXPECT_NEAR(static_cast<double>(v & 255), 255 * 0.415, 12);
}

TEST(Raster, TwoUnitsSplitByParityBlendByTheFraction)
{
    // Unit 1 holds the odd levels and feeds unit 0, which holds the even ones.
    MipTexture m;
    Canvas c(8, 8);
    usetexture(c.state, &m.t);
    for (int i = 0; i < 2; i++) {
        TexUnit& u = c.state.units[i];
        u.texture = &m.t;
        u.mip = MIP_NEAREST;
        u.lodblend = true;
        u.levelmask = i == 0 ? 1 : 2;
    }
    c.state.units[0].rgbfunc = c.state.units[0].alphafunc = F_BLEND;
    c.state.units[0].rgbfactor = c.state.units[0].alphafactor = K_LODFRACTION;
    // Both units take the same coordinates.
    auto both = [](Vertex v) {
        v.s[1] = v.s[0];
        v.t[1] = v.t[0];
        return v;
    };
    quad(c, both(vtx(0, 0, 0xFFFFFFFF, 0, 1, 0, 0)), both(vtx(3, 0, 0xFFFFFFFF, 0, 1, 1, 0)),
         both(vtx(3, 3, 0xFFFFFFFF, 0, 1, 1, 1)), both(vtx(0, 3, 0xFFFFFFFF, 0, 1, 0, 1)));
    const uint32_t v = c.at(1, 1);
    EXPECT_EQ(v >> 16, 0u);
    EXPECT_NEAR(static_cast<double>(v >> 8 & 255), 255 * 0.585, 12);
    EXPECT_NEAR(static_cast<double>(v & 255), 255 * 0.415, 12);
}

// ---- the fragment tests and the blend ----------------------------------------------------------

TEST(Raster, ChromaKeyAndAlphaTestDropFragments)
{
    const std::vector<uint8_t> bytes = texture565(2, 1, {0x0000, 0xF800});
    Texture t;
    t.format = TEX_565;
    t.width = 2;
    t.height = 1;
    t.texels[0] = bytes.data();
    Canvas c(4, 1);
    const uint32_t white = 0xFFFFFFFF;
    clear(c.target, c.state, &white, nullptr);
    usetexture(c.state, &t);
    c.state.chromakey = true;
    c.state.chromacolour = 0xFF000000;   // alpha is not compared
    texturedrect(c, 0, 0, 4, 1);
    EXPECT_EQ(c.at(0, 0), WHITE);
    EXPECT_EQ(c.at(3, 0), RED);

    Canvas d(2, 1);
    d.state.alphafunc = CMP_GEQUAL;
    d.state.alpharef = 0x80;
    drawpoint(d.target, d.state, vtx(0.5f, 0.5f, 0x7FFF0000));
    drawpoint(d.target, d.state, vtx(1.5f, 0.5f, 0x80FF0000));
    EXPECT_EQ(d.at(0, 0), BLACK);
    EXPECT_EQ(d.at(1, 0), RED);
}

// A repeatable run of numbers, and coordinates drawn from it.
struct Draws {
    uint32_t seed;
    uint32_t next()
    {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    }
    float coordinate(float lo, float hi) { return lo + (hi - lo) * static_cast<float>(next() & 0xFFFF) / 65536.0f; }
};

// A 16 x 16 texture of few distinct texels, so that a key matches often,
// over a palette of greys.
struct FewTexels {
    std::vector<uint8_t> texels;
    uint32_t palette[256];
    Texture texture;
    FewTexels(TexFormat format, size_t bytes, Draws& draws) : texels(bytes)
    {
        for (uint8_t& b : texels)
            b = static_cast<uint8_t>(draws.next() % 3 * 0x55);
        for (uint32_t i = 0; i < 256; i++)
            palette[i] = i * 0x010101u;
        texture.format = format;
        texture.width = texture.height = 16;
        texture.texels[0] = texels.data();
        texture.palette = palette;
    }
};

// Colour and depth buffers of a pattern: what a draw keeps of them and what
// it blends over shows.
void patternbuffers(Canvas& c)
{
    for (size_t i = 0; i < c.colour.size(); i++) {
        c.colour[i] = static_cast<uint16_t>(i * 40503u);
        c.depth[i] = static_cast<uint16_t>(i * 2654435761u >> 16);
    }
}

// The general pipeline made to run for a modulated (or, untextured, plain)
// draw by a combine that adds nothing: 0 * other + local.
void throughgeneral(State& s, bool textured)
{
    if (textured) {
        s.units[0].rgbfunc = F_SCALEOTHER_ADDLOCAL;
        s.units[0].rgbfactor = K_ZERO;
    } else {
        s.colour.func = F_SCALEOTHER_ADDLOCAL;
    }
}

// A triangle drawn as it is, by the general pipeline, and with rows drawn
// eight pixels at a time; then the first and the last canvas hold what the
// general one holds.
void drawthrice(Canvas& drawn, Canvas& general, Canvas& eight, const Vertex (&v)[3])
{
    for (Canvas* c : {&drawn, &general})
        drawtriangle(c->target, c->state, v[0], v[1], v[2]);
    const EightWide narrow;
    drawtriangle(eight.target, eight.state, v[0], v[1], v[2]);
}

void expectalike(const Canvas& drawn, const Canvas& general, const Canvas& eight)
{
    EXPECT_EQ(drawn.colour, general.colour);
    EXPECT_EQ(drawn.depth, general.depth);
    EXPECT_EQ(eight.colour, general.colour);
    EXPECT_EQ(eight.depth, general.depth);
}

// A corner further off than an int reaches is held to the buffer's far side
// before it becomes a row or a column: the rows toward it are drawn to the
// clip's edge, whichever side it is on, and in every path alike.
TEST(Raster, CornersBeyondAnIntsReachClipLikeAnyOther)
{
    struct Case {
        const char* name;
        Vertex a, b, c;
        int covered;
    };
    const Case cases[] = {
        {"far right", vtx(0, 0), vtx(1e30f, 4), vtx(0, 8), 64},
        {"far left", vtx(8, 0), vtx(-1e30f, 4), vtx(8, 8), 64},
        {"far above and below", vtx(0, -1e30f), vtx(8, -1e30f), vtx(0, 1e30f), 32},
        {"wholly off to the left", vtx(-1e30f, 0), vtx(-2e30f, 3), vtx(-1e30f, 3), 0},
        {"wholly below", vtx(0, 1e30f), vtx(8, 2e30f), vtx(0, 3e30f), 0},
    };
    for (const Case& k : cases) {
        Canvas drawn(8, 8), general(8, 8), eight(8, 8);
        throughgeneral(general.state, false);
        const Vertex v[3] = {k.a, k.b, k.c};
        drawthrice(drawn, general, eight, v);
        EXPECT_EQ(general.count(WHITE), k.covered) << k.name;
        expectalike(drawn, general, eight);
    }
}

// A keyed, modulated texture draws as the general pipeline draws it: the
// general one is made to run by a first unit that adds nothing (0 * other + local).
TEST(Raster, KeyedModulateDrawsWhatTheGeneralPipelineDraws)
{
    struct Case {
        const char* name;
        TexFormat format;
        bool bilinear;
        Compare alphafunc;
        bool translucent;
        bool clamped = false;
    };
    const Case cases[] = {
        {"8-bit filtered, alpha test, blended", TEX_P8, true, CMP_GEQUAL, true},
        {"8-bit point sampled", TEX_P8, false, CMP_ALWAYS, false},
        {"8-bit filtered, clamped, alpha test", TEX_P8, true, CMP_LESS, false, true},
        {"565 filtered", TEX_565, true, CMP_ALWAYS, false},
        {"565 point sampled, clamped, alpha test, blended", TEX_565, false, CMP_GREATER, true, true},
        {"4444 point sampled, alpha test", TEX_4444, false, CMP_GREATER, true},
        {"4444 filtered, clamped, blended", TEX_4444, true, CMP_ALWAYS, true, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Draws draws{3};
        const FewTexels few(k.format, 16 * 16 * 2, draws);
        const Texture& t = few.texture;
        Canvas keyed(40, 30), general(40, 30), eight(40, 30);
        for (Canvas* c : {&keyed, &general, &eight}) {
            State& s = c->state;
            s.units[0].texture = &t;
            s.units[0].bilinearmin = s.units[0].bilinearmag = k.bilinear;
            s.units[0].wraps = s.units[0].wrapt = !k.clamped;
            s.colour = Combine{F_SCALEOTHER, K_LOCAL, SRC_ITERATED, SRC_TEXTURE, false};
            s.alpha = s.colour;
            s.chromakey = true;
            s.chromacolour = texel(t, 0, 0, 0);
            s.alphafunc = k.alphafunc;
            s.alpharef = 0x60;
            s.depthmode = DEPTH_W;
            s.depthfunc = CMP_LEQUAL;
            s.depthmask = true;
            s.dither = true;
            if (k.translucent) {
                s.srcblend = B_SRCALPHA;
                s.dstblend = B_ONEMINUSSRCALPHA;
            }
            for (size_t i = 0; i < c->colour.size(); i++)
                c->colour[i] = static_cast<uint16_t>(i * 40503u);
        }
        general.state.units[0].rgbfunc = F_SCALEOTHER_ADDLOCAL;
        general.state.units[0].rgbfactor = K_ZERO;
        for (int i = 0; i < 40; i++) {
            Vertex v[3];
            for (Vertex& p : v) {
                p = vtx(draws.coordinate(-5, 45), draws.coordinate(-5, 35), draws.next() << 8 | 0x40000000u, 0,
                        draws.coordinate(0.05f, 1.5f), draws.coordinate(-1.5f, 2.5f), draws.coordinate(-1.5f, 2.5f));
            }
            drawthrice(keyed, general, eight, v);
        }
        expectalike(keyed, general, eight);
        EXPECT_LT(std::count(keyed.depth.begin(), keyed.depth.end(), 0xFFFF), 40 * 30) << "nothing was drawn";
    }
}

// Triangles a pixel or three across, whose rows are mostly one to three
// pixels wide (as the figures far off are drawn), draw as the general
// pipeline draws them in every state the batched rows take: each texel
// format and untextured, filtered or not, keyed and alpha-tested, blended,
// dithered, z- or w-buffered and biased, of one colour or shaded.
TEST(Raster, NarrowRowsDrawWhatTheGeneralPipelineDraws)
{
    struct Case {
        const char* name;
        TexFormat format;
        bool untextured, bilinear, keyed;
        Compare alphafunc;
        bool translucent, dither, zbuffer, flat, clamped;
        Compare depthfunc;
        int depthbias;
        bool depthmask;
    };
    const Case cases[] = {
        {"8-bit filtered, blended, dithered, one colour", TEX_P8, false, true, false, CMP_ALWAYS, true, true, false,
         true, false, CMP_LEQUAL, 0, true},
        {"8-bit filtered, keyed, alpha-tested, blended, one colour", TEX_P8, false, true, true, CMP_GEQUAL, true, true,
         false, true, false, CMP_LEQUAL, 0, true},
        {"8-bit point sampled, clamped, shaded, z-buffered, biased", TEX_P8, false, false, false, CMP_ALWAYS, false,
         false, true, false, true, CMP_LESS, -300, true},
        {"8-bit filtered, keyed, opaque, shaded, no depth writes", TEX_P8, false, true, true, CMP_ALWAYS, false, true,
         false, false, false, CMP_GEQUAL, 30000, false},
        {"8-bit filtered, clamped, w biased, not equal", TEX_P8, false, true, false, CMP_LESS, true, true, false,
         false, true, CMP_NOTEQUAL, 700, true},
        {"565 filtered, blended, dithered, shaded", TEX_565, false, true, false, CMP_ALWAYS, true, true, false, false,
         false, CMP_LEQUAL, 0, true},
        {"565 point sampled, keyed, alpha-tested, clamped, z-buffered", TEX_565, false, false, true, CMP_GREATER, true,
         false, true, true, true, CMP_LEQUAL, 9000, true},
        {"4444 filtered, blended, dithered, one colour", TEX_4444, false, true, false, CMP_ALWAYS, true, true, false,
         true, false, CMP_LESS, 0, true},
        {"4444 point sampled, keyed, alpha-tested, shaded", TEX_4444, false, false, true, CMP_GEQUAL, true, false,
         false, false, false, CMP_LEQUAL, 0, true},
        {"untextured, blended, dithered, one colour", TEX_565, true, false, false, CMP_ALWAYS, true, true, false, true,
         false, CMP_LEQUAL, 0, true},
        {"untextured, alpha-tested, shaded, z-buffered, biased", TEX_565, true, false, false, CMP_LESS, true, true,
         true, false, false, CMP_GEQUAL, 9000, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Draws draws{5};
        // Keyed, few distinct texels, so that the key matches often.
        std::vector<uint8_t> texels(16 * 16 * 2);
        for (uint8_t& b : texels)
            b = static_cast<uint8_t>(k.keyed ? draws.next() % 3 * 0x55 : draws.next());
        uint32_t palette[256];
        for (uint32_t& c : palette)
            c = draws.next() * 2654435761u;
        Texture t;
        t.format = k.format;
        t.width = t.height = 16;
        t.texels[0] = texels.data();
        t.palette = palette;
        Canvas narrow(40, 30), general(40, 30), eight(40, 30);
        for (Canvas* c : {&narrow, &general, &eight}) {
            State& s = c->state;
            setlook(s, &t,
                    {k.untextured, k.bilinear, !k.clamped, k.zbuffer, k.depthfunc, k.depthbias, k.depthmask, k.dither,
                     k.translucent});
            s.chromakey = k.keyed;
            s.chromacolour = texel(t, 0, 0, 0);
            s.alphafunc = k.alphafunc;
            s.alpharef = 0x60;
            patternbuffers(*c);
        }
        throughgeneral(general.state, !k.untextured);
        for (int i = 0; i < 400; i++) {
            const float cx = draws.coordinate(-3, 43), cy = draws.coordinate(-3, 33);
            // One to five pixels across, a row or a few down.
            const float across = i % 3 == 0 ? 0.8f : i % 3 == 1 ? 1.6f : 2.6f, down = i % 4 == 0 ? 0.7f : 2.5f;
            const float oow = draws.coordinate(0.05f, 1.5f);
            Vertex v[3];
            for (Vertex& p : v) {
                p = vtx(cx + draws.coordinate(-across, across), cy + draws.coordinate(-down, down),
                        0xFF000000u | draws.next(), draws.coordinate(-20000, 90000), oow * draws.coordinate(0.9f, 1.1f),
                        draws.coordinate(-1.5f, 2.5f), draws.coordinate(-1.5f, 2.5f));
                if (i % 5 == 0) {
                    p.x = std::floor(p.x) + 0.5f;
                    p.y = std::floor(p.y) + 0.5f;
                }
                // Colours outside 0..255 are clamped.
                p.r = draws.coordinate(-40, 300);
                p.a = draws.coordinate(-40, 300);
                if (k.flat && &p != v) {
                    p.r = v[0].r;
                    p.g = v[0].g;
                    p.b = v[0].b;
                    p.a = v[0].a;
                }
            }
            drawthrice(narrow, general, eight, v);
        }
        expectalike(narrow, general, eight);
        int changed = 0;
        for (size_t i = 0; i < narrow.colour.size(); i++)
            changed += narrow.colour[i] != static_cast<uint16_t>(i * 40503u);
        EXPECT_GT(changed, 30) << "too little was drawn";
    }
}

// Untextured, the key compares the colour combine's other input: the
// constant colour drops every fragment or none; the iterated one, some.
// A w-buffer that is tested and written, over a colour buffer of a pattern:
// what a draw keeps of the buffer and what it blends over shows.
void overpattern(Canvas& c, Compare depthfunc)
{
    c.state.depthmode = DEPTH_W;
    c.state.depthfunc = depthfunc;
    c.state.depthmask = true;
    for (size_t i = 0; i < c.colour.size(); i++)
        c.colour[i] = static_cast<uint16_t>(i * 40503u);
}

TEST(Raster, KeyedGouraudDrawsWhatTheGeneralPipelineDraws)
{
    struct Case {
        const char* name;
        Source other;
        uint32_t constant, key;
    };
    const Case cases[] = {
        {"constant, missed", SRC_CONSTANT, 0xFF102030, 0x000000},
        {"constant, matched", SRC_CONSTANT, 0x80102030, 0x102030},
        {"no texture, matched", SRC_TEXTURE, 0xFF102030, 0x000000},
        {"no texture, missed", SRC_TEXTURE, 0xFF102030, 0x102030},
        {"iterated", SRC_ITERATED, 0xFF102030, 0xFF0000},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Canvas keyed(24, 16), general(24, 16);
        for (Canvas* c : {&keyed, &general}) {
            State& s = c->state;
            s.colour = Combine{F_LOCAL, K_ZERO, SRC_ITERATED, k.other, false};
            s.alpha = Combine{F_LOCAL, K_ZERO, SRC_ITERATED, SRC_CONSTANT, false};
            s.constant = k.constant;
            s.chromakey = true;
            s.chromacolour = k.key;
            s.srcblend = B_SRCALPHA;
            s.dstblend = B_ONEMINUSSRCALPHA;
            overpattern(*c, CMP_LESS);
        }
        general.state.colour.func = F_SCALEOTHER_ADDLOCAL;   // 0 * other + local
        // A red half, so the iterated key matches there, and a shaded one.
        const Vertex a = vtx(0, 0, 0xC0FF0000, 0, 0.5f), b = vtx(24, 0, 0x80FF0000, 0, 0.5f),
                     c = vtx(0, 16, 0xFFFF0000, 0, 0.5f), d = vtx(24, 16, 0xFF40C0FF, 0, 0.5f);
        for (Canvas* canvas : {&keyed, &general}) {
            drawtriangle(canvas->target, canvas->state, a, b, c);
            drawtriangle(canvas->target, canvas->state, c, b, d);
        }
        EXPECT_EQ(keyed.colour, general.colour);
        EXPECT_EQ(keyed.depth, general.depth);
    }
}

// Plain colour under an alpha test (shadows drawn in the state keyed
// sprites leave) draws as the general pipeline draws it, however wide the
// rows go: shaded and of one colour, translucent or written as it is.
TEST(Raster, AlphaTestedGouraudDrawsWhatTheGeneralPipelineDraws)
{
    struct Case {
        const char* name;
        Compare alphafunc;
        uint8_t alpharef;
        bool flat, translucent, dither;
    };
    const Case cases[] = {
        {"shaded, at least", CMP_GEQUAL, 0x90, false, true, true},
        {"shaded, below, written as it is", CMP_LESS, 0x90, false, false, false},
        {"one colour, passing", CMP_GEQUAL, 0x40, true, true, true},
        {"one colour, failing", CMP_GREATER, 0xA0, true, true, true},
        {"one colour, equal", CMP_EQUAL, 0x80, true, true, false},
    };
    for (const Case& k : cases) {
        for (int width = 0; width < 3; width++) {
            SCOPED_TRACE(std::string(k.name) + (width == 0 ? ", 8 wide" : width == 1 ? ", 16 wide" : ", widest"));
            std::optional<EightWide> eight;
            std::optional<SixteenWide> sixteen;
            if (width == 0)
                eight.emplace();
            if (width == 1)
                sixteen.emplace();
            Canvas tested(45, 20), general(45, 20);
            for (Canvas* c : {&tested, &general}) {
                State& s = c->state;
                s.colour = Combine{F_LOCAL, K_ZERO, SRC_ITERATED, SRC_CONSTANT, false};
                s.alpha = s.colour;
                s.alphafunc = k.alphafunc;
                s.alpharef = k.alpharef;
                if (k.translucent) {
                    s.srcblend = B_SRCALPHA;
                    s.dstblend = B_ONEMINUSSRCALPHA;
                }
                s.dither = k.dither;
                overpattern(*c, CMP_LEQUAL);
            }
            general.state.colour.func = F_SCALEOTHER_ADDLOCAL;   // 0 * other + local
            Draws draws{7};
            for (int n = 0; n < 12; n++) {
                const uint32_t one = 0x80A06040u;
                auto corner = [&] {
                    const uint32_t argb = k.flat ? one : draws.next() | 0x00101010u;
                    return vtx(draws.coordinate(-4, 49), draws.coordinate(-4, 24), argb, 0,
                               draws.coordinate(0.2f, 1.0f));
                };
                const Vertex a = corner(), b = corner(), c = corner();
                for (Canvas* canvas : {&tested, &general})
                    drawtriangle(canvas->target, canvas->state, a, b, c);
            }
            EXPECT_EQ(tested.colour, general.colour);
            EXPECT_EQ(tested.depth, general.depth);
        }
    }
}

TEST(Raster, BlendPairs)
{
    // Source red at alpha 1/2 (0x80) over a grey 0x808080 buffer.
    struct Case {
        Blend src, dst;
        uint32_t expect;
    };
    const Case cases[] = {
        {B_SRCALPHA, B_ONEMINUSSRCALPHA, 0xBF3F3F},   // over
        {B_SRCALPHA, B_ONE, 0xFF8080},                // additive
        {B_ZERO, B_ONEMINUSSRCALPHA, 0x3F3F3F},       // darkening
        {B_DSTCOLOUR, B_ZERO, 0x800000},              // multiplying
        {B_ONE, B_ZERO, 0xFF0000},
    };
    for (const Case& k : cases) {
        Canvas c(1, 1);
        const uint32_t grey = 0xFF808080;
        clear(c.target, c.state, &grey, nullptr);
        c.state.srcblend = k.src;
        c.state.dstblend = k.dst;
        drawpoint(c.target, c.state, vtx(0.5f, 0.5f, 0x80FF0000));
        const uint32_t v = c.at(0, 0);
        for (int shift : {16, 8, 0})
            EXPECT_NEAR(static_cast<int>(v >> shift & 255), static_cast<int>(k.expect >> shift & 255), 9)
                << k.src << " " << k.dst << " channel " << shift;
    }
}

TEST(Raster, TableFogByW)
{
    EXPECT_FLOAT_EQ(fogtablew(0), 1.0f);
    EXPECT_FLOAT_EQ(fogtablew(3), 1.6f);
    EXPECT_FLOAT_EQ(fogtablew(4), 2.0f);
    EXPECT_FLOAT_EQ(fogtablew(63), 262144.0f / 5.0f);
    // A table rising 0, 4, 8, ... : at w = 2 (entry 4) the share is 16 / 255.
    Canvas c(3, 1);
    c.state.fog = true;
    for (int i = 0; i < 64; i++)
        c.state.fogtable[i] = static_cast<uint8_t>(i * 4);
    c.state.fogtable[63] = 255;
    c.state.fogcolour = 0xFFFFFFFF;
    drawpoint(c.target, c.state, vtx(0.5f, 0.5f, 0xFF000000, 0, 1.0f / 2.0f));
    drawpoint(c.target, c.state, vtx(1.5f, 0.5f, 0xFF000000, 0, 1.0f / 60000.0f));
    drawpoint(c.target, c.state, vtx(2.5f, 0.5f, 0xFF000000, 0, 1.0f));
    EXPECT_NEAR(static_cast<int>(c.at(0, 0) >> 8 & 255), 16, 4);
    EXPECT_EQ(c.at(1, 0), WHITE);
    EXPECT_EQ(c.at(2, 0), BLACK);
}

TEST(Raster, DitherSpreadsAShadeBetweenTwoLevels)
{
    // 0x86 lies three quarters of the way from the 5-bit level 16 (0x84)
    // to 17 (0x8C): dithered, three pixels in four take the upper one.
    Canvas plain(4, 4), dithered(4, 4);
    dithered.state.dither = true;
    for (Canvas* c : {&plain, &dithered})
        quad(*c, vtx(0, 0, 0xFF860000), vtx(4, 0, 0xFF860000), vtx(4, 4, 0xFF860000), vtx(0, 4, 0xFF860000));
    EXPECT_EQ(plain.count(0x840000), 16);
    const int high = dithered.count(0x8C0000), low = dithered.count(0x840000);
    EXPECT_EQ(high + low, 16);
    EXPECT_EQ(high, 12);
}

TEST(Raster, LinesPointsAndAntialiasedEdges)
{
    Canvas c(8, 8);
    drawline(c.target, c.state, vtx(0.5f, 0.5f, 0xFFFF0000), vtx(7.5f, 7.5f, 0xFF0000FF));
    for (int i = 0; i < 8; i++)
        EXPECT_NE(c.at(i, i), BLACK) << i;
    EXPECT_EQ(c.at(0, 0), RED);
    EXPECT_EQ(c.at(7, 7), BLUE);
    EXPECT_EQ(c.count(BLACK), 56);

    // An antialiased edge adds partly covered pixels beside the hard edge.
    Canvas hard(16, 16), soft(16, 16);
    soft.state.srcblend = B_SRCALPHA;
    soft.state.dstblend = B_ONEMINUSSRCALPHA;
    drawtriangle(hard.target, hard.state, vtx(0, 0), vtx(16, 0), vtx(0, 13.3f));
    drawaatriangle(soft.target, soft.state, vtx(0, 0), vtx(16, 0), vtx(0, 13.3f), false, true, false);
    int partial = 0;
    for (int y = 0; y < 16; y++)
        for (int x = 0; x < 16; x++) {
            const uint32_t v = soft.at(x, y);
            if (hard.at(x, y) == WHITE) {
                EXPECT_EQ(v, WHITE) << x << "," << y;
            }
            partial += v != WHITE && v != BLACK;
        }
    EXPECT_GT(partial, 8);
}

// Lines, hard and soft, draw on the shading path of their state what the
// general pipeline draws: it is made to run by a combine that adds nothing
// (0 * other + local), and its blend by a fog that adds nothing.
TEST(Raster, LinesDrawWhatTheGeneralPipelineDraws)
{
    struct Case {
        const char* name;
        TexFormat format;
        bool textured, bilinear, keyed, translucent;
        Compare alphafunc;
        DepthMode depthmode;
    };
    const Case cases[] = {
        {"4444 point sampled, blended (the markings)", TEX_4444, true, false, false, true, CMP_ALWAYS, DEPTH_W},
        {"8-bit filtered, keyed, alpha test, blended", TEX_P8, true, true, true, true, CMP_GEQUAL, DEPTH_W},
        {"565 filtered, z-buffered", TEX_565, true, true, false, false, CMP_ALWAYS, DEPTH_Z},
        {"1555 point sampled, alpha test", TEX_1555, true, false, false, true, CMP_GREATER, DEPTH_OFF},
        {"8888 filtered, blended", TEX_8888, true, true, false, true, CMP_ALWAYS, DEPTH_W},
        {"Gouraud, blended", TEX_565, false, false, false, true, CMP_ALWAYS, DEPTH_W},
        {"Gouraud, alpha test", TEX_565, false, false, false, false, CMP_LESS, DEPTH_Z},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Draws draws{17};
        const FewTexels few(k.format, 16 * 16 * 4, draws);
        const Texture& t = few.texture;
        Canvas fast(40, 30), general(40, 30), eight(40, 30);
        for (Canvas* c : {&fast, &general, &eight}) {
            State& s = c->state;
            if (k.textured) {
                s.units[0].texture = &t;
                s.units[0].bilinearmin = s.units[0].bilinearmag = k.bilinear;
                s.units[0].wraps = s.units[0].wrapt = true;
                s.colour = Combine{F_SCALEOTHER, K_LOCAL, SRC_ITERATED, SRC_TEXTURE, false};
            } else {
                s.colour = Combine{F_LOCAL, K_ZERO, SRC_ITERATED, SRC_CONSTANT, false};
            }
            s.alpha = s.colour;
            s.chromakey = k.keyed;
            s.chromacolour = texel(t, 0, 0, 0);
            s.alphafunc = k.alphafunc;
            s.alpharef = 0x60;
            s.depthmode = k.depthmode;
            s.depthfunc = CMP_LEQUAL;
            s.depthmask = true;
            s.dither = true;
            if (k.translucent) {
                s.srcblend = B_SRCALPHA;
                s.dstblend = B_ONEMINUSSRCALPHA;
            }
            patternbuffers(*c);
        }
        throughgeneral(general.state, k.textured);
        general.state.fog = true;   // a table of zeros: no fog, but the general blend
        for (int i = 0; i < 40; i++) {
            Vertex v[2];
            for (Vertex& p : v) {
                p = vtx(draws.coordinate(-5, 45), draws.coordinate(-5, 35), draws.next() << 8 | 0x40000000u,
                        draws.coordinate(0, 65535), draws.coordinate(0.05f, 1.5f), draws.coordinate(-1.5f, 2.5f),
                        draws.coordinate(-1.5f, 2.5f));
                p.a = draws.coordinate(-40, 300);
            }
            for (Canvas* c : {&fast, &general, &eight}) {
                const bool wide = drawwide(c != &eight);
                if (i % 3)
                    drawaaline(c->target, c->state, v[0], v[1]);
                else
                    drawline(c->target, c->state, v[0], v[1]);
                drawwide(wide);
            }
        }
        EXPECT_EQ(fast.colour, general.colour);
        EXPECT_EQ(fast.depth, general.depth);
        EXPECT_EQ(eight.colour, general.colour);
        EXPECT_EQ(eight.depth, general.depth);
        Canvas untouched(40, 30);
        for (size_t i = 0; i < untouched.colour.size(); i++)
            untouched.colour[i] = static_cast<uint16_t>(i * 40503u);
        EXPECT_NE(fast.colour, untouched.colour) << "nothing was drawn";
    }
}

// A soft line through the buffers' first and last pixels reads and writes
// them as they are, not their neighbours: each has a neighbour whose depth
// would refuse the line and a colour of its own to blend over. The line's
// steps are a pixel apart, so that no two fall in one column.
TEST(Raster, SoftLinesReachTheBuffersFirstAndLastPixels)
{
    Canvas fast(8, 4), general(8, 4);
    for (Canvas* c : {&fast, &general}) {
        State& s = c->state;
        s.colour = Combine{F_LOCAL, K_ZERO, SRC_ITERATED, SRC_CONSTANT, false};
        s.alpha = s.colour;
        s.depthmode = DEPTH_W;
        s.depthfunc = CMP_LEQUAL;
        s.depthmask = true;
        s.srcblend = B_SRCALPHA;
        s.dstblend = B_ONEMINUSSRCALPHA;
        const size_t last = c->colour.size() - 1;
        c->depth[0] = c->depth[last] = 0xFFFF;
        c->depth[1] = c->depth[last - 1] = 0;
        c->colour[0] = 0xF800;
        c->colour[1] = 0x07E0;
        c->colour[last - 1] = 0x001F;
        c->colour[last] = 0xFFE0;
    }
    throughgeneral(general.state, false);
    general.state.fog = true;   // a table of zeros: no fog, but the general blend
    for (Canvas* c : {&fast, &general})
        drawaaline(c->target, c->state, vtx(0.2f, 0.5f, 0xC080FF40u, 0, 0.01f), vtx(7.2f, 3.5f, 0xC040C0FFu, 0, 0.01f));
    EXPECT_EQ(fast.colour, general.colour);
    EXPECT_EQ(fast.depth, general.depth);
    EXPECT_NE(fast.colour[0], 0xF800) << "the first pixel was not drawn";
    EXPECT_NE(fast.colour.back(), 0xFFE0) << "the last pixel was not drawn";
}

// ---- golden images ---------------------------------------------------------------------------

// One small scene per feature, kept as text (one row of 565 values in hex
// per line) under golden/; VAROVM_UPDATE_GOLDEN=1 writes them anew. A
// pixel matches when no channel is off by more than 8.
void expectgolden(const Canvas& c, const std::string& name)
{
    const std::string path = std::string(VAROVM_RASTER_GOLDEN) + "/" + name + ".txt";
    std::ostringstream now;
    for (int y = 0; y < c.height; y++) {
        for (int x = 0; x < c.width; x++) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "%s%04x", x ? " " : "", c.colour[static_cast<size_t>(y) * c.width + x]);
            now << hex;
        }
        now << '\n';
    }
    const char* update = std::getenv("VAROVM_UPDATE_GOLDEN");
    if (update && std::string(update) == "1") {
        std::ofstream(path) << now.str();
        return;
    }
    std::ifstream in(path);
    ASSERT_TRUE(in) << "no golden " << path << " (VAROVM_UPDATE_GOLDEN=1 writes it)";
    int off = 0, worst = 0;
    for (int y = 0; y < c.height; y++)
        for (int x = 0; x < c.width; x++) {
            unsigned want = 0;
            ASSERT_TRUE(in >> std::hex >> want) << path << " ends early";
            const uint32_t a = from565(static_cast<uint16_t>(want)), b = c.at(x, y);
            int diff = 0;
            for (int shift : {16, 8, 0})
                diff = std::max(diff, std::abs(static_cast<int>(a >> shift & 255) - static_cast<int>(b >> shift & 255)));
            worst = std::max(worst, diff);
            off += diff > 8;
        }
    EXPECT_EQ(off, 0) << name << ": " << off << " pixels off by more than 8 (worst " << worst << ")\n" << now.str();
}

TEST(RasterGolden, GouraudTriangles)
{
    Canvas c(32, 32);
    drawtriangle(c.target, c.state, vtx(2, 3, 0xFFFF0000), vtx(30, 8, 0xFF00FF00), vtx(9, 29, 0xFF0000FF));
    drawtriangle(c.target, c.state, vtx(20, 20, 0xFFFFFF00), vtx(31, 31, 0xFF00FFFF), vtx(18, 31, 0xFFFF00FF));
    expectgolden(c, "gouraud");
}

std::vector<uint8_t> checker(int size)
{
    std::vector<uint16_t> v;
    for (int y = 0; y < size; y++)
        for (int x = 0; x < size; x++)
            v.push_back(((x / 2 + y / 2) & 1) ? 0xFFE0 : static_cast<uint16_t>(0x0010 + (x << 11)));
    std::vector<uint8_t> bytes;
    for (uint16_t p : v) {
        bytes.push_back(static_cast<uint8_t>(p));
        bytes.push_back(static_cast<uint8_t>(p >> 8));
    }
    return bytes;
}

TEST(RasterGolden, PerspectiveBilinearWrappedTexture)
{
    const std::vector<uint8_t> bytes = checker(16);
    Texture t;
    t.format = TEX_565;
    t.width = t.height = 16;
    t.texels[0] = bytes.data();
    Canvas c(32, 32);
    usetexture(c.state, &t);
    c.state.units[0].bilinearmin = c.state.units[0].bilinearmag = true;
    c.state.units[0].wraps = c.state.units[0].wrapt = true;
    quad(c, vtx(4, 30, 0xFFFFFFFF, 0, 1.0f, 0, 2), vtx(28, 30, 0xFFFFFFFF, 0, 1.0f, 2, 2),
         vtx(20, 4, 0xFFC0C0C0, 0, 0.25f, 2, 0), vtx(12, 4, 0xFFC0C0C0, 0, 0.25f, 0, 0));
    expectgolden(c, "depthcorrect");
}

TEST(RasterGolden, FoggedDepthTestedScene)
{
    Canvas c(32, 32);
    c.state.depthmode = DEPTH_W;
    c.state.depthfunc = CMP_LESS;
    c.state.depthmask = true;
    c.state.fog = true;
    for (int i = 0; i < 64; i++)
        c.state.fogtable[i] = static_cast<uint8_t>(std::min(255, i * 5));
    c.state.fogcolour = 0xFF8080C0;
    // Two crossing triangles at different depths.
    drawtriangle(c.target, c.state, vtx(0, 0, 0xFFFF0000, 0, 1.0f / 4), vtx(32, 4, 0xFFFF0000, 0, 1.0f / 400),
                 vtx(4, 32, 0xFFFF0000, 0, 1.0f / 4));
    drawtriangle(c.target, c.state, vtx(32, 0, 0xFF00FF00, 0, 1.0f / 300), vtx(30, 32, 0xFF00FF00, 0, 1.0f / 300),
                 vtx(0, 16, 0xFF00FF00, 0, 1.0f / 2));
    expectgolden(c, "fogdepth");
}

TEST(RasterGolden, TranslucentKeyedAndAntialiased)
{
    const std::vector<uint8_t> bytes = checker(8);
    Texture t;
    t.format = TEX_565;
    t.width = t.height = 8;
    t.texels[0] = bytes.data();
    Canvas c(32, 32);
    drawtriangle(c.target, c.state, vtx(0, 0, 0xFF2040FF), vtx(32, 0, 0xFF2040FF), vtx(0, 32, 0xFF2040FF));
    c.state.srcblend = B_SRCALPHA;
    c.state.dstblend = B_ONEMINUSSRCALPHA;
    drawaatriangle(c.target, c.state, vtx(6, 26, 0x90FFFFFF), vtx(16, 3, 0x90FFFFFF), vtx(29, 29, 0x90FFFFFF), true,
                   true, true);
    usetexture(c.state, &t);
    c.state.chromakey = true;
    c.state.chromacolour = 0xFFFFFF00;
    texturedrect(c, 18, 2, 30, 14);
    drawaaline(c.target, c.state, vtx(1, 30, 0xFFFFFFFF), vtx(30, 18, 0xFFFFFFFF));
    expectgolden(c, "translucent");
}

}  // namespace
