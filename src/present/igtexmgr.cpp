// The in-match texture manager for menu pictures.
#include "present/igtexmgr.h"
#include "shell/fecalls.h"

#include <algorithm>
#include <cstring>

#include "lib/core/memory.h"
#include "lib/gfx/lines.h"
#include "lib/gfx/palette.h"
#include "lib/gfx/polyfill.h"
#include "lib/gfx/scaleshape.h"
#include "lib/gfx/shape.h"
#include "lib/gfx/shapemover.h"
#include "lib/korven/dtexture.h"
#include "match/igstops.h"
#include "present/clip3d.h"
#include "present/display.h"
#include "present/palettes.h"
#include "present/shellcalls.h"

namespace {

// Keeps menu pictures in pages that can be drawn either as textured card quads or as software
// blits. igtexinit must run first, as it marks the pages free; igtexcreatepage then claims one and
// igtexadditem records shapes in it and converts them to 16-bit pixels. igtexupload or
// igtexuploadall sends those pixels to a driver texture, and drawtexpageitem picks the card or the
// software path at each draw. Shapes are held by pointer, not copied, so they have to outlive
// their page.
struct FeTexturePage {
    int32_t width, height;
    int32_t format, second;
    int32_t uploaded;
    // Nonzero means available. A zeroed page therefore counts as in use, which is why clearing a
    // page to release it is followed by setting this to 1.
    int32_t free;
    int32_t count;
    const ShapeHeader* shapes[IGTEX_ITEMS];
    uint32_t names[IGTEX_ITEMS];
    uintptr_t texture;
    uint16_t* pixels;
};
FeTexturePage pages[IGTEX_PAGES];

constexpr int FEMODE_INGAMEMENUS = 2;

bool validpage(int32_t page)
{
    return page >= 0 && page < IGTEX_PAGES && !pages[page].free;
}

bool validitem(int32_t page, int32_t item)
{
    return validpage(page) && item >= 0 && item < pages[page].count && pages[page].shapes[item];
}

// Packs the first four characters into a number, with zeros after a shorter name. Names that agree
// in those four, such as PAUSE1 and PAUSE2, get the same code, and igtexfinditem returns the first
// match.
uint32_t namecode(const char* name)
{
    uint32_t code = 0;
    if (name)
        std::memcpy(&code, name, std::min<size_t>(4, std::strlen(name)));
    return code;
}

// The item's place in the page: signed 12-bit x and y of its position word.
void itemplace(const ShapeHeader* shape, int32_t* x, int32_t* y)
{
    *x = shapeposx(shape);
    *y = shapeposy(shape);
}

// Writes the shape into the page at its own stored position, clipping what falls outside. Only
// 8-bit shapes with an RGB or BGRA palette are converted; others leave the page's pixels
// unchanged. The palette is read once here, so later changes to it do not reach the page.
void convertitem(FeTexturePage& p, const ShapeHeader* shape)
{
    if (!p.pixels || !shape || shapetypeof(shape) != SHAPE_8BIT)
        return;
    int type = 0, count = 0;
    const uint8_t* palette = getshapepalette(shape, &type, &count, 1);
    if (!palette || (type != PALTYPE_RGB && type != PALTYPE_BGRA))
        return;
    int32_t x0 = 0, y0 = 0;
    itemplace(shape, &x0, &y0);
    const int w = shapewidth(shape), h = shapeheight(shape);
    const uint8_t* src = shapepixels(shape);
    const int rowbytes = shaperowbytes(shape);
    for (int y = 0; y < h; y++) {
        const int py = y0 + y;
        if (py < 0 || py >= p.height)
            continue;
        for (int x = 0; x < w; x++) {
            const int px = x0 + x;
            if (px < 0 || px >= p.width)
                continue;
            const uint8_t index = src[y * rowbytes + x];
            uint32_t a, r, g, b;
            // Indices beyond the palette become fully transparent, and testing them first keeps
            // the reads below inside the table.
            if (index >= count) {
                a = r = g = b = 0;
            } else if (type == PALTYPE_RGB) {
                const uint8_t* e = palette + 3 * index;
                // RGB entries carry no alpha, so index 255 serves as the transparent one and the
                // rest are opaque.
                a = index == 255 ? 0 : 15;
                r = e[0] >> 4, g = e[1] >> 4, b = e[2] >> 4;
            } else {
                const uint8_t* e = palette + 4 * index;
                b = e[0] >> 4, g = e[1] >> 4, r = e[2] >> 4, a = e[3] >> 4;
            }
            // Four bits each for alpha, red, green and blue: an opaque RGB entry of 255, 128, 0
            // becomes 0xFF80.
            p.pixels[py * p.width + px] = uint16_t(a << 12 | r << 8 | g << 4 | b);
        }
    }
}

// The card draws while the in-game front end is up, unless a full-screen
// menu stands alone.
bool carddraw()
{
    return use3dcard && frontendcalls().getfemode() == FEMODE_INGAMEMENUS && iggetmenustate() != 4;
}

void setstate(int32_t key, intptr_t value)
{
    if (korven.KORVEN_setstate)
        korven.KORVEN_setstate(key, value);
}

// z must not be 0, as rhw is its reciprocal; the usual 2.0 gives 0.5.
DriverVertex screenvertex(float x, float y, float z, uint32_t colour, float u, float v)
{
    DriverVertex d{};
    d.x = x;
    d.y = y;
    d.z = z;
    d.rhw = 1.0f / z;
    d.colour = colour;
    d.u = u;
    d.v = v;
    return d;
}

// uv holds left, right, top, bottom in that order, and the corners run clockwise from the top
// left.
void cardquad(float x0, float y0, float x1, float y1, float z, uint32_t colour, const float* uv)
{
    const DriverVertex v[4] = {
        screenvertex(x0, y0, z, colour, uv[0], uv[2]),
        screenvertex(x1, y0, z, colour, uv[1], uv[2]),
        screenvertex(x1, y1, z, colour, uv[1], uv[3]),
        screenvertex(x0, y1, z, colour, uv[0], uv[3]),
    };
    drawquadclipped(&v[0], &v[1], &v[2], &v[3]);
}

}  // namespace

