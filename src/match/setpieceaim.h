// Set-piece aiming: while a human's team takes a throw-in, corner, free kick
// or goal kick, the taker waits and the human chooses where the ball goes in
// one of three aim modes: 1 direct aim (the controller turns the heading and
// sets loft, curve and power), 2 a pass to a chosen team-mate, 3 a free
// cursor moved about the pitch. The match state keeps the mode and the
// cursor (matchstate.aimmode, aimcursor, aimtaker, aimreceiver); this module
// keeps who moves the cursor and the kick parameters the direct aim edits,
// which the solver turns into a launch and the display draws as the arrow.
#pragma once
#include <cstdint>
#include "match/fixmath.h"

struct PlayerContext;
struct ControllerRecord;

constexpr int32_t AIM_CURVEMAX = 171;
constexpr int32_t AIM_LOFTMIN = 9;
constexpr int32_t AIM_LOFTMINGOALKICK = 26;
constexpr int32_t AIM_LOFTMAX = 57;
constexpr int32_t AIM_LOFTSTART = 28;
constexpr int32_t AIM_LOFTSTARTGOALKICK = 43;
constexpr int32_t AIM_POWERSTART = 0x4CCC;   // 0.3

// The kick parameters of the aim in progress.
struct SetPieceAim {
    PlayerContext* aimer;      // whose direct aim ran last update; none at the start and after a mode change
    int32_t aimheading;        // -512..512
    int32_t aimcurve;          // -171..171: the kick leaves at aimheading - aimcurve / 2
    int32_t aimloft;           // 9..57 (a goal kick 26..57)
    int32_t aimpower;          // 16.16 fraction
    int32_t spare;
    const int32_t* aimgauge;   // the held time of the button charging the power; none while no gauge runs
    const int32_t* aimlimits;  // the corner's pair of heading limits in use
};
extern SetPieceAim aisetpieceaim;

// Who moves the cursor: 0 nobody, 1 the cursor controller, 2 a team-mate is
// chosen and the cursor stands still.
int32_t aicursorowner();
ControllerRecord* aicursorcontroller();

void aiclearaim();   // at each match start
void aistartaim(PlayerContext* player, int32_t heading, int announce);
void aisetaimcursor(PlayerContext* player);
void aistartcursoraim(PlayerContext* player);
void aistopaim();
void aicycleaimmode(PlayerContext* player);
void aiupdateaimcursor();
void aiaimcontrols(PlayerContext* player);
void aiaimcurveinput(PlayerContext* player);
void aisolveaimkick(TargetVector* vector, int32_t* apex, int32_t* spin);
void aisetcursorowner(ControllerRecord* controller);
void aiclearcursorowner();
void aisetaimteammate(PlayerContext* player);
// The pair of headings (low, high) a kick from the corner at (x, z) leaves
// between: into the pitch, never over the goal line or the touch line.
const int32_t* aicornerlimits(int32_t x, int32_t z);
