// Fuzzing the packet parser with bytes nobody checked: packets come from the
// other machine as they are, so any byte string must parse into whole packets
// whose CRC is right, or be given up, without a byte read out of bounds and
// always with progress.
//
// Two ways to run it:
// - in test_cmn (g++): a time-bounded mutation run over packets built with the
//   writers. VAROVM_FUZZ_SECONDS sets the time (default 2), VAROVM_FUZZ_SEED
//   the generator.
// - as a libFuzzer target, with clang, from a configured build directory B:
//     clang++ -std=c++20 -g -O1 -fsanitize=fuzzer,address -DVAROVM_LIBFUZZER -Isrc -Itests
//       tests/cmn/packet_fuzz_test.cpp -Wl,--start-group B/libvm_*.a -Wl,--end-group -lSDL2
//     ./a.out -max_total_time=60
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "lib/net/connection.h"
#include "lib/net/reliable.h"
#include "os/envnumber.h"

namespace {

// Parses the whole input the way a receive pass does; null when the
// properties hold, else what broke.
const char* checkscan(const uint8_t* data, size_t size, const PacketFormat& format, uint32_t largest, bool stream)
{
    // An exact-size copy, so that the sanitizer sees one byte too far.
    std::unique_ptr<uint8_t[]> bytes(new uint8_t[size ? size : 1]);
    std::copy(data, data + size, bytes.get());
    uint32_t at = 0;
    const uint32_t n = uint32_t(size);
    while (at < n) {
        const PacketScan scan = scanpacket(bytes.get() + at, n - at, format, largest, stream);
        if (scan.consumed > n - at)
            return "consumed more than there was";
        if (scan.skipped > scan.consumed)
            return "skipped more than it consumed";
        if (scan.valid) {
            if (scan.length > largest && !scan.close)
                return "a packet longer than the largest payload";
            if (scan.consumed != scan.skipped + format.headersize + scan.length)
                return "a valid packet of the wrong size";
            if (!packetsealed(bytes.get() + at + scan.skipped, format.headersize + scan.length, format))
                return "a valid packet whose CRC is wrong";
        }
        if (scan.consumed == 0)
            break;
        if (!stream)
            break;
        at += scan.consumed;
    }
    return nullptr;
}

const char* checkall(const uint8_t* data, size_t size)
{
    const uint32_t largest = size ? 6 + data[0] % 245 : 250;
    for (const PacketFormat* format : {&datagramformat, &reliableformat})
        for (bool stream : {true, false})
            if (const char* broken = checkscan(data, size, *format, largest, stream))
                return broken;
    return nullptr;
}

}  // namespace

// The entry point only in the libFuzzer build: test_cmn links another target's.
#ifdef VAROVM_LIBFUZZER
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (const char* broken = checkall(data, size)) {
        std::fprintf(stderr, "packet fuzz: %s\n", broken);
        std::abort();
    }
    return 0;
}
#else

#include <gtest/gtest.h>

#include <chrono>
#include <random>

#include "fuzzmutate.h"
#include "lib/net/linkpair.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Whole packets of both layers, singly and run together: the starting points.
std::vector<Bytes> seeds()
{
    std::vector<Bytes> out;
    for (uint8_t length : {0, 1, 6, 100, 250}) {
        const Bytes payload(length, uint8_t(length * 3 + 1));
        Bytes d(DATAGRAM_HEADERSIZE + length), r(RELIABLE_HEADERSIZE + length);
        writedatagram(d.data(), length, payload.data());
        writereliable(r.data(), length, uint8_t(length & 0x7F), 5, payload.data());
        out.push_back(d);
        out.push_back(r);
        Bytes both = d;
        both.insert(both.end(), r.begin(), r.end());
        both.insert(both.end(), d.begin(), d.end());
        out.push_back(both);
    }
    Bytes close(DATAGRAM_HEADERSIZE);
    writedatagram(close.data(), DATAGRAM_CLOSE, nullptr);
    out.push_back(close);
    return out;
}

