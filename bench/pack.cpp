// Packing and unpacking throughput: lzpack (both passes, as the save code
// runs it) and unpack of every decoder, over data like the game's: text,
// repetitive records and incompressible bytes. lzpack finds matches only in
// the first 32 KB of a source, so it is measured at that size and beyond.
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "lib/core/memory.h"
#include "lib/io/pack.h"
#include "lib/io/packwrite.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr size_t SAMPLE_SIZE = 256 * 1024;

Bytes sample(int kind, size_t size = SAMPLE_SIZE)
{
    std::mt19937 rng(7);
    Bytes data(size);
    switch (kind) {
    case 0: {  // words, like the language strings and scripts
        static const char* words[] = {"the ", "keeper ", "shoots ", "wide ", "of ", "goal, ", "and ", "crowd ", "sings\n"};
        std::string s;
        while (s.size() < size)
            s += words[rng() % 9];
        data.assign(s.begin(), s.begin() + std::ptrdiff_t(size));
        break;
    }
    case 1:  // fixed records with a few changing fields, like a saved game
        for (size_t i = 0; i < data.size(); ++i)
            data[i] = (i % 68 < 8) ? uint8_t(rng() % 4) : uint8_t(i % 68);
        break;
    default:  // incompressible
        for (uint8_t& b : data)
            b = uint8_t(rng());
        break;
    }
    return data;
}

const char* const KINDS[] = {"text", "records", "random"};

void BM_Lzpack(benchmark::State& state)
{
    initmemory(STARTUP_ARENA_SIZE);
    const Bytes data = sample(int(state.range(0)), size_t(state.range(1)));
    const uint32_t length = uint32_t(data.size());
    Bytes out(lzpack(data.data(), length, nullptr, 0));
    for (auto _ : state) {
        const uint32_t counted = lzpack(data.data(), length, nullptr, 0);
        benchmark::DoNotOptimize(lzpack(data.data(), length, out.data(), 1));
        benchmark::DoNotOptimize(counted);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * length);
    state.SetLabel(std::string(KINDS[state.range(0)]) + " ratio " +
                   std::to_string(100 * out.size() / data.size()) + "%");
}
BENCHMARK(BM_Lzpack)->ArgsProduct({{0, 1, 2}, {32 * 1024, int64_t(SAMPLE_SIZE)}})->Unit(benchmark::kMicrosecond);

// Throughput is counted in unpacked bytes.
void BM_Unpack(benchmark::State& state)
{
    initmemory(STARTUP_ARENA_SIZE);
    const uint8_t code = uint8_t(state.range(0));
    const Bytes data = sample(int(state.range(1)), size_t(state.range(2)));
    Bytes block;
    if (code == PACK_LZ) {
        block.resize(lzpack(data.data(), uint32_t(data.size()), nullptr, 0));
        lzpack(data.data(), uint32_t(data.size()), block.data(), 1);
    } else if (!packblock(code, data.data(), uint32_t(data.size()), block)) {
        state.SkipWithError("packblock failed");
        return;
    }
    Bytes out(data.size());
    for (auto _ : state)
        benchmark::DoNotOptimize(unpackbounded(block.data(), block.size(), out.data(), out.size(), 0));
    if (out != data)
        state.SkipWithError("round trip differs");
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(data.size()));
    state.SetLabel(std::string(KINDS[state.range(1)]));
}
BENCHMARK(BM_Unpack)
    ->ArgsProduct({{PACK_LZ, PACK_HUFF, PACK_HUFFDELTA, PACK_PAIRS, PACK_RLE}, {0, 1, 2}, {32 * 1024, int64_t(SAMPLE_SIZE)}})
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
