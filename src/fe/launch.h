// The match set-up a launch screen fills before the run loop plays the match.
#pragma once
#include <cstdint>

// The two teams' set-up records from the database and the set-up words for
// the game type and half length (the demo match's options). 0, with the
// set-up left as it was, when the database lacks either team.
int fillmatchsetup(int32_t gametype, int32_t halflength, int firstteam, int secondteam);
