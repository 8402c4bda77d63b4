// The in-match pop-up queue and the reactions that fill it.
#include "present/igpopups.h"

#include <cstdio>
#include <cstring>

#include "audio/commentary.h"
#include "db/competition.h"
#include "db/database.h"
#include "lib/core/maths.h"
#include "lib/core/memory.h"
#include "match/eventbus.h"
#include "match/matchstate.h"
#include "match/restarts.h"
#include "match/rules.h"
#include "match/teamsearch.h"
#include "present/figures.h"
#include "match/scenes.h"

namespace {

// Turns match events into pop-up records held in a fixed queue, oldest first. iginitpopups
// registers igonmatchevent for the ids below; its switch picks a reaction, which fills a
// PopupRecord from the match state and appends it through igaddpopup. A reader takes the head with
// ignextpopup and removes it with igdroppopup. Queue, odds and timers share the static pp, so
// iginitpopups has to run before a record can be queued. Event 4 is not listed because iginit
// registers it separately for igonplayerlost. A new case in the switch needs its id here too.
constexpr int REACTIONS[] = {1, 10, 35, 2, 6, 8, 27, 13, 14, 17, 18, 9, 20, 41};

struct PopupState {
    PopupRecord* queue;
    int32_t count;
    void (*hook)(int32_t controller);
    int32_t chancea, chanceb;     // percent: not in play, in play
    uint32_t statsinterval, backoffinterval;
    // Both hold matchticks values. Before statsallowed onstatistics queues nothing; a nonzero
    // backoff marks a statistic that lost its chance draw, which onstoppage may make up for.
    uint32_t statsallowed, backoff;
    uint8_t flags;                // bit 0 alternates kind 9, bit 1 set by event 10
};
PopupState pp;

MatchState& ms()
{
    return matchstate;
}

// Draws 0 to 99 and passes when the draw is under the limit, so 100 always passes and 0 never
// does.
bool chance()
{
    const int32_t limit = ms().restartkind == RESTART_INPLAY ? pp.chanceb : pp.chancea;
    return int32_t(librandom() % 100) < limit;
}

uint32_t popupnow()
{
    return ms().matchticks;
}

int32_t currenttime()
{
    return int32_t(igmatchseconds(ms().elapsedbefore + ms().elapsed));
}

bool inshootout()
{
    return ms().periodkind == PERIOD_SHOOTOUT;
}

PopupRecord blank(int32_t kind)
{
    PopupRecord r;
    std::memset(&r, 0, sizeof r);
    r.kind = kind;
    return r;
}

void queuekind(int32_t kind)
{
    const PopupRecord r = blank(kind);
    igaddpopup(&r);
}

// The surname of a "L. Name" database name: what follows the last space.
const char* surnameof(const char* name)
{
    const char* s = std::strrchr(name, ' ');
    return s ? s + 1 : name;
}

// A missing player or team counts as team 0, so a caller that must tell them apart tests the
// pointer first. The mask keeps the result usable as an index into two-team arrays.
int teamof(const PlayerContext* p)
{
    return p && p->team ? (p->team->teamindex & 1) : 0;
}

const PlayerStats* statsof(const PlayerContext* p)
{
    if (!p || !p->matchrec)
        return nullptr;
    const uint32_t s = p->matchrec->squadindex;
    return s < MATCHSQUAD ? ms().teamsetup[teamof(p)].stats[s] : nullptr;
}

// The player whose squad index a log entry names.
PlayerContext* playerbysquad(int team, uint32_t squadindex)
{
    for (PlayerContext& p : ms().players)
        if (p.team && (p.team->teamindex & 1) == team && p.matchrec && p.matchrec->squadindex == squadindex)
            return &p;
    return nullptr;
}

// The first test that holds wins, so the order is the priority. r must already have gone through
// igfillplayer, as goals and totalgoals are read from it. Outside a friendly, a player's third
// goal of the match that is also his tenth overall gives 2, not 3.
int32_t goalsubkind(const GoalLogEntry& g, const PlayerContext* scorer, const PopupRecord& r)
{
    const MatchState& m = ms();
    if (g.flags & GOALLOG_OWNGOAL)
        return 1;
    if (inshootout() && (m.endflags & ENDFLAG_OVER) && teamof(scorer) == m.winner)
        return 6;
    // Scores level past nine tenths of the period: with a periodlength of 1000, elapsed has to be
    // 901 or more.
    if (m.score[0] == m.score[1] && m.elapsed > m.periodlength * 90 / 100)
        return 4;
    if (m.gametype != GAMETYPE_FRIENDLY && r.totalgoals > 0 && r.totalgoals % 5 == 0)
        return 2;
    if (r.goals == 3)
        return 3;
    return 0;
}

void queuegoal(int32_t forcedsubkind)
{
    const MatchState& m = ms();
    if (m.goalcount == 0 || m.goalcount > GOALLOGSIZE)
        return;
    const GoalLogEntry& g = m.goallog[m.goalcount - 1];
    // Without a live scorer pointer the newest log entry names him by squad index. playerbysquad
    // compares the team with 0 or 1, so GOALLOG_TEAM has to be the lowest bit.
    PlayerContext* scorer = m.scorer ? m.scorer : playerbysquad(g.flags & GOALLOG_TEAM, g.squadindex);
    PopupRecord r = blank(POPUP_GOAL);
    igfillplayer(&r, scorer);
    // A negative log time counts as 0, because in the unsigned sum it would wrap or land before
    // elapsedbefore.
    r.time = int32_t(igmatchseconds(m.elapsedbefore + uint32_t(g.time > 0 ? g.time : 0)));
    r.subkind = forcedsubkind >= 0 ? forcedsubkind : goalsubkind(g, scorer, r);
    igaddpopup(&r);
}

void queueplayer(int32_t kind, const PlayerContext* player, int32_t extra)
{
    if (!player)
        return;
    PopupRecord r = blank(kind);
    igfillplayer(&r, player);
    r.time = currenttime();
    r.extra = extra;
    igaddpopup(&r);
}

// The keeper of the team that won without conceding.
void queuecleansheet()
{
    const MatchState& m = ms();
    int team;
    // A 2-0 picks team 0 and a 0-1 team 1; 0-0 and 2-1 queue nothing.
    if (m.score[0] > 0 && m.score[1] == 0)
        team = 0;
    else if (m.score[1] > 0 && m.score[0] == 0)
        team = 1;
    else
        return;
    PlayerContext* keeper = aigetteamkeeper(&matchstate.teams[team]);
    if (keeper)
        queueplayer(POPUP_CLEANSHEET, keeper, 0);
}

void copytext(char* out, size_t size, const char* text)
{
    std::snprintf(out, size, "%s", text ? text : "");
}

const char* setupteamname(int team)
{
    const TeamInfo* t = ms().teamsetup[team].team;
    return t ? t->fullname : "";
}

void queuetopscorer()
{
    const MatchState& m = ms();
    const TourMatchValues* v = tourgetmatchvalues();
    int32_t best = v ? v->scorergoals : 0;
    const PlayerContext* found = nullptr;
    PopupRecord probe = blank(POPUP_TOPSCORER);
    for (const PlayerContext& p : m.players) {
        if (!p.matchrec || !p.team)
            continue;
        igfillplayer(&probe, &p);
        // The tournament's leading tally is the mark to reach, and equalling it is enough. With a
        // mark of 6, two players on 6 leave the later one in the array as found.
        if (probe.totalgoals >= best) {
            best = probe.totalgoals;
            found = &p;
        }
    }
    PopupRecord r = blank(POPUP_TOPSCORER);
    if (found) {
        igfillplayer(&r, found);
        const int team = teamof(found);
        copytext(r.teamname, sizeof r.teamname, setupteamname(team));
        // igfillplayer left 0 or 1 in this field; this kind carries the database number instead.
        r.team = m.teamsetup[team].team ? m.teamsetup[team].team->id : 0;
        r.goals = r.totalgoals = best;
    } else if (v) {
        copytext(r.name, sizeof r.name, v->scorername);
        copytext(r.teamname, sizeof r.teamname, v->scorerteamname);
        r.team = v->scorerteam;
        r.goals = r.totalgoals = v->scorergoals;
    }
    r.kind = POPUP_TOPSCORER;
    igaddpopup(&r);
}

void queuefairplay()
{
    const MatchState& m = ms();
    const TourMatchValues* v = tourgetmatchvalues();
    // Fewer points are better, so without tournament values the mark starts at the largest int and
    // the first team takes it.
    int32_t bestpoints = v ? v->fairplaypoints : 0x7FFFFFFF;
    int32_t besttie = v ? v->fairplaymatches : 0;
    int found = -1;
    int32_t foundpoints = 0;
    for (int t = 0; t < 2; t++) {
        const MatchTeamSetup& s = m.teamsetup[t];
        int32_t points = int32_t(s.disciplinepoints);
        for (const PlayerMatchRecord& p : m.teamrecords[t].players) {
            // A caution adds 1, a cleared one another 1 and a dismissal 3, on top of the points
            // brought into the match. A team on 10 with one player only cautioned and another only
            // sent off comes to 14.
            points += (p.recflags & REC_CAUTIONED) ? 1 : 0;
            points += (p.recflags & REC_CAUTIONCLEARED) ? 1 : 0;
            points += (p.recflags & REC_SENTOFF) ? 3 : 0;
        }
        const int32_t tie = int32_t(s.played);
        // Equal points go to the side with more matches played. If those are equal too the earlier
        // holder stays, so the tournament's leader is not displaced by a team that merely matches
        // it.
        if (points < bestpoints || (points == bestpoints && tie > besttie)) {
            bestpoints = points;
            besttie = tie;
            found = t;
            foundpoints = points;
        }
    }
    PopupRecord r = blank(POPUP_FAIRPLAY);
    if (found >= 0) {
        const MatchTeamSetup& s = m.teamsetup[found];
        copytext(r.teamname, sizeof r.teamname, setupteamname(found));
        r.team = s.team ? s.team->id : 0;
        r.goals = int32_t(s.goalsfor + m.score[found]);
        r.fairplay = foundpoints;
    } else if (v) {
        copytext(r.teamname, sizeof r.teamname, v->fairplayname);
        r.team = v->fairplayteam;
        r.goals = v->fairplaygoals;
        r.fairplay = v->fairplaypoints;
    }
    igaddpopup(&r);
}

void onfulltime()
{
    const MatchState& m = ms();
    if (m.gametype == GAMETYPE_SHOOTOUT)
        return;
    // Pop-ups still waiting are dropped, so the full-time series starts at the head with the whole
    // queue free.
    pp.count = 0;
    // Once event 10 has set this bit it stays until igresetpopups or igclosepopups, and one blank
    // record replaces the whole series.
    if (pp.flags & 2) {
        queuekind(POPUP_BLANK);
        return;
    }
    queuekind(POPUP_SCORE);
    if (!(m.endflags & ENDFLAG_OVER))
        return;
    // The forced 5 bypasses goalsubkind, so the last logged goal is announced again under its own
    // subkind.
    if (m.periodkind == PERIOD_EXTRATIME && m.goalcount > 0)
        queuegoal(5);
    queuecleansheet();
    queueplayer(POPUP_BESTPLAYER, cmtpickbestplayer(), 0);
    if (m.gametype == GAME_FINAL) {
        queuetopscorer();
        queuefairplay();
    }
}

// A successful draw queues the corners and blocks this reaction for statsinterval ticks. A failed
// one starts the backoff instead, during which onstoppage favours the corners.
void onstatistics()
{
    if (inshootout() || igispopupqueued(POPUP_CORNERS) || igispopupqueued(POPUP_CHANGE) ||
        popupnow() < pp.statsallowed)
        return;
    if (chance()) {
        queuekind(POPUP_CORNERS);
        pp.statsallowed = popupnow() + pp.statsinterval;
    } else {
        pp.backoff = popupnow() + pp.backoffinterval;
    }
}

// Chooses one pop-up for a stoppage from the previous restart kind, the backoff and a random
// number. A queued change suppresses it, and kind 0 gives the score unless no time has elapsed in
// the period.
void onstoppage()
{
    const MatchState& m = ms();
    if (igispopupqueued(POPUP_CHANGE) || !chance())
        return;
    const int32_t copy = aipreviousrestartkind();
    if (m.elapsed == 0 && copy == 0)
        return;
    if (copy == 0) {
        queuekind(POPUP_SCORE);
        return;
    }
    if (inshootout())
        return;
    if (pp.backoff && popupnow() >= pp.backoff)
        pp.backoff = 0;
    const uint32_t r = librandom();
    int32_t kind;
    // The toggle sits last in the condition, so it flips only when the restart kind is 2 and no
    // backoff runs. After a reset the first such stoppage shows the shots, the second falls
    // through to possession or score, the third shows shots again.
    if (copy == 2 && !pp.backoff && ((pp.flags ^= 1) & 1)) {
        kind = POPUP_SHOTS;
    } else if (pp.backoff && (r & 3) != 0) {
        kind = POPUP_CORNERS;
        pp.statsallowed = popupnow() + pp.statsinterval;
    } else {
        kind = (r & 1) ? POPUP_POSSESSION : POPUP_SCORE;
    }
    queuekind(kind);
}

}  // namespace

