/*
 * While enabled, keeps texture images in one block of host memory and lends out driver textures on
 * demand. DTEX_talloc picks a supported pixel format, files the record under a type and reserves
 * its image; DTEX_tupdate copies or converts the game's pixels into that image. The first
 * DTEX_settexture or DTEX_preload after a reset shares out driver textures through fillresident,
 * and later calls move them between members of a type, least recently used first. Host memory is
 * handed out by a running offset and comes back only as a whole, so a single texture cannot be
 * freed.
 */
#include "lib/korven/dtexture.h"

#include <cstdio>
#include <cstring>

#include "lib/core/memory.h"
#include "os/thread.h"
#include "lib/core/fatal.h"

namespace {

constexpr const char* SITE_DTEX = "KORVEN\\dtexture";
constexpr int ROWLENGTH = 8;

// Each requested row lists the driver formats to try, in order, ended by 0. Row 3 tries 3, then 7,
// then 6; rows 0, 9 and 10 start with 0 and choose nothing until DTEX_setformatrow fills them. The
// extra column leaves room for the 0 after eight entries.
const int32_t defaultrows[DTEX_ROWS][ROWLENGTH + 1] = {
    {0},
    {1, 2, 4, 3, 7, 5, 0},
    {2, 4, 3, 7, 5, 0},
    {3, 7, 7, 6, 0},
    {4, 11, 5, 3, 7, 6, 0},
    {4, 11, 5, 3, 7, 6, 0},
    {7, 6, 3, 0},
    {7, 6, 3, 0},
    {8, 7, 6, 3, 0},
    {0},
    {0},
};
// convert also indexes this by row, reading the row number as the format of the game's pixels.
const int formatbytes[12] = {0, 1, 1, 2, 2, 3, 4, 2, 1, 2, 2, 2};

int32_t rows[DTEX_ROWS][ROWLENGTH + 1];
bool rowsset;
DTexture records[DTEX_RECORDS];
DTexType types[DTEX_TYPES];
int recordsused;
int totaltextures;
int typecount;
bool enabled;
// False from a reset until fillresident has run. While it is false the driver handles in the
// records may be stale, so updates change just the host image.
bool residentvalid;

uint8_t* ram;
uint32_t ramsize;
// Offset of the next free byte in ram; it never passes ramsize.
uint32_t ramused;

// Both users of the rows call this first, so changing one row before any allocation still leaves
// the defaults in the others.
void ensurerows()
{
    if (!rowsset) {
        std::memcpy(rows, defaultrows, sizeof(rows));
        rowsset = true;
    }
}

// The flush comes after the exit functions so that text they print is written out too.
[[noreturn]] void endprogram(const char* text)
{
    std::fputs(text, stdout);
    runexitfunctions();
    std::fflush(nullptr);
    os::exitprocess(-1);
}

// A handle is the record's address only when it was made while enabled; one made while disabled
// belongs to the driver, so handles must not be carried from one mode to the other.
DTexture* record(TextureHandle texture)
{
    return reinterpret_cast<DTexture*>(texture);
}

bool palettised(int format)
{
    return format == 1 || format == 2;
}

// Returns the first entry of the row that the driver marks as supported, or 0 when there is none.
// A result of 0 has no pixel bytes, so the texture's type then gets an image size of 0.
int choosefmt(int row)
{
    ensurerows();
    if (row < 0 || row >= DTEX_ROWS)
        return 0;
    const DriverAbout* about = korven.KORVEN_about ? korven.KORVEN_about() : nullptr;
    if (!about || !about->texturetypes)
        return 0;
    for (const int32_t* f = rows[row]; *f; f++) {
        // The table counts from 1: entries 1 to the count are the driver's.
        if (*f < 1 || static_cast<uint32_t>(*f) > about->numtexturetypes)
            continue;
        const uint32_t entry = about->texturetypes[*f];
        if (row == 3 && (entry & TEXTUREFORMAT_NOTROW3))
            continue;
        if (entry & TEXTUREFORMAT_SUPPORTED)
            return *f;
    }
    return 0;
}

// Overwrites ram without freeing it, so callers must make sure that no block is held. ramsize
// keeps the size asked for, whatever allocpages leaves in its own variable.
bool allocateram(uint32_t bytes)
{
    size_t size = bytes;
    void* block = allocpages(&size);
    if (!block)
        return false;
    touchmempages(block, static_cast<uint32_t>(size));
    ram = static_cast<uint8_t*>(block);
    ramsize = bytes;
    ramused = 0;
    return true;
}

void freeram()
{
    if (ram)
        freepages(ram);
    ram = nullptr;
    ramsize = 0;
    ramused = 0;
}

// Bytes from texture RAM, or null when they do not fit.
uint8_t* takeram(uint32_t bytes)
{
    // Comparing with the space left, instead of adding to ramused, keeps a huge request from
    // wrapping round and seeming to fit.
    if (!ram || bytes > ramsize - ramused)
        return nullptr;
    uint8_t* block = ram + ramused;
    ramused += bytes;
    return block;
}

// ---- resident lists ------------------------------------------------------------------

void unlink(DTexture* t)
{
    // With no neighbour on a side, the type's head or tail takes the new link instead. The texture
    // must be in the list: unlinking one that is not would empty head and tail.
    DTexType& type = types[t->type];
    (t->younger ? t->younger->older : type.head) = t->older;
    (t->older ? t->older->younger : type.tail) = t->younger;
    t->younger = t->older = nullptr;
}

void pushfront(DTexture* t)
{
    DTexType& type = types[t->type];
    t->younger = nullptr;
    t->older = type.head;
    (type.head ? type.head->younger : type.tail) = t;
    type.head = t;
}

void pushback(DTexture* t)
{
    DTexType& type = types[t->type];
    t->older = nullptr;
    t->younger = type.tail;
    (type.tail ? type.tail->older : type.head) = t;
    type.tail = t;
}

void upload(DTexture* t)
{
    if (korven.KORVEN_tupdate)
        korven.KORVEN_tupdate(t->driver, t->image, t->palette);
}

// Deals driver textures out in rounds, one to each type that still has textures waiting, so that
// one large type cannot use them all up first. With types of 3 and 1 textures and room for 3, the
// first round serves both and the second gives the larger type its second.
void fillresident()
{
    // Driver textures from before a reset are gone: start every list empty.
    for (int i = 0; i < recordsused; i++) {
        records[i].driver = 0;
        records[i].younger = records[i].older = nullptr;
    }
    DTexture* cursor[DTEX_TYPES];
    for (int s = 0; s < DTEX_TYPES; s++) {
        types[s].head = types[s].tail = nullptr;
        cursor[s] = types[s].textures;
    }
    bool more = true;
    while (more) {
        more = false;
        for (int s = 0; s < typecount; s++) {
            DTexture* t = cursor[s];
            if (!t)
                continue;
            const DTexType& type = types[s];
            const TextureHandle driver =
                korven.KORVEN_talloc ? korven.KORVEN_talloc(type.width, type.width, type.format, type.flags,
                                                            type.miplevels)
                                     : 0;
            // The first refusal ends the sharing for every type. Textures not reached keep driver
            // 0 and must borrow within their type later.
            if (!driver) {
                residentvalid = true;
                return;
            }
            t->driver = driver;
            // The image may have been filled long before, while nothing was resident, so it is
            // sent now.
            upload(t);
            pushfront(t);
            cursor[s] = t->next;
            more = more || cursor[s];
        }
    }
    residentvalid = true;
}

// Makes a texture resident, taking over its type's least recently used driver
// texture when it has none. False when the type holds no driver texture at all.
bool makeresident(DTexture* t, bool select)
{
    if (t->driver) {
        unlink(t);
        pushfront(t);
        return true;
    }
    DTexType& type = types[t->type];
    DTexture* victim = type.tail;
    if (!victim)
        return false;
    // The victim leaves the list before its handle moves, which keeps the rule that a listed
    // texture has a driver texture and an unlisted one has 0.
    unlink(victim);
    t->driver = victim->driver;
    victim->driver = 0;
    pushfront(t);
    // Nothing stays selected while the taken-over driver texture is overwritten; DTEX_settexture
    // selects it right afterwards.
    if (select && korven.KORVEN_settexture)
        korven.KORVEN_settexture(0);
    upload(t);
    return true;
}

// ---- conversions -----------------------------------------------------------------------

uint32_t expand(uint32_t value, int bits)
{
    // Repeats the top bits in the low ones so that the full range is reached: 5-bit 31 gives 248 |
    // 7 = 255, 5-bit 16 gives 128 | 4 = 132, and 0 stays 0.
    const uint32_t v = value << (8 - bits);
    return v | (v >> bits);
}

// A pixel of a format as 0xAARRGGBB; false for formats without a known layout.
bool decode(int format, const uint8_t* p, const uint32_t* palette, uint32_t& argb)
{
    // The second byte is read only for wider formats, so the last pixel of a one-byte image does
    // not read past its end.
    const uint32_t w = p[0] | (formatbytes[format] > 1 ? p[1] << 8 : 0);
    switch (format) {
    case 1:
    case 2:
        // Without a palette the index serves as a grey level: 0x40 gives 0xFF404040.
        argb = palette ? palette[p[0]] : 0xFF000000u | p[0] * 0x010101u;
        return true;
    case 3:
        // The top bit is the whole alpha: 0xFC00 gives 0xFFFF0000 and 0x7C00 gives 0x00FF0000.
        argb = (w & 0x8000 ? 0xFF000000u : 0) | expand((w >> 10) & 31, 5) << 16 | expand((w >> 5) & 31, 5) << 8 |
               expand(w & 31, 5);
        return true;
    case 4:
        argb = 0xFF000000u | expand(w >> 11, 5) << 16 | expand((w >> 5) & 63, 6) << 8 | expand(w & 31, 5);
        return true;
    case 5:
        argb = 0xFF000000u | p[2] << 16 | p[1] << 8 | p[0];
        return true;
    case 6:
        argb = static_cast<uint32_t>(p[0] | p[1] << 8 | p[2] << 16) | static_cast<uint32_t>(p[3]) << 24;
        return true;
    case 7:
        argb = expand(w >> 12, 4) << 24 | expand((w >> 8) & 15, 4) << 16 | expand((w >> 4) & 15, 4) << 8 |
               expand(w & 15, 4);
        return true;
    case 8:
        argb = expand(w >> 4, 4) << 24 | expand(w & 15, 4) * 0x010101u;
        return true;
    case 11:
        argb = 0xFF000000u | expand((w >> 10) & 31, 5) << 16 | expand((w >> 5) & 31, 5) << 8 | expand(w & 31, 5);
        return true;
    default:
        return false;
    }
}

// The reverse of decode, dropping the low bits that do not fit. Palettised formats are refused,
// since no index can be found for a colour here, and p is then left untouched.
bool encode(int format, uint32_t argb, uint8_t* p)
{
    const uint32_t a = argb >> 24, r = (argb >> 16) & 255, g = (argb >> 8) & 255, b = argb & 255;
    uint32_t w;
    switch (format) {
    case 3:
        // One bit of alpha is left, so 128 and above become opaque and 127 and below clear.
        w = (a >= 128 ? 0x8000 : 0) | (r >> 3) << 10 | (g >> 3) << 5 | (b >> 3);
        break;
    case 4:
        w = (r >> 3) << 11 | (g >> 2) << 5 | (b >> 3);
        break;
    case 5:
        p[0] = static_cast<uint8_t>(b), p[1] = static_cast<uint8_t>(g), p[2] = static_cast<uint8_t>(r);
        return true;
    case 6:
        p[0] = static_cast<uint8_t>(b), p[1] = static_cast<uint8_t>(g), p[2] = static_cast<uint8_t>(r);
        p[3] = static_cast<uint8_t>(a);
        return true;
    case 7:
        w = (a >> 4) << 12 | (r >> 4) << 8 | (g >> 4) << 4 | (b >> 4);
        break;
    case 8:
        // Alpha goes in the high four bits and the mean of the colours in the low four: opaque
        // pure red has mean 85, giving 0xF5.
        p[0] = static_cast<uint8_t>((a >> 4) << 4 | (((r + g + b) / 3) >> 4));
        return true;
    case 11:
        w = 0x8000 | (r >> 3) << 10 | (g >> 3) << 5 | (b >> 3);
        break;
    default:
        return false;
    }
    p[0] = static_cast<uint8_t>(w);
    p[1] = static_cast<uint8_t>(w >> 8);
    return true;
}

// Converts the game's pixels (in the format its row names) into the chosen
// format. Pairs without a layout on both sides give a cleared image rather
// than whatever texture RAM held before.
void convert(const DTexture* t, const DTexType& type, const uint8_t* pixels, const uint32_t* palette)
{
    const int from = t->row;
    const int to = type.format;
    const int tobytes = formatbytes[to];
    // Format 0 has no pixel size, and the division below would be by zero.
    if (!tobytes)
        return;
    const uint32_t count = type.imagebytes / static_cast<uint32_t>(tobytes);
    if (palettised(from) && palettised(to)) {
        // Both hold one index a pixel: the indices and the palette carry over.
        std::memcpy(t->image, pixels, type.imagebytes);
        if (palette && t->palette)
            std::memcpy(t->palette, palette, DTEX_PALETTEBYTES);
        return;
    }
    const int frombytes = from >= 0 && from < 12 ? formatbytes[from] : 0;
    uint32_t argb;
    // The first pixel doubles as a probe: whether a layout exists depends on the formats alone, so
    // once it converts, the loop can ignore the results.
    if (!frombytes || palettised(to) || !decode(from, pixels, palette, argb) || !encode(to, argb, t->image)) {
        std::memset(t->image, 0, type.imagebytes);
        return;
    }
    // The count covers the mipmap levels too, so the game's pixels must hold the same levels
    // packed one after another, at frombytes a pixel.
    for (uint32_t i = 0; i < count; i++) {
        decode(from, pixels + i * frombytes, palette, argb);
        encode(to, argb, t->image + i * tobytes);
    }
}

}  // namespace

