// Team shape: how many players stand in each line (keeper, sweeper,
// defence, midfield, attack) and whether midfield and attack play a
// diamond. The shape decides which formation slots are used and their
// stagger. A computer team plays one of fifteen built-in shapes, a human team
// the shape stored in its squad; a team that loses players is reduced, and
// late in the second half a team that leads or trails moves a player
// between lines.
#pragma once
#include <cstdint>
#include "db/database.h"

struct MatchTeamBlock;

// The 7 bytes: keeper, sweeper, defence, midfield, attack, the midfield and
// the attack stagger flags (the squad record's own layout).
using TeamShape = SquadFormation;

constexpr int BUILTIN_SHAPES = 15;
enum : int32_t { SHAPELINE_SWEEPER = 1, SHAPELINE_DEFENCE = 2, SHAPELINE_MIDFIELD = 3, SHAPELINE_ATTACK = 4 };
enum : int32_t { LATEMODE_NONE = 0, LATEMODE_TRAILING = 1, LATEMODE_LEADING = 2 };
// Seconds left in the second half below which a leader and a trailer adapt.
constexpr int32_t LATE_LEADING = 18000;
constexpr int32_t LATE_TRAILING = 3600;

const TeamShape& aibuiltinshape(int32_t index);
// The team's current shape: the squad copy's shape of its current mode.
TeamShape& aicurrentshape(MatchTeamBlock& block);
const TeamShape& aicurrentshape(const MatchTeamBlock& block);

void aiapplyshape(int team, const TeamShape& shape);
void aiupdateshape(int team);
void aicomputershape(int team, int32_t builtin, int32_t players);
void aihumanshape(int team, const TeamShape& shape, int32_t players);
void ailateshape(int team, TeamShape* shape);
void aimoveplayerline(TeamShape* shape, int32_t source1, int32_t source2, int32_t target1, int32_t target2);
int32_t aiidentityshape(int32_t index);
// The built-in shape of a team's stored formation byte.
int32_t aiformationforteam(int team);

// The late-game mode of a team (LATEMODE_*); cleared for both at match
// initialisation.
int32_t ailatemode(int team);
void aiclearlatemodes();
// The marking offset of an opponent's tactic 0..4: a more attacking
// opponent is marked further from goal.
int32_t aitacticmarkoffset(int32_t tactic);
