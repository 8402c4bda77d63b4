// korvfx2 over the Glide 3 stand-in, loaded from an install tree as the
// program loads them, with the stand-in's call trace.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "drivers/glide/glidecommon.h"
#include "drivers/glide/gliderig.h"
#include "lib/korven/korven.h"
#include "os/dylib.h"
#include "os/environment.h"
#include "os/files.h"
#include "os/glide3x/glide3x.h"
#include "os/tempdir.h"

namespace {

namespace fs = std::filesystem;
using glidecommon::bitsof;

struct Glide3Hooks {
    void (*trace)(int32_t) = nullptr;
    const char* (*tracetext)() = nullptr;
    void (*cleartrace)() = nullptr;
    void (*sethardware)(const char*) = nullptr;
    void (*setversion)(const char*) = nullptr;
    void (*failget)(uint32_t) = nullptr;
    int32_t (*pixel)(int32_t, int32_t, int32_t) = nullptr;
    void (*setminaddress)(uint32_t) = nullptr;
};

class Korvfx2 : public ::testing::Test {
protected:
    TempDir tree;
    os::Library* glidelib = nullptr;
    os::Library* driverlib = nullptr;
    // Value-initialised, so KORVEN_restore is null if SetUp stops before the entries are bound,
    // and TearDown can test for that.
    DriverEntryTable k{};
    Glide3Hooks g;

