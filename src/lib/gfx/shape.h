// Shapes and shape banks.
//
// A shape is the library's one image format: a 16-byte ShapeHeader, then
// `height` rows of pixels of `shaperowbytes` bytes each, optionally followed by
// a chain of attachment blocks (colour tables, a comment, hot spots). Every
// memory window keeps its pixels in a shape. Shapes come many to a file in a
// bank (".fsh", "SHPI" or "SHPF"), looked up by index or by four-character
// name.
//
// Shapes sit at any alignment inside a bank, so every field goes through the
// byte-order readers; the structs below are byte arrays.
#pragma once
#include <cstdint>

// 16 bytes, little-endian, the same in a bank file and in memory.
struct ShapeHeader {
    uint8_t code;        // pixel type (ShapeTypeCode)
    uint8_t next[3];     // signed offset from this header to the first attachment, 0 = none
    uint8_t width[2];    // i16
    uint8_t height[2];   // i16
    uint8_t hotx[2];     // i16
    uint8_t hoty[2];     // i16
    uint8_t posx[2];     // bits 0-11 signed position, bits 12-15 flags
    uint8_t posy[2];
};
static_assert(sizeof(ShapeHeader) == 16);

// A colour table block: a header of the same form whose width is the number
// of entries; the entries follow from offset 16.
using ClutBlock = ShapeHeader;

enum ShapeTypeCode : uint8_t {
    SHAPE_1BIT = 0x79,
    SHAPE_4BIT = 0x7a,
    SHAPE_8BIT = 0x7b,
    SHAPE_15BIT = 0x7e,
    SHAPE_16BIT = 0x78,
    SHAPE_4444 = 0x6d,
    SHAPE_24BIT = 0x7f,
    SHAPE_32BIT = 0x7d,
    SHAPE_4BITPAD = 0x40,
    SHAPE_8BITPAD = 0x41,
    SHAPE_15BITSWAP = 0x42,   // red and blue exchanged, rows padded to 2 bytes
    SHAPE_24BITPAD = 0x43,
    SHAPE_1BITPAD = 0x44,
    CLUT_VGA24 = 0x22,        // red, green, blue 0..63
    CLUT_SWAP15 = 0x23,       // 256 entries of type 0x42
    CLUT_RGB24 = 0x24,        // red, green, blue 0..255
    CLUT_565 = 0x29,
    CLUT_ARGB = 0x2a,
    CLUT_A565 = 0x2c,
    CLUT_555 = 0x2d,
    CLUT_A555 = 0x2e,
    BLOCK_COMMENT = 0x6f,
    BLOCK_HOTSPOTS = 0x7c,
};

constexpr int SHAPE_MAXWIDTH = 16384;
constexpr int SHAPE_MAXHEIGHT = 8192;

// ---- header fields ------------------------------------------------------------

inline uint8_t shapetypeof(const ShapeHeader* s) { return s->code; }
int shapewidth(const ShapeHeader* s);
int shapeheight(const ShapeHeader* s);
int shapehotx(const ShapeHeader* s);
int shapehoty(const ShapeHeader* s);
// The 12-bit signed positions; setshapepos keeps the flag bits.
int shapeposx(const ShapeHeader* s);
int shapeposy(const ShapeHeader* s);
void setshapepos(ShapeHeader* s, int x, int y);
// Signed offset to the next block of the chain, 0 = end.
int32_t shapenextoffset(const ShapeHeader* s);
inline uint8_t* shapepixels(ShapeHeader* s) { return reinterpret_cast<uint8_t*>(s) + 16; }
inline const uint8_t* shapepixels(const ShapeHeader* s) { return reinterpret_cast<const uint8_t*>(s) + 16; }

// Bits per pixel of a type code (0: not a pixel type; codes with bit 7 set are
// packed shapes and have 0 here too).
int shapetypebits(uint8_t code);
// 1 for the colour-table block codes.
int isclutcode(uint8_t code);
// Bytes per entry of a colour-table block (0: not one).
int clutentrysize(uint8_t code);

// ---- banks -----------------------------------------------------------------

uint32_t getshapecount(const void* bank);
ShapeHeader* getshapeentry(const void* bank, uint32_t n);
void getshapename(const void* bank, uint32_t n, uint32_t* out);
ShapeHeader* findshapeid(const void* bank, const uint32_t* id);
ShapeHeader* findshape(const void* bank, const char* name);

