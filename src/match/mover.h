// The mover: a player's (or the referee's) position, targets, headings and
// speed, and the locomotion that steps them once a match step. Each mover is
// linked with one motion channel (the player's animation): the mover names
// its channel and the channel names its mover.
#pragma once
#include <cstdint>

#include "match/fixmath.h"

struct MotionChannel;
struct PlayerContext;

// aimflags
constexpr uint8_t MOVERAIM_VIA = 0x01;   // heading for the via point

// moveflags: this step's modifiers, set by the state handlers after
// updateplayer has cleared the word. Bits 16..31 also drive the animation
// choice and the drawing.
enum : uint32_t {
    MOVEFLAG_NOTURNANIM = 0x1,            // no turning animations
    MOVEFLAG_LOOK = 0x2,                  // face lookheading within 114 of the course
    MOVEFLAG_TURNKEEPSPEED = 0x4,         // a turning animation does not stop him
    MOVEFLAG_NOTURNANIM2 = 0x8,           // no turning animations
    MOVEFLAG_FOLLOWCOURSE = 0x10,         // the facing follows the course
    MOVEFLAG_SLOWTURN = 0x20,             // turning rates halved
    MOVEFLAG_CAP15 = 0x40,                // speed capped at 1.5
    MOVEFLAG_CAP40 = 0x80,                // speed capped at 4.0
    MOVEFLAG_CAP65 = 0x100,               // speed capped at 6.5
    MOVEFLAG_HANDS16 = 0x10000,           // ball held in the hands (with 0x40 and 0x8000000)
    MOVEFLAG_INJURED = 0x80000,
    MOVEFLAG_SPRINT = 0x100000,
    MOVEFLAG_ATBALL = 0x2000000,          // at the ball: the ball speed cut applies
    MOVEFLAG_BALLCUT = 0x4000000,         // the same speed cut
    MOVEFLAG_HANDS = 0x8000000,           // ball held in the hands
};

// movestatus: what the step did.
enum : uint8_t {
    MOVESTATUS_GAITLIMIT = 0x01,          // the speed was cut to the gait's limit
    MOVESTATUS_VIAREACHED = 0x02,         // reached the via point or placed on the target
    MOVESTATUS_SPRINTING = 0x04,
    MOVESTATUS_LOOKING = 0x08,            // looking away from the course
    MOVESTATUS_HANDLING = 0x10,           // moveflags had 0x40, 0x10000 or 0x8000000
    MOVESTATUS_ATBALL = 0x20,
    MOVESTATUS_FOLLOWED = 0x40,           // the facing followed the course
};

struct MoverRecord {
    MotionChannel* channel;
    int32_t x16, y16, z16;      // 16.16; y16 is 0 after each step
    int32_t animfacing, animcourse;
    int32_t turnskill;          // 0..12
    int32_t x, y, z;            // whole pitch units; y: height above standing
    uint32_t xfrac, zfrac;      // x16's and z16's fractions at the last split
    uint32_t spare2;            // holds the later fields where the step runs fastest
    PitchVector target;
    PitchVector via;
    PitchVector* aim;           // target or via
    int32_t pushvx, pushvy, pushvz;   // forced glide, 16.16 per tick (pushvy unused)
    uint16_t pushticks;
    uint8_t aimflags;           // MOVERAIM_*
    uint8_t spare0;
    TargetVector totarget;      // to the aimed point (heading unused)
    TargetVector toball;
    int32_t prevballdist;
    int32_t facing;
    int32_t course;
    int32_t turnerror;
    int32_t lookheading;
    int32_t octant;             // 0..7
    int32_t twist;              // |course - facing|, 0..512
    int32_t gait;               // 0 forward, 1 sideways, 2 backwards
    TargetVector velocity;      // distance: the speed, 16.16
    int32_t runspeed;
    int32_t sprintspeed;
    int32_t basespeed;
    int32_t ballspeedcut;
    int32_t decel, accel, sprintaccel;
    int32_t accelinv, sprintaccelinv, decelinv;
    uint32_t moveflags;         // MOVEFLAG_*
    uint8_t movestatus;         // MOVESTATUS_*
    uint8_t spare1;             // cleared with movestatus
    uint16_t sidestep;
    int (*constrain)(MoverRecord* mover, PitchVector* position);
};

void stepmover(MoverRecord* mover, int32_t ticks);
int turnmover(MoverRecord* mover, int32_t ticks);
void speedmover(MoverRecord* mover, int32_t ticks, int turning);
void animatemover(MoverRecord* mover, int32_t ticks);
// Aims the mover at a point on the ground, dropping a via point. Inline: the
// players' decisions set a target many times a step.
inline MoverRecord* settarget(MoverRecord* mover, const PitchVector* point)
{
    mover->target = {point->x, 0, point->z};
    mover->aim = &mover->target;
    mover->aimflags &= static_cast<uint8_t>(~MOVERAIM_VIA);
    const int32_t dx = point->x - mover->x, dz = point->z - mover->z;
    mover->totarget = {calcapproxlength(dx, dz), dx, dz, mover->totarget.heading};
    return mover;
}
int setvia(MoverRecord* mover, const PitchVector* point);
void placemoverat(MoverRecord* mover, const PitchVector* point);
void placemover(MoverRecord* mover, const PitchVector* point, const PitchVector* facepoint);
void setconstraint(PlayerContext* player, int32_t mode);
int keepinarea(MoverRecord* mover, PitchVector* position);
int setpush(MoverRecord* mover, int32_t dx, int32_t dz, int32_t ticks);
int isfacingball(const MoverRecord* mover);
int facingsettled(const MoverRecord* mover);
// The heading of a ground difference from the mover: the ball's heading
// when it is the difference to the ball measured at the end of his last step
// (only the step writes that vector, so its heading belongs to its
// difference; (0, 0) may be a cleared vector's and is measured).
inline int32_t headingofdifference(const MoverRecord* mover, int32_t dx, int32_t dz)
{
    if (dx == mover->toball.dx && dz == mover->toball.dz && (dx | dz) != 0)
        return mover->toball.heading;
    return calcheading(dx, dz);
}
void setlookvector(MoverRecord* mover, int32_t dx, int32_t dz);
void setlookpoint(MoverRecord* mover, const PitchVector* point);
