// One match step of moving and animating 22 players and the referee: the
// motion clock advanced, each mover stepped toward a target of its own
// (turning, speeding, choosing and advancing his running animation). The goal
// is under 100 microseconds a step. Reads the data kit's motions and
// animation table from build/game/common (make data), or from the folder
// named by VAROVM_MATCHDATA.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "lib/core/memory.h"
#include "match/animation.h"
#include "match/mover.h"
#include "motion/motion.h"

namespace {

constexpr int FIGURES = 23;

std::vector<uint8_t> readfile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void BM_MoveAndAnimateOneStep(benchmark::State& state)
{
    const char* env = std::getenv("VAROVM_MATCHDATA");
    const std::string dir = env ? env : "build/game/common";
    const std::vector<uint8_t> bank = readfile(dir + "/anim.mo"), block = readfile(dir + "/aiseqs.tbi");
    initmemory(STARTUP_ARENA_SIZE);
    if (!initanimations(bank.data(), uint32_t(bank.size()), block.data(), uint32_t(block.size()), "aiseqs.tbi",
                        nullptr, nullptr)) {
        state.SkipWithError("no data kit: run make data");
        return;
    }
    std::vector<MoverRecord> movers(FIGURES);
    std::vector<MotionChannel> channels(FIGURES);
    for (int i = 0; i < FIGURES; ++i) {
        MoverRecord& m = movers[size_t(i)];
        MotionChannel& c = channels[size_t(i)];
        m = MoverRecord{};
        c = MotionChannel{};
        m.channel = &c;
        c.mover = &m;
        resetmotionchannel(&c, 1);
        const PitchVector at = {i * 100 - 1100, 0, (i % 5) * 300 - 600};
        placemover(&m, &at, nullptr);
        m.turnskill = 3 + i % 8;
        m.basespeed = m.runspeed = 0x50000 + i * 0x2000;
        m.sprintspeed = m.basespeed + 0x20000;
        m.accel = m.decel = m.sprintaccel = 0x4000;
        m.accelinv = m.decelinv = m.sprintaccelinv = 0x40000;
        c.fatiguerow = getfatiguerow(i % 3);
    }
    uint32_t step = 0;
    for (auto _ : state) {
        advanceanimclock(2 << 16);
        for (int i = 0; i < FIGURES; ++i) {
            MoverRecord& m = movers[size_t(i)];
            if ((step + uint32_t(i)) % 90 == 0) {   // a new target now and then
                const PitchVector t = {int32_t((step * 37 + uint32_t(i) * 311) % 2400) - 1200, 0,
                                       int32_t((step * 53 + uint32_t(i) * 197) % 3600) - 1800};
                settarget(&m, &t);
            }
            stepmover(&m, 2);
        }
        ++step;
    }
    closeanimations();
}
BENCHMARK(BM_MoveAndAnimateOneStep);

}  // namespace

BENCHMARK_MAIN();
