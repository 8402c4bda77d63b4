/*
 * Keeps a text console of character and attribute cells in memory, and runs a keyboard-driven
 * display of a memory class's blocks. The display draws and reads keys through a ConsoleOps table,
 * so it works on the game screen or in the cells. buildlist walks the block chain under the
 * class's lock into a work area; drawing, sorting and the map file then go back to the block
 * headers through the stored offsets. The list is therefore rebuilt after each view or class
 * change. One mutex guards writes to the cells, and the validation calls walk the same chain for
 * damage.
 */
#include "lib/gfx/console.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "lib/io/crc.h"
#include "lib/gfx/lines.h"
#include "lib/core/memory.h"
#include "lib/gfx/shape.h"
#include "lib/gfx/shapemover.h"
#include "lib/gfx/text.h"
#include "lib/core/fatal.h"
#include "lib/io/files.h"
#include "lib/window/input.h"
#include "lib/core/threads.h"
#include "lib/gfx/wins.h"

// Work area for memsizedisplay, or null to take it from the stack. It must hold MEMDISPLAY_SPACE
// bytes and be aligned for ListEntry, since buildlist may fill it to the end.
char* memsizedisplayspace;

namespace {

constexpr const char* SITE_MEM = "win\\memdisp";
constexpr const char* SITE_TEXT = "win\\text";

// ---- the monochrome console -------------------------------------------------------

struct Mono {
    // Below 2 the console is silent: the printing calls and monoclear return at once, and the
    // display refuses to open on it.
    int level = 0;
    bool echo = false;
    uint8_t pages[MONO_PAGES][MONO_BYTES] = {};
    int page = 0;
    // A byte offset into the page, two bytes to a cell, so it stays even. It is shared by all
    // pages.
    int position = 1920;
    int top = 0;
    uint8_t attribute = 7;
    int tab = 8;
    // Set by byte 14: the byte after it is an attribute, even when it comes in a later print call.
    bool attributenext = false;
};
Mono mono;
std::mutex* monolock;   // made on first use
std::once_flag monolockmade;

// The mutex is never deleted, so code that prints while the program starts up or shuts down still
// finds a usable lock.
std::mutex& lockofmono()
{
    std::call_once(monolockmade, [] { monolock = new std::mutex; });
    return *monolock;
}

// Each cell is a character byte followed by its attribute byte.
constexpr int ROWBYTES = MONO_COLUMNS * 2;

// Clears to zero bytes, the attribute included, not to spaces in the current attribute.
void clearcells(uint8_t* from, int cells)
{
    std::memset(from, 0, static_cast<size_t>(cells) * 2);
}

// The rows of the scrolling region below its top move up one; the last row
// is cleared and the position goes to its start.
void scroll()
{
    uint8_t* b = mono.pages[mono.page];
    const int lastrow = (MONO_ROWS - 1) * ROWBYTES;
    // With the top at the last row nothing moves and that row is just cleared. Rows above the top
    // are never touched.
    for (int row = std::clamp(mono.top, 0, MONO_ROWS - 1); row < MONO_ROWS - 1; ++row)
        std::memcpy(b + row * ROWBYTES, b + (row + 1) * ROWBYTES, ROWBYTES);
    clearcells(b + lastrow, MONO_COLUMNS);
    mono.position = lastrow;
}

// Handles one byte: an attribute, a control code or a character to store. The caller holds the
// lock, and position stays inside the page on each path, so the next store needs no test.
void monoput(uint8_t c)
{
    uint8_t* b = mono.pages[mono.page];
    // Tested before the switch, so that an attribute whose value equals a control code, such as 10
    // or 12, is still taken as an attribute.
    if (mono.attributenext) {
        mono.attribute = c;
        mono.attributenext = false;
        return;
    }
    const int column = (mono.position % ROWBYTES) / 2;
    switch (c) {
    case 14: mono.attributenext = true; return;
    case 8:
        // Moves back without erasing, and from the start of a row onto the end of the row above.
        if (mono.position > 0)
            mono.position -= 2;
        return;
    case 9:
        // Moves to the next multiple of the tab width but never past the last column. With a width
        // of 8, column 10 goes to 16, which is 12 bytes on. A width of 1 doesn't move.
        if (mono.tab >= 2) {
            const int stop = (column / mono.tab + 1) * mono.tab;
            mono.position += 2 * (std::min(stop, MONO_COLUMNS - 1) - column);
        }
        return;
    // Goes to the start of the next row, so no carriage return is needed; code 13 is among the
    // controls dropped below.
    case 10: {
        const int next = (mono.position / ROWBYTES + 1) * ROWBYTES;
        if (next >= MONO_BYTES)
            scroll();
        else
            mono.position = next;
        return;
    }
    case 11: mono.position = mono.top * ROWBYTES; return;
    case 12:
        // The whole page is cleared, rows above the top included, though the position goes to the
        // top row.
        clearcells(b, MONO_COLUMNS * MONO_ROWS);
        mono.position = mono.top * ROWBYTES;
        return;
    default:
        if (c < 32)
            return;
        b[mono.position] = c;
        b[mono.position + 1] = mono.attribute;
        // Scrolling happens as soon as the last cell is filled, not at the next character, which
        // keeps position valid between calls.
        if (mono.position + 2 >= MONO_BYTES)
            scroll();
        else
            mono.position += 2;
    }
}

// Text past 256 characters is cut. The echo sends the same bytes to stdout, control and attribute
// codes included. The caller holds the lock.
void monowrite(const char* format, va_list args)
{
    char text[257];
    std::vsnprintf(text, sizeof text, format, args);
    for (const char* p = text; *p; ++p)
        monoput(static_cast<uint8_t>(*p));
    if (mono.echo) {
        std::fputs(text, stdout);
        std::fflush(stdout);
    }
}

// ---- memory walking -------------------------------------------------------------

constexpr uint32_t HEADERBYTES = sizeof(MemBlockHeader);

// The data starts right behind the header; headerofdata goes the other way.
char* dataof(MemBlockHeader* h)
{
    return reinterpret_cast<char*>(h + 1);
}

// Guard blocks belong to the heap itself and count as neither free nor used, so callers test
// MEM_GUARD separately.
bool isfree(const MemBlockHeader* h)
{
    return h->tag != MEM_TAGRESERVED && !(h->flags & MEM_GUARD);
}

// Bytes from a block's data to the next block's header.
uint32_t spanof(MemBlockHeader* h)
{
    // The last block has no following header to measure to, so its span is 0.
    if (!h->next)
        return 0;
    return static_cast<uint32_t>(reinterpret_cast<char*>(h->next) - dataof(h));
}

// A free block's size is the gap up to the next header; for the others it is the size field.
uint32_t sizeof_block(MemBlockHeader* h)
{
    return isfree(h) ? spanof(h) : h->size;
}

// A chain link that leaves the class's area or goes backwards means the
// headers themselves were overwritten: the walk stops there.
bool linkok(const MemClass* c, const MemBlockHeader* h)
{
    // Since each link must lead to a higher address, a damaged chain can't send a walk round in a
    // circle.
    const MemBlockHeader* n = h->next;
    return !n || (n > h && n <= c->last);
}

// The order matters to sorting: by this column, descending order puts the damaged blocks first.
enum SentinelState { SENTINEL_NONE, SENTINEL_OK, SENTINEL_BAD };

// Compares the four bytes right behind the data with the mark. Free and guard blocks, and blocks
// without the sentinel flag, have none to test.
SentinelState sentinelof(MemBlockHeader* h)
{
    if (isfree(h) || (h->flags & MEM_GUARD) || !(h->flags & MEM_SENTINEL))
        return SENTINEL_NONE;
    // The tail is opened just for the comparison and guarded again before the result is used.
    memopentail(dataof(h));
    const bool intact = std::memcmp(dataof(h) + h->size, "BEND", 4) == 0;
    memguardtail(dataof(h));
    return intact ? SENTINEL_OK : SENTINEL_BAD;
}

// Holds a class's lock for the length of a scope. A class whose lock is null is walked without
// one.
struct ClassLock {
    Mutex* m;
    explicit ClassLock(const MemClass* c) : m(c->lock)
    {
        if (m)
            lockmutex(m);
    }
    ~ClassLock()
    {
        if (m)
            unlockmutex(m);
    }
};

// ---- the block list ------------------------------------------------------------------

// One entry of the work area: the block's offset from the class's first
// block and the CRC of its data.
struct ListEntry {
    // An offset rather than a pointer keeps the entry at 8 bytes. It leads to the right header
    // only while the block chain is as it was when the list was built.
    uint32_t offset;
    uint16_t crc;
    uint16_t spare;
};
static_assert(sizeof(ListEntry) == 8);
// Blocks beyond this number still count in the memory totals, but they are not listed.
constexpr int LISTCAPACITY = MEMDISPLAY_SPACE / sizeof(ListEntry);

// The byte totals cover each block walked, while blocks counts just the entries that went into the
// list.
struct ClassSummary {
    uint32_t total = 0, used = 0, free = 0, largest = 0;
    int blocks = 0;
    int packed = 0, notpacked = 0, nonshapes = 0;
};

struct BlockList {
    MemClass* c = nullptr;
    int classno = 0;
    ListEntry* entries = nullptr;
    int count = 0;
    ClassSummary sum;
    MemBlockHeader* header(int i) const
    {
        return reinterpret_cast<MemBlockHeader*>(reinterpret_cast<char*>(c->first) + entries[i].offset);
    }
};

enum ShapeKind { NOT_SHAPE, SHAPE_PLAIN, SHAPE_PACKED, SHAPE_CLUT, SHAPE_WINDOW };

// Judges a block by its contents, since nothing in the header says what it holds. Each test relies
// on the ones before it, so their order must be kept.
ShapeKind kindof(MemBlockHeader* h)
{
    if (isfree(h) || (h->flags & MEM_GUARD) || h->size < sizeof(ShapeHeader))
        return NOT_SHAPE;
    const char* d = dataof(h);
    uint32_t id;
    // Copied out rather than read through a cast pointer, as the data is not known to hold an
    // integer there.
    std::memcpy(&id, d, 4);
    // Windows are recognised first; otherwise their record would be read as a shape header.
    if (id == WINDOW_ID && h->size >= sizeof(WindowRecord))
        return SHAPE_WINDOW;
    const auto* s = reinterpret_cast<const ShapeHeader*>(d);
    // Packed shapes leave here, before the size test, because their data is not height times row
    // bytes long.
    if (s->code & 0x80)
        return SHAPE_PACKED;
    if (isclutcode(s->code))
        return SHAPE_CLUT;
    if (!shapetypebits(s->code))
        return NOT_SHAPE;
    const int w = shapewidth(s), hgt = shapeheight(s);
    if (w <= 0 || hgt <= 0 || w > SHAPE_MAXWIDTH || hgt > SHAPE_MAXHEIGHT)
        return NOT_SHAPE;
    // The 16 header bytes and all the rows must fit in the block: 50 rows of 400 bytes need 20016.
    // The 64-bit product can't overflow on chance values.
    if (16 + int64_t(shaperowbytes(s)) * hgt > int64_t(h->size))
        return NOT_SHAPE;
    return SHAPE_PLAIN;
}

// Fills the list in address order and adds up the totals in the same walk. For a class that
// doesn't exist the list stays empty with c null, which callers test or see as a count of 0.
void buildlist(BlockList& list, int classno, void* area)
{
    list = BlockList{};
    list.classno = classno;
    list.c = getmemclass(classno);
    list.entries = static_cast<ListEntry*>(area);
    if (!list.c)
        return;
    ClassLock hold(list.c);
    ClassSummary& s = list.sum;
    for (MemBlockHeader* h = list.c->first; h; h = h->next) {
        const bool free = isfree(h);
        const uint32_t span = spanof(h);
        // Headers are part of the total, so used and free together come to less than it.
        s.total += HEADERBYTES + span;
        if (free) {
            s.free += span;
            s.largest = std::max(s.largest, span);
        } else if (!(h->flags & MEM_GUARD)) {
            s.used += h->size;
            // Colour tables and windows fall under the default and count as non-shapes.
            switch (kindof(h)) {
            case SHAPE_PLAIN: ++s.notpacked; break;
            case SHAPE_PACKED: ++s.packed; break;
            default: ++s.nonshapes;
            }
        }
        // Class 1 names class 0 again: it shows the blocks without the spaces.
        if (!(free && (classno & 1)) && list.count < LISTCAPACITY) {
            ListEntry& e = list.entries[list.count++];
            // The entry is written before the link is checked, so a block with a damaged link
            // still shows up as the last one.
            e.offset = static_cast<uint32_t>(reinterpret_cast<char*>(h) - reinterpret_cast<char*>(list.c->first));
            e.crc = free ? 0 : crc16(dataof(h), h->size);
            e.spare = 0;
            ++s.blocks;
        }
        if (!linkok(list.c, h))
            break;
    }
}

const char* nameof(MemBlockHeader* h)
{
    // An empty string stands in for a missing name, since callers pass the result straight to
    // strcmp and printf.
    const char* n = getmemname(dataof(h));
    return n ? n : "";
}

// One letter for each flag set and a dash for each clear one; out needs room for 6 characters with
// the ending zero.
void flagsof(MemBlockHeader* h, char* out)
{
    out[0] = (h->flags & MEM_SENTINEL) ? 'e' : '-';
    out[1] = (h->flags & 0x2000) ? 'b' : '-';
    out[2] = (h->flags & MEM_HIGHEND) ? 'h' : '-';
    out[3] = (h->flags & 0x40) ? 'a' : '-';
    out[4] = (h->flags & MEM_GUARD) ? 's' : '-';
    out[5] = 0;
}

const char* sentineltext(MemBlockHeader* h)
{
    switch (sentinelof(h)) {
    case SENTINEL_OK: return " OK";
    case SENTINEL_BAD: return "BAD";
    default: return "";
    }
}

// The columns after index and name, as the map file writes them. Addresses
// are offsets into the class's area: the same on every run and machine.
void blockcolumns(const BlockList& list, int i, int hex, char* out, size_t room)
{
    // Writes size, address, flags, source file, line, CRC and sentinel, ending in a newline that
    // the display cuts off again.
    MemBlockHeader* h = list.header(i);
    char flags[6];
    flagsof(h, flags);
    const char* file = "";
    int line = 0;
    if (!isfree(h))
        getmemsite(dataof(h), &file, &line);
    const unsigned address =
        static_cast<unsigned>(dataof(h) - reinterpret_cast<char*>(list.c->first));
    // The hex setting changes just the size column; address and CRC are hexadecimal either way.
    std::snprintf(out, room, hex ? "%10x %8x %7.7s %-12.12s %6d %04x %4s\n" : "%10d %8x %7.7s %-12.12s %6d %04x %4s\n",
                  sizeof_block(h), address, flags, file ? file : "", line, list.entries[i].crc, sentineltext(h));
}

void blockname(const BlockList& list, int i, char* out, size_t room)
{
    // Both forms are 16 characters wide for indexes up to 999, so the columns after them line up.
    MemBlockHeader* h = list.header(i);
    if (isfree(h))
        std::snprintf(out, room, "     SPACE      ");
    else
        std::snprintf(out, room, "%3.3d %-12.12s", i, nameof(h));
}

// ---- the memory map file --------------------------------------------------------------

struct FileOut {
    FileHandle handle = 0;
    // Once a write falls short this stays false, so writemap can print everything and test the
    // result once at the end.
    bool ok = true;
    void print(const char* format, ...) __attribute__((format(printf, 2, 3)))
    {
        char text[256];
        va_list args;
        va_start(args, format);
        const int n = std::vsnprintf(text, sizeof text, format, args);
        va_end(args);
        // vsnprintf returns the length the full text would have had, so it is capped at the 255
        // characters the buffer can hold.
        const int32_t length = std::min<int32_t>(n, sizeof text - 1);
        if (writefile(handle, text, length) != length)
            ok = false;
    }
};

// Returns the number in the file name, 100 for the reused file, or -1 when no file could be opened
// or a write failed.
int writemap(const BlockList& list, int hex)
{
    char name[32];   // room for any int: the compiler need not prove the range
    FileHandle handle = 0;
    int number = 0;
    for (; number < 100; ++number) {
        std::snprintf(name, sizeof name, "MEMMAP%02d.TXT", number);
        // Created only when it does not exist yet.
        if (quietly([&] { return openfile(name, FILEOPEN_WRITE | FILEOPEN_CREATE, 0, &handle); }))
            break;
    }
    // None of the hundred numbered names could be created, so one fixed name is used and emptied
    // each time.
    if (number == 100) {
        std::snprintf(name, sizeof name, "MEMMAPxx.TXT");
        if (!quietly([&] { return openfile(name, FILEOPEN_WRITE | FILEOPEN_CREATE | FILEOPEN_EMPTY, 0, &handle); }))
            return -1;
    }
    FileOut out{handle};
    const ClassSummary& s = list.sum;
    if (hex) {
        out.print("Total memory = %8.8x\n", s.total);
        out.print("Used memory  = %8.8x\n", s.used);
        out.print("Free memory  = %10.10x\n", s.free);
        out.print("Largest free space = %10.10x\n\n", s.largest);
    } else {
        out.print("Total memory = %-8.8u\n", s.total);
        out.print("Used memory  = %-8.8u\n", s.used);
        out.print("Free memory  = %-8.8u\n", s.free);
        out.print("Largest free space = %-10.10u\n\n", s.largest);
    }
    out.print("IDX NAME              SIZE  ADDRESS FLAGS   FILE           LINE CRC  SNTL\n");
    for (int i = 0; i < list.count; ++i) {
        char head[64], rest[160];
        blockname(list, i, head, sizeof head);
        blockcolumns(list, i, hex, rest, sizeof rest);
        out.print("%s%s", head, rest);
    }
    closefile(handle);
    return out.ok ? number : -1;
}

// ---- the game-screen console --------------------------------------------------------

uint32_t rolecolours[ROLES] = {15, 14, 11, 10, 12};
// A single slot: screenopen fills it and screenclose restores it, so the two must come in pairs
// and can't be nested.
TextState savedtext;

int screenopen()
{
    // The state is saved before the default font goes in. The functions below count in cells of 8
    // by 8 pixels, so a 640 by 480 window has 80 columns and 60 rows.
    getfontstate(&savedtext);
    setfont(getdefaultfont());
    displaywindow();
    clearclip();
    return 1;
}

void screenclose()
{
    setfontstate(&savedtext);
}

void screensize(int* rows, int* columns, int* width, int* height, int* graphics)
{
    const WindowRecord* w = getdisplaywindowrec();
    *width = w->width;
    *height = w->height;
    *rows = w->height / 8;
    *columns = w->width / 8;
    *graphics = 1;
}

void screenprintat(int column, int row, int role, const char* text)
{
    for (const char* p = text; *p; ++p)
        if (static_cast<uint8_t>(*p) >= 0x80 && static_cast<uint8_t>(p[1]) >= 0x40) {
            // Two-byte text would be drawn as pairs of wrong glyphs.
            libfatal(SITE_TEXT, __LINE__, "text function - THIS FUNCTION DOES NOT SUPPORT JIS STRINGS.\n");
            return;
        }
    // The remainder keeps a role beyond the last within the table; a negative role is not allowed.
    textcolour(rolecolours[role % ROLES], 0);
    screentextat(text, column * 8, row * 8);
}

void screenstatus(const char* text)
{
    const WindowRecord* w = getdisplaywindowrec();
    const int row = w->height / 8 - 1;
    // The whole bottom row is wiped first, so a shorter text leaves nothing of the one before, and
    // an empty text clears the line.
    fillrect(0, row * 8, w->width, 8, 0);
    screenprintat(0, row, ROLE_STATUS, text);
}

void screenshowshape(const ShapeHeader* shape, int x, int y)
{
    drawshape(shape, x, y);
}

// Letters come back in upper case, so the display's commands need just their capital forms. Codes
// such as 0x4800 lie outside the letter range and pass unchanged.
int screenreadkey()
{
    const int key = inkey() & 0xFFFF;
    return key >= 'a' && key <= 'z' ? key - 'a' + 'A' : key;
}

void screenclear()
{
    const WindowRecord* w = getcurrentwindowrec();
    fillrect(0, 0, w->width, w->height, 0);
}

void screenclearspan(int column, int row, int count)
{
    fillrect(column * 8, row * 8, count * 8, 8, 0);
}

void screensetcolour(int role, uint32_t colour)
{
    // Roles out of range are ignored here, unlike in printing, where they wrap.
    if (role >= 0 && role < ROLES)
        rolecolours[role] = colour;
}

const ConsoleOps screenconsole = {screenopen, screenclose, screensize, screenprintat, screenstatus,
                                  screenshowshape, screenreadkey, screenclear, screenclearspan, screensetcolour};
// The table in use. rundisplay keeps the pointer it started with, while drawdisplay and chooseview
// read this one again, so it must not change while a display runs.
const ConsoleOps* console = &screenconsole;

// ---- the monochrome console's table --------------------------------------------------
//
// The display's text in the monochrome console's cells, its shapes on the
// game screen, its keys from the keyboard as the game screen's. The console
// being silent (below level 2) refuses to open: a display nobody can see
// would wait for its Escape for ever.

uint8_t monoroleattributes[ROLES] = {0x07, 0x0F, 0x70, 0x70, 0x0F};

// Text into the cells from a cell on, cut at the row's end; the write
// position and attribute of the console's own printing are left alone.
void monocells(int column, int row, uint8_t attribute, const char* text, int count)
{
    if (column < 0 || column >= MONO_COLUMNS || row < 0 || row >= MONO_ROWS)
        return;
    // Taken here, so callers must not already hold it: the mutex is not recursive.
    std::lock_guard<std::mutex> hold(lockofmono());
    uint8_t* cell = mono.pages[mono.page] + row * ROWBYTES + column * 2;
    // A count of -1 never reaches 0 on the way down, so it means up to the end of the text or the
    // row.
    for (int c = column; c < MONO_COLUMNS && count != 0; ++c, cell += 2, --count) {
        // A null text writes spaces in the attribute, and then it is the count or the row's end
        // that stops the loop.
        const char ch = text ? *text : ' ';
        if (text && !ch)
            break;
        cell[0] = static_cast<uint8_t>(ch);
        cell[1] = attribute;
        if (text)
            ++text;
    }
}

// Returning 0 makes rundisplay restore the window and leave without reading a key.
int monoconsoleopen()
{
    if (mono.level < 2)
        return 0;
    std::lock_guard<std::mutex> hold(lockofmono());
    clearcells(mono.pages[mono.page], MONO_COLUMNS * MONO_ROWS);
    return 1;
}

void monoconsoleclose() {}

void monoconsolesize(int* rows, int* columns, int* width, int* height, int* graphics)
{
    // Rows and columns describe the cells, but the pixel size is the game window's, because shapes
    // are shown there.
    const WindowRecord* w = getdisplaywindowrec();
    *rows = MONO_ROWS;
    *columns = MONO_COLUMNS;
    *width = w->width;
    *height = w->height;
    *graphics = 0;
}

void monoconsoleprintat(int column, int row, int role, const char* text)
{
    monocells(column, row, monoroleattributes[role % ROLES], text, -1);
}

void monoconsolestatus(const char* text)
{
    // Blanks the whole row first, so nothing of a longer earlier text remains.
    monocells(0, MONO_ROWS - 1, monoroleattributes[ROLE_STATUS], nullptr, MONO_COLUMNS);
    monocells(0, MONO_ROWS - 1, monoroleattributes[ROLE_STATUS], text, -1);
}

void monoconsoleclear()
{
    std::lock_guard<std::mutex> hold(lockofmono());
    clearcells(mono.pages[mono.page], MONO_COLUMNS * MONO_ROWS);
}

void monoconsoleclearspan(int column, int row, int count)
{
    // Negative counts are raised to 0, because monocells would take them as no limit and blank the
    // rest of the row.
    monocells(column, row, monoroleattributes[ROLE_TEXT], nullptr, std::max(count, 0));
}

void monoconsolesetcolour(int role, uint32_t colour)
{
    if (role >= 0 && role < ROLES)
        monoroleattributes[role] = static_cast<uint8_t>(colour);
}

// Shapes and keys use the game screen's functions; the text functions are the ones that differ.
const ConsoleOps monoconsole = {monoconsoleopen,    monoconsoleclose,   monoconsolesize,
                                monoconsoleprintat, monoconsolestatus,  screenshowshape,
                                screenreadkey,      monoconsoleclear,   monoconsoleclearspan,
                                monoconsolesetcolour};

// ---- views -----------------------------------------------------------------------------

struct ViewEntry {
    char name[MEMVIEW_NAMECHARS + 1];
    MemViewFunction view;
};
ViewEntry views[MEMVIEW_SLOTS];
// Slots are filled in order and never given back, so views[0], which the space bar runs, is the
// first view registered.
int viewcount;

void printf_at(const ConsoleOps* con, int column, int row, int role, const char* format, ...)
    __attribute__((format(printf, 5, 6)));
void printf_at(const ConsoleOps* con, int column, int row, int role, const char* format, ...)
{
    char text[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    con->printat(column, row, role, text);
}

// Valid just for a pointer to the start of a block's data, as dataof gives it.
MemBlockHeader* headerofdata(void* block)
{
    return static_cast<MemBlockHeader*>(block) - 1;
}

// Shows one block according to kindof. Each path ends by reading a key, so the picture stays until
// one is pressed.
void viewblock(const ConsoleOps* con, void* block)
{
    MemBlockHeader* h = headerofdata(block);
    con->clear();
    const char* guard = nullptr;
    // Guard and free blocks leave before the data is looked at, since their bytes are no shape or
    // window.
    if (h->flags & MEM_GUARD)
        guard = "SYSTEM BLOCK";
    else if (isfree(h))
        guard = "FREE SPACE";
    if (guard) {
        con->status(guard);
        con->readkey();
        return;
    }
    const auto* s = static_cast<const ShapeHeader*>(block);
    switch (kindof(h)) {
    case SHAPE_PLAIN:
        printf_at(con, 0, 0, ROLE_TEXT, "'%4.4s' %dx%dx%d type=%2.2x position=%d,%d center=%d,%d", nameof(h),
                  shapewidth(s), shapeheight(s), shapetypebits(s->code), s->code, shapeposx(s), shapeposy(s),
                  shapehotx(s), shapehoty(s));
        // Drawn 16 pixels down, to keep clear of the text line at the top.
        con->showshape(s, 0, 16);
        break;
    case SHAPE_CLUT:
        // In a colour table the width field holds the number of colours and the hot spot's x the
        // first index.
        printf_at(con, 0, 0, ROLE_TEXT, "'%4.4s' %dx%d type=%2.2x #colours=%d 1st colour=%d", nameof(h),
                  shapewidth(s), shapeheight(s), s->code, shapewidth(s), shapehotx(s));
        con->status("Pallete entry. Not displayed.");
        break;
    case SHAPE_PACKED: con->status("Packed Shape. Not displayed."); break;
    case SHAPE_WINDOW: {
        const auto* w = static_cast<const WindowRecord*>(block);
        printf_at(con, 0, 0, ROLE_TEXT, "Width=%d Height=%d bpp=%d type=%x ram=%s", w->width, w->height, w->bpp,
                  w->type, w->page == PAGE_VIDEO ? "VRAM" : "DRAM");
        // Only a window in memory whose record passes checkwindow is shown, by treating its base
        // as a shape.
        if (w->page == PAGE_MEMORY && w->base && checkwindow(w))
            con->showshape(reinterpret_cast<const ShapeHeader*>(w->base), 0, 16);
        else
            con->status("Valid window but no valid shape found.");
        break;
    }
    default:
        con->status(shapetypebits(s->code) ? "Misc shape type. Not displayed."
                                           : "Block can not be viewed.  Invalid window or shape.");
    }
    con->readkey();
}

void hexdump(const ConsoleOps* con, void* block)
{
    MemBlockHeader* h = headerofdata(block);
    const uint8_t* bytes = static_cast<const uint8_t*>(block);
    // Free space can be dumped as well, over its whole span; its size field is not used.
    const uint32_t size = isfree(h) ? spanof(h) : h->size;
    int rows, columns, width, height, graphics;
    con->size(&rows, &columns, &width, &height, &graphics);
    const int page = std::max(1, rows - 1);
    uint32_t first = 0;
    for (;;) {
        con->clear();
        for (int r = 0; r < page; ++r) {
            // Sixteen bytes to a row. Since first moves by whole rows, the addresses stay
            // multiples of 16.
            const uint32_t at = first + uint32_t(r) * 16;
            if (at >= size)
                break;
            char line[96];
            // A full line takes 9 characters for the address and 16 x 3 for the bytes, 57 in all,
            // well within the buffer.
            int n = std::snprintf(line, sizeof line, "%08x ", at);
            for (uint32_t k = at; k < at + 16 && k < size; ++k)
                n += std::snprintf(line + n, sizeof line - n, " %02x", bytes[k]);
            con->printat(0, r, ROLE_TEXT, line);
        }
        const int key = con->readkey();
        if (key == 27)
            return;
        // Moving down is allowed while bytes remain below the page: with 25 rows a page is 24 x 16
        // = 384 bytes. Moving up tests first before subtracting, because it is unsigned and would
        // wrap below 0.
        if (key == 0x5000 && first + 16u * page < size)
            first += 16;
        else if (key == 0x4800 && first >= 16)
            first -= 16;
        else if (key == 0x5100 && first + 16u * page < size)
            first += 16u * page;
        else if (key == 0x4900)
            first = first >= 16u * page ? first - 16u * page : 0;
    }
}

void registerdefaults()
{
    // The defaults go in just when nothing is registered. A program that registers a view before
    // the first display gets its own views alone.
    if (viewcount == 0) {
        registermemview("VIEW", viewblock);
        registermemview("HEX DUMP", hexdump);
    }
}

// ---- the display itself -------------------------------------------------------------

enum Key : int {
    KEY_ESC = 27, KEY_ENTER = 13, KEY_SPACE = 32,
    KEY_UP = 0x4800, KEY_DOWN = 0x5000, KEY_LEFT = 0x4B00, KEY_RIGHT = 0x4D00,
    KEY_PAGEUP = 0x4900, KEY_PAGEDOWN = 0x5100,
};

// The order must match the names in drawdisplay. COLUMNS is the count, used to wrap the sort
// column.
enum Column { COL_NAME, COL_SIZE, COL_ADDRESS, COL_FLAGS, COL_FILE, COL_LINE, COL_CRC, COL_SENTINEL, COLUMNS };

struct Display {
    BlockList list;
    int classno = 0;
    int selected = 0;
    int firstshown = 0;
    int hex = 1;
    // Characters cut from the left of the columns behind the name, for screens too narrow for a
    // whole line.
    int sideways = 0;
    bool sorting = false;
    int sortcolumn = COL_SIZE;
    int sortorder = 0;   // 0 address order, 1 ascending, -1 descending
    int rows = 25, columns = 80;
};

// Sorts the entries in place by the chosen column, reading most keys afresh from the block
// headers. Names and file names compare as text, the rest as numbers.
void sortlist(Display& d, bool ascending)
{
    BlockList& l = d.list;
    auto key = [&](const ListEntry& e) -> int64_t {
        MemBlockHeader* h = reinterpret_cast<MemBlockHeader*>(reinterpret_cast<char*>(l.c->first) + e.offset);
        switch (d.sortcolumn) {
        case COL_SIZE: return sizeof_block(h);
        case COL_FLAGS: return h->flags;
        case COL_LINE: {
            const char* f;
            int line = 0;
            if (!isfree(h))
                getmemsite(dataof(h), &f, &line);
            return line;
        }
        case COL_CRC: return e.crc;
        case COL_SENTINEL: return sentinelof(h);
        // The address column sorts by offset. Name and file never get here, as the comparison
        // handles them first.
        default: return e.offset;
        }
    };
    auto less = [&](const ListEntry& a, const ListEntry& b) {
        if (d.sortcolumn == COL_NAME || d.sortcolumn == COL_FILE) {
            auto text = [&](const ListEntry& e) -> const char* {
                MemBlockHeader* h = reinterpret_cast<MemBlockHeader*>(reinterpret_cast<char*>(l.c->first) + e.offset);
                if (d.sortcolumn == COL_NAME)
                    return nameof(h);
                const char* f = "";
                int line;
                if (isfree(h) || !getmemsite(dataof(h), &f, &line) || !f)
                    return "";
                return f;
            };
            const int c = std::strcmp(text(a), text(b));
            return ascending ? c < 0 : c > 0;
        }
        // Descending order swaps the comparison instead of negating it: a negated one would call
        // equal keys less than each other, which the sort doesn't allow.
        return ascending ? key(a) < key(b) : key(a) > key(b);
    };
    // Equal keys keep their earlier order, so sorting by line and then by file leaves each file's
    // blocks in line order.
    std::stable_sort(l.entries, l.entries + l.count, less);
}

int listrows(const Display& d)
{
    return std::max(1, d.rows - 5);   // three header lines, the detail line and the status line
}

void drawdisplay(Display& d)
{
    const ConsoleOps* con = console;
    const ClassSummary& s = d.list.sum;
    con->clear();
    printf_at(con, 0, 0, ROLE_HEADING, "Class=%s", d.list.c ? d.list.c->name : "");
    printf_at(con, 16, 0, ROLE_HEADING, "Mem Blocks=%d", s.blocks);
    const char* f = d.hex ? "%s=%8.8x" : "%s=%-8.8u";
    char text[64];
    const std::pair<const char*, uint32_t> totals[] = {
        {"Total", s.total}, {"Used", s.used}, {"Free", s.free}, {"Largest", s.largest}};
    int column = 0;
    for (const auto& [label, value] : totals) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
        std::snprintf(text, sizeof text, f, label, value);
#pragma GCC diagnostic pop
        con->printat(column, 1, ROLE_HEADING, text);
        // Each total starts one blank behind the one before, whatever its width.
        column += static_cast<int>(std::strlen(text)) + 1;
    }
    printf_at(con, 0, 2, ROLE_HEADING, "Shapes=%d Pckd=%d NotPckd=%d NonShps=%d", s.packed + s.notpacked, s.packed,
              s.notpacked, s.nonshapes);
    const int shown = listrows(d);
    for (int r = 0; r < shown && d.firstshown + r < d.list.count; ++r) {
        const int i = d.firstshown + r;
        char head[64], rest[160], line[256];
        blockname(d.list, i, head, sizeof head);
        blockcolumns(d.list, i, d.hex, rest, sizeof rest);
        rest[std::strcspn(rest, "\n")] = 0;
        // Limited to the text's length, so that scrolling sideways never moves the pointer past
        // the end.
        const size_t skip = std::min<size_t>(static_cast<size_t>(d.sideways), std::strlen(rest));
        std::snprintf(line, sizeof line, "%s%s", head, rest + skip);
        const bool bad = sentinelof(d.list.header(i)) == SENTINEL_BAD;
        // The selection colour wins over the warning colour, so a damaged block under the cursor
        // shows its state in the last column alone.
        con->printat(0, 3 + r, i == d.selected ? ROLE_SELECTED : bad ? ROLE_BAD : ROLE_TEXT, line);
    }
    if (d.list.count > 0) {
        MemBlockHeader* h = d.list.header(d.selected);
        const char* detail = nullptr;
        // Guard blocks are tested first because they also lack a neighbour at the ends of the
        // chain. Just an ordinary block with both neighbours shows its name.
        if (h->flags & MEM_GUARD)
            detail = "SYSTEM BLOCK";
        else if (isfree(h))
            detail = "FREE SPACE";
        else if (!h->prev)
            detail = "UNKNOWN BLOCK TYPE - LOW BLOCK";
        else if (!h->next)
            detail = "UNKNOWN BLOCK TYPE - HIGH BLOCK";
        con->printat(0, d.rows - 2, ROLE_TEXT, detail ? detail : nameof(h));
    }
    if (d.sorting) {
        static const char* const names[COLUMNS] = {"NAME", "SIZE", "ADDRESS", "FLAGS", "FILE", "LINE", "CRC", "SNTL"};
        std::snprintf(text, sizeof text, "SORT BY %s", names[d.sortcolumn]);
        con->status(text);
    } else {
        con->status("");
    }
}

// Rebuilds the list and sorts it again by the chosen column. The selection is an index, not a
// block, so it is clamped in case the new list is shorter; an empty list gives 0.
void load(Display& d, void* area)
{
    buildlist(d.list, d.classno, area);
    if (d.sortorder)
        sortlist(d, d.sortorder > 0);
    d.selected = std::clamp(d.selected, 0, std::max(0, d.list.count - 1));
    d.firstshown = std::clamp(d.firstshown, 0, std::max(0, d.list.count - 1));
}

void move(Display& d, int by)
{
    if (d.list.count == 0)
        return;
    // Scrolls just as far as needed to keep the selection visible: with 20 rows shown from 0,
    // selecting 20 makes 1 the first row.
    d.selected = std::clamp(d.selected + by, 0, d.list.count - 1);
    const int shown = listrows(d);
    if (d.selected < d.firstshown)
        d.firstshown = d.selected;
    else if (d.selected >= d.firstshown + shown)
        d.firstshown = d.selected - shown + 1;
}

int nextclass(int from)
{
    // The last step comes back to the starting class, so that one is found again when it is the
    // only one; with none at all the number comes back unchanged.
    for (int k = 1; k <= MEM_CLASSES; ++k) {
        const int c = (from + k) % MEM_CLASSES;
        if (getmemclass(c))
            return c;
    }
    return from;
}

void chooseview(Display& d)
{
    const ConsoleOps* con = console;
    int choice = 0;
    for (;;) {
        con->clear();
        for (int i = 0; i < viewcount; ++i)
            con->printat(0, i, i == choice ? ROLE_SELECTED : ROLE_TEXT, views[i].name);
        const int key = con->readkey();
        if (key == KEY_ESC)
            return;
        if (key == KEY_UP && choice > 0)
            --choice;
        else if (key == KEY_DOWN && choice < viewcount - 1)
            ++choice;
        else if (key == KEY_ENTER)
            break;
    }
    // With an empty list there is no block to pass on, so Enter just returns.
    if (d.list.count > 0)
        views[choice].view(con, dataof(d.list.header(d.selected)));
}

void rundisplay(void* area)
{
    // Must come before the key loop, where the space bar calls views[0] without a test.
    registerdefaults();
    const ConsoleOps* con = console;
    WindowRecord saved[2];
    // Saved before open, which may change the current window, and restored on both ways out.
    pushwindow(saved);
    if (!con->open()) {
        popwindow(saved);
        return;
    }
    Display d;
    // Falls back to the next existing class when the default one doesn't exist.
    d.classno = getmemclass(defaultmemclass) ? defaultmemclass : nextclass(defaultmemclass);
    int width, height, graphics;
    con->size(&d.rows, &d.columns, &width, &height, &graphics);
    load(d, area);
    for (;;) {
        drawdisplay(d);
        const int key = con->readkey();
        // In sort mode Escape just leaves that mode; a second one ends the display.
        if (key == KEY_ESC) {
            if (!d.sorting)
                break;
            d.sorting = false;
            continue;
        }
        // While sorting, left and right choose the column, and up or down sorts by it and ends the
        // mode. Other keys are swallowed, so no command runs by accident.
        if (d.sorting) {
            if (key == KEY_LEFT)
                d.sortcolumn = (d.sortcolumn + COLUMNS - 1) % COLUMNS;
            else if (key == KEY_RIGHT)
                d.sortcolumn = (d.sortcolumn + 1) % COLUMNS;
            else if (key == KEY_UP || key == KEY_DOWN) {
                d.sortorder = key == KEY_UP ? 1 : -1;
                sortlist(d, key == KEY_UP);
                d.sorting = false;
            } else if (key == 'S')
                d.sorting = false;
            continue;
        }
        const int page = listrows(d);
        switch (key) {
        case KEY_UP: move(d, -1); break;
        case KEY_DOWN: move(d, 1); break;
        case KEY_PAGEUP: move(d, -page); break;
        case KEY_PAGEDOWN: move(d, page); break;
        case KEY_LEFT: d.sideways = std::max(0, d.sideways - 1); break;
        case KEY_RIGHT: d.sideways = std::min(60, d.sideways + 1); break;
        case 'C':
            d.classno = nextclass(d.classno);
            // Position and order belong to the old class, so they are reset before the new list is
            // loaded.
            d.selected = d.firstshown = 0;
            d.sortorder = 0;
            load(d, area);
            break;
        case 'H': d.hex = !d.hex; break;
        case 'S': d.sorting = true; break;
        case KEY_ENTER:
            chooseview(d);
            // A registered view may have allocated, freed or changed blocks, so the old offsets
            // and CRCs can't be relied on.
            load(d, area);
            break;
        case KEY_SPACE:
            if (d.list.count > 0)
                views[0].view(con, dataof(d.list.header(d.selected)));
            load(d, area);
            break;
        case 'P':
            // The file gets the list as it stands, in the current sort order and number base.
            if (writemap(d.list, d.hex) < 0) {
                con->status("oh no! it didn't dump");
                con->readkey();
            }
            break;
        default: break;
        }
    }
    con->close();
    popwindow(saved);
}

}  // namespace

