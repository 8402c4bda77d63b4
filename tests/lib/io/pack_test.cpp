#include "lib/io/pack.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "lib/core/bytes.h"
#include "lib/core/memory.h"
#include "lib/io/packwrite.h"
#include "lib/reportcases.h"
#include "lib/core/fatal.h"

namespace {

using Bytes = std::vector<uint8_t>;

class Pack : public testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(initmemory(STARTUP_ARENA_SIZE), 1); }
};

Bytes lzpackedbytes(const Bytes& data) {
    uint32_t length = lzpack(data.data(), uint32_t(data.size()), nullptr, 0);
    Bytes out(length);  // exactly the counted length: a longer write is caught
    EXPECT_EQ(lzpack(data.data(), uint32_t(data.size()), out.data(), 1), length);
    return out;
}

Bytes packed(uint8_t code, const Bytes& data, uint8_t mark = PACK_MARK) {
    Bytes out;
    EXPECT_TRUE(packblock(code, data.data(), uint32_t(data.size()), out, mark));
    return out;
}

// Decodes from an exact-size heap copy into an exact-size destination, so
// any read or write out of bounds shows under AddressSanitizer. Returns the
// result and leaves the output in `out`.
uint32_t decodeexact(const Bytes& block, size_t destsize, Bytes& out) {
    Bytes source(block);
    out.assign(destsize, 0);
    return unpackbounded(source.data(), source.size(), out.data(), out.size(), 0);
}

Bytes text(size_t n) {
    static const char* words[] = {"the ", "keeper ", "shoots ", "wide ", "of ", "goal, ", "and ", "crowd ", "sings\n"};
    std::mt19937 rng(3);
    std::string s;
    while (s.size() < n)
        s += words[rng() % 9];
    s.resize(n);
    return Bytes(s.begin(), s.end());
}

Bytes randombytes(size_t n, uint32_t seed) {
    std::mt19937 rng(seed);
    Bytes b(n);
    for (uint8_t& x : b)
        x = uint8_t(rng());
    return b;
}

struct Sample {
    const char* name;
    Bytes data;
};

std::vector<Sample> corpus() {
    Bytes ramp(5000);
    for (size_t i = 0; i < ramp.size(); ++i)
        ramp[i] = uint8_t(i * 3 + (i >> 7));
    Bytes all(512);
    for (size_t i = 0; i < all.size(); ++i)
        all[i] = uint8_t(i);
    Bytes nibbles(3000);
    for (size_t i = 0; i < nibbles.size(); ++i)
        nibbles[i] = uint8_t(0x50 | (i * 7 % 16));
    return {
        {"empty", {}},
        {"one", {0x42}},
        {"three", {'x', 'y', 'z'}},
        {"text", text(20000)},
        {"repetitive", Bytes(100000, 0xAA)},
        {"zeros", Bytes(70000, 0)},
        {"ramp", ramp},
        {"allvalues", all},
        {"nibbles", nibbles},
        {"random", randombytes(300000, 1)},
        {"mixed", [] {
             Bytes m = text(40000);
             Bytes r = randombytes(40000, 2);
             m.insert(m.end(), r.begin(), r.end());
             m.insert(m.end(), 40000, 0xFB);
             return m;
         }()},
    };
}

const uint8_t CODES[] = {0x10, 0x11, 0x30, 0x31, 0x32, 0x33, 0x34, 0x35, 0x46, 0x47, 0x4A, 0x4B};

TEST_F(Pack, LzpackShortOutputs) {
    EXPECT_EQ(lzpackedbytes({}), (Bytes{0x10, 0xFB, 0x00, 0x00, 0x00, 0xFC}));
    EXPECT_EQ(lzpackedbytes({'x', 'y', 'z'}), (Bytes{0x10, 0xFB, 0x00, 0x00, 0x03, 0xFF, 'x', 'y', 'z'}));
    // One literal, then the rest as one reference at distance 1: ten bytes fit
    // the 2-byte command (length 10 = ((0x1D >> 2) & 7) + 3), twelve need the
    // 3-byte one (0x88 = 0x80 + 12 - 4, literal count 1 in the top bits of 0x40).
    EXPECT_EQ(lzpackedbytes(Bytes(11, 'a')), (Bytes{0x10, 0xFB, 0x00, 0x00, 0x0B, 0x1D, 0x00, 'a', 0xFC}));
    EXPECT_EQ(lzpackedbytes(Bytes(13, 'a')), (Bytes{0x10, 0xFB, 0x00, 0x00, 0x0D, 0x88, 0x40, 0x00, 'a', 0xFC}));
    // Eight literals go out as one 4-byte run (0xE0), then the end command.
    const Bytes eight{1, 2, 3, 4, 5, 6, 7, 8};
    EXPECT_EQ(lzpackedbytes(eight), (Bytes{0x10, 0xFB, 0x00, 0x00, 0x08, 0xE1, 1, 2, 3, 4, 5, 6, 7, 8, 0xFC}));
}

