/*
 * Tests the packing of one frame as the difference from another: its size, its way back in both
 * directions and the check that guards it against damaged bytes. Tests pack a pair of frames, run
 * the check over the result and apply it with 1 to get the later frame or -1 to get the earlier
 * one. The check has to come before applying bytes of unknown origin, since applying takes no
 * buffer size.
 */
#include "present/replayframe.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "os/envnumber.h"

namespace {

ReplayFrame zero()
{
    ReplayFrame f;
    std::memset(&f, 0, sizeof f);
    return f;
}

// Sets field i by its place in the frame, low byte first.
void setraw(ReplayFrame* f, int i, uint16_t v)
{
    auto* b = reinterpret_cast<uint8_t*>(f) + 2 * i;
    b[0] = uint8_t(v);
    b[1] = uint8_t(v >> 8);
}

TEST(ReplayFrameCodec, DifferenceTakesOneByteOnlyWithinASignedByte)
{
    // A packed frame has 73 bytes of head, then 0, 1 or 2 bytes per field. From 200 to 72 is -128
    // and takes one byte (74); to 71 is -129 and takes two (75).
    struct Case {
        uint16_t from, to;
        int32_t length;
    } cases[] = {
        {0, 127, 74}, {200, 72, 74}, {0, 128, 75}, {200, 71, 75},
        {0, 0xFFFF, 74},     // -1 across the 16-bit wrap
        {0x8000, 0x7FFF, 74}, {0, 0x8000, 75}, {5, 5, 73},
    };
    for (const Case& c : cases) {
        ReplayFrame a = zero(), b = zero();
        setraw(&a, 100, c.from);
        setraw(&b, 100, c.to);
        uint8_t packed[REPLAY_PACKEDMAX];
        EXPECT_EQ(rplpackdelta(packed, &b, &a), c.length) << c.from << "->" << c.to;
        EXPECT_EQ(rplcheckpacked(packed, sizeof packed), c.length);
        rplapplydelta(&a, packed, 1);
        EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0);
        rplapplydelta(&a, packed, -1);
        setraw(&b, 100, c.from);
        EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0);
    }
}

TEST(ReplayFrameCodec, AnyFieldsRoundTripBothWays)
{
    std::mt19937 rng(17);
    ReplayFrame a = zero(), b = zero();
    for (int n = 0; n < 200; ++n) {
        for (int i = 0; i < REPLAY_FIELDS; ++i)
            if (rng() % 3 == 0)
                setraw(&b, i, uint16_t(rng()));
        uint8_t packed[REPLAY_PACKEDMAX];
        int32_t length = rplpackdelta(packed, &b, &a);
        ASSERT_GE(length, REPLAY_PACKEDHEAD);
        ASSERT_LE(length, REPLAY_PACKEDMAX);
        ReplayFrame c = a;
        rplapplydelta(&c, packed, 1);
        ASSERT_EQ(std::memcmp(&c, &b, sizeof c), 0);
        rplapplydelta(&c, packed, -1);
        ASSERT_EQ(std::memcmp(&c, &a, sizeof c), 0);
        // The next difference starts from this frame, so later rounds no longer work against
        // zeros.
        a = b;
    }
}

TEST(ReplayFrameCodec, EveryFieldChangedWidelyIsTheLongestFrame)
{
    ReplayFrame a = zero(), b = zero();
    for (int i = 0; i < REPLAY_FIELDS; ++i)
        setraw(&b, i, 1000);
    uint8_t packed[REPLAY_PACKEDMAX];
    // 73 bytes of head and two for each of 284 fields: 73 + 568 = 641.
    EXPECT_EQ(rplpackdelta(packed, &b, &a), 641);
}

TEST(ReplayFrameCodec, DamagedPackedFramesAreRefused)
{
    ReplayFrame a = zero(), b = zero();
    setraw(&b, 3, 500);
    setraw(&b, 7, 5);
    uint8_t packed[REPLAY_PACKEDMAX];
    int32_t length = rplpackdelta(packed, &b, &a);
    // The change of 500 takes two bytes and that of 5 takes one: 73 + 2 + 1.
    ASSERT_EQ(length, 76);
    EXPECT_EQ(rplcheckpacked(packed, 75), 0);            // passes the end
    EXPECT_EQ(rplcheckpacked(packed, 60), 0);
    std::vector<uint8_t> bad(packed, packed + REPLAY_PACKEDMAX);
    bad[1] = 77;                                            // disagrees with the codes
    EXPECT_EQ(rplcheckpacked(bad.data(), bad.size()), 0);
    bad[0] = 0; bad[1] = 72;                                // below 73
    EXPECT_EQ(rplcheckpacked(bad.data(), bad.size()), 0);
    // The length is high byte first: 2 x 256 + 130 = 642, one more than the longest frame.
    bad[0] = 2; bad[1] = 130;                               // 642
    EXPECT_EQ(rplcheckpacked(bad.data(), bad.size()), 0);
    bad.assign(packed, packed + REPLAY_PACKEDMAX);
    bad[2] |= 0xC0;                                         // code 3 reads as unchanged
    EXPECT_EQ(rplcheckpacked(bad.data(), bad.size()), 76);
}

// Any bytes: the check never reads past what it is given, and whatever it
// accepts applies without reading past its length.
TEST(ReplayFrameCodec, MutatedPackedFramesAreCheckedWithinBounds)
{
    std::mt19937 rng(uint32_t(envnumber("VAROVM_FUZZ_SEED", 5)));
    int rounds = int(envnumber("VAROVM_FUZZ_ROUNDS", 3000));
    ReplayFrame a = zero(), b = zero();
    // Multiples of 37 mix the sizes: field 3 changes by 111, one byte, and field 6 by 222, two
    // bytes.
    for (int i = 0; i < REPLAY_FIELDS; i += 3)
        setraw(&b, i, uint16_t(i * 37));
    uint8_t packed[REPLAY_PACKEDMAX];
    int32_t length = rplpackdelta(packed, &b, &a);
    for (int r = 0; r < rounds; ++r) {
        // Starts from the good frame each round and flips up to four single bits, so many results
        // stay close to valid.
        std::vector<uint8_t> m(packed, packed + length);
        for (int k = 0, n = 1 + int(rng() % 4); k < n; ++k)
            m[rng() % m.size()] ^= uint8_t(1u << (rng() % 8));
        // Cuts about a quarter of them short, possibly down to nothing.
        if (rng() % 4 == 0)
            m.resize(rng() % m.size());
        std::vector<uint8_t> exact(m);   // no slack: overreads show under the sanitizer
        int32_t got = rplcheckpacked(exact.data(), exact.size());
        if (got) {
            ASSERT_LE(size_t(got), exact.size());
            ReplayFrame c = a;
            rplapplydelta(&c, exact.data(), 1);
        }
    }
}

}  // namespace
