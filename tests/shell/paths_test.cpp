/*
 * Checks what start-up works out about the install directory, the CD path, the language, the
 * speech code and the edition, and how game file names are then turned into paths. Files are laid
 * out on the host under the fixture's Install and Disc trees, which the path functions see as C:
 * and E:. Results that depend on start-up are asked for only after initpaths, called directly or
 * through initwithcd, and it is called again when a test changes the files or the registry under
 * it. Expected paths therefore tell by their drive letter which tree was chosen.
 */
#include <set>

#include "shelltree.h"

namespace {

struct StartupCase {
    const char* name;
    const char* language;   // registry values; null: not written
    const char* cddrive;
    bool registry;          // whether a registry file is written at all
    int phrs;               // code in "PHRS.INF"; NOPHRS: missing, SHORTPHRS: two bytes only
    int expectlanguage;
    const char* expectcd;   // null: the current directory, as the install directory
    // The code from phrs.inf when the file holds a whole integer, else 0; a language taken from
    // the registry does not change it.
    int32_t expectspeech;
};

// Negative, so that they cannot be mistaken for the codes used in the table.
constexpr int NOPHRS = -1, SHORTPHRS = -2;

// The registry counts only when both values are there: French without a drive and with code 2
// gives German, the answer of the code. Of the drive value only the letter and colon remain, in
// the case written, so "e:\\games" gives "e:".
const StartupCase startupcases[] = {
    {"registry gives both", "German", "E:\\", true, 1, LANGUAGE_GERMAN, "E:", 1},
    {"language compared without case", "sWEDISH", "e:\\games", true, NOPHRS, LANGUAGE_SWEDISH, "e:", 0},
    {"unknown language is English", "Klingon", "E:\\", true, 2, LANGUAGE_ENGLISH, "E:", 2},
    {"no CD Drive: registry does not count", "French", nullptr, true, 2, LANGUAGE_GERMAN, nullptr, 2},
    {"no Language: registry does not count", nullptr, "E:\\", true, 4, LANGUAGE_SPANISH, nullptr, 4},
    {"no registry, speech code 2 is German", nullptr, nullptr, false, 2, LANGUAGE_GERMAN, nullptr, 2},
    {"no registry, other codes are English", nullptr, nullptr, false, 7, LANGUAGE_ENGLISH, nullptr, 7},
    {"no registry, no PHRS.INF", nullptr, nullptr, false, NOPHRS, LANGUAGE_ENGLISH, nullptr, 0},
    {"a PHRS.INF shorter than its integer counts as missing", nullptr, nullptr, false, SHORTPHRS, LANGUAGE_ENGLISH,
     nullptr, 0},
};

// GoogleTest finds this by argument lookup and prints the case name on a failure instead of the
// raw bytes of the struct.
void PrintTo(const StartupCase& c, std::ostream* os) { *os << c.name; }

// ShellTree already derives from Test, so only the parameter interface is added; TestWithParam
// would bring in a second Test base.
struct PathsStartup : ShellTree, ::testing::WithParamInterface<StartupCase> {};

TEST_P(PathsStartup, LanguageAndPlaces)
{
    const StartupCase& c = GetParam();
    if (c.registry)
        writeregistry(c.language, c.cddrive);
    if (c.phrs != NOPHRS) {
        // The length is given because the zero byte would otherwise end the string. Padded with
        // zeros these two bytes would read as code 2, German; the row expects English and 0
        // instead.
        const std::string bytes = c.phrs == SHORTPHRS ? std::string("\x02\x00", 2) : le32bytes(uint32_t(c.phrs));
        // Where the commentary lies: on the CD with registry values, else here.
        root.put(std::string(c.expectcd ? "Disc" : "Install") + "/audio/Phrs/phrs.inf", bytes);
    }
    // Comes after the registry and phrs.inf are written, since the values checked below are worked
    // out from them here.
    initpaths();
    EXPECT_EQ(getlanguage(), c.expectlanguage);
    EXPECT_EQ(speechlanguage, c.expectspeech);
    EXPECT_STREQ(getinstalldir(), "C:");
    EXPECT_STREQ(getcdpath(), c.expectcd ? c.expectcd : "C:");
}

INSTANTIATE_TEST_SUITE_P(Cases, PathsStartup, ::testing::ValuesIn(startupcases),
                         [](const auto& info) {
                             // GoogleTest takes only letters, digits and underscores here, so "no
                             // registry, no PHRS.INF" becomes "no_registry__no_PHRS_INF". Names
                             // must stay distinct after this: two rows differing only in
                             // punctuation would clash.
                             std::string n;
                             for (const char* p = info.param.name; *p; ++p)
                                 n += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             return n;
                         });

TEST_F(ShellTree, UserDirectoryIsMadeOnceWhateverItsCase)
{
    initpaths();
    EXPECT_EQ(os::pathkind("C:\\USER"), os::PathKind::directory);

    // An install that already has "user" keeps it and gets no second one.
    TempDir other;
    other.put("user/options.sav", "x");
    // C: now stands for the other tree, so the second initpaths meets a directory it did not make.
    os::setinstalldir(other.str());
    initpaths();
    std::vector<os::FindEntry> found;
    ASSERT_TRUE(os::findfiles("C:\\*.*", found));
    int users = 0;
    // Both spellings are counted, because a host that tells case apart could hold the two side by
    // side.
    for (const auto& e : found)
        users += e.directory && (e.name == "user" || e.name == "USER");
    EXPECT_EQ(users, 1);
    EXPECT_EQ(readhostfile(other.str() + "/user/options.sav"), "x");
}

TEST_F(ShellTree, EditionComesFromTheCdPath)
{
    // Different numbers in the two trees show which file was read, and the different spellings
    // that case does not matter.
    root.put("Disc/Install.sku", le32bytes(9));
    root.put("Install/INSTALL.SKU", le32bytes(3));
    initwithcd();
    EXPECT_EQ(getinstallsku(), 9);

    // Without registry values the CD path is the current directory.
    std::filesystem::remove(root.path / "Install" / "registry.txt");
    // With the registry file gone the CD path falls back to C:, so the install's own 3 is
    // expected.
    initpaths();
    EXPECT_EQ(getinstallsku(), 3);

    std::filesystem::remove(root.path / "Install" / "INSTALL.SKU");
    initpaths();
    EXPECT_EQ(getinstallsku(), 0);
}

TEST_F(ShellTree, CurrentDirectoryLosesOneTrailingSeparator)
{
    char buffer[GAMEPATH_SIZE];
    getcurrentdir(buffer);
    EXPECT_STREQ(buffer, "C:");
    root.dir("Install/Sub Dir");
    // A directory below the root has no trailing separator to lose, and comes back in the spelling
    // given here, not the host's "Sub Dir".
    ASSERT_TRUE(os::setcurrentdir("C:\\sub dir"));
    getcurrentdir(buffer);
    EXPECT_STREQ(buffer, "C:\\sub dir");
}

TEST_F(ShellTree, DataFilesComeFromTheInstallDirectoryFirst)
{
    root.put("Install/Common/Both.DAT", "installed");
    root.put("Disc/COMMON/both.dat", "on the cd");
    root.put("Disc/COMMON/CdOnly.dat", "only on the cd");
    initwithcd();

    char path[GAMEPATH_SIZE];
    EXPECT_STREQ(makegamefilepath(path, "common\\both.dat"), "C:\\common\\both.dat");
    EXPECT_STREQ(makegamefilepath(path, "common\\cdonly.dat"), "E:\\common\\cdonly.dat");
    // A file found in neither tree still gets the CD path, so a returned path is no proof that the
    // file exists; gamefileexists below tells that.
    EXPECT_STREQ(makegamefilepath(path, "common\\nowhere.dat"), "E:\\common\\nowhere.dat");
    EXPECT_STREQ(makeinstallpath(path, "user\\options.sav"), "C:\\user\\options.sav");
    EXPECT_STREQ(makecdpath(path, "VIDEO", "INT_VARO.DCT"), "E:\\VIDEO\\INT_VARO.DCT");

    // The block belongs to the caller, who gives it back with freememadr.
    void* block = loadgamefile("common\\both.dat", 0);
    EXPECT_EQ(blockbytes(block), "installed");
    freememadr(block);
    block = loadgamefile("COMMON\\CDONLY.DAT", 0);
    EXPECT_EQ(blockbytes(block), "only on the cd");
    freememadr(block);

    EXPECT_EQ(gamefileexists("common\\both.dat"), 1);
    EXPECT_EQ(gamefileexists("common\\cdonly.dat"), 1);
    EXPECT_EQ(gamefileexists("common\\nowhere.dat"), 0);
}

TEST_F(ShellTree, PathsThatDoNotFitComeBackEmpty)
{
    // A deep install directory: its paths outgrow a 143-byte stream name.
    std::string deep = "Install";
    for (int i = 0; i < 6; ++i)
        deep += "/" + std::string(30, static_cast<char>('a' + i));
    root.dir(deep);
    root.put(deep + "/audio/strm/music01.dat", "m");
    // Dropping the 8 characters of "Install/" leaves 185, and "C:\\" makes 188, well over the 143
    // bytes of the small buffer before any file name is added.
    ASSERT_TRUE(os::setcurrentdir(("C:\\" + deep.substr(8)).c_str()));
    initpaths();
    ASSERT_GT(std::strlen(getinstalldir()), 180u);

    // Exactly the bytes given, on the heap, so any overrun shows.
    constexpr int STREAMNAME = 143;
    std::unique_ptr<char[]> small(new char[STREAMNAME]);
    EXPECT_STREQ(makegamefilepath(small.get(), "audio\\strm\\music01.dat", STREAMNAME), "");
    EXPECT_STREQ(makeinstallpath(small.get(), "user\\options.sav", STREAMNAME), "");
    char full[GAMEPATH_SIZE];
    EXPECT_EQ(std::string(makegamefilepath(full, "audio\\strm\\music01.dat")),
              std::string(getinstalldir()) + "\\audio\\strm\\music01.dat");
    // A name that does not fit is never loaded from some shorter path.
    EXPECT_EQ(loadgamefile((std::string(200, 'x') + "\\music01.dat").c_str(), 0), nullptr);
}

TEST_F(ShellTree, FindGameFilesLooksOnTheCdOnlyWhenTheInstallHasNone)
{
    root.put("Install/Audio/Musc/one.mus", "1");
    root.put("Install/Audio/Musc/two.MUS", "2");
    root.put("Install/Audio/Musc/notes.txt", "n");
    // Matches the pattern but is a directory, so the count below stays 2; notes.txt drops out by
    // its extension.
    root.dir("Install/Audio/Musc/dir.mus");
    for (const char* n : {"a.mus", "b.mus", "c.mus"})
        root.put(std::string("Disc/AUDIO/MUSC/") + n, n);
    root.put("Disc/AUDIO/SPCH/x.mus", "x");
    initwithcd();

    char list[8][GAMEPATH_SIZE];
    ASSERT_EQ(findgamefiles("AUDIO\\MUSC\\", "*.mus", list, 8), 2);
    // Compared as a set, so the order in which the directory is read does not matter.
    std::set<std::string> names{list[0], list[1]};
    EXPECT_EQ(names, (std::set<std::string>{"C:\\AUDIO\\MUSC\\one.mus", "C:\\AUDIO\\MUSC\\two.MUS"}));

    ASSERT_EQ(findgamefiles("AUDIO\\SPCH\\", "*.mus", list, 8), 1);
    EXPECT_STREQ(list[0], "E:\\AUDIO\\SPCH\\x.mus");
    EXPECT_EQ(findgamefiles("AUDIO\\SPCH\\", "*.wav", list, 8), 0);

    std::filesystem::remove_all(root.path / "Install" / "Audio");
    // Three files on the CD match, but the list has room for two, and the count stops there.
    EXPECT_EQ(findgamefiles("AUDIO\\MUSC\\", "*.mus", list, 2), 2);
    // A directory without its separator still gives whole names.
    ASSERT_EQ(findgamefiles("AUDIO\\MUSC", "*.mus", list, 1), 1);
    // A search from position 0 tests for a prefix; which of the three files comes first is left
    // open.
    EXPECT_EQ(std::string(list[0]).rfind("E:\\AUDIO\\MUSC\\", 0), 0u);
}

TEST_F(ShellTree, SystemTasksRunBeforeEveryLookUp)
{
    static int runs;
    // The static outlives the test, so a repeated run in the same process must start again from
    // zero.
    runs = 0;
    setpathsystemtasks([] { ++runs; });
    char path[GAMEPATH_SIZE];
    makegamefilepath(path, "a");
    makeinstallpath(path, "a");
    makecdpath(path, "d", "a");
    gamefileexists("a");
    // Taken out before the check, since the fixture's TearDown does not clear this hook and later
    // tests would go on calling it.
    setpathsystemtasks(nullptr);
    EXPECT_EQ(runs, 4);
}

}  // namespace
