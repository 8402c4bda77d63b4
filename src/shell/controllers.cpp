#include "shell/controllers.h"

#include <atomic>
#include <cctype>

#include "link/linkcalls.h"
#include "link/linkcontrols.h"
#include "link/netlink.h"
#include "lib/window/input.h"
#include "lib/core/threads.h"

namespace {

// The keyboard, the pointer device and every joystick the system can have,
// with room to spare; a device number fits the 5 bits of a slot word.
constexpr int MAXDEVICES = 32;

// An ordered list of small numbers (device numbers, slot indexes); fixed
// storage, because the readers move devices around on the timer thread.
template <int N>
struct Queue {
    int count = 0;
    int items[N] = {};

    bool contains(int v) const
    {
        for (int i = 0; i < count; i++)
            if (items[i] == v)
                return true;
        return false;
    }
    void pushback(int v)
    {
        if (count < N)
            items[count++] = v;
    }
    int popfront()
    {
        const int v = items[0];
        for (int i = 1; i < count; i++)
            items[i - 1] = items[i];
        count--;
        return v;
    }
    bool remove(int v)
    {
        for (int i = 0; i < count; i++) {
            if (items[i] == v) {
                for (int j = i + 1; j < count; j++)
                    items[j - 1] = items[j];
                count--;
                return true;
            }
        }
        return false;
    }
    // Keeps the queue in ascending order.
    void insertsorted(int v)
    {
        if (count >= N)
            return;
        int i = count;
        while (i > 0 && items[i - 1] > v) {
            items[i] = items[i - 1];
            i--;
        }
        items[i] = v;
        count++;
    }
};

struct ControlSlot {
    int32_t index;
    int device;   // -1: none
};

struct Machine {
    ControlSlot slots[CONTROLSLOTS];
    Queue<CONTROLSLOTS> assigned;
    Queue<CONTROLSLOTS> free;   // ascending slot index
};

std::atomic<Mutex*> controllock{nullptr};
ControlDevice devices[MAXDEVICES];
int devicecount;
int pointerdevice = -1;
Queue<MAXDEVICES> freedevices;
Queue<MAXDEVICES> useddevices;
Machine machines[CONTROLMACHINES];
bool escapelatch;
uint32_t escapeseen;   // Escape's press count at the last read

std::atomic<int (*)()> switchcheck{nullptr};
std::atomic<int (*)()> quadrantfunc{nullptr};

bool switchedaway()
{
    int (*check)() = switchcheck.load();
    return check && check() != 0;
}

int localmachine()
{
    const int m = getlocalmachine();
    return m >= 0 && m < CONTROLMACHINES ? m : 0;
}

bool validslot(int machine, int slot)
{
    return machine >= 0 && machine < CONTROLMACHINES && slot >= 0 && slot < CONTROLSLOTS;
}

// ---- device detection ------------------------------------------------------------

bool samename(const char* a, const char* b)
{
    for (; *a && *b; a++, b++)
        if (std::tolower(static_cast<unsigned char>(*a)) != std::tolower(static_cast<unsigned char>(*b)))
            return false;
    return *a == *b;
}

int padtypeof(const char* name, int buttons)
{
    struct Named {
        const char* name;
        uint8_t type;
    };
    static const Named named[] = {
        {"Gravis Gamepad", PAD_GRAVISGAMEPAD},
        {"Gravis GrIP", PAD_GRAVISGRIP},
        {"Microsoft Sidewinder Gamepad", PAD_SIDEWINDER},
        {"Creative Labs Blaster Gamepad", PAD_BLASTER},
    };
    for (const Named& n : named) {
        if (samename(name, n.name))
            return n.type == PAD_GRAVISGRIP && buttons == 10 ? int{PAD_GRAVISGRIP10} : int{n.type};
    }
    static const uint8_t bycount[11] = {0, 0, PAD_TWOBUTTON, PAD_TWOBUTTON, PAD_GRAVISGAMEPAD, PAD_GRAVISGAMEPAD,
                                        PAD_BLASTER, PAD_BLASTER, PAD_GRAVISGRIP, PAD_GRAVISGRIP, PAD_SIDEWINDER};
    return bycount[buttons];
}

void adddevice(uint8_t kind, uint8_t padtype, uint8_t joystick)
{
    if (devicecount >= MAXDEVICES)
        return;
    ControlDevice& d = devices[devicecount];
    d = ControlDevice{kind, 0, padtype, static_cast<uint8_t>(devicecount), joystick};
    freedevices.pushback(devicecount);
    devicecount++;
}

void detectdevices()
{
    adddevice(DEVICE_KEYBOARD, PAD_KEYBOARD, 0);
    if (initmouse()) {
        pointerdevice = devicecount;
        adddevice(DEVICE_POINTER, PAD_POINTER, 0);
    }
    const int joysticks = initjoysticks();
    for (int j = 0; j < joysticks; j++) {
        char name[256] = {};
        int buttons = 0;
        if (!getjoystickinfo(j, name, &buttons, nullptr) || buttons < 2)
            continue;
        if (buttons > 10)
            buttons = 10;
        adddevice(DEVICE_JOYSTICK, static_cast<uint8_t>(padtypeof(name, buttons)), static_cast<uint8_t>(j));
    }
}

// ---- reading the devices -----------------------------------------------------------

struct KeyBit {
    uint8_t scan;
    uint8_t bit;
};
const KeyBit directionkeys[] = {{72, CONTROL_UP}, {80, CONTROL_DOWN}, {77, CONTROL_RIGHT}, {75, CONTROL_LEFT}};
// Buttons 0x001 .. 0x080; Space (0x100) is reported on release.
struct KeyButton {
    uint8_t scan;
    uint16_t button;
};
const KeyButton buttonkeys[] = {{30, 0x001}, {31, 0x002}, {32, 0x004}, {16, 0x008}, {17, 0x010},
                                {18, 0x020}, {29, 0x040}, {42, 0x040}, {56, 0x080}, {82, 0x080}};
constexpr int SPACESCAN = 57;
const KeyBit extrakeys[] = {{44, 0x04}, {45, 0x08}, {46, 0x10}, {47, 0x20}, {33, 0x40}, {19, 0x80}};

// The key codes of the arrows up and down.
constexpr int KEYCODE_UP = 0x4800, KEYCODE_DOWN = 0x5000;

// Hot-key code n + 1 is entry n; Escape (code 1) is reported on release.
const uint8_t hotkeyscans[] = {1,  59, 60, 61, 62, 63, 64, 65, 66, 67, 68, 87, 88, 2,  3, 4,
                               5,  6,  7,  8,  9,  10, 11, 20, 21, 78, 12, 13, 74, 70, 15};

// A held button sets its latch and is not reported; the first read after it is
// let go reports it once.
uint32_t onrelease(uint32_t buttons, uint32_t button, uint8_t& flags, uint8_t latch)
{
    if (buttons & button) {
        flags |= latch;
        return buttons & ~button;
    }
    if (flags & latch) {
        flags &= static_cast<uint8_t>(~latch);
        return buttons | button;
    }
    return buttons;
}

uint32_t readkeyboard(ControlDevice& d, int phase)
{
    uint32_t control = 0;
    for (const KeyBit& k : directionkeys)
        if (getkeystate(k.scan))
            control |= k.bit;
    if (phase != 1)
        return control;
    uint32_t buttons = 0;
    for (const KeyButton& k : buttonkeys)
        if (getkeystate(k.scan))
            buttons |= k.button;
    buttons = onrelease(buttons | (getkeystate(SPACESCAN) ? BUTTON_100 : 0), BUTTON_100, d.flags, LATCH_SPACE);
    uint32_t extra = 0;
    for (const KeyBit& k : extrakeys)
        if (getkeystate(k.scan))
            extra |= k.bit;
    return control | buttons << CONTROL_BUTTONSHIFT | extra << CONTROL_EXTRASHIFT;
}

uint32_t readpad(ControlDevice& d)
{
    uint32_t buttons = 0, x = 0x8000, y = 0x8000;
    if (!readjoystick(d.joystick, &buttons, &x, &y, nullptr, nullptr, nullptr, nullptr, nullptr))
        return 0;
    uint32_t control = 0;
    if (y < 0x4000)
        control |= CONTROL_UP;
    else if (y > 0xC000)
        control |= CONTROL_DOWN;
    if (x > 0xC000)
        control |= CONTROL_RIGHT;
    else if (x < 0x4000)
        control |= CONTROL_LEFT;
    buttons &= 0x3FF;
    buttons = onrelease(buttons, BUTTON_200, d.flags, LATCH_BUTTON200);
    buttons = onrelease(buttons, BUTTON_100, d.flags, LATCH_BUTTON100);
    // The Sidewinder has these two the other way round.
    const uint32_t pair = buttons & (BUTTON_100 | BUTTON_200);
    if (d.padtype == PAD_SIDEWINDER && (pair == BUTTON_100 || pair == BUTTON_200))
        buttons ^= BUTTON_100 | BUTTON_200;
    return control | buttons << CONTROL_BUTTONSHIFT;
}

// The control word of a keyboard or joystick; 0 for the pointer device and
// while the program is switched away.
uint32_t readdevice(ControlDevice& d, int phase)
{
    if (switchedaway())
        return 0;
    if (d.kind == DEVICE_KEYBOARD)
        return readkeyboard(d, phase);
    if (d.kind == DEVICE_JOYSTICK)
        return readpad(d);
    return 0;
}

uint32_t readpointer()
{
    if (pointerdevice < 0 || switchedaway())
        return 0;
    int buttons = 0, x = 0, y = 0;
    readmouse(&buttons, &x, &y);
    return makepointerword(x, y, buttons);
}

int readhotkey()
{
    // Escape tapped and let go between two reads still counts once: an
    // unpaced match reads the controls in bursts between its frames, and a
    // short tap falls between them.
    const uint32_t escapes = getkeypresses(hotkeyscans[0]);
    const bool escapetapped = escapes != escapeseen;
    escapeseen = escapes;
    if (switchedaway())
        return 0;
    if (getkeystate(hotkeyscans[0])) {
        escapelatch = true;
    } else if (escapelatch || escapetapped) {
        escapelatch = false;
        return HOTKEY_ESCAPE;
    }
    for (int i = 1; i < static_cast<int>(sizeof hotkeyscans); i++)
        if (getkeystate(hotkeyscans[i]))
            return i + 1;
    return 0;
}

// The menus' key byte: the arrows up and down are the lists' codes 1 and 2;
// any other key without a character (the function keys, the other arrows)
// gives nothing, where its code's low byte would be 0 anyway.
int menukey(int key)
{
    if (key == KEYCODE_UP)
        return 1;
    if (key == KEYCODE_DOWN)
        return 2;
    return key & 0xFF;
}

bool givesslotword(const ControlDevice& d)
{
    return d.kind == DEVICE_KEYBOARD || d.kind == DEVICE_JOYSTICK;
}

ControlDevice* deviceof(const ControlSlot& s)
{
    return s.device >= 0 && s.device < devicecount ? &devices[s.device] : nullptr;
}

// The phase-1 slot words and extra keys of the local machine's assigned slots;
// returns the hot-key code, which becomes Escape when a slot reports 0x200.
int readmenuslots(LinkControls& r, int hotkey)
{
    const Machine& m = machines[localmachine()];
    for (int i = 0; i < m.assigned.count; i++) {
        const ControlSlot& s = m.slots[m.assigned.items[i]];
        ControlDevice* d = deviceof(s);
        if (!d || !givesslotword(*d))
            continue;
        uint32_t control = readdevice(*d, 1);
        if (hotkey == HOTKEY_ESCAPE)
            control |= BUTTON_200 << CONTROL_BUTTONSHIFT;
        if (control & BUTTON_200 << CONTROL_BUTTONSHIFT)
            hotkey = HOTKEY_ESCAPE;
        setlinkslot(r, 1, s.index, control & (CONTROL_DIRECTIONS | CONTROL_BUTTONS));
        orlinkextra(r, (control >> CONTROL_EXTRASHIFT) & 0xFF);
    }
    return hotkey;
}

void freeslot(Machine& m, int slot)
{
    m.assigned.remove(slot);
    if (!m.free.contains(slot))
        m.free.insertsorted(slot);
    m.slots[slot].device = -1;
}

void unassignmachinelocked(Machine& m)
{
    while (m.assigned.count)
        freeslot(m, m.assigned.items[0]);
}

void resetstate()
{
    devicecount = 0;
    pointerdevice = -1;
    freedevices = {};
    useddevices = {};
    escapelatch = false;
    escapeseen = getkeypresses(hotkeyscans[0]);
    for (Machine& m : machines) {
        m = Machine{};
        for (int s = 0; s < CONTROLSLOTS; s++) {
            m.slots[s] = ControlSlot{s, -1};
            m.free.pushback(s);
        }
    }
}

}

