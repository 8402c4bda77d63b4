// Stand-in: the link services the match loop needs that no link module
// offers yet (see pending.h). One machine, no link: the phase is kept, the
// selections and the backlog are what a test sets, the barrier passes, and
// each machine's player is named by its number.
#include "match/pending.h"
#include "match/matchsnapshot.h"

#include <cstdio>

int32_t pendinglocalselection = 0;
int32_t pendinglinkselection = 0;
int pendingnetbacklog = 0;
uint32_t pendinglinkpointer = 320 | 240u << 10;
MATCH_SNAPSHOT_STATE(pendinglinkpointer);
MATCH_SNAPSHOT_STATE(pendinglinkselection);
MATCH_SNAPSHOT_STATE(pendinglocalselection);
MATCH_SNAPSHOT_STATE(pendingnetbacklog);

void getlinkpointer(int32_t* x, int32_t* y, int32_t* buttons)
{
    *x = int32_t(pendinglinkpointer & 0x3FF);
    *y = int32_t((pendinglinkpointer >> 10) & 0x1FF);
    *buttons = int32_t((pendinglinkpointer >> 19) & 3);
}

namespace {
int32_t linkphase = 0;
MATCH_SNAPSHOT_STATE(linkphase);
}

void changelinkphase(int32_t phase)
{
    notepending("changelinkphase", phase);
    linkphase = phase;
}

int32_t getlinkphase()
{
    return linkphase;
}

int checknetbacklog()
{
    return pendingnetbacklog;
}

int32_t getlocallinkselection()
{
    return pendinglocalselection;
}

int32_t getlinkselectioncode()
{
    return pendinglinkselection;
}

void setnetframestamp(uint32_t word)
{
    notepending("setnetframestamp", static_cast<int32_t>(word));
}

int syncnetmachines()
{
    notepending("syncnetmachines", 0);
    return 1;
}

void takemenuowner()
{
    notepending("takemenuowner", 0);
}

uint32_t getlinkinput(int32_t)
{
    return 0;
}

void getlinkplayername(int32_t machine, LinkPlayerName* out)
{
    *out = LinkPlayerName{};
    std::snprintf(out->name, sizeof out->name, "Player %d", int(machine) + 1);
}
