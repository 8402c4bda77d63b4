// Eliminations, the what-if test and the awards, on tables and statistics
// set up by hand.
#include "comptour.h"

namespace {

// Group A of the tournament (seeding 59, 35, 53, 26) with the rows given:
// team, played, points.
void setrows(Competition* c, const std::vector<std::array<int, 3>>& rows, int played)
{
    CompGroup& g = c->stage0.groups[0];
    for (size_t i = 0; i < rows.size(); i++) {
        TableRow& r = g.rows[i];
        r = TableRow{};
        r.team = uint16_t(rows[i][0]);
        r.played = uint8_t(rows[i][1]);
        r.points = uint8_t(rows[i][2]);
    }
    g.fixturesplayed = uint16_t(played);
}

class AwardTest : public CompTest {
protected:
    void SetUp() override
    {
        CompTest::SetUp();
        std::memset(live.get(), 0, sizeof(Competition));
        live->kind = COMP_TOURNAMENT;
        CompStage* s = tourgetstage(live.get(), 0);
        ASSERT_EQ(tourrunscript(s, tourbuiltinscript(COMP_TOURNAMENT), 0), 1);
        tourpushteam(s, 59);
        ASSERT_EQ(tourdraw(s), 1);
        tourmakefixtures(s);
        tourgetallteams(live.get());
    }
};

TEST_F(AwardTest, WhatIfTest)
{
    const struct {
        const char* what;
        std::vector<std::array<int, 3>> rows;  // team, played, points
        int played, outcome, sure;
    } cases[] = {
        {"clear with a loss", {{59, 2, 6}, {35, 2, 3}, {53, 2, 0}, {26, 2, 0}}, 4, 2, 1},
        // 35 and 53 could each reach 6 with their last match; 26 cannot.
        {"first level with the second, clear of the third", {{59, 2, 6}, {35, 2, 3}, {53, 2, 3}, {26, 2, 0}}, 4, 2, 0},
        {"a win makes it sure", {{59, 2, 6}, {35, 2, 3}, {53, 2, 3}, {26, 2, 0}}, 4, 0, 1},
        {"level with two others", {{59, 2, 4}, {35, 2, 4}, {53, 2, 4}, {26, 2, 0}}, 4, 1, 0},
        {"second, clear of the third", {{35, 3, 9}, {59, 2, 4}, {53, 2, 0}, {26, 3, 0}}, 5, 2, 1},
        {"second, caught by the third", {{35, 3, 9}, {59, 2, 4}, {53, 2, 1}, {26, 3, 0}}, 5, 2, 0},
        {"first and level with the second only", {{59, 3, 6}, {35, 2, 3}, {53, 3, 3}, {26, 2, 1}}, 5, 2, 1},
    };
    for (const auto& k : cases) {
        setrows(live.get(), k.rows, k.played);
        const CompGroup before = live->stage0.groups[0];
        EXPECT_EQ(tourtestresult(live.get(), 59, k.outcome), k.sure) << k.what;
        EXPECT_EQ(std::memcmp(&before, &live->stage0.groups[0], sizeof before), 0) << k.what;
    }
}

TEST_F(AwardTest, EliminationTest)
{
    const struct {
        const char* what;
        std::vector<std::array<int, 3>> rows;
        int played, eliminated;
    } cases[] = {
        {"can still reach second", {{35, 2, 6}, {53, 2, 4}, {26, 2, 3}, {59, 2, 1}}, 4, 0},
        {"cannot reach second", {{35, 2, 6}, {53, 2, 6}, {26, 2, 3}, {59, 2, 0}}, 4, 1},
        {"three played each: only holding the place counts", {{35, 3, 6}, {53, 3, 4}, {59, 3, 4}, {26, 2, 1}}, 5, 1},
        {"group over, second", {{35, 3, 6}, {59, 3, 4}, {53, 3, 4}, {26, 3, 1}}, 6, 0},
        {"group over, third", {{35, 3, 6}, {53, 3, 4}, {59, 3, 4}, {26, 3, 1}}, 6, 1},
    };
    for (const auto& k : cases) {
        live->stage0.eliminated[0] = 0;
        setrows(live.get(), k.rows, k.played);
        tourcheckeliminated(&live->stage0, 59);
        EXPECT_EQ(tourgetteamstage(live.get(), 59), k.eliminated) << k.what;
    }
    // A human team in no group is out at once; a computer team is never judged.
    live->stage0.eliminated[0] = 0;
    live->stage0.groups[0].teams[0] = 26;
    setrows(live.get(), {{35, 0, 0}, {53, 0, 0}, {26, 0, 0}, {26, 0, 0}}, 0);
    tourcheckeliminated(&live->stage0, 59);
    EXPECT_EQ(tourgetteamstage(live.get(), 59), 1);
    tourcheckeliminated(&live->stage0, 35);
    EXPECT_EQ(tourgetteamstage(live.get(), 35), 0);
}

TEST_F(TourTest, AwardTiesArePickedByTheGenerator)
{
    start(3, {});
    // Every team of the first group played 4 matches; the rest fewer.
    for (int t = 0; t < 32; t++)
        live->tally[t] = CompTally{uint16_t(t < 4 ? 6 : 1), uint16_t(t < 4 ? 4 : 3)};
    const uint16_t* ids;
    ASSERT_EQ(tourteamlist(&ids), 32);
    TeamInfo a, b;
    ASSERT_TRUE(dbgetteam(&a, ids[0]) && dbgetteam(&b, ids[1]));
    // Three scorers of 2 goals in teams of 6 goals: candidates; a fourth in a
    // team of fewer goals is not.
    TeamInfo c;
    ASSERT_TRUE(dbgetteam(&c, ids[5]));
    const int scorers[4] = {a.squad[3], a.squad[8], b.squad[2], c.squad[1]};
    for (int id : scorers) {
        PlayerStats st{};
        st.goals = 2;
        dbsetplayerstats(&st, id, -1);
    }
    // Fair play: team 0 has 1 point, team 1 and 2 have 0 points, team 3 has 4
    // and team 5 (3 matches only) has 0.
    PlayerStats card{};
    card.cautions = 1;
    dbsetplayerstats(&card, a.squad[0], -1);
    TeamInfo d;
    ASSERT_TRUE(dbgetteam(&d, ids[3]));
    card.cautions = 1;
    card.sendoffs = 1;
    dbsetplayerstats(&card, d.squad[0], -1);
    uint32_t g[6];
    std::memcpy(g, live->generator, sizeof g);
    const int first = int(randomstep(g)), second = int(randomstep(g));
    tourchooseawards(live.get());
    EXPECT_EQ(live->candidatecounts[0], 3);
    EXPECT_EQ(tourgetawardplayer(live.get()), scorers[first % 3]);
    EXPECT_EQ(tourgetawardgoals(live.get()), 2);
    EXPECT_EQ(live->candidatecounts[1], 2);
    const int pick = second % 2;
    EXPECT_EQ(tourgetfairplayteam(live.get()), ids[1 + pick]);
    EXPECT_EQ(tourgetfairplaypoints(live.get()), 0);
    // The other candidate becomes the runner-up.
    EXPECT_EQ(tourgetfairplayrunner(live.get()), ids[1 + (pick + 1) % 2]);
    // Nobody with 3 or fewer matches wins.
    EXPECT_NE(tourgetfairplayteam(live.get()), ids[5]);
}

TEST_F(AwardTest, FairPlayRunnerUpWithoutTies)
{
    for (int t = 0; t < 32; t++)
        live->tally[t] = CompTally{0, uint16_t(t < 3 ? 4 : 0)};
    tourchooseawards(live.get());
    // The tiny database has none of the tournament's teams: nobody qualifies.
    EXPECT_EQ(live->candidatecounts[1], 0);
    EXPECT_EQ(tourgetfairplayteam(live.get()), 0);
    EXPECT_EQ(tourgetfairplayrunner(live.get()), 0);
    EXPECT_EQ(live->awardvalues[2][2], 2000);  // the runner-up's mark no team reaches
}

}  // namespace
