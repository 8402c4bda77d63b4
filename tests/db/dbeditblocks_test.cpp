// Edit-list blocks: selection, both layouts, the read checks, and the four
// user files with damaged copies of them.
#include <filesystem>

#include "lib/io/pack.h"
#include "db/dbinternal.h"
#include "dbfixture.h"
#include "os/files.h"
#include "os/tempdir.h"
#include "lib/io/files.h"

namespace {

// Transfers must stay first: tests below save the lists by position in this array and compare
// lists[0] with DB_TRANSFERS.
const int editlists[] = {DB_TRANSFERS, DB_TEAMMNG, DB_TEAMEDITS, DB_PLAYEREDITS};

// Copies only the bytes in use, length times record size, so spare room in the pool never affects
// a comparison. Being a copy, it stays as it was while the list changes.
std::vector<uint8_t> contents(int number)
{
    const DbList* l = dblist(number);
    return std::vector<uint8_t>(l->elements, l->elements + size_t(l->length) * size_t(l->elemsize));
}

// Adds to the attached database an install directory of its own with a User folder, where the user
// files are saved and loaded. Tests usually call makeedits first, then take blocks or files from
// the lists and read them back.
class EditBlocks : public DbTest {
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        std::filesystem::create_directories(root.path / "User");
        os::setinstalldir(root.str());
        ASSERT_EQ(initfiles(), 1);
    }
    // Undoes SetUp in reverse order, so that the install directory no longer names this test's
    // root once the fixture object is gone.
    void TearDown() override
    {
        shutfiletable();
        os::setinstalldir("");
        DbTest::TearDown();
    }

    // Edits in every list: two team edits, three player edits, transfers
    // between clubs and into and out of national sides, two squads.
    void makeedits()
    {
        for (int id : {HARROW, ESTVALE}) {
            TeamInfo t;
            ASSERT_TRUE(dbgetteam(&t, id));
            t.budget += 1000;
            ASSERT_TRUE(dbstoreteam(&t, id));
        }
        for (int id : {102, 305, 903}) {
            PlayerInfo p;
            ASSERT_TRUE(dbgetplayer(&p, id));
            // Differs from what makeplayer gave all three: skill 3 is (id * 7 + 9) % 16, which is
            // 3 for player 102, 0 for 305 and 10 for 903.
            p.skills[3] = 15;
            ASSERT_TRUE(dbstoreplayer(&p, id));
        }
        // The arguments are player, team left and team joined, with 0 for no team. The five moves
        // leave entries for players 205, 305, 602, 901 and 903, in that order in the list.
        ASSERT_TRUE(dbtransferplayer(901, 0, NORTHMARCH));
        ASSERT_TRUE(dbtransferplayer(903, 0, ESTVALE));
        ASSERT_TRUE(dbtransferplayer(305, HARROW, BRACK));
        ASSERT_TRUE(dbtransferplayer(205, ESTVALE, 0));
        ASSERT_TRUE(dbtransferplayer(602, SALTMERE, HARROW));
        for (int id : {NORTHMARCH, HARROW}) {
            SquadRecord s{};
            ASSERT_TRUE(dbbuildmatchsquad(&s, id, 0, 0));
            ASSERT_TRUE(dbstoresquad(&s, id, 0));
        }
        // Gives every list an undo copy and a saved length equal to its length, the state the
        // refusal tests expect to find untouched.
        for (int n : editlists)
            dbsavelist(dblist(n));
    }

    // Mode 0 takes the whole list, mode 1 only the records picked by the work lists. The size is
    // asked for first and the write must fill exactly that many bytes.
    std::vector<uint8_t> block(int number, int mode = 0)
    {
        std::vector<uint8_t> b(size_t(dbblocksize(number, mode)));
        EXPECT_EQ(dbwriteblock(number, b.data(), int(b.size()), mode), int(b.size()));
        return b;
    }

    // Replaces the work list with these ids in the order given. They need not be ascending,
    // because selection sorts the list itself.
    static void setteamwork(std::initializer_list<int> ids)
    {
        dbclearlist(dblist(DB_TEAMWORK));
        for (int id : ids)
            dbaddlistid(dblist(DB_TEAMWORK), id);
    }

    TempDir root;
};

