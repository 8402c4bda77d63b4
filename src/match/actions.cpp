// Outfield actions: the kick, the push and knock past, turning away from a
// shot, running onto and dribbling the ball, supporting the player on the
// ball and the skill move; and the helpers the whole action group shares.
#include "match/actions.h"

#include <algorithm>
#include <cstdlib>

#include "match/animation.h"
#include "match/ball.h"
#include "match/balltouch.h"
#include "match/engine.h"
#include "match/kicks.h"
#include "match/matchservices.h"
#include "match/matchstate.h"
#include "match/movement.h"
#include "match/onball.h"
#include "match/fixmath.h"
#include "match/mover.h"
#include "match/passrating.h"
#include "match/tactics.h"
#include "match/playerctx.h"
#include "match/playerquery.h"
#include "match/referee.h"
#include "match/strike.h"
#include "match/teamblock.h"
#include "match/matchsnapshot.h"

namespace offball {

void standstill(PlayerContext* p)
{
    const PitchVector here = playerposition(p);
    settarget(&p->mover, &here);
}

void lookatball(PlayerContext* p)
{
    p->flags &= ~PFLAG_AUTOFACE;
    p->mover.lookheading = p->mover.toball.heading;
}

void loseballtochallenge(PlayerContext* p)
{
    aireleaseball(p);
    p->countdown = (20 - skillof(p, SKILL_REACTION)) * 4;
}

bool lostchallenge(PlayerContext* p)
{
    PlayerContext* opp = activeopponent(p);
    if (!opp || !challengecheck(p, opp))
        return false;
    loseballtochallenge(p);
    setdefaultstate(p);
    return true;
}

bool kickqueued(PlayerContext* p, int32_t reach)
{
    MatchTeamBlock* team = p->team;
    if (!team || team->queuedkicker != p || (p->motion.chanflags & CHAN_NOBLOCK) ||
        p->mover.toball.distance > reach)
        return false;
    aikickbykind(p, nullptr, team->queuedkickkind, aiballposition()->y);
    setplayerstate(p, 896, 0, 1);
    return true;
}

} // namespace offball

using namespace offball;

namespace {

// Farther than this from the ball, the player who owns it lets it go.
constexpr int32_t GIVEUPDISTANCE = 192;

constexpr int32_t CONTROLREACH[3] = {85, 66, 47};
constexpr int32_t SPEED_ONE = FX_ONE;
constexpr int32_t DRIBBLECAP = 0x4C000;   // 4.75
constexpr uint32_t DRIBBLEMOVEFLAGS = 0x6000003;

void setphase(PlayerContext* p, int32_t phase)
{
    p->statearg = phase;
    p->statetime = 0;
}

bool istouchkind456(const StrikeRecord& s)
{
    return s.touchkind >= 4 && s.touchkind <= 6;
}

// Applies a strike with no contact to wait for; a kicked ball is tested for
// an offside pass.
void strikenow(PlayerContext* p)
{
    if (aistrikeball(&p->strike) && aiball.owner == p)
        checkoffsidepass(p, &p->strike.aim);
}

// The strike's contact point: his position moved by the contact distance
// along the contact heading, at the ball's own height (the heading moves a
// point across the pitch only: a height left unset was whatever the stack
// held, and linked machines placed the ball at different heights).
PitchVector contactpoint(const PlayerContext* p)
{
    PitchVector x{0, aiball.position.y, 0};
    const PitchVector here = playerposition(p);
    calcpointahead(&here, &x, static_cast<int32_t>(p->strike.contactdist & STRIKE_DISTMASK),
                   p->strike.contactheading);
    return x;
}

// Brings the ball to where the strike's foot will meet it and starts the
// strike; the update is cut at the contact.
void startatcontact(PlayerContext* p, int32_t t)
{
    StrikeRecord& s = p->strike;
    if (t >= 0) {
        const PitchVector x = contactpoint(p);
        if (aiball.carrier == p)
            aiball.carrier = nullptr;
        if (t == 0)
            aiplaceball(&x, 0, 0);
        else
            aiballpasstopoint(p, &x, t, 0);
    }
    aistartstrike(&s);
    if ((s.flags & STRIKE_EARLYCONTACT) && aiballholder() == p)
        aiball.carrier = p;
    if (t > 0)
        aiaddtimedcut(t);
    setphase(p, 4);
}

bool strikeanimplaying(const PlayerContext* p)
{
    return (p->strike.flags & STRIKE_STARTED) && p->motion.animid == p->strike.anim;
}

} // namespace

