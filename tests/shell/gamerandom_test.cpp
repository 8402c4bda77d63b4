// The game's random generator: seeding, known values and the carry chain.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <vector>

#include "shell/gamerandom.h"

namespace {

std::vector<int> draws(int32_t seed, int n)
{
    seedgamerandom(seed);
    std::vector<int> v;
    for (int i = 0; i < n; i++)
        v.push_back(gamerandom());
    return v;
}

TEST(GameRandom, SeedZeroSetsTheKeyAndDrawsTheirSum)
{
    seedgamerandom(0);
    const uint32_t* s = gamerandomstate();
    const uint32_t key[6] = {65, 114, 67, 97, 68, 101};
    for (int i = 0; i < 6; i++)
        EXPECT_EQ(s[i], key[i]) << i;
    EXPECT_EQ(gamerandom(), 512);
    EXPECT_EQ(s[5], 102u);
    EXPECT_EQ(gamerandom(), 1829);  // 102 + 169 + 266 + 333 + 447 + 512
}

// Seed 1 puts 2^25 into every word: the first draw must carry the high
// halves down the chain in 32 bits (1024, then 512 at each later word).
TEST(GameRandom, HighSeedBitsCarryThroughTheFirstDraw)
{
    seedgamerandom(1);
    EXPECT_EQ(gamerandom(), 3072);
    EXPECT_EQ(gamerandomstate()[5], 102u);
    EXPECT_EQ(gamerandomstate()[4], 169u);
}

TEST(GameRandom, OnlyTheLowSevenSeedBitsCount)
{
    const struct {
        int32_t a, b;
    } pairs[] = {{0, 128}, {5, 133}, {127, -1}, {3, 3 + (1 << 20)}, {64, int32_t(0x80000040)}};
    for (const auto& p : pairs)
        EXPECT_EQ(draws(p.a, 50), draws(p.b, 50)) << p.a << " " << p.b;
    EXPECT_NE(draws(0, 50), draws(1, 50));
}

TEST(GameRandom, GoldenSequence)
{
    const std::vector<int> golden = draws(0, 8);
    EXPECT_EQ(golden[0], 512);
    EXPECT_EQ(golden[1], 1829);
    EXPECT_EQ(golden, (std::vector<int>{512, 1829, 4927, 11195, 22605, 41818, 6755, 52849}));
}

// The counter carries into the words above it only as far as each wraps;
// when every word wraps the result goes up by one with them.
TEST(GameRandom, CounterCarries)
{
    const struct {
        uint32_t in[6];
        uint32_t out[6];
        uint32_t result;
    } cases[] = {
        {{0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 1}, 0},
        {{0, 0, 0, 0, 0, 0xFFFF}, {0, 0, 0, 0, 0, 0}, 0},  // all wrap; s0 wraps too
        {{0, 0, 0, 0, 1, 0xFFFF}, {1, 1, 1, 1, 1, 0}, 1},
        {{7, 0, 0, 0, 0xFFFF, 1}, {8, 1, 1, 1, 0, 2}, 8},
        {{0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF}, {0xFFFE, 0xFFFE, 0xFFFE, 0xFFFE, 0xFFFF, 0}, 0xFFFE},
    };
    for (const auto& c : cases) {
        uint32_t s[6];
        std::copy(std::begin(c.in), std::end(c.in), s);
        EXPECT_EQ(randomstep(s), c.result);
        for (int i = 0; i < 6; i++)
            EXPECT_EQ(s[i], c.out[i]) << i;
    }
}

}  // namespace
