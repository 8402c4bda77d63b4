// The goalkeeper's per-step update and the planning his states lean on.
#include <algorithm>
#include <cstring>

#include "match/ball.h"
#include "match/balltouch.h"
#include "match/engine.h"
#include "match/eventbus.h"
#include "match/keeper.h"
#include "match/keepertables.h"
#include "match/matchstate.h"
#include "match/movement.h"
#include "match/onball.h"
#include "match/playerquery.h"
#include "match/teamsearch.h"
#include "match/keeperwork.h"
#include "match/matchsnapshot.h"
#include "lib/core/maths.h"
#include "match/actions.h"
#include "match/animation.h"

namespace {

KeeperPlans P[2];
MATCH_SNAPSHOT_STATE(P);

}  // namespace

namespace keeperwork {

int ballmoving()
{
    // In the tick of a kick the ball's own velocity is still that of the
    // tick before: its path says whether it moves.
    PitchVector v = aiball.velocity;
    if (v.x == 0 && v.y == 0 && v.z == 0)
        velocityat(1, &v);
    return v.x != 0 || v.y != 0 || v.z != 0 || aiball.position.y != 0;
}

void velocityat(int32_t t, PitchVector* v)
{
    if (t < 1 || aipredictvelocity(t, 1, v) != 2)
        *v = aiball.velocity;
}

void cutat(int32_t ticks)
{
    if (ticks > 0)
        aiaddtimedcut(ticks);
}

}  // namespace keeperwork

using namespace keeperwork;

KeeperPlans& keeperplans(int team)
{
    return P[team ? 1 : 0];
}

int32_t aigetsavemove(int team)
{
    return keeperplans(team & 1).lastcell;
}

int32_t aigetsavetally(int team)
{
    return static_cast<int32_t>(matchstate.teamrecords[team & 1].keepertakes);
}

void clearkeeperplans()
{
    clearkeeperholding();
    for (KeeperPlans& k : P) {
        k = KeeperPlans{};
        k.divestate = -1;
        k.cell = -1;
        k.lastcell = -1;
        k.saveserial = -1;
        k.cross.serial = k.rush.plan.serial = k.block.serial = k.intercept.serial = -1;
        for (KeeperCatchPlan& c : k.catches) {
            c.serial = -1;
            c.used = 1;
            c.crossing.launch = -1;
        }
    }
}

