// The Hayes modem engine (see modem.h).
#include "lib/net/modem.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <string>

#include "lib/core/systask.h"
#include "lib/core/timer.h"
#include "lib/net/comport.h"

// Drives a Hayes modem on a serial port by sending commands, checking their echo and turning the
// replies into codes. sendmodemcommand returns once the echo is seen and leaves the reply in the
// port; readmodemresult then feeds it character by character to feedmodemresult, which searches
// modemresults. Most of the command functions chain the two through modemcommandresult, while
// dialling and auto-answer stop at the echo. Esc or a failed system task sets modemabort, and
// since no function here clears it, later commands fail until the caller does.
std::atomic<int> modemabort{0};
// Multiplies the waits for echoes and results; 0 counts as 1.
std::atomic<uint32_t> modemanswerscale{1};
// Multiplies the silence around the escape sequence in escapemodem; 0 counts as 1.
std::atomic<uint32_t> modemguardscale{1};

// The separators in the numeric forms keep "_1_" from matching inside "_10_". Code 6 has two
// spellings, and modemcodetext, searching from the end, gives the later one.
const ModemResultEntry modemresults[MODEMRESULTS] = {
    {"OK", "_0_", 0},
    {"CONNECT", "_1_", 1},
    {"RING", "_2_", 2},
    {"NO CARRIER", "_3_", 3},
    {"ERROR", "_4_", 4},
    {"CONNECT 1200", "_5_", 5},
    {"NO DIALTONE", "_6_", 6},
    {"NO DIAL TONE", "_6_", 6},
    {"BUSY", "_7_", 7},
    {"NO ANSWER", "_8_", 8},
    {"CONNECT 2400", "_10_", 10},
    {"CONNECT 9600", "_13_", 13},
    {"CONNECT 9600/ARQ", "_17_", 17},
    {"CONNECT 9600/HST", "_23_", 23},
    {"CONNECT 9600/ARQ/HST", "_27_", 27},
    {"CONNECT 14400", "_25_", 25},
    {"CONNECT 14400/ARQ", "_26_", 26},
    {"CONNECT 14400/HST", "_35_", 35},
    {"CONNECT 14400/ARQ/HST", "_36_", 36},
    {"CONNECT 28800", "_107_", 107},
};

