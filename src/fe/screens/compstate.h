// The competition as the screens see it: which record and stage they show,
// which teams the players control, the players' fixture played or simulated
// last with its score, the round kind of the current fixture; and the
// questions the competition screens ask of it.
#pragma once
#include <cstdint>

struct CompStage;
struct Competition;
struct PlayerStats;
struct TableRow;

// Round kinds.
enum : int {
    ROUND_GROUP = 1,
    ROUND_SIXTEEN = 2,
    ROUND_QUARTER = 3,
    ROUND_SEMI = 4,
    ROUND_THIRDPLACE = 5,
    ROUND_FINAL = 6,
};

constexpr int COMPVIEW_TEAMS = 40;
constexpr int DAYMATCH_CAPACITY = 200;

struct CompetitionView {
    Competition* competition;  // null before a tournament was started or loaded
    CompStage* stage;
    int32_t playerteams[COMPVIEW_TEAMS];
    int32_t playercount;
    int32_t entrants[COMPVIEW_TEAMS];
    int32_t entrantcount;
    int32_t lasthome, lastaway;  // -1 none
    int32_t lasthomegoals, lastawaygoals;
    uint8_t roundkind;
    int32_t classicmatch;
};
CompetitionView& getcompetitionview();
// The team choice forgets the view when it is entered.
void clearcompetitionview();

struct DayMatch {
    int32_t hometeam, awayteam;
    int32_t minute, hour;
    int32_t day, weekday;
    int32_t homegoals, awaygoals;
    int32_t fixture;
    int32_t decided;
};
static_assert(sizeof(DayMatch) == 40);

struct PairingSlot {
    int32_t team;   // 0 not known yet
    int32_t goals;  // -1 no score to show
};
static_assert(sizeof(PairingSlot) == 8);

struct TeamSummary {
    int32_t team;
    int32_t goals;
    int32_t yellowcards;
    int32_t redcards;
    char name[32];
};
static_assert(sizeof(TeamSummary) == 48);

struct EntrantSlot {
    int32_t team;
    int32_t value;
};

void newtournament();
void advancecompetition();
int getroundkind();
int getfixturevenue();
int getfixturelighting();
int gethomeslot();
int getawayslot();
// The 32 entrants in the competition's order.
void getentrants(EntrantSlot out[32]);
// The team ids of every group of the stage, group after group; the count
// written (at most capacity).
int getgroupteams(int32_t* out, int capacity);
// 1 and the row, or 0 for a group or row outside the stage.
int gettablerow(int group, int row, TableRow* out);
int findteamgroup(int team);
int findteamrow(int team);
int ishumanteam(int team);
int gethumanteam();
int gethumangroup();
void gethumanscore(int* own, int* other);
int getcontrolledscore(int* own, int* other);
int getpairing(int group, int feedera, int feederb, int count, PairingSlot* out);
// Entry 0 the current fixture, then the other fixtures of its day while
// capacity lasts; their count, -1 when no group has fixtures.
int listdaymatches(DayMatch* out, int capacity);
void simulatefixture();
// 1 when the players' current fixture was prepared for its match.
int preparecompetitionmatch(int hometeam, int awayteam);
void applycompetitionresult();
int iscompetitionspeech();
int listcompetitionteams(int sortkind);
int getteamsummary(int index, TeamSummary* out);
int listcompetitionplayers(int sortkind, int team);
int getlistedplayerstats(int index, PlayerStats* out);
void setclassicmatch(int number);
int setupclassicmatch();

// What the screens pick their pages and pictures by: the phase kind (1
// group tables, 2 stage pages), the pause at a round's end, the current
// group's tie level (43..47), whether the stage is complete, the competition
// over.
int getcompetitionformat();
int iscompetitiontablepending();
void clearcompetitiontablepending();
int getgrouppagecode();
int getstagedone();
int iscompetitionover();
// The phase counter's picture index (fixtures processed / 16).
int getstagegroupcounter();

// The player data file beside a saved slot.
constexpr int PLAYERDATA_BYTES = 732;
void saveplayerdata(int slot);
// 1 when the file was taken, 0 when it was missing or refused and the view
// rebuilt from the competition.
int loadplayerdata(int slot);
// The image and its reader, for the file and the link.
void packplayerdata(uint8_t out[PLAYERDATA_BYTES]);
int unpackplayerdata(const uint8_t* data, int32_t size);
