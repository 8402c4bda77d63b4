#include "present/polyengine.h"

#include <cmath>
#include <vector>

#include "lib/gfx/project3d.h"
#include "present/clip3d.h"
#include "present/objwrite.h"
#include "present/presenttest.h"
#include "present/recorddriver.h"
#include "present/view.h"
#include "present/display.h"

namespace {

class Engine : public MemoryTest {
protected:
    RecordingDriver driver;
    std::vector<uint8_t> bytes;
    std::vector<ObjectInstance*> objects;
    void SetUp() override
    {
        MemoryTest::SetUp();
        use3dcard = 0;
        setvertexmode(0);
        // The view of the match: 640 x 480, a quarter turn across.
        setview(0, 0, 640, 480, 8192);
    }
    void TearDown() override
    {
        for (ObjectInstance* o : objects)
            freeobject(o);
        shutpolyengine();
        use3dcard = 0;
    }
    ObjectInstance* load(const ObjWriteFile& file)
    {
        bytes = writeobjectfile(file);
        ObjectInstance* o = loadobject(bytes.data(), bytes.size(), 0, 0);
        EXPECT_NE(o, nullptr) << objectloaderror();
        objects.push_back(o);
        return o;
    }
    static ObjectMatrix at(float x, float y, float z)
    {
        ObjectMatrix m;
        identitymatrix(&m);
        m.t[0] = x;
        m.t[1] = y;
        m.t[2] = z;
        return m;
    }
};

TEST_F(Engine, RigidObjectWhollyOutsideOnePlaneIsRejected)
{
    ASSERT_EQ(initpolyengine(100, 100, 1, 0, 0), 1);
    EXPECT_EQ(ispolyengine3d(), 0);
    EXPECT_EQ(polyenginetexturetest(), 1);
    ObjectInstance* cube = load(sampleobjectcube());
    // At z = 50 the left edge of the view is x = -50; the cube is 2 wide.
    const ObjectMatrix left = at(-60, 0, 50), edge = at(-50.5f, 0, 50), middle = at(0, 0, 50);
    addobject(cube, &left);
    EXPECT_EQ(polyengine().pointbase, 0);
    // One point inside is enough: the whole object is handed over, and the
    // software collector moves the base on by its points.
    addobject(cube, &edge);
    EXPECT_EQ(polyengine().pointbase, 8);
    addobject(cube, &middle);
    EXPECT_EQ(polyengine().pointbase, 16);
    // Its points went where the view puts them.
    const ProjectedPoint& p = polyengine().ocoord[8 + 7];   // (-(1), 1, 1) mirrored: x = -1 at z = 51
    EXPECT_NEAR(p.q, 1.0f / 51.0f, 1e-6f);
    EXPECT_LT(p.x, 319.5f);
    EXPECT_LT(p.y, 239.5f);
    resetpolyframe();
    EXPECT_EQ(polyengine().pointbase, 0);
}

TEST_F(Engine, ObjectsBeyondTheMaximaAreRefused)
{
    ASSERT_EQ(initpolyengine(12, 100, 1, 0, 0), 1);
    ObjectInstance* cube = load(sampleobjectcube());
    const ObjectMatrix m = at(0, 0, 50);
    addobject(cube, &m);
    addobject(cube, &m);   // 16 points would pass 12
    EXPECT_EQ(polyengine().pointbase, 8);
}

TEST_F(Engine, SkinnedRodAtRestProjectsWhereThePointDoes)
{
    ASSERT_EQ(initpolyengine(100, 100, 1, 0, 0), 1);
    ObjectInstance* rod = load(sampleobjectrod());
    const ObjectMatrix root = at(3, -2, 40);
    ObjectMatrix bones[2];
    poseobjectnodes(rod, &root, bones, 0);
    EXPECT_EQ(bones[1].t[1], -1.0f);   // Tip one unit up from Root
    addskinnedobject(rod, bones, 1);
    EXPECT_EQ(polyengine().pointbase, 20);
    const PolyEngine& e = polyengine();
    // The blended middle ring lies where the rest shape has it.
    for (int k = 16; k < 20; k++)
        EXPECT_NEAR(e.otpoint2[k].y, -1.0f, 1e-6f);
    // Root's direct points, against the maths' own projection of the same points.
    ObjectMatrix identity;
    identitymatrix(&identity);
    const BoneNode* b = rod->bones;
    for (int k = 0; k < b->fullcount; k++) {
        const FVector3 world{b->positions[k].x + 3, b->positions[k].y - 2, b->positions[k].z + 40};
        ScreenPoint screen;
        FVector3 camera;
        transformproject(&identity, 1, &world, &screen, &camera);
        EXPECT_NEAR(e.ocoord[k].x, screen.x, 1.0f);
        EXPECT_NEAR(e.ocoord[k].y, screen.y, 1.0f);
    }
}

TEST_F(Engine, SkinnedObjectNearerThanTheNearPlaneDrawsNothing)
{
    ASSERT_EQ(initpolyengine(100, 100, 1, 0, 0), 1);
    ObjectInstance* rod = load(sampleobjectrod());
    const ObjectMatrix root = at(0, 0, 0.5f);
    ObjectMatrix bones[2];
    poseobjectnodes(rod, &root, bones, 0);
    addskinnedobject(rod, bones, 1);
    EXPECT_EQ(polyengine().pointbase, 0);
}

TEST_F(Engine, SkinnedWeightsBelowOnePullTowardTheOrigin)
{
    ASSERT_EQ(initpolyengine(100, 100, 1, 0, 0), 1);
    ObjWriteFile f = sampleobjectrod();
    for (ObjWriteWeight& w : f.nodes[1].weights)
        if (w.weight != objfix(100))
            w.weight = objfix(25);   // Tip gives a quarter, Root a half
    ObjectInstance* rod = load(f);
    const ObjectMatrix root = at(0, 0, 40);
    ObjectMatrix bones[2];
    poseobjectnodes(rod, &root, bones, 0);
    addskinnedobject(rod, bones, 0);
    // Both bones put the middle ring one unit up and 40 away; three quarters of it remain.
    for (int k = 16; k < 20; k++) {
        EXPECT_NEAR(polyengine().otpoint2[k].y, 0.75f, 1e-5f);
        EXPECT_NEAR(std::fabs(polyengine().otpoint2[k].z - 30.0f), 0.1875f, 1e-4f);
    }
}

// ---- the card ---------------------------------------------------------------------

class CardEngine : public Engine {
protected:
    ObjectMaterial textured{}, flat{};
    std::vector<PolygonRecord> polygons;
    ProjectedPoint points[6] = {
        {100, 100, 0.5f, 0.1f}, {200, 100, 0.5f, 0.1f}, {150, 200, 0.5f, 0.1f},
        {100, -20, 0.5f, 0.1f}, {-10, 50, 0.5f, 0.1f},  {-20, 60, 0.5f, 0.1f},
    };
    void SetUp() override
    {
        Engine::SetUp();
        use3dcard = 1;
        ASSERT_EQ(initpolyengine(100, 100, 1, 0, 0), 1);
        ASSERT_EQ(ispolyengine3d(), 1);
        textured.drawmode = 1;
        textured.texture = 77;
        flat.colour = 0x80FF0000;
    }
    PolygonRecord tri(ObjectMaterial* m, uint32_t a, uint32_t b, uint32_t c)
    {
        PolygonRecord p{};
        p.material = m;
        p.count = 3;
        p.point[0] = a;
        p.point[1] = b;
        p.point[2] = c;
        p.card.u[1] = 1.0f;
        return p;
    }
    void draw(uint8_t* codes)
    {
        MeshNode group{};
        group.polygoncount = int32_t(polygons.size());
        group.polygons = polygons.data();
        drawpolygons3d(&group, points, codes, 1);
    }
};

TEST_F(CardEngine, PolygonsGoStraightThroughTheClipperOrNowhere)
{
    uint8_t codes[6] = {0, 0, 0, CLIP_ABOVE, CLIP_LEFT, CLIP_LEFT};
    polygons = {tri(&textured, 0, 1, 2), tri(&textured, 3, 1, 2), tri(&textured, 4, 5, 4)};
    draw(codes);
    // Codes 0, 0, 0: one triangle; 4, 0, 0: cut at the top (mode 0); all left: none.
    EXPECT_EQ(RecordingDriver::kinds(), "tm");
    const std::vector<DriverCall> draws = RecordingDriver::draws();
    EXPECT_EQ(draws[0].vertices[1].u, 1.0f);
    EXPECT_EQ(draws[0].vertices[0].z, 0.5f);
    EXPECT_EQ(draws[0].vertices[0].rhw, 0.1f);
    for (const DriverVertex& v : draws[1].vertices)
        EXPECT_GE(v.y, 0.0f);
    // Shut down, the engine no longer claims the card.
    shutpolyengine();
    EXPECT_EQ(ispolyengine3d(), 0);
}

TEST_F(CardEngine, TexturedPolygonsAfterFlatOnesAreWhite)
{
    uint8_t codes[6] = {};
    polygons = {tri(&flat, 0, 1, 2), tri(&textured, 0, 1, 2)};
    draw(codes);
    const std::vector<DriverCall>& calls = drivercalls();
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(calls[0].kind, 's');
    EXPECT_EQ(calls[0].texture, 0u);
    EXPECT_EQ(calls[1].vertices[0].colour, 0x80FF0000u);
    EXPECT_EQ(calls[2].texture, 77u);
    EXPECT_EQ(calls[3].vertices[0].colour, 0xFFFFFFFFu);
    EXPECT_EQ(calls[3].vertices[2].specular, 0u);
}

TEST_F(CardEngine, PrebuiltMeshesGoWholeAndStandForTheirRecords)
{
    DriverVertex vertices[4]{};
    uint32_t pointindex[4] = {0, 1, 2, 3};
    uint32_t indices[6] = {0, 1, 2, 0, 2, 3};
    PolyMesh mesh{2, 3, 4, vertices, pointindex, indices};
    polygons = {tri(&textured, 0, 1, 2), tri(&textured, 0, 2, 3), tri(&flat, 0, 1, 2)};
    polygons[0].mesh = &mesh;
    uint8_t codes[6] = {};
    draw(codes);
    // The mesh with its two triangles, then the flat record after it.
    EXPECT_EQ(RecordingDriver::kinds(), "mt");
    EXPECT_EQ(RecordingDriver::draws()[0].triangles, 2);
    EXPECT_EQ(vertices[3].y, -20.0f);   // positions refreshed from the points
}

TEST(FrontFacing, ByTheSignOfTheCross)
{
    const ProjectedPoint a{10, 10, 0, 0}, b{10, 20, 0, 0}, c{10, 30, 0, 0}, d{20, 20, 0, 0};
    EXPECT_EQ(isfrontfacing(&a, &b, &c), 0);   // one vertical line
    EXPECT_EQ(isfrontfacing(&a, &a, &a), 0);
    EXPECT_NE(isfrontfacing(&a, &b, &d), isfrontfacing(&d, &b, &a));
}

TEST(ViewTranslation, SetOrCleared)
{
    ObjectMatrix m;
    identitymatrix(&m);
    const FVector3 v{1, 2, 3};
    EXPECT_EQ(setviewtranslation(&m, &v), &m);
    EXPECT_EQ(m.t[2], 3.0f);
    setviewtranslation(&m, nullptr);
    EXPECT_EQ(m.t[0], 0.0f);
    EXPECT_EQ(m.t[2], 0.0f);
}

}  // namespace
