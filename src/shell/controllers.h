// Controllers: the input devices, the controller slots of the linked machines,
// and the controls record read from the local devices.
//
// Every input device (the keyboard, the pointer device, each joystick) is one
// device, numbered in detection order. Each of the eight machines of a link has
// four controller slots; devices are assigned to the slots of the local
// machine. Whenever controls are due, the local devices are read into one
// 14-byte LinkControls record, laid out by the link phase:
//
//   phase 0 (pointer-driven menus)      readcontrolsfe
//   phase 1 (match play)                readcontrolsmenu
//   phase 2 (controller assignment)     readcontrolsmatch
//
// The record's layout and its fields' readers and writers are the link's
// (link/linkcontrols.h). The callers clear the record before a reader fills it. All device and slot
// state is guarded by the module's mutex; the readers run on the timer thread
// during a match and on the main thread in the front end.
#pragma once
#include <cstdint>

#include "link/linkcontrols.h"

// Device kinds.
enum : uint8_t { DEVICE_KEYBOARD = 1, DEVICE_POINTER = 2, DEVICE_JOYSTICK = 3 };

// Pad types: the keyboard, the pointer device, and the joysticks by name or
// by their number of buttons.
enum : uint8_t {
    PAD_KEYBOARD = 1,
    PAD_POINTER = 2,
    PAD_TWOBUTTON = 3,
    PAD_GRAVISGAMEPAD = 4,
    PAD_GRAVISGRIP = 5,
    PAD_GRAVISGRIP10 = 6,
    PAD_SIDEWINDER = 7,
    PAD_BLASTER = 8,
};

// Device flags: the release latches.
enum : uint8_t { LATCH_BUTTON200 = 0x01, LATCH_BUTTON100 = 0x02, LATCH_SPACE = 0x04 };

// One input device as the module keeps it.
struct ControlDevice {
    uint8_t kind;
    uint8_t flags;
    uint8_t padtype;
    uint8_t number;     // place in detection order, from 0
    uint8_t joystick;   // joystick index (joysticks only)
};

// The two buttons that are reported when let go.
constexpr uint32_t BUTTON_100 = 0x100;
constexpr uint32_t BUTTON_200 = 0x200;
// Hot-key code 1 is Escape; a pad's button 0x200 stands for it.
constexpr int HOTKEY_ESCAPE = 1;

// ---- operations ------------------------------------------------------------------

// Once only: the mutex, the device queues, the 8 x 4 slots (all free) and the
// devices found (the keyboard, the pointer device, the joysticks).
void initcontrollers();
// Frees the queues and the mutex; the module can be set up again.
void freecontrollers();

// Fill a cleared record for link phase 0, 1 or 2.
void readcontrolsfe(LinkControls* record);
void readcontrolsmenu(LinkControls* record);
void readcontrolsmatch(LinkControls* record);

// 1 when done; 0 when the slot is not free (assign) or not assigned
// (unassign), or, on the local machine, when the device is not the one that
// can move: a free device to assign, the slot's own device to unassign.
int assigncontroller(int machine, int device, int slot);
int unassigncontroller(int machine, int device, int slot);
void unassignmachine(int machine);
void unassignallcontrollers();
int countassignedslots(int machine);
// Lowest free slot index, -1 when none.
int getfreeslot(int machine);
int countcontrollers();
// 1 when a key waits, the first pointer button is down or a device reports a
// button.
int anycontrolpressed();

// A copy of device number n: 1, or 0 when there is none.
int getcontroldevice(int number, ControlDevice* device);
// The device number in a slot, -1 for none (other machines' slots never have one).
int getslotdevice(int machine, int slot);

// What the readers ask of their neighbours, installed by those modules:
// whether the program is switched away (nothing is read then), and the match
// camera's stick quadrant 0..3 (-1 while no match camera exists). Null
// removes the function: never switched away, no camera.
void setcontrollerswitchcheck(int (*isswitchedaway)());
void setcontrollerquadrant(int (*stickquadrant)());
