// Match preparation and the records around a match: the two set-ups and the
// match values by phase and tie, the one-match kinds, a second leg, the
// players' statistics updates, the stored form of a set-up.
#include "comptour.h"

namespace {

// ---- statistics updates ---------------------------------------------------------------

struct StatsValues {
    // The order of the positional initialisers in the cases below. suspension and absence count
    // the matches still to be missed, through cards and through injury; banned shuts the player
    // out of further updates.
    int goals, cautions, sendoffs, banned, suspension, absence;
};

// A caution weighs 1 point and a sending-off 2, and the total reached sets the suspension. In row
// 3 a total of 2 costs one match, 4 two and 6 three: 3 cautions and 1 sending-off make 5, one more
// caution makes 6, so three matches. Going from 6 to 8 means a ban. A caution in the same match as
// a sending-off is not counted.
TEST_F(CompTest, PlayerStatisticsUpdates)
{
    const struct {
        const char* what;
        StatsValues before;
        // phaseflags has the form tourphaseflags() returns and is set only in the league cases,
        // where the same total costs less later on: 6 cautions give two matches with 1 | 4 but one
        // with 2 | 16.
        int stagekind, row, phaseflags, goals, cautions, sendoffs, injured;
        // The expected return value: 1 if the match counted for the player, 0 if he was banned,
        // suspended or injured. A suspended or injured player has his counter reduced by one
        // instead, and goals reported for him are dropped.
        int counted;
        StatsValues after;
    } cases[] = {
        {"goals and a caution", {1, 0, 0, 0, 0, 0}, STAGE_GROUPS, 3, 0, 2, 1, 0, 0, 1, {3, 1, 0, 0, 0, 0}},
        {"sent off with a caution, nothing before: one match", {0, 0, 0, 0, 0, 0}, STAGE_GROUPS, 3, 0, 0, 1, 1, 0, 1, {0, 0, 1, 0, 1, 0}},
        {"second caution reaches 2: one match", {0, 1, 0, 0, 0, 0}, STAGE_GROUPS, 3, 0, 0, 1, 0, 0, 1, {0, 2, 0, 0, 1, 0}},
        {"reaching 4: two matches", {0, 3, 0, 0, 0, 0}, STAGE_BRACKET, 3, 0, 0, 1, 0, 0, 1, {0, 4, 0, 0, 2, 0}},
        {"reaching 6: three matches", {0, 3, 1, 0, 0, 0}, STAGE_GROUPS, 3, 0, 0, 1, 0, 0, 1, {0, 4, 1, 0, 3, 0}},
        {"reaching 7 from fewer: banned", {0, 2, 2, 0, 0, 0}, STAGE_GROUPS, 3, 0, 0, 0, 1, 0, 1, {0, 2, 3, 1, 0, 0}},
        {"banned: never updated again", {0, 2, 3, 1, 0, 0}, STAGE_GROUPS, 3, 0, 4, 1, 0, 0, 0, {0, 2, 3, 1, 0, 0}},
        {"suspended scorer: no goal, one match served", {0, 0, 1, 0, 2, 0}, STAGE_GROUPS, 3, 0, 2, 0, 0, 0, 0, {0, 0, 1, 0, 1, 0}},
        {"injured: counts down", {5, 0, 0, 0, 0, 2}, STAGE_GROUPS, 3, 0, 1, 0, 0, 0, 0, {5, 0, 0, 0, 0, 1}},
        {"injury recorded", {0, 0, 0, 0, 0, 0}, STAGE_GROUPS, 3, 0, 1, 0, 0, 1, 1, {1, 0, 0, 0, 0, 1}},
        {"row 0 thresholds are higher", {0, 3, 0, 0, 0, 0}, STAGE_GROUPS, 0, 0, 0, 1, 0, 0, 1, {0, 4, 0, 0, 0, 0}},
        {"league, first half: two matches", {0, 5, 0, 0, 0, 0}, STAGE_LEAGUE, 3, 1 | 4, 0, 1, 0, 0, 1, {0, 6, 0, 0, 2, 0}},
        {"league, second half: one match", {0, 5, 0, 0, 0, 0}, STAGE_LEAGUE, 3, 2 | 16, 0, 1, 0, 0, 1, {0, 6, 0, 0, 1, 0}},
        {"league, first third: three matches", {0, 3, 0, 0, 0, 0}, STAGE_LEAGUE, 3, 1 | 4, 0, 1, 0, 0, 1, {0, 4, 0, 0, 3, 0}},
        {"one-match kinds: only the sending-off", {0, 5, 0, 0, 0, 0}, STAGE_ONEMATCH, 3, 0, 0, 1, 0, 0, 1, {0, 6, 0, 0, 0, 0}},
    };
    live->kind = COMP_TOURNAMENT;
    for (const auto& k : cases) {
        dbresetstats();
        PlayerStats s{};
        s.goals = uint16_t(k.before.goals);
        s.cautions = uint8_t(k.before.cautions);
        s.sendoffs = uint8_t(k.before.sendoffs);
        s.banned = uint8_t(k.before.banned);
        s.suspension = uint8_t(k.before.suspension);
        s.absence = uint8_t(k.before.absence);
        s.team = HARROW;
        dbsetplayerstats(&s, 301, -1);
        EXPECT_EQ(tourupdateplayerstats(live.get(), 301, HARROW, k.stagekind, k.row, k.phaseflags, k.goals, k.cautions,
                                        k.sendoffs, k.injured),
                  k.counted)
            << k.what;
        PlayerStats a;
        dbgetplayerstats(&a, 301);
        EXPECT_EQ(a.goals, k.after.goals) << k.what;
        EXPECT_EQ(a.cautions, k.after.cautions) << k.what;
        EXPECT_EQ(a.sendoffs, k.after.sendoffs) << k.what;
        EXPECT_EQ(a.banned, k.after.banned) << k.what;
        // For a banned player the stored suspension is left open: the comparison uses 0, which is
        // what the table gives.
        EXPECT_EQ(a.banned ? 0 : a.suspension, k.after.suspension) << k.what;
        EXPECT_EQ(a.absence, k.after.absence) << k.what;
    }
}

// Flags 1 and 2 tell the halves apart, 4, 8 and 16 the thirds. With 42 matches the third changes
// at 14 and 28 and the half at 21, so 21 played gives 2 | 8: second half, middle third.
TEST(CompPhaseFlags, HalvesAndThirds)
{
    const struct {
        int played, count, flags;
    } cases[] = {{0, 42, 1 | 4}, {13, 42, 1 | 4}, {14, 42, 1 | 8}, {21, 42, 2 | 8}, {28, 42, 2 | 16}, {41, 42, 2 | 16}};
    for (const auto& k : cases)
        EXPECT_EQ(tourphaseflags(k.played, k.count), k.flags) << k.played;
}

// ---- the tournament's matches --------------------------------------------------------

TEST_F(TourTest, GroupMatchSetups)
{
    start(3, {59});
    touradvance(live.get());
    ASSERT_TRUE(athumanfixture());
    const Fixture f = *current();
    ASSERT_EQ(tourpreparematch(live.get()), 1);
    const TourMatchValues* v = tourgetmatchvalues();
    EXPECT_EQ(v->gametype, GAME_GROUP);
    // A group match may end level, so its result stands; the tournament's knock-out matches get
    // RULE_EXTRATIME instead.
    EXPECT_EQ(v->matchrule, RULE_STANDS);
    EXPECT_EQ(v->venue, f.venue);
    EXPECT_EQ(v->daypart, f.daypart);
    EXPECT_EQ(v->month, f.month);
    EXPECT_EQ(v->day, f.day);
    EXPECT_EQ(v->totalgoals, live->totalgoals);
    for (int side = 0; side < 2; side++) {
        const MatchTeamSetup* s = tourgetsetup(side);
        ASSERT_NE(s->team, nullptr);
        EXPECT_EQ(s->team->id, side ? f.awayteam : f.hometeam);
        EXPECT_EQ(s->squad->team, s->team->id);
        // Every player the squad takes, in team order, at most 20.
        uint32_t insquad = 0;
        for (int j = 0; j < s->team->squadcount; j++)
            insquad += dbinmatchsquad(s->team->squad[j], s->squad);
        EXPECT_EQ(s->squadplayers, std::min(insquad, 20u));
        EXPECT_GE(s->squadplayers, 11u);
        EXPECT_EQ(s->startingplayers, s->squad->count);
        // The row used by the tournament cases of PlayerStatisticsUpdates; one-match kinds get row
        // 0, with its higher thresholds.
        EXPECT_EQ(s->disciplinerow, 3u);
        EXPECT_EQ(s->group, live->stage0.currentgroup);
        EXPECT_EQ(s->flags & SETUP_FINAL, 0u);
        for (uint32_t k = 0; k < s->squadplayers; k++) {
            ASSERT_NE(s->players[k], nullptr);
            EXPECT_EQ(s->stats[k]->id, s->players[k]->id);
            EXPECT_EQ(dbinmatchsquad(s->players[k]->id, s->squad), 1);
        }
    }
    // The match's entry in the log says its result will be stored.
    EXPECT_EQ(block->actions[live->actioncursor], COMP_ACTION_STORED);
    EXPECT_EQ(tourteammarked(live.get(), f.hometeam), 1);
    EXPECT_EQ(tourteammarked(live.get(), f.awayteam), 1);

    // The second match carries the first's result in the form flags.
    playmatch(f.hometeam == 59 ? 2 : 0, f.hometeam == 59 ? 0 : 2);
    touradvance(live.get());
    ASSERT_TRUE(athumanfixture());
    ASSERT_EQ(tourpreparematch(live.get()), 1);
    const int side = current()->hometeam == 59 ? 0 : 1;
    // The low four bits hold the code of the latest result, the same code tourformcodes() returns
    // below. The figures that follow come from the single 2-0 win: 3 points, 1 match, 2 goals.
    EXPECT_EQ(tourgetsetup(side)->flags & 15, 3u);  // a win
    EXPECT_EQ(tourgetsetup(side)->points, 3u);
    EXPECT_EQ(tourgetsetup(side)->played, 1u);
    EXPECT_EQ(tourgetsetup(side)->goalsfor, 2u);
    uint8_t codes[3];
    EXPECT_EQ(tourformcodes(&live->stage0, live->stage0.currentgroup, 59, codes), 1);
    EXPECT_EQ(codes[0], 3);
}

TEST_F(TourTest, KnockoutMatchesByTieLevel)
{
    // 59 wins every match; its knock-out matches go first-level, quarter,
    // semi, final.
    start(3, {59});
    std::vector<int> types;
    // The step limit turns a tournament that stops moving into a failed check on finished instead
    // of an endless loop.
    for (int step = 0; step < 100 && !live->finished; step++) {
        touradvance(live.get());
        if (live->paused) {
            live->paused = 0;
            continue;
        }
        if (!athumanfixture())
            continue;
        ASSERT_EQ(tourpreparematch(live.get()), 1);
        const TourMatchValues* v = tourgetmatchvalues();
        types.push_back(v->gametype);
        if (live->phasekind == 2) {
            EXPECT_EQ(v->matchrule, RULE_EXTRATIME);
            const int side = current()->hometeam == 59 ? 0 : 1;
            const MatchTeamSetup* s = tourgetsetup(side);
            // Goals and matches so far from the tally; where it qualified from.
            EXPECT_GE(s->played, 3u);
            EXPECT_EQ(s->group, 0u);
            EXPECT_EQ(s->position, 0u);
            if (v->gametype == GAME_FINAL) {
                EXPECT_NE(s->flags & SETUP_FINAL, 0u);
                // The awards are already settled when the final is prepared, so the match values
                // can carry them. The fair play team must be neither of the finalists.
                EXPECT_EQ(live->awardflags[0], 1u);
                EXPECT_EQ(v->scorergoals, tourgetawardgoals(live.get()));
                EXPECT_NE(v->scorername[0], 0);
                EXPECT_NE(v->fairplayteam, current()->hometeam);
                EXPECT_NE(v->fairplayteam, current()->awayteam);
            }
        }
        const bool home = current()->hometeam == 59;
        // The order matters: pack the state, record the score, load the state back, and only then
        // apply the players' records to what was loaded.
        ASSERT_EQ(tourpackstate(live.get()), 1);
        ASSERT_EQ(tourrecordresult(live.get(), home ? 3 : 0, home ? 0 : 3), 1);
        ASSERT_EQ(tourloadstate(live.get()), 1);
        static const TourPlayerResult none[2][20] = {};
        tourapplyresult(live.get(), none);
    }
    EXPECT_EQ(types, (std::vector<int>{GAME_GROUP, GAME_GROUP, GAME_GROUP, GAME_FIRSTKNOCKOUT, GAME_QUARTERFINAL,
                                       GAME_SEMIFINAL, GAME_FINAL}));
    EXPECT_EQ(live->finished, 1u);
}

TEST_F(TourTest, MatchRecordsBecomeStatistics)
{
    start(3, {59});
    touradvance(live.get());
    ASSERT_TRUE(athumanfixture());
    const bool home = current()->hometeam == 59;
    ASSERT_EQ(tourpreparematch(live.get()), 1);
    const MatchTeamSetup* s = tourgetsetup(home ? 0 : 1);
    // Records go by index, not by player id: records[side][i] belongs to players[i] of that side's
    // setup. The ids are noted here so that the statistics can be looked up after the match.
    const int scorer = s->players[9]->id, booked = s->players[3]->id, sentoff = s->players[4]->id;
    // With 12 or more players the last index is at least 11, clear of the indexes 3, 4, 5 and 9
    // used for the other roles.
    ASSERT_GE(s->squadplayers, 12u);
    const int last = int(s->squadplayers) - 1;
    const int injured = s->players[5]->id, bench = s->players[last]->id;
    PlayerStats suspended{};
    suspended.suspension = 1;
    // Suspended only after the preparation, so he is still in the setup and can be given a record.
    dbsetplayerstats(&suspended, bench, -1);
    TourPlayerResult records[2][20] = {};
    TourPlayerResult* mine = records[home ? 0 : 1];
    mine[9].goals = 2;
    mine[3].flags = RESULT_CAUTION1 | RESULT_CAUTION2;
    // A caution together with a sending-off counts as the sending-off alone: the checks below
    // expect 0 cautions, 1 sending-off and, from its 2 points, one match.
    mine[4].flags = RESULT_CAUTION1 | RESULT_SENTOFF;
    mine[5].flags = RESULT_INJURED;
    mine[last].goals = 1;  // suspended: counts nothing but his served match
    ASSERT_EQ(tourpackstate(live.get()), 1);
    ASSERT_EQ(tourrecordresult(live.get(), home ? 2 : 0, home ? 0 : 2), 1);
    ASSERT_EQ(tourloadstate(live.get()), 1);
    tourapplyresult(live.get(), records);
    PlayerStats st;
    dbgetplayerstats(&st, scorer);
    EXPECT_EQ(st.goals, 2);
    EXPECT_EQ(st.team, 59);
    dbgetplayerstats(&st, booked);
    EXPECT_EQ(st.cautions, 2);
    EXPECT_EQ(st.suspension, 1);  // two cautions reach 2 points
    dbgetplayerstats(&st, sentoff);
    EXPECT_EQ(st.cautions, 0);
    EXPECT_EQ(st.sendoffs, 1);
    EXPECT_EQ(st.suspension, 1);
    dbgetplayerstats(&st, injured);
    EXPECT_EQ(st.absence, 1);
    dbgetplayerstats(&st, bench);
    EXPECT_EQ(st.goals, 0);
    EXPECT_EQ(st.suspension, 0);
}

// These kinds have no fixtures: tourpreparematch() works from the teams pushed to the stage. A
// practice match has one team, which stands on both sides.
TEST_F(CompTest, OneMatchKinds)
{
    const struct {
        int kind;
        std::vector<int> teams;
        // classic is the distance from COMP_CLASSIC0, so kind COMP_CLASSIC0 + 5 gives 5. Among
        // these cases only that one carries SETUP_FINAL.
        int home, away, gametype, rule, classic, final;
    } cases[] = {
        {COMP_FRIENDLY, {HARROW, KELDBY}, HARROW, KELDBY, GAME_FRIENDLY, RULE_SHOOTOUT, 0, 0},
        {COMP_PRACTICE, {BRACK}, BRACK, BRACK, GAME_PRACTICE, RULE_STANDS, 0, 0},
        {COMP_SHOOTOUT, {NORTHMARCH, ESTVALE}, NORTHMARCH, ESTVALE, GAME_SHOOTOUT, RULE_STANDS, 0, 0},
        {COMP_CLASSIC0 + 5, {ESTVALE, HARROW}, ESTVALE, HARROW, GAME_CLASSIC, RULE_SHOOTOUT, 5, 1},
    };
    for (const auto& k : cases) {
        std::memset(live.get(), 0, sizeof(Competition));
        live->kind = uint8_t(k.kind);
        CompStage* s = tourgetstage(live.get(), 0);
        ASSERT_EQ(tourrunscript(s, tourbuiltinscript(k.kind), 0), 1);
        for (int t : k.teams)
            tourpushteam(s, t);
        tourmakefixtures(s);
        EXPECT_EQ(s->fixturecount, 0);
        // Set beforehand, so that the check for 0 shows a successful preparation clearing it.
        live->abandoned = 1;
        ASSERT_EQ(tourpreparematch(live.get()), 1) << k.kind;
        EXPECT_EQ(live->abandoned, 0);
        EXPECT_EQ(tourgetsetup(0)->team->id, k.home) << k.kind;
        EXPECT_EQ(tourgetsetup(1)->team->id, k.away) << k.kind;
        EXPECT_EQ(tourgetsetup(0)->disciplinerow, 0u) << k.kind;
        const TourMatchValues* v = tourgetmatchvalues();
        EXPECT_EQ(v->gametype, k.gametype) << k.kind;
        EXPECT_EQ(v->matchrule, k.rule) << k.kind;
        EXPECT_EQ(v->classicindex, k.classic) << k.kind;
        EXPECT_EQ((tourgetsetup(0)->flags & SETUP_FINAL) != 0, k.final != 0) << k.kind;
    }
    // A team missing from the database cannot be prepared.
    std::memset(live.get(), 0, sizeof(Competition));
    CompStage* s = tourgetstage(live.get(), 0);
    ASSERT_EQ(tourrunscript(s, tourbuiltinscript(COMP_FRIENDLY), 0), 1);
    tourpushteam(s, HARROW);
    tourpushteam(s, 1999);
    EXPECT_EQ(tourpreparematch(live.get()), 0);
}

// Two legs, home and away, decided on aggregate.
TEST_F(CompTest, SecondLegCarriesTheFirstLegGoals)
{
    static const uint32_t words[] = {2, 1, 0, 54, 1, 1, 8, 34, 4, 1, 0, 75, 5, 2, 9, 3, 11, 1, 10, 0, 22, 27, 30, 2, 37};
    static const CompScript script = {words, uint32_t(std::size(words))};
    std::memset(live.get(), 0, sizeof(Competition));
    live->kind = COMP_KNOCKOUT;
    CompStage* s = tourgetstage(live.get(), 0);
    ASSERT_EQ(tourrunscript(s, &script, 0), 1);
    // List 2 holds the two national sides.
    tourpushteam(s, NORTHMARCH);
    tourmakefixtures(s);
    ASSERT_EQ(s->groups[0].fixturecount, 2);
    // Needs the fixtures made above. With the human ones marked, touradvance() stops at the first
    // leg, fixture 0.
    tourmarkhumanfixtures(s);
    touradvance(live.get());
    ASSERT_EQ(s->currentfixture, 0);
    ASSERT_EQ(tourpreparematch(live.get()), 1);
    EXPECT_EQ(tourgetmatchvalues()->matchrule, RULE_STANDS);  // the first leg stands
    Fixture& first = s->fixtures[0];
    first.homegoals = 3;
    first.awaygoals = 1;
    first.played = 1;
    // The first leg is entered by hand, so the group's count of matches played and the current
    // fixture have to be moved on by hand as well.
    s->groups[0].fixturesplayed = 1;
    s->currentfixture = 1;
    ASSERT_EQ(tourpreparematch(live.get()), 1);
    EXPECT_EQ(tourgetmatchvalues()->matchrule, RULE_AGGREGATE);
    // Home in the second leg is the first leg's away side.
    EXPECT_EQ(tourgetsetup(0)->team->id, first.awayteam);
    // The sides swap but the goals follow the teams: after a 3-1 first leg the home side of the
    // second carries 1 and the visitors 3.
    EXPECT_EQ(tourgetsetup(0)->firstleggoals, 1u);
    EXPECT_EQ(tourgetsetup(1)->firstleggoals, 3u);
}

TEST(CompSetupRecord, StoredFormHasNoPointers)
{
    MatchTeamSetup s{};
    TeamInfo team{};
    // A non-null pointer, so that a store that wrote pointers would show up in the zero bytes
    // checked below.
    s.team = &team;
    s.points = 7;
    s.flags = SETUP_FINAL | 3;
    s.level = 0xA1B2C3D4;
    // Filled with 0xEE so that a byte the store leaves untouched cannot pass for a written 0.
    std::vector<uint8_t> out(COMP_SETUPRECORD, 0xEE);
    EXPECT_EQ(tourstoresetup(&s, out.data(), COMP_SETUPRECORD - 1), 0);
    ASSERT_EQ(tourstoresetup(&s, out.data(), uint32_t(out.size())), 1);
    for (uint32_t i = 0; i < COMP_SETUPNUMBERS; i++)
        ASSERT_EQ(out[i], 0) << i;  // where the 32-bit pointers stood
    // The numbers start at byte 168, four bytes each, low byte first. flags is at 168 + 12 * 4 =
    // 216, where SETUP_FINAL | 3 reads 03 04; level follows at 220, from D4 up to A1 at 223.
    EXPECT_EQ(out[168], 7);
    EXPECT_EQ(out[168 + 12 * 4], 0x03);
    EXPECT_EQ(out[168 + 12 * 4 + 1], 0x04);
    EXPECT_EQ(out[220], 0xD4);
    EXPECT_EQ(out[223], 0xA1);
    MatchTeamSetup back{};
    back.team = &team;
    EXPECT_EQ(tourloadsetupnumbers(&back, out.data(), COMP_SETUPRECORD - 1), 0);
    ASSERT_EQ(tourloadsetupnumbers(&back, out.data(), uint32_t(out.size())), 1);
    // Loading fills in the numbers only. A pointer already in the setup stays as it was, so
    // restoring the pointers is up to the caller.
    EXPECT_EQ(back.team, &team);
    EXPECT_EQ(std::memcmp(&back.points, &s.points, COMP_SETUPRECORD - COMP_SETUPNUMBERS), 0);
}

}  // namespace
