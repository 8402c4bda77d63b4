// What the front end's engine asks of the links. The link layer is being
// built beside it: until it is in the program, the match's stand-ins answer
// for it, the few calls they lack are answered here as a game on one machine
// answers them (the local machine is the server and owns the menus), and the
// input dispatch, which reads link frames, is left out of the build.
#pragma once
#include <cstdint>

#if __has_include("link/linkplay.h")
#include "link/linkplay.h"
#include "link/netlink.h"
#define VAROVM_LINKFRAMES 1
#else
#include "link/placeholders.h"
#include "match/pending.h"

inline void setmenuownertoserver() {}
inline void clearmenuowner() {}
inline void startlinkplay() {}
inline int isnetserver()
{
    return 1;
}
#endif

// The network status and lobby's calls (their module is not built yet; see
// fe/engine/pending_net.cpp).
int isnetwaiting();
void drawnetwaitmessage();
int leavenetgame();
int isnetavailable();
void setlobbyenabled(int flag);
void loadnetstatuspic();
