// Fuzzing the unpacker with blocks nobody checked: saved games come back from
// the user directory as they are, so any byte string must either unpack to
// exactly its header's size or be refused, without a byte read or written out
// of bounds. The same input also goes through lzpack and back.
//
// Two ways to run it:
// - in test_cmn (g++): a time-bounded mutation run over seeds written with
//   lzpack and packblock. VAROVM_FUZZ_SECONDS sets the time (default 3),
//   VAROVM_FUZZ_SEED the generator, and VAROVM_FUZZ_CORPUS a directory whose
//   files are run first (a libFuzzer corpus or a crash file to reproduce).
//   VAROVM_FUZZ_SEEDS_OUT names a directory to write the seed blocks into, as
//   a starting corpus for libFuzzer.
// - as a libFuzzer target, with clang, from a configured build directory B:
//     clang++ -std=c++20 -g -O1 -fsanitize=fuzzer,address -DVAROVM_LIBFUZZER -Isrc -Itests
//       tests/cmn/pack_fuzz_test.cpp -Wl,--start-group B/libvm_*.a -Wl,--end-group -lSDL2
//     ./a.out -max_total_time=60 corpusdir
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "lib/core/memory.h"
#include "lib/io/pack.h"
#include "os/envnumber.h"

namespace {

constexpr uint32_t FUZZ_DEST_LIMIT = 1u << 18;   // larger header sizes are refused unread
constexpr size_t FUZZ_REPACK_LIMIT = 1u << 16;   // inputs repacked only up to this

// The properties for one input; null when they hold, else what broke.
const char* checkunpack(const uint8_t* data, size_t size)
{
    static const bool ready = initmemory(1u << 24) != 0;
    if (!ready)
        return "initmemory failed";

    // Exact-size copies, so that the sanitizer sees one byte too far.
    std::unique_ptr<uint8_t[]> source(new uint8_t[size]);
    std::copy(data, data + size, source.get());
    PackHeader header{};
    if (readpackheader(source.get(), size, &header) && header.size <= FUZZ_DEST_LIMIT) {
        std::unique_ptr<uint8_t[]> dest(new uint8_t[header.size]);
        const uint32_t result = unpackbounded(source.get(), size, dest.get(), header.size, 0);
        if (result != 0 && result != header.size)
            return "unpack claimed a size other than its header's";
        if (header.size > 0) {
            const uint32_t half = header.size / 2;
            std::unique_ptr<uint8_t[]> small(new uint8_t[half]);
            if (unpackbounded(source.get(), size, small.get(), half, 0) != 0)
                return "unpack accepted a destination smaller than its header's size";
        }
    } else {
        // Not a block at all, or too large to try: the unpacker must say so.
        std::unique_ptr<uint8_t[]> dest(new uint8_t[64]);
        const uint32_t result = unpackbounded(source.get(), size, dest.get(), 64, 0);
        if (result != 0)
            return "unpack accepted a block that is not one";
    }

    if (size <= FUZZ_REPACK_LIMIT) {
        const uint32_t length = lzpack(source.get(), uint32_t(size), nullptr, 0);
        if (length == 0)
            return "lzpack could not count";
        std::unique_ptr<uint8_t[]> packed(new uint8_t[length]);
        if (lzpack(source.get(), uint32_t(size), packed.get(), 1) != length)
            return "lzpack wrote another length than it counted";
        std::unique_ptr<uint8_t[]> back(new uint8_t[size]);
        if (unpackbounded(packed.get(), length, back.get(), size, 0) != size ||
            !std::equal(back.get(), back.get() + size, data))
            return "lzpack did not round-trip";
    }
    return nullptr;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (const char* broken = checkunpack(data, size)) {
        std::fprintf(stderr, "pack fuzz: %s\n", broken);
        std::abort();
    }
    return 0;
}

#ifndef VAROVM_LIBFUZZER

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>

#include "fuzzmutate.h"
#include "lib/io/packwrite.h"
#include "scratchfile.h"
#include "streamrest.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes lzpacked(const Bytes& data)
{
    Bytes out(lzpack(data.data(), uint32_t(data.size()), nullptr, 0));
    lzpack(data.data(), uint32_t(data.size()), out.data(), 1);
    return out;
}

// Blocks of every code over a few kinds of data: the starting points.
std::vector<Bytes> seeds()
{
    std::mt19937 rng(5);
    std::vector<Bytes> samples = {{}, {0x41}, Bytes(300, 0), Bytes(200), Bytes(500)};
    for (uint8_t& b : samples[3])
        b = uint8_t(rng());
    const std::string words = "the keeper shoots wide of goal, and the crowd sings ";
    for (size_t i = 0; i < samples[4].size(); ++i)
        samples[4][i] = uint8_t(words[i % words.size()] + (i / 97));
    std::vector<Bytes> out;
    for (const Bytes& sample : samples) {
        out.push_back(lzpacked(sample));
        for (uint8_t code : {0x10, 0x11, 0x30, 0x31, 0x32, 0x33, 0x34, 0x35, 0x46, 0x47, 0x4A, 0x4B}) {
            Bytes block;
            if (packblock(code, sample.data(), uint32_t(sample.size()), block))
                out.push_back(block);
        }
    }
    return out;
}

void mutate(Bytes& b, std::mt19937& rng)
{
    static const uint8_t interesting[] = {0x00, 0x01, 0x7F, 0x80, 0xFB, 0xFC, 0xFF, 0x10, 0x46, 0x4A};
    const int steps = 1 + int(rng() % 4);
    for (int s = 0; s < steps; ++s) {
        const size_t at = b.empty() ? 0 : rng() % b.size();
        switch (const uint32_t kind = rng() % 8) {
        case 6:  // the header's size
            if (b.size() >= 5)
                b[2 + rng() % 3] = uint8_t(rng());
            break;
        case 7:  // another code
            if (!b.empty())
                b[0] = uint8_t(0x10 + rng() % 0x40);
            break;
        default:
            mutatebytes(b, rng, kind, at, interesting, sizeof interesting);
            break;
        }
    }
}

std::string describe(const Bytes& input, const char* broken)
{
    const std::string path = scratchfile("pack-fuzz-failure.bin");
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(input.data()), std::streamsize(input.size()));
    return std::string(broken) + " (input kept in " + path + ")";
}

