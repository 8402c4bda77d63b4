// Stand-ins, until the competition set-up and state arrive, of the two calls
// the classic matches screen makes of them (see pending_launch.cpp).
#pragma once

// The next match's two fixed teams (left, right).
void setfixedmatchteams(int leftteam, int rightteam);
// The classic match 0..7 the competition plays next.
void setclassicmatch(int number);
