#include "lib/io/cdstream.h"

#include <atomic>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "lib/reportcases.h"
#include "os/waitfor.h"
#include "os/files.h"
#include "os/tempdir.h"
#include "lib/core/bytes.h"
#include "lib/core/fatal.h"
#include "lib/core/memory.h"
#include "lib/core/threads.h"
#include "lib/io/files.h"
#include "lib/io/streamwrite.h"

namespace {

using namespace std::string_literals;

// Data of chunk `index`: a pattern that shows any byte out of place.
std::string chunkdata(uint32_t index, uint32_t length)
{
    std::string s(length, '\0');
    for (uint32_t i = 0; i < length; i++)
        s[i] = static_cast<char>((index * 131 + i * 7 + (i >> 8)) & 0xFF);
    return s;
}

struct Chunk {
    std::string id;
    std::string data;
    bool operator==(const Chunk&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Chunk& c)
{
    return out << c.id << "+" << c.data.size();
}

// A stream file as written, with what each stream should receive.
struct StreamFile {
    std::vector<uint8_t> bytes;
    std::vector<Chunk> chunks;       // in file order
    std::vector<uint32_t> offsets;   // of each chunk in the file

    void add(const std::string& id, uint32_t length)
    {
        Chunk c{id, chunkdata(static_cast<uint32_t>(chunks.size()), length)};
        offsets.push_back(static_cast<uint32_t>(bytes.size()));
        putstreamchunk(bytes, id.data(), c.data.data(), length);
        chunks.push_back(c);
    }
    void end()
    {
        offsets.push_back(static_cast<uint32_t>(bytes.size()));
        putstreamend(bytes);
        chunks.push_back({"SCEl", ""});
    }
    // The chunks whose identifier starts with `prefix` ("" for all), from chunk `from`.
    std::vector<Chunk> with(const std::string& prefix, size_t from = 0, bool exclude = false) const
    {
        std::vector<Chunk> out;
        for (size_t i = from; i < chunks.size(); i++)
            if ((chunks[i].id.compare(0, prefix.size(), prefix) == 0) != exclude)
                out.push_back(chunks[i]);
        return out;
    }
    std::string text() const { return std::string(bytes.begin(), bytes.end()); }
};

// What a consumer received from one stream; "END" for each end marker.
using Received = std::vector<Chunk>;

std::string idtext(uint32_t id)
{
    std::string s(4, '\0');
    writebe32(s.data(), id);
    return s;
}

// Takes chunks from every stream until each has seen `ends` end markers, or,
// with ends 0, until the reader is idle and nothing more comes. Bursty: it
// holds a random number of chunks before releasing them, and releases all it
// holds whenever nothing new is ready, so the reader always gets on.
std::vector<Received> drainstreams(const std::vector<CdStream*>& streams, int ends, uint32_t seed)
{
    std::mt19937 random(seed);
    std::vector<Received> got(streams.size());
    std::vector<std::vector<StreamChunkHeader*>> held(streams.size());
    std::vector<int> endsseen(streams.size(), 0);
    auto releaseall = [&] {
        for (size_t k = 0; k < streams.size(); k++) {
            for (StreamChunkHeader* c : held[k])
                releasestreamchunk(streams[k], c);
            held[k].clear();
        }
    };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(VAROVM_WAIT_SECONDS);
    for (;;) {
        const bool idle = isstreamidle();
        bool any = false;
        for (size_t k = 0; k < streams.size(); k++) {
            StreamChunkHeader* c = getstreamchunk(streams[k]);
            if (!c)
                continue;
            any = true;
            if (isstreamend(c)) {
                got[k].push_back({"END", ""});
                endsseen[k]++;
                continue;
            }
            const uint32_t size = streamchunksize(c);
            got[k].push_back({idtext(streamchunkid(c)), std::string(reinterpret_cast<const char*>(streamchunkdata(c)), size - 8)});
            held[k].push_back(c);
            if (held[k].size() > random() % 4)
                releaseall();
        }
        if (!any) {
            releaseall();
            bool done = true;
            for (size_t k = 0; k < streams.size(); k++)
                done = done && (ends ? endsseen[k] >= ends : idle);
            if (done)
                break;
            if (std::chrono::steady_clock::now() > deadline) {
                ADD_FAILURE() << "the stream never ended";
                break;
            }
            std::this_thread::yield();
        } else if (random() % 8 == 0) {
            std::this_thread::yield();   // a slow frame
        }
    }
    releaseall();
    return got;
}

Received withend(std::vector<Chunk> chunks)
{
    chunks.push_back({"END", ""});
    return chunks;
}

constexpr uint32_t SCMARK = 0x53430000;  // "SC" in the two high bytes
constexpr uint32_t HIGHMASK = 0xFFFF0000;

// An install tree and a CD in a temporary directory, with the file table and
// memory the streams read through.
struct StreamTree : ::testing::Test {
    TempDir root;
    void SetUp() override
    {
        static bool once = [] {
            initthreads();
            initmemory(16 * 1024 * 1024);
            return true;
        }();
        (void)once;
        os::setinstalldir(root.dir("Install"));
        os::setcddir('E', root.dir("Disc"));
        libreporterrors = 1;
        ASSERT_EQ(initfiles(), 1);
    }
    void TearDown() override
    {
        shutfiletable();
        os::setcddir('E', "");
        os::setinstalldir("");
        libreporterrors = 1;
    }
};

struct CdStreams : StreamTree {
    uint32_t freebefore = 0;
    CdStream* stream = nullptr;
    void SetUp() override
    {
        StreamTree::SetUp();
        freebefore = largestfreemem();
    }
    void TearDown() override
    {
        delstream(stream);
        EXPECT_EQ(getprimarystream(), nullptr);
        EXPECT_EQ(largestfreemem(), freebefore) << "the stream left memory behind";
        setstreamblocks(STREAMBLOCKS_DEFAULT);
        StreamTree::TearDown();
    }
    std::string put(const std::string& name, const StreamFile& f)
    {
        root.put("Disc/Movie/" + name, f.text());
        return "E:\\movie\\" + name;
    }
    CdStream* make(uint32_t buffersize)
    {
        stream = newcdstream(buffersize, 1000, 0);
        EXPECT_NE(stream, nullptr);
        return stream;
    }
    // Lets the reader finish its current work (it goes idle once a file has
    // ended or failed).
    bool settled() { return waitfor([] { return isstreamidle() == 1; }); }
};

TEST_F(CdStreams, ChunksArriveByteExactThroughManyWrapsToABurstyConsumer)
{
    std::mt19937 random(7);
    StreamFile f;
    for (int i = 0; i < 300; i++) {
        if (random() % 3 == 0)
            f.add(i % 2 ? "SCa1" : "SCb2", random() % 2041);   // up to half the sub-stream's ring
        else
            f.add("VFRM", random() % 8185);                        // up to half the primary's ring
    }
    const std::string name = put("many.str", f);
    make(16384);
    CdStream* sound = newsubstream(SCMARK, HIGHMASK, 4096, 0);
    // Never gets a chunk: the first matching sub-stream takes them.
    CdStream* shadowed = newsubstream(0x53436131, 0xFFFFFFFF, 4096, 0);
    ASSERT_NE(sound, nullptr);
    ASSERT_NE(shadowed, nullptr);
    openstreamfile(stream, name.c_str());
    std::vector<Received> got;
    std::thread consumer([&] { got = drainstreams({stream, sound, shadowed}, 1, 11); });
    consumer.join();
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0], withend(f.with("SC", 0, true)));
    EXPECT_EQ(got[1], withend(f.with("SC")));
    EXPECT_EQ(got[2], withend({}));
    // One end marker each, then nothing.
    for (CdStream* s : {stream, sound, shadowed}) {
        EXPECT_EQ(getstreamchunk(s), nullptr);
        EXPECT_EQ(getstreamlevel(s), 0);
    }
}

