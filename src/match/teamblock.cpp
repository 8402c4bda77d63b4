// The team blocks: set-up at the match and period start, the levels and the
// tactic reviews, the per-update team pass that picks the role holders, and
// the incremental distance tables and support points.
#include "match/teamblock.h"
#include "match/defaultstate.h"
#include <algorithm>
#include <cstring>
#include <emmintrin.h>
#include "match/matchstate.h"
#include "match/matchstats.h"
#include "match/playerctx.h"
#include "match/teamsearch.h"
#include "match/teammove.h"
#include "match/teamshape.h"
#include "match/actions.h"
#include "match/engine.h"
#include "match/keeper.h"
#include "match/movement.h"
#include "match/passrating.h"
#include "match/runtarget.h"
#include "match/skills.h"
#include "match/squad.h"
#include "match/tactics.h"

namespace {

constexpr int32_t CHASER_STICK = 128;
constexpr int32_t CHALLENGER_ATAIM = 16;
constexpr int32_t FASTOWNER = 2 << 16;
constexpr int32_t SUPPORT_MAXRUN = 960;
constexpr int32_t SHORTREMAINING = 1800;
constexpr int32_t FORMATIONREMAINING = 18000;

int32_t clamplevel(int32_t v) { return v < 0 ? 0 : v > 2 ? 2 : v; }

MatchTeamBlock& tbblock(int team) { return matchstate.teams[team & 1]; }

uint32_t onpitchof(const MatchTeamBlock& b)
{
    return b.onpitch < TEAMPLAYERS ? b.onpitch : TEAMPLAYERS;
}

bool computercanmanage(int team)
{
    return tbblock(team).humans == 0 || aicomputermanager(team) != 0;
}

// Which end's third a z lies in: 0 or 1 beyond the third lines, -1 between.
int32_t thirdof(int32_t z)
{
    const PitchGeometry& g = matchstate.pitch;
    if (z < g.thirdlines[0])
        return 0;
    if (z > g.thirdlines[1])
        return 1;
    return -1;
}

// The opponents' tables are refreshed a row of pairs at a time: from one
// player to each of the other team's.
constexpr int ROWLANES = 12;   // TEAMPLAYERS, in whole vectors
using Lanes = int32_t __attribute__((vector_size(16)));

struct RowPoints {
    alignas(16) int32_t x[ROWLANES];
    alignas(16) int32_t z[ROWLANES];
};

void loadrow(const MatchTeamBlock& b, int32_t n, RowPoints& row)
{
    for (int32_t k = 0; k < ROWLANES; k++) {
        row.x[k] = k < n ? b.players[k]->mover.x : 0;
        row.z[k] = k < n ? b.players[k]->mover.z : 0;
    }
}

// The differences from one player to each of a row's points, four lanes at
// once (the lanes past the team's last player measure nothing that is read).
void measurerow(int32_t ax, int32_t az, const RowPoints& to, OppRow& row)
{
    static_assert(ROWLANES == OPPLANES);
    const Lanes fromx = {ax, ax, ax, ax}, fromz = {az, az, az, az};
    for (int k = 0; k < ROWLANES; k += 4) {
        Lanes x, z;
        std::memcpy(&x, &to.x[k], sizeof x);
        std::memcpy(&z, &to.z[k], sizeof z);
        const Lanes dx = x - fromx, dz = z - fromz;
        std::memcpy(&row.dx[k], &dx, sizeof dx);
        std::memcpy(&row.dz[k], &dz, sizeof dz);
    }
}

// The nearest opponent (by the table's distance, within maxdist; the first
// of equals) strictly inside a box, for each of several boxes that share
// their z range: the box searches walk the opponents once for them all.
struct OpponentBox {
    int32_t xmin, xmax;
    PlayerContext* found;
    int32_t best;
};

// The team's distances from its player i to each of the other team's first
// n players, as own.oppdist[i][k] reads them, into d; the mask of those no
// further than maxdist. Nearly every pair reads as measured in a row of the
// refresh: a row (team 0's side) is copied whole and a column (team 1's)
// gathered, and four distances (teamdistance's measure) are worked out at
// once. A pair that neither covers is read from the table as it stands.
// Inline in the box search: out of line, its answer and distances go
// through memory, and its saving of registers costs as much again.
[[gnu::always_inline]] inline uint32_t oppswithin(const MatchTeamBlock& own, int32_t i, uint32_t n, int32_t maxdist,
                                                  int32_t (&d)[OPPLANES])
{
    static_assert(OPPLANES % 4 == 0);
    const OppTable<false>& table = own.oppdist;
    alignas(16) int32_t dx[OPPLANES], dz[OPPLANES];
    uint32_t measured = 0;
    if ((table.lazyrows >> i) & 1) {
        const OppRow& r = aiopprows[i];
        std::memcpy(dx, r.dx, sizeof dx);
        std::memcpy(dz, r.dz, sizeof dz);
        measured = (1u << std::clamp<int32_t>(r.n, 0, OPPLANES)) - 1;
    } else {
        for (uint32_t k = 0; k < OPPLANES; k++)
            dx[k] = dz[k] = 0;
        for (uint32_t k = 0; k < n; k++)
            if (((table.lazycols >> k) & 1) && i < aiopprows[k].n) {
                dx[k] = aiopprows[k].dx[i];
                dz[k] = aiopprows[k].dz[i];
                measured |= 1u << k;
            }
    }
    const uint32_t all = (1u << n) - 1;
    const __m128i limit = _mm_set1_epi32(maxdist);
    uint32_t beyond = 0;
    for (int k = 0; k < OPPLANES; k += 4) {
        const __m128i x = _mm_load_si128(reinterpret_cast<const __m128i*>(dx + k));
        const __m128i z = _mm_load_si128(reinterpret_cast<const __m128i*>(dz + k));
        const __m128i sx = _mm_srai_epi32(x, 31), sz = _mm_srai_epi32(z, 31);
        const __m128i ax = _mm_sub_epi32(_mm_xor_si128(x, sx), sx), az = _mm_sub_epi32(_mm_xor_si128(z, sz), sz);
        const __m128i xlarger = _mm_cmpgt_epi32(ax, az);
        const __m128i lo = _mm_or_si128(_mm_and_si128(xlarger, az), _mm_andnot_si128(xlarger, ax));
        const __m128i v = _mm_sub_epi32(_mm_add_epi32(ax, az), _mm_srai_epi32(lo, 1));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + k), v);
        beyond |= static_cast<uint32_t>(_mm_movemask_ps(_mm_castsi128_ps(_mm_cmpgt_epi32(v, limit)))) << k;
    }
    for (uint32_t rest = all & ~measured; rest != 0; rest &= rest - 1) {
        const uint32_t k = static_cast<uint32_t>(__builtin_ctz(rest));
        d[k] = table.get(i, static_cast<int32_t>(k));
        beyond = (beyond & ~(1u << k)) | (static_cast<uint32_t>(d[k] > maxdist) << k);
    }
    return all & ~beyond;
}

