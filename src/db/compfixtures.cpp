// Fixtures of a groups stage: filling the groups, their table rows, the
// fixtures from explicit lists or patterns with schedule runs, the calendar,
// the human fixtures, and the competition's team list.
#include <cstring>

#include "db/competition.h"
#include "db/database.h"

namespace {

uint16_t teamlist[COMP_TEAMLIST];
int teamcount = 0;

constexpr int LISTENTRY = 12;
constexpr int RUNRECORD = 7;
constexpr uint8_t ANYGROUP = 125;

bool ishuman(const CompStage& s, int team)
{
    for (int i = 0; i < s.humancount && i < COMP_HUMANS; i++)
        if (s.humans[i] == team)
            return true;
    return false;
}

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
    for (int i = 0; i < n; i++) {
        QualifierRecord& q = s.qualifiers[i];
        if (q.targetgroup == index && !q.used && g.teamsplaced < g.teamcount) {
            placeteam(g, q.team);
            q.used = 1;
        }
    }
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
        f.hometeam = e[0] < COMP_GROUPTEAMS ? g.teams[e[0]] : 0;
        f.awayteam = e[1] < COMP_GROUPTEAMS ? g.teams[e[1]] : 0;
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

void fillgroups(CompStage& s, bool entrytable)
{
    Competition* comp = s.competition;
    int total = 0;
    const int groups = s.groupcount < COMP_GROUPS ? s.groupcount : COMP_GROUPS;
    for (int gi = 0; gi < groups; gi++) {
        CompGroup& g = s.groups[gi];
        DbListRecord rec;
        if (g.dblist && dbgetlist(&rec, g.dblist) && !rec.sublists) {
            g.teamsplaced = 0;
            for (int i = 0; i < rec.membercount && i < COMP_GROUPTEAMS; i++) {
                g.teams[g.teamsplaced++] = rec.members[i];
                if (comp && comp->drawcount < COMP_ENTRIES)
                    comp->drawlist[comp->drawcount++] = rec.members[i];
            }
        }
        if (s.phasecounter > 0)
            fillfromphase(s, g, gi, entrytable);
        std::memset(g.rows, 0, sizeof g.rows);
        for (int i = 0; i < g.teamsplaced && i < COMP_GROUPROWS; i++)
            g.rows[i].team = g.teams[i];
        g.firstfixture = uint16_t(total);
        g.fixtures = &s.fixtures[total];
        if (s.schedulemode == MODE_EXPLICIT) {
            g.fixturecount = uint16_t(explicitlist(s, g, total));
        } else {
            g.fixturesplayed = 0;
            g.fixturecount = uint16_t(pattern(s, g, total));
            stampruns(g);
        }
        total += g.fixturecount;
    }
    s.fixturecount = uint16_t(total);
}

void copytocalendar(Competition* comp, const Fixture& f)
{
    if (f.matchno < COMP_CALENDAR) {
        comp->calendar[f.matchno] = f;
        comp->calendar[f.matchno].calpending = 0;
    }
}

// Knock-out matches keep their slot in the calendar, labelled, until their
// teams are known.
void calendarplaceholders(Competition* comp)
{
    for (int tie = 0; tie < 16; tie++) {
        const CompSchedule* sched = tourknockoutschedule(tie);
        if (!sched || sched->size < LISTENTRY)
            continue;
        const uint8_t* e = sched->data;
        if (e[10] >= COMP_CALENDAR)
            continue;
        Fixture& f = comp->calendar[e[10]];
        f = Fixture{};
        listdate(f, e);
        f.calpending = e[11];
    }
}

}  // namespace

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
                copytocalendar(comp, stage->fixtures[i]);
            calendarplaceholders(comp);
        }
        break;
    default:
        // Brackets, date-ordered groups and leagues are made as their phases
        // open; the one-match kinds have no fixtures.
        break;
    }
}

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
    for (int i = 0; i < comp->stagecount && i < 1; i++)
        tourmarkhumanfixtures(&comp->stage0);
}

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

int tourfindteamindex(int team)
{
    for (int i = 0; i < teamcount; i++)
        if (teamlist[i] == team)
            return i;
    return teamcount;
}

int tourteamlist(const uint16_t** ids)
{
    if (ids)
        *ids = teamlist;
    return teamcount;
}
