// Stand-ins for what the link layer calls of modules not built yet: the
// lobby screen's player name. Each has the real name and signature; the
// module that arrives deletes its lines here and in pending_links.cpp.
//
//   lobby screen          getnetplayername (the lobby's name record, default
//                         "Player")
#pragma once
#include <cstdint>

const char* getnetplayername();
