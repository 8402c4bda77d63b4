// A scripted pitch for the player and team tests: both team blocks set up
// with 11 players each (place = position = list index, so player 0 is the
// keeper), everybody at a given spot, no ball holder, the ball at the centre.
#pragma once
#include <ostream>
#include <string>
#include <vector>
#include "match/matchstate.h"
#include "match/pending.h"
#include "match/playerctx.h"
#include "match/teamblock.h"

// Failures name the player, not his address.
inline void PrintTo(PlayerContext* p, std::ostream* os)
{
    if (!p)
        *os << "none";
    else
        *os << "player " << (p->team ? p->team->teamindex : -1) << "/" << p->index;
}

namespace teamfixture {

struct Call {
    std::string name;
    int32_t arg;
};
inline std::vector<Call> trace;
inline void record(const char* name, int32_t arg) { trace.push_back({name, arg}); }
inline int count(const char* name)
{
    int n = 0;
    for (const Call& c : trace)
        n += c.name == name;
    return n;
}

inline PlayerContext* player(int team, int i) { return matchstate.teams[team].players[i]; }

inline void place(PlayerContext* p, int32_t x, int32_t z)
{
    p->mover.x = x;
    p->mover.z = z;
    p->mover.target = {x, 0, z};
    p->mover.aim = &p->mover.target;
}

// Sets the ball and every player's toball vector toward it.
inline void setball(int32_t x, int32_t y, int32_t z)
{
    pendingball.position = {x, y, z};
    pendingball.reference = {x, 0, z};
    for (PlayerContext& p : matchstate.players) {
        const int32_t dx = x - p.mover.x, dz = z - p.mover.z;
        p.mover.toball = {teamdistance(dx, dz), dx, dz, calcheading(dx, dz)};
    }
}

inline void reset()
{
    matchstate = MatchState{};
    aicomputermanager(0) = aicomputermanager(1) = 0;
    matchstate.pitchsize = 2;
    aisetpitchsize(2);
    pendingball = {{0, 0, 0}, -1, {0, 0, 0}};
    pendingbarredplayer = nullptr;
    pendingtakeball = 0;
    pendingattackmode = 0;
    aiclearteamblocks();
    aiclearplayers();
    for (int t = 0; t < 2; t++) {
        MatchTeamBlock& b = matchstate.teams[t];
        b.onpitch = 11;
        b.side = t;
        for (int i = 0; i < 11; i++) {
            PlayerContext* p = b.players[i];
            p->team = &b;
            p->index = i;
            p->place = p->position = p->homeposition = i;
            p->line = p->homeline = i == 0 ? 0 : i == 1 ? 1 : i <= 6 ? 2 : i <= 11 ? 3 : 4;
            p->motion.mover = &p->mover;
            p->mover.channel = &p->motion;
            p->kickkind = -1;
            place(p, 0, 0);
        }
    }
    trace.clear();
    pendingtrace = record;
}

} // namespace teamfixture
