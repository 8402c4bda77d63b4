// Human controller input. The engine keeps 20 controller records; one that
// is attached to a team drives one footballer of that team at a time. Once
// per update each attached controller reads its input word through the input
// hook (in a match on screen the link layer's, so that linked machines read
// the same words in the same update), turns the directions from the view's
// quarter into pitch directions, keeps the edges and the hold time of its
// buttons, and steps the gesture recogniser, whose codes become reaction
// events of the footballer.
//
// The input word is 32 bits wide: bit 0 +x, bit 1 -x, bit 2 -z, bit 3 +z;
// bits 4..11 the eight action buttons; bit 13 the skip request; bits 14 and
// 15 the view quarter of the machine that made the word; bits 16..25 further
// buttons that the control situations read.
#pragma once
#include <cstdint>
#include "match/gestures.h"

struct PlayerContext;

constexpr int CONTROLLERS = 20;
constexpr uint32_t CONTROLLER_BUTTONMASK = 0x3FE2FF0u;   // the bits taken as buttons
constexpr uint32_t CONTROLLER_HELDLIMIT = 250;            // heldtime stops counting here
constexpr uint32_t CONTROLLER_SKIP = 1u << 13;
constexpr uint32_t CONTROLOPT_COMPUTERMANAGES = 1u << 5;  // the computer keeps managing the team

struct ControllerRecord {
    int32_t slot;               // the slot number handed to the input hook
    int32_t direction;          // direction code 0..8 of `buttons`
    int32_t rawdirection;       // ... of `rawbuttons`
    int32_t layout;             // button layout 0..8
    int32_t dirx, dirz;         // unit direction of `buttons`: -1, 0 or 1 each
    int32_t rawdirx, rawdirz;   // ... of `rawbuttons`
    // An analogue stick's deflection (16.16, 0..1.0), heading and reference;
    // nothing stores a magnitude, so they stay 0 with `analogue`.
    int32_t deflection, angle, reference;
    int16_t stickwords[2];
    int32_t analogue;
    uint32_t heldtime;          // ticks some button or direction has been held
    uint32_t spare0;
    uint32_t buttons;           // the processed word of this update
    uint32_t rawbuttons;        // the word as the hook gave it
    uint32_t edgebefore;        // cleared with the edges when the controller changes player
    uint32_t newbuttons;        // bits of `buttons` pressed this update
    uint32_t releasedbuttons;   // bits released this update
    uint32_t edgeafter[2];      // the first cleared with the edges
    GestureRecognizer recognizer;
    PlayerContext* player;      // none when not attached
    uint32_t options;           // the configuration's option bits 0..5
};

using MatchInputHook = uint32_t (*)(int32_t slot);
// The analogue hook: slot, &magnitude, &heading, &reference. Kept, not read.
using MatchAnalogueHook = void (*)(int32_t slot, int32_t* magnitude, int32_t* heading, int32_t* reference);

// Store the hook unless it is none.
void aisetinputhook(MatchInputHook hook);
void aisetanaloghook(MatchAnalogueHook hook);
// The hooks in use (the default input hook answers 0).
MatchInputHook aigetinputhook();
MatchAnalogueHook aigetanaloghook();

ControllerRecord* aicontroller(int32_t index);   // none outside 0..19

void aiinitcontrollers();
void aiattachcontroller(int32_t controller, int32_t team, int32_t ignored, int32_t layout, uint32_t options);
void aiupdatecomputerflag(int team);
// The team's computer-manager word (aiupdatecomputerflag sets it; the match
// initialisation sets both to 1).
uint32_t& aicomputermanager(int team);
void aiupdatehumaninput();
void aiupdatecontroller(ControllerRecord* record, uint32_t ticks, int32_t index);
int32_t aidirectioncode(uint32_t bits, int32_t* x, int32_t* z);
void aistickvector(const ControllerRecord* record, int32_t scale, int32_t* x, int32_t* z);
ControllerRecord* aigetteamcontroller(int team, int32_t n);
void aigivecontrol(int32_t n, PlayerContext* player);
void swapcontrollers(PlayerContext* a, PlayerContext* b);
void aiassignnearestcontrol();
void aiclearcontrolstate(ControllerRecord* record);
// At a kick-off: each controller driving a player of the team is attached
// again, with its own layout and options, to the free player nearest the ball.
void aireattachcontrollers(int team);

// What the movement decisions read of a controller's stick: analogue with a
// deflection (16.16, 0..1.0) and a heading, or digital with the held
// directions' signs.
struct ControlStick {
    int analogue;
    int32_t deflection;
    int32_t angle;
    int32_t dx, dz;
};
void aigetcontrolstick(const ControllerRecord* record, ControlStick* out);
