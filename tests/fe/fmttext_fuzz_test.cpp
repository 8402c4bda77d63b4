// Marked-up text comes from the install tree's files: any bytes, typeset
// into any buffer at any width, must give a block that reads whole inside
// the size the typesetter reports, with nothing written past the buffer.
//
// An input is the wrap width (a byte, times 4), the buffer size (two bytes)
// and the markup. See tests/fuzzing.h for the two ways to run it.
#include <cstring>
#include <string>

#include "fe/engine/fmttext.h"
#include "fefuzz.h"
#include "fuzzing.h"

namespace {

const char* checktypeset(const uint8_t* data, size_t size)
{
    if (!fefuzz::ready())
        return "no fonts";
    if (size < 3)
        return nullptr;
    const int32_t width = data[0] * 4;
    const uint32_t room = uint32_t(data[1]) | uint32_t(data[2]) << 8;
    std::vector<uint8_t> buffer(room + 64, 0xA5);
    FmtTextBuilder b;
    beginfmttext(&b, buffer.data(), room, width);
    addfmttext(&b, reinterpret_cast<const char*>(data + 3), int32_t(size - 3));
    uint32_t used = 0;
    const uint32_t made = endfmttext(&b, &used);
    for (size_t i = room; i < buffer.size(); i++)
        if (buffer[i] != 0xA5)
            return "a byte written past the buffer";
    if (room < 2)
        return made == 0 ? nullptr : "a block in a buffer of less than 2 bytes";
    if (made > room)
        return "a block larger than its buffer";
    return fefuzz::checkblock(buffer.data(), made);
}

std::vector<FuzzBytes> typesetseeds()
{
    std::vector<FuzzBytes> seeds;
    const char* texts[] = {
        "Plain words that wrap {N}{CENTER}centred {RIGHT}right{N}{LEFT}{FONT 2}big {COLOUR 3}red{SP}text",
        "{TABS L100 R500 C700 300}{T}a{T}b{T}c{T}d{T}dropped{N}{MARGINS 100 900}{LB} {NOWRAP}long long long",
        "{FONT 4}slanted {FONT 5}other {FONT 4}again{WRAP}{LMARGIN}{RMARGIN 1500}{COLOR 22}x{ } {BOGUS 1 2 3}",
    };
    for (const char* t : texts)
        for (uint32_t room : {4096u, 60u}) {
            FuzzBytes s{60, uint8_t(room), uint8_t(room >> 8)};
            s.insert(s.end(), t, t + std::strlen(t));
            seeds.push_back(s);
        }
    return seeds;
}

}  // namespace

VAROVM_FUZZ_TARGET(FmtTextFuzz, checktypeset, typesetseeds)
