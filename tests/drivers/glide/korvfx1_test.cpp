// korvfx1 over the Glide 2 stand-in, loaded from an install tree as the
// program loads them, with the stand-in's call trace.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "lib/korven/korven.h"
#include "os/dylib.h"
#include "os/environment.h"
#include "os/files.h"
#include "os/glide2x/glide2x.h"
#include "os/tempdir.h"
#include "drivers/glide/gliderig.h"

namespace {

namespace fs = std::filesystem;

// The driver's exports beyond the host's table.
struct Extras {
    // The names bound to these show two forms. The decorated ones end in the bytes of arguments on
    // a 32-bit stack, so _KORVEN_drawsprite@8 takes two pointers. The indexed drawers are exported
    // under plain names.
    int32_t (*getstate)(int32_t) = nullptr;
    int32_t (*tfree)(TextureHandle) = nullptr;
    void (*drawsprite)(const DriverVertex*, const DriverVertex*) = nullptr;
    KorvenDrawMesh tristripindexed = nullptr, trifanindexed = nullptr, linestripindexed = nullptr;
};

struct GlideHooks {
    void (*trace)(int32_t) = nullptr;
    const char* (*tracetext)() = nullptr;
    void (*cleartrace)() = nullptr;
    void (*setboards)(int32_t, const G2Board*) = nullptr;
    void (*setversion)(const char*) = nullptr;
    void (*refuselock)(int32_t) = nullptr;
    void (*setminaddress)(uint32_t) = nullptr;
    int32_t (*pixel)(int32_t, int32_t, int32_t) = nullptr;
};

// Variables that change what the driver reports or sets up. The fixture clears them before and
// after each test, so neither the caller's shell nor an earlier test decides a result.
const char* const ENVIRONMENT[] = {"VOODOO_IS", "VOODOO_texturewidthmax", "KORVEN_texturewidthmax", "VOODOO_windowed",
                                   "VOODOO_FOGCOLOUR", "KORVEN_CULL"};

class Korvfx1 : public ::testing::Test {
protected:
    TempDir tree;
    os::Library* glidelib = nullptr;
    os::Library* driverlib = nullptr;
    DriverEntryTable k{};
    Extras x;
    GlideHooks g;

