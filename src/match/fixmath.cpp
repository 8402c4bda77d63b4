// Fixed-point maths and the match random generator.
//
// Sums and products that may overflow are done in unsigned arithmetic: they
// wrap exactly as the 32-bit machine words of the original arithmetic did,
// and C++ would otherwise leave them undefined.
#include "match/fixmath.h"

#include "lib/core/maths.h"
#include "match/matchstate.h"
#include "match/matchsnapshot.h"

namespace {

int32_t wrapadd(int32_t a, int32_t b) { return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b)); }
int32_t wrapsub(int32_t a, int32_t b) { return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b)); }
uint32_t absu(int32_t a) { return a < 0 ? 0u - static_cast<uint32_t>(a) : static_cast<uint32_t>(a); }

// Square root by octave: result = (x * SLOPE[k]) >> 16 + BASE[k], k the top bit.
const uint32_t SQRTSLOPE[32] = {
    6949350, 4913933, 3474675, 2456966, 1737338, 1228483, 868669, 614242,
    434334, 307121, 217167, 153560, 108584, 76780, 54292, 38390,
    27146, 19195, 13573, 9598, 6786, 4799, 3393, 2399,
    1697, 1200, 848, 600, 424, 300, 212, 150,
};
const uint32_t SQRTBASE[32] = {
    152, 215, 304, 430, 608, 860, 1217, 1721,
    2433, 3441, 4867, 6883, 9734, 13765, 19467, 27531,
    38934, 55061, 77868, 110122, 155736, 220244, 311472, 440488,
    622945, 880977, 1245890, 1761954, 2491779, 3523908, 4983558, 7047816,
};

// Three squares of components below this cannot overflow 16.16:
// fxsqrt(fxdiv(0x7FFF0000, 0x30000)).
constexpr int32_t LENGTHBOUND = 6800607;
// fxsqrt(0x7FFF0000): beyond it a square no longer fits 16.16.
constexpr int32_t SQUAREBOUND = 11930162;

// The generator: six words, the first seeding overwrites the start values.
uint32_t W[6] = {0xAFE5, 0xF527, 0xD2F5, 0x56B7, 0x0ACD, 0x1638};
MATCH_SNAPSHOT_STATE(W);

PitchVector sub3(const PitchVector& a, const PitchVector& b)
{
    return {wrapsub(a.x, b.x), wrapsub(a.y, b.y), wrapsub(a.z, b.z)};
}

PitchVector scale3(const PitchVector& v, int32_t s)
{
    return {fxmul(v.x, s), fxmul(v.y, s), fxmul(v.z, s)};
}

} // namespace

int32_t fxdiv(int32_t a, int32_t b)
{
    // A zero divisor gives the largest value of a's sign rather than a trap.
    if (b == 0)
        return a == 0 ? 0 : (a > 0 ? INT32_MAX : INT32_MIN);
    const int64_t q = static_cast<int64_t>(a) / b;
    const int64_t r = static_cast<int64_t>(a) % b;
    const uint32_t whole = static_cast<uint32_t>(q) << 16;
    return static_cast<int32_t>(whole + static_cast<uint32_t>(r * 65536 / b));
}

int32_t fxsqrt(uint32_t x)
{
    if (x == 0)
        return 0;
    const int k = 31 - __builtin_clz(x);
    const uint64_t p = static_cast<uint64_t>(x) * SQRTSLOPE[k];
    return static_cast<int32_t>(static_cast<uint32_t>(p >> 16) + SQRTBASE[k]);
}

int32_t calcdistanceexact(const PitchVector* from, const PitchVector* to, TargetVector* out)
{
    calcgrounddelta(from, to, out);
    out->distance = calcdistance2d(out->dx, out->dz);
    return out->distance;
}

void calcpointbehind(const PitchVector* origin, PitchVector* out, int32_t distance, int32_t heading)
{
    PitchVector v;
    calcheadingvector(distance, heading, &v);
    out->x = wrapsub(origin->x, v.x);
    out->z = wrapsub(origin->z, v.z);
}