namespace {

KeeperPlans& plansof(const PlayerContext* k)
{
    return P[k->team ? (k->team->teamindex ? 1 : 0) : 0];
}

bool current(const KeeperPointPlan& p)
{
    return p.serial == aiball.launchcount;
}

// The goal-mouth zone: on the keeper's half, under the bar with room and
// between the posts with room.
bool ingoalmouthzone(int side, const PitchVector* p)
{
    const PitchGeometry& g = matchstate.pitch;
    const bool half = side ? p->z > 0 : p->z < 0;
    return half && p->y <= g.goalheight + 48 && std::abs(p->x) <= g.goalhalfwidth + 80;
}

// The goal-line zone: across the pitch short of the corners, and within 96 of
// the keeper's goal line or beyond it.
bool ingoallinezone(int side, const PitchVector* p)
{
    const PitchGeometry& g = matchstate.pitch;
    if (std::abs(p->x) > g.halfwidth - 96)
        return false;
    return side ? p->z >= g.halflength - 96 : p->z <= -g.halflength + 96;
}

// The refusal of a plan for this flight: a ball still moving with no rest
// ahead is looked at again next step; otherwise the refusal is stored unless
// the woodwork comes first.
template <typename Store>
int refuse(int32_t t, Store store)
{
    if (ballmoving() && !stampahead(STAMP_REST))
        return 0;
    if (t >= 1 && !beforewoodwork(t))
        return 0;
    store();
    return 0;
}

// A crossing of a height on the ball's path that is on the way down (the
// first rising crossing is passed over, its time in `passed`, else -1); 0
// when there is none, and then `rising` says whether the path crossed the
// height at all.
int descendingcrossing(int32_t height, PitchVector* point, int32_t* time, int* started, int* rising = nullptr,
                       int32_t* passed = nullptr)
{
    *started = aipathheightstart(height);
    if (rising)
        *rising = 0;
    if (passed)
        *passed = -1;
    if (!*started)
        return 0;
    uint32_t extra = 0;
    if (!aipathheightnext(point, time, &extra))
        return 0;
    if (rising)
        *rising = 1;
    if (!(extra & PATH_DESCENDING)) {
        if (passed)
            *passed = *time;
        if (!aipathheightnext(point, time, &extra))
            return 0;
    }
    return 1;
}

// descendingcrossing for a catch row, kept from an earlier step of the same
// flight. A path's entries never change once made, so a walk from further
// along meets the crossings the last one met, less those now behind: the
// answer stands while the segment that ends at its point lies ahead, and so
// does the rising crossing passed over first (without it the first crossing
// met would be the kept one, which need not be on the way down).
//
// A walk that met no crossing at all (a ball that never gets up to the
// hands, most of the time) is kept too: the entries still ahead that it
// walked all lie on one side of the height, so with the ball's own point and
// the entries simulated since on that side as well, a walk meets none.
int keptcrossing(KeeperCrossing& kept, int32_t height, PitchVector* point, int32_t* time, int* started, int* rising)
{
    const BallRecord& b = aiball;
    const BallFlight& f = b.flight;
    const int32_t here = f.step - f.count - 1;   // the flight step of the ball's present point
    if (kept.launch == b.launchcount && kept.launchtick == f.launchtick && kept.height == height) {
        if (kept.none) {
            const int32_t h = ballword::fx(height);
            const int below = b.position16.y < h ? 1 : 0;
            if (f.count > 0 && below == kept.below) {
                // The entry of flight step n is in slot start + n - (here + 1).
                int32_t n = std::max(kept.tick, here + 1);
                int32_t slot = (f.start + n - (here + 1)) % PATHSLOTS;
                for (; n < f.step && (f.ring[slot].y < h ? 1 : 0) == below; n++)
                    slot = slot + 1 >= PATHSLOTS ? 0 : slot + 1;
                if (n == f.step) {
                    kept.tick = f.step;
                    *started = 1;
                    *rising = 0;
                    return 0;
                }
            }
        } else if (kept.tick < f.step && kept.tick - 1 >= here && (kept.passed < 0 || kept.passed - 1 >= here)) {
            *point = kept.point;
            *time = kept.tick - here;
            *started = *rising = 1;
            return 1;
        }
    }
    int32_t passed = -1;
    if (!descendingcrossing(height, point, time, started, rising, &passed)) {
        if (*started && !*rising)
            kept = {b.launchcount, f.launchtick, height, f.step, -1, {}, 1, b.position16.y < ballword::fx(height) ? 1 : 0};
        return 0;
    }
    kept = {b.launchcount, f.launchtick, height, here + *time, passed < 0 ? -1 : here + passed, *point, 0, 0};
    return 1;
}

// How far the keeper at `at` gets toward p (`d` away) in s ticks.
int32_t reachin(const PlayerContext* k, const PitchVector& at, int32_t d, int32_t s, int32_t speed,
                const PitchVector* p)
{
    if (d > 400)
        return s * (k->mover.sprintspeed >> 16);
    return rundistance(&k->mover, s, speed, heading(&at, p), 1, 1);
}

// The opponent's allowance in the race for the ball, before the bound of
// the keeper's own closest gap so far.
int32_t meetallowance(const PlayerContext* k)
{
    int32_t a = (20 - skillof(k, 8)) * 16;
    if (!k->team || k->team->receiver != k)
        a += 368;
    return a;
}

// The first point on the ball's path the keeper gets to in time, with the
// ball slow and low enough there, unless the opponent gets to the ball first.
//
// The walk asks the ball's point 30 ticks ahead of each step for the keeper
// and the point at the step for the opponent: the latter is one the keeper's
// part asked six steps before, kept here rather than asked again. The ball's
// velocity matters only at a point low and near enough to be the meeting.
int findmeeting(const PlayerContext* k, int32_t maxspeed, const PlayerContext* o, int32_t maxheight, int32_t* time,
                PitchVector* point)
{
    constexpr int32_t LEAD = 30, STRIDE = 5, KEPT = LEAD / STRIDE;
    const PitchVector at = here(k);
    const PitchVector op = o ? here(o) : PitchVector{};
    const int32_t allowance = meetallowance(k);
    PitchVector ahead[KEPT] = {};   // the keeper's points of the last six steps, by step / STRIDE % KEPT
    int found = 0;
    int32_t b = aiball.position.y + k->mover.toball.distance;
    for (int32_t s = 0, i = 0; s <= 960; s += STRIDE, i = i + 1 < KEPT ? i + 1 : 0) {
        // ahead[i] holds the point at s until this step's own replaces it.
        PitchVector q{};
        bool haveq = false;
        if (s >= LEAD) {
            q = ahead[i];
            haveq = true;
        }
        if (!found) {
            PitchVector p;
            if (aipredictposition(s + LEAD, 1, &p) != 2)
                return 0;
            ahead[i] = p;
            const int32_t d = dist(&at, &p);
            const int32_t gap = d - reachin(k, at, d, s, k->mover.runspeed, &p);
            if (p.y <= maxheight && gap < 1) {
                PitchVector v;
                if (aipredictvelocity(s + LEAD, 1, &v) != 2)
                    v = aiball.velocity;
                if ((calcapproxlength(v.x, v.z) >> 16) <= maxspeed) {
                    found = 1;
                    *time = s + LEAD;
                    *point = p;
                }
            }
            if (gap < b)
                b = std::max(gap, 0);
        } else if (s > *time) {
            return 1;
        }
        if (!haveq && aipredictposition(s, 1, &q) != 2)
            return found && s > *time ? 1 : 0;
        if (o && q.y < 143) {
            const int32_t d = dist(&op, &q);
            if (d - reachin(o, op, d, s, o->mover.sprintspeed, &q) < std::min(allowance, b - 480))
                return 0;
        }
    }
    return found;
}

// Whether the opponent gets within `margin` of a point in `time` ticks.
bool opponentnear(const PlayerContext* o, const PitchVector* p, int32_t time, int32_t margin)
{
    if (!o)
        return false;
    const PitchVector op = here(o);
    const int32_t d = dist(&op, p);
    return rundistance(&o->mover, time, o->mover.sprintspeed, heading(&op, p), 1, 1) > d - margin;
}

// The rush animation for a meeting point and whether its end stays in the
// area.
int32_t rushanim(const PlayerContext* o, const PitchVector* p, int32_t time)
{
    return opponentnear(o, p, time, 480) ? 215 : 196;
}

bool rushendsinarea(const PlayerContext* k, int32_t anim, const PitchVector* p, bool early)
{
    PitchVector s, e;
    const PitchVector at = here(k);
    if (early) {
        contactstartpoint(k, anim, p, 0, 0, &at, &s);
    } else {
        PitchVector v;
        velocityat(1, &v);
        contactstartpoint(k, anim, p, -v.x, -v.z, nullptr, &s);
    }
    if (!contactendpoint(anim, &s, p, &e))
        return true;
    return inarea(k, &e) != 0;
}

}  // namespace

PlayerContext* chooseopponent(MatchTeamBlock* block)
{
    if (!block)
        return nullptr;
    PlayerContext* o = block->inpossession;
    PlayerContext* n = block->nearesttoball;
    if (o && o == block->receiver && n && n != o && n->mover.toball.distance < o->mover.toball.distance)
        return n;
    return o;
}

