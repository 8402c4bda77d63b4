// Playing a competition on: the next fixture by date, computer results,
// results into the tables, the tables' tie-breaks, phase ends and the
// knock-out bracket, and the rebuild of a saved competition from its history.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "db/competition.h"
#include "db/database.h"

// Weakest first: a higher index is the favourite of a computer result.
const uint16_t tourstrengths[COMP_STRENGTHS] = {64, 62, 87,  704, 41, 31, 61, 760, 56, 34, 36, 60, 57, 35,
                                                 796, 37, 49, 815, 88, 63, 29, 635, 53, 752, 39, 26, 33, 599,
                                                 65, 52, 86, 38,  67, 54, 32, 47, 71, 69, 72, 59};
// By the tie just completed: the tie it pairs with and the tie their winners meet in.
const uint8_t tourbracketpartner[COMP_GROUPS] = {1, 0, 3, 2, 5, 4, 7, 6, 9, 8, 11, 10, 13, 12, 14, 14};
// Read by tie index: ties 2 and 3 are partners and their winners meet in tie 9, ties 8 and 9 lead
// to tie 12, and ties 12 and 13 lead to tie 14.
const uint8_t tourbracketnext[COMP_GROUPS] = {8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13, 14, 14, 0, 0};

namespace {

// Stored as a qualifier's target group when the script sends the position to the bracket as a
// whole and not to one numbered group.
constexpr uint8_t RESULTS_ANYGROUP = 125;
constexpr int RESULTS_LEVEL_SEMIFINAL = 45;
constexpr int THIRDPLACETIE = 15;
constexpr int RESULTS_LEAGUEPLACES = 22;
// Criterion numbers as decide() reads them, tried in this order: wins, goal difference, goals for,
// away goals, lots. Points come before all of them in sortpass.
constexpr uint8_t BESTPLACEDBREAKS[COMP_RULES] = {21, 20, 16, 18, 24};

// What phaseend tells touradvance. PHASE_GOESON covers both a phase with fixtures left and a
// competition that has just finished, so the caller still has to look at the finished flag.
enum PhaseEnd { PHASE_GOESON, PHASE_OPENED, PHASE_STOPPED };

// Clamped to the array size, so a loop bounded by this count cannot index past the groups.
int resultsgroupsinuse(const CompStage& s) { return s.groupcount < COMP_GROUPS ? s.groupcount : COMP_GROUPS; }
int resultsrowsinuse(const CompGroup& g) { return g.teamsplaced < COMP_GROUPROWS ? g.teamsplaced : COMP_GROUPROWS; }
// A group without fixtures counts as done. The lots, the head-to-head recount, the bracket and the
// phase end all wait for this test.
bool groupdone(const CompGroup& g) { return g.fixturesplayed >= g.fixturecount; }
int goaldifference(const TableRow& r) { return int(r.goalsfor) - int(r.goalsagainst); }

bool ishumanteam(const CompStage& s, int team)
{
    return tourfindteam(&s, team, nullptr) != 0;
}

// The action log lives in the save block; entries past its area, or values
// no writer makes, read as "left for a match".
void logaction(Competition* comp, int action)
{
    // Writes at the cursor without moving it; the caller advances it if the entry is final. A
    // "match" entry can therefore be overwritten in place when the same fixture is later
    // simulated.
    if (comp->saveblock && comp->actioncursor < COMP_SAVERESULTS)
        comp->saveblock->actions[comp->actioncursor] = uint8_t(action);
}

// Reads the entry at the cursor and leaves the cursor alone, so a fixture left for a match finds
// the same entry again on the next step.
int readaction(const Competition* comp)
{
    if (!comp->saveblock || comp->actioncursor >= COMP_SAVERESULTS)
        return COMP_ACTION_MATCH;
    const int a = comp->saveblock->actions[comp->actioncursor];
    return a <= COMP_ACTION_STORED ? a : COMP_ACTION_MATCH;
}

bool allhumanseliminated(const CompStage& s)
{
    const int n = s.humancount < COMP_HUMANS ? s.humancount : COMP_HUMANS;
    for (int i = 0; i < n; i++)
        if (!s.eliminated[i])
            return false;
    // Also reached with no human teams at all, so a competition without humans counts as having
    // them all eliminated.
    return true;
}

bool humaninentries(const Competition* comp)
{
    for (int i = 0; i < comp->entrycount && i < COMP_ENTRIES; i++)
        if (ishumanteam(comp->stage0, comp->entries[i].team))
            return true;
    return false;
}

bool humaninqualifiers(const CompStage& s)
{
    for (int i = 0; i < s.qualifiercount && i < COMP_QUALIFIERS; i++)
        if (ishumanteam(s, s.qualifiers[i].team))
            return true;
    return false;
}

// The team at a position code (11 first .. 15 fifth); 0 when there is none.
int teamatcode(const CompGroup& g, int code)
{
    // Code 12 gives index 1, the second row. Code 15 in a group of four gives index 4, which is
    // out of range and returns 0; callers test for that 0 and skip the position.
    const int pos = code - SYM_POS1;
    return pos >= 0 && pos < resultsrowsinuse(g) ? g.rows[pos].team : 0;
}

// ---- tables ---------------------------------------------------------------------

// > 0 when row b is better by the criterion (the rows swap), < 0 when row a
// is, 0 when they are level on it.
int decide(Competition* comp, CompGroup& g, const TableRow& a, const TableRow& b, int criterion)
{
    // Each criterion subtracts a's value from b's: 5 goals for a and 7 for b give 2, which moves b
    // up.
    switch (criterion) {
    case 16: return int(b.goalsfor) - int(a.goalsfor);
    case 17: return int(b.homegoals) - int(a.homegoals);
    case 18: return int(b.awaygoals) - int(a.awaygoals);
    case 20: return goaldifference(b) - goaldifference(a);
    case 21: return int(b.won) - int(a.won);
    case 22: return int(b.wonaway) - int(a.wonaway);
    case 23: return int(b.headtohead) - int(a.headtohead);
    // Lots are drawn once per group and only after its last fixture; lotsused keeps later sorts
    // from drawing again. The human team of a mixed pair loses the draw. Two human or two computer
    // teams stay as they stand, though the draw is used up all the same.
    case 24: {
        if (!groupdone(g) || g.lotsused)
            return 0;
        g.lotsused = 1;
        const bool ha = ishumanteam(comp->stage0, a.team), hb = ishumanteam(comp->stage0, b.team);
        if (ha && !hb)
            return 1;
        if (hb && !ha)
            return -1;
        return 0;
    }
    default: return 0;  // 19 and unknown criteria decide nothing
    }
}

void swaprows(TableRow& a, TableRow& b)
{
    const TableRow t = a;
    a = b;
    b = t;
}

// Two exchange sorts: first by points alone, then by the group's tie-breaks among rows level on
// points. A pair level on every criterion is not swapped.
void sortpass(Competition* comp, CompGroup& g)
{
    const int n = resultsrowsinuse(g);
    for (int i = 0; i < n; i++)
        for (int j = i + 1; j < n; j++)
            if (g.rows[j].points > g.rows[i].points)
                swaprows(g.rows[i], g.rows[j]);
    const int breaks = g.tiebreakcount < COMP_RULES ? g.tiebreakcount : COMP_RULES;
    for (int i = 0; i < n; i++)
        for (int j = i + 1; j < n; j++) {
            // Swapping only rows with equal points keeps the points order made by the first loop
            // intact.
            if (g.rows[j].points != g.rows[i].points)
                continue;
            // The first criterion that separates the two rows settles the pair, and later ones are
            // not asked. That also saves the single draw of lots for pairs nothing earlier could
            // split.
            for (int k = 0; k < breaks; k++) {
                const int d = decide(comp, g, g.rows[i], g.rows[j], g.tiebreaks[k]);
                if (d > 0)
                    swaprows(g.rows[i], g.rows[j]);
                if (d != 0)
                    break;
            }
        }
}

// Looks in rows first up to but not including end.
bool inrun(const CompGroup& g, int first, int end, int team)
{
    for (int k = first; k < end; k++)
        if (g.rows[k].team == team)
            return true;
    return false;
}

// Wins of each row over the other teams of its run of level rows.
void countheadtohead(CompGroup& g)
{
    const int n = resultsrowsinuse(g);
    for (int i = 0; i < n;) {
        // Extends the run while rows match row i on points, goal difference and goals for. Only
        // neighbours are compared, so the table must have been through sortpass first.
        int end = i + 1;
        while (end < n && g.rows[end].points == g.rows[i].points &&
               goaldifference(g.rows[end]) == goaldifference(g.rows[i]) && g.rows[end].goalsfor == g.rows[i].goalsfor)
            end++;
        // A row that is level with no neighbour keeps the 0 that toursortgroup gave it.
        if (end - i >= 2)
            for (int r = i; r < end; r++) {
                const int team = g.rows[r].team;
                int wins = 0;
                for (int k = 0; k < g.fixturecount && g.firstfixture + k < COMP_FIXTURES; k++) {
                    const Fixture& f = g.fixtures[k];
                    if (!f.played)
                        continue;
                    // Only a win over another team of the run counts. If two rows are level and
                    // one beat the other, it gets 1 and the other 0, and criterion 23 can separate
                    // them in the second sortpass; a draw adds nothing to either.
                    if (f.hometeam == team && f.homegoals > f.awaygoals && inrun(g, i, end, f.awayteam))
                        wins++;
                    if (f.awayteam == team && f.awaygoals > f.homegoals && inrun(g, i, end, f.hometeam))
                        wins++;
                }
                g.rows[r].headtohead = uint8_t(wins);
            }
        i = end;
    }
}

// Adds one match to both rows. The points per win, draw and loss come from the group, so a copied
// group scores by the same rules.
void addresult(const CompGroup& g, TableRow* home, TableRow* away, int hg, int ag)
{
    // Either both rows are updated or neither. bestplaced relies on this to leave out matches
    // against teams that have no row in its reduced table.
    if (!home || !away)
        return;
    home->played++;
    away->played++;
    home->goalsfor = uint16_t(home->goalsfor + hg);
    home->goalsagainst = uint16_t(home->goalsagainst + ag);
    away->goalsfor = uint16_t(away->goalsfor + ag);
    away->goalsagainst = uint16_t(away->goalsagainst + hg);
    home->homegoals = uint16_t(home->homegoals + hg);
    away->awaygoals = uint16_t(away->awaygoals + ag);
    if (hg > ag) {
        home->won++;
        away->lost++;
        home->points = uint8_t(home->points + g.winpoints);
        away->points = uint8_t(away->points + g.losspoints);
    } else if (ag > hg) {
        away->won++;
        away->wonaway++;
        home->lost++;
        away->points = uint8_t(away->points + g.winpoints);
        home->points = uint8_t(home->points + g.losspoints);
    } else {
        home->drawn++;
        away->drawn++;
        home->points = uint8_t(home->points + g.drawpoints);
        away->points = uint8_t(away->points + g.drawpoints);
    }
}

// ---- the bracket ----------------------------------------------------------------

void bracketprogress(Competition* comp, int g)
{
    CompStage& s = comp->stage0;
    const int p = tourbracketpartner[g], n = tourbracketnext[g];
    // Nothing opens once the bracket has its full number of ties, and a next tie whose teams are
    // known is not filled a second time.
    if (s.groupcount >= s.brackettotal || s.groups[n].teamsknown)
        return;
    CompGroup& tie = s.groups[g];
    CompGroup& partner = s.groups[p];
    // Whichever partner finishes first stops here; the later one finds both done and opens the
    // next tie.
    if (!groupdone(tie) || !groupdone(partner) || tie.teamsplaced < 2 || partner.teamsplaced < 2)
        return;
    // Sorting puts the winner of each tie in row 0 and the loser in row 1, which the lines below
    // depend on.
    toursortgroup(comp, &tie);
    toursortgroup(comp, &partner);
    auto open = [&](int index, int first, int second) {
        CompGroup& next = s.groups[index];
        next.teams[0] = uint16_t(first);
        next.teams[1] = uint16_t(second);
        next.teamsplaced = 2;
        touropentie(&s, index, 0);
        tourmarkhumanfixtures(&s);
        s.groupcount++;
    };
    // The partner's winner takes the first place. If tie 0 finishes after tie 1, tie 8 is opened
    // with the winner of tie 1 first and the winner of tie 0 second.
    open(n, partner.rows[0].team, tie.rows[0].team);
    // The losers of two semi-finals get a tie of their own. The count is compared again because
    // opening the tie above has just raised it.
    if (tie.tielevel == RESULTS_LEVEL_SEMIFINAL && partner.tielevel == RESULTS_LEVEL_SEMIFINAL && s.groupcount < s.brackettotal)
        open(THIRDPLACETIE, partner.rows[1].team, tie.rows[1].team);
}

// ---- results ----------------------------------------------------------------------

void recordleague(Competition* comp, const Fixture& f)
{
    const CompGroup& g = comp->stage0.groups[0];
    int h = -1, a = -1;
    // Grid positions come from the group's team list and not from its rows, since the rows change
    // places with each sort while a grid position has to stay fixed.
    for (int i = 0; i < g.teamsplaced && i < RESULTS_LEAGUEPLACES; i++) {
        if (g.teams[i] == f.hometeam)
            h = i;
        if (g.teams[i] == f.awayteam)
            a = i;
    }
    if (h < 0 || a < 0)
        return;
    // The third byte marks a filled cell. The first time a team hosts a given opponent the score
    // goes to layer 0, and the next time, finding that mark, to layer 1.
    const int meeting = comp->leaguegrid[0][h][a][2] ? 1 : 0;
    uint8_t* cell = comp->leaguegrid[meeting][h][a];
    cell[0] = f.homegoals;
    cell[1] = f.awaygoals;
    cell[2] = 1;
}

// The common way in for a decided score, which must already be in the fixture. The played counts
// rise first, because the sort, the bracket and choosenext all judge by fixturesplayed whether the
// group is done and which fixture follows.
void enterresult(Competition* comp, int gi, Fixture& f)
{
    CompStage& s = comp->stage0;
    CompGroup& g = s.groups[gi];
    f.played = 1;
    g.fixturesplayed++;
    comp->resultsentered++;
    addresult(g, tourfindrow(&g, f.hometeam), tourfindrow(&g, f.awayteam), f.homegoals, f.awaygoals);
    comp->totalgoals = uint16_t(comp->totalgoals + f.homegoals + f.awaygoals);
    tourcopytocalendar(comp, f);
    const int hi = tourfindteamindex(f.hometeam), ai = tourfindteamindex(f.awayteam);
    // An index of COMP_ENTRIES or more has no tally slot, so such a team's goals still reach the
    // table and the total but no tally.
    if (hi < COMP_ENTRIES) {
        comp->tally[hi].goals = uint16_t(comp->tally[hi].goals + f.homegoals);
        comp->tally[hi].matches++;
    }
    if (ai < COMP_ENTRIES) {
        comp->tally[ai].goals = uint16_t(comp->tally[ai].goals + f.awaygoals);
        comp->tally[ai].matches++;
    }
    // The table is sorted before eliminations are checked and before the bracket moves on, so both
    // work from the new standing.
    toursortgroup(comp, &g);
    for (int i = 0; i < s.humancount && i < COMP_HUMANS; i++)
        tourcheckeliminated(&s, s.humans[i]);
    if (s.stagekind == STAGE_DATEORDER)
        tourbuilddateorder(&s);
    if (s.stagekind == STAGE_BRACKET)
        bracketprogress(comp, gi);
}

// The score of a fixture decided without a match, from two generator values.
void computerresult(Competition* comp, const CompGroup& g, Fixture& f)
{
    const int ih = tourstrength(f.hometeam), ia = tourstrength(f.awayteam);
    const bool close = std::abs(ih - ia) < 3;
    // Bounds on r, which runs from 0 to 127. Teams far apart: 0 to 19 is a draw, 21 to 34 a win
    // for the weaker side, and 20 or 35 upwards a win for the stronger. Teams fewer than 3 places
    // apart: 0 to 49, 51 to 69, and 50 or 70 upwards.
    const int d = close ? 50 : 20, w = close ? 70 : 35;
    const int r = tourrandom(comp) & 0x7f;
    // Both values are drawn before anything is decided, so each computer result uses up two of
    // them whatever the outcome, and a replay stays in step with the generator.
    const int h = tourrandom(comp);
    // With equal indexes the away team counts as the stronger.
    const bool homehigher = ih > ia;
    // HIGHER and LOWER name the stronger and the weaker side, not home and away. A draw that the
    // last fixture may not keep is turned by the same r: 10 and above to HIGHER, 0 to 9 to LOWER.
    enum { DRAW, HIGHER, LOWER } outcome;
    if (r < d)
        outcome = DRAW;
    else if (r > d && r < w)
        outcome = LOWER;
    else
        outcome = HIGHER;
    // A group's last fixture always has a winner, so no tie is left level.
    if (outcome == DRAW && g.fixturesplayed + 1 >= g.fixturecount)
        outcome = r >= 10 ? HIGHER : LOWER;
    // The loser's goals, or each side's in a draw. Up to 40960 it is 0 or 1, up to 61440 it is 0
    // or 2, and above that 1 or 3, the odd values of h giving the larger number. So 50001 gives 2.
    int base;
    if (h <= 40960)
        base = h & 1;
    else if (h <= 61440)
        base = 2 * (h & 1);
    else
        base = 2 * (h & 1) + 1;
    if (outcome == DRAW) {
        f.homegoals = f.awaygoals = uint8_t(base);
        return;
    }
    // The winning margin is 1 goal, 2 when h is below 4096 and 3 when it is below 1024. With h =
    // 1000 the base is 0 and the score 3-0; with h = 1001 it is 4-1.
    const int winner = base + 1 + (h < 4096) + (h < 1024);
    // True when the stronger side wins and is at home, or when the weaker side wins and the
    // stronger one is away.
    const bool homewins = (outcome == HIGHER) == homehigher;
    f.homegoals = uint8_t(homewins ? winner : base);
    f.awaygoals = uint8_t(homewins ? base : winner);
}

// The score is made first because the later steps read it from the fixture. Live play, simulation
// and replay all come through here, so a rebuilt fixture goes through the same steps as the
// original.
void decidebycomputer(Competition* comp, int gi, Fixture& f)
{
    computerresult(comp, comp->stage0.groups[gi], f);
    tourrecordstats(comp, 1);
    enterresult(comp, gi, f);
    if (comp->stage0.stagekind == STAGE_LEAGUE)
        recordleague(comp, f);
}

// ---- phases ------------------------------------------------------------------------

void freshstatistics(Competition* comp)
{
    // The first time round the whole store is reset and marked as initialised. Later calls clear
    // only the players of unmarked teams, so marked teams keep their figures.
    if (!tourstatsinitialised()) {
        dbresetstats();
        toursetstatsinitialised(1);
        return;
    }
    const uint16_t* ids;
    const int n = tourteamlist(&ids);
    for (int i = 0; i < n; i++) {
        if (tourteammarked(comp, ids[i]))
            continue;
        TeamInfo t;
        if (!dbgetteam(&t, ids[i]))
            continue;
        for (int j = 0; j < t.squadcount && j < 22; j++) {
            PlayerStats st;
            // A negative position means the player has no record, and none is created for him.
            // Otherwise the same position is used to write the record back.
            const int at = dbgetplayerstats(&st, t.squad[j]);
            if (at < 0)
                continue;
            // The sendings-off are carried over.
            st.team = ids[i];
            // The record was read from the store first, so whatever is not set here, such as the
            // sendings-off, goes back unchanged.
            st.goals = st.cautions = 0;
            st.banned = st.suspension = st.absence = 0;
            dbsetplayerstats(&st, t.squad[j], at);
        }
    }
}

// The statistics store is cut down to the players of the teams now in the
// groups; the front end's player work list is lent for it and given back.
void keepgroupstatistics(const CompStage& s)
{
    DbList* work = dblist(DB_PLAYERWORK);
    if (!work || !work->elements)
        return;
    // The contents are copied out before the list is cleared and refilled, since the list belongs
    // to someone else and must come back as it was.
    const std::vector<uint8_t> saved(work->elements, work->elements + size_t(work->length) * size_t(work->elemsize));
    const int kept = work->length, keptsaved = work->savedlength;
    dbclearlist(work);
    for (int gi = 0; gi < resultsgroupsinuse(s); gi++) {
        const CompGroup& g = s.groups[gi];
        for (int i = 0; i < resultsrowsinuse(g) && i < COMP_GROUPTEAMS; i++) {
            TeamInfo t;
            if (!g.teams[i] || !dbgetteam(&t, g.teams[i]))
                continue;
            for (int j = 0; j < t.squadcount && j < 22; j++)
                dbaddlistid(work, t.squad[j]);
        }
    }
    // Has to run while the work list still holds the squads gathered above, and so before it is
    // cleared.
    dbkeepstatsof();
    dbclearlist(work);
    if (kept > 0)
        std::memcpy(work->elements, saved.data(), saved.size());
    // Both lengths are put back by hand, as clearing and refilling the list has changed what it
    // held.
    work->length = kept;
    work->savedlength = keptsaved;
}

// Opens the next phase, or finishes the competition when a stop rule applies or the script has run
// out. Callers must check the finished flag afterwards.
void openphase(Competition* comp)
{
    CompStage& s = comp->stage0;
    if (s.nohumanrule && !humaninentries(comp)) {
        comp->finished = 1;
        // A stop rule is cleared as it fires. After tourstart has resumed the competition, the
        // same rule therefore no longer blocks the phase it is meant to open.
        s.nohumanrule = 0;
        return;
    }
    if (s.alleliminatedrule && allhumanseliminated(s)) {
        comp->finished = 1;
        s.alleliminatedrule = 0;
        return;
    }
    if (!tourrunnextsegment(&s, s.script, s.scriptpos)) {
        // A script with fewer segments than phases has nothing left to play.
        comp->finished = 1;
        return;
    }
    tourmakefixtures(&s);
    // A one-shot flag, looked at after the segment has run. The store is cut down to the teams now
    // in the groups before the remaining figures are cleared.
    if (s.drawphaseflag) {
        s.drawphaseflag = 0;
        keepgroupstatistics(s);
        freshstatistics(comp);
    }
    tourmarkhumanfixtures(&s);
    // In a replay the saved flags replace the marks just made, so that the same fixtures stop for
    // a human as in the original run. phaseend has already raised phasecounter, so it names the
    // phase being opened.
    if (comp->replaying && comp->saveblock && s.phasecounter < COMP_PHASES)
        for (int i = 0; i < COMP_FIXTURES; i++)
            s.fixtures[i].human = comp->saveblock->humanflags[s.phasecounter][i];
}

// The best second-placed team, by the matches among each group's first four.
void bestplaced(Competition* comp)
{
    CompStage& s = comp->stage0;
    // Static, so these two whole groups stay off the stack. Their contents survive between calls,
    // which is why seconds is cleared here and mini is overwritten for each group.
    static CompGroup mini, seconds;
    std::memset(&seconds, 0, sizeof seconds);
    for (int gi = 0; gi < resultsgroupsinuse(s); gi++) {
        const CompGroup& g = s.groups[gi];
        if (resultsrowsinuse(g) < 2)
            continue;
        // The copy brings the points rules and the fixtures along; its rows are then emptied and
        // built up again from the first four teams only. In a group of five, the second team's win
        // over the fifth adds nothing.
        mini = g;
        const int top = resultsrowsinuse(g) < 4 ? resultsrowsinuse(g) : 4;
        std::memset(mini.rows, 0, sizeof mini.rows);
        mini.teamsplaced = uint8_t(top);
        for (int k = 0; k < top; k++)
            mini.rows[k].team = g.rows[k].team;
        for (int k = 0; k < g.fixturecount && g.firstfixture + k < COMP_FIXTURES; k++) {
            const Fixture& f = g.fixtures[k];
            if (f.played)
                addresult(mini, tourfindrow(&mini, f.hometeam), tourfindrow(&mini, f.awayteam), f.homegoals,
                          f.awaygoals);
        }
        if (const TableRow* second = tourfindrow(&mini, g.rows[1].team))
            seconds.rows[seconds.teamsplaced++] = *second;
    }
    if (!seconds.teamsplaced)
        return;
    seconds.teamcount = seconds.teamsplaced;
    // seconds has no fixtures, so groupdone holds for it and the last criterion, lots, may be
    // drawn.
    seconds.tiebreakcount = COMP_RULES;
    std::memcpy(seconds.tiebreaks, BESTPLACEDBREAKS, COMP_RULES);
    toursortgroup(comp, &seconds);
    const int team = seconds.rows[0].team;
    if (touraddentry(comp, team, 3))
        comp->entries[comp->entrycount - 1].flag = 0;
    for (int i = 0; i < s.qualifiercount && i < COMP_QUALIFIERS; i++)
        if (s.qualifiers[i].team == team) {
            s.qualifiers[i].used = 1;
            break;
        }
}

// A phase-end action doubles as the kind of the next phase. With action 2 and every human out, the
// competition finishes and the action is left set, which lets resume apply it later.
void applyphaseendaction(Competition* comp)
{
    CompStage& s = comp->stage0;
    if (s.phaseendaction == 2 && allhumanseliminated(s)) {
        comp->finished = 1;
        return;
    }
    comp->phasekind = uint8_t(s.phaseendaction);
    s.phaseendaction = 0;
}

// Step 7 of playing on: what happens when every group has played out.
// toursimulatecurrent's variant tests the no-human-team rule in place of the
// qualifier records and does not pause.
PhaseEnd phaseend(Competition* comp, bool simulating)
{
    CompStage& s = comp->stage0;
    // A single unfinished group ends the check. It is made after each fixture, so everything below
    // runs only once a whole phase has been played out.
    for (int gi = 0; gi < resultsgroupsinuse(s); gi++)
        if (!groupdone(s.groups[gi]))
            return PHASE_GOESON;
    s.groupscomplete = 1;
    for (int gi = 0; gi < resultsgroupsinuse(s); gi++) {
        const CompGroup& g = s.groups[gi];
        for (int k = 0; k < g.targetcount && k < COMP_RULES; k++)
            if (const int team = teamatcode(g, g.targets[k]))
                if (touraddentry(comp, team, s.stagecode - SYM_STAGE))
                    comp->entries[comp->entrycount - 1].flag = 0;
    }
    // A bracket stage writes no qualifier records and leaves the list as it is; the other kinds
    // start it afresh.
    if (s.stagekind != STAGE_BRACKET) {
        s.qualifiercount = 0;
        for (int gi = 0; gi < resultsgroupsinuse(s); gi++) {
            const CompGroup& g = s.groups[gi];
            for (int k = 0; k < g.positioncount && k < COMP_RULES && s.qualifiercount < COMP_QUALIFIERS; k++) {
                const int team = teamatcode(g, g.positioncodes[k]);
                if (!team)
                    continue;
                // Positions are stored from 0, so code 12 becomes 1. The target is a group index,
                // or RESULTS_ANYGROUP when the place leads into the bracket.
                QualifierRecord& q = s.qualifiers[s.qualifiercount++];
                q = QualifierRecord{};
                const int target = g.positiontargets[k];
                q.targetgroup = target == int(SYM_BRACKET) ? RESULTS_ANYGROUP : uint8_t(target - SYM_GROUP);
                q.team = uint16_t(team);
                q.sourcegroup = uint8_t(gi);
                q.position = uint8_t(g.positioncodes[k] - SYM_POS1);
            }
        }
    }
    for (int gi = 0; gi < resultsgroupsinuse(s); gi++) {
        const CompGroup& g = s.groups[gi];
        // Only stage 0 exists to take a qualifier.
        if (g.stageposition && g.stagetarget == 0)
            if (const int team = teamatcode(g, g.stageposition))
                s.qualifier = uint16_t(team);
    }
    // Must follow the qualifier records, because bestplaced looks for the chosen team among them
    // to mark it used.
    if (s.bestplacedflag) {
        bestplaced(comp);
        s.bestplacedflag = 0;
    }
    // Saved under the number of the phase just played, so before the counter moves. A replay only
    // reads these flags and must not write over them.
    if (!comp->replaying && comp->saveblock && s.phasecounter < COMP_PHASES)
        for (int i = 0; i < COMP_FIXTURES; i++)
            comp->saveblock->humanflags[s.phasecounter][i] = s.fixtures[i].human;
    s.phasecounter++;
    if (s.phasecounter >= s.phases)
        s.complete = 1;
    if (s.complete)
        comp->finished = 1;
    // Returning PHASE_GOESON here is enough, since the callers test for a finished competition
    // themselves.
    if (comp->finished || s.complete)
        return PHASE_GOESON;
    if (s.phaseendaction) {
        applyphaseendaction(comp);
        s.stopflag = 0;
        // The next phase is not opened now: pending makes the next touradvance open it.
        comp->pending = 1;
        if (simulating) {
            if (s.nohumanrule && !humaninentries(comp)) {
                comp->finished = 1;
                s.nohumanrule = 0;
            }
        } else {
            // Without a human among the qualifiers the competition finishes with pending still set
            // and the stage not complete. tourloadstate knows by that combination that tourstart
            // must have resumed it.
            if (!humaninqualifiers(s))
                comp->finished = 1;
            // A replay must not pause, as touradvance returns at once on a paused competition and
            // the remaining steps would do nothing.
            if (!comp->replaying)
                comp->paused = 1;
        }
        return PHASE_STOPPED;
    }
    openphase(comp);
    return PHASE_OPENED;
}

// Picks the earliest unplayed fixture over all groups (lowest group on equal dates).
bool choosenext(Competition* comp)
{
    CompStage& s = comp->stage0;
    int bestgroup = -1, bestfixture = 0;
    uint32_t bestkey = 0;
    for (int gi = 0; gi < resultsgroupsinuse(s); gi++) {
        CompGroup& g = s.groups[gi];
        if (groupdone(g))
            continue;
        // Fixtures within a group are played in their stored order, so the number played gives the
        // next one; only the first open fixture of each group is compared by date.
        const int at = g.firstfixture + g.fixturesplayed;
        if (at >= COMP_FIXTURES)
            continue;
        const uint32_t key = fixturedatekey(s.fixtures[at]);
        if (bestgroup < 0 || key < bestkey) {
            bestgroup = gi;
            bestfixture = at;
            bestkey = key;
        }
    }
    if (bestgroup < 0)
        return false;
    comp->currentstage = 0;
    s.currentfixture = uint16_t(bestfixture);
    s.currentgroup = uint16_t(bestgroup);
    s.groups[bestgroup].nextfixture = uint16_t(bestfixture);
    // Packs fixture, group and phase into one number: fixture 5 of group 2 in phase 1 gives 5 +
    // 524288 + 33554432 = 34078725. A fixture chosen again while it waits for its match has the
    // same key and is counted once.
    const uint32_t key = uint32_t(bestfixture) + (uint32_t(bestgroup) << 18) + (uint32_t(s.phasecounter & 0x7f) << 25);
    if (key != comp->lastfixturekey) {
        comp->lastfixturekey = key;
        comp->fixturesprocessed++;
    }
    return true;
}

// The replay is over when as many different fixtures have been chosen as the save block recorded.
// From then on play is live and is logged again.
void endreplaywhencaughtup(Competition* comp)
{
    if (comp->saveblock && comp->fixturesprocessed >= comp->saveblock->fixturesprocessed)
        comp->replaying = 0;
}

// Step 6 while replaying: the fixture's fate from the action log.
void replayhuman(Competition* comp, int gi, Fixture& f)
{
    // A "match" entry falls through both branches: the fixture stays unplayed and no cursor moves.
    const int action = readaction(comp);
    if (action == COMP_ACTION_COMPUTER) {
        comp->actioncursor++;
        decidebycomputer(comp, gi, f);
        endreplaywhencaughtup(comp);
    } else if (action == COMP_ACTION_STORED) {
        const CompSaveBlock* b = comp->saveblock;
        // A log that names more stored results than the block holds: the
        // fixture is left for a match rather than read past the results.
        if (comp->storedcursor >= b->resultcount || comp->storedcursor >= COMP_SAVERESULTS)
            return;
        // Both cursors move only after the stored result is known to exist, so the log and the
        // results stay in step.
        comp->actioncursor++;
        f.homegoals = b->results[comp->storedcursor][0];
        f.awaygoals = b->results[comp->storedcursor][1];
        comp->storedcursor++;
        enterresult(comp, gi, f);
        if (comp->stage0.stagekind == STAGE_LEAGUE)
            recordleague(comp, f);
        endreplaywhencaughtup(comp);
    }
}

// What tourstart does: the group phase of a competition that finished for
// want of a human team is resumed into its second phase.
void resume(Competition* comp)
{
    CompStage& s = comp->stage0;
    comp->paused = 0;
    comp->finished = 0;
    // With paused and finished cleared, pending makes the following touradvance open the second
    // phase.
    comp->pending = 1;
    s.complete = 0;
    s.phases = 2;
    s.phasecounter = 1;
    // When every human team was out at the phase end, the phase-end action
    // was never applied and the knock-out phase would run as a group phase
    // (group game types, head-to-head recounts): apply its phase kind now.
    if (s.phaseendaction) {
        comp->phasekind = uint8_t(s.phaseendaction);
        s.phaseendaction = 0;
    }
}

}  // namespace