int DTEX_formatbytes(int format)
{
    return format >= 0 && format < 12 ? formatbytes[format] : 0;
}

const DTexType* DTEX_gettype(int slot)
{
    return slot >= 0 && slot < DTEX_TYPES ? &types[slot] : nullptr;
}

uint32_t DTEX_ramused()
{
    return ramused;
}

void DTEX_enable()
{
    enabled = true;
}

void DTEX_disable()
{
    enabled = false;
}

DTexture* DTEX_malloctexture()
{
    if (recordsused >= DTEX_RECORDS)
        endprogram("DTEX - DTEX_malloctexture out of memory\n");
    DTexture* t = &records[recordsused++];
    *t = DTexture{};
    return t;
}

int DTEX_settextureramsize(uint32_t bytes)
{
    // Existing records point into the block freed here, so set the size before allocating textures
    // or after DTEX_treset. A size of 0 just frees, and the next DTEX_talloc then picks a default
    // size.
    freeram();
    if (!bytes)
        return 1;
    return allocateram(bytes) ? 1 : 0;
}

void DTEX_setformatrow(int row, const int32_t* list)
{
    ensurerows();
    if (row < 0 || row >= DTEX_ROWS)
        return;
    // Copies up to eight entries, stopping at the first 0. A null list leaves the row empty, so
    // textures asking for it get format 0.
    int n = 0;
    if (list)
        for (; n < ROWLENGTH && list[n]; n++)
            rows[row][n] = list[n];
    rows[row][n] = 0;
}

