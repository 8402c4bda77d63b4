// Fixtures of every stage kind: filling the groups, their table rows, the
// fixtures from explicit lists or patterns with schedule runs, knock-out ties,
// leagues, the date order of a stage, the calendar, the human fixtures, and
// the competition's team list.
#include <cstring>

#include "db/competition.h"
#include "db/database.h"

namespace {

// Filled by tourgetallteams and read by tourfindteamindex and tourteamlist, so both of those
// answer for the latest tourgetallteams call.
uint16_t teamlist[COMP_TEAMLIST];
int teamcount = 0;

// Bytes per explicit-list entry: two team positions, nine fields read by listdate, and a last byte
// that only calendarplaceholders reads.
constexpr int LISTENTRY = 12;
// Bytes per run record. stampruns uses the first six: a fixture count and five date fields.
constexpr int RUNRECORD = 7;
// Has to stay above every real group index, or the targeted pass in fillfromphase would claim
// these records for one group.
constexpr uint8_t ANYGROUP = 125;
constexpr int LEAGUEPLACES = 22;  // the league grid's size

// Ties whose two teams change places when the bracket first opens.
constexpr bool firstswap(int tie) { return tie == 1 || tie == 3 || tie == 4 || tie == 6; }

bool ishuman(const CompStage& s, int team)
{
    for (int i = 0; i < s.humancount && i < COMP_HUMANS; i++)
        if (s.humans[i] == team)
            return true;
    return false;
}

// A team that finds the group full is dropped without a signal, so callers that must know check
// for room first.
void placeteam(CompGroup& g, int team)
{
    if (g.teamsplaced < g.teamcount && g.teamsplaced < COMP_GROUPTEAMS)
        g.teams[g.teamsplaced++] = uint16_t(team);
}

// Teams from the phase before: the entry table, the stage's qualifier and the
// qualifier records aimed at this group, then those aimed at any group.
void fillfromphase(CompStage& s, CompGroup& g, int index, bool entrytable)
{
    Competition* comp = s.competition;
    // The cursor lives in the competition and moves on from group to group. With two places per
    // group and the cursor at 0, the first such group takes entries 0 and 1, the next 2 and 3.
    if (entrytable && g.fillfromentries && comp)
        while (g.teamsplaced < g.teamcount && comp->entrycursor < comp->entrycount &&
               comp->entrycursor < COMP_ENTRIES)
            placeteam(g, comp->entries[comp->entrycursor++].team);
    if (g.receivesqualifier) {
        placeteam(g, s.qualifier);
        if (s.hostflag && comp)
            comp->hostteam = s.qualifier;
    }
    const int n = s.qualifiercount < COMP_QUALIFIERS ? s.qualifiercount : COMP_QUALIFIERS;
    // Targeted records go first so that open records cannot take their places. The room test comes
    // before the used mark, which leaves a record free when teamcount is already reached.
    for (int i = 0; i < n; i++) {
        QualifierRecord& q = s.qualifiers[i];
        if (q.targetgroup == index && !q.used && g.teamsplaced < g.teamcount) {
            placeteam(g, q.team);
            q.used = 1;
        }
    }
    // Whichever group is filled first takes the open records, in record order; the used mark keeps
    // later groups from placing the same team again.
    for (int i = 0; i < n && g.teamsplaced < g.teamcount; i++) {
        QualifierRecord& q = s.qualifiers[i];
        if (q.targetgroup == ANYGROUP && !q.used) {
            placeteam(g, q.team);
            q.used = 1;
        }
    }
}

// Date, venue, kick-off and match number of an explicit-list entry.
void listdate(Fixture& f, const uint8_t* e)
{
    f.weekday = e[2];
    f.month = e[3];
    f.day = e[4];
    f.daypart = e[5];
    f.yearoffset = e[6];
    f.venue = e[7];
    f.hour = e[8];
    f.minute = e[9];
    f.matchno = e[10];
}

// Writes fixtures from slot first onward and returns how many. Team bytes are positions within
// g.teams, so the group's teams must be placed before this runs. The list ends at a 255 byte, at a
// tail too short for an entry, or when the stage's fixture array is full.
int explicitlist(CompStage& s, CompGroup& g, int first)
{
    const CompSchedule* sched = tourschedule(g.schedule);
    int n = 0;
    for (uint32_t at = 0; sched && at + LISTENTRY <= sched->size && first + n < COMP_FIXTURES; at += LISTENTRY) {
        const uint8_t* e = sched->data + at;
        if (e[0] == 255)
            break;
        Fixture& f = s.fixtures[first + n++];
        f = Fixture{};
        // An index past the group's teams names nobody.
        f.hometeam = e[0] < g.teamsplaced ? g.teams[e[0]] : 0;
        f.awayteam = e[1] < g.teamsplaced ? g.teams[e[1]] : 0;
        listdate(f, e);
    }
    for (Fixture& f : s.fixtures)
        f.link = nullptr;
    for (int i = 0; i < n; i++) {
        s.fixtures[first + i].link = &s.fixtures[first + i];
        setpairvalue(&s.fixtures[first + i], 0);
    }
    return n;
}

// Pairs the placed teams and leaves the dates to stampruns. Four teams give 6 fixtures in single
// mode, the earlier team at home (0-1, 0-2, 0-3, 1-2, 1-3, 2-3), and 12 in the double modes, where
// each pair meets once at each ground. Another mode gives none.
int pattern(CompStage& s, const CompGroup& g, int first)
{
    const int teams = g.teamsplaced;
    int n = 0;
    auto add = [&](int i, int j) {
        if (first + n >= COMP_FIXTURES)
            return;
        Fixture& f = s.fixtures[first + n++];
        f = Fixture{};
        f.hometeam = g.teams[i];
        f.awayteam = g.teams[j];
    };
    if (s.groupmode == MODE_SINGLE) {
        for (int i = 0; i < teams; i++)
            for (int j = i + 1; j < teams; j++)
                add(i, j);
    } else if (s.groupmode == MODE_DOUBLE || s.groupmode == MODE_DOUBLE2) {
        for (int i = 0; i < teams; i++)
            for (int j = 0; j < teams; j++)
                if (i != j)
                    add(i, j);
    }
    return n;
}

// Deals dates out in fixture order: each record covers the next r[0] fixtures. Counts of 2 and 3
// date fixtures 0-1 and then 2-4. Fixtures beyond the last run keep their empty date, and surplus
// runs are ignored.
void stampruns(CompGroup& g)
{
    const CompSchedule* sched = tourschedule(g.schedule);
    int next = 0;
    for (uint32_t at = 0; sched && at + RUNRECORD <= sched->size; at += RUNRECORD) {
        const uint8_t* r = sched->data + at;
        if (r[0] == 255)
            break;
        for (int k = 0; k < r[0] && next < g.fixturecount; k++) {
            Fixture& f = g.fixtures[next++];
            f.weekday = r[1];
            f.month = r[2];
            f.day = r[3];
            f.daypart = r[4];
            f.yearoffset = r[5];
            f.homegoals = f.awaygoals = 0;
            f.played = 0;
        }
    }
}

// Steps 3 to 6 of filling a group: rows, first fixture, fixtures, schedule.
int makegroupfixtures(CompStage& s, CompGroup& g, int first)
{
    // Clearing the rows restarts the group's table from zero, with rows in the same order as
    // g.teams.
    std::memset(g.rows, 0, sizeof g.rows);
    for (int i = 0; i < g.teamsplaced && i < COMP_GROUPROWS; i++)
        g.rows[i].team = g.teams[i];
    if (first >= COMP_FIXTURES) {
        // A full stage: the group gets nothing.
        g.firstfixture = uint16_t(COMP_FIXTURES - 1);
        // The pointer is still set to a real slot, and the zero count keeps loops over the group
        // from touching it.
        g.fixtures = &s.fixtures[COMP_FIXTURES - 1];
        g.fixturecount = g.fixturesplayed = 0;
        return 0;
    }
    g.firstfixture = uint16_t(first);
    g.fixtures = &s.fixtures[first];
    if (s.schedulemode == MODE_EXPLICIT) {
        g.fixturecount = uint16_t(explicitlist(s, g, first));
    } else {
        g.fixturesplayed = 0;
        // The count has to be stored before stampruns, which uses it as its limit.
        g.fixturecount = uint16_t(pattern(s, g, first));
        stampruns(g);
    }
    return g.fixturecount;
}

// Groups are filled in index order and their fixtures lie back to back: total is both the running
// count and the next group's first slot. With six fixtures per group, group 2 starts at slot 12.
void fillgroups(CompStage& s, bool entrytable)
{
    Competition* comp = s.competition;
    int total = 0;
    const int groups = s.groupcount < COMP_GROUPS ? s.groupcount : COMP_GROUPS;
    for (int gi = 0; gi < groups; gi++) {
        CompGroup& g = s.groups[gi];
        DbListRecord rec;
        // A usable list replaces the group's teams. Without one, or when the record holds
        // sublists, the teams already placed stay and later steps add to them.
        if (g.dblist && dbgetlist(&rec, g.dblist) && !rec.sublists) {
            g.teamsplaced = 0;
            for (int i = 0; i < rec.membercount && i < COMP_GROUPTEAMS; i++) {
                g.teams[g.teamsplaced++] = rec.members[i];
                if (comp && comp->drawcount < COMP_ENTRIES)
                    comp->drawlist[comp->drawcount++] = rec.members[i];
            }
        }
        // Runs after the list step, which resets teamsplaced and would wipe out qualifiers placed
        // earlier.
        if (s.phasecounter > 0)
            fillfromphase(s, g, gi, entrytable);
        total += makegroupfixtures(s, g, total);
    }
    s.fixturecount = uint16_t(total);
}

// A league: the stage's database list is group 0, two of its places swapped
// at random.
void makeleague(CompStage& s)
{
    Competition* comp = s.competition;
    CompGroup& g = s.groups[0];
    DbListRecord rec;
    g.teamsplaced = 0;
    if (dbgetlist(&rec, s.dblist) && !rec.sublists)
        for (int i = 0; i < rec.membercount && g.teamsplaced < LEAGUEPLACES; i++) {
            g.teams[g.teamsplaced++] = rec.members[i];
            // The draw list records the teams in database order, before the swap below.
            if (comp && comp->drawcount < COMP_ENTRIES)
                comp->drawlist[comp->drawcount++] = rec.members[i];
        }
    if (comp && g.teamsplaced > 0) {
        // The masks keep the value from being negative before the remainder, so both places lie
        // inside the group. With 20 teams, a masked 45 gives place 5. Equal places leave the order
        // as it was.
        const int a = (tourrandom(comp) & 0x7f) % g.teamsplaced;
        const int b = (tourrandom(comp) & 0xff) % g.teamsplaced;
        const uint16_t t = g.teams[a];
        g.teams[a] = g.teams[b];
        g.teams[b] = t;
    }
    // Its rows are set up too: a league table without team ids would be useless.
    s.fixturecount = uint16_t(makegroupfixtures(s, g, 0));
}

// Where the ordered copies of a date-ordered stage lie.
int orderstart = 0;
// Written by tourbuilddateorder together with orderstart; one pair serves all stages, so it
// describes the last one built.
int ordercount = 0;

// Knock-out matches keep their slot in the calendar, labelled, until their
// teams are known.
void calendarplaceholders(Competition* comp)
{
    for (int tie = 0; tie < 16; tie++) {
        const CompSchedule* sched = tourknockoutschedule(tie);
        if (!sched || sched->size < LISTENTRY)
            continue;
        const uint8_t* e = sched->data;
        // Byte 10 is the match number, which doubles as the calendar slot. Only the first entry of
        // a tie's schedule is used.
        if (e[10] >= COMP_CALENDAR)
            continue;
        Fixture& f = comp->calendar[e[10]];
        f = Fixture{};
        listdate(f, e);
        // A label for the unknown pairing; tourcopytocalendar resets it to 0 when the real fixture
        // arrives.
        f.calpending = e[11];
    }
}

}  // namespace

