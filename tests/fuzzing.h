// One fuzz target in two builds. A target is a check of one input (null when
// every property holds, else what broke) and the seeds our writers make.
//
// - In a test program (g++), VAROVM_FUZZ_TARGET makes a test that runs the
//   seeds, then mutated seeds for VAROVM_FUZZ_SECONDS (default 2), from the
//   generator seed VAROVM_FUZZ_SEED; VAROVM_FUZZ_CORPUS names a directory whose
//   files run first (a libFuzzer corpus or a crash file to reproduce). A
//   failing input is kept in the temporary directory.
// - Built with -DVAROVM_LIBFUZZER and -fsanitize=fuzzer (make fuzz), it makes
//   the libFuzzer entry points; at start the seeds are written into the first
//   corpus directory named on the command line, so every run starts from what
//   our writers make. A fatal report is a finding there too.
#pragma once
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "os/window.h"
#include "streamrest.h"

using FuzzBytes = std::vector<uint8_t>;

// A target that starts a module for each input stops it again in a test
// program, so that nothing of it outlives the input for the tests after it;
// libFuzzer runs a target alone and keeps it running.
#ifdef VAROVM_LIBFUZZER
constexpr bool FUZZ_KEEPRUNNING = true;
#else
constexpr bool FUZZ_KEEPRUNNING = false;
#endif
using FuzzCheck = const char* (*)(const uint8_t* data, size_t size);
using FuzzSeeds = std::vector<FuzzBytes> (*)();

inline void fuzzwritefile(const std::filesystem::path& path, const FuzzBytes& bytes)
{
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline FuzzBytes fuzzreadfile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return streamrest<FuzzBytes>(in);
}

// Mutations that find the faults of binary formats: bit flips, bytes and
// little-endian words of telling values (sizes, counts and offsets live in
// words), cuts, insertions, repeated pieces and pieces of another seed.
inline void fuzzmutate(FuzzBytes& b, const std::vector<FuzzBytes>& seeds, std::mt19937& rng)
{
    static const uint8_t bytes[] = {0x00, 0x01, 0x02, 0x7F, 0x80, 0xFE, 0xFF, 0x10, 0x20, 0x25, 0x5B, 0x0A};
    static const uint32_t words[] = {0, 1, 2, 3, 4, 7, 8, 0x7F, 0x80, 0xFF, 0x100, 0x7FFF, 0x8000, 0xFFFF,
                                     0x10000, 0x7FFFFFFF, 0x80000000u, 0xFFFFFFFFu, 0xFFFFFFF0u};
    const int steps = 1 + static_cast<int>(rng() % 6);
    for (int s = 0; s < steps; s++) {
        const size_t at = b.empty() ? 0 : rng() % b.size();
        switch (rng() % 10) {
        case 0:
            if (!b.empty())
                b[at] ^= static_cast<uint8_t>(1u << (rng() % 8));
            break;
        case 1:
            if (!b.empty())
                b[at] = static_cast<uint8_t>(rng());
            break;
        case 2:
            if (!b.empty())
                b[at] = bytes[rng() % sizeof bytes];
            break;
        case 3:
        case 4: {  // a word: a telling value, the size, or a small change
            if (b.size() < 4)
                break;
            const size_t w = (rng() % (b.size() - 3)) & ~size_t(rng() % 2 ? 3 : 0);
            uint32_t v = words[rng() % (sizeof words / sizeof words[0])];
            if (rng() % 4 == 0)
                v = static_cast<uint32_t>(b.size() + rng() % 9 - 4);
            if (rng() % 4 == 0) {
                std::memcpy(&v, &b[w], 4);
                v += static_cast<uint32_t>(static_cast<int>(rng() % 33) - 16);
            }
            std::memcpy(&b[w], &v, 4);
            break;
        }
        case 5:
            b.resize(b.empty() ? 0 : rng() % b.size());
            break;
        case 6:
            b.insert(b.begin() + static_cast<std::ptrdiff_t>(at), 1 + rng() % 8, static_cast<uint8_t>(rng()));
            break;
        case 7:  // a piece of the input again somewhere else
            if (b.size() > 2) {
                const size_t from = rng() % b.size(), n = 1 + rng() % std::min<size_t>(64, b.size() - from);
                const FuzzBytes piece(b.begin() + static_cast<std::ptrdiff_t>(from),
                                      b.begin() + static_cast<std::ptrdiff_t>(from + n));
                b.insert(b.begin() + static_cast<std::ptrdiff_t>(at), piece.begin(), piece.end());
            }
            break;
        case 8:  // a piece of another seed in place
            if (!seeds.empty() && !b.empty()) {
                const FuzzBytes& other = seeds[rng() % seeds.size()];
                if (other.empty())
                    break;
                const size_t from = rng() % other.size();
                const size_t n = std::min({size_t(1 + rng() % 64), other.size() - from, b.size() - at});
                std::copy_n(other.begin() + static_cast<std::ptrdiff_t>(from), n, b.begin() + static_cast<std::ptrdiff_t>(at));
            }
            break;
        default:  // a run of bytes cleared
            if (!b.empty()) {
                const size_t n = std::min<size_t>(1 + rng() % 16, b.size() - at);
                std::fill_n(b.begin() + static_cast<std::ptrdiff_t>(at), n, uint8_t(0));
            }
            break;
        }
    }
}

