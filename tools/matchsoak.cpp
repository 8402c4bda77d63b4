// matchsoak: plays every (seed, type) pair headless in one process with the
// match's invariants checked after every step.
//
//   matchsoak --seeds A-B --types T,T,... --half M [--pitch P] [--level L] [--game DIR]
//
// Per run "seed S type T score H-A steps N hash H", a line "FAIL seed S type
// T step N: <invariant>" for each broken invariant, and last "soak runs R
// failures F steps N". Status 0 when nothing broke, 1 for bad arguments or
// data that cannot be read, 2 when an invariant broke.
#include <cinttypes>
#include <cstdio>
#include <string>

#include "lib/core/memory.h"
#include "lib/core/threads.h"
#include "runner/matchsimsoak.h"
#include "matchkit.h"

namespace {

bool makekit(const char* name, std::vector<uint8_t>& out)
{
    return makematchkitfile(VAROVM_MATCH_SOURCE, name, out);
}

}  // namespace

int main(int argc, char** argv)
{
    MatchSoakOptions options;
    options.base.makekit = makekit;
    std::string error;
    if (!parsematchsoakargs(argc, argv, &options, &error)) {
        std::fprintf(stderr, "matchsoak: %s\n", error.c_str());
        std::fprintf(stderr, "usage: matchsoak --seeds A-B --types T,T,... --half M [--pitch P] [--level L] [--game DIR]\n");
        return 1;
    }
    initthreads();
    if (!initmemory(STARTUP_ARENA_SIZE)) {
        std::fprintf(stderr, "matchsoak: no memory\n");
        return 1;
    }
    MatchSoakTotals totals;
    const bool ran = runmatchsoak(options, stdout, &totals, &error);
    // What the matches asked of the data kit and did not find, before the
    // last line.
    for (const auto& [id, n] : totals.missinganims)
        std::printf("missing animation %d started %u times\n", int(id), unsigned(n));
    for (const auto& [code, n] : totals.missingscenes)
        std::printf("missing scene %d asked for %u times\n", int(code), unsigned(n));
    std::printf("soak runs %u failures %u steps %" PRIu64 "\n", unsigned(totals.runs), unsigned(totals.failures),
                totals.steps);
    if (!ran) {
        std::fprintf(stderr, "matchsoak: %s\n", error.c_str());
        return 1;
    }
    return totals.failures ? 2 : 0;
}
