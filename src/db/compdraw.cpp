// The tournament draw into eight groups of four, the pot shuffles, the random
// quota draw, and the competition's own random generator.
#include <cstring>

#include "db/competition.h"
#include "db/database.h"
#include "shell/gamerandom.h"

const uint16_t tourseeding[8][4] = {
    {59, 35, 53, 26},  {47, 63, 61, 88},   {71, 36, 34, 67},   {38, 56, 796, 60},
    {54, 57, 37, 52},  {72, 815, 752, 760}, {32, 65, 69, 635}, {86, 49, 704, 599},
};

namespace {

constexpr int GROUPS = 8;
constexpr int TEAMS = 32;

// Replacement classes: the database list that defines the class and the
// seeded teams a chosen team of that class may replace, in order. Class 0
// also takes teams that are in none of the lists.
struct DrawClass {
    int list;
    int count;
    uint16_t candidates[15];
};
const DrawClass classes[6] = {
    {216, 5, {63, 796, 65, 86, 59}},
    {220, 1, {87}},
    {218, 4, {760, 49, 34, 37}},
    {215, 15, {57, 26, 35, 88, 67, 60, 599, 32, 752, 54, 38, 71, 47, 69, 72}},
    {219, 3, {704, 815, 52}},
    {217, 5, {36, 635, 61, 53, 56}},
};

const uint16_t fallback[TEAMS] = {760, 61, 704, 56, 57, 35, 60, 34, 36, 796, 37, 49, 815, 88, 63, 635,
                                  53, 52, 752, 26, 599, 65, 86, 38, 67, 54, 32, 47, 71, 69, 72, 59};

struct Quota {
    int list;
    int count;
};
const Quota quotas[6] = {{216, 5}, {220, 1}, {218, 3}, {215, 15}, {219, 3}, {217, 5}};
constexpr int LASTMEMBERHELDBACK = 217;  // its last member is never drawn

// A small set of team ids in order.
struct TeamSet {
    uint16_t ids[TEAMS + COMP_ENTRANTS];
    int count = 0;
    bool has(int team) const
    {
        for (int i = 0; i < count; i++)
            if (ids[i] == team)
                return true;
        return false;
    }
    void add(int team) { ids[count++] = uint16_t(team); }
};

// The chosen teams: human teams, then entrants, each once, at most 32 (a
// 32-team draw has room for no more).
TeamSet chosenteams(const CompStage* stage)
{
    TeamSet s;
    const int humans = stage->humancount < COMP_HUMANS ? stage->humancount : COMP_HUMANS;
    const int entrants = stage->entrantcount < COMP_ENTRANTS ? stage->entrantcount : COMP_ENTRANTS;
    for (int i = 0; i < humans + entrants && s.count < TEAMS; i++) {
        const int team = i < humans ? stage->humans[i] : stage->entrants[i - humans];
        if (!s.has(team))
            s.add(team);
    }
    return s;
}

bool drawinentries(const Competition* comp, int team)
{
    for (int i = 0; i < comp->entrycount && i < COMP_ENTRIES; i++)
        if (comp->entries[i].team == team)
            return true;
    return false;
}

const DrawClass& classof(int team)
{
    for (const DrawClass& c : classes)
        if (tourteaminlist(team, c.list))
            return c;
    return classes[0];
}

// What follows every new arrangement of the entry table.
void afterarrangement(Competition* comp)
{
    tourgroupsfromentries(comp);
    tourmakefixtures(&comp->stage0);
    tourmarkhumanfixtures(&comp->stage0);
    tourgetallteams(comp);
}

void swappots(Competition* comp)
{
    for (int i = 0; i < 64; i++) {
        const int a = tourrandom(comp);
        const int b = tourrandom(comp);
        const int c = tourrandom(comp);
        const int slot = a & 3;
        CompTeamEntry& x = comp->entries[(b & 7) * 4 + slot];
        CompTeamEntry& y = comp->entries[(c & 7) * 4 + slot];
        const uint16_t t = x.team;
        x.team = y.team;
        y.team = t;
    }
}

void randomdraw(Competition* comp)
{
    comp->randomdrawcount++;
    TeamSet list = chosenteams(&comp->stage0);
    for (const Quota& q : quotas) {
        if (list.count >= TEAMS)
            break;
        DbListRecord rec;
        if (!dbgetlist(&rec, q.list) || rec.sublists)
            rec.membercount = 0;
        int members = rec.membercount;
        if (q.list == LASTMEMBERHELDBACK && members > 0)
            members--;
        int have = 0;
        for (int i = 0; i < list.count; i++)
            have += tourteaminlist(list.ids[i], q.list);
        int missing = q.count - have;
        if (missing > TEAMS - list.count)
            missing = TEAMS - list.count;
        // An empty list draws nothing rather than dividing by zero.
        for (int attempt = 0; attempt < 100 && missing > 0 && members > 0; attempt++) {
            const int team = rec.members[tourrandom(comp) % members];
            if (list.has(team))
                continue;
            list.add(team);
            missing--;
        }
        for (int i = 0; i < members && missing > 0; i++) {
            if (list.has(rec.members[i]))
                continue;
            list.add(rec.members[i]);
            missing--;
        }
    }
    // Lists too short for their quotas would leave places empty (and teams
    // of id 0 in the groups): the seeded teams fill them instead.
    for (int i = 0; i < TEAMS && list.count < TEAMS; i++) {
        const int team = tourseeding[i / 4][i % 4];
        if (!list.has(team))
            list.add(team);
    }
    for (int i = 0; i < 100; i++) {
        const int a = (tourrandom(comp) & 0x7f) % TEAMS;
        const int b = (tourrandom(comp) & 0xff) % TEAMS;
        const uint16_t t = list.ids[a];
        list.ids[a] = list.ids[b];
        list.ids[b] = t;
    }
    std::memset(comp->entries, 0, sizeof comp->entries);
    comp->entrycount = 0;
    comp->entrycursor = 0;
    for (int i = 0; i < TEAMS; i++)
        touraddentry(comp, list.ids[i], 0);
    afterarrangement(comp);
}

}  // namespace

