/*
 * Checks the matrix, quaternion, projection and distance routines against identities and
 * hand-worked values. A matrix is nine numbers m, row by row, plus a translation t; vectors are
 * rows multiplied from the left, so concatmatrix(a, b) applies a first. Rounded results get a
 * tolerance, while in-place calls and copied values must match exactly. The projection test
 * depends on shared state: the view must be set before it is read or used.
 */
#include "present/maths3d.h"

#include <gtest/gtest.h>

#include <cmath>

#include "lib/gfx/project3d.h"

namespace {

void expectmatrix(const ObjectMatrix& a, const ObjectMatrix& b, float tolerance)
{
    for (int i = 0; i < 9; i++)
        EXPECT_NEAR(a.m[i], b.m[i], tolerance) << "m" << i;
    for (int i = 0; i < 3; i++)
        EXPECT_NEAR(a.t[i], b.t[i], tolerance) << "t" << i;
}

// The translation is written last because anglematrix sets t too: the zero-angle test expects it
// cleared in a matrix that was never initialised.
ObjectMatrix placed(int32_t a, int32_t b, int32_t c, float x, float y, float z)
{
    ObjectMatrix m;
    anglematrix(&m, a, b, c);
    m.t[0] = x;
    m.t[1] = y;
    m.t[2] = z;
    return m;
}

TEST(Maths3d, ZeroAnglesGiveTheIdentity)
{
    ObjectMatrix m, identity;
    anglematrix(&m, 0, 0, 0);
    identitymatrix(&identity);
    expectmatrix(m, identity, 0.0f);
    fixanglematrix(&m, 0, 0, 0);
    expectmatrix(m, identity, 0.0f);
}

TEST(Maths3d, AngleMatrixFollowsItsRows)
{
    // A quarter turn of c alone turns x into y: row 0 is (cb cc, cb sc, -sb).
    ObjectMatrix m;
    // 256 is a quarter turn, so 1024 make a full one. The vector (1, 0, 0) picks out row 0, which
    // for b of 0 and c of 90 degrees is (1 x 0, 1 x 1, 0).
    anglematrix(&m, 0, 0, 256);
    const FVector3 x{1, 0, 0};
    FVector3 out;
    rotatevector(&x, &m, &out);
    EXPECT_NEAR(out.x, 0.0f, 1e-6f);
    EXPECT_NEAR(out.y, 1.0f, 1e-6f);
    // A quarter turn of b sends x to -z.
    anglematrix(&m, 0, 256, 0);
    rotatevector(&x, &m, &out);
    EXPECT_NEAR(out.z, -1.0f, 1e-6f);
}

TEST(Maths3d, FixAngleMatrixWithoutZIsTheProductOfYAndX)
{
    FixMatrix3 rx, ry, product;
    fixrotx(&rx, 0x1234);
    fixroty(&ry, 0x2345);
    fixmatmul(&ry, &rx, &product);
    ObjectMatrix m;
    fixanglematrix(&m, 0x1234, 0x2345, 0);
    for (int i = 0; i < 9; i++)
        EXPECT_EQ(m.m[i], float(product.m[i / 3][i % 3]) / 65536.0f);
}

TEST(Maths3d, ConcatMapsByTheFirstThenTheSecond)
{
    const ObjectMatrix a = placed(100, 200, 300, 5, -6, 7);
    const ObjectMatrix b = placed(-50, 30, 900, 10, 20, 30);
    ObjectMatrix ab;
    concatmatrix(&a, &b, &ab);
    const FVector3 p{1.5f, -2.0f, 4.0f};
    FVector3 once, twice, direct;
    transformpoints(&a, 1, &p, &once);
    transformpoints(&b, 1, &once, &twice);
    transformpoints(&ab, 1, &p, &direct);
    EXPECT_NEAR(direct.x, twice.x, 1e-4f);
    EXPECT_NEAR(direct.y, twice.y, 1e-4f);
    EXPECT_NEAR(direct.z, twice.z, 1e-4f);
    // dst may be one of the inputs.
    ObjectMatrix inplace = a;
    // Overwriting an input element before its last use would spoil later ones, hence the exact
    // match asked for below.
    concatmatrix(&inplace, &b, &inplace);
    expectmatrix(inplace, ab, 0.0f);
}

TEST(Maths3d, ConcatWithNegativeZeroTranslationCopiesTheSecondsTranslation)
{
    // Adding -0 and +0 gives +0, so a computed translation could lose the sign of b's zero.
    // Equality cannot tell the two zeros apart, hence signbit.
    ObjectMatrix a = placed(100, 200, 300, -0.0f, -0.0f, -0.0f);
    const ObjectMatrix b = placed(0, 0, 0, -0.0f, 3.0f, 0.0f);
    ObjectMatrix ab;
    concatmatrix(&a, &b, &ab);
    // Copied, not computed: the signs of b's zeros survive.
    EXPECT_TRUE(std::signbit(ab.t[0]));
    EXPECT_EQ(ab.t[1], 3.0f);
    EXPECT_FALSE(std::signbit(ab.t[2]));
}

TEST(Maths3d, InverseTimesMatrixIsTheIdentity)
{
    const ObjectMatrix cases[] = {
        placed(0, 0, 0, 0, 0, 0),
        placed(100, 200, 300, 5, -6, 7),
        placed(511, -300, 17, -1000, 250, 4000),
    };
    ObjectMatrix identity;
    identitymatrix(&identity);
    for (ObjectMatrix m : cases) {
        m.m[0] *= 2.0f;   // not only rotations
        m.m[4] *= 0.5f;
        ObjectMatrix inverse, product;
        EXPECT_EQ(invertmatrix(&m, &inverse), 1);
        concatmatrix(&inverse, &m, &product);
        // The translation reaches 4000, where neighbouring floats are about 0.00024 apart, so the
        // whole matrix gets a wider tolerance than the 3 by 3 part checked in the other order
        // below.
        expectmatrix(product, identity, 1e-3f);
        rotmul(&m, &inverse, &product);
        for (int i = 0; i < 9; i++)
            EXPECT_NEAR(product.m[i], identity.m[i], 1e-5f);
    }
}

TEST(Maths3d, SingularMatrixHasNoInverse)
{
    ObjectMatrix m = placed(0, 0, 0, 1, 2, 3), inverse;
    // A zero row makes the determinant 0. The call then returns 0 but still writes a result, the
    // identity, without the translation 1, 2, 3.
    m.m[0] = m.m[1] = m.m[2] = 0.0f;
    EXPECT_EQ(invertmatrix(&m, &inverse), 0);
    ObjectMatrix identity;
    identitymatrix(&identity);
    expectmatrix(inverse, identity, 0.0f);
}

TEST(Maths3d, QuaternionPivotMatrix)
{
    const ObjectMatrix parent = placed(0, 0, 0, 10, 20, 30);
    const FVector3 pivot{1, 2, 3};
    ObjectMatrix m;
    // The identity quaternion (and the all-zero pose) only moves by the pivot.
    for (int32_t w : {65536, 0}) {
        // w of 65536 is 1 in 16.16 fixed point. The parent does not rotate, so the pivot is simply
        // added: 10 + 1, 20 + 2, 30 + 3.
        quatpivotmatrix(&m, &parent, 0, 0, 0, w, &pivot);
        const ObjectMatrix expect = placed(0, 0, 0, 11, 22, 33);
        expectmatrix(m, expect, 0.0f);
    }
    // A half turn about y: (0, sin 90, 0, cos 90).
    quatpivotmatrix(&m, &parent, 0, 65536, 0, 0, &pivot);
    const FVector3 x{1, 0, 0};
    FVector3 out;
    rotatevector(&x, &m, &out);
    EXPECT_NEAR(out.x, -1.0f, 1e-6f);
}

TEST(Maths3d, TransformPointsMayWorkInPlace)
{
    const ObjectMatrix m = placed(40, 80, 120, 1, 2, 3);
    FVector3 points[3] = {{1, 0, 0}, {0, 1, 0}, {2, 3, 4}};
    FVector3 copy[3];
    transformpoints(&m, 3, points, copy);
    transformpoints(&m, 3, points, points);
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(points[i].x, copy[i].x);
        EXPECT_EQ(points[i].y, copy[i].y);
        EXPECT_EQ(points[i].z, copy[i].z);
    }
}

