// The team searches and the helpers that act on all players of a team.
#include "match/teamsearch.h"
#include <algorithm>
#include "match/matchstate.h"
#include "match/matchstats.h"
#include "match/playerctx.h"
#include "match/teamblock.h"

namespace {

// Skip filters.
enum : uint32_t {
    SKIP_E = 1u << 0,          // excluded
    SKIP_G = 1u << 1,          // grounded
    SKIP_K = 1u << 2,          // position equals the key
    SKIP_C = 1u << 3,          // a human controls him
    SKIP_P = 1u << 4,          // the goalkeeper
    SKIP_R = 1u << 5,          // the team's controlled runner
    SKIP_UNTOUCHED = 1u << 6,  // barred from the next touch, or in state group 1
    SKIP_CALLOWED = 1u << 7,   // C, unless his position is the allowed one
};

constexpr int32_t CHALLENGE_NEAR = 193;
constexpr int32_t CHALLENGE_ANGLE = 228;
constexpr int32_t GOALSIDE_NEAR = 192;

const int32_t goalsideweights[33] = {
    7500,  7521,  7583,  7688,  7838,  8034,  8280,  8580,  8937,  9356,  9843,  10401, 11036, 11749, 12542, 13415, 14361,
    15375, 16444, 17555, 18689, 19829, 20954, 22044, 23079, 24040, 24909, 25672, 26315, 26827, 27199, 27424, 27500};

struct Filter {
    uint32_t skip;
    int32_t key;
    int32_t allowed = -1;
};

// A filter made ready for a walk over the team: the two flag tests folded
// into one mask and the barred player read once, so that the common case
// costs a test or two a player.
struct Screen {
    Screen(const MatchTeamBlock* b, const Filter& f)
        : flags(((f.skip & SKIP_E) ? uint32_t(PFLAG_EXCLUDED) : 0u) | ((f.skip & SKIP_G) ? uint32_t(PFLAG_GROUNDED) : 0u)),
          keyed((f.skip & SKIP_K) != 0), key(f.key), allowed(f.allowed),
          rest(f.skip & (SKIP_C | SKIP_CALLOWED | SKIP_P | SKIP_R | SKIP_UNTOUCHED)),
          runner(b->controlledrunner), barred((f.skip & SKIP_UNTOUCHED) ? aibarredplayer() : nullptr)
    {
    }
    uint32_t flags;
    bool keyed;
    int32_t key;
    int32_t allowed;
    uint32_t rest;
    const PlayerContext* runner;
    const PlayerContext* barred;
};

bool skippedrest(const Screen& s, const PlayerContext* p)
{
    if ((s.rest & SKIP_C) && p->control)
        return true;
    if ((s.rest & SKIP_CALLOWED) && p->control && p->position != s.allowed)
        return true;
    if ((s.rest & SKIP_P) && iskeeper(p))
        return true;
    if ((s.rest & SKIP_R) && p == s.runner)
        return true;
    if ((s.rest & SKIP_UNTOUCHED) && (p == s.barred || (p->state >> 7) == 1))
        return true;
    return false;
}

inline bool skipped(const Screen& s, const PlayerContext* p)
{
    if (p->flags & s.flags)
        return true;
    if (s.keyed && p->position == s.key)
        return true;
    return s.rest && skippedrest(s, p);
}

uint32_t searchonpitch(const MatchTeamBlock* b)
{
    return b->onpitch < TEAMPLAYERS ? b->onpitch : TEAMPLAYERS;
}

// The common walk: the smallest measure wins, the first of equals stays.
template <typename Measure>
PlayerContext* search(MatchTeamBlock* b, const Filter& f, uint32_t* best, Measure measure)
{
    PlayerContext* found = nullptr;
    if (!b)
        return nullptr;
    const Screen screen(b, f);
    const uint32_t n = searchonpitch(b);
    for (uint32_t i = 0; i < n; i++) {
        PlayerContext* p = b->players[i];
        if (!p || skipped(screen, p))
            continue;
        const uint32_t m = measure(p);
        if (m < *best) {
            *best = m;
            found = p;
        }
    }
    return found;
}

PlayerContext* nearestto(const PitchVector* point, int32_t* distance, MatchTeamBlock* b, const Filter& f)
{
    uint32_t best = SEARCH_NONE;
    PlayerContext* p = search(b, f, &best, [point](const PlayerContext* c) {
        return static_cast<uint32_t>(teamdistance(c->mover.x - point->x, c->mover.z - point->z));
    });
    if (distance)
        *distance = static_cast<int32_t>(best);
    return p;
}

int32_t foldangle(int32_t a, int32_t b)
{
    int32_t d = (a - b) & 1023;
    return d > 512 ? 1024 - d : d;
}

PitchVector aimpoint(const PlayerContext* p)
{
    return p->mover.aim ? *p->mover.aim : p->mover.target;
}

// The challenger's measure: far from the ball he counts only when he stands
// goal-side of it.
uint32_t challengemeasure(const PlayerContext* c, int32_t fromgoal)
{
    if (c->mover.toball.distance >= CHALLENGE_NEAR && foldangle(c->mover.toball.heading, fromgoal) > CHALLENGE_ANGLE)
        return static_cast<uint32_t>(SEARCH_NONE);
    return static_cast<uint32_t>(c->mover.toball.distance);
}

} // namespace

