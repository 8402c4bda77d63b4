/*
 * Tests a class-based block allocator by reading the headers and links it leaves in memory as well
 * as the values it returns. Small helpers turn a data pointer into its header and back, and
 * checkclass uses them to walk a class's chain and free list, giving an empty string when the two
 * agree. Many tests build a TestClass over their own buffer, change it with reserves, frees and
 * resizes, then compare free block counts, sizes and the walk's verdict. The default class, the
 * reporting switch and the message hook are globals shared by the tests, so their set-up and
 * restoring matter. The arena tests begin with initmemory, and the last tests cover the fills, the
 * move and the page calls.
 */
#include "lib/core/memory.h"

#include <gtest/gtest.h>

#ifdef VAROVM_ARENAGUARD
// Switches on the poisoning test together with the sanitizer header it needs, so a plain build has
// no dependency on that header.
#define ARENA_GUARDED 1
#endif
#ifdef ARENA_GUARDED
#include <sanitizer/asan_interface.h>
#endif

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "os/window.h"
#include "lib/core/fatal.h"

namespace {

// The header sits directly before the data, so this one distance converts between the two, and
// cutting a new block out of a span costs this many bytes.
constexpr uint32_t HEADER = sizeof(MemBlockHeader);

// Needs the exact start of a block's data: a pointer into the middle of a block would give a
// header made of unrelated bytes.
MemBlockHeader* hdr(const void* data)
{
    return reinterpret_cast<MemBlockHeader*>(const_cast<char*>(static_cast<const char*>(data)) - HEADER);
}

char* dataof(MemBlockHeader* h)
{
    return reinterpret_cast<char*>(h + 1);
}

// Measures up to the next header, so slack and trailer count as well as data. It needs a following
// block and so can't be used on the HIGH block, whose next is null.
uint64_t spanof(MemBlockHeader* h)
{
    return static_cast<uint64_t>(reinterpret_cast<char*>(h->next) - dataof(h));
}

// A free block has no data to keep, so its list links live in its first data bytes: the next
// pointer at offset 0, the previous one right behind it. The copy through memcpy reads a pointer
// out of raw bytes without aliasing them. It means something just while the block is on the free
// list.
MemBlockHeader* freenext(MemBlockHeader* h)
{
    MemBlockHeader* n;
    std::memcpy(&n, dataof(h), sizeof n);
    return n;
}

MemBlockHeader* freeprev(MemBlockHeader* h)
{
    MemBlockHeader* p;
    std::memcpy(&p, dataof(h) + sizeof p, sizeof p);
    return p;
}

// Counts the terminator too, because the name is stored with it: "grow" takes 5 bytes, an unnamed
// block 0.
uint64_t namebytes(const void* data)
{
    const char* n = getmemname(data);
    return n ? std::strlen(n) + 1 : 0;
}

// The least span a block of `size` bytes with `names` bytes of name takes.
uint64_t roomneeded(const MemClass* c, uint64_t size, uint64_t names)
{
    // A request counts as at least 8 bytes, and the total as at least 16, so that the block can
    // hold two 8-byte links once it is freed. With a 16-byte trailer, 100 bytes named "low" need
    // 100 + 16 + 4 = 120.
    uint64_t base = std::max<uint64_t>(std::max<uint64_t>(size, 8) + c->trailersize + names, 16);
    uint64_t g = c->granularity;
    // Header and room are rounded up together, so it is the distance from one block's data to the
    // next that is a multiple of the granularity, not the span by itself.
    return (base + HEADER + g - 1) / g * g - HEADER;
}

// The whole integrity walk: chain links both ways, guard blocks at the ends,
// free blocks never adjacent and all on the ascending free list, sentinels
// intact, every reserved block's data and trailer within its span, slack at
// most 64 bytes, data aligned to the class granularity.
std::string checkclass(int classno)
{
    MemClass* c = getmemclass(classno);
    if (!c)
        return "no class";
    // The class record is itself the data of the LOW block, which is why that block's data address
    // must equal the record's.
    MemBlockHeader* low = c->first;
    if (low->prev || !(low->flags & MEM_GUARD) || dataof(low) != reinterpret_cast<char*>(c))
        return "LOW block wrong";
    // Alignment is measured from the first block's data, as the caller's area may start at any
    // address.
    char* firstdata = dataof(low->next);
    int freeinchain = 0;
    bool lastfree = false;
    MemBlockHeader* b = low->next;
    for (; b != c->last; b = b->next) {
        // The links are proved before spanof follows them. Demanding rising addresses also ends
        // the loop on a damaged chain, since it can't circle back.
        if (!b->next || b->next->prev != b || b->next <= b)
            return "chain broken";
        uint64_t span = spanof(b);
        if ((dataof(b) - firstdata) % c->granularity)
            return "data off granularity";
        // For a free block the size field holds the whole span, while a reserved block's holds the
        // bytes that were asked for or granted.
        if (b->flags & MEM_FREELIST) {
            if (b->tag != MEM_TAGFREE || b->size != span)
                return "free block header wrong";
            if (lastfree)
                return "two free blocks adjacent";
            ++freeinchain;
            lastfree = true;
            // A free block has no trailer, name or sentinel, so the checks below would read its
            // leftover bytes.
            continue;
        }
        lastfree = false;
        if (b->tag != MEM_TAGRESERVED || (b->flags & MEM_GUARD))
            return "reserved block header wrong";
        uint64_t names = namebytes(dataof(b));
        if (b->size + c->trailersize + names > span)
            return "trailer past span";
        // Up to 64 bytes beyond the least room may stay with a block; a larger excess should have
        // been split off as a free block.
        if (span > roomneeded(c, b->size, names) + 64)
            return "slack over 64";
        memopentail(dataof(b));   // the trailer lies in the guarded tail
        // The result is kept in a variable so that the tail is guarded again before any return.
        // Blocks without the sentinel flag pass unread.
        const bool sentinel = !(b->flags & MEM_SENTINEL) || std::memcmp(dataof(b) + b->size, "BEND", 4) == 0;
        memguardtail(dataof(b));
        if (!sentinel)
            return "sentinel corrupted";
    }
    if (b->next || !(b->flags & MEM_GUARD) || !(b->flags & MEM_HIGHEND))
        return "HIGH block wrong";
    // Sizes may repeat along the list but not fall. Comparing the back link with the block just
    // left also stops a looping list, because a block reached twice would need two different
    // predecessors.
    int onlist = 0;
    uint32_t lastsize = 0;
    MemBlockHeader* prev = nullptr;
    for (MemBlockHeader* f = c->freefirst; f; f = freenext(f)) {
        if (!(f->flags & MEM_FREELIST) || freeprev(f) != prev || f->size < lastsize)
            return "free list broken";
        lastsize = f->size;
        prev = f;
        ++onlist;
    }
    // Covers the empty list as well: the loop then doesn't run, and freelast must be null like
    // prev.
    if (prev != c->freelast)
        return "free list end wrong";
    // Each listed block was checked by itself; the count finds a free block in the chain that the
    // list has lost.
    if (onlist != freeinchain)
        return "free list count differs from chain";
    // Success is an empty string rather than true, so a failed comparison prints which rule broke.
    return "";
}

// Follows the free list alone, so its count can be trusted to match the chain just where
// checkclass has passed too.
int countfree(const MemClass* c)
{
    int n = 0;
    for (MemBlockHeader* f = c->freefirst; f; f = freenext(f))
        ++n;
    return n;
}

// A class over a buffer of our own, with everything stored like "RAM".
struct TestClass {
    // The buffer is 64 bytes longer than the size given to the class. The value kept in freespan
    // is the size of the single free block of the new class, and tests compare against it to see
    // that everything was merged back.
    explicit TestClass(uint32_t size = 1 << 16, int classno = 7, int locked = 0) : area(size + 64), number(classno)
    {
        freespan = creatememclass(number, "TEST", area.data(), size, 8, 32, 16, 1, 1, 1, locked);
    }
    // Runs before the members are destroyed, which matters because the class record lies inside
    // area.
    ~TestClass() { deletememclass(number); }
    // Looked up by number on each call, so it gives the table's present entry.
    MemClass* record() const { return getmemclass(number); }
    // The low bits of the flags word carry the class number and the option bits are joined to it,
    // so one argument says both where and how to reserve.
    uint32_t flags(uint32_t extra = 0) const { return static_cast<uint32_t>(number) | extra; }
    // The size whose room is exactly `room` for a block named `name`.
    int32_t sizeforroom(uint64_t room, const char* name) const
    {
        // Inverts the sum of data, trailer and name: a room of 1000 bytes for "blk" leaves 1000 -
        // 16 - 4 = 980 bytes of data. The room should be a span the class can have, or rounding
        // takes more.
        return static_cast<int32_t>(room - record()->trailersize - (name ? std::strlen(name) + 1 : 0));
    }

