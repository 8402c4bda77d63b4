// The match record: goals, cards, bookings, suspensions, the player records
// filled from the database, possession and territory.
#include <gtest/gtest.h>
#include <cstring>
#include <vector>
#include "db/database.h"
#include "match/matchstate.h"
#include "match/matchstats.h"
#include "match/rules.h"
#include "db/competition.h"

namespace {

// Fixture that puts the global match state, ball and foul record into a known running match before
// each test. The table-driven tests that build up totals also call SetUp again inside their loops,
// so that counts from one row do not leak into the next.
class Stats : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The whole state is cleared first; the fields set below would be lost if this came later.
        matchstate = MatchState{};
        matchstate.gametype = 2;
        matchstate.halflength = 45;
        // Size 2 gives a pitch length of 5088, which the possession test relies on for its third
        // lines.
        aisetpitchsize(2);
        // Possession and territory are counted while the ball is in play, so a test that wants
        // them refused has to change this.
        matchstate.restartkind = RESTART_INPLAY;
        for (int t = 0; t < 2; t++) {
            matchstate.teamsetup[t].squadplayers = 16;
            matchstate.teams[t].onpitch = 11;
            // Slot i holds squad player i, so slot and squad index agree until a test changes the
            // lineup.
            for (int i = 0; i < 11; i++)
                matchstate.subs[t].lineup[i] = static_cast<uint8_t>(i);
        }
        aiclearball();
        aifoul = FoulRecord{};
        airesetstats();
    }
    // Takes a squad index, not a pitch slot, and returns a reference so that tests can both preset
    // and check the live record.
    PlayerMatchRecord& rec(int team, int squadindex) { return matchstate.teamrecords[team].players[squadindex]; }
};

// Entries 0 to 4 of each table are a flat floor and entry 19 is the top speed; between them the
// speed climbs in a straight line. Values are 16.16 fixed point.
TEST_F(Stats, SpeedTables)
{
    const int32_t* pace = aispeedtable(SPEEDTABLE_PACE);
    const int32_t* keeper = aispeedtable(SPEEDTABLE_KEEPER);
    const int32_t* sprint = aispeedtable(SPEEDTABLE_SPRINT);
    for (int i = 0; i <= 4; i++) {
        // 0xE666 is 58982, slightly under 0.9 x 65536, so 7.5 times it gives 442365 where exact
        // 6.75 would be 442368. The tolerance of 4 covers that difference of 3.
        EXPECT_NEAR(pace[i], 6.75 * 65536, 4) << i;   // 7.5 x 0.9, 0.9 being 0xE666
        // 0.75 has an exact fixed-point form, so no tolerance is needed here.
        EXPECT_EQ(keeper[i], 6 * 65536) << i;          // 8.0 x 0.75
        EXPECT_NEAR(sprint[i], 1.92 * 65536, 4) << i;  // 2.4 x 0.8
    }
    EXPECT_EQ(pace[19], 0x78000);
    EXPECT_EQ(keeper[19], 0x80000);
    EXPECT_EQ(sprint[19], 0x26666);
    // Fifteen equal whole-unit steps from entry 4 to the top.
    for (const int32_t* t : {pace, keeper, sprint})
        for (int i = 5; i <= 18; i++) {
            EXPECT_GT(t[i], t[i - 1]);
            // The rise rarely divides evenly by 15, so single steps may differ from the average by
            // up to one unit.
            EXPECT_NEAR(t[i] - t[i - 1], (t[19] - t[4]) / 15.0, 1.0);
        }
    // 2 x 65536 / 15 truncates to 8738, so entry 5 is 393216 + 8738 = 401954.
    EXPECT_EQ(keeper[5], 6 * 65536 + 2 * 65536 / 15);
}

