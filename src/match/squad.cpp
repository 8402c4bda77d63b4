// Squad places, the support table and the designated takers (see squad.h).
#include "match/squad.h"

#include <cstring>
#include <initializer_list>

#include "match/matchstate.h"
#include "match/matchstats.h"
#include "match/movement.h"
#include "match/playerctx.h"
#include "match/skills.h"
#include "match/tactics.h"
#include "match/teamblock.h"
#include "match/teamsearch.h"
#include "match/teamshape.h"

namespace {

constexpr uint32_t bits(std::initializer_list<int> values)
{
    uint32_t m = 0;
    for (int v : values)
        m |= 1u << v;
    return m;
}

constexpr uint32_t range(int first, int last)
{
    uint32_t m = 0;
    for (int v = first; v <= last; v++)
        m |= 1u << v;
    return m;
}

constexpr uint32_t DEF = range(1, 4), BACK = bits({1, 3, 4, 5}), FWD = bits({13, 14, 15}), MID = range(7, 11);
constexpr uint32_t WIDE = bits({8, 10}), CENTRE = bits({5, 6, 7}), ANY = range(1, 10), UP = range(12, 16);

// Each place's support players by tactic (0; 1 and 2; 3 and 4), -1 none.
constexpr int8_t SUPPORT[3][SQUADPLACES][4] = {
    {{-1, -1, -1, -1}, {9, 5, 3, 4}, {8, 3, 7, -1}, {8, 4, 2, -1}, {9, 5, 3, -1}, {10, 6, 4, -1},
     {10, 11, 5, -1}, {8, 3, 2, 4}, {8, 4, 2, 3}, {14, 5, 3, 4}, {10, 6, 4, 5}, {10, 6, 5, 4},
     {-1, 8, 7, 9}, {-1, 9, 7, 8}, {-1, 10, 8, 9}, {-1, 11, 9, 10}, {-1, 11, 10, 9}},
    {{-1, -1, -1, -1}, {9, 5, 3, 4}, {8, 3, 7, -1}, {8, 4, 2, -1}, {9, 5, 3, -1}, {10, 6, 4, -1},
     {10, 11, 5, -1}, {13, 8, 12, 3}, {13, 9, 7, 3}, {14, 10, 8, 4}, {15, 11, 9, 5}, {15, 16, 10, 5},
     {13, 8, 7, 9}, {14, 9, 7, 8}, {-1, 10, 8, 9}, {14, 11, 9, 10}, {15, 11, 10, 9}},
    {{-1, -1, -1, -1}, {9, 5, 3, 4}, {8, 3, 7, -1}, {8, 4, 2, -1}, {9, 5, 3, -1}, {10, 6, 4, -1},
     {10, 11, 5, -1}, {13, 8, 12, 3}, {13, 9, 7, 3}, {14, 10, 8, 4}, {15, 11, 9, 5}, {15, 16, 10, 5},
     {-1, 13, 7, 8}, {-1, 14, 12, 8}, {-1, 15, 13, 9}, {-1, 16, 14, 10}, {-1, 11, 15, 10}},
};

// Who may stand in for a place that is empty or taken, in order; -1 ends.
constexpr int8_t ALTERNATIVES[SQUADPLACES][9] = {
    {-1},
    {4, 5, 3, 9, -1},
    {7, 12, -1},
    {2, 8, 13, 4, -1},
    {5, 3, 9, 10, 8, -1},
    {6, 10, 15, 4, -1},
    {11, 16, -1},
    {2, 12, 8, -1},
    {9, 7, 3, 13, -1},
    {10, 8, 4, 5, 3, 14, 15, 13, -1},
    {9, 11, 5, 15, -1},
    {6, 16, 10, -1},
    {7, 2, 13, -1},
    {14, 12, 8, 9, -1},
    {15, 13, 10, 9, 8, 4, 5, 3, -1},
    {14, 16, 10, 9, -1},
    {15, 10, 11, 6, -1},
};

// The corner takers' preference of places, one order per side.
constexpr int8_t CORNERORDER[2][SQUADPLACES] = {
    {16, 11, 10, 6, 5, 15, 14, 1, 9, 4, 13, 8, 3, 12, 7, 2, 0},
    {12, 7, 8, 2, 3, 13, 14, 1, 9, 4, 15, 10, 5, 16, 11, 6, 0},
};

// The places that may mark an opponent's key player, by his place 1..16:
// the first list, then the second; -1 ends a list.
constexpr int8_t MARKERS[SQUADPLACES][2][12] = {
    {{-1}, {-1}},
    {{14, 15, 13, 9, 10, 8, -1}, {9, 8, 10, 14, 15, 13, 11, 7, 16, 12, -1}},
    {{16, 11, 15, 10, -1}, {11, 10, 9, 16, 15, 14, 8, 7, 13, 12, -1}},
    {{15, 14, 16, 10, 11, 9, -1}, {10, 11, 9, 15, 16, 14, 8, 7, 13, 12, -1}},
    {{14, 15, 13, 9, 8, 10, -1}, {9, 8, 10, 14, 15, 13, 11, 7, 16, 12, -1}},
    {{13, 14, 12, 8, 7, 9, -1}, {8, 7, 9, 13, 12, 14, 10, 11, 15, 16, -1}},
    {{12, 7, 13, 8, -1}, {7, 8, 9, 12, 13, 14, 10, 11, 15, 16, -1}},
    {{11, 6, 10, 16, 15, 5, -1}, {11, 10, 9, 16, 15, 14, 8, 7, 13, 12, -1}},
    {{10, 9, 11, 15, 6, 5, -1}, {10, 11, 9, 15, 16, 14, 8, 7, 13, 12, -1}},
    {{9, 10, 8, 14, 15, 13, -1}, {9, 8, 10, 14, 15, 13, 11, 7, 16, 12, -1}},
    {{8, 9, 7, 13, 2, 3, -1}, {8, 7, 9, 13, 12, 14, 10, 11, 15, 16, -1}},
    {{7, 2, 8, 12, 13, 3, -1}, {7, 8, 9, 12, 13, 14, 10, 11, 15, 16, -1}},
    {{6, 5, 11, 10, -1}, {6, 5, 4, 11, 10, 9, 3, 2, 8, 7, -1}},
    {{5, 4, 6, 1, -1}, {5, 4, 6, 10, 9, 11, 3, 8, 2, 7, -1}},
    {{4, 1, 3, 5, -1}, {4, 1, 3, 5, 9, 10, 8, 2, 6, 7, 11, -1}},
    {{3, 4, 2, 1, -1}, {3, 4, 2, 8, 9, 7, 5, 10, 6, 11, -1}},
    {{2, 3, 7, 8, -1}, {2, 3, 4, 7, 8, 9, 5, 6, 10, 11, -1}},
};

// The squad copy's bytes 135..137 hold a spare byte and the marking target.
constexpr size_t MARKINGOFFSET = 136;
static_assert(offsetof(SquadRecord, unused135) + 1 == MARKINGOFFSET);

MatchTeamBlock& block(int team) { return matchstate.teams[team & 1]; }
SubstitutionRecord& subs(int team) { return matchstate.subs[team & 1]; }
const MatchTeamSetup& setupof(int team) { return matchstate.teamsetup[team & 1]; }

uint32_t squadsquadsize(int team)
{
    const uint32_t n = setupof(team).squadplayers;
    return n < MATCHSQUAD ? n : MATCHSQUAD;
}

uint32_t onpitch(const MatchTeamBlock& b)
{
    return b.onpitch < TEAMPLAYERS ? b.onpitch : TEAMPLAYERS;
}

bool validplace(int32_t place) { return place >= 0 && place < SQUADPLACES; }

bool inmask(uint32_t mask, int32_t value)
{
    return mask == MASK_ALL || (value >= 0 && (mask >> (value & 31) & 1));
}

const PlayerInfo* infoof(int team, uint32_t s)
{
    return s < squadsquadsize(team) ? setupof(team).players[s] : nullptr;
}

// Gives a slot's player the place and its line; place 0 makes him the keeper.
void setplace(MatchTeamBlock& b, PlayerContext* p, int32_t place)
{
    p->place = p->position = p->homeposition = place;
    p->line = p->homeline = ailineofplace(place);
    if (place == 0)
        b.goalkeeper = p;
}

// The team-list index of the player on the pitch in a place; 255 nobody.
uint32_t slotofplace(const MatchTeamBlock& b, int32_t place)
{
    for (uint32_t i = 0; i < onpitch(b); i++)
        if (b.players[i] && b.players[i]->place == place)
            return i;
    return 255;
}

uint32_t countused(const SquadRecord& s)
{
    uint32_t n = 0;
    for (const SquadPlace& p : s.places)
        n += p.active ? 1 : 0;
    return n;
}

uint32_t shapeplayers(const SquadFormation& s)
{
    return uint32_t(s.keeper) + s.sweeper + s.defence + s.midfield + s.attack;
}

enum class Source { squad, pitch };

// Fills the open places of the current shape, six passes over the place
// choices, binding slots from `c` on while they last. From the squad the
// players are bound to the slots; from the pitch they keep their slots and
// only take the place. `excluded` is by squad index (squad) or slot (pitch).
void fill(int team, Source from, uint8_t* excluded, uint32_t c, bool* filled)
{
    MatchTeamBlock& b = block(team);
    const uint32_t n = onpitch(b);
    for (int r = 0; r < 6 && c < n; r++) {
        for (const PlaceChoice& row : placechoice) {
            if (c >= n)
                break;
            SquadPlace& place = b.squad.places[row.key];
            if (filled[row.key] || !place.active)
                continue;
            if (from == Source::squad) {
                const uint32_t mask = r == 5 ? MASK_ALL : row.lineup[r];
                const uint32_t p = aibestbenchplayer(team, mask, excluded);
                if (p == 255 || !b.players[c])
                    continue;
                setplace(b, b.players[c], row.key);
                aiassignslot(team, int32_t(c), p);
                excluded[p] = 1;
                place.x = place.y = 0;
                place.player = uint16_t(p);
            } else {
                const uint32_t mask = r == 5 ? MASK_ALL : row.replace[r];
                const uint32_t h = aibestonpitchplayer(team, mask, excluded);
                if (h == 255)
                    continue;
                setplace(b, b.players[h], row.key);
                excluded[h] = 1;
                place.player = subs(team).lineup[h];
            }
            filled[row.key] = true;
            c++;
        }
    }
}

void clearedfill(int team, Source from, uint8_t* excluded, uint32_t c)
{
    bool filled[SQUADPLACES] = {};
    fill(team, from, excluded, c, filled);
}

} // namespace

