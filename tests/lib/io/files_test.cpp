/*
 * Exercises the file layer from opening a name to closing its handle: reading, seeking, writing,
 * mapping, truncating, cancelling and locking. Game names are resolved against a temporary tree in
 * which C: is the install directory and D: the disc, and results are compared with the host files.
 * Handles are negative and index one shared table, which memory files use too; a failed open gives
 * handle 0. The tests also share the current directory and libreporterrors, which decides whether
 * some failures return or end the process. Cases that end the process come last and run in child
 * processes.
 */
#include "lib/core/fatal.h"
#include "lib/io/filetree.h"
#include "lib/window/window.h"

#include <atomic>
#include <chrono>
#include <cstring>
#include <future>
#include <string>
#include <thread>
#include <vector>

namespace {

using Files = FileTree;

// Reads up to length bytes from the current position and shrinks the string to what readfile
// returned, so a short read gives a short string and a failed one an empty string. The length must
// not be negative, since it is cast to size_t.
std::string readall(FileHandle handle, int32_t length)
{
    std::string data(static_cast<size_t>(length), '\0');
    data.resize(static_cast<size_t>(readfile(handle, data.data(), length)));
    return data;
}

// The host names are the spellings on disk, while the game names vary the case, the slashes and
// the drive prefix, and one passes through "..". A name without a drive is looked up from the
// current directory, which is the root of C: here.
TEST_F(Files, GameNamesOpenWhateverTheirCase)
{
    struct Case {
        const char* name;
        const char* host;
    } cases[] = {
        {"common\\FCDB.DBI", "Install/Common/FCDB.DBI"},
        {"common\\fcdb.dbi", "Install/Common/FCDB.DBI"},
        {"USER\\SLOT01.SAV", "Install/User/Slot01.sav"},
        {"fe\\pack\\layouts\\layouts.big", "Install/fe/Pack/Layouts/layouts.big"},
        {"FE/PACK/LAYOUTS/LAYOUTS.BIG", "Install/fe/Pack/Layouts/layouts.big"},
        {"C:\\user\\..\\Common\\Fcdb.Dbi", "Install/Common/FCDB.DBI"},
        {"d:\\audio\\stream.dat", "Disc/Audio/Stream.DAT"},
    };
    for (const Case& c : cases) {
        FileHandle h = 7;
        int32_t start = 9, size = 0;
        ASSERT_EQ(openhandlea(c.name, &h, &start, &size), 1) << c.name;
        EXPECT_LT(h, 0);
        EXPECT_EQ(start, 0);
        std::string expected = host(c.host);
        EXPECT_EQ(size, static_cast<int32_t>(expected.size()));
        // Asking for 10 bytes more than the size shows that the read stops at the end of the file
        // by itself.
        EXPECT_EQ(readall(h, size + 10), expected) << c.name;
        EXPECT_EQ(closehandle(h), 1);
    }
}

TEST_F(Files, DriveOfAFile)
{
    char root[PATHROOT_SIZE];
    EXPECT_EQ(getpathdrive("common\\fcdb.dbi", root), 'C');
    EXPECT_STREQ(root, "C:\\");
    EXPECT_EQ(getpathdrive("d:\\audio\\stream.dat", root), 'D');
    EXPECT_STREQ(root, "D:\\");
    // Bit 0 stands for A:, so C: and D: are bits 2 and 3: 4 + 8 = 0xC. Other drives may be
    // present, hence the mask.
    EXPECT_EQ(getdrivemask() & 0xC, 0xCu);

    FileHandle h;
    ASSERT_EQ(openfile("D:\\AUDIO\\STREAM.DAT", FILEOPEN_READ, 0, &h), 1);
    // An open file gives its drive as a number counted from A: = 0, so D: is 3, whereas
    // getpathdrive above gives the letter.
    EXPECT_EQ(getfiledrive(h), 3);
    closefile(h);
}

// A root keeps the separators as they were written and ends with one only if the path has it
// there. A path with no root comes back whole, as "relative" does.
TEST(PathRoot, RootsOfPaths)
{
    struct Case {
        const char* path;
        const char* root;
    } cases[] = {
        {"C:\\game\\common\\fcdb.dbi", "C:\\"},
        {"c:/game", "c:/"},
        {"\\\\server\\share\\dir\\file", "\\\\server\\share\\"},
        {"\\\\server\\share", "\\\\server\\share"},
        {"\\\\server", "\\\\server"},
        {"relative", "relative"},
        {"", ""},
    };
    for (const Case& c : cases) {
        char root[PATHROOT_SIZE];
        getpathroot(c.path, root);
        EXPECT_STREQ(root, c.root) << c.path;
    }
    // With no root to cut at, the whole path would be copied; it is cut to leave room for the
    // terminator, so the result is PATHROOT_SIZE - 1 characters long.
    std::string longpath(400, 'x');
    char root[PATHROOT_SIZE];
    getpathroot(longpath.c_str(), root);
    EXPECT_EQ(std::strlen(root), static_cast<size_t>(PATHROOT_SIZE - 1));
    EXPECT_EQ(ispathseparator('\\'), 1);
    EXPECT_EQ(ispathseparator('/'), 1);
    EXPECT_EQ(ispathseparator(':'), 0);
}

TEST_F(Files, SixtyFifthOpenFails)
{
    std::vector<FileHandle> handles;
    for (int i = 0; i < FILETABLE_DEFAULT; ++i) {
        FileHandle h = 0;
        ASSERT_EQ(openfile("user\\slot01.sav", FILEOPEN_READ | FILEOPEN_SHAREREAD, 0, &h), 1) << i;
        EXPECT_EQ(h, ~i);  // entry i is handle -(i + 1)
        handles.push_back(h);
    }
    FileHandle h = 5;
    EXPECT_EQ(openfile("user\\slot01.sav", FILEOPEN_READ, 0, &h), 0);
    EXPECT_EQ(h, 0);
    char area[4];
    h = 5;
    // Memory files take entries from the same table, so they fail as well once it is full.
    EXPECT_EQ(openmemoryfile(area, 4, 2, 0, &h), 0);
    EXPECT_EQ(h, 0);
    // The last argument of 0 keeps this failure quiet, so the process goes on. The size and start
    // pointers may be null.
    EXPECT_EQ(openhandlereport("user\\slot01.sav", &h, nullptr, nullptr, 0), 0);

    // Freeing entry 10 leaves exactly one free place, so the next open must get handle -11.
    closefile(handles[10]);
    ASSERT_EQ(openfile("user\\slot01.sav", FILEOPEN_READ, 0, &h), 1);
    EXPECT_EQ(h, ~10);

    // A smaller table is full sooner; shutting it closes what was open.
    ASSERT_EQ(initfiletable(2), 1);
    // Handle -1 came from the old table. Its entry exists in the new one too but is not open, so
    // nothing is read.
    EXPECT_EQ(readfile(handles[0], area, 4), 0);
    EXPECT_EQ(openfile("user\\slot01.sav", FILEOPEN_READ, 0, &h), 1);
    EXPECT_EQ(openfile("user\\slot01.sav", FILEOPEN_READ, 0, &h), 1);
    EXPECT_EQ(openfile("user\\slot01.sav", FILEOPEN_READ, 0, &h), 0);
    // Two files are still open here; shutting the table does not need them closed first.
    shutfiletable();
    EXPECT_EQ(isfiletableready(), 0);
    EXPECT_EQ(openfile("user\\slot01.sav", FILEOPEN_READ, 0, &h), 1);  // the table comes back by itself
    EXPECT_EQ(isfiletableready(), 1);
}

TEST_F(Files, BadHandlesDoNothing)
{
    FileHandle open;
    ASSERT_EQ(openfile("user\\slot01.sav", FILEOPEN_READ, 0, &open), 1);
    FileHandle closed;
    ASSERT_EQ(openfile("user\\slot01.sav", FILEOPEN_READ, 0, &closed), 1);
    closefile(closed);
    char buffer[8];
    uint32_t flags = 0;
    // The values cover zero, positive numbers, indexes beyond the table and an entry that was in
    // use but is closed. INT32_MIN is the extreme case: it cannot be negated in 32 bits, while its
    // complement is INT32_MAX, far outside the table.
    for (FileHandle h : {0, 1, 100, -65, -1000000, INT32_MIN, closed}) {
        EXPECT_EQ(readfile(h, buffer, 8), 0) << h;
        EXPECT_EQ(writefile(h, buffer, 8), 0) << h;
        EXPECT_EQ(seekfile(h, 2), 0) << h;
        EXPECT_EQ(tellfile(h), 0) << h;
        EXPECT_EQ(getfileinfo(h, &flags, nullptr, nullptr), 0) << h;
        EXPECT_EQ(closefile(h), 0) << h;
        EXPECT_EQ(truncatefile(h, 0), 0) << h;
        EXPECT_EQ(cancelfileread(h), 0) << h;
        EXPECT_EQ(lockfile(h), 0) << h;
        EXPECT_EQ(getfileview(h), nullptr) << h;
    }
    // The good handle still reads all of "saved" from the start, so none of the bad calls moved or
    // closed it.
    EXPECT_EQ(readfile(open, buffer, 8), 5);
}

// The steps run in order on one handle, each seeking first, so none depends on where the one
// before ended. Seeks are clamped to 0 and the size, and reads to what remains.
TEST_F(Files, ReadAndSeekClampAtTheEnds)
{
    FileHandle h;
    int32_t size;
    ASSERT_EQ(openhandlea("common\\fcdb.dbi", &h, nullptr, &size), 1);
    ASSERT_EQ(size, 50000);
    std::string all = host("Install/Common/FCDB.DBI");
    struct Step {
        int32_t seek;       // where to seek
        int32_t reached;    // where seekhandle says it went
        int32_t length;     // bytes asked for
        int32_t got;        // bytes read
    } steps[] = {
        {100, 100, 50, 50},
        {-5, 0, 10, 10},
        {49990, 49990, 100, 10},       // more than remains
        {60000, 50000, 10, 0},         // past the end
        {0, 0, 50000, 50000},          // several blocks at once
        {16380, 16380, 20000, 20000},  // across block borders
    };
    for (const Step& s : steps) {
        EXPECT_EQ(seekhandle(h, s.seek), s.reached) << s.seek;
        std::string data(static_cast<size_t>(s.length), '\0');
        ASSERT_EQ(readhandle(h, data.data(), s.length), s.got) << s.seek;
        EXPECT_EQ(data.substr(0, static_cast<size_t>(s.got)), all.substr(static_cast<size_t>(s.reached), static_cast<size_t>(s.got)));
        // The position moves by the bytes read, not the bytes asked: 49990 + 10 gives 50000
        // although 100 were wanted.
        EXPECT_EQ(tellfile(h), std::min(s.reached + s.got, size));
    }
    EXPECT_EQ(readhandle(h, all.data(), 0), 0);
    EXPECT_EQ(readhandle(h, all.data(), -4), 0);
    closehandle(h);

    ASSERT_EQ(openhandlea("empty.dat", &h, nullptr, &size), 1);  // a file of 0 bytes opens
    EXPECT_EQ(size, 0);
    char byte;
    EXPECT_EQ(readhandle(h, &byte, 1), 0);
    closehandle(h);
}

TEST_F(Files, BlockSizeIsWholeSectors)
{
    os::DiskInfo disk{};
    ASSERT_TRUE(os::diskinfo("C:\\", disk));
    uint32_t sector = disk.bytespersector;
    // A wanted block size is rounded up to whole sectors, and 0 picks the default. With sectors of
    // 512 bytes, 513 would give 1024 and 5 * 512 - 3 = 2557 would give 2560.
    struct Case {
        uint32_t wanted, got;
    } cases[] = {{0, FILEBLOCK_DEFAULT}, {1, sector}, {sector, sector}, {sector + 1, 2 * sector}, {5 * sector - 3, 5 * sector}};
    for (const Case& c : cases) {
        FileHandle h;
        ASSERT_EQ(openfile("common\\fcdb.dbi", FILEOPEN_READ, c.wanted, &h), 1);
        uint32_t block = 0, flags = 0;
        int32_t size = 0;
        ASSERT_EQ(getfileinfo(h, &flags, &block, &size), 1);
        EXPECT_EQ(block, c.got) << c.wanted;
        EXPECT_EQ(flags, FILEOPEN_READ);
        EXPECT_EQ(size, 50000);
        // Small blocks still move the whole request.
        EXPECT_EQ(readall(h, 50000), host("Install/Common/FCDB.DBI"));
        closefile(h);
    }
}

TEST_F(Files, MappedOpens)
{
    FileHandle h;
    int32_t size;
    const uint8_t* view = static_cast<const uint8_t*>(openmaphandlea("COMMON\\FCDB.DBI", &h, nullptr, &size));
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(size, 50000);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(view), 50000), host("Install/Common/FCDB.DBI"));
    uint32_t flags;
    getfileinfo(h, &flags, nullptr, nullptr);
    // The mapping open adds shared reading and the map flag by itself; the flag stays set only
    // while a view exists, as the fallback below shows.
    EXPECT_EQ(flags, FILEOPEN_READ | FILEOPEN_SHAREREAD | FILEOPEN_MAP);
    // Only 1000 bytes remain after 49000, so asking for 4000 returns those and leaves the position
    // at 50000. Reads through a mapped handle follow the same rules as ordinary ones.
    seekfile(h, 49000);
    EXPECT_EQ(readall(h, 4000), host("Install/Common/FCDB.DBI").substr(49000));
    EXPECT_EQ(tellfile(h), 50000);
    closehandle(h);

    // When mapping fails the handle stays open and reads through the system.
    os::failnextmaps(1);
    view = static_cast<const uint8_t*>(openmaphandlea("common\\fcdb.dbi", &h, nullptr, &size));
    EXPECT_EQ(view, nullptr);
    // A null view alone does not mean that the open failed. The caller has to look at the handle,
    // and must close it if it is not 0.
    ASSERT_NE(h, 0);
    EXPECT_EQ(size, 50000);
    getfileinfo(h, &flags, nullptr, nullptr);
    EXPECT_EQ(flags, FILEOPEN_READ | FILEOPEN_SHAREREAD);
    EXPECT_EQ(readall(h, 60000), host("Install/Common/FCDB.DBI"));
    closehandle(h);

    // A file of 0 bytes has nothing to map: the same fallback.
    EXPECT_EQ(openmaphandlea("empty.dat", &h, nullptr, &size), nullptr);
    EXPECT_NE(h, 0);
    closehandle(h);
}

