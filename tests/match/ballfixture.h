// A ball lab: the engine's state for a pitch of size 2 without players, the
// ball set up as at a match start (conditions, calibration, radius), and
// helpers to fly and step it.
#pragma once
#include <vector>
#include "match/ball.h"
#include "match/matchstate.h"
#include "match/calltrace.h"

namespace balllab {

constexpr int32_t ONE = FX_ONE;
constexpr int32_t F(double v) { return static_cast<int32_t>(v * 65536.0 + (v < 0 ? -0.5 : 0.5)); }

inline void resetball(uint32_t condition = 0)
{
    matchstate = MatchState{};
    matchstate.pitchsize = 2;
    aisetpitchsize(2);
    matchstate.restartkind = RESTART_INPLAY;
    matchstate.pitchcondition = condition;
    matchstate.simticks = 2;
    pendingtrace = nullptr;
    setgoalcollisionhook(nullptr);
    aiclearball();
    aiballmatchstart();
    const PitchVector centre = {0, 0, 0};
    aiplaceball(&centre, 0, 0);
}

// Puts the ball at a whole-unit point and starts a flight with a 16.16 velocity.
inline void fly(PitchVector at, PitchVector v, int32_t spin = 0, int32_t steps = -1)
{
    aiplaceball(&at, 0, 0);
    aiflightlaunch(&aiball.flight, v.x, v.y, v.z, spin, steps);
}

// One match update of two ticks, the match clock moving with it.
inline void step()
{
    matchstate.simticks = 2;
    matchstate.matchticks += 2;
    aiballupdate();
}

// One update of a single tick.
inline void tick()
{
    matchstate.simticks = 1;
    matchstate.matchticks += 1;
    aiballupdate();
}

// The flags of every entry the ball walks over the next n ticks.
inline std::vector<uint32_t> walk(int ticks)
{
    std::vector<uint32_t> flags;
    for (int i = 0; i < ticks; i++) {
        tick();
        flags.push_back(aiball.entryflags);
    }
    return flags;
}

inline bool still() { return aiball.velocity.x == 0 && aiball.velocity.y == 0 && aiball.velocity.z == 0; }

} // namespace balllab