int32_t aicontrolreach(const PlayerContext* player)
{
    const int32_t level = player->team ? player->team->levels[1] : 0;
    return CONTROLREACH[std::clamp(level, 0, 2)];
}

// --- 896: the kick ----------------------------------------------------------------

int aiplayerkick(PlayerContext* p)
{
    StrikeRecord& s = p->strike;
    PlayerContext* holder = aiballholder();
    switch (p->statearg) {
    case 0:
        if (s.anim == STRIKE_NOANIM) {
            if (s.flags & STRIKE_STARTED)
                strikenow(p);
            setphase(p, 5);
            return aiplayerkick(p);
        }
        if (istouchkind456(s) || (holder == p && (aiball.flags & BALL_INHANDS)))
            setphase(p, 1);
        else
            setphase(p, inplay() ? 2 : 3);
        return aiplayerkick(p);
    case 1:
        // A keeper kicking out of his hands lets the ball fall where his foot
        // will meet it: dropped where he held it, it fell out of the foot's
        // reach, the kick was called off and he picked the ball up again.
        if (holder == p && (aiball.flags & BALL_INHANDS) && s.contacttime > 0 &&
            (s.anim == PUNTANIM || s.anim == LONGPUNTANIM)) {
            const PitchVector x = contactpoint(p);
            aiplaceball(&x, 1, 0);
        }
        aistartstrike(&s);
        if (s.contacttime > 0) {
            aiaddtimedcut(s.contacttime);
            aiglidetotarget(p, s.contacttime);
        }
        setphase(p, 4);
        return 0;
    case 2: {
        PlayerContext* opp = activeopponent(p);
        if (opp && challengecheck(p, opp)) {
            loseballtochallenge(p);
            aicancelstrike(&s);
            setphase(p, 6);
            return 0;
        }
        if (holder && holder != p) {
            aicancelstrike(&s);
            setphase(p, 6);
            return 0;
        }
        // A holder the ball has run away from gives it up, as the dribbler
        // does: chasing it for ever froze play while his team-mates left a
        // held ball alone.
        if (holder == p && p->mover.toball.distance > GIVEUPDISTANCE) {
            aicancelstrike(&s);
            setdefaultstate(p);
            return 0;
        }
        const PitchVector* ball = aiballposition();
        if (ball->y > 28 || p->mover.toball.distance > 96) {
            runat(p, ball);
            return 0;
        }
        const int32_t t = s.contacttime;
        if (t != -1) {
            startatcontact(p, t);
        } else if (p->mover.toball.distance > 32) {
            runat(p, ball);
        } else {
            aistartstrike(&s);
            strikenow(p);
            setphase(p, 4);
        }
        return 0;
    }
    case 3: {
        lookatball(p);
        const int32_t t = s.contacttime;
        if (t != -1) {
            // Where he must stand for the contact point to meet the ball.
            PitchVector x;
            calcpointbehind(aiballposition(), &x, static_cast<int32_t>(s.contactdist & STRIKE_DISTMASK),
                            s.contactheading);
            runat(p, &x);
            const PitchVector here = playerposition(p);
            if (calcapproxlength(x.x - here.x, x.z - here.z) <= 16) {
                p->flags |= PFLAG_AUTOFACE;
                startatcontact(p, t);
            }
        } else if (p->mover.toball.distance > 32) {
            runat(p, aiballposition());
        } else {
            aistartstrike(&s);
            strikenow(p);
            setphase(p, 4);
        }
        return 0;
    }
    case 4:
        if (strikeanimplaying(p))
            return 0;
        aicancelstrike(&s);
        setphase(p, 5);
        return aiplayerkick(p);
    case 5:
        if (!istouchkind456(s))
            aiduckchance(p);
        setphase(p, 6);
        return aiplayerkick(p);
    case 6:
        if (matchstate.restartkind != RESTART_INPLAY && matchstate.restartkind != 11 && p->team) {
            // The restart is taken: play goes on.
            airefereecall(REFCALL_INPLAY, p->team->teamindex);
        }
        if (aiballholder() == p)
            aireleaseball(p);
        setphase(p, 7);
        return aiplayerkick(p);
    default:
        if (!(p->motion.chanflags & CHAN_LOCO))
            return 0;
        if (p->prevstate == 512 && p->team && p->team->onpitch > 2)
            p->countdown = 60;
        standstill(p);
        if (matchstate.periodkind != PERIOD_SHOOTOUT)
            setdefaultstate(p);
        return 0;
    }
}

