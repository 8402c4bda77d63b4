// Stand-in of the game audio (see shell/placeholders.h): silent.
#include "db/competition.h"
#include "db/database.h"
#include "shell/placeholders.h"

namespace {

// Database list of the teams with chants of their own.
constexpr int CHANTLIST = 104;
int teamchants[2];

}

void audsetmemsize(int32_t) {}
void audinit() {}
void audshutdown() {}
void audstopmusic() {}
void audunloadsfxbanks() {}
void audstartmusic() {}
void audstartplaylist() {}
void audsetvolume(int, int) {}
void audservice() {}

int audgetvolume(int)
{
    return 1;
}

void audsetteamchants()
{
    for (int side = 0; side < 2; side++) {
        const MatchTeamSetup* setup = tourgetsetup(side);
        if (!setup || !setup->team)
            continue;
        DbListRecord list;
        int found = 0;
        if (dbgetlist(&list, CHANTLIST))
            for (int i = 0; i < list.membercount && !found; i++)
                found = list.members[i] == setup->team->id;
        teamchants[side] = found;
    }
}

int audteamhaschants(int side)
{
    return side == 0 || side == 1 ? teamchants[side] : 0;
}
