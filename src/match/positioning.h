// Off-the-ball positioning and falls: state groups 0 and 1. Group 0 is what
// an outfield footballer does without the ball (stand at his place, pause,
// support the side-mate on the ball, mark, position himself for the phase of
// play); group 1 holds the falls (fouled, knocked down, diving, light foul,
// hurt, injured, stumbling), each ending in his default state.
#pragma once
#include <cstdint>
#include "match/fixmath.h"

struct PlayerContext;

int aiplayerstand(PlayerContext* player);      // 0
int aiplayerpause(PlayerContext* player);      // 1
int aiplayersupport(PlayerContext* player);    // 2
int aiplayermark(PlayerContext* player);       // 3
int aiplayerposition(PlayerContext* player);   // 4
int aiplayerfouled(PlayerContext* player);     // 128
int aiplayerdowned(PlayerContext* player);     // 129
int aiplayerdive(PlayerContext* player);       // 130
int aiplayerfoulup(PlayerContext* player);     // 131
int aiplayerfoulhurt(PlayerContext* player);   // 132
int aiplayerinjured(PlayerContext* player);    // 133
int aiplayerstumble(PlayerContext* player);    // 134

// The supporting run of state 2.
void aisupportrun(PlayerContext* player);
// Within 288 of the side's active player P: the point 384 from P that moves
// the support point T out of his way; 1 with point written, else 0.
int aisupportangle(PlayerContext* player, PlayerContext* active, const PitchVector* target, PitchVector* point);

// How many of a team's players are still walking back to their places before
// a restart (the referee waits for them, within a bound). No positioning sends
// a player walking back: they are placed by the set-piece set-up, so none is
// counted.
int32_t aiplayerswalkingback(int team);
