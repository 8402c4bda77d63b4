/*
 * Draws shapes into the current window and grabs window pixels back into shapes. A draw or grab
 * hands movdfl a ShapeOpTable, with one row routine per window depth plus a mode; movdfl settles
 * any pixel conversion, clips, and runs the routine over the rows. Transparent, shadow and
 * translated draws pass through drawkeyed, which sets the palette key, may plug in a converter for
 * that call, and undoes both afterwards. Tables, colour pointers and the row buffer are shared
 * statics, so one draw has to finish before the next starts.
 */
#include "lib/gfx/shapemover.h"

#include <cstring>

#include "lib/core/memory.h"
#include "lib/gfx/pixels.h"
#include "lib/gfx/shape.h"
#include "lib/core/cpuid.h"
#include "lib/gfx/display.h"
#include "lib/core/fatal.h"
#include "lib/gfx/wins.h"

namespace {

constexpr const char* MOVERSITE = "cmn\\movdfl";

// ---- copy rows ---------------------------------------------------------------------

using CopyFn = void (*)(const void*, void*, uint32_t);

// Pixels to bytes: 4-bit rows copy count/2 bytes, rounded down.
template <CopyFn Copy, uint32_t Num, uint32_t Den>
void copyrow(uint8_t* s, uint8_t* d, int32_t n)
{
    // Multiplying before dividing matters: 10 pixels at 1/2 give 5 bytes, whereas Num / Den alone
    // would be 0.
    Copy(s, d, static_cast<uint32_t>(n) * Num / Den);
}

template <CopyFn Copy>
constexpr ShapeOpTable copytable()
{
    return {copyrow<Copy, 1, 2>,
            copyrow<Copy, 1, 1>,
            copyrow<Copy, 2, 1>,
            copyrow<Copy, 2, 1>,
            copyrow<Copy, 3, 1>,
            copyrow<Copy, 4, 1>,
            nullptr,
            SHAPEMODE_PLAIN,
            0};
}

ShapeOpTable copytables[4] = {copytable<copyplain>(), copytable<copyfloat>(), copytable<copyfpu>(),
                              copytable<copymmx>()};
// Index into copytables; -1 until the first drawshape picks one.
int copyindex = -1;

// ---- grab rows: window to shape --------------------------------------------------------

template <uint32_t Num, uint32_t Den>
void grabrow(uint8_t* s, uint8_t* d, int32_t n)
{
    // s is still the shape and d the window, as movdfl passes them, but here the shape is the one
    // written.
    std::memmove(s, d, static_cast<size_t>(n) * Num / Den);
}

ShapeOpTable grabtable = {grabrow<1, 2>, grabrow<1, 1>, grabrow<2, 1>, grabrow<2, 1>,
                          grabrow<3, 1>, grabrow<4, 1>, nullptr,       SHAPEMODE_KEYED,
                          0};

// ---- transparent rows ------------------------------------------------------------------

void trans4(uint8_t* s, uint8_t* d, int32_t n)
{
    for (int32_t i = 0; i < n; i++)
        if (const uint32_t v = loadnibble(s, i))
            storenibble(d, i, v);
}

void trans8(uint8_t* s, uint8_t* d, int32_t n)
{
    for (int32_t i = 0; i < n; i++)
        if (s[i] != 255)
            d[i] = s[i];
}

void trans16(uint8_t* s, uint8_t* d, int32_t n)
{
    // 0 is the transparent value; keyed565 turns opaque black into 1 so that it survives this
    // test.
    for (int32_t i = 0; i < n; i++)
        if (const uint32_t p = loadpix16(s + 2 * i))
            storepix16(d + 2 * i, p);
}

void trans24(uint8_t* s, uint8_t* d, int32_t n)
{
    for (int32_t i = 0; i < n; i++)
        if (const uint32_t p = loadpix24(s + 3 * i))
            storepix24(d + 3 * i, p);
}

void trans32(uint8_t* s, uint8_t* d, int32_t n)
{
    // Only a zero alpha byte hides a pixel; any other alpha copies all four bytes, without
    // blending.
    for (int32_t i = 0; i < n; i++)
        if (s[4 * i + 3])
            std::memcpy(d + 4 * i, s + 4 * i, 4);
}

void shadow8(uint8_t* s, uint8_t* d, int32_t n)
{
    const uint8_t* shadow = shadowtable();
    // 254 darkens the pixel already in the window, 255 leaves it alone, and the rest, 253
    // included, are stored as colours.
    for (int32_t i = 0; i < n; i++) {
        const uint8_t p = s[i];
        if (p == 254)
            d[i] = shadow[d[i]];
        else if (p != 255)
            d[i] = p;
    }
}

void translated4(uint8_t* s, uint8_t* d, int32_t n)
{
    const uint8_t* t = translatetable();
    // The test is on the translated value, so the table can hide a colour by mapping it to 0, or
    // show index 0 by mapping it elsewhere.
    for (int32_t i = 0; i < n; i++)
        if (const uint32_t v = t[loadnibble(s, i)])
            storenibble(d, i, v);
}

void translated8(uint8_t* s, uint8_t* d, int32_t n)
{
    const uint8_t* t = translatetable();
    for (int32_t i = 0; i < n; i++) {
        const uint8_t p = t[s[i]];
        if (p != 255)
            d[i] = p;
    }
}

void remap4(uint8_t* s, uint8_t* d, int32_t n)
{
    const uint8_t* t = translatetable();
    for (int32_t i = 0; i < n; i++)
        storenibble(d, i, t[loadnibble(s, i)]);
}

void remap8(uint8_t* s, uint8_t* d, int32_t n)
{
    const uint8_t* t = translatetable();
    for (int32_t i = 0; i < n; i++)
        d[i] = t[s[i]];
}

ShapeOpTable transtable = {trans4, trans8, trans16, trans16, trans24, trans32, nullptr, SHAPEMODE_KEYED, 0};
ShapeOpTable shadowtab = {trans4, shadow8, trans16, trans16, trans24, trans32, nullptr, SHAPEMODE_KEYED, 0};
ShapeOpTable translatedtable = {translated4, translated8, trans16, trans16,
                                trans24,     trans32,     nullptr, SHAPEMODE_TRANSLATE,
                                0};
// Only the 4-bit and 8-bit slots look anything up. On deeper windows a palettised source gets its
// translated colours while movdfl converts it, so these slots just copy finished pixels.
ShapeOpTable remaptable = {remap4,
                           remap8,
                           copyrow<copyplain, 2, 1>,
                           copyrow<copyplain, 2, 1>,
                           copyrow<copyplain, 3, 1>,
                           copyrow<copyplain, 4, 1>,
                           nullptr,
                           SHAPEMODE_TRANSLATE,
                           0};

// ---- 8-bit shapes on 16-bit windows: converter routines with a table per call --------------

const uint32_t* call32;   // transparent: alpha and 565
// Both pointers are set by drawkeyed just before movdfl runs and may refer to its static buffers
// or to memory owned elsewhere, so they hold good for that one draw.
const uint16_t* call16;   // shadow and translated: 565

void trans8on16(uint8_t* s, uint8_t* d, int32_t n)
{
    for (int32_t i = 0; i < n; i++)
        if (s[i] != 255)
            storepix16(d + 2 * i, call32[s[i]]);
}

void shadow8on16(uint8_t* s, uint8_t* d, int32_t n)
{
    for (int32_t i = 0; i < n; i++) {
        uint8_t* q = d + 2 * i;
        switch (s[i]) {
        case 255: break;
        // Halves the three 565 channels at once; the mask clears bits shifted into the next
        // channel. White 0xFFFF becomes 0x7BEF: 15, 31, 15.
        case 254: storepix16(q, (loadpix16(q) >> 1) & 0x7BEF); break;
        case 253: {
            // Takes about a quarter off each channel: white loses 0x39E7 and becomes 0xC618, or
            // 24, 48, 24. No channel gives up more than it holds, so none borrows from its
            // neighbour.
            const uint32_t v = loadpix16(q);
            storepix16(q, v - ((v >> 2) & 0x39E7));
            break;
        }
        default: storepix16(q, call16[s[i]]);
        }
    }
}

void translated8on16(uint8_t* s, uint8_t* d, int32_t n)
{
    const uint8_t* t = translatetable();
    for (int32_t i = 0; i < n; i++) {
        // Translation comes first, so both the 255 test and the call16 lookup use the translated
        // index.
        const uint8_t p = t[s[i]];
        if (p != 255)
            storepix16(d + 2 * i, call16[p]);
    }
}

// ---- the mover -------------------------------------------------------------------------

uint8_t rowbuffer[MOVDFL_ROWBUFFER];

RowRoutine depthslot(const ShapeOpTable* t, int bpp)
{
    switch (bpp) {
    case 4: return t->row4;
    case 8: return t->row8;
    case 15: return t->row15;
    case 16: return t->row16;
    case 24: return t->row24;
    case 32: return t->row32;
    default: return nullptr;
    }
}

// Bits a pixel takes in a row: 15 counts as 16.
int rowbits(int bits)
{
    return bits == 15 ? 16 : bits;
}

// Owns the converted copy movdfl may make, so that each early return, a failed relock included,
// still frees it.
struct FreeOnExit {
    ShapeHeader* shape = nullptr;
    ~FreeOnExit()
    {
        if (shape)
            freememadr(shape);
    }
};

// Releases and re-takes the lock of the current video window; false when the
// window could not be locked again.
bool relockcurrent()
{
    WindowRecord* current = getcurrentwindowrec();
    if (korvenselecthook) {
        // With the hook installed the lock is cycled by switching to the null window and back; the
        // surface pushed here is what current must show again.
        WindowRecord saved[2];
        pushwindow(saved);
        nullwindow();
        popwindow(saved);
        // A refused lock leaves another window current.
        return current->surface == saved[0].surface && current->base;
    }
    return relocksurface(nullptr) != 0;
}

bool iscolourpalettised(uint8_t code)
{
    const int index = shapetypeindex(code);
    return index == 0 || index == 1;
}

int keyindexof(const ShapeHeader* shape)
{
    // Has to match what the row routines skip, 0 in trans4 and 255 in trans8, or the palette entry
    // blanked would not be the transparent one.
    return shapetypeindex(shape->code) == 0 ? 0 : 255;
}

enum class KeyedFamily { transparent, shadow, translated };

// The set-up the transparent, shadow and translated families share.
void drawkeyed(const ShapeHeader* shape, int x, int y, ShapeOpTable* table, KeyedFamily family)
{
    // Must come before the colour-table getters and movdfl's conversions, which are to see the
    // palette with the key entry blanked.
    const int previous = setshapepalettekey(keyindexof(shape));
    table->converter = nullptr;
    // An 8-bit shape on a 16-bit window skips movdfl's own conversion: a 256-entry table is
    // fetched once per call and the converter goes straight from index to window pixel.
    if (shapetypeindex(shape->code) == 1 && getcurrentwindowrec()->bpp == 16) {
        static uint32_t buffer32[256];
        static uint16_t buffer16[256];
        switch (family) {
        case KeyedFamily::transparent:
            call32 = getclut16aptr(shape, buffer32);
            table->converter = trans8on16;
            table->override = SHAPE_8BIT;
            break;
        case KeyedFamily::shadow:
            call16 = getclut16ptr(shape, buffer16);
            table->converter = shadow8on16;
            break;
        case KeyedFamily::translated: {
            const uint32_t* argb = getclutptr(shape, buffer32);
            // 0xFF000000 gives 1, 0xFFFF0000 gives 0xF800, and an entry with alpha below 0x40
            // gives 0.
            for (int i = 0; i < 256; i++)
                buffer16[i] = keyed565(argb[i]);
            call16 = buffer16;
            table->converter = translated8on16;
            break;
        }
        }
    }
    movdfl(shape, x, y, table);
    // The table outlives the call, so a converter left in it would also run for a later movdfl
    // call with another shape type or window depth.
    table->converter = nullptr;
    table->override = 0;
    setshapepalettekey(previous);
}

}  // namespace

