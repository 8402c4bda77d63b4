// Stand-in of the display choice and the match player (see shell/placeholders.h):
// the software display is always chosen and there is no match to play yet.
#include "shell/placeholders.h"

int hardware3d;

int initdisplay()
{
    hardware3d = 0;
    return 0;
}

void closedisplay()
{
}

int getreplaymode()
{
    return 0;
}

int playmatch()
{
    return 0;
}
