// Off-the-ball positioning (states 0 to 4) and the falls (128 to 134).
#include "match/positioning.h"

#include <algorithm>
#include <cstdlib>

#include "match/actions.h"
#include "match/animation.h"
#include "match/ball.h"
#include "match/eventbus.h"
#include "match/impulse.h"
#include "match/matchservices.h"
#include "match/matchstate.h"
#include "match/movement.h"
#include "match/controllers.h"
#include "match/fixmath.h"
#include "match/formation.h"
#include "match/mover.h"
#include "match/substitutions.h"
#include "match/tactics.h"
#include "match/playerctx.h"
#include "match/playerquery.h"
#include "match/pressing.h"
#include "match/referee.h"
#include "match/rules.h"
#include "match/strike.h"
#include "match/teamblock.h"
#include "match/teamsearch.h"

using namespace offball;

namespace {

constexpr int32_t SUPPORTNEAR = 288;
constexpr int32_t SUPPORTOFFSET = 384;
constexpr int32_t FASTMATE = 294912;    // 4.5
constexpr int32_t SLOWSTUMBLE = 19660;  // 0.3
constexpr int32_t DIVEANIMS[3] = {49, 10, 242};
constexpr int32_t COMPLAINANIMS[2] = {62, 63};
constexpr int32_t FALL_HALFTURN = 11;
constexpr int32_t FALL_GETUPDOWN = 37;
constexpr int32_t FALL_GETUP = 39;
constexpr int32_t ANIM_STUMBLE = 113;
constexpr int32_t ANIM_DIVEFALL = 10;
constexpr int32_t EVENT_INJURY = 27;

void setphase(PlayerContext* p, int32_t phase)
{
    p->statearg = phase;
    p->statetime = 0;
}

bool holdplay()
{
    return (matchstate.flags & MATCHFLAG_HOLDPLAY) != 0;
}

bool animended(const PlayerContext* p)
{
    return (p->motion.chanflags & CHAN_LOCO) != 0;
}

PitchVector formationplace(PlayerContext* p)
{
    PitchVector t;   // the lookup always answers
    aiformationtargetlazy(p->formslot, p, &t, -1);
    return t;
}

// The formation place computed with his home position in place of his
// position.
PitchVector homeplace(PlayerContext* p)
{
    PitchVector t;   // the lookup always answers
    aiformationhomeplace(p->formslot, p, &t);
    return t;
}

PitchVector aimedpoint(const PlayerContext* p)
{
    return p->mover.aim ? *p->mover.aim : p->mover.target;
}

int32_t distanceto(const PlayerContext* p, const PitchVector& point)
{
    return calcapproxlength(point.x - p->mover.x, point.z - p->mover.z);
}

// Behind means on the side of his own goal.
bool isbehind(const PlayerContext* p, int32_t z, int32_t than)
{
    return attackdir(p) > 0 ? z < than : z > than;
}

// Whether the offside rule bears on his side: it has opponents and the rule
// is played. Settled once by a step that asks it more than once.
bool offsidebears(const MatchTeamBlock& team)
{
    return team.other && offsideon();
}

// The onside rule for a point he wants to reach (the run's "hold" step): when
// he stands onside, his point through the offside guard becomes the target;
// else the onside point becomes his via point or his target. `bears` is
// offsidebears of his side.
[[gnu::always_inline]] inline void keeptoonside(PlayerContext* p, const PitchVector* wanted, bool bears)
{
    const PitchVector here = playerposition(p);
    // The guard moves no point on his side of the halfway line: with both
    // there (most defenders) it is not worked out.
    if (!bears || (here.z * dirof(*p->team) <= 0 && wanted->z * dirof(*p->team) <= 0)) {
        goto_(p, wanted);
        return;
    }
    // The same guard for both points.
    const OnsideGuard guard = onsideguardof(*p->team);
    PitchVector q = guard.apply(here);
    if (q.z == here.z) {
        const PitchVector t = guard.apply(*wanted);
        goto_(p, &t);
        return;
    }
    if (isbehind(p, wanted->z, q.z)) {
        runat(p, &q);
    } else {
        if (std::abs(wanted->x) > std::abs(q.z) / 2)
            q.x = wanted->x;
        goto_(p, &q);
    }
    if (p->mover.totarget.distance > 128)
        trysprint(p);
}

// The point c ahead of the active player toward the opponents' goal: T
// takes it when T lies behind it.
void pushahead(PlayerContext* p, const PlayerContext* active, PitchVector* t)
{
    const int32_t dir = attackdir(p);
    const int32_t c = active->mover.z + dir * (240 + 16 * static_cast<int32_t>(airandom() % 27));
    if (isbehind(p, t->z, c)) {
        const int32_t limit = static_cast<int32_t>(matchstate.pitch.halflength) - 432;
        t->z = dir > 0 ? std::min(c, limit) : std::max(c, -limit);
    }
}

bool hasthroughrun(const PlayerContext* p)
{
    return p->team && p->team->throughrunner != nullptr;
}

// The two receiver slots of both sides.
void clearreceivers()
{
    matchstate.teams[0].receiver = nullptr;
    matchstate.teams[1].receiver = nullptr;
}

// The heading of a fall: the waiting fall impulse's (spent), else `other`.
int32_t fallheading(PlayerContext* p, int32_t other)
{
    int32_t kind = 0, heading = 0;
    if (aiimpulsewaiting(p, &kind, &heading) && kind == IMPULSE_FALL) {
        aispendimpulse(p);
        return heading;
    }
    return other;
}

int32_t fallanim(const PlayerContext* p)
{
    return static_cast<uint16_t>(p->kickaux[2]);
}

bool isfouled(const PlayerContext* p)
{
    return aifoul.victim == p;
}

bool refereewalks()
{
    return (matchstate.optionflags & MATCHOPT_REFEREEWALKS) != 0;
}

} // namespace

