// Stand-in of the multiplayer links (see link/placeholders.h): no link is
// ever up and nothing holds the local controls back.
#include <atomic>
#include <cstdint>

#include "link/placeholders.h"

void initnetlinks() {}
void freenetlinks() {}

namespace {
void* fakesession;
}

void* getnetsession()
{
    return fakesession;
}

void setnetsessionfortests(void* session)
{
    fakesession = session;
}

int getlinktype()
{
    return 0;
}

int getmenuowner()
{
    return 0;
}

int getlocalmachine()
{
    return 0;
}

int checkownerthrottle()
{
    return 0;
}

int checknetthrottle()
{
    return 0;
}

// Without a link this machine is its own server: every controls record it
// sends comes straight back as a one-machine frame. Sends come from the
// match's timer thread, receives from the main thread. A main thread held up
// (a load, a debugger) finds at most a second of frames waiting.
namespace {
constexpr int32_t LOCALFRAMES_MAX = 100;
std::atomic<int32_t> localframes{0};
// The link clock: 3 for every frame taken, on the main thread.
uint32_t linkclock = 0;
}

void sendlinkcontrols()
{
    int32_t n = localframes.load();
    while (n < LOCALFRAMES_MAX && !localframes.compare_exchange_weak(n, n + 1)) {
    }
}

int receivelinkcontrols()
{
    int32_t n = localframes.load();
    while (n > 0)
        if (localframes.compare_exchange_weak(n, n - 1)) {
            linkclock += 3;
            return 1;
        }
    return 0;
}

uint32_t getlinkticks()
{
    return linkclock;
}

int netvaluespending()
{
    return 0;
}

void checknetlink(int) {}
