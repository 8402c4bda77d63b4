// Lists: the bounded search, insertion and removal, undo copies, snapshots,
// the sorts and name folding.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "lib/core/bytes.h"
#include "db/database.h"
#include "dbfixture.h"

namespace {

// A work list of u16 ids over a local array.
struct IdList {
    // Owns the bytes that list.elements points to. It must not be resized after construction, and
    // a copied IdList would still point into the original's store.
    std::vector<uint8_t> store;
    DbList list{};
    explicit IdList(std::vector<int> ids, int capacity = 16)
    {
        store.resize(size_t(capacity) * 2);
        list.kind = DB_KIND_ID;
        list.elemsize = 2;
        list.capacity = capacity;
        list.elements = store.data();
        // Ids go in as given, without sorting, so tests of the search must pass them in ascending
        // order.
        for (int id : ids)
            dbaddlistid(&list, id);
    }
    std::vector<int> ids() const
    {
        std::vector<int> v;
        for (int i = 0; i < list.length; i++)
            v.push_back(int(readle16(store.data() + 2 * i)));
        return v;
    }
};

// A found id has its place in index. Otherwise index is -1 and insertpos is where the id would go;
// rows with a found id leave insertpos at 0, which is not checked.
struct FindCase {
    std::vector<int> ids;
    int x;
    int index;
    int insertpos;
};

TEST(DbFindId, Table)
{
    // The rows try an empty list, both ends and the gaps: 5 in {1, 3, 7} belongs at 2, before the
    // 7, and 10 after seven smaller ids belongs at 7, the end.
    const FindCase cases[] = {
        {{}, 5, -1, 0},
        {{5}, 5, 0, 0},
        {{5}, 0, -1, 0},
        {{5}, 9, -1, 1},
        {{1, 3, 7}, 5, -1, 2},
        {{1, 3, 7}, 0, -1, 0},
        {{1, 3, 7}, 9, -1, 3},
        {{1, 3, 7}, 7, 2, 0},
        {{1, 2, 3, 4, 6, 8, 9}, 0, -1, 0},
        {{1, 2, 3, 4, 6, 8, 9}, 5, -1, 4},
        {{1, 2, 3, 4, 6, 8, 9}, 9, 6, 0},
        {{1, 2, 3, 4, 6, 8, 9}, 10, -1, 7},
        {{1, 2, 3, 4, 6, 8, 9}, 7, -1, 5},
    };
    for (const auto& c : cases) {
        IdList l(c.ids);
        // No valid position is negative, so a search that fails to set it cannot pass by luck.
        int pos = -99;
        EXPECT_EQ(dbfindid(&l.list, c.x, &pos), c.index) << "x=" << c.x << " n=" << c.ids.size();
        if (c.index < 0) {
            EXPECT_EQ(pos, c.insertpos) << "x=" << c.x << " n=" << c.ids.size();
        }
    }
}

// The search must find every present key and place every absent one right,
// whatever the length (the probe limit must never cut a search short).
TEST(DbFindId, EveryLengthEveryKey)
{
    // Takes every length up to 40, then steps of 37 up to 299.
    for (int n = 0; n <= 300; n += (n < 40 ? 1 : 37)) {
        std::vector<int> ids;
        // The list holds the odd numbers 1 to 2n - 1, which leaves an absent even number on each
        // side of every key.
        for (int i = 0; i < n; i++)
            ids.push_back(2 * i + 1);
        IdList l(ids, n + 1);
        for (int x = 0; x <= 2 * n + 1; x++) {
            int pos = -1;
            const int r = dbfindid(&l.list, x, &pos);
            // x / 2 is right in both cases. With keys 1, 3, 5, the present 3 is at index 1, the
            // absent 4 belongs at 2 and the 7 past the end belongs at 3.
            if (x % 2 && x < 2 * n) {
                EXPECT_EQ(r, x / 2) << n << " " << x;
            } else {
                EXPECT_EQ(r, -1);
                EXPECT_EQ(pos, x / 2) << n << " " << x;
            }
        }
    }
}

TEST(DbFindId, KindAboveEightFindsNothing)
{
    IdList l({1, 2, 3});
    // Id 2 is in the list, so only the kind can make the search fail.
    l.list.kind = 9;
    EXPECT_EQ(dbfindid(&l.list, 2, nullptr), -1);
}

class DbListsTest : public DbTest {};

TEST_F(DbListsTest, InsertKeepsOrderAndRefusesWhenFullOrReadOnly)
{
    DbList* edits = dblist(DB_PLAYEREDITS);
    for (int id : {50, 10, 30, 20, 40}) {
        // The result is the index of the new slot. The id is then stored in the record's first
        // word, whose low 14 bits are the key checked below.
        const int i = dbinsertid(edits, id);
        ASSERT_GE(i, 0);
        writele32(edits->elements + i * edits->elemsize, uint32_t(id));
    }
    EXPECT_EQ(edits->length, 5);
    for (int i = 0; i < 5; i++)
        EXPECT_EQ(readle32(edits->elements + i * 32) & 0x3FFF, uint32_t(10 * (i + 1)));
    EXPECT_EQ(dbinsertid(edits, 30), 2);  // present: its index, nothing inserted
    EXPECT_EQ(edits->length, 5);
    // The teams list is read-only: it refuses a new id, and it also refuses to remove Northmarch,
    // which it does hold.
    EXPECT_EQ(dbinsertid(dblist(DB_TEAMS), 99), -1);
    EXPECT_EQ(dbremoveid(dblist(DB_TEAMS), NORTHMARCH, 0), 0);
    // Lowering the capacity to the current length makes the list full without filling the pool. It
    // has to be put back, because dbroom is checked against it at the end.
    const int keep = edits->capacity;
    edits->capacity = 5;
    EXPECT_EQ(dbinsertid(edits, 60), -1);
    EXPECT_EQ(dbfindorinsert(0, edits, 60), -1);
    edits->capacity = keep;
    EXPECT_EQ(dbremoveid(edits, 30, 0), 1);
    EXPECT_EQ(dbremoveid(edits, 30, 0), 0);
    EXPECT_EQ(dbdeleteid(edits, 10), 1);
    EXPECT_EQ(dbdeleteid(edits, 10), 0);
    EXPECT_EQ(edits->length, 3);
    EXPECT_EQ(dbroom(edits), edits->capacity - 3);
}

// Unlike the player edits, where inserting a present id only gives its index, this list may hold
// one player several times, told apart by the team left.
TEST_F(DbListsTest, TransferListTakesSecondEntryOfAPlayerInOrder)
{
    DbList* t = dblist(DB_TRANSFERS);
    for (uint32_t e : {dbtransferentry(5, 1, 2), dbtransferentry(9, 1, 2), dbtransferentry(12, 0, 2)}) {
        const int i = dbinsertid(t, dbtransferplayerid(e));
        writele32(t->elements + 4 * i, e);
    }
    // A second entry for player 9: inserted beside the first, never at the front.
    const int i = dbinsertid(t, 9);
    ASSERT_GE(i, 0);
    writele32(t->elements + 4 * i, dbtransferentry(9, 3, 4));
    ASSERT_EQ(t->length, 4);
    std::vector<int> keys;
    for (int k = 0; k < 4; k++)
        keys.push_back(int(readle32(t->elements + 4 * k) & 0x3FFF));
    EXPECT_EQ(keys, (std::vector<int>{5, 9, 9, 12}));
    // Removal by player and source team index.
    EXPECT_EQ(dbremoveid(t, 9, 3), 1);
    EXPECT_EQ(dbfindtransfer(t, 9, 1, 0, 1), 1);
    // Player 9 still has the entry with source 1, which must not be taken in place of the missing
    // source 3.
    EXPECT_EQ(dbremoveid(t, 9, 3), 0);
    EXPECT_EQ(dbfindorinsert(1, t, 9), 1);   // the entry with that source
    EXPECT_EQ(dbfindorinsert(7, t, 9), 1);   // another source: a new entry beside it
    // Three entries were left after the removal. The first dbfindorinsert found one of them and
    // added nothing; the second added the fourth.
    EXPECT_EQ(t->length, 4);
}

TEST_F(DbListsTest, SaveRestoreAndClear)
{
    DbList* edits = dblist(DB_TEAMEDITS);
    for (int id : {10, 30}) {
        const int i = dbinsertid(edits, id);
        // A team edit is 36 bytes with its id at byte 16, so the second record's id is at byte 52.
        writele16(edits->elements + i * 36 + 16, uint32_t(id));
    }
    dbsavelist(edits);
    EXPECT_EQ(edits->savedlength, 2);
    EXPECT_EQ(dblist(DB_TEAMEDITS_UNDO)->length, 2);
    // These fall between and after the saved ids, giving 10, 20, 30, 40, 50. Restoring must bring
    // the records themselves back, since merely cutting the length to two would leave 10 and 20.
    for (int id : {20, 40, 50}) {
        const int i = dbinsertid(edits, id);
        writele16(edits->elements + i * 36 + 16, uint32_t(id));
    }
    EXPECT_EQ(edits->length, 5);
    EXPECT_EQ(dbrestorelist(edits), 2);
    EXPECT_EQ(readle16(edits->elements + 16), 10u);
    EXPECT_EQ(readle16(edits->elements + 36 + 16), 30u);

    dbclearlist(edits);
    EXPECT_EQ(edits->length, 0);
    // Clearing takes the undo copy with it, so a cleared list cannot be brought back by a restore.
    EXPECT_EQ(dblist(DB_TEAMEDITS_UNDO)->length, 0);
    dbinsertid(edits, 10);
    EXPECT_EQ(dbrestorelist(edits), 0);  // an empty undo copy empties the list
    EXPECT_EQ(edits->length, 0);

    // Clearing and saving a read-only list must do nothing, or the attached database would lose
    // its teams.
    const int teams = dblist(DB_TEAMS)->length;
    dbclearlist(dblist(DB_TEAMS));
    dbsavelist(dblist(DB_TEAMS));
    EXPECT_EQ(dblist(DB_TEAMS)->length, teams);

    dbaddlistid(dblist(DB_TEAMWORK), 10);
    dbinsertid(dblist(DB_PLAYEREDITS), 3);
    dbclearedits();
    EXPECT_EQ(dblist(DB_PLAYEREDITS)->length, 0);
    EXPECT_EQ(dblist(DB_TEAMWORK)->length, 1);  // work lists are not edits
}

TEST_F(DbListsTest, SnapshotRoundTrip)
{
    DbList* work = dblist(DB_TEAMWORK);
    // Deliberately out of order, so a restore that sorted the ids would show.
    for (int id : {3, 1, 2})
        dbaddlistid(work, id);
    void* snap = dbsnapshotlist(work);
    ASSERT_NE(snap, nullptr);
    dbclearlist(work);
    // Leaves different contents and a different length, both of which the restore must replace.
    dbaddlistid(work, 9);
    EXPECT_EQ(dbrestoresnapshot(snap, work), 1);
    ASSERT_EQ(work->length, 3);
    EXPECT_EQ(readle16(work->elements), 3u);
    EXPECT_EQ(readle16(work->elements + 4), 2u);
    EXPECT_EQ(dbrestoresnapshot(nullptr, work), 0);
}

TEST_F(DbListsTest, WorkListRefusesBeyondCapacity)
{
    DbList* work = dblist(DB_LISTWORK);
    // Uses the list's own capacity, so the test holds whatever size the pools are made with.
    for (int i = 0; i < work->capacity; i++)
        ASSERT_EQ(dbaddlistid(work, i), 1);
    EXPECT_EQ(dbaddlistid(work, 1), 0);
    EXPECT_EQ(work->length, work->capacity);
}

// The partition order on fixed inputs with ties, through the parallel-key sort.
TEST_F(DbListsTest, QuicksortTieOrder)
{
    struct Case {
        std::vector<int> keys;
        std::vector<int> order;  // element ids after the sort (ids are 0..n-1)
    };
    // Ties do not keep their order: three equal keys come out reversed, as 2, 1, 0. These rows pin
    // down the exact exchanges, so another pivot or a stable sort would fail here even though its
    // keys were in order.
    const Case cases[] = {
        {{3, 1, 2}, {1, 2, 0}},
        {{2, 2, 1, 2}, {2, 3, 0, 1}},
        {{5, 1, 5, 1, 5}, {3, 1, 4, 0, 2}},
        {{1, 1, 1}, {2, 1, 0}},
        {{0}, {0}},
        {{4, 4, 3, 3, 4, 3, 1, 4}, {6, 3, 5, 2, 0, 7, 4, 1}},
    };
    for (const auto& c : cases) {
        const int n = int(c.keys.size());
        std::vector<int> ids;
        for (int i = 0; i < n; i++)
            ids.push_back(i);
        IdList l(ids);
        // The sort moves the keys along with the ids, which is why the keys themselves must be
        // ascending afterwards. The upper bound it takes is the last index, not the count.
        std::vector<int16_t> keys(c.keys.begin(), c.keys.end());
        dbsortbyparallelkey(&l.list, 0, n - 1, keys.data());
        EXPECT_EQ(l.ids(), c.order);
        EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end()));
    }
}