    std::vector<uint8_t> area;
    int number;
    uint32_t freespan = 0;
};

// Bad requests end the process while reporting is on, so tests that want to see the returned value
// hold one of these. The destructor sets 1 whatever the value was before.
struct QuietErrors {
    QuietErrors() { libreporterrors = 0; }
    ~QuietErrors() { libreporterrors = 1; }
};

// Death tests match their pattern against the child's stderr, so the text goes there. Returning
// the OK answer lets the report go on to its own exit status.
int printbox(const char* text, const char*, uint32_t)
{
    std::fputs(text, stderr);
    std::fflush(stderr);
    return os::MB_PRESSED_OK;
}

// A fatal report ends the process at once: here an unexpected one fails the
// test, with its text.
int failbox(const char* text, const char*, uint32_t)
{
    std::fprintf(stderr, "unexpected fatal report: %s", text);
    std::_Exit(1);
}

class Memory : public testing::Test {
protected:
    // Installed before each test of this fixture and removed after it, so the hook doesn't reach
    // tests outside the fixture.
    void SetUp() override { os::setmessageboxhook(failbox); }
    void TearDown() override { os::setmessageboxhook(nullptr); }
};

// Null means failure, so an empty request must still give a real block with its own address,
// trailer and name.
TEST_F(Memory, ReserveZeroBytes)
{
    TestClass t;
    void* p = reservememadr("zero", 0, t.flags());
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(getmemsize(p), 0u);
    // In a guarded build the trailer is out of bounds, so a direct read of it has to stand between
    // these two calls.
    memopentail(p);
    EXPECT_EQ(std::memcmp(p, "BEND", 4), 0);  // the trailer starts right after the 0 data bytes
    memguardtail(p);
    EXPECT_STREQ(getmemname(p), "zero");
    EXPECT_EQ(checkclass(t.number), "");
}

TEST_F(Memory, SplitsOnlyAnExcessOver64Bytes)
{
    // Spans move in steps of the granularity (8), so 72 is the least excess over 64.
    struct Case {
        uint32_t excess;
        bool split;
    } cases[] = {{0, false}, {64, false}, {72, true}, {128, true}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.excess);
        TestClass t;
        // Asks for a size whose room falls short of the only free block by exactly the excess
        // under test.
        void* p = reservememadr("blk", t.sizeforroom(t.freespan - k.excess, "blk"), t.flags());
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(t.record()->freefirst != nullptr, k.split);
        if (k.split) {
            // The new free block pays for its own header, so an excess of 72 leaves 72 - HEADER
            // bytes of span.
            EXPECT_EQ(t.record()->freefirst->size, k.excess - HEADER);
        } else {
            // Without a split the block keeps the excess as slack and reaches up to the HIGH
            // block.
            EXPECT_EQ(spanof(hdr(p)), t.freespan);
        }
        EXPECT_EQ(checkclass(t.number), "");
    }
}

// The two blocks are cut from opposite ends of the one free block, which leaves a single free
// block between them.
TEST_F(Memory, HighEndFlagTakesTheTop)
{
    TestClass t;
    void* low = reservememadr("low", 100, t.flags());
    void* high = reservememadr("high", 100, t.flags(MEM_HIGHEND));
    ASSERT_TRUE(low && high);
    EXPECT_EQ(hdr(low)->prev, t.record()->first);
    EXPECT_EQ(hdr(high)->next, t.record()->last);
    EXPECT_TRUE(hdr(high)->flags & MEM_HIGHEND);
    EXPECT_GT(high, low);
    EXPECT_EQ(countfree(t.record()), 1);
    EXPECT_EQ(checkclass(t.number), "");
}