const char* iggetversion()
{
    return "$VAROVER$IGV5-0-16";
}

// The hook stays null during the set-up, so igonplayerlost returns early until everything else is
// ready.
void iginit(int32_t, void (*hook)(int32_t controller))
{
    pp.hook = nullptr;
    iginitpopups();
    aiclearscenes();
    pp.hook = hook;
    aiaddeventhandler(4, igonplayerlost);
}

void iginitpopups()
{
    // An existing queue means the handlers are already registered, so a repeated call neither adds
    // them twice nor clears waiting records.
    if (pp.queue)
        return;
    pp.queue = static_cast<PopupRecord*>(reservememadr("IGPOPUPS", POPUP_SLOTS * int32_t(sizeof(PopupRecord)), 0));
    if (!pp.queue)
        return;
    for (int id : REACTIONS)
        aiaddeventhandler(id, igonmatchevent);
    pp.chancea = pp.chanceb = 100;
    pp.statsinterval = 1200;
    pp.backoffinterval = 480;
    igresetpopups();
}

// Clears records, timers and both flag bits but keeps the chances and intervals, so a value given
// to igsetpopupchances survives.
void igresetpopups()
{
    pp.count = 0;
    pp.statsallowed = pp.backoff = 0;
    pp.flags &= uint8_t(~3u);
}