int beforewoodwork(int32_t time)
{
    if (stampahead(STAMP_WOODWORK) && stampticks(STAMP_WOODWORK) <= time)
        return 0;
    return 1;
}

int32_t catcherror(const PlayerContext* k)
{
    const int32_t m = std::max(1, 20 - skillof(k, 8));
    return (std::abs(aiball.launchcount) % m) * 48;
}

int32_t reactiondelay(const PlayerContext* k)
{
    const MatchTeamBlock* t = k->team;
    int32_t factor = 2 * FX_ONE;
    const int32_t level = t ? t->levels[2] : 0;
    if (level == 2)
        factor = t->humans ? FX_ONE / 2 : 45875;
    else if (level == 1)
        factor = 52428;
    const int64_t spin = std::abs(static_cast<int64_t>(aiball.spin) + 3277);
    int64_t d = ((spin * k->mover.toball.distance) >> 16) >> 4;
    d = d - skillof(k, SKILL_REACTION) + 20;
    d = (d * factor) >> 16;
    d = std::max<int64_t>(d, 0);
    if (stampahead(STAMP_GOAL))
        d = std::min<int64_t>(d, std::max(0, stampticks(STAMP_GOAL)));
    // The draw is made whatever the bound, so the generator keeps its order;
    // a bound of 0 (a quick keeper, a ball at the line) is no delay at all.
    const uint32_t r = airandom();
    return d > 0 ? static_cast<int32_t>(r % static_cast<uint32_t>(d)) : 0;
}

int32_t savecell(int32_t cell)
{
    static constexpr int32_t MAP[3] = {1, 2, 0};
    const int32_t m = ((cell - 1) % 3 + 3) % 3;
    return MAP[m];
}

int32_t humansavechoice(const PlayerContext* k)
{
    static constexpr int32_t D[9] = {5, 2, 3, 6, 9, 8, 7, 4, 1};
    const ControllerRecord* c = k->control;
    if (!c)
        return D[airandom() % 9];
    const int32_t p = plansof(k).cell;
    constexpr uint32_t ACTIONS = 0x70;   // button bits 4..6
    if (!(c->buttons & ACTIONS))
        return p;
    const int32_t r = D[std::clamp(c->direction, 0, 8)];
    if (r == 5 && p != 5 && !(c->newbuttons & ACTIONS))
        return p;
    return r;
}

int ispathgoalward(const PlayerContext* k)
{
    const PitchGeometry& g = matchstate.pitch;
    const PitchVector& b = aiball.position;
    const int side = sideof(k);
    const bool half = side ? b.z >= 0 : b.z < 0;
    return std::abs(b.x) <= g.goalhalfwidth + 32 && half && std::abs(g.goallines[side] - b.z) <= 64 ? 1 : 0;
}

int meetpoint(const PlayerContext* k, PitchVector* point, int32_t* time)
{
    // Where the ball, moving on along its velocity, crosses the side or front
    // line of the keeper's penalty area, and when.
    const PitchGeometry& g = matchstate.pitch;
    const int side = sideof(k);
    const PitchVector& b = aiball.position;
    const PitchVector& v = aiball.velocity;
    const int32_t front = side ? g.halflength - g.penaltyareadepth : -(g.halflength - g.penaltyareadepth);
    int32_t best = -1;
    PitchVector at{};
    auto consider = [&](int64_t num, int64_t den) {
        if (den == 0)
            return;
        const int64_t t = (num << 16) / den;
        if (t < 0 || t > 600)
            return;
        const PitchVector p = {b.x + static_cast<int32_t>((v.x * t) >> 16), 0,
                               b.z + static_cast<int32_t>((v.z * t) >> 16)};
        if (std::abs(p.x) > g.penaltyareahalfwidth + 1)
            return;
        if (side ? p.z < front - 1 : p.z > front + 1)
            return;
        if (best < 0 || t < best) {
            best = static_cast<int32_t>(t);
            at = p;
        }
    };
    consider(front - b.z, v.z);
    consider(g.penaltyareahalfwidth - b.x, v.x);
    consider(-g.penaltyareahalfwidth - b.x, v.x);
    if (best < 0)
        return 0;
    *point = at;
    *time = best;
    const PitchVector h = here(k);
    return dist(&h, &at) <= rundistance(&k->mover, best, k->mover.sprintspeed, heading(&h, &at), 1, 1) ? 1 : 0;
}

namespace {

int shotongoal(int side);

}  // namespace

// The save and the parry plans both ask this of one ball in a keeper update:
// the answer reads the path ahead, whose extremes say at once when it never
// reaches his goal line, so it is simply worked out again.
int isshotongoal(const PlayerContext* k)
{
    return shotongoal(sideof(k));
}

namespace {

int shotongoal(int side)
{
    const PitchGeometry& g = matchstate.pitch;
    const int32_t line = g.goallines[side];
    // Travelling away from his goal: no shot. The ball's own velocity is that
    // of its last tick, still 0 in the tick of a kick: the path says where
    // it goes.
    PitchVector v;
    velocityat(1, &v);
    if (side ? v.z <= 0 : v.z >= 0)
        return 0;
    if (stampahead(STAMP_GOAL))
        return 1;
    PitchVector p;
    if (!aipredictzcross(1, line, side, &p))
        return 0;
    return p.y <= g.goalheight + 48 && std::abs(p.x) <= g.goalhalfwidth + 80 ? 1 : 0;
}

}  // namespace

