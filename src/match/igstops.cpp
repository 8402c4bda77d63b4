#include "match/igstops.h"

#include "match/eventbus.h"
#include "match/matchloop.h"
#include "match/matchsnapshot.h"
#include "match/matchstate.h"
#include "match/calltrace.h"
#include "shell/screenlog.h"

int32_t igleavepart = 0;
int32_t igpracticechosen = 0;
MATCH_SNAPSHOT_STATE(igleavepart);
MATCH_SNAPSHOT_STATE(igpracticechosen);

namespace {
struct StopState {
    int32_t menustate;
    int32_t kind;
    int32_t forced;
    int32_t viewerrequested;
    int32_t vieweropen;
    // A saved replay's viewer without screens: it plays the replay once.
    int32_t playingsaved;
};
StopState igstop;
MATCH_SNAPSHOT_STATE(igstop);

const InMatchStopCalls* stopcalls = nullptr;

void igleaveatpartend(int)
{
    igleavepart = 1;
}
}  // namespace

void registerinmatchstops(const InMatchStopCalls* calls)
{
    stopcalls = calls;
}

int inmatchstopsregistered()
{
    return stopcalls != nullptr;
}

void igwatchparts()
{
    igleavepart = 0;
    igstop = {};
    if (stopcalls) {
        // The screens decide when a part ends: its end waits for its stop.
        igpracticechosen = 0;
        stopcalls->matchstart();
    } else {
        aiaddeventhandler(MATCHEVENT_PARTEND, igleaveatpartend);
        // No menu exists to choose a drill: practice starts at once.
        igpracticechosen = 1;
    }
}

int32_t iggetmenustate()
{
    return igstop.menustate;
}

void igsetmenustate(int32_t state)
{
    // A stop's screen comes up: a run without a player logs its kind.
    if (state >= IGMENU_HELD && igstop.menustate < IGMENU_HELD)
        screenlog("stop %d", int(igstop.kind));
    igstop.menustate = state;
}

int32_t iggetmenukind()
{
    return igstop.kind;
}

void igsetmenukind(int32_t kind)
{
    igstop.kind = kind;
}

int32_t iggetforced()
{
    return igstop.forced;
}

void igsetforced(int32_t forced)
{
    igstop.forced = forced;
}

int igpartover()
{
    // With the screens, a part held at its end waits for the answer to its
    // stop; once no stop is pending or up it is over, before another step
    // runs, so that the match takes the steps the runner takes.
    if (stopcalls && (matchstate.endflags & ENDFLAG_HELD) && !igismenupending() && !igstop.viewerrequested)
        igleavepart = 1;
    return igleavepart != 0;
}

int32_t igviewerrequested()
{
    return igstop.viewerrequested;
}

void igsetviewerrequested(int32_t on)
{
    igstop.viewerrequested = on;
}

int32_t igvieweropen()
{
    return igstop.vieweropen;
}

void igsetvieweropen(int32_t on)
{
    igstop.vieweropen = on;
}

int igismenupending()
{
    return igstop.vieweropen || igstop.menustate != IGMENU_NONE;
}

namespace {
int openstop(int32_t kind, int forced)
{
    // The viewer of a saved replay is the match itself: without its screen
    // it pauses the match and moves the replay one frame a step.
    if (kind == IGSTOP_VIEWER && forced && matchpresentcalls().getreplaymode() == REPLAYMODE_SAVEDVIEW &&
        !stopcalls) {
        igstop.playingsaved = 1;
        pausematch();
        matchpresentcalls().setreplayrunning(1);
        return 0;
    }
    if (!stopcalls || igstop.menustate != IGMENU_NONE)
        return 0;
    stopcalls->syncmachines();
    igstop.kind = kind;
    igstop.menustate = IGMENU_REQUESTED;
    if (!((igstop.viewerrequested && !forced) || igstop.vieweropen))
        stopcalls->pauseaudio(1);
    return 1;
}
}  // namespace

int igopenmenu(int32_t kind)
{
    // The trace of the match's tests sees every request.
    notepending("igopenmenu", kind);
    return openstop(kind, 0);
}

int igopenmenuforced(int32_t kind)
{
    notepending("igopenmenuforced", kind);
    const int opened = openstop(kind, 1);
    if (opened)
        igstop.forced = 1;
    return opened;
}

void igontick()
{
    notepending("igontick", 0);
    if (!stopcalls) {
        if (matchpresentcalls().getreplaymode() != REPLAYMODE_SAVEDVIEW)
            igstop.playingsaved = 0;
        if (igstop.playingsaved && matchpresentcalls().getreplaystate() == 1) {
            igstop.playingsaved = 0;
            matchpresentcalls().stopreplay();
        }
        return;
    }
    if (igstop.viewerrequested && igstop.menustate == IGMENU_NONE) {
        igstop.kind = IGSTOP_VIEWER;
        stopcalls->showstop();
        igstop.viewerrequested = 0;
    } else if (igstop.menustate != IGMENU_NONE) {
        stopcalls->runscreens();
    }
    // A part's end holds the engine; it ends once no stop is pending or up,
    // so that a period's end waits for the answer to its stop.
    if ((matchstate.endflags & ENDFLAG_HELD) && !igismenupending() && !igstop.viewerrequested)
        igleavepart = 1;
}
