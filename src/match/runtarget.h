// Support runs and run targets: where a team-mate of the player on the ball
// runs to support him, a sidestep past one opponent, the point from which a
// player chasing a loose ball near a touchline meets it, and the heading in
// which a receiver wants to carry the ball on.
#pragma once
#include <cstdint>
#include "match/fixmath.h"

struct PlayerContext;
struct SupportPlan;

void aisupporttarget(PlayerContext* player, PlayerContext* leftopp, PlayerContext* rightopp, int32_t distance,
                     PitchVector* point);
// The support update's form of aisupporttarget: the same choices and draws,
// in the same order, but the point is left as a plan when nothing waits on
// it; aisupportpoint gives the point a plan leads to.
void aiplansupport(PlayerContext* player, PlayerContext* leftopp, PlayerContext* rightopp, int32_t distance,
                   SupportPlan* plan);
PitchVector aisupportpoint(const SupportPlan& plan);
void aisupportdodge(PlayerContext* player, PlayerContext* opponent, int32_t distance, int32_t hand,
                    PitchVector* point);
int aichasepoint(PlayerContext* player, PlayerContext* opponent, PitchVector* point, int32_t* direct);
int32_t aicarryheading(PlayerContext* player);
