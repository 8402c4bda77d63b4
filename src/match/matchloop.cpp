// The match loop and its step pacing (see matchloop.h).
#include "match/matchloop.h"

#include <atomic>

#include "match/engine.h"
#include "match/eventbus.h"
#include "match/fixmath.h"
#include "match/matchstate.h"
#include "link/linkplay.h"
#include "link/netlink.h"
#include "match/igstops.h"
#include "match/scenes.h"
#include "match/viewoptions.h"
#include "lib/gfx/lines.h"
#include "lib/core/systask.h"
#include "lib/gfx/wins.h"
#include "lib/core/timer.h"

namespace {

// Set only while the match timer is stopped, so the timer thread reads a
// value it saw before its callback was added.
const MatchLoopCalls* calls = &defaultmatchloopcalls();
// The frame calls a test set, or null for the registered defaults.
const MatchFrameCalls* framecalls = nullptr;
const MatchFrameCalls& frame()
{
    return framecalls ? *framecalls : defaultmatchframecalls();
}
const MatchPresentCalls& show()
{
    return matchpresentcalls();
}

MatchPacer pacer;

// Fast pacing: the steps of play run back to back, a frame drawn after
// every FASTFRAMESTEPS of them; while a stop is pending or up the loop
// paces them itself from the tick counter, as the timer would. The timer
// then makes none, so that only one thread reads the controls.
constexpr int FASTFRAMESTEPS = 30;
constexpr uint32_t FASTFRAMETICKS = 100;   // the time those steps stand for
std::atomic<int> fastpacing{0};
std::atomic<int> playing{0};
struct FastClock {
    uint32_t last = 0;
    int32_t credit = 0;
} fastclock;

// The match step in 16.16 simulation ticks (60 a second): 2.0 at 30 steps.
int32_t stepdt()
{
    return (60 << 16) / pacer.steprate;
}

bool linked()
{
    return calls->getnetsession() != nullptr;
}

// Selections are taken once the tick count has reached the hold-off,
// compared as a distance so that the spacing holds across a wrap.
bool tickreached(uint32_t now, uint32_t tick)
{
    return static_cast<int32_t>(now - tick) >= 0;
}

void resetpacer()
{
    pacer.steprate = MATCH_STEPRATE;
    pacer.stepcredit = 0;
    pacer.pendingsteps.store(0);
    pacer.stepsatentry = pacer.stepsleft = 0;
    pacer.runmode = RUNMODE_PLAY;
    pacer.lastrunmode = RUNMODE_PLAY;
    pacer.stopstate = STOPSTATE_RUNNING;
    pacer.frameticks = 0;
    pacer.hotkeyholdoff = 0;
    pacer.democamtick = 0;
    pacer.transitiondone = 0;
    pacer.modeaftertransition = -1;
    for (uint32_t& mark : pacer.tickmarks)
        mark = 0;
    pacer.cutrequested = pacer.cutbusy = 0;
    pacer.limitendstep = pacer.holdendstep = 0;
    pacer.savedrunmode = RUNMODE_PLAY;
}

void cycledemocamera()
{
    if (matchstate.gametype != GAMETYPE_DEMO)
        return;
    const uint32_t now = calls->ticks();
    if (now - pacer.democamtick > 1500 && frame().nextcameraview())
        pacer.democamtick = now;
}

// The frame's real time in 16.16 seconds, truncated.
int32_t frametime()
{
    return static_cast<int32_t>(static_cast<uint64_t>(pacer.frameticks) * 65536 / 100);
}

void localselection(int32_t code)
{
    const bool software = !show().ispolyengine3d();
    if (code >= 2 && code <= 9) {
        frame().selectcameraview(code - 2, 1);
    } else if (code == 21) {
        show().toggleradarmode();
    } else if (code == 23) {
        show().togglematchsound();
    } else if ((code == 24 || code == 25) && software) {
        flipoverlayswitch(code - 24);
    } else if ((code == 26 || code == 28) && software) {
        setviewsize(getviewsize() < 10 ? getviewsize() + 1 : 10);
        show().setviewresize(2);
    } else if ((code == 27 || code == 29) && software) {
        setviewsize(getviewsize() > 0 ? getviewsize() - 1 : 0);
        show().setviewresize(2);
    }
}

// The stop a scanned selection opens; 0 when it opens none.
int32_t scannedstop(int32_t code)
{
    const int32_t type = matchstate.gametype;
    switch (code) {
    case 1:
        return -1;   // the pause menu, not forced
    case 10:
        return linked() ? 3 : 0;
    case 11:
        return 4;
    case 12:
        return linked() ? 5 : 0;
    case 13:
        return 6;
    case 14:
        return 7;
    case 15:
        return type != GAMETYPE_PRACTICE && type != GAMETYPE_SHOOTOUT ? 8 : 0;
    case 16:
        return 9;
    case 17:
        return show().rplgetframecount() >= 1 ? 10 : 0;
    case 18:
    case 19:
    case 20:
        return code - 7;
    default:
        return 0;
    }
}

}  // namespace

