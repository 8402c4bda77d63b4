// Stand-in: the in-match screens' stop requests and flag words (see pending.h).
// The presentation's side of these screens (present/pending_igscreens.cpp)
// sets the leave flag at each part's end event and marks practice chosen.
#include "match/pending.h"

int32_t igleavepart = 0;
int32_t igpracticechosen = 0;
int32_t pendingmenustate = 0;
int32_t pendingmenukind = 0;

namespace {
// No in-match screen exists to open: every stop request is refused and the
// menu state stays as it is, so a match runs from kick-off to its end.
void requeststop(const char* name, int32_t kind)
{
    notepending(name, kind);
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

int32_t iggetmenukind()
{
    return pendingmenukind;
}
