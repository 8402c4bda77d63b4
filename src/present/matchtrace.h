// The trace of the matches a run plays (VAROVM_MATCHTRACE=FILE): each
// match starts with the runner's command line that replays it ("matchsim
// --seed N ..."), then the runner's per-step and event lines, and ends with
// its last line ("score H-A steps N hash X"), so that a match played on
// screen can be compared line by line with the runner's.
#pragma once
#include <cstdint>
#include <cstdio>

// A match's engine was set up and is about to start with the seed (after
// aiinitmatch, before aistartmatch): its first line, and the trace's
// watchers on the step and the events. Nothing without a trace.
void beginmatchtrace(uint32_t seed);
// The same match started again (a restart) with a new seed: the old one's
// last line, then the new one's first.
void restartmatchtrace(uint32_t seed);
// The match is over: its last line, the watchers off.
void endmatchtrace();
// The file the trace goes to in place of the environment's (null: none):
// for tests, which keep it open.
void setmatchtracefile(std::FILE* file);
// The hash after the last step traced, and the steps.
uint64_t getmatchtracehash();
uint32_t getmatchtracesteps();
