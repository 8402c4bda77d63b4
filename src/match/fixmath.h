// The match engine's arithmetic: 16.16 fixed point, ground-plane distances and
// headings (1024 units a turn, 0 along +z, 256 along +x), 3D vector helpers and
// the match random generator. Everything here is integer so that two machines
// given the same seed and controls compute the same match.
#pragma once
#include <cstdint>

#include "lib/core/maths.h"

constexpr int32_t FX_ONE = 0x10000;

// A point or vector: y is height, x and z span the pitch.
struct PitchVector {
    int32_t x, y, z;
};

// From one point to another; which fields a function writes is per function.
struct TargetVector {
    int32_t distance, dx, dz, heading;
};

// An integer 3D distance: the length and the three differences.
struct DistanceVector3 {
    int32_t length, dx, dy, dz;
};

// Product rounded half up. Inline, as is the approximate length: the match
// step calls both many thousand times. Half a last place added before the
// shift is the shifted product plus the product's bit 15, in fewer
// instructions; no product of two 32-bit values comes near overflowing it.
inline int32_t fxmul(int32_t a, int32_t b)
{
    const int64_t p = static_cast<int64_t>(a) * b;
    return static_cast<int32_t>((p + 0x8000) >> 16);
}
int32_t fxdiv(int32_t a, int32_t b);    // quotient truncated toward zero
int32_t fxsqrt(uint32_t x);             // one straight line per octave

