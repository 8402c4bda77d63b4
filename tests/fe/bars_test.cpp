// The bar graph, the percent bar and the game-mode icon, drawn into the
// memory display.
#include <string>
#include <vector>

#include "fe/engine/feentry.h"
#include "fe/engine/feres.h"
#include "fe/objects/bars.h"
#include "fe/objects/panels.h"
#include "fetest.h"
#include "lib/core/bytes.h"
#include "lib/gfx/lines.h"
#include "lib/gfx/palette.h"
#include "lib/gfx/shapewrite.h"
#include "lib/gfx/wins.h"
#include "present/display.h"
#include "present/rig.h"
#include "fe/gametype.h"

namespace {

// A solid 32-bit picture of one opaque colour.
std::vector<uint8_t> solidbar(int width, int height, uint32_t rgb)
{
    // Four bytes a pixel, each pixel written little-endian with a full alpha in its top byte.
    std::vector<uint8_t> pixels(size_t(width * height * 4));
    for (size_t i = 0; i < pixels.size(); i += 4)
        writele32(pixels.data() + i, 0xFF000000u | rgb);
    return buildshapebytes(SHAPE_32BIT, width, height, pixels);
}

// Fixture with a file tree, an object pool and a 16-bit memory display. A test makes an object,
// feeds it keys and shows it with no window selected, then draws between begin and end and reads
// the pixels back.
struct BarObjects : fetest::Tree {
    rig::MemoryDisplay display;

