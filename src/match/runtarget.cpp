// Support runs and run targets.
#include "match/runtarget.h"

#include <algorithm>
#include <cstdlib>

#include <emmintrin.h>

#include "match/actions.h"
#include "match/ball.h"
#include "match/matchstate.h"
#include "match/passrating.h"
#include "match/playerctx.h"
#include "match/teamblock.h"
#include "match/teamsearch.h"

using namespace offball;

namespace {

// The size of a difference, as the heading measures it.
uint32_t magnitude(int32_t v)
{
    return v < 0 ? 0u - static_cast<uint32_t>(v) : static_cast<uint32_t>(v);
}

// A heading folded into -511..512.
int32_t foldup(int32_t h)
{
    h &= 1023;
    return h > 512 ? h - 1024 : h;
}

int32_t attackedgoalline(const PlayerContext* p)
{
    return -matchstate.pitch.goallines[p->team ? p->team->side & 1 : 0];
}

// Which way a support run goes before the crowding sidestep and the limits.
// The choice reads the tables and the opponents as they are now and may draw
// a random number; the point it leads to needs only where he stands.
enum : uint8_t {
    AIM_POINT = 0,   // the plan holds the finished point
    AIM_NEARPOST,    // toward the near post of the goal he attacks
    AIM_AHEAD,       // on a heading
    AIM_UPFIELD,     // straight upfield
    AIM_DROPBACK,    // straight back half the run: deep with nobody near
};

struct Aim {
    uint8_t kind;
    int32_t heading;   // AIM_AHEAD
};

// His team's direction of attack from the end it defends.
int32_t dirofside(int32_t side)
{
    return side != 0 ? -1 : 1;
}

// The sidestep past q: a run of d turned off q's heading by the angle that
// clears him, to q's left (s 0) or right, unless that turns back toward his
// own goal, when he runs straight upfield instead.
Aim dodgeaim(const PlayerContext* p, const PitchVector& here, const PlayerContext* q, int32_t d, int32_t s)
{
    const MatchTeamBlock* team = p->team;
    const int32_t i = p->index, k = q->index;
    // The team's tables hold the opponents' distances and headings; a
    // team-mate to sidestep is measured from where he stands, so that the
    // opponent who happens to share his list index does not steer the run.
    int32_t qd, qh;
    if (q->team == team) {
        qd = team->matedist[i][k];
        qh = calcheading(q->mover.x - here.x, q->mover.z - here.z);
    } else {
        qd = team->oppdist[i][k];
        qh = team->oppheading[i][k];
    }
    const int32_t c = zoneangle(qd, 2 * d);
    const int32_t a = 256 - c;
    const int32_t h = foldup(s != 0 ? qh - a : qh + a);
    const int32_t hh = s != 0 ? -h : h;
    if ((team->side == 1 && hh > 0) || (team->side == 0 && hh < 0))
        return {AIM_UPFIELD, 0};
    return {AIM_AHEAD, h & 1023};
}

// The point an aim gives for a run of d from `here` (only x and z, but for
// the runs that start from where he stands).
void aimpoint(const PitchVector& here, Aim aim, int32_t d, int32_t side, PitchVector* point)
{
    switch (aim.kind) {
    case AIM_NEARPOST: {
        const PitchVector post = {here.x < 1 ? -228 : 228, 0, -matchstate.pitch.goallines[side & 1]};
        calcpointahead(&here, point, d, calcheading(post.x - here.x, post.z - here.z));
        break;
    }
    case AIM_AHEAD:
        calcpointahead(&here, point, d, aim.heading);
        break;
    case AIM_UPFIELD:
        *point = here;
        point->z += d * dirofside(side);
        break;
    case AIM_DROPBACK:
        *point = here;
        point->z -= (d / 2) * dirofside(side);
        break;
    default:
        break;
    }
}

// Where the run between (or past) the opponents beside him goes. Only the
// two-sided choice near the halfway line draws a random number.
Aim supportaim(const PlayerContext* p, const PitchVector& here, PlayerContext* l, PlayerContext* r, int32_t a)
{
    const MatchState& ms = matchstate;
    const int32_t w = ms.pitch.halfwidth, hl = ms.pitch.halflength;
    const MatchTeamBlock* team = p->team;
    const int32_t dir = attackdir(p);
    if ((!l && !r) || a == 0)
        return {AIM_NEARPOST, 0};
    if (!r)
        return dodgeaim(p, here, l, a, 0);
    if (!l)
        return dodgeaim(p, here, r, a, 1);
    const int32_t e = (hl - 864) + 96;
    const bool deep = here.z * dir > e;
    const int32_t zlo = dir > 0 ? e : -hl, zhi = dir > 0 ? hl : -e;
    if (deep && !aifindopponentinbox(const_cast<PlayerContext*>(p), -w - 1, w + 1, zlo, zhi, a, SEARCH_NOKEY))
        return {AIM_DROPBACK, 0};
    const int32_t dl = team->oppheading[p->index][l->index];
    const int32_t diff = foldup(team->oppheading[p->index][r->index] - dl);
    if (diff > 43)
        return {AIM_AHEAD, (dl + diff / 2) & 1023};
    if (here.z * dir <= hl / 3) {
        if (airandom() & 1)
            return dodgeaim(p, here, r, a, 0);
        return dodgeaim(p, here, l, a, 1);
    }
    return {AIM_NEARPOST, 0};
}

// The run's last steps, which read nothing but where he stood and faced:
// a point too far off straight upfield is given up for half the run (b)
// along his facing, and the point is kept inside the pitch.
void finishsupport(const PitchVector& here, int32_t facing, int32_t side, int32_t b, bool dropback,
                   PitchVector* point)
{
    const MatchState& ms = matchstate;
    const int32_t w = ms.pitch.halfwidth, hl = ms.pitch.halflength;
    const int32_t dir = dirofside(side);
    // A deliberate drop back is straight downfield by its nature: it stays a
    // drop back. A point ahead of him and no further to the side than ahead
    // lies within an eighth of a turn of upfield, well inside the limit:
    // only the others need their heading measured.
    const int32_t upfield = dir > 0 ? 0 : 512;
    const int32_t dx = point->x - here.x, dz = point->z - here.z;
    const bool ahead = (dir > 0 ? dz > 0 : dz < 0) && magnitude(dx) <= magnitude(dz);
    if (!dropback && !ahead && std::abs(foldup(calcheading(dx, dz) - upfield)) >= 199)
        calcpointahead(&here, point, b / 2, facing);
    // Limits.
    const int32_t g = hl - 288, f = w - 576;
    if (point->z < -g || point->z > g) {
        *point = here;
        if (here.x < -f || here.x > f) {
            if (here.z * dir < 0)
                point->z += b * dir;
            else
                point->x += here.x < 1 ? b : -b;
        }
    } else if (point->x < -f || point->x > f) {
        *point = here;
        point->z += b * dir;
    }
    point->x = std::clamp(point->x, -f, f);
    point->z = std::clamp(point->z, -g, g);
    point->y = 0;
}

} // namespace

