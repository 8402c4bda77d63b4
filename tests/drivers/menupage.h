// The in-match menus' pictures through a rendering driver: a bank of two
// pictures packed into the card's menu page and drawn by igdrawshape as a
// menu over a held frame draws them, against the same calls blitting them
// (the software path) into the same back buffer.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "drivers/scene.h"
#include "lib/gfx/shapewrite.h"
#include "lib/io/files.h"
#include "match/igstops.h"
#include "os/files.h"
#include "os/tempdir.h"
#include "present/igmenudraw.h"
#include "present/igtexmgr.h"
#include "shell/fecalls.h"
#include "scratchfile.h"

namespace menupage {

// The back buffer's background, as 5-6-5 shows it.
inline const uint32_t BACKGROUND = scene::exact565(0x306090);
constexpr int CLEARINDEX = 255;

// Colours whose channels are 0 or 255: a 4-4-4-4 texel and a 5-6-5 pixel
// both keep them exactly.
inline uint32_t colourof(int index)
{
    return (index & 1 ? 0xFF0000u : 0u) | (index & 2 ? 0xFF00u : 0u) | (index & 4 ? 0xFFu : 0u);
}

// Diagonal bands of colours 1..7 in a black border, placed at (posx, posy)
// of the page; with a clear corner (the clear key, magenta, with alpha 0 as
// the data set's in-match bank has it) for a transparent draw. (Drawn
// opaque, a card still blends the corner away where a blit shows the key.)
inline std::vector<uint8_t> picture(int width, int height, int posx, int posy, int shift, bool clearcorner)
{
    std::vector<uint8_t> px(size_t(width) * height);
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++) {
            uint8_t& p = px[size_t(y) * width + x];
            if (x == 0 || y == 0 || x == width - 1 || y == height - 1)
                p = 0;
            else if (clearcorner && x + y < 8)
                p = CLEARINDEX;
            else
                p = uint8_t(1 + (x / 3 + y / 2 + shift) % 7);
        }
    std::vector<uint8_t> shape = buildshapebytes(SHAPE_8BIT, width, height, px, 0, 0, posx, posy);
    std::vector<uint8_t> entries(1024, 0);
    for (int i = 0; i < 256; i++) {
        const uint32_t c = i == CLEARINDEX ? 0xFF00FFu : colourof(i);
        entries[4 * i] = uint8_t(c);
        entries[4 * i + 1] = uint8_t(c >> 8);
        entries[4 * i + 2] = uint8_t(c >> 16);
        entries[4 * i + 3] = i == CLEARINDEX ? 0 : 255;
    }
    appendclut(shape, CLUT_ARGB, 256, entries);
    return shape;
}

inline std::string bankimage()
{
    std::vector<uint8_t> image;
    EXPECT_TRUE(buildshapebank({{"pict", picture(40, 24, 0, 0, 0, true)},
                                {"full", picture(40, 24, 40, 0, 5, false)},
                                {"next", picture(24, 40, 100, 60, 3, true)}},
                               image));
    return std::string(image.begin(), image.end());
}

// Where each picture goes, and in which mode.
struct Placed {
    const char* name;
    int32_t x, y, mode;
};
inline const Placed PLACES[] = {
    {"pict", 40, 30, IGDRAW_TRANSPARENT},
    {"full", 200, 30, IGDRAW_OPAQUE},
    {"next", 333, 101, IGDRAW_TRANSPARENT},
};

inline int menumode()
{
    return 2;
}

// The menus' pictures as the open driver shows them: through the card's
// page (card set) or blitted into the back buffer.
inline rig::Frame drawmenu(bool card, int32_t filter)
{
    korven.KORVEN_window(2);
    korven.KORVEN_clearwindow();
    const int saved = use3dcard;
    if (card) {
        korven.KORVEN_setstate(DRIVERSTATE_FILTER, filter);
    } else {
        use3dcard = 0;
        EXPECT_EQ(selectbackwindow(), 1);
    }
    for (const Placed& p : PLACES)
        igdrawshape(p.name, p.x, p.y, p.mode);
    use3dcard = saved;
    nullwindow();
    return scene::readback();
}

// Pixels at which two frames differ.
inline int differing(const rig::Frame& a, const rig::Frame& b)
{
    if (a.pixels.size() != b.pixels.size())
        return -1;
    int n = 0;
    for (size_t i = 0; i < a.pixels.size(); i++) {
        n += a.pixels[i] != b.pixels[i];
        if (a.pixels[i] != b.pixels[i] && n < 10)
            std::printf("%zu,%zu %06x %06x\n", i % 640, i / 640, a.pixels[i], b.pixels[i]);
    }
    return n;
}

// Opens the driver over an install tree holding the bank, opens the
// menus' page as a match scene does and compares the two paths.
inline void compare(const TempDir& tree, const char* driver)
{
    tree.put("fe/ingame/ingame.fsh", bankimage());
    ASSERT_EQ(initfiles(), 1);
    displaysettings.flags = 0;
    displaysettings.pages = 2;
    ASSERT_EQ(KORVEN_setdriver(driver), 1) << driver;
    const FrontEndCalls before = frontendcalls();
    if (korven.KORVEN_is && korven.KORVEN_is() && inithal() == 1 && initgraphics(0, 0, 0) == 1) {
        use3dcard = 1;
        // The in-game front end is up with a menu over a held frame.
        FrontEndCalls ingame{};
        ingame.getfemode = menumode;
        // No front-end fonts: an earlier test may have left its own loaded.
        ingame.getfefontdata = [](int) -> const void* { return nullptr; };
        setfrontendcalls(ingame);
        igsetmenustate(IGMENU_HELD);
        loadingameshapes();
        EXPECT_EQ(igmenupage(), 0);
        igprepmenutextures();
        EXPECT_EQ(igtexuploaded(0), 1);
        scene::setcardstates();
        korven.KORVEN_setstate(DRIVERSTATE_BACKGROUNDCOLOUR, 0xFF000000u | BACKGROUND);

        const rig::Frame blitted = drawmenu(false, 0);
        const rig::Frame point = drawmenu(true, 0);
        const rig::Frame filtered = drawmenu(true, 1);
        ASSERT_EQ(blitted.width, 640);
        ASSERT_EQ(point.width, 640);
        // The pictures are there, their clear corners show the background.
        EXPECT_EQ(blitted.at(50, 40), colourof(1 + (10 / 3 + 10 / 2) % 7));
        EXPECT_EQ(blitted.at(42, 32), BACKGROUND);
        EXPECT_EQ(blitted.at(202, 32), colourof(1 + (2 / 3 + 2 / 2 + 5) % 7));
        // Point sampling puts each texel on its pixel.
        EXPECT_EQ(differing(blitted, point), 0) << driver;
        if (differing(blitted, point) != 0)
            rig::writeppm(point, scratchfile("menupage-point.ppm"));
        // Filtering may only soften the bands' edges.
        EXPECT_TRUE(scene::agree(blitted, filtered, std::string(driver) + " filtered menu pictures"));

        freeingamefe();
        EXPECT_EQ(igmenupage(), -1);
        EXPECT_EQ(igtexfinditem(0, "pict"), -1);
        igsetmenustate(IGMENU_NONE);
        use3dcard = 0;
    } else {
        ADD_FAILURE() << driver << " did not open";
    }
    setfrontendcalls(before);
    restoregraphics();
    restorehal();
    KORVEN_closedll();
    shutfiletable();
}

}  // namespace menupage
