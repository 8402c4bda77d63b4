/*
 * Exercises the screen stack and the rules for which screen opens next, using small made-up
 * layouts in place of the game's. The fixture writes a screen list and layouts into a test tree,
 * loads them through the real loader, and replaces each screen's handlers with ones that log to a
 * shared list. The tests then open and close screens, show messages or re-enter the front end, and
 * compare the stack, the log and the process-wide game type and run state. Because those globals
 * outlive a test, the fixture sets them before and after each one.
 */
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "fe/engine/feentry.h"
#include "fe/engine/layouts.h"
#include "fe/engine/laywrite.h"
#include "fe/engine/objectcore.h"
#include "fe/engine/screens.h"
#include "db/competition.h"
#include "fe/frontend.h"
#include "fe/screens/classics.h"
#include "fe/screens/compmatch.h"
#include "fe/screens/compstate.h"
#include "fe/screens/sidecursors.h"
#include "fetest.h"
#include "fe/gametype.h"
#include "fe/options.h"
#include "link/netlink.h"

namespace {

// The loader builds an object by its type number, so the layouts written below and the
// registration in SetUp must both use this one.
constexpr int PROBE_TYPE = 7;

// What the screens' handlers saw, in order: "enter NAME", "leave NAME",
// "msg NAME CODE".
std::vector<std::string> seen;

// The game type is logged as it stands at the moment of entry, which lets a test prove whether a
// screen opened before or after the type changed.
void onenter(ScreenRecord* s)
{
    seen.push_back(std::string("enter ") + s->name + " type " + std::to_string(gametype));
}

void onleave(ScreenRecord* s)
{
    seen.push_back(std::string("leave ") + s->name);
}

void onmessage(ScreenRecord* s, int32_t code, void*)
{
    seen.push_back(std::string("msg ") + s->name + " " + std::to_string(code));
}

// Counts objects shown, not screens: each layout here holds two probes, so entering one screen
// adds 2.
int shows;
void probeshow(LayoutObject*)
{
    shows++;
}

// The memory comes from the object pool, so the pool must exist before any layout is loaded. A
// failed allocation is handed on as null.
LayoutObject* createprobe()
{
    auto* o = static_cast<LayoutObject*>(feallocobject(sizeof(LayoutObject)));
    if (o)
        o->show = probeshow;
    return o;
}

struct Screens : fetest::Tree {
    ScreenRecord* screens = nullptr;
    int count = 0;

