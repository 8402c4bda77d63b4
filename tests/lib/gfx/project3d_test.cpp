#include "lib/gfx/project3d.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "lib/gfx/rowspace.h"

namespace {

struct ProjRecord {
    float x, y, depth, w;
};

class Projection : public ::testing::Test {
protected:
    void SetUp() override { setviewfov(0, 0, 640, 480, 1.0f, 45000.0f, 0.125f); }
    void TearDown() override { setclipbuffer(0, nullptr); }
    std::vector<uint8_t> project(std::vector<FVector3> v, std::vector<ProjRecord>* out = nullptr)
    {
        std::vector<ProjRecord> dest(v.size());
        std::vector<uint8_t> codes(v.size() + 1, 0xEE);
        setclipbuffer(int32_t(codes.size()), codes.data());
        projectvertices(int(v.size()), v.data(), dest.data(), sizeof(ProjRecord));
        EXPECT_EQ(codes.back(), 0xEE);   // one byte per vertex and no more
        codes.pop_back();
        if (out)
            *out = dest;
        return codes;
    }
};

TEST_F(Projection, CodesOfSingleVertices)
{
    struct Case {
        FVector3 p;
        uint8_t code;
    } cases[] = {
        {{0, 0, 100}, 0},
        {{0, 0, 0}, CLIP_NEAR},           // z = 0 is taken as 0.001, in front of the near plane
        {{5000, 5000, -10}, CLIP_NEAR},   // behind the eye: code 1 only
        {{0, 0, 1.0f}, CLIP_NEAR},        // on the near plane
        {{-1000, 0, 10}, CLIP_LEFT},
        {{1000, 0, 10}, CLIP_RIGHT},
        {{0, 1000, 10}, CLIP_ABOVE},
        {{0, -1000, 10}, CLIP_BELOW},
        {{-1000, 1000, 10}, CLIP_LEFT | CLIP_ABOVE},
        {{1000, -1000, 10}, CLIP_RIGHT | CLIP_BELOW},
        {{0, 0, 50000}, 0},               // beyond far: projectvertices has no far code
    };
    for (const Case& c : cases) {
        const auto codes = project({c.p});
        EXPECT_EQ(codes[0], c.code) << c.p.x << "," << c.p.y << "," << c.p.z;
    }
}

TEST_F(Projection, ZeroZIsReplacedInTheSource)
{
    std::vector<FVector3> v = {{1, 2, 0}};
    std::vector<ProjRecord> d(1);
    uint8_t code = 0;
    setclipbuffer(1, &code);
    projectvertices(1, v.data(), d.data(), sizeof(ProjRecord));
    EXPECT_FLOAT_EQ(v[0].z, 0.001f);
    EXPECT_FLOAT_EQ(d[0].w, 1.0f / 0.001f);
    EXPECT_EQ(code, CLIP_NEAR);
}

TEST_F(Projection, ScreenPointsDepthAndReciprocal)
{
    View3D v;
    getview3d(&v);
    std::vector<ProjRecord> d;
    project({{10, 20, 40}}, &d);
    EXPECT_FLOAT_EQ(d[0].x, 10.0f / 40 * v.xscale + v.centrex);
    EXPECT_FLOAT_EQ(d[0].y, v.centrey - 20.0f / 40 * v.xscale);   // square pixels: the x scale
    EXPECT_FLOAT_EQ(d[0].depth, (40 - v.nearz) * v.recipdepth);
    EXPECT_FLOAT_EQ(d[0].w, 1.0f / 40);
    EXPECT_FLOAT_EQ(v.centrex, 319.5f);
    EXPECT_FLOAT_EQ(v.centrey, 239.5f);
    EXPECT_FLOAT_EQ(v.limitx, 640.0f);
}

TEST_F(Projection, AndAndOrCodes)
{
    project({{-1000, 0, 10}, {-2000, 500, 10}, {-3000, -500, 10}});
    EXPECT_EQ(clipandcode, CLIP_LEFT);
    EXPECT_EQ(cliporcode, CLIP_LEFT | CLIP_ABOVE | CLIP_BELOW);
    project({{-1000, 0, 10}, {0, 0, 10}});
    EXPECT_EQ(clipandcode, 0);
    EXPECT_EQ(cliporcode, CLIP_LEFT);
    project({{0, 0, 10}, {1, 1, 10}});
    EXPECT_EQ(clipandcode, 0);
    EXPECT_EQ(cliporcode, 0);
}

TEST_F(Projection, NoOrSmallWorkAreaStillTakesTheCodes)
{
    setclipbuffer(0, nullptr);
    std::vector<FVector3> v(100, FVector3{-1000, 0, 10});
    std::vector<ProjRecord> d(100);
    projectvertices(100, v.data(), d.data(), sizeof(ProjRecord));
    ASSERT_GE(getclipbuffersize(), 100);
    for (int i = 0; i < 100; i++)
        EXPECT_EQ(getclipbuffer()[i], CLIP_LEFT);
}

TEST_F(Projection, HalfAnglesAreClamped)
{
    View3D a, b;
    setview3d(0, 0, 640, 480, 1, 100, 0.0f, 100.0f / 360);
    getview3d(&a);
    setview3d(0, 0, 640, 480, 1, 100, 1.0f / 360, 89.0f / 360);
    getview3d(&b);
    EXPECT_FLOAT_EQ(a.tanh, b.tanh);
    EXPECT_FLOAT_EQ(a.tanv, b.tanv);
    EXPECT_NEAR(b.tanh, std::tan(1.0 * M_PI / 180), 1e-5);
}

TEST_F(Projection, FovGivesSquarePixels)
{
    View3D v;
    getview3d(&v);
    EXPECT_EQ(v.squarepixels, 1);
    EXPECT_NEAR(v.tanv, v.tanh * 480 / 640, 1e-5);
    setviewangles(0, 0, 0, 0, 1, 100, 0.1f, 0.1f);
    getview3d(&v);
    EXPECT_EQ(v.squarepixels, 0);
    EXPECT_FLOAT_EQ(v.limitx, 1.0f);   // a width of 0 becomes 1
}

TEST_F(Projection, PlaneCrossings)
{
    View3D v;
    getview3d(&v);
    FVector3 a{0, 0, 0.5f}, b{4, 8, 2.5f}, out;
    clipnear(&a, &b, &out);
    EXPECT_FLOAT_EQ(out.z, v.nearz);
    EXPECT_NEAR(out.x, (v.nearz - 0.5f) / 2.0f * 4, 1e-5);
    FVector3 l{-100, 0, 10}, r{0, 0, 10};
    clipleft(&l, &r, &out);
    EXPECT_NEAR(out.x, -10 * v.tanh, 1e-3);
    clipright(&r, &r, &out);   // a degenerate segment stays put
    EXPECT_FLOAT_EQ(out.x, 0);
}

TEST_F(Projection, FloatVariantsFarCodeAndBounds)
{
    View3D v;
    getview3d(&v);
    // Between max x (limit - 0.5001) and limit x: outside for the variants only.
    const float edgex = (v.maxx + 0.25f - v.centrex) * 10 / v.xscale;
    std::vector<FVector3> src = {{0, 0, 0}, {0, 0, 50000}, {edgex, 0, 10}, {0, 0, 10}};
    std::vector<float> out(src.size() * 4);
    projectxyzw4(0, nullptr, nullptr);
    std::vector<float> src4;
    for (const FVector3& p : src)
        src4.insert(src4.end(), {p.x, p.y, p.z, 99.0f});
    projectxyzw4(int(src.size()), src4.data(), out.data());
    const uint8_t* codes = getclipbuffer();
    EXPECT_EQ(codes[0], CLIP_NEAR);
    EXPECT_FLOAT_EQ(out[3], 10000.0f);   // 1/z of a zero z
    EXPECT_EQ(codes[1], CLIP_FAR);
    EXPECT_EQ(codes[2], CLIP_RIGHT);
    EXPECT_EQ(codes[3], 0);
    EXPECT_EQ(cliporcode, CLIP_NEAR | CLIP_FAR | CLIP_RIGHT);
    // projectvertices bounds x by limit x: the same point is inside there.
    EXPECT_EQ(project({{edgex, 0, 10}})[0], 0);
    // The two-value form packs its records.
    std::vector<float> xy(src.size() * 2);
    projectxy(int(src.size()), src.data(), xy.data());
    EXPECT_FLOAT_EQ(xy[6], out[12]);
    EXPECT_FLOAT_EQ(xy[7], out[13]);
    EXPECT_EQ(src[0].z, 0.0f);   // the variants leave the source alone
}

TEST_F(Projection, MatrixMatchesTheProjection)
{
    setviewangles(0, 0, 640, 480, 1.0f, 45000.0f, 0.125f, 0.1f);
    View3D v;
    getview3d(&v);
    FMatrix4 m;
    getprojectionmatrix(&m);
    const FVector3 p{12, -7, 30};
    FVector3 out;
    projectpoints4(1, &p, &m, &out);
    EXPECT_NEAR(out.x, p.x / p.z * v.xscale + v.centrex, 1e-3);
    EXPECT_NEAR(out.y, v.centrey - p.y / p.z * v.yscale, 1e-3);
    // Transposing twice, in place, gives the matrix back; the identity multiplies to itself.
    FMatrix4 t = m;
    transposematrix4(&t, &t);
    EXPECT_FLOAT_EQ(t.m[2][3], m.m[3][2]);
    transposematrix4(&t, &t);
    FMatrix4 id = {};
    for (int i = 0; i < 4; i++)
        id.m[i][i] = 1;
    multiplymatrix4(&t, &id, &t);
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++)
            EXPECT_FLOAT_EQ(t.m[i][j], m.m[i][j]);
    translatematrix4(&id, 1, 2, 3);
    const float f[4] = {2, 2, 2, 1};
    scalematrix4(&id, f);
    const FVector3 o{0, 0, 0};
    transformpoints4(1, &o, &id, &out);
    EXPECT_FLOAT_EQ(out.x, 1);
    EXPECT_FLOAT_EQ(out.z, 3);
    const FVector3 one{1, 1, 1};
    transformpoints4(1, &one, &id, &out);
    EXPECT_FLOAT_EQ(out.y, 4);
}

