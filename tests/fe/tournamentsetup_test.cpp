// The competition set-ups and the competition state the screens read, on the
// sample data set: what each set-up leaves for the match launch to read, a
// tournament started from the team choice's hand-over, a match's result
// taken back, and a rebuild from the save block.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "db/competition.h"
#include "db/database.h"
#include "db/samplefuzz.h"
#include "fe/screens/compmatch.h"
#include "fe/screens/compsetup.h"
#include "fe/screens/compstate.h"
#include "fe/screens/tourchoice.h"
#include "fetest.h"
#include "lib/core/bytes.h"
#include "match/matchloop.h"
#include "shell/gamerandom.h"

// The front end's game type global (the match's header names its values
// otherwise, so it is declared here as the shell declares it).
extern int32_t gametype;

namespace {

// Each test here works on process-wide state: the competition, its save block, the view, the
// hand-over records and the game type. The fixture therefore puts all of it back to a known start
// both before and after a test, so that no test depends on the one before it.
struct CompSetupFixture : ::testing::Test {
    void SetUp() override
    {
        // A fatal failure here makes the framework skip the test body, though TearDown still runs.
        ASSERT_TRUE(fuzzattachsample());
        dbclearedits();
        dbresetstats();
        resetcompsetupglobals();
    }
    void TearDown() override
    {
        // The globals go first, while the sample data is still attached, as they do in SetUp.
        resetcompsetupglobals();
        dbfreeall();
        dbfreestats();
    }
    // Clears the view and then sets its counts and last teams by hand, so the start does not
    // depend on which fields clearcompetitionview covers. A last team of -1 means no match yet,
    // which is also what a new tournament must show.
    static void resetcompsetupglobals()
    {
        clearcompetitionview();
        CompetitionView& v = getcompetitionview();
        v.playercount = v.entrantcount = 0;
        v.lasthome = v.lastaway = -1;
        // gethandover gives a pointer, so the size has to be spelt out as record size times record
        // count.
        std::memset(gethandover(), 0, sizeof(HandOverRecord) * HANDOVER_RECORDS);
        std::memset(getcompetition(), 0, sizeof(Competition));
        tourclearsaveblock(getcompetitionsaveblock());
        gametype = 0;
        // The arguments are home goals, away goals, then the scorer's side, place in the side and
        // goals. Side -1 goes with a goalless match that has no scorer.
        setplayedmatchfortests(0, 0, -1, 0, 0);
        finishmatch();
    }
    // The team choice's hand-over: (team, mark) pairs in list order.
    static void handover(std::initializer_list<std::pair<int, int>> marks)
    {
        // The position in the list becomes both the record's slot and its last field. The comma
        // puts the increment after the assignment, so both uses see the same number. Records past
        // the list are not written and keep the zeros from the reset.
        int i = 0;
        for (auto [team, mark] : marks)
            gethandover()[i] = HandOverRecord{team, 0, mark, i}, i++;
    }
    // Advances until the players' next fixture waits for its match.
    static const Fixture* tohumanfixture()
    {
        // Steps the competition as the screens would, but shows nothing. It advances at least once
        // before looking, so a caller standing on an unplayed human fixture gets that one back
        // only if the advance refuses to pass it.
        Competition* c = getcompetition();
        // The limit of 200 steps turns a competition that never reaches such a fixture into a null
        // result instead of an endless loop.
        for (int step = 0; step < 200 && !c->finished; step++) {
            clearcompetitiontablepending();
            advancecompetition();
            const Fixture* f = tourcurrentfixture(c, nullptr);
            // A paused competition is stepped again even if its current fixture would fit.
            if (!c->paused && f && f->human && !f->played)
                return f;
        }
        // Reached when the competition finishes or the steps run out; callers assert on null
        // before they use the fixture.
        return nullptr;
    }
};

TEST_F(CompSetupFixture, SingleMatchSetUpsPrepareTheSidesTheLaunchReads)
{
    struct Case {
        const char* name;
        // A plain function pointer: lambdas without captures convert to it, so set-ups that take
        // teams and the fixed friendly, which takes none, share one table.
        int (*setup)();
        int kind;
        int32_t type;
        int home, away;
    };
    static const Case cases[] = {
        {"friendly", [] { return setupfriendly(26, 815); }, COMP_FRIENDLY, GAME_FRIENDLY, 26, 815},
        {"fixed friendly", setupfixedfriendly, COMP_FRIENDLY, GAME_FRIENDLY, 815, 59},
        {"practice", [] { return setuppractice(63); }, COMP_PRACTICE, GAME_PRACTICE, 63, 63},
        {"shoot-out", [] { return setupshootout(59, 36); }, COMP_SHOOTOUT, GAME_SHOOTOUT, 59, 36},
    };
    // A tournament lives in the save block meanwhile: no single match may
    // touch it.
    CompSaveBlock* block = getcompetitionsaveblock();
    // A pattern other than zero also shows up a set-up that merely clears the block.
    std::memset(block, 0x5A, sizeof *block);
    // One past the block is the end of the range, so the copy covers every byte of it.
    const std::vector<uint8_t> before(reinterpret_cast<uint8_t*>(block), reinterpret_cast<uint8_t*>(block + 1));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Set anew for each case because the first two expect the same type; without this the
        // second could pass on what the first left behind.
        gametype = 7;
        ASSERT_EQ(c.setup(), 1);
        EXPECT_EQ(getcompetition()->kind, c.kind);
        EXPECT_EQ(gametype, c.type);
        // Fatal checks, since the lines below read through these pointers.
        ASSERT_NE(tourgetsetup(0)->team, nullptr);
        ASSERT_NE(tourgetsetup(1)->team, nullptr);
        EXPECT_EQ(tourgetsetup(0)->team->id, c.home);
        EXPECT_EQ(tourgetsetup(1)->team->id, c.away);
        EXPECT_GT(tourgetsetup(0)->squadplayers, 0u);
        int left = 0, right = 0;
        // The pair is reported for all four kinds, not just friendlies; practice gives 63 on both
        // sides.
        ASSERT_EQ(getfriendlyteams(&left, &right), 1);
        EXPECT_EQ(left, c.home);
        EXPECT_EQ(right, c.away);
        EXPECT_STREQ(getcompetitionsubtitle(), "");
        EXPECT_EQ(getsetupstage(), &getcompetition()->stage0);
    }
    EXPECT_EQ(std::memcmp(before.data(), block, sizeof *block), 0);
}

