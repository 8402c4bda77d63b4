/*
 * Holds the front end's view of the running competition and answers the screens' questions about
 * it. newtournament fills the team lists, has the record built and points the view at it. A
 * fixture is then either prepared, played and taken back by applycompetitionresult, or simulated
 * in one call that also advances the competition. Most queries go through currentfixture and
 * stagegroup, whose null result turns into a neutral answer such as 0, -1 or ROUND_GROUP. The last
 * fixture's teams and goals are kept apart from the record, because the record moves on.
 */
#include "fe/screens/compstate.h"

#include <cstring>

#include "audio/fespeech.h"
#include "db/competition.h"
#include "db/database.h"
#include "fe/gametype.h"
#include "fe/options.h"
#include "fe/screens/compmatch.h"
#include "fe/screens/compsetup.h"
#include "fe/screens/screenflags.h"
#include "fe/screens/sidecursors.h"
#include "fe/screens/teamlists.h"
#include "fe/screens/tourchoice.h"

namespace {

CompetitionView compview = {nullptr, nullptr, {}, 0, {}, 0, -1, -1, 0, 0, ROUND_GROUP, 0};

const Competition* comp()
{
    return compview.competition;
}

// The stage's current fixture and its group; null without a competition.
const Fixture* currentfixture(const CompGroup** group = nullptr)
{
    // Both indexes are checked before either array is touched, so a stage without a current
    // fixture gives null.
    const CompStage* s = compview.stage;
    if (!compview.competition || !s || s->currentfixture >= COMP_FIXTURES || s->currentgroup >= COMP_GROUPS)
        return nullptr;
    if (group)
        *group = &s->groups[s->currentgroup];
    return &s->fixtures[s->currentfixture];
}

const CompGroup* stagegroup(int g)
{
    // Null past the last group is also what ends the loops that run on `stagegroup(g)`.
    const CompStage* s = compview.stage;
    if (!compview.competition || !s || g < 0 || g >= s->groupcount || g >= COMP_GROUPS)
        return nullptr;
    return &s->groups[g];
}

int groupsize(const CompGroup& g)
{
    // The searches by team look at no more than four places, even if a group's count is higher.
    return g.teamcount < 4 ? g.teamcount : 4;
}

int isdecided(const Fixture& f)
{
    return f.played ? 1 : 0;
}

DayMatch daymatch(const Fixture& f, int index)
{
    return DayMatch{f.hometeam, f.awayteam, f.minute, f.hour, f.day, f.weekday,
                    f.homegoals, f.awaygoals, index, isdecided(f)};
}

void refreshroundkind()
{
    compview.roundkind = uint8_t(getroundkind());
}

}  // namespace

CompetitionView& getcompetitionview()
{
    return compview;
}

void clearcompetitionview()
{
    // Only the two pointers are dropped; the team lists and the last result stay until
    // newtournament or a later fixture replaces them.
    compview.competition = nullptr;
    compview.stage = nullptr;
}

void newtournament()
{
    CompetitionView& v = compview;
    std::memset(v.playerteams, 0, sizeof v.playerteams);
    std::memset(v.entrants, 0, sizeof v.entrants);
    v.playercount = v.entrantcount = 0;
    const HandOverRecord* h = gethandover();
    for (int i = 0; i < HANDOVER_RECORDS; i++) {
        // Records with another mark are passed over, and so are teams beyond the COMPVIEW_TEAMS
        // places of their list.
        if (h[i].mark == TOURMARK_PLAYER && v.playercount < COMPVIEW_TEAMS)
            v.playerteams[v.playercount++] = h[i].team;
        else if (h[i].mark == TOURMARK_COMPUTER && v.entrantcount < COMPVIEW_TEAMS)
            v.entrants[v.entrantcount++] = h[i].team;
    }
    setuptournament(TOURSETUP_NEW, v.playercount, v.playerteams, v.entrantcount, v.entrants);
    // The pointers are fetched after the set-up, which is what chooses the stage.
    v.competition = getcompetition();
    v.stage = getsetupstage();
    // -1 says that no fixture of this tournament has been prepared or simulated yet, so teams of
    // the previous one are not taken for its last pair.
    v.lasthome = v.lastaway = -1;
    v.roundkind = ROUND_GROUP;
    cleartablefirstentry();
}