const PlaceChoice placechoice[PLACECHOICE_ROWS] = {
    {0, {bits({0}), 0, 0, 0, 0}, {bits({0}), 0, 0, 0, 0}},
    {1, {bits({1}), DEF, bits({6}), ANY, 0}, {bits({1}), BACK, range(1, 6), range(8, 10), MID}},
    {4, {bits({3}), DEF, bits({6}), ANY, 0}, {bits({4}), BACK, range(1, 6), range(8, 10), MID}},
    {5, {bits({3}), DEF, bits({6}), ANY, 0}, {bits({5}), BACK, range(1, 6), range(8, 10), MID}},
    {3, {bits({3}), DEF, bits({6}), ANY, 0}, {bits({3}), BACK, range(1, 6), range(8, 10), MID}},
    {14, {bits({9}), range(8, 10), WIDE, ANY, 0}, {bits({14}), FWD, UP, range(8, 10), MID}},
    {15, {bits({9}), range(8, 10), WIDE, ANY, 0}, {bits({15}), FWD, UP, range(8, 10), MID}},
    {13, {bits({9}), range(8, 10), WIDE, ANY, 0}, {bits({13}), FWD, UP, range(8, 10), MID}},
    {9, {bits({6}), CENTRE, DEF, ANY, 0}, {0, 0, 0, bits({9}), BACK | FWD}},
    {10, {bits({6}), CENTRE, DEF, ANY, 0}, {0, 0, 0, bits({10}), BACK | FWD}},
    {8, {bits({6}), CENTRE, DEF, ANY, 0}, {0, 0, 0, bits({8}), BACK | FWD}},
    {16, {bits({8}), range(8, 10), bits({5, 7}), ANY, 0}, {bits({16}), bits({11, 15}), bits({14}), UP, MID}},
    {12, {bits({10}), range(8, 10), bits({5, 7}), ANY, 0}, {bits({12}), bits({7, 13}), bits({14}), UP, MID}},
    {11, {bits({5}), CENTRE, range(8, 10), ANY, 0}, {0, 0, 0, bits({11}), bits({6, 16})}},
    {7, {bits({7}), CENTRE, range(8, 10), ANY, 0}, {0, 0, 0, bits({7}), bits({2, 12})}},
    {6, {bits({2}), DEF, bits({6}), ANY, 0}, {bits({6}), bits({4, 5}), bits({11}), BACK, MID}},
    {2, {bits({4}), DEF, bits({6}), ANY, 0}, {bits({2}), bits({3, 4}), bits({7}), BACK, MID}},
};

