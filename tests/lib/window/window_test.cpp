/*
 * Opens windows through the library and checks what its window thread does with posted messages,
 * injected input, resizing and close requests. The test's thread sends something and then polls
 * with waitfortasks, which also runs the system tasks, until displayrecord, the key state or a
 * handler's counter shows the effect. Cases that end the program run as death tests in a child
 * process, judged by exit status and stderr. The last test starts an X server of its own and
 * checks the window's pixels in screen dumps.
 */
#include "lib/window/window.h"

#include <atomic>
#include <csignal>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "lib/window/instancedir.h"

#include "lib/core/systask.h"
#include "os/files.h"
#include "os/input.h"
#include "os/thread.h"
#include "os/waitfor.h"
#include "lib/core/fatal.h"
#include "lib/window/input.h"
#include "lib/core/threads.h"
#include "lib/core/timer.h"

namespace {

// Waiting runs the system tasks, as the main thread's waits do.
template <class Pred>
bool waitfortasks(Pred pred)
{
    // The predicate is polled with runsystemtasks in between, since work meant for the main thread
    // gets done in that call. The result is false when the wait runs out, so callers assert on it.
    return waitfor(pred, [] { runsystemtasks(0); });
}

class MainWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        initthreads();
        // This style starts the test program afresh for the child and runs the test again up to
        // the death statement, instead of continuing in a fork of a process that has threads.
        GTEST_FLAG_SET(death_test_style, "threadsafe");
    }
    void TearDown() override
    {
        // Must come before the close: closemainwindow treats a set activate function as audio
        // still running and ends the program.
        setactivatefunc(nullptr);
        closemainwindow();
        EXPECT_EQ(displayrecord.window.load(), 0u);
    }
};

// Written on the window thread and read by the test, hence atomic like the two below.
std::atomic<uint32_t> handlerthread{0};
std::atomic<int> handlerruns{0};
std::atomic<uintptr_t> handlerfirst{0};
// Stores what it saw first and raises handlerruns last, so a test that sees the count may read the
// other values.
int modehandler(DisplayRecord* display, WindowHandle window, uint32_t message, uintptr_t first, intptr_t,
                intptr_t* result)
{
    EXPECT_EQ(display, &displayrecord);
    EXPECT_EQ(window, displayrecord.window.load());
    EXPECT_EQ(message, WINMSG_DISPLAYMODE);
    handlerthread.store(os::currentthreadid());
    handlerfirst.store(first);
    *result = 7;
    handlerruns.fetch_add(1);
    return 1;
}

// A message sent from the main thread is handled on the window thread, so the test has to wait for
// it and compares the thread ids afterwards.
TEST_F(MainWindow, PostedMessageRunsItsHandlerOnTheWindowThread)
{
    const WindowHandle w = openmainwindow(320, 240, 0);
    // A new window gives a handle above 1; the value 1 means that an existing window was resized.
    ASSERT_GT(w, 1u);
    EXPECT_EQ(displayrecord.window.load(), w);
    EXPECT_EQ(iswindowactive(), 1);
    EXPECT_EQ(displayrecord.width.load(), 320);
    ASSERT_EQ(setwinhandler(WINMSG_DISPLAYMODE, modehandler), 1);
    ASSERT_EQ(sendwinmessage(WINMSG_DISPLAYMODE, 0, 55, 0), 1);
    ASSERT_TRUE(waitfortasks([] { return handlerruns.load() == 1; }));
    EXPECT_NE(handlerthread.load(), os::currentthreadid());
    EXPECT_EQ(handlerfirst.load(), 55u);
    // Setting a null handler removes the entry, after which the lookup gives null.
    EXPECT_EQ(setwinhandler(WINMSG_DISPLAYMODE, nullptr), 1);
    EXPECT_EQ(getwinhandler(WINMSG_DISPLAYMODE), nullptr);
}

// Does nothing; the table test needs it just for its address.
int dummyhandler(DisplayRecord*, WindowHandle, uint32_t, uintptr_t, intptr_t, intptr_t*)
{
    return 0;
}