void initcontrollers()
{
    if (controllock.load())
        return;
    Mutex* mutex = allocmutex();
    if (!mutex)
        return;
    resetstate();
    detectdevices();
    controllock.store(mutex);
}

void freecontrollers()
{
    Mutex* mutex = controllock.load();
    if (!mutex)
        return;
    {
        const MutexHold hold(mutex);
        controllock.store(nullptr);
        resetstate();
    }
    freemutex(mutex);
}

void readcontrolsfe(LinkControls* record)
{
    Mutex* mutex = controllock.load();
    if (!mutex || !record)
        return;
    const MutexHold hold(mutex);
    setlinkpointer(*record, readpointer());
    // The slots are read as in match play only to see whether one of them
    // asks for Escape.
    LinkControls scratch{};
    setlinkhotkey(*record, readmenuslots(scratch, readhotkey()));
    setlinkkey(*record, menukey(getkey()));
}

void readcontrolsmenu(LinkControls* record)
{
    Mutex* mutex = controllock.load();
    if (!mutex || !record)
        return;
    const MutexHold hold(mutex);
    setlinkhotkey(*record, readmenuslots(*record, readhotkey()));
    if (int (*quadrant)() = quadrantfunc.load()) {
        const int q = quadrant();
        if (q >= 0)
            setlinkcamera(*record, q);
    }
}

