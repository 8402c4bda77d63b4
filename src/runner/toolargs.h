// What the link test tools (linkrelay, modemsim, linkpeer) share: their
// whole-number arguments and the two relay lines at the paths they are given.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>

namespace os {
struct RelayLine;
}

// A whole number low..high in decimal digits alone: false otherwise.
bool readwholearg(const char* text, uint64_t low, uint64_t high, uint64_t* out);

// Links a relay line at each of the two paths, telling on `log` as "TOOL:
// ..." what failed: false, with neither line left open.
bool openrelaylinepair(const std::string (&paths)[2], os::RelayLine* (&lines)[2], const char* tool, std::FILE* log);

// Which sides hold their line now (`inuse`) and which ever did (`opened`):
// true once both have opened theirs and closed it again.
bool relaylinesclosed(os::RelayLine* const (&lines)[2], bool (&inuse)[2], bool (&opened)[2]);