void copyplain(const void* source, void* dest, uint32_t length)
{
    // One forward copy serves every processor: the library's own memmove is
    // faster than anything the old per-processor loops did.
    if (length)
        std::memmove(dest, source, length);
}

// This and the next two variants end in copyplain, so the choice of copy table does not change the
// pixels drawn.
void copyfloat(const void* source, void* dest, uint32_t length)
{
    copyplain(source, dest, length);
}

void copyfpu(const void* source, void* dest, uint32_t length)
{
    copyplain(source, dest, length);
}

void copymmx(const void* source, void* dest, uint32_t length)
{
    copyplain(source, dest, length);
}

RowConverter getrowconverter(const ShapeHeader* shape, uint8_t target, int keyed, int translate)
{
    const int s = shapetypeindex(shape->code), t = shapetypeindex(target);
    // If the next type on the way is not target itself, several steps are needed; null then sends
    // movdfl to convertshapedepth.
    if (s < 0 || t < 0 || nexttype(s, t) != target)
        return nullptr;
    const int bits = shapetypebits(shape->code);
    // The converter is called with only source, destination and count, so its colour tables have
    // to be ready before the first row.
    if (bits <= 8 && shapetypebits(target) > 8)
        preparecolourtables(bits, target, getshapeclut(shape), translate, keyed);
    return getconverter(s, t, keyed);
}

