/*
 * Tests how the software path turns projected polygons into drawing calls. Each test fills a
 * shared group, collects it into the engine's sort list, then flushes it; what was drawn comes
 * back as lines of text, because the fixture swaps the drawing routines for ones that only record.
 * Collection decides which polygons survive and their sort keys, the flush decides order and
 * routine. A second pass in one test needs resetpolyframe first. The last test puts the real
 * routines back and reads pixels from a window.
 */
#include "present/softpoly.h"

#include <string>
#include <vector>

#include "lib/core/threads.h"
#include "lib/gfx/polyfill.h"
#include "lib/gfx/shape.h"
#include "lib/gfx/wins.h"
#include "present/display.h"
#include "present/presenttest.h"

namespace {

// At file scope because the recording lambdas capture nothing and have nowhere else to write. It
// outlives each test, so SetUp clears it.
std::vector<std::string> drawn;

// Routines that only say what they were asked to draw.
const SoftPolyRoutines recorder = {
    [](uint32_t colour, int n, const PolyPoint*, int, int mode) {
        drawn.push_back("fillpoly " + std::to_string(colour) + " " + std::to_string(n) + " " + std::to_string(mode));
        return 1;
    },
    [](const ShapeHeader*, const int32_t*, const int32_t* s) { drawn.push_back("maptri " + std::to_string(s[0])); },
    [](const ShapeHeader*, const int32_t*, const int32_t* s) { drawn.push_back("maptritrans " + std::to_string(s[0])); },
    [](const ShapeHeader*, const int32_t*, const int32_t* s) {
        // The last argument starts with the screen x of the triangle's first corner, which names
        // the triangle in the expected lines: 10 is point 0, 50 is point 2.
        drawn.push_back("maptritranslate " + std::to_string(s[0]));
    },
    [](const ShapeHeader*, const int32_t*, const int32_t* s) {
        drawn.push_back("maptritranslatetrans " + std::to_string(s[0]));
    },
    [](const ShapeHeader*, const int32_t*) { drawn.push_back("mapquad"); },
    [](const ShapeHeader*, const int32_t*) { drawn.push_back("mapquadtrans"); },
    [](const ShapeHeader*, const int32_t*) { drawn.push_back("mapquadtranslatetrans"); },
    [](const ShapeHeader*, int n, const PolyPoint*, const PolyPoint* source, int, int mode) {
        // The source x is fixed point with 16 fraction bits. Shifted down, corner 1 gives back the
        // texel 1 that polygon() stored.
        drawn.push_back("mapshapepoly " + std::to_string(n) + " " + std::to_string(mode) + " " +
                        std::to_string(source[1].x >> 16));
        return 1;
    },
    [](const ShapeHeader*, const PolyPoint*, int, int mode) {
        drawn.push_back("mapshapepoly4 " + std::to_string(mode));
        return 1;
    },
    [](const uint8_t*) { drawn.push_back("settranslatetable"); },
};

class SoftPoly : public MemoryTest {
protected:
    ProjectedPoint points[8];
    uint8_t codes[8] = {};
    ObjectMaterial material{};
    std::vector<PolygonRecord> polygons;
    MeshNode group{};
    void SetUp() override
    {
        MemoryTest::SetUp();
        use3dcard = 0;
        ASSERT_EQ(initpolyengine(100, 100, 1, 0, 0), 1);
        setsoftpolyroutines(&recorder);
        drawn.clear();
        // A zigzag, (10,10), (30,40), (50,15), (70,45) and on, so three neighbouring points are
        // never in one line. The winding flips from one start point to the next, so with culling
        // on, polygons from points 0 and 1 would not both survive.
        for (int i = 0; i < 8; i++)
            points[i] = {float(10 + 20 * i), float(10 + (i % 2) * 30 + (i / 2) * 5), 0.5f, 1.0f};
        material.colour = 0xFF000005;
    }
    void TearDown() override
    {
        // These settings are not part of the fixture and would carry over into the next test, so
        // each goes back to its default.
        setsoftpolyroutines(nullptr);
        setballdrawhook(nullptr);
        setstadiumtextureswitch(1);
        shutpolyengine();
    }
    // Fills four point indices even for a triangle, so first may be at most 4 to stay within the
    // eight points. Corner i gets texel (i, i).
    PolygonRecord polygon(uint32_t count, uint32_t first, uint32_t word = 1)
    {
        PolygonRecord p{};
        p.word = word;
        p.material = &material;
        p.count = count;
        for (uint32_t i = 0; i < 4; i++)
            p.point[i] = first + i;
        for (int i = 0; i < 5; i++)
            p.texel[i][0] = p.texel[i][1] = i;
        return p;
    }
    // Takes the vector's storage afresh on each call, since assigning or growing polygons may move
    // it. Set polygons before calling.
    void add(int32_t cull = 0)
    {
        group.polygoncount = int32_t(polygons.size());
        group.polygons = polygons.data();
        group.pointcount = 8;
        collectpolygons(&group, points, codes, cull);
    }
    std::vector<uint32_t> keys() const
    {
        // An entry holds the sort key in its low 16 bits and the collection index in its high 16.
        // Before a flush the entries are in collection order.
        std::vector<uint32_t> k;
        const PolyEngine& e = polyengine();
        for (int32_t i = 0; i < e.sorttotal; i++)
            k.push_back(e.sortlist[i] & 0xFFFF);
        return k;
    }
};

TEST_F(SoftPoly, KeysFromTheDepths)
{
    // Keys are depths times 10000. The triangle's 2000 is its smallest depth, 0.2; the quad's 4000
    // matches the mean of its first and third corners, (0.5 + 0.3) / 2.
    points[0].depth = 0.5f;
    points[1].depth = 0.2f;
    points[2].depth = 0.9f;
    points[4].depth = 0.5f;
    points[5].depth = 0.1f;
    points[6].depth = 0.3f;
    points[7].depth = 0.9f;
    polygons = {polygon(3, 0), polygon(4, 4)};
    add();
    EXPECT_EQ(keys(), (std::vector<uint32_t>{2000, 4000}));
    EXPECT_EQ(polyengine().pointbase, 8);
    EXPECT_EQ(polyengine().sortlist[1] >> 16, 1u);
}

TEST_F(SoftPoly, DroppedPolygons)
{
    polygons = {polygon(3, 0), polygon(4, 0), polygon(3, 4), polygon(2, 0), polygon(3, 1)};
    points[4].depth = -0.001f;                     // nearer than near: no clipping in software
    // A polygon goes only when all its corners are outside the same edge. Points 1 to 3 share the
    // left one; point 0 is outside another, which keeps the first two polygons. The two-point
    // polygon is dropped for its count.
    codes[1] = codes[2] = codes[3] = CLIP_LEFT;    // the last is wholly left
    codes[0] = CLIP_ABOVE;
    add();
    // The triangle and quad on points 0.. survive (point 0 is not only left).
    EXPECT_EQ(polyengine().collected, 2);
    // Culling drops back faces; (p0, p1, p2) of points 0, 1, 2 here are front facing one way only.
    resetpolyframe();
    polygons = {polygon(3, 0)};
    // The same triangle with its first and last corners swapped, so it winds the other way. With
    // the codes cleared, facing is all that can drop one of the pair.
    PolygonRecord reversed = polygon(3, 0);
    reversed.point[0] = 2;
    reversed.point[2] = 0;
    polygons.push_back(reversed);
    for (uint8_t& c : codes)
        c = 0;
    add(1);
    EXPECT_EQ(polyengine().collected, 1);
}

TEST_F(SoftPoly, FarthestFirstAndEqualKeysInCollectionOrder)
{
    polygons = {polygon(3, 0), polygon(3, 1), polygon(3, 2), polygon(3, 3)};
    // Only polygon 0 touches point 0, so its key is the nearest and it sorts last. The other three
    // have 0.4 at every corner and tie.
    points[0].depth = 0.1f;
    points[1].depth = points[2].depth = points[3].depth = 0.4f;
    points[4].depth = points[5].depth = 0.4f;
    add();
    flushpolygons();
    // Screen x of the first point tells the polygons apart: 10, 30, 50, 70.
    EXPECT_EQ(drawn, (std::vector<std::string>{"fillpoly 5 3 0", "fillpoly 5 3 0", "fillpoly 5 3 0", "fillpoly 5 3 0"}));
    // The four recorded fills read the same, so the order is taken from the sort list, which the
    // flush leaves sorted.
    const PolyEngine& e = polyengine();
    std::vector<uint32_t> order;
    for (int32_t i = 0; i < e.sorttotal; i++)
        order.push_back(e.sortlist[i] >> 16);
    EXPECT_EQ(order, (std::vector<uint32_t>{1, 2, 3, 0}));
}

TEST_F(SoftPoly, StadiumUnsortedKeepsCollectionOrder)
{
    material.drawmode = 1;
    polygons = {polygon(3, 0), polygon(3, 1), polygon(3, 2)};
    // Depth grows with the index, so farthest first is the exact reverse of collection order and
    // the two flushes cannot be confused.
    points[0].depth = 0.1f;
    points[1].depth = 0.2f;
    points[2].depth = 0.3f;
    add();
    flushstadiumpolygons(0);
    EXPECT_EQ(drawn, (std::vector<std::string>{"maptri 10", "maptri 30", "maptri 50"}));
    drawn.clear();
    resetpolyframe();
    add();
    flushstadiumpolygons(1);
    EXPECT_EQ(drawn, (std::vector<std::string>{"maptri 50", "maptri 30", "maptri 10"}));
    drawn.clear();
    resetpolyframe();
    setstadiumtextureswitch(0);
    add();
    flushstadiumpolygons(1);
    // With textures off a mapped polygon becomes a flat fill. The colour arrives whole here, while
    // flushpolygons passes only the 5.
    EXPECT_EQ(drawn[0], "fillpoly " + std::to_string(0xFF000005u) + " 3 0");
}

TEST_F(SoftPoly, DrawModeTable)
{
    static int balls = 0;
    setballdrawhook([] { balls++; });
    // A split quad gives triangles starting at points 0 and 2, hence 10 and 50. In the
    // mapshapepoly4 modes, draw mode 4's 5 is mode 3's 4 plus mode 2's 1. Draw modes 3 and 4 share
    // one whole-quad routine, as the routine table has no opaque translating one.
    const struct {
        int32_t mode;
        uint32_t count;
        uint32_t word;      // 0: a quad maps the whole shape
        int32_t mapper;
        std::vector<std::string> calls;
    } cases[] = {
        {0, 3, 1, 0, {"fillpoly 5 3 0"}},
        {0, 4, 0, 1, {"fillpoly 5 4 0"}},
        {1, 3, 1, 0, {"maptri 10"}},
        {2, 3, 1, 1, {"maptritrans 10"}},
        {3, 3, 1, 0, {"settranslatetable", "maptritranslate 10"}},
        {4, 3, 1, 0, {"settranslatetable", "maptritranslatetrans 10"}},
        {5, 3, 1, 0, {}},
        {7, 3, 1, 0, {}},
        {1, 4, 0, 0, {"mapquad"}},
        {2, 4, 0, 0, {"mapquadtrans"}},
        {3, 4, 0, 0, {"settranslatetable", "mapquadtranslatetrans"}},
        {4, 4, 0, 0, {"settranslatetable", "mapquadtranslatetrans"}},
        {1, 4, 0, 1, {"mapshapepoly4 0"}},
        {2, 4, 0, 1, {"mapshapepoly4 1"}},
        {3, 4, 0, 1, {"settranslatetable", "mapshapepoly4 4"}},
        {4, 4, 0, 1, {"settranslatetable", "mapshapepoly4 5"}},
        {1, 4, 1, 0, {"maptri 10", "maptri 50"}},
        {2, 4, 1, 0, {"maptritrans 10", "maptritrans 50"}},
        {3, 4, 1, 0, {"settranslatetable", "maptritranslate 10", "maptritranslate 50"}},
        {4, 4, 1, 0, {"settranslatetable", "maptritranslatetrans 10", "maptritranslatetrans 50"}},
        {1, 4, 1, 1, {"maptritrans 10", "maptritrans 50"}},
        {2, 4, 1, 1, {"mapshapepoly 4 1 1"}},
        {3, 4, 1, 1, {"settranslatetable", "maptritrans 10", "maptritrans 50"}},
        {4, 4, 1, 1, {"settranslatetable", "maptritranslatetrans 10", "maptritranslatetrans 50"}},
        {5, 4, 0, 0, {}},
        {6, 4, 0, 0, {"mapshapepoly4 7"}},
        {6, 4, 1, 1, {"mapshapepoly4 7"}},
        {8, 4, 0, 0, {}},
    };
    // Only its address matters: a material with a table makes the translating modes install it
    // before drawing.
    static const uint8_t table[256] = {};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.mode << " " << c.count << " " << c.word << " " << c.mapper);
        resetpolyframe();
        drawn.clear();
        material.drawmode = c.mode;
        material.mapper = c.mapper;
        material.palette = table;
        polygons = {polygon(c.count, 0, c.word)};
        add();
        flushpolygons();
        EXPECT_EQ(drawn, c.calls);
    }
    // Without a table the one installed last stays.
    resetpolyframe();
    drawn.clear();
    material.drawmode = 3;
    material.palette = nullptr;
    polygons = {polygon(3, 0)};
    add();
    flushpolygons();
    EXPECT_EQ(drawn, (std::vector<std::string>{"maptritranslate 10"}));
    // Draw mode 7 on a quad draws the ball.
    resetpolyframe();
    material.drawmode = 7;
    polygons = {polygon(4, 0)};
    add();
    flushpolygons();
    // The count was never reset, so 1 also shows that the mode 7 triangle in the table drew no
    // ball.
    EXPECT_EQ(balls, 1);
}