namespace {

// While this is null, Esc is never seen as held.
std::atomic<int (*)(int)> modemkeyheld{nullptr};
// Set by the first numeric result and cleared by resetmodemresults. Until it is set,
// feedmodemresult ignores numbers that are not in the table.
std::atomic<int> modemnumeric{0};
std::mutex modemlastlock;
std::string modemlasttext;

void setmodemlast(const char* text)
{
    std::lock_guard<std::mutex> hold(modemlastlock);
    modemlasttext = text;
}

bool modemescheld()
{
    int (*held)(int) = modemkeyheld.load();
    // Scan code 1 is the Esc key.
    return held && held(1);
}

// Whether `text` stands in the buffer as a whole line: after its start or a
// "_", and followed by a "_".
bool modemwholeline(const char* buffer, size_t length, const char* text)
{
    const size_t n = std::strlen(text);
    // The strict limit leaves room for the closing "_": "OK" alone does not match yet, "OK_" does.
    // This keeps "CONNECT" from being reported while " 9600" is still on its way.
    for (size_t at = 0; at + n < length; at++)
        if ((at == 0 || buffer[at - 1] == '_') && std::memcmp(buffer + at, text, n) == 0 && buffer[at + n] == '_')
            return true;
    return false;
}

bool modemcontains(const char* buffer, size_t length, const char* text)
{
    const size_t n = std::strlen(text);
    // An empty text matches at once, so sendmodemcommand tests the command's length as well.
    for (size_t at = 0; at + n <= length; at++)
        if (std::memcmp(buffer + at, text, n) == 0)
            return true;
    return false;
}

// The entry that matches, or -1.
int modementry(const char* data, size_t length, int* numeric)
{
    if (numeric)
        *numeric = 0;
    if (!data)
        return -1;
    // Stops at a zero byte, so nothing behind the end of the text can match.
    length = strnlen(data, length);
    // Words are tried over the whole table before any number, so a word result wins when the
    // buffer holds both.
    for (int i = MODEMRESULTS - 1; i >= 0; i--)
        if (modemwholeline(data, length, modemresults[i].text))
            return i;
    for (int i = MODEMRESULTS - 1; i >= 0; i--)
        if (modemcontains(data, length, modemresults[i].numeric)) {
            if (numeric)
                *numeric = 1;
            return i;
        }
    return -1;
}

// The text of the last table entry with that code, or "".
const char* modemcodetext(int code)
{
    for (int i = MODEMRESULTS - 1; i >= 0; i--)
        if (modemresults[i].code == code)
            return modemresults[i].text;
    return "";
}

// Timer ticks for a fraction of a second: hz / divisor, at least 1.
uint32_t modemticks(uint32_t times, uint32_t divisor)
{
    // Multiplying before dividing keeps fractions: at 60 ticks a second, 3 and 2 give 90 ticks,
    // and 1 and 10 give 6.
    return std::max<uint32_t>(timerfrequency() * times / divisor, 1);
}

// Waits for the modem to answer scale the answer scale.
uint32_t modemanswerticks(uint32_t times, uint32_t divisor)
{
    return modemticks(times, divisor) * std::max<uint32_t>(modemanswerscale.load(), 1);
}

// The milliseconds of one tick on the clock.
uint32_t modemtickms()
{
    return std::max<uint32_t>(1000 / timerfrequency(), 1);
}

// The guard time in ticks: the last entry of the baud table.
uint32_t modemguardticks()
{
    return comrate(COMBAUD_GUARD);
}

// A wait of the engine: Esc or a failed system task sets the abort flag.
bool modempause(uint32_t ticks)
{
    if (waitmodemticks(ticks) != 0) {
        modemabort = 1;
        return false;
    }
    return true;
}

// One received character, waiting at most a tick for it: 1 with it, 0 none.
int modemreadchar(int port, char* c)
{
    // Characters that are already there are taken without waiting; only an empty port costs up to
    // a tick.
    if (readcom(port, 1, c) == 1)
        return 1;
    waitcomrx(port, modemtickms());
    return readcom(port, 1, c) == 1 ? 1 : 0;
}

bool modemwrite(int port, const char* text)
{
    const int n = int(std::strlen(text));
    // A partly written command counts as failed.
    return writecom(port, n, text) == n;
}

}  // namespace

void setmodemkeycheck(int (*held)(int scan))
{
    modemkeyheld = held;
}

int matchmodemresult(const char* data, size_t length, int* numeric)
{
    const int i = modementry(data, length, numeric);
    return i < 0 ? -1 : modemresults[i].code;
}

void startmodemresult(ModemResultReader* reader)
{
    std::memset(reader, 0, sizeof *reader);
}

int feedmodemresult(ModemResultReader* reader, char c)
{
    // A full reader yields nothing more until startmodemresult clears it. The line needs one byte
    // beyond MODEMRESULTCHARS for its final zero.
    if (reader->count >= MODEMRESULTCHARS)
        return -1;
    // Control characters become separators, so CR LF OK CR is held as "__OK_" and matches on the
    // last CR. The cast keeps bytes above 127 from looking negative and being replaced.
    reader->line[reader->count++] = uint8_t(c) < 32 ? '_' : c;
    reader->line[reader->count] = 0;
    int numeric = 0;
    const int entry = modementry(reader->line, size_t(reader->count), &numeric);
    if (entry >= 0) {
        if (numeric)
            modemnumeric = 1;
        setmodemlast(modemresults[entry].text);
        return modemresults[entry].code;
    }
    // A bare number off the table, once the modem speaks in numbers: a run
    // of digits on a line of its own that the last character ended.
    if (!modemnumeric.load() || reader->count < 2)
        return -1;
    // A digit at the end means that the number may still go on.
    const char last = reader->line[reader->count - 1];
    if (last >= '0' && last <= '9')
        return -1;
    // Walks back over the digits before the last character. For "_42_" start goes from 3 to 1,
    // which leaves 2 digits with a separator before them.
    int start = reader->count - 1;
    while (start > 0 && reader->line[start - 1] >= '0' && reader->line[start - 1] <= '9')
        start--;
    const int digits = reader->count - 1 - start;
    // Rejects an empty line and digits that end a longer word, such as "AT42_".
    if (digits == 0 || (start > 0 && reader->line[start - 1] != '_'))
        return -1;
    int number = 0;
    // The cap keeps a long run of digits from overflowing the int.
    for (int i = start; i < start + digits; i++)
        number = std::min(number * 10 + (reader->line[i] - '0'), 1000000);
    // Unlisted numbers from 10 up are taken as a connection, so 42 gives MODEM_CONNECT. A 9 stays
    // 9 and has an empty text.
    const int code = number >= 10 ? MODEM_CONNECT : number;
    setmodemlast(modemcodetext(code));
    return code;
}