int32_t ailineofplace(int32_t place)
{
    return place <= 0 ? 0 : place == 1 ? 1 : place <= 6 ? 2 : place <= 11 ? 3 : 4;
}

uint16_t aimarkingtarget(const SquadRecord& squad)
{
    uint16_t v;
    std::memcpy(&v, reinterpret_cast<const uint8_t*>(&squad) + MARKINGOFFSET, sizeof v);
    return v;
}

void aisetmarkingtarget(SquadRecord& squad, uint16_t target)
{
    std::memcpy(reinterpret_cast<uint8_t*>(&squad) + MARKINGOFFSET, &target, sizeof target);
}

int aireduceshape(SquadFormation* s)
{
    if (s->sweeper > 0) {
        s->sweeper--;
        return 1;
    }
    uint8_t* lines[3] = {&s->defence, &s->midfield, &s->attack};
    uint8_t* most = nullptr;
    for (uint8_t* l : lines)
        if (*l > 0 && (!most || *l > *most))
            most = l;
    if (most) {
        (*most)--;
        return 1;
    }
    if (s->keeper > 0) {
        s->keeper--;
        return 1;
    }
    return 0;
}

void aiclampshape(SquadFormation* s)
{
    s->keeper = s->keeper > 1 ? 1 : s->keeper;
    s->sweeper = s->sweeper > 1 ? 1 : s->sweeper;
    for (uint8_t* l : {&s->defence, &s->midfield, &s->attack})
        *l = *l > 5 ? 5 : *l;
    while (shapeplayers(*s) > TEAMPLAYERS && aireduceshape(s)) {
    }
}

