// The in-game panels: the colours of each kind of game, the frame drawn into
// a window, the item list's highlight and clicks, and the texture buttons'
// events.
#include <cstring>
#include <string>
#include <vector>

#include "fe/engine/feentry.h"
#include "fe/engine/fefonts.h"
#include "fe/engine/screens.h"
#include "fe/objects/panels.h"
#include "fesound.h"
#include "fetest.h"
#include "lib/gfx/lines.h"
#include "lib/gfx/palette.h"
#include "lib/gfx/shapewrite.h"
#include "lib/gfx/wins.h"
#include "present/display.h"
#include "present/rig.h"
#include "fe/gametype.h"

namespace {

// Checks the in-game panel drawing by reading pixels back from a memory display, and the item list
// and texture buttons by calling their show, hover and mouse functions directly, with no screen
// loop in between. The fixture gives each placed object a screen whose message hook appends to
// this list, so a test compares the texts gathered here with the sends it expects. The colours
// depend on the global game type at the moment of the call, so the tests set it just before they
// draw or ask.
std::vector<std::string> panelmessages;

// Unpacks the code from its top byte down, which gives its four characters in reading order, then
// adds the sending object's type. A click on an item list therefore reads "gmnc 42"; a null
// parameter leaves the four characters alone.
void panelmessage(ScreenRecord*, int32_t code, void* param)
{
    const char c[5] = {char(code >> 24), char(code >> 16), char(code >> 8), char(code), 0};
    const auto* o = static_cast<const LayoutObject*>(param);
    panelmessages.push_back(std::string(c) + (o ? " " + std::to_string(o->type) : ""));
}

struct PanelObjects : fetest::Tree {
    ScreenRecord screen{};
    rig::MemoryDisplay display;

