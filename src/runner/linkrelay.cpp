/*
 * Carries traffic between two ends and spoils it on purpose, with seeded dice deciding what is
 * lost, repeated, damaged, delayed or preceded by junk. The command line picks one of two modes: a
 * pair of serial-like lines, where each direction is a paced byte queue, or a UDP port, where
 * whole datagrams are held and may also change order. In both modes the loop reads what has come,
 * put() rolls the dice and stamps each piece with the time it falls due, and what is due is sent
 * on. The loop then sleeps until the next due time, the cut or the idle bound, whichever is first.
 * Times are steady-clock nanoseconds, and UINT64_MAX stands for no time at all.
 */
#include "runner/linkrelay.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "os/clock.h"
#include "os/serial.h"
#include "runner/toolargs.h"

namespace {

constexpr uint64_t NS_PER_MS = 1000000;
constexpr size_t STRETCH = 256;       // bytes read from a side at once
// A queue at this size leaves its input with the sender, so a fast writer is held up instead of
// the queue growing without end.
constexpr size_t BACKLOG = 4096;      // queued bytes past which a side is not read
// This also bounds how long a raised stop flag can go unnoticed, since the flag is read once a
// pass.
constexpr uint32_t IDLEWAIT = 50;     // ms of the clock between looks when nothing is due

// The SplitMix64 generator: the state moves on by an odd constant and wraps at 64 bits, so a state
// of 0 works as well as another. The same starting state gives the same numbers, which is what
// makes --seed repeatable.
uint64_t relaysplitmix(uint64_t& state)
{
    uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// Reads a percentage, with or without one trailing sign: "5" and "5%" both give 5, "5%%" and "5x"
// fail. On failure *out keeps its old value.
bool readnumber(const char* text, double low, double high, double* out)
{
    if (!text || !*text)
        return false;
    char* end = nullptr;
    errno = 0;
    const double v = std::strtod(text, &end);
    // strtod takes "nan" and "inf" as numbers. A NaN has to be turned away here, because both
    // range comparisons below are false for it and would let it through.
    if (end == text || errno || !std::isfinite(v))
        return false;
    if (*end == '%')
        end++;
    if (*end || v < low || v > high)
        return false;
    *out = v;
    return true;
}

}  // namespace

// Fills a local copy and hands it over only when every word was good, so *options is untouched on
// failure. An option given twice keeps its last value.
bool parselinkrelayargs(int argc, char** argv, LinkRelayOptions* options, std::string* error)
{
    LinkRelayOptions o;
    // Index of the first option word: 4 after "pty A B", 3 after "udp PORT".
    int first = 4;
    uint64_t port = 0;
    if (argc >= 3 && std::strcmp(argv[1], "udp") == 0) {
        if (!readwholearg(argv[2], 1, 65535, &port)) {
            *error = std::string("bad port: ") + argv[2];
            return false;
        }
        // Set before the options are read, as --baud and --reorder are each accepted in one mode
        // only; in the other they fall through to the last branch and its message.
        o.datagrams = true;
        o.udpport = uint16_t(port);
        first = 3;
    } else if (argc < 4 || std::strcmp(argv[1], "pty") != 0) {
        *error = "the first words are pty and the two paths, or udp and the port";
        return false;
    } else {
        o.paths[0] = argv[2];
        o.paths[1] = argv[3];
        if (o.paths[0].empty() || o.paths[1].empty() || o.paths[0] == o.paths[1]) {
            *error = "the two paths must be given and differ";
            return false;
        }
    }
    for (int i = first; i < argc; i += 2) {
        const std::string name = argv[i];
        const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
        if (!value) {
            *error = name + " needs a value";
            return false;
        }
        // The narrowing casts below lose nothing on success, since each upper limit fits its
        // field. On failure the value doesn't matter, because the copy is thrown away.
        uint64_t whole = 0;
        bool ok = true;
        if (name == "--loss")
            ok = readnumber(value, 0, 100, &o.loss);
        else if (name == "--dup")
            ok = readnumber(value, 0, 100, &o.dup);
        else if (name == "--corrupt")
            ok = readnumber(value, 0, 100, &o.corrupt);
        else if (name == "--junk")
            ok = readnumber(value, 0, 100, &o.junk);
        else if (name == "--delay")
            ok = readwholearg(value, 0, 60000, &whole), o.delay = uint32_t(whole);
        else if (name == "--baud" && !o.datagrams)
            ok = readwholearg(value, 300, 1000000, &whole), o.baud = uint32_t(whole);
        else if (name == "--reorder" && o.datagrams)
            ok = readnumber(value, 0, 100, &o.reorder);
        else if (name == "--cut-after")
            ok = readwholearg(value, 0, 86400000, &whole), o.cutafter = int64_t(whole);
        else if (name == "--seed")
            ok = readwholearg(value, 0, UINT64_MAX, &o.seed);
        else {
            *error = (name == "--baud" || name == "--reorder" ? "no " + name + " in this mode" : "unknown option " + name);
            return false;
        }
        if (!ok) {
            *error = "bad value for " + name + ": " + value;
            return false;
        }
    }
    *options = o;
    return true;
}

// Doubling the seed and adding the direction gives the two ways different dice: seed 7 starts them
// at 14 and 15. A byte takes ten bit times on the line, so 9600 baud makes bytens 1041666 ns; the
// max keeps a rate of 0 from dividing by zero.
RelayDirection::RelayDirection(const LinkRelayOptions& options, int direction)
    : dice(options.seed * 2 + uint64_t(direction)),
      loss(options.loss),
      dup(options.dup),
      corrupt(options.corrupt),
      junk(options.junk),
      delayns(uint64_t(options.delay) * NS_PER_MS),
      bytens(10 * 1000000000ull / std::max<uint32_t>(options.baud, 1))
{
}

uint32_t RelayDice::draw()
{
    return uint32_t(relaysplitmix(random) >> 32);
}

// Scales the percentage to the 2^32 values of a draw: 50 accepts draws below 2147483648. 0 accepts
// none, and 100 accepts even the largest, 4294967295.
bool RelayDice::chance(double percent)
{
    return double(draw()) < percent / 100.0 * 4294967296.0;
}

// chance() takes a draw even at 0 percent, so within one call changing one percentage leaves the
// other three rolls as they were. Reordering these lines would change what a given seed does.
RelayDice::Fate RelayDice::fate(double loss, double dup, double corrupt, double junk, uint64_t delayns)
{
    Fate f;
    f.lose = chance(loss);
    f.twice = chance(dup);
    f.damage = chance(corrupt);
    f.noise = chance(junk);
    f.wait = delayns ? uint64_t(draw()) * (delayns + 1) >> 32 : 0;
    return f;
}

void RelayDirection::put(uint64_t now, const uint8_t* data, size_t size)
{
    // Leaves before a roll is made, so an empty stretch uses up no random numbers. It also keeps
    // the remainder by take below from dividing by zero.
    if (!size)
        return;
    tally.stretches++;
    tally.bytesin += size;
    const RelayDice::Fate f = dice.fate(loss, dup, corrupt, junk, delayns);
    const bool lose = f.lose, twice = f.twice, damage = f.damage, noise = f.noise;
    const uint64_t wait = f.wait;
    // Room for the worst case: 4 junk bytes and a full stretch twice, 516 in all. The limit of
    // STRETCH on take is what keeps the copies inside it.
    uint8_t line[STRETCH * 2 + 4];
    size_t n = 0;
    if (noise) {
        const size_t count = 1 + dice.draw() % 4;
        for (size_t i = 0; i < count; i++)
            line[n++] = uint8_t(dice.draw());
        tally.junk += count;
    }
    if (lose) {
        tally.lost++;
    } else {
        const size_t take = std::min(size, STRETCH);
        const size_t at = n;
        std::memcpy(line + n, data, take);
        n += take;
        if (damage) {
            // The mask is 1 to 255, never 0, so the chosen byte is sure to change. This comes
            // before the doubling, so both copies carry the same damage.
            line[at + dice.draw() % take] ^= uint8_t(1 + dice.draw() % 255);
            tally.corrupted++;
        }
        if (twice) {
            std::memcpy(line + n, line + at, take);
            n += take;
            tally.duplicated++;
        }
    }
    // The line sends one byte after another at its rate; the delay holds a
    // stretch back, but no byte overtakes one sent before it.
    for (size_t i = 0; i < n; i++) {
        // At 10000 baud a byte takes 1 ms. Two bytes put at 0 with a wait of 5 ms leave the line
        // at 1 and 2 and fall due at 6 and 7. A byte put at 3 with no wait leaves at 4, but
        // lastdue holds it until 7.
        const uint64_t start = std::max(now, linefree);
        linefree = start + bytens;
        lastdue = std::max(lastdue, linefree + wait);
        bytes.push_back(Byte{lastdue, line[i]});
    }
}

// Copies without removing, because the other side may take fewer bytes than offered; the caller
// then pops just what went. Due times never fall along the queue, so the first byte not yet due
// ends the search.
size_t RelayDirection::peek(uint64_t now, uint8_t* out, size_t max) const
{
    size_t n = 0;
    for (auto it = bytes.begin(); it != bytes.end() && n < max && it->due <= now; ++it)
        out[n++] = it->value;
    return n;
}

// The clamp keeps the erased range inside the queue. bytesout counts whatever leaves it, including
// bytes dropped because the far side is not in use.
void RelayDirection::pop(size_t n)
{
    n = std::min(n, bytes.size());
    tally.bytesout += n;
    bytes.erase(bytes.begin(), bytes.begin() + std::ptrdiff_t(n));
}

uint64_t RelayDirection::nextdue() const
{
    return bytes.empty() ? UINT64_MAX : bytes.front().due;
}

RelayDatagrams::RelayDatagrams(const LinkRelayOptions& options)
    : dice(options.seed * 2 + 1),
      loss(options.loss),
      dup(options.dup),
      corrupt(options.corrupt),
      junk(options.junk),
      reorder(options.reorder),
      delayns(uint64_t(options.delay) * NS_PER_MS)
{
}


// The arrival number settles the order of datagrams that fall due at the same moment.
void RelayDatagrams::hold(uint64_t due, const os::IpxRelayEnds& ends, const uint8_t* data, size_t size)
{
    held.push_back(Datagram{due, arrivals++, ends, std::vector<uint8_t>(data, data + size)});
}

void RelayDatagrams::put(uint64_t now, const os::IpxRelayEnds& ends, const uint8_t* data, size_t size)
{
    tally.stretches++;
    tally.bytesin += size;
    // Every datagram takes as many numbers, whatever the percentages.
    const RelayDice::Fate f = dice.fate(loss, dup, corrupt, junk, delayns);
    // With a delay of 10 ms and a wait of 3, a late datagram falls due 33 ms from now. One that
    // comes 15 ms from now waits at most 10 and is due by 25, so it goes first.
    const bool late = dice.chance(reorder);
    const uint64_t wait = f.wait;
    const uint32_t noisebytes = 1 + dice.draw() % 4;
    const uint32_t where = dice.draw();
    const uint8_t flip = uint8_t(1 + dice.draw() % 255);
    // Held back: past the longest delay, so that what comes next overtakes it.
    const uint64_t due = now + wait + (late ? delayns + 20 * NS_PER_MS : 0);
    // Junk travels as a datagram of its own between the same ends, and goes out even when the real
    // one is lost. It is held first, so that held.back() below is the real datagram.
    if (f.noise) {
        uint8_t bytes[4];
        for (uint32_t i = 0; i < noisebytes; i++)
            bytes[i] = uint8_t(dice.draw());
        hold(now + wait, ends, bytes, noisebytes);
        tally.junk += noisebytes;
    }
    if (f.lose) {
        tally.lost++;
        return;
    }
    hold(due, ends, data, size);
    if (f.damage && size) {
        held.back().data[where % size] ^= flip;
        tally.corrupted++;
    }
    if (f.twice) {
        // The copy is made after the damage and shares its due time; a fresh arrival number puts
        // it behind the original.
        held.push_back(held.back());
        held.back().order = arrivals++;
        tally.duplicated++;
    }
    if (late)
        tally.reordered++;
}

// Splits off what is due and leaves the rest held. The datagrams are gone from the queue once
// returned, so a send that fails is not tried again.
std::vector<RelayDatagrams::Datagram> RelayDatagrams::take(uint64_t now)
{
    std::vector<Datagram> due;
    std::vector<Datagram> later;
    for (Datagram& d : held)
        (d.due <= now ? due : later).push_back(std::move(d));
    held = std::move(later);
    // std::sort may swap equal elements, so the arrival number is compared too: with equal due
    // times, number 4 goes before number 5.
    std::sort(due.begin(), due.end(),
              [](const Datagram& a, const Datagram& b) { return a.due != b.due ? a.due < b.due : a.order < b.order; });
    for (const Datagram& d : due)
        tally.bytesout += d.data.size();
    return due;
}

// Looks through all of them, since random waits leave the held datagrams in no order of due time.
uint64_t RelayDatagrams::nextdue() const
{
    uint64_t next = UINT64_MAX;
    for (const Datagram& d : held)
        next = std::min(next, d.due);
    return next;
}

namespace {

int runudprelay(const LinkRelayOptions& options, const std::atomic<bool>* stop, std::FILE* log)
{
    std::string error;
    os::IpxRelaySocket* relay = os::openipxrelaysocket(options.udpport, &error);
    if (!relay) {
        if (log)
            std::fprintf(log, "linkrelay: %s\n", error.c_str());
        return LINKRELAY_BADINPUT;
    }
    if (log) {
        std::fprintf(log, "linkrelay: relay on 127.0.0.1:%u\n", unsigned(options.udpport));
        std::fflush(log);
    }
    RelayDatagrams network(options);
    // No cut is set until the first datagram comes, so time spent waiting for the players to start
    // doesn't count.
    uint64_t cut = UINT64_MAX;
    uint64_t refused = 0;
    const char* end = "stopped";
    uint8_t buffer[os::IPXLARGESTDATAGRAM];
    for (;;) {
        if (stop && stop->load())
            break;
        const uint64_t now = os::steadynanoseconds();
        if (now >= cut) {
            end = "cut";
            break;
        }
        os::IpxRelayEnds ends{};
        int n;
        while (network.queued() < BACKLOG && (n = os::ipxrelayreceive(relay, buffer, sizeof buffer, &ends)) >= 0) {
            if (cut == UINT64_MAX && options.cutafter >= 0)
                cut = now + uint64_t(options.cutafter) * NS_PER_MS;
            network.put(now, ends, buffer, size_t(n));
        }
        for (const RelayDatagrams::Datagram& d : network.take(os::steadynanoseconds()))
            if (os::ipxrelaysend(relay, d.ends, d.data.data(), d.data.size()) != 0)
                refused++;
        // The cut takes part, so that the sleep ends in time for it. The wait is rounded up to
        // whole milliseconds: 2.3 ms left gives 3, and 1 ns gives 1, where rounding down would
        // spin on waits of 0.
        const uint64_t next = std::min(network.nextdue(), cut);
        const uint64_t after = os::steadynanoseconds();
        uint32_t wait = IDLEWAIT;
        if (next <= after)
            wait = 0;
        else if (next - after < uint64_t(IDLEWAIT) * NS_PER_MS)
            wait = uint32_t((next - after + NS_PER_MS - 1) / NS_PER_MS);
        if (wait)
            os::ipxrelaywait(relay, wait);
    }
    os::closeipxrelaysocket(relay);
    if (log) {
        const LinkRelayCounts& c = network.counts();
        std::fprintf(log,
                     "linkrelay: datagrams %llu bytes in %llu out %llu lost %llu dup %llu corrupt %llu junk %llu "
                     "reordered %llu refused %llu\n",
                     (unsigned long long)c.stretches, (unsigned long long)c.bytesin, (unsigned long long)c.bytesout,
                     (unsigned long long)c.lost, (unsigned long long)c.duplicated, (unsigned long long)c.corrupted,
                     (unsigned long long)c.junk, (unsigned long long)c.reordered, (unsigned long long)refused);
        std::fprintf(log, "linkrelay: %s\n", end);
    }
    return LINKRELAY_DONE;
}

}  // namespace

// Serves the datagram mode through runudprelay and the pair of lines itself. It returns when
// stopped, cut or closed, all of which count as done; only a failure to open is bad input.
int runlinkrelay(const LinkRelayOptions& options, const std::atomic<bool>* stop, std::FILE* log)
{
    if (options.datagrams)
        return runudprelay(options, stop, log);
    os::RelayLine* lines[2];
    if (!openrelaylinepair(options.paths, lines, "linkrelay", log))
        return LINKRELAY_BADINPUT;
    if (log) {
        std::fprintf(log, "linkrelay: lines at %s and %s\n", options.paths[0].c_str(), options.paths[1].c_str());
        std::fflush(log);
    }
    RelayDirection way[2] = {RelayDirection(options, 0), RelayDirection(options, 1)};
    // The cut counts from when the cable is plugged in at both ends.
    uint64_t cut = UINT64_MAX;
    bool opened[2] = {false, false};
    const char* end = "stopped";
    uint8_t buffer[STRETCH * 2 + 4];
    for (;;) {
        if (stop && stop->load()) {
            end = "stopped";
            break;
        }
        const uint64_t now = os::steadynanoseconds();
        if (now >= cut) {
            end = "cut";
            break;
        }
        bool inuse[2];
        if (relaylinesclosed(lines, inuse, opened)) {
            end = "closed";
            break;
        }
        if (opened[0] && opened[1] && cut == UINT64_MAX && options.cutafter >= 0)
            cut = now + uint64_t(options.cutafter) * NS_PER_MS;
        // Direction i carries what side i writes to side 1 - i.
        for (int i = 0; i < 2; i++) {
            if (!inuse[i] || way[i].queued() >= BACKLOG)
                continue;
            // What is read now can't go out in this pass: even at 1000000 baud a byte falls due
            // 10000 ns after now, and the peek below uses the same now.
            const int n = os::relaylineread(lines[i], buffer, STRETCH);
            if (n > 0)
                way[i].put(now, buffer, size_t(n));
        }
        bool blocked = false;
        for (int i = 0; i < 2; i++) {
            const size_t n = way[i].peek(now, buffer, sizeof buffer);
            if (!n)
                continue;
            // Bytes for a side that nobody holds are gone, as on a cable.
            const int written = inuse[1 - i] ? os::relaylinewrite(lines[1 - i], buffer, n) : -1;
            // A negative result drops the whole offer, a positive one removes just the bytes
            // taken, and 0 keeps everything for a later pass.
            if (written < 0)
                way[i].pop(n);
            else if (written > 0)
                way[i].pop(size_t(written));
            else
                blocked = true;
        }
        uint64_t next = std::min({way[0].nextdue(), way[1].nextdue(), cut});
        const uint64_t after = os::steadynanoseconds();
        uint32_t wait = IDLEWAIT;
        // Bytes already due would make the wait 0, so when a side takes nothing the loop rests 1
        // ms instead of spinning.
        if (next <= after)
            wait = blocked ? 1 : 0;
        else if (next - after < uint64_t(IDLEWAIT) * NS_PER_MS)
            wait = uint32_t((next - after + NS_PER_MS - 1) / NS_PER_MS);
        // A side whose queue is full is left out, or its unread input could end each wait at once
        // with nothing to be done about it.
        uint32_t readmask = 0;
        for (int i = 0; i < 2; i++)
            if (way[i].queued() < BACKLOG)
                readmask |= 1u << i;
        if (wait)
            os::relaylinewait(lines, 2, readmask, wait);
    }
    os::closerelayline(lines[0]);
    os::closerelayline(lines[1]);
    if (log) {
        for (int i = 0; i < 2; i++) {
            const LinkRelayCounts& c = way[i].counts();
            std::fprintf(log,
                         "linkrelay: %s to %s: stretches %llu bytes in %llu out %llu lost %llu dup %llu corrupt %llu "
                         "junk %llu\n",
                         i ? "B" : "A", i ? "A" : "B", (unsigned long long)c.stretches,
                         (unsigned long long)c.bytesin, (unsigned long long)c.bytesout, (unsigned long long)c.lost,
                         (unsigned long long)c.duplicated, (unsigned long long)c.corrupted,
                         (unsigned long long)c.junk);
        }
        std::fprintf(log, "linkrelay: %s\n", end);
    }
    return LINKRELAY_DONE;
}
