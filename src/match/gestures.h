// Button gestures and control situations. Each controller follows its eight
// action buttons with a small recogniser per button that tells a press from a
// hold, a tap, a double or triple tap and the holds and releases after them.
// What a gesture does depends on the control situation of the footballer the
// controller drives: the situation's gesture map turns the first gesture of a
// step into a reaction event code.
#pragma once
#include <cstdint>

struct ControllerRecord;
struct PlayerContext;

constexpr int GESTURE_SLOTS = 8;
constexpr int BUTTON_LAYOUTS = 9;
constexpr int CONTROL_SITUATIONS = 14;
constexpr int32_t SITUATION_OFF = -1;
constexpr int32_t GESTURE_HOLDTICKS = 8;   // a press this long is a hold
constexpr int32_t GESTURE_TAPGAP = 12;     // a gap this long ends a tap sequence

enum : uint8_t {
    GESTURE_PRESS = 0,
    GESTURE_HOLD = 1,
    GESTURE_HOLDRELEASE = 2,
    GESTURE_TAPRELEASE = 3,
    GESTURE_SINGLETAP = 4,
    GESTURE_DOUBLETAP = 5,
    GESTURE_LATERTAPRELEASE = 6,
    GESTURE_SECONDPRESS = 7,
    GESTURE_THIRDPRESS = 8,
    GESTURE_FURTHERPRESS = 9,
    GESTURE_SECONDHOLD = 10,
    GESTURE_THIRDHOLD = 11,
    GESTURE_FURTHERHOLD = 12,
    GESTURE_SECONDHOLDRELEASE = 13,
    GESTURE_THIRDHOLDRELEASE = 14,
    GESTURE_FURTHERHOLDRELEASE = 15,
    GESTURE_KINDS = 16,
    GESTURE_NONE = 255,
};

// What goes with a code: the kind, the length of the phase that just ended
// (or how long the button has been down so far) and the taps of the sequence.
struct GestureInfo {
    uint8_t kind;
    int32_t duration;
    uint32_t taps;
};

struct GestureSlot {
    uint8_t phase;      // 0..12
    int32_t timer;      // ticks since the current phase began
    uint32_t taps;      // taps counted in the current sequence
    GestureInfo info;
};

// One row of a layout's mask list: the button bits of a slot.
struct ButtonMaskRow {
    uint32_t mask;
    uint8_t zero[8];
};

// One record per layout and situation.
struct SituationRecord {
    uint32_t slots;            // always 8
    const uint8_t* map;        // 128 bytes: kind x 8 + slot -> reaction code
    uint8_t situation;
    uint8_t zero[3];
};

struct GestureRecognizer {
    uint32_t lastcode;                 // of the last step; 0 when it produced none
    GestureSlot slots[GESTURE_SLOTS];
    const ButtonMaskRow* masks;        // the layout's mask list
    const SituationRecord* table;      // none while recognition is off
};

// The constant tables, for whoever needs to read them.
const ButtonMaskRow* aibuttonlayout(int32_t layout);
const SituationRecord* aisituationrecord(int32_t layout, int32_t situation);
uint8_t aikeepmask(int32_t oldsituation, int32_t newsituation);

void aiinitgestures(GestureRecognizer* recognizer, int32_t situation, int32_t layout);
void aisetcontrolsituation(ControllerRecord* controller, int32_t situation);
// Sets info to the producing slot's record, which goes on counting while
// the button stays down.
uint32_t aireadgestures(GestureRecognizer* recognizer, const GestureInfo** info, int32_t dt, uint32_t buttons);
void aiselectcontrolsituation(PlayerContext* player);
// The situation the recogniser reads now; SITUATION_OFF while it is off.
int32_t aicontrolsituation(const GestureRecognizer* recognizer);
