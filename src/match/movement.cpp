// Player movement decisions (see movement.h).
#include "match/movement.h"

#include <algorithm>
#include <cstdlib>

#include "lib/core/maths.h"
#include "match/animation.h"
#include "match/ball.h"
#include "match/matchstate.h"
#include "match/matchstats.h"
#include "match/mover.h"
#include "match/actions.h"
#include "match/controllers.h"
#include "match/fixmath.h"
#include "match/passrating.h"
#include "match/skills.h"
#include "match/playerctx.h"
#include "match/teamblock.h"

namespace {

// About 0.175 up to skill 6, 0.2 for 7 and 8, then 0.025 more per skill up to 0.475 at 19. No
// entry may be zero, since setspeeds divides by it.
constexpr int32_t ACCELERATION[20] = {0x2CCC, 0x2CCC, 0x2CCC, 0x2CCC, 0x2CCC, 0x2CCC, 0x2CCC,
                                      0x3333, 0x3333, 0x3999, 0x4000, 0x4666, 0x4CCC, 0x5333,
                                      0x5999, 0x6000, 0x6666, 0x6CCC, 0x7333, 0x7999};

constexpr int32_t SPEED_03 = 19661;       // 0.3
constexpr int32_t SPEED_16 = 0x19999;     // 1.6
constexpr int32_t SPEED_45 = 0x48000;     // 4.5
constexpr int32_t SPEED_65 = 0x68000;     // 6.5
constexpr int32_t SPEED_675 = 0x6C000;    // 6.75
constexpr int32_t SPEED_70 = 0x70000;     // 7.0
constexpr int32_t SPEED_FAST = 0xF0000;   // 15.0: everybody hurries in fast mode
constexpr int32_t CONTROLREACH = 192;     // how far ahead a controller steers
constexpr uint32_t PFLAG_STICKMOVED = 1u << 21;   // the analogue stick moved since the last look
constexpr uint32_t PFLAG_SLOWRUN = 1u << 19;

int32_t skill(const PlayerMatchRecord* r, int which)
{
    // The clamp keeps the result a valid index for the 20-entry tables, whatever byte the record
    // holds.
    return std::clamp<int32_t>(r->skills[which], 0, 19);
}

int32_t wrap(int32_t h)
{
    // Headings run 1024 to the full circle and come back as -512..511, so a difference gives the
    // shorter way round: 700 becomes -324.
    return ((h + 512) & 1023) - 512;
}

bool ishuman(const PlayerContext* p)
{
    return p->control != nullptr;
}

// The common part of setting and refreshing: speeds, acceleration, turning
// and the fatigue row.
void setspeeds(PlayerContext* p)
{
    // Read without a null test; both callers return early when the player has no record.
    const PlayerMatchRecord* r = p->matchrec;
    MoverRecord& m = p->mover;
    // What a sprint adds to the base speed comes from the acceleration skill, not from pace.
    const int32_t margin = aispeedtable(SPEEDTABLE_SPRINT)[skill(r, SKILL_ACCELERATION)];
    if (iskeeperinarea(p))
        m.basespeed = aispeedtable(SPEEDTABLE_KEEPER)[skill(r, SKILL_PACE)];
    else
        m.basespeed = aigetpace(r);
    m.runspeed = m.basespeed;

    // The inverse is 16.16 too: 0x4000 (0.25 per tick) gives 0x40000, 4 ticks per unit of speed.
    // The mover's speed step multiplies by it to find how long a speed change takes, so rate and
    // inverse must be set together.
    const int32_t a = ACCELERATION[skill(r, SKILL_ACCELERATION)];
    m.accel = m.decel = a;
    m.accelinv = m.decelinv = static_cast<int32_t>(0x100000000LL / a);
    // Kept at 1 or more so that the division below can't be by zero. With such a tiny rate the
    // quotient no longer fits 32 bits, hence the cap at INT32_MAX.
    const int32_t half = std::max(margin >> 1, 1);
    m.sprintaccel = half;
    m.sprintaccelinv = static_cast<int32_t>(std::min<int64_t>(0x100000000LL / half, INT32_MAX));
    m.sprintspeed = m.basespeed + margin;
    // Skill 19 gives 4. The mover adds 14 and takes off the whole part of the speed for the course
    // change per tick: at speed 5.0 that makes 13 heading units.
    m.turnskill = std::min(skill(r, SKILL_TURNING) >> 2, 12);

    // Stamina lost against the maximum picks the row: up to 3 points lost is level 0, 4 to 7 level
    // 1, 8 or more level 2.
    const int32_t level = std::clamp((int32_t(r->staminamax) - int32_t(r->stamina)) >> 2, 0, 2);
    p->motion.fatiguerow = getfatiguerow(level);
}

// Whether the point lies in the third of the pitch nearest the goal the
// player's team attacks.
bool inattackingthird(const PlayerContext* p, const PitchVector* point)
{
    // z is 0 at the halfway line, so a sixth of the length beyond it leaves the last third. Side 0
    // attacks towards positive z; a player without a team is tested like the other side.
    const int32_t line = matchstate.pitch.pitchlength / 6;
    return p->team && p->team->side == 0 ? point->z > line : point->z < -line;
}

PlayerContext* opponentsballplayer(const PlayerContext* p)
{
    // Null when nobody holds the ball, when the holder is a team-mate or when the player has no
    // team, so callers must test the result.
    PlayerContext* holder = aiballholder();
    return holder && p->team && holder->team != p->team ? holder : nullptr;
}

// The look point of the per-step move; `opponent` tells whether it is an
// opponent chosen by the look rules (and not close), `own` whether it is the
// player's own position.
PitchVector lookpoint(PlayerContext* p, bool* opponent)
{
    *opponent = false;
    const MatchState& ms = matchstate;
    const PitchVector here = playerposition(p);
    PlayerContext* holder = aiballholder();
    // The rules further down are for the man on the ball; the others return here with opponent
    // still false.
    if (holder != p) {
        if (ms.restartkind == RESTART_INPLAY && ms.camerafocus)
            return *ms.camerafocus;
        return aiball.restartspot;
    }
    // Nearly standing, he watches the ball, unless it lies exactly where he is and gives no
    // direction.
    if (p->mover.velocity.distance < SPEED_03 && p->mover.toball.distance > 0)
        return *aiballposition();
    MatchTeamBlock* other = p->team ? p->team->other : nullptr;
    PlayerContext* opp = other ? other->chaser : nullptr;
    const int32_t oppnear = opp ? teamdistance(here.x - opp->mover.x, here.z - opp->mover.z) : INT32_MAX;
    PlayerContext* receiver = ms.kickedthisupdate && p->team ? p->team->receiver : nullptr;
    PlayerContext* look = nullptr;
    // With a pass on its way to a receiver he looks at him, but the other team's chaser takes
    // precedence within 144 units, or within 336 when he is no more than 171 heading units (about
    // 60 degrees) off the running course.
    if (receiver) {
        if (opp && oppnear <= 144) {
            look = opp;
        } else {
            look = receiver;
            if (opp && oppnear <= 336) {
                const int32_t bearing = calcheading(opp->mover.x - here.x, opp->mover.z - here.z);
                if (std::abs(wrap(bearing - p->mover.course)) <= 171)
                    look = opp;
            }
        }
    } else {
        // Once past the front line of the penalty area he attacks, a near chaser no longer draws
        // his look.
        const int32_t arealine = ms.pitch.halflength - ms.pitch.penaltyareadepth;
        const bool beyond = p->team && (p->team->side == 0 ? here.z > arealine : here.z < -arealine);
        if (opp && oppnear <= 289 && !beyond)
            look = opp;
        else if (other)
            look = other->setpieceholders[0];
    }
    if (!look)
        return *aiballposition();
    *opponent = look->team != p->team && oppnear > 96;
    return playerposition(look);
}

}  // namespace

