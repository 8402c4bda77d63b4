// modemsim: two Hayes modems joined by a telephone line, for linked test
// machines.
//
//   modemsim A B [--result TEXT] [--numeric] [--hangup-after MS]
//            [--hangup-on FILE]
//
// Links two pseudo-terminals at the paths A and B (which must not exist),
// each the line to a modem. A modem echoes its commands and answers them
// ("OK", "ERROR" never); a dial ("ATD...") on one rings the other, which
// answers when it was told to ("ATS0=1"), and both say "CONNECT 9600" and
// carry each side's bytes to the other until "+++" (with a guard time of
// silence either side) brings one back to its commands or "ATH" hangs up
// (the other says "NO CARRIER"). A call nobody answers gives "NO ANSWER"
// after a minute. --result TEXT is what every dial gives instead of a call
// (BUSY, NO DIALTONE, ...; a CONNECT text connects at once); --numeric gives
// the results as numbers; --hangup-after MS drops the line MS ms after the
// call came through, --hangup-on FILE once FILE exists, and then both modems
// go dead. The carrier a program sees is what its COM port's
// setting says (VAROVM_COM1=PATH,1): a dropped line shows as silence. It
// ends once both sides have opened and closed their ends, or on SIGINT,
// SIGTERM or SIGHUP, and then removes A and B. Its times (the guard time of
// a second, the ringing, MS) are real time, as a modem's are, whatever the
// time scale (VAROVM_TIMESCALE) of the machines on the line. Status 0 when it
// ran, 1 for bad arguments or lines it could not make; on stderr what it did
// (the commands and the escapes of each side).
#include <atomic>
#include <csignal>
#include <cstdio>
#include <string>

#include "os/clock.h"
#include "runner/modemsim.h"

namespace {

std::atomic<bool> modemsimstopping{false};

extern "C" void modemsimonsignal(int)
{
    modemsimstopping = true;
}

}  // namespace

int main(int argc, char** argv)
{
    if (const char* scale = os::badtimescale()) {
        std::fprintf(stderr, "modemsim: VAROVM_TIMESCALE=%s is not a time scale (a whole number 1..%d)\n", scale,
                     os::TIMESCALE_MAX);
        return MODEMSIM_BADINPUT;
    }
    ModemSimOptions options;
    std::string error;
    if (!parsemodemsimargs(argc, argv, &options, &error)) {
        std::fprintf(stderr, "modemsim: %s\n", error.c_str());
        std::fprintf(stderr,
                     "usage: modemsim A B [--result TEXT] [--numeric] [--hangup-after MS] [--hangup-on FILE]\n");
        return MODEMSIM_BADINPUT;
    }
    std::signal(SIGINT, modemsimonsignal);
    std::signal(SIGTERM, modemsimonsignal);
    std::signal(SIGHUP, modemsimonsignal);
    return runmodemsim(options, &modemsimstopping, stderr);
}
