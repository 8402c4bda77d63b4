// Before a match: the two team set-ups and the match-wide values. After a
// match, and for every fixture decided without one: the players' competition
// statistics. And the competition's history packed into its save block.
#include <cstdio>
#include <cstring>
#include <vector>

#include "lib/core/bytes.h"
#include "db/competition.h"
#include "db/database.h"

namespace {

// Fills two module-wide side buffers from the database and hands out set-ups whose pointers lead
// into them, so a new preparation overwrites the last one. tourpreparematch comes first: it fills
// both sides, adds rule, table figures and flags, and keeps the stage kind. tourapplyresult later
// reads those same set-ups to pair results with players. tourrecordstats takes the other route and
// draws events from the competition's random sequence; both routes end in tourupdateplayerstats,
// which works out suspensions. Team marks in the save block tell tourpackstate whose statistics to
// write.
constexpr int SETUPPLAYERS = 20;
constexpr int CANDIDATEFIRST = 7;  // squad places 0..6 never score, get booked or injured
constexpr int PREPARE_TEAMPLAYERS = 22;
constexpr int RARE = 3276;         // one in twenty of a 16-bit value
constexpr int DISCIPLINEROW = 3;
// The 32-bit numbers from points to level.
constexpr int SETUPNUMBERS = int(sizeof(MatchTeamSetup) - offsetof(MatchTeamSetup, points)) / 4;
// Ties the stored record to the struct: a field added to MatchTeamSetup from points on stops the
// build until COMP_SETUPRECORD grows by the same four bytes. A mere change of field order passes
// this check but changes what stored records mean.
static_assert(COMP_SETUPNUMBERS + 4 * SETUPNUMBERS == COMP_SETUPRECORD);

// Suspension thresholds by discipline row.
constexpr int THRESHOLDS[4][4] = {{17, 12, 8, 0}, {15, 11, 7, 0}, {12, 9, 5, 0}, {7, 6, 4, 2}};

// The module's copies the set-ups point into.
struct Side {
    TeamInfo team;
    SquadRecord squad;
    // players and stats share one index, packed without gaps. It is the match index used by the
    // results, not the player's place in team.squad.
    PlayerInfo players[SETUPPLAYERS];
    PlayerStats stats[SETUPPLAYERS];
};
// setups[k] points into sides[k], so the two arrays have to be refilled together, which fillside
// does.
Side sides[2];
MatchTeamSetup setups[2];
TourMatchValues values;
int preparedkind = 0;  // stage kind of the prepared match

// Kinds whose teams come from the stage's human list instead of a fixture; tourpreparematch leaves
// the fixture and group pointers null for them.
bool onematchkind(int stagekind)
{
    return stagekind == STAGE_ONEMATCH || stagekind == STAGE_PRACTICE || stagekind == STAGE_SHOOTOUT;
}

// A league is measured on group 0 alone. Other kinds get 0, which does no harm since
// tourupdateplayerstats reads the flags just in its league branch.
int phaseflagsof(const CompStage& s)
{
    return s.stagekind == STAGE_LEAGUE ? tourphaseflags(s.groups[0].fixturesplayed, s.groups[0].fixturecount) : 0;
}

// Weighs a sending-off as three cautions: two cautions and one sending-off make 5. It reads the
// database for the whole team, because the side buffers hold just the players of the match squad.
int disciplinepoints(const TeamInfo& t)
{
    int points = 0;
    for (int j = 0; j < t.squadcount && j < PREPARE_TEAMPLAYERS; j++) {
        PlayerStats st;
        dbgetplayerstats(&st, t.squad[j]);
        points += 3 * st.sendoffs + st.cautions;
    }
    return points;
}

// Returns null for a team without a qualifier record; the caller then leaves group and position at
// their initial values.
const QualifierRecord* qualifierof(const CompStage& s, int team)
{
    for (int i = 0; i < s.qualifiercount && i < COMP_QUALIFIERS; i++)
        if (s.qualifiers[i].team == team)
            return &s.qualifiers[i];
    return nullptr;
}

// Relies on the knockout game types being consecutive in the same order as levels 43 to 47: level
// 45 gives GAME_FIRSTKNOCKOUT + 2. Level 0, used when there is no group, takes the fallback.
int gametypeoftie(int level, int fallback)
{
    return level >= 43 && level <= 47 ? GAME_FIRSTKNOCKOUT + (level - 43) : fallback;
}

// Draws a candidate; the value is drawn even when there is nobody to pick,
// so that a rebuild draws the same sequence whatever the squads hold.
int pick(Competition* comp, const int* candidates, int count)
{
    const int v = tourrandom(comp);
    return count ? candidates[v % count] : 0;
}

// Resets the side and its set-up before reading anything, so a failed fill does not leave the
// previous match's pointers in the set-up. Anything a caller adds to the set-up has to be written
// after this call.
bool fillside(int index, int teamid)
{
    Side& side = sides[index];
    MatchTeamSetup& setup = setups[index];
    std::memset(&side, 0, sizeof side);
    setup = MatchTeamSetup{};
    if (!dbgetteam(&side.team, teamid) || !dbbuildmatchsquad(&side.squad, teamid, 0, 0))
        return false;
    setup.team = &side.team;
    setup.squad = &side.squad;
    int n = 0;
    // n moves on only when a player is in the match squad and could be read, so a failed read is
    // overwritten by the next player and the arrays stay packed. The order still follows the
    // team's squad list.
    for (int j = 0; j < side.team.squadcount && j < PREPARE_TEAMPLAYERS && n < SETUPPLAYERS; j++) {
        const int id = side.team.squad[j];
        if (!dbinmatchsquad(id, &side.squad) || !dbgetplayer(&side.players[n], id))
            continue;
        // The shirt number belongs to the team place j, while the player is stored at n; the two
        // differ as soon as one player has been left out.
        side.players[n].shirt = side.team.shirtnumbers[j];
        dbgetplayerstats(&side.stats[n], id);
        setup.players[n] = &side.players[n];
        setup.stats[n] = &side.stats[n];
        n++;
    }
    setup.squadplayers = uint32_t(n);
    setup.startingplayers = side.squad.count;
    side.squad.unused3 = 0;
    return true;
}

void copyname(char* out, size_t size, const char* in)
{
    std::snprintf(out, size, "%s", in);
}

// The end-of-competition record shown before the tournament final.
void endrecord(Competition* comp, const Fixture& f)
{
    // Awards are chosen once; later preparations of the final reuse the stored values.
    if (!comp->awardflags[0])
        tourchooseawards(comp);
    values.scorergoals = tourgetawardgoals(comp);
    PlayerInfo p;
    values.scorername[0] = 0;
    if (dbgetplayer(&p, tourgetawardplayer(comp)))
        copyname(values.scorername, sizeof values.scorername, p.name);
    TeamInfo t;
    values.scorerteam = tourgetawardteam(comp);
    values.scorerteamname[0] = 0;
    if (dbgetteam(&t, values.scorerteam))
        copyname(values.scorerteamname, sizeof values.scorerteamname, t.fullname);
    // The fair-play team may not be shown in a final it plays in.
    const bool infinal = tourgetfairplayteam(comp) == f.hometeam || tourgetfairplayteam(comp) == f.awayteam;
    // Row 1 holds the fair-play team and row 2 the runner-up, so a fair-play team that is in the
    // final is replaced by the runner-up.
    const uint16_t* award = comp->awardvalues[infinal ? 2 : 1];
    values.fairplayteam = award[0];
    values.fairplaypoints = award[1];
    values.fairplaymatches = award[3];
    // An index of COMP_ENTRIES or more means the team has no tally, and its goals are then shown
    // as 0.
    const int at = tourfindteamindex(award[0]);
    values.fairplaygoals = at < COMP_ENTRIES ? comp->tally[at].goals : 0;
    values.fairplayname[0] = 0;
    if (dbgetteam(&t, award[0]))
        copyname(values.fairplayname, sizeof values.fairplayname, t.fullname);
    // Reads the teams in sides and writes to setups, so both sides must have been filled before
    // this record is built.
    for (int k = 0; k < 2; k++)
        setups[k].disciplinepoints = uint32_t(disciplinepoints(sides[k].team));
}

// Packs the team's first two results into two bits each, the earlier one lowest. A win (3)
// followed by a draw (2) gives 3 + (2 << 2) = 11. As no result has code 0, two zero bits mean that
// match has not been played; a third code is ignored.
uint32_t formflags(const CompStage& s, int group, int team)
{
    uint8_t codes[3];
    const int n = tourformcodes(&s, group, team, codes);
    uint32_t flags = 0;
    if (n > 0)
        flags |= codes[0];
    if (n > 1)
        flags |= uint32_t(codes[1]) << 2;
    return flags;
}

}  // namespace

