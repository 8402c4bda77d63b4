// The Hayes modem engine over an open COM port (win/comport.h).
//
// Commands go out as text ending in a carriage return; the modem echoes them
// and answers with verbal result lines. Every wait here runs the system tasks,
// ends early when modemabort is set, and is bounded by the time-outs below.
#pragma once
#include <atomic>
#include <cstdint>

// Set when the user aborts a modem wait; the transports clear it at the start
// and end of an open.
extern std::atomic<int> modemabort;

// Silence before and after "+++" (the modem's own guard is about a second).
extern std::atomic<uint32_t> modemguardtime;
// How long a command waits for its echo and its result.
extern std::atomic<uint32_t> modemreplytime;
// How long one waitmodemconnect waits for a result before it reports 0.
extern std::atomic<uint32_t> modemconnecttime;

// Result codes of the verbal results.
constexpr int MODEM_OK = 0;
constexpr int MODEM_CONNECT = 1;
constexpr int MODEM_RING = 2;
constexpr int MODEM_NOCARRIER = 3;
constexpr int MODEM_ERROR = 4;
constexpr int MODEM_CONNECT1200 = 5;
constexpr int MODEM_NODIALTONE = 6;
constexpr int MODEM_BUSY = 7;
constexpr int MODEM_NOANSWER = 8;
constexpr int MODEM_CONNECTFAST = 10;   // CONNECT at any other speed
constexpr int MODEM_NOTECHOED = -2;
constexpr int MODEM_TIMEOUT = -1;

// The result table, searched from its last entry: texts first, then the
// numeric forms (a number between two "_": control characters of the modem's
// output stand as "_" when matched).
struct ModemResultEntry {
    const char* text;
    const char* numeric;
    int code;
};
constexpr int MODEMRESULTS = 20;
extern const ModemResultEntry modemresults[MODEMRESULTS];
// Matches a buffer of the modem's output (control characters as "_", not
// necessarily terminated): the code, or -1. A text matches as a whole line.
// *numeric is set when the numeric form matched.
int matchmodemresult(const char* buffer, size_t length, int* numeric);
// The code of a result line, or -1 when the line is no result. Once a
// numeric result has been seen, a bare number is a result too: itself, or 1
// (a connection) from 10 up.
int modemresultcode(const char* line);
// The table text of the last result recognised ("" before any, and after a
// bare number that has no entry).
const char* modemlastresult();
// Forgets the numeric mode and the last result (tests).
void resetmodemresults();

// Guard time, "+++", guard time, then "AT": 1 when the modem answered "OK",
// 0 otherwise or when aborted.
int escapemodem(int port);
// The command, then "ATE1Q0X4": 0 when both were answered "OK", -2 when a
// command was not echoed, -1 on a time-out or abort, else the modem's result code.
int sendmodemsetup(int port, const char* command);
// sendmodemsetup with "ATZS7=60S11=55".
int sendmodemreset(int port);
int hangupmodem(int port);
int mutemodem(int port);
// Hangs up, then "ATS0=1".
int setmodemautoanswer(int port);
// Dial modes: non-zero dials with tones.
constexpr int DIAL_PULSE = 0;
constexpr int DIAL_TONE = 1;
// Hangs up, then dials: the prefix, "T" or "P", the number. 1 when the modem
// echoed the dial command.
int dialmodemnumber(int port, const char* number, const char* prefix, int mode);
// Waits for one result: 0 for OK, RING or a time-out; the CONNECT code (1, 5
// or 10 and above) on connection; 4 for other results and when aborted.
int waitmodemconnect(int port);
