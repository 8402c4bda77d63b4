// The mover: where a player (or the referee) is and how he travels. Once a
// step stepmover turns him toward his aimed point at his turning skill's rate,
// brings his speed toward what his state allows, moves him exactly over the
// step and hands position and headings to his animation. While a one-off
// animation plays, its root motion moves him instead and steering only
// corrects the running direction.
#include "match/mover.h"

#include <algorithm>
#include <cstdlib>

#include "match/matchstate.h"
#include "match/playerctx.h"

namespace {

constexpr int32_t SLOW = 0x4CCC;            // 0.3: slower than this is standing
constexpr int32_t LOOKLIMIT = 114;          // how far look mode turns the body off the course

// Gait thresholds by current gait: (to 1 or more, to 2).
constexpr int32_t GAITTHRESHOLDS[3][2] = {{228, 469}, {171, 455}, {114, 398}};
// Speed limit by gait: forward, sideways, backwards.
constexpr int32_t GAITLIMITS[3] = {786432, 327680, 327680};

int32_t wraph(int32_t h)
{
    return ((h + 512) & 1023) - 512;
}

int32_t clampi(int32_t v, int32_t lo, int32_t hi)
{
    return std::max(lo, std::min(hi, v));
}

int32_t signof(int32_t v)
{
    return (v > 0) - (v < 0);
}

// The gait is 0..2 wherever it comes from: only this file writes it, always
// from this choice or as 0, so it indexes the tables unclamped.
int32_t gaitfor(int32_t current, int32_t twist)
{
    const int32_t* t = GAITTHRESHOLDS[current];
    return twist > t[1] ? 2 : twist > t[0] ? 1 : 0;
}

int32_t mul16(int32_t a, int32_t b)
{
    return static_cast<int32_t>((static_cast<int64_t>(a) * b) >> 16);
}

int steering(const MoverRecord* m)
{
    return m->channel && (m->channel->chanflags & CHAN_STEERING) ? 1 : 0;
}

int mayturn(const MoverRecord* m)
{
    return m->channel && (m->channel->chanflags & CHAN_MAYTURN) ? 1 : 0;
}

// Forced inline, as are the turn and speed steps below: the step runs them
// for every figure, and one body lets the mover's fields stay in registers.
[[gnu::always_inline]] inline void aimvector(MoverRecord* m)
{
    const PitchVector& p = m->aim ? *m->aim : m->target;
    const int32_t dx = p.x - m->x, dz = p.z - m->z;
    m->totarget = {calcapproxlength(dx, dz), dx, dz, m->totarget.heading};
}

// The heading is kept when the difference is last step's: a player standing
// while the ball lies still asks the same question every step.
[[gnu::always_inline]] inline void ballvector(MoverRecord* m)
{
    const PitchVector* ball = aiballposition();
    const int32_t dx = static_cast<int32_t>(static_cast<uint32_t>(ball->x) - static_cast<uint32_t>(m->x));
    const int32_t dz = static_cast<int32_t>(static_cast<uint32_t>(ball->z) - static_cast<uint32_t>(m->z));
    m->toball.heading = headingofdifference(m, dx, dz);
    m->toball.distance = calcapproxlength(dx, dz);
    m->toball.dx = dx;
    m->toball.dz = dz;
}

// The whole and fraction fields from the 16.16 position.
void splitposition(MoverRecord* m)
{
    m->x = m->x16 >> 16;
    m->z = m->z16 >> 16;
    m->xfrac = static_cast<uint32_t>(m->x16) & 0xFFFF;
    m->zfrac = static_cast<uint32_t>(m->z16) & 0xFFFF;
}

// The 16.16 position from the whole and fraction fields.
void joinposition(MoverRecord* m)
{
    m->x16 = static_cast<int32_t>(static_cast<uint32_t>(m->x) << 16 | (m->xfrac & 0xFFFF));
    m->z16 = static_cast<int32_t>(static_cast<uint32_t>(m->z) << 16 | (m->zfrac & 0xFFFF));
}

// The body's height above standing, from the animation's root height.
[[gnu::always_inline]] inline void setheight(MoverRecord* m, int32_t root)
{
    m->y = std::max(0, root - animstandheight()) >> 16;
}

[[gnu::always_inline]] inline void rootheight(MoverRecord* m)
{
    setheight(m, animrootheight(m->channel));
}

// A move along the course, whose sine and cosine the step looks up once for
// its moves and its velocity (the course stays put while he moves).
[[gnu::always_inline]] inline void moveahead(MoverRecord* m, const SineCosine& course, int32_t distance)
{
    m->x16 = static_cast<int32_t>(static_cast<uint32_t>(m->x16) + static_cast<uint32_t>(fxmul(distance, course.sine)));
    m->z16 = static_cast<int32_t>(static_cast<uint32_t>(m->z16) + static_cast<uint32_t>(fxmul(distance, course.cosine)));
}

// Part of a move between speeds a and b: made only when one is not standing.
[[gnu::always_inline]] inline void movepart(MoverRecord* m, const SineCosine& course, int32_t a, int32_t b,
                                            int32_t time)
{
    if (a >= SLOW || b >= SLOW)
        moveahead(m, course, mul16(static_cast<int32_t>((static_cast<int64_t>(a) + b) / 2), time));
}

} // namespace

