// The options over a paused match ("igoptn2"), opened as the stop that
// shows them over the data set's in-match layouts: which lines a match of
// each game type locks, and the rules tab a shoot-out or practice keeps shut.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "fe/engine/feentry.h"
#include "fe/engine/screens.h"
#include "fe/objects/optionsgrid.h"
#include "fe/objects/practice.h"
#include "fe/options.h"
#include "fe/screens/igscreens.h"
#include "fe/screens/optionsscreen.h"
#include "fe/screens/screencodes.h"
#include "fetest.h"
#include "lib/core/fatal.h"
#include "lib/io/files.h"
#include "link/netlink.h"
#include "match/eventbus.h"
#include "match/igstops.h"
#include "match/matchloop.h"
#include "match/matchstate.h"
#include "os/files.h"
#include "lib/gfx/palette.h"
#include "present/rig.h"
#include "present/view.h"
#include "shell/loader.h"
#include "fe/gametype.h"

namespace {

#ifdef VAROVM_GAME_DIR

constexpr int32_t IGOPT_STOPKIND = 9;

class IgOptionsStop : public ::testing::Test {
protected:
    rig::MemoryDisplay display;
    GameType gametypebefore = 0;
    void SetUp() override
    {
        ASSERT_TRUE(testarenaup());
        gametypebefore = gametype;
        os::setinstalldir(VAROVM_GAME_DIR);
        libreporterrors = 1;
        ASSERT_EQ(initfiles(), 1);
        setfilechecktable(nullptr, 0);
        ASSERT_TRUE(display.open(8));
        ASSERT_EQ(initnetlinks(), 1);
        setdefaultoptions(1);
        initmatchloop();
        ASSERT_EQ(igopeningame(), 1);
        aiclearevents();
    }
    void TearDown() override
    {
        igclosemenu();
        igcloseingame();
        igsetforced(0);
        aiclearevents();
        initmatchloop();
        freenetlinks();
        display.close();
        shutfiletable();
        os::setinstalldir("");
        gametype = gametypebefore;
        matchstate.gametype = gametypebefore;
        getpracticesetup()->drill = 0;
    }
    // The options over a match of the game type (and practice drill).
    void openoptions(GameType type, uint8_t drill)
    {
        gametype = type;
        matchstate.gametype = type;
        getpracticesetup()->drill = drill;
        ASSERT_EQ(igopenmenuforced(IGOPT_STOPKIND), 1);
        igshowstop();
        ASSERT_NE(gettopscreen(), nullptr);
        ASSERT_STREQ(gettopscreen()->name, "igoptn2");
    }
    static bool lockedline(int tab, int line)
    {
        const char name[5] = {'l', 's', 't', char('0' + tab), 0};
        const OptionRow* row = getoptionrow(findobjectnamed(gettopscreen(), name), line);
        return row && row->disabled;
    }
};

TEST_F(IgOptionsStop, AMatchLocksItsLinesByGameType)
{
    struct Line {
        int tab, line;
    };
    // Locked over every match: the half length, language, word 2 and weather;
    // the rules a match has started with; the colour filter and menu sounds.
    const Line always[] = {{1, 0}, {1, 1}, {1, 3}, {1, 9}, {2, 3}, {2, 6}, {2, 7}, {2, 8},
                           {2, 9}, {2, 10}, {4, 3}, {4, 10}, {4, 11}};
    struct Case {
        const char* what;
        GameType type;
        uint8_t drill;
        bool replay, display, rules;   // the replay line, the clock to camera lines, the rules tab open
    };
    const Case cases[] = {
        {"friendly", GAMETYPE_FRIENDLY, 0, true, true, true},
        {"shoot-out", GAMETYPE_SHOOTOUT, 0, true, false, false},
        {"practice", GAMETYPE_PRACTICE, 0, false, true, false},
        {"penalty practice", GAMETYPE_PRACTICE, 3, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        openoptions(c.type, c.drill);
        for (const Line& l : always)
            EXPECT_TRUE(lockedline(l.tab, l.line)) << "tab " << l.tab << " line " << l.line;
        EXPECT_EQ(lockedline(1, 2), !c.replay);
        for (int line : {4, 6, 7, 10})
            EXPECT_EQ(lockedline(1, line), !c.display) << "line " << line;
        // The score and numbers lines stay open in every match.
        EXPECT_FALSE(lockedline(1, 5));
        EXPECT_FALSE(lockedline(1, 8));
        const LayoutObject* rules = findobjectnamed(gettopscreen(), "tbb2");
        ASSERT_NE(rules, nullptr);
        EXPECT_EQ((rules->state & OBJSTATE_SELECTABLE) != 0, c.rules);
        // The match tab's grid stands without the front end's first panel.
        EXPECT_EQ(getoptionstab(), 1);
        EXPECT_TRUE(findobjectnamed(gettopscreen(), "tab1")->state & OBJSTATE_HIDDEN);
        igclosemenu();
    }
}

// The menu stands on its picture over the paused match: accepting ends it.
// Menus closed under it (the match ending) forget it and the inverse table
// made for its colours, which later pictures must not draw with.
TEST_F(IgOptionsStop, TheMenuStandsOnItsPictureUntilItIsLeft)
{
    openoptions(GAMETYPE_FRIENDLY, 0);
    EXPECT_EQ(isfebackground(), 1);
    sendfemessage(gettopscreen(), FEMSG_BUTTONCLICK, findobjectnamed(gettopscreen(), "fwrd"));
    EXPECT_EQ(isfebackground(), 0);
    igclosemenu();

    openoptions(GAMETYPE_FRIENDLY, 0);
    EXPECT_EQ(isfebackground(), 1);
    EXPECT_NE(getinversepalette(), nullptr);
    igclosemenu();
    igcloseingame();
    EXPECT_EQ(isfebackground(), 0);
    EXPECT_EQ(getinversepalette(), nullptr);
}

#endif

}  // namespace
