/*
 * Checks how an object's materials are bound to the pictures on texture pages, with and without a
 * 3D card, and what drawing, animation and a texture rebuild make of the result. The usual path is
 * shapes into a bank, the bank into a page, and an object file written in memory, loaded and then
 * bound; binding searches the pages it is handed, so they must exist by then. Animations are added
 * after binding. Pages, animations, use3dcard and timerticks are global, so the fixture resets
 * pages and animations before each test.
 */
#include "present/materials.h"

#include <gtest/gtest.h>

#include <cstring>

#include "lib/core/timer.h"
#include "present/objwrite.h"
#include "present/pagewrite.h"
#include "present/polyengine.h"
#include "present/texpages.h"
#include "presenttest.h"
#include "texturecard.h"

namespace {

using texturecard::bankof;
using texturecard::Card;
using texturecard::flat16;

std::vector<uint8_t> withcomment(std::vector<uint8_t> shape, const std::string& text)
{
    appendcomment(shape, text);
    return shape;
}

// Coordinates are 16.16 fixed point, 65536 being 1. u0 goes to corners 0 and 3 and v0 to corners 0
// and 1, while the opposite edges stay at 1; the defaults lay the picture over the square once.
ObjWriteNode square(uint32_t material, uint32_t word = 0, int32_t u0 = 0, int32_t v0 = 0)
{
    ObjWriteNode node;
    node.kind = OBJNODE_MESH;
    node.name = "sq";
    node.points = {{0, 0, 0}, {65536, 0, 0}, {65536, 65536, 0}, {0, 65536, 0}};
    node.polygons = {{word, material, {{0, u0, v0}, {1, 65536, v0}, {2, 65536, 65536}, {3, u0, 65536}}}};
    return node;
}

class Materials : public MemoryTest {
protected:
    // The bytes stay until the fixture is destroyed, after TearDown has freed the objects. Growing
    // the outer vector moves the inner ones with their buffers, so data() pointers handed to the
    // loader earlier stay valid.
    std::vector<std::vector<uint8_t>> files;
    std::vector<ObjectInstance*> objects;
    void SetUp() override
    {
        MemoryTest::SetUp();
        // Tests count on getpiece(0) and gettextureanimation(0) being the first they made
        // themselves; anything left from an earlier test would shift those indices.
        resetpages();
        resettextureanimations();
    }
    void TearDown() override
    {
        for (ObjectInstance* o : objects)
            freeobject(o);
        releasetextures();
        shutpolyengine();
    }
    ObjectInstance* load(const ObjWriteFile& file)
    {
        files.push_back(writeobjectfile(file));
        ObjectInstance* o = loadobject(files.back().data(), files.back().size(), 0, 0);
        EXPECT_NE(o, nullptr) << objectloaderror();
        objects.push_back(o);
        return o;
    }
};

// The b of _xxb stands where the picture's name has @, and gives palette slot 1.
TEST_F(Materials, AnUnderscoreNameBindsToTheAtPieceWithItsSlotWhenAllowed)
{
    Card card;
    void* bank = bankof({{"_xx@", flat16(8, 8, 0x1234)}});
    const int32_t page = makepage("kits", bank, 64, 64, 0, 0, 1, 0);
    ObjWriteFile file;
    file.materials = {{1, 0, 0, 0, "_xxb"}};
    file.nodes = {square(0)};
    const int32_t one[1] = {1}, zero[1] = {0};
    ObjectInstance* allowed = load(file);
    bindobjectmaterials(allowed, &page, 1, nullptr, 0, one, 1);
    EXPECT_EQ(allowed->materials[0].paletteslot, 1);
    EXPECT_EQ(allowed->materials[0].piece, getpiece(0));
    EXPECT_EQ(allowed->materials[0].texture, getpiece(0)->texture);
    EXPECT_EQ(allowed->materials[0].kind, uint32_t(MATERIAL_TEXTURED));
    ObjectInstance* refused = load(file);
    // An entry of 0 in place of 1 refuses only the slot, which becomes -1; the picture is still
    // found under its @ name.
    bindobjectmaterials(refused, &page, 1, nullptr, 0, zero, 1);
    EXPECT_EQ(refused->materials[0].paletteslot, -1);
    EXPECT_EQ(refused->materials[0].piece, getpiece(0));
}

// The kind follows from two facts about the picture: whether it has a palette and whether its
// comment holds TRANS. plai has only the palette, glas has both, and seen has only TRANS.
TEST_F(Materials, KindsArePromotedByPaletteAndTransparency)
{
    Card card;
    std::vector<uint8_t> vga(768, 0);
    void* bank = bankof({{"plai", texturecard::flat8(4, 4, 1, 0, 0, CLUT_RGB24, vga)},
                         {"glas", withcomment(texturecard::flat8(4, 4, 1, 8, 0, CLUT_RGB24, vga), "TRANS")}});
    void* bank16 = bankof({{"seen", withcomment(flat16(4, 4, 1), "TRANS")}, {"miss", flat16(4, 4, 1, 8, 0)}});
    const int32_t pages[2] = {makepage("pal", bank, 64, 64, 0, 0, 0, 0), makepage("hi", bank16, 64, 64, 0, 0, 1, 0)};
    ObjWriteFile file;
    // gone names a picture that is in neither bank. miss has one, but its first field is 0, so it
    // counts as flat and its piece stays null.
    file.materials = {{1, 0, 0, 0, "plai"}, {1, 0, 0, 0, "glas"}, {1, 0, 0, 0, "seen"}, {1, 9, 9, 9, "gone"},
                      {0, 1, 2, 3, "miss"}};
    file.nodes = {square(0)};
    ObjectInstance* o = load(file);
    bindobjectmaterials(o, pages, 2, nullptr, 0, nullptr, 0);
    EXPECT_EQ(o->materials[0].kind, uint32_t(MATERIAL_PALETTE));
    EXPECT_EQ(o->materials[1].kind, uint32_t(MATERIAL_PALETTETRANSPARENT));
    EXPECT_EQ(o->materials[2].kind, uint32_t(MATERIAL_TRANSPARENT));
    EXPECT_EQ(o->materials[0].palette, getpage(pages[0])->cardpalette);
    // A picture nobody loaded leaves the material flat; flat ones are not bound.
    EXPECT_EQ(o->materials[3].kind, uint32_t(MATERIAL_FLAT));
    EXPECT_EQ(o->materials[3].drawmode, 0);
    EXPECT_EQ(o->materials[4].piece, nullptr);
    EXPECT_EQ(bankhastransparency(bank), 1);
    EXPECT_EQ(bankhastransparency(bankof({{"none", flat16(1, 1, 0)}})), 0);
}

// A model bound against a clone (a figure of another skin code) finds the
// pieces of the clone's source: its materials stay textured, not flat.
TEST_F(Materials, AModelBoundAgainstACloneFindsItsSourcesPieces)
{
    Card card;
    void* bank = bankof({{"shrt", flat16(8, 8, 0x1234)}});
    const int32_t source = makepage("kit", bank, 64, 64, 0, 0, 1, 0);
    const int32_t clone = clonepage(source);
    ASSERT_GE(clone, 0);
    ObjWriteFile file;
    file.materials = {{1, 0, 0, 0, "shrt"}};
    file.nodes = {square(0)};
    ObjectInstance* o = load(file);
    // The -1 is no page id; it has to be passed over for the clone behind it to be reached.
    const int32_t pages[2] = {-1, clone};
    bindobjectmaterials(o, pages, 2, nullptr, 1, nullptr, 0);
    EXPECT_EQ(o->materials[0].piece, getpiece(0));
    EXPECT_EQ(o->materials[0].kind, uint32_t(MATERIAL_TEXTURED));
    EXPECT_NE(o->materials[0].drawmode, 0);
    EXPECT_NE(o->meshes->polygons[0].mesh, nullptr);
}

// u runs against the piece's corner order: 1 lands on u[0], the right, and smaller values move
// towards u[1]. v runs with it, from v[0] towards v[2].
TEST_F(Materials, CardCoordinatesLieInsideThePieceHalfATexelIn)
{
    Card card;
    void* bank = bankof({{"tile", flat16(8, 4, 0x1234, 16, 32)}});
    const int32_t page = makepage("tile", bank, 64, 64, 0, 0, 1, 0);
    ObjWriteFile file;
    file.materials = {{1, 0, 0, 0, "tile"}};
    file.nodes = {square(0, 1, 32768, 16384)};
    ObjectInstance* o = load(file);
    bindobjectmaterials(o, &page, 1, nullptr, 0, nullptr, 0);
    const TexturePiece* p = getpiece(0);
    const PolygonRecord& poly = o->meshes->polygons[0];
    // u = 0.5: halfway between the piece's right and left texel centres.
    EXPECT_FLOAT_EQ(poly.card.u[0], p->u[0] + (p->u[1] - p->u[0]) * 0.5f);
    EXPECT_FLOAT_EQ(poly.card.v[0], p->v[0] + (p->v[2] - p->v[0]) * 0.25f);
    // v = 1 stops half a texel short of the top: 1 - 0.5 / (h - 1).
    const float fv = 1.0f - 0.5f / 3.0f;
    // A height of 4 has 3 steps between its first and last texel centres, so half a texel is 0.5 /
    // 3 and v ends about 0.833 of the way.
    EXPECT_FLOAT_EQ(poly.card.v[2], p->v[0] + (p->v[2] - p->v[0]) * fv);
    // u = 1 is fu = 0: the right texel centre exactly.
    EXPECT_FLOAT_EQ(poly.card.u[1], p->u[0]);
    float first;
    std::memcpy(&first, &poly.card.spare[0], 4);
    EXPECT_FLOAT_EQ(first, poly.card.u[0]);
}

// Without a card the pairs are whole texel positions. A 9 by 5 picture has last column 8 and last
// row 4, so u is multiplied by 8; v is first turned over to 1 - v, then multiplied by 4.
TEST_F(Materials, SoftwareTexelPairsScaleToThePicture)
{
    use3dcard = 0;
    void* bank = bankof({{"tile", flat16(9, 5, 0x1234)}});
    const int32_t page = makepage("tile", bank, 64, 64, 0, 0, 1, 0);
    ObjWriteFile file;
    file.materials = {{1, 0, 0, 0, "tile"}};
    // The squares differ in their first word: 1 has its pairs scaled to the picture, 0 keeps the
    // fixed-point values of the file.
    file.nodes = {square(0, 1, 32768, 16384), square(0, 0, 65536, 0)};
    file.nodes[1].name = "other";
    ObjectInstance* o = load(file);
    bindobjectmaterials(o, &page, 1, nullptr, 0, nullptr, 0);
    const PolygonRecord& own = o->meshes->polygons[0];
    EXPECT_EQ(own.texel[0][0], 4);   // 0.5 x 8
    EXPECT_EQ(own.texel[0][1], 3);   // (1 - 0.25) x 4
    EXPECT_EQ(own.texel[2][1], 0);
    EXPECT_EQ(own.texel[4][0], own.texel[0][0]);
    const PolygonRecord& whole = o->meshes->next->polygons[0];
    EXPECT_EQ(whole.texel[0][0], 65536);   // kept, the first pair repeated
    EXPECT_EQ(whole.texel[4][0], 65536);
}

// Texel pairs from a damaged file are taken within 0..1, as on a card: the
// texture mapper then stays within the picture.
TEST_F(Materials, SoftwareTexelPairsOutsideZeroToOneAreClamped)
{
    use3dcard = 0;
    void* bank = bankof({{"tile", flat16(9, 5, 0x1234)}});
    const int32_t page = makepage("tile", bank, 64, 64, 0, 0, 1, 0);
    ObjWriteFile file;
    file.materials = {{1, 0, 0, 0, "tile"}};
    // u of INT32_MIN counts as 0 and v of INT32_MAX as 1. Turning v over before clamping would
    // overflow 32-bit arithmetic, since 65536 - INT32_MIN does not fit.
    file.nodes = {square(0, 1, INT32_MIN, INT32_MAX)};
    file.nodes[0].polygons[0].vertices[1].u = INT32_MAX;
    file.nodes[0].polygons[0].vertices[2].v = INT32_MIN;
    ObjectInstance* o = load(file);
    bindobjectmaterials(o, &page, 1, nullptr, 0, nullptr, 0);
    const PolygonRecord& p = o->meshes->polygons[0];
    EXPECT_EQ(p.texel[0][0], 0);
    EXPECT_EQ(p.texel[0][1], 0);   // v of 1: (1 - 1) x 4
    EXPECT_EQ(p.texel[1][0], 8);
    EXPECT_EQ(p.texel[2][1], 4);   // v of 0
}

// A keyword need not start its line, and its numbers end with that line: the first TANIM gives 7,
// 2 and 5, skipping the blank, and the 9,9 below is not added.
TEST_F(Materials, KeywordsReadTheirLine)
{
    std::vector<uint8_t> s = withcomment(flat16(1, 1, 0), "x TANIM 7, 2,5\nTANIM 9,9");
    const auto* shape = reinterpret_cast<const ShapeHeader*>(s.data());
    int32_t n = 0, v[KEYWORD_VALUES] = {};
    ASSERT_EQ(getshapekeyword(shape, "TANIM", &n, v), 1);
    ASSERT_EQ(n, 3);
    EXPECT_EQ(v[0], 7);
    EXPECT_EQ(v[1], 2);
    EXPECT_EQ(v[2], 5);
    EXPECT_EQ(getshapekeyword(shape, "tanim", &n, v), 0);
    std::vector<uint8_t> many = withcomment(flat16(1, 1, 0), "K 1,2,3,4,5,6,7\rK 8");
    ASSERT_EQ(getshapekeyword(reinterpret_cast<const ShapeHeader*>(many.data()), "K", &n, v), 1);
    EXPECT_EQ(n, KEYWORD_VALUES);
    std::vector<uint8_t> longer = withcomment(flat16(1, 1, 0), "K 12345678901");
    ASSERT_EQ(getshapekeyword(reinterpret_cast<const ShapeHeader*>(longer.data()), "K", &n, v), 1);
    // Eleven digits would overflow int32_t, so only the first nine count; even 999999999 fits.
    EXPECT_EQ(v[0], 123456789);
}

class Animation : public Materials {
protected:
    ObjectInstance* object = nullptr;
    int32_t page = -1;
    // The frames are pictures named fr0, fr1 and so on, each with a TANIM line of animation id 7,
    // frame number and duration unit. The model names only fr0; the others are reached through the
    // animation.
    void build(int frames, int unit)
    {
        std::vector<ShapeBankEntry> entries;
        for (int f = 0; f < frames; f++)
            entries.push_back({"fr" + std::to_string(f),
                               withcomment(flat16(8, 8, uint16_t(f + 1)), keywordline("TANIM", {7, f, unit}))});
        // Layout comes before bankof, since it gives the entries their places on the page and
        // bankof turns them into the finished bytes.
        ASSERT_TRUE(layoutpagebank(entries, 64, 64));
        bank = bankof(entries);
        page = makepage("anim", bank, 64, 64, 0, 0, 1, 0);
        ObjWriteFile file;
        file.materials = {{1, 0, 0, 0, "fr0"}};
        file.nodes = {square(0)};
        object = load(file);
        bindobjectmaterials(object, &page, 1, nullptr, 0, nullptr, 0);
        const void* banks[1] = {bank};
        addtextureanimations(object, &page, banks, 1, 1);
    }
    // Pieces are numbered in bank order, so after a reset the index of the piece with the
    // material's shape is the frame number; -1 means that no piece has that shape.
    int32_t frameshown() const
    {
        const ShapeHeader* s = object->materials[0].shape;
        for (int32_t i = 0; i < getpiececount(); i++)
            if (getpiece(i)->shape == s)
                return i;
        return -1;
    }
    void* bank = nullptr;
};

// The middle frames play again on the way back, so n frames above two make 2n - 2 steps: 3 give 4.
// The unit of 5 becomes 60 ticks, 12 to the unit.
TEST_F(Animation, ATanimLineMakesItsShapeAFrameShownForItsTicks)
{
    Card card;
    timerticks = 1000;
    build(3, 5);
    const TextureAnimation* a = gettextureanimation(0);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->id, 7);
    EXPECT_EQ(a->frames, 4);   // 0, 1, 2, then back to 1
    EXPECT_EQ(a->duration[2], 60);
    EXPECT_EQ(a->shape[2], getpiece(2)->shape);
    EXPECT_EQ(a->linked, 1);
}