MatchTeamSetup* tourgetsetup(int side) { return side == 0 || side == 1 ? &setups[side] : nullptr; }

// Fills one side on its own, without touching the match values or the kept stage kind. On a null
// return the side's former set-up is already gone.
MatchTeamSetup* tourfillsetup(int side, int teamid)
{
    if (side != 0 && side != 1)
        return nullptr;
    return fillside(side, teamid) ? &setups[side] : nullptr;
}
const TourMatchValues* tourgetmatchvalues() { return &values; }

// Combines two separate scales: bits 1 and 2 tell the half, bits 4, 8 and 16 the third. The
// divisions round down, so with 38 fixtures the limits are 19, 12 and 25: 12 played gives 1 + 8 =
// 9, and 25 played gives 2 + 16 = 18. A count of 0 lands in the last half and last third.
int tourphaseflags(int played, int count)
{
    int flags = 0;
    if (played < count / 2)
        flags |= 1;
    else
        flags |= 2;
    if (played < count / 3)
        flags |= 4;
    else if (played < 2 * count / 3)
        flags |= 8;
    else
        flags |= 16;
    return flags;
}

// Walks the group's fixtures in stored order and writes 3 for a win, 2 for a draw and 1 for a
// loss, seen from the given team. It stops at three codes and returns how many it wrote; entries
// past that number are left untouched, so callers must test the count first.
int tourformcodes(const CompStage* s, int group, int team, uint8_t codes[3])
{
    if (!s || group < 0 || group >= COMP_GROUPS)
        return 0;
    const CompGroup& g = s->groups[group];
    int n = 0;
    for (int k = 0; k < g.fixturesplayed && k < g.fixturecount && g.firstfixture + k < COMP_FIXTURES && n < 3; k++) {
        const Fixture& f = s->fixtures[g.firstfixture + k];
        if (!f.played || (f.hometeam != team && f.awayteam != team))
            continue;
        const int own = f.hometeam == team ? f.homegoals : f.awaygoals;
        const int other = f.hometeam == team ? f.awaygoals : f.homegoals;
        codes[n++] = uint8_t(own > other ? 3 : own == other ? 2 : 1);
    }
    return n;
}

