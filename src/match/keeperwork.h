// Small helpers the goalkeeper's planning and states share (not for other
// modules): the match tick, his side, his skills, the ball's marks ahead.
#pragma once
#include <cstdint>
#include "match/ball.h"
#include "match/fixmath.h"
#include "match/matchstate.h"
#include "match/playerctx.h"
#include "match/teamblock.h"

// The small ones are inline: the guard asks them many times a step.
namespace keeperwork {

inline int32_t now()
{
    return static_cast<int32_t>(matchstate.matchticks);
}

inline int sideof(const PlayerContext* k)
{
    return k->team ? (k->team->side ? 1 : 0) : 0;
}

inline int32_t skillof(const PlayerContext* k, int n)
{
    return k->matchrec ? k->matchrec->skills[n] : 10;
}

// He may not handle the ball.
inline bool barred(const PlayerContext* k)
{
    return k->team && k->team->handlingbarred;
}

inline PitchVector here(const PlayerContext* k)
{
    return {k->mover.x, 0, k->mover.z};
}

// The centre of a goal line.
inline PitchVector goalcentre(int side)
{
    return {0, 0, matchstate.pitch.goallines[side ? 1 : 0]};
}

// In his own penalty area.
inline int inarea(const PlayerContext* k, const PitchVector* p)
{
    return isinpenaltyareaofend(sideof(k), p);
}

// A stamp of the flight still ahead.
inline int stampahead(int stamp)
{
    return aipathmarkahead(&aiball.flight, aiball.flight.stamps[stamp]);
}

// Ticks until it.
inline int32_t stampticks(int stamp)
{
    return aiball.flight.stamps[stamp] - aiball.flightstep;
}

inline int32_t dist(const PitchVector* a, const PitchVector* b)
{
    TargetVector t;
    return calcdistance(a, b, &t);
}

inline int32_t heading(const PitchVector* a, const PitchVector* b)
{
    TargetVector t;
    return calcbearing(a, b, &t);
}

int ballmoving();
void velocityat(int32_t t, PitchVector* v);          // predicted, else the current velocity
void cutat(int32_t ticks);                           // a timer-queue cut that many ticks ahead

}  // namespace keeperwork
