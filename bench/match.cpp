// The match simulation's speed and memory: steps per second of a
// computer-only match, a whole 90-minute match (half length 45) as one
// measured iteration (goal: its 162,000 steps in under 1 s on one core), and
// the peak memory as counters: the bytes reserved in memory class 0 with the
// data kit loaded there (goal: inside the 10,997,760-byte start-up arena) and
// the process's peak resident size.
#include <benchmark/benchmark.h>

#include <fstream>
#include <string>

#include "lib/core/memory.h"
#include "lib/core/threads.h"
#include "runner/matchsim.h"

namespace {

bool arenaup()
{
    static const bool up = initthreads() && initmemory(STARTUP_ARENA_SIZE) != 0;
    return up;
}

MatchSimOptions computermatch(uint32_t half)
{
    MatchSimOptions o;
    o.installdir = VAROVM_GAME_DIR;
    o.seed = 1;
    o.gametype = 11;
    o.halflength = half;
    return o;
}

// Bytes of class 0's reserved blocks, headers and trailers included.
uint32_t arenaused()
{
    const MemClass* c = getmemclass(0);
    uint32_t used = 0;
    for (const MemBlockHeader* h = c ? c->first : nullptr; h && h->next; h = h->next)
        if (h->tag == MEM_TAGRESERVED && !(h->flags & MEM_GUARD))
            used += uint32_t(reinterpret_cast<const uint8_t*>(h->next) - reinterpret_cast<const uint8_t*>(h));
    return used;
}

void samplearena(void* data)
{
    uint32_t& peak = *static_cast<uint32_t*>(data);
    const uint32_t used = arenaused();
    peak = used > peak ? used : peak;
}

// The peak resident size in kilobytes, as the kernel counts it.
double peakresidentkb()
{
    std::ifstream in("/proc/self/status");
    for (std::string line; std::getline(in, line);)
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stod(line.substr(6));
    return 0;
}

void BM_ComputerMatchSteps(benchmark::State& state)
{
    if (!arenaup()) {
        state.SkipWithError("no memory");
        return;
    }
    const MatchSimOptions o = computermatch(5);
    uint64_t steps = 0;
    for (auto _ : state) {
        MatchSimResult r;
        if (runmatchsim(o, &r) == MATCHSIM_BADINPUT) {
            state.SkipWithError(r.message.c_str());
            return;
        }
        steps += r.steps;
    }
    state.SetItemsProcessed(int64_t(steps));
    state.counters["steps_per_second"] = benchmark::Counter(double(steps), benchmark::Counter::kIsRate);
}

void BM_WholeMatch(benchmark::State& state)
{
    if (!arenaup()) {
        state.SkipWithError("no memory");
        return;
    }
    MatchSimOptions o = computermatch(45);
    MatchSimResult r;
    for (auto _ : state) {
        r = MatchSimResult{};
        if (runmatchsim(o, &r) == MATCHSIM_BADINPUT) {
            state.SkipWithError(r.message.c_str());
            return;
        }
    }
    state.counters["steps"] = double(r.steps);
    state.counters["played_to_end"] = r.status == MATCHSIM_DONE ? 1 : 0;
    state.counters["steps_per_second"] = benchmark::Counter(double(r.steps), benchmark::Counter::kIsRate);

    // The same match again, not timed, with the kit in the arena and its use
    // sampled after every step.
    const uint32_t before = arenaused();
    uint32_t peak = 0;
    o.arenakit = 1;
    o.watchstep = samplearena;
    o.watchdata = &peak;
    MatchSimResult m;
    runmatchsim(o, &m);
    state.counters["arena_bytes_before"] = double(before);
    state.counters["arena_peak_bytes"] = double(peak);
    state.counters["arena_size"] = double(STARTUP_ARENA_SIZE);
    state.counters["peak_resident_kb"] = peakresidentkb();
}

} // namespace

BENCHMARK(BM_ComputerMatchSteps)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WholeMatch)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
