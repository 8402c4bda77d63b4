#include "link/linkcalls.h"

namespace {

constinit LinkCalls calls = {
    [] {},
    [] {},
    [](int32_t, LinkControls*) {},
    [](int) { return 1; },
    [](int) {},
    [] { return 0; },
    [] { return 0; },
};

template <class F>
void take(F& slot, F given)
{
    if (given)
        slot = given;
}

}

const LinkCalls& linkcalls()
{
    return calls;
}

void setlinkcalls(const LinkCalls& part)
{
    take(calls.entersyssection, part.entersyssection);
    take(calls.leavesyssection, part.leavesyssection);
    take(calls.readcontrols, part.readcontrols);
    take(calls.pausetaken, part.pausetaken);
    take(calls.playfesfx, part.playfesfx);
    take(calls.ismessageshowing, part.ismessageshowing);
    take(calls.insessionroom, part.insessionroom);
}
