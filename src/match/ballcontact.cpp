// The contact pass of each simulated tick: height crossings, the ground, the
// goal frame and nets, the lines, the stadium and the areas (see ball.h).
//
// The goal tests work on the goal at the end the tick ends at, mirrored into
// the quadrant of positive x and z: the posts and nets there are the same at
// all four corners, so one set of tests serves, and results are mirrored back.
#include <algorithm>

#include "match/ball.h"
#include "match/matchservices.h"

#include "lib/core/maths.h"
#include "match/matchstate.h"
#include "match/playerctx.h"
#include "match/teamblock.h"
#include "match/matchsnapshot.h"

int32_t NETDEPTH[4];
MATCH_SNAPSHOT_STATE(NETDEPTH);

namespace {

using namespace ballword;

GoalCollisionHook boardhook = nullptr;
uint32_t prevflags = 0;   // the flags of the previous simulated entry
MATCH_SNAPSHOT_STATE(boardhook);
MATCH_SNAPSHOT_STATE(prevflags);

constexpr int32_t ONE = FX_ONE;
constexpr int32_t NOCONTACT = 65537;


// The goal's measures (16.16) for the current pitch and ball.
struct Goal {
    int32_t L;        // goal line
    int32_t G;        // goal half width
    int32_t p, b, H, r;
    int32_t postx, postz;      // post axis
    int32_t bary;              // crossbar axis height (ball bottom)
    int32_t postradius, barradius;   // whole units
    int32_t sidein, sideout;   // side nets
    int32_t roofin, roofout;   // roof
};

Goal goal()
{
    const PitchGeometry& g = matchstate.pitch;
    const int32_t r = aiball.radius;
    Goal k;
    k.L = fx(g.halflength);
    k.G = fx(g.goalhalfwidth);
    k.p = fx(g.postthickness);
    k.b = fx(g.barthickness);
    k.H = fx(g.goalheight);
    k.r = fx(r);
    k.postx = k.G + k.p / 2;
    k.postz = k.L - k.p / 2;
    k.bary = k.H + k.b / 2 - k.r;
    k.postradius = g.postthickness / 2 + r;
    k.barradius = g.barthickness / 2 + r;
    k.sidein = k.G + k.p / 2 - k.r;
    k.sideout = k.G + k.p / 2 + k.r;
    k.roofin = k.H + k.b / 2 - 2 * k.r;
    k.roofout = k.H + k.b / 2;
    return k;
}

PitchVector lerp(const PitchVector& q, const PitchVector& p, int32_t t)
{
    return {wadd(q.x, fxmul(t, wsub(p.x, q.x))), wadd(q.y, fxmul(t, wsub(p.y, q.y))),
            wadd(q.z, fxmul(t, wsub(p.z, q.z)))};
}

// Fraction of the segment q..p at which one coordinate reaches a plane; -1
// when the segment does not move along it or does not reach it.
int32_t planefraction(int32_t plane, int32_t q, int32_t p)
{
    if (p == q)
        return -1;
    const int32_t t = fxdiv(wsub(plane, q), wsub(p, q));
    return t >= 0 && t <= ONE ? t : -1;
}

// The depth of a sloping back net at a height: the line from (0, bottom) to
// (top height, top depth).
int32_t lineslope(int32_t y, int32_t bottom, int32_t topy, int32_t top)
{
    return wadd(bottom, fxmul(fxdiv(wsub(top, bottom), topy), y));
}

// Where a segment crosses a sloping back net (16.16 fraction), -1 none.
int32_t backfraction(const PitchVector& q, const PitchVector& p, int32_t bottom, int32_t topy, int32_t top)
{
    const int32_t fq = wsub(q.z, lineslope(q.y, bottom, topy, top));
    const int32_t fp = wsub(p.z, lineslope(p.y, bottom, topy, top));
    if (fq == fp)
        return -1;
    if ((fq < 0 && fp < 0) || (fq > 0 && fp > 0))
        return -1;
    return fxdiv(fq, wsub(fq, fp));
}

// The contest of one tick: the earliest contact wins.
struct Contest {
    int32_t best = NOCONTACT;
    int kind = 0;
    void offer(int32_t t, int k)
    {
        if (t >= 0 && t < best) {
            best = t;
            kind = k;
        }
    }
};

// Mirrors a point or velocity into the positive quadrant and back.
struct Mirror {
    int32_t sx, sz;
    PitchVector operator()(const PitchVector& v) const { return {v.x * sx, v.y, v.z * sz}; }
};

void setstamp(BallFlight* f, int which)
{
    if (f->stamps[which] == -1)
        f->stamps[which] = static_cast<int16_t>(f->step);
}

// A post or bar rebound in one plane: the new direction mirrors the way back
// about the normal at the contact point; half the speed in that plane.
void rebound(int32_t& va, int32_t& vb, int32_t ka, int32_t kb, int32_t ca, int32_t cb, int32_t qa, int32_t qb,
             int32_t pa, int32_t pb)
{
    const int32_t n = fixatan2(wsub(ka, ca), wsub(kb, cb));
    const int32_t a = fixatan2(wsub(qa, pa), wsub(qb, pb));
    const int32_t dir = 2 * n - a;
    const int32_t s = fxsqrt(static_cast<uint32_t>(wadd(fxmul(va, va), fxmul(vb, vb)))) / 2;
    va = fxmul(s, fixsin(dir));
    vb = fxmul(s, fixcos(dir));
}

void goaltest(BallRecord* ball, BallFlight* f, PathEntry* e, int end);

// A rest point's depth kept between the goal line and the inner bottom of
// the back net, else 2.0 inside the nearer of them.
int32_t keepdepth(int32_t z, const Goal& k)
{
    if (z >= k.L && z <= NETDEPTH[NET_INNERBOTTOM])
        return z;
    return z < k.L ? k.L + 2 * ONE : NETDEPTH[NET_INNERBOTTOM] - 2 * ONE;
}

void resolve(BallRecord* ball, BallFlight* f, PathEntry* e, const Contest& c, const Goal& k, const Mirror& mir,
             const PitchVector& Q, const PitchVector& P)
{
    const PitchVector K = lerp(Q, P, c.best);
    const PitchVector Km = mir(K), Qm = mir(Q), Pm = mir(P);
    PitchVector vm = mir(f->simvelocity);
    const int end = P.z > 0 ? 1 : 0;
    f->simposition = K;
    switch (c.kind) {
    case 1:
        e->flags |= PATH_POST;
        setstamp(f, STAMP_WOODWORK);
        rebound(vm.x, vm.z, Km.x, Km.z, k.postx, k.postz, Qm.x, Qm.z, Pm.x, Pm.z);
        vm.y /= 2;
        f->simvelocity = mir(vm);
        return;
    case 2:
        e->flags |= PATH_BAR;
        setstamp(f, STAMP_WOODWORK);
        rebound(vm.y, vm.z, Km.y, Km.z, k.bary, k.postz, Qm.y, Qm.z, Pm.y, Pm.z);
        vm.x = fxmul(vm.x, 49152);
        f->simvelocity = mir(vm);
        return;
    default:
        break;
    }

    f->contactfrom = Q;
    f->contactstate = 2;
    const bool samesigns = mir.sx == mir.sz;
    PitchVector rest = {Km.x, 0, Km.z};
    switch (c.kind) {
    case 5:
        vm.y = 0;
        goaltest(ball, f, e, end);
        e->flags |= (1u << 16) | PATH_INGOAL;
        f->netpart = 1;
        break;
    case 6:
        if (absi(P.z) < NETDEPTH[NET_INNERBOTTOM] && absi(Q.z) < NETDEPTH[NET_INNERBOTTOM])
            goaltest(ball, f, e, end);
        e->flags |= (samesigns ? 1u << 18 : 1u << 17) | PATH_INGOAL;
        f->netpart = samesigns ? 3 : 2;
        rest.z = keepdepth(wadd(Km.z, fxmul(7 * ONE + ONE / 2, vm.z)), k);
        break;
    case 7: {
        goaltest(ball, f, e, end);
        e->flags |= (1u << 19) | PATH_INGOAL;
        f->netpart = 4;
        const int32_t x = wadd(Km.x, 5 * vm.x);
        if (absi(x) <= k.sidein)
            rest.x = x;
        else
            rest.x = vm.x < 0 ? -(k.sidein - 16 * ONE) : k.sidein - 16 * ONE;
        break;
    }
    case 8:
        e->flags |= (1u << 20) | PATH_INGOAL;
        f->netpart = 5;
        rest = {Km.x, wsub(Km.y, 6 * ONE), Km.z};
        break;
    case 9:
        e->flags |= (samesigns ? 1u << 22 : 1u << 21) | PATH_INGOAL;
        f->netpart = samesigns ? 7 : 6;
        rest = {Km.x, Km.y, keepdepth(wadd(Km.z, fxmul(7 * ONE + ONE / 2, vm.z)), k)};
        break;
    case 10:
        e->flags |= (1u << 23) | PATH_INGOAL;
        f->netpart = 8;
        rest = {Km.x, Km.y, NETDEPTH[NET_OUTERBOTTOM]};
        break;
    default:
        break;
    }
    f->simvelocity = mir(vm);
    f->restpoint = mir(rest);
    ball->landingpoint = {f->restpoint.x >> 16, f->restpoint.y >> 16, f->restpoint.z >> 16};
    if (c.kind <= 7)
        aiballnetrestrain(f);
}

void goaltest(BallRecord* ball, BallFlight* f, PathEntry* e, int end)
{
    const int32_t step = f->step;
    if (f->stamps[STAMP_GOAL] != -1)
        return;
    if (f->stamps[STAMP_NETHOOK] != -1 && f->stamps[STAMP_NETHOOK] <= step)
        return;
    if (f->stamps[STAMP_OUT] != -1 && f->stamps[STAMP_OUT] < step - 9)
        return;
    e->flags |= PATH_OUT | PATH_GOAL;
    f->stamps[STAMP_GOAL] = static_cast<int16_t>(step);
    const PlayerContext* owner = ball->owner;
    if (owner && owner->team && owner->team->side != end) {
        ball->flags |= BALL_OWNSIDE;
        aiservices->cmtsetplayflag();
    }
}

// The least distance from the halfway line (16.16) a tick must end at or
// start from for any goal test to apply: the front of the posts, the goal
// line or the inner top of the back net, whichever is nearest to halfway.
int32_t goalreach()
{
    const PitchGeometry& g = matchstate.pitch;
    const int32_t L = fx(g.halflength);
    const int32_t front = L - (fx(g.postthickness) + fx(aiball.radius)) - 2 * ONE;
    return std::min({front, L, NETDEPTH[NET_INNERTOP]});
}

// The goal tests of a tick that ends or starts at goalreach() or beyond.
void goaltests(BallRecord* ball, BallFlight* f, PathEntry* e)
{
    const PitchVector P = f->simposition, Q = f->simprevious;
    const int32_t aPz = absi(P.z), aQz = absi(Q.z);
    const Goal k = goal();
    const Mirror mir = {P.x < 0 ? -1 : 1, P.z < 0 ? -1 : 1};
    const PitchVector Pm = mir(P), Qm = mir(Q);
    const int32_t aPx = absi(P.x), aQx = absi(Q.x);
    const int32_t N0 = NETDEPTH[NET_OUTERTOP], N1 = NETDEPTH[NET_INNERBOTTOM], N2 = NETDEPTH[NET_INNERTOP],
                  N3 = NETDEPTH[NET_OUTERBOTTOM];
    const int32_t two = 2 * ONE;
    Contest c;

    // The posts and the crossbar.
    if ((aPz >= k.L - (k.p + k.r) - two || aQz >= k.L - (k.p + k.r) - two) &&
        (aPz <= k.L + k.r + two || aQz <= k.L + k.r + two) &&
        (aPx <= k.G + k.p + k.r + two || aQx <= k.G + k.p + k.r + two)) {
        const bool between = aPx < k.G - k.r - two && aQx < k.G - k.r - two;
        if (!between && (P.y <= k.bary || Q.y <= k.bary))
            c.offer(aisegmentcircle(Qm.x, Qm.z, Pm.x, Pm.z, k.postx, k.postz, k.postradius), 1);
        if ((P.y >= k.H - k.r - two || Q.y >= k.H - k.r - two) &&
            (P.y <= k.H + k.b + k.r + two || Q.y <= k.H + k.b + k.r + two))
            c.offer(aisegmentcircle(Qm.y, Qm.z, Pm.y, Pm.z, k.bary, k.postz, k.barradius), 2);
    }

    // Inside the goal.
    if (aQx <= k.sidein + 32 * ONE && aQz <= N1 && Q.y <= k.roofin) {
        if (aPz >= N2 && (f->stamps[STAMP_GOAL] != -1 || matchstate.restartkind == 13 || aQz < k.L + k.r)) {
            const int32_t t = backfraction(Qm, Pm, N1, k.roofin, N2);
            if (t >= 0 && t < c.best) {
                const PitchVector K = lerp(Qm, Pm, t);
                if (absi(K.x) <= k.sidein && K.z >= N2 && K.z <= N1)
                    c.offer(t, 7);
            }
        }
        if (aPz >= k.L) {
            if (aPx >= k.sidein) {
                const int32_t t = planefraction(k.sidein, Qm.x, Pm.x);
                if (t >= 0 && t < c.best) {
                    const PitchVector K = lerp(Qm, Pm, t);
                    const int32_t y = K.y < 0 ? 0 : K.y;
                    if (K.z >= k.L && K.z <= lineslope(y, N1, k.roofin, N2) && K.y <= k.roofin)
                        c.offer(t, 6);
                }
            }
            if (P.y >= k.roofin) {
                const int32_t t = planefraction(k.roofin, Qm.y, Pm.y);
                if (t >= 0 && t < c.best) {
                    const PitchVector K = lerp(Qm, Pm, t);
                    if (absi(K.x) <= k.sidein && K.z >= k.L && K.z <= N2)
                        c.offer(t, 5);
                }
            }
            if (aPz > k.L + k.r && k.L + k.r >= aQz) {
                const int32_t t = planefraction(k.L + k.r, Qm.z, Pm.z);
                if (t >= 0) {
                    const PitchVector K = lerp(Qm, Pm, t);
                    if (K.y <= k.roofin && absi(K.x) <= k.sidein)
                        goaltest(ball, f, e, P.z > 0 ? 1 : 0);
                }
            }
        }
    }

    // Onto the goal from behind the line.
    if ((aPz >= k.L || aQz >= k.L) && (aPz <= N3 || aQz <= N3) && (aPx <= k.sideout || aQx <= k.sideout) &&
        (P.y <= k.roofout || Q.y <= k.roofout)) {
        if (aPz >= k.L && aPx <= k.sideout) {
            const int32_t t = planefraction(k.sideout, Qm.x, Pm.x);
            if (t >= 0 && t < c.best) {
                const PitchVector K = lerp(Qm, Pm, t);
                const int32_t y = K.y < 0 ? 0 : K.y;
                if (K.z >= k.L && K.z <= lineslope(y, N3, k.roofout, N0) + 8 * ONE && K.y <= k.roofout)
                    c.offer(t, 9);
            }
        }
        {
            const int32_t t = planefraction(k.roofout, Qm.y, Pm.y);
            if (t >= 0 && t < c.best) {
                const PitchVector K = lerp(Qm, Pm, t);
                if (absi(K.x) <= k.sideout && K.z >= k.L && K.z <= N0)
                    c.offer(t, 8);
            }
        }
        if (aPz <= N3) {
            const int32_t t = backfraction(Qm, Pm, N3, k.roofout, N0);
            if (t >= 0 && t < c.best) {
                const PitchVector K = lerp(Qm, Pm, t);
                if (absi(K.x) <= k.sideout && K.z >= N0 && K.z <= N3)
                    c.offer(t, 10);
            }
        }
    }

    if (c.kind != 0)
        resolve(ball, f, e, c, k, mir, Q, P);
}

void crossing(BallRecord* ball, BallFlight* f, PathEntry* e, int32_t height, uint32_t bit, int16_t& count,
              int16_t* steps, PitchVector& point, int32_t& step)
{
    const PitchVector& P = f->simposition;
    const PitchVector& Q = f->simprevious;
    const int32_t h = fx(height);
    if (!((Q.y < h && h <= P.y) || (P.y <= h && h < Q.y)))
        return;
    e->flags |= bit;
    if (count < 8) {
        steps[count++] = static_cast<int16_t>(f->step);
        if (count <= 2 && Q.y > P.y) {
            point = {P.x >> 16, P.y >> 16, P.z >> 16};
            step = f->step;
        }
    }
    (void)ball;
}

// The panel of the net a held ball lies against, tested from a point 16.0
// on the near side of it: whether the ball still lies on or beyond it.
bool stillheld(const BallFlight* f)
{
    const Goal k = goal();
    const PitchVector& P = f->simposition;
    const Mirror mir = {P.x < 0 ? -1 : 1, P.z < 0 ? -1 : 1};
    const PitchVector Pm = mir(P);
    PitchVector T = Pm;
    const int32_t d = 16 * ONE;
    switch (f->netpart) {
    case 1: T.y = k.roofin - d; return planefraction(k.roofin, T.y, Pm.y) >= 0;
    case 2:
    case 3: T.x = k.sidein - d; return planefraction(k.sidein, T.x, Pm.x) >= 0;
    case 4:
        if (Pm.z >= NETDEPTH[NET_INNERBOTTOM] + d)
            return true;
        T.z = NETDEPTH[NET_INNERTOP] - d;
        return backfraction(T, Pm, NETDEPTH[NET_INNERBOTTOM], k.roofin, NETDEPTH[NET_INNERTOP]) >= 0;
    case 5: T.y = k.roofout + d; return planefraction(k.roofout, T.y, Pm.y) >= 0;
    case 6:
    case 7: T.x = k.sideout + d; return planefraction(k.sideout, T.x, Pm.x) >= 0;
    case 8:
        T.z = NETDEPTH[NET_OUTERBOTTOM] + d;
        return backfraction(T, Pm, NETDEPTH[NET_OUTERBOTTOM], k.roofout, NETDEPTH[NET_OUTERTOP]) >= 0;
    default: return false;
    }
}

bool outward(int32_t v, int32_t position) { return v != 0 && (v > 0) == (position > 0); }

} // namespace