TextureHandle DTEX_talloc(int width, int height, int format, int flags, int miplevels)
{
    if (!enabled)
        return korven.KORVEN_talloc ? korven.KORVEN_talloc(width, height, format, flags, miplevels) : 0;
    DTexture* t = DTEX_malloctexture();
    const int chosen = choosefmt(format);
    int slot = 0;
    // Height and flags are not compared: images are sized as width by width, and a type keeps the
    // flags of its first texture.
    while (slot < typecount && !(types[slot].width == width && types[slot].format == chosen &&
                                 types[slot].miplevels == miplevels))
        slot++;
    if (slot == typecount) {
        if (typecount >= DTEX_TYPES)
            endprogram("[DTEXTURE] dtexture Error too many different texture types used\n Try using more textures "
                       "of the same width/mipmap levels/ pixel format\n");
        DTexType& type = types[slot];
        type = DTexType{};
        type.miplevels = miplevels;
        type.format = chosen;
        type.flags = flags;
        type.width = width;
        // Each level has a quarter of the bytes of the one before: width 64 at 2 bytes with 2
        // mipmap levels gives 8192 + 2048 + 512 = 10752.
        uint32_t level = static_cast<uint32_t>(width) * static_cast<uint32_t>(width) *
                         static_cast<uint32_t>(DTEX_formatbytes(chosen));
        uint32_t bytes = level;
        for (int m = 0; m < miplevels; m++) {
            level /= 4;
            bytes += level;
        }
        type.imagebytes = bytes;
        typecount++;
    }
    DTexType& type = types[slot];
    if (!ram) {
        // Tries 4 MB first, then 256 KB less each time down to 512 KB, and keeps the first size
        // that can be had.
        for (uint32_t size = DTEX_DEFAULTRAM; size >= DTEX_MINRAM && !ram; size -= DTEX_RAMSTEP)
            allocateram(size);
    }
    // The 8 spare bytes pay for the alignment step below.
    uint8_t* block = takeram(type.imagebytes + 8);
    uint8_t* palette = block && palettised(chosen) ? takeram(DTEX_PALETTEBYTES) : nullptr;
    if (!block || (palettised(chosen) && !palette)) {
        recordsused--;
        libfatal(SITE_DTEX, __LINE__,
                 "DTEX - ran out of texture memory \n Increase texture memory with DTEX_settextureramsize");
        return 0;
    }
    const uintptr_t start = reinterpret_cast<uintptr_t>(block);
    // Moves up to the next multiple of 8, by 1 to 8 bytes: a block at 19 moves 5 to 24, and one at
    // 16 moves 8 to 24.
    t->image = block + (((start + 8) & ~uintptr_t{7}) - start);
    t->palette = palette;
    // Never hand the driver what an earlier texture left in this memory.
    std::memset(t->image, 0, type.imagebytes);
    if (palette)
        std::memset(palette, 0, DTEX_PALETTEBYTES);
    t->type = slot;
    t->row = format;
    t->index = type.count++;
    // New textures go to the front, so fillresident serves the newest of a type first.
    t->next = type.textures;
    type.textures = t;
    totaltextures++;
    return reinterpret_cast<TextureHandle>(t);
}

