// The pop-up queue's reactions to match events, on the real event bus with a
// match state set up by hand.
#include <gtest/gtest.h>

#include <cstring>

#include "lib/core/memory.h"
#include "match/eventbus.h"
#include "match/matchstate.h"
#include "present/igpopups.h"
#include "presenttest.h"

namespace {

// Every test starts from the same match: a friendly with two teams of one keeper each, an empty
// queue and both chances at 100. The event bus and the match state are reset before iginitpopups,
// so nothing from an earlier test reaches the queue.
class Popups : public MemoryTest {
protected:
    // The player contexts hold only a pointer to these names, so the array has to live as long as
    // matchstate refers to it.
    PlayerInfo infos[2] = {};
    void SetUp() override
    {
        MemoryTest::SetUp();
        aiclearevents();
        matchstate = MatchState{};
        matchstate.gametype = GAMETYPE_FRIENDLY;
        matchstate.halflength = 4;
        // 240 seconds is the half length of 4 minutes. The two figures have to agree, as the match
        // clock test relies on both.
        matchstate.periods[0] = {PERIOD_FIRSTHALF, 240, 0, 0};
        matchstate.periods[1] = {PERIOD_SECONDHALF, 240, 1, 1};
        for (int t = 0; t < 2; t++) {
            MatchTeamBlock& b = matchstate.teams[t];
            b.teamindex = t;
            b.onpitch = 1;
            // The second team's players start at slot 11, so the keepers stand in slots 0 and 11.
            PlayerContext& keeper = matchstate.players[t * 11];
            keeper.place = 0;
            keeper.team = &b;
            keeper.matchrec = &matchstate.teamrecords[t].players[0];
            std::snprintf(infos[t].name, sizeof infos[t].name, "%s", t ? "B. Second" : "A. First");
            keeper.info = &infos[t];
            b.players[0] = &keeper;
        }
        iginitpopups();
        // At 100 per cent no random draw can hold a pop-up back, which keeps the expected queues
        // exact.
        igsetpopupchances(100, 100);
    }
    void TearDown() override
    {
        igclosepopups();
        // The keepers point into this fixture, which is gone with the test.
        matchstate = MatchState{};
    }

