// Judgements on teams: whether a player's team can still go on, whether a
// team would be sure of the first two places with a given result, and the
// best scorer and fair-play awards. The tables are left as they were found.
#include <cstring>

#include "db/competition.h"
#include "db/database.h"

namespace {

// Settles questions about teams from the live group tables, the squads' statistics and the
// per-team tallies. The elimination check finds the team's group, tests three lists of places
// against what the team can still score, and sets a flag that it never clears. The what-if test
// alters the live group, sorts it, reads the answer and puts the saved copy back. The awards scan
// the competition's team list, gather equal candidates and draw one with the competition's own
// generator, so the number and order of draws affect what that generator yields next.
constexpr int LEVEL_SEMIFINAL = 45;
// Must not exceed the second dimension of Competition::candidates, which is 10; further level
// candidates are dropped.
constexpr int MAXCANDIDATES = 10;
constexpr uint16_t NORUNNERUP = 2000;  // fair-play points no team reaches
constexpr int TEAMPLAYERS = 22;

int groupsinuse(const CompStage& s) { return s.groupcount < COMP_GROUPS ? s.groupcount : COMP_GROUPS; }
// teamsplaced may be as high as the 29 team slots while the table has 23 rows, so row loops need
// this lower cap.
int rowsinuse(const CompGroup& g) { return g.teamsplaced < COMP_GROUPROWS ? g.teamsplaced : COMP_GROUPROWS; }

bool ingroup(const CompGroup& g, int team)
{
    for (int i = 0; i < g.teamsplaced && i < COMP_GROUPTEAMS; i++)
        if (g.teams[i] == team)
            return true;
    return false;
}

// The group a team plays in, searched from the last; in a bracket only ties
// whose teams are known count. -1 when it is in none.
int findgroup(const CompStage& s, int team)
{
    for (int gi = groupsinuse(s) - 1; gi >= 0; gi--) {
        const CompGroup& g = s.groups[gi];
        if (s.stagekind == STAGE_BRACKET && !g.teamsknown)
            continue;
        if (ingroup(g, team))
            return gi;
    }
    return -1;
}

// Whether the team can still reach the place of a position code.
bool canreach(const CompStage& s, CompGroup& g, int team, int code)
{
    // Position codes start at 11 for first place, so code 12 gives row 1, the second place. A code
    // outside the rows in use counts as unreachable.
    const int pos = code - SYM_POS1;
    if (pos < 0 || pos >= rowsinuse(g))
        return false;
    const TableRow& holder = g.rows[pos];
    if (g.fixturesplayed >= g.fixturecount)
        return holder.team == team;
    const TableRow* own = tourfindrow(&g, team);
    if (!own)
        return false;
    // Once both teams have played three matches the present order decides, even if other fixtures
    // of the group are still open.
    if (own->played == 3 && holder.played == 3)
        return holder.team == team;
    // Assumes the team wins all its remaining matches while the holder gains nothing; drawing
    // level is enough. With 3 points for a win, a team on 1 point with one match left reaches a
    // holder on 4 but not one on 5.
    return own->points + tourremaining(&s, &g, own) * g.winpoints >= holder.points;
}

// 1 out of the list, 0 not out, -1 the list is empty.
int outoflist(const CompStage& s, CompGroup& g, int team, const uint8_t* codes, int count, bool semifinal)
{
    if (count <= 0)
        return -1;
    if (semifinal)
        return 0;  // a semi-final's loser still plays for third place
    for (int k = 0; k < count && k < COMP_RULES; k++)
        if (canreach(s, g, team, codes[k]))
            return 0;
    return 1;
}

bool indrawlist(const Competition* comp, int team)
{
    for (int i = 0; i < comp->drawcount && i < COMP_ENTRIES; i++)
        if (comp->drawlist[i] == team)
            return true;
    return false;
}

bool inentries(const Competition* comp, int team)
{
    for (int i = 0; i < comp->entrycount && i < COMP_ENTRIES; i++)
        if (comp->entries[i].team == team)
            return true;
    return false;
}

int tallyof(const Competition* comp, int team, bool goals)
{
    // The tally has 32 slots but the team list may be longer, so a team beyond them counts as 0.
    const int at = tourfindteamindex(team);
    if (at >= COMP_ENTRIES)
        return 0;
    return goals ? comp->tally[at].goals : comp->tally[at].matches;
}

void bestscorer(Competition* comp)
{
    const uint16_t* ids;
    const int n = tourteamlist(&ids);
    int count = 0;
    auto& cand = comp->candidates[0];
    for (int i = 0; i < n; i++) {
        TeamInfo t;
        if (!dbgetteam(&t, ids[i]))
            continue;
        const int teamgoals = tallyof(comp, ids[i], true);
        for (int j = 0; j < t.squadcount && j < TEAMPLAYERS; j++) {
            PlayerStats st;
            dbgetplayerstats(&st, t.squad[j]);
            // More goals win, then more goals by the player's team. The count test comes first
            // because cand[0] holds nothing from this run until a candidate is stored.
            const bool better = count == 0 || st.goals > cand[0][2] || (st.goals == cand[0][2] && teamgoals > cand[0][3]);
            const bool level = !better && st.goals == cand[0][2] && teamgoals == cand[0][3];
            // A better player discards all those gathered so far; a level one joins them. After 5
            // goals in a team with 9, a player with 5 in a team with 11 starts the list afresh.
            if (better)
                count = 0;
            if ((better || level) && count < MAXCANDIDATES) {
                uint16_t* c = cand[count++];
                c[0] = t.squad[j];
                c[1] = ids[i];
                c[2] = st.goals;
                c[3] = uint16_t(teamgoals);
            }
        }
    }
    comp->candidatecounts[0] = uint16_t(count);
    comp->awardflags[0] = 1;
    // Even a single candidate uses up one random number; with no candidate none is drawn and the
    // old award values stay.
    if (count)
        std::memcpy(comp->awardvalues[0], cand[tourrandom(comp) % count], sizeof comp->awardvalues[0]);
}

void fairplay(Competition* comp)
{
    const uint16_t* ids;
    const int n = tourteamlist(&ids);
    int count = 0;
    auto& cand = comp->candidates[1];
    uint16_t* runner = comp->awardvalues[2];
    std::memset(runner, 0, sizeof comp->awardvalues[2]);
    runner[2] = NORUNNERUP;
    cand[0][2] = NORUNNERUP;
    // Fewer points, then more matches, is better.
    auto better = [](int points, int matches, const uint16_t* than) {
        return points < than[2] || (points == than[2] && matches > than[3]);
    };
    for (int i = 0; i < n; i++) {
        const int matches = tallyof(comp, ids[i], false);
        TeamInfo t;
        // Only teams with at least four matches are considered.
        if (matches <= 3 || !dbgetteam(&t, ids[i]))
            continue;
        int points = 0;
        for (int j = 0; j < t.squadcount && j < TEAMPLAYERS; j++) {
            PlayerStats st;
            dbgetplayerstats(&st, t.squad[j]);
            points += 3 * st.sendoffs + st.cautions;
        }
        // The points fill two slots; comparisons read the second of them, and the matches in the
        // last.
        const uint16_t entry[4] = {ids[i], uint16_t(points), uint16_t(points), uint16_t(matches)};
        if (count == 0 || better(points, matches, cand[0])) {
            // The beaten leader becomes runner-up. With points/matches of 4/5, 2/4 and 2/5 in
            // turn, the third team ends up best and the second is runner-up.
            if (count)
                std::memcpy(runner, cand[0], sizeof entry);
            count = 0;
            std::memcpy(cand[count++], entry, sizeof entry);
        } else if (points == cand[0][2] && matches == cand[0][3]) {
            if (count < MAXCANDIDATES)
                std::memcpy(cand[count++], entry, sizeof entry);
        } else if (better(points, matches, runner)) {
            std::memcpy(runner, entry, sizeof entry);
        }
    }
    comp->candidatecounts[1] = uint16_t(count);
    comp->awardflags[1] = 1;
    if (!count) {
        std::memset(comp->awardvalues[1], 0, sizeof comp->awardvalues[1]);
        return;
    }
    const int k = tourrandom(comp) % count;
    std::memcpy(comp->awardvalues[1], cand[k], sizeof comp->awardvalues[1]);
    // With several level teams the runner-up is the candidate after the winner, wrapping round: of
    // three, winner 2 gives runner-up 0. It therefore replaces any weaker team found in the scan.
    if (count >= 2)
        std::memcpy(runner, cand[(k + 1) % count], sizeof comp->awardvalues[2]);
}

}  // namespace