// ---- public --------------------------------------------------------------------------

int tourstrength(int team)
{
    // The list runs from weakest to strongest: team 64 gives 0 and team 59 gives 39. A team not
    // listed gets COMP_STRENGTHS and so ranks above every listed one.
    for (int i = 0; i < COMP_STRENGTHS; i++)
        if (tourstrengths[i] == team)
            return i;
    return COMP_STRENGTHS;
}

TableRow* tourfindrow(CompGroup* g, int team)
{
    for (int i = 0; i < resultsrowsinuse(*g); i++)
        if (g->rows[i].team == team)
            return &g->rows[i];
    return nullptr;
}

// Old head-to-head counts are cleared so that they cannot sway the first pass. In phase kind 1, a
// finished group then has its level runs counted and is sorted again with those counts.
void toursortgroup(Competition* comp, CompGroup* g)
{
    for (int i = 0; i < resultsrowsinuse(*g); i++)
        g->rows[i].headtohead = 0;
    sortpass(comp, *g);
    if (comp->phasekind == 1 && groupdone(*g)) {
        countheadtohead(*g);
        sortpass(comp, *g);
    }
}

// Matches the row's team still has to play, from the size of the group and how often each pair
// meets: with four teams 3, 6 or 12 in total, less those played. Other modes give 0, and the
// result is never negative.
int tourremaining(const CompStage* s, const CompGroup* g, const TableRow* row)
{
    const int n = g->teamsplaced;
    int total;
    if (g->singleestimate || s->groupmode == MODE_SINGLE)
        total = n - 1;
    else if (s->groupmode == MODE_DOUBLE || s->groupmode == MODE_DOUBLE2)
        total = 2 * n - 2;
    else if (s->groupmode == MODE_QUADRUPLE)
        total = 4 * n - 4;
    else
        return 0;
    const int left = total - row->played;
    return left > 0 ? left : 0;
}