void readcontrolsmatch(LinkControls* record)
{
    Mutex* mutex = controllock.load();
    if (!mutex || !record)
        return;
    const MutexHold hold(mutex);
    Machine& m = machines[localmachine()];
    // Each free slot shows one of the free devices; when there are more
    // devices than free slots they take turns.
    int offered = freedevices.count;
    for (int i = 0; i < m.free.count; i++) {
        ControlSlot& s = m.slots[m.free.items[i]];
        if (offered > 0) {
            s.device = freedevices.popfront();
            freedevices.pushback(s.device);
            offered--;
        } else {
            s.device = -1;
        }
    }
    for (const Queue<CONTROLSLOTS>* q : {&m.assigned, &m.free}) {
        for (int i = 0; i < q->count; i++) {
            const ControlSlot& s = m.slots[q->items[i]];
            ControlDevice* d = deviceof(s);
            if (!d || !givesslotword(*d))
                continue;
            const uint32_t control = readdevice(*d, 2);
            const bool select = (control & BUTTON_200 << CONTROL_BUTTONSHIFT) != 0;
            setlinkslot(*record, 2, s.index, makematchslotword(d->padtype, d->number, control, select));
            // Select on a GrIP switches between its two button layouts.
            if (select && d->padtype == PAD_GRAVISGRIP)
                d->padtype = PAD_GRAVISGRIP10;
            else if (select && d->padtype == PAD_GRAVISGRIP10)
                d->padtype = PAD_GRAVISGRIP;
        }
    }
    setlinkpointer(*record, readpointer());
    setlinkhotkey(*record, readhotkey());
    setlinkkey(*record, getkey());
}

