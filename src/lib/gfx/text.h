// Fonts and text.
//
// A font is one block of font data (".ffn"): a FontHeader, a table of 11-byte
// glyph entries sorted by character code, and one shape holding every glyph
// image at 1 or 4 bits per pixel. Text is drawn into the current window at the
// pen of the one TextState, which callers may save and restore whole.
//
// Font files come from disk: loadfont checks every offset and size before a
// font is handed to setfont, which trusts what it is given.
#pragma once
#include <cstdarg>
#include <cstdint>

constexpr int FONT_HEADERBYTES = 36;
constexpr int FONT_GLYPHBYTES = 11;
constexpr int FONT_KERNBYTES = 8;
constexpr int FONT_VERSIONMARK = 100;
constexpr int FONT_KIND_JIS = 2;
constexpr int32_t FONTDRAW_BYTES = 4160;   // 16 ARGB levels + a 16 x 256 blend table

// Header offsets (little-endian).
enum : int {
    FONTHDR_SIGNATURE = 0,    // "FNT"
    FONTHDR_VERSION = 3,
    FONTHDR_GLYPHS = 10,      // u16
    FONTHDR_KIND = 14,        // u16, low 2 bits
    FONTHDR_ORIGINX = 16,     // i8
    FONTHDR_ORIGINY = 17,     // i8
    FONTHDR_ASCENT = 18,      // i8
    FONTHDR_DESCENT = 19,     // i8
    FONTHDR_TABLE = 20,       // u32 from the header
    FONTHDR_IMAGE = 28,       // u32 from the header
    FONTHDR_HIGHEST = 32,     // u16
};

// Glyph entry offsets.
enum : int {
    GLYPH_CODE = 0,     // u16
    GLYPH_WIDTH = 2,    // u8
    GLYPH_HEIGHT = 3,   // u8
    GLYPH_X = 4,        // u16
    GLYPH_Y = 6,        // u16
    GLYPH_ADVANCE = 8,  // i8
    GLYPH_XOFF = 9,     // i8
    GLYPH_YOFF = 10,    // i8
};

using GlyphBlitter = void (*)(const uint8_t* glyph, int x, int y);
using TextHook = void (*)(const char* string);
using CharReader = uint32_t (*)(const uint8_t** cursor);
using GlyphOffsetHook = void (*)(int n, int* dx, int* dy);

// In memory only (native pointers); never stored.
struct TextState {
    int32_t spare;
    int32_t penx, peny;
    int32_t originx, originy;
    int32_t glyphbits;
    int32_t antialias;
    int32_t ascent, descent;
    int32_t lineheight, lineheight2;
    uint32_t foreground, background;
    uint32_t ramp[16];
    int32_t glyphcount;
    int32_t glyphrowbytes;
    int32_t versionmark;
    const uint8_t* font;
    const uint8_t* glyphtable;
    const uint8_t* glyphimage;
    uint8_t* drawblock;
    int32_t drawblocksize;
    GlyphBlitter blitter;
    TextHook beforehook, afterhook;
    CharReader reader;
    GlyphOffsetHook offsethook;
    int32_t kerncount;
    const uint8_t* kerntable;
    int32_t customramp;
    int32_t rampvalid;
};

void inittextstate();
// The clean-up inittextstate registers at exit: frees the draw block and
// clears the state.
void shuttextstate();
// The built-in font (8 x 8 cells, 1 bit), made on first use.
const void* getdefaultfont();
uint32_t getdefaultfontsize();
void setfont(const void* font);

// 1 when `size` bytes at `font` hold a font every text function can trust.
int checkfont(const void* font, uint32_t size);
// The whole file in a new block when it holds a well-formed font; null otherwise
// (a damaged font is freed).
void* loadfont(const char* name, uint32_t flags);

void getfontstate(TextState* dst);
void setfontstate(const TextState* src);
void textcolour(uint32_t foreground, uint32_t background);
void settextpos(int x, int y);
int gettextheight();
void settextaa(int on);
int gettextaa();

void fortext(const char* string);
void fortextxy(const char* string, int x, int y);
// fortextf with the values already gathered.
void vfortextf(int x, int y, const char* format, va_list args);
void fortextf(int x, int y, const char* format, ...) __attribute__((format(printf, 3, 4)));
void textcenf(int y, const char* format, ...) __attribute__((format(printf, 2, 3)));
void textcen(const char* string, int y);

int textnpixels(const char* string, int n);
int textpixels(const char* string);
void textextent(const char* string, int* x, int* y, int* width, int* height);

uint32_t nextchar(const uint8_t** cursor);
uint32_t nextcharjis(const uint8_t** cursor);
void fontdraw();

// The glyph entry of a character code in the current font, or null.
const uint8_t* findglyph(uint32_t code);
