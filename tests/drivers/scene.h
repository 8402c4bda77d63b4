// One polygon-engine scene drawn in software and through a rendering driver,
// for the drivers' tests: a textured cube with a flat face, then an opaque
// flat quad, a colour-keyed textured quad beside the cube and a translucent
// quad across it, none of them interpenetrating.
//
// The palette holds only colours a 565 buffer shows exactly, and the
// software shadow table maps each colour to the one a card's half-alpha
// black leaves of it, so the two pictures differ only where the paths do:
// texture sampling and edges. Software puts polygon corners on whole pixels
// and its mapper places a texture's inner edges a few pixels from where a
// card does, so the cube and the keyed stripes differ little from the
// background they lie on.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "lib/core/fatal.h"
#include "lib/gfx/display.h"
#include "lib/gfx/palette.h"
#include "lib/gfx/polyfill.h"
#include "lib/gfx/shape.h"
#include "lib/gfx/wins.h"
#include "lib/korven/hal.h"
#include "lib/korven/korven.h"
#include "lib/core/memory.h"
#include "present/display.h"
#include "present/objwrite.h"
#include "present/polyengine.h"
#include "present/view.h"
#include "present/rig.h"
#include "scratchfile.h"

namespace scene {

// A driver's picture agrees with software's when, in 8 x 8 block means, no
// block differs by more than 12 in a channel and at most 3 % of the blocks
// by more than 4.
constexpr rig::Tolerance DRIVERTOLERANCE{12, 4, 3};

enum : uint8_t {
    BACKGROUND = 1,
    OPAQUE = 2,         // the flat quad
    FACE = 3,           // the cube's flat face
    STRIPE = 4,         // the keyed texture's stripes
    GRADIENT = 16,      // 64 entries: the cube's texture
    HALF = 128,         // + index: the colour under the translucent quad
    TRANSPARENT = 255,  // the software mapper's key
};

// 565 pixels as the window shows them: each channel widened by repeating its top bits.
inline uint32_t rgbfrom565(uint16_t p)
{
    const uint32_t r = p >> 11 & 31, g = p >> 5 & 63, b = p & 31;
    return (r << 3 | r >> 2) << 16 | (g << 2 | g >> 4) << 8 | (b << 3 | b >> 2);
}

inline uint32_t exact565(uint32_t rgb)
{
    return rgbfrom565(static_cast<uint16_t>(rgb565of(rgb)));
}

// Palette colours as 0x00RRGGBB.
inline std::vector<uint32_t> colours()
{
    std::vector<uint32_t> c(256, 0);
    c[BACKGROUND] = exact565(0x301890);
    c[OPAQUE] = exact565(0xC8B428);
    c[FACE] = exact565(0x503070);
    c[STRIPE] = exact565(0x4018A0);   // green a 1555 texel keeps exactly
    // The cube's gradient stays near the background: software places
    // polygon edges on whole pixels, a card does not.
    for (uint32_t i = 0; i < 64; i++) {
        const uint32_t r5 = 6 + i / 8, g6 = 6 + i / 4, b5 = 18 - i / 8;
        c[GRADIENT + i] = rgbfrom565(static_cast<uint16_t>(r5 << 11 | g6 << 5 | b5));
    }
    // Black at alpha 128 over a colour leaves 127/255 of each channel.
    for (int i = 1; i < HALF; i++) {
        uint32_t half = 0;
        for (int shift = 0; shift < 24; shift += 8) {
            const uint32_t v = (c[i] >> shift) & 0xFF;
            half |= ((v * 127 + 127) / 255) << shift;
        }
        c[HALF + i] = exact565(half);
    }
    return c;
}

inline uint32_t argb(uint8_t index)
{
    return 0xFF000000u | colours()[index];
}

// The cube's texture (each texel a palette index) and the keyed stripes.
inline uint8_t gradienttexel(int x, int y)
{
    return static_cast<uint8_t>(GRADIENT + (x + y) / 2);
}
inline uint8_t stripetexel(int x, int)
{
    return (x / 8) % 2 ? TRANSPARENT : STRIPE;
}

struct Textures {
    ShapeHeader* gradient = nullptr;   // software
    ShapeHeader* stripes = nullptr;
    TextureHandle gradientcard = 0;    // card
    TextureHandle stripescard = 0;
};

inline ShapeHeader* makeshape(int size, uint8_t (*texel)(int, int))
{
    ShapeHeader* s = createshape(size, size, 8, 0);
    if (s) {
        uint8_t* p = shapepixels(s);
        const int row = shaperowbytes(s);
        for (int y = 0; y < size; y++)
            for (int x = 0; x < size; x++)
                p[y * row + x] = texel(x, y);
    }
    return s;
}

// The gradient as 565, the stripes as 1555 with the transparent texels' alpha clear.
inline TextureHandle maketexture(int size, uint8_t (*texel)(int, int), bool keyed)
{
    const TextureHandle t = korven.KORVEN_talloc(size, size, keyed ? DRIVERFORMAT_1555 : DRIVERFORMAT_565, 0, 0);
    if (!t)
        return 0;
    const std::vector<uint32_t> c = colours();
    std::vector<uint16_t> pixels(size_t(size) * size);
    for (int y = 0; y < size; y++)
        for (int x = 0; x < size; x++) {
            const uint8_t i = texel(x, y);
            const uint32_t rgb = c[i];
            pixels[size_t(y) * size + x] =
                keyed ? static_cast<uint16_t>((i == TRANSPARENT ? 0 : 0x8000) | (rgb >> 19 & 31) << 10 |
                                              (rgb >> 11 & 31) << 5 | (rgb >> 3 & 31))
                      : static_cast<uint16_t>(rgb565of(rgb));
        }
    korven.KORVEN_tupdate(t, pixels.data(), nullptr);
    return t;
}

// The software display's palette and shadow tables.
inline void setsoftwarepalette()
{
    const std::vector<uint32_t> c = colours();
    uint8_t palette[768];
    for (int i = 0; i < 256; i++) {
        palette[3 * i] = uint8_t(c[i] >> 16);
        palette[3 * i + 1] = uint8_t(c[i] >> 8);
        palette[3 * i + 2] = uint8_t(c[i]);
    }
    setpalette(0, 256, palette);
    static uint8_t half[256];
    for (int i = 0; i < 256; i++)
        half[i] = uint8_t(i < HALF ? HALF + i : i);
    setshadowtable(half);
    settranslatetable(half);
}

// The states the scene draws with on a card: no depth buffer (the scene is
// drawn back to front), culling as software culls, point sampling, alpha
// blending, no dither.
inline void setcardstates()
{
    korven.KORVEN_setstate(DRIVERSTATE_BACKGROUNDCOLOUR, argb(BACKGROUND));
    korven.KORVEN_setstate(DRIVERSTATE_DEPTHBUFFER, 0);
    korven.KORVEN_setstate(DRIVERSTATE_DITHER, 0);
    korven.KORVEN_setstate(DRIVERSTATE_CULL, 1);
    korven.KORVEN_setstate(DRIVERSTATE_FILTER, 0);
    korven.KORVEN_setstate(DRIVERSTATE_SHADE, 1);
    korven.KORVEN_setstate(DRIVERSTATE_TEXTURECLAMP, 0);
    korven.KORVEN_setstate(DRIVERSTATE_TRANSPARENCY, 0);
    // Blending is ALPHA on korvfx1, BLENDMODE on the later drivers.
    korven.KORVEN_setstate(DRIVERSTATE_ALPHA, 0);
    korven.KORVEN_setstate(DRIVERSTATE_BLENDMODE, 0);
}

// Draws the scene into the back buffer through the polygon engine, in
// software (the display open at 8 bits) or on the card (use3dcard set).
inline void draw(bool card, const Textures& textures)
{
    const std::vector<uint8_t> bytes = writeobjectfile(sampleobjectcube());
    ObjectInstance* cube = loadobject(bytes.data(), bytes.size(), 1, 0);
    ASSERT_NE(cube, nullptr);
    for (int32_t i = 0; i < cube->materialcount; i++) {
        ObjectMaterial& m = cube->materials[i];
        m.drawmode = m.kind ? 1 : 0;
        m.shape = textures.gradient;
        m.texture = textures.gradientcard;
        m.colour = card ? argb(FACE) : 0xFF000000u | FACE;
    }
    for (int32_t q = 0; q < cube->meshes->polygoncount; q++) {
        PolygonRecord& p = cube->meshes->polygons[q];
        if (card) {
            float u[4], v[4];
            for (int k = 0; k < 4; k++) {
                u[k] = float(p.texel[k][0]) / 65536.0f / 64.0f;
                v[k] = float(p.texel[k][1]) / 65536.0f / 64.0f;
            }
            for (int k = 0; k < 4; k++) {
                p.card.u[k] = u[k];
                p.card.v[k] = v[k];
            }
        } else {
            for (auto& pair : p.texel) {
                pair[0] >>= 16;
                pair[1] >>= 16;
            }
        }
    }

    ASSERT_EQ(initpolyengine(100, 100, 1, card ? 0 : 1, 0), 1);
    ASSERT_EQ(ispolyengine3d(), card ? 1 : 0);
    // A narrow view of a far cube: the software mapper's affine texturing
    // strays little from the card's perspective-correct one.
    setview(0, 0, 640, 480, 2556);
    if (card) {
        setcardstates();
        korven.KORVEN_window(2);
        korven.KORVEN_clearwindow();
    } else {
        selectbackwindow();
        fillwindow(BACKGROUND);
    }

    resetpolyframe();
    ObjectMatrix placed;
    anglematrix(&placed, 40, 100, 0);
    placed.t[2] = 20.0f;
    addobject(cube, &placed);
    polyflush();

    // In front: the opaque quad, the keyed stripes, the translucent quad
    // over the cube; software sorts them by depth.
    ObjectMaterial opaque{}, stripes{}, glass{};
    opaque.colour = card ? argb(OPAQUE) : 0xFF000000u | OPAQUE;
    stripes.drawmode = 2;
    stripes.shape = textures.stripes;
    stripes.texture = textures.stripescard;
    glass.colour = 0x80000000u;
    PolygonRecord quads[3]{};
    const ObjectMaterial* materials[3] = {&opaque, &stripes, &glass};
    for (uint32_t q = 0; q < 3; q++) {
        quads[q].material = const_cast<ObjectMaterial*>(materials[q]);
        quads[q].count = 4;
        for (uint32_t k = 0; k < 4; k++)
            quads[q].point[k] = 4 * q + k;
        if (q == 1 && card) {
            // The software mapper spreads texels 1 to size - 2 over a whole-shape quad.
            const float lo = 1.0f / 32.0f, hi = 30.0f / 32.0f;
            const float u[4] = {lo, hi, hi, lo}, v[4] = {lo, lo, hi, hi};
            for (int k = 0; k < 4; k++) {
                quads[q].card.u[k] = u[k];
                quads[q].card.v[k] = v[k];
            }
        }
    }
    MeshNode group{};
    group.pointcount = 12;
    group.polygoncount = 3;
    group.polygons = quads;
    ProjectedPoint corners[12] = {
        {40, 300, 0.3f, 1},  {260, 300, 0.3f, 1},  {260, 440, 0.3f, 1},  {40, 440, 0.3f, 1},
        {432, 40, 0.2f, 1},  {608, 40, 0.2f, 1},   {608, 176, 0.2f, 1},  {432, 176, 0.2f, 1},
        {100, 200, 0.1f, 1}, {600, 200, 0.1f, 1},  {600, 280, 0.1f, 1},  {100, 280, 0.1f, 1},
    };
    uint8_t codes[12] = {};
    resetpolyframe();
    polyadd(&group, corners, codes, 0);
    polyflush();
    shutpolyengine();
    freeobject(cube);
}

// The card's back buffer as a frame, read through the host's lock.
inline rig::Frame readback()
{
    rig::Frame f;
    if (selectbackwindow() != 1)
        return f;
    const WindowRecord* w = getcurrentwindowrec();
    if (w->bpp == 16 && w->base) {
        f.width = w->width;
        f.height = w->height;
        f.pixels.resize(size_t(f.width) * f.height);
        for (int y = 0; y < f.height; y++)
            for (int x = 0; x < f.width; x++) {
                uint16_t p;
                std::memcpy(&p, w->base + w->rows[y] + w->columns[x], 2);
                f.at(x, y) = rgbfrom565(p);
            }
    }
    nullwindow();
    return f;
}

// The scene in software, as the 8-bit display shows it.
inline rig::Frame software()
{
    rig::startlibrary();
    rig::MemoryDisplay display;
    rig::Frame f;
    EXPECT_TRUE(display.open());
    const int card = use3dcard;
    use3dcard = 0;
    setsoftwarepalette();
    Textures t;
    t.gradient = makeshape(64, gradienttexel);
    t.stripes = makeshape(32, stripetexel);
    if (t.gradient && t.stripes)
        draw(false, t);
    pageflip();
    f = display.expected();
    freememadr(t.gradient);
    freememadr(t.stripes);
    display.close();
    use3dcard = card;
    return f;
}

// The scene through the driver the host has open, read from the back buffer.
inline rig::Frame throughcard()
{
    Textures t;
    t.gradientcard = maketexture(64, gradienttexel, false);
    t.stripescard = maketexture(32, stripetexel, true);
    EXPECT_NE(t.gradientcard, 0u);
    EXPECT_NE(t.stripescard, 0u);
    const int card = use3dcard;
    use3dcard = 1;
    draw(true, t);
    use3dcard = card;
    return readback();
}

// The scene through a driver of the install directory, opened and closed
// as the program does (full screen: a flip chain, else a window), read from
// the back buffer; a flip then shows that picture in the window.
inline rig::Frame throughdriver(const char* name, bool fullscreen = false)
{
    displaysettings.flags = fullscreen ? uint32_t{DISPLAYFLAG_FULLSCREEN} : 0u;
    displaysettings.pages = 2;
    rig::Frame f;
    EXPECT_EQ(KORVEN_setdriver(name), 1) << name;
    if (korven.KORVEN_is && korven.KORVEN_is() && inithal() == 1 && initgraphics(0, 0, 0) == 1) {
        EXPECT_EQ(displaysettings.state, GRAPHICS_DRIVER);
        f = throughcard();
        pageflip();
        rig::Frame shown;
        EXPECT_TRUE(waitfor([&] {
            return os::capturedframe(shown.pixels, shown.width, shown.height) && shown.width == f.width &&
                   shown.height == f.height && shown.pixels.size() == f.pixels.size() &&
                   [&] {
                       for (size_t i = 0; i < f.pixels.size(); i++)
                           if ((shown.pixels[i] & 0xFFFFFF) != f.pixels[i])
                               return false;
                       return true;
                   }();
        })) << name << ": the window never showed the frame";
    } else {
        ADD_FAILURE() << name << " did not open";
    }
    restoregraphics();
    restorehal();
    KORVEN_closedll();
    return f;
}

inline ::testing::AssertionResult agree(const rig::Frame& a, const rig::Frame& b, const std::string& what)
{
    if (a.width != 640 || a.height != 480 || b.width != 640 || b.height != 480)
        return ::testing::AssertionFailure() << what << ": no picture";
    const rig::GoldenResult r = rig::comparethumbnails(rig::thumbnail(a), rig::thumbnail(b), DRIVERTOLERANCE);
    if (r.match)
        return ::testing::AssertionSuccess();
    std::string ppm = what;
    for (char& ch : ppm)
        if (ch == ' ')
            ch = '-';
    ppm = scratchfile(ppm + ".ppm");
    rig::writeppm(b, ppm);
    return ::testing::AssertionFailure() << what << ": " << r.message << " (the picture is in " << ppm << ")";
}

// Each element of the scene shows: the background, the opaque quad, the
// keyed stripes with the background between them and the darkening glass.
inline void expectelements(const rig::Frame& f, const std::string& what)
{
    SCOPED_TRACE(what);
    if (f.width != 640 || f.height != 480)
        return;
    const std::vector<uint32_t> c = colours();
    EXPECT_EQ(f.at(600, 20), c[BACKGROUND]);
    EXPECT_EQ(f.at(60, 420), c[OPAQUE]);
    EXPECT_GT(rig::colourshare(f, 432, 40, 608, 176, c[STRIPE]), 0.3);
    EXPECT_GT(rig::colourshare(f, 432, 40, 608, 176, c[BACKGROUND]), 0.3);
    EXPECT_EQ(f.at(560, 240), c[HALF + BACKGROUND]);
}

}  // namespace scene