void advancecompetition()
{
    if (!compview.competition)
        return;
    // The view's competition is the set-up's record (advancetournament's).
    touradvance(compview.competition);
    // Advancing can change the current fixture, so the stored round kind is worked out again
    // afterwards.
    refreshroundkind();
}

int getroundkind()
{
    const Fixture* f = currentfixture();
    // The stage kind is tested before the day, because a group fixture on day 11 must not read as
    // the third-place match.
    if (!f || compview.stage->stagekind != STAGE_BRACKET)
        return ROUND_GROUP;
    // Within a bracket the day of the month alone tells the round, so changing the fixture dates
    // means changing these cases. Day 8 gives a semi-final; a day not listed gives ROUND_GROUP.
    switch (f->day) {
    case 3: case 4: return ROUND_QUARTER;
    case 7: case 8: return ROUND_SEMI;
    case 11: return ROUND_THIRDPLACE;
    case 12: return ROUND_FINAL;
    case 27: case 28: case 29: case 30: return ROUND_SIXTEEN;
    default: return ROUND_GROUP;
    }
}

int getfixturevenue()
{
    const Fixture* f = currentfixture();
    return f && f->venue <= 9 ? f->venue : 0;
}

int getfixturelighting()
{
    const Fixture* f = currentfixture();
    return f ? f->daypart : 0;
}

int gethomeslot()
{
    const Fixture* f = currentfixture();
    // Gives a place in the front end's team list, not a team id. The 0 given without a fixture is
    // also a valid place.
    return f ? findteamindex(f->hometeam) : 0;
}

int getawayslot()
{
    const Fixture* f = currentfixture();
    return f ? findteamindex(f->awayteam) : 0;
}

// Fills all 32 slots in either case, with zeros when there is no competition, so the caller need
// not clear the array.
void getentrants(EntrantSlot out[32])
{
    for (int i = 0; i < 32; i++) {
        const CompTeamEntry* e = comp() ? &comp()->entries[i] : nullptr;
        out[i] = EntrantSlot{e ? e->team : 0, e ? e->origin : 0};
    }
}

int getgroupteams(int32_t* out, int capacity)
{
    int n = 0;
    for (int g = 0; stagegroup(g); g++) {
        const CompGroup& grp = *stagegroup(g);
        // Teams are packed group after group without gaps, and whatever exceeds `capacity` is
        // dropped without notice.
        for (int t = 0; t < grp.teamcount && t < COMP_GROUPTEAMS && n < capacity; t++)
            out[n++] = grp.teams[t];
    }
    return n;
}

int gettablerow(int group, int row, TableRow* out)
{
    const CompGroup* g = stagegroup(group);
    if (!g || row < 0 || row >= COMP_GROUPROWS)
        return 0;
    *out = g->rows[row];
    return 1;
}

// Searches the group's team array, whereas findteamrow searches the table rows; a team's places in
// the two can differ.
int findteamgroup(int team)
{
    for (int g = 0; stagegroup(g); g++) {
        const CompGroup& grp = *stagegroup(g);
        for (int t = 0; t < groupsize(grp); t++)
            if (grp.teams[t] == team)
                return g;
    }
    return -1;
}

int findteamrow(int team)
{
    for (int g = 0; stagegroup(g); g++) {
        const CompGroup& grp = *stagegroup(g);
        for (int r = 0; r < groupsize(grp); r++)
            if (grp.rows[r].team == team)
                return r;
    }
    return -1;
}

int ishumanteam(int team)
{
    for (int i = 0; i < compview.playercount && i < COMPVIEW_TEAMS; i++)
        if (compview.playerteams[i] == team)
            return 1;
    return 0;
}

