/*
 * Exercises whole-file loads and saves, size queries, removal, directory search and shape files
 * against a temporary install tree, plus the top-up requests a load makes to a stream player. The
 * fixture adds a memory arena and a recording player to the file tree. Once startstream has
 * installed playertopup and started the timer, a load calls it with a time in milliseconds; the
 * callback logs that through the global player pointer and either signals at once or leaves the
 * signal to the test. Failure reports end the process, so they are checked in death tests that
 * build their own tree.
 */
#include "lib/io/loadfile.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <cstring>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "lib/core/memory.h"
#include "lib/io/pack.h"
#include "lib/io/packwrite.h"
#include "lib/core/systask.h"
#include "lib/reportcases.h"
#include "lib/io/filetree.h"
#include "lib/core/timer.h"
#include "lib/window/window.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Takes the length from the block itself, so a comparison also fails when the block has the right
// bytes but the wrong size. Zero bytes inside the data are kept.
std::string blocktext(const void* block)
{
    return std::string(static_cast<const char*>(block), getmemsize(block));
}

// A shape bank as far as the loader looks at it: the signature, then data.
std::string shapebytes(const char* signature, size_t length)
{
    // Copies exactly four characters, so the signature must have at least four. The result is
    // length + 4 bytes long.
    return std::string(signature, 4) + patternbytes(length, 40);
}

std::string lzpacked(const std::string& data)
{
    // The first call has no output buffer and only measures. The second writes into a string of
    // that size and must report the same length.
    const uint32_t length = lzpack(data.data(), uint32_t(data.size()), nullptr, 0);
    std::string out(length, '\0');
    EXPECT_EQ(lzpack(data.data(), uint32_t(data.size()), out.data(), 1), length);
    return out;
}

std::string packedwith(uint8_t code, const std::string& data)
{
    // The code picks the packing format; the shape test uses 0x46 and 0x31.
    Bytes out;
    EXPECT_TRUE(packblock(code, data.data(), uint32_t(data.size()), out));
    return std::string(out.begin(), out.end());
}

// What the stream player saw, and how it answers.
struct Player {
    // Guards asked, which the callback may extend on a reader thread while the test thread copies
    // it.
    std::mutex lock;
    std::vector<uint32_t> asked;
    // Atomic because tests spin on it without taking the lock.
    std::atomic<int> calls{0};
    // When false, the callback only records the request and the load stays waiting until something
    // else calls signaltopupdone or the player is removed.
    std::atomic<bool> answerat_once{true};
};
// The callback is a plain function with no context argument, so it finds the current fixture's
// Player here. Valid only between SetUp and TearDown.
Player* player;

void playertopup(uint32_t milliseconds)
{
    {
        std::lock_guard<std::mutex> hold(player->lock);
        player->asked.push_back(milliseconds);
    }
    // Counted after the time is stored, so a test that sees the new count also finds the entry in
    // asked.
    player->calls++;
    if (player->answerat_once)
        signaltopupdone();
}

struct LoadFile : FileTree {
    Player thisplayer;
    void SetUp() override
    {
        FileTree::SetUp();
        ASSERT_EQ(initmemory(STARTUP_ARENA_SIZE), 1);
        player = &thisplayer;
    }
    void TearDown() override
    {
        // The callback goes first: it dereferences player, which is cleared further down.
        settopupstreamfunc(nullptr);
        shuttimer();
        setshapeloader(nullptr);
        // A surface left locked would turn a later main-thread wait into the fatal report that
        // ReportTexts checks.
        setsurfacelocked(0);
        findfile(nullptr);
        player = nullptr;
        FileTree::TearDown();
    }
    // Installs the player the way a playing stream does, with the timer running.
    void startstream(bool answeratonce)
    {
        // The answering mode is set before the callback can run. The timer is needed too, since no
        // request is made while it is stopped.
        thisplayer.answerat_once = answeratonce;
        settopupstreamfunc(playertopup);
        inittimer(100);
    }
    std::vector<uint32_t> asked()
    {
        // Returns a copy made under the lock, so the caller can compare it without holding
        // anything.
        std::lock_guard<std::mutex> hold(thisplayer.lock);
        return thisplayer.asked;
    }
};

// ---- whole files ----

