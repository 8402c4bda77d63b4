// A test's view of the calls the engine and the presentation make to their
// neighbours: while a test has installed a trace, every reporting call gives
// it its name and argument, so the order of the calls can be checked.
#pragma once
#include <cstdint>

using PendingTrace = void (*)(const char* name, int32_t arg);
extern PendingTrace pendingtrace;
void notepending(const char* name, int32_t arg);