// Fills the table until it refuses, then checks that a full table still allows replacing and that
// removing an entry makes room for another.
TEST_F(MainWindow, HandlerTableHoldsAtMost128Messages)
{
    ASSERT_GT(openmainwindow(160, 120, 0), 1u);
    EXPECT_EQ(setwinhandler(90000, nullptr), 0);   // removing an unknown message
    std::vector<uint32_t> added;
    for (uint32_t m = 50000; setwinhandler(m, dummyhandler); m += 3) {
        added.push_back(m);
        // Stops the loop if the table never refuses. With 26 entries taken, 102 are expected here,
        // the last being message 50303.
        ASSERT_LT(added.size(), 200u);
    }
    // The table is full now: the window's own 26 and ours.
    EXPECT_EQ(added.size() + 26, static_cast<size_t>(MAXWINHANDLERS));
    EXPECT_EQ(setwinhandler(40000, dummyhandler), 0);                  // the 129th
    EXPECT_EQ(setwinhandler(added[5], modehandler), 1);                // replacing adds nothing
    EXPECT_EQ(getwinhandler(added[5]), modehandler);
    EXPECT_EQ(getwinhandler(os::MSG_ACTIVATE) != nullptr, true);
    // The refused and the replaced entry must not have disturbed the others.
    for (size_t i = 0; i < added.size(); i++) {
        if (i != 5) {
            EXPECT_EQ(getwinhandler(added[i]), dummyhandler) << added[i];
        }
    }
    // Frees one place, which the message refused above now gets.
    EXPECT_EQ(setwinhandler(added[0], nullptr), 1);
    EXPECT_EQ(setwinhandler(40000, dummyhandler), 1);
    EXPECT_EQ(getwinhandler(40000), dummyhandler);
    EXPECT_EQ(setwinhandler(40000, nullptr), 1);
    // Takes the test's messages out again. The first is gone already, and that refusal is ignored.
    for (uint32_t m : added)
        setwinhandler(m, nullptr);
}

std::vector<int> activations;
std::atomic<int> activationcount{0};
// Stores the value before raising the count, so a wait for the count finds the vector filled.
void recordactivation(int active)
{
    activations.push_back(active);
    activationcount.fetch_add(1);
}

// Losing the focus must release held keys, since their key-up would go to another window.
TEST_F(MainWindow, FocusLossClearsKeysAndTellsTheActivateFunction)
{
    activations.clear();
    activationcount.store(0);
    ASSERT_GT(openmainwindow(160, 120, 0), 1u);
    setactivatefunc(recordactivation);
    os::InputEvent key{os::InputEvent::keydown};
    key.scan = 30;
    os::injectinput(key);
    // The key has to be seen as held before the focus goes; otherwise its later state of 0 would
    // prove nothing.
    ASSERT_TRUE(waitfortasks([] { return getkeystate(30) == 1; }));
    os::injectinput(os::InputEvent{os::InputEvent::focuslost});
    ASSERT_TRUE(waitfortasks([] { return activationcount.load() == 1; }));
    EXPECT_EQ(getkeystate(30), 0);
    EXPECT_EQ(displayrecord.active.load(), 0);
    EXPECT_EQ(iswindowactive(), 0);
    os::injectinput(os::InputEvent{os::InputEvent::focusgained});
    ASSERT_TRUE(waitfortasks([] { return activationcount.load() == 2; }));
    // The function gets 0 when the focus is lost and 1 when it returns.
    EXPECT_EQ(activations, (std::vector<int>{0, 1}));
    EXPECT_EQ(iswindowactive(), 1);
}

// Covers the whole way from injected event to getkey, with the window thread delivering both key
// and character messages.
TEST_F(MainWindow, InjectedKeysReachTheRingThroughTheMessageLoop)
{
    ASSERT_GT(openmainwindow(160, 120, 0), 1u);
    resetkeyflag();   // the game runs translated
    setkeyhandler(dispatchhotkey);
    flushkeys();
    struct Step {
        int scan;
        bool extended;
        bool down;
    };
    // Ten events that should give six keys. Tab is pressed while Shift is still down, yet in
    // translated mode it arrives as the character '\t' and not as the raw code 0x8F00.
    const Step steps[] = {
        {30, false, true}, {30, false, false},          // a
        {42, false, true}, {30, false, true}, {30, false, false}, {15, false, true}, {42, false, false},  // A, tab
        {87, false, true},                              // F11
        {0x48, true, true},                             // Up
        {0x49, false, true},                            // keypad 9 (NumLock is off)
    };
    for (const Step& s : steps) {
        os::InputEvent e{s.down ? os::InputEvent::keydown : os::InputEvent::keyup};
        e.scan = s.scan;
        e.extended = s.extended;
        os::injectinput(e);
    }
    std::vector<int> keys;
    // The keys may arrive over several polls, so they are collected across them. The inner loop
    // reads all that is there, and a surplus key would show in the comparison.
    ASSERT_TRUE(waitfortasks([&] {
        while (const int k = getkey())
            keys.push_back(k);
        return keys.size() >= 6;
    }));
    EXPECT_EQ(keys, (std::vector<int>{'a', 'A', '\t', 0x8700, 0x4800, 0x4900}));
}

