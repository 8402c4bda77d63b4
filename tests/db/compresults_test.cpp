// Playing a tournament on: the golden transcript of a whole tournament,
// computer results from their two generator values, the tables' tie-breaks,
// human fixtures with scripted results, the rebuild after every step, an
// abandoned match, elimination ending the competition, damaged histories.
#include <cstdlib>

#include "comptour.h"

namespace {

// ---- the golden tournament ----------------------------------------------------------

// toursim_golden.txt is the transcript of the tournament with no human team
// from seed 1 on the sample data set (data/db/fcdb.txt): the draw, all 48
// group results in playing order with the group tables, the knock-out ties
// opened through the bracket table (the phase ends with no human team, so the
// rest is played out through tourstart), the third-place match and the final,
// the awards, the finished flag and the winner. Every score comes from the competition's
// own generator, so any change to the generator's use (the draws of a
// computer result, the scorer and card picks, the award ties) or to the
// tables changes this file. When such a change is meant, regenerate it with
//   build/toursim 1 > tests/db/toursim_golden.txt
// and explain the difference in the change; this test never rewrites it.
TEST_F(TourTest, WholeTournamentMatchesTheGoldenTranscript)
{
    const std::string got = toursimulate(1, nullptr, 0);
    std::ifstream in(VAROVM_SOURCE_DIR "/tests/db/toursim_golden.txt");
    ASSERT_TRUE(in) << "golden transcript missing";
    std::stringstream want;
    want << in.rdbuf();
    if (got != want.str()) {
        std::ofstream("toursim_actual.txt") << got;
        FAIL() << "transcript differs from tests/db/toursim_golden.txt; this run's is in toursim_actual.txt";
    }
    // What the golden file must hold whatever the scores.
    EXPECT_NE(got.find("phase 1 over"), std::string::npos);
    EXPECT_NE(got.find("#63 "), std::string::npos);  // the final
    EXPECT_NE(got.find("#62 "), std::string::npos);  // the match for third place
    EXPECT_NE(got.find(", finished"), std::string::npos);
    EXPECT_NE(got.find("\nwinner "), std::string::npos);
}

// Whoever the player's team is and however it fares, the tournament is
// played to its final: a team that goes out in the groups on result-only
// fixtures leaves the rest to be played out.
TEST_F(TourTest, EveryHumanTeamSeesTheTournamentToItsWinner)
{
    // Every national side and every classic side.
    std::vector<int> teams;
    for (int list : {101, 102}) {
        DbListRecord r;
        ASSERT_EQ(dbgetlist(&r, list), 1) << list;
        teams.insert(teams.end(), r.members, r.members + r.membercount);
    }
    ASSERT_EQ(teams.size(), 56u);
    for (int seed : {1, 2, 3})
        for (int team : teams) {
            const std::string got = toursimulate(seed, &team, 1);
            const size_t last = got.rfind("\nwinner ");
            ASSERT_NE(last, std::string::npos) << seed << " " << team;
            const int winner = std::atoi(got.c_str() + last + 8);
            EXPECT_NE(winner, 0) << seed << " " << team;
            EXPECT_EQ(got.find('\n', last + 1), got.size() - 1) << "the winner is the last line";
            EXPECT_NE(got.find("results 64, advance steps"), std::string::npos) << seed << " " << team;
        }
}

TEST_F(TourTest, TournamentWithoutHumansPlaysEveryMatch)
{
    for (int seed : {1, 2, 3}) {
        start(seed, {});
        touradvance(live.get());
        // The group phase ends on a computer fixture and waits for the front end.
        EXPECT_EQ(live->paused, 1u);
        EXPECT_EQ(live->pending, 1);
        EXPECT_EQ(live->resultsentered, 48);
        EXPECT_EQ(live->stage0.phasecounter, 1);
        // With no human team left in it the competition is over ...
        EXPECT_EQ(live->finished, 1u);
        expectrebuilds("group phase over");
        // ... until the front end plays out the rest.
        live->paused = 0;
        tourstart(live.get());
        EXPECT_EQ(live->finished, 1u);
        EXPECT_EQ(live->phasekind, 2);  // the knock-out phase counts as one
        EXPECT_EQ(live->resultsentered, 64);
        EXPECT_EQ(live->stage0.groupcount, 16);
        EXPECT_EQ(live->stage0.complete, 1u);
        for (int m = 0; m < COMP_CALENDAR; m++)
            EXPECT_EQ(live->calendar[m].played, 1) << m;
        // The final's teams are the semi-finals' winners, third place their losers.
        const CompStage& s = live->stage0;
        EXPECT_EQ(s.groups[14].teams[0], s.groups[12].rows[0].team);
        EXPECT_EQ(s.groups[14].teams[1], s.groups[13].rows[0].team);
        EXPECT_EQ(s.groups[15].teams[0], s.groups[12].rows[1].team);
        EXPECT_EQ(s.groups[15].teams[1], s.groups[13].rows[1].team);
        // No knock-out tie was left level.
        for (int t = 0; t < 16; t++)
            EXPECT_NE(s.groups[t].fixtures[0].homegoals, s.groups[t].fixtures[0].awaygoals) << t;
        EXPECT_NE(tourgetawardplayer(live.get()), 0);
        expectrebuilds("finished");
    }
}

TEST_F(TourTest, BracketTableCarriesTheWinners)
{
    start(5, {});
    touradvance(live.get());
    const CompStage& s = live->stage0;
    // The first places and second places of the groups go to the ties the
    // script names; ties 1, 3, 4 and 6 put their group winner at home.
    const int firsttie[8] = {0, 4, 5, 1, 2, 6, 7, 3}, secondtie[8] = {4, 0, 1, 5, 6, 2, 3, 7};
    int winners[8], runners[8];
    for (int g = 0; g < 8; g++) {
        winners[g] = s.groups[g].rows[0].team;
        runners[g] = s.groups[g].rows[1].team;
    }
    live->paused = 0;
    tourstart(live.get());
    for (int g = 0; g < 8; g++) {
        const CompGroup& a = s.groups[firsttie[g]];
        const CompGroup& b = s.groups[secondtie[g]];
        EXPECT_EQ(a.teams[0], winners[g]) << g;
        EXPECT_TRUE(b.teams[1] == runners[g]) << g;
    }
    for (int n = 8; n < 15; n++) {
        int from[2], k = 0;
        for (int t = 0; t < 14; t++)
            if (tourbracketnext[t] == n)
                from[k++] = t;
        ASSERT_EQ(k, 2);
        // The partner (the lower tie) goes first: its winner is at home.
        EXPECT_EQ(s.groups[n].teams[0], s.groups[from[0]].rows[0].team) << n;
        EXPECT_EQ(s.groups[n].teams[1], s.groups[from[1]].rows[0].team) << n;
    }
}

// A phase whose script asks for the draw-phase statistics keeps only the
// players of the teams now in its groups, and starts their counts afresh
// (the sendings-off are carried over).
TEST_F(TourTest, DrawPhaseKeepsTheStatisticsOfTheTeamsInItsGroups)
{
    start(1, {});
    touradvance(live.get());
    ASSERT_EQ(live->paused, 1u);
    CompStage& s = live->stage0;
    const uint16_t* ids;
    const int n = tourteamlist(&ids);
    ASSERT_EQ(n, 32);
    std::vector<int> first(static_cast<size_t>(n), 0);
    for (int i = 0; i < n; i++) {
        TeamInfo t;
        ASSERT_EQ(dbgetteam(&t, ids[i]), 1);
        first[size_t(i)] = t.squad[0];
        PlayerStats st;
        const int at = dbgetplayerstats(&st, t.squad[0]);
        st.team = ids[i];
        st.goals = 3;
        st.sendoffs = 1;
        st.absence = 2;
        ASSERT_EQ(dbsetplayerstats(&st, t.squad[0], at), 1);
    }
    toursetstatsinitialised(1);
    s.drawphaseflag = 1;
    s.stopflag = 1;  // open the knock-out phase and play its first match only
    live->paused = 0;
    tourstart(live.get());
    ASSERT_EQ(live->resultsentered, 49);
    EXPECT_EQ(s.drawphaseflag, 0u);
    int kept = 0, dropped = 0;
    for (int i = 0; i < n; i++) {
        bool intie = false, playedtie = false;
        for (int g = 0; g < 8; g++)
            for (int k = 0; k < 2; k++)
                if (s.groups[g].teams[k] == ids[i]) {
                    intie = true;
                    playedtie = s.groups[g].fixturesplayed > 0;
                }
        PlayerStats st;
        const int at = dbgetplayerstats(&st, first[size_t(i)]);
        if (!intie) {
            EXPECT_EQ(at, -1) << ids[i];
            dropped++;
        } else if (!playedtie) {
            ASSERT_GE(at, 0) << ids[i];
            EXPECT_EQ(st.goals, 0) << ids[i];
            EXPECT_EQ(st.absence, 0) << ids[i];
            EXPECT_EQ(st.sendoffs, 1) << ids[i];
            kept++;
        }
    }
    EXPECT_EQ(dropped, 16);
    EXPECT_EQ(kept, 14);
}

// ---- computer results -----------------------------------------------------------------

// The result a fixture gets from the two generator values r and h.
struct Expected {
    int home, away;
};
Expected oracle(int ih, int ia, int r, int h, bool last)
{
    const bool close = std::abs(ih - ia) < 3;
    const int d = close ? 50 : 20, w = close ? 70 : 35;
    int winner;  // 0 draw, 1 home, 2 away
    const int higher = ih > ia ? 1 : 2, lower = 3 - higher;
    if (r < d)
        winner = last ? (r >= 10 ? higher : lower) : 0;
    else if (r > d && r < w)
        winner = lower;
    else
        winner = higher;
    const int base = h <= 40960 ? (h & 1) : h <= 61440 ? 2 * (h & 1) : 2 * (h & 1) + 1;
    const int win = base + 1 + (h < 4096) + (h < 1024);
    return winner == 0 ? Expected{base, base} : winner == 1 ? Expected{win, base} : Expected{base, win};
}

TEST_F(TourTest, ComputerResultsFollowTheirTwoDraws)
{
    // Group A of seed 0 is the seeding: 59, 35, 53, 26 (strength 39, 13, 22, 25).
    int draws = 0, wins[3] = {0, 0, 0};
    for (int seed = 0; seed < 12; seed++) {
        start(seed, {});
        for (int step = 0; step < 6; step++) {
            // One fixture at a time: a copy of the generator tells the draws.
            Competition& c = *live;
            CompGroup& a = c.stage0.groups[0];
            if (a.fixturesplayed >= a.fixturecount)
                break;
            // Play every other group's fixtures that come first by hand: stop
            // the loop after each fixture with the stop flag.
            c.stage0.stopflag = 1;
            uint32_t g[6];
            std::memcpy(g, c.generator, sizeof g);
            const int r = int(randomstep(g)) & 0x7f;
            const int h = int(randomstep(g));
            touradvance(&c);
            const Fixture& f = c.stage0.fixtures[c.stage0.currentfixture];
            CompGroup& grp = c.stage0.groups[c.stage0.currentgroup];
            const Expected e = oracle(tourstrength(f.hometeam), tourstrength(f.awayteam), r, h,
                                      grp.fixturesplayed == grp.fixturecount);
            ASSERT_EQ(f.played, 1);
            EXPECT_EQ(f.homegoals, e.home) << seed << " " << step;
            EXPECT_EQ(f.awaygoals, e.away) << seed << " " << step;
            draws += f.homegoals == f.awaygoals;
            wins[f.homegoals > f.awaygoals ? 1 : f.homegoals < f.awaygoals ? 2 : 0]++;
        }
    }
    EXPECT_GT(draws, 0);
    EXPECT_GT(wins[1], 0);
    EXPECT_GT(wins[2], 0);
    EXPECT_EQ(tourstrength(59), 39);
    EXPECT_EQ(tourstrength(64), 0);
    EXPECT_EQ(tourstrength(1), 40);
}

// ---- tables ---------------------------------------------------------------------------

struct RowValues {
    int team, points, gf, ga, home, away, won, wonaway;
};

TEST_F(CompTest, TieBreaksOrderTheTable)
{
    auto c = std::make_unique<Competition>();
    const struct {
        const char* what;
        std::vector<int> breaks;
        std::vector<RowValues> rows;
        std::vector<int> want;
    } cases[] = {
        {"points first", {20}, {{1, 3, 0, 5, 0, 0, 1, 0}, {2, 6, 1, 0, 0, 0, 2, 0}}, {2, 1}},
        {"goal difference", {20, 16}, {{1, 4, 3, 3, 0, 0, 1, 0}, {2, 4, 2, 1, 0, 0, 1, 0}}, {2, 1}},
        {"negative difference", {20}, {{1, 4, 0, 3, 0, 0, 1, 0}, {2, 4, 1, 3, 0, 0, 1, 0}}, {2, 1}},
        {"goals when the difference is level", {20, 16}, {{1, 4, 2, 1, 0, 0, 1, 0}, {2, 4, 5, 4, 0, 0, 1, 0}}, {2, 1}},
        {"home goals", {17}, {{1, 4, 5, 4, 1, 4, 1, 0}, {2, 4, 5, 4, 3, 2, 1, 0}}, {2, 1}},
        {"away goals", {18}, {{1, 4, 5, 4, 3, 2, 1, 0}, {2, 4, 5, 4, 1, 4, 1, 0}}, {2, 1}},
        {"wins", {21}, {{1, 4, 5, 4, 3, 2, 0, 0}, {2, 4, 5, 4, 1, 4, 1, 0}}, {2, 1}},
        {"away wins", {22}, {{1, 4, 5, 4, 3, 2, 1, 0}, {2, 4, 5, 4, 1, 4, 1, 1}}, {2, 1}},
        {"criterion 19 decides nothing", {19, 16}, {{1, 4, 1, 0, 0, 0, 1, 0}, {2, 4, 2, 0, 0, 0, 1, 0}}, {2, 1}},
        {"the first deciding criterion wins", {16, 20}, {{1, 4, 3, 0, 0, 0, 1, 0}, {2, 4, 4, 3, 0, 0, 1, 0}}, {2, 1}},
        {"level on all stays", {20, 16}, {{1, 4, 2, 2, 0, 0, 1, 0}, {2, 4, 2, 2, 0, 0, 1, 0}}, {1, 2}},
        {"three rows", {20}, {{1, 1, 1, 1, 0, 0, 0, 0}, {2, 4, 0, 2, 0, 0, 1, 0}, {3, 4, 3, 1, 0, 0, 1, 0}}, {3, 2, 1}},
    };
    for (const auto& k : cases) {
        std::memset(c.get(), 0, sizeof(Competition));
        tourgetstage(c.get(), 0);
        CompGroup& g = c->stage0.groups[0];
        g.teamsplaced = uint8_t(k.rows.size());
        g.fixturecount = 1;  // not played out: no lots, no head-to-head recount
        for (size_t i = 0; i < k.rows.size(); i++) {
            const RowValues& r = k.rows[i];
            g.rows[i] = TableRow{uint16_t(r.team), 0, 0, uint8_t(r.won), uint8_t(r.wonaway), 0, 0, uint8_t(r.points),
                                 0, uint16_t(r.gf), uint16_t(r.ga), uint16_t(r.home), uint16_t(r.away)};
        }
        g.tiebreakcount = uint8_t(k.breaks.size());
        for (size_t i = 0; i < k.breaks.size(); i++)
            g.tiebreaks[i] = uint8_t(k.breaks[i]);
        toursortgroup(c.get(), &g);
        std::vector<int> got;
        for (size_t i = 0; i < k.rows.size(); i++)
            got.push_back(g.rows[i].team);
        EXPECT_EQ(got, k.want) << k.what;
    }
}

// Group A of the tournament, played out with chosen scores (fixtures in list
// order 0-1, 2-3, 1-3, 0-2, 1-2, 0-3).
void playgroup(Competition* c, const int scores[6][2])
{
    CompGroup& g = c->stage0.groups[0];
    for (int k = 0; k < 6; k++) {
        Fixture& f = g.fixtures[k];
        f.homegoals = uint8_t(scores[k][0]);
        f.awaygoals = uint8_t(scores[k][1]);
        f.played = 1;
        g.fixturesplayed++;
        TableRow* h = tourfindrow(&g, f.hometeam);
        TableRow* a = tourfindrow(&g, f.awayteam);
        const int hp = scores[k][0] > scores[k][1] ? 3 : scores[k][0] == scores[k][1] ? 1 : 0;
        const int ap = scores[k][1] > scores[k][0] ? 3 : scores[k][0] == scores[k][1] ? 1 : 0;
        h->played++, a->played++;
        h->points = uint8_t(h->points + hp), a->points = uint8_t(a->points + ap);
        h->won = uint8_t(h->won + (hp == 3)), a->won = uint8_t(a->won + (ap == 3));
        h->goalsfor = uint16_t(h->goalsfor + scores[k][0]), h->goalsagainst = uint16_t(h->goalsagainst + scores[k][1]);
        a->goalsfor = uint16_t(a->goalsfor + scores[k][1]), a->goalsagainst = uint16_t(a->goalsagainst + scores[k][0]);
    }
    toursortgroup(c, &g);
}

TEST_F(CompTest, LevelTeamsGoByHeadToHeadThenLots)
{
    // Seeding group A: 59 (0), 35 (1), 53 (2), 26 (3). Tie-breaks: goal
    // difference, goals, head-to-head, lots.
    const struct {
        const char* what;
        std::vector<int> humans;
        int scores[6][2];
        std::vector<int> want;
        int lotsused;
    } cases[] = {
        // 59 and 35 level on 4 points, difference 0, one goal each; 35 beat 59.
        // Lots are drawn (and used up) before the head-to-head recount.
        {"head-to-head", {}, {{0, 1}, {0, 0}, {0, 1}, {1, 0}, {0, 0}, {0, 0}}, {26, 35, 59, 53}, 1},
        {"head-to-head beats a human's lots", {35}, {{0, 1}, {0, 0}, {0, 1}, {1, 0}, {0, 0}, {0, 0}}, {26, 35, 59, 53}, 1},
        {"head-to-head lifts a human team", {59}, {{1, 0}, {0, 0}, {1, 0}, {0, 1}, {0, 0}, {0, 0}}, {53, 59, 35, 26}, 1},
        // All four on 4 points and level in difference; 59 and 35 (two goals
        // each) drew: lots put a human team below a computer team.
        {"lots: human below computer", {59}, {{1, 1}, {0, 0}, {1, 0}, {1, 0}, {0, 1}, {0, 1}}, {35, 59, 53, 26}, 1},
        {"lots: human row j stays", {35}, {{1, 1}, {0, 0}, {1, 0}, {1, 0}, {0, 1}, {0, 1}}, {59, 35, 53, 26}, 1},
        {"lots: two computer teams keep their order", {}, {{1, 1}, {0, 0}, {1, 0}, {1, 0}, {0, 1}, {0, 1}}, {59, 35, 53, 26}, 1},
        {"lots: two human teams keep their order", {59, 35}, {{1, 1}, {0, 0}, {1, 0}, {1, 0}, {0, 1}, {0, 1}}, {59, 35, 53, 26}, 1},
    };
    for (const auto& k : cases) {
        std::memset(live.get(), 0, sizeof(Competition));
        CompStage* s = tourgetstage(live.get(), 0);
        ASSERT_EQ(tourrunscript(s, tourbuiltinscript(COMP_TOURNAMENT), 0), 1);
        for (int h : k.humans)
            tourpushteam(s, h);
        ASSERT_EQ(tourdraw(s), 1);
        tourmakefixtures(s);
        playgroup(live.get(), k.scores);
        const CompGroup& g = s->groups[0];
        std::vector<int> got;
        for (int i = 0; i < 4; i++)
            got.push_back(g.rows[i].team);
        EXPECT_EQ(got, k.want) << k.what;
        EXPECT_EQ(g.lotsused, k.lotsused) << k.what;
    }
}

TEST_F(CompTest, LotsWaitForTheGroupToEnd)
{
    CompStage* s = tourgetstage(live.get(), 0);
    ASSERT_EQ(tourrunscript(s, tourbuiltinscript(COMP_TOURNAMENT), 0), 1);
    tourpushteam(s, 59);
    ASSERT_EQ(tourdraw(s), 1);
    tourmakefixtures(s);
    CompGroup& g = s->groups[0];
    // Nothing played: everybody level, but lots are not drawn yet.
    toursortgroup(live.get(), &g);
    EXPECT_EQ(g.rows[0].team, 59);
    EXPECT_EQ(g.lotsused, 0);
}

// ---- human fixtures, the rebuild and the end -------------------------------------------

TEST_F(TourTest, HumanFixturesStopAndRebuildAfterEveryStep)
{
    const struct {
        std::vector<int> humans;
        int seed;
        int home, away;  // every human match's score, from the first human's view
    } cases[] = {
        {{59}, 3, 2, 0},      // a seeded team wins through the group
        {{59, 35}, 4, 1, 1},  // two human teams in one group meet each other
        {{35, 72}, 6, 3, 1},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.seed);
        if (k.humans.size() == 1)
            start(k.seed, {k.humans[0]});
        else
            start(k.seed, {k.humans[0], k.humans[1]});
        expectrebuilds("drawn");
        int matches = 0;
        for (int step = 0; step < 200 && !live->finished; step++) {
            touradvance(live.get());
            expectrebuilds("advance " + std::to_string(step));
            if (live->paused) {
                live->paused = 0;
                continue;
            }
            if (!athumanfixture())
                continue;
            const Fixture* f = current();
            const bool firstathome = f->hometeam == k.humans[0];
            const uint16_t before = live->resultsentered;
            playmatch(firstathome ? k.home : k.away, firstathome ? k.away : k.home);
            matches++;
            EXPECT_EQ(live->resultsentered, before + 1);
            EXPECT_EQ(block->resultcount, matches);
            expectrebuilds("match " + std::to_string(matches));
        }
        EXPECT_GE(matches, 3);
        EXPECT_EQ(live->stage0.phasecounter >= 1, true);
        // Every human fixture's result is the scripted one.
        for (int m = 0; m < 48; m++) {
            const Fixture& f = live->calendar[m];
            if (f.hometeam == k.humans[0] || f.awayteam == k.humans[0]) {
                const bool home = f.hometeam == k.humans[0];
                EXPECT_EQ(home ? f.homegoals : f.awaygoals, k.home) << m;
                EXPECT_EQ(home ? f.awaygoals : f.homegoals, k.away) << m;
            }
        }
    }
}

