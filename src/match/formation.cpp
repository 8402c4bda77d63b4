// Formations: the archive's blocks, the zone grid and the target handlers.
#include "match/formation.h"

#include <algorithm>
#include <cstdio>
#include <iterator>

#include "lib/core/bytes.h"
#include "match/ball.h"
#include "match/matchstate.h"
#include "match/matchstats.h"
#include "match/playerctx.h"
#include "match/restarts.h"
#include "match/teamblock.h"
#include "match/teamshape.h"
#include "match/matchsnapshot.h"

namespace {

// Index into a player's match-record skills; formationweight takes two points off the weight for
// each point of it.
constexpr int32_t SKILL_POSITIONING = 6;
// Fixed zones that goalkick hands to openplay in place of the ball's, chosen by whether the
// player's team takes the kick.
constexpr int32_t ZONE_GOALKICK_OWN = 162;
constexpr int32_t ZONE_GOALKICK_OTHER = 137;
// In pitch units, added after scaling and after the turn for side, so its sign follows the end the
// spot lies at and not the player's team.
constexpr int32_t PENALTY_STEPBACK = 96;
constexpr int32_t KICKOFF_MARGIN = 16;

// A slot's open-play target as last worked out, and what it was worked out
// for: the zone and the weight in one word (see questionof), so that the
// lookup asks both at once. No handler means never worked out since the
// period began: every write of a handler works the target out with it.
struct CacheEntry {
    // Low 32 bits hold the zone, high 32 bits the weight; zoneof and weightof take them apart
    // again.
    uint64_t question;
    const FormationSlot* handler;
    PlayerContext* player;
    PitchVector target;
    // 1 while the slot waits in the team's queue. It keeps a slot from being queued twice, which
    // is why a ring of FORMATION_SLOTS places cannot overflow.
    uint32_t pending;
};

uint64_t questionof(int32_t zone, int32_t weight)
{
    // The zone goes through uint32_t first: a negative one would otherwise sign-extend and
    // overwrite the weight. Zone 150 with weight 90 gives 90 << 32 | 150.
    return static_cast<uint32_t>(zone) | static_cast<uint64_t>(static_cast<uint32_t>(weight)) << 32;
}
int32_t zoneof(const CacheEntry& e) { return static_cast<int32_t>(static_cast<uint32_t>(e.question)); }
int32_t weightof(const CacheEntry& e) { return static_cast<int32_t>(e.question >> 32); }

// One team's working data. The queue is a ring of slots whose questions changed: askagain writes
// at tail, aiformationrecalc reads at head, and a place holding FORMATION_SLOTS is empty.
struct TeamFormation {
    // Offsets (x, z) in formation units, added to the table values before they are scaled to the
    // pitch.
    int32_t stagger[FORMATION_SLOTS][2];
    CacheEntry cache[FORMATION_SLOTS];
    int32_t queue[FORMATION_SLOTS];
    int32_t head, tail;
};

struct State {
    // Only the pointers from findformationblock are kept, so the memory behind them must stay
    // valid until aicloseformations or the next load.
    const uint8_t* blocks[FORMATION_BLOCKS];
    bool loaded;
    char error[160];
    // 16.16 factors set by aisetformationscale: the first two turn formation units into pitch
    // units, the pk pair does the same for the reference units of the penalty block.
    int32_t xscale, zscale, pkxscale, pkzscale;
    // Cell size in whole pitch units, used by the hysteresis test in aigetzone.
    int32_t cellwidth, celllength;
    TeamFormation teams[2];
};
State F;
MATCH_SNAPSHOT_STATE(F);

// The slot across the pitch in the same line: 2 and 6 swap, 3 and 5 swap, and 4 is its own
// partner. Applying it twice gives the slot back, which lets both of a pair work out matching
// moves on their own.
const int32_t MIRROR[FORMATION_SLOTS] = {0, 1, 6, 5, 4, 3, 2, 11, 10, 9, 8, 7, 16, 15, 14, 13, 12};
// First slot of each line; it must agree with the bounds in formationline.
const int32_t LINEFIRST[5] = {0, 1, 2, 7, 12};
const int32_t GAP0[5] = {0, 0, 16, 16, 11};
const int32_t GAP1[5] = {0, 0, -8, -7, -3};

// Attitude rows by tactic, lines 0..4: normal, then while compact. One run
// of words (compact, row, line): the lookup works out a single index.
constexpr int32_t WEIGHTS[2 * 5 * 5] = {
    0, 90, 90, 66, 67, 0, 90, 90, 75, 74, 0, 90, 90, 84, 81, 0, 95, 95, 90, 88, 0, 100, 100, 100, 95,
    0, 80, 80, 48, 50, 0, 87, 87, 56, 59, 0, 94, 94, 64, 68, 0, 101, 101, 72, 77, 0, 108, 108, 80, 86,
};

int32_t clampi(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : v > hi ? hi : v; }
int32_t absi(int32_t v) { return v < 0 ? -v : v; }

// A clamp for a value nearly always in range: one compare on the usual way.
inline int32_t clampusual(int32_t v, int32_t lo, int32_t hi)
{
    // A value below lo wraps to a huge unsigned number, so the single compare catches both ends:
    // for v = -1 in 0..4 the test is 0xFFFFFFFF <= 4. It needs lo <= hi.
    if (static_cast<uint32_t>(v - lo) <= static_cast<uint32_t>(hi - lo)) [[likely]]
        return v;
    return v < lo ? lo : hi;
}

// Formation units (or reference units) times a 16.16 scale, rounded.
int32_t scaled(int32_t units, int32_t scale)
{
    // The product is taken in 64 bits and halves round upward: 3 units at 1.5 give 5, and -3 units
    // give -4.
    return static_cast<int32_t>((static_cast<int64_t>(units) * scale + 0x8000) >> 16);
}

// A player without a team falls back on team 0's data, so the handlers need no separate path for
// him.
TeamFormation& teamof(const PlayerContext* p) { return F.teams[p->team ? p->team->teamindex & 1 : 0]; }

// The handlers find their slot through this, so changing p->position for the length of a call
// makes them answer for another slot. runentry relies on that.
int32_t slotof(const PlayerContext* p) { return clampi(p->position, 0, FORMATION_SLOTS - 1); }

int32_t sideof(const PlayerContext* p) { return p->team ? p->team->side & 1 : 0; }

// Bytes 1 and 2 of the slot's entry in the team's position table, halved.
void useroffset(const PlayerContext* p, int32_t slot, int32_t* x, int32_t* z)
{
    *x = *z = 0;
    if (!p->team)
        return;
    const SquadPlace& place = p->team->squad.places[slot];
    *x = place.x >> 1;
    *z = place.y >> 1;
}

// Reads the blocks laid out by slot, then zone, with two pairs of signed bytes (x, z) for each
// zone. The zone is clamped here but the slot is not, so callers pass one already in range, and
// the blocks must be loaded.
FormationPair pairat(int block, int32_t slot, int32_t zone, int pair)
{
    const size_t at = (size_t(slot) * FORMATION_ZONES + size_t(clampi(zone, 0, FORMATION_ZONES - 1))) * 4 +
                      size_t(pair) * 2;
    const uint8_t* b = F.blocks[block] + at;
    return FormationPair{static_cast<int8_t>(b[0]), static_cast<int8_t>(b[1])};
}

// A target for a team defending negative z turned to the player's end and
// kept on the pitch.
void finish(const PlayerContext* p, int32_t x, int32_t z, PitchVector* target)
{
    const PitchGeometry& g = matchstate.pitch;
    // The tables are written for one end. Negating both x and z is a half turn, not a reflection,
    // so a slot on the team's left stays on its left.
    if (sideof(p) == 1) {
        x = -x;
        z = -z;
    }
    *target = {clampi(x, -g.halfwidth, g.halfwidth), 0, clampi(z, -g.halflength, g.halflength)};
}

int32_t ballzonefor(const PlayerContext* p)
{
    // The second number is the same cell counted from the far end, so side 1 reads the tables as
    // if it too defended negative z.
    return sideof(p) == 1 ? aiball.zone.other : aiball.zone.zone;
}

// --- the handlers -------------------------------------------------------------

void openplay(PlayerContext* p, PitchVector* target, int32_t zone, int32_t weight)
{
    // Works in formation units up to the scaling: table value plus stagger, then the squeeze
    // towards or away from the mirrored slot. The user's offset comes last, in pitch units, but
    // before the turn for side, so it is seen from the team's own end.
    const TeamFormation& t = teamof(p);
    const int32_t slot = slotof(p);
    const bool compact = p->team && (p->team->teamflags & TEAMFLAG_ATTACKING);
    const int32_t r = ailineshift(p);
    const FormationPair a = pairat(FORMATION_PL, slot, zone, 0);
    const FormationPair b = pairat(FORMATION_PL, slot, zone, 1);
    const int32_t sx = t.stagger[slot][0], sz = t.stagger[slot][1];
    const int32_t ax = a.x + sx, az = a.z + sz, bx = b.x + sx, bz = b.z + sz;

    // Width comes whole from one pair, pair 0 when the flag is set and pair 1 otherwise; only the
    // depth below is blended by weight.
    int32_t x0 = compact ? ax : bx;
    if (r != 0) {
        const int32_t m = MIRROR[slot];
        // The partner's x must come from the same zone and pair as x0 and carry its own stagger,
        // or the two slots would squeeze by different amounts and sit unevenly.
        const FormationPair mp = pairat(FORMATION_PL, m, zone, compact ? 0 : 1);
        x0 += aisqueeze(x0, mp.x + t.stagger[m][0], r, formationline(slot), compact ? az : bz);
    }
    int32_t x = scaled(x0, F.xscale);
    // Depth runs from pair 0 at weight 0 to pair 1 at weight 128. At scale 1.0, depths 10 and 42
    // with weight 32 give 10 + 32 * 32 / 128 = 18. The blend stays in 16.16 so that rounding to
    // whole units happens after it.
    const int64_t za = static_cast<int64_t>(az) * F.zscale, zb = static_cast<int64_t>(bz) * F.zscale;
    const int64_t z16 = za + (clampi(weight, 0, 128) * (zb - za)) / 128;
    int32_t z = static_cast<int32_t>((z16 + 0x8000) >> 16);
    int32_t ux, uz;
    useroffset(p, slot, &ux, &uz);
    x += ux;
    z += uz;
    finish(p, x, z, target);
}

void goalkick(PlayerContext* p, PitchVector* target, int32_t zone, int32_t weight)
{
    (void)zone;
    // The caller's zone is ignored, so the team's shape does not follow the ball while the kick is
    // pending.
    const bool taking = p->team && p->team->teamindex == matchstate.restartteam;
    openplay(p, target, taking ? ZONE_GOALKICK_OWN : ZONE_GOALKICK_OTHER, weight);
}

void kickoff(PlayerContext* p, PitchVector* target, int32_t zone, int32_t weight)
{
    (void)zone;
    (void)weight;
    const PitchGeometry& g = matchstate.pitch;
    const TeamFormation& t = teamof(p);
    const int32_t slot = slotof(p);
    const bool kicking = p->team && p->team->teamindex == matchstate.restartteam;
    // This block has no zones: four bytes a slot, the kicking side's pair first and the other
    // side's second.
    const uint8_t* e = F.blocks[FORMATION_KO] + slot * 4 + (kicking ? 0 : 2);
    int32_t ux, uz;
    useroffset(p, slot, &ux, &uz);
    int32_t x = scaled(static_cast<int8_t>(e[0]) + t.stagger[slot][0] + ux, F.xscale);
    int32_t z = scaled(static_cast<int8_t>(e[1]) + t.stagger[slot][1] + uz, F.zscale);
    // Each team stays in its own half, whatever the data say.
    if (sideof(p) == 1) {
        x = -x;
        // The clamp follows the turn. A side 1 slot whose data give z = 40 turns to -40, which is
        // the wrong half, and ends at KICKOFF_MARGIN.
        z = clampi(-z, KICKOFF_MARGIN, g.halflength);
    } else {
        z = clampi(z, -g.halflength, -KICKOFF_MARGIN);
    }
    *target = {clampi(x, -g.halfwidth, g.halfwidth), 0, z};
}

void penalty(PlayerContext* p, PitchVector* target, int32_t zone, int32_t weight)
{
    (void)zone;
    (void)weight;
    const PitchVector& spot = aiball.restartspot;
    const int32_t side = sideof(p);
    // Side 0 defends negative z, so a spot at positive z lies at the end it attacks. True
    // therefore means that the player's team attacks the goal in question, and it selects the
    // second half of the slot's entry.
    const bool attacked = (side == 0 && spot.z > 0) || (side == 1 && spot.z < 0);
    const uint8_t* e = F.blocks[FORMATION_PK] + slotof(p) * 8 + (attacked ? 4 : 0);
    // Little-endian signed 16-bit words in reference units, hence the pk scales, which leave out
    // FORMATION_UNIT.
    int32_t x = scaled(static_cast<int16_t>(readle16(e)), F.pkxscale);
    int32_t z = scaled(static_cast<int16_t>(readle16(e + 2)), F.pkzscale);
    if (side == 1) {
        x = -x;
        z = -z;
    }
    // A step further from the goal the penalty is taken at.
    z += spot.z <= 0 ? PENALTY_STEPBACK : -PENALTY_STEPBACK;
    const PitchGeometry& g = matchstate.pitch;
    *target = {clampi(x, -g.halfwidth, g.halfwidth), 0, clampi(z, -g.halflength, g.halflength)};
}

void setpiece(PlayerContext* p, PitchVector* target, int32_t zone, int32_t weight)
{
    (void)zone;
    (void)weight;
    // A man in the wall already has his place in his mover's target; a formation target would pull
    // him out of it.
    if (p->state == STATE_WALL) {
        *target = p->mover.target;
        return;
    }
    const MatchState& m = matchstate;
    const TeamFormation& t = teamof(p);
    const int32_t slot = slotof(p);
    // The zone is counted from the restarting side's end for both teams, so takers and opponents
    // read the same table row and differ by pair: 0 for the takers, 1 for the others.
    const int32_t spotzone = (m.restartside & 1) ? aiball.zone.other : aiball.zone.zone;
    const bool taking = p->team && p->team->teamindex == m.restartteam;
    const FormationPair e = pairat(FORMATION_FK, slot, spotzone, taking ? 0 : 1);
    // The stagger counts twice at a set piece.
    const int32_t x = scaled(2 * t.stagger[slot][0] + e.x, F.xscale);
    const int32_t z = scaled(2 * t.stagger[slot][1] + e.z, F.zscale);
    finish(p, x, z, target);
}

void stay(PlayerContext* p, PitchVector* target, int32_t zone, int32_t weight)
{
    (void)zone;
    (void)weight;
    *target = playerposition(p);
}

void leave(PlayerContext* p, PitchVector* target, int32_t zone, int32_t weight)
{
    (void)zone;
    (void)weight;
    const int team = p->team ? p->team->teamindex & 1 : 0;
    *target = matchstate.pitch.venuepoints[2 + team];
}

void shootout(PlayerContext* p, PitchVector* target, int32_t zone, int32_t weight)
{
    (void)zone;
    (void)weight;
    const PitchGeometry& g = matchstate.pitch;
    // Keepers wait 48 units outside the touchline at the end where the spot is, so this target is
    // deliberately not clamped to the pitch.
    if (iskeeper(p)) {
        const int32_t z = g.halflength - 1200;
        *target = {g.halfwidth + 48, 0, aiball.restartspot.z < 0 ? -z : z};
        return;
    }
    PitchVector at;
    // The others string out from the centre spot, 32 units apart by index, on heading -480, which
    // is 544 of 1024: mostly along -z and a little towards -x. calcpointahead writes x and z but
    // not y, so y is given as 0 below.
    calcpointahead(&g.centrespot, &at, 32 * p->index, -480);
    // Each run draws two numbers from the match generator. Linked machines must therefore run this
    // handler equally often and in the same order, or their matches drift apart.
    at.z += 240 + static_cast<int32_t>(airandom() & 63);
    at.x -= 240 + static_cast<int32_t>(airandom() & 63);
    if (p->team && p->team->teamindex == 1)
        at.x = -at.x;
    *target = {at.x, 0, at.z};
}

// The cache compares handlers by address, so there must be one object for each of these and not
// copies.
const FormationSlot OPENPLAY = {openplay, "open play"};
const FormationSlot GOALKICK = {goalkick, "goal kick"};
const FormationSlot KICKOFF = {kickoff, "kick-off"};
const FormationSlot PENALTY = {penalty, "penalty"};
const FormationSlot SETPIECE = {setpiece, "set piece"};
const FormationSlot STAY = {stay, "stay"};
const FormationSlot LEAVE = {leave, "leave"};
const FormationSlot SHOOTOUT = {shootout, "shoot-out"};

// Indexed by the kind passed to aiformationhandler. Kinds that share an object, such as 1 and 2,
// do not by themselves make a cached target stale.
const FormationSlot* const HANDLERS[20] = {
    &KICKOFF, &SETPIECE, &SETPIECE, &GOALKICK, &PENALTY, &SETPIECE, &SHOOTOUT, &SETPIECE, &STAY, &OPENPLAY,
    &STAY,    &STAY,     &KICKOFF,  &KICKOFF,  &LEAVE,   &LEAVE,    &LEAVE,    &LEAVE,    &LEAVE, &SHOOTOUT,
};

// Runs a handler for a player in the slot of a cache entry.
void runentry(CacheEntry& e, int32_t slot)
{
    PlayerContext* p = e.player;
    if (!p || !e.handler)
        return;
    // The entry's slot may not be the position the player holds now, for instance when it came
    // from aiformationhomeplace. His position is lent to the handler and then put back.
    const int32_t keep = p->position;
    p->position = slot;
    e.handler->target(p, &e.target, zoneof(e), weightof(e));
    p->position = keep;
}

void clearteam(TeamFormation& t)
{
    // Entries and queue must be cleared together: a pending flag that outlived its queue place
    // would stop the slot from being queued again.
    for (CacheEntry& e : t.cache)
        e = CacheEntry{};
    for (int32_t& q : t.queue)
        q = FORMATION_SLOTS;
    t.head = t.tail = 0;
}

}  // namespace