namespace {
// Link play reads the local controls of its phase through these
// (link/linkcalls.h): 0 the pointer-driven menus, 1 match play, 2 the
// controller screens.
void readlinkphase(int32_t phase, LinkControls* record)
{
    static void (*const readers[])(LinkControls*) = {readcontrolsfe, readcontrolsmenu, readcontrolsmatch};
    if (phase >= 0 && phase < 3)
        readers[phase](record);
}
[[maybe_unused]] const int wiredlink = (setlinkcalls({.readcontrols = readlinkphase}), 0);
}

int assigncontroller(int machine, int device, int slot)
{
    Mutex* mutex = controllock.load();
    if (!mutex || !validslot(machine, slot))
        return 0;
    const MutexHold hold(mutex);
    Machine& m = machines[machine];
    if (!m.free.contains(slot))
        return 0;
    if (machine == localmachine()) {
        // Only a free device can be given to a slot; one device never serves two.
        if (!freedevices.remove(device))
            return 0;
        useddevices.pushback(device);
        m.slots[slot].device = device;
    } else {
        m.slots[slot].device = -1;
    }
    m.free.remove(slot);
    m.assigned.pushback(slot);
    return 1;
}

int unassigncontroller(int machine, int device, int slot)
{
    Mutex* mutex = controllock.load();
    if (!mutex || !validslot(machine, slot))
        return 0;
    const MutexHold hold(mutex);
    Machine& m = machines[machine];
    if (!m.assigned.contains(slot))
        return 0;
    const int held = m.slots[slot].device;
    if (machine == localmachine() && held >= 0) {
        // Freeing another slot's device would leave it in two places.
        if (held != device)
            return 0;
        if (useddevices.remove(held))
            freedevices.pushback(held);
    }
    freeslot(m, slot);
    return 1;
}

