// Stand-in of the game type (see shell/placeholders.h).
#include "shell/placeholders.h"

GameType gametype;