TEST(IntView, AspectDerivedVerticalScale)
{
    setvieworigin(10, 20);
    setviewaspect(0x14000);   // 1.25
    setviewsize(8192, 0, 320, 200);
    IntView v;
    getintview(&v);
    EXPECT_EQ(v.centrex, 170);
    EXPECT_EQ(v.centrey, 120);
    EXPECT_NEAR(v.xscale, 160, 1);   // 45 degrees: the half width
    EXPECT_EQ(v.yscale, -((int64_t(v.xscale) * 0x14000 + 0x8000) >> 16));
    int32_t p[3] = {100, 50, 200}, out[2];
    projectpoint(p, out);
    EXPECT_EQ(out[0], 100 * v.xscale / 200 + 170);
    EXPECT_EQ(out[1], 50 * v.yscale / 200 + 120);
    int32_t behind[3] = {1, 1, 0};
    projectpoint(behind, out);
    EXPECT_EQ(out[0], INT32_MIN);
    getintview(&v);
    EXPECT_EQ(v.behind & 1, 1);
    setviewaspect(0x10000);
}

// ---- the polygon clippers --------------------------------------------------------

class Clippers : public RowSpaceTest {
protected:
    WindowRecord* w = nullptr;
    void SetUp() override
    {
        RowSpaceTest::SetUp();
        w = createwindow(100, 80, 8, 0);
        ASSERT_NE(w, nullptr);
        setwindowclip(w, 10, 5, 90, 70);
        ASSERT_EQ(setcurrentwindow(w), 1);
    }
    void TearDown() override
    {
        freewindow(w);
        RowSpaceTest::TearDown();
    }
};