TEST_F(Pack, LzDecoderEdgeCases) {
    struct Case {
        const char* what;
        Bytes body;
        Bytes expected;
    };
    const Case cases[] = {
        {"end only", {0xFC}, {}},
        {"end with one literal", {0xFD, 0x61}, {0x61}},
        {"distance 1 length 10", {0x1D, 0x00, 0x61, 0xFC}, Bytes(11, 0x61)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes block(5);
        writepackheader(block.data(), PACK_LZ, PACK_MARK, uint32_t(c.expected.size()));
        block.insert(block.end(), c.body.begin(), c.body.end());
        Bytes out;
        EXPECT_EQ(decodeexact(block, c.expected.size(), out), c.expected.size());
        EXPECT_EQ(out, c.expected);
    }
}

TEST_F(Pack, EveryCodeRoundTrips) {
    for (const Sample& s : corpus()) {
        for (uint8_t code : CODES) {
            for (uint8_t mark : {uint8_t(PACK_MARK), uint8_t(PACK_MARKALT)}) {
                SCOPED_TRACE(std::string(s.name) + " code " + std::to_string(code) + " mark " + std::to_string(mark));
                const Bytes block = packed(code, s.data, mark);
                EXPECT_EQ(block[0], code);
                EXPECT_EQ(block[1], mark);
                EXPECT_EQ(unpacksize(block.data()), s.data.size());
                Bytes out;
                EXPECT_EQ(decodeexact(block, s.data.size(), out), s.data.size());
                EXPECT_TRUE(out == s.data);
                // The unbounded name decodes the same block, into room for the size only.
                Bytes again(s.data.size());
                EXPECT_EQ(tryunpack(block.data(), again.data()), s.data.size());
                EXPECT_TRUE(again == s.data);
            }
        }
    }
}

TEST_F(Pack, PackersShrinkWhatTheyShould) {
    // LZ searches only the first 32 KB of a source.
    const Bytes repetitive(30000, 0xAA);
    for (uint8_t code : {0x10, 0x30, 0x46, 0x4A})
        EXPECT_LT(packed(code, repetitive).size(), repetitive.size() / 20) << int(code);
    const Bytes words = text(20000);
    for (uint8_t code : {0x10, 0x30, 0x46})
        EXPECT_LT(packed(code, words).size(), words.size() * 3 / 4) << int(code);
}

// The running sums belong to the exact signatures 32 FB and 34 FB; the other
// codes of the family, and the same codes with the 0x32 mark, decode plain.
TEST_F(Pack, DeltaFiltersFollowTheSignature) {
    const Bytes data = text(3000);
    Bytes once(data), twice(data);
    uint8_t sum = 0;
    for (uint8_t& b : once)
        b = sum = uint8_t(sum + b);
    twice = once;
    sum = 0;
    for (uint8_t& b : twice)
        b = sum = uint8_t(sum + b);

    const Bytes plain5 = packed(0x30, data);  // 5-byte header
    const Bytes plain8 = packed(0x31, data);  // 8-byte header
    const Bytes plain5alt = packed(0x30, data, PACK_MARKALT);
    struct Case {
        const Bytes& block;
        uint8_t code;
        const Bytes& expected;
    };
    const Case cases[] = {
        {plain5, 0x30, data},     {plain5, 0x32, once},      {plain5, 0x34, twice},
        {plain8, 0x31, data},     {plain8, 0x33, data},      {plain8, 0x35, data},
        {plain5alt, 0x32, data},  {plain5alt, 0x34, data},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.code) * 1000 + c.block[1]);
        Bytes block = c.block;
        block[0] = c.code;
        Bytes out;
        EXPECT_EQ(decodeexact(block, data.size(), out), data.size());
        EXPECT_TRUE(out == c.expected);
    }
}