TEST_F(CompSetupFixture, ATeamMissingFromTheDatabaseIsNotPrepared)
{
    // Team 26 works as the home side in the friendly above, so the 0 comes from id 4000 alone.
    EXPECT_EQ(setupfriendly(26, 4000), 0);
    EXPECT_EQ(setuppractice(4000), 0);
}

TEST_F(CompSetupFixture, ANewTournamentDrawsAsTheSimulatorDoes)
{
    // The reference tournament is drawn into its own competition and save block from the same
    // seed, then compared group by group with the one the front end starts.
    const int32_t seed = 21;
    // The order must match the marked records of the hand-over below: 33 and 41 carry mark 0 and
    // drop out, leaving 59, then 26.
    const int humans[2] = {59, 26};
    auto theirs = std::make_unique<Competition>();
    auto theirblock = std::make_unique<CompSaveBlock>();
    uint32_t words[6];
    tournewtournament(theirs.get(), theirblock.get(), seed, humans, 2, words);

    handover({{33, 0}, {59, 1}, {41, 0}, {26, 1}});
    // Seeded directly before the start, because a random number drawn in between would shift the
    // whole draw.
    seedgamerandom(seed);
    newtournament();
    const Competition& mine = *getcompetition();
    ASSERT_EQ(getcompetitionview().competition, &mine);
    EXPECT_EQ(getcompetitionview().playercount, 2);
    EXPECT_EQ(getcompetitionview().lasthome, -1);
    EXPECT_EQ(mine.kind, COMP_TOURNAMENT);
    EXPECT_EQ(mine.saveblock, getcompetitionsaveblock());
    ASSERT_EQ(mine.stage0.groupcount, theirs->stage0.groupcount);
    ASSERT_EQ(mine.stage0.groupcount, 8);
    for (int g = 0; g < 8; g++)
        for (int t = 0; t < 4; t++)
            EXPECT_EQ(mine.stage0.groups[g].teams[t], theirs->stage0.groups[g].teams[t]) << g << " " << t;
    std::vector<int32_t> teams(32);
    // The list runs group by group, four teams each, so entry 31 is group 7, place 3 (7 * 4 + 3).
    ASSERT_EQ(getgroupteams(teams.data(), 32), 32);
    EXPECT_EQ(teams[0], theirs->stage0.groups[0].teams[0]);
    EXPECT_EQ(teams[31], theirs->stage0.groups[7].teams[3]);
    EXPECT_TRUE(ishumanteam(59));
    // Being in the hand-over is not enough: 33 is there with mark 0 and stays a computer team.
    EXPECT_FALSE(ishumanteam(33));
    EXPECT_GE(findteamgroup(59), 0);
    EXPECT_GE(findteamgroup(26), 0);
    EXPECT_EQ(findteamgroup(4000), -1);
}