    void SetUp() override
    {
        Tree::SetUp();
        setfemodefortests(1);
        createobjectpool(64 * 1024);
        createtyperegistry(FETYPE_CAPACITY);
        registertype(PROBE_TYPE, createprobe, nullptr, nullptr);
        // The number beside a name is the screen's mode: 0 replaces everything, 1 is a pop-up, 2 a
        // covering pop-up. The names other than full, pop and cover are ones the engine itself
        // asks for, so they must be in the list for it to find them.
        const std::vector<LayListEntry> list = {{"full1", 0},    {"full2", 0},    {"pop1", 1},     {"cover1", 2},
                                                {"cover2", 2},   {"feflow10", 1}, {"feflow94", 0}, {"feflow03", 0},
                                                {"feflow06", 0}, {"feflow11", 0}, {"feflow90", 0}, {"feflow04", 0},
                                                {"feflow95", 0}, {"tmflag", 1},   {"mesg", 1},
                                                {"feflow00", 0}, {"feflow35", 0}, {"feflow21", 0}, {"feflow23", 0},
                                                {"feflow24", 0}, {"feflow25", 0}, {"feflow26", 0}, {"feflow27", 0},
                                                {"feflow17", 0}};
        put("fe\\fe.lst", writelaylist(list));
        for (const LayListEntry& e : list)
            put("fe\\layouts\\" + e.name + ".LAY",
                writelayout({{PROBE_TYPE, {{"OBJECTNAME", "obj1"}, {"XPOSITION", "10"}, {"WIDTH", "20"}}},
                             {PROBE_TYPE, {{"OBJECTNAME", "obj2"}}}}));
        count = loadlayouts(&screens, ".\\fe\\fe.lst");
        // The types are needed only while the objects are being built; each probe already carries
        // its own show function.
        freetyperegistry();
        setscreens(screens, count);
        resetscreenstack();
        // The engine works on these same records, so handlers put in after setscreens are the ones
        // it calls.
        for (int i = 0; i < count; i++) {
            screens[i].enter = onenter;
            screens[i].leave = onleave;
            screens[i].message = onmessage;
        }
        seen.clear();
        shows = 0;
        runstate = RUNSTATE_STAY;
        gametype = 0;
    }
    void TearDown() override
    {
        // The stack is emptied before the records are withdrawn, so that it does not go on
        // referring to them.
        resetscreenstack();
        setscreens(nullptr, 0);
        setfemodefortests(0);
        runstate = RUNSTATE_STAY;
        gametype = 0;
        Tree::TearDown();
    }
    // Index 0 is the top, so the text reads from the top down: "pop1 full1" is pop1 lying over
    // full1.
    static std::string stack()
    {
        std::string s;
        for (int i = 0; i < countstackedscreens(); i++)
            s += std::string(i ? " " : "") + getstackedscreen(i)->name;
        return s;
    }
};


TEST_F(Screens, FullScreensReplaceAndPopUpsStack)
{
    gotoscreen("full1");
    EXPECT_EQ(stack(), "full1");
    // A full screen asks for wipe 3, while a pop-up leaves none pending.
    EXPECT_EQ(getpendingwipe(), 3);
    EXPECT_EQ(shows, 2);
    gotoscreen("pop1");
    EXPECT_EQ(stack(), "pop1 full1");
    EXPECT_EQ(getpendingwipe(), 0);
    gotoscreen("cover1");
    EXPECT_EQ(stack(), "cover1 pop1 full1");
    gotoscreen("cover2");   // a covering pop-up replaces a covering pop-up
    EXPECT_EQ(stack(), "cover2 pop1 full1");
    EXPECT_EQ(getscreenmode(), 2);
    EXPECT_EQ(getbasescreen()->name, std::string("full1"));

    seen.clear();
    gotoscreen(nullptr);   // back from a pop-up uncovers without entering
    EXPECT_EQ(stack(), "pop1 full1");
    EXPECT_EQ(seen, std::vector<std::string>({"leave cover2"}));

    seen.clear();
    // A full screen clears the pop-ups as well, leaving from the top down before it enters. What
    // is remembered for going back is the full screen below, full1, and not the pop-up that was on
    // top.
    gotoscreen("full2");
    EXPECT_EQ(stack(), "full2");
    EXPECT_EQ(seen, std::vector<std::string>({"leave pop1", "leave full1", "enter full2 type 0"}));
    EXPECT_EQ(hasprevscreen(), 1);
    char previous[SCREENNAME_SIZE];
    getprevscreen(previous);
    EXPECT_STREQ(previous, "full1");

    // Going back uses up the remembered screen, so full2 does not become the new previous one and
    // a second step back finds nothing.
    gotoscreen(nullptr);   // back from a full screen re-opens the one it replaced
    EXPECT_EQ(stack(), "full1");
    EXPECT_EQ(hasprevscreen(), 0);
    gotoscreen(nullptr);   // and with none remembered nothing happens
    EXPECT_EQ(stack(), "full1");
}

// Five screens are opened and four fit, so full1 falls off the bottom. The same pop-up may be on
// the stack twice.
TEST_F(Screens, AFullStackDropsItsBottomAndUnknownScreensChangeNothing)
{
    gotoscreen("full1");
    gotoscreen("pop1");
    gotoscreen("feflow10");
    gotoscreen("pop1");
    gotoscreen("tmflag");
    EXPECT_EQ(stack(), "tmflag pop1 feflow10 pop1");
    EXPECT_EQ(countstackedscreens(), 4);

    testing::internal::CaptureStderr();
    gotoscreen("nothere");
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("no screen \"nothere\""), std::string::npos);
    EXPECT_EQ(stack(), "tmflag pop1 feflow10 pop1");
}

