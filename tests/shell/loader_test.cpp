/*
 * Checks the game file loader against a small file tree: which copy it finds, how often it reads a
 * file that fails its check, and which audio and window calls surround a read. CheckTable turns
 * known bytes into the rows the loader checks against, and the hooks write each call into a
 * ReadLog and can damage the first few reads. Most tests put a file, install rows, load, and then
 * compare the read count and the block. The hooks reach the log through one global pointer, so a
 * fixture must point it at its own log before it installs them.
 */
#include <vector>

#include "lib/io/pack.h"
#include "shelltree.h"
#include "lib/io/loadfile.h"

namespace {

// The rows the build would write for files of the fixture.
struct CheckTable {
    // The rows own the key strings and the entries only point into them. After rows are added or
    // moved, install() has to run again.
    std::vector<FileCheckRow> rows;
    std::vector<FileCheckEntry> entries;
    void add(const char* path, const std::string& bytes) { add(makefilecheckrow(path, bytes.data(), uint32_t(bytes.size()))); }
    void add(const FileCheckRow& row) { rows.push_back(row); }
    void install()
    {
        entries.clear();
        // Taken by reference: the c_str() of a copy would dangle as soon as the loop went on to
        // the next row.
        for (const FileCheckRow& r : rows)
            entries.push_back(FileCheckEntry{r.key.c_str(), r.size, r.crc, 0});
        setfilechecktable(entries.data(), int(entries.size()));
    }
};

// Counts the reads and damages the first `corrupt` of them.
struct ReadLog {
    int reads = 0;
    int corrupt = 0;
    std::vector<std::string> events;   // the audio and window calls, in order
};
ReadLog* readlog;

GameLoaderHooks loghooks()
{
    GameLoaderHooks h{};
    h.audservice = [] { readlog->events.push_back("service"); };
    h.audtopupmusic = [] { readlog->events.push_back("topup"); };
    h.audlockmusicstream = [] { readlog->events.push_back("lock"); };
    h.audunlockmusicstream = [] { readlog->events.push_back("unlock"); };
    h.releasewindow = [] { readlog->events.push_back("release"); };
    h.restorewindow = [] { readlog->events.push_back("restore"); };
    // Changes the bytes before the loader checks them. The count is compared before it goes up, so
    // with corrupt = 2 reads 0 and 1 are damaged and the third is good. The XOR with a nonzero
    // value is sure to change the byte, and an empty block is left alone because it has no byte to
    // change.
    h.afterread = [](const char*, void* block, uint32_t size) {
        readlog->events.push_back("read");
        if (readlog->reads++ < readlog->corrupt && size)
            static_cast<uint8_t*>(block)[size / 2] ^= 0x5A;
    };
    return h;
}

struct Loader : ShellTree {
    ReadLog log;
    CheckTable table;
    const std::string good = patternbytes(3000);
    void SetUp() override
    {
        ShellTree::SetUp();
        readlog = &log;
        initwithcd();
        GameLoaderHooks h = loghooks();
        setgameloaderhooks(&h);
    }
};

TEST(FileCheckKey, LettersAndDigitsOfNameAndDirectoryReversed)
{
    // The key is the name and its directory read backwards, in capitals, with everything but
    // letters and digits dropped. For "x\dir2\ab.d" the name gives "DBA" and the directory "2RID";
    // the separator before dir2 ends it.
    struct { const char* path; const char* key; } cases[] = {
        {"x\\dir2\\ab.d", "DBA2RID"},
        {"a/b\\d1", "1DB"},                       // stops at the second separator
        {"file.txt", "TXTELIF"},                  // no separator: every letter
        {"C:\\common\\fceng.bin", "NIBGNECFNOMMOC"},
        {"E:\\INSTALL.SKU", "UKSLLATSNIE"},       // a top-level file takes the drive letter
        {"\\\\", ""},
        {"", ""},
        {"dir\\_-.~\xe9!", "RID"},
    };
    char key[FILECHECKKEY_SIZE];
    for (const auto& c : cases) {
        makefilecheckkey(c.path, key, sizeof key);
        EXPECT_STREQ(key, c.key) << c.path;
    }
    // 255 characters fit; 256 leave the key empty; so does a small buffer.
    const std::string fits(255, 'a'), over(256, 'a');
    makefilecheckkey(fits.c_str(), key, sizeof key);
    EXPECT_EQ(std::strlen(key), 255u);
    makefilecheckkey(over.c_str(), key, sizeof key);
    EXPECT_STREQ(key, "");
    // "ab\cde" needs five letters and a terminator. The key comes back empty rather than cut to
    // "EDC", which could match the wrong row.
    char small[4];
    makefilecheckkey("ab\\cde", small, sizeof small);
    EXPECT_STREQ(small, "");
}

struct RereadCase {
    int corrupt;       // reads damaged
    int reads;         // reads made
    bool goodresult;   // the block handed back is the file as shipped
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// RereadCase; without it a failure would show the parameter as raw bytes.
void PrintTo(const RereadCase& c, std::ostream* os) { *os << c.corrupt << " damaged reads"; }

struct Reread : Loader, ::testing::WithParamInterface<RereadCase> {};

TEST_P(Reread, ChecksThreeTimesThenTakesTheFourth)
{
    const RereadCase c = GetParam();
    root.put("Disc/Common/Data.bin", good);
    table.add("common\\data.bin", good);
    table.install();
    log.corrupt = c.corrupt;
    void* block = loadgamefile("common\\data.bin", 0);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(log.reads, c.reads);
    EXPECT_EQ(blockbytes(block) == good, c.goodresult);
    freememadr(block);
}

// With three damaged reads the fourth is good and is taken. With four or more the fourth is handed
// back damaged, so the loader gives up checking rather than reading for ever.
INSTANTIATE_TEST_SUITE_P(Cases, Reread,
                         ::testing::Values(RereadCase{0, 1, true}, RereadCase{1, 2, true}, RereadCase{2, 3, true},
                                           RereadCase{3, 4, true}, RereadCase{4, 4, false},
                                           RereadCase{100, 4, false}));

TEST_F(Loader, FileWithoutARowIsTakenAtOnce)
{
    root.put("Install/common/other.bin", good);
    table.add("common\\data.bin", good);
    table.install();
    // The damage is the proof: without a row for this file the spoiled bytes come back after a
    // single read.
    log.corrupt = 1;
    void* block = loadgamefile("common\\other.bin", 0);
    EXPECT_EQ(log.reads, 1);
    EXPECT_NE(blockbytes(block), good);
    freememadr(block);

    // And with no table at all nothing is checked.
    setfilechecktable(nullptr, 0);
    // Also arms the damage again, because the hook compares this count with corrupt.
    log.reads = 0;
    block = loadgamefile("common\\other.bin", 0);
    EXPECT_EQ(log.reads, 1);
    freememadr(block);
}

TEST_F(Loader, TheLastOfTwoEqualKeysIsUsed)
{
    root.put("Install/common/data.bin", good);
    // Same key and size as the good row but another checksum, so the read count tells which row
    // was used: one read for the good row, four for this one.
    table.add(FileCheckRow{makefilecheckrow("common\\data.bin", good.data(), uint32_t(good.size())).key,
                           uint32_t(good.size()), 0x1234});
    table.add("common\\data.bin", good);
    table.install();
    freememadr(loadgamefile("common\\data.bin", 0));
    EXPECT_EQ(log.reads, 1);

    std::swap(table.rows[0], table.rows[1]);
    table.install();
    log.reads = 0;
    freememadr(loadgamefile("common\\data.bin", 0));
    EXPECT_EQ(log.reads, 4);
}

TEST_F(Loader, AShortFileFailsItsCheckWithoutReadingPastItsEnd)
{
    root.put("Install/common/data.bin", good.substr(0, 100));
    // The row asks for 3000 bytes and the file has 100. Three checks fail and the fourth read is
    // taken, with the block at the file's real size.
    table.add("common\\data.bin", good);   // the row of the whole file
    table.install();
    void* block = loadgamefile("common\\data.bin", 0);
    EXPECT_EQ(log.reads, 4);
    EXPECT_EQ(blockbytes(block), good.substr(0, 100));
    freememadr(block);
}

TEST_F(Loader, MissingFileGivesNullWithoutAReport)
{
    table.add("common\\gone.bin", good);
    table.install();
    EXPECT_EQ(loadgamefile("common\\gone.bin", 0), nullptr);
    EXPECT_EQ(loaduserfile("user\\gone.sav", 0), nullptr);
    EXPECT_EQ(loadpackedgamefile("common\\gone.bin", 0), nullptr);
    EXPECT_EQ(log.reads, 0);
    // The error flag must still be set after the failed loads, and the section depth must be back
    // at 0, so the failing paths undo what they began.
    EXPECT_EQ(libreporterrors, 1);
    EXPECT_EQ(syssectiondepth(), 0);
}

TEST_F(Loader, MusicIsServicedAndLockedAroundTheReadInASection)
{
    root.put("Install/common/data.bin", good);
    freememadr(loadgamefile("common\\data.bin", 0));
    // The whole list is compared, so the order counts: the read lies between lock and unlock, and
    // the window is released first and restored last.
    EXPECT_EQ(log.events, (std::vector<std::string>{"release", "service", "topup", "lock", "read", "unlock", "service",
                                                    "restore"}));
}

TEST_F(Loader, NestedSectionsReleaseAndRestoreOnce)
{
    root.put("Install/common/data.bin", good);
    entersyssection();
    entersyssection();
    freememadr(loadgamefile("common\\data.bin", 0));
    // The load opens a section of its own inside these two and closes it again. Only the step from
    // 0 to 1 releases the window, and only the step back to 0 restores it.
    EXPECT_EQ(syssectiondepth(), 2);
    leavesyssection();
    EXPECT_EQ(std::count(log.events.begin(), log.events.end(), "restore"), 0);
    leavesyssection();
    leavesyssection();   // one too many: ignored
    EXPECT_EQ(syssectiondepth(), 0);
    EXPECT_EQ(std::count(log.events.begin(), log.events.end(), "release"), 1);
    EXPECT_EQ(std::count(log.events.begin(), log.events.end(), "restore"), 1);
    EXPECT_EQ(log.events.front(), "release");
    EXPECT_EQ(log.events.back(), "restore");
    // Had the extra leave taken the depth below 0, this enter would not count as the outermost and
    // the window would not be released a second time.
    entersyssection();
    EXPECT_EQ(std::count(log.events.begin(), log.events.end(), "release"), 2);
    leavesyssection();
}

// A packed copy of the bytes, LZ-coded.
std::string packed(const std::string& bytes)
{
    // The first call has no output and only gives the packed size; the second writes into a buffer
    // of exactly that size.
    const uint32_t n = lzpack(bytes.data(), uint32_t(bytes.size()), nullptr, 0);
    std::string out(n, '\0');
    lzpack(bytes.data(), uint32_t(bytes.size()), out.data(), 1);
    return out;
}

TEST_F(Loader, PackedFilesAreCheckedAsStoredAndComeBackUnpacked)
{
    const std::string plain = patternbytes(20000, 5) + std::string(5000, 'z');
    const std::string file = packed(plain);
    ASSERT_LT(file.size(), plain.size());
    root.put("Install/fe/Layout.pak", file);
    // The row is made from the packed bytes, so the check has to come before unpacking. One
    // damaged read then costs one more read.
    table.add("fe\\layout.pak", file);
    table.install();
    log.corrupt = 1;
    void* block = loadpackedgamefile("fe\\layout.pak", 0);
    EXPECT_EQ(log.reads, 2);
    EXPECT_EQ(blockbytes(block), plain);
    freememadr(block);

    // Without a row, packed data cut short gives nothing rather than half a block.
    setfilechecktable(nullptr, 0);
    root.put("Install/fe/Layout.pak", file.substr(0, file.size() / 2));
    EXPECT_EQ(loadpackedgamefile("fe\\layout.pak", 0), nullptr);

    // An unpacked file is handed back as it is.
    root.put("Install/fe/plain.dat", plain);
    block = loadpackedgamefile("fe\\plain.dat", 0);
    EXPECT_EQ(blockbytes(block), plain);
    freememadr(block);
}

TEST_F(Loader, ShapeBanksAreCheckedOnceAsTheStoredFile)
{
    std::string bank = "SHPI" + patternbytes(4000, 9);
    const std::string file = packed(bank);
    root.put("Disc/Fe/Title.FSH", file);
    table.add("fe\\title.fsh", file);
    table.install();
    log.corrupt = 1;
    void* block = loadgameshape("fe\\title", 0);
    EXPECT_EQ(log.reads, 2);
    EXPECT_EQ(blockbytes(block), bank);
    freememadr(block);

    // A bank named without its extension is still found in the install directory first.
    root.put("Install/fe/Title.fsh", "SHPF" + patternbytes(100));
    // The Disc bank is still there, so the SHPF tag shows that the Install copy won. Two reads are
    // already counted, so the hook does no more damage.
    block = loadgameshape("fe\\title", 0);
    EXPECT_EQ(blockbytes(block), "SHPF" + patternbytes(100));
    freememadr(block);
}

TEST_F(Loader, TryLoadRereadsIntoTheCallersBlockAndNeverFreesIt)
{
    root.put("Install/common/data.bin", good);
    table.add("common\\data.bin", good);
    table.install();
    void* dest = reservememadr("dest", 4000, 0);
    ASSERT_NE(dest, nullptr);
    log.corrupt = 2;
    EXPECT_EQ(tryloadgamefile("common\\data.bin", dest), dest);
    EXPECT_EQ(log.reads, 3);
    EXPECT_EQ(std::string(static_cast<char*>(dest), good.size()), good);

    // A file larger than the block is not read at all.
    void* small = reservememadr("small", 100, 0);
    // The file has 3000 bytes and the block 100. The call must refuse and leave the block
    // reserved, as the next line checks.
    EXPECT_EQ(tryloadgamefile("common\\data.bin", small), nullptr);
    EXPECT_EQ(getmemsize(small), 100u);
    freememadr(small);
    freememadr(dest);
}

TEST_F(Loader, UserFilesLiveInTheInstallDirectory)
{
    root.put("Disc/User/options.sav", "from the cd");
    const std::string saved = patternbytes(96);
    EXPECT_EQ(saveuserfile("user\\options.sav", saved.data(), int32_t(saved.size())), 96);
    EXPECT_EQ(readhostfile(inst + "/USER/options.sav"), saved);
    void* block = loaduserfile("user\\OPTIONS.SAV", 0);
    EXPECT_EQ(blockbytes(block), saved);
    freememadr(block);
    EXPECT_EQ(deleteuserfile("user\\options.sav"), 0);
    EXPECT_EQ(deleteuserfile("user\\options.sav"), -1);
    // The Disc copy of the same name still exists, so a null here shows that user files are not
    // looked for on the CD.
    EXPECT_EQ(loaduserfile("user\\options.sav", 0), nullptr);
    // Saving into a directory that is not there fails quietly.
    EXPECT_EQ(saveuserfile("nodir\\x.sav", saved.data(), 4), 0);
    // Music is serviced before and after a file operation, so an odd count would mean that some
    // path left without its second call.
    EXPECT_EQ(std::count(log.events.begin(), log.events.end(), "service") % 2, 0);
}

}  // namespace