TEST_F(Memory, LargestFlagCutsFromTheLargestFreeBlock)
{
    TestClass t;
    void* a = reservememadr("a", 200, t.flags());
    void* sep = reservememadr("sep", 200, t.flags());
    ASSERT_TRUE(a && sep);
    freememadr(a);  // a 200-byte hole below, the big rest above
    // Without the flag the smallest block that fits is taken, so the hole wins over the rest of
    // the class.
    void* best = reservememadr("x", 100, t.flags());
    EXPECT_EQ(best, a);
    // Puts the hole back together, so the next reserve faces the same choice and differs in its
    // flag alone.
    freememadr(best);
    void* largest = reservememadr("x", 100, t.flags(MEM_LARGEST));
    EXPECT_GT(largest, sep);
    EXPECT_EQ(checkclass(t.number), "");
}

TEST_F(Memory, EqualFreeBlocksReuseTheOneFreedLast)
{
    // Both orders are tried, so that a rule based on address, such as lowest first, would fail in
    // one of the two rounds.
    for (int lastfreed = 0; lastfreed < 2; ++lastfreed) {
        TestClass t;
        void* blocks[4];
        for (void*& b : blocks)
            b = reservememadr("eq", 300, t.flags());
        // Blocks 1 and 3 stay reserved, which keeps the two holes from merging with each other or
        // with the rest. In round 0 block 2 is freed before block 0, and block 0 must come back
        // first.
        void* first = blocks[lastfreed ? 0 : 2];
        void* second = blocks[lastfreed ? 2 : 0];
        freememadr(first);
        freememadr(second);
        EXPECT_EQ(reservememadr("eq", 300, t.flags()), second);
        EXPECT_EQ(reservememadr("eq", 300, t.flags()), first);
        EXPECT_EQ(checkclass(t.number), "");
    }
}

// Freeing null counts as success and must leave the single free block as it was.
TEST_F(Memory, FreeNullReturnsOne)
{
    TestClass t;
    EXPECT_EQ(freememadr(nullptr), 1);
    EXPECT_EQ(countfree(t.record()), 1);
}

TEST_F(Memory, FreeingBetweenTwoFreeBlocksLeavesOne)
{
    TestClass t;
    void* b[4];
    for (void*& p : b)
        p = reservememadr("m", 500, t.flags());
    freememadr(b[0]);
    freememadr(b[2]);
    EXPECT_EQ(countfree(t.record()), 3);  // two holes and the rest
    // The middle block joins both neighbours, so the count goes from 3 to 3 - 2 + 1 = 2.
    freememadr(b[1]);
    EXPECT_EQ(countfree(t.record()), 2);
    // The lowest of the joined blocks gives its header to the result; the headers of the other two
    // are now just bytes inside its span.
    MemBlockHeader* merged = hdr(b[0]);
    EXPECT_TRUE(merged->flags & MEM_FREELIST);
    EXPECT_EQ(merged->next, hdr(b[3]));
    EXPECT_EQ(checkclass(t.number), "");
    freememadr(b[3]);
    // The last reserved block joins the hole below it and the rest above, and the three headers
    // gained back bring the span to its starting size.
    EXPECT_EQ(countfree(t.record()), 1);
    EXPECT_EQ(t.record()->freefirst->size, t.freespan);
}

TEST_F(Memory, DoubleFreeLeavesTheChainAlone)
{
    TestClass t;
    void* a = reservememadr("a", 100, t.flags());
    void* b = reservememadr("b", 100, t.flags());
    void* c = reservememadr("c", 100, t.flags());
    freememadr(a);
    EXPECT_EQ(freememadr(a), 1);  // a is on the free list
    freememadr(b);                // swallowed by the free a
    // The old header of b now lies inside a free block, so this call must not treat it as a live
    // block or link it a second time.
    EXPECT_EQ(freememadr(b), 1);
    EXPECT_EQ(freememadr(a), 1);
    EXPECT_EQ(checkclass(t.number), "");
    // The joined a and b make one free block, and the rest above c makes the other.
    EXPECT_EQ(countfree(t.record()), 2);
    freememadr(c);
    EXPECT_EQ(countfree(t.record()), 1);
    EXPECT_EQ(t.record()->freefirst->size, t.freespan);
}

TEST_F(Memory, ResizeAllTakesSpanAndFollowingFreeBlock)
{
    TestClass t;
    void* a = reservememadr("grow", 100, t.flags());
    void* b = reservememadr("b", 300, t.flags());
    void* c = reservememadr("c", 100, t.flags());
    std::memset(a, 0x5A, 100);
    freememadr(b);
    // The new span runs from a's data to c's header, so b's header is gained along with its data.
    // Here that is 128 + HEADER + 320.
    uint64_t whole = static_cast<uint64_t>(static_cast<char*>(c) - HEADER - static_cast<char*>(a));
    // A size of -1 asks for whatever is there: the block's own span and the free block after it.
    EXPECT_EQ(resize(a, -1), a);
    // Trailer and name come out of the span first: 448 + HEADER - 16 - 5 leaves 427 + HEADER
    // bytes.
    EXPECT_EQ(getmemsize(a), whole - 16 - std::strlen("grow") - 1);
    EXPECT_EQ(hdr(a)->next, hdr(c));
    EXPECT_STREQ(getmemname(a), "grow");
    EXPECT_EQ(static_cast<uint8_t*>(a)[99], 0x5A);
    EXPECT_EQ(checkclass(t.number), "");
}

TEST_F(Memory, ResizeOverWhatIsThereClampsAndKeepsTheAddress)
{
    TestClass t;
    // These globals are read when a block is reserved and stored in its trailer as the site, so
    // they must be set before the call.
    liberrorfile = "test\\grow";
    liberrorline = 12;
    void* a = reservememadr("clamp", 200, t.flags());
    void* b = reservememadr("next", 50, t.flags());
    std::memset(a, 0x33, 200);
    uint64_t span = spanof(hdr(a));
    // The block after it is reserved, so there is nothing to grow into. The size can rise just to
    // the end of its own span: 200 + 16 + 6 = 222 bytes take 224, so it becomes 202.
    EXPECT_EQ(resize(a, 100000), a);
    // The caller's check: the block did not get what was asked for.
    EXPECT_LT(getmemsize(a), 100000u);
    EXPECT_EQ(getmemsize(a), span - 16 - std::strlen("clamp") - 1);
    EXPECT_EQ(static_cast<uint8_t*>(a)[199], 0x33);
    EXPECT_STREQ(getmemname(a), "clamp");
    const char* file = nullptr;
    int line = 0;
    // The trailer starts right after the data, so a new size moves it, and the site and name have
    // to move with it unharmed.
    ASSERT_TRUE(getmemsite(a, &file, &line));
    EXPECT_STREQ(file, "test\\grow");
    EXPECT_EQ(line, 12);
    EXPECT_STREQ(getmemname(b), "next");
    EXPECT_EQ(checkclass(t.number), "");
}