// The distance from the table first: it rules out nearly every opponent,
// and is worked out for all of them at once.
template <int BOXES>
void findopponentsinboxes(const PlayerContext* player, OpponentBox (&boxes)[BOXES], int32_t zmin, int32_t zmax,
                          int32_t maxdist, int32_t excludeposition)
{
    for (OpponentBox& box : boxes)
        box.found = nullptr, box.best = 0;
    if (!player || !player->team || !player->team->other)
        return;
    const MatchTeamBlock& own = *player->team;
    const MatchTeamBlock& opp = *own.other;
    const int32_t i = player->index;
    if (i < 0 || i >= TEAMPLAYERS)
        return;
    int32_t dist[OPPLANES];
    for (uint32_t near = oppswithin(own, i, onpitchof(opp), maxdist, dist); near != 0; near &= near - 1) {
        const uint32_t k = static_cast<uint32_t>(__builtin_ctz(near));
        PlayerContext* o = opp.players[k];
        if (!o || (o->flags & (PFLAG_GROUNDED | PFLAG_EXCLUDED)) || o->position == excludeposition)
            continue;
        if (!(zmin < o->mover.z && o->mover.z < zmax))
            continue;
        const int32_t d = dist[k];
        for (OpponentBox& box : boxes)
            if (box.xmin < o->mover.x && o->mover.x < box.xmax && (!box.found || d < box.best)) {
                box.best = d;
                box.found = o;
            }
    }
}