const char* aicheckformationarchive(const void* archive, uint32_t size)
{
    // Static, so the text outlives the call but the next failing check overwrites it;
    // ailoadformations copies it.
    static char message[160];
    for (int k = 0; k < FORMATION_BLOCKS; ++k) {
        FormationBlockFind f;
        findformationblock(archive, size, k, &f);
        if (f.data)
            continue;
        if (!f.present)
            std::snprintf(message, sizeof message, "%s lacks the formation block %s", FORMATION_ARCHIVE,
                          formationblockname(k, false));
        else if (!f.inside)
            std::snprintf(message, sizeof message, "%s: the formation block %s lies outside the archive",
                          FORMATION_ARCHIVE, f.name);
        else
            std::snprintf(message, sizeof message, "%s: the formation block %s holds %u bytes, not %u",
                          FORMATION_ARCHIVE, f.name, f.length, FORMATION_BLOCKSIZE[k]);
        return message;
    }
    return nullptr;
}

int ailoadformations(const void* archive, uint32_t size)
{
    // Cleared before anything can fail, so after a bad load the lookups answer with the player's
    // own position instead of reading blocks.
    F.loaded = false;
    F.error[0] = 0;
    for (const uint8_t*& b : F.blocks)
        b = nullptr;
    for (TeamFormation& t : F.teams) {
        clearteam(t);
        for (auto& s : t.stagger)
            s[0] = s[1] = 0;
    }
    aiclearlatemodes();
    aiball.zone = ZoneRecord{0, 0};

    if (const char* error = aicheckformationarchive(archive, size)) {
        std::snprintf(F.error, sizeof F.error, "%s", error);
        return 0;
    }
    // Reached only when every block has passed the check, so the pointers are either all set or
    // all null.
    for (int k = 0; k < FORMATION_BLOCKS; ++k) {
        FormationBlockFind f;
        findformationblock(archive, size, k, &f);
        F.blocks[k] = f.data;
    }
    F.loaded = true;
    return 1;
}