// ---- the monochrome console -------------------------------------------------------------

void setmonolevel(int level)
{
    std::lock_guard<std::mutex> hold(lockofmono());
    mono.level = level;
}

int getmonolevel()
{
    return mono.level;
}

void setmonostdout(int on)
{
    std::lock_guard<std::mutex> hold(lockofmono());
    mono.echo = on != 0;
}

void monoprintf(const char* format, ...)
{
    // A silent console returns before formatting anything, so calls left in the program cost
    // little.
    if (mono.level < 2)
        return;
    std::lock_guard<std::mutex> hold(lockofmono());
    va_list args;
    va_start(args, format);
    monowrite(format, args);
    va_end(args);
}

void monoprintfat(int column, int row, const char* format, ...)
{
    if (mono.level < 2)
        return;
    std::lock_guard<std::mutex> hold(lockofmono());
    // A cell outside the page leaves the position alone, and the text still prints where the last
    // one ended.
    if (column >= 0 && column < MONO_COLUMNS && row >= 0 && row < MONO_ROWS)
        mono.position = row * ROWBYTES + column * 2;
    va_list args;
    va_start(args, format);
    monowrite(format, args);
    va_end(args);
}

void monoclear()
{
    if (mono.level < 2)
        return;
    std::lock_guard<std::mutex> hold(lockofmono());
    // The position stays where it was, unlike with code 12.
    clearcells(mono.pages[mono.page], MONO_COLUMNS * MONO_ROWS);
}