void tourcopytocalendar(Competition* comp, const Fixture& f)
{
    if (comp && f.matchno < COMP_CALENDAR) {
        // This is a copy by value: later changes to the stage's fixture do not show in the
        // calendar until it is copied again.
        comp->calendar[f.matchno] = f;
        comp->calendar[f.matchno].calpending = 0;
    }
}

// Places the tie's qualifiers, builds its fixtures behind the existing ones and puts the first of
// them in the calendar over any placeholder. Qualifier records must be in the stage beforehand. An
// index out of range does nothing.
void touropentie(CompStage* stage, int tie, int initialswap)
{
    if (!stage || tie < 0 || tie >= COMP_GROUPS)
        return;
    CompStage& s = *stage;
    CompGroup& g = s.groups[tie];
    fillfromphase(s, g, tie, false);
    // Must come before the fixtures are made, since they take home and away from the order in
    // g.teams.
    if (initialswap && firstswap(tie) && g.teamsplaced >= 2) {
        const uint16_t t = g.teams[0];
        g.teams[0] = g.teams[1];
        g.teams[1] = t;
    }
    g.teamsknown = 1;
    // Ties open out of order as the bracket fills (a later date's tie may be
    // decided first), so each one's fixtures go after all that exist.
    const int first = s.fixturecount;
    s.fixturecount = uint16_t(first + makegroupfixtures(s, g, first));
    if (g.fixturecount)
        tourcopytocalendar(s.competition, g.fixtures[0]);
}

