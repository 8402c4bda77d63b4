// One screen with every widget type drawn at 16 and at 8 bits, compared
// with its golden thumbnail.
#include <string>
#include <tuple>
#include <vector>

#include "fe/engine/fefonts.h"
#include "fe/objects/box.h"
#include "fe/objects/connector.h"
#include "fe/objects/fadetext.h"
#include "fe/objects/label.h"
#include "fe/objects/langpicture.h"
#include "fe/objects/optionsgrid.h"
#include "fe/objects/picture.h"
#include "fe/objects/polybutton.h"
#include "fe/objects/resultstable.h"
#include "fe/objects/scrollbar.h"
#include "fe/objects/slider.h"
#include "fe/objects/tablelist.h"
#include "fe/objects/teamlist.h"
#include "fe/objects/ticker.h"
#include "fe/objects/toggle.h"
#include "lib/core/timer.h"
#include "lib/gfx/dirty.h"
#include "lib/gfx/alpha.h"
#include "lib/gfx/palette.h"
#include "lib/gfx/shape.h"
#include "lib/gfx/shapewrite.h"
#include "lib/gfx/wins.h"
#include "present/rig.h"
#include "fe/engine/feentry.h"
#include "fe/options.h"
#include "shell/fecalls.h"
#include "widgettest.h"

