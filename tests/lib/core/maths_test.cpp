// The maths library: tables rebuilt here from their definitions, the
// trigonometry against the true functions, the square root against an exact
// one, the 64-bit helpers against native wide arithmetic, the float helpers
// and fixed vectors of the random generator.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "lib/core/maths.h"

namespace {

constexpr long double PI = 3.141592653589793238462643383279502884L;

// The quarter-wave sine table as defined: floor(65536 sin(k pi / 512)), four
// entries one lower, 256 exactly 65536.
std::vector<int32_t> referencesine()
{
    std::vector<int32_t> t(257);
    for (int k = 0; k <= 256; k++)
        t[k] = static_cast<int32_t>(std::floor(65536.0L * std::sin(k * PI / 512.0L)));
    for (int k : {105, 142, 144, 222})
        t[k] -= 1;
    t[256] = 65536;
    return t;
}

int64_t join(Word64 v)
{
    return static_cast<int64_t>((static_cast<uint64_t>(v.hi) << 32) | v.lo);
}

Word64 split(int64_t v)
{
    const uint64_t u = static_cast<uint64_t>(v);
    return Word64{static_cast<uint32_t>(u), static_cast<uint32_t>(u >> 32)};
}

// The exact integer square root, found without the library's tables.
uint32_t exactroot(uint64_t n)
{
    uint64_t r = static_cast<uint64_t>(std::sqrt(static_cast<long double>(n)));
    while (r * r > n)
        r--;
    while ((r + 1) * (r + 1) <= n)
        r++;
    return static_cast<uint32_t>(r);
}

TEST(Maths, SineTableByQuadrant)
{
    const std::vector<int32_t> t = referencesine();
    // The four entries one below the floor, as the table has always had them.
    EXPECT_EQ(t[105], 39361);
    EXPECT_EQ(t[142], 50145);
    EXPECT_EQ(t[144], 50659);
    EXPECT_EQ(t[222], 64114);
    for (int i = 0; i < 1024; i++) {
        const int j = i & 0xFF;
        int32_t es, ec;
        switch (i >> 8) {
        case 0: es = t[j]; ec = t[256 - j]; break;
        case 1: es = t[256 - j]; ec = -t[j]; break;
        case 2: es = -t[j]; ec = -t[256 - j]; break;
        default: es = -t[256 - j]; ec = t[j]; break;
        }
        // Headings outside 0..1023 wrap, both ways.
        for (int32_t angle : {i, i + 1024, i - 1024, i - 4096}) {
            int32_t s = 7, c = 7;
            sincostable(angle, &s, &c);
            ASSERT_EQ(s, es) << angle;
            ASSERT_EQ(c, ec) << angle;
        }
    }
}

TEST(Maths, FixSinCosEdges)
{
    struct Case { int32_t angle, sine, cosine; };
    const Case cases[] = {
        {0, 0, 65536}, {16384, 65536, 0}, {32768, 0, -65536}, {49152, -65536, 0},
        {65536, 0, 65536}, {-16384, -65536, 0}, {0x10000 + 16384, 65536, 0},
    };
    for (const Case& c : cases) {
        int32_t s = 7, co = 7;
        fixsincos(c.angle, &s, &co);
        EXPECT_EQ(s, c.sine) << c.angle;
        EXPECT_EQ(co, c.cosine) << c.angle;
    }
}

TEST(Maths, FixSinCosInterpolates)
{
    const std::vector<int32_t> t = referencesine();
    for (int32_t a = 0; a < 65536; a++) {
        // The definition: the table value at a >> 6, corrected by the rest of
        // the angle in radians x 2^23.
        const int i = a >> 6, j = i & 0xFF;
        int32_t ts, tc;
        switch (i >> 8) {
        case 0: ts = t[j]; tc = t[256 - j]; break;
        case 1: ts = t[256 - j]; tc = -t[j]; break;
        case 2: ts = -t[j]; tc = -t[256 - j]; break;
        default: ts = -t[256 - j]; tc = t[j]; break;
        }
        const int64_t d = static_cast<int64_t>(a & 0x3F) * 411774 / 512;
        const int32_t es = ts + static_cast<int32_t>(std::floor((tc >> 2) * d / 2097152.0L));
        const int32_t ec = tc - static_cast<int32_t>(std::floor((ts >> 2) * d / 2097152.0L));
        int32_t s, c;
        fixsincos(a, &s, &c);
        ASSERT_EQ(s, es) << a;
        ASSERT_EQ(c, ec) << a;
        ASSERT_EQ(fixsin(a), s) << a;
        ASSERT_EQ(fixcos(a), c) << a;
        // And it stays close to the true values.
        const long double rad = a * 2 * PI / 65536;
        ASSERT_NEAR(s, 65536 * std::sin(rad), 4.0L) << a;
        ASSERT_NEAR(c, 65536 * std::cos(rad), 4.0L) << a;
    }
}

TEST(Maths, FixAtan2Octants)
{
    struct Case { int32_t y, x, angle; };
    const Case cases[] = {
        {0, 0, 8192}, {0, 5, 0}, {5, 0, 16384}, {0, -5, 32768}, {-5, 0, -16384},
        {3, 3, 8192}, {3, -3, 24576}, {-3, 3, -8192}, {-3, -3, -24576},
        {INT32_MIN, INT32_MIN, -24576}, {0, INT32_MIN, 32768}, {INT32_MIN, 0, -16384},
        {INT32_MAX, INT32_MAX, 8192}, {0, INT32_MAX, 0},
        // One point in each octant at a slope of 106 / 256, where the table
        // gives atan = 4095 exactly.
        {106, 256, 4095}, {256, 106, 12289}, {256, -106, 20479}, {106, -256, 28673},
        {-106, 256, -4095}, {-256, 106, -12289}, {-256, -106, -20479}, {-106, -256, -28673},
    };
    for (const Case& c : cases)
        EXPECT_EQ(fixatan2(c.y, c.x), c.angle) << c.y << "," << c.x;
}

TEST(Maths, FixAtan2TableAndAccuracy)
{
    // At y / x = k / 256 the fraction is exact and the table entry comes out
    // as it is: atan(k / 256) in 16-bit units, rounded.
    for (int k = 0; k <= 256; k++) {
        const int32_t a = static_cast<int32_t>(std::lround(std::atan(k / 256.0L) * 65536 / (2 * PI)));
        EXPECT_EQ(fixatan2(k, 256), a) << k;
        EXPECT_EQ(fixatan2(256, k), k == 256 ? 8192 : 16384 - a) << k;
    }
    // Everywhere else within a unit or so of the true angle.
    uint32_t seed = 12345;
    for (int n = 0; n < 200000; n++) {
        seed = seed * 1103515245u + 12345u;
        const int32_t y = static_cast<int32_t>(seed) >> (seed & 15);
        seed = seed * 1103515245u + 12345u;
        const int32_t x = static_cast<int32_t>(seed) >> (seed & 15);
        const long double exact = std::atan2(static_cast<long double>(y), static_cast<long double>(x)) *
                                  65536 / (2 * PI);
        long double diff = fixatan2(y, x) - exact;
        if (diff > 32768)
            diff -= 65536;
        if (diff < -32768)
            diff += 65536;
        ASSERT_LE(std::fabs(diff), 1.5L) << y << "," << x;
    }
}

TEST(Maths, FixLerp)
{
    struct Case { int32_t a, b, t, result; };
    const Case cases[] = {
        {10, 20, 0, 10}, {10, 20, 65536, 20}, {10, 20, 32768, 15},
        {0, 1, 32768, 1},      // half rounds up
        {0, -1, 32768, 0},     // -0.5 rounds up too
        {0, 3, 21845, 1},      // 0.99998
        {100, -100, 16384, 50},
        // Ends far apart: the difference does not wrap.
        {INT32_MIN, INT32_MAX, 0, INT32_MIN}, {INT32_MIN, INT32_MAX, 65536, INT32_MAX},
        {INT32_MIN, INT32_MAX, 32768, 0}, {INT32_MAX, INT32_MIN, 32768, 0},
        {-0x40000000, 0x40000000, 49152, 0x20000000},
        // t beyond 1 extrapolates.
        {0, 10, 131072, 20}, {0, 10, -65536, -10},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(fixlerp(c.a, c.b, c.t), c.result) << c.a << " " << c.b << " " << c.t;
        // The definition, in wide arithmetic: a + (b - a) t / 65536 rounded half up.
        const long double exact = c.a + (static_cast<long double>(c.b) - c.a) * c.t / 65536.0L;
        EXPECT_EQ(static_cast<long double>(c.result), std::floor(exact + 0.5L));
    }
}

TEST(Maths, RotationMatrices)
{
    FixMatrix3 m;
    fixrotx(&m, 16384);
    EXPECT_EQ(m.m[0][0], 65536);
    EXPECT_EQ(m.m[1][1], 0);
    EXPECT_EQ(m.m[1][2], 65536);
    EXPECT_EQ(m.m[2][1], -65536);
    fixroty(&m, 16384);
    EXPECT_EQ(m.m[0][2], -65536);
    EXPECT_EQ(m.m[2][0], 65536);
    EXPECT_EQ(m.m[1][1], 65536);
    fixrotz(&m, 16384);
    const FixMatrix3 z90{{{0, 65536, 0}, {-65536, 0, 0}, {0, 0, 65536}}};
    for (int r = 0; r < 3; r++)
        for (int c = 0; c < 3; c++)
            EXPECT_EQ(m.m[r][c], z90.m[r][c]) << r << c;

    // Two turns about one axis add up, within rounding.
    FixMatrix3 a, b, ab, sum;
    fixrotz(&a, 5000);
    fixrotz(&b, 7000);
    fixmatmul(&a, &b, &ab);
    fixrotz(&sum, 12000);
    for (int r = 0; r < 3; r++)
        for (int c = 0; c < 3; c++)
            EXPECT_NEAR(ab.m[r][c], sum.m[r][c], 6) << r << c;

    // The product may be written over either operand.
    FixMatrix3 x, y, expect;
    fixrotx(&x, 3000);
    fixroty(&y, 9000);
    fixmatmul(&x, &y, &expect);
    FixMatrix3 x2 = x, y2 = y;
    fixmatmul(&x2, &y, &x2);
    fixmatmul(&x, &y2, &y2);
    for (int r = 0; r < 3; r++)
        for (int c = 0; c < 3; c++) {
            EXPECT_EQ(x2.m[r][c], expect.m[r][c]);
            EXPECT_EQ(y2.m[r][c], expect.m[r][c]);
        }
}

TEST(Maths, FixMatMulRounding)
{
    // Each product is rounded half up before the sum: three halves make 3,
    // where rounding the sum once would give 2.
    const FixMatrix3 a{{{1, 1, 1}, {0, 0, 0}, {-1, 0, 0}}};
    const FixMatrix3 b{{{0x8000, 0, 0}, {0x8000, 0, 0}, {0x8000, 0, 0}}};
    FixMatrix3 d;
    fixmatmul(&a, &b, &d);
    EXPECT_EQ(d.m[0][0], 3);
    EXPECT_EQ(d.m[1][0], 0);
    EXPECT_EQ(d.m[2][0], 0);   // -0.5 rounds up to 0
    // Against the definition for a full matrix of awkward values.
    const FixMatrix3 p{{{123456, -98765, 0x7FFF0000}, {-1, 65536, 0x12345}, {-0x10000, 77, -0x7FFFFFFF}}};
    const FixMatrix3 q{{{0x8001, 3, -5}, {0x10000, -0x10000, 0x7FFF}, {9, 0x24680, -1}}};
    fixmatmul(&p, &q, &d);
    for (int r = 0; r < 3; r++)
        for (int c = 0; c < 3; c++) {
            uint32_t sum = 0;
            for (int k = 0; k < 3; k++) {
                const int64_t prod = static_cast<int64_t>(p.m[r][k]) * q.m[k][c];
                sum += static_cast<uint32_t>(
                    static_cast<int32_t>(static_cast<int64_t>(std::floor(prod / 65536.0L + 0.5L))));
            }
            EXPECT_EQ(d.m[r][c], static_cast<int32_t>(sum)) << r << c;
        }
}

TEST(Maths, IntSqrtEdges)
{
    struct Case { uint32_t n, root; };
    const Case cases[] = {
        {0, 0}, {1, 1}, {3, 1}, {4, 2}, {255, 15}, {256, 16}, {1023, 31}, {1024, 32},
        {65535, 255}, {65536, 256}, {0xFFFFFF, 4095}, {0x1000000, 4096},
        {0xFFFE0001, 65535}, {0xFFFE0000, 65534}, {0xFFFFFFFF, 65535},
    };
    for (const Case& c : cases)
        EXPECT_EQ(intsqrt(c.n), c.root) << c.n;
}

TEST(Maths, IntSqrtIsExact)
{
    // Every value below 2^24, where the table seeds and the single refining
    // step do their work.
    for (uint32_t n = 0; n < (1u << 24); n++)
        ASSERT_EQ(intsqrt(n), exactroot(n)) << n;
    // Above, both sides of every perfect square and a sweep between.
    for (uint64_t r = 4096; r <= 65535; r++) {
        const uint64_t sq = r * r;
        ASSERT_EQ(intsqrt(static_cast<uint32_t>(sq)), r);
        ASSERT_EQ(intsqrt(static_cast<uint32_t>(sq - 1)), r - 1);
        const uint64_t next = (r + 1) * (r + 1) - 1;
        ASSERT_EQ(intsqrt(static_cast<uint32_t>(next > 0xFFFFFFFF ? 0xFFFFFFFF : next)), r);
    }
    for (uint64_t n = 1u << 24; n <= 0xFFFFFFFF; n += 40009)
        ASSERT_EQ(intsqrt(static_cast<uint32_t>(n)), exactroot(n)) << n;
}

TEST(Maths, ReciprocalTable)
{
    initreciptable();
    const uint32_t* r = reciptable();
    EXPECT_EQ(r[0], 0u);
    EXPECT_EQ(r[1], 0x40000001u);
    EXPECT_EQ(r[2], 0x20000001u);
    EXPECT_EQ(r[3], 357913942u);
    EXPECT_EQ(r[1023], 1049602u);
    for (uint64_t k = 1; k < 1024; k++)
        ASSERT_EQ(r[k], (4294967296ull / (4 * k)) + 1) << k;
    // A second call keeps the table.
    initreciptable();
    EXPECT_EQ(reciptable()[1], 0x40000001u);
}

TEST(Maths, Wide64Arithmetic)
{
    const int64_t values[] = {0, 1, -1, 2, 7, -7, 65536, INT32_MAX, INT32_MIN, 0xFFFFFFFFll,
                              0x123456789ll, -0x123456789ll, INT64_MAX, INT64_MIN, 0x7FFFFFFF80000000ll};
    const uint32_t words[] = {0, 1, 2, 3, 0x8000, 0xFFFF, 0x10000, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFF};
    for (uint32_t a : words)
        for (uint32_t b : words) {
            EXPECT_EQ(static_cast<uint64_t>(join(mul32x32(a, b))), static_cast<uint64_t>(a) * b);
            const int32_t sa = static_cast<int32_t>(a), sb = static_cast<int32_t>(b);
            EXPECT_EQ(join(imul32x32(sa, sb)), static_cast<int64_t>(sa) * sb) << sa << "*" << sb;
        }
    for (int64_t a : values) {
        EXPECT_EQ(join(neg64(split(a))), static_cast<int64_t>(0 - static_cast<uint64_t>(a)));
        for (int64_t b : values)
            EXPECT_EQ(join(add64(split(a), split(b))),
                      static_cast<int64_t>(static_cast<uint64_t>(a) + static_cast<uint64_t>(b)));
        for (uint32_t n : {0u, 1u, 15u, 31u, 32u, 33u, 63u}) {
            const uint64_t u = static_cast<uint64_t>(a);
            EXPECT_EQ(static_cast<uint64_t>(join(shl64(split(a), n))), u << n) << a << "<<" << n;
            EXPECT_EQ(static_cast<uint64_t>(join(shr64(split(a), n))), u >> n) << a << ">>" << n;
            EXPECT_EQ(join(sar64(split(a), n)), a >> n) << a << ">>" << n;
        }
    }
    struct Widen { int32_t v; uint32_t n; int64_t result; };
    const Widen widens[] = {{-1, 32, -0x100000000ll}, {0x40000000, 2, 0x100000000ll},
                            {INT32_MIN, 32, INT64_MIN}, {5, 0, 5}, {-3, 1, -6}};
    for (const Widen& w : widens)
        EXPECT_EQ(join(widen32(w.v, w.n)), w.result) << w.v << "<<" << w.n;
}

TEST(Maths, Wide64Division)
{
    struct U { uint64_t n; uint32_t d, q, r; };
    const U us[] = {
        {100, 7, 14, 2}, {0xFFFFFFFEFFFFFFFFull, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFE},
        {0x100000000ull, 2, 0x80000000u, 0}, {0x12345678ull << 16, 0x10000, 0x12345678u, 0},
        // The quotient does not fit (high word not below the divisor), or the
        // divisor is 0: the largest quotient, the true remainder.
        {0x100000000ull, 1, 0xFFFFFFFF, 0}, {0x500000003ull, 5, 0xFFFFFFFF, 3},
        {12345, 0, 0xFFFFFFFF, 0},
    };
    for (const U& u : us) {
        const Word64 n{static_cast<uint32_t>(u.n), static_cast<uint32_t>(u.n >> 32)};
        EXPECT_EQ(udiv64by32(n, u.d), u.q) << u.n << "/" << u.d;
        EXPECT_EQ(umod64by32(n, u.d), u.r) << u.n << "%" << u.d;
    }
    struct S { int64_t n; int32_t d, q, r; };
    const S ss[] = {
        {7, 2, 3, 1}, {-7, 2, -3, -1}, {7, -2, -3, 1}, {-7, -2, 3, -1},
        {-0x100000000ll, 2, INT32_MIN, 0}, {0x7FFFFFFF00000000ll, INT32_MAX, INT32_MAX, 0},
        {INT64_MIN, -1, INT32_MAX, 0}, {0x100000000ll, 1, INT32_MAX, 0},
        {-0x100000001ll, 1, INT32_MIN, 0}, {5, 0, INT32_MAX, 0}, {-5, 0, INT32_MIN, 0},
    };
    for (const S& s : ss) {
        EXPECT_EQ(idiv64by32(split(s.n), s.d), s.q) << s.n << "/" << s.d;
        EXPECT_EQ(imod64by32(split(s.n), s.d), s.r) << s.n << "%" << s.d;
    }
    // In range, the remainder is the dividend less quotient x divisor.
    for (const S& s : ss) {
        if (s.d == 0)
            continue;
        const __int128 q = static_cast<__int128>(s.n) / s.d;
        if (q >= INT32_MIN && q <= INT32_MAX) {
            EXPECT_EQ(q, s.q) << s.n << "/" << s.d;
            EXPECT_EQ(s.n - static_cast<int64_t>(s.q) * s.d, s.r) << s.n << "/" << s.d;
        }
    }
}

TEST(Maths, FixDivMod)
{
    struct Case { int32_t a, b, q, r; };
    const Case cases[] = {
        {1, 2, 0x8000, 0}, {1, 3, 21845, 1}, {-1, 3, -21845, -1}, {1, -3, -21845, 1},
        {-7, 2, -0x38000, 0}, {0x30000, 0x20000, 0x18000, 0}, {5, 7, 46811, 3}, {0, 5, 0, 0},
        // Out of range or no divisor: clamped by the sign of the true quotient.
        {0x7FFF0000, 1, INT32_MAX, 0}, {INT32_MIN, -1, INT32_MAX, 0}, {INT32_MIN, 1, INT32_MIN, 0},
        {1, 0, INT32_MAX, 0}, {-1, 0, INT32_MIN, 0}, {0, 0, INT32_MAX, 0},
        {0x7FFF, 1, 0x7FFF0000, 0}, {-0x8000, 1, INT32_MIN, 0},
    };
    for (const Case& c : cases) {
        int32_t rem = 99;
        EXPECT_EQ(fixdivmod(c.a, c.b, &rem), c.q) << c.a << "/" << c.b;
        EXPECT_EQ(rem, c.r) << c.a << "/" << c.b;
    }
}

TEST(Maths, FloatVectors)
{
    const FVector3 a[2] = {{3, 4, 12}, {1, 1, 1}};
    const FVector3 b[2] = {{1, 2, 3}, {-1, 0, 5}};
    FVector3 d[2];
    subvectors(2, d, a, b);
    EXPECT_FLOAT_EQ(d[0].x, 2);
    EXPECT_FLOAT_EQ(d[0].z, 9);
    EXPECT_FLOAT_EQ(d[1].x, 2);
    EXPECT_FLOAT_EQ(d[1].z, -4);
    scalevectors(2, a, 0.5f, d);
    EXPECT_FLOAT_EQ(d[0].y, 2);
    EXPECT_FLOAT_EQ(d[1].z, 0.5f);
    EXPECT_FLOAT_EQ(vectorlength(&a[0]), 13);
    const FVector3 o{1, 1, 1}, p{4, 5, 13};
    EXPECT_FLOAT_EQ(vectordistance(&o, &p), 13);

    struct Angle { FVector3 u, v; float turns; };
    const Angle angles[] = {
        {{1, 0, 0}, {0, 3, 0}, 0.25f},
        {{1, 0, 0}, {-2, 0, 0}, 0.5f},
        {{1, 1, 0}, {1, 0, 0}, 0.125f},
        // Parallel vectors whose normalised dot product rounds past 1.
        {{0.1f, 0.2f, 0.3f}, {0.3f, 0.6f, 0.9f}, 0.0f},
        {{0.1f, 0.2f, 0.3f}, {-0.3f, -0.6f, -0.9f}, 0.5f},
        // A zero vector has no direction.
        {{0, 0, 0}, {1, 2, 3}, 0.0f},
    };
    for (const Angle& c : angles) {
        const float t = vectorangle(&c.u, &c.v);
        EXPECT_FALSE(std::isnan(t));
        EXPECT_NEAR(t, c.turns, 1e-3f);
    }
}

TEST(Maths, FloatScalars)
{
    EXPECT_FLOAT_EQ(floatmul(1.5f, -4), -6);
    EXPECT_FLOAT_EQ(floatdiv(1, 8), 0.125f);
    EXPECT_FLOAT_EQ(floatrecip(4), 0.25f);
    EXPECT_FLOAT_EQ(floatsqrt(2.25f), 1.5f);
    struct Turn { float turns, sine, cosine; };
    const Turn turns[] = {{0, 0, 1}, {0.25f, 1, 0}, {0.5f, 0, -1}, {-0.25f, -1, 0}, {1.0f / 12, 0.5f, 0.8660254f}};
    for (const Turn& t : turns) {
        EXPECT_NEAR(floatsinturns(t.turns), t.sine, 1e-5f) << t.turns;
        EXPECT_NEAR(floatcosturns(t.turns), t.cosine, 1e-5f) << t.turns;
        float s, c;
        floatsincosturns(t.turns, &s, &c);
        EXPECT_EQ(s, floatsinturns(t.turns));
        EXPECT_EQ(c, floatcosturns(t.turns));
    }
    EXPECT_NEAR(floattan(0.125f), 1, 1e-5f);
    EXPECT_NEAR(atan2turns(1, 0), 0.25f, 1e-6f);
    EXPECT_NEAR(atan2turns(0, -1), 0.5f, 1e-6f);
    EXPECT_NEAR(atan2turns(-1, 1), -0.125f, 1e-6f);
}

TEST(Maths, FloatMatrices)
{
    const FMatrix3 a{{{1, 2, 3}, {4, 5, 6}, {7, 8, 10}}};
    const FMatrix3 b{{{0, 1, 0}, {-1, 0, 0}, {0, 0, 2}}};
    FMatrix3 expect;
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++)
            expect.m[i][j] = a.m[i][0] * b.m[0][j] + a.m[i][1] * b.m[1][j] + a.m[i][2] * b.m[2][j];
    FMatrix3 d, a2 = a, b2 = b;
    fmatmul3(&a, &b, &d);
    fmatmul3(&a2, &b, &a2);   // over the left operand
    fmatmul3(&a, &b2, &b2);   // over the right one
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++) {
            EXPECT_EQ(d.m[i][j], expect.m[i][j]);
            EXPECT_EQ(a2.m[i][j], expect.m[i][j]);
            EXPECT_EQ(b2.m[i][j], expect.m[i][j]);
        }

    // Row vectors: (1, 0, 0) picks the first row, (0, 0, 1) the third.
    const FVector3 src[2] = {{1, 0, 0}, {0, 0, 1}};
    FVector3 out[2];
    rotatevectors(2, src, &a, out);
    EXPECT_FLOAT_EQ(out[0].x, 1);
    EXPECT_FLOAT_EQ(out[0].z, 3);
    EXPECT_FLOAT_EQ(out[1].y, 8);
    const FVector3 move{100, 200, 300};
    transformvectors(2, &move, src, &a, out);
    EXPECT_FLOAT_EQ(out[0].y, 202);
    EXPECT_FLOAT_EQ(out[1].z, 310);

    FMatrix4 m4;
    std::fill(&m4.m[0][0], &m4.m[0][0] + 16, 9.0f);
    fmat3to4(&a, &m4);
    const FMatrix4 want{{{1, 2, 3, 0}, {4, 5, 6, 0}, {7, 8, 10, 0}, {0, 0, 0, 1}}};
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++)
            EXPECT_EQ(m4.m[i][j], want.m[i][j]) << i << j;
    fmat3to4t(&a, &move, &m4);
    EXPECT_EQ(m4.m[3][0], 100);
    EXPECT_EQ(m4.m[3][1], 200);
    EXPECT_EQ(m4.m[3][2], 300);
    EXPECT_EQ(m4.m[3][3], 1);
    EXPECT_EQ(m4.m[2][3], 0);
    EXPECT_EQ(m4.m[1][1], 5);
}