TEST(Maths3d, ProjectionThroughTheIntegerView)
{
    setvieworigin(0, 0);
    // Angles here are 65536 to the turn, 8192 being an eighth, unlike the 1024 of anglematrix.
    setviewsize(8192, 0, 640, 480);   // 45 degrees: scale x = half width
    IntView view;
    getintview(&view);
    ASSERT_LT(view.yscale, 0);
    ObjectMatrix identity;
    identitymatrix(&identity);
    const FVector3 points[] = {{10, 20, 100}, {5, 5, 0}, {1, 1, -3}};
    ScreenPoint screen[3], again[3];
    FVector3 camera[3];
    transformproject(&identity, 3, points, screen, camera);
    EXPECT_FLOAT_EQ(screen[0].x, float(view.centrex) + float(view.xscale) * 0.1f);
    EXPECT_FLOAT_EQ(screen[0].y, float(view.centrey) + float(view.yscale) * 0.2f);
    EXPECT_LT(screen[0].y, float(view.centrey));   // up the screen
    for (int i : {1, 2}) {
        // Points at depth 0 or behind the camera have no usable quotient; both coordinates become
        // 2 to the 27th, which a float holds exactly.
        EXPECT_EQ(screen[i].x, 134217728.0f);
        EXPECT_EQ(screen[i].y, 134217728.0f);
    }
    projectpoints(3, camera, again);
    EXPECT_NEAR(again[0].x, screen[0].x, 1e-3f);
    EXPECT_NEAR(again[0].y, screen[0].y, 1e-3f);
    EXPECT_EQ(again[1].x, PROJECT_BEHIND);
}

// The result is the larger difference plus the smaller, less half the smaller, in whole numbers: 3
// and 7 give 7 + 3 - 1 = 9, and 5 and 5 give 5 + 5 - 2 = 8.
TEST(Maths3d, FlatDistance)
{
    const struct {
        FVector3 a, b;
        float expect;
    } cases[] = {
        {{0, 0, 0}, {10, 5, -4}, 12},      // 10 + 4 - 2
        {{0, 0, 0}, {-3.9f, 0, 7.9f}, 9},  // truncated to 3 and 7
        {{1, 0, 1}, {1, 99, 1}, 0},        // height does not count
        {{0, 0, 0}, {5, 0, 5}, 8},
    };
    for (const auto& c : cases) {
        float out = -1;
        flatdistance(&c.a, &c.b, &out);
        EXPECT_EQ(out, c.expect);
    }
}

}  // namespace
