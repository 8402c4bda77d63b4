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

// One row of the opponents' tables as its refresh measured it: from one of
// team 0's players to each of team 1's first n players (team 1's position
// less his). Team 0's block keeps the rows; both teams' tables read them.
constexpr int OPPLANES = 12;   // TEAMPLAYERS, in whole vectors
struct OppRow {
    alignas(16) int32_t dx[OPPLANES];
    alignas(16) int32_t dz[OPPLANES];
    int32_t n;
};

// A table of a team's distances (HEADING false) or headings (true) to the
// other team's players, read and written as table[own][other]. A refresh
// measures a few rows a step, but hardly any pair is asked about before it
// is measured again: so a refreshed row (of team 0's table; a column of
// team 1's) is not written out but read from its measured OppRow, and the
// pair is worked out when it is asked (from team 1's side: the opposite
// heading). A pair written as a number holds that number.
template <bool HEADING>
class OppTable {
public:
    class Entry {
    public:
        Entry(OppTable* t, int32_t i, int32_t k) : table(t), own(i), other(k) {}
        operator int32_t() const { return table->get(own, other); }
        Entry& operator=(int32_t v)
        {
            table->set(own, other, v);
            return *this;
        }
        // One pair written from another: its number, not the place.
        Entry& operator=(const Entry& from) { return *this = static_cast<int32_t>(from); }
        Entry(const Entry&) = default;

    private:
        OppTable* table;
        int32_t own, other;
    };
    class Row {
    public:
        Row(OppTable* t, int32_t i) : table(t), own(i) {}
        Entry operator[](int32_t k) const { return Entry(table, own, k); }

    private:
        OppTable* table;
        int32_t own;
    };
    class ConstRow {
    public:
        ConstRow(const OppTable* t, int32_t i) : table(t), own(i) {}
        int32_t operator[](int32_t k) const { return table->get(own, k); }

    private:
        const OppTable* table;
        int32_t own;
    };
    Row operator[](int32_t i) { return Row(this, i); }
    ConstRow operator[](int32_t i) const { return ConstRow(this, i); }

    inline int32_t get(int32_t own, int32_t other) const;
    void set(int32_t own, int32_t other, int32_t v);
    // The refresh: team 0's table takes row `own` from its measured row,
    // team 1's the column `own`. A new row shorter than the old one first
    // has the old one's further pairs written out (they keep what they held).
    // Out of line: the refresh calls them only when the other team has lost
    // players, and inline they crowd its loop.
    [[gnu::noinline]] void takerow(int32_t own, int32_t newn);
    [[gnu::noinline]] void takecolumn(int32_t own, int32_t newn);

    int32_t value[TEAMPLAYERS][TEAMPLAYERS];
    uint16_t lazyrows;   // team 0's table: the rows read from their OppRow
    uint16_t lazycols;   // team 1's table: the columns read from team 0's OppRows

private:
    // The pairs from `first` on of measured row `own` into the numbers: as
    // that row, or (team 1's table) as that column.
    void writeout(int32_t own, int32_t first, bool column);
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
    OppTable<false> oppdist;
    OppTable<true> oppheading;
    OppRow opprows[TEAMPLAYERS];   // team 0's block only: the rows as measured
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
// The opposite of a heading, in the form the tables keep it.
inline int32_t oppositeheading(int32_t h)
{
    int32_t v = h & 1023;
    if (v >= 512)
        v -= 1024;
    if (v < 1)
        v += 1024;
    return v - 512;
}

// Team 0's measured rows (in its block, which snapshots carry).
extern const OppRow* const aiopprows;

// A pair of the opponents' tables from its measured difference (team 1's
// position less team 0's): the distance, or the heading from team 0's player
// (from team 1's: the opposite one).
template <bool HEADING>
inline int32_t measureopppair(int32_t dx, int32_t dz, bool fromteam1)
{
    if constexpr (HEADING) {
        const int32_t h = calcheading(dx, dz);
        return fromteam1 ? oppositeheading(h) : h;
    } else {
        (void)fromteam1;
        return teamdistance(dx, dz);
    }
}

// Inline: the decisions read a few pairs every step.
template <bool HEADING>
inline int32_t OppTable<HEADING>::get(int32_t own, int32_t other) const
{
    if ((lazyrows >> own) & 1) {
        const OppRow& r = aiopprows[own];
        if (other < r.n)
            return measureopppair<HEADING>(r.dx[other], r.dz[other], false);
    }
    if ((lazycols >> other) & 1) {
        const OppRow& r = aiopprows[other];
        if (own < r.n)
            return measureopppair<HEADING>(r.dx[own], r.dz[own], true);
    }
    return value[own][other];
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
