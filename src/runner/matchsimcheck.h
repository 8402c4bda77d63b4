// The match's invariants, checked after every step of a headless run when
// asked: the score agrees with the goal log, players and ball stay on the
// ground, every state is one the machine has, nobody is stuck in a state,
// and neither a stoppage nor a loose ball lasts too long. The bounds are
// ours, in pitch units and steps (30 a second).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

constexpr int32_t CHECK_SURROUND = 960;            // beyond the pitch a player may stand (20 yards)
constexpr int32_t CHECK_GROUNDHALFWIDTH = 4600;    // the venue's ground is 9200 x 11600
constexpr int32_t CHECK_GROUNDHALFLENGTH = 5800;
constexpr uint32_t CHECK_STATESTEPS = 1800;        // steps in one state (60 s)
constexpr uint32_t CHECK_STOPSTEPS = 900;          // steps of a stoppage (30 s)
constexpr uint32_t CHECK_LOOSESTEPS = 450;         // steps of a loose ball in play (15 s)

struct MatchSimFailure {
    uint32_t step = 0;
    std::string invariant;
};

// The runner's running counts at a step.
struct MatchCheckRuns {
    uint32_t stop = 0;      // steps out of play so far
    uint32_t loose = 0;     // steps in play with nobody holding the ball
    bool opening = false;   // the part's opening stoppage (not counted)
};

// Starts a run's checks: nothing reported, no state timed.
void matchcheckstart();
// After a step: checks the match state as it stands.
void matchcheckstep(uint32_t step, const MatchCheckRuns& runs);
// At a part's end: its longest stoppage and loose ball.
void matchcheckpart(uint32_t step, uint32_t longeststop, uint32_t longestloose);
// A broken invariant the runner found itself (the watchdog).
void matchcheckfail(uint32_t step, const std::string& invariant);
// What was broken, each invariant once, at the first step it broke.
const std::vector<MatchSimFailure>& matchcheckfailures();
