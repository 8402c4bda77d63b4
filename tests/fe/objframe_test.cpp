// A test screen with every object type of the buttons, menus, entries,
// lists, animation and calendar in its states, drawn at the 16 bits of the
// front end and at the 8 bits of the in-match menus over a software match,
// against goldens.
#include <cstdio>

#include "db/competition.h"
#include "db/database.h"
#include "db/dbwrite.h"
#include "fe/engine/fefonts.h"
#include "fe/objects/animation.h"
#include "fe/objects/buttons.h"
#include "fe/objects/calendar.h"
#include "fe/objects/helpcaption.h"
#include "fe/objects/lists.h"
#include "fe/objects/textentry.h"
#include "fe/objects/textmenu.h"
#include "fe/objects/textpane.h"
#include "lib/gfx/lines.h"
#include "lib/gfx/palette.h"
#include "lib/gfx/shape.h"
#include "lib/gfx/shapewrite.h"
#include "lib/gfx/wins.h"
#include "objtest.h"
#include "present/rig.h"

namespace {

// A solid picture: ARGB for a deep display, a palette index for an 8-bit one.
std::vector<uint8_t> frameshape(int bpp, int w, int h, uint32_t argb, uint8_t index)
{
    // One byte a pixel, all the same palette index; argb plays no part at this depth.
    if (bpp == 8)
        return buildshapebytes(SHAPE_8BIT, w, h, std::vector<uint8_t>(size_t(w * h), index));
    std::vector<uint8_t> pixels;
    // The lowest byte goes first, so 0xFF2040A0 is stored as A0 40 20 FF: blue, green, red, alpha.
    for (int i = 0; i < w * h; i++)
        for (int b = 0; b < 4; b++)
            pixels.push_back(uint8_t(argb >> (8 * b)));
    return buildshapebytes(SHAPE_32BIT, w, h, pixels);
}

// Packs solid pictures into one bank file's bytes. Each tuple carries both the deep colour and the
// palette index, so a single table serves both depths. The check is an EXPECT because a fatal
// assertion cannot be used in a function that returns a value.
std::string framebank(int bpp, const std::vector<std::tuple<const char*, int, int, uint32_t, uint8_t>>& shapes)
{
    std::vector<ShapeBankEntry> entries;
    for (const auto& [name, w, h, argb, index] : shapes)
        entries.push_back({name, frameshape(bpp, w, h, argb, index)});
    std::vector<uint8_t> image;
    EXPECT_TRUE(buildshapebank(entries, image));
    return fetest::bytes(image);
}

// Two teams of one player each, with a goal and a booking between them.
DbImages framedatabase()
{
    DbSource source;
    const char* names[2][2] = {{"Harrowgate", "Ida Quell"}, {"Saltmere", "Tor Vann"}};
    for (int i = 0; i < 2; i++) {
        TeamInfo t{};
        // Teams are 10 and 11, their players 100 and 101. The squad entry below, the statistics in
        // SetUp and the fixtures in pose() refer to these same numbers, so they have to change
        // together.
        t.id = uint16_t(10 + i);
        t.nation = 5;
        std::snprintf(t.fullname, sizeof t.fullname, "%s", names[i][0]);
        std::snprintf(t.medname, sizeof t.medname, "%.10s", names[i][0]);
        // The precision cuts the name to at most five letters, as in "Harro" and "Saltm".
        std::snprintf(t.shortname, sizeof t.shortname, "%.5s", names[i][0]);
        t.squadcount = 1;
        t.squad[0] = uint16_t(100 + i);
        source.teams.push_back(t);
        PlayerInfo p{};
        p.id = p.nameid = uint16_t(100 + i);
        p.nation = 5;
        std::snprintf(p.name, sizeof p.name, "%s", names[i][1]);
        source.players.push_back(p);
    }
    source.lists = {{1, 0, 0, 0, "All", {10, 11}}};
    return dbwriteimages(source);
}

// Takes one picture of a whole screen: run() opens the display, loads the fonts, writes the shape
// files, builds the objects, poses them and compares the drawn frame. The images and fixtures are
// members so that the addresses given to dbattach() and setfixturelistitem() stay valid through
// drawing and until teardown.
struct ObjectFrame : objtest::Rig {
    rig::MemoryDisplay display;
    Fixture open{}, played{};
    DbImages images;