// The two boxes from the player's x to xmin and to xmax.
void opponentsbeside(const PlayerContext* p, int32_t xmin, int32_t xmax, int32_t zmin, int32_t zmax, int32_t maxdist,
                     PlayerContext** below, PlayerContext** above)
{
    OpponentBox boxes[2] = {{xmin, p->mover.x, nullptr, 0}, {p->mover.x, xmax, nullptr, 0}};
    findopponentsinboxes(p, boxes, zmin, zmax, maxdist, 0);
    *below = boxes[0].found;
    *above = boxes[1].found;
}

} // namespace

const OppRow* const aiopprows = matchstate.teams[0].opprows;

template <bool HEADING>
void OppTable<HEADING>::writeout(int32_t own, int32_t first, bool column)
{
    const OppRow& r = aiopprows[own];
    for (int32_t k = first; k < r.n; k++) {
        const int32_t v = measureopppair<HEADING>(r.dx[k], r.dz[k], column);
        (column ? value[k][own] : value[own][k]) = v;
    }
}

template <bool HEADING>
void OppTable<HEADING>::set(int32_t own, int32_t other, int32_t v)
{
    // The row and the column through the pair are written out first: their
    // other pairs keep what they read as.
    if ((lazyrows >> own) & 1) {
        writeout(own, 0, false);
        lazyrows &= static_cast<uint16_t>(~(1u << own));
    }
    if ((lazycols >> other) & 1) {
        writeout(other, 0, true);
        lazycols &= static_cast<uint16_t>(~(1u << other));
    }
    value[own][other] = v;
}

template <bool HEADING>
void OppTable<HEADING>::takerow(int32_t own, int32_t newn)
{
    if ((lazyrows >> own) & 1)
        writeout(own, newn, false);
    lazyrows |= static_cast<uint16_t>(1u << own);
}

template <bool HEADING>
void OppTable<HEADING>::takecolumn(int32_t own, int32_t newn)
{
    if ((lazycols >> own) & 1)
        writeout(own, newn, true);
    lazycols |= static_cast<uint16_t>(1u << own);
}

template class OppTable<false>;
template class OppTable<true>;

void aiclearteamblocks()
{
    MatchState& m = matchstate;
    for (int t = 0; t < 2; t++) {
        m.teams[t] = MatchTeamBlock{};
        m.teams[t].teamindex = t;
        m.teams[t].other = &m.teams[1 - t];
    }
}

void aiclearplayers()
{
    MatchState& m = matchstate;
    for (PlayerContext& p : m.players)
        p = PlayerContext{};
    for (int t = 0; t < 2; t++)
        for (int i = 0; i < TEAMPLAYERS; i++)
            m.teams[t].players[i] = &m.players[t * TEAMPLAYERS + i];
}

void aisetupteam(int team, uint32_t onpitch)
{
    MatchState& m = matchstate;
    team &= 1;
    MatchTeamBlock& b = tbblock(team);
    b.teamindex = team;
    for (int32_t& c : b.counters)
        c = 0;
    b.setupword = 0;
    b.onpitch = onpitch < TEAMPLAYERS ? onpitch : TEAMPLAYERS;
    b.other = &tbblock(1 - team);
    // The block works on its own copy; a set-up without a squad gives an empty one.
    const SquadRecord* squad = m.teamsetup[team].squad;
    b.squad = squad ? *squad : SquadRecord{};

    for (int i = 0; i < TEAMPLAYERS; i++) {
        PlayerContext* p = b.players[i];
        if (!p)
            continue;
        p->team = &b;
        p->index = i;
        p->motion.mover = &p->mover;
        p->mover.channel = &p->motion;
        resetmotionchannel(&p->motion, 1);
        resetplayer(p, &m.pitch.venuepoints[b.side & 1], 8);
        setplayerstate(p, 4, 0, 0);
    }

    b.formation = aiformationforteam(team);
    // The squad's shape sets the slots in use and their stagger.
    aiapplyshape(team, aicurrentshape(b));
    b.squad.unused165 = 0;   // the team-style byte
    // The stored tactic is the one of the squad's current mode.
    const uint32_t mode = b.squad.mode < 3 ? b.squad.mode : 0;
    aisettactic(team, b.squad.tactics[mode]);
    aiinitteamrecord(team, 1);
    aisetupsquad(team);
}

