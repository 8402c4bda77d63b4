// The front end's frame, drawn in process on the memory display: the front
// end's own 16-bit picture between matches, and the in-match menus over a
// software match in 8 bits. Probe objects paint their rectangle in a colour
// of their own and note each draw.
#include <algorithm>
#include <string>
#include <vector>

#include "kittree.h"
#include "fe/engine/dirtyrects.h"
#include "fe/engine/feentry.h"
#include "fe/engine/layouts.h"
#include "fe/engine/laywrite.h"
#include "fe/engine/objectcore.h"
#include "fe/engine/pointer.h"
#include "fe/engine/screens.h"
#include "fetest.h"
#include "link/netlink.h"
#include "lib/gfx/dirty.h"
#include "lib/gfx/lines.h"
#include "lib/gfx/palette.h"
#include "lib/gfx/wins.h"
#include "match/igstops.h"
#include "os/files.h"
#include "fe/gametype.h"
#include "lib/gfx/display.h"
#include "present/rig.h"

namespace {

constexpr int FRAME_PROBE = 2;

struct FrameProbe {
    LayoutObject header;
    uint32_t colour;   // 0xRRGGBB
};

// Each draw: the object's name and the clip it was given.
std::vector<std::string> framedraws;

std::string framename(const LayoutObject* o)
{
    const char c[5] = {char(o->name >> 24), char(o->name >> 16), char(o->name >> 8), char(o->name), 0};
    return c;
}

void framedraw(LayoutObject* o)
{
    framedraws.push_back(framename(o));
    fillrect(o->x, o->y, o->width, o->height,
             getrgbcolour(0xFF000000u | reinterpret_cast<FrameProbe*>(o)->colour));
}

LayoutObject* framecreate()
{
    auto* p = static_cast<FrameProbe*>(feallocobject(sizeof(FrameProbe)));
    if (!p)
        return nullptr;
    p->header.draw = framedraw;
    return &p->header;
}

uint8_t frameparse(LayoutObject* o, const LayStatement* st)
{
    if (std::string(st->key) != "FILL")
        return 0;
    reinterpret_cast<FrameProbe*>(o)->colour = uint32_t(parsenumber(st->value));
    return 1;
}

LayObjectSpec frameobject(const char* name, int x, int y, int w, int h, const char* fill)
{
    return {FRAME_PROBE,
            {{"OBJECTNAME", name},
             {"XPOSITION", std::to_string(x)},
             {"YPOSITION", std::to_string(y)},
             {"WIDTH", std::to_string(w)},
             {"HEIGHT", std::to_string(h)},
             {"FILL", fill}}};
}

struct FeFrame : fetest::Tree {
    rig::MemoryDisplay display;
    rig::TestClock clock;
    ScreenRecord* screens = nullptr;

