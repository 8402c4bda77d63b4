// The classic look, the trophy and the sprites.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "lib/core/fatal.h"
#include "lib/gfx/shape.h"
#include "lib/gfx/shapewrite.h"
#include "lib/gfx/lines.h"
#include "lib/gfx/polyfill.h"
#include "lib/gfx/wins.h"
#include "lib/core/threads.h"
#include "lib/io/files.h"
#include "match/matchstate.h"
#include "os/files.h"
#include "os/tempdir.h"
#include "present/classic.h"
#include "present/clip3d.h"
#include "present/fileslots.h"
#include "present/objwrite.h"
#include "present/pagewrite.h"
#include "present/palbuilder.h"
#include "present/sprites.h"
#include "present/texpages.h"
#include "present/trophy.h"
#include "rig.h"
#include "shell/loader.h"
#include "shell/paths.h"
#include "present/shellcalls.h"
#include "present/palettes.h"
#include "present/objects.h"
#include "lib/io/bigfile.h"
#include "lib/io/bigwrite.h"
#include "presenttest.h"
#include "texturecard.h"
#include "scenetest.h"

namespace {

// The iterators carry the full length, so zero bytes inside a bank do not cut the string short.
std::string text(const std::vector<uint8_t>& bytes)
{
    return std::string(bytes.begin(), bytes.end());
}

// The era palettes: base entry i is (i, i, i); "1970" swaps red and blue
// into (i, 0, 0); "1930" is sepia (i, i * 3 / 4, i / 2).
std::vector<uint8_t> palera()
{
    // Entries are stored as blue, green, red, alpha, the reverse of the order in the comment
    // above. Sepia entry 100 is therefore written as 50, 75, 100.
    EraPalettes p{};
    for (int i = 0; i < 256; i++) {
        const uint8_t v = uint8_t(i);
        const uint8_t base[4] = {v, v, v, 255}, e1[4] = {0, 0, v, 255},
                      e2[4] = {uint8_t(i / 2), uint8_t(i * 3 / 4), v, 255};
        std::memcpy(p.base[i], base, 4);
        std::memcpy(p.era1[i], e1, 4);
        std::memcpy(p.era2[i], e2, 4);
    }
    std::vector<uint8_t> image;
    // An ASSERT cannot be used here, because it returns without a value and this function has to
    // return one.
    EXPECT_TRUE(buildpalerabank(p, image));
    return image;
}

// Gives each test an install directory of its own and the real file slots on top of it. A test
// puts its files there with installed(), names the slot's file where the default does not fit, and
// only then loads the slot.
struct Look : ::testing::Test {
    TempDir root;
    std::string inst;

