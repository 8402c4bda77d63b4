#include "present/rendersetup.h"

#include <cassert>

#include "lib/core/memory.h"

void arenainit(int32_t capacity, BumpArena* arena, const char* name, uint32_t memflags)
{
    arena->used = 0;
    arena->capacity = capacity;
    arena->spare = 0;
    arena->base = static_cast<uint8_t*>(reservememadr(name, capacity, memflags));
}

void* arenaalloc(BumpArena* arena, int32_t size)
{
    void* at = arena->base + arena->used;
    arena->used += size;
    assert(arena->used <= arena->capacity);
    return at;
}

void arenashrink(BumpArena* arena)
{
    if (arena->base && arena->used != arena->capacity) {
        resize(arena->base, arena->used);
        arena->capacity = arena->used;
    }
}