TEST_F(Memory, ResizeInPlace)
{
    struct Case {
        int32_t from, to;
        bool holeafter;  // a free block of 1000 bytes right after the block
        int freechange;  // free blocks gained
    } cases[] = {
        {2000, 100, false, 1},   // the rest becomes a free block
        {2000, 1960, false, 0},  // 40 bytes of slack are kept
        {100, 600, true, 0},     // grows into the hole; the hole's rest stays free
        {100, 1100, true, -1},   // takes the hole whole: 48 bytes of slack
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.to);
        TestClass t;
        void* a = reservememadr("sh", k.from, t.flags());
        // Left reserved it fences the block in, so a shrink's remainder can't merge with other
        // free space; freed, it becomes the space to grow into.
        void* hole = reservememadr("hole", 1000, t.flags());
        // Keeps the hole apart from the class's large free rest, so the free counts depend on the
        // resize alone.
        void* b = reservememadr("b", 100, t.flags());
        if (k.holeafter)
            freememadr(hole);
        int before = countfree(t.record());
        for (int i = 0; i < k.from; ++i)
            static_cast<uint8_t*>(a)[i] = static_cast<uint8_t>(i);
        // For 1100 bytes the joined span is 120 + HEADER + 1024 and the need 1120, so HEADER + 24
        // bytes remain, too few to split, and one free block is gone. For 600 the need is 624, and
        // the large remainder becomes a free block again.
        EXPECT_EQ(resize(a, k.to), a);
        EXPECT_EQ(getmemsize(a), static_cast<uint32_t>(k.to));
        // Just the bytes that belong to both the old and the new size have to survive.
        for (int i = 0; i < std::min(k.from, k.to); ++i)
            ASSERT_EQ(static_cast<uint8_t*>(a)[i], static_cast<uint8_t>(i));
        EXPECT_STREQ(getmemname(a), "sh");
        memopentail(a);
        EXPECT_EQ(std::memcmp(static_cast<char*>(a) + k.to, "BEND", 4), 0);
        memguardtail(a);
        EXPECT_EQ(countfree(t.record()), before + k.freechange);
        EXPECT_STREQ(getmemname(b), "b");
        EXPECT_EQ(checkclass(t.number), "");
    }
}

TEST_F(Memory, LargestFreeMemIsZeroWhenNothingIsFree)
{
    TestClass t;
    int saved = defaultmemclass;
    // largestfreemem and reservemem take no class argument and use this global, so it points to
    // the test's class here and is put back at the end.
    defaultmemclass = t.number;
    EXPECT_EQ(largestfreemem(), t.freespan);
    void* all = reservememadr("all", t.sizeforroom(t.freespan, "all"), t.flags());
    ASSERT_NE(all, nullptr);
    EXPECT_EQ(largestfreemem(), 0u);
    EXPECT_EQ(reservemem(1), nullptr);
    freemem(all);
    EXPECT_EQ(largestfreemem(), t.freespan);
    defaultmemclass = saved;
}

TEST_F(Memory, OutOfMemoryReturnsZeroWithoutReport)
{
    TestClass t;
    ASSERT_EQ(libreporterrors, 1);
    // The whole free span as data can't fit, because trailer and name need room too. Reporting is
    // on and the fixture's hook ends the process, so coming back with null also shows that no
    // report was made.
    EXPECT_EQ(reservememadr("big", static_cast<int32_t>(t.freespan), t.flags()), nullptr);
    EXPECT_EQ(reservememadr("big", static_cast<int32_t>(t.freespan), t.flags(MEM_LARGEST)), nullptr);
    EXPECT_NE(reservememadr("fits", t.sizeforroom(t.freespan, "fits"), t.flags(MEM_LARGEST)), nullptr);
    EXPECT_EQ(checkclass(t.number), "");
}

TEST_F(Memory, TrailerHoldsSentinelSiteAndName)
{
    TestClass t;
    liberrorfile = "fe\\screens";
    liberrorline = 4321;
    char* p = static_cast<char*>(reservememadr("pPolygons", 37, t.flags()));
    ASSERT_NE(p, nullptr);
    memopentail(p);
    EXPECT_EQ(std::memcmp(p + 37, "BEND", 4), 0);
    memguardtail(p);
    const char* file = nullptr;
    int line = 0;
    ASSERT_TRUE(getmemsite(p, &file, &line));
    EXPECT_STREQ(file, "fe\\screens");
    EXPECT_EQ(line, 4321);
    // The name follows the 16-byte trailer, and the trailer follows the data with no padding, even
    // at an odd size such as 37.
    EXPECT_EQ(getmemname(p), p + 37 + 16);
    EXPECT_STREQ(getmemname(p), "pPolygons");
    EXPECT_TRUE(hdr(p)->flags & MEM_NAMED);

    void* anon = reservememadr(nullptr, 10, t.flags());
    EXPECT_EQ(getmemname(anon), nullptr);
    EXPECT_FALSE(hdr(anon)->flags & MEM_NAMED);

    // The guard blocks are named too, with the class name and the end they stand at.
    EXPECT_STREQ(getmemname(dataof(t.record()->first)), "TEST LOW");
    EXPECT_STREQ(getmemname(dataof(t.record()->last)), "TEST HIGH");
}

