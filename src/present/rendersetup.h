// The match render set-up: what is needed to draw a match, and the bump
// arena that its builders and the object loader fill blocks with.
#pragma once
#include <cstdint>

// A named block handed out front to back. Never stored: the base is native.
struct BumpArena {
    uint8_t* base;
    int32_t used;
    int32_t capacity;
    int32_t spare;        // cleared at creation
};

// used 0, capacity set, base a new named block of capacity bytes (null when
// memory ran out).
void arenainit(int32_t capacity, BumpArena* arena, const char* name, uint32_t memflags);
// base + used; used grows by size. The caller sized the arena for all it takes.
void* arenaalloc(BumpArena* arena, int32_t size);
// Shrinks the block in place to the bytes used; capacity follows.
void arenashrink(BumpArena* arena);