TEST_F(LoadFile, WholeFilesLoadIntoBlocksNamedAfterThem)
{
    // The names differ from the host files in case and separators, and cover a relative path, the
    // C: drive for the install tree and D: for the disc.
    struct Case {
        const char* name;
        const char* host;
    } cases[] = {
        {"common\\fcdb.dbi", "Install/Common/FCDB.DBI"},
        {"C:\\FE\\PACK\\LAYOUTS\\LAYOUTS.BIG", "Install/fe/Pack/Layouts/layouts.big"},
        {"d:\\audio\\stream.dat", "Disc/Audio/Stream.DAT"},
    };
    for (const Case& c : cases) {
        void* block = loadfile(c.name, 0);
        ASSERT_NE(block, nullptr) << c.name;
        EXPECT_EQ(blocktext(block), host(c.host)) << c.name;
        // The block keeps the name exactly as the caller spelled it, not the host path.
        EXPECT_STREQ(getmemname(block), c.name);
        const char* file = nullptr;
        int line = 0;
        // The allocation is attributed to the loader rather than its caller. The line number is
        // fetched but not compared.
        ASSERT_EQ(getmemsite(block, &file, &line), 1);
        EXPECT_STREQ(file, "cmn\\loadfile");
        freememadr(block);
    }
}

// With a table of two entries, one leaked handle shows at once.
TEST_F(LoadFile, FilesThatDoNotLoadLeaveNoHandleOpen)
{
    ASSERT_EQ(initfiletable(2), 1);
    std::vector<char> buffer(100000);
    for (int round = 0; round < 5; ++round) {
        EXPECT_EQ(loadfilequiet("empty.dat", 0), nullptr);
        EXPECT_EQ(loadfilequiet("common\\missing.dbi", 0), nullptr);
        EXPECT_EQ(loadfileadrquiet("empty.dat", buffer.data(), int32_t(buffer.size())), nullptr);
        EXPECT_EQ(loadfileadrquiet("missing", buffer.data(), int32_t(buffer.size())), nullptr);
        // One byte short of the 50000 in the file. The refusal gives null without a fatal report,
        // even from the variant that is not quiet.
        EXPECT_EQ(loadfileadr("common\\fcdb.dbi", buffer.data(), 49999), nullptr);
    }
    void* block = loadfile("common\\fcdb.dbi", 0);
    ASSERT_NE(block, nullptr);
    freememadr(block);
    // Three calls against two table entries, so the query must give back its handle as well.
    EXPECT_EQ(fileexists("user\\slot01.sav"), 1);
    EXPECT_EQ(fileexists("user\\slot01.sav"), 1);
    EXPECT_EQ(fileexists("user\\slot01.sav"), 1);
}

TEST_F(LoadFile, OutOfMemoryGivesNullAndFreesTheHandle)
{
    ASSERT_EQ(initfiletable(2), 1);
    std::vector<uint8_t> area(80000);
    // 80000 bytes hold one 50000-byte block but not two. Passing 5 as the flags of loadfile
    // allocates from this class.
    ASSERT_NE(creatememclass(5, "SMALL", area.data(), uint32_t(area.size()), 8, 8, 0, 0, 0, 0, 0), 0u);
    void* first = loadfile("common\\fcdb.dbi", 5);
    ASSERT_NE(first, nullptr);
    for (int round = 0; round < 4; ++round)
        EXPECT_EQ(loadfile("common\\fcdb.dbi", 5), nullptr);
    // With the first block gone the same load must work again, which shows that the four failures
    // used up neither memory nor table entries.
    freememadr(first);
    void* again = loadfile("common\\fcdb.dbi", 5);
    EXPECT_NE(again, nullptr);
    freememadr(again);
    // The class is deleted while area, the memory it was given, still exists.
    deletememclass(5);
}

// The destination is exactly as large as the capacity given, so a write past
// it shows under AddressSanitizer.
TEST_F(LoadFile, LoadIntoABufferStaysWithinItsCapacity)
{
    const std::string expected = host("Install/Common/FCDB.DBI");
    const int32_t size = int32_t(expected.size());
    struct Case {
        int32_t capacity;
        bool loads;
    } cases[] = {{size, true}, {size + 1000, true}, {size - 1, false}, {1, false}, {0, false}};
    for (const Case& c : cases) {
        // A capacity of 0 still gets one byte, so data() is a real address and the '#' check has
        // something to look at.
        std::vector<char> buffer(size_t(c.capacity) + (c.capacity == 0 ? 1 : 0), '#');
        void* result = loadfileadr("common\\fcdb.dbi", buffer.data(), c.capacity);
        if (c.loads) {
            EXPECT_EQ(result, buffer.data()) << c.capacity;
            EXPECT_EQ(std::string(buffer.data(), expected.size()), expected);
        } else {
            EXPECT_EQ(result, nullptr) << c.capacity;
            // A refused load must not leave a partial read: even with room for 49999 bytes, none
            // may change.
            EXPECT_EQ(std::count(buffer.begin(), buffer.end(), '#'), std::ptrdiff_t(buffer.size()));
        }
    }
}