void monosettop(int row)
{
    std::lock_guard<std::mutex> hold(lockofmono());
    // Sets the row where scrolling starts and where codes 11 and 12 send the position. The
    // position itself doesn't move now.
    if (row >= 0 && row < MONO_ROWS)
        mono.top = row;
}

void monosetattr(int attribute)
{
    std::lock_guard<std::mutex> hold(lockofmono());
    mono.attribute = static_cast<uint8_t>(attribute);
}

void monosettab(int width)
{
    std::lock_guard<std::mutex> hold(lockofmono());
    if (width >= 1)
        mono.tab = width;
}

void monosetpage(int page)
{
    std::lock_guard<std::mutex> hold(lockofmono());
    // The position carries over, so printing goes on at the same place in the new page.
    if (page >= 0 && page < MONO_PAGES)
        mono.page = page;
}

// Points at the live cells of the current page; after monosetpage the pointer still shows the old
// one.
const uint8_t* getmonobuffer()
{
    return mono.pages[mono.page];
}

int getmonoposition()
{
    return mono.position;
}

// ---- text on the game screen -------------------------------------------------------------

void screentextat(const char* text, int x, int y)
{
    TextState keep;
    getfontstate(&keep);
    int bx, by, bw, bh;
    textextent(text, &bx, &by, &bw, &bh);
    (void)bx;
    (void)by;
    // The background is filled first and the text drawn on top, at least a full font height, so a
    // short glyph still covers what was there.
    fillrect(x, y, bw, std::max(bh, gettextheight()), keep.background);
    fortextxy(text, x, y);
    // Puts back whatever the drawing changed in the font state, so callers can mix this with their
    // own text output.
    setfontstate(&keep);
}