// The clock starts at 500, so this also shows that time counts from when the animation was added,
// not from tick 0. Four frames make six steps, and the seventh look finds frame 0 again.
TEST_F(Animation, FourFramesPlayBackAndForthOnTheClock)
{
    Card card;
    timerticks = 500;
    build(4, 1);
    std::vector<int32_t> shown;
    for (int step = 0; step < 7; step++) {
        shown.push_back(frameshown());
        timerticks = timerticks + TANIM_TICKS;
        animatetextures();
    }
    EXPECT_EQ(shown, (std::vector<int32_t>{0, 1, 2, 3, 2, 1, 0}));
    // The linked polygon moved to the frame's place on the page.
    const TextureAnimation* a = gettextureanimation(0);
    // The loop advances once more after its last look: 7 steps in a cycle of 6 leave step 1, which
    // is frame 1.
    EXPECT_EQ(object->materials[0].texture, getpiece(1)->texture);
    EXPECT_EQ(a->current, 1);
    EXPECT_FLOAT_EQ(object->meshes->polygons[0].card.u[0], a->coords[0][1][0]);
    EXPECT_NE(a->coords[0][1][0], a->coords[0][0][0]);
}

TEST_F(Animation, ASingleFrameNeverChangesAndTwoAlternate)
{
    Card card;
    timerticks = 0;
    build(1, 1);
    timerticks = 1000;
    animatetextures();
    EXPECT_EQ(frameshown(), 0);
    resetpages();
    resettextureanimations();
    timerticks = 0;
    build(2, 1);
    std::vector<int32_t> shown;
    for (int step = 0; step < 4; step++) {
        timerticks = timerticks + TANIM_TICKS;
        animatetextures();
        // Counts from the last two pieces, the ones this build made: with 2 pieces, index 1 gives
        // 1 - 2 + 2 = 1.
        shown.push_back(frameshown() - getpiececount() + 2);
    }
    EXPECT_EQ(shown, (std::vector<int32_t>{1, 0, 1, 0}));
}

