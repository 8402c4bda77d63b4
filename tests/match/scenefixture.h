// What the scene and line-up tests share: a match started in the engine
// without data (players on the pitch, no formations or animations), and one
// scene command.
#pragma once
#include <cstdint>

#include "match/ball.h"
#include "match/engine.h"
#include "match/matchstate.h"
#include "db/competition.h"
#include "match/calltrace.h"
#include "match/scenefile.h"

namespace scenefixture {

inline void startmatch()
{
    matchstate = MatchState{};
    matchstate.halflength = 1;
    matchstate.pitchsize = 2;
    for (MatchTeamSetup& t : matchstate.teamsetup) {
        t = MatchTeamSetup{};
        t.level = 1;
        t.startingplayers = 11;
        t.squadplayers = 16;
    }
    aiclearball();
    pendingtrace = nullptr;
    aiinitmatch(nullptr, nullptr, nullptr, 32);
    aistartmatch(7);
}

inline SceneCommand cmd(int frame, int16_t kind, int x = 0, int y = 0, int z = 0, int value = 0)
{
    SceneCommand c;
    c.frame = uint16_t(frame);
    c.kind = kind;
    c.x = int16_t(x);
    c.y = int16_t(y);
    c.z = int16_t(z);
    c.value = int16_t(value);
    return c;
}

}  // namespace scenefixture
