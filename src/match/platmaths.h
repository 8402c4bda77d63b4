// The platform library's integer maths that the match engine calls: the
// heading sine table and the integer square root. The library proper will
// carry these (with the rest of its fixed-point helpers); until it does, the
// engine links this copy. Signatures are the library's, so either can go.
#pragma once
#include <cstdint>

// Sine and cosine (16.16) of a heading of 1024 units a turn, taken modulo 1024.
void sincostable(int32_t heading, int32_t* sine, int32_t* cosine);

// Integer square root of an unsigned 32-bit value, rounded down.
uint32_t intsqrt(uint32_t n);