TEST_F(LoadFile, SavedFilesLoadBack)
{
    const std::string data = patternbytes(70001, 9);
    EXPECT_EQ(savefileadr("user\\new.sav", data.data(), int32_t(data.size())), 70001);
    // Read back through the host file system, so a matching mistake in the library's own load and
    // save cannot hide.
    EXPECT_EQ(host("Install/User/new.sav"), data);
    // Saving again empties the file first.
    EXPECT_EQ(savefileadr("USER\\NEW.SAV", "short", 5), 5);
    void* block = loadfile("user\\new.sav", 0);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(blocktext(block), "short");
    freememadr(block);

    // Saving zero bytes returns 0, the same value as the failed open on the next line, so callers
    // cannot tell the two apart by the result.
    EXPECT_EQ(savefileadrquiet("user\\none.sav", data.data(), 0), 0);
    EXPECT_EQ(savefileadrquiet("nodir\\x.sav", data.data(), 10), 0);
    EXPECT_EQ(fileexists("nodir\\x.sav"), 0);
}

// A device that refuses every byte: the save is a failure, not a success.
TEST_F(LoadFile, FailedWritesAreFailures)
{
    if (!std::filesystem::exists("/dev/full"))
        GTEST_SKIP() << "no /dev/full";
    // Mapping F: to /dev makes F:\full reach the full device. The fixture's TearDown does not
    // reset F:, so the test does it below.
    ASSERT_TRUE(os::setdrive('F', "/dev"));
    const std::string data = patternbytes(100);
    EXPECT_EQ(savefileadrquiet("F:\\full", data.data(), int32_t(data.size())), 0);
    os::setdrive('F', "");
}

TEST_F(LoadFile, QueriesAndRemoval)
{
    EXPECT_EQ(fileexists("COMMON\\FCDB.DBI"), 1);
    // A directory does not count as an existing file.
    EXPECT_EQ(fileexists("common"), 0);
    EXPECT_EQ(fileexists("common\\none.dbi"), 0);
    EXPECT_EQ(getfilesize("common\\fcdb.dbi"), 50000);
    EXPECT_EQ(getfilesizequiet("d:\\audio\\stream.dat"), 40960);
    // An empty file and an absent one both give 0; only fileexists separates them.
    EXPECT_EQ(getfilesizequiet("empty.dat"), 0);
    EXPECT_EQ(getfilesizequiet("none.dat"), 0);

    // Here 0 means success and -1 failure, unlike fileexists, where 1 means yes.
    EXPECT_EQ(removefile("user\\slot01.sav"), 0);
    EXPECT_EQ(fileexists("user\\slot01.sav"), 0);
    EXPECT_EQ(removefile("user\\slot01.sav"), -1);
}

// ---- the directory search ----

std::set<std::string> allfound(const char* pattern)
{
    // A set, because the host's directory order is not fixed. It copies each name before the next
    // call, but would also merge a name returned twice.
    std::set<std::string> names;
    for (const char* n = findfile(pattern); n; n = findnextfile())
        names.insert(n);
    return names;
}

TEST_F(LoadFile, SearchGivesFullNamesOfFilesOnly)
{
    root.put("Install/Teams/Alpha.DAT", "a");
    root.put("Install/Teams/beta.dat", "b");
    root.put("Install/Teams/notes.txt", "c");
    root.put("Install/Teams/Cups.dat/inner.dat", "d");  // a directory that matches
    struct Case {
        const char* pattern;
        // Each result is the pattern's text up to its last separator, as typed, followed by the
        // name as the host spells it: C:\TEAMS\*.* gives C:\TEAMS\Alpha.DAT, and teams/b* keeps
        // its forward slash.
        std::set<std::string> names;
    } cases[] = {
        {"teams\\*.dat", {"teams\\Alpha.DAT", "teams\\beta.dat"}},
        {"C:\\TEAMS\\*.*", {"C:\\TEAMS\\Alpha.DAT", "C:\\TEAMS\\beta.dat", "C:\\TEAMS\\notes.txt"}},
        {"teams/b*", {"teams/beta.dat"}},
        {"teams\\*.sav", {}},
        {"nodir\\*.*", {}},
        {"user\\*.sav", {"user\\Slot01.sav"}},
        {"\\*.dat", {"Empty.dat"}},  // a separator in the first place is no prefix
    };
    for (const Case& c : cases)
        EXPECT_EQ(allfound(c.pattern), c.names) << c.pattern;
    EXPECT_EQ(findnextfile(), nullptr);

    // A new search ends the running one.
    ASSERT_NE(findfile("teams\\*.dat"), nullptr);
    // Only notes.txt matches this pattern, so any name from the next call would be left over from
    // the first search.
    ASSERT_NE(findfile("teams\\*.txt"), nullptr);
    EXPECT_EQ(findnextfile(), nullptr);
}