    void SetUp() override
    {
        rig::startlibrary();
        inst = root.dir("Install");
        os::setinstalldir(inst);
        libreporterrors = 1;
        ASSERT_EQ(initfiles(), 1);
        setfilechecktable(nullptr, 0);
        setgameloaderhooks(nullptr);
        initpaths();
        // The option works in reverse: 0 lets the era colours apply and 1 keeps the original ones.
        scenetest::liveoptions()[OPTIONBYTE_ERACOLOURS] = 0;
        setclassicteam(0);
        matchstate.gametype = 0;
        resetpages();
    }
    void TearDown() override
    {
        // The trophy goes first, since its materials name textures that releasetextures gives
        // back. The slots holding the banks are freed after both.
        closetrophy();
        releasetextures();
        freeallslots();
        // Slot names outlive a test, so the two that tests change are put back for the next one.
        setslotfile(3, "misc.fsh", 2);
        setslotfile(FILESLOT_TROPHY, "", 1);
        shutfiletable();
        os::setinstalldir("");
        matchstate.gametype = 0;
        setclassicteam(0);
    }
    void installed(const std::string& relative, const std::string& bytes) { root.put("Install/" + relative, bytes); }
};

TEST_F(Look, ClassicTeamsSetWeatherTrophyAndBall)
{
    struct Case {
        uint32_t team;
        int32_t flag, era, trophy, ball, weather;
    };
    // Teams 861 and 876 are still classic, while their neighbours 860 and 877 are not. Era, trophy
    // and ball change at different teams inside that range: 871 is already era 0 but keeps trophy
    // bank 3, and 876 has bank 2.
    const Case cases[] = {
        {861, 2, 2, 3, 1, 1}, {866, 2, 1, 3, 1, 1}, {870, 1, 1, 3, 1, 1}, {871, 1, 0, 3, 0, 1},
        {876, 1, 0, 2, 0, 1}, {860, 0, 0, 2, 0, 4}, {877, 0, 0, 2, 0, 4}, {12, 0, 0, 2, 0, 4},
    };
    for (const Case& c : cases) {
        setclassicteam(c.team);
        EXPECT_EQ(getclassicflag(), c.flag) << c.team;
        EXPECT_EQ(getclassicera(), c.era) << c.team;
        EXPECT_EQ(getclassictrophybank(), c.trophy) << c.team;
        EXPECT_EQ(getclassicballstyle(), c.ball) << c.team;
        // A classic team turns weather 4 into 1; for other teams the value passes through
        // unchanged.
        EXPECT_EQ(classicweather(4), c.weather) << c.team;
    }
}

TEST_F(Look, EraColoursFollowTheEraAndTheOption)
{
    // misc bank: a 4444 "flag" pixel of grey 0x8 with alpha 0x5, and an
    // 8-bit "post" whose palette entry 1 is grey 100.
    const std::vector<uint8_t> flag = buildshapebytes(SHAPE_4444, 1, 1, {0x88, 0x58});
    // Three bytes an entry puts entry 1 at bytes 3 to 5. The single pixel of "post" uses that
    // entry.
    std::vector<uint8_t> rgb(768, 0);
    rgb[3] = rgb[4] = rgb[5] = 100;
    std::vector<uint8_t> post = buildshapebytes(SHAPE_8BIT, 1, 1, {1});
    appendclut(post, CLUT_RGB24, 256, rgb);
    std::vector<uint8_t> misc;
    ASSERT_TRUE(buildshapebank({{"flag", flag}, {"post", post}}, misc));
    installed("ingame/misc/misc8.fsh", text(misc));
    installed("ingame/misc/palera.fsh", text(palera()));
    // The name has to be set before the load. Slot 24 needs no such call, as its own name already
    // leads to palera.fsh.
    setslotfile(3, "misc8.fsh", -1);
    loadslot(3, -1);
    loadslot(24, -1);
    ASSERT_TRUE(getfileslot(3)->loaded && getfileslot(24)->loaded);

    // The colours are changed in place in the loaded bank, so a full copy is kept to compare
    // against.
    const std::string original((const char*)getfileslot(3)->data, getbanksize(getfileslot(3)->data));
    for (uint32_t team : {12u, 871u, 876u}) {   // modern and era-0 classic teams keep every colour
        setclassicteam(team);
        applyeracolours();
        uint8_t r = 40, g = 40, b = 40;
        eracolour(&r, &g, &b);
        EXPECT_EQ(r, 40);
        EXPECT_EQ(std::memcmp(getfileslot(3)->data, original.data(), original.size()), 0) << team;
    }
    setclassicteam(861);   // era 2: "1930"
    // Era 2 alone would recolour the bank, so an unchanged bank here is due to the option.
    scenetest::liveoptions()[OPTIONBYTE_ERACOLOURS] = 1;
    applyeracolours();
    EXPECT_EQ(std::memcmp(getfileslot(3)->data, original.data(), original.size()), 0);
    scenetest::liveoptions()[OPTIONBYTE_ERACOLOURS] = 0;
    // The three values differ slightly but average 40, and the result is the sepia entry for 40:
    // 40, 30, 20.
    uint8_t r = 40, g = 41, b = 39;
    eracolour(&r, &g, &b);
    EXPECT_EQ(r, 40);
    EXPECT_EQ(g, 30);
    EXPECT_EQ(b, 20);
    // The bank still holds its original colours, since each earlier call left it alone. This is
    // the first call that changes it.
    applyeracolours();
    const void* bank = getfileslot(3)->data;
    const ShapeHeader* f = findshape(bank, "flag");
    // Pixels are stored low byte first, so the bytes 0x88 and 0x58 began as 0x5888, with the alpha
    // 5 on top.
    const uint16_t px = uint16_t(shapepixels(f)[0] | shapepixels(f)[1] << 8);
    // Grey 0x80 becomes (0x80, 0x60, 0x40): components' upper four bits, alpha kept.
    EXPECT_EQ(px, 0x5864);
    const ShapeHeader* p = findshape(bank, "post");
    int type = 0, count = 0;
    const uint8_t* entries = getshapepalette(p, &type, &count, 0);
    // The palette is stored red first, and grey 100 turns into 100, 100 * 3 / 4 = 75 and 100 / 2 =
    // 50.
    EXPECT_EQ(entries[3], 100);
    EXPECT_EQ(entries[4], 75);
    EXPECT_EQ(entries[5], 50);
}

TEST_F(Look, TheTrophyBankFollowsTheGameType)
{
    struct Case {
        int32_t gametype;
        uint32_t team;
        int32_t bank;
        const char* file;
    };
    // Game type 9 is the only one here where the team matters: 861 gets the classic trophy, while
    // 875, though a classic team, gets the world one.
    const Case cases[] = {
        {0, 0, TROPHYBANK_NONE, ""},        {1, 0, TROPHYBANK_TROPHY, "trophy.big"},
        {8, 0, TROPHYBANK_WORLD, "world.big"}, {9, 861, TROPHYBANK_CLASSIC, "classic.big"},
        {9, 875, TROPHYBANK_WORLD, "world.big"}, {11, 0, TROPHYBANK_NONE, ""},
    };
    for (const Case& c : cases) {
        matchstate.gametype = c.gametype;
        setclassicteam(c.team);
        choosetrophybank();
        EXPECT_EQ(gettrophybank(), c.bank) << c.gametype;
        // Choosing a bank is enough to make the trophy present; nothing has been loaded or opened
        // yet.
        EXPECT_EQ(trophypresent(), c.bank != 0) << c.gametype;
        EXPECT_STREQ(getfileslot(FILESLOT_TROPHY)->name, c.file) << c.gametype;
    }
}

TEST_F(Look, TheTrophyOpensOnItsPageAndIsDrawnWhilePresent)
{
    texturecard::Card card;
    std::vector<uint8_t> vga(768, 0);
    // Only red is set, from 0 to 60, which stays within the 6 bits of a VGA component. The other
    // 240 entries are black like entry 0, so the palette has 16 different colours, the count
    // expected further down.
    for (int i = 0; i < 16; i++)
        vga[size_t(3 * i)] = uint8_t(i * 4);
    std::vector<uint8_t> fsh;
    ASSERT_TRUE(buildshapebank({{"cupa", texturecard::flat8(16, 16, 3, 0, 0, CLUT_VGA24, vga)}}, fsh));
    ObjWriteFile cup;
    // The material finds its texture by name, so this must match the shape in the bank.
    cup.materials = {{1, 0, 0, 0, "cupa"}};
    ObjWriteNode node;
    node.kind = OBJNODE_MESH;
    node.name = "cup";
    node.points = {{0, 0, 0}, {65536, 0, 0}, {0, 65536, 0}};
    node.polygons = {{0, 0, {{0, 0, 0}, {1, 65536, 0}, {2, 0, 65536}}}};
    cup.nodes = {node};
    std::vector<uint8_t> big;
    // The model and its textures travel in one archive, so a single slot load brings both.
    ASSERT_TRUE(buildbigfile(BIGFILE_BIGF, {{"trophy.pc", writeobjectfile(cup)}, {"trophy.fsh", fsh}}, big));
    installed("ingame/stadium/trophy.big", text(big));
    // Game type 1 selects trophy.big, so the archive is installed under that name.
    matchstate.gametype = 1;
    choosetrophybank();
    loadslot(FILESLOT_TROPHY, -1);
    initpalettebuilder();
    // The colours are read from the loaded bank, so this has to follow loadslot.
    addtrophycolours();
    EXPECT_EQ(getpalettebuilder()->count, 16);
    uint8_t palette[768];
    finishpalette(palette, 255);
    opentrophy();
    ASSERT_EQ(trophypresent(), 1);
    ASSERT_NE(gettrophyobject(), nullptr);
    EXPECT_STREQ(getpage(0)->name, "Trophy");
    EXPECT_EQ(getpage(0)->cellwidth, 128);
    // Opening the trophy has to tie the model's material to the texture of the page just made, or
    // it would be drawn with the wrong one.
    EXPECT_EQ(gettrophyobject()->materials[0].texture, getpiece(0)->texture);
    ASSERT_NE(gettrophyobject()->meshes->polygons[0].mesh, nullptr);
    // TearDown closes the trophy again, so a second close has to do no harm.
    closetrophy();
    EXPECT_EQ(trophypresent(), 0);
    EXPECT_EQ(gettrophyobject(), nullptr);
}

// Needs no files or slots: the tests make their own banks in memory and turn them into pages.
class Sprites : public MemoryTest {
protected:
    void SetUp() override
    {
        MemoryTest::SetUp();
        resetpages();
        setvertexmode(0);
        setclipbox(0, 0, 640, 480, 1.0f, 1.0f / 45000.0f);
    }
    void TearDown() override { releasetextures(); }
};

TEST_F(Sprites, RotatedPiecesTurnTheirCornersByQuarterTurns)
{
    texturecard::Card card;
    void* bank = texturecard::bankof({{"arrw", texturecard::flat16(8, 4, 1, 16, 32)}});
    makepage("arrw", bank, 64, 64, 0, 0, 1, 0);
    const TexturePiece* p = getpiece(0);
    // Row r lists which texture corner each screen corner takes. For one quarter turn, screen
    // corner 0 takes texture corner 3, corner 1 takes corner 0, and so on.
    static const int ORDER[4][4] = {{0, 1, 2, 3}, {3, 0, 1, 2}, {2, 3, 0, 1}, {1, 2, 3, 0}};
    for (int rotation = 0; rotation < 4; rotation++) {
        // The recorded draws pile up, so they are cleared to let the count of one hold for each
        // rotation.
        texturecard::draws.clear();
        drawpiecerotated(p, nullptr, 100, 50, rotation);
        ASSERT_EQ(texturecard::draws.size(), 1u);
        const texturecard::Draw& d = texturecard::draws[0];
        EXPECT_EQ(d.texture, p->texture);
        for (int i = 0; i < 4; i++) {
            EXPECT_FLOAT_EQ(d.vertices[size_t(i)].u, p->u[ORDER[rotation][i]]) << rotation << i;
            EXPECT_FLOAT_EQ(d.vertices[size_t(i)].v, p->v[ORDER[rotation][i]]) << rotation << i;
            EXPECT_FLOAT_EQ(d.vertices[size_t(i)].z, 8.0f);
            EXPECT_FLOAT_EQ(d.vertices[size_t(i)].rhw, 0.125f);
        }
        // Only the texture turns; the corners stay in place. Corner 0 of the 8 by 4 piece at (100,
        // 50) is at (108, 54) in all four rotations.
        EXPECT_FLOAT_EQ(d.vertices[0].x, 108.0f);   // right-bottom
        EXPECT_FLOAT_EQ(d.vertices[0].y, 54.0f);
    }
}

TEST_F(Sprites, FlatShapesGoWithoutTextureAndWithTheFadeState)
{
    texturecard::Card card;
    const SpriteCorner corners[4] = {{10, 10}, {0, 10}, {0, 0}, {10, 0}};
    // A colour of -1 stands for SPRITE_SHADECOLOUR.
    drawquad2d(-1, corners);
    // The arguments run x, width, y, height, so the first corner lies at (5 + 10, 20 + 4) = (15,
    // 24). Depth 2 gives a reciprocal of 0.5.
    drawrect2d(5, 10, 20, 4, 0xFF00FF00, 2.0f);
    const float depths[3] = {4, 4, 4};
    drawflattri(0x80FFFFFF, corners, depths);
    ASSERT_EQ(texturecard::draws.size(), 3u);
    EXPECT_EQ(texturecard::draws[0].texture, 0u);
    EXPECT_EQ(texturecard::draws[0].vertices[0].colour, SPRITE_SHADECOLOUR);
    EXPECT_FLOAT_EQ(texturecard::draws[1].vertices[0].rhw, 0.5f);
    EXPECT_FLOAT_EQ(texturecard::draws[1].vertices[0].x, 15.0f);
    EXPECT_FLOAT_EQ(texturecard::draws[1].vertices[0].y, 24.0f);
    EXPECT_EQ(texturecard::draws[2].kind, 't');
    // Each of the three draws has to switch state 206 on and off again by itself, so that it does
    // not leak into whatever is drawn next.
    const std::vector<std::pair<int32_t, intptr_t>> fades = {{206, 1}, {206, 0}, {206, 1}, {206, 0}, {206, 1},
                                                             {206, 0}};
    EXPECT_EQ(texturecard::states, fades);
}

TEST_F(Sprites, FadedPiecesKeepTheirColourAndTakeTheAlpha)
{
    texturecard::Card card;
    void* bank = texturecard::bankof({{"logo", texturecard::flat16(8, 8, 1)}});
    makepage("logo", bank, 64, 64, 0, 0, 1, 0);
    // The alpha 0x40 fills the top byte and the colour stays full white. Depth 4 gives a
    // reciprocal of 0.25.
    drawpiecefaded(getpiece(0), 0, 0, 32, 32, 4.0f, 0x40);
    drawpiece2d(getpiece(0), 3, 4, 0);
    ASSERT_EQ(texturecard::draws.size(), 2u);
    EXPECT_EQ(texturecard::draws[0].vertices[0].colour, 0x40FFFFFFu);
    EXPECT_FLOAT_EQ(texturecard::draws[0].vertices[0].rhw, 0.25f);
    // The piece is 8 wide and starts at x 3, so its right edge is at 11. This call draws at depth
    // 5, not at the 8 of drawpiecerotated.
    EXPECT_FLOAT_EQ(texturecard::draws[1].vertices[0].x, 11.0f);
    EXPECT_FLOAT_EQ(texturecard::draws[1].vertices[0].z, 5.0f);
}

}  // namespace

