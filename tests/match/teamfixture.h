// A scripted pitch for the player and team tests: both team blocks set up
// with 11 players each (place = position = list index = squad index, so
// player 0 is the keeper), everybody at a given spot, no ball holder, the ball at the centre
// (the real ball record, cleared, radius 5); a kit pose for the body test.
#pragma once
#include <ostream>
#include <string>
#include <vector>
#include "match/balltouch.h"
#include "match/matchstate.h"
#include "match/matchstats.h"
#include "match/calltrace.h"
#include "match/controllers.h"
#include "match/fixmath.h"
#include "match/strike.h"
#include "match/playerctx.h"
#include "match/referee.h"
#include "match/rules.h"
#include "match/shootout.h"
#include "match/teamblock.h"
#include "match/teamshape.h"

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
    aiball.position = {x, y, z};
    aiball.position16 = {x * FX_ONE, y * FX_ONE, z * FX_ONE};
    aiball.landingpoint = {x, 0, z};
    for (PlayerContext& p : matchstate.players) {
        const int32_t dx = x - p.mover.x, dz = z - p.mover.z;
        p.mover.toball = {teamdistance(dx, dz), dx, dz, calcheading(dx, dz)};
    }
}

// A standing figure, arms out to the sides, as the skeleton's 16 joints in
// whole units from the feet: pelvis, chest, neck, head; right arm (shoulder,
// elbow, hand); left arm; right leg (hip, knee, foot); left leg.
inline constexpr int32_t KITPOSE[MOTION_BONES][3] = {
    {0, 100, 0},   {0, 130, 0},   {0, 160, 0},  {0, 175, 0},  {20, 150, 0}, {20, 130, 0},
    {20, 110, 0},  {-20, 150, 0}, {-20, 130, 0}, {-20, 110, 0}, {10, 100, 0}, {10, 50, 0},
    {10, 0, 0},    {-10, 100, 0}, {-10, 50, 0}, {-10, 0, 0},
};

// The kit figure standing where the player stands.
inline int kitskeleton(const PlayerContext* p, BoneMatrix* bones)
{
    for (int i = 0; i < MOTION_BONES; i++)
        bones[i] = {{{{FX_ONE, 0, 0}, {0, FX_ONE, 0}, {0, 0, FX_ONE}}},
                    {(p->mover.x + KITPOSE[i][0]) * FX_ONE, (p->mover.y + KITPOSE[i][1]) * FX_ONE,
                     (p->mover.z + KITPOSE[i][2]) * FX_ONE}};
    return 1;
}

// Every body test poses its footballer as the kit figure.
inline void posekit() { aisetskeletonsource(kitskeleton); }

inline void reset()
{
    // The referee's sequences (a booking under way) outlive a test as they
    // outlive nothing in a match, whose start clears them.
    aiclearreferee();
    matchstate = MatchState{};
    aicomputermanager(0) = aicomputermanager(1) = 0;
    matchstate.pitchsize = 2;
    aisetpitchsize(2);
    aiclearball();
    // A match's start unlocks the touches; a soak's last match may have left
    // a lock that outruns this test's clock.
    airesettouch();
    // As a match's start does, the last test's verdicts on a result go.
    aiverdictflags(0) = aiverdictflags(1) = 0;
    // Nor has either side turned to its late shape yet, nor has a shoot-out
    // begun: a whole match played in an earlier test may have left either.
    aiclearlatemodes();
    aiclearshootout();
    aiball.radius = 5;
    aisetskeletonsource(nullptr);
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
            // Squad player i stands in slot i.
            matchstate.subs[t].lineup[i] = matchstate.subs[t].committed[i] = matchstate.subs[t].working[i] =
                static_cast<uint8_t>(i);
            p->line = p->homeline = i == 0 ? 0 : i == 1 ? 1 : i <= 6 ? 2 : i <= 11 ? 3 : 4;
            p->motion.mover = &p->mover;
            p->mover.channel = &p->motion;
            p->kickkind = -1;
            aiclearstrike(&p->strike, p);
            place(p, 0, 0);
        }
    }
    trace.clear();
    pendingtrace = record;
}

// Chosen skills for every player: a middling 10 in each skill, so the
// decisions' tables are read at their middle rows; tests that need another
// value set it on the player's record.
inline PlayerMatchRecord records[22];
inline void giveskills(uint8_t value = 10)
{
    for (int i = 0; i < 22; i++) {
        records[i] = PlayerMatchRecord{};
        for (uint8_t& s : records[i].skills)
            s = value;
        matchstate.players[i].matchrec = &records[i];
    }
}

// The pitch in play with skills and running speed for the decision tests,
// seeded; and the distance tables the decisions read, refreshed whole.
inline void refreshtables()
{
    matchstate.simticks = 11;
    aiupdatemates(0);
    aiupdatemates(1);
    aiupdateopponents();
}

// How many draws of the match generator were made since airandomseed(seed):
// the next three values are looked for in the seeded sequence.
inline int drawsmade(uint32_t seed, int limit = 100000)
{
    uint32_t next[3];
    for (uint32_t& v : next)
        v = airandom();
    airandomseed(seed);
    uint32_t seq[3];
    for (uint32_t& v : seq)
        v = airandom();
    for (int k = 0; k <= limit; k++) {
        if (seq[0] == next[0] && seq[1] == next[1] && seq[2] == next[2])
            return k;
        seq[0] = seq[1];
        seq[1] = seq[2];
        seq[2] = airandom();
    }
    return -1;
}

// The pitch in play: everybody far away (the tests bring their players in),
// the ball at the centre as at a match start.
inline void resetinplay()
{
    reset();
    aiballmatchstart();
    matchstate.restartkind = 9;
    for (PlayerContext& p : matchstate.players)
        place(&p, 20000, 20000);
    setball(0, 0, 0);
}

inline void resetfordecisions(uint32_t seed = 7)
{
    resetinplay();
    giveskills();
    for (PlayerContext& p : matchstate.players)
        p.mover.basespeed = 4 * FX_ONE;
    airandomseed(seed);
}

} // namespace teamfixture