int32_t aigoalsideweight(int32_t angle)
{
    if (angle < 0)
        angle = 0;
    if (angle > 512)
        angle = 512;
    return goalsideweights[angle >> 4];
}

int32_t aiheadingfromgoal(const MatchTeamBlock* block)
{
    const PitchVector* ball = aiballposition();
    const int32_t line = matchstate.pitch.goallines[block->side & 1];
    return calcheading(ball->x, ball->z - line);
}

PlayerContext* aifindnearest(const PitchVector* point, int32_t* distance, MatchTeamBlock* block, int32_t key)
{
    // The search asked most, with its screen written out: no screen to
    // build, and two tests a player.
    uint32_t best = SEARCH_NONE;
    PlayerContext* found = nullptr;
    if (block) {
        const int32_t px = point->x, pz = point->z;
        const uint32_t n = searchonpitch(block);
        for (uint32_t i = 0; i < n; i++) {
            PlayerContext* p = block->players[i];
            if (!p || (p->flags & (PFLAG_EXCLUDED | PFLAG_GROUNDED)) || p->position == key)
                continue;
            const uint32_t m = static_cast<uint32_t>(teamdistance(p->mover.x - px, p->mover.z - pz));
            if (m < best) {
                best = m;
                found = p;
            }
        }
    }
    if (distance)
        *distance = static_cast<int32_t>(best);
    return found;
}

namespace {

// aifindnearest's screen and measure for one player: SEARCH_NONE or more
// for a player it passes over.
inline uint32_t nearestmeasure(const PlayerContext* p, int32_t px, int32_t pz, int32_t key)
{
    if (!p || (p->flags & (PFLAG_EXCLUDED | PFLAG_GROUNDED)) || p->position == key)
        return static_cast<uint32_t>(SEARCH_NONE);
    return static_cast<uint32_t>(teamdistance(p->mover.x - px, p->mover.z - pz));
}

} // namespace

bool aihasnear(const PitchVector* point, MatchTeamBlock* block, int32_t key)
{
    if (!block)
        return false;
    const int32_t px = point->x, pz = point->z;
    const uint32_t n = searchonpitch(block);
    for (uint32_t i = 0; i < n; i++)
        if (nearestmeasure(block->players[i], px, pz, key) < static_cast<uint32_t>(SEARCH_NONE))
            return true;
    return false;
}

bool aifindnearestisor(const PitchVector* point, MatchTeamBlock* block, int32_t key, const PlayerContext* who)
{
    if (!block)
        return true;
    const int32_t px = point->x, pz = point->z;
    const uint32_t n = searchonpitch(block);
    // His own measure is the bar, and his place settles equal ones: an
    // earlier player at the bar comes first. Passed over himself (or not in
    // the walk at all), he is beaten by anybody the search would find.
    uint32_t bar = static_cast<uint32_t>(SEARCH_NONE), at = 0;
    if (who && static_cast<uint32_t>(who->index) < n && block->players[who->index] == who) {
        const uint32_t m = nearestmeasure(who, px, pz, key);
        if (m < bar)
            bar = m, at = static_cast<uint32_t>(who->index);
    }
    for (uint32_t i = 0; i < n; i++) {
        const PlayerContext* p = block->players[i];
        if (p == who)
            continue;
        const uint32_t m = nearestmeasure(p, px, pz, key);
        if (m < bar || (m == bar && i < at))
            return false;
    }
    return true;
}

PlayerContext* aifindnearestfree(const PitchVector* point, MatchTeamBlock* block, int32_t key)
{
    return nearestto(point, nullptr, block, {SKIP_E | SKIP_K | SKIP_G | SKIP_C, key});
}