void movdfl(const ShapeHeader* shape, int x, int y, ShapeOpTable* table)
{
    const uint8_t type = shape->code;
    if (!shapetypebits(type)) {
        libfatal(MOVERSITE, __LINE__, "movdfl - INVALID SHAPE TYPE ($%02x)\n", type);
        return;
    }
    WindowRecord* win = getcurrentwindowrec();
    const uint8_t target = table->override ? table->override : win->type;
    if (!target) {
        libfatal(MOVERSITE, __LINE__, "movdfl - INVALID TARGET (WINDOW) TYPE %d\n", target);
        return;
    }
    const int mode = table->mode;
    RowRoutine routine = table->converter;
    RowRoutine pending = nullptr;
    FreeOnExit temporary;
    const ShapeHeader* source = shape;
    if (!routine && type != target) {
        // Shapes or windows without a conversion (1-bit ones) are not drawn.
        if (shapetypeindex(type) < 0 || shapetypeindex(target) < 0)
            return;
        const int keyed = mode != SHAPEMODE_PLAIN;
        // A palettised source takes its colours through the translation table
        // in the translating mode whether it converts in one step or several.
        const int translate = mode == SHAPEMODE_TRANSLATE && iscolourpalettised(type);
        // In plain mode the converter writes straight to the window. Otherwise it becomes pending
        // and fills rowbuffer, and the table's row routine then decides which pixels reach the
        // window.
        if (RowRoutine one = getrowconverter(shape, target, keyed, translate)) {
            (mode == SHAPEMODE_PLAIN ? routine : pending) = one;
        } else {
            // From here on the converted copy is the source, so its row size and depth, not those
            // of shape, feed the arithmetic below.
            temporary.shape = convertshapedepth(shape, target, translate, keyed);
            if (!temporary.shape)
                return;
            source = temporary.shape;
        }
    }
    if (!routine)
        routine = depthslot(table, win->bpp);
    if (!routine)
        return;

    // Source bits as the rows are laid out (1-bit rows keep 1 bit); window
    // bits likewise.
    const int b = rowbits(shapetypebits(source->code));
    const int B = rowbits(win->bpp);
    const int rowbytes = shaperowbytes(source);
    int w = shapewidth(source), h = shapeheight(source);
    int64_t offset = 0;
    // With miny 10, y 4 and h 20, six rows are skipped: offset grows by 6 * rowbytes, y becomes 10
    // and h 14. The bottom edge stays at 24; maxy itself lies outside the window.
    if (const int d = win->miny - y; d > 0) {
        offset += static_cast<int64_t>(d) * rowbytes;
        y += d;
        h -= d;
    }
    if (const int e = y + h - win->maxy; e > 0)
        h -= e;
    if (const int d = win->minx - x; d > 0) {
        offset += static_cast<int64_t>(d) * b / 8;
        w -= d;
        x += d;
    }
    if (const int e = x + w - win->maxx; e > 0)
        w -= e;
    // Also catches a shape wholly outside the window, before any address is made from offset.
    if (w <= 0 || h <= 0)
        return;

    // const is cast away because grabrow writes into the shape through this pointer.
    auto* src = const_cast<uint8_t*>(shapepixels(source)) + offset;
    const int targetbits = rowbits(shapetypebits(target));
    // Pixels per piece through the row buffer, even so that 4-bit rows split
    // on byte boundaries.
    const int32_t piece = (MOVDFL_ROWBUFFER * 8 / (targetbits ? targetbits : 8)) & ~1;
    auto drawrow = [&](uint8_t* s, uint8_t* d, int32_t n) {
        if (!pending) {
            routine(s, d, n);
            return;
        }
        for (int32_t done = 0; done < n; done += piece) {
            const int32_t k = n - done < piece ? n - done : piece;
            // Each side advances at its own depth: 100 pixels on, an 8-bit source has moved 100
            // bytes and a 16-bit window 200.
            pending(s + static_cast<int64_t>(done) * b / 8, rowbuffer, k);
            routine(rowbuffer, d + static_cast<int64_t>(done) * B / 8, k);
        }
    };
    // Reads win->base anew for each row, so a base changed by relocking is picked up.
    auto destrow = [&](int row) { return win->base + win->rows[y + row] + win->columns[x]; };

    if (win->surface) {
        int32_t counter = 0;
        for (int row = 0; row < h; row++, src += rowbytes) {
            drawrow(src, destrow(row), w);
            counter += w;
            // Tested between rows, so no row is split and the last one causes no relock. If the
            // lock is lost, the remaining rows are dropped.
            if (counter > MOVDFL_RELOCKPIXELS && row + 1 < h) {
                counter = 0;
                if (!relockcurrent())
                    return;
            }
        }
        return;
    }
    const int64_t drawnbits = static_cast<int64_t>(w) * b, windowbits = static_cast<int64_t>(w) * B;
    // One call covers all rows only if the drawn width fills both the shape's row and the window's
    // stride. An 8-bit shape with 320-byte rows does so at stride 320; clipped to 319 it goes row
    // by row. A pending conversion is excluded because the direct call would skip it.
    const bool contiguous = !pending && drawnbits % 8 == 0 && drawnbits / 8 == rowbytes && windowbits % 8 == 0 &&
                            windowbits / 8 == win->stride && (h == 1 || win->rows[y + 1] - win->rows[y] == win->stride);
    if (contiguous) {
        routine(src, destrow(0), w * h);
        return;
    }
    for (int row = 0; row < h; row++, src += rowbytes)
        drawrow(src, destrow(row), w);
}

