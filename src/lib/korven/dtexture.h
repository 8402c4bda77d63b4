// Dynamic textures: the game's textures kept in host memory ("texture RAM"),
// grouped by type (width, pixel format, mipmap levels), each type lending a
// fixed pool of driver textures to its least recently used members.
//
// While disabled every call goes straight to the driver. While enabled a
// texture is a DTexture record, passed around as a TextureHandle value.
#pragma once
#include <cstdint>

#include "lib/korven/korven.h"

constexpr int DTEX_RECORDS = 400;
constexpr int DTEX_TYPES = 16;
constexpr int DTEX_ROWS = 11;
constexpr int DTEX_PALETTEBYTES = 1024;
constexpr uint32_t DTEX_DEFAULTRAM = 4194304;
constexpr uint32_t DTEX_RAMSTEP = 262144;
constexpr uint32_t DTEX_MINRAM = 524288;

struct DTexture {
    DTexture* next;          // the type's list of all textures
    int32_t type;
    DTexture* younger;       // the type's resident list, most recently used first
    DTexture* older;
    TextureHandle driver;    // 0 when not resident
    uint8_t* image;
    uint8_t* palette;        // formats 1 and 2 only
    int32_t index;
    int32_t updated;
    int32_t row;             // the format row the game asked for
};

struct DTexType {
    int32_t count;           // 0: unused, and the end of the used slots
    int32_t miplevels;
    int32_t format;
    int32_t flags;
    int32_t width;
    uint32_t imagebytes;     // one image with all its mipmap levels
    DTexture* textures;
    DTexture* head;          // most recently used resident
    DTexture* tail;          // least recently used resident
};

void DTEX_enable();
void DTEX_disable();
TextureHandle DTEX_talloc(int width, int height, int format, int flags, int miplevels);
void DTEX_tupdate(TextureHandle texture, const void* pixels, const void* palette);
int DTEX_settexture(TextureHandle texture);
void DTEX_treset();
void DTEX_resetdriver();
int DTEX_settextureramsize(uint32_t bytes);
void DTEX_setformatrow(int row, const int32_t* list);
void DTEX_preload(TextureHandle texture);
void DTEX_demote(TextureHandle texture);
DTexture* DTEX_malloctexture();

// Bytes of one pixel of a format code (0 for codes without pixels).
int DTEX_formatbytes(int format);
// A type slot (null outside 0..15), and the bytes of texture RAM in use.
const DTexType* DTEX_gettype(int slot);
uint32_t DTEX_ramused();
