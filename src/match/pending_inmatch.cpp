// Stand-in: the in-match screens' stop requests and flag words (see pending.h).
#include "match/pending.h"

int32_t igleavepart = 0;
int32_t igpracticechosen = 0;
int32_t pendingmenustate = 0;
int32_t pendingmenukind = 0;

namespace {
void requeststop(const char* name, int32_t kind)
{
    notepending(name, kind);
    if (pendingmenustate == 0) {
        pendingmenustate = 1;
        pendingmenukind = kind;
    }
}
}

int32_t iggetmenustate()
{
    return pendingmenustate;
}

int igismenupending()
{
    return pendingmenustate != 0;
}

void igopenmenu(int32_t kind)
{
    requeststop("igopenmenu", kind);
}

void igopenmenuforced(int32_t kind)
{
    requeststop("igopenmenuforced", kind);
}

void igontick()
{
    notepending("igontick", 0);
}
