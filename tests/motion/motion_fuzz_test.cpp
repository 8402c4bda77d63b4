// Fuzzing the motion binder with archives nobody checked: the motion archive
// comes from the install tree as it is, so any byte string must bind what is
// sound and refuse the rest, and whatever was bound must then decode, pose,
// play and build skeletons without a byte read out of bounds or a hang.
//
// Two ways to run it:
// - in test_motion (g++): a time-bounded mutation run over archives written
//   with the motion writer. VAROVM_FUZZ_SECONDS sets the time (default 3),
//   VAROVM_FUZZ_SEED the generator, VAROVM_FUZZ_CORPUS a directory whose files
//   are run first, VAROVM_FUZZ_SEEDS_OUT a directory to write the seeds into.
// - as a libFuzzer target (make fuzz builds fuzz_motion with clang).
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "lib/core/memory.h"
#include "motion/motion.h"

#ifdef VAROVM_LIBFUZZER
static bool openfuzzmemory()
{
    static const bool ready = initmemory(1u << 24) != 0;
    return ready;
}
#else
#include "motionfixture.h"
static bool openfuzzmemory()
{
    openmemory();   // the arena the other motion tests share
    return true;
}
#endif

namespace {

const char* const NAMES[] = {"AAAAAA", "WALK", "KICK", "DIVE", "HALF", "ONE"};
constexpr int NAMECOUNT = 6;
int lastbound = 0;   // motions the last input bound

// Binds the archive to a fresh table and drives everything that was bound.
const char* checkarchive(const uint8_t* data, size_t size)
{
    if (!openfuzzmemory() || !motinit(16))
        return "the motion library could not open";
    MotionEntry table[NAMECOUNT + 1];
    std::memset(table, 0, sizeof table);
    for (int i = 0; i < NAMECOUNT; ++i) {
        std::strcpy(table[i].name, NAMES[i]);
        table[i].flags = MOTIONENTRY_NOTLOADED;
    }
    motaddtable(table);

    // An exact-size copy, so that the sanitizer sees one byte too far.
    std::unique_ptr<uint8_t[]> image(new uint8_t[size ? size : 1]);
    std::copy(data, data + size, image.get());
    const int32_t missing = motbindbig(image.get(), uint32_t(size));
    if (missing != 0)
        return "nothing was playing, yet motions are missing";

    lastbound = 0;
    for (int i = 0; i < NAMECOUNT; ++i)
        lastbound += motisloaded(&table[i]);
    MotionPose pose{};
    motgetrestpose(&pose);
    MotionState* channels[NAMECOUNT] = {};
    for (int i = 0; i < NAMECOUNT; ++i) {
        MotionEntry* e = &table[i];
        if (!motisloaded(e))
            continue;
        const int32_t length = motgetlength(e);
        MotionFrameCache cache{};
        cache.motionindex = -1;
        BoneMatrix bones[MOTION_BONES];
        const MotionVec at = {0, 0, 0};
        for (int32_t t = -512; t <= length + 1024; t += 384) {
            motposeat(e, &cache, t, i & 1, t & 1023, &pose);
            motblendat(e, &cache, length - t, 1, 0, &pose, MOTION_ONE / 3);
            motbuildskeletonat(e, t & 1, t, 100, bones, &pose, &at);
            MotionVec v;
            motgetrootat(e, &v, t, 0);
            motgettrackpointat(e, &v, t, 1);
            motgetheadingat(e, t, 1);
        }
        motfindframe(e, 0, 1, 5, -5, 6);
        motfindframe(e, 1, 0, 5, -5, 6);

        MotionRequest r{};
        r.motion = e;
        r.options = (i & 1) ? MOTOPT_LOOP | MOTOPT_MIRROR : 0;
        motplay(&channels[i], &r);
    }
    // Play, cross-fade and pose everything bound for a while.
    for (int32_t clock = 300; clock < 12000; clock += 300) {
        motsettime(clock);
        for (int i = 0; i < NAMECOUNT; ++i) {
            if (!channels[i])
                continue;
            if (clock % 2400 == 0) {
                MotionRequest r{};
                r.motion = &table[(i + 1) % NAMECOUNT];
                r.options = MOTOPT_LOOP;
                motblendto(&channels[i], &r, 1024);
            }
            motadvance(&channels[i]);
            if (channels[i]) {
                BoneMatrix bones[MOTION_BONES];
                motsetturn(channels[i], clock & 255);
                motbuildskeleton(channels[i], bones, &pose);
                MotionVec v;
                motgettrackpoint(channels[i], &v);
                motgetheading(channels[i]);
            }
        }
    }
    motclose();
    return nullptr;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (const char* broken = checkarchive(data, size)) {
        std::fprintf(stderr, "motion fuzz: %s\n", broken);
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
#include "lib/io/bigfile.h"
#include "lib/io/bigwrite.h"
#include "motion/motionwrite.h"
#include "os/envnumber.h"
#include "scratchfile.h"
#include "streamrest.h"

namespace {

MotionWriteSpec figure(std::mt19937& rng, uint32_t posmask, uint32_t rotmask, int frames)
{
    MotionWriteSpec recipe;
    recipe.posmask = posmask;
    recipe.rotmask = rotmask;
    recipe.event = int16_t(rng() % 6);
    recipe.blendout = int16_t(rng() % 8);
    const int channels = 3 * __builtin_popcount(posmask) + 4 * __builtin_popcount(rotmask);
    for (int i = 0; i < frames; ++i) {
        MotionKeyFrame f;
        f.tag = int16_t(i & 6);
        f.heading = int16_t(i * 7);
        f.side = int16_t(i * 5 - 9);
        f.root[2] = int16_t(i * 20);
        f.root[1] = 1280;
        f.track[2] = int16_t(i * 20 + 30);
        for (int j = 0; j < channels; ++j)
            f.channels.push_back(int16_t(int(rng() % 2000) - 1000));
        recipe.frames.push_back(f);
    }
    return recipe;
}

// Archives of both forms holding motions stored whole, packed and at half rate.
std::vector<Bytes> seeds()
{
    std::mt19937 rng(11);
    std::vector<Bytes> out;
    for (int kind : {BIGFILE_BIGF, BIGFILE_COMPACT}) {
        std::vector<BigWriteEntry> entries;
        MotionWriteSpec specs[NAMECOUNT] = {
            figure(rng, 1, 0xFFFF, 1),   figure(rng, 0x3, 0x1FF, 6), figure(rng, 0x1, 0x7F, 5),
            figure(rng, 0x11, 0x3, 9),   figure(rng, 0x1, 0x1, 4),   figure(rng, 0x0, 0x1, 1),
        };
        specs[1].whole = true;
        specs[4].halfrate = true;
        for (int i = 0; i < NAMECOUNT; ++i) {
            Bytes data;
            if (!writemotion(specs[i], data))
                std::abort();
            entries.push_back({NAMES[i], data});
        }
        Bytes image;
        if (!buildbigfile(kind, entries, image))
            std::abort();
        out.push_back(image);
    }
    return out;
}

void mutate(Bytes& b, std::mt19937& rng)
{
    static const uint8_t interesting[] = {0x00, 0x01, 0x02, 0x09, 0x10, 0x11, 0x20, 0x53, 0x7F, 0x80, 0xFF};
    const int steps = 1 + int(rng() % 4);
    for (int s = 0; s < steps; ++s) {
        const size_t at = b.empty() ? 0 : rng() % b.size();
        const uint32_t kind = rng() % 7;
        if (kind == 6) {
            // A 16-bit field of a motion header or frame, mostly small.
            const size_t even = at & ~size_t(1);
            if (even + 1 < b.size()) {
                b[even] = uint8_t(rng() % 3 == 0 ? interesting[rng() % sizeof interesting] : rng());
                b[even + 1] = uint8_t(rng() % 2 ? 0 : rng());
            }
        } else {
            mutatebytes(b, rng, kind, at, interesting, sizeof interesting);
        }
    }
}

std::string describe(const Bytes& input, const char* broken)
{
    const std::string path = scratchfile("motion-fuzz-failure.bin");
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(input.data()), std::streamsize(input.size()));
    return std::string(broken) + " (input kept in " + path + ")";
}

TEST(MotionFuzz, BoundedMutationRun)
{
    const std::vector<Bytes> start = seeds();
    for (const Bytes& seed : start) {
        ASSERT_EQ(checkarchive(seed.data(), seed.size()), nullptr);
        // The seeds themselves bind whole.
        ASSERT_EQ(motinit(4), 1);
        std::vector<MotionEntry> table = maketable({NAMES, NAMES + NAMECOUNT});
        motaddtable(table.data());
        motbindbig(seed.data(), uint32_t(seed.size()));
        for (int i = 0; i < NAMECOUNT; ++i)
            EXPECT_EQ(motisloaded(&table[size_t(i)]), 1) << NAMES[i];
        motclose();
    }
    if (const char* dir = std::getenv("VAROVM_FUZZ_SEEDS_OUT"); dir && *dir) {
        std::filesystem::create_directories(dir);
        int n = 0;
        for (const Bytes& seed : start)
            std::ofstream(std::filesystem::path(dir) / ("seed" + std::to_string(n++)), std::ios::binary)
                .write(reinterpret_cast<const char*>(seed.data()), std::streamsize(seed.size()));
    }
    if (const char* dir = std::getenv("VAROVM_FUZZ_CORPUS"); dir && *dir) {
        for (const auto& entry : std::filesystem::directory_iterator(dir)) {
            std::ifstream in(entry.path(), std::ios::binary);
            const Bytes input = streamrest<Bytes>(in);
            const char* broken = checkarchive(input.data(), input.size());
            EXPECT_EQ(broken, nullptr) << entry.path();
        }
    }

    const long seconds = envnumber("VAROVM_FUZZ_SECONDS", 3);
    const auto seed = uint32_t(envnumber("VAROVM_FUZZ_SEED", 20261212));
    std::mt19937 rng(seed);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    long runs = 0, bound = 0;
    while (std::chrono::steady_clock::now() < until) {
        for (int batch = 0; batch < 16; ++batch, ++runs) {
            Bytes input = start[rng() % start.size()];
            mutate(input, rng);
            if (const char* broken = checkarchive(input.data(), input.size()))
                FAIL() << describe(input, broken) << " at run " << runs << ", seed " << seed;
            bound += lastbound;
        }
    }
    std::printf("motion fuzz: %ld runs (%ld motions bound) in %lds, seed %u\n", runs, bound, seconds, seed);
    EXPECT_GT(runs, 0);
}

}  // namespace

#endif