    // Drains the queue.
    std::vector<PopupRecord> records()
    {
        std::vector<PopupRecord> out;
        // The record is copied before igdroppopup, because the pointer refers to the queue's own
        // entry. Without the drop the loop would see the same record again.
        for (PopupRecord* r = ignextpopup(); r; r = ignextpopup()) {
            out.push_back(*r);
            igdroppopup();
        }
        return out;
    }
    // This drains the queue as records() does, so a second call in a row gives an empty list.
    std::vector<int32_t> kinds()
    {
        std::vector<int32_t> out;
        for (const PopupRecord& r : records())
            out.push_back(r.kind);
        return out;
    }
};

TEST_F(Popups, AGoalInAShootOutQueuesTheShootOutPanel)
{
    matchstate.periodkind = PERIOD_SHOOTOUT;
    aicalleventhandlers(2);
    EXPECT_EQ(kinds(), std::vector<int32_t>{POPUP_SHOOTOUT});
}

TEST_F(Popups, FullTimeNamesTheKeeperOfACleanSheetOnly)
{
    // A goalless draw leaves both goals clean, yet no keeper is named. 2-0 names the keeper of
    // team 0, whose name loses its dot on the card.
    struct Case {
        uint32_t score[2];
        bool cleansheet;
    } cases[] = {{{0, 0}, false}, {{2, 0}, true}, {{2, 1}, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.score[0] * 10 + c.score[1]);
        matchstate.score[0] = c.score[0];
        matchstate.score[1] = c.score[1];
        matchstate.endflags = ENDFLAG_OVER;
        aicalleventhandlers(9);
        const std::vector<PopupRecord> queued = records();
        ASSERT_FALSE(queued.empty());
        EXPECT_EQ(queued[0].kind, POPUP_SCORE);
        bool found = false;
        for (const PopupRecord& r : queued)
            if (r.kind == POPUP_CLEANSHEET) {
                found = true;
                EXPECT_EQ(r.team, 0);
                EXPECT_STREQ(r.name, "A First");
            }
        EXPECT_EQ(found, c.cleansheet);
    }
}

TEST_F(Popups, AnAbandonedMatchShowsOnlyTheBlankCard)
{
    matchstate.endflags = ENDFLAG_OVER;
    // Event 9 queues the score card in the full-time test. Here event 10 comes first, and the 9
    // after it must add nothing.
    aicalleventhandlers(10);
    aicalleventhandlers(9);
    EXPECT_EQ(kinds(), std::vector<int32_t>{POPUP_BLANK});
}

TEST_F(Popups, PossessionPercentagesAddUpToAHundred)
{
    // One tick against two is 33.3 to 66.7 per cent. The expected 34 and 66 show the second share
    // cut to a whole number and the first given the rest. With no ticks at all both are 0, not
    // 100.
    struct Case {
        uint32_t a, b;
        int32_t first, second;
    } cases[] = {{1, 2, 34, 66}, {0, 1, 0, 100}, {0, 0, 0, 0}, {1, 1, 50, 50}};
    for (const Case& c : cases) {
        matchstate.teamrecords[0].middleticks = c.a;
        matchstate.teamrecords[1].ownticks = c.b;
        // Starting from -1 proves that both results are written even when there is no possession
        // to divide.
        int32_t first = -1, second = -1;
        igpossession(&first, &second);
        EXPECT_EQ(first, c.first) << c.a << " " << c.b;
        EXPECT_EQ(second, c.second) << c.a << " " << c.b;
    }
}

TEST_F(Popups, MatchSecondsStopAtThePeriodsEnd)
{
    // Half length 4 minutes: 240 seconds of play are 45 minutes shown.
    EXPECT_EQ(igmatchseconds(120), 1350u);
    EXPECT_EQ(igmatchseconds(240), 2700u);
    EXPECT_EQ(igmatchseconds(300), 2700u);
    // The second period ends at 480 seconds, which is shown as 90 minutes, or 5400 seconds.
    matchstate.periodnumber = 1;
    EXPECT_EQ(igmatchseconds(480), 5400u);
    EXPECT_EQ(igmatchseconds(999), 5400u);
    // A half length of 0 has no football time.
    matchstate.halflength = 0;
    EXPECT_EQ(igmatchseconds(100), 0u);
}

TEST_F(Popups, TheQueueNeverHoldsMoreThanItsSlots)
{
    for (int i = 0; i < 30; i++)
        aicalleventhandlers(41);
    // The count comes first, because kinds() empties the queue.
    EXPECT_EQ(igpopupcount(), POPUP_SLOTS);
    // The block behind the queue is untouched: the memory checks still pass.
    EXPECT_EQ(kinds().size(), size_t(POPUP_SLOTS));
}

TEST_F(Popups, StatisticsWaitForTheirInterval)
{
    matchstate.restartkind = RESTART_INPLAY;
    matchstate.matchticks = 100;
    aicalleventhandlers(17);
    EXPECT_EQ(igispopupqueued(POPUP_CORNERS), 1);
    igdroppopup();
    // 1199 ticks after the first card is one too few, while exactly 1200 is enough. The first card
    // was dropped, so a count of 0 means that nothing new was queued.
    matchstate.matchticks = 100 + 1199;
    aicalleventhandlers(18);
    EXPECT_EQ(igpopupcount(), 0);
    matchstate.matchticks = 100 + 1200;
    aicalleventhandlers(18);
    EXPECT_EQ(igispopupqueued(POPUP_CORNERS), 1);
}

TEST_F(Popups, ChancesAreClampedAndZeroQueuesNothing)
{
    // The negative chance must act as 0. Twenty events make it unlikely that a small remaining
    // chance goes unnoticed.
    igsetpopupchances(-5, 0);
    matchstate.restartkind = RESTART_INPLAY;
    for (int i = 0; i < 20; i++)
        aicalleventhandlers(35);
    EXPECT_EQ(igpopupcount(), 0);
}

}  // namespace