// In a sanitised build a reserved block's tail, from its size to the next
// header, is out of bounds to the sanitiser until the block is freed or
// resized over it; its name, once handed out, stays readable.
TEST_F(Memory, ABlocksTailIsGuardedWhileItIsReserved)
{
#ifdef ARENA_GUARDED
    TestClass t;
    char* p = static_cast<char*>(reservememadr("guarded", 37, t.flags()));
    ASSERT_NE(p, nullptr);
    char* next = reinterpret_cast<char*>(hdr(p)->next);
    // Byte 36 is the last of the 37 data bytes, so the guard has to begin exactly at the size, not
    // at the next rounded address.
    EXPECT_FALSE(__asan_address_is_poisoned(p + 36));
    for (char* at = p + 37; at < next; at++)
        ASSERT_TRUE(__asan_address_is_poisoned(at)) << at - p;
    EXPECT_FALSE(__asan_address_is_poisoned(next));   // the next header
    // Growth must open the bytes that became data and guard again from the new size.
    resize(p, 60);
    EXPECT_FALSE(__asan_address_is_poisoned(p + 59));
    EXPECT_TRUE(__asan_address_is_poisoned(p + 60));
    const char* name = getmemname(p);
    EXPECT_STREQ(name, "guarded");
    // Handing out the name opens the name's bytes, which start at p + 76, and leaves the sentinel
    // at p + 60 guarded.
    EXPECT_TRUE(__asan_address_is_poisoned(p + 60));
    freememadr(p);
    EXPECT_FALSE(__asan_address_is_poisoned(p + 60));
    EXPECT_EQ(checkclass(t.number), "");
#else
    GTEST_SKIP() << "only a sanitised build guards the arena";
#endif
}

TEST_F(Memory, ClassWithoutTrailerStillHoldsFreeLinks)
{
    // No trailer, granularity 8: the least block must still hold a free
    // block's two links when it is freed between reserved neighbours.
    std::vector<uint8_t> area(4096);
    // The start is moved by 3 bytes, so the class has to align its own blocks rather than rely on
    // the caller's address.
    ASSERT_GT(creatememclass(9, "BARE", area.data() + 3, 4000, 8, 32, 0, 0, 0, 0, 0), 0u);
    void* a = reservememadr("ignored", 1, 9);
    void* b = reservememadr(nullptr, 0, 9);
    void* c = reservememadr(nullptr, 5, 9);
    ASSERT_TRUE(a && b && c);
    // This class stores no names, so the one passed in is dropped instead of taking up room.
    EXPECT_EQ(getmemname(a), nullptr);
    EXPECT_GE(spanof(hdr(b)), 2 * sizeof(void*));
    // With a and c still reserved there is no neighbour to merge with, so b has to carry the list
    // links itself.
    freememadr(b);
    EXPECT_EQ(checkclass(9), "");
    freememadr(a);
    freememadr(c);
    EXPECT_EQ(checkclass(9), "");
    EXPECT_EQ(countfree(getmemclass(9)), 1);
    deletememclass(9);
}

TEST_F(Memory, RefusesAnAreaTooSmall)
{
    std::vector<uint8_t> area(512);
    // Refusal shows as 0 and leaves no table entry behind. It is also silent, since a report would
    // end the process through the fixture's hook.
    for (uint32_t size : {0u, 64u, 150u})
        EXPECT_EQ(creatememclass(10, "TINY", area.data(), size, 8, 32, 16, 1, 1, 1, 0), 0u) << size;
    EXPECT_EQ(getmemclass(10), nullptr);
    EXPECT_EQ(creatememclass(10, "TINY", nullptr, 4096, 8, 32, 16, 1, 1, 1, 0), 0u);
}

TEST_F(Memory, FreeClassNumbers)
{
    std::vector<uint8_t> area(1024);
    std::vector<int> made;
    // With reporting on, asking for a number when none is left ends the process.
    QuietErrors quiet;
    // Creating the class is what uses up its number, so each round gets another one. The limit of
    // 20 ends the loop if numbers never run out.
    for (int n = getfreememclass(); n > 0 && made.size() < 20; n = getfreememclass()) {
        // The classes share one buffer, so each new record overwrites the one before. That is
        // enough for testing the number table, but none of them could be reserved from afterwards.
        ASSERT_GT(creatememclass(n, "C", area.data(), static_cast<uint32_t>(area.size()), 8, 8, 0, 0, 0, 0, 0), 0u);
        made.push_back(n);
    }
    // Numbers run from 0 to 15 and 0 is not handed out, which leaves 15 at most.
    EXPECT_LE(made.size(), 15u);
    for (int n : made)
        EXPECT_GE(n, 1);
    {
        // None left: a value no caller can mistake for a class, and making a
        // class with it is refused, leaving class 0 alone.
        MemClass* zero = getmemclass(0);
        int n = getfreememclass();
        EXPECT_EQ(n, -1);
        EXPECT_EQ(creatememclass(n, "X", area.data(), 1024, 8, 8, 0, 0, 0, 0, 0), 0u);
        EXPECT_EQ(creatememclass(16, "X", area.data(), 1024, 8, 8, 0, 0, 0, 0, 0), 0u);
        EXPECT_EQ(getmemclass(0), zero);
    }
    for (int n : made)
        EXPECT_EQ(deletememclass(n), 1);
    ASSERT_FALSE(made.empty());
    // With the numbers given back, the search must start again at the one it found first.
    EXPECT_EQ(getfreememclass(), made.front());
}

TEST_F(Memory, NegativeSizesWhileQuiet)
{
    TestClass t;
    QuietErrors quiet;
    EXPECT_EQ(reservememadr("neg", -5, t.flags()), nullptr);
    EXPECT_EQ(reservememadr("neg", INT32_MIN, t.flags()), nullptr);
    void* p = reservememadr("p", 100, t.flags());
    // -1 has a meaning for resize and -2 has none, so the block comes back with its size
    // unchanged.
    EXPECT_EQ(resize(p, -2), p);
    EXPECT_EQ(getmemsize(p), 100u);
    EXPECT_EQ(countfree(t.record()), 1);
    EXPECT_EQ(checkclass(t.number), "");
}

TEST(MemoryDeathTest, BadSizesAreFatal)
{
    // This style runs the test binary afresh for the child instead of continuing from a bare fork,
    // which matters in a program that also starts threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Case {
        const char* what;
        void (*call)();
        const char* text;
    } cases[] = {
        {"reserve", [] { TestClass t; reservememadr("x", -1, t.flags()); },
         "reservememadr - BAD SIZE VALUE -1\nFILE cmn.memory LINE [0-9]+\n"},
        {"resize",
         [] {
             TestClass t;
             resize(reservememadr("x", 10, t.flags()), -7);
         },
         "resize - BAD RESIZE VALUE -7\nFILE cmn.resize LINE [0-9]+\n"},
        {"class", [] { creatememclass(16, "X", nullptr, 0, 8, 8, 0, 0, 0, 0, 0); },
         "creatememclass - CLASS NUMBER OF 16 IS OUT OF RANGE. SHOULD BE 0..15\n"},
    };
    // In the child the report must print its text and exit with the fatal status. If the call
    // comes back, exit status 3 fails the check. The expected text is a regular expression, so the
    // source line number may be any number.
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        EXPECT_EXIT(
            {
                os::setmessageboxhook(printbox);
                k.call();
                std::fputs("returned\n", stderr);
                std::_Exit(3);
            },
            testing::ExitedWithCode(FATAL_EXITSTATUS), k.text);
    }
}