const MatchPacer& getmatchpacer()
{
    return pacer;
}

void initmatchloop()
{
    resetpacer();
}

void setmatchloopcalls(const MatchLoopCalls* c)
{
    calls = c ? c : &defaultmatchloopcalls();
}

void setmatchframecalls(const MatchFrameCalls* c)
{
    framecalls = c;
}

void startmatchtimer()
{
    changelinkphase(1);
    pacer.runmode = RUNMODE_PLAY;
    addtimer(matchtimertick);
}

void stopmatchtimer()
{
    removetimer(matchtimertick);
}

void matchtimertick()
{
    if (fastpacing.load())
        return;
    pacer.stepcredit += pacer.steprate;
    if (pacer.stepcredit >= 100) {
        pacer.stepcredit -= 100;
        // Past a backlog of frames the controls are held back, but the step
        // still falls due: the simulation keeps its pace.
        if (!calls->checknetbacklog())
            calls->sendlinkcontrols();
        pacer.pendingsteps.fetch_add(1);
    }
}

int32_t matchloop()
{
    pacer.lastrunmode = RUNMODE_PLAY;
    pacer.stopstate = STOPSTATE_RUNNING;
    getmatchticks(0);
    resetframerate();
    if (calls->getreplaymode() == REPLAYMODE_SAVEDVIEW) {
        show().camflushqueue(show().getmaincamera());
        frame().setcameraview(0);
        show().setreplayrunning(0);
        show().startreplay();
        igopenmenuforced(10);
    }
    playing.store(1);
    while (igleavepart == 0 && pacer.stopstate == STOPSTATE_RUNNING) {
        calls->checknetlink(0);
        const bool fast = fastpacing.load() != 0;
        if (fast)
            runfaststeps();
        else
            runpendingsteps();
        cycledemocamera();
        show().camupdateall(frametime());
        frame().drawmatchframe();
        show().audupdatematch();
        pacer.frameticks = getmatchticks(0);
        if (fast && !igismenupending())
            pacer.frameticks = FASTFRAMETICKS;
    }
    playing.store(0);
    if (pacer.stopstate == STOPSTATE_RUNNING) {
        // Left through the screens' leave flag: the engine's end flags say
        // what ended, and the last state is shown once more.
        if (matchstate.endflags & ENDFLAG_OVER)
            pacer.stopstate = STOPSTATE_MATCHOVER;
        else if (matchstate.endflags & ENDFLAG_TIMEUP)
            pacer.stopstate = STOPSTATE_PARTOVER;
        frame().drawmatchframe();
    }
    if (calls->getreplaymode() == REPLAYMODE_SAVEDVIEW)
        show().stopreplay();
    igleavepart = 0;
    return pacer.stopstate;
}

int matchloopplaying()
{
    return playing.load();
}

void setmatchfastpacing(int on)
{
    fastpacing.store(on ? 1 : 0);
    fastclock = FastClock{calls->ticks(), 0};
}

int getmatchfastpacing()
{
    return fastpacing.load();
}

void runfaststeps()
{
    auto makedue = [] {
        calls->sendlinkcontrols();
        pacer.pendingsteps.fetch_add(1);
    };
    const uint32_t now = calls->ticks();
    if (igismenupending() || linked()) {
        // The timer's pace: 30 steps in 100 ticks.
        fastclock.credit += int32_t(now - fastclock.last) * pacer.steprate;
        fastclock.last = now;
        for (; fastclock.credit >= 100; fastclock.credit -= 100)
            makedue();
        runpendingsteps();
        return;
    }
    fastclock = FastClock{now, 0};
    for (int i = 0; i < FASTFRAMESTEPS && igleavepart == 0 && pacer.stopstate == STOPSTATE_RUNNING &&
                    !igismenupending();
         i++) {
        makedue();
        runpendingsteps();
    }
}

