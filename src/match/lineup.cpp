// Line-up and ceremony states (group 3): the players walk out and line up,
// wait for the scene of the moment to take them and let them go, then go
// back to play or, at the end, leave the pitch.
#include "match/lineup.h"

#include <cstdlib>

#include "match/animblock.h"
#include "match/formation.h"
#include "match/matchstate.h"
#include "match/mover.h"
#include "match/playerctx.h"
#include "match/referee.h"
#include "match/scenes.h"

namespace {

constexpr int32_t RUNSPEED_WALK = 2 << 16;
// Parked players stand off the pitch, at a point a 16.16 position holds.
constexpr int32_t FARPOINT = LINEUP_FARPOINT;

bool shootoutperiod()
{
    return matchstate.periodkind == PERIOD_SHOOTOUT;
}

// The scene has let the players go, or fast mode with a wait skips it.
bool released()
{
    return !(aisceneflags() & 1) || (matchstate.flags & MATCHFLAG_FASTWAIT);
}

PitchVector positionof(const PlayerContext* p)
{
    return PitchVector{p->mover.x, p->mover.y, p->mover.z};
}

// One step toward the halfway line from z.
int32_t towardhalfway(int32_t z, int32_t by)
{
    // At z exactly 0 the step goes to positive z. A negative `by` moves away from the halfway
    // line: z 3000 with -96 gives 3096, z -3000 gives -3096.
    return z > 0 ? z - by : z + by;
}

void everystep(PlayerContext* p)
{
    p->mover.moveflags |= MOVEFLAG_LOOK | MOVEFLAG_FOLLOWCOURSE;
}

}  // namespace

int ailinestep(PlayerContext* p, int32_t shift, int32_t speed, int via)
{
    const PitchGeometry& g = matchstate.pitch;
    const int32_t line = g.halflength - 80;
    // Standing exactly on a line still counts as at it; only z strictly between the two gives 0.
    if (p->mover.z > -line && p->mover.z < line)
        return 0;
    p->mover.runspeed = speed << 16;
    PitchVector t = positionof(p);
    // The draw adds 0, 16, 32 or 48, so the 48 kept free here stops x from reaching goalhalfwidth.
    // Further out, x stays and no random number is drawn.
    if (t.x < g.goalhalfwidth - 48)
        t.x += 16 * int32_t(airandom() & 3);
    t.z = towardhalfway(t.z, shift);
    if (via)
        setvia(&p->mover, &t);
    else
        settarget(&p->mover, &t);
    return 1;
}

// Phases run from 0 upward in statearg, and the fallthroughs let one step pass several of them
// when nothing holds it. Every path returns 0.
int aiplayerlineup(PlayerContext* p)
{
    const MatchState& m = matchstate;
    everystep(p);
    switch (p->statearg) {
    case 0: {
        PitchVector t = positionof(p);
        if (shootoutperiod()) {
            t.z = towardhalfway(t.z, 80);
        } else {
            // Pulls x 32 units toward the centre; a player at 0 stays there.
            t.x += t.x > 0 ? -32 : t.x < 0 ? 32 : 0;
            t.z = towardhalfway(t.z, -96);
        }
        p->mover.runspeed = RUNSPEED_WALK;
        p->flags = (p->flags | PFLAG_AUTOFACE) & ~PFLAG_AUTOSPEED;
        settarget(&p->mover, &t);
        p->statearg = 1;
        return 0;
    }
    case 1:
        // Outside a shootout he keeps stepping off the line until ailinestep gives 0; then, within
        // 16 units of his target, he is sent to his formation place. This comes before the hold
        // test, so he keeps walking while play is held.
        if (!shootoutperiod() && !ailinestep(p, 160, 3, 0)) {
            const PitchVector& aim = p->mover.target;
            if (calcapproxlength(aim.x - p->mover.x, aim.z - p->mover.z) <= 16) {
                PitchVector place;
                aiformationtarget(RESTART_LINEUPFORMATION, p, &place, -1, aiformationweight(p), 0);
                settarget(&p->mover, &place);
            }
        }
        if (m.flags & MATCHFLAG_HOLDPLAY)
            return 0;
        p->statearg = 2;
        [[fallthrough]];
    case 2:
        // A result of 0 leaves the phase as it is, so binding is tried again next step.
        if (aiscenebindplayer(p) == 0)
            return 0;
        p->statearg = 3;
        [[fallthrough]];
    case 3:
        // The release only sets the phase; the placing below happens on the next step.
        if (released())
            p->statearg = 4;
        return 0;
    default: {
        PitchVector place;
        aiformationtarget(shootoutperiod() ? 6 : 0, p, &place, -1, aiformationweight(p), 1);
        placemover(&p->mover, &place, nullptr);
        setdefaultstate(p);
        return 0;
    }
    }
}

int aiplayerceremony(PlayerContext* p)
{
    const MatchState& m = matchstate;
    everystep(p);
    switch (p->statearg) {
    case 0:
        p->mover.runspeed = RUNSPEED_WALK;
        p->flags &= ~PFLAG_AUTOSPEED;
        // While play is held, phase 0 repeats and sets the walking speed again each step.
        if (m.flags & MATCHFLAG_HOLDPLAY)
            return 0;
        p->statearg = 1;
        [[fallthrough]];
    case 1:
        if (aiscenebindplayer(p) == 0)
            return 0;
        p->statearg = 2;
        [[fallthrough]];
    case 2:
        if (released())
            p->statearg = 3;
        return 0;
    case 3: {
        const PitchVector far = {FARPOINT, 0, FARPOINT};
        placemover(&p->mover, &far, nullptr);
        playanimation(&p->motion, p->mover.course, ANIM_STANDING, nullptr);
        // Moves on at once, so the parking and the standing animation run only once.
        p->statearg = 4;
        [[fallthrough]];
    }
    default: {
        // Repeated every step: no speed and a target at his own position keep him still.
        p->mover.runspeed = 0;
        const PitchVector here = positionof(p);
        settarget(&p->mover, &here);
        return 0;
    }
    }
}
