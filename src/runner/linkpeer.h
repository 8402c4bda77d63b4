// The link peer: one of two machines playing a linked headless match over a
// cable, for tests. The host opens the cable on its COM port's device and
// the other machine joins; they start link play, swap their players' names,
// and the host sends the match's seed. Each machine's keyboard takes slot 0
// and a side (the host's the left), and keys drawn from the seed and the
// machine's number are pressed on it; every part runs through the match
// loop on the real timer, with nothing drawn or heard, each machine taking
// the input of both from the link's frames. After the whistle the machines
// meet at a barrier and each gives the match's last line; both lines, and
// their traces, are the same when the link kept them in step. At a time
// scale every time runs that many times as fast but the dead-link time-out,
// which keeps its real length.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>

#include "runner/matchsim.h"

struct LinkPeerOptions {
    std::string com;              // the device the cable is on
    int host = -1;                // 1 host, 0 join
    uint32_t seed = 0;            // the host's
    uint32_t halflength = 1;      // minutes
    int64_t phaseat = -1;         // after this step both go to phase 0 and back; -1 never
    std::string installdir = "build/game";
    MatchKitMaker makekit = nullptr;
    std::FILE* trace = nullptr;   // the runner's step trace
    std::FILE* log = nullptr;     // what the peer does, a line a stage
};

enum : int {
    LINKPEER_DONE = 0,
    LINKPEER_BADINPUT = 1,
    LINKPEER_LINKFAILED = 3,   // the link did not open, or was lost
    LINKPEER_OUTOFSTEP = 4,
};

// The command line: --com PATH (--host --seed N | --join) --half M
// [--trace FILE] [--phase-at STEP] [--game DIR]; false with the reason.
bool parselinkpeerargs(int argc, char** argv, LinkPeerOptions* options, std::string* tracepath,
                       std::string* error);

struct LinkPeerResult {
    std::string line;        // the last line, or what ended the run
    uint32_t refusals = 0;   // wire input the link refused
    std::string refusalkinds;
};

// Plays the linked match; the memory arena and threads must be up.
int runlinkpeer(const LinkPeerOptions& options, LinkPeerResult* result);