void DTEX_tupdate(TextureHandle texture, const void* pixels, const void* palette)
{
    if (!enabled) {
        if (korven.KORVEN_tupdate)
            korven.KORVEN_tupdate(texture, pixels, palette);
        return;
    }
    DTexture* t = record(texture);
    if (!t)
        return;
    const DTexType& type = types[t->type];
    // With null pixels the stored image is kept and simply sent again.
    if (pixels) {
        if (type.format == t->row) {
            std::memcpy(t->image, pixels, type.imagebytes);
            if (palette && t->palette)
                std::memcpy(t->palette, palette, DTEX_PALETTEBYTES);
        } else {
            convert(t, type, static_cast<const uint8_t*>(pixels), static_cast<const uint32_t*>(palette));
        }
    }
    t->updated = 1;
    // Nothing to send yet: fillresident uploads the stored image when it runs.
    if (!residentvalid)
        return;
    if (t->driver) {
        unlink(t);
        pushfront(t);
        upload(t);
    } else {
        makeresident(t, false);
    }
}

int DTEX_settexture(TextureHandle texture)
{
    if (!enabled) {
        if (korven.KORVEN_settexture)
            korven.KORVEN_settexture(texture);
        return 1;
    }
    // Driver textures are requested only in this step, so a texture allocated afterwards has to
    // borrow one from its type. If the type holds none, it draws untextured until a reset leads to
    // a new sharing.
    if (!residentvalid)
        fillresident();
    DTexture* t = record(texture);
    if (!korven.KORVEN_settexture)
        return 1;
    // A type that got no driver texture has none to lend: draw untextured.
    if (!t || !makeresident(t, true)) {
        korven.KORVEN_settexture(0);
        return 1;
    }
    korven.KORVEN_settexture(t->driver);
    return 1;
}

void DTEX_preload(TextureHandle texture)
{
    if (!enabled || !record(texture))
        return;
    if (!residentvalid)
        fillresident();
    makeresident(record(texture), false);
}

// Puts the texture at the least recently used end, making its driver texture the next one to be
// taken over. Its contents stay valid until then.
void DTEX_demote(TextureHandle texture)
{
    DTexture* t = record(texture);
    if (!enabled || !t || !t->driver)
        return;
    unlink(t);
    pushback(t);
}

void DTEX_treset()
{
    if (korven.KORVEN_treset)
        korven.KORVEN_treset();
    if (!enabled)
        return;
    // Forgets every record and type, so older handles must not be used again. The memory block and
    // the format rows are kept.
    ramused = 0;
    recordsused = 0;
    for (DTexType& type : types)
        type = DTexType{};
    totaltextures = 0;
    typecount = 0;
    residentvalid = false;
}

void DTEX_resetdriver()
{
    if (korven.KORVEN_treset)
        korven.KORVEN_treset();
    // Records and host images survive, unlike in DTEX_treset, so the next selection or preload can
    // fill the driver again from them.
    residentvalid = false;
}