// Returns a pointer into the competition itself. On nullptr the group argument is left unset, so
// check the fixture before using the group.
Fixture* tourcurrentfixture(Competition* comp, CompGroup** group)
{
    CompStage& s = comp->stage0;
    if (s.currentfixture >= COMP_FIXTURES || s.currentgroup >= COMP_GROUPS)
        return nullptr;
    if (group)
        *group = &s.groups[s.currentgroup];
    return &s.fixtures[s.currentfixture];
}

// Plays computer fixtures one after another until a human fixture is reached, a phase end stops
// play, the stop flag is set or the competition finishes.
void touradvance(Competition* comp)
{
    if (!comp || comp->paused || comp->finished)
        return;
    CompStage& s = comp->stage0;
    if (comp->pending) {
        openphase(comp);
        comp->pending = 0;
    }
    // Counts the live steps. tourloadstate repeats touradvance that many times, so a step taken
    // while replaying must not be counted again.
    if (!comp->replaying)
        comp->advancecounter++;
    if (comp->finished) {
        tourchooseawards(comp);
        return;
    }
    for (;;) {
        if (!choosenext(comp))
            break;
        const int gi = s.currentgroup;
        Fixture& f = s.fixtures[s.currentfixture];
        bool computer = !f.human;
        if (computer)
            decidebycomputer(comp, gi, f);
        else if (!comp->replaying)
            logaction(comp, COMP_ACTION_MATCH);  // the cursor stays: the match will take this entry
        else
            replayhuman(comp, gi, f);
        // Asked even when a human fixture was left unplayed; its group is then still open and the
        // answer is PHASE_GOESON.
        const PhaseEnd end = phaseend(comp, false);
        if (end == PHASE_STOPPED)
            return;
        // A newly opened phase keeps the loop going even if the fixture that ended the last one
        // was a human team's.
        if (end == PHASE_OPENED)
            computer = true;
        if (s.complete)
            comp->finished = 1;
        if (comp->finished)
            tourchooseawards(comp);
        // A replayed human fixture also ends the step here, and the next repeated step carries on
        // behind it.
        if (!computer || comp->finished || s.stopflag)
            break;
    }
    s.stopflag = 0;
}