// --- state 0 -----------------------------------------------------------------------

namespace {
void takecontroltarget(PlayerContext* p)
{
    const int32_t r = matchstate.restartkind;
    if (p->control && r != 4 && r != 6 && r != 10) {
        PitchVector t;
        getcontroltarget(p, &t);
        settarget(&p->mover, &t);
        p->flags |= PFLAG_CONTROLTARGET;
    }
}
} // namespace

int aiplayerstand(PlayerContext* p)
{
    takecontroltarget(p);
    if (!p->control && p->countdown != 0)
        return 0;
    if (inplay()) {
        if (p->countdown == 0)
            setplayerstate(p, 4, 0, 0);
        return 0;
    }
    if (holdplay()) {
        setplayerstate(p, 4, 0, 1);
        return 0;
    }
    if (!p->control) {
        PitchVector t = formationplace(p);
        clamptopitch(&t);
        settarget(&p->mover, &t);
    }
    return 0;
}

// --- state 1 -----------------------------------------------------------------------

int aiplayerpause(PlayerContext* p)
{
    takecontroltarget(p);
    const uint32_t wait = static_cast<uint32_t>(2 * (20 - skillof(p, SKILL_REACTION)));
    if (wait <= static_cast<uint32_t>(p->statetime))
        setplayerstate(p, 0, 0, 1);
    return 0;
}

// --- state 2 -----------------------------------------------------------------------

int aisupportangle(PlayerContext* f, PlayerContext* active, const PitchVector* target, PitchVector* point)
{
    if (!f->team || !active || active->team != f->team)
        return 0;
    if (f->team->matedist[f->index][active->index] > SUPPORTNEAR)
        return 0;
    const PitchVector from = playerposition(active);
    const int32_t b = calcheading(target->x - from.x, target->z - from.z);
    const int32_t c = calcheading(f->mover.x - from.x, f->mover.z - from.z);
    const int32_t d = fold(c - b);
    int32_t a;
    if (d >= 256)
        a = b + 256;
    else if (d > 0 && d < 85)
        a = c + 85;
    else if (d <= -85)
        a = c;
    else
        a = c - 85;
    calcpointahead(&from, point, SUPPORTOFFSET, a & 1023);
    point->y = 0;
    clamptopitch(point);
    return 1;
}

