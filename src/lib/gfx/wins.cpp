/*
 * Makes and frees windows in memory, selects the one that drawing goes to, and keeps its clip
 * rectangle. A window record points at row and column tables of byte offsets, and both kinds come
 * from one shared pool of 32-bit words, so initrow or setrowspace must run before a window can be
 * made. Selecting checks the record, lets a hook or the surface lock settle where the pixels are,
 * and copies the result into the current record. If that step fails, a small fallback window
 * becomes current instead.
 */
#include "lib/gfx/wins.h"

#include <cstring>

#include "lib/core/memory.h"
#include "lib/gfx/display.h"
#include "lib/core/fatal.h"

// When set, this replaces the surface locking in setcurrentwindow. It gets a copy of the record,
// or null when no window is wanted; a zero result for a window makes the fallback current.
int (*korvenselecthook)(const WindowRecord* window);

namespace {

constexpr const char* SITE_CREATE = "cmn\\createw";
constexpr const char* SITE_VALID = "cmn\\validwin";
constexpr const char* SITE_ROW = "cmn\\row";
constexpr const char* SITE_WINDOW = "win\\window";

constexpr int MAXWIDTH = 16384;
constexpr int MAXHEIGHT = 8192;

WindowRecord current;
WindowRecord displayrec;
WindowRecord backrec;
WindowRecord* fallback;
int createfailures;

// The row space: tables laid end to end, each a header and `count` entries.
// The header keeps what a table was made from, so that two tables are shared
// only when they hold the same values.
enum { H_COUNT, H_REFS, H_START, H_STEP, H_SHIFT, HEADER };
int32_t* rowspace;
int rowwords;
// True while the block came from reservememadr and is ours to free; a block given to setrowspace
// stays the caller's.
bool rowreserved;
int wantedwords = ROWSPACE_WORDS;

// Tables have no links: the next one starts right after this one's entries, so the counts must add
// up to exactly rowwords for a walk to end at rowend.
int32_t* nexttable(int32_t* t)
{
    return t + HEADER + t[H_COUNT];
}

int32_t* rowend()
{
    return rowspace + rowwords;
}

// 15-bit pixels take up two full bytes, so offsets and strides are worked out with 16 bits.
int pixelbits(int bpp)
{
    return bpp == 15 ? 16 : bpp;
}

void putle16(uint8_t* p, int v)
{
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

// Lays one free table over the whole block. With 204 words it has 199 entries, the other 5 being
// its header. Tables handed out earlier from the same block are forgotten.
void makerowspace(int32_t* block, int words)
{
    rowspace = block;
    rowwords = words;
    rowspace[H_COUNT] = words - HEADER;
    rowspace[H_REFS] = 0;
}

// One field of checkwindow: a value against a range, reported in hex or decimal.
bool checkfield(const WindowRecord* w, const char* name, int64_t value, int64_t low, int64_t high, bool hex)
{
    // The 64-bit parameters hold signed and unsigned 32-bit fields alike, so one comparison serves
    // both.
    if (value >= low && value <= high)
        return true;
    if (!libreporterrors)
        return false;
    const unsigned long address = static_cast<unsigned long>(reinterpret_cast<uintptr_t>(w));
    const int v = static_cast<int>(value), lo = static_cast<int>(low), hi = static_cast<int>(high);
    if (low == high)
        libfatal(SITE_VALID, __LINE__,
                 hex ? "checkwindow - BAD WINDOW FIELD '%s'.\nVALUE IS %x.  SHOULD BE %x.  %dx%dx%d @ %lx\n"
                     : "checkwindow - BAD WINDOW FIELD '%s'.\nVALUE IS %d.  SHOULD BE %d.  %dx%dx%d @ %lx\n",
                 name, v, lo, w->width, w->height, w->bpp, address);
    else
        libfatal(SITE_VALID, __LINE__,
                 hex ? "checkwindow - BAD WINDOW FIELD '%s'.\nVALUE IS %x.  SHOULD BE %x..%x.  %dx%dx%d @ %lx\n"
                     : "checkwindow - BAD WINDOW FIELD '%s'.\nVALUE IS %d.  SHOULD BE %d..%d.  %dx%dx%d @ %lx\n",
                 name, v, lo, hi, w->width, w->height, w->bpp, address);
    return false;
}

// Without a window the current record keeps what code asking for the depth
// needs: the display window's depth, type, page and column table.
void clearcurrent()
{
    std::memset(&current, 0, sizeof current);
    current.bpp = displayrec.bpp;
    current.type = displayrec.type;
    current.page = displayrec.page;
    current.columns = displayrec.columns;
}

}

// Zero means the depth is not supported; createwindowadr relies on that to reject a request.
uint8_t getshapetype(int bpp)
{
    switch (bpp) {
    case 1: return 0x79;
    case 4: return 0x7a;
    case 8: return 0x7b;
    case 15: return 0x7e;
    case 16: return 0x78;
    case 24: return 0x7f;
    case 32: return 0x7d;
    default: return 0;
    }
}

// ---- row space --------------------------------------------------------------------

void setrowspacewords(int words)
{
    // Takes effect at the next initrow; the space in use is not resized.
    wantedwords = words;
}

// A space already reserved at the wanted size is reset in place; otherwise a new block is
// reserved, also when the present one came from setrowspace. Either way existing tables are lost,
// so windows made earlier must not be used or freed afterwards.
void initrow()
{
    if (wantedwords < ROWSPACE_MINWORDS)
        libfatal(SITE_ROW, __LINE__, "initrow - INSUFFICIENT ROW TABLE SPACE (%d)\nMUST BE AT LEAST 204.\n",
                 wantedwords);
    if (!rowspace || !rowreserved || rowwords != wantedwords) {
        freerowspace();
        auto* block = static_cast<int32_t*>(
            reservememadr("rowtbl", wantedwords * 4, static_cast<uint32_t>(defaultmemclass)));
        if (!block) {
            libfatal(SITE_ROW, __LINE__, "initrow - OUT OF MEMORY\nrequested: %d bytes available: %d\n",
                     wantedwords * 4, static_cast<int>(largestfreemem()));
            return;
        }
        rowreserved = true;
        makerowspace(block, wantedwords);
        return;
    }
    makerowspace(rowspace, rowwords);
}

// Uses the caller's block, which must hold the given number of 32-bit words and stay valid until
// the space is replaced or freed.
void setrowspace(int32_t* block, int words)
{
    if (!block || words < ROWSPACE_MINWORDS)
        libfatal(SITE_ROW, __LINE__, "initrow - INSUFFICIENT ROW TABLE SPACE (%d)\nMUST BE AT LEAST 204.\n",
                 block ? words : 0);
    freerowspace();
    rowreserved = false;
    makerowspace(block, words);
}

// Windows have to be freed before this, because removewindow looks their tables up in the space.
void freerowspace()
{
    if (rowspace && rowreserved)
        freememadr(rowspace);
    rowspace = nullptr;
    rowwords = 0;
    rowreserved = false;
}

int hasrowspace()
{
    return rowspace != nullptr;
}

// Returns a table whose entry i is (start + i * step) >> shift, shared when one with the same
// values exists, else cut from the first free table that is large enough. Null means no space or a
// negative count. Each successful call adds a reference that one removewindow call gives back.
int32_t* allocrows(int32_t start, int32_t step, int shift, int count)
{
    if (!rowspace || count < 0)
        return nullptr;
    for (int32_t* t = rowspace; t < rowend(); t = nexttable(t))
        if (t[H_REFS] > 0 && t[H_COUNT] >= count && t[H_START] == start && t[H_STEP] == step && t[H_SHIFT] == shift) {
            // A longer table also serves: 200 rows can share a table made for 480 rows of the same
            // stride, since the first 200 offsets agree.
            t[H_REFS]++;
            return t + HEADER;
        }
    for (int32_t* t = rowspace; t < rowend(); t = nexttable(t)) {
        if (t[H_REFS] != 0 || t[H_COUNT] < count)
            continue;
        // A free table with room to spare is split; a small remainder stays
        // with the table rather than make a useless scrap.
        if (t[H_COUNT] >= count + HEADER + 6) {
            // For example, 100 entries out of a free table of 199 leave a new free table of 199 -
            // 100 - 5 = 94 entries behind them. Its header must be written before the count of the
            // first table shrinks, as it is worked out from the old count.
            int32_t* rest = t + HEADER + count;
            rest[H_COUNT] = t[H_COUNT] - count - HEADER;
            rest[H_REFS] = 0;
            t[H_COUNT] = count;
        }
        t[H_REFS] = 1;
        t[H_START] = start;
        t[H_STEP] = step;
        t[H_SHIFT] = shift;
        // The product is made in 64 bits so that it cannot overflow before the shift. For 4-bit
        // columns (step 4, shift 3) pixel 5 gives 20 >> 3, byte 2.
        for (int i = 0; i < count; i++)
            t[HEADER + i] = static_cast<int32_t>((static_cast<int64_t>(start) + static_cast<int64_t>(i) * step) >> shift);
        return t + HEADER;
    }
    return nullptr;
}

// Drops one reference to a row or column table, despite the name; the window itself is left alone.
// At the last reference the table becomes free and joins its free neighbours, so that two free
// tables never lie side by side.
void removewindow(int32_t* table)
{
    if (!table)
        return;
    // The table is looked up before anything is written, so a stray pointer is
    // reported instead of corrupting the space.
    int32_t* previous = nullptr;
    int32_t* t = rowspace;
    while (t && t < rowend() && t + HEADER != table) {
        previous = t;
        t = nexttable(t);
    }
    if (!t || t >= rowend() || t[H_REFS] <= 0) {
        libfatal(SITE_ROW, __LINE__, "removewindow - ROW SPACE CORRUPTED\n");
        return;
    }
    if (--t[H_REFS] > 0)
        return;
    // The following table is taken in first, so the previous one then absorbs both. With free
    // neighbours of 10 and 30 entries around a table of 20, the table grows to 20 + 5 + 30 = 55
    // and the previous one to 10 + 5 + 55 = 70.
    int32_t* next = nexttable(t);
    if (next < rowend() && next[H_REFS] == 0)
        t[H_COUNT] += HEADER + next[H_COUNT];
    if (previous && previous[H_REFS] == 0)
        previous[H_COUNT] += HEADER + t[H_COUNT];
}

// ---- memory windows ----------------------------------------------------------------

WindowRecord* createwindowadr(int width, int height, int bpp, uint32_t memflags, int report)
{
    // Depth 0 asks for the display's depth, or 8 when none is set.
    if (bpp == 0)
        bpp = displaysettings.bpp ? displaysettings.bpp : 8;
    const int bits = pixelbits(bpp);
    // These limits also keep the byte count within 32 bits: 16384 x 8192 at 32 bits per pixel is
    // 536870912 bytes of pixels.
    if (width < 0 || width > MAXWIDTH || height < 0 || height > MAXHEIGHT) {
        if (report)
            libfatal(SITE_CREATE, __LINE__,
                     "createwindow - INVALID WINDOW DIMENSIONS\nrequested: %dx%dx%d maximum: %dx%d\n", width, height,
                     bpp, MAXWIDTH, MAXHEIGHT);
        return nullptr;
    }
    const uint8_t type = getshapetype(bpp);
    if (!type) {
        if (report)
            libfatal(SITE_CREATE, __LINE__,
                     "createwindow - INVALID DEPTH\nrequested: %dx%dx%d BPP MUST BE 1,4,8,15,16,24,OR 32\n", width,
                     height, bpp);
        return nullptr;
    }
    // Rows are rounded up to whole bytes: 5 pixels of 4 bits are 20 bits, so 3 bytes.
    const int stride = (width * bits + 7) / 8;
    const int32_t bytes = static_cast<int32_t>(sizeof(WindowRecord)) + SHAPEHEADER_BYTES + stride * height;
    char name[40];
    std::snprintf(name, sizeof name, "%dx%dx%d", width, height, bpp);
    // Record, shape header and pixels share one block, so freeing the record's address frees them
    // all.
    auto* block = static_cast<uint8_t*>(reservememadr(name, bytes, memflags));
    if (!block) {
        createfailures++;
        if (report)
            libfatal(SITE_CREATE, __LINE__,
                     "createwindowadr - OUT OF MEMORY\nrequested: %dx%dx%d bytes: %d available: %d\n", width, height,
                     bpp, bytes, static_cast<int>(largestfreemem()));
        return nullptr;
    }
    auto* w = reinterpret_cast<WindowRecord*>(block);
    uint8_t* header = block + sizeof(WindowRecord);
    std::memset(w, 0, sizeof *w);
    std::memset(header, 0, SHAPEHEADER_BYTES);
    header[0] = type;
    putle16(header + 4, width);
    putle16(header + 6, height);
    w->id = WINDOW_ID;
    w->width = width;
    w->height = height;
    w->maxx = width;
    w->maxy = height;
    w->bpp = static_cast<uint8_t>(bpp);
    w->type = type;
    w->page = PAGE_MEMORY;
    w->base = header;
    w->stride = stride;
    if (!rowspace) {
        freememadr(block);
        if (report)
            libfatal(SITE_CREATE, __LINE__,
                     "createwindow - ROW TABLE MANAGER NOT INITIALIZED\ncall initrow or initgraphics first.  "
                     "requested: %dx%dx%d.\n",
                     width, height, bpp);
        return nullptr;
    }
    // Row offsets count from the shape header, where base points, so row 0 starts just past it.
    w->rows = allocrows(SHAPEHEADER_BYTES, stride, 0, height);
    // A null column table stands for either failure; removewindow accepts a null row table, so one
    // clean-up path covers both.
    w->columns = w->rows ? allocrows(0, bits, 3, width) : nullptr;
    if (!w->columns) {
        removewindow(w->rows);
        freememadr(block);
        // Running out of row space is always reported: drawing through a
        // missing table would write anywhere.
        libfatal(SITE_CREATE, __LINE__, "createwindowblock - OUT OF ROW SPACE\nrequested: %dx%d\n", width, height);
        return nullptr;
    }
    return w;
}

WindowRecord* createwindow(int width, int height, int bpp, uint32_t memflags)
{
    return createwindowadr(width, height, bpp, memflags, libreporterrors);
}

WindowRecord* createwindowquiet(int width, int height, int bpp, uint32_t memflags)
{
    return createwindowadr(width, height, bpp, memflags, 0);
}

// Ignores null and records without the live id. The current record is a copy, so select another
// window before freeing the one in use, or current keeps pointers into freed memory.
void freewindow(WindowRecord* window)
{
    if (!window || window->id != WINDOW_ID)
        return;
    if (window->surface)
        releasesurface(nullptr, window->surface);
    // Gives back one reference to each table; tables shared with other windows stay in place.
    removewindow(window->rows);
    removewindow(window->columns);
    window->rows = window->columns = nullptr;
    window->id = WINDOW_FREEDID;
    window->bpp = 0;
    window->type = 0;
    freememadr(window);
}

int checkwindow(const WindowRecord* w)
{
    if (!w)
        return 0;
    // The results are joined with &= rather than &&, so one call checks all the fields and can
    // report several bad ones. Width and height must be at least 1 here, although createwindowadr
    // accepts 0.
    bool ok = checkfield(w, "id", w->id, WINDOW_ID, WINDOW_ID, true);
    ok &= checkfield(w, "width", w->width, 1, 16384, false);
    ok &= checkfield(w, "height", w->height, 1, 16384, false);
    ok &= checkfield(w, "bpp", w->bpp, 1, 32, false);
    ok &= checkfield(w, "type", w->type, 0, 127, true);
    ok &= checkfield(w, "minx", w->minx, 0, 16384, false);
    ok &= checkfield(w, "maxx", w->maxx, 0, 16384, false);
    ok &= checkfield(w, "miny", w->miny, 0, 16384, false);
    ok &= checkfield(w, "maxy", w->maxy, 0, 16384, false);
    return ok ? 1 : 0;
}

// ---- the current window ------------------------------------------------------------------

int setcurrentwindow(const WindowRecord* window)
{
    if (window && !checkwindow(window))
        return 0;
    int locked;
    // The record may be the current one itself (popwindow of a saved copy).
    WindowRecord copy{};
    if (window)
        copy = *window;
    // The hook or lock works on the copy, so the current record stays untouched until the outcome
    // is known. A window without a surface drops the lock held for an earlier one.
    if (korvenselecthook) {
        locked = korvenselecthook(window ? &copy : nullptr);
    } else if (window && copy.surface) {
        locked = locksurface(nullptr, copy.surface, &copy);
    } else {
        unlocksurface(nullptr);
        locked = 1;
    }
    if (!window) {
        clearcurrent();
        return locked;
    }
    // The lock re-points the window at the surface's memory: keep it in the
    // record made current and in the record it came from.
    if (window != &current && copy.surface && locked && !korvenselecthook) {
        auto* original = const_cast<WindowRecord*>(window);
        original->base = copy.base;
        original->stride = copy.stride;
        original->rows = copy.rows;
        original->minx = copy.minx, original->miny = copy.miny, original->maxx = copy.maxx, original->maxy = copy.maxy;
    }
    if (locked) {
        current = copy;
        return 1;
    }
    usefallbackwindow();
    return 0;
}

// The fallback is made once, 8 x 8 at the depth of that moment, and kept for later calls. If it
// cannot be made, the current record is left without a window.
void usefallbackwindow()
{
    if (!fallback) {
        const int bpp = displaysettings.bpp ? displaysettings.bpp : 8;
        fallback = quietly([bpp] { return createwindow(8, 8, bpp, static_cast<uint32_t>(defaultmemclass)); });
    }
    if (fallback)
        current = *fallback;
    else
        clearcurrent();
}

void nullwindow()
{
    setcurrentwindow(nullptr);
}

int displaywindow()
{
    if (isdisplaymodex())
        libfatal(SITE_WINDOW, __LINE__, "displaywindow - DOES NOT WORK IN THIS DISPLAY MODE (isdisplaymodex()=%d)\n",
                 isdisplaymodex());
    return setcurrentwindow(&displayrec);
}

int selectbackwindow()
{
    return setcurrentwindow(&backrec);
}

WindowRecord* getcurrentwindowrec()
{
    return &current;
}

// Gives out the live record, not a copy: changes made through it show up in the next displaywindow
// call and in what clearcurrent keeps.
WindowRecord* getdisplaywindowrec()
{
    return &displayrec;
}

WindowRecord* getbackwindowrec()
{
    return &backrec;
}

WindowRecord* getfallbackwindowrec()
{
    return fallback;
}

// Call this while the row space still exists and the fallback is not current, since its tables and
// pixels go with it.
void freefallbackwindow()
{
    if (fallback)
        freewindow(fallback);
    fallback = nullptr;
}

// Plain copies that take no references to the row tables, so the saved windows must outlive the
// matching popwindow.
void pushwindow(WindowRecord (&buffer)[2])
{
    buffer[0] = current;
    buffer[1] = displayrec;
}

void popwindow(const WindowRecord (&buffer)[2])
{
    // Selecting again, rather than copying back, locks a surface window anew, so the current
    // record gets the address its memory has now.
    const WindowRecord saved = buffer[0];
    quietly([&] { return setcurrentwindow(&saved); });
    displayrec = buffer[1];
}

// ---- clipping ------------------------------------------------------------------------

void setwindowclip(WindowRecord* w, int minx, int miny, int maxx, int maxy)
{
    auto clamp = [](int v, int limit) { return v < 0 ? 0 : v > limit ? limit : v; };
    w->minx = clamp(minx, w->width);
    w->maxx = clamp(maxx, w->width);
    w->miny = clamp(miny, w->height);
    w->maxy = clamp(maxy, w->height);
}

// Changes the current record alone; selecting the window again brings back the clip stored in its
// own record.
void setclip(int minx, int miny, int maxx, int maxy)
{
    setwindowclip(&current, minx, miny, maxx, maxy);
}

void clearclip()
{
    setclip(0, 0, current.width, current.height);
}
