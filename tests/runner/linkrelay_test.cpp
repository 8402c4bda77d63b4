// The link relay: its command line, the line's impairment (seeded, so
// repeatable), its pace and delays, and the relay itself between two COM
// ports of this process.
#include "runner/linkrelay.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "os/clock.h"
#include "os/serial.h"
#include "os/tempdir.h"
#include "os/waitfor.h"

namespace {

// The words come by value because argv needs writable char pointers: they point into this copy,
// which lives until the parser has returned. No null pointer closes argv, so the parser has to go
// by the count.
bool parse(std::vector<std::string> words, LinkRelayOptions* options, std::string* error)
{
    // The program name goes in before the pointers are taken, since inserting moves the strings
    // and would leave earlier pointers stale.
    words.insert(words.begin(), "linkrelay");
    std::vector<char*> argv;
    for (std::string& w : words)
        argv.push_back(w.data());
    return parselinkrelayargs(int(argv.size()), argv.data(), options, error);
}

TEST(LinkRelayArgs, TakesTheImpairmentsAndRefusesWhatIsNotOne)
{
    LinkRelayOptions o;
    std::string error;
    ASSERT_TRUE(parse({"pty", "a", "b", "--loss", "5", "--dup", "2%", "--corrupt", "1", "--junk", "0.5", "--delay",
                       "40", "--baud", "9600", "--cut-after", "3000", "--seed", "77"},
                      &o, &error))
        << error;
    EXPECT_EQ(o.paths[0], "a");
    EXPECT_EQ(o.paths[1], "b");
    EXPECT_EQ(o.loss, 5);
    EXPECT_EQ(o.dup, 2);
    EXPECT_EQ(o.corrupt, 1);
    EXPECT_EQ(o.junk, 0.5);
    EXPECT_EQ(o.delay, 40u);
    EXPECT_EQ(o.baud, 9600u);
    EXPECT_EQ(o.cutafter, 3000);
    EXPECT_EQ(o.seed, 77u);
    // The same options object is parsed into again, so this also checks that a parse starts from
    // the defaults: otherwise 3000 and 9600 would remain from the call above.
    ASSERT_TRUE(parse({"pty", "a", "b"}, &o, &error));
    EXPECT_EQ(o.cutafter, -1) << "no cut unless asked";
    EXPECT_EQ(o.baud, 57600u);

    // Each row breaks one rule: too few paths, an unknown mode, one path for both ends, an option
    // with no value, a percentage outside 0..100, a negative delay, a zero rate, a number with
    // letters behind it, an empty number, an unknown option. "nan" has its own row because number
    // parsers such as strtod accept it.
    const std::vector<std::vector<std::string>> bad = {
        {},
        {"pty", "a"},
        {"tcp", "a", "b"},
        {"pty", "a", "a"},
        {"pty", "a", "b", "--loss"},
        {"pty", "a", "b", "--loss", "101"},
        {"pty", "a", "b", "--loss", "-1"},
        {"pty", "a", "b", "--dup", "x"},
        {"pty", "a", "b", "--corrupt", "nan"},
        {"pty", "a", "b", "--delay", "-5"},
        {"pty", "a", "b", "--baud", "0"},
        {"pty", "a", "b", "--cut-after", "3s"},
        {"pty", "a", "b", "--seed", ""},
        {"pty", "a", "b", "--speed", "1"},
    };
    for (const auto& words : bad) {
        std::string line;
        for (const auto& w : words)
            line += w + " ";
        SCOPED_TRACE(line);
        // Cleared for each row, so that the message of the row before cannot pass for this one's.
        error.clear();
        EXPECT_FALSE(parse(words, &o, &error));
        EXPECT_FALSE(error.empty());
    }
}

TEST(LinkRelayArgs, TheDatagramModeTakesAPortAndReorderingButNoBaud)
{
    LinkRelayOptions o;
    std::string error;
    ASSERT_TRUE(parse({"udp", "5000", "--loss", "10", "--reorder", "5", "--delay", "60"}, &o, &error)) << error;
    EXPECT_TRUE(o.datagrams);
    EXPECT_EQ(o.udpport, 5000);
    EXPECT_EQ(o.reorder, 5);
    EXPECT_EQ(o.loss, 10);
    // Ports must lie in 1..65535, which rules out 0 and 70000. --baud belongs to the pty mode
    // alone and --reorder to the udp mode alone, so each is refused in the other.
    for (const auto& words : std::vector<std::vector<std::string>>{
             {"udp"}, {"udp", "0"}, {"udp", "70000"}, {"udp", "x"}, {"udp", "5000", "--baud", "9600"},
             {"pty", "a", "b", "--reorder", "5"}, {"udp", "5000", "--reorder", "101"}}) {
        error.clear();
        EXPECT_FALSE(parse(words, &o, &error));
        EXPECT_FALSE(error.empty());
    }
}

TEST(RelayDatagrams, ImpairmentIsSeededAndLateDatagramsAreOvertaken)
{
    // Each run builds its own relay, so its draws start again from the seed. Everything is put in,
    // one datagram a millisecond, before anything is taken, so the result shows the order of
    // delivery over the whole run.
    auto run = [](const LinkRelayOptions& o) {
        RelayDatagrams net(o);
        os::IpxRelayEnds ends{};
        const uint64_t ms = 1000000;
        for (uint32_t i = 0; i < 2000; i++) {
            // The first two bytes hold the datagram's number, low byte first: 1999 is 0x07CF and
            // goes out as 0xCF, 0x07. The size of 8 tells these from noise, which has at most 4
            // bytes.
            uint8_t body[8] = {uint8_t(i), uint8_t(i >> 8), 1, 2, 3, 4, 5, 6};
            net.put(uint64_t(i) * ms, ends, body, sizeof body);
        }
        std::vector<std::vector<uint8_t>> out;
        for (const auto& d : net.take(UINT64_MAX))
            out.push_back(d.data);
        return std::make_pair(out, net.counts());
    };
    LinkRelayOptions o;
    o.datagrams = true;
    o.loss = 10;
    o.dup = 5;
    o.corrupt = 2;
    o.junk = 2;
    o.reorder = 5;
    o.delay = 3;
    o.seed = 5;
    const auto [first, counts] = run(o);
    EXPECT_EQ(run(o).first, first) << "the same seed, the same datagrams";
    // Ten percent of 2000 is 200 lost. The other two bands centre on five percent of the 1800 that
    // are left, which is 90.
    EXPECT_NEAR(double(counts.lost), 200, 60);
    EXPECT_NEAR(double(counts.duplicated), 90, 40);
    EXPECT_NEAR(double(counts.reordered), 90, 40);
    EXPECT_GT(counts.corrupted, 10u);
    EXPECT_GT(counts.junk, 10u);
    // Every datagram not lost comes out, twice when duplicated; noise comes
    // as datagrams of 1..4 bytes.
    EXPECT_EQ(size_t(std::count_if(first.begin(), first.end(), [](const auto& d) { return d.size() == 8; })),
              2000 - counts.lost + counts.duplicated);
    // Some full datagrams come after one sent later than they were.
    int overtaken = 0;
    int highest = -1;
    for (const auto& d : first) {
        if (d.size() != 8)
            continue;
        // The shift binds tighter than the or, so 0xCF and 0x07 give 0xCF | 0x700 = 1999 again.
        const int n = d[0] | d[1] << 8;
        if (n < highest)
            overtaken++;
        highest = std::max(highest, n);
    }
    EXPECT_GT(overtaken, 20);
    // With no delay and no reordering the numbers may not go back. Corruption is off as well
    // because a damaged number byte would look like a datagram out of order.
    o.reorder = o.delay = 0;
    o.corrupt = o.junk = 0;
    const auto [inorder, none] = run(o);
    EXPECT_EQ(none.reordered, 0u);
    highest = -1;
    for (const auto& d : inorder)
        if (d.size() == 8) {
            const int n = d[0] | d[1] << 8;
            // Loss and duplication are still on: a lost datagram leaves a gap and a duplicate
            // repeats its number, so equal is allowed and only a step back fails.
            EXPECT_GE(n, highest);
            highest = n;
        }
}

// The two vectors run in parallel: due[i] is the time in nanoseconds at which bytes[i] came off
// the line.
struct Out {
    std::vector<uint8_t> bytes;
    std::vector<uint64_t> due;
};

// Feeds `count` stretches of `size` bytes, one every `gap` ns, and drains
// the line as it goes.
Out carry(const LinkRelayOptions& options, int direction, int count, size_t size, uint64_t gap,
          LinkRelayCounts* counts = nullptr)
{
    RelayDirection way(options, direction);
    Out out;
    std::vector<uint8_t> stretch(size);
    uint64_t now = 1000;
    // Takes one byte at a time, each at its own due time, so that every byte gets its own entry in
    // `due` however many are ready.
    auto drain = [&](uint64_t until) {
        uint8_t buffer[1024];
        while (way.nextdue() <= until) {
            const uint64_t at = way.nextdue();
            const size_t n = way.peek(at, buffer, 1);
            out.bytes.push_back(buffer[0]);
            out.due.push_back(at);
            way.pop(n);
        }
    };
    for (int i = 0; i < count; i++) {
        // The pattern wraps at 256: stretch 40 has 280 + 3 = 283 at offset 3, which is stored as
        // 27.
        for (size_t k = 0; k < size; k++)
            stretch[k] = uint8_t(i * 7 + k);
        way.put(now, stretch.data(), size);
        now += gap;
        drain(now);
    }
    // Empties what is still queued. The limit stays one below UINT64_MAX because the loop in drain
    // ends only when an empty line reports a due time beyond the limit.
    drain(UINT64_MAX - 1);
    if (counts)
        *counts = way.counts();
    return out;
}

TEST(RelayDirection, AClearLineCarriesEveryByteAtItsRate)
{
    LinkRelayOptions o;
    o.baud = 10000;   // a byte a millisecond
    const Out out = carry(o, 0, 50, 17, 100000);   // written far faster than the line goes
    ASSERT_EQ(out.bytes.size(), 50u * 17u);
    for (size_t i = 0; i < out.bytes.size(); i++) {
        // Works the pattern out from the position alone: byte 20 is offset 3 of stretch 1, so 7 +
        // 3 = 10.
        ASSERT_EQ(out.bytes[i], uint8_t((i / 17) * 7 + i % 17));
        if (i) {
            // Exact equality holds across stretches too, because the next one is queued 0.1 ms
            // after the last, long before its 17 ms on the line are over.
            ASSERT_EQ(out.due[i] - out.due[i - 1], 1000000u) << "one byte a millisecond, no faster";
        }
    }
}

TEST(RelayDirection, DelaysHoldStretchesBackWithoutReordering)
{
    LinkRelayOptions o;
    // At ten bits a byte this is 10 microseconds a byte, so nearly all of the time measured below
    // is the drawn delay.
    o.baud = 1000000;
    o.delay = 40;
    o.seed = 5;
    RelayDirection way(o, 0);
    const uint8_t data[4] = {1, 2, 3, 4};
    uint64_t longest = 0;
    uint64_t last = 0;
    for (int i = 0; i < 400; i++) {
        const uint64_t now = uint64_t(i) * 50000000;   // 50 ms apart: the line is idle each time
        way.put(now, data, 4);
        const uint64_t due = way.nextdue();
        EXPECT_GE(due, last);
        last = due;
        longest = std::max(longest, due - now);
        uint8_t sink[8];
        // Empties the line before the next round, so that nextdue there speaks of the new
        // stretch's first byte.
        while (way.queued())
            way.pop(way.peek(UINT64_MAX - 1, sink, sizeof sink));
    }
    // 40 ms of delay, 10000 ns for one byte at this rate, and 1 ns for rounding.
    EXPECT_LE(longest, 40000000u + 10000u + 1) << "at most the delay beyond the first byte's line time";
    EXPECT_GT(longest, 30000000u) << "400 draws reach near the top of 0..40 ms";
}

TEST(RelayDirection, ImpairmentIsSeededRepeatableAndAtItsRates)
{
    LinkRelayOptions o;
    o.loss = 5;
    o.dup = 2;
    o.corrupt = 1;
    o.junk = 1;
    o.delay = 10;
    o.seed = 1234;
    LinkRelayCounts c;
    const Out first = carry(o, 0, 20000, 17, 3000000, &c);
    const Out again = carry(o, 0, 20000, 17, 3000000);
    EXPECT_EQ(first.bytes, again.bytes);
    EXPECT_EQ(first.due, again.due);
    EXPECT_NE(carry(o, 1, 20000, 17, 3000000).bytes, first.bytes) << "each direction draws its own";
    o.seed = 1235;
    EXPECT_NE(carry(o, 0, 20000, 17, 3000000).bytes, first.bytes);

    EXPECT_EQ(c.stretches, 20000u);
    // Generous bands around 1000, 400, 200 and 200 stretches.
    EXPECT_GT(c.lost, 800u);
    EXPECT_LT(c.lost, 1200u);
    EXPECT_GT(c.duplicated, 300u);
    EXPECT_LT(c.duplicated, 500u);
    EXPECT_GT(c.corrupted, 130u);
    EXPECT_LT(c.corrupted, 270u);
    EXPECT_GT(c.junk, 130u);   // bytes: 1..4 a noisy stretch
    EXPECT_LT(c.junk, 270u * 4);
    // The books must balance to the byte: a lost stretch takes 17 bytes away, a duplicated one
    // adds 17, and junk is counted in bytes. Corruption changes bytes but not their number. With
    // 1000 lost, 400 duplicated and 500 junk bytes this gives 19400 * 17 + 500 = 330300.
    EXPECT_EQ(first.bytes.size(), (20000 - c.lost + c.duplicated) * 17 + c.junk);
}

// The relay between two COM ports of this process, on the clock at scale 16.
class Relay : public ::testing::Test {
protected:
    void SetUp() override
    {
        os::settimescale(16);
        options.paths[0] = dir.str() + "/a";
        options.paths[1] = dir.str() + "/b";
    }
    // The relay's thread is stopped and joined before the ports go. The thread is not joinable in
    // a test that never called start(), and a port is null if the test closed it or never opened
    // it. The time scale is set back last, since it holds for the whole process.
    void TearDown() override
    {
        stop = true;
        if (runner.joinable())
            runner.join();
        for (int i = 0; i < 2; i++) {
            os::serialclose(ports[i]);
            os::clearserialdevice(12 + i);
        }
        os::settimescale(1);
    }
    // Returns once both links exist, so that open() finds its paths. Waiting for `ended` as well
    // lets a relay that fails at once be seen at once. The thread stores the status before
    // `ended`, so whoever sees `ended` true can read the final status.
    void start()
    {
        runner = std::thread([this] {
            status = runlinkrelay(options, &stop, nullptr);
            ended = true;
        });
        ASSERT_TRUE(waitfor([&] {
            return ended.load() ||
                   (std::filesystem::is_symlink(options.paths[0]) && std::filesystem::is_symlink(options.paths[1]));
        }));
        ASSERT_FALSE(ended.load());
    }
    void open(int i)
    {
        os::setserialdevice(12 + i, options.paths[i], 1);
        ports[i] = os::serialopen(12 + i);
        ASSERT_NE(ports[i], nullptr);
        ASSERT_TRUE(os::serialsetline(ports[i], 57600, 8, 0, 0));
    }
    // The pointer is cleared so that TearDown does not close the same port a second time.
    void close(int i)
    {
        os::serialclose(ports[i]);
        ports[i] = nullptr;
    }
    // Writes on port `from` and reads on the other until `size` bytes came.
    std::vector<uint8_t> through(int from, const std::vector<uint8_t>& data, size_t size)
    {
        size_t written = 0;
        std::vector<uint8_t> got;
        // Writing and reading share one loop because a write may take only part of the data:
        // reading on the far side makes room for the rest. A failed write counts as nothing taken
        // and is tried again.
        waitfor([&] {
            if (written < data.size()) {
                const int n = os::serialwrite(ports[from], data.data() + written, data.size() - written);
                written += size_t(n > 0 ? n : 0);
            }
            uint8_t buffer[256];
            const int n = os::serialread(ports[1 - from], buffer, sizeof buffer);
            if (n > 0)
                got.insert(got.end(), buffer, buffer + n);
            return got.size() >= size;
        });
        // If the wait gives up, this is whatever came, and the caller's comparison shows what is
        // missing.
        return got;
    }