int gethumanteam()
{
    // The home side is tried first, so with two human teams the home one is given. With none, the
    // away team comes back unchecked.
    return ishumanteam(compview.lasthome) ? compview.lasthome : compview.lastaway;
}

int gethumangroup()
{
    return findteamgroup(gethumanteam());
}

void gethumanscore(int* own, int* other)
{
    // The away side counts as own only when it alone is human. A 1-3 result then gives own 3 and
    // other 1; with both or neither human, own is 1.
    const bool away = !ishumanteam(compview.lasthome) && ishumanteam(compview.lastaway);
    *own = away ? compview.lastawaygoals : compview.lasthomegoals;
    *other = away ? compview.lasthomegoals : compview.lastawaygoals;
}

int getcontrolledscore(int* own, int* other)
{
    // The match just played, whatever kind it was.
    int home = 0, away = 0;
    getplayedscore(&home, &away);
    // A cursor on the left decides for the home side, even if there are cursors on the right too.
    // With none on either side the scores are still written, the away one as own, and the result
    // is 0.
    const bool left = countsidecursors(SIDES_LEFT) != 0;
    *own = left ? home : away;
    *other = left ? away : home;
    return left || countsidecursors(SIDES_RIGHT) ? 1 : 0;
}

// Fills the slots of a knockout tie. Known teams come from the group itself, with goals once its
// first fixture is played; otherwise each feeder group offers its top row. Team 0 and goals -1
// mean unknown. It returns 1 only for a tie still open where one of the teams offered took part in
// the last fixture.
int getpairing(int group, int feedera, int feederb, int count, PairingSlot* out)
{
    // Cleared before the group is checked, so a bad group number still leaves empty slots for the
    // caller.
    for (int i = 0; i < count && i < COMP_GROUPTEAMS; i++)
        out[i] = PairingSlot{0, -1};
    // A tie not opened yet is not fixed: its feeders tell what is known.
    const CompGroup* g = stagegroup(group);
    if (group < 0 || group >= COMP_GROUPS)
        return 0;
    if (g && g->teamsknown) {
        const Fixture* first = g->fixtures;
        for (int i = 0; i < count && i < COMP_GROUPTEAMS; i++) {
            int goals = -1;
            if (first && first->played && i < 2)
                goals = i == 0 ? first->homegoals : first->awaygoals;
            out[i] = PairingSlot{g->teams[i], goals};
        }
        return 0;
    }
    int mine = 0;
    const int feeders[2] = {feedera, feederb};
    for (int i = 0; i < 2 && i < count; i++) {
        const CompGroup* f = stagegroup(feeders[i]);
        // A feeder with no fixture played offers 0, since its first row says nothing yet.
        out[i] = PairingSlot{f && f->fixturesplayed > 0 ? f->rows[0].team : 0, -1};
        if (out[i].team && (out[i].team == compview.lasthome || out[i].team == compview.lastaway))
            mine = 1;
    }
    return mine;
}

// Puts the current fixture in out[0] and the others of that date behind it. The result counts only
// those others: a capacity of 4 gives at most 3. -1 means no current fixture, no room, or no group
// with fixtures.
int listdaymatches(DayMatch* out, int capacity)
{
    const Fixture* f = currentfixture();
    if (!f || capacity < 1)
        return -1;
    const CompStage* s = compview.stage;
    out[0] = daymatch(*f, s->currentfixture);
    int n = 0;
    bool anygroup = false;
    TourFixtureList list;
    for (int g = 0; stagegroup(g); g++) {
        if (!stagegroup(g)->fixtures)
            continue;
        anygroup = true;
        tourfixturesondate(s, &list, f->month, g, f->day, f->yearoffset);
        // The date search can return the current fixture too, which already stands in out[0].
        for (int k = 0; k < list.count; k++)
            if (list.index[k] != s->currentfixture && n + 1 < capacity) {
                out[n + 1] = daymatch(s->fixtures[list.index[k]], list.index[k]);
                n++;
            }
    }
    return anygroup ? n : -1;
}