    void SetUp() override
    {
        for (const char* name : ENVIRONMENT)
            os::clearenvironment(name);
        tree.dir("korven");
        fs::copy_file(fs::path(VAROVM_GAME_DIR) / "korven" / "korvfx1.so", tree.path / "korven" / "korvfx1.so");
        install(true);
        os::setinstalldir(tree.str());
        // The program's own name for the driver, with a backslash and .dll, while the file in the
        // tree is korvfx1.so. The load therefore also goes through the loader's translation of
        // names.
        driverlib = os::loadlibrary("korven\\korvfx1.dll");
        ASSERT_NE(driverlib, nullptr) << os::dyliberror();
        bindentries(driverlib, k);
        bind(driverlib, x.getstate, "_KORVEN_getstate@4");
        bind(driverlib, x.tfree, "_KORVEN_tfree@4");
        bind(driverlib, x.drawsprite, "_KORVEN_drawsprite@8");
        bind(driverlib, x.tristripindexed, "KORVEN_drawtristripindexed");
        bind(driverlib, x.trifanindexed, "KORVEN_drawtrifanindexed");
        bind(driverlib, x.linestripindexed, "KORVEN_drawlinestripindexed");
        if (glidelib)
            trace();
    }
    void TearDown() override
    {
        // The entry is null when SetUp stopped before binding. Otherwise restore is called even if
        // the test never opened a mode or already restored; a repeated restore returns 1.
        if (k.KORVEN_restore)
            k.KORVEN_restore();
        for (const char* name : ENVIRONMENT)
            os::clearenvironment(name);
        if (driverlib)
            os::freelibrary(driverlib);
        if (glidelib)
            os::freelibrary(glidelib);
    }
    // Puts the stand-in into the tree (or takes it away) and holds it
    // loaded, so its board and trace settings last while the driver binds
    // and lets go of it.
    void install(bool present)
    {
        const fs::path file = tree.path / "glide2x.so";
        if (glidelib)
            os::freelibrary(glidelib);
        // Cleared at once, so that an install(false) or a failed load does not leave a freed
        // handle for TearDown to free again.
        glidelib = nullptr;
        if (!present) {
            fs::remove(file);
            return;
        }
        // A second install(true) finds the file still in the tree; without the overwrite option
        // copy_file would throw.
        fs::copy_file(fs::path(VAROVM_GAME_DIR) / "glide2x.so", file, fs::copy_options::overwrite_existing);
        os::setinstalldir(tree.str());
        glidelib = os::loadlibrary("glide2x.dll");
        ASSERT_NE(glidelib, nullptr) << os::dyliberror();
        bind(glidelib, g.trace, "g2test_trace");
        bind(glidelib, g.tracetext, "g2test_tracetext");
        bind(glidelib, g.cleartrace, "g2test_cleartrace");
        bind(glidelib, g.setboards, "g2test_setboards");
        bind(glidelib, g.setversion, "g2test_setversion");
        bind(glidelib, g.refuselock, "g2test_refuselock");
        bind(glidelib, g.setminaddress, "g2test_setminaddress");
        bind(glidelib, g.pixel, "g2test_pixel");
    }
    template <class F>
    void bind(os::Library* library, F& f, const char* name)
    {
        bindsymbol(library, f, name);
    }
    // Empties the trace before switching it on, so the first calls() of a test starts from
    // nothing.
    void trace()
    {
        g.cleartrace();
        g.trace(1);
    }
    std::string calls()
    {
        std::string text = g.tracetext();
        g.cleartrace();
        return text;
    }
    void board(int32_t type, int32_t megabytes, int32_t fbirev = 0, int32_t sli = 0)
    {
        const G2Board b{type, megabytes, fbirev, sli, 2, 4};
        g.setboards(1, &b);
    }
    // Driver open with mode 1: colour buffers and an auxiliary buffer.
    void open(int32_t colour = 2, int32_t aux = 1)
    {
        // These assertions leave only open() when they fail, and the test carries on. On success
        // the trace of the opening is dropped, so a test sees just its own calls.
        ASSERT_EQ(k.KORVEN_init(), 1);
        ASSERT_NE(k.KORVEN_setvideomode(1, colour, aux), 0);
        calls();
    }
};


// ---- probe, start-up and the about record ----------------------------------------------------

TEST_F(Korvfx1, VersionTextsRateTheBoard)
{
    struct Case {
        const char* version;
        int32_t rating;
    };
    // The cases sit on both sides of each boundary: 2.41 gives 0 and 2.42 gives 99, 2.54 gives 99
    // and 2.54.1 already gives 95.
    for (const Case& c : {Case{"2.50", 99}, Case{"2.60", 95}, Case{"2.41", 0}, Case{"2.42", 99}, Case{"2.54", 99},
                          Case{"2.54.1", 95}}) {
        g.setversion(c.version);
        EXPECT_EQ(k.KORVEN_is(), c.rating) << c.version;
        const std::string log = calls();
        // The probe starts Glide and shuts it down again within the one call, so the host can rate
        // a driver without a KORVEN_init before it or a restore after it.
        EXPECT_TRUE(inorder(log, {"grSstQueryBoards", "grGlideInit", "grSstQueryHardware", "grGlideGetVersion",
                                  "grGlideShutdown"}))
            << log;
    }
}

TEST_F(Korvfx1, ProbeOverrideAndFailedProbes)
{
    ASSERT_TRUE(os::setenvironment("VOODOO_IS", "0"));
    EXPECT_EQ(k.KORVEN_is(), 0);
    EXPECT_EQ(calls(), "") << "the override touches no Glide call";
    // The number is read as atoi reads it: leading blanks are skipped, the sign counts and reading
    // stops at the x, which leaves -7.
    ASSERT_TRUE(os::setenvironment("VOODOO_IS", "  -7x"));
    EXPECT_EQ(k.KORVEN_is(), -7);
    os::clearenvironment("VOODOO_IS");

    g.setboards(0, nullptr);
    const G2Board none{};
    g.setboards(0, &none);
    EXPECT_EQ(k.KORVEN_is(), 0);
    EXPECT_EQ(k.KORVEN_init(), 0);

    // Without the stand-in the probe fails and the record still comes back.
    install(false);
    EXPECT_EQ(k.KORVEN_is(), 0);
    EXPECT_EQ(k.KORVEN_init(), 0);
    const DriverAbout* about = k.KORVEN_about();
    ASSERT_NE(about, nullptr);
    EXPECT_EQ(about->signature, 0x33444658u);
}

TEST_F(Korvfx1, AboutRecordOfTheStandInBoard)
{
    // The version set here comes back in the record below. Once 200 is set further down, the
    // record shows 107 instead.
    k.KORVEN_setstate(DRIVERSTATE_VERSION, 104);
    const DriverAbout* a = k.KORVEN_about();
    EXPECT_EQ(a->signature, 0x33444658u);
    EXPECT_EQ(a->size, 208u);
    EXPECT_EQ(a->version, 104u);
    EXPECT_EQ(a->caps, 0xCEu);
    EXPECT_STREQ(a->name, "3Dfx Voodoo");
    EXPECT_EQ(a->subtype, 3u);
    EXPECT_EQ(a->textureramsize, 4u << 20) << "the lowest address is taken off once";
    EXPECT_EQ(a->textureramtype, 1u);
    EXPECT_EQ(a->dxversion, 5u);
    ASSERT_EQ(a->numtexturetypes, 11u);
    // Entries are counted from 1. Formats 2 to 4 and 7 to 9 are usable, the other five are not,
    // and entry 12 ends the list with 0xFFFFFFFF.
    for (uint32_t f = 1; f <= 11; f++)
        EXPECT_EQ(a->texturetypes[f], (f >= 2 && f <= 4) || (f >= 7 && f <= 9) ? 1u : 0u) << f;
    EXPECT_EQ(a->texturetypes[12], 0xFFFFFFFFu);
    ASSERT_EQ(a->numcluttypes, 4u);
    EXPECT_EQ(a->cluttypes[4], 5u);
    ASSERT_EQ(a->numdisplaymodes, 19u);
    // Rows are numbered like the modes KORVEN_setvideomode takes: row 1 is the 640 x 480 mode that
    // open() asks for.
    const DriverDisplayMode& row1 = a->displaymodes[1];
    EXPECT_EQ(row1.width, 640u);
    EXPECT_EQ(row1.height, 480u);
    EXPECT_EQ(row1.format, 4u);
    EXPECT_EQ(row1.colourbuffers, 3u);
    EXPECT_EQ(row1.colourbuffersaux, 3u);
    EXPECT_EQ(a->displaymodes[4].colourbuffers, 0u) << "not usable";
    EXPECT_EQ(a->displaymodes[10].colourbuffers, 0u) << "960 wide needs two boards";
    EXPECT_TRUE(inorder(calls(), {"grGlideInit", "grSstQueryHardware", "grTexMinAddress 0", "grTexMaxAddress 0",
                                  "grGlideShutdown"}));

    // The environment overrides apply at every call; 200 is no version.
    EXPECT_EQ(k.KORVEN_setstate(DRIVERSTATE_VERSION, 200), 1);
    ASSERT_TRUE(os::setenvironment("KORVEN_texturewidthmax", "64"));
    EXPECT_EQ(k.KORVEN_about()->texturewidthmax, 64u);
    // Both width variables are now set, 64 under the KORVEN name and 128 under the VOODOO name,
    // and the VOODOO one wins.
    ASSERT_TRUE(os::setenvironment("VOODOO_texturewidthmax", "128"));
    ASSERT_TRUE(os::setenvironment("VOODOO_windowed", "3"));
    a = k.KORVEN_about();
    EXPECT_EQ(a->texturewidthmax, 128u);
    EXPECT_EQ(a->caps, 0xCEu | 0x20u);
    EXPECT_EQ(a->version, 107u);
}

// The texture memory is what lies between the lowest and the highest
// address: the lowest is taken off once. Textures start at the lowest, and
// the 2 MB banks count from there.
TEST_F(Korvfx1, TextureMemoryFromTheLowestAddress)
{
    g.setminaddress(0x100000);
    EXPECT_EQ(k.KORVEN_about()->textureramsize, 0x300000u);
    open();
    // Finds a texture's address by selecting it and reading the grTexSource call that follows. The
    // trace is emptied first, so an address from an earlier selection cannot be taken for this
    // one; without a grTexSource the result is -1.
    auto startof = [&](TextureHandle t) {
        calls();
        k.KORVEN_settexture(t);
        return texturesource(calls());
    };
    EXPECT_EQ(startof(k.KORVEN_talloc(64, 64, DRIVERFORMAT_565, 0, 0)), 0x100000);
    TextureHandle t = 0;
    for (int i = 0; i < 15; i++)
        t = k.KORVEN_talloc(256, 256, DRIVERFORMAT_565, 0, 0);
    // The 64 x 64 texture takes 8192 bytes and each 256 x 256 one 131072, so the fifteenth large
    // one lies behind 8192 and fourteen large ones.
    EXPECT_EQ(startof(t), 0x100000 + 8192 + 14 * 131072);
    // The fifteenth ends at 0x2E2000. One more would end at 0x302000, across the first 2 MB
    // counted from 0x100000, so it moves up to 0x300000.
    EXPECT_EQ(startof(k.KORVEN_talloc(256, 256, DRIVERFORMAT_565, 0, 0)), 0x300000);
}

TEST_F(Korvfx1, BoardKindsAndTheirBuffers)
{
    struct Case {
        int32_t type, megabytes, fbirev, sli;
        // The last two are the most colour buffers without and with an auxiliary buffer. One
        // 16-bit buffer of 640 x 480 takes 614400 bytes: three fit in 2 MB (2097152) but four do
        // not, so an auxiliary buffer costs a colour buffer there. With 4 MB all four fit.
        uint32_t subtype, colour, withaux;   // of 640 x 480
    };
    const Case cases[] = {
        {g2::BOARD_GRAPHICS, 2, 0, 0, 0, 3, 2},       // the 2 MB rule
        {g2::BOARD_GRAPHICS, 4, 0x100, 0, 2, 3, 3},
        {g2::BOARD_GRAPHICS, 4, 0x1000, 0, 3, 3, 3},  // the shared-display kind
        {g2::BOARD_GRAPHICS, 6, 0, 0, 3, 3, 3},
        {g2::BOARD_SHARED2D, 2, 0, 1, 1, 3, 2},       // no doubling on such a board
        {g2::BOARD_GRAPHICS2, 1, 0, 1, 3, 3, 2},      // SLI doubles the memory
    };
    for (const Case& c : cases) {
        board(c.type, c.megabytes, c.fbirev, c.sli);
        const DriverAbout* a = k.KORVEN_about();
        EXPECT_EQ(a->subtype, c.subtype) << c.type << " " << c.fbirev;
        EXPECT_EQ(a->displaymodes[1].colourbuffers, c.colour) << c.type << " " << c.fbirev;
        EXPECT_EQ(a->displaymodes[1].colourbuffersaux, c.withaux) << c.type << " " << c.fbirev;
    }
}

TEST_F(Korvfx1, InitSelectAndRestore)
{
    EXPECT_EQ(k.KORVEN_init(), 1);
    // A second init without a restore between them is refused, while restore can be repeated.
    // After a restore init works again, as the last line of the test checks.
    EXPECT_EQ(k.KORVEN_init(), 0);
    EXPECT_EQ(k.KORVEN_selectdisplay(1), 0);
    EXPECT_EQ(k.KORVEN_selectdisplay(0), 1);
    EXPECT_EQ(k.KORVEN_restore(), 1);
    EXPECT_EQ(k.KORVEN_restore(), 1);
    EXPECT_TRUE(inorder(calls(), {"grGlideInit", "grSstQueryHardware", "grSstSelect 0", "grSstSelect 0",
                                  "grGlideShutdown"}));
    EXPECT_EQ(k.KORVEN_init(), 1);
}

// ---- modes ----------------------------------------------------------------------------------

TEST_F(Korvfx1, ModeOpenSetsEverythingUpAndZeroBuffersClose)
{
    // The text is decimal: 255 arrives in grFogColorValue as 0x000000FF.
    ASSERT_TRUE(os::setenvironment("VOODOO_FOGCOLOUR", "255"));
    ASSERT_EQ(k.KORVEN_init(), 1);
    calls();
    EXPECT_EQ(k.KORVEN_setvideomode(1, 2, 1), 1);
    const std::string log = calls();
    // inorder() goes on searching behind each match, so a line listed twice, such as
    // grAlphaTestFunction 6, must have been called twice. The window is null because no window
    // handle was set, and the final 2 1 are the colour and auxiliary buffers asked for.
    EXPECT_TRUE(inorder(log, {"grSstWinOpen null 7 0 0 0 2 1", "grGammaCorrectionValue 1", "grSstScreenWidth",
                              "grSstScreenHeight", "grTexMinAddress 0", "grTexCombine 0 1 0 1 0 0 0", "grHints 3 1",
                              "grCullMode 1", "grTexFilterMode 0 1 1", "grChromakeyMode 0", "grAlphaTestFunction 6",
                              "grAlphaTestFunction 6", "grAlphaTestReferenceValue 16", "grTexMipMapMode 0 1 0",
                              "grDitherMode 2", "grFogMode 0", "grFogColorValue 0x000000FF",
                              "grAlphaBlendFunction 1 5 4 0", "grTexClampMode 0 1 1", "grDepthBiasLevel 0",
                              "grDepthBufferMode 2", "grDepthBufferFunction 3", "grDepthMask 1",
                              "grDepthBufferFunction 3"}))
        << log;
    EXPECT_EQ(x.getstate(DRIVERSTATE_DISPLAYMODE), 1);
    EXPECT_EQ(x.getstate(DRIVERSTATE_MODESETS), 1);
    EXPECT_EQ(x.getstate(DRIVERSTATE_TEXTURERESETS), 1);
    // The gamma goes to the board's environment as text.
    ASSERT_NE(os::getenvironment("SSTV2_GAMMA"), nullptr);
    EXPECT_STREQ(os::getenvironment("SSTV2_GAMMA"), "1.00");

    // Closing returns 0 although it worked, so 0 from KORVEN_setvideomode is a failure only when
    // buffers were asked for. The closing also counts as a mode set.
    EXPECT_EQ(k.KORVEN_setvideomode(1, 0, 0), 0);
    EXPECT_TRUE(inorder(calls(), {"grSstWinClose"}));
    EXPECT_EQ(x.getstate(DRIVERSTATE_MODESETS), 2);
}

TEST_F(Korvfx1, TwoMegabyteBoardAskedForThreeBuffersAndADepthBufferOpensThree)
{
    board(g2::BOARD_GRAPHICS, 2);
    ASSERT_EQ(k.KORVEN_init(), 1);
    calls();
    EXPECT_EQ(k.KORVEN_setvideomode(1, 3, 1), 1);
    const std::string log = calls();
    // The line break is part of the search, so the auxiliary count must be exactly 0. Three colour
    // buffers and a depth buffer need 4 x 614400 = 2457600 bytes, more than 2 MB, and it is the
    // depth buffer that gives way.
    EXPECT_NE(log.find("grSstWinOpen null 7 0 0 0 3 0\n"), std::string::npos) << log;
    EXPECT_NE(log.find("grDepthBufferFunction 7"), std::string::npos) << "no depth buffer: depth off";
}

TEST_F(Korvfx1, ModeOpensOnTheWindowThreadThroughTheHostServices)
{
    // A stand-in window thread: it takes posted messages and runs the
    // handler registered for them.
    static DriverWinHandler handler;
    static std::thread::id ranon;
    static std::vector<std::thread> threads;
    // The service functions are plain function pointers, so their lambdas cannot capture and share
    // their state through statics. Statics outlive a run of the test, hence the reset.
    handler = nullptr;
    HostServiceTable services{};
    services.windowhandle = [] { return uintptr_t{0}; };
    services.setwinhandler = [](uint32_t message, DriverWinHandler h) -> int32_t {
        // Keeps only the handler registered for the mode message; registrations for other messages
        // leave it as it is.
        handler = message == DRIVERMSG_SETMODE ? h : handler;
        return 1;
    };
    services.postmessage = [](uint32_t message, uintptr_t first, intptr_t second) -> int32_t {
        // Each posted message runs on a thread of its own, with the arguments captured by value
        // because the caller's are gone once this returns.
        threads.emplace_back([=] {
            ranon = std::this_thread::get_id();
            intptr_t result = -1;
            EXPECT_EQ(handler(nullptr, 0, message, first, second, &result), 1);
            EXPECT_EQ(result, 0) << "0: the mode opened";
        });
        return 1;
    };
    ASSERT_EQ(k.KORVEN_init(), 1);
    k.KORVEN_setstate(DRIVERSTATE_HOSTSERVICES, reinterpret_cast<intptr_t>(&services));
    // A window this thread does not own sends the work over.
    k.KORVEN_setstate(DRIVERSTATE_WINDOWHANDLE, 0x7FFF0000);
    EXPECT_EQ(k.KORVEN_setvideomode(1, 2, 1), 1);
    // The threads must be finished before ranon is read, since they write it, and before the
    // vector is cleared, since destroying a joinable thread ends the program.
    for (auto& t : threads)
        t.join();
    threads.clear();
    EXPECT_NE(ranon, std::this_thread::get_id());
    EXPECT_NE(calls().find("grSstWinOpen window 7 0 0 0 2 1"), std::string::npos);
    // The table is a local of this test and the driver holds its address, so it is taken back
    // before TearDown calls the driver again.
    k.KORVEN_setstate(DRIVERSTATE_HOSTSERVICES, 0);
}

// ---- state keys -------------------------------------------------------------------------------

TEST_F(Korvfx1, StateKeysAcceptRefuseAndRecord)
{
    open();
    struct Case {
        int32_t key;
        intptr_t value;
        int32_t result;
        const char* call;   // a Glide call it makes, or ""
    };
    // The rows run in order on one open driver, and later ones build on earlier ones. Fog mode 8
    // turns fog on, density 0 turns it off, and density 4 turns it on again with a table although
    // it returns 0.
    const Case cases[] = {
        {DRIVERSTATE_DEPTHBUFFER, 3, 0, ""},
        {DRIVERSTATE_DEPTHCMP, 8, 0, ""},
        {DRIVERSTATE_ALPHA, 4, 0, ""},
        {DRIVERSTATE_FOGMODE, 3, 0, ""},
        {DRIVERSTATE_TRANSPARENCY, 3, 0, ""},
        {1000, 1, 0, ""},
        {DRIVERSTATE_LINEWIDTH, 1, 0, ""},
        {DRIVERSTATE_GLIDEMODULE, 0, 0, ""},
        {DRIVERSTATE_FOGMODE, 8, 1, "grFogMode 2"},
        {DRIVERSTATE_FOGDENSITY, 0, 1, "grFogMode 0"},
        {DRIVERSTATE_FOGDENSITY, 4, 0, "grFogMode 2\ngrFogTable"},
        {DRIVERSTATE_DEPTHCMP, 5, 1, "grDepthBufferFunction 5"},
        {DRIVERSTATE_ALPHA, 3, 1, "grAlphaBlendFunction 2 0 4 0"},
        {DRIVERSTATE_ALPHA, 1, 1, "grAlphaBlendFunction 1 4 4 0"},
        {DRIVERSTATE_TRANSPARENCY, 1, 1, "grChromakeyMode 1\ngrAlphaTestFunction 6"},
        {DRIVERSTATE_ALPHATEST, 0, 1, "grAlphaTestFunction 7"},
        {DRIVERSTATE_ZBIAS, 9, 1, "grDepthBiasLevel 9"},
        {DRIVERSTATE_TEXTURECLAMP, 1, 1, "grTexClampMode 0 0 0"},
        {DRIVERSTATE_PASSTHROUGH, 1, 1, "grSstControl 2"},
        {DRIVERSTATE_CULL, 2, 1, "grCullMode 2"},
        {DRIVERSTATE_SHADE, 0, 1, "grColorCombine 1 0 1 2 0"},
        {DRIVERSTATE_VERSION, 200, 1, ""},
        {59, 5, 1, ""},
    };
    for (const Case& c : cases) {
        const int32_t before = x.getstate(c.key);
        EXPECT_EQ(k.KORVEN_setstate(c.key, c.value), c.result) << c.key << " = " << c.value;
        const std::string log = calls();
        // An empty text only skips this check. It does not demand that the key made no Glide call.
        if (*c.call) {
            EXPECT_NE(log.find(c.call), std::string::npos) << c.key << ": " << log;
        }
        if (c.result == 0) {
            EXPECT_EQ(x.getstate(c.key), before) << "a refused value is not recorded: " << c.key;
        }
        // The 0 was recorded by the row before. Density 4 does reach Glide, but its result is 0
        // and the recorded value stays.
        if (c.key == DRIVERSTATE_FOGDENSITY && c.value == 4) {
            EXPECT_EQ(x.getstate(c.key), 0) << "fog is on, the density not recorded";
        }
    }
    // The last accepted value stands; the 8 refused at the top of the table left no mark.
    EXPECT_EQ(x.getstate(DRIVERSTATE_DEPTHCMP), 5);
    EXPECT_EQ(x.getstate(716), -1);
    EXPECT_EQ(x.getstate(215), 0);
    EXPECT_EQ(x.getstate(1000), -1);
    // Setting 200 returned 1, yet the record shows 107 and not 200: a result of 1 does not mean
    // that the value itself is in use.
    EXPECT_EQ(k.KORVEN_about()->version, 107u);
    void* module = nullptr;
    // The value of this key is the address of a pointer which the driver fills with the module.
    // That is why the 0 in the table above was refused.
    EXPECT_EQ(k.KORVEN_setstate(DRIVERSTATE_GLIDEMODULE, reinterpret_cast<intptr_t>(&module)), 1);
    EXPECT_NE(module, nullptr);
}

TEST_F(Korvfx1, SharedDisplayBoardRefusesTheDisplayKeys)
{
    board(g2::BOARD_SHARED2D, 4);
    open();
    EXPECT_EQ(k.KORVEN_setstate(DRIVERSTATE_USEDIRECTDRAW, 1), 0);
    EXPECT_EQ(k.KORVEN_setstate(DRIVERSTATE_PASSTHROUGH, 1), 0);
    // The refusal comes before any Glide call, while on the default board the same passthrough key
    // issues grSstControl 2.
    EXPECT_EQ(calls(), "");
}

TEST_F(Korvfx1, StateChangesReachTheCallback)
{
    // Static because the hook is a plain function pointer and cannot capture. It also stays valid
    // for whatever the driver reports during TearDown, where the hook is still registered.
    static std::vector<std::pair<int32_t, intptr_t>> seen;
    seen.clear();
    DriverStateHook hook = [](int32_t key, intptr_t value) { seen.emplace_back(key, value); };
    open();
    k.KORVEN_setstate(DRIVERSTATE_STATEFUNC, reinterpret_cast<intptr_t>(hook));
    // Drops anything reported by the registration itself, so only the four settings below count.
    seen.clear();
    k.KORVEN_setstate(DRIVERSTATE_BACKGROUNDCOLOUR, 5);    // handled: reported once
    k.KORVEN_setstate(DRIVERSTATE_VERTEXSTRIDE, 32);       // kept: by the store and at the end
    k.KORVEN_setstate(DRIVERSTATE_TEXTURE, 0);             // by the texture selection and at the end
    k.KORVEN_setstate(DRIVERSTATE_DEPTHCMP, 9);            // refused: not at all
    // The first number of a pair is the raw state key: 3 the background colour, 30 the vertex
    // stride, 1 the texture. The refused depth comparison adds no pair.
    const std::vector<std::pair<int32_t, intptr_t>> want = {{3, 5}, {30, 32}, {30, 32}, {1, 0}, {1, 0}};
    EXPECT_EQ(seen, want);
}

// ---- drawing --------------------------------------------------------------------------------------

TEST_F(Korvfx1, VerticesReachGlideSnappedAndScaled)
{
    open();
    k.KORVEN_setstate(DRIVERSTATE_CULL, 0);
    calls();
    // Positions go to the nearest sixteenth: 10.05 x 16 = 160.8 gives 161, or 10.0625, and 10.03 x
    // 16 = 160.48 gives 160, or 10. The bias 786432 does this by itself, as floats of that size
    // are a sixteenth apart.
    const DriverVertex a = vertex(10.05f, 20.0f, 0x80FF4010, 1.0f, 0.5f, 1.0f, 0.5f);
    const DriverVertex b = vertex(10.03f, 30.0f);
    const DriverVertex c = vertex(40.0f, 20.0f);
    k.KORVEN_drawtri(&a, &b, &c);
    const std::string log = calls();
    // After x and y come depth 1.0 as 65536, red, green and blue from the colour, depth again,
    // alpha 0x80 = 128 and rhw. The texture coordinates are scaled by 256 and by rhw: 1.0 x 0.5 x
    // 256 = 128 and 0.5 x 0.5 x 256 = 64.
    EXPECT_NE(log.find("(786442.0625 786452.0000 65536 255 64 16 65536 128 0.5 128 64)"), std::string::npos) << log;
    EXPECT_NE(log.find("(786442.0000 786462.0000 "), std::string::npos) << log;
}

TEST_F(Korvfx1, StripsFansAndMeshesDrawInTheirOrder)
{
    open();
    calls();
    // Each x is the vertex's own index, so triangles() reads vertex numbers back from the trace.
    // With y = i * i no three points lie on a line, and no triangle is empty.
    DriverVertex v[6];
    for (int i = 0; i < 6; i++)
        v[i] = vertex(static_cast<float>(i), static_cast<float>(i * i));
    // Reversed, so position i names vertex 5 - i and a drawer that ignored its indices would give
    // other triangles.
    const int32_t indices[6] = {5, 4, 3, 2, 1, 0};
    struct Case {
        const char* name;
        std::function<void()> draw;
        std::vector<Tri> expect;
    };
    // Counts are of triangles, not vertices: a strip of 3 uses 5 vertices. Every second strip
    // triangle has its last two vertices swapped, {1, 3, 2}, which keeps the winding the same
    // along the strip. Quads split along the diagonal from their first to their third corner.
    const std::vector<Case> cases = {
        {"strip", [&] { k.KORVEN_drawtristrip(3, v); }, {{0, 1, 2}, {1, 3, 2}, {2, 3, 4}}},
        {"fan", [&] { k.KORVEN_drawtrifan(2, v); }, {{0, 1, 2}, {0, 2, 3}}},
        {"mesh", [&] { k.KORVEN_drawtrimesh(2, v, indices); }, {{5, 4, 3}, {2, 1, 0}}},
        {"quad", [&] { k.KORVEN_drawquad(&v[0], &v[1], &v[2], &v[3]); }, {{0, 1, 2}, {2, 3, 0}}},
        {"quadmesh", [&] { k.KORVEN_drawquadmesh(1, v, indices); }, {{5, 4, 3}, {3, 2, 5}}},
        {"indexed strip", [&] { x.tristripindexed(3, v, indices); }, {{5, 4, 3}, {4, 2, 3}, {3, 2, 1}}},
        {"indexed fan", [&] { x.trifanindexed(2, v, indices); }, {{5, 4, 3}, {5, 3, 2}}},
        {"nothing", [&] {
             k.KORVEN_drawtristrip(0, v);
             k.KORVEN_drawtrifan(-1, v);
             x.tristripindexed(0, v, indices);
         },
         {}},
    };
    for (const Case& c : cases) {
        c.draw();
        EXPECT_EQ(triangles(calls()), c.expect) << c.name;
    }
    k.KORVEN_drawlinestrip(2, v);
    x.linestripindexed(1, v, indices);
    EXPECT_EQ(countof(calls(), "grDrawLine "), 3);
}

TEST_F(Korvfx1, SpritesAreScreenRectangles)
{
    open();
    calls();
    const DriverVertex a = vertex(10, 20, 0xFFFFFFFF, 0.5f, 1.0f, 0.0f, 0.0f);
    const DriverVertex b = vertex(30, 40, 0xFFFFFFFF, 0.5f, 1.0f, 1.0f, 1.0f);
    x.drawsprite(&a, &b);
    // Corners a, (30, 20), b, (10, 40): the quad's two halves.
    EXPECT_EQ(triangles(calls()), (std::vector<Tri>{{10, 30, 30}, {30, 10, 10}}));
}

TEST_F(Korvfx1, TrilinearDrawsTwiceTheSecondTimeAdditiveWithoutFog)
{
    open();
    k.KORVEN_setstate(DRIVERSTATE_FOGMODE, 1);
    k.KORVEN_setstate(DRIVERSTATE_MIPMAP, 3);
    EXPECT_NE(calls().find("grTexMipMapMode 0 1 1"), std::string::npos);
    const DriverVertex v[3] = {vertex(0, 0), vertex(10, 0), vertex(0, 10)};
    k.KORVEN_drawtri(&v[0], &v[1], &v[2]);
    std::string log = calls();
    // Between the passes the driver changes blend, combine and fog, and afterwards it puts fog and
    // blend back. Without that the next triangle would be drawn additive and without fog.
    EXPECT_TRUE(inorder(log, {"grTexCombine 0 9 5 1 0 0 0", "grDrawTriangle", "grAlphaBlendFunction 1 4 4 0",
                              "grTexCombine 0 9 13 1 0 0 0", "grFogMode 0", "grDrawTriangle", "grFogMode 2",
                              "grAlphaBlendFunction 1 5 4 0"}))
        << log;
    // With antialiasing as well, both passes are antialiased.
    k.KORVEN_setstate(DRIVERSTATE_ANTIALIAS, 1);
    calls();
    k.KORVEN_drawtri(&v[0], &v[1], &v[2]);
    log = calls();
    EXPECT_EQ(countof(log, "grAADrawTriangle"), 2);
    // The plain name is no part of grAADrawTriangle, since the AA stands right behind the gr, so
    // the two counts never overlap.
    EXPECT_EQ(countof(log, "grDrawTriangle"), 0);
    // Back to nearest: the unit's combine returns to its own texel.
    k.KORVEN_setstate(DRIVERSTATE_MIPMAP, 1);
    EXPECT_TRUE(inorder(calls(), {"grTexCombine 0 1 0 1 0 0 0", "grTexMipMapMode 0 1 0"}));
    k.KORVEN_drawtri(&v[0], &v[1], &v[2]);
    EXPECT_EQ(countof(calls(), "grAADrawTriangle"), 1);
}

TEST_F(Korvfx1, AntialiasedQuadLeavesItsDiagonalHard)
{
    open();
    k.KORVEN_setstate(DRIVERSTATE_ANTIALIAS, 1);
    calls();
    const DriverVertex v[4] = {vertex(0, 0), vertex(10, 0), vertex(10, 10), vertex(0, 10)};
    k.KORVEN_drawquad(&v[0], &v[1], &v[2], &v[3]);
    const std::string log = calls();
    // The three numbers mark which edges are smoothed. The halves are {0, 1, 2} and {2, 3, 0}, so
    // the third edge of each, back to its first vertex, is the shared diagonal and gets 0.
    // Smoothing it would let a seam show through the quad.
    EXPECT_EQ(countof(log, ") 1 1 0\n"), 2) << log;
    k.KORVEN_drawtri(&v[0], &v[1], &v[2]);
    EXPECT_EQ(countof(calls(), ") 1 1 1\n"), 1);
}

// ---- frames ---------------------------------------------------------------------------------------

TEST_F(Korvfx1, BuffersSyncAndClip)
{
    open();
    struct Case {
        std::function<int32_t()> call;
        int32_t result;
        const char* log;
    };
    const std::vector<Case> cases = {
        {[&] { return k.KORVEN_window(0); }, 1, "grRenderBuffer 0\n"},
        {[&] { return k.KORVEN_window(1); }, 1, "grRenderBuffer 0\n"},
        {[&] { return k.KORVEN_window(2); }, 1, "grRenderBuffer 1\n"},
        {[&] { return k.KORVEN_sync(5); }, 0, ""},
        {[&] { return k.KORVEN_sync(0); }, 0, "grSstIdle\n"},
        {[&] { return k.KORVEN_sync(1); }, 0, "grSstIsBusy\n"},
        {[&] { return k.KORVEN_sync(3); }, 0, "grSstStatus\n"},
        {[&] { return k.KORVEN_clip(1, 2, 300, 200); }, 1, "grClipWindow 1 2 300 200\n"},
        {[&] { return k.KORVEN_unlockwindow(nullptr); }, 1, ""},
    };
    // The whole trace is compared, so here an empty text does mean that no Glide call was made.
    for (const Case& c : cases) {
        EXPECT_EQ(c.call(), c.result) << c.log;
        EXPECT_EQ(calls(), c.log);
    }
    // Kept out of the table because the number of retrace polls is not fixed; the test asks only
    // for two or more.
    EXPECT_EQ(k.KORVEN_sync(2), 0);
    const std::string log = calls();
    EXPECT_GE(countof(log, "grSstVRetraceOn"), 2);
    k.KORVEN_pageflip();
    EXPECT_EQ(calls(), "grBufferNumPending\ngrBufferSwap 1\n");
}

TEST_F(Korvfx1, ClearDrawFlipAndReadBack)
{
    open();
    k.KORVEN_setstate(DRIVERSTATE_BACKGROUNDCOLOUR, 0x00FF0000);
    k.KORVEN_setstate(DRIVERSTATE_CULL, 0);
    k.KORVEN_window(2);
    k.KORVEN_clearwindow();
    const DriverVertex v[4] = {vertex(100, 100, 0xFF00FF00), vertex(200, 100, 0xFF00FF00),
                               vertex(200, 200, 0xFF00FF00), vertex(100, 200, 0xFF00FF00)};
    k.KORVEN_drawquad(&v[0], &v[1], &v[2], &v[3]);
    // The buffers hold 565 pixels: full red is 0xF800 and full green 0x07E0.
    EXPECT_EQ(g.pixel(g2::BUFFER_BACK, 10, 10), 0xF800);
    EXPECT_EQ(g.pixel(g2::BUFFER_BACK, 150, 150), 0x07E0);
    k.KORVEN_pageflip();
    EXPECT_EQ(g.pixel(g2::BUFFER_FRONT, 150, 150), 0x07E0);
    k.KORVEN_window(1);
    uint16_t block[4] = {};
    // The block covers columns 149 to 150 of rows 99 to 100. The quad begins at row 100, so
    // block[0] is background just above it and block[3] lies inside it.
    EXPECT_NE(k.KORVEN_readrect(149, 99, 2, 2, block), 0);
    EXPECT_EQ(block[0], 0xF800);
    EXPECT_EQ(block[3], 0x07E0);
}

TEST_F(Korvfx1, RectanglesClipToTheBuffer)
{
    open();
    k.KORVEN_window(2);
    // 4 x 3 at (-2, -1): only columns 2..3 of rows 1..2 land, at (0..1, 0..1).
    uint16_t source[12];
    // Each pixel holds 0x100 plus its position, row x 4 + column. The pixel landing at (0, 0) is
    // row 1, column 2, so 0x106; the one at (1, 1) is row 2, column 3, so 0x10B.
    for (int i = 0; i < 12; i++)
        source[i] = static_cast<uint16_t>(0x100 + i);
    EXPECT_NE(k.KORVEN_writerect(-2, -1, 4, 3, source), 0);
    EXPECT_EQ(g.pixel(g2::BUFFER_BACK, 0, 0), 0x106);
    EXPECT_EQ(g.pixel(g2::BUFFER_BACK, 1, 1), 0x10B);
    EXPECT_EQ(g.pixel(g2::BUFFER_BACK, 2, 0), 0);
    // At the far corner likewise, and reading back the same way.
    EXPECT_NE(k.KORVEN_writerect(638, 478, 4, 3, source), 0);
    // From (638, 478) only two columns and two rows fit, and the corner pixel is row 1, column 1
    // of the source: 0x105.
    EXPECT_EQ(g.pixel(g2::BUFFER_BACK, 639, 479), 0x105);
    uint16_t back[12] = {};
    EXPECT_NE(k.KORVEN_readrect(-2, -1, 4, 3, back), 0);
    EXPECT_EQ(back[6], 0x106);
    EXPECT_EQ(back[0], 0) << "outside the buffer: left alone";
    // These leave nothing to copy and return 0: x 640 is one past the last column, rows -5 to -3
    // lie above the buffer, and a width of 0 is empty.
    EXPECT_EQ(k.KORVEN_writerect(640, 0, 4, 3, source), 0);
    EXPECT_EQ(k.KORVEN_readrect(0, -5, 4, 3, back), 0);
    EXPECT_EQ(k.KORVEN_writerect(0, 0, 0, 3, source), 0);
}

TEST_F(Korvfx1, LocksHoldTheDisplayLockAndLetGoOfWhatTheyTook)
{
    static std::vector<int32_t> locks;
    locks.clear();
    DriverLockHook hook = [](int32_t flag) -> int32_t {
        locks.push_back(flag);
        return flag;
    };
    open();
    k.KORVEN_setstate(DRIVERSTATE_LOCKFUNC, reinterpret_cast<intptr_t>(hook));
    k.KORVEN_window(2);
    calls();
    DriverLockInfo* info = k.KORVEN_lockwindow();
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->stride, 1280);
    EXPECT_EQ(info->format, DRIVERFORMAT_565);
    EXPECT_EQ(info->width, 640);
    EXPECT_EQ(info->height, 480);
    EXPECT_EQ(info->buffer, 1);
    EXPECT_EQ(locks, std::vector<int32_t>{1});
    // Three pixels into the top row. The write shows in the back buffer once the lock is released.
    reinterpret_cast<uint16_t*>(info->base)[3] = 0x1234;
    EXPECT_EQ(k.KORVEN_unlockwindow(info), 1);
    EXPECT_EQ(g.pixel(g2::BUFFER_BACK, 3, 0), 0x1234);
    EXPECT_EQ(locks, (std::vector<int32_t>{1, 0}));
    // A lock is a read lock (0) and a write lock (1) on the same buffer, released in reverse
    // order.
    EXPECT_TRUE(inorder(calls(), {"grLfbLock 0 1 255 0 0", "grLfbLock 1 1 255 0 0", "grLfbUnlock 1 1",
                                  "grLfbUnlock 0 1"}));