TEST_F(EditBlocks, PlayerEditBlockHeaderAndSize)
{
    makeedits();
    const std::vector<uint8_t> b = block(DB_PLAYEREDITS);
    // A four-byte header and three records of 32 bytes, 100 bytes in all.
    ASSERT_EQ(b.size(), 4u + 3 * 32);
    // The header is one little-endian word with the record count at the bottom and the list number
    // in the top byte: three records of list 4 give 0x04000003.
    EXPECT_EQ(readle32(b.data()), 3u | 4u << 24);
    EXPECT_EQ(std::memcmp(b.data() + 4, dblist(DB_PLAYEREDITS)->elements, 96), 0);
}

TEST_F(EditBlocks, ReadOnlyListsAreNeverWrittenOrRead)
{
    uint8_t area[64] = {};
    for (int n : {DB_LISTRECORDS, DB_TEAMS, DB_PLAYERS}) {
        const int length = dblist(n)->length;
        EXPECT_EQ(dbblocksize(n, 0), 0) << n;
        EXPECT_EQ(dbwriteblock(n, area, int(sizeof area), 0), 0) << n;
        // A header with the matching list number and a count of zero, so neither a wrong list nor
        // missing bytes can account for the refusal.
        writele32(area, uint32_t(n) << 24);
        EXPECT_EQ(dbreadblock(n, area, int(sizeof area)), 0) << n;
        EXPECT_EQ(dblist(n)->length, length);
    }
}

TEST_F(EditBlocks, TransfersAreSelectedByEitherTeam)
{
    makeedits();
    // 901 none -> Northmarch, 903 none -> Estvale, 205 Estvale -> none are
    // in; the two club moves are not. The list is in player order, not team
    // order, so each entry is looked up on its own.
    setteamwork({ESTVALE, NORTHMARCH});
    const DbList* l = dblist(DB_TRANSFERS);
    // One bit per record, rounded up to whole bytes: five transfers need (5 + 7) / 8 = 1 byte.
    std::vector<uint8_t> bitmap(size_t(l->length + 7) / 8);
    ASSERT_EQ(dbselectrecords(l, 1, bitmap.data()), 3);
    std::vector<int> chosen;
    // Record i is bit i % 8 of byte i / 8, lowest bit first. With the entries ordered 205, 305,
    // 602, 901, 903, the chosen ones are bits 0, 3 and 4.
    for (int i = 0; i < l->length; i++)
        if ((bitmap[size_t(i / 8)] >> (i % 8)) & 1)
            chosen.push_back(dbtransferplayerid(readle32(dbelement(l, i))));
    EXPECT_EQ(chosen, (std::vector<int>{205, 901, 903}));
    EXPECT_EQ(dbidat(dblist(DB_TEAMWORK), 0), NORTHMARCH);  // the work list is left sorted

    const std::vector<uint8_t> b = block(DB_TRANSFERS, 1);
    ASSERT_EQ(b.size(), 4u + 3 * 4);
    // Reading replaces the whole list rather than merging into it. The three selected entries are
    // what remains, so Estvale keeps one arrival and one departure while Harrow's two moves are
    // gone.
    ASSERT_EQ(dbreadblock(DB_TRANSFERS, b.data(), int(b.size())), int(b.size()));
    EXPECT_EQ(dbcountteamtransfers(ESTVALE), 2);
    EXPECT_EQ(dbcountteamtransfers(HARROW), 0);
}

TEST_F(EditBlocks, SelectionByWorkListsForEachKind)
{
    makeedits();
    setteamwork({HARROW, KELDBY});
    // Player 777 has no edit and the edited player 305 is left out, so two of the three player
    // edits should be selected.
    dbclearlist(dblist(DB_PLAYERWORK));
    for (int id : {903, 102, 777})
        dbaddlistid(dblist(DB_PLAYERWORK), id);
    // Harrow has a team edit and a stored squad while Keldby has neither, hence one of each. The
    // two transfers are player 305 leaving Harrow and 602 joining it.
    const struct {
        int list, expected;
    } cases[] = {{DB_TEAMEDITS, 1}, {DB_PLAYEREDITS, 2}, {DB_TRANSFERS, 2}, {DB_TEAMMNG, 1}, {DB_LISTWORK, 0}};
    for (const auto& c : cases) {
        // Without a bitmap the call only counts.
        EXPECT_EQ(dbselectrecords(dblist(c.list), 1, nullptr), c.expected) << c.list;
        EXPECT_EQ(dbselectrecords(dblist(c.list), 0, nullptr), dblist(c.list)->length) << c.list;
    }
    dbclearlist(dblist(DB_TEAMEDITS));
    EXPECT_EQ(dbselectrecords(dblist(DB_TEAMEDITS), 0, nullptr), 0);
}

