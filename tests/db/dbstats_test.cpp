// Player statistics: the packed entry, storing and removing, the carried
// season, and the statistics block of a saved competition.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "db/database.h"
#include "dbfixture.h"

namespace {

// Makes the statistics records that the tests send through the packed entry, the store and the
// saved block, then compare with what comes back. The record starts at zero, so id and points stay
// 0 here; a test that compares whole records has to fill in both. The calls of a test share one
// store, so their order counts, and an index kept across an insert can go stale.
PlayerStats stats(int team, int goals, int cautions, int sendoffs, int banned, int suspension, int absence)
{
    PlayerStats s{};
    s.team = uint16_t(team);
    s.goals = uint16_t(goals);
    s.cautions = uint8_t(cautions);
    s.sendoffs = uint8_t(sendoffs);
    s.banned = uint8_t(banned);
    s.suspension = uint8_t(suspension);
    s.absence = uint8_t(absence);
    return s;
}

struct PackCase {
    PlayerStats in;
    PlayerStats out;  // id set by the test
};

// Goals, cards and absences stop at the top of their field, but a team number wraps: 1030 comes
// back as 1030 - 1024 = 6. A ban and a suspension of 7 read back as the same thing, whichever of
// them was set.
TEST(DbStatsEntry, PackUnpackClamps)
{
    const PackCase cases[] = {
        {stats(20, 3, 3, 1, 0, 2, 1), stats(20, 3, 3, 1, 0, 2, 1)},
        {stats(1023, 2047, 15, 15, 0, 6, 3), stats(1023, 2047, 15, 15, 0, 6, 3)},
        {stats(5, 5000, 40, 16, 0, 9, 7), stats(5, 2047, 15, 15, 1, 7, 3)},  // suspension 7 reads as banned
        {stats(7, 0, 0, 0, 1, 2, 0), stats(7, 0, 0, 0, 1, 7, 0)},
        {stats(1030, 256, 0, 0, 0, 0, 0), stats(6, 256, 0, 0, 0, 0, 0)},
    };
    for (auto c : cases) {
        c.in.id = 16383;
        c.out.id = 16383;
        // Points come from the cards and not from the input, whose points are 0: 15 cautions and
        // 15 send-offs give 15 + 2 * 15 = 45.
        c.out.points = uint8_t(c.out.cautions + 2 * c.out.sendoffs);
        uint8_t e[DB_STATSENTRY];
        dbpackstats(&c.in, e);
        PlayerStats u;
        dbunpackstats(e, &u);
        EXPECT_EQ(0, std::memcmp(&u, &c.out, sizeof u)) << c.out.goals << " " << int(c.out.suspension);
    }
}

class DbStatsTest : public DbTest {};

TEST_F(DbStatsTest, SetGetRemove)
{
    PlayerStats s;
    // A miss returns -1 but still fills the record, with the id asked for and zero counts.
    EXPECT_EQ(dbgetplayerstats(&s, 105), -1);
    EXPECT_EQ(s.id, 105);
    EXPECT_EQ(s.goals, 0);

    PlayerStats only = stats(NORTHMARCH, 0, 0, 0, 0, 0, 0);
    EXPECT_EQ(dbsetplayerstats(&only, 105, -1), 0);  // only the team: nothing to store
    EXPECT_EQ(dbgetstatscount(), 0);

    PlayerStats a = stats(NORTHMARCH, 2, 3, 1, 0, 0, 0);
    EXPECT_EQ(dbsetplayerstats(&a, 105, -1), 1);
    PlayerStats b = stats(NORTHMARCH, 1, 0, 0, 0, 0, 0);
    // Entries lie in id order, so 101 goes in front of 105 and moves it; the index of 105 has to
    // be asked for after this.
    EXPECT_EQ(dbsetplayerstats(&b, 101, -1), 1);
    const int i = dbgetplayerstats(&s, 105);
    ASSERT_GE(i, 0);
    EXPECT_EQ(s.points, 5);
    EXPECT_EQ(dbfindstats(101), 0);

    TeamInfo t;
    ASSERT_EQ(dbgetteam(&t, NORTHMARCH), 1);
    // Totals run over the team's entries: 2 + 1 goals, and 3 + 2 * 1 points from 105 alone.
    EXPECT_EQ(t.goals, 3);
    EXPECT_EQ(t.points, 5);

    PlayerStats none = stats(NORTHMARCH, 0, 0, 0, 0, 0, 0);
    EXPECT_EQ(dbsetplayerstats(&none, 105, i), 1);  // empty: removed
    EXPECT_EQ(dbfindstats(105), -1);
    EXPECT_EQ(dbgetstatscount(), 1);
    // A stale index is looked up again rather than trusted.
    EXPECT_EQ(dbsetplayerstats(&a, 110, 7), 1);
    EXPECT_GE(dbfindstats(110), 0);
    EXPECT_EQ(dbfindstats(101), 0);

    dbsetstatsteam(110, BRACK);
    dbgetplayerstats(&s, 110);
    EXPECT_EQ(s.team, BRACK);
}

TEST_F(DbStatsTest, FullStoreStoresNothing)
{
    dbfreestats();
    ASSERT_TRUE(dbcreatestats(2));
    PlayerStats a = stats(1, 1, 0, 0, 0, 0, 0);
    EXPECT_EQ(dbsetplayerstats(&a, 101, -1), 1);
    EXPECT_EQ(dbsetplayerstats(&a, 102, -1), 1);
    EXPECT_EQ(dbsetplayerstats(&a, 103, -1), 0);
    EXPECT_EQ(dbgetstatscount(), 2);
    PlayerStats s;
    EXPECT_EQ(dbgetplayerstats(&s, 101), 0);
    EXPECT_EQ(s.goals, 1);
}

TEST_F(DbStatsTest, CarryKeepAndDrop)
{
    const std::pair<int, PlayerStats> set[] = {
        {101, stats(NORTHMARCH, 4, 2, 0, 0, 1, 1)},
        {102, stats(NORTHMARCH, 1, 1, 2, 1, 7, 2)},
        {201, stats(0, 0, 0, 1, 0, 0, 0)},
        {301, stats(HARROW, 9, 0, 0, 0, 0, 0)},
    };
    for (auto [id, s] : set)
        ASSERT_EQ(dbsetplayerstats(&s, id, -1), 1);
    EXPECT_EQ(dbdropteamlessstats(), 1);
    // 102 keeps his 2 send-offs, worth 2 * 2 = 4 points, and loses the rest. 101 and 301 have no
    // send-offs, so nothing is left to store for them.
    dbcarrystats();
    ASSERT_EQ(dbgetstatscount(), 1);
    PlayerStats s;
    ASSERT_EQ(dbgetplayerstats(&s, 102), 0);
    EXPECT_EQ(0, std::memcmp(&s, &(const PlayerStats&)[] {
        PlayerStats w = stats(NORTHMARCH, 0, 0, 2, 0, 0, 0);
        w.id = 102;
        w.points = 4;
        return w;
    }(), sizeof s));

    for (auto [id, s2] : set)
        dbsetplayerstats(&s2, id, dbfindstats(id));
    // dbkeepstatsof takes no argument and goes by the players found here, so the query has to come
    // first.
    dbqueryplayers(NORTHMARCH);
    EXPECT_EQ(dbkeepstatsof(), 2);
    EXPECT_EQ(dbgetstatscount(), 2);
    EXPECT_EQ(dbfindstats(301), -1);
}

TEST_F(DbStatsTest, BlockRoundTrip)
{
    const std::pair<int, PlayerStats> set[] = {
        {101, stats(NORTHMARCH, 4, 2, 0, 0, 1, 1)},
        {114, stats(NORTHMARCH, 1029, 1, 2, 1, 7, 2)},
        {316, stats(HARROW, 9, 15, 15, 0, 6, 3)},
        {201, stats(ESTVALE, 1, 0, 0, 0, 0, 0)},
    };
    for (auto [id, s] : set)
        ASSERT_EQ(dbsetplayerstats(&s, id, -1), 1);
    DbList* teams = dblist(DB_TEAMWORK);
    dbclearlist(teams);
    // Only teams in the work list get a section. Brackwater has no entries and still takes six
    // bytes; Estvale is left out, so 201 is not saved.
    for (int id : {HARROW, NORTHMARCH, BRACK})
        dbaddlistid(teams, id);
    const int bound = dbstatsblocksize();
    std::vector<uint8_t> block(size_t(bound), 0xEE);
    const int size = dbwritestats(block.data(), bound);
    ASSERT_GT(size, 0);
    EXPECT_EQ(size % 4, 0);
    EXPECT_LE(size, bound);
    EXPECT_EQ(size, 32);  // 2 + (6 + 3) + (6 + 6) + 6 = 29
    // 24 bytes cannot hold the 29 of data. The refusal must also leave the block as it was, since
    // it is read back below.
    EXPECT_EQ(dbwritestats(block.data(), size - 8), 0);  // too small: refused

    dbresetstats();
    EXPECT_EQ(dbreadstats(block.data(), size), size);
    EXPECT_EQ(dbgetstatscount(), 3);  // Estvale was not in the block
    for (auto [id, s] : set) {
        PlayerStats got;
        if (id == 201) {
            EXPECT_EQ(dbgetplayerstats(&got, id), -1);
            continue;
        }
        ASSERT_GE(dbgetplayerstats(&got, id), 0);
        s.id = uint16_t(id);
        if (s.banned)
            s.suspension = 7;
        s.points = uint8_t(s.cautions + 2 * s.sendoffs);
        EXPECT_EQ(0, std::memcmp(&got, &s, sizeof s)) << id;
    }
}

TEST_F(DbStatsTest, DamagedBlocksRefusedWithoutOverrun)
{
    PlayerStats s = stats(NORTHMARCH, 4, 2, 0, 0, 1, 1);
    for (int id : {101, 102, 103})
        dbsetplayerstats(&s, id, -1);
    dbaddlistid(dblist(DB_TEAMWORK), NORTHMARCH);
    std::vector<uint8_t> block(64);
    const int size = dbwritestats(block.data(), int(block.size()));
    ASSERT_EQ(size, 20);  // 2 + 6 + 9 = 17
    // Every cut short of the data read: refused, the store left empty.
    for (int n = 0; n < 17; n++) {
        // The copy is exactly n bytes long, so reading on would leave the buffer. At n = 0 the
        // store still holds the three entries from above, and even then the refusal empties it.
        std::vector<uint8_t> cut(block.begin(), block.begin() + n);
        EXPECT_EQ(dbreadstats(cut.data(), n), -1) << n;
        EXPECT_EQ(dbgetstatscount(), 0);
    }
    std::vector<uint8_t> bad = block;
    // Byte 7 is the last of the first section's six fixed bytes, which run from 2 to 7.
    bad[7] = 0x40;  // a squad place beyond 21
    EXPECT_EQ(dbreadstats(bad.data(), size), -1);
    EXPECT_EQ(dbreadstats(block.data(), size), size);
    EXPECT_EQ(dbgetstatscount(), 3);
    // A section for a team the database lacks: its values are skipped.
    bad = block;
    bad[2] = 99;
    EXPECT_EQ(dbreadstats(bad.data(), size), size);
    EXPECT_EQ(dbgetstatscount(), 0);
}

}  // namespace