    // A failed read lock: the write lock taken after it is let go at once.
    g.refuselock(g2::LFB_READ_ONLY);
    locks.clear();
    EXPECT_EQ(k.KORVEN_lockwindow(), nullptr);
    // The lock hook must be called in pairs even when locking fails, or the display lock would
    // stay held.
    EXPECT_EQ(locks, (std::vector<int32_t>{1, 0}));
    const std::string log = calls();
    EXPECT_TRUE(inorder(log, {"grLfbLock 0 1", "grLfbLock 1 1", "grLfbUnlock 1 1"})) << log;
    EXPECT_EQ(countof(log, "grLfbUnlock 0"), 0);
    g.refuselock(-1);
}

// ---- textures -------------------------------------------------------------------------------------

TEST_F(Korvfx1, TextureShapesToGlideCodes)
{
    open();
    struct Case {
        int32_t width, height, format, mips;
        const char* calc;   // grTexCalcMemRequired small large aspect format, or null: refused
    };
    // In the calls, large size code 0 is 256 and each step halves it, so 64 is 2 and 8 is 5. The
    // small code is the large one plus the mip levels, stopping at 8: 5 + 9 becomes 8. A side of
    // 100 counts as 64. Shapes up to 8 to 1 pass; 16 to 1 and 1 to 32 are refused.
    const Case cases[] = {
        {64, 16, DRIVERFORMAT_565, 0, "grTexCalcMemRequired 2 2 1 10"},
        {16, 128, DRIVERFORMAT_4444, 0, "grTexCalcMemRequired 1 1 6 12"},
        {256, 256, DRIVERFORMAT_PAL8, 3, "grTexCalcMemRequired 3 0 3 5"},
        {8, 8, DRIVERFORMAT_AI44, 9, "grTexCalcMemRequired 8 5 3 4"},
        {100, 50, DRIVERFORMAT_1555, 0, "grTexCalcMemRequired 2 2 2 11"},
        {256, 16, DRIVERFORMAT_565, 0, nullptr},
        {2, 64, DRIVERFORMAT_565, 0, nullptr},
    };
    for (const Case& c : cases) {
        const TextureHandle t = k.KORVEN_talloc(c.width, c.height, c.format, 0, c.mips);
        const std::string log = calls();
        if (c.calc) {
            EXPECT_NE(t, 0u) << c.width << "x" << c.height;
            EXPECT_NE(log.find(c.calc), std::string::npos) << log;
        } else {
            EXPECT_EQ(t, 0u) << c.width << "x" << c.height;
        }
    }
    EXPECT_EQ(x.tfree(1), 0);
}

