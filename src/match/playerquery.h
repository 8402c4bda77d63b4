// Questions the action handlers, the goalkeeper and the human control ask
// about players: how far one runs in a given time, when he can meet a moving
// ball, which team-mate lies best in a cone for a pass, who a human should
// control now, whether a challenge takes the ball, where to start a kick
// animation so its contact lands on a point; and the strike event, which
// applies a prepared strike at the kick animation's strike frame.
#pragma once
#include <cstdint>
#include "match/fixmath.h"

struct PlayerContext;
struct MoverRecord;
struct MatchTeamBlock;

// The touch kind and strike style of a kick decision.
struct KickRecord {
    uint8_t touchkind;
    int32_t style;
};
extern const KickRecord KICKRECORDS[10];   // K1..K10

// The receiver cones by kind 0..2 (kind 3 is kind 1's with a given distance).
struct ReceiverCone {
    int32_t preferred, shift, anglelimit, errorlimit;
};
extern const ReceiverCone RECEIVERCONES[3];

constexpr int32_t INTERCEPT_TICKS = 179;

int32_t rundistance(const MoverRecord* mover, int32_t ticks, int32_t speed, int32_t heading, int sprint, int forward);
int32_t predictintercept(const PitchVector* runner, int32_t runnerspeed, const PitchVector* ball, int32_t ballvx,
                         int32_t ballvz, PitchVector* out);
PlayerContext* findreceiverincone(const PitchVector* origin, int32_t heading, int32_t key, MatchTeamBlock* team,
                                  int32_t kind, int32_t distance);
int chooseplayertocontrol(PlayerContext* player);
int challengecheck(PlayerContext* player, PlayerContext* opponent);
void carrystep(const PlayerContext* player, TargetVector* out, int32_t distance, int32_t heading);
int pointside(const PlayerContext* player, const PitchVector* point);
void contactstartpoint(const PlayerContext* player, int32_t anim, const PitchVector* point, int32_t ax, int32_t az,
                       const PitchVector* from, PitchVector* out);
int contactendpoint(int32_t anim, const PitchVector* start, const PitchVector* toward, PitchVector* out);
const KickRecord* choosekickrecord(int32_t facing, int keeper, int32_t height, int offground, int32_t kickclass,
                                   int32_t dx, int32_t dz);
// The strike frame of the current player's kick animation: 1 when the strike
// was applied (kicked or missed), else 0.
int onstrikeevent();
