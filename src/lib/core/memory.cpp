// Memory classes and named blocks, and the memory primitives.
#include "lib/core/memory.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "os/pages.h"
#include "lib/core/fatal.h"
#include "lib/core/threads.h"

// VAROVM_ARENAGUARD (a build option, with AddressSanitizer only) poisons each
// block's tail so that an overrun of a file kept in the arena is reported.
#ifdef VAROVM_ARENAGUARD
#include <sanitizer/asan_interface.h>
#endif

int defaultmemclass = 0;

namespace {
constexpr const char* SITE = "cmn\\memory";
constexpr const char* RESIZESITE = "cmn\\resize";

constexpr uint32_t HEADER = sizeof(MemBlockHeader);
// A free block keeps its two list links in its data, so no span may be
// smaller than two pointers.
constexpr uint64_t MINSPAN = 2 * sizeof(void*);
constexpr uint64_t MINREQUEST = 8;
// A free block larger than the need by more than this is split.
constexpr uint64_t SPLITEXCESS = 64;
// Room for the "%s LOW" and "%s HIGH" names of the guard blocks.
constexpr uint32_t GUARDNAMEROOM = 24;
// The fixed trailer must hold what the class stores: "BEND", then a native
// file pointer and the line.
constexpr uint32_t TRAILERSENTINELONLY = 4;
constexpr uint32_t TRAILERFULL = 16;
static_assert(MEM_TRAILERLINE + 4 == TRAILERFULL);
static_assert(HEADER % 8 == 0);

struct FreeLinks {
    MemBlockHeader* next;
    MemBlockHeader* prev;
};

MemClass* classtable[MEM_CLASSES];
void* arena;              // class 0's area, from the runtime allocator
uint32_t arenasize;
// Bytes of the arena (headers with their spans) in reserved blocks now and
// at most since the arena was made; kept under the arena class's lock.
uint64_t arenaused, arenapeak;
std::atomic<size_t> pagebytes;  // known once allocpages has run
volatile uint8_t touchsink;     // keeps the page reads from being dropped

char* dataof(MemBlockHeader* h)
{
    return reinterpret_cast<char*>(h + 1);
}

MemBlockHeader* headerof(const void* data)
{
    return reinterpret_cast<MemBlockHeader*>(const_cast<char*>(static_cast<const char*>(data)) - HEADER);
}

uint64_t spanof(MemBlockHeader* h)
{
    return static_cast<uint64_t>(reinterpret_cast<char*>(h->next) - dataof(h));
}

// A reserved block of class `c` grew by `grown` bytes (or shrank by `shrunk`).
void countarena(const MemClass* c, uint64_t grown, uint64_t shrunk)
{
    if (!c || c != classtable[0])
        return;
    arenaused = arenaused + grown - shrunk;
    if (arenaused > arenapeak)
        arenapeak = arenaused;
}

// The arena guard: the sanitiser sees the bytes of [from, to) as out of
// bounds (poison) or as the program's again (unpoison).
void poison([[maybe_unused]] const char* from, [[maybe_unused]] const char* to)
{
#ifdef VAROVM_ARENAGUARD
    if (to > from)
        ASAN_POISON_MEMORY_REGION(from, size_t(to - from));
#endif
}

void unpoison([[maybe_unused]] const void* from, [[maybe_unused]] size_t bytes)
{
#ifdef VAROVM_ARENAGUARD
    ASAN_UNPOISON_MEMORY_REGION(from, bytes);
#endif
}

// A reserved block's tail, from the size asked for to the next header.
void guardtail(MemBlockHeader* h)
{
    poison(dataof(h) + h->size, reinterpret_cast<char*>(h->next));
}

// The whole span of a block, its tail included.
void openspan(MemBlockHeader* h)
{
    unpoison(dataof(h), spanof(h));
}

FreeLinks* linksof(MemBlockHeader* h)
{
    return reinterpret_cast<FreeLinks*>(dataof(h));
}

uint64_t roundup(uint64_t value, uint64_t step)
{
    return (value + step - 1) / step * step;
}

// Span a block of `size` bytes needs in class `c`, with `namebytes` of stored
// name (its zero included).
uint64_t roomfor(const MemClass* c, uint64_t size, uint64_t namebytes)
{
    uint64_t base = std::max(size, MINREQUEST) + c->trailersize + namebytes;
    base = std::max(base, MINSPAN);
    return roundup(base + HEADER, c->granularity) - HEADER;
}

void putonfreelist(MemClass* c, MemBlockHeader* b)
{
    b->size = static_cast<uint32_t>(spanof(b));
    b->tag = MEM_TAGFREE;
    b->flags |= MEM_FREELIST;
    // Before the first element that is not smaller: among equals the most
    // recently inserted comes first.
    MemBlockHeader* after = nullptr;
    MemBlockHeader* before = c->freefirst;
    while (before && before->size < b->size) {
        after = before;
        before = linksof(before)->next;
    }
    linksof(b)->next = before;
    linksof(b)->prev = after;
    if (after)
        linksof(after)->next = b;
    else
        c->freefirst = b;
    if (before)
        linksof(before)->prev = b;
    else
        c->freelast = b;
}

void takeofffreelist(MemClass* c, MemBlockHeader* b)
{
    FreeLinks* l = linksof(b);
    if (l->prev)
        linksof(l->prev)->next = l->next;
    else
        c->freefirst = l->next;
    if (l->next)
        linksof(l->next)->prev = l->prev;
    else
        c->freelast = l->prev;
    b->tag = 0;
    b->flags &= ~MEM_FREELIST;
}

// Makes the tail of `b`'s span from `at` on a free block of its own.
void splitafter(MemClass* c, MemBlockHeader* b, char* at)
{
    auto* rest = reinterpret_cast<MemBlockHeader*>(at);
    rest->tag = 0;
    rest->flags = 0;
    rest->size = 0;
    rest->next = b->next;
    rest->prev = b;
    b->next->prev = rest;
    b->next = rest;
    putonfreelist(c, rest);
}

// `b` swallows its successor in address order.
void absorbnext(MemBlockHeader* b)
{
    MemBlockHeader* n = b->next;
    b->next = n->next;
    n->next->prev = b;
    n->tag = 0;  // a stale pointer to the swallowed block no longer reads as a block
}

// Stored with the block's span open (the trailer lies in the guarded tail).
void writetrailer(MemBlockHeader* h, const MemClass* c, const char* name)
{
    char* t = dataof(h) + h->size;
    if (h->flags & MEM_SENTINEL)
        std::memcpy(t + MEM_TRAILERSENTINEL, "BEND", 4);
    if (h->flags & MEM_FILELINE) {
        const char* file = liberrorfile;
        int32_t line = liberrorline;
        std::memcpy(t + MEM_TRAILERFILE, &file, sizeof file);
        std::memcpy(t + MEM_TRAILERLINE, &line, sizeof line);
    }
    if (h->flags & MEM_NAMED)
        std::memcpy(t + c->trailersize, name, std::strlen(name) + 1);
}

uint64_t storednamebytes(MemBlockHeader* h, const MemClass* c)
{
    if (!(h->flags & MEM_NAMED))
        return 0;
    return std::strlen(dataof(h) + h->size + c->trailersize) + 1;
}

// The class of a reserved block, or null when `data` is not one.
MemClass* reservedclass(const void* data)
{
    MemBlockHeader* h = headerof(data);
    if (h->tag != MEM_TAGRESERVED || (h->flags & (MEM_GUARD | MEM_FREELIST)))
        return nullptr;
    return classtable[h->flags & MEM_CLASSMASK];
}

void writeguard(MemBlockHeader* h, const MemClass* c, uint16_t flags, uint32_t size, const char* suffix)
{
    char name[GUARDNAMEROOM];
    std::snprintf(name, sizeof name, "%s %s", c->name, suffix);
    h->tag = MEM_TAGRESERVED;
    h->flags = flags;
    h->size = size;
    writetrailer(h, c, name);
}
}