TEST_F(SoftPoly, PlayersAreTrianglesOfTheirFirstThreePoints)
{
    material.drawmode = 1;
    polygons = {polygon(4, 0)};
    group.polygoncount = 1;
    group.polygons = polygons.data();
    collectskinnedtriangles(&group, points, codes, 0);
    // Both records point to this one material, so the change also reaches the quad collected
    // above.
    material.drawmode = 3;
    PolygonRecord second = polygon(3, 1);
    second.material = &material;
    MeshNode other{};
    other.polygoncount = 1;
    other.polygons = &second;
    // Both triangles use point 1, but only the second starts with it.
    points[1].depth = 0.9f;   // drawn first
    collectskinnedtriangles(&other, points, codes, 0);
    flushplayerpolygons();
    EXPECT_EQ(drawn, (std::vector<std::string>{"maptritranslate 30", "maptritranslate 10"}));
}

TEST_F(SoftPoly, TranslucentFlatDarkensThroughTheShadowTable)
{
    // SetUp installed the recorder; null brings back the real routines, which need the row space
    // and a current window set up below.
    setsoftpolyroutines(nullptr);
    initthreads();
    setrowspacewords(ROWSPACE_WORDS);
    initrow();
    WindowRecord* w = createwindow(64, 64, 8, 0);
    ASSERT_NE(w, nullptr);
    setcurrentwindow(w);
    fillwindow(10);
    uint8_t shadow[256];
    for (int i = 0; i < 256; i++)
        shadow[i] = uint8_t(i / 2);
    setshadowtable(shadow);
    // The library's 8-bit shadow fill reads the translation table today.
    settranslatetable(shadow);
    // The high byte 0x80, in place of 0xFF, makes the flat fill translucent.
    material.colour = 0x80000000;
    points[0] = {0, 0, 0.5f, 1};
    points[1] = {40, 0, 0.5f, 1};
    points[2] = {40, 40, 0.5f, 1};
    points[3] = {0, 40, 0.5f, 1};
    polygons = {polygon(4, 0)};
    add();
    flushpolygons();
    // (20, 20) lies under the quad, so 10 becomes shadow[10] = 5. (50, 50) lies outside its 40 by
    // 40 square and keeps the fill.
    EXPECT_EQ(w->base[w->rows[20] + w->columns[20]], 5);
    EXPECT_EQ(w->base[w->rows[50] + w->columns[50]], 10);
    // Deselects the window before it is freed, so the current window never points to released
    // memory.
    nullwindow();
    freewindow(w);
    freerowspace();
}

}  // namespace