TEST_F(CompSetupFixture, AComputerTeamTakenByThePlayersIsAmongTheEntrants)
{
    // Mark 1 is a team the players control, mark 2 a computer team they picked. The second kind
    // adds to entrantcount but must not make the team human.
    handover({{59, 1}, {815, 2}});
    seedgamerandom(4);
    newtournament();
    EXPECT_EQ(getcompetitionview().entrantcount, 1);
    EXPECT_FALSE(ishumanteam(815));
    EntrantSlot entrants[32];
    getentrants(entrants);
    // Counting over all 32 slots catches a team entered twice as well as one left out.
    int found815 = 0, found59 = 0;
    for (const EntrantSlot& e : entrants) {
        found815 += e.team == 815;
        found59 += e.team == 59;
    }
    EXPECT_EQ(found815, 1);
    EXPECT_EQ(found59, 1);
}

TEST_F(CompSetupFixture, APlayedMatchComesBackIntoTheTableAndARebuildKeepsIt)
{
    handover({{59, 1}});
    seedgamerandom(9);
    newtournament();
    const Fixture* f = tohumanfixture();
    ASSERT_NE(f, nullptr);
    // Kept as plain numbers because they are compared again after the match has been prepared.
    const int home = f->hometeam, away = f->awayteam;
    // The draw decides which side 59 plays on, so the expected goals below are swapped when it is
    // away.
    const bool athome = home == 59;
    // Cleared so that the group type checked below can only come from the preparation.
    gametype = 0;
    ASSERT_EQ(preparecompetitionmatch(home, away), 1);
    // What the launch hands to the match.
    ASSERT_NE(tourgetsetup(0)->team, nullptr);
    ASSERT_NE(tourgetsetup(1)->team, nullptr);
    EXPECT_EQ(tourgetsetup(0)->team->id, home);
    EXPECT_EQ(tourgetsetup(1)->team->id, away);
    EXPECT_EQ(gametype, GAME_GROUP);
    // The last teams are already set when the match is prepared, before there is any result.
    EXPECT_EQ(getcompetitionview().lasthome, home);
    EXPECT_EQ(getcompetitionview().lastaway, away);

    // The match: 2-1 to the home side, the first home player scoring twice.
    finishmatch();
    // Must come before the result is applied, which reads these values: 2 home goals, 1 away goal,
    // side 0, player 0, 2 goals.
    setplayedmatchfortests(2, 1, 0, 0, 2);
    applycompetitionresult();
    // Looked up after the result is in, because a row is a place in the ranked table and a result
    // can move the team.
    const int group = findteamgroup(59), row = findteamrow(59);
    ASSERT_GE(group, 0);
    ASSERT_GE(row, 0);
    TableRow r{};
    ASSERT_EQ(gettablerow(group, row, &r), 1);
    EXPECT_EQ(r.team, 59);
    EXPECT_EQ(r.played, 1);
    // At home, 59 has 2 goals for and 1 against; away, 1 for and 2 against.
    EXPECT_EQ(r.goalsfor, athome ? 2 : 1);
    EXPECT_EQ(r.goalsagainst, athome ? 1 : 2);
    int own = 0, other = 0;
    gethumanscore(&own, &other);
    EXPECT_EQ(own, athome ? 2 : 1);
    EXPECT_EQ(other, athome ? 1 : 2);
    PlayerStats scorer{};
    // Side 0, player 0 is the home side's first player, whichever side 59 is on, so this check
    // needs no swap.
    dbgetplayerstats(&scorer, tourgetsetup(0)->players[0]->id);
    EXPECT_EQ(scorer.goals, 2);

    // Packed, forgotten, rebuilt as after a load: the same tables.
    advancecompetition();
    ASSERT_EQ(tourpackstate(getcompetition()), 1);
    // A copy of the stage, taken before the competition it belongs to is wiped.
    auto tables = std::make_unique<CompStage>(getcompetition()->stage0);
    // Only the competition is cleared. The save block is separate storage and still holds the
    // packed state, the one source left for the rebuild, which gets neither seed nor teams.
    std::memset(getcompetition(), 0, sizeof(Competition));
    ASSERT_EQ(setuptournament(TOURSETUP_LOADED, 0, nullptr, 0, nullptr), 1);
    const CompStage& now = getcompetition()->stage0;
    ASSERT_EQ(now.groupcount, tables->groupcount);
    for (int g = 0; g < now.groupcount; g++)
        for (int k = 0; k < 4; k++)
            EXPECT_EQ(std::memcmp(&now.groups[g].rows[k], &tables->groups[g].rows[k], sizeof(TableRow)), 0)
                << g << " " << k;
    EXPECT_EQ(now.currentfixture, tables->currentfixture);
}

