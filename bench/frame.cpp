// One software match frame at 640 x 480 x 8 built from a frame's typical
// load: the ground spans below a horizon at 40 % of the height, 97
// anti-aliased line segments, 23 skinned figures of about 150 triangles
// collected and flushed one by one, and 600 stadium polygons through the
// stadium flush. Reports the frame time (the goal is under 2 ms on one core).
// The second case is the demo match's own frame on the install tree's data
// set: the match played in-process up to the players standing for the
// kick-off, then that frame drawn again and again (the drawing alone). The
// third is what the program spends on a frame of the demo in play: every
// frame a new one, drawn, flipped and presented. The last is a picture's
// scaling into the default window.
#include <benchmark/benchmark.h>

#include <chrono>
#include <ctime>
#include <thread>
#include <vector>

#include "lib/core/memory.h"
#include "lib/core/timer.h"
#include "lib/gfx/dirty.h"
#include "lib/gfx/display.h"
#include "os/clock.h"
#include "os/display.h"
#include "present/matchframe.h"
#include "lib/core/threads.h"
#include "lib/gfx/shape.h"
#include "lib/gfx/wins.h"
#include "present/aalines.h"
#include "present/display.h"
#include "present/groundspan.h"
#include "present/objwrite.h"
#include "present/polyengine.h"
#include "present/softpoly.h"
#include "present/view.h"
#ifdef VAROVM_GAME_DIR
#include "present/demomatch.h"   // tests/present: shared with the demo frame tests
#include "match/actions.h"
#endif