// --- 898: nothing ------------------------------------------------------------------

int aiplayerwait(PlayerContext* p)
{
    (void)p;
    return 0;
}

// --- 901 and 909: push aside, knock past ---------------------------------------------

int aiplayerpushaside(PlayerContext* p)
{
    if (!inplay() || aiballholder() != p || p->statetime >= 61) {
        setdefaultstate(p);
        return 0;
    }
    const PitchVector* ball = aiballposition();
    runat(p, ball);
    if (p->mover.toball.distance >= 58)
        return 0;
    aiballstop();
    TargetVector aim{};
    if (p->state == 901) {
        const int32_t side = (airandom() & 1) ? 256 : -256;
        calcpolar(160, p->mover.facing + side, &aim);
        aipreparestrike(&p->strike, &aim, nullptr, 32, -1, 0, 11, 12, 0);
    } else {
        int32_t h = p->mover.facing;
        PlayerContext* opp = activeopponent(p);
        if (opp) {
            const int32_t away = opp->mover.toball.heading + 512;
            if (std::abs(fold(away - p->mover.facing)) < 101 && opp->mover.toball.distance < 641)
                h = away;
        }
        calcpolar(320, h, &aim);
        aipreparestrike(&p->strike, &aim, nullptr, 18, -1, 0, 11, 13, 0);
        aiholdballtouch(90);
    }
    setplayerstate(p, 896, 0, 1);
    return 0;
}

// --- 902: turn away from a shot ---------------------------------------------------

int aiplayerturnaway(PlayerContext* p)
{
    if (!inplay()) {
        setdefaultstate(p);
        return 0;
    }
    placemover(&p->mover, nullptr, nullptr);
    if (p->statearg == 0) {
        if (p->statetime == 0)
            p->motion.chanflags &= ~CHAN_MAYTURN;
        if (p->mover.toball.distance > 48) {
            if (p->statetime > 15)
                setdefaultstate(p);
            return 0;
        }
        playanimation(&p->motion, p->mover.facing, 36, nullptr);
        setphase(p, 1);
        return 0;
    }
    if (p->statetime > 120) {
        playanimation(&p->motion, p->mover.facing, 458, nullptr);
        setdefaultstate(p);
    }
    return 0;
}

// --- 904: run onto the ball -------------------------------------------------------

int aiplayerrunonto(PlayerContext* p)
{
    const PitchVector* ball = aiballposition();
    if (aiballholder() != p || !inplay() || p->mover.toball.distance > 192 || ball->y > 130) {
        setdefaultstate(p);
        return 0;
    }
    if (aiballdecision.decider != p) {
        clearballdecision();
        aiballdecision.decider = p;
    }
    if (p->countdown != 0 || lostchallenge(p))
        return 0;
    if (!ishuman(p) && p->mover.toball.distance <= 89 && aidecideonball(p))
        return 0;
    p->flags |= PFLAG_CONTROLTARGET;
    p->mover.moveflags |= DRIBBLEMOVEFLAGS;
    if (!ishuman(p) && maysprint(p))
        trysprint(p);
    runat(p, ball);
    if (p->mover.toball.distance <= 47)
        setplayerstate(p, 905, 0, 0);
    return 0;
}

