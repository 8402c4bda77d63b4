// The two teams on the pitch: each is a MatchTeamBlock with its players, the
// end it defends, its squad copy, the role holders the team update recomputes
// every update and the distance tables the player decisions read instead of
// measuring again.
#pragma once
#include <cstdint>
#include "match/fixmath.h"
#include "db/database.h"
#include "match/playerctx.h"

constexpr int TEAMPLAYERS = 11;
constexpr int SQUADPLACES = 17;
constexpr uint8_t SUPPORT_NONE = 255;

enum : uint32_t {
    TEAMFLAG_KEEPERSMOTHER = 1u << 0,   // the keeper dives at the feet of the player on the ball
    TEAMFLAG_ATTACKING = 1u << 1,
    TEAMFLAG_OFFSIDENOTED = 1u << 7,   // an offside position was noted at the last pass
    TEAMFLAG_LONGBALL = 1u << 8,       // a long ball is coming toward the team's goal
    TEAMFLAG_WINGRUN = 1u << 9,        // a wing run: a human's, or the player on the ball's
    TEAMFLAG_BOOST = 1u << 10,
    TEAMFLAG_PERIODCLEAR = (0x3Fu << 1) | (1u << 10),   // bits 1..6 and 10
};

// The heading from a player to an opponent as the table keeps it. The table
// is refreshed a few rows a step, but most pairs are never asked about
// before the next refresh: the refresh keeps the difference it measured and
// the heading is worked out from it on the first read (from the other side
// of the pair: the opposite heading). Written as a number, it holds that.
struct PairHeading {
    int32_t dx, dz;
    mutable int32_t value;
    mutable int32_t pending;   // 0 value holds, 1 heading of (dx, dz), 2 its opposite

    PairHeading& operator=(int32_t h)
    {
        value = h;
        pending = 0;
        return *this;
    }
    // A measured pair, as a whole record for the refresh to write in one
    // piece (its value is not read before it is worked out).
    static PairHeading measured(int32_t x, int32_t z, bool opposite)
    {
        return {x, z, 0, opposite ? 2 : 1};
    }
    operator int32_t() const
    {
        if (pending)
            resolve();
        return value;
    }

private:
    void resolve() const;
};

struct MatchTeamBlock {
    int32_t teamindex;
    int32_t side;               // the end it defends: 0 the goal at negative z
    MatchTeamBlock* other;
    SquadRecord squad;
    PlayerContext* players[TEAMPLAYERS];   // the first onpitch are on the pitch
    PlayerContext* inpossession;
    int32_t setpiecewords[2];
    PlayerContext* controlledrunner;
    PlayerContext* lastdefender;
    PlayerContext* mostadvanced;
    PlayerContext* nearesttoball;
    PlayerContext* nearestany;
    PlayerContext* chaser;
    PlayerContext* challenger;
    PlayerContext* queuedkicker;
    PlayerContext* setpieceholders[2];
    PlayerContext* receiver;
    PlayerContext* goalkeeper;
    PlayerContext* keyplayer;
    PlayerContext* keyopponent;
    int32_t levels[3];          // 0..2; the second is the fatigue level
    int32_t periodword;
    // The two period pointers: the player breaking away toward goal, and the
    // through-run player of the on-ball decisions.
    PlayerContext* breakaway;
    PlayerContext* throughrunner;
    int32_t runorder;           // the controlled runner's run order 0..8
    int32_t handlingbarred;     // the keeper may not handle the ball
    int32_t tactic;             // 0..4, 2 the normal one
    int32_t formation;
    int32_t style;
    int32_t matedist[TEAMPLAYERS][TEAMPLAYERS];
    int32_t oppdist[TEAMPLAYERS][TEAMPLAYERS];
    PairHeading oppheading[TEAMPLAYERS][TEAMPLAYERS];
    uint8_t supporttable[SQUADPLACES][4];
    // Working words of the team tactics.
    PitchVector supportpoints[4];
    int32_t aheadcount, markcount, goalsidecount, nearballcount, defencecount, midfieldcount;
    uint32_t queuedkicktime;
    int32_t queuedkickkind;
    uint32_t onpitch;           // at most 11
    uint32_t humans;            // human controllers attached to the team
    int32_t counters[4];
    int32_t injuries;
    int32_t injuredonpitch;
    int32_t setupword;
    int32_t teammove;           // 0: none running
    // The team-move words: ticks since the move began, the z of the line of
    // a step-up and the players it sent, the runners of the far-side and the
    // overlapping run (and its wing: 1 at positive x), the pressed opponent
    // and a presser to send back after his touch; bit 0 of moveidle: the
    // move is suspended for this update.
    int32_t moveticks;
    int32_t moveline;
    int32_t stepupcount;
    PlayerContext* farrunner;
    int32_t wingside;
    PlayerContext* overlaprunner;
    PlayerContext* presstarget;
    PlayerContext* pressreturn;
    uint32_t moveidle;
    int32_t teammovecontroller;
    uint32_t styletime;
    uint32_t teamflags;         // TEAMFLAG_*
    // Where the incremental distance tables and the support update stand.
    int32_t matesrow;
    int32_t oppsrow;            // used in team 0's block only
    int32_t supporttoggle;
};

// The ground distance the team code uses: |dx| + |dz| - min / 2. Inline: the
// team searches measure every player with it, many times a step.
inline int32_t teamdistance(int32_t dx, int32_t dz)
{
    dx = dx < 0 ? -dx : dx;
    dz = dz < 0 ? -dz : dz;
    const int32_t lo = dx < dz ? dx : dz;
    return dx + dz - (lo >> 1);
}
inline int32_t teamdistance(const PitchVector* a, const PitchVector* b)
{
    return teamdistance(a->x - b->x, a->z - b->z);
}
// The player's whole-unit position (inline: every decision asks it).
inline PitchVector playerposition(const PlayerContext* p)
{
    return {p->mover.x, p->mover.y, p->mover.z};
}

void aiclearteamblocks();
void aiclearplayers();
void aisetupteam(int team, uint32_t onpitch);
void aisetupperiod(int team, uint32_t side);
void aisetteamlevels(int team);
void aisettactic(int team, int32_t tactic);
void aiadjustaftergoal(int scoringteam);
void aireviewtactics(int team);
void aireviewformation(int team);
void aiupdateteam(int team);
void aiupdateplayers(int team);
void aiupdatemates(int team);
void aiupdateopponents();
void aiupdatesupport(int team);
void aiadvanceteamanims(int team);
void aisethandlingbar(PlayerContext* player, int taking);
PlayerContext* aifindopponentinbox(PlayerContext* player, int32_t xmin, int32_t xmax, int32_t zmin, int32_t zmax,
                                   int32_t maxdist, int32_t excludeposition);