TEST_F(LoadFile, SearchSkipsNamesTooLongForItsBuffer)
{
    const std::string dir(120, 'd');
    // Directory, separator and name come to exactly FINDNAME_SIZE characters: 120 + 1 +
    // (FINDNAME_SIZE - 121). One character more and the name is passed over, while the search
    // still returns the others.
    const std::string fits(FINDNAME_SIZE - int(dir.size()) - 1, 'f');
    const std::string toolong(fits.size() + 1, 'g');
    root.put("Install/" + dir + "/" + fits, "1");
    root.put("Install/" + dir + "/" + toolong, "2");
    root.put("Install/" + dir + "/short", "3");
    const std::string pattern = dir + "\\*";
    EXPECT_EQ(allfound(pattern.c_str()), (std::set<std::string>{dir + "\\" + fits, dir + "\\short"}));

    // This pattern is exactly FINDPATTERN_SIZE characters long and the next is one longer. Both
    // must give null.
    const std::string longpattern = std::string(FINDPATTERN_SIZE - 1, 'x') + "*";
    EXPECT_EQ(findfile(longpattern.c_str()), nullptr);
    const std::string overlong = std::string(FINDPATTERN_SIZE, 'x') + "*";
    EXPECT_EQ(findfile(overlong.c_str()), nullptr);
}

// ---- shape files ----

TEST_F(LoadFile, ShapeNamesGetTheirExtension)
{
    root.put("Install/Shapes/ball.fsh", shapebytes("SHPI", 300));
    // The dot in the directory name must not be taken for an extension: kit.v2\home still becomes
    // home.fsh.
    root.put("Install/Kit.v2/home.fsh", shapebytes("SHPF", 200));
    root.put("Install/Shapes/pitch.dat", shapebytes("SHPI", 100));
    // A decoy: a name that already has an extension must load as it stands, and the differing
    // lengths show which file was read.
    root.put("Install/Shapes/pitch.dat.fsh", shapebytes("SHPI", 50));
    struct Case {
        const char* name;
        const char* host;
    } cases[] = {
        {"shapes\\ball", "Install/Shapes/ball.fsh"},
        {"shapes\\BALL.FSH", "Install/Shapes/ball.fsh"},
        {"kit.v2\\home", "Install/Kit.v2/home.fsh"},
        {"shapes\\pitch.dat", "Install/Shapes/pitch.dat"},
    };
    for (const Case& c : cases) {
        void* block = loadshape(c.name, 0);
        ASSERT_NE(block, nullptr) << c.name;
        EXPECT_EQ(blocktext(block), host(c.host)) << c.name;
        freememadr(block);
    }

    // Static so that the lambda can use it without a capture, and cleared because it outlives a
    // single run of the test.
    static std::vector<std::string> loaded;
    loaded.clear();
    // The replacement loader is handed the name after the extension has been added, so shapes\ball
    // arrives as shapes\ball.fsh.
    setshapeloader([](const char* name, uint32_t flags) {
        loaded.push_back(name);
        return loadfile(name, flags);
    });
    void* block = loadshape("shapes\\ball", 0);
    EXPECT_NE(block, nullptr);
    freememadr(block);
    EXPECT_EQ(loaded, (std::vector<std::string>{"shapes\\ball.fsh"}));
}

TEST_F(LoadFile, PackedShapesAreUnpacked)
{
    // Patterned bytes followed by a long run of one value, 25004 bytes with the signature. The
    // unpacked block must have exactly that size.
    const std::string shape = shapebytes("SHPI", 20000) + std::string(5000, 'z');
    root.put("Install/Shapes/lz.fsh", lzpacked(shape));
    root.put("Install/Shapes/pairs.fsh", packedwith(0x46, shape));
    root.put("Install/Shapes/prefix.fsh", packedwith(0x31, shape));
    for (const char* name : {"shapes\\lz", "shapes\\pairs", "shapes\\prefix"}) {
        void* block = loadshape(name, 0);
        ASSERT_NE(block, nullptr) << name;
        EXPECT_EQ(blocktext(block), shape) << name;
        freememadr(block);
    }
}