    void SetUp() override
    {
        Tree::SetUp();
        createobjectpool(8192);
        // The front end mode and the game type are globals, so TearDown sets both back to 0 for
        // the tests that follow.
        setfemodefortests(1);
        use3dcard = 0;
        gametype = 0;
        ASSERT_TRUE(display.open(16));
    }
    // Files are read with no window selected; drawing and reading pixels
    // between these two.
    static void begin()
    {
        // A failed ASSERT leaves only this helper, not the test that called it. The window is then
        // filled with black, because span takes any other colour as drawn.
        ASSERT_EQ(selectbackwindow(), 1);
        clearclip();
        fillrect(0, 0, 640, 480, 0);
    }
    static void end()
    {
        nullwindow();
    }
    void TearDown() override
    {
        // Deselected before the display closes, which also covers a test that stopped between
        // begin and end.
        nullwindow();
        display.close();
        gametype = 0;
        setfemodefortests(0);
        Tree::TearDown();
    }
    // Feeds the pairs to the parser in the order of the list, which matters where one key acts on
    // what an earlier one set. The parser must answer 1 for each key.
    static void keys(LayoutObject* o, uint8_t (*parse)(LayoutObject*, const LayStatement*),
                     const std::vector<std::pair<std::string, std::string>>& list)
    {
        for (const auto& [k, v] : list) {
            LayStatement st{};
            std::snprintf(st.key, sizeof st.key, "%s", k.c_str());
            std::snprintf(st.value, sizeof st.value, "%s", v.c_str());
            EXPECT_EQ(parse(o, &st), 1) << k;
        }
    }
    static uint32_t rgb(uint32_t colour)
    {
        // Gives the colour as the display stores it, so that it can be compared with what
        // readpixel returns.
        return getrgbcolour(0xFF000000u | colour);
    }
    // The columns of row y from x0 up to x1 that are not black.
    static std::pair<int, int> span(int y, int x0, int x1)
    {
        // Only the outer ends are kept, so a gap between them would not show. Column x1 itself is
        // not read, and a black row gives -1 for both.
        int first = -1, last = -1;
        for (int x = x0; x < x1; x++)
            if (readpixel(x, y) != 0) {
                if (first < 0)
                    first = x;
                last = x;
            }
        return {first, last};
    }
};

TEST_F(BarObjects, APercentBarFillsItsShareOfItsWidth)
{
    LayoutObject* bar = createpercentbar();
    keys(bar, parsepercentbarkey, {{"BOXWIDTH", "100"}, {"BOXHEIGHT", "8"}});
    bar->x = 50;
    bar->y = 40;
    bar->show(bar);
    begin();
    gametype = 10;
    setbarpercent(bar, 49);
    bar->draw(bar);
    // 49 percent of 100 is 49 columns, 50 to 98. Row 44 lies inside the bar's rows 40 to 47, and
    // row 48 is the first below them.
    EXPECT_EQ(span(44, 0, 300), std::make_pair(50, 98));
    EXPECT_EQ(readpixel(60, 44), rgb(getpanelcolours().light & 0xFFFFFF));
    EXPECT_EQ(readpixel(60, 48), 0u);
    fillrect(0, 0, 640, 480, 0);
    setbarpercent(bar, 0);
    bar->draw(bar);
    EXPECT_EQ(span(44, 0, 300), std::make_pair(-1, -1));
    // Past 100 it stays within its own width.
    setbarpercent(bar, 250);
    bar->draw(bar);
    EXPECT_EQ(span(44, 0, 300), std::make_pair(50, 149));
    end();
}

TEST_F(BarObjects, ABarGraphEndsEveryBarAtTheFirstOnesRightEdge)
{
    // Each bar has its own length and colour, so the span and one pixel tell which was drawn.
    put("fe\\bars\\bars.fsh", fetest::shapebank({{"bar1", solidbar(10, 4, 0xFF0000)},
                                       {"bar2", solidbar(20, 4, 0x00FF00)},
                                       {"bar3", solidbar(30, 4, 0x0000FF)}}));
    for (int direction : {1, 2}) {
        LayoutObject* bar = createbargraph();
        keys(bar, parsebargraphkey,
             {{"VPATH", ".\\fe\\bars\\"}, {"FNAME", "bars.fsh"}, {"SHAPEID", "bar1"},
              {"BARDIRECTION", std::to_string(direction)}, {"MAXBARSIZE", "3"}});
        bar->x = 100;
        bar->y = 100;
        bar->show(bar);
        EXPECT_EQ(bar->width, 30);   // the longest bar's
        begin();
        setbargraphvalue(bar, 1);
        bar->state = 0;
        bar->draw(bar);
        // The state was cleared just before, so the redraw bit comes from draw itself.
        EXPECT_EQ(bar->state & OBJSTATE_REDRAW, OBJSTATE_REDRAW);
        EXPECT_EQ(span(101, 0, 300), std::make_pair(100, 109)) << direction;
        fillrect(0, 0, 640, 480, 0);
        setbargraphvalue(bar, 3);
        bar->draw(bar);
        // Direction 2 grows to the right from x, so 30 columns are 100 to 129. Direction 1 keeps
        // the first bar's right edge at 109, so the same bar starts at 109 - 29 = 80.
        const auto want = direction == 2 ? std::make_pair(100, 129) : std::make_pair(80, 109);
        EXPECT_EQ(span(101, 0, 300), want) << direction;
        // In direction 2 all three bars would cover column 100, so blue there shows that no
        // shorter bar lies on top of the longest.
        EXPECT_EQ(readpixel(want.first, 101), rgb(0x0000FF));
        fillrect(0, 0, 640, 480, 0);
        setbargraphvalue(bar, 0);
        bar->draw(bar);
        EXPECT_EQ(span(101, 0, 300), std::make_pair(-1, -1));
        end();
        bar->hide(bar);
    }
}

struct ModeIcons : BarObjects {
    void SetUp() override
    {
        BarObjects::SetUp();
        const char* bases[] = {"velm", "frnd", "trng", "pksh", "mach", "clas"};
        for (int i = 0; i < 6; i++)
            for (char set : {'1', '2'}) {
                // The colour names both the icon and the set: "pksh" has i = 3, which gives
                // 0x808080 in set 1 and 0x808088 in set 2.
                const uint32_t colour = 0x202020u * uint32_t(i + 1) + (set == '2' ? 0x000008u : 0);
                // A narrower shape comes first in each file, so drawing the first shape instead of
                // the named one would give 6 columns, not 12.
                put(std::string("fe\\icons\\") + bases[i] + set + ".fsh",
                    fetest::shapebank({{"xxxx", solidbar(6, 6, 0x00FFFF)},
                             {bases[i], solidbar(12, 6, colour)},
                             {"cbit", solidbar(4, 4, 0xFF00FF)}}));
            }
    }
    LayoutObject* icon(const std::vector<std::pair<std::string, std::string>>& list)
    {
        LayoutObject* o = createmodeicon();
        keys(o, parsemodeiconkey, list);
        o->x = 200;
        o->y = 200;
        return o;
    }
};

TEST_F(ModeIcons, AShootOutShowsItsIconFromTheShadowedFile)
{
    // No file called "anything" exists here: the file shown follows from the game type and the
    // set.
    LayoutObject* o = icon({{"VPATH", ".\\fe\\icons\\"}, {"FNAME", "anything"}});
    gametype = 12;
    o->show(o);
    begin();
    o->draw(o);
    EXPECT_EQ(span(202, 150, 300), std::make_pair(200, 211));   // "pksh", not the first shape
    EXPECT_EQ(readpixel(205, 202), rgb(0x808088));
    EXPECT_EQ(readpixel(485, 452), rgb(0xFF00FF));               // "cbit" at its fixed place
    end();
    o->hide(o);
}

TEST_F(ModeIcons, FlagShadowOnAfterTheFileNameChangesNothing)
{
    // FNAME registers the files at once, with the shadow flag as it stands at that moment. In the
    // first list the flag still has its default and set 2 is taken; in the second it is already 0
    // and set 1 is taken.
    LayoutObject* late = icon({{"VPATH", ".\\fe\\icons\\"}, {"FNAME", "x"}, {"FLAGSHADOWON", "0"}});
    LayoutObject* early = icon({{"VPATH", ".\\fe\\icons\\"}, {"FLAGSHADOWON", "0"}, {"FNAME", "x"}});
    const auto* l = reinterpret_cast<const ModeIconObject*>(late);
    const auto* e = reinterpret_cast<const ModeIconObject*>(early);
    // The same path as VPATH, so that registering a name again finds the slot the objects hold.
    setfeshapepath(".\\fe\\icons\\");
    EXPECT_EQ(l->slots[3], registerfeshape("pksh2.fsh"));
    EXPECT_EQ(e->slots[3], registerfeshape("pksh1.fsh"));
    EXPECT_NE(l->slots[0], e->slots[0]);
}

TEST_F(ModeIcons, HidingReleasesTheSlotShowTookWhateverTheGameTypeBecame)
{
    LayoutObject* o = icon({{"VPATH", ".\\fe\\icons\\"}, {"FNAME", "x"}});
    const auto* m = reinterpret_cast<const ModeIconObject*>(o);
    // Another user holds the shoot-out icon's file.
    acquirefeshape(m->slots[3]);
    std::vector<int> before;
    for (int16_t slot : m->slots)
        before.push_back(getfeshapeusers(slot));
    gametype = 0;
    o->show(o);
    EXPECT_EQ(getfeshapeusers(m->slots[1]), before[1] + 1);
    // The menu's command sets the new game type after the screen was shown.
    gametype = 12;
    // The game type now leads to slot 3, but the user to drop is on slot 1. Releasing by the
    // current game type would take away the other user's hold on slot 3 and leave slot 1 one too
    // high; the extra hold makes such a mistake visible in the counts.
    o->hide(o);
    std::vector<int> after;
    for (int16_t slot : m->slots)
        after.push_back(getfeshapeusers(slot));
    EXPECT_EQ(after, before);
    releasefeshape(m->slots[3]);
}

TEST_F(ModeIcons, EveryGameTypeHasItsIcon)
{
    // The index is also the place in the object's slots. Types without an icon of their own get 0,
    // even -5, while type 16 gets -1, which is no slot.
    const std::pair<int32_t, int> cases[] = {{-1, 4}, {0, 1}, {9, 5}, {10, 2}, {12, 3}, {1, 0},
                                             {8, 0},  {11, 0}, {15, 0}, {16, -1}, {-5, 0}};
    for (const auto& [type, index] : cases)
        EXPECT_EQ(modeiconindex(type), index) << type;
}

}  // namespace
