/*
 * Runs the whole front end inside the test process and drives it as a player would. SetUp brings
 * up files, window, display, input, database, links and options before entering the front end, and
 * TearDown takes them down again. In between, the input helpers inject an event, wait until the
 * window side has taken it, and then run turns so that the links carry the controls to the
 * screens. The readers look only at the engine's current records. Most of this state belongs to
 * the process and not to the rig, so SetUp also resets what an earlier test may have left.
 */
#include "screenrig.h"

#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "db/database.h"
#include "fe/engine/feentry.h"
#include "fe/engine/festrings.h"
#include "fe/engine/headless.h"
#include "fe/engine/objectcore.h"
#include "fe/engine/screens.h"
#include "fe/frontend.h"
#include "fe/gametype.h"
#include "fe/objects/animation.h"
#include "fe/objects/buttons.h"
#include "fe/objects/fadetext.h"
#include "fe/objects/label.h"
#include "fe/screens/matchsettings.h"
#include "fe/screens/sidecursors.h"
#include "lib/core/threads.h"
#include "lib/core/timer.h"
#include "lib/io/files.h"
#include "lib/window/input.h"
#include "lib/window/window.h"
#include "link/linkplay.h"
#include "link/netlink.h"
#include "os/files.h"
#include "os/input.h"
#include "os/waitfor.h"
#include "shell/paths.h"
#include "lib/core/systask.h"
#include "shell/controllers.h"
#include "shell/langstrings.h"
#include "shell/loader.h"
#include "shell/paths.h"
#include "fe/options.h"
#include "testarena.h"

