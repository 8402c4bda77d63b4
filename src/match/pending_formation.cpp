// Stand-in: Formations, kick tables, goalkeeper tables and control moves (see pending.h).
#include "match/matchstate.h"
#include "match/pending.h"

void ailoadformations(const void* formationdata)
{
    (void)formationdata;
    notepending("ailoadformations", 0);
}

void aiscaleformations()
{
    notepending("aiscaleformations", 0);
}

void aiformationperiod()
{
    notepending("aiformationperiod", 0);
}

void aiformationdeferred()
{
    notepending("aiformationdeferred", 0);
}

void aisetkicktables()
{
    notepending("aisetkicktables", 0);
}

void measurekeepertables()
{
    notepending("measurekeepertables", 0);
}

void aisetupcontrolmoves()
{
    notepending("aisetupcontrolmoves", 0);
}

void aiinitcontrolanims()
{
    notepending("aiinitcontrolanims", 0);
}

PitchVector* aiformationspot(PlayerContext* player, int32_t formationcode, const FormationSlot** slot)
{
    (void)player;
    *slot = nullptr;
    notepending("aiformationspot", formationcode);
    return nullptr;   // no formation: the player stays where he is
}

// Without the formation data the formation is the team's stored formation
// byte itself (0 for a set-up with no team).
int32_t aiformationforteam(int team)
{
    const TeamInfo* info = matchstate.teamsetup[team & 1].team;
    return info ? info->formation : 0;
}