// Handlers go before the block is freed, so no event can reach a freed queue. Zeroing pp then lets
// a later iginitpopups reserve a new one.
void igclosepopups()
{
    for (int id : REACTIONS)
        aideleventhandler(id, igonmatchevent);
    aideleventhandler(4, igonplayerlost);
    if (pp.queue)
        freemem(pp.queue);
    pp = {};
}

void igsetpopupchances(int32_t a, int32_t b)
{
    pp.chancea = a < 0 ? 0 : a > 100 ? 100 : a;
    pp.chanceb = b < 0 ? 0 : b > 100 ? 100 : b;
}

int igaddpopup(const PopupRecord* record)
{
    if (!pp.queue || !record)
        return -1;
    if (pp.count >= POPUP_SLOTS) {
        // The queue is a fixed block: a record past its end is dropped.
        std::fprintf(stderr, "igaddpopup - QUEUE FULL, KIND %d DROPPED\n", record->kind);
        return -1;
    }
    pp.queue[pp.count++] = *record;
    return 0;
}

void igaddpopupfront(const PopupRecord* record)
{
    if (!pp.queue || !record || pp.count >= POPUP_SLOTS)
        return;
    // The ranges overlap, hence memmove. The count test above leaves one free slot for the last
    // record to move into.
    std::memmove(&pp.queue[1], &pp.queue[0], size_t(pp.count) * sizeof(PopupRecord));
    pp.queue[0] = *record;
    pp.count++;
}