TEST_F(Pack, HeaderForms) {
    // The extra 3-byte field: the odd prefix codes and the LZ twin always,
    // the byte-pair twin only with 0xFB; 0x4B reads like 0x4A.
    struct Case {
        uint8_t code, mark;
        uint32_t length;
    };
    const Case cases[] = {
        {0x10, 0xFB, 5}, {0x11, 0xFB, 8}, {0x11, 0x32, 8}, {0x31, 0xFB, 8}, {0x33, 0x32, 8},
        {0x35, 0xFB, 8}, {0x46, 0xFB, 5}, {0x47, 0xFB, 8}, {0x47, 0x32, 5}, {0x4B, 0xFB, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.code) * 1000 + c.mark);
        const Bytes block = packed(c.code, text(100), c.mark);
        PackHeader header;
        ASSERT_TRUE(readpackheader(block.data(), block.size(), &header));
        EXPECT_EQ(header.length, c.length);
        EXPECT_EQ(header.size, 100u);
        EXPECT_EQ(readbe24(block.data() + c.length - 3), 100u);
    }
}

TEST_F(Pack, BlocksThatAreNotPacked) {
    Bytes compact{0xC0, 0xFB, 0x00, 0x02, 0x00, 0x00};
    EXPECT_EQ(unpacksize(compact.data()), 0u);  // no report: a report would end the test
    Bytes plain{0x10, 0x20, 0x00, 0x00, 0x05, 0xFC, 0, 0};
    EXPECT_EQ(unpacksize(plain.data()), 0u);
    Bytes dest(16, 0x5A);
    EXPECT_EQ(unpack(plain.data(), dest.data(), 1), 0u);
    EXPECT_EQ(dest, Bytes(16, 0x5A));
    Bytes high{0x80, 0xFB, 0, 0, 1, 0};
    EXPECT_EQ(unpacksize(high.data()), 0u);
    Bytes unknownalt{0x20, 0x32, 0, 0, 1, 0};
    EXPECT_EQ(unpacksize(unknownalt.data()), 0u);
    Bytes unknown{0x20, 0xFB, 0, 0, 1, 0};
    EXPECT_EQ(tryunpack(unknown.data(), dest.data()), 0u);
    EXPECT_EQ(dest, Bytes(16, 0x5A));
    // A header cut short is no block at all.
    const Bytes block = packed(0x11, text(50));
    for (size_t n = 0; n < 8; ++n)
        EXPECT_EQ(unpacksizebounded(Bytes(block.begin(), block.begin() + n).data(), n), 0u) << n;
}

TEST_F(Pack, SizeLargerThanTheDestinationIsRefused) {
    const Bytes data = text(1000);
    for (uint8_t code : CODES) {
        Bytes out;
        EXPECT_EQ(decodeexact(packed(code, data), data.size() - 1, out), 0u) << int(code);
        EXPECT_EQ(out, Bytes(data.size() - 1, 0)) << int(code);
    }
}

// Header sizes that disagree with the stream: one less must not overrun an
// exact destination, one more must not be reported as a full decode.
TEST_F(Pack, SizeThatDisagreesWithTheStreamFails) {
    const Bytes data = text(1000);
    for (uint8_t code : CODES) {
        for (int delta : {-1, 1}) {
            SCOPED_TRACE(int(code) * 10 + delta);
            Bytes block = packed(code, data);
            PackHeader header;
            ASSERT_TRUE(readpackheader(block.data(), block.size(), &header));
            const uint32_t size = uint32_t(int(data.size()) + delta);
            writebe24(block.data() + header.length - 3, size);
            Bytes out;
            EXPECT_EQ(decodeexact(block, size, out), 0u);
        }
    }
}

TEST_F(Pack, TruncatedBlocksFail) {
    const Bytes data = text(700);
    for (uint8_t code : CODES) {
        const Bytes block = packed(code, data);
        for (size_t n = 0; n < block.size(); ++n) {
            Bytes out;
            ASSERT_EQ(decodeexact(Bytes(block.begin(), block.begin() + n), data.size(), out), 0u)
                << int(code) << " cut at " << n;
        }
    }
}