void aisupportdodge(PlayerContext* p, PlayerContext* q, int32_t d, int32_t s, PitchVector* point)
{
    const PitchVector here = playerposition(p);
    aimpoint(here, dodgeaim(p, here, q, d, s), d, p->team->side, point);
}

namespace {

static_assert(TEAMPLAYERS == 11, "matenear reads a row as lanes 0-3, 4-7 and 7-10");

// Whether any team-mate of p on the pitch is nearer than `within` by the
// team's distance table: his row of it, read in place (every player sits at
// his own index of the team's list). The row is compared four at a time into
// a mask of the near ones: most asks find none, and only a marked index needs
// its place in the list looked at.
bool matenear(const PlayerContext* p, int32_t within)
{
    const MatchTeamBlock* team = p->team;
    const uint32_t n = team->onpitch < TEAMPLAYERS ? team->onpitch : TEAMPLAYERS;
    const int32_t* row = team->matedist[p->index];
    const __m128i w = _mm_set1_epi32(within);
    const auto nearlanes = [&](int at) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + at));
        return static_cast<uint32_t>(_mm_movemask_ps(_mm_castsi128_ps(_mm_cmplt_epi32(v, w))));
    };
    uint32_t near = nearlanes(0) | nearlanes(4) << 4 | nearlanes(7) << 7;
    near &= ((1u << n) - 1) & ~(1u << p->index);
    for (; near != 0; near &= near - 1)
        if (team->players[__builtin_ctz(near)])
            return true;
    return false;
}

// A team-mate nearer him than this is sidestepped.
constexpr int32_t CROWDED = 288;

// The whole support point, `crowded` when matenear said so.
void supporttarget(PlayerContext* p, PlayerContext* l, PlayerContext* r, int32_t a, bool crowded, PitchVector* point)
{
    MatchTeamBlock* team = p->team;
    const PitchVector here = playerposition(p);
    const Aim aim = supportaim(p, here, l, r, a);
    const bool dropback = aim.kind == AIM_DROPBACK;
    const int32_t b = dropback ? a / 2 : a;
    aimpoint(here, aim, a, team->side, point);
    point->y = 0;
    // Crowding: sidestep the nearest team-mate, when he is one of those near
    // him by the team's table (with none near, the search could find none).
    if (crowded) {
        p->flags |= PFLAG_EXCLUDED;
        int32_t d = SEARCH_NONE;
        PlayerContext* mate = aifindnearest(point, &d, team, 0);
        p->flags &= ~PFLAG_EXCLUDED;
        if (mate && mate != p && team->matedist[p->index][mate->index] < CROWDED)
            aisupportdodge(p, mate, b, static_cast<int32_t>(airandom() & 1), point);
    }
    finishsupport(here, p->mover.facing, team->side, b, dropback, point);
}

}  // namespace

void aisupporttarget(PlayerContext* p, PlayerContext* l, PlayerContext* r, int32_t a, PitchVector* point)
{
    supporttarget(p, l, r, a, matenear(p, CROWDED), point);
}

