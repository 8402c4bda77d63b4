// The Hayes modem engine (see modem.h).
#include "lib/net/modem.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "lib/core/systask.h"
#include "os/clock.h"
#include "os/thread.h"
#include "lib/net/comport.h"

std::atomic<int> modemabort{0};
std::atomic<uint32_t> modemguardtime{1100};
std::atomic<uint32_t> modemreplytime{3000};
std::atomic<uint32_t> modemconnecttime{1000};

namespace {

// Result lines are short; anything longer is cut and cannot be a result.
constexpr size_t LINEMAX = 80;

uint32_t since(uint32_t start)
{
    return os::milliseconds() - start;
}

// Lets `milliseconds` pass, running the system tasks; false when aborted.
bool pause(uint32_t milliseconds)
{
    const uint32_t start = os::milliseconds();
    while (since(start) < milliseconds) {
        if (modemabort.load())
            return false;
        runsystemtasks();
        const uint32_t left = milliseconds - since(start);
        os::sleep(left < 5 ? left : 5);
    }
    return !modemabort.load();
}

// The next non-empty line from the modem: 1 with the line, 0 on a time-out,
// -1 when aborted.
int readline(int port, uint32_t milliseconds, std::string* line)
{
    const uint32_t start = os::milliseconds();
    line->clear();
    for (;;) {
        if (modemabort.load())
            return -1;
        char c;
        while (readcom(port, 1, &c) == 1) {
            if (c == '\r' || c == '\n') {
                if (!line->empty())
                    return 1;
            } else if (line->size() < LINEMAX) {
                line->push_back(c);
            }
        }
        const uint32_t waited = since(start);
        if (waited >= milliseconds || !iscomportopen(port))
            return 0;
        runsystemtasks();
        const uint32_t left = milliseconds - waited;
        waitcomrx(port, left < 10 ? left : 10);
    }
}

bool send(int port, const std::string& text)
{
    const std::string line = text + "\r";
    const uint32_t start = os::milliseconds();
    while (!writecom(port, int(line.size()), line.data())) {
        if (modemabort.load() || !iscomportopen(port) || since(start) >= modemreplytime.load())
            return false;
        waitcomtx(port, 10);
    }
    return true;
}

// Sends one command and reads its echo and its result: the result code,
// MODEM_NOTECHOED or MODEM_TIMEOUT.
int command(int port, const char* text)
{
    purgecomrx(port);
    if (!send(port, text))
        return MODEM_TIMEOUT;
    std::string line;
    bool echoed = false;
    for (;;) {
        const int got = readline(port, modemreplytime.load(), &line);
        if (got <= 0)
            return MODEM_TIMEOUT;
        if (!echoed) {
            if (line != text)
                return MODEM_NOTECHOED;
            echoed = true;
            continue;
        }
        const int code = modemresultcode(line.c_str());
        if (code >= 0)
            return code;
    }
}

}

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

std::atomic<int> numericmode{0};
std::mutex lastlock;
std::string lastresult;

void setlast(const char* text)
{
    std::lock_guard<std::mutex> hold(lastlock);
    lastresult = text;
}

// Whether `text` stands in the buffer as a whole line: after its start or a
// "_", and followed by a "_".
bool wholeline(const std::string& buffer, const char* text)
{
    const size_t n = std::strlen(text);
    for (size_t at = buffer.find(text); at != std::string::npos; at = buffer.find(text, at + 1))
        if ((at == 0 || buffer[at - 1] == '_') && at + n < buffer.size() && buffer[at + n] == '_')
            return true;
    return false;
}

}

namespace {

// The entry that matches, or -1.
int matchentry(const char* data, size_t length, int* numeric)
{
    if (numeric)
        *numeric = 0;
    if (!data)
        return -1;
    const std::string buffer(data, strnlen(data, length));
    for (int i = MODEMRESULTS - 1; i >= 0; i--)
        if (wholeline(buffer, modemresults[i].text))
            return i;
    for (int i = MODEMRESULTS - 1; i >= 0; i--)
        if (buffer.find(modemresults[i].numeric) != std::string::npos) {
            if (numeric)
                *numeric = 1;
            return i;
        }
    return -1;
}

}