namespace {

using Keys = std::vector<std::pair<std::string, std::string>>;

// Builds a shape bank in memory from name, width, height and colour index, one flat 8-bit shape
// per entry. A bank that fails to build is recorded as a test failure, but the function still
// returns its bytes.
std::string framebank(const std::vector<std::tuple<std::string, int, int, uint8_t>>& shapes)
{
    std::vector<ShapeBankEntry> entries;
    for (const auto& [name, w, h, colour] : shapes) {
        // One byte per pixel, rows first: a 60 x 30 shape takes 1800 bytes, and bytes 0 to 59 are
        // its top row, which the loop below recolours. With colour 40 that row becomes 41.
        std::vector<uint8_t> pixels(size_t(w * h), colour);
        for (int x = 0; x < w; x++)   // a darker top edge, so shapes show their place
            pixels[size_t(x)] = uint8_t(colour + 1);
        entries.push_back({name, buildshapebytes(SHAPE_8BIT, w, h, pixels)});
    }
    std::vector<uint8_t> image;
    EXPECT_TRUE(buildshapebank(entries, image));
    return fetest::bytes(image);
}

// Runs the widget test at the bit depth given by the parameter. SetUp opens the display and fixes
// the palette, clock and ids that drawing may read; the test then calls files(), build(), enter(),
// fill() and draw() in that order.
struct WidgetFrame : widgettest::Widgets, ::testing::WithParamInterface<int> {
    rig::MemoryDisplay display;
    // A member, so the table handed to settranslatetable in SetUp outlasts that call and is still
    // there when draw() runs.
    uint8_t shade[256] = {};
    void SetUp() override
    {
        Widgets::SetUp();
        putfonts();
        setfemodefortests(1);
        ASSERT_TRUE(display.open(GetParam()));
        // The palette goes in before the inverse palette and the shade table are made, as both are
        // worked out from colours. A change of palette further down would leave them out of step
        // with it.
        setpalette(0, 256, defaultpalette());
        updateinversepalette();   // not one another test left behind
        // The shadow remap the 8-bit shades go through, as the game sets it.
        uint8_t vga[768];
        // 256 entries of three bytes each fill the 768 bytes of vga. The loop after it starts
        // shade as the identity, index i giving i, before makeshadetable gets it.
        getvgapalette(0, 256, vga);
        for (int i = 0; i < 256; i++)
            shade[i] = uint8_t(i);
        makeshadetable(0x8000, vga, shade);
        settranslatetable(shade);
        loadfefonts();
        // The callback is empty because draw() walks the objects and draws them itself.
        zoneinit([] {}, FEDIRTY_ENTRIES);
        // A fixed starting time, so the result does not hang on how long the process has run.
        // fill() moves the clock on by hand from here.
        timerticks.store(500);
        resettickerclocks();
        setmainmenuhighlight(makefourcc("fe11"));
        // The same id names a shape both in pics.fsh and in the language bank that files() writes.
        setstagepictureid(makefourcc("stg1"));
    }
    void TearDown() override
    {
        // Objects are hidden first, while the fonts, the zone and the display still exist. The
        // loop reads o->next after callhide, so hiding must leave the object linked in the list.
        for (LayoutObject* o = screen.first; o; o = o->next)
            callhide(o);
        freefefonts();
        zonefree();
        freeinversepalette();
        display.close();
        setfemodefortests(0);
        Widgets::TearDown();
    }
    // Writes the banks that the FNAME keys in build() refer to. A shape id used there or in fill()
    // has to be present in the matching bank here.
    void files()
    {
        put("fe\\wf\\pics.fsh", framebank({{"back", 60, 30, 40}, {"stg1", 50, 20, 70}, {"init", 50, 20, 90},
                                           {"pic1", 16, 16, 110}, {"norm", 70, 40, 130}, {"push", 70, 40, 150}}));
        put("fe\\wf\\frames.fsh", framebank({{"f0", 30, 30, 20}, {"f1", 30, 30, 24}, {"f2", 30, 30, 28},
                                             {"f3", 30, 30, 32}, {"f4", 30, 30, 36}, {"f5", 30, 30, 44}}));
        // The bank spells this name with a trailing space, to four characters, while the
        // BARSHAPEID key in build() gives it without.
        put("fe\\wf\\slide.fsh", framebank({{"bar ", 120, 12, 60}, {"knob", 12, 16, 180}}));
        put("fe\\wf\\bar.fsh", framebank({{"sldm", 16, 150, 50}, {"sldt", 16, 12, 52}, {"hiup", 16, 12, 200},
                                          {"hidw", 16, 12, 200}, {"thmb", 16, 24, 120}, {"thmh", 16, 24, 122}}));
        put("fe\\wf\\rows.fsh", framebank({{"btnn", 180, 18, 100}, {"btnh", 180, 18, 104}, {"btnd", 180, 18, 108},
                                           {"bbit", 8, 8, 210}, {"unsl", 150, 8, 62}, {"dsbl", 150, 8, 64},
                                           {"sllf", 20, 8, 66}, {"slrt", 20, 8, 68}, {"but1", 10, 10, 170}}));
        static const char* const codes[] = {"duch", "engl", "fren", "germ", "ital", "dani", "span", "swed"};
        // The mask keeps the index within the eight codes whatever the option byte holds. Language
        // 1 gives fe\wf\englst.fsh, the bank for the picture whose FNAME is just "st".
        const int language = getliveoptions()->bytes[OPTIONS_LANGUAGE] & 7;
        put(std::string("fe\\wf\\") + codes[language] + "st.fsh",
            framebank({{"stg1", 50, 20, 70}, {"qf  ", 50, 20, 80}}));
    }
    // Makes one or more objects of each type. fill() finds them by their place in this order,
    // counted from 0, so adding, removing or moving a call shifts the numbers used there.
    void build()
    {
        const Keys path = {{"VPATH", ".\\fe\\wf\\"}};
        // Takes the keys by value and appends the position and size, so these four come after the
        // type's own keys.
        auto at = [](Keys k, int x, int y, int w, int h) {
            k.push_back({"XPOSITION", std::to_string(x)});
            k.push_back({"YPOSITION", std::to_string(y)});
            k.push_back({"WIDTH", std::to_string(w)});
            k.push_back({"HEIGHT", std::to_string(h)});
            return k;
        };
        // The full-screen background must stay first: draw() goes through the list in order, and a
        // later place would paint over the widgets before it.
        make(createbox, parseboxkey, at({{"OBJECTNAME", "back"}, {"SOLID", ""}, {"FILLCOLOUR", "H183050"}}, 0, 0, 640, 480));
        make(createbox, parseboxkey, at({{"FILLCOLOUR", "HFFFF00"}}, 10, 10, 100, 50));
        make(createbox, parseboxkey, at({{"FNAME", "RECT"}, {"SHADOW", ""}, {"BOXCOLOUR", "1"}}, 120, 10, 100, 50));
        make(createbox, parseboxkey, at({{"VPATH", ".\\fe\\wf\\"}, {"FNAME", "pics.fsh"}, {"SHAPEID", "back"}}, 230, 10, 60, 30));
        make(createlabel, parselabelkey,
             at({{"FONTID", "2"}, {"NORMALCOLOUR", "1"}, {"TEXTYOFFSET", "2"}}, 10, 70, 200, 24));
        make(createlabel, parselabelkey,
             at({{"FONTID", "0"}, {"NORMALCOLOUR", "2"}, {"MAXWRAPCHARS", "10"}}, 220, 70, 150, 50));
        make(createlabel, parselabelkey,
             at({{"FONTID", "1"}, {"NORMALCOLOUR", "1"}, {"ALIGNMENT", "2"}, {"TEXTXOFFSET", "140"}}, 380, 70, 140, 14));
        make(createfadetext, parsefadetextkey,
             at({{"FONTID", "2"}, {"TEXTCOLOUR1", "HFF000000"}, {"TEXTCOLOUR2", "HFFFFFFFF"}, {"ALIGNMENT", "3"}},
                380, 100, 200, 24));
        make(createticker, parsetickerkey, at({{"FONTID", "0"}, {"NORMALCOLOUR", "1"}}, 10, 130, 300, 14));
        // CONNECTSTO names the box made by the next call, so the two names must be changed
        // together.
        make(createconnector, parseconnectorkey,
             at({{"OBJECTNAME", "cn1"}, {"CONNECTSTO", "tg1"}, {"VPATH", ".\\fe\\wf\\"}, {"FNAME", "pics.fsh"},
                 {"SHAPEID", "pic1"}},
                10, 160, 40, 16));
        make(createbox, parseboxkey, at({{"OBJECTNAME", "tg1"}, {"SOLID", ""}, {"FILLCOLOUR", "H00C000"}}, 160, 230, 50, 20));
        make(createlangpicture, parselangpicturekey, at({{"VPATH", ".\\fe\\wf\\"}, {"FNAME", "st"}}, 240, 160, 50, 20));
        make(createpicture, parsepicturekey,
             at({{"VPATH", ".\\fe\\wf\\"}, {"FNAME", "pics.fsh"}, {"CLICKENABLE", ""}}, 320, 140, 200, 60));
        make(createtoggle, parsetogglekey,
             at({{"VPATH", ".\\fe\\wf\\"}, {"FNAME", "frames.fsh"}, {"FRAMES", "1,3,4,6"}}, 540, 10, 30, 30));
        make(createslider, parsesliderkey,
             at({{"VPATH", ".\\fe\\wf\\"}, {"FNAME", "slide.fsh"}, {"BARSHAPEID", "bar"}, {"KNOBSHAPEID", "knob"}},
                500, 60, 120, 16));
        // POINTS is a count of 4 and then four x, y pairs. They trace the corners from (540, 200)
        // to (610, 240), the same rectangle as the position and the 70 x 40 size, so both must
        // move together.
        make(createpolybutton, parsepolybuttonkey,
             at({{"VPATH", ".\\fe\\wf\\"}, {"FNAME", "pics.fsh"}, {"MODE", "2,5"}, {"SHAPEID", "norm"},
                 {"PUSHEDSHAPEID", "push"}, {"POINTS", "4,540,200,610,200,610,240,540,240"}},
                540, 200, 70, 40));
        make(createscrollbar, parsescrollbarkey,
             at({{"VPATH", ".\\fe\\wf\\"}, {"FNAME", "bar.fsh"}, {"OBJECTNAME", "sb1"}}, 300, 260, 16, 150));
        // The same size as the bar before it but with no bank, so scrollbar drawing without shapes
        // is covered too.
        make(createscrollbar, parsescrollbarkey, at({{"DRAWSHAPE", "0"}}, 330, 260, 16, 150));
        // Its height of 64 holds four rows of 16, and fill() sets six, so the list is longer than
        // its window. SCROLLBARPANEID ties it to the first scrollbar by name.
        make(createtablelist, parsetablelistkey,
             at({{"OBJECTNAME", "ls1"}, {"ROWHEIGHT", "16"}, {"SCROLLBARPANEID", "sb1"}, {"FONTID", "0"},
                 {"HOTSPOTS", "2,4,4,100,120,140,160,180,200,220"}},
                10, 260, 280, 64));
        // Four rows of 20 fit in the height of 80, one fewer than the five items fill() gives it.
        make(createteamlist, parseteamlistkey,
             at({{"VPATH", ".\\fe\\wf\\"}, {"FNAME", "rows.fsh"}, {"ROWHEIGHT", "20"}, {"HILITABLE", "1"},
                 {"HOTSPOTS", "4,2,170,5"}},
                10, 340, 200, 80));
        make(createoptionsgrid, parseoptionsgridkey,
             at({{"VPATH", ".\\fe\\wf\\"}, {"FNAME", "rows.fsh"}, {"ROWHEIGHT", "22"}, {"FONTID", "0"},
                 {"HOTSPOTS", "90,4,100,4,100,6"}, {"ROWS", "3,-1,2,2,-2,-3,-4,1,-5,3"}},
                360, 260, 270, 66));
        // Four columns of 50 take up the whole width of 200.
        make(createresultstable, parseresultstablekey,
             at({{"TEXTXYWH", "0,3,50,18"}, {"NUMVISIBLECOLUMNS", "4"}, {"TEXTFONT", "0"}}, 360, 340, 200, 72));
    }
    // Walks the list to the object at a 0-based index and gives null when the list is shorter.
    // Callers in fill() use the result unchecked, so their indices must match build().
    LayoutObject* find(int index)
    {
        LayoutObject* o = screen.first;
        while (o && index--)
            o = o->next;
        return o;
    }
    // What the screens' enter handlers would do after show.
    void fill()
    {
        setlabeltext(find(4), "Label text");
        setlabeltext(find(5), "abc def ghijk lmno");
        setlabeltext(find(6), "Right");
        setfadetext(find(7), "Fading");
        fadetextcolour(find(7), 0, 1);
        for (int i = 0; i < 10; i++) {
            // The clock is moved one step before each update, so the ten updates see ten steps of
            // time and the fade stops at the same stage on each run, at 500 plus ten steps.
            timerticks.store(timerticks.load() + FADETEXT_STEPTICKS);
            callupdate(find(7));
        }
        settickertext(find(8), "Ticker news");
        for (int i = 0; i < 6; i++) {
            callupdate(find(8));
            linkframe();
        }
        LayoutObject* picture = find(12);
        const PictureShapeItem shape{4, 4, makefourcc("pic1")};
        addpictureshape(picture, &shape);
        const PictureNumberItem number{100, 4, 1, 42, 2, 1, 2};
        addpicturenumber(picture, &number);
        // Zeroed first, so fields not set below hold 0 and not stack contents.
        PictureTextItem text{};
        text.x = 100;
        text.y = 30;
        text.align = 2;
        text.font = 0;
        text.colour = 1;
        text.hilitecolour = 2;
        std::snprintf(text.text, sizeof text.text, "%s", "Item text");
        addpicturetext(picture, &text);
        // Sets just this bit, leaving the object's other state bits as they are.
        find(13)->state |= TOGGLE_ON;
        setslidercount(find(14), 10);
        setslidervalue(find(14), 6);
        LayoutObject* table = find(18);
        settablelistcount(table, 6);
        // Static, so the address given to the rows stays valid after fill() returns and draw()
        // runs.
        static const uint8_t record[14] = {0, 0, 0, 3, 2, 0, 1, 5, 7, 0, 12, 0, 9, 0};
        // Rows 0, 2 and 4 get the record; rows 1, 3 and 5 get 0x8000 and no record, so both kinds
        // of row are drawn.
        for (int i = 0; i < 6; i++)
            settablelistrow(table, i, i % 2 ? 0x8000 : 1, i % 2 ? nullptr : record);
        // Row 3 is one of the rows without a record. The scrollbar is brought into step
        // afterwards, once count and current row are both set.
        setlistcurrent(table, 3);
        synclistscrollbar(table);
        LayoutObject* teams = find(19);
        setteamlistcount(teams, 5);
        // The item at index 2 alone has the last argument true, while index 1 becomes the current
        // one, so the two states show on different rows.
        for (int i = 0; i < 5; i++)
            setteamlistitem(teams, i, i + 1, i == 2);
        setlistcurrent(teams, 1);
        LayoutObject* grid = find(20);
        setoptionrowmax(grid, 1, 10);
        setoptionrowvalue(grid, 1, 7);
        // Comes after the maximum of 10 and the value 7, so the knob is placed from the final
        // numbers.
        placeoptionknob(grid, 1);
        setoptionrowvalue(grid, 0, 1);
        LayoutObject* results = find(21);
        const uint8_t cells[9] = {1, 3, 0, 2, 2, 0, 0, 1, 0};
        setresultscells(results, 3, 1, cells);
        // The point is in screen coordinates: 75 right of and 20 below the table's corner at (360,
        // 340). If build() moves the table, these numbers must follow.
        results->mouse(results, 0, 360 + 75, 340 + 20);
    }
    // Draws the visible objects in list order into the back window and returns the picture as RGB,
    // by one of two ways depending on the window's depth.
    rig::Frame draw()
    {
        EXPECT_EQ(selectbackwindow(), 1);
        clearclip();
        for (LayoutObject* o = screen.first; o; o = o->next)
            if (!(o->state & OBJSTATE_HIDDEN)) {
                // Reset for each object, or a clip rectangle left by one widget would cut off the
                // next.
                clearclip();
                calldraw(o);
            }
        rig::Frame f;
        const WindowRecord* w = getcurrentwindowrec();
        if (w->bpp != 8) {
            nullwindow();
            return rig::MemoryDisplay::pixels16(true);
        }
        // At 8 bits the window holds palette indices, so each byte is looked up here: a byte of 40
        // becomes colour pal[40], with its top 8 bits masked off. The window must stay current
        // until the copy is done, so nullwindow() comes after the loops.
        const std::vector<uint32_t> pal = rig::MemoryDisplay::palette();
        f.width = w->width;
        f.height = w->height;
        f.pixels.resize(size_t(f.width) * f.height);
        for (int y = 0; y < f.height; y++)
            for (int x = 0; x < f.width; x++)
                f.at(x, y) = pal[w->base[w->rows[y] + w->columns[x]]] & 0xFFFFFF;
        nullwindow();
        return f;
    }
};

// The order matters: banks exist before objects that name them, and fill() needs the objects to
// have been entered.
TEST_P(WidgetFrame, EveryTypeDrawsAsItsGolden)
{
    files();
    build();
    enter();
    fill();
    const rig::Frame f = draw();
    // Stops here if the frame has the wrong width, before it is compared with a golden.
    ASSERT_EQ(f.width, 640);
    // The depth is part of the name, giving widgets_16 and widgets_8, so each depth has its own
    // golden.
    const rig::GoldenResult g = rig::matchgolden(f, "widgets_" + std::to_string(GetParam()));
    EXPECT_TRUE(g.match) << g.message;
}

// A depth added here also needs its own golden, and draw() treats any depth other than 8 as
// 16-bit.
INSTANTIATE_TEST_SUITE_P(Depths, WidgetFrame, ::testing::Values(16, 8));

}  // namespace
