// What the match just played leaves for the front end's competition state:
// its final score (side 0 the home side) and each set-up player's part in
// it. (The match's own records are read here only, so that the front end's
// game type and the match's do not meet in one file.)
#pragma once

struct TourPlayerResult;

void getplayedscore(int* home, int* away);
void getplayedresults(TourPlayerResult results[2][20]);
// Test hooks: the score and one player's goals as a match would leave them,
// and the match's records cleared.
void setplayedmatchfortests(int home, int away, int scorerside, int scorer, int goals);
