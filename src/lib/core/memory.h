// Memory classes and named blocks, and the memory primitives.
//
// A memory class manages one contiguous area as a chain of blocks in address
// order. Every block starts with a MemBlockHeader; a reserved block may carry a
// trailer after its data: the sentinel "BEND", the reserving source file and
// line (liberrorfile/liberrorline at the time), then its name. Free blocks sit
// on a list in ascending span order, are found by best fit and merge with free
// neighbours at once. Class 0 "RAM" is the start-up arena; class 1 is a second
// name for it. Class numbers are taken modulo 16.
#pragma once
#include <cstddef>
#include <cstdint>

struct Mutex;

enum : uint32_t {
    MEM_CLASSMASK = 0x000F,  // class number in the low four bits
    MEM_HIGHEND = 0x0010,    // cut the block from the high end of the free block
    MEM_LARGEST = 0x0020,    // cut the block from the largest free block
    MEM_NAMED = 0x0100,      // name stored after the fixed trailer
    MEM_SENTINEL = 0x0200,   // "BEND" stored right after the data
    MEM_FILELINE = 0x0400,   // source file and line stored after the sentinel
    MEM_FREELIST = 0x4000,   // free block on its class's free list
    MEM_GUARD = 0x8000,      // the LOW or HIGH block of a class
};

constexpr int MEM_CLASSES = 16;
constexpr uint16_t MEM_TAGRESERVED = 0x424D;  // "MB"
constexpr uint16_t MEM_TAGFREE = 0x4246;      // "FB"

// Stands immediately before the data of every block. Never stored in files, so
// the links are native pointers.
struct MemBlockHeader {
    uint16_t tag;          // MEM_TAGRESERVED, MEM_TAGFREE, or 0 while a free block is off the list
    uint16_t flags;        // class number and the MEM_ flags
    uint32_t size;         // reserved: the size asked for; free: the whole span
    MemBlockHeader* next;  // next block in address order; null for the HIGH block
    MemBlockHeader* prev;  // previous block in address order; null for the LOW block
};

// The record of one class; it lives in the data of the class's LOW block.
struct MemClass {
    char name[8];
    MemBlockHeader* first;     // the LOW block
    MemBlockHeader* last;      // the HIGH block
    MemBlockHeader* freefirst; // smallest free block, null when none
    MemBlockHeader* freelast;  // largest free block, null when none
    uint32_t granularity;      // span + header of a reserved block is a multiple of it
    uint32_t alignment;        // the data of the first free block is aligned to it
    uint32_t trailersize;      // fixed trailer bytes after each block's data
    uint32_t options;          // MEM_NAMED | MEM_SENTINEL | MEM_FILELINE as the class stores them
    Mutex* lock;               // null for classes used by one thread only
};

// The trailer's fixed part, at the first byte after a block's data (unaligned).
constexpr uint32_t MEM_TRAILERSENTINEL = 0;  // "BEND"
constexpr uint32_t MEM_TRAILERFILE = 4;      // const char*
constexpr uint32_t MEM_TRAILERLINE = 12;     // int32

// Returns the size of the class's one free block, 0 when the class was refused.
uint32_t creatememclass(int classno, const char* name, void* area, uint32_t size, uint32_t granularity,
                        uint32_t alignment, uint32_t trailersize, int storesentinel, int storefileline,
                        int storename, int locked);
int deletememclass(int classno);
// Lowest unused class 1..15; -1 when none is left and reporting is off.
int getfreememclass();
MemClass* getmemclass(int classno);

// Returns 0 when no free block is large enough; nothing is reported then.
void* reservememadr(const char* name, int32_t size, uint32_t flags);
int freememadr(void* data);
// Grows or shrinks in place and always returns `data`. A request larger than
// the block can take is clamped to what fits: compare getmemsize afterwards.
void* resize(void* data, int32_t newsize);
void* reservemem(int32_t size);
int freemem(void* data);
uint32_t getmemsize(const void* data);
const char* getmemname(const void* data);
// The reserving site stored in the block's trailer; 0 when the block has none.
int getmemsite(const void* data, const char** file, int* line);

// In builds with AddressSanitizer (the sanitised and the fuzz builds) the
// tail of every reserved block, from the size asked for to the next block's
// header (its trailer included), is poisoned while the block is reserved,
// so that a read or write past any block of the arena is reported; freeing
// or resizing the block opens it again. Code that reads a trailer itself (the
// memory display) opens the tail for the read and guards it again after.
// Both do nothing in other builds, and for anything but a reserved block.
void memopentail(const void* data);
void memguardtail(const void* data);
uint32_t largestfreemem();
int initmemory(uint32_t arenasize);
// The start-up arena's bytes in reserved blocks (each with its header), now
// and at most at once since initmemory made the arena (which starts both at 0).
uint32_t arenainuse();
uint32_t arenahighwater();
extern int defaultmemclass;

// The game's 10,997,760 bytes, and room for the front end's memory class,
// which holds native pointers and is twice the size it was with 32-bit ones
// (4,608,000 bytes more).
constexpr uint32_t STARTUP_ARENA_SIZE = 10997760 + 4608000;

void clearmem(void* dest, uint32_t length);
void fillmembyte(void* dest, uint32_t length, uint8_t value);
void fillmemword(void* dest, uint32_t length, uint16_t value);
void fillmem(void* dest, uint32_t length, uint32_t pattern);
void movemem(const void* source, void* dest, uint32_t length);

// Whole pages from the operating system; the size is rounded up and written back.
void* allocpages(size_t* size);
void freepages(void* address);
uint64_t totalphysmem();
void touchmempages(void* address, uint32_t length);
