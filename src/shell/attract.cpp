// Stand-in of the attract mode and title screens (see shell/placeholders.h):
// there is no legal picture to show and no demo match to set up.
#include "shell/placeholders.h"

void showlegalscreen()
{
}

int runattractmode()
{
    return 1;
}
