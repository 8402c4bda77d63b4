// Stand-in: Skills, handicaps and substitutions (see pending.h).
#include "match/pending.h"
#include "match/matchstate.h"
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

// No substitution is ever pending.
int aifindpendingsub(int* team, int32_t* slot)
{
    *team = 0;
    *slot = 255;
    return 0;
}

// A sent-off player leaves the slots on the pitch: the players after him
// move down one slot and he stands first after those still on the pitch.
void aisendoff(int team, int32_t slot)
{
    notepending("aisendoff", team * 100 + slot);
    MatchTeamBlock& b = matchstate.teams[team & 1];
    if (slot < 0 || static_cast<uint32_t>(slot) >= b.onpitch || b.onpitch > TEAMPLAYERS)
        return;
    PlayerContext* off = b.players[slot];
    for (uint32_t i = static_cast<uint32_t>(slot); i + 1 < b.onpitch; i++) {
        b.players[i] = b.players[i + 1];
        b.players[i]->index = static_cast<int32_t>(i);
    }
    b.onpitch--;
    b.players[b.onpitch] = off;
    off->index = static_cast<int32_t>(b.onpitch);
}

int32_t aichoosesubstitute(int team, int32_t slot, int32_t mode)
{
    (void)mode;
    notepending("aichoosesubstitute", team * 100 + slot);
    return 255;
}

int aiapplyswap(int team, int32_t a, int32_t b)
{
    (void)a;
    (void)b;
    notepending("aiapplyswap", team);
    return 0;
}

int32_t aicommitswaps(int team)
{
    notepending("aicommitswaps", team);
    return 0;
}