void aicloseformations()
{
    F.loaded = false;
    for (const uint8_t*& b : F.blocks)
        b = nullptr;
}

const char* aiformationerror()
{
    return F.error[0] ? F.error : nullptr;
}

void aisetformationscale()
{
    // Needs matchstate.pitch filled in and must run again when the pitch size changes. A pitch 80
    // units wider than the reference counts as 60 wider.
    const PitchGeometry& g = matchstate.pitch;
    // Beyond the reference pitch the formation spreads by three quarters of
    // the excess only.
    const int32_t w = g.pitchwidth <= FORMATION_REFWIDTH ? g.pitchwidth
                                                          : g.pitchwidth - (g.pitchwidth - FORMATION_REFWIDTH) / 4;
    const int32_t l = g.pitchlength <= FORMATION_REFLENGTH
                          ? g.pitchlength
                          : g.pitchlength - (g.pitchlength - FORMATION_REFLENGTH) / 4;
    // On a reference-size pitch this is FORMATION_UNIT in 16.16, while the pk scales are exactly
    // 0x10000. The 64-bit product leaves room for the shift.
    F.xscale = static_cast<int32_t>((static_cast<int64_t>(w) * FORMATION_UNIT << 16) / FORMATION_REFWIDTH);
    F.zscale = static_cast<int32_t>((static_cast<int64_t>(l) * FORMATION_UNIT << 16) / FORMATION_REFLENGTH);
    F.pkxscale = static_cast<int32_t>((static_cast<int64_t>(w) << 16) / FORMATION_REFWIDTH);
    F.pkzscale = static_cast<int32_t>((static_cast<int64_t>(l) << 16) / FORMATION_REFLENGTH);
    // Taken from the real size, not the reduced w and l, so that the cells match the ones
    // aigetzone divides the pitch into.
    F.cellwidth = g.pitchwidth / 11;
    F.celllength = g.pitchlength / 21;
}