void tourmakefixtures(CompStage* stage)
{
    if (!stage)
        return;
    Competition* comp = stage->competition;
    switch (stage->stagekind) {
    case STAGE_GROUPS:
        fillgroups(*stage, true);
        if (comp) {
            for (int i = 0; i < stage->fixturecount; i++)
                tourcopytocalendar(comp, stage->fixtures[i]);
            // Comes after the group fixtures are copied, so a placeholder wins if both use the
            // same match number.
            calendarplaceholders(comp);
        }
        break;
    case STAGE_BRACKET: {
        if (stage->bracketsize == 49) {
            stage->groupcount = 8;
            stage->brackettotal = 16;
        }
        // touropentie appends at this count, so it has to be zero before the first tie opens.
        stage->fixturecount = 0;
        const int open = stage->groupcount < COMP_GROUPS ? stage->groupcount : COMP_GROUPS;
        for (int t = 0; t < open; t++)
            touropentie(stage, t, 1);
        break;
    }
    case STAGE_DATEORDER:
        fillgroups(*stage, false);
        tourbuilddateorder(stage);
        break;
    case STAGE_LEAGUE:
        makeleague(*stage);
        break;
    default:
        // The one-match kinds have no fixtures: match preparation takes the
        // stage's human teams.
        break;
    }
}

