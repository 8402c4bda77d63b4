// Stand-in: Controllers and the set-piece aim (see pending.h).
#include "match/pending.h"

// Notes the controller calls and reads no device. The only stick input a caller can get is
// pendingstick, copied out whole whichever record is asked about. An input hook is stored but not
// called here.
void aiinitcontrollers()
{
    notepending("aiinitcontrollers", 0);
}

void aiupdatecomputerflag(int team)
{
    notepending("aiupdatecomputerflag", static_cast<int32_t>(team));
}

void aicontrollerinput()
{
    notepending("aicontrollerinput", 0);
}

void aiupdateaimcursor()
{
    notepending("aiupdateaimcursor", 0);
}

void aiclearcontrolstate(ControllerRecord* record)
{
    // Only the button changes and edge words are wiped; the record's other fields keep their
    // values.
    record->newbuttons = record->releasedbuttons = 0;
    record->edgewords[0] = record->edgewords[1] = 0;
    notepending("aiclearcontrolstate", 0);
}

// Kept for the controller input, which will read each slot's word through it.
MatchInputHook pendinginputhook = nullptr;

void aisetinputhook(MatchInputHook hook)
{
    // A later hook replaces the earlier one.
    pendinginputhook = hook;
    notepending("aisetinputhook", 0);
}

void aisetanaloghook(void*, void*)
{
    notepending("aisetanaloghook", 0);
}

void aireattachcontrollers(int team)
{
    notepending("aireattachcontrollers", static_cast<int32_t>(team));
}

ControlStick pendingstick = {};

void aigetcontrolstick(const ControllerRecord* record, ControlStick* out)
{
    (void)record;
    *out = pendingstick;
}
