// A 3D card for the texture tests: the driver entry table replaced by one that
// hands out textures, keeps what each upload carried, kills every texture at
// a reset, and records every draw with the texture selected for it.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "lib/core/memory.h"
#include "lib/gfx/shape.h"
#include "lib/gfx/shapewrite.h"
#include "lib/korven/dtexture.h"
#include "lib/korven/korven.h"
#include "present/display.h"
#include "present/texpages.h"

namespace texturecard {

// Fills the global driver entry table with lambdas that write to the vectors below, so a test runs
// ordinary drawing code and then reads what reached the driver. Building a Card saves the driver
// globals, empties the records and installs the lambdas; destroying it puts the globals back. A
// handle is an index plus one, so textures only grows while a card is in use. Draws copy their
// vertices and note the selected texture's state at that moment. The free functions at the end
// build pictures and banks to feed the code under test.
struct Texture {
    int32_t width, height, format, flags, miplevels;
    // Set on allocation and cleared by a reset; nothing sets it again, so code must allocate anew
    // after a reset.
    bool alive;
    // Counts only updates that carry pixels; a palette-only update leaves it unchanged.
    int uploads;
    std::vector<uint8_t> pixels;
    std::vector<uint8_t> palette;
};

struct Draw {
    char kind;            // 't', 'q', 'm'
    TextureHandle texture;
    // Worked out when the draw is recorded, so a later reset does not alter it.
    bool alive;           // the selected texture was alive (or none)
    std::vector<DriverVertex> vertices;
    int triangles;
};

inline std::vector<Texture> textures;   // handle h is textures[h - 1]
inline std::vector<Draw> draws;
inline TextureHandle selected;
inline std::vector<std::pair<int32_t, intptr_t>> states;

// Bytes of a texture's pixels: 4-bit paletted, 8-bit (paletted or
// intensity-alpha), 24 and 32-bit formats, the rest 16-bit.
inline size_t bytesof(int format, int32_t width, int32_t height)
{
    // Widened before multiplying so the product is not formed in 32 bits where size_t is wider. A
    // 64 by 64 picture has 4096 pixels: 2048 bytes at 4 bits, 16384 at 32 bits.
    const size_t pixels = size_t(width) * size_t(height);
    switch (format) {
    case DRIVERFORMAT_PAL4: return pixels / 2;
    case DRIVERFORMAT_PAL8:
    case DRIVERFORMAT_AI44: return pixels;
    case DRIVERFORMAT_RGB24: return pixels * 3;
    case DRIVERFORMAT_ARGB32: return pixels * 4;
    default: return pixels * 2;
    }
}

inline bool alive(TextureHandle h)
{
    // Handle 0 means no texture and counts as alive; testing it first also keeps h - 1 from
    // wrapping.
    return h == 0 || (h <= textures.size() && textures[h - 1].alive);
}

inline void draw(char kind, std::vector<DriverVertex> v, int triangles)
{
    draws.push_back({kind, selected, alive(selected), std::move(v), triangles});
}

class Card {
public:
    explicit Card(bool paletted = true)
    {
        // The globals must be saved before anything below overwrites them, since the destructor
        // restores from these copies.
        saved = korven;
        savedcard = use3dcard;
        savedtype = drivertype;
        savedabout = driverabout;
        textures.clear();
        draws.clear();
        states.clear();
        selected = 0;
        korven = DriverEntryTable{};
        korven.KORVEN_talloc = [](int32_t w, int32_t h, int32_t format, int32_t flags, int32_t mips) -> TextureHandle {
            textures.push_back({w, h, format, flags, mips, true, 0, {}, {}});
            // The size after the push is the new handle, so the first texture gets 1 and 0 stays
            // free for none.
            return textures.size();
        };
        korven.KORVEN_tupdate = [](TextureHandle t, const void* pixels, const void* palette) -> TextureHandle {
            // A failed expectation does not stop the call, so the range check below still guards
            // the index. A dead handle within range fails the test but has its data stored.
            EXPECT_TRUE(t > 0 && t <= textures.size() && textures[t - 1].alive) << "upload to a dead texture";
            if (t == 0 || t > textures.size())
                return t;
            Texture& tex = textures[t - 1];
            if (pixels) {
                const auto* p = static_cast<const uint8_t*>(pixels);
                tex.pixels.assign(p, p + bytesof(tex.format, tex.width, tex.height));
                tex.uploads++;
            }
            if (palette) {
                const auto* p = static_cast<const uint8_t*>(palette);
                // Reads 1024 bytes whatever the texture's format, so a 4-bit texture's palette
                // buffer must be that long too.
                tex.palette.assign(p, p + 1024);
            }
            return t;
        };
        korven.KORVEN_treset = []() -> int32_t {
            for (Texture& t : textures)
                t.alive = false;
            return 1;
        };
        korven.KORVEN_settexture = [](TextureHandle t) -> int32_t {
            // Not checked here: a dead handle shows up in the alive flag of the next draw.
            selected = t;
            return 1;
        };
        korven.KORVEN_setstate = [](int32_t key, intptr_t value) -> int32_t {
            states.emplace_back(key, value);
            return 1;
        };
        korven.KORVEN_drawtri = [](const DriverVertex* a, const DriverVertex* b, const DriverVertex* c) {
            draw('t', {*a, *b, *c}, 1);
        };
        korven.KORVEN_drawquad = [](const DriverVertex* a, const DriverVertex* b, const DriverVertex* c,
                                    const DriverVertex* d) { draw('q', {*a, *b, *c, *d}, 2); };
        korven.KORVEN_drawtrimesh = [](int32_t count, const DriverVertex* base, const int32_t* indices) {
            std::vector<DriverVertex> v;
            // Indices are expanded, so shared corners repeat: two triangles with indices 0 1 2 0 2
            // 3 record six vertices.
            for (int32_t i = 0; i < 3 * count; i++)
                v.push_back(base[indices[i]]);
            draw('m', v, count);
        };
        for (uint32_t& t : types)
            t = 1;
        about = DriverAbout{};
        about.numtexturetypes = 12;
        about.texturetypes = types;
        // Must follow the loop that sets every entry to 1, or the choice would be lost.
        types[2] = paletted ? 1 : 0;
        use3dcard = 1;
        drivertype = DRIVERTYPE_3DFX;
        // The global points into this object, and about points at its types array, so a Card must
        // stay in place while in use.
        driverabout = &about;
        DTEX_disable();
    }
    // Cards that overlap must end in reverse order of creation. The recorded vectors are left
    // alone and stay readable until the next Card clears them.
    ~Card()
    {
        korven = saved;
        use3dcard = savedcard;
        drivertype = savedtype;
        driverabout = savedabout;
    }

private:
    DriverEntryTable saved;
    int32_t savedcard, savedtype;
    const DriverAbout* savedabout;
    DriverAbout about;
    uint32_t types[12];
};

// A 16-bit (5-6-5) picture of one colour.
inline std::vector<uint8_t> flat16(int w, int h, uint16_t colour, int x = 0, int y = 0, uint8_t code = SHAPE_16BIT)
{
    std::vector<uint8_t> pixels;
    for (int i = 0; i < w * h; i++) {
        // Low byte first: 0xF800 is stored as 00 F8.
        pixels.push_back(uint8_t(colour));
        pixels.push_back(uint8_t(colour >> 8));
    }
    return buildshapebytes(code, w, h, pixels, 0, 0, x, y);
}

// An 8-bit picture of one index with a 256-entry colour table.
inline std::vector<uint8_t> flat8(int w, int h, uint8_t index, int x, int y, uint8_t clut, const std::vector<uint8_t>& entries)
{
    std::vector<uint8_t> s = buildshapebytes(SHAPE_8BIT, w, h, std::vector<uint8_t>(size_t(w * h), index), 0, 0, x, y);
    appendclut(s, clut, 256, entries);
    return s;
}

// A bank image kept in a named memory block, as a loaded bank is.
inline void* bankof(const std::vector<ShapeBankEntry>& entries)
{
    std::vector<uint8_t> image;
    EXPECT_TRUE(buildshapebank(entries, image));
    void* block = reservememadr("TESTBANK", int32_t(image.size()), 0);
    // The image vector dies on return, so the bytes are copied into the block, which the caller
    // receives unreleased.
    std::memcpy(block, image.data(), image.size());
    return block;
}

}  // namespace texturecard