TEST_F(Korvfx1, TexturesKeepOffTheTwoMegabyteMarkAndRunOut)
{
    open();
    auto startof = [&](TextureHandle t) {
        calls();
        k.KORVEN_settexture(t);
        return texturesource(calls());
    };
    const TextureHandle small = k.KORVEN_talloc(64, 64, DRIVERFORMAT_565, 0, 0);   // 8192 bytes
    EXPECT_EQ(startof(small), 0);
    TextureHandle t = 0;
    for (int i = 0; i < 15; i++)
        t = k.KORVEN_talloc(256, 256, DRIVERFORMAT_565, 0, 0);   // 131072 bytes each
    EXPECT_EQ(startof(t), 8192 + 14 * 131072);
    // The next would run across 2 MB: it starts at the mark.
    t = k.KORVEN_talloc(256, 256, DRIVERFORMAT_565, 0, 0);
    EXPECT_EQ(startof(t), 2 << 20);
    int more = 0;
    // The upper 2 MB hold 2097152 / 131072 = 16 such textures, and one is already there, so 15
    // more fit.
    while (k.KORVEN_talloc(256, 256, DRIVERFORMAT_565, 0, 0))
        more++;
    EXPECT_EQ(more, 15);
    // Some 122880 bytes below the 2 MB mark were skipped, but allocation only moves forward, so
    // even a tiny texture gets none of them.
    EXPECT_EQ(k.KORVEN_talloc(2, 2, DRIVERFORMAT_565, 0, 0), 0u) << "not a byte left";
    EXPECT_EQ(k.KORVEN_treset(), 1);
    EXPECT_EQ(startof(k.KORVEN_talloc(256, 256, DRIVERFORMAT_565, 0, 0)), 0);
    // The count includes the reset made when the mode opened, so this one is the second.
    EXPECT_EQ(x.getstate(DRIVERSTATE_TEXTURERESETS), 2);
}

