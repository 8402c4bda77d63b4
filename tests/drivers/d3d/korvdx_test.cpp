// korvdx over the 3D stand-in: loaded from the install tree, driven through
// its entry points by a host of our own whose window thread runs the
// driver's window requests, watched through the stand-in's call trace.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "drivers/glide/gliderig.h"
#include "lib/korven/korven.h"
#include "os/d3d/d3d.h"
#include "os/display.h"
#include "os/dylib.h"
#include "os/environment.h"
#include "os/files.h"
#include "os/tempdir.h"
#include "os/waitfor.h"
#include "os/window.h"

namespace {

namespace fs = std::filesystem;

// ---- a host with a window thread ---------------------------------------------------------

std::mutex handlerlock;
// Driver handlers by message number, filled by sethandler on whichever thread the driver calls
// from and looked up by the window thread, both under handlerlock. A second registration for the
// same message replaces the first.
std::map<uint32_t, DriverWinHandler> handlers;
std::atomic<uintptr_t> hostwindow{0};
// Net count of display locks: displaylock adds one for a non-zero flag and takes one off for zero,
// so it reads 1 between a lock and its unlock and 0 once they balance.
std::atomic<int> locks{0};
std::string messages;

int32_t sethandler(uint32_t message, DriverWinHandler handler)
{
    std::lock_guard<std::mutex> hold(handlerlock);
    handlers[message] = handler;
    return 1;
}

// Queues the message and returns without waiting for it: the handler runs later on the window
// thread, so a test that depends on its effect has to poll for it.
int32_t post(uint32_t message, uintptr_t first, intptr_t second)
{
    return os::postmessage(static_cast<os::WindowHandle>(hostwindow.load()), message, first, second) ? 1 : 0;
}

int32_t displaylock(int32_t flag)
{
    locks += flag ? 1 : -1;
    return flag;
}

void message(int32_t kind, const char* text)
{
    messages += std::to_string(kind) + ":" + text;
}

// Answers a non-null pointer with a negative code, as the top bit of 0x80004002 is set, and null
// with 0. Nothing is written through the pointer.
int32_t refuse(void* iface)
{
    return iface ? static_cast<int32_t>(0x80004002u) : 0;
}

// Owns the window and runs the handlers of posted messages, as the
// program's window thread does.
class WindowThread {
public:
    // The thread starts in the constructor's body, when ready and window already hold their
    // initial values. The constructor then waits, so its caller can read the handle at once.
    WindowThread()
    {
        thread = std::thread([this] {
            os::WindowSpec layout{"korvdx test", 0, 0, 640, 480, false, false};
            const os::WindowHandle w = os::createwindow(layout);
            // The handle is stored before ready is set: whoever sees ready as true also sees the
            // final handle, or 0 when the window could not be made.
            window = w;
            ready = true;
            if (!w)
                return;
            os::WindowMessage msg;
            while (os::getmessage(w, msg) && msg.message != os::MSG_QUIT) {
                DriverWinHandler h = nullptr;
                {
                    // The lock covers the lookup and is released before the handler is called. A
                    // handler that registers another one through sethandler would otherwise block
                    // on a mutex its own thread holds.
                    std::lock_guard<std::mutex> hold(handlerlock);
                    auto found = handlers.find(msg.message);
                    if (found != handlers.end())
                        h = found->second;
                }
                intptr_t result = 0;
                // Default handling takes every message without a handler, with a null handler, or
                // whose handler returns zero. The result value is dropped, since nobody waits for
                // the answer to a posted message.
                if (!h || !h(nullptr, w, msg.message, msg.first, msg.second, &result))
                    os::defaultmessage(msg);
            }
            os::destroywindow(w);
        });
        waitfor([this] { return ready.load(); });
    }
    // Ends the message loop, then joins. Without a window the thread's function has already
    // returned, so no quit is posted and the join returns; leaving out the join would end the
    // process, as a joinable std::thread may not be destroyed.
    ~WindowThread()
    {
        if (window)
            os::postquit(window);
        thread.join();
    }
    std::atomic<bool> ready{false};
    std::atomic<os::WindowHandle> window{0};
    std::thread thread;
};

// Variables cleared before and after each test, so that neither the caller's environment nor a
// value set by an earlier test decides the outcome.
const char* const ENVIRONMENT[] = {"KORVEN_D3DDEVICETYPE", "KORVEN_DISPLAY"};

class Korvdx : public ::testing::Test {
protected:
    TempDir tree;
    os::Library* library = nullptr;
    DriverEntryTable k{};
    // Points to what the library's own d3d_testhooks returned, so it must not be used once
    // TearDown has freed the library.
    d3d::TestHooks* hooks = nullptr;
    std::unique_ptr<WindowThread> windowthread;
    // The driver is handed the address of this table, not its contents, so it lives in the fixture
    // and stays in place until TearDown is over.
    HostServiceTable services{};

