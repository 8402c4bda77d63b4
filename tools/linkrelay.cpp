// linkrelay: the cable between two linked test machines, or the network
// between several.
//
//   linkrelay pty A B [--loss P] [--dup P] [--corrupt P] [--junk P]
//             [--delay MS] [--baud B] [--cut-after MS] [--seed N]
//   linkrelay udp PORT [--loss P] [--dup P] [--corrupt P] [--junk P]
//             [--delay MS] [--reorder P] [--cut-after MS] [--seed N]
//
// pty: links two pseudo-terminals at the paths A and B (which must not exist)
// and copies what each side writes to the other at B bits a second (default
// 57600, ten bits to a byte). P is a per cent (0..100, "5" or "5%") of the
// stretches (what a side wrote at once) lost, sent twice, with a byte damaged,
// or with line noise before them; each stretch is held back 0..MS ms more.
// It ends by itself once both sides have opened and closed their ends, or at
// the cut (MS ms after both sides first held their ends open), and then
// removes A and B.
// udp: listens on 127.0.0.1:PORT for the datagrams of programs run with
// VAROVM_IPXRELAY=PORT and delivers each to its destination, sender kept,
// with the same impairments per datagram (the noise a datagram of 1..4
// random bytes before it) and P per cent held back past the longest delay so
// that later ones overtake them. It ends at the cut (MS ms after the first
// datagram).
// Either ends on SIGINT, SIGTERM or SIGHUP. The generator starts from the
// seed N (default 1). All times run at the time scale (VAROVM_TIMESCALE).
// Status 0 when it ran, 1 for bad arguments or lines or a port it could not
// make; on stderr what it did.
#include <atomic>
#include <csignal>
#include <cstdio>
#include <string>

#include "os/clock.h"
#include "runner/linkrelay.h"

namespace {

std::atomic<bool> stopping{false};

extern "C" void onsignal(int)
{
    stopping = true;
}

}  // namespace

int main(int argc, char** argv)
{
    if (const char* scale = os::badtimescale()) {
        std::fprintf(stderr, "linkrelay: VAROVM_TIMESCALE=%s is not a time scale (a whole number 1..%d)\n", scale,
                     os::TIMESCALE_MAX);
        return LINKRELAY_BADINPUT;
    }
    LinkRelayOptions options;
    std::string error;
    if (!parselinkrelayargs(argc, argv, &options, &error)) {
        std::fprintf(stderr, "linkrelay: %s\n", error.c_str());
        std::fprintf(stderr,
                     "usage: linkrelay pty A B [--loss P] [--dup P] [--corrupt P] [--junk P] [--delay MS] "
                     "[--baud B] [--cut-after MS] [--seed N]\n"
                     "       linkrelay udp PORT [--loss P] [--dup P] [--corrupt P] [--junk P] [--delay MS] "
                     "[--reorder P] [--cut-after MS] [--seed N]\n");
        return LINKRELAY_BADINPUT;
    }
    std::signal(SIGINT, onsignal);
    std::signal(SIGTERM, onsignal);
    std::signal(SIGHUP, onsignal);
    return runlinkrelay(options, &stopping, stderr);
}