    TempDir dir;
    LinkRelayOptions options;
    std::atomic<bool> stop{false}, ended{false};
    std::atomic<int> status{-1};
    std::thread runner;
    os::SerialPort* ports[2] = {};
};

TEST_F(Relay, CarriesBytesBothWaysAndEndsWhenBothSidesClose)
{
    start();
    open(0);
    open(1);
    std::vector<uint8_t> data(3000);
    for (size_t i = 0; i < data.size(); i++)
        data[i] = uint8_t(i * 13 + 1);
    EXPECT_EQ(through(0, data, data.size()), data);
    // Reversed, so that bytes left over from the first direction could not pass for these.
    std::vector<uint8_t> back(data.rbegin(), data.rend());
    EXPECT_EQ(through(1, back, back.size()), back);
    close(0);
    EXPECT_FALSE(ended.load()) << "one side still holds its end";
    close(1);
    ASSERT_TRUE(waitfor([&] { return ended.load(); }));
    EXPECT_EQ(status, LINKRELAY_DONE);
    // Both checks are needed: exists() follows a link and says no for one whose target is gone,
    // while is_symlink() still finds it.
    EXPECT_FALSE(std::filesystem::exists(options.paths[0]) || std::filesystem::is_symlink(options.paths[0]))
        << "the links go with the relay";
}

TEST_F(Relay, ImpairsWhatItCarries)
{
    // Every stretch has one byte damaged, however the writes are cut into
    // stretches: as many bytes come, some of them changed.
    options.corrupt = 100;
    // Options are set before this call, as the relay's thread reads them without a lock.
    start();
    open(0);
    open(1);
    std::vector<uint8_t> data(400);
    for (size_t i = 0; i < data.size(); i++)
        data[i] = uint8_t(i);
    const std::vector<uint8_t> got = through(0, data, data.size());
    ASSERT_EQ(got.size(), data.size());
    size_t changed = 0;
    for (size_t i = 0; i < got.size(); i++)
        changed += got[i] != data[i];
    EXPECT_GE(changed, 1u);
}

TEST_F(Relay, EndsAtTheCutOnTheScaledClock)
{
    // The cut counts from when both ends are held.
    options.cutafter = 16000;   // a second at scale 16
    start();
    open(0);
    // Read before the second port opens, so it is no later than the start of the cut's count, and
    // the span measured below cannot come out too short.
    const uint32_t opened = os::milliseconds();
    const auto before = std::chrono::steady_clock::now();
    open(1);
    ASSERT_TRUE(waitfor([&] { return ended.load(); }));
    EXPECT_GE(os::milliseconds() - opened, 16000u) << "not before the cut";
    // Unscaled the cut would take sixteen seconds: the bound only tells the
    // scaled clock from the real one, however busy the machine.
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(16));
    EXPECT_EQ(status, LINKRELAY_DONE);
}

TEST_F(Relay, RefusesAPathThatExists)
{
    // One taken path is enough for the refusal, and the free one must not be left behind as a
    // link. The relay runs on the test's own thread here, as it is expected to return at once.
    dir.put("a", "taken");
    EXPECT_EQ(runlinkrelay(options, &stop, nullptr), LINKRELAY_BADINPUT);
    EXPECT_FALSE(std::filesystem::is_symlink(options.paths[1]));
}

}  // namespace