// Random damage: the decoders may accept a block that still decodes, but never
// touch memory outside the two buffers (checked under AddressSanitizer) and
// never claim more than the header's size.
TEST_F(Pack, CorruptedBlocksStayInBounds) {
    std::mt19937 rng(11);
    const std::vector<Bytes> inputs = {text(600), randombytes(400, 5), Bytes(500, 7)};
    for (uint8_t code : CODES) {
        for (const Bytes& data : inputs) {
            const Bytes block = packed(code, data);
            PackHeader header;
            ASSERT_TRUE(readpackheader(block.data(), block.size(), &header));
            for (int round = 0; round < 300; ++round) {
                Bytes damaged = block;
                const int flips = 1 + int(rng() % 4);
                for (int f = 0; f < flips; ++f) {
                    size_t at = header.length + rng() % (damaged.size() - header.length);
                    damaged[at] = uint8_t(rng());
                }
                Bytes out;
                uint32_t result = decodeexact(damaged, data.size(), out);
                ASSERT_TRUE(result == 0 || result == data.size()) << int(code);
            }
        }
    }
}

TEST_F(Pack, LzReferenceBeforeTheStartFails) {
    Bytes data(12);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = "abc"[i % 3];
    Bytes block = lzpackedbytes(data);
    // Three literals ride on a 2-byte command at distance 3.
    ASSERT_EQ(block[5] & 3, 3);
    ASSERT_EQ(block[6], 2);
    Bytes out;
    EXPECT_EQ(decodeexact(block, data.size(), out), data.size());
    block[6] = 3;  // distance 4, with three bytes out so far
    EXPECT_EQ(decodeexact(block, data.size(), out), 0u);
}

TEST_F(Pack, PairDefinitionCycleFails) {
    Bytes data;
    for (int i = 0; i < 200; ++i)
        data.insert(data.end(), {'a', 'b', 'c', 'd'});
    Bytes block = packed(PACK_PAIRS, data);
    ASSERT_GT(block[6], 0);  // at least one pair definition
    Bytes out;
    EXPECT_EQ(decodeexact(block, data.size(), out), data.size());
    // A code whose left half is itself expands without end.
    for (int side : {1, 2}) {
        Bytes cyclic = block;
        cyclic[7 + side] = cyclic[7];
        EXPECT_EQ(decodeexact(cyclic, data.size(), out), 0u) << side;
    }
}

TEST_F(Pack, LzpackReadsOnlyItsSource) {
    // Exact-size heap sources of every short length, repetitive so that the
    // match search runs right up to the end.
    for (size_t n = 0; n < 64; ++n) {
        Bytes source(n);
        for (size_t i = 0; i < n; ++i)
            source[i] = uint8_t("abcab"[i % 5]);
        const Bytes block = lzpackedbytes(source);
        Bytes out;
        EXPECT_EQ(decodeexact(block, n, out), n);
        EXPECT_TRUE(out == source) << n;
    }
}

TEST_F(Pack, LzpackWithoutItsWorkBlock) {
    static uint8_t area[2048];
    ASSERT_GT(creatememclass(5, "SMALL", area, sizeof area, 8, 8, 0, 0, 0, 0, 0), 0u);
    const int keep = defaultmemclass;
    defaultmemclass = 5;
    const Bytes data = text(4000);
    EXPECT_EQ(lzpack(data.data(), uint32_t(data.size()), nullptr, 0), 0u);
    EXPECT_GT(lzpack(data.data(), 100, nullptr, 0), 0u);
    defaultmemclass = keep;
    deletememclass(5);
    // The header holds 24 bits of length.
    EXPECT_EQ(lzpack(data.data(), 0x1000000, nullptr, 0), 0u);
}

TEST(PackDeathTest, ReportTexts) {
    static const uint8_t unknown[] = {0x20, 0xFB, 0, 0, 1, 0};
    const ReportCase cases[] = {
        {[] { unpackdata(unknown, nullptr); }, "unpack - INVALID PACK CODE \\(20fb\\)\nFILE cmn.unpack LINE"},
        {[] {
             libreporterrors = 0;  // this one reports whatever the switch says
             unpacksize(unknown);
         },
         "unpacksize - INVALID PACK CODE \\(20fb\\)\nFILE cmn.unpack LINE"},
    };
    expectreports(cases);
}

}  // namespace
