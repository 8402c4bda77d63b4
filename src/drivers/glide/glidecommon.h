// Pieces the two Glide rendering drivers share: the environment overrides,
// the fog table, version texts and the colour table.
#pragma once
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "lib/korven/korven.h"

namespace glidecommon {

// Calls a bound library function; an entry the library lacks does nothing
// (and answers 0).
template <class F, class... A>
auto gcall(F f, A... args) -> decltype(f(args...))
{
    using R = decltype(f(args...));
    if (!f) {
        if constexpr (std::is_void_v<R>)
            return;
        else
            return R{};
    }
    return f(args...);
}

// A float passed through a state value travels as its bit pattern.
inline float floatbits(intptr_t value)
{
    const uint32_t bits = static_cast<uint32_t>(value);
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}

inline intptr_t bitsof(float f)
{
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    return static_cast<intptr_t>(bits);
}

// The integer of "<prefix>_<name>", else of "KORVEN_<name>", read like atoi
// (leading blanks, a sign, decimal digits); false when neither is set.
bool envinteger(const char* prefix, const char* name, int32_t& value);
// The integer of one variable, read the same way; false when it is not set.
bool envvalue(const char* variable, int32_t& value);

// The 64-byte fog table for a density value: entry i holds the fog share
// (1 - e^(-d w(i))) / (1 - e^(-d w(63))) at d = 1 / value, scaled to 255.
void buildfogtable(int32_t value, uint8_t table[64]);

// The text from its first decimal digit on (empty when there is none).
const char* fromfirstdigit(const char* text);

// Entry i holds i.0: colour bytes to floats by a look-up.
extern const float* const colourfloats;

// Adds n to a float's exponent: multiplies it by 2^n by integer addition.
float scaleexponent(float value, int n);

// The gamma as "%.2f" into the environment variables the board reads.
void setgammaenvironment(float gamma);

// Source and destination blend factors of the blend modes 0..3: over,
// additive, darkening, multiplying.
extern const int32_t BLENDPAIRS[4][2];

// log2 of a side, rounded down (a side that is no power of two counts as
// the power below it).
int log2floor(int32_t side);

// Places a texture of `size` bytes at the next free address of texture
// memory [base, the top rounded up to 16]: one that would run across a 2 MB
// bank starts at the next bank instead (next keeps that move even when the
// texture then does not fit). False when memory is full; else its start, and
// next moves past it.
bool placetexture(uint32_t& next, uint32_t size, uint32_t base, uint32_t top, uint32_t& start);

// The host's services and hooks a Glide driver keeps (state keys 18, 19,
// 25 to 28, 32, 33 and 39).
struct HostHooks {
    int32_t windowed = 0;
    uintptr_t window = 0;
    uintptr_t (*windowhandle)() = nullptr;
    DriverHandlerHook registerhandler = nullptr;
    DriverLockHook displaylock = nullptr;
    DriverMessageHook message = nullptr;
    int32_t (*post)(uint32_t, uintptr_t, intptr_t) = nullptr;
    DriverAllocHook alloc = nullptr;
    DriverFreeHook release = nullptr;
    DriverStateHook statefunc = nullptr;

    // Keeps the value when the key is one of the above.
    bool keep(int32_t key, intptr_t value);
    void report(int32_t key, intptr_t value) const
    {
        if (statefunc)
            statefunc(key, value);
    }
    void* allocate(uint32_t bytes) const;
    void free(void* block) const;
    void lock(int32_t flag) const
    {
        if (displaylock)
            displaylock(flag);
    }
};

// Clips a rectangle of packed 565 rows (stride 2 x width) to a screen: the
// part inside and its first pixel; false when nothing is inside.
bool clipregion(int32_t& x, int32_t& y, int32_t& width, int32_t& height, uint8_t*& pixels, int32_t& stride,
                int32_t screenwidth, int32_t screenheight);

}  // namespace glidecommon
