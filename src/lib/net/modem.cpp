// The Hayes modem engine (see modem.h).
#include "lib/net/modem.h"

#include <cstring>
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

int modemresultcode(const char* line)
{
    static const struct {
        const char* text;
        int code;
    } results[] = {{"OK", MODEM_OK},           {"RING", MODEM_RING},       {"NO CARRIER", MODEM_NOCARRIER},
                   {"ERROR", MODEM_ERROR},     {"NO DIALTONE", MODEM_NODIALTONE}, {"BUSY", MODEM_BUSY},
                   {"NO ANSWER", MODEM_NOANSWER}, {"CONNECT", MODEM_CONNECT}};
    if (!line)
        return -1;
    for (const auto& r : results)
        if (std::strcmp(line, r.text) == 0)
            return r.code;
    if (std::strncmp(line, "CONNECT ", 8) == 0)
        return std::strcmp(line + 8, "1200") == 0 ? MODEM_CONNECT1200 : MODEM_CONNECTFAST;
    return -1;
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
    dial += mode == DIAL_PULSE ? "P" : "T";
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
            return -1;
        if (got == 0)
            return 0;
        const int code = modemresultcode(line.c_str());
        if (code == MODEM_OK || code == MODEM_RING)
            return 0;
        if (code == MODEM_CONNECT || code == MODEM_CONNECT1200 || code == MODEM_CONNECTFAST)
            return code;
        if (code >= 0)
            return MODEM_ERROR;
        // An echo or a line that is no result: go on waiting.
    }
}
