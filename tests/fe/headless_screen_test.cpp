// What a script without a player sees of the screens, through the screen
// rig: the screen on top and its log lines, where a click chooses an
// object, and an object's text read into the log.
#include <fstream>
#include <iterator>
#include <string>

#include "fe/engine/feentry.h"
#include "fe/engine/headless.h"
#include "fe/engine/objectcore.h"
#include "fe/engine/screens.h"
#include "fe/objects/buttons.h"
#include "fe/objects/optionsgrid.h"
#include "fe/options.h"
#include "fe/screens/laterscreens.h"
#include "fe/screens/optionsscreen.h"
#include "shell/fecalls.h"
#include "os/tempdir.h"
#include "screenrig.h"
#include "shell/screenlog.h"
#include "streamrest.h"

namespace {

#ifdef VAROVM_GAME_DIR

struct HeadlessView : screenrig::Rig {
    TempDir logdir;
    std::string logpath;
    void SetUp() override
    {
        Rig::SetUp();
        logpath = logdir.put("screens.txt");
        setscreenlogpath(logpath.c_str());
        setheadlessview(1);
    }
    void TearDown() override
    {
        setheadlessview(0);
        setscreenlogpath("");
        Rig::TearDown();
    }
    std::string logged() const
    {
        std::ifstream in(logpath);
        return streamrest<std::string>(in);
    }
};

TEST_F(HeadlessView, ALocatedObjectIsChosenByAClickThereAndEachTopScreenIsLogged)
{
    gotoscreen("feflow06");
    turns(2);
    EXPECT_EQ(headlesstopscreen(), "feflow06");
    int x = -1, y = -1;
    ASSERT_TRUE(headlesslocate("fe07", -1, &x, &y));
    const Place p = place("fe07");
    EXPECT_GE(x, p.x);
    EXPECT_LT(x, p.x + p.width);
    EXPECT_GE(y, p.y);
    EXPECT_LT(y, p.y + p.height);
    EXPECT_FALSE(headlesslocate("none", -1, &x, &y));
    // A menu line of an object that is no text menu is nowhere.
    EXPECT_FALSE(headlesslocate("fe07", 0, &x, &y));

    click(x, y);
    turns(30);
    EXPECT_EQ(top(), "feflow07");
    EXPECT_EQ(headlesstopscreen(), "feflow07");
    const std::string log = logged();
    const size_t menu = log.find(" screen feflow06\n"), teams = log.find(" screen feflow07\n");
    ASSERT_NE(menu, std::string::npos) << log;
    ASSERT_NE(teams, std::string::npos) << log;
    EXPECT_LT(menu, teams);
    EXPECT_EQ(log.rfind("tick ", 0), 0u) << log;
}

// A screen just put on top has read no input yet (on a busy machine it may
// read none for a while): a script's wait holds on, and nothing is located
// on it, until it has.
TEST_F(HeadlessView, AScreenTakesInputOnlyOnceItHasReadItsFirstFrames)
{
    gotoscreen("feflow06");
    turns(2);
    ASSERT_TRUE(headlesstakesinput());
    // Drawn, its wipe done, but no input read yet.
    gotoscreen("feflow15");
    drawfrontend();
    drawfrontend();
    EXPECT_EQ(headlesstopscreen(), "feflow15");
    EXPECT_FALSE(headlesstakesinput());
    int x = -1, y = -1;
    EXPECT_FALSE(headlesslocate("back", -1, &x, &y));
    turns(2);
    EXPECT_TRUE(headlesstakesinput());
    EXPECT_TRUE(headlesslocate("back", -1, &x, &y));
}

TEST_F(HeadlessView, HiddenAndDisabledObjectsAreNotChosen)
{
    gotoscreen("feflow06");
    turns(2);
    int x = 0, y = 0;
    ASSERT_TRUE(headlesslocate("fe07", -1, &x, &y));
    LayoutObject* entry = object("fe07");
    hideobject(entry);
    noteheadlessscreens();
    EXPECT_FALSE(headlesslocate("fe07", -1, &x, &y));
    showobject(entry);
    noteheadlessscreens();
    EXPECT_TRUE(headlesslocate("fe07", -1, &x, &y));

    // A text button that is disabled waits too.
    for (LayoutObject* o = topscreen()->first; o; o = o->next) {
        if (o->type != TEXTBUTTON_TYPE || !o->name || (o->state & OBJSTATE_HIDDEN))
            continue;
        char name[5] = {char(o->name >> 24), char(o->name >> 16), char(o->name >> 8), char(o->name), 0};
        SCOPED_TRACE(name);
        noteheadlessscreens();
        const bool before = headlesslocate(name, -1, &x, &y);
        settextbuttondisabled(o, 1);
        noteheadlessscreens();
        EXPECT_FALSE(headlesslocate(name, -1, &x, &y));
        settextbuttondisabled(o, 0);
        noteheadlessscreens();
        EXPECT_EQ(headlesslocate(name, -1, &x, &y), before);
        break;
    }
}

// A background box that bears a button's name (as the in-match screens'
// "back" do) is passed over, as the input step passes over boxes: the
// click goes to the button.
TEST_F(HeadlessView, OfTwoObjectsOfOneNameTheOneThatTakesClicksIsChosen)
{
    gotoscreen("feflow06");
    turns(2);
    LayoutObject* box = nullptr;
    for (LayoutObject* o = topscreen()->first; o && !box; o = o->next)
        if (o->type == 2 && !(o->state & OBJSTATE_HIDDEN) && o->width >= 600)
            box = o;
    ASSERT_NE(box, nullptr) << "the main menu has no background box first";
    const uint32_t kept = box->name;
    box->name = object("fe07")->name;
    noteheadlessscreens();
    int x = -1, y = -1;
    const bool found = headlesslocate("fe07", -1, &x, &y);
    box->name = kept;
    noteheadlessscreens();
    ASSERT_TRUE(found);
    const Place p = place("fe07");
    EXPECT_TRUE(x >= p.x && x < p.x + p.width && y >= p.y && y < p.y + p.height) << x << "," << y;
}

TEST_F(HeadlessView, AReadLogsTheTextQuoted)
{
    gotoscreen("feflow06");
    turns(2);
    EXPECT_TRUE(headlessread("fe07"));
    EXPECT_FALSE(headlessread("none"));
    EXPECT_NE(logged().find("text fe07 \"" + text("fe07") + "\"\n"), std::string::npos) << logged();
}

// An options grid's rows are chosen as a menu's lines: a click on a slider
// row moves its knob three quarters along; a locked row takes none; a read
// gives the rows' values, one a line.
TEST_F(HeadlessView, AnOptionsGridsRowsAreChosenAndReadAsLines)
{
    const OptionsRecord kept = *getliveoptions();
    setoptionsreturnscreen("feflow06");
    gotoscreen("feflow15");
    turns(2);
    int x = 0, y = 0;
    ASSERT_TRUE(headlesslocate("tbb4", -1, &x, &y));
    click(x, y);
    turns(30);
    LayoutObject* sound = object("lst4");
    ASSERT_NE(sound, nullptr);
    ASSERT_TRUE(headlesslocate("lst4", 5, &x, &y));
    click(x, y);
    turns(30);
    const int volume = getoptionrowvalue(sound, 5);
    EXPECT_GE(volume, 70);
    EXPECT_LE(volume, 78);
    EXPECT_TRUE(headlessread("lst4"));
    std::string values;
    for (int row = 0; getoptionrow(sound, row); row++)
        values += (row ? "\\n" : "") + std::to_string(getoptionrowvalue(sound, row));
    EXPECT_NE(logged().find("text lst4 \"" + values + "\"\n"), std::string::npos) << logged();

    getoptionrow(sound, 7)->disabled = 1;
    noteheadlessscreens();
    EXPECT_FALSE(headlesslocate("lst4", 7, &x, &y));
    EXPECT_FALSE(headlesslocate("lst4", 40, &x, &y));
    gotoscreen("feflow06");
    turns(2);
    setoptionsreturnscreen("");
    *getliveoptions() = kept;
}

#endif

}  // namespace