namespace {

// The run's planning step (phase 0): only it needs the run's measures, and
// most steps are the others', which hold or follow the run already planned;
// apart, it leaves them a small frame.
[[gnu::noinline]] void planrun(PlayerContext* p, MatchTeamBlock* team, int32_t slot, bool wingrun, bool through)
{
    const MatchState& ms = matchstate;
    const int32_t e = std::clamp(team->levels[0], 0, 2);
    const int32_t lim = 672 - 192 * e;
    const int32_t dir = attackdir(p);
    const int32_t halflength = static_cast<int32_t>(ms.pitch.halflength);
    PlayerContext* active = team->inpossession;
    const PitchVector activepos = active ? playerposition(active) : *aiballposition();
    int32_t phase = 0;
    PitchVector t{};
    if ((inplay() && slot < 4) || slot == 0) {
        t = team->supportpoints[std::clamp(slot, 0, 3)];
        int32_t d = SEARCH_NONE;
        aifindnearestaim(&t, &d, team, p->position);
        if (d < SUPPORTNEAR) {
            const int32_t shift = SUPPORTNEAR - d;
            t.x = t.x > 0 ? std::max(t.x - shift, 0) : std::min(t.x + shift, 0);
        }
        const bool nearmost = active && (active == team->mostadvanced || !team->mostadvanced ||
                                         std::abs(active->mover.z - team->mostadvanced->mover.z) <= 383);
        if (wingrun && slot == 0) {
            const int32_t g = ms.pitch.goalframewidth > 0 ? ms.pitch.goalframewidth : 456;
            const int32_t n = std::max(g / 16, 1);
            t.x = g + 96 - 16 * static_cast<int32_t>(airandom() % n);
            if (p->mover.x < 0)
                t.x = -t.x;
            t.z = dir * (halflength - 144 - 16 * static_cast<int32_t>(airandom() % n));
            phase = 2;
        } else if (through) {
            t.z += dir * 192;
            const int32_t limit = halflength - 384;
            t.z = dir > 0 ? std::min(t.z, limit) : std::max(t.z, -limit);
            phase = 2;
        } else if (team->tactic <= 1 && active && dir * activepos.z > 0 && isinpenaltyarea(&activepos)) {
            t.x = std::clamp(t.x, -928, 928);
            phase = 1;
        } else if (slot > (team->tactic <= 1 ? 2 : 0)) {
            phase = 1;
        } else if (!nearmost) {
            phase = 1;
        } else if (active) {
            pushahead(p, active, &t);
            phase = 2;
        }
        PitchVector onside;
        onsidetarget(p, &t, &onside);
        settarget(&p->mover, &onside);
        PitchVector point;
        if (active && aisupportangle(p, active, &onside, &point)) {
            trysprint(p);
            setvia(&p->mover, &point);
            phase = 2;
        } else {
            if ((active && active->mover.velocity.distance > FASTMATE && d < 192) || d < 96)
                return;   // too close to a team-mate's point: plan again next step
            if (p->mover.totarget.distance > lim)
                phase = 2;
        }
    } else {
        t = formationplace(p);
        if (wingrun || through) {
            phase = 2;
            if (slot == 6) {
                const int32_t n = 16 * static_cast<int32_t>(airandom() % 27);
                t.z = p->line == 4 ? dir * (halflength - 96 - n) : dir * (std::abs(activepos.z) + 96 + n);
            }
        } else if (p->line == 4 && active &&
                   (active == team->mostadvanced || !team->mostadvanced ||
                    std::abs(active->mover.z - team->mostadvanced->mover.z) <= 383)) {
            pushahead(p, active, &t);
            phase = 2;
        } else {
            phase = 1;
        }
        PitchVector onside;
        onsidetarget(p, &t, &onside);
        PitchVector point;
        if (active && aisupportangle(p, active, &onside, &point)) {
            if (inplay()) {
                trysprint(p);
                settarget(&p->mover, &onside);
                setvia(&p->mover, &point);
                phase = 2;
            } else {
                settarget(&p->mover, &point);
            }
        } else {
            settarget(&p->mover, &onside);
        }
        if (p->mover.totarget.distance > lim)
            phase = 2;
    }
    p->statetime = static_cast<int32_t>(airandom() & 31);
    p->statearg = phase;
    return;
}

// The run's step, inline in the support step that runs it for the runners
// among the free players every step.
[[gnu::always_inline]] inline void supportrun(PlayerContext* p)
{
    MatchTeamBlock* team = p->team;
    if (!team)
        return;
    const int32_t slot = p->lineslot;
    const bool wingrun = (team->teamflags & (1u << 9)) != 0;
    const bool through = hasthroughrun(p);

    switch (p->statearg) {
    case 0:
        planrun(p, team, slot, wingrun, through);
        return;
    case 1: {
        if ((wingrun || through) && ((slot >= 0 && slot <= 3) || slot == 6)) {
            setphase(p, 0);
            return;
        }
        const PitchVector aimed = aimedpoint(p);
        keeptoonside(p, &aimed, offsidebears(*team));
        if (p->statetime > (slot >= 4 ? 60 : 36))
            setphase(p, 0);
        return;
    }
    default: {
        const PitchVector aimed = aimedpoint(p);
        keeptoonside(p, &aimed, offsidebears(*team));
        const int32_t h = calcheading(aimed.x - p->mover.x, aimed.z - p->mover.z);
        if (std::abs(fold(h - p->mover.course)) < 85)
            trysprint(p);
        if (p->statetime > 36)
            setphase(p, 0);
        return;
    }
    }
}

} // namespace

