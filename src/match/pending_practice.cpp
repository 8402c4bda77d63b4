// Stand-in: the shoot-out (see pending.h).
#include "match/pending.h"

PlayerContext* aishootoutkicker(int team)
{
    notepending("aishootoutkicker", static_cast<int32_t>(team));
    return nullptr;
}

int pendingshootoutteam = 0;
uint32_t pendingshootoutgoals[2] = {0, 0};

int aishootoutteam()
{
    return pendingshootoutteam;
}

uint32_t aishootoutgoals(int team)
{
    return pendingshootoutgoals[team & 1];
}

// The shoot-out referee: calls are only noted.
void airefereecallshootout(int32_t code, int32_t team)
{
    notepending("airefereecallshootout", code * 10 + team);
}