#ifdef VAROVM_LIBFUZZER

// A fatal report is a finding here, whatever status it would end with.
inline int fuzzfatalbox(const char* text, const char* caption, uint32_t)
{
    std::fprintf(stderr, "fatal report: %s\n%s\n", caption, text);
    std::abort();
}

// The first corpus directory on the command line gets the seeds.
inline void fuzzwriteseeds(int argc, char** argv, const std::vector<FuzzBytes>& seeds)
{
    for (int i = 1; i < argc; i++) {
        if (argv[i][0] == '-' || !std::filesystem::is_directory(argv[i]))
            continue;
        for (size_t n = 0; n < seeds.size(); n++)
            fuzzwritefile(std::filesystem::path(argv[i]) / ("seed" + std::to_string(n)), seeds[n]);
        return;
    }
}

#define VAROVM_FUZZ_TARGET(suite, check, seeds)                                    \
    extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)                   \
    {                                                                              \
        os::setmessageboxhook(fuzzfatalbox);                                       \
        fuzzwriteseeds(*argc, *argv, seeds());                                     \
        return 0;                                                                  \
    }                                                                              \
    extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)        \
    {                                                                              \
        if (const char* broken = check(data, size)) {                              \
            std::fprintf(stderr, "%s: %s\n", #suite, broken);                      \
            std::abort();                                                          \
        }                                                                          \
        return 0;                                                                  \
    }

#else

#include <gtest/gtest.h>

#include <chrono>

#include "os/envnumber.h"
#include "scratchfile.h"

inline std::string fuzzkeep(const char* suite, const FuzzBytes& input)
{
    const std::filesystem::path path = scratchfile(std::string(suite) + "-failure.bin");
    fuzzwritefile(path, input);
    return path.string();
}

inline void fuzzmutationrun(const char* suite, FuzzCheck check, const std::vector<FuzzBytes>& seeds)
{
    ASSERT_FALSE(seeds.empty());
    for (size_t i = 0; i < seeds.size(); i++) {
        const char* broken = check(seeds[i].data(), seeds[i].size());
        ASSERT_EQ(broken, nullptr) << "seed " << i << ": " << broken;
    }
    if (const char* dir = std::getenv("VAROVM_FUZZ_CORPUS"); dir && *dir)
        for (const auto& entry : std::filesystem::directory_iterator(dir)) {
            if (!entry.is_regular_file())
                continue;
            const FuzzBytes input = fuzzreadfile(entry.path());
            const char* broken = check(input.data(), input.size());
            EXPECT_EQ(broken, nullptr) << entry.path() << ": " << broken;
        }
    const auto seed = static_cast<uint32_t>(envnumber("VAROVM_FUZZ_SEED", 20261212));
    std::mt19937 rng(seed);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(envnumber("VAROVM_FUZZ_SECONDS", 2));
    long runs = 0;
    while (std::chrono::steady_clock::now() < until) {
        for (int batch = 0; batch < 16; batch++, runs++) {
            FuzzBytes input = seeds[rng() % seeds.size()];
            fuzzmutate(input, seeds, rng);
            if (const char* broken = check(input.data(), input.size()))
                FAIL() << suite << ": " << broken << " at run " << runs << ", seed " << seed << " (input kept in "
                       << fuzzkeep(suite, input) << ")";
        }
    }
    std::printf("%s: %ld runs, seed %u\n", suite, runs, seed);
}

#define VAROVM_FUZZ_TARGET(suite, check, seeds) \
    TEST(suite, BoundedMutationRun) { fuzzmutationrun(#suite, check, seeds()); }

#endif
