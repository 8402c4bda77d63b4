// Stand-in of the multiplayer links (see shell/placeholders.h): no link is
// ever up, nothing arrives and nothing holds the local controls back.
#include "shell/placeholders.h"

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

void sendlinkcontrols() {}

int receivelinkcontrols()
{
    return 0;
}

int netvaluespending()
{
    return 0;
}

void checknetlink(int) {}