uint32_t creatememclass(int classno, const char* name, void* area, uint32_t size, uint32_t granularity,
                        uint32_t alignment, uint32_t trailersize, int storesentinel, int storefileline,
                        int storename, int locked)
{
    if (classno < 0 || classno >= MEM_CLASSES) {
        if (libreporterrors)
            libfatal(SITE, __LINE__, "creatememclass - CLASS NUMBER OF %d IS OUT OF RANGE. SHOULD BE 0..%d\n",
                     classno, MEM_CLASSES - 1);
        return 0;
    }
    if (!area)
        return 0;

    uint32_t options = 0;
    if (storename)
        options |= MEM_NAMED;
    if (storesentinel)
        options |= MEM_SENTINEL;
    if (storefileline)
        options |= MEM_FILELINE;
    uint32_t needed = storefileline ? TRAILERFULL : storesentinel ? TRAILERSENTINELONLY : 0;
    uint64_t gran = roundup(std::max<uint64_t>(granularity, 8), 8);
    uint64_t align = roundup(std::max<uint64_t>(alignment, 8), 8);
    uint64_t trailer = std::max(trailersize, needed);

    // All arithmetic on addresses as integers: an area too small for the
    // guard blocks and one free block is refused rather than overrun.
    uintptr_t start = reinterpret_cast<uintptr_t>(area);
    uintptr_t end = start + size;
    uintptr_t low = roundup(start, 8);
    uint64_t lowend = low + HEADER + sizeof(MemClass) + trailer + GUARDNAMEROOM;
    uintptr_t freedata = roundup(lowend + HEADER, align);
    uint64_t highroom = HEADER + trailer + GUARDNAMEROOM;
    if (end < freedata || end - freedata < MINSPAN + highroom)
        return 0;
    // The HIGH block sits where a block cut from the high end keeps the
    // granularity of every other block's data.
    uintptr_t highdata = freedata + (end - highroom + HEADER - freedata) / gran * gran;
    if (highdata < freedata + MINSPAN + HEADER)
        return 0;

    // A class made again over an area (the block it lives in kept) starts
    // with nothing of the last one guarded.
    unpoison(area, size);
    auto* lowblock = reinterpret_cast<MemBlockHeader*>(low);
    auto* freeblock = reinterpret_cast<MemBlockHeader*>(freedata - HEADER);
    auto* highblock = reinterpret_cast<MemBlockHeader*>(highdata - HEADER);

    auto* c = reinterpret_cast<MemClass*>(dataof(lowblock));
    std::memset(c, 0, sizeof *c);
    std::snprintf(c->name, sizeof c->name, "%s", name ? name : "");
    c->first = lowblock;
    c->last = highblock;
    c->granularity = static_cast<uint32_t>(gran);
    c->alignment = static_cast<uint32_t>(align);
    c->trailersize = static_cast<uint32_t>(trailer);
    c->options = options;

    uint16_t guardflags = static_cast<uint16_t>(options | MEM_GUARD | classno);
    lowblock->prev = nullptr;
    lowblock->next = freeblock;
    writeguard(lowblock, c, guardflags, sizeof(MemClass), "LOW");
    highblock->prev = freeblock;
    highblock->next = nullptr;
    writeguard(highblock, c, guardflags | MEM_HIGHEND, 0, "HIGH");
    freeblock->tag = 0;
    freeblock->flags = 0;
    freeblock->size = 0;
    freeblock->prev = lowblock;
    freeblock->next = highblock;

    classtable[classno] = c;
    putonfreelist(c, freeblock);
    if (locked)
        c->lock = allocmutex();
    return freeblock->size;
}

