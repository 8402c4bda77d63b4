// Pressing and marking: states 768 and 769.
#include "match/pressing.h"

#include "match/ball.h"
#include "match/matchstate.h"
#include "match/matchstats.h"
#include "match/movement.h"
#include "match/passrating.h"
#include "match/controlmoves.h"
#include "match/fixmath.h"
#include "match/mover.h"
#include "match/strike.h"
#include "match/playerctx.h"
#include "match/playerquery.h"
#include "match/teamblock.h"
#include "match/teamsearch.h"

// The sign flips at skill 7, which gives 0, and the value is flat at 20 from skill 16 on.
// aichallengeurge doubles it, so skill 3 starts at -12 and skill 16 at 40.
const int32_t TACKLEURGE[20] = {-11, -9, -8, -6, -4, -3, -1, 0, 3, 5, 7, 8, 10, 13, 15, 17, 20, 20, 20, 20};
// Within a row the value does not fall from left to right: an opponent near his own goal needs as
// much urge as one near the goal he attacks, or more. Level 2 asks for 70 where level 0 asks for
// 200.
const int32_t CHALLENGETHRESHOLD[3][5] = {{200, 200, 200, 220, 240}, {130, 130, 130, 150, 170}, {70, 70, 70, 90, 110}};
const int32_t PRESSZONE[5][5] = {
    {0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}, {1, 2, 2, 1, 1}, {1, 2, 3, 2, 1}, {0, 1, 3, 3, 3},
};

namespace {

constexpr int32_t SKILL_HOLD = 7;
constexpr int32_t SKILL_TACKLE = 8;
constexpr int32_t STATE_KICKING = 896;
constexpr uint32_t MOVEFLAG_PRESSING = 0x20000;
constexpr uint32_t PFLAG_ANALOGUE = 1u << 21;
constexpr int32_t BALL_TOOHIGH = 57;
constexpr int32_t CHALLENGE_REACH = 288;
constexpr int32_t HUMAN_NEARBALL = 576;

int32_t clampi(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : v > hi ? hi : v; }
int32_t absi(int32_t v) { return v < 0 ? -v : v; }
int32_t mini(int32_t a, int32_t b) { return a < b ? a : b; }

// A player without a team counts as side 0, and the mask keeps the result usable as an index into
// goallines.
int32_t sideof(const PlayerContext* p) { return p->team ? p->team->side & 1 : 0; }

// The clamp to 0..19 lets the result index TACKLEURGE directly. A player without a match record
// has skill 0.
int32_t skill(const PlayerContext* p, int32_t k)
{
    return p->matchrec ? clampi(p->matchrec->skills[k], 0, 19) : 0;
}

// Own half, attacking third: side 1 counts a z on the line as inside its
// own half, side 0 does not (the own third is the pass rating's test).
bool inownhalf(int32_t side, int32_t z) { return side == 1 ? z >= 0 : z < 0; }
// Side 1 attacks toward negative z, so its test mirrors that of side 0. A z exactly on the line is
// inside for side 1 and outside for side 0.
bool inattackthird(int32_t side, int32_t z)
{
    const PitchGeometry& g = matchstate.pitch;
    return side == 1 ? z <= g.thirdlines[0] : z > g.thirdlines[1];
}
// On his own goal's side of a z.
bool goalside(int32_t side, int32_t z, int32_t of) { return side == 1 ? z >= of : z < of; }

PitchVector owngoal(const PlayerContext* p)
{
    return {0, 0, matchstate.pitch.goallines[sideof(p)]};
}

// The shown flags are a copy of the upper 16 bits of moveflags, so this has to follow a change to
// those bits or the copy stays stale. MOVEFLAG_PRESSING shows as 2.
void showmoveflags(PlayerContext* p)
{
    p->motion.showflags = static_cast<int32_t>(p->mover.moveflags >> 16);
}

}  // namespace