namespace {

// A plan that waits for its reader: where he stands and faces, and the aim.
SupportPlan waitingplan(const PlayerContext* p, int32_t a, Aim aim)
{
    return SupportPlan{p->mover.x,
                       p->mover.z,
                       static_cast<uint16_t>(p->mover.facing & 1023),
                       static_cast<int16_t>(a),
                       static_cast<int16_t>(aim.heading),
                       aim.kind,
                       static_cast<uint8_t>(p->team->side)};
}

// A crowded run draws its sidestep from where the point falls: it is worked
// out whole, now. (This and the next out of line: most plans need neither.)
[[gnu::noinline]] void plancrowded(PlayerContext* p, PlayerContext* l, PlayerContext* r, int32_t a, SupportPlan* plan)
{
    PitchVector point;
    supporttarget(p, l, r, a, true, &point);
    *plan = SupportPlan{point.x, point.z, 0, 0, 0, AIM_POINT, 0};
}

// With opponents beside him, the aim between or past them is chosen now:
// it reads the tables and may draw.
[[gnu::noinline]] void planbeside(PlayerContext* p, PlayerContext* l, PlayerContext* r, int32_t a, SupportPlan* plan)
{
    *plan = waitingplan(p, a, supportaim(p, playerposition(p), l, r, a));
}

}  // namespace

void aiplansupport(PlayerContext* p, PlayerContext* l, PlayerContext* r, int32_t a, SupportPlan* plan)
{
    if (matenear(p, CROWDED))
        plancrowded(p, l, r, a, plan);
    else if ((l || r) && a != 0)
        planbeside(p, l, r, a, plan);
    else
        *plan = waitingplan(p, a, Aim{AIM_NEARPOST, 0});
}

PitchVector aisupportpoint(const SupportPlan& plan)
{
    const PitchVector here = {plan.x, 0, plan.z};
    if (plan.kind == AIM_POINT)
        return here;
    PitchVector point = here;
    const bool dropback = plan.kind == AIM_DROPBACK;
    aimpoint(here, Aim{plan.kind, plan.heading}, plan.run, plan.side, &point);
    point.y = 0;
    finishsupport(here, plan.facing, plan.side, dropback ? plan.run / 2 : plan.run, dropback, &point);
    return point;
}

int aichasepoint(PlayerContext* p, PlayerContext* o, PitchVector* point, int32_t* direct)
{
    const MatchState& ms = matchstate;
    const PitchVector* ball = aiballposition();
    *point = *ball;
    *direct = 1;
    if (ms.pitch.halflength - std::abs(ball->z) < 240 || ms.pitch.halfwidth - std::abs(ball->x) > 128)
        return 0;
    const BallFlight& f = aiball.flight;
    const bool out = aipathmarkahead(&f, f.stamps[STAMP_OUT]) != 0;
    const bool goal = aipathmarkahead(&f, f.stamps[STAMP_GOAL]) != 0;
    if (out && goal)
        return 0;
    const int32_t t = o ? o->mover.toball.distance / 4 : 0;
    PlayerContext* prev = aiball.prevholder;
    if (out && prev && prev->team != p->team && f.stamps[STAMP_OUT] - aiball.flightstep < t + 60) {
        calcpointahead(ball, point, 96, (p->mover.toball.heading - 512) & 1023);
        return 1;
    }
    const PitchVector aimed = p->mover.aim ? *p->mover.aim : p->mover.target;
    const bool outside = ball->x < 1 ? p->mover.x < ball->x - 27 : p->mover.x > ball->x + 27;
    const int32_t l = std::abs(aimed.x - p->mover.x) < 32 || outside ? 16 : 112;
    point->z += p->mover.z <= point->z ? -l : l;
    point->x += point->x < 1 ? -l : l;
    *direct = 0;
    return 1;
}

int32_t aicarryheading(PlayerContext* p)
{
    const MatchState& ms = matchstate;
    const int32_t goal = attackedgoalline(p);
    PitchVector to = {0, 0, goal};
    if (p->team && (p->team->teamflags & (1u << 9)))
        to.x = p->mover.x < 0 ? -(ms.pitch.halfwidth - 192) : ms.pitch.halfwidth - 192;
    const int32_t gh = calcheading(to.x - p->mover.x, to.z - p->mover.z);
    PlayerContext* c = p->team && p->team->other ? p->team->other->chaser : nullptr;
    if (!c)
        return gh;
    const int32_t cd = p->team->oppdist[p->index][c->index];
    const int32_t ch = p->team->oppheading[p->index][c->index];
    int32_t cone = cd < 112 ? 228 : zoneangle(96, cd / 2);
    cone = std::max(cone, 85);
    const int32_t l = fold(gh - ch);
    if (std::abs(l) > 171) {
        cone = std::min(cone, 85);
        return (l > 0 ? gh + cone : gh - cone) & 1023;
    }
    return (l > 0 ? ch + cone : ch - cone) & 1023;
}