// 1 when `size` bytes at `bank` hold a bank every lookup, attachment walk and
// draw can trust: the directory, each entry's header and pixel rows, and each
// attachment block with its entries or text lie inside the bank, chains end,
// and every entry is an unpacked image or a colour table.
int checkshapebank(const void* bank, uint32_t size);
// loadshape, then checkshapebank over the loaded block. A damaged bank is
// freed and null returned (reported while libreporterrors is set).
void* loadshapebank(const char* name, uint32_t flags);

// ---- shapes ----------------------------------------------------------------

ShapeHeader* createshape(int width, int height, int bpp, uint32_t memflags);
int shaperowbytes(const ShapeHeader* s);

ClutBlock* getshapeclut(const ShapeHeader* s);
uint8_t* getshapehotspots(const ShapeHeader* s);
char* getshapecomment(const ShapeHeader* s);

// The three forms of a 256-entry colour table. The result is the buffer, or
// memory the caller does not own (the block's own entries, the palette).
const uint32_t* getclutptr(const ShapeHeader* s, uint32_t* buffer);
const uint16_t* getclut16ptr(const ShapeHeader* s, uint16_t* buffer);
const uint32_t* getclut16aptr(const ShapeHeader* s, uint32_t* buffer);
// getclutptr for a colour-table block already found (null: the palette).
const uint32_t* clutblockargb(const ClutBlock* clut, uint32_t* buffer);

// The palette as the colour-table getters read it: while a key index is set
// (the transparent families set it for one call) that entry reads 0.
const uint32_t* shapepalette();
// Returns the previous key index; -1 = none.
int setshapepalettekey(int index);

// ---- remap tables and the colour key ------------------------------------------

void settranslatetable(const uint8_t* table);
void gettranslatetable(uint8_t* buffer);
void settranslaterange(int offset, int count, const uint8_t* source);
void setshadowtable(const uint8_t* table);
void getshadowtable(uint8_t* buffer);
void setshadowrange(int offset, int count, const uint8_t* source);
const uint8_t* translatetable();
const uint8_t* shadowtable();

extern uint16_t shapekeycolour;

// ---- colour forms shared with the pixel conversion -------------------------------

inline uint32_t argbfrom565(uint32_t p)
{
    return 0xFF000000u | (p >> 11 & 31) << 19 | (p >> 5 & 63) << 10 | (p & 31) << 3;
}
inline uint32_t argbfrom555(uint32_t p)
{
    return 0xFF000000u | (p >> 10 & 31) << 19 | (p >> 5 & 31) << 11 | (p & 31) << 3;
}
inline uint32_t rgb565of(uint32_t c)
{
    return (c >> 19 & 31) << 11 | (c >> 10 & 63) << 5 | (c >> 3 & 31);
}
inline uint32_t rgb555of(uint32_t c)
{
    return (c >> 19 & 31) << 10 | (c >> 11 & 31) << 5 | (c >> 3 & 31);
}
// Alpha below 0x40 is transparent (0); opaque black becomes 1 so that it
// never reads as transparent.
inline uint16_t keyed565(uint32_t c)
{
    if ((c >> 24) < 0x40)
        return 0;
    const uint32_t v = rgb565of(c);
    return static_cast<uint16_t>(v ? v : 1);
}
// The same rule for 24-bit pixels, whose transparent value is 0.
inline uint32_t keyed24(uint32_t c)
{
    if ((c >> 24) < 0x40)
        return 0;
    const uint32_t v = c & 0xFFFFFF;
    return v ? v : 1;
}
inline uint16_t keyed555(uint32_t c)
{
    return static_cast<uint16_t>((c >> 24) < 0x40 ? 0 : 0x8000 | rgb555of(c));
}
inline uint16_t plain555(uint32_t c)
{
    return static_cast<uint16_t>(c == 0 ? 0 : 0x8000 | rgb555of(c));
}
inline uint16_t argbto4444(uint32_t c)
{
    return static_cast<uint16_t>((c >> 28) << 12 | (c >> 20 & 15) << 8 | (c >> 12 & 15) << 4 | (c >> 4 & 15));
}
inline uint32_t swapredblue15(uint32_t p)
{
    return ((p & 0x7C00) >> 10) | (p & 0x83E0) | ((p & 0x1F) << 10);
}