// --- 905: dribble -----------------------------------------------------------------

namespace {

// The push of the ball along the move.
void dribblepush(PlayerContext* p, const TargetVector& move, bool sprint)
{
    const MatchState& ms = matchstate;
    const int32_t toball = p->mover.toball.distance;
    int32_t k = 10;
    if (!(ms.pitchcondition == 1 || ms.setupflag == 0))
        k = sprint ? 12 : 11;
    if (toball <= 47)
        k += (47 - toball) >> 2;
    const int64_t lx = (static_cast<int64_t>(move.dx) << k) + p->mover.velocity.dx;
    const int64_t lz = (static_cast<int64_t>(move.dz) << k) + p->mover.velocity.dz;
    const auto clamp32 = [](int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, -0x3FFFFFFF, 0x3FFFFFFF)); };
    int32_t l = calcapproxlength(clamp32(lx), clamp32(lz));
    const int32_t dribble = skillof(p, SKILL_BALLCONTROL);
    // At most half as fast again as he runs (2.0 from a standstill), more
    // for a poor dribbler.
    const int32_t speed = p->mover.velocity.distance;
    l = std::min(l, (speed == 0 ? 2 * FX_ONE : speed + (speed >> 1)) + (20 - dribble) * 8192);
    l = std::min(l, 2 * p->mover.basespeed);
    if (sprint) {
        p->flags &= ~PFLAG_BIT19;
    } else if ((p->flags & PFLAG_BIT19) ||
               ((p->flags & PFLAG_BIT18) && p->mover.totarget.distance <= 64 && l > DRIBBLECAP)) {
        l = DRIBBLECAP;
        p->flags = (p->flags & ~PFLAG_BIT19) | ((p->flags & PFLAG_BIT18) ? PFLAG_BIT19 : 0);
    }
    (void)airandom();
    aiballknock(p, move.heading, l - ((l >> 4) * (16 - dribble)) / 16);
}

} // namespace

int aiplayerdribble(PlayerContext* p)
{
    MatchTeamBlock* team = p->team;
    if (aiballholder() != p || !inplay() || !team) {
        setdefaultstate(p);
        return 0;
    }
    const bool sprint = maysprint(p);
    // 1. An ordered kick of the human-steered runner.
    if (team->controlledrunner && team->runorder != 0 && aiorderedkick(p, 1)) {
        setplayerstate(p, 896, 0, 1);
        return 0;
    }
    // 2.
    const PitchVector* ball = aiballposition();
    const int32_t toball = p->mover.toball.distance;
    if (toball > GIVEUPDISTANCE) {
        setdefaultstate(p);
        return 0;
    }
    if (kickqueued(p, 192) || lostchallenge(p))
        return 0;
    if (iskeeper(p) && !ishuman(p)) {
        aidistribute(p, 1);
        return 0;
    }
    // 3.
    p->mover.moveflags |= DRIBBLEMOVEFLAGS;
    if (p->flags & PFLAG_BIT18)
        p->mover.moveflags |= 1u << 28;
    if (!(p->motion.chanflags & CHAN_LOCO)) {
        runat(p, ball);
        return 0;
    }
    if (toball > 57)
        setplayerstate(p, 904, 0, 0);
    // 4. The move.
    TargetVector move{};
    const int32_t off = std::abs(fold(p->mover.toball.heading - p->mover.facing));
    if (off > 199) {
        carrystep(p, &move, 64, p->mover.course);
    } else if (ishuman(p)) {
        p->flags |= PFLAG_CONTROLTARGET;
        PitchVector c;
        getcontroltarget(p, &c);
        const int32_t dx = c.x - p->mover.x, dz = c.z - p->mover.z;
        if (dx != 0 || dz != 0)
            carrystep(p, &move, calcapproxlength(dx, dz), calcheading(dx, dz));
    } else {
        const int32_t state = p->state;
        if (aidecideonball(p) || p->state != state)
            return 0;
        move = aiballdecision.dribblemove;
    }
    aiballdecision.dribblemove = move;
    // 5. No move.
    if (move.distance == 0) {
        if (toball <= 47) {
            if (aiball.speed > FX_ONE / 2 && playturn(&p->motion, 0, p->mover.course))
                aikickaheadonturn(p);
            standstill(p);
        } else {
            PitchVector t;
            calcpointahead(ball, &t, 47, p->mover.toball.heading + 512);
            goto_(p, &t);
        }
        return 0;
    }
    // 6. A turn, or the push.
    int32_t s = fold(move.heading - p->mover.course);
    if (std::abs(s) > 455)
        s = fold(move.heading - p->mover.lookheading);
    int32_t turnkind = 0;
    if (std::abs(s) > 341)
        turnkind = s > 0 ? 4 : 3;
    else if (std::abs(s) > 199)
        turnkind = s > 0 ? 2 : 1;
    if (turnkind && playturn(&p->motion, turnkind, p->mover.course)) {
        aikickaheadonturn(p);
        return 0;
    }
    dribblepush(p, move, sprint);
    if (toball <= 47) {
        const PitchVector t = {ball->x + move.dx, 0, ball->z + move.dz};
        goto_(p, &t);
    } else {
        runat(p, ball);
    }
    return 0;
}

