/*
 * Checks and reads banks of shape blocks, creates new shapes, and turns colour tables into 32-bit
 * or 16-bit arrays that can be indexed by pixel value. Blocks link to one another through signed
 * offsets, so an image and its colour table, hotspots or comment form a chain that the attachment
 * lookups walk. Those lookups follow stored offsets without testing them against the bank's size,
 * so a bank has to pass checkshapebank first, as loadshapebank arranges. A shape with no colour
 * table falls back to the current palette. The key colour, palette key, keyed palette and remap
 * tables are global state shared by all callers, without locking.
 */
#include "lib/gfx/shape.h"

#include <cstdio>
#include <cstring>

#include "lib/core/bytes.h"
#include "lib/core/memory.h"
#include "lib/gfx/display.h"
#include "lib/core/fatal.h"
#include "lib/io/loadfile.h"
#include "lib/gfx/palette.h"

// Compared with 565 and 555 table entries while clutto32 widens them: an equal entry becomes 0,
// alpha included. The comparison is on the raw 16-bit value, so the key must be in the same layout
// as the table.
uint16_t shapekeycolour;

namespace {

constexpr const char* SITE = "cmn\\shape";

// Bits per pixel by the code's low 7 bits.
struct TypeBits {
    // A zero entry means the code has no pixels; findblock, blockfits and checkshapebank all rely
    // on that. The array stops at 128, so shapetypebits has to turn away codes with the top bit
    // set before indexing.
    uint8_t bits[128] = {};
    TypeBits()
    {
        bits[0x79] = 1, bits[0x7a] = 4, bits[0x7b] = 8, bits[0x7e] = 15, bits[0x78] = 16, bits[0x6d] = 16;
        bits[0x7f] = 24, bits[0x7d] = 32, bits[0x40] = 4, bits[0x41] = 8, bits[0x42] = 15, bits[0x43] = 24;
        bits[0x44] = 1, bits[0x22] = 24, bits[0x24] = 24, bits[0x29] = 16, bits[0x2d] = 15;
        bits[0x2a] = 32, bits[0x2c] = 32, bits[0x2e] = 32;
    }
};
const TypeBits typebits;

// Both tables start as the identity, so remapping through them changes nothing until a caller sets
// entries.
struct RemapTables {
    uint8_t translate[256];
    uint8_t shadow[256];
    RemapTables()
    {
        for (int i = 0; i < 256; i++)
            translate[i] = shadow[i] = static_cast<uint8_t>(i);
    }
};
RemapTables remap;

// -1 means no palette entry is keyed; otherwise it is an index from 0 to 255, which
// setshapepalettekey guarantees.
int palettekey = -1;
uint32_t keyedpalette[256];

// The directory starts 16 bytes into the bank, and its 8-byte entries hold a name word and then an
// offset word. Entry 2 therefore has its name at byte 32 and its offset at byte 36.
constexpr uint32_t BANK_HEADER = 16;
constexpr uint32_t BANK_DIRENTRY = 8;
// A chain longer than this is taken for a loop.
constexpr int MAXCHAIN = 256;

const uint8_t* bytesof(const void* p)
{
    return static_cast<const uint8_t*>(p);
}

// The next block of a chain, null at its end.
const ShapeHeader* nextblock(const ShapeHeader* b)
{
    // The offset counts from this block, not from the start of the bank, and may be negative. Zero
    // ends the chain.
    const int32_t offset = shapenextoffset(b);
    return offset ? reinterpret_cast<const ShapeHeader*>(bytesof(b) + offset) : nullptr;
}

// The first block of the chain (the shape itself included) for which `want`
// holds; reports a shape whose type has no pixels.
template <class Want>
const ShapeHeader* findblock(const ShapeHeader* s, const char* caller, Want want)
{
    if (!s)
        return nullptr;
    // Only the head of the chain is tested for a pixel type; later blocks may be of any kind.
    if (!shapetypebits(s->code)) {
        libfatal(SITE, __LINE__, "%s - INVALID SHAPE TYPE ($%02x)\n", caller, s->code);
        return nullptr;
    }
    for (int n = 0; s && n < MAXCHAIN; n++, s = nextblock(s))
        if (want(s->code))
            return s;
    return nullptr;
}

}  // namespace

