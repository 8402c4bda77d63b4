// On-ball decisions of a computer player: the record the dribbling states
// share with the decisions, kept between steps and across players.
#pragma once
#include <cstdint>
#include "match/fixmath.h"

struct PlayerContext;

struct BallDecision {
    PlayerContext* decider;     // the ball holder the record belongs to
    TargetVector dribblemove;   // the movement of the last dribble decision
    int32_t choice;             // airandom() & 3 when the record is cleared
    int32_t dribblestreak;      // decisions that kept dribbling, against his limits
    // Ticks before the decider may shoot again: a strike by him sets 20 and
    // the match update counts it down. The one countdown of a strike.
    int32_t cooldown;
    int32_t words[2];
};
extern BallDecision aiballdecision;

// A new match: the decision record and what the decisions watch between
// calls start empty.
void aiclearonball();

// Thresholds by the team's tactic 0..4; the dribble limit by his ball
// control; how near a challenger may come before the player must decide, by
// the octant of the challenger's direction from his course.
extern const int32_t shotthreshold[5];
extern const int32_t goodpass[5];
extern const int32_t fairpass[5];
extern const int32_t poorpass[5];
extern const int32_t dribblelimit[20];
extern const int32_t urgedistance[8];

// Blockers between him and the attacked goal: those ahead are returned, all
// of them go to total; move points at the goal line's centre.
int32_t aicountblockers(PlayerContext* player, TargetVector* move, int32_t* total);
// Whether he can run down the wing: wide enough and nobody upright in the lane.
int aicanrunwing(PlayerContext* player, TargetVector* move);
// Whether the holder is through on goal: no outfield opponent nearer it.
int aiisthroughongoal(PlayerContext* player, TargetVector* move);
// 1 once, in the step in which he has got past the challenger.
int aibeatchallenger(PlayerContext* player);
// The dribbler's step past a challenger c at distance cd and heading ch: the
// move goes round him (or on to goal when he is well off the line), and may
// ask for a skill move or a sprint.
void aidribblepast(PlayerContext* player, PlayerContext* challenger, int32_t distance, int32_t heading,
                   int nosprint, TargetVector* move);
// What a computer player on the ball does this step: 1 when he kicks or
// starts a skill move, 0 when he dribbles on along aiballdecision.dribblemove.
int aidecideonball(PlayerContext* player);
// A ball met first time: 1 when the strike was set up, 0 when he does not
// kick now. height is the ball's height at the contact.
int aidecidefirsttime(PlayerContext* player, int32_t height);
// A volley of a dropping ball: always sets up the strike; 1 while the ball is
// still more than 25 ticks from coming down through height 142.
int aidecidevolley(PlayerContext* player);
// A kick from a standing start: a keeper with the ball, a throw-in, a
// restart. Sets up the strike and enters the kick state.
void aidistribute(PlayerContext* player, int32_t kind);
// The holding keeper's kick kind by the length of his kick.
int32_t aikeeperdistributionkind(int32_t distance);
