// Teams: decoding with and without edits and transfers, storing with clamps,
// shirt numbers, ratings and squad limits.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "lib/core/bytes.h"
#include "db/database.h"
#include "dbfixture.h"

namespace {

// Writes bytes as hex, sixteen to a line, so that a failed comparison of two whole team records
// shows where they differ. The tests here read a team through dbgetteam, which starts from the
// file record and lays a stored edit and the transfers over it. Storing clamps the caller's record
// and keeps it as an edit, so a later read shows the limited values. Shirt numbers are given out
// against a table of used numbers that grows from call to call.
std::string hex(const void* p, size_t n)
{
    std::string s;
    char b[4];
    for (size_t i = 0; i < n; i++) {
        std::snprintf(b, sizeof b, "%02x", static_cast<const uint8_t*>(p)[i]);
        s += b;
        if (i % 16 == 15)
            s += '\n';
    }
    return s;
}

// The team as the fixture wrote it, decoded by hand.
TeamInfo expectedteam(int id, const char* name, int nation, int club, int budget, int first, int count)
{
    TeamInfo t = maketeam(id, name, nation, club, budget);
    t.nameid = uint16_t(id);
    int sums[4] = {};
    int value = 0;
    for (int i = 0; i < count; i++) {
        const int pid = first + i;
        const PlayerInfo p = makeplayer(pid, 0, 0, 0, 0, 100 * (1 + pid % 9), "");
        t.squad[i] = uint16_t(pid);
        t.shirtnumbers[i] = uint8_t(i + 1);
        value += p.value;
        const uint8_t* s = p.skills;
        // Each of the four lines adds up four skills, or two counted twice, so all have the same
        // weight.
        sums[0] += s[2] + s[7] + s[10] + s[11];
        sums[1] += 2 * s[0] + 2 * s[12];
        sums[2] += 2 * s[8] + 2 * s[15];
        sums[3] += s[3] + s[6] + s[13] + s[14];
    }
    t.squadcount = uint8_t(count);
    int total = 0;
    for (int i = 0; i < 4; i++) {
        // Adding half the divisor rounds to the nearest: with 14 players 7 is added before
        // dividing by 14, and the overall below adds 2 before dividing by 4.
        t.lines[i] = uint8_t((sums[i] + count / 2) / count);
        total += t.lines[i];
    }
    t.overall = uint8_t((total + 2) / 4);
    t.squadvalue = value;
    // Budget plus the value of the squad as the file has it. Funds are this less the present
    // squad's value, so without transfers they equal the budget.
    t.budgetplusdb = budget + value;
    t.funds = budget;
    return t;
}

class DbTeamTest : public DbTest {};

TEST_F(DbTeamTest, GoldenWithoutEdits)
{
    TeamInfo t;
    // The filler shows up in the comparison wherever the decoding leaves a byte unwritten.
    std::memset(&t, 0xAA, sizeof t);
    ASSERT_EQ(dbgetteam(&t, NORTHMARCH), 1);
    const TeamInfo want = expectedteam(NORTHMARCH, "Northmarch", 5, 0, 0, 101, 14);
    EXPECT_EQ(hex(&t, sizeof t), hex(&want, sizeof want));

    ASSERT_EQ(dbgetteam(&t, HARROW), 1);
    const TeamInfo club = expectedteam(HARROW, "Harrowgate Rovers", 70, 1, 50000, 301, 16);
    EXPECT_EQ(hex(&t, sizeof t), hex(&club, sizeof club));

    uint8_t ratings[5];
    ASSERT_EQ(dbgetteamratings(ratings, HARROW), 1);
    EXPECT_EQ(0, std::memcmp(ratings, club.lines, 5));
    EXPECT_EQ(dbgetteamratings(ratings, 11), 0);
}

TEST_F(DbTeamTest, ExistenceTestTouchesNothing)
{
    EXPECT_EQ(dbgetteam(nullptr, NORTHMARCH), 1);
    EXPECT_EQ(dbgetteam(nullptr, 11), 0);
    TeamInfo t;
    std::memset(&t, 0x5A, sizeof t);
    const TeamInfo before = t;
    // A team that is not there returns 0 and leaves the caller's record as it was.
    EXPECT_EQ(dbgetteam(&t, 999), 0);
    EXPECT_EQ(0, std::memcmp(&t, &before, sizeof t));
}

TEST_F(DbTeamTest, ClubSquadCutToTwenty)
{
    TeamInfo t;
    ASSERT_EQ(dbgetteam(&t, KELDBY), 1);  // 22 in the file
    EXPECT_EQ(t.squadcount, 20);
    EXPECT_EQ(t.squad[19], 420);
    EXPECT_EQ(t.squad[20], 0);

    // A national side given nine more players through transfers stops at 22.
    DbList* tl = dblist(DB_TRANSFERS);
    // The entries are written straight into the list, as a national side could not take these
    // players by the transfer checks. Starting from 14, eight of the nine fit, so 408 is last and
    // 409 is left out.
    for (int i = 0; i < 9; i++) {
        // The insert makes room in id order and returns the place; the four-byte entry still has
        // to be written there.
        const int at = dbinsertid(tl, 401 + i);
        writele32(tl->elements + 4 * at, dbtransferentry(401 + i, DB_NOTEAM, dbteamindex(NORTHMARCH)));
    }
    ASSERT_EQ(dbgetteam(&t, NORTHMARCH), 1);
    EXPECT_EQ(t.squadcount, 22);
    EXPECT_EQ(t.squad[21], 408);
}

TEST_F(DbTeamTest, EditOverridesKitsNamesAndBudget)
{
    TeamInfo t;
    ASSERT_EQ(dbgetteam(&t, ESTVALE), 1);
    const TeamInfo db = t;
    t.home.shirt1 = 9;
    t.away.socks = 3;
    t.away.trim2 = 21;
    t.away.trimflag = 0;
    t.attr9 = 2, t.attr10 = 5, t.attr11 = 6, t.attr12 = 0, t.attr13 = 11;
    t.budget = 7777;
    t.attr1 = 0;  // not carried by an edit
    ASSERT_EQ(dbstoreteam(&t, ESTVALE), 1);
    TeamInfo e;
    ASSERT_EQ(dbgetteam(&e, ESTVALE), 1);
    EXPECT_EQ(e.nameid, ESTVALE);  // same name: keeps its name id
    EXPECT_EQ(e.home.shirt1, 9);
    EXPECT_EQ(e.away.socks, 3);
    EXPECT_EQ(e.away.trim2, 21);
    EXPECT_EQ(e.away.trimflag, 0);
    EXPECT_EQ(e.attr13, 11);
    EXPECT_EQ(e.attr10, 5);
    // The caller stored 0, but the value still comes from the database.
    EXPECT_EQ(e.attr1, db.attr1);
    EXPECT_EQ(e.budget, 7777);
    EXPECT_EQ(e.funds, 7777);
    EXPECT_EQ(e.budgetplusdb, 7777 + db.squadvalue);
    EXPECT_EQ(0, std::memcmp(e.squad, db.squad, sizeof e.squad));

    // The new name has 22 characters and is cut to 17; the medium and short names are its first 10
    // and 5. A changed name no longer has a name id, so that becomes 0.
    std::strcpy(t.fullname, "Estvale Harbour United");
    ASSERT_EQ(dbstoreteam(&t, ESTVALE), 1);
    ASSERT_EQ(dbgetteam(&e, ESTVALE), 1);
    EXPECT_EQ(e.nameid, 0);
    EXPECT_STREQ(e.fullname, "Estvale Harbour U");  // an edit holds 17 characters
    EXPECT_STREQ(e.medname, "Estvale Ha");
    EXPECT_STREQ(e.shortname, "Estva");
    EXPECT_EQ(dbfindteamname(&e), 0);  // no database team has that name

    std::strcpy(e.fullname, "brackwater");
    EXPECT_EQ(dbfindteamname(&e), 1);  // first letter folded
    EXPECT_EQ(e.nameid, BRACK);
    // The match above set the name id, so the same call now finds nothing to do.
    EXPECT_EQ(dbfindteamname(&e), 0);  // only for a name id of 0

    // Estvale was stored twice but has one edit: the second store replaced the first.
    EXPECT_EQ(dbloadeditedteams(), 1);
    EXPECT_EQ(dbstoreteam(&t, 11), 0);  // not in the database
}

TEST_F(DbTeamTest, StoreClampsTheCallersRecord)
{
    TeamInfo t;
    ASSERT_EQ(dbgetteam(&t, BRACK), 1);
    t.budget = 200000;
    t.attr9 = 200;
    // In a kit the first value stops at 32, the fifth and the eighth at 2, and the others at 22,
    // so 40 becomes 32 and 255 becomes 22.
    t.home = TeamKit{40, 30, 23, 255, 3, 31, 99, 7, 22, 24};
    t.away = TeamKit{33, 0, 0, 0, 2, 0, 23, 3, 31, 25};
    t.attr10 = 60, t.attr11 = 13, t.attr12 = 15, t.attr13 = 255;
    ASSERT_EQ(dbstoreteam(&t, BRACK), 1);
    // The limits are written back to the caller's record, so it matches what a later read returns.
    EXPECT_EQ(t.budget, 131000);
    EXPECT_EQ(t.attr9, 15);
    const TeamKit home{32, 22, 22, 22, 2, 22, 22, 2, 22, 22};
    const TeamKit away{32, 0, 0, 0, 2, 0, 22, 2, 22, 22};
    EXPECT_EQ(0, std::memcmp(&t.home, &home, sizeof home));
    EXPECT_EQ(0, std::memcmp(&t.away, &away, sizeof away));
    EXPECT_EQ(t.attr10, 49);
    EXPECT_EQ(t.attr11, 12);
    EXPECT_EQ(t.attr12, 12);
    EXPECT_EQ(t.attr13, 12);
    TeamInfo e;
    ASSERT_EQ(dbgetteam(&e, BRACK), 1);
    EXPECT_EQ(e.budget, 131000);
    EXPECT_EQ(0, std::memcmp(&e.home, &home, sizeof home));
    EXPECT_EQ(0, std::memcmp(&e.away, &away, sizeof away));
    EXPECT_EQ(e.attr10, 49);

    t.budget = -5;
    ASSERT_EQ(dbstoreteam(&t, BRACK), 1);
    EXPECT_EQ(t.budget, 0);
}

// The file record stops at what its fields hold, which can differ from the limits for storing an
// edit: a budget ends at 131071 = 2^17 - 1 here and at 131000 there. The team id 2052 stops at
// 2047 and does not wrap.
TEST_F(DbTeamTest, FileRecordPackClampsToFieldWidths)
{
    TeamInfo t = maketeam(2047 + 5, "Wide", 300, 3, 300000);
    t.squadcount = 30;
    t.attr1 = 9, t.tactic = 8, t.attr6 = 4, t.formation = 40, t.attr2 = 40;
    t.home.style = 70;
    uint8_t rec[DB_TEAMRECORD];
    dbpackteamentry(&t, rec);
    TeamInfo d{};
    dbdecodeteamentry(rec, &d);
    EXPECT_EQ(d.id, 2047);
    EXPECT_EQ(d.budget, 131071);
    EXPECT_EQ(d.nation, 255);
    EXPECT_EQ(d.club, 1);
    EXPECT_EQ(d.squadcount, 22);
    EXPECT_EQ(d.attr1, 7);
    EXPECT_EQ(d.tactic, 7);
    EXPECT_EQ(d.attr6, 3);
    EXPECT_EQ(d.formation, 31);
    EXPECT_EQ(d.attr2, 31);
    EXPECT_EQ(d.home.style, 63);
    EXPECT_EQ(d.away.shirt1, 22);
}

struct ShirtCase {
    // Both 0 and 255 mean that the player has no preference.
    int preferred;
    int position;
    // Numbers already taken before the call.
    std::vector<int> used;
    int number;
};

TEST(DbShirtNumber, Table)
{
    // A free preferred number wins; otherwise the first free one in the row of the position is
    // taken. In the last case the keeper's whole row is used up, and the search goes on to 23.
    const ShirtCase cases[] = {
        {7, 5, {}, 7},
        {7, 5, {7}, 6},
        {0, 0, {}, 1},
        {255, 0, {}, 1},
        {0, 0, {1, 12}, 13},
        {255, 3, {2, 3, 4}, 5},
        {0, 9, {9, 11, 7}, 8},
        {150, 8, {}, 9},  // beyond the table: no preference
        {0, 0, {1, 12, 13, 16, 18, 20, 21, 22, 30, 33, 28, 29, 31, 32}, 23},
    };
    for (const auto& c : cases) {
        uint8_t used[100] = {};
        for (int n : c.used)
            used[n] = 1;
        EXPECT_EQ(shirtnumber(c.preferred, c.position, used), c.number) << c.preferred << "/" << c.position;
        // The function marks the number it gives, which is what keeps the next player from getting
        // it too.
        EXPECT_EQ(used[c.number], 1);
    }
    // Twenty-two players of one position always get numbers, all different.
    uint8_t used[100] = {};
    for (int i = 0; i < 22; i++) {
        const int n = shirtnumber(9, 9, used);
        ASSERT_GT(n, 0);
        ASSERT_LT(n, 100);
    }
    int count = 0;
    for (uint8_t u : used)
        count += u;
    // A number given twice would be marked only once and leave the count below 22.
    EXPECT_EQ(count, 22);
}

TEST_F(DbTeamTest, TwoPlayersPreferringOneNumber)
{
    PlayerInfo p;
    ASSERT_TRUE(dbgetplayer(&p, 303));
    p.shirt = 1;  // as the keeper 301 has
    p.position = 6;
    ASSERT_TRUE(dbstoreplayer(&p, 303));
    TeamInfo t;
    ASSERT_EQ(dbgetteam(&t, HARROW), 1);
    // Numbers go out in squad order: 301 comes first and keeps the 1, so 303 has to take another.
    EXPECT_EQ(t.shirtnumbers[0], 1);
    EXPECT_EQ(t.shirtnumbers[2], 6);  // first free of the midfield row
    PlayerInfo n;
    // Gives the same number as the team record, so the two ways of asking agree.
    EXPECT_EQ(dbsetplayernumber(&n, 303, HARROW), 1);
    EXPECT_EQ(n.shirt, 6);
}

}  // namespace
