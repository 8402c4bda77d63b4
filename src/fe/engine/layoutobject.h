// The header every object of a front-end screen begins with: where it is,
// its state and option bits, the slide-in record of a MOVEABLE object, and
// the seven method slots through which the engine shows, hides, draws,
// updates and feeds it. A type's own fields follow the header in the same
// block, which the type's create function takes whole from the object pool.
// Objects live in memory only: the links are native pointers.
#pragma once
#include <cstdint>

struct ScreenRecord;
struct LayoutObject;

// The slide-in state of a MOVEABLE object.
struct MoveRecord {
    uint8_t active;         // 1 while a slide runs
    uint32_t movetype;      // 'left', 'rite'; anything else slides nothing
    int16_t targetx, targety;
    int32_t currentx, currenty;   // 16.16
    int32_t speedx, speedy;       // 16.16 a step
    int32_t acceleration;         // 16.16, added to the speeds' size each step
    uint32_t lasttick;
};

using ObjectCall = void (*)(LayoutObject* object);
// pressed 1 / released 0 (gained 1 / lost 0 for the hover slot) and the pointer.
using ObjectPointerCall = void (*)(LayoutObject* object, int8_t flag, int16_t x, int16_t y);
// Non-zero when the key was taken.
using ObjectKeyCall = uint8_t (*)(LayoutObject* object, uint8_t key);

struct LayoutObject {
    LayoutObject* next;     // the screen's next object, in layout order
    uint8_t type;
    uint32_t name;          // four-character code, 0 when none
    int16_t x, y, width, height;
    ScreenRecord* screen;
    uint8_t state;
    uint8_t options;
    MoveRecord* move;       // MOVEABLE objects only
    ObjectCall show;        // slot 1
    ObjectCall hide;        // slot 2
    ObjectCall draw;        // slot 3
    ObjectCall update;      // slot 4
    ObjectPointerCall mouse;   // slot 5
    ObjectPointerCall hover;   // slot 6
    ObjectKeyCall key;         // slot 7
};

constexpr int OBJECT_SLOTS = 7;

// State bits; bits 4 to 7 are the type's.
enum : uint8_t {
    OBJSTATE_REDRAW = 0x01,
    OBJSTATE_SELECTABLE = 0x02,
    OBJSTATE_HIGHLIGHTED = 0x04,
    OBJSTATE_HIDDEN = 0x08,
};

// Option bits; bits 1 and 2 are the type's.
enum : uint8_t {
    OBJOPT_OPAQUE = 0x01,
    OBJOPT_NOCLICKS = 0x08,
    OBJOPT_NOSFX = 0x10,
    OBJOPT_NOHIGHLIGHTSOUND = 0x20,
};

// What a layout statement hands a type's parse function: the key in capitals
// and its value.
constexpr int LAYKEY_SIZE = 32;
constexpr int LAYVALUE_SIZE = 3000;
struct LayStatement {
    char key[LAYKEY_SIZE];
    char value[LAYVALUE_SIZE];
};

// A four-character code from the first four characters of a text, blank-padded,
// the first character in the high byte; "" and "0" give 0 (no code).
inline uint32_t makefourcc(const char* text)
{
    if (!text || !text[0] || (text[0] == '0' && !text[1]))
        return 0;
    uint32_t code = 0;
    bool ended = false;
    for (int i = 0; i < 4; i++) {
        ended = ended || !text[i];
        code = code << 8 | (ended ? ' ' : static_cast<uint8_t>(text[i]));
    }
    return code;
}
