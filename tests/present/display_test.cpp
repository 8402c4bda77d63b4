/*
 * Tests initdisplay() and the calls that depend on it by putting recording drivers where the
 * library looks for them and then comparing the globals, the environment and the log of calls each
 * driver received. Drivers, registry values and command line arguments are inputs, so a test sets
 * them before initdisplay() runs. Taking the log empties it, which separates the start-up calls
 * from those of the step under test. The driver state, options and environment belong to the whole
 * process, so the fixture resets them around each test, and the two tests that loop over several
 * drivers also close the driver within each pass.
 */
#include "present/display.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "cardrig.h"
#include "lib/core/fatal.h"
#include "lib/core/timer.h"
#include "lib/gfx/display.h"
#include "lib/korven/drivertree.h"
#include "lib/korven/dtexture.h"
#include "lib/korven/hal.h"
#include "match/calltrace.h"
#include "os/registry.h"
#include "os/window.h"
#include "present/clip3d.h"
#include "shell/cmdline.h"
#include "shell/paths.h"

namespace {

using cardrig::options;

using cardrig::trace;
using cardrig::traced;

class DisplayChoice : public ::testing::Test {
protected:
    DriverTree tree;
    // Null until install() runs; takecalls() reads through it, so a test that installs no driver
    // must not call that.
    DriverControls* driver = nullptr;

    void SetUp() override
    {
        startlibrary();
        inittimer(100);
        libreporterrors = 1;
        displaysettings.flags = 0;
        displaysettings.pages = 2;
        displaysettings.width = 640;
        displaysettings.height = 480;
        displaysettings.bpp = 16;
        // Has to come before any parsecmdarg() in a test, since it sets up the option table those
        // arguments are matched against.
        initcmdline(options, OPTION_COUNT, "test");
        traced.clear();
        pendingtrace = trace;
        setvertexmode(0);
        // Environment variables outlive a test, and several tests expect a null getenv(), so
        // values left by an earlier one have to go first.
        for (const char* name : {"SST_GAMMA", "SST_RGAMMA", "SST_GGAMMA", "SST_BGAMMA", "SST_SLIDETECT",
                                 "SST_VIDEO_24BPP"})
            unsetenv(name);
    }
    void TearDown() override
    {
        pendingtrace = nullptr;
        // The display and the HAL are put back while the driver library is still open;
        // KORVEN_closedll() comes after them.
        restoregraphics();
        restorehal();
        KORVEN_closedll();
        DTEX_disable();
        shuttimer();
        resetcmdline();
        use3dcard = drivertype = driveropen = 0;
    }

