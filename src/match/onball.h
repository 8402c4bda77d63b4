// On-ball decisions of a computer player: the record the dribbling states
// share with the decisions, kept between steps and across players.
#pragma once
#include <cstdint>
#include "match/fixmath.h"

struct PlayerContext;

struct BallDecision {
    PlayerContext* decider;     // the ball holder the record belongs to
    TargetVector dribblemove;   // the movement of the last dribble decision
    int32_t choice;             // airandom() & 3 when the record is cleared
    int32_t dribblestreak;      // decisions that kept dribbling, against his limits
    // Ticks before the decider may shoot again: a strike by him sets 20 and
    // the match update counts it down. The one countdown of a strike.
    int32_t cooldown;
    int32_t words[2];
};
extern BallDecision aiballdecision;

// A new match: the decision record and what the decisions watch between
// calls start empty.
void aiclearonball();