TEST_F(CdStreams, ChunksUpToHalfTheirRingAreTakenAndOneByteMoreStopsTheStream)
{
    struct Case {
        const char* what;
        const char* id;
        uint32_t size;   // including the header
        bool accepted;
    } cases[] = {
        {"primary, exactly half", "VFRM", 8192, true},
        {"primary, one byte more", "VFRM", 8193, false},
        {"sub-stream, exactly half", "SCxx", 2048, true},
        {"sub-stream, one byte more", "SCxx", 2049, false},
    };
    make(16384);
    CdStream* sound = newsubstream(SCMARK, HIGHMASK, 4096, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StreamFile f;
        f.add("VFRM", 100);
        f.add("SCaa", 50);
        f.add(c.id, c.size - 8);
        f.add("VFRM", 30);
        const std::string name = put("half.str", f);
        openstreamfile(stream, name.c_str());
        ASSERT_TRUE(settled());
        std::vector<Received> got = drainstreams({stream, sound}, 0, 3);
        if (c.accepted) {
            EXPECT_EQ(got[0], withend(f.with("SC", 0, true)));
            EXPECT_EQ(got[1], withend(f.with("SC")));
        } else {
            // The good chunks before it, then an empty chunk per stream
            // carrying the stream's own identifier; no end marker.
            EXPECT_EQ(got[0], (Received{f.chunks[0], {std::string(4, '\0'), ""}}));
            EXPECT_EQ(got[1], (Received{f.chunks[1], {"SC\0\0"s, ""}}));
        }
    }
}