// ---- generator ----------------------------------------------------------------

void tourseed(Competition* comp, const uint32_t seed[6])
{
    for (int i = 0; i < 6; i++) {
        comp->generator[i] = seed[i] & 0xFFFF;
        comp->seedcopy[i] = seed[i] & 0xFFFF;
    }
}

int tourrandom(Competition* comp)
{
    return int(randomstep(comp->generator));
}

// ---- entry table ----------------------------------------------------------------

int tourteaminlist(int team, int list)
{
    DbListRecord rec;
    if (!dbgetlist(&rec, list) || rec.sublists)
        return 0;
    for (int i = 0; i < rec.membercount && i < 63; i++)
        if (rec.members[i] == team)
            return 1;
    return 0;
}

int touraddentry(Competition* comp, int team, int origin)
{
    if (comp->entrycount >= COMP_ENTRIES)
        return 0;
    CompTeamEntry& e = comp->entries[comp->entrycount++];
    e = CompTeamEntry{};
    e.team = uint16_t(team);
    e.origin = uint8_t(origin);
    e.flag = 1;
    return 1;
}

void tourreplaceentry(Competition* comp, int oldteam, int newteam)
{
    for (CompTeamEntry& e : comp->entries)
        if (e.team == oldteam) {
            e.team = uint16_t(newteam);
            return;
        }
}

void tourgroupsfromentries(Competition* comp)
{
    CompStage& s = comp->stage0;
    int row = 0;
    comp->drawcount = 0;
    for (int g = 0; g < GROUPS; g++) {
        CompGroup& grp = s.groups[g];
        grp.fillfromentries = 0;
        grp.teamsplaced = 0;
        for (int i = 0; i < grp.teamcount && i < COMP_GROUPTEAMS && row < comp->entrycount && row < COMP_ENTRIES; i++) {
            const uint16_t team = comp->entries[row++].team;
            grp.teams[grp.teamsplaced++] = team;
            if (comp->drawcount < COMP_ENTRIES)
                comp->drawlist[comp->drawcount++] = team;
        }
    }
}

// ---- the draws ----------------------------------------------------------------

int tourdraw(CompStage* stage)
{
    Competition* comp = stage ? stage->competition : nullptr;
    if (!comp)
        return 0;
    std::memset(comp->entries, 0, sizeof comp->entries);
    comp->entrycount = 0;
    for (int i = 0; i < TEAMS; i++)
        touraddentry(comp, tourseeding[i / 4][i % 4], 0);

    const TeamSet chosen = chosenteams(stage);
    TeamSet replaced;
    auto free = [&](int team) { return !chosen.has(team) && !replaced.has(team); };
    for (int i = 0; i < chosen.count; i++) {
        const int team = chosen.ids[i];
        if (drawinentries(comp, team))
            continue;
        const DrawClass& c = classof(team);
        int victim = 0;
        for (int k = 0; k < c.count && !victim; k++)
            if (free(c.candidates[k]))
                victim = c.candidates[k];
        for (int k = 0; k < TEAMS && !victim; k++)
            if (free(fallback[k]))
                victim = fallback[k];
        if (!victim)
            continue;  // every seeded team is taken: no room for this one
        tourreplaceentry(comp, victim, team);
        replaced.add(victim);
    }
    tourgroupsfromentries(comp);
    return 1;
}

void tourshufflepots(Competition* comp)
{
    comp->shufflecount++;
    swappots(comp);
    afterarrangement(comp);
}

void tourreplayshuffles(Competition* comp)
{
    const uint16_t n = comp->shufflecount;
    for (int i = 0; i < n; i++)
        swappots(comp);
    comp->shufflecount = n;
    afterarrangement(comp);
}

void tourrandomdraw(Competition* comp)
{
    // A rebuild replays every random draw before every shuffle. A random draw
    // throws the earlier arrangement away, so shuffles made before it count
    // for nothing; forget them and draw from where the random draws alone
    // would have left the generator, so the rebuild comes out the same.
    if (comp->shufflecount) {
        const uint16_t n = comp->randomdrawcount;
        std::memcpy(comp->generator, comp->seedcopy, sizeof comp->generator);
        comp->shufflecount = 0;
        comp->randomdrawcount = 0;
        for (int i = 0; i < n; i++)
            randomdraw(comp);
    }
    randomdraw(comp);
}

void tourreplayrandomdraws(Competition* comp)
{
    const uint16_t n = comp->randomdrawcount;
    comp->randomdrawcount = 0;
    for (int i = 0; i < n; i++)
        randomdraw(comp);
    comp->randomdrawcount = n;
}
