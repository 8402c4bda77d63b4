// The modem simulator: two Hayes modems joined by a telephone line, for the
// modem links' tests. Each modem sits at the far end of a pseudo-terminal
// linked at a path, which a program opens as its COM port's device. A modem
// echoes what it is sent and answers its commands with result codes (words,
// or numbers with --numeric); a dial on one rings the other, which answers
// when it was told to ("ATS0=1"), and then both are on line and the bytes
// each computer sends reach the other; "+++" between guard times of silence
// brings a modem back to its commands, "ATH" hangs up and the other modem
// says "NO CARRIER". The modems' times are real time, as a modem's are: a time
// scale (VAROVM_TIMESCALE) of the machines on the line shortens none of them.
#pragma once
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

struct ModemSimOptions {
    std::string paths[2];
    std::string result;         // what a dial gives instead of a call; empty: the call
    bool numeric = false;       // results as numbers
    int64_t hangupafter = -1;   // ms on line after which the line drops; -1 never
    std::string hangupon;       // a file whose coming cuts the line for good; empty: none
};

enum : int { MODEMSIM_DONE = 0, MODEMSIM_BADINPUT = 1 };

// The command line "A B [--result TEXT] [--numeric] [--hangup-after MS]
// [--hangup-on FILE]"
// (argv[0] is the program); false with the reason.
bool parsemodemsimargs(int argc, char** argv, ModemSimOptions* options, std::string* error);

// The two modems and their line. Times are nanoseconds of the clock.
class ModemSimPair {
public:
    explicit ModemSimPair(const ModemSimOptions& options);
    // Bytes that side's computer sent.
    void input(int side, uint64_t now, const uint8_t* data, size_t size);
    // What time brings: the end of a guard time after "+++", an answered or
    // unanswered call, the line's drop.
    void tick(uint64_t now);
    // Takes what the modem has for its computer.
    std::string take(int side);
    bool online(int side) const { return sides[side].online; }
    // The commands that side got (from "AT" on).
    const std::vector<std::string>& commands(int side) const { return sides[side].log; }
    uint32_t escapes(int side) const { return sides[side].escapes; }
    // When tick should run next; UINT64_MAX when nothing waits on time.
    uint64_t nextdue() const;
    // The line drops while a call is up: both modems say "NO CARRIER".
    void hangup();
    // The line drops and both modems go dead: nothing is echoed or answered
    // any more. A modem back at its commands echoes what it is sent, and a
    // program that forces its carrier on would take its own packets echoed
    // back as a line that still answers.
    void cutline();

    static constexpr uint64_t GUARD = 1'000'000'000;     // silence around "+++", a Hayes modem's default
    static constexpr uint64_t RINGING = 60'000'000'000;  // a call nobody answers

private:
    struct Side {
        bool echo = true;
        bool armed = false;       // answers on the first ring
        bool online = false;
        bool dialling = false;
        uint64_t dialat = 0;
        std::string line;         // the command being typed
        int plus = 0;             // "+" after a guard time of silence
        uint64_t lastbyte = 0;
        std::string out;
        std::vector<std::string> log;
        uint32_t escapes = 0;     // times "+++" brought it back to its commands
    };
    void say(int side, const std::string& text);
    void command(int side, std::string text, uint64_t now);
    void connect(int caller, const std::string& text, uint64_t now);
    void drop(int side);

    Side sides[2];
    ModemSimOptions options;
    uint64_t connectedat = 0;
    bool cut = false;
};

// Runs the modems until both sides have been opened and closed again or
// `stop` is set (a signal): MODEMSIM_DONE, or MODEMSIM_BADINPUT when the lines
// cannot be made. With a log, says what it made and what each modem did.
int runmodemsim(const ModemSimOptions& options, const std::atomic<bool>* stop, std::FILE* log);