// Counts occupied places in a freshly built match squad, and gives 0 when that squad cannot be
// built.
int tourcountsquad(int team)
{
    SquadRecord squad{};
    if (!dbbuildmatchsquad(&squad, team, 0, 0))
        return 0;
    int n = 0;
    for (const SquadPlace& p : squad.places)
        n += p.player != 0;
    return n < DB_SQUADPLACES ? n : DB_SQUADPLACES;
}

// The marks are one bit per team index: index 19 is bit 3 of byte 2. Without a save block, or for
// an unknown team, the answer is 0, the same as for an unmarked team.
int tourteammarked(const Competition* comp, int team)
{
    const CompSaveBlock* b = comp->saveblock;
    const int i = tourfindteamindex(team);
    if (!b || i >= COMP_ENTRIES)
        return 0;
    return (b->teamset[i / 8] >> (i % 8)) & 1;
}

// Setting a mark twice changes nothing, so preparing or packing again does no harm. Without a save
// block the call has no effect.
void tourmarkteam(Competition* comp, int team)
{
    CompSaveBlock* b = comp->saveblock;
    const int i = tourfindteamindex(team);
    if (b && i < COMP_ENTRIES)
        b->teamset[i / 8] = uint8_t(b->teamset[i / 8] | (1u << (i % 8)));
}