    // Builds a private install tree, loads the driver from it, resets the hooks and starts the
    // window thread. A failed assertion here skips the test's body but not TearDown, which is why
    // TearDown checks library before using its entry points.
    void SetUp() override
    {
        for (const char* name : ENVIRONMENT)
            os::clearenvironment(name);
        os::setdisplaymodes(nullptr, 0);
        fs::create_directories(tree.path / "korven");
        fs::copy_file(fs::path(VAROVM_GAME_DIR) / "korven" / "korvdx.so", tree.path / "korven" / "korvdx.so");
        os::setinstalldir(tree.str());
        // The name has a backslash and a .dll ending while the copied file is korven/korvdx.so, so
        // each load also exercises the translation of names in os::loadlibrary.
        library = os::loadlibrary("korven\\korvdx.dll");
        ASSERT_NE(library, nullptr) << os::dyliberror();
        bindentries(library, k);
        d3d::TestHooks* (*gethooks)() = nullptr;
        bindsymbol(library, gethooks, "d3d_testhooks");
        hooks = gethooks();
        *hooks = d3d::TestHooks{};
        hooks->tracing = true;
        messages.clear();
        locks = 0;
        // Cleared without handlerlock, which holds because the window thread starts on the next
        // line and the previous test's thread was joined in its TearDown.
        handlers.clear();
        windowthread = std::make_unique<WindowThread>();
        ASSERT_NE(windowthread->window.load(), 0u);
        hostwindow = windowthread->window.load();
        services.windowhandle = [] { return hostwindow.load(); };
        services.setwinhandler = sethandler;
        services.ddrawinterface = refuse;
        services.displaylock = displaylock;
        services.message = message;
        services.postmessage = post;
    }
    void TearDown() override
    {
        // The driver shuts down first, while the window and the thread that serves its requests
        // still exist.
        if (library)
            k.KORVEN_restore();
        // A picture the driver asked to show may still wait in the window's
        // queue with the driver's code: the window goes before the library.
        windowthread.reset();
        if (library)
            os::freelibrary(library);
        hostwindow = 0;
        os::setdisplaymodes(nullptr, 0);
        for (const char* name : ENVIRONMENT)
            os::clearenvironment(name);
    }

