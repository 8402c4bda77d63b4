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
// Whether aifindnearest would find `who` or nobody: the walk ends at the
// first player who would come before him.
bool aifindnearestisor(const PitchVector* point, MatchTeamBlock* block, int32_t key, const PlayerContext* who);
PlayerContext* aifindnearestfree(const PitchVector* point, MatchTeamBlock* block, int32_t key);
PlayerContext* aifindnearestfreeoutfield(const PitchVector* point, MatchTeamBlock* block, int32_t key);
PlayerContext* aifindnearestfreeorany(const PitchVector* point, MatchTeamBlock* block, int32_t key);
PlayerContext* aifindnearestallowing(const PitchVector* point, MatchTeamBlock* block, int32_t key,
                                     int32_t allowedposition, int outfieldonly);
PlayerContext* aifindnearestallowingany(const PitchVector* point, MatchTeamBlock* block, int32_t allowedposition,
                                        int outfieldonly);
PlayerContext* aifindnearestuntouched(const PitchVector* point, MatchTeamBlock* block, int32_t key);
// The players on their feet and not excluded, out of position 0, whose z is
// nearest the goal line the team attacks and the one it defends (the first
// of equals; none 65535 or more away).
struct LineEnds {
    int32_t attackline, ownline;
    PlayerContext* advanced = nullptr;
    PlayerContext* defender = nullptr;
    int32_t bestadv = SEARCH_NONE, bestdef = SEARCH_NONE;
    // A player who passes the screen.
    void offer(PlayerContext* p, int32_t z)
    {
        int32_t da = z - attackline, dd = z - ownline;
        da = da < 0 ? -da : da;
        dd = dd < 0 ? -dd : dd;
        if (da < bestadv)
            bestadv = da, advanced = p;
        if (dd < bestdef)
            bestdef = dd, defender = p;
    }
};
// aifindnearest and aifindnearestuntouched from one point, each with no key
// and with `key`, and the challenger, found in one walk: the team update asks
// for all of them (and, given `ends`, for the line's ends as well).
struct NearestFour {
    PlayerContext* any;             // aifindnearest(point, block, SEARCH_NOKEY)
    PlayerContext* keyed;           // aifindnearest(point, block, key)
    PlayerContext* untouched;       // aifindnearestuntouched(point, block, SEARCH_NOKEY)
    PlayerContext* untouchedkeyed;  // aifindnearestuntouched(point, block, key)
    PlayerContext* challenger;      // aifindchallenger(block, SEARCH_NOKEY)
};
NearestFour aifindnearestfour(const PitchVector* point, MatchTeamBlock* block, int32_t key, LineEnds* ends = nullptr);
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