// Rows are numbered from the player's own view: 5 is his own third, 4 the rest of his own half, 3
// the midfield beyond halfway, 2 the attacking third and 1 the box before the goal he attacks. The
// own third is tested before the own half because that wider test would swallow it. With tactic 2,
// row 5 gives 3 and row 1 gives 0.
int32_t aipresszone(const PlayerContext* q, int32_t tactic)
{
    const PitchGeometry& g = matchstate.pitch;
    const int32_t s = sideof(q);
    const int32_t t = clampi(tactic, 0, 4);
    int32_t row;
    if (inownthird(q->mover.z, s)) {
        row = 5;
    } else if (inownhalf(s, q->mover.z)) {
        row = 4;
    } else {
        // Turns z so that it grows toward the goal he attacks, whichever side he is on. Row 1 then
        // means within 1152 of that goal line and at most 1344 from the middle.
        const int32_t d = s == 1 ? -q->mover.z : q->mover.z;
        if (d >= g.halflength - 864 - 288 && absi(q->mover.x) <= 1056 + 288)
            row = 1;
        else if (!inattackthird(s, q->mover.z))
            row = 3;
        else
            row = 2;
    }
    return PRESSZONE[row - 1][t];
}

// The zone runs from 0, within 864 of the goal line the holder attacks, to 4, as close to his own.
// For a holder deep in his own third, level 0 needs 240 and level 2 needs 110.
int32_t aichallengethreshold(const PlayerContext* h, int32_t level)
{
    const PitchGeometry& g = matchstate.pitch;
    const int32_t s = sideof(h);
    const bool deep = absi(h->mover.z) > g.halflength - 864;
    int32_t zone;
    if (inownthird(h->mover.z, s))
        zone = deep ? 4 : 3;
    else if (!inattackthird(s, h->mover.z))
        zone = 2;
    else
        zone = deep ? 0 : 1;
    return CHALLENGETHRESHOLD[clampi(level, 0, 2)][zone];
}

// Gives how far from the ball, toward the defended goal, the presser stands. The argument c is the
// distance from ball to goal, so he stands closer as play nears the goal. Long or slow possession
// drops the gap to 48, and without a holder it is 0.
int32_t aipressdistance(int32_t level, int32_t tactic, int32_t c)
{
    const MatchState& m = matchstate;
    PlayerContext* h = aiballholder();
    if (!h)
        return 0;
    const int32_t z = aipresszone(h, tactic);
    const int64_t hold = m.possessionticks, slow = m.slowpossessionticks;
    if (level == 0) {
        const int64_t limit = inownhalf(sideof(h), h->mover.z) ? 960 : 360;
        if (slow > 300 || hold > limit)
            return 48;
        // One eighth of the goal distance: 1600 gives 200. Beyond 1920 the cap of 240 holds.
        return z == 0 ? 144 : clampi(c >> 3, 48, 240);
    }
    if (level == 1) {
        if (slow > 180 || hold > 240)
            return 48;
        // Three thirty-seconds of the goal distance: 1600 gives 50 + 100 = 150, tighter than the
        // 200 of level 0.
        return z == 0 ? 112 : clampi((c >> 5) + (c >> 4), 48, 240);
    }
    if (slow > 60 || hold > 180 || z == 0)
        return 48;
    int32_t d;
    if (z == 1)
        d = hold > 60 * (clampi(tactic, 0, 4) + 1) ? 48 : skill(h, SKILL_HOLD) + 80;
    else
        d = hold > 120 ? 80 : c >> 4;
    return clampi(d, 48, 144);
}

