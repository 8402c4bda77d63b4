/*
 * Runs the file layer against a real temporary tree whose names mix upper and lower case. The
 * fixture maps drive C to Install and drive D to Disc, and the tests then pass backslash paths in
 * any case and compare the result with the host file. Name lookup comes first, then full paths,
 * then opening, mapping, deleting and searching, which all depend on that lookup. The drive
 * mapping is shared by the whole process, so each test sets it up and takes it down again.
 */
#include "os/files.h"
#include "os/tempdir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

namespace {

// An install directory and a CD directory with mixed-case names.
struct FilesTest : ::testing::Test {
    TempDir root;
    std::string inst, cd;
    void SetUp() override
    {
        // The tree must exist before the drives are pointed at it. The names differ in case from
        // the paths the tests ask for, so a plain host open would miss them on a file system that
        // tells case apart.
        inst = root.dir("Install");
        cd = root.dir("Disc");
        root.put("Install/Common/FCDB.dbi", "database");
        root.put("Install/fe/Pack/Layouts/layouts.BIG", "layouts");
        root.dir("Install/User");
        root.put("Disc/Video/Intro.MOV", "movie");
        os::setinstalldir(inst);
        // The letter goes in as 'd' here and as 'D' in TearDown; cdletter() reports 'D' either
        // way.
        os::setcddir('d', cd);
    }
    void TearDown() override
    {
        os::setcddir('D', "");
        os::setinstalldir("");
    }
};

TEST_F(FilesTest, PathTableResolvesLikeTheOriginalSystem)
{
    struct Case {
        const char* path;
        // Lets the last part of the path be absent, as when a file is about to be created. Every
        // part before it must still be an existing directory, so "nodir\\SLOT01.SAV" is refused
        // even with this set.
        bool lastmaybenew;
        const char* host;  // relative to the temporary root; null = refused
    } cases[] = {
        {"common\\fcdb.dbi", false, "Install/Common/FCDB.dbi"},
        {"COMMON\\FCDB.DBI", false, "Install/Common/FCDB.dbi"},
        {"C:\\Common\\fcdb.DBI", false, "Install/Common/FCDB.dbi"},
        {"c:/common/fcdb.dbi", false, "Install/Common/FCDB.dbi"},
        {"\\common\\fcdb.dbi", false, "Install/Common/FCDB.dbi"},
        {".\\common\\.\\fcdb.dbi", false, "Install/Common/FCDB.dbi"},
        {"user\\..\\common\\fcdb.dbi", false, "Install/Common/FCDB.dbi"},
        {"..\\..\\common\\fcdb.dbi", false, "Install/Common/FCDB.dbi"},  // ".." stops at the root
        {"fe\\pack\\layouts\\layouts.big", false, "Install/fe/Pack/Layouts/layouts.BIG"},
        {"C:\\", false, "Install"},
        {"D:\\VIDEO\\intro.mov", false, "Disc/Video/Intro.MOV"},
        {"d:video\\intro.mov", false, "Disc/Video/Intro.MOV"},
        {"USER\\SLOT01.SAV", true, "Install/User/SLOT01.SAV"},       // a new name keeps its case
        {"common\\FCDB.DBI", true, "Install/Common/FCDB.dbi"},       // an existing one is found
        {"USER\\SLOT01.SAV", false, nullptr},
        {"common\\missing\\fcdb.dbi", false, nullptr},
        {"nodir\\SLOT01.SAV", true, nullptr},
        {"common\\fcdb.dbi\\inside", true, nullptr},                 // a file is no directory
        {"E:\\common\\fcdb.dbi", false, nullptr},                     // drive not mapped
        {"\\\\server\\share\\file", false, nullptr},
        {"", false, nullptr},
    };
    for (const Case& c : cases) {
        std::string host;
        // The flag changes nothing for a name that exists: "common\\FCDB.DBI" still comes back
        // with the spelling on disk.
        bool ok = os::hostpath(c.path, host, c.lastmaybenew);
        if (!c.host) {
            EXPECT_FALSE(ok) << c.path << " -> " << host;
            continue;
        }
        ASSERT_TRUE(ok) << c.path;
        EXPECT_EQ(host, (root.path / c.host).string()) << c.path;
    }
}

TEST_F(FilesTest, FullPathsAreLexical)
{
    // The current directory keeps the spelling it was given, "user", although the directory on
    // disk is "User".
    ASSERT_TRUE(os::setcurrentdir("user"));
    EXPECT_EQ(os::currentdir(), "C:\\user");
    struct Case {
        const char* path;
        const char* full;
    } cases[] = {
        {"x.sav", "C:\\user\\x.sav"},
        {"..\\a\\b\\..\\c", "C:\\a\\c"},
        {"\\a\\", "C:\\a"},
        {"c:x", "C:\\user\\x"},     // the current directory of the current drive
        {"d:x", "D:\\x"},           // another drive starts at its root
        {"D:\\..\\..", "D:\\"},
        {"a//b", "C:\\user\\a\\b"},
        {"\\\\host\\share/x", "\\\\host\\share\\x"},
    };
    for (const Case& c : cases) {
        std::string full;
        ASSERT_TRUE(os::fullpath(c.path, full)) << c.path;
        EXPECT_EQ(full, c.full) << c.path;
    }
    // A file and a missing directory are both refused, and a refused change must leave the current
    // directory as it was.
    EXPECT_FALSE(os::setcurrentdir("common\\fcdb.dbi"));
    EXPECT_FALSE(os::setcurrentdir("nowhere"));
    EXPECT_EQ(os::currentdir(), "C:\\user");
}

TEST_F(FilesTest, ExactNameWinsOverOtherCases)
{
    // Needs a file system that tells case apart, since this puts a second file beside FCDB.dbi.
    root.put("Install/Common/fcdb.DBI", "second");
    std::string host;
    ASSERT_TRUE(os::hostpath("common\\fcdb.DBI", host));
    EXPECT_EQ(host, (root.path / "Install/Common/fcdb.DBI").string());
    // Both files match without case. 'F' sorts before 'f' in byte order, so FCDB.dbi is the
    // smaller name, and the choice does not hang on the order in which the directory is listed.
    ASSERT_TRUE(os::hostpath("common\\FCDB.DBI", host));  // no exact match: the smallest name
    EXPECT_EQ(host, (root.path / "Install/Common/FCDB.dbi").string());
}

TEST_F(FilesTest, DriveMaskAndLetters)
{
    // Bit 0 stands for A, so C is bit 2, D is bit 3 and the unmapped E is bit 4.
    uint32_t mask = os::drivemask();
    EXPECT_TRUE(mask & (1u << 2));
    EXPECT_TRUE(mask & (1u << 3));
    EXPECT_FALSE(mask & (1u << 4));
    EXPECT_EQ(os::cdletter(), 'D');
    EXPECT_FALSE(os::setdrive('1', inst));
    EXPECT_EQ(os::pathkind("D:\\video"), os::PathKind::directory);
    EXPECT_TRUE(os::fileexists("d:\\video\\INTRO.mov"));
    EXPECT_FALSE(os::fileexists("d:\\video"));
}

TEST_F(FilesTest, ReadWriteSeekTruncate)
{
    // Traces one file position. Ten bytes are written, a seek to 4 leaves six to read, and a seek
    // of -3 from the end lands on 7, where the file is then cut. What is left on disk is
    // "0123456".
    int fd = os::fileopen("user\\Slot01.sav", os::FILE_READ | os::FILE_WRITE, os::Create::always);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(os::filewrite(fd, "0123456789", 10), 10);
    EXPECT_EQ(os::filesize(fd), 10);
    EXPECT_EQ(os::fileseek(fd, 4, 0), 4);
    // Zero filled, so the six bytes read below end in a null for the string comparison.
    char buffer[16] = {};
    EXPECT_EQ(os::fileread(fd, buffer, 16), 6);
    EXPECT_STREQ(buffer, "456789");
    EXPECT_EQ(os::fileseek(fd, -3, 2), 7);
    // The cut is made at the current position, which itself stays at 7.
    ASSERT_TRUE(os::fileendhere(fd));
    EXPECT_EQ(os::filesize(fd), 7);
    EXPECT_EQ(os::filetell(fd), 7);
    os::fileclose(fd);
    EXPECT_EQ(readhostfile(root.str() + "/Install/User/Slot01.sav"), "0123456");

    // Opening again under other cases reaches the same file.
    fd = os::fileopen("USER\\SLOT01.SAV", os::FILE_READ, os::Create::existing);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(os::fileread(fd, buffer, 3), 3);
    os::fileclose(fd);
    // Opening with truncate empties the file at once; nothing is written before the close.
    fd = os::fileopen("user\\slot01.sav", os::FILE_WRITE, os::Create::truncate);
    ASSERT_GE(fd, 0);
    os::fileclose(fd);
    EXPECT_EQ(readhostfile(root.str() + "/Install/User/Slot01.sav"), "");
}

TEST_F(FilesTest, OpenRefusals)
{
    // A refused open gives a negative number, and lasterror() then holds a reason other than 0.
    EXPECT_LT(os::fileopen("user\\none.sav", os::FILE_READ, os::Create::existing), 0);
    EXPECT_NE(os::lasterror(), 0);
    EXPECT_LT(os::fileopen("user\\none.sav", os::FILE_WRITE, os::Create::truncate), 0);
    EXPECT_LT(os::fileopen("common\\fcdb.dbi", os::FILE_READ, os::Create::truncate), 0);  // emptying needs write
    // The refused truncate must not have touched the contents on its way to failing.
    EXPECT_EQ(readhostfile(root.str() + "/Install/Common/FCDB.dbi"), "database");
    EXPECT_LT(os::fileopen("common", os::FILE_READ, os::Create::existing), 0);           // a directory
    EXPECT_LT(os::fileopen("nodir\\new.sav", os::FILE_WRITE, os::Create::always), 0);

    int fd = os::fileopen("common\\fcdb.dbi", os::FILE_READ, os::Create::ifmissing);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(os::filesize(fd), 8);  // opened as it is
    os::fileclose(fd);
}

TEST_F(FilesTest, MapReadsTheFile)
{
    int fd = os::fileopen("COMMON\\fcdb.dbi", os::FILE_READ, os::Create::existing);
    ASSERT_GE(fd, 0);
    // The view covers the whole file, eight bytes, and the same length is passed when it is
    // unmapped.
    void* view = os::mapfile(fd, os::filesize(fd), false);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(std::memcmp(view, "database", 8), 0);
    os::unmapfile(view, 8);
    EXPECT_EQ(os::mapfile(fd, 0, false), nullptr);  // nothing to map
    os::fileclose(fd);
}

TEST_F(FilesTest, DeleteAndMakeDirectory)
{
    EXPECT_TRUE(os::makedir("user\\Replays"));
    // Making a directory that exists under another case counts as success and must not create a
    // second one beside it.
    EXPECT_TRUE(os::makedir("USER\\REPLAYS"));  // exists already
    EXPECT_EQ(os::pathkind(("C:\\User\\Replays")), os::PathKind::directory);
    EXPECT_TRUE(std::filesystem::is_directory(root.path / "Install/User/Replays"));
    // Parents are not created along the way, and a file that already has the name is a failure.
    EXPECT_FALSE(os::makedir("no\\such\\dir"));
    EXPECT_FALSE(os::makedir("common\\fcdb.dbi"));

    EXPECT_FALSE(os::removefile("user"));  // directories are not files
    EXPECT_TRUE(os::removefile("Common\\fcdb.DBI"));
    EXPECT_FALSE(os::fileexists("common\\fcdb.dbi"));
    EXPECT_FALSE(os::removefile("common\\fcdb.dbi"));
}

TEST(Wildcards, MatchWithoutCase)
{
    struct Case {
        const char* pattern;
        const char* name;
        bool match;
    } cases[] = {
        {"*", "anything", true},
        {"*", "", true},
        {"*.big", "LAYOUTS.BIG", true},
        {"*.big", "layouts.bigger", false},
        {"slot??.sav", "SLOT01.SAV", true},
        {"slot??.sav", "SLOT1.SAV", false},
        {"*a*b*c", "xaxbxbxc", true},
        {"*a*b*c", "xaxbxbx", false},
        {"a?c", "abc", true},
        {"abc", "abd", false},
        {"", "", true},
        {"", "a", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(os::wildcardmatch(c.pattern, c.name), c.match) << c.pattern << " " << c.name;
}

TEST_F(FilesTest, FindFilesWithWildcards)
{
    root.put("Install/User/SLOT01.SAV", "1");
    root.put("Install/User/slot02.sav", "22");
    root.put("Install/User/options.sav");
    root.put("Install/User/README");
    root.dir("Install/User/Sub.dir");
    // Turns a search into a list that can be compared. Directories get a trailing slash, and a
    // refused search gives a marker so that it cannot pass for one that found nothing. Sorting
    // removes any dependence on listing order; upper case comes before lower case.
    auto names = [](const char* pattern) {
        std::vector<os::FindEntry> found;
        std::vector<std::string> out;
        if (!os::findfiles(pattern, found))
            out.push_back("<refused>");
        for (auto& f : found)
            out.push_back(f.name + (f.directory ? "/" : ""));
        std::sort(out.begin(), out.end());
        return out;
    };
    using V = std::vector<std::string>;
    EXPECT_EQ(names("user\\slot*.sav"), (V{"SLOT01.SAV", "slot02.sav"}));
    EXPECT_EQ(names("USER\\SLOT0?.SAV"), (V{"SLOT01.SAV", "slot02.sav"}));
    // "*.*" takes every name, even README, which has no dot; likewise "readme.*" below finds it.
    EXPECT_EQ(names("user\\*.*"), (V{"README", "SLOT01.SAV", "Sub.dir/", "options.sav", "slot02.sav"}));
    EXPECT_EQ(names("user\\readme.*"), (V{"README"}));
    EXPECT_EQ(names("user\\*.txt"), V{});
    EXPECT_EQ(names("nodir\\*.sav"), (V{"<refused>"}));

    std::vector<os::FindEntry> found;
    // A pattern without wildcards finds the one file of that name; its size is 2 because it holds
    // "22".
    ASSERT_TRUE(os::findfiles("user\\slot02.SAV", found));
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].size, 2);
    EXPECT_FALSE(found[0].directory);
}

TEST_F(FilesTest, DiskInfo)
{
    os::DiskInfo info{};
    ASSERT_TRUE(os::diskinfo("C:\\", info));
    EXPECT_GT(info.bytespersector, 0u);
    EXPECT_GT(info.sectorspercluster, 0u);
    EXPECT_GT(info.totalclusters, 0u);
    // A drive that is not mapped has no disk to describe.
    EXPECT_FALSE(os::diskinfo("E:\\", info));
}

}  // namespace
