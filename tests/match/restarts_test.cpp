// Restarts: the spot of each kind, the states and roles both teams are given,
// the designated takers and their fallback, and the defensive wall.
#include <gtest/gtest.h>
#include <algorithm>
#include "match/restarts.h"
#include "match/rules.h"
#include "teamfixture.h"

using teamfixture::player;

namespace {

PlayerMatchRecord records[2][11];

// Keepers far back in their own halves; team 0's outfield players along a
// line just below the centre, team 1's just above it, so that team 0's
// player 1 is nearest the centre spot and player 2 next.
void restartsetup()
{
    teamfixture::reset();
    aiclearrestart();
    aifoul = FoulRecord{};
    for (int t = 0; t < 2; t++) {
        MatchTeamBlock& b = matchstate.teams[t];
        for (int i = 0; i < 11; i++) {
            PlayerContext* p = player(t, i);
            records[t][i] = PlayerMatchRecord{};
            records[t][i].squadindex = static_cast<uint32_t>(i);
            p->matchrec = &records[t][i];
            p->state = 0;
            if (i == 0)
                teamfixture::place(p, 0, t == 0 ? -2000 : 2000);
            else
                teamfixture::place(p, 60 * i + 30 * t, t == 0 ? -10 : 10);
        }
        b.goalkeeper = player(t, 0);
        // Corner takers 3 and 4, free kicks 5, penalties 6.
        b.squad.roles[0] = 3;
        b.squad.roles[1] = 4;
        b.squad.roles[2] = 5;
        b.squad.roles[3] = 6;
    }
    aiball.restartspot = {0, 0, 0};
}

// A player's expected state; entries with state 0 are unused. Plain arrays:
// the cases are built before any test runs, so they hold no heap memory.
struct Role {
    int index;
    int32_t state;
};

struct KindCase {
    int32_t kind;
    int32_t team0;   // everybody else's state, -1: unchanged
    int32_t team1;
    Role roles0[3];
    Role roles1[2];
};

// The goalkeeper's own default is 640 wherever the team gets 4; a free kick
// leaves the player in position 0 (the keeper) alone.
const KindCase kindcases[] = {
    {0, 4, 4, {{0, 640}, {1, 512}, {2, 513}}, {{0, 640}}},
    {1, 1, 1, {{1, 514}}, {}},
    {2, 1, 1, {{3, 515}}, {}},
    {3, 1, 1, {{0, 521}}, {}},
    {4, 0, 0, {{6, 517}}, {{0, 643}}},
    {5, 0, 0, {{0, 2}, {5, 516}}, {{0, 2}}},
    {6, 0, 0, {{1, 522}}, {{0, 643}}},
    {7, -1, -1, {}, {}},
    {8, 0, 0, {}, {}},
    {9, -1, -1, {}, {}},
    {10, 1, 1, {}, {}},
    {11, 1, 1, {}, {}},
    {12, 523, 523, {}, {}},
    {13, 385, 390, {}, {}},
    {14, 391, 391, {}, {}},
    {15, 391, 391, {}, {}},
    {16, 387, 387, {}, {}},
    {17, 387, 387, {}, {}},
    {18, -1, -1, {}, {}},
    {19, 390, 390, {}, {}}
};

TEST(Restarts, StatesAndRolesOfEveryKind)
{
    for (const KindCase& c : kindcases) {
        restartsetup();
        for (PlayerContext& p : matchstate.players)
            p.state = 2;   // a free state nobody is given
        matchstate.restartpending = c.kind;   // the referee's pending restart
        aisetrestart(c.kind, 0);
        EXPECT_EQ(matchstate.restartkind, c.kind);
        for (int t = 0; t < 2; t++) {
            const Role* roles = t == 0 ? c.roles0 : c.roles1;
            const int nroles = t == 0 ? 3 : 2;
            const int32_t rest = t == 0 ? c.team0 : c.team1;
            for (int i = 0; i < 11; i++) {
                int32_t want = rest < 0 ? 2 : rest;
                for (int r = 0; r < nroles; r++)
                    if (roles[r].state != 0 && roles[r].index == i)
                        want = roles[r].state;
                EXPECT_EQ(player(t, i)->state, want) << "kind " << c.kind << " player " << t << "/" << i;
            }
        }
    }
}


TEST(Restarts, SetRestartKeepsPreviousAndTeam)
{
    restartsetup();
    matchstate.teams[1].side = 1;
    aisetrestart(3, 1);
    aisetrestart(9, 7);   // a team number beyond 1 is team 0
    EXPECT_EQ(aipreviousrestartkind(), 3);
    EXPECT_EQ(matchstate.restartteam, 0);
    EXPECT_EQ(matchstate.restartside, 0);
    aisetrestart(2, 1);
    EXPECT_EQ(matchstate.restartside, 1);
}

TEST(Restarts, BallInPlayClearsTurnlockAndThrowInClearsThrower)
{
    restartsetup();
    for (PlayerContext& p : matchstate.players)
        p.flags |= PFLAG_TURNLOCK;
    aisetlastthrower(player(0, 4));
    aisetrestart(RESTART_INPLAY, 0);
    for (PlayerContext& p : matchstate.players)
        EXPECT_FALSE(p.flags & PFLAG_TURNLOCK);
    EXPECT_EQ(ailastthrower(), player(0, 4));
    matchstate.restartpending = RESTART_THROWIN;   // the referee's pending restart
    aisetrestart(RESTART_THROWIN, 0);
    EXPECT_EQ(ailastthrower(), nullptr);
}

TEST(Restarts, KeeperHoldingTheBallInPlay)
{
    restartsetup();
    aiball.holder = player(1, 0);
    aiball.flags |= BALL_INHANDS;
    aisetrestart(RESTART_INPLAY, 1);
    EXPECT_EQ(player(1, 0)->state, STATE_KEEPERHOLDS);
    EXPECT_EQ(player(0, 0)->state, 0);
}

TEST(Restarts, ChallengersKeepTheirStateDuringABooking)
{
    restartsetup();
    player(0, 3)->state = 130;
    player(1, 2)->state = 257;
    aisetrestart(RESTART_BOOKING, 0);
    EXPECT_EQ(player(0, 3)->state, 130);
    EXPECT_EQ(player(1, 2)->state, 257);
    EXPECT_EQ(player(0, 4)->state, 1);
}

TEST(Restarts, OwnGoalTurnsTheCelebration)
{
    restartsetup();
    matchstate.owngoalplayer = player(0, 2);
    aisetrestart(RESTART_GOAL, 0);
    EXPECT_EQ(player(0, 5)->state, 390);
    EXPECT_EQ(player(1, 5)->state, 385);
    // In a shoot-out the kicking team celebrates whoever was credited.
    restartsetup();
    matchstate.periodkind = PERIOD_SHOOTOUT;
    matchstate.owngoalplayer = player(0, 2);
    aisetrestart(RESTART_GOAL, 0);
    EXPECT_EQ(player(0, 5)->state, 385);
}

TEST(Restarts, KickOffWithOnePlayerHasNoPartner)
{
    restartsetup();
    matchstate.teams[0].onpitch = 1;
    aiinitcontrollers();
    aiattachcontroller(0, 0, 0, 0, 0);
    matchstate.restartpending = RESTART_KICKOFF;   // the referee's pending restart
    aisetrestart(RESTART_KICKOFF, 0);
    EXPECT_EQ(player(0, 0)->state, STATE_KICKOFFTAKER);
    // The controller is attached again, to the one player, and counted once.
    EXPECT_EQ(aicontroller(0)->player, player(0, 0));
    EXPECT_EQ(player(0, 0)->control, aicontroller(0));
    EXPECT_EQ(matchstate.teams[0].humans, 1u);
    aiinitcontrollers();
}

TEST(Restarts, CornerTakerBySide)
{
    struct Case {
        int32_t x, z;
        int taker;
    };
    for (Case c : {Case{500, 900, 4}, Case{-500, -900, 4}, Case{500, -900, 3}, Case{-500, 900, 3}}) {
        restartsetup();
        aiball.restartspot = {c.x, 0, c.z};
        matchstate.restartpending = RESTART_CORNER;   // the referee's pending restart
        aisetrestart(RESTART_CORNER, 0);
        EXPECT_EQ(player(0, c.taker)->state, STATE_CORNERTAKER) << c.x << "," << c.z;
        EXPECT_EQ(teamfixture::count("cmtsaytaker"), 1);
    }
}

// A designated taker (or goal-kick keeper) off the pitch is replaced by the
// player nearest the spot; nobody missing is ever given a role.
TEST(Restarts, MissingTakerFallsBack)
{
    restartsetup();
    matchstate.teams[0].squad.roles[TAKER_PENALTY] = 40;   // not in the side
    matchstate.restartpending = RESTART_PENALTY;   // the referee's pending restart
    aisetrestart(RESTART_PENALTY, 0);
    EXPECT_EQ(player(0, 1)->state, STATE_PENALTYTAKER);

    // With fewer than eleven the last player on the pitch is the taker.
    restartsetup();
    matchstate.teams[0].squad.roles[TAKER_FREEKICK] = 40;
    matchstate.teams[0].onpitch = 9;
    EXPECT_EQ(aigetsetpiecetaker(0, TAKER_FREEKICK), player(0, 8));
    EXPECT_EQ(aigetsetpiecetaker(0, TAKER_PENALTY), player(0, 6));

    // A goal kick by a team whose keeper was sent off.
    restartsetup();
    MatchTeamBlock& b = matchstate.teams[0];
    std::swap(b.players[0], b.players[10]);
    b.onpitch = 10;
    matchstate.restartpending = RESTART_GOALKICK;   // the referee's pending restart
    aisetrestart(RESTART_GOALKICK, 0);
    EXPECT_EQ(player(0, 1)->state, STATE_GOALKICKKEEPER);
}

TEST(Restarts, FreeKickInOwnAreaIsTakenByTheKeeper)
{
    restartsetup();
    const PitchGeometry& g = matchstate.pitch;
    // Team 0 defends negative z: its own area.
    aiball.restartspot = {100, 0, -(g.halflength - 300)};
    matchstate.restartpending = RESTART_FREEKICK;   // the referee's pending restart
    aisetrestart(RESTART_FREEKICK, 0);
    EXPECT_EQ(player(0, 0)->state, STATE_FREEKICKTAKER);
    EXPECT_EQ(player(0, 5)->state, 0);
    // In the other area: the designated taker.
    restartsetup();
    aiball.restartspot = {100, 0, g.halflength - 300};
    matchstate.restartpending = RESTART_FREEKICK;   // the referee's pending restart
    aisetrestart(RESTART_FREEKICK, 0);
    EXPECT_EQ(player(0, 5)->state, STATE_FREEKICKTAKER);
    EXPECT_EQ(player(0, 0)->state, 0);
}

TEST(Restarts, RestartSpots)
{
    restartsetup();
    const PitchGeometry& g = matchstate.pitch;
    aiball.outpoint = {g.halfwidth + 3, 40, 700};
    aiplacerestartball(RESTART_THROWIN);
    EXPECT_EQ(aiball.restartspot.x, g.halfwidth + 3 + 32);
    EXPECT_EQ(aiball.restartspot.y, 0);
    EXPECT_EQ(aiball.restartspot.z, 700);
    aiball.outpoint = {-g.halfwidth, 0, -700};
    aiplacerestartball(RESTART_THROWIN);
    EXPECT_EQ(aiball.restartspot.x, -g.halfwidth - 32);

    // Corners and goal kicks by the side where the ball went out.
    aiball.outpoint = {300, 0, g.halflength + 10};
    aiplacerestartball(RESTART_CORNER);
    EXPECT_GT(aiball.restartspot.x, 0);
    EXPECT_GT(aiball.restartspot.z, 0);
    aiball.outpoint = {-300, 0, -g.halflength - 10};
    aiplacerestartball(RESTART_CORNER);
    EXPECT_LT(aiball.restartspot.x, 0);
    EXPECT_LT(aiball.restartspot.z, 0);
    aiplacerestartball(RESTART_GOALKICK);
    EXPECT_LT(aiball.restartspot.z, 0);
    EXPECT_GT(aiball.restartspot.z, -g.halflength);

    // Penalties: the goal the restart team attacks.
    matchstate.restartside = 0;
    aiplacerestartball(RESTART_PENALTY);
    EXPECT_EQ(aiball.restartspot.z, g.penaltyspots[1].z);
    matchstate.restartside = 1;
    aiplacerestartball(RESTART_PENALTY);
    EXPECT_EQ(aiball.restartspot.z, g.penaltyspots[0].z);
    aiplacerestartball(RESTART_KICKOFF);
    EXPECT_EQ(aiball.restartspot.x, g.centrespot.x);
    EXPECT_EQ(aiball.restartspot.z, g.centrespot.z);
    aiball.outpoint = {55, 0, 66};
    aiplacerestartball(RESTART_DEADBALL);
    EXPECT_EQ(aiball.restartspot.x, 55);
    EXPECT_EQ(aiball.restartspot.z, 66);
}

TEST(Restarts, FreeKickSpotIsClamped)
{
    struct Case {
        PitchVector foul;
        int32_t x, z;   // expected, in terms of the half measures below
    };
    restartsetup();
    const PitchGeometry& g = matchstate.pitch;
    const int32_t hw = g.halfwidth, hl = g.halflength;
    const Case cases[] = {
        {{hw + 50, 0, hl + 50}, hw - 80, hl - 80},          // wide: only the outer margin
        {{-hw, 0, -hl}, -(hw - 80), -(hl - 80)},
        {{100, 0, hl - 100}, 100, hl - 288},                // in front of goal: off the goal area
        {{-479, 0, -(hl - 5)}, -479, -(hl - 288)},
        {{480, 0, hl - 100}, 480, hl - 100},                // at the goal area's edge: not moved
        {{200, 0, 300}, 200, 300},
    };
    for (const Case& c : cases) {
        aifoul.position = c.foul;
        aiplacerestartball(RESTART_FREEKICK);
        EXPECT_EQ(aiball.restartspot.x, c.x) << c.foul.x << "," << c.foul.z;
        EXPECT_EQ(aiball.restartspot.z, c.z) << c.foul.x << "," << c.foul.z;
    }
}

// Team 1 defends positive z; its outfield players stand along a line in
// front of its goal so every wall slot has a player near it.
void wallsetup(int32_t x, int32_t z)
{
    restartsetup();
    matchstate.teams[1].side = 1;
    for (int i = 1; i < 11; i++)
        teamfixture::place(player(1, i), 60 * i - 300, z + 400);
    aiball.restartspot = {x, 0, z};
}

std::vector<PlayerContext*> wall()
{
    std::vector<PlayerContext*> w;
    for (int i = 0; i < 11; i++)
        if (player(1, i)->state == STATE_WALL)
            w.push_back(player(1, i));
    return w;
}

TEST(Restarts, WallSizeAndDistance)
{
    const int32_t hl = [] {
        restartsetup();
        return matchstate.pitch.halflength;
    }();
    struct Case {
        int32_t x, z;
        size_t size;
    };
    const Case cases[] = {
        {0, hl - 1000, 4},      // central, just outside the area
        {0, hl - 1200, 3},      // central, 25 yards out
        {1100, hl - 900, 3},    // wide of the penalty area
        {0, hl - 1900, 3},      // far out but within 40 yards
        {0, hl - 1950, 0},      // beyond 40 yards: no wall
    };
    for (const Case& c : cases) {
        wallsetup(c.x, c.z);
        aisetupwall(&matchstate.teams[1]);
        const std::vector<PlayerContext*> w = wall();
        EXPECT_EQ(w.size(), c.size) << c.x << "," << c.z;
        EXPECT_EQ(teamfixture::count("cmtnotewall"), static_cast<int>(c.size));
        for (PlayerContext* p : w) {
            EXPECT_TRUE(p->flags & PFLAG_SETPIECEMARK);
            EXPECT_FALSE(p->flags & PFLAG_EXCLUDED);
            // Every wall slot is 560 from the ball, give or take the spread.
            const int32_t d = teamdistance(p->mover.target.x - c.x, p->mover.target.z - c.z);
            EXPECT_GE(d, 540);
            EXPECT_LE(d, 620);
        }
    }
}

TEST(Restarts, CentralWallIsCentredAcrossTheLine)
{
    restartsetup();
    const int32_t z = matchstate.pitch.halflength - 1000;
    wallsetup(0, z);
    aisetupwall(&matchstate.teams[1]);
    std::vector<int32_t> xs;
    for (PlayerContext* p : wall()) {
        EXPECT_EQ(p->mover.target.z, z + 560);
        xs.push_back(p->mover.target.x);
    }
    std::sort(xs.begin(), xs.end());
    ASSERT_EQ(xs.size(), 4u);
    EXPECT_EQ(xs[1] - xs[0], 38);
    EXPECT_EQ(xs[2] - xs[1], 38);
    EXPECT_EQ(xs[3] - xs[2], 38);
    // One step back from the line, so the line runs through the wall.
    EXPECT_LE(xs[0], 0);
    EXPECT_GE(xs[3], 0);
}

TEST(Restarts, FreeKickSetsAWallForTheOtherTeam)
{
    restartsetup();
    wallsetup(0, matchstate.pitch.halflength - 1000);
    matchstate.restartpending = RESTART_FREEKICK;   // the referee's pending restart
    aisetrestart(RESTART_FREEKICK, 0);
    EXPECT_EQ(wall().size(), 4u);
    EXPECT_EQ(player(0, 5)->state, STATE_FREEKICKTAKER);
}

TEST(Restarts, TeamAnimation)
{
    restartsetup();
    player(0, 3)->flags |= PFLAG_GROUNDED;
    player(0, 4)->flags |= PFLAG_GROUNDED;
    aiteamanimation(&matchstate.teams[0], 77, 88);
    EXPECT_EQ(player(0, 0)->motion.animid, 77);
    EXPECT_EQ(player(0, 1)->motion.animid, 88);
    EXPECT_EQ(player(0, 3)->motion.animid, 39);
    EXPECT_FALSE(player(0, 3)->flags & PFLAG_GROUNDED);
    aiteamanimation(&matchstate.teams[1], 38, 38);
    player(1, 2)->flags |= PFLAG_GROUNDED;
    aiteamanimation(&matchstate.teams[1], 38, 38);
    EXPECT_EQ(player(1, 2)->motion.animid, 38);
}

TEST(Restarts, TeamStateCancelsAPreparedStrike)
{
    restartsetup();
    PlayerContext* p = player(0, 7);
    p->strike.flags = 0x0C | 0x10;
    aiball.carrier = p;
    aisetteamstate(&matchstate.teams[0], 1, KEEP_NONE, POSITION_NONE);
    EXPECT_EQ(p->strike.flags, 0x10);
    EXPECT_EQ(aiball.carrier, nullptr);
    EXPECT_EQ(p->state, 1);
    // Kept state and kept position are left alone.
    restartsetup();
    player(0, 2)->state = 5;
    aisetteamstate(&matchstate.teams[0], 1, 5, 3);
    EXPECT_EQ(player(0, 2)->state, 5);
    EXPECT_EQ(player(0, 3)->state, 0);
    EXPECT_EQ(player(0, 4)->state, 1);
}

} // namespace
