// Match-day squads: the automatic build, the stored team-management record
// and its repair, roles, left-out players, and the store.
#include <algorithm>
#include <cstdio>
#include <set>

#include "db/dbinternal.h"
#include "dbfixture.h"

namespace {

class Squads : public DbTest {
protected:
    static void setstats(int id, int suspension, int absence)
    {
        PlayerStats s;
        const int at = dbgetplayerstats(&s, id);
        s.suspension = uint8_t(suspension);
        s.absence = uint8_t(absence);
        dbsetplayerstats(&s, id, at);
    }
    static std::vector<int> placed(const SquadRecord& s)
    {
        std::vector<int> ids;
        for (const SquadPlace& p : s.places)
            if (p.active)
                ids.push_back(p.player);
        return ids;
    }
    static bool same(const SquadFormation& a, const SquadFormation& b) { return std::memcmp(&a, &b, sizeof a) == 0; }
};

SquadFormation formation(int k, int s, int d, int m, int a) { return {uint8_t(k), uint8_t(s), uint8_t(d), uint8_t(m), uint8_t(a), 0, 0}; }

// Northmarch (formation row 5, 1 0 4 4 2) worked through by hand: positions
// 0,2,3,3,4,5,6,6,7,8,9,0,2,3 for players 101..114, ratings 41..54, the
// national preference flag set on 102, 103, 106, 107, 110, 111 and 114.
TEST_F(Squads, AutomaticBuildFollowsPositionsRatingsAndPreference)
{
    SquadRecord s{};
    ASSERT_EQ(dbbuildmatchsquad(&s, NORTHMARCH, 0, 0), 1);
    EXPECT_EQ(s.team, NORTHMARCH);
    EXPECT_EQ(s.count, 11);
    EXPECT_EQ(s.mode, 0);
    EXPECT_TRUE(same(s.formations[0], formation(1, 0, 4, 4, 2)));
    EXPECT_TRUE(same(s.formations[1], formation(1, 0, 5, 4, 1)));
    EXPECT_TRUE(same(s.formations[2], formation(1, 0, 3, 4, 3)));
    EXPECT_EQ(s.tactics[0], 2);  // the team's default tactic
    EXPECT_EQ(s.tactics[1], 4);
    EXPECT_EQ(s.tactics[2], 0);
    const int expected[DB_SQUADPLACES] = {112, 0, 105, 103, 0, 114, 102, 109, 108, 0, 107, 106, 0, 110, 0, 111, 0};
    for (int p = 0; p < DB_SQUADPLACES; p++) {
        EXPECT_EQ(s.places[p].player, expected[p]) << "place " << p;
        EXPECT_EQ(s.places[p].active, expected[p] ? 1 : 0) << "place " << p;
    }
    // Side takers by their place orders; 103 has the best score A; five
    // ranked by score B (skill 10 x skill 11).
    const uint16_t roles[9] = {106, 109, 103, 103, 114, 107, 109, 102, 111};
    EXPECT_EQ(std::memcmp(s.roles, roles, sizeof roles), 0);
    for (uint16_t id : s.leftout)
        EXPECT_EQ(id, 0);  // 14 players fit in a squad of 18
}

TEST_F(Squads, AutomaticBuildShrinksToTheAvailablePlayers)
{
    for (int id = 110; id <= 114; id++)
        setstats(id, 1, 0);
    SquadRecord s{};
    ASSERT_EQ(dbbuildmatchsquad(&s, NORTHMARCH, 0, 0), 1);
    // 1 0 4 4 2 with 9 players: a defender first (defence and midfield tie),
    // then a midfielder.
    EXPECT_TRUE(same(s.formations[0], formation(1, 0, 3, 3, 2)));
    EXPECT_EQ(s.count, 9);
    for (int id : placed(s)) {
        EXPECT_NE(id, 0);
        EXPECT_TRUE(id < 110) << id << " is suspended";
    }
}

TEST_F(Squads, SmallMatchUsesTheTeamRowEverywhereAndFivePlayers)
{
    SquadRecord s{};
    ASSERT_EQ(dbbuildmatchsquad(&s, NORTHMARCH, 1, 0), 1);
    EXPECT_TRUE(same(s.formations[0], formation(1, 0, 1, 1, 2)));
    EXPECT_TRUE(same(s.formations[1], formation(1, 0, 4, 4, 2)));
    EXPECT_TRUE(same(s.formations[2], formation(1, 0, 4, 4, 2)));
    EXPECT_EQ(s.count, 5);
    EXPECT_EQ(s.roles[0], 0);  // no side takers or ranked roles in a small match
    EXPECT_EQ(s.roles[4], 0);
    EXPECT_NE(s.roles[2], 0);
    EXPECT_EQ(s.roles[2], s.roles[3]);
}

TEST_F(Squads, PlaceNobodyFitsIsFilledInTheLastTier)
{
    // No goalkeeper left: place 0 fits nobody in tiers 0-4 and takes the
    // best remaining player (113, rating 53) in tier 5.
    for (int id : {101, 112}) {
        PlayerInfo p;
        ASSERT_TRUE(dbgetplayer(&p, id));
        p.position = 8;
        ASSERT_TRUE(dbstoreplayer(&p, id));
    }
    SquadRecord s{};
    ASSERT_EQ(dbbuildmatchsquad(&s, NORTHMARCH, 0, 0), 1);
    EXPECT_EQ(s.places[0].player, 113);
    EXPECT_EQ(s.places[13].player, 110);  // the preferred forward in tier 1
}

TEST_F(Squads, ModeIsKeptAndUnknownTeamsPutTheOldModeBack)
{
    for (int mode = 0; mode < 3; mode++) {
        SquadRecord s{};
        ASSERT_EQ(dbbuildmatchsquad(&s, HARROW, 0, mode), 1);
        EXPECT_EQ(s.mode, mode);
        EXPECT_EQ(s.count, 11);
        if (mode) {
            EXPECT_EQ(s.roles[2], 0);  // roles are chosen in mode 0 only
        }
    }
    SquadRecord s{};
    s.mode = 1;
    EXPECT_EQ(dbbuildmatchsquad(&s, 999, 0, 2), 0);
    EXPECT_EQ(s.mode, 1);
    EXPECT_EQ(dbbuildmatchsquad(&s, HARROW, 0, 3), 0);
    EXPECT_EQ(s.mode, 1);
    EXPECT_EQ(dbstoresquad(&s, 999, 2), 0);
    EXPECT_EQ(s.mode, 1);
}

TEST_F(Squads, LeftOutAreSuspendedThenAbsentThenTheWeakest)
{
    // Keldby: a club of 20 players (cut from 22) may take 16.
    setstats(405, 2, 0);
    setstats(410, 0, 1);
    SquadRecord s{};
    ASSERT_EQ(dbbuildmatchsquad(&s, KELDBY, 0, 0), 1);
    EXPECT_EQ(s.leftout[0], 405);
    EXPECT_EQ(s.leftout[1], 410);
    const std::vector<int> on = placed(s);
    std::vector<int> fit;  // off the pitch, weakest first: ratings rise with the id
    for (int id = 401; id <= 420; id++)
        if (id != 405 && id != 410 && !std::count(on.begin(), on.end(), id))
            fit.push_back(id);
    ASSERT_GE(fit.size(), 2u);
    EXPECT_EQ(s.leftout[2], fit[0]);
    EXPECT_EQ(s.leftout[3], fit[1]);
    EXPECT_EQ(dbinmatchsquad(405, &s), 0);
    EXPECT_EQ(dbinmatchsquad(on[3], &s), 1);

    // A stored left-out player who is still off the pitch stays at the front.
    ASSERT_EQ(dbstoresquad(&s, KELDBY, 0), 1);
    setstats(405, 0, 0);
    setstats(410, 0, 0);
    SquadRecord again{};
    ASSERT_EQ(dbbuildmatchsquad(&again, KELDBY, 0, 0), 1);
    EXPECT_EQ(std::memcmp(again.leftout, s.leftout, sizeof s.leftout), 0);
}

TEST_F(Squads, InMatchSquadAnswersFromPlacesLeftOutAndStatistics)
{
    SquadRecord s{};
    ASSERT_EQ(dbbuildmatchsquad(&s, NORTHMARCH, 0, 0), 1);
    s.leftout[0] = 113;
    setstats(104, 1, 0);
    setstats(101, 0, 2);
    const struct {
        int id, expected;
    } cases[] = {{112, 1}, {113, 0}, {104, 0}, {101, 0}, {901, 1}};
    for (const auto& c : cases)
        EXPECT_EQ(dbinmatchsquad(c.id, &s), c.expected) << c.id;
}

TEST_F(Squads, StoredSquadBuildsBackTheSame)
{
    SquadRecord s{};
    ASSERT_EQ(dbbuildmatchsquad(&s, HARROW, 0, 0), 1);
    // The manager's own choices: swapped places, moved coordinates, settings.
    std::swap(s.places[0].player, s.places[2].player);
    s.places[2].x = -32, s.places[2].y = 31, s.places[7].x = 5, s.places[7].y = -4;
    s.settings[0] = 3, s.settings[1] = 1, s.settings[2] = 2, s.setting5 = 1;
    s.tactics[0] = 3;
    s.roles[0] = s.places[7].player;
    ASSERT_EQ(dbstoresquad(&s, HARROW, 0), 1);
    s.tactics[1] = 2;
    s.formations[1] = formation(1, 1, 4, 3, 2);
    ASSERT_EQ(dbstoresquad(&s, HARROW, 1), 1);

    SquadRecord back{};
    back.settings[3] = 2;  // setting 4 is not stored and keeps its value
    ASSERT_EQ(dbbuildmatchsquad(&back, HARROW, 0, 0), 1);
    EXPECT_EQ(std::memcmp(back.places, s.places, sizeof s.places), 0);
    EXPECT_EQ(std::memcmp(back.roles, s.roles, sizeof s.roles), 0);
    EXPECT_TRUE(same(back.formations[0], s.formations[0]));
    EXPECT_TRUE(same(back.formations[1], formation(1, 1, 4, 3, 2)));
    EXPECT_EQ(back.tactics[0], 3);
    EXPECT_EQ(back.tactics[1], 2);
    EXPECT_EQ(back.settings[0], 3);
    EXPECT_EQ(back.settings[1], 1);
    EXPECT_EQ(back.settings[2], 2);
    EXPECT_EQ(back.settings[3], 2);
    EXPECT_EQ(back.setting5, 1);
    EXPECT_EQ(dbcountclubsquads(), 1);
    EXPECT_EQ(dbcountnationsquads(), 0);

    // Mode 1 from the record: the same eleven on mode 1's places.
    ASSERT_EQ(dbbuildmatchsquad(&back, HARROW, 0, 1), 1);
    EXPECT_EQ(back.mode, 1);
    std::vector<int> a = placed(back), b = placed(s);
    std::sort(a.begin(), a.end());
    std::sort(b.begin(), b.end());
    EXPECT_EQ(a, b);
    EXPECT_EQ(back.places[1].active, 1);  // 1 1 4 3 2 uses the sweeper
}

TEST_F(Squads, StoredPlayerSuspendedSinceIsReplaced)
{
    SquadRecord s{};
    ASSERT_EQ(dbbuildmatchsquad(&s, NORTHMARCH, 0, 0), 1);
    ASSERT_EQ(s.places[5].player, 114);
    ASSERT_EQ(s.roles[4], 114);
    ASSERT_EQ(dbstoresquad(&s, NORTHMARCH, 0), 1);
    setstats(114, 1, 0);
    for (int mode : {0, 1, 2}) {
        SquadRecord back{};
        ASSERT_EQ(dbbuildmatchsquad(&back, NORTHMARCH, 0, mode), 1);
        const std::vector<int> on = placed(back);
        EXPECT_EQ(std::count(on.begin(), on.end(), 114), 0) << "mode " << mode;
        EXPECT_EQ(std::count(on.begin(), on.end(), 0), 0) << "mode " << mode;
        // The role he held is chosen again, whatever mode is asked for.
        for (uint16_t r : back.roles)
            EXPECT_NE(r, 114) << "mode " << mode;
        if (mode == 0) {
            // By place: 104's default place (4) is the first choice for place 5.
            EXPECT_EQ(back.places[5].player, 104);
            EXPECT_NE(back.roles[4], 0);
        }
    }
}

TEST_F(Squads, StoreRefillsLinesThatNoLongerMatchTheFormation)
{
    SquadRecord s{};
    ASSERT_EQ(dbbuildmatchsquad(&s, NORTHMARCH, 0, 0), 1);
    std::vector<int> before = placed(s);
    s.formations[0] = formation(1, 0, 3, 5, 2);  // the places still hold 4 4 2
    s.places[13].x = 90;                           // clamped in the caller's record
    ASSERT_EQ(dbstoresquad(&s, NORTHMARCH, 0), 1);
    EXPECT_EQ(s.places[13].x, 31);
    EXPECT_EQ(s.count, 11);
    EXPECT_EQ(s.places[2].active + s.places[6].active, 0);
    std::vector<int> after = placed(s);
    std::sort(before.begin(), before.end());
    std::sort(after.begin(), after.end());
    EXPECT_EQ(after, before);
    SquadRecord back{};
    ASSERT_EQ(dbbuildmatchsquad(&back, NORTHMARCH, 0, 0), 1);
    EXPECT_EQ(std::memcmp(back.places, s.places, sizeof s.places), 0);
    EXPECT_TRUE(same(back.formations[0], formation(1, 0, 3, 5, 2)));
}

TEST_F(Squads, DamagedStoredRecordIsClampedAndRepaired)
{
    DbList* mng = dblist(DB_TEAMMNG);
    const int at = dbinsertid(mng, ESTVALE);
    ASSERT_GE(at, 0);
    uint8_t* r = dbelement(mng, at);
    // Every line field at 7, keeper and sweeper set, tactic 7, players that
    // are nobody's and one player stored twice.
    writele32(r, ESTVALE | 7u << 11 | 7u << 14 | 7u << 17 | 3u << 20 | 3u << 30);
    writele32(r + 28, 7u << 13);
    writele32(r + 40, 201 | 201u << 14);
    writele32(r + 44, 9999 | 202u << 14);
    SquadRecord s{};
    ASSERT_EQ(dbbuildmatchsquad(&s, ESTVALE, 0, 0), 1);
    EXPECT_TRUE(same(s.formations[0], formation(1, 0, 3, 3, 4)));
    EXPECT_EQ(s.tactics[0], 4);
    EXPECT_EQ(s.setting5, 1);
    std::vector<int> on = placed(s);
    EXPECT_EQ(on.size(), 11u);
    std::set<int> distinct(on.begin(), on.end());
    EXPECT_EQ(distinct.size(), 11u);
    EXPECT_EQ(distinct.count(0), 0u);
    EXPECT_EQ(distinct.count(9999), 0u);
}

TEST_F(Squads, NobodyAvailableEmptiesTheSquad)
{
    SquadRecord s{};
    ASSERT_EQ(dbbuildmatchsquad(&s, ESTVALE, 0, 0), 1);
    ASSERT_EQ(dbstoresquad(&s, ESTVALE, 0), 1);
    for (int id = 201; id <= 212; id++)
        setstats(id, 1, 0);
    for (int stored : {1, 0}) {
        if (!stored)
            dbclearlist(dblist(DB_TEAMMNG));
        SquadRecord back{};
        ASSERT_EQ(dbbuildmatchsquad(&back, ESTVALE, 0, 1), 1);
        EXPECT_EQ(back.count, 0);
        EXPECT_EQ(back.mode, 1);
        EXPECT_TRUE(placed(back).empty());
    }
}

TEST_F(Squads, StoreRefusesWhenTheRecordListIsFull)
{
    DbList* mng = dblist(DB_TEAMMNG);
    for (int id = 100; mng->length < mng->capacity; id++)
        writele32(dbelement(mng, dbinsertid(mng, id)), uint32_t(id));
    SquadRecord s{};
    ASSERT_EQ(dbbuildmatchsquad(&s, HARROW, 0, 2), 1);
    EXPECT_EQ(dbstoresquad(&s, HARROW, 0), 0);
    EXPECT_EQ(s.mode, 2);
    EXPECT_EQ(dbcountclubsquads() + dbcountnationsquads(), 0);  // none of them is a team
}

// ---- every formation row, 11 to 22 available players ---------------------------------

DbSource formationsource()
{
    DbSource src;
    for (int row = 0; row < 15; row++) {
        TeamInfo t = maketeam(100 + row, "Formation side", 40 + row, 0, 0);
        t.formation = uint8_t(row);
        t.tactic = uint8_t(row % 5);
        for (int i = 0; i < 22; i++) {
            const int id = 1000 + 30 * row + i;
            src.players.push_back(makeplayer(id, 40 + row, (i * 7 + row) % 11, i + 1, 40 + (i * 37 + row * 11) % 60,
                                             500, "Generated"));
            t.squad[t.squadcount++] = uint16_t(id);
        }
        src.teams.push_back(t);
    }
    return src;
}

uint64_t fnv(uint64_t h, const void* data, size_t n)
{
    const auto* b = static_cast<const uint8_t*>(data);
    for (size_t i = 0; i < n; i++)
        h = (h ^ b[i]) * 0x100000001B3ull;
    return h;
}

TEST_F(Squads, EveryFormationRowWithElevenToTwentyTwoAvailable)
{
    ASSERT_TRUE(attach(dbwriteimages(formationsource())));
    uint64_t digest = 0xCBF29CE484222325ull;
    for (int row = 0; row < 15; row++) {
        for (int available = 11; available <= 22; available++) {
            dbresetstats();
            std::vector<int> suspended, absent;
            for (int i = 0; i < 22; i++) {
                const int id = 1000 + 30 * row + i, order = (i * 5 + row) % 22;
                if (order < 22 - available)
                    suspended.push_back(id), setstats(id, 1 + order % 7, order % 3);
                else if (order >= 20 && available >= 13)
                    absent.push_back(id), setstats(id, 0, 1 + order % 3);
            }
            for (int mode = 0; mode < 3; mode++) {
                SCOPED_TRACE(testing::Message() << "row " << row << " available " << available << " mode " << mode);
                SquadRecord s{};
                ASSERT_EQ(dbbuildmatchsquad(&s, 100 + row, 0, mode), 1);
                digest = fnv(digest, &s, sizeof s);
                // Row 14 is a side of five; the automatic build never grows a formation.
                const SquadFormation& f = s.formations[mode];
                const SquadFormation r = dbformationrow(row);
                const int count = mode ? 11 : r.keeper + r.sweeper + r.defence + r.midfield + r.attack;
                EXPECT_EQ(s.count, count);
                EXPECT_EQ(f.keeper + f.sweeper + f.defence + f.midfield + f.attack, count);
                const std::vector<int> on = placed(s);
                ASSERT_EQ(int(on.size()), count);
                EXPECT_EQ(int(std::set<int>(on.begin(), on.end()).size()), count);
                int absentplaced = 0;
                for (int id : on) {
                    EXPECT_NE(id, 0);
                    EXPECT_EQ(std::count(suspended.begin(), suspended.end(), id), 0);
                    absentplaced += int(std::count(absent.begin(), absent.end(), id));
                }
                EXPECT_EQ(absentplaced, std::max(0, count - (available - int(absent.size()))));
                // A national squad holds 18: the suspended go first.
                const int out = std::max(0, 22 - 18);
                for (int j = 0; j < out && j < int(suspended.size()); j++)
                    EXPECT_EQ(s.leftout[j], suspended[size_t(j)]);
                if (mode == 0) {
                    EXPECT_EQ(s.roles[2], s.roles[3]);
                    for (uint16_t r : s.roles)
                        EXPECT_EQ(std::count(on.begin(), on.end(), r), 1);
                }
            }
        }
    }
    // The records themselves, pinned: any change in the choice of players,
    // places, roles or left-out players shows here.
    EXPECT_EQ(digest, 0x8A989486B26A5D3Cull) << std::hex << digest;
}

}  // namespace