// A result of 0 also means "not a colour table": isclutcode is built on it, so a new table code
// must be given a size here to be recognised at all.
int clutentrysize(uint8_t code)
{
    switch (code) {
    case CLUT_VGA24:
    case CLUT_RGB24: return 3;
    case CLUT_SWAP15:
    case CLUT_565:
    case CLUT_555: return 2;
    case CLUT_ARGB:
    case CLUT_A565:
    case CLUT_A555: return 4;
    default: return 0;
    }
}

namespace {

// Entries a colour table holds; the tables the drawing code uses have 256.
int clutcount(const ClutBlock* clut)
{
    // This code has 256 entries whatever its width field says. Other widths are clamped, -1 to 0
    // and 300 to 256, so that the callers' 256-entry buffers cannot overflow.
    if (clut->code == CLUT_SWAP15)
        return 256;
    const int n = shapewidth(clut);
    return n < 0 ? 0 : n > 256 ? 256 : n;
}

// Stretches 0..63 to 0..255 with rounding: 0 stays 0, 32 gives 8192 / 63 = 130, and 63 gives 16097
// / 63 = 255.
int vga(int v)
{
    return (v * 255 + 32) / 63;
}

// The block's entries in 32-bit form into out[0..count-1]; returns count.
int clutto32(const ClutBlock* clut, uint32_t* out)
{
    const uint8_t* e = shapepixels(clut);
    const int count = clutcount(clut);
    switch (clut->code) {
    case CLUT_VGA24:
    case CLUT_RGB24:
        for (int i = 0; i < count; i++, e += 3) {
            uint32_t r = e[0], g = e[1], b = e[2];
            if (clut->code == CLUT_VGA24)
                r = vga(r), g = vga(g), b = vga(b);
            // These entries carry no alpha, so index 255 is made the transparent one and the
            // others opaque. Entry 255 keeps its colour bits; only its alpha is 0.
            out[i] = (i == 255 ? 0u : 0xFF000000u) | r << 16 | g << 8 | b;
        }
        break;
    case CLUT_565:
        for (int i = 0; i < count; i++) {
            const uint32_t p = readle16(e + 2 * i);
            out[i] = p == shapekeycolour ? 0 : argbfrom565(p);
        }
        break;
    case CLUT_555:
    case CLUT_SWAP15:
        for (int i = 0; i < count; i++) {
            uint32_t p = readle16(e + 2 * i);
            // The swap comes before the key test, so the key is matched against the swapped value.
            if (clut->code == CLUT_SWAP15)
                p = swapredblue15(p);
            out[i] = p == shapekeycolour ? 0 : argbfrom555(p);
        }
        break;
    case CLUT_ARGB:
        for (int i = 0; i < count; i++)
            out[i] = readle32(e + 4 * i);
        break;
    case CLUT_A565:
    case CLUT_A555:
        for (int i = 0; i < count; i++) {
            const uint32_t v = readle32(e + 4 * i);
            const uint32_t c = clut->code == CLUT_A565 ? argbfrom565(v & 0xFFFF) : argbfrom555(v & 0xFFFF);
            // Alpha comes from the entry's top byte. The alpha that the 16-bit conversion yields
            // is masked off, and the key colour plays no part here.
            out[i] = (v & 0xFF000000u) | (c & 0xFFFFFF);
        }
        break;
    default:
        return -1;
    }
    return count;
}

// A table of full length and natural alignment can be used where it lies;
// a shorter one is copied, so that lookups of high pixel values never read
// past the block.
template <class T>
const T* ownentries(const ClutBlock* clut)
{
    const uint8_t* e = shapepixels(clut);
    // Null tells the caller to decode into its own buffer. The alignment test is needed because
    // the entries would be read through a T pointer.
    if (shapewidth(clut) < 256 || reinterpret_cast<uintptr_t>(e) % alignof(T))
        return nullptr;
    return reinterpret_cast<const T*>(e);
}

// ---- bank checks --------------------------------------------------------------

// 1 when `avail` bytes from the block hold all of it: its header and what it
// carries.
bool blockfits(const ShapeHeader* b, uint64_t avail)
{
    const uint8_t code = b->code;
    if (avail < 4)
        return false;
    if (isclutcode(code)) {
        if (avail < 16)
            return false;
        const int width = shapewidth(b);
        if (width < 0)
            return false;
        const uint64_t count = code == CLUT_SWAP15 ? 256 : static_cast<uint64_t>(width);
        return 16 + count * static_cast<uint64_t>(clutentrysize(code)) <= avail;
    }
    // The text starts at byte 8 and must have its terminating zero inside the available bytes, so
    // that a reader of the string stops within the bank.
    if (code == BLOCK_COMMENT)
        return avail > 8 && std::memchr(bytesof(b) + 8, 0, avail - 8) != nullptr;
    if (code == BLOCK_HOTSPOTS)
        return avail >= 8;
    if (code & 0x80)
        return false;
    if (!shapetypebits(code))
        return true;   // a block of another kind: only its first word is read
    if (avail < 16)
        return false;
    const int w = shapewidth(b), h = shapeheight(b);
    if (w < 0 || h < 0)
        return false;
    // Codes with the top bit set were turned away above, so shaperowbytes cannot reach its fatal
    // report here. The 64-bit product keeps a large height times row size from wrapping.
    return 16 + static_cast<uint64_t>(h) * static_cast<uint64_t>(shaperowbytes(b)) <= avail;
}

}  // namespace

