// The match's record: the goal and card logs, and per team a header of
// counters with one PlayerMatchRecord for each squad player (his skills for
// this match, stamina, counts and discipline). The records are filled from
// the database at the match start, counted into during play, shown by the
// in-match screens and read back by the competition code after the match, so
// their layouts are fixed.
#pragma once
#include <cstdint>
#include <cstddef>

constexpr int MATCHSQUAD = 20;      // player records per team
constexpr int GOALLOGSIZE = 80;
constexpr int CARDLOGSIZE = 20;
constexpr int SKILLCOUNT = 18;
constexpr uint8_t SKILLMIN = 2, SKILLMAX = 19;

// Skills with a fixed meaning.
enum : int {
    SKILL_TURNING = 2,
    SKILL_ACCELERATION = 7,
    SKILL_BALLCONTROL = 10,
    SKILL_STAMINA = 11,
    SKILL_REACTION = 13,
    SKILL_PACE = 17,
};

// Byte 0 of a goal log entry.
enum : uint8_t { GOALLOG_TEAM = 0x01, GOALLOG_OWNGOAL = 0x02, GOALLOG_FLAG = 0x04, GOALLOG_SHOOTOUT = 0x08 };
// Byte 0 of a card log entry.
enum : uint8_t { CARDLOG_TEAM = 0x01, CARDLOG_SENDINGOFF = 0x02 };

// PlayerMatchRecord recflags.
enum : uint8_t {
    REC_INJURED = 0x01,
    REC_CAUTIONED = 0x02,
    REC_CAUTIONCLEARED = 0x04,   // a state a caution clears
    REC_SENTOFF = 0x08,
    REC_SUBSTITUTED = 0x10,
    REC_OUT = 0x20,              // sent off, or unavailable from before the match
    REC_EXHAUSTED = 0x40,
};

// aibookplayer kinds.
enum : int { BOOK_CAUTION = 1, BOOK_SENDINGOFF = 2 };

struct GoalLogEntry {
    uint8_t flags;        // GOALLOG_*
    uint8_t squadindex;   // of the scorer
    int16_t time;         // seconds into the period
};
static_assert(sizeof(GoalLogEntry) == 4);

struct CardLogEntry {
    uint8_t flags;        // CARDLOG_*
    uint8_t squadindex;
    int16_t time;
};
static_assert(sizeof(CardLogEntry) == 4);

struct PlayerMatchRecord {
    uint32_t squadindex;
    int32_t pacefatigue;      // 16.16
    int32_t staminafatigue;   // 16.16
    int32_t reviewcarry;
    int32_t sprintleft;
    int32_t sprintused;
    uint16_t stamina;         // 2..19
    uint16_t foulscommitted;
    uint16_t foulssuffered;
    uint16_t goals;
    uint8_t owngoals;
    uint8_t skills[SKILLCOUNT];
    int8_t form;              // -3..3
    uint8_t pacemax;
    uint8_t staminamax;
    uint8_t staminalost;
    uint8_t pacelost;
    uint8_t recflags;         // REC_*
    uint8_t spare[11];
};
static_assert(sizeof(PlayerMatchRecord) == 68);
static_assert(offsetof(PlayerMatchRecord, stamina) == 24 && offsetof(PlayerMatchRecord, goals) == 30 &&
              offsetof(PlayerMatchRecord, owngoals) == 32 && offsetof(PlayerMatchRecord, skills) == 33 &&
              offsetof(PlayerMatchRecord, form) == 51 && offsetof(PlayerMatchRecord, recflags) == 56);

struct MatchTeamRecord {
    uint32_t shotsontarget;
    uint32_t keepertakes;
    uint32_t shotsofftarget;
    uint32_t corners;
    uint32_t cards;
    uint32_t tackles;
    uint32_t fouls;
    uint32_t attackticks, middleticks, ownticks;
    int32_t handicap;
    PlayerMatchRecord players[MATCHSQUAD];
};
static_assert(sizeof(MatchTeamRecord) == 44 + 20 * 68);
static_assert(offsetof(MatchTeamRecord, handicap) == 40 && offsetof(MatchTeamRecord, players) == 44);

// The three speed tables, 16.16, indexed by a skill 0..19.
enum : int { SPEEDTABLE_PACE = 0, SPEEDTABLE_KEEPER = 1, SPEEDTABLE_SPRINT = 2 };
const int32_t* aispeedtable(int which);
// Entries 0..4 = top x factor, 19 = top, 5..18 in equal integer steps.
void aibuildskilltable(int32_t* table, int32_t top, int32_t factor);

void airesetstats();
void aiinitteamrecord(int team, int full);
void airecordgoal(int team, int player, int owngoal, int flag, int32_t time);
void aidisciplinelog(int team, int player, int sendingoff, int32_t time);
void aibookplayer(int team, uint32_t squadindex, int kind);
void aifoulstats();
void aipossessionstats(uint32_t ticks);
void aiterritorystats(uint32_t ticks);
int aihastoofewplayers(int team);
void aiawardmatch(int team);
int32_t aisuspensionresult(int team, uint32_t squadindex);
void aimarksubstituted(int team, uint32_t squadindex);
int aiisplayeravailable(int team, uint32_t squadindex);
uint32_t aigetsquadindex(int team, int place);
void aiclearbytes(void* address, uint32_t count);
