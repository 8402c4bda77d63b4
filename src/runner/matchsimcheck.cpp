/*
 * Holds the match to its rules after each step and collects the breaches in one file-wide record
 * that these functions share. matchcheckstart has to come before each run, since the record would
 * otherwise carry over the kinds already reported and the players' timings. A step then checks the
 * score, the players, the ball and the runner's own counts, in that order. Each breach goes
 * through report, which keeps the first of its kind and lets the run go on.
 */
#include "runner/matchsimcheck.h"

#include <cstdlib>

#include "match/matchstate.h"
#include "match/fixmath.h"
#include "match/shootout.h"

namespace {

// One bit per kind, so that a single word can remember which kinds have been reported.
enum Invariant : uint32_t {
    INV_SCORE = 1u << 0,
    INV_PLAYERPLACE = 1u << 1,
    INV_BALLPLACE = 1u << 2,
    INV_STATE = 1u << 3,
    INV_STUCK = 1u << 4,
    INV_STOP = 1u << 5,
    INV_LOOSE = 1u << 6,
    INV_RUNNER = 1u << 7,
};

// checkplayers walks m.players up to this bound and indexes the arrays below by a player's offset
// there, so that array must hold at least this many.
constexpr int CONTEXTS = 22;

struct Checks {
    uint32_t reported = 0;              // Invariant bits already reported
    int32_t state[CONTEXTS] = {};       // each context's state at the last step
    int32_t statetime[CONTEXTS] = {};
    uint32_t steps[CONTEXTS] = {};      // steps in that state
    std::vector<MatchSimFailure> failures;
};
Checks C;

// The kind is the key, not the text: once one player is stuck, a second one stuck later adds
// nothing.
void report(Invariant kind, uint32_t step, const std::string& text)
{
    if (C.reported & kind)
        return;
    C.reported |= kind;
    C.failures.push_back(MatchSimFailure{step, text});
}

std::string who(const PlayerContext* p)
{
    return "player " + std::to_string(p->team ? p->team->teamindex : -1) + "." + std::to_string(p->index);
}

// The bits from 7 up are the group, the low seven the place in it: 898 is group 7, place 2. The
// range tests come before the table read, so a negative state or too high a group never indexes
// stategroupcounts.
bool validstate(int32_t state)
{
    const int32_t group = state >> 7;
    return state >= 0 && group < STATEGROUPS && (state & 127) < stategroupcounts[group];
}

// Group 3 is the states 384 to 511.
bool ceremony(int32_t state) { return (state >> 7) == 3; }

// Standing, positioning, the keeper's guard and waiting may last a whole
// half; so may the scripted moments around play.
bool maylast(int32_t state) { return state == 0 || state == 4 || state == 640 || state == 898 || ceremony(state); }

// Goals outside a shoot-out for the side they count for, plus the shoot-out's
// point for its winner; practice counts attempts and an awarded match has
// no goals behind its score, so neither is held to the log.
void checkscore(uint32_t step)
{
    const MatchState& m = matchstate;
    if (m.gametype == GAMETYPE_PRACTICE)
        return;
    // An empty log with 2-0 or 0-2 counts as awarded; 1-1 also adds up to 2 but is still checked.
    const bool awarded = m.goalcount == 0 && m.score[0] + m.score[1] == 2 && (m.score[0] == 0 || m.score[1] == 0);
    if (awarded)
        return;
    uint32_t logged[2] = {};
    bool shootout = m.gametype == GAMETYPE_SHOOTOUT;
    // goalcount may be larger than the log, so the second bound keeps the read inside it.
    for (uint32_t g = 0; g < m.goalcount && g < GOALLOGSIZE; g++) {
        const uint8_t f = m.goallog[g].flags;
        if (f & GOALLOG_SHOOTOUT) {
            shootout = true;
            continue;
        }
        // An own goal flips the side: one by team 1 gives 1 ^ 1 = 0 and counts for team 0.
        logged[((f & GOALLOG_TEAM) ? 1 : 0) ^ ((f & GOALLOG_OWNGOAL) ? 1 : 0)]++;
    }
    uint32_t extra[2] = {};
    // A level shoot-out gives neither side the point.
    if (shootout && aishootoutgoals(0) != aishootoutgoals(1))
        extra[aishootoutgoals(0) > aishootoutgoals(1) ? 0 : 1] = 1;
    // A full log has dropped its oldest entries: the score can only be more.
    const bool full = m.goalcount >= GOALLOGSIZE;
    for (int t = 0; t < 2; t++) {
        const uint32_t want = logged[t], score = m.score[t];
        // The point is allowed but not demanded: with 1-1 logged and the shoot-out at 4-3, both
        // 1-1 and 2-1 pass, while 1-2 fails.
        const bool ok = full ? score >= want : score == want || score == want + extra[t];
        if (!ok) {
            report(INV_SCORE, step,
                   "score " + std::to_string(m.score[0]) + "-" + std::to_string(m.score[1]) + " but the goal log gives " +
                       std::to_string(logged[0]) + "-" + std::to_string(logged[1]));
            return;
        }
    }
}

void checkplayers(uint32_t step)
{
    const MatchState& m = matchstate;
    bool onpitch[CONTEXTS] = {};
    for (const MatchTeamBlock& b : m.teams)
        for (uint32_t i = 0; i < b.onpitch && i < TEAMPLAYERS; i++) {
            const PlayerContext* p = b.players[i];
            // The offset taken below is meaningful only for a pointer into m.players; anything
            // else would write outside onpitch.
            if (!p || p < m.players || p >= m.players + CONTEXTS)
                continue;
            onpitch[p - m.players] = true;
            if (!validstate(p->state))
                report(INV_STATE, step, who(p) + " in state " + std::to_string(p->state) + ", which does not exist");
            if (!ceremony(p->state) && (std::abs(p->mover.x) > m.pitch.halfwidth + CHECK_SURROUND ||
                                        std::abs(p->mover.z) > m.pitch.halflength + CHECK_SURROUND))
                report(INV_PLAYERPLACE, step,
                       who(p) + " in state " + std::to_string(p->state) + " at (" + std::to_string(p->mover.x) + ", " +
                           std::to_string(p->mover.z) + "), beyond the pitch and its surround");
        }
    for (int k = 0; k < CONTEXTS; k++) {
        const PlayerContext& p = m.players[k];
        // A statetime that went back means the state was entered afresh, so the count starts again
        // at 1, as it does for a player off the pitch.
        const bool same = onpitch[k] && p.state == C.state[k] && p.statetime >= C.statetime[k];
        C.steps[k] = same ? C.steps[k] + 1 : 1;
        C.state[k] = p.state;
        C.statetime[k] = p.statetime;
        if (onpitch[k] && !maylast(p.state) && C.steps[k] > CHECK_STATESTEPS)
            report(INV_STUCK, step,
                   who(&p) + " in state " + std::to_string(p.state) + " for more than " +
                       std::to_string(CHECK_STATESTEPS) + " steps");
    }
}

std::string steps(uint32_t n) { return std::to_string(n) + " steps"; }

} // namespace