void aisetupperiod(int team, uint32_t side)
{
    MatchState& m = matchstate;
    team &= 1;
    MatchTeamBlock& b = tbblock(team);
    b.setpiecewords[0] = b.setpiecewords[1] = 0;
    b.controlledrunner = nullptr;
    b.lastdefender = nullptr;
    b.mostadvanced = nullptr;
    b.queuedkicker = nullptr;
    b.receiver = nullptr;
    b.styletime = 0;
    b.periodword = b.runorder = b.handlingbarred = 0;
    b.breakaway = b.throughrunner = nullptr;
    for (int32_t& c : b.counters)
        c = 0;
    b.side = static_cast<int32_t>(side & 1);

    b.inpossession = b.nearestany = b.chaser = b.players[0];
    b.teamflags &= ~TEAMFLAG_PERIODCLEAR;
    b.teammove = 0;

    aisetteamconstraint(team, 0);
    aireviewtactics(team);

    if (m.gametype != GAMETYPE_PRACTICE) {
        const bool shootout = m.gametype == GAMETYPE_SHOOTOUT;
        for (PlayerContext* p : b.players)
            if (p)
                resetplayer(p, shootout ? nullptr : &m.pitch.venuepoints[b.side], shootout ? 6 : 8);
    }

    b.matesrow = 0;
    b.oppsrow = 0;
    b.supporttoggle = 0;
}

void aisetteamlevels(int team)
{
    MatchState& m = matchstate;
    team &= 1;
    MatchTeamBlock& b = tbblock(team);
    const uint32_t h = b.humans;
    const uint32_t o = b.other ? b.other->humans : 0;
    const int32_t level = clamplevel(static_cast<int32_t>(m.teamsetup[team].level));
    int32_t v[3];
    if (h > 0) {
        if (level == 0) {
            v[0] = 2, v[1] = 0, v[2] = o == 0 ? 2 : 0;
        } else if (level == 2) {
            v[0] = 0, v[1] = 2, v[2] = o == 0 ? 0 : 2;
        } else {
            v[0] = 1, v[1] = 1, v[2] = 1;
        }
    } else {
        v[0] = level, v[1] = 1, v[2] = level;
        if (m.gametype >= 5 && m.gametype <= 9)
            v[1] = 0;
        if (m.gametype >= 6 && m.gametype <= 8)
            v[2] += 1;
    }
    for (int i = 0; i < 3; i++)
        b.levels[i] = clamplevel(v[i]);
    for (uint32_t i = 0; i < onpitchof(b); i++)
        if (b.players[i])
            setmoveparams(b.players[i]);
}

void aisettactic(int team, int32_t tactic)
{
    MatchTeamBlock& b = tbblock(team);
    if (tactic == b.tactic)
        return;
    if (tactic < 0 || tactic > 4)
        tactic = 2;
    b.tactic = tactic;
    aiapplytactic(team & 1);
}

void aiadjustaftergoal(int scoringteam)
{
    const int s = scoringteam & 1, c = 1 - s;
    const MatchTeamBlock& bs = tbblock(s);
    const MatchTeamBlock& bc = tbblock(c);
    const bool helpweak = bs.humans == 0 && bc.humans > 0 && bc.levels[0] == 0;
    const bool helpcomputer = bs.humans > 0 && bc.humans == 0 && bc.levels[0] == 2;
    if (helpweak || helpcomputer) {
        aiboostoutfieldskills(c, 1);
        aisetteamlevels(c);
    }
}