TEST_F(CdStreams, DamagedStreamsStopCleanly)
{
    struct Case {
        const char* what;
        void (*damage)(std::vector<uint8_t>& bytes);
    } cases[] = {
        {"size below the header", [](std::vector<uint8_t>& b) { putstreamheader(b, "VFRM", 7); }},
        {"size zero", [](std::vector<uint8_t>& b) { putstreamheader(b, "VFRM", 0); }},
        {"size of four gigabytes", [](std::vector<uint8_t>& b) { putstreamheader(b, "VFRM", 0xFFFFFFFF); }},
        {"chunk longer than the file", [](std::vector<uint8_t>& b) {
             putstreamheader(b, "VFRM", 1000);
             b.insert(b.end(), 500, 0x55);
         }},
        {"sub-stream chunk longer than the file", [](std::vector<uint8_t>& b) {
             putstreamheader(b, "SCzz", 1000);
             b.insert(b.end(), 200, 0x55);
         }},
        {"identifier that reads as a ring marker", [](std::vector<uint8_t>& b) {
             putstreamheader(b, "\xFF\xFF\xFF\xFF", 16);
             b.insert(b.end(), 8, 0x55);
         }},
        {"a few bytes after the last chunk", [](std::vector<uint8_t>& b) { b.insert(b.end(), 3, 0x55); }},
    };
    make(16384);
    CdStream* sound = newsubstream(SCMARK, HIGHMASK, 4096, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StreamFile f;
        f.add("VFRM", 3000);
        f.add("SCaa", 100);
        c.damage(f.bytes);
        const std::string name = put("damaged.str", f);
        openstreamfile(stream, name.c_str());
        ASSERT_TRUE(settled());
        std::vector<Received> got = drainstreams({stream, sound}, 0, 5);
        EXPECT_EQ(got[0], (Received{f.chunks[0], {std::string(4, '\0'), ""}}));
        EXPECT_EQ(got[1], (Received{f.chunks[1], {"SC\0\0"s, ""}}));
        EXPECT_EQ(getstreamchunk(stream), nullptr);
    }
}