void aisupportrun(PlayerContext* p)
{
    supportrun(p);
}

namespace {

// The bodies of states 2 and 3 inline: the free state 4 runs one of them for
// nearly every player every step.
[[gnu::always_inline]] inline int supportstep(PlayerContext* p)
{
    const int32_t r = matchstate.restartkind;
    if (holdplay() || r == 0 || r == 2 || r == 3 || r == 12) {
        const PitchVector t = formationplace(p);
        settarget(&p->mover, &t);
        return 0;
    }
    const int32_t slot = p->lineslot;
    bool run = (slot >= 0 && slot <= 3) || slot == 6;
    if (slot == 5 && p->team) {
        const bool back = p->line == 2 || p->line == 3 || p->position == 1;
        run = p->team->aheadcount <= (back ? 4 : 5);
    }
    if (run) {
        supportrun(p);
        return 0;
    }
    PitchVector t = homeplace(p);
    if ((matchstate.optionflags & MATCHOPT_OFFSIDE) && p->team) {
        int32_t l = static_cast<int32_t>(matchstate.pitch.halflength) - 864;
        PlayerContext* active = p->team->inpossession;
        if (active && aiballholder() == active) {
            const int32_t az = active->mover.z;
            const bool ownhalf = attackdir(p) > 0 ? az < 0 : az > 0;
            if (ownhalf && std::abs(az) > l)
                l = std::abs(az);
        }
        t.z = std::clamp(t.z, -l, l);
    }
    settarget(&p->mover, &t);
    return 0;
}

} // namespace

int aiplayersupport(PlayerContext* p)
{
    return supportstep(p);
}

// --- state 3 -----------------------------------------------------------------------

