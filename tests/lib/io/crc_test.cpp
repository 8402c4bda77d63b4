#include "lib/io/crc.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

// Bit at a time, straight from the definition: reflected polynomial 0xA001,
// register starting at 0xFBEA, no final XOR.
uint16_t crcbybits(const std::vector<uint8_t>& data) {
    uint16_t reg = 0xFBEA;
    for (uint8_t b : data) {
        reg ^= b;
        for (int i = 0; i < 8; ++i)
            reg = (reg & 1) ? uint16_t((reg >> 1) ^ 0xA001) : uint16_t(reg >> 1);
    }
    return reg;
}

TEST(Crc16, KnownValues) {
    EXPECT_EQ(crc16("", 0), 0xFBEA);
    EXPECT_EQ(crc16(nullptr, 0), 0xFBEA);
    EXPECT_EQ(crc16("abc", 3), 0x535A);
}

TEST(Crc16, MatchesTheBitwiseDefinition) {
    std::mt19937 rng(7);
    for (size_t length : {1u, 2u, 15u, 256u, 4097u}) {
        std::vector<uint8_t> data(length);
        for (uint8_t& b : data)
            b = uint8_t(rng());
        EXPECT_EQ(crc16(data.data(), uint32_t(data.size())), crcbybits(data)) << length;
    }
}

}  // namespace
