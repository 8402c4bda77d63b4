// Stand-ins of the modules the link layer calls before they exist (see
// link/placeholders.h).
#include <algorithm>
#include <cstring>

#include "link/placeholders.h"
#include "lib/net/connection.h"

namespace {
int comport = 0;
char playername[70] = "Player";
SideCursorRef cursors[20];
bool active[20];
}

void setlinkcomport(int port)
{
    comport = port;
}

void makeserialsettings(NetConnection* c)
{
    c->port = comport;
    c->linesettings[0] = 13;   // 57600 baud
    c->linesettings[1] = 3;    // 8 data bits
    c->linesettings[2] = 0;    // no parity
    c->linesettings[3] = 0;    // one stop bit
}

void makemodemsettings(NetConnection* c)
{
    makeserialsettings(c);
    c->mute = 0;
    c->dialmode = 0;
    c->setupstrings[0] = c->setupstrings[1] = c->setupstrings[2] = nullptr;
    c->dialprefix = nullptr;
    c->phonenumber = nullptr;
}

void initinstalledmodems() {}
void initmodemconfig() {}
void freemodemconfig() {}
void freeinstalledmodems() {}

void initnetlobby() {}
void freenetlobby() {}
int startnetservice()
{
    return 0;
}
void stopnetservice() {}
void setnetplayerschanged() {}
void fillplayernames(uint8_t (*)[70]) {}

void getnetnamerecord(uint8_t* record)
{
    std::memset(record, 0, 70);
    std::memcpy(record, playername, std::strlen(playername));
}

const char* getnetplayername()
{
    return playername;
}

void setnetplayername(const char* name)
{
    std::memset(playername, 0, sizeof playername);
    std::memcpy(playername, name, std::min(std::strlen(name), sizeof playername - 1));
}

void clearnetdisconnected() {}
void shownetstatus(int, int) {}

const SideCursorRef* findsidecursor(int32_t index)
{
    return index >= 0 && index < 20 && active[index] ? &cursors[index] : nullptr;
}

void setpendingcursor(int32_t index, int32_t machine, int32_t slot, int32_t side)
{
    if (index < 0 || index >= 20)
        return;
    cursors[index] = SideCursorRef{machine, slot, side};
    active[index] = side != 0;
}

int countactivecursors()
{
    int n = 0;
    for (bool a : active)
        n += a;
    return n;
}

int countsidecursors(int mask)
{
    int n = 0;
    for (int i = 0; i < 20; i++)
        if (active[i] && (((mask & 8) && cursors[i].side == 1) || ((mask & 4) && cursors[i].side == 2)))
            n++;
    return n;
}

int getownerside(int machine)
{
    int side = 0;
    for (int i = 0; i < 20; i++) {
        if (!active[i] || cursors[i].machine != machine)
            continue;
        if (side && side != cursors[i].side)
            return 0;
        side = cursors[i].side;
    }
    return side;
}

void releaseownercursors(int machine)
{
    for (int i = 0; i < 20; i++)
        if (active[i] && cursors[i].machine == machine)
            active[i] = false;
}

void checknetlink(int) {}