TEST_F(Clippers, TriangleCutOnTheLeftBecomesAQuad)
{
    PolyPoint pts[3] = {{0, 20}, {40, 10}, {40, 50}};
    PolyPoint tex[3] = {{0, 0}, {0x400000, 0}, {0x400000, 0x400000}};
    PolyPoint* p = pts;
    PolyPoint* t = tex;
    const int n = cliptexpolyleft(3, &p, &t);
    ASSERT_EQ(n, 4);
    // Walk: (0,20) out, (40,10) in -> crossing; keep (40,10), (40,50); (40,50)->(0,20) -> crossing.
    EXPECT_EQ(p[0].x, 10);
    EXPECT_EQ(p[0].y, 20 + (10 - 20) * 10 / 40 + 0);   // 17.5 rounds half up to 18
    EXPECT_EQ(p[0].y, 18);
    EXPECT_EQ(t[0].x, 0x100000);   // a quarter of the way along u
    EXPECT_EQ(t[0].y, 0);          // equal ends copied
    EXPECT_EQ(p[1].x, 40);
    EXPECT_EQ(p[2].y, 50);
    EXPECT_EQ(p[3].x, 10);
    EXPECT_EQ(p[3].y, 50 + (20 - 50) * 30 / 40);   // 27.5 -> 28 after rounding half up
    EXPECT_EQ(t[3].x, 0x400000 - 0x300000);
    EXPECT_EQ(t[3].y, 0x400000 - 0x300000);
}

