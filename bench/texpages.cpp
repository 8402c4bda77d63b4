// Composing a texture page on a card: 16 cells of 256 x 256, each holding
// four 128 x 128 pictures, uploaded to a driver that only takes the pixels.
// Plain 16-bit cells, and cells turned into 4-4-4-4 with the key and shadow
// colours; the 8-bit pictures converted on the way in.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "lib/core/memory.h"
#include "lib/core/threads.h"
#include "lib/gfx/shape.h"
#include "lib/gfx/shapewrite.h"
#include "lib/korven/dtexture.h"
#include "present/display.h"
#include "present/pagewrite.h"
#include "present/texpages.h"

namespace {

std::vector<uint8_t> bankimage(uint8_t code)
{
    const int bytes = code == SHAPE_8BIT ? 1 : 2;
    std::vector<uint8_t> pixels(size_t(128 * 128 * bytes));
    // i * 37 is cut to its low byte: 0, 37, 74 and so on, with 259 stored as 3 at i = 7.
    for (size_t i = 0; i < pixels.size(); i++)
        pixels[i] = uint8_t(i * 37);
    std::vector<ShapeBankEntry> entries;
    for (int i = 0; i < 64; i++) {
        std::vector<uint8_t> shape = buildshapebytes(code, 128, 128, pixels);
        // The table is 1024 bytes, four for each of the 256 entries, and only the 8-bit shape
        // carries one.
        if (code == SHAPE_8BIT)
            appendclut(shape, CLUT_ARGB, 256, std::vector<uint8_t>(1024, 0x55));
        std::string name = "p";
        name += std::to_string(i);
        entries.push_back({name, shape});
    }
    // A 256 x 256 cell holds four 128 x 128 pictures, so the 64 entries fill 16 cells, the count
    // compose() passes to createpage.
    layoutpagebank(entries, 256, 256);
    std::vector<uint8_t> image;
    buildshapebank(entries, image);
    return image;
}

struct Setup {
    std::vector<uint8_t> bank16, bank8;
    Setup()
    {
        initthreads();
        initmemory(STARTUP_ARENA_SIZE);
        korven.KORVEN_talloc = [](int32_t, int32_t, int32_t, int32_t, int32_t) -> TextureHandle { return 1; };
        korven.KORVEN_tupdate = [](TextureHandle t, const void*, const void*) -> TextureHandle { return t; };
        use3dcard = 1;
        DTEX_disable();
        bank16 = bankimage(SHAPE_16BIT);
        bank8 = bankimage(SHAPE_8BIT);
    }
};

Setup& setup()
{
    // Built on the first call and kept until exit, so the pointer addbankpieces receives stays
    // valid while pages are composed.
    static Setup s;
    return s;
}

void compose(benchmark::State& state, const std::vector<uint8_t>& bank, int32_t alpha)
{
    // The library may call a benchmark several times while it settles the iteration count, so each
    // call starts from empty pages.
    resetpages();
    const int32_t page = createpage("bench", 256, 256, alpha, 0, 16, 0);
    setpagekey(page, 0xF81F);
    setpageshadowkey(page, 0x0841);
    addbankpieces(page, 0, bank.data());
    // Everything up to here is outside the timed loop; only composepage for cell 0 is measured.
    allocatepage(page, 0);
    for (auto _ : state)
        composepage(page, 0);
    state.counters["pages/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    releasetextures();
}

void BM_Compose16(benchmark::State& state)
{
    compose(state, setup().bank16, 0);
}
BENCHMARK(BM_Compose16);

void BM_Compose4444(benchmark::State& state)
{
    // Alpha 2 selects the 4-4-4-4 cells; the other two runs pass 0.
    compose(state, setup().bank16, 2);
}
BENCHMARK(BM_Compose4444);

void BM_Compose8To16(benchmark::State& state)
{
    compose(state, setup().bank8, 0);
}
BENCHMARK(BM_Compose8To16);

}  // namespace

BENCHMARK_MAIN();
