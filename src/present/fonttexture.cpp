/*
 * Converts a font's 4-bit glyph image into one square driver texture and draws its glyphs as
 * quads. makefonttexture chooses a format the driver lists, then allocates and uploads the
 * texture. selectmatchfont has to run before text is drawn: it installs drawglyphquad as the text
 * library's blitter, binds the texture and stores its side in the shared glyph state.
 * drawglyphquad reads that side with the colours and depth, which are set separately and stay
 * until changed.
 */
#include "present/fonttexture.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>

#include "lib/core/bytes.h"
#include "lib/core/fatal.h"
#include "lib/core/memory.h"
#include "lib/gfx/shape.h"
#include "lib/gfx/text.h"
#include "lib/korven/dtexture.h"
#include "lib/korven/korven.h"
#include "present/clip3d.h"
#include "present/display.h"

namespace {

bool listed(const uint32_t* table, uint32_t count, int32_t code)
{
    // The driver's tables count from 1: entries 1 to the count are its own.
    return table && code >= 1 && uint32_t(code) <= count && (table[code] & TEXTUREFORMAT_SUPPORTED);
}

}  // namespace

int32_t fonttexturesize(int32_t width, int32_t height)
{
    // The texture is square, so the larger side decides: 100 x 40 gives 128 and 200 x 90 gives
    // 256. An image beyond 256 is cut off by convertglyphimage.
    const int32_t side = width > height ? width : height;
    if (side >= 256)
        return 256;
    int32_t size = 32;
    while (size < side)
        size *= 2;
    return size;
}

int32_t choosefonttextureformat(const DriverAbout* about, int32_t* paletteformat)
{
    // Returns without writing paletteformat, so a caller should set it beforehand, as
    // makefonttexture does.
    if (!about)
        return 0;
    const bool palette4 = listed(about->cluttypes, about->numcluttypes, 4);
    if (paletteformat)
        *paletteformat = palette4 ? 4 : 0;
    // Formats 1 and 2 store palette indices and need the ramp's alpha, hence the palette test.
    // With only 1 and 6 listed and no palette format 4, the answer is 6.
    for (int32_t format : {8, 7, 1, 2, 6}) {
        if ((format == 1 || format == 2) && !palette4)
            continue;
        if (listed(about->texturetypes, about->numtexturetypes, format))
            return format;
    }
    return 0;
}

int32_t requirefonttextureformat(const DriverAbout* about, int32_t* paletteformat)
{
    const int32_t format = choosefonttextureformat(about, paletteformat);
    if (!format)
        fatalerror("Unsupported texture type");
    return format;
}

namespace {

constexpr uint32_t FONTTEXTURE_ID = 0x464F4E54;   // 'FONT'
constexpr uint32_t FONT_MEMFLAGS = 32;

// State shared by all fonts. The four colours belong to the quad's corners in the order
// drawglyphquad builds them.
struct GlyphDrawer {
    int32_t size = 256;                    // of the selected font's texture
    uint32_t colours[4] = {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF};
    float depth = TEXT_DEFAULTDEPTH;
};
GlyphDrawer glyphs;

// Must agree with the switch in convertglyphimage: the row length comes from here, the bytes
// written per texel from there. Format 7 takes the default of 16 bits in both.
int32_t formatbits(int32_t format)
{
    switch (format) {
    case 1: return 4;
    case 2:
    case 8: return 8;
    case 6: return 32;
    default: return 16;
    }
}

int level(const ShapeHeader* image, int x, int y)
{
    // Two pixels share a byte: x = 5 reads the high half of byte 2, x = 4 its low half.
    const uint8_t* row = shapepixels(image) + size_t(y) * size_t(shaperowbytes(image));
    return x & 1 ? row[x >> 1] >> 4 : row[x >> 1] & 15;
}

void nohook(const char*) {}

}  // namespace

std::vector<uint8_t> convertglyphimage(const ShapeHeader* image, int32_t format, int32_t size)
{
    const int32_t bits = formatbits(format);
    const size_t rowbytes = size_t(size) * size_t(bits) / 8;
    // The zero fill makes texels outside the image transparent: alpha 0 in the direct formats, and
    // index 0, whose ramp entry has alpha 0, in the paletted ones. A null image or one not of 4
    // bits gives a blank texture.
    std::vector<uint8_t> out(rowbytes * size_t(size), 0);
    if (!image || shapetypebits(shapetypeof(image)) != 4)
        return out;
    // Only what fits the texture is copied.
    const int w = std::min(shapewidth(image), int(size)), h = std::min(shapeheight(image), int(size));
    for (int y = 0; y < h; y++) {
        uint8_t* row = out.data() + rowbytes * size_t(y);
        for (int x = 0; x < w; x++) {
            const uint32_t v = uint32_t(level(image, x, y));
            switch (format) {
            // Two texels share a byte, so the second is merged by OR, which relies on the zero
            // fill.
            case 1: row[x >> 1] |= uint8_t(x & 1 ? v << 4 : v); break;
            case 2: row[x] = uint8_t(v); break;
            case 8: row[x] = uint8_t(v * 16 + 15); break;       // alpha v over white
            case 6: {
                // Multiplying by 17 spreads 0..15 over 0..255: level 8 becomes 136 and level 15
                // becomes 255, placed in the top byte as alpha.
                const uint32_t c = (17 * v) << 24 | 0xFFFFFF;
                std::memcpy(row + 4 * x, &c, 4);
                break;
            }
            default: {                                          // 4-4-4-4
                // Level 9 becomes 0x9FFF: alpha 9 over full white.
                const uint16_t c = uint16_t(v << 12 | 0x0FFF);
                std::memcpy(row + 2 * x, &c, 2);
                break;
            }
            }
        }
    }
    return out;
}