void aisquadtoindices(int team)
{
    MatchTeamBlock& b = block(team);
    const uint32_t size = squadsquadsize(team);
    if (b.squad.unused3 || size == 0)
        return;
    auto index = [&](uint16_t id) -> uint16_t {
        for (uint32_t i = 0; i < size; i++)
            if (setupof(team).players[i] && setupof(team).players[i]->id == id)
                return uint16_t(i);
        return SQUADID_NONE;
    };
    for (SquadPlace& p : b.squad.places)
        if (p.active)
            p.player = index(p.player);
    const int last = matchstate.gametype == GAMETYPE_PRACTICE ? 4 : 9;
    for (int k = 0; k < last; k++)
        b.squad.roles[k] = index(b.squad.roles[k]);
    b.squad.unused3 = 1;
}

void aiassignslot(int team, int32_t slot, uint32_t s)
{
    MatchTeamBlock& b = block(team);
    if (s >= squadsquadsize(team) || slot < 0 || slot >= TEAMPLAYERS)
        return;
    SubstitutionRecord& r = subs(team);
    r.lineup[slot] = r.committed[slot] = r.working[slot] = uint8_t(s);
    PlayerContext* p = b.players[slot];
    if (!p)
        return;
    p->info = setupof(team).players[s];
    p->matchrec = &matchstate.teamrecords[team & 1].players[s];
    if (validplace(p->place))
        b.squad.places[p->place].player = uint16_t(s);
    setmoveparams(p);
}

