// The penalty shoot-out: the kicking orders, the record of the kicks and
// goals of both teams, the decision once one team can no longer be caught
// (sudden death after five kicks each), and the referee's call handler of a
// shoot-out period.
#pragma once
#include <cstdint>

struct PlayerContext;

constexpr int SHOOTOUT_MARKS = 5;     // kicks shown per team on the score board
constexpr int SHOOTOUT_KICKS = 5;     // kicks each team has before sudden death
constexpr int SHOOTOUT_ORDER = 11;    // entries of a team's kicking order

// The marks of kickresults.
enum : int32_t { KICKMARK_EMPTY = 0, KICKMARK_MISSED = 1, KICKMARK_SCORED = 2, KICKMARK_NEXT = 3 };

// shootoutflags
enum : int32_t {
    SHOOTOUT_KICKTEAM = 0x01,    // the team to kick next
    SHOOTOUT_WINSIFSCORED = 0x02,   // the next kick wins the shoot-out if scored
    SHOOTOUT_LOSESIFMISSED = 0x04,  // the next kicking team loses if it misses
    SHOOTOUT_DECIDED = 0x20,
};

// Part of the match state. The names point into the database's player
// entries, which outlive the match; the record is never stored.
struct ShootoutRecord {
    int32_t kickresults[2][SHOOTOUT_MARKS];    // KICKMARK_*, slot = kick round mod 5
    const char* kicknames[2][SHOOTOUT_MARKS];  // the taker's database name (not terminated at its width)
    int32_t shootoutgoals[2];
    int32_t kicksleft[2];       // 5 at the start, 1 more each per sudden-death pair
    int32_t kicker[2];          // the current kicker: an index into the team's on-pitch list
    int32_t kickround;          // completed pairs of kicks
    int32_t firstteam;
    int32_t shootoutflags;      // SHOOTOUT_*
};

// Empties the record and both kicking orders: at every match start.
void aiclearshootout();
// Builds the team's kicking order and returns its length (its players on
// the pitch): the designated takers on the pitch in their stored order, the
// other outfield players in on-pitch order, the goalkeeper last.
int32_t aibuildshootoutorder(int team);
// Entry n mod (the order's length) of the team's kicking order: an index
// into its on-pitch list; 255 when the team has nobody to kick.
int32_t aishootoutkicker(int team, int32_t n);
// Records the kick just taken by the team to kick; returns the winner (0 or
// 1), or 2 while the shoot-out is undecided.
int32_t aishootoutkick(int scored);
// The call handler of a shoot-out period (slot 15 of the sequence table).
void airefereecallshootout(int32_t code, int32_t team);

// Reads of the record for the rules, the scenes, the set pieces and the
// screens: the team to kick, a team's shoot-out goals, and the player of a
// team's current kicker (none before the shoot-out starts).
int aishootoutteam();
uint32_t aishootoutgoals(int team);
PlayerContext* aishootoutplayer(int team);