TEST_F(DbListsTest, SortsByKeyAndByName)
{
    DbList* work = dblist(DB_PLAYERWORK);
    for (int id : {903, 101, 902, 212})
        dbaddlistid(work, id);
    // Key 7 orders the players by id, key 0 below by name.
    dbsortworklist(7);
    std::vector<int> got;
    for (int i = 0; i < work->length; i++)
        got.push_back(int(readle16(work->elements + 2 * i)));
    EXPECT_EQ(got, (std::vector<int>{101, 212, 902, 903}));

    // Names: "Ari Vandt" < "Loose Ende" < "Oskel Mar" < "Player 101".
    dbsortworklist(0);
    got.clear();
    for (int i = 0; i < work->length; i++)
        got.push_back(int(readle16(work->elements + 2 * i)));
    // "Player 101" and "Player 212" agree up to the first digit, which decides between them.
    EXPECT_EQ(got, (std::vector<int>{902, 903, 101, 212}));

    // Teams by budget (key kind 5) and by id (6).
    DbList* teams = dblist(DB_TEAMWORK);
    for (int id : {HARROW, BRACK, NORTHMARCH, KELDBY})
        dbaddlistid(teams, id);
    dbsortlist(teams, 5);
    got.clear();
    for (int i = 0; i < teams->length; i++)
        got.push_back(int(readle16(teams->elements + 2 * i)));
    // Ascending budgets: 0, 1000, 50000 and 90000.
    EXPECT_EQ(got, (std::vector<int>{NORTHMARCH, BRACK, HARROW, KELDBY}));
}