int32_t aisegmentcircle(int32_t qa, int32_t qb, int32_t pa, int32_t pb, int32_t ca, int32_t cb, int32_t radius)
{
    const int32_t da = wsub(pa, qa), db = wsub(pb, qb);
    const int32_t sa = wsub(ca, qa), sb = wsub(cb, qb);
    const int32_t A = wadd(fxmul(da, da), fxmul(db, db));
    // A ball that does not move along the plane meets nothing.
    if (A <= 0)
        return -1;
    const int32_t X = wsub(fxmul(da, sb), fxmul(db, sa));
    const int64_t xw = X >> 16;
    const int64_t disc = static_cast<int64_t>(A >> 16) * radius * radius - xw * xw;
    if (disc < 0)
        return -1;
    const uint32_t root = intsqrt(disc > 0xFFFFFFFFll ? 0xFFFFFFFFu : static_cast<uint32_t>(disc));
    const int32_t t = fxdiv(wsub(wadd(fxmul(da, sa), fxmul(db, sb)), static_cast<int32_t>(root << 16)), A);
    return t;
}

void aibuildnetshape()
{
    const PitchGeometry& g = matchstate.pitch;
    const int32_t L = fx(g.halflength);
    const int32_t r = fx(aiball.radius);
    const int32_t bottom = 152, top = 76;   // depths of the back net at the ground and at the roof
    int32_t ro = r, ri = r;
    if (bottom != top) {
        const int32_t theta = fixatan2(g.goalheight + g.barthickness / 2, bottom - top) / 2;
        int32_t s, c;
        fixsincos(theta, &s, &c);
        const int32_t t = fxdiv(s, c);
        ro = fxmul(r, t);
        ri = fxdiv(r, t);
    }
    NETDEPTH[NET_INNERBOTTOM] = L + fx(bottom) - ri;
    NETDEPTH[NET_OUTERBOTTOM] = L + fx(bottom) + ro;
    NETDEPTH[NET_INNERTOP] = L + fx(top) - ro;
    NETDEPTH[NET_OUTERTOP] = L + fx(top) + ro;
}