TEST_F(CompSetupFixture, AQuitMatchIsLeftToBePlayed)
{
    handover({{59, 1}});
    seedgamerandom(9);
    newtournament();
    const Fixture* f = tohumanfixture();
    ASSERT_NE(f, nullptr);
    // Remembered by index, so the last check can tell the same fixture from another one of the
    // same team.
    const int fixture = getcompetition()->stage0.currentfixture;
    ASSERT_EQ(preparecompetitionmatch(f->hometeam, f->awayteam), 1);
    quitmatch();
    // A full 3-0 score is on offer, so an empty table afterwards shows that the quit made the
    // result be dropped, not that there was none.
    setplayedmatchfortests(3, 0, 0, 0, 3);
    applycompetitionresult();
    finishmatch();
    // No result may reach the save block either, or a later rebuild would bring the quit match
    // back as played.
    EXPECT_EQ(getcompetitionsaveblock()->resultcount, 0);
    TableRow r{};
    ASSERT_EQ(gettablerow(findteamgroup(59), findteamrow(59), &r), 1);
    EXPECT_EQ(r.played, 0);
    const Fixture* again = tohumanfixture();
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(getcompetition()->stage0.currentfixture, fixture);
}

TEST_F(CompSetupFixture, AClassicMatchIsItsOwnKindWithTheFixedTeams)
{
    // The teams and the number are separate settings, and both must be in place before the set-up
    // reads them.
    setfixedmatchteams(36, 63);
    setclassicmatch(5);
    ASSERT_EQ(setupclassicmatch(), 1);
    // The number counts down from the seventh classic: 5 gives the kind five below it and index 2.
    EXPECT_EQ(getcompetition()->kind, COMP_CLASSIC7 - 5);
    EXPECT_EQ(gametype, GAME_CLASSIC);
    EXPECT_EQ(tourgetmatchvalues()->classicindex, 7 - 5);  // kinds count down from 19
    ASSERT_NE(tourgetsetup(0)->team, nullptr);
    EXPECT_EQ(tourgetsetup(0)->team->id, 36);
    EXPECT_EQ(tourgetsetup(1)->team->id, 63);
}

TEST_F(CompSetupFixture, TheCompetitionsTeamsAndPlayersForTheStatistics)
{
    handover({{59, 1}});
    seedgamerandom(9);
    newtournament();
    // Builds the list that getteamsummary then reads by index, so it has to come first. Entries 0
    // to 31 exist, and 32 is refused.
    EXPECT_EQ(listcompetitionteams(0), 32);
    TeamSummary summary;
    ASSERT_EQ(getteamsummary(0, &summary), 1);
    TeamInfo team;
    ASSERT_TRUE(dbgetteam(&team, summary.team));
    EXPECT_STREQ(summary.name, team.fullname);
    EXPECT_EQ(getteamsummary(32, &summary), 0);
    // Every squad player of the 32 teams, those without statistics too.
    int squads = 0;
    const uint16_t* ids = nullptr;
    const int n = tourteamlist(&ids);
    for (int i = 0; i < n; i++) {
        ASSERT_TRUE(dbgetteam(&team, ids[i]));
        squads += team.squadcount;
    }
    // Team 0 lists the whole competition, while a team id narrows the list to that team.
    EXPECT_EQ(listcompetitionplayers(3, 0), squads);
    EXPECT_EQ(listcompetitionplayers(3, 59), dbqueryplayers(59));
    PlayerStats stats;
    // The index refers to the list built last, here the players of 59.
    EXPECT_EQ(getlistedplayerstats(0, &stats), 1);
    EXPECT_EQ(getlistedplayerstats(-1, &stats), 0);
}