const char* modemlastresult()
{
    // Each thread has its own copy, so the returned pointer stays good until the same thread calls
    // again, whatever other threads store meanwhile.
    thread_local std::string copy;
    std::lock_guard<std::mutex> hold(modemlastlock);
    copy = modemlasttext;
    return copy.c_str();
}

int modemnumericmode()
{
    return modemnumeric.load();
}

void resetmodemresults()
{
    modemnumeric = 0;
    setmodemlast("");
}

int waitmodemticks(uint32_t n)
{
    const TickWait since = startwait();
    for (;;) {
        const TickTurn turn = tickturn();
        // Esc and the system tasks come before the time check, so even a wait of 0 ticks looks at
        // both once.
        if (modemescheld())
            return -1;
        if (const int failed = runsystemtasks())
            return failed;
        if (tickswaited(since) >= n)
            return 0;
        sleeptick(turn);
    }
}

int sendmodemcommand(int port, const char* command, int purge)
{
    if (!command || std::strlen(command) > MODEMCOMMANDMAX)
        return 0;
    if (purge)
        purgecomtx(port);
    if (modemabort.load())
        return 0;
    if (!modempause(modemticks(1, 10)))
        return 0;
    // Purged after the pause and just before writing, so that late characters of an earlier reply
    // are not searched for the echo.
    purgecomrx(port);
    const std::string line = std::string(command) + "\r";
    if (!modemwrite(port, line.c_str()))
        return 0;
    // The echo buffer keeps the last characters: what came before the echo
    // slides out.
    char echo[MODEMECHOCHARS + 1] = {};
    int held = 0;
    const size_t length = std::strlen(command);
    // A fifth of a second, times the answer scale.
    const uint32_t limit = modemanswerticks(1, 5);
    const TickWait since = startwait();
    while (tickswaited(since) < limit && iscomportopen(port)) {
        if (modemescheld()) {
            modemabort = 1;
            return 0;
        }
        char c;
        if (!modemreadchar(port, &c))
            continue;
        if (held == MODEMECHOCHARS) {
            std::memmove(echo, echo + 1, MODEMECHOCHARS - 1);
            held--;
        }
        echo[held++] = c;
        // Returns as soon as the command is complete, leaving the reply unread for
        // readmodemresult. An empty command is never confirmed and runs into the limit.
        if (modemcontains(echo, size_t(held), command) && length)
            return 1;
    }
    return 0;
}

int readmodemresult(int port, uint32_t ticks)
{
    // Cleared first, so after a time-out modemlastresult does not show the result of an earlier
    // command.
    setmodemlast("");
    ModemResultReader reader;
    startmodemresult(&reader);
    const TickWait since = startwait();
    // A full reader or a closed port ends the loop just as the time limit does, and is reported as
    // MODEM_TIMEOUT too.
    while (!modemabort.load() && reader.count < MODEMRESULTCHARS && tickswaited(since) < ticks &&
           iscomportopen(port)) {
        if (modemescheld()) {
            modemabort = 1;
            break;
        }
        char c;
        if (modemreadchar(port, &c)) {
            const int code = feedmodemresult(&reader, c);
            if (code >= 0) {
                // The modem wants its guard time before the next command.
                if (!modempause(modemguardticks()))
                    return MODEM_ABORTED;
                return code;
            }
        }
        if (runsystemtasks() != 0)
            modemabort = 1;
    }
    return modemabort.load() ? MODEM_ABORTED : MODEM_TIMEOUT;
}

