// The match loop's default services: the link layer's and the replay
// viewer's own functions, the timer's tick counter and the controls' scan. Kept apart from the
// loop because the shell's declarations of them bring a game-type constant
// that the engine's game types also define.
#include "match/matchloop.h"
#include "match/pending.h"
#include "present/camera.h"
#include "present/matchframe.h"
#include "present/playmatch.h"
#include "present/replayctl.h"
#include "present/transitions.h"
#include "shell/controllers.h"
#include "shell/placeholders.h"
#include "lib/core/timer.h"

namespace {

uint32_t timerclock()
{
    return timerticks.load(std::memory_order_relaxed);
}

constexpr MatchLoopCalls defaults = {
    getnetsession, checknetbacklog, sendlinkcontrols, receivelinkcontrols,
    getlinkticks,  checknetlink,    getreplaymode,    timerclock, anycontrolpressed,
    getlocallinkselection, getlinkselectioncode, takemenuowner, syncnetmachines, setnetframestamp,
};

}

const MatchLoopCalls& defaultmatchloopcalls()
{
    return defaults;
}

namespace {
constexpr MatchFrameCalls framedefaults = {
    drawmatchframe, startfadein,   startdelayedfade, runtransition,     selectcameraview,
    setcameraview,  nextcameraview, savecamerastate, restorecamerastate,
};
}

const MatchFrameCalls& defaultmatchframecalls()
{
    return framedefaults;
}