void aisetupsquad(int team)
{
    MatchState& m = matchstate;
    MatchTeamBlock& b = block(team);
    aisetmarkingtarget(b.squad, TAKER_NONE);
    aisquadtoindices(team);

    SubstitutionRecord& r = subs(team);
    std::memset(r.lineup, NOSQUADPLAYER, sizeof r.lineup);
    std::memset(r.committed, NOSQUADPLAYER, sizeof r.committed);
    std::memset(r.working, NOSQUADPLAYER, sizeof r.working);
    r.pending = r.planned = 0;
    r.subsleft = uint16_t(m.subsallowed > 0xFFFF ? 0xFFFF : m.subsallowed);
    // Nothing of the last match's changes may steer this one's.
    r.scoresub = 0;
    m.lastsubcheck = 0;
    b.goalkeeper = nullptr;

    const uint32_t size = squadsquadsize(team);
    if (size == 0)
        return;
    // A stored shape may come from anywhere: never more players than slots.
    for (SquadFormation& f : b.squad.formations)
        aiclampshape(&f);
    aiapplyshape(team, aicurrentshape(b));

    // The used places in order bind their players to the slots while slots
    // last; a place whose player is not in the squad (or bound already) is
    // filled from the bench afterwards.
    uint8_t bound[MATCHSQUAD] = {};
    bool filled[SQUADPLACES] = {};
    const uint32_t n = onpitch(b);
    uint32_t c = 0;
    for (int32_t i = 0; i < SQUADPLACES && c < n; i++) {
        SquadPlace& place = b.squad.places[i];
        if (!place.active)
            continue;
        const uint32_t s = place.player;
        if (s >= size || bound[s] || !b.players[c]) {
            place.player = SQUADID_NONE;
            continue;
        }
        setplace(b, b.players[c], i);
        aiassignslot(team, int32_t(c), s);
        bound[s] = 1;
        filled[i] = true;
        c++;
    }
    if (c < n) {
        uint8_t excluded[MATCHSQUAD];
        for (uint32_t s = 0; s < MATCHSQUAD; s++)
            excluded[s] = bound[s] || (m.teamrecords[team & 1].players[s].recflags & REC_OUT) ? 1 : 0;
        fill(team, Source::squad, excluded, c, filled);
    }

    aiapplytactic(team);
    aipicktakers(team);
    for (uint32_t j = 0; j < n; j++) {
        PlayerContext* p = b.players[j];
        if (!p)
            continue;
        p->startplace = p->place;
        for (int32_t i = 0; i < SQUADPLACES; i++) {
            const SquadPlace& place = b.squad.places[i];
            if (place.active && p->info && infoof(team, place.player) == p->info) {
                p->startplace = i;
                break;
            }
        }
    }
}

uint32_t aibestbenchplayer(int team, uint32_t mask, const uint8_t* excluded)
{
    uint32_t best = 255;
    int32_t bestrating = -1;
    for (uint32_t s = 0; s < squadsquadsize(team); s++) {
        const PlayerInfo* info = infoof(team, s);
        if (!info || excluded[s] || !inmask(mask, info->position % 32))
            continue;
        if (int32_t(info->rating) > bestrating) {
            best = s;
            bestrating = info->rating;
        }
    }
    return best;
}

uint32_t aibestonpitchplayer(int team, uint32_t mask, const uint8_t* excluded)
{
    const MatchTeamBlock& b = block(team);
    uint32_t best = 255;
    int32_t bestrating = -1;
    for (uint32_t j = 0; j < onpitch(b); j++) {
        const PlayerContext* p = b.players[j];
        if (!p || excluded[j] || !inmask(mask, p->startplace))
            continue;
        const int32_t rating = p->info ? p->info->rating : 0;
        if (rating > bestrating) {
            best = j;
            bestrating = rating;
        }
    }
    return best;
}

void aipicklineup(int team)
{
    MatchTeamBlock& b = block(team);
    uint8_t excluded[MATCHSQUAD];
    for (int s = 0; s < MATCHSQUAD; s++)
        excluded[s] = (matchstate.teamrecords[team & 1].players[s].recflags & REC_OUT) ? 1 : 0;
    b.goalkeeper = nullptr;
    clearedfill(team, Source::squad, excluded, 0);
    aiapplytactic(team);
}

