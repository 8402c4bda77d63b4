// Match fonts as driver textures: the glyph image of a loaded font becomes
// one texture from which each glyph is drawn as a quad.
#pragma once
#include <cstdint>
#include <vector>

#include "lib/korven/korven.h"

struct DriverAbout;

// The texture side for a glyph image: the smallest power of two of at least
// 32 that holds the larger side, and 256 for anything of 256 or more.
int32_t fonttexturesize(int32_t width, int32_t height);
// The driver format the glyph image is converted to, by preference 8, 7, 1,
// 2, 6 (1 and 2 only with palette format 4); 0 when none fits.
int32_t choosefonttextureformat(const DriverAbout* about, int32_t* paletteformat);
// choosefonttextureformat, ending the program with "Unsupported texture
// type" when no format fits.
int32_t requirefonttextureformat(const DriverAbout* about, int32_t* paletteformat);

// A font made into a card texture. In memory only.
struct FontTextureRecord;
struct FontTexture {
    uint32_t id;                  // 'FONT'
    const uint8_t* font;
    const struct ShapeHeader* image;   // the font's glyph image (4-bit coverage levels)
    FontTextureRecord* texture;   // null until allocated
    int32_t size;
    int32_t format;
    int32_t paletteformat;
};
struct FontTextureRecord {
    const FontTexture* owner;     // the font the texture was last uploaded for
    TextureHandle handle;
};

// Null for font data without a sound glyph image.
FontTexture* makefonttexture(const void* font);
void allocatefonttexture(FontTexture* font);
void uploadfonttexture(FontTexture* font);
// Makes the font current with its glyphs drawn as textured quads.
void selectmatchfont(FontTexture* font);
void setmatchtextcolours(uint32_t colour);
void freefonttexture(FontTexture* font);
// The text library's glyph callback on a card.
void drawglyphquad(const uint8_t* glyph, int x, int y);
// The depth glyph quads are drawn at (2.0 unless a caller sets another).
constexpr float TEXT_DEFAULTDEPTH = 2.0f;
void settextdepth(float depth);
float gettextdepth();
// The texels of a glyph image in a format: its levels read as the text
// library reads them (the left pixel of a byte from the low half).
std::vector<uint8_t> convertglyphimage(const struct ShapeHeader* image, int32_t format, int32_t size);