    // Installs the recording driver as korven/<name>.so and takes its controls.
    DriverControls& install(const std::string& name)
    {
        // The two names must agree: install("korvfx1") places korvfx1.so, while its controls are
        // looked up under the Windows style path korven\korvfx1.dll.
        tree.install("korvtest", name + ".so");
        driver = &tree.control(("korven\\" + name + ".dll").c_str());
        return *driver;
    }
    static void reg(const char* name, const std::string& text, os::RegType type = os::RegType::string)
    {
        // A failed ASSERT returns from this helper only, so the calling test is marked as failed
        // but still runs on.
        ASSERT_TRUE(os::regset(GAME_REGISTRY_KEY, name, type, text));
    }
    // Returns the log and clears it, so the next call holds only what the driver received in
    // between. Tests also call it and drop the result to discard the start-up calls.
    std::string takecalls()
    {
        std::string calls = driver->calls();
        driver->reset();
        return calls;
    }
};

// ---- which display ----------------------------------------------------------------

struct ChoiceCase {
    const char* what;
    std::vector<const char*> installed;   // libraries under korven\ (recording drivers)
    std::vector<std::pair<const char*, std::string>> registry;
    std::vector<const char*> arguments;
    const char* refusing;                 // the installed driver whose KORVEN_is answers 0
    // The drivertype expected after initdisplay(): 2 makes isdriverpowervr() answer 1 and 4 does
    // the same for isdriverd3d(); 0 goes with no card.
    int32_t type;
    // One expected value for three results: the return of initdisplay(), use3dcard and driveropen.
    int32_t card;
};

TEST_F(DisplayChoice, RegistryOptionsAndProbesGiveTheType)
{
    // One NUL byte, built by length: a plain "\0" literal would convert to an empty string,
    // because that conversion stops at the first NUL.
    const std::string zero(1, '\0');
    // The registry rows say korvname while the library is installed as korvnamea, so they pass
    // only if the lookup adds the final letter. The name counts only together with a known group:
    // with nec it gives type 2, but with no group it is ignored, and -D3D then leads to korvdx and
    // type 4.
    const ChoiceCase cases[] = {
        {"NO3DX wins over every value", {"korvfx1", "korvdx", "korvnamea"},
         {{"Korven Driver", "korvname"}, {"Group", "3dfx"}, {"Hardware Acceleration", "1"}, {"3D Card", "x"}},
         {"-NO3DX", "-D3D"}, nullptr, 0, 0},
        {"hardware acceleration off", {"korvfx1"}, {{"Hardware Acceleration", zero}}, {}, nullptr, 0, 0},
        {"hardware acceleration on", {"korvfx1"}, {{"Hardware Acceleration", "1"}}, {}, nullptr, 1, 1},
        {"named driver of a 3dfx group", {"korvnamea"}, {{"Korven Driver", "korvname"}, {"Group", "3DFX"}}, {},
         nullptr, 1, 1},
        {"named driver of a nec group", {"korvnamea"}, {{"Korven Driver", "korvname"}, {"Group", "nec"}}, {},
         nullptr, 2, 1},
        {"named driver without a group is ignored", {"korvnamea", "korvdx"}, {{"Korven Driver", "korvname"}},
         {"-D3D"}, nullptr, 4, 1},
        {"named driver of an unknown group is ignored", {"korvnamea"},
         {{"Korven Driver", "korvname"}, {"Group", "voodoo"}}, {}, nullptr, 0, 0},
        {"only the Direct3D driver, no D3D", {"korvdx"}, {}, {}, nullptr, 0, 0},
        {"only the Direct3D driver with D3D", {"korvdx"}, {}, {"-D3D"}, nullptr, 4, 1},
        {"a probe whose hardware is missing", {"korvfx1", "korvdx"}, {}, {"-D3D"}, "korvfx1", 4, 1},
        {"the only driver's hardware is missing", {"korvfx1"}, {}, {}, "korvfx1", 0, 0},
        {"no korvpx ships: a PowerVR probe never succeeds", {}, {}, {"-D3D"}, nullptr, 0, 0},
    };
    for (const ChoiceCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Nothing in the loop deletes registry values, yet the row without a group follows rows
        // that set one, so its result relies on the new tree bringing an empty registry as well.
        DriverTree local;   // a fresh install tree per case
        for (const char* lib : c.installed)
            local.install("korvtest", std::string(lib) + ".so");
        DriverControls* refusing = nullptr;
        if (c.refusing) {
            refusing = &local.control(("korven\\" + std::string(c.refusing) + ".dll").c_str());
            refusing->setis(0);
        }
        for (const auto& [name, value] : c.registry)
            ASSERT_TRUE(os::regset(GAME_REGISTRY_KEY, name, os::RegType::string, value));
        // Forgets the arguments of the previous row; otherwise the -NO3DX of the first row would
        // still hold in the third, which expects a card.
        initcmdline(options, OPTION_COUNT, "test");
        for (const char* a : c.arguments)
            parsecmdarg(a);

        EXPECT_EQ(initdisplay(), c.card);
        EXPECT_EQ(use3dcard, c.card);
        EXPECT_EQ(driveropen, c.card);
        EXPECT_EQ(drivertype, c.type);
        EXPECT_EQ(isdriverpowervr(), c.type == 2 ? 1 : 0);
        EXPECT_EQ(isdriverd3d(), c.type == 4 ? 1 : 0);
        if (refusing)
            refusing->setis(99);
        // The same closing steps as TearDown(), needed here because the next row opens another
        // driver and this row's tree is destroyed at the end of the pass.
        restoregraphics();
        restorehal();
        KORVEN_closedll();
        DTEX_disable();
        use3dcard = drivertype = driveropen = 0;
    }
}

TEST_F(DisplayChoice, TheDirect3DTypeReadsTheCardName)
{
    install("korvdx");
    reg("3D Card", "ATI Rage Pro");
    parsecmdarg("-D3D");
    ASSERT_EQ(initdisplay(), 1);
    EXPECT_EQ(isatiragepro(), 1);
}

// ---- the 3Dfx environment ------------------------------------------------------------

TEST_F(DisplayChoice, TheGlideEnvironmentReplacesOnlyWhatIsThere)
{
    install("korvfx1");
    // Only the green value exists beforehand, so it alone is overwritten, from 1.7 to the default
    // 0.9 printed with six decimals. The other gamma variables must stay absent, whereas
    // SST_SLIDETECT and SST_VIDEO_24BPP are created even when missing.
    setenv("SST_GGAMMA", "1.7", 1);
    ASSERT_EQ(initdisplay(), 1);
    EXPECT_EQ(std::getenv("SST_GAMMA"), nullptr);
    EXPECT_EQ(std::getenv("SST_RGAMMA"), nullptr);
    ASSERT_NE(std::getenv("SST_GGAMMA"), nullptr);
    EXPECT_STREQ(std::getenv("SST_GGAMMA"), "0.900000");
    EXPECT_STREQ(std::getenv("SST_SLIDETECT"), "0");
    ASSERT_NE(std::getenv("SST_VIDEO_24BPP"), nullptr);
    EXPECT_STREQ(std::getenv("SST_VIDEO_24BPP"), "");
}

TEST_F(DisplayChoice, TheGammaOptionAndAnExisting24BitSwitchAreKept)
{
    install("korvfx1");
    setenv("SST_GAMMA", "2.0", 1);
    setenv("SST_VIDEO_24BPP", "1", 1);
    // The number follows the option name without a space. It replaces the 2.0 already in the
    // environment, while the existing SST_VIDEO_24BPP keeps its 1.
    parsecmdarg("-GAMMA1.25");
    ASSERT_EQ(initdisplay(), 1);
    EXPECT_STREQ(std::getenv("SST_GAMMA"), "1.250000");
    EXPECT_STREQ(std::getenv("SST_VIDEO_24BPP"), "1");
    EXPECT_FLOAT_EQ(cardgamma, 1.25f);
}

TEST_F(DisplayChoice, OtherTypesLeaveTheEnvironmentAlone)
{
    install("korvdx");
    parsecmdarg("-D3D");
    ASSERT_EQ(initdisplay(), 1);
    EXPECT_EQ(std::getenv("SST_SLIDETECT"), nullptr);
    EXPECT_EQ(std::getenv("SST_VIDEO_24BPP"), nullptr);
}

// ---- modes and initial states -----------------------------------------------------------

const char* const STATES[] = {"setstate 6 1",  "setstate 7 1",  "setstate 201 2", "setstate 2 0",
                              "setstate 10 2", "setstate 13 1", "setstate 17 1"};

// The calls after the driver's display was opened.
std::string afteropen(const std::string& calls)
{
    // Cuts after the first line that contains modewait: "a\nmodewait\nb\n" gives "b\n". A log
    // without that word comes back whole.
    const size_t at = calls.find("modewait");
    return at == std::string::npos ? calls : calls.substr(calls.find('\n', at) + 1);
}

TEST_F(DisplayChoice, The3dfxTypeSetsItsModesStatesAndGamma)
{
    install("korvfx1");
    ASSERT_EQ(initdisplay(), 1);
    const std::string all = takecalls();
    // Start-up calls before the first page flip are not compared. A log with no flip makes
    // substr() throw, which fails the test.
    const std::string calls = all.substr(all.find("pageflip\n"));
    uint32_t bits;
    const float gamma = 0.9f;
    // The driver logs state values as integers, so the float is expected as its bit pattern: 0.9f
    // is 0x3F666666, logged as 1063675494.
    std::memcpy(&bits, &gamma, 4);
    std::vector<std::string> want = {"pageflip", "sync 0", "setvideomode 1 2 1", "window 2", "clearwindow",
                                     "pageflip", "sync 0"};
    for (const char* s : STATES)
        want.push_back(s);
    want.push_back("setstate 101 " + std::to_string(bits));
    std::string joined;
    for (const std::string& w : want)
        joined += w + "\n";
    // The mode change goes through the window thread: its handler lines come between.
    std::string filtered;
    size_t at = 0;
    while (at < calls.size()) {
        const size_t end = calls.find('\n', at);
        const std::string line = calls.substr(at, end - at);
        // rfind(prefix, 0) gives 0 only when the line begins with the prefix, so a line is kept
        // when it begins with none of these. "window 2" stays and "window 1" is dropped.
        if (line.rfind("handler", 0) && line.rfind("modewait", 0) && line.rfind("lockwindow", 0) &&
            line.rfind("unlockwindow", 0) && line.rfind("idle", 0) && line.rfind("window 1", 0))
            filtered += line + "\n";
        at = end + 1;
    }
    EXPECT_EQ(filtered, joined) << calls;
    EXPECT_EQ(driverabout->version, KORVEN_VERSION);
    EXPECT_TRUE(traced.empty());
    EXPECT_EQ(getvertexmode(), 0);
}

TEST_F(DisplayChoice, ThePowerVRTypeUsesThreeBuffersAndItsVertexMode)
{
    install("korvnamea");
    reg("Korven Driver", "korvname");
    reg("Group", "NEC");
    ASSERT_EQ(initdisplay(), 1);
    const std::string calls = afteropen(takecalls());
    // The middle number is 3 although SetUp() asks for 2 pages, so this type does not take its
    // buffer count from displaysettings.
    EXPECT_TRUE(inorder(calls, {"setvideomode 1 3 1", "window 2", "clearwindow", STATES[0], STATES[1], STATES[2],
                                STATES[3], STATES[4], STATES[5], STATES[6]}))
        << calls;
    EXPECT_EQ(calls.find("setstate 101"), std::string::npos);
    EXPECT_EQ(calls.find("pageflip"), std::string::npos);
    // SetUp() put the vertex mode at 0, so the 5 comes from initdisplay().
    EXPECT_EQ(getvertexmode(), 5);
}

TEST_F(DisplayChoice, TheDirect3DTypeFlushesAfterItsStates)
{
    install("korvdx");
    parsecmdarg("-D3D");
    ASSERT_EQ(initdisplay(), 1);
    const std::string calls = afteropen(takecalls());
    EXPECT_TRUE(inorder(calls, {"pageflip", "sync 0", "setvideomode 1 2 1", "window 2", "clearwindow", "pageflip",
                                "sync 0", STATES[0], STATES[6], "flushwindow"}))
        << calls;
    EXPECT_EQ(calls.find("setstate 101"), std::string::npos);
}

TEST_F(DisplayChoice, ClosingBlanksThreeBuffers)
{
    install("korvfx1");
    ASSERT_EQ(initdisplay(), 1);
    takecalls();
    closedisplay();
    std::string blank;
    // Three rounds are expected even though this type's mode call asks for two buffers.
    for (int i = 0; i < 3; i++)
        blank += "window 2\nclearwindow\nflushwindow\npageflip\n";
    EXPECT_EQ(takecalls(), blank);
}

TEST_F(DisplayChoice, SoftwareSendsNothing)
{
    // No driver is installed here, so the calls below have to return without one, and both
    // capability queries answer 1.
    parsecmdarg("-NO3DX");
    EXPECT_EQ(initdisplay(), 0);
    closedisplay();
    setinitialstates();
    setfog(46, 5, 0xFF102030);
    fogoff();
    EXPECT_EQ(hastextureformat2(), 1);
    EXPECT_EQ(isnotboardsubtype1(), 1);
    EXPECT_EQ(isdriverpowervr(), 0);
    EXPECT_EQ(isdriverd3d(), 0);
}

// ---- fog ----------------------------------------------------------------------------------

TEST_F(DisplayChoice, The3dfxFogTableRisesFromStartAndStopsAt200)
{
    install("korvfx1");
    ASSERT_EQ(initdisplay(), 1);
    takecalls();
    setfog(46, 5, 0xFF405060);
    // The driver is handed the table's address as a state value, so the last value of that state
    // converts back to a pointer that can be read directly.
    const auto* table = reinterpret_cast<const uint8_t*>(driver->laststate(KSTATE_FOGTABLE, 0));
    ASSERT_NE(table, nullptr);
    for (int i = 0; i <= 46; i++)
        EXPECT_EQ(table[i], 0) << i;
    // Each entry past the start adds the step: (47 - 46) * 5 = 5 and (63 - 46) * 5 = 85.
    EXPECT_EQ(table[47], 5);
    EXPECT_EQ(table[63], 85);
    EXPECT_EQ(takecalls(), "setstate 15 " + std::to_string(0xFF405060u) + "\nsetstate 105 " +
                               std::to_string(reinterpret_cast<intptr_t>(table)) + "\n");

    // The table is not fetched again, so this relies on setfog() rewriting it in place. With start
    // 0 and step 17, entry 11 holds 187, and entry 12 would be 204 and is held at 200.
    setfog(0, 17, 0xFF000000);
    EXPECT_EQ(table[10], 170);
    EXPECT_EQ(table[11], 187);
    for (int i = 12; i < FOGTABLE_SIZE; i++)
        EXPECT_EQ(table[i], 200) << i;
    takecalls();
    fogoff();
    EXPECT_EQ(takecalls(), "setstate 105 0\n");
}

TEST_F(DisplayChoice, OtherCardsGetAFogModeAndDensity)
{
    // Both passes load the same library with the same arguments; only the registry group differs,
    // and that alone decides between type 2 and type 4.
    for (int type : {2, 4}) {
        SCOPED_TRACE(type);
        DriverTree local;
        local.install("korvtest", "korvnamea.so");
        DriverControls& d = local.control("korven\\korvnamea.dll");
        ASSERT_TRUE(os::regset(GAME_REGISTRY_KEY, "Korven Driver", os::RegType::string, "korvname"));
        ASSERT_TRUE(os::regset(GAME_REGISTRY_KEY, "Group", os::RegType::string, type == 2 ? "nec" : "d3d"));
        initcmdline(options, OPTION_COUNT, "test");
        parsecmdarg("-D3D");
        ASSERT_EQ(initdisplay(), 1);
        ASSERT_EQ(drivertype, type);
        d.reset();
        setfog(46, 5, 0xFF112233);
        setfog(46, 3, 0xFF112233);
        fogoff();
        const std::string c = std::to_string(0xFF112233u);
        // Only the step differs between the two setfog() calls, so state 14 depends on it: step 5
        // gives 134217728 (0x08000000) and step 3 gives 0. The exact match also shows that no fog
        // table is sent to these types.
        EXPECT_EQ(d.calls(), "setstate 21 4\nsetstate 14 134217728\nsetstate 15 " + c +
                                 "\nsetstate 21 4\nsetstate 14 0\nsetstate 15 " + c + "\nsetstate 21 0\n");
        restoregraphics();
        restorehal();
        KORVEN_closedll();
        DTEX_disable();
    }
}

// ---- capability queries ------------------------------------------------------------------

TEST_F(DisplayChoice, TextureFormat2AndBoardSubtypeComeFromTheAboutRecord)
{
    DriverControls& d = install("korvfx1");
    d.setformat(2, 0);
    d.setboardsubtype(1);
    ASSERT_EQ(initdisplay(), 1);
    EXPECT_EQ(hastextureformat2(), 0);
    EXPECT_EQ(isnotboardsubtype1(), 0);
    // Changed after initdisplay() and seen at once, so the queries read the driver's record on
    // each call and keep no answer from start-up.
    d.setformat(2, 1);
    d.setboardsubtype(2);
    EXPECT_EQ(hastextureformat2(), 1);
    EXPECT_EQ(isnotboardsubtype1(), 1);
    // A flag word other than 1 is not "supported" for this test.
    d.setformat(2, TEXTUREFORMAT_SUPPORTED | TEXTUREFORMAT_NOTROW3);
    EXPECT_EQ(hastextureformat2(), 0);
    d.setformat(2, 1);
    d.setboardsubtype(0);
}

TEST_F(DisplayChoice, TheDirect3DTypeNeverClaimsTextureFormat2)
{
    install("korvdx");
    parsecmdarg("-D3D");
    ASSERT_EQ(initdisplay(), 1);
    EXPECT_EQ(hastextureformat2(), 0);
}

TEST_F(DisplayChoice, DriverPagesComeFromTheTextureManager)
{
    install("korvfx1");
    ASSERT_EQ(initdisplay(), 1);
    takecalls();
    const TextureHandle t = allocdriverpage("tiled screen", 128, 128, 4, 0, 0);
    EXPECT_NE(t, 0u);
    // The five numbers reach the driver in the order given; the page's name is not part of the
    // call.
    EXPECT_EQ(takecalls(), "talloc 128 128 4 0 0\n");
}

}  // namespace