void igtexinit()
{
    for (FeTexturePage& p : pages) {
        p = {};
        p.free = 1;
    }
}

int32_t igtexcreatepage(int32_t width, int32_t height, int32_t format, int32_t second, const void* bank)
{
    int32_t page = -1;
    for (int32_t i = 0; i < IGTEX_PAGES && page < 0; i++)
        if (pages[i].free)
            page = i;
    // Both pages in use: the caller blits in software.
    if (page < 0 || width <= 0 || height <= 0)
        return -1;
    FeTexturePage& p = pages[page];
    // Clearing the page also zeroes free, which is what claims it.
    p = {};
    p.width = width;
    p.height = height;
    p.format = format;
    p.second = second;
    // Without a card, or when the reservation fails, pixels stays null; the page still takes items
    // and draws them in software.
    if (use3dcard) {
        p.pixels = static_cast<uint16_t*>(reservememadr("FETEXMGR", width * height * 2, 0));
        if (p.pixels)
            std::memset(p.pixels, 0, size_t(width) * size_t(height) * 2);
    }
    if (bank)
        for (uint32_t i = 0; i < getshapecount(bank); i++)
            igtexadditem(page, getshapeentry(bank, i), nullptr);
    return page;
}

int32_t igtexadditem(int32_t page, const ShapeHeader* shape, const char* name)
{
    if (!validpage(page) || !shape)
        return -1;
    FeTexturePage& p = pages[page];
    // A full page refuses: callers blit the shape in software.
    if (p.count >= IGTEX_ITEMS)
        return -1;
    p.shapes[p.count] = shape;
    p.names[p.count] = namecode(name);
    convertitem(p, shape);
    // The driver's copy no longer matches the pixels, so igtexuploadall will send the page again.
    p.uploaded = 0;
    return p.count++;
}

int32_t igtexfinditem(int32_t page, const char* name)
{
    if (!validpage(page) || !name)
        return -1;
    const uint32_t code = namecode(name);
    for (int32_t i = 0; i < pages[page].count; i++)
        if (pages[page].names[i] == code)
            return i;
    return -1;
}

void igtexfreepage(int32_t page)
{
    if (page < 0 || page >= IGTEX_PAGES)
        return;
    FeTexturePage& p = pages[page];
    if (p.pixels)
        freemem(p.pixels);
    p = {};
    p.free = 1;
}

void igtexfreeall()
{
    for (int32_t i = 0; i < IGTEX_PAGES; i++)
        if (!pages[i].free)
            igtexfreepage(i);
}

// A texture of 0 has a driver page allocated here; any other value is used as given. If there is
// no texture or no pixels, uploaded is left unchanged, so igtexuploadall tries a pending page
// again on its next call.
void igtexupload(int32_t page, uintptr_t texture)
{
    if (!use3dcard || !validpage(page))
        return;
    FeTexturePage& p = pages[page];
    if (!texture)
        texture = allocdriverpage("PAUSEMENU", p.width, p.height, p.format, p.second, 0);
    p.texture = texture;
    if (!texture || !p.pixels)
        return;
    p.uploaded = 1;
    DTEX_tupdate(texture, p.pixels, nullptr);
}

