// Match fonts as driver textures: the glyph image of a loaded font becomes
// one texture from which each glyph is drawn as a quad.
#pragma once
#include <cstdint>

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