    // The host's start-up: services, windowed or not, card, mode.
    void start(bool windowed, int mode = 1, int buffers = 2)
    {
        // The services go in before KORVEN_init and the card is selected before the mode is set.
        // The assertions leave this helper alone on failure, not the calling test, which carries
        // on with its next line.
        k.KORVEN_setstate(DRIVERSTATE_HOSTSERVICES, reinterpret_cast<intptr_t>(&services));
        k.KORVEN_setstate(DRIVERSTATE_WINDOWED, windowed ? 1 : 0);
        ASSERT_GE(k.KORVEN_init(), 1);
        ASSERT_EQ(k.KORVEN_selectdisplay(0), 1);
        ASSERT_EQ(k.KORVEN_setvideomode(mode, buffers, 1), 1);
        // Start-up calls are wiped from the trace, so a test sees what it caused itself. Whatever
        // must be known about the start has to come from the hooks or the driver's answers.
        hooks->trace.clear();
    }
    std::string trace() const { return hooks->trace; }
};

// A vertex with a fixed depth of 0.5 and texture coordinates 0. The fixed depth does not reach the
// device: the depth test below expects a z worked out from rhw.
DriverVertex at(float x, float y, uint32_t colour = 0xFFFFFFFF, float rhw = 1.0f)
{
    return DriverVertex{x, y, 0.5f, rhw, colour, 0, 0, 0};
}

// "tri" lines of the trace: the x of each vertex and the z of the first.
struct Drawn {
    int a, b, c;
    double z;
};
// Picks the triangles out of a trace in drawing order. A \"tri\" line that does not yield all four
// numbers is left out without an error, so callers check the count before they index.
std::vector<Drawn> drawn(const std::string& log)
{
    std::vector<Drawn> out;
    std::istringstream in(log);
    std::string line;
    while (std::getline(in, line)) {
        // rfind with position 0 can match at the start of the line and nowhere else, which makes
        // it a prefix test.
        if (line.rfind("tri ", 0) != 0)
            continue;
        double a, b, c, z;
        if (std::sscanf(line.c_str(), "tri %lf %lf %lf z %lf", &a, &b, &c, &z) == 4)
            out.push_back(Drawn{static_cast<int>(a), static_cast<int>(b), static_cast<int>(c), z});
    }
    return out;
}

// ---- cards, modes, the display --------------------------------------------------------------

TEST_F(Korvdx, WithoutTheHostsWindowServiceNothingOpens)
{
    // An empty table leaves the window handle service null. Selecting the card still answers 1;
    // the refusal comes at the mode change, and the trace, kept since SetUp, must show that
    // DirectDraw was never created.
    HostServiceTable none{};
    k.KORVEN_setstate(DRIVERSTATE_HOSTSERVICES, reinterpret_cast<intptr_t>(&none));
    ASSERT_EQ(k.KORVEN_init(), 1);
    EXPECT_EQ(k.KORVEN_selectdisplay(0), 1);
    EXPECT_EQ(k.KORVEN_setvideomode(1, 2, 1), 0);
    EXPECT_EQ(trace().find("CreateDirectDraw"), std::string::npos);
}

TEST_F(Korvdx, AboutRecordAndTheModeTable)
{
    // A card with 555 at 640 x 480, 565 at 800 x 600 (at two refresh rates),
    // 8 bits (no format: skipped) and 32 bits.
    const os::DisplayMode modes[] = {
        {640, 480, 60, 16, 15, 1, false, false, false}, {800, 600, 60, 16, 16, 1, false, false, false},
        {800, 600, 75, 16, 16, 1, false, false, false}, {640, 480, 60, 8, 8, 1, false, false, false},
        {1024, 768, 60, 32, 24, 1, false, false, false},
    };
    os::setdisplaymodes(modes, 5);
    const DriverAbout* before = k.KORVEN_about();
    EXPECT_EQ(before->signature, 0x44334435u);
    EXPECT_EQ(before->size, 128u);
    EXPECT_EQ(before->version, 104u);
    EXPECT_EQ(before->caps, 0x0Fu);
    EXPECT_STREQ(before->name, "Direct3D");
    EXPECT_EQ(before->numdisplaymodes, 0u) << "no card selected: no host services yet";
    // With the host's services the record's first call selects the card.
    k.KORVEN_setstate(DRIVERSTATE_HOSTSERVICES, reinterpret_cast<intptr_t>(&services));
    k.KORVEN_init();
    const DriverAbout* a = k.KORVEN_about();
    // Five modes become three rows: the two refresh rates of 800 x 600 share one row and the 8-bit
    // mode gets none.
    ASSERT_EQ(a->numdisplaymodes, 3u);
    // Rows are used from index 1, the same number KORVEN_setvideomode takes, and a width of 0 in
    // row 4 ends the table after the third mode.
    const DriverDisplayMode* rows = a->displaymodes;
    EXPECT_EQ(rows[1].width, 640u);
    EXPECT_EQ(rows[1].bpp, 15u);
    EXPECT_EQ(rows[1].format, 3u);
    EXPECT_EQ(rows[2].width, 800u);
    EXPECT_EQ(rows[2].format, 4u);
    EXPECT_EQ(rows[3].width, 1024u);
    EXPECT_EQ(rows[3].bpp, 32u);
    EXPECT_EQ(rows[3].format, 6u);
    // The 32-bit mode is listed with its format and size but marked as not usable, so a row's
    // presence alone does not mean the mode is on offer.
    EXPECT_EQ(rows[3].usable, 0u);
    EXPECT_EQ(rows[3].colourbuffers, 2u);
    EXPECT_EQ(rows[3].colourbuffersaux, 1u);
    EXPECT_EQ(rows[4].width, 0u);
}

TEST_F(Korvdx, CardsOutsideTheListSelectCardZeroAndAnUnnamedCardIsTheDefault)
{
    k.KORVEN_setstate(DRIVERSTATE_HOSTSERVICES, reinterpret_cast<intptr_t>(&services));
    ASSERT_EQ(k.KORVEN_init(), 1);
    EXPECT_EQ(k.KORVEN_selectdisplay(7), 1);
    EXPECT_NE(trace().find("CreateDirectDraw default"), std::string::npos) << trace();
    EXPECT_EQ(k.KORVEN_setvideomode(1, 2, 1), 1);
    k.KORVEN_restore();
    hooks->unnamedcard = false;
    // Emptied so that the \"named\" line searched for below can come from the second selection
    // alone.
    hooks->trace.clear();
    ASSERT_EQ(k.KORVEN_init(), 1);
    EXPECT_EQ(k.KORVEN_selectdisplay(-1), 1);
    EXPECT_NE(trace().find("CreateDirectDraw named"), std::string::npos) << trace();
}

TEST_F(Korvdx, DeviceTypes)
{
    struct Case {
        const char* environment;   // null: unset
        int devicetype;            // of the stand-in: 0 hardware, 1 ramp, 2 RGB, 3 MMX
    };
    // The values 0, 1 and 2 map to device types 1, 2 and 3, one higher each; 3, -1 and an unset
    // variable all give the hardware device, type 0.
    const Case cases[] = {{nullptr, 0}, {"3", 0}, {"-1", 0}, {"0", 1}, {"1", 2}, {"2", 3}};
    for (const Case& c : cases) {
        if (c.environment)
            ASSERT_TRUE(os::setenvironment("KORVEN_D3DDEVICETYPE", c.environment));
        else
            os::clearenvironment("KORVEN_D3DDEVICETYPE");
        // Set to a value no case expects, so a start that creates no device cannot pass on the
        // type left by the case before it.
        hooks->lastdevicetype = -1;
        start(false);
        EXPECT_EQ(hooks->lastdevicetype, c.devicetype) << (c.environment ? c.environment : "unset");
        k.KORVEN_restore();
    }
}

TEST_F(Korvdx, AnUnknownDeviceTypeStopsTheProcessAtTheModeChange)
{
    // The threadsafe style runs the test program again for the child, which goes through SetUp
    // itself and gets its own window thread. A plain fork would copy the calling thread and leave
    // the window without one.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            ASSERT_TRUE(os::setenvironment("KORVEN_D3DDEVICETYPE", "7"));
            k.KORVEN_setstate(DRIVERSTATE_HOSTSERVICES, reinterpret_cast<intptr_t>(&services));
            k.KORVEN_init();
            k.KORVEN_selectdisplay(0);
            k.KORVEN_setvideomode(1, 2, 1);
        },
        ::testing::ExitedWithCode(1), "D3D device type not recognised");
}

TEST_F(Korvdx, ALockWhileLockedStopsTheProcess)
{
    // The start lies inside the death statement, so it happens in the child. In the parent the
    // driver is never started, and TearDown's KORVEN_restore has to cope with that.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            start(false);
            k.KORVEN_lockwindow();
            k.KORVEN_lockwindow();
        },
        ::testing::ExitedWithCode(1), "D3D lock called while locked");
}