TEST_F(EditBlocks, ReadSetsLengthSavedLengthAndUndoCopy)
{
    makeedits();
    for (int n : editlists) {
        const std::vector<uint8_t> before = contents(n);
        const std::vector<uint8_t> b = block(n);
        // Clearing also empties the undo copy, so the one restored from below can only have come
        // from dbreadblock.
        dbclearlist(dblist(n));
        ASSERT_EQ(dbreadblock(n, b.data(), int(b.size())), int(b.size())) << n;
        EXPECT_EQ(contents(n), before);
        EXPECT_EQ(dblist(n)->savedlength, dblist(n)->length);
        // Disturbs the list after the read, so that restoring has something to undo.
        dbinsertid(dblist(n), 3);
        // dbrestorelist answers with the number of records, so the saved bytes are divided by the
        // record size: 96 / 32 = 3 for the player edits.
        EXPECT_EQ(dbrestorelist(dblist(n)), int(before.size()) / dblist(n)->elemsize);
        EXPECT_EQ(contents(n), before) << n;
    }
}

TEST_F(EditBlocks, BitPlaneBlockReadsLikeThePlainOne)
{
    makeedits();
    for (int n : editlists) {
        const std::vector<uint8_t> before = contents(n);
        std::vector<uint8_t> planes(size_t(dbblocksize(n, 0)));
        // Both layouts take the same space, so dbblocksize serves for either; the flag in the
        // header tells the reader which one it has.
        ASSERT_EQ(dbwriteplaneblock(n, planes.data(), int(planes.size()), 0), int(planes.size()));
        EXPECT_TRUE(readle32(planes.data()) & DB_BLOCK_PLANES);
        // Shows that the payload really is rearranged. A plain copy with the flag set would
        // otherwise get past the header check.
        if (before.size() > 8) {
            EXPECT_NE(std::memcmp(planes.data() + 4, before.data(), before.size()), 0) << n;
        }
        // Stale bytes in the pool must not leak into the records read.
        std::memset(dblist(n)->elements, 0xA5, before.size());
        ASSERT_EQ(dbreadblock(n, planes.data(), int(planes.size())), int(planes.size())) << n;
        EXPECT_EQ(contents(n), before) << n;
    }
    // A bit-plane block of no records empties the list: there is no record
    // area to decode into.
    uint8_t none[4];
    writele32(none, uint32_t(DB_TRANSFERS) << 24 | DB_BLOCK_PLANES);
    ASSERT_GT(dblist(DB_TRANSFERS)->length, 0);
    EXPECT_EQ(dbreadblock(DB_TRANSFERS, none, 4), 4);
    EXPECT_EQ(dblist(DB_TRANSFERS)->length, 0);
}

TEST_F(EditBlocks, WriteStopsAtTheDestinationCapacity)
{
    makeedits();
    const int size = dbblocksize(DB_PLAYEREDITS, 0);
    // Eight bytes more than the block needs, filled with a marker, so that a write past the end
    // shows.
    std::vector<uint8_t> area(size_t(size) + 8, 0xEE);
    // One byte short must leave the area wholly untouched: no header and no leading records, since
    // a caller could take those for a block.
    EXPECT_EQ(dbwriteblock(DB_PLAYEREDITS, area.data(), size - 1, 0), 0);
    for (uint8_t b : area)
        EXPECT_EQ(b, 0xEE);
    EXPECT_EQ(dbwriteblock(DB_PLAYEREDITS, area.data(), size, 0), size);
    EXPECT_EQ(area[size_t(size)], 0xEE);
}