TEST_F(Screens, EnteringShowsEveryObjectAndClearsItsHighlight)
{
    ScreenRecord* s = findscreen("FULL1");   // names compare without case
    ASSERT_NE(s, nullptr);
    // Entry replaces the whole state and does not just add to it: hidden and highlighted go in,
    // and only the redraw flag comes out.
    s->first->state = OBJSTATE_HIDDEN | OBJSTATE_HIGHLIGHTED;
    gotoscreen("full1");
    EXPECT_EQ(s->first->state, OBJSTATE_REDRAW);
    EXPECT_EQ(findfeobject(s, makefourcc("obj2")), s->first->next);
    EXPECT_EQ(findfeobject(s, makefourcc("obj3")), nullptr);
}

TEST_F(Screens, TheHighlightTakesOnlySelectableObjects)
{
    gotoscreen("full1");
    LayoutObject* a = getstackedscreen(0)->first;
    LayoutObject* b = a->next;
    // Neither object is selectable yet, so the hover is refused and stays null.
    sethoverobject(a, 0, 0);
    EXPECT_EQ(gethoverobject(), nullptr);
    a->state |= OBJSTATE_SELECTABLE;
    b->state |= OBJSTATE_SELECTABLE;
    sethoverobject(a, 0, 0);
    EXPECT_EQ(gethoverobject(), a);
    EXPECT_TRUE(a->state & OBJSTATE_HIGHLIGHTED);
    // Moving the highlight must clear the old object's flag as well as set the new one's, or two
    // would look chosen at once.
    sethoverobject(b, 0, 0);
    EXPECT_FALSE(a->state & OBJSTATE_HIGHLIGHTED);
    EXPECT_TRUE(b->state & OBJSTATE_HIGHLIGHTED);
}

TEST_F(Screens, TheMessagePopUpOpensByModeAndAnswers)
{
    gotoscreen("full1");
    static int answered;
    // The counter is static and keeps its value if the test is repeated in one process, so it is
    // set back here.
    answered = 0;
    setmessagecallback(&answered, [](void* a) { ++*static_cast<int*>(a); });
    showmessage(1, "hello");
    EXPECT_EQ(stack(), "feflow10 full1");
    EXPECT_EQ(ismessageshowing(), 1);
    EXPECT_EQ(getmessageshown(), 1);
    EXPECT_STREQ(getmessagetext(), "hello");
    // Answering ends the message and calls the callback once; closemessage is still called to
    // bring the stack back to full1.
    runmessageanswer();
    EXPECT_EQ(ismessageshowing(), 0);
    EXPECT_EQ(answered, 1);
    closemessage();
    EXPECT_EQ(stack(), "full1");

    // The same call picks its screen by mode: message 1 opened feflow10 in mode 1 and opens mesg
    // in mode 2, where message 6 opens tmflag.
    setfemodefortests(2);
    showmessage(6, "flag");
    EXPECT_EQ(gettopscreen()->name, std::string("tmflag"));
    gotoscreen(nullptr);
    showmessage(1, "text");
    EXPECT_EQ(gettopscreen()->name, std::string("mesg"));
}

TEST_F(Screens, ClosingAPopUpOverTheCreditsTellsThem)
{
    gotoscreen("feflow94");
    showmessage(2, "thanks");
    // Cleared after the message is up, so the log holds only what closing does: the pop-up leaves
    // first, then the credits get their message.
    seen.clear();
    closemessage();
    EXPECT_EQ(stack(), "feflow94");
    EXPECT_EQ(seen, std::vector<std::string>({"leave feflow10", "msg feflow94 1003"}));
}

TEST_F(Screens, TheSessionRoomIsOnTopOrUnderAPopUp)
{
    gotoscreen("feflow03");
    EXPECT_EQ(insessionroom(), 1);
    gotoscreen("pop1");
    EXPECT_EQ(insessionroom(), 1);
    // With a second pop-up the room lies third from the top, which no longer counts.
    gotoscreen("pop1");
    EXPECT_EQ(insessionroom(), 0);
    gotoscreen("full1");
    EXPECT_EQ(insessionroom(), 0);
}