int setvia(MoverRecord* mover, const PitchVector* point)
{
    const int32_t dx = point->x - mover->x, dz = point->z - mover->z;
    mover->totarget = {calcapproxlength(dx, dz), dx, dz, mover->totarget.heading};
    mover->via = {point->x, 0, point->z};
    mover->aimflags |= MOVERAIM_VIA;
    mover->aim = &mover->via;
    return mover->totarget.distance < 31 ? 1 : 0;
}

void placemoverat(MoverRecord* mover, const PitchVector* point)
{
    mover->x = point->x;
    mover->z = point->z;
    mover->xfrac = mover->zfrac = 0;
    joinposition(mover);
    aimvector(mover);
    ballvector(mover);
    mover->prevballdist = mover->toball.distance;
    pushmotion(mover->channel, nullptr, mover, 1);
}

void placemover(MoverRecord* mover, const PitchVector* point, const PitchVector* facepoint)
{
    if (point) {
        mover->x = point->x;
        mover->y = point->y;
        mover->z = point->z;
        mover->xfrac = mover->zfrac = 0;
        joinposition(mover);
        mover->y16 = 0;
    }
    const PitchVector here = {mover->x, 0, mover->z};
    settarget(mover, &here);
    if (facepoint) {
        mover->facing = mover->course = wraph(calcheading(facepoint->x - mover->x, facepoint->z - mover->z));
        mover->animfacing = mover->animcourse = mover->facing;
        mover->twist = mover->gait = 0;
        mover->octant = ((mover->facing + 64) & 1023) >> 7;
    }
    pushmotion(mover->channel, facepoint, mover, 1);
    mover->velocity = {0, 0, 0, 0};
    ballvector(mover);
    mover->prevballdist = mover->toball.distance;
}

int keepinarea(MoverRecord* mover, PitchVector* position)
{
    (void)mover;
    const PitchGeometry& g = matchstate.pitch;
    const int32_t xmax = g.penaltyareahalfwidth - 32;
    const int32_t zmax = g.halflength - 32;
    const int32_t zmin = (g.halflength - 864) + 32;
    const int32_t side = position->z < 0 ? -1 : 1;
    const int32_t x = clampi(position->x, -xmax, xmax);
    const int32_t z = side * clampi(std::abs(position->z), zmin, zmax);
    const int changed = x != position->x || z != position->z;
    position->x = x;
    position->z = z;
    return changed;
}

void setconstraint(PlayerContext* player, int32_t mode)
{
    player->mover.constrain = player->place == 0 && mode == 2 ? keepinarea : nullptr;
}

int setpush(MoverRecord* mover, int32_t dx, int32_t dz, int32_t ticks)
{
    if (steering(mover) || ticks == 0 || (dx == 0 && dz == 0))
        return 0;
    const int64_t t = static_cast<int64_t>(ticks) << 16;
    mover->pushvx = static_cast<int32_t>((static_cast<int64_t>(dx) << 32) / t);
    mover->pushvz = static_cast<int32_t>((static_cast<int64_t>(dz) << 32) / t);
    mover->pushticks = static_cast<uint16_t>(ticks);
    return 1;
}

int isfacingball(const MoverRecord* mover)
{
    return std::abs(wraph(mover->toball.heading - mover->facing)) <= 85 ? 1 : 0;
}

int facingsettled(const MoverRecord* mover)
{
    if (mover->movestatus & MOVESTATUS_FOLLOWED)
        return mover->facing == mover->course ? 1 : 0;
    if ((mover->movestatus & MOVESTATUS_LOOKING) && mover->velocity.distance > SLOW)
        return mover->facing == wraph(mover->course + clampi(wraph(mover->lookheading - mover->course), -LOOKLIMIT,
                                                             LOOKLIMIT))
                   ? 1
                   : 0;
    return mover->facing == mover->lookheading ? 1 : 0;
}