// The pointer goes straight into the queue block. After igdroppopup or igaddpopupfront the same
// address holds a different record, so copy what must outlast those calls.
PopupRecord* ignextpopup()
{
    return pp.queue && pp.count > 0 ? &pp.queue[0] : nullptr;
}

PopupRecord* igsecondpopup()
{
    return pp.queue && pp.count > 1 ? &pp.queue[1] : nullptr;
}

void igdroppopup()
{
    if (!pp.queue || pp.count <= 0)
        return;
    pp.count--;
    std::memmove(&pp.queue[0], &pp.queue[1], size_t(pp.count) * sizeof(PopupRecord));
}

int igispopupqueued(int32_t kind)
{
    for (int32_t i = 0; pp.queue && i < pp.count; i++)
        if (pp.queue[i].kind == kind)
            return 1;
    return 0;
}

int32_t igpopupcount()
{
    return pp.count;
}

void igpossession(int32_t* first, int32_t* second)
{
    uint32_t sum[2];
    for (int t = 0; t < 2; t++) {
        const MatchTeamRecord& r = ms().teamrecords[t];
        sum[t] = r.ownticks + r.middleticks + r.attackticks;
    }
    const uint32_t total = sum[0] + sum[1];
    if (total == 0) {
        *first = *second = 0;
        return;
    }
    // Both shares round down, so rest is 0 or 1 and is handed out to make the sum exactly 100.
    // Sums of 1 and 2 give 33 and 66, and the spare point makes it 34 and 66. The 64-bit product
    // keeps the multiplication from overflowing.
    int32_t a = int32_t(uint64_t(sum[0]) * 100 / total), b = int32_t(uint64_t(sum[1]) * 100 / total);
    const int32_t rest = 100 - a - b;
    if (rest < a)
        a += rest;
    else
        b += rest;
    *first = a;
    *second = b;
}