void aigetformationscale(int32_t* xscale, int32_t* zscale, int32_t* pkxscale, int32_t* pkzscale)
{
    *xscale = F.xscale;
    *zscale = F.zscale;
    *pkxscale = F.pkxscale;
    *pkzscale = F.pkzscale;
}

// Numbers the grid cell holding a 16.16 point: 11 by 21 cells on the pitch with a border column or
// row on each side. With hysteresis, out is also an input, holding the zone found last time, so a
// ball rolling along a cell edge does not flip the zone back and forth.
int32_t aigetzone(const PitchVector* point16, ZoneRecord* out, int hysteresis)
{
    const PitchGeometry& g = matchstate.pitch;
    // Without a pitch size the divisions below would be by zero, so zone 0 and its opposite are
    // answered.
    if (g.pitchwidth <= 0 || g.pitchlength <= 0) {
        if (out)
            *out = {0, FORMATION_ZONES - 1};
        return 0;
    }
    if (hysteresis && out && out->zone >= 0 && out->zone < FORMATION_ZONES && F.cellwidth > 0 && F.celllength > 0) {
        // The cell of the zone held, widened by the margin; the outer
        // columns and rows reach out for ever.
        const int32_t col = out->zone % FORMATION_COLUMNS, row = out->zone / FORMATION_COLUMNS;
        const int64_t x = point16->x >> 16, z = point16->z >> 16;
        // Column 6 and row 11 are centred on the centre spot, so a cell's middle is a whole number
        // of cells from it.
        const int64_t cx = int64_t(col - 6) * F.cellwidth, cz = int64_t(row - 11) * F.celllength;
        const int64_t hx = F.cellwidth / 2 + ZONE_HYSTERESIS, hz = F.celllength / 2 + ZONE_HYSTERESIS;
        const bool inx = (col == 0 || x >= cx - hx) && (col == FORMATION_COLUMNS - 1 || x <= cx + hx);
        const bool inz = (row == 0 || z >= cz - hz) && (row == FORMATION_ROWS - 1 || z <= cz + hz);
        if (inx && inz) {
            // Derived again from the zone because the caller's record may hold a stale opposite.
            out->other = FORMATION_ZONES - 1 - out->zone;
            return out->zone;
        }
    }
    // Cells from the centre, plus 5.5 across or 10.5 along, floored by the shift. At x = 0 that is
    // 5 and, after the + 1 below, column 6. The left touchline gives column 1; beyond it lies
    // border column 0.
    const int64_t cx = ((static_cast<int64_t>(point16->x) * 11) / g.pitchwidth + 0x58000) >> 16;
    const int64_t rz = ((static_cast<int64_t>(point16->z) * 21) / g.pitchlength + 0xA8000) >> 16;
    const int32_t col = static_cast<int32_t>(cx + 1 < 0 ? 0 : cx + 1 > 12 ? 12 : cx + 1);
    const int32_t row = static_cast<int32_t>(rz + 1 < 0 ? 0 : rz + 1 > 22 ? 22 : rz + 1);
    const int32_t zone = col + FORMATION_COLUMNS * row;
    if (out)
        *out = {zone, FORMATION_ZONES - 1 - zone};
    return zone;
}