void setlookvector(MoverRecord* mover, int32_t dx, int32_t dz)
{
    if (dx == 0 && dz == 0)
        return;
    mover->lookheading = wraph(calcheading(dx, dz));
}

void setlookpoint(MoverRecord* mover, const PitchVector* point)
{
    if (point->x == mover->x && point->z == mover->z)
        return;
    mover->lookheading = wraph(calcheading(point->x - mover->x, point->z - mover->z));
}

namespace {

[[gnu::always_inline]] inline int turnstep(MoverRecord* m, int32_t ticks)
{
    const int32_t speed = m->velocity.distance;
    const int arrived = m->totarget.distance < 9;
    const int32_t wanted = wraph(arrived ? m->facing : calcheading(m->totarget.dx, m->totarget.dz));
    const int look = (m->moveflags & MOVEFLAG_LOOK) != 0;
    const int noturnanim = (m->moveflags & (MOVEFLAG_NOTURNANIM | MOVEFLAG_NOTURNANIM2)) != 0;
    int overshoot = 0;
    int turnanim = 0;
    int32_t reported = 0;

    if (speed < SLOW)
        m->course = wanted;
    if (m->course != wanted) {
        int32_t d = wraph(wanted - m->course);
        if (std::abs(d) > 455) {
            const int32_t s = wraph(m->lookheading - m->course);
            if (s > 0 && d < 0)
                d += 1024;
            else if (s < 0 && d > 0)
                d -= 1024;
        }
        if (std::abs(d) > 199 && !noturnanim && ((look && m->twist < 28) || speed < SLOW)) {
            const int32_t kind = std::abs(d) > 341 ? (d < 0 ? 3 : 4) : (d < 0 ? 1 : 2);
            turnanim = playturn(m->channel, kind, m->facing);
        }
        if (!turnanim) {
            const int32_t r = m->turnskill + 14 - (speed >> 16);
            int32_t lim = r * ticks;
            if (m->moveflags & MOVEFLAG_SLOWTURN) {
                lim = std::max(lim >> 1, 2);
            } else if (d - lim > 4 * r || d + lim < -4 * r) {
                overshoot = 1;
            }
            const int32_t step = clampi(d, -std::abs(lim), std::abs(lim));
            m->course += step;
            reported = d - step;
        }
    }

    int32_t f;
    if ((m->moveflags & MOVEFLAG_FOLLOWCOURSE) && !arrived) {
        f = wraph(m->course - m->facing);
        m->movestatus |= MOVESTATUS_FOLLOWED;
        if (look)
            m->movestatus |= MOVESTATUS_LOOKING;
    } else if (look && speed >= SLOW + 1) {
        f = wraph(clampi(wraph(m->lookheading - m->course), -LOOKLIMIT, LOOKLIMIT) + wraph(m->course - m->facing));
        m->movestatus |= MOVESTATUS_LOOKING;
    } else {
        f = wraph(m->lookheading - m->facing);
    }

    int aboutturn = 0;
    if (std::abs(f) > 427 && (m->gait == 0 || m->gait == 2) && !turnanim && !noturnanim)
        aboutturn = playturn(m->channel, 5, m->facing);
    if (!aboutturn) {
        int32_t flim = (m->turnskill + 14) * ticks;
        if (m->moveflags & MOVEFLAG_SLOWTURN)
            flim >>= 1;
        flim = std::abs(flim);
        m->facing += clampi(f, -flim, flim);
        if (arrived)
            reported = f;
    }

    m->course = wraph(m->course);
    m->facing = wraph(m->facing);
    const int32_t side = wraph(m->course - m->facing);
    m->twist = std::abs(side);
    const int32_t gait = gaitfor(m->gait, m->twist);
    const uint16_t sidestep = gait == 1 && side < 0 ? 1 : 0;
    if ((gait != m->gait || sidestep != m->sidestep) && m->channel)
        m->channel->showflags |= SHOW_RECHOOSE;
    m->gait = gait;
    m->sidestep = sidestep;
    m->animfacing = m->facing;
    m->animcourse = m->course;
    m->turnerror = reported;
    m->octant = ((m->facing + 64) & 1023) >> 7;
    return overshoot;
}

[[gnu::always_inline]] inline void speedstep(MoverRecord* m, int32_t ticks, int turning)
{
    int32_t t = m->runspeed;
    const int32_t v = m->velocity.distance;
    const int32_t dt = ticks << 16;

    // One test for the caps, which hardly any step has.
    if (m->moveflags & (MOVEFLAG_CAP15 | MOVEFLAG_CAP40 | MOVEFLAG_CAP65)) {
        if (m->moveflags & MOVEFLAG_CAP15)
            t = std::min(t, 0x18000);
        else if (m->moveflags & MOVEFLAG_CAP40)
            t = std::min(t, 0x40000);
        else
            t = std::min(t, 0x68000);
    }

    if (!(m->aimflags & MOVERAIM_VIA) && m->totarget.distance < 160)
        t = m->totarget.distance < 8 ? 0 : std::min(t, (m->totarget.distance << 16 >> 5) + FX_ONE);

    int32_t limit, accel, accelinv;
    if (m->moveflags & MOVEFLAG_SPRINT) {
        limit = m->sprintspeed;
        accel = m->sprintaccel;
        accelinv = m->sprintaccelinv;
        m->movestatus |= MOVESTATUS_SPRINTING;
    } else {
        limit = m->basespeed;
        accel = m->accel;
        accelinv = m->accelinv;
    }
    if (m->moveflags & (MOVEFLAG_ATBALL | MOVEFLAG_BALLCUT))
        limit -= m->ballspeedcut;
    t = std::min(t, limit);

    if (m->moveflags & MOVEFLAG_LOOK) {
        const int32_t lookgait = gaitfor(m->gait, std::abs(wraph(m->lookheading - m->course)));
        if ((GAITLIMITS[lookgait] >> 1) <= t)
            m->movestatus |= MOVESTATUS_GAITLIMIT;
    }
    const int32_t gaitlimit = GAITLIMITS[m->gait];
    if (gaitlimit < t) {
        t = gaitlimit;
        if (gaitlimit <= v)
            m->movestatus |= MOVESTATUS_GAITLIMIT;
    }
    if (turning && !(m->moveflags & MOVEFLAG_TURNKEEPSPEED))
        t = 0;

    const SineCosine& course = SINECOSINES[static_cast<uint32_t>(m->course) & 1023];
    int32_t speed = v;
    if (v == t) {
        if (t >= SLOW)
            moveahead(m, course, mul16(t, dt));
    } else {
        // Braking or accelerating: the time to reach the target speed, then
        // the average speed over it and the target speed for the rest.
        const bool braking = v > t;
        const int32_t rate = braking ? m->decel : accel;
        const int32_t inverse = braking ? m->decelinv : accelinv;
        const int32_t reach = mul16(braking ? v - t : t - v, inverse);
        if (reach < dt) {
            movepart(m, course, v, t, reach);
            movepart(m, course, t, t, dt - reach);
            speed = t;
        } else {
            const int32_t change = mul16(rate, dt);
            speed = braking ? v - change : v + change;
            movepart(m, course, v, speed, dt);
        }
    }
    m->velocity = {speed, fxmul(speed, course.sine), fxmul(speed, course.cosine), m->course};
}

// A figure standing on his target (not a via point), facing where he looks:
// the turn and speed steps would leave him standing as he is, facing the same
// way, with their bookkeeping reset. These are the conditions under which
// they come to exactly that; about one step in six meets them.
[[gnu::always_inline]] inline bool standsstill(const MoverRecord* m)
{
    if (m->velocity.distance != 0 || m->totarget.distance >= 8 || (m->aimflags & MOVERAIM_VIA) ||
        wraph(m->lookheading - m->facing) != 0 || wraph(m->facing) != m->facing)
        return false;
    // His speed limit, cut at the ball, stays at or above the standing speed.
    int32_t limit = (m->moveflags & MOVEFLAG_SPRINT) ? m->sprintspeed : m->basespeed;
    if (m->moveflags & (MOVEFLAG_ATBALL | MOVEFLAG_BALLCUT))
        limit -= m->ballspeedcut;
    return limit >= 0;
}

// The turn and speed steps' results for a figure that stands still.
[[gnu::always_inline]] inline void holdstill(MoverRecord* m)
{
    m->course = m->facing;
    m->twist = 0;
    if ((m->gait != 0 || m->sidestep != 0) && m->channel)
        m->channel->showflags |= SHOW_RECHOOSE;
    m->gait = 0;
    m->sidestep = 0;
    m->animfacing = m->facing;
    m->animcourse = m->course;
    m->turnerror = 0;
    m->octant = ((m->facing + 64) & 1023) >> 7;
    if (m->moveflags & MOVEFLAG_SPRINT)
        m->movestatus |= MOVESTATUS_SPRINTING;
    m->velocity = {0, 0, 0, m->course};
}

// The animation's part of the step, then the position's whole and fraction
// fields. `placing`: the step ends handing the animation his position.
[[gnu::always_inline]] inline void motionstep(MoverRecord* m, bool placing)
{
    if (placing) {
        setheight(m, advancemotionheight(m->channel, m));
    } else {
        advancemotion(m->channel, m);
        rootheight(m);
    }
    splitposition(m);
    m->y16 = 0;
}

} // namespace

