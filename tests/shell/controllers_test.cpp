/*
 * Drives the controller module through fake joysticks and injected key and pointer events, and
 * compares the records it returns, byte for byte, with expected ones. Lists of Input go through
 * apply, which ends in settle so that the window thread has caught up, and then readphase and hex
 * turn one read into comparable text. The fixture opens the window, attaches the pads and makes
 * the module around each test; fresh resets keys, pads and module between the cases of a table.
 * Assignment, refusals and calls on a freed module are checked by return values, and the last test
 * reads on a second thread while the first one assigns.
 */
#include "shell/controllers.h"

#include <array>
#include <atomic>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "lib/core/systask.h"
#include "os/input.h"
#include "os/waitfor.h"
#include "lib/window/input.h"
#include "lib/core/threads.h"
#include "lib/window/window.h"

namespace {

// ---- the fake devices ------------------------------------------------------------

struct Pad {
    const char* name;
    int buttons;
};
// The standard set, attached at joystick indexes 0.. in order. With the
// keyboard (0) and the pointer (1) they make devices 2..5; the last is no
// device at all.
const Pad STANDARD[] = {
    {"Gravis GrIP", 10},                    // device 2, type 6
    {"gravis grip", 8},                     // device 3, type 5
    {"Microsoft Sidewinder Gamepad", 6},    // device 4, type 7
    {"Twelve Button Pad", 12},              // device 5, ten buttons: type 7
    {"One Button Pad", 1},                  // not a device
};
// Device numbers run two ahead of joystick indexes, since keyboard and pointer come first:
// joystick 3 is device 5. That offset holds while every earlier joystick counts as a device, so
// the One Button Pad must stay last in STANDARD.
enum { KEYBOARD = 0, POINTER = 1, GRIP10 = 2, GRIP8 = 3, SIDEWINDER = 4, TWELVE = 5 };
enum { JOYGRIP10 = 0, JOYGRIP8 = 1, JOYSIDEWINDER = 2, JOYTWELVE = 3 };

// Middle of an axis that runs from 0 to 0xFFFF. The tests push to 0x1000 for left or up and to
// 0xF000 or 0xFFFF for right or down.
constexpr uint32_t CENTRE = 0x8000;
constexpr int BARRIER = 100;   // a scan code no table knows: no key, no bit

// Pads take joystick indexes 0 to count - 1, so count must not exceed os::MAXJOYSTICKS. Call it
// before initcontrollers, which is where the pads become devices.
void attachpads(const Pad* pads, int count)
{
    for (int j = 0; j < count; j++) {
        os::JoystickCaps caps;
        caps.name = pads[j].name;
        caps.buttons = pads[j].buttons;
        caps.axes = 2;
        os::attachjoystick(j, caps);
        os::updatejoystick(j, os::JoystickState{});
    }
}

// Goes over every index, not just those of STANDARD, because the detection test attaches sixteen
// pads.
void detachpads()
{
    for (int j = 0; j < os::MAXJOYSTICKS; j++)
        os::detachjoystick(j);
}

// ---- input as the user gives it --------------------------------------------------

struct Input {
    enum Kind { press, release, stick, moveto, click, unclick } kind;
    // Scan code for press and release, joystick index for stick; the pointer kinds leave it at 0.
    int a = 0;
    // Axis values for stick, window position for moveto. The centre default means that stick(j, 0)
    // both lets go the buttons and centres the pad.
    uint32_t x = CENTRE, y = CENTRE, buttons = 0;
};
Input press(int scan) { return {Input::press, scan}; }
Input release(int scan) { return {Input::release, scan}; }
Input stick(int joystick, uint32_t buttons, uint32_t x = CENTRE, uint32_t y = CENTRE)
{
    return {Input::stick, joystick, x, y, buttons};
}
// The casts are needed because braces refuse to narrow int to uint32_t; apply casts back to int.
Input moveto(int x, int y) { return {Input::moveto, 0, static_cast<uint32_t>(x), static_cast<uint32_t>(y)}; }
Input click() { return {Input::click}; }
Input unclick() { return {Input::unclick}; }

// Waits on pred while giving waitfor a step that runs the system tasks on this side.
template <class Pred>
bool waitwindow(Pred pred)
{
    return waitfor(pred, [] { runsystemtasks(0); });
}

// ASSERT_TRUE leaves just this function, so a failed injection is recorded but the caller carries
// on. It also forces the helpers that use it to return void.
void injectkey(int scan, bool down)
{
    os::InputEvent e{down ? os::InputEvent::keydown : os::InputEvent::keyup};
    e.scan = scan;
    ASSERT_TRUE(os::injectinput(e));
}

// The window thread takes events in order: once it has seen the barrier key
// go down and up, everything injected before it has arrived.
void settle()
{
    // Down and up are waited for one after the other. Injected together, the key could be up again
    // before the first poll and the wait for 1 would miss it. The barrier key must be up on entry,
    // and it is left up.
    injectkey(BARRIER, true);
    ASSERT_TRUE(waitwindow([] { return getkeystate(BARRIER) == 1; }));
    injectkey(BARRIER, false);
    ASSERT_TRUE(waitwindow([] { return getkeystate(BARRIER) == 0; }));
}

// Plays the inputs in order, sticks through os::updatejoystick and the rest as injected events,
// then settles once for the whole list. An empty list still settles, which lets a step read again
// with nothing changed.
void apply(const std::vector<Input>& inputs)
{
    for (const Input& in : inputs) {
        switch (in.kind) {
        case Input::press:
        case Input::release:
            injectkey(in.a, in.kind == Input::press);
            break;
        case Input::stick: {
            // A fresh state replaces the whole pad, so an input must name each button that is to
            // stay held.
            os::JoystickState s;
            s.axis[0] = in.x;
            s.axis[1] = in.y;
            s.buttons = in.buttons;
            os::updatejoystick(in.a, s);
            break;
        }
        case Input::moveto:
        case Input::click:
        case Input::unclick: {
            os::InputEvent e{in.kind == Input::moveto ? os::InputEvent::mousemove
                             : in.kind == Input::click ? os::InputEvent::mousedown
                                                       : os::InputEvent::mouseup};
            // A click happens where the last move went.
            static int x = 0, y = 0;
            // These coordinates outlive a call and even a test. The moveto(0, 0) that ends
            // releaseall is what brings them back to the origin.
            if (in.kind == Input::moveto) {
                x = static_cast<int>(in.x);
                y = static_cast<int>(in.y);
            }
            e.x = x;
            e.y = y;
            ASSERT_TRUE(os::injectinput(e));
            break;
        }
        }
    }
    // Without this wait a read could run before the window thread has seen the last key or pointer
    // event.
    settle();
}

// ---- expected records, made with the record's own writers ---------------------------

using Words = std::array<uint32_t, CONTROLSLOTS>;

// Record for phase 0, which has the pointer, one key and a hot key but no slot words.
LinkControls ferecord(uint32_t pointer, int key, int hotkey)
{
    LinkControls r{};
    setlinkpointer(r, pointer);
    setlinkkey(r, key);
    setlinkhotkey(r, hotkey);
    return r;
}

// Record for phase 1: four slot words, the extra key bits and a hot key. A slot with no input or
// no device is expected as 0, and pointer and key stay cleared.
LinkControls menurecord(Words words, int extra = 0, int hotkey = 0)
{
    LinkControls r{};
    for (int s = 0; s < CONTROLSLOTS; s++)
        setlinkslot(r, 1, s, words[s]);
    orlinkextra(r, static_cast<uint32_t>(extra));
    setlinkhotkey(r, hotkey);
    return r;
}

// Record for phase 2, where each slot word names the pad type and device it holds, beside pointer,
// key and hot key.
LinkControls matchrecord(uint32_t pointer, Words words, int key = 0, int hotkey = 0)
{
    LinkControls r{};
    setlinkpointer(r, pointer);
    for (int s = 0; s < CONTROLSLOTS; s++)
        setlinkslot(r, 2, s, words[s]);
    setlinkkey(r, key);
    setlinkhotkey(r, hotkey);
    return r;
}

std::string hex(const LinkControls& r)
{
    std::string s;
    // Room for two hex digits, a space and the terminating zero: byte 10 becomes "0a ". Comparing
    // such strings makes a failed test print both records in full.
    char b[4];
    for (uint8_t v : r.bytes) {
        std::snprintf(b, sizeof b, "%02x ", v);
        s += b;
    }
    return s;
}

// Reads into a record as the caller hands it over (cleared unless a test says).
LinkControls readphase(int phase, LinkControls r = {})
{
    // Phase numbers here are the ones in Step::phase and in the setlinkslot calls. In the case
    // table phase 1 rows are titled "match" and phase 2 rows "assignment screens", though they go
    // to readcontrolsmenu and readcontrolsmatch.
    if (phase == 0)
        readcontrolsfe(&r);
    else if (phase == 1)
        readcontrolsmenu(&r);
    else
        readcontrolsmatch(&r);
    return r;
}

constexpr uint32_t menu(uint32_t directions, uint32_t buttons = 0) { return makemenuslotword(directions, buttons); }
// Pad type first, then device number: slot(6, 2) is device 2 reporting as type 6. The two differ
// because select can change the type while the device stays.
constexpr uint32_t slot(int pad, int device, uint32_t directions = 0, bool select = false)
{
    return makematchslotword(pad, device, directions, select);
}

// ---- the fixture -------------------------------------------------------------------

class Controllers : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Threads come first, then the window, then the pads, and the module last, since it looks
        // for pads when it is made.
        initthreads();
        // Results 0 and 1 both count as failure. A failed assertion in SetUp makes gtest skip the
        // test body but still run TearDown.
        ASSERT_GT(openmainwindow(640, 480, 0), 1u);
        resetkeyflag();   // the game runs translated
        setkeyhandler(dispatchhotkey);
        attachpads(STANDARD, static_cast<int>(std::size(STANDARD)));
        initcontrollers();
        fresh();
    }
    void TearDown() override
    {
        // Both callbacks come out first, so that a quadrant or switched-away value set by one test
        // cannot reach the next.
        setcontrollerswitchcheck(nullptr);
        setcontrollerquadrant(nullptr);
        releaseall();
        // Keys a test pressed and never read stay queued for the next one.
        flushkeys();
        freecontrollers();
        detachpads();
        // Must come after releaseall, whose settle needs the window to take the barrier key.
        closemainwindow();
    }
    // Every key up, pads centred, the pointer at the origin, no key waiting,
    // and the module set up again so that no latch or assignment is left.
    void fresh()
    {
        // The release has to come before the module is remade. Letting go of Space, Escape or a
        // pad's 0x200 is itself reported by the next read, so the other order would leave a stray
        // report for the following case.
        releaseall();
        freecontrollers();
        initcontrollers();
        flushkeys();
    }
    void releaseall()
    {
        // Only keys that read as held get a key-up event, while pads, pointer button and pointer
        // position are reset whatever their state.
        std::vector<Input> inputs;
        for (int scan = 1; scan < 128; scan++)
            if (getkeystate(scan))
                inputs.push_back(release(scan));
        // Covers the five indexes of STANDARD, including the pad that is no device.
        for (int j = 0; j < static_cast<int>(std::size(STANDARD)); j++)
            inputs.push_back(stick(j, 0));
        inputs.push_back(unclick());
        inputs.push_back(moveto(0, 0));
        apply(inputs);
    }
};