TEST_F(LoadFile, BadShapeFilesAreRefusedAndFreed)
{
    // The bad files fail at different points: a wrong signature, fewer bytes than a signature, a
    // packed stream cut in half, and a signature that turns out wrong only after unpacking.
    const std::string packed = lzpacked(shapebytes("SHPI", 3000));
    root.put("Install/Shapes/other.fsh", shapebytes("PICT", 100));
    root.put("Install/Shapes/tiny.fsh", "SH");
    root.put("Install/Shapes/cut.fsh", packed.substr(0, packed.size() / 2));
    root.put("Install/Shapes/packedbad.fsh", lzpacked(shapebytes("XXXX", 3000)));
    root.put("Install/Shapes/empty.fsh", "");
    // Compared again after all the refusals, to catch a block that was allocated for a bad file
    // and kept.
    const uint32_t before = largestfreemem();
    // With reporting on, a bad signature is a fatal report, as ReportTexts shows. Turned off,
    // loadshape returns null; TearDown turns it on again.
    libreporterrors = 0;
    for (const char* name : {"shapes\\other", "shapes\\tiny", "shapes\\cut", "shapes\\packedbad", "shapes\\empty",
                             "shapes\\missing"})
        EXPECT_EQ(loadshape(name, 0), nullptr) << name;
    EXPECT_EQ(largestfreemem(), before);
}

// ---- reports ----

TEST(LoadFileDeathTest, ReportTexts)
{
    static TempDir* tree;
    // Every case calls this first to get its own tree, threads, file table and memory. Static,
    // like tree, so the lambdas need no captures.
    static const auto settle = [] {
        tree = new TempDir;
        tree->put("Install/Shapes/other.fsh", "PICTURE");
        tree->put("Install/Empty.dat", "");
        os::setinstalldir(tree->dir("Install"));
        initthreads();
        initfiles();
        initmemory(STARTUP_ARENA_SIZE);
        libreporterrors = 1;
    };
    // The expected texts have a dot where the name passed in has a backslash: common\none.dbi
    // appears as common.none.dbi.
    const ReportCase cases[] = {
        {[] {
             settle();
             loadfile("common\\none.dbi", 0);
         },
         "openhandlea - OPEN FAILED ON `common.none.dbi`"},
        {[] {
             settle();
             // The open failure is reported even with this switch off.
             libreporterrors = 0;
             getfilesize("none.dat");
         },
         "openhandlea - OPEN FAILED ON `none.dat`"},
        {[] {
             settle();
             savefileadr("nodir\\x.sav", "x", 1);
         },
         "savefileadr - OPEN FAILED FOR FILE 'nodir.x.sav'"},
        {[] {
             settle();
             // The open succeeds and the zero length is what fails, hence WRITE FAILED rather than
             // OPEN FAILED.
             savefileadr("saved.sav", "x", 0);
         },
         "savefileadr - WRITE FAILED FOR FILE 'saved.sav'"},
        {[] {
             settle();
             // The file holds PICTURE, and the report quotes only its first four characters.
             loadshape("shapes\\other", 0);
         },
         "loadshape - 'shapes.other.fsh' UNRECOGNIZED SHAPEFILE SIGNITURE.\nFOUND 'PICT'. REQUIRES 'SHPI'.  USE KV "
         "TO CONVERT.  ie KV shapes.other.fsh -fsh\nFILE cmn.loadshp LINE"},
        {[] {
             settle();
             // The report needs a player, a running timer and a locked surface together. This
             // player never answers, so the load has to wait.
             settopupstreamfunc([](uint32_t) {});
             inittimer(100);
             setsurfacelocked(1);
             loadfile("empty.dat", 0);
         },
         "waittopupstream - CALLED FROM MAIN THREAD WHILE SURFACE LOCKED.\nFILE win.iocoord LINE"},
    };
    expectreports(cases);
}

// ---- the stream top-up ----