    void open(int mode)
    {
        ASSERT_TRUE(display.open(mode == 2 ? 8 : 16));
        if (mode == 2)
            rig::setbarspalette();
        clock.start();
        setfemodefortests(mode);
        createobjectpool(64 * 1024);
        put(".\\fe\\pack\\maus.pak", fetest::pointerpack());
        loadpointer();
        createtyperegistry(FETYPE_CAPACITY);
        registertype(FRAME_PROBE, framecreate, frameparse, nullptr);
        // A full screen, a pop-up over it, one that covers everything, and
        // two screens of viewer objects.
        const std::vector<LayListEntry> list = {
            {"full1", 0}, {"pop1", 1}, {"cover1", 2}, {"view1", 0}, {"view2", 1}};
        const std::string dir = mode == 2 ? "fe\\ingame\\" : "fe\\layouts\\";
        put(mode == 2 ? "fe\\ingame\\ingame.lst" : "fe\\fe.lst", writelaylist(list));
        put(dir + "full1.LAY", writelayout({frameobject("back", 0, 0, 640, 480, "H0000FF"),
                                              frameobject("left", 40, 60, 200, 120, "HFFFF00"),
                                              frameobject("rite", 400, 300, 200, 150, "H00FF00")}));
        put(dir + "pop1.LAY", writelayout({frameobject("pane", 200, 100, 240, 200, "HFF00FF")}));
        put(dir + "cover1.LAY", writelayout({frameobject("all ", 100, 100, 100, 100, "HFF0000")}));
        put(dir + "view1.LAY", writelayout({frameobject("masc", 0, 0, 100, 100, "HFFFFFF"),
                                              frameobject("sare", 50, 0, 100, 100, "H00FFFF"),
                                              frameobject("velm", 60, 0, 100, 100, "HFF0000"),
                                              frameobject("back", 0, 0, 640, 480, "H0000FF")}));
        put(dir + "view2.LAY", writelayout({frameobject("masc", 200, 0, 100, 100, "HFFFFFF")}));
        const int count = loadlayouts(&screens, mode == 2 ? ".\\fe\\ingame\\ingame.lst" : ".\\fe\\fe.lst");
        freetyperegistry();
        setscreens(screens, count);
        resetscreenstack();
        setfepointer(320, 240);
        framedraws.clear();
    }
    void TearDown() override
    {
        resetscreenstack();
        setscreens(nullptr, 0);
        freepointer();
        igsetmenustate(0);
        setfemodefortests(0);
        clock.stop();
        display.close();
        Tree::TearDown();
    }
    rig::Frame shownframe(int mode) const { return mode == 2 ? display.expected() : rig::MemoryDisplay::pixels16(false); }
    LayoutObject* object(const char* screen, const char* name)
    {
        return findfeobject(findscreen(screen), makefourcc(name));
    }
    // The picture on show: three points of it, then the whole against its golden.
    void expectshown(int mode, const std::vector<std::pair<std::pair<int, int>, uint32_t>>& points,
                     const char* golden) const
    {
        const rig::Frame f = shownframe(mode);
        ASSERT_EQ(f.width, 640);
        for (const auto& [at, colour] : points)
            EXPECT_EQ(f.at(at.first, at.second), colour) << at.first << ", " << at.second;
        const rig::GoldenResult g = rig::matchgolden(f, golden);
        EXPECT_TRUE(g.match) << g.message;
    }
};

// A full screen comes in with a wipe of the whole back window; a pop-up
// through the changed zones alone. A mark on the display outside every
// change tells them apart.
TEST_F(FeFrame, AFullScreenChangeWipesAndAPopUpDoesNot)
{
    open(1);
    gotoscreen("full1");
    drawfrontend();
    auto markedframe = [](const char* screen) {
        gotoscreen(screen);
        const int wipe = getpendingwipe();
        cleardirtyrects();
        feinvalidate(300, 200, 309, 209);
        EXPECT_EQ(displaywindow(), 1);
        clearclip();
        fillrect(600, 10, 10, 10, getrgbcolour(0xFFFF0000));
        nullwindow();
        drawfrontend();
        EXPECT_EQ(getpendingwipe(), 0);
        return std::pair{wipe, rig::MemoryDisplay::pixels16(false).at(605, 15)};
    };
    EXPECT_EQ(markedframe("full1"), std::pair(3, 0x0000FFu));
    EXPECT_EQ(markedframe("pop1"), std::pair(0, 0xFF0000u));
}

// Something else shut the zone manager between two frames (a match's own
// display, a test harness): the front end makes its zones again instead of
// drawing into none.
TEST_F(FeFrame, AFrameAfterTheZoneManagerWasShutMakesItsZonesAgain)
{
    open(1);
    gotoscreen("full1");
    drawfrontend();
    zonefree();
    EXPECT_EQ(zonecapacity(), 0);
    feinvalidate(300, 200, 309, 209);
    drawfrontend();
    EXPECT_GT(zonecapacity(), 0);
    EXPECT_EQ(rig::MemoryDisplay::pixels16(false).at(305, 205), 0x0000FFu);
}

// The front end's own picture: a pop-up over the full screen beneath, the
// pointer over both.
TEST_F(FeFrame, TheFrontEndsFrameMatchesItsGolden)
{
    open(1);
    gotoscreen("full1");
    gotoscreen("pop1");
    drawfrontend();
    expectshown(1, {{{10, 10}, 0x0000FFu}, {{50, 70}, 0xFFFF00u}, {{300, 200}, 0xFF00FFu}}, "frame_frontend");
}

TEST_F(FeFrame, APopUpThatCoversAllIsDrawnAloneAPopUpOverAScreenIsNot)
{
    open(1);
    gotoscreen("full1");
    gotoscreen("pop1");
    framedraws.clear();
    drawfrontend();
    EXPECT_EQ(framedraws, (std::vector<std::string>{"back", "left", "rite", "pane"}));
    gotoscreen("cover1");
    framedraws.clear();
    drawfrontend();
    EXPECT_EQ(framedraws, (std::vector<std::string>{"all "}));
}

// Viewer objects wait for the others of their screen and come once a frame
// each, whatever the dirty rectangles: one mascot, one of the scene boxes.
TEST_F(FeFrame, ViewerObjectsAreDrawnLastOneOfEach)
{
    open(1);
    gotoscreen("view1");
    drawfrontend();
    feinvalidate(0, 0, 20, 20);
    feinvalidate(600, 400, 639, 479);
    feinvalidate(55, 50, 70, 60);
    framedraws.clear();
    drawfrontend();
    EXPECT_EQ(framedraws, (std::vector<std::string>{"back", "back", "back", "sare", "masc"}));
    // Two stacked screens' mascots in the dirty area: the lower one's only.
    gotoscreen("view2");
    framedraws.clear();
    drawfrontend();
    ASSERT_FALSE(framedraws.empty());
    EXPECT_EQ(std::count(framedraws.begin(), framedraws.end(), "masc"), 1);
    EXPECT_EQ(framedraws.back(), "masc");
    EXPECT_EQ(framedraws[framedraws.size() - 2], "sare");
}

// Whatever comes and goes, the picture on show is the one a full redraw
// makes: objects moved and hidden, a pop-up opened and closed, the pointer
// moving all the while.
void scriptedequalsfullredraw(FeFrame& t, int mode)
{
    gotoscreen("full1");
    drawfrontend();
    const std::pair<int, int> pointer[5] = {{100, 100}, {630, 470}, {210, 110}, {0, 0}, {300, 250}};
    for (int step = 0; step < 5; step++) {
        setfepointer(pointer[step].first, pointer[step].second);
        switch (step) {
        case 0: moveobject(t.object("full1", "left"), 80, 90); break;
        case 1: gotoscreen("pop1"); break;
        case 2: hideobject(t.object("full1", "rite")); break;
        case 3: gotoscreen(nullptr); break;
        default: moveobject(t.object("full1", "left"), 10, 300); break;
        }
        drawfrontend();
    }
    const rig::Frame stepped = t.shownframe(mode);
    feinvalidate(0, 0, 639, 479);
    drawfrontend();
    const rig::Frame whole = t.shownframe(mode);
    ASSERT_EQ(stepped.width, 640);
    EXPECT_TRUE(stepped.pixels == whole.pixels);
}

TEST_F(FeFrame, AfterAScriptedSequenceTheFrameEqualsAFullRedraw)
{
    open(1);
    scriptedequalsfullredraw(*this, 1);
}

TEST_F(FeFrame, AfterAScriptedSequenceTheMenusOverAMatchEqualAFullRedraw)
{
    igsetmenustate(2);
    open(2);
    scriptedequalsfullredraw(*this, 2);
}

// The in-match menus over a software match: the match's picture stays
// wherever no menu object stands.
TEST_F(FeFrame, TheInMatchMenusDrawOverTheMatchInEightBits)
{
    igsetmenustate(2);
    open(2);
    // The match's last picture, on both pages.
    for (int page = 0; page < 2; page++) {
        ASSERT_EQ(selectbackwindow(), 1);
        clearclip();
        for (int x = 0; x < 640; x += 40)
            fillrect(x, 0, 40, 480, uint32_t(x / 40 * 8));
        nullwindow();
        pageflip();
    }
    gotoscreen("pop1");
    drawfrontend();
    expectshown(2, {{{20, 20}, 0x000000u}, {{620, 20}, 0x787878u}, {{300, 200}, 0xFF00FFu}}, "frame_ingame");
}


#ifdef VAROVM_GAME_DIR
// A stay in the in-match menus over the data set: entered over an 8-bit
// software match, its first screen opened and drawn, then left with all it
// reserved.
TEST(FeModes, TheInMatchMenusAreEnteredDrawnAndLeft)
{
    kittree::open();
    ASSERT_FALSE(HasFatalFailure());
    rig::MemoryDisplay display;
    ASSERT_TRUE(display.open(8));
    ASSERT_EQ(initnetlinks(), 1);
    gametype = 0;
    enterfrontend(2);
    EXPECT_EQ(getfemode(), 2);
    EXPECT_EQ(isfrontendactive(), 1);
    reenterfrontend();
    ASSERT_EQ(countstackedscreens(), 1);
    EXPECT_STREQ(getstackedscreen(0)->name, "feflow17");
    igsetmenustate(2);
    drawfrontend();
    leavefrontend();
    EXPECT_EQ(getfemode(), 0);
    EXPECT_EQ(isfrontendactive(), 0);
    EXPECT_EQ(countstackedscreens(), 0);
    EXPECT_EQ(hasferes(), 0);
    igsetmenustate(0);
    freenetlinks();
    display.close();
    shutfiletable();
    os::setinstalldir("");
}
#endif

}  // namespace