uint32_t igmatchseconds(uint32_t elapsed)
{
    const MatchState& m = ms();
    // A half length of 0 would divide by zero: no football time then.
    if (m.halflength == 0)
        return 0;
    // Adds the lengths of the periods up to the current one, six at most. Time past that total is
    // held at it, so the displayed clock stops at the period's end.
    uint32_t limit = 0;
    for (uint32_t i = 0; i <= m.periodnumber && i < 6; i++)
        limit += m.periods[i].length;
    const uint32_t t = elapsed < limit ? elapsed : limit;
    // With a halflength of 300, a t of 6000 becomes 900.
    return uint32_t(uint64_t(t) * 45 / m.halflength);
}

// r->kind must be set beforehand, since it decides the name format. A null player leaves the
// record as it was; otherwise team, cards and goals are overwritten, so one record can be refilled
// for several players.
void igfillplayer(PopupRecord* r, const PlayerContext* p)
{
    if (!p)
        return;
    r->team = teamof(p);
    if (p->info) {
        // The extra zeroed byte ends the string even when the database name fills its whole field.
        char name[DB_PLAYERNAME + 1] = {};
        std::memcpy(name, p->info->name, DB_PLAYERNAME);
        if (r->kind == POPUP_CHANGE)
            copytext(r->name, sizeof r->name, surnameof(name));
        else
            std::snprintf(r->name, sizeof r->name, "%c %.17s", name[0], surnameof(name));
    }
    const PlayerMatchRecord* rec = p->matchrec;
    r->dismissals = rec && (rec->recflags & REC_SENTOFF) ? 1 : 0;
    r->cautions = rec && (rec->recflags & REC_CAUTIONED) ? 1 : 0;
    r->goals = rec ? rec->goals : 0;
    r->totalgoals = r->goals;
    const PlayerStats* s = statsof(p);
    if (s && ms().gametype != GAMETYPE_FRIENDLY) {
        r->dismissals += s->sendoffs;
        r->cautions += s->cautions;
    }
    if (s)
        r->totalgoals += s->goals;
}