namespace {

[[gnu::always_inline]] inline int markstep(PlayerContext* p)
{
    MatchTeamBlock* team = p->team;
    if (!team)
        return 0;
    const int32_t r = matchstate.restartkind;
    const bool attacking8 = (team->teamflags & (1u << 8)) != 0;
    const bool bears = offsidebears(*team);
    const PlayerContext* keeper = team->goalkeeper;
    // A through runner of the other side. His run lasts only while the ball
    // is in play: the side's slot outlives a stoppage, and chasing the ball
    // "carried at his speed" once it had gone out led defenders after it far
    // beyond the end line. Without one, a defender in his own third holds
    // his line (as keeponside, his side settled).
    MatchTeamBlock* other = team->other;
    PlayerContext* runner = other && inplay() ? other->throughrunner : nullptr;
    if (p->markwork != 0 && r != 0 && r != 3 && r != 12 && !(keeper && keeper->state == 641)) {
        aimarkstep(p);
        if (attacking8)
            trysprint(p);
        if (!runner && bears && inownthird(*team, p->mover.z))
            keeponsidehold(p);
    } else if (PitchVector t = homeplace(p); !runner && bears && inownthird(*team, p->mover.z)) {
        // In his own third he stands onside, so the guard can bear only on
        // his place; the hold then works on that place before it is set,
        // which sets his target once instead of twice.
        if (t.z * dirof(*team) > 0)
            t = onsideguardof(*team).apply(t);
        onsidehold(p, &t);
        goto_(p, &t);
    } else {
        keeptoonside(p, &t, bears);
    }
    const int32_t e = std::clamp(team->levels[0], 0, 2);
    if (runner) {
        p->mover.runspeed = p->mover.basespeed;
        if (runner == other->mostadvanced && (p->line == 2 || p->position == 1)) {
            if (e != 0)
                trysprint(p);
            PitchVector meet;
            const int32_t speed = (p->mover.velocity.distance + p->mover.basespeed) / 2;
            const PitchVector here = playerposition(p);
            if (predictintercept(&here, speed, aiballposition(), runner->mover.velocity.dx,
                                 runner->mover.velocity.dz, &meet) >= 0) {
                runat(p, &meet);
            } else {
                const PitchVector* ball = aiballposition();
                const int32_t goal = matchstate.pitch.goallines[team->side & 1];
                const PitchVector half = {ball->x / 2, 0, (ball->z + goal) / 2};
                settarget(&p->mover, &half);
            }
        }
    }
    // Bursts.
    if (attacking8) {
        if (!(p->line == 4 && team->lastdefender != p))
            trysprint(p);
    } else if (p->mover.totarget.distance > 672 - 192 * e) {
        // Most markers stand near their point: the distance alone sends
        // them on before his aimed point and the ball are read.
        const PitchVector aimed = aimedpoint(p);
        const PitchVector* ball = aiballposition();
        const int32_t beyond = attackdir(p) * (aimed.z - ball->z);
        if (beyond < 144 && std::abs(aimed.z - ball->z) < 864)
            trysprint(p);
    }
    return 0;
}

} // namespace

int aiplayermark(PlayerContext* p)
{
    return markstep(p);
}

// --- state 4 -----------------------------------------------------------------------

namespace {

bool ownhalf(const PlayerContext* p)
{
    return attackdir(p) > 0 ? p->mover.z < 0 : p->mover.z > 0;
}

bool distanceheld(const PlayerContext* p)
{
    const PitchVector here = playerposition(p);
    return (matchstate.flags & MATCHFLAG_DISTANCERULE) && !isclearofball(&here);
}

bool keepturnlock(const PlayerContext* p)
{
    const int32_t r = matchstate.restartkind;
    const PitchVector here = playerposition(p);
    switch (r) {
    case 0:
        return !ownhalf(p) || distanceheld(p);
    case 1: case 2: case 5:
        return p->team && p->team->teamindex != matchstate.restartteam && distanceheld(p);
    case 3: case 4: case 6: {
        const PitchVector& spot = aiball.restartspot;
        const bool samehalf = (spot.z >= 0) == (here.z >= 0);
        return samehalf && isinpenaltyarea(&here);
    }
    default:
        return false;
    }
}

} // namespace

