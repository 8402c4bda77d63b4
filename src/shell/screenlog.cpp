/*
 * Appends printf-style lines to a file named by the environment or by setscreenlogpath. Each entry
 * point takes the one lock before touching the shared path, so lines from several threads do not
 * mix. An empty path means no log.
 */
#include "shell/screenlog.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>

namespace {

struct ScreenLog {
    std::mutex lock;
    bool checked = false;
    std::string path;
};
ScreenLog& screenlogstate()
{
    // Never deleted, so static destructors and threads still running at exit can log.
    static ScreenLog* log = new ScreenLog;
    return *log;
}

// Call with the lock held: the first call reads the environment, unless setscreenlogpath came
// earlier.
const std::string& logpath(ScreenLog& log)
{
    if (!log.checked) {
        log.checked = true;
        const char* path = std::getenv("VAROVM_SCREENLOG");
        log.path = path ? path : "";
    }
    return log.path;
}

}  // namespace

int screenlogon()
{
    ScreenLog& log = screenlogstate();
    std::lock_guard<std::mutex> hold(log.lock);
    return logpath(log).empty() ? 0 : 1;
}

void screenlog(const char* format, ...)
{
    ScreenLog& log = screenlogstate();
    std::lock_guard<std::mutex> hold(log.lock);
    if (logpath(log).empty())
        return;
    // Opened for each line, so that a run that ends at any moment leaves
    // every line it wrote.
    FILE* f = std::fopen(log.path.c_str(), "a");
    if (!f)
        return;
    va_list args;
    va_start(args, format);
    std::vfprintf(f, format, args);
    va_end(args);
    std::fputc('\n', f);
    std::fclose(f);
}

void setscreenlogpath(const char* path)
{
    ScreenLog& log = screenlogstate();
    std::lock_guard<std::mutex> hold(log.lock);
    log.checked = true;
    log.path = path ? path : "";
}