void aireviewtactics(int team)
{
    MatchState& m = matchstate;
    team &= 1;
    if (!computercanmanage(team))
        return;
    const MatchTeamBlock& b = tbblock(team);
    const int64_t d = static_cast<int64_t>(m.score[team]) - m.score[1 - team];
    const bool second = m.periodkind == PERIOD_SECONDHALF;
    const bool late = second && static_cast<int64_t>(m.periodlength) - m.elapsed < SHORTREMAINING;
    int32_t t;
    if (d < 0 && late)
        t = 0;
    else if (d <= -3)
        t = second ? 1 : 4;
    else if (d < 0)
        t = second ? 1 : 2;
    else if (d == 0) {
        const int32_t third = thirdof(aiballreference()->z);
        t = third < 0 ? 2 : third == b.side ? 3 : 1;
    } else if (d == 1)
        t = late ? 4 : second ? 3 : 2;
    else
        t = late ? 3 : second ? 2 : 1;
    aisettactic(team, t);
}

void aireviewformation(int team)
{
    MatchState& m = matchstate;
    team &= 1;
    if (!computercanmanage(team))
        return;
    const int64_t d = static_cast<int64_t>(m.score[team]) - m.score[1 - team];
    if (d != 0 && m.periodkind == PERIOD_SECONDHALF &&
        static_cast<int64_t>(m.periodlength) - m.elapsed < FORMATIONREMAINING) {
        aiupdateshape(team);
        aireplaceteam(team, 0);
    }
}

void aiupdateteam(int team)
{
    MatchState& m = matchstate;
    team &= 1;
    MatchTeamBlock& b = tbblock(team);
    if (b.onpitch == 0)
        return;
    const int32_t t = static_cast<int32_t>(m.simticks);
    const uint32_t n = onpitchof(b);

    if (b.queuedkicker) {
        if (static_cast<int64_t>(b.queuedkicktime) - t <= 0) {
            b.queuedkicktime = 0;
            b.queuedkicker = nullptr;
        } else {
            b.queuedkicktime -= static_cast<uint32_t>(t);
        }
    }
    b.styletime = b.styletime > static_cast<uint32_t>(t) ? b.styletime - static_cast<uint32_t>(t) : 0;

    // The outfield players nearest (in z) to the two goal lines: found with
    // the searches below, in the same walk, unless a team move (which may
    // ask for them, and change the players) runs between.
    LineEnds ends = {m.pitch.goallines[1 - (b.side & 1)], m.pitch.goallines[b.side & 1]};
    const bool moving = b.teammove != 0;
    if (moving) {
        for (uint32_t i = 0; i < n; i++) {
            PlayerContext* p = b.players[i];
            if (p && !(p->flags & (PFLAG_GROUNDED | PFLAG_EXCLUDED)) && p->position != 0)
                ends.offer(p, p->mover.z);
        }
        b.mostadvanced = ends.advanced;
        b.lastdefender = ends.defender;
        aiupdateteammove(team);
    }

    const PitchVector* ref = aiballreference();
    const NearestFour nearest = aifindnearestfour(ref, &b, 0, moving ? nullptr : &ends);
    if (!moving) {
        b.mostadvanced = ends.advanced;
        b.lastdefender = ends.defender;
    }
    b.nearesttoball = nearest.keyed;
    b.nearestany = nearest.untouched ? nearest.untouched : nearest.any;
    PlayerContext* s = nearest.untouchedkeyed ? nearest.untouchedkeyed : b.nearestany;

    // The chaser changes only for a player more than 128 away from him.
    if (!b.chaser)
        b.chaser = s;
    else if (s && s != b.chaser && b.matedist[s->index][b.chaser->index] > CHASER_STICK)
        b.chaser = s;

    PlayerContext* holder = aiballholder();
    PlayerContext* c = nearest.challenger;
    if (!c)
        c = b.nearesttoball;
    if (!b.challenger) {
        b.challenger = c;
    } else if (c && c != b.challenger) {
        const PitchVector at = playerposition(c);
        const PitchVector aim = c->mover.aim ? *c->mover.aim : c->mover.target;
        if (!holder || holder->mover.velocity.distance > FASTOWNER || teamdistance(&at, &aim) <= CHALLENGER_ATAIM)
            b.challenger = c;
    }

    if (holder && holder->team == &b)
        b.inpossession = holder;
    else if (holder && b.challenger)
        b.inpossession = b.challenger;
    else
        b.inpossession = b.chaser;

    for (uint32_t i = 0; i < n; i++) {
        PlayerContext* p = b.players[i];
        if (!p)
            continue;
        p->statetime += t;
        const uint32_t w = static_cast<uint32_t>(p->actwork[ACTWORK_TICKS]);
        p->actwork[ACTWORK_TICKS] = static_cast<int32_t>((w & 0xFFFF0000u) | ((w + static_cast<uint32_t>(t)) & 0xFFFFu));
        p->countdown = p->countdown > t ? p->countdown - t : 0;
        if ((p->flags & PFLAG_INTERRUPTIBLE) && p->countdown == 0) {
            if (!iskeeper(p))
                choosedefaultstateinline(p);
            else if (aiballholder() == p)
                b.inpossession = p;
        }
    }

    const bool inplay = m.restartkind == RESTART_INPLAY;
    const uint32_t a = chooseattackmode(team) ? static_cast<uint32_t>(TEAMFLAG_ATTACKING) : 0u;
    if (!(a == (b.teamflags & TEAMFLAG_ATTACKING) && inplay)) {
        dropteammarking(team);
        b.teamflags = (b.teamflags & ~TEAMFLAG_ATTACKING) | a;
    }
    if (b.teamflags & TEAMFLAG_ATTACKING)
        buildsupport(team);
    else if (inplay)
        countaroundball(team);
    updateline(team);
    assignmarking(team);
}

