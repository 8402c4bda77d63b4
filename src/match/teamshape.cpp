// Team shape: the built-in and reduced shapes, the choice for the players on
// the pitch, the late-game move between lines and the application of a shape
// to the team's position table and stagger.
#include "match/teamshape.h"

#include "match/formation.h"
#include "match/matchstate.h"
#include "db/database.h"
#include "match/controllers.h"
#include "match/teamblock.h"
#include "match/matchsnapshot.h"

namespace {

enum : int { KEEPER = 0, SWEEPER = 1, DEFENCE = 2, MIDFIELD = 3, ATTACK = 4 };

const TeamShape BUILTIN[BUILTIN_SHAPES] = {
    {1, 1, 4, 4, 1, 0, 0}, {1, 1, 4, 3, 2, 0, 0}, {1, 1, 3, 5, 1, 0, 0}, {1, 1, 3, 4, 2, 0, 0},
    {1, 1, 3, 3, 3, 0, 0}, {1, 0, 4, 4, 2, 0, 0}, {1, 0, 4, 3, 3, 0, 0}, {1, 0, 3, 5, 2, 0, 0},
    {1, 0, 3, 4, 3, 0, 0}, {1, 0, 4, 5, 1, 0, 0}, {1, 1, 2, 5, 2, 0, 0}, {1, 0, 2, 3, 5, 0, 0},
    {1, 0, 3, 2, 5, 0, 0}, {1, 0, 4, 2, 4, 0, 0}, {1, 0, 1, 1, 2, 0, 0},
};

// By the number of players on the pitch, 0..7.
const TeamShape REDUCED[8] = {
    {0, 0, 0, 0, 0, 0, 0}, {1, 0, 0, 0, 0, 0, 0}, {1, 0, 1, 0, 0, 0, 0}, {1, 0, 2, 0, 0, 0, 0},
    {1, 0, 2, 1, 0, 0, 0}, {1, 0, 1, 2, 1, 0, 0}, {1, 0, 2, 2, 1, 0, 0}, {1, 0, 2, 2, 2, 0, 0},
};

// The lines a built-in shape gives up a player from, one per missing
// player: not losing, then losing.
const uint8_t REMOVAL[BUILTIN_SHAPES][2][3] = {
    {{3, 4, 2}, {2, 1, 3}}, {{4, 2, 4}, {2, 1, 3}}, {{3, 3, 4}, {1, 3, 3}}, {{4, 3, 4}, {3, 1, 3}},
    {{4, 4, 4}, {1, 3, 4}}, {{4, 4, 3}, {3, 2, 3}}, {{4, 4, 4}, {2, 3, 4}}, {{4, 3, 4}, {3, 3, 3}},
    {{4, 3, 4}, {3, 3, 2}}, {{3, 3, 2}, {3, 3, 2}}, {{4, 3, 3}, {3, 3, 3}}, {{4, 4, 4}, {4, 3, 4}},
    {{4, 4, 4}, {4, 2, 4}}, {{4, 2, 4}, {2, 4, 2}}, {{4, 4, 3}, {3, 4, 2}},
};

// A human team's line minimums, (line, minimum) in the order they are used:
// not losing, then losing.
const uint8_t MINIMUMS[2][5][2] = {
    {{3, 2}, {4, 2}, {2, 3}, {1, 0}, {1, 0}},
    {{2, 3}, {3, 3}, {4, 1}, {1, 0}, {3, 2}},
};

// The opponents' tactic 0..4: how much further from goal they are marked.
const int32_t MARKOFFSET[5] = {480, 384, 288, 192, 96};

constexpr int HUMANPASSES = 5;
constexpr int32_t LINEMAX = 5;

int32_t latemode[2];
MATCH_SNAPSHOT_STATE(latemode);

MatchTeamBlock& shapeblock(int team) { return matchstate.teams[team & 1]; }

uint8_t& count(TeamShape& s, int line)
{
    switch (line) {
    case KEEPER: return s.keeper;
    case SWEEPER: return s.sweeper;
    case DEFENCE: return s.defence;
    case MIDFIELD: return s.midfield;
    default: return s.attack;
    }
}

int32_t players(const TeamShape& s)
{
    return s.keeper + s.sweeper + s.defence + s.midfield + s.attack;
}

bool losing(int team)
{
    return matchstate.score[team & 1] < matchstate.score[1 - (team & 1)];
}

// The slots of the line starting at `first` a line of n players uses.
void markline(SquadPlace* places, int32_t first, int32_t n)
{
    places[first].active = places[first + 4].active = n > 3 ? 1 : 0;
    places[first + 1].active = places[first + 3].active = n > 1 ? 1 : 0;
    places[first + 2].active = (n & 1) ? 1 : 0;
}

// The diamond shifts of a line of n players whose slots begin at `first`.
void staggerline(int team, int32_t first, int32_t n, bool midfield)
{
    // Slots 1..3 of the line; midfield and attack mirror each other in z
    // where the line has five.
    switch (n) {
    case 2:
    case 4:
        aisetstagger(team, first + 3, 10, 10);
        aisetstagger(team, first + 1, -10, -10);
        break;
    case 3:
        aisetstagger(team, first + 2, 0, midfield ? -10 : 10);
        break;
    case 5: {
        const int32_t s = midfield ? -10 : 10;
        aisetstagger(team, first + 3, 0, s);
        aisetstagger(team, first + 2, 0, -s);
        aisetstagger(team, first + 1, 0, s);
        break;
    }
    default:
        break;
    }
}

}  // namespace