// ---- validation ----------------------------------------------------------------------------

int validatemem(int classno)
{
    MemClass* c = getmemclass(classno);
    if (!c)
        return 1;
    ClassLock hold(c);
    for (MemBlockHeader* h = c->first; h; h = h->next) {
        // The block's own sentinel is tested before its link, so an overrun is reported at the
        // block it ran out of.
        if (sentinelof(h) == SENTINEL_BAD) {
            if (libreporterrors) {
                const char* at = dataof(h) + h->size;
                // The report shows the sentinel: read while the tail is open,
                // since fetching the block's name guards the tail again.
                char value[5] = {};
                memopentail(dataof(h));
                std::memcpy(value, at, 4);
                memguardtail(dataof(h));
                libfatal(SITE_MEM, __LINE__,
                         "validatemem - SENTINEL CORRUPTED.  BLOCK '%s' ADR 0x%lx, LENGTH %ld\nSentinel ADR 0x%lx, "
                         "VALUE '%4.4s'\n",
                         nameof(h), static_cast<unsigned long>(reinterpret_cast<uintptr_t>(dataof(h))),
                         static_cast<long>(h->size), static_cast<unsigned long>(reinterpret_cast<uintptr_t>(at)), value);
            }
            return 0;
        }
        if (!linkok(c, h)) {
            if (libreporterrors)
                libfatal(SITE_MEM, __LINE__, "validatemem - BLOCK CHAIN CORRUPTED.  ADR 0x%lx\n",
                         static_cast<unsigned long>(reinterpret_cast<uintptr_t>(h)));
            return 0;
        }
    }
    return 1;
}