TEST_F(CompSetupFixture, ADamagedSaveBlockLeavesNoFixtureToPlay)
{
    // Everything else in the block is as the reset left it. The rebuild must report failure and
    // leave no groups rather than a half-built stage.
    getcompetitionsaveblock()->kind = 9;
    EXPECT_EQ(setuptournament(TOURSETUP_LOADED, 0, nullptr, 0, nullptr), 0);
    EXPECT_EQ(getcompetition()->stage0.groupcount, 0);
}

// ---- the view's answers on hand-made stages ----------------------------------

struct CompViewFixture : ::testing::Test {
    std::unique_ptr<Competition> made = std::make_unique<Competition>();
    void SetUp() override
    {
        std::memset(made.get(), 0, sizeof(Competition));
        CompetitionView& v = getcompetitionview();
        v.competition = made.get();
        // The view holds the stage separately from the competition, so both pointers must be set.
        v.stage = &made->stage0;
        v.playercount = 0;
        v.lasthome = v.lastaway = -1;
    }
    void TearDown() override
    {
        // The view must let go here, because the competition it points to is freed with the
        // fixture right after.
        clearcompetitionview();
        getcompetitionview().playercount = 0;
    }
    CompStage& stage() { return made->stage0; }
    // Fixtures sit in one array for the whole stage; a group only points into it.
    Fixture& fixture(int i) { return made->stage0.fixtures[i]; }
};

TEST_F(CompViewFixture, RoundKindByTheDayOfAKnockOutFixture)
{
    stage().stagekind = STAGE_BRACKET;
    stage().currentfixture = 5;
    // Days 27 to 30 give 2, 3 and 4 give 3, 7 and 8 give 4, 11 gives 5 and 12 gives 6. The second
    // row tries days next to and between these, which all fall back to 1.
    const struct {
        int day, kind;
    } cases[] = {{27, 2}, {28, 2}, {29, 2}, {30, 2}, {3, 3}, {4, 3}, {7, 4}, {8, 4}, {11, 5}, {12, 6},
                 {5, 1},  {6, 1},  {9, 1},  {10, 1}, {13, 1}, {26, 1}, {31, 1}, {1, 1}};
    for (const auto& c : cases) {
        fixture(5).day = uint8_t(c.day);
        EXPECT_EQ(getroundkind(), c.kind) << c.day;
    }
    stage().stagekind = STAGE_GROUPS;
    // Day 12 gave 6 in the bracket, so this shows that the stage kind is decided before the day is
    // looked at.
    fixture(5).day = 12;
    EXPECT_EQ(getroundkind(), ROUND_GROUP);
    // Without a stage the answer is the group round too.
    clearcompetitionview();
    EXPECT_EQ(getroundkind(), ROUND_GROUP);
}

TEST_F(CompViewFixture, PairingsKnownAndStillOpen)
{
    // Sixteen ties make 15 the last valid index and 16, tried at the end, the first one refused.
    stage().groupcount = 16;
    CompGroup& tie = stage().groups[15];
    tie.teamsknown = 1;
    tie.teams[0] = 59;
    tie.teams[1] = 26;
    // The goals are read through this pointer, so fixture 40 stands for the tie's match.
    tie.fixtures = &fixture(40);
    PairingSlot slots[2];
    EXPECT_EQ(getpairing(15, 0, 0, 2, slots), 0);
    EXPECT_EQ(slots[0].team, 59);
    EXPECT_EQ(slots[1].team, 26);
    // -1 marks a match not yet played, which a goalless side's 0 could not.
    EXPECT_EQ(slots[0].goals, -1);
    EXPECT_EQ(slots[1].goals, -1);
    fixture(40).played = 1;
    fixture(40).homegoals = 3;
    fixture(40).awaygoals = 1;
    getpairing(15, 0, 0, 2, slots);
    EXPECT_EQ(slots[0].goals, 3);
    EXPECT_EQ(slots[1].goals, 1);

    // Not known yet: the feeder groups' leaders once they have played.
    EXPECT_EQ(getpairing(8, 0, 1, 2, slots), 0);
    EXPECT_EQ(slots[0].team, 0);
    EXPECT_EQ(slots[1].team, 0);
    EXPECT_EQ(slots[0].goals, -1);
    // Only group 1 has played, so its leader fills the second slot while the first, fed by group
    // 0, stays at 0.
    stage().groups[1].fixturesplayed = 2;
    stage().groups[1].rows[0].team = 33;
    EXPECT_EQ(getpairing(8, 0, 1, 2, slots), 0);
    EXPECT_EQ(slots[0].team, 0);
    EXPECT_EQ(slots[1].team, 33);
    getcompetitionview().lastaway = 33;
    // The return value becomes 1 once a team of the last match, here the away side 33, stands in
    // the pairing.
    EXPECT_EQ(getpairing(8, 0, 1, 2, slots), 1);
    EXPECT_EQ(getpairing(16, 0, 1, 2, slots), 0);
}

