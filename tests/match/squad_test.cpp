// Squad places: the set-up of the slots from the squad copy, the support
// table, the designated takers and the key-player pair, the fills and the
// team screens' round trip of the squad copy.
#include <gtest/gtest.h>
#include <set>
#include "match/skills.h"
#include "match/substitutions.h"
#include "match/teamshape.h"
#include "squadfixture.h"

namespace {

using namespace squadfixture;

class Squad : public ::testing::Test {
protected:
    void SetUp() override { setup(); }
    void TearDown() override { pendingtrace = nullptr; }
    MatchTeamBlock& team(int t) { return matchstate.teams[t]; }
    PlayerContext* slot(int t, int j) { return matchstate.teams[t].players[j]; }
};

// Every slot on the pitch names a squad player of its own whose info and
// record are the ones of that player; nobody twice.
void expectconsistent(int t)
{
    const MatchTeamBlock& b = matchstate.teams[t];
    const SubstitutionRecord& r = matchstate.subs[t];
    std::set<int> seen;
    for (uint32_t j = 0; j < b.onpitch; j++) {
        const uint8_t s = r.lineup[j];
        ASSERT_LT(s, PLAYERS) << "slot " << j;
        EXPECT_TRUE(seen.insert(s).second) << "squad player " << int(s) << " twice";
        EXPECT_EQ(b.players[j]->info, matchstate.teamsetup[t].players[s]) << "slot " << j;
        EXPECT_EQ(b.players[j]->matchrec, &matchstate.teamrecords[t].players[s]) << "slot " << j;
        EXPECT_EQ(b.squad.places[b.players[j]->place].player, s) << "slot " << j;
        EXPECT_TRUE(b.squad.places[b.players[j]->place].active) << "slot " << j;
    }
}

TEST_F(Squad, SetupMapsThePlacesToTheSlots)
{
    for (int t = 0; t < 2; t++) {
        EXPECT_EQ(team(t).squad.unused3, 1);   // converted
        for (int j = 0; j < 11; j++) {
            EXPECT_EQ(matchstate.subs[t].lineup[j], j);
            EXPECT_EQ(matchstate.subs[t].committed[j], j);
            EXPECT_EQ(matchstate.subs[t].working[j], j);
            EXPECT_EQ(slot(t, j)->place, PLACES[j]);
            EXPECT_EQ(slot(t, j)->homeposition, PLACES[j]);
            EXPECT_EQ(slot(t, j)->startplace, PLACES[j]);
            EXPECT_EQ(slot(t, j)->line, ailineofplace(PLACES[j]));
        }
        EXPECT_EQ(team(t).goalkeeper, slot(t, 0));
        expectconsistent(t);
        EXPECT_EQ(matchstate.subs[t].subsleft, 3);
        EXPECT_EQ(aigetsquadindex(t, 9), 9u);
    }
    EXPECT_EQ(aiplaceofsquadindex(0, 7), 10);
    EXPECT_EQ(aiplaceofsquadindex(0, 14), -1);
}

TEST_F(Squad, UnmatchedIdAndOversizedShapeLeaveNoStaleSlot)
{
    // Slots that carried another match's players must all be bound anew.
    static PlayerInfo stale{};
    static PlayerMatchRecord stalerec{};
    for (PlayerContext* p : team(0).players) {
        p->info = &stale;
        p->matchrec = &stalerec;
    }
    SquadRecord s = storedsquad(0);
    s.places[5].player = 9999;   // nobody of this squad
    s.formations[0] = {1, 1, 6, 5, 3, 0, 0};
    s.places[1].active = s.places[4].active = s.places[12].active = s.places[14].active = 1;
    s.places[1].player = idof(0, 11);
    s.places[4].player = idof(0, 12);
    s.places[12].player = idof(0, 13);
    s.places[14].player = idof(0, 14);
    prepare(0, s);
    aisetupsquad(0);
    const SquadFormation& f = team(0).squad.formations[0];
    EXPECT_LE(f.defence, 5);
    EXPECT_LE(int(f.keeper) + f.sweeper + f.defence + f.midfield + f.attack, 11);
    EXPECT_EQ(team(0).onpitch, 11u);
    expectconsistent(0);
    for (int j = 0; j < 11; j++) {
        EXPECT_NE(slot(0, j)->info, &stale);
        EXPECT_NE(slot(0, j)->matchrec, &stalerec);
    }
    for (int k = 0; k < SQUADPLACES; k++)
        EXPECT_TRUE(!team(0).squad.places[k].active || team(0).squad.places[k].player < PLAYERS) << "place " << k;
}

TEST_F(Squad, SupportTable)
{
    for (int tactic : {0, 2, 4}) {
        team(0).tactic = tactic;
        aiapplytactic(0);
        const MatchTeamBlock& b = team(0);
        for (int k = 0; k < 4; k++)
            EXPECT_EQ(b.supporttable[0][k], SUPPORT_NONE);
        for (int j = 1; j < 11; j++) {
            const uint8_t* row = b.supporttable[slot(0, j)->place];
            std::set<int> named;
            for (int k = 0; k < 4; k++) {
                if (row[k] == SUPPORT_NONE)
                    continue;
                EXPECT_NE(row[k], j) << "slot " << j << " supports himself";
                EXPECT_LT(row[k], 11);
                EXPECT_TRUE(named.insert(row[k]).second) << "slot " << j << " names " << int(row[k]) << " twice";
            }
        }
    }
    // Place 2 under the normal tactic: places 8, 3 and 7 (slots 6, 2, 5), then none.
    team(0).tactic = 2;
    aiapplytactic(0);
    EXPECT_EQ((std::vector<int>(team(0).supporttable[2], team(0).supporttable[2] + 4)),
              (std::vector<int>{6, 2, 5, 255}));
    // Place 13: 14 is empty, its alternatives 15 (slot 10); 9 is empty, then
    // 10 (slot 7); 7 (slot 5); 8 (slot 6).
    EXPECT_EQ((std::vector<int>(team(0).supporttable[13], team(0).supporttable[13] + 4)),
              (std::vector<int>{10, 7, 5, 6}));
}

TEST_F(Squad, DesignatedTakers)
{
    // Weights rise with the squad index: the striker in place 15 (squad 10)
    // takes the free kicks and the penalties.
    const uint16_t* takers = team(0).squad.roles;
    EXPECT_EQ(takers[0], 8);    // place 11, first of 16, 11, ...
    EXPECT_EQ(takers[1], 5);    // place 7, first of 12, 7, ...
    EXPECT_EQ(takers[2], 10);
    EXPECT_EQ(takers[3], takers[2]);
    EXPECT_EQ((std::vector<int>(takers + 4, takers + 9)), (std::vector<int>{10, 9, 8, 7, 6}));

    // An injured corner taker gives way; the keeper only when nobody else is there.
    matchstate.teamrecords[0].players[8].recflags |= REC_INJURED;
    for (uint16_t& t : team(0).squad.roles)
        t = TAKER_NONE;
    aipicktakers(0);
    EXPECT_EQ(takers[0], 7);    // place 10
    for (int k = 1; k < SQUADPLACES; k++)
        team(0).squad.places[k].active = 0;
    for (uint16_t& t : team(0).squad.roles)
        t = TAKER_NONE;
    aipicktakers(0);
    EXPECT_EQ(takers[0], 0);
    EXPECT_EQ(takers[1], 0);
}

TEST_F(Squad, ShootOutOrderTakesTheInjuredLast)
{
    // Five places used: keeper, three outfield players and an injured one.
    for (int k = 1; k < SQUADPLACES; k++)
        team(0).squad.places[k].active = 0;
    for (int k : {2, 3, 7, 13})
        team(0).squad.places[k].active = 1;
    matchstate.teamrecords[0].players[9].recflags |= REC_INJURED;   // place 13, the best
    for (uint16_t& t : team(0).squad.roles)
        t = TAKER_NONE;
    aipicktakers(0);
    uint16_t* takers = team(0).squad.roles;
    EXPECT_EQ((std::vector<int>(takers + 4, takers + 9)), (std::vector<int>{5, 2, 1, 0, 9}));
    // A kept entry is never named again.
    takers[4] = takers[5] = TAKER_NONE;
    takers[6] = 5;
    takers[7] = takers[8] = TAKER_NONE;
    aipicktakers(0);
    EXPECT_EQ((std::vector<int>(takers + 4, takers + 9)), (std::vector<int>{2, 1, 5, 0, 9}));
}

TEST_F(Squad, KeyPlayerMarking)
{
    // Team 1's squad player 9 stands in place 13: team 0 marks him from
    // place 5 (the first used of 5, 4, 6, 1), squad player 3.
    aisetmarkingtarget(team(0).squad, 9);
    aipicktakers(0);
    EXPECT_EQ(team(0).keyopponent, slot(1, 9));
    EXPECT_EQ(team(0).keyplayer, slot(0, 3));
    EXPECT_EQ(aigetkeyplayer(0), 3u);
    // A target in place 0, or not on the pitch, is cleared.
    for (uint16_t target : {uint16_t(0), uint16_t(14)}) {
        aisetmarkingtarget(team(0).squad, target);
        aipicktakers(0);
        EXPECT_EQ(aimarkingtarget(team(0).squad), 255) << target;
        EXPECT_EQ(team(0).keyplayer, nullptr);
        EXPECT_EQ(team(0).keyopponent, nullptr);
        EXPECT_EQ(aigetkeyplayer(0), 255u);
    }
}

TEST_F(Squad, SquadCopyRoundTrip)
{
    const SquadRecord before = team(0).squad;
    uint8_t support[SQUADPLACES][4];
    std::memcpy(support, team(0).supporttable, sizeof support);
    SquadRecord copy;
    EXPECT_EQ(aigetsquadcopy(&copy, 0), 1);
    EXPECT_EQ(aisetsquadcopy(&copy, 0), 1);
    EXPECT_EQ(std::memcmp(&team(0).squad, &before, sizeof before), 0);
    EXPECT_EQ(std::memcmp(team(0).supporttable, support, sizeof support), 0);
    expectconsistent(0);

    // The copy shows the plan; taking it back leaves the plan alone.
    ASSERT_EQ(aiapplyswap(0, 9, 14), 1);
    aigetsquadcopy(&copy, 0);
    EXPECT_EQ(copy.places[13].player, 14);
    EXPECT_EQ(team(0).squad.places[13].player, 9);
}

TEST_F(Squad, EditedShapeIsTakenAndReducedToThePlayersPlaced)
{
    SquadRecord copy;
    aigetsquadcopy(&copy, 0);
    copy.formations[0] = {1, 0, 4, 3, 3, 0, 0};   // one midfielder forward
    copy.tactics[0] = 4;
    copy.places[13].x = 7;
    aisetsquadcopy(&copy, 0);
    EXPECT_EQ(team(0).tactic, 4);
    EXPECT_EQ(team(0).squad.places[13].x, 7);
    for (int k = 0; k < SQUADPLACES; k++)
        EXPECT_EQ(team(0).squad.places[k].active, k == 0 || k == 2 || k == 3 || k == 5 || k == 6 || k == 8 ||
                                                      k == 9 || k == 10 || (k >= 13 && k <= 15))
            << "place " << k;
    expectconsistent(0);
    // The players keep their slots and take the new places.
    for (int j = 0; j < 11; j++)
        EXPECT_EQ(matchstate.subs[0].lineup[j], j);

    // Ten placed after a sending-off: an edited shape of twelve loses two,
    // the first from the sweeper, then from the fullest line.
    aisendoff(0, 4);
    aigetsquadcopy(&copy, 0);
    copy.formations[0] = {1, 1, 4, 4, 2, 0, 0};
    aisetsquadcopy(&copy, 0);
    const SquadFormation& f = team(0).squad.formations[0];
    EXPECT_EQ((std::vector<int>{f.keeper, f.sweeper, f.defence, f.midfield, f.attack}),
              (std::vector<int>{1, 0, 3, 4, 2}));
    EXPECT_EQ(team(0).squad.count, 10);
    expectconsistent(0);
}

TEST_F(Squad, ReplaceFromTheSquadAfterASendingOff)
{
    aisendoff(0, 0);   // the keeper
    EXPECT_EQ(team(0).goalkeeper, nullptr);
    EXPECT_EQ(team(0).onpitch, 10u);
    aiapplyshape(0, {1, 0, 4, 4, 1, 0, 0});
    aireplaceteam(0, 1);
    expectconsistent(0);
    // Somebody stands in goal again, and only the ten are used.
    ASSERT_NE(team(0).goalkeeper, nullptr);
    EXPECT_EQ(team(0).goalkeeper->place, 0);
    std::set<int> squadplayers;
    for (int j = 0; j < 10; j++)
        squadplayers.insert(matchstate.subs[0].lineup[j]);
    EXPECT_EQ(squadplayers, (std::set<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
}

TEST_F(Squad, PickLineupLeavesOutThoseOutOfTheMatch)
{
    matchstate.teamrecords[0].players[0].recflags |= REC_OUT;
    matchstate.teamrecords[0].players[9].recflags |= REC_OUT;
    aipicklineup(0);
    expectconsistent(0);
    for (int j = 0; j < 11; j++) {
        EXPECT_NE(matchstate.subs[0].lineup[j], 0);
        EXPECT_NE(matchstate.subs[0].lineup[j], 9);
    }
    // The bench keeper keeps goal; the best striker plays up front.
    EXPECT_EQ(team(0).goalkeeper->matchrec->squadindex, 11u);
    EXPECT_EQ(aiplaceofsquadindex(0, 14) >= 12, true);
}

} // namespace