int turnmover(MoverRecord* mover, int32_t ticks)
{
    return turnstep(mover, ticks);
}

void speedmover(MoverRecord* mover, int32_t ticks, int turning)
{
    speedstep(mover, ticks, turning);
    motionstep(mover, false);
}

void animatemover(MoverRecord* mover, int32_t ticks)
{
    MoverRecord* m = mover;
    aimvector(m);
    m->turnerror = 0;
    m->twist = std::abs(wraph(m->animcourse - m->animfacing));
    m->gait = gaitfor(m->gait, m->twist);
    int32_t course = m->animcourse;
    if (mayturn(m) && m->totarget.distance > 8) {
        const int32_t h = calcheading(m->totarget.dx, m->totarget.dz);
        if (wraph(h - course) != 0) {
            const int32_t lim = std::abs((m->turnskill + 14 - (m->velocity.distance >> 16)) * ticks);
            course += clampi(wraph(h - course), -lim, lim);
        }
    }
    m->course = wraph(course);
    m->facing = wraph(m->animfacing);
    m->octant = ((m->facing + 64) & 1023) >> 7;
    calcpolar(m->velocity.distance, m->course, &m->velocity);
    rootheight(m);
    splitposition(m);
}

void stepmover(MoverRecord* mover, int32_t ticks)
{
    MoverRecord* m = mover;
    m->movestatus = 0;
    m->spare1 = 0;
    bool overshot = false;

    if (steering(m)) {
        m->pushticks = 0;
        if (mayturn(m) && standsstill(m)) {
            holdstill(m);
        } else {
            const int turning = mayturn(m) ? turnstep(m, ticks) : 0;
            speedstep(m, ticks, turning);
        }
        motionstep(m, true);
        const int32_t olddx = m->totarget.dx, olddz = m->totarget.dz;
        aimvector(m);
        if (m->totarget.distance < 80 && signof(m->totarget.dx) != signof(olddx) &&
            signof(m->totarget.dz) != signof(olddz)) {
            // Run past the aimed point: on to the target from the via point,
            // or stopped on the target.
            overshot = true;
            if (m->aimflags & MOVERAIM_VIA) {
                m->aimflags &= static_cast<uint8_t>(~MOVERAIM_VIA);
                m->movestatus |= MOVESTATUS_VIAREACHED;
                m->aim = &m->target;
                const PitchVector via = m->via;
                placemoverat(m, &via);
            } else {
                const PitchVector target = m->aim ? *m->aim : m->target;
                placemover(m, &target, nullptr);
            }
        }
        if (!overshot && (m->aimflags & MOVERAIM_VIA) && m->totarget.distance < 8) {
            m->aimflags &= static_cast<uint8_t>(~MOVERAIM_VIA);
            m->aim = &m->target;
            m->movestatus |= MOVESTATUS_VIAREACHED;
        }
    } else {
        if (m->pushticks) {
            const int32_t n = std::min<int32_t>(ticks, m->pushticks);
            m->x16 += m->pushvx * n;
            m->z16 += m->pushvz * n;
            splitposition(m);
            m->pushticks = static_cast<uint16_t>(m->pushticks - n);
            pushmotion(m->channel, nullptr, m, 1);
        }
        advancemotion(m->channel, m);
        if (!steering(m)) {
            animatemover(m, ticks);
            aimvector(m);
        }
    }

    if (m->moveflags & (MOVEFLAG_CAP15 | MOVEFLAG_HANDS16 | MOVEFLAG_HANDS))
        m->movestatus |= MOVESTATUS_HANDLING;
    if (m->moveflags & MOVEFLAG_ATBALL)
        m->movestatus |= MOVESTATUS_ATBALL;

    int placed = 0;
    if (m->constrain) {
        PitchVector p = {m->x, m->y, m->z};
        if (m->constrain(m, &p)) {
            m->x = p.x;
            m->z = p.z;
            joinposition(m);
            placed = 1;
        }
    }
    pushmotion(m->channel, nullptr, m, placed);

    m->prevballdist = m->toball.distance;
    ballvector(m);
}