int calcintersect(const PitchVector* p, int32_t dx1, int32_t dz1, const PitchVector* q, int32_t dx2,
                  int32_t dz2, PitchVector* out)
{
    const int32_t e = fxmul(dx1, dz2);
    const int32_t f = fxmul(dz1, dx2);
    if (e == f)
        return 0;
    const int32_t num = wrapsub(fxmul(wrapsub(p->x, q->x), dz2), fxmul(wrapsub(p->z, q->z), dx2));
    const int32_t u = fxdiv(num, wrapsub(f, e));
    out->x = wrapadd(p->x, fxmul(dx1, u));
    out->y = 0;
    out->z = wrapadd(p->z, fxmul(dz1, u));
    return 1;
}

void calcdistance3d(const PitchVector* from, const PitchVector* to, DistanceVector3* out)
{
    out->dx = wrapsub(to->x, from->x);
    out->dy = wrapsub(to->y, from->y);
    out->dz = wrapsub(to->z, from->z);
    const uint32_t x = static_cast<uint32_t>(out->dx), y = static_cast<uint32_t>(out->dy),
                   z = static_cast<uint32_t>(out->dz);
    out->length = static_cast<int32_t>(intsqrt(x * x + y * y + z * z));
}

int32_t fxdot(const PitchVector* a, const PitchVector* b)
{
    return wrapadd(wrapadd(fxmul(a->x, b->x), fxmul(a->y, b->y)), fxmul(a->z, b->z));
}

void fxcross(const PitchVector* a, const PitchVector* b, PitchVector* out)
{
    const PitchVector r = {wrapsub(fxmul(a->y, b->z), fxmul(a->z, b->y)),
                           wrapsub(fxmul(a->z, b->x), fxmul(a->x, b->z)),
                           wrapsub(fxmul(a->x, b->y), fxmul(a->y, b->x))};
    *out = r;
}

int32_t fxlength(const PitchVector* v)
{
    int32_t x = v->x, y = v->y, z = v->z;
    int n = 0;
    for (;;) {
        uint32_t m = absu(x);
        if (absu(y) > m) m = absu(y);
        if (absu(z) > m) m = absu(z);
        if (m <= static_cast<uint32_t>(LENGTHBOUND))
            break;
        x >>= 1;
        y >>= 1;
        z >>= 1;
        n++;
    }
    const uint32_t sum = static_cast<uint32_t>(fxmul(x, x)) + static_cast<uint32_t>(fxmul(y, y)) +
                         static_cast<uint32_t>(fxmul(z, z));
    return static_cast<int32_t>(static_cast<uint32_t>(fxsqrt(sum)) << n);
}

void fxnormalise(const PitchVector* src, PitchVector* dst)
{
    PitchVector v = *src;
    // The zero vector has no direction; it stays zero (doubling would never end).
    if (v.x == 0 && v.y == 0 && v.z == 0) {
        *dst = v;
        return;
    }
    while (absu(v.x) < FX_ONE && absu(v.y) < FX_ONE && absu(v.z) < FX_ONE) {
        v.x *= 2;
        v.y *= 2;
        v.z *= 2;
    }
    const int32_t len = fxlength(&v);
    *dst = {fxdiv(v.x, len), fxdiv(v.y, len), fxdiv(v.z, len)};
}

