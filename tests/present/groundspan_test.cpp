/*
 * Checks three routines that fill a row of pixels by walking a 64 by 64 texture in fixed-point
 * steps. The fixture sets the texture before each test, and its plain walk computes the expected
 * pixels one by one. Three tests pin hand-worked spans; the last compares random spans with that
 * walk.
 */
#include "present/groundspan.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

class GroundSpan : public ::testing::Test {
protected:
    uint8_t texture[64 * 64];
    void SetUp() override
    {
        // Every texel tells its row and column apart.
        for (int r = 0; r < 64; r++)
            for (int c = 0; c < 64; c++)
                texture[r * 64 + c] = uint8_t(r * 7 + c * 3 + (r == 0 ? c : 0));
        setgroundtexture(texture);
    }
    // The column is bits 12 to 17 of u and the row bits 18 to 23 of v, so u = 0x3F000 reads column
    // 63.
    uint8_t at(uint32_t u, uint32_t v) const { return texture[((v >> 18) & 63) * 64 + ((u >> 12) & 63)]; }
    // The plain walk every routine must match.
    std::vector<uint8_t> reference(uint32_t u, uint32_t v, uint32_t du, uint32_t dv, int count, bool doubled) const
    {
        // The eight 0xEE bytes past the end stay in the comparison, so a routine that writes
        // beyond its count fails.
        std::vector<uint8_t> out(size_t(count) + 8, 0xEE);
        for (int k = 0; k < count; k++) {
            // Doubled, pixels 4 and 5 both take step 4.
            const uint32_t step = doubled ? uint32_t(k / 2 * 2) : uint32_t(k);
            out[size_t(k)] = at((u + step * du) & 0x3FFFF, v + step * dv);
        }
        return out;
    }
};

TEST_F(GroundSpan, FirstRowRepeatsEverySixtyFourPixels)
{
    std::vector<uint8_t> row(200, 0xEE);
    drawgroundspan(row.data(), 0, 0, 4096, 0, 192);
    for (int k = 0; k < 192; k++)
        ASSERT_EQ(row[size_t(k)], texture[k % 64]) << k;
    EXPECT_EQ(row[192], 0xEE);
}

TEST_F(GroundSpan, ColumnsAndRowsWrap)
{
    std::vector<uint8_t> row(16);
    // The second pixel's u is 0x40000, whose column bits are 0 again.
    drawgroundspan(row.data(), 0x3F000, 0, 0x1000, 0, 16);
    EXPECT_EQ(row[0], texture[63]);
    EXPECT_EQ(row[1], texture[0]);
    drawgroundspan(row.data(), 0, 0x4000000, 0x1000, 0, 16);   // bits above 23 are ignored
    EXPECT_EQ(row[5], texture[5]);
}

TEST_F(GroundSpan, DoubleReadsHalfTheTexels)
{
    std::vector<uint8_t> row(48, 0xEE);
    drawgroundspandouble(row.data(), 0, 0, 0x1000, 0, 40);
    for (int j = 0; j < 20; j++) {
        EXPECT_EQ(row[size_t(2 * j)], texture[2 * j]);
        EXPECT_EQ(row[size_t(2 * j + 1)], texture[2 * j]);
    }
    EXPECT_EQ(row[40], 0xEE);
}

TEST_F(GroundSpan, RoutinesEqualThePlainWalk)
{
    std::mt19937 random(5);
    for (int round = 0; round < 300; round++) {
        // du stays below eight columns a pixel, while dv takes any 32-bit value and wraps.
        const uint32_t u = random(), v = random(), du = random() % 0x8000, dv = random();
        const int count = 16 + int(random() % 300);
        std::vector<uint8_t> row(size_t(count) + 8, 0xEE);
        drawgroundspan(row.data(), u, v, du, dv, count);
        ASSERT_EQ(row, reference(u, v, du, dv, count, false)) << round;
        // Whole multiples of 40, from 40 to 640.
        const int blocks = 40 * (1 + int(random() % 16));
        row.assign(size_t(blocks) + 8, 0xEE);
        drawgroundspan40(row.data(), u, v, du, dv, blocks);
        ASSERT_EQ(row, reference(u, v, du, dv, blocks, false)) << round;
        // Refilled so that pixels left by the previous routine cannot pass for this one's.
        row.assign(size_t(blocks) + 8, 0xEE);
        drawgroundspandouble(row.data(), u, v, du, dv, blocks);
        ASSERT_EQ(row, reference(u, v, du, dv, blocks, true)) << round;
    }
}

}  // namespace