// ---- header fields ---------------------------------------------------------------

int shapewidth(const ShapeHeader* s)
{
    return static_cast<int16_t>(readle16(s->width));
}

int shapeheight(const ShapeHeader* s)
{
    return static_cast<int16_t>(readle16(s->height));
}

int shapehotx(const ShapeHeader* s)
{
    return static_cast<int16_t>(readle16(s->hotx));
}

int shapehoty(const ShapeHeader* s)
{
    return static_cast<int16_t>(readle16(s->hoty));
}

// The position is a signed 12-bit value. Shifting left by 4 drops the upper four bits and puts bit
// 11 in the sign place; shifting back extends it. 0x0FFF becomes 0xFFF0, that is -16, and then -1.
int shapeposx(const ShapeHeader* s)
{
    return static_cast<int16_t>(readle16(s->posx) << 4) >> 4;
}

int shapeposy(const ShapeHeader* s)
{
    return static_cast<int16_t>(readle16(s->posy) << 4) >> 4;
}

// Keeps the upper four bits of both fields, which the position getters ignore. Values outside
// -2048..2047 wrap: 2048 is stored as 0x800 and reads back as -2048.
void setshapepos(ShapeHeader* s, int x, int y)
{
    writele16(s->posx, (readle16(s->posx) & 0xF000) | (static_cast<uint32_t>(x) & 0xFFF));
    writele16(s->posy, (readle16(s->posy) & 0xF000) | (static_cast<uint32_t>(y) & 0xFFF));
}

// The offset is the upper 24 bits of the first word, signed; the shift discards the low byte.
// 0xFFFFF07B gives -16.
int32_t shapenextoffset(const ShapeHeader* s)
{
    return static_cast<int32_t>(readle32(s)) >> 8;
}

int shapetypebits(uint8_t code)
{
    return code & 0x80 ? 0 : typebits.bits[code];
}

int isclutcode(uint8_t code)
{
    return clutentrysize(code) != 0;
}

// ---- banks ---------------------------------------------------------------------

uint32_t getshapecount(const void* bank)
{
    return readle32(bytesof(bank) + 8);
}

// Null when n is past the directory. The stored offset counts from the start of the bank and is
// not tested here. The result points into the bank, so it lives only as long as the bank does.
ShapeHeader* getshapeentry(const void* bank, uint32_t n)
{
    if (n >= getshapecount(bank))
        return nullptr;
    const uint32_t offset = readle32(bytesof(bank) + BANK_HEADER + n * BANK_DIRENTRY + 4);
    return reinterpret_cast<ShapeHeader*>(const_cast<uint8_t*>(bytesof(bank)) + offset);
}

void getshapename(const void* bank, uint32_t n, uint32_t* out)
{
    *out = n < getshapecount(bank) ? readle32(bytesof(bank) + BANK_HEADER + n * BANK_DIRENTRY) : 0;
}

ShapeHeader* findshapeid(const void* bank, const uint32_t* id)
{
    const uint32_t count = getshapecount(bank);
    if (!count)
        return nullptr;
    // Names compare as stored bytes, so the key is read the same way.
    const uint32_t key = readle32(id);
    // The last entry of a name wins: the walk runs from the end.
    for (uint32_t i = count; i-- > 0;)
        if (readle32(bytesof(bank) + BANK_HEADER + i * BANK_DIRENTRY) == key)
            return getshapeentry(bank, i);
    return nullptr;
}

// Only the first four bytes of the name take part, and no terminator is looked for, so four bytes
// must be readable even for a shorter name.
ShapeHeader* findshape(const void* bank, const char* name)
{
    return findshapeid(bank, reinterpret_cast<const uint32_t*>(name));
}