// Adds up reasons to tackle. The skill term g, zero at skill 10, is added again with nearly every
// bonus, so good tacklers gain more from the same chance and poor ones may lose. Skill 14 in his
// own half with tactic 2, outside the area and with no other bonus, gives 30 + 10 + 10 + 4 = 54.
int32_t aichallengeurge(PlayerContext* d, PlayerContext* h)
{
    const MatchState& m = matchstate;
    if (!d || !h || !d->team || h->state == 256 || h->state == 257 || m.possessionticks < 10)
        return 0;
    const int32_t s = skill(d, SKILL_TACKLE);
    const int32_t g = s - 10;
    const bool own = inownhalf(sideof(d), d->mover.z);
    const int32_t t = d->team->tactic;
    int32_t v = 2 * TACKLEURGE[s];

    const int32_t i = clampi(d->index, 0, TEAMPLAYERS - 1), k = clampi(h->index, 0, TEAMPLAYERS - 1);
    const int32_t a = absi(foldheading(d->team->oppheading[i][k] - h->mover.course));
    const PitchVector hp = playerposition(h);
    TargetVector tv;
    const int32_t db = calcdistance(&hp, &aiball.position, &tv);
    const int32_t speed = h->mover.velocity.distance;

    // A small angle between the stored heading for this pair and the holder's course costs up to
    // 128: an angle of 100 takes off 28.
    if (a < 128)
        v -= 128 - a;
    if (a > 441 && speed > h->mover.basespeed)
        v += 50;
    if (a > 256 && a <= 441)
        v += ((t == 4 && own) || (t == 0 && !own)) ? (a >> 3) + g : (a >> 4) + g;
    // Speeds are 16.16 fixed point, so a holder standing still adds 128 + g and one moving at 1.0
    // adds 64 + g.
    if (speed < 2 * FX_ONE)
        v += ((2 * FX_ONE - speed) >> 10) + g;
    if (m.possessionticks > 180)
        v += static_cast<int32_t>(m.possessionticks / 8) + g;
    if (m.slowpossessionticks > 120)
        v += static_cast<int32_t>(m.slowpossessionticks / 4) + g;
    if (db > 64)
        v += (db >> 4) + g;
    // Comes on top of the bonus before it: with the ball 200 away from the holder the two add 12 +
    // 25 + 2g.
    if (db > 192)
        v += (db >> 3) + g;
    if (own) {
        static const int32_t OWNHALF[5] = {40, 10, 10, 25, 30};
        v += OWNHALF[clampi(t, 0, 4)];
        const PitchVector dp = playerposition(d);
        v += isinpenaltyarea(&dp) ? 20 : 10;
    }
    return v + g;
}

// Returns 1 when the presser must run to a cut-off point and 0 when he can keep his stand-off. The
// point is written in both cases if x is given, but aipressholder uses it just for 1. Without a
// holder or a team, x is left untouched.
int aicutoffpoint(PlayerContext* p, PlayerContext* h, PitchVector* x, int32_t heading)
{
    if (!h || !p->team)
        return 0;
    const int32_t side = sideof(p);
    const PitchVector& ball = aiball.position;
    const PitchVector at = playerposition(p);
    PitchVector point = ball;
    const int32_t c = predictintercept(&at, p->mover.basespeed - FX_ONE, &ball, h->mover.velocity.dx,
                                       h->mover.velocity.dz, &point);
    int r = c < 0 ? 1 : 0;
    if (r == 0) {
        // Gives 96 units of grace: for side 1 and a ball at z 1000, a player at 904 still counts
        // as goal-side. Such a player needs a cut-off just when he is 160 or more from the ball.
        const int32_t zb = ball.z + (side == 1 ? -96 : 96);
        if (goalside(side, at.z, zb)) {
            r = p->mover.toball.distance >= 160 ? 1 : 0;
        } else {
            // Ahead of the ball: back between it and his goal.
            r = 1;
            const int32_t i = clampi(p->index, 0, TEAMPLAYERS - 1), k = clampi(h->index, 0, TEAMPLAYERS - 1);
            calcpointahead(&ball, &point, mini(2 * p->team->oppdist[i][k], 160), heading);
        }
    }
    if (p != p->team->inpossession && r == 1) {
        const PitchVector from = point;
        calcpointahead(&from, &point, 384, heading);
    }
    if (r == 1) {
        // Already between the point and his goal, he has nothing to cut off, so the answer turns
        // back to 0.
        if (goalside(side, at.z, point.z)) {
            r = 0;
            if (p->mover.toball.distance < 240 && p->mover.aim)
                point = *p->mover.aim;
        }
        if (inownhalf(side, at.z) && isinpenaltyarea(&at))
            calcpointahead(&ball, &point, 96, heading);
    }
    point.y = 0;
    if (x)
        *x = point;
    return r;
}