// Stops at the first class that fails. Class 1 names class 0 again, so those blocks are walked
// twice, which changes nothing.
int validateallmem()
{
    for (int k = 0; k < MEM_CLASSES; ++k)
        if (getmemclass(k) && !validatemem(k))
            return 0;
    return 1;
}

// ---- the memory display ----------------------------------------------------------------------

const ConsoleOps* getscreenconsole()
{
    return &screenconsole;
}

void setmemdisplayconsole(const ConsoleOps* con)
{
    // Null brings the game screen back.
    console = con ? con : &screenconsole;
}

int registermemview(const char* name, MemViewFunction view)
{
    // Slots are never freed, so a name registered twice takes two. The name is copied and cut to
    // fit, but the function pointer must stay valid.
    if (!name || !view || viewcount >= MEMVIEW_SLOTS)
        return 0;
    ViewEntry& e = views[viewcount++];
    std::snprintf(e.name, sizeof e.name, "%s", name);
    e.view = view;
    return 1;
}

void memsizedisplay()
{
    if (memsizedisplayspace) {
        rundisplay(memsizedisplayspace);
        return;
    }
    // The stack of every thread here is far larger than the work area.
    alignas(8) char area[MEMDISPLAY_SPACE];
    rundisplay(area);
}

void memsizedisplaymono()
{
    // Restored afterwards, so a console set by setmemdisplayconsole survives.
    const ConsoleOps* before = console;
    console = &monoconsole;
    memsizedisplay();
    console = before;
}

// Needs no display or key. The list is not sorted, so the file is in address order; a missing
// class gives -1, just as a failed write does.
int writememmap(int classno, int hexadecimal)
{
    alignas(8) char area[MEMDISPLAY_SPACE];
    BlockList list;
    buildlist(list, classno, area);
    if (!list.c)
        return -1;
    return writemap(list, hexadecimal);
}

int captureevent(const char*, int, const uint32_t*, const void*, int, int)
{
    // No capture ring is ever made in this program.
    return 0;
}
