// Stand-in of the game type and the half length (see shell/placeholders.h).
#include "shell/placeholders.h"

GameType gametype;
int32_t halflength;
