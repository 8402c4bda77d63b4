/*
 * Parses bounded decimal arguments and handles relay lines in pairs: opening is all or nothing,
 * and a repeated poll then tells when both sides have come and gone.
 */
#include "runner/toolargs.h"

#include <cerrno>
#include <cstdlib>

#include "os/serial.h"

bool readwholearg(const char* text, uint64_t low, uint64_t high, uint64_t* out)
{
    if (!text || *text < '0' || *text > '9')
        return false;
    char* end = nullptr;
    errno = 0;
    const unsigned long long v = std::strtoull(text, &end, 10);
    // The first-character test has already refused the blanks and signs that strtoull accepts, so
    // "-1" can't wrap to a huge value. Here "12x" fails on its leftover text and an overflow on
    // errno, which is why errno is cleared first.
    if (*end || errno || v < low || v > high)
        return false;
    *out = v;
    return true;
}

bool openrelaylinepair(const std::string (&paths)[2], os::RelayLine* (&lines)[2], const char* tool, std::FILE* log)
{
    lines[0] = lines[1] = nullptr;
    for (int i = 0; i < 2; i++) {
        std::string error;
        lines[i] = os::openrelayline(paths[i], &error);
        if (!lines[i]) {
            if (log)
                std::fprintf(log, "%s: %s\n", tool, error.c_str());
            os::closerelayline(lines[0]);
            lines[0] = nullptr;
            return false;
        }
    }
    return true;
}

bool relaylinesclosed(os::RelayLine* const (&lines)[2], bool (&inuse)[2], bool (&opened)[2])
{
    for (int i = 0; i < 2; i++) {
        inuse[i] = os::relaylineinuse(lines[i]);
        opened[i] = opened[i] || inuse[i];
    }
    return opened[0] && opened[1] && !inuse[0] && !inuse[1];
}