// Returns 0 when there is no current fixture or a side cannot be filled. By then the match values
// have been reset and the new stage kind kept, so the former preparation cannot be used any more.
int tourpreparematch(Competition* comp)
{
    CompStage& s = comp->stage0;
    // Must be cleared here, because tourapplyresult ignores the results of a match marked as
    // abandoned.
    comp->abandoned = 0;
    values = TourMatchValues{};
    preparedkind = s.stagekind;
    const bool onematch = onematchkind(s.stagekind);
    CompGroup* g = nullptr;
    const Fixture* f = nullptr;
    int home, away;
    if (onematch) {
        home = s.humans[0];
        // In practice the team plays itself, so both sides are filled from the same id into
        // separate buffers.
        away = s.stagekind == STAGE_PRACTICE ? s.humans[0] : s.humans[1];
    } else {
        f = tourcurrentfixture(comp, &g);
        if (!f)
            return 0;
        home = f->hometeam;
        away = f->awayteam;
        values.venue = values.venue2 = f->venue;
        values.daypart = f->daypart;
    }
    if (!fillside(0, home) || !fillside(1, away))
        return 0;

    if (!onematch) {
        setups[0].disciplinerow = setups[1].disciplinerow = DISCIPLINEROW;
        // Counts the match about to be played: with two fixtures and one played, 1 + 1 >= 2 makes
        // this the last. The group's decider sets a match rule for that fixture alone.
        const bool last = g->fixturesplayed + 1 >= g->fixturecount;
        const int decider = g->decidercount ? g->decider[0] : 0;
        if (last && decider == 26)
            values.matchrule = RULE_EXTRATIME;
        else if (last && decider == 28)
            values.matchrule = RULE_EXTRATIME2;
        else if (last && decider == 27) {
            values.matchrule = RULE_AGGREGATE;
            // The second leg: each side's goals in the first, crossed over.
            const int at = int(f - s.fixtures);
            // Keeps a group's first fixture from reading the one before it, which would belong to
            // another group or lie before the array. After a first leg of 2-1, today's home side
            // was away then and gets 1, and today's away side gets 2.
            if (at > g->firstfixture) {
                const Fixture& first = s.fixtures[at - 1];
                setups[0].firstleggoals = first.awaygoals;
                setups[1].firstleggoals = first.homegoals;
            }
        }
    } else if (s.stagekind == STAGE_ONEMATCH) {
        values.matchrule = RULE_SHOOTOUT;
    }

    const bool tournament = comp->kind == COMP_TOURNAMENT;
    const bool groupphase = comp->phasekind == 1;
    const bool knockout = comp->phasekind == 2;
    const int level = g ? g->tielevel : 0;
    // Has to follow fillside, since the record uses the filled teams and writes into the set-ups
    // that fillside resets.
    if (tournament && knockout && level == 47 && f)
        endrecord(comp, *f);
    if (tournament && f) {
        for (int k = 0; k < 2; k++) {
            MatchTeamSetup& su = setups[k];
            const int team = k ? away : home;
            // Knockout figures come from the tally kept for the whole competition, group figures
            // from the current table. In the knockout phase points and goals against keep their
            // initial values.
            if (knockout) {
                const int at = tourfindteamindex(team);
                if (at < COMP_ENTRIES) {
                    su.goalsfor = comp->tally[at].goals;
                    su.played = comp->tally[at].matches;
                }
            } else if (groupphase) {
                if (const TableRow* row = tourfindrow(g, team)) {
                    su.points = row->points;
                    su.goalsagainst = row->goalsagainst;
                    su.goalsfor = row->goalsfor;
                    su.played = row->played;
                }
            }
            su.playedcopy = su.played;
        }
        values.totalgoals = comp->totalgoals;
    }
    if (groupphase && g) {
        setups[0].flags |= formflags(s, s.currentgroup, home);
        setups[1].flags |= formflags(s, s.currentgroup, away);
    }
    if (tournament && f) {
        for (int k = 0; k < 2; k++) {
            // In the group phase this is the current group; afterwards it is the group the team
            // came from, together with its position there.
            if (groupphase) {
                setups[k].group = s.currentgroup;
            } else if (const QualifierRecord* q = qualifierof(s, k ? away : home)) {
                setups[k].group = q->sourcegroup;
                setups[k].position = q->position;
            }
        }
        values.month = f->month;
        values.day = f->day;
    }

    switch (comp->kind) {
    case COMP_FRIENDLY: values.gametype = GAME_FRIENDLY; break;
    case COMP_PRACTICE: values.gametype = GAME_PRACTICE; break;
    case COMP_SHOOTOUT: values.gametype = GAME_SHOOTOUT; break;
    case COMP_QUALIFYING:
        values.gametype = comp->phasekind == 0 ? GAME_QUALIFYING
                          : groupphase         ? GAME_GROUP
                                               : gametypeoftie(level, GAME_GROUP);
        break;
    case COMP_TOURNAMENT: values.gametype = groupphase ? GAME_GROUP : gametypeoftie(level, GAME_GROUP); break;
    // Here level 43 counts as a group game, unlike in a tournament, where it is
    // GAME_FIRSTKNOCKOUT. Level 44 gives GAME_FIRSTKNOCKOUT + 1 in both.
    case COMP_KNOCKOUT: values.gametype = level == 43 ? GAME_GROUP : gametypeoftie(level, GAME_GROUP); break;
    default:
        if (comp->kind >= COMP_CLASSIC0 && comp->kind <= COMP_CLASSIC7) {
            values.gametype = GAME_CLASSIC;
            values.classicindex = comp->kind - COMP_CLASSIC0;
        }
        break;
    }
    // A final is level 47 of a bracket, and a classic match counts as one whatever its stage.
    const bool final = (s.stagekind == STAGE_BRACKET && level == 47) ||
                       (comp->kind >= COMP_CLASSIC0 && comp->kind <= COMP_CLASSIC7);
    for (MatchTeamSetup& su : setups)
        su.flags = final ? su.flags | SETUP_FINAL : su.flags & ~SETUP_FINAL;

    if (tournament && groupphase) {
        for (int k = 0; k < 2; k++) {
            const int team = k ? away : home;
            const int at = tourfindteamindex(team);
            setups[k].flags &= ~(SETUP_ELIMINATED | SETUP_SUREOFTOPTWO);
            // The two flags are worked out just for a team with exactly two matches in its tally.
            // Being sure of the top two is tested first, so a set-up cannot carry both flags.
            // Teams outside the human list get 0 from tourgetteamstage and so are not flagged as
            // eliminated.
            if (at >= COMP_ENTRIES || comp->tally[at].matches != 2)
                continue;
            if (tourtestresult(comp, team, 2))
                setups[k].flags |= SETUP_SUREOFTOPTWO;
            else if (tourgetteamstage(comp, team))
                setups[k].flags |= SETUP_ELIMINATED;
        }
    }
    if (!onematch) {
        // The cursor is not moved here, so tourabandonmatch can replace this entry as long as the
        // cursor still stands on it.
        if (comp->saveblock && comp->actioncursor < COMP_SAVERESULTS)
            comp->saveblock->actions[comp->actioncursor] = COMP_ACTION_STORED;
        tourmarkteam(comp, home);
        tourmarkteam(comp, away);
    }
    return 1;
}