void tourcheckeliminated(CompStage* stage, int team)
{
    CompStage& s = *stage;
    Competition* comp = s.competition;
    int index;
    // The order matters: index is a valid slot in the eliminated flags only once tourfindteam has
    // found the team among the human teams.
    if (!comp || !tourfindteam(&s, team, &index) || !indrawlist(comp, team) || s.qualifier == team ||
        s.eliminated[index])
        return;
    if (comp->kind == COMP_QUALIFYING && comp->phasekind == 0 && inentries(comp, team))
        return;
    const int gi = findgroup(s, team);
    // A team that is in the draw list but in no current group has no way on.
    if (gi < 0) {
        s.eliminated[index] = 1;
        return;
    }
    CompGroup& g = s.groups[gi];
    const bool semifinal = comp->phasekind == 2 && g.tielevel == LEVEL_SEMIFINAL;
    const uint8_t stagecode[1] = {g.stageposition};
    const int lists[3] = {
        outoflist(s, g, team, g.positioncodes, g.positioncount, semifinal),
        outoflist(s, g, team, g.targets, g.targetcount, semifinal),
        outoflist(s, g, team, stagecode, g.stageposition ? 1 : 0, semifinal),
    };
    // One list with a reachable place keeps the team in. It is marked out only if no list does so
    // and at least one has entries; three empty lists settle nothing.
    bool any = false;
    for (int out : lists) {
        if (out == 0)
            return;
        any = any || out == 1;
    }
    if (any)
        s.eliminated[index] = 1;
}