void aireplaceteam(int team, int32_t mode)
{
    MatchTeamBlock& b = block(team);
    b.goalkeeper = nullptr;
    if (mode == 1) {
        // Only the players on the pitch take the places again.
        uint8_t excluded[MATCHSQUAD];
        std::memset(excluded, 1, sizeof excluded);
        for (uint32_t j = 0; j < onpitch(b); j++)
            if (subs(team).lineup[j] < MATCHSQUAD)
                excluded[subs(team).lineup[j]] = 0;
        clearedfill(team, Source::squad, excluded, 0);
    } else {
        uint8_t excluded[TEAMPLAYERS] = {};
        clearedfill(team, Source::pitch, excluded, 0);
    }
    aiapplytactic(team);
}

void aiapplytactic(int team)
{
    MatchTeamBlock& b = block(team);
    const int t = b.tactic == 0 ? 0 : b.tactic == 1 || b.tactic == 2 ? 1 : 2;
    std::memset(b.supporttable, SUPPORT_NONE, sizeof b.supporttable);
    for (uint32_t i = 0; i < onpitch(b); i++) {
        if (!b.players[i])
            continue;
        const int32_t g = b.players[i]->place;
        if (!validplace(g))
            continue;
        bool taken[TEAMPLAYERS] = {};
        taken[i] = true;
        // A place can support g when somebody else, not taken yet, stands in it.
        auto judge = [&](int32_t p) -> uint32_t {
            const uint32_t q = slotofplace(b, p);
            return q == 255 || taken[q] || p == g ? 255 : q;
        };
        for (int k = 0; k < 4; k++) {
            const int32_t p = SUPPORT[t][g][k];
            uint32_t q = 255;
            if (p >= 0) {
                q = judge(p);
                for (int a = 0; q == 255 && a < 9 && ALTERNATIVES[p][a] >= 0; a++)
                    q = judge(ALTERNATIVES[p][a]);
            }
            if (q != 255)
                taken[q] = true;
            b.supporttable[g][k] = uint8_t(q);
        }
    }
}

void aipicktakers(int team)
{
    MatchTeamBlock& b = block(team);
    const PlayerMatchRecord* recs = matchstate.teamrecords[team & 1].players;
    int32_t id[SQUADPLACES], wa[SQUADPLACES], wb[SQUADPLACES];
    bool excluded[SQUADPLACES];
    for (int k = 0; k < SQUADPLACES; k++) {
        const SquadPlace& place = b.squad.places[k];
        if (!place.active || place.player >= squadsquadsize(team)) {
            id[k] = 255;
            wa[k] = wb[k] = -255;
            excluded[k] = true;
            continue;
        }
        id[k] = place.player;
        const PlayerMatchRecord& r = recs[place.player];
        if (r.recflags & REC_INJURED) {
            wa[k] = wb[k] = -1;
            excluded[k] = true;
        } else {
            wa[k] = r.skills[15] * 100 + r.skills[14];
            wb[k] = r.skills[14] * r.skills[15];
            excluded[k] = false;
        }
        if (k == 0) {
            wa[k] = wa[k] > 0 ? 0 : wa[k];
            wb[k] = wb[k] > 0 ? 0 : wb[k];
        }
    }
    auto placeof = [&](uint16_t s) {
        for (int k = 0; k < SQUADPLACES; k++)
            if (s != TAKER_NONE && id[k] == s)
                return k;
        return -1;
    };
    uint16_t* takers = b.squad.roles;
    for (int e = 0; e < 9; e++) {
        const int k = placeof(takers[e]);
        if (k < 0)
            takers[e] = TAKER_NONE;
        else if (e >= TAKER_SHOOTOUT)
            wb[k] = -2;
    }
    auto best = [](const int32_t* w) {
        int d = 0;
        for (int k = 1; k < SQUADPLACES; k++)
            if (w[k] > w[d])
                d = k;
        return d;
    };
    for (int e = 0; e < 9; e++) {
        if (takers[e] != TAKER_NONE)
            continue;
        if (e <= 1) {
            int chosen = -1;
            for (int8_t k : CORNERORDER[e])
                if (chosen < 0 && id[k] != 255 && !excluded[k])
                    chosen = k;
            for (int8_t k : CORNERORDER[e])
                if (chosen < 0 && id[k] != 255)
                    chosen = k;
            takers[e] = chosen < 0 ? 0 : uint16_t(id[chosen]);
        } else if (e <= 3) {
            takers[e] = uint16_t(id[best(wa)]);
        } else {
            const int d = best(wb);
            if (wb[d] > -2)
                takers[e] = uint16_t(id[d]);
            wb[d] = -2;
        }
    }

    // The player who marks the opponents' key player.
    const uint16_t target = aimarkingtarget(b.squad);
    PlayerContext* k = target == TAKER_NONE ? nullptr : aifindsquadplayer(1 - (team & 1), target);
    int32_t e = -1;
    if (k && k->place > 0 && k->place < SQUADPLACES)
        for (int list = 0; list < 2 && e < 0; list++)
            for (int a = 0; a < 12 && MARKERS[k->place][list][a] >= 0 && e < 0; a++)
                if (b.squad.places[MARKERS[k->place][list][a]].active)
                    e = MARKERS[k->place][list][a];
    if (!k || e < 0) {
        aisetmarkingtarget(b.squad, TAKER_NONE);
        b.keyplayer = b.keyopponent = nullptr;
        return;
    }
    b.keyplayer = aifindsquadplayer(team & 1, b.squad.places[e].player);
    b.keyopponent = k;
}

