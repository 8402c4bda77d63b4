// Stand-ins of the modules the link layer calls before they exist (see
// link/placeholders.h).
#include <algorithm>
#include <cstring>

#include "link/placeholders.h"
#include "link/net/lobby.h"
#include "lib/net/connection.h"

namespace {
SideCursorRef cursors[20];
bool active[20];
}

const char* getnetplayername()
{
    thread_local char name[NETNAMERECORD_BYTES];
    getnetnamerecord(reinterpret_cast<uint8_t*>(name));
    name[50] = 0;
    return name[0] ? name : "Player";
}

const SideCursorRef* findsidecursor(int32_t index)
{
    return index >= 0 && index < 20 && active[index] ? &cursors[index] : nullptr;
}

void setpendingcursor(int32_t index, int32_t machine, int32_t slot, int32_t side)
{
    if (index < 0 || index >= 20)
        return;
    cursors[index] = SideCursorRef{machine, slot, side};
    active[index] = side != 0;
}

int countactivecursors()
{
    int n = 0;
    for (bool a : active)
        n += a;
    return n;
}

int countsidecursors(int mask)
{
    int n = 0;
    for (int i = 0; i < 20; i++)
        if (active[i] && (((mask & 8) && cursors[i].side == 1) || ((mask & 4) && cursors[i].side == 2)))
            n++;
    return n;
}

int getownerside(int machine)
{
    int side = 0;
    for (int i = 0; i < 20; i++) {
        if (!active[i] || cursors[i].machine != machine)
            continue;
        if (side && side != cursors[i].side)
            return 0;
        side = cursors[i].side;
    }
    return side;
}

void releaseownercursors(int machine)
{
    for (int i = 0; i < 20; i++)
        if (active[i] && cursors[i].machine == machine)
            active[i] = false;
}