TEST_F(EditBlocks, DamagedBlocksAreRefusedAndChangeNothing)
{
    makeedits();
    const std::vector<uint8_t> good = block(DB_PLAYEREDITS);
    const int capacity = dblist(DB_PLAYEREDITS)->capacity;
    // Each case starts from a good player edit block. The list is the one it is read into, and cut
    // only lowers the size passed to the reader. The damage functions are plain pointers that
    // cannot capture anything, so the capacity is passed to them.
    struct Case {
        const char* what;
        int list;
        int cut;  // bytes missing at the end
        void (*damage)(std::vector<uint8_t>&, int capacity);
    };
    // The good block is 100 bytes, so cutting 96 leaves the bare header and cutting 97 leaves
    // three bytes, too few for one. A count of 4 would need 132 bytes. Swapping the first two
    // records keeps count and size right and breaks only the ascending order of ids.
    const Case cases[] = {
        {"short by one byte", DB_PLAYEREDITS, 1, nullptr},
        {"header only", DB_PLAYEREDITS, 96, nullptr},
        {"under a header", DB_PLAYEREDITS, 97, nullptr},
        {"read into another list", DB_TEAMEDITS, 0, nullptr},
        {"count above the capacity",
         DB_PLAYEREDITS, 0, [](std::vector<uint8_t>& b, int cap) { writele32(b.data(), uint32_t(cap + 1) | 4u << 24); }},
        {"count above the bytes",
         DB_PLAYEREDITS, 0, [](std::vector<uint8_t>& b, int) { writele32(b.data(), 4u | 4u << 24); }},
        {"top bit set",
         DB_PLAYEREDITS, 0, [](std::vector<uint8_t>& b, int) { b[3] |= 0x80; }},
        {"records out of order",
         DB_PLAYEREDITS, 0, [](std::vector<uint8_t>& b, int) { std::swap_ranges(b.begin() + 4, b.begin() + 36, b.begin() + 36); }},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> b = good;
        if (c.damage)
            c.damage(b, capacity);
        // Taken from the list being read into, which in one case is not the list the block came
        // from.
        const std::vector<uint8_t> before = contents(c.list);
        const int saved = dblist(c.list)->savedlength;
        EXPECT_EQ(dbreadblock(c.list, b.data(), int(b.size()) - c.cut), 0) << c.what;
        EXPECT_EQ(contents(c.list), before) << c.what;
        EXPECT_EQ(dblist(c.list)->savedlength, saved) << c.what;
    }
    EXPECT_EQ(dbreadblock(DB_PLAYEREDITS, nullptr, 100), 0);
}

TEST_F(EditBlocks, UserFilesRoundTrip)
{
    makeedits();
    std::vector<uint8_t> lists[4], undos[4];
    for (int i = 0; i < 4; i++) {
        lists[i] = contents(editlists[i]);
        ASSERT_FALSE(lists[i].empty());
    }
    ASSERT_EQ(dbsaveuserfiles(DB_USER_ALL), 1);
    for (const char* name : {"xfer.db", "tmmng.db", "custom.db", "cusplyr.db"})
        EXPECT_TRUE(std::filesystem::exists(root.path / "User" / name)) << name;
    // Empties the lists in memory, so that what is compared next must have come from the files.
    dbclearedits();
    ASSERT_EQ(dbloaduserfiles(DB_USER_ALL), 1);
    for (int i = 0; i < 4; i++) {
        EXPECT_EQ(contents(editlists[i]), lists[i]) << editlists[i];
        // Loading has to fill the undo copies as well: restoring from them must bring back as many
        // bytes as were saved.
        EXPECT_EQ(dbrestorelist(dblist(editlists[i])) * dblist(editlists[i])->elemsize, int(lists[i].size()));
    }
    TeamInfo t;
    ASSERT_TRUE(dbgetteam(&t, NORTHMARCH));
    EXPECT_EQ(dbsquadplace(t, 901), t.squadcount - 1);  // the transfer read back acts again

    // A missing file empties its list and undo copy; the others stay.
    std::filesystem::remove(root.path / "User" / "custom.db");
    // A missing file still counts as success and means no edits of that kind, unlike a damaged
    // one, which makes the load fail and leaves the lists alone.
    ASSERT_EQ(dbloaduserfiles(DB_USER_TEAMEDITS | DB_USER_TRANSFERS), 1);
    EXPECT_EQ(dblist(DB_TEAMEDITS)->length, 0);
    EXPECT_EQ(dblist(DB_TEAMEDITS_UNDO)->length, 0);
    EXPECT_EQ(contents(DB_TRANSFERS), lists[0]);
}