// Flattened: the presser's few small steps every update are one body.
[[gnu::flatten]] int aipressholder(PlayerContext* p)
{
    const MatchState& m = matchstate;
    MatchTeamBlock* team = p->team;
    // The state lasts while the ball is in play and he is his team's challenger or chaser.
    // Otherwise he drops to his default state before anything here touches his movement.
    if (m.restartkind != RESTART_INPLAY || !team || (p != team->challenger && p != team->chaser)) {
        setdefaultstate(p);
        return 0;
    }
    MoverRecord& mv = p->mover;
    mv.moveflags |= MOVEFLAG_PRESSING;
    showmoveflags(p);
    // A controlled player is steered by his controller and returns here, so neither the stand-off
    // nor the automatic challenge applies to him.
    if (p->control) {
        p->flags |= PFLAG_AUTOFACE | PFLAG_ANALOGUE;
        PitchVector t;
        getcontroltarget(p, &t);
        settarget(&mv, &t);
        return 0;
    }
    if (p->countdown > 0)
        return 0;

    const PitchVector& ball = aiball.position;
    const PitchVector goal = owngoal(p);
    TargetVector tv;
    // Both the distance and the heading run from the ball to his own goal. The stand-off point and
    // the cut-off point are laid along this line.
    const int32_t c = calcdistance(&ball, &goal, &tv);
    const int32_t h = calcheading(goal.x - ball.x, goal.z - ball.z);
    const PitchVector at = playerposition(p);

    PlayerContext* holder = aiballholder();
    if (!holder) {
        p->flags |= PFLAG_AUTOFACE;
        // With the ball loose the chaser gets no new target here; the challenger alone goes for
        // it. If no interception is found he heads for the spot on the ground below the ball.
        if (p == team->challenger) {
            PitchVector x = ball;
            if (predictintercept(&at, mv.basespeed - FX_ONE, &ball, aiball.velocity.x, aiball.velocity.z, &x) >= 0) {
                // The predicted point may lie in the air or beyond the lines, and a runner needs
                // one on the ground inside the pitch.
                x.y = 0;
                clamptopitch(&x);
                setvia(&mv, &x);
            } else {
                const PitchVector b = {ball.x, 0, ball.z};
                setvia(&mv, &b);
            }
        }
        return 0;
    }

    p->flags &= ~PFLAG_AUTOFACE;
    mv.lookheading = mv.toball.heading;
    const int32_t level = team->levels[0];
    const int32_t thr = aichallengethreshold(holder, level);
    int32_t sd = aipressdistance(level, team->tactic, c);
    sd = sd < 0 ? 0 : sd;
    // The urge is the challenger's even when the chaser runs this, so both press on the same
    // judgement. The player's own value is used when the team has no challenger.
    int32_t v = aichallengeurge(team->challenger ? team->challenger : p, holder);
    // Once the urge is above the threshold he gives up a short stand-off and closes in: to 48 from
    // the ball, and to 16 when he is within 112 of it.
    if (v > thr && sd < 112)
        sd = mv.toball.distance <= 112 ? 16 : 48;

    PitchVector s = {ball.x, 0, ball.z};
    calcpointahead(&ball, &s, sd, h);
    s.y = 0;
    PitchVector x = s;
    const int r = aicutoffpoint(p, holder, &x, h);
    bool main = false;
    if (r == 1) {
        // Having to cut the holder off raises the urge, which brings the challenge below nearer.
        v += (p->line == 2 || p->position == 1) ? 20 : 50;
        mv.moveflags |= MOVEFLAG_LOOK;
        showmoveflags(p);
        s = x;
        if (team->other && holder == team->other->mostadvanced) {
            const PitchVector hp = playerposition(holder);
            PlayerContext* d = aifindbestdefenderornearest(&hp, team, 0);
            if (d && d != p)
                setplayerstate(d, STATE_PRESSHOLDER, 0, 0);
        }
    } else if (holder->mover.velocity.distance < 0x8000 && m.slowpossessionticks > 120) {
        // He stands still on it: walk into the ball instead of challenging.
        s = {ball.x, 0, ball.z};
        // Zero lies under the lowest threshold, 70, so the challenge test further down fails.
        v = 0;
    } else {
        if ((mv.movestatus & MOVESTATUS_LOOKING) && mv.totarget.distance > 32) {
            mv.moveflags |= MOVEFLAG_LOOK;
            showmoveflags(p);
        }
        main = mv.totarget.distance < 64;
    }

    // He sprints to cut off, or when the holder moves at no less than his own base speed minus
    // 0.5. In other cases the run speed goes back to base, which ends an earlier sprint.
    if (r == 1 || holder->mover.velocity.distance >= mv.basespeed - FX_ONE / 2)
        trysprint(p);
    else
        mv.runspeed = mv.basespeed;
    clamptopitch(&s);
    if (main)
        settarget(&mv, &s);
    else
        setvia(&mv, &s);

    // The challenge.
    if (ball.y > BALL_TOOHIGH || (team->humans != 0 && level == 0) || v < thr)
        return 0;
    // Shifting a 16.16 velocity right by 14 gives four ticks of movement: a holder at 2.0 per tick
    // shifts the offset by 8. The reach is thus judged where the holder is heading.
    const int32_t reach = calcapproxlength(mv.toball.dx + (holder->mover.velocity.dx >> 14),
                                           mv.toball.dz + (holder->mover.velocity.dz >> 14));
    if (reach > CHALLENGE_REACH)
        return 0;
    // At level 0 three of four tries against a kicking holder are dropped. The level is tested
    // first, so other levels draw no random number here.
    if (level == 0 && (airandom() & 3) != 0 && holder->state == STATE_KICKING)
        return 0;
    // If a human controls the team-mate nearest the ball, the challenge is left to him while he is
    // within 576 of it. Farther away, the presser starts move 0 in place of 4.
    PlayerContext* n = aifindnearesttoball(team, p->position);
    if (!n || !n->control)
        aistartcontrolmove(p, 4, 3);
    else if (n->mover.toball.distance > HUMAN_NEARBALL)
        aistartcontrolmove(p, 0, 3);
    return 0;
}