namespace screenrig {

namespace {

// A scan code no table knows: once the window thread has seen it go down and
// up, everything injected before it has arrived.
constexpr int BARRIER = 100;

// The system tasks run as the wait's own step, so work the window leaves for this thread still
// gets done while the test waits here.
template <class Pred>
bool waitwindow(Pred pred)
{
    return waitfor(pred, [] { runsystemtasks(0); });
}

// A failed ASSERT returns from this function only; the caller carries on with the failure
// recorded.
void inject(const os::InputEvent& e)
{
    ASSERT_TRUE(os::injectinput(e));
}

// Both halves are waited for. If the barrier key stayed down, the next settle would find its state
// already 1 and return before its own events had arrived.
void settle()
{
    os::InputEvent e{os::InputEvent::keydown};
    e.scan = BARRIER;
    inject(e);
    ASSERT_TRUE(waitwindow([] { return getkeystate(BARRIER) == 1; }));
    e.kind = os::InputEvent::keyup;
    inject(e);
    ASSERT_TRUE(waitwindow([] { return getkeystate(BARRIER) == 0; }));
}

// On return the window side has the event, but no screen has seen it yet: that takes a turn.
void pointer(os::InputEvent::Kind kind, int x, int y)
{
    os::InputEvent e{kind};
    e.x = x;
    e.y = y;
    inject(e);
    settle();
}

}  // namespace

void Rig::SetUp()
{
    ASSERT_TRUE(testarenaup());
    tree = VAROVM_GAME_DIR;
    if (privateuser) {
        // The process id keeps parallel test processes apart and the counter keeps rigs within one
        // process apart. A tree left by an earlier process with the same id is removed first.
        static int trees;
        tree = (std::filesystem::temp_directory_path() /
                ("varovm-rig-" + std::to_string(getpid()) + "-" + std::to_string(++trees)))
                   .string();
        std::filesystem::remove_all(tree);
        std::filesystem::create_directories(tree + "/user");
        for (const auto& e : std::filesystem::directory_iterator(VAROVM_GAME_DIR)) {
            std::string name = e.path().filename().string();
            for (char& ch : name)
                ch = char(std::tolower(static_cast<unsigned char>(ch)));
            // Compared in lower case, so "USER" or "User" is left out too. A link to it would send
            // the player's files into the install tree.
            if (name != "user")
                std::filesystem::create_symlink(e.path(), tree + "/" + e.path().filename().string());
        }
    }
    os::setinstalldir(tree.c_str());
    libreporterrors = 1;
    initthreads();
    ASSERT_EQ(initfiles(), 1);
    setfilechecktable(nullptr, 0);
    setgameloaderhooks(nullptr);
    initpaths();
    ASSERT_GT(openmainwindow(640, 480, 0), 1u);
    ASSERT_TRUE(display.open(16));
    resetkeyflag();
    setkeyhandler(dispatchhotkey);
    flushkeys();
    initcontrollers();
    initsidecursors();
    initlanguagestrings();
    // A database of its own: a fuzz run before this test in the process
    // leaves the sample attached for its next input.
    dbfreeall();
    dbfreestats();
    ASSERT_GT(dbcreatepools(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0), 0u);
    ASSERT_EQ(initnetlinks(), 1);
    loadoptions();
    gametype = 0;
    runstate = RUNSTATE_STAY;
    // A stay starts at the main menu: a screen the last test left on may
    // have set the reason for coming back after a match.
    setreturnreason(0);
    // And as the process's first: the settings screen picks its stadium
    // on the first entry only, which another test may have made.
    resetsettingsfirstentry();
    // With the return reason at 0, reenterfrontend is what opens the first screen; the two turns
    // after it let that screen tick and draw before the test body starts.
    enterfrontend(1);
    reenterfrontend();
    turns(2);
}

void Rig::TearDown()
{
    // The pointer where the window first had it: the mouse state outlives
    // the window, and the next test reads it.
    pointer(os::InputEvent::mouseup, 0, 0);
    pointer(os::InputEvent::mousemove, 0, 0);
    flushkeys();
    leavefrontend();
    freenetlinks();
    freesidecursors();
    freecontrollers();
    dbfreeall();
    freelanguagestrings();
    display.close();
    closemainwindow();
    shutfiletable();
    os::setinstalldir("");
    runstate = RUNSTATE_STAY;
    if (privateuser) {
        // remove_all deletes the links themselves and does not follow them, so the install tree's
        // data stay. The error_code form does not throw, so a file still held open cannot fail the
        // test here.
        std::error_code e;
        std::filesystem::remove_all(tree, e);
    }
}

// The links decide how many frames are ready, so one turn may tick the screens several times or
// not at all, but it draws once.
void Rig::turn()
{
    sendlinkcontrols();
    while (receivelinkcontrols()) {
        dispatchfeinput();
        tickscreens();
    }
    drawfrontend();
}

void Rig::turns(int n)
{
    for (int i = 0; i < n; i++)
        turn();
}

// The pointer starts at the left edge, or at 639 when x is 0, so the second move is a real one: a
// click at x 320 comes from 0, a click at x 0 from 639. Turns between press and release keep the
// two from reaching the screens in the same frame.
void Rig::click(int x, int y)
{
    // From elsewhere, so that the object under the pointer is found anew.
    pointer(os::InputEvent::mousemove, x > 0 ? 0 : 639, y);
    turn();
    pointer(os::InputEvent::mousemove, x, y);
    turns(2);
    pointer(os::InputEvent::mousedown, x, y);
    turns(2);
    pointer(os::InputEvent::mouseup, x, y);
    // A button reports its choice some link ticks after the release.
    turns(8);
}

// The button stays down on return, so a test pairs this with release.
void Rig::hold(int x, int y)
{
    pointer(os::InputEvent::mousemove, x, y);
    turns(2);
    pointer(os::InputEvent::mousedown, x, y);
    turns(2);
}

void Rig::dragto(int x, int y)
{
    pointer(os::InputEvent::mousemove, x, y);
    turn();
}

void Rig::release(int x, int y)
{
    pointer(os::InputEvent::mouseup, x, y);
    turns(2);
}

void Rig::press(const char* name)
{
    const LayoutObject* o = object(name);
    ASSERT_NE(o, nullptr) << "no object " << name << " on " << top();
    click(o->x + o->width / 2, o->y + o->height / 2);
}

// Gives up quietly after 20 turns without the pop-up, so a test that needs the question must check
// for it separately.
void Rig::answeryes()
{
    for (int i = 0; i < 20 && top() != "feflow37"; i++)
        turn();
    if (top() == "feflow37")
        press("yes");
}

void Rig::keydown(int scan, bool extended)
{
    os::InputEvent e{os::InputEvent::keydown};
    e.scan = scan;
    e.extended = extended;
    inject(e);
    settle();
    turn();
}

void Rig::keyup(int scan, bool extended)
{
    os::InputEvent e{os::InputEvent::keyup};
    e.scan = scan;
    e.extended = extended;
    inject(e);
    settle();
    turn();
}

void Rig::key(int scan, bool extended)
{
    keydown(scan, extended);
    keyup(scan, extended);
    turns(2);
}

// Takes no turn: the screens notice the new time when the test next runs one.
void Rig::advanceticks(uint32_t ticks)
{
    timerticks.fetch_add(ticks);
}

ScreenRecord* Rig::topscreen() const
{
    return gettopscreen();
}

std::string Rig::top() const
{
    const ScreenRecord* s = gettopscreen();
    return s ? s->name : "";
}

LayoutObject* Rig::object(const char* name) const
{
    return gettopscreen() ? findfeobject(gettopscreen(), makefourcc(name)) : nullptr;
}

// Looks the screen up by name and not on the stack, so it also reaches objects of a screen that is
// not open.
LayoutObject* Rig::object(const char* screen, const char* name) const
{
    ScreenRecord* s = findscreen(screen);
    return s ? findfeobject(s, makefourcc(name)) : nullptr;
}

// The two markers keep a missing object and an object without text apart in a failed comparison.
std::string Rig::text(const char* name) const
{
    const LayoutObject* o = object(name);
    if (!o)
        return "<none>";
    std::string text;
    return getfeobjecttext(o, text) ? text : "<not a text>";
}

uint8_t Rig::state(const char* name) const
{
    const LayoutObject* o = object(name);
    return o ? o->state : 0;
}

// A missing object has state 0 and so counts as not hidden; check object() first where that
// matters.
bool Rig::hidden(const char* name) const
{
    return (state(name) & OBJSTATE_HIDDEN) != 0;
}

// The type is checked before the cast because other objects do not have the animation's fields.
int Rig::frame(const char* name) const
{
    const LayoutObject* o = object(name);
    if (!o || o->type != ANIMATION_TYPE)
        return -1;
    return reinterpret_cast<const AnimationObject*>(o)->frame;
}

int Rig::sequence(const char* name) const
{
    const LayoutObject* o = object(name);
    if (!o || o->type != ANIMATION_TYPE)
        return -1;
    return reinterpret_cast<const AnimationObject*>(o)->current;
}

Rig::Place Rig::place(const char* name) const
{
    const LayoutObject* o = object(name);
    if (!o)
        return {-1, -1, -1, -1};
    return {o->x, o->y, o->width, o->height};
}

uint8_t Rig::option(int byte) const
{
    return getliveoptions()->bytes[byte];
}

// Changes the live options directly, so the value lasts beyond this call for the whole process,
// until something loads or sets the options again.
void Rig::setoption(int byte, uint8_t value) const
{
    getliveoptions()->bytes[byte] = value;
}

void Rig::useedition(int n) const
{
    ASSERT_TRUE(privateuser) << "the edition is written into the rig's own tree";
    std::FILE* f = std::fopen((tree + "/INSTALL.SKU").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    // Split by shifts, so the order does not depend on the machine: 258 is written as 2, 1, 0, 0.
    const uint8_t bytes[4] = {uint8_t(n), uint8_t(n >> 8), uint8_t(n >> 16), uint8_t(n >> 24)};
    std::fwrite(bytes, 1, sizeof bytes, f);
    // Closed before the read below, since the bytes may still sit in the stream's buffer until
    // then.
    std::fclose(f);
    readinstallsku("");
    ASSERT_EQ(getinstallsku(), n);
}

rig::Frame Rig::shown() const
{
    return rig::MemoryDisplay::pixels16(false);
}

}  // namespace screenrig