void igonplayerlost(int)
{
    const PlayerContext* p = aifoul.offender;
    if (!pp.hook || !p || !p->team || !p->matchrec)
        return;
    const MatchTeamBlock* b = p->team;
    // Passes only when humans is greater than onpitch - 2. The unsigned cast turns an onpitch
    // below 2 into a huge value, which fails the test.
    if (!(uint32_t(b->onpitch - 2) < b->humans) || !(p->matchrec->recflags & REC_OUT))
        return;
    // The controller value is the slot that drives him.
    for (int32_t slot = 0; slot < CONTROLLER_SLOTS; slot++) {
        int32_t machine = 0, colour = 0;
        if (getslotplayer(slot, &machine, &colour) == p) {
            pp.hook(slot);
            return;
        }
    }
}

void igonmatchevent(int id)
{
    const MatchState& m = ms();
    if (m.gametype == GAMETYPE_PRACTICE)
        return;
    switch (id) {
    case 1:
        if (m.gametype == GAMETYPE_SHOOTOUT)
            break;
        if (m.periodnumber == 0) {
            if (m.gametype != GAMETYPE_CLASSIC)
                queuekind(POPUP_TEAMSHEET);
            queuekind(POPUP_TITLE);
        } else {
            queuekind(POPUP_SCORE);
        }
        break;
    case 2:
        pp.backoff = 0;
        if (inshootout())
            queuekind(POPUP_SHOOTOUT);
        else
            queuegoal(-1);
        break;
    case 6: {
        if (m.cardcount == 0 || m.cardcount > CARDLOGSIZE)
            break;
        // The newest card supplies time and colour, while the player comes from aifoul, so both
        // must already be up to date when the event arrives.
        const CardLogEntry& c = m.cardlog[m.cardcount - 1];
        const PlayerContext* p = aifoul.offender;
        if (!p)
            break;
        PopupRecord r = blank(POPUP_BOOKING);
        igfillplayer(&r, p);
        r.time = int32_t(igmatchseconds(m.elapsedbefore + uint32_t(c.time > 0 ? c.time : 0)));
        r.subkind = (c.flags & CARDLOG_SENDINGOFF) ? 1 : 0;
        r.extra = p->matchrec ? aisuspensionresult(teamof(p), p->matchrec->squadindex) : 0;
        igaddpopup(&r);
        break;
    }
    case 8:
        queueplayer(POPUP_OFFSIDE, aifoul.offender, 0);
        break;
    case 9:
        onfulltime();
        break;
    case 10:
        pp.flags |= 2;
        break;
    case 13:
    case 14: {
        const PlayerContext* p = aifoul.injured;
        if (!p)
            break;
        PopupRecord r = blank(POPUP_CHANGE);
        igfillplayer(&r, p);
        r.time = currenttime();
        r.subkind = id == 14 ? 1 : 0;
        igaddpopup(&r);
        break;
    }
    case 17:
    case 18:
        onstatistics();
        break;
    case 20:
        onstoppage();
        break;
    case 27:
        queueplayer(POPUP_INJURY, aifoul.victim, 1);
        break;
    case 35:
        if (chance())
            queuekind(POPUP_SCORE);
        break;
    case 41:
        queuekind(POPUP_SHOOTOUT);
        break;
    default:
        break;
    }
}