// --- 908: support the team-mate on the ball ------------------------------------------

int aiplayersupportmate(PlayerContext* p)
{
    p->mover.moveflags |= MOVEFLAG_LOOK | MOVEFLAG_NOTURNANIM2;
    if (p->statearg != 0)
        return 0;
    PlayerContext* holder = aiballholder();
    if (!holder) {
        setdefaultstate(p);
        return 0;
    }
    lookatball(p);
    const StrikeRecord& s = holder->strike;
    PitchVector point;
    if (s.target[1] >= 0 && (s.hastarget & STRIKE_HASTARGET)) {
        point = {s.target[0], 0, s.target[2]};
    } else {
        const PitchVector from = inplay() ? playerposition(holder) : aiball.restartspot;
        calcpointahead(&from, &point, s.aim.distance - (s.aim.distance >> 3), s.aim.heading);
    }
    PitchVector onside;
    onsidetarget(p, &point, &onside);
    // A kick aimed out of play (a clearance into touch) would take him off
    // the pitch after it.
    clamptopitch(&onside);
    goto_(p, &onside);
    return 0;
}

// --- 910: skill move ------------------------------------------------------------

namespace {
// Skill moves made in this possession (a change of holder restarts the
// count) and the last player who made one, which the commentary reads.
int32_t skillmovesthispossession = 0;
int32_t skillmoveholdertick = -1;
PlayerContext* lastskillmoveplayer = nullptr;
MATCH_SNAPSHOT_STATE(lastskillmoveplayer);
MATCH_SNAPSHOT_STATE(skillmoveholdertick);
MATCH_SNAPSHOT_STATE(skillmovesthispossession);
} // namespace

void aiinitactions()
{
    skillmovesthispossession = 0;
    skillmoveholdertick = -1;
    lastskillmoveplayer = nullptr;
}

PlayerContext* ailastskillmove()
{
    return lastskillmoveplayer;
}

