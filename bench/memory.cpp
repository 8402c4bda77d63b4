// Reserve/free mixes in memory classes: the cost of best fit over a free list
// that grows with fragmentation, with and without the class lock.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "lib/core/memory.h"

namespace {

// Keeps `live` blocks of random sizes in the class and replaces one at random
// per iteration: one free and one reserve.
void churn(benchmark::State& state, int classno)
{
    const auto live = static_cast<size_t>(state.range(0));
    const auto maxsize = static_cast<uint32_t>(state.range(1));
    std::mt19937 rng(99);
    std::vector<void*> blocks(live);
    for (void*& b : blocks)
        b = reservememadr("bench", static_cast<int32_t>(rng() % maxsize), static_cast<uint32_t>(classno));
    for (auto _ : state) {
        void*& b = blocks[rng() % live];
        freememadr(b);
        b = reservememadr("bench", static_cast<int32_t>(rng() % maxsize), static_cast<uint32_t>(classno));
        benchmark::DoNotOptimize(b);
    }
    for (void* b : blocks)
        freememadr(b);
    state.SetItemsProcessed(state.iterations() * 2);
}

void BM_ChurnRam(benchmark::State& state)
{
    initmemory(STARTUP_ARENA_SIZE);
    churn(state, 0);
}

void BM_ChurnUnlocked(benchmark::State& state)
{
    std::vector<uint8_t> area(STARTUP_ARENA_SIZE);
    creatememclass(5, "BENCH", area.data(), STARTUP_ARENA_SIZE, 8, 32, 0, 0, 0, 0, 0);
    churn(state, 5);
    deletememclass(5);
}

void BM_FillMem(benchmark::State& state)
{
    std::vector<uint8_t> area(static_cast<size_t>(state.range(0)) + 8);
    for (auto _ : state) {
        fillmem(area.data() + 3, static_cast<uint32_t>(state.range(0)), 0x12345678);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

}

BENCHMARK(BM_ChurnRam)->Args({100, 256})->Args({1000, 4096})->Args({5000, 1024});
BENCHMARK(BM_ChurnUnlocked)->Args({100, 256})->Args({1000, 4096})->Args({5000, 1024});
BENCHMARK(BM_FillMem)->Arg(640 * 480);

BENCHMARK_MAIN();