TEST(MemoryDeathTest, NoFreeClassIsFatal)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The loop is left through the report: when the numbers run out, getfreememclass must not
    // return, and status 3 would show that it did.
    EXPECT_EXIT(
        {
            os::setmessageboxhook(printbox);
            static uint8_t area[1024];
            for (int n = getfreememclass(); n > 0; n = getfreememclass())
                creatememclass(n, "C", area, sizeof area, 8, 8, 0, 0, 0, 0, 0);
            std::_Exit(3);
        },
        testing::ExitedWithCode(FATAL_EXITSTATUS), "getfreememclass - NO FREE CLASSES.  16 IS MAXIMUM\n");
}

TEST_F(Memory, StartupArenaAndAClassInsideIt)
{
    ASSERT_EQ(initmemory(STARTUP_ARENA_SIZE), 1);
    MemClass* ram = getmemclass(0);
    ASSERT_NE(ram, nullptr);
    EXPECT_STREQ(ram->name, "RAM");
    // Class numbers 0 and 1 lead to the same record, so blocks reserved under either share one
    // arena.
    EXPECT_EQ(getmemclass(1), ram);
    EXPECT_NE(ram->lock, nullptr);
    EXPECT_EQ(ram->trailersize, 16u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(dataof(ram->first->next)) % 32, 0u);
    EXPECT_EQ(checkclass(0), "");
    // Kept as the baseline: when the blocks are freed at the end, the largest free block must have
    // this size again.
    const uint32_t ramfree = ram->freefirst->size;

    int saved = defaultmemclass;
    defaultmemclass = 1;
    EXPECT_EQ(largestfreemem(), ramfree);
    void* feres = reservememadr("FERES", 600000, 1);
    ASSERT_NE(feres, nullptr);
    // The header keeps the number the caller used, 1, although the record is the same as class
    // 0's.
    EXPECT_EQ(hdr(feres)->flags & MEM_CLASSMASK, 1);
    // Builds a class inside a block of the arena, giving it exactly the block's data bytes so that
    // it can't reach the block's trailer.
    ASSERT_GT(creatememclass(3, "FERES", feres, 600000, 16, 16, 16, 0, 0, 1, 0), 0u);
    MemClass* fe = getmemclass(3);
    EXPECT_EQ(fe->options, static_cast<uint32_t>(MEM_NAMED));
    EXPECT_EQ(fe->lock, nullptr);

    defaultmemclass = 3;
    void* screen = reservememadr("screen", 5000, 3);
    void* loose = reservemem(77);
    ASSERT_TRUE(screen && loose);
    EXPECT_STREQ(getmemname(screen), "screen");
    EXPECT_EQ(reinterpret_cast<uintptr_t>(screen) % 16, 0u);
    EXPECT_EQ(checkclass(3), "");
    // Work inside the inner class must not disturb the outer chain or the trailer of the block
    // that holds it.
    EXPECT_EQ(checkclass(0), "");
    freememadr(screen);
    freemem(loose);
    EXPECT_EQ(countfree(fe), 1);

    // The inner class goes first, because its record lies in the block that is freed below.
    deletememclass(3);
    EXPECT_EQ(getmemclass(3), nullptr);
    defaultmemclass = 1;
    freememadr(feres);
    EXPECT_EQ(largestfreemem(), ramfree);
    EXPECT_EQ(checkclass(0), "");
    defaultmemclass = saved;
}

// The arena's bytes in reserved blocks as a walk of its chain finds them.
uint64_t walkedinuse()
{
    const MemClass* ram = getmemclass(0);
    uint64_t used = 0;
    for (MemBlockHeader* h = ram->first->next; h != ram->last; h = h->next)
        if (h->tag == MEM_TAGRESERVED)
            used += HEADER + spanof(h);
    return used;
}

// The arena counts what its blocks hold through reserves, resizes and frees
// (merges with free neighbours included), keeps the most it held, and a new
// arena starts both again; a class of its own area is not the arena.
TEST_F(Memory, TheArenaKeepsWhatItHoldsAndItsHighWaterMark)
{
    ASSERT_EQ(initmemory(STARTUP_ARENA_SIZE), 1);
    EXPECT_EQ(arenainuse(), 0u);
    EXPECT_EQ(arenahighwater(), 0u);
    // A fixed seed gives the same stream of numbers on each run.
    std::mt19937 rng(7);
    std::vector<void*> live;
    uint64_t most = 0;
    for (int i = 0; i < 3000; ++i) {
        // Half of the picks reserve, a quarter resize and a quarter free; with nothing live, a
        // reserve is forced.
        const uint32_t pick = rng() % 8;
        if (pick < 4 || live.empty()) {
            if (void* p = reservememadr("hw", static_cast<int32_t>(rng() % 20000), rng() % 2 ? uint32_t(MEM_HIGHEND) : 0u))
                live.push_back(p);
        } else if (pick < 6) {
            // Sizes run from -1 to 29998, so the take-everything request is covered along with
            // shrinking, growing and clamping.
            resize(live[rng() % live.size()], static_cast<int32_t>(rng() % 30000) - 1);
        } else {
            const size_t k = rng() % live.size();
            freememadr(live[k]);
            live.erase(live.begin() + static_cast<long>(k));
        }
        const uint64_t used = walkedinuse();
        most = std::max(most, used);
        ASSERT_EQ(arenainuse(), used) << "step " << i;
        // The mark is compared with the totals seen between calls, so a call that counted old and
        // new room together, even for a moment, would push it above most.
        ASSERT_EQ(arenahighwater(), most) << "step " << i;
    }
    ASSERT_GT(most, 0u);
    for (void* p : live)
        freememadr(p);
    EXPECT_EQ(arenainuse(), 0u);
    // Frees lower the amount in use but not the mark.
    EXPECT_EQ(arenahighwater(), most);
    {
        TestClass other;
        ASSERT_NE(reservememadr("elsewhere", 4000, other.flags()), nullptr);
        EXPECT_EQ(arenainuse(), 0u);
    }
    ASSERT_EQ(initmemory(STARTUP_ARENA_SIZE), 1);
    EXPECT_EQ(arenahighwater(), 0u);
}