TEST_F(CompViewFixture, DayMatchesOfTheCurrentFixture)
{
    stage().groupcount = 2;
    // Group 0 gets fixtures 0 and 1, group 1 gets 2 and 3.
    for (int g = 0; g < 2; g++) {
        stage().groups[g].firstfixture = uint16_t(g * 2);
        stage().groups[g].fixturecount = 2;
        stage().groups[g].fixtures = &fixture(g * 2);
    }
    // Every fixture starts with its own day, team and hour, so a wrong pick shows in each field.
    for (int i = 0; i < 4; i++) {
        fixture(i).day = uint8_t(10 + i);
        fixture(i).hometeam = uint16_t(100 + i);
        fixture(i).hour = uint8_t(14 + i);
    }
    stage().currentfixture = 1;
    DayMatch out[DAYMATCH_CAPACITY];
    // The current fixture always takes entry 0, and the result counts the others on its day: none
    // yet, as only fixture 1 is on day 11.
    EXPECT_EQ(listdaymatches(out, DAYMATCH_CAPACITY), 0);
    EXPECT_EQ(out[0].hometeam, 101);
    EXPECT_EQ(out[0].fixture, 1);
    EXPECT_EQ(out[0].hour, 15);
    // Two more on the same day, one in each group; the capacity holds one.
    fixture(0).day = 11;
    fixture(3).day = 11;
    fixture(3).played = 1;
    fixture(3).homegoals = 2;
    // The others follow in fixture order, 0 and then 3, across both groups.
    EXPECT_EQ(listdaymatches(out, DAYMATCH_CAPACITY), 2);
    EXPECT_EQ(out[1].fixture, 0);
    EXPECT_EQ(out[1].hour, 14);
    EXPECT_EQ(out[2].fixture, 3);
    EXPECT_EQ(out[2].decided, 1);
    EXPECT_EQ(out[2].homegoals, 2);
    // With room for two entries, one is left beside the current fixture.
    EXPECT_EQ(listdaymatches(out, 2), 1);
    // No group with fixtures.
    for (int g = 0; g < 2; g++)
        stage().groups[g].fixtures = nullptr;
    // -1 is kept apart from 0, which means that the current fixture is alone on its day.
    EXPECT_EQ(listdaymatches(out, DAYMATCH_CAPACITY), -1);
}

TEST_F(CompViewFixture, TheHumanScoreIsSeenFromThePlayersTeam)
{
    CompetitionView& v = getcompetitionview();
    v.playerteams[0] = 59;
    v.playercount = 1;
    v.lasthomegoals = 3;
    v.lastawaygoals = 1;
    const struct {
        int home, away, human, own, other;
    } cases[] = {{59, 26, 59, 3, 1}, {26, 59, 59, 1, 3}, {26, 33, 33, 3, 1}};
    for (const auto& c : cases) {
        v.lasthome = c.home;
        v.lastaway = c.away;
        int own = 0, other = 0;
        gethumanscore(&own, &other);
        EXPECT_EQ(gethumanteam(), c.human);
        EXPECT_EQ(own, c.own) << c.home;
        EXPECT_EQ(other, c.other) << c.home;
    }
}

}  // namespace

// ---- the player data file ------------------------------------------------------