// A window of the same kind is kept and resized, while a change between windowed and full screen
// destroys it and gives a new handle.
TEST_F(MainWindow, SameKindOnlyResizesAndASwitchMakesANewWindow)
{
    const WindowHandle first = openmainwindow(320, 240, 0);
    ASSERT_GT(first, 1u);
    EXPECT_EQ(openmainwindow(400, 300, 0), 1u);
    EXPECT_EQ(displayrecord.window.load(), first);
    EXPECT_EQ(displayrecord.width.load(), 400);
    int sw, sh;
    os::screensize(sw, sh);
    // A window is centred on the screen; in full screen its left edge is at 0.
    EXPECT_EQ(displayrecord.windowx.load(), (sw - 400) / 2);

    const WindowHandle full = openmainwindow(320, 240, 1);
    ASSERT_GT(full, 1u);
    EXPECT_NE(full, first);
    EXPECT_FALSE(os::windowexists(first));
    EXPECT_EQ(displayrecord.fullscreen.load(), 1);
    EXPECT_EQ(displayrecord.windowx.load(), 0);
    const WindowHandle back = openmainwindow(320, 240, 0);
    EXPECT_GT(back, 1u);
    EXPECT_NE(back, full);
    EXPECT_EQ(displayrecord.fullscreen.load(), 0);
}

// Stands in for the message box: it copies the text to stderr, where the death test looks for it,
// and answers OK so that nobody has to click.
int answerbox(const char* text, const char*, uint32_t)
{
    std::fputs(text, stderr);
    return os::MB_PRESSED_OK;
}

// Its being set is what counts as running audio; it is never expected to do anything.
void noaudio(int) {}

TEST_F(MainWindow, ClosingWhileAudioRunsIsFatal)
{
    EXPECT_EXIT(
        {
            os::setmessageboxhook(answerbox);
            openmainwindow(160, 120, 0);
            setactivatefunc(noaudio);
            closemainwindow();
        },
        ::testing::ExitedWithCode(FATAL_EXITSTATUS), "closemainwindow - YOU MUST SHUT DOWN AUDIO FIRST.  CALL SNDrestore\\(\\)");
}

// Reports which thread runs the exit list, as the child's stderr is all the parent can see of it.
void exitonmain()
{
    std::fputs(iscurrentthread(THREAD_MAIN) ? "exit list on the main thread\n" : "exit list elsewhere\n", stderr);
}

TEST_F(MainWindow, CloseRequestEndsTheProgramOnTheMainThread)
{
    // The pattern is anchored at both ends, so the line must appear once and alone: an exit list
    // run twice, or on another thread, fails.
    EXPECT_EXIT(
        {
            addexitfunction(exitonmain);
            inittimer(100);
            openmainwindow(160, 120, 0);
            os::injectinput(os::InputEvent{os::InputEvent::closerequest});
            for (;;) {
                // The loop has no way out of its own. The request comes in on the window side, and
                // the main thread has to keep running system tasks for the program to end there.
                runsystemtasks(0);
                os::sleep(1);
            }
        },
        ::testing::ExitedWithCode(0), "^exit list on the main thread\n$");
}

// Ctrl+C and kill take the same way as a close request. The loop gives up
// after a generous bound: a program that ignores the signal runs on.
TEST_F(MainWindow, TerminationSignalsEndTheProgramOnTheMainThread)
{
    for (const int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal);
        // The predicate is never true, so the wait does nothing but run system tasks until the
        // signal ends the child. Status 3 means that the signal had no effect.
        EXPECT_EXIT(
            {
                addexitfunction(exitonmain);
                inittimer(100);
                openmainwindow(160, 120, 0);
                std::raise(signal);
                waitfortasks([] { return false; });
                std::_Exit(3);
            },
            ::testing::ExitedWithCode(0), "^exit list on the main thread\n$");
    }
}

}

// ---- on a real display --------------------------------------------------------------

#include <filesystem>
#include <fstream>

#include "os/tempdir.h"
#include "xwd.h"
#include "streamrest.h"

