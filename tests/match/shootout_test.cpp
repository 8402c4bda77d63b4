// The penalty shoot-out: the kicking orders, the kicks and when they decide
// it, the marks on the board, and the shoot-out period's referee calls from
// the start to the deciding kick. Players are the 22-player fixture (player
// i of a team is squad player i, player 0 the keeper); scenes report none.
#include <gtest/gtest.h>
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>
#include "match/eventbus.h"
#include "match/referee.h"
#include "match/restarts.h"
#include "match/rules.h"
#include "match/shootout.h"
#include "match/squad.h"
#include "teamfixture.h"
#include "match/scenes.h"

using teamfixture::player;

namespace {

std::vector<int> shootoutevents;
void recordevent(int id) { shootoutevents.push_back(id); }

bool shootoutraised(int id)
{
    for (int e : shootoutevents)
        if (e == id)
            return true;
    return false;
}

PlayerInfo infos[2][11];

// A shoot-out period about to start: team 0 at the goal at negative z, both
// teams facing the same goal, no designated takers.
void shootoutsetup()
{
    teamfixture::reset();
    MatchState& m = matchstate;
    aiclearrestart();
    aiclearreferee();
    airefereeinit();
    airesetclock();
    aiinitscenes();
    aiclearshootout();
    m.gametype = GAMETYPE_SHOOTOUT;
    m.periodkind = PERIOD_SHOOTOUT;
    m.restartkind = m.restarttaken = RESTART_SHOOTOUT;
    m.winner = 2;
    m.pitch.defaultvenuepoints = 1;
    aisetpitchsize(2);
    for (int t = 0; t < 2; t++) {
        MatchTeamBlock& b = m.teams[t];
        b.side = 0;
        b.goalkeeper = player(t, 0);
        for (uint16_t& r : b.squad.roles)
            r = TAKER_NONE;
        for (int i = 0; i < 11; i++) {
            PlayerContext* p = player(t, i);
            PlayerMatchRecord& r = m.teamrecords[t].players[i];
            r = PlayerMatchRecord{};
            r.squadindex = static_cast<uint32_t>(i);
            p->matchrec = &r;
            infos[t][i] = PlayerInfo{};
            const std::string name = "Kicker " + std::to_string(t) + "-" + std::to_string(i);
            std::memcpy(infos[t][i].name, name.data(), std::min(name.size(), sizeof infos[t][i].name));
            p->info = &infos[t][i];
            p->state = 0;
            teamfixture::place(p, -1500 + 300 * i, i == 0 ? -2400 : 200 + 150 * i);
        }
    }
    teamfixture::setball(0, 0, 0);
    airefereeperiodstart(PERIOD_SHOOTOUT);
    aiclearevents();
    for (int id = 0; id < MATCHEVENT_COUNT; id++)
        aiaddeventhandler(id, recordevent);
    shootoutevents.clear();
    teamfixture::trace.clear();
}

// One engine update of 2 ticks as the referee sees it; the fixture's keepers
// never hold a ball.
void update()
{
    matchstate.simticks = 2;
    matchstate.stepticks = 2;
    aiscenestep();
    airefereeupdate();
}

// Updates until the period is held or the bound runs out.
void rununtilheld(int bound = 5000)
{
    for (int i = 0; i < bound && !(matchstate.endflags & ENDFLAG_HELD); i++)
        update();
}

std::vector<int32_t> order(int team, int32_t length)
{
    std::vector<int32_t> o;
    for (int32_t n = 0; n < length; n++)
        o.push_back(aishootoutkicker(team, n));
    return o;
}

// The sequences queued behind the running one, in order.
std::vector<int32_t> queued()
{
    std::vector<int32_t> q;
    for (int32_t i = (aireferee.seqhead + 1) % SEQRING; i != aireferee.seqtail; i = (i + 1) % SEQRING)
        q.push_back(aireferee.seqring[i]);
    return q;
}

// Kicks in turn from the first team, '1' scored and '0' missed; returns
// what the last kick returned, with the shoot-out started by team `first`.
int32_t kicks(const std::string& script, int first = 0)
{
    airefereecall(REFCALL_PERIODSTART, first);
    int32_t r = 2;
    for (char c : script)
        r = aishootoutkick(c == '1');
    return r;
}

// The kicking team's ball is put in play: a kick is under way.
void kicktaken()
{
    airefereecall(REFCALL_INPLAY, aishootoutteam());
}

TEST(ShootOut, KickingOrder)
{
    struct Case {
        const char* what;
        uint32_t onpitch;
        std::vector<uint16_t> takers;   // squad indices of the five shoot-out takers
        std::vector<int32_t> order;
    };
    const Case cases[] = {
        {"no takers: outfield in list order, the keeper last", 11, {}, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 0}},
        {"the takers first, in their order", 11, {9, 4, 7}, {9, 4, 7, 1, 2, 3, 5, 6, 8, 10, 0}},
        {"a taker off the pitch is passed over, one named twice kicks once", 11, {3, 15, 3, 8},
         {3, 8, 1, 2, 4, 5, 6, 7, 9, 10, 0}},
        {"a keeper named as a taker kicks in his turn", 11, {0, 2}, {0, 2, 1, 3, 4, 5, 6, 7, 8, 9, 10}},
        {"eight on the pitch", 8, {9, 5}, {5, 1, 2, 3, 4, 6, 7, 0}},
    };
    for (const Case& c : cases) {
        shootoutsetup();
        MatchTeamBlock& b = matchstate.teams[1];
        b.onpitch = c.onpitch;
        for (size_t e = 0; e < c.takers.size(); e++)
            b.squad.roles[TAKER_SHOOTOUT + e] = c.takers[e];
        const int32_t length = aibuildshootoutorder(1);
        EXPECT_EQ(length, int32_t(c.onpitch)) << c.what;
        EXPECT_EQ(order(1, length), c.order) << c.what;
        // Past its end the order starts again: players kick a second time.
        EXPECT_EQ(aishootoutkicker(1, length), c.order[0]) << c.what;
        EXPECT_EQ(aishootoutkicker(1, length + 3), c.order[3]) << c.what;
    }
    shootoutsetup();
    matchstate.teams[0].onpitch = 0;
    EXPECT_EQ(aibuildshootoutorder(0), 0);
    EXPECT_EQ(aishootoutkicker(0, 0), 255);
}

