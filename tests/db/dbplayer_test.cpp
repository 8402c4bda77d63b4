// Players: decoding with and without edits, storing with clamps, queries,
// the selection pool, the name index and the small conversions.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "lib/core/bytes.h"
#include "db/database.h"
#include "dbfixture.h"

namespace {

// Checks the player functions against known records, mostly by reading a player, changing it,
// storing it and reading it again. Stores create edits that later reads lay over the database
// record, so tests keep a copy of the first read to tell the two sources apart. Queries leave
// their ids in one shared work list, which this helper decodes as 16-bit little-endian values, so
// it must be called before another query replaces them. The conversion and sort tests need no
// database and run without the fixture.
std::vector<int> worklist()
{
    const DbList* w = dblist(DB_PLAYERWORK);
    std::vector<int> v;
    for (int i = 0; i < w->length; i++)
        v.push_back(int(readle16(w->elements + 2 * i)));
    return v;
}

class DbPlayerTest : public DbTest {};

TEST_F(DbPlayerTest, GoldenWithoutEdit)
{
    PlayerInfo p;
    // The 0xAA fill makes the whole-struct comparison below notice bytes that decoding leaves
    // unwritten.
    std::memset(&p, 0xAA, sizeof p);
    ASSERT_EQ(dbgetplayer(&p, 902), 1);
    PlayerInfo want = makeplayer(902, 5, 2, 255, 61, 300, "Ari Vandt");
    for (uint8_t s : want.skills)
        want.overall = uint16_t(want.overall + s);
    EXPECT_EQ(0, std::memcmp(&p, &want, sizeof p));
    // With a null record the call only reports whether the id exists.
    EXPECT_EQ(dbgetplayer(nullptr, 902), 1);
    EXPECT_EQ(dbgetplayer(nullptr, 904), 0);
    EXPECT_EQ(dbgetplayer(&p, 0), 0);
}

TEST_F(DbPlayerTest, EditOverridesItsFieldsOnly)
{
    PlayerInfo p;
    ASSERT_EQ(dbgetplayer(&p, 101), 1);
    const PlayerInfo db = p;
    // 15 - s differs from s for every whole number, because 15 is odd: 7 becomes 8. So each skill
    // that comes back unchanged must have been read from the database, not from the edit.
    for (int k = 0; k < 17; k++)
        p.skills[k] = uint8_t(15 - db.skills[k]);
    p.position = 9, p.shirt = 77, p.attr1 = 1, p.attr2 = 2, p.attr3 = 13, p.attr4 = 6, p.attr5 = 8, p.attr7 = 201;
    p.value = 1, p.nation = 1, p.rating = 1, p.flag1 = !db.flag1;  // not carried by an edit
    ASSERT_EQ(dbstoreplayer(&p, 101), 1);
    PlayerInfo e;
    ASSERT_EQ(dbgetplayer(&e, 101), 1);
    EXPECT_EQ(e.nameid, 101);  // same name
    for (int k = 0; k < 15; k++)
        EXPECT_EQ(e.skills[k], 15 - db.skills[k]) << k;
    EXPECT_EQ(e.skills[15], db.skills[15]);
    EXPECT_EQ(e.skills[16], db.skills[16]);
    EXPECT_EQ(e.overall, db.overall);
    EXPECT_EQ(e.value, db.value);
    EXPECT_EQ(e.nation, db.nation);
    EXPECT_EQ(e.rating, db.rating);
    EXPECT_EQ(e.flag1, db.flag1);
    EXPECT_EQ(e.position, 9);
    EXPECT_EQ(e.shirt, 77);
    EXPECT_EQ(e.attr1, 1);
    EXPECT_EQ(e.attr2, 2);
    EXPECT_EQ(e.attr3, 13);
    EXPECT_EQ(e.attr4, 6);
    EXPECT_EQ(e.attr5, 8);
    EXPECT_EQ(e.attr7, 201);

    std::strcpy(p.name, "Oskel Martinsson");
    ASSERT_EQ(dbstoreplayer(&p, 101), 1);
    ASSERT_EQ(dbgetplayer(&e, 101), 1);
    EXPECT_STREQ(e.name, "Oskel Martinss");  // 14 characters in an edit
    EXPECT_EQ(e.nameid, 0);
    EXPECT_EQ(dbloadeditedplayers(), 1);

    // Renamed to a name the database holds: found through the name index.
    std::strcpy(p.name, "oskel Mar");
    // The same player is stored again, replacing the longer name. Reading him back leaves nameid
    // at 0; it is dbfindplayername that fills it in, after the names have been sorted.
    ASSERT_EQ(dbstoreplayer(&p, 101), 1);
    ASSERT_EQ(dbgetplayer(&e, 101), 1);
    EXPECT_EQ(e.nameid, 0);
    dbsortplayernames();
    EXPECT_EQ(dbfindplayername(&e), 1);
    EXPECT_EQ(e.nameid, 903);
    std::strcpy(e.name, "Nobody Known");
    e.nameid = 0;
    EXPECT_EQ(dbfindplayername(&e), 0);
}

TEST_F(DbPlayerTest, StoreClampsTheCallersRecord)
{
    PlayerInfo p;
    ASSERT_EQ(dbgetplayer(&p, 202), 1);
    p.position = 12, p.shirt = 150, p.attr1 = 9, p.attr2 = 4, p.attr3 = 14, p.attr4 = 7, p.attr5 = 9;
    p.skills[3] = 16, p.skills[14] = 255;
    ASSERT_EQ(dbstoreplayer(&p, 202), 1);
    // The clamped values are read from p itself, because storing corrects the caller's record as
    // well as the edit.
    EXPECT_EQ(p.position, 10);
    EXPECT_EQ(p.shirt, 99);
    EXPECT_EQ(p.attr1, 3);
    EXPECT_EQ(p.attr2, 3);
    EXPECT_EQ(p.attr3, 13);
    EXPECT_EQ(p.attr4, 6);
    EXPECT_EQ(p.attr5, 8);
    EXPECT_EQ(p.skills[3], 15);
    PlayerInfo e;
    ASSERT_EQ(dbgetplayer(&e, 202), 1);
    EXPECT_EQ(e.position, 10);
    EXPECT_EQ(e.shirt, 99);
    EXPECT_EQ(e.skills[14], 15);

    const int keep = dblist(DB_PLAYEREDITS)->capacity;
    // Cutting the capacity to the current length makes the edit list full, so a player without an
    // edit, 203, is refused. EXPECT rather than ASSERT lets the restoring line run even when the
    // check fails.
    dblist(DB_PLAYEREDITS)->capacity = dblist(DB_PLAYEREDITS)->length;
    EXPECT_EQ(dbstoreplayer(&p, 203), 0);
    dblist(DB_PLAYEREDITS)->capacity = keep;
}

TEST_F(DbPlayerTest, FileRecordRoundTripClampsToFieldWidths)
{
    PlayerInfo p = makeplayer(20000, 3000, 9, 42, 200, 65535, "Wide");
    p.attr3 = 20, p.attr4 = 9, p.attr5 = 16;
    p.skills[16] = 40;
    uint8_t rec[DB_PLAYERRECORD];
    dbpackplayerentry(&p, rec);
    PlayerInfo d{};
    dbdecodeplayerentry(rec, &d);
    // Values too large for their field must stop at its maximum instead of losing their high bits:
    // 20000 gives 16383, where masking to 14 bits would give 3616.
    EXPECT_EQ(d.id, 16383);
    EXPECT_EQ(d.nation, 2047);
    EXPECT_EQ(d.position, 9);
    EXPECT_EQ(d.shirt, 42);
    EXPECT_EQ(d.rating, 127);
    EXPECT_EQ(d.value, 65535);
    // These limits are wider than those of an edit: the file record keeps attr3 up to 15, while
    // dbstoreplayer stops at 13.
    EXPECT_EQ(d.attr3, 15);
    EXPECT_EQ(d.attr4, 7);
    EXPECT_EQ(d.attr5, 15);
    EXPECT_EQ(d.skills[16], 15);
    for (int k = 0; k < 16; k++)
        EXPECT_EQ(d.skills[k], p.skills[k]) << k;
}

TEST_F(DbPlayerTest, QueriesAndPool)
{
    EXPECT_EQ(dbqueryplayers(ESTVALE), 12);
    EXPECT_EQ(worklist().front(), 201);
    EXPECT_EQ(dbqueryplayers(11), 0);
    // The total is the 14 players of Northmarch plus the 12 of Estvale.
    EXPECT_EQ(dblistplayers(2), 14 + 12);
    EXPECT_EQ(dblistplayers(99), 0);
    EXPECT_EQ(dbisinsquad(205, ESTVALE), 1);
    EXPECT_EQ(dbisinsquad(205, NORTHMARCH), 0);

    EXPECT_EQ(dbgetteampool(HARROW), 0);
    // An empty result also clears the ids left by the earlier queries.
    EXPECT_TRUE(worklist().empty());
    EXPECT_EQ(dbgetteampool(NORTHMARCH), 2);
    EXPECT_EQ(worklist(), (std::vector<int>{901, 902}));
    ASSERT_EQ(dbtransferplayer(901, 0, NORTHMARCH), 1);
    EXPECT_EQ(dbgetteampool(NORTHMARCH), 1);  // never a player of its own squad
    EXPECT_EQ(worklist(), (std::vector<int>{902}));

    PlayerInfo p;
    EXPECT_EQ(dbsetplayernumber(&p, 902, NORTHMARCH), 0);
    EXPECT_EQ(p.id, 902);  // decoded all the same
    // This succeeds only because 901 was transferred into the squad above; 902 is still outside it
    // and gets 0.
    EXPECT_EQ(dbsetplayernumber(&p, 901, NORTHMARCH), 1);
    EXPECT_EQ(p.shirt, 15);  // no preference, a forward: 1..14 are taken, so the first free of his row
}

TEST_F(DbPlayerTest, SkillsFromTheDatabaseAlone)
{
    PlayerInfo p;
    ASSERT_EQ(dbgetplayer(&p, 110), 1);
    const PlayerInfo db = p;
    // Flipping the lowest bit guarantees a value different from the database's, so skills or a
    // position taken from the edit would fail the comparisons below.
    p.skills[0] = uint8_t(db.skills[0] ^ 1);
    p.position = uint8_t(db.position ^ 1);
    ASSERT_EQ(dbstoreplayer(&p, 110), 1);
    uint8_t skills[17];
    uint8_t position;
    ASSERT_EQ(dbgetplayerskills(skills, &position, 110), 1);
    EXPECT_EQ(0, std::memcmp(skills, db.skills, 17));
    EXPECT_EQ(position, db.position);
    // Both outputs are optional; the result still tells whether the player exists.
    EXPECT_EQ(dbgetplayerskills(nullptr, nullptr, 110), 1);
    EXPECT_EQ(dbgetplayerskills(skills, nullptr, 1), 0);
}

TEST_F(DbPlayerTest, PlayerIndexGivesTheSameAnswers)
{
    ASSERT_EQ(dbmakeplayerindex(), 1);
    PlayerInfo a, b;
    // The list mixes players that exist with ids that do not, such as 0 and 904, so misses must
    // agree too.
    for (int id : {101, 212, 903, 614, 0, 904, 16383}) {
        const int r = dbgetplayer(&a, id);
        // The first read used the index; freeing it makes the second take the path without one. It
        // is rebuilt at the end of each pass for the next id.
        dbfreeplayerindex();
        EXPECT_EQ(dbgetplayer(&b, id), r) << id;
        // After a miss the records are not compared, since a and b start uninitialised.
        if (r) {
            EXPECT_EQ(0, std::memcmp(&a, &b, sizeof a));
        }
        ASSERT_EQ(dbmakeplayerindex(), 1);
    }
}

int hookcalls;
void counthook(void*, int) { hookcalls++; }

TEST_F(DbPlayerTest, ServiceHookRuns)
{
    hookcalls = 0;
    dbsethook(counthook);
    dbgetplayer(nullptr, 101);
    // A single lookup runs the hook exactly once, even with no record to fill.
    EXPECT_EQ(hookcalls, 1);
    dbqueryplayers(NORTHMARCH);
    dbsortworklist(1);
    EXPECT_GT(hookcalls, 1);
    dbsethook(nullptr);
}

TEST(DbPlayerConversions, Table)
{
    EXPECT_EQ(skilltorating(0), 35);
    EXPECT_EQ(skilltorating(15), 99);
    // Adding 7 before dividing by 15 rounds to the nearest whole number: 455 / 15 gives 30, plus
    // 35 makes 65.
    EXPECT_EQ(skilltorating(7), (7 * 64 + 7) / 15 + 35);
    EXPECT_EQ(ratingtoskill(35), 0);
    EXPECT_EQ(ratingtoskill(99), 15);
    // Ratings below 35, the lowest a skill can produce, give skill 0 rather than a negative
    // number.
    EXPECT_EQ(ratingtoskill(10), 0);
    for (int s = 0; s <= 15; s++)
        EXPECT_EQ(ratingtoskill(skilltorating(s)), s) << s;
    EXPECT_EQ(convertmoney(1000, 1), 1000);
    EXPECT_EQ(convertmoney(1000, 0), 10787);
    EXPECT_EQ(convertmoney(100, 4), 278142);
    // Selector 9 returns the amount unchanged, just as 1 does.
    EXPECT_EQ(convertmoney(1000, 9), 1000);
}

TEST(DbShellSort, Pairs)
{
    struct Case {
        std::vector<int> keys, values, wantkeys, wantvalues;
    };
    const Case cases[] = {
        {{3, 9, 3, 1}, {'a', 'b', 'c', 'd'}, {9, 3, 3, 1}, {'b', 'a', 'c', 'd'}},
        {{}, {}, {}, {}},
        {{1, 2, 3, 4, 5, 6}, {1, 2, 3, 4, 5, 6}, {6, 5, 4, 3, 2, 1}, {6, 5, 4, 3, 2, 1}},
    };
    // Each case is copied because the sort works in place and the table is const.
    for (auto c : cases) {
        shellsortpairs(int(c.keys.size()), c.keys.data(), c.values.data());
        EXPECT_EQ(c.keys, c.wantkeys);
        EXPECT_EQ(c.values, c.wantvalues);
    }
    std::vector<int> keys, values;
    for (int i = 0; i < 200; i++) {
        // Keys repeat after 101 steps, so i = 0 and i = 101 both get key 0 and the sort meets many
        // duplicates.
        keys.push_back((i * 37) % 101);
        values.push_back(i);
    }
    shellsortpairs(200, keys.data(), values.data());
    for (int i = 1; i < 200; i++)
        ASSERT_GE(keys[size_t(i - 1)], keys[size_t(i)]);
    // Each value is the original i, so its key can be recomputed; a mismatch means a key moved
    // without its value. The order among equal keys is left open here.
    for (int i = 0; i < 200; i++)
        ASSERT_EQ(keys[size_t(i)], (values[size_t(i)] * 37) % 101);
}

}  // namespace