TEST_F(Files, WriteThroughReadOnlyViewIsRefused)
{
    FileHandle h;
    uint8_t* view = static_cast<uint8_t*>(openmaphandlea("user\\slot01.sav", &h, nullptr, nullptr));
    ASSERT_NE(view, nullptr);
    // The view was opened for reading only, so the write must be turned down before it touches the
    // memory.
    EXPECT_EQ(writehandle(h, "XXXXX", 5), 0);
    EXPECT_EQ(std::memcmp(view, "saved", 5), 0);
    closehandle(h);
    EXPECT_EQ(host("Install/User/Slot01.sav"), "saved");

    // Mapped with write access, writes go into the view and stop at its end.
    ASSERT_EQ(openfile("user\\slot01.sav", FILEOPEN_READ | FILEOPEN_WRITE | FILEOPEN_MAP, 0, &h), 1);
    ASSERT_NE(getfileview(h), nullptr);
    seekfile(h, 3);
    // Position 3 of a 5-byte file leaves room for 2 bytes, so "VE" is stored and the other 4 are
    // dropped: "saved" becomes "savVE". A mapped file does not grow.
    EXPECT_EQ(writefile(h, "VEDXYZ", 6), 2);
    closefile(h);
    EXPECT_EQ(host("Install/User/Slot01.sav"), "savVE");
}