int isgoingout(const PlayerContext* k)
{
    const BallRecord& b = aiball;
    if (b.holder)
        return 0;
    const PlayerContext* last = b.prevholder;
    if (last && last->team == k->team)
        return 0;
    if (stampahead(STAMP_WOODWORK))
        return 0;
    if (!stampahead(STAMP_OUT))
        return 0;
    PitchVector x;
    int32_t ticks;
    uint32_t flags;
    if (!aigetpathpoint(b.flight.stamps[STAMP_OUT], &x, &ticks, &flags))
        return 0;
    const int side = sideof(k);
    if (!ingoallinezone(side, &x))
        return 1;
    if (!ingoalmouthzone(side, &x) && b.position.y > 341 && x.y > 341 && !isonpitch(&b.landingpoint))
        return 1;
    return 0;
}

int stepintest(const PlayerContext* k)
{
    const MatchState& m = matchstate;
    if (m.restartkind != 5 || !k->team || m.restartteam == k->team->teamindex)
        return 0;
    const int side = sideof(k);
    const int beyond = aiball.restartspot.z - m.pitch.thirdlines[side] >= 0 ? 1 : 0;
    return beyond == side ? 1 : 0;
}

int isshotcontested(PlayerContext* k)
{
    if (barred(k) || !k->team)
        return 0;
    const BallRecord& b = aiball;
    PlayerContext* o = b.holder;
    if (!o) {
        const int32_t since = now() - b.holdertick;
        if (since >= 15 || since < 3)
            return 0;
        o = b.prevholder;
    }
    if (!o || o->team == k->team)
        return 0;
    const int side = sideof(k);
    const PitchVector op = here(o);
    const bool ownhalf = side ? op.z >= 0 : op.z < 0;
    if (!ownhalf || !inarea(k, &op))
        return 0;
    const PitchVector kp = here(k);
    const int32_t near = k->state == KEEPER_SMOTHERSTATE ? 481 : 241;
    if (o->state == 896 && dist(&kp, &op) >= near)
        return 0;
    const PitchVector gc = goalcentre(side);
    if (dist(&gc, &op) < 640 + (skillof(k, 8) >> 1))
        return 1;
    TargetVector move{};
    if (aiisthroughongoal(o, &move)) {
        const int32_t d = ((o->mover.course - k->mover.facing + 512) & 1023) - 512;
        if (std::abs(d) < 256)
            return 1;
    }
    return 0;
}

// The save plane: across the ball's line to the keeper, turned to face the
// goal mouth when that line passes near it.
static void saveplane(const PlayerContext* k, PitchVector* origin, PitchVector* normal)
{
    const PitchGeometry& g = matchstate.pitch;
    const int side = sideof(k);
    int32_t h = k->mover.toball.heading;
    if (aiball.position.x == k->mover.x && aiball.position.z == k->mover.z)
        h = side ? 512 : 0;
    const PitchVector at = here(k);
    PitchVector o;
    calcpointahead(&at, &o, std::min(16, k->mover.toball.distance), h);
    *origin = {o.x << 16, 0, o.z << 16};
    int32_t s, c;
    sincostable(h, &s, &c);
    *normal = {s, 0, c};
    const PitchVector gc = goalcentre(side);
    PitchVector X;
    if (calcintersect(&at, c, -s, &gc, FX_ONE, 0, &X) && std::abs(X.x) <= g.goalhalfwidth + 32) {
        const int32_t w = (g.goalhalfwidth + 32) * (X.x < 0 ? -1 : 1);
        *normal = {(X.z - k->mover.z) << 16, 0, (k->mover.x - w) << 16};
    }
}

int32_t choosedive(PlayerContext* k, const PitchVector* p, int32_t t)
{
    KeeperPlans& plan = plansof(k);
    const int m = pointside(k, p);
    const int32_t d = reactiondelay(k);
    plan.reaction = d;
    PitchVector v;
    velocityat(t, &v);
    const int canhandle = barred(k) || !inarea(k, p) ? 0 : 1;
    const int32_t vtotal = (std::abs(v.x) + std::abs(v.y) + std::abs(v.z)) >> 16;
    const PitchVector at = here(k);
    const DiveRow* rows = keeperdiverows();
    for (int32_t w = 16; w <= 160; w += 16) {
        const int32_t margin = w / 2 + 16;
        int32_t best = -1, bestcost = 0;
        for (int i = 0; i < DIVEROWCOUNT; i++) {
            const DiveRow& r = rows[i];
            if (r.saveframes < 0 || r.handheight < 0)
                continue;
            if (r.lowsave == canhandle)
                continue;
            if (std::abs(r.handheight - p->y) > margin)
                continue;
            if (r.standsave && t < r.saveframes)
                continue;
            const bool parry = r.savekind == 1 || r.savekind == 3 || r.savekind == 4;
            if (parry && vtotal < 5)
                continue;
            if (plan.cell > 0 && (savecell(plan.cell) == 0 || savecell(r.cells33[0]) == 0) &&
                r.cells33[0] != plan.cell && r.cells33[1] != plan.cell)
                continue;
            const int32_t anim = m == 1 ? r.anim : r.mirroranim;
            PitchVector S;
            contactstartpoint(k, anim, p, v.x, v.z, nullptr, &S);
            if (!parry) {
                PitchVector e;
                if (contactendpoint(anim, &S, p, &e) && !inarea(k, &e) && !isinsidegoal(sideof(k), &e))
                    continue;
            }
            int32_t M = 0, run = 0;
            const int32_t toS = dist(&at, &S);
            if (S.x != at.x || S.z != at.z) {
                run = rundistance(&k->mover, std::max(0, t - r.saveframes - d), k->mover.sprintspeed,
                                  heading(&at, &S), 1, 0);
                if (r.standsave)
                    run -= 48;
                M = std::max(0, toS - run);
            }
            const int32_t N = std::max(0, dist(&S, p) - dist(&at, p));
            int32_t E = 0;
            if (M > 0 && (at.x != p->x || at.z != p->z)) {
                PitchVector X;
                calcpointahead(&at, &X, run, heading(&at, &S));
                if (X.x != S.x || X.z != S.z) {
                    E = std::abs((((heading(&S, p) - heading(&X, p)) + 512) & 1023) - 512);
                }
            }
            const int32_t cost = M + (N >> 1) + 3 * E + (r.reach >> 1);
            if (best < 0 || cost < bestcost) {
                best = i;
                bestcost = cost;
            }
        }
        if (best >= 0) {
            cutat(t - rows[best].saveframes);
            return rows[best].state;
        }
    }
    return -1;
}