TEST_F(CdStreams, EndChunkIsHandedOnOrSkipsToTheQueuedFile)
{
    // Larger than the ring, so the reader is still in the first file when
    // the follow-up is queued.
    StreamFile first;
    for (int i = 0; i < 12; i++)
        first.add("VFRM", 4000);
    first.end();
    first.add("VFRM", 10);   // after the end chunk: never read
    StreamFile second;
    second.add("VFRM", 20);
    second.add("VFRM", 5000);
    const std::string one = put("one.str", first), two = put("two.str", second);
    make(16384);

    // Alone, the end chunk is handed on and the stream stops after it.
    openstreamfile(stream, one.c_str());
    std::vector<Chunk> expect = first.with("");
    expect.pop_back();
    EXPECT_EQ(drainstreams({stream}, 0, 1)[0], expect);

    // With a file queued behind it, the end chunk is dropped and the next
    // file follows at once.
    openstreamfile(stream, one.c_str());
    ASSERT_TRUE(waitfor([&] { return isstreamfull(stream) == 1; }));
    queuestreamplay(stream, two.c_str());
    expect.pop_back();
    for (const Chunk& c : second.chunks)
        expect.push_back(c);
    EXPECT_EQ(drainstreams({stream}, 1, 2)[0], withend(expect));
    EXPECT_EQ(getstreamchunk(stream), nullptr) << "one end marker gives one end";
}

TEST_F(CdStreams, EndChunkEndsTheStreamWhicheverRingTakesIt)
{
    // A sub-stream for "SC.." identifiers takes the end chunk too; the
    // stream still ends there and nothing behind it is read.
    StreamFile f;
    f.add("VFRM", 300);
    f.add("SCaa", 40);
    f.end();
    f.add("VFRM", 10);
    f.add("SCbb", 10);
    const std::string name = put("subend.str", f);
    make(16384);
    CdStream* sound = newsubstream(SCMARK, HIGHMASK, 4096, 0);
    openstreamfile(stream, name.c_str());
    ASSERT_TRUE(settled());
    std::vector<Received> got = drainstreams({stream, sound}, 0, 4);
    EXPECT_EQ(got[0], (Received{f.chunks[0]}));
    EXPECT_EQ(got[1], (Received{f.chunks[1], f.chunks[2]}));
    EXPECT_EQ(getstreamchunk(stream), nullptr);
    EXPECT_EQ(getstreamchunk(sound), nullptr);
}

TEST_F(CdStreams, OpeningDropsTheQueuedRequestsAndTheCurrentFile)
{
    StreamFile big, small, third;
    for (int i = 0; i < 20; i++)
        big.add("VFRM", 3000);
    small.add("VFRM", 77);
    small.add("VFRM", 1234);
    third.add("VFRM", 5);
    const std::string bigname = put("big.str", big), smallname = put("small.str", small),
                      thirdname = put("third.str", third);
    make(16384);
    openstreamfile(stream, bigname.c_str());
    ASSERT_TRUE(waitfor([&] { return isstreamfull(stream) == 1; }));
    queuestreamplay(stream, thirdname.c_str());
    EXPECT_GT(getstreamlevel(stream), 0);
    openstreamfile(stream, smallname.c_str());
    ASSERT_TRUE(settled());
    EXPECT_EQ(drainstreams({stream}, 1, 4)[0], withend(small.chunks));
    EXPECT_TRUE(havestreamblocks(STREAMBLOCKS_DEFAULT));
}