int32_t accelerationfor(int32_t skill)
{
    return ACCELERATION[std::clamp(skill, 0, 19)];
}

void setmoveparams(PlayerContext* player)
{
    PlayerMatchRecord* r = player->matchrec;
    if (!r)
        return;
    setspeeds(player);
    // Taken off the speed limit while the mover has its at-ball or ball-cut flag. Ball control 10
    // gives 16/64 + 0.4 = 0.65, and a better skill loses less.
    player->mover.ballspeedcut = ((26 - skill(r, SKILL_BALLCONTROL)) << 16 >> 6) + 0x6666;
    // The sprint counters start afresh here but not in refreshmoveparams, which can therefore run
    // during play without giving back sprint already used.
    r->sprintleft = 0;
    r->sprintused = 0;
}

void refreshmoveparams(PlayerContext* player)
{
    PlayerMatchRecord* r = player->matchrec;
    if (!r)
        return;
    setspeeds(player);
    // Here the cut is (26 - skill) / 32 with no fixed part: ball control 10 gives 0.5.
    player->mover.ballspeedcut = (26 - skill(r, SKILL_BALLCONTROL)) << 16 >> 5;
}

void injureplayer(PlayerContext* player)
{
    // The injury comes first so that the refresh works from the record as the injury left it.
    aiinjureplayer(player);
    refreshmoveparams(player);
}