void tourstart(Competition* comp)
{
    // Must come first, since touradvance does nothing while the competition is paused or finished.
    resume(comp);
    touradvance(comp);
}

void toursimulatecurrent(Competition* comp)
{
    if (!comp || comp->paused || comp->finished)
        return;
    CompStage& s = comp->stage0;
    CompGroup* g;
    Fixture* f = tourcurrentfixture(comp, &g);
    if (!f || f->played || g->fixturecount == 0)
        return;
    // The group's index, recovered from its distance to the start of the stage's array.
    const int gi = int(g - s.groups);
    const int home = tourcountsquad(f->hometeam), away = tourcountsquad(f->awayteam);
    if (home >= 7 && away >= 7) {
        // Logged at the cursor where touradvance left its "match" entry, which this replaces. The
        // cursor then moves on so that the entry stays.
        logaction(comp, COMP_ACTION_COMPUTER);
        comp->actioncursor++;
        decidebycomputer(comp, gi, *f);
    } else {
        // A side that cannot field seven players forfeits.
        f->homegoals = uint8_t(home >= 7 && away < 7 ? 2 : 0);
        // One short side loses 2-0. If both are short neither condition holds and the score is
        // 0-0.
        f->awaygoals = uint8_t(away >= 7 && home < 7 ? 2 : 0);
        logaction(comp, COMP_ACTION_STORED);
        // The cursors move as a rebuild will move them, so that the next
        // human fixture's entry does not overwrite this one.
        comp->actioncursor++;
        // The stored-result cursor moves only if the result was taken.
        if (tourrecordresult(comp, f->homegoals, f->awaygoals))
            comp->storedcursor++;
        tourrecordstats(comp, 0);
        enterresult(comp, gi, *f);
        if (s.stagekind == STAGE_LEAGUE)
            recordleague(comp, *f);
    }
    phaseend(comp, true);
    if (s.complete)
        comp->finished = 1;
    // A competition that ends here gets its awards as one that ends in touradvance.
    if (comp->finished)
        tourchooseawards(comp);
}

