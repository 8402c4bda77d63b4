// Recording hooks for the commentary engine: in place of the game's speech,
// effects and crowd, each call the engine makes is written as one line
// "TIME CALL VALUES" (TIME the match clock) to a file. Every row of the row
// table has CMT_RECORDVARIANTS variants, every other row none. Memory comes
// from the heap; the tuning files are read from a directory when one is
// given (exactly their sizes, else refused), else the built-in tables hold.
// The headless runner and the tests use it.
#pragma once
#include <cstdio>

constexpr int CMT_RECORDVARIANTS = 3;

// Installs the hooks; `out` may be null (nothing written). `tuningdir`
// null or empty: no tuning files.
void cmtstartrecording(std::FILE* out, const char* tuningdir);
// Puts the engine's defaults back.
void cmtstoprecording();
// Lines written since the start.
unsigned long cmtrecordedlines();
