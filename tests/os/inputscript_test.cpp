// VAROVM_INPUT: a script of keys and pointer moves played into the newest
// window. The script is read once a process, so each case runs in a child.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <deque>
#include <mutex>
#include <cstdlib>
#include <thread>
#include <string>
#include <vector>

#include "os/display.h"
#include "os/input.h"
#include "os/waitfor.h"
#include "os/inputscript.h"
#include "os/window.h"
#include "tempdir.h"

namespace {

// Opens a 64 x 48 window on this thread and collects its input messages
// until `enough` says so; false when they do not come within the wait's
// bound. A ticker keeps the loop turning while nothing else comes.
template <class Enough>
bool collect(std::vector<os::WindowMessage>& seen, Enough enough)
{
    const os::WindowHandle w = os::createwindow(os::WindowSpec{"script", 0, 0, 64, 48, false, false});
    if (!w)
        return false;
    std::atomic<bool> stop{false};
    std::thread ticker([&] {
        while (!stop.load()) {
            os::postmessage(w, os::MSG_USER + 1, 0, 0);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });
    const bool done = waitfor([&] {
        os::WindowMessage m;
        if (!os::getmessage(w, m))
            return true;
        if (m.message == os::MSG_KEYDOWN || m.message == os::MSG_KEYUP || m.message == os::MSG_MOUSEMOVE ||
            m.message == os::MSG_LBUTTONDOWN || m.message == os::MSG_LBUTTONUP)
            seen.push_back(m);
        os::defaultmessage(m);
        return enough(seen);
    });
    stop.store(true);
    ticker.join();
    os::destroywindow(w);
    return done && enough(seen);
}

int scanof(const os::WindowMessage& m)
{
    return int((m.second >> 16) & 0xFF);
}

// The child's part: plays the script, checks what came, and ends.
[[noreturn]] void playscript(const std::string& script)
{
    setenv("VAROVM_INPUT", script.c_str(), 1);
    std::vector<os::WindowMessage> seen;
    const bool got = collect(seen, [](const std::vector<os::WindowMessage>& s) { return s.size() >= 11; });
    // move, press, release at the script's point of the 640 x 480 picture
    // (none drawn yet) however small the window, then the keys in order
    const uint32_t kinds[] = {os::MSG_MOUSEMOVE, os::MSG_LBUTTONDOWN, os::MSG_LBUTTONUP, os::MSG_KEYDOWN,
                              os::MSG_KEYUP,     os::MSG_KEYDOWN,     os::MSG_KEYDOWN,   os::MSG_KEYUP,
                              os::MSG_KEYUP,     os::MSG_KEYDOWN,     os::MSG_KEYUP};
    const int scans[] = {0, 0, 0, 0x1E, 0x1E, 0x2A, 0x1E, 0x1E, 0x2A, 0x30, 0x30};
    bool right = got && seen.size() == 11;
    for (size_t i = 0; right && i < 11; i++) {
        right = seen[i].message == kinds[i] && (i < 3 ? seen[i].second == (240 << 16 | 320) : scanof(seen[i]) == scans[i]);
        if (!right)
            std::fprintf(stderr, "message %zu: %u %lx\n", i, seen[i].message, long(seen[i].second));
    }
    std::_Exit(right ? 0 : 1);
}


TEST(InputScript, KeysPointerAndTextTakeTheSystemsWay)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    TempDir dir;
    const std::string script = dir.put("script.txt",
                                       "# a comment, then a quiet screen\n"
                                       "0 settle 30\n"
                                       "+5 click 320 240\n"
                                       "\n"
                                       "+10 key 0x1E\n"
                                       "+0 type Ab\n");
    EXPECT_EXIT(playscript(script), testing::ExitedWithCode(0), "");
}

// The child's part: a display presented again and again until the key after
// the script's waiting step comes. With `changing` each picture differs from
// the one before (a match playing), and the key must come only after 40 new
// ones; without, the same picture is shown (the front end while nothing
// moves), and a settle must end although pictures keep being presented.
[[noreturn]] void presentuntilkey(const std::string& script, bool changing)
{
    setenv("VAROVM_INPUT", script.c_str(), 1);
    const os::WindowHandle w = os::createwindow(os::WindowSpec{"settle", 0, 0, 640, 480, true, false});
    os::DisplayDevice* device = w ? os::createdisplaydevice(nullptr, false) : nullptr;
    if (!device || os::setcooperativelevel(device, w, true, true) != os::DISPLAY_OK ||
        os::setdisplaymode(device, 640, 480, 16, 0) != os::DISPLAY_OK)
        std::_Exit(4);
    os::SurfaceDesc desc{};
    desc.caps = os::SURF_PRIMARY;
    os::Surface* primary = nullptr;
    if (os::createsurface(device, desc, &primary) != os::DISPLAY_OK)
        std::_Exit(4);
    std::atomic<bool> stop{false};
    std::thread ticker([&] {
        while (!stop.load()) {
            os::postmessage(w, os::MSG_USER + 1, 0, 0);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    });
    const uint32_t before = os::newpicturecount();
    uint32_t atkey = 0;
    const bool keyed = waitfor([&] {
        os::WindowMessage m;
        if (!os::getmessage(w, m))
            return true;
        const bool key = m.message == os::MSG_KEYDOWN && scanof(m) == 0x1E;
        os::defaultmessage(m);
        if (changing) {
            uint8_t* bits;
            int32_t pitch;
            if (os::locksurface(primary, true, &bits, &pitch) != os::DISPLAY_OK)
                std::_Exit(4);
            bits[0]++;
            os::unlocksurface(primary);
        }
        os::presentprimary(device);
        if (key)
            atkey = os::newpicturecount() - before;
        return key;
    });
    stop.store(true);
    ticker.join();
    const bool shown = changing ? atkey >= 40 : os::presentcount() > os::newpicturecount() + 5;
    std::_Exit(keyed && shown ? 0 : 1);
}

TEST(InputScript, ASettleEndsOnceThePictureStaysTheSame)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    TempDir dir;
    const std::string script = dir.put("script.txt", "0 settle 100\n+0 key 0x1E\n");
    EXPECT_EXIT(presentuntilkey(script, false), testing::ExitedWithCode(0), "");
}

// However slowly pictures come, the step after "pictures N" waits for them.
TEST(InputScript, APicturesStepWaitsForThatManyNewPictures)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    TempDir dir;
    const std::string script = dir.put("script.txt", "0 pictures 40\n+0 key 0x1E\n");
    EXPECT_EXIT(presentuntilkey(script, true), testing::ExitedWithCode(0), "");
}