TEST_F(Animation, FramesOfTenOrMoreAreIgnored)
{
    Card card;
    std::vector<ShapeBankEntry> entries = {
        {"fr0", withcomment(flat16(4, 4, 1), "TANIM 3,0,1")},
        {"frx", withcomment(flat16(4, 4, 2), "TANIM 3,10,1")},
    };
    ASSERT_TRUE(layoutpagebank(entries, 64, 64));
    void* b = bankof(entries);
    const int32_t p = makepage("ten", b, 64, 64, 0, 0, 1, 0);
    ObjWriteFile file;
    file.materials = {{1, 0, 0, 0, "fr0"}};
    file.nodes = {square(0)};
    ObjectInstance* o = load(file);
    bindobjectmaterials(o, &p, 1, nullptr, 0, nullptr, 0);
    const void* banks[1] = {b};
    addtextureanimations(o, &p, banks, 1, 1);
    EXPECT_EQ(gettextureanimation(0)->frames, 1);
}

// Binding with prebuilt meshes reorders the polygons so that those with the same material and
// corner count lie together, then hangs each run's mesh on its first polygon. The rest of the run
// keeps a null mesh and gets no draw call of its own.
TEST_F(Materials, PrebuiltMeshesGroupRunsAndDrawEachWithOneCall)
{
    Card card;
    std::vector<ShapeBankEntry> entries = {{"texa", flat16(8, 8, 1)}, {"texb", flat16(8, 8, 2)},
                                           {"anim", withcomment(flat16(8, 8, 3), "TANIM 1,0,1")}};
    ASSERT_TRUE(layoutpagebank(entries, 256, 256));
    void* bank = bankof(entries);
    const int32_t pages[2] = {makepage("a", bankof({entries[0], entries[2]}), 64, 64, 0, 0, 1, 0),
                              makepage("b", bankof({entries[1]}), 64, 64, 0, 0, 1, 0)};
    (void)bank;
    ObjWriteFile file;
    file.materials = {{1, 0, 0, 0, "texa"}, {1, 0, 0, 0, "texb"}, {0, 9, 9, 9, "flat"}, {1, 0, 0, 0, "anim"}};
    ObjWriteNode node = square(0);
    node.points.push_back({0, 0, 65536});
    auto tri = [](uint32_t m, uint32_t a, uint32_t b, uint32_t c) {
        return ObjWritePolygon{1, m, {{a, 0, 0}, {b, 65536, 0}, {c, 0, 65536}}};
    };
    // The texa triangles stand apart, at 0, 3 and 6, so grouping has to move them. The quad is
    // copied into the new list before the assignment replaces the old one.
    node.polygons = {tri(0, 0, 1, 2), node.polygons[0], tri(1, 0, 2, 3), tri(0, 0, 2, 3), tri(2, 0, 1, 4),
                     tri(3, 1, 2, 4), tri(0, 2, 3, 4)};
    file.nodes = {node};
    ObjectInstance* o = load(file);
    bindobjectmaterials(o, pages, 2, nullptr, 1, nullptr, 0);
    const MeshNode* m = o->meshes;
    // Runs: the three texa triangles, the quad, the texb triangle; flat and animated stay single.
    const char* expect[7] = {"texa", "texa", "texa", "texa", "texb", "flat", "anim"};
    const uint32_t counts[7] = {3, 3, 3, 4, 3, 3, 3};
    for (int i = 0; i < 7; i++) {
        EXPECT_STREQ(m->polygons[i].material->name, expect[i]) << i;
        EXPECT_EQ(m->polygons[i].count, counts[i]) << i;
    }
    ASSERT_NE(m->polygons[0].mesh, nullptr);
    EXPECT_EQ(m->polygons[0].mesh->polygons, 3);
    // Nine corners give 8 vertices, because one is shared only when point and texture pair both
    // match. Point 0 occurs twice with (0, 0); point 2 occurs three times with three different
    // pairs and is stored three times.
    EXPECT_EQ(m->polygons[0].mesh->vertices, 8);   // (0,0,0) and (0,2,0)-style repeats share
    EXPECT_EQ(m->polygons[1].mesh, nullptr);
    ASSERT_NE(m->polygons[3].mesh, nullptr);
    ASSERT_NE(m->polygons[4].mesh, nullptr);
    EXPECT_EQ(m->polygons[5].mesh, nullptr);
    EXPECT_EQ(m->polygons[6].mesh, nullptr);

    ASSERT_EQ(initpolyengine(100, 100, 1, 0, 0), 1);
    ProjectedPoint points[5] = {{10, 10, 0.5f, 1}, {90, 10, 0.5f, 1}, {90, 90, 0.5f, 1}, {10, 90, 0.5f, 1},
                                {50, 50, 0.5f, 1}};
    uint8_t codes[5] = {};
    texturecard::draws.clear();
    drawpolygons3d(o->meshes, points, codes, 0);
    std::string kinds;
    for (const texturecard::Draw& d : texturecard::draws)
        kinds += d.kind;
    // One m for each mesh, namely the texa run, the quad and texb, then a t each for the flat and
    // the animated triangle.
    EXPECT_EQ(kinds, "mmmtt");
    EXPECT_EQ(texturecard::draws[0].triangles, 3);
    EXPECT_EQ(texturecard::draws[1].triangles, 2);
}