int iskeeperinarea(const PlayerContext* player)
{
    // Place 0 is the keeper. Without a team, or while handling is barred, he counts as outside,
    // and setspeeds then gives him an outfield player's pace.
    if (player->place != 0 || !player->team || player->team->handlingbarred)
        return 0;
    const PitchVector here = playerposition(player);
    return isinpenaltyareaofend(player->team->side, &here) ? 1 : 0;
}

void controlspeed(PlayerContext* player)
{
    MoverRecord& m = player->mover;
    ControlStick stick{};
    if (player->control)
        aigetcontrolstick(player->control, &stick);
    // The moved flag is used up by one look: a further call before it is set again falls back to
    // the base speed, as does a stick that isn't analogue.
    if (!stick.analogue || !(player->flags & PFLAG_STICKMOVED)) {
        m.runspeed = m.basespeed;
        return;
    }
    player->flags &= ~PFLAG_STICKMOVED;
    // Deflection is 16.16. Up to 0.4 gives 1.6 and up to about 0.65 gives 4.5; beyond that it
    // scales the base speed, so 0.75 of 8.0 is 6.0.
    const int32_t d = stick.deflection;
    int32_t speed;
    if (d == 0)
        speed = 0;
    else if (d <= 26213)
        speed = 104857;
    else if (d > 42597)
        speed = fxmul(d, m.basespeed);
    else
        speed = SPEED_45;
    // In this state even a centred stick leaves him at 6.75.
    if (player->state == 904)
        speed = std::max(speed, SPEED_675);
    m.runspeed = speed;
}

namespace {

// Out of line: its stick read needs a stack frame that the computer players'
// choice, asked for every figure every step, then goes without.
[[gnu::noinline]] void choosehumanspeed(PlayerContext* player)
{
    controlspeed(player);
}

} // namespace

void choosespeed(PlayerContext* player)
{
    PlayerContext* p = player;
    MoverRecord& m = p->mover;
    const PlayerMatchRecord* r = p->matchrec;
    if (ishuman(p)) {
        choosehumanspeed(p);
        return;
    }
    // The cases go by precedence: a human's stick, a running sprint, a stopped game, then the
    // player's state. The speed set is a wish, which the mover still cuts to the base speed unless
    // its sprint flag is set.
    if (r && r->sprintleft != 0 && !(r->recflags & REC_EXHAUSTED)) {
        m.runspeed = m.sprintspeed;
        return;
    }
    const MatchState& ms = matchstate;
    if (ms.restartkind != RESTART_INPLAY) {
        m.runspeed = ms.restartkind == RESTART_KICKOFF ? SPEED_70 : SPEED_675;
        return;
    }
    int32_t speed = SPEED_45;
    const PitchVector here = playerposition(p);
    if (p->state == 4) {
        PlayerContext* holder = aiballholder();
        if (!(holder && holder->state == 641)) {
            const bool attacking = p->team && (p->team->teamflags & TEAMFLAG_ATTACKING);
            const int32_t d = m.toball.distance;
            if (!attacking) {
                speed = SPEED_70;
                // Far from the ball he slows by 1.0 for each 256 units beyond 1440, down to 1.6:
                // at 1696 units 7.0 becomes 6.0. The attacking branch does the same from 6.5 and
                // 720 units.
                if (p->flags & PFLAG_DISTANT)
                    speed = std::max(SPEED_70 - (d - 1440) * 0x100, SPEED_16);
            } else {
                speed = SPEED_65;
                if (p->flags & PFLAG_DISTANT)
                    speed = std::max(SPEED_65 - (d - 720) * 0x100, SPEED_16);
            }
        }
    } else if (p->state == 906 || p->state == 908) {
        bool done = false;
        if (p->state == 906 && p->team && p->team->levels[0] < 2) {
            const PlayerContext* opp = opponentsballplayer(p);
            if (opp && opp->state == 911) {
                const PitchVector at = playerposition(opp);
                if (!inattackingthird(opp, &at)) {
                    // Level 0 halves the base speed and level 1 takes off a quarter: 8.0 becomes
                    // 4.0 or 6.0.
                    speed = m.basespeed - (m.basespeed >> (p->team->levels[0] + 1));
                    done = true;
                }
            }
        }
        if (!done)
            speed = inattackingthird(p, &here) ? m.basespeed : SPEED_675;
    }
    // Replaces whatever the state chose, but not the sprint and restart speeds, which have already
    // returned.
    if (p->place == 0)
        speed = SPEED_70;
    m.runspeed = speed;
}