int fxraycylinder(const PitchVector* origin, const PitchVector* direction, const PitchVector* axispoint,
                  const PitchVector* axisdirection, int32_t radius, int32_t* tnear, int32_t* tfar,
                  PitchVector* normal)
{
    const PitchVector w = sub3(*origin, *axispoint);
    PitchVector n;
    fxcross(direction, axisdirection, &n);
    const int32_t len = fxlength(&n);

    PitchVector o{0, 0, 0};
    int32_t dirdoto = 0;
    if (len != 0) {
        fxnormalise(&n, &n);
        const int32_t d = static_cast<int32_t>(absu(fxdot(&w, &n)));
        if (d > radius)
            return 0;
        fxcross(&n, axisdirection, &o);
        fxnormalise(&o, &o);
        dirdoto = fxdot(direction, &o);
        if (dirdoto != 0) {
            PitchVector t3;
            fxcross(&w, axisdirection, &t3);
            const int32_t t = -fxdiv(fxdot(&t3, &n), len);
            const int32_t root = fxsqrt(static_cast<uint32_t>(wrapsub(fxmul(radius, radius), fxmul(d, d))));
            const int32_t s = static_cast<int32_t>(absu(fxdiv(root, dirdoto)));
            *tnear = wrapsub(t, s);
            *tfar = wrapadd(t, s);
            const PitchVector hit = {wrapadd(origin->x, fxmul(*tnear, direction->x)),
                                     wrapadd(origin->y, fxmul(*tnear, direction->y)),
                                     wrapadd(origin->z, fxmul(*tnear, direction->z))};
            fxcylindernormal(axispoint, axisdirection, radius, &hit, normal);
            return 1;
        }
        // So nearly parallel to the axis that the crossing cannot be placed:
        // taken as parallel.
    }
    const PitchVector foot = scale3(*axisdirection, fxdot(&w, axisdirection));
    const PitchVector off = sub3(w, foot);
    const int32_t d = fxlength(&off);
    *normal = {wrapsub(0, direction->x), wrapsub(0, direction->y), wrapsub(0, direction->z)};
    *tnear = static_cast<int32_t>(0x80010000u);
    *tfar = 0x7FFF0000;
    return (d >> 16) <= (radius >> 16) ? 1 : 0;
}

void fxcylindernormal(const PitchVector* axispoint, const PitchVector* axisdirection, int32_t radius,
                      const PitchVector* point, PitchVector* normal)
{
    const PitchVector rel = sub3(*point, *axispoint);
    const int32_t c = fxlength(&rel);
    int32_t b;
    if (c > SQUAREBOUND) {
        const int32_t cw = c >> 16, rw = radius >> 16;
        const int32_t diff = cw * cw - rw * rw;
        b = static_cast<int32_t>(intsqrt(diff > 0 ? static_cast<uint32_t>(diff) : 0u) << 16);
    } else {
        const int32_t diff = wrapsub(fxmul(c, c), fxmul(radius, radius));
        b = fxsqrt(diff > 0 ? static_cast<uint32_t>(diff) : 0u);
    }
    const PitchVector along = scale3(*axisdirection, b);
    const PitchVector foot = {wrapadd(axispoint->x, along.x), wrapadd(axispoint->y, along.y),
                              wrapadd(axispoint->z, along.z)};
    const PitchVector out = sub3(*point, foot);
    fxnormalise(&out, normal);
}

void airandomseed(uint32_t seed)
{
    static const char SEEDTEXT[] = "ArCaDe-CoInOp";
    for (int i = 0; i < 6; i++)
        W[i] = (seed << 25) + static_cast<uint8_t>(SEEDTEXT[i]);
}

namespace {

// Word i takes the word below it (already updated) and the carry; returns
// the carry on. Written out word by word below: a loop of four was left a
// loop.
inline uint32_t addintoword(int i, uint32_t carry)
{
    const uint32_t v = W[i + 1] + carry + W[i];
    W[i] = v & 0xFFFF;
    return v >> 16;
}

}  // namespace

uint32_t airandom()
{
    uint32_t c = addintoword(4, 0);
    c = addintoword(3, c);
    c = addintoword(2, c);
    c = addintoword(1, c);
    addintoword(0, c);
    // Count in the low word, carrying down toward W0.
    for (int i = 5; i >= 0; i--) {
        W[i] = (W[i] + 1) & 0xFFFF;
        if (W[i] != 0)
            break;
    }
    matchstate.lastrandom = W[0];
    return W[0];
}

uint32_t getmatchrandomword()
{
    return matchstate.lastrandom;
}

int32_t calcdistance2d(int32_t p, int32_t q)
{
    // Fold the direction into the first octant of the p axis and divide the
    // larger leg by the cosine (or the other by the sine) of that angle: the
    // divisor is then at least cos 45 degrees, so the quotient stays exact to
    // the table's precision.
    const int32_t h = calcheading(q, p);
    int32_t a = h < 0 ? -h : h;
    if (a > 256)
        a = 512 - a;
    int32_t s, c;
    sincostable(a, &s, &c);
    if (a <= 128)
        return static_cast<int32_t>((static_cast<int64_t>(absu(p)) << 15) / (c / 2));
    return static_cast<int32_t>((static_cast<int64_t>(absu(q)) << 15) / (s / 2));
}
