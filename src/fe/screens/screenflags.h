// Flags of later screens that the return from a match clears.
#pragma once

// The game-saved flag of the load and save screens.
void cleargamesaved();
// The table screen's first-entry flag.
void cleartablefirstentry();