void setgoalcollisionhook(GoalCollisionHook hook)
{
    boardhook = hook;
}

GoalCollisionHook getgoalcollisionhook()
{
    return boardhook;
}

void aiballcontacts(BallRecord* ball, BallFlight* f, PathEntry* e)
{
    PitchVector& P = f->simposition;
    const PitchVector Q = f->simprevious;
    PitchVector& v = f->simvelocity;
    const PitchGeometry& g = matchstate.pitch;

    // A tick that neither ends at the lower height nor starts above it
    // crosses neither: so every tick of a ball on the ground.
    if (P.y >= fx(85) || Q.y > fx(85)) {
        crossing(ball, f, e, 142, PATH_HIGHCROSS, f->highcrosscount, f->highcrosssteps, ball->highcrosspoint,
                 ball->highcrossstep);
        crossing(ball, f, e, 85, PATH_LOWCROSS, f->lowcrosscount, f->lowcrosssteps, ball->lowcrosspoint,
                 ball->lowcrossstep);
    }

    if (P.y < 0) {
        e->flags |= PATH_BOUNCE;
        P.y = 0;
        if (f->bouncecount < 12) {
            if (f->stamps[STAMP_BOUNCE] == -1) {
                f->stamps[STAMP_BOUNCE] = static_cast<int16_t>(f->step);
                if (!(ball->flags & BALL_NOLANDING)) {
                    ball->landingpoint = {P.x >> 16, 0, P.z >> 16};
                    ball->landingstep = f->step;
                    TargetVector range{};
                    calcdistance(&ball->position, &ball->landingpoint, &range);
                    ball->landingrange = {range.distance, range.dx, range.dz};
                }
            }
            f->bouncesteps[f->bouncecount++] = static_cast<int16_t>(f->step);
        }
        v.y = -fxmul(v.y, ball->restitution);
        v.x = fxmul(v.x, ball->retention);
        v.z = fxmul(v.z, ball->retention);
        if (v.y < 49152)
            v.y = 0;
    }

    // Most ticks of a flight are nowhere near either goal.
    if (f->contactstate == 2) {
        aiballnetrestrain(f);
    } else {
        const int32_t reach = goalreach();
        if (absi(P.z) >= reach || absi(Q.z) >= reach)
            goaltests(ball, f, e);
    }

    const int32_t r = ball->radius;
    if (absi(P.z) > fx(g.halflength + r) || absi(P.x) > fx(g.halfwidth + r)) {
        e->flags |= PATH_OUT;
        setstamp(f, STAMP_OUT);
    }

    if ((e->flags & PATH_OUT) && boardhook) {
        PitchVector n{};
        const int32_t d = boardhook(&Q, &P, &n);
        if (d >= 0 && d <= ONE) {
            aireflectvelocity(f, &n, 39321);
            P = lerp(Q, P, d);
            setstamp(f, STAMP_NETHOOK);
        }
    }

    // Beyond the boards' lines the ball is among the stands, where nothing
    // rolls on: once down there it stays until the restart fetches it. A
    // ball lofted over the boards used to roll on out of the ground.
    if ((e->flags & PATH_OUT) && P.y == 0 &&
        (absi(P.z) >= fx(g.halflength + BOARDS_BEYONDEND) || absi(P.x) >= fx(g.halfwidth + BOARDS_BEYONDSIDE))) {
        v.x = 0;
        v.z = 0;
    }

    e->flags |= aimarkareas(f->stamps, f->step, absi(P.x), absi(P.z), aiareabounds(g.halflength));

    if (f->contactstate != 0 && (e->flags & PATH_NETPARTS) == 0) {
        e->flags |= prevflags & PATH_NETPARTS;
        if (f->contactstate == 2)
            e->flags |= PATH_INGOAL;
    }
    prevflags = e->flags;
}