TEST_F(EditBlocks, DamagedUserFilesAreRefusedAndChangeNothing)
{
    makeedits();
    ASSERT_EQ(dbsaveuserfiles(DB_USER_ALL), 1);
    const std::string good = readhostfile((root.path / "User" / "cusplyr.db").string());
    const std::string other = readhostfile((root.path / "User" / "xfer.db").string());
    // An unpacked image with a change, packed again as the writer packs.
    auto repack = [&](void (*change)(std::vector<uint8_t>&)) {
        // The packed file states its unpacked size, which sizes the buffer; unpacking must then
        // fill it exactly.
        std::vector<uint8_t> img(unpacksize(good.data()));
        EXPECT_EQ(unpackbounded(good.data(), good.size(), img.data(), img.size(), 0), img.size());
        change(img);
        // The first call has no destination and only gives the size to allocate; the second one
        // packs into that buffer.
        std::vector<uint8_t> packed(lzpack(img.data(), uint32_t(img.size()), nullptr, 0));
        lzpack(img.data(), uint32_t(img.size()), packed.data(), 1);
        return std::string(packed.begin(), packed.end());
    };
    // The repacked cases unpack without error, so only the checks on the image can refuse them.
    // The word at byte 32 is the block header, with count and list number as in a plain block: 3 |
    // 3 << 24 claims list 3 instead of 4. The string with zero bytes is given its length, as it
    // would otherwise end at the first zero.
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"empty", ""},
        {"truncated", good.substr(0, good.size() / 2)},
        {"last byte missing", good.substr(0, good.size() - 1)},
        {"another kind's file", other},
        {"not packed", std::string(200, 'x')},
        // Looks packed (second byte 0xFB) but with a code no packer writes:
        // refused like any other damage, never a fatal report.
        {"unknown packing code", std::string("\x25\xFB\x00\x01\x00", 5) + std::string(60, 'x')},
        {"wrong signature", repack([](std::vector<uint8_t>& i) { i[0] = 'X'; })},
        {"wrong version", repack([](std::vector<uint8_t>& i) { writele32(i.data() + 4, 0x20000); })},
        {"sizes beyond the image", repack([](std::vector<uint8_t>& i) { writele32(i.data() + 28, readle32(i.data() + 28) + 32); })},
        {"block count above the capacity",
         repack([](std::vector<uint8_t>& i) { writele32(i.data() + 32, 3001u | 4u << 24); })},
        {"block of another list", repack([](std::vector<uint8_t>& i) { writele32(i.data() + 32, 3u | 3u << 24); })},
        {"block count beyond its bytes", repack([](std::vector<uint8_t>& i) { writele32(i.data() + 32, 4u | 4u << 24); })},
    };
    for (const auto& c : cases) {
        root.put("User/cusplyr.db", c.bytes);
        // The undo copy is watched too: a refused load that altered it would only show at the next
        // restore.
        const std::vector<uint8_t> before = contents(DB_PLAYEREDITS), undo = contents(DB_PLAYEREDITS_UNDO);
        EXPECT_EQ(dbloaduserfiles(DB_USER_PLAYEREDITS), 0) << c.what;
        EXPECT_EQ(contents(DB_PLAYEREDITS), before) << c.what;
        EXPECT_EQ(contents(DB_PLAYEREDITS_UNDO), undo) << c.what;
    }
    // The unharmed file is accepted from the same place, so the refusals above were due to the
    // bytes and not to the setup.
    root.put("User/cusplyr.db", good);
    dbclearedits();
    EXPECT_EQ(dbloaduserfiles(DB_USER_PLAYEREDITS), 1);
    EXPECT_EQ(dblist(DB_PLAYEREDITS)->length, 3);
}

TEST_F(EditBlocks, ImageOfSeveralKindsIsCheckedWholeBeforeAnyListChanges)
{
    makeedits();
    std::vector<uint8_t> lists[4];
    for (int i = 0; i < 4; i++)
        lists[i] = contents(editlists[i]);
    // Both images are built while the edits are still there, before the lists are cleared.
    const std::vector<uint8_t> all = dbbuilduserimage(DB_USER_ALL);
    const std::vector<uint8_t> xfer = dbbuilduserimage(DB_USER_TRANSFERS);
    ASSERT_FALSE(all.empty());
    dbclearedits();
    ASSERT_EQ(dbreaduserimage(all.data(), all.size(), DB_USER_ALL), 1);
    for (int i = 0; i < 4; i++)
        EXPECT_EQ(contents(editlists[i]), lists[i]) << editlists[i];
    // An image of the transfers alone cannot answer for the team edits, so
    // the transfers it does hold are not read either.
    dbclearlist(dblist(DB_TRANSFERS));
    EXPECT_EQ(dbreaduserimage(xfer.data(), xfer.size(), DB_USER_TRANSFERS | DB_USER_TEAMEDITS), 0);
    EXPECT_EQ(dblist(DB_TRANSFERS)->length, 0);
    // The same bytes are accepted once only the transfers are asked for, so the refusal above came
    // from the missing kind and not from the image.
    EXPECT_EQ(dbreaduserimage(xfer.data(), xfer.size(), DB_USER_TRANSFERS), 1);
    EXPECT_EQ(contents(DB_TRANSFERS), lists[0]);
}

}  // namespace