    void SetUp() override
    {
        // A value left in the environment would be returned as the rating without Glide being
        // asked, as VersionTextsRateTheBoard shows.
        os::clearenvironment("VOODOO2_IS");
        tree.dir("korven");
        fs::copy_file(fs::path(VAROVM_GAME_DIR) / "korven" / "korvfx2.so", tree.path / "korven" / "korvfx2.so");
        fs::copy_file(fs::path(VAROVM_GAME_DIR) / "glide3x.so", tree.path / "glide3x.so");
        // The install directory has to be set before the loads below, which name their libraries
        // relative to it and by their .dll names, though the copied files end in .so.
        os::setinstalldir(tree.str());
        glidelib = os::loadlibrary("glide3x.dll");
        ASSERT_NE(glidelib, nullptr) << os::dyliberror();
        bindsymbol(glidelib, g.trace, "g3test_trace");
        bindsymbol(glidelib, g.tracetext, "g3test_tracetext");
        bindsymbol(glidelib, g.cleartrace, "g3test_cleartrace");
        bindsymbol(glidelib, g.sethardware, "g3test_sethardware");
        bindsymbol(glidelib, g.setversion, "g3test_setversion");
        bindsymbol(glidelib, g.failget, "g3test_failget");
        bindsymbol(glidelib, g.pixel, "g3test_pixel");
        bindsymbol(glidelib, g.setminaddress, "g3test_setminaddress");
        driverlib = os::loadlibrary("korven\\korvfx2.dll");
        ASSERT_NE(driverlib, nullptr) << os::dyliberror();
        bindentries(driverlib, k);
        // Tracing is switched on last, after both libraries are loaded and their symbols bound.
        g.trace(1);
    }
    void TearDown() override
    {
        // GoogleTest runs TearDown even when an assertion in SetUp failed, hence the null checks.
        // The restore comes first because it needs both libraries still loaded.
        if (k.KORVEN_restore)
            k.KORVEN_restore();
        // Undoes the raised address of TextureMemoryFromTheLowestAddress, so that it can't carry
        // over into a later test.
        if (g.setminaddress)
            g.setminaddress(0);
        // The driver is freed before the Glide library it calls into.
        if (driverlib)
            os::freelibrary(driverlib);
        if (glidelib)
            os::freelibrary(glidelib);
    }
    std::string calls()
    {
        std::string text = g.tracetext();
        g.cleartrace();
        return text;
    }
    // Brings the driver to the point where it can draw, with 2 colour buffers and 1 auxiliary
    // buffer unless told otherwise, and drops the trace of doing so, so that a test sees just its
    // own calls.
    void open(int32_t colour = 2, int32_t aux = 1)
    {
        ASSERT_EQ(k.KORVEN_init(), 1);
        ASSERT_EQ(k.KORVEN_setvideomode(1, colour, aux), 1);
        calls();
    }
};

// ---- probe and about ------------------------------------------------------------------------

TEST_F(Korvfx2, VersionTextsRateTheBoard)
{
    struct Case {
        const char* version;
        int32_t rating;
    };
    // A word ahead of the number is passed over: "Glide 3.01.00" rates 100 just as "3.00" does.
    // Version 3.2 still counts, at 95, while 2.60 rates 0.
    for (const Case& c : {Case{"3.00", 100}, Case{"3.10.9", 100}, Case{"3.10.10", 100}, Case{"3.2", 95},
                          Case{"2.60", 0}, Case{"Glide 3.01.00", 100}}) {
        g.setversion(c.version);
        EXPECT_EQ(k.KORVEN_is(), c.rating) << c.version;
        // A probe leaves nothing behind: Glide is started, asked for its version and shut down
        // again within the one call, so the cases don't affect one another.
        EXPECT_TRUE(inorder(calls(), {"grGet 0x0F", "grGlideInit", "grErrorSetCallback callback",
                                      "grGetString 0xA4", "grGlideShutdown"}));
    }
    // The variable's number becomes the rating as it stands, and the empty trace shows that Glide
    // isn't touched at all. It has to be cleared again before the failing query below can be seen.
    ASSERT_TRUE(os::setenvironment("VOODOO2_IS", "7"));
    EXPECT_EQ(k.KORVEN_is(), 7);
    EXPECT_EQ(calls(), "");
    os::clearenvironment("VOODOO2_IS");
    // With the number of boards unobtainable the probe gives up with 0 before it initialises
    // Glide.
    g.failget(g3::GET_NUM_BOARDS);
    EXPECT_EQ(k.KORVEN_is(), 0);
    EXPECT_EQ(calls().find("grGlideInit"), std::string::npos);
}

TEST_F(Korvfx2, BoardsKnownByTheirWholeName)
{
    struct Case {
        const char* name;
        uint32_t subtype;
    };
    // "Voodoo2 " with its trailing space gets subtype 0 where "Voodoo2" gets 2, so a match on the
    // beginning isn't enough. The Banshee must stay last, since the name left set here is the
    // board that open() finds below.
    for (const Case& c : {Case{"Voodoo2", 2}, Case{"Voodoo2 ", 0}, Case{"Voodoo Graphics", 0},
                          Case{"Korven Software Card", 0}, Case{"Voodoo Rush", 1}, Case{"Voodoo Banshee", 3}}) {
        g.sethardware(c.name);
        // The subtype is worked out again on each call, unlike the version, which stays as first
        // filled in.
        const DriverAbout* a = k.KORVEN_about();
        EXPECT_EQ(a->subtype, c.subtype) << c.name;
    }
    // The last was a board sharing the display: it refuses the display keys.
    open();
    EXPECT_EQ(k.KORVEN_setstate(DRIVERSTATE_USEDIRECTDRAW, 0), 0);
    EXPECT_EQ(k.KORVEN_setstate(DRIVERSTATE_PASSTHROUGH, 0), 0);
}

// The version key answers 0 although its value is taken: 104 turns up in the record. Once the
// record has been filled, a later 105 no longer reaches it.
TEST_F(Korvfx2, AboutRecordFilledOnceWithTheVersionThenSet)
{
    EXPECT_EQ(k.KORVEN_setstate(DRIVERSTATE_VERSION, 104), 0);
    const DriverAbout* a = k.KORVEN_about();
    EXPECT_EQ(a->version, 104u);
    EXPECT_EQ(a->signature, 0x33444632u);
    EXPECT_EQ(a->size, 128u);
    EXPECT_EQ(a->caps, 0x0Eu);
    EXPECT_STREQ(a->name, "3Dfx Voodoo 2");
    // An assertion rather than an expectation, so that the entries below aren't read from a list
    // of the wrong length.
    ASSERT_EQ(a->numdisplaymodes, 16u);
    EXPECT_EQ(a->displaymodes[1].colourbuffers, 3u);
    EXPECT_EQ(a->displaymodes[1].colourbuffersaux, 3u);
    EXPECT_EQ(a->displaymodes[3].colourbuffers, 0u) << "not usable";
    EXPECT_EQ(a->cluttypes[4], 5u) << "no 6666 palettes";
    EXPECT_EQ(a->textureramsize, 4u << 20);
    EXPECT_EQ(a->textureramtype, 1u);
    EXPECT_EQ(k.KORVEN_setstate(DRIVERSTATE_VERSION, 105), 0);
    EXPECT_EQ(k.KORVEN_about()->version, 104u);
}

// The texture memory is what lies between the lowest and the highest
// address (rounded up to 16 bytes): the lowest is taken off once, and
// textures start there.
TEST_F(Korvfx2, TextureMemoryFromTheLowestAddress)
{
    // Set before the driver first asks for the range. The 4 MB of the record test shrink by the 1
    // MB below the lowest address: 0x400000 - 0x100000 = 0x300000.
    g.setminaddress(0x100000);
    EXPECT_EQ(k.KORVEN_about()->textureramsize, 0x300000u);
    open();
    // Empties the trace first, so that the address is read from this KORVEN_settexture alone and
    // not from an earlier one.
    auto startof = [&](TextureHandle t) {
        calls();
        k.KORVEN_settexture(t);
        return texturesource(calls());
    };
    EXPECT_EQ(startof(k.KORVEN_talloc(64, 64, DRIVERFORMAT_565, 0, 0)), 0x100000);
    // After the reset the next texture gets the first address again instead of one behind the 64 x
    // 64 texture.
    k.KORVEN_treset();
    EXPECT_EQ(startof(k.KORVEN_talloc(32, 32, DRIVERFORMAT_565, 0, 0)), 0x100000);
}

// These calls need KORVEN_init but no open mode. Display 0 is the one accepted, until the query
// behind it is made to fail.
TEST_F(Korvfx2, SelectDisplayAndTheQueries)
{
    ASSERT_EQ(k.KORVEN_init(), 1);
    EXPECT_EQ(k.KORVEN_selectdisplay(1), 0);
    EXPECT_EQ(k.KORVEN_selectdisplay(0), 1);
    EXPECT_EQ(k.KORVEN_sync(3), 0);
    EXPECT_EQ(k.KORVEN_sync(1), 0);
    // A failed query has to come out as 0 too, the same answer as with nothing waiting.
    g.failget(g3::GET_FIFO_FULLNESS);
    EXPECT_EQ(k.KORVEN_sync(3), 0);
    g.failget(g3::QUERY_ANY);
    EXPECT_EQ(k.KORVEN_selectdisplay(0), 0);
    g.failget(0);
}

// ---- modes ------------------------------------------------------------------------------------

TEST_F(Korvfx2, ModeOpenKeepsGlideUpAndTheFirstFrameDraws)
{
    ASSERT_EQ(k.KORVEN_init(), 1);
    // The trace of KORVEN_init is dropped, so the search for grGlideInit below covers the mode
    // change alone.
    calls();
    ASSERT_EQ(k.KORVEN_setvideomode(1, 2, 1), 1);
    const std::string log = calls();
    EXPECT_EQ(log.find("grGlideShutdown"), std::string::npos) << log;
    EXPECT_EQ(log.find("grGlideInit"), std::string::npos) << "already initialised";
    // The 2 and 1 passed to KORVEN_setvideomode end the grSstWinOpen line. The second number of
    // grVertexLayout is a byte offset into the vertex, here 0, 16 and 24, so these lines must
    // change along with the layout of DriverVertex.
    EXPECT_TRUE(inorder(log, {"grErrorSetCallback callback", "guGammaCorrectionRGB 1 1 1",
                              "grSstWinOpen null 7 0 0 0 2 1", "grGet 0x26 16", "grTexMinAddress 0",
                              "grTexCombine 0 1 0 1 0 0 0", "grEnable 2", "grCoordinateSpace 0", "grVertexLayout 1 0 1",
                              "grVertexLayout 8 16 1", "grVertexLayout 9 24 1", "grCullMode 0",
                              "grAlphaTestFunction 4", "grTexMipMapMode 1 1 0", "grDepthBufferMode 2",
                              "grDepthBufferFunction 3"}))
        << log;
    // The colour must be set before the clear that uses it, and window 2 sends the clear and the
    // triangle to the back buffer, which is read below.
    k.KORVEN_setstate(DRIVERSTATE_BACKGROUNDCOLOUR, 0x00FF0000);
    k.KORVEN_window(2);
    k.KORVEN_clearwindow();
    const DriverVertex v[3] = {vertex(0, 0, 0xFF00FF00), vertex(40, 0, 0xFF00FF00), vertex(0, 40, 0xFF00FF00)};
    k.KORVEN_drawtri(&v[0], &v[1], &v[2]);
    // The point 5, 5 lies inside the triangle, as 5 + 5 is less than 40, and 100, 100 lies
    // outside. In 16-bit 565 full green is 63 << 5 = 0x07E0 and the red background 31 << 11 =
    // 0xF800.
    EXPECT_EQ(g.pixel(g3::BUFFER_BACK, 5, 5), 0x07E0);
    EXPECT_EQ(g.pixel(g3::BUFFER_BACK, 100, 100), 0xF800);
    k.KORVEN_pageflip();
    EXPECT_TRUE(inorder(calls(), {"grGet 0x14", "grBufferSwap 1"}));
    EXPECT_EQ(g.pixel(g3::BUFFER_FRONT, 5, 5), 0x07E0);

    // Zero colour buffers close the mode; Glide stays up for the next one.
    EXPECT_EQ(k.KORVEN_setvideomode(1, 0, 0), 0);
    // Opens again without another KORVEN_init, now with 3 colour buffers and no auxiliary one,
    // which shows as the closing 3 0 of grSstWinOpen.
    EXPECT_EQ(k.KORVEN_setvideomode(1, 3, 0), 1);
    const std::string again = calls();
    EXPECT_TRUE(inorder(again, {"grSstWinClose context", "grSstWinOpen null 7 0 0 0 3 0"}));
    EXPECT_EQ(again.find("grGlideShutdown"), std::string::npos);
}

// ---- drawing ----------------------------------------------------------------------------------

TEST_F(Korvfx2, TheDriverCullsBySignedArea)
{
    open();
    // (c.y - a.y)(b.x - a.x) - (c.x - a.x)(b.y - a.y): 100 for a, b, c below, -100 for a, c, b.
    const DriverVertex a = vertex(0, 0), b = vertex(10, 0), c = vertex(0, 10), d = vertex(10, 10);
    struct Case {
        int32_t cull;
        int drawn;   // of the two triangles and the two quads below
    };
    for (const Case& t : {Case{0, 4}, Case{1, 2}, Case{2, 2}}) {
        ASSERT_EQ(k.KORVEN_setstate(DRIVERSTATE_CULL, t.cull), 1);
        calls();
        k.KORVEN_drawtri(&a, &b, &c);
        k.KORVEN_drawtri(&a, &c, &b);
        // A quad goes or stays whole by its first three vertices, though its
        // second half faces the other way.
        k.KORVEN_drawquad(&a, &b, &c, &d);
        k.KORVEN_drawquad(&a, &c, &b, &d);
        const std::string log = calls();
        // A quad goes out as two triangles. With culling off that makes 1 + 1 + 2 + 2 = 6; either
        // cull direction leaves one triangle and one quad, 1 + 2 = 3.
        EXPECT_EQ(countof(log, "grDrawTriangle"), t.cull == 0 ? 6 : 3) << t.cull;
        const std::vector<Tri> drawn = triangles(log, 0.0);
        if (t.cull == 1) {
            EXPECT_EQ(drawn, (std::vector<Tri>{{0, 10, 0}, {0, 10, 0}, {0, 10, 0}})) << log;
        }
    }
    EXPECT_EQ(k.KORVEN_setstate(DRIVERSTATE_CULL, 3), 0);
    // Lines and points are never culled.
    ASSERT_EQ(k.KORVEN_setstate(DRIVERSTATE_CULL, 1), 1);
    calls();
    k.KORVEN_drawline(&a, &b);
    k.KORVEN_drawpoint(&c);
    EXPECT_EQ(calls(), "grDrawLine (0.0000 0.0000 32768 1 255 255 255 255) (10.0000 0.0000 32768 1 255 255 255 255)\n"
                       "grDrawPoint (0.0000 10.0000 32768 1 255 255 255 255)\n");
}

TEST_F(Korvfx2, VerticesGoUnsnappedInTheDeclaredLayout)
{
    open();
    // By the area formula this triangle comes to about -299.5, so a cull mode left on could drop
    // it.
    k.KORVEN_setstate(DRIVERSTATE_CULL, 0);
    calls();
    const DriverVertex a = vertex(10.05f, 20.0f, 0x80FF4010, 1.0f, 0.5f, 1.0f, 0.5f);
    const DriverVertex b = vertex(10.03f, 30.0f), c = vertex(40.0f, 20.0f);
    k.KORVEN_drawtri(&a, &b, &c);
    const std::string log = calls();
    // The depth 1.0 is scaled to 65536, and the colour 0x80FF4010 is split into red 255, green 64,
    // blue 16 and alpha 128. The x of 10.05 arrives as given; snapping to sixteenths would have
    // made it 10.0625.
    EXPECT_NE(log.find("(10.0500 20.0000 65536 0.5 255 64 16 128)"), std::string::npos) << log;
    EXPECT_NE(log.find("(10.0300 30.0000 "), std::string::npos) << log;
}

TEST_F(Korvfx2, StateKeysAcceptAndRefuse)
{
    open();
    struct Case {
        int32_t key;
        intptr_t value;
        int32_t result;
        // Text that must occur in the trace as one unbroken piece, line ends included. An empty
        // string means the trace isn't checked, not that it must be empty.
        const char* call;
    };
    // The cases run in this order on one open driver. A result of 0 doesn't mean that nothing
    // happened: fog density 4 answers 0 and still loads a fog table. Passthrough is inverted on
    // its way to Glide, 1 giving grDisable and 0 grEnable. Keys with fractional values take the
    // bits of the float, hence bitsof.
    const Case cases[] = {
        {DRIVERSTATE_FOGDENSITY, 4, 0, "grFogMode 2\ngrGet 0x04 4\ngrFogTable"},
        {DRIVERSTATE_FOGDENSITY, 0, 1, "grFogMode 0"},
        {DRIVERSTATE_FOGMODE, 8, 1, "grFogMode 2"},
        {DRIVERSTATE_FOGMODE, 3, 0, ""},
        {DRIVERSTATE_BLENDMODE, 1, 1, "grAlphaBlendFunction 1 4 4 0"},
        {DRIVERSTATE_BLENDMODE, 4, 0, ""},
        {DRIVERSTATE_PASSTHROUGH, 1, 1, "grDisable 3"},
        {DRIVERSTATE_PASSTHROUGH, 0, 1, "grEnable 3"},
        {DRIVERSTATE_ANTIALIAS, 1, 1, "grEnable 1"},
        {DRIVERSTATE_LODBIAS, bitsof(0.5f), 1, "grTexLodBiasValue 0 0.5\ngrTexLodBiasValue 1 0.5"},
        {DRIVERSTATE_DEPTHWRITE, 0, 1, "grDepthMask 0"},
        {DRIVERSTATE_GAMMAVALUE, bitsof(1.5f), 1, "guGammaCorrectionRGB 1.5 1.5 1.5"},
        {DRIVERSTATE_SWAPCOUNT, 2, 1, ""},
        {DRIVERSTATE_DEPTHCMP, 3, 0, ""},
        {DRIVERSTATE_DEPTHMASK, 1, 0, ""},
        {DRIVERSTATE_VERTEXSTRIDE, 32, 0, ""},
        {DRIVERSTATE_FOGTABLE, 0, 0, ""},
        {DRIVERSTATE_GAMMACORRECT, bitsof(1.0f), 0, ""},
        {DRIVERSTATE_TEXTURERESETS, 0, 0, ""},
        {DRIVERSTATE_VERSION, 104, 0, ""},
        {DRIVERSTATE_MAXPENDING, 1, 1, ""},
        {1000, 0, 0, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(k.KORVEN_setstate(c.key, c.value), c.result) << c.key << " = " << c.value;
        const std::string log = calls();
        if (*c.call) {
            EXPECT_NE(log.find(c.call), std::string::npos) << c.key << ": " << log;
        }
    }
    calls();
    // The swap count of 2 set in the table made no call that was checked there; it shows here, as
    // the number handed to grBufferSwap.
    k.KORVEN_pageflip();
    EXPECT_TRUE(inorder(calls(), {"grGet 0x14", "grBufferSwap 2"}));
}

// Trilinear filtering blends the two units; switched off again, the first
// unit shows its own texel and a textured triangle is drawn as if it had
// never been on.
TEST_F(Korvfx2, TrilinearOnTwoUnitsAndBackOff)
{
    std::vector<uint16_t> pixels;
    // Runs a whole session from KORVEN_init to KORVEN_restore and returns sampled pixels, so the
    // two runs differ just in the detour through trilinear filtering.
    auto drawtextured = [&](bool viatrilinear) {
        EXPECT_EQ(k.KORVEN_init(), 1);
        EXPECT_EQ(k.KORVEN_setvideomode(1, 2, 0), 1);
        k.KORVEN_setstate(DRIVERSTATE_CULL, 0);
        if (viatrilinear) {
            k.KORVEN_setstate(DRIVERSTATE_MIPMAP, 3);
            EXPECT_TRUE(inorder(calls(), {"grAlphaBlendFunction 1 5 4 0", "grTexCombine 0 7 5 7 5 0 0",
                                          "grTexCombine 1 1 0 1 0 0 0", "grTexMipMapMode 0 1 1",
                                          "grTexMipMapMode 1 1 1"}));
            // Unit 0 must get back the same grTexCombine setting that opening a mode gives it, or
            // the second unit would still be blended in.
            k.KORVEN_setstate(DRIVERSTATE_MIPMAP, 1);
            EXPECT_TRUE(inorder(calls(), {"grTexCombine 0 1 0 1 0 0 0", "grTexMipMapMode 0 1 0"}));
        }
        // 16 x 16 with 4 levels, each its own colour.
        const TextureHandle t = k.KORVEN_talloc(16, 16, DRIVERFORMAT_565, 0, 3);
        EXPECT_NE(t, 0u);
        std::vector<uint16_t> texels;
        const uint16_t colours[4] = {0xF800, 0x07E0, 0x001F, 0xFFFF};
        // The levels are 16, 8, 4 and 2 texels wide and lie one behind another, largest first: 256
        // + 64 + 16 + 4 = 340 texels.
        for (int l = 0; l < 4; l++)
            texels.insert(texels.end(), static_cast<size_t>((16 >> l) * (16 >> l)), colours[l]);
        k.KORVEN_tupdate(t, texels.data(), nullptr);
        const std::string log = calls();
        // Both units receive the texture, whether or not trilinear filtering was ever on. The last
        // two numbers are the first and last row, so 0 15 for the 16-row level and 0 1 for the
        // 2-row one.
        EXPECT_TRUE(inorder(log, {"grTexDownloadMipMapLevelPartial 0 0 4 4 0 10 1 0 15",
                                  "grTexDownloadMipMapLevelPartial 0 0 1 4 0 10 1 0 1",
                                  "grTexDownloadMipMapLevelPartial 1 0 4 4 0 10 2 0 15"}))
            << log;
        k.KORVEN_settexture(t);
        k.KORVEN_window(2);
        // The 16 x 16 texture is stretched once over 64 x 64 pixels. Being magnified, it should
        // show its largest level, the red one.
        const DriverVertex v[4] = {vertex(0, 0, 0xFFFFFFFF, 0.5f, 1, 0, 0), vertex(64, 0, 0xFFFFFFFF, 0.5f, 1, 1, 0),
                                   vertex(64, 64, 0xFFFFFFFF, 0.5f, 1, 1, 1), vertex(0, 64, 0xFFFFFFFF, 0.5f, 1, 0, 1)};
        k.KORVEN_drawquad(&v[0], &v[1], &v[2], &v[3]);
        std::vector<uint16_t> shown;
        // Steps of 7 from 0 to 63 give 10 positions each way, so 100 samples.
        for (int y = 0; y < 64; y += 7)
            for (int x = 0; x < 64; x += 7)
                shown.push_back(static_cast<uint16_t>(g.pixel(g3::BUFFER_BACK, x, y)));
        EXPECT_EQ(k.KORVEN_restore(), 1);
        return shown;
    };
    const std::vector<uint16_t> plain = drawtextured(false);
    const std::vector<uint16_t> after = drawtextured(true);
    EXPECT_EQ(plain, after);
    // Two equally wrong pictures would also compare equal, so the first sample is tied to the red
    // of the largest level.
    EXPECT_EQ(plain.front(), 0xF800);
}

// A handle of 0 is the refusal. The accepted 64 x 64 texture has a single level, and 64 being 2 to
// the power 6, the memory request names 6 as both its smallest and largest level.
TEST_F(Korvfx2, TexturesMustBeSquare)
{
    open();
    EXPECT_EQ(k.KORVEN_talloc(64, 16, DRIVERFORMAT_565, 0, 0), 0u);
    EXPECT_NE(k.KORVEN_talloc(64, 64, DRIVERFORMAT_565, 0, 0), 0u);
    const std::string log = calls();
    EXPECT_NE(log.find("grTexCalcMemRequired 6 6 0 10"), std::string::npos) << log;
}

TEST_F(Korvfx2, LockAndRectangles)
{
    open();
    k.KORVEN_window(2);
    calls();
    DriverLockInfo* info = k.KORVEN_lockwindow();
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->buffer, 1);
    // Element 1 of the 16-bit pixels is x 1 on the first row, the point read back below.
    reinterpret_cast<uint16_t*>(info->base)[1] = 0x4321;
    EXPECT_EQ(k.KORVEN_unlockwindow(info), 1);
    // The whole trace is compared: grFinish has to come before the lock, so that drawing still
    // under way can't overwrite what the caller writes into the buffer.
    EXPECT_EQ(calls(), "grFinish\ngrLfbLock 1 1 255 0 0\ngrLfbUnlock 1 1\n");
    EXPECT_EQ(g.pixel(g3::BUFFER_BACK, 1, 0), 0x4321);
    uint16_t source[4] = {1, 2, 3, 4};
    EXPECT_NE(k.KORVEN_writerect(639, 479, 2, 2, source), 0);
    // The rectangle's top-left pixel takes source[0], which is 1.
    EXPECT_EQ(g.pixel(g3::BUFFER_BACK, 639, 479), 1);
    EXPECT_EQ(k.KORVEN_window(0), 1);
    EXPECT_NE(calls().find("grRenderBuffer 0"), std::string::npos);
}

// ---- Glide's errors -----------------------------------------------------------------------------

TEST_F(Korvfx2, GlideErrorsReachTheMessageOutput)
{
    // Static because a lambda can be passed as a plain function pointer only if it captures
    // nothing. It outlives the test, so it is emptied first in case the test is repeated.
    static std::vector<std::pair<int32_t, std::string>> seen;
    seen.clear();
    DriverMessageHook hook = [](int32_t kind, const char* text) { seen.emplace_back(kind, text); };
    k.KORVEN_setstate(DRIVERSTATE_MESSAGEFUNC, reinterpret_cast<intptr_t>(hook));
    // No mode is opened after this, which is what makes the draw below fail.
    ASSERT_EQ(k.KORVEN_init(), 1);
    const DriverVertex v[3] = {vertex(0, 0), vertex(10, 0), vertex(0, 10)};
    // With culling off the triangle is sure to reach Glide and raise the error.
    k.KORVEN_setstate(DRIVERSTATE_CULL, 0);
    k.KORVEN_drawtri(&v[0], &v[1], &v[2]);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].first, HOSTMSG_FATAL);
    EXPECT_NE(seen[0].second.find("no window is open"), std::string::npos);
}

using Korvfx2DeathTest = Korvfx2;

// The fixture's second name ends in DeathTest, which makes GoogleTest run this suite ahead of the
// others. No message function is set here, so the driver itself prints the error and exits; that
// happens in a child process, and the test's own driver lives on for TearDown.
TEST_F(Korvfx2DeathTest, AFatalErrorWithNoOutputSetEndsTheProcessWithStatus10)
{
    ASSERT_EQ(k.KORVEN_init(), 1);
    k.KORVEN_setstate(DRIVERSTATE_CULL, 0);
    const DriverVertex v[3] = {vertex(0, 0), vertex(10, 0), vertex(0, 10)};
    // The child's standard output goes where the death test reads.
    EXPECT_EXIT(
        {
            dup2(2, 1);
            k.KORVEN_drawtri(&v[0], &v[1], &v[2]);
        },
        ::testing::ExitedWithCode(10), "grDrawTriangle: no window is open");
}

}  // namespace
