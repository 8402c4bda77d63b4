// The penalty shoot-out: kicking orders, the kicks and their decision, and
// the referee's calls of a shoot-out period.
#include "match/shootout.h"
#include "match/ball.h"
#include "match/eventbus.h"
#include "match/matchservices.h"
#include "match/matchsnapshot.h"
#include "match/matchstate.h"
#include "match/matchstats.h"
#include "match/referee.h"
#include "match/restarts.h"
#include "match/scenes.h"
#include "match/squad.h"
#include "match/teamsearch.h"

namespace {

constexpr int32_t NOKICKER = 255;
constexpr int32_t SCENE_SHOOTOUTSTART = 176;
constexpr int32_t FORMATION_SHOOTOUT = 6;   // the keeper's place on his line
constexpr int32_t EVENT_KICKMISSED = 41;

// The kicking orders live with the shoot-out, from its start to the match's end.
struct Orders {
    int32_t kickorder[2][SHOOTOUT_ORDER];
    int32_t length[2];
    // A kick is under way: the ball was put in play and its outcome is not
    // recorded yet. Until the next sequence sets its restart, play still
    // reads as in play, and a second stoppage of the same kick (the keeper's
    // catch carried over the line, say) would charge the other team with a
    // kick it never took.
    bool kicklive;
};
Orders O = {};
MATCH_SNAPSHOT_STATE(O);

ShootoutRecord& rec()
{
    return matchstate.shootout;
}

int shootoutkickteam()
{
    return rec().shootoutflags & SHOOTOUT_KICKTEAM;
}

// The player at an index of the team's on-pitch list, or none.
PlayerContext* onpitchplayer(int team, int32_t index)
{
    const MatchTeamBlock& b = matchstate.teams[team & 1];
    if (index < 0 || static_cast<uint32_t>(index) >= b.onpitch || index >= TEAMPLAYERS)
        return nullptr;
    return b.players[index];
}

int32_t listindex(int team, const PlayerContext* p)
{
    const MatchTeamBlock& b = matchstate.teams[team & 1];
    for (int32_t i = 0; p && static_cast<uint32_t>(i) < b.onpitch && i < TEAMPLAYERS; i++)
        if (b.players[i] == p)
            return i;
    return -1;
}

// The team's next kicker steps up: his mark is "to kick next" and he is the
// match's selected player.
void nextkicker(int team, int32_t round)
{
    ShootoutRecord& s = rec();
    s.kicker[team] = aishootoutkicker(team, round);
    s.kickresults[team][round % SHOOTOUT_MARKS] = KICKMARK_NEXT;
    matchstate.selectedplayer = onpitchplayer(team, s.kicker[team]);
}

// The deciding kick ends the match. A keeper who saved it lets the ball go
// first: once the ball he carries has crossed his line it no longer reads as
// in his hands, the period end would not take it from him, and he would
// leave the pitch with it.
void decided(int32_t winner)
{
    aireleaseball(aiball.holder);
    aiendmatch(winner);
}

void ballonspot()
{
    aiplacerestartball(RESTART_SHOOTOUT);
    aiplaceball(&aiball.restartspot, 0, 0);
}

void nextkick()
{
    matchstate.restartpending = RESTART_SHOOTOUT;
    ballonspot();
}

void start(int team)
{
    MatchState& m = matchstate;
    ShootoutRecord& s = rec();
    s = ShootoutRecord{};
    aibuildshootoutorder(0);
    aibuildshootoutorder(1);
    s.kicksleft[0] = s.kicksleft[1] = SHOOTOUT_KICKS;
    s.firstteam = team;
    s.shootoutflags = team;
    nextkicker(team, 0);
    m.flags &= ~MATCHFLAG_KICKSCORED;
    m.restartside = m.teams[team].side;
    nextkick();
    m.camerafocus = aiballposition();
    MatchTeamBlock* defending = &m.teams[1 - team];
    if (aiteamhaskeeper(defending))
        resetplayer(aigetteamkeeper(defending), nullptr, FORMATION_SHOOTOUT);
    aiscenerequest(SCENE_SHOOTOUTSTART);
    airaiseevent(1);
    aisetrestart(RESTART_LINEUP, team);
    aiqueuesequence(SEQ_KICKOFF);
    aiqueuesequence(SEQ_RESTART);
}

// A kick that did not score: out of play, over the bar, held or stopped.
void missed()
{
    MatchState& m = matchstate;
    // The scenes feature the team that won the duel: the keeper's.
    if (shootoutkickteam() == 0)
        m.flags |= MATCHFLAG_KICKTEAM;
    else
        m.flags &= ~MATCHFLAG_KICKTEAM;
    const int32_t winner = aishootoutkick(0);
    m.restartteam = shootoutkickteam();
    m.flags &= ~MATCHFLAG_KICKSCORED;
    airaiseevent(EVENT_KICKMISSED);
    if (winner != 2) {
        decided(winner);
        return;
    }
    nextkick();
    aiqueuesequence(SEQ_MISSEDKICK);
    aiqueuesequence(SEQ_RESTART);
}

void scored(int team)
{
    MatchState& m = matchstate;
    if (team == 1)
        m.flags |= MATCHFLAG_KICKTEAM;
    else
        m.flags &= ~MATCHFLAG_KICKTEAM;
    const int32_t winner = aishootoutkick(1);
    m.flags |= MATCHFLAG_KICKSCORED;
    m.restartteam = shootoutkickteam();
    // The goal sequence plays the kick's scene, not an open-play goal's.
    aireferee.penaltygoal = 1;
    if (winner != 2) {
        airaiseevent(2);
        decided(winner);
        return;
    }
    if (m.gametype != GAMETYPE_PRACTICE)
        aiservices->cmtsaygoal(aigetteamkeeper(&m.teams[1 - shootoutkickteam()]), m.scorer);
    nextkick();
    aiqueuesequence(SEQ_GOAL);
    aiqueuesequence(SEQ_RESTART);
}

void shootoutinplay(int team)
{
    MatchState& m = matchstate;
    aireferee.seqticks = 0;
    m.flags &= ~MATCHFLAG_DISTANCERULE;
    m.endflags &= static_cast<uint8_t>(~(ENDFLAG_STOPPED | ENDFLAG_KICKOFF));
    aiball.flags &= static_cast<uint8_t>(~BALL_OUTOFPLAY);
    m.camerafocus = aiballposition();
    aisetrestart(RESTART_INPLAY, team);
    airaiseevent(0);
    aiqueuesequence(SEQ_BALLSTOP);
}

// A match abandoned at the shoot-out's start (too few players) still ends
// as a period does: the whistle, then the period end.
void periodend()
{
    MatchState& m = matchstate;
    m.endflags |= ENDFLAG_STOPPED;
    m.flags |= MATCHFLAG_HOLDPLAY;
    m.restartpending = RESTART_DEADBALL;
    aisetteamconstraint(0, 0);
    aisetteamconstraint(1, 0);
    if (m.whistle == 1 || m.whistle == 2)
        aiqueuesequence(m.whistle);
    aiqueuesequence(SEQ_PERIODEND);
}

} // namespace