int deletememclass(int classno)
{
    int n = classno & MEM_CLASSMASK;
    MemClass* c = classtable[n];
    if (!c)
        return 1;
    classtable[n] = nullptr;
    // Class 1 is a second name for class 0: dropping one name keeps the class.
    for (MemClass* other : classtable)
        if (other == c)
            return 1;
    if (c->lock)
        freemutex(c->lock);
    std::memset(c, 0, sizeof *c);
    return 1;
}

int getfreememclass()
{
    for (int n = 1; n < MEM_CLASSES; ++n)
        if (!classtable[n])
            return n;
    if (libreporterrors)
        libfatal(SITE, __LINE__, "getfreememclass - NO FREE CLASSES.  %d IS MAXIMUM\n", MEM_CLASSES);
    return -1;
}

MemClass* getmemclass(int classno)
{
    return classtable[classno & MEM_CLASSMASK];
}

void* reservememadr(const char* name, int32_t size, uint32_t flags)
{
    MemClass* c = classtable[flags & MEM_CLASSMASK];
    if (size < 0) {
        if (libreporterrors)
            libfatal(SITE, __LINE__, "reservememadr - BAD SIZE VALUE %d\n", size);
        return nullptr;
    }
    if (!c)
        return nullptr;

    uint64_t namebytes = (name && (c->options & MEM_NAMED)) ? std::strlen(name) + 1 : 0;
    uint64_t room = roomfor(c, static_cast<uint64_t>(size), namebytes);

    const MutexHold hold(c->lock);
    MemBlockHeader* b;
    if (flags & MEM_LARGEST) {
        b = c->freelast;
        if (b && b->size < room)
            b = nullptr;
    } else {
        b = c->freefirst;
        while (b && b->size < room)
            b = linksof(b)->next;
    }
    if (!b)
        return nullptr;

    takeofffreelist(c, b);
    uint64_t span = spanof(b);
    MemBlockHeader* h = b;
    if (span - room > SPLITEXCESS) {
        if (flags & MEM_HIGHEND) {
            h = reinterpret_cast<MemBlockHeader*>(reinterpret_cast<char*>(b->next) - room - HEADER);
            h->next = b->next;
            h->prev = b;
            b->next->prev = h;
            b->next = h;
            putonfreelist(c, b);
        } else {
            splitafter(c, b, dataof(b) + room);
        }
    }

    uint32_t hflags = (flags & (MEM_CLASSMASK | MEM_HIGHEND | MEM_LARGEST)) | c->options;
    if (!namebytes)
        hflags &= ~MEM_NAMED;
    h->tag = MEM_TAGRESERVED;
    h->flags = static_cast<uint16_t>(hflags);
    h->size = static_cast<uint32_t>(size);
    openspan(h);
    writetrailer(h, c, name);
    guardtail(h);
    countarena(c, HEADER + spanof(h), 0);
    return dataof(h);
}