// Builds a sorted copy directly behind the stage's n fixtures and leaves the originals in group
// order. s.fixturecount is not raised, so fixtures appended later at that count would overwrite
// the copies. Call it after the groups are filled.
void tourbuilddateorder(CompStage* stage)
{
    CompStage& s = *stage;
    const int n = s.fixturecount;
    orderstart = n;
    ordercount = 0;
    // The count stays 0 here, which tells tourdateorder's caller that no ordered copies exist.
    if (2 * n > COMP_FIXTURES)
        return;  // no room behind the fixtures
    const int groups = s.groupcount < COMP_GROUPS ? s.groupcount : COMP_GROUPS;
    Fixture* c = &s.fixtures[n];
    for (int gi = 0; gi < groups; gi++) {
        const CompGroup& g = s.groups[gi];
        for (int k = 0; k < g.fixturecount && g.firstfixture + k < n; k++) {
            Fixture& f = c[ordercount++];
            f = s.fixtures[g.firstfixture + k];
            f.link = nullptr;
            // The group rides in the minute so that equal dates keep group order.
            f.minute = uint8_t((f.minute / 15) * 16 + gi);
        }
    }
    // Swapping distant elements can reorder equal keys, which is why the group number is packed
    // into the minute first.
    for (int i = 0; i < ordercount; i++)
        for (int j = i + 1; j < ordercount; j++)
            if (fixturedatekey(c[j]) < fixturedatekey(c[i])) {
                const Fixture t = c[i];
                c[i] = c[j];
                c[j] = t;
            }
    // Undoes the packing. Minute 30 in group 5 became 2 * 16 + 5 = 37, and 37 >> 4 = 2 gives 30
    // again. A minute that is no multiple of 15 comes back rounded down, and group numbers must
    // stay below 16.
    for (int i = 0; i < ordercount; i++)
        c[i].minute = uint8_t((c[i].minute >> 4) * 15);
}

