/*
 * Drives the asynchronous file reader over a small tree of known files and checks loads, segments,
 * cancels, failures and shutdown. A load returns a request number; its outcome then arrives either
 * through a completion function, while the main thread runs its system tasks, or by asking for the
 * status or the block. The fixture puts in a player function that can leave the reader waiting, so
 * a test can fix which request is being read and which are still pending. Counts of free records
 * and the largest free memory show whether finished, failed and cancelled requests give back what
 * they took.
 */
#include "lib/io/asyncread.h"

#include <atomic>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "lib/core/memory.h"
#include "lib/reportcases.h"
#include "lib/core/systask.h"
#include "os/waitfor.h"
#include "lib/io/filetree.h"
#include "lib/io/loadfile.h"
#include "lib/core/timer.h"
#include "lib/window/window.h"

namespace {

// What the completion functions saw, in order, and on which thread.
struct Completions {
    std::mutex lock;
    std::vector<int32_t> ids;
    std::vector<int> statuses;   // getasyncreadstatus asked inside the call, 0 when not asked
    // Counted before the lock is taken, hence atomic; a value other than 0 means a completion ran
    // on a thread other than the main one.
    std::atomic<int> offmain{0};
    bool askstatus = false;
};
// Completion functions get only a request number, so they reach the running test's record through
// this. SetUp sets it before the reader starts and TearDown clears it after delasync.
Completions* seen;

void completed(int32_t request)
{
    if (!iscurrentthread(THREAD_MAIN))
        seen->offmain++;
    // Asked before the lock is taken, so the reader is not called while the lock is held.
    int status = seen->askstatus ? getasyncreadstatus(request) : 0;
    std::lock_guard<std::mutex> hold(seen->lock);
    seen->ids.push_back(request);
    seen->statuses.push_back(status);
}

// A stream player that can hold the reader in its top-up wait, which is how
// the tests keep a request "being read" and the ones behind it pending.
std::atomic<bool> playerholds{false};
std::atomic<int> topupcalls{0};
std::mutex askedlock;
std::vector<uint32_t> asked;

// Answers at once unless playerholds is set. Then no signal is given and the reader stays in its
// wait until releasereader or TearDown signals for it.
void playertopup(uint32_t milliseconds)
{
    {
        std::lock_guard<std::mutex> hold(askedlock);
        asked.push_back(milliseconds);
    }
    // Raised after the entry in asked, so a test that has seen n calls finds n entries there.
    topupcalls++;
    if (!playerholds)
        signaltopupdone();
}

void releasereader()
{
    // The flag must drop first. Signalled the other way round, the reader could reach its next
    // top-up while the flag was still set and be held again, with nobody left to signal.
    playerholds = false;
    signaltopupdone();
}

std::string blockbytes(const void* block)
{
    // The length is the block's own, so comparing the string also catches a block of the wrong
    // size.
    return std::string(static_cast<const char*>(block), getmemsize(block));
}

struct AsyncRead : FileTree {
    Completions completions;
    uint32_t freebefore = 0;
    void SetUp() override
    {
        FileTree::SetUp();
        ASSERT_EQ(initmemory(STARTUP_ARENA_SIZE), 1);
        seen = &completions;
        playerholds = false;
        topupcalls = 0;
        asked.clear();
        settopupstreamfunc(playertopup);
        inittimer(100);
        // Measured before the reader starts, so whatever initasync and the requests take must be
        // back after delasync for the check in TearDown to hold.
        freebefore = largestfreemem();
        // Gives 32 records, the count the tests come back to.
        initasync(16);
    }
    void TearDown() override
    {
        // A test that ended early may have left the reader held, so it is let go before delasync,
        // which waits for it.
        playerholds = false;
        signaltopupdone();
        delasync();
        EXPECT_EQ(largestfreemem(), freebefore) << "the reader left memory behind";
        settopupstreamfunc(nullptr);
        shuttimer();
        seen = nullptr;
        FileTree::TearDown();
    }
    std::vector<int32_t> ids()
    {
        // Gives a copy made under the lock, so the caller can compare it without holding anything.
        std::lock_guard<std::mutex> hold(completions.lock);
        return completions.ids;
    }
    size_t completedcount() { return ids().size(); }
    // Runs the system tasks on this (the main) thread until the condition holds.
    template <class Pred>
    bool until(Pred pred)
    {
        // Completions arrive while the system tasks run, so tests that expect one wait here; those
        // that only poll a status can call waitfor directly.
        return waitfor(pred, [] { runsystemtasks(); });
    }
    // Holds the reader in the top-up wait of the next request it reads.
    void holdreader() { playerholds = true; }
    // Waits until the reader has started on a request and is held.
    bool readerheld(int calls) { return waitfor([calls] { return topupcalls.load() >= calls; }); }
};

TEST_F(AsyncRead, LoadsCompleteInQueueingOrderOnTheMainThread)
{
    const int32_t first = asyncloadfile("common\\fcdb.dbi", 0, completed);
    const int32_t second = asyncloadfile("C:\\fe\\pack\\layouts\\layouts.big", 0, completed);
    const int32_t third = asyncloadfile("d:\\audio\\stream.dat", 0, completed);
    ASSERT_GT(first, 0);
    EXPECT_EQ(second, first + 1);
    EXPECT_EQ(third, second + 1);
    ASSERT_TRUE(until([&] { return completedcount() == 3; }));
    EXPECT_EQ(ids(), (std::vector<int32_t>{first, second, third}));
    EXPECT_EQ(completions.offmain.load(), 0);

    struct Expect {
        int32_t id;
        std::string bytes;
        const char* name;
    } expect[] = {{first, patternbytes(50000), "common\\fcdb.dbi"},
                  {second, patternbytes(1000, 7), "C:\\fe\\pack\\layouts\\layouts.big"},
                  {third, patternbytes(40960, 3), "d:\\audio\\stream.dat"}};
    for (const Expect& e : expect) {
        // The block passes to the test with this call, which therefore has to free it.
        void* block = getasyncreadblock(e.id);
        ASSERT_NE(block, nullptr) << e.name;
        EXPECT_EQ(blockbytes(block), e.bytes) << e.name;
        EXPECT_STREQ(getmemname(block), e.name);
        EXPECT_EQ(getasyncreadblock(e.id), nullptr) << "handed over twice";
        freememadr(block);
    }
    // Each read asked the player for the time it would take.
    std::lock_guard<std::mutex> hold(askedlock);
    // Size / 270 + 1000 in whole numbers: 50000 bytes give 185 + 1000 = 1185, 1000 bytes give 1003
    // and 40960 give 1151.
    EXPECT_EQ(asked, (std::vector<uint32_t>{50000 / 270 + 1000, 1000 / 270 + 1000, 40960 / 270 + 1000}));
}

TEST_F(AsyncRead, CancellingPendingRequestsFreesThemAndSkipsTheirCompletion)
{
    holdreader();
    const int32_t held = asyncloadfile("common\\fcdb.dbi", 0, completed);
    ASSERT_TRUE(readerheld(1));
    const int32_t cancelled = asyncloadfile("C:\\fe\\pack\\layouts\\layouts.big", 0, completed);
    const int32_t segment = asyncloadsegment(0, nullptr, 10, completed);
    // Three of the 32 records are in use: one being read and two pending. Cancelling the pending
    // two gives 31 at once, while the reader is still held.
    EXPECT_EQ(asyncfreerecords(), 29);
    cancelasyncload(cancelled);
    cancelasyncload(segment);
    EXPECT_EQ(asyncfreerecords(), 31);
    EXPECT_EQ(getasyncreadstatus(cancelled), 0);
    const int32_t after = asyncloadfile("d:\\audio\\stream.dat", 0, completed);
    releasereader();
    ASSERT_TRUE(until([&] { return completedcount() == 2; }));
    EXPECT_EQ(ids(), (std::vector<int32_t>{held, after}));
    for (int32_t id : {held, after})
        freememadr(getasyncreadblock(id));
}

TEST_F(AsyncRead, CancellingTheRequestBeingReadFailsItWithoutCompletion)
{
    holdreader();
    const int32_t held = asyncloadfile("common\\fcdb.dbi", 0, completed);
    ASSERT_TRUE(readerheld(1));
    // The cancel waits until the reader lets go of the request, which it does
    // once the player answers.
    std::atomic<bool> cancelling{false};
    // cancelasyncload blocks this thread while the reader is held, so the release has to come from
    // another.
    std::thread answer([&] {
        waitfor([&] { return cancelling.load(); });
        releasereader();
    });
    cancelling = true;
    cancelasyncload(held);
    answer.join();
    // Once this later request is done the reader is past the cancelled one, so a completion for it
    // would show in the eight rounds of system tasks.
    const int32_t after = asyncloadfileplain("C:\\fe\\pack\\layouts\\layouts.big", 0);
    ASSERT_TRUE(until([&] { return getasyncreadstatus(after) != 0; }));
    for (int i = 0; i < 8; i++)
        runsystemtasks();
    EXPECT_TRUE(ids().empty());
    EXPECT_EQ(getasyncreadblock(held), nullptr);
    EXPECT_EQ(asyncfreerecords(), 32);
}

TEST_F(AsyncRead, StatusOfUnfinishedRequestsIsZeroAndLeavesThemInPlace)
{
    holdreader();
    const int32_t reading = asyncloadfileplain("common\\fcdb.dbi", 0);
    ASSERT_TRUE(readerheld(1));
    const int32_t pending = asyncloadfileplain("C:\\fe\\pack\\layouts\\layouts.big", 0);
    EXPECT_EQ(getasyncreadstatus(reading), 0);
    EXPECT_EQ(getasyncreadstatus(pending), 0);
    EXPECT_EQ(getasyncreadblock(pending), nullptr);
    releasereader();
    int status = 0;
    // The request being read is ahead in the queue, so by the time pending is done the block of
    // reading is ready too. A status other than 0 also releases the request, which is why the
    // block of pending is gone afterwards.
    ASSERT_TRUE(waitfor([&] { return (status = getasyncreadstatus(pending)) != 0; }));
    EXPECT_EQ(status, 1);
    EXPECT_EQ(getasyncreadblock(pending), nullptr) << "the status call released it";
    void* block = getasyncreadblock(reading);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(blockbytes(block), patternbytes(50000));
    freememadr(block);
    EXPECT_EQ(asyncfreerecords(), 32);
}

TEST_F(AsyncRead, SegmentsAreReadFromTheCurrentFile)
{
    std::string buffer(300, '\0'), whole(1000, '\0');
    ASSERT_GT(setasyncfile("C:\\fe\\pack\\layouts\\layouts.big"), 0);
    const int32_t piece = asyncloadsegmentplain(400, buffer.data(), 300);
    const int32_t start = asyncloadcurrentplain(whole.data(), 1000);
    for (int32_t id : {piece, start}) {
        int status = 0;
        ASSERT_TRUE(waitfor([&] { return (status = getasyncreadstatus(id)) != 0; }));
        EXPECT_EQ(status, 1);
    }
    // Byte i of this file is the pattern's byte i + 7, so a piece from 400 starts at 407.
    EXPECT_EQ(buffer, patternbytes(300, 407));
    EXPECT_EQ(whole, patternbytes(1000, 7));
    EXPECT_EQ(asyncfreerecords(), 32);
}

TEST_F(AsyncRead, FailedReadsReportMinusOne)
{
    std::string buffer(50, 'x');
    std::string small(999, 'x');
    struct Case {
        const char* what;
        int32_t (*queue)(std::string& buffer);
    } cases[] = {
        {"missing file", [](std::string&) { return asyncloadfileplain("common\\missing.dbi", 0); }},
        {"empty file", [](std::string&) { return asyncloadfileplain("C:\\empty.dat", 0); }},
        {"memory class without room", [](std::string&) { return asyncloadfileplain("common\\fcdb.dbi", 9); }},
        {"caller's buffer too small", [](std::string& b) { return asyncloadfileadrplain("C:\\fe\\pack\\layouts\\layouts.big", b.data(), 999); }},
        {"segment past the end", [](std::string& b) { return asyncloadsegmentplain(990, b.data(), 20); }},
        {"segment before the start", [](std::string& b) { return asyncloadsegmentplain(-1, b.data(), 20); }},
        {"segment of nothing", [](std::string& b) { return asyncloadsegmentplain(10, b.data(), 0); }},
    };
    // The file has 1000 bytes, so the segment of 20 from 990 would end at 1010.
    ASSERT_GT(setasyncfile("C:\\fe\\pack\\layouts\\layouts.big"), 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Chosen by a word in the case's description: changing that text can change which buffer
        // the case gets.
        std::string& target = std::strstr(c.what, "buffer") ? small : buffer;
        const int32_t id = c.queue(target);
        // Even a request that cannot succeed gets a number; the failure shows only in its status.
        ASSERT_GT(id, 0);
        int status = 0;
        ASSERT_TRUE(waitfor([&] { return (status = getasyncreadstatus(id)) != 0; }));
        EXPECT_EQ(status, -1);
    }
    EXPECT_EQ(small, std::string(999, 'x')) << "a file larger than the buffer wrote into it";
    EXPECT_EQ(buffer, std::string(50, 'x'));
    // Without a current file every segment fails.
    setasyncfile(nullptr);
    const int32_t id = asyncloadcurrentplain(buffer.data(), 10);
    int status = 0;
    ASSERT_TRUE(waitfor([&] { return (status = getasyncreadstatus(id)) != 0; }));
    EXPECT_EQ(status, -1);
    EXPECT_EQ(asyncfreerecords(), 32);
}

TEST_F(AsyncRead, CompletionsLearnHowTheirRequestWent)
{
    completions.askstatus = true;
    std::string buffer(1000, '\0');
    const int32_t missing = asyncloadfile("common\\missing.dbi", 0, completed);
    const int32_t intobuffer = asyncloadfileadr("C:\\fe\\pack\\layouts\\layouts.big", buffer.data(), 1000, completed);
    ASSERT_TRUE(until([&] { return completedcount() == 2; }));
    EXPECT_EQ(ids(), (std::vector<int32_t>{missing, intobuffer}));
    EXPECT_EQ(completions.statuses, (std::vector<int>{-1, 1}));
    EXPECT_EQ(buffer, patternbytes(1000, 7));
    // Records without a block to hand over go back by themselves.
    ASSERT_TRUE(until([&] { return asyncfreerecords() == 32; }));
}

TEST_F(AsyncRead, SixteenGiveThirtyTwoRecords)
{
    // While the reader is held no request can finish, so all 32 records stay taken.
    holdreader();
    std::vector<int32_t> queued;
    for (int i = 0; i < 32; i++) {
        queued.push_back(asyncloadfileplain("C:\\fe\\pack\\layouts\\layouts.big", 0));
        ASSERT_GT(queued.back(), 0) << i;
    }
    EXPECT_EQ(asyncloadfileplain("C:\\fe\\pack\\layouts\\layouts.big", 0), 0);
    // Changing the file takes a record as well, so it is refused too.
    EXPECT_EQ(setasyncfile(nullptr), 0);
    releasereader();
    for (int32_t id : queued) {
        int status = 0;
        ASSERT_TRUE(waitfor([&] { return (status = getasyncreadstatus(id)) != 0; }));
        EXPECT_EQ(status, 1);
    }
    EXPECT_EQ(asyncfreerecords(), 32);
}

TEST_F(AsyncRead, DeletingDrainsEverythingAndEndsTheThread)
{
    holdreader();
    std::string buffer(1000, '\0');
    // At the stop one request is being read and the others are pending; none of them may still
    // call completed.
    asyncloadfile("common\\fcdb.dbi", 0, completed);
    ASSERT_TRUE(readerheld(1));
    asyncloadfile("d:\\audio\\stream.dat", 0, completed);
    asyncloadfileadr("C:\\fe\\pack\\layouts\\layouts.big", buffer.data(), 1000, completed);
    setasyncfile("C:\\fe\\pack\\layouts\\layouts.big");
    std::thread answer([] {
        // delasync stops the held read; the player lets it go.
        waitfor([] { return topupcalls.load() >= 1; });
        releasereader();
    });
    delasync();
    answer.join();
    EXPECT_EQ(asyncfreerecords(), 0);
    EXPECT_EQ(largestfreemem(), freebefore);
    for (int i = 0; i < 8; i++)
        runsystemtasks();
    EXPECT_TRUE(ids().empty());
    // Running again after a stop works as the first time.
    initasync(2);
    // Twice the number asked for, as with 16 and 32.
    EXPECT_EQ(asyncfreerecords(), 4);
    const int32_t id = asyncloadfile("C:\\fe\\pack\\layouts\\layouts.big", 0, completed);
    ASSERT_TRUE(until([&] { return completedcount() == 1; }));
    freememadr(getasyncreadblock(id));
}

struct AsyncReports : ::testing::Test {};

TEST_F(AsyncReports, MisuseIsReported)
{
    // Nothing has called initasync here, so the first seven cases meet a reader that is not
    // running. asyncloadfileadr is expected to report under the name asyncloadfile.
    static const ReportCase cases[] = {
        {[] { asyncloadfile("x", 0, nullptr); }, "asyncloadfile - MUST CALL initasync FIRST\n"},
        {[] { char b[4]; asyncloadfileadr("x", b, 4, nullptr); }, "asyncloadfile - MUST CALL initasync FIRST\n"},
        {[] { setasyncfile("x"); }, "setasyncfile - MUST CALL initasync FIRST\n"},
        {[] { asyncloadsegment(0, nullptr, 1, nullptr); }, "asyncloadsegment - MUST CALL initasync FIRST\n"},
        {[] { cancelasyncload(1); }, "cancelasyncload - MUST CALL initasync FIRST\n"},
        {[] { getasyncreadblock(1); }, "getasyncreadblock - MUST CALL initasync FIRST\n"},
        {[] { getasyncreadstatus(1); }, "getasyncreadstatus - MUST CALL initasync FIRST\n"},
        {[] { asyncloadchunkplain("x", 0, nullptr, 1); }, "asyncloadchunk - NOT YET IMPLEMENTED.\n"},
        {[] { initthreads(); setsurfacelocked(1); initasync(1); }, "initasync - DO NOT CALL WITH SURFACE LOCKED\n"},
        {[] { initthreads(); setsurfacelocked(1); delasync(); }, "delasync - DO NOT CALL WITH SURFACE LOCKED\n"},
    };
    expectreports(cases);
}

}  // namespace