void trysprint(PlayerContext* player)
{
    PlayerContext* p = player;
    PlayerMatchRecord* r = p->matchrec;
    if (!r || (r->recflags & REC_INJURED))
        return;
    if (!ishuman(p)) {
        // With the ball loose, the last holder counts as owner. Unless that is a team-mate, a
        // computer player at level 0 gets past this test one time in 64.
        const PlayerContext* owner = aiballholder() ? aiballholder() : aiball.prevholder;
        if (!(owner && owner->team == p->team) && p->team && p->team->levels[0] == 0 && (airandom() & 63) != 0)
            return;
        // The sprint allowance grows with stamina, and a new sprint is refused once more than
        // three quarters of it is used. Stamina 10 gives 376, so the bar is 282; below stamina 8
        // the floor of 360 makes it 270.
        const int32_t l = std::max(int32_t(r->stamina) * 8 + 296, 360);
        if (l - (l >> 2) < r->sprintused)
            return;
    }
    p->mover.runspeed = p->mover.sprintspeed;
    // While this is nonzero, choosespeed keeps a computer player at sprint speed unless he is
    // exhausted.
    r->sprintleft = 15;
}

void getcontroltarget(PlayerContext* player, PitchVector* out)
{
    PlayerContext* p = player;
    ControlStick stick{};
    if (p->control)
        aigetcontrolstick(p->control, &stick);
    if (stick.analogue) {
        if (stick.deflection) {
            int32_t s, c;
            sincostable(stick.angle, &s, &c);
            // How far the stick is pushed doesn't matter here, only its angle; controlspeed turns
            // the deflection into speed. The reach of 192 lies beyond the 160 units within which
            // the mover slows for its target.
            p->controlx = fxmul(CONTROLREACH, s);
            p->controlz = fxmul(CONTROLREACH, c);
        } else {
            p->controlx = p->controlz = 0;
        }
    } else if (stick.dx || stick.dz) {
        p->controlx = stick.dx > 0 ? CONTROLREACH : stick.dx < 0 ? -CONTROLREACH : 0;
        p->controlz = stick.dz > 0 ? CONTROLREACH : stick.dz < 0 ? -CONTROLREACH : 0;
    } else {
        // Let go: the offsets die away without crossing zero.
        const int32_t step = int32_t(std::max<uint32_t>(matchstate.simticks, 1)) * 32;
        // At 32 units a tick a full offset of 192 is gone after 6 ticks, so he runs out gently
        // instead of stopping dead.
        auto decay = [step](int32_t v) { return v > 0 ? std::max(v - step, 0) : std::min(v + step, 0); };
        p->controlx = decay(p->controlx);
        p->controlz = decay(p->controlz);
    }
    // The target is held on the pitch, while the stored offsets keep their full length.
    const PitchGeometry& g = matchstate.pitch;
    out->x = std::clamp(p->mover.x + p->controlx, -g.halfwidth, g.halfwidth);
    out->y = 0;
    out->z = std::clamp(p->mover.z + p->controlz, -g.halflength, g.halflength);
}

