/*
 * Holds the one table of functions through which the link layer calls the code above it. It starts
 * with defaults that do little or nothing, so an entry can be called without a null check.
 * setlinkcalls lays a partial table over it, and linkcalls returns a reference to the table
 * itself, so later registrations show through references already held.
 */
#include "link/linkcalls.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "link/net/lobby.h"

namespace {

// Without the front end, the lobby's own name record.
char* defaultplayername(char* buffer)
{
    uint8_t record[NETNAMERECORD_BYTES] = {};
    getnetnamerecord(record);
    record[NETPLAYERNAME_BYTES - 1] = 0;
    // The name ends inside its field: the record's end was cut just above.
    const char* name = record[0] ? reinterpret_cast<const char*>(record) : "Player";
    // At most 51 characters are copied, so the terminator lands at index 51 at the latest, the
    // last byte of the caller's 52.
    const size_t length = std::min(std::strlen(name), size_t(NETPLAYERNAME_BYTES - 1));
    std::memcpy(buffer, name, length);
    buffer[length] = 0;
    return buffer;
}

// Entries are matched to LinkCalls by position, so their order has to follow the fields there; two
// neighbours of one type could be swapped without a compile error. constinit has the table filled
// before any dynamic initialiser runs, so a registration made from one is not overwritten.
constinit LinkCalls calls = {
    [] {},
    [] {},
    [](int32_t, LinkControls*) {},
    [](int) { return 1; },
    [](int) {},
    [] { return 0; },
    [](int, int) {},
    [](void*, void (*)(void*), void (*)(void*)) {},
    [] {},
    [](const char*) {},
    [] { return 0; },
    [] { return 1; },
    [] {},
    [] {},
    [](int) {},
    [] {},
    [] {},
    [](int) {},
    [](int) { return 0; },
    [] {},
    [](int, int) {},
    [] {},
    [] { return ""; },
    [](int) { return ""; },
    [] { return 0; },
    [](const char*) {},
    [] { return 16; },
    [] { return 0; },
    [](int32_t, SideCursorRef*) { return 0; },
    [] { return 0; },
    [](int) { return 0; },
    [](int) { return 0; },
    [](int) {},
    defaultplayername,
};

// A null leaves the slot alone, which keeps it callable but also means a null cannot bring a
// default back.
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

// A field added to LinkCalls needs its own line here, or registering it has no effect.
void setlinkcalls(const LinkCalls& part)
{
    take(calls.entersyssection, part.entersyssection);
    take(calls.leavesyssection, part.leavesyssection);
    take(calls.readcontrols, part.readcontrols);
    take(calls.pausetaken, part.pausetaken);
    take(calls.playfesfx, part.playfesfx);
    take(calls.ismessageshowing, part.ismessageshowing);
    take(calls.showmessage, part.showmessage);
    take(calls.setmessagecallbacks, part.setmessagecallbacks);
    take(calls.closemessage, part.closemessage);
    take(calls.gotoscreen, part.gotoscreen);
    take(calls.getscreenmode, part.getscreenmode);
    take(calls.getfemode, part.getfemode);
    take(calls.clearchatbox, part.clearchatbox);
    take(calls.resetsidecursors, part.resetsidecursors);
    take(calls.readslotheaders, part.readslotheaders);
    take(calls.loadoptions, part.loadoptions);
    take(calls.restoreprogressbytes, part.restoreprogressbytes);
    take(calls.loaduserdbfiles, part.loaduserdbfiles);
    take(calls.openstop, part.openstop);
    take(calls.closestop, part.closestop);
    take(calls.fademusic, part.fademusic);
    take(calls.syncnetfrontend, part.syncnetfrontend);
    take(calls.getaiversion, part.getaiversion);
    take(calls.getlangstring, part.getlangstring);
    take(calls.loadwaitpicture, part.loadwaitpicture);
    take(calls.drawwaitpicture, part.drawwaitpicture);
    take(calls.displaybits, part.displaybits);
    take(calls.insessionroom, part.insessionroom);
    take(calls.findsidecursor, part.findsidecursor);
    take(calls.countactivecursors, part.countactivecursors);
    take(calls.countsidecursors, part.countsidecursors);
    take(calls.getownerside, part.getownerside);
    take(calls.releaseownercursors, part.releaseownercursors);
    take(calls.getnetplayername, part.getnetplayername);
}