// ---- device detection ------------------------------------------------------------

TEST_F(Controllers, DetectionMakesTheDevicesAndPadTypes)
{
    // The module is freed before the pads go, so that the next initcontrollers searches afresh and
    // finds the pads of this test.
    freecontrollers();
    detachpads();
    struct Case {
        Pad pad;
        int type;   // 0: not a device
    };
    // A known name must match in full, though not in case, and the GrIP is then split by button
    // count. Other names go by buttons alone: 2 and 3, 4, 6 and 7, 8 and 9, and from the 10 and 12
    // cases up to the Sidewinder type. One button makes no device.
    const Case cases[] = {
        {{"Gravis GrIP", 10}, PAD_GRAVISGRIP10},
        {{"GRAVIS GRIP", 8}, PAD_GRAVISGRIP},
        {{"Gravis GrIP", 12}, PAD_GRAVISGRIP10},   // counted as 10
        {{"Gravis Gamepad", 4}, PAD_GRAVISGAMEPAD},
        {{"microsoft sidewinder gamepad", 6}, PAD_SIDEWINDER},
        {{"Creative Labs Blaster Gamepad", 4}, PAD_BLASTER},
        {{"Gravis GrIP Deluxe", 10}, PAD_SIDEWINDER},   // not the name: by buttons
        {{"Pad", 1}, 0},
        {{"Pad", 2}, PAD_TWOBUTTON},
        {{"Pad", 3}, PAD_TWOBUTTON},
        {{"Pad", 4}, PAD_GRAVISGAMEPAD},
        {{"Pad", 6}, PAD_BLASTER},
        {{"Pad", 7}, PAD_BLASTER},
        {{"Pad", 8}, PAD_GRAVISGRIP},
        {{"Pad", 9}, PAD_GRAVISGRIP},
        {{"Pad", 12}, PAD_SIDEWINDER},
    };
    std::vector<Pad> pads;
    for (const Case& c : cases)
        pads.push_back(c.pad);
    ASSERT_LE(pads.size(), static_cast<size_t>(os::MAXJOYSTICKS));
    attachpads(pads.data(), static_cast<int>(pads.size()));
    initcontrollers();
    initcontrollers();   // once only: nothing is found twice

    ControlDevice d{};
    ASSERT_EQ(getcontroldevice(0, &d), 1);
    EXPECT_EQ(d.kind, DEVICE_KEYBOARD);
    EXPECT_EQ(d.padtype, PAD_KEYBOARD);
    ASSERT_EQ(getcontroldevice(1, &d), 1);
    EXPECT_EQ(d.kind, DEVICE_POINTER);
    EXPECT_EQ(d.padtype, PAD_POINTER);
    // Moves on only for pads that become devices, while j counts every joystick. Joystick 6 is
    // device 8, joystick 7 has one button and is skipped, so joystick 8 is device 9 and joystick
    // 15 is device 16.
    int number = 2;
    for (int j = 0; j < static_cast<int>(std::size(cases)); j++) {
        SCOPED_TRACE(::testing::Message() << cases[j].pad.name << " " << cases[j].pad.buttons);
        if (!cases[j].type)
            continue;
        ASSERT_EQ(getcontroldevice(number, &d), 1);
        EXPECT_EQ(d.kind, DEVICE_JOYSTICK);
        EXPECT_EQ(d.padtype, cases[j].type);
        EXPECT_EQ(d.number, number);
        EXPECT_EQ(d.joystick, j);
        EXPECT_EQ(d.flags, 0);
        number++;
    }
    // After the loop number is 17: the count of devices and also the first number that must be
    // refused.
    EXPECT_EQ(countcontrollers(), number);
    EXPECT_EQ(getcontroldevice(number, &d), 0);
    EXPECT_EQ(getcontroldevice(-1, &d), 0);
}

