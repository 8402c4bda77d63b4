/*
 * Passes reported calls to an installed trace; without one, nothing happens.
 */
#include "match/calltrace.h"

PendingTrace pendingtrace = nullptr;

void notepending(const char* name, int32_t arg)
{
    if (pendingtrace)
        pendingtrace(name, arg);
}