TEST_F(Stats, TeamRecordFromDatabase)
{
    // Byte p of the PlayerInfo holds p - 13 (16..32 -> 3..19); byte 14 holds 2.
    PlayerInfo info{};
    // The test writes raw bytes because the conversion is checked by byte position; moving a field
    // in PlayerInfo would break the expectations below.
    uint8_t* b = reinterpret_cast<uint8_t*>(&info);
    // Each byte gets a different value, so a skill read from the wrong position shows up as a
    // wrong number.
    for (int p = 16; p <= 32; p++)
        b[p] = static_cast<uint8_t>(p - 13);
    b[14] = 2;
    // Copied after the pattern is complete, so the two players differ just in the two bytes
    // changed next.
    PlayerInfo wild = info;
    reinterpret_cast<uint8_t*>(&wild)[31] = 0;    // skill 0 below the range
    reinterpret_cast<uint8_t*>(&wild)[28] = 40;   // pace above it
    PlayerStats injured{}, unavailable{};
    // The two statistics lead to different flags: an absence marks the player injured, while a
    // suspension with bit 0 set marks him out.
    injured.absence = 1;          // byte 11
    unavailable.suspension = 3;   // byte 10, bit 0
    MatchTeamSetup& s = matchstate.teamsetup[1];
    s.squadplayers = 3;
    s.players[0] = &info;
    s.players[1] = &wild;
    s.players[2] = &info;
    s.stats[0] = &injured;
    s.stats[1] = &unavailable;
    // Left-over values set before the full fill: the caution must survive it, the lost stamina
    // must not.
    rec(1, 2).recflags = REC_CAUTIONED;
    rec(1, 2).staminalost = 5;
    // The second argument 1 asks for a full fill, which also sets lost stamina back to zero.
    aiinitteamrecord(1, 1);

    // source[k] is the byte that skill k is read from. Skill 3 comes from byte 21, so it must be
    // 21 - 13 = 8. Skill 16 comes from byte 14, outside the pattern, and must be 2.
    const int source[18] = {31, 32, 17, 21, 24, 29, 18, 16, 30, 19, 20, 22, 23, 25, 27, 26, 14, 28};
    for (int k = 0; k < 18; k++)
        EXPECT_EQ(rec(1, 0).skills[k], k == 16 ? 2 : source[k] - 13) << "skill " << k;
    // The maximum pace and both stamina values are taken from the same bytes as skills 17 and 11,
    // giving 15 and 9.
    EXPECT_EQ(rec(1, 0).pacemax, 28 - 13);
    EXPECT_EQ(rec(1, 0).stamina, 22 - 13);
    EXPECT_EQ(rec(1, 0).staminamax, 22 - 13);
    EXPECT_EQ(rec(1, 2).squadindex, 2u);
    // Out-of-range database values are clamped: the 0 becomes SKILLMIN and the 40 becomes
    // SKILLMAX, and the maximum pace follows the clamped value.
    EXPECT_EQ(rec(1, 1).skills[0], SKILLMIN);
    EXPECT_EQ(rec(1, 1).skills[SKILL_PACE], SKILLMAX);
    EXPECT_EQ(rec(1, 1).pacemax, SKILLMAX);
    EXPECT_EQ(rec(1, 0).recflags, REC_INJURED);
    EXPECT_EQ(rec(1, 1).recflags, REC_OUT);
    EXPECT_EQ(rec(1, 2).recflags, REC_CAUTIONED);   // no statistics: neither bit
    EXPECT_EQ(rec(1, 2).staminalost, 0);

    // Not full: skills again, flags and what was lost kept.
    rec(1, 0).skills[3] = 12;
    rec(1, 0).staminalost = 4;
    rec(1, 0).recflags = REC_SENTOFF;
    // Although player 0 still has an absence in his statistics, this fill does not add
    // REC_INJURED; the flags stay exactly as the match left them.
    aiinitteamrecord(1, 0);
    EXPECT_EQ(rec(1, 0).skills[3], 21 - 13);
    EXPECT_EQ(rec(1, 0).staminalost, 4);
    EXPECT_EQ(rec(1, 0).recflags, REC_SENTOFF);
    // Beyond the squad size nothing is written.
    EXPECT_EQ(rec(1, 3).skills[0], 0);
}

