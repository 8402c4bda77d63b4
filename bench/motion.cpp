// One frame of figures: 23 players and the referee's worth of channels, each
// cross-fading between two packed motions of the full skeleton, advanced one
// 1/30 s step, posed and built into bone matrices. The goal is under 0.2 ms
// a frame.
#include <benchmark/benchmark.h>

#include <cstring>
#include <deque>
#include <random>
#include <vector>

#include "lib/core/memory.h"
#include "motion/motion.h"
#include "motion/motionwrite.h"

namespace {

constexpr int FIGURES = 23;

MotionWriteSpec fullbody(std::mt19937& rng, int frames)
{
    // A root position and 16 rotations: 9 + 3 + 64 = 76 values a frame.
    MotionWriteSpec recipe;
    recipe.posmask = 1;
    recipe.rotmask = 0xFFFF;
    std::vector<int16_t> v(3 + 64);
    for (int i = 0; i < frames; ++i) {
        MotionKeyFrame f;
        f.root[2] = int16_t(i * 24);
        f.root[1] = 1280;
        for (size_t j = 0; j < v.size(); ++j)
            v[j] = int16_t(i == 0 ? int(rng() % 512) - 256 : v[j] + int(rng() % 21) - 10);
        f.channels = v;
        recipe.frames.push_back(f);
    }
    return recipe;
}

void BM_PoseAndSkeletonOfCrossFadingFigures(benchmark::State& state)
{
    initmemory(STARTUP_ARENA_SIZE);
    motinit(69);
    std::mt19937 rng(3);
    std::vector<MotionEntry> table(3);
    std::memset(table.data(), 0, sizeof(MotionEntry) * table.size());
    std::strcpy(table[0].name, "RUNA");
    std::strcpy(table[1].name, "RUNB");
    motaddtable(table.data());
    std::deque<std::vector<uint8_t>> data;
    for (int i = 0; i < 2; ++i) {
        data.emplace_back();
        writemotion(fullbody(rng, 24), data.back());
        motbindentry(&table[size_t(i)], data.back().data(), uint32_t(data.back().size()));
    }

    std::vector<MotionState*> channels(FIGURES, nullptr);
    int32_t clock = 0;
    for (int f = 0; f < FIGURES; ++f) {
        MotionRequest r{};
        r.motion = &table[size_t(f & 1)];
        r.options = MOTOPT_LOOP;
        r.start = f * 300;
        motplay(&channels[size_t(f)], &r);
    }
    MotionPose pose{};
    BoneMatrix bones[MOTION_BONES];
    int step = 0;
    for (auto _ : state) {
        clock += 512;
        motsettime(clock);
        for (int f = 0; f < FIGURES; ++f) {
            MotionState*& c = channels[size_t(f)];
            // Keep every figure in a cross-fade: a new one every 2048 units.
            if ((step + f) % 4 == 0) {
                MotionRequest r{};
                r.motion = &table[size_t((step + f) & 1)];
                r.options = MOTOPT_LOOP;
                motblendto(&c, &r, 4096);
            }
            motadvance(&c);
            motbuildskeleton(c, bones, &pose);
            benchmark::DoNotOptimize(bones);
        }
        ++step;
    }
    motclose();
    state.SetItemsProcessed(state.iterations() * FIGURES);
}
BENCHMARK(BM_PoseAndSkeletonOfCrossFadingFigures)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