TEST(DbFold, FirstCharacterTable)
{
    // Accented letters fold to the plain capital. Bytes without a folding come back as they are,
    // such as 0xD7, 0xD8, 0xDE and 0xFF.
    const std::pair<int, int> cases[] = {
        {'a', 'A'}, {'z', 'Z'}, {'A', 'A'}, {'1', '1'}, {0xC0, 'A'}, {0xE6, 'A'}, {0xC7, 'C'}, {0xE7, 'C'},
        {0xCB, 'E'}, {0xEC, 'I'}, {0xD0, 'O'}, {0xD1, 'N'}, {0xD7, 0xD7}, {0xD8, 0xD8}, {0xF6, 'O'},
        {0xF1, 'N'}, {0xFC, 'U'}, {0xDD, 'Y'}, {0xFD, 'Y'}, {0xDF, 'S'}, {0x8A, 'S'}, {0x98, 'S'},
        {0x9C, 'O'}, {0x8F, 'Y'}, {0x9F, 'Y'}, {0xFF, 0xFF}, {0xDE, 0xDE},
    };
    for (auto [from, to] : cases)
        EXPECT_EQ(dbfoldchar(uint8_t(from)), to) << std::hex << from;
}

TEST_F(DbListsTest, ListRecordsAndExpansion)
{
    DbListRecord r;
    ASSERT_EQ(dbgetlist(&r, 3), 1);
    EXPECT_STREQ(r.name, "Clubs");
    EXPECT_EQ(r.parent, 1);
    EXPECT_EQ(r.membercount, 3);
    EXPECT_EQ(r.members[1], KELDBY);
    EXPECT_EQ(dbgetlist(&r, 5), 0);
    EXPECT_EQ(dbgetlistparent(2), 1);
    EXPECT_EQ(dbhaslistparent(1), 0);
    EXPECT_EQ(dbgetlistsublists(1), 1);

    // Two nations and three clubs, gathered through lists 2 and 3. Saltmere is in no list and is
    // not counted.
    EXPECT_EQ(dbloadteamlist(1), 5);
    EXPECT_EQ(dbloadteamlist(99), 0);
    EXPECT_EQ(dbloadlistlist(0), 5);
    EXPECT_EQ(dbloadlistlist(1), 2);
    EXPECT_EQ(dbloadlistlist(99), 0);
    EXPECT_EQ(dbloadflaggedlists(), 2);
    // A list naming itself stops instead of recursing without end.
    EXPECT_GT(dbloadlistlist(4), 0);
    EXPECT_GT(dbloadteamlist(4), 0);

    // The index follows the order by id, not the order in tinysource: Estvale, id 20, comes right
    // after Northmarch, id 10. The lookup minds upper and lower case.
    EXPECT_EQ(dbfindteamindex("Estvale"), 1);
    EXPECT_EQ(dbfindteamindex("estvale"), -1);
    char name[33];
    // The same call names lists, teams and players; the list passed decides how the id is looked
    // up.
    EXPECT_STREQ(dblistname(dblist(DB_LISTRECORDS), 2, name, 33), "Nations");
    EXPECT_STREQ(dblistname(dblist(DB_TEAMS), BRACK, name, 33), "Brackwater");
    EXPECT_STREQ(dblistname(dblist(DB_PLAYERS), 902, name, 33), "Ari Vandt");
}

}  // namespace