TEST_F(Stats, Goals)
{
    struct Case {
        int32_t gametype;
        uint32_t periodkind;
        int team, owngoal, flag;
        uint32_t score0, score1;
        uint8_t logflags;
        uint16_t goals, owngoals;
    };
    // In the expected log flags 0x01 is the scorer's team, 0x02 an own goal, 0x04 the flag
    // argument and 0x08 the shoot-out period. Team 1 scoring with the flag set gives 0x01 + 0x04 =
    // 0x05. The last row shows that 0x08 follows the period and not the game type.
    const Case cases[] = {
        {2, PERIOD_FIRSTHALF, 0, 0, 0, 1, 0, 0x00, 1, 0},
        {2, PERIOD_SECONDHALF, 1, 0, 1, 0, 1, 0x05, 1, 0},
        {2, PERIOD_FIRSTHALF, 0, 1, 0, 0, 1, 0x02, 0, 1},   // own goal by team 0: team 1 scores
        {2, PERIOD_EXTRATIME, 1, 1, 0, 1, 0, 0x03, 0, 1},
        {2, PERIOD_SHOOTOUT, 0, 0, 0, 0, 0, 0x08, 0, 0},    // shoot-out: logged only
        {GAMETYPE_SHOOTOUT, PERIOD_FIRSTHALF, 1, 0, 0, 0, 0, 0x01, 0, 0},
    };
    for (const Case& c : cases) {
        // Score and log accumulate, so each row starts afresh; the row's own settings must come
        // after this call, which overwrites them.
        SetUp();
        matchstate.gametype = c.gametype;
        matchstate.periodkind = c.periodkind;
        // With slot and squad index different, a goal credited to record 4 instead of 9 would be
        // noticed.
        matchstate.subs[c.team].lineup[4] = 9;   // the player in slot 4 is squad player 9
        airecordgoal(c.team, 4, c.owngoal, c.flag, 1234);
        EXPECT_EQ(matchstate.score[0], c.score0) << c.team << c.owngoal;
        EXPECT_EQ(matchstate.score[1], c.score1) << c.team << c.owngoal;
        ASSERT_EQ(matchstate.goalcount, 1u);
        EXPECT_EQ(matchstate.goallog[0].flags, c.logflags);
        EXPECT_EQ(matchstate.goallog[0].squadindex, 9);
        EXPECT_EQ(matchstate.goallog[0].time, 1234);
        EXPECT_EQ(rec(c.team, 9).goals, c.goals);
        EXPECT_EQ(rec(c.team, 9).owngoals, c.owngoals);
        // Even for an own goal, the entry belongs to the player who touched the ball and nothing
        // is written to the other team's records.
        EXPECT_EQ(rec(1 - c.team, 9).goals + rec(1 - c.team, 9).owngoals, 0);
    }
}

TEST_F(Stats, LogsKeepTheLatestAtTheirSize)
{
    // 83 goals go into a log of 80, so times 1 to 3 are pushed out and entry 0 holds time 4. The
    // score still counts all 83.
    for (int i = 1; i <= 83; i++)
        airecordgoal(i & 1, 0, 0, 0, i);
    EXPECT_EQ(matchstate.goalcount, 80u);
    EXPECT_EQ(matchstate.goallog[0].time, 4);
    EXPECT_EQ(matchstate.goallog[79].time, 83);
    EXPECT_EQ(matchstate.goallog[79].flags, GOALLOG_TEAM);
    EXPECT_EQ(matchstate.score[0] + matchstate.score[1], 83u);

    // One card more than the log holds, and the last is the sending-off. The oldest entry drops
    // out, while the team's card total keeps counting to 21.
    for (int i = 1; i <= 21; i++)
        aidisciplinelog(1, 2, i == 21, i);
    EXPECT_EQ(matchstate.cardcount, 20u);
    EXPECT_EQ(matchstate.cardlog[0].time, 2);
    EXPECT_EQ(matchstate.cardlog[19].time, 21);
    EXPECT_EQ(matchstate.cardlog[19].flags, CARDLOG_TEAM | CARDLOG_SENDINGOFF);
    EXPECT_EQ(matchstate.cardlog[18].flags, CARDLOG_TEAM);
    EXPECT_EQ(matchstate.cardlog[19].squadindex, 2);
    EXPECT_EQ(matchstate.teamrecords[1].cards, 21u);
    EXPECT_EQ(matchstate.teamrecords[0].cards, 0u);

    // A count beyond the log (a damaged state) is taken back to the log's size.
    matchstate.goalcount = 1000;
    // The count is limited before the write, so the new goal lands in the last entry, 79, and not
    // at index 1000.
    airecordgoal(0, 0, 0, 0, 99);
    EXPECT_EQ(matchstate.goalcount, 80u);
    EXPECT_EQ(matchstate.goallog[79].time, 99);
}