PlayerContext* aifindnearestfreeoutfield(const PitchVector* point, MatchTeamBlock* block, int32_t key)
{
    return nearestto(point, nullptr, block, {SKIP_E | SKIP_K | SKIP_G | SKIP_C | SKIP_P | SKIP_R, key});
}

PlayerContext* aifindnearestfreeorany(const PitchVector* point, MatchTeamBlock* block, int32_t key)
{
    PlayerContext* p = aifindnearestfreeoutfield(point, block, key);
    return p ? p : aifindnearestfree(point, block, key);
}

PlayerContext* aifindnearestallowing(const PitchVector* point, MatchTeamBlock* block, int32_t key,
                                     int32_t allowedposition, int outfieldonly)
{
    const uint32_t skip = SKIP_E | SKIP_K | SKIP_G | SKIP_CALLOWED | SKIP_R | (outfieldonly ? static_cast<uint32_t>(SKIP_P) : 0u);
    return nearestto(point, nullptr, block, {skip, key, allowedposition});
}

PlayerContext* aifindnearestallowingany(const PitchVector* point, MatchTeamBlock* block, int32_t allowedposition,
                                        int outfieldonly)
{
    return aifindnearestallowing(point, block, SEARCH_NOKEY, allowedposition, outfieldonly);
}

PlayerContext* aifindnearestuntouched(const PitchVector* point, MatchTeamBlock* block, int32_t key)
{
    return nearestto(point, nullptr, block, {SKIP_E | SKIP_K | SKIP_G | SKIP_UNTOUCHED, key});
}

namespace {

// The four-way walk's bests over the players who are keyed out or touched,
// kept apart: few players are either, so the common player costs one
// minimum and the four are put together once after the walk.
struct RareBests {
    uint64_t any, keyed, untouched;
};

// A line end kept as its distance above the player's place in the list, like
// the four bests: the smaller wins, of equals the earlier place.
inline uint64_t lineplace(int32_t z, int32_t line, uint32_t i)
{
    int32_t d = z - line;
    d = d < 0 ? -d : d;
    return (static_cast<uint64_t>(static_cast<uint32_t>(d)) << 4) | i;
}

// A walk's end against the record's: the walk's first best replaces it only
// when strictly nearer, as if offered one by one.
inline void takeend(MatchTeamBlock* block, uint64_t walked, int32_t& best, PlayerContext*& who)
{
    if (walked != UINT64_MAX && static_cast<int32_t>(walked >> 4) < best) {
        best = static_cast<int32_t>(walked >> 4);
        who = block->players[walked & 15];
    }
}

} // namespace

NearestFour aifindnearestfour(const PitchVector* point, MatchTeamBlock* block, int32_t key, LineEnds* ends)
{
    NearestFour found = {};
    if (!block)
        return found;
    // The untouched screen alone: the barred player, and state group 1.
    const PlayerContext* barred = aibarredplayer();
    const int32_t fromgoal = aiheadingfromgoal(block);
    uint32_t challengebest = SEARCH_NONE;
    uint32_t challenger = 0;
    // Each best is kept as its distance above the player's place in the
    // list: the smaller wins, and of equal distances the earlier place, so
    // the four are plain minima. A distance of SEARCH_NONE or more never
    // beats the starting value. A player neither keyed out nor touched
    // counts in all four: his minimum is the untouched keyed best, and the
    // others take it at the end.
    constexpr uint64_t NONE = static_cast<uint64_t>(SEARCH_NONE) << 4;
    uint64_t plain = NONE;
    RareBests rare = {NONE, NONE, NONE};
    // The line's ends are walked as words and set against the record's once
    // after the walk. Without a record they are walked all the same, and
    // dropped: a second copy of the walk without them moved the code after
    // it, and the whole match measured slower for that than it gained.
    LineEnds unasked = {0, 0};
    LineEnds& line = ends ? *ends : unasked;
    const int32_t attackline = line.attackline, ownline = line.ownline;
    uint64_t advanced = UINT64_MAX, defender = UINT64_MAX;
    const int32_t px = point->x, pz = point->z;
    const uint32_t n = searchonpitch(block);
    for (uint32_t i = 0; i < n; i++) {
        PlayerContext* p = block->players[i];
        if (!p || (p->flags & (PFLAG_EXCLUDED | PFLAG_GROUNDED)))
            continue;
        const int32_t position = p->position;
        if (position != 0) {
            advanced = std::min(advanced, lineplace(p->mover.z, attackline, i));
            defender = std::min(defender, lineplace(p->mover.z, ownline, i));
        }
        if (position == SEARCH_NOKEY)
            continue;
        // A player no nearer the ball than the best so far cannot win
        // whatever his angle: only the nearer ones need it measured.
        if (static_cast<uint32_t>(p->mover.toball.distance) < challengebest) {
            const uint32_t c = challengemeasure(p, fromgoal);
            if (c < challengebest) {
                challengebest = c;
                challenger = i;
            }
        }
        const uint32_t d = static_cast<uint32_t>(teamdistance(p->mover.x - px, p->mover.z - pz));
        const uint64_t v = (static_cast<uint64_t>(d) << 4) | i;
        const bool haskey = position == key;
        const bool touched = p == barred || (p->state >> 7) == 1;
        if (!haskey && !touched) {
            plain = std::min(plain, v);
            continue;
        }
        rare.any = std::min(rare.any, v);
        if (!haskey)
            rare.keyed = std::min(rare.keyed, v);
        if (!touched)
            rare.untouched = std::min(rare.untouched, v);
    }
    const auto who = [block](uint64_t best) { return best < NONE ? block->players[best & 15] : nullptr; };
    found.any = who(std::min(plain, rare.any));
    found.keyed = who(std::min(plain, rare.keyed));
    found.untouched = who(std::min(plain, rare.untouched));
    found.untouchedkeyed = who(plain);
    found.challenger = challengebest < SEARCH_NONE ? block->players[challenger] : nullptr;
    takeend(block, advanced, line.bestadv, line.advanced);
    takeend(block, defender, line.bestdef, line.defender);
    return found;
}

