// The LinkControls record: the controls of one machine for one link poll or
// match step, read from its local devices by the controllers (shell) and
// carried to every machine in the link frames. Each of the eight machines
// of a link has four controller slots.
//
// The record travels to the other machines as it is, so its layout is fixed
// byte for byte (little-endian words):
//
//   bytes  phase 0        phase 1                       phase 2
//   0-3    pointer word   slot words 0, 1 | 2, 3        pointer word
//   4-11   0              (4-7 as above) 8 camera,      slot words 0..3
//                         9 extra keys, 10-11 0
//   12     next key       untouched                     next key
//   13     bits 0-5 hot-key code, bits 6-7 left as the caller had them
#pragma once
#include <cstdint>

#include "lib/core/bytes.h"

constexpr int CONTROLMACHINES = 8;
constexpr int CONTROLSLOTS = 4;

// Control word of one device read: directions, ten buttons, the extra keys.
enum : uint32_t {
    CONTROL_UP = 0x1,
    CONTROL_DOWN = 0x2,
    CONTROL_RIGHT = 0x4,
    CONTROL_LEFT = 0x8,
    CONTROL_DIRECTIONS = 0xF,
    CONTROL_BUTTONSHIFT = 4,
    CONTROL_BUTTONS = 0x3FF << CONTROL_BUTTONSHIFT,
    CONTROL_EXTRASHIFT = 16,
};

struct LinkControls {
    uint8_t bytes[14];
};
static_assert(sizeof(LinkControls) == 14);

enum : int {
    LINKC_POINTER = 0,   // phases 0 and 2, 32 bits
    LINKC_CAMERA = 8,    // phase 1, bits 0-1
    LINKC_EXTRA = 9,     // phase 1
    LINKC_KEY = 12,      // phases 0 and 2
    LINKC_HOTKEY = 13,   // bits 0-5
};

// Pointer word: bits 0-9 x, bits 10-18 y, bits 19-20 the two buttons. A
// position past the fields' range is held at their largest value.
constexpr uint32_t makepointerword(int x, int y, int buttons)
{
    const uint32_t cx = x < 0 ? 0u : x > 0x3FF ? 0x3FFu : static_cast<uint32_t>(x);
    const uint32_t cy = y < 0 ? 0u : y > 0x1FF ? 0x1FFu : static_cast<uint32_t>(y);
    return cx | cy << 10 | (static_cast<uint32_t>(buttons) & 3u) << 19;
}
constexpr int pointerx(uint32_t word) { return static_cast<int>(word & 0x3FF); }
constexpr int pointery(uint32_t word) { return static_cast<int>((word >> 10) & 0x1FF); }
constexpr int pointerbuttons(uint32_t word) { return static_cast<int>((word >> 19) & 3); }

// Phase-1 slot word: bits 0-3 directions, bits 4-13 buttons.
constexpr uint32_t makemenuslotword(uint32_t directions, uint32_t buttons)
{
    return (directions & CONTROL_DIRECTIONS) | (buttons & 0x3FF) << CONTROL_BUTTONSHIFT;
}
constexpr uint32_t menuslotdirections(uint32_t word) { return word & CONTROL_DIRECTIONS; }
constexpr uint32_t menuslotbuttons(uint32_t word) { return (word >> CONTROL_BUTTONSHIFT) & 0x3FF; }

// Phase-2 slot word: bits 0-4 pad type, 5-9 device number, 10-13 directions,
// bit 14 button 0x200 (select).
constexpr uint32_t makematchslotword(int padtype, int device, uint32_t directions, bool select)
{
    return (static_cast<uint32_t>(padtype) & 0x1F) | (static_cast<uint32_t>(device) & 0x1F) << 5 |
           (directions & CONTROL_DIRECTIONS) << 10 | (select ? 1u << 14 : 0u);
}
constexpr int matchslotpadtype(uint32_t word) { return static_cast<int>(word & 0x1F); }
constexpr int matchslotdevice(uint32_t word) { return static_cast<int>((word >> 5) & 0x1F); }
constexpr uint32_t matchslotdirections(uint32_t word) { return (word >> 10) & CONTROL_DIRECTIONS; }
constexpr bool matchslotselect(uint32_t word) { return ((word >> 14) & 1) != 0; }

// Where slot words lie: phase 1 at 2 x slot, phase 2 at 4 + 2 x slot.
constexpr int linkslotoffset(int phase, int slot) { return phase == 1 ? 2 * slot : 4 + 2 * slot; }

// Writers and readers of the record's fields, one beside the other.
inline void setlinkpointer(LinkControls& r, uint32_t word) { writele32(r.bytes + LINKC_POINTER, word); }
inline uint32_t getlinkpointer(const LinkControls& r) { return readle32(r.bytes + LINKC_POINTER); }
inline void setlinkslot(LinkControls& r, int phase, int slot, uint32_t word)
{
    if (slot >= 0 && slot < CONTROLSLOTS)
        writele16(r.bytes + linkslotoffset(phase, slot), word);
}
inline uint32_t getlinkslot(const LinkControls& r, int phase, int slot)
{
    return slot >= 0 && slot < CONTROLSLOTS ? readle16(r.bytes + linkslotoffset(phase, slot)) : 0;
}
inline void setlinkcamera(LinkControls& r, int quadrant)
{
    r.bytes[LINKC_CAMERA] = static_cast<uint8_t>((r.bytes[LINKC_CAMERA] & ~3) | (quadrant & 3));
}
inline int getlinkcamera(const LinkControls& r) { return r.bytes[LINKC_CAMERA] & 3; }
inline void orlinkextra(LinkControls& r, uint32_t bits) { r.bytes[LINKC_EXTRA] |= static_cast<uint8_t>(bits); }
inline int getlinkextra(const LinkControls& r) { return r.bytes[LINKC_EXTRA]; }
inline void setlinkkey(LinkControls& r, int key) { r.bytes[LINKC_KEY] = static_cast<uint8_t>(key); }
inline int getlinkkey(const LinkControls& r) { return r.bytes[LINKC_KEY]; }
inline void setlinkhotkey(LinkControls& r, int code)
{
    r.bytes[LINKC_HOTKEY] = static_cast<uint8_t>((r.bytes[LINKC_HOTKEY] & 0xC0) | (code & 0x3F));
}
inline int getlinkhotkey(const LinkControls& r) { return r.bytes[LINKC_HOTKEY] & 0x3F; }