int matchmodemresult(const char* data, size_t length, int* numeric)
{
    const int i = matchentry(data, length, numeric);
    return i < 0 ? -1 : modemresults[i].code;
}

int modemresultcode(const char* line)
{
    if (!line)
        return -1;
    std::string buffer = "_";
    for (const char* p = line; *p && buffer.size() < LINEMAX; p++)
        buffer += uint8_t(*p) < 32 ? '_' : *p;
    buffer += '_';
    int numeric = 0;
    const int entry = matchentry(buffer.data(), buffer.size(), &numeric);
    if (entry >= 0) {
        if (numeric)
            numericmode = 1;
        setlast(modemresults[entry].text);
        return modemresults[entry].code;
    }
    // A number the table does not hold, once the modem speaks in numbers.
    const size_t digits = std::strspn(line, "0123456789");
    if (!numericmode.load() || digits == 0 || line[digits] != 0 || digits > 9)
        return -1;
    const int number = std::atoi(line);
    setlast("");
    return number >= 10 ? MODEM_CONNECT : number;
}

const char* modemlastresult()
{
    thread_local std::string copy;
    std::lock_guard<std::mutex> hold(lastlock);
    copy = lastresult;
    return copy.c_str();
}

void resetmodemresults()
{
    numericmode = 0;
    setlast("");
}

int escapemodem(int port)
{
    if (!iscomportopen(port))
        return 0;
    // The guard time counts from the last byte on the line, not from the
    // last byte queued.
    waitcomtx(port, modemreplytime.load());
    if (!pause(modemguardtime.load()))
        return 0;
    if (!writecom(port, 3, "+++"))
        return 0;
    waitcomtx(port, modemreplytime.load());
    if (!pause(modemguardtime.load()))
        return 0;
    purgecomrx(port);
    if (!send(port, "AT"))
        return 0;
    std::string line;
    while (readline(port, modemreplytime.load(), &line) > 0) {
        const int code = modemresultcode(line.c_str());
        if (code >= 0)
            return code == MODEM_OK;
    }
    return 0;
}

int sendmodemsetup(int port, const char* setup)
{
    const int first = command(port, setup);
    if (first != MODEM_OK)
        return first;
    return command(port, "ATE1Q0X4");
}

int sendmodemreset(int port)
{
    return sendmodemsetup(port, "ATZS7=60S11=55");
}

int hangupmodem(int port)
{
    return command(port, "ATH0");
}

int mutemodem(int port)
{
    return command(port, "ATM0");
}

int setmodemautoanswer(int port)
{
    hangupmodem(port);
    return command(port, "ATS0=1");
}

int dialmodemnumber(int port, const char* number, const char* prefix, int mode)
{
    hangupmodem(port);
    std::string dial = prefix && *prefix ? prefix : "ATD";
    dial += mode ? "T" : "P";
    dial += number ? number : "";
    purgecomrx(port);
    if (!send(port, dial))
        return 0;
    std::string line;
    return readline(port, modemreplytime.load(), &line) > 0 && line == dial;
}

int waitmodemconnect(int port)
{
    std::string line;
    const uint32_t start = os::milliseconds();
    for (;;) {
        const uint32_t waited = since(start);
        const uint32_t limit = modemconnecttime.load();
        if (waited >= limit)
            return 0;
        const int got = readline(port, limit - waited, &line);
        if (got < 0)
            return MODEM_ERROR;
        if (got == 0)
            return 0;
        const int code = modemresultcode(line.c_str());
        if (code == MODEM_OK || code == MODEM_RING)
            return 0;
        if (code == MODEM_CONNECT || code == MODEM_CONNECT1200 || code >= MODEM_CONNECTFAST)
            return code;
        if (code >= 0)
            return MODEM_ERROR;
        // An echo or a line that is no result: go on waiting.
    }
}