// ---- the operations ------------------------------------------------------------------------

int getcopytableindex()
{
    return copyindex;
}

ShapeOpTable* getcopyoptable(int index)
{
    // The -1 that getcopytableindex gives before the first draw yields null here.
    return index >= 0 && index < 4 ? &copytables[index] : nullptr;
}

ShapeOpTable* getgraboptable()
{
    return &grabtable;
}

ShapeOpTable* gettransoptable()
{
    return &transtable;
}

ShapeOpTable* getshadowoptable()
{
    return &shadowtab;
}

ShapeOpTable* gettranslatedoptable()
{
    return &translatedtable;
}

ShapeOpTable* getremapoptable()
{
    return &remaptable;
}

void drawshape(const ShapeHeader* shape, int x, int y)
{
    // Decided once and kept: 3 (copymmx) with MMX, otherwise 1 (copyfloat).
    if (copyindex < 0)
        copyindex = cpuhasmmx ? 3 : 1;
    movdfl(shape, x, y, &copytables[copyindex]);
}

void drawshapepos(const ShapeHeader* shape)
{
    drawshape(shape, shapeposx(shape), shapeposy(shape));
}

void drawshapehot(const ShapeHeader* shape, int x, int y)
{
    // Puts the hot spot at x, y: with hotx 8 and x 100 the left edge lands at 92.
    drawshape(shape, x - shapehotx(shape), y - shapehoty(shape));
}

