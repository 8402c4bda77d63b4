// The team blocks: set-up, levels, tactic reviews, the team update's role
// holders on a scripted pitch, and the incremental distance tables.
#include <algorithm>
#include <gtest/gtest.h>
#include "match/fixmath.h"
#include "match/runtarget.h"
#include "match/tactics.h"
#include "match/teamsearch.h"
#include "match/teamshape.h"
#include "teamfixture.h"

using namespace teamfixture;

namespace {

class Team : public ::testing::Test {
protected:
    void SetUp() override { reset(); }
    void TearDown() override { pendingtrace = nullptr; }
};

// Team 0 defends negative z (goal line -2544), team 1 positive z.
void scriptedpitch()
{
    const int32_t spots[2][11][2] = {
        {{0, -2450}, {0, -2000}, {-1200, -1500}, {-400, -1600}, {400, -1400}, {1200, -1550}, {-900, -200},
         {-300, 100}, {300, 0}, {900, -100}, {0, 1800}},
        {{0, 2450}, {0, 2000}, {-1200, 1500}, {-400, 1600}, {400, 1400}, {1200, 1550}, {-900, 200},
         {-300, -100}, {300, 0}, {900, 700}, {0, -1900}},
    };
    for (int t = 0; t < 2; t++)
        for (int i = 0; i < 11; i++)
            place(player(t, i), spots[t][i][0], spots[t][i][1]);
}

// Runs the distance tables until they are complete.
void filltables()
{
    matchstate.simticks = 30;
    aiupdatemates(0);
    aiupdatemates(1);
    aiupdateopponents();
}

// Match records for team 0's players, so that their movement parameters
// can be set; paramsset counts the players whose acceleration was.
PlayerMatchRecord fixturerecords[11];
void giverecords()
{
    for (int i = 0; i < 11; ++i) {
        fixturerecords[i] = PlayerMatchRecord{};
        matchstate.teams[0].players[i]->matchrec = &fixturerecords[i];
        matchstate.teams[0].players[i]->mover.accel = 0;
    }
}
int paramsset(int team)
{
    int n = 0;
    for (PlayerContext* p : matchstate.teams[team].players)
        n += p->mover.accel != 0;
    return n;
}

TEST_F(Team, ClearPlayersLinksTheLists)
{
    for (int t = 0; t < 2; t++)
        for (int i = 0; i < 11; i++)
            EXPECT_EQ(matchstate.teams[t].players[i], &matchstate.players[t * 11 + i]);
    EXPECT_EQ(matchstate.teams[0].other, &matchstate.teams[1]);
    EXPECT_EQ(matchstate.teams[1].other, &matchstate.teams[0]);
}

TEST_F(Team, SetupTeamAndPeriod)
{
    aiclearplayers();   // fresh contexts: the set-up links them
    // The set-up points at the competition's squad and team; the block works
    // on a copy and leaves them as they were.
    SquadRecord squad{};
    squad.tactics[1] = 3;
    squad.mode = 1;
    squad.unused165 = 2;   // the team style
    squad.roles[3] = 9;
    TeamInfo info{};
    info.formation = 7;
    matchstate.teamsetup[1].squad = &squad;
    matchstate.teamsetup[1].team = &info;
    trace.clear();
    aisetupteam(1, 14);
    MatchTeamBlock& b = matchstate.teams[1];
    EXPECT_EQ(b.onpitch, 11u);   // never more than the list holds
    EXPECT_EQ(b.squad.roles[3], 9);
    EXPECT_EQ(b.squad.unused165, 0);
    EXPECT_EQ(squad.unused165, 2);
    EXPECT_EQ(b.formation, 7);
    EXPECT_EQ(b.tactic, 3);
    for (int i = 0; i < 11; i++) {
        PlayerContext* p = b.players[i];
        EXPECT_EQ(p->team, &b);
        EXPECT_EQ(p->index, i);
        EXPECT_EQ(p->motion.mover, &p->mover);
        EXPECT_EQ(p->mover.channel, &p->motion);
        EXPECT_EQ(p->mover.x, matchstate.pitch.venuepoints[0].x);
    }
    // Places are not given yet: every fresh context is in place 0 and enters 640.
    EXPECT_EQ(b.players[0]->state, 640);

    matchstate.gametype = GAMETYPE_FRIENDLY;
    b.players[3]->place = 3;
    b.teamflags = 0xFFFFFFFF;
    b.receiver = b.players[3];
    b.handlingbarred = 1;
    b.players[0]->mover.constrain = keepinarea;
    trace.clear();
    aisetupperiod(1, 0);
    EXPECT_EQ(b.side, 0);
    EXPECT_EQ(b.receiver, nullptr);
    EXPECT_EQ(b.handlingbarred, 0);
    EXPECT_EQ(b.inpossession, b.players[0]);
    EXPECT_EQ(b.chaser, b.players[0]);
    EXPECT_EQ(b.teamflags & TEAMFLAG_PERIODCLEAR, 0u);
    EXPECT_EQ(b.teamflags & 1u, 1u);
    for (PlayerContext* p : b.players)   // the period starts without constraints
        EXPECT_EQ(p->mover.constrain, nullptr);
    EXPECT_EQ(b.players[3]->state, 0);

    // The shoot-out places the players from the formation with code 6;
    // without a formation archive they stay where they stand.
    matchstate.gametype = GAMETYPE_SHOOTOUT;
    place(b.players[3], 300, -400);
    aisetupperiod(1, 1);
    EXPECT_EQ(b.players[3]->mover.x, 300);
    EXPECT_EQ(b.players[3]->mover.z, -400);
    EXPECT_EQ(b.players[3]->formslot, nullptr);
    // Practice leaves the players where they are.
    matchstate.gametype = GAMETYPE_PRACTICE;
    trace.clear();
    aisetupperiod(1, 1);
    EXPECT_EQ(count("placemover"), 0);

    // A set-up with no squad or team yet sets up from an empty squad.
    matchstate.teams[0].tactic = 5;
    aisetupteam(0, 11);
    EXPECT_EQ(matchstate.teams[0].tactic, 0);
    EXPECT_EQ(matchstate.teams[0].formation, 0);
}

TEST_F(Team, SetTeamLevelsMatrix)
{
    struct Case { uint32_t h, o; uint32_t level; int32_t gametype; int32_t expect[3]; };
    const Case cases[] = {
        {1, 0, 0, 0, {2, 0, 2}}, {1, 1, 0, 0, {2, 0, 0}}, {1, 0, 2, 0, {0, 2, 0}}, {1, 2, 2, 0, {0, 2, 2}},
        {1, 0, 1, 0, {1, 1, 1}}, {2, 1, 1, 7, {1, 1, 1}},
        {0, 0, 0, 0, {0, 1, 0}}, {0, 1, 1, 0, {1, 1, 1}}, {0, 0, 2, 0, {2, 1, 2}},
        {0, 0, 1, 5, {1, 0, 1}}, {0, 0, 1, 9, {1, 0, 1}}, {0, 0, 1, 6, {1, 0, 2}}, {0, 0, 2, 8, {2, 0, 2}},
        {0, 0, 0, 4, {0, 1, 0}}, {0, 0, 0, 10, {0, 1, 0}},
    };
    for (const Case& c : cases) {
        reset();
        giverecords();
        matchstate.teams[0].humans = c.h;
        matchstate.teams[1].humans = c.o;
        matchstate.teamsetup[0].level = c.level;
        matchstate.gametype = c.gametype;
        aisetteamlevels(0);
        const int32_t* l = matchstate.teams[0].levels;
        EXPECT_EQ(l[0], c.expect[0]) << c.h << c.o << c.level << c.gametype;
        EXPECT_EQ(l[1], c.expect[1]) << c.h << c.o << c.level << c.gametype;
        EXPECT_EQ(l[2], c.expect[2]) << c.h << c.o << c.level << c.gametype;
        EXPECT_EQ(paramsset(0), 11);
    }
}

TEST_F(Team, SetTacticAndAdjustAfterGoal)
{
    MatchTeamBlock& b = matchstate.teams[0];
    b.tactic = 2;
    // A re-derived support table gives place 0 no support players.
    auto rederived = [] {
        MatchTeamBlock& team = matchstate.teams[0];
        const bool done = team.supporttable[0][0] == SUPPORT_NONE;
        team.supporttable[0][0] = 7;
        return done;
    };
    rederived();
    aisettactic(0, 2);
    EXPECT_FALSE(rederived());
    aisettactic(0, 4);
    EXPECT_TRUE(rederived());
    aisettactic(0, 7);   // out of range is the normal tactic
    EXPECT_EQ(b.tactic, 2);
    EXPECT_TRUE(rederived());
    aisettactic(0, -1);
    EXPECT_EQ(b.tactic, 2);
    EXPECT_TRUE(rederived());   // an out-of-range request always re-derives

    struct Case { uint32_t hs, hc; int32_t level; bool boost; };
    const Case cases[] = {{0, 1, 0, true}, {0, 1, 1, false}, {1, 0, 2, true}, {1, 0, 0, false}, {1, 1, 0, false}};
    for (const Case& c : cases) {
        reset();
        giverecords();
        matchstate.teams[1].humans = c.hs;
        matchstate.teams[0].humans = c.hc;
        matchstate.teams[0].levels[0] = c.level;
        aiadjustaftergoal(1);
        EXPECT_EQ(paramsset(0), c.boost ? 11 : 0);
    }
}

TEST_F(Team, ReviewTacticsTable)
{
    struct Case { uint32_t own, other; uint32_t kind; uint32_t elapsed; int32_t ballz; int32_t expect; };
    // Period length 2700 seconds; late: fewer than 1800 left in the second half.
    const Case cases[] = {
        {0, 1, 1, 1000, 0, 0},  {0, 3, 1, 1000, 0, 0},     // behind, late
        {0, 3, 1, 800, 0, 1},   {0, 3, 0, 1000, 0, 4},     // behind by 3
        {1, 2, 1, 800, 0, 1},   {0, 2, 0, 2000, 0, 2},     // behind by 1 or 2
        {1, 1, 0, 0, 0, 2},     {1, 1, 1, 2000, 3000, 1},  // level: middle, attacked third
        {1, 1, 0, 0, -3000, 3},                            // level: own third
        {2, 1, 1, 1000, 0, 4},  {2, 1, 1, 800, 0, 3},  {2, 1, 0, 2000, 0, 2},
        {3, 1, 1, 1000, 0, 3},  {3, 1, 1, 800, 0, 2},  {4, 0, 0, 2000, 0, 1},
        {1, 0, 1, 3000, 0, 4},  // elapsed past the length counts as late
    };
    for (const Case& c : cases) {
        reset();
        matchstate.score[0] = c.own;
        matchstate.score[1] = c.other;
        matchstate.periodkind = c.kind;
        matchstate.periodlength = 2700;
        matchstate.elapsed = c.elapsed;
        matchstate.teams[0].tactic = -5;
        aiball.landingpoint.z = c.ballz;
        aireviewtactics(0);
        EXPECT_EQ(matchstate.teams[0].tactic, c.expect) << c.own << "-" << c.other << " " << c.elapsed;
    }
    // Team 1 attacks negative z: its attacked third is there.
    reset();
    aiball.landingpoint.z = -3000;
    aireviewtactics(1);
    EXPECT_EQ(matchstate.teams[1].tactic, 1);
    // A human team is left alone unless the computer manages it.
    reset();
    matchstate.teams[0].humans = 1;
    matchstate.teams[0].tactic = 2;
    matchstate.score[1] = 3;
    aireviewtactics(0);
    EXPECT_EQ(matchstate.teams[0].tactic, 2);
    aicomputermanager(0) = 1;
    aireviewtactics(0);
    EXPECT_EQ(matchstate.teams[0].tactic, 4);
}

TEST_F(Team, ReviewFormation)
{
    matchstate.periodlength = 2700;
    matchstate.periodkind = 1;
    matchstate.score[0] = 1;
    // A 4-4-2 down to ten while leading plays 4-4-1, and late in the
    // second half the leader drops a midfielder back: 5-3-1.
    MatchTeamBlock& b = matchstate.teams[0];
    b.formation = 5;
    b.onpitch = 10;
    aireviewformation(0);
    const TeamShape& s = aicurrentshape(b);
    EXPECT_EQ((std::vector<int>{s.keeper, s.sweeper, s.defence, s.midfield, s.attack}),
              (std::vector<int>{1, 0, 5, 3, 1}));
    // The ten take the places of the new shape.
    for (int j = 0; j < 10; j++)
        EXPECT_TRUE(b.squad.places[b.players[j]->place].active) << j;
    b.players[7]->place = 7;
    matchstate.score[1] = 1;
    aireviewformation(0);
    EXPECT_EQ(b.players[7]->place, 7);   // level: no new shape, nobody moves
}

TEST_F(Team, UpdateTeamRoleHolders)
{
    scriptedpitch();
    setball(100, 0, 300);
    filltables();
    matchstate.restartkind = 9;
    matchstate.simticks = 2;
    MatchTeamBlock& a = matchstate.teams[0];
    MatchTeamBlock& b = matchstate.teams[1];
    aiupdateteam(0);
    aiupdateteam(1);
    EXPECT_EQ(a.lastdefender, player(0, 1));
    EXPECT_EQ(a.mostadvanced, player(0, 10));
    EXPECT_EQ(b.lastdefender, player(1, 1));
    EXPECT_EQ(b.mostadvanced, player(1, 10));
    EXPECT_EQ(a.nearesttoball, player(0, 8));
    EXPECT_EQ(a.chaser, player(0, 8));
    EXPECT_EQ(b.chaser, player(1, 8));
    EXPECT_EQ(a.challenger, player(0, 8));
    EXPECT_EQ(a.inpossession, a.chaser);   // nobody has the ball
    EXPECT_EQ(b.inpossession, b.chaser);

    // Team 1's player 8 takes the ball: he is in possession; team 0's challenger presses.
    aiball.holder = player(1, 8);
    aiupdateteam(0);
    aiupdateteam(1);
    EXPECT_EQ(b.inpossession, player(1, 8));
    EXPECT_EQ(a.inpossession, a.challenger);

    // The grounded and excluded are no role holders.
    player(0, 1)->flags |= PFLAG_GROUNDED;
    player(0, 10)->flags |= PFLAG_EXCLUDED;
    aiupdateteam(0);
    EXPECT_EQ(a.lastdefender, player(0, 3));
    EXPECT_EQ(a.mostadvanced, player(0, 7));

    // A player with no position is nobody's nearest, but still ends the line.
    player(0, 10)->flags &= ~PFLAG_EXCLUDED;
    player(0, 7)->position = SEARCH_NOKEY;
    place(player(0, 7), 100, 1990);
    setball(100, 0, 1950);
    aiupdateteam(0);
    EXPECT_EQ(a.mostadvanced, player(0, 7));
    EXPECT_EQ(a.nearesttoball, player(0, 10));
    EXPECT_EQ(a.challenger, player(0, 10));
}

TEST_F(Team, ChaserIsStickyWithin128)
{
    scriptedpitch();
    MatchTeamBlock& a = matchstate.teams[0];
    place(player(0, 7), 0, 0);
    place(player(0, 8), 100, 0);
    setball(-10, 0, 0);
    filltables();
    matchstate.simticks = 2;
    aiupdateteam(0);
    EXPECT_EQ(a.chaser, player(0, 7));
    // 8 comes nearer the ball but stays within 128 of the chaser.
    setball(120, 0, 0);
    filltables();
    aiupdateteam(0);
    EXPECT_EQ(a.chaser, player(0, 7));
    // 8 is nearer and more than 128 away from him: the chaser moves.
    place(player(0, 8), 300, 0);
    setball(320, 0, 0);
    filltables();
    aiupdateteam(0);
    EXPECT_EQ(a.chaser, player(0, 8));
}

TEST_F(Team, ChallengerChangesOnlyWhenAllowed)
{
    scriptedpitch();
    MatchTeamBlock& a = matchstate.teams[0];
    setball(100, 0, 300);
    filltables();
    matchstate.simticks = 2;
    PlayerContext* first = player(0, 7);
    a.challenger = first;
    // A slow owner of the other team and a candidate running far from his aim: no change.
    PlayerContext* owner = player(1, 8);
    owner->mover.velocity.distance = 2 << 16;
    aiball.holder = owner;
    player(0, 8)->mover.target = {2000, 0, 2000};
    aiupdateteam(0);
    EXPECT_EQ(a.challenger, first);
    // The owner runs faster than 2.0: the challenger becomes the best placed.
    owner->mover.velocity.distance = (2 << 16) + 1;
    aiupdateteam(0);
    EXPECT_EQ(a.challenger, player(0, 8));
    // Back to a slow owner: a candidate at his aim point takes over.
    owner->mover.velocity.distance = 0;
    a.challenger = first;
    player(0, 8)->mover.target = {310, 0, 10};
    aiupdateteam(0);
    EXPECT_EQ(a.challenger, player(0, 8));
}

TEST_F(Team, UpdateTeamCountsAndDefaultStates)
{
    scriptedpitch();
    setball(100, 0, 300);
    matchstate.simticks = 3;
    matchstate.restartkind = 9;
    PlayerContext* p = player(0, 4);
    setplayerstate(p, 2, 0, 0);
    p->statetime = 10;
    p->countdown = 2;
    PlayerContext* busy = player(0, 5);
    setplayerstate(busy, 2, 0, 0);
    busy->statetime = 10;
    busy->countdown = 10;
    p->actwork[ACTWORK_TICKS] = static_cast<int32_t>(0x1234FFFEu);
    MatchTeamBlock& a = matchstate.teams[0];
    a.queuedkicker = player(0, 6);
    a.queuedkicktime = 3;
    a.styletime = 2;
    aiupdateteam(0);
    EXPECT_EQ(busy->statetime, 13);
    EXPECT_EQ(busy->countdown, 7);
    EXPECT_EQ(busy->state, 2);
    EXPECT_EQ(p->countdown, 0);
    EXPECT_EQ(p->statetime, 0);   // counted, then a new state
    EXPECT_EQ(static_cast<uint32_t>(p->actwork[ACTWORK_TICKS]), 0x12340001u);
    EXPECT_EQ(p->state, 4);   // free in play, not the chaser: the default
    EXPECT_EQ(a.queuedkicker, nullptr);
    EXPECT_EQ(a.queuedkicktime, 0u);
    EXPECT_EQ(a.styletime, 0u);

    // The keeper with the ball becomes the team's player in possession.
    PlayerContext* k = player(0, 0);
    setplayerstate(k, 640, 0, 0);
    aiball.holder = k;
    aiupdateteam(0);
    EXPECT_EQ(a.inpossession, k);
    EXPECT_EQ(k->state, 640);

    // No players on the pitch: nothing at all.
    a.onpitch = 0;
    trace.clear();
    aiupdateteam(0);
    EXPECT_TRUE(trace.empty());
}

// The team with the ball in play attacks: the support points are built on
// the update toggle 1 and a marking held from defending is dropped; the
// other team defends and counts around the ball on its own toggle.
TEST_F(Team, AttackingModeAndTactics)
{
    struct Case {
        int holderteam;
        uint32_t before;
        uint8_t toggle;
        bool attacking;
    } cases[] = {{0, 0, 1, true}, {0, TEAMFLAG_ATTACKING, 1, true}, {1, TEAMFLAG_ATTACKING, 0, false}, {1, 0, 0, false}};
    for (const Case& c : cases) {
        reset();
        scriptedpitch();
        setball(300, 0, 0);
        matchstate.restartkind = 9;
        MatchTeamBlock& a = matchstate.teams[0];
        aiball.holder = player(c.holderteam, 8);
        matchstate.teams[1].chaser = player(1, 8);
        a.teamflags = c.before;
        matchstate.updatetoggle = c.toggle;
        PlayerContext* marker = player(0, 3);
        assignmark(marker, player(1, 10));
        aiupdateteam(0);
        EXPECT_EQ((a.teamflags & TEAMFLAG_ATTACKING) != 0, c.attacking) << c.holderteam << " " << c.before;
        // A change of mode drops the marking.
        EXPECT_EQ(marker->markwork == nullptr, c.attacking != ((c.before & TEAMFLAG_ATTACKING) != 0))
            << c.holderteam << " " << c.before;
        if (c.attacking) {
            EXPECT_EQ(player(0, 10)->lineslot, 6);   // a forward of tactic 0 runs beyond
            EXPECT_GT(a.supportpoints[0].z, 0);
        } else {
            EXPECT_GT(a.goalsidecount, 0);
        }
    }
}

TEST_F(Team, MateTableFillsAndWraps)
{
    struct Case { uint32_t onpitch; uint32_t simticks; int updates; int32_t nextrow; };
    // Rows 0..n-2 need filling; 2 x simticks rows per update.
    // A call stops when it comes back to the row it started at.
    const Case cases[] = {{11, 2, 3, 2}, {11, 1, 5, 0}, {7, 2, 2, 2}, {7, 1, 3, 0}, {11, 5, 1, 0}};
    for (const Case& c : cases) {
        reset();
        scriptedpitch();
        MatchTeamBlock& a = matchstate.teams[0];
        a.onpitch = c.onpitch;
        matchstate.simticks = c.simticks;
        for (int u = 0; u < c.updates; u++) {
            // Not complete before the last update.
            bool complete = true;
            for (uint32_t j = 0; j < c.onpitch; j++)
                for (uint32_t k = j + 1; k < c.onpitch; k++)
                    complete &= a.matedist[j][k] != 0;
            EXPECT_FALSE(complete) << c.onpitch << " " << u;
            aiupdatemates(0);
        }
        for (uint32_t j = 0; j < c.onpitch; j++)
            for (uint32_t k = 0; k < c.onpitch; k++) {
                const int32_t d = teamdistance(player(0, j)->mover.x - player(0, k)->mover.x,
                                               player(0, j)->mover.z - player(0, k)->mover.z);
                EXPECT_EQ(a.matedist[j][k], d) << j << "," << k;
            }
        EXPECT_EQ(a.matesrow, c.nextrow);
        // Nothing beyond the players on the pitch is written.
        for (uint32_t k = c.onpitch; k < 11; k++)
            EXPECT_EQ(a.matedist[0][k], 0);
    }
    // With 7 players, 4 rows at a time: 0..3, then 4, 5, the wrap at row 6 and 0, 1.
    reset();
    scriptedpitch();
    matchstate.teams[0].onpitch = 7;
    matchstate.simticks = 2;
    aiupdatemates(0);
    EXPECT_EQ(matchstate.teams[0].matesrow, 4);
    aiupdatemates(0);
    EXPECT_EQ(matchstate.teams[0].matesrow, 2);
    EXPECT_NE(matchstate.teams[0].matedist[5][6], 0);
    // Players lost since: the next call starts at the top.
    matchstate.teams[0].matesrow = 9;
    aiupdatemates(0);
    EXPECT_EQ(matchstate.teams[0].matesrow, 4);
}

// A pair keeps the measure of the last refresh of its row (the row of the
// earlier player): also when later refreshes pass its row over, or no
// longer reach the pair. A pair written as a number holds it until its row
// is measured again.
TEST_F(Team, MateTableKeepsMeasuredPairs)
{
    scriptedpitch();
    filltables();
    MatchTeamBlock& a = matchstate.teams[0];
    auto distance = [](int j, int k) {
        return teamdistance(player(0, j)->mover.x - player(0, k)->mover.x,
                            player(0, j)->mover.z - player(0, k)->mover.z);
    };
    auto expectall = [&](const int32_t (&want)[11][11], const char* when) {
        const MatchTeamBlock& c = a;   // read as the decisions read it
        for (int j = 0; j < 11; j++)
            for (int k = 0; k < 11; k++)
                EXPECT_EQ(c.matedist[j][k], want[j][k]) << when << " " << j << "," << k;
    };
    int32_t want[11][11] = {};
    for (int j = 0; j < 11; j++)
        for (int k = 0; k < 11; k++)
            want[j][k] = j == k ? 0 : distance(j, k);
    expectall(want, "filled");

    // Everybody moves; a short refresh measures rows 0 and 1 only.
    auto moveall = [](int step) {
        for (int i = 0; i < 11; i++)
            place(player(0, i), player(0, i)->mover.x + step * (i + 1), player(0, i)->mover.z - step * (11 - i));
    };
    moveall(41);
    matchstate.simticks = 1;
    aiupdatemates(0);
    for (int j = 0; j < 11; j++)
        for (int k = 0; k < 11; k++)
            if (j != k && std::min(j, k) < 2)
                want[j][k] = distance(j, k);
    expectall(want, "rows 0 and 1");

    // Down to nine, everybody moves again, every row is measured: the pairs
    // with the last two keep what they held.
    moveall(-23);
    a.onpitch = 9;
    matchstate.simticks = 30;
    aiupdatemates(0);
    for (int j = 0; j < 9; j++)
        for (int k = 0; k < 9; k++)
            if (j != k)
                want[j][k] = distance(j, k);
    expectall(want, "down to nine");

    a.matedist[3][4] = 5;
    want[3][4] = 5;
    expectall(want, "written");
    aiupdatemates(0);
    want[3][4] = distance(3, 4);
    expectall(want, "measured again");
}

TEST_F(Team, OpponentTablesAndHeadings)
{
    scriptedpitch();
    matchstate.simticks = 2;
    aiupdateopponents();
    EXPECT_EQ(matchstate.teams[0].oppsrow, 4);
    aiupdateopponents();
    aiupdateopponents();
    EXPECT_EQ(matchstate.teams[0].oppsrow, 1);   // 11 rows: 4, 8, then 0 and stop at... 12 -> 1
    const MatchTeamBlock& a = matchstate.teams[0];
    const MatchTeamBlock& b = matchstate.teams[1];
    for (int i = 0; i < 11; i++)
        for (int k = 0; k < 11; k++) {
            const PlayerContext* p = player(0, i);
            const PlayerContext* o = player(1, k);
            EXPECT_EQ(a.oppdist[i][k], teamdistance(o->mover.x - p->mover.x, o->mover.z - p->mover.z));
            EXPECT_EQ(b.oppdist[k][i], a.oppdist[i][k]);
            EXPECT_EQ(a.oppheading[i][k], calcheading(o->mover.x - p->mover.x, o->mover.z - p->mover.z));
            // The way back differs by half a turn, kept within -511..512.
            EXPECT_EQ((b.oppheading[k][i] - a.oppheading[i][k]) & 1023, 512) << i << "," << k;
            EXPECT_GE(b.oppheading[k][i], -511);
            EXPECT_LE(b.oppheading[k][i], 512);
        }

    // Team 1 down to nine: the tables' last two columns (and rows) are left
    // as they were.
    matchstate.teams[1].onpitch = 9;
    for (int i = 0; i < 11; i++)
        for (int k = 0; k < 11; k++)
            matchstate.teams[0].oppdist[i][k] = matchstate.teams[1].oppdist[k][i] = -1;
    for (int r = 0; r < 3; r++)
        aiupdateopponents();
    for (int i = 0; i < 11; i++)
        for (int k = 0; k < 11; k++) {
            const PlayerContext* p = player(0, i);
            const PlayerContext* o = player(1, k);
            const int32_t d = k < 9 ? teamdistance(o->mover.x - p->mover.x, o->mover.z - p->mover.z) : -1;
            EXPECT_EQ(a.oppdist[i][k], d) << i << "," << k;
            EXPECT_EQ(b.oppdist[k][i], d) << i << "," << k;
        }
}

// A measured row keeps each pair as it was measured, also the pairs a later,
// shorter row no longer reaches; a pair written as a number holds it, and
// its neighbours keep what they read as.
TEST_F(Team, OpponentTablesKeepMeasuredPairs)
{
    scriptedpitch();
    filltables();
    MatchTeamBlock& a = matchstate.teams[0];
    MatchTeamBlock& b = matchstate.teams[1];
    auto distance = [](const PlayerContext* p, const PlayerContext* o) {
        return teamdistance(o->mover.x - p->mover.x, o->mover.z - p->mover.z);
    };
    int32_t before[11][11];
    for (int i = 0; i < 11; i++)
        for (int k = 0; k < 11; k++)
            before[i][k] = distance(player(0, i), player(1, k));

    // Everybody moves, team 1 is down to nine, and every row is measured
    // again: the last two columns keep the first measure.
    for (int t = 0; t < 2; t++)
        for (int i = 0; i < 11; i++)
            place(player(t, i), player(t, i)->mover.x + 37 * (i + 1), player(t, i)->mover.z - 53 * (t + 1));
    b.onpitch = 9;
    aiupdateopponents();
    for (int i = 0; i < 11; i++)
        for (int k = 0; k < 11; k++) {
            const int32_t d = k < 9 ? distance(player(0, i), player(1, k)) : before[i][k];
            EXPECT_EQ(a.oppdist[i][k], d) << i << "," << k;
            EXPECT_EQ(b.oppdist[k][i], d) << i << "," << k;
            const int32_t h = a.oppheading[i][k];
            EXPECT_EQ((b.oppheading[k][i] - h) & 1023, 512) << i << "," << k;
        }

    const int32_t heading = a.oppheading[3][4];
    a.oppdist[3][4] = 5;
    b.oppheading[4][3] = 7;
    EXPECT_EQ(a.oppdist[3][4], 5);
    EXPECT_EQ(b.oppdist[4][3], distance(player(0, 3), player(1, 4)));
    EXPECT_EQ(a.oppdist[3][5], distance(player(0, 3), player(1, 5)));
    EXPECT_EQ(b.oppheading[4][3], 7);
    EXPECT_EQ(a.oppheading[3][4], heading);
    EXPECT_EQ((b.oppheading[4][2] - a.oppheading[2][4]) & 1023, 512);
    // The next measure of the row replaces the written pair.
    matchstate.simticks = 30;
    aiupdateopponents();
    EXPECT_EQ(a.oppdist[3][4], distance(player(0, 3), player(1, 4)));
    EXPECT_EQ((b.oppheading[4][3] - a.oppheading[3][4]) & 1023, 512);
}

TEST_F(Team, OpponentInBox)
{
    scriptedpitch();
    filltables();
    PlayerContext* p = player(0, 8);   // at (300, 0)
    // Team 1 players 7 (-300, -100), 8 (300, 0), 9 (900, 700), 6 (-900, 200).
    EXPECT_EQ(aifindopponentinbox(p, 300, 2000, 0, 5000, 2000, 0), player(1, 9));
    EXPECT_EQ(aifindopponentinbox(p, -2000, 300, 0, 5000, 2000, 0), player(1, 6));
    // Strictly inside: player 8 stands on the box's edge.
    EXPECT_EQ(aifindopponentinbox(p, 300, 2000, -10, 10, 2000, 0), nullptr);
    EXPECT_EQ(aifindopponentinbox(p, 299, 2000, -10, 10, 2000, 0), player(1, 8));
    EXPECT_EQ(aifindopponentinbox(p, 299, 2000, -10, 10, 2000, 8), nullptr);
    // Player 9 is 1000 away: maxdist is inclusive.
    EXPECT_EQ(aifindopponentinbox(p, 300, 2000, 0, 5000, 1000, 0), player(1, 9));
    EXPECT_EQ(aifindopponentinbox(p, 300, 2000, 0, 5000, 999, 0), nullptr);
    // Grounded: the next nearest, player 4 at (400, 1400).
    player(1, 9)->flags |= PFLAG_GROUNDED;
    EXPECT_EQ(aifindopponentinbox(p, 300, 2000, 0, 5000, 2000, 0), player(1, 4));
}

// The box search reads every opponent's distance from the table at once:
// it answers as a walk over the table's pairs one at a time does, for both
// teams' players, with the tables as measured, with pairs written as
// numbers, and with rows measured before team 1 was back to eleven.
TEST_F(Team, OpponentInBoxAsTheTableWalk)
{
    // The nearest opponent by the table within maxdist, strictly inside the
    // box, the first of equals.
    const auto walk = [](PlayerContext* p, int32_t xmin, int32_t xmax, int32_t zmin, int32_t zmax, int32_t maxdist,
                         int32_t exclude) {
        const MatchTeamBlock& own = *p->team;
        const MatchTeamBlock& opp = *own.other;
        PlayerContext* found = nullptr;
        int32_t best = 0;
        for (uint32_t k = 0; k < std::min<uint32_t>(opp.onpitch, 11); k++) {
            PlayerContext* o = opp.players[k];
            if (!o || (o->flags & (PFLAG_GROUNDED | PFLAG_EXCLUDED)) || o->position == exclude)
                continue;
            if (!(xmin < o->mover.x && o->mover.x < xmax && zmin < o->mover.z && o->mover.z < zmax))
                continue;
            const int32_t d = own.oppdist[p->index][static_cast<int32_t>(k)];
            if (d <= maxdist && (!found || d < best))
                found = o, best = d;
        }
        return found;
    };
    struct Box {
        int32_t xmin, xmax, zmin, zmax, maxdist, exclude;
    };
    const Box boxes[] = {
        {-5000, 5000, -5000, 5000, 100000, 0}, {-5000, 5000, -5000, 5000, 700, 0}, {-5000, 5000, 0, 5000, 2000, 0},
        {-5000, 0, -5000, 5000, 1500, 0},      {0, 5000, -5000, 0, 1500, 3},       {-800, 800, -800, 800, 1200, 8},
        {-5000, 5000, -5000, 5000, 0, 0},      {-5000, 5000, -5000, 5000, -1, 0},
    };
    int asked = 0, found = 0;
    const auto compare = [&](const char* state) {
        for (int t = 0; t < 2; t++)
            for (int i = 0; i < 11; i++)
                for (const Box& b : boxes) {
                    PlayerContext* p = player(t, i);
                    PlayerContext* want = walk(p, b.xmin, b.xmax, b.zmin, b.zmax, b.maxdist, b.exclude);
                    EXPECT_EQ(aifindopponentinbox(p, b.xmin, b.xmax, b.zmin, b.zmax, b.maxdist, b.exclude), want)
                        << state << ": player " << t << "/" << i << ", box " << (&b - boxes);
                    // Each box at its exact distance too: maxdist is inclusive.
                    if (want) {
                        const int32_t d = p->team->oppdist[i][want->index];
                        EXPECT_EQ(aifindopponentinbox(p, b.xmin, b.xmax, b.zmin, b.zmax, d, b.exclude),
                                  walk(p, b.xmin, b.xmax, b.zmin, b.zmax, d, b.exclude))
                            << state << ": player " << t << "/" << i << " at " << d;
                        found++;
                    }
                    asked++;
                }
    };
    scriptedpitch();
    // Two of team 1 as far from team 0's player 8 as each other, either side.
    place(player(1, 6), 100, 150);
    place(player(1, 7), 500, 150);
    filltables();
    compare("measured");

    player(1, 9)->flags |= PFLAG_GROUNDED;
    player(1, 2)->flags |= PFLAG_EXCLUDED;
    compare("grounded and excluded");
    player(1, 9)->flags &= ~PFLAG_GROUNDED;
    player(1, 2)->flags &= ~PFLAG_EXCLUDED;

    // Pairs written as numbers: a row of team 0's table and a column of team
    // 1's are no longer read from their measured rows.
    matchstate.teams[0].oppdist[8][7] = 5;
    matchstate.teams[1].oppdist[4][3] = 9;
    matchstate.teams[1].oppdist[2][8] = 3000;
    compare("written");

    // Rows measured with team 1 at nine, then team 1 at eleven again: the
    // last two pairs of each row read as written out before.
    for (int t = 0; t < 2; t++)
        for (int i = 0; i < 11; i++)
            place(player(t, i), player(t, i)->mover.x + 41 * (i + 1), player(t, i)->mover.z - 29 * (t + 1));
    matchstate.teams[1].onpitch = 9;
    aiupdateopponents();
    matchstate.teams[1].onpitch = 11;
    compare("shorter rows");
    EXPECT_GT(found, asked / 4);
}

TEST_F(Team, SupportPoints)
{
    scriptedpitch();
    filltables();
    MatchTeamBlock& a = matchstate.teams[0];
    matchstate.updatetoggle = 1;
    matchstate.restartkind = 9;
    // A support point off the pitch marks the players whose point was not
    // worked out (a worked-out point always lies inside the pitch).
    const auto untouched = [&] {
        for (int i = 0; i < 11; i++)
            player(0, i)->support = SupportPlan{99999, 99999, 0, 0, 0, 0, 0};
    };
    const auto worked = [&] {
        int n = 0;
        for (int i = 0; i < 11; i++)
            n += aisupportpoint(player(0, i)->support).x != 99999;
        return n;
    };
    untouched();
    aiupdatesupport(0);
    EXPECT_EQ(worked(), 0);   // not attacking
    a.teamflags |= TEAMFLAG_ATTACKING;
    aiupdatesupport(0);
    EXPECT_EQ(worked(), 0);   // nobody on the ball, no receiver
    aiball.holder = player(0, 8);
    setball(300, 0, 0);
    aiupdatesupport(0);
    EXPECT_EQ(a.supporttoggle, 1);
    EXPECT_EQ(worked(), 11);
    // Inside his own third with the ball there too: his own spot.
    setball(0, 0, -2000);
    untouched();
    aiupdatesupport(0);
    EXPECT_EQ(worked(), 11);
    EXPECT_EQ(aisupportpoint(player(0, 1)->support).z, -2000);
    EXPECT_EQ(aisupportpoint(player(0, 1)->support).x, 0);
}

TEST_F(Team, HandlingBar)
{
    struct Case { int place; int taking; bool prevholder; uint8_t contact; int32_t statetime; int32_t own0; int32_t expectown, expectother; };
    const Case cases[] = {
        {5, 1, false, 0, 0, 0, 1, 0}, {0, 1, false, 0, 0, 1, 0, 0}, {5, 1, true, 0, 0, 0, 1, 0},
        {0, 1, true, 0, 0, 1, 1, 0},  {0, 1, true, 0, 0, 0, 0, 0},  {5, 0, false, 4, 0, 1, 0, 0},
        {0, 0, false, 0, 61, 0, 1, 1}, {0, 0, false, 0, 60, 0, 0, 1}, {5, 0, false, 0, 99, 0, 0, 1},
    };
    for (const Case& c : cases) {
        reset();
        PlayerContext* p = player(0, c.place);
        PlayerContext other;
        aiball.prevholder = c.prevholder ? &other : nullptr;
        aiball.touchkind = c.contact;
        p->statetime = c.statetime;
        matchstate.teams[0].handlingbarred = c.own0;
        matchstate.teams[1].handlingbarred = 1;
        aisethandlingbar(p, c.taking);
        EXPECT_EQ(matchstate.teams[0].handlingbarred, c.expectown) << c.place << c.taking << c.prevholder;
        EXPECT_EQ(matchstate.teams[1].handlingbarred, c.expectother) << c.place << c.taking << c.prevholder;
    }
}

TEST_F(Team, AdvanceAnimsAndUpdatePlayers)
{
    matchstate.teams[1].onpitch = 3;
    for (PlayerContext* p : matchstate.teams[1].players) {
        p->motion.showflags = SHOW_RECHOOSE;   // seen by the channel when it is advanced
        p->motion.chanflags = CHAN_STEERING;
    }
    aiadvanceteamanims(1);
    for (int i = 0; i < 11; ++i)
        EXPECT_EQ((player(1, i)->motion.chanflags & CHAN_RECHOOSE) != 0, i < 3) << i;
    EXPECT_EQ(matchstate.currentplayer, player(1, 2));
    for (PlayerContext* p : matchstate.teams[1].players)
        p->mover.movestatus = 0xFF;   // a step of the mover rewrites it
    aiupdateplayers(1);
    int moved = 0;
    for (PlayerContext* p : matchstate.teams[1].players)
        moved += p->mover.movestatus != 0xFF;
    EXPECT_EQ(moved, 3);
    // The keeper went through his own update, which never lets him start a
    // turning animation.
    EXPECT_NE(player(1, 0)->mover.moveflags & MOVEFLAG_NOTURNANIM2, 0u);
    EXPECT_EQ(player(1, 1)->mover.moveflags & MOVEFLAG_NOTURNANIM2, 0u);
}

} // namespace
