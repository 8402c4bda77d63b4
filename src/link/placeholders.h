// Stand-ins for what the link layer calls of modules not built yet. Each has
// the real name and signature; the module that arrives deletes its lines
// here. None is left: the lobby screen's player name reaches the links
// through their calls (link/linkcalls.h).
#pragma once
#include <cstdint>