TEST(Maths, RandomFixedVectors)
{
    // Sequences of the generator with its carry chain as pinned in the code;
    // the last seed puts the counter at 0xFFFFFFFF, so the first step carries
    // it into w4.
    struct Vector { uint32_t seed; uint32_t values[6]; };
    const Vector vectors[] = {
        {0, {0x559a51ed, 0x274ea7f4, 0xe827f7dd, 0x76b6562b, 0x7f1b3fdd, 0xeae8d5d6}},
        {0x12345678, {0xc2d458bc, 0xa599bfcb, 0xe39ae21d, 0x6c78e53c, 0x6aa05e01, 0xc55ce271}},
        {3u << 25, {0x799a51ed, 0xa54ea7f5, 0x3827f7de, 0x6ab6562e, 0x671b3fe2, 0xbee8d5e0}},
        {0x9020C49B, {0xb65eed8e, 0xf9fec8ab, 0x6f52f9c8, 0x66d71a80, 0x5f5cc88c, 0x060ba5c8}},
    };
    for (const Vector& v : vectors) {
        seedrandom(v.seed);
        for (uint32_t want : v.values)
            EXPECT_EQ(librandom(), want) << std::hex << v.seed;
    }
}

TEST(Maths, RandomFloatFollowsGenerator)
{
    seedrandom(77);
    std::vector<uint32_t> raw;
    for (int i = 0; i < 1000; i++)
        raw.push_back(librandom());
    seedrandom(77);
    for (uint32_t r : raw) {
        const float f = randomfloat();
        EXPECT_GE(f, 0.0f);
        EXPECT_LT(f, 1.0f);
        EXPECT_EQ(f, static_cast<float>(r & 0xFFFF) / 65536.0f);
    }
}

} // namespace
