/*
 * Computes a CRC-16 one byte at a time from a 256-entry table that is built at compile time, so no
 * setup call is needed.
 */
#include "lib/io/crc.h"

#include <array>

namespace {

// Entry i is what eight single-bit steps make of byte i; entry 1, for example, comes out as
// 0xC0C1.
constexpr std::array<uint16_t, 256> maketable() {
    std::array<uint16_t, 256> table{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t c = i;
        for (int bit = 0; bit < 8; ++bit)
            c = (c & 1) ? (c >> 1) ^ 0xA001u : c >> 1;
        table[i] = uint16_t(c);
    }
    return table;
}

constexpr std::array<uint16_t, 256> crctable = maketable();

}  // namespace

uint16_t crc16(const void* data, uint32_t length) {
    const uint8_t* p = static_cast<const uint8_t*>(data);
    uint32_t reg = 0xFBEA;
    for (uint32_t i = 0; i < length; ++i)
        reg = (reg >> 8) ^ crctable[(reg ^ p[i]) & 0xFF];
    return uint16_t(reg);
}
