// The drawing fuzz targets' row space and windows: made for an input once the
// arena is up, and in a test program freed after it (see FUZZ_KEEPRUNNING), for
// the tests after it make arenas of their own.
#pragma once
#include <cstdint>
#include <initializer_list>

#include "lib/core/memory.h"
#include "lib/core/threads.h"
#include "lib/gfx/palette.h"
#include "lib/gfx/wins.h"

// True when the windows are there, made now (width x height, one a depth,
// a grey ramp of the step as the palette) or before.
template <size_t N>
bool openfuzzwindows(WindowRecord* (&windows)[N], std::initializer_list<int> depths, int width, int height,
                     uint32_t step)
{
    static const bool memory = [] {
        initthreads();
        return getmemclass(0) || initmemory(STARTUP_ARENA_SIZE);
    }();
    if (!memory)
        return false;
    if (windows[0])
        return true;
    setrowspacewords(ROWSPACE_WORDS);
    initrow();
    uint32_t colours[256];
    for (uint32_t i = 0; i < 256; i++)
        colours[i] = 0xFF000000u | i * step;
    setpaletteargb(0, 256, colours);
    size_t n = 0;
    for (int bpp : depths)
        if (n < N)
            windows[n++] = createwindow(width, height, bpp, 0);
    for (WindowRecord* w : windows)
        if (!w)
            return false;
    return true;
}

template <size_t N>
void closefuzzwindows(WindowRecord* (&windows)[N])
{
    nullwindow();
    for (WindowRecord*& w : windows) {
        if (w)
            freewindow(w);
        w = nullptr;
    }
    freefallbackwindow();
    freerowspace();
}
