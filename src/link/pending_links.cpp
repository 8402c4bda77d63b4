// Stand-ins of the modules the link layer calls before they exist (see
// link/placeholders.h).
#include "link/placeholders.h"
#include "link/net/lobby.h"
#include "lib/net/connection.h"

const char* getnetplayername()
{
    thread_local char name[NETNAMERECORD_BYTES];
    getnetnamerecord(reinterpret_cast<uint8_t*>(name));
    name[50] = 0;
    return name[0] ? name : "Player";
}