// Brings one player's record forward by one match. Returns 1 if the match counted for him and 0 if
// he was banned or sitting out, in which case goals, cards and injury passed in are dropped.
int tourupdateplayerstats(Competition* comp, int player, int team, int stagekind, int row, int phaseflags, int goals,
                          int cautions, int sendoffs, int injured)
{
    PlayerStats st;
    const int at = dbgetplayerstats(&st, player);
    if (st.banned)
        return 0;
    // Both countdowns run at once: a suspension of 2 with an absence of 1 becomes 1 and 0, so the
    // player misses two matches, not three.
    if (st.suspension || st.absence) {
        if (st.suspension)
            st.suspension--;
        if (st.absence)
            st.absence--;
        dbsetplayerstats(&st, player, at);
        return 0;
    }
    // The value is stored as the number of matches to miss, so 0 clears it and a larger number
    // means a longer absence.
    st.absence = uint8_t(injured);
    st.goals = uint16_t(st.goals + goals);
    st.team = uint16_t(team);
    // Points before this match, a sending-off counting two: four cautions and one sending-off make
    // 6.
    int u = st.cautions + 2 * st.sendoffs;
    // Without the cap a player above row 3's top threshold could not cross it again. Capped at 6,
    // one more caution makes 7 and reaches the ban.
    if (comp->kind == COMP_QUALIFYING && (comp->phasekind == 1 || comp->phasekind == 2) && u > 6)
        u = 6;
    // A yellow and a red together weigh 1 + 2 = 3 here, although just the sending-off is added to
    // the record further down.
    const int m = cautions + 2 * sendoffs;
    const int a = u + m;
    const int* t = THRESHOLDS[row >= 0 && row < 4 ? row : 0];
    // A threshold acts once, in the match that crosses it. In row 3, going from 3 to 4 points
    // reaches 4 and costs two matches; at 4 already, it does not act again. The tests run from the
    // highest down, so 3 points plus 3 reach 6 and take the heavier three matches. A threshold of
    // 0 cannot be crossed.
    auto reaches = [&](int threshold) { return u < threshold && threshold <= a; };
    // A sending-off costs one match even when no threshold is reached; a reached suspension
    // threshold replaces this number and does not add to it.
    int s = sendoffs;
    if (m > 0) {
        if (stagekind == STAGE_GROUPS || stagekind == STAGE_BRACKET || stagekind == STAGE_DATEORDER || stagekind == 8) {
            if (reaches(t[0]))
                st.banned = 1;
            else if (reaches(t[1]))
                s = 3;
            else if (reaches(t[2]))
                s = 2;
            else if (reaches(t[3]))
                s = 1;
        } else if (stagekind == STAGE_LEAGUE) {
            // In a league the penalty shrinks as the season goes on. The second threshold costs
            // two matches in the first half and one after it; the third costs three, two or one by
            // thirds. The fourth is not used.
            if (reaches(t[0]))
                st.banned = 1;
            else if (reaches(t[1]))
                s = phaseflags & 1 ? 2 : 1;
            else if (reaches(t[2]))
                s = phaseflags & 4 ? 3 : phaseflags & 8 ? 2 : 1;
        }
    }
    st.suspension = uint8_t(s);
    // A second yellow is told by the sending-off alone.
    if (!(cautions == 1 && sendoffs))
        st.cautions = uint8_t(st.cautions + cautions);
    st.sendoffs = uint8_t(st.sendoffs + sendoffs);
    dbsetplayerstats(&st, player, at);
    return 1;
}