TEST_F(Files, MemoryFilesStopAtTheirEnd)
{
    std::string area = patternbytes(100);
    FileHandle h;
    ASSERT_EQ(openmemoryfile(area.data(), 100, 2, 0, &h), 1);
    // The view is the caller's own memory and not a copy, so the area has to outlive the handle
    // and writes show up in it directly.
    EXPECT_EQ(getfileview(h), area.data());
    EXPECT_EQ(getfiledrive(h), 2);
    uint32_t flags, block;
    int32_t size;
    getfileinfo(h, &flags, &block, &size);
    // FILEOPEN_WRITE is not among the flags, yet the write below is accepted: a memory file is
    // writable without it.
    EXPECT_EQ(flags, FILEOPEN_MAP);
    EXPECT_EQ(block, FILEBLOCK_DEFAULT);
    EXPECT_EQ(size, 100);
    EXPECT_EQ(readall(h, 200), patternbytes(100));
    seekfile(h, 90);
    // From position 90 only 10 of the 16 bytes fit into the 100-byte area.
    EXPECT_EQ(writefile(h, "0123456789ABCDEF", 16), 10);
    EXPECT_EQ(area.substr(90), "0123456789");
    EXPECT_EQ(tellfile(h), 100);
    EXPECT_EQ(truncatefile(h, 0), 0);  // only ordinary files
    closefile(h);

    // A null area or a negative length is refused, and the handle is set to 0.
    EXPECT_EQ(openmemoryfile(nullptr, 10, 2, 0, &h), 0);
    EXPECT_EQ(openmemoryfile(area.data(), -1, 2, 0, &h), 0);
    EXPECT_EQ(h, 0);
}