int plansave(PlayerContext* k, int32_t* state)
{
    KeeperPlans& plan = plansof(k);
    if (aiball.holder)
        return 0;
    if (plan.cell < 0 && isgoingout(k))
        return 0;
    const PitchVector at = here(k);
    if (!inarea(k, &at) || !isshotongoal(k))
        return 0;
    KeeperPointPlan& ip = plan.intercept;
    PitchVector p;
    int32_t t;
    if ((current(ip) && !plan.nosave) || aiball.carrier == k) {
        if (!ip.valid)
            return 0;
        p = ip.point;
        t = ip.deadline - now();
    } else {
        PitchVector origin, normal;
        saveplane(k, &origin, &normal);
        int32_t side = 0;
        uint32_t extra = 0;
        if (!aipathplanestart(&origin, &normal) || !aipathplanenext(&p, &side, &t, &extra))
            return refuse(0, [&] { ip = {aiball.launchcount, now(), {}, nullptr, now(), 0}; });
        if (!(t < 1 || beforewoodwork(t)))
            return refuse(t, [&] { ip = {aiball.launchcount, now(), {}, nullptr, now(), 0}; });
        ip = {aiball.launchcount, now() + t, p, nullptr, now(), 1};
        plan.nosave = 0;
    }
    const int side = sideof(k);
    const int32_t fromline = std::abs(matchstate.pitch.goallines[side] - p.z);
    if (fromline >= 49 && p.y >= (barred(k) ? 143 : 171)) {
        plan.nosave = 1;
        return 0;
    }
    if (!inarea(k, &p) && !isinsidegoal(side, &p))
        return 0;
    const int32_t s = choosedive(k, &p, t);
    if (s < 0)
        return 0;
    PitchVector rp;
    int32_t rt;
    if (!barred(k) && planrush(k, &rp, &rt))
        return 0;
    plan.divestate = s;
    *state = s;
    return 1;
}

int plandivestart(PlayerContext* k, int32_t state, PitchVector* start, int32_t* time, PitchVector* point,
                  int32_t* anim)
{
    const DiveRow* r = keeperdiverow(state);
    if (!r)
        return 0;
    KeeperPlans& plan = plansof(k);
    PitchVector p = aiball.position;
    int32_t t = 0;
    PitchVector rp;
    int32_t rt;
    if (current(plan.intercept) && plan.intercept.valid && !planrush(k, &rp, &rt)) {
        p = plan.intercept.point;
        t = plan.intercept.deadline - now();
    }
    int32_t a;
    if (plan.cell <= 0)
        a = pointside(k, &p) == 1 ? r->anim : r->mirroranim;
    else
        a = savecell(plan.cell) != 0 ? r->mirroranim : r->anim;
    cutat(t - r->saveframes);
    PitchVector v;
    velocityat(t, &v);
    contactstartpoint(k, a, &p, v.x, v.z, nullptr, start);
    *time = t - r->saveframes;
    *point = p;
    *anim = a;
    return 1;
}

int planrush(PlayerContext* k, PitchVector* point, int32_t* time)
{
    KeeperPlans& plan = plansof(k);
    KeeperRushPlan& rp = plan.rush;
    const int side = sideof(k);
    const int half = k->mover.z >= 0 ? 1 : 0;
    if (aiball.holder || half != side || barred(k)) {
        plan.norush = 1;
        return 0;
    }
    PlayerContext* o = chooseopponent(k->team ? k->team->other : nullptr);
    if (current(rp.plan) && !plan.norush && (rp.plan.deadline - now() < 6 || o == rp.plan.ballplayer)) {
        *point = rp.plan.point;
        *time = rp.plan.deadline - now();
        return 1;
    }
    if (now() - rp.plan.evaltick < 7 && rp.plan.evaltick != 0)
        return 0;
    const bool otherhalf = side ? aiball.landingpoint.z < 1 : aiball.landingpoint.z >= 0;
    if (otherhalf) {
        plan.norush = 1;
        return 0;
    }
    PitchVector m;
    int32_t t = 0;
    if (!findmeeting(k, 32, o, 16, &t, &m)) {
        plan.norush = 1;
        return 0;
    }
    if (k->state == 647 && current(rp.plan)) {
        *point = rp.plan.point;
        *time = rp.plan.deadline - now();
        rp.plan.evaltick = now();
        return rp.anim == 215 ? 1 : 0;
    }
    rp.plan.evaltick = now();
    const int32_t anim = rushanim(o, &m, t);
    const bool early = anim == 215;
    if ((o && !opponentnear(o, &m, t, 960)) || !rushendsinarea(k, anim, &m, early) || !beforewoodwork(t) ||
        !inarea(k, &m)) {
        plan.norush = 1;
        return 0;
    }
    rp.plan.serial = aiball.launchcount;
    rp.plan.point = m;
    rp.plan.deadline = now() + t;
    rp.plan.ballplayer = o;
    rp.plan.valid = 1;
    rp.anim = anim;
    rp.meetearly = early ? 1 : 0;
    if (early)
        rp.from = here(k);
    int32_t d, h;
    const int32_t contact = std::max(0, probeanim(anim, 0, ANIMTIME_STRIKE, 0, 1, &d, &h));
    cutat(t - contact);
    plan.norush = 0;
    *point = m;
    *time = t;
    return 1;
}