TEST_F(TourTest, AbandonedMatchLeavesTheCompetitionUnchanged)
{
    start(3, {59});
    touradvance(live.get());
    ASSERT_TRUE(athumanfixture());
    auto before = snapshot(*live);
    const std::vector<PlayerStats> stats = allstats();
    ASSERT_EQ(tourpreparematch(live.get()), 1);
    ASSERT_EQ(tourpackstate(live.get()), 1);
    tourabandonmatch(live.get());
    ASSERT_EQ(tourloadstate(live.get()), 1);
    live->abandoned = 1;  // the front end's note of the quit match
    TourPlayerResult scored[2][20] = {};
    scored[0][0].goals = 3;
    tourapplyresult(live.get(), scored);
    live->abandoned = 0;
    expectsamecompetition(*before, *live);
    EXPECT_EQ(allstats(), stats);
    EXPECT_EQ(block->resultcount, 0);
    // The match can be played again.
    ASSERT_TRUE(athumanfixture());
    playmatch(1, 0);
    EXPECT_EQ(live->resultsentered, before->resultsentered + 1);
}

TEST_F(TourTest, EliminationEndsTheCompetition)
{
    start(3, {59});
    for (int step = 0; step < 100 && !live->finished && !live->paused; step++) {
        touradvance(live.get());
        if (athumanfixture()) {
            const bool home = current()->hometeam == 59;
            playmatch(home ? 0 : 5, home ? 5 : 0);
        }
    }
    // Three defeats: out of the first two places with a match to go or at the end.
    EXPECT_EQ(tourgetteamstage(live.get(), 59), 1);
    EXPECT_EQ(live->finished, 1u);
    EXPECT_EQ(live->paused, 1u);
    EXPECT_EQ(live->stage0.phasecounter, 1);
    expectrebuilds("eliminated");
    // Resuming plays out the rest with no human fixture in it.
    live->paused = 0;
    tourstart(live.get());
    EXPECT_EQ(live->resultsentered, 64);
    EXPECT_EQ(live->finished, 1u);
}

