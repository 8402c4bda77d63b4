// Fatal errors and exit functions.
//
// Misuse of a library function is fatal: the caller stores its source path and
// line in liberrorfile/liberrorline and calls fatalerror, which shows the text
// in a system-modal box captioned "Abort message:" and ends the program with
// FATAL_EXITSTATUS, so that a launcher or a script sees the failure. While
// libreporterrors is 0 the file, archive, memory and window functions skip
// the report and return their neutral result instead.
#pragma once

extern int libreporterrors;

// The status a fatal report ends the program with; an ordinary quit is 0.
constexpr int FATAL_EXITSTATUS = 70;   // sysexits' "internal software error"

extern const char* liberrorfile;
extern int liberrorline;

// Installed by the display layer while a display is open: gives the desktop
// back before the box and may return a lock (a mutex) to release after it.
using LibErrorDisplayHook = void* (*)();
// Installed by the timer: empties the timer callback table.
using LibErrorTimerHook = void (*)();
extern LibErrorDisplayHook liberrordisplayhook;
extern LibErrorTimerHook liberrortimerhook;

// printf-style. Returns only when the same thread re-enters it during a report
// (a hook that itself reports); a report from any other thread while one is in
// progress blocks that thread until the process ends.
void fatalerror(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The same box and way out with another status: for a text shown in the
// reporter's box that is no failure (the version listing ends with 0).
void fatalerrorstatus(int status, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Stores the site, then reports: the usual way library code calls fatalerror.
void libfatal(const char* file, int line, const char* format, ...) __attribute__((format(printf, 3, 4)));

// Runs a reporting library call with reports off and gives its result back
// (the neutral result where it would have reported): the quiet twins of the
// file loader, the file queries and the archive lookup are made this way.
template <class Call>
auto quietly(Call call)
{
    const int keep = libreporterrors;
    libreporterrors = 0;
    auto result = call();
    libreporterrors = keep;
    return result;
}

int addexitfunction(void (*function)());
void runexitfunctions();
[[noreturn]] void exitprogram();
// exitprogram with another exit status: for a run that ends on an error a
// calling script must be able to see.
[[noreturn]] void exitprogramstatus(int status);
void nullfunction();
