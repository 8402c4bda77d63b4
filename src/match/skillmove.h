// Skill-move choice: a computer dribbler meeting a challenger may beat him
// with a turn, a drag-back, a feint or a flick. Each is a kick kind that the
// skill-move state plays as an animation; the choice is a draw among the rows
// of a fixed table whose windows and conditions fit the meeting.
#pragma once
#include <cstdint>

struct PlayerContext;

// A window with min < max holds min <= v <= max; with min >= max it wraps
// and holds v > min or v < max.
struct SkillMoveRow {
    int32_t kind;
    int32_t amin, amax;   // heading to the challenger minus the player's facing
    int32_t dmin, dmax;   // the challenger's distance
    int32_t bmin, bmax;   // the challenger's facing minus the player's course
    int32_t conditions;   // SKILLCOND_* bits
};

enum : int32_t {
    SKILLCOND_UPFIELD = 1 << 0,       // attacking half, or well up his own
    SKILLCOND_RIGHT = 1 << 1,         // on the right seen towards the attacked goal
    SKILLCOND_LEFT = 1 << 2,
    SKILLCOND_FACINGGOAL = 1 << 3,
    SKILLCOND_SLIDING = 1 << 4,       // the challenger slides in
    SKILLCOND_NOTWIDE = 1 << 5,
    SKILLCOND_WIDE = 1 << 6,
    SKILLCOND_RARE = 1 << 7,          // a 5 in 100 draw
};

constexpr int SKILLMOVEROWS = 17;
constexpr int32_t KICKKIND_TURNAWAY = 113;   // played at once as a kick
extern const SkillMoveRow SKILLMOVES[SKILLMOVEROWS];

int32_t aichooseskillmove(PlayerContext* player, PlayerContext* challenger, int32_t distance, int32_t a, int32_t b);
int32_t aiturnawaykind(PlayerContext* player, int left);
