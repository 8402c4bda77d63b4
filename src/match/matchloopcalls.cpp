// The match loop's default services: the link layer's own functions, the
// timer's tick counter and the controls' scan; and the tables the
// presentation registers (the frame, the replay viewer, the cameras, the
// match sound), which do nothing until it has. Kept apart from the loop
// because the shell's declarations of them bring a game-type constant that
// the engine's game types also define.
#include "match/matchloop.h"
#include "link/netlink.h"
#include "link/linkcalls.h"
#include "link/linkplay.h"
#include "link/netstatus.h"
#include "match/matchstate.h"
#include "shell/controllers.h"
#include "lib/core/timer.h"

namespace {

uint32_t timerclock()
{
    return timerticks.load(std::memory_order_relaxed);
}

int replaymode()
{
    return matchpresentcalls().getreplaymode();
}

// The side of the match's turn: that of the turn player's team, or the
// other when he is also the second turn player. 0 when there is none.
int turnside()
{
    const PlayerContext* turn = matchstate.currentplayer;
    if (!turn || !turn->team)
        return 0;
    const int team = turn->team == &matchstate.teams[1] ? 1 : 0;
    const int side = team + 1;
    return turn == matchstate.selectedplayer ? 3 - side : side;
}

// A pause (code 1) during match play is taken from this machine only when
// it does not cut short a replay that another side is watching.
int pausetaken(int machine)
{
    if (!ismatchinreplay())
        return !((matchstate.flags & 0x40) && linkcalls().countactivecursors() > 0);
    if (linkcalls().countactivecursors() == 0)
        return 1;
    const int side = turnside();
    if (side == 0 || linkcalls().countsidecursors(side == 1 ? 8 : 4) == 0)
        return 1;
    const int own = linkcalls().getownerside(machine);
    return own == 0 || own == side;
}

// Link play asks the match whether it takes a pause (link/linkcalls.h).
[[maybe_unused]] const int wiredlink = (setlinkcalls({.pausetaken = pausetaken}), 0);

constexpr MatchLoopCalls defaults = {
    getnetsession, checknetbacklog, sendlinkcontrols, receivelinkcontrols,
    getlinkticks,  [](int popup) { checknetlink(popup); },    replaymode,       timerclock, anycontrolpressed,
    getlocallinkselection, getlinkselectioncode, takemenuowner, syncnetmachines, setnetframestamp,
};

// Without a presentation: no frame, a fade ends at once, no camera views.
constexpr MatchFrameCalls noframe = {
    [] {},
    [](FrameCallback callback, int32_t) {
        if (callback)
            callback();
    },
    [](int32_t, int32_t) {},
    [](int32_t) {},
    [](int32_t, int) {},
    [](int32_t) { return 0; },
    [] { return 0; },
    [] {},
    [] {},
};

// Without a presentation: a live match without a replay, nothing to show
// or hear.
constexpr MatchPresentCalls nopresent = {
    [] { return int(REPLAYMODE_LIVE); },
    [](int32_t) {},
    [] { return int32_t(0); },
    [] { return int32_t(0); },
    [](int32_t) {},
    [] {},
    [](int32_t) { return 0; },
    [] {},
    [] { return uint32_t(0); },
    [] {},
    []() -> CameraRecord* { return nullptr; },
    [](CameraRecord*) { return int32_t(0); },
    [](int32_t) {},
    [] {},
    [] { return 0; },
    [] {},
    [](int32_t) {},
    [] {},
    [] {},
    [] {},
    [] {},
    [] {},
};

const MatchFrameCalls* framedefaults = &noframe;
const MatchPresentCalls* presentcalls = &nopresent;

}

const MatchLoopCalls& defaultmatchloopcalls()
{
    return defaults;
}

const MatchFrameCalls& defaultmatchframecalls()
{
    return *framedefaults;
}

const MatchPresentCalls& matchpresentcalls()
{
    return *presentcalls;
}

void registermatchpresentation(const MatchFrameCalls* frame, const MatchPresentCalls* present)
{
    framedefaults = frame ? frame : &noframe;
    presentcalls = present ? present : &nopresent;
}