TEST_F(Screens, RestartingAGameTypeCleansUpOpensThenSetsTheType)
{
    static int cleanups;
    auto cleanup = [] { cleanups++; };
    getliveoptions()->bytes[95] = 5;
    // The game type is 4 before each command, so a 4 in the last column means it was left alone.
    // Command 3, for example, cleans up once, resets the side cursors once, opens feflow11 and
    // ends with type 2, while command 30 opens feflow95 and changes nothing else.
    const struct {
        int command;
        const char* screen;   // null: nothing opens
        int cleaned;
        int resets;
        int type;
    } cases[] = {
        {2, "feflow06", 1, 0, -1}, {3, "feflow11", 1, 1, 2}, {7, "feflow90", 1, 1, 9},
        {8, "feflow04", 1, 0, -1}, {9, nullptr, 0, 0, 4},    {30, "feflow95", 0, 0, 4}, {12, nullptr, 0, 0, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        gotoscreen("full1");
        gametype = 4;
        cleanups = 0;
        setsidecursorsfortests(0, 0);
        seen.clear();
        restartgametype(cleanup, c.command);
        EXPECT_EQ(cleanups, c.cleaned);
        EXPECT_EQ(getsidecursorresets(), c.resets);
        EXPECT_EQ(gametype, c.type);
        if (c.screen) {
            EXPECT_EQ(stack(), c.screen);
            // the screen enters before the game type changes
            EXPECT_EQ(seen.back(), std::string("enter ") + c.screen + " type 4");
        } else {
            // Commands without a screen leave the starting one in place.
            EXPECT_EQ(stack(), "full1");
        }
    }
    EXPECT_EQ(getclassiccount(), 5);

    // With a link session the link screens do not open (the session set
    // after the last screen change: a change is a barrier across machines).
    gotoscreen("full1");
    // Only the address matters here: a non-null pointer means there is a session. It must be taken
    // back before this variable goes out of scope.
    int session = 0;
    setnetsession(&session);
    restartgametype(cleanup, 8);
    EXPECT_EQ(stack(), "full1");
    setnetsession(nullptr);
    getliveoptions()->bytes[95] = 0;
}

TEST_F(Screens, QuittingFromAScreenEndsTheRunWhenThisMachineDrivesTheMenus)
{
    quitfromscreen();
    EXPECT_EQ(runstate, RUNSTATE_QUIT);
}

TEST_F(Screens, TheFirstScreenFollowsTheReturnReason)
{
    // A competition record in the state each case names; it keeps no
    // history, so there is no result to take into it.
    auto made = std::make_unique<Competition>();
    CompetitionView& view = getcompetitionview();
    // In the rows for reason 5, format 2 picks the screen by code, but a pending flag overrides
    // it: code 43 gives feflow24, or feflow35 when pending is 1. A row that ends in full1 expects
    // nothing to open, since full1 is where every case starts.
    const struct {
        int reason;
        int format, pending, code, done;
        const char* screens;   // the stack after, then what was entered
    } cases[] = {
        {0, 0, 0, 0, 0, "feflow00"},  {1, 0, 0, 0, 0, "feflow06"},  {3, 0, 0, 0, 0, "feflow06"},
        {4, 0, 0, 0, 0, "full1"},     {5, 1, 0, 0, 0, "feflow35"},  {5, 2, 1, 43, 0, "feflow35"},
        {5, 2, 0, 43, 0, "feflow24"}, {5, 2, 0, 44, 0, "feflow23"}, {5, 2, 0, 45, 0, "feflow25"},
        {5, 2, 0, 46, 0, "feflow21"}, {5, 2, 0, 47, 1, "feflow27"}, {5, 2, 0, 48, 0, "full1"},
        {5, 3, 0, 43, 0, "full1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.reason) + " " + std::to_string(c.code));
        gotoscreen("full1");
        // Cleared for each case, so fields set by the row before cannot steer this one.
        std::memset(made.get(), 0, sizeof(Competition));
        made->phasekind = uint8_t(c.format);
        made->paused = uint32_t(c.pending);
        made->stage0.groups[0].tielevel = uint8_t(c.code);
        made->stage0.complete = uint32_t(c.done);
        view.competition = made.get();
        view.stage = &made->stage0;
        setreturnreason(c.reason);
        reenterfrontend();
        EXPECT_EQ(stack(), c.screens);
        // The reason is used up by re-entering, even when no screen opened for it.
        EXPECT_EQ(getreturnreason(), 0);
        runstate = RUNSTATE_STAY;
    }
    // The view still points into the record, which is freed when this test returns.
    clearcompetitionview();
}

TEST_F(Screens, AClassicMatchWonUnlocksTheNext)
{
    // The next match opens only when the one played is the newest unlocked: with 2 unlocked,
    // winning match 2 gives 3, but winning match 1 leaves 2. The winning side must have a cursor,
    // so 3-1 counts with left set, 1-3 with right set, and 3-1 with neither does not. A 1-1 draw
    // counts only with cursors on both sides. At 8 the number stops growing.
    const struct {
        int unlocked, played, own, other, left, right;
        int after;
    } cases[] = {
        {2, 2, 3, 1, 1, 0, 3}, {2, 1, 3, 1, 1, 0, 2}, {2, 2, 1, 1, 1, 0, 2},
        {2, 2, 1, 1, 1, 1, 3}, {2, 2, 3, 1, 0, 0, 2}, {8, 8, 3, 1, 1, 0, 8},
        {2, 2, 1, 3, 0, 1, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.unlocked * 10 + c.played);
        getliveoptions()->bytes[95] = uint8_t(c.unlocked);
        setplayedclassic(c.played);
        setsidecursorsfortests(c.left, c.right);
        setplayedmatchfortests(c.own, c.other, -1, 0, 0);
        setreturnreason(9);
        reenterfrontend();
        EXPECT_EQ(getliveoptions()->bytes[95], c.after);
        EXPECT_EQ(getsidecursorresets(), 1);
        EXPECT_EQ(stack(), "feflow90");
        runstate = RUNSTATE_STAY;
    }
    // The options and the played match belong to the process, so they are put back for the tests
    // that follow.
    getliveoptions()->bytes[95] = 0;
    setplayedclassic(0);
    setplayedmatchfortests(0, 0, -1, 0, 0);
}

TEST_F(Screens, InTheMatchMenusOnlyPracticeAndShootOutsOpenNothing)
{
    setfemodefortests(2);
    for (int type : {0, 10, 12, 2}) {
        SCOPED_TRACE(type);
        // The stack must be empty before each type, or the screen opened for type 0 would still be
        // there when type 10 is expected to open nothing.
        closeallscreens();
        gametype = type;
        reenterfrontend();
        EXPECT_EQ(stack(), type == 10 || type == 12 ? "" : "feflow17");
    }
}

TEST_F(Screens, TicksReachTheTopScreenOrTheWalkedStack)
{
    // Static because the handler is a plain function pointer: a lambda that captured a local could
    // not be stored in it.
    static int ticks;
    ticks = 0;
    for (int i = 0; i < count; i++)
        screens[i].tick = [](ScreenRecord*) { ticks++; };
    gotoscreen("full1");
    gotoscreen("pop1");
    tickscreens();
    // One tick with two screens stacked: full1 under the pop-up gets none.
    EXPECT_EQ(ticks, 1);
    getstackedscreen(0)->tickenabled = 0;
    tickscreens();
    EXPECT_EQ(ticks, 1);
    getstackedscreen(0)->tickenabled = 1;
    setfemodefortests(2);
    tickscreens();   // the handler of the top only, the updates of the walked screens
    EXPECT_EQ(ticks, 2);
}

TEST_F(Screens, OnlyAltTabIsEverLetThroughAndALostFocusSwitchesAway)
{
    // The switched-away flag is process-wide, so it is cleared before anything is checked.
    onreactivate();
    // The arguments are the scan codes of the held modifier and of the key pressed with it; an
    // answer of 1 means the key is kept from the system.
    EXPECT_EQ(keyhookfilter(0x38, 0x01), 1);   // Alt+Esc
    EXPECT_EQ(keyhookfilter(0x1D, 0x01), 1);   // Ctrl+Esc
    int session = 0;
    setnetsession(&session);
    EXPECT_EQ(keyhookfilter(0x38, 0x0F), 1);   // never during a link session
    setnetsession(nullptr);
    EXPECT_EQ(isswitchedaway(), 0);
    onfocuslost();
    EXPECT_EQ(isswitchedaway(), 1);
    onreactivate();
    EXPECT_EQ(isswitchedaway(), 0);
}

}  // namespace
