// Stand-in of the side cursors (see shell/placeholders.h): no controller
// stands on a side but those a test places through the links' stand-in
// (link/placeholders.h, whose countsidecursors the screens read); the resets
// are counted.
#include "fe/screens/sidecursors.h"

#include "fe/screens/pending_screens.h"
#include "link/placeholders.h"

namespace {
int resets;
}

void initsidecursors() {}
void freesidecursors() {}

void resetsidecursors()
{
    resets++;
}

int getsidecursorresets()
{
    return resets;
}

// Cursor 0 on the left and cursor 1 on the right, of the local machine.
void setsidecursorsfortests(int left, int right)
{
    setpendingcursor(0, 0, 0, left ? 1 : 0);
    setpendingcursor(1, 0, 1, right ? 2 : 0);
    resets = 0;
}
