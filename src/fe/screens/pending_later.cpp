// Stand-ins of the screens that come later (see shell/placeholders.h and
// fe/screens/laterscreens.h): they keep what they were told for the tests.
#include <cstdio>

#include "fe/engine/screens.h"
#include "fe/screens/laterscreens.h"
#include "fe/screens/pending_screens.h"

namespace {
LaterScreens later;

void keep(char* into, const char* name)
{
    std::snprintf(into, LATERNAME_SIZE, "%s", name ? name : "");
}
}

void setmanagedteam(int32_t teamid)
{
    later.managedteam = teamid;
}

void setteamreturnscreen(const char* screen)
{
    keep(later.teamreturn, screen);
}

void sethistoryteam(int32_t teamid)
{
    later.historyteam = teamid;
}

void setscheduleorigin(const char* screen)
{
    keep(later.scheduleorigin, screen);
}

LaterScreens& laterscreensfortests()
{
    return later;
}