void runpendingsteps()
{
    pacer.stepsatentry = pacer.stepsleft = pacer.pendingsteps.load();
    if (pacer.stepsatentry > 0) {
        for (;;) {
            if (!calls->receivelinkcontrols()) {
                // The other machines' frame is not here: what ran is
                // consumed, the rest stays due for the next frame.
                pacer.stepsatentry -= pacer.stepsleft;
                break;
            }
            pacer.stepsleft--;
            if (!matchstep(stepdt()) || igleavepart != 0 || pacer.stopstate != STOPSTATE_RUNNING)
                break;
            runmatchcut();
            if (pacer.stepsleft <= 0)
                break;
        }
    }
    // Every step due at entry is consumed, also those a stop or a run-mode
    // change kept from running: play never catches up after a pause. Steps
    // the timer added meanwhile stay due.
    if (pacer.stepsatentry > 0)
        pacer.pendingsteps.fetch_sub(pacer.stepsatentry);
}

int matchstep(int32_t dt)
{
    if (iggetmenustate() == 1)
        return 0;
    pacer.runmode = syncmatchmode(pacer.runmode);
    if (pacer.runmode != pacer.lastrunmode) {
        // A change of mode costs the step, so that every machine of a link
        // enters the new mode at the same step.
        calls->syncnetmachines();
        pacer.lastrunmode = pacer.runmode;
        return 0;
    }
    switch (pacer.runmode) {
    case RUNMODE_PLAY:
    case RUNMODE_LIMITED:
        if (igpartover())
            break;
        if (calls->getreplaymode() != REPLAYMODE_SAVEDVIEW) {
            aistep(dt);
            show().rplrecordframe();
        }
        if (linked())
            calls->setnetframestamp(getmatchrandomword());
        igontick();
        break;
    case RUNMODE_MENU:
        show().stepreplay(show().getreplayrunning());
        igontick();
        break;
    case RUNMODE_REPLAY:
        show().stepreplay(1);
        break;
    default:
        break;
    }
    pacer.stepcount++;
    return 1;
}

int32_t syncmatchmode(int32_t mode)
{
    const int32_t replaymode = calls->getreplaymode();
    if (replaymode != REPLAYMODE_ACTIONDUE && mode != RUNMODE_TRANSITION && matchhotkeys())
        return RUNMODE_MENU;
    if (matchstate.gametype == GAMETYPE_DEMO && calls->anycontrolpressed())
        pacer.stopstate = STOPSTATE_QUIT;
    switch (mode) {
    case RUNMODE_PLAY:
        if (matchstate.gametype == GAMETYPE_PRACTICE && igpracticechosen == 0) {
            igopenmenu(1);
            return RUNMODE_MENU;
        }
        if (replaymode == REPLAYMODE_ACTIONDUE) {
            pacer.modeaftertransition = RUNMODE_REPLAY;
            frame().startfadein(startactionreplay, 0);
            return RUNMODE_TRANSITION;
        }
        return RUNMODE_PLAY;
    case RUNMODE_MENU:
        if (show().getreplaystate() == 2 && replaymode == REPLAYMODE_SAVEDVIEW)
            pacer.stopstate = STOPSTATE_QUIT;
        return RUNMODE_MENU;
    case RUNMODE_REPLAY:
        if (show().getreplaystate() == 1 || calls->getlinkselectioncode() == 1) {
            if (replaymode == REPLAYMODE_ACTIONDUE) {
                pacer.modeaftertransition = RUNMODE_PLAY;
                frame().startfadein(endactionreplay, 0);
                return RUNMODE_TRANSITION;
            }
            return RUNMODE_MENU;
        }
        return RUNMODE_REPLAY;
    case RUNMODE_TRANSITION:
        if (pacer.modeaftertransition >= 0 && pacer.transitiondone) {
            const int32_t next = pacer.modeaftertransition;
            pacer.modeaftertransition = -1;
            pacer.transitiondone = 0;
            frame().startdelayedfade(5, 7);
            return next;
        }
        return RUNMODE_TRANSITION;
    case RUNMODE_LIMITED:
        if (pacer.stepcount == pacer.limitendstep)
            mode = RUNMODE_HOLD;
        if (replaymode == REPLAYMODE_ACTIONDUE) {
            pacer.modeaftertransition = RUNMODE_REPLAY;
            startactionreplay();
            return RUNMODE_TRANSITION;
        }
        return mode;
    case RUNMODE_HOLD:
        return pacer.stepcount == pacer.holdendstep ? pacer.savedrunmode : RUNMODE_HOLD;
    default:
        return mode;
    }
}

