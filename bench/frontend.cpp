// The front end's software frame at 640 x 480 in this process, on the
// install tree's data set through the front-end tests' screen rig: one turn
// of the run loop (the controls sent, the input dispatched, the screens
// ticked, the changed parts drawn) on the main menu and on the team choice,
// with the clock moved two ticks a frame as the scenes and the mascot turn;
// and the same with the whole picture drawn again each frame. The goal is
// under 2 ms a frame on one core. Each case also reports the arena's bytes
// in use and the most it has held since the program started.
#include <benchmark/benchmark.h>

#include <string>

#include "fe/engine/dirtyrects.h"
#include "lib/core/memory.h"
#include "screenrig.h"

namespace {

// The rig outside a test run: its steps made callable.
class FrontEnd : public screenrig::Rig {
public:
    void TestBody() override {}
    using Rig::press;
    using Rig::SetUp;
    using Rig::TearDown;
    using Rig::top;
    using Rig::turn;
    using Rig::advanceticks;
};

FrontEnd& frontend()
{
    static FrontEnd* rig = [] {
        auto* r = new FrontEnd;
        r->SetUp();
        return r;
    }();
    return *rig;
}

// Goes to `screen` (the main menu, or the team choice by its button there).
bool reach(const std::string& screen)
{
    FrontEnd& fe = frontend();
    if (fe.top() == screen)
        return true;
    if (fe.top() != "feflow06")
        return false;
    if (screen == "feflow07")
        fe.press("fe07");
    return fe.top() == screen;
}

void frames(benchmark::State& state, const char* screen)
{
    const bool whole = state.range(0) != 0;
    if (!reach(screen)) {
        state.SkipWithError((std::string("the rig is not on ") + screen + ", it is on " + frontend().top()).c_str());
        return;
    }
    FrontEnd& fe = frontend();
    // The first turns settle the screen's entrance.
    for (int i = 0; i < 50; i++) {
        fe.advanceticks(2);
        fe.turn();
    }
    for (auto _ : state) {
        fe.advanceticks(2);
        if (whole)
            adddirtyrect(0, 0, 640, 480);
        fe.turn();
    }
    state.counters["frames/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["arena_MB"] = double(arenainuse()) / (1 << 20);
    state.counters["arena_peak_MB"] = double(arenahighwater()) / (1 << 20);
}

void MainMenuFrame(benchmark::State& state)
{
    frames(state, "feflow06");
}
// The team choice is entered from the main menu: it runs after it.
void TeamChoiceFrame(benchmark::State& state)
{
    frames(state, "feflow07");
}

BENCHMARK(MainMenuFrame)->ArgName("whole")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(TeamChoiceFrame)->ArgName("whole")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