// Flattened: every figure comes here every update, and the mover's step,
// compiled in the same unit (the build groups sources by their first
// letter), then runs in one body without a call's saving and reloading.
[[gnu::flatten]] PlayerContext* moveplayer(PlayerContext* player, int autospeed, MoverRecord* mover, int autoface, int avoid)
{
    // May be null for a mover without a player; avoidance, sprinting and looking are then skipped
    // and the mover is just stepped.
    PlayerContext* p = player;
    MoverRecord* m = mover;
    const MatchState& ms = matchstate;

    // 1. Avoidance: a new target, or a detour for this step only.
    // The aim a detour replaces, kept for after the step: read only when
    // there is one (the two words are set anyway, as not every compiler
    // can tell).
    PlayerContext* blocker = nullptr;
    bool detoured = false;
    PitchVector keptvia;
    uint8_t keptflags = 0;
    PitchVector* keptaim = nullptr;
    if (avoid && p) {
        PitchVector point;
        const int found = findpath(&point, &blocker);
        if (found == 1) {
            settarget(m, &point);
        } else if (blocker) {
            // setvia overwrites all three of these, so they must be saved before it is called.
            keptvia = m->via;
            keptflags = m->aimflags;
            keptaim = m->aim;
            setvia(m, &point);
            detoured = true;
        }
    }

    // 2. Sprinting.
    bool sprinting = false;
    if (p) {
        if (aisprinteffort(p)) {
            // Otherwise the man on the ball goes on sprinting while he is above his base speed and
            // the ball is more than 96 units off, within a quarter circle of his course.
            sprinting = true;
        } else if (aiballholder() == p && m->velocity.distance > m->basespeed && m->toball.distance > 96 &&
                   std::abs(wrap(m->toball.heading - m->course)) < 256) {
            sprinting = true;
            if (p->matchrec)
                p->matchrec->sprintleft = 15;
        }
        // Without this flag the mover would cut the sprint speed set below back to the base speed.
        if (sprinting)
            m->moveflags |= MOVEFLAG_SPRINT;
    }

    // 3. Speed.
    if (autospeed) {
        // The first case that fits wins, so a human's stick is read last. With none of them, the
        // speed chosen earlier stands.
        if (sprinting)
            m->runspeed = m->sprintspeed;
        else if (p && (p->flags & PFLAG_SLOWRUN))
            m->runspeed = SPEED_45;
        else if (ms.flags & (MATCHFLAG_FAST | MATCHFLAG_FASTWAIT))
            m->runspeed = SPEED_FAST;
        else if (p && ishuman(p))
            controlspeed(p);
    }

    // 4. Where he looks.
    if (autoface && p) {
        // The status bits are still those of the last step, as stepmover clears them when it
        // starts. Look mode turns the body at most 114 units off the course, which gaitfor rates
        // as the forward gait with its higher speed limit.
        if (m->movestatus & MOVESTATUS_GAITLIMIT)
            m->moveflags |= MOVEFLAG_LOOK;
        if (sprinting)
            m->moveflags |= MOVEFLAG_FOLLOWCOURSE;
        bool opponent = false;
        const PitchVector point = lookpoint(p, &opponent);
        if (opponent) {
            // Having followed his course last step, he does so again 15 times in 16; otherwise he
            // starts with a chance of one in 4, and not until 120 ticks after the holder's tick.
            // This keeps his body from flickering between the two.
            if (m->movestatus & MOVESTATUS_FOLLOWED) {
                if (airandom() & 15)
                    m->moveflags |= MOVEFLAG_FOLLOWCOURSE;
            } else if (ms.matchticks - uint32_t(aiball.holdertick) > 120) {
                if ((airandom() & 3) == 0)
                    m->moveflags |= MOVEFLAG_FOLLOWCOURSE;
            }
        }
        // A point at his own position has no heading, so he keeps facing as he is.
        if (point.x == m->x && point.z == m->z)
            m->lookheading = m->facing;
        else
            m->lookheading = wrap(headingofdifference(m, point.x - m->x, point.z - m->z));
    }

    // 5. The step.
    stepmover(m, int32_t(std::max<uint32_t>(ms.simticks, 1)));

    // 6. The detour lasts one step.
    if (detoured) {
        // The step may have reached the detour point, dropped the via flag and aimed at the
        // target, so all three are put back. An aim that was neither of the mover's own two points
        // becomes the target.
        m->via = keptvia;
        m->aimflags = keptflags;
        m->aim = keptaim == &m->via || keptaim == &m->target ? keptaim : &m->target;
    }
    return blocker;
}