int tourloadstate(Competition* comp)
{
    CompSaveBlock* b = comp ? comp->saveblock : nullptr;
    // A refused save returns 0 before anything is cleared, so the competition in memory is left as
    // it was.
    if (!b || !tourchecksaveblock(b))
        return 0;
    const CompScript* script = tourbuiltinscript(b->kind);
    if (!script || b->kind != COMP_TOURNAMENT)
        return 0;  // only the tournament keeps a history
    // This wipes the save block pointer too, which is why it was kept in b and is put back
    // straight after.
    std::memset(comp, 0, sizeof *comp);
    comp->saveblock = b;
    CompStage* s = tourgetstage(comp, 0);
    // Set before the rebuild begins, so that the steps below read the log and the human flags and
    // do not write them, and phase ends do not pause.
    comp->replaying = 1;
    tourrestoredraw(comp, b);
    tourrunscript(s, script, 0);
    tourdraw(s);
    tourmakefixtures(s);
    tourmarkhumanfixtures(s);
    tourgetallteams(comp);
    tourreplayrandomdraws(comp);
    tourreplayshuffles(comp);
    // Failing to read the statistics does not stop the rebuild; it only turns the return value
    // into -1.
    const int result = dbreadstats(b->stats, int(COMP_STATSCAPACITY)) < 0 ? -1 : 1;
    // Overrides the marks made above with the saved ones for the first phase; openphase does the
    // same for later phases.
    if (s->phasecounter < COMP_PHASES)
        for (int i = 0; i < COMP_FIXTURES; i++)
            s->fixtures[i].human = b->humanflags[s->phasecounter][i];
    // Repeats the counted steps but stops early once the replay has caught up, as a further step
    // would be live play.
    for (int i = 0; i < b->advancecounter && comp->replaying; i++) {
        // A finished competition counts no advance steps, so a step that
        // finds it finished at a phase end was taken after tourstart.
        if (comp->finished && comp->pending && !s->complete)
            resume(comp);
        touradvance(comp);
    }
    if (tourstatsinitialised() && comp->replaying)
        touradvance(comp);
    // Cleared in any case, even if the log ended before the recorded number of fixtures was
    // reached, so that play continues live.
    comp->replaying = 0;
    // Saved while waiting at a phase end: it waits there again.
    if (comp->pending)
        comp->paused = 1;
    return result;
}