TEST_F(Files, WritesGrowOrdinaryFiles)
{
    FileHandle h;
    int32_t start = 5, size = 5;
    ASSERT_EQ(openhandlew("user\\Slot02.SAV", &h, &start, &size), 1);
    EXPECT_EQ(size, 0);
    EXPECT_EQ(writehandle(h, "0123456789", 10), 10);
    EXPECT_EQ(seekhandle(h, 5), 5);
    // Writing 10 bytes at position 5 overwrites 5 and adds 5, so the size becomes 15 and not 20.
    // The 70000 bytes that follow bring it to 70015.
    EXPECT_EQ(writehandle(h, "abcdefghij", 10), 10);
    getfileinfo(h, nullptr, nullptr, &size);
    EXPECT_EQ(size, 15);
    std::string big = patternbytes(70000);
    EXPECT_EQ(writehandle(h, big.data(), 70000), 70000);  // several blocks
    getfileinfo(h, nullptr, nullptr, &size);
    EXPECT_EQ(size, 70015);
    closehandle(h);
    EXPECT_EQ(host("Install/User/Slot02.SAV"), "01234abcdefghij" + big);  // the new name keeps its case

    // openhandlew empties an existing file.
    ASSERT_EQ(openhandlew("USER\\SLOT02.SAV", &h, nullptr, &size), 1);
    EXPECT_EQ(size, 0);
    closehandle(h);
    EXPECT_EQ(host("Install/User/Slot02.SAV"), "");
    // The file is created when it is missing, but its directory is not.
    EXPECT_EQ(openhandlew("nodir\\x.sav", &h, nullptr, nullptr), 0);
    EXPECT_EQ(h, 0);
}