PlayerContext* aifindnearestinz(int32_t z, MatchTeamBlock* block, int32_t key)
{
    uint32_t best = SEARCH_NONE;
    return search(block, {SKIP_E | SKIP_K | SKIP_G, key}, &best, [z](const PlayerContext* c) {
        const int64_t d = static_cast<int64_t>(z) - c->mover.z;
        return static_cast<uint32_t>(d < 0 ? -d : d);
    });
}

PlayerContext* aifindnearesttoball(MatchTeamBlock* block, int32_t key)
{
    uint32_t best = SEARCH_NONE;
    return search(block, {SKIP_E | SKIP_K | SKIP_G, key}, &best,
                  [](const PlayerContext* c) { return static_cast<uint32_t>(c->mover.toball.distance); });
}

PlayerContext* aifindchallenger(MatchTeamBlock* block, int32_t key)
{
    if (!block)
        return nullptr;
    const int32_t fromgoal = aiheadingfromgoal(block);
    uint32_t best = SEARCH_NONE;
    return search(block, {SKIP_E | SKIP_K | SKIP_G, key}, &best,
                  [fromgoal](const PlayerContext* c) { return challengemeasure(c, fromgoal); });
}

PlayerContext* aifindbestdefender(MatchTeamBlock* block, int32_t key)
{
    if (!block)
        return nullptr;
    const int32_t fromgoal = aiheadingfromgoal(block);
    const Screen screen(block, {SKIP_E | SKIP_K | SKIP_G | SKIP_C | SKIP_P, key});
    // The product is taken wide: a far player never wraps into a small score.
    int64_t best = 2147483647;
    PlayerContext* found = nullptr;
    for (uint32_t i = 0; i < searchonpitch(block); i++) {
        PlayerContext* p = block->players[i];
        if (!p || skipped(screen, p))
            continue;
        const int64_t score = static_cast<int64_t>(static_cast<uint32_t>(p->mover.toball.distance)) *
                              aigoalsideweight(foldangle(p->mover.toball.heading, fromgoal));
        if (score < best) {
            best = score;
            found = p;
        }
    }
    return found;
}

PlayerContext* aifindbestdefenderornearest(const PitchVector* point, MatchTeamBlock* block, int32_t key)
{
    PlayerContext* p = aifindbestdefender(block, key);
    return p ? p : aifindnearestfreeoutfield(point, block, key);
}

PlayerContext* aifindgoalside(const PitchVector* point, MatchTeamBlock* block, int32_t key)
{
    if (!block)
        return nullptr;
    const PitchVector ball = *aiballposition();
    const int32_t side = block->side;
    uint32_t best = SEARCH_NONE;
    return search(block, {SKIP_E | SKIP_K | SKIP_G, key}, &best, [&](const PlayerContext* c) {
        const uint32_t d = static_cast<uint32_t>(teamdistance(c->mover.x - point->x, c->mover.z - point->z));
        const bool goalside = side == 1 ? c->mover.z >= ball.z : c->mover.z < ball.z;
        return goalside || d <= GOALSIDE_NEAR ? d : static_cast<uint32_t>(SEARCH_NONE);
    });
}