TEST_F(CdStreams, SeeksStartAtTheChunkAsked)
{
    StreamFile f;
    for (int i = 0; i < 40; i++)
        f.add(i % 4 ? "VFRM" : "SCqq", 100 + 37 * i);
    const std::string name = put("seek.str", f);
    make(16384);
    CdStream* sound = newsubstream(SCMARK, HIGHMASK, 4096, 0);

    // Opened to wait for a seek: nothing comes until the seek.
    interruptstreamopen(stream, name.c_str());
    ASSERT_TRUE(settled());
    EXPECT_EQ(getstreamchunk(stream), nullptr);
    seekstreamnow(stream, static_cast<int32_t>(f.offsets[13]));
    std::vector<Received> got = drainstreams({stream, sound}, 1, 8);
    EXPECT_EQ(got[0], withend(f.with("SC", 13, true)));
    EXPECT_EQ(got[1], withend(f.with("SC", 13)));

    // The rings reset, then a queued seek after the data kept.
    startstreamopen(stream, name.c_str());
    EXPECT_EQ(getstreamlevel(stream), 0);
    queuestreamseek(stream, static_cast<int32_t>(f.offsets[37]));
    got = drainstreams({stream, sound}, 1, 9);
    EXPECT_EQ(got[0], withend(f.with("SC", 37, true)));
    EXPECT_EQ(got[1], withend(f.with("SC", 37)));

    // Played from the start after the reset.
    startstreamplay(stream, name.c_str());
    got = drainstreams({stream, sound}, 1, 10);
    EXPECT_EQ(got[0], withend(f.with("SC", 0, true)));
}

TEST_F(CdStreams, MissingFilesAreDroppedWithoutHangingTheCaller)
{
    make(16384);
    for (auto start : {startstreamplay, startstreamopen, openstreamfile, queuestreamplay}) {
        start(stream, "E:\\movie\\missing.str");
        ASSERT_TRUE(settled());
        EXPECT_EQ(getstreamchunk(stream), nullptr);
    }
    // A name too long for a request opens nothing rather than a cut name.
    openstreamfile(stream, ("E:\\movie\\" + std::string(150, 'a')).c_str());
    ASSERT_TRUE(settled());
    EXPECT_EQ(getstreamchunk(stream), nullptr);
    EXPECT_TRUE(havestreamblocks(STREAMBLOCKS_DEFAULT));
}

TEST_F(CdStreams, DeletingAFullStreamStopsAndJoinsItsReader)
{
    StreamFile f;
    for (int i = 0; i < 20; i++)
        f.add("SCww", 2000);
    const std::string name = put("full.str", f);
    make(16384);
    CdStream* sound = newsubstream(SCMARK, HIGHMASK, 4096, 0);
    openstreamfile(stream, name.c_str());
    ASSERT_TRUE(waitfor([&] { return isstreamfull(sound) == 1; }));
    StreamChunkHeader* held = getstreamchunk(sound);
    ASSERT_NE(held, nullptr);
    EXPECT_FALSE(isstreamidle());
    delstream(stream);
    stream = nullptr;
    EXPECT_EQ(getprimarystream(), nullptr);
    EXPECT_EQ(isstreamidle(), 1);
    EXPECT_EQ(havestreamblocks(1), 0);
    EXPECT_EQ(largestfreemem(), freebefore);
    // Only one primary stream at a time.
    make(16384);
    EXPECT_EQ(newcdstream(16384, 1000, 0), nullptr);
}

std::string bigstream;

TEST_F(CdStreams, MisuseIsReported)
{
    StreamFile f;
    for (int i = 0; i < 20; i++)
        f.add("VFRM", 3000);
    bigstream = put("big.str", f);
    static const ReportCase cases[] = {
        {[] { setstreamblocks(0); }, "setstreamblocks - ILLEGAL NUMBER OF BLOCKS SET \\(0\\)\n"},
        {[] { allocstreamstruct(0x7FFF0000, 0, 1); }, "Memory allocation failure"},
        {[] {
             // One block: the reader keeps none while it reads, so the
             // first queued request takes it and the second finds none.
             setstreamblocks(1);
             CdStream* s = newcdstream(16384, 1000, 0);
             openstreamfile(s, bigstream.c_str());
             waitfor([s] { return isstreamfull(s) == 1; });
             queuestreamplay(s, "a");
             queuestreamplay(s, "b");
         },
         "getstreamblock - NO STREAM BLOCKS LEFT\n"},
        {[] { newcdstream(4096, 1000, 0); openstreamfile(getprimarystream(), bigstream.c_str()); waitfor([] { return false; }); },
         "Stream buffer too small \\(4096\\) for a disk block \\(16384\\)"},
    };
    expectreports(cases);
}

}  // namespace