QuietGround aiquietground()
{
    const PitchGeometry& g = matchstate.pitch;
    return {goalreach(), fx(g.halfwidth + aiball.radius), aiareabounds(g.halflength)};
}

void aiquietcontacts(const QuietGround& ground, BallFlight* f, PathEntry* e)
{
    e->flags |= aimarkareas(f->stamps, f->step, absi(f->simposition.x), absi(f->simposition.z), ground.areas);
    prevflags = e->flags;
}

void aiquietcontactsmade(uint32_t flags)
{
    prevflags = flags;
}

void aiballnetrestrain(BallFlight* f)
{
    const Goal k = goal();
    const PitchVector& P = f->simposition;
    const PitchVector& Q = f->simprevious;
    PitchVector& v = f->simvelocity;
    const int32_t quarter = 16384;
    auto sidewall = [&]() {
        if (absi(P.x) >= k.sidein && outward(v.x, P.x))
            v.x = -fxmul(v.x, quarter);
    };
    auto backwall = [&]() {
        if (absi(P.z) >= NETDEPTH[NET_INNERTOP] && outward(v.z, P.z))
            v.z = -fxmul(v.z, quarter);
    };
    switch (f->netpart) {
    case 1:
        sidewall();
        backwall();
        break;
    case 2:
    case 3:
        if (Q.y >= k.roofin && v.y > 0)
            v.y = -fxmul(v.y, quarter);
        backwall();
        break;
    case 4:
        sidewall();
        break;
    default:
        break;
    }
}