// Works on the current fixture, whose goals must already be set. With randomevents 0 no goals or
// cards are given, but the players still go through the update, so suspensions and absences run
// down.
void tourrecordstats(Competition* comp, int randomevents)
{
    CompStage& s = comp->stage0;
    CompGroup* g;
    const Fixture* f = tourcurrentfixture(comp, &g);
    if (!f)
        return;
    const int row = onematchkind(s.stagekind) ? 0 : DISCIPLINEROW;
    const int phaseflags = phaseflagsof(s);
    for (int side = 0; side < 2; side++) {
        const int teamid = side ? f->awayteam : f->hometeam;
        const int goals = side ? f->awaygoals : f->homegoals;
        TeamInfo t;
        SquadRecord squad{};
        // A team that cannot be read gets no players and no candidates, yet the draws below still
        // take place.
        if (!dbgetteam(&t, teamid) || !dbbuildmatchsquad(&squad, teamid, 0, 0))
            t.squadcount = 0;
        int candidates[DB_SQUADPLACES];
        int n = 0;
        for (int p = CANDIDATEFIRST; p < DB_SQUADPLACES && t.squadcount; p++)
            if (squad.places[p].player)
                candidates[n++] = squad.places[p].player;
        int booked = 0, injured[2] = {0, 0};
        int scorers[256];
        int scorercount = 0;
        int positionvalue[PREPARE_TEAMPLAYERS];
        if (randomevents) {
            // The order of draws is part of the saved history: the booking, one scorer per goal,
            // two injury rolls and then the position values. Moving, adding or leaving out a draw
            // would change what a rebuild from the same seed produces afterwards.
            booked = pick(comp, candidates, n);
            for (int k = 0; k < goals; k++)
                scorers[scorercount++] = pick(comp, candidates, n);
            // An injury roll under RARE costs a second draw for the player; a roll above it does
            // not.
            for (int& who : injured)
                if (tourrandom(comp) < RARE)
                    who = pick(comp, candidates, n);
            for (int& v : positionvalue)
                v = tourrandom(comp);
        }
        // Tested after the draws, so a skipped team still uses up its share of the random
        // sequence. The marked teams are the ones whose statistics tourpackstate puts in the save
        // block.
        const bool skip = comp->replaying && tourteammarked(comp, teamid);
        for (int j = 0; j < t.squadcount && j < PREPARE_TEAMPLAYERS && !skip; j++) {
            const int id = t.squad[j];
            int scored = 0, cautions = 0, sendoffs = 0;
            for (int k = 0; k < scorercount; k++)
                scored += scorers[k] == id;
            // The value at the booked player's own place decides the card: about one booking in
            // twenty becomes a sending-off.
            if (randomevents && id == booked) {
                if (positionvalue[j] < RARE)
                    sendoffs = 1;
                else
                    cautions = 1;
            }
            const int hurt = randomevents && (id == injured[0] || id == injured[1]) ? 1 : 0;
            tourupdateplayerstats(comp, id, teamid, s.stagekind, row, phaseflags, scored, cautions, sendoffs, hurt);
        }
    }
}