int freememadr(void* data)
{
    if (!data)
        return 1;
    // A block already freed, a guard block or a stray address is left alone:
    // putting it on the list again would corrupt the chain.
    MemClass* c = reservedclass(data);
    if (!c)
        return 1;
    MemBlockHeader* b = headerof(data);

    const MutexHold hold(c->lock);
    openspan(b);
    countarena(c, 0, HEADER + spanof(b));
    if (b->prev && (b->prev->flags & MEM_FREELIST)) {
        MemBlockHeader* p = b->prev;
        takeofffreelist(c, p);
        absorbnext(p);
        b = p;
    }
    if (b->next->flags & MEM_FREELIST) {
        takeofffreelist(c, b->next);
        absorbnext(b);
    }
    b->flags = 0;
    putonfreelist(c, b);
    return 1;
}

void* resize(void* data, int32_t newsize)
{
    if (!data)
        return nullptr;
    if (newsize < -1) {
        if (libreporterrors)
            libfatal(RESIZESITE, __LINE__, "resize - BAD RESIZE VALUE %d\n", newsize);
        return data;
    }
    MemClass* c = reservedclass(data);
    if (!c)
        return data;
    MemBlockHeader* h = headerof(data);

    const MutexHold hold(c->lock);
    openspan(h);
    const uint64_t before = spanof(h);
    if (h->next->flags & MEM_FREELIST) {
        takeofffreelist(c, h->next);
        absorbnext(h);
    }
    uint64_t span = spanof(h);
    uint64_t namebytes = storednamebytes(h, c);
    uint64_t trailerall = c->trailersize + namebytes;

    // A request larger than the span is clamped to it: the block never moves,
    // so callers that need the room check getmemsize.
    uint64_t size = newsize < 0 ? UINT64_MAX : static_cast<uint64_t>(newsize);
    uint64_t room = newsize < 0 ? span + 1 : roomfor(c, size, namebytes);
    if (room > span) {
        size = span - trailerall;
        room = span;
    }
    if (size != h->size)
        movemem(static_cast<char*>(data) + h->size, static_cast<char*>(data) + size, static_cast<uint32_t>(trailerall));
    h->size = static_cast<uint32_t>(size);

    if (span - room > SPLITEXCESS)
        splitafter(c, h, static_cast<char*>(data) + room);
    guardtail(h);
    countarena(c, spanof(h), before);
    return data;
}

