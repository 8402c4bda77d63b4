// Stand-in: the in-match screens' stop requests and flag words (see pending.h).
// Shared by the match on screen and the headless runner: no menu ever opens,
// the leave flag is set at each part's end event and practice counts as
// chosen, so the match loop returns at the end of every part. The one screen
// it stands in for is the viewer of a saved replay, which plays it once.
#include "match/eventbus.h"
#include "match/matchloop.h"
#include "match/pending.h"
#include "match/matchsnapshot.h"

int32_t igleavepart = 0;
int32_t igpracticechosen = 0;
int32_t pendingmenustate = 0;
int32_t pendingmenukind = 0;
MATCH_SNAPSHOT_STATE(igleavepart);
MATCH_SNAPSHOT_STATE(igpracticechosen);
MATCH_SNAPSHOT_STATE(pendingmenukind);
MATCH_SNAPSHOT_STATE(pendingmenustate);

namespace {
// No in-match screen exists to open: every stop request is refused and the
// menu state stays as it is, so a match runs from kick-off to its end. The
// one exception is the replay viewer of a saved replay.
void requeststop(const char* name, int32_t kind)
{
    notepending(name, kind);
}

// The viewer of a saved replay is open: it plays the replay once.
bool viewing;
MATCH_SNAPSHOT_STATE(viewing);

void leavepart(int)
{
    igleavepart = 1;
}
}

void igwatchparts()
{
    igleavepart = 0;
    pendingmenustate = 0;
    viewing = false;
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

// The forced stop of kind 10 that a saved replay's match opens is the
// viewer: the match pauses and the replay moves one frame a step.
void igopenmenuforced(int32_t kind)
{
    requeststop("igopenmenuforced", kind);
    if (kind == 10 && matchpresentcalls().getreplaymode() == REPLAYMODE_SAVEDVIEW) {
        viewing = true;
        pausematch();
        matchpresentcalls().setreplayrunning(1);
    }
}

// Once the replay has reached its end the viewer stops it, and with that
// the saved replay's match ends.
void igontick()
{
    notepending("igontick", 0);
    if (matchpresentcalls().getreplaymode() != REPLAYMODE_SAVEDVIEW)
        viewing = false;
    if (viewing && matchpresentcalls().getreplaystate() == 1) {
        viewing = false;
        matchpresentcalls().stopreplay();
    }
}

int32_t iggetmenukind()
{
    return pendingmenukind;
}