namespace {

TEST_F(Sprites, InSoftwareAPieceIsDrawnWithItsTransparency)
{
    // Threads and row space are set up before the window is created and drawn into, and the end of
    // the test undoes this in reverse.
    initthreads();
    setrowspacewords(ROWSPACE_WORDS);
    initrow();
    WindowRecord* window = createwindow(8, 8, 8, 0);
    ASSERT_NE(window, nullptr);
    ASSERT_EQ(setcurrentwindow(window), 1);
    // Colour 9 is in neither the shape nor the flat sprites, so finding it later shows that a
    // pixel was left alone.
    fillwindow(9);
    // The card switch is global and is put back below, or later tests would go on in software.
    const int32_t saved = use3dcard;
    use3dcard = 0;
    // The pixels run row by row, 1 and 2 above 3 and 255. Drawn at (3, 4), the 3 lands on (3, 5)
    // and the 255 on (4, 5).
    std::vector<uint8_t> shape = buildshapebytes(SHAPE_8BIT, 2, 2, {1, 2, 3, 255});
    appendclut(shape, CLUT_RGB24, 256, std::vector<uint8_t>(768, 0));
    void* bank = texturecard::bankof({{"soft", shape}});
    makepage("soft", bank, 64, 64, 0, 0, 0, 0);
    drawpiece2d(getpiece(0), 3, 4, 0);
    EXPECT_EQ(readpixel(3, 4), 1);
    EXPECT_EQ(readpixel(4, 5), 9);   // 255 is transparent
    EXPECT_EQ(readpixel(3, 5), 3);
    // The flat sprites draw nothing without a card.
    const SpriteCorner corners[4] = {{0, 0}, {7, 0}, {7, 7}, {0, 7}};
    // Both shapes would cover (0, 0) if they were drawn, so that one pixel is enough to check.
    drawquad2d(0x12, corners);
    drawrect2d(0, 8, 0, 8, 0x12, 1.0f);
    EXPECT_EQ(readpixel(0, 0), 9);
    use3dcard = saved;
    // The window is deselected before it is freed, so the current window never points at released
    // memory.
    nullwindow();
    freewindow(window);
    freefallbackwindow();
    freerowspace();
}

}  // namespace

