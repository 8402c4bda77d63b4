// Fixed-point maths, the ground-plane helpers and the match random generator.
#include <gtest/gtest.h>
#include <cmath>
#include "lib/core/maths.h"
#include "match/fixmath.h"
#include "match/matchstate.h"

namespace {

TEST(FixMath, CalcHeadingCases)
{
    struct Case { int32_t dx, dz, heading; };
    const Case cases[] = {
        {0, 1, 0}, {1, 0, 256}, {0, -1, 512}, {-1, 0, -256}, {-1, -1000, -512},
        {100, 37, 198}, {100, -37, 314}, {1, 1, 128}, {-1, -1, -384}, {0, 0, 128},
        // One case in each remaining octant.
        {37, 100, 58}, {37, -100, 454}, {-37, 100, -58}, {-100, 37, -198},
        {-37, -100, -454}, {-100, -37, -314},
        // Extremes of the range do not overflow.
        {INT32_MIN, 0, -256}, {0, INT32_MIN, 512}, {INT32_MAX, INT32_MAX, 128},
    };
    for (const Case& c : cases)
        EXPECT_EQ(calcheading(c.dx, c.dz), c.heading) << c.dx << "," << c.dz;
}

// The heading from the rounded atan table index and the octant worked out
// step by step, against the one-read table over ratios on both sides of
// every quotient step, in all eight octants, for narrow and wide magnitudes.
TEST(FixMath, CalcHeadingMatchesOctantArithmetic)
{
    auto reference = [](int64_t dx, int64_t dz) {
        const uint64_t ax = static_cast<uint64_t>(dx < 0 ? -dx : dx), az = static_cast<uint64_t>(dz < 0 ? -dz : dz);
        const bool swapped = ax > az;
        const uint64_t small = swapped ? az : ax, large = swapped ? ax : az;
        const int32_t t = large == 0 ? 128 : HEADINGATAN[((small << 9) / large + 1) >> 1];
        const int32_t fromz = swapped ? 256 - t : t;
        const int32_t side = dx < 0 ? -fromz : fromz;
        return dz < 0 ? (dx < 0 ? -512 : 512) - side : side;
    };
    for (const int64_t large : {int64_t{1}, int64_t{3}, int64_t{1000}, int64_t{7919}, int64_t{(1 << 23) - 1},
                                int64_t{(1 << 23) + 7}, int64_t{1'000'000'007}, int64_t{2'147'483'647},
                                int64_t{2'147'483'648}}) {
        for (int64_t k = 0; k <= 512; ++k) {
            const int64_t step = k * large / 512;
            for (const int64_t small : {step - 1, step, step + 1}) {
                if (small < 0 || small > large)
                    continue;
                for (int code = 0; code < 8; ++code) {
                    const int64_t a = code & 1 ? large : small, b = code & 1 ? small : large;
                    const int64_t dx = code & 2 ? -a : a, dz = code & 4 ? -b : b;
                    if (dx < INT32_MIN || dx > INT32_MAX || dz < INT32_MIN || dz > INT32_MAX)
                        continue;
                    ASSERT_EQ(calcheading(static_cast<int32_t>(dx), static_cast<int32_t>(dz)), reference(dx, dz))
                        << dx << "," << dz;
                }
            }
        }
    }
}

TEST(FixMath, ApproxLength)
{
    EXPECT_EQ(calcapproxlength(3, 4), 6);
    EXPECT_EQ(calcapproxlength(4, 4), 6);
    EXPECT_EQ(calcapproxlength(-5, 0), 5);
    EXPECT_EQ(calcapproxlength(-4, 3), 6);
}

TEST(FixMath, MulAndDivRounding)
{
    struct Case { int32_t a, b, product; };
    const Case muls[] = {
        {0x18000, 0x18000, 0x24000},   // 1.5 x 1.5
        {1, 0x8000, 1},                // 0.5 rounds up
        {-1, 0x8000, 0},               // -0.5 rounds up to 0
        {-0x18000, 0x18000, -0x24000},
        {3, 0x8000, 2},                // 1.5 up
        {-3, 0x8000, -1},              // -1.5 up
        {0x7FFF0000, 0x20000, static_cast<int32_t>(0xFFFE0000u)},   // wraps to 32 bits
        {INT32_MIN, INT32_MIN, 0},     // the largest product: 2^46, wrapped
        {INT32_MIN, 0x7FFF, -0x3FFF8000},   // the most negative value, exact
        {-0x7FFF, 0x7FFF, -0x3FFF},    // a hair below a negative whole number
    };
    for (const Case& c : muls)
        EXPECT_EQ(fxmul(c.a, c.b), c.product) << c.a << "*" << c.b;

    const Case divs[] = {
        {-0x10000, 0x30000, -21845},   // truncated toward zero
        {0x10000, 0x30000, 21845},
        {0x10000, -0x30000, -21845},
        {0x30000, 0x20000, 0x18000},
        {7, 2, 0x38000},
        {-7, 2, -0x38000},
        {0x10000, 0, INT32_MAX},       // no trap on a zero divisor
        {-0x10000, 0, INT32_MIN},
        {0, 0, 0},
        {INT32_MIN, -1, 0},            // the quotient wraps
    };
    for (const Case& c : divs)
        EXPECT_EQ(fxdiv(c.a, c.b), c.product) << c.a << "/" << c.b;
}

TEST(FixMath, SquareRoot)
{
    EXPECT_EQ(fxsqrt(0), 0);
    EXPECT_EQ(fxsqrt(0x10000), 66080);
    EXPECT_EQ(fxsqrt(0x40000), 132160);
    EXPECT_EQ(fxsqrt(100 << 16), 650772);
    // The bounds the vector length works with.
    EXPECT_EQ(fxsqrt(static_cast<uint32_t>(fxdiv(0x7FFF0000, 0x30000))), 6800607);
    EXPECT_EQ(fxsqrt(0x7FFF0000), 11930162);
    // The lowest and highest octave stay close to the true root.
    for (uint32_t x : {1u, 2u, 3u, 0x80000000u, 0xFFFFFFFFu}) {
        const double exact = std::sqrt(static_cast<double>(x) / 65536.0) * 65536.0;
        EXPECT_NEAR(fxsqrt(x), exact, exact * 0.04 + 2) << x;
    }
}

TEST(FixMath, PlatformSineAndRoot)
{
    struct Case { int32_t heading, sine, cosine; };
    const Case cases[] = {{0, 0, 65536}, {256, 65536, 0}, {512, 0, -65536}, {768, -65536, 0},
                          {-256, -65536, 0}, {1024 + 256, 65536, 0}, {105, 39361, 50660 - 1}};
    for (const Case& c : cases) {
        int32_t s = 1, co = 1;
        sincostable(c.heading, &s, &co);
        EXPECT_EQ(s, c.sine) << c.heading;
        if (c.heading != 105) {
            EXPECT_EQ(co, c.cosine) << c.heading;
        }
    }
    for (auto [n, r] : {std::pair{0u, 0u}, {15u, 3u}, {16u, 4u}, {65535u, 255u}, {65536u, 256u},
                        {0xFFFFFFFFu, 65535u}, {1u << 24, 4096u}})
        EXPECT_EQ(intsqrt(n), r) << n;
}

TEST(FixMath, GroundFunctions)
{
    const PitchVector a{10, 99, 20}, b{40, -5, 60};
    TargetVector t{-1, -1, -1, -1};
    EXPECT_EQ(calcdistance(&a, &b, &t), 55);   // 40 + 30 - 15
    EXPECT_EQ(t.dx, 30);
    EXPECT_EQ(t.dz, 40);
    EXPECT_EQ(t.heading, -1);   // untouched

    TargetVector r{-1, -1, -1, -1};
    EXPECT_EQ(calcrange(&a, &b, &r), calcheading(30, 40));
    EXPECT_EQ(r.distance, 55);

    TargetVector br{-1, -1, -1, -1};
    calcbearing(&a, &b, &br);
    EXPECT_EQ(br.distance, -1);
    EXPECT_EQ(br.heading, r.heading);

    TargetVector ex{-1, -1, -1, -1};
    EXPECT_NEAR(calcdistanceexact(&a, &b, &ex), 50, 1);
    EXPECT_EQ(ex.heading, -1);

    PitchVector p{0, 7, 0};
    calcpointahead(&a, &p, 100, 256);
    EXPECT_EQ(p.x, 110);
    EXPECT_EQ(p.z, 20);
    EXPECT_EQ(p.y, 7);
    calcpointbehind(&a, &p, 100, 0);
    EXPECT_EQ(p.x, 10);
    EXPECT_EQ(p.z, -80);

    TargetVector polar{};
    calcpolar(200, 512, &polar);
    EXPECT_EQ(polar.distance, 200);
    EXPECT_EQ(polar.dx, 0);
    EXPECT_EQ(polar.dz, -200);
    EXPECT_EQ(polar.heading, 512);

    DistanceVector3 d{};
    const PitchVector o{0, 0, 0}, q{3, 4, 12};
    calcdistance3d(&o, &q, &d);
    EXPECT_EQ(d.length, 13);
    EXPECT_EQ(d.dy, 4);
}

TEST(FixMath, GroundLength)
{
    // Exact on the axes (either sign, either argument), 0 at the origin, and
    // within the heading's grain elsewhere (a 1024th of a turn: at most 0.3 %
    // of the length), including 16.16 inputs that would overflow a 32-bit
    // product.
    struct Case { int32_t p, q, length, tolerance; };
    const Case cases[] = {
        {0, 0, 0, 0}, {500, 0, 500, 0}, {-500, 0, 500, 0}, {0, 500, 500, 0}, {0, -500, 500, 0},
        {300, 400, 500, 1}, {-400, 300, 500, 1}, {1000, 1000, 1414, 1}, {1, 1, 1, 0},
        {3 << 16, 4 << 16, 5 << 16, 1000}, {0, 2000 << 16, 2000 << 16, 0},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(calcdistance2d(c.p, c.q), c.length, c.tolerance) << c.p << "," << c.q;
}

TEST(FixMath, Intersect)
{
    const PitchVector p{0, 0, 0}, q{5, 9, -3};
    PitchVector out{-1, -1, -1};
    // Along x through the origin and along z through x = 5: they cross at (5, 0).
    ASSERT_EQ(calcintersect(&p, FX_ONE, 0, &q, 0, FX_ONE, &out), 1);
    EXPECT_EQ(out.x, 5);
    EXPECT_EQ(out.y, 0);
    EXPECT_EQ(out.z, 0);

    PitchVector untouched{-1, -1, -1};
    EXPECT_EQ(calcintersect(&p, FX_ONE, 0, &q, 2 * FX_ONE, 0, &untouched), 0);
    EXPECT_EQ(untouched.x, -1);
    EXPECT_EQ(untouched.z, -1);
}

TEST(FixMath, VectorsAndNormalise)
{
    const PitchVector x{FX_ONE, 0, 0}, y{0, FX_ONE, 0};
    PitchVector c{};
    fxcross(&x, &y, &c);
    EXPECT_EQ(c.z, FX_ONE);
    EXPECT_EQ(fxdot(&x, &y), 0);

    // The zero vector stays zero instead of doubling for ever.
    const PitchVector zero{0, 0, 0};
    PitchVector n{1, 2, 3};
    fxnormalise(&zero, &n);
    EXPECT_EQ(n.x, 0);
    EXPECT_EQ(n.y, 0);
    EXPECT_EQ(n.z, 0);

    // Tiny and huge vectors come out near unit length; src may be dst.
    for (PitchVector v : {PitchVector{3, 0, 4}, PitchVector{300 << 16, 0, -(400 << 16)},
                          PitchVector{-(1 << 10), 1 << 9, 0}}) {
        fxnormalise(&v, &v);
        EXPECT_NEAR(std::sqrt(double(v.x) * v.x + double(v.y) * v.y + double(v.z) * v.z), 65536.0, 1200.0);
    }
    // A long vector is halved before squaring: still about its length.
    const PitchVector big{200 << 16, 0, 0};
    EXPECT_NEAR(fxlength(&big), 200 << 16, (200 << 16) / 50);
}

TEST(FixMath, RayCylinder)
{
    const PitchVector axispoint{0, 0, 0}, axis{0, FX_ONE, 0}, alongx{FX_ONE, 0, 0};
    int32_t tnear = 1, tfar = 1;
    PitchVector normal{7, 7, 7};

    // Hit: from x = -5 along +x at a cylinder of radius 1 around the y axis,
    // its axis point well below the hit so that the foot point is clear.
    const PitchVector from{-5 * FX_ONE, 0, 0}, below{0, -3 * FX_ONE, 0};
    ASSERT_EQ(fxraycylinder(&from, &alongx, &below, &axis, FX_ONE, &tnear, &tfar, &normal), 1);
    EXPECT_NEAR(tnear, 4 * FX_ONE, FX_ONE / 10);   // the roots are approximate
    EXPECT_NEAR(tfar, 6 * FX_ONE, FX_ONE / 10);
    EXPECT_NEAR(tfar - tnear, 2 * FX_ONE, FX_ONE / 20);
    EXPECT_LT(normal.x, -62000);                    // facing back along the ray
    EXPECT_LT(std::abs(normal.y), 8000);
    EXPECT_EQ(normal.z, 0);

    // Miss: the ray passes 3 units from the axis; nothing is written.
    const PitchVector wide{-5 * FX_ONE, 0, 3 * FX_ONE};
    tnear = tfar = 1;
    normal = {7, 7, 7};
    EXPECT_EQ(fxraycylinder(&wide, &alongx, &axispoint, &axis, FX_ONE, &tnear, &tfar, &normal), 0);
    EXPECT_EQ(tnear, 1);
    EXPECT_EQ(normal.x, 7);

    // Parallel to the axis: inside hits, outside misses; both write the outputs.
    const PitchVector inside{FX_ONE / 2, -5 * FX_ONE, 0}, outside{3 * FX_ONE, -5 * FX_ONE, 0};
    EXPECT_EQ(fxraycylinder(&inside, &axis, &axispoint, &axis, FX_ONE, &tnear, &tfar, &normal), 1);
    EXPECT_EQ(tnear, static_cast<int32_t>(0x80010000u));
    EXPECT_EQ(tfar, 0x7FFF0000);
    EXPECT_EQ(normal.y, -FX_ONE);
    tnear = 1;
    EXPECT_EQ(fxraycylinder(&outside, &axis, &axispoint, &axis, FX_ONE, &tnear, &tfar, &normal), 0);
    EXPECT_EQ(tnear, static_cast<int32_t>(0x80010000u));
}

TEST(MatchRandom, SequenceFromSeed)
{
    airandomseed(0);
    EXPECT_EQ(airandom(), 512u);
    EXPECT_EQ(matchstate.lastrandom, 512u);

    const uint32_t seven[] = {18432, 52005, 46911, 11708, 21071};
    for (int run = 0; run < 2; run++) {   // reseeding restarts the sequence
        airandomseed(7);
        for (uint32_t v : seven)
            EXPECT_EQ(airandom(), v);
    }

    // A long run is the same every time and stays within 16 bits.
    uint32_t first[1000];
    airandomseed(12345);
    for (uint32_t& v : first) {
        v = airandom();
        ASSERT_LT(v, 0x10000u);
    }
    airandomseed(12345);
    for (uint32_t v : first)
        ASSERT_EQ(airandom(), v);
}

} // namespace