int checkshapebank(const void* bank, uint32_t size)
{
    if (!bank || size < BANK_HEADER)
        return 0;
    if (std::memcmp(bank, "SHPI", 4) != 0 && std::memcmp(bank, "SHPF", 4) != 0)
        return 0;
    const uint64_t count = getshapecount(bank);
    // Computed in 64 bits: a count of 0x20000000 times 8 would wrap to 0 in 32 bits and let a huge
    // directory pass.
    if (BANK_HEADER + count * BANK_DIRENTRY > size)
        return 0;
    for (uint32_t i = 0; i < count; i++) {
        const uint64_t offset = readle32(bytesof(bank) + BANK_HEADER + i * BANK_DIRENTRY + 4);
        // Tested before the entry's code is read; the 64-bit offset keeps the addition from
        // wrapping.
        if (offset + 16 > size)
            return 0;
        const auto* s = reinterpret_cast<const ShapeHeader*>(bytesof(bank) + offset);
        // An entry is an image or a colour table: what lookups hand to the
        // drawing code must be something it can draw or read.
        if (!shapetypebits(s->code) && !isclutcode(s->code))
            return 0;
        int64_t at = static_cast<int64_t>(offset);
        for (int n = 0;; n++) {
            // Stopping at MAXCHAIN ends chains that loop back on themselves. findblock uses the
            // same limit, so it can reach every block of a chain accepted here. The position is
            // signed because a negative link may lead to before the bank.
            if (n == MAXCHAIN || at < 0 || static_cast<uint64_t>(at) + 4 > size)
                return 0;
            const auto* b = reinterpret_cast<const ShapeHeader*>(bytesof(bank) + at);
            if (!blockfits(b, size - static_cast<uint64_t>(at)))
                return 0;
            const int32_t next = shapenextoffset(b);
            if (!next)
                break;
            at += next;
        }
    }
    return 1;
}

void* loadshapebank(const char* name, uint32_t flags)
{
    void* bank = loadshape(name, flags);
    if (!bank)
        return nullptr;
    // The allocation's own size is the bound for the check. A bank that fails is freed before
    // returning null, so the caller owns memory only when the result is not null.
    if (checkshapebank(bank, getmemsize(bank)))
        return bank;
    freememadr(bank);
    if (libreporterrors)
        libfatal(SITE, __LINE__, "loadshapebank - '%s' DAMAGED SHAPE BANK\n", name);
    return nullptr;
}

// ---- shapes ------------------------------------------------------------------------

ShapeHeader* createshape(int width, int height, int bpp, uint32_t memflags)
{
    // A depth of 0 means the display's depth, or 8 while that is still 0.
    if (bpp == 0)
        bpp = displaysettings.bpp ? displaysettings.bpp : 8;
    if (width < 0 || width > SHAPE_MAXWIDTH || height < 0 || height > SHAPE_MAXHEIGHT) {
        if (libreporterrors)
            libfatal(SITE, __LINE__, "createshape - INVALID SHAPE DIMENSIONS\nrequested: %dx%dx%d maximum: %dx%d\n",
                     width, height, bpp, SHAPE_MAXWIDTH, SHAPE_MAXHEIGHT);
        return nullptr;
    }
    const uint8_t type = getshapetype(bpp);
    if (!type) {
        if (libreporterrors)
            libfatal(SITE, __LINE__,
                     "createshape - INVALID DEPTH\nrequested: %dx%dx%d BPP MUST BE 1,4,8,15,16,24,OR 32\n", width,
                     height, bpp);
        return nullptr;
    }
    const int bits = bpp == 15 ? 16 : bpp;
    // Rows are rounded up to whole bytes after a 16-byte header: 9 pixels at 1 bit take (9 + 7) /
    // 8 = 2 bytes. 15-bit pixels occupy 16 bits.
    const int32_t bytes = 16 + height * ((width * bits + 7) / 8);
    char name[40];
    std::snprintf(name, sizeof name, "SHP%dx%dx%d", width, height, bpp);
    liberrorfile = SITE;
    liberrorline = __LINE__;
    auto* s = static_cast<ShapeHeader*>(reservememadr(name, bytes, memflags));
    if (!s) {
        if (libreporterrors)
            libfatal(SITE, __LINE__, "createshapeadr - OUT OF MEMORY\nrequested: %dx%dx%d bytes: %d available: %d\n",
                     width, height, bpp, bytes, static_cast<int>(largestfreemem()));
        return nullptr;
    }
    // Clears the header only; the pixels are left as the allocator returned them. The zeroed link
    // makes the new shape a chain of one block, and the code must be stored after this.
    std::memset(s, 0, sizeof *s);
    s->code = type;
    writele16(s->width, static_cast<uint32_t>(width));
    writele16(s->height, static_cast<uint32_t>(height));
    return s;
}

