// Stand-in of the game type (see shell/placeholders.h). The half length is
// the options' (fe/options.cpp, applymatchday).
#include "shell/placeholders.h"

GameType gametype;
