// Stand-in of the match player (see shell/placeholders.h): there is no match
// to play yet.
#include "shell/placeholders.h"

int playmatch()
{
    return 0;
}
