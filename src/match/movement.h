// Player movement decisions: the mover's parameters from the player's
// skills and fatigue, the running speed his state allows, when he sprints,
// where a human controller steers him, the per-step move with its look
// direction and avoidance, and keeping players clear of the ball at restarts.
#pragma once
#include <cstdint>

#include "match/fixmath.h"

struct PlayerContext;
struct MoverRecord;

// Acceleration per tick (16.16) by acceleration skill 0..19.
int32_t accelerationfor(int32_t skill);

void setmoveparams(PlayerContext* player);
void refreshmoveparams(PlayerContext* player);
void injureplayer(PlayerContext* player);
int iskeeperinarea(const PlayerContext* player);
void choosespeed(PlayerContext* player);
void controlspeed(PlayerContext* player);
void trysprint(PlayerContext* player);
void getcontroltarget(PlayerContext* player, PitchVector* out);
PlayerContext* moveplayer(PlayerContext* player, int autospeed, MoverRecord* mover, int autoface, int avoid);
void keepclearofball(PlayerContext* player);
int isclearofball(const PitchVector* point);
// The radius the rules keep clear around the centre spot at kick-off.
constexpr int32_t CENTRECIRCLE = 384;