TEST_F(Stats, Bookings)
{
    struct Case {
        uint8_t before;
        int kind;
        uint8_t after;
    };
    // A second caution replaces the caution bit 0x02 with 0x28, but a straight sending-off keeps
    // an earlier caution, giving 0x2A. Bit 0x01 is left alone, a first caution clears 0x04, and an
    // unknown kind changes nothing.
    const Case cases[] = {
        {0x00, BOOK_CAUTION, 0x02},
        {0x04, BOOK_CAUTION, 0x02},
        {0x02, BOOK_CAUTION, 0x28},          // second caution: sent off and out
        {0x03, BOOK_CAUTION, 0x29},
        {0x00, BOOK_SENDINGOFF, 0x28},
        {0x02, BOOK_SENDINGOFF, 0x2A},
        {0x02, 3, 0x02},
    };
    for (const Case& c : cases) {
        rec(0, 5).recflags = c.before;
        aibookplayer(0, 5, c.kind);
        EXPECT_EQ(rec(0, 5).recflags, c.after) << int(c.before) << " " << c.kind;
    }
    // Squad indexes and teams beyond the records are refused.
    aibookplayer(0, 20, BOOK_SENDINGOFF);
    aibookplayer(2, 0, BOOK_SENDINGOFF);
    // An index beyond the records reads as not available instead of reaching outside the array.
    EXPECT_FALSE(aiisplayeravailable(0, 20));
}

TEST_F(Stats, SuspensionForEveryGameTypeAndRule)
{
    // A player one card short of the rule's first threshold is cautioned.
    const int firstat[4] = {17, 15, 12, 7};
    // Rows are game types, columns discipline rules, and values are matches of suspension. In row
    // 3 the cap makes the total 6 + 1 = 7: that reaches rule 3's threshold of 7, earns 2 matches
    // under rule 1 and nothing under rules 0 and 2. Rows 5, 6 and 8 expect the same.
    const int32_t want[16][4] = {
        {0, 0, 0, 0},           // friendly
        {999, 999, 999, 999},   // 1
        {999, 999, 999, 999},   // 2
        {0, 2, 0, 999},         // 3: earlier cards count as at most 6
        {0, 0, 0, 0},           // 4
        {0, 2, 0, 999},         // 5
        {0, 2, 0, 999},         // 6
        {0, 0, 0, 0},           // 7
        {0, 2, 0, 999},         // 8
        {0, 0, 0, 0},  {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0},
        {0, 0, 0, 0},  {0, 0, 0, 0}, {0, 0, 0, 0},
    };
    PlayerStats st{};
    for (int gt = 0; gt < 16; gt++)
        for (int rule = 0; rule < 4; rule++) {
            matchstate.gametype = gt;
            matchstate.teamsetup[0].disciplinerow = static_cast<uint32_t>(rule);
            // The statistics hold cards from before this match and the caution flag adds one more,
            // so rule 0 goes from 16 to 17, exactly its first threshold.
            st.points = static_cast<uint8_t>(firstat[rule] - 1);
            matchstate.teamsetup[0].stats[3] = &st;
            rec(0, 3).recflags = REC_CAUTIONED;
            EXPECT_EQ(aisuspensionresult(0, 3), want[gt][rule]) << "game type " << gt << " rule " << rule;
        }
}