// Flattened as the presser's update is.
[[gnu::flatten]] int aimarkstep(PlayerContext* p)
{
    // Keeps the marker on the line from his man to his own goal. The gap depends on the press zone
    // of the man, not of the marker, under the marker's team tactic.
    PlayerContext* mk = p->markwork;
    if (!mk || !p->team)
        return 0;
    const int32_t side = sideof(p);
    const PitchVector goal = owngoal(p);
    const PitchVector at = playerposition(p);
    const PitchVector man = playerposition(mk);
    TargetVector tv;
    const int32_t d = calcdistance(&at, &goal, &tv);
    const int32_t toball = p->mover.toball.distance;
    int32_t a;
    switch (aipresszone(mk, p->team->tactic)) {
    case 0:
        // In zone 0 he marks tighter the nearer he himself is to his goal: 16 inside 288, 32
        // inside 576, else 48.
        a = d < 288 ? 16 : d < 576 ? 32 : 48;
        break;
    case 1:
        a = skill(mk, SKILL_HOLD) + 80;
        break;
    case 2: {
        const int32_t t = toball / 2, e = mini(d / 2, 480);
        // Half the distance to the ball, held between 48 and the smaller of 480 and half his
        // distance to goal. A ball 600 away and a goal 500 away give min(300, 250) = 250.
        a = t < 48 ? 48 : mini(t, e);
        break;
    }
    default:
        a = toball / 2;
        break;
    }
    // At a stoppage he waits 10 ticks and then marks at a fixed 48, whatever the zone said.
    if (matchstate.restartkind != RESTART_INPLAY) {
        if (p->statetime < 10)
            return 0;
        a = 48;
    }
    PitchVector x = man;
    calcpointahead(&man, &x, a, calcheading(goal.x - man.x, goal.z - man.z));
    x.y = 0;
    if (goalside(side, at.z, man.z)) {
        settarget(&p->mover, &x);
    } else {
        // On the wrong side of his man: back halfway to the goal, fast.
        trysprint(p);
        // With the man at x 400, z 1000 and the goal at z 3000, he runs to x 200, z 2000.
        const PitchVector half = {man.x >> 1, 0, (goal.z + man.z) >> 1};
        settarget(&p->mover, &half);
    }
    return 0;
}
