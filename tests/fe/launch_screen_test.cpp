// The match launch: the launch screens' backgrounds by game type and round,
// and the movie screen's hand-over, in process through the screen rig.
#include <string>

#include "db/competition.h"
#include "db/database.h"
#include "fe/engine/feentry.h"
#include "fe/engine/feres.h"
#include "fe/frontend.h"
#include "fe/engine/screens.h"
#include "fe/gametype.h"
#include "fe/objects/box.h"
#include "fe/screens/launchscreens.h"
#include "fe/screens/matchsettings.h"
#include "fe/screens/teamlists.h"
#include "present/replayctl.h"
#include "screenrig.h"

namespace {

TEST(LaunchBackground, PreMatchPictureByPhaseRoundAndStadium)
{
    struct Case {
        int phase, code, stadium;
        const char* picture;   // null: none
    };
    const Case cases[] = {
        {1, 0, 0, "back16.fsh"},  {1, 45, 8, "back10.fsh"},  {2, 43, 3, "back11.fsh"}, {2, 44, 9, "back15.fsh"},
        {2, 45, 5, "back20.fsh"}, {2, 45, 4, "back21.fsh"},  {2, 46, 5, "back23.fsh"}, {2, 47, 0, "back22.fsh"},
        {2, 42, 5, nullptr},      {2, 48, 5, nullptr},       {0, 45, 5, nullptr},      {3, 43, 1, nullptr},
        // A stadium outside 0..9 is taken as the first.
        {1, 0, 12, "back16.fsh"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.phase << " " << c.code << " " << c.stadium);
        const char* got = prematchpicture(c.phase, c.code, c.stadium);
        if (!c.picture)
            EXPECT_EQ(got, nullptr);
        else
            EXPECT_STREQ(got, c.picture);
    }
    EXPECT_STREQ(getlaunchbackgroundname(0), "back06.fsh");
    EXPECT_STREQ(getlaunchbackgroundname(8), "back00.fsh");
    EXPECT_STREQ(getlaunchbackgroundname(9), "back05.fsh");
}

#ifdef VAROVM_GAME_DIR

struct Launch : screenrig::Rig {
    void TearDown() override
    {
        setreplaymode(0);
        setstadium(0);
        setmovieafter("", 0, 0);
        Rig::TearDown();
    }
    // The slot the screen's "back" box shows, -1 for none.
    int backslot(const char* screen) const
    {
        const LayoutObject* back = object(screen, "back");
        return back && back->type == BOX_TYPE ? reinterpret_cast<const BoxObject*>(back)->shapeslot : -2;
    }
    static int slotof(const char* directory, const char* name)
    {
        char previous[FESHAPE_PATH];
        std::snprintf(previous, sizeof previous, "%s", getfeshapepath());
        setfeshapepath(directory);
        const int slot = registerfeshape(name);
        setfeshapepath(previous);
        return slot;
    }
};

TEST_F(Launch, TheGameTypeChoosesTheLaunchScreensPicture)
{
    struct Case {
        GameType type;
        int replaymode;
        int stadium;
        const char* screen;
        const char* directory;
        const char* picture;
    };
    const Case cases[] = {
        {GAMETYPE_FRIENDLYMATCH, 0, 2, "feflow16", "..\\feflow16\\", "back07.fsh"},
        {GAMETYPE_PRACTICEMATCH, 0, 2, "feflow52", "..\\feflow52\\", "feflow52.fsh"},
        {GAMETYPE_DEMOMATCH, 0, 2, "feflow52", "..\\feflow52\\", "feflow52.fsh"},
        {GAMETYPE_SHOOTOUTONLY, 0, 2, "feflow83", "..\\feflow83\\", "feflow83.fsh"},
        // A saved replay shows the friendly's picture of the current stadium
        // whatever the game type, but for 10..12.
        {5, REPLAYMODE_SAVED, 7, "feflow16", "..\\feflow16\\", "back09.fsh"},
        {GAMETYPE_CLASSICMATCH, REPLAYMODE_SAVED, 1, "feflow16", "..\\feflow16\\", "back08.fsh"},
        {GAMETYPE_SHOOTOUTONLY, REPLAYMODE_SAVED, 1, "feflow83", "..\\feflow83\\", "feflow83.fsh"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.screen + std::string(" ") + c.picture);
        gametype = c.type;
        setreplaymode(c.replaymode);
        setstadium(c.stadium);
        setlaunchbackground();
        const int slot = backslot(c.screen);
        EXPECT_GE(slot, 0);
        EXPECT_EQ(slot, slotof(c.directory, c.picture));
    }
    gametype = GAMETYPE_FRIENDLYMATCH;
}

// A launch builds the match through the competition set-up and asks the run
// loop for it: the friendly with both chosen teams, practice with the left
// one only (and the practice's way back).
TEST_F(Launch, ALaunchPreparesTheChosenTeamsAndAsksForTheMatch)
{
    struct Case {
        GameType type;
        const char* screen;
        bool righttoo;
        int reason;
    };
    for (const Case c : {Case{GAMETYPE_FRIENDLYMATCH, "feflow16", true, 0},
                         Case{GAMETYPE_PRACTICEMATCH, "feflow52", false, 2}}) {
        SCOPED_TRACE(c.screen);
        setleftindex(3);
        setrightindex(5);
        runstate = RUNSTATE_STAY;
        setreturnreason(0);
        gametype = c.type;
        gotoscreen(c.screen);
        EXPECT_EQ(runstate, RUNSTATE_MATCH);
        EXPECT_EQ(gametype, c.type);
        EXPECT_EQ(getreturnreason(), c.reason);
        ASSERT_NE(tourgetsetup(0)->team, nullptr);
        EXPECT_EQ(tourgetsetup(0)->team->id, getteamid(3));
        if (c.righttoo) {
            ASSERT_NE(tourgetsetup(1)->team, nullptr);
            EXPECT_EQ(tourgetsetup(1)->team->id, getteamid(5));
        }
        runstate = RUNSTATE_STAY;
    }
    gametype = GAMETYPE_FRIENDLYMATCH;
    setreturnreason(0);
}

TEST_F(Launch, TheMovieScreenHandsOverToTheStoredScreen)
{
    // Movie 26 is not in the install: it is skipped, at no cost of time.
    setmovieafter("feflow07", 26, 0);
    EXPECT_STREQ(getmovieafterscreen(), "feflow07");
    EXPECT_EQ(getmovieafternumber(), 26);
    gotoscreen("feflow56");
    turns(3);
    EXPECT_EQ(top(), "feflow07");
}

#endif

}  // namespace
