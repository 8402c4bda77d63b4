// Stand-in: the mover: placing, targets and constraints (see pending.h).
#include "match/pending.h"
#include "match/matchstate.h"
#include "match/playerctx.h"

namespace {

// Places a mover and brings the values derived from its position into step. placemover writes the
// position first, then has settarget and aimball measure from it; in the other order the offsets
// would belong to the old spot.
void aimball(MoverRecord* m)
{
    const PitchVector* ball = aiballposition();
    const int32_t dx = ball->x - m->x, dz = ball->z - m->z;
    m->toball = {calcapproxlength(dx, dz), dx, dz, calcheading(dx, dz)};
    m->prevballdist = m->toball.distance;
}

} // namespace

MoverRecord* settarget(MoverRecord* mover, const PitchVector* point)
{
    mover->target = {point->x, 0, point->z};
    // The aim points at the mover's own copy, so the caller's point may be a local that soon goes
    // away, as in placemover.
    mover->aim = &mover->target;
    mover->aimflags &= static_cast<uint8_t>(~1u);
    const int32_t dx = point->x - mover->x, dz = point->z - mover->z;
    mover->totarget = {calcapproxlength(dx, dz), dx, dz, 0};
    return mover;
}

void placemover(MoverRecord* mover, const PitchVector* point, const PitchVector* facepoint)
{
    if (point) {
        mover->x = point->x, mover->y = point->y, mover->z = point->z;
        mover->x16 = point->x * FX_ONE, mover->y16 = 0, mover->z16 = point->z * FX_ONE;
        mover->xfrac = mover->yfrac = mover->zfrac = 0;
    }
    const PitchVector here = {mover->x, 0, mover->z};
    // Targeting its own spot makes the distance zero, so no old target is left to pull the mover
    // away.
    settarget(mover, &here);
    if (facepoint) {
        mover->facing = mover->course = calcheading(facepoint->x - mover->x, facepoint->z - mover->z);
        mover->twist = mover->gait = 0;
        // Adding 64, half an octant, rounds to the nearest of eight directions: 63 gives 0, 64
        // gives 1, and 1000 wraps round to 0.
        mover->octant = ((mover->facing + 64) & 1023) >> 7;
    }
    mover->velocity = {0, 0, 0, 0};
    aimball(mover);
    notepending("placemover", 0);
}

void setconstraint(PlayerContext* player, int32_t mode)
{
    player->mover.constrain = nullptr;
    notepending("setconstraint", mode);
}
