// The link relay: the cable between two linked machines, for tests. Two
// pseudo-terminals are linked at two paths, which two programs open as their
// COM ports' devices; what one side writes reaches the other at the line's
// rate, impaired as asked: stretches lost, sent twice or damaged, line noise
// before them, and a delay. Each stretch is what the relay read at once from
// a side, in practice one write of the sender; a seeded generator per
// direction decides what happens to it, so the same stretches with the same
// seed always come out the same. Times are on the platform's clock, so a
// time scale (VAROVM_TIMESCALE) runs the line, its delays and its cut that
// many times as fast.
//
// In its datagram mode the relay stands for the network: with
// VAROVM_IPXRELAY=PORT every program's IPX stand-in hands each datagram to
// the relay on 127.0.0.1:PORT, which delivers it to its destination, sender
// kept, after the same impairments drawn per datagram (noise is a datagram
// of 1..4 random bytes before it), and a share held back so that later ones
// overtake it.
#pragma once
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <string>
#include <vector>

#include "os/net.h"

struct LinkRelayOptions {
    bool datagrams = false;    // udp: the network's relay instead of a cable
    uint16_t udpport = 0;
    std::string paths[2];
    // Per cent (0..100) of the stretches lost, sent twice, with one byte
    // damaged, and with 1..4 bytes of noise before them.
    double loss = 0, dup = 0, corrupt = 0, junk = 0;
    uint32_t delay = 0;        // ms: each stretch waits 0..delay beyond its line time
    uint32_t baud = 57600;     // bits a second, ten to a byte
    int64_t cutafter = -1;     // ms from when both sides have opened (the first datagram) to the cut; -1: none
    uint64_t seed = 1;
    double reorder = 0;        // per cent of the datagrams held back to be overtaken
};

enum : int { LINKRELAY_DONE = 0, LINKRELAY_BADINPUT = 1 };

// The command line "pty A B [--loss P] [--dup P] [--corrupt P] [--junk P]
// [--delay MS] [--baud B] [--cut-after MS] [--seed N]" or "udp PORT [the
// same but --baud] [--reorder P]" (argv[0] is the program); false with the
// reason in `error`.
bool parselinkrelayargs(int argc, char** argv, LinkRelayOptions* options, std::string* error);

struct LinkRelayCounts {
    uint64_t stretches = 0;
    uint64_t bytesin = 0;
    uint64_t bytesout = 0;
    uint64_t lost = 0;
    uint64_t duplicated = 0;
    uint64_t corrupted = 0;
    uint64_t junk = 0;
    uint64_t reordered = 0;
};

// The seeded draws that decide what happens to a stretch or a datagram.
class RelayDice {
public:
    explicit RelayDice(uint64_t seed) : random(seed) {}
    uint32_t draw();
    // Drawn whatever the percentage, so every piece takes as many numbers.
    bool chance(double percent);
    struct Fate {
        bool lose, twice, damage, noise;
        uint64_t wait;   // ns held back, 0..delay
    };
    Fate fate(double loss, double dup, double corrupt, double junk, uint64_t delayns);

private:
    uint64_t random;
};

// One direction of the line. Times are nanoseconds of the clock.
class RelayDirection {
public:
    RelayDirection(const LinkRelayOptions& options, int direction);
    // One stretch of bytes read at once, at `now`.
    void put(uint64_t now, const uint8_t* data, size_t size);
    // Copies up to `max` of the bytes due by `now`, oldest first, leaving
    // them queued; `pop` drops the first n (written, or nobody to take them).
    size_t peek(uint64_t now, uint8_t* out, size_t max) const;
    void pop(size_t n);
    // When the oldest byte is due; UINT64_MAX when none is queued.
    uint64_t nextdue() const;
    size_t queued() const { return bytes.size(); }
    const LinkRelayCounts& counts() const { return tally; }

private:
    struct Byte {
        uint64_t due;
        uint8_t value;
    };
    std::deque<Byte> bytes;
    RelayDice dice;
    double loss, dup, corrupt, junk;
    uint64_t delayns;
    uint64_t bytens;       // one byte's time on the line
    uint64_t linefree = 0;   // when the line can start the next byte
    uint64_t lastdue = 0;
    LinkRelayCounts tally;
};

// The datagrams in the relay: each drawn for as it comes, held until due.
class RelayDatagrams {
public:
    explicit RelayDatagrams(const LinkRelayOptions& options);
    void put(uint64_t now, const os::IpxRelayEnds& ends, const uint8_t* data, size_t size);
    struct Datagram {
        uint64_t due;
        uint64_t order;
        os::IpxRelayEnds ends;
        std::vector<uint8_t> data;
    };
    // The datagrams due by `now`, by due time and then arrival, taken out.
    std::vector<Datagram> take(uint64_t now);
    uint64_t nextdue() const;
    size_t queued() const { return held.size(); }
    const LinkRelayCounts& counts() const { return tally; }

private:
    void hold(uint64_t due, const os::IpxRelayEnds& ends, const uint8_t* data, size_t size);

    std::vector<Datagram> held;
    RelayDice dice;
    uint64_t arrivals = 0;
    double loss, dup, corrupt, junk, reorder;
    uint64_t delayns;
    LinkRelayCounts tally;
};

// Runs the relay until both sides have been opened and closed again, the
// cut comes, or `stop` is set (a signal): LINKRELAY_DONE, or
// LINKRELAY_BADINPUT when the lines cannot be made. With a log, says what it
// made and, at the end, what each direction carried.
// In the datagram mode it runs until the cut or `stop`.
int runlinkrelay(const LinkRelayOptions& options, const std::atomic<bool>* stop, std::FILE* log);