// FILEOPEN_CREATE needs the file to be missing, FILEOPEN_EMPTY needs it to exist, and with neither
// flag a missing file is not made. Each failed open must leave the tree as it was, because the
// later steps rely on new.sav being absent until the successful create.
TEST_F(Files, CreationFlags)
{
    FileHandle h;
    const uint32_t rw = FILEOPEN_READ | FILEOPEN_WRITE;
    EXPECT_EQ(openfile("user\\slot01.sav", rw | FILEOPEN_CREATE, 0, &h), 0);  // exists already
    EXPECT_EQ(openfile("user\\new.sav", rw | FILEOPEN_EMPTY, 0, &h), 0);      // missing
    EXPECT_EQ(openfile("user\\new.sav", rw, 0, &h), 0);
    ASSERT_EQ(openfile("user\\new.sav", rw | FILEOPEN_CREATE, 0, &h), 1);
    closefile(h);
    ASSERT_EQ(openfile("user\\slot01.sav", rw | FILEOPEN_EMPTY, 0, &h), 1);
    closefile(h);
    EXPECT_EQ(host("Install/User/Slot01.sav"), "");
    EXPECT_EQ(deletefile("USER\\NEW.SAV"), 1);
    EXPECT_EQ(deletefile("USER\\NEW.SAV"), 0);
}