TEST_F(Korvdx, AFlipChainTooBigForVideoMemoryGetsFewerBackBuffers)
{
    // The chain asks for video memory once a device has said it is hardware.
    start(false);
    // Room for two surfaces of 640 x 480 at 2 bytes a pixel: 614,400 bytes each, 1,228,800
    // together. Three buffers, a front and two back ones, do not fit, so the trace must show a
    // request for 2 back buffers and then one for 1.
    hooks->videomemory = 2 * 640 * 480 * 2;
    ASSERT_EQ(k.KORVEN_setvideomode(1, 3, 1), 1);
    const std::string log = trace();
    EXPECT_TRUE(inorder(log, {"CreateSurface 0x57 0 0 2", "CreateSurface 0x57 0 0 1", "CreateDevice"})) << log;
    EXPECT_EQ(k.KORVEN_window(2), 1);
}

TEST_F(Korvdx, ClearCoversTheWholeSurfaceUnlessARectangleIsSet)
{
    start(false);
    struct Case {
        int32_t x0, y0, x1, y1;
        const char* clear;
    };
    // A right and bottom edge of 0 means no rectangle: the 10, 10 of the first case is ignored and
    // the clear covers 0, 0 to 640, 480. The second case passes its four edges through unchanged.
    const Case cases[] = {
        {10, 10, 0, 0, "Clear 0x3 0 0 640 480"},
        {10, 20, 30, 40, "Clear 0x3 10 20 30 40"},
    };
    for (const Case& c : cases) {
        hooks->trace.clear();
        k.KORVEN_clip(c.x0, c.y0, c.x1, c.y1);
        k.KORVEN_clearwindow();
        EXPECT_NE(trace().find(c.clear), std::string::npos) << trace();
    }
}

TEST_F(Korvdx, LocksReportTheSurfaceFormatAndRectanglesCopyItsBytesPerPixel)
{
    // Windowed, the front surface is the desktop's (32 bits), the back one 565.
    start(true);
    struct Case {
        int32_t window;
        int32_t format;
        int bytes;
    };
    const Case cases[] = {{1, DRIVERFORMAT_ARGB32, 4}, {2, DRIVERFORMAT_565, 2}};
    for (const Case& c : cases) {
        ASSERT_EQ(k.KORVEN_window(c.window), 1);
        // The lock record comes from the driver and goes back to it through KORVEN_unlockwindow.
        // The surface must be unlocked again before the rectangle calls below.
        DriverLockInfo* lock = k.KORVEN_lockwindow();
        ASSERT_NE(lock, nullptr);
        EXPECT_EQ(lock->format, c.format);
        EXPECT_EQ(locks.load(), 1) << "the host's display lock is held";
        k.KORVEN_unlockwindow(lock);
        EXPECT_EQ(locks.load(), 0);
        // Four pixels in, read back, with a guard after them.
        std::vector<uint8_t> in(4 * c.bytes), out(4 * c.bytes + 8, 0xEE);
        // Gives 1, 8, 15 and so on up to 106 for 16 bytes: all different and none zero, so
        // swapped, shifted or missing bytes show in the comparison.
        for (size_t i = 0; i < in.size(); i++)
            in[i] = static_cast<uint8_t>(i * 7 + 1);
        if (c.bytes == 4)
            for (size_t i = 3; i < in.size(); i += 4)
                in[i] = 0;   // the desktop keeps no alpha
        ASSERT_EQ(k.KORVEN_writerect(5, 6, 2, 2, in.data()), 1);
        ASSERT_EQ(k.KORVEN_readrect(5, 6, 2, 2, out.data()), 1);
        EXPECT_EQ(std::memcmp(in.data(), out.data(), in.size()), 0) << c.window;
        // The first guard byte catches a copy that runs past the four pixels, for example one that
        // takes 4 bytes a pixel from the 565 surface.
        EXPECT_EQ(out[in.size()], 0xEE);
    }
}

TEST_F(Korvdx, RectanglesClipToTheSurface)
{
    start(false);
    k.KORVEN_window(2);
    // 4 x 2 pixels whose right half lies beyond the surface's right edge.
    std::vector<uint16_t> in = {1, 2, 3, 4, 5, 6, 7, 8}, out(8, 0xEEEE);
    // Columns 638 to 641 are asked for and the surface ends at 639, so two pixels of each row are
    // real.
    ASSERT_EQ(k.KORVEN_writerect(638, 0, 4, 2, in.data()), 1);
    ASSERT_EQ(k.KORVEN_readrect(638, 0, 4, 2, out.data()), 1);
    // Clipping must not change the stride of the caller's buffer: the second row still starts at
    // its fifth element, giving 5 and 6 rather than 3 and 4, and the clipped places keep their
    // 0xEEEE.
    const std::vector<uint16_t> expected = {1, 2, 0xEEEE, 0xEEEE, 5, 6, 0xEEEE, 0xEEEE};
    EXPECT_EQ(out, expected);
    // Wholly outside: nothing moves, nothing breaks.
    EXPECT_EQ(k.KORVEN_readrect(-100, 900, 4, 2, out.data()), 1);
    EXPECT_EQ(out, expected);
}

TEST_F(Korvdx, ALostSurfaceAtTheFlipIsRestoredAndCleared)
{
    for (bool windowed : {false, true}) {
        start(windowed);
        // Makes the next flip find its surfaces lost. Restored DirectDraw surfaces have undefined
        // contents, hence the clear after the two restores; the second flip, with nothing lost,
        // must not restore again.
        hooks->losenow = true;
        k.KORVEN_pageflip();
        const std::string log = trace();
        // A window is shown by a blit and a full screen by a flip, so the loss has to be noticed
        // on both paths.
        EXPECT_TRUE(inorder(log, {windowed ? "Blt" : "Flip", "Restore", "Restore", "Clear 0x3 0 0 640 480"})) << log;
        hooks->trace.clear();
        k.KORVEN_pageflip();
        EXPECT_EQ(trace().find("Restore"), std::string::npos);
        k.KORVEN_restore();
    }
}