// results[side][k] must be in the order of setups[side].players from the last preparation. Team
// members outside the match squad are updated with zeros, so that their suspensions run down too.
void tourapplyresult(Competition* comp, const TourPlayerResult results[2][20])
{
    if (comp->abandoned || comp->kind == COMP_FRIENDLY || comp->kind == COMP_PRACTICE || comp->kind == COMP_SHOOTOUT)
        return;
    const int phaseflags = phaseflagsof(comp->stage0);
    for (int side = 0; side < 2; side++) {
        const MatchTeamSetup& su = setups[side];
        if (!su.team)
            continue;
        const TeamInfo& t = *su.team;
        for (int j = 0; j < t.squadcount && j < PREPARE_TEAMPLAYERS; j++) {
            const int id = t.squad[j];
            int goals = 0, cautions = 0, sendoffs = 0, injured = 0;
            for (uint32_t k = 0; k < su.squadplayers && k < uint32_t(SETUPPLAYERS); k++)
                if (su.players[k] && su.players[k]->id == id) {
                    const TourPlayerResult& r = results[side][k];
                    goals = r.goals;
                    cautions = ((r.flags & RESULT_CAUTION1) != 0) + ((r.flags & RESULT_CAUTION2) != 0);
                    sendoffs = (r.flags & RESULT_SENTOFF) != 0;
                    // Passes the masked bits on as they are, not 0 or 1, and their value becomes
                    // the number of matches missed.
                    injured = r.flags & RESULT_INJURED;
                    break;
                }
            tourupdateplayerstats(comp, id, t.id, preparedkind, int(su.disciplinerow), phaseflags, goals, cautions,
                                  sendoffs, injured);
        }
    }
}

// Appends to the save block's results; 0 means there is no block or it is full. Goals are kept in
// one byte each.
int tourrecordresult(Competition* comp, int homegoals, int awaygoals)
{
    CompSaveBlock* b = comp->saveblock;
    if (!b || b->resultcount >= COMP_SAVERESULTS)
        return 0;
    b->results[b->resultcount][0] = uint8_t(homegoals);
    b->results[b->resultcount][1] = uint8_t(awaygoals);
    b->resultcount++;
    return 1;
}