int aiplayerposition(PlayerContext* p)
{
    MoverRecord& m = p->mover;
    if (p->motion.animid == 38) {
        playanimation(&p->motion, m.facing, FALL_GETUP, nullptr);
        return 0;
    }
    // His run speed is the speed choice's on every way below.
    const MatchState& ms = matchstate;
    const int32_t r = ms.restartkind;
    if (holdplay()) {
        p->flags |= PFLAG_TURNLOCK;
        if (!keepturnlock(p) || p->statetime > 900) {
            p->flags &= ~PFLAG_TURNLOCK;
            p->statetime = 0;
        }
        if (p->flags & PFLAG_TURNLOCK) {
            const PitchVector t = formationplace(p);
            settarget(&m, &t);
            choosespeed(p);
            return 0;
        }
    }
    choosespeed(p);
    const bool shootout = ms.periodkind == PERIOD_SHOOTOUT;
    if (p->control) {
        if (r == 4 || r == 6 || r == 10 || p->state == 386)
            return 0;
        p->flags |= PFLAG_AUTOFACE;
        PitchVector t;
        getcontroltarget(p, &t);
        p->flags |= PFLAG_CONTROLTARGET;
        if (r != RESTART_INPLAY && p->controlx == 0 && p->controlz == 0) {
            if (r == RESTART_KICKOFF && holdplay())
                t = formationplace(p);
            if ((r == 3 || r == 5) && ms.aimreceiver != p) {
                PitchVector o;
                onsidetarget(p, &t, &o);
                t = o;
            }
            if (r == RESTART_KICKOFF)
                t.z = attackdir(p) > 0 ? std::min(t.z, -32) : std::max(t.z, 32);
        }
        clamptopitch(&t);
        settarget(&m, &t);
    } else if (r == 1 || r == 2 || r == 3 || r == 5 || r == 7 || r == 9) {
        // His aimed point, asked only of the distant: the speed choice
        // above leaves it as it was.
        if ((p->flags & PFLAG_DISTANT) && aiball.zoneticks < 30 && distanceto(p, aimedpoint(p)) <= 720) {
            standstill(p);
        } else {
            const bool attacking = p->team && (p->team->teamflags & TEAMFLAG_ATTACKING);
            if (attacking)
                supportstep(p);
            else
                markstep(p);
            if (r == RESTART_INPLAY) {
                p->flags &= ~PFLAG_AUTOFACE;
                m.lookheading = m.toball.heading;
                // Most are neither looking nor held to a gait: they leave
                // before his slot and distance are read.
                const uint8_t status = m.movestatus;
                if (status & (MOVESTATUS_LOOKING | MOVESTATUS_GAITLIMIT)) {
                    const bool wide = attacking && p->lineslot < 4;
                    const int32_t d = m.totarget.distance;
                    bool look;
                    if (status & MOVESTATUS_LOOKING)
                        look = d > (wide ? 144 : 240) || maysprint(p);
                    else
                        look = d > (wide ? 288 : 480);
                    if (look)
                        m.moveflags |= MOVEFLAG_LOOK;
                }
            }
        }
    } else {
        const PitchVector f = formationplace(p);
        settarget(&m, &f);
    }
    if (shootout) {
        PitchVector f = formationplace(p);
        clamptopitch(&f);
        settarget(&m, &f);
    }
    return 0;
}

// --- the falls ---------------------------------------------------------------------

int aiplayerfouled(PlayerContext* p)
{
    if (p->mover.y == 0)
        standstill(p);
    if (p->statearg == 0) {
        if (!aiimpulsewaiting(p, nullptr, nullptr))
            return 0;
        aicancelstrike(&p->strike);
        setphase(p, 1);
    }
    if (p->statearg == 1) {
        aireleaseball(p);
        clearreceivers();
        p->statearg = 2;
        p->actwork[0] = fallheading(p, p->mover.facing);
    }
    const int32_t h = p->actwork[0];
    if (isfouled(p) && aifoul.offender) {
        if (p->statetime < 10)
            return 0;
        PlayerContext* f = aifoul.offender;
        if (f->state != 256) {
            TargetVector v{};
            calcpolar(p->mover.velocity.distance, f->mover.facing, &v);
            p->mover.velocity = v;
        }
    }
    const int32_t severity = aifoul.outcome;
    if (severity < 1 || severity > 4) {
        // A foul that did not bring him down: he plays on rather than
        // waiting on the ground for a fall that never comes.
        setdefaultstate(p);
        return 0;
    }
    p->flags |= PFLAG_GROUNDED;
    switch (severity) {
    case 1:
        playanimation(&p->motion, h, fallanim(p), nullptr);
        setplayerstate(p, 131, 0, 1);
        break;
    case 2:
        playanimation(&p->motion, h, fallanim(p), nullptr);
        setplayerstate(p, 132, 0, 1);
        break;
    default:
        playanimation(&p->motion, (h - 512) & 1023, FALL_HALFTURN, nullptr);
        setplayerstate(p, 133, 0, 1);
        break;
    }
    return 0;
}

