// Substitutions: the checks of one exchange, the plan and its commit or
// cancel, the substitution carried out, the sending-off, and the computer's
// own changes.
#include <gtest/gtest.h>
#include "match/rules.h"
#include "match/skills.h"
#include "match/substitutions.h"
#include "squadfixture.h"

namespace {

using namespace squadfixture;

class Subs : public ::testing::Test {
protected:
    void SetUp() override
    {
        setup();
        aifoul = FoulRecord{};
    }
    void TearDown() override { pendingtrace = nullptr; }
    MatchTeamBlock& team(int t) { return matchstate.teams[t]; }
    SubstitutionRecord& subs(int t) { return matchstate.subs[t]; }
    std::vector<int> line(const uint8_t* l) { return std::vector<int>(l, l + 11); }
};

TEST_F(Subs, CheckSwapTable)
{
    struct Case {
        const char* what;
        int32_t a, b;
        int32_t result, kind;
    };
    const Case cases[] = {
        {"himself", 9, 9, 1, 0},
        {"beyond the squad", 9, 16, 1, 0},
        {"negative", -1, 14, 1, 0},
        {"on for off", 9, 14, 0, SWAP_NEW},
        {"off for on", 14, 9, 0, SWAP_NEW},
        {"two on the pitch", 9, 10, 0, SWAP_SLOTS},
        {"two on the bench", 13, 14, 0, SWAP_NOTHING},
    };
    for (const Case& c : cases) {
        int32_t kind = -7;
        const SubstitutionRecord before = subs(0);
        EXPECT_EQ(aicheckswap(0, c.a, c.b, &kind), c.result) << c.what;
        EXPECT_EQ(kind, c.kind) << c.what;
        EXPECT_EQ(std::memcmp(&before, &subs(0), sizeof before), 0) << c.what;
    }

    int32_t kind = 0;
    // No substitutions left: a bench player cannot come into the plan.
    subs(0).subsleft = 0;
    EXPECT_EQ(aicheckswap(0, 9, 14, &kind), SWAPREFUSE_NOSUBS);
    EXPECT_EQ(aiapplyswap(0, 9, 14), 0);
    EXPECT_EQ(line(subs(0).working), line(subs(0).lineup));
    subs(0).subsleft = 3;
    // Substituted off or sent off: never again.
    for (uint8_t flag : {uint8_t(REC_SUBSTITUTED), uint8_t(REC_SENTOFF | REC_OUT)}) {
        matchstate.teamrecords[0].players[14].recflags = flag;
        EXPECT_EQ(aicheckswap(0, 9, 14, &kind), SWAPREFUSE_GONE) << int(flag);
        EXPECT_EQ(kind, 0);
    }
    matchstate.teamrecords[0].players[14].recflags = 0;
    // The player being booked, until the booking restart ends.
    matchstate.restartkind = 10;
    aifoul.card = FOULCARD_YELLOW;
    aifoul.offender = team(0).players[9];
    EXPECT_EQ(aicheckswap(0, 9, 14, &kind), SWAPREFUSE_BOOKING);
    EXPECT_EQ(aicheckswap(0, 14, 9, &kind), SWAPREFUSE_BOOKING);
    EXPECT_EQ(aicheckswap(0, 8, 14, &kind), 0);
    matchstate.restartkind = 9;
    EXPECT_EQ(aicheckswap(0, 9, 14, &kind), 0);

    // A decided substitution: the incoming player cannot be planned again.
    ASSERT_EQ(aiapplyswap(0, 9, 14), 1);
    ASSERT_EQ(aicommitswaps(0), 1);
    EXPECT_EQ(aicheckswap(0, 14, 13, &kind), SWAPREFUSE_PENDING);
    EXPECT_EQ(aicheckswap(0, 9, 13, &kind), SWAPREFUSE_PENDING);
    // A planned incoming player sent back: the substitution is undone.
    ASSERT_EQ(aiapplyswap(0, 8, 13), 1);
    EXPECT_EQ(aicheckswap(0, 13, 8, &kind), 0);
    EXPECT_EQ(kind, SWAP_UNDONE);
    // ... or replaced by another bench player: changed.
    EXPECT_EQ(aicheckswap(0, 13, 12, &kind), 0);
    EXPECT_EQ(kind, SWAP_CHANGED);
}

TEST_F(Subs, PlayersOnThePitchExchangeAtTheCommit)
{
    PlayerContext* nine = team(0).players[9];
    const int32_t place = nine->place;
    ASSERT_EQ(aiapplyswap(0, 9, 10), 1);
    EXPECT_EQ(subs(0).planned, 0);
    EXPECT_EQ(aicommitswaps(0), 0);
    EXPECT_EQ(subs(0).pending, 0);
    EXPECT_EQ(subs(0).lineup[9], 10);
    EXPECT_EQ(subs(0).lineup[10], 9);
    EXPECT_EQ(line(subs(0).committed), line(subs(0).lineup));
    EXPECT_EQ(line(subs(0).working), line(subs(0).lineup));
    // The slot keeps its place; its player is the other one now.
    EXPECT_EQ(nine->place, place);
    EXPECT_EQ(nine->matchrec->squadindex, 10u);
    EXPECT_EQ(team(0).squad.places[place].player, 10);
    int t = -1;
    int32_t slot = 0;
    EXPECT_EQ(aifindpendingsub(&t, &slot), 0);
    EXPECT_EQ(slot, 255);
}

TEST_F(Subs, ApplyThenCancelRestoresThePlan)
{
    ASSERT_EQ(aiapplyswap(0, 9, 14), 1);
    ASSERT_EQ(aiapplyswap(0, 4, 12), 1);
    EXPECT_EQ(subs(0).planned, 2);
    EXPECT_EQ(aisubsavailable(0), 1u);
    EXPECT_EQ(aicancelswaps(0), 2);
    EXPECT_EQ(line(subs(0).working), line(subs(0).committed));
    EXPECT_EQ(subs(0).pending, 0);
    EXPECT_EQ(subs(0).planned, 0);
    EXPECT_EQ(subs(0).subsleft, 3);
    EXPECT_EQ(aisubsavailable(0), 3u);
}

TEST_F(Subs, SubstitutionCarriedOut)
{
    for (uint32_t allowed : {3u, SUBS_NOLIMIT}) {
        setup(allowed);
        matchstate.elapsedbefore = 2700;   // the second half: the leaving player is marked
        matchstate.teamrecords[0].players[4].recflags |= REC_INJURED;
        team(0).injuredonpitch = 1;
        ASSERT_EQ(aiapplyswap(0, 4, 12), 1);
        ASSERT_EQ(aicommitswaps(0), 1);
        EXPECT_EQ(subs(0).pending, 1);
        int t = -1;
        int32_t slot = -1;
        ASSERT_EQ(aifindpendingsub(&t, &slot), 1);
        EXPECT_EQ(t, 0);
        EXPECT_EQ(slot, 4);
        EXPECT_EQ(aisubstitute(1), 0);   // nothing pending there
        ASSERT_EQ(aisubstitute(0), 1);
        EXPECT_EQ(subs(0).lineup[4], 12);
        EXPECT_EQ(team(0).players[4]->matchrec->squadindex, 12u);
        EXPECT_EQ(team(0).players[4]->startplace, PLACES[4]);
        EXPECT_EQ(subs(0).pending, 0);
        EXPECT_EQ(uint32_t(subs(0).subsleft), allowed == 3 ? 2 : SUBS_NOLIMIT);
        EXPECT_EQ(team(0).injuredonpitch, 0);
        EXPECT_EQ(matchstate.teamrecords[0].players[4].recflags & REC_SUBSTITUTED, allowed == 3 ? REC_SUBSTITUTED : 0);
        EXPECT_EQ(aisubstitute(0), 0);
    }
}

TEST_F(Subs, SendingOffDropsThePendingSubstitutionAndShiftsTheSlots)
{
    ASSERT_EQ(aiapplyswap(0, 4, 12), 1);
    ASSERT_EQ(aicommitswaps(0), 1);
    PlayerContext* gone = team(0).players[4];
    PlayerContext* next = team(0).players[5];
    aisendoff(0, 4);
    EXPECT_EQ(subs(0).pending, 0);
    EXPECT_EQ(team(0).onpitch, 10u);
    EXPECT_EQ(team(0).players[4], next);
    EXPECT_EQ(next->index, 4);
    EXPECT_EQ(team(0).players[10], gone);
    EXPECT_EQ(gone->index, 10);
    EXPECT_EQ(line(subs(0).lineup), (std::vector<int>{0, 1, 2, 3, 5, 6, 7, 8, 9, 10, 4}));
    EXPECT_EQ(line(subs(0).committed), line(subs(0).lineup));
    EXPECT_EQ(line(subs(0).working), line(subs(0).lineup));
    EXPECT_FALSE(team(0).squad.places[PLACES[4]].active);
    EXPECT_EQ(team(0).squad.count, 10);
    for (const SquadFormation& f : team(0).squad.formations)
        EXPECT_EQ(f.attack, 1);
    int t = -1;
    int32_t slot = 0;
    EXPECT_EQ(aifindpendingsub(&t, &slot), 0);
    // The sent-off player stays out of every plan.
    matchstate.teamrecords[0].players[4].recflags |= REC_SENTOFF | REC_OUT;
    int32_t kind = 0;
    EXPECT_EQ(aicheckswap(0, 9, 4, &kind), SWAPREFUSE_GONE);
}

TEST_F(Subs, ChooseSubstitute)
{
    struct Case { int32_t slot; int32_t mode; int32_t expect; };
    const Case cases[] = {
        {0, SUBMODE_LIKE, 11},      // keeper for keeper
        {9, SUBMODE_LIKE, 14},      // code 9: the bench striker
        {2, SUBMODE_LIKE, 12},      // code 3: the bench defender
        {4, SUBMODE_ATTACK, 13},    // the first free attacking place is 12: {7, 13} first
        {9, SUBMODE_DEFENCE, 12},   // the first free defensive place is 4: {4}, then {1, 3, 4, 5}
    };
    for (const Case& c : cases)
        EXPECT_EQ(aichoosesubstitute(0, c.slot, c.mode), c.expect) << c.slot << " " << c.mode;
    // An injured player is never chosen: the striker's row falls back to
    // {1, 3, 4, 5, 13, 14, 15}.
    matchstate.teamrecords[0].players[14].recflags |= REC_INJURED;
    EXPECT_EQ(aichoosesubstitute(0, 9, SUBMODE_LIKE), 12);
    subs(0).subsleft = 0;
    EXPECT_EQ(aichoosesubstitute(0, 9, SUBMODE_LIKE), 255);
}

// The computer looks at most once every 20 seconds, never before 20.
TEST_F(Subs, ComputerCadence)
{
    MatchState& m = matchstate;
    m.periodlength = 2700;
    m.lastsubcheck = 0;
    airandomseed(3);
    for (uint32_t t : {0u, 5u, 19u}) {
        m.elapsed = t;
        aicomputersubs();
    }
    EXPECT_EQ(teamfixture::drawsmade(3), 0);   // not even the team was drawn
    m.elapsed = 20;
    aicomputersubs();
    EXPECT_EQ(m.lastsubcheck, 20u);
    for (uint32_t t : {21u, 30u, 39u}) {
        m.elapsed = t;
        aicomputersubs();
        EXPECT_EQ(m.lastsubcheck, 20u) << t;
    }
    m.elapsed = 40;
    aicomputersubs();
    EXPECT_EQ(m.lastsubcheck, 40u);
    // The period clock starting again is seen by itself.
    m.elapsed = 25;
    aicomputersubs();
    EXPECT_EQ(m.lastsubcheck, 25u);
}

TEST_F(Subs, FirstPeriodOnlyCautionedPlayersBelowAverage)
{
    MatchState& m = matchstate;
    m.periodnumber = 0;
    m.periodlength = 2700;
    // Everybody tired; the keeper, one above average and one below are cautioned.
    for (int s = 0; s < 11; s++)
        m.teamrecords[0].players[s].stamina = 3;
    m.teamrecords[0].players[6].skills[0] = 19;   // above the average
    for (int s : {0, 6, 2})
        m.teamrecords[0].players[s].recflags |= REC_CAUTIONED;
    for (uint32_t seed = 1; seed < 40; seed++) {
        airandomseed(seed);
        int32_t mode = 0;
        PlayerContext* p = aichooseplayeroff(0, &mode);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->matchrec->squadindex, 2u) << seed;
        EXPECT_EQ(mode, 0);
    }
    // Once a change is made nobody more goes off in the first period.
    subs(0).subsleft = 2;
    int32_t mode = 0;
    EXPECT_EQ(aichooseplayeroff(0, &mode), nullptr);
}