void tourabandonmatch(Competition* comp)
{
    comp->abandoned = 1;
    if (comp->saveblock && comp->actioncursor < COMP_SAVERESULTS)
        comp->saveblock->actions[comp->actioncursor] = COMP_ACTION_MATCH;
}

// The marks must be complete before the team list is built, and the statistics follow from that
// list. A return of 0 with a block present means no statistics were written; the draw data and
// human flags are updated all the same.
int tourpackstate(Competition* comp)
{
    CompSaveBlock* b = comp->saveblock;
    if (!b)
        return 0;
    tourpackdraw(comp, b);
    const uint16_t* ids;
    const int n = tourteamlist(&ids);
    // In these kinds the whole team list is packed. In the others just the teams marked earlier
    // are, such as those tourpreparematch marked.
    if (comp->kind == COMP_QUALIFYING || comp->kind == COMP_TOURNAMENT || comp->kind == COMP_KNOCKOUT)
        for (int i = 0; i < n; i++)
            tourmarkteam(comp, ids[i]);
    // The statistics block is written for the team work list: lend it the
    // marked teams and give the front end its list back afterwards.
    DbList* work = dblist(DB_TEAMWORK);
    const int kept = work->length;
    std::vector<uint16_t> saved(size_t(kept > 0 ? kept : 0));
    if (kept > 0)
        std::memcpy(saved.data(), work->elements, size_t(kept) * sizeof(uint16_t));
    dbclearlist(work);
    for (int i = 0; i < n; i++)
        if (tourteammarked(comp, ids[i]))
            dbaddlistid(work, ids[i]);
    std::memset(b->stats, 0, sizeof b->stats);
    const int written = dbwritestats(b->stats, int(COMP_STATSCAPACITY));
    dbclearlist(work);
    for (int i = 0; i < kept; i++)
        dbaddlistid(work, saved[size_t(i)]);
    const CompStage& s = comp->stage0;
    // Replaces the row of the current phase alone, so the flags of earlier phases survive from
    // earlier calls.
    if (s.phasecounter < COMP_PHASES)
        for (int i = 0; i < COMP_FIXTURES; i++)
            b->humanflags[s.phasecounter][i] = s.fixtures[i].human;
    return written > 0;
}

// Writes the numbers in little-endian order, so a record does not depend on the machine's byte
// order. The buffer must hold COMP_SETUPRECORD bytes.
int tourstoresetup(const MatchTeamSetup* setup, uint8_t* out, uint32_t size)
{
    if (!setup || !out || size < COMP_SETUPRECORD)
        return 0;
    // Team, squad and the 40 player and statistics pointers stay 0 in a file.
    std::memset(out, 0, COMP_SETUPNUMBERS);
    const uint8_t* numbers = reinterpret_cast<const uint8_t*>(setup) + offsetof(MatchTeamSetup, points);
    for (int i = 0; i < SETUPNUMBERS; i++) {
        uint32_t v;
        std::memcpy(&v, numbers + 4 * i, 4);
        writele32(out + COMP_SETUPNUMBERS + 4 * i, v);
    }
    return 1;
}

// Restores the numbers alone and leaves the team, squad and player pointers as they were, so those
// have to come from a separate fill.
int tourloadsetupnumbers(MatchTeamSetup* setup, const uint8_t* in, uint32_t size)
{
    if (!setup || !in || size < COMP_SETUPRECORD)
        return 0;
    uint8_t* numbers = reinterpret_cast<uint8_t*>(setup) + offsetof(MatchTeamSetup, points);
    for (int i = 0; i < SETUPNUMBERS; i++) {
        const uint32_t v = readle32(in + COMP_SETUPNUMBERS + 4 * i);
        std::memcpy(numbers + 4 * i, &v, 4);
    }
    return 1;
}

// Hands out the live buffers, not a copy: writing to them changes what the set-ups point to.
void* tourmatchsides(size_t* size)
{
    *size = sizeof sides;
    return sides;
}
