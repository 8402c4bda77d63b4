// Small helpers the goalkeeper's planning and states share (not for other
// modules): the match tick, his side, his skills, the ball's marks ahead.
#pragma once
#include <cstdint>
#include "match/fixmath.h"

struct PlayerContext;

namespace keeperwork {

int32_t now();
int sideof(const PlayerContext* k);
int32_t skillof(const PlayerContext* k, int n);
bool barred(const PlayerContext* k);                 // he may not handle the ball
PitchVector here(const PlayerContext* k);
PitchVector goalcentre(int side);                    // the centre of a goal line
int inarea(const PlayerContext* k, const PitchVector* p);   // in his own penalty area
int stampahead(int stamp);                           // a stamp of the flight still ahead
int32_t stampticks(int stamp);                       // ticks until it
int32_t dist(const PitchVector* a, const PitchVector* b);
int32_t heading(const PitchVector* a, const PitchVector* b);
int ballmoving();
void velocityat(int32_t t, PitchVector* v);          // predicted, else the current velocity
void cutat(int32_t ticks);                           // a timer-queue cut that many ticks ahead

}  // namespace keeperwork