// The child's part: the window's owner has a long queue of work asked of it
// (pictures to present faster than it can, on a slow machine), and the
// script's key must come through as a message before that work is done.
[[noreturn]] void keyunderlongwork(const std::string& script)
{
    setenv("VAROVM_INPUT", script.c_str(), 1);
    const os::WindowHandle w = os::createwindow(os::WindowSpec{"busy", 0, 0, 64, 48, false, false});
    if (!w)
        std::_Exit(4);
    constexpr int WORK = 1000;
    std::atomic<int> left{WORK};
    // Asked from another thread: the owner's own asks run at once.
    std::thread([&] {
        for (int i = 0; i < WORK; i++)
            os::runonowner(
                w,
                [](void* count) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                    static_cast<std::atomic<int>*>(count)->fetch_sub(1);
                },
                &left);
    }).join();
    int leftatkey = -1;
    waitfor([&] {
        os::WindowMessage m;
        if (!os::getmessage(w, m))
            return true;
        os::defaultmessage(m);
        if (m.message == os::MSG_KEYDOWN && scanof(m) == 0x1E)
            leftatkey = left.load();
        return leftatkey >= 0;
    });
    std::fprintf(stderr, "work left when the key came: %d\n", leftatkey);
    std::_Exit(leftatkey > WORK / 2 ? 0 : 1);
}

TEST(InputScript, AWindowKeptBusyStillHearsItsInput)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    TempDir dir;
    const std::string script = dir.put("script.txt", "0 key 0x1E\n");
    EXPECT_EXIT(keyunderlongwork(script), testing::ExitedWithCode(0), "");
}

