// Stand-in: team tactics: attacking mode, support shape, line and marking (see pending.h).
#include "match/pending.h"
#include "match/playerctx.h"
#include "match/teamblock.h"

// Team tactics reduced to reports through notepending: the attacking mode is the one answer given,
// read from this shared variable, and marking, support and offside state stay untouched. Team
// calls report the team, player calls the player's index.
int pendingattackmode = 0;

// Both teams get the same mode, 0 until something sets the variable.
int chooseattackmode(int team)
{
    notepending("chooseattackmode", team);
    return pendingattackmode;
}

void dropteammarking(int team)
{
    notepending("dropteammarking", team);
}

void buildsupport(int team)
{
    notepending("buildsupport", team);
}

void countaroundball(int team)
{
    notepending("countaroundball", team);
}

void updateline(int team)
{
    notepending("updateline", team);
}

void assignmarking(int team)
{
    notepending("assignmarking", team);
}

void dropmarking(PlayerContext* player)
{
    // The index is read straight away, so the player must not be null.
    notepending("dropmarking", player->index);
}

void checkoffsidetouch(PlayerContext* player)
{
    notepending("checkoffsidetouch", player->index);
}

void checkoffsidepass(PlayerContext* passer, const TargetVector* kick)
{
    (void)kick;
    notepending("checkoffsidepass", passer->index);
}
