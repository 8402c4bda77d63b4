/*
 * Runs the display layer on top of a test driver and checks what it asks of the driver and what it
 * reports back. A test calls load, which sets the driver and starts the layer, then initgraphics
 * to open the display, and then selects windows, draws or flips while reading the driver's log and
 * pixels. The display settings and records are globals shared by the tests, so the fixture sets
 * them up before each test and checks on the way out that the display really closed.
 */
#include "lib/korven/hal.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "lib/core/memory.h"
#include "lib/core/systask.h"
#include "lib/korven/drivertree.h"
#include "os/waitfor.h"
#include "os/window.h"
#include "lib/gfx/display.h"
#include "lib/core/fatal.h"
#include "lib/core/threads.h"
#include "lib/core/timer.h"
#include "lib/window/window.h"
#include "lib/gfx/wins.h"

namespace {

class Hal : public ::testing::Test {
protected:
    DriverTree tree;
    DriverControls* driver = nullptr;

    // Sets two pages as the default; a test that wants another count changes it before
    // initgraphics.
    void SetUp() override
    {
        startlibrary();
        inittimer(100);
        libreporterrors = 1;
        displaysettings.flags = 0;
        displaysettings.pages = 2;
    }
    // Closes from the top down: display, layer, driver, timer. A test may already have restored
    // the graphics, and the tree's destructor closes the driver again, so both calls have to
    // tolerate being repeated.
    void TearDown() override
    {
        restoregraphics();
        EXPECT_EQ(displaysettings.state, GRAPHICS_DOWN);
        EXPECT_EQ(displayrecord.window.load(), 0u);
        restorehal();
        KORVEN_closedll();
        shuttimer();
    }
    // The driver must be set first, because inithal without one ends the program. Binding the
    // controls clears the log, so it then covers inithal and what follows.
    void load(const char* name = "korvtest")
    {
        const std::string path = std::string("korven\\") + name + ".dll";
        ASSERT_EQ(KORVEN_setdriver(("!" + path).c_str()), 1);
        driver = &tree.control(path.c_str());
        ASSERT_EQ(inithal(), 1);
    }
    std::string takecalls()
    {
        std::string calls = driver->calls();
        driver->reset();
        return calls;
    }
};

// Writes one 16-bit pixel, low byte first, through the window's tables of byte offsets. With 1280
// bytes a row, pixel (10, 20) lies at 20 * 1280 + 10 * 2 = 25620 from the base. The window must be
// locked and 16 bits deep.
void put16(const WindowRecord* w, int x, int y, uint16_t v)
{
    uint8_t* p = w->base + w->rows[y] + w->columns[x];
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

TEST_F(Hal, OpensTheDriverDisplayDrawsAndFlips)
{
    load();
    ASSERT_EQ(initgraphics(0, 0, 0), 1);
    const std::string calls = takecalls();
    // States go to the driver before init, and the mode is set after it. Each of the two windows
    // is then locked and unlocked once during the start.
    EXPECT_TRUE(inorder(calls, {"setstate 18 1", "setstate 25 window", "setstate 19 table", "init",
                                "setvideomode 1 2 1", "handler 1125 1 258", "modewait done otherthread",
                                "window 1", "lockwindow 1", "unlockwindow 1", "window 2", "lockwindow 2",
                                "unlockwindow 2"}))
        << calls;
    EXPECT_EQ(displaysettings.state, GRAPHICS_DRIVER);
    EXPECT_EQ(displaysettings.width, 640);
    EXPECT_EQ(displaysettings.height, 480);
    EXPECT_EQ(displaysettings.bpp, 16);
    EXPECT_NE(displayrecord.window.load(), 0u);
    const WindowRecord* display = getdisplaywindowrec();
    const WindowRecord* back = getbackwindowrec();
    EXPECT_EQ(display->page, 1);
    EXPECT_EQ(back->page, 2);
    ASSERT_NE(back->rows, nullptr);
    // A row of 640 pixels at 2 bytes each is 1280 bytes.
    EXPECT_EQ(back->rows[1], 1280);
    EXPECT_EQ(back->columns[1], 2);
    EXPECT_EQ(back->type, getshapetype(16));

    // Drawing into the back buffer and flipping shows it.
    ASSERT_EQ(selectbackwindow(), 1);
    EXPECT_EQ(issurfacelocked(), 1);
    EXPECT_NE(getdriverlock(), nullptr);
    // The write goes to page 2, and after the flip the driver shows the pixel in buffer 1. The
    // flip must release the lock first, as the log order below confirms.
    put16(getcurrentwindowrec(), 10, 20, 0xF800);
    pageflip();
    EXPECT_EQ(issurfacelocked(), 0);
    EXPECT_EQ(getdriverlock(), nullptr);
    EXPECT_EQ(driver->pixel(1, 10, 20), 0xF800);
    EXPECT_TRUE(inorder(takecalls(), {"window 2", "lockwindow 2", "unlockwindow 2", "pageflip"}));

    // The display buffer now the one drawn; its window reaches it too.
    ASSERT_EQ(displaywindow(), 1);
    put16(getcurrentwindowrec(), 11, 20, 0x001F);
    // Releases the display window before its pixel is read back.
    nullwindow();
    EXPECT_EQ(driver->pixel(1, 11, 20), 0x001F);

    // The idle task runs while the display is open.
    waitfor([&] { return driver->calls().find("idle\n") != std::string::npos; }, [] { runsystemtasks(0); });
    // The wait reads the log without clearing it, so the idle line it saw is still there.
    EXPECT_NE(driver->calls().find("idle\n"), std::string::npos);

    restoregraphics();
    EXPECT_TRUE(inorder(takecalls(), {"restore"}));
    EXPECT_EQ(isdriverdisplayopen(), 0);
}

TEST_F(Hal, ModeNumberFromTheSize)
{
    load();
    ASSERT_EQ(initgraphics(0, 0, 0), 1);
    // Width and height both count: 502 lines give mode 17 at width 640 but mode 2 at width 800.
    // The last case passes -1 for both sizes and expects mode 1, the same number the default start
    // sends.
    const struct {
        int width, height, mode;
    } cases[] = {{320, 200, 4}, {512, 384, 6},  {800, 600, 2},  {960, 720, 10}, {856, 480, 11},
                 {640, 502, 17}, {800, 502, 2}, {640, 822, 18}, {1024, 768, 1}, {-1, -1, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.width);
        // Drops the calls of the previous start, so an init found below could only come from this
        // one.
        takecalls();
        ASSERT_EQ(initgraphics(c.width, c.height, 16), 1);
        const std::string calls = takecalls();
        EXPECT_EQ(calls.find("init\n"), std::string::npos) << "a second start only sets the mode";
        EXPECT_NE(calls.find("setvideomode " + std::to_string(c.mode) + " 2 1\n"), std::string::npos) << calls;
    }
}

TEST_F(Hal, PixelFormatOfTheLockGivesTheDepth)
{
    load();
    ASSERT_EQ(initgraphics(0, 0, 0), 1);
    // The depth comes from the format the driver reports in its lock, not from the mode. Format 11
    // counts as 15 bits but still steps 2 bytes a pixel, and the unknown 99 falls back to 16 bits.
    const struct {
        int format, bpp, columnstep;
    } cases[] = {{2, 8, 1}, {3, 16, 2}, {4, 16, 2}, {5, 24, 3}, {6, 32, 4}, {7, 16, 2}, {11, 15, 2}, {99, 16, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.format);
        driver->setlockformat(c.format);
        // The new lock format shows only after the display is started again, since that is when
        // the windows are described.
        ASSERT_EQ(initgraphics(0, 0, 0), 1);
        const WindowRecord* display = getdisplaywindowrec();
        EXPECT_EQ(display->bpp, c.bpp);
        EXPECT_EQ(displaysettings.bpp, c.bpp);
        ASSERT_NE(display->columns, nullptr);
        EXPECT_EQ(display->columns[3], 3 * c.columnstep);
    }
}

TEST_F(Hal, OnePageDescribesOnlyTheDisplayWindow)
{
    // Must follow SetUp, which sets 2, and precede initgraphics, which describes the windows.
    displaysettings.pages = 1;
    load("korvnoidle");
    ASSERT_EQ(initgraphics(0, 0, 0), 1);
    EXPECT_NE(getdisplaywindowrec()->rows, nullptr);
    EXPECT_EQ(getbackwindowrec()->rows, nullptr);
    // Without an idle entry no task calls it; opening again adds nothing.
    runsystemtasks(0);
    EXPECT_EQ(opendriverdisplay(1), 1);
    const std::string calls = takecalls();
    EXPECT_EQ(calls.find("idle"), std::string::npos);
    // The first and last init being the same line shows that the second open did not start the
    // driver again.
    EXPECT_EQ(calls.find("init\n"), calls.rfind("init\n"));
}

TEST_F(Hal, RefusedLockFallsBack)
{
    load();
    ASSERT_EQ(initgraphics(0, 0, 0), 1);
    // A refused lock must leave neither a driver lock nor a locked surface behind, so that the
    // same call succeeds once the driver allows it.
    driver->refuselock(1);
    EXPECT_EQ(selectbackwindow(), 0);
    EXPECT_EQ(getdriverlock(), nullptr);
    EXPECT_EQ(issurfacelocked(), 0);
    driver->refuselock(0);
    EXPECT_EQ(selectbackwindow(), 1);
    nullwindow();
}

// A global, because a system task is a plain function pointer and cannot capture a local counter.
int counted;
int countingtask(int, int)
{
    counted++;
    return 0;
}

// The checks only store this handler and compare its address.
int32_t firsthandler(void*, uintptr_t, uint32_t, uintptr_t, intptr_t, intptr_t*)
{
    return 1;
}

TEST_F(Hal, HostServices)
{
    load();
    ASSERT_EQ(initgraphics(0, 0, 0), 1);
    const HostServiceTable* services = driver->services();
    // The driver must hold the very table the layer hands out, so calls through it below are the
    // ones a driver would make.
    ASSERT_EQ(services, gethostservices());

    counted = 0;
    addsystemtask(countingtask, 1, 0);
    waitfor([] { return counted > 0; }, [&] { services->runsystemtasks(); });
    // Removed before the test goes on, so the task cannot outlive it in the global task list.
    removesystemtask(countingtask);
    EXPECT_GT(counted, 0);

    EXPECT_EQ(services->windowhandle(), static_cast<uintptr_t>(displayrecord.window.load()));

    // Handlers: stored, looked up, removed; a removal of nothing and a full table give 0.
    EXPECT_EQ(services->setwinhandler(40000, firsthandler), 1);
    EXPECT_EQ(services->getwinhandler(40000), firsthandler);
    EXPECT_EQ(services->setwinhandler(40000, nullptr), 1);
    EXPECT_EQ(services->getwinhandler(40000), nullptr);
    EXPECT_EQ(services->setwinhandler(40000, nullptr), 0);
    int added = 0;
    // Fills the handler table until it refuses. Handlers registered by the driver take slots too,
    // so the count may stay below MAXWINHANDLERS. The loop bound stops a table that never refuses,
    // and the check after it then fails.
    while (added <= MAXWINHANDLERS && services->setwinhandler(50000 + added, firsthandler))
        added++;
    EXPECT_LT(added, MAXWINHANDLERS + 1);
    EXPECT_EQ(services->setwinhandler(50000 + added, firsthandler), 0);
    // Removes just the handlers added here and leaves those registered earlier in place.
    for (int i = 0; i < added; i++)
        services->setwinhandler(50000 + i, nullptr);

    // The display lock holds liblock and shows as a locked surface.
    EXPECT_EQ(services->displaylock(1), 1);
    EXPECT_EQ(issurfacelocked(), 1);
    // The return value is the state after the call, 1 for held and 0 for released.
    EXPECT_EQ(services->displaylock(0), 0);
    EXPECT_EQ(issurfacelocked(), 0);
    EXPECT_EQ(services->displaylock(0), 0) << "a release without a take is harmless";

    const int changes = getddrawchanges();
    int dummy;
    EXPECT_NE(services->ddrawinterface(&dummy), 0);
    // Asking for the interface must not count as a change to it.
    EXPECT_EQ(getddrawchanges(), changes);

    ::testing::internal::CaptureStdout();
    services->message(HOSTMSG_STDOUT, "to standard output\n");
    // Kind 9 matches no known message kind, so its text must not appear in the captured output.
    services->message(9, "nowhere\n");
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "to standard output\n");

    EXPECT_EQ(services->usercallback(5, 0), 5);
}

// Uses no fixture, so each child process starts the threads itself before the call. The first case
// closes any driver so that inithal finds none.
TEST(HalDeath, MisuseIsFatal)
{
    const struct {
        const char* title;
        void (*call)();
        const char* message;
    } cases[] = {
        {"inithal without a driver", [] { KORVEN_closedll(); inithal(); },
         "inithal - MUST SET KORVEN DRIVER BEFORE CALLING INITHAL"},
        {"driver's fatal message", [] { gethostservices()->message(HOSTMSG_FATAL, "DRIVER SAYS NO\n"); },
         "DRIVER SAYS NO"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        // A call that returns prints a line and exits with 3, so neither the message nor the way
        // out would match a fatal end.
        EXPECT_EXIT(
            {
                initthreads();
                os::setmessageboxhook(nullptr);   // the report is expected here
                c.call();
                std::fputs("returned\n", stderr);
                std::exit(3);
            },
            ::testing::ExitedWithCode(FATAL_EXITSTATUS), c.message);
    }
}

}  // namespace