int shaperowbytes(const ShapeHeader* s)
{
    const uint8_t code = s->code;
    if (code == SHAPE_8BIT)
        return shapewidth(s);
    if (code & 0x80) {
        libfatal(SITE, __LINE__, "shaperowbytes - PACKED SHAPES NOT SUPPORTED. PACKTYPE %02x\n", code);
        return 0;
    }
    int bits = shapetypebits(code);
    if (bits == 15)
        bits = 16;
    const int b = shapewidth(s) * bits;
    // Codes 0x40 to 0x4f pad rows to 16 bits, the others to 8. Five 4-bit pixels are 20 bits: 4
    // bytes for code 0x40, 3 for 0x7a.
    if (code >= 0x40 && code <= 0x4f)
        return ((b + 15) & ~15) / 8;
    return ((b + 7) & ~7) / 8;
}

// ---- attachments ------------------------------------------------------------------

ClutBlock* getshapeclut(const ShapeHeader* s)
{
    return const_cast<ClutBlock*>(findblock(s, "getshapeclut", [](uint8_t c) { return isclutcode(c) != 0; }));
}

uint8_t* getshapehotspots(const ShapeHeader* s)
{
    const ShapeHeader* b = findblock(s, "getshapehotspots", [](uint8_t c) { return c == BLOCK_HOTSPOTS; });
    return b ? const_cast<uint8_t*>(bytesof(b)) + 8 : nullptr;
}

char* getshapecomment(const ShapeHeader* s)
{
    const ShapeHeader* b = findblock(s, "getshapecomment", [](uint8_t c) { return c == BLOCK_COMMENT; });
    return b ? reinterpret_cast<char*>(const_cast<uint8_t*>(bytesof(b))) + 8 : nullptr;
}

// ---- colour tables ---------------------------------------------------------------

const uint32_t* shapepalette()
{
    if (palettekey < 0)
        return getpalettetable();
    // Copied anew on each call, so the keyed entry follows palette changes without altering the
    // palette itself. The returned array is shared: a later call overwrites it.
    std::memcpy(keyedpalette, getpalettetable(), sizeof keyedpalette);
    keyedpalette[palettekey] = 0;
    return keyedpalette;
}

// Any index outside 0..255 turns keying off. The previous value is returned so that a caller can
// pass it back to restore the state, -1 included.
int setshapepalettekey(int index)
{
    const int previous = palettekey;
    palettekey = index >= 0 && index < 256 ? index : -1;
    return previous;
}

// The result may be the palette, the block's own entries or the buffer, so callers must use the
// returned pointer and not assume the buffer was filled. The buffer needs room for 256 entries.
const uint32_t* clutblockargb(const ClutBlock* clut, uint32_t* buffer)
{
    if (!clut)
        return shapepalette();
    if (clut->code == CLUT_ARGB)
        if (const uint32_t* own = ownentries<uint32_t>(clut))
            return own;
    // Set first so that index 255 stays transparent when the table is too short to supply it; a
    // full table overwrites it.
    buffer[255] = 0;
    if (clutto32(clut, buffer) < 0)
        libfatal(SITE, __LINE__, "getclutptr - UNSUPPORTED CLUT TYPE 0x%x\n", clut->code);
    return buffer;
}

const uint32_t* getclutptr(const ShapeHeader* s, uint32_t* buffer)
{
    return clutblockargb(getshapeclut(s), buffer);
}

