/*
 * Runs work on the window thread for a caller that blocks on an event until the work is finished
 * or the wait runs out.
 */
#include "drivers/windowrequest.h"

WindowRequestOutcome requestonwindow(WindowRequest& request, DriverHandlerHook registerhandler,
                                     int32_t (*post)(uint32_t, uintptr_t, intptr_t), uint32_t message,
                                     uintptr_t first, intptr_t second, DriverWinHandler handler,
                                     uint32_t milliseconds)
{
    if (!registerhandler || !post || !handler)
        return REQUEST_NOTPOSTED;
    if (!request.event)
        request.event = os::createevent(false, false);
    if (!request.event || !registerhandler(message, handler))
        return REQUEST_NOTPOSTED;
    // Set before the post, because the handler may run before post returns and would then find
    // nothing to take.
    request.pending.store(true);
    if (!post(message, first, second)) {
        request.pending.store(false);
        return REQUEST_NOTPOSTED;
    }
    os::Event* events[1] = {request.event};
    if (os::waitany(1, events, milliseconds) == os::TIMEDOUT)
        return REQUEST_TIMEDOUT;
    return REQUEST_DONE;
}

bool takewindowrequest(WindowRequest& request)
{
    // Read and cleared in one step, so a request is taken once.
    return request.pending.exchange(false);
}

void finishwindowrequest(WindowRequest& request, intptr_t result)
{
    // Stored before the event is set, so a caller woken by it finds the result in place.
    request.result.store(result);
    if (request.event)
        os::setevent(request.event);
}

void closewindowrequest(WindowRequest& request)
{
    request.pending.store(false);
    if (request.event)
        os::closeevent(request.event);
    request.event = nullptr;
}
