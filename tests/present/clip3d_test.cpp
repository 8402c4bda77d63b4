#include "present/clip3d.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <utility>

#include "present/recorddriver.h"

namespace {

constexpr float NEARW = 1.0f, FARW = 1.0f / 45000.0f;

// A vertex at screen (x, y) with depth z and 1/w, colour and texture point.
DriverVertex vx(float x, float y, float rhw = 0.01f, float u = 0, float v = 0)
{
    return DriverVertex{x, y, 0.5f, rhw, 0xFF102030, 0, u, v};
}

class Clip : public ::testing::Test {
protected:
    RecordingDriver driver;
    void SetUp() override
    {
        setclipbox(0, 0, 640, 480, NEARW, FARW);
        setvertexmode(0);
    }
    void TearDown() override { setvertexmode(0); }
};

TEST_F(Clip, OutcodesOnBitPatterns)
{
    const struct {
        DriverVertex v;
        uint8_t code;
    } cases[] = {
        {vx(10, 10), 0},
        {vx(10, 10, NEARW), CLIP_NEAR},        // exactly at the limit counts as nearer
        {vx(-10, -10, 2.0f), CLIP_NEAR},       // and then nothing else
        {vx(10, 10, -0.0f), CLIP_NEAR},        // a negative 1/w, even -0.0
        {vx(-0.0f, 10), CLIP_LEFT},             // every negative value is below a bound of 0
        {vx(10, -1), CLIP_ABOVE},
        {vx(10, 481), CLIP_BELOW},
        {vx(-1, 10), CLIP_LEFT},
        {vx(641, 500), CLIP_RIGHT | CLIP_BELOW},
        {vx(640, 480), 0},                       // the far edges are inside
    };
    for (const auto& c : cases) {
        uint8_t code = 0xEE;
        const uint8_t result = vertexoutcode(&c.v, &code);
        EXPECT_EQ(result, c.code) << c.v.x << "," << c.v.y << " w " << c.v.rhw;
        EXPECT_EQ(code, result);
    }
}

TEST_F(Clip, OneVertexNearerThanTheNearPlaneMakesAQuad)
{
    const DriverVertex a = vx(100, 100, 0.5f), b = vx(200, 100, 0.5f), c = vx(150, 300, 3.0f);
    const DriverVertex* v[3] = {&a, &b, &c};
    const uint8_t codes[3] = {0, 0, CLIP_NEAR};
    EXPECT_EQ(drawcliptri(v, codes), 0);
    ASSERT_EQ(RecordingDriver::kinds(), "m");
    const DriverCall& call = drivercalls()[0];
    EXPECT_EQ(call.triangles, 2);
    std::set<std::pair<float, float>> onplane;
    for (const DriverVertex& d : call.vertices)
        if (d.rhw == NEARW) {
            EXPECT_EQ(d.z, 0.0f);
            EXPECT_EQ(d.colour, 0xFF102030u);
            EXPECT_EQ(d.specular, 0u);
            onplane.insert({d.x, d.y});
        }
    EXPECT_EQ(onplane.size(), 2u);
}

TEST_F(Clip, AllNearerDrawsNothing)
{
    const DriverVertex a = vx(100, 100, 2), b = vx(200, 100, 2), c = vx(150, 300, 3);
    const DriverVertex* v[3] = {&a, &b, &c};
    const uint8_t codes[3] = {CLIP_NEAR, CLIP_NEAR, CLIP_NEAR};
    EXPECT_EQ(clippolygon(v, codes, 3, CLIP_NEAR), -1);
    EXPECT_EQ(RecordingDriver::kinds(), "");
}

TEST_F(Clip, RightEdgeCrossingByMode)
{
    const DriverVertex a = vx(600, 100), b = vx(700, 150), c = vx(600, 200);
    const DriverVertex* v[3] = {&a, &b, &c};
    const uint8_t codes[3] = {0, CLIP_RIGHT, 0};

    setvertexmode(5);
    drawcliptri(v, codes);
    EXPECT_EQ(RecordingDriver::kinds(), "t");

    drivercalls().clear();
    setvertexmode(0);
    drawcliptri(v, codes);
    ASSERT_EQ(RecordingDriver::kinds(), "m");
    EXPECT_EQ(drivercalls()[0].triangles, 2);
    for (const DriverVertex& d : drivercalls()[0].vertices)
        EXPECT_LE(d.x, 640.0f);
}

TEST_F(Clip, NearModeStillDropsWhatLiesBeyondOneEdge)
{
    // Cut at the near plane, and every vertex left is right of the screen.
    setvertexmode(5);
    const DriverVertex a = vx(700, 100, 0.5f), b = vx(800, 100, 0.5f), c = vx(750, 300, 3.0f);
    const DriverVertex* v[3] = {&a, &b, &c};
    const uint8_t codes[3] = {CLIP_RIGHT, CLIP_RIGHT, CLIP_NEAR};
    EXPECT_EQ(drawcliptri(v, codes), 0);
    EXPECT_EQ(RecordingDriver::kinds(), "");
}

TEST_F(Clip, NewVerticesArePerspectiveCorrect)
{
    // Cut at x = 0 halfway along an edge whose ends differ in 1/w.
    const DriverVertex a = vx(-100, 100, 0.1f, 0, 0), b = vx(100, 100, 0.3f, 10, 20), c = vx(100, 200, 0.3f, 10, 20);
    const DriverVertex* v[3] = {&a, &b, &c};
    const uint8_t codes[3] = {CLIP_LEFT, 0, 0};
    drawcliptri(v, codes);
    ASSERT_EQ(RecordingDriver::kinds(), "m");
    bool found = false;
    for (const DriverVertex& d : drivercalls()[0].vertices) {
        if (d.x == 0.0f && d.y == 100.0f) {
            found = true;
            // 1/w interpolates linearly to 0.2; u/w to (0 + 10 x 0.3) / 2 = 1.5.
            EXPECT_NEAR(d.rhw, 0.2f, 1e-6f);
            EXPECT_NEAR(d.u, 1.5f / 0.2f, 1e-4f);
            EXPECT_NEAR(d.v, 3.0f / 0.2f, 1e-4f);
        }
    }
    EXPECT_TRUE(found);
}

TEST_F(Clip, QuadOfUnclippedMeshGoesInBatches)
{
    std::vector<DriverVertex> vertices;
    std::vector<uint32_t> indices;
    for (uint32_t q = 0; q < 1000; q++) {
        const float x = float(q % 600);
        for (int k = 0; k < 4; k++)
            vertices.push_back(vx(x + (k & 1), 10.0f + float(k >> 1)));
        for (uint32_t k = 0; k < 4; k++)
            indices.push_back(4 * q + k);
    }
    std::vector<uint8_t> codes(vertices.size(), 0);
    drawquadmeshclipped(1000, vertices.data(), indices.data(), codes.data());
    std::vector<int> batches;
    for (const DriverCall& c : RecordingDriver::draws()) {
        ASSERT_EQ(c.kind, 'm');
        batches.push_back(c.triangles);
    }
    EXPECT_EQ(batches, (std::vector<int>{666, 666, 666, 2}));
}

TEST_F(Clip, MeshTrianglesAreDroppedBatchedOrClipped)
{
    const DriverVertex vertices[] = {vx(10, 10), vx(20, 10), vx(10, 20), vx(-50, 10), vx(-60, 20), vx(700, 10)};
    const uint32_t indices[] = {0, 1, 2, 3, 4, 3, 0, 5, 2};
    uint8_t codes[6];
    for (int i = 0; i < 6; i++)
        vertexoutcode(&vertices[i], &codes[i]);
    drawtrimeshclipped(3, vertices, indices, codes);
    // The second is wholly left and dropped; the third is cut at once; the first waits for the batch.
    EXPECT_EQ(RecordingDriver::kinds(), "mm");
    EXPECT_EQ(drivercalls()[1].triangles, 1);
    EXPECT_EQ(drivercalls()[1].vertices[0].x, 10.0f);
}

TEST_F(Clip, QuadsClippedOnTheirOwnGoAsTwoTriangles)
{
    const DriverVertex a = vx(10, 10), b = vx(100, 10), c = vx(100, 100), d = vx(10, 100), out = vx(-10, 50);
    drawquadclipped(&a, &b, &c, &d);
    EXPECT_EQ(RecordingDriver::kinds(), "q");
    drivercalls().clear();
    // Only the second triangle reaches outside.
    drawquadclipped(&a, &b, &c, &out);
    EXPECT_EQ(RecordingDriver::kinds(), "tm");
    drivercalls().clear();
    const DriverVertex l1 = vx(-10, 10), l2 = vx(-20, 10), l3 = vx(-20, 30), l4 = vx(-5, 40);
    drawquadclipped(&l1, &l2, &l3, &l4);
    drawtriclipped(&l1, &l2, &l3);
    EXPECT_EQ(RecordingDriver::kinds(), "");
}

TEST_F(Clip, TheHalvesOfAQuadMeetExactlyWhereTheirSharedEdgeIsCut)
{
    // A quad whose diagonal (a to c) crosses the left edge and the near
    // plane, as the pitch's turf does from a low camera: both halves must
    // cut the diagonal at the same points, or a row of pixels along it is
    // left unfilled.
    const DriverVertex a = vx(-333.3f, 17.7f, 0.0123f, 0.1f, 0.9f), b = vx(511.1f, -41.3f, 0.0071f, 15, 0),
                       c = vx(517.9f, 401.3f, 1.7f, 15, 20), d = vx(-91.7f, 455.9f, 0.0213f, 0, 20);
    drawquadclipped(&a, &b, &c, &d);
    ASSERT_EQ(RecordingDriver::kinds(), "mm");
    // The diagonal's points on the left edge and on the near plane, as
    // each half drew them.
    std::set<std::pair<float, float>> cuts[2];
    for (int half = 0; half < 2; half++)
        for (const DriverVertex& v : drivercalls()[size_t(half)].vertices) {
            const float dx = v.x - a.x, dy = v.y - a.y;
            const float across = (c.x - a.x) * dy - (c.y - a.y) * dx;   // 0 on the diagonal's screen line
            if ((v.x == 0.0f || v.rhw == NEARW) && std::fabs(across) < 50.0f)
                cuts[half].insert({v.x, v.y});
        }
    EXPECT_FALSE(cuts[0].empty());
    EXPECT_EQ(cuts[0], cuts[1]);
}

}  // namespace