TEST_F(TourTest, SimulatedHumanFixturesReplay)
{
    start(8, {59, 63});
    for (int step = 0; step < 200 && !live->finished; step++) {
        touradvance(live.get());
        if (live->paused) {
            expectrebuilds("paused");
            live->paused = 0;
            continue;
        }
        if (athumanfixture()) {
            toursimulatecurrent(live.get());
            EXPECT_TRUE(current()->played);
            expectrebuilds("simulated " + std::to_string(step));
        }
    }
    EXPECT_EQ(live->finished, 1u);
}

TEST_F(TourTest, DamagedHistoriesAreRefusedOrLeftForAMatch)
{
    start(3, {59});
    touradvance(live.get());
    ASSERT_TRUE(athumanfixture());
    ASSERT_EQ(tourpreparematch(live.get()), 1);
    ASSERT_EQ(tourpackstate(live.get()), 1);
    // The log says "take a stored result" but none was stored: the fixture
    // is left for its match instead of reading past the results.
    ASSERT_EQ(tourloadstate(live.get()), 1);
    EXPECT_TRUE(athumanfixture());
    EXPECT_EQ(live->storedcursor, 0);
    // A block that fails its checks changes nothing.
    auto before = snapshot(*live);
    block->kind = 9;
    EXPECT_EQ(tourloadstate(live.get()), 0);
    expectsamecompetition(*before, *live);
    block->kind = COMP_TOURNAMENT;
    block->actioncount = COMP_SAVERESULTS + 1;
    EXPECT_EQ(tourloadstate(live.get()), 0);
    block->actioncount = 0;
    // A damaged statistics block: rebuilt, statistics empty, reported.
    block->stats[0] = 1;   // one team section ...
    block->stats[7] = 0xFF;  // ... flagging squad places past the 22 a team has
    EXPECT_EQ(tourloadstate(live.get()), -1);
    EXPECT_EQ(dbgetstatscount(), 0);
    live->saveblock = nullptr;
    EXPECT_EQ(tourloadstate(live.get()), 0);
}

}  // namespace
