/*
 * Shows a last message box and ends the program with the given status. The first caller claims
 * messagebusy, which is never cleared, so later callers return at once.
 */
#include "shell/exitmessage.h"

#include <atomic>

#include "os/thread.h"
#include "os/window.h"
#include "lib/core/fatal.h"
#include "lib/core/threads.h"

namespace {
std::atomic<int> messagebusy{0};
}

void exitwithmessage(const char* text, int status)
{
    if (messagebusy.exchange(1))
        return;
    void* lock = liberrordisplayhook ? liberrordisplayhook() : nullptr;
    if (liberrortimerhook)
        liberrortimerhook();
    os::showcursor(true);
    os::messagebox(text, "VARO Velmar",
                   os::MB_BUTTONS_OK | os::MB_ICON_INFORMATION | os::MB_SYSTEM_MODAL | os::MB_FOREGROUND);
    if (lock)
        unlockmutex(static_cast<Mutex*>(lock));
    // Only the main thread leaves through exitprogramstatus; others end the process directly.
    if (iscurrentthread(THREAD_MAIN))
        exitprogramstatus(status);
    os::exitprocess(status);
}