int plancross(PlayerContext* k, PitchVector* point, int32_t* time)
{
    KeeperPlans& plan = plansof(k);
    KeeperPointPlan& cp = plan.cross;
    MatchTeamBlock* team = k->team;
    if (!team)
        return 0;
    const bool receiver = team->receiver == k;
    if (stampahead(STAMP_GOAL) && !(receiver || barred(k) || k->state == 645))
        return 0;
    PlayerContext* o = chooseopponent(team->other);
    if (aiball.holder || (o && challengecheck(k, o))) {
        releaseplayerslots(k);
        return 0;
    }
    const bool ground = aiball.position.y == 0 && aiball.velocity.y <= 0;
    if (!stampahead(STAMP_GOALAREA) && !ground)
        return 0;
    if (isgoingout(k)) {
        releaseplayerslots(k);
        return 0;
    }
    auto reuse = [&] {
        *point = cp.point;
        *time = cp.deadline - now();
        if (*time < -15) {
            *point = aiball.position;
            *time = k->mover.toball.distance < 9 ? 1 : 60;
        }
        return 1;
    };
    if (current(cp) && (cp.deadline - now() < 6 || o == cp.ballplayer))
        return reuse();
    if (now() - cp.evaltick < 7 && cp.evaltick != 0)
        return 0;
    const int side = sideof(k);
    const bool otherhalf = side ? aiball.landingpoint.z < 1 : aiball.landingpoint.z >= 0;
    if (otherhalf) {
        releaseplayerslots(k);
        return 0;
    }
    cp.evaltick = now();
    PitchVector x;
    int32_t t = 0;
    int found = findmeeting(k, 16000, o, 114, &t, &x);
    if (found && !receiver) {
        PitchVector x2;
        int32_t t2;
        found = findmeeting(k, 16000, team->inpossession, 114, &t2, &x2);
    }
    if (k->state == 645 && current(cp))
        return reuse();
    if (found && isonpitch(&x) && !isinsidegoal(side, &x) && beforewoodwork(t)) {
        cp.serial = aiball.launchcount;
        cp.point = x;
        cp.deadline = now() + t;
        cp.ballplayer = o;
        cp.valid = 1;
        const int32_t anim = rushanim(o, &x, t);
        if (!inarea(k, &x) || barred(k) || !rushendsinarea(k, anim, &x, anim == 215) ||
            (o && !opponentnear(o, &x, t, 960))) {
            *point = x;
            *time = t;
            return 1;
        }
        return 0;
    }
    releaseplayerslots(k);
    return 0;
}

namespace {

// Whether every catch row refuses this step and keeps no refusal, so that
// asking them is no use: with no height to catch the ball at (on the ground,
// never lifted) or a ball he may not handle, each row refuses at once, and a
// ball still moving with no rest ahead has the refusal asked again next step.
// Only on a flight no row has a plan for (a kept plan answers first), and
// only when the motion test simulates nothing (the ring holds the next tick
// or the ball's velocity answers), so skipping the rows changes nothing.
bool catchrowsidle(const PlayerContext* k, const KeeperPlans& plan)
{
    const BallRecord& b = aiball;
    for (const KeeperCatchPlan& c : plan.catches)
        if (c.serial == b.launchcount)
            return false;
    if (std::max(b.apexheight, b.position.y) != 0 && !barred(k))
        return false;
    const bool still = b.velocity.x == 0 && b.velocity.y == 0 && b.velocity.z == 0;
    if (still && b.flight.count < 1)
        return false;
    return ballmoving() && !stampahead(STAMP_REST);
}

}  // namespace

int catchplansopen(PlayerContext* k)
{
    if (!k->team)
        return 0;
    KeeperPlans& plan = plansof(k);
    if (plan.replan)
        for (KeeperCatchPlan& c : plan.catches)
            c.used = 1;
    // A held ball first: for a held ball the going-out test says no at once
    // anyway.
    return aiball.holder || isgoingout(k) || catchrowsidle(k, plan) ? 0 : 1;
}

int plancatch(PlayerContext* k, int32_t state, PitchVector* start, PitchVector* point, int32_t* time)
{
    const CatchRow* R = keepercatchrow(state);
    if (!R || !catchplansopen(k))
        return 0;
    return plancatchrow(k, state, start, point, time);
}

namespace {

// contactstartpoint's start for a catch animation, a crossing point and the
// ball's velocity there, reused from the row's plan while all of them and
// the animation's record and motion are as they were. An animation without
// motion of its own is probed every time: its fallback is the runner's to
// count.
void catchstart(const PlayerContext* k, KeeperCatchStart& kept, int32_t anim, const PitchVector& c,
                const PitchVector& v, PitchVector* out)
{
    if ((v.x == 0 && v.z == 0) || !isanimavailable(anim)) {
        contactstartpoint(k, anim, &c, v.x, v.z, nullptr, out);
        return;
    }
    const PlayerAnim* a = getanim(anim);
    const void* data = a->motion ? a->motion->data : nullptr;
    const int32_t turn = (matchstate.optionflags & MATCHOPT_KEEPERTURN) ? 1 : 0;
    if (kept.anim == a && kept.data == data && kept.heading == a->heading && kept.turn == turn &&
        kept.point.x == c.x && kept.point.y == c.y && kept.point.z == c.z && kept.vx == v.x && kept.vz == v.z) {
        *out = kept.start;
        return;
    }
    contactstartpoint(k, anim, &c, v.x, v.z, nullptr, out);
    kept = {a, data, a->heading, turn, c, v.x, v.z, *out};
}

}  // namespace