void aiclearshootout()
{
    matchstate.shootout = ShootoutRecord{};
    O = Orders{};
}

int32_t aibuildshootoutorder(int team)
{
    team &= 1;
    MatchTeamBlock& b = matchstate.teams[team];
    const int32_t n = static_cast<int32_t>(b.onpitch < TEAMPLAYERS ? b.onpitch : TEAMPLAYERS);
    int32_t* order = O.kickorder[team];
    bool taken[TEAMPLAYERS] = {};
    int32_t length = 0;
    const auto add = [&](int32_t i) {
        if (i >= 0 && i < n && !taken[i] && b.players[i]) {
            taken[i] = true;
            order[length++] = i;
        }
    };
    // A player named twice among the takers still kicks once in his turn.
    for (int e = TAKER_SHOOTOUT; e < TAKER_SHOOTOUT + SHOOTOUT_KICKS; e++)
        if (b.squad.roles[e] != TAKER_NONE)
            add(listindex(team, aifindsquadplayer(team, b.squad.roles[e])));
    const int32_t keeper = listindex(team, aigetteamkeeper(&b));
    for (int32_t i = 0; i < n; i++)
        if (i != keeper)
            add(i);
    add(keeper);
    for (int32_t i = length; i < SHOOTOUT_ORDER; i++)
        order[i] = NOKICKER;
    O.length[team] = length;
    return length;
}

