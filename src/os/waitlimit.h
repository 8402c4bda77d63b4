// A wait on the platform's clock as a time-out of the system's own waits
// (poll and the like), scaled as every timed wait here is (see clock.h).
#pragma once
#include <time.h>

#include <cstdint>

#include "os/clock.h"

namespace os {

// Null, for no limit, above 0x7FFFFFFF ms; else `limit`, filled.
inline const timespec* waitlimit(uint32_t milliseconds, timespec& limit)
{
    if (milliseconds > 0x7FFFFFFFu)
        return nullptr;
    const uint64_t ns = waitnanoseconds(milliseconds);
    limit.tv_sec = time_t(ns / 1000000000u);
    limit.tv_nsec = long(ns % 1000000000u);
    return &limit;
}

}