// The rebuild gives the piece a new texture handle. The material and the prebuilt mesh were made
// before it and must follow, or they would draw with the old one.
TEST_F(Materials, AfterAResetAndRebuildNoDrawUsesADeadTexture)
{
    Card card;
    void* bank = bankof({{"tile", flat16(8, 8, 1)}});
    const int32_t page = makepage("tile", bank, 64, 64, 0, 0, 1, 0);
    ObjWriteFile file;
    file.materials = {{1, 0, 0, 0, "tile"}};
    file.nodes = {square(0)};
    ObjectInstance* o = load(file);
    bindobjectmaterials(o, &page, 1, nullptr, 1, nullptr, 0);
    const TextureHandle before = o->materials[0].texture;
    marktexturesforrebuild();
    rebuildtextures();
    EXPECT_NE(o->materials[0].texture, before);
    EXPECT_EQ(o->materials[0].texture, getpiece(0)->texture);
    ASSERT_EQ(initpolyengine(100, 100, 1, 0, 0), 1);
    ProjectedPoint points[4] = {{10, 10, 0.5f, 1}, {90, 10, 0.5f, 1}, {90, 90, 0.5f, 1}, {10, 90, 0.5f, 1}};
    uint8_t codes[4] = {};
    texturecard::draws.clear();
    drawpolygons3d(o->meshes, points, codes, 0);
    // With no draws the loop below would pass without checking anything, and draws[0] would not
    // exist.
    ASSERT_FALSE(texturecard::draws.empty());
    for (const texturecard::Draw& d : texturecard::draws)
        EXPECT_TRUE(d.alive);
    EXPECT_NE(texturecard::draws[0].texture, 0u);
}

}  // namespace

