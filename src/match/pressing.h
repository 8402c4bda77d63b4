// Pressing and marking (state group 6): the challenger closing down the
// opponent on the ball, standing off between the ball and his goal at a
// distance that shrinks the longer the opponent keeps it, cutting him off
// when he cannot meet him head-on, and starting a challenge once his urge
// reaches his team's threshold; and the marking step that keeps a marker
// goal-side of his man.
#pragma once
#include <cstdint>
#include "match/fixmath.h"

struct PlayerContext;

constexpr int32_t STATE_PRESSHOLDER = 768;
constexpr int32_t STATE_MARKSTEP = 769;

// The urge to tackle by the defender's tackling skill 0..19.
extern const int32_t TACKLEURGE[20];
// The urge a challenge needs, by the defending team's first level and the
// zone of the opponent on the ball (relative to the end his team defends).
extern const int32_t CHALLENGETHRESHOLD[3][5];
// How hard a team presses, by the zone of a player (rows 1..5 as 0..4) and
// the defending team's tactic.
extern const int32_t PRESSZONE[5][5];

int aipressholder(PlayerContext* player);
int aimarkstep(PlayerContext* player);
int32_t aichallengeurge(PlayerContext* defender, PlayerContext* opponent);
int32_t aipressdistance(int32_t level, int32_t tactic, int32_t distance);
int32_t aipresszone(const PlayerContext* player, int32_t tactic);
int32_t aichallengethreshold(const PlayerContext* player, int32_t level);
int aicutoffpoint(PlayerContext* player, PlayerContext* holder, PitchVector* point, int32_t heading);