// Each script alternates the teams from team 0; the shoot-out is decided at
// its last kick and not before. `flags` are the next kick's two decision
// bits as they stood before the last kick.
TEST(ShootOut, KicksDecideAsSoonAsOneTeamCannotBeCaught)
{
    struct Case {
        const char* what;
        const char* script;
        int32_t winner;
        int32_t goals0, goals1;
        int32_t flags;
    };
    const Case cases[] = {
        {"3-0 after three kicks each", "101010", 0, 3, 0, SHOOTOUT_LOSESIFMISSED},
        {"a lead that cannot be caught, mid-pair", "1110101", 0, 4, 1, SHOOTOUT_WINSIFSCORED},
        {"the fifth pair's second kick", "1111111101", 1, 4, 5, SHOOTOUT_WINSIFSCORED},
        {"sudden death: a pair each until one scores and the other misses", "11111111111110", 0, 7, 6,
         SHOOTOUT_LOSESIFMISSED},
        {"sudden death won by the second team", "000000000001", 1, 0, 1, SHOOTOUT_WINSIFSCORED},
    };
    for (const Case& c : cases) {
        shootoutsetup();
        const std::string script = c.script;
        ASSERT_EQ(kicks(script.substr(0, script.size() - 1)), 2) << c.what << ": decided too soon";
        const ShootoutRecord& s = matchstate.shootout;
        EXPECT_EQ(s.shootoutflags & (SHOOTOUT_WINSIFSCORED | SHOOTOUT_LOSESIFMISSED), c.flags) << c.what;
        EXPECT_EQ(aishootoutkick(script.back() == '1'), c.winner) << c.what;
        EXPECT_EQ(s.shootoutgoals[0], c.goals0) << c.what;
        EXPECT_EQ(s.shootoutgoals[1], c.goals1) << c.what;
        EXPECT_EQ(s.shootoutflags & (SHOOTOUT_DECIDED | SHOOTOUT_WINSIFSCORED | SHOOTOUT_LOSESIFMISSED),
                  SHOOTOUT_DECIDED)
            << c.what;
        // The winner's match score rises by one, the loser's not at all.
        EXPECT_EQ(matchstate.score[c.winner], 1u) << c.what;
        EXPECT_EQ(matchstate.score[1 - c.winner], 0u) << c.what;
        EXPECT_EQ(matchstate.goalcount, uint32_t(script.size())) << c.what;
        // Once decided, a kick changes nothing.
        const ShootoutRecord before = s;
        EXPECT_EQ(aishootoutkick(1), c.winner) << c.what;
        EXPECT_EQ(s.shootoutgoals[0], before.shootoutgoals[0]) << c.what;
        EXPECT_EQ(s.kicksleft[0], before.kicksleft[0]) << c.what;
        EXPECT_EQ(matchstate.score[c.winner], 1u) << c.what;
        EXPECT_EQ(matchstate.goalcount, uint32_t(script.size())) << c.what;
    }
}

