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

void moveupfield(const PlayerContext* p, PitchVector* point, int32_t d)
{
    point->z += d * attackdir(p);
}

} // namespace

void aisupportdodge(PlayerContext* p, PlayerContext* q, int32_t d, int32_t s, PitchVector* point)
{
    const MatchTeamBlock* team = p->team;
    const int32_t i = p->index, k = q->index;
    const PitchVector here = playerposition(p);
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
    calcpointahead(&here, point, d, h & 1023);
    const int32_t hh = s != 0 ? -h : h;
    if ((team->side == 1 && hh > 0) || (team->side == 0 && hh < 0)) {
        *point = here;
        moveupfield(p, point, d);
    }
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

}  // namespace

void aisupporttarget(PlayerContext* p, PlayerContext* l, PlayerContext* r, int32_t a, PitchVector* point)
{
    const MatchState& ms = matchstate;
    const int32_t w = ms.pitch.halfwidth, hl = ms.pitch.halflength;
    MatchTeamBlock* team = p->team;
    const PitchVector here = playerposition(p);
    const int32_t dir = attackdir(p);
    int32_t b = a;
    bool dropback = false;
    auto nearpost = [&]() {
        const PitchVector post = {here.x < 1 ? -228 : 228, 0, attackedgoalline(p)};
        calcpointahead(&here, point, a, calcheading(post.x - here.x, post.z - here.z));
        b = a;
    };
    if ((!l && !r) || a == 0) {
        nearpost();
    } else if (!r) {
        aisupportdodge(p, l, a, 0, point);
    } else if (!l) {
        aisupportdodge(p, r, a, 1, point);
    } else {
        const int32_t e = (hl - 864) + 96;
        const bool deep = here.z * dir > e;
        const int32_t zlo = dir > 0 ? e : -hl, zhi = dir > 0 ? hl : -e;
        if (deep && !aifindopponentinbox(p, -w - 1, w + 1, zlo, zhi, a, SEARCH_NOKEY)) {
            *point = here;
            point->z -= (a / 2) * dir;
            b = a / 2;
            dropback = true;
        } else {
            const int32_t dl = team->oppheading[p->index][l->index];
            const int32_t diff = foldup(team->oppheading[p->index][r->index] - dl);
            if (diff > 43) {
                calcpointahead(&here, point, a, (dl + diff / 2) & 1023);
            } else if (here.z * dir <= hl / 3) {
                if (airandom() & 1)
                    aisupportdodge(p, r, a, 0, point);
                else
                    aisupportdodge(p, l, a, 1, point);
            } else {
                nearpost();
            }
        }
    }
    point->y = 0;
    // Crowding: sidestep the nearest team-mate, when he is one of those near
    // him by the team's table (with none near, the search could find none).
    if (matenear(p, 288)) {
        p->flags |= PFLAG_EXCLUDED;
        int32_t d = SEARCH_NONE;
        PlayerContext* mate = aifindnearest(point, &d, team, 0);
        p->flags &= ~PFLAG_EXCLUDED;
        if (mate && mate != p && team->matedist[p->index][mate->index] < 288)
            aisupportdodge(p, mate, b, static_cast<int32_t>(airandom() & 1), point);
    }
    // Too far off straight upfield. A deliberate drop back is straight
    // downfield by its nature: it stays a drop back.
    // A point ahead of him and no further to the side than ahead lies
    // within an eighth of a turn of upfield, well inside the limit: only
    // the others need their heading measured.
    const int32_t upfield = dir > 0 ? 0 : 512;
    const int32_t dx = point->x - here.x, dz = point->z - here.z;
    const bool ahead = (dir > 0 ? dz > 0 : dz < 0) && magnitude(dx) <= magnitude(dz);
    if (!dropback && !ahead && std::abs(foldup(calcheading(dx, dz) - upfield)) >= 199)
        calcpointahead(&here, point, b / 2, p->mover.facing);
    // Limits.
    const int32_t g = hl - 288, f = w - 576;
    if (point->z < -g || point->z > g) {
        *point = here;
        if (here.x < -f || here.x > f) {
            if (here.z * dir < 0)
                moveupfield(p, point, b);
            else
                point->x += here.x < 1 ? b : -b;
        }
    } else if (point->x < -f || point->x > f) {
        *point = here;
        moveupfield(p, point, b);
    }
    point->x = std::clamp(point->x, -f, f);
    point->z = std::clamp(point->z, -g, g);
    point->y = 0;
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
