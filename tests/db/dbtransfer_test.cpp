// Transfers: the checks, chains collapsing, buy-backs, national selection and
// release, funds, and a full transfer list.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "lib/core/bytes.h"
#include "db/database.h"
#include "dbfixture.h"

namespace {

// Reads a squad through dbgetteam, so the transfers made so far are already in it. The tests make
// a transfer, then look at the squads and at the transfer list itself. The list holds one entry
// for a player, from his team in the database to his present one, so a further move rewrites it
// and a move back removes it. dbchecktransfer answers 0 when a move may go ahead and otherwise a
// code from 1 to 4 for the reason, and a refused transfer leaves the list as it was.
std::vector<int> squadof(int team)
{
    TeamInfo t;
    EXPECT_EQ(dbgetteam(&t, team), 1);
    return std::vector<int>(t.squad, t.squad + t.squadcount);
}

class DbTransferTest : public DbTest {};

TEST_F(DbTransferTest, Checks)
{
    struct Case {
        int player, from, to, code;
        const char* what;
    };
    // Code 1 covers moves that the rules or the squads rule out, and 3 a full buyer. Codes 2 and
    // 4, too few players and too little money, have a test of their own.
    const Case cases[] = {
        {301, HARROW, HARROW, 1, "to itself"},
        {301, HARROW, SALTMERE, 0, "club to club"},
        {301, HARROW, 0, 1, "a club sells only to a team"},
        {301, SALTMERE, HARROW, 1, "not in the seller's squad"},
        {301, HARROW, KELDBY, 3, "buyer full (20 of a club)"},
        {302, HARROW, NORTHMARCH, 1, "a national side takes nobody from a club"},
        {903, 0, NORTHMARCH, 1, "another nation"},
        {901, 0, NORTHMARCH, 0, "own nation from no team"},
        {101, NORTHMARCH, 0, 0, "a national side releases"},
        {101, NORTHMARCH, HARROW, 1, "a national side only releases"},
        {901, 0, HARROW, 1, "a club buys only from a club"},
        {101, 0, NORTHMARCH, 1, "already in the squad"},
        {9999, 0, NORTHMARCH, 1, "no such player"},
        {301, HARROW, 11, 1, "no such team"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(dbchecktransfer(c.player, c.from, c.to), c.code) << c.what;
}

TEST_F(DbTransferTest, ChainCollapsesAndBuyBackRemoves)
{
    // Taken before the first move, to show later that passing through leaves no trace.
    const auto harrow = squadof(HARROW), brack = squadof(BRACK), salt = squadof(SALTMERE);
    ASSERT_EQ(dbtransferplayer(305, HARROW, BRACK), 1);
    ASSERT_EQ(dbtransferplayer(305, BRACK, SALTMERE), 1);
    const DbList* tl = dblist(DB_TRANSFERS);
    ASSERT_EQ(tl->length, 1);
    const uint32_t e = readle32(tl->elements);
    // The entry still starts at Harrow; Brackwater, the stop between, is gone from it.
    EXPECT_EQ(e, dbtransferentry(305, dbteamindex(HARROW), dbteamindex(SALTMERE)));
    EXPECT_EQ(squadof(BRACK), brack);
    EXPECT_EQ(squadof(SALTMERE).back(), 305);

    // Back to where he came from: no entry at all.
    EXPECT_EQ(dbisreturntransfer(305, SALTMERE, HARROW), 2);
    // Brackwater only had him on the way, so going there is not a return.
    EXPECT_EQ(dbisreturntransfer(305, SALTMERE, BRACK), 0);
    ASSERT_EQ(dbtransferplayer(305, SALTMERE, HARROW), 1);
    EXPECT_EQ(tl->length, 0);
    EXPECT_EQ(squadof(HARROW).size(), harrow.size());
    EXPECT_EQ(squadof(SALTMERE), salt);
    EXPECT_EQ(squadof(BRACK), brack);
}

TEST_F(DbTransferTest, GoldenSquadsWithTransfersInAndOut)
{
    ASSERT_EQ(dbtransferplayer(301, HARROW, BRACK), 1);
    TeamInfo h, b;
    ASSERT_EQ(dbgetteam(&h, HARROW), 1);
    ASSERT_EQ(dbgetteam(&b, BRACK), 1);
    std::vector<int> want;
    for (int id = 302; id <= 316; id++)
        want.push_back(id);
    EXPECT_EQ(std::vector<int>(h.squad, h.squad + h.squadcount), want);
    ASSERT_EQ(b.squadcount, 13);
    // Brackwater has 12 players of its own, and a player bought goes behind them, at place 12.
    EXPECT_EQ(b.squad[12], 301);
    EXPECT_EQ(b.shirtnumbers[12], 13);  // a keeper whose 1 is taken: next of the keeper row
    // Buying costs the buyer his funds; the seller's value drops.
    PlayerInfo p;
    ASSERT_EQ(dbgetplayer(&p, 301), 1);
    EXPECT_EQ(b.funds, 1000 - p.value);
    EXPECT_EQ(h.funds, 50000 + p.value);
    EXPECT_EQ(dbcountteamtransfers(HARROW), 1);
    EXPECT_EQ(dbcountteamtoteam(), 1);
    EXPECT_EQ(dbcountwithnone(), 0);
}

TEST_F(DbTransferTest, NationalSelectionAndRelease)
{
    ASSERT_EQ(dbtransferplayer(901, 0, NORTHMARCH), 1);
    EXPECT_EQ(squadof(NORTHMARCH).back(), 901);
    EXPECT_EQ(dbchecktransfer(901, 0, NORTHMARCH), 1);
    EXPECT_EQ(dbcountwithnone(), 1);
    // He was picked from no team, so his release undoes the entry. 101 below is in the file's
    // squad, and his release needs an entry to take him out.
    ASSERT_EQ(dbtransferplayer(901, NORTHMARCH, 0), 1);
    EXPECT_EQ(dblist(DB_TRANSFERS)->length, 0);
    ASSERT_EQ(dbtransferplayer(101, NORTHMARCH, 0), 1);
    EXPECT_EQ(squadof(NORTHMARCH).size(), 13u);
    EXPECT_EQ(dbtransferredout(101, NORTHMARCH), 0);
    EXPECT_EQ(dbtransferredin(101, 0), 0);
    // Dropping the team's entries brings back the 14 players of the file.
    dbremoveteamtransfers(NORTHMARCH);
    EXPECT_EQ(squadof(NORTHMARCH).size(), 14u);
}

TEST_F(DbTransferTest, FundsAndTooFew)
{
    PlayerInfo p;
    ASSERT_EQ(dbgetplayer(&p, 310), 1);
    TeamInfo b;
    ASSERT_EQ(dbgetteam(&b, BRACK), 1);
    // A budget of exactly the price is enough; one less gives code 4.
    b.budget = p.value;
    ASSERT_EQ(dbstoreteam(&b, BRACK), 1);
    EXPECT_EQ(dbchecktransfer(310, HARROW, BRACK), 0);
    b.budget = p.value - 1;
    ASSERT_EQ(dbstoreteam(&b, BRACK), 1);
    EXPECT_EQ(dbchecktransfer(310, HARROW, BRACK), 4);

    // Brackwater has 12; after one sale it has 11 and may sell no more.
    ASSERT_EQ(dbtransferplayer(512, BRACK, SALTMERE), 1);
    EXPECT_EQ(dbchecktransfer(511, BRACK, SALTMERE), 2);
    // The buyer makes no difference, as it is the seller who is short of players.
    EXPECT_EQ(dbchecktransfer(511, BRACK, HARROW), 2);
}

TEST_F(DbTransferTest, StatisticsFollowThePlayer)
{
    PlayerStats s{};
    s.team = HARROW;
    s.goals = 3;
    ASSERT_EQ(dbsetplayerstats(&s, 303, -1), 1);
    ASSERT_EQ(dbtransferplayer(303, HARROW, SALTMERE), 1);
    // Nobody stored the statistics again: the transfer itself changed the team in them.
    dbgetplayerstats(&s, 303);
    EXPECT_EQ(s.team, SALTMERE);
}

TEST_F(DbTransferTest, FullListRefusesWithoutWriting)
{
    DbList* tl = dblist(DB_TRANSFERS);
    ASSERT_EQ(dbtransferplayer(301, HARROW, SALTMERE), 1);
    const int keep = tl->capacity;
    // Lowering the capacity to the one entry present makes the list full without thousands of
    // transfers.
    tl->capacity = tl->length;
    const uint32_t before = readle32(tl->elements);
    EXPECT_EQ(dbtransferplayer(302, HARROW, SALTMERE), 0);
    EXPECT_EQ(tl->length, 1);
    EXPECT_EQ(readle32(tl->elements), before);
    // The chained move rewrites the entry it has, so it still goes through.
    EXPECT_EQ(dbtransferplayer(301, SALTMERE, BRACK), 1);
    EXPECT_EQ(readle32(tl->elements), dbtransferentry(301, dbteamindex(HARROW), dbteamindex(BRACK)));
    // The true capacity goes back before the fixture takes the list down.
    tl->capacity = keep;
}

TEST_F(DbTransferTest, AddTransferredInStopsAtTwentyTwo)
{
    uint16_t squad[22] = {};
    DbList* tl = dblist(DB_TRANSFERS);
    for (int i = 0; i < 5; i++) {
        const int at = dbinsertid(tl, 201 + i);
        // Written past the checks, which would not let a club take these players.
        writele32(tl->elements + 4 * at, dbtransferentry(201 + i, dbteamindex(ESTVALE), dbteamindex(BRACK)));
    }
    // From 19 there is room for three, so 201 to 203 go in, 204 and 205 are left out, and the new
    // count is 22.
    EXPECT_EQ(dbaddtransferredin(BRACK, squad, 19), 22);
    EXPECT_EQ(squad[19], 201);
    EXPECT_EQ(squad[21], 203);
    // A team that is not in the database adds nobody, and the count comes back unchanged.
    EXPECT_EQ(dbaddtransferredin(11, squad, 3), 3);
}

}  // namespace