// The board shows the last five kicks of each team with their takers; each
// kick is logged as a shoot-out kick at its round, a miss marked.
TEST(ShootOut, MarksNamesAndTheGoalLog)
{
    shootoutsetup();
    EXPECT_EQ(kicks("110", 1), 2);
    const ShootoutRecord& s = matchstate.shootout;
    EXPECT_EQ(s.firstteam, 1);
    EXPECT_EQ(s.kickresults[1][0], KICKMARK_SCORED);
    EXPECT_EQ(s.kickresults[0][0], KICKMARK_SCORED);
    EXPECT_EQ(s.kickresults[1][1], KICKMARK_MISSED);
    EXPECT_EQ(s.kickresults[0][1], KICKMARK_NEXT);   // team 0's second kicker steps up
    EXPECT_EQ(s.kickround, 1);
    EXPECT_EQ(s.kicker[0], 2);
    EXPECT_EQ(matchstate.selectedplayer, player(0, 2));
    EXPECT_EQ(s.kicknames[1][1], infos[1][2].name);
    EXPECT_EQ(s.kicknames[0][0], infos[0][1].name);
    ASSERT_EQ(matchstate.goalcount, 3u);
    const GoalLogEntry& miss = matchstate.goallog[2];
    EXPECT_EQ(miss.flags, GOALLOG_TEAM | GOALLOG_SHOOTOUT | GOALLOG_FLAG);
    EXPECT_EQ(miss.squadindex, 2);
    EXPECT_EQ(miss.time, 1);
    EXPECT_EQ(matchstate.goallog[1].flags, GOALLOG_SHOOTOUT);
    // No goal of the shoot-out counts in the match score.
    EXPECT_EQ(matchstate.score[0] + matchstate.score[1], 0u);

    // Five pairs in, level: the board is wiped for sudden death.
    EXPECT_EQ(kicks("1101111110"), 2);
    EXPECT_EQ(s.kickround, 5);
    EXPECT_EQ(s.kicksleft[0], 1);
    EXPECT_EQ(s.kicksleft[1], 1);
    for (int t = 0; t < 2; t++)
        for (int k = 0; k < SHOOTOUT_MARKS; k++) {
            EXPECT_EQ(s.kickresults[t][k], t == 0 && k == 0 ? KICKMARK_NEXT : KICKMARK_EMPTY) << t << " " << k;
            EXPECT_EQ(s.kicknames[t][k], nullptr) << t << " " << k;
        }
}

// With eight on the pitch the ninth round's taker is the first one again.
TEST(ShootOut, FewerThanElevenKickAgainInTurn)
{
    shootoutsetup();
    matchstate.teams[0].onpitch = matchstate.teams[1].onpitch = 8;
    EXPECT_EQ(kicks(std::string(16, '1')), 2);
    const ShootoutRecord& s = matchstate.shootout;
    EXPECT_EQ(s.kickround, 8);
    EXPECT_EQ(s.kicker[0], aishootoutkicker(0, 0));
    EXPECT_EQ(s.kicker[0], 1);
    EXPECT_EQ(aishootoutplayer(0), player(0, 1));
}