void aiballnetmove(BallFlight* f)
{
    const Goal k = goal();
    PitchVector& P = f->simposition;
    PitchVector& v = f->simvelocity;
    if (!stillheld(f)) {
        f->contactstate = 1;
        f->netcountdown = 60;
        return;
    }
    if (f->netpart == 5) {
        // On the roof: a fast ball skips up off it, a slow one lies on it.
        const int32_t h2 = wadd(fxmul(v.x, v.x), fxmul(v.z, v.z));
        if (h2 > 64 * ONE && v.y < 0) {
            int32_t up = fxmul(-v.y, 19661);
            up = up < 3 * ONE ? 3 * ONE : up > 5 * ONE ? 5 * ONE : up;
            v = {fxmul(v.x, 13107), up, fxmul(v.z, 13107)};
        } else {
            // The roof gives a little: a ball sunk further than a tenth of
            // its length below where a ball lies on it is sent back up from
            // that depth, and a ball on it with almost no vertical speed
            // stays (its lift cancels the gravity of the same tick).
            const int32_t tenth = (NETDEPTH[NET_OUTERTOP] - k.L) / 10;
            const int32_t roofline = wsub(k.roofout, 6 * ONE);
            if (P.y < wsub(roofline, tenth) && v.y < 0) {
                const PitchVector up = {0, ONE, 0};
                aireflectvelocity(f, &up, absi(v.y) < 2 * ONE ? 64225 : 19660);
                P.y = wsub(roofline, tenth);
            }
            if (P.y <= roofline && absi(v.y) < 327)
                v = {0, 9320, 0};
        }
        if (absi(P.x) > k.sideout)
            v.x = -v.x;
        return;
    }
    v = {fxmul(v.x, 49152), fxmul(v.y, 49152), fxmul(v.z, 49152)};
    const int32_t before = wadd(fxmul(v.x, v.x), fxmul(v.z, v.z));
    const PitchVector d = {wsub(f->restpoint.x, P.x), wsub(f->restpoint.y, P.y), wsub(f->restpoint.z, P.z)};
    const int64_t dx = d.x >> 16, dy = d.y >> 16, dz = d.z >> 16;
    const int64_t sq = dx * dx + dy * dy + dz * dz;
    int32_t dist = static_cast<int32_t>(intsqrt(sq > 0xFFFFFFFFll ? 0xFFFFFFFFu : static_cast<uint32_t>(sq)));
    if (dist < 5)
        dist = 5;
    const int32_t pull = fxdiv(52429, fx(dist));
    v = {wadd(v.x, fxmul(d.x, pull)), wadd(v.y, fxmul(d.y, pull)), wadd(v.z, fxmul(d.z, pull))};
    const int32_t after = wadd(fxmul(v.x, v.x), fxmul(v.z, v.z));
    if (after > before && after > 256 * ONE) {
        int32_t s, c;
        sincostable(calcheading(v.x, v.z), &s, &c);
        v.x = fxmul(16 * ONE, s);
        v.z = fxmul(16 * ONE, c);
    }
}

