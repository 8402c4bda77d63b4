// Stand-ins for the presentation's modules that are not built yet: each has
// the real name and signature, does the least its callers need, and lives in
// pending_<module>.cpp, named for the module that will own it, so that it can
// be dropped (with its lines here) when that module arrives. Every stand-in
// reports its name to the match's trace hook (match/pending.h), so a test
// sees the presentation's calls in order with the engine's.
#pragma once
#include <cstdint>