void mutate(Bytes& b, std::mt19937& rng)
{
    static const uint8_t interesting[] = {0x00, 0x7F, 0x80, 0xFB, 0xFE, 0xFF, 0x06, 0xFA};
    static const uint32_t kinds[] = {MUTATE_FLIPBIT, MUTATE_INTERESTING, MUTATE_CUT, MUTATE_INSERT, 0,
                                     MUTATE_RANDOMBYTE};
    const int steps = 1 + int(rng() % 4);
    for (int s = 0; s < steps; ++s) {
        const size_t at = b.empty() ? 0 : rng() % b.size();
        const uint32_t kind = rng() % 6;
        if (kind == 4) {  // the length byte
            if (b.size() > 1)
                b[1] = uint8_t(rng());
        } else {
            mutatebytes(b, rng, kinds[kind], at, interesting, sizeof interesting);
        }
    }
}

TEST(PacketFuzz, RandomAndMutatedBytesNeverBreakTheParser)
{
    std::mt19937 rng(uint32_t(envnumber("VAROVM_FUZZ_SEED", 7)));
    const std::vector<Bytes> start = seeds();
    for (const Bytes& seed : start)
        ASSERT_EQ(checkall(seed.data(), seed.size()), nullptr);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(envnumber("VAROVM_FUZZ_SECONDS", 2));
    long runs = 0;
    while (std::chrono::steady_clock::now() < until) {
        Bytes input = start[rng() % start.size()];
        mutate(input, rng);
        if (rng() % 8 == 0) {   // now and then plain noise
            input.resize(rng() % 600);
            for (uint8_t& x : input)
                x = uint8_t(rng());
        }
        const char* broken = checkall(input.data(), input.size());
        ASSERT_EQ(broken, nullptr) << "run " << runs;
        runs++;
    }
    EXPECT_GT(runs, 0);
}

// Whether the bytes hold a whole packet, or end in the start of one that the
// next bytes could complete.
bool holdsapacket(const Bytes& b)
{
    for (uint32_t at = 0; at < b.size();) {
        const PacketScan scan = scanpacket(b.data() + at, uint32_t(b.size()) - at, reliableformat, 250, true);
        if (scan.valid || !scan.consumed)
            return true;
        at += scan.consumed;
    }
    return false;
}

// The same damage fed to a live connection: it keeps its peer and its order.
TEST(PacketFuzz, ALiveConnectionSurvivesDamagedTrafficAndStillDelivers)
{
    linkpair::setupmodules();
    {
        for (bool datagram : {false, true}) {
            SCOPED_TRACE(datagram);
            linkpair::Pair pair(datagram);
            ASSERT_TRUE(pair.open(&packetlayer, 64, 4));
            std::mt19937 rng(99);
            const std::vector<Bytes> start = seeds();
            for (int t = 0; t < 400; t++) {
                Bytes junk = start[rng() % start.size()];
                mutate(junk, rng);
                // Only damage: a packet that survived whole would be traffic
                // of a peer that does not exist.
                if (holdsapacket(junk))
                    continue;
                pair.link.inject(1, junk);
                ASSERT_TRUE(linkpair::tick());
            }
            const size_t before = pair.owners[1].count();
            pair.ticker.start();
            uint32_t sent = 0;
            const bool delivered = linkpair::waitfor([&] {
                if (sent < 50) {
                    const uint8_t body[2] = {uint8_t(sent), 0xC3};
                    sent += uint32_t(sendpacket(&pair.a, body, 2));
                }
                return pair.owners[1].count() >= before + 50;
            }, 20);
            if (!delivered) {
                char a[512] = "", b[512] = "";
                packetstatedump(&pair.a, a, sizeof a);
                packetstatedump(&pair.b, b, sizeof b);
                packetlistdump(&pair.b, PACKETLIST_OKAY, b, sizeof b);
                ADD_FAILURE() << "sent " << sent << " before " << before << " got " << pair.owners[1].count()
                              << " closed " << pair.owners[0].closed << "/" << pair.owners[1].closed << " inflight " << pair.link.inflight(1) << "/" << pair.link.inflight(0) << " garbage " << packetgarbage(&pair.b) << "\na:\n" << a << "b:\n" << b;
                return;
            }
            pair.ticker.stop();
            const std::vector<linkpair::Bytes> got = pair.owners[1].all();
            ASSERT_EQ(got.size(), before + 50);
            for (uint32_t i = 0; i < 50; i++)
                EXPECT_EQ(got[before + i], (Bytes{uint8_t(i), 0xC3}));
            EXPECT_GT(packetgarbage(&pair.b), 0u);
        }
    }
    linkpair::teardownmodules();
}

}  // namespace

#endif