namespace {

constexpr int FIGURES = 23, SEGMENTS = 97;

// A skinned tube of two bones: 9 rings of 8 points, 128 triangles, plus caps.
ObjWriteFile figurefile()
{
    ObjWriteFile f;
    f.skinned = 1;
    f.materials = {{1, 255, 255, 255, "KIT"}};
    ObjWriteNode lower{2, "Hips", -1, {}, {}, {}, {}};
    ObjWriteNode upper{2, "Chest", 0, {0, objfix(20), 0}, {}, {}, {}};
    ObjWriteNode body{1, "Body", -1, {}, {}, {}, {}};
    constexpr int RINGS = 10, SIDES = 8;
    static const double ring[SIDES][2] = {{1, 0}, {0.7, 0.7}, {0, 1}, {-0.7, 0.7}, {-1, 0}, {-0.7, -0.7}, {0, -1}, {0.7, -0.7}};
    for (int r = 0; r < RINGS; r++)
        for (int s = 0; s < SIDES; s++) {
            const uint32_t point = uint32_t(r * SIDES + s);
            const int32_t x = objfix(6 * ring[s][0]), z = objfix(6 * ring[s][1]), y = objfix(4.5 * r);
            body.points.push_back({x, y, z});
            if (r < RINGS / 2)
                lower.weights.push_back({x, y, z, 2, point, objfix(100)});
            else
                upper.weights.push_back({x, y - objfix(20), z, 2, point, objfix(100)});
        }
    for (uint32_t r = 0; r + 1 < RINGS; r++)
        for (uint32_t s = 0; s < SIDES; s++) {
            const uint32_t a = r * SIDES + s, b = r * SIDES + (s + 1) % SIDES;
            body.polygons.push_back({1, 0, {{a, 0, 0}, {b, 20, 0}, {b + SIDES, 20, 20}}});
            body.polygons.push_back({1, 0, {{a, 0, 0}, {b + SIDES, 20, 20}, {a + SIDES, 0, 20}}});
        }
    for (uint32_t s = 1; s + 1 < SIDES; s++) {
        body.polygons.push_back({1, 0, {{0, 0, 0}, {s + 1, 20, 0}, {s, 20, 20}}});
        const uint32_t top = (RINGS - 1) * SIDES;
        body.polygons.push_back({1, 0, {{top, 0, 0}, {top + s, 20, 0}, {top + s + 1, 20, 20}}});
    }
    f.nodes = {lower, upper, body};
    return f;
}

// 600 stadium quads in a curved wall.
ObjWriteFile stadiumfile()
{
    ObjWriteFile f;
    f.materials = {{1, 255, 255, 255, "STND"}};
    ObjWriteNode wall{1, "Stand", -1, {}, {}, {}, {}};
    constexpr int COLS = 31, ROWS = 21;
    for (int r = 0; r < ROWS; r++)
        for (int c = 0; c < COLS; c++)
            wall.points.push_back({objfix(-900 + 60 * c), objfix(10 + 12 * r), objfix(1400 + 8 * r)});
    for (uint32_t r = 0; r + 1 < ROWS; r++)
        for (uint32_t c = 0; c + 1 < COLS; c++) {
            const uint32_t a = r * COLS + c;
            wall.polygons.push_back({1, 0, {{a, 0, 0}, {a + 1, 60, 0}, {a + COLS + 1, 60, 60}, {a + COLS, 0, 60}}});
        }
    f.nodes = {wall};
    return f;
}

// In software the texture set-up keeps whole texel pairs.
void softwaretexels(ObjectInstance* o, const ShapeHeader* shape)
{
    for (int32_t i = 0; i < o->materialcount; i++) {
        o->materials[i].drawmode = 1;
        o->materials[i].shape = shape;
    }
    for (MeshNode* m = o->meshes; m; m = m->next)
        for (int32_t p = 0; p < m->polygoncount; p++)
            for (auto& pair : m->polygons[p].texel) {
                pair[0] >>= 16;
                pair[1] >>= 16;
            }
}

struct Frame {
    WindowRecord* window = nullptr;
    ShapeHeader* texture = nullptr;
    uint8_t ground[64 * 64];
    uint8_t aatable[AATABLE_BYTES];
    std::vector<uint8_t> figurebytes, stadiumbytes;
    ObjectInstance* figure = nullptr;
    ObjectInstance* stadium = nullptr;
    Frame()
    {
        initthreads();
        initmemory(STARTUP_ARENA_SIZE);
        initrow();
        window = createwindow(640, 480, 8, 0);
        setcurrentwindow(window);
        texture = createshape(64, 64, 8, 0);
        uint8_t* p = shapepixels(texture);
        for (int i = 0; i < 64 * 64; i++) {
            p[i] = uint8_t(16 + i % 200);
            ground[i] = uint8_t(32 + (i * 7) % 50);
        }
        for (int k = 0; k < AATABLE_BYTES; k++)
            aatable[k] = uint8_t(k * 13);
        use3dcard = 0;
        initpolyengine(2500, 1500, 1, 0, 0);
        setview(0, 0, 640, 480, 8192);
        figurebytes = writeobjectfile(figurefile());
        stadiumbytes = writeobjectfile(stadiumfile());
        figure = loadobject(figurebytes.data(), figurebytes.size(), 1, 0);
        stadium = loadobject(stadiumbytes.data(), stadiumbytes.size(), 0, 0);
        softwaretexels(figure, texture);
        softwaretexels(stadium, texture);
        setgroundtexture(ground);
        setaaclip(0, 0, 640 << 16, 480 << 16);
    }
    void draw()
    {
        setcurrentwindow(window);
        // The ground: rows below a horizon at 40 % of the height.
        for (int y = 192; y < 480; y++) {
            uint8_t* row = window->base + window->rows[y] + window->columns[0];
            const uint32_t depth = uint32_t(480 - y);
            drawgroundspan40(row, depth * 0x1000, uint32_t(y) << 18, 0x100 + depth * 4, 0x40 * depth, 640);
        }
        // The markings.
        for (int i = 0; i < SEGMENTS; i++) {
            const int32_t x = (20 + (i * 37) % 600) << 16, y = (200 + (i * 53) % 270) << 16;
            drawaaband(x, y, x + ((i % 7) - 3) * (30 << 16), y + ((i % 5) - 2) * (9 << 16), aatable, 3 << 16, 2 << 16);
        }
        // The figures, one batch each.
        for (int i = 0; i < FIGURES; i++) {
            resetpolyframe();
            ObjectMatrix root;
            identitymatrix(&root);
            root.t[0] = float(-200 + (i % 8) * 55);
            root.t[1] = -40.0f;
            root.t[2] = float(300 + (i / 8) * 120);
            ObjectMatrix bones[2];
            poseobjectnodes(figure, &root, bones, 0);
            addskinnedobject(figure, bones, 1);
            flushplayerpolygons();
        }
        // The stadium.
        resetpolyframe();
        ObjectMatrix placed;
        identitymatrix(&placed);
        placed.t[1] = -60.0f;
        addobject(stadium, &placed);
        flushstadiumpolygons(1);
    }
};

void SoftwareFrame(benchmark::State& state)
{
    static Frame frame;
    for (auto _ : state)
        frame.draw();
    state.counters["frames/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(SoftwareFrame)->Unit(benchmark::kMillisecond);

#ifdef VAROVM_GAME_DIR
// The display, the arena and a manual clock up around a demo match played
// in-process on the install tree's data set; false when there is no display.
struct DemoRig {
    bool up = false;
    explicit DemoRig(benchmark::State& state)
    {
        initthreads();
        if (!getmemclass(0))
            initmemory(STARTUP_ARENA_SIZE);
        displaysettings.flags = 0x45;
        displaysettings.pages = 2;
        os::setdisplaymodes(nullptr, 0);
        if (initgraphics(640, 480, 8) != 1) {
            state.SkipWithError("no display");
            return;
        }
        up = true;
        zoneinit(nullptr, 32);
        shuttimer();
        os::setmanualclock(true, 1000);
        settickwaithook([](uint32_t missing) { os::advanceclock(missing * 10); });
    }
    ~DemoRig()
    {
        if (!up)
            return;
        settickwaithook(nullptr);
        os::setmanualclock(false, 0);
        zonefree();
        restoregraphics();
    }
};

// The frames of the demo match from the one where its players stand for the
// kick-off (by then they have walked to their places).
constexpr int DEMO_STANDINGFRAME = 200;

void timedemoframe(void* data)
{
    auto* state = static_cast<benchmark::State*>(data);
    demomatch::Run& run = *demomatch::current();
    if (run.frames < DEMO_STANDINGFRAME || !run.atkickoff)
        return;
    run.atkickoff = nullptr;
    for (auto _ : *state)
        drawmatchframe();
}

void DemoMatchFrame(benchmark::State& state)
{
    DemoRig rig(state);
    if (!rig.up)
        return;
    demomatch::Tree tree;
    demomatch::Run run;
    run.atkickoff = timedemoframe;
    run.data = &state;
    if (!tree.open(VAROVM_GAME_DIR))
        state.SkipWithError("no data set in " VAROVM_GAME_DIR);
    else if (demomatch::play(run, 26, 29) != 0 || run.atkickoff)
        state.SkipWithError("the demo match never stood for its kick-off");
    tree.close();
    state.counters["frames/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(DemoMatchFrame)->Unit(benchmark::kMillisecond)->Iterations(200);

// The frames the program draws while the demo is played: the ball in play,
// the camera following it, every frame a new picture. One iteration is one
// frame as the match loop asks for it: drawn, flipped, and presented by the
// window thread (the palette conversion and the copy into the window).
struct PlayTiming {
    benchmark::State* state = nullptr;
    bool inplay = false;     // the kick-off has been taken
    bool finished = false;   // every iteration timed
    double drawing = 0, presenting = 0;   // seconds: drawn and flipped, then until presented
    double processor = 0;                  // seconds of processor time of every thread
};
PlayTiming playtiming;

void playframe(void*)
{
    if (!playtiming.inplay && demomatch::current()->frames > DEMO_STANDINGFRAME &&
        !(matchstate.endflags & ENDFLAG_KICKOFF))
        playtiming.inplay = true;
}

void timedplayframe()
{
    PlayTiming& t = playtiming;
    if (!t.inplay || t.finished) {
        drawmatchframe();
        return;
    }
    if (!t.state->KeepRunning()) {
        t.finished = true;
        quitmatch();
        drawmatchframe();
        return;
    }
    using clock = std::chrono::steady_clock;
    const uint32_t shown = os::presentcount();
    const std::clock_t used = std::clock();
    const clock::time_point start = clock::now();
    drawmatchframe();
    const clock::time_point drawn = clock::now();
    // The flip asked the window thread for a present: the frame is done when
    // it ran. The wait sleeps, so the processor time is the frame's own work
    // (wall time on a busy machine also holds other programs' turns).
    while (os::presentcount() == shown && clock::now() < drawn + std::chrono::seconds(5))
        std::this_thread::sleep_for(std::chrono::microseconds(20));
    const clock::time_point end = clock::now();
    t.processor += double(std::clock() - used) / CLOCKS_PER_SEC;
    t.drawing += std::chrono::duration<double>(drawn - start).count();
    t.presenting += std::chrono::duration<double>(end - drawn).count();
    t.state->SetIterationTime(std::chrono::duration<double>(end - start).count());
}

void DemoPlayFrame(benchmark::State& state)
{
    DemoRig rig(state);
    if (!rig.up)
        return;
    demomatch::Tree tree;
    demomatch::Run run;
    run.whole = true;
    run.framebound = 20000;
    run.eachframe = playframe;
    playtiming = PlayTiming{&state, false, false};
    MatchFrameCalls calls = defaultmatchframecalls();
    calls.drawmatchframe = timedplayframe;
    setmatchframecalls(&calls);
    if (!tree.open(VAROVM_GAME_DIR))
        state.SkipWithError("no data set in " VAROVM_GAME_DIR);
    else if (demomatch::play(run, 26, 29, GAMETYPE_DEMO, 2) < 0 || !playtiming.finished)
        state.SkipWithError("the demo match ended before every frame was timed");
    setmatchframecalls(nullptr);
    tree.close();
    state.counters["frames/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    const double frames = state.iterations() ? double(state.iterations()) : 1.0;
    state.counters["draw_ms"] = 1000 * playtiming.drawing / frames;
    state.counters["present_ms"] = 1000 * playtiming.presenting / frames;
    state.counters["cpu_ms"] = 1000 * playtiming.processor / frames;
    // Run alone (--benchmark_filter=DemoPlayFrame), the most the arena held
    // at once is the match's, with the display's and the data set's.
    state.counters["arena_peak_MB"] = double(arenahighwater()) / (1 << 20);
}
BENCHMARK(DemoPlayFrame)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(300);
#endif

// A 640 x 480 picture into a window 1024 x 768, as every present to the
// default window does (the picture's rows are plain 0x00RRGGBB here). The
// window's rows start on 64 bytes, as in the surface SDL makes for a window.
struct WindowScaleRig {
    std::vector<uint32_t> picture = std::vector<uint32_t>(640 * 480);
    std::vector<uint32_t> memory = std::vector<uint32_t>(1024 * 768 + 16);
    uint32_t* window = memory.data() + (64 - reinterpret_cast<uintptr_t>(memory.data()) % 64) % 64 / 4;
    WindowScaleRig()
    {
        for (size_t i = 0; i < picture.size(); i++)
            picture[i] = static_cast<uint32_t>(i * 2654435761u) & 0xFFFFFFu;
    }
    void scale()
    {
        os::scalepicture(picture.data(), 640, 480, reinterpret_cast<uint8_t*>(window), 1024 * 4, 0, 0, 1024, 768);
        benchmark::DoNotOptimize(window);
    }
};

void WindowScale(benchmark::State& state)
{
    WindowScaleRig rig;
    for (auto _ : state)
        rig.scale();
}
BENCHMARK(WindowScale)->Unit(benchmark::kMicrosecond);

// The same with the window's memory out of the caches, as in the program,
// where a frame's drawing goes through far more memory between two presents.
void WindowScaleCold(benchmark::State& state)
{
    WindowScaleRig rig;
    std::vector<uint8_t> other(64 << 20);
    for (auto _ : state) {
        state.PauseTiming();
        for (size_t i = 0; i < other.size(); i += 64)
            other[i]++;
        benchmark::DoNotOptimize(other.data());
        state.ResumeTiming();
        rig.scale();
    }
}
BENCHMARK(WindowScaleCold)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
