// Squad places, the support table and the designated takers: keeps a team's
// squad copy (which player fills which place of the current shape) and its
// on-pitch slots in step, fills places from the squad or the pitch, and gives
// the team screens their copy of the squad and takes their changes back.
#pragma once
#include <cstdint>
#include "db/database.h"

struct MatchTeamBlock;

constexpr int32_t PLACECHOICE_ROWS = 17;
constexpr uint32_t MASK_ALL = 0xFFFFFFFFu;
constexpr uint16_t SQUADID_NONE = 65535;   // a stored id not in the squad
constexpr uint16_t TAKER_NONE = 255;

// The first shoot-out entry of the squad copy's takers; entries 0..3 are the
// corner, free-kick and penalty takers (restarts.h).
constexpr int TAKER_SHOOTOUT = 4;

struct PlaceChoice {
    int32_t key;
    uint32_t lineup[5];    // tested against a position code
    uint32_t replace[5];   // against a position code or a start place
};
extern const PlaceChoice placechoice[PLACECHOICE_ROWS];

int32_t ailineofplace(int32_t place);
// The squad copy's marking target (a squad index of the opponents, 255 none).
uint16_t aimarkingtarget(const SquadRecord& squad);
void aisetmarkingtarget(SquadRecord& squad, uint16_t target);
// Keeps a stored shape within 11 players, one keeper, one sweeper and 5 a line.
void aiclampshape(SquadFormation* shape);
// Takes one player off a shape by the reduction rule; 0 when nobody is left.
int aireduceshape(SquadFormation* shape);

void aisquadtoindices(int team);
void aisetupsquad(int team);
void aiassignslot(int team, int32_t slot, uint32_t squadindex);
uint32_t aibestbenchplayer(int team, uint32_t mask, const uint8_t* excluded);
uint32_t aibestonpitchplayer(int team, uint32_t mask, const uint8_t* excluded);
void aipicklineup(int team);
void aireplaceteam(int team, int32_t mode);
void aiapplytactic(int team);
void aipicktakers(int team);
void aidroptaker(int team, uint32_t squadindex);
int aigetsquadcopy(SquadRecord* copy, int team);
int aisetsquadcopy(const SquadRecord* copy, int team);
uint32_t aigetkeyplayer(int team);
int32_t aiplaceofsquadindex(int team, uint32_t squadindex);
