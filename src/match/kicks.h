// Kicks by kick kind: a kind 0..23, handed over with the kicker by the
// reaction events and the outfield actions, becomes a prepared strike: where
// the ball goes (a team-mate with a lead ahead of him, a zone in front of the
// goal, a point in the goal with an error by the kicker's skill), how far,
// how high, and which touch kind and animation style. Positions are whole
// pitch units, headings 1024 a turn.
#pragma once
#include <cstdint>
#include "match/fixmath.h"

struct PlayerContext;

// A kind's parameters.
struct KickKind {
    uint8_t touchkind;
    uint8_t style;
    int32_t mindistance, maxdistance;   // 0, 0: not clamped
    int32_t liftbase, liftdivisor;      // divisor 0: no distance term
};
constexpr int KICKKINDS = 24;
extern const KickKind KICKKINDTABLE[KICKKINDS + 1];   // the last row: kinds above 23

extern PitchVector GOALGRID[9];        // z set when used
extern PitchVector KICKZONES[4][9];
extern const uint8_t DIRSLOTS0[9];
extern const uint8_t DIRSLOTS1[9];
extern const uint8_t SIDESLOTS[6];
extern const uint8_t CENTRESLOTS[3];
extern const int32_t ACCURACY[20];
extern const int32_t KICKPOWER[KICKKINDS];
extern const int32_t KEEPKICK[20];
extern const int32_t LEADFACTORS[2][4];   // normal, running

void aibuildkicktables();
int aikickbykind(PlayerContext* kicker, const TargetVector* aim, int32_t kind, int32_t value);
void aiexecutekick(PlayerContext* kicker, TargetVector* aim, int32_t* lift, int32_t* height, int32_t mode,
                   int32_t factor);
PlayerContext* aipasstarget(PlayerContext* kicker, int lead, TargetVector* aim, int32_t mode, PlayerContext* receiver);
PlayerContext* aichoosereceiver(PlayerContext* kicker, int32_t mode, int32_t* heading, TargetVector* aim);
void aipasslead(PlayerContext* kicker, PlayerContext* receiver, int32_t mode, int lead, int32_t* distance,
                int32_t* heading);
int32_t aikickrange(PlayerContext* kicker, int32_t heading, int32_t mode);
PlayerContext* aizonetarget(PlayerContext* kicker, TargetVector* aim);
