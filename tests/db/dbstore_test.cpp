// The database files and the store: attaching, resolving tables once,
// refusing damaged files, the pools, and opening the files from disk.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>

#include "audio/audio.h"
#include "lib/core/bytes.h"
#include "db/competition.h"
#include "db/database.h"
#include "db/dbinternal.h"
#include "dbfixture.h"
#include "fe/engine/feentry.h"
#include "os/files.h"
#include "lib/io/files.h"

namespace {

// Attaches the tiny database from memory, whole or damaged, and checks what the store then
// answers; a second fixture opens the same data from files on disk. Attaching checks the bytes and
// resolves their tables, and the queries answer only while that holds. Edits, transfers and work
// lists live in pools of their own, so they can outlast a close or be made after the attach. A
// refused attach or open leaves the database detached, and a later good one has to work again.
class DbStoreTest : public DbTest {};

TEST_F(DbStoreTest, AttachResolvesEachTableOnce)
{
    EXPECT_EQ(dbisattached(), 1);
    EXPECT_EQ(dbcheckheader(), 1);
    EXPECT_EQ(dblist(DB_TEAMS)->length, 6);
    EXPECT_EQ(dblist(DB_PLAYERS)->length, 14 + 12 + 16 + 22 + 12 + 14 + 3);
    EXPECT_EQ(dblist(DB_LISTRECORDS)->length, 5);
    // The count of resolved tables is compared before and after, as a second resolving would
    // otherwise not be seen.
    const int before = dbrelocatedtables();
    ASSERT_TRUE(attach(images));
    EXPECT_EQ(dbrelocatedtables(), before);  // the same loaded files: nothing resolved again
    TeamInfo t;
    ASSERT_EQ(dbgetteam(&t, ESTVALE), 1);
    EXPECT_STREQ(t.fullname, "Estvale");

    // Another language file: only its two tables are resolved.
    std::vector<uint8_t> lang = images.lang;
    ASSERT_EQ(dbattach(images.fcdb.data(), uint32_t(images.fcdb.size()), lang.data(), uint32_t(lang.size()),
                       images.peng.data(), uint32_t(images.peng.size()), 3),
              1);
    EXPECT_EQ(dbrelocatedtables(), before + 2);
    EXPECT_EQ(dbgetlanguage(), 3);
    // The loaded bytes are left as they were read.
    EXPECT_EQ(lang, images.lang);
}

// Each fixture is the tiny database with one damage done to it.
struct Damage {
    // Printed with each failed check, since all damages run through the same loop.
    const char* what;
    // Changes the images in place, so it has to be given a copy.
    std::function<void(DbImages&)> apply;
};

// Overwrites four bytes without a bounds check; the caller picks a place that has them.
void put(std::vector<uint8_t>& v, size_t at, uint32_t value)
{
    writele32(v.data() + at, value);
}

TEST_F(DbStoreTest, DamagedFilesAreRefused)
{
    // The words at 8, 12 and 16 of the database file lead to the list, team and player tables, so
    // a put at the position read from there hits a table's first word, its count. Some values are
    // chosen to overflow: 0x40000000 entries of four bytes come to 0 in 32 bits, and 0xFFFFFFF0
    // added to a position wraps round to a smaller one.
    const Damage damages[] = {
        {"magic", [](DbImages& i) { i.fcdb[3] = 'X'; }},
        {"version", [](DbImages& i) { put(i.fcdb, 4, 500); }},
        {"short header", [](DbImages& i) { i.fcdb.resize(12); }},
        {"empty file", [](DbImages& i) { i.fcdb.clear(); }},
        {"list table outside", [](DbImages& i) { put(i.fcdb, 8, uint32_t(i.fcdb.size()) - 4); }},
        {"list count huge", [](DbImages& i) { put(i.fcdb, readle32(&i.fcdb[8]), 0x40000000); }},
        {"list entry outside", [](DbImages& i) { put(i.fcdb, readle32(&i.fcdb[8]) + 8, 0xFFFFFFF0u); }},
        {"list relocated flag", [](DbImages& i) { put(i.fcdb, readle32(&i.fcdb[8]) + 4, 1); }},
        {"list members past end",
         [](DbImages& i) {
             // The last list record's member count raised to 63 at the end of the file.
             const uint32_t t = readle32(&i.fcdb[8]);
             const uint32_t n = readle32(&i.fcdb[t]);
             // Entries start 8 bytes into the table and count from the table's start; with five
             // records the last entry is at t + 8 + 16.
             const uint32_t at = t + readle32(&i.fcdb[t + 8 + 4 * (n - 1)]);
             // The file now ends right after the record's first word, so even one member would lie
             // outside.
             i.fcdb.resize(at + 4);
             // The member count is in the top six bits, and 63 sets all of them while the lower 26
             // stay.
             put(i.fcdb, at, readle32(&i.fcdb[at]) | (63u << 26));
             // The team and player positions are moved to the record as well, so that they stay
             // inside the shortened file.
             put(i.fcdb, 12, at);
             put(i.fcdb, 16, at);
         }},
        {"team count huge", [](DbImages& i) { put(i.fcdb, readle32(&i.fcdb[12]), 0x7FFFFFFF); }},
        {"player count past end", [](DbImages& i) { put(i.fcdb, readle32(&i.fcdb[16]), 1000); }},
        {"player section outside", [](DbImages& i) { put(i.fcdb, 16, 0xFFFFFFFC); }},
        {"teams out of order",
         [](DbImages& i) {
             // Records of 68 bytes follow the table's first 8; swapping the first two leaves every
             // byte in the file valid but the order wrong.
             const uint32_t t = readle32(&i.fcdb[12]) + 8;
             std::swap_ranges(i.fcdb.begin() + t, i.fcdb.begin() + t + 68, i.fcdb.begin() + t + 68);
         }},
        {"list names outside", [](DbImages& i) { put(i.lang, 8, uint32_t(i.lang.size())); }},
        {"too few team names", [](DbImages& i) { put(i.lang, readle32(&i.lang[12]), 2); }},
        {"team name past end", [](DbImages& i) { i.lang.resize(i.lang.size() - 10); }},
        {"language too short", [](DbImages& i) { i.lang.resize(10); }},
        {"player names outside", [](DbImages& i) { put(i.peng, 16, 0x7FFFFFFF); }},
        {"player name past end", [](DbImages& i) { i.peng.resize(i.peng.size() - 1); }},
        {"too few player names", [](DbImages& i) { put(i.peng, readle32(&i.peng[16]), 3); }},
    };
    const DbImages good = images;
    for (const auto& d : damages) {
        // Each damage starts from a fresh copy, so none adds to the one before.
        DbImages bad = good;
        d.apply(bad);
        // A good database is attached at this point, so the refusal also has to detach that one
        // and not fall back on it.
        EXPECT_FALSE(attach(bad)) << d.what;
        EXPECT_EQ(dbisattached(), 0) << d.what;
        EXPECT_EQ(dbgetteam(nullptr, NORTHMARCH), 0) << d.what;
        EXPECT_EQ(dbgetplayer(nullptr, 101), 0) << d.what;
        EXPECT_EQ(dbloadteamlist(1), 0) << d.what;
        // Shows that the refusal left nothing behind, and sets up the attached state for the next
        // damage.
        ASSERT_TRUE(attach(good)) << d.what;
        EXPECT_EQ(dbgetteam(nullptr, NORTHMARCH), 1) << d.what;
    }
}

TEST_F(DbStoreTest, AttachWorksBeforeAndAcrossThePools)
{
    dbfreeall();
    dbfreepools();
    ASSERT_TRUE(attach(images));
    TeamInfo t;
    ASSERT_EQ(dbgetteam(&t, HARROW), 1);  // no edit, transfer or statistics lists yet
    EXPECT_EQ(t.squadcount, 16);
    EXPECT_EQ(dbloadteamlist(1), 0);  // no work list to fill
    // Zero sizes ask for the defaults. The database attached before the pools existed is used on
    // without a new attach.
    ASSERT_GT(dbcreatepools(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0), 0u);
    EXPECT_EQ(dbgetteam(nullptr, HARROW), 1);
    EXPECT_EQ(dbloadteamlist(1), 6 - 1);
}

TEST_F(DbStoreTest, TooManyTeamsRefused)
{
    DbSource s = tinysource();
    // Fills the source up to 512 teams, which is one too many; with the last one taken off, 511
    // are accepted.
    for (int id = 600; s.teams.size() < 512; id++)
        s.teams.push_back(maketeam(id, "Filler", 1, 0, 0));
    EXPECT_FALSE(attach(dbwriteimages(s)));
    s.teams.pop_back();
    EXPECT_TRUE(attach(dbwriteimages(s)));
}

TEST_F(DbStoreTest, CloseDetachesAndKeepsEdits)
{
    PlayerInfo p;
    ASSERT_TRUE(dbgetplayer(&p, 101));
    std::strcpy(p.name, "Renamed");
    ASSERT_TRUE(dbstoreplayer(&p, 101));
    dbclosefiles();
    EXPECT_EQ(dbisattached(), 0);
    EXPECT_EQ(dbgetlanguage(), -1);
    // The edit is still in its list, but without the database there is no player to lay it over.
    EXPECT_EQ(dbgetplayer(&p, 101), 0);
    EXPECT_EQ(dblist(DB_PLAYEREDITS)->length, 1);
    dbclosefiles();  // nothing loaded: only the language is forgotten
    ASSERT_TRUE(dbcreatestats(0));
    ASSERT_TRUE(attach(images));
    ASSERT_TRUE(dbgetplayer(&p, 101));
    EXPECT_STREQ(p.name, "Renamed");
}

TEST_F(DbStoreTest, PoolsTakeDefaultsAndAreMadeOnce)
{
    // The sizes of 1 are ignored because the pools exist; the capacities below are still the
    // defaults.
    EXPECT_EQ(dbcreatepools(0, 1, 1, 1, 1, 0, 0, 0, 0, 1, 1, 1), 0u);  // exist already
    EXPECT_EQ(dblist(DB_TEAMEDITS)->capacity, 200);
    EXPECT_EQ(dblist(DB_PLAYEREDITS)->capacity, 3000);
    EXPECT_EQ(dblist(DB_TRANSFERS)->capacity, 3000);
    EXPECT_EQ(dblist(DB_TEAMMNG)->capacity, 200);
    EXPECT_EQ(dblist(DB_TRANSFERS_UNDO)->capacity, 3000);
    EXPECT_EQ(dblist(DB_LISTWORK)->capacity, 106);
    EXPECT_EQ(dblist(DB_TEAMWORK)->capacity, 362);
    EXPECT_EQ(dblist(DB_PLAYERWORK)->capacity, 6050);
    EXPECT_EQ(dblist(DB_TEAMEDITS)->undo, dblist(DB_TEAMEDITS_UNDO));
    EXPECT_EQ(dblist(DB_PLAYERWORK)->base, dblist(DB_PLAYERS));
    // The undo flags hang on the undo list; the live list has none.
    EXPECT_NE(dblist(DB_TEAMMNG_UNDO)->undoflags, nullptr);
    EXPECT_EQ(dblist(DB_TEAMEDITS)->undoflags, nullptr);

    dbfreeall();
    const uint32_t total = dbcreatepools(0, 200, 3000, 3000, 200, 0, 0, 0, 0, 110, 400, 6500);
    // Each of the four edit lists has an undo list of equal size, hence the factor 2: 2 * 131200 =
    // 262400. The work lists take two bytes an element, 14020 in all, and the undo flags one byte
    // an element, 6400, which makes 282820.
    EXPECT_EQ(total, 2u * (200 * 36 + 3000 * 32 + 3000 * 4 + 200 * 80) + 110 * 2 + 400 * 2 + 6500 * 2 +
                         200 + 3000 + 3000 + 200);
    EXPECT_EQ(dblist(DB_PLAYERWORK)->capacity, 6500);
    EXPECT_EQ(std::string(dbgetversion()), "$VAROVER$FCDBV10-5-0     ");
}

// Opening from the install directory, through the loader.
class DbOpenTest : public ::testing::Test {
protected:
    // Named after the clock, so that runs do not meet in one directory.
    std::filesystem::path dir;
    void SetUp() override
    {
        initdbtestenv();
        dir = std::filesystem::temp_directory_path() / ("dbopen" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
        std::filesystem::create_directories(dir / "common");
        std::filesystem::create_directories(dir / "user");
        DbSource source = tinysource();
        // The chants test at the end needs this list, with Estvale as its only team.
        source.lists.push_back({104, 0, 0, 0, "Chants", {ESTVALE}});
        const DbImages img = dbwriteimages(source);
        write("common/FCDB.DBI", img.fcdb);
        write("common/fcdb_eng.dbi", img.lang);
        DbImages other = img;
        const uint32_t names = readle32(&other.lang[12]);
        // The second language differs in one letter, so a test can tell which file was read. The
        // entry at names + 8 counts from names, and the full name's first letter is 17 bytes
        // further on.
        other.lang[names + readle32(&other.lang[names + 8]) + 17] = 'X';  // Northmarch, the first team
        write("common/fcdb_ger.dbi", other.lang);
        write("common/fcdbpeng.dbi", img.peng);
        os::setinstalldir(dir.string());
        initfiles();
        dbfreeall();
        // dbcreate reads the user files, so the install directory has to be set before it.
        dbcreate();
        // dbopenfiles refuses in modes 0 and 2, so the tests start in mode 1.
        setfemodefortests(1);
    }
    void TearDown() override
    {
        setfemodefortests(0);
        dbfreeall();
        std::filesystem::remove_all(dir);
    }
    void write(const char* name, const std::vector<uint8_t>& bytes)
    {
        // The stream is a temporary and closes at the end of the statement, so the file is
        // complete before the next step opens it.
        std::ofstream(dir / name, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                          std::streamsize(bytes.size()));
    }
};

TEST_F(DbOpenTest, OpensOnceAndReloadsOnlyTheLanguage)
{
    ASSERT_EQ(dbopenfiles(1), 1);
    EXPECT_EQ(dbgetlanguage(), 1);
    const uint8_t* teams = dblist(DB_TEAMS)->elements;
    const int resolved = dbrelocatedtables();
    ASSERT_EQ(dbopenfiles(1), 1);
    EXPECT_EQ(dbrelocatedtables(), resolved);
    // The same address shows that the database file was not loaded a second time.
    EXPECT_EQ(dblist(DB_TEAMS)->elements, teams);

    ASSERT_EQ(dbopenfiles(3), 1);
    EXPECT_EQ(dbrelocatedtables(), resolved + 2);
    EXPECT_EQ(dblist(DB_TEAMS)->elements, teams);
    TeamInfo t;
    ASSERT_EQ(dbgetteam(&t, NORTHMARCH), 1);
    EXPECT_STREQ(t.fullname, "Xorthmarch");
    EXPECT_GT(dbgetstatslist()->capacity, 0);

    // A language whose file is missing: refused, the database closed.
    EXPECT_EQ(dbopenfiles(7), 0);
    EXPECT_EQ(dbisattached(), 0);
    EXPECT_EQ(dbgetteam(nullptr, NORTHMARCH), 0);
    EXPECT_EQ(dbopenfiles(1), 1);
}

TEST_F(DbOpenTest, MissingOrWrongVersionDatabaseRefused)
{
    std::vector<uint8_t> bad = dbwriteimages(tinysource()).fcdb;
    // The version word is at 4. This database is refused for its version, and further down for not
    // being there at all.
    writele32(bad.data() + 4, 502);
    write("common/FCDB.DBI", bad);
    EXPECT_EQ(dbopenfiles(1), 0);
    EXPECT_EQ(dbisattached(), 0);
    EXPECT_EQ(dbgetteam(nullptr, NORTHMARCH), 0);
    std::filesystem::remove(dir / "common/FCDB.DBI");
    EXPECT_EQ(dbopenfiles(1), 0);
    EXPECT_EQ(dbgetplayer(nullptr, 101), 0);
}

TEST_F(DbOpenTest, OpensOnlyForTheFrontEndBetweenMatches)
{
    for (int mode : {0, 2}) {
        setfemodefortests(mode);
        EXPECT_EQ(dbopenfiles(1), 0) << mode;
        EXPECT_EQ(dbisattached(), 0) << mode;
    }
    setfemodefortests(1);
    EXPECT_EQ(dbopenfiles(1), 1);
    // In the pause menus an open database stays as it is.
    setfemodefortests(2);
    // This refusal, unlike the one for a missing language file, keeps the open database and its
    // language.
    EXPECT_EQ(dbopenfiles(3), 0);
    EXPECT_EQ(dbgetlanguage(), 1);
}

// What the player kept in one session is there after the next start-up;
// a damaged file costs only its own list.
TEST_F(DbOpenTest, StartUpReadsTheUserFilesTheWriterWrote)
{
    ASSERT_EQ(dbopenfiles(1), 1);
    TeamInfo t;
    ASSERT_EQ(dbgetteam(&t, HARROW), 1);
    const int budget = t.budget + 777;
    t.budget = budget;
    ASSERT_EQ(dbstoreteam(&t, HARROW), 1);
    ASSERT_EQ(dbtransferplayer(901, 0, NORTHMARCH), 1);
    ASSERT_EQ(dbsaveuserfiles(DB_USER_ALL), 1);
    // Everything in memory goes, so what is found after dbcreate can only have come from the
    // files.
    dbfreeall();
    std::ofstream(dir / "user" / "xfer.db", std::ios::binary) << "not a user file";

    dbcreate();
    // The lists are filled by dbcreate alone, before the database is open; the edit takes effect
    // on the team once it is.
    EXPECT_EQ(dblist(DB_TEAMEDITS)->length, 1);
    EXPECT_EQ(dblist(DB_TRANSFERS)->length, 0);
    ASSERT_EQ(dbopenfiles(1), 1);
    ASSERT_EQ(dbgetteam(&t, HARROW), 1);
    EXPECT_EQ(t.budget, budget);
    ASSERT_EQ(dbgetteam(&t, NORTHMARCH), 1);
    EXPECT_EQ(dbsquadplace(t, 901), -1);
}

TEST_F(DbOpenTest, ClosingNotesTheChantsOfTheMatchTeamsWhileStillAttached)
{
    ASSERT_EQ(dbopenfiles(1), 1);
    TeamInfo chants, none;
    ASSERT_EQ(dbgetteam(&chants, ESTVALE), 1);
    ASSERT_EQ(dbgetteam(&none, HARROW), 1);
    const struct {
        const TeamInfo *first, *second;
        int expected[2];
    } cases[] = {{&chants, &none, {1, 0}}, {&none, &chants, {0, 1}}};
    for (const auto& c : cases) {
        // Each round closes the files, so the next has to open them again.
        ASSERT_EQ(dbopenfiles(1), 1);
        tourgetsetup(0)->team = c.first;
        tourgetsetup(1)->team = c.second;
        dbclosefiles();
        // The files are closed by now, so the answer has to have been noted during the close.
        EXPECT_EQ(audteamhaschants(0), c.expected[0]);
        EXPECT_EQ(audteamhaschants(1), c.expected[1]);
    }
    // The setups point at this test's local records, which end with it.
    tourgetsetup(0)->team = tourgetsetup(1)->team = nullptr;
}

}  // namespace
