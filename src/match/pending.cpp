// The trace hook shared by the stand-ins (see pending.h).
#include "match/pending.h"

PendingTrace pendingtrace = nullptr;

void notepending(const char* name, int32_t arg)
{
    if (pendingtrace)
        pendingtrace(name, arg);
}