TEST_F(Korvfx1, UpdatesDownloadLevelsAndPalettes)
{
    open();
    const TextureHandle t = k.KORVEN_talloc(8, 8, DRIVERFORMAT_PAL8, 0, 0);
    calls();
    static const uint32_t palette[256] = {0x000000, 0xFF0000};
    // Pixels and palette may be updated separately: a null pointer leaves that part alone. The
    // exact traces show that each update downloads only what it was given.
    EXPECT_EQ(k.KORVEN_tupdate(t, nullptr, palette), t);
    EXPECT_EQ(calls(), "grTexDownloadTable 0 2 table\n");
    uint8_t pixels[64];
    std::memset(pixels, 1, sizeof pixels);
    EXPECT_EQ(k.KORVEN_tupdate(t, pixels, nullptr), t);
    EXPECT_EQ(calls(), "grTexDownloadMipMap 0 0 3 (5 5 3 5)\n");

    // Drawn through the driver: the palette's red over the whole quad.
    k.KORVEN_setstate(DRIVERSTATE_CULL, 0);
    k.KORVEN_settexture(t);
    k.KORVEN_window(2);
    const DriverVertex v[4] = {vertex(0, 0, 0xFFFFFFFF, 0.5f, 1, 0, 0), vertex(16, 0, 0xFFFFFFFF, 0.5f, 1, 1, 0),
                               vertex(16, 16, 0xFFFFFFFF, 0.5f, 1, 1, 1), vertex(0, 16, 0xFFFFFFFF, 0.5f, 1, 0, 1)};
    k.KORVEN_drawquad(&v[0], &v[1], &v[2], &v[3]);
    EXPECT_EQ(g.pixel(g2::BUFFER_BACK, 8, 8), 0xF800);
}

}  // namespace

