/*
 * Checks message boxes, then windows with their input and messages. Most window tests build an
 * OwnedWindow, whose thread creates the window, records each message it gets and destroys the
 * window at the end. The test thread posts messages or injects input, then polls the record until
 * the expected message turns up. A test that must not match older messages notes count() first and
 * searches from there. The pointer mapping is tested by itself, without a window.
 */
#include "os/window.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

namespace {

// The hook copies what it is given into these, so the test can compare after messagebox has
// returned.
std::string seentext, seencaption;
uint32_t seenstyle;

int answercancel(const char* text, const char* caption, uint32_t style)
{
    seentext = text;
    seencaption = caption;
    seenstyle = style;
    return os::MB_PRESSED_CANCEL;
}

TEST(MessageBox, HookAnswersAndSeesTheText)
{
    os::setmessageboxhook(answercancel);
    const uint32_t style = os::MB_BUTTONS_OKCANCEL | os::MB_ICON_WARNING | os::MB_SYSTEM_MODAL;
    EXPECT_EQ(os::messagebox("line one\nline two\n", "Caption", style), os::MB_PRESSED_CANCEL);
    // Taken out before the checks, so that later tests don't get the hook's answer.
    os::setmessageboxhook(nullptr);
    EXPECT_EQ(seentext, "line one\nline two\n");
    EXPECT_EQ(seencaption, "Caption");
    EXPECT_EQ(seenstyle, style);
}

TEST(MessageBox, WithoutADisplayTheTextGoesToStderr)
{
    const char* driver = std::getenv("SDL_VIDEODRIVER");
    // An unset variable also skips, since SDL would then choose a driver itself and might find a
    // real display.
    if (!driver || (std::strcmp(driver, "offscreen") != 0 && std::strcmp(driver, "dummy") != 0))
        GTEST_SKIP() << "would show a real box";
    struct Case {
        const char* text;
        uint32_t style;
        int pressed;
        const char* printed;
    };
    // The output is the title, a newline and the text, with a closing newline added only where the
    // text lacks one: "BAD THING\n" stays as it is, "Sure?" gains one. OK boxes answer OK, and the
    // yes/no box answers YES.
    const Case cases[] = {
        {"BAD THING\n", os::MB_BUTTONS_OKCANCEL, os::MB_PRESSED_OK, "Title\nBAD THING\n"},
        {"no newline", os::MB_BUTTONS_OK, os::MB_PRESSED_OK, "Title\nno newline\n"},
        {"Sure?", os::MB_BUTTONS_YESNO, os::MB_PRESSED_YES, "Title\nSure?\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ::testing::internal::CaptureStderr();
        const int pressed = os::messagebox(c.text, "Title", c.style);
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.printed);
        EXPECT_EQ(pressed, c.pressed);
    }
}

}

// ---- the window and its messages -----------------------------------------------------

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "os/input.h"
#include "os/waitfor.h"

namespace {

// Ends the recording loop. The offset keeps it apart from the MSG_USER + 1, + 2 and + 5 that the
// tests post.
constexpr uint32_t STOP = os::MSG_USER + 99;

// A window on a thread of its own that records what it is sent.
class OwnedWindow {
public:
    OwnedWindow()
    {
        // Started in the body and not in an initializer, because lock and seen are declared after
        // thread and would not exist yet when the new thread used them.
        thread = std::thread([this] {
            const os::WindowHandle w = os::createwindow(os::WindowSpec{"test", 10, 20, 64, 48, false, false});
            handle.store(w);
            owner.store(std::hash<std::thread::id>()(std::this_thread::get_id()));
            os::WindowMessage m;
            while (w && os::getmessage(w, m)) {
                {
                    std::lock_guard<std::mutex> hold(lock);
                    seen.push_back(m);
                }
                os::defaultmessage(m);
                if (m.message == STOP)
                    break;
            }
            os::destroywindow(w);
            done.store(true);
        });
        // done covers a failed createwindow: the loop is skipped, done is set, and the constructor
        // returns with handle 0 for the test to see instead of waiting out the deadline.
        waitfor([this] { return done.load() || handle.load(); });
    }
    ~OwnedWindow()
    {
        // STOP gets the thread out of its loop, and the join must finish before the members go,
        // since the thread uses lock and seen until then.
        os::postmessage(handle.load(), STOP, 0, 0);
        thread.join();
    }
    // The first message of that number from `from` on, or null.
    bool find(uint32_t message, os::WindowMessage& out, size_t from = 0)
    {
        std::lock_guard<std::mutex> hold(lock);
        for (size_t i = from; i < seen.size(); i++)
            if (seen[i].message == message) {
                // Copied out under the lock, because the window's thread may grow the vector and
                // move its elements.
                out = seen[i];
                return true;
            }
        return false;
    }
    // Taken before an action, the count serves as the `from` of a later find or await, which then
    // passes over everything recorded earlier.
    size_t count()
    {
        std::lock_guard<std::mutex> hold(lock);
        return seen.size();
    }
    bool await(uint32_t message, os::WindowMessage& out, size_t from = 0)
    {
        return waitfor([&] { return find(message, out, from); });
    }