const FormationSlot* aiformationhandler(int32_t kind)
{
    return kind >= 0 && kind < 20 ? HANDLERS[kind] : nullptr;
}

// Works the target out at once, unlike the lazy lookup. It returns null, with the player's own
// position as target, when the kind is unknown or no formation is loaded. A negative zone means
// the ball's.
const FormationSlot* aiformationtarget(int32_t kind, PlayerContext* player, PitchVector* target, int32_t zone,
                                       int32_t weight, int store)
{
    *target = playerposition(player);
    const FormationSlot* h = aiformationhandler(kind);
    if (!F.loaded || !h)
        return nullptr;
    if (zone < 0)
        zone = ballzonefor(player);
    h->target(player, target, zone, weight);
    if (store) {
        // Seeds the slot's cache entry so that a lookup with the same question finds it. The
        // pending flag is left alone: a slot already queued is simply worked out again later.
        CacheEntry& e = teamof(player).cache[slotof(player)];
        e.handler = h;
        e.player = player;
        e.question = questionof(zone, clampi(weight, 0, 0xFFFF));
        e.target = *target;
    }
    return h;
}


namespace {

// The weight of his formation place: his line's in the team's tactic row,
// less his positioning skill. Inline in the formation lookup, which asks it
// for every player every update.
inline int32_t formationweight(const MatchTeamBlock* b, const PlayerContext* p)
{
    // Unsigned indices: no widening of each before the table is read.
    uint32_t row = 2, compact = 0;
    if (b) {
        const uint32_t flags = b->teamflags;
        // The wing-run flag or a through runner overrides the tactic and picks row 0.
        row = ((flags & TEAMFLAG_WINGRUN) || b->throughrunner) ? 0u : static_cast<uint32_t>(clampusual(b->tactic, 0, 4));
        compact = (flags & TEAMFLAG_ATTACKING) ? 1u : 0u;
    }
    const int32_t skill = p->matchrec ? p->matchrec->skills[SKILL_POSITIONING] : 0;
    const uint32_t line = static_cast<uint32_t>(clampusual(p->line, 0, 4));
    // A skill is a byte, never negative: no weight reaches beyond 128.
    static_assert(*std::max_element(std::begin(WEIGHTS), std::end(WEIGHTS)) + 16 <= 128);
    return std::max(WEIGHTS[(compact * 5 + row) * 5 + line] + 16 - 2 * skill, 0);
}

// A changed question for a slot: the entry takes it and is queued (or,
// never worked out, worked out now); the answer is the entry's target. Off
// the lookup's way, which nearly always finds the question unchanged.
[[gnu::noinline]] void askagain(TeamFormation& t, int32_t slot, const FormationSlot* handler, PlayerContext* player,
                                uint64_t question, PitchVector* target)
{
    CacheEntry& e = t.cache[slot];
    // Read before the handler is overwritten, since a null handler is what marks an entry with no
    // target yet.
    const bool filled = e.handler != nullptr;
    e.question = question;
    e.handler = handler;
    e.player = player;
    if (!filled) {
        // Nothing to hand out yet: worked out now.
        runentry(e, slot);
    } else if (!e.pending) {
        // A slot already waiting is not queued again; its entry holds the newest question, which
        // is the one that gets worked out. Until then the caller receives the previous target.
        e.pending = 1;
        t.queue[t.tail] = slot;
        t.tail = t.tail >= FORMATION_SLOTS - 1 ? 0 : t.tail + 1;
    }
    *target = e.target;
}

// The lookup's cache step: the entry's target, asked again first when the
// question changed.
[[gnu::always_inline]] inline void lookupentry(TeamFormation& t, int32_t slot, const FormationSlot* handler,
                                               PlayerContext* player, uint64_t question, PitchVector* target)
{
    const CacheEntry& e = t.cache[slot];
    if (e.question != question || e.handler != handler) [[unlikely]] {
        askagain(t, slot, handler, player, question, target);
        return;
    }
    *target = e.target;
}

// A player without a team, or no formation loaded: off the usual way.
[[gnu::noinline]] void lookupaside(const FormationSlot* handler, PlayerContext* player, int32_t position,
                                   PitchVector* target, int32_t zone)
{
    if (!F.loaded) {
        *target = playerposition(player);
        return;
    }
    if (zone < 0)
        zone = ballzonefor(player);
    // With no team block the weight comes from row 2, not compact, and the entry used is one of
    // team 0's.
    lookupentry(teamof(player), clampi(position, 0, FORMATION_SLOTS - 1), handler, player,
                questionof(zone, formationweight(nullptr, player)), target);
}

// The lookup for the player as if in the formation position given.
[[gnu::always_inline]] inline void lookup(const FormationSlot* handler, PlayerContext* player, int32_t position,
                                          PitchVector* target, int32_t zone)
{
    const MatchTeamBlock* b = player->team;
    if (!b || !F.loaded) [[unlikely]] {
        lookupaside(handler ? handler : &OPENPLAY, player, position, target, zone);
        return;
    }
    // His team's words read once, the question worked out before the entry
    // is found and the handler settled last: few values live at a time, so
    // the usual way (the question unchanged) needs no saved registers.
    if (zone < 0)
        zone = (b->side & 1) ? aiball.zone.other : aiball.zone.zone;
    const uint64_t question = questionof(zone, formationweight(b, player));
    TeamFormation& t = F.teams[b->teamindex & 1];
    const int32_t slot = clampusual(position, 0, FORMATION_SLOTS - 1);
    lookupentry(t, slot, handler ? handler : &OPENPLAY, player, question, target);
}

} // namespace