int matchhotkeys()
{
    const int32_t local = calls->getlocallinkselection();
    const uint32_t now = calls->ticks();
    if (local != 0 && tickreached(now, pacer.hotkeyholdoff) && !igismenupending()) {
        localselection(local);
        pacer.hotkeyholdoff = now + 30;
    }
    const int32_t stop = scannedstop(calls->getlinkselectioncode());
    if (stop == 0)
        return 0;
    if (stop < 0)
        igopenmenu(1);
    else
        igopenmenuforced(stop);
    calls->takemenuowner();
    // A stop opened during the line-up's scene (the request of a period's
    // start) skips the rest of the scene.
    if (matchstate.restartkind == 12 && aiscenecode() == 16)
        aisetfastmode(2);
    return 1;
}

void runmatchcut()
{
    if (!pacer.cutrequested || pacer.cutbusy || pacer.runmode != RUNMODE_PLAY) {
        pacer.cutrequested = 0;
        return;
    }
    pacer.cutbusy = 1;
    show().selectmatchtarget();
    show().clearviewborders();
    frame().runtransition(0);
    nullwindow();
    // Ten frames of play run behind the cut. A link that goes quiet for its
    // whole time-out is dead and its ticks will never come: stop waiting.
    const uint32_t start = calls->getlinkticks();
    uint32_t lastframe = calls->ticks();
    while (calls->getlinkticks() - start < 30) {
        runsystemtasks();
        // Unpaced, no timer makes the frames due: the cut makes its own,
        // rather than waiting the whole time-out for frames that never come.
        if (fastpacing.load() && !linked())
            calls->sendlinkcontrols();
        if (calls->receivelinkcontrols()) {
            matchstep(stepdt());
            lastframe = calls->ticks();
        } else if (calls->ticks() - lastframe >= MATCH_LINKTIMEOUT) {
            break;
        }
    }
    show().resetballtrail();
    if (calls->getreplaymode() == REPLAYMODE_ACTIONDUE) {
        if (pacer.runmode != RUNMODE_TRANSITION) {
            pacer.modeaftertransition = RUNMODE_REPLAY;
            startactionreplay();
            pacer.runmode = RUNMODE_TRANSITION;
        }
    } else {
        frame().startdelayedfade(1, 7);
        setmatchplaylimit(0, 2);
    }
    getmatchticks(0);
    pacer.frameticks = 0;
    pacer.cutbusy = 0;
    pacer.cutrequested = 0;
}

void pausematch()
{
    pacer.runmode = RUNMODE_MENU;
    if (getlinkphase() == 1)
        changelinkphase(0);
}

void resumematch()
{
    pacer.runmode = RUNMODE_PLAY;
    changelinkphase(1);
}

void quitmatch()
{
    pacer.stopstate = STOPSTATE_QUIT;
}

void finishmatch()
{
    pacer.stopstate = STOPSTATE_MATCHOVER;
}

void restartmatch()
{
    pacer.stopstate = STOPSTATE_RESTART;
}

int ismatchstopping()
{
    return pacer.stopstate != STOPSTATE_RUNNING;
}

int ismatchquit()
{
    return pacer.stopstate == STOPSTATE_QUIT;
}

int ismatchinreplay()
{
    return pacer.runmode == RUNMODE_REPLAY;
}

uint32_t getmatchstepcount()
{
    return pacer.stepcount;
}

uint32_t getmatchticks(int32_t counter)
{
    if (counter < 0 || counter > 4)
        return 0;
    const uint32_t now = calls->ticks();
    const uint32_t since = now - pacer.tickmarks[counter];
    pacer.tickmarks[counter] = now;
    return since;
}

void resetmatchticks()
{
    getmatchticks(0);
    pacer.frameticks = 0;
}

void setmatchplaylimit(uint32_t playsteps, uint32_t holdsteps)
{
    pacer.limitendstep = pacer.stepcount + playsteps;
    pacer.holdendstep = pacer.limitendstep + holdsteps;
    pacer.savedrunmode = pacer.runmode;
    pacer.runmode = playsteps != 0 ? RUNMODE_LIMITED : RUNMODE_HOLD;
}

void addmatchkeyevents()
{
    for (int id : {36, 33, 12, 48})
        aiaddeventhandler(id, requestmatchcut);
}

void requestmatchcut(int)
{
    pacer.cutrequested = 1;
}

void startactionreplay()
{
    show().cmtsayreplay();
    frame().savecamerastate();
    frame().setcameraview(0);
    show().setreplayrunning(1);
    show().startreplay();
    show().resetballtrail();
    pacer.transitiondone = 1;
}

void endactionreplay()
{
    show().setreplaymode(REPLAYMODE_LIVE);
    show().setreplayrunning(0);
    show().stopreplay();
    frame().restorecamerastate();
    pacer.transitiondone = 1;
}
