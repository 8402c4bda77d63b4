// The library's arithmetic: fixed-point trigonometry on 16-bit angles (65,536
// units a turn) with 16.16 results, integer arc tangent, interpolation and 3x3
// rotation matrices; 64-bit integer helpers on word pairs; the integer square
// root and the reciprocal table; float vector and matrix helpers for the 3D
// code; and the library's 32-bit random generator.
//
// Everything integer here gives the same bits on every machine, so the match
// and the competitions may use it. The float helpers go through the C
// library's float functions and are for drawing only.
#pragma once
#include <array>
#include <cstdint>

// ---- fixed point ---------------------------------------------------------------

// Sine and cosine (16.16) of each of the 1024 angles a turn, side by side,
// unfolded from the quarter-wave table when the program is built: figures and
// movers turn headings into vectors several times each a step, and the angles
// come in no order a branch on the quarter could predict.
struct SineCosine {
    int32_t sine, cosine;
};
extern const std::array<SineCosine, 1024> SINECOSINES;

// Sine and cosine (16.16) straight from the quarter-wave table, for an angle of
// 1024 units a turn; only the low 10 bits of the angle count.
inline void sincostable(int32_t angle, int32_t* sine, int32_t* cosine)
{
    const SineCosine& t = SINECOSINES[static_cast<uint32_t>(angle) & 1023];
    *sine = t.sine;
    *cosine = t.cosine;
}

// Sine and cosine (16.16) of a 16-bit angle (only the low 16 bits count): the
// table value at angle >> 6 plus a first-order correction for the rest.
void fixsincos(int32_t angle, int32_t* sine, int32_t* cosine);
int32_t fixsin(int32_t angle);
int32_t fixcos(int32_t angle);

// The 16-bit angle of (x, y): 0 along +x, 16384 along +y, -16384 along -y and
// 32768 along -x; results run -32768..32768.
int32_t fixatan2(int32_t y, int32_t x);

// a + (b - a) x t for a 16.16 t, rounded half up.
int32_t fixlerp(int32_t a, int32_t b, int32_t t);

// 3x3 matrices of 16.16 values (65536 is 1), rows first.
struct FixMatrix3 {
    int32_t m[3][3];
};
void fixrotx(FixMatrix3* matrix, int32_t angle);
void fixroty(FixMatrix3* matrix, int32_t angle);
void fixrotz(FixMatrix3* matrix, int32_t angle);
// dst = a x b; dst may be a or b.
void fixmatmul(const FixMatrix3* a, const FixMatrix3* b, FixMatrix3* dst);

// The integer square root of n, rounded down.
uint32_t intsqrt(uint32_t n);

// Fills the reciprocal table (once; later calls change nothing): entry 0 is 0,
// entry k is floor(2^32 / 4k) + 1.
void initreciptable();
// The 1,024 entries of the reciprocal table.
const uint32_t* reciptable();

// ---- 64-bit helpers ---------------------------------------------------------------

// A 64-bit value as its two 32-bit words (two's complement when signed).
struct Word64 {
    uint32_t lo;
    uint32_t hi;
};

Word64 mul32x32(uint32_t a, uint32_t b);
Word64 imul32x32(int32_t a, int32_t b);
// Unsigned 64 / 32. The quotient must fit in 32 bits (high word below the
// divisor); one that does not, or a zero divisor, gives 0xFFFFFFFF.
uint32_t udiv64by32(Word64 value, uint32_t divisor);
// Signed 64 / 32, truncated toward zero. A quotient beyond 32 bits, or a zero
// divisor, gives INT32_MAX or INT32_MIN by the sign of the true result.
int32_t idiv64by32(Word64 value, int32_t divisor);
// Remainders to go with the quotients (the dividend's sign for the signed
// one); 0 for a zero divisor.
uint32_t umod64by32(Word64 value, uint32_t divisor);
int32_t imod64by32(Word64 value, int32_t divisor);
Word64 add64(Word64 a, Word64 b);
Word64 neg64(Word64 a);
// Shifts by 0..63 (the count is taken modulo 64).
Word64 shl64(Word64 a, uint32_t count);
Word64 shr64(Word64 a, uint32_t count);
Word64 sar64(Word64 a, uint32_t count);
// value sign-extended to 64 bits, then shifted left by 0..32 (modulo 64).
Word64 widen32(int32_t value, uint32_t count);
// (a x 65536) / b as a 16.16 quotient truncated toward zero, with the
// remainder. A zero divisor or a quotient beyond 32 bits gives INT32_MAX or
// INT32_MIN by the sign of the true result, and a remainder of 0.
int32_t fixdivmod(int32_t a, int32_t b, int32_t* remainder);

// ---- float helpers ----------------------------------------------------------------

struct FVector3 {
    float x, y, z;
};
static_assert(sizeof(FVector3) == 12);
// Rows first.
struct FMatrix3 {
    float m[3][3];
};
struct FMatrix4 {
    float m[4][4];
};
static_assert(sizeof(FMatrix3) == 36 && sizeof(FMatrix4) == 64);

void subvectors(int count, FVector3* dst, const FVector3* a, const FVector3* b);
void scalevectors(int count, const FVector3* src, float scale, FVector3* dst);
float vectorlength(const FVector3* v);
float vectordistance(const FVector3* a, const FVector3* b);
// The angle between two vectors in turns (0..0.5); 0 when either is zero.
float vectorangle(const FVector3* a, const FVector3* b);
// (librandom() & 0xFFFF) / 65536, in [0, 1).
float randomfloat();
float floatmul(float a, float b);
float floatdiv(float a, float b);
float floatrecip(float x);
float floatsqrt(float x);
// Sine and cosine of an angle in turns.
float floatsinturns(float turns);
float floatcosturns(float turns);
void floatsincosturns(float turns, float* sine, float* cosine);
float floattan(float turns);
// The arc tangent of y / x in turns.
float atan2turns(float y, float x);
// dst = a x b; dst may be a or b.
void fmatmul3(const FMatrix3* a, const FMatrix3* b, FMatrix3* dst);
// dst[i] = src[i] x matrix, as row vectors.
void rotatevectors(int count, const FVector3* src, const FMatrix3* matrix, FVector3* dst);
// dst[i] = src[i] x matrix + translation.
void transformvectors(int count, const FVector3* translation, const FVector3* src,
                      const FMatrix3* matrix, FVector3* dst);
// m3 into the top left of m4, the rest of m4 zero but m4[3][3] = 1.
void fmat3to4(const FMatrix3* m3, FMatrix4* m4);
// fmat3to4, then the translation into m4's fourth row.
void fmat3to4t(const FMatrix3* m3, const FVector3* translation, FMatrix4* m4);

// ---- random -------------------------------------------------------------------------

// The library's generator. Its own name would be random, which the C library
// already declares, so it carries the library's prefix.
uint32_t librandom();
void seedrandom(uint32_t seed);
