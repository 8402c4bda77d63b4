// The classic matches screen's count of unlocked matches.
#pragma once

// n clamped to 1..8.
void setclassiccount(int n);
// The classic match just played (1..8), 0 for none.
int getplayedclassic();
