// Software polygons on a 640 x 480 x 16 memory window: a screen's worth of
// textured triangles mapped with the polygon fill (opaque, transparent and
// bilinear spans) and with the triangle mapper, and flat-filled for
// comparison. Reports triangles and pixels per second.
#include <benchmark/benchmark.h>

#include "lib/core/memory.h"
#include "lib/gfx/polyfill.h"
#include "lib/gfx/scaleshape.h"
#include "lib/gfx/shape.h"
#include "lib/core/threads.h"
#include "lib/gfx/wins.h"

namespace {

constexpr int CELL = 32;   // the screen cut into 20 x 15 cells, two triangles each
// CELL has to divide both 640 and 480: with 32 the cells cover the window exactly, while 50 would
// leave a strip 30 pixels high undrawn at the bottom.
constexpr int COLS = 640 / CELL, ROWS = 480 / CELL;

struct Screen {
    WindowRecord* window = nullptr;
    ShapeHeader* texture = nullptr;
    // The threads, memory and row set-up come before the window and the texture, which are then
    // kept for the rest of the run.
    Screen()
    {
        initthreads();
        initmemory(STARTUP_ARENA_SIZE);
        initrow();
        window = createwindow(640, 480, 16, 0);
        setcurrentwindow(window);
        texture = createshape(64, 64, 16, 0);
        uint8_t* p = shapepixels(texture);
        // Two bytes a texel, 8,192 in all. Every eleventh byte is 0 and the others keep the low
        // eight bits of i * 37, so byte 7 holds 259 - 256 = 3.
        for (int i = 0; i < 64 * 64 * 2; i++)
            p[i] = static_cast<uint8_t>(i % 11 == 0 ? 0 : i * 37);
    }
};

// Built on the first call and shared by all three benchmarks, so the set-up runs once however
// often the library re-enters them.
Screen& screen()
{
    static Screen s;
    return s;
}

// Calls draw(x, y) for the top-left corner of every cell; two triangles each.
template <class Draw>
int64_t forcells(Draw&& draw)
{
    for (int r = 0; r < ROWS; r++)
        for (int c = 0; c < COLS; c++)
            draw(c * CELL, r * CELL);
    // 2 * 20 * 15 = 600 triangles a pass.
    return 2 * COLS * ROWS;
}

void report(benchmark::State& state, int64_t triangles)
{
    state.counters["triangles/s"] = benchmark::Counter(double(triangles), benchmark::Counter::kIsRate);
    // Pixels are worked out from the area, not counted as drawn: 600 triangles of 32 * 32 / 2 =
    // 512 make 307,200, one full screen.
    state.counters["pixels/s"] = benchmark::Counter(double(triangles) * CELL * CELL / 2, benchmark::Counter::kIsRate);
}

void MapShapePoly(benchmark::State& state)
{
    Screen& s = screen();
    setcurrentwindow(s.window);
    const int mode = int(state.range(0));
    // Texture corners are in 16.16 fixed point, 63 << 16 being the last texel of 64; the screen
    // corners below are whole pixels.
    const PolyPoint source[3] = {{0, 0}, {63 << 16, 0}, {0, 63 << 16}};
    const PolyPoint source2[3] = {{63 << 16, 0}, {63 << 16, 63 << 16}, {0, 63 << 16}};
    int64_t triangles = 0;
    for (auto _ : state) {
        triangles += forcells([&](int x, int y) {
            const PolyPoint a[3] = {{x, y}, {x + CELL, y}, {x, y + CELL}};
            // Shares the diagonal of a, so the two fill the square. In the last column x + CELL is
            // 640, the window's width.
            const PolyPoint b[3] = {{x + CELL, y}, {x + CELL, y + CELL}, {x, y + CELL}};
            mapshapepoly(s.texture, 3, a, source, 0, mode);
            mapshapepoly(s.texture, 3, b, source2, 0, mode);
        });
    }
    report(state, triangles);
}
BENCHMARK(MapShapePoly)->Arg(0)->Arg(1)->Arg(3);

void MapTri(benchmark::State& state)
{
    Screen& s = screen();
    setcurrentwindow(s.window);
    // Whole texels here, as x, y pairs, where mapshapepoly gets them shifted by 16.
    const int32_t source[6] = {0, 0, 63, 0, 0, 63};
    const int32_t source2[6] = {63, 0, 63, 63, 0, 63};
    int64_t triangles = 0;
    for (auto _ : state) {
        triangles += forcells([&](int x, int y) {
            const int32_t a[6] = {x, y, x + CELL, y, x, y + CELL};
            const int32_t b[6] = {x + CELL, y, x + CELL, y + CELL, x, y + CELL};
            maptri(s.texture, source, a);
            maptri(s.texture, source2, b);
        });
    }
    report(state, triangles);
}
BENCHMARK(MapTri);

void SolidPoly(benchmark::State& state)
{
    Screen& s = screen();
    setcurrentwindow(s.window);
    int64_t triangles = 0;
    for (auto _ : state) {
        triangles += forcells([&](int x, int y) {
            const PolyPoint a[3] = {{x, y}, {x + CELL, y}, {x, y + CELL}};
            const PolyPoint b[3] = {{x + CELL, y}, {x + CELL, y + CELL}, {x, y + CELL}};
            solidpoly(0x1234, 3, a);
            solidpoly(0x4321, 3, b);
        });
    }
    report(state, triangles);
}
BENCHMARK(SolidPoly);

}  // namespace

BENCHMARK_MAIN();