// ---- drawing: the picture ---------------------------------------------------------------------

TEST_F(Korvdx, TrianglesLinesAndClearsReachTheBackSurface)
{
    start(false);
    ASSERT_EQ(k.KORVEN_setstate(DRIVERSTATE_BACKGROUNDCOLOUR, 0x0000FF), 1);
    k.KORVEN_clearwindow();
    DriverVertex a = at(100, 100, 0xFFFF0000), b = at(300, 100, 0xFFFF0000), c = at(100, 300, 0xFFFF0000);
    k.KORVEN_drawtri(&a, &b, &c);
    DriverVertex l0 = at(400, 50, 0xFF00FF00), l1 = at(500, 50, 0xFF00FF00);
    k.KORVEN_drawline(&l0, &l1);
    // Triangles wait in the driver's cache, so they must be flushed before the back surface,
    // window 2, is read.
    k.KORVEN_flushwindow();
    k.KORVEN_window(2);
    uint16_t pixel = 0;
    // The triangle's long edge runs along x + y = 400, so 150, 150 lies well inside it. Full red,
    // blue and green in 565 are 0xF800, 0x001F and 0x07E0.
    ASSERT_EQ(k.KORVEN_readrect(150, 150, 1, 1, &pixel), 1);
    EXPECT_EQ(pixel, 0xF800);
    ASSERT_EQ(k.KORVEN_readrect(600, 400, 1, 1, &pixel), 1);
    EXPECT_EQ(pixel, 0x001F);
    ASSERT_EQ(k.KORVEN_readrect(450, 50, 1, 1, &pixel), 1);
    EXPECT_EQ(pixel, 0x07E0);
}

TEST_F(Korvdx, TheWindowShowsTheFrameAfterAFlipOrABlit)
{
    for (bool windowed : {false, true}) {
        start(windowed);
        // Each pass has its own colour, so the windowed pass cannot succeed on a frame left over
        // from the full-screen one.
        const uint32_t colour = windowed ? 0x00FF00 : 0xFF0000;
        k.KORVEN_setstate(DRIVERSTATE_BACKGROUNDCOLOUR, colour);
        k.KORVEN_clearwindow();
        k.KORVEN_pageflip();
        // The picture may reach the window on the other thread after KORVEN_pageflip has returned,
        // so the frame is polled. Index 320 * 640 + 200 is row 320, column 200, and the mask
        // leaves the top byte out of the comparison.
        EXPECT_TRUE(waitfor([&] {
            std::vector<uint32_t> pixels;
            int w = 0, h = 0;
            return os::capturedframe(pixels, w, h) && w == 640 && h == 480 && (pixels[320 * 640 + 200] & 0xFFFFFF) == colour;
        }))
            << (windowed ? "windowed" : "full screen");
        k.KORVEN_restore();
    }
}

// ---- the triangle cache -----------------------------------------------------------------------

TEST_F(Korvdx, TheCacheHoldsUpTo252VerticesOfTrianglesOrQuads)
{
    start(false);
    DriverVertex v[4] = {at(0, 0), at(1, 0), at(1, 1), at(0, 1)};
    // 84 triangles of 3 vertices fill the 252 places exactly and nothing is drawn yet. The 85th
    // finds no room, sends the 252 out and stays in the cache alone, as the later flush of 3
    // shows.
    for (int i = 0; i < 84; i++)
        k.KORVEN_drawtri(&v[0], &v[1], &v[2]);
    EXPECT_EQ(trace().find("DrawIndexedPrimitive"), std::string::npos);
    k.KORVEN_drawtri(&v[0], &v[1], &v[2]);
    EXPECT_EQ(countof(trace(), "DrawIndexedPrimitive 4 252 252"), 1) << trace();
    k.KORVEN_flushwindow();
    EXPECT_EQ(countof(trace(), "DrawIndexedPrimitive 4 3 3"), 1);

    hooks->trace.clear();
    // 63 quads of 4 vertices also make 252, but each needs 6 indices for its two triangles, hence
    // 378. The count relies on the flush above having left the cache empty.
    for (int i = 0; i < 63; i++)
        k.KORVEN_drawquad(&v[0], &v[1], &v[2], &v[3]);
    EXPECT_EQ(trace().find("DrawIndexedPrimitive"), std::string::npos);
    k.KORVEN_drawquad(&v[0], &v[1], &v[2], &v[3]);
    EXPECT_EQ(countof(trace(), "DrawIndexedPrimitive 4 252 378"), 1) << trace();
}

TEST_F(Korvdx, AFrameOfOnlyTrianglesIsDrawnBeforeItsFlip)
{
    // Nothing else in the frame opens a scene: the flip must still draw them.
    start(false);
    DriverVertex v[3] = {at(0, 0), at(10, 0), at(0, 10)};
    k.KORVEN_drawtri(&v[0], &v[1], &v[2]);
    k.KORVEN_pageflip();
    EXPECT_TRUE(inorder(trace(), {"BeginScene", "DrawIndexedPrimitive 4 3 3", "EndScene", "Flip"})) << trace();
}

