// The damage the parsers' mutation runs share: each fuzz test picks a kind of
// change at random and adds changes of its own format (a length field, a
// header code) beside these.
#pragma once
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

enum : uint32_t {
    MUTATE_FLIPBIT = 0,
    MUTATE_RANDOMBYTE = 1,
    MUTATE_INTERESTING = 2,   // a byte from the test's list
    MUTATE_CUT = 3,           // the input cut short
    MUTATE_INSERT = 4,        // a few bytes of one value inserted
    MUTATE_REPEAT = 5,        // a piece of the input again somewhere else
};

// One change of the kind at `at` (a place the caller drew inside the input).
inline void mutatebytes(std::vector<uint8_t>& b, std::mt19937& rng, uint32_t kind, size_t at,
                        const uint8_t* interesting, size_t interestingcount)
{
    switch (kind) {
    case MUTATE_FLIPBIT:
        if (!b.empty())
            b[at] ^= uint8_t(1u << (rng() % 8));
        break;
    case MUTATE_RANDOMBYTE:
        if (!b.empty())
            b[at] = uint8_t(rng());
        break;
    case MUTATE_INTERESTING:
        if (!b.empty())
            b[at] = interesting[rng() % interestingcount];
        break;
    case MUTATE_CUT:
        b.resize(b.empty() ? 0 : rng() % b.size());
        break;
    case MUTATE_INSERT:
        b.insert(b.begin() + std::ptrdiff_t(at), 1 + rng() % 8, uint8_t(rng()));
        break;
    case MUTATE_REPEAT:
        if (b.size() > 2) {
            const size_t from = rng() % b.size(), n = 1 + rng() % std::min<size_t>(32, b.size() - from);
            const std::vector<uint8_t> piece(b.begin() + std::ptrdiff_t(from), b.begin() + std::ptrdiff_t(from + n));
            b.insert(b.begin() + std::ptrdiff_t(at), piece.begin(), piece.end());
        }
        break;
    default:
        break;
    }
}
