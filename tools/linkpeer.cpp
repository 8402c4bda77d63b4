// linkpeer: one of several machines playing a linked headless match over a
// cable, a modem or the network.
//
//   linkpeer (--com PATH (--host --seed N | --join | --modem dial NUMBER
//            --seed N | --modem answer) | --net host --players N --seed N |
//            --net join) --half M [--trace FILE] [--phase-at STEP] [--game DIR]
//
// PATH is the device the cable or the modem is on (a linkrelay or modemsim
// end, say); the host (the one that dials, or announces the network game
// for N machines, itself counted) plays the left side and sends the seed N,
// the next machine plays the right side, further ones the left and the
// right by turns (two humans against one on three machines). The network
// goes through the IPX stand-in (VAROVM_IPXPORT, VAROVM_IPXRELAY); a joining
// machine waits up to 30 s for a game, the host as long for its players, and
// all as long again to meet. M is the half
// length in minutes; with --trace FILE the runner's step trace goes to FILE;
// with --phase-at all machines go to the menus' link phase and back after
// that step, as a pause does; DIR is the install tree (default build/game; a
// kit file it lacks is made from the sources in memory). The last line on
// stdout is "score H-A steps N hash X" (status 0), or "link failed: REASON"
// or "link lost at step N" (status 3), or "out of step at step N" (status
// 4); 1 for bad arguments. The refusals of wire input are counted on stderr.
// Times run at the time scale (VAROVM_TIMESCALE), but for the dead-link
// time-out (ten seconds) and the modem's time to answer, which keep their
// real length.
#include <cstdio>
#include <string>

#include "lib/core/memory.h"
#include "lib/core/threads.h"
#include "matchkit.h"
#include "os/clock.h"
#include "runner/linkpeer.h"

namespace {

bool makekit(const char* name, std::vector<uint8_t>& out)
{
    return makematchkitfile(VAROVM_MATCH_SOURCE, name, out);
}

}  // namespace

int main(int argc, char** argv)
{
    if (const char* scale = os::badtimescale()) {
        std::fprintf(stderr, "linkpeer: VAROVM_TIMESCALE=%s is not a time scale (a whole number 1..%d)\n", scale,
                     os::TIMESCALE_MAX);
        return LINKPEER_BADINPUT;
    }
    LinkPeerOptions options;
    options.makekit = makekit;
    std::string tracepath, error;
    if (!parselinkpeerargs(argc, argv, &options, &tracepath, &error)) {
        std::fprintf(stderr, "linkpeer: %s\n", error.c_str());
        std::fprintf(stderr, "usage: linkpeer (--com PATH (--host --seed N | --join | --modem dial NUMBER --seed N | "
                             "--modem answer) | --net host --players N --seed N | --net join) --half M "
                             "[--trace FILE] [--phase-at STEP] [--game DIR]\n");
        return LINKPEER_BADINPUT;
    }
    std::FILE* trace = nullptr;
    if (!tracepath.empty() && !(trace = std::fopen(tracepath.c_str(), "w"))) {
        std::fprintf(stderr, "linkpeer: cannot write %s\n", tracepath.c_str());
        return LINKPEER_BADINPUT;
    }
    options.trace = trace;
    options.log = stderr;
    initthreads();
    if (!initmemory(STARTUP_ARENA_SIZE)) {
        std::fprintf(stderr, "linkpeer: no memory\n");
        return LINKPEER_BADINPUT;
    }
    LinkPeerResult result;
    int status = runlinkpeer(options, &result);
    std::fprintf(stderr, "linkpeer: refusals %u%s%s\n", result.refusals, result.refusalkinds.empty() ? "" : ": ",
                 result.refusalkinds.c_str());
    if (trace && std::fclose(trace) != 0) {
        std::fprintf(stderr, "linkpeer: cannot write %s\n", tracepath.c_str());
        if (status == LINKPEER_DONE)
            status = LINKPEER_BADINPUT;
    }
    std::printf("%s\n", result.line.c_str());
    return status;
}
