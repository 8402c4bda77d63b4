// Team searches: which player of a team is nearest to a point, best placed to
// challenge, and so on. Every search walks the team's players on the pitch in
// list order and keeps the first best candidate: a later player replaces it
// only when strictly better. A search starts at 65535, so a candidate that
// far or farther is never chosen. Also the helpers that act on a whole team.
#pragma once
#include <cstdint>
#include "match/fixmath.h"

struct PlayerContext;
struct MatchTeamBlock;

constexpr int32_t SEARCH_NOKEY = 255;     // no position is skipped
constexpr int32_t SEARCH_NONE = 65535;    // the best distance when nothing was found

PlayerContext* aifindnearest(const PitchVector* point, int32_t* distance, MatchTeamBlock* block, int32_t key);
// Whether aifindnearest would find anybody: the first candidate ends the walk.
bool aihasnear(const PitchVector* point, MatchTeamBlock* block, int32_t key);
PlayerContext* aifindnearestfree(const PitchVector* point, MatchTeamBlock* block, int32_t key);
PlayerContext* aifindnearestfreeoutfield(const PitchVector* point, MatchTeamBlock* block, int32_t key);
PlayerContext* aifindnearestfreeorany(const PitchVector* point, MatchTeamBlock* block, int32_t key);
PlayerContext* aifindnearestallowing(const PitchVector* point, MatchTeamBlock* block, int32_t key,
                                     int32_t allowedposition, int outfieldonly);
PlayerContext* aifindnearestallowingany(const PitchVector* point, MatchTeamBlock* block, int32_t allowedposition,
                                        int outfieldonly);
PlayerContext* aifindnearestuntouched(const PitchVector* point, MatchTeamBlock* block, int32_t key);
// aifindnearest and aifindnearestuntouched from one point, each with no key
// and with `key`, found in one walk: the team update asks for all four.
struct NearestFour {
    PlayerContext* any;             // aifindnearest(point, block, SEARCH_NOKEY)
    PlayerContext* keyed;           // aifindnearest(point, block, key)
    PlayerContext* untouched;       // aifindnearestuntouched(point, block, SEARCH_NOKEY)
    PlayerContext* untouchedkeyed;  // aifindnearestuntouched(point, block, key)
};
NearestFour aifindnearestfour(const PitchVector* point, MatchTeamBlock* block, int32_t key);
PlayerContext* aifindnearestinz(int32_t z, MatchTeamBlock* block, int32_t key);
PlayerContext* aifindnearesttoball(MatchTeamBlock* block, int32_t key);
PlayerContext* aifindchallenger(MatchTeamBlock* block, int32_t key);
PlayerContext* aifindbestdefender(MatchTeamBlock* block, int32_t key);
PlayerContext* aifindbestdefenderornearest(const PitchVector* point, MatchTeamBlock* block, int32_t key);
PlayerContext* aifindgoalside(const PitchVector* point, MatchTeamBlock* block, int32_t key);
PlayerContext* aifindnearestaim(const PitchVector* point, int32_t* distance, MatchTeamBlock* block, int32_t key);
PlayerContext* aifindnearestaimany(const PitchVector* point, MatchTeamBlock* block, int32_t key);

// The goal-side weight of an angle difference 0..512.
int32_t aigoalsideweight(int32_t angle);
// The heading from the centre of the team's own goal line to the ball.
int32_t aiheadingfromgoal(const MatchTeamBlock* block);

void aisetreactiondelays(MatchTeamBlock* block, int32_t base, int outfieldonly);
int aiteamanyrestartflag(int team);
int aiteamanyturnlock(int team);
void aisetteamturnlock(int team, int32_t value);
void aisetteamconstraint(int team, int32_t mode);
PlayerContext* aigetteamkeeper(MatchTeamBlock* block);
int aiteamhaskeeper(const MatchTeamBlock* block);
PlayerContext* aifindsquadplayer(int team, uint32_t squadindex);
int aiisteam0half(int32_t z);
void passcontrol(PlayerContext* from, PlayerContext* to);
void takecontrol(PlayerContext* player, PlayerContext* exclude);
