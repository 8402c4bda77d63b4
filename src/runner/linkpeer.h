// The link peer: one of several machines playing a linked headless match,
// for tests. Over a cable the host opens its COM port's device and the other
// machine joins; over a modem (on a COM port's device too) the host dials
// and the other machine answers; over the network (the IPX stand-in) the
// host announces a game and waits for its players, who find and join it,
// and then starts it. They start link play, swap their players' names, and
// the host sends the match's seed and the number of machines. Each
// machine's keyboard takes slot 0, and keys drawn from the seed and the
// machine's number are pressed on it; the host's plays the left side, the
// next machine's the right, and further machines the left and the right by
// turns (three machines play two humans against one). Every part runs through the match loop on
// the real timer, with nothing drawn or heard, each machine taking the input
// of all from the link's frames. After the whistle the machines meet at a
// barrier and each gives the match's last line; the lines, and their traces,
// are the same when the link kept them in step. At a time scale every time
// runs that many times as fast but the dead-link time-out and the modem's
// time to answer, which keep their real length.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>

#include "runner/matchsim.h"

enum : int { LINKPEER_CABLE, LINKPEER_MODEM, LINKPEER_NET };

struct LinkPeerOptions {
    int link = LINKPEER_CABLE;
    std::string com;              // the device the cable or the modem is on
    int host = -1;                // 1 host (dials, announces), 0 join (answers, joins)
    int players = 2;              // the network host's machines, itself counted
    std::string number;           // the modem host's number to dial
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
    LINKPEER_LINKFAILED = 3,   // the link did not open (in time), or was lost
    LINKPEER_OUTOFSTEP = 4,
};

// The command line: (--com PATH (--host --seed N | --join | --modem dial
// NUMBER --seed N | --modem answer) | --net host --players N --seed N |
// --net join) --half M [--trace FILE] [--phase-at STEP] [--game DIR]; false
// with the reason.
bool parselinkpeerargs(int argc, char** argv, LinkPeerOptions* options, std::string* tracepath,
                       std::string* error);

struct LinkPeerResult {
    std::string line;        // the last line, or what ended the run
    uint32_t refusals = 0;   // wire input the link refused
    std::string refusalkinds;
};

// Plays the linked match; the memory arena and threads must be up.
int runlinkpeer(const LinkPeerOptions& options, LinkPeerResult* result);
