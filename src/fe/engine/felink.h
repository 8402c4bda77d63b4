// What the front end's engine asks of the links: link play (its frames, the
// menu owner, the phases), the sessions and the barrier, the network status
// checks and the lobby.
#pragma once
#include <cstdint>

#include "link/linkplay.h"
#include "link/net/lobby.h"
#include "link/netlink.h"
#include "link/netstatus.h"
