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

int32_t aigetzone(const PitchVector* point16, ZoneRecord* out, int hysteresis)
{
    // The grid without its hysteresis: 13 columns and 23 rows over the pitch.
    (void)hysteresis;
    const PitchGeometry& g = matchstate.pitch;
    int32_t zone = 0;
    if (g.pitchwidth > 0 && g.pitchlength > 0) {
        const int64_t cx = ((static_cast<int64_t>(point16->x) * 11) / g.pitchwidth + 360448) >> 16;
        const int64_t rz = ((static_cast<int64_t>(point16->z) * 21) / g.pitchlength + 688128) >> 16;
        const int32_t col = static_cast<int32_t>(cx + 1 < 0 ? 0 : cx + 1 > 12 ? 12 : cx + 1);
        const int32_t row = static_cast<int32_t>(rz + 1 < 0 ? 0 : rz + 1 > 22 ? 22 : rz + 1);
        zone = col + 13 * row;
    }
    if (out)
        *out = {zone, 298 - zone};
    return zone;
}