    void SetUp() override
    {
        Tree::SetUp();
        putfonts();
        setfemodefortests(2);
        loadfefonts();
        createobjectpool(64 * 1024);
        screen.message = panelmessage;
        panelmessages.clear();
        gametype = 0;
        use3dcard = 0;
    }
    // The mode and the game type are globals of the process, so both go back to 0 for whichever
    // test runs next.
    void TearDown() override
    {
        freefefonts();
        setfemodefortests(0);
        gametype = 0;
        Tree::TearDown();
    }
    LayoutObject* place(LayoutObject* o, int x, int y, int w, int h)
    {
        o->screen = &screen;
        o->x = int16_t(x);
        o->y = int16_t(y);
        o->width = int16_t(w);
        o->height = int16_t(h);
        return o;
    }
    // Builds a list as a layout would: the counts go in as text through the key parser, then show
    // runs, and only then are the entries written into the record. The entry numbers are all
    // different, items from -1 down and sub-items from -20 down. cycling is the index of the item
    // that steps through the sub-items, -1 for none.
    ItemListObject* itemlist(int items, int subitems, int cycling)
    {
        LayoutObject* o = place(createitemlist(), 100, 100, 200, 120);
        const std::string n = std::to_string(items), s = std::to_string(subitems);
        LayStatement a{"NUMITEMS", ""}, b{"NUMSUBITEMS", ""};
        std::snprintf(a.value, sizeof a.value, "%s", n.c_str());
        std::snprintf(b.value, sizeof b.value, "%s", s.c_str());
        EXPECT_EQ(parseitemlistkey(o, &a), 1);
        EXPECT_EQ(parseitemlistkey(o, &b), 1);
        o->show(o);
        auto* l = reinterpret_cast<ItemListObject*>(o);
        for (int i = 0; i < items; i++)
            l->items[i] = int16_t(-(i + 1));
        for (int i = 0; i < subitems; i++)
            l->subitems[i] = int16_t(-(20 + i));
        l->cycling = cycling;
        return l;
    }
    // The pointer over the list at that offset, then a click.
    static void click(LayoutObject* o, int dy)
    {
        // A release counts only while the object is highlighted, so the bit is set by hand first.
        // The hover then picks the row under the pointer, and the press and release make the
        // click.
        o->state |= OBJSTATE_HIGHLIGHTED;
        o->hover(o, 1, int16_t(o->x + 5), int16_t(o->y + dy));
        o->mouse(o, 1, int16_t(o->x + 5), int16_t(o->y + dy));
        o->mouse(o, 0, int16_t(o->x + 5), int16_t(o->y + dy));
    }
};

TEST_F(PanelObjects, TheColourSetFollowsTheGameType)
{
    struct Case {
        int32_t type;
        uint32_t light, middle, dark;
    };
    // Types 0 and 11 share one set, 9, 10 and 12 have one each, and 1, 5, 8 and 13 share another.
    const Case cases[] = {
        {0, 0xFF8F94CB, 0xFF343DD1, 0xFF191E76},  {11, 0xFF8F94CB, 0xFF343DD1, 0xFF191E76},
        {10, 0xFFFFD0C4, 0xFFED6D2D, 0xFFA92A06}, {9, 0xFFC3C5C5, 0xFF767B85, 0xFF313131},
        {12, 0xFF4EE8A6, 0xFF029641, 0xFF005930}, {1, 0xFFE9EDB8, 0xFFAF9E4A, 0xFF6C5E0F},
        {5, 0xFFE9EDB8, 0xFFAF9E4A, 0xFF6C5E0F},  {8, 0xFFE9EDB8, 0xFFAF9E4A, 0xFF6C5E0F},
        {13, 0xFFE9EDB8, 0xFFAF9E4A, 0xFF6C5E0F},
    };
    for (const Case& c : cases) {
        gametype = c.type;
        const PanelColours& p = getpanelcolours();
        EXPECT_EQ(p.light, c.light) << c.type;
        EXPECT_EQ(p.middle, c.middle) << c.type;
        EXPECT_EQ(p.dark, c.dark) << c.type;
    }
}

TEST_F(PanelObjects, AHeadedBoxIn2DHasItsBandsAtTheirColumns)
{
    ASSERT_TRUE(display.open(16));
    ASSERT_EQ(selectbackwindow(), 1);
    clearclip();
    // Colours go through getrgbcolour before any comparison, because readpixel gives the window's
    // own pixel value and not the ARGB number.
    const uint32_t back = getrgbcolour(0xFF808080);
    fillrect(0, 0, 640, 480, back);
    gametype = 10;
    drawheadedbox(40, 60, 300, 200, 24, 0);
    gametype = 12;
    drawheadedbox(380, 100, 200, 120, 0, 0);
    gametype = 3;
    drawheadedbox(100, 320, 480, 100, 16, 0);
    drawboxedges(20, 440, 600, 30);

    // The last box was drawn under type 3; the columns checked below belong to the first box, so
    // its type must be back before the colours are asked for.
    gametype = 10;
    const PanelColours& c = getpanelcolours();
    struct Column {
        int x;
        uint32_t argb;
    };
    // Each side edge is 12 columns wide: 3 light, 6 middle, 3 dark, in that order on both sides.
    // The box starts at 40 and is 300 wide, so its right edge begins at 340 - 12 = 328 and the
    // interior is 52 to 327.
    const Column columns[] = {{40, c.light},      {42, c.light},      {43, c.middle}, {48, c.middle},
                              {49, c.dark},       {51, c.dark},       {328, c.light}, {330, c.light},
                              {331, c.middle},    {336, c.middle},    {337, c.dark},  {339, c.dark}};
    for (const Column& col : columns)
        EXPECT_EQ(readpixel(col.x, 200), getrgbcolour(col.argb)) << col.x;
    // The header band across the interior, then the interior darkened.
    EXPECT_EQ(readpixel(52, 70), getrgbcolour(c.middle));
    // The last interior column on the header's last row: 60 + 24 - 1 = 83.
    EXPECT_EQ(readpixel(327, 83), getrgbcolour(c.middle));
    // The darkened interior must differ from both the background and the header band; its exact
    // colour is left to the golden picture.
    EXPECT_NE(readpixel(200, 200), back);
    EXPECT_NE(readpixel(200, 200), getrgbcolour(c.middle));
    // Outside the box nothing changed.
    EXPECT_EQ(readpixel(39, 200), back);
    EXPECT_EQ(readpixel(340, 200), back);
    nullwindow();
    const rig::Frame f = rig::MemoryDisplay::pixels16(true);
    const rig::GoldenResult g = rig::matchgolden(f, "headedboxes");
    EXPECT_TRUE(g.match) << g.message;
    display.close();
}

TEST_F(PanelObjects, ThePanelTableTakesTheColoursDarkLightMiddle)
{
    std::vector<uint8_t> shape = buildshapebytes(SHAPE_8BIT, 4, 1, std::vector<uint8_t>(4, 1));
    appendclut(shape, CLUT_RGB24, 256, std::vector<uint8_t>(3 * 256, 0));
    // The pointer is taken only after the palette is appended, since growing the vector may move
    // its bytes.
    ShapeHeader* s = reinterpret_cast<ShapeHeader*>(shape.data());
    gametype = 9;
    makepanelclut(s);
    const uint8_t* e = shapepixels(getshapeclut(s));
    // Type 9 has dark 313131, light C3C5C5 and middle 767B85. The palette began as zeros, so these
    // nine bytes come from the call, and the zero after them shows that it wrote no fourth entry.
    const std::vector<uint8_t> want = {0x31, 0x31, 0x31, 0xC3, 0xC5, 0xC5, 0x76, 0x7B, 0x85};
    EXPECT_EQ(std::vector<uint8_t>(e, e + 9), want);
    EXPECT_EQ(e[9], 0);
}

TEST_F(PanelObjects, AnItemListIgnoresThePointerBelowItsLastRow)
{
    ItemListObject* l = itemlist(4, 0, -1);
    LayoutObject* o = &l->header;
    EXPECT_EQ(l->highlighted, -1);
    EXPECT_EQ(o->state & OBJSTATE_SELECTABLE, OBJSTATE_SELECTABLE);
    o->hover(o, 1, 110, int16_t(100 + 3 * ITEMLIST_ROW + 5));
    EXPECT_EQ(l->highlighted, 3);
    o->hover(o, 1, 110, int16_t(100 + 4 * ITEMLIST_ROW + 1));
    EXPECT_EQ(l->highlighted, -1);
    o->hover(o, 1, 110, 101);
    EXPECT_EQ(l->highlighted, 0);
    o->hover(o, 0, 0, 0);
    EXPECT_EQ(l->highlighted, -1);
    // A click below the rows chooses nothing.
    click(o, 4 * ITEMLIST_ROW + 10);
    EXPECT_TRUE(panelmessages.empty());
}

TEST_F(PanelObjects, TheCyclingItemStepsThroughItsSubItemsAtEachClick)
{
    ItemListObject* l = itemlist(3, 2, 1);
    LayoutObject* o = &l->header;
    EXPECT_EQ(l->subitem, 0);
    // Item 1 cycles over two sub-items, so three clicks from 0 give 1, 0, 1, and each of them also
    // sends.
    std::vector<int> seen;
    for (int i = 0; i < 3; i++) {
        click(o, ITEMLIST_ROW + 3);
        seen.push_back(l->subitem);
    }
    EXPECT_EQ(seen, (std::vector<int>{1, 0, 1}));
    EXPECT_EQ(panelmessages, (std::vector<std::string>{"gmnc 42", "gmnc 42", "gmnc 42"}));
    // Another item sends without cycling.
    click(o, 2);
    EXPECT_EQ(l->subitem, 1);
    EXPECT_EQ(panelmessages.size(), 4u);
    // A release with no press before it, or away from the list, sends nothing.
    o->mouse(o, 0, 105, 102);
    // The press here is a proper one; taking the highlight away before the release is what keeps
    // the message back.
    o->mouse(o, 1, 105, 102);
    o->state &= uint8_t(~OBJSTATE_HIGHLIGHTED);
    o->mouse(o, 0, 105, 102);
    EXPECT_EQ(panelmessages.size(), 4u);
}

TEST_F(PanelObjects, ADisabledItemNeitherSoundsNorSends)
{
    fesound::Effects sounds;
    sounds.start(*this);
    auto highlightsounds = [] { return fesound::Effects::playing(81); };

    ItemListObject* l = itemlist(3, 0, -1);
    LayoutObject* o = &l->header;
    // One bit for each item: 1 << 1 disables item 1 alone. The pointer still highlights it, but
    // the click neither sounds nor sends.
    l->disabled = 1u << 1;
    click(o, ITEMLIST_ROW + 2);
    EXPECT_EQ(l->highlighted, 1);
    EXPECT_EQ(highlightsounds(), 0);
    EXPECT_TRUE(panelmessages.empty());
    sounds.ticks(21);
    // Item 0 of the same list is the counter-check: it does sound and send, so the silence before
    // came from the disabled bit.
    click(o, 2);
    EXPECT_EQ(highlightsounds(), 1);
    EXPECT_EQ(panelmessages, (std::vector<std::string>{"gmnc 42"}));
    sounds.stop();
}

TEST_F(PanelObjects, AHoldButtonSendsOnThePressAndOnAReleaseOverItself)
{
    for (uint8_t type : {HOLDBUTTON_TYPE, TEXBUTTON_TYPE}) {
        panelmessages.clear();
        LayoutObject* b = place(type == HOLDBUTTON_TYPE ? createholdbutton() : createtexbutton(), 10, 10, 40, 20);
        // The pushed shape is what makes the button selectable when it is shown; the plain button
        // further down has none.
        LayStatement pushed{"PUSHEDSHAPEID", "btn1"};
        EXPECT_EQ(parsetexbuttonkey(b, &pushed), 1);
        b->show(b);
        EXPECT_EQ(b->state & OBJSTATE_SELECTABLE, OBJSTATE_SELECTABLE);
        // Pressed, moved off, released: only the press counts.
        b->mouse(b, 1, 15, 15);
        b->mouse(b, 1, 15, 15);
        b->hover(b, 0, 100, 100);
        b->mouse(b, 0, 100, 100);
        // Pressed and released over itself.
        b->mouse(b, 1, 15, 15);
        b->mouse(b, 0, 15, 15);
        b->mouse(b, 0, 15, 15);
        // The second press in a row and the second release in a row add nothing. The hold button
        // sends ighD at each of its two presses and ighC at the one release over itself; the
        // texture button sends only igbC at that release.
        const std::vector<std::string> want = type == HOLDBUTTON_TYPE
                                                  ? std::vector<std::string>{"ighD 47", "ighD 47", "ighC 47"}
                                                  : std::vector<std::string>{"igbC 45"};
        EXPECT_EQ(panelmessages, want) << int(type);
    }
    // A button without a pushed shape is not selectable.
    LayoutObject* plain = place(createtexbutton(), 0, 0, 8, 8);
    plain->show(plain);
    EXPECT_EQ(plain->state & OBJSTATE_SELECTABLE, 0);
    uint8_t table[256] = {};
    // The state bit follows the argument: set when a table is given, cleared again by null.
    setbuttonclut(plain, table);
    EXPECT_EQ(plain->state & TEXBUTTON_CLUT, TEXBUTTON_CLUT);
    setbuttonclut(plain, nullptr);
    EXPECT_EQ(plain->state & TEXBUTTON_CLUT, 0);
}

}  // namespace