void aiupdatemates(int team)
{
    MatchTeamBlock& b = tbblock(team);
    const int32_t n = static_cast<int32_t>(onpitchof(b));
    const int32_t rows = 2 * static_cast<int32_t>(matchstate.simticks);
    // A team that lost players since the last call starts again at the top.
    const int32_t start = b.matesrow < n - 1 ? b.matesrow : 0;
    if (rows <= 0) {
        b.matesrow = start;
        return;
    }
    // Rows 0 .. n - 2 in turn, from where the last call stopped, never one
    // twice in a call: counted out first, the walk carries nothing else
    // from row to row.
    const int32_t last = n - 1;
    const int32_t count = rows < last ? rows : last;
    PlayerContext* const* players = b.players;
    int32_t (*table)[TEAMPLAYERS] = b.matedist;
    int32_t j = start;
    for (int32_t r = 0; r < count; r++) {
        // The row's player is read once: the compiler cannot tell that
        // writing the table leaves his position alone, and would read it
        // again after every pair.
        const int32_t x = players[j]->mover.x, z = players[j]->mover.z;
        int32_t* row = table[j];
        for (int32_t k = j + 1; k < n; k++) {
            const PlayerContext* q = players[k];
            const int32_t d = teamdistance(x - q->mover.x, z - q->mover.z);
            row[k] = table[k][j] = d;
        }
        j = j + 1 < last ? j + 1 : 0;
    }
    b.matesrow = j;
}

void aiupdateopponents()
{
    MatchTeamBlock& t0 = tbblock(0);
    MatchTeamBlock& t1 = tbblock(1);
    const int32_t n0 = static_cast<int32_t>(onpitchof(t0));
    const int32_t n1 = static_cast<int32_t>(onpitchof(t1));
    if (n0 <= 0)
        return;
    const int32_t rows = 2 * static_cast<int32_t>(matchstate.simticks);
    const int32_t start = t0.oppsrow < n0 ? t0.oppsrow : 0;
    // Nobody moves during the refresh: each position is read once, not again
    // after every row.
    RowPoints opponents;
    loadrow(t1, n1, opponents);
    int32_t i = start;
    for (int32_t r = 0; r < rows; r++) {
        OppRow& row = t0.opprows[i];
        if (row.n > n1) {
            // Team 1 lost players since the row was measured.
            t0.oppdist.takerow(i, n1);
            t0.oppheading.takerow(i, n1);
            t1.oppdist.takecolumn(i, n1);
            t1.oppheading.takecolumn(i, n1);
        } else {
            const uint16_t bit = static_cast<uint16_t>(1u << i);
            t0.oppdist.lazyrows |= bit;
            t0.oppheading.lazyrows |= bit;
            t1.oppdist.lazycols |= bit;
            t1.oppheading.lazycols |= bit;
        }
        measurerow(t0.players[i]->mover.x, t0.players[i]->mover.z, opponents, row);
        row.n = n1;
        if (++i >= n0)
            i = 0;
        if (i == start)
            break;
    }
    t0.oppsrow = i;
}