TEST_F(Files, TruncateKeepsTheSizeWithTheFile)
{
    root.put("Install/User/trunc.dat", patternbytes(100));
    FileHandle h;
    ASSERT_EQ(openfile("user\\trunc.dat", FILEOPEN_READ | FILEOPEN_WRITE, 0, &h), 1);
    ASSERT_EQ(seekfile(h, 40), 1);
    // The file is cut at the current position, 40; the second argument, 10, is where the position
    // goes afterwards. The next read therefore gets bytes 10 to 39, which are 30 bytes.
    EXPECT_EQ(truncatefile(h, 10), 1);
    int32_t size;
    getfileinfo(h, nullptr, nullptr, &size);
    EXPECT_EQ(size, 40);
    EXPECT_EQ(tellfile(h), 10);
    EXPECT_EQ(readall(h, 100), patternbytes(30, 10));
    // The clamp uses the new size of 40, so the size kept with the handle has to follow the
    // truncation.
    EXPECT_EQ(seekhandle(h, 90), 40);
    closefile(h);
    EXPECT_EQ(host("Install/User/trunc.dat"), patternbytes(40));
}

TEST_F(Files, CancelStopsARunningReadAfterItsBlock)
{
    // A memory file of one-byte blocks reads slowly enough to be caught.
    std::string area = patternbytes(1 << 20);
    FileHandle h;
    // The block size of 1 turns the read into 1048576 steps, and a cancel takes effect between
    // steps.
    ASSERT_EQ(openmemoryfile(area.data(), static_cast<int32_t>(area.size()), 2, 1, &h), 1);
    EXPECT_EQ(cancelfileread(h), 0);  // nothing running
    std::string dest(area.size(), '\0');
    // The canceller is spinning before the read starts; on a loaded machine it
    // may still miss a whole read, so a read that ran to its end is tried again
    // from the start (a bounded number of times).
    int32_t got = static_cast<int32_t>(area.size());
    for (int attempt = 0; attempt < 50 && got == static_cast<int32_t>(area.size()); attempt++) {
        ASSERT_EQ(seekfile(h, 0), 1);
        std::atomic<bool> stop{false}, spinning{false};
        std::thread canceller([&] {
            spinning = true;
            // cancelfileread returns 0 while no read is running, so the thread keeps trying until
            // it catches one or is told to stop.
            while (!stop && !cancelfileread(h)) {
            }
        });
        while (!spinning)
            std::this_thread::yield();
        got = readfile(h, dest.data(), static_cast<int32_t>(area.size()));
        // A read that finished uncancelled would leave the thread spinning for good, so stop is
        // set before the join. The join has to come before the two flags go out of scope.
        stop = true;
        canceller.join();
    }
    EXPECT_LT(got, static_cast<int32_t>(area.size()));
    EXPECT_EQ(dest.substr(0, static_cast<size_t>(got)), area.substr(0, static_cast<size_t>(got)));
    // The position counts only the bytes delivered, so nothing is skipped or read twice after a
    // cancel.
    EXPECT_EQ(tellfile(h), got);
    // The next read carries on where the cancelled one stopped.
    EXPECT_EQ(readfile(h, dest.data(), 4), 4);
    EXPECT_EQ(dest.substr(0, 4), area.substr(static_cast<size_t>(got), 4));
    closefile(h);
}