TEST(InputScript, ABadLineEndsTheRunWithStatusTwo)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    TempDir dir;
    const struct {
        const char* line;
        const char* said;
    } cases[] = {
        {"0 jump 1", "line 1: no action \"jump\""},  {"soon key 30", "line 1: a time"},
        {"0 key 0", "key takes one scan code"},      {"0 move 640 10", "640 x 480"},
        {"0 type a{b", "cannot type '\\{'"},        {"0 settle", "settle takes milliseconds"},
        {"-5 press", "line 1: a time"},              {"0 press now", "press takes nothing"},
        {"0 pictures 0", "pictures takes a number"}, {"0 pictures 1000001", "pictures takes a number"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        const std::string script = dir.put("bad.txt", std::string(c.line) + "\n");
        EXPECT_EXIT(
            {
                setenv("VAROVM_INPUT", script.c_str(), 1);
                std::vector<os::WindowMessage> seen;
                collect(seen, [](const std::vector<os::WindowMessage>&) { return false; });
                std::_Exit(3);
            },
            testing::ExitedWithCode(2), c.said);
    }
}

// Times that would run off the clock (or wrap round to now) are refused
// with the line that holds them; nothing of a refused script is played.
TEST(InputScript, TimesPastTheClockAreRefusedNamingTheLine)
{
    struct Case {
        const char* script;
        const char* fault;   // empty: taken
    } cases[] = {
        {"2147483647 settle 2147483647\n", ""},
        {"0 key 30\n2147483648 key 30\n", "s line 2: a time in milliseconds first"},
        {"+9223372036854775807 press\n", "s line 1: a time in milliseconds first"},
        {"0 settle 3000000000\n", "s line 1: settle takes milliseconds"},
        {"0 settle 0x7FFFFFFFFFFFFFFF\n", "s line 1: settle takes milliseconds"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        std::vector<os::InputScriptStep> steps;
        std::string fault;
        const bool taken = os::parseinputscripttext(c.script, "s", steps, fault);
        EXPECT_EQ(taken, !*c.fault);
        if (taken) {
            ASSERT_EQ(steps.size(), 1u);
            EXPECT_EQ(steps[0].ms, 2147483647);
            EXPECT_EQ(steps[0].scan, 2147483647);
        } else {
            EXPECT_EQ(fault, c.fault);
            EXPECT_TRUE(steps.empty());
        }
    }
}


// The steps that wait on the program's screens, read: each takes its
// screen or object and nothing else, a rule an action of one line.
TEST(InputScript, WaitingStepsAreReadOrRefused)
{
    using Step = os::InputScriptStep;
    struct Case {
        const char* line;
        const char* fault;   // empty: taken
    } cases[] = {
        {"0 wait feflow06", ""},
        {"0 wait feflow06 tap 0x1C", ""},
        {"0 wait", "wait takes a screen's name"},
        {"0 wait feflow06 tap", "wait takes one scan code"},
        {"0 wait feflow06 now", "wait takes a screen's name and \"tap SCAN\""},
        {"0 choose yes", ""},
        {"0 choose lstb:12", ""},
        {"0 choose toolong", "choose takes an object's name"},
        {"0 choose lstb:", "choose takes a line number"},
        {"0 choose lstb:-1", "choose takes a line number"},
        {"0 choose lstb:10000", "choose takes a line number"},
        {"0 choose :3", "choose takes an object's name"},
        {"0 read nmb1", ""},
        {"0 read nmb1 nmb2", "read takes an object's name"},
        {"0 on IGMENU key 0x01", ""},
        {"0 on IGMENU", "on takes a screen's name and an action"},
        {"0 on IGMENU jump", "no action \"jump\""},
        {"0 on IGMENU on fe06 key 1", "a rule's action cannot be a rule"},
        {"0 await /tmp/run/go", ""},
        {"0 await  ", "await takes a file's path"},
        {"0 await a\rb", "await takes a file's path"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        std::vector<Step> steps;
        std::string fault;
        const bool taken = os::parseinputscripttext(std::string(c.line) + "\n", "s", steps, fault);
        EXPECT_EQ(taken, !*c.fault);
        if (!taken) {
            EXPECT_NE(fault.find(c.fault), std::string::npos) << fault;
        }
    }
    std::vector<Step> steps;
    std::string fault;
    ASSERT_TRUE(os::parseinputscripttext("10 wait fe06 tap 0x1C\n+5 choose lstb:3\n0 on IGMENU click 1 2\n", "s",
                                         steps, fault));
    ASSERT_EQ(steps.size(), 3u);
    EXPECT_EQ(steps[0].kind, Step::wait);
    EXPECT_EQ(steps[0].name, "fe06");
    EXPECT_EQ(steps[0].scan, 0x1C);
    EXPECT_EQ(steps[1].kind, Step::choose);
    EXPECT_FALSE(steps[1].absolute);
    EXPECT_EQ(steps[1].name, "lstb");
    EXPECT_EQ(steps[1].line, 3);
    EXPECT_EQ(steps[2].kind, Step::rule);
    ASSERT_EQ(steps[2].played.size(), 3u);
    EXPECT_EQ(steps[2].played[0].kind, Step::move);
}

// The program's side of the hooks, faked: the screen on top is what the
// child sets, one object stands at a point, and reads are counted.
struct FakeScreens {
    std::mutex lock;
    std::string top;
    int reads = 0;
    std::string lastread;
    bool backtob = false;   // once "" was seen, "scrB" comes back on top
} fakescreens;

std::string faketop()
{
    std::lock_guard<std::mutex> hold(fakescreens.lock);
    const std::string top = fakescreens.top;
    if (top.empty() && fakescreens.backtob) {
        fakescreens.backtob = false;
        fakescreens.top = "scrB";
    }
    return top;
}

bool fakelocate(const std::string& object, int line, int* x, int* y)
{
    if (object != "lstb" || line != 2)
        return false;
    *x = 100;
    *y = 200;
    return true;
}

bool fakeread(const std::string& object)
{
    std::lock_guard<std::mutex> hold(fakescreens.lock);
    fakescreens.reads++;
    fakescreens.lastread = object;
    return true;
}

void setfaketop(const char* name)
{
    std::lock_guard<std::mutex> hold(fakescreens.lock);
    fakescreens.top = name;
}

// The child's part: the wait taps its key until the screen comes, the
// choose clicks the line's point, the read is asked for, and the rule's key
// comes each time its screen comes on top again.
[[noreturn]] void playwaitingscript(const std::string& script)
{
    static const os::InputScriptHooks hooks = {faketop, fakelocate, fakeread, nullptr, nullptr};
    os::setinputscripthooks(&hooks);
    setenv("VAROVM_INPUT", script.c_str(), 1);
    std::vector<os::WindowMessage> seen;
    int taps = 0, rulekeys = 0;
    bool clicked = false;
    size_t looked = 0;
    const bool got = collect(seen, [&](const std::vector<os::WindowMessage>& s) {
        if (s.size() == looked)
            return rulekeys == 2;
        looked = s.size();
        const os::WindowMessage& m = s.back();
        if (m.message == os::MSG_KEYDOWN && scanof(m) == 0x1C && ++taps == 3)
            setfaketop("scrA");
        if (m.message == os::MSG_LBUTTONUP && !clicked) {
            clicked = s.size() >= 3 && s[s.size() - 3].message == os::MSG_MOUSEMOVE &&
                      s[s.size() - 3].second == (200 << 16 | 100) && s[s.size() - 2].message == os::MSG_LBUTTONDOWN;
            setfaketop("scrB");
        }
        if (m.message == os::MSG_KEYDOWN && scanof(m) == 0x30) {
            // Off the screen and back: the rule plays again.
            if (++rulekeys == 1) {
                std::lock_guard<std::mutex> hold(fakescreens.lock);
                fakescreens.top = "";
                fakescreens.backtob = true;
            }
        }
        return rulekeys == 2;
    });
    std::lock_guard<std::mutex> hold(fakescreens.lock);
    const bool right = got && taps == 3 && clicked && fakescreens.reads == 1 && fakescreens.lastread == "nmb1";
    if (!right)
        std::fprintf(stderr, "got %d taps %d clicked %d reads %d rule keys %d\n", got, taps, clicked,
                     fakescreens.reads, rulekeys);
    std::_Exit(right ? 0 : 1);
}

// The program's pointer reads, faked: the child counts them as it pleases,
// apart for those that found the button pressed and let go.
std::atomic<unsigned> fakereads[2];
unsigned fakepointerreads(int pressed)
{
    return fakereads[pressed ? 1 : 0].load();
}

// The child's part: each turn of its loop reads the pointer, as a program
// does, but sees a button's press or release only `late` turns after it
// came (input reaching a loaded program late), and reads nothing for a
// while after the release (a program busy for a moment). The release must
// wait until the press has been read twice, or the program would never see
// the click; the key after the choose must wait until the release has been
// read, unless the click took the screen away (as a button that leaves it
// does), when no more reads are needed.
[[noreturn]] void playchoosethenkey(const std::string& script, bool leaves, int late)
{
    static const os::InputScriptHooks hooks = {faketop, fakelocate, fakeread, fakepointerreads, nullptr};
    os::setinputscripthooks(&hooks);
    setfaketop("scrA");
    setenv("VAROVM_INPUT", script.c_str(), 1);
    std::vector<os::WindowMessage> seen;
    std::deque<std::pair<int, bool>> coming;   // the turn a button state is seen, the state
    int turn = 0, busy = -1;                    // busy: turns left without a read; -1 before the release
    size_t looked = 0;
    bool pressed = false, early = false, unseenpress = false;
    const bool got = collect(seen, [&](const std::vector<os::WindowMessage>& s) {
        turn++;
        for (; looked < s.size(); looked++) {
            const unsigned message = s[looked].message;
            if (message == os::MSG_LBUTTONDOWN || message == os::MSG_LBUTTONUP)
                coming.push_back({turn + late, message == os::MSG_LBUTTONDOWN});
            if (message == os::MSG_LBUTTONUP && busy < 0) {
                unseenpress = fakereads[1].load() < 2;
                busy = leaves ? 1000000 : 40;
                if (leaves)
                    setfaketop("scrB");
            }
        }
        for (; !coming.empty() && coming.front().first <= turn; coming.pop_front())
            pressed = coming.front().second;
        const bool keyed = !s.empty() && s.back().message == os::MSG_KEYDOWN && scanof(s.back()) == 0x1E;
        early = early || (keyed && !leaves && busy > 0);
        if (busy > 0)
            busy--;
        else
            fakereads[pressed ? 1 : 0].fetch_add(1);
        return keyed;
    });
    if (!got || early || unseenpress)
        std::fprintf(stderr, "got %d early %d unseen press %d\n", got, early, unseenpress);
    std::_Exit(got && !early && !unseenpress ? 0 : 1);
}

TEST(InputScript, AStepAfterAChooseWaitsUntilTheReleaseIsRead)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const struct {
        bool leaves;
        int late;
    } cases[] = {{false, 0}, {true, 0}, {false, 30}, {true, 30}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.leaves ? "the click leaves the screen" : "the click stays on the screen") +
                     ", input seen " + std::to_string(c.late) + " turns late");
        TempDir dir;
        const std::string script = dir.put("script.txt", "0 choose lstb:2\n+0 key 0x1E\n");
        EXPECT_EXIT(playchoosethenkey(script, c.leaves, c.late), testing::ExitedWithCode(0), "");
    }
}

