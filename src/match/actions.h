// Outfield actions, state group 7: what a player does with the ball or on his
// way to it. This module runs the kick (896), the push and knock past (901,
// 909), turning away from a shot (902), running onto and dribbling the ball
// (904, 905), supporting the player on the ball (908) and the skill move
// (910), and the helpers the whole group shares: the avoidance query of the
// per-step move, the ordered kick of a human-steered runner, ducking a shot,
// the glide onto a target and the push of the ball out of a turn.
#pragma once
#include <algorithm>
#include <cstdint>
#include "match/fixmath.h"
#include "match/matchstate.h"
#include "match/matchstats.h"
#include "match/mover.h"
#include "match/playerctx.h"
#include "match/teamblock.h"

// flags bit 21: the movement target comes from the controller this step.
constexpr uint32_t PFLAG_CONTROLTARGET = 1u << 21;
constexpr uint32_t PFLAG_BIT18 = 1u << 18;
constexpr uint32_t PFLAG_BIT19 = 1u << 19;

int aiplayerkick(PlayerContext* player);          // 896
int aiplayerwait(PlayerContext* player);          // 898
int aiplayerpushaside(PlayerContext* player);     // 901 and 909
int aiplayerturnaway(PlayerContext* player);      // 902
int aiplayerrunonto(PlayerContext* player);       // 904
int aiplayerdribble(PlayerContext* player);       // 905
int aiplayersupportmate(PlayerContext* player);   // 908
int aiplayerskillmove(PlayerContext* player);     // 910

// The avoidance query for the player being moved (the match's current
// player): 1 when point holds a new target; with 0 and a player in who,
// point is a detour via point for this step; with 0 and nobody, point is
// not written when he is turned away early. Inline (below): the per-step
// move asks it of every player, and its first tests turn most of them away.
inline int findpath(PitchVector* point, PlayerContext** who);
// The walk over both teams for a runner findpath did not turn away.
int findpathamong(PlayerContext* p, PitchVector aimed, PitchVector* point, PlayerContext** who);
int aiorderedkick(PlayerContext* player, int execute);
void aiduckchance(PlayerContext* player);
int aiglidetotarget(PlayerContext* player, int32_t ticks);
void aikickaheadonturn(PlayerContext* player);
int32_t aicontrolreach(const PlayerContext* player);
// A new match: no skill moves counted, no last skill-move player.
void aiinitactions();
// The last player who finished a skill move, for the commentary.
PlayerContext* ailastskillmove();

// Shared by the off-the-ball and reception modules.
// The small questions every off-the-ball state asks of every player every
// step: inline.
namespace offball {
inline int32_t fold(int32_t heading)   // into -512..511
{
    return ((heading + 512) & 1023) - 512;
}
inline int32_t skillof(const PlayerContext* p, int which)   // 0..19, 0 without a record
{
    return p->matchrec ? std::clamp<int32_t>(p->matchrec->skills[which], 0, 19) : 0;
}
inline bool ishuman(const PlayerContext* p)
{
    return p->control != nullptr;
}
inline bool inplay()
{
    return matchstate.restartkind == RESTART_INPLAY;
}
// +1 when the player's team attacks toward +z, else -1.
inline int32_t attackdir(const PlayerContext* p)
{
    return p->team && p->team->side != 0 ? -1 : 1;
}
// The other team's active player (inpossession), or none.
inline PlayerContext* activeopponent(const PlayerContext* p)
{
    return p->team && p->team->other ? p->team->other->inpossession : nullptr;
}
inline bool teamhashumans(const PlayerContext* p)
{
    return p->team && p->team->humans != 0;
}
// The larger of the ball's height and its apex height.
inline int32_t balllevel()
{
    return std::max(aiball.apexheight, aiball.position.y);
}
// Ticks still to go to a flight step of the ball.
inline int32_t ticksto(int32_t step)
{
    return step - aiball.flightstep;
}
// Sprint time left and not exhausted.
inline bool maysprint(const PlayerContext* p)
{
    return p->matchrec && p->matchrec->sprintleft != 0 && !(p->matchrec->recflags & REC_EXHAUSTED);
}
// As a via point.
inline void runat(PlayerContext* p, const PitchVector* point)
{
    PitchVector at = *point;
    at.y = 0;
    setvia(&p->mover, &at);
}
// As the main target.
inline void goto_(PlayerContext* p, const PitchVector* point)
{
    PitchVector at = *point;
    at.y = 0;
    settarget(&p->mover, &at);
}
void standstill(PlayerContext* p);
void lookatball(PlayerContext* p);
// His countdown after losing the ball to a challenge.
void loseballtochallenge(PlayerContext* p);
// The active opponent wins the ball from him: he loses it and returns to his
// default state; true when that happened.
bool lostchallenge(PlayerContext* p);
// The team's queued kicker, his animation not ignoring blockable reactions
// and within reach of the ball, kicks the queued kick at the ball's height
// (state 896); true when he did.
bool kickqueued(PlayerContext* p, int32_t reach);
} // namespace offball

inline int findpath(PitchVector* point, PlayerContext** who)
{
    *who = nullptr;
    PlayerContext* p = matchstate.currentplayer;
    if (!p || !p->team)
        return 0;
    const MoverRecord& m = p->mover;
    // A player hardly moving, or far from where the ball comes down, keeps
    // his way (the cheaper test first: most are turned away by one or the
    // other). The points are read in place, and his aimed point copied only
    // for the walk: copies of them cost more than the tests.
    if (m.velocity.distance < FX_ONE)
        return 0;
    const PitchVector& r = offball::balllevel() > 114 ? aiball.lowcrosspoint : aiball.landingpoint;
    if (!(matchstate.restartkind != RESTART_INPLAY && offball::ishuman(p)) &&
        calcapproxlength(r.x - m.x, r.z - m.z) > 576)
        return 0;
    *point = m.aim ? *m.aim : m.target;
    return findpathamong(p, *point, point, who);
}
