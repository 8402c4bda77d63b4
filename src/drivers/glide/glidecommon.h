// Pieces the two Glide rendering drivers share: the environment overrides,
// the fog table, version texts and the colour table.
#pragma once
#include <cstdint>

namespace glidecommon {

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

}  // namespace glidecommon