namespace {

// Eleven animations of two frames, and 25 polygons on one material, go past both limits. What lies
// beyond is dropped, while animation 0 keeps its two frames.
TEST_F(Materials, AnimationsBeyondTenAndLinksBeyondTwentyAreIgnored)
{
    Card card;
    std::vector<ShapeBankEntry> entries;
    for (int id = 0; id < 11; id++)
        for (int f = 0; f < 2; f++)
            entries.push_back({"a" + std::to_string(id) + std::to_string(f),
                               withcomment(flat16(4, 4, 1), keywordline("TANIM", {id, f, 1}))});
    ASSERT_TRUE(layoutpagebank(entries, 256, 256));
    void* bank = bankof(entries);
    const int32_t page = makepage("many", bank, 256, 256, 0, 0, 1, 0);
    ObjWriteFile file;
    for (int id = 0; id < 11; id++)
        file.materials.push_back({1, 0, 0, 0, "a" + std::to_string(id) + "0"});
    ObjWriteNode node = square(0);
    for (int k = 0; k < 24; k++)
        node.polygons.push_back(node.polygons[0]);
    file.nodes = {node};
    ObjectInstance* o = load(file);
    bindobjectmaterials(o, &page, 1, nullptr, 0, nullptr, 0);
    const void* banks[1] = {bank};
    addtextureanimations(o, &page, banks, 1, 1);
    EXPECT_EQ(gettextureanimationcount(), TEXANIM_MAX);
    EXPECT_EQ(gettextureanimation(0)->frames, 2);
    EXPECT_EQ(gettextureanimation(0)->linked, TEXANIM_LINKS);
}

}  // namespace
