// Stand-in: set-piece roles, state group 4, and the taker barred from the next touch (see pending.h).
#include "match/pending.h"
#include "match/ball.h"
#include "match/matchservices.h"
#include "match/matchstate.h"
#include "match/playerctx.h"
#include "match/referee.h"
#include "match/teamblock.h"

PlayerContext* pendingbarredplayer = nullptr;

namespace {
// How far inside the lines a stand-in taker puts the ball.
constexpr int32_t PENDING_INSIDELINES = 24;
}

int aisetpiecestate(PlayerContext* player)
{
    notepending("aisetpiecestate", player->state);
    // A taker puts the ball back into play after a short wait, so that every
    // stoppage ends; the other roles are not built.
    switch (player->state) {
    case 512: case 514: case 515: case 516: case 517: case 521: case 522:
        // Not before the referee's restart sequence has released play: a
        // call made while it still runs sets the restart up again.
        if (player->statetime < PENDING_TAKERWAIT || (matchstate.flags & MATCHFLAG_HOLDPLAY))
            return pendingholdstill(player);
        if (matchstate.restartkind != RESTART_INPLAY) {
            if (player->state == 512 && matchstate.restartkind == RESTART_KICKOFF)
                aiservices->cmtsaykickoff();
            // The ball goes back into play from the restart spot, not from
            // where it left the pitch (which would be out again at once), and
            // inside the lines: a thrower stands outside the touch line.
            const PitchGeometry& g = matchstate.pitch;
            const int32_t w = int32_t(g.halfwidth) - PENDING_INSIDELINES;
            const int32_t l = int32_t(g.halflength) - PENDING_INSIDELINES;
            PitchVector spot = aiball.restartspot;
            spot.x = spot.x < -w ? -w : spot.x > w ? w : spot.x;
            spot.z = spot.z < -l ? -l : spot.z > l ? l : spot.z;
            aiplaceball(&spot, 0, 0);
            // The restart puts a free ball into play: whoever had it before
            // the stoppage no longer does, else nobody would go for it while
            // he stands elsewhere.
            aireleaseball(aiball.holder);
            airefereecall(REFCALL_INPLAY, player->team->teamindex);
        }
        return pendinghandback(player);
    case 519:
        // The leaving player of a substitution: the substitute takes his
        // slot at once and the referee's restart goes on.
        aisubstitute(player->team->teamindex);
        matchstate.flags &= ~MATCHFLAG_SUBWALKING;
        return pendinghandback(player);
    default:
        return pendinghandback(player);
    }
}

PlayerContext* aibarredplayer()
{
    return pendingbarredplayer;
}

int32_t pendingaimcurve = 0;
const int32_t* pendingaimgauge = nullptr;

void aiupdateaimcursor()
{
    notepending("aiupdateaimcursor", 0);
}

void aisolveaimkick(TargetVector* vector, int32_t* apex, int32_t* spin)
{
    notepending("aisolveaimkick", 0);
    calcdistance(&aiball.position, &matchstate.aimcursor, vector);
    *apex = 0;
    *spin = 0;
}

void aicycleaimmode(PlayerContext* player)
{
    notepending("aicycleaimmode", player ? player->index : -1);
    matchstate.aimmode = matchstate.aimmode % 3 + 1;
}

PlayerContext* ainextoutfieldplayer(PlayerContext* player)
{
    MatchTeamBlock* b = player ? player->team : nullptr;
    if (!b || b->onpitch == 0)
        return nullptr;
    const uint32_t n = b->onpitch;
    uint32_t at = 0;
    while (at < n && b->players[at] != player)
        at++;
    for (uint32_t i = 1; i <= n; i++) {
        PlayerContext* q = b->players[(at + i) % n];
        if (q && q != player && q->place != 0)
            return q;
    }
    return b->players[0];
}
