// Stand-in: Team blocks and the team update (see pending.h).
#include "match/pending.h"

// Team set-up and update steps that report their call through notepending and change no team block
// or player. Calls given a team pass its number on and those without arguments pass 0; the period
// set-up passes the side instead.
void aiclearteamblocks()
{
    notepending("aiclearteamblocks", 0);
}

void aiclearplayers()
{
    notepending("aiclearplayers", 0);
}

// The second argument is ignored, so two calls for one team with different values give the same
// report.
void aisetupteam(int team, uint32_t players)
{
    (void)players;
    notepending("aisetupteam", static_cast<int32_t>(team));
}

void aisetupperiod(int team, uint32_t side)
{
    (void)team;   // always team 0 then team 1: the side tells more
    notepending("aisetupperiod", static_cast<int32_t>(side));
}

void aisetteamlevels(int team)
{
    notepending("aisetteamlevels", static_cast<int32_t>(team));
}

void aiadvanceteamanims(int team)
{
    notepending("aiadvanceteamanims", static_cast<int32_t>(team));
}

void aiupdateopponents()
{
    notepending("aiupdateopponents", 0);
}

void aiupdatemates(int team)
{
    notepending("aiupdatemates", static_cast<int32_t>(team));
}

void aiupdatesupport(int team)
{
    notepending("aiupdatesupport", static_cast<int32_t>(team));
}

void aireviewtactics(int team)
{
    notepending("aireviewtactics", static_cast<int32_t>(team));
}

void aiupdateteam(int team)
{
    notepending("aiupdateteam", static_cast<int32_t>(team));
}

void aiupdateplayers(int team)
{
    notepending("aiupdateplayers", static_cast<int32_t>(team));
}
