#include "lib/core/fatal.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "os/thread.h"
#include "os/window.h"
#include "lib/core/threads.h"

int libreporterrors = 1;
const char* liberrorfile;
int liberrorline;
LibErrorDisplayHook liberrordisplayhook;
LibErrorTimerHook liberrortimerhook;

namespace {

constexpr int TEXTSIZE = 768;
constexpr int FILELINESIZE = 256;   // room kept for the "FILE" line at most
constexpr int MAXEXITFUNCTIONS = 32;
constexpr int EXITLISTSPENT = MAXEXITFUNCTIONS + 1;

// The id of the thread whose report is in progress, 0 while there is none.
// Once set it stays set: the program is on its way out.
std::atomic<uint32_t> reporter{0};

void (*exitlist[MAXEXITFUNCTIONS])();
int exitcount;
bool finaliserinstalled;

// Formats into [dest, dest + size) and returns the length written, which is
// what fitted when the text was longer.
int boundedformat(char* dest, int size, const char* format, va_list args)
{
    int n = std::vsnprintf(dest, static_cast<size_t>(size), format, args);
    if (n < 0) {
        dest[0] = 0;
        return 0;
    }
    return n < size ? n : size - 1;
}

int boundedprint(char* dest, int size, const char* format, ...) __attribute__((format(printf, 3, 4)));
int boundedprint(char* dest, int size, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    int n = boundedformat(dest, size, format, args);
    va_end(args);
    return n;
}

// The message and its "FILE" line share the buffer. A message too long for
// the room the "FILE" line leaves is cut and marked with "...", so the line
// that says where it came from always shows.
void composereport(char* text, const char* format, va_list args)
{
    char fileline[FILELINESIZE];
    int filelen = 0;
    if (liberrorfile) {
        filelen = boundedprint(fileline, FILELINESIZE, "FILE %s LINE %d\n", liberrorfile, liberrorline);
        if (filelen > 0 && fileline[filelen - 1] != '\n')
            fileline[filelen - 1] = '\n';
    }
    const int room = TEXTSIZE - filelen;   // for the message and the final nul
    int len = 0;
    if (format) {
        va_list copy;
        va_copy(copy, args);
        const int full = std::vsnprintf(nullptr, 0, format, copy);
        va_end(copy);
        len = boundedformat(text, room, format, args);
        if (full >= room && room > 4) {
            std::memcpy(text + room - 5, "...\n", 4);
            len = room - 1;
        }
    }
    std::memcpy(text + len, fileline, static_cast<size_t>(filelen));
    text[len + filelen] = 0;
}

[[noreturn]] void blockforever()
{
    for (;;)
        os::sleep(os::FOREVER);
}

void reportv(int status, const char* format, va_list args)
{
    const uint32_t me = os::currentthreadid();
    uint32_t expected = 0;
    if (!reporter.compare_exchange_strong(expected, me)) {
        // A hook of our own report reported again: let it carry on. Any other
        // thread must not go back into code that counts on not returning; the
        // report in progress ends the process.
        if (expected == me)
            return;
        blockforever();
    }

    char text[TEXTSIZE];
    composereport(text, format, args);

    void* lock = liberrordisplayhook ? liberrordisplayhook() : nullptr;
    if (liberrortimerhook)
        liberrortimerhook();
    os::showcursor(true);
    os::messagebox(text, "Abort message:",
                   os::MB_BUTTONS_OKCANCEL | os::MB_ICON_WARNING | os::MB_SYSTEM_MODAL | os::MB_FOREGROUND);
    if (lock)
        unlockmutex(static_cast<Mutex*>(lock));

    if (iscurrentthread(THREAD_MAIN))
        exitprogramstatus(status);
    os::exitprocess(status);
}

}

void fatalerror(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    reportv(FATAL_EXITSTATUS, format, args);
    va_end(args);
}

void fatalerrorstatus(int status, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    reportv(status, format, args);
    va_end(args);
}

void libfatal(const char* file, int line, const char* format, ...)
{
    liberrorfile = file;
    liberrorline = line;
    va_list args;
    va_start(args, format);
    reportv(FATAL_EXITSTATUS, format, args);
    va_end(args);
}

int addexitfunction(void (*function)())
{
    if (exitcount >= MAXEXITFUNCTIONS)
        return -1;
    // Installed at the first registration rather than at load, so the list
    // runs before the destructors of everything that was set up before it.
    if (!finaliserinstalled) {
        finaliserinstalled = true;
        std::atexit(runexitfunctions);
    }
    exitlist[exitcount++] = function;
    return 0;
}

void runexitfunctions()
{
    if (exitcount == EXITLISTSPENT)
        return;
    const int count = exitcount;
    exitcount = EXITLISTSPENT;
    for (int i = count - 1; i >= 0; i--)
        if (exitlist[i])
            exitlist[i]();
}

void exitprogram()
{
    exitprogramstatus(0);
}

void exitprogramstatus(int status)
{
    // The exit list is the program's orderly way down (sound, timer, display,
    // window). After it, other threads may still be inside the libraries, so
    // the runtime's static destructors are not run under them: the process
    // ends here, with its output flushed.
    runexitfunctions();
    std::fflush(nullptr);
    os::exitprocess(status);
}

void nullfunction()
{
}