const uint16_t* getclut16ptr(const ShapeHeader* s, uint16_t* buffer)
{
    const ClutBlock* clut = getshapeclut(s);
    if (!clut) {
        const uint32_t* p = shapepalette();
        for (int i = 0; i < 256; i++)
            buffer[i] = keyed565(p[i]);
        return buffer;
    }
    const uint8_t* e = shapepixels(clut);
    const int count = clutcount(clut);
    switch (clut->code) {
    case CLUT_565:
        if (const uint16_t* own = ownentries<uint16_t>(clut))
            return own;
        buffer[255] = 0;
        for (int i = 0; i < count; i++)
            buffer[i] = static_cast<uint16_t>(readle16(e + 2 * i));
        return buffer;
    case CLUT_555:
    case CLUT_SWAP15:
    case CLUT_A555:
        buffer[255] = 0;
        for (int i = 0; i < count; i++) {
            uint32_t p = clut->code == CLUT_A555 ? readle32(e + 4 * i) & 0xFFFF : readle16(e + 2 * i);
            if (clut->code == CLUT_SWAP15)
                p = swapredblue15(p);
            // Moves red and green up one bit to make 565 from 555, leaving green's new lowest bit
            // 0: 0x7FFF becomes 0xFFDF.
            buffer[i] = static_cast<uint16_t>(((p & 0x7FE0) << 1) | (p & 0x1F));
        }
        return buffer;
    case CLUT_A565:
        buffer[255] = 0;
        // The cast keeps the low 16 bits, the colour, and drops the alpha above them.
        for (int i = 0; i < count; i++)
            buffer[i] = static_cast<uint16_t>(readle32(e + 4 * i));
        return buffer;
    case CLUT_VGA24:
    case CLUT_RGB24:
    case CLUT_ARGB: {
        uint32_t wide[256];
        buffer[255] = 0;
        // Goes through the 32-bit form so that keyed565 sees the alpha clutto32 assigned,
        // including the 0 at index 255 of the 24-bit tables.
        clutto32(clut, wide);
        for (int i = 0; i < count; i++)
            buffer[i] = keyed565(wide[i]);
        return buffer;
    }
    default:
        libfatal(SITE, __LINE__, "getclut16ptr - UNSUPPORTED CLUT TYPE 0x%x\n", clut->code);
        return buffer;
    }
}

// Produces entries with alpha in the top byte and a 565 colour in the low half. A full, aligned
// table already in that form is returned in place; anything else is widened to 32 bits and packed
// into the buffer.
const uint32_t* getclut16aptr(const ShapeHeader* s, uint32_t* buffer)
{
    const ClutBlock* clut = getshapeclut(s);
    uint32_t wide[256];
    int count = 256;
    if (!clut) {
        std::memcpy(wide, shapepalette(), sizeof wide);
    } else {
        if (clut->code == CLUT_A565)
            if (const uint32_t* own = ownentries<uint32_t>(clut))
                return own;
        buffer[255] = 0;
        count = clutto32(clut, wide);
        if (count < 0) {
            libfatal(SITE, __LINE__, "getclut16aptr - UNSUPPORTED CLUT TYPE 0x%x\n", clut->code);
            return buffer;
        }
    }
    for (int i = 0; i < count; i++)
        buffer[i] = (wide[i] & 0xFF000000u) | rgb565of(wide[i]);
    return buffer;
}

// ---- remap tables --------------------------------------------------------------------

namespace {

void copyrange(uint8_t* table, int offset, int count, const uint8_t* source)
{
    // Only entries that exist are written.
    if (offset < 0) {
        // Subtracting a negative offset moves the source forward past the entries that fall before
        // the table. Offset -3 with count 10 skips 3 source bytes and writes 7 entries from index
        // 0.
        source -= offset;
        count += offset;
        offset = 0;
    }
    // Offset 250 with count 10 is cut to 6. An offset of 256 or more leaves a count of 0 or less,
    // and nothing is copied.
    if (count > 256 - offset)
        count = 256 - offset;
    if (count > 0)
        std::memcpy(table + offset, source, static_cast<size_t>(count));
}

}

// Reads a full 256 bytes. The source must not overlap the live table, so the pointer from
// translatetable cannot be passed back in; settranslaterange has the same rule.
void settranslatetable(const uint8_t* table)
{
    std::memcpy(remap.translate, table, 256);
}

void gettranslatetable(uint8_t* buffer)
{
    std::memcpy(buffer, remap.translate, 256);
}

void settranslaterange(int offset, int count, const uint8_t* source)
{
    copyrange(remap.translate, offset, count, source);
}

void setshadowtable(const uint8_t* table)
{
    std::memcpy(remap.shadow, table, 256);
}

void getshadowtable(uint8_t* buffer)
{
    std::memcpy(buffer, remap.shadow, 256);
}

void setshadowrange(int offset, int count, const uint8_t* source)
{
    copyrange(remap.shadow, offset, count, source);
}

// Returns the live table, not a copy: later calls to the setters show through the pointer.
// gettranslatetable gives a snapshot that can be restored afterwards.
const uint8_t* translatetable()
{
    return remap.translate;
}

const uint8_t* shadowtable()
{
    return remap.shadow;
}