namespace {

TEST_F(Look, OnePalettePerBankIsMappedOnceAndSharedByEveryShape)
{
    // Four bytes an entry make 1024. Entry i is grey i, so a mapped entry can be told by its
    // index.
    std::vector<uint8_t> argb(1024, 0);
    for (int i = 0; i < 256; i++)
        argb[size_t(4 * i)] = argb[size_t(4 * i + 1)] = argb[size_t(4 * i + 2)] = uint8_t(i);
    std::vector<uint8_t> first = buildshapebytes(SHAPE_8BIT, 1, 1, {0});
    appendclut(first, CLUT_ARGB, 256, argb);
    std::vector<uint8_t> second = buildshapebytes(SHAPE_8BIT, 1, 1, {0});
    // The second palette starts with other bytes throughout, so the two can only be equal at the
    // end if the mapped first one replaced it.
    appendclut(second, CLUT_ARGB, 256, std::vector<uint8_t>(1024, 7));
    std::vector<uint8_t> palstad;
    ASSERT_TRUE(buildshapebank({{"pal1", first}, {"pal2", second}}, palstad));
    installed("ingame/stadium/palstad.fsh", text(palstad));
    installed("ingame/misc/palera.fsh", text(palera()));
    loadslot(18, -1);
    loadslot(24, -1);
    ASSERT_TRUE(getfileslot(18)->loaded && getfileslot(24)->loaded);
    // The era must be chosen before applyeracolours, which recolours the loaded bank in place.
    setclassicteam(866);   // era 1: "1970", grey i becomes (i, 0, 0)
    applyeracolours();
    const void* bank = getfileslot(18)->data;
    int type = 0, count = 0;
    const uint8_t* a = getshapepalette(findshape(bank, "pal1"), &type, &count, 0);
    const uint8_t* b = getshapepalette(findshape(bank, "pal2"), &type, &count, 0);
    // Entries are blue, green, red, alpha, so offset 2 is red. Grey 100 keeps its red and loses
    // its green.
    EXPECT_EQ(a[4 * 100 + 2], 100);   // red
    EXPECT_EQ(a[4 * 100 + 1], 0);
    // Had the last entry been mapped like the others, its green would be 0.
    EXPECT_EQ(a[4 * 255 + 1], 255);   // the last entry is left as it was
    // The comparison covers all 256 entries, including the last: the second palette takes over
    // that one too, although it is not recoloured.
    EXPECT_EQ(std::memcmp(a, b, 1024), 0);
}

}  // namespace