int plancatchrow(PlayerContext* k, int32_t state, PitchVector* start, PitchVector* point, int32_t* time)
{
    const CatchRow* R = keepercatchrow(state);
    if (!R)
        return 0;
    KeeperPlans& plan = plansof(k);
    KeeperCatchPlan& cp = plan.catches[state - KEEPER_FIRSTCATCH];
    PlayerContext* o = chooseopponent(k->team->other);
    const bool samflight = cp.serial == aiball.launchcount;
    if ((samflight && !cp.used && !(R->flags[0] && o != cp.ballplayer)) || (samflight && aiball.carrier == k)) {
        *start = cp.start;
        *point = cp.contact;
        *time = cp.deadline - now();
        return cp.valid;
    }
    int32_t t = 0;
    auto store = [&] {
        cp.valid = 0;
        cp.used = 0;
        cp.serial = aiball.launchcount;
        plan.replan = 0;
    };
    if (R->saveframes < 0 || R->handheight < 0)
        return refuse(t, store);
    const int32_t h = std::max(aiball.apexheight, aiball.position.y);
    if (h == 0 || barred(k))
        return refuse(t, store);
    PitchVector c;
    int started = 0, rising = 0;
    if (!keptcrossing(cp.crossing, R->handheight, &c, &t, &started, &rising)) {
        if (!started && aiball.position.y >= R->handheight)
            return 0;
        // A path that never crosses the height needs no second look: the
        // walk would end where this one did, with the search where it is.
        if (started && rising && aipathheightstart(R->handheight)) {
            // A rising crossing with nothing after it: no catch this flight.
            PitchVector q;
            int32_t tq;
            uint32_t e;
            if (aipathheightnext(&q, &tq, &e) && !(e & PATH_DESCENDING))
                return 0;
        }
        return refuse(t, store);
    }
    PitchVector v;
    velocityat(t, &v);
    const int side = sideof(k);
    const PitchVector gc = goalcentre(side);
    const PitchVector at = here(k);
    PitchVector S;
    if (R->flags[2])
        calcpointbehind(&c, &S, R->reach, heading(&gc, &c));
    else
        catchstart(k, cp.kept, R->anim, c, v, &S);
    S.y = 0;
    const int32_t e = catcherror(k);
    auto reachable = [&](const PitchVector& s, int32_t speed) {
        if (s.x == at.x && s.z == at.z)
            return true;
        return dist(&at, &s) < rundistance(&k->mover, t - R->saveframes, speed, heading(&at, &s), 1, 1) - e;
    };
    bool ok = reachable(S, k->mover.runspeed);
    if (!ok && !R->flags[2] && v.y < 0 && 2 * (std::abs(v.x) + std::abs(v.z)) < std::abs(v.y)) {
        contactstartpoint(k, R->anim, &c, 0, 0, nullptr, &S);
        ok = reachable(S, k->mover.sprintspeed);
    }
    if (!ok)
        return refuse(t, store);
    if (R->flags[0]) {
        const PitchVector& pp = aiball.placepoint;
        const bool skip = isingoalareaofend(side, &c) && dist(&c, &pp) + 96 < dist(&gc, &pp) &&
                          std::abs(pp.x) > matchstate.pitch.penaltyareahalfwidth && std::abs(pp.z) < 864;
        if (!skip && o) {
            const PitchVector op = here(o);
            if ((op.x == c.x && op.z == c.z) || opponentnear(o, &c, t, 400))
                return refuse(t, store);
        }
    }
    const int32_t fromline = matchstate.pitch.halflength - std::abs(c.z);
    if (fromline < R->windowlow || fromline > R->windowhigh || !inarea(k, &c))
        return refuse(t, store);
    if (!R->flags[1]) {
        PitchVector end;
        if (contactendpoint(R->anim, &S, &c, &end) && !inarea(k, &end))
            return refuse(t, store);
    }
    if (t >= 1 && !beforewoodwork(t))
        return refuse(t, store);
    cp.deadline = now() + t - R->saveframes;
    cp.contact = c;
    cp.serial = aiball.launchcount;
    cp.start = S;
    cp.valid = 1;
    cp.used = 0;
    cp.ballplayer = o;
    cutat(cp.deadline - now());
    plan.replan = 0;
    *start = S;
    *point = c;
    *time = cp.deadline - now();
    return 1;
}

int planparry(PlayerContext* k, PitchVector* point, int32_t* time)
{
    KeeperPlans& plan = plansof(k);
    KeeperPointPlan& bp = plan.block;
    if (current(bp) && !plan.blockstale) {
        *point = bp.point;
        *time = bp.deadline - now();
        return bp.valid;
    }
    if (aiball.holder || barred(k) || isgoingout(k))
        return 0;
    const BlockRow* R = keeperblockrow();
    int32_t t = 0;
    auto store = [&] {
        bp = {aiball.launchcount, now(), {}, nullptr, now(), 0};
        plan.blockstale = 0;
    };
    PitchVector c;
    int started = 0;
    if (R->saveframes >= 0 && isshotongoal(k) && descendingcrossing(R->handheight, &c, &t, &started)) {
        const int side = sideof(k);
        const PitchVector gc = goalcentre(side);
        const PitchVector at = here(k);
        if (ingoalmouthzone(side, &c) && dist(&gc, &c) <= dist(&gc, &at) &&
            std::abs(c.z) <= matchstate.pitch.halflength && (t < 1 || beforewoodwork(t))) {
            bp = {aiball.launchcount, now() + t, c, nullptr, now(), 1};
            plan.blockstale = 0;
            cutat(t - R->saveframes);
            *point = c;
            *time = t;
            return 1;
        }
    }
    return refuse(t, store);
}