int tourtestresult(Competition* comp, int team, int outcome)
{
    CompStage& s = comp->stage0;
    int gi = 0;
    for (int k = groupsinuse(s) - 1; k >= 0; k--)
        if (ingroup(s.groups[k], team)) {
            gi = k;
            break;
        }
    CompGroup& g = s.groups[gi];
    static CompGroup kept;
    // The whole group is saved because both the points added below and the sort change it in
    // place; every path must reach the restore before returning.
    kept = g;
    for (int i = 0; i < rowsinuse(g); i++) {
        TableRow& r = g.rows[i];
        if (r.team == team) {
            r.points = uint8_t(r.points + (outcome == 0 ? g.winpoints : outcome == 1 ? g.drawpoints : g.losspoints));
            continue;
        }
        // The worst case for the team: each rival wins all its remaining matches, even those
        // against one another. The team itself gets only the one tested result.
        const int left = tourremaining(&s, &g, &r);
        r.points = uint8_t(r.points + left * g.winpoints);
        r.played = uint8_t(r.played + left);
    }
    toursortgroup(comp, &g);
    // A missing row counts as -1, so in a group of two the second team is still above the absent
    // third.
    auto points = [&](int i) { return i < rowsinuse(g) ? int(g.rows[i].points) : -1; };
    int sure = 0;
    // Tie-breaks are not relied on. Sorted points of 7, 7, 6 make a team in either of the first
    // two rows sure, while 7, 7, 7 makes neither sure.
    if (rowsinuse(g) > 0 && g.rows[0].team == team)
        sure = points(0) > points(1) || (points(0) == points(1) && points(0) > points(2));
    else if (rowsinuse(g) > 1 && g.rows[1].team == team)
        sure = points(1) > points(2);
    g = kept;
    return sure;
}

void tourchooseawards(Competition* comp)
{
    // Both awards draw from the same generator, so swapping these calls could change the winners
    // for a given seed.
    bestscorer(comp);
    fairplay(comp);
}
