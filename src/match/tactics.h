// Team tactics: whether a team attacks, the four support points around its
// player on the ball, the defence and midfield lines kept manned by handing
// the positions of absent players to those present, the count of players
// around the ball, the markers of the opponents, and the offside rule.
// The work is shared out by the update toggle: the support points when it
// is 1, the marking when it is 0, the line for the team whose index differs
// from it and the count for the team whose index equals it.
#pragma once
#include <algorithm>
#include <cstdint>
#include "match/fixmath.h"
#include "match/matchstate.h"

struct PlayerContext;

// Ticks a new marking assignment is held before it may be released; how far
// beyond the line a receiver must stand for the pass to be called offside.
constexpr int32_t MARKSLOT_HOLD = 120;
constexpr int32_t OFFSIDE_CALLDEPTH = 32;

int chooseattackmode(int team);
void dropteammarking(int team);
void buildsupport(int team);
void updateline(int team);
void countaroundball(int team);
void assignmarking(int team);
void assignmark(PlayerContext* player, PlayerContext* opponent);
// Inline: the team update and the default state choice drop a marking for
// several players every step.
inline void dropmarking(PlayerContext* p)
{
    if (!p || !p->markwork)
        return;
    p->markslot = 0;
    if (p->markwork->marker == p)
        p->markwork->marker = nullptr;
    p->markwork = nullptr;
    if (p->team && p->team->markcount > 0)
        p->team->markcount--;
}

// How far the player stands beyond the offside line set by the opponents'
// last defender (or the ball); 0 outside the opponents' half.
int32_t offsidedepth(const PlayerContext* player, const PlayerContext* lastdefender);
// At a forward pass: the offside positions noted, or the offside called.
void checkoffsidepass(PlayerContext* passer, const TargetVector* kick);
// A player takes the ball: the call for one who was offside at the pass.
void checkoffsidetouch(PlayerContext* player);
// An onside version of a run target.
void onsidetarget(const PlayerContext* player, const PitchVector* point, PitchVector* out);
// What onsidetarget does to any point, worked out once for a player who asks
// about several: nothing (off), or a point more than 47 beyond the line (in
// his attacking direction) brought back to 48 short of it.
struct OnsideGuard {
    bool on;
    int32_t dir;    // 1 attacking toward positive z, else -1
    int32_t line;   // the offside line's depth in his attacking direction
    PitchVector apply(PitchVector point) const
    {
        const int32_t d = point.z * dir;
        if (on && d > 0 && d > line + 47)
            point.z = (line - 48) * dir;
        return point;
    }
};
// Whether the offside rule is played: set in the options, never in practice.
inline bool offsideon()
{
    return (matchstate.optionflags & MATCHOPT_OFFSIDE) && matchstate.gametype != GAMETYPE_PRACTICE;
}
// The direction a team attacks in: 1 toward positive z, else -1.
inline int32_t dirof(const MatchTeamBlock& b)
{
    return (b.side & 1) ? -1 : 1;
}
// The guard for a team with opponents while the offside rule is played: for
// callers that have settled those once for several uses. It moves only a
// point beyond the halfway line (z * dirof > 0).
inline OnsideGuard onsideguardof(const MatchTeamBlock& b)
{
    const int32_t dir = dirof(b);
    const PlayerContext* d = b.other->lastdefender;
    const PlayerContext* h = aiballholder();
    const bool ballcounts = !(h && h->team != &b && !iskeeper(h));
    if (!d && !ballcounts)
        return {false, 1, 0};
    int32_t line = (d ? d->mover.z : aiball.position.z) * dir;
    if (ballcounts)
        line = std::max(line, aiball.position.z * dir);
    return {true, dir, line};
}
// Inline: the hold step asks it for every marker every step.
inline OnsideGuard onsideguard(const PlayerContext* player)
{
    if (!player || !player->team || !player->team->other || !offsideon())
        return {false, 1, 0};
    return onsideguardof(*player->team);
}
// Whether a z lies in the third of the pitch the team defends.
inline bool inownthird(const MatchTeamBlock& b, int32_t z)
{
    return z * dirof(b) < -(matchstate.pitch.pitchlength / 6);
}
// A defender in his own third holds his target's line by the ball. The
// tests that rule out most callers (offside not played, or a player outside
// his own third) are inline; the hold is keeponsidehold, for a player with a
// team and an opposing team.
void keeponsidehold(PlayerContext* player);
// The hold's point: `point` (his target) brought to his line's depth, true;
// false, and `point` as it was, when he holds nothing. For a caller that
// works his target out before it is set.
bool onsidehold(const PlayerContext* player, PitchVector* point);
inline void keeponside(PlayerContext* player, const TargetVector* kick)
{
    (void)kick;
    if (!player || !player->team || !player->team->other || !offsideon())
        return;
    if (inownthird(*player->team, player->mover.z))
        keeponsidehold(player);
}
