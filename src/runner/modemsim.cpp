/*
 * Joins two serial lines as a pair of dial-up modems would: ModemSimPair holds the modems'
 * behaviour and runmodemsim moves the bytes. Each pass of the loop feeds what was read to input,
 * lets tick act on the time, sends what take returns and sleeps no longer than nextdue allows. The
 * pair never reads the clock itself; it is given nanosecond times, which must not run backwards
 * because waits are unsigned differences. A side's online flag decides whether its bytes are typed
 * commands or data for the other side.
 */
#include "runner/modemsim.h"

#include <algorithm>
#include <chrono>
#include <cstring>

#include <sys/stat.h>

#include "lib/net/modem.h"
#include "os/serial.h"
#include "runner/toolargs.h"

namespace {

constexpr uint64_t MODEMSIM_NS_PER_MS = 1000000;
// Characters past this length are dropped, and the command still ends at its carriage return.
constexpr size_t MODEMSIM_COMMANDMAX = 200;
constexpr uint32_t MODEMSIM_IDLEWAIT = 20;   // ms of the clock between looks
const char* const MODEMSIM_CONNECT = "CONNECT 9600";

// The modems' own times (the guard around "+++", the ringing, the line's
// drop) are the hardware's: they run on the real clock, never at the time
// scale of the machines on the line. A scaled guard would be a few real
// milliseconds, which a busy machine pauses for often enough: lockstep bytes
// that happen to end a read in "+++" would put a modem back into its
// commands mid-match.
uint64_t modemsimnow()
{
    return uint64_t(std::chrono::duration_cast<std::chrono::nanoseconds>(
                        std::chrono::steady_clock::now().time_since_epoch())
                        .count());
}

bool modemsimfileexists(const std::string& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

}  // namespace

// Fills a local copy and hands it over at the end, so a failure leaves *options as it was.
bool parsemodemsimargs(int argc, char** argv, ModemSimOptions* options, std::string* error)
{
    ModemSimOptions o;
    if (argc < 3) {
        *error = "the two paths are needed";
        return false;
    }
    o.paths[0] = argv[1];
    o.paths[1] = argv[2];
    // A leading dash is refused so that an option put first is not taken for a path.
    if (o.paths[0].empty() || o.paths[1].empty() || o.paths[0] == o.paths[1] || o.paths[0][0] == '-' ||
        o.paths[1][0] == '-') {
        *error = "the two paths must be given and differ";
        return false;
    }
    for (int i = 3; i < argc; i++) {
        const std::string name = argv[i];
        if (name == "--numeric") {
            o.numeric = true;
            continue;
        }
        // The value is taken before the name is known, so an unknown option at the very end is
        // reported as needing a value.
        const char* value = i + 1 < argc ? argv[++i] : nullptr;
        uint64_t ms = 0;
        if (!value) {
            *error = name + " needs a value";
            return false;
        }
        // A known name whose value fails its test falls through to the last branch, which tells a
        // bad value from an unknown option.
        if (name == "--result" && *value && std::strlen(value) < 40) {
            o.result = value;
        } else if (name == "--hangup-after" && readwholearg(value, 0, 86400000, &ms)) {
            o.hangupafter = int64_t(ms);
        } else if (name == "--hangup-on" && *value) {
            o.hangupon = value;
        } else {
            *error = name == "--result" || name == "--hangup-after" || name == "--hangup-on"
                         ? "bad value for " + name + ": " + value
                         : "unknown option " + name;
            return false;
        }
    }
    *options = o;
    return true;
}

ModemSimPair::ModemSimPair(const ModemSimOptions& options) : options(options) {}

// With numeric results the text is looked up in the table; a text not found there is sent as
// words.
void ModemSimPair::say(int side, const std::string& text)
{
    std::string result = text;
    if (options.numeric)
        for (const ModemResultEntry& e : modemresults)
            if (text == e.text)
                result = std::to_string(e.code);
    sides[side].out += "\r\n" + result + "\r\n";
}

// The called side hears the ring before the result. Setting lastbyte to now makes the first guard
// time start at the connection, so a "+++" sent straight away does not count.
void ModemSimPair::connect(int caller, const std::string& text, uint64_t now)
{
    Side& other = sides[1 - caller];
    say(1 - caller, "RING");
    say(1 - caller, text);
    say(caller, text);
    for (Side& s : sides) {
        s.online = true;
        s.dialling = false;
        s.plus = 0;
        s.lastbyte = now;
    }
    // A half-typed command would otherwise stand in front of the first one typed after an escape.
    other.line.clear();
    connectedat = now;
}

// A side that is neither online nor dialling is told nothing.
void ModemSimPair::drop(int side)
{
    Side& s = sides[side];
    if (s.online || s.dialling)
        say(side, "NO CARRIER");
    s.online = false;
    s.dialling = false;
    s.plus = 0;
}

void ModemSimPair::command(int side, std::string text, uint64_t now)
{
    Side& s = sides[side];
    // Anything before "AT" is cut off, and a line without it gets no answer at all.
    const size_t at = text.find("AT");
    if (at == std::string::npos)
        return;
    text = text.substr(at);
    s.log.push_back(text);
    // The reset comes before the settings, so "ATZE0" ends with the echo off. Settings are found
    // anywhere in the line, so "ATE0S0=1" makes both.
    if (text.rfind("ATZ", 0) == 0) {
        s.echo = true;
        s.armed = false;
    }
    if (text.find("E0") != std::string::npos)
        s.echo = false;
    if (text.find("E1") != std::string::npos)
        s.echo = true;
    if (text.find("S0=1") != std::string::npos)
        s.armed = true;
    if (text.find("S0=0") != std::string::npos)
        s.armed = false;
    // A dial never gets "OK". Without a fixed result the answer comes later from tick; a fixed
    // "CONNECT" joins both sides at once, whether or not the other is armed.
    if (text.rfind("ATD", 0) == 0) {
        if (options.result.empty()) {
            s.dialling = true;
            s.dialat = now;
        } else if (options.result.rfind("CONNECT", 0) == 0) {
            connect(side, options.result, now);
        } else {
            say(side, options.result);
        }
        return;
    }
    if (text.rfind("ATH", 0) == 0) {
        // The line goes: the other end hears it.
        const bool wason = s.online || sides[1 - side].online;
        // Cleared directly and not through drop, so the side that hangs up gets "OK" alone. The
        // other side is looked at too because after "+++" this one is offline while the call is
        // still up.
        s.online = false;
        s.dialling = false;
        if (wason)
            drop(1 - side);
    }
    say(side, "OK");
}

void ModemSimPair::input(int side, uint64_t now, const uint8_t* data, size_t size)
{
    // A cut line's modems are dead: nothing is echoed or answered.
    if (cut)
        return;
    Side& s = sides[side];
    Side& other = sides[1 - side];
    for (size_t i = 0; i < size; i++) {
        const char c = char(data[i]);
        // Tested for each byte, since a dial with a fixed "CONNECT" turns the rest of the same
        // buffer into data. The first plus needs a second of silence before it, the next two need
        // only follow it, and a fourth sets the count back to 0.
        if (s.online) {
            // "+++" counts after a guard time of silence, and only when
            // silence follows it too (tick).
            if (c == '+' && (s.plus > 0 || now - s.lastbyte >= GUARD))
                s.plus = s.plus < 3 ? s.plus + 1 : 0;
            else
                s.plus = 0;
            // Set after the guard test, which needs the time of the byte before.
            s.lastbyte = now;
            // The plus signs are passed on like other data; while the other side is at its
            // commands, the bytes are dropped.
            if (other.online)
                other.out += c;
            continue;
        }
        s.lastbyte = now;
        // Echoing comes before the command runs, so the line that turns the echo off is still
        // echoed, and the carriage return precedes the result.
        if (s.echo)
            s.out += c;
        if (c == '\r') {
            command(side, s.line, now);
            s.line.clear();
        } else if (c != '\n' && s.line.size() < MODEMSIM_COMMANDMAX) {
            s.line += c;
        }
    }
}

void ModemSimPair::tick(uint64_t now)
{
    for (int side = 0; side < 2; side++) {
        Side& s = sides[side];
        if (s.online && s.plus == 3 && now - s.lastbyte >= GUARD) {
            // Back to the commands; the call stays up.
            s.online = false;
            s.plus = 0;
            s.escapes++;
            say(side, "OK");
        }
        if (s.dialling) {
            // Tried at every tick, so the other side may arm itself while it rings. connect clears
            // dialling on both sides, which keeps the loop's second turn from answering the same
            // call again.
            if (sides[1 - side].armed && !sides[1 - side].online)
                connect(side, MODEMSIM_CONNECT, now);
            else if (now - s.dialat >= RINGING) {
                s.dialling = false;
                say(side, "NO ANSWER");
            }
        }
    }
    // Without a call this test may pass as well, but hangup then does nothing.
    if (options.hangupafter >= 0 && now - connectedat >= uint64_t(options.hangupafter) * MODEMSIM_NS_PER_MS)
        hangup();
}

// The hangup comes first so that both "NO CARRIER" texts are queued; take still delivers them
// after the cut.
void ModemSimPair::cutline()
{
    hangup();
    cut = true;
}

// Needs both sides online: a side that has escaped to its commands keeps the call from being
// dropped here.
void ModemSimPair::hangup()
{
    if (!sides[0].online || !sides[1].online)
        return;
    drop(0);
    drop(1);
}

std::string ModemSimPair::take(int side)
{
    std::string out;
    out.swap(sides[side].out);
    return out;
}

// Must name every wait that tick acts on, or the loop would sleep past it. An armed side needs no
// entry, because arming comes by input and tick runs right after that.
uint64_t ModemSimPair::nextdue() const
{
    uint64_t next = UINT64_MAX;
    for (const Side& s : sides) {
        if (s.online && s.plus == 3)
            next = std::min(next, s.lastbyte + GUARD);
        if (s.dialling)
            next = std::min(next, s.dialat + RINGING);
    }
    if (options.hangupafter >= 0 && sides[0].online && sides[1].online)
        next = std::min(next, connectedat + uint64_t(options.hangupafter) * MODEMSIM_NS_PER_MS);
    return next;
}

int runmodemsim(const ModemSimOptions& options, const std::atomic<bool>* stop, std::FILE* log)
{
    os::RelayLine* lines[2];
    if (!openrelaylinepair(options.paths, lines, "modemsim", log))
        return MODEMSIM_BADINPUT;
    if (log) {
        std::fprintf(log, "modemsim: modems at %s and %s\n", options.paths[0].c_str(), options.paths[1].c_str());
        std::fflush(log);
    }
    ModemSimPair pair(options);
    bool opened[2] = {false, false};
    // What a line could not take yet, kept in order for the next pass.
    std::string pending[2];
    const char* end = "stopped";
    uint8_t buffer[256];
    while (!(stop && stop->load())) {
        bool inuse[2];
        if (relaylinesclosed(lines, inuse, opened)) {
            end = "closed";
            break;
        }
        const uint64_t now = modemsimnow();
        for (int i = 0; i < 2; i++) {
            if (!inuse[i])
                continue;
            int n;
            while ((n = os::relaylineread(lines[i], buffer, sizeof buffer)) > 0)
                pair.input(i, now, buffer, size_t(n));
        }
        // Runs after the reading, so that a byte already waiting behind "+++" resets the count
        // before the silence is judged.
        pair.tick(modemsimnow());
        // A test drops the line when its machines are where it wants them.
        if (!options.hangupon.empty() && pair.online(0) && pair.online(1) && modemsimfileexists(options.hangupon)) {
            // Happens once: both sides go offline, and dead modems take no further dial.
            pair.cutline();
            if (log) {
                std::fprintf(log, "modemsim: hung up\n");
                std::fflush(log);
            }
        }
        bool blocked = false;
        for (int i = 0; i < 2; i++) {
            pending[i] += pair.take(i);
            if (pending[i].empty())
                continue;
            // What nobody holds the line for is gone.
            const int written = inuse[i] ? os::relaylinewrite(lines[i], pending[i].data(), pending[i].size()) : -1;
            // A failed write and a line not in use both end here; keeping the bytes would hand
            // them to whoever opens the line next.
            if (written < 0)
                pending[i].clear();
            else if (written > 0)
                pending[i].erase(0, size_t(written));
            blocked = blocked || !pending[i].empty();
        }
        const uint64_t next = pair.nextdue();
        const uint64_t after = modemsimnow();
        // The cap of 20 ms lets the stop flag and the hang-up file be noticed on a quiet line;
        // unsent bytes are tried again after 1 ms. A nearer due time is rounded up, 1.5 ms to 2,
        // because rounding down would wake the loop early and make it spin through the last part.
        uint32_t wait = blocked ? 1 : MODEMSIM_IDLEWAIT;
        if (next <= after)
            wait = 0;
        else if (next - after < uint64_t(wait) * MODEMSIM_NS_PER_MS)
            wait = uint32_t((next - after + MODEMSIM_NS_PER_MS - 1) / MODEMSIM_NS_PER_MS);
        if (wait)
            os::relaylinewait(lines, 2, 3, wait);
    }
    os::closerelayline(lines[0]);
    os::closerelayline(lines[1]);
    if (log) {
        // The pair outlives its lines, so the commands and escapes can still be listed after
        // closing.
        for (int i = 0; i < 2; i++) {
            std::string said;
            for (const std::string& c : pair.commands(i))
                said += " " + c;
            std::fprintf(log, "modemsim: %s got%s; escaped %u times\n", i ? "B" : "A",
                         said.empty() ? " nothing" : said.c_str(), pair.escapes(i));
        }
        std::fprintf(log, "modemsim: %s\n", end);
    }
    return MODEMSIM_DONE;
}