TEST_F(Controllers, StandardSetHasSixDevices)
{
    EXPECT_EQ(countcontrollers(), 6);
    const int types[] = {PAD_KEYBOARD, PAD_POINTER, PAD_GRAVISGRIP10, PAD_GRAVISGRIP, PAD_SIDEWINDER, PAD_SIDEWINDER};
    for (int n = 0; n < 6; n++) {
        ControlDevice d{};
        ASSERT_EQ(getcontroldevice(n, &d), 1);
        EXPECT_EQ(d.padtype, types[n]) << n;
    }
}

// ---- the records of each phase -------------------------------------------------------

struct Step {
    // Keys and pads stay as earlier steps left them, so a step lists just the changes. An empty
    // list repeats the read, which shows that a report made on release comes once.
    std::vector<Input> inputs;
    int phase;
    LinkControls expected;
};
struct Case {
    const char* name;
    // Order matters, not just the pairing. With GRIP10 put in slot 1 before KEYBOARD in slot 0,
    // Escape from the pad also reaches slot 0, because that slot is read later.
    std::vector<std::pair<int, int>> assign;   // (device, slot) on the local machine, in order
    std::vector<Step> steps;
};

// The hot key follows held keys, while the key field takes one waiting key per read. With F1 and
// '1' pressed together, the first read gives key 0 and hot key 2, the second gives '1' and still
// 2; once F1 is let go the hot key becomes 14. Escape is the exception: its key 0x1B arrives on
// the press, its hot key 1 on the release.
TEST_F(Controllers, RecordsFollowTheInputForEachPhase)
{
    // Pointer word after fresh: at the origin with no button down.
    const uint32_t P0 = makepointerword(0, 0, 0);
    // Pads report both buttons on release. The Sidewinder swaps them, so letting go of its 0x100
    // gives 0x200, which acts as Escape and is added to later slots too.
    const uint32_t B200 = BUTTON_200, B100 = BUTTON_100;
    // Scan codes 72, 80, 75 and 77 give these as up, down, left and right; on a pad the axes do.
    const uint32_t UP = CONTROL_UP, DOWN = CONTROL_DOWN, RIGHT = CONTROL_RIGHT, LEFT = CONTROL_LEFT;
    // In phase 2 each read deals the free devices on to the free slots and the next read goes on
    // from there. With nothing assigned, four slots and six devices give 0 to 3, then 4, 5, 0, 1,
    // then 2 to 5. The pointer, device 1, uses up a turn but shows as 0. A select reported on
    // release keeps the old GrIP type in that record; the swap between 5 and 6 shows in the next
    // read.
    const Case cases[] = {
        {"front end: pointer and key", {},
         {
             {{moveto(100, 50), click(), press(30)}, 0, ferecord(makepointerword(100, 50, 1), 'a', 0)},
             {{release(30), unclick(), moveto(639, 479)}, 0, ferecord(makepointerword(639, 479, 0), 0, 0)},
         }},
        {"front end: slots are not part of the record", {{KEYBOARD, 1}, {GRIP10, 0}},
         {
             {{press(72), stick(JOYGRIP10, 0x001, 0x1000)}, 0, ferecord(P0, 1 /* up, 0x4800 */, 0)},
             {{release(72), press(80)}, 0, ferecord(P0, 2 /* down, 0x5000 */, 0)},
             {{release(80), press(75)}, 0, ferecord(P0, 0 /* left, 0x4B00 */, 0)},
         }},
        {"front end: hot keys by priority", {},
         {
             {{press(59), press(2)}, 0, ferecord(P0, 0 /* F1 0x3B00 */, 2)},
             {{}, 0, ferecord(P0, '1', 2)},
             {{release(59)}, 0, ferecord(P0, 0, 14)},
             {{press(15)}, 0, ferecord(P0, '\t', 14)},
             {{release(2)}, 0, ferecord(P0, 0, 31)},
             {{press(88), press(70)}, 0, ferecord(P0, 0, 13)},
             {{release(88), release(15)}, 0, ferecord(P0, 0, 30)},
         }},
        {"front end: Escape is reported when let go", {},
         {
             {{press(1)}, 0, ferecord(P0, 0x1B, 0)},
             {{press(59)}, 0, ferecord(P0, 0, 2)},   // held Escape does not hide F1
             {{release(59)}, 0, ferecord(P0, 0, 0)},
             {{release(1)}, 0, ferecord(P0, 0, 1)},
             {{}, 0, ferecord(P0, 0, 0)},
         }},
        {"front end: a pad's button 0x200 is Escape", {{GRIP10, 2}},
         {
             {{stick(JOYGRIP10, B200)}, 0, ferecord(P0, 0, 0)},
             {{stick(JOYGRIP10, 0)}, 0, ferecord(P0, 0, 1)},
             {{}, 0, ferecord(P0, 0, 0)},
         }},
        {"match: keyboard directions, buttons and extra keys", {{KEYBOARD, 2}},
         {
             {{press(72), press(77), press(30), press(17), press(29), press(82), press(44), press(19)}, 1,
              menurecord({0, 0, menu(UP | RIGHT, 0x001 | 0x010 | 0x040 | 0x080), 0}, 0x04 | 0x80)},
             {{release(72), release(77), release(30), release(17), release(29), release(82), release(44),
               release(19), press(80), press(75), press(31), press(32), press(16), press(18), press(42),
               press(45), press(46), press(47), press(33)},
              1, menurecord({0, 0, menu(DOWN | LEFT, 0x002 | 0x004 | 0x008 | 0x020 | 0x040), 0}, 0x78)},
         }},
        {"match: Space is reported once, when let go", {{KEYBOARD, 0}},
         {
             {{press(57)}, 1, menurecord({0, 0, 0, 0})},
             {{}, 1, menurecord({0, 0, 0, 0})},
             {{release(57)}, 1, menurecord({menu(0, B100), 0, 0, 0})},
             {{}, 1, menurecord({0, 0, 0, 0})},
         }},
        {"match: Escape makes every slot report 0x200", {{KEYBOARD, 0}, {GRIP8, 3}},
         {
             {{press(1)}, 1, menurecord({0, 0, 0, 0})},
             {{release(1)}, 1, menurecord({menu(0, B200), 0, 0, menu(0, B200)}, 0, 1)},
             {{}, 1, menurecord({0, 0, 0, 0})},
         }},
        {"match: Escape tapped and let go between two reads is reported once", {{KEYBOARD, 0}, {GRIP8, 3}},
         {
             {{press(1), release(1)}, 1, menurecord({menu(0, B200), 0, 0, menu(0, B200)}, 0, 1)},
             {{}, 1, menurecord({0, 0, 0, 0})},
         }},
        {"match: a pad's 0x200 is Escape for the slots read after it", {{GRIP10, 1}, {KEYBOARD, 0}, {TWELVE, 3}},
         {
             {{stick(JOYGRIP10, B200 | 0x001, 0x1000, 0xF000), stick(JOYTWELVE, 0xC02)}, 1,
              menurecord({0, menu(LEFT | DOWN, 0x001), 0, menu(0, 0x002)})},
             {{stick(JOYGRIP10, 0, 0xF000, 0x1000)}, 1,
              menurecord({menu(0, B200), menu(RIGHT | UP, B200), 0, menu(0, 0x002 | B200)}, 0, 1)},
         }},
        {"match: pad buttons 0x100 and 0x200 on release, the Sidewinder swaps them", {{SIDEWINDER, 0}, {GRIP8, 1}},
         {
             {{stick(JOYSIDEWINDER, B100), stick(JOYGRIP8, B100)}, 1, menurecord({0, 0, 0, 0})},
             {{stick(JOYSIDEWINDER, 0), stick(JOYGRIP8, 0)}, 1,
              menurecord({menu(0, B200), menu(0, B100 | B200), 0, 0}, 0, 1)},
             {{stick(JOYSIDEWINDER, B100 | B200)}, 1, menurecord({0, 0, 0, 0})},
             {{stick(JOYSIDEWINDER, 0)}, 1, menurecord({menu(0, B100 | B200), menu(0, B200), 0, 0}, 0, 1)},
             {{stick(JOYSIDEWINDER, B200)}, 1, menurecord({0, 0, 0, 0})},
             {{stick(JOYSIDEWINDER, 0)}, 1, menurecord({menu(0, B100), 0, 0, 0})},
         }},
        {"assignment screens: free slots take turns with the free devices", {},
         {
             {{moveto(320, 200)}, 2,
              matchrecord(makepointerword(320, 200, 0), {slot(1, 0), 0, slot(6, 2), slot(5, 3)})},
             {{press(72)}, 2, matchrecord(makepointerword(320, 200, 0), {slot(7, 4), slot(7, 5), slot(1, 0, UP), 0})},
             {{}, 2, matchrecord(makepointerword(320, 200, 0), {slot(6, 2), slot(5, 3), slot(7, 4), slot(7, 5)})},
         }},
        {"assignment screens: assigned slots, then the free ones", {{KEYBOARD, 2}},
         {
             {{press(30), press(80)}, 2, matchrecord(P0, {0, slot(6, 2), slot(1, 0, DOWN), slot(5, 3)}, 'a')},
             {{stick(JOYSIDEWINDER, 0, 0xFFFF)}, 2, matchrecord(P0, {slot(7, 4, RIGHT), slot(7, 5), slot(1, 0, DOWN), 0})},
         }},
        {"assignment screens: select switches a GrIP's layout",
         {{GRIP10, 0}, {GRIP8, 1}, {KEYBOARD, 2}, {SIDEWINDER, 3}},
         {
             {{stick(JOYGRIP10, B200), stick(JOYGRIP8, B200, CENTRE, 0x1000), stick(JOYSIDEWINDER, B100)}, 2,
              matchrecord(P0, {slot(6, 2), slot(5, 3, UP), slot(1, 0), slot(7, 4)})},
             {{stick(JOYGRIP10, 0), stick(JOYGRIP8, 0), stick(JOYSIDEWINDER, 0)}, 2,
              matchrecord(P0, {slot(6, 2, 0, true), slot(5, 3, 0, true), slot(1, 0), slot(7, 4, 0, true)})},
             {{}, 2, matchrecord(P0, {slot(5, 2), slot(6, 3), slot(1, 0), slot(7, 4)})},
             {{stick(JOYGRIP10, B200)}, 2, matchrecord(P0, {slot(5, 2), slot(6, 3), slot(1, 0), slot(7, 4)})},
             {{stick(JOYGRIP10, 0)}, 2, matchrecord(P0, {slot(5, 2, 0, true), slot(6, 3), slot(1, 0), slot(7, 4)})},
             {{press(1)}, 2, matchrecord(P0, {slot(6, 2), slot(6, 3), slot(1, 0), slot(7, 4)}, 0x1B)},
             {{release(1)}, 2, matchrecord(P0, {slot(6, 2), slot(6, 3), slot(1, 0), slot(7, 4)}, 0, 1)},
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Also frees the devices: without it a pad still assigned by the previous case would be
        // refused below, and that assertion ends the whole test.
        fresh();
        for (const auto& [device, index] : c.assign)
            ASSERT_EQ(assigncontroller(0, device, index), 1);
        int n = 0;
        for (const Step& s : c.steps) {
            SCOPED_TRACE(::testing::Message() << "step " << n++);
            apply(s.inputs);
            // Reads once per step, since a second read would use up the next waiting key and the
            // reports made on release.
            EXPECT_EQ(hex(readphase(s.phase)), hex(s.expected));
        }
    }
}

TEST_F(Controllers, CameraQuadrantAndTheCallersBits)
{
    ASSERT_EQ(assigncontroller(0, KEYBOARD, 0), 1);
    // Static for the capture-less callback; set anew for a repeated run.
    static std::atomic<int> quadrant;
    // Here -1 means no match camera, and the record stays as it is without one.
    quadrant.store(-1);
    setcontrollerquadrant([] { return quadrant.load(); });
    LinkControls expected = menurecord({0, 0, 0, 0});
    EXPECT_EQ(hex(readphase(1)), hex(expected));   // no match camera
    quadrant.store(3);
    setlinkcamera(expected, 3);
    EXPECT_EQ(hex(readphase(1)), hex(expected));

    // Bits 6-7 of byte 13 belong to the caller in every phase.
    apply({press(60)});
    for (int phase : {0, 1, 2}) {
        SCOPED_TRACE(phase);
        LinkControls r{};
        // The hot key goes in the low six bits. F2 is hot key 3, so 0xC0 must come back as 0xC3 in
        // each phase; storing the whole byte would lose the caller's bits.
        r.bytes[LINKC_HOTKEY] = 0xC0;
        EXPECT_EQ(readphase(phase, r).bytes[LINKC_HOTKEY], 0xC0 | 3);
    }
}

TEST_F(Controllers, NothingIsReadWhileSwitchedAway)
{
    ASSERT_EQ(assigncontroller(0, KEYBOARD, 0), 1);
    ASSERT_EQ(assigncontroller(0, GRIP10, 1), 1);
    static std::atomic<int> away;
    away.store(1);
    setcontrollerswitchcheck([] { return away.load(); });
    // Given while the check answers 1, so none of it may show: phase 1 reads empty, and phase 2
    // has a zero pointer word and slots without directions.
    apply({moveto(10, 10), press(72), press(59), stick(JOYGRIP10, 0x001, 0x1000)});
    EXPECT_EQ(hex(readphase(1)), hex(menurecord({0, 0, 0, 0})));
    // The slots still say which device they hold.
    EXPECT_EQ(hex(readphase(2)), hex(matchrecord(0, {slot(1, 0), slot(6, 2), 0, slot(5, 3)})));
    // The keys and the stick are still held, so the next read reports them, with F1 as hot key 2.
    away.store(0);
    EXPECT_EQ(hex(readphase(1)), hex(menurecord({menu(CONTROL_UP), menu(CONTROL_LEFT, 0x001), 0, 0}, 0, 2)));
}

// ---- assignment ----------------------------------------------------------------------

TEST_F(Controllers, AssignmentOperations)
{
    // The lowest free slot is returned, so filling 0 and 2 leaves 1 as the answer.
    EXPECT_EQ(getfreeslot(0), 0);
    ASSERT_EQ(assigncontroller(0, KEYBOARD, 0), 1);
    ASSERT_EQ(assigncontroller(0, GRIP10, 2), 1);
    EXPECT_EQ(getfreeslot(0), 1);
    EXPECT_EQ(countassignedslots(0), 2);
    EXPECT_EQ(getslotdevice(0, 2), GRIP10);

    struct Refusal {
        const char* why;
        int machine, device, slot;
    };
    // Slot 1 is free at this point, so KEYBOARD and device 17 are turned down there because of the
    // device and not the slot.
    const Refusal refusals[] = {
        {"slot taken", 0, GRIP8, 0},
        {"device already in a slot", 0, KEYBOARD, 1},
        {"no such device", 0, 17, 1},
        {"no such slot", 0, GRIP8, 4},
        {"negative slot", 0, GRIP8, -1},
        {"no such machine", 8, GRIP8, 0},
        {"negative machine", -1, GRIP8, 0},
    };
    for (const Refusal& r : refusals)
        EXPECT_EQ(assigncontroller(r.machine, r.device, r.slot), 0) << r.why;
    // A refused call must leave the assignments as they were.
    EXPECT_EQ(countassignedslots(0), 2);

    // Another machine's slot holds no device and leaves ours alone.
    ASSERT_EQ(assigncontroller(1, GRIP8, 3), 1);
    // The slot counts as taken although its device reads as -1, so -1 does not by itself mean a
    // free slot.
    EXPECT_EQ(getslotdevice(1, 3), -1);
    EXPECT_EQ(countassignedslots(1), 1);
    EXPECT_EQ(getfreeslot(1), 0);
    ASSERT_EQ(assigncontroller(0, GRIP8, 3), 1);   // still free here
    EXPECT_EQ(getfreeslot(0), 1);

    // Unassigning wants the slot's own device.
    EXPECT_EQ(unassigncontroller(0, KEYBOARD, 1), 0);   // slot not assigned
    EXPECT_EQ(unassigncontroller(0, KEYBOARD, 2), 0);   // not the slot's device
    ASSERT_EQ(unassigncontroller(0, GRIP10, 2), 1);
    EXPECT_EQ(getslotdevice(0, 2), -1);
    EXPECT_EQ(getfreeslot(0), 1);
    ASSERT_EQ(assigncontroller(0, GRIP10, 1), 1);       // the device is free again
    EXPECT_EQ(getfreeslot(0), 2);
    EXPECT_EQ(unassigncontroller(1, 99, 3), 1);         // other machines: no device to check
    EXPECT_EQ(countassignedslots(1), 0);

    // A machine's slots go free, its devices stay in use until all are returned.
    unassignmachine(0);
    EXPECT_EQ(countassignedslots(0), 0);
    EXPECT_EQ(getfreeslot(0), 0);
    EXPECT_EQ(assigncontroller(0, KEYBOARD, 0), 0);
    unassignallcontrollers();
    EXPECT_EQ(assigncontroller(0, KEYBOARD, 0), 1);
    EXPECT_EQ(countcontrollers(), 6);

    // Machine 0 needs a different free device for each slot and gets POINTER + s, devices 1 to 4.
    // The other machines' devices are not checked, so 0 serves for all their slots.
    for (int m = 0; m < CONTROLMACHINES; m++)
        for (int s = 0; s < CONTROLSLOTS; s++)
            assigncontroller(m, m == 0 ? POINTER + s : 0, s);
    // The same -1 stands for a machine with no free slot and, two lines on, for a machine number
    // out of range.
    EXPECT_EQ(getfreeslot(0), -1);
    EXPECT_EQ(getfreeslot(7), -1);
    EXPECT_EQ(getfreeslot(8), -1);
    EXPECT_EQ(countassignedslots(-1), 0);
    unassignallcontrollers();
    for (int m = 0; m < CONTROLMACHINES; m++)
        EXPECT_EQ(getfreeslot(m), 0);
}

TEST_F(Controllers, FreedOrNeverMadeTheModuleAnswersNothing)
{
    freecontrollers();
    // A second call on a freed module must do no harm.
    freecontrollers();
    apply({press(72), stick(JOYGRIP10, 0x001)});
    flushkeys();
    // The readers must leave the cleared record untouched, even with a key and a pad button held.
    for (int phase : {0, 1, 2})
        EXPECT_EQ(hex(readphase(phase)), hex(LinkControls{})) << phase;
    readcontrolsfe(nullptr);
    EXPECT_EQ(countcontrollers(), 0);
    EXPECT_EQ(getfreeslot(0), -1);
    EXPECT_EQ(assigncontroller(0, 0, 0), 0);
    EXPECT_EQ(unassigncontroller(0, 0, 0), 0);
    EXPECT_EQ(countassignedslots(0), 0);
    EXPECT_EQ(getslotdevice(0, 0), -1);
    EXPECT_EQ(anycontrolpressed(), 0);
    unassignmachine(0);
    unassignallcontrollers();
    // The pads are still attached, so making the module again finds the same six devices.
    initcontrollers();
    EXPECT_EQ(countcontrollers(), 6);
}

TEST_F(Controllers, AnyControlPressed)
{
    struct Case {
        const char* what;
        std::vector<Input> inputs;
        int pressed;
    };
    // Rows build on each other: each begins by undoing what the previous one held. Space counts
    // once it is let go, and bit 0x800, the twelfth button, lies past the ten that count.
    const Case cases[] = {
        {"nothing", {}, 0},
        {"a direction is no button", {stick(JOYTWELVE, 0, 0x1000), press(72)}, 0},
        {"Space held", {stick(JOYTWELVE, 0), press(57)}, 0},
        {"Space let go", {release(57)}, 1},
        {"a pad button", {stick(JOYGRIP8, 0x004)}, 1},
        {"a pad's button past ten", {stick(JOYGRIP8, 0), stick(JOYTWELVE, 0x800)}, 0},
        {"the first pointer button", {stick(JOYTWELVE, 0), click()}, 1},
        {"a key button", {unclick(), press(31)}, 1},
    };
    for (const Case& c : cases) {
        apply(c.inputs);
        // A waiting key counts as pressed by itself, so what press(72) or press(31) queued must go
        // before the question is asked.
        flushkeys();
        EXPECT_EQ(anycontrolpressed(), c.pressed) << c.what;
    }
    apply({release(31), press(20)});   // a key waiting in the buffer
    // apply waits for the key state, not for the key buffer, so the buffer is polled here. Scan 31
    // has been let go, which leaves the waiting key as the reason for the 1.
    ASSERT_TRUE(waitwindow([] { return peekkey() != 0; }));
    EXPECT_EQ(anycontrolpressed(), 1);
    flushkeys();
}

// ---- the readers against the assignment operations ------------------------------------

TEST_F(Controllers, ReadersAndAssignmentsShareTheMutex)
{
    std::atomic<bool> stop{false};
    std::atomic<int> reads{0};
    std::thread reader([&] {
        // Runs until the main thread sets stop, reading through both slot readers while slots
        // change under it.
        while (!stop.load()) {
            LinkControls r{};
            readcontrolsmatch(&r);
            // A slot word always names a real device.
            for (int s = 0; s < CONTROLSLOTS; s++) {
                // Zero is a slot with nothing to show and is skipped; other words must name one of
                // the six devices, 0 to 5.
                const uint32_t w = getlinkslot(r, 2, s);
                if (w) {
                    EXPECT_LT(matchslotdevice(w), 6);
                }
            }
            LinkControls m{};
            readcontrolsmenu(&m);
            reads.fetch_add(1);
        }
    });
    // Slot and device step together, so i = 5 tries device 5 in slot 1 and i = 11 device 5 in slot
    // 3. A successful assignment is undone at once, which leaves the next one free to succeed.
    for (int i = 0; i < 400; i++) {
        const int device = i % 6;
        const int index = i % CONTROLSLOTS;
        if (assigncontroller(0, device, index))
            unassigncontroller(0, device, index);
        if (i % 50 == 0)
            unassignallcontrollers();
    }
    // The loop above may finish before the reader has got going, so the test waits for more than
    // ten rounds of reads.
    ASSERT_TRUE(waitfor([&] { return reads.load() > 10; }));
    // Has to come before join, or the reader would loop for good.
    stop.store(true);
    reader.join();
    unassignallcontrollers();
    EXPECT_EQ(getfreeslot(0), 0);
    EXPECT_EQ(countcontrollers(), 6);
}

}
