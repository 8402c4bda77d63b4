// Skill-move choice (see skillmove.h).
#include "match/skillmove.h"
#include <cstdlib>
#include "match/matchstate.h"
#include "match/passrating.h"
#include "match/playerctx.h"
#include "match/teamblock.h"

namespace {

constexpr int32_t STATE_SLIDING = 256;

enum : int32_t {
    C_UP = SKILLCOND_UPFIELD, C_RIGHT = SKILLCOND_RIGHT, C_LEFT = SKILLCOND_LEFT, C_FACING = SKILLCOND_FACINGGOAL,
    C_SLIDING = SKILLCOND_SLIDING, C_NOTWIDE = SKILLCOND_NOTWIDE, C_WIDE = SKILLCOND_WIDE,
};

// Bounds count only in the plain form: 469 to -469 takes 470 and -470 but not 469 itself. Equal
// bounds wrap too and take everything except that one value.
bool inwindow(int32_t v, int32_t lo, int32_t hi) { return lo < hi ? lo <= v && v <= hi : v > lo || v < hi; }

// The bit is the position of a SKILLCOND_ flag, so the cases must follow the order of that enum.
// Only the sliding test reads the challenger, and it fails when there is none.
bool holds(int bit, const PlayerContext* p, const PlayerContext* c)
{
    const int32_t side = p->team->side & 1;
    const int32_t x = p->mover.x, z = p->mover.z;
    const int32_t hw = matchstate.pitch.halfwidth;
    switch (bit) {
    case 0:
        return inattackinghalf(z, side) || 3 * std::abs(z) >= 2 * matchstate.pitch.halflength;
    case 1:
        // Side 1 mirrors the test. At x = 0 side 0 passes both this and the left test, side 1
        // neither.
        return side ? x < 0 : x >= 0;
    case 2:
        return side ? x > 0 : x <= 0;
    case 3: {
        const int32_t f = std::abs(foldheading(p->mover.facing));
        return side ? f > 256 : f <= 256;
    }
    case 4:
        return c && c->state == STATE_SLIDING;
    case 5:
        return 4 * std::abs(x) <= 3 * hw;
    case 6:
        // This overlaps the not-wide test: with a half width of 400, a row asking for both fits
        // from 200 to 300 off the centre line.
        return 2 * std::abs(x) >= hw;
    default:
        return airandom() % 100 < 5;
    }
}

} // namespace

// Keep the row count equal to SKILLMOVEROWS: a row left zeroed has wrapping windows and no
// conditions, so it would offer kind 0 at nearly every meeting.
const SkillMoveRow SKILLMOVES[SKILLMOVEROWS] = {
    {109, -128, -57, 64, 240, 128, 384, C_UP | C_LEFT | C_FACING | C_NOTWIDE},
    {110, 57, 128, 64, 240, -384, -128, C_UP | C_RIGHT | C_FACING | C_NOTWIDE},
    {112, -128, -57, 64, 240, 128, 384, C_UP | C_RIGHT | C_FACING | C_NOTWIDE},
    {111, 57, 128, 64, 240, -384, -128, C_UP | C_LEFT | C_FACING | C_NOTWIDE},
    {107, -43, 43, 64, 176, 469, -469, 0},
    {106, -43, 43, 64, 176, 469, -469, 0},
    {115, -100, 100, 80, 288, -512, -398, C_FACING},
    {114, -100, 100, 80, 288, 398, 512, C_FACING},
    {123, -57, 57, 128, 240, 469, -469, C_FACING},
    {122, -57, 57, 128, 240, 469, -469, C_FACING},
    {117, 0, 85, 96, 240, -512, -370, C_NOTWIDE},
    {116, -85, 0, 96, 240, 370, 512, C_NOTWIDE},
    {124, -128, -14, 48, 192, 341, 512, C_FACING | C_NOTWIDE | C_WIDE},
    {125, 14, 128, 48, 192, -512, -341, C_FACING | C_NOTWIDE | C_WIDE},
    {527, -256, -128, 32, 160, -512, 512, C_SLIDING},
    {526, 128, 256, 32, 160, -512, 512, C_SLIDING},
    {KICKKIND_TURNAWAY, -384, 384, 32, 288, -512, 512, C_SLIDING | C_NOTWIDE},
};

// Returns -1 when no row fits.
int32_t aichooseskillmove(PlayerContext* player, PlayerContext* challenger, int32_t distance, int32_t a, int32_t b)
{
    int32_t result = -1, n = 0;
    for (const SkillMoveRow& row : SKILLMOVES) {
        if (!inwindow(distance, row.dmin, row.dmax) || !inwindow(a, row.amin, row.amax) ||
            !inwindow(b, row.bmin, row.bmax))
            continue;
        bool fits = true;
        for (int bit = 0; bit < 8 && fits; bit++)
            if (row.conditions & (1 << bit))
                fits = holds(bit, player, challenger);
        if (!fits)
            continue;
        // Each fitting row replaces the choice with chance 1/n: every
        // fitting row is equally likely.
        n++;
        // The first fitting row is always taken, since anything mod 1 is 0. With three, it
        // survives with chance 1/2 * 2/3 = 1/3.
        if (airandom() % uint32_t(n) == 0)
            result = row.kind;
    }
    return result;
}

int32_t aiturnawaykind(PlayerContext* player, int left)
{
    // The reference heading runs from the player to the middle of the line he attacks. A
    // difference of 300 gives 117 or 116, -100 gives 109 or 112, and 0 falls to the last pair.
    const int32_t line = attackline(player->team->side);
    const int32_t h = calcheading(-player->mover.x, line - player->mover.z);
    const int32_t d = foldheading(player->mover.facing - h);
    if (std::abs(d) > 256)
        return left ? 117 : 116;
    if (d < 0)
        return left ? 109 : 112;
    return left ? 111 : 110;
}