// The child's part: the first key comes at once, the second only once the
// file the script awaits exists, which the child makes after the first key
// and many more turns of its loop.
[[noreturn]] void playawaitingscript(const std::string& script, const std::string& file)
{
    setenv("VAROVM_INPUT", script.c_str(), 1);
    std::vector<os::WindowMessage> seen;
    int turns = 0;
    bool early = false;
    const bool got = collect(seen, [&](const std::vector<os::WindowMessage>& s) {
        const bool second = !s.empty() && scanof(s.back()) == 0x30;
        if (std::FILE* f = !s.empty() && turns >= 0 && ++turns == 25 ? std::fopen(file.c_str(), "w") : nullptr) {
            std::fclose(f);
            turns = -1;
        }
        early = early || (second && turns >= 0);
        return second && s.back().message == os::MSG_KEYUP;
    });
    const bool right = got && !early && scanof(seen.front()) == 0x1E;
    if (!right)
        std::fprintf(stderr, "got %d early %d messages %zu\n", got, early, seen.size());
    std::_Exit(right ? 0 : 1);
}

TEST(InputScript, AnAwaitHoldsTheScriptUntilItsFileExists)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    TempDir dir;
    const std::string go = (dir.path / "go").string();
    const std::string script = dir.put("script.txt", "0 key 0x1E\n+0 await " + go + "\n+0 key 0x30\n");
    EXPECT_EXIT(playawaitingscript(script, go), testing::ExitedWithCode(0), "");
}

TEST(InputScript, WaitingStepsFollowTheScreens)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    TempDir dir;
    const std::string script = dir.put("script.txt",
                                       "0 on scrB key 0x30\n"
                                       "0 wait scrA tap 0x1C\n"
                                       "+0 choose lstb:2\n"
                                       "+0 read nmb1\n");
    EXPECT_EXIT(playwaitingscript(script), testing::ExitedWithCode(0), "");
}

}  // namespace