TEST_F(Korvdx, DepthComesFromRhwAndTheBias)
{
    start(false);
    // Just the first vertex gets the small rhw, because the trace line gives the z of the first
    // vertex.
    DriverVertex v[3] = {at(0, 0, 0xFFFFFFFF, 0.01f), at(10, 0), at(0, 10)};
    struct Case {
        int32_t bias;
        double z;
    };
    // The depth is 1 / rhw plus the bias, over 45000. An rhw of 0.01 gives 100, so z is about
    // 0.0022 without a bias and 4600 / 45000, about 0.1022, with 4500.
    const Case cases[] = {{0, 100.0 / 45000}, {4500, 4600.0 / 45000}};
    for (const Case& c : cases) {
        k.KORVEN_setstate(DRIVERSTATE_ZBIAS, c.bias);
        hooks->trace.clear();
        k.KORVEN_drawtri(&v[0], &v[1], &v[2]);
        k.KORVEN_flushwindow();   // the scene's end also takes the bias back to 0
        const auto tris = drawn(trace());
        ASSERT_EQ(tris.size(), 1u) << trace();
        EXPECT_NEAR(tris[0].z, c.z, 1e-6) << c.bias;
    }
}

TEST_F(Korvdx, OnlyANewBiasFlushesTheCache)
{
    start(false);
    DriverVertex v[3] = {at(0, 0), at(10, 0), at(0, 10)};
    k.KORVEN_setstate(DRIVERSTATE_ZBIAS, 20);
    k.KORVEN_drawtri(&v[0], &v[1], &v[2]);
    // Setting the same bias again must leave the triangle in the cache; the change to 21 has to
    // send it out first.
    k.KORVEN_setstate(DRIVERSTATE_ZBIAS, 20);
    EXPECT_EQ(trace().find("DrawIndexedPrimitive"), std::string::npos);
    k.KORVEN_setstate(DRIVERSTATE_ZBIAS, 21);
    EXPECT_NE(trace().find("DrawIndexedPrimitive"), std::string::npos);
}

TEST_F(Korvdx, LinesAndPointsComeAfterTheTrianglesBeforeThem)
{
    start(false);
    DriverVertex v[3] = {at(0, 0), at(10, 0), at(0, 10)};
    // No flush is called here: the line and the point must each push out the triangle waiting
    // before them, or the drawing order would be lost.
    k.KORVEN_drawtri(&v[0], &v[1], &v[2]);
    k.KORVEN_drawline(&v[0], &v[1]);
    k.KORVEN_drawtri(&v[0], &v[1], &v[2]);
    k.KORVEN_drawpoint(&v[2]);
    const std::string log = trace();
    EXPECT_TRUE(inorder(log, {"DrawIndexedPrimitive 4 3 3", "DrawPrimitive 3 2", "DrawIndexedPrimitive 4 3 3",
                              "DrawPrimitive 1 1"}))
        << log;
}

TEST_F(Korvdx, StripsAndFansDrawEveryTriangleFacingTheSameWay)
{
    start(false);
    // Each x equals the vertex's index, so the x values in the trace name the vertices used. The y
    // values put the points on a curve, which keeps any three of them off a straight line.
    DriverVertex v[6];
    for (int i = 0; i < 6; i++)
        v[i] = at(static_cast<float>(i), static_cast<float>(i * i));
    // The count is of triangles, not vertices: 3 triangles take 5 vertices, in the strip as in the
    // fan.
    k.KORVEN_drawtristrip(3, v);
    k.KORVEN_drawtrifan(3, v);
    k.KORVEN_flushwindow();
    const auto tris = drawn(trace());
    ASSERT_EQ(tris.size(), 6u) << trace();
    // Successive triangles of a strip alternate in direction, so the second goes out as 1, 3, 2
    // instead of 1, 2, 3. The fan keeps vertex 0 in each triangle and needs no swap.
    const int expected[6][3] = {{0, 1, 2}, {1, 3, 2}, {2, 3, 4}, {0, 1, 2}, {0, 2, 3}, {0, 3, 4}};
    for (int i = 0; i < 6; i++) {
        EXPECT_EQ(tris[i].a, expected[i][0]) << i;
        EXPECT_EQ(tris[i].b, expected[i][1]) << i;
        EXPECT_EQ(tris[i].c, expected[i][2]) << i;
    }
}

// ---- state keys -------------------------------------------------------------------------------

