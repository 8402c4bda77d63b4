// A tournament as a player drives it through the screens, in process through
// the screen rig: the hub saves, F12 asks to quit on every competition
// screen, a slot loaded before anything was set up (a fresh run) brings the
// hub back to the saved fixture, and the mascot's idling leaves the game's
// generator, which decides the draws, alone.
#include <cstring>
#include <string>

#include "db/competition.h"
#include "fe/engine/screens.h"
#include "fe/objects/textmenu.h"
#include "fe/screens/compsetup.h"
#include "fe/screens/compstate.h"
#include "fe/screens/laterscreens.h"
#include "fe/screens/loadsave.h"
#include "fe/screens/popups.h"
#include "fe/screens/tourscreens.h"
#include "screenrig.h"
#include "shell/gamerandom.h"

namespace {

#ifdef VAROVM_GAME_DIR

constexpr int32_t TOURFLOW_LINECHOSEN = 0x6C737443;   // 'lstC'
constexpr int TOURFLOW_F12 = 0x58;

struct TourFlow : screenrig::Rig {
    void SetUp() override
    {
        privateuser = true;
        Rig::SetUp();
        clearconfirmrequest();
    }
    void TearDown() override
    {
        cleargamesaved();
        clearcompetitionview();
        getcompetitionview().playercount = 0;
        std::memset(getcompetition(), 0, sizeof(Competition));
        Rig::TearDown();
    }
    // From the main menu to a drawn tournament's hub, the players' team the
    // list's first.
    void tourflowtohub()
    {
        press("fe11");
        ASSERT_EQ(top(), "feflow11");
        press("tm00");
        press("fe18");
        ASSERT_EQ(top(), "feflow18");
        press("fe19");
        ASSERT_EQ(top(), "feflow19");
        press("fe20");
        for (int i = 0; i < 20 && top() != "feflow20"; i++)
            turn();
        ASSERT_EQ(top(), "feflow20");
    }
    // Two clicks on a slot's line, as the slot list reports them.
    void tourflowpickslot(int slot)
    {
        auto* menu = reinterpret_cast<TextMenuObject*>(object("lstb"));
        ASSERT_NE(menu, nullptr);
        for (int click = 0; click < 2; click++) {
            menu->selected = int16_t(slot);
            sendfemessage(topscreen(), TOURFLOW_LINECHOSEN, menu);
        }
        turns(2);
    }
};

// The hub's save button leads to the save screen; the slot saved there is
// loaded back by a run that set nothing up (the competition and its block
// as a fresh program has them): the hub names the saved fixture again.
TEST_F(TourFlow, AGameSavedFromTheHubLoadsIntoAFreshRunAtTheSameFixture)
{
    tourflowtohub();
    const std::string fixture = text("gggg");
    const std::string venue = text("stnm");
    ASSERT_NE(fixture.find(" vs "), std::string::npos) << fixture;
    press("fe42");
    ASSERT_EQ(top(), "feflow42");
    tourflowpickslot(3);
    EXPECT_EQ(getgamesaved(), 1);
    press("exit");
    ASSERT_EQ(top(), "feflow20");

    // What a fresh run holds: nothing set up, no block, no view.
    std::memset(getcompetition(), 0, sizeof(Competition));
    std::memset(getcompetitionsaveblock(), 0, sizeof(CompSaveBlock));
    clearcompetitionview();
    gotoscreen("feflow06");
    turns(2);
    press("fe41");
    ASSERT_EQ(top(), "feflow41");
    tourflowpickslot(3);
    for (int i = 0; i < 20 && top() != "feflow20"; i++)
        turn();
    ASSERT_EQ(top(), "feflow20");
    EXPECT_EQ(text("gggg"), fixture);
    EXPECT_EQ(text("stnm"), venue);
}

// F12 sends each screen its quit button: on the competition screens it asks
// as a click on the button does.
TEST_F(TourFlow, F12AsksToQuitOnEveryCompetitionScreen)
{
    tourflowtohub();
    for (const char* screen : {"feflow20", "feflow19", "feflow18", "feflow35"}) {
        SCOPED_TRACE(screen);
        gotoscreen(screen);
        turns(2);
        ASSERT_EQ(top(), screen);
        key(TOURFLOW_F12);
        for (int i = 0; i < 20 && top() != "feflow37"; i++)
            turn();
        ASSERT_EQ(top(), "feflow37");
        press("no");
        for (int i = 0; i < 20 && top() != screen; i++)
            turn();
        ASSERT_EQ(top(), screen);
    }
}

// However long a player lingers on the screens the mascot idles on, the
// game's generator is where it was: the tournament drawn next is the same.
TEST_F(TourFlow, TheMascotIdlesWithoutTheGamesGenerator)
{
    ASSERT_EQ(top(), "feflow06");
    seedgamerandom(77);
    uint32_t before[6];
    std::memcpy(before, gamerandomstate(), sizeof before);
    for (int i = 0; i < 40; i++) {
        advanceticks(3);
        turn();
    }
    EXPECT_EQ(std::memcmp(before, gamerandomstate(), sizeof before), 0);
}

#endif

}  // namespace
