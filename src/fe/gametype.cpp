// The game type: one signed 32-bit value for the whole program; the main
// menu and the mode screens set it, the launch and the match read it. The
// half length is the options' (fe/options.cpp, applymatchday).
#include "fe/gametype.h"

GameType gametype;
