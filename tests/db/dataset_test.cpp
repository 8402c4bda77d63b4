// The sample data set: what the program asks the database for by id is there.
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>

#include "db/database.h"
#include "db/dbwrite.h"
#include "dbfixture.h"

namespace {

class DbDataSetTest : public DbTest {
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        std::ifstream in(VAROVM_SOURCE_DIR "/data/db/fcdb.txt");
        ASSERT_TRUE(in);
        std::stringstream text;
        text << in.rdbuf();
        std::string error;
        ASSERT_TRUE(dbparsesource(text.str(), source, error)) << error;
        ASSERT_TRUE(attach(dbwriteimages(source)));
    }
    DbSource source;
};

TEST_F(DbDataSetTest, HoldsTheTeamsAskedForById)
{
    std::vector<int> wanted = {26, 29, 31, 32, 33, 34, 35, 36, 37, 38, 39, 41, 47, 49, 52, 53, 54, 56, 57, 59,
                               60, 61, 62, 63, 64, 65, 67, 69, 71, 72, 86, 87, 88, 599, 635, 704, 752, 760, 796, 815};
    for (int id = 861; id <= 876; id++)
        wanted.push_back(id);
    for (int id : wanted) {
        TeamInfo t;
        ASSERT_EQ(dbgetteam(&t, id), 1) << id;
        EXPECT_EQ(t.club, 0) << id;
        EXPECT_EQ(t.squadcount, 22) << id;
        EXPECT_NE(t.fullname[0], 0) << id;
    }
    EXPECT_EQ(dbloadteamlist(104), 40);
    EXPECT_LE(dblist(DB_TEAMS)->length, 511);
}

TEST_F(DbDataSetTest, EveryTeamCanField)
{
    for (const TeamInfo& src : source.teams) {
        TeamInfo t;
        ASSERT_EQ(dbgetteam(&t, src.id), 1);
        EXPECT_LT(t.id, 1024);
        EXPECT_GE(t.squadcount, 11) << t.id;
        int keepers = 0;
        std::set<int> numbers;
        for (int i = 0; i < t.squadcount; i++) {
            PlayerInfo p;
            ASSERT_EQ(dbgetplayer(&p, t.squad[i]), 1);
            EXPECT_LE(p.position, 10);
            keepers += p.position == 0;
            numbers.insert(t.shirtnumbers[i]);
        }
        EXPECT_GE(keepers, 1) << t.id;
        EXPECT_EQ(int(numbers.size()), int(t.squadcount)) << t.id;
        EXPECT_GT(t.overall, 0) << t.id;
    }
}

TEST_F(DbDataSetTest, DrawClassListsHoldTheirQuotas)
{
    // List, quota; list 217's last member is never drawn, so it needs one more.
    const std::pair<int, int> quotas[] = {{216, 5}, {220, 1}, {218, 3}, {215, 15}, {219, 3}, {217, 6}};
    for (auto [list, quota] : quotas) {
        const int n = dbloadteamlist(list);
        EXPECT_GE(n, quota) << list;
        for (int i = 0; i < n; i++)
            EXPECT_EQ(dbgetteam(nullptr, int(dblist(DB_TEAMWORK)->elements[2 * i] |
                                             dblist(DB_TEAMWORK)->elements[2 * i + 1] << 8)),
                      1);
    }
    EXPECT_GT(dbloadteamlist(100), 60);
    EXPECT_GT(dbloadflaggedlists(), 0);
}

TEST_F(DbDataSetTest, NationalSidesHaveSelectionPools)
{
    EXPECT_GE(dbgetteampool(26), 2);
    EXPECT_EQ(dbgetteampool(100), 0);  // a club
}

}  // namespace