const TeamShape& aibuiltinshape(int32_t index)
{
    return BUILTIN[index >= 0 && index < BUILTIN_SHAPES ? index : 0];
}

TeamShape& aicurrentshape(MatchTeamBlock& b)
{
    return b.squad.formations[b.squad.mode < 3 ? b.squad.mode : 0];
}

const TeamShape& aicurrentshape(const MatchTeamBlock& b)
{
    return b.squad.formations[b.squad.mode < 3 ? b.squad.mode : 0];
}

int32_t aiidentityshape(int32_t index)
{
    return index >= 0 && index < BUILTIN_SHAPES ? index : 0;
}

int32_t aiformationforteam(int team)
{
    const TeamInfo* info = matchstate.teamsetup[team & 1].team;
    return info ? aiidentityshape(info->formation) : 0;
}

int32_t ailatemode(int team)
{
    return latemode[team & 1];
}

void aiclearlatemodes()
{
    latemode[0] = latemode[1] = LATEMODE_NONE;
}

int32_t aitacticmarkoffset(int32_t tactic)
{
    return MARKOFFSET[tactic >= 0 && tactic <= 4 ? tactic : 2];
}

void aiapplyshape(int team, const TeamShape& shape)
{
    MatchTeamBlock& b = shapeblock(team);
    const TeamShape s = shape;   // the shape may be the team's own
    aicurrentshape(b) = s;
    SquadPlace* places = b.squad.places;
    places[0].active = s.keeper > 0 ? 1 : 0;
    places[1].active = s.sweeper > 0 ? 1 : 0;
    markline(places, 2, s.defence);
    markline(places, 7, s.midfield);
    markline(places, 12, s.attack);
    b.squad.count = static_cast<uint8_t>(players(s));

    aiclearstagger(team);
    if (s.flaga && s.midfield >= 2 && s.midfield <= 5)
        staggerline(team, 7, s.midfield, true);
    if (s.flagb && s.attack >= 2 && s.attack <= 5)
        staggerline(team, 12, s.attack, false);
}

void aiupdateshape(int team)
{
    MatchTeamBlock& b = shapeblock(team);
    const int32_t n = static_cast<int32_t>(b.onpitch < 11 ? b.onpitch : 11);
    if (b.humans > 0 && aicurrentshape(b).keeper > 0) {
        if (aicomputermanager(team & 1) != 0)
            aihumanshape(team, aicurrentshape(b), n);
        return;
    }
    aicomputershape(team, b.formation, n);
}

