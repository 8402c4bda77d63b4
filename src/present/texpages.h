// Texture pages for a 3D card: every texture the match draws lives in a page,
// a named set of pieces (pictures from shape banks, each with a 4-character
// name) laid out by the pictures' own position words on a 4 x 4 grid of cells,
// each cell one driver texture. Pages are composed cell by cell into an
// off-screen canvas and handed to the driver through the dynamic texture
// manager; every piece then knows its texture and its texture coordinates.
// Clones show their source's pieces with a palette of their own. Without a
// card pages and pieces are only recorded (models find their pictures through
// them); nothing is composed.
#pragma once
#include <cstdint>

#include "lib/korven/korven.h"

struct ShapeHeader;

constexpr int TEXPAGE_MAX = 80;
constexpr int TEXPIECE_MAX = 400;
constexpr int TEXPAGE_CELLS = 16;
constexpr int TEXPAGE_NAMESIZE = 11;

// Texture format codes of the driver interface the pages use.
enum : int32_t {
    TEXFORMAT_PAL8 = 2,
    TEXFORMAT_1555 = 3,
    TEXFORMAT_565 = 4,
    TEXFORMAT_4444 = 7,
};

enum : int32_t { PAGESTATE_NONE = 0, PAGESTATE_ALLOCATED = 1, PAGESTATE_REBUILD = 2 };
enum : int32_t { CLONE_NONE = 0, CLONE_OF = 1, CLONE_HASCLONES = 2 };

// Called with (page, key) before a page is composed.
using PageCallback = void (*)(int32_t page, int32_t key);

struct TexturePage {
    char name[TEXPAGE_NAMESIZE];
    int32_t cellwidth, cellheight;
    int32_t depth;                    // 8, 15 or 16
    int32_t state;                    // PAGESTATE_*
    int32_t rebuild;                  // 1: rebuilt after a driver reset
    int32_t halfsize;                 // pieces at half their size and position
    TextureHandle handles[TEXPAGE_CELLS];   // cell 4 x row + column; 0 unused
    const uint8_t* palette;           // 8-bit pages; null until set or taken from a piece
    int32_t palettetype;              // its entry type (0x22, 0x24, 0x2A)
    int32_t palettecount;             // the entries it holds (at most 256 are read)
    int32_t paletteformat;            // 3 or 4; 0 for 15- and 16-bit pages
    int32_t textureformat;            // TEXFORMAT_*
    int32_t alphamode;                // 2: cells become 4444 with the key transparent
    int32_t allocflag;
    int32_t clonemode;                // CLONE_*
    int32_t source;                   // the page whose pieces a clone shows
    uint16_t key;                     // 16-bit colour made transparent
    uint16_t shadow;                  // 16-bit colour made translucent black; 0 = none
    PageCallback callback;
    const uint8_t* slots[2];          // extra palettes (0x2A) chosen per polygon
    const uint8_t* composepalette;    // 1024 bytes (0x2A) made current while composing
    uint8_t cardpalette[1024];        // the page palette as the driver takes it (blue, green, red, 0)
};

struct TexturePiece {
    char name[4];
    const ShapeHeader* shape;
    TextureHandle texture;            // its cell's texture once composed
    float u[4], v[4];                 // corners: right-bottom, left-bottom, left-top, right-top
    int32_t page;
    int32_t key;                      // composition key; -1 takes it out of composition
};

void resetpages();
// The page index, or -1 when all 80 are taken (a log line).
int32_t createpage(const char* name, int32_t width, int32_t height, int32_t alphamode, int32_t allocflag,
                   int32_t depth, int32_t halfsize);
// The piece, or null when all 400 are taken (a log line) or the page is not one.
TexturePiece* addpiece(int32_t page, int32_t key, const char* name, const ShapeHeader* shape);
void addbankpieces(int32_t page, int32_t key, const void* bank);
void addbankcellpieces(int32_t page, int32_t key, const void* bank, int32_t column, int32_t row);
int32_t makepage(const char* name, const void* bank, int32_t width, int32_t height, int32_t alphamode,
                 int32_t allocflag, int32_t want16, int32_t halfsize);
int32_t clonepage(int32_t source);
void allocatepage(int32_t page, int32_t key);
void composepage(int32_t page, int32_t key);
TexturePiece* findpiece(const char* name, const int32_t* pages, int32_t count);
// findpiece with every clone replaced by its source; the copy takes the
// listed clone's texture of the same cell. 0 when none.
int copypiecefor(const char* name, const int32_t* pages, int32_t count, TexturePiece* out);
void excludepiece(TexturePiece* piece);
int32_t countbankcells(const void* bank, int32_t halfsize);
TextureHandle firstpagetexture(int32_t page);
TextureHandle pagecelltexture(int32_t page, int32_t cell);
void setpagepalette(int32_t page, const uint8_t* palette, int32_t slot);
void setpagecomposepalette(int32_t page, const uint8_t* palette);
void setpagecallback(int32_t page, PageCallback callback);
void setpagekey(int32_t page, uint16_t colour);
void setpageshadowkey(int32_t page, uint16_t colour);
void marktexturesforrebuild();
void rebuildtextures();
void releasetextures();
void freecanvases();

// Read-only views for the materials, sprites and tests.
const TexturePage* getpage(int32_t page);
int32_t getpagecount();
TexturePiece* getpiece(int32_t index);
int32_t getpiececount();
// A piece's place: its cell (-1 outside the grid) and x, y, w, h on the page.
int32_t piececell(const TexturePiece* piece, int32_t* x, int32_t* y, int32_t* w, int32_t* h);
// The texture a handle given out before the last driver reset stands for now
// (the same page and cell), or 0; the materials bound to pieces use it.
TextureHandle renewtexture(TextureHandle old);
// The texture a piece's cell has now, for a piece or a copy of one: a driver
// texture reset hands out new textures, and a copy taken before it keeps the
// old one. 0 while the page has none; the piece's own value when it names no
// page.
TextureHandle piecetexture(const TexturePiece* piece);
