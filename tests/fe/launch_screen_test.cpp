// The match launch: the launch screens' backgrounds by game type and round,
// and the movie screen's hand-over, in process through the screen rig.
#include <cstring>
#include <string>
#include <vector>

#include "audio/audio.h"
#include "db/competition.h"
#include "db/database.h"
#include "fe/engine/feentry.h"
#include "fe/engine/feres.h"
#include "fe/frontend.h"
#include "fe/engine/screens.h"
#include "fe/gametype.h"
#include "fe/objects/box.h"
#include "fe/screens/launchscreens.h"
#include "fe/screens/lineups.h"
#include "fe/screens/matchsettings.h"
#include "fe/screens/teamlists.h"
#include "os/files.h"
#include "present/replayctl.h"
#include "shell/movies.h"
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

// The movies the movie screen played, noted instead of shown (a movie
// plays at the real clock's pace).
std::vector<std::string> launchmovies;
void notelaunchmovie(const char* path)
{
    launchmovies.emplace_back(path);
}

struct Launch : screenrig::Rig {
    void SetUp() override
    {
        Rig::SetUp();
        launchmovies.clear();
        setmovieplayer(notelaunchmovie);
        // No sound is started for a movie that is only noted (the rig runs
        // no timer, which the sound library needs).
        setmovieaudiocalls(nullptr, audgetvolume);
        os::setcddir('D', std::string(VAROVM_GAME_DIR) + "/cd");
    }
    void TearDown() override
    {
        os::setcddir('D', "");
        setmovieplayer(nullptr);
        setmovieaudiocalls(audinit, audgetvolume);
        setreplaymode(0);
        setstadium(0);
        setmovieafter("", 0, 0);
        setlaunchsidewords(0, 0);
        gametype = GAMETYPE_FRIENDLYMATCH;
        runstate = RUNSTATE_STAY;
        setreturnreason(0);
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

// The movie screen plays the stored movie and opens the stored screen; a
// movie the install lacks is skipped.
TEST_F(Launch, TheMovieScreenHandsOverToTheStoredScreen)
{
    struct Case {
        int movie;
        const char* played;   // the file's name, null for none
    };
    for (const Case c : {Case{26, "FL2_FALK.DCT"}, Case{4, "SEQ_CLAS.DCT"}, Case{40, nullptr}}) {
        SCOPED_TRACE(c.movie);
        const size_t before = launchmovies.size();
        gotoscreen("feflow06");
        turns(2);
        setmovieafter("feflow07", c.movie, 0);
        EXPECT_STREQ(getmovieafterscreen(), "feflow07");
        EXPECT_EQ(getmovieafternumber(), c.movie);
        gotoscreen("feflow56");
        turns(3);
        EXPECT_EQ(top(), "feflow07");
        const std::vector<std::string>& played = launchmovies;
        if (!c.played) {
            EXPECT_EQ(played.size(), before);
            continue;
        }
        ASSERT_EQ(played.size(), before + 1);
        const std::string& path = played.back();
        EXPECT_EQ(path.substr(path.size() - std::strlen(c.played)), c.played) << path;
    }
}

// The launch screen a player is left on: the friendly's or practice's, its
// match set up and asked for, the run loop's answer taken back so that the
// screen stays as it does when a launch cannot be set up.
struct LaunchKeys : Launch {
    void onlaunch(GameType type, const char* screen)
    {
        gotoscreen("feflow06");
        turns(2);
        setleftindex(3);
        setrightindex(5);
        gametype = type;
        gotoscreen(screen);
        ASSERT_EQ(runstate, RUNSTATE_MATCH);
        runstate = RUNSTATE_STAY;
        turns(2);
        ASSERT_EQ(top(), screen);
    }
};

TEST_F(LaunchKeys, EscapeGoesBackToTheMainMenu)
{
    for (const auto& [type, screen] : {std::pair{GAMETYPE_FRIENDLYMATCH, "feflow16"},
                                       std::pair{GAMETYPE_PRACTICEMATCH, "feflow52"}}) {
        SCOPED_TRACE(screen);
        onlaunch(type, screen);
        key(0x01);
        EXPECT_EQ(top(), "feflow06");
        EXPECT_EQ(runstate, RUNSTATE_STAY);
    }
}

// Key 1 or 2 held marks its side in the match's per-side words and opens the
// table screen; a key that is no test key changes nothing.
TEST_F(LaunchKeys, KeyOneOrTwoMarksASideAndOpensTheTable)
{
    struct Case {
        int scan;
        int32_t left, right;
        const char* after;
    };
    for (const Case c : {Case{0x02, 1, 0, "feflow35"}, Case{0x03, 0, 1, "feflow35"}, Case{0x04, 0, 0, "feflow16"}}) {
        SCOPED_TRACE(c.scan);
        setlaunchsidewords(0, 0);
        onlaunch(GAMETYPE_FRIENDLYMATCH, "feflow16");
        keydown(c.scan);
        turns(2);
        keyup(c.scan);
        EXPECT_EQ(top(), c.after);
        int32_t words[2] = {-1, -1};
        getlaunchsidewords(words);
        EXPECT_EQ(words[0], c.left);
        EXPECT_EQ(words[1], c.right);
        EXPECT_EQ(runstate, RUNSTATE_STAY);
    }
}

// The space bar held shows the memory display (on the silent console of a
// normal run it returns at once) and asks for the match again.
TEST_F(LaunchKeys, SpaceShowsTheMemoryAndAsksForTheMatch)
{
    onlaunch(GAMETYPE_FRIENDLYMATCH, "feflow16");
    keydown(0x39);
    EXPECT_EQ(runstate, RUNSTATE_MATCH);
    keyup(0x39);
    EXPECT_EQ(top(), "feflow16");
}

#endif

}  // namespace
