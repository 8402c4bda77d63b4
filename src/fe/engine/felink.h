// What the front end's engine asks of the links: link play (its frames, the
// menu owner, the phases), the sessions and the barrier, and the network
// status and lobby's calls, whose module is not built yet (see
// fe/engine/pending_net.cpp).
#pragma once
#include <cstdint>

#include "link/linkplay.h"
#include "link/netlink.h"

int isnetwaiting();
void drawnetwaitmessage();
int leavenetgame();
int isnetavailable();
void setlobbyenabled(int flag);
void loadnetstatuspic();