namespace {

// Squares drawn one after another land in the buffer chosen at the time,
// across swaps and changes of buffer, and a texture of another shape is
// mapped with its own scales, not those of the one drawn before it.
TEST_F(Korvfx1, EachDrawingTakesTheBufferAndTextureShapeOfItsTime)
{
    open();
    k.KORVEN_setstate(DRIVERSTATE_CULL, 0);
    // Draws a square with its top left corner at (x, 0), the texture stretched once across it.
    // Distinct x positions keep the squares apart, so each can be looked up in both buffers.
    const auto square = [&](float x, float size, uint32_t colour) {
        const DriverVertex v[4] = {vertex(x, 0, colour, 0.5f, 1, 0, 0), vertex(x + size, 0, colour, 0.5f, 1, 1, 0),
                                   vertex(x + size, size, colour, 0.5f, 1, 1, 1),
                                   vertex(x, size, colour, 0.5f, 1, 0, 1)};
        k.KORVEN_drawquad(&v[0], &v[1], &v[2], &v[3]);
    };
    k.KORVEN_window(2);
    square(0, 20, 0xFF00FF00);
    k.KORVEN_pageflip();
    square(40, 20, 0xFFFF0000);
    k.KORVEN_window(1);
    square(80, 20, 0xFF0000FF);
    k.KORVEN_window(2);
    square(120, 20, 0xFFFFFFFF);
    // The swap carried the green square to the front, and the back buffer then took the red and
    // the white one. The blue one was drawn straight into the front. Each square is checked in its
    // own buffer and for its absence from the other.
    const struct {
        int buffer, x;
        int32_t colour;
    } cases[] = {
        {g2::BUFFER_FRONT, 10, 0x07E0}, {g2::BUFFER_BACK, 10, 0},      {g2::BUFFER_BACK, 50, 0xF800},
        {g2::BUFFER_FRONT, 50, 0},      {g2::BUFFER_FRONT, 90, 0x001F}, {g2::BUFFER_BACK, 90, 0},
        {g2::BUFFER_BACK, 130, 0xFFFF}, {g2::BUFFER_FRONT, 130, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(g.pixel(c.buffer, c.x, 10), c.colour) << "buffer " << c.buffer << " x " << c.x;

    // An 8 x 8 texture, then one 16 x 8 whose top half is red and bottom
    // half green, each over a square. The wide texture's t runs over half
    // the range of its s: the square shows it twice as tall as its own
    // scale would, its rows from 3/8 of the way down green.
    static const uint32_t palette[256] = {0x000000, 0xFF0000, 0x00FF00};
    const TextureHandle small = k.KORVEN_talloc(8, 8, DRIVERFORMAT_PAL8, 0, 0);
    const TextureHandle wide = k.KORVEN_talloc(16, 8, DRIVERFORMAT_PAL8, 0, 0);
    uint8_t pixels[16 * 8];
    std::memset(pixels, 1, sizeof pixels);
    ASSERT_EQ(k.KORVEN_tupdate(small, pixels, palette), small);
    // A row is 16 bytes, so this fills rows 4 to 7 with palette entry 2, green, and leaves rows 0
    // to 3 red.
    std::memset(pixels + 16 * 4, 2, 16 * 4);
    ASSERT_EQ(k.KORVEN_tupdate(wide, pixels, palette), wide);
    k.KORVEN_settexture(small);
    square(200, 32, 0xFFFFFFFF);
    k.KORVEN_settexture(wide);
    square(240, 32, 0xFFFFFFFF);
    EXPECT_EQ(g.pixel(g2::BUFFER_BACK, 216, 24), 0xF800);
    EXPECT_EQ(g.pixel(g2::BUFFER_BACK, 256, 4), 0xF800);
    EXPECT_EQ(g.pixel(g2::BUFFER_BACK, 256, 13), 0x07E0);
}

}  // namespace
