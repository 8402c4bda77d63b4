// Stand-in: squad places, support table and designated takers (see pending.h).
#include "match/matchstate.h"
#include "match/movement.h"
#include "match/pending.h"
#include "match/playerctx.h"
#include "match/teamblock.h"

namespace {
// The places of one fixed shape (four at the back, four in midfield, two up
// front), in the order the team's slots take them.
constexpr int32_t STANDINPLACES[TEAMPLAYERS] = {0, 2, 3, 5, 6, 7, 8, 10, 11, 13, 15};

int32_t lineofplace(int32_t place)
{
    return place == 0 ? 0 : place == 1 ? 1 : place <= 6 ? 2 : place <= 11 ? 3 : 4;
}
} // namespace

// Without the squad places every player would stand in place 0 (a keeper)
// with no player record, and nobody could run: the slots take the places of
// one fixed shape, squad player i in slot i.
void aisetupsquad(int team)
{
    notepending("aisetupsquad", team);
    MatchState& m = matchstate;
    MatchTeamBlock& b = m.teams[team & 1];
    const MatchTeamSetup& setup = m.teamsetup[team & 1];
    b.goalkeeper = nullptr;
    for (int i = 0; i < TEAMPLAYERS; i++) {
        PlayerContext* p = b.players[i];
        if (!p || static_cast<uint32_t>(i) >= setup.squadplayers)
            continue;
        p->place = p->position = p->homeposition = STANDINPLACES[i];
        p->line = p->homeline = lineofplace(p->place);
        if (p->place == 0)
            b.goalkeeper = p;
        p->info = setup.players[i];
        p->matchrec = &m.teamrecords[team & 1].players[i];
        setmoveparams(p);
    }
}

void aiapplytactic(int team)
{
    notepending("aiapplytactic", team);
}

void aireplaceteam(int team, int32_t mode)
{
    (void)mode;
    notepending("aireplaceteam", team);
}

int aisetsquadcopy(const SquadRecord* copy, int team)
{
    notepending("aisetsquadcopy", team);
    matchstate.teams[team & 1].squad = *copy;
    return 1;
}
