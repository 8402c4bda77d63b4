// The start-up memory arena of a test program, made once for the whole test
// program. The modules keep their blocks (the motion pool, the tables) in the
// arena they were given, as the game does for its whole run: a test that made
// a fresh arena under them would leave them pointing into freed memory, and
// the next test to open or close them would reuse or free it.
#pragma once
#include "lib/core/memory.h"
#include "lib/core/threads.h"

inline bool testarenaup()
{
    static const bool up = initthreads() && (getmemclass(0) || initmemory(STARTUP_ARENA_SIZE) != 0);
    return up;
}