PlayerContext* aifindnearestaim(const PitchVector* point, int32_t* distance, MatchTeamBlock* block, int32_t key)
{
    uint32_t best = SEARCH_NONE;
    PlayerContext* p = search(block, {SKIP_E | SKIP_G | SKIP_K, key}, &best, [point](const PlayerContext* c) {
        const PitchVector a = aimpoint(c);
        return static_cast<uint32_t>(teamdistance(a.x - point->x, a.z - point->z));
    });
    if (distance)
        *distance = static_cast<int32_t>(best);
    return p;
}

PlayerContext* aifindnearestaimany(const PitchVector* point, MatchTeamBlock* block, int32_t key)
{
    uint32_t best = SEARCH_NONE;
    return search(block, {SKIP_E | SKIP_K, key}, &best, [point](const PlayerContext* c) {
        const PitchVector a = aimpoint(c);
        return static_cast<uint32_t>(teamdistance(a.x - point->x, a.z - point->z));
    });
}

// --- team helpers ---------------------------------------------------------------

void aisetreactiondelays(MatchTeamBlock* block, int32_t base, int outfieldonly)
{
    if (!block)
        return;
    for (uint32_t i = 0; i < searchonpitch(block); i++) {
        PlayerContext* p = block->players[i];
        if (!p || (outfieldonly && iskeeper(p)))
            continue;
        const int32_t skill = p->matchrec ? p->matchrec->skills[SKILL_REACTION] : SKILLMAX;
        p->countdown = base + ((20 - skill) >> 1);
    }
}

namespace {

template <typename Each>
void eachonpitch(int team, Each each)
{
    MatchTeamBlock& b = matchstate.teams[team & 1];
    for (uint32_t i = 0; i < searchonpitch(&b); i++)
        if (b.players[i])
            each(b.players[i]);
}

int anyflag(int team, uint32_t flag)
{
    int any = 0;
    eachonpitch(team, [&](PlayerContext* p) { any |= (p->flags & flag) ? 1 : 0; });
    return any;
}

} // namespace

int aiteamanyrestartflag(int team)
{
    return anyflag(team, PFLAG_RESTARTFLAG);
}

int aiteamanyturnlock(int team)
{
    return anyflag(team, PFLAG_TURNLOCK);
}

void aisetteamturnlock(int team, int32_t value)
{
    eachonpitch(team, [value](PlayerContext* p) {
        p->flags &= ~PFLAG_TURNLOCK;
        if (value & 1)
            p->flags |= PFLAG_TURNLOCK;
    });
}

void aisetteamconstraint(int team, int32_t mode)
{
    eachonpitch(team, [mode](PlayerContext* p) { setconstraint(p, mode); });
}

PlayerContext* aigetteamkeeper(MatchTeamBlock* block)
{
    if (!block)
        return nullptr;
    for (uint32_t i = 0; i < searchonpitch(block); i++)
        if (block->players[i] && iskeeper(block->players[i]))
            return block->players[i];
    return nullptr;
}

int aiteamhaskeeper(const MatchTeamBlock* block)
{
    return block && block->goalkeeper ? 1 : 0;
}

PlayerContext* aifindsquadplayer(int team, uint32_t squadindex)
{
    PlayerContext* found = nullptr;
    eachonpitch(team, [&](PlayerContext* p) {
        if (!found && p->matchrec && p->matchrec->squadindex == squadindex)
            found = p;
    });
    return found;
}

int aiisteam0half(int32_t z)
{
    const int32_t end = z > 0 ? 1 : 0;
    return end == matchstate.teams[0].side ? 1 : 0;
}

void passcontrol(PlayerContext* from, PlayerContext* to)
{
    if (!from || !to || !from->control || to->control)
        return;
    ControllerRecord* c = from->control;
    c->player = to;
    to->control = c;
    from->control = nullptr;
    to->controlx = from->controlx;
    to->controlz = from->controlz;
    aiclearcontrolstate(c);
}

void takecontrol(PlayerContext* player, PlayerContext* exclude)
{
    if (!player || player->control || !player->team || player->team->humans == 0)
        return;
    MatchTeamBlock* b = player->team;
    PlayerContext* farthest = nullptr;
    int32_t best = -1;
    for (uint32_t i = 0; i < searchonpitch(b); i++) {
        PlayerContext* p = b->players[i];
        if (!p || !p->control || p == exclude)
            continue;
        const int32_t d = teamdistance(p->mover.x - player->mover.x, p->mover.z - player->mover.z);
        if (d > best) {
            best = d;
            farthest = p;
        }
    }
    passcontrol(farthest, player);
}
