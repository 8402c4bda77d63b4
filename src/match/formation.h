// Formations: the four blocks of the formation archive, the zone grid over
// the pitch and the target every player takes for each restart kind, with
// the team's own adjustments, the other end mirrored and the result kept on
// the pitch. Open-play targets are cached per formation slot and worked out
// again lazily, one slot per team per engine step.
#pragma once
#include <cstdint>
#include "match/fixmath.h"
#include "match/formationfile.h"

struct PlayerContext;

// A zone of the grid and the same zone seen from the other end.
struct ZoneRecord {
    int32_t zone;
    int32_t other;
};

// A target handler: how one family of restart kinds places a player. The
// player's `formslot` keeps the handler of his last formation lookup.
using FormationTargetFn = void (*)(PlayerContext* player, PitchVector* target, int32_t zone, int32_t weight);
struct FormationSlot {
    FormationTargetFn target;
    const char* name;
};

// The archive's file name, as the messages give it.
constexpr const char* FORMATION_ARCHIVE = "common\\gen4tbls.viv";

// Finds the four blocks in the archive (`size` bytes) at match
// initialisation and clears the formation state of both teams. 1 when all
// four are there with their exact sizes; 0 otherwise, and no target is then
// read from the archive (every lookup keeps the player where he is) and
// aiformationerror names the archive and the block.
int ailoadformations(const void* archive, uint32_t size);
// Drops the blocks when the match archive goes (aiclosematch).
void aicloseformations();
// Null when the last load found every block; else what is wrong.
const char* aiformationerror();
// The same check without loading: null when the archive is whole, else the
// message (for the match start, which refuses to begin without it).
const char* aicheckformationarchive(const void* archive, uint32_t size);

// The scales and zone cells for the current pitch size (from aisetpitchsize).
void aisetformationscale();
// 16.16 scales: formation units to pitch units across and along, and the
// penalty block's reference pitch units to pitch units.
void aigetformationscale(int32_t* xscale, int32_t* zscale, int32_t* pkxscale, int32_t* pkzscale);

// The zone 0..298 of a 16.16 point; `out` (when given) receives the zone and
// 298 - zone. With hysteresis the zone already in `out` is kept while the
// point lies within 80 units outside its cell.
int32_t aigetzone(const PitchVector* point16, ZoneRecord* out, int hysteresis);
constexpr int32_t ZONE_HYSTERESIS = 80;
constexpr int32_t ZONE_CENTRE = 149;

// The target of a player for a restart kind 0..19 (zone -1: the ball's zone
// seen from his team). With `store` the result goes into his slot's cache
// entry. Returns the handler; none (and the player's own position) while no
// archive is loaded or for a kind outside 0..19.
const FormationSlot* aiformationtarget(int32_t kind, PlayerContext* player, PitchVector* target, int32_t zone,
                                       int32_t weight, int store);
// The open-play target from the cache (handler none: open play). A changed
// zone, weight or handler queues the slot to be worked out again; the
// cached target is returned at once (a slot never worked out is worked out
// now).
void aiformationtargetlazy(const FormationSlot* handler, PlayerContext* player, PitchVector* target, int32_t zone);
// The same in the ball's zone for his home position in place of his
// position (the slot it asks and, when worked out now, works out).
void aiformationhomeplace(const FormationSlot* handler, PlayerContext* player, PitchVector* target);
// Once per engine step: each team's next queued slot is worked out.
void aiformationrecalc();
// At each period start: the cached targets belong to the old ends.
void aiformationperiod();

// The open-play weight 0..128 of a player: how far from pair A's z towards
// pair B's he stands.
int32_t aiformationweight(const PlayerContext* player);
// The pull 16.16 of a player's slot towards its mirror slot, by the size of
// his line.
int32_t ailineshift(const PlayerContext* player);
// How far a line's x moves towards the mirror slot (own x a, mirror x b).
int32_t aisqueeze(int32_t a, int32_t b, int32_t shift, int32_t line, int32_t pairz);

// The diamond shifts of a team's slots (formation units), set by the team
// shape.
void aiclearstagger(int team);
void aisetstagger(int team, int32_t slot, int32_t x, int32_t z);
void aigetstagger(int team, int32_t slot, int32_t* x, int32_t* z);

// The handler table's entries, for the callers that compare.
const FormationSlot* aiformationhandler(int32_t kind);
// The line 0..4 of a formation slot 0..16.
int32_t formationline(int32_t slot);
// The mirror slot on the other flank.
int32_t formationmirror(int32_t slot);