void* reservemem(int32_t size)
{
    return reservememadr(nullptr, size, static_cast<uint32_t>(defaultmemclass));
}

int freemem(void* data)
{
    return freememadr(data);
}

uint32_t getmemsize(const void* data)
{
    return data ? headerof(data)->size : 0;
}

const char* getmemname(const void* data)
{
    if (!data)
        return nullptr;
    MemBlockHeader* h = headerof(data);
    const MemClass* c = classtable[h->flags & MEM_CLASSMASK];
    if (!(h->flags & MEM_NAMED) || !c)
        return nullptr;
    const char* name = dataof(h) + h->size + c->trailersize;
    // The name is handed out: it stays open, the rest of the tail guarded.
    if (reservedclass(data)) {
        openspan(h);
        const size_t length = std::strlen(name) + 1;
        poison(dataof(h) + h->size, name);
        poison(name + length, reinterpret_cast<char*>(h->next));
    }
    return name;
}

int getmemsite(const void* data, const char** file, int* line)
{
    if (!data)
        return 0;
    MemBlockHeader* h = headerof(data);
    if (!(h->flags & MEM_FILELINE))
        return 0;
    const char* t = dataof(h) + h->size;
    int32_t l;
    // Only the file and line are opened for the read: a name handed out
    // stays open.
    const bool guarded = reservedclass(data) != nullptr;
    unpoison(t, MEM_TRAILERLINE + sizeof l);
    std::memcpy(file, t + MEM_TRAILERFILE, sizeof *file);
    std::memcpy(&l, t + MEM_TRAILERLINE, sizeof l);
    if (guarded)
        poison(t, t + MEM_TRAILERLINE + sizeof l);
    *line = l;
    return 1;
}

// The memory display walks chains that may have been overwritten: a block
// whose next link does not lie between its data's end and the class's last
// block has only its fixed trailer opened and guarded again.
namespace {
bool spansane(const MemClass* c, MemBlockHeader* h)
{
    return reinterpret_cast<char*>(h->next) >= dataof(h) + h->size && h->next <= c->last;
}
}

void memopentail(const void* data)
{
    const MemClass* c = data ? reservedclass(data) : nullptr;
    if (!c)
        return;
    MemBlockHeader* h = headerof(data);
    if (spansane(c, h))
        openspan(h);
    else
        unpoison(dataof(h) + h->size, c->trailersize);
}

void memguardtail(const void* data)
{
    const MemClass* c = data ? reservedclass(data) : nullptr;
    if (!c)
        return;
    MemBlockHeader* h = headerof(data);
    if (spansane(c, h))
        guardtail(h);
    else
        poison(dataof(h) + h->size, dataof(h) + h->size + c->trailersize);
}

uint32_t largestfreemem()
{
    MemClass* c = classtable[defaultmemclass & MEM_CLASSMASK];
    if (!c)
        return 0;
    const MutexHold hold(c->lock);
    return c->freelast ? c->freelast->size : 0;
}