void aiupdatesupport(int team)
{
    MatchState& m = matchstate;
    MatchTeamBlock& b = tbblock(team);
    if (!(b.teamflags & TEAMFLAG_ATTACKING) || m.updatetoggle != 1)
        return;
    PlayerContext* holder = aiballholder();
    PlayerContext* r = holder && holder->team == &b ? holder : b.receiver;
    if (!r)
        return;
    b.supporttoggle ^= 1;

    const PitchGeometry& g = m.pitch;
    const PitchVector* ball = aiballposition();
    const bool inplay = m.restartkind == RESTART_INPLAY;
    const int32_t side = b.side & 1;
    const int32_t attackline = g.goallines[1 - side];
    // Nothing below moves the ball: where it lies is asked once.
    const bool ballinownthird = inplay && thirdof(ball->z) == side;
    const uint32_t n = onpitchof(b);
    for (uint32_t i = 0; i < n; i++) {
        PlayerContext* p = b.players[i];
        if (!p)
            continue;
        if (ballinownthird && thirdof(p->mover.z) == side) {
            p->support = SupportPlan{p->mover.x, p->mover.z, 0, 0, 0, 0, 0};
            continue;
        }
        int32_t w = (b.matedist[r->index][i] * 3) >> 3;
        if (w > SUPPORT_MAXRUN)
            w = SUPPORT_MAXRUN;
        PlayerContext* left = nullptr;
        PlayerContext* right = nullptr;
        if (b.supporttoggle == 1 && (i & 1)) {
            // Boxes from his x to each touchline, between him and the goal he attacks.
            const int32_t zmin = side == 0 ? p->mover.z : attackline;
            const int32_t zmax = side == 0 ? attackline : p->mover.z;
            PlayerContext* minusx = nullptr;
            PlayerContext* plusx = nullptr;
            opponentsbeside(p, -g.halfwidth, g.halfwidth, zmin, zmax, w, &minusx, &plusx);
            // Left and right as seen facing the attacked goal.
            left = side == 0 ? minusx : plusx;
            right = side == 0 ? plusx : minusx;
        }
        aiplansupport(p, left, right, w / 2, &p->support);
    }
}

void aiadvanceteamanims(int team)
{
    MatchTeamBlock& b = tbblock(team);
    for (uint32_t i = 0; i < onpitchof(b); i++) {
        PlayerContext* p = b.players[i];
        if (!p)
            continue;
        matchstate.currentplayer = p;
        advancemotion(&p->motion, &p->mover);
    }
}

void aisethandlingbar(PlayerContext* player, int taking)
{
    if (!player || !player->team)
        return;
    MatchTeamBlock& own = *player->team;
    MatchTeamBlock* other = own.other;
    if (taking) {
        if (other)
            other->handlingbarred = 0;
        if (!aiball.prevholder)
            own.handlingbarred = iskeeper(player) ? 0 : 1;
        else if (!iskeeper(player))
            own.handlingbarred = 1;
    } else if (aiball.touchkind == 4) {
        own.handlingbarred = 0;
        if (other)
            other->handlingbarred = 0;
    } else if (iskeeper(player) && player->statetime > 60) {
        own.handlingbarred = 1;
    }
}

PlayerContext* aifindopponentinbox(PlayerContext* player, int32_t xmin, int32_t xmax, int32_t zmin, int32_t zmax,
                                   int32_t maxdist, int32_t excludeposition)
{
    OpponentBox box[1] = {{xmin, xmax, nullptr, 0}};
    findopponentsinboxes(player, box, zmin, zmax, maxdist, excludeposition);
    return box[0].found;
}