void aidroptaker(int team, uint32_t s)
{
    for (uint16_t& t : block(team).squad.roles)
        if (t == s)
            t = TAKER_NONE;
    aipicktakers(team);
}

int aigetsquadcopy(SquadRecord* copy, int team)
{
    const MatchTeamBlock& b = block(team);
    *copy = b.squad;
    for (uint32_t j = 0; j < onpitch(b); j++)
        if (b.players[j] && validplace(b.players[j]->place))
            copy->places[b.players[j]->place].player = subs(team).working[j];
    return 1;
}

int aisetsquadcopy(const SquadRecord* copy, int team)
{
    MatchTeamBlock& b = block(team);
    const int mode = b.squad.mode < 3 ? b.squad.mode : 0;
    std::memcpy(b.squad.tactics, copy->tactics, sizeof b.squad.tactics);
    aisettactic(team, b.squad.tactics[mode]);

    const SquadFormation old = b.squad.formations[mode];
    std::memcpy(b.squad.formations, copy->formations, sizeof b.squad.formations);
    for (SquadFormation& f : b.squad.formations)
        aiclampshape(&f);
    SquadFormation& edited = b.squad.formations[mode];
    for (int k = 0; k < SQUADPLACES; k++) {
        b.squad.places[k].x = copy->places[k].x;
        b.squad.places[k].y = copy->places[k].y;
    }
    aiclampteamskills(team);

    // One reduction for each player the shape holds beyond those placed.
    const uint32_t placed = countused(b.squad);
    for (uint32_t count = shapeplayers(edited); count > placed; count--)
        if (!aireduceshape(&edited))
            break;
    b.squad.count = uint8_t(shapeplayers(edited));

    const bool lines = old.keeper != edited.keeper || old.sweeper != edited.sweeper ||
                       old.defence != edited.defence || old.midfield != edited.midfield ||
                       old.attack != edited.attack;
    if (lines) {
        aiapplyshape(team, edited);
        aireplaceteam(team, 0);
    } else if (old.flaga != edited.flaga || old.flagb != edited.flagb) {
        aiapplyshape(team, edited);
    }

    for (int e = 0; e < 9; e++) {
        const uint16_t t = copy->roles[e];
        b.squad.roles[e] = aiplaceofsquadindex(team, t) < 0 ? TAKER_NONE : t;
    }
    aisetmarkingtarget(b.squad, aimarkingtarget(*copy));
    aipicktakers(team);
    return 1;
}

uint32_t aigetkeyplayer(int team)
{
    const MatchTeamBlock& b = block(team);
    const PlayerContext* k = b.keyplayer;
    return k && k->index >= 0 && k->index < TEAMPLAYERS ? subs(team).lineup[k->index] : 255;
}

int32_t aiplaceofsquadindex(int team, uint32_t s)
{
    const MatchTeamBlock& b = block(team);
    for (uint32_t j = 0; j < onpitch(b); j++)
        if (subs(team).lineup[j] == s && b.players[j])
            return b.players[j]->place;
    return -1;
}
