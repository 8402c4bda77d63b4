// The match engine's arithmetic: 16.16 fixed point, ground-plane distances and
// headings (1024 units a turn, 0 along +z, 256 along +x), 3D vector helpers and
// the match random generator. Everything here is integer so that two machines
// given the same seed and controls compute the same match.
#pragma once
#include <cstdint>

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
// step calls both many thousand times.
inline int32_t fxmul(int32_t a, int32_t b)
{
    const int64_t p = static_cast<int64_t>(a) * b;
    return static_cast<int32_t>((p >> 16) + ((p >> 15) & 1));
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
int32_t calcheading(int32_t dx, int32_t dz);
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
// Sine and cosine (16.16) of each of the 1024 headings, the shared sine
// table's values side by side: the movers turn headings into vectors several
// times a player a step.
struct HeadingSinCos {
    int32_t sine, cosine;
};
extern HeadingSinCos HEADINGSINCOS[1024];
inline void calcheadingvector(int32_t distance, int32_t heading, PitchVector* out)
{
    const HeadingSinCos& t = HEADINGSINCOS[static_cast<uint32_t>(heading) & 1023];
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