int aiplayerskillmove(PlayerContext* p)
{
    p->mover.moveflags |= MOVEFLAG_LOOK | MOVEFLAG_NOTURNANIM2;
    if (!inplay() || aiballholder() != p) {
        setdefaultstate(p);
        return 0;
    }
    if (skillmoveholdertick != aiball.holdertick) {
        skillmoveholdertick = aiball.holdertick;
        skillmovesthispossession = 0;
    }
    if (p->statearg == 0) {
        const int32_t id = resolveanim(p->kickkind);
        p->kickkind = static_cast<int16_t>(id);
        int32_t a = 0, b = 0;
        const int32_t c = std::max<int32_t>(probeanim(id, 0, ANIMTIME_EVENT, 0, 1, &a, &b), 0);
        PitchVector bp;
        if (aipredictposition(c, 0, &bp) != 2)
            bp = *aiballposition();
        const int32_t h = p->kickheading + b;
        PitchVector x;
        calcpointbehind(&bp, &x, a, h);
        const PitchVector here = playerposition(p);
        TargetVector to{};
        if (calcdistanceexact(&here, &x, &to) > 6 * (c + 6)) {
            goto_(p, &x);
            runat(p, &x);
            p->flags &= ~PFLAG_AUTOSPEED;
            trysprint(p);
            p->mover.runspeed = p->mover.sprintspeed;
            return 0;
        }
        p->flags |= PFLAG_AUTOSPEED;
        const int32_t n = skillmovesthispossession;
        if (skillof(p, 3) >= 3 * n + static_cast<int32_t>(airandom() & 15))
            matchstate.flags |= 1u << 16;
        else
            matchstate.flags &= ~(1u << 16);
        ++skillmovesthispossession;
        playanimation(&p->motion, p->kickheading, id, nullptr);
        setpush(&p->mover, x.x - here.x, x.z - here.z, c);
        aiball.carrier = p;
        setphase(p, 1);
        // Phase 1 runs now only to follow the ball: a move that did not
        // start (no such animation) must not hand straight back to the
        // dribble, whose decision could ask for it again in the same step.
        runat(p, aiballposition());
        return 0;
    }
    if (p->motion.chanflags & CHAN_LOCO) {
        lastskillmoveplayer = p;
        trysprint(p);
        setplayerstate(p, 905, 0, 1);
        return 0;
    }
    runat(p, aiballposition());
    return 0;
}

// --- shared helpers ------------------------------------------------------------------

int aiorderedkick(PlayerContext* p, int execute)
{
    MatchTeamBlock* team = p->team;
    if (!team || !team->controlledrunner || !team->controlledrunner->control || team->runorder == 0)
        return 0;
    if (execute)
        aikickbykind(p, nullptr, team->runorder, aiballposition()->y);
    return 1;
}

void aiduckchance(PlayerContext* p)
{
    const StrikeRecord& s = p->strike;
    if (!(s.flags & STRIKE_STRUCK) || s.lift > 32)
        return;
    PlayerContext* o = activeopponent(p);
    if (!o)
        return;
    const int32_t d = o->mover.toball.distance;
    if (d >= 240 || std::abs(fold(o->mover.toball.heading - o->mover.facing)) >= 43)
        return;
    const int32_t incoming = calcheading(aiball.velocity.x, aiball.velocity.z) + 512;
    const int32_t offline = std::abs(fold(incoming - o->mover.facing));
    if (offline >= 43)
        return;
    int32_t chance = offline < 15 ? 30 : offline < 29 ? 10 : 5;
    chance += d < 49 ? 40 : d < 97 ? 20 : d < 161 ? 10 : 5;
    const int32_t v = aiball.speed;
    chance += v < 8 * FX_ONE ? 5 : v < 16 * FX_ONE ? 15 : v < 25 * FX_ONE ? 30 : 50;
    if (static_cast<int32_t>(airandom() % 100) < chance)
        setplayerstate(o, 902, 0, 1);
}

int aiglidetotarget(PlayerContext* p, int32_t ticks)
{
    const int32_t r = std::clamp(16 * ticks, 32, 128);
    const MoverRecord& m = p->mover;
    if (m.totarget.distance >= r)
        return 0;
    PlayerContext* o = activeopponent(p);
    if (!o)
        return 0;
    const PitchVector* mine = m.aim ? m.aim : &m.target;
    const PitchVector* theirs = o->mover.aim ? o->mover.aim : &o->mover.target;
    const int32_t d = calcapproxlength(mine->x - theirs->x, mine->z - theirs->z);
    if (d >= 33 || (d <= 31 && m.totarget.distance < o->mover.totarget.distance)) {
        setpush(&p->mover, m.totarget.dx, m.totarget.dz, ticks);
        return 1;
    }
    return 0;
}