TEST_F(Memory, ClassZeroUnderConcurrentUse)
{
    ASSERT_EQ(initmemory(STARTUP_ARENA_SIZE), 1);
    auto worker = [](int seed) {
        std::mt19937 rng(static_cast<uint32_t>(seed));
        std::vector<std::pair<uint8_t*, uint8_t>> mine;
        for (int i = 0; i < 4000; ++i) {
            if (mine.size() < 40 && rng() % 3) {
                auto size = static_cast<int32_t>(rng() % 3000);
                // Uses class 0 or 1 at random, two numbers for one arena, so both ways in must be
                // covered by the same lock.
                auto* p = static_cast<uint8_t*>(reservememadr("thr", size, rng() % 2));
                if (!p)
                    continue;
                // Each block is filled with one random byte and checked before it is freed, so a
                // block handed to two threads would most likely show as a foreign byte.
                auto fill = static_cast<uint8_t>(rng());
                std::memset(p, fill, static_cast<size_t>(size));
                mine.emplace_back(p, fill);
            } else if (!mine.empty()) {
                size_t k = rng() % mine.size();
                uint8_t* p = mine[k].first;
                for (uint32_t j = 0; j < getmemsize(p); ++j)
                    ASSERT_EQ(p[j], mine[k].second);
                freememadr(p);
                mine.erase(mine.begin() + static_cast<long>(k));
            }
        }
        for (auto& [p, fill] : mine)
            freememadr(p);
    };
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back(worker, t + 1);
    for (auto& t : threads)
        t.join();
    // The walk reads headers without holding the lock, so it has to wait until the threads are
    // joined.
    EXPECT_EQ(checkclass(0), "");
    EXPECT_EQ(countfree(getmemclass(0)), 1);
}

// Tens of thousands of reserve, free and resize calls against a model of the
// live blocks: every block's contents survive, sizes are what was asked (or
// clamped only when the room was not there), and the walk stays clean.
TEST_F(Memory, RandomizedAgainstModel)
{
    // The same sequence runs on a class without a lock and on one with it.
    for (int locked = 0; locked < 2; ++locked) {
        SCOPED_TRACE(locked);
        TestClass t(1 << 20, 11, locked);
        MemClass* c = t.record();
        struct Live {
            uint32_t size;
            uint8_t seed;
            std::string name;
        };
        std::map<uint8_t*, Live> live;
        std::mt19937 rng(1234);
        // Steps by 7 modulo 256, so neighbouring bytes differ and contents copied to a shifted
        // place are noticed.
        auto pattern = [](uint8_t seed, uint32_t i) { return static_cast<uint8_t>(seed + i * 7); };
        auto fill = [&](uint8_t* p, const Live& l, uint32_t from) {
            for (uint32_t i = from; i < l.size; ++i)
                p[i] = pattern(l.seed, i);
        };
        auto intact = [&](uint8_t* p, const Live& l, uint32_t upto) {
            for (uint32_t i = 0; i < upto; ++i)
                if (p[i] != pattern(l.seed, i))
                    return false;
            return true;
        };
        // 5 in 100 sizes are below 8, 85 are below 2000 and 10 reach up to 59999, which mixes
        // least-size blocks with ones that may not fit.
        auto randomsize = [&]() -> int32_t {
            uint32_t r = rng() % 100;
            if (r < 5)
                return static_cast<int32_t>(rng() % 8);
            if (r < 90)
                return static_cast<int32_t>(rng() % 2000);
            return static_cast<int32_t>(rng() % 60000);
        };
        const uint32_t flagchoice[] = {0, MEM_HIGHEND, MEM_LARGEST};

        for (int op = 0; op < 40000; ++op) {
            uint32_t what = rng() % 10;
            if (what < 4 || live.empty()) {
                int32_t size = randomsize();
                std::string name = rng() % 4 ? "b" + std::to_string(op % 1000) : "";
                uint32_t flags = t.flags(flagchoice[rng() % 3]);
                auto* p = static_cast<uint8_t*>(reservememadr(name.empty() ? nullptr : name.c_str(), size, flags));
                if (!p) {
                    uint64_t need = roomneeded(c, static_cast<uint64_t>(size), name.empty() ? 0 : name.size() + 1);
                    // The list rises by size, so freelast is the largest free block; a refusal is
                    // right just when even that one is too small.
                    ASSERT_TRUE(!c->freelast || c->freelast->size < need) << "refused although a block fits";
                    continue;
                }
                // An address already in the model would mean that a live block was handed out
                // again.
                ASSERT_EQ(live.count(p), 0u);
                Live l{static_cast<uint32_t>(size), static_cast<uint8_t>(rng()), name};
                ASSERT_EQ(getmemsize(p), l.size);
                fill(p, l, 0);
                live[p] = l;
            } else if (what < 7) {
                auto it = std::next(live.begin(), static_cast<long>(rng() % live.size()));
                ASSERT_TRUE(intact(it->first, it->second, it->second.size)) << "contents lost before free";
                if (it->second.name.empty()) {
                    ASSERT_EQ(getmemname(it->first), nullptr);
                } else {
                    ASSERT_STREQ(getmemname(it->first), it->second.name.c_str());
                }
                ASSERT_EQ(freememadr(it->first), 1);
                live.erase(it);
            } else {
                auto it = std::next(live.begin(), static_cast<long>(rng() % live.size()));
                uint8_t* p = it->first;
                Live& l = it->second;
                int32_t want = rng() % 8 == 0 ? -1 : randomsize();
                // Resize works in place, so the address must stay the same even when the request
                // can't be met.
                ASSERT_EQ(resize(p, want), p);
                uint32_t got = getmemsize(p);
                if (want >= 0 && got != static_cast<uint32_t>(want)) {
                    // Clamped: only when what was asked did not fit, and then
                    // to the whole span with no free block after it.
                    ASSERT_LT(got, static_cast<uint32_t>(want));
                    ASSERT_FALSE(hdr(p)->next->flags & MEM_FREELIST);
                    // A clamped block uses its whole span: data, trailer and name add up to it
                    // with no slack.
                    ASSERT_EQ(got + c->trailersize + namebytes(p), spanof(hdr(p)));
                }
                ASSERT_TRUE(intact(p, l, std::min(l.size, got))) << "contents lost in resize";
                uint32_t old = l.size;
                l.size = got;
                // The model takes over the size actually granted and gives the gained bytes the
                // pattern, so later checks cover them too.
                if (got > old)
                    fill(p, l, old);
                if (!l.name.empty()) {
                    ASSERT_STREQ(getmemname(p), l.name.c_str());
                }
            }
            // The walk goes through the whole chain, so it runs every 97th operation, 413 times in
            // 40000.
            if (op % 97 == 0) {
                ASSERT_EQ(checkclass(t.number), "") << "at operation " << op;
            }
        }
        ASSERT_EQ(checkclass(t.number), "");
        for (auto& [p, l] : live) {
            ASSERT_TRUE(intact(p, l, l.size));
            freememadr(p);
        }
        EXPECT_EQ(checkclass(t.number), "");
        // With everything freed, one block of the starting span must be left; a missed merge or a
        // lost byte would show here.
        EXPECT_EQ(countfree(c), 1);
        EXPECT_EQ(c->freefirst->size, t.freespan);
    }
}