    std::atomic<os::WindowHandle> handle{0};
    std::atomic<size_t> owner{0};
    std::atomic<bool> done{false};

private:
    std::thread thread;
    std::mutex lock;
    std::vector<os::WindowMessage> seen;
};

TEST(Window, OpensHeadlessAndGetsItsFirstPaint)
{
    OwnedWindow w;
    ASSERT_NE(w.handle.load(), 0u);
    EXPECT_NE(w.handle.load(), 1u);
    EXPECT_STRNE(os::videodriver(), "");
    os::WindowMessage m;
    EXPECT_TRUE(w.await(os::MSG_ERASEBKGND, m));
    EXPECT_TRUE(w.await(os::MSG_PAINT, m));
    EXPECT_EQ(os::newestwindow(), w.handle.load());
}

TEST(Window, MessagesPostedFromAnyThreadArriveInOrder)
{
    OwnedWindow w;
    const os::WindowHandle h = w.handle.load();
    std::thread other([h] { os::postmessage(h, os::MSG_USER + 1, 11, -5); });
    // Joining before the next post fixes the order: MSG_USER + 1 is posted first.
    other.join();
    EXPECT_TRUE(os::postmessage(h, os::MSG_USER + 2, 22, 0));
    EXPECT_FALSE(os::postmessage(0x7FFFFFFF, os::MSG_USER + 2, 22, 0));
    os::WindowMessage one, two;
    ASSERT_TRUE(w.await(os::MSG_USER + 2, two));
    // A plain find without waiting is what proves the order: once the second message is recorded,
    // the first must be there already.
    ASSERT_TRUE(w.find(os::MSG_USER + 1, one));
    EXPECT_EQ(one.first, 11u);
    EXPECT_EQ(one.second, -5);
    EXPECT_EQ(one.window, h);
}

TEST(Window, InjectedEventsBecomeWindowMessages)
{
    OwnedWindow w;
    const size_t start = w.count();
    os::WindowMessage m;
    struct Case {
        os::InputEvent event;
        uint32_t message;
        uintptr_t first;
        intptr_t second;
    };
    os::InputEvent right{os::InputEvent::mousedown};
    right.button = 1;
    right.x = 5;
    right.y = 7;
    os::InputEvent rightup = right;
    rightup.kind = os::InputEvent::mouseup;
    os::InputEvent dbl{os::InputEvent::mousedown};
    dbl.doubleclick = true;
    dbl.x = 1;
    dbl.y = 2;
    os::InputEvent move{os::InputEvent::mousemove};
    move.x = 300;
    move.y = 200;
    os::InputEvent key{os::InputEvent::keydown};
    key.scan = 0x4D;
    key.extended = true;
    key.repeat = 3;
    // The order matters, as held buttons carry over: the left press in dbl is not released, so
    // move still reports MOUSE_LEFT. Mouse positions are packed with y in the high half and x in
    // the low: 7 << 16 | 5 is 458757 for x 5, y 7.
    const Case cases[] = {
        {right, os::MSG_RBUTTONDOWN, os::MOUSE_RIGHT, 7 << 16 | 5},
        {rightup, os::MSG_RBUTTONUP, 0, 7 << 16 | 5},
        {dbl, os::MSG_LBUTTONDBLCLK, os::MOUSE_LEFT, 2 << 16 | 1},
        {move, os::MSG_MOUSEMOVE, os::MOUSE_LEFT, 200 << 16 | 300},
        {key, os::MSG_KEYDOWN, os::VK_RIGHTKEY, static_cast<intptr_t>(os::keyparam(0x4D, true, 3, false, false))},
        {os::InputEvent{os::InputEvent::focuslost}, os::MSG_ACTIVATE, 0, 0},
        {os::InputEvent{os::InputEvent::focusgained}, os::MSG_ACTIVATE, 1, 0},
        {os::InputEvent{os::InputEvent::closerequest}, os::MSG_CLOSE, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        // Counted afresh for each case, since losing and gaining focus both give MSG_ACTIVATE and
        // the second search must not find the first one's message.
        const size_t from = w.count();
        ASSERT_TRUE(os::injectinput(c.event));
        ASSERT_TRUE(w.await(c.message, m, from));
        EXPECT_EQ(m.first, c.first);
        EXPECT_EQ(m.second, c.second);
    }
    // Lets go of the left button that dbl pressed.
    os::InputEvent up{os::InputEvent::mouseup};
    os::injectinput(up);
    // The key goes up again: a key left down is reported as held before to
    // the next test's press of it.
    os::InputEvent keyup = key;
    keyup.kind = os::InputEvent::keyup;
    const size_t from = w.count();
    ASSERT_TRUE(os::injectinput(keyup));
    ASSERT_TRUE(w.await(os::MSG_KEYUP, m, from));
    (void)start;
}

// The pointer's points are the shown picture's, whatever the window's size:
// a window pixel's middle maps into the picture scaled to fit (the border
// clamps to its edge), and a picture point to the middle of its window pixels.
TEST(Window, PointerPointsAreThePicturesNotTheWindows)
{
    struct Case {
        int windoww, windowh, picturew, pictureh;
        int wx, wy;   // a window point
        int px, py;   // the picture point it shows
    };
    // In a 1024x768 window the scale is 1.6: the middle of pixel 266 is 266.5 / 1.6 = 166.56, so
    // picture x is 166. In the 320x240 window it is 0.5: 160.5 / 0.5 = 321.
    const Case cases[] = {
        {640, 480, 640, 480, 166, 104, 166, 104},
        {1024, 768, 640, 480, 266, 166, 166, 104},
        {1024, 768, 640, 480, 1023, 767, 639, 479},
        {1000, 480, 640, 480, 180, 0, 0, 0},      // left border: 180 black columns
        {1000, 480, 640, 480, 10, 240, 0, 240},   // inside the border
        {1000, 480, 640, 480, 999, 240, 639, 240},
        {640, 1000, 640, 480, 320, 259, 320, 0},  // top border: 260 black rows
        {320, 240, 640, 480, 160, 120, 321, 241},
        {800, 600, 512, 384, 400, 300, 256, 192},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.windoww << "x" << c.windowh << " at " << c.wx << "," << c.wy);
        // The mapping takes the picture's size from the last call here, so it must precede the
        // conversion.
        os::noteshownpicture(c.picturew, c.pictureh);
        int x = c.wx, y = c.wy;
        os::windowtopicture(c.windoww, c.windowh, x, y);
        EXPECT_EQ(x, c.px);
        EXPECT_EQ(y, c.py);
    }
    // Every picture point comes back from its window point when the window
    // is at least the picture's size.
    const int sizes[][2] = {{640, 480}, {1024, 768}, {1280, 720}, {700, 900}};
    // The last case above left 512x384 as the noted size.
    os::noteshownpicture(640, 480);
    for (const auto& size : sizes)
        for (int p = 0; p < 640; p++) {
            // One loop runs through both axes: as p goes from 0 to 639, y goes from 0 to 479 (p =
            // 320 gives 239).
            int x = p, y = p * 479 / 639;
            const int py = y;
            // At a scale of 1 or more every picture point has a window pixel of its own, so the
            // round trip is exact. In a smaller window several points would share a pixel.
            os::picturetowindow(size[0], size[1], x, y);
            os::windowtopicture(size[0], size[1], x, y);
            ASSERT_EQ(x, p) << size[0] << "x" << size[1];
            ASSERT_EQ(y, py) << size[0] << "x" << size[1];
        }
}

TEST(Window, AltMakesSystemKeysAndTheLockKeysToggleOnce)
{
    OwnedWindow w;
    os::WindowMessage m;
    os::InputEvent alt{os::InputEvent::keydown};
    alt.scan = 0x38;
    os::InputEvent tab{os::InputEvent::keydown};
    tab.scan = 0x0F;
    size_t from = w.count();
    os::injectinput(alt);
    os::injectinput(tab);
    ASSERT_TRUE(w.await(os::MSG_SYSKEYDOWN, m, from));
    // Alt is released but tab is not, so the next tab press arrives as a plain MSG_KEYDOWN and
    // counts as a repeat.
    alt.kind = os::InputEvent::keyup;
    os::injectinput(alt);
    from = w.count();
    os::injectinput(tab);   // held: the repeat says it was down
    ASSERT_TRUE(w.await(os::MSG_KEYDOWN, m, from));
    EXPECT_EQ(os::keyscan(m.second), 0x0F);
    // Bit 30 tells that the key was down before this message.
    EXPECT_NE(m.second & (1 << 30), 0);

    // Caps lock may be on or off at the start, so the checks compare with this value and not with
    // a fixed state.
    const bool before = os::locktoggled(os::LOCK_CAPS);
    os::InputEvent caps{os::InputEvent::keydown};
    caps.scan = 0x3A;
    from = w.count();
    os::injectinput(caps);
    EXPECT_NE(os::locktoggled(os::LOCK_CAPS), before);
    os::injectinput(caps);   // auto-repeat: no second toggle
    EXPECT_NE(os::locktoggled(os::LOCK_CAPS), before);
    caps.kind = os::InputEvent::keyup;
    os::injectinput(caps);

    // A simulated press toggles at once and still sends both messages.
    from = w.count();
    os::presslockkey(os::LOCK_CAPS);
    // The injected press toggled once and this one toggles back, which leaves caps lock as the
    // test found it.
    EXPECT_EQ(os::locktoggled(os::LOCK_CAPS), before);
    ASSERT_TRUE(w.await(os::MSG_KEYUP, m, from));
    EXPECT_EQ(os::keyscan(m.second), 0x3A);
    // Checked again after the messages have arrived: handling them must not toggle a second time.
    EXPECT_EQ(os::locktoggled(os::LOCK_CAPS), before);
}

TEST(Window, WorkForTheOwnerIsDoneOnTheOwner)
{
    OwnedWindow w;
    const os::WindowHandle h = w.handle.load();
    os::setwindowrect(h, 40, 30, 200, 100);
    int x, y;
    // Read back without waiting for the owner, so the new position has to be visible to the caller
    // at once.
    os::clientorigin(h, x, y);
    EXPECT_EQ(x, 40);
    EXPECT_EQ(y, 30);
    os::raisewindow(h);
    os::warpmouse(3, 4);
    os::showcursor(false);
    os::showcursor(true);
    // The owner carries out the requests before the next message.
    const size_t from = w.count();
    os::postmessage(h, os::MSG_USER + 5, 0, 0);
    os::WindowMessage m;
    EXPECT_TRUE(w.await(os::MSG_USER + 5, m, from));
    os::InputEvent mini{os::InputEvent::minimised};
    os::injectinput(mini);
    ASSERT_TRUE(w.await(os::MSG_ACTIVATE, m, from));
    // The low half is 0 for not active, as with lost focus, and the high half marks the window as
    // minimised.
    EXPECT_EQ(m.first, 0x10000u);
    EXPECT_TRUE(os::isminimised(h));
}

TEST(Window, CallsRunOnTheOwnerAndTheOwnerIsKnown)
{
    OwnedWindow w;
    const os::WindowHandle h = w.handle.load();
    EXPECT_FALSE(os::ownswindow(h));
    struct Seen {
        std::atomic<size_t> thread{0};
        std::atomic<bool> owned{false};
        os::WindowHandle window = 0;
    } seen;
    seen.window = h;
    // The callback is a plain function pointer and can't capture, so its data travels through the
    // context pointer. seen is a local, so the test must wait for the callback before it returns.
    ASSERT_TRUE(os::runonowner(
        h,
        [](void* context) {
            auto* s = static_cast<Seen*>(context);
            // Stored before thread, because the test waits for thread to become nonzero and then
            // reads owned.
            s->owned.store(os::ownswindow(s->window));
            s->thread.store(std::hash<std::thread::id>()(std::this_thread::get_id()));
        },
        &seen));
    EXPECT_TRUE(waitfor([&] { return seen.thread.load() != 0; }));
    EXPECT_EQ(seen.thread.load(), w.owner.load());
    EXPECT_TRUE(seen.owned.load());
    EXPECT_FALSE(os::runonowner(0x7FFFFFFF, [](void*) {}, nullptr));
}

TEST(Window, NoWindowNoMessages)
{
    // Holds because each OwnedWindow joins its thread, which destroys the window, before its test
    // ends.
    EXPECT_EQ(os::newestwindow(), 0u);
    EXPECT_FALSE(os::injectinput(os::InputEvent{os::InputEvent::focuslost}));
    EXPECT_FALSE(os::postquit(0));
    os::WindowMessage m;
    // An unknown handle has to give false at once; blocking here would hang the test.
    EXPECT_FALSE(os::getmessage(12345, m));
}

}