void aiformationtargetlazy(const FormationSlot* handler, PlayerContext* player, PitchVector* target, int32_t zone)
{
    lookup(handler, player, player->position, target, zone);
}

void aiformationhomeplace(const FormationSlot* handler, PlayerContext* player, PitchVector* target)
{
    // Asks for the slot of his home position with the ball's zone. The weight still depends on the
    // line he is in now, and the entry is shared with lookups for that same slot.
    lookup(handler, player, player->homeposition, target, -1);
}

// Works out at most one queued slot a team per call, oldest first, which spreads the cost when the
// ball changes zone and many questions change at once.
void aiformationrecalc()
{
    if (!F.loaded)
        return;
    for (TeamFormation& t : F.teams) {
        const int32_t slot = t.queue[t.head];
        // An empty place at the head means the whole ring is empty, as places are filled and
        // emptied in order.
        if (slot >= FORMATION_SLOTS)
            continue;
        CacheEntry& e = t.cache[slot];
        runentry(e, slot);
        e.pending = 0;
        t.queue[t.head] = FORMATION_SLOTS;
        t.head = t.head >= FORMATION_SLOTS - 1 ? 0 : t.head + 1;
    }
}

void aiformationperiod()
{
    // With the handlers gone, the next lookup of a slot works its target out at once instead of
    // handing out one from the previous period.
    for (TeamFormation& t : F.teams)
        clearteam(t);
}

