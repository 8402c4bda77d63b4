// korvfx1 as the program uses it: loaded by the host's loader, its mode
// opened on the window thread, the frame shown in the game window.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "lib/core/fatal.h"
#include "lib/core/memory.h"
#include "lib/core/threads.h"
#include "lib/core/timer.h"
#include "lib/gfx/display.h"
#include "lib/gfx/wins.h"
#include "lib/korven/hal.h"
#include "lib/korven/korven.h"
#include "lib/window/window.h"
#include "os/display.h"
#include "os/files.h"
#include "os/tempdir.h"
#include "os/waitfor.h"

namespace {

namespace fs = std::filesystem;

class GlideHost : public ::testing::Test {
protected:
    TempDir tree;

    void SetUp() override
    {
        tree.dir("korven");
        fs::copy_file(fs::path(VAROVM_GAME_DIR) / "korven" / "korvfx1.so", tree.path / "korven" / "korvfx1.so");
        fs::copy_file(fs::path(VAROVM_GAME_DIR) / "glide2x.so", tree.path / "glide2x.so");
        os::setinstalldir(tree.str());
        initthreads();
        if (!getmemclass(0)) {
            ASSERT_EQ(initmemory(STARTUP_ARENA_SIZE), 1);
        }
        inittimer(100);
        libreporterrors = 1;
        displaysettings.flags = 0;
        displaysettings.pages = 2;
    }
    void TearDown() override
    {
        restoregraphics();
        restorehal();
        KORVEN_closedll();
        shuttimer();
    }
};

// True once the window shows a picture whose pixel (x, y) is the colour.
bool shows(int x, int y, uint32_t rgb)
{
    std::vector<uint32_t> pixels;
    int width = 0, height = 0;
    return os::capturedframe(pixels, width, height) && width == 640 && height == 480 &&
           (pixels[static_cast<size_t>(y) * width + x] & 0xFFFFFF) == rgb;
}

TEST_F(GlideHost, ModeOpensOnTheWindowThreadAndSwapsShowTheFrame)
{
    ASSERT_EQ(KORVEN_setdriver("!korven\\korvfx1.dll"), 1);
    ASSERT_NE(korven.KORVEN_is(), 0);
    ASSERT_EQ(inithal(), 1);
    ASSERT_EQ(initgraphics(0, 0, 0), 1);
    EXPECT_EQ(displaysettings.state, GRAPHICS_DRIVER);
    EXPECT_EQ(displaysettings.width, 640);
    EXPECT_EQ(displaysettings.bpp, 16);

    korven.KORVEN_setstate(DRIVERSTATE_BACKGROUNDCOLOUR, 0x000000FF);
    korven.KORVEN_setstate(DRIVERSTATE_CULL, 0);
    korven.KORVEN_window(2);
    korven.KORVEN_clearwindow();
    const DriverVertex v[4] = {{100, 100, 0.5f, 1, 0xFFFFFF00, 0, 0, 0}, {300, 100, 0.5f, 1, 0xFFFFFF00, 0, 0, 0},
                               {300, 300, 0.5f, 1, 0xFFFFFF00, 0, 0, 0}, {100, 300, 0.5f, 1, 0xFFFFFF00, 0, 0, 0}};
    korven.KORVEN_drawquad(&v[0], &v[1], &v[2], &v[3]);
    korven.KORVEN_pageflip();
    EXPECT_TRUE(waitfor([] { return shows(200, 200, 0xFFFF00) && shows(20, 20, 0x0000FF); }));

    // The host's own drawing into a locked buffer shows after the next flip.
    ASSERT_EQ(selectbackwindow(), 1);
    WindowRecord* w = getcurrentwindowrec();
    ASSERT_NE(w->base, nullptr);
    uint8_t* p = w->base + w->rows[10] + w->columns[10];
    p[0] = 0xE0;   // 0x07E0: green
    p[1] = 0x07;
    pageflip();
    EXPECT_TRUE(waitfor([] { return shows(10, 10, 0x00FF00); }));
}

}  // namespace