void simulatefixture()
{
    Competition* c = compview.competition;
    Fixture* f = c ? tourcurrentfixture(c, nullptr) : nullptr;
    if (!f)
        return;
    toursimulatecurrent(c);
    // The fixture's own teams: a team missing from the front end's list
    // must not turn into that list's first team.
    compview.lasthome = f->hometeam;
    compview.lastaway = f->awayteam;
    compview.lasthomegoals = f->homegoals;
    compview.lastawaygoals = f->awaygoals;
    // Comes after the teams and goals are copied, because advancing may move the current fixture.
    // `f` was taken before the simulation and still points at the one just decided.
    advancecompetition();
    fespeechclearmarks();
}

int preparecompetitionmatch(int hometeam, int awayteam)
{
    Competition* c = compview.competition;
    const Fixture* f = currentfixture();
    if (!c || !f)
        return 0;
    // The last pair comes from the fixture itself; the two parameters only go into the fixed teams
    // further down.
    compview.lasthome = f->hometeam;
    compview.lastaway = f->awayteam;
    applymatchday();
    if (!tourpreparematch(c))
        return 0;
    gametype = tourgetmatchvalues()->gametype;
    // After the match setuptournament clears the record and reloads it from its save block, so the
    // state is packed before play starts.
    tourpackstate(c);
    setfixedmatchteams(hometeam, awayteam);
    return 1;
}

// Rebuilds the record in place, so the view's competition pointer stays good, then keeps the score
// for gethumanscore. The teams it belongs to were stored by preparecompetitionmatch. A
// single-match set-up clears the save block pointer of the same record, so a result after one
// stops at the first test.
void applycompetitionresult()
{
    // Only a tournament keeps a history to take a result into.
    if (!compview.competition || !compview.competition->saveblock)
        return;
    setuptournament(TOURSETUP_PLAYED, compview.playercount, compview.playerteams, compview.entrantcount,
                    compview.entrants);
    getplayedscore(&compview.lasthomegoals, &compview.lastawaygoals);
}

int iscompetitionspeech()
{
    return compview.competition ? 1 : 0;
}

int listcompetitionteams(int sortkind)
{
    // The work list is cleared even without a competition, so an old list does not linger and the
    // count is 0.
    DbList* work = dblist(DB_TEAMWORK);
    dbclearlist(work);
    const uint16_t* ids = nullptr;
    const int n = comp() ? tourteamlist(&ids) : 0;
    int added = 0;
    for (int i = 0; i < n; i++)
        added += dbaddlistid(work, ids[i]) ? 1 : 0;
    dbsortlist(work, sortkind);
    return added;
}

// `index` is a place in the sorted list listcompetitionteams left. The call refills the player
// work list with this team's squad, so a list made by listcompetitionplayers must be built again
// before it is read further.
int getteamsummary(int index, TeamSummary* out)
{
    std::memset(out, 0, sizeof *out);
    const DbList* work = dblist(DB_TEAMWORK);
    if (index < 0 || index >= work->length)
        return 0;
    uint16_t id;
    // The elements are stored as bytes with two to an id: index 3 reads bytes 6 and 7. Copying
    // avoids relying on their alignment.
    std::memcpy(&id, work->elements + size_t(index) * sizeof id, sizeof id);
    TeamInfo t;
    if (!dbgetteam(&t, id))
        return 0;
    out->team = id;
    std::memcpy(out->name, t.fullname, sizeof out->name);
    // The copy is cut to the field's size, so the last byte is forced to zero for names that fill
    // it.
    out->name[sizeof out->name - 1] = 0;
    const int at = tourfindteamindex(id);
    if (comp() && at < COMP_ENTRIES)
        out->goals = comp()->tally[at].goals;
    const int n = dbqueryplayers(id);
    dbsortworklist(4);
    const DbList* players = dblist(DB_PLAYERWORK);
    for (int i = 0; i < n && i < players->length; i++) {
        PlayerStats st;
        // Reads the work list just filled and sorted above; the cards are added up over the whole
        // squad.
        if (getlistedplayerstats(i, &st)) {
            out->yellowcards += st.cautions;
            out->redcards += st.sendoffs;
        }
    }
    return 1;
}