// max + min - min / 2 of the two magnitudes.
inline int32_t calcapproxlength(int32_t a, int32_t b)
{
    const uint32_t ua = a < 0 ? 0u - static_cast<uint32_t>(a) : static_cast<uint32_t>(a);
    const uint32_t ub = b < 0 ? 0u - static_cast<uint32_t>(b) : static_cast<uint32_t>(b);
    const uint32_t small = ua > ub ? ub : ua;
    return static_cast<int32_t>(ua + ub - (small >> 1));
}
// atan(i / 256) in 1024ths of a turn, rounded; 0..128.
inline constexpr uint8_t HEADINGATAN[257] = {
    0, 1, 1, 2, 3, 3, 4, 4, 5, 6, 6, 7, 8, 8, 9, 10, 10, 11, 11, 12,
    13, 13, 14, 15, 15, 16, 16, 17, 18, 18, 19, 20, 20, 21, 22, 22, 23, 23, 24, 25,
    25, 26, 27, 27, 28, 28, 29, 30, 30, 31, 31, 32, 33, 33, 34, 34, 35, 36, 36, 37,
    38, 38, 39, 39, 40, 41, 41, 42, 42, 43, 44, 44, 45, 45, 46, 46, 47, 48, 48, 49,
    49, 50, 51, 51, 52, 52, 53, 53, 54, 55, 55, 56, 56, 57, 57, 58, 58, 59, 60, 60,
    61, 61, 62, 62, 63, 63, 64, 65, 65, 66, 66, 67, 67, 68, 68, 69, 69, 70, 70, 71,
    71, 72, 72, 73, 74, 74, 75, 75, 76, 76, 77, 77, 78, 78, 79, 79, 80, 80, 81, 81,
    82, 82, 83, 83, 84, 84, 84, 85, 85, 86, 86, 87, 87, 88, 88, 89, 89, 90, 90, 91,
    91, 91, 92, 92, 93, 93, 94, 94, 95, 95, 96, 96, 96, 97, 97, 98, 98, 99, 99, 99,
    100, 100, 101, 101, 102, 102, 102, 103, 103, 104, 104, 104, 105, 105, 106, 106, 106, 107, 107, 108,
    108, 108, 109, 109, 110, 110, 110, 111, 111, 112, 112, 112, 113, 113, 113, 114, 114, 115, 115, 115,
    116, 116, 116, 117, 117, 118, 118, 118, 119, 119, 119, 120, 120, 120, 121, 121, 121, 122, 122, 122,
    123, 123, 123, 124, 124, 124, 125, 125, 125, 126, 126, 126, 127, 127, 127, 128, 128,
};
// The heading for each quotient q = (small << 9) / large of the smaller
// magnitude by the larger (0..512) and each octant: the atan table's entry at
// q rounded half up to 1/256ths, turned to the octant's side. The octant's
// code is 4 for z negative, 2 for x negative, 1 when |x| > |z|. One load after
// the division instead of the rounding and the octant's arithmetic, which sit
// on the same chain as the division; a quotient's eight octants side by side
// make the address one scaled add.
struct HeadingOctants {
    int16_t h[513 * 8];   // [q * 8 + code]
};
constexpr HeadingOctants makeheadingoctants()
{
    HeadingOctants o{};
    for (int q = 0; q <= 512; ++q) {
        for (int code = 0; code < 8; ++code) {
            const int32_t t = HEADINGATAN[(q + 1) >> 1];
            const int32_t fromz = (code & 1) ? 256 - t : t;
            const int32_t side = (code & 2) ? -fromz : fromz;
            const int32_t back = ((code & 2) ? -512 : 512) - side;
            o.h[q * 8 + code] = static_cast<int16_t>((code & 4) ? back : side);
        }
    }
    return o;
}
inline constexpr HeadingOctants HEADINGOCTANTS = makeheadingoctants();
// The heading (1024 a turn, 0 along +z) of a ground vector. Inline: the
// match asks it some seventy times a step.
inline int32_t calcheading(int32_t dx, int32_t dz)
{
    const uint32_t ax = dx < 0 ? 0u - static_cast<uint32_t>(dx) : static_cast<uint32_t>(dx);
    const uint32_t az = dz < 0 ? 0u - static_cast<uint32_t>(dz) : static_cast<uint32_t>(dz);
    const bool swapped = ax > az;
    // Equal magnitudes are the diagonal, q = 512, which also serves (0, 0).
    uint32_t q = 512;
    if (ax != az) {
        const uint32_t small = swapped ? az : ax;
        const uint32_t large = swapped ? ax : az;
        // The narrow division serves whenever small << 9 fits.
        if (small < (1u << 23))
            q = (small << 9) / large;
        else
            q = static_cast<uint32_t>((static_cast<uint64_t>(small) << 9) / large);
    }
    const uint32_t code = ((static_cast<uint32_t>(dz) >> 31) << 2) | ((static_cast<uint32_t>(dx) >> 31) << 1) |
                          static_cast<uint32_t>(swapped);
    return HEADINGOCTANTS.h[q * 8 + code];
}
// The ground-plane difference from one point to another, wrapping as the
// machine words did.
inline void calcgrounddelta(const PitchVector* from, const PitchVector* to, TargetVector* out)
{
    out->dx = static_cast<int32_t>(static_cast<uint32_t>(to->x) - static_cast<uint32_t>(from->x));
    out->dz = static_cast<int32_t>(static_cast<uint32_t>(to->z) - static_cast<uint32_t>(from->z));
}
// The distance queries are inline: every player asks several a step.
inline int32_t calcdistance(const PitchVector* from, const PitchVector* to, TargetVector* out)
{
    calcgrounddelta(from, to, out);
    out->distance = calcapproxlength(out->dx, out->dz);
    return out->distance;
}
inline int32_t calcrange(const PitchVector* from, const PitchVector* to, TargetVector* out)
{
    calcdistance(from, to, out);
    out->heading = calcheading(out->dx, out->dz);
    return out->heading;
}
inline int32_t calcbearing(const PitchVector* from, const PitchVector* to, TargetVector* out)
{
    calcgrounddelta(from, to, out);
    out->heading = calcheading(out->dx, out->dz);
    return out->heading;
}
int32_t calcdistanceexact(const PitchVector* from, const PitchVector* to, TargetVector* out);
void calcpointbehind(const PitchVector* origin, PitchVector* out, int32_t distance, int32_t heading);
inline void calcheadingvector(int32_t distance, int32_t heading, PitchVector* out)
{
    const SineCosine& t = SINECOSINES[static_cast<uint32_t>(heading) & 1023];
    out->x = fxmul(distance, t.sine);
    out->z = fxmul(distance, t.cosine);
}
inline void calcpointahead(const PitchVector* origin, PitchVector* out, int32_t distance, int32_t heading)
{
    PitchVector v;
    calcheadingvector(distance, heading, &v);
    out->x = static_cast<int32_t>(static_cast<uint32_t>(origin->x) + static_cast<uint32_t>(v.x));
    out->z = static_cast<int32_t>(static_cast<uint32_t>(origin->z) + static_cast<uint32_t>(v.z));
}
inline void calcpolar(int32_t distance, int32_t heading, TargetVector* out)
{
    PitchVector v;
    calcheadingvector(distance, heading, &v);
    out->distance = distance;
    out->dx = v.x;
    out->dz = v.z;
    out->heading = heading;
}
int calcintersect(const PitchVector* p, int32_t dx1, int32_t dz1, const PitchVector* q, int32_t dx2,
                  int32_t dz2, PitchVector* out);
void calcdistance3d(const PitchVector* from, const PitchVector* to, DistanceVector3* out);

int32_t fxdot(const PitchVector* a, const PitchVector* b);
void fxcross(const PitchVector* a, const PitchVector* b, PitchVector* out);
int32_t fxlength(const PitchVector* v);
void fxnormalise(const PitchVector* src, PitchVector* dst);
int fxraycylinder(const PitchVector* origin, const PitchVector* direction, const PitchVector* axispoint,
                  const PitchVector* axisdirection, int32_t radius, int32_t* tnear, int32_t* tfar,
                  PitchVector* normal);
void fxcylindernormal(const PitchVector* axispoint, const PitchVector* axisdirection, int32_t radius,
                      const PitchVector* point, PitchVector* normal);

void airandomseed(uint32_t seed);
uint32_t airandom();   // 0..65535
// The last value airandom drew: what linked machines compare to stay in step.
uint32_t getmatchrandomword();
// The length of a ground vector (p, q) in their own units, from its angle and
// the sine table; 0 for (0, 0).
int32_t calcdistance2d(int32_t p, int32_t q);