namespace {

// A command and its result: the code, -2 when it was not echoed.
int modemcommandresult(int port, const char* command, int purge)
{
    if (!sendmodemcommand(port, command, purge))
        return MODEM_NOTECHOED;
    // Two seconds, times the answer scale.
    return readmodemresult(port, modemanswerticks(2, 1));
}

}  // namespace

int escapemodem(int port)
{
    if (modemabort.load() || !iscomportopen(port))
        return 0;
    // One and a half seconds. A Hayes modem takes "+++" as an escape only with silence before and
    // after it; otherwise it is sent on as data.
    const uint32_t quiet = modemticks(3, 2) * std::max<uint32_t>(modemguardscale.load(), 1);
    // ATE1 is written directly because echo may still be off, and modemcommandresult could not
    // confirm it.
    if (!modempause(quiet) || !modemwrite(port, "+++") || !modempause(quiet) || !modemwrite(port, "ATE1\r") ||
        !modempause(modemguardticks()))
        return 0;
    // Drops the reply to ATE1, which could otherwise be read as the answer to AT.
    purgecomrx(port);
    return modemcommandresult(port, "AT", 0) == MODEM_OK ? 1 : 0;
}

int sendmodemsetup(int port, const char* setup)
{
    const int first = modemcommandresult(port, setup, 0);
    // When the first command fails, its code is returned and the second is not sent.
    if (first != MODEM_OK)
        return first;
    // E1 turns echo on and Q0 turns result codes on; sendmodemcommand relies on the one and
    // readmodemresult on the other.
    return modemcommandresult(port, "ATE1Q0X4", 0);
}

int sendmodemreset(int port)
{
    // Z resets the modem, S7 sets the seconds to wait for a carrier and S11 the tone length in
    // milliseconds.
    return sendmodemsetup(port, "ATZS7=60S11=55");
}

int hangupmodem(int port)
{
    return modemcommandresult(port, "ATH0", 0);
}

int mutemodem(int port)
{
    return modemcommandresult(port, "ATM0", 0);
}

int setmodemautoanswer(int port)
{
    // The result is ignored: the modem may have had no call to hang up.
    hangupmodem(port);
    // S0=1 answers on the first ring. The return value tells only that the command was echoed, not
    // that the modem accepted it.
    return sendmodemcommand(port, "ATS0=1", 1);
}

int dialmodemnumber(int port, const char* number, const char* prefix, int mode)
{
    hangupmodem(port);
    // A prefix replaces "ATD" entirely and must bring its own dial command. Without one, number
    // 123 in a nonzero mode gives "ATDT123", and in mode 0 "ATDP123".
    std::string dial = prefix && *prefix ? prefix : "ATD";
    dial += mode ? "T" : "P";
    dial += number ? number : "";
    // 1 means that the dial command was echoed; how the call turns out comes from
    // waitmodemconnect.
    return sendmodemcommand(port, dial.c_str(), 1);
}

int waitmodemconnect(int port)
{
    // Waits only a quarter of a second, times the answer scale, so the caller is expected to call
    // again while it gets 0.
    const int code = readmodemresult(port, modemanswerticks(1, 4));
    // None of these settles the call: silence, a leftover OK or a ring all mean keep waiting.
    if (code == MODEM_TIMEOUT || code == MODEM_OK || code == MODEM_RING)
        return 0;
    if (code == MODEM_CONNECT || code == MODEM_CONNECT1200 || code >= MODEM_CONNECTFAST)
        return code;
    return MODEM_ERROR;
}
