/*
 * Alternates stays in the front end with matches until the run state asks to quit. The outer loop
 * runs one stay, then reads the run state it ended with: a match or saved replay is played and the
 * loop goes round, a quit returns. Whether a stay opens with the attract mode depends on the
 * result and game type the last match left behind. Calls to other modules go through one table of
 * function pointers, which a test can swap.
 */
#include "app/runloop.h"

#include "db/database.h"
#include "app/attract.h"
#include "fe/screens/compsetup.h"
#include "match/matchstate.h"
#include "fe/engine/feentry.h"
#include "fe/engine/screens.h"
#include "fe/gametype.h"
#include "fe/options.h"
#include "link/linkplay.h"
#include "link/netlink.h"
#include "link/netstatus.h"
#include "shell/fecalls.h"
#include "audio/audio.h"
#include "present/display.h"
#include "present/playmatch.h"
#include "present/replayctl.h"
#include "lib/core/timer.h"


namespace {

constexpr int FRONTEND_BETWEEN_MATCHES = 1;
constexpr int AUDIO_MUSIC = 4;

uint32_t tickcounter()
{
    return timerticks.load(std::memory_order_relaxed);
}

int32_t currentgametype()
{
    return gametype;
}

uint8_t* liveoptionbytes()
{
    return getliveoptions()->bytes;
}

// Filled by position, so the order must follow the fields of RunLoopCalls; two entries of the same
// signature swapped by mistake would still compile.
const RunLoopCalls defaults = {
    enterfrontend, runattractmode, reenterfrontend, dispatchfeinput, tickscreens, drawfrontend,
    leavefrontend, [] { setupfixedfriendly(); },
    liveoptionbytes, snapshotoptions, restoreoptions, applyoptions, currentgametype,
    audstartmusic, audstartplaylist, audsetvolume, audservice,
    getnetsession, getlinktype, getmenuowner, getlocalmachine, checkownerthrottle, checknetthrottle,
    sendlinkcontrols, receivelinkcontrols, netvaluespending, [](int popup) { checknetlink(popup); },
    getreplaymode, playmatch,
    dbopenfiles, dbclosefiles,
    tickcounter,
};

const RunLoopCalls* calls = &defaults;

int firststay = 1;
int lastmatchresult;
uint32_t nextpoll;

// True once the counter has passed the tick. Compared as a distance, so that
// the spacing holds across the counter's wrap.
bool tickpassed(uint32_t now, uint32_t tick)
{
    // With now 2 and tick 0xFFFFFFFE the distance is 4, so the tick has passed, where a plain
    // comparison would say no. An equal tick has not passed yet.
    return static_cast<int32_t>(now - tick) > 0;
}

}

const RunLoopCalls& defaultrunloopcalls()
{
    return defaults;
}

void setrunloopcalls(const RunLoopCalls* replacement)
{
    // Only the pointer is kept, so a replacement table must outlive its use.
    calls = replacement ? replacement : &defaults;
    firststay = 1;
    lastmatchresult = 0;
    nextpoll = 0;
    runstate = RUNSTATE_STAY;
}

void runfrontendloop()
{
    runstate = RUNSTATE_STAY;
    for (;;) {
        runfesession();
        if (runstate == RUNSTATE_MATCH) {
            // Reset before the match, so that a quit set while it plays survives to the check
            // below.
            runstate = RUNSTATE_STAY;
            if (calls->getreplaymode() == REPLAYMODE_SAVED) {
                calls->snapshotoptions();
                playsavedreplay();
            } else {
                // The attract mode took the demo match's snapshot itself.
                if (calls->gametype() != GAMETYPE_DEMO)
                    calls->snapshotoptions();
                lastmatchresult = calls->playmatch();
                if (calls->gametype() == GAMETYPE_DEMO) {
                    calls->restoreoptions();
                    calls->applyoptions();
                    calls->liveoptions()[OPTIONS_CHEATS] = 0;
                }
            }
        }
        if (runstate == RUNSTATE_QUIT)
            return;
    }
}

void runfesession()
{
    calls->enterfrontend(FRONTEND_BETWEEN_MATCHES);

    // A demo match that ran out (not quit) brings the attract mode back.
    const bool attract = firststay || (calls->gametype() == GAMETYPE_DEMO && lastmatchresult == 0);
    // A 0 from the attract mode skips the menu music, the options restore and reenterfrontend.
    const bool demoset = attract && calls->runattractmode() == 0;
    if (!demoset) {
        const uint8_t* options = calls->liveoptions();
        calls->audstartmusic();
        if (options[OPTIONS_MUSICMUTE] == 0)
            calls->audstartplaylist();
        if (!firststay) {
            calls->restoreoptions();
            options = calls->liveoptions();
            // Mute becomes volume 0 here, because the playlist below is started either way.
            const int volume = options[OPTIONS_MUSICMUTE] ? 0 : static_cast<int8_t>(options[OPTIONS_MUSICVOLUME]);
            calls->audsetvolume(AUDIO_MUSIC, volume);
            calls->audstartmusic();
            calls->audstartplaylist();
            calls->applyoptions();
        }
        calls->reenterfrontend();
    }

    // The first poll of a stay is due at once, whatever the counter reads.
    firststay = 0;
    nextpoll = calls->ticks() - 1;
    while (runstate == RUNSTATE_STAY) {
        const uint32_t now = calls->ticks();
        if (tickpassed(now, nextpoll)) {
            // The throttle holds back sending only; receiving goes on below.
            if (checklinkthrottle() == 0)
                calls->sendlinkcontrols();
            // Drains everything that waits, one input dispatch and screen tick a round, without
            // looking at the run state in between.
            while (calls->receivelinkcontrols() || calls->netvaluespending()) {
                calls->dispatchfeinput();
                calls->tickscreens();
            }
            // Counted from the end of the drain: finished at tick 100, this gives 103, and the
            // next poll comes at 104 or later.
            nextpoll = calls->ticks() + RUNLOOP_POLLSPACING;
        }
        calls->checknetlink(0);
        calls->audservice();
        calls->drawfrontend();
    }
    calls->leavefrontend();
}

int checklinkthrottle()
{
    if (calls->getnetsession() && calls->getlinktype() != 3 && calls->getmenuowner() == calls->getlocalmachine())
        return calls->checkownerthrottle();
    return calls->checknetthrottle();
}

void playsavedreplay()
{
    // The database is open only while the friendly is set up, and closed before play starts.
    calls->dbopenfiles(calls->liveoptions()[OPTIONS_LANGUAGE]);
    calls->setupfixedfriendly();
    calls->dbclosefiles();
    calls->playmatch();
}
