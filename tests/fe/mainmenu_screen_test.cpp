// The main menu in process through the screen rig: its entries, the idle
// timer that starts the demo match, the user files a tournament leaves, and
// the mascot's idle animation table.
#include <vector>

#include "fe/engine/fefonts.h"
#include "fe/engine/festrings.h"
#include "fe/engine/layouts.h"
#include "fe/engine/screens.h"
#include "fe/objects/buttons.h"
#include "fe/frontend.h"
#include "fe/gametype.h"
#include "fe/screens/loadsave.h"
#include "fe/screens/mainmenu.h"
#include "fe/screens/classics.h"
#include "fe/screens/optionsscreen.h"
#include "fe/screens/saveslots.h"
#include "fe/screens/teamframe.h"
#include "fe/screens/popups.h"
#include "fe/screens/screencodes.h"
#include "lib/gfx/text.h"
#include "link/netlink.h"
#include "screenrig.h"

namespace {

#ifdef VAROVM_GAME_DIR

int demostarts;
void countdemo()
{
    demostarts++;
}

struct MainMenu : screenrig::Rig {
    void SetUp() override
    {
        Rig::SetUp();
        demostarts = 0;
        setidledemo(countdemo);
    }
    void TearDown() override
    {
        // The callback is registered outside the fixture object, so it is taken back here before
        // the rig goes down.
        setidledemo(nullptr);
        Rig::TearDown();
    }
};

TEST_F(MainMenu, TheFirstScreenIsTheMenu)
{
    // The other tests press entries straight away, so they rely on the rig's set-up leaving this
    // screen on top.
    EXPECT_EQ(top(), "feflow06");
    EXPECT_EQ(gametype, GAMETYPE_FRIENDLYMATCH);
    EXPECT_EQ(text("fe07"), "FRIENDLY");
}

TEST_F(MainMenu, FriendlyOpensTheTeamsWithGameTypeZero)
{
    // Entering the menu has already set the friendly type. A different value goes in first, so the
    // last check proves that the press itself writes it.
    gametype = 5;
    press("fe07");
    EXPECT_EQ(top(), "feflow07");
    EXPECT_EQ(gametype, GAMETYPE_FRIENDLYMATCH);
}

TEST_F(MainMenu, EachEntrySetsItsGameTypeAndOpensItsScreen)
{
    struct Case {
        const char* entry;
        const char* screen;
        GameType type;   // -2: unchanged
    };
    const Case cases[] = {
        {"fe11", "feflow11", GAMETYPE_TOURNAMENT},   {"fe32", "feflow32", GAMETYPE_PRACTICEMATCH},
        {"fe33", "feflow33", GAMETYPE_SHOOTOUTONLY}, {"fe89", "feflow89", -2},
        {"fe15", "feflow15", -2},                    {"fe41", "feflow41", -2},
        {"fe04", "feflow04", -2},                    {"cred", "feflow94", -2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        // The previous press left another screen on top, so each round goes back to the menu
        // before it presses.
        gotoscreen("feflow06");
        turns(2);
        // This comes after entering the menu, which writes the type itself. An entry marked -2
        // must leave exactly this 0.
        gametype = 0;
        press(c.entry);
        EXPECT_EQ(top(), c.screen);
        if (c.type != -2)
            EXPECT_EQ(gametype, c.type);
        else
            EXPECT_EQ(gametype, 0);
    }
    // These are read once, after all the entries were pressed. Loading leads back to feflow20, not
    // to the menu.
    EXPECT_STREQ(getteamreturnscreen(), "feflow06");
    EXPECT_STREQ(getoptionsreturnscreen(), "feflow06");
    EXPECT_STREQ(getloadreturnscreen(), "feflow20");
}

// A screen whose handlers are not built yet is no dead end: F1 (asking
// first, as every screen does in a game) leads back to the main menu.
TEST_F(MainMenu, AnUnbuiltScreenTakesTheMainMenuCommand)
{
    gametype = GAMETYPE_FRIENDLYMATCH;
    press("fe89");
    ASSERT_EQ(top(), "feflow89");
    key(59);
    // The pop-up may need several frames to come up. The wait ends after 20 turns, so a failure
    // shows in the assertion below instead of as a hang.
    for (int i = 0; i < 20 && top() != "feflow37"; i++)
        turn();
    ASSERT_EQ(top(), "feflow37");
    press("yes");
    for (int i = 0; i < 20 && top() != "feflow06"; i++)
        turn();
    EXPECT_EQ(top(), "feflow06");
}

// Every text button of the data set holds its label in its own font: the
// bar along the bottom of most screens has seven buttons side by side.
TEST_F(MainMenu, EveryTextButtonsLabelFitsInsideIt)
{
    for (int i = 0; i < getscreencount(); i++) {
        const ScreenRecord* screen = getscreen(i);
        // A null screen record gives a null first object, so its inner loop does not run.
        for (const LayoutObject* o = screen ? screen->first : nullptr; o; o = o->next) {
            if (o->type != TEXTBUTTON_TYPE)
                continue;
            const auto* b = reinterpret_cast<const TextButtonObject*>(o);
            const char* label = b->textid > 0 ? getfetextbyid(b->textid) : nullptr;
            if (!label || !*label)
                continue;
            // The width is measured in the current font, so the button's own font must be set
            // before textpixels is called. A label exactly as wide as its button still fits.
            setfefont(b->font);
            EXPECT_LE(textpixels(label), o->width) << screen->name << ": \"" << label << "\"";
        }
    }
}

// The classic matches stay shut until the options unlock them.
TEST_F(MainMenu, ClassicMatchesAreUnselectableUntilUnlocked)
{
    setoption(OPTIONS_CLASSICSUNLOCKED, 0);
    // The entry's state follows the option only when a frame runs, so a turn comes between each
    // change of the option and its check.
    turn();
    EXPECT_FALSE(state("fe90") & OBJSTATE_SELECTABLE);
    press("fe90");
    EXPECT_EQ(top(), "feflow06");
    // The option's value is also the number of matches: 3 both unlocks the entry and gives a count
    // of 3.
    setoption(OPTIONS_CLASSICSUNLOCKED, 3);
    turn();
    EXPECT_TRUE(state("fe90") & OBJSTATE_SELECTABLE);
    EXPECT_EQ(getclassiccount(), 3);
    press("fe90");
    EXPECT_EQ(top(), "feflow90");
    EXPECT_EQ(gametype, GAMETYPE_CLASSICMATCH);
    // The option is locked again so that the next test does not start with the classics open.
    setoption(OPTIONS_CLASSICSUNLOCKED, 0);
}

TEST_F(MainMenu, IdleForFiveMinutesStartsTheDemoOnce)
{
    // Five minutes are 300 seconds, or 30000 ticks at 100 a second. The limit itself does not
    // start the demo yet; tick 30001 does. The three turns after it show that later frames do not
    // start it again.
    advanceticks(30000);
    turns(3);
    EXPECT_EQ(demostarts, 0);
    advanceticks(1);
    turns(3);
    EXPECT_EQ(demostarts, 1);
}

TEST_F(MainMenu, AMessageRestartsTheIdleCount)
{
    advanceticks(29999);
    turns(2);
    // By the end 59998 ticks have passed with no start, because the message set the count back.
    // Two more make 30001 since the message, which is just over the limit.
    sendfemessage(topscreen(), FEMSG_CREDITSBACK, nullptr);
    advanceticks(29999);
    turns(3);
    EXPECT_EQ(demostarts, 0);
    advanceticks(2);
    turns(3);
    EXPECT_EQ(demostarts, 1);
}

TEST_F(MainMenu, AMessageShownRestartsTheIdleCount)
{
    advanceticks(29999);
    setmessageshown(1);
    turns(2);
    // The frame that sees the flag clears it and restarts the count, so the next 29999 ticks stay
    // below the limit.
    EXPECT_EQ(getmessageshown(), 0);
    advanceticks(29999);
    turns(3);
    EXPECT_EQ(demostarts, 0);
}

TEST_F(MainMenu, QuitAsksAndTheYesEndsTheStay)
{
    press("quit");
    EXPECT_EQ(getconfirmrequest().yescode, ANSWER_QUIT);
    EXPECT_EQ(getconfirmrequest().texts[1], TEXT_REALLYQUIT);
    EXPECT_EQ(getconfirmrequest().texts[2], TEXT_CONFIRMSECOND);
    ASSERT_EQ(top(), "feflow37");
    // Frames that pass while the question is open must not end the run; only the answer may.
    turns(2);
    EXPECT_NE(runstate, RUNSTATE_QUIT);
    press("yes");
    EXPECT_EQ(runstate, RUNSTATE_QUIT);
}

TEST_F(MainMenu, EnteringAfterATournamentReloadsTheUserFiles)
{
    struct Case {
        GameType type;
        bool reloads;
    };
    for (const Case c : {Case{5, true}, Case{2, true}, Case{8, true}, Case{9, false}, Case{10, false}}) {
        SCOPED_TRACE(c.type);
        const int before = userfilereloadsfortests();
        // Entering the menu sets the type back to friendly, so each round writes its own type
        // first. The reload counter keeps running, so only its difference over the one entry
        // counts.
        gametype = c.type;
        gotoscreen("feflow06");
        EXPECT_EQ(userfilereloadsfortests() - before, c.reloads ? 1 : 0);
        EXPECT_EQ(gametype, GAMETYPE_FRIENDLYMATCH);
    }
}

#endif

// The idle animation by r mod 40, with a generator that says "yes" (0) or
// "no" (1) to the one-in-n chances.
int yes()
{
    return 0;
}
int no()
{
    return 1;
}

TEST(MascotIdle, TheChoiceByDrawModulo40)
{
    struct Case {
        int r;
        MascotChoice yes, no;
    };
    // Where a draw depends on a chance, the two columns differ: 8 gives command 18, row 5 on yes
    // and command 20, row 9 on no. Draws 5, 15 and 32 fall back on no to the same choice as draw
    // 11. The last case checks the wrap: 52 modulo 40 is 12.
    const Case cases[] = {
        {0, {10, 47}, {10, 47}},  {1, {11, 40}, {11, 40}},  {33, {11, 40}, {11, 40}}, {2, {12, 33}, {12, 33}},
        {3, {13, 0}, {13, 0}},    {4, {14, 1}, {14, 1}},    {5, {15, 2}, {21, 10}},   {6, {16, 3}, {16, 3}},
        {8, {18, 5}, {20, 9}},    {9, {19, 6}, {19, 6}},    {11, {21, 10}, {21, 10}}, {14, {24, 13}, {24, 13}},
        {15, {25, 14}, {21, 10}}, {16, {26, 17}, {27, 18}}, {22, {32, 23}, {32, 23}}, {24, {34, 27}, {34, 27}},
        {28, {38, 33}, {38, 33}}, {30, {40, 35}, {40, 35}}, {31, {41, 38}, {41, 38}}, {32, {42, 39}, {21, 10}},
        {34, {44, 43}, {44, 43}}, {36, {46, 47}, {46, 47}}, {7, {0, 0}, {0, 0}},      {23, {0, 0}, {0, 0}},
        {29, {0, 0}, {0, 0}},     {37, {0, 0}, {0, 0}},     {39, {0, 0}, {0, 0}},     {40 + 12, {22, 11}, {22, 11}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.r);
        // Both generators run for every draw, so equal columns also prove that the chance does not
        // touch that draw.
        const MascotChoice y = mascotidlechoice(c.r, yes), n = mascotidlechoice(c.r, no);
        EXPECT_EQ(y.command, c.yes.command);
        EXPECT_EQ(y.row, c.yes.row);
        EXPECT_EQ(n.command, c.no.command);
        EXPECT_EQ(n.row, c.no.row);
    }
}

}  // namespace

#ifdef VAROVM_GAME_DIR
namespace {

// In a link session the link entries cannot be chosen, the replays and
// credits are hidden and the idle timer never starts the demo.
TEST_F(MainMenu, ALinkSessionShutsTheLinkEntriesAndTheIdleTimer)
{
    int session = 0;
    // The test needs only a pointer that is not null. It points to a local variable, so it must be
    // cleared before the test returns.
    setnetsession(&session);
    mainmenutick(topscreen());
    EXPECT_FALSE(state("fe04") & OBJSTATE_SELECTABLE);
    EXPECT_FALSE(state("fe02") & OBJSTATE_SELECTABLE);
    EXPECT_TRUE(hidden("repl"));
    EXPECT_TRUE(hidden("cred"));
    // This is twice the idle limit, so without a session the demo would have started.
    advanceticks(60000);
    mainmenutick(topscreen());
    EXPECT_EQ(demostarts, 0);
    setnetsession(nullptr);
    mainmenutick(topscreen());
    EXPECT_TRUE(state("fe04") & OBJSTATE_SELECTABLE);
    EXPECT_FALSE(hidden("repl"));
}

}  // namespace
#endif