int aiplayerdowned(PlayerContext* p)
{
    if (p->statearg == 0) {
        aicancelstrike(&p->strike);
        aireleaseball(p);
        playanimation(&p->motion, fallheading(p, p->mover.course), fallanim(p), nullptr);
        clearreceivers();
        setphase(p, 1);
    }
    // He stays down while he falls (animation 11 or any other fall) and gets
    // up with it: a fall other than 11 would otherwise end at once and leave
    // him playing on while lying on the ground.
    if (p->statearg == 1 && (p->motion.animid == FALL_HALFTURN || !animended(p)))
        return 0;
    standstill(p);
    setdefaultstate(p);
    return 0;
}

int aiplayerdive(PlayerContext* p)
{
    const MatchState& ms = matchstate;
    if (p->statearg == 0) {
        aicancelstrike(&p->strike);
        aireleaseball(p);
        if (ms.optionflags & MATCHOPT_SILLYMOVES) {
            playanimation(&p->motion, p->mover.course, DIVEANIMS[airandom() % 3], nullptr);
        } else {
            if (inplay() && p->team && p->team->other) {
                PlayerContext* o = p->team->other->chaser;
                const PitchVector here = playerposition(p);
                int32_t d = SEARCH_NONE;
                if (o) {
                    const PitchVector there = playerposition(o);
                    TargetVector v{};
                    d = calcdistanceexact(&there, &here, &v);
                }
                const int32_t b = std::abs(here.z) > static_cast<int32_t>(ms.pitch.halflength) - 864 &&
                                          std::abs(here.x) < 1056
                                      ? 7
                                      : 1;
                bool report = (ms.optionflags & MATCHOPT_TAKEADIVE) != 0;
                if (!report && o && d < 192 && (airandom() & b) == 0) {
                    if (o->state == 256 || o->state == 257 || o->state == 259)
                        report = true;
                    else if ((airandom() & 1) == 1 && d < 48)
                        report = true;
                }
                if (report) {
                    const int32_t kind = (airandom() & 15) == 0 ? 2 : 6;
                    aireportfoul(kind, o, p, &here, 0);
                    airefereecall(REFCALL_FOUL, p->team->teamindex);
                }
            }
            playanimation(&p->motion, p->mover.course, ANIM_DIVEFALL, nullptr);
        }
        clearreceivers();
        setphase(p, 1);
        return 0;
    }
    if (animended(p)) {
        standstill(p);
        setdefaultstate(p);
    }
    return 0;
}

namespace {

void fallnoise(PlayerContext* p, int32_t playcode)
{
    if (isfouled(p))
        aiservices->cmtsetplaycode(playcode);
    aiservices->cmtplaycontactsfx(p);
}

void getupfrombooking(PlayerContext* p)
{
    p->flags &= ~PFLAG_GROUNDED;
    if (matchstate.restartkind == 10) {
        p->flags &= ~PFLAG_AUTOFACE;
        standstill(p);
        setlookpoint(&p->mover, &aireferee.refmover.target);
    }
    setdefaultstate(p);
}

// Hurt on the ground: look at the walking referee (phase a), then complain
// when he is far from the ball (phase a + 1); gametype: the check on the
// game type applies. Returns 1 when the complaint phase is over.
void lookatreferee(PlayerContext* p)
{
    if (isfouled(p) && refereewalks()) {
        p->flags &= ~PFLAG_AUTOFACE;
        const PitchVector here = playerposition(p);
        const PitchVector ref = {aireferee.refmover.x, 0, aireferee.refmover.z};
        TargetVector v{};
        calcdistanceexact(&here, &ref, &v);
        setlookvector(&p->mover, v.dx, v.dz);
    }
}

// 0 while he waits to face the referee, else 1 (the complaint started or
// not wanted).
int complain(PlayerContext* p, bool checkgametype)
{
    if (isfouled(p) && refereewalks() && p->mover.toball.distance > 320 &&
        (!checkgametype || matchstate.gametype != GAMETYPE_PRACTICE)) {
        if (!facingsettled(&p->mover))
            return 0;
        const int32_t anim = COMPLAINANIMS[airandom() & 1];
        if (isanimavailable(anim))
            playanimation(&p->motion, p->mover.facing, anim, nullptr);
    }
    return 1;
}

} // namespace