TEST_F(Files, OneDriveIsSerialisedTwoDrivesAreNot)
{
    FileHandle c1, c2, d1;
    ASSERT_EQ(openfile("common\\fcdb.dbi", FILEOPEN_READ, 0, &c1), 1);
    ASSERT_EQ(openfile("user\\slot01.sav", FILEOPEN_READ, 0, &c2), 1);
    ASSERT_EQ(openfile("D:\\audio\\stream.dat", FILEOPEN_READ, 0, &d1), 1);
    auto readin = [](FileHandle h) {
        // The launch policy forces a real thread. A deferred task would report neither ready nor
        // timeout, and would run on the thread that holds the lock.
        return std::async(std::launch::async, [h] {
            char buffer[64];
            return readfile(h, buffer, sizeof buffer);
        });
    };
    // The lock is taken through one file but covers its whole drive: c2 is another file on C: and
    // must wait, while d1 on D: must not.
    ASSERT_EQ(lockfile(c1), 1);  // as the asynchronous reader does over its sequence
    auto other = readin(d1);
    ASSERT_EQ(other.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    EXPECT_EQ(other.get(), 64);
    auto same = readin(c2);
    // The read must still be waiting after 200 milliseconds. The unlock has to come before get(),
    // which would otherwise wait for a read that cannot start.
    EXPECT_EQ(same.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout);
    ASSERT_EQ(unlockfile(c1), 1);
    EXPECT_EQ(same.get(), 5);
    closefile(c1);
    closefile(c2);
    closefile(d1);
}

TEST_F(Files, PathOnNoDriveTakesTheFixedLock)
{
    // The current directory on a drive that has since gone: no root matches.
    ASSERT_TRUE(os::setcurrentdir("D:\\audio"));
    os::setcddir('D', "");
    char root[PATHROOT_SIZE];
    // A result of 0 means that no drive was found, and a network path gives the same.
    EXPECT_EQ(getpathdrive("stream.dat", root), 0);
    EXPECT_EQ(getpathdrive("\\\\server\\share\\file", root), 0);
    FileHandle h = 3;
    EXPECT_EQ(openfile("stream.dat", FILEOPEN_READ, 0, &h), 0);
    EXPECT_EQ(h, 0);

    std::string area = "memory";
    // One number is below the range, FILE_DRIVES is the first above it, and 200 lies well beyond.
    // All are accepted and stored as FILE_NODRIVE, so the file can still be read.
    for (int drive : {-65, FILE_DRIVES, 200}) {
        ASSERT_EQ(openmemoryfile(area.data(), 6, drive, 0, &h), 1) << drive;
        EXPECT_EQ(getfiledrive(h), FILE_NODRIVE);
        EXPECT_EQ(readall(h, 6), "memory");
        closefile(h);
    }
}

TEST_F(Files, CurrentDirectory)
{
    char buffer[DIRECTORY_SIZE];
    ASSERT_EQ(getdirectory(buffer), 1);
    EXPECT_STREQ(buffer, "C:\\");
    ASSERT_EQ(setdirectory("User"), 1);
    ASSERT_EQ(getdirectory(buffer), 1);
    EXPECT_STREQ(buffer, "C:\\User");
    FileHandle h;
    EXPECT_EQ(openfile("slot01.sav", FILEOPEN_READ, 0, &h), 1);  // relative to it
    closefile(h);
    EXPECT_GT(getdiskfree("C:\\"), 0u);
    // A drive that does not exist has 0 bytes free and causes no report.
    EXPECT_EQ(getdiskfree("Q:\\"), 0u);
}

// ---- fatal reports, each in a child process --------------------------------

struct FilesDeath : FileTree {
    void SetUp() override
    {
        // In this style the child starts the test program again and runs the test from its
        // beginning, so the lines before EXPECT_EXIT are carried out there as well. The style
        // suits tests that also start threads.
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        FileTree::SetUp();
    }
};

TEST_F(FilesDeath, OpenFailuresReportWhileReportsAreOn)
{
    FileHandle h = 4;
    int32_t size = 4;
    libreporterrors = 0;
    EXPECT_EQ(openhandlea("common\\nothing.dat", &h, nullptr, &size), 0);
    EXPECT_EQ(h, 0);
    EXPECT_EQ(size, 0);
    EXPECT_EQ(openmaphandlea("common\\nothing.dat", &h, nullptr, &size), nullptr);
    libreporterrors = 1;
    // The last argument of 0 overrides libreporterrors for this one call, and the check below
    // shows that the setting is back at 1 afterwards.
    EXPECT_EQ(openhandlereport("common\\nothing.dat", &h, nullptr, &size, 0), 0);
    EXPECT_EQ(libreporterrors, 1);
    EXPECT_EQ(openhandlew("nodir\\x.sav", &h, nullptr, nullptr), 0);  // never reports

    // This depends on libreporterrors having been set to 1 above. In the pattern, four backslashes
    // stand for a single one in the report: C++ halves them and the regular expression halves them
    // again.
    EXPECT_EXIT((reporttostderr(), openhandlea("common\\nothing.dat", &h, nullptr, nullptr)),
                ::testing::ExitedWithCode(FATAL_EXITSTATUS),
                "openhandlea - OPEN FAILED ON `common\\\\nothing.dat`\nFILE win\\\\fileio LINE [0-9]+\n");
    EXPECT_EXIT((reporttostderr(), openmaphandlea("common\\nothing.dat", &h, nullptr, nullptr)),
                ::testing::ExitedWithCode(FATAL_EXITSTATUS), "openmaphandlea -- FAILED TO OPEN FILE `common\\\\nothing.dat`\n");
}

TEST_F(FilesDeath, DirectoryFailuresAlwaysReport)
{
    libreporterrors = 0;
    EXPECT_EXIT((reporttostderr(), setdirectory("nowhere")), ::testing::ExitedWithCode(FATAL_EXITSTATUS),
                "setdirectory - FAILED ON 'nowhere'\n");
    // A current directory longer than the buffer: the length is printed.
    std::string deep;
    // Five names of 120 characters with 4 separators make 604, and "C:\" in front makes 607, the
    // length the report prints. The directories are made one level at a time, each inside the one
    // before.
    for (int i = 0; i < 5; ++i) {
        deep += (i ? "\\" : "") + std::string(120, static_cast<char>('a' + i));
        ASSERT_TRUE(os::makedir(deep.c_str()));
    }
    ASSERT_TRUE(os::setcurrentdir(deep.c_str()));
    char buffer[DIRECTORY_SIZE];
    EXPECT_EXIT((reporttostderr(), getdirectory(buffer)), ::testing::ExitedWithCode(FATAL_EXITSTATUS),
                "getdirectory - FAILED TO FETCH, OR WAS TOO LONG \\(607 CHAR\\)\\.\n");
}

TEST_F(FilesDeath, NoCallsWhileTheSurfaceIsLocked)
{
    FileHandle h;
    ASSERT_EQ(openhandlea("user\\slot01.sav", &h, nullptr, nullptr), 1);
    char buffer[8];
    // Other threads may go on.
    setsurfacelocked(1);
    // The mark holds only for the thread that set it, so the worker reads all 5 bytes while this
    // thread has the surface locked.
    auto worker = std::async(std::launch::async, [&] { return readhandle(h, buffer, 8); });
    EXPECT_EQ(worker.get(), 5);
    setsurfacelocked(0);
    // The surface is locked in the child only. Here it stays unlocked, which is why the check
    // below returns 1 and the handle can be closed.
    EXPECT_EXIT((reporttostderr(), setsurfacelocked(1), readhandle(h, buffer, 8)), ::testing::ExitedWithCode(FATAL_EXITSTATUS),
                "readhandle - DO NOT CALL WITH SURFACE LOCKED\n");
    EXPECT_EQ(checksurfacecall("readhandle"), 1);
    closehandle(h);
}

}  // namespace
