// Loading and storing pixels of 16, 24 and 32 bits at any alignment: shape
// rows inside banks and converted rows start wherever their data lies.
#pragma once
#include <bit>
#include <cstdint>
#include <cstring>

// Pixels are stored little-endian; native loads read them as they are.
static_assert(std::endian::native == std::endian::little);

inline uint32_t loadpix16(const uint8_t* p)
{
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}
inline void storepix16(uint8_t* p, uint32_t v)
{
    const uint16_t w = static_cast<uint16_t>(v);
    std::memcpy(p, &w, 2);
}
inline uint32_t loadpix24(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16;
}
inline void storepix24(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
}
inline uint32_t loadpix32(const uint8_t* p)
{
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}
inline void storepix32(uint8_t* p, uint32_t v)
{
    std::memcpy(p, &v, 4);
}
// Nibble i of a 4-bit row: even pixels in the low nibbles.
inline uint32_t loadnibble(const uint8_t* row, int32_t i)
{
    return i & 1 ? row[i >> 1] >> 4 : row[i >> 1] & 15u;
}
inline void storenibble(uint8_t* row, int32_t i, uint32_t v)
{
    uint8_t& b = row[i >> 1];
    b = i & 1 ? uint8_t((b & 0x0F) | (v & 15) << 4) : uint8_t((b & 0xF0) | (v & 15));
}