// Returns the number of ordered copies and, if asked, the slot of the first. The stage argument is
// not consulted: the values belong to the latest build.
int tourdateorder(const CompStage*, int* start)
{
    if (start)
        *start = orderstart;
    return ordercount;
}

// Collects positions in the stage's whole fixture array, not within the group. Weekday and time of
// day play no part in the match. The list is emptied first, so an invalid stage or group leaves it
// empty.
int tourfixturesondate(const CompStage* stage, TourFixtureList* list, int month, int group, int day, int yearoffset)
{
    list->count = 0;
    if (!stage || group < 0 || group >= COMP_GROUPS)
        return 0;
    const CompGroup& g = stage->groups[group];
    for (int k = 0; k < g.fixturecount && g.firstfixture + k < COMP_FIXTURES; k++) {
        const Fixture& f = stage->fixtures[g.firstfixture + k];
        if (f.day == day && f.month == month && f.yearoffset == yearoffset)
            list->index[list->count++] = uint16_t(g.firstfixture + k);
    }
    return list->count;
}

// Needs the fixtures and the stage's human teams in place. One human side is enough to mark a
// fixture.
void tourmarkhumanfixtures(CompStage* stage)
{
    for (int i = 0; i < stage->fixturecount && i < COMP_FIXTURES; i++) {
        Fixture& f = stage->fixtures[i];
        if (ishuman(*stage, f.hometeam) || ishuman(*stage, f.awayteam))
            setpairvalue(&f, 1);
    }
}

void tourmarkallhumanfixtures(Competition* comp)
{
    // Runs at most once, and not at all for a competition without stages.
    for (int i = 0; i < comp->stagecount && i < 1; i++)
        tourmarkhumanfixtures(&comp->stage0);
}

// Rebuilds the shared list from scratch. The qualifying kind reads a database list, so it works
// before groups are filled; other kinds collect the first stage's groups in order. Duplicates are
// kept, and a failed database lookup gives 0.
int tourgetallteams(Competition* comp)
{
    teamcount = 0;
    if (comp->kind == COMP_QUALIFYING) {
        DbListRecord rec;
        if (dbgetlist(&rec, 104) && !rec.sublists)
            for (int i = 0; i < rec.membercount && teamcount < COMP_TEAMLIST; i++)
                teamlist[teamcount++] = rec.members[i];
        return teamcount;
    }
    const CompStage& s = comp->stage0;
    for (int g = 0; g < s.groupcount && g < COMP_GROUPS; g++)
        for (int i = 0; i < s.groups[g].teamsplaced && i < COMP_GROUPTEAMS && teamcount < COMP_TEAMLIST; i++)
            teamlist[teamcount++] = s.groups[g].teams[i];
    return teamcount;
}

// Returns the team's first position, or teamcount when it is absent, so callers compare the result
// with the count.
int tourfindteamindex(int team)
{
    for (int i = 0; i < teamcount; i++)
        if (teamlist[i] == team)
            return i;
    return teamcount;
}

// Hands out the shared array itself, whose contents change at the next tourgetallteams call.
int tourteamlist(const uint16_t** ids)
{
    if (ids)
        *ids = teamlist;
    return teamcount;
}