void aireflectvector(PitchVector* velocity, const PitchVector* n, int32_t restitution)
{
    PitchVector& v = *velocity;
    const int32_t s =
        fxsqrt(static_cast<uint32_t>(wadd(wadd(fxmul(v.x, v.x), fxmul(v.y, v.y)), fxmul(v.z, v.z))));
    PitchVector u = {0, 0, 0};
    if (s != 0)
        u = {fxdiv(-v.x, s), fxdiv(-v.y, s), fxdiv(-v.z, s)};
    const int32_t k = 2 * fxdot(&u, n);
    const int32_t scale = fxmul(s, restitution);
    v = {fxmul(wsub(fxmul(k, n->x), u.x), scale), fxmul(wsub(fxmul(k, n->y), u.y), scale),
         fxmul(wsub(fxmul(k, n->z), u.z), scale)};
}

void aireflectvelocity(BallFlight* f, const PitchVector* n, int32_t restitution)
{
    aireflectvector(&f->simvelocity, n, restitution);
}

void aiballricochet(PlayerContext* player)
{
    BallRecord& b = aiball;
    b.flags &= static_cast<uint8_t>(~BALL_SAVED);
    const int32_t a1 = static_cast<int32_t>(airandom() & 1023);
    int32_t s1, c1;
    sincostable(a1, &s1, &c1);
    const int32_t share = 32768 - static_cast<int32_t>(airandom() & 16383);
    const int32_t m = wadd(fxmul(fxmul(b.speed, share), s1), static_cast<int32_t>(airandom() & 131071));
    int32_t h;
    if (b.velocity.x != 0 || b.velocity.z != 0)
        h = calcheading(b.velocity.x, b.velocity.z) + static_cast<int32_t>(airandom() % 824) + 100;
    else
        h = static_cast<int32_t>(airandom() & 1023);
    h = ((h + 511) & 1023) - 511;
    int32_t sh, ch;
    sincostable(h, &sh, &ch);
    PitchVector v = {fxmul(m, sh), fxmul(m, c1), fxmul(m, ch)};
    if (player && b.velocity.y < 0 && b.position.y >= player->mover.y + 106)
        v.y = -(b.velocity.y >> 1);
    aiballlaunch(player, v, 0, 1, 0);
    if (player && !iskeeper(player)) {
        matchstate.passreceiver = nullptr;
        matchstate.takerplayer = nullptr;
    }
    aiservices->cmtsaykick(player);
}

int32_t adboardhit(const PitchVector* start, const PitchVector* end, PitchVector* normal)
{
    const PitchGeometry& g = matchstate.pitch;
    const int32_t Z = fx(g.halflength + BOARDS_BEYONDEND), X = fx(g.halfwidth + BOARDS_BEYONDSIDE);
    const int32_t sz = absi(start->z), ez = absi(end->z), sx = absi(start->x), ex = absi(end->x);
    if (ez < Z && ex < X)
        return -1;
    if (start->y > 64 * ONE && end->y > 64 * ONE)
        return -1;
    int32_t result = -1;
    const int32_t k = 45875;
    if (sz < Z && Z <= ez) {
        *normal = {0, k, start->z > 0 ? -k : k};
        result = 0;
    }
    if (sx < X && X <= ex && !(end->x < 0 && ez < fx(288))) {
        *normal = {start->x > 0 ? -k : k, k, 0};
        result = 0;
    }
    return result;
}
