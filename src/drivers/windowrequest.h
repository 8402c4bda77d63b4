// Work a rendering driver must do on the game's window thread (opening a
// display mode, making or releasing a display object): the driver registers
// a handler for its message, posts the message through the host and waits on
// an event of its own until the handler has done the work and signalled it.
//
// Shared by the driver modules; each keeps one WindowRequest per message kind.
#pragma once
#include <atomic>
#include <cstdint>

#include "lib/korven/korven.h"
#include "os/thread.h"

struct WindowRequest {
    os::Event* event = nullptr;       // auto-reset, made on first use
    std::atomic<bool> pending{false};
    std::atomic<intptr_t> result{0};
};

// Wait limit meaning no time-out.
constexpr uint32_t WINDOWREQUEST_FOREVER = os::FOREVER;

enum WindowRequestOutcome { REQUEST_DONE, REQUEST_TIMEDOUT, REQUEST_NOTPOSTED };

// Registers the handler, marks the request pending, posts (message, first,
// second) and waits up to `milliseconds`. REQUEST_DONE: the handler finished
// (its result in request.result). REQUEST_TIMEDOUT: the request stays pending,
// so the handler still does the work when the window thread gets to it.
// REQUEST_NOTPOSTED: no handler service, no post service, or the post
// failed; nothing is pending and the caller does the work itself.
WindowRequestOutcome requestonwindow(WindowRequest& request, DriverHandlerHook registerhandler,
                                     int32_t (*post)(uint32_t, uintptr_t, intptr_t), uint32_t message,
                                     uintptr_t first, intptr_t second, DriverWinHandler handler,
                                     uint32_t milliseconds);

// Handler side: true (and no longer pending) when a request waits for it.
bool takewindowrequest(WindowRequest& request);
// Handler side: stores the result and wakes the waiting driver.
void finishwindowrequest(WindowRequest& request, intptr_t result);

// Closes the event; a request still pending is forgotten.
void closewindowrequest(WindowRequest& request);