TEST_F(Stats, SuspensionThresholds)
{
    struct Case {
        int32_t gametype;
        uint8_t rule, ruleflags;
        int prev;   // -1: no statistics
        uint8_t recflags;
        int32_t want;
    };
    const uint8_t CAUTION = REC_CAUTIONED, SENT = REC_SENTOFF | REC_OUT;
    // A suspension comes from crossing a threshold in this match, not from being past it. Under
    // rule 0, 7 + 1 reaches 8 and earns 1 match, which flag 0x04 raises to 3 and 0x08 to 2, with
    // 0x04 winning when both are set; 11 + 1 reaches 12 and earns 1, or 2 with flag 0x01. A
    // sending-off counts as two cards, so 6 + 2 also reaches 8 and costs one match more than the
    // sending-off alone.
    const Case cases[] = {
        {2, 1, 0, 10, CAUTION, 3},    // 10 earlier cards and a caution cross B = 11
        {2, 1, 0, 11, CAUTION, 0},    // already past B: nothing crossed
        {1, 0, 0x00, 11, CAUTION, 1}, {1, 0, 0x01, 11, CAUTION, 2},
        {1, 0, 0x00, 7, CAUTION, 1},  {1, 0, 0x04, 7, CAUTION, 3},  {1, 0, 0x08, 7, CAUTION, 2},
        {1, 0, 0x0C, 7, CAUTION, 3},  {1, 0, 0x00, 16, CAUTION, 999},
        {2, 3, 0, 1, CAUTION, 1},     // D = 2
        {2, 3, 0, -1, CAUTION | REC_CAUTIONCLEARED, 1},
        {2, 0, 0, 0, SENT, 1},        // sent off, no threshold: one match
        {2, 0, 0, 6, SENT, 2},        // 6 + 2 crosses C = 8
        {2, 3, 0, 5, 0, 0},           // no card this match
        {5, 0, 0, 3, CAUTION, 0},
        {7, 0, 0, 0, SENT, 1},
        {2, 9, 0, 6, CAUTION, 999},   // an unknown rule reads as the strictest
        {GAMETYPE_PRACTICE, 3, 0, 6, SENT, 0},
    };
    for (const Case& c : cases) {
        PlayerStats st{};
        st.points = static_cast<uint8_t>(c.prev < 0 ? 0 : c.prev);
        matchstate.gametype = c.gametype;
        matchstate.teamsetup[1].disciplinerow = c.rule;
        matchstate.teamsetup[1].flags = c.ruleflags;
        // A null pointer is a separate case from statistics with zero points: a player without
        // statistics must still be judged on this match's cards.
        matchstate.teamsetup[1].stats[7] = c.prev < 0 ? nullptr : &st;
        rec(1, 7).recflags = c.recflags;
        EXPECT_EQ(aisuspensionresult(1, 7), c.want)
            << c.gametype << " rule " << int(c.rule) << " flags " << int(c.ruleflags) << " prev " << c.prev;
    }
    EXPECT_EQ(aisuspensionresult(1, 20), 0);
}

TEST_F(Stats, Fouls)
{
    // Players lie eleven to a team, so index 12 belongs to team 1 and index 3 to team 0.
    PlayerContext& off = matchstate.players[12];
    PlayerContext& vic = matchstate.players[3];
    matchstate.teams[0].teamindex = 0;
    matchstate.teams[1].teamindex = 1;
    off.team = &matchstate.teams[1];
    // Fouls are credited through this pointer to the squad record, so the slot number plays no
    // part in where they land.
    off.matchrec = &rec(1, 6);
    vic.team = &matchstate.teams[0];
    vic.matchrec = &rec(0, 2);

    aifoul.offender = &off;
    aifoul.victim = nullptr;
    // Without a victim nothing is counted, not even for the offender.
    aifoulstats();
    EXPECT_EQ(rec(1, 6).foulscommitted, 0);
    aifoul.victim = &vic;
    aifoulstats();
    // The same foul record counts again on each call, so the caller has to call once per foul.
    aifoulstats();
    EXPECT_EQ(rec(1, 6).foulscommitted, 2);
    EXPECT_EQ(rec(0, 2).foulssuffered, 2);
    // The team total is charged to the offender's side alone.
    EXPECT_EQ(matchstate.teamrecords[1].fouls, 2u);
    EXPECT_EQ(matchstate.teamrecords[0].fouls, 0u);
}

