// The 3D viewer's drawing: the triangle fillers' rows, spans and clipping,
// the depth buckets' order and culling, the colour conversions, textures,
// the matrices, the spinning scenes and the boxes they invalidate.
#include <functional>

#include "viewertest.h"

namespace {

using viewertest::Viewer;

// Both columns are inclusive, so a row with a single pixel at column 10 is {10, 10}.
struct RowSpan {
    int left, right;   // left > right: nothing on the row
};

// One triangle and the span it must leave on each row. p holds the three corners as x, y pairs in
// the order the filler takes them; row is asked about all 480 rows, so it must also answer for the
// rows the triangle misses.
struct FillCase {
    const char* what;
    int32_t p[6];
    std::function<RowSpan(int)> row;
};

// Where the colour lies on each row of the current window.
RowSpan spanof(int y, uint32_t colour)
{
    // The empty span doubles as the mark for nothing found yet: the first match sees left > right
    // and sets left, and from then on right is at least left, so left stays put.
    RowSpan s{1, 0};
    for (int x = 0; x < 640; x++)
        if (Viewer::pixel(x, y) == colour) {
            if (s.left > s.right)
                s.left = x;
            s.right = x;
        }
    return s;
}

TEST_F(Viewer, FlatTrianglesFillTheirRowsAndClipAtEveryEdge)
{
    const RowSpan none{1, 0};
    // Each row function is the slanted edge written out. In the right edge case that edge moves 7
    // columns a row: row 108 would end at 700 - 56 = 644 and is held at 639, row 109 ends at 637.
    // Across the left edge, row 130 keeps column 0 alone and row 131 nothing.
    const FillCase cases[] = {
        {"flat top", {10, 10, 20, 10, 10, 20},
         [&](int y) { return y >= 10 && y <= 20 ? RowSpan{10, 30 - y} : none; }},
        {"flat bottom leaves its last row", {10, 10, 20, 20, 0, 20},
         [&](int y) { return y >= 10 && y <= 19 ? RowSpan{20 - y, y} : none; }},
        {"cut at the right edge", {630, 100, 700, 100, 630, 110},
         [&](int y) { return y >= 100 && y <= 110 ? RowSpan{630, std::min(639, 700 - 7 * (y - 100))} : none; }},
        {"across the left edge", {-50, 100, 30, 100, -50, 180},
         [&](int y) { return y >= 100 && y <= 130 ? RowSpan{0, 30 - (y - 100)} : none; }},
        {"across the top edge", {100, -30, 150, -30, 100, 20},
         [&](int y) { return y >= 0 && y <= 20 ? RowSpan{100, 120 - y} : none; }},
        {"across the bottom edge", {100, 470, 150, 470, 100, 520},
         [&](int y) { return y >= 470 ? RowSpan{100, 150 - (y - 470)} : none; }},
        {"far off every edge", {-100000, -100000, 100000, -100000, 0, 100000},
         [&](int) { return RowSpan{0, 639}; }},
    };
    // All cases share one colour, so each needs a surface of its own: pixels left by the triangle
    // before would widen the spans that spanof() finds.
    const uint32_t colour = 0xF81F;
    for (const FillCase& c : cases) {
        SCOPED_TRACE(c.what);
        beginsurface();
        fillflattriangle(c.p[0], c.p[1], c.p[2], c.p[3], c.p[4], c.p[5], colour);
        for (int y = 0; y < 480; y++) {
            const RowSpan got = spanof(y, colour);
            const RowSpan want = c.row(y);
            if (want.left > want.right) {
                EXPECT_GT(got.left, got.right) << "row " << y;
            } else {
                EXPECT_EQ(got.left, want.left) << "row " << y;
                EXPECT_EQ(got.right, want.right) << "row " << y;
            }
        }
        nullwindow();
    }
}

// Channels are cut down, not rounded: 16 bits keep 5, 6 and 5 bits of red, green and blue, 15 bits
// keep 5 of each. 0x808080 leaves 16, 32 and 16, that is 0x8000 + 0x0400 + 0x0010 = 0x8410. Bits
// below the kept ones are lost, so 0x070307 becomes 0.
TEST_F(Viewer, ColourConversionsForBothSurfaces)
{
    struct Case {
        uint32_t rgb;
        int bpp;
        uint32_t want;
    } cases[] = {
        {0xFFFFFF, 16, 0xFFFF}, {0xFFFFFF, 15, 0x7FFF}, {0x808080, 16, 0x8410}, {0x808080, 15, 0x4210},
        {0xF80000, 16, 0xF800}, {0x00FC00, 16, 0x07E0}, {0x0000F8, 16, 0x001F}, {0xF80000, 15, 0x7C00},
        {0x00F800, 15, 0x03E0}, {0x0000F8, 15, 0x001F}, {0x070307, 16, 0x0000}, {0x070707, 15, 0x0000},
    };
    for (const Case& c : cases)
        EXPECT_EQ(viewercolour(c.rgb, c.bpp), c.want) << std::hex << c.rgb << " at " << std::dec << c.bpp;
}

TEST_F(Viewer, ACheckerTextureLandsInItsFourQuadrants)
{
    const uint16_t a = 0xF800, b = 0x001F;
    std::vector<uint8_t> px;
    // Texels go in row by row, low byte first: a, b on top and b, a below.
    for (uint16_t c : {a, b, b, a})
        px.insert(px.end(), {uint8_t(c), uint8_t(c >> 8)});
    const std::vector<uint8_t> shape = buildshapebytes(SHAPE_16BIT, 2, 2, px);
    const auto* texture = reinterpret_cast<const ShapeHeader*>(shape.data());
    beginsurface();
    // The two triangles share the diagonal of a 64 pixel square, and their corners carry texel
    // counts from 0 to 2, so one texel covers 32 pixels. Pixel (150, 110) reads texel position
    // 1.56, 0.31, the top right one, which is b.
    const int32_t t1[6] = {100, 100, 100, 164, 164, 164}, uv1[6] = {0, 0, 0, 2, 2, 2};
    const int32_t t2[6] = {100, 100, 164, 164, 164, 100}, uv2[6] = {0, 0, 2, 2, 2, 0};
    filltexturedtriangle(t1, uv1, texture);
    filltexturedtriangle(t2, uv2, texture);
    // These two probes lie on either side of the diagonal, one in each triangle, yet in the same
    // texel.
    EXPECT_EQ(pixel(110, 120), a);
    EXPECT_EQ(pixel(120, 110), a);
    EXPECT_EQ(pixel(150, 110), b);
    EXPECT_EQ(pixel(110, 150), b);
    EXPECT_EQ(pixel(140, 150), a);
    EXPECT_EQ(pixel(150, 140), a);
    EXPECT_EQ(pixel(99, 120), 0u);
    // Texel coordinates past the texture read its last texel, never past it.
    beginsurface();
    // At (2, 30) the coordinates come to about 25 and 7374, far past the 2 x 2 texels. Both
    // colours are non-zero, so a zero there would mean that no texel was drawn.
    const int32_t far[6] = {0, 0, 0, 40, 40, 40}, wild[6] = {-500, -500, 9999, 9999, 9999, -500};
    filltexturedtriangle(far, wild, texture);
    EXPECT_NE(pixel(2, 30), 0u);
    nullwindow();
}

// A scene of one mesh whose projected corners the test sets itself.
struct Buckets : Viewer {
    // Belongs to scene 0: after freeviewerscene(0) it must not be used until load() has set it
    // again.
    ViewerModel* model = nullptr;
    // Gives every polygon three vertices of its own, 3p to 3p + 2, so that corners() can move one
    // triangle without touching another. Colours are dealt out in turn by p modulo their count, so
    // the list must not be empty.
    void load(const std::vector<uint32_t>& colours, int polygons)
    {
        MdlSpec m;
        for (uint32_t c : colours)
            m.materials.push_back({MDLMAT_COLOUR, c, ""});
        MdlNodeSpec n = viewertest::meshnode();
        // Nine floats a polygon: three vertices of x, y and z. Their zeros do not matter, since
        // corners() writes the projected positions that are drawn.
        n.vertices.assign(size_t(polygons) * 9, 0.0f);
        for (int p = 0; p < polygons; p++) {
            MdlPolygonSpec s;
            s.material = uint32_t(p) % uint32_t(colours.size());
            for (int c = 0; c < 3; c++)
                s.vertex[c] = uint32_t(3 * p + c);
            n.polygons.push_back(s);
        }
        m.nodes.push_back(n);
        putmodel("fe\\irwif.mdl", m);
        loadviewerscene(0);
        model = getviewerscene(0)->modeldata;
        ASSERT_NE(model, nullptr);
        placeviewerscene(0, 0, 0);
    }
    // Corners a, b, c of polygon p on the screen, each at depth z.
    void corners(int p, std::array<int32_t, 6> xy, int32_t z)
    {
        for (int c = 0; c < 3; c++)
            model->nodes[0].projected[3 * p + c] = MdlProjected{xy[2 * c], xy[2 * c + 1], z, 0};
    }
    // Enters the polygons and then draws them, on a surface it leaves open for the test to read;
    // the caller ends it with nullwindow(). Corners must be set before, as entering already looks
    // at depth and winding.
    void draw()
    {
        clearzbuckets();
        bucketmeshpolygons(model, 0, 96);
        beginsurface();
        drawzbuckets(model, 0, VIEWERBOX_SCENES);
    }
};

// Counter-clockwise on the screen: down the left side, then right.
constexpr std::array<int32_t, 6> LEFTTRI{100, 100, 100, 200, 200, 200};
// LEFTTRI moved 50 columns to the right. On row 190 they cover 100 to 190 and 150 to 240, so (160,
// 190) shows which one was drawn last, while (120, 190) belongs to LEFTTRI alone.
constexpr std::array<int32_t, 6> RIGHTTRI{150, 100, 150, 200, 250, 200};

TEST_F(Buckets, FarBucketsDrawFirstAndOneBucketDrawsLastEnteredFirst)
{
    // The surface holds converted colours, so the pixels are compared with the 16 bit forms of the
    // two materials.
    const uint32_t red = viewercolour(0xF00000, 16), green = viewercolour(0x00F000, 16);
    load({0xF00000, 0x00F000}, 2);
    // The same bucket: the first entered ends on top.
    corners(0, LEFTTRI, 50);
    corners(1, RIGHTTRI, 50);
    draw();
    EXPECT_EQ(pixel(160, 190), red);
    nullwindow();
    // The red one far away: the green one covers it whatever the order.
    corners(0, LEFTTRI, 96 * 300);
    corners(1, RIGHTTRI, 10);
    draw();
    EXPECT_EQ(pixel(160, 190), green);
    EXPECT_EQ(pixel(120, 190), red);
    nullwindow();
    // Depths beyond the buckets at either end still sort: behind everything, in front of everything.
    corners(0, LEFTTRI, -100000);
    corners(1, RIGHTTRI, 2000000000);
    draw();
    EXPECT_EQ(pixel(160, 190), red);
    nullwindow();
}

// The winding test comes before a polygon is entered, so a clockwise one takes no place in the
// pool and the count after the first draw is 1, not 2.
TEST_F(Buckets, ClockwisePolygonsAreNotDrawnAndThePoolHolds3000)
{
    load({0xF00000}, 2);
    corners(0, LEFTTRI, 0);
    corners(1, {200, 100, 200, 200, 100, 200}, 0);   // right, then left: clockwise
    draw();
    EXPECT_EQ(getzbucketcount(), 1);
    // (190, 120) lies in the clockwise triangle only, below its slanted edge, so it must keep the
    // background.
    EXPECT_EQ(pixel(190, 120), 0u);
    EXPECT_NE(pixel(110, 190), 0u);
    nullwindow();
    // Loading a scene that is already loaded keeps its model. Without this call the two polygon
    // model would stay, and corners() would write far past its projected vertices.
    freeviewerscene(0);

    // More polygons than ZBUCKET_ITEMS: the surplus is dropped and the count stops at the limit.
    load({0xF00000}, 3100);
    for (int p = 0; p < 3100; p++)
        corners(p, LEFTTRI, p);
    draw();
    EXPECT_EQ(getzbucketcount(), ZBUCKET_ITEMS);
    nullwindow();
}

// A texture that is not found leaves the material its texture kind with a null pointer, and the
// drawing must cope with that null. The grey is 0x808080 converted for 16 bits, 0x8410.
TEST_F(Buckets, ATextureTheBankLacksIsDrawnMidGrey)
{
    MdlSpec m;
    m.materials.push_back({MDLMAT_TEXTURE, 0, "nope"});
    MdlNodeSpec n = viewertest::meshnode();
    for (float side : {-1.0f, 1.0f})
        viewertest::addquad(n, 0, {-10, -10, 0}, {-10, 10, 0}, {10, 10, 0}, {10, -10, 0}, {0, 0, side});
    m.nodes.push_back(n);
    putmodel("fe\\irwif.mdl", m);
    put("fe\\irwif.fsh", viewertest::checkerbank());
    loadviewerscene(0);
    ASSERT_NE(getviewerscene(0)->modeldata, nullptr);
    EXPECT_EQ(getviewermaterials(0)[0].kind, 1);
    EXPECT_EQ(getviewermaterials(0)[0].texture, nullptr);
    setvieweractive(0, 1);
    beginsurface();
    drawviewerscene(0);
    EXPECT_EQ(pixel(128, 208), 0x8410u);
    nullwindow();
}

// ---- matrices ----------------------------------------------------------------------------------

void expectnear(const float got[3], std::array<float, 3> want, const char* what)
{
    // Sines and cosines of a quarter turn need not be exact in floats, so a small distance is
    // allowed.
    for (int i = 0; i < 3; i++)
        EXPECT_NEAR(got[i], want[i], 1e-5f) << what << " component " << i;
}

// Angles are counted in turns, so 0.25 is 90 degrees. Each axis is tried with the two unit vectors
// it moves, which fixes the direction of the turn as well as its size.
TEST(ViewerMatrices, QuarterTurnsMapTheUnitVectors)
{
    const float x[3] = {1, 0, 0}, y[3] = {0, 1, 0}, z[3] = {0, 0, 1};
    FMatrix4 m;
    float out[3];
    makerotatex(&m, 0.25f);
    transformpoint(&m, y, out);
    expectnear(out, {0, 0, 1}, "x: y");
    transformpoint(&m, z, out);
    expectnear(out, {0, -1, 0}, "x: z");
    makerotatey(&m, 0.25f);
    transformpoint(&m, z, out);
    expectnear(out, {1, 0, 0}, "y: z");
    transformpoint(&m, x, out);
    expectnear(out, {0, 0, -1}, "y: x");
    makerotatez(&m, 0.25f);
    transformpoint(&m, x, out);
    expectnear(out, {0, 1, 0}, "z: x");
    transformpoint(&m, y, out);
    expectnear(out, {-1, 0, 0}, "z: y");
    // Rx(ax) x Ry(ay) x Rz(az) x M: z first, x last.
    identitymatrix(&m);
    const float angles[3] = {0.25f, 0.25f, 0};
    rotatematrixxyz(&m, angles);
    transformpoint(&m, x, out);
    // The y turn takes x to (0, 0, -1), then the x turn takes that to (0, 1, 0). In the other
    // order x would end at (0, 0, -1).
    expectnear(out, {0, 1, 0}, "xyz: x");
    // The stack multiplies on the right: translate then rotate turns first.
    resetmatrixstack();
    EXPECT_EQ(topmatrix(), nullptr);
    pushtranslate(10, 0, 0);
    pushrotatez(0.25f);
    transformpoint(topmatrix(), x, out);
    // The turn takes x to (0, 1, 0) and the shift adds 10. Shifting first would give (0, 11, 0).
    expectnear(out, {10, 1, 0}, "stack");
    // Three pops for two pushes: the one on the empty stack must leave the depth at 0.
    popmatrix();
    popmatrix();
    popmatrix();
    EXPECT_EQ(matrixdepth(), 0);
}

TEST(ViewerMatrices, TheViewTranslatesByTheEyeAndTheStackHolds199)
{
    const float eye[3] = {0, 0, -350}, still[3] = {0, 0, 0};
    setviewercamera(eye, still);
    buildviewmatrix();
    const float origin[3] = {0, 0, 0};
    float out[3];
    transformpoint(getviewmatrix(), origin, out);
    expectnear(out, {0, 0, 350}, "view");
    // The point is one unit to the right of the eye. The view turns the world against the camera,
    // so a camera turn of +0.25 takes it to -y, where makerotatez() with the same angle gives +y.
    const float turned[3] = {0, 0, 0.25f}, p[3] = {1, 0, -350};
    setviewercamera(eye, turned);
    buildviewmatrix();
    transformpoint(getviewmatrix(), p, out);
    expectnear(out, {0, -1, 0}, "turned view");

    resetmatrixstack();
    FMatrix4 id;
    identitymatrix(&id);
    for (int i = 0; i < MATRIX_STACK; i++)
        ASSERT_EQ(pushmatrix(&id), 1) << i;
    // A push on a full stack returns 0 and leaves the depth as it was.
    EXPECT_EQ(pushmatrix(&id), 0);
    EXPECT_EQ(matrixdepth(), MATRIX_STACK);
    // The stack is shared by the whole program, so it is emptied here rather than left full for
    // the next user.
    resetmatrixstack();
}

// The results follow x * 400 / (z + 400). For 100 at depth 400 that is 40000 / 800 = 50; for -7 it
// is -3.5, cut to -3 where rounding down would give -4. At z = -400 the divisor is 0 and the
// vertex is skipped.
TEST(ViewerMatrices, ProjectionDividesByDepthTowardZero)
{
    MdlProjected v[] = {{100, 50, 400, 0}, {-7, 7, 400, 0}, {33, 44, -400, 0}, {1000000, 0, -399, 0}};
    projectviewervertices(v, 4);
    EXPECT_EQ(v[0].x, 50);
    EXPECT_EQ(v[0].y, 25);
    EXPECT_EQ(v[0].z, 400);
    EXPECT_EQ(v[1].x, -3);
    EXPECT_EQ(v[1].y, 3);
    EXPECT_EQ(v[2].x, 33);   // depth 0: left as it was
    EXPECT_EQ(v[2].y, 44);
    EXPECT_EQ(v[3].x, 400000000);
}

TEST_F(Viewer, ANodePushesOneMatrixPerAngleThatIsNotZero)
{
    MdlSpec m;
    m.materials.push_back({MDLMAT_COLOUR, 0xFFFFFF, ""});
    // Negative zero compares equal to zero, so the second node has only one angle to push. With
    // the one matrix each node pushes anyway, the depths are 1, 2 and 4.
    const float angles[3][3] = {{0, 0, 0}, {-0.0f, 0.0f, 0.25f}, {0.1f, 0.2f, 0.3f}};
    for (int i = 0; i < 3; i++) {
        MdlNodeSpec n;
        for (int k = 0; k < 3; k++)
            n.rotation[k] = angles[i][k];
        n.sibling = i < 2 ? i + 1 : -1;
        m.nodes.push_back(n);
    }
    putmodel("fe\\corvf.mdl", m);
    loadviewerscene(1);
    ASSERT_NE(getviewerscene(1)->modeldata, nullptr);
    const int want[3] = {1, 2, 4};
    for (int i = 0; i < 3; i++) {
        // Starting from an empty stack makes the depth equal to the number of pushes returned for
        // this node alone.
        resetmatrixstack();
        EXPECT_EQ(pushviewernode(1, i), want[i]) << "node " << i;
        EXPECT_EQ(matrixdepth(), want[i]) << "node " << i;
    }
    resetmatrixstack();
}

// ---- scenes -------------------------------------------------------------------------------------

struct Stadium : Viewer {
    // The base set-up runs first, since the files and the scene need what it prepares. A failed
    // assertion here keeps the test body from running, so the tests can rely on a loaded, active
    // scene 0.
    void SetUp() override
    {
        Viewer::SetUp();
        putmodel("fe\\irwif.mdl", viewertest::cubemodel());
        put("fe\\irwif.fsh", viewertest::checkerbank());
        loadviewerscene(0);
        ASSERT_NE(getviewerscene(0)->modeldata, nullptr);
        setvieweractive(0, 1);
    }
};

TEST_F(Stadium, ASpinningSceneTurnsWhileTheViewerIsEnabled)
{
    ASSERT_EQ(selectbackwindow(), 1);
    for (int i = 0; i < 100; i++)
        drawviewerscene(0);
    // Each draw adds 0.003 of a turn. A hundred float additions gather a little error, hence the
    // tolerance.
    EXPECT_NEAR(getviewerspin(), 0.3f, 1e-4f);
    setviewerenabled(0);
    for (int i = 0; i < 100; i++)
        drawviewerscene(0);
    EXPECT_NEAR(getviewerspin(), 0.3f, 1e-4f);
    // An inactive scene is not drawn and does not turn.
    setviewerenabled(1);
    setvieweractive(0, 0);
    drawviewerscene(0);
    EXPECT_NEAR(getviewerspin(), 0.3f, 1e-4f);
    nullwindow();
}

TEST_F(Stadium, TheSpinningCubeMatchesItsGolden)
{
    // Turned so the textured face and two coloured ones show.
    setviewerspin(0.4f);
    beginsurface();
    drawviewerscene(0);
    const rig::Frame f = endsurface();
    ASSERT_EQ(f.width, 640);
    // The cube stands at the scene's place and shows both textures' colours.
    const ViewerBox box = getviewerbox(VIEWERBOX_SCENES, 0);
    ASSERT_TRUE(box.valid);
    EXPECT_LT(box.left, 128);
    EXPECT_GT(box.right, 128);
    EXPECT_LT(box.top, 208);
    EXPECT_GT(box.bottom, 208);
    const rig::GoldenResult g = rig::matchgolden(f, "viewer_cube");
    EXPECT_TRUE(g.match) << g.message;
}

// Every invalidation covers the box drawn now and the one from the invalidation before, widened by
// 5 pixels on each side, and then keeps the present box for next time. Draw and invalidate
// therefore have to alternate, as they do here.
TEST_F(Stadium, TheInvalidatedBoxCoversTheOldAndTheNewDrawing)
{
    LayoutObject object{};
    ASSERT_EQ(selectbackwindow(), 1);
    drawviewerscene(0);
    const ViewerBox first = getviewerbox(VIEWERBOX_SCENES, 0);
    invalidatesceneboxes(&object);
    EXPECT_EQ(object.x, first.left - 5);
    EXPECT_EQ(object.y, first.top - 5);
    // Box edges are inclusive, so the width counts both: edges 100 and 150 give x = 95 and a width
    // of 61, ending at 155.
    EXPECT_EQ(object.x + object.width - 1, first.right + 5);
    EXPECT_EQ(object.y + object.height - 1, first.bottom + 5);

    // The scene moves right and down, so the union takes its left and top from the first box and
    // its right and bottom from the second.
    placeviewerscene(0, 400, 300);
    drawviewerscene(0);
    const ViewerBox second = getviewerbox(VIEWERBOX_SCENES, 0);
    cleardirtyrects();
    invalidatesceneboxes(&object);
    EXPECT_EQ(object.x, first.left - 5);
    EXPECT_EQ(object.y, first.top - 5);
    EXPECT_EQ(object.x + object.width - 1, second.right + 5);
    EXPECT_EQ(object.y + object.height - 1, second.bottom + 5);
    const DirtyRect* rects = nullptr;
    ASSERT_GE(getdirtyrects(&rects), 1);
    EXPECT_EQ(rects[0].left, object.x);
    EXPECT_EQ(rects[0].top, object.y);

    // Stopped: the last drawing is wiped once, then nothing is asked.
    setvieweractive(0, 0);
    drawviewerscene(0);
    invalidatesceneboxes(&object);
    // Only the second box is left to wipe; the first was dropped after the invalidation that
    // covered the move.
    EXPECT_EQ(object.x, second.left - 5);
    cleardirtyrects();
    invalidatesceneboxes(&object);
    EXPECT_EQ(getdirtyrects(&rects), 0);
    nullwindow();
}

}  // namespace