FontTexture* makefonttexture(const void* font)
{
    const auto* f = static_cast<const uint8_t*>(font);
    if (!f)
        return nullptr;
    // The image is found by its offset from the start of the font data. Both pointers are kept and
    // nothing is copied, so the font data must outlive the FontTexture.
    const ShapeHeader* image = reinterpret_cast<const ShapeHeader*>(f + readle32(f + FONTHDR_IMAGE));
    int32_t paletteformat = 0;
    const int32_t format = requirefonttextureformat(driverabout, &paletteformat);
    auto* t = static_cast<FontTexture*>(reservememadr("FONT", sizeof(FontTexture), FONT_MEMFLAGS));
    if (!t)
        return nullptr;
    *t = FontTexture{FONTTEXTURE_ID, f, image, nullptr, fonttexturesize(shapewidth(image), shapeheight(image)), format,
                     paletteformat};
    // If the record cannot be reserved, texture stays null and the font is still returned;
    // selectmatchfont then tries again.
    allocatefonttexture(t);
    return t;
}

void allocatefonttexture(FontTexture* font)
{
    if (!font)
        return;
    // A second allocation would overwrite the pointer to the first record.
    if (font->texture)
        fatalerror("FONT ALREADY HAS TEXTURE ALLOCATED");
    font->texture = static_cast<FontTextureRecord*>(reservememadr("FONTTEX", sizeof(FontTextureRecord), FONT_MEMFLAGS));
    if (!font->texture)
        return;
    font->texture->owner = nullptr;
    font->texture->handle = allocdriverpage("FONT", font->size, font->size, font->format, font->paletteformat, 0);
    uploadfonttexture(font);
}

void uploadfonttexture(FontTexture* font)
{
    if (!font)
        return;
    if (!font->texture)
        fatalerror("TEXTURE HAS NOT BEEN ALLOCATED FOR FONT");
    // The paletted formats take a ramp of white at rising alpha.
    uint32_t ramp[256] = {};
    // Only 16 entries are filled, as a level is at most 15.
    for (uint32_t i = 0; i < 16; i++)
        ramp[i] = (17 * i) << 24 | 0xFFFFFF;
    const std::vector<uint8_t> pixels = convertglyphimage(font->image, font->format, font->size);
    DTEX_tupdate(font->texture->handle, pixels.data(), font->format == 1 || font->format == 2 ? ramp : nullptr);
    font->texture->owner = font;
}

void selectmatchfont(FontTexture* font)
{
    if (!font)
        return;
    // The font has to be current before its state is read, changed and written back; fields not
    // set here keep their values.
    setfont(font->font);
    TextState t;
    getfontstate(&t);
    t.blitter = drawglyphquad;
    t.beforehook = nohook;
    t.afterhook = nohook;
    setfontstate(&t);
    glyphs.size = font->size;
    if (!font->texture)
        allocatefonttexture(font);
    else if (font->texture->owner != font)
        uploadfonttexture(font);
    if (font->texture)
        DTEX_settexture(font->texture->handle);
}

void setmatchtextcolours(uint32_t colour)
{
    for (uint32_t& c : glyphs.colours)
        c = colour;
}

void freefonttexture(FontTexture* font)
{
    if (!font)
        return;
    // The driver texture itself goes with the driver's next reset.
    if (font->texture)
        freememadr(font->texture);
    font->texture = nullptr;
    font->id = 0;
    freememadr(font);
}

void settextdepth(float depth)
{
    // Must not be 0, because drawglyphquad divides by it.
    glyphs.depth = depth;
}

float gettextdepth()
{
    return glyphs.depth;
}

void drawglyphquad(const uint8_t* glyph, int x, int y)
{
    const float w = float(glyph[GLYPH_WIDTH]), h = float(glyph[GLYPH_HEIGHT]);
    const float u0 = float(readle16(glyph + GLYPH_X)), v0 = float(readle16(glyph + GLYPH_Y));
    const float s = float(glyphs.size > 0 ? glyphs.size : 1);
    const float x0 = float(x), y0 = float(y), z = glyphs.depth;
    // Corners: right-bottom, left-bottom, left-top, right-top.
    const float xs[4] = {x0 + w, x0, x0, x0 + w}, ys[4] = {y0 + h, y0 + h, y0, y0};
    // Listed in the same corner order as xs and ys, so each screen corner gets its own texel
    // corner.
    const float us[4] = {u0 + w, u0, u0, u0 + w}, vs[4] = {v0 + h, v0 + h, v0, v0};
    DriverVertex v[4];
    for (int i = 0; i < 4; i++) {
        v[i] = DriverVertex{};
        v[i].x = xs[i];
        v[i].y = ys[i];
        v[i].z = z;
        // At the default depth of 2.0 this is 0.5, equal on all four corners.
        v[i].rhw = 1.0f / z;
        v[i].colour = glyphs.colours[i];
        // Texels become fractions of the texture side: a glyph at 64, 16 wide, in a 256 texture
        // spans 0.25 to 0.3125.
        v[i].u = us[i] / s;
        v[i].v = vs[i] / s;
    }
    drawquadclipped(&v[0], &v[1], &v[2], &v[3]);
}