namespace {

// Adds a started tournament to the directory tree of the base fixture, whose inst path the save
// files are written under. One player team and one picked computer team give both marks something
// to store.
struct PlayerDataFixture : fetest::Tree {
    void SetUp() override
    {
        // The base comes first here and last in TearDown, since the lines between rely on its
        // directory.
        fetest::Tree::SetUp();
        std::filesystem::create_directories(inst + "/user");
        ASSERT_TRUE(fuzzattachsample());
        dbclearedits();
        dbresetstats();
        std::memset(gethandover(), 0, sizeof(HandOverRecord) * HANDOVER_RECORDS);
        std::memset(gettourmarks(), 0, TOURMARKS);
        // The last field is an index into the mark bytes, so the two records must agree with bytes
        // 3 and 9 set below.
        gethandover()[0] = HandOverRecord{59, 0, TOURMARK_PLAYER, 3};
        gethandover()[1] = HandOverRecord{815, 0, TOURMARK_COMPUTER, 9};
        gettourmarks()[3] = TOURMARK_PLAYER;
        gettourmarks()[9] = TOURMARK_COMPUTER;
        seedgamerandom(12);
        newtournament();
        ASSERT_EQ(getcompetition()->stage0.groupcount, 8);
    }
    void TearDown() override
    {
        clearcompetitionview();
        getcompetitionview().playercount = 0;
        std::memset(gethandover(), 0, sizeof(HandOverRecord) * HANDOVER_RECORDS);
        std::memset(gettourmarks(), 0, TOURMARKS);
        std::memset(getcompetition(), 0, sizeof(Competition));
        dbfreeall();
        dbfreestats();
        fetest::Tree::TearDown();
    }
    std::string filepath(int slot) const
    {
        char name[32];
        // The slot is padded to two digits: 7 becomes Pdat07.sav.
        std::snprintf(name, sizeof name, "/user/Pdat%02d.sav", slot);
        return inst + name;
    }
    std::vector<uint8_t> readimage(int slot) const
    {
        const std::string s = readhostfile(filepath(slot));
        return std::vector<uint8_t>(s.begin(), s.end());
    }
    void writeimage(int slot, const std::vector<uint8_t>& bytes) const
    {
        std::filesystem::create_directories(inst + "/user");
        std::FILE* f = std::fopen(filepath(slot).c_str(), "wb");
        // A failure here leaves only this helper; the test itself goes on.
        ASSERT_NE(f, nullptr);
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
    // A view and hand-over that a load must overwrite or keep.
    static void scramble()
    {
        // Every value differs from what the tests saved, so a field the load forgets is seen at
        // once.
        CompetitionView& v = getcompetitionview();
        v.playerteams[0] = 26;
        v.playerteams[1] = 33;
        v.playercount = 2;
        v.lasthome = 26;
        v.lastaway = 33;
        v.lasthomegoals = 9;
        v.lastawaygoals = 9;
        gethandover()[0].mark = TOURMARK_NONE;
    }
};

TEST_F(PlayerDataFixture, SlotSevenComesBackExactly)
{
    CompetitionView& v = getcompetitionview();
    const Fixture* f = tourcurrentfixture(getcompetition(), nullptr);
    ASSERT_NE(f, nullptr);
    // Real teams of the draw, because a load refuses last teams that are not in the competition.
    v.lasthome = f->hometeam;
    v.lastaway = f->awayteam;
    v.lasthomegoals = 2;
    v.lastawaygoals = 1;
    // Slot 35 lies past the 32 records the file holds.
    gethandover()[35] = HandOverRecord{36, 0, TOURMARK_PLAYER, 35};
    saveplayerdata(7);
    const std::vector<uint8_t> image = readimage(7);
    ASSERT_EQ(image.size(), size_t(PLAYERDATA_BYTES));
    // The 32 records of 16 bytes start at 168 and end at 680, where the mark bytes begin; the
    // player count is at 720. Record 1's mark is therefore at 168 + 16 + 8 = 192.
    EXPECT_EQ(readle32(image.data() + 720), 1u);
    EXPECT_EQ(readle32(image.data() + 8), 59u);
    EXPECT_EQ(readle32(image.data() + 168 + 16 + 8), 2u);
    EXPECT_EQ(image[680 + 9], TOURMARK_COMPUTER);

    scramble();
    // Changed after saving, so a load that wrote this record would bring back 36.
    gethandover()[35] = HandOverRecord{37, 0, TOURMARK_COMPUTER, 36};
    ASSERT_EQ(loadplayerdata(7), 1);
    EXPECT_EQ(v.playercount, 1);
    EXPECT_EQ(v.playerteams[0], 59);
    // The second player team must go as well, not just be hidden by the lower count.
    EXPECT_EQ(v.playerteams[1], 0);
    EXPECT_EQ(v.lasthome, f->hometeam);
    EXPECT_EQ(v.lastaway, f->awayteam);
    EXPECT_EQ(v.lasthomegoals, 2);
    EXPECT_EQ(v.lastawaygoals, 1);
    EXPECT_EQ(gethandover()[0].mark, TOURMARK_PLAYER);
    EXPECT_TRUE(ishumanteam(59));
    EXPECT_FALSE(ishumanteam(26));
    // Records past the file's 32 keep what they had.
    EXPECT_EQ(gethandover()[35].team, 37);
    EXPECT_EQ(gethandover()[35].mark, TOURMARK_COMPUTER);
    EXPECT_EQ(v.competition, getcompetition());
    EXPECT_EQ(v.stage, getsetupstage());
}

TEST_F(PlayerDataFixture, ADamagedOrMissingFileLeavesTheViewOfTheCompetition)
{
    saveplayerdata(3);
    const std::vector<uint8_t> good = readimage(3);
    ASSERT_EQ(good.size(), size_t(PLAYERDATA_BYTES));
    // Copies the good image and replaces one 32-bit little-endian word, so each case differs from
    // a loadable file in a single value.
    auto word = [&](int offset, uint32_t value) {
        std::vector<uint8_t> b = good;
        writele32(b.data() + offset, value);
        return b;
    };
    // Offsets 0 and 4 are the last teams, and the player teams run from 8 to 168, which is room
    // for 40, so 41 is the first count too many. The index case hits 676, the last word of the
    // last record, and the final case hits 719, the last mark byte.
    const struct {
        const char* what;
        std::vector<uint8_t> bytes;
        bool missing;
    } cases[] = {
        {"short of one byte", std::vector<uint8_t>(good.begin(), good.end() - 1), false},
        {"empty", {}, false},
        {"missing", {}, true},
        {"41 player teams", word(720, 41), false},
        {"a negative count", word(720, 0xFFFFFFFFu), false},
        {"a player team not in the competition", word(8, 4000), false},
        {"last home not in the competition", word(0, 4000), false},
        {"last away of id 0", word(4, 0), false},
        {"a mark of 3", word(168 + 16 * 4 + 8, 3), false},
        {"a negative mark", word(168 + 8, 0xFFFFFFFFu), false},
        {"an index of 200", word(168 + 16 * 31 + 12, 200), false},
        {"a taken team not in the competition", word(168 + 16, 4000), false},
        {"a mark byte of 3", [&] { auto b = good; b[680 + 39] = 3; return b; }(), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Removed every time, otherwise the missing case would find the file of the case before
        // it.
        std::filesystem::remove(filepath(4));
        if (!c.missing)
            writeimage(4, c.bytes);
        scramble();
        EXPECT_EQ(loadplayerdata(4), 0);
        const CompetitionView& v = getcompetitionview();
        // A refused load does not keep the scrambled view: it is filled again from the running
        // competition, with 59 as the only player team and no last match.
        EXPECT_EQ(v.playercount, 1);
        EXPECT_EQ(v.playerteams[0], 59);
        EXPECT_EQ(v.playerteams[1], 0);
        EXPECT_EQ(v.lasthome, -1);
        EXPECT_EQ(v.lastaway, -1);
        EXPECT_EQ(gethandover()[0].mark, TOURMARK_NONE);  // the hand-over is not touched
        EXPECT_EQ(v.competition, getcompetition());
    }
    // A longer file is read for its first 732 bytes.
    std::vector<uint8_t> longer = good;
    // The good bytes stay in front and the rest is filler that must be ignored.
    longer.resize(2000, 0xEE);
    writeimage(4, longer);
    scramble();
    EXPECT_EQ(loadplayerdata(4), 1);
    // The file was saved before any match, so -1 is its own value here; the 1 returned above tells
    // this from the refused loads.
    EXPECT_EQ(getcompetitionview().lasthome, -1);
    EXPECT_EQ(getcompetitionview().playerteams[0], 59);
}

}  // namespace