int isclearofball(const PitchVector* point)
{
    const int32_t kind = matchstate.restartkind;
    const int32_t r = kind == RESTART_KICKOFF ? CENTRECIRCLE : kind == 1 ? 192 : 480;
    const PitchVector& spot = aiball.restartspot;
    TargetVector t;
    // Standing exactly on the radius counts as clear.
    return calcdistanceexact(&spot, point, &t) >= r ? 1 : 0;
}

void keepclearofball(PlayerContext* player)
{
    PlayerContext* p = player;
    MoverRecord& m = p->mover;
    const MatchState& ms = matchstate;
    const int32_t kind = ms.restartkind;
    if (kind == RESTART_INPLAY)
        return;
    const PitchVector aimed = m.aim ? *m.aim : m.target;

    // These restarts clear the penalty area instead of a circle round the ball, and the keeper is
    // left where he is.
    if (kind == 3 || (kind == 4 && p->state != 517 && p->state != 896)) {
        if (p->place != 0) {
            // His target, moved out of the area seen from where he stands
            // (it stays as it is when he is nowhere near the area).
            PitchVector out = aimed;
            const PitchVector here = {m.x, 0, m.z};
            const int end = aiball.restartspot.z < 0 ? 0 : 1;   // the area at the restart's end
            keepoutofpenaltyarea(end, &here, &out);
            settarget(&m, &out);
        }
        return;
    }
    // The side taking the restart may stay near the ball, except its players in state 4 at a
    // kick-off.
    if (p->team && p->team->teamindex == matchstate.restartteam && !(p->state == 4 && kind == RESTART_KICKOFF))
        return;
    if (!(ms.flags & (1u << 1)) || p->state == 525)
        return;
    int32_t r = kind == RESTART_KICKOFF ? CENTRECIRCLE : kind == 1 ? 192 : 480;
    if (ms.flags & (1u << 5))
        r += 32;
    // Well outside the circle nothing is done yet; he is dealt with once he comes within 144 units
    // of its edge.
    if (m.toball.distance >= r + 144)
        return;

    const PitchVector& spot = aiball.restartspot;
    TargetVector t;
    const int32_t d = calcdistanceexact(&spot, &aimed, &t);
    const PitchVector here = {m.x, 0, m.z};
    const int32_t path = calcheading(aimed.x - here.x, aimed.z - here.z);
    const int32_t hb = calcheading(spot.x - here.x, spot.z - here.z);
    // The distance is at least 1 even when he stands on the spot itself. He is left alone below if
    // his target is outside the circle and his path misses the ball's direction by this angle or
    // more.
    const int32_t w = zoneangle(r, std::max(calcapproxlength(spot.x - here.x, spot.z - here.z), 1));
    if (d >= r && std::abs(wrap(path - hb)) >= w)
        return;

    int32_t a = calcheading(aimed.x - spot.x, aimed.z - spot.z);
    if (!isonpitch(&aimed))
        a += 512;
    // The heading from the ball to him. His new place stays within 28 units (about 10 degrees) of
    // it, so he backs off on his own side instead of crossing the circle: with 100 here and a
    // target at 200, he goes to 128.
    const int32_t away = hb - 512;
    const int32_t off = wrap(a - away);
    if (std::abs(off) > 28)
        a = away + (off > 0 ? 28 : -28);
    PitchVector target;
    // The extra 16 units put him clearly outside the radius tested above: 208 for a radius of 192.
    calcpointahead(&spot, &target, r + 16, wrap(a));
    settarget(&m, &target);
    // Otherwise getcontroltarget would go on from the old offset and could steer him back in.
    if (ishuman(p))
        p->controlx = p->controlz = 0;
}
