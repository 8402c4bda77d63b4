// Drawing full-screen shapes into a 640 x 480 x 16 memory window: the opaque
// copy (one memory copy for the whole picture) and the transparent draw (a
// test per pixel), each at the window's own depth and from an 8-bit shape
// converted on the fly.
#include <benchmark/benchmark.h>

#include <cstring>

#include "lib/core/memory.h"
#include "lib/gfx/shape.h"
#include "lib/gfx/shapemover.h"
#include "lib/core/threads.h"
#include "lib/gfx/wins.h"

namespace {

struct Screen {
    WindowRecord* window = nullptr;
    ShapeHeader* shape16 = nullptr;
    ShapeHeader* shape8 = nullptr;
    Screen()
    {
        initthreads();
        initmemory(STARTUP_ARENA_SIZE);
        initrow();
        window = createwindow(640, 480, 16, 0);
        setcurrentwindow(window);
        shape16 = createshape(640, 480, 16, 0);
        shape8 = createshape(640, 480, 8, 0);
        uint8_t* p16 = shapepixels(shape16);
        for (int i = 0; i < 640 * 480 * 2; i++)
            p16[i] = static_cast<uint8_t>(i % 7 == 0 ? 0 : i * 31);
        uint8_t* p8 = shapepixels(shape8);
        for (int i = 0; i < 640 * 480; i++)
            p8[i] = static_cast<uint8_t>(i % 7 == 0 ? 255 : i * 31);
    }
};

Screen& screen()
{
    static Screen s;
    return s;
}

void drawn(benchmark::State& state)
{
    state.SetItemsProcessed(state.iterations());
    state.counters["shapes/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_Copy16(benchmark::State& state)
{
    Screen& s = screen();
    for (auto _ : state)
        drawshape(s.shape16, 0, 0);
    drawn(state);
}
BENCHMARK(BM_Copy16);

void BM_Transparent16(benchmark::State& state)
{
    Screen& s = screen();
    for (auto _ : state)
        drawtransshape(s.shape16, 0, 0);
    drawn(state);
}
BENCHMARK(BM_Transparent16);

void BM_Copy8to16(benchmark::State& state)
{
    Screen& s = screen();
    for (auto _ : state)
        drawshape(s.shape8, 0, 0);
    drawn(state);
}
BENCHMARK(BM_Copy8to16);

void BM_Transparent8to16(benchmark::State& state)
{
    Screen& s = screen();
    for (auto _ : state)
        drawtransshape(s.shape8, 0, 0);
    drawn(state);
}
BENCHMARK(BM_Transparent8to16);

}  // namespace

BENCHMARK_MAIN();