namespace {

// The touch and its save, for a keeper within the body's reach. Kept out of
// line: the caller's test of the reach then costs no saved registers.
[[gnu::noinline]] void bodycheckinreach(PlayerContext* k)
{
    MatchState& m = matchstate;
    BallRecord& b = aiball;
    if (m.restartkind != RESTART_INPLAY || !k->team)
        return;
    if (b.holder == k && (b.flags & BALL_INHANDS))
        return;
    KeeperPlans& plan = plansof(k);
    if (plan.saveserial == b.launchcount && plan.saveflag)
        return;
    const PlayerContext* last = b.holder ? b.holder : b.prevholder ? b.prevholder : b.owner;
    const bool dangerous = last && last->team != k->team && stampahead(STAMP_GOAL);
    aitakeball(k, 1);
    if (dangerous && !stampahead(STAMP_GOAL) && m.periodkind != PERIOD_SHOOTOUT && !(b.flags & BALL_SAVED)) {
        const int team = k->team->teamindex ? 1 : 0;
        m.teamrecords[1 - team].shotsontarget++;
        m.teamrecords[team].keepertakes++;
        plan.saveserial = b.launchcount;
        plan.saveflag = 1;
        airaiseevent(18);
    }
}

}  // namespace

void keeperbodycheck(PlayerContext* k)
{
    // Out of the body's reach the touch test says no, and with no touch no
    // save is counted: most ticks, for both keepers, end here.
    if (k->mover.toball.distance <= TOUCH_NEAR)
        bodycheckinreach(k);
}

void keeperlost(PlayerContext* k)
{
    MatchTeamBlock* t = k->team;
    if (!t)
        return;
    if (k->control && t->receiver != k)
        chooseplayertocontrol(k);
    if (!t->setpieceholders[0] && k->matchrec)
        k->mover.basespeed = aispeedtable(SPEEDTABLE_KEEPER)[std::clamp<int>(k->matchrec->skills[SKILL_PACE], 0, 19)];
    t->setpieceholders[0] = k;
}

void keeperrecover(PlayerContext* k)
{
    MatchTeamBlock* t = k->team;
    if (!t)
        return;
    if (t->humans)
        takecontrol(k, nullptr);
    if (t->setpieceholders[0] == k) {
        refreshmoveparams(k);
        t->setpieceholders[0] = nullptr;
    }
    if (aiball.holder == k)
        aisetballholder(k, 0);
}

void keeperresetposition(PlayerContext* k)
{
    // After a stoppage he starts from where he stands, with no plan left over
    // from the flight before.
    KeeperPlans& plan = plansof(k);
    plan.divestate = -1;
    plan.nosave = plan.norush = 0;
    plan.blockstale = 1;
    plan.replan = 1;
    const PitchVector at = here(k);
    settarget(&k->mover, &at);
}

void passcontroltonearest(PlayerContext* k)
{
    if (!k->control || !k->team)
        return;
    int32_t d = 0;
    PlayerContext* to = aifindnearest(&aiball.restartspot, &d, k->team, k->position);
    if (to && to != k)
        passcontrol(k, to);
}

void clampholdpoint(const PlayerContext* k, PitchVector* p)
{
    const PitchGeometry& g = matchstate.pitch;
    const int32_t xlim = g.penaltyareahalfwidth - 144;
    p->x = std::clamp(p->x, -xlim, xlim);
    const int32_t line = g.goallines[sideof(k)];
    const int32_t area = g.halflength - g.goalareadepth;
    if (sideof(k))
        p->z = std::clamp(p->z, area + 48, line - 48);
    else
        p->z = std::clamp(p->z, line + 48, -area - 48);
}

int32_t randomgoalkicktarget(const PlayerContext* k, PitchVector* out)
{
    const PitchGeometry& g = matchstate.pitch;
    const int32_t span = std::max(1, (g.pitchwidth / 3) >> 3);
    int32_t x = static_cast<int32_t>(airandom() % static_cast<uint32_t>(span));
    if (airandom() & 1)
        x = -x;
    const int32_t half = std::max(1, g.halflength);
    int32_t z = half + static_cast<int32_t>(airandom() % static_cast<uint32_t>(half));
    z = std::max(z, g.pitchlength / 3);
    if (sideof(k))
        z = -z;
    *out = {x, 0, z};
    const PitchVector at = here(k);
    return dist(&at, out);
}

void updatekeeper(PlayerContext* k)
{
    MatchState& m = matchstate;
    m.currentplayer = k;
    MoverRecord& mv = k->mover;
    const int autospeed = (k->flags & PFLAG_AUTOSPEED) ? 1 : 0;
    if (autospeed)
        mv.runspeed = mv.basespeed;
    k->obstacle = moveplayer(k, autospeed, &mv, (k->flags & PFLAG_AUTOFACE) ? 1 : 0,
                             m.periodkind == PERIOD_SHOOTOUT ? 1 : 0);
    mv.moveflags = 0;
    k->motion.showflags = 0;
    if (k->handler)
        k->handler(k);
    if (k->team)
        k->team->teamflags = (k->team->teamflags & ~1u) | (k->state == KEEPER_SMOTHERSTATE ? 1u : 0u);

    const bool dive = k->state >= KEEPER_FIRSTDIVE && k->state <= KEEPER_LASTDIVE;
    uint32_t add = 0;
    if (aiball.holder == k) {
        if (aiball.flags & BALL_INHANDS) {
            add = 0x08010040;
            m.possessionticks += m.simticks;
        }
    } else if ((m.restartkind == RESTART_INPLAY && mv.toball.distance <= 1920 && k->state != 645) ||
               (k->state == 643 && k->statearg == 2) || dive) {
        add = 0x40000;
    }
    if (!dive && k->team)
        plansof(k).diveflags[0] = plansof(k).diveflags[1] = 0;
    mv.moveflags |= add | MOVEFLAG_NOTURNANIM2;
    k->motion.showflags = static_cast<int32_t>(mv.moveflags >> 16);
    if (aiball.holder == k && aiball.carrier == k) {
        PitchVector point;
        gettrackedpoint(&k->motion, &point);
        aisetdribblepoint(&point);
    }
}
