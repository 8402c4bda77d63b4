// Screen dumps as the X tool xwd writes them: a big-endian header, a colour
// table, then the pixels. Only 24- and 32-bit true-colour dumps are read.
#pragma once
#include <cstdint>
#include <string>

inline uint32_t xwdword(const std::string& s, size_t at)
{
    return static_cast<uint32_t>(static_cast<unsigned char>(s[at])) << 24 |
           static_cast<uint32_t>(static_cast<unsigned char>(s[at + 1])) << 16 |
           static_cast<uint32_t>(static_cast<unsigned char>(s[at + 2])) << 8 |
           static_cast<uint32_t>(static_cast<unsigned char>(s[at + 3]));
}

// The dump's width and height; 0 x 0 when it is not a dump.
inline void xwdsize(const std::string& dump, int& width, int& height)
{
    width = height = 0;
    if (dump.size() < 100)
        return;
    width = static_cast<int>(xwdword(dump, 16) & 0xFFFF);
    height = static_cast<int>(xwdword(dump, 20) & 0xFFFF);
}

// A pixel (0xRRGGBB) of a 24- or 32-bit screen dump; -1 when the dump is not
// one or the point is outside.
inline int64_t dumppixel(const std::string& dump, int x, int y)
{
    if (dump.size() < 100)
        return -1;
    const uint32_t headersize = xwdword(dump, 0), width = xwdword(dump, 16), height = xwdword(dump, 20);
    const uint32_t byteorder = xwdword(dump, 28), bpp = xwdword(dump, 44), line = xwdword(dump, 48);
    const uint32_t colours = xwdword(dump, 76);
    const uint32_t bytes = bpp / 8;
    if ((bpp != 24 && bpp != 32) || x < 0 || y < 0 || static_cast<uint32_t>(x) >= width || static_cast<uint32_t>(y) >= height)
        return -1;
    const uint64_t at = uint64_t{headersize} + uint64_t{colours} * 12 + uint64_t{line} * y + uint64_t{bytes} * x;
    if (at + bytes > dump.size())
        return -1;
    uint32_t v = 0;
    for (uint32_t i = 0; i < bytes; i++) {
        const uint32_t byte = static_cast<unsigned char>(dump[at + i]);
        v |= byteorder == 0 ? byte << (8 * i) : byte << (8 * (bytes - 1 - i));
    }
    return v & 0xFFFFFF;
}
