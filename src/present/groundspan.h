// The software ground's inner loop: rows of a 64 x 64 ground texture stepped
// linearly in 16.16-like fixed point (u: column in bits 12..17, v: row in
// bits 18..23, higher bits ignored so that both wrap every 64 texels), four
// pixels gathered into one 32-bit store.
#pragma once
#include <cstdint>

// 64 x 64 palette indices, row after row.
void setgroundtexture(const uint8_t* texture);
// count >= 16: blocks of 16, then of 4, then single pixels.
void drawgroundspan(uint8_t* dst, uint32_t u, uint32_t v, uint32_t du, uint32_t dv, int32_t count);
// count a positive multiple of 40.
void drawgroundspan40(uint8_t* dst, uint32_t u, uint32_t v, uint32_t du, uint32_t dv, int32_t count);
// Half horizontal resolution: each texel written twice; count a positive multiple of 40.
void drawgroundspandouble(uint8_t* dst, uint32_t u, uint32_t v, uint32_t du, uint32_t dv, int32_t count);