namespace {


// Waits for an X condition checked by running a command, with a bound that
// holds on a loaded machine (an X server and its clients get little time).
template <class Check>
bool xwaitfor(Check check)
{
    // The deadline is looked at after a failed check, so the condition is tried at least once,
    // however slow the command is.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3 * VAROVM_WAIT_SECONDS);
    while (!check()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

// Reads in binary, since the screen dumps are not text.
std::string readwhole(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return streamrest<std::string>(in);
}

// The parent starts and stops the X server; the child opens the window, takes the dumps and
// reports by its exit status: 4 no window, 5 wrong video driver, 6 never drawn, 7 wrong place on
// the screen.
TEST(RealDisplay, MainWindowShowsOnAnXServer)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    if (std::system("command -v Xvfb >/dev/null 2>&1 && command -v xwd >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "Xvfb or xwd is not installed";
    // One display number and one directory for the test and its child.
    const std::string token = instancedir("x");
    // Gives a number from 100 to 899. The child runs this line too and must reach the same one,
    // which it does because instancedir passes its token on through the environment.
    const int number = 100 + static_cast<int>(std::hash<std::string>()(token) % 800);
    const std::string display = ":" + std::to_string(number);
    const std::string dir = (std::filesystem::temp_directory_path() / ("varovm-xvfb-" + std::to_string(number))).string();
    // The child skips this part, or it would start a second server on the same display.
    if (!::testing::internal::InDeathTestChild()) {
        std::filesystem::create_directories(dir);
        // The server runs in the background with a white root, which the pixel checks rely on. Its
        // process id goes into a file for the kill at the end.
        const std::string start = "Xvfb " + display + " -screen 0 800x600x24 -wr -nolisten tcp >/dev/null 2>&1 & echo $! > " +
                                  dir + "/pid";
        ASSERT_EQ(std::system(start.c_str()), 0);
        // The server is up once a client can talk to it.
        const std::string ask = "xwd -root -silent -display " + display + " > /dev/null 2>&1";
        ASSERT_TRUE(xwaitfor([&] { return std::system(ask.c_str()) == 0; })) << "Xvfb did not start";
    }
    EXPECT_EXIT(
        {
            setenv("DISPLAY", display.c_str(), 1);
            setenv("SDL_VIDEODRIVER", "x11", 1);
            initthreads();
            if (openmainwindow(320, 240, 0) <= 1)
                std::_Exit(4);
            if (std::string(os::videodriver()) != "x11")
                std::_Exit(5);
            // First the window itself: xwd dumps a window by its title only
            // once the server has it mapped and viewable; its client area is
            // cleared to black once drawn.
            const std::string title = windowclassname();
            const std::string mine = "xwd -silent -display " + display + " -name '" + title + "' > " + dir + "/window 2>/dev/null";
            int64_t drawn = -2;
            const bool mapped = xwaitfor([&] {
                // A failing command means that no such window is viewable yet, so it counts as not
                // ready and is tried again.
                if (std::system(mine.c_str()) != 0)
                    return false;
                // The point (160, 120) is the middle of the 320 by 240 client area. The value -2
                // set before the loop stays if no dump was ever taken.
                drawn = dumppixel(readwhole(dir + "/window"), 160, 120);
                return drawn == 0;
            });
            if (!mapped) {
                std::fprintf(stderr, "the window was never mapped and drawn (centre %lld)\n", static_cast<long long>(drawn));
                std::_Exit(6);
            }
            // Then where it shows: centred, the white root around it.
            // (One name a line: the death-test macro splits its argument at commas.)
            const std::string shot = "xwd -root -silent -display " + display + " > " + dir + "/shot";
            int64_t inside = -2;
            int64_t corner = -2;
            int64_t beside = -2;
            int shots = 0;
            const bool shown = xwaitfor([&] {
                if (std::system(shot.c_str()) != 0)
                    return false;
                shots++;
                const std::string dump = readwhole(dir + "/shot");
                // Centred on 800 by 600, the client area covers x 240 to 559 and y 180 to 419. So
                // (400, 300) is its middle and must be black, while (235, 300) lies five pixels to
                // its left and must show the white root, as the corner does.
                inside = dumppixel(dump, 400, 300);
                corner = dumppixel(dump, 5, 5);
                beside = dumppixel(dump, 235, 300);
                return inside == 0 && corner == 0xFFFFFF && beside == 0xFFFFFF;
            });
            // What the screen last showed, for the report of a failure.
            if (!shown)
                std::fprintf(stderr, "%d shots; last: inside %lld, corner %lld, beside %lld\n", shots,
                             static_cast<long long>(inside), static_cast<long long>(corner), static_cast<long long>(beside));
            std::_Exit(shown ? 0 : 7);
        },
        ::testing::ExitedWithCode(0), "");
    // Only the parent cleans up, and it does so after the child has ended and no longer needs the
    // server or the dumps.
    if (!::testing::internal::InDeathTestChild()) {
        const std::string stop = "kill $(cat " + dir + "/pid)";
        EXPECT_EQ(std::system(stop.c_str()), 0);
        std::filesystem::remove_all(dir);
    }
}

}