TEST_F(Stats, Possession)
{
    struct Case {
        int owner;
        uint32_t team0side;
        int32_t z;
        int32_t restart;
        uint32_t own, middle, attack;
    };
    // The middle third runs from -848 to 848, since 5088 / 6 = 848.
    const int32_t third = 5088 / 6;
    // The thirds are seen from the team on the ball: with team0side 0, negative z is team 0's own
    // third and team 1's attacking third, and changing ends swaps them.
    const Case cases[] = {
        {0, 0, -third - 1, RESTART_INPLAY, 2, 0, 0},
        {0, 0, third + 1, RESTART_INPLAY, 0, 0, 2},
        {0, 0, 0, RESTART_INPLAY, 0, 2, 0},
        {0, 0, -third, RESTART_INPLAY, 0, 2, 0},   // on the line is the middle
        {1, 0, third + 1, RESTART_INPLAY, 2, 0, 0},
        {1, 0, -third - 1, RESTART_INPLAY, 0, 0, 2},
        {0, 1, third + 1, RESTART_INPLAY, 2, 0, 0},   // ends changed
        {0, 0, 0, RESTART_KICKOFF, 0, 0, 0},          // not in play
        {-1, 0, 0, RESTART_INPLAY, 0, 0, 0},          // nobody has the ball
    };
    for (const Case& c : cases) {
        SetUp();
        matchstate.team0side = c.team0side;
        matchstate.restartkind = c.restart;
        if (c.owner >= 0) {
            PlayerContext& p = matchstate.players[c.owner * 11 + 1];
            matchstate.teams[c.owner].teamindex = c.owner;
            p.team = &matchstate.teams[c.owner];
            // Only the holder is placed on the pitch, so the third has to be taken from his
            // position and not from the ball's.
            p.mover.z = c.z;
            // The next SetUp must release this holder, because the last row expects the ball to be
            // free.
            aiball.holder = &p;
        }
        // The argument is a number of ticks, all credited to one third of one team.
        aipossessionstats(2);
        const MatchTeamRecord& t = matchstate.teamrecords[c.owner < 0 ? 0 : c.owner];
        EXPECT_EQ(t.ownticks, c.own) << c.owner << " " << c.z;
        EXPECT_EQ(t.middleticks, c.middle) << c.owner << " " << c.z;
        EXPECT_EQ(t.attackticks, c.attack) << c.owner << " " << c.z;
        // With no owner, t is team 0 and this is team 1, so the two checks together show that
        // neither team gained ticks.
        const MatchTeamRecord& o = matchstate.teamrecords[c.owner < 0 ? 1 : 1 - c.owner];
        EXPECT_EQ(o.ownticks + o.middleticks + o.attackticks, 0u);
    }
}

TEST_F(Stats, Territory)
{
    struct Case {
        int32_t z;
        uint32_t onpitch0, onpitch1, pitchsize;
        int32_t ticks;
        int index;
        uint16_t percent;
    };
    // f = (players - 2) x 6, doubled for pitch sizes 2..4; a 45-minute half
    // has 2700 seconds: percent = seconds x f / 2701.
    const Case cases[] = {
        {1000, 11, 11, 0, 6000, 0, 4},     // 100 s x 120 / 2701
        {-1000, 11, 11, 2, 6000, 1, 8},    // doubled
        {0, 11, 11, 5, 6000, 2, 4},
        {0, 7, 11, 1, 6000, 2, 3},         // 100 x 96 / 2701
        {1000, 11, 11, 3, 200000, 0, 100}, // at most 100
        {1000, 1, 0, 1, 6000, 0, 0},       // fewer than two players count nothing
    };
    for (const Case& c : cases) {
        SetUp();
        aisetpitchsize(c.pitchsize);
        // The size number is set beside the geometry so that both describe the same pitch.
        matchstate.pitchsize = c.pitchsize;
        matchstate.teams[0].onpitch = c.onpitch0;
        matchstate.teams[1].onpitch = c.onpitch1;
        aiball.position = {0, 0, c.z};
        aiterritorystats(static_cast<uint32_t>(c.ticks));
        EXPECT_EQ(matchstate.territoryticks[c.index], c.ticks) << c.z;
        EXPECT_EQ(matchstate.territory[c.index], c.percent) << c.z << " " << c.pitchsize;
    }
    // The last row left 6000 ticks here, so both the unchanged count and the later reset to zero
    // are real checks.
    const int32_t before = matchstate.territoryticks[0];
    matchstate.restartkind = RESTART_KICKOFF;
    aiterritorystats(60);
    EXPECT_EQ(matchstate.territoryticks[0], before);
    airesetstats();
    EXPECT_EQ(matchstate.territoryticks[0], 0);
    EXPECT_EQ(matchstate.territory[0], 0);
}

