// Memory classes and named blocks, and the memory primitives.
#pragma once
#include <cstddef>
#include <cstdint>

enum : uint32_t {
    MEM_HIGHEND = 0x0010,   // cut the block from the high end of the free block
    MEM_LARGEST = 0x0020,   // cut the block from the largest free block
};

uint32_t creatememclass(int classno, const char* name, void* area, uint32_t size, uint32_t granularity,
                        uint32_t alignment, uint32_t trailersize, int storesentinel, int storefileline,
                        int storename, int locked);
int deletememclass(int classno);
int getfreememclass();
void* reservememadr(const char* name, int32_t size, uint32_t flags);
int freememadr(void* data);
void* resize(void* data, int32_t newsize);
void* reservemem(int32_t size);
int freemem(void* data);
uint32_t getmemsize(const void* data);
const char* getmemname(const void* data);
uint32_t largestfreemem();
int initmemory(uint32_t arenasize);
extern int defaultmemclass;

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