    void SetUp() override
    {
        Rig::SetUp();
        // Starts from an empty database. A fatal assertion in SetUp keeps the test body from
        // running, so nothing is drawn from a database that failed to attach.
        dbfreeall();
        ASSERT_GT(dbcreatepools(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0), 0u);
        ASSERT_TRUE(dbcreatestats(0));
        images = framedatabase();
        ASSERT_EQ(dbattach(images.fcdb.data(), uint32_t(images.fcdb.size()), images.lang.data(),
                           uint32_t(images.lang.size()), images.peng.data(), uint32_t(images.peng.size()), 1),
                  1);
        for (int i = 0; i < 2; i++) {
            PlayerStats st{};
            st.id = uint16_t(100 + i);
            st.team = uint16_t(10 + i);
            // Gives the scorer list different rows: player 100 has 3 goals and no caution, player
            // 101 has 2 goals and one caution.
            st.goals = uint16_t(3 - i);
            st.cautions = uint8_t(i);
            dbsetplayerstats(&st, 100 + i, -1);
        }
    }

    void TearDown() override
    {
        // Objects are hidden while the fonts, the display and the database still exist; those go
        // afterwards.
        for (LayoutObject* o = screen.first; o; o = o->next)
            callhide(o);
        freefefonts();
        display.close();
        dbfreeall();
        dbfreestats();
        Rig::TearDown();
    }
    // Writes the banks that the keys in build() name, so it has to run first. Each button state,
    // strip frame and panel has its own colour and index, which makes a wrongly chosen shape
    // visible in the golden.
    void shapes(int bpp)
    {
        put("fe\\objtest\\btn.fsh", framebank(bpp, {{"rel1", 60, 24, 0xFF2040A0, 40},
                                                     {"psh1", 60, 24, 0xFFA02020, 80},
                                                     {"hil1", 60, 24, 0xFF20A040, 120},
                                                     {"btnd", 60, 24, 0xFF505050, 60}}));
        put("fe\\objtest\\strip.fsh", framebank(bpp, {{"s0", 30, 30, 0xFF300000, 20},
                                                       {"s1", 30, 30, 0xFF600000, 50},
                                                       {"s2", 30, 30, 0xFF900000, 90},
                                                       {"s3", 30, 30, 0xFFC00000, 130}}));
        put("fe\\objtest\\panel.fsh", framebank(bpp, {{"back", 150, 90, 0xFF202830, 30},
                                                       {"hday", 20, 12, 0xFF806000, 150},
                                                       {"entn", 200, 24, 0xFF303060, 45},
                                                       {"enth", 200, 24, 0xFF404090, 70},
                                                       {"tick", 10, 10, 0xFF00FF00, 200}}));
    }
    // Makes the objects by feeding each type's parser the keys a layout would give it. Positions
    // here are repeated in pose() as pointer coordinates, so moving the menu or the calendar means
    // changing both.
    void build()
    {
        const objtest::Keys button = {{"VPATH", ".\\fe\\objtest\\"}, {"FNAME", "btn.fsh"}, {"SHAPEID", "rel1"},
                                      {"PUSHEDSHAPE", "psh1"}, {"HILITEDSHAPEID", "hil1"}, {"MODE", "5,6"},
                                      {"WIDTH", "60"}, {"HEIGHT", "24"}};
        // Takes the keys by value, so adding a position and a name leaves the shared button, text
        // and check lists as they were for the next object.
        auto at = [](objtest::Keys keys, int x, int y, const char* name = nullptr) {
            keys.push_back({"XPOSITION", std::to_string(x)});
            keys.push_back({"YPOSITION", std::to_string(y)});
            if (name)
                keys.push_back({"OBJECTNAME", name});
            return keys;
        };
        make(createshapebutton, parseshapebuttonkey, SHAPEBUTTON_TYPE, at(button, 20, 20, "b1"));
        make(createshapebutton, parseshapebuttonkey, SHAPEBUTTON_TYPE, at(button, 90, 20, "b2"));
        make(createshapebutton, parseshapebuttonkey, SHAPEBUTTON_TYPE, at(button, 160, 20, "b3"));
        // Set 3 pixels above its neighbours to share their middle line: 17 + 30 / 2 = 32 = 20 + 24
        // / 2.
        make(createshapebutton, parseshapebuttonkey, SHAPEBUTTON_TYPE,
             at({{"VPATH", ".\\fe\\objtest\\"}, {"FNAME", "strip.fsh"}, {"MODE", "1,3"}, {"FRAMES", "1,4,1,4"},
                 {"WIDTH", "30"}, {"HEIGHT", "30"}},
                230, 17, "b4"));
        const objtest::Keys text = {{"VPATH", ".\\fe\\objtest\\"}, {"FNAME", "btn.fsh"}, {"RELEASEDSHAPEID", "rel1"},
                                    {"PUSHEDSHAPEID", "psh1"}, {"HILITEDSHAPEID", "hil1"}, {"TEXTID", "-5,1"},
                                    {"TEXTXY", "0,6,3"}, {"TEXTCOLOUR", "1,2,5"}, {"WIDTH", "60"}, {"HEIGHT", "24"}};
        make(createtextbutton, parsetextbuttonkey, TEXTBUTTON_TYPE, at(text, 20, 60, "t1"));
        make(createtextbutton, parsetextbuttonkey, TEXTBUTTON_TYPE, at(text, 90, 60, "t2"));
        make(createtextbutton, parsetextbuttonkey, TEXTBUTTON_TYPE, at(text, 160, 60, "t3"));
        make(createtextbutton, parsetextbuttonkey, TEXTBUTTON_TYPE, at(text, 230, 60, "t4"));
        const objtest::Keys check = {{"VPATH", ".\\fe\\objtest\\"}, {"FNAME", "btn.fsh"}, {"RELEASEDSHAPEID", "rel1"},
                                     {"PUSHEDSHAPEID", "psh1"}, {"WIDTH", "60"}, {"HEIGHT", "24"}};
        make(createcheckbutton, parsecheckbuttonkey, CHECKBUTTON_TYPE, at(check, 300, 20, "c1"));
        make(createcheckbutton, parsecheckbuttonkey, CHECKBUTTON_TYPE, at(check, 370, 20, "c2"));
        // Six lines of 16 pixels from y 110; pose() adds five, so they fit on one page.
        make(createtextmenu, parsetextmenukey, TEXTMENU_TYPE,
             at({{"PIXELWIDTH", "260"}, {"LINEHEIGHT", "16"}, {"PAGE", "6"}, {"FONT", "1"}, {"COLOUR", "3,9,12"},
                 {"TEXTXY", "4,2,1"}},
                20, 110, "menu"));
        make(createtextentry, parsetextentrykey, TEXTENTRY_TYPE,
             at({{"VPATH", ".\\fe\\objtest\\"}, {"FNAME", "panel.fsh"}, {"NORMALSHAPEID", "entn"},
                 {"HILITEDSHAPEID", "enth"}, {"TEXTLENGTH", "20"}, {"FONTID", "1"}, {"NORMALCOLOUR", "1"},
                 {"HILITECOLOUR", "9"}, {"TEXTXOFFSET", "6"}, {"TEXTYOFFSET", "5"}, {"WIDTH", "200"}, {"HEIGHT", "24"}},
                20, 230, "name"));
        // The same shapes, font and colours as the entry above; only the text offset, the
        // alignment, the place and the name differ.
        make(createtextentry, parsetextentrykey, TEXTENTRY_TYPE,
             at({{"VPATH", ".\\fe\\objtest\\"}, {"FNAME", "panel.fsh"}, {"NORMALSHAPEID", "entn"},
                 {"HILITEDSHAPEID", "enth"}, {"TEXTLENGTH", "20"}, {"FONTID", "1"}, {"NORMALCOLOUR", "1"},
                 {"HILITECOLOUR", "9"}, {"TEXTXOFFSET", "120"}, {"TEXTYOFFSET", "5"}, {"ALIGNMENT", "2"},
                 {"WIDTH", "200"}, {"HEIGHT", "24"}},
                240, 230, "phon"));
        make(createhelpcaption, parsehelpcaptionkey, HELPCAPTION_TYPE,
             at({{"WIDTH", "400"}, {"HEIGHT", "20"}}, 100, 440, "help"));
        make(createhelpcaption, parsehelpcaptionkey, HELPCAPTION_TYPE,
             at({{"WIDTH", "200"}, {"HEIGHT", "20"}, {"NOLINE", "1"}, {"ALLIGNMENT", "0"}}, 420, 410, "hlp2"));
        // The height of 54 is three rows of 18. The fixture and scorer lists below are 36 high for
        // the two rows that pose() gives them.
        make(createstringlist, parsestringlistkey, STRINGLIST_TYPE,
             at({{"STRINGS", "3,-1,-2,-3"}, {"ROWHEIGHT", "18"}, {"WIDTH", "200"}, {"HEIGHT", "54"}}, 320, 110, "strs"));
        make(createfixturelist, parsefixturelistkey, FIXTURELIST_TYPE,
             at({{"VPATH", ".\\fe\\objtest\\"}, {"CHECKFILENAME", "panel.fsh"}, {"CHECKSHAPEID", "tick"},
                 {"FONTID", "1"}, {"HOTSPOTS", "2,0,100,130,230,290,4"}, {"ROWHEIGHT", "18"}, {"WIDTH", "300"},
                 {"HEIGHT", "36"}},
                320, 180, "fixs"));
        make(createscorerlist, parsescorerlistkey, SCORERLIST_TYPE,
             at({{"ROWHEIGHT", "18"}, {"WIDTH", "300"}, {"HEIGHT", "36"}, {"FONTID", "1"},
                 {"HOTSPOTS", "2,0,20,120,260"}},
                320, 262, "scor"));
        make(createanimation, parseanimationkey, ANIMATION_TYPE,
             at({{"VPATH", ".\\fe\\objtest\\"}, {"SEQUENCES", "1,strip.fsh,1,4"}, {"TICKSPERFRAME", "5"}}, 440, 20,
                "anim"));
        make(createcalendar, parsecalendarkey, CALENDAR_TYPE,
             at({{"VPATH", ".\\fe\\objtest\\"}, {"FNAME", "panel.fsh"}, {"BACKSHAPEID", "back"},
                 {"HILITESHAPEID", "hday"}, {"TEXTCOLOUR", "1,1,1,1,9"}, {"WIDTH", "150"}, {"HEIGHT", "90"}},
                20, 290, "cale"));
        registertextpane();
        make(createtextpane, parsetextpanekey, TEXTPANE_TYPE, at({{"BACKPANEID", "back"}}, 200, 290, "pane"));
    }
    // Finds an object by the four-character code of its OBJECTNAME, so the names used in pose()
    // must match those in build().
    LayoutObject* named(const char* name) { return findfeobject(&screen, makefourcc(name)); }
    // The states: hovered, pressed, disabled, chosen, editing, fading.
    void pose()
    {
        enter();
        // The first button of each row is never hovered, so the golden shows it beside the second,
        // hovered, and the third, which is pressed and never released.
        hover(named("b2"), 1);
        hover(named("b3"), 1);
        callmouse(named("b3"), 1, 0, 0);
        hover(named("b4"), 1);
        // Each pass runs one link frame of 3 ticks and then one update, so the hovered button's
        // strip has the same 6 ticks behind it on every run.
        for (int i = 0; i < 2; i++) {
            linkticks(3);
            callupdate(named("b4"));
        }
        hover(named("t2"), 1);
        hover(named("t3"), 1);
        callmouse(named("t3"), 1, 0, 0);
        settextbuttondisabled(named("t4"), 1);
        settextbuttontext(named("t1"), "Own");
        // A full press and release, which leaves c1 as the button that was not clicked.
        click(named("c2"));
        LayoutObject* menu = named("menu");
        // The tab parts the two columns; Gamma and Epsilon have none, so they show a line with an
        // empty second column.
        for (const char* line : {"Alpha\t12", "Beta\t7", "Gamma", "Delta\t300", "Epsilon"})
            addtextmenuline(menu, 0, line);
        hover(menu, 1, 30, 110 + 16 + 4);   // highlights Beta
        hover(menu, 1, 30, 110 + 3 * 16 + 4);
        callmouse(menu, 1, 30, 110 + 2 * 16 + 6);
        callmouse(menu, 0, 30, 110 + 2 * 16 + 6);   // chooses Gamma
        menu->state |= TEXTMENU_EDITING;
        settextentrytext(named("name"), "Harald");
        settextentryediting(named("name"), 1);
        settextentrytext(named("phon"), "0123 456");
        showhelpcaption(named("help"), 400, -5);
        // The clock moves 4 ticks after each update, so the sixth update comes 20 ticks after the
        // first and the caption is caught at the same stage of its fade every time. The second
        // caption gets no update and is drawn as showing left it.
        for (int i = 0; i < 6; i++) {
            callupdate(named("help"));
            timerticks += 4;
        }
        showhelpcaption(named("hlp2"), 0, -6);
        setlistcurrent(named("strs"), 1);
        // The same two teams with home and away swapped: one fixture still to be played at 21:05,
        // the other finished 2-1.
        open.hometeam = 10;
        open.awayteam = 11;
        played.hometeam = 11;
        played.awayteam = 10;
        // The count goes in first and the rows are then filled by index from 0; the fixture list
        // below follows the same order. The items are the player ids that have statistics from
        // SetUp.
        setscorerlistcount(named("scor"), 2, 1);
        setscorerlistitem(named("scor"), 0, 100);
        setscorerlistitem(named("scor"), 1, 101);
        open.hour = 21;
        open.minute = 5;
        open.human = 1;
        played.played = 1;
        played.homegoals = 2;
        played.awaygoals = 1;
        played.hour = 10;
        played.minute = 5;
        setfixturelistcount(named("fixs"), 2);
        setfixturelistitem(named("fixs"), 0, &open);
        setfixturelistitem(named("fixs"), 1, &played);
        setanimframe(named("anim"), 0, 2);
        // A point 65 across and 29 down from the calendar's corner. In steps of the 20 by 12
        // highlight shape that is 3 across and 2 down, plus 5 pixels so as not to land on a
        // border.
        hover(named("cale"), 1, 20 + 3 * 20 + 5, 290 + 2 * 12 + 5);
    }
    // Draws the posed screen once and returns its pixels. The clip is cleared first so that the
    // fill reaches all 640 by 480 pixels and nothing from before shows through.
    rig::Frame drawn(int bpp)
    {
        EXPECT_EQ(displaywindow(), 1);
        clearclip();
        fillrect(0, 0, 640, 480, bpp == 8 ? 10 : getrgbcolour(0xFF102030));
        // List order is drawing order, so a later object covers an earlier one where they overlap.
        // Hidden objects are left out here, by the caller of calldraw().
        for (LayoutObject* o = screen.first; o; o = o->next)
            if (!(o->state & OBJSTATE_HIDDEN))
                calldraw(o);
        nullwindow();
        return bpp == 8 ? display.expected() : rig::MemoryDisplay::pixels16(false);
    }
    // The order matters: the display must be open before fonts are loaded and windows taken, the
    // shape files must exist before build() names them, and the objects must exist before pose()
    // looks them up.
    void run(int bpp, const char* golden)
    {
        ASSERT_TRUE(display.open(bpp));
        if (bpp == 8) {
            uint8_t palette[768];
            for (int i = 0; i < 256; i++) {
                // The products wrap at 256: index 40 gives 280 - 256 = 24, then 120 and 215. The
                // third byte alone is different for each index, so no two indices share a colour.
                palette[3 * i] = uint8_t(i * 7);
                palette[3 * i + 1] = uint8_t(i * 3);
                palette[3 * i + 2] = uint8_t(255 - i);
            }
            setpalette(0, 256, palette);
            // Translated pictures (the fixture list's tick) go through the
            // table the last translated drawing left: here the start's.
            uint8_t identity[256];
            for (int i = 0; i < 256; i++)
                identity[i] = uint8_t(i);
            settranslatetable(identity);
        }
        putfonts();
        // Fonts are loaded with the display's window current, and the window is given up again
        // before drawn() takes it for itself.
        ASSERT_EQ(displaywindow(), 1);
        loadfefonts();
        nullwindow();
        shapes(bpp);
        build();
        pose();
        const rig::Frame f = drawn(bpp);
        // Stops before the comparison if no frame of the full width came back.
        ASSERT_EQ(f.width, 640);
        const rig::GoldenResult g = rig::matchgolden(f, golden);
        EXPECT_TRUE(g.match) << g.message;
    }
};

// Colours are taken from the ARGB values; the palette and translation table are not set up.
TEST_F(ObjectFrame, EveryTypeInItsStatesAtSixteenBits)
{
    run(16, "objects16");
}

// The same objects and poses, with the shapes now built from their palette indices and a golden of
// its own.
TEST_F(ObjectFrame, EveryTypeInItsStatesAtEightBits)
{
    run(8, "objects8");
}

}  // namespace