TEST(ShootOut, PeriodStartSetsUpTheFirstKick)
{
    shootoutsetup();
    airefereecall(REFCALL_PERIODSTART, 1);
    const MatchState& m = matchstate;
    const ShootoutRecord& s = m.shootout;
    EXPECT_EQ(s.kicksleft[0], 5);
    EXPECT_EQ(s.kicksleft[1], 5);
    EXPECT_EQ(aishootoutteam(), 1);
    EXPECT_EQ(s.kicker[1], 1);
    EXPECT_EQ(s.kickresults[1][0], KICKMARK_NEXT);
    EXPECT_EQ(m.selectedplayer, player(1, 1));
    EXPECT_EQ(m.restartpending, RESTART_SHOOTOUT);
    EXPECT_EQ(m.restartkind, RESTART_LINEUP);
    EXPECT_EQ(m.restartteam, 1);
    EXPECT_EQ(aiball.position.z, m.pitch.penaltyspots[0].z);
    EXPECT_EQ(aiball.speed, 0);
    EXPECT_EQ(aiscenecode(), 176);
    EXPECT_TRUE(shootoutraised(1));
    EXPECT_EQ(aireferee.seqnumber, SEQ_KICKOFF);
    EXPECT_EQ(queued(), std::vector<int32_t>{SEQ_RESTART});
    // The lines-up and the walk to the spot: the kicker gets his role.
    for (int i = 0; i < 5000 && aireferee.seqnumber != SEQ_NONE; i++)
        update();
    EXPECT_EQ(m.restartkind, RESTART_SHOOTOUT);
    EXPECT_EQ(player(1, 1)->state, STATE_SHOOTOUTKICKER);
    EXPECT_EQ(player(0, 0)->state, STATE_KEEPERPENALTY);
}

// Held by the keeper (call 4), over the bar (3), wide (2) and stopped on
// the pitch (1): each is a miss, and the other team kicks next.
TEST(ShootOut, EveryKickThatDoesNotScoreIsAMiss)
{
    for (int32_t code : {REFCALL_THROWIN, REFCALL_CORNER, REFCALL_GOALKICK, REFCALL_KEEPERBALL}) {
        shootoutsetup();
        kicks("");
        kicktaken();
        shootoutevents.clear();
        airefereecall(code, 1);
        const MatchState& m = matchstate;
        const ShootoutRecord& s = m.shootout;
        EXPECT_EQ(s.kickresults[0][0], KICKMARK_MISSED) << code;
        EXPECT_EQ(s.kicksleft[0], 4) << code;
        EXPECT_EQ(s.shootoutgoals[0], 0) << code;
        EXPECT_EQ(aishootoutteam(), 1) << code;
        EXPECT_EQ(m.restartteam, 1) << code;
        EXPECT_EQ(m.restartpending, RESTART_SHOOTOUT) << code;
        // The scenes feature the keeper's team.
        EXPECT_EQ(m.flags & (MATCHFLAG_KICKSCORED | MATCHFLAG_KICKTEAM), MATCHFLAG_KICKTEAM) << code;
        EXPECT_TRUE(shootoutraised(41)) << code;
        EXPECT_EQ(aireferee.seqnumber, SEQ_MISSEDKICK) << code;
        EXPECT_EQ(queued(), std::vector<int32_t>{SEQ_RESTART}) << code;
        // Play still reads as in play until the sequence runs: a second
        // stoppage of the same kick (the catch carried over the line) is
        // not charged to the other team, nor does it cancel the sequences.
        airefereecall(REFCALL_GOALKICK, 1);
        airefereecall(REFCALL_GOAL, 1);
        EXPECT_EQ(s.kicksleft[1], 5) << code;
        EXPECT_EQ(s.shootoutgoals[1], 0) << code;
        EXPECT_EQ(m.goalcount, 1u) << code;
        EXPECT_EQ(aireferee.seqnumber, SEQ_MISSEDKICK) << code;
        EXPECT_EQ(queued(), std::vector<int32_t>{SEQ_RESTART}) << code;
    }
}

// After the kick the referee waits for the ball to stop: at once when it
// lies still, after 360 ticks when it keeps rolling.
TEST(ShootOut, ABallThatStopsOnThePitchIsAMiss)
{
    for (int32_t speed : {0, FX_ONE}) {
        shootoutsetup();
        kicks("");
        airefereecall(REFCALL_INPLAY, 0);
        EXPECT_EQ(matchstate.restartkind, RESTART_INPLAY);
        EXPECT_EQ(aireferee.seqnumber, SEQ_BALLSTOP);
        aiball.speed = speed;
        int updates = 0;
        while (updates < 400 && matchstate.shootout.kicksleft[0] == 5) {
            update();
            updates++;
        }
        EXPECT_EQ(matchstate.shootout.kickresults[0][0], KICKMARK_MISSED) << speed;
        EXPECT_EQ(updates, speed == 0 ? 1 : 180) << speed;
    }
}