void grabshape(ShapeHeader* shape, int x, int y)
{
    // Grabbed pixels are stored as they are: a shape of another type than
    // the window would take them in the wrong format, so it takes nothing.
    if (shape->code != getcurrentwindowrec()->type)
        return;
    movdfl(shape, x, y, &grabtable);
    // Stores the position asked for, before clipping, so drawshapepos can put the shape back.
    // Shape pixels that fell outside the window keep their earlier content.
    setshapepos(shape, x, y);
}

void grabshapepos(ShapeHeader* shape)
{
    grabshape(shape, shapeposx(shape), shapeposy(shape));
}

void grabshapehot(ShapeHeader* shape, int x, int y)
{
    grabshape(shape, x - shapehotx(shape), y - shapehoty(shape));
}

void drawtransshape(const ShapeHeader* shape, int x, int y)
{
    drawkeyed(shape, x, y, &transtable, KeyedFamily::transparent);
}

void drawtransshapepos(const ShapeHeader* shape)
{
    drawtransshape(shape, shapeposx(shape), shapeposy(shape));
}

void drawtransshapehot(const ShapeHeader* shape, int x, int y)
{
    drawtransshape(shape, x - shapehotx(shape), y - shapehoty(shape));
}

void drawshadowshape(const ShapeHeader* shape, int x, int y)
{
    // Darkening happens only in shadow8 and shadow8on16; the other slots of shadowtab are those of
    // transtable.
    drawkeyed(shape, x, y, &shadowtab, KeyedFamily::shadow);
}

void drawshadowshapepos(const ShapeHeader* shape)
{
    drawshadowshape(shape, shapeposx(shape), shapeposy(shape));
}

void drawshadowshapehot(const ShapeHeader* shape, int x, int y)
{
    drawshadowshape(shape, x - shapehotx(shape), y - shapehoty(shape));
}

void drawtranslatedshape(const ShapeHeader* shape, int x, int y)
{
    drawkeyed(shape, x, y, &translatedtable, KeyedFamily::translated);
}

void drawtranslatedshapepos(const ShapeHeader* shape)
{
    drawtranslatedshape(shape, shapeposx(shape), shapeposy(shape));
}

void drawtranslatedshapehot(const ShapeHeader* shape, int x, int y)
{
    drawtranslatedshape(shape, x - shapehotx(shape), y - shapehoty(shape));
}

void drawremappedshape(const ShapeHeader* shape, int x, int y)
{
    // Bypasses drawkeyed: no index is transparent here, so no palette key is set.
    movdfl(shape, x, y, &remaptable);
}

void drawremappedshapepos(const ShapeHeader* shape)
{
    drawremappedshape(shape, shapeposx(shape), shapeposy(shape));
}