TEST_F(LoadFile, NoTopUpWithoutAStreamOrWhileTheTimerIsStopped)
{
    settopupstreamfunc(playertopup);
    void* block = loadfile("common\\fcdb.dbi", 0);  // the timer has not started
    freememadr(block);
    inittimer(100);
    shuttimer();
    block = loadfile("common\\fcdb.dbi", 0);  // nor after it has stopped
    freememadr(block);
    EXPECT_EQ(thisplayer.calls.load(), 0);

    // The opposite case: the timer runs but no player is installed.
    settopupstreamfunc(nullptr);
    inittimer(100);
    block = loadfile("common\\fcdb.dbi", 0);
    freememadr(block);
    EXPECT_EQ(thisplayer.calls.load(), 0);
}

TEST_F(LoadFile, ReadsAskForTheirEstimatedTime)
{
    startstream(true);
    std::vector<char> buffer(50000);
    void* block = loadfile("common\\fcdb.dbi", 0);
    freememadr(block);
    loadfileadr("common\\fcdb.dbi", buffer.data(), 50000);
    loadfilequiet("empty.dat", 0);
    // Two requests per full load, one for the open and one for the read. loadfile asks 500, then
    // 1000 + 185 = 1185; loadfileadr asks 400, then 400 + 111 = 511, with the divisions rounding
    // down. The empty file adds only its open, 500, since there is nothing to read.
    EXPECT_EQ(asked(), (std::vector<uint32_t>{500, 1000 + 50000 / 270, 400, 400 + 50000 / 450, 500}));
    EXPECT_EQ(istopupdone(), 1);
}

// On the main thread the player is served by a system task while the loader waits.
TEST_F(LoadFile, MainThreadRunsSystemTasksWhileItWaits)
{
    startstream(false);
    static std::atomic<int> tasks;
    tasks = 0;
    // Signals on every third run, so each request takes three passes of the wait loop. Two
    // requests give the six runs expected below.
    const SystemTaskFunction serve = [](int, int) {
        if (++tasks % 3 == 0)
            signaltopupdone();
        return 0;
    };
    addsystemtask(serve, 0, 0);
    void* block = loadfile("common\\fcdb.dbi", 0);
    // Removed before the assertion, which would otherwise leave the task installed when it returns
    // early.
    removesystemtask(serve);
    ASSERT_NE(block, nullptr);
    freememadr(block);
    EXPECT_EQ(thisplayer.calls.load(), 2);
    EXPECT_EQ(tasks.load(), 6);
}

TEST_F(LoadFile, ReaderThreadWaitsForThePlayer)
{
    startstream(false);
    std::atomic<void*> loaded{nullptr};
    std::atomic<bool> finished{false};
    std::thread reader([&] {
        loaded = loadfile("common\\fcdb.dbi", 0);
        finished = true;
    });
    // Each request is answered only after the reader has made it.
    for (int answered = 0; answered < 2; ++answered) {
        // Waits for request number answered + 1. The load makes two, for the open and the read, so
        // the loop answers twice.
        while (thisplayer.calls.load() <= answered)
            std::this_thread::yield();
        // The request just seen is still unanswered, so the load cannot have completed.
        EXPECT_FALSE(finished.load());
        signaltopupdone();
    }
    reader.join();
    ASSERT_NE(loaded.load(), nullptr);
    freememadr(loaded.load());
}

// A player that goes away mid-request must not leave the reader hanging.
TEST_F(LoadFile, RemovingThePlayerReleasesTheReader)
{
    startstream(false);
    std::atomic<bool> finished{false};
    const auto start = std::chrono::steady_clock::now();
    std::thread reader([&] {
        void* block = loadfile("common\\fcdb.dbi", 0);
        freememadr(block);
        finished = true;
    });
    // The player must be removed while a request is pending, so the test first waits until one has
    // been made.
    while (thisplayer.calls.load() == 0)
        std::this_thread::yield();
    settopupstreamfunc(nullptr);
    reader.join();
    // Released by the removal, not by waiting out the limit.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(TOPUP_WAIT_LIMIT));
    // Only the open's request reached the player; by the time of the read there was none to ask.
    EXPECT_EQ(thisplayer.calls.load(), 1);
}

// Before the first request there is no event: a stray signal changes nothing.
TEST(TopUpDeathTest, SignalBeforeAnyRequestIsIgnored)
{
    // The threadsafe style starts the child by running the test program afresh, so no earlier
    // test's request has already created the event. Exit code 0 means istopupdone still gives 0
    // after the signal.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            signaltopupdone();
            std::_Exit(istopupdone() ? 1 : 0);
        },
        testing::ExitedWithCode(0), "");
}

}  // namespace
