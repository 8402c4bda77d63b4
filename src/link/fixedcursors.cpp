/*
 * Keeps a small fixed table of side cursors and answers the link layer's questions about them:
 * which cursor feeds a controller, how many stand on a side, where a machine's cursors stand.
 * setfixedcursor hands these lookups to the link call table and then fills an entry, so the links
 * do not see this table before its first call.
 */
#include "link/fixedcursors.h"

#include "link/linkcalls.h"

namespace {

constexpr int FIXEDCURSORS = 20;
SideCursorRef cursors[FIXEDCURSORS];
bool active[FIXEDCURSORS];

int findfixed(int32_t index, SideCursorRef* out)
{
    if (index < 0 || index >= FIXEDCURSORS || !active[index])
        return 0;
    *out = cursors[index];
    return 1;
}

int countactive()
{
    int n = 0;
    for (bool a : active)
        n += a;
    return n;
}

int countsides(int mask)
{
    int n = 0;
    for (int i = 0; i < FIXEDCURSORS; i++)
        if (active[i] && (((mask & 8) && cursors[i].side == 1) || ((mask & 4) && cursors[i].side == 2)))
            n++;
    return n;
}

int ownerside(int machine)
{
    int side = 0;
    for (int i = 0; i < FIXEDCURSORS; i++) {
        if (!active[i] || cursors[i].machine != machine)
            continue;
        // One cursor on side 1 and another on side 2 give 0, the same answer as no cursor.
        if (side && side != cursors[i].side)
            return 0;
        side = cursors[i].side;
    }
    return side;
}

void releaseowner(int machine)
{
    for (int i = 0; i < FIXEDCURSORS; i++)
        if (active[i] && cursors[i].machine == machine)
            active[i] = false;
}

}  // namespace

int fixedcursoractive(int32_t index)
{
    return index >= 0 && index < FIXEDCURSORS && active[index];
}

void setfixedcursor(int32_t index, int32_t machine, int32_t slot, int32_t side)
{
    // Registered ahead of the range check, so even an index of 20 puts the table in force.
    setlinkcalls({.findsidecursor = findfixed,
                  .countactivecursors = countactive,
                  .countsidecursors = countsides,
                  .getownerside = ownerside,
                  .releaseownercursors = releaseowner});
    if (index < 0 || index >= FIXEDCURSORS)
        return;
    cursors[index] = SideCursorRef{machine, slot, side};
    active[index] = side != 0;
}