TEST(ShootOut, GoalCountsForTheKickingTeam)
{
    shootoutsetup();
    kicks("0", 1);
    kicktaken();
    shootoutevents.clear();
    matchstate.scorer = player(0, 1);
    airefereecall(REFCALL_GOAL, 0);
    const MatchState& m = matchstate;
    EXPECT_EQ(m.shootout.shootoutgoals[0], 1);
    EXPECT_EQ(m.shootout.kickresults[0][0], KICKMARK_SCORED);
    EXPECT_EQ(m.flags & (MATCHFLAG_KICKSCORED | MATCHFLAG_KICKTEAM), MATCHFLAG_KICKSCORED);
    EXPECT_EQ(m.restartteam, 1);
    EXPECT_EQ(aishootoutteam(), 1);
    EXPECT_EQ(m.score[0], 0u);
    EXPECT_EQ(teamfixture::count("cmtsaygoal"), 1);
    EXPECT_FALSE(shootoutraised(2));   // the goal sequence raises it
    EXPECT_EQ(aireferee.seqnumber, SEQ_GOAL);
    EXPECT_EQ(queued(), std::vector<int32_t>{SEQ_RESTART});
    // The kick's own scene follows, not an open-play goal's.
    for (int i = 0; i < 1000 && aireferee.seqnumber == SEQ_GOAL; i++)
        update();
    EXPECT_TRUE(shootoutraised(2));
    EXPECT_EQ(aiscenecode(), 112);
}

// A foul changes nothing, not even the running sequence.
TEST(ShootOut, FoulIsIgnored)
{
    shootoutsetup();
    kicks("");
    airefereecall(REFCALL_FOUL, 1);
    EXPECT_EQ(aireferee.seqnumber, SEQ_KICKOFF);
    EXPECT_EQ(queued(), std::vector<int32_t>{SEQ_RESTART});
    EXPECT_EQ(matchstate.restartteam, 0);   // the fouled team's restart is none
}

// The deciding kick ends the match: no kick scene, the period end with the
// shoot-out's end scene (144 after a goal, 160 after a miss).
TEST(ShootOut, DecidingKickEndsTheMatch)
{
    struct Case {
        const char* script;
        int32_t code, team, winner, scene;
    };
    for (const Case& c : {Case{"10101", REFCALL_GOALKICK, 1, 0, 160}, Case{"01010", REFCALL_GOAL, 1, 1, 144}}) {
        shootoutsetup();
        kicks(c.script);
        kicktaken();
        // The keeper who saved it, or took it out of the net, has it.
        aiball.holder = aiball.carrier = player(1 - c.team, 0);
        shootoutevents.clear();
        airefereecall(c.code, c.team);
        const MatchState& m = matchstate;
        EXPECT_TRUE(m.endflags & ENDFLAG_OVER) << c.script;
        EXPECT_EQ(m.winner, c.winner) << c.script;
        EXPECT_EQ(m.endkind, RESTART_WON0) << c.script;
        EXPECT_EQ(m.score[c.winner], 1u) << c.script;
        EXPECT_EQ(aireferee.seqnumber, SEQ_PERIODEND) << c.script;
        EXPECT_EQ(shootoutraised(2), c.code == REFCALL_GOAL) << c.script;
        // Nobody leaves the pitch with the ball.
        EXPECT_EQ(aiball.holder, nullptr) << c.script;
        EXPECT_EQ(aiball.carrier, nullptr) << c.script;
        rununtilheld();
        EXPECT_TRUE(m.endflags & ENDFLAG_HELD) << c.script;
        EXPECT_EQ(aiscenecode(), c.scene) << c.script;
    }
}

// A side with six or fewer players loses the match at the shoot-out's
// start, and the match then ends as any period does.
TEST(ShootOut, AbandonedAtItsStartTheMatchStillEnds)
{
    shootoutsetup();
    matchstate.teams[0].onpitch = 6;
    kicks("");
    rununtilheld();
    EXPECT_TRUE(matchstate.endflags & ENDFLAG_HELD);
    EXPECT_TRUE(matchstate.endflags & ENDFLAG_OVER);
    EXPECT_EQ(matchstate.score[0], 0u);
    EXPECT_EQ(matchstate.score[1], 2u);
}

} // namespace
