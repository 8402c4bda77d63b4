// The Hayes modem engine over an open COM port (lib/net/comport.h).
//
// Commands go out as text ending in a carriage return; the modem echoes them
// and answers with result codes, words or numbers, read one character at a
// time and matched against a fixed table. Every wait here counts timer ticks
// (timerhz), runs the system tasks and ends early when Esc is held or a task
// fails: that sets modemabort, and commands are refused until a transport
// clears it again.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>

// Set when the user aborts a modem wait; the transports clear it at the start
// and end of an open.
extern std::atomic<int> modemabort;

// The echo and result waits last this many times their length: a machine
// running at a time scale keeps the modem's real time to answer (as the
// dead-link time-out does), and a test under load gives it more.
extern std::atomic<uint32_t> modemanswerscale;
// The silence either side of an escape's "+++" lasts this many times its
// length: a modem's guard time is real time, which a machine running at a
// time scale keeps by giving its scale here.
extern std::atomic<uint32_t> modemguardscale;

// What tells the engine whether a key (PC scan code) is held: Esc (1) aborts
// every wait. The link layer gives it the keyboard's; none: never held.
void setmodemkeycheck(int (*held)(int scan));

// Result codes.
constexpr int MODEM_OK = 0;
constexpr int MODEM_CONNECT = 1;
constexpr int MODEM_RING = 2;
constexpr int MODEM_NOCARRIER = 3;
constexpr int MODEM_ERROR = 4;
constexpr int MODEM_CONNECT1200 = 5;
constexpr int MODEM_NODIALTONE = 6;
constexpr int MODEM_BUSY = 7;
constexpr int MODEM_NOANSWER = 8;
constexpr int MODEM_CONNECTFAST = 10;   // the CONNECT codes from here up
constexpr int MODEM_NOTECHOED = -2;
constexpr int MODEM_TIMEOUT = -1;
constexpr int MODEM_ABORTED = -3;

// A longer command is never sent.
constexpr size_t MODEMCOMMANDMAX = 49;
// The characters a result is looked for in before the reader gives up.
constexpr int MODEMRESULTCHARS = 41;
// The echo buffer keeps this many of the last characters received.
constexpr int MODEMECHOCHARS = 59;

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
// necessarily terminated): the code, or -1. A text counts once a control
// character has ended it, so that a longer entry is not taken for a shorter
// one while it arrives. *numeric is set when the numeric form matched.
int matchmodemresult(const char* buffer, size_t length, int* numeric);

// The result reader's line: characters go in one at a time.
struct ModemResultReader {
    char line[MODEMRESULTCHARS + 1];
    int count;
};
void startmodemresult(ModemResultReader* reader);
// Takes one character: the result code once one is recognised (the table's,
// or, once a numeric result has been seen, a bare number that has just ended:
// itself, or 1 from 10 up), else -1. Sets the last result text and the
// numeric mode as the reader does. The reader is full after
// MODEMRESULTCHARS characters.
int feedmodemresult(ModemResultReader* reader, char c);
// The table text of the last result recognised ("" before any, and after a
// bare number whose code has no entry).
const char* modemlastresult();
// Whether a numeric result has been seen.
int modemnumericmode();
// Forgets the numeric mode and the last result (tests).
void resetmodemresults();

// Waits n timer ticks running the system tasks: 0, -1 when Esc is held, or
// the non-zero result of a run of the system tasks.
int waitmodemticks(uint32_t n);
// 1 when the modem echoed the command. Refused (0) when longer than
// MODEMCOMMANDMAX or while modemabort is set; with `purge` the transmit ring
// is emptied first. Waits a tenth of a second (Esc sets modemabort and
// refuses), empties the receive ring, writes the command and "\r", and
// collects the modem's output for up to a fifth of a second until the
// command shows in it.
int sendmodemcommand(int port, const char* command, int purge);
// The next result within `ticks`: its code, -1 when none came (or 41
// characters brought none), -3 when aborted.
int readmodemresult(int port, uint32_t ticks);

// Guard times, "+++", then "AT": 1 when the modem answered OK, 0 otherwise
// (a line with no modem) or when aborted.
int escapemodem(int port);
// The command, then "ATE1Q0X4": 0 when both were answered OK, -2 when a
// command was not echoed, else the result (-1 none, -3 aborted, or a code).
int sendmodemsetup(int port, const char* command);
// sendmodemsetup with "ATZS7=60S11=55".
int sendmodemreset(int port);
// The result of "ATH0" (-2 when not echoed).
int hangupmodem(int port);
// The result of "ATM0" (-2 when not echoed).
int mutemodem(int port);
// Hangs up, then "ATS0=1": 1 when echoed.
int setmodemautoanswer(int port);
// Dial modes: non-zero dials with tones.
constexpr int DIAL_PULSE = 0;
constexpr int DIAL_TONE = 1;
// Hangs up, then dials: the prefix, "T" or "P", the number, as one command.
// 1 when the modem echoed it; the call's result comes to waitmodemconnect.
int dialmodemnumber(int port, const char* number, const char* prefix, int mode);
// Reads one result within a quarter of a second: 0 for OK, RING or none; the
// code for CONNECT (1, 5, and 10 and above); 4 for any other result and when
// aborted.
int waitmodemconnect(int port);
