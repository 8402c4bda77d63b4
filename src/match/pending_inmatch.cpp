// Stand-in: the in-match screens' stop requests and flag words (see pending.h).
// Shared by the match on screen and the headless runner: no menu ever opens,
// the leave flag is set at each part's end event and practice counts as
// chosen, so the match loop returns at the end of every part.
#include "match/eventbus.h"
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

void leavepart(int)
{
    igleavepart = 1;
}
}

void igwatchparts()
{
    igleavepart = 0;
    pendingmenustate = 0;
    aiaddeventhandler(MATCHEVENT_PARTEND, leavepart);
    // No menu exists to choose a drill: practice starts at once.
    igpracticechosen = 1;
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