int initmemory(uint32_t size)
{
    // Starting over (tests do) forgets every class that lived in the old arena.
    if (arena) {
        uintptr_t from = reinterpret_cast<uintptr_t>(arena);
        for (int n = MEM_CLASSES - 1; n >= 0; --n) {
            uintptr_t at = reinterpret_cast<uintptr_t>(classtable[n]);
            if (classtable[n] && at >= from && at < from + arenasize)
                deletememclass(n);
        }
        unpoison(arena, arenasize);
        std::free(arena);
        arena = nullptr;
    }
    arena = std::malloc(size);
    if (!arena)
        return 0;
    arenasize = size;
    arenaused = arenapeak = 0;
    if (!creatememclass(0, "RAM", arena, size, 8, 32, 16, 1, 1, 1, 1))
        return 0;
    classtable[1] = classtable[0];
    return 1;
}

uint32_t arenainuse()
{
    MemClass* c = classtable[0];
    if (!c)
        return 0;
    const MutexHold hold(c->lock);
    return static_cast<uint32_t>(arenaused);
}

uint32_t arenahighwater()
{
    MemClass* c = classtable[0];
    if (!c)
        return 0;
    const MutexHold hold(c->lock);
    return static_cast<uint32_t>(arenapeak);
}

void clearmem(void* dest, uint32_t length)
{
    fillmem(dest, length, 0);
}

void fillmembyte(void* dest, uint32_t length, uint8_t value)
{
    fillmem(dest, length, value * 0x01010101u);
}

void fillmemword(void* dest, uint32_t length, uint16_t value)
{
    fillmem(dest, length, value * 0x00010001u);
}

void fillmem(void* dest, uint32_t length, uint32_t pattern)
{
    // Every store writes the low bytes of the pattern, so after the stores that
    // bring the destination to an 8-byte boundary a pattern wider than a byte
    // keeps its phase only on a destination aligned to its width.
    uint8_t run[8];
    for (int i = 0; i < 8; ++i)
        run[i] = static_cast<uint8_t>(pattern >> (8 * (i & 3)));
    auto* d = static_cast<uint8_t*>(dest);
    auto store = [&](uint32_t n) {
        std::memcpy(d, run, n);
        d += n;
        length -= n;
    };
    if ((reinterpret_cast<uintptr_t>(d) & 1) && length >= 1)
        store(1);
    if ((reinterpret_cast<uintptr_t>(d) & 2) && length >= 2)
        store(2);
    if ((reinterpret_cast<uintptr_t>(d) & 4) && length >= 4)
        store(4);
    while (length >= 32) {
        std::memcpy(d, run, 8);
        std::memcpy(d + 8, run, 8);
        std::memcpy(d + 16, run, 8);
        std::memcpy(d + 24, run, 8);
        d += 32;
        length -= 32;
    }
    while (length >= 8)
        store(8);
    if (length >= 4)
        store(4);
    if (length >= 2)
        store(2);
    if (length >= 1)
        store(1);
}

void movemem(const void* source, void* dest, uint32_t length)
{
    if (length && source != dest)
        std::memmove(dest, source, length);
}

void* allocpages(size_t* size)
{
    if (pagebytes == 0)
        pagebytes = os::pagesize();
    size_t page = pagebytes;
    if (*size > SIZE_MAX - page)
        return nullptr;
    *size = (*size + page - 1) / page * page;
    return os::mappages(*size);
}

void freepages(void* address)
{
    os::unmappages(address);
}

uint64_t totalphysmem()
{
    return os::physicalmemory();
}

void touchmempages(void* address, uint32_t length)
{
    size_t page = pagebytes;
    if (page == 0) {
        libfatal(SITE, __LINE__, "touchmempages - MUST initmenman FIRST\n");
        return;
    }
    static const uint64_t physical = totalphysmem();
    if (length > physical)
        length = static_cast<uint32_t>(physical);
    if (length == 0)
        return;
    // Reading a byte of each page faults it in; walking back over the pages
    // just before keeps them from being the first to go again.
    auto* start = static_cast<volatile const uint8_t*>(address);
    uintptr_t from = reinterpret_cast<uintptr_t>(address);
    uintptr_t to = from + length;
    uint8_t seen = start[0];
    for (uintptr_t p = roundup(from, page); p < to; p += page) {
        seen ^= start[p - from];
        for (uintptr_t back = page; back <= 32 * page && back <= p - from; back += page)
            seen ^= start[p - back - from];
    }
    touchsink = seen;
}
