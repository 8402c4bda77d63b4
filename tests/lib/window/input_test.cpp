/*
 * Drives the keyboard, mouse and joystick code by calling its message handlers directly, with no
 * window opened. Key messages are packed by os::keyparam, go in through lib_keydown, lib_keyup and
 * lib_char, and come back out as key codes through getkey, peekkey or a hot-key handler. The mouse
 * test does the same with packed coordinates, and the joystick tests set a stick's state in the os
 * layer and read it back. Key state, ring, hot keys and displayrecord outlive a single test, so
 * the Keys fixture resets the keyboard around each one and the tests undo what else they set.
 */
#include "lib/window/input.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "os/files.h"
#include "os/input.h"
#include "os/registry.h"
#include "os/tempdir.h"

namespace {

// No window has to exist behind this value. The record and the messages need only agree on it, and
// FAKEWINDOW + 1 serves as a foreign window.
constexpr WindowHandle FAKEWINDOW = 0x4242;

// The key handlers called as the window thread calls them.
class Keys : public ::testing::Test {
protected:
    // Puts the keyboard into one known state: a ring of 32, nothing held, keys taken from the ring
    // through the hot-key dispatcher, and raw mode. A test that needs translated mode calls
    // resetkeyflag itself.
    void SetUp() override
    {
        record.window.store(FAKEWINDOW);
        setkeyringsize(32);
        clearkeystate();
        setkeyhandler(dispatchhotkey);
        initkeybuffer();   // raw keys
        flushkeys();
    }
    // Empties the ring and leaves raw mode, so that neither pending keys nor the mode reach the
    // next test.
    void TearDown() override
    {
        flushkeys();
        resetkeyflag();
        clearkeystate();
    }
    // Sends one key press and returns the handler's own answer, which the translated-mode test
    // checks. A repeat above 1 stands for several presses in one message, as a held key produces.
    int down(int scan, int repeat = 1, uint32_t vk = 0, bool extended = false)
    {
        intptr_t result = 0;
        return lib_keydown(&record, FAKEWINDOW, os::MSG_KEYDOWN, vk, os::keyparam(scan, extended, repeat, false, false), &result);
    }
    // Sends a release: the last two flags of the packed parameter are set here and clear in a
    // press.
    void up(int scan)
    {
        intptr_t result = 0;
        lib_keyup(&record, FAKEWINDOW, os::MSG_KEYUP, 0, os::keyparam(scan, false, 1, true, true), &result);
    }
    // Sends the character message that follows a key press in translated mode, where letters
    // arrive this way and not through the key-down handler.
    void character(int scan, int c, int repeat = 1)
    {
        intptr_t result = 0;
        lib_char(&record, FAKEWINDOW, os::MSG_CHAR, static_cast<uintptr_t>(c), os::keyparam(scan, false, repeat, false, false), &result);
    }
    // Reads until getkey gives 0, which means no key, so it returns at once on an empty ring.
    // Reading has effects of its own: it runs hot-key handlers and lets a CapsLock press take
    // effect, and several tests drain for that reason.
    std::vector<int> drain()
    {
        std::vector<int> keys;
        while (const int k = getkey())
            keys.push_back(k);
        return keys;
    }
    // The handlers get this record, not the global displayrecord, so its window can be a made-up
    // one.
    DisplayRecord record;
};

// A ring of size n holds n - 1 keys: 32 gives 31, and 4 gives 3.
TEST_F(Keys, RepeatCountIsCappedAndAFullRingDropsTheOldest)
{
    // Fifty repeats in a single message leave 31 codes, as many as the ring holds.
    down(30, 50);
    const std::vector<int> keys = drain();
    EXPECT_EQ(keys.size(), 31u);
    for (int k : keys)
        EXPECT_EQ(k, 0x61);
    // Reading the codes does not release the key; no key-up was sent, so it still counts as held.
    EXPECT_EQ(getkeystate(30), 1);

    // The oldest are the ones that go.
    setkeyringsize(4);
    for (int scan : {2, 3, 4, 5, 6})   // 1 2 3 4 5
        down(scan);
    // Five presses go into a ring that holds three, so '1' and '2' are pushed out by '4' and '5'.
    EXPECT_EQ(drain(), (std::vector<int>{'3', '4', '5'}));
}

// The capacity is one less than the clamped size: 2 holds 1 key, 100 is cut to 32 and holds 31,
// and 0, 1 and -5 hold none.
TEST_F(Keys, RingSizeIsClampedAndEmptied)
{
    struct Case {
        int asked, holds;
    };
    for (const Case& c : {Case{0, 0}, Case{1, 0}, Case{2, 1}, Case{100, 31}, Case{-5, 0}}) {
        SCOPED_TRACE(c.asked);
        // Gives the resize something to throw away. That takes a previous ring with room for a
        // key, which is so for the cases 0, 100 and -5.
        down(30);
        setkeyringsize(c.asked);
        EXPECT_EQ(peekkey(), 0);   // emptied
        // Forty repeats exceed the largest capacity, so the number read back is set by the ring
        // and not by the presses.
        down(30, 40);
        EXPECT_EQ(drain().size(), static_cast<size_t>(c.holds));
    }
}

// Each row holds its modifiers, presses one key, and expects a single code. That also shows that
// the modifiers themselves give no code, since they pass through the same ring.
TEST_F(Keys, RawKeysTranslateThroughTheModifierTables)
{
    struct Case {
        std::vector<int> held;   // 58 toggles CapsLock instead
        int scan;
        int code;
    };
    // Scan 42 and 54 are the Shifts, 29 is Ctrl and 56 is Alt. CapsLock counts as Shift for
    // letters, Tab and the function keys but not for digits: scan 2 gives '!' with Shift and stays
    // '1' with CapsLock.
    const Case cases[] = {
        {{}, 1, 0x1B}, {{}, 14, 0x08}, {{29}, 14, 0x7F}, {{}, 15, 0x09}, {{42}, 15, 0x8F00}, {{58}, 15, 0x8F00},
        {{56}, 15, 0x8F00}, {{29}, 15, 0x09}, {{}, 16, 'q'}, {{54}, 16, 'Q'}, {{58}, 16, 'Q'}, {{29}, 16, 0x11},
        {{56}, 16, 0x1000}, {{}, 30, 'a'}, {{29}, 30, 0x01}, {{56}, 30, 0x1E00}, {{29}, 50, 0x3200},
        {{}, 28, 0x0D}, {{56}, 57, ' '}, {{58}, 2, '1'}, {{42}, 2, '!'}, {{42}, 53, '?'}, {{}, 59, 0x3B00},
        {{42}, 59, 0x5400}, {{58}, 68, 0x5D00}, {{29}, 59, 0x5E00}, {{56}, 59, 0x7800}, {{56}, 66, 0x7F00},
        {{56}, 67, 0x8000}, {{56}, 68, 0x8100}, {{}, 71, 0x4700}, {{56}, 73, 0x4900}, {{29}, 83, 0x5300},
        {{}, 74, 0x2D}, {{29}, 78, 0x2B}, {{}, 55, 0x2A}, {{}, 87, 0x8700}, {{42}, 87, 0x8900},
        {{58}, 88, 0x8A00}, {{29}, 87, 0x8B00}, {{29}, 88, 0x8C00}, {{56}, 87, 0x8D00}, {{56}, 88, 0x8E00},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "scan " << c.scan << " held " << (c.held.empty() ? 0 : c.held[0]));
        for (int h : c.held)
            down(h);
        down(c.scan);
        // The drain comes before the modifiers are released, so the key is read with them still
        // held.
        EXPECT_EQ(drain(), std::vector<int>{c.code});
        for (int h : c.held) {
            // Releasing CapsLock does not undo it; a second press does. That press must also be
            // read from the ring, or the next row would start with CapsLock on.
            if (h == 58) {
                down(58);   // back off
                EXPECT_TRUE(drain().empty());
            }
            up(h);
        }
        up(c.scan);
    }
}