void aikickaheadonturn(PlayerContext* p)
{
    int32_t distance = 0, heading = 0;
    const int32_t t = probeanim(p->motion.animid, 0, ANIMTIME_EVENT, 0, 1, &distance, &heading);
    PitchVector x;
    const PitchVector here = playerposition(p);
    calcpointahead(&here, &x, distance, p->mover.course + heading);
    aiballpasstopoint(p, &x, std::max<int32_t>(t, 0), 2);
    if (aiballholder() == p)
        aiball.carrier = p;
}

int findpathamong(PlayerContext* p, const PitchVector aimed, PitchVector* point, PlayerContext** who)
{
    const MoverRecord& m = p->mover;
    // His place and aim flags held in locals: the stores to the answer in
    // the walk would otherwise have them read again for every player.
    const int32_t mx = m.x, mz = m.z;
    const bool via = (m.aimflags & MOVERAIM_VIA) != 0;
    int result = 0;
    int32_t widest = -1, detour = 0;
    PlayerContext* found = *who;
    const bool onaimedself = aimed.x == mx && aimed.z == mz;
    // The heading to his aimed point, the same for every player in his way:
    // worked out when the first is found.
    int32_t aimheading = 0;
    bool aimmeasured = false;
    // The walk in two passes: first the box test over both teams in list
    // order, a tight loop that keeps his place in registers and sets aside
    // the few players inside the box; then those few measured in the same
    // order. No player's test depends on another's, so the answer is the
    // one walk's.
    // The approximate length is never shorter than the longer side: most
    // players are ruled out by the box alone (he himself, at no distance,
    // only after it).
    PlayerContext* inbox[2 * TEAMPLAYERS];
    uint32_t boxed = 0;
    const uint32_t bx = static_cast<uint32_t>(mx) - 134u, bz = static_cast<uint32_t>(mz) - 134u;
    for (const MatchTeamBlock* team : {p->team, p->team->other}) {
        if (!team)
            continue;
        const uint32_t n = team->onpitch < TEAMPLAYERS ? team->onpitch : TEAMPLAYERS;
        // Two players a turn: the loop's own count and test are most of
        // what the rest of a player turned away by the box costs.
#pragma GCC unroll 2
        for (uint32_t i = 0; i < n; ++i) {
            PlayerContext* q = team->players[i];
            if (!q || static_cast<uint32_t>(q->mover.x) - bx > 268u || static_cast<uint32_t>(q->mover.z) - bz > 268u ||
                q == p)
                continue;
            inbox[boxed++] = q;
        }
    }
    for (uint32_t k = 0; k < boxed; ++k) {
        PlayerContext* q = inbox[k];
        const int32_t qx = q->mover.x - mx, qz = q->mover.z - mz;
        const int32_t dq = calcapproxlength(qx, qz);
        if (dq > 134)
            continue;
        const int32_t hq = calcheading(qx, qz);
        if (!via && calcapproxlength(aimed.x - q->mover.x, aimed.z - q->mover.z) <= 54) {
            const PitchVector at = playerposition(q);
            calcpointahead(&at, point, 38, hq - 512);
            point->y = aimed.y;
            found = q;
            result = 1;
            break;
        }
        if (!onaimedself) {
            const int32_t cone = zoneangle(54, dq);
            if (!aimmeasured) {
                aimheading = calcheading(aimed.x - mx, aimed.z - mz);
                aimmeasured = true;
            }
            int32_t a = (aimheading - hq) & 1023;
            if (a > 512)
                a -= 1024;
            if (cone > widest && std::abs(a) < cone) {
                widest = cone;
                found = q;
                detour = a >= 0 ? hq + cone : hq - cone;
            }
        }
    }
    *who = found;
    if (result == 0 && found) {
        const PitchVector at = playerposition(found);
        calcpointahead(&at, point, 70, detour);
        point->y = aimed.y;
    }
    if (matchstate.restartkind == RESTART_KICKOFF) {
        if (p->team->side == 1 && point->z < 32) {
            point->z = 32;
            result = 1;
        } else if (p->team->side == 0 && point->z > -32) {
            point->z = -32;
            result = 1;
        }
    }
    return result;
}
