// Line-up and ceremony states, group 3: 384, 385 and 390 walk out and line
// up, 387, 388, 389, 391 and 392 wait for the scene and leave the pitch
// after it. Their phase is the player's statearg. (386 is a set-piece role.)
#pragma once
#include <cstdint>

struct PlayerContext;

// Where parked players stand: off the pitch, the same on every machine.
constexpr int32_t LINEUP_FARPOINT = 30000;
// The formation kind of the line-up places.
constexpr int32_t RESTART_LINEUPFORMATION = 12;

int aiplayerlineup(PlayerContext* player);
int aiplayerceremony(PlayerContext* player);
// One line-up step: 0 when he stands off both lines, else his target (or
// via point) moves `shift` toward the halfway line at `speed` whole units.
int ailinestep(PlayerContext* player, int32_t shift, int32_t speed, int via);
