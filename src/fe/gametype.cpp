// The game type: one signed 32-bit value for the whole program; the main
// menu and the mode screens set it, the launch and the match read it.
#include "fe/gametype.h"

GameType gametype;
// Stand-in (see shell/placeholders.h): the half length the launch hands the
// match until the launch screen turns the options' choice into minutes.
int32_t halflength;
