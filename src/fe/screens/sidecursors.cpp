// Stand-in of the side cursors (see shell/placeholders.h): no controller
// ever stands on a side; a test may say how many do, and sees the resets.
#include "fe/screens/sidecursors.h"

#include "fe/screens/pending_screens.h"

namespace {
int resets;
int standing[3];
}

void initsidecursors() {}
void freesidecursors() {}

void resetsidecursors()
{
    resets++;
}

int countsidecursors(int mask)
{
    int n = 0;
    if (mask & 1)
        n += standing[1];
    if (mask & 2)
        n += standing[2];
    return n;
}

int getsidecursorresets()
{
    return resets;
}

void setsidecursorsfortests(int left, int right)
{
    standing[1] = left;
    standing[2] = right;
    resets = 0;
}
