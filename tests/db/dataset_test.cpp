// The sample data set: what the program asks the database for by id is there.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "db/database.h"
#include "db/dbwrite.h"
#include "dbfixture.h"

namespace {

// SetUp first lets DbTest build a fresh store around the tiny database, then attaches the sample
// data over it. The parsed source stays in the fixture so that tests can walk the teams it names
// and compare them with what the database gives back.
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
        // attach copies the images into the fixture before handing out pointers to their bytes, so
        // the temporary made here may go at the end of the statement.
        ASSERT_TRUE(attach(dbwriteimages(source)));
    }
    DbSource source;
};

TEST_F(DbDataSetTest, HoldsTheTeamsAskedForById)
{
    std::vector<int> wanted = {26, 29, 31, 32, 33, 34, 35, 36, 37, 38, 39, 41, 47, 49, 52, 53, 54, 56, 57, 59,
                               60, 61, 62, 63, 64, 65, 67, 69, 71, 72, 86, 87, 88, 599, 635, 704, 752, 760, 796, 815};
    // Adds 16 ids to the 40 above, 56 in all.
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
    // This bounds the number of teams, not their ids, which run past 511 in the list above.
    EXPECT_LE(dblist(DB_TEAMS)->length, 511);
}

TEST_F(DbDataSetTest, EveryTeamCanField)
{
    // Walks the source rather than the attached list, so a team lost by the writer fails the
    // lookup instead of being passed over.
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
            // The set drops repeats, so its size equals the squad count only if no shirt number is
            // worn twice: 22 players with two number 9s would give 21.
            numbers.insert(t.shirtnumbers[i]);
        }
        EXPECT_GE(keepers, 1) << t.id;
        EXPECT_EQ(int(numbers.size()), int(t.squadcount)) << t.id;
        EXPECT_GT(t.overall, 0) << t.id;
        // Squad size alone does not settle this, since the count depends on the formation too: the
        // writer test below gets five starters from team 26 just by changing its formation.
        EXPECT_EQ(dbcountstarters(t.id), 11) << t.id << " formation " << int(t.formation);
    }
}

#ifdef VAROVM_DBTOOL
// The writer refuses a database with a team that cannot field eleven and
// writes nothing.
TEST(DbToolWrite, RefusesTeamsThatCannotFieldEleven)
{
    // The process id keeps test programs running at the same time out of each other's directory.
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("dbtool-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir / "out");
    std::ifstream in(VAROVM_SOURCE_DIR "/data/db/fcdb.txt");
    std::stringstream text;
    text << in.rdbuf();
    const std::string sample = text.str();
    // Returns the sample with one piece of team 26's line replaced. The search starts at the
    // newline before that line, so the next newline after it ends the line, and a match beyond
    // that point, in a later team, fails the check.
    auto firstteam = [&](const std::string& from, const std::string& to) {
        std::string s = sample;
        const size_t line = s.find("\nteam 26 ");
        const size_t at = s.find(from, line);
        EXPECT_LT(at, s.find('\n', line + 1));
        return s.replace(at, from.size(), to);
    };
    const struct {
        const char* what;
        std::string source;
        int status;
        const char* says;
    } cases[] = {
        {"the sample", sample, 0, nullptr},
        {"a formation of five", firstteam("formation=5 ", "formation=14 "), 1, "team 26 (Jorostria) fields 5 of eleven"},
    };
    for (const auto& c : cases) {
        // Emptied for each case, or the fcdb.dbi written for the good sample would still be there
        // when the refused one is checked.
        std::filesystem::remove_all(dir / "out");
        std::filesystem::create_directories(dir / "out");
        // The unnamed stream closes at the end of the statement, so the text is on disk before the
        // command runs.
        std::ofstream(dir / "source.txt") << c.source;
        const std::string command = std::string(VAROVM_DBTOOL) + " write '" + (dir / "source.txt").string() +
                                    "' '" + (dir / "out").string() + "' 2>&1";
        FILE* pipe = popen(command.c_str(), "r");
        ASSERT_NE(pipe, nullptr);
        std::string output;
        char buffer[256];
        while (size_t n = std::fread(buffer, 1, sizeof buffer, pipe))
            output.append(buffer, n);
        const int status = pclose(pipe);
        // A tool ended by a signal counts as -1, which matches neither expected status.
        EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, c.status) << c.what << ": " << output;
        if (c.says) {
            EXPECT_NE(output.find(c.says), std::string::npos) << c.what << ": " << output;
        }
        EXPECT_EQ(std::filesystem::exists(dir / "out" / "fcdb.dbi"), c.status == 0) << c.what;
    }
    std::filesystem::remove_all(dir);
}
#endif

TEST_F(DbDataSetTest, DrawClassListsHoldTheirQuotas)
{
    // List, quota; list 217's last member is never drawn, so it needs one more.
    const std::pair<int, int> quotas[] = {{216, 5}, {220, 1}, {218, 3}, {215, 15}, {219, 3}, {217, 6}};
    for (auto [list, quota] : quotas) {
        const int n = dbloadteamlist(list);
        EXPECT_GE(n, quota) << list;
        // The work list holds two-byte ids, low byte first: 0x5F, 0x03 is team 863. With no
        // destination the call serves only to show that the team exists.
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