void matchcheckstart()
{
    C = Checks{};
    // validstate refuses -1, so no valid state matches at the first step.
    for (int32_t& s : C.state)
        s = -1;
}

void matchcheckstep(uint32_t step, const MatchCheckRuns& runs)
{
    const MatchState& m = matchstate;
    checkscore(step);
    checkplayers(step);
    const PitchVector& b = aiball.position;
    // The height is given in the text but not bounded.
    if (std::abs(b.x) > CHECK_GROUNDHALFWIDTH || std::abs(b.z) > CHECK_GROUNDHALFLENGTH)
        report(INV_BALLPLACE, step,
               "ball at (" + std::to_string(b.x) + ", " + std::to_string(b.y) + ", " + std::to_string(b.z) +
                   "), beyond the ground");
    // The stoppage that ends a part (time up) is the part's end, not a stop.
    if (!runs.opening && !(m.endflags & (ENDFLAG_TIMEUP | ENDFLAG_OVER)) && runs.stop > CHECK_STOPSTEPS)
        report(INV_STOP, step, "a stoppage of more than " + steps(CHECK_STOPSTEPS) +
                                   " (restart kind " + std::to_string(m.restartkind) + ")");
    // Unlike the stoppage, this count has no exception for the opening or the end of a part.
    if (runs.loose > CHECK_LOOSESTEPS)
        report(INV_LOOSE, step, "a loose ball in play for more than " + steps(CHECK_LOOSESTEPS));
}

// Uses the same kinds as the step checks, so a breach already reported there is not listed twice.
void matchcheckpart(uint32_t step, uint32_t longeststop, uint32_t longestloose)
{
    if (longeststop > CHECK_STOPSTEPS)
        report(INV_STOP, step, "longeststop " + std::to_string(longeststop) + " over " + std::to_string(CHECK_STOPSTEPS));
    if (longestloose > CHECK_LOOSESTEPS)
        report(INV_LOOSE, step,
               "longestloose " + std::to_string(longestloose) + " over " + std::to_string(CHECK_LOOSESTEPS));
}

// All of the runner's own findings share one kind: the first text is kept.
void matchcheckfail(uint32_t step, const std::string& invariant)
{
    report(INV_RUNNER, step, invariant);
}

// The reference is to the shared record, so the next matchcheckstart empties what it shows.
const std::vector<MatchSimFailure>& matchcheckfailures()
{
    return C.failures;
}