int32_t aiformationweight(const PlayerContext* p)
{
    return formationweight(p->team, p);
}


int32_t formationline(int32_t slot)
{
    return slot <= 0 ? 0 : slot == 1 ? 1 : slot < 7 ? 2 : slot < 12 ? 3 : 4;
}

int32_t formationmirror(int32_t slot)
{
    return MIRROR[clampi(slot, 0, FORMATION_SLOTS - 1)];
}

// How strongly a slot and its mirror are drawn together, in 16.16 of the distance between them:
// positive closes the pair, negative spreads it. It depends on how many men the line has and on
// the slot's place in it.
int32_t ailineshift(const PlayerContext* p)
{
    const int32_t slot = slotof(p);
    const int32_t line = formationline(slot);
    if (line < 2 || !p->team)
        return 0;
    const MatchTeamBlock& b = *p->team;
    const TeamShape& shape = aicurrentshape(b);
    const int32_t n = line == 2 ? b.defencecount - shape.sweeper : line == 3 ? b.midfieldcount : shape.attack;
    const int32_t k = slot - LINEFIRST[line];
    const bool compact = (b.teamflags & TEAMFLAG_ATTACKING) != 0;
    // Places 1 and 3 mirror each other, as do 0 and 4. Place 2 is its own mirror, so aisqueeze
    // finds no distance and does not move it.
    const bool inner = k == 1 || k == 3, outer = k == 0 || k == 4;
    int32_t r = 0;
    if (n == 2 && inner)
        r = line == 2 ? 0xA666 : line == 3 ? 0xCCC : 0;
    else if (n == 3 && inner)
        r = line == 2 ? -0x4CCC : line == 3 ? -0x1999 : -0x8000;
    else if (n == 4 && outer)
        r = line == 2 ? (compact ? 0x1999 : 0x4000) : line == 3 ? (compact ? 0 : 0x2E14) : 0;
    else if (n == 4 && inner)
        r = line == 2 ? 0x18000 : line == 3 ? 0x4CCC : 0;
    // Spreads a line of three by a further 0.7. An inner midfielder's -0x1999 becomes -0xCCCC,
    // about -0.8.
    if (n == 3 && matchstate.restartkind == RESTART_KICKOFF)
        r -= 0xB333;
    return r;
}

