// Stand-in: Skills, handicaps and substitutions (see pending.h).
#include "match/pending.h"
#include "match/matchstats.h"
#include "match/playerctx.h"

void airandomizeform(int team)
{
    notepending("airandomizeform", static_cast<int32_t>(team));
}

void aisethandicaps(uint32_t option)
{
    notepending("aisethandicaps", static_cast<int32_t>(option));
}

void aiadapthandicaps()
{
    notepending("aiadapthandicaps", 0);
}

void aireviewsquad(int team)
{
    notepending("aireviewsquad", static_cast<int32_t>(team));
}

void airecoverstamina(int team)
{
    notepending("airecoverstamina", static_cast<int32_t>(team));
}

void aicomputersubs()
{
    notepending("aicomputersubs", 0);
}

uint8_t pendinglineup[2][11] = {{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}};

void aiboostoutfieldskills(int team, int32_t n)
{
    (void)n;
    notepending("aiboostoutfieldskills", static_cast<int32_t>(team));
}

int aisprinteffort(PlayerContext* player)
{
    (void)player;
    return 0;   // no sprinting on stamina alone
}

void aiinjureplayer(PlayerContext* player)
{
    if (player->matchrec)
        player->matchrec->recflags |= REC_INJURED;
    notepending("aiinjureplayer", player->index);
}
