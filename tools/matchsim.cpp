// matchsim: plays a whole match headless and prints one line per part and
// the last line "score H-A steps N hash H".
//
//   matchsim --seed N --type T --half M [--pitch P] [--venue V] [--weather W]
//            [--rules W,...] [--teams A,B] [--level L] [--trace FILE]
//            [--commentary FILE] [--game DIR]
//
// T is the game type, M the half length in minutes, P the pitch size 0..5
// (default 2), V the venue 0..13 (default 4), L the computer sides' skill
// level 0..2 (default: the database's), DIR the install tree (default
// build/game; a file of the data kit or a scene script the tree lacks is
// made from the sources in memory). Status 0 when the match ran to its end, 1 for bad arguments or
// a data file that cannot be read, 2 when the watchdog stopped a part. With
// --commentary the commentary engine runs with recording hooks and FILE gets
// one line per call it makes; the match and its hash stay the same.
#include <cstdio>
#include <string>

#include "lib/core/memory.h"
#include "lib/core/threads.h"
#include "runner/matchsim.h"
#include "matchkit.h"

namespace {

// The kit as the generators write it, from the sources the program was
// built from.
bool makekit(const char* name, std::vector<uint8_t>& out)
{
    return makematchkitfile(VAROVM_MATCH_SOURCE, name, out);
}

}  // namespace

int main(int argc, char** argv)
{
    MatchSimOptions options;
    options.makekit = makekit;
    std::string tracepath, error;
    if (!parsematchsimargs(argc, argv, &options, &tracepath, &error)) {
        std::fprintf(stderr, "matchsim: %s\n", error.c_str());
        std::fprintf(stderr,
                     "usage: matchsim --seed N --type T --half M [--pitch P] [--venue V] [--weather W] "
                     "[--rules W,...] [--teams A,B] [--level L] [--trace FILE] [--commentary FILE] [--game DIR]\n");
        return MATCHSIM_BADINPUT;
    }
    std::FILE* trace = nullptr;
    if (!tracepath.empty()) {
        trace = std::fopen(tracepath.c_str(), "w");
        if (!trace) {
            std::fprintf(stderr, "matchsim: cannot write %s\n", tracepath.c_str());
            return MATCHSIM_BADINPUT;
        }
        options.trace = trace;
    }
    std::FILE* commentary = nullptr;
    if (!options.commentarypath.empty()) {
        commentary = std::fopen(options.commentarypath.c_str(), "w");
        if (!commentary) {
            std::fprintf(stderr, "matchsim: cannot write %s\n", options.commentarypath.c_str());
            if (trace)
                std::fclose(trace);
            return MATCHSIM_BADINPUT;
        }
        options.commentary = commentary;
    }
    initthreads();
    if (!initmemory(STARTUP_ARENA_SIZE)) {
        std::fprintf(stderr, "matchsim: no memory\n");
        return MATCHSIM_BADINPUT;
    }
    MatchSimResult result;
    const int status = runmatchsim(options, &result);
    if (trace && std::fclose(trace) != 0) {
        std::fprintf(stderr, "matchsim: cannot write %s\n", tracepath.c_str());
        return MATCHSIM_BADINPUT;
    }
    if (commentary && std::fclose(commentary) != 0) {
        std::fprintf(stderr, "matchsim: cannot write %s\n", options.commentarypath.c_str());
        return MATCHSIM_BADINPUT;
    }
    if (status == MATCHSIM_BADINPUT) {
        std::fprintf(stderr, "matchsim: %s\n", result.message.c_str());
        return status;
    }
    for (const MatchSimPart& part : result.parts)
        std::printf("%s\n", matchsimpartline(part).c_str());
    std::fflush(stdout);
    if (status != MATCHSIM_DONE)
        std::fprintf(stderr, "matchsim: %s\n", result.message.c_str());
    std::printf("%s\n", matchsimlastline(result).c_str());
    return status;
}