// The signed amount to add to a, where b is the mirrored slot's x. Its partner calls this with a
// and b swapped and gets the opposite move.
int32_t aisqueeze(int32_t a, int32_t b, int32_t shift, int32_t line, int32_t pairz)
{
    line = clampi(line, 0, 4);
    const int32_t d = b - a;
    const int32_t g = GAP0[line] + absi(pairz) * GAP1[line] / 72;
    // A pair already at or inside the least gap is left alone, even when the shift would spread
    // it.
    if (absi(d) <= g)
        return 0;
    const int64_t byshift = (static_cast<int64_t>(absi(d)) * shift) >> 17;
    const int64_t bygap = (absi(d) - g) >> 1;
    const int32_t c = static_cast<int32_t>(bygap < byshift ? bygap : byshift);
    return d < 0 ? -c : c;
}

void aiclearstagger(int team)
{
    for (auto& s : F.teams[team & 1].stagger)
        s[0] = s[1] = 0;
}

void aisetstagger(int team, int32_t slot, int32_t x, int32_t z)
{
    // A slot out of range is ignored here, while aigetstagger clamps it. Cached targets are not
    // touched, so a new stagger shows once the slot's target is next worked out.
    if (slot < 0 || slot >= FORMATION_SLOTS)
        return;
    F.teams[team & 1].stagger[slot][0] = x;
    F.teams[team & 1].stagger[slot][1] = z;
}

void aigetstagger(int team, int32_t slot, int32_t* x, int32_t* z)
{
    slot = clampi(slot, 0, FORMATION_SLOTS - 1);
    *x = F.teams[team & 1].stagger[slot][0];
    *z = F.teams[team & 1].stagger[slot][1];
}