TEST_F(Clippers, EachSideKeepsOnlyItsInside)
{
    struct Case {
        int (*clip)(int, PolyPoint**, PolyPoint**);
        bool (*ok)(const PolyPoint&);
    } cases[] = {
        {cliptexpolyleft, [](const PolyPoint& q) { return q.x >= 10; }},
        {cliptexpolyright, [](const PolyPoint& q) { return q.x <= 90; }},
        {cliptexpolytop, [](const PolyPoint& q) { return q.y >= 5; }},
        {cliptexpolybottom, [](const PolyPoint& q) { return q.y <= 70; }},
    };
    // A square overlapping every side keeps four points on each cut.
    for (const Case& c : cases) {
        PolyPoint sq[4] = {{0, 0}, {100, 0}, {100, 80}, {0, 80}};
        PolyPoint* p = sq;
        const int n = c.clip(4, &p, nullptr);
        ASSERT_EQ(n, 4);
        for (int i = 0; i < n; i++)
            EXPECT_TRUE(c.ok(p[i])) << p[i].x << "," << p[i].y;
    }
}

TEST_F(Clippers, PointOnTheLineIsNotRepeated)
{
    // (10,40) lies on the left line: the edge leaving it must not add it twice.
    PolyPoint pts[3] = {{10, 40}, {0, 50}, {40, 60}};
    PolyPoint* p = pts;
    const int n = cliptexpolyleft(3, &p, nullptr);
    ASSERT_EQ(n, 3);
    EXPECT_EQ(p[0].x, 10);
    EXPECT_EQ(p[0].y, 40);
    for (int i = 1; i < n; i++)
        EXPECT_FALSE(p[i].x == 10 && p[i].y == 40);
}

TEST_F(Clippers, VertexOnTheExclusiveMaxIsKept)
{
    // A vertex exactly on x = maxx is outside, but its crossing is itself.
    PolyPoint pts[4] = {{20, 10}, {90, 10}, {90, 30}, {20, 30}};
    PolyPoint* p = pts;
    const int n = cliptexpolyright(4, &p, nullptr);
    ASSERT_EQ(n, 4);
    EXPECT_EQ(p[1].x, 90);
    EXPECT_EQ(p[1].y, 10);
    EXPECT_EQ(p[2].x, 90);
    EXPECT_EQ(p[2].y, 30);
}

TEST_F(Clippers, FarOffPointsDoNotWrap)
{
    PolyPoint pts[3] = {{-2000000000, 20}, {50, 20}, {50, 60}};
    PolyPoint* p = pts;
    const int n = cliptexpolyleft(3, &p, nullptr);
    ASSERT_EQ(n, 4);
    for (int i = 0; i < n; i++) {
        EXPECT_GE(p[i].x, 10);
        EXPECT_GE(p[i].y, 20);
        EXPECT_LE(p[i].y, 60);
    }
}

TEST_F(Clippers, GrowthBeyondTheArraysIsRefused)
{
    // A comb crossing the left line on every tooth adds a point per edge.
    std::vector<PolyPoint> comb;
    for (int i = 0; i < CLIPPOLY_MAXPOINTS / 2; i++) {
        comb.push_back({0, 10 + i});
        comb.push_back({50, 10 + i});
    }
    PolyPoint* p = comb.data();
    EXPECT_EQ(cliptexpolyleft(int(comb.size()), &p, nullptr), 0);
    std::vector<PolyPoint> big(CLIPPOLY_MAXPOINTS + 1, PolyPoint{20, 20});
    p = big.data();
    EXPECT_EQ(cliptexpolyleft(int(big.size()), &p, nullptr), 0);
}

}  // namespace