TEST_F(Stats, PlayersOnThePitchAndAward)
{
    // Seven players are still enough and six are too few; practice has no such minimum.
    matchstate.teams[1].onpitch = 7;
    EXPECT_EQ(aihastoofewplayers(1), 0);
    matchstate.teams[1].onpitch = 6;
    EXPECT_EQ(aihastoofewplayers(1), 1);
    matchstate.gametype = GAMETYPE_PRACTICE;
    EXPECT_EQ(aihastoofewplayers(1), 0);

    matchstate.gametype = 2;
    airecordgoal(1, 3, 0, 0, 10);
    airecordgoal(1, 3, 0, 0, 20);
    // An own goal by team 0 makes it 3-0 to team 1, so the award has a real result to overturn.
    airecordgoal(0, 1, 1, 0, 30);
    // The argument is the team that loses the match: the score becomes 2-0 to the other side, and
    // the goal log and the players' goals and own goals are wiped.
    aiawardmatch(1);
    EXPECT_EQ(matchstate.score[1], 0u);
    EXPECT_EQ(matchstate.score[0], 2u);
    EXPECT_EQ(matchstate.goalcount, 0u);
    EXPECT_EQ(rec(1, 3).goals, 0);
    EXPECT_EQ(rec(0, 1).owngoals, 0);
}

TEST_F(Stats, SubstitutedAndAvailable)
{
    struct Case {
        int32_t gametype;
        uint32_t elapsedbefore, subs;
        bool marked;
    };
    // A player is marked when an earlier period has been played and substitutions are limited,
    // outside practice; each later row breaks one of these conditions.
    const Case cases[] = {
        {2, 2700, 3, true},
        {2, 0, 3, false},              // no earlier period played
        {2, 2700, 9999, false},        // unlimited substitutions
        {GAMETYPE_PRACTICE, 2700, 3, false},
    };
    for (const Case& c : cases) {
        SetUp();
        matchstate.gametype = c.gametype;
        matchstate.elapsedbefore = c.elapsedbefore;
        matchstate.subsallowed = c.subs;
        aimarksubstituted(0, 4);
        EXPECT_EQ((rec(0, 4).recflags & REC_SUBSTITUTED) != 0, c.marked) << c.gametype << " " << c.subs;
        // A marked player cannot come back on, so the mark alone makes him unavailable.
        EXPECT_EQ(aiisplayeravailable(0, 4), c.marked ? 0 : 1);
    }
    rec(0, 5).recflags = REC_OUT;
    EXPECT_EQ(aiisplayeravailable(0, 5), 0);
    // An injury or a caution does not bar a player; being out or substituted does.
    rec(0, 5).recflags = REC_INJURED | REC_CAUTIONED;
    EXPECT_EQ(aiisplayeravailable(0, 5), 1);
    // Slots run from 0 to 10, and 255 stands for no player on either side of that range.
    EXPECT_EQ(aigetsquadindex(0, 11), 255u);
    EXPECT_EQ(aigetsquadindex(0, -1), 255u);
}

} // namespace