// The seeds as files: a starting corpus for libFuzzer.
void writeseeds(const std::vector<Bytes>& start, const char* dir)
{
    std::filesystem::create_directories(dir);
    int n = 0;
    for (const Bytes& seed : start) {
        const std::filesystem::path path = std::filesystem::path(dir) / ("seed" + std::to_string(n++));
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(seed.data()), std::streamsize(seed.size()));
    }
}

void runcorpus(const char* dir)
{
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        if (!entry.is_regular_file())
            continue;
        std::ifstream in(entry.path(), std::ios::binary);
        const Bytes input = streamrest<Bytes>(in);
        const char* broken = checkunpack(input.data(), input.size());
        EXPECT_EQ(broken, nullptr) << entry.path() << ": " << (broken ? broken : "");
        ++files;
    }
    std::printf("pack fuzz: %d corpus files\n", files);
}

TEST(PackFuzz, BoundedMutationRun)
{
    const std::vector<Bytes> start = seeds();
    for (const Bytes& seed : start)
        ASSERT_EQ(checkunpack(seed.data(), seed.size()), nullptr);
    if (const char* dir = std::getenv("VAROVM_FUZZ_SEEDS_OUT"); dir && *dir)
        writeseeds(start, dir);
    if (const char* dir = std::getenv("VAROVM_FUZZ_CORPUS"); dir && *dir)
        runcorpus(dir);

    const long seconds = envnumber("VAROVM_FUZZ_SECONDS", 3);
    const auto seed = uint32_t(envnumber("VAROVM_FUZZ_SEED", 20240611));
    std::mt19937 rng(seed);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    long runs = 0, unpacked = 0;
    while (std::chrono::steady_clock::now() < until) {
        for (int batch = 0; batch < 64; ++batch, ++runs) {
            Bytes input = start[rng() % start.size()];
            mutate(input, rng);
            if (const char* broken = checkunpack(input.data(), input.size()))
                FAIL() << describe(input, broken) << " at run " << runs << ", seed " << seed;
            PackHeader header;
            unpacked += readpackheader(input.data(), input.size(), &header) ? 1 : 0;
        }
    }
    std::printf("pack fuzz: %ld runs (%ld with a header) in %lds, seed %u\n", runs, unpacked, seconds, seed);
    EXPECT_GT(runs, 0);
}

}  // namespace

#endif
