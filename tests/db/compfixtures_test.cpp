// Fixtures of every stage kind: patterns by group mode, the knock-out
// bracket's first opening and calendar, a league, the date order of a
// stage, and the front end's filter by date.
#include <set>

#include "comptest.h"

namespace {

// A one-group stage of the given kind and mode whose teams are database list
// `list`; for a league the stage's own list.
CompStage* onegroup(Competition* c, const std::vector<uint32_t>& words)
{
    static std::vector<uint32_t> keep;
    static CompScript script;
    keep = words;
    script = {keep.data(), uint32_t(keep.size())};
    std::memset(c, 0, sizeof *c);
    CompStage* s = tourgetstage(c, 0);
    EXPECT_EQ(tourrunscript(s, &script, 0), 1);
    return s;
}

TEST_F(CompTest, PatternsByGroupMode)
{
    // List 215 has 15 teams, 216 five, 2 two.
    const struct {
        uint32_t mode, list;
        int fixtures;
    } cases[] = {
        {MODE_SINGLE, 216, 10}, {MODE_SINGLE, 2, 1},    {MODE_DOUBLE, 216, 20}, {MODE_DOUBLE2, 215, 200 /* of 210: the stage holds 200 */},
        {MODE_SINGLE, 215, 105},
        {MODE_QUADRUPLE, 216, 0}, {MODE_SINGLETIE, 216, 0},
    };
    for (const auto& k : cases) {
        CompStage* s = onegroup(live.get(), {1, 3, 8, k.mode, 4, 1, 0, 75, 5, 29, 30, k.list, 36});
        tourmakefixtures(s);
        const CompGroup& g = s->groups[0];
        EXPECT_EQ(g.fixturecount, k.fixtures) << k.mode << " " << k.list;
        EXPECT_EQ(s->fixturecount, k.fixtures);
        std::set<std::pair<int, int>> pairs;
        for (int i = 0; i < g.fixturecount; i++) {
            EXPECT_NE(g.fixtures[i].hometeam, g.fixtures[i].awayteam);
            pairs.insert({g.fixtures[i].hometeam, g.fixtures[i].awayteam});
        }
        EXPECT_EQ(int(pairs.size()), k.fixtures);  // nobody meets twice the same way
        if (k.mode == MODE_SINGLE && k.fixtures == 10) {
            EXPECT_EQ(g.fixtures[0].hometeam, g.teams[0]);
            EXPECT_EQ(g.fixtures[4].hometeam, g.teams[1]);  // 0-1 .. 0-4, then 1-2
            EXPECT_EQ(g.fixtures[4].awayteam, g.teams[2]);
        }
    }
}

TEST_F(CompTest, DateOrderKeepsGroupOrderOnEqualDates)
{
    // Two groups of a single all-play-all with no schedule: every date equal.
    CompStage* s = onegroup(live.get(), {1, 3, 8, MODE_SINGLE, 4, 2, 0, 75, 5, 5, 30, 216, 0, 76, 5, 2, 30, 2, 36});
    tourmakefixtures(s);
    ASSERT_EQ(s->fixturecount, 11);
    int start = 0;
    ASSERT_EQ(tourdateorder(s, &start), 11);
    EXPECT_EQ(start, 11);
    for (int i = 0; i < 11; i++) {
        EXPECT_EQ(s->fixtures[start + i].hometeam, s->fixtures[i].hometeam) << i;
        EXPECT_EQ(s->fixtures[start + i].minute, 0);
    }
}

TEST_F(CompTest, LeagueFromTheStageList)
{
    CompStage* s = onegroup(live.get(), {1, 4, 8, MODE_DOUBLE, 4, 1, 0, 75, 9, 3, 11, 1, 10, 0, 36});
    s->dblist = 216;
    live->kind = 0;
    tourmakefixtures(s);
    const CompGroup& g = s->groups[0];
    EXPECT_EQ(g.teamsplaced, 5);
    EXPECT_EQ(s->fixturecount, 20);
    std::multiset<int> teams(g.teams, g.teams + 5), want = {63, 796, 65, 86, 59};
    EXPECT_EQ(teams, want);
    for (int i = 0; i < 5; i++)
        EXPECT_EQ(g.rows[i].team, g.teams[i]);
    EXPECT_EQ(live->drawcount, 5);
}

TEST_F(CompTest, BracketOpensEightTiesWithWinnersAtHome)
{
    create(live.get(), 0);
    CompStage* s = &live->stage0;
    // Qualifiers as the group phase leaves them: group g's first and second.
    const int first[8] = {0, 4, 5, 1, 2, 6, 7, 3}, second[8] = {4, 0, 1, 5, 6, 2, 3, 7};
    s->qualifiercount = 0;
    for (int g = 0; g < 8; g++)
        for (int pos = 0; pos < 2; pos++) {
            QualifierRecord& q = s->qualifiers[s->qualifiercount++];
            q = QualifierRecord{};
            q.team = tourseeding[g][pos];
            q.targetgroup = uint8_t(pos ? second[g] : first[g]);
            q.sourcegroup = uint8_t(g);
            q.position = uint8_t(pos);
        }
    s->phasecounter = 1;
    ASSERT_EQ(tourrunnextsegment(s, s->script, s->scriptpos), 1);
    tourmakefixtures(s);
    EXPECT_EQ(s->groupcount, 8);
    EXPECT_EQ(s->brackettotal, 16);
    EXPECT_EQ(s->fixturecount, 8);
    for (int t = 0; t < 8; t++) {
        const CompGroup& tie = s->groups[t];
        EXPECT_EQ(tie.teamsknown, 1);
        ASSERT_EQ(tie.teamsplaced, 2);
        // Every tie has one group winner, at home.
        int winner = -1;
        for (int g = 0; g < 8; g++)
            if (first[g] == t)
                winner = tourseeding[g][0];
        EXPECT_EQ(tie.teams[0], winner) << t;
        EXPECT_EQ(tie.fixtures[0].hometeam, winner) << t;
        const Fixture& cal = live->calendar[tie.fixtures[0].matchno];
        EXPECT_EQ(cal.hometeam, winner);
        EXPECT_EQ(cal.calpending, 0);
    }
    for (const QualifierRecord& q : s->qualifiers) {
        EXPECT_TRUE(!q.team || q.used);
    }
    // Later ties keep their placeholders.
    EXPECT_EQ(live->calendar[63].hometeam, 0);
    EXPECT_EQ(live->calendar[63].calpending, 16);

    TourFixtureList list;
    EXPECT_EQ(tourfixturesondate(s, &list, 5, 0, 27, 2), 1);
    EXPECT_EQ(list.index[0], 0);
    EXPECT_EQ(tourfixturesondate(s, &list, 5, 0, 28, 2), 0);
    EXPECT_EQ(tourfixturesondate(s, &list, 5, 99, 27, 2), 0);
}

}  // namespace
