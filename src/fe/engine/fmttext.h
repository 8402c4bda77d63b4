// Formatted text: a small brace markup typeset once into a compact block of
// lines and text runs, the multitext files that hold many marked-up
// sections, and the box object (type 35) that draws and scrolls a block.
//
// The block, little-endian and byte-packed: a 2-byte line count, then per
// line its height and run count (a byte each), then per run x (2 bytes),
// dy (signed byte), font, colour and length (a byte each) and the text.
#pragma once
#include <cstdint>

#include "fe/engine/layoutobject.h"

constexpr int FMT_TABSTOPS = 20;
constexpr int FMT_WORD = 255;
constexpr int FMT_TAGNAME = 15;
constexpr int FMT_MAXLINES = 65535;
constexpr int FMT_MAXRUNS = 255;
constexpr int FMT_LINEHEADER = 2, FMT_RUNHEADER = 6;

// Byte readers and writers of blocks, advancing a byte pointer.
uint8_t fmtreadbyte(const uint8_t** p);
uint32_t fmtread16(const uint8_t** p);
uint32_t fmtread32(const uint8_t** p);
void fmtwritebyte(uint8_t** p, uint32_t v);
void fmtwrite16(uint8_t** p, uint32_t v);
void fmtwrite32(uint8_t** p, uint32_t v);
inline void fmtskip16(const uint8_t** p) { *p += 2; }
inline void fmtskip32(const uint8_t** p) { *p += 4; }

struct FmtTabStop {
    int32_t position;   // pixels
    uint8_t kind;       // 1 plain, 2 left, 3 right, 4 centre
};

// One section being typeset. Its fields are the typesetter's own.
struct FmtTextBuilder {
    uint8_t* buffer;
    uint32_t size;
    uint32_t offset;        // write offset; may pass the buffer's end
    uint32_t lineheader, groupfirst, runheader;
    int32_t args[2];
    FmtTabStop tabs[FMT_TABSTOPS];
    int32_t wrapwidth, leftmargin, rightmargin, anchor;
    int32_t groupwidth, pendingwidth;
    uint32_t linecount;
    int32_t breakwidth, breaklength;
    int32_t runcount, runlength;
    int32_t state, statebefore;
    int32_t font, runfont;
    int32_t colour, runcolour;
    int32_t tabindex, tabcount;
    int32_t align;
    int32_t wrapmode, wrapinforce;
    int32_t tabkind;
    int32_t lineheight, lineascent;
    bool placed;
    uint8_t lastchar;
    int32_t tagcode, argcount;
    int32_t taglength;
    char tag[FMT_TAGNAME + 1];
    int32_t wordlength;
    char word[FMT_WORD + 1];
};

void beginfmttext(FmtTextBuilder* b, void* buffer, uint32_t size, int32_t width);
void addfmttext(FmtTextBuilder* b, const char* text, int32_t length);
// The size of the finished block (what fits of it), 0 when the buffer is
// smaller than 2 bytes; `used` gets the bytes the whole text wanted.
uint32_t endfmttext(FmtTextBuilder* b, uint32_t* used);
// The sum of a block's line heights.
int32_t fmttextheight(const uint8_t* block);

// ---- multitext files -------------------------------------------------------------------------

// The wrap width for section `index` of a file.
using FmtWidthCallback = int32_t (*)(void* argument, int index);
// The block set "FEMTLOAD" of a file's sections (the part at offset of
// length bytes; a length of 0 or less means to the end): null only when the
// set cannot be reserved. A missing file or a bad header gives no sections;
// a section that cannot be typeset, and all after it, give null blocks.
void* loadmultitext(const char* name, int32_t offset, int32_t length, uint32_t memflags, FmtWidthCallback width,
                    void* argument);
int multitextcount(const void* set);
const uint8_t* multitextsection(const void* set, int index);

// ---- the box (type 35) -------------------------------------------------------------------------

constexpr uint8_t FMTBOX_TYPE = 35;

struct FmtTextBox {
    LayoutObject header;
    int16_t shapeslot;      // -1 none
    uint32_t shapeid;       // 0 none
    const uint8_t* block;   // not owned
    int16_t leftborder, rightborder, topborder, bottomborder;
    int16_t innerwidth, innerheight;
    int32_t scroll;         // the block's pixel row at the inner top
    int32_t totalheight;
};

// The type's create and parse functions and its slots.
LayoutObject* createfmtbox();
uint8_t parsefmtboxkey(LayoutObject* box, const LayStatement* statement);
void showfmtbox(LayoutObject* box);
void hidefmtbox(LayoutObject* box);
void drawfmtbox(LayoutObject* box);

void setfmttext(LayoutObject* box, const uint8_t* block);
int32_t getfmtinnerwidth(const LayoutObject* box);
int32_t getfmtinnerheight(const LayoutObject* box);
int32_t getfmttotalheight(const LayoutObject* box);
void setfmtscroll(LayoutObject* box, int32_t y);