TEST_F(Korvdx, StateKeysAcceptRefuseAndSet)
{
    start(false);
    struct Case {
        int32_t key;
        intptr_t value;
        int32_t result;
        const char* set;   // the render state it sets, or "" for none
    };
    // Bad values are not treated alike: a filter of 2 or a cull of 3 answers 0, while a clamp of
    // 2, a blend mode of 3 and key 0 answer 1 and still set nothing. The fog colour loses its top
    // byte: 0x12345678 becomes 0x345678, which is 3430008.
    const Case cases[] = {
        {DRIVERSTATE_FILTER, 2, 0, ""},
        {DRIVERSTATE_CULL, 3, 0, ""},
        {DRIVERSTATE_DEVICEINFO, 0, 0, ""},
        {1000, 1, 0, ""},
        {DRIVERSTATE_TEXTURECLAMP, 2, 1, ""},
        {DRIVERSTATE_BLENDMODE, 3, 1, ""},
        {0, 5, 1, ""},
        {DRIVERSTATE_FILTER, 0, 1, "SetRenderState 17 1\nSetRenderState 18 1"},
        {DRIVERSTATE_CULL, 1, 1, "SetRenderState 22 3"},
        {DRIVERSTATE_CULL, 2, 1, "SetRenderState 22 2"},
        {DRIVERSTATE_TEXTURECLAMP, 1, 1, "SetRenderState 3 1"},
        {DRIVERSTATE_BLENDMODE, 1, 1, "SetRenderState 19 5\nSetRenderState 20 2"},
        {DRIVERSTATE_BLENDMODE, 2, 1, "SetRenderState 19 1\nSetRenderState 20 6"},
        {DRIVERSTATE_DEPTHBUFFER, 0, 1, "SetRenderState 14 0\nSetRenderState 7 0"},
        {DRIVERSTATE_FOGCOLOUR, 0x12345678, 1, "SetRenderState 34 3430008"},
        {DRIVERSTATE_FOGMODE, 1, 1, "SetRenderState 28 1\nSetRenderState 35 0"},
    };
    for (const Case& c : cases) {
        hooks->trace.clear();
        EXPECT_EQ(k.KORVEN_setstate(c.key, c.value), c.result) << c.key << " " << c.value;
        const std::string log = trace();
        if (*c.set)
            EXPECT_NE(log.find(c.set), std::string::npos) << c.key << " " << c.value << "\n" << log;
        else
            EXPECT_EQ(log.find("SetRenderState"), std::string::npos) << c.key << " " << c.value << "\n" << log;
    }
}

TEST_F(Korvdx, DeviceInformation)
{
    struct Case {
        bool softwareonly;
        uint32_t zdepths;
        uint32_t hardware, zbits, zpresent, modulatealpha;
    };
    const Case cases[] = {
        {false, d3d::DEPTH_16 | d3d::DEPTH_24, 1, 24, 1, 1},
        {false, d3d::DEPTH_16, 1, 16, 1, 1},
        {true, d3d::DEPTH_16 | d3d::DEPTH_24, 0, 24, 1, 0},
        {false, 0, 1, 0, 0, 1},
    };
    for (const Case& c : cases) {
        // The capabilities are set before the start, where the driver chooses its device and depth
        // surface. With 16 and 24 bits on offer it must take 24; with none it must run without
        // depth.
        hooks->softwareonly = c.softwareonly;
        hooks->zdepths = c.zdepths;
        start(false);
        uint32_t info[14];
        // A pattern that no expected field holds, so a field the driver leaves alone can be told
        // from one it fills with 0.
        std::memset(info, 0xAB, sizeof info);
        // On success the key answers with the address it was given, cut to 32 bits, so the
        // expected value goes through the same cast.
        EXPECT_EQ(k.KORVEN_setstate(DRIVERSTATE_DEVICEINFO, reinterpret_cast<intptr_t>(info)),
                  static_cast<int32_t>(reinterpret_cast<intptr_t>(info)));
        EXPECT_EQ(info[0], c.hardware);
        EXPECT_EQ(info[1], c.zbits);
        EXPECT_EQ(info[3], 0xABABABABu) << "fields 3 to 5 are not handed out";
        EXPECT_EQ(info[6], 1u);
        if (c.softwareonly) {
            for (int f = 7; f <= 13; f++)
                EXPECT_EQ(info[f], 0u) << f;
        }
        EXPECT_EQ(info[10], c.modulatealpha);
        // Without a depth surface only the colour is cleared.
        hooks->trace.clear();
        k.KORVEN_clip(0, 0, 0, 0);
        k.KORVEN_clearwindow();
        EXPECT_NE(trace().find(c.zpresent ? "Clear 0x3" : "Clear 0x1"), std::string::npos) << trace();
        k.KORVEN_restore();
    }
}

TEST_F(Korvdx, AHardwareDepthSurfaceOutsideVideoMemoryIsNone)
{
    hooks->zoutsidevideo = true;
    // Capturing begins before the start because the message is printed while the mode is being
    // set.
    testing::internal::CaptureStdout();
    start(false);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("Could not fit the Z-buffer in video memory for this hardware device.\n"), std::string::npos)
        << out;
    k.KORVEN_clearwindow();
    // The space after 0x1 keeps the search from matching a longer number that begins the same way.
    EXPECT_NE(trace().find("Clear 0x1 "), std::string::npos) << trace();
}

// ---- textures ---------------------------------------------------------------------------------