// Only the flags are cleared. The pixels stay in memory, so igtexuploadall can send the pages
// again without converting the shapes.
void igtexforgetuploads()
{
    for (FeTexturePage& p : pages)
        p.uploaded = 0;
}

void igtexuploadall()
{
    for (int32_t i = 0; i < IGTEX_PAGES; i++)
        if (!pages[i].free && !pages[i].uploaded)
            igtexupload(i, 0);
}

void drawtexpageitem(int32_t page, int32_t item, int32_t x, int32_t y, int32_t width, int32_t height, float z,
                     int32_t mode)
{
    if (!validitem(page, item))
        return;
    const FeTexturePage& p = pages[page];
    const ShapeHeader* shape = p.shapes[item];
    const int32_t sw = shapewidth(shape), sh = shapeheight(shape);
    if (width == -1)
        width = sw;
    if (height == -1)
        height = sh;
    if (carddraw() && p.texture && p.pixels) {
        if (z == IGTEX_UNSETDEPTH)
            z = 2.0f;
        int32_t ix = 0, iy = 0;
        itemplace(shape, &ix, &iy);
        // The texture span depends on the item's own size, so another width or height stretches
        // the picture. An item 64 wide at x 32 in a 256-wide page spans 0.125 to 0.375.
        const float uv[4] = {float(ix) / float(p.width), float(ix + sw) / float(p.width), float(iy) / float(p.height),
                             float(iy + sh) / float(p.height)};
        setstate(KSTATE_TRANSPARENCY, mode == 0 ? 0 : 2);
        DTEX_settexture(p.texture);
        cardquad(float(x), float(y), float(x + width), float(y + height), z, 0xFFFFFFFF, uv);
        return;
    }
    // The plain blits below cannot resize, so any size change takes the scaling routine, whatever
    // the mode.
    if (mode == 2 || width != sw || height != sh)
        scaleshadowshapehot(shape, x, y, width, height);
    else if (mode == 0)
        drawshape(shape, x, y);
    else
        drawtranslatedshape(shape, x, y);
}

// The arguments run x, width, y, height, unlike drawtexpageitem, so check the order at each call.
void igfillrect(int32_t x, int32_t width, int32_t y, int32_t height, uint32_t colour)
{
    if (width <= 0 || height <= 0)
        return;
    if (carddraw()) {
        const float uv[4] = {};
        DTEX_settexture(0);
        // Texture 0 leaves the quad to its vertex colour, so the uv values are all zero. Colour
        // 254 becomes black with alpha 0x50, 80 of 255, or about 31 percent.
        cardquad(float(x), float(y), float(x + width), float(y + height), 2.0f, colour == 254 ? 0x50000000 : colour,
                 uv);
        return;
    }
    if (colour == 254)
        shadepolyv(4, x, y, x + width, y, x + width, y + height, x, y + height);
    else
        fillrect(x, y, width, height, getrgbcolour(colour));
}

void igdrawframe(int32_t x, int32_t width, int32_t y, int32_t height, uint32_t colour)
{
    if (width <= 0 || height <= 0)
        return;
    if (carddraw() && korven.KORVEN_drawline) {
        DTEX_settexture(0);
        // Lines include their end points, hence the -1: x 10 and width 5 draw from 10 to 14.
        // Colour 254 has no special meaning here.
        const float x0 = float(x), y0 = float(y), x1 = float(x + width - 1), y1 = float(y + height - 1);
        const DriverVertex c[4] = {screenvertex(x0, y0, 2.0f, colour, 0, 0), screenvertex(x1, y0, 2.0f, colour, 0, 0),
                                   screenvertex(x1, y1, 2.0f, colour, 0, 0), screenvertex(x0, y1, 2.0f, colour, 0, 0)};
        // The modulo joins the last corner back to the first, closing the frame.
        for (int i = 0; i < 4; i++)
            korven.KORVEN_drawline(&c[i], &c[(i + 1) % 4]);
        return;
    }
    drawbox(x, y, x + width - 1, y + height - 1, getrgbcolour(colour));
}

const uint16_t* igtexpixels(int32_t page)
{
    return validpage(page) ? pages[page].pixels : nullptr;
}

int igtexuploaded(int32_t page)
{
    return validpage(page) ? pages[page].uploaded : 0;
}

uintptr_t igtextexture(int32_t page)
{
    return validpage(page) ? pages[page].texture : 0;
}

int igtexcarddraw()
{
    return carddraw() ? 1 : 0;
}