// Team 0 lists the players of every competition team found in the database, any other id just that
// team's. The result counts the players, and the sorted list is then read through
// getlistedplayerstats.
int listcompetitionplayers(int sortkind, int team)
{
    DbList* work = dblist(DB_PLAYERWORK);
    int n = 0;
    if (team == 0) {
        dbclearlist(work);
        const uint16_t* ids = nullptr;
        const int teams = comp() ? tourteamlist(&ids) : 0;
        for (int i = 0; i < teams && i < COMP_ENTRIES; i++) {
            TeamInfo t;
            if (!dbgetteam(&t, ids[i]))
                continue;
            for (int k = 0; k < t.squadcount && k < 22; k++) {
                if (!dbaddlistid(work, t.squad[k]))
                    break;  // a full work list keeps what it has
                n++;
            }
        }
    } else {
        n = dbqueryplayers(team);
    }
    dbsortworklist(sortkind);
    return n;
}

int getlistedplayerstats(int index, PlayerStats* out)
{
    const DbList* work = dblist(DB_PLAYERWORK);
    if (index < 0 || index >= work->length)
        return 0;
    uint16_t id;
    std::memcpy(&id, work->elements + size_t(index) * sizeof id, sizeof id);
    dbgetplayerstats(out, id);
    return 1;
}

void setclassicmatch(int number)
{
    // Kept within 0..7 so that the kind worked out in setupclassicmatch stays inside the eight
    // classic kinds.
    compview.classicmatch = number < 0 ? 0 : number > 7 ? 7 : number;
}

int setupclassicmatch()
{
    gametype = GAMETYPE_CLASSICMATCH;
    Competition* c = getcompetition();
    std::memset(c, 0, sizeof *c);
    dbresetstats();
    applymatchday();
    CompStage* s = tourgetstage(c, 0);
    // The kinds run against the order of the matches: match 0 gets COMP_CLASSIC7 itself, match 7
    // the kind seven below it.
    c->kind = uint8_t(COMP_CLASSIC7 - compview.classicmatch);
    tourrunscript(s, tourbuiltinscript(c->kind), 0);
    int home = 0, away = 0;
    // The teams are those last given to setfixedmatchteams, so a classic match must have been
    // shown first; without any pair both stay 0.
    getfriendlyteams(&home, &away);
    tourpushteam(s, home);
    tourpushteam(s, away);
    if (!tourpreparematch(c))
        return 0;
    gametype = tourgetmatchvalues()->gametype;
    return 1;
}

int getcompetitionformat()
{
    return comp() ? comp()->phasekind : 0;
}

int iscompetitiontablepending()
{
    // Stays 1 until clearcompetitiontablepending resets the record's paused flag.
    return comp() && comp()->paused ? 1 : 0;
}

void clearcompetitiontablepending()
{
    if (compview.competition)
        compview.competition->paused = 0;
}

int getgrouppagecode()
{
    const CompGroup* g = nullptr;
    // currentfixture sets the group only when it finds a fixture, so it has to be called before
    // `g` is tested.
    return currentfixture(&g) && g ? g->tielevel : 0;
}

int getstagedone()
{
    return compview.stage && compview.competition && compview.stage->complete ? 1 : 0;
}

int iscompetitionover()
{
    return comp() && comp()->finished ? 1 : 0;
}

int getstagegroupcounter()
{
    // This is the record's own running figure, not one kept for each stage or group.
    return comp() ? comp()->fixturesprocessed : 0;
}