void unassignmachine(int machine)
{
    Mutex* mutex = controllock.load();
    if (!mutex || machine < 0 || machine >= CONTROLMACHINES)
        return;
    const MutexHold hold(mutex);
    unassignmachinelocked(machines[machine]);
}

void unassignallcontrollers()
{
    Mutex* mutex = controllock.load();
    if (!mutex)
        return;
    const MutexHold hold(mutex);
    for (Machine& m : machines)
        unassignmachinelocked(m);
    while (useddevices.count)
        freedevices.pushback(useddevices.popfront());
}

int countassignedslots(int machine)
{
    Mutex* mutex = controllock.load();
    if (!mutex || machine < 0 || machine >= CONTROLMACHINES)
        return 0;
    const MutexHold hold(mutex);
    return machines[machine].assigned.count;
}

int getfreeslot(int machine)
{
    Mutex* mutex = controllock.load();
    if (!mutex || machine < 0 || machine >= CONTROLMACHINES)
        return -1;
    const MutexHold hold(mutex);
    const Machine& m = machines[machine];
    return m.free.count ? m.free.items[0] : -1;
}

int countcontrollers()
{
    Mutex* mutex = controllock.load();
    if (!mutex)
        return 0;
    const MutexHold hold(mutex);
    return devicecount;
}

int anycontrolpressed()
{
    if (peekkey())
        return 1;
    Mutex* mutex = controllock.load();
    if (!mutex)
        return 0;
    const MutexHold hold(mutex);
    if (pointerbuttons(readpointer()) & 1)
        return 1;
    for (int i = 0; i < devicecount; i++)
        if (givesslotword(devices[i]) && (readdevice(devices[i], 1) & CONTROL_BUTTONS))
            return 1;
    return 0;
}

int getcontroldevice(int number, ControlDevice* device)
{
    Mutex* mutex = controllock.load();
    if (!mutex)
        return 0;
    const MutexHold hold(mutex);
    if (number < 0 || number >= devicecount)
        return 0;
    if (device)
        *device = devices[number];
    return 1;
}

int getslotdevice(int machine, int slot)
{
    Mutex* mutex = controllock.load();
    if (!mutex || !validslot(machine, slot))
        return -1;
    const MutexHold hold(mutex);
    return machines[machine].slots[slot].device;
}

void setcontrollerswitchcheck(int (*isswitchedaway)())
{
    switchcheck.store(isswitchedaway);
}

void setcontrollerquadrant(int (*stickquadrant)())
{
    quadrantfunc.store(stickquadrant);
}
