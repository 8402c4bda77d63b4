/*
 * Checks the tables and bit packing that turn key names into scan codes, scan codes into virtual
 * keys and both into message parameters, and then the joystick slots. The key tests call functions
 * that keep no state between cases. The joystick test works on shared slots: a pad is attached,
 * updated, read back and detached, in that order.
 */
#include "os/input.h"

#include <map>
#include <set>

#include <gtest/gtest.h>

namespace {

TEST(ScanCodes, NamedKeysGiveTheirSetOneCodes)
{
    struct Case {
        const char* name;
        int code;   // | 0x100 extended
    };
    // Keys that share a low code are told apart by the extended bit: Keypad 7 is 0x47 and Home is
    // 0x147. Numlock carries the bit and Pause does not. Mute closes the list as a key without a
    // code, which gives 0.
    const Case cases[] = {
        {"Escape", 0x01}, {"1", 0x02}, {"0", 0x0B}, {"-", 0x0C}, {"=", 0x0D}, {"Backspace", 0x0E}, {"Tab", 0x0F},
        {"Q", 0x10}, {"P", 0x19}, {"[", 0x1A}, {"]", 0x1B}, {"Return", 0x1C}, {"Left Ctrl", 0x1D},
        {"A", 0x1E}, {"L", 0x26}, {";", 0x27}, {"'", 0x28}, {"`", 0x29}, {"Left Shift", 0x2A}, {"\\", 0x2B},
        {"Z", 0x2C}, {"M", 0x32}, {",", 0x33}, {".", 0x34}, {"/", 0x35}, {"Right Shift", 0x36},
        {"Keypad *", 0x37}, {"Left Alt", 0x38}, {"Space", 0x39}, {"CapsLock", 0x3A}, {"F1", 0x3B},
        {"F10", 0x44}, {"Numlock", 0x145}, {"Pause", 0x45}, {"ScrollLock", 0x46}, {"Keypad 7", 0x47},
        {"Keypad 8", 0x48}, {"Keypad 9", 0x49}, {"Keypad -", 0x4A}, {"Keypad 4", 0x4B}, {"Keypad 5", 0x4C},
        {"Keypad 6", 0x4D}, {"Keypad +", 0x4E}, {"Keypad 1", 0x4F}, {"Keypad 2", 0x50}, {"Keypad 3", 0x51},
        {"Keypad 0", 0x52}, {"Keypad .", 0x53}, {"F11", 0x57}, {"F12", 0x58},
        {"Keypad Enter", 0x11C}, {"Right Ctrl", 0x11D}, {"Keypad /", 0x135}, {"PrintScreen", 0x137},
        {"Right Alt", 0x138}, {"Home", 0x147}, {"Up", 0x148}, {"PageUp", 0x149}, {"Left", 0x14B},
        {"Right", 0x14D}, {"End", 0x14F}, {"Down", 0x150}, {"PageDown", 0x151}, {"Insert", 0x152},
        {"Delete", 0x153}, {"Left GUI", 0x15B}, {"Right GUI", 0x15C}, {"Application", 0x15D},
        {"Mute", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(os::namedscancode(c.name), c.code);
    }
}

TEST(ScanCodes, TheTableGivesEveryKeyItsOwnCode)
{
    std::map<int, int> seen;   // our code -> how many SDL keys give it
    std::set<int> sdl;
    for (auto [from, to] : os::scancodetable()) {
        // insert() reports false for a key already in the set, so a key listed twice is caught
        // here.
        EXPECT_TRUE(sdl.insert(from).second) << "SDL key " << from << " twice";
        EXPECT_GT(to & 0x7F, 0);
        // Only the low seven bits and the extended bit 0x100 may be set, so a code with 0x80 in it
        // fails.
        EXPECT_EQ(to & ~0x17F, 0) << to;
        seen[to]++;
    }
    for (auto [code, count] : seen)
        EXPECT_EQ(count, code == 0x2B ? 2 : 1) << std::hex << code;   // the two backslash keys share one
}

TEST(VirtualKeys, KeypadFollowsNumLockAndTheExtendedKeysDoNot)
{
    struct Case {
        int scan;
        bool extended, numlock;
        uint32_t vk;
    };
    // Scan code 0x49 shows the rule: Page Up with Num Lock off, keypad 9 with it on, and Page Up
    // again whenever the extended flag is set, whatever Num Lock says. Code 0x7F belongs to no key
    // and gives 0.
    const Case cases[] = {
        {0x49, false, false, os::VK_PAGEUP}, {0x49, false, true, os::VK_PAD0 + 9}, {0x49, true, true, os::VK_PAGEUP},
        {0x4C, false, false, os::VK_CLEARKEY}, {0x4C, false, true, os::VK_PAD0 + 5}, {0x53, false, false, os::VK_DELETEKEY},
        {0x53, false, true, os::VK_PADPOINT}, {0x53, true, true, os::VK_DELETEKEY}, {0x52, false, true, os::VK_PAD0},
        {0x3B, false, false, os::VK_F1}, {0x57, false, false, os::VK_F1 + 10}, {0x58, false, false, os::VK_F1 + 11},
        {0x1E, false, false, 'A'}, {0x0F, false, false, os::VK_TABKEY}, {0x01, false, false, os::VK_ESCAPE},
        {0x5B, true, false, os::VK_LEFTWIN}, {0x5D, true, false, os::VK_APPLICATION},
        {0x37, true, false, os::VK_PRINTSCREEN}, {0x37, false, false, os::VK_PADSTAR},
        {0x45, true, false, os::VK_NUMLOCK}, {0x45, false, false, os::VK_PAUSEKEY}, {0x7F, false, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scan);
        EXPECT_EQ(os::virtualkey(c.scan, c.extended, c.numlock), c.vk);
    }
}

TEST(KeyParam, PacksAsTheKeyMessagesCarryIt)
{
    // The repeat count 3 fills the low 16 bits, the scan code 0x4D starts at bit 16, the extended
    // flag is bit 24, and the fourth argument sets bit 30. Together they make 0x414D0003.
    const int64_t p = os::keyparam(0x4D, true, 3, true, false);
    EXPECT_EQ(p, 0x414D0003);
    EXPECT_EQ(os::keyscan(p), 0x4D);
    EXPECT_TRUE(os::keyextended(p));
    EXPECT_EQ(os::keyrepeat(p), 3);
    // The last argument sets bit 31. The cast keeps only the low 32 bits, so the comparison holds
    // whatever the upper half contains.
    EXPECT_EQ(static_cast<uint32_t>(os::keyparam(0x1E, false, 1, true, true)), 0xC01E0001u);
}

TEST(Joysticks, AttachedJoystickReadsBackAndAbsentOnesDoNot)
{
    os::JoystickCaps caps;
    caps.name = "Test Pad";
    caps.buttons = 4;
    caps.axes = 2;
    caps.pov = true;
    // The slot must be attached before its state is updated and read.
    os::attachjoystick(5, caps);
    os::JoystickState in;
    in.axis[0] = 0;
    in.axis[1] = 0xFFFF;
    in.buttons = 0x5;
    in.pov = 27000;
    os::updatejoystick(5, in);

    os::JoystickCaps gotcaps;
    os::JoystickState got;
    ASSERT_TRUE(os::joystickcaps(5, gotcaps));
    EXPECT_EQ(gotcaps.name, "Test Pad");
    ASSERT_TRUE(os::joystickstate(5, got));
    EXPECT_EQ(got.axis[0], 0u);
    EXPECT_EQ(got.axis[1], 0xFFFFu);
    // Axis 2 was never written above, so it reads as 0x8000, the middle of the range from 0 to
    // 0xFFFF.
    EXPECT_EQ(got.axis[2], 0x8000u);
    EXPECT_EQ(got.buttons, 5u);
    EXPECT_EQ(got.pov, 27000u);

    os::detachjoystick(5);
    EXPECT_FALSE(os::joystickstate(5, got));
    // One below the first slot, one past the last, and one far outside: attaching there must leave
    // nothing to read back.
    for (int slot : {-1, os::MAXJOYSTICKS, 1000}) {
        os::attachjoystick(slot, caps);   // ignored
        EXPECT_FALSE(os::joystickcaps(slot, gotcaps));
        EXPECT_FALSE(os::joystickstate(slot, got));
    }
}

}