int aiplayerfoulup(PlayerContext* p)
{
    if (p->statearg == 0) {
        fallnoise(p, 2);
        setphase(p, 1);
    }
    if (animended(p))
        getupfrombooking(p);
    return 0;
}

int aiplayerfoulhurt(PlayerContext* p)
{
    switch (p->statearg) {
    case 0:
        fallnoise(p, 2);
        setphase(p, 1);
        [[fallthrough]];
    case 1:
        if (animended(p))
            standstill(p);
        if (p->statetime >= 120)
            setphase(p, 2);
        return 0;
    case 2:
        lookatreferee(p);
        setphase(p, 3);
        return 0;
    case 3:
        if (!complain(p, true))
            return 0;
        setphase(p, 4);
        [[fallthrough]];
    default:
        if (animended(p)) {
            p->flags &= ~PFLAG_GROUNDED;
            setdefaultstate(p);
        }
        return 0;
    }
}

int aiplayerinjured(PlayerContext* p)
{
    switch (p->statearg) {
    case 0: {
        if (isfouled(p))
            aiservices->cmtsetplaycode(3);
        airaiseevent(EVENT_INJURY);
        MatchTeamBlock* team = p->team;
        if (team && (team->humans == 0 || aicomputermanager(team->teamindex))) {
            const int32_t sub = aichoosesubstitute(team->teamindex, p->index, 0);
            if (sub != 255 && p->matchrec) {
                aiapplyswap(team->teamindex, static_cast<int32_t>(p->matchrec->squadindex), sub);
                aicommitswaps(team->teamindex);
            }
        }
        setphase(p, 1);
        [[fallthrough]];
    }
    case 1: {
        if (aiserviceevent(EVENT_INJURY) || p->motion.animid == FALL_HALFTURN)
            return 0;
        aiservices->cmtplaycontactsfx(p);
        playanimation(&p->motion, p->mover.facing, FALL_GETUPDOWN, nullptr);
        setphase(p, 2);
        return 0;
    }
    case 2:
        if (p->statetime > 300) {
            playanimation(&p->motion, p->mover.facing, FALL_GETUP, nullptr);
            setphase(p, 3);
        }
        return 0;
    case 3:
        lookatreferee(p);
        if (p->motion.animid == FALL_HALFTURN)
            return 0;
        setphase(p, 4);
        [[fallthrough]];
    case 4:
        if (!complain(p, false))
            return 0;
        setphase(p, 5);
        [[fallthrough]];
    default:
        if (animended(p))
            getupfrombooking(p);
        return 0;
    }
}

int aiplayerstumble(PlayerContext* p)
{
    if (p->statearg == 0) {
        aicancelstrike(&p->strike);
        aireleaseball(p);
        const int32_t h = p->mover.velocity.distance <= SLOWSTUMBLE ? p->mover.facing : p->mover.course;
        playanimation(&p->motion, h, ANIM_STUMBLE, nullptr);
        clearreceivers();
        setphase(p, 1);
        return 0;
    }
    if (animended(p))
        setdefaultstate(p);
    return 0;
}

int32_t aiplayerswalkingback(int)
{
    return 0;
}
