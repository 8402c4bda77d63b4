// The soak: many whole matches in one process, every (seed, type) pair with
// the invariants checked after every step. Per run it writes "seed S type T"
// and the runner's last line, a line "FAIL seed S type T step N: ..." for
// each broken invariant, and last "soak runs R failures F steps N".
#pragma once
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "runner/matchsim.h"

struct MatchSoakOptions {
    uint32_t firstseed = 0, lastseed = 0;
    std::vector<int32_t> types;
    uint32_t halflength = 1;
    int32_t pitchsize = 2;
    // What every run shares: the install tree, the kit maker, a test's eye.
    MatchSimOptions base;
};

struct MatchSoakTotals {
    uint32_t runs = 0;
    uint32_t failures = 0;
    uint64_t steps = 0;
    uint32_t subs = 0;   // substitutions made, both sides
    // What the runs asked of the data kit and did not find (matchsim.h).
    std::map<int32_t, uint32_t> missinganims, missingscenes;
};

// The command line: --seeds A-B --types T,T,... --half M [--pitch P]
// [--level L] [--game DIR]. 0 with a message naming the bad argument.
int parsematchsoakargs(int argc, const char* const* argv, MatchSoakOptions* options, std::string* error);

// Plays the soak, writing its lines to `out`. False when a run could not
// start (its data refused: the message is in `error`); the totals so far
// are kept.
bool runmatchsoak(const MatchSoakOptions& options, std::FILE* out, MatchSoakTotals* totals, std::string* error);