int32_t aishootoutkicker(int team, int32_t n)
{
    team &= 1;
    const int32_t length = O.length[team];
    if (length <= 0 || n < 0)
        return NOKICKER;
    return O.kickorder[team][n % length];
}

int32_t aishootoutkick(int scored)
{
    MatchState& m = matchstate;
    ShootoutRecord& s = rec();
    int32_t* goals = s.shootoutgoals;
    int32_t* left = s.kicksleft;
    if (s.shootoutflags & SHOOTOUT_DECIDED)
        return goals[0] > goals[1] ? 0 : 1;

    const int t = shootoutkickteam(), o = 1 - t;
    left[t]--;
    PlayerContext* p = onpitchplayer(t, s.kicker[t]);
    airecordgoal(t, p ? p->index : -1, 0, scored ? 0 : 1, s.kickround);
    if (scored)
        goals[t]++;
    const int32_t slot = s.kickround % SHOOTOUT_MARKS;
    s.kickresults[t][slot] = scored ? KICKMARK_SCORED : KICKMARK_MISSED;
    s.kicknames[t][slot] = p && p->info ? p->info->name : nullptr;

    int32_t winner = 2;
    if (goals[o] + left[o] < goals[t])
        winner = t;
    else if (goals[t] + left[t] < goals[o])
        winner = o;
    if (winner != 2) {
        s.shootoutflags = (s.shootoutflags | SHOOTOUT_DECIDED) & ~(SHOOTOUT_WINSIFSCORED | SHOOTOUT_LOSESIFMISSED);
        m.score[winner]++;
        return winner;
    }

    // Level after the kicks each team had: sudden death, a kick each.
    if (left[0] == 0 && left[1] == 0)
        left[0] = left[1] = 1;
    s.shootoutflags = (s.shootoutflags & ~SHOOTOUT_KICKTEAM) | o;
    if (o == s.firstteam) {
        s.kickround++;
        if (s.kickround % SHOOTOUT_MARKS == 0)
            for (int team = 0; team < 2; team++)
                for (int k = 0; k < SHOOTOUT_MARKS; k++) {
                    s.kickresults[team][k] = KICKMARK_EMPTY;
                    s.kicknames[team][k] = nullptr;
                }
    }
    nextkicker(o, s.kickround);
    s.shootoutflags &= ~(SHOOTOUT_WINSIFSCORED | SHOOTOUT_LOSESIFMISSED);
    if (goals[t] + left[t] < goals[o] + 1)
        s.shootoutflags |= SHOOTOUT_WINSIFSCORED;
    if (goals[o] + left[o] - 1 < goals[t])
        s.shootoutflags |= SHOOTOUT_LOSESIFMISSED;
    return 2;
}

void airefereecallshootout(int32_t code, int32_t team)
{
    // A foul in a shoot-out goes unpunished and leaves the sequences alone,
    // as does the end of a kick already recorded.
    const bool kickend = code == REFCALL_GOAL || (code >= REFCALL_THROWIN && code <= REFCALL_KEEPERBALL);
    if (code == REFCALL_FOUL || (kickend && !O.kicklive))
        return;
    O.kicklive = code == REFCALL_INPLAY;
    MatchState& m = matchstate;
    aiclearsequences();
    m.restartteam = team;
    int runnow = 0;
    switch (code) {
    case REFCALL_PERIODSTART:
        start(team & 1);
        break;
    case REFCALL_THROWIN:
    case REFCALL_CORNER:
    case REFCALL_GOALKICK:
    case REFCALL_KEEPERBALL:
        missed();
        break;
    case REFCALL_GOAL:
        scored(team & 1);
        break;
    case REFCALL_INPLAY:
        shootoutinplay(team);
        break;
    case REFCALL_PERIODEND:
        periodend();
        runnow = 1;
        break;
    default:
        break;
    }
    ainextsequence(runnow);
}

int aishootoutteam()
{
    return shootoutkickteam();
}

uint32_t aishootoutgoals(int team)
{
    const int32_t g = rec().shootoutgoals[team & 1];
    return g > 0 ? static_cast<uint32_t>(g) : 0;
}

PlayerContext* aishootoutplayer(int team)
{
    if (O.length[team & 1] == 0)
        return nullptr;   // no shoot-out has started
    return onpitchplayer(team, rec().kicker[team & 1]);
}