void aicomputershape(int team, int32_t builtin, int32_t n)
{
    builtin = aiidentityshape(builtin);
    n = n < 0 ? 0 : n > 11 ? 11 : n;
    if (builtin == BUILTIN_SHAPES - 1) {
        aiapplyshape(team, n < 5 ? REDUCED[n] : BUILTIN[builtin]);
        return;
    }
    TeamShape s = BUILTIN[builtin];
    if (n < 8) {
        s = REDUCED[n];
    } else if (n < 11) {
        const uint8_t* order = REMOVAL[builtin][losing(team) ? 1 : 0];
        for (int k = 0; k < 11 - n; k++) {
            uint8_t& c = count(s, order[k]);
            if (c > 0)
                c--;
        }
    }
    ailateshape(team, &s);
    aiapplyshape(team, s);
}

void aihumanshape(int team, const TeamShape& shape, int32_t n)
{
    TeamShape s = shape;
    if (n < 8) {
        s = REDUCED[n < 0 ? 0 : n];
    } else {
        const uint8_t(*pairs)[2] = MINIMUMS[losing(team) ? 1 : 0];
        int32_t deficit = 0;
        for (int k = 0; k < 4; k++) {
            uint8_t& c = count(s, pairs[k][0]);
            if (c < pairs[k][1]) {
                deficit += pairs[k][1] - c;
                c = pairs[k][1];
            }
        }
        // The raised lines are paid for by the others, walking the pairs
        // backwards from the third; a deficit left after five passes stays.
        int previous = 2;
        for (int step = 0; deficit > 0 && step < HUMANPASSES * 5; step++) {
            const int current = previous == 4 ? 0 : previous + 1;
            uint8_t& pc = count(s, pairs[previous][0]);
            const int32_t pexcess = pc - pairs[previous][1];
            const int32_t cexcess = count(s, pairs[current][0]) - pairs[current][1];
            if (pexcess >= cexcess) {
                int32_t give = pexcess - cexcess + (cexcess > 0 ? 1 : 0);
                give = give < deficit ? give : deficit;
                give = give < pc ? give : pc;
                if (give > 0) {
                    pc = static_cast<uint8_t>(pc - give);
                    deficit -= give;
                }
            }
            previous = previous == 0 ? 4 : previous - 1;
        }
    }
    ailateshape(team, &s);
    aiapplyshape(team, s);
}

void ailateshape(int team, TeamShape* s)
{
    const MatchState& m = matchstate;
    if (m.periodkind != PERIOD_SECONDHALF)
        return;
    const int64_t left = static_cast<int64_t>(m.periodlength) - m.elapsed;
    if (left >= LATE_LEADING)
        return;
    const uint32_t own = m.score[team & 1], their = m.score[1 - (team & 1)];
    int32_t& mode = latemode[team & 1];
    if (own > their && mode != LATEMODE_LEADING) {
        aimoveplayerline(s, ATTACK, MIDFIELD, DEFENCE, MIDFIELD);
        mode = LATEMODE_LEADING;
    } else if (own < their && left <= LATE_TRAILING && mode != LATEMODE_TRAILING) {
        aimoveplayerline(s, SWEEPER, DEFENCE, ATTACK, MIDFIELD);
        mode = LATEMODE_TRAILING;
    }
}

void aimoveplayerline(TeamShape* s, int32_t source1, int32_t source2, int32_t target1, int32_t target2)
{
    // A sweeper is never more than one: his line gives him up when he is
    // there at all, and takes nobody when it has him.
    auto cangive = [&](int32_t line) {
        const int32_t c = count(*s, line);
        return line == SWEEPER ? c == 1 : c > 2;
    };
    auto cantake = [&](int32_t line) {
        if (line == SWEEPER)
            return s->sweeper == 0;
        const int32_t c = count(*s, line) + (line == DEFENCE ? s->sweeper : 0);
        return c < LINEMAX;
    };
    const int32_t source = cangive(source1) ? source1 : cangive(source2) ? source2 : -1;
    const int32_t target = cantake(target1) ? target1 : cantake(target2) ? target2 : -1;
    if (source < 0 || target < 0 || source == target)
        return;
    count(*s, source)--;
    count(*s, target)++;
}