TEST_F(Korvdx, TextureTypesFollowTheDeviceFormats)
{
    struct Case {
        uint32_t formats;    // the stand-in's bits: 0 P4, 1 P8, 2 1555, 3 565, 4 4444, 5 888, 6 8888, 7 555
        uint32_t types[8];   // entries 0..7
    };
    // 0x7F offers bits 0 to 6, 0xFB leaves out bit 2 and adds bit 7, and 0x08 is 565 alone.
    // Without 1555 but with 555, entry 3 reads 5 instead of 1, so the type remains available in
    // another form.
    const Case cases[] = {
        {0x7F, {0, 1, 1, 1, 1, 1, 1, 1}},
        {0xFB, {0, 1, 1, 5, 1, 1, 1, 1}},   // 555 but no 1555
        {0x08, {0, 0, 0, 0, 1, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        hooks->textureformats = c.formats;
        start(false);
        const DriverAbout* a = k.KORVEN_about();
        EXPECT_EQ(a->numtexturetypes, 9u);
        for (int i = 1; i < 8; i++)
            EXPECT_EQ(a->texturetypes[i], c.types[i]) << c.formats << " " << i;
        EXPECT_EQ(a->texturetypes[8], 0u);
        EXPECT_EQ(a->texturetypes[10], 0xFFFFFFFFu);
        k.KORVEN_restore();
    }
}

TEST_F(Korvdx, A1555TextureWithout1555IsDrawnFrom555)
{
    hooks->textureformats = 0xFB;
    start(false);
    k.KORVEN_setstate(DRIVERSTATE_BACKGROUNDCOLOUR, 0);
    k.KORVEN_clearwindow();
    // 8 x 8 texels of 555 red, the top bit clear (it is not alpha here).
    std::vector<uint16_t> texels(64, 0x7C00);
    // The texture is still requested as 1555; the replacement by 555 is the driver's business. Red
    // 0x7C00 must come out as 0xF800 on the 565 surface, and not vanish because its top bit is
    // clear.
    const TextureHandle t = k.KORVEN_talloc(8, 8, DRIVERFORMAT_1555, 0, 1);
    ASSERT_NE(t, 0u);
    ASSERT_EQ(k.KORVEN_tupdate(t, texels.data(), nullptr), t);
    k.KORVEN_settexture(t);
    DriverVertex a{0, 0, 0.5f, 1, 0xFFFFFFFF, 0, 0, 0}, b{64, 0, 0.5f, 1, 0xFFFFFFFF, 0, 1, 0},
        c{0, 64, 0.5f, 1, 0xFFFFFFFF, 0, 0, 1};
    k.KORVEN_drawtri(&a, &b, &c);
    k.KORVEN_flushwindow();
    k.KORVEN_window(2);
    uint16_t pixel = 0;
    ASSERT_EQ(k.KORVEN_readrect(10, 10, 1, 1, &pixel), 1);
    EXPECT_EQ(pixel, 0xF800);
}

TEST_F(Korvdx, APaletteLoadsOnlyForTexturesThatAllowIt)
{
    // Flag 1 lets the palette load and flag 0 does not. All texels hold index 3, whose entry is
    // green, so the pixel is 0x07E0 with the flag and 0 without it.
    for (int32_t flags : {0, 1}) {
        start(false);
        k.KORVEN_setstate(DRIVERSTATE_BACKGROUNDCOLOUR, 0);
        k.KORVEN_clearwindow();
        std::vector<uint8_t> texels(64, 3);
        std::vector<uint32_t> palette(256, 0);
        palette[3] = 0x00FF00;
        const TextureHandle t = k.KORVEN_talloc(8, 8, DRIVERFORMAT_PAL8, flags, 1);
        ASSERT_NE(t, 0u);
        ASSERT_EQ(k.KORVEN_tupdate(t, texels.data(), palette.data()), t);
        k.KORVEN_settexture(t);
        DriverVertex a{0, 0, 0.5f, 1, 0xFFFFFFFF, 0, 0, 0}, b{64, 0, 0.5f, 1, 0xFFFFFFFF, 0, 1, 0},
            c{0, 64, 0.5f, 1, 0xFFFFFFFF, 0, 0, 1};
        k.KORVEN_drawtri(&a, &b, &c);
        k.KORVEN_flushwindow();
        k.KORVEN_window(2);
        // Starts as neither expected colour, so the 0 of the first case has to come from the read.
        uint16_t pixel = 0xFFFF;
        ASSERT_EQ(k.KORVEN_readrect(10, 10, 1, 1, &pixel), 1);
        EXPECT_EQ(pixel, flags ? 0x07E0 : 0x0000) << flags;
        k.KORVEN_restore();
    }
}

TEST_F(Korvdx, AFailedAllocationRefusesEveryOneUntilAReset)
{
    start(false);
    EXPECT_EQ(k.KORVEN_tupdate(0, nullptr, nullptr), 0u);
    hooks->failtextures = true;
    EXPECT_EQ(k.KORVEN_talloc(256, 256, DRIVERFORMAT_565, 0, 1), 0u);
    hooks->failtextures = false;
    // The small texture is refused although the hook is off again: one failure sticks, and
    // KORVEN_treset is what lifts it.
    EXPECT_EQ(k.KORVEN_talloc(8, 8, DRIVERFORMAT_565, 0, 1), 0u);
    EXPECT_EQ(k.KORVEN_treset(), 1);
    EXPECT_NE(k.KORVEN_talloc(8, 8, DRIVERFORMAT_565, 0, 1), 0u);
}

TEST_F(Korvdx, SelectingNoTextureEndsWithNone)
{
    start(false);
    // The texture with alpha is loaded first and gets handle 1, the solid one handle 2. Selecting
    // none must pass through handle 2 and end at 0 without touching handle 1, so the order of
    // these two calls matters.
    const TextureHandle transparent = k.KORVEN_talloc(8, 8, DRIVERFORMAT_4444, 0, 1);
    const TextureHandle solid = k.KORVEN_talloc(8, 8, DRIVERFORMAT_565, 0, 1);
    ASSERT_NE(transparent, 0u);
    ASSERT_NE(solid, 0u);
    hooks->trace.clear();
    EXPECT_EQ(k.KORVEN_settexture(0), 1);
    // Handles count from 1 in the order the textures were loaded.
    EXPECT_TRUE(inorder(trace(), {"SetRenderState 1 2", "SetRenderState 1 0"})) << trace();
    EXPECT_EQ(trace().find("SetRenderState 1 1"), std::string::npos);
}

}  // namespace
