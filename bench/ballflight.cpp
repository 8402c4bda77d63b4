// The ball's costs: the flight calibration at the match start (goal: under
// 2 ms) and a full 180-entry path simulation (goal: under 20 microseconds),
// a lofted shot with spin toward the goal so the contact pass has work.
#include <benchmark/benchmark.h>

#include "match/ball.h"
#include "match/matchstate.h"

namespace {

void setup()
{
    matchstate = MatchState{};
    matchstate.pitchsize = 2;
    aisetpitchsize(2);
    aiclearball();
    aiballmatchstart();
}

void BM_Calibration(benchmark::State& state)
{
    setup();
    for (auto _ : state) {
        aisetballconditions(nullptr, 0);
        benchmark::DoNotOptimize(LOBROWS[11].reach);
    }
}

void BM_FullPath(benchmark::State& state)
{
    setup();
    const PitchVector at = {100, 0, matchstate.pitch.halflength - 900};
    for (auto _ : state) {
        aiplaceball(&at, 0, 0);
        aiflightlaunch(&aiball.flight, -6553, 4 << 16, 15 << 16, 3000, 180);
        benchmark::DoNotOptimize(aiball.flight.ring[179].z);
    }
    state.SetItemsProcessed(state.iterations() * 180);
}

} // namespace

BENCHMARK(BM_Calibration)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FullPath)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