// A look with peekkey skips presses that have no code and stops at the first that has one, which
// stays in the ring for getkey.
TEST_F(Keys, KeysWithoutACodeAreDroppedAndPeekLeavesTheRest)
{
    down(42);    // Shift alone gives nothing
    down(55);    // nor does keypad star with a modifier
    // Two presses are in the ring, yet the answer is 0, as for an empty one, because neither has a
    // code.
    EXPECT_EQ(peekkey(), 0);
    up(42);
    down(99);    // past the tables
    down(30);
    EXPECT_EQ(peekkey(), 'a');
    EXPECT_EQ(peekkey(), 'a');
    EXPECT_EQ(drain(), std::vector<int>{'a'});

    // Peeking over CapsLock toggles it once, not once per look.
    down(58);
    down(30);
    EXPECT_EQ(peekkey(), 'A');
    EXPECT_EQ(peekkey(), 'A');
    EXPECT_EQ(getkey(), 'A');
    // Turns CapsLock off again; the empty drain shows that this press gives no code either.
    down(58);
    EXPECT_EQ(drain(), std::vector<int>{});
}

// Outside raw mode a key press is split in two: keys with an entry in the virtual-key table are
// stored at the press, and the rest wait for their character message.
TEST_F(Keys, TranslatedModeTakesCharactersAndTheVirtualKeyTable)
{
    resetkeyflag();
    EXPECT_EQ(down(30, 1, 'A'), 0);      // left to the character message
    // F1 has no character message to wait for, so the press stores its code twice and answers 1.
    EXPECT_EQ(down(59, 2, os::VK_F1), 1);
    character(30, 'a', 3);
    // The first press of scan 30 added nothing: the three 'a' all come from the character message.
    EXPECT_EQ(drain(), (std::vector<int>{0x3B00, 0x3B00, 'a', 'a', 'a'}));

    struct Case {
        uint32_t vk;
        int code;
    };
    // Keypad digits share the codes of the navigation keys, so pad 9 and Page Up both give 0x4900,
    // while pad 5 has 0x4C00 to itself. F10 is 0x4400 but F11 jumps to 0x8700. A 0 means no entry,
    // as for 'A' and Tab, which come as characters.
    const Case cases[] = {
        {os::VK_PAGEUP, 0x4900}, {os::VK_PAD0 + 9, 0x4900}, {os::VK_PAGEDOWN, 0x5100}, {os::VK_PAD0 + 3, 0x5100},
        {os::VK_ENDKEY, 0x4F00}, {os::VK_PAD0 + 1, 0x4F00}, {os::VK_HOMEKEY, 0x4700}, {os::VK_PAD0 + 7, 0x4700},
        {os::VK_LEFTKEY, 0x4B00}, {os::VK_PAD0 + 4, 0x4B00}, {os::VK_UPKEY, 0x4800}, {os::VK_PAD0 + 8, 0x4800},
        {os::VK_RIGHTKEY, 0x4D00}, {os::VK_PAD0 + 6, 0x4D00}, {os::VK_DOWNKEY, 0x5000}, {os::VK_PAD0 + 2, 0x5000},
        {os::VK_INSERTKEY, 0x5200}, {os::VK_PAD0, 0x5200}, {os::VK_DELETEKEY, 0x5300}, {os::VK_PAD0 + 5, 0x4C00},
        {os::VK_F1, 0x3B00}, {os::VK_F1 + 9, 0x4400}, {os::VK_F1 + 10, 0x8700}, {os::VK_F1 + 11, 0x8800},
        {os::VK_CLEARKEY, 0}, {os::VK_PADPOINT, 0}, {'A', 0}, {os::VK_TABKEY, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(translatevirtualkey(c.vk), c.code) << c.vk;
}

// One release clears both Shift keys, although scan 42 was never let go, and leaves other held
// keys alone.
TEST_F(Keys, ReleasingEitherShiftReleasesBoth)
{
    down(42);
    down(54);
    down(30);
    up(54);
    EXPECT_EQ(getkeystate(42), 0);
    EXPECT_EQ(getkeystate(54), 0);
    EXPECT_EQ(getkeystate(30), 1);
    up(30);
    EXPECT_EQ(getkeystate(30), 0);
    // Neither an untouched scan number nor a negative one counts as pressed.
    EXPECT_EQ(getkeystate(200), 0);
    EXPECT_EQ(getkeystate(-1), 0);
}

// A message whose window differs from the record's, or that comes without a record, is answered
// with 1 and changes neither the key state nor the ring.
TEST_F(Keys, MessagesForAnotherWindowAreLeftAlone)
{
    intptr_t result = 0;
    EXPECT_EQ(lib_keydown(&record, FAKEWINDOW + 1, os::MSG_KEYDOWN, 0, os::keyparam(30, false, 1, false, false), &result), 1);
    EXPECT_EQ(lib_keydown(nullptr, FAKEWINDOW, os::MSG_KEYDOWN, 0, os::keyparam(30, false, 1, false, false), &result), 1);
    EXPECT_EQ(getkeystate(30), 0);
    EXPECT_EQ(peekkey(), 0);
}

// Global because a hot-key handler is a plain function with no context argument. The test clears
// it before use.
std::vector<int> hotseen;
// Adds two entries a run: the hot key, then whatever getkey finds next, which is 0 on an empty
// ring. That read takes the key out of the ring.
void hothandler(int key)
{
    hotseen.push_back(key);
    // Inside a handler, keys pass unchanged, hot or not.
    hotseen.push_back(getkey());
}

// Handlers run inside getkey, so each press is drained before the next one. Otherwise the read in
// hothandler would take the following key, which is done on purpose with 'a' and 's'.
TEST_F(Keys, HotKeysCatchEveryCodeIncludingTheHighOnes)
{
    hotseen.clear();
    // F11, F12 with every modifier and Shift+Tab have high bytes 0x87..0x8F.
    const int hot[] = {0x8700, 0x8800, 0x8900, 0x8A00, 0x8B00, 0x8C00, 0x8D00, 0x8E00, 0x8F00, 'a', 's'};
    for (int k : hot)
        ASSERT_EQ(sethotkey(k, hothandler), 1);
    down(87);              // F11
    EXPECT_EQ(drain(), std::vector<int>{});
    down(42);
    down(88);              // Shift+F12
    EXPECT_EQ(drain(), std::vector<int>{});
    down(15);              // Shift+Tab
    EXPECT_EQ(drain(), std::vector<int>{});
    up(42);
    down(30);              // a, whose handler reads the hot 's' as it is
    down(31);
    EXPECT_EQ(drain(), std::vector<int>{});
    down(32);              // 'd' passes
    EXPECT_EQ(drain(), std::vector<int>{'d'});
    // Read in pairs: F11, Shift+F12 and Shift+Tab each found the ring empty after them, and 'a'
    // found the 's', which did not start a handler of its own.
    EXPECT_EQ(hotseen, (std::vector<int>{0x8700, 0, 0x8A00, 0, 0x8F00, 0, 'a', 's'}));
    // A null handler removes the entry; F11 then comes through as an ordinary key again.
    for (int k : hot)
        sethotkey(k, nullptr);
    down(87);
    EXPECT_EQ(drain(), std::vector<int>{0x8700});
    // Code 0 means no key, so it cannot be made a hot key.
    EXPECT_EQ(sethotkey(0, hothandler), 0);
}

// Taking the key source away hides the ring without emptying it: the 'a' pressed before is still
// there once the source is back.
TEST_F(Keys, WithoutAKeySourceThereAreNoKeys)
{
    down(30);
    setkeyhandler(nullptr);
    EXPECT_EQ(getkey(), 0);
    setkeyhandler(dispatchhotkey);
    EXPECT_EQ(inkey(), 'a');
    // The ring is empty by now, so the wait runs out and gives 0. The next one finds the 's'
    // already waiting.
    EXPECT_EQ(waitkeyticks(3), 0);
    down(31);
    EXPECT_EQ(waitkeyticks(1000), 's');
}

// setkeyboardtype changes what the system reports, and detectkeyboardtype then decides about the
// substitution, so it is called after each change. Type 7 with 0x0D02 is accepted, with 0x0D05 it
// is not.
TEST_F(Keys, JapaneseKeyboardSubstitutesScanCodes)
{
    os::setkeyboardtype(7, 0x0D02);
    EXPECT_EQ(detectkeyboardtype(), 1);
    EXPECT_EQ(haskeysubstitution(), 1);
    down(0);     // its Esc
    down(29);    // its A
    down(13);    // its yen key: the US backslash
    EXPECT_EQ(drain(), (std::vector<int>{0x1B, 'a', '\\'}));
    // The substitution comes before the key state is recorded: scan 29 was sent, but scan 30 is
    // the one held.
    EXPECT_EQ(getkeystate(30), 1);
    os::setkeyboardtype(7, 0x0D05);
    EXPECT_EQ(detectkeyboardtype(), 0);
    // Ends on a plain keyboard, so later tests see unchanged scan codes.
    os::setkeyboardtype(4, 0);
    EXPECT_EQ(detectkeyboardtype(), 0);
    EXPECT_EQ(haskeysubstitution(), 0);
}

std::vector<std::pair<int, int>> hookseen;
// What hookcallback returns next: 0 lets the key through, 1 swallows it.
int hookanswer;
int hookcallback(int modifier, int key)
{
    hookseen.emplace_back(modifier, key);
    return hookanswer;
}

// filterhookedkey answers 1 for a key to be swallowed. It finds the modifier in the key state,
// which is why Alt and Ctrl are pressed through the ordinary handler first.
TEST_F(Keys, KeyboardHookCatchesSystemKeysWhileActive)
{
    hookseen.clear();
    // The hook acts while displayrecord is active; with the flag cleared at the end, the same key
    // passes.
    displayrecord.active.store(1);
    setkeyboardhook(1, hookcallback);
    EXPECT_EQ(keyhookinstalled(), 1);
    const auto key = [](int scan, bool extended = false) { return os::keyparam(scan, extended, 1, false, false); };
    EXPECT_EQ(filterhookedkey(os::MSG_KEYDOWN, key(15)), 0);   // Tab alone passes
    down(56);
    hookanswer = 0;
    EXPECT_EQ(filterhookedkey(os::MSG_SYSKEYDOWN, key(15)), 0);   // Alt+Tab, callback lets it through
    hookanswer = 1;
    EXPECT_EQ(filterhookedkey(os::MSG_SYSKEYDOWN, key(1)), 1);    // Alt+Esc swallowed
    up(56);
    down(29);
    EXPECT_EQ(filterhookedkey(os::MSG_KEYDOWN, key(1)), 1);       // Ctrl+Esc
    up(29);
    EXPECT_EQ(filterhookedkey(os::MSG_KEYDOWN, key(0x5B, true)), 1);
    // The extended flag decides here: with it scan 0x37 reaches the callback as 0x2C, without it
    // the key is keypad star and is not offered to the callback.
    EXPECT_EQ(filterhookedkey(os::MSG_KEYDOWN, key(0x37, true)), 1);
    EXPECT_EQ(filterhookedkey(os::MSG_KEYDOWN, key(0x37)), 0);     // keypad star
    // Tab alone and keypad star are missing because the callback was never asked about them. The
    // first number is the held modifier's scan code, or 0 for none.
    EXPECT_EQ(hookseen, (std::vector<std::pair<int, int>>{{56, 15}, {56, 1}, {29, 1}, {0, 0x5B}, {0, 0x2C}}));

    // With 0 as first argument Alt+Tab passes, while the key 0x5C is still swallowed, even with no
    // callback to ask.
    setkeyboardhook(0, nullptr);   // no callback: swallowed; no Alt filter
    down(56);
    EXPECT_EQ(filterhookedkey(os::MSG_SYSKEYDOWN, key(15)), 0);
    up(56);
    EXPECT_EQ(filterhookedkey(os::MSG_KEYDOWN, key(0x5C, true)), 1);
    displayrecord.active.store(0);
    EXPECT_EQ(filterhookedkey(os::MSG_KEYDOWN, key(0x5C, true)), 0);
    installkeyboardhook(0);
}

// ---- mouse -----------------------------------------------------------------------------

int buttonsseen = -1;
// Records the buttons it is given; the test presets buttonsseen to -1 to tell "not called" from
// "no buttons".
int buttoncallback(int buttons)
{
    buttonsseen = buttons;
    return 0;
}

// Positions are clamped both when a message arrives and when the range or position is set.
TEST(Mouse, MessagesUpdateTheMouseWithinItsLimits)
{
    displayrecord.width.store(640);
    displayrecord.height.store(480);
    ASSERT_EQ(initmouse(), 1);
    EXPECT_EQ(displayrecord.mouseon.load(), 1);
    buttonsseen = -1;
    setmousecallback(4, buttoncallback);
    DisplayRecord rec;
    rec.window.store(FAKEWINDOW);
    intptr_t result = 0;
    // Packs x into the low and y into the high 16 bits. The masks keep a negative value within its
    // half: -3 becomes 0xFFFD.
    const auto at = [](int x, int y) { return static_cast<intptr_t>((x & 0xFFFF) | (y & 0xFFFF) << 16); };

    EXPECT_EQ(lib_mouse(&rec, FAKEWINDOW, os::MSG_MOUSEMOVE, 0, at(100, 50), &result), 0);
    int b, x, y;
    readmouse(&b, &x, &y);
    EXPECT_EQ(x, 100);
    EXPECT_EQ(y, 50);
    EXPECT_EQ(buttonsseen, -1);   // moves do not call the button slot

    // Left and middle together read as 5, that is 1 + 4. The position (700, -3) is clamped to
    // (640, 0), so the full width itself is still allowed.
    lib_mbutton(&rec, FAKEWINDOW, os::MSG_LBUTTONDOWN, os::MOUSE_LEFT | os::MOUSE_MIDDLE, at(700, -3), &result);
    readmouse(&b, &x, &y);
    EXPECT_EQ(b, 5);
    EXPECT_EQ(x, 640);
    EXPECT_EQ(y, 0);
    EXPECT_EQ(buttonsseen, 5);

    // The arguments are left, top, right, bottom. The pointer moves at once, without a new
    // message: from (640, 0) to (300, 20).
    setmouserange(10, 20, 300, 200);
    readmouse(nullptr, &x, &y);
    EXPECT_EQ(x, 300);
    EXPECT_EQ(y, 20);
    setmousepos(-50, 150);
    readmouse(nullptr, &x, &y);
    EXPECT_EQ(x, 10);
    EXPECT_EQ(y, 150);
    EXPECT_EQ(displayrecord.mousex.load(), 10);

    // The display's copy and the cursor counter go through the slots.
    EXPECT_EQ(getmousecallback(3)(0), 5);
    EXPECT_EQ(displayrecord.mousey.load(), 150);
    // Slots 0 and 2 change the cursor counter in opposite directions, so one call of each leaves
    // it as it was.
    const int shown = displayrecord.cursorshow.load();
    getmousecallback(0)(0);
    getmousecallback(2)(0);
    EXPECT_EQ(displayrecord.cursorshow.load(), shown);
    EXPECT_EQ(getmousecallback(8)(0), 0);
    // A number past the slots gives nullhandler and not a null pointer.
    EXPECT_EQ(getmousecallback(99), nullhandler);
    displayrecord.mouseon.store(0);
}

// ---- joysticks -------------------------------------------------------------------------

TEST(Joystick, ReadsWithDeadZoneAndPointOfView)
{
    // The answer is the number of slots, not of sticks attached.
    EXPECT_EQ(initjoysticks(), os::MAXJOYSTICKS);
    os::JoystickCaps caps;
    caps.name = "Fake Stick";
    caps.buttons = 6;
    caps.axes = 3;
    caps.pov = true;
    os::attachjoystick(2, caps);
    os::JoystickState state;
    // One step short of the dead zone's edge reads as the centre, 0x8000; exactly on the edge, as
    // in the next axis, the value passes unchanged.
    state.axis[0] = 0x8000 + JOYSTICKDEADZONE - 1;   // inside the dead zone
    state.axis[1] = 0x8000 - JOYSTICKDEADZONE;       // just outside
    state.axis[2] = 0xFFFF;
    state.buttons = 0x21;
    state.pov = 13500;
    os::updatejoystick(2, state);

    uint32_t b, x, y, z, r, pov;
    ASSERT_EQ(readjoystick(2, &b, &x, &y, &z, &r, nullptr, nullptr, &pov), 1);
    EXPECT_EQ(x, 0x8000u);
    EXPECT_EQ(y, 0x8000u - JOYSTICKDEADZONE);
    EXPECT_EQ(z, 0xFFFFu);
    // The stick has three axes, so the fourth reads as centred.
    EXPECT_EQ(r, 0x8000u);
    EXPECT_EQ(b, 0x21u);
    EXPECT_EQ(pov, 13500u);

    char name[256];
    int buttons;
    uint32_t axes;
    ASSERT_EQ(getjoystickinfo(2, name, &buttons, &axes), 1);
    EXPECT_STREQ(name, "Fake Stick");
    EXPECT_EQ(buttons, 6);
    // Bits 1, 2 and 4 stand for the three axes, and 64 for the point of view.
    EXPECT_EQ(axes, 1u | 2u | 4u | 64u);

    // Below the range, an empty slot, the first number past the end, and one far beyond it.
    for (int j : {-1, 3, os::MAXJOYSTICKS, 5000}) {
        EXPECT_EQ(readjoystick(j, &b, &x, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), 0) << j;
        EXPECT_EQ(getjoystickinfo(j, name, &buttons, &axes), 0) << j;
    }
    os::detachjoystick(2);
    EXPECT_EQ(readjoystick(2, &b, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
}

// The name is found in two steps: the settings value Joystick1OEMName, counted from 1 for stick 0,
// names an OEM key, and that key's OEMName is the result. If either is missing, the name from the
// caps is used.
TEST(Joystick, NameComesFromTheUsersSettingsWhenThereAreAny)
{
    TempDir dir;
    os::setinstalldir(dir.str());
    os::JoystickCaps caps;
    caps.name = "Product";
    os::attachjoystick(0, caps);
    const std::string settings = std::string("System\\CurrentControlSet\\Control\\MediaResources\\Joystick\\") +
                                 os::joystickdriverkey() + "\\CurrentJoystickSettings";
    const char* oem = "System\\CurrentControlSet\\Control\\MediaProperties\\PrivateProperties\\Joystick\\OEM\\Pad X";
    char name[256];
    const std::string longname(400, 'n');
    struct Step {
        const char* oemname;   // the settings' value, null: none
        const char* fullname;  // the OEM key's value, null: none
        std::string expected;
    };
    // The values written stay for the following steps, so the case without an OEM key has to come
    // before the one that writes it.
    const Step steps[] = {
        {nullptr, nullptr, "Product"},
        {"Pad X", nullptr, "Product"},
        {"Pad X", "Pad X Deluxe", "Pad X Deluxe"},
        {"Pad X", longname.c_str(), std::string(255, 'n')},   // cut to the buffer
    };
    for (const Step& s : steps) {
        if (s.oemname) {
            ASSERT_TRUE(os::regset(settings.c_str(), "Joystick1OEMName", os::RegType::string, s.oemname));
        }
        if (s.fullname) {
            ASSERT_TRUE(os::regset(oem, "OEMName", os::RegType::string, s.fullname));
        }
        ASSERT_EQ(getjoystickinfo(0, name, nullptr, nullptr), 1);
        EXPECT_EQ(std::string(name), s.expected);
    }
    os::detachjoystick(0);
    os::setinstalldir("");
}

}