TEST_F(Subs, ComputerNeverTakesOffTheKeepersPlace)
{
    MatchState& m = matchstate;
    m.periodnumber = 1;
    m.periodlength = 2700;
    for (int s = 0; s < 11; s++) {
        m.teamrecords[0].players[s].stamina = 2;
        m.teamrecords[0].players[s].recflags |= REC_CAUTIONED;
        m.teamrecords[0].players[s].skills[14] = m.teamrecords[0].players[s].skills[15] = 10;
    }
    for (int s = 1; s < 11; s++)
        m.teamrecords[0].players[s].skills[0] = 19;   // the keeper alone below average
    for (uint32_t seed = 1; seed < 20; seed++) {
        airandomseed(seed);
        int32_t mode = 0;
        EXPECT_EQ(aichooseplayeroff(0, &mode), nullptr) << seed;
    }
}

// Two goals down as the last tenth of the second half begins: a defender
// below average goes off and the best player for the first free attacking
// place comes on.
TEST_F(Subs, TrailingLateBringsOnAnAttacker)
{
    MatchState& m = matchstate;
    int done = 0;
    for (uint32_t seed = 1; seed < 60 && done < 3; seed++) {
        setup();
        for (int s : {1, 2, 3, 4})
            m.teamrecords[1].players[s].skills[0] = 2;   // the defenders are below average
        m.periodnumber = 1;
        m.periodlength = 2700;
        m.score[0] = 2;
        m.elapsed = 2431;   // 10 x 2431 > 9 x 2700
        airandomseed(seed);
        aicomputersubs();
        if (subs(1).pending == 0)
            continue;
        done++;
        int t = -1;
        int32_t slot = -1;
        ASSERT_EQ(aifindpendingsub(&t, &slot), 1);
        EXPECT_EQ(t, 1);
        EXPECT_GE(slot, 1);
        EXPECT_LE(slot, 4);   // a defender
        EXPECT_EQ(subs(1).committed[slot], 13);
        EXPECT_EQ(subs(1).scoresub, 1);
    }
    EXPECT_GT(done, 0);
    // Not yet at the last tenth: nothing for the score.
    setup();
    m.periodnumber = 1;
    m.periodlength = 2700;
    m.score[0] = 2;
    m.elapsed = 2430;
    int32_t mode = 0;
    airandomseed(1);
    aichooseplayeroff(1, &mode);
    EXPECT_EQ(mode, 0);
}

} // namespace