TEST(MemoryFill, PhaseFollowsTheStoreWidth)
{
    // Stores of 1, 2 and 4 bytes reach the 8-byte boundary, each writing the
    // pattern's low bytes; from there the pattern repeats in its own phase.
    alignas(16) uint8_t buf[48];
    std::memset(buf, 0xEE, sizeof buf);
    // From offset 1 the stores are 1, 2 and 4 bytes up to offset 8, then 4 and 2, which makes 13.
    // Each starts again at the low byte, DD, so the phase is broken until the boundary.
    fillmem(buf + 1, 13, 0xAABBCCDD);
    const uint8_t want[] = {0xEE, 0xDD, 0xDD, 0xCC, 0xDD, 0xCC, 0xBB, 0xAA,
                            0xDD, 0xCC, 0xBB, 0xAA, 0xDD, 0xCC, 0xEE};
    EXPECT_EQ(std::memcmp(buf, want, sizeof want), 0);

    std::memset(buf, 0xEE, sizeof buf);
    fillmemword(buf + 6, 7, 0x1234);  // one 2-byte store to the boundary, then a 4, 2, 1 tail
    const uint8_t want2[] = {0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0x34, 0x12,
                             0x34, 0x12, 0x34, 0x12, 0x34, 0xEE};
    EXPECT_EQ(std::memcmp(buf, want2, sizeof want2), 0);
}

TEST(MemoryFill, StaysWithinTheDestination)
{
    alignas(16) uint8_t buf[160];
    for (uint32_t offset = 0; offset < 8; ++offset)
        for (uint32_t length = 0; length < 100; ++length) {
            // 0xEE is none of the pattern's bytes 4, 3, 2 and 1, so a byte that differs from it
            // must have been written.
            std::memset(buf, 0xEE, sizeof buf);
            fillmem(buf + 16 + offset, length, 0x01020304);
            for (uint32_t i = 0; i < sizeof buf; ++i) {
                bool inside = i >= 16 + offset && i < 16 + offset + length;
                ASSERT_EQ(buf[i] != 0xEE, inside) << offset << " " << length << " " << i;
            }
            // Aligned to the pattern's width the phase is kept from the start.
            // The tail of 2 and 1 bytes again takes the pattern's low bytes.
            if (offset % 4 == 0) {
                // With length 7, whole is 4: the bytes are 4 3 2 1, then the 2-byte store gives 4
                // 3 and the last one 4.
                uint32_t whole = length & ~3u;
                for (uint32_t i = 0; i < length; ++i)
                    ASSERT_EQ(buf[16 + offset + i], i < whole ? 4 - i % 4 : (i - whole) % 2 ? 3 : 4);
            }
        }
    std::memset(buf, 0xEE, sizeof buf);
    fillmembyte(buf + 3, 101, 0x7F);
    clearmem(buf + 120, 9);
    for (uint32_t i = 3; i < 104; ++i)
        ASSERT_EQ(buf[i], 0x7F);
    for (uint32_t i = 120; i < 129; ++i)
        ASSERT_EQ(buf[i], 0);
    // The bytes next to both ranges, at 2, 104 and 129, must be untouched.
    EXPECT_EQ(buf[2], 0xEE);
    EXPECT_EQ(buf[104], 0xEE);
    EXPECT_EQ(buf[129], 0xEE);
}

TEST(MemoryMove, OverlapsEitherWay)
{
    struct Case {
        // Moving up over an overlap needs copying from the end and moving down needs it from the
        // start; the other cases are a move onto itself, separate ranges and no bytes.
        int from, to, length;
    } cases[] = {{0, 10, 50}, {10, 0, 50}, {0, 1, 99}, {1, 0, 99}, {5, 5, 20}, {0, 60, 30}, {3, 3, 0}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.to);
        uint8_t buf[128], want[128];
        for (int i = 0; i < 128; ++i)
            buf[i] = static_cast<uint8_t>(i * 3 + 1);
        std::memcpy(want, buf, sizeof buf);
        // The expected result goes through a separate copy, so overlap can't spoil it.
        std::vector<uint8_t> copy(buf + k.from, buf + k.from + k.length);
        std::copy(copy.begin(), copy.end(), want + k.to);
        // The source comes first here, the reverse of memmove's order.
        movemem(buf + k.from, buf + k.to, static_cast<uint32_t>(k.length));
        EXPECT_EQ(std::memcmp(buf, want, sizeof buf), 0);
    }
}

TEST(MemoryPages, WholePagesTouched)
{
    size_t size = 1;
    // The size is passed by address and comes back rounded up to whole pages, so asking for 1 byte
    // reveals the page size.
    auto* p = static_cast<uint8_t*>(allocpages(&size));
    ASSERT_NE(p, nullptr);
    EXPECT_GE(size, 4096u);
    size_t page = size;
    freepages(p);
    // One byte over 40 pages must give 41.
    size = page * 40 + 1;
    p = static_cast<uint8_t*>(allocpages(&size));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(size, page * 41);
    // Starts off a page boundary and ends exactly at the end of the allocation, so going on to one
    // page too many would leave it.
    touchmempages(p + 100, static_cast<uint32_t>(size - 100));
    p[size - 1] = 1;
    freepages(p);
    EXPECT_GT(totalphysmem(), 0u);
}

}
