// Competitions: the one live competition with its single stage, the rules
// scripts that shape it, the draw into groups, its own random generator and
// the history block a saved tournament is rebuilt from.
//
// Everything here is integer arithmetic and draws randomness only from the
// competition's own generator, so the same seed and the same steps rebuild
// the same competition on every machine. Main thread only; no locks.
//
// The in-memory records below are never written to a file, so they hold
// native pointers where that is convenient; the saved history is the
// CompSaveBlock, which has an exact byte layout.
#pragma once
#include <bit>
#include <cstddef>
#include <cstdint>
#include <string>

#include "db/database.h"

struct Competition;
struct CompSaveBlock;

// ---- kinds and codes ----------------------------------------------------------

enum : uint8_t {
    COMP_FRIENDLY = 0,
    COMP_PRACTICE = 1,
    COMP_SHOOTOUT = 2,
    COMP_QUALIFYING = 3,  // tournament with a qualifying phase; team list is database list 104
    COMP_TOURNAMENT = 4,  // the 32-team tournament
    COMP_KNOCKOUT = 5,
    COMP_CLASSIC0 = 12,   // classic matches 0..7 are kinds 12..19
    COMP_CLASSIC7 = 19,
};

enum : uint8_t {
    STAGE_GROUPS = 1,       // groups drawn from entrants
    STAGE_BRACKET = 2,      // knock-out bracket
    STAGE_DATEORDER = 3,    // groups played in one date order
    STAGE_LEAGUE = 4,
    STAGE_ONEMATCH = 5,     // one-off two-team match
    STAGE_PRACTICE = 6,     // one team
    STAGE_SHOOTOUT = 7,
};

// Group modes are character codes of the fixture pattern.
enum : uint8_t {
    MODE_SINGLETIE = 32,    // ' '
    MODE_SINGLE = 33,       // '!' single all-play-all
    MODE_DOUBLE = 34,       // '"' home and away
    MODE_DOUBLE2 = 36,      // '$' home and away
    MODE_QUADRUPLE = 39,    // '\''
    MODE_EXPLICIT = 41,     // ')' explicit list; also the schedule mode "every group has its list"
};

// Script symbols share one number space with the opcodes.
enum : uint32_t {
    SYM_ITEM = 54,    // 54..74 stage items
    SYM_GROUP = 75,   // 75..114 groups
    SYM_STAGE = 115,  // 115.. stages
    SYM_BRACKET = 40, // target placed by the bracket table
    SYM_POS1 = 11,    // position codes 11..15: first .. fifth
};

constexpr int COMP_GROUPS = 16;
constexpr int COMP_GROUPTEAMS = 29;
constexpr int COMP_GROUPROWS = 23;
constexpr int COMP_FIXTURES = 200;
constexpr int COMP_CALENDAR = 64;
constexpr int COMP_ENTRIES = 32;
constexpr int COMP_HUMANS = 32;
constexpr int COMP_ENTRANTS = 34;   // room in the stage record
constexpr int COMP_MAXCHOSEN = 32;  // human teams or entrants the save block can carry
constexpr int COMP_QUALIFIERS = 80; // every position rule of every group
constexpr int COMP_RULES = 5;       // slots of each per-group rule list
constexpr int COMP_OPCODES = 52;
constexpr int COMP_TEAMLIST = 64;   // the competition's team list (a database list at most)

// ---- records ----------------------------------------------------------------

struct TableRow {
    uint16_t team;
    uint8_t headtohead;  // wins among level teams, recomputed by each sort
    uint8_t played;
    uint8_t won;
    uint8_t wonaway;
    uint8_t lost;
    uint8_t drawn;
    uint8_t points;
    uint8_t spare;
    uint16_t goalsfor;
    uint16_t goalsagainst;
    uint16_t homegoals;  // scored at home
    uint16_t awaygoals;  // scored away
};
static_assert(sizeof(TableRow) == 18);

struct Fixture {
    uint8_t human;  // a player's team takes part: played in the match engine
    uint8_t homegoals;
    uint8_t awaygoals;
    uint8_t hour;
    uint8_t minute;
    uint8_t month;    // 0 = January
    uint8_t daypart;  // 1 afternoon, 2 evening
    uint8_t played;
    uint8_t weekday;  // 0 = Sunday
    uint8_t day;
    uint8_t yearoffset;
    uint8_t spare11;
    uint16_t hometeam;
    uint16_t awayteam;
    uint8_t venue;
    uint8_t matchno;     // calendar slot
    uint8_t calpending;  // in a calendar placeholder: the placeholder label
    uint8_t spare19;
    uint8_t spare20[4];
    Fixture* link;  // null or the fixture itself; setpairvalue writes both
};
static_assert(sizeof(Fixture) == 32);

// Orders fixtures in time.
inline uint32_t fixturedatekey(const Fixture& f)
{
    return (uint32_t(f.yearoffset) << 30) + (uint32_t(f.month) << 26) + (uint32_t(f.day) << 20) +
           (uint32_t(f.daypart) << 16) + uint32_t(f.hour) * 128 + f.minute;
}

struct CompTeamEntry {
    uint16_t team;
    uint8_t origin;  // 0 drawn; stage code - 115 placed by a target rule; 3 best-placed
    uint8_t flag;    // 1 drawn, 0 placed by a phase
    uint8_t spare[2];
};
static_assert(sizeof(CompTeamEntry) == 6);

struct QualifierRecord {
    uint8_t targetgroup;  // group symbol - 75; 125 = into any group
    uint8_t spare1;
    uint16_t team;
    uint8_t sourcegroup;
    uint8_t position;  // 0 first .. 4 fifth
    uint8_t spare6[2];
    uint32_t used;
};
static_assert(sizeof(QualifierRecord) == 12);

struct CompGroup {
    uint8_t teamcount;
    uint8_t winpoints;
    uint8_t drawpoints;
    uint8_t losspoints;
    uint8_t lotsused;
    uint8_t spare5;
    uint16_t schedule;  // opcode 6: index into the schedule table, 0 for none
    uint8_t teamsplaced;
    uint8_t rule28;
    uint16_t fixturecount;
    uint16_t fixturesplayed;
    uint16_t dblist;           // opcode 30: its members become the group's teams
    uint16_t fillfromentries;  // opcode 35
    uint16_t teams[COMP_GROUPTEAMS];
    uint16_t firstfixture;
    uint16_t nextfixture;
    uint8_t receivesqualifier;  // opcode 34
    uint8_t teamsknown;
    uint8_t tielevel;  // 43..47 (TIE_FINAL the final)
    uint8_t spare83;
    uint16_t op42;
    uint8_t singleestimate;  // opcode 50
    uint8_t spare87;
    TableRow rows[COMP_GROUPROWS];
    uint8_t positioncount;
    uint8_t tiebreakcount;
    uint8_t decidercount;
    uint8_t targetcount;
    uint8_t stageposition;  // opcode 33: position code 11..15
    uint8_t stagetarget;    // opcode 33: stage symbol - 115
    uint8_t positioncodes[COMP_RULES];
    uint8_t positiontargets[COMP_RULES];  // group symbols of the next phase, or 40
    uint8_t tiebreaks[COMP_RULES];
    uint8_t decider[COMP_RULES];
    uint8_t targets[COMP_RULES];  // position codes whose teams go to the entry table
    uint8_t spare533[3];
    Fixture* fixtures;  // the group's first fixture in the stage array
};
static_assert(sizeof(CompGroup) == 544);

// A rules script: 32-bit words, opcodes followed by their operands.
struct CompScript {
    const uint32_t* words;
    uint32_t count;
};

// Explicit fixture lists (12-byte entries ended by a first byte of 255) and
// schedule runs (7-byte records ended by a count of 255). Scripts name them by
// index, so a script holds no addresses.
struct CompSchedule {
    const uint8_t* data;
    uint32_t size;
};

struct CompStage {
    Competition* competition;  // written by tourgetstage
    uint8_t stagecode;         // 115 = stage 0
    uint8_t phases;
    uint8_t phasecounter;
    uint8_t humancount;
    uint8_t entrantcount;
    uint8_t dblist;
    uint8_t stopflag;  // opcode 38
    uint8_t spare15;
    uint16_t humans[COMP_HUMANS];
    uint16_t entrants[COMP_ENTRANTS];
    uint32_t eliminated[COMP_HUMANS + 1];
    uint16_t fixturecount;
    uint16_t currentfixture;
    uint16_t currentgroup;
    uint16_t qualifier;       // opcode 33 places a team here
    uint16_t phaseendaction;  // 0 none, 1 or 2
    uint16_t spare290;
    uint32_t hostflag;          // opcode 51
    uint32_t drawphaseflag;     // opcode 49
    uint32_t bestplacedflag;    // opcode 44
    uint32_t complete;
    uint32_t nohumanrule;       // opcode 39
    uint32_t alleliminatedrule; // opcode 40
    // Made at a phase end and read when the next phase opens, so they sit
    // before the body that each later segment clears.
    uint16_t qualifiercount;
    uint16_t spare318;
    QualifierRecord qualifiers[COMP_QUALIFIERS];
    // ---- body: cleared before each later phase's segment runs
    uint8_t groupcount;    // opcode 4; in a bracket the ties opened so far
    uint8_t brackettotal;
    uint8_t stagekind;     // STAGE_*
    uint8_t groupmode;     // MODE_*
    uint8_t bracketsize;   // opcode 3: 49, 50, 51
    uint8_t spare1285[3];
    uint32_t groupscomplete;
    uint16_t op32;
    uint16_t leaguelist;    // opcode 41
    uint16_t schedulemode;  // opcode 7
    uint16_t spare1298;
    uint8_t spare1300[4];
    CompGroup groups[COMP_GROUPS];
    // ---- end of body
    const CompScript* script;  // the read position is (script, scriptpos)
    uint32_t scriptpos;
    uint32_t opcode;
    uint16_t targetkind;   // 0 stage item, 1 group, 2 and 3
    uint16_t targetitem;
    uint16_t targetgroup;
    uint16_t spare10030;
    Fixture fixtures[COMP_FIXTURES];
};
static_assert(offsetof(CompStage, groupcount) == 1280 && offsetof(CompStage, groups) == 1304 &&
              offsetof(CompStage, script) == 10008 && sizeof(CompStage) == 16432);
constexpr size_t COMP_BODYSTART = offsetof(CompStage, groupcount);
constexpr size_t COMP_BODYEND = offsetof(CompStage, script);

struct CompTally {
    uint16_t goals;
    uint16_t matches;
};

struct Competition {
    CompStage stage0;  // the only stage
    CompSaveBlock* saveblock;
    CompTeamEntry entries[COMP_ENTRIES];
    Fixture calendar[COMP_CALENDAR];  // by match number
    uint16_t entrycount;
    uint16_t entrycursor;
    uint8_t kind;  // COMP_*
    uint8_t spare18685;
    uint16_t stagecount;  // always 1
    uint16_t currentstage;
    uint16_t resultsentered;
    uint32_t replaying;
    uint8_t abandoned;
    uint8_t spare18697;
    uint16_t advancecounter;
    uint32_t seedcopy[6];
    uint32_t generator[6];  // s0..s4 and the counter, 16 bits each
    uint16_t storedcursor;
    uint16_t actioncursor;
    uint8_t phasekind;  // 0 none yet, 1 group phase, 2 knock-out phase
    uint8_t spare18753;
    uint16_t drawcount;
    uint16_t drawlist[COMP_ENTRIES];
    uint16_t pending;
    uint16_t spare18822;
    uint32_t paused;
    uint16_t hostteam;
    uint16_t totalgoals;
    uint16_t fixturesprocessed;
    uint16_t spare18834;
    uint32_t lastfixturekey;
    uint16_t shufflecount;
    uint16_t randomdrawcount;
    uint8_t leaguegrid[2][22][22][3];  // home goals, away goals, set flag
    CompTally tally[COMP_ENTRIES];
    uint32_t awardflags[2];      // best scorer chosen, fair play chosen
    uint16_t awardvalues[3][4];  // best scorer, fair play, fair-play runner-up
    uint16_t candidatecounts[2];
    uint16_t candidates[2][10][4];
    uint32_t finished;
    uint32_t spare22076;
};
static_assert(offsetof(Competition, stage0) == 0 && sizeof(Competition) == 22080);

// ---- the saved history ----------------------------------------------------------

constexpr int COMP_SAVERESULTS = 785;   // result pairs and action-log entries that fit
constexpr int COMP_PHASES = 7;
constexpr uint32_t COMP_STATSOFFSET = 4137;
constexpr uint32_t COMP_SAVEDBYTES = 18076;  // the part that goes into a saved game
// The statistics block must end inside the saved part or it is lost on saving.
constexpr uint32_t COMP_STATSCAPACITY = COMP_SAVEDBYTES - COMP_STATSOFFSET;

enum : uint8_t {
    COMP_ACTION_MATCH = 0,     // left for a match
    COMP_ACTION_COMPUTER = 1,  // made by the computer
    COMP_ACTION_STORED = 2,    // take the next stored result
};

// Little-endian fields at fixed offsets; the 32-bit set at 2713 is unaligned
// and is kept as bytes.
struct CompSaveBlock {
    uint8_t reserved0[12];
    uint32_t statsoffset;  // relative to 4137; written as 0
    uint8_t reserved16[40];
    uint32_t seed[6];
    uint16_t fixturesprocessed;
    uint8_t humancount;
    uint8_t kind;
    uint16_t humans[COMP_MAXCHOSEN];
    uint16_t humanstages[COMP_MAXCHOSEN];
    uint8_t entrantcount;
    uint8_t reserved213;
    uint16_t entrants[COMP_MAXCHOSEN];
    uint16_t entrantstages[COMP_MAXCHOSEN];
    uint16_t shufflecount;
    uint16_t randomdrawcount;
    uint16_t advancecounter;
    uint32_t statsinitialised;
    uint16_t resultcount;
    uint16_t actioncount;
    uint8_t reserved356[2];
    uint8_t results[COMP_SAVERESULTS][2];  // home goals, away goals
    uint8_t actions[COMP_SAVERESULTS];
    uint8_t teamset[4];  // bit per team of the competition's team list
    uint8_t reserved2717[20];
    uint8_t humanflags[COMP_PHASES][COMP_FIXTURES];
    uint8_t stats[22216 - COMP_STATSOFFSET];
};
static_assert(std::endian::native == std::endian::little, "the save block is stored as laid out in memory");
static_assert(offsetof(CompSaveBlock, statsoffset) == 12 && offsetof(CompSaveBlock, seed) == 56 &&
              offsetof(CompSaveBlock, fixturesprocessed) == 80 && offsetof(CompSaveBlock, humancount) == 82 &&
              offsetof(CompSaveBlock, kind) == 83 && offsetof(CompSaveBlock, humans) == 84 &&
              offsetof(CompSaveBlock, humanstages) == 148 && offsetof(CompSaveBlock, entrantcount) == 212 &&
              offsetof(CompSaveBlock, entrants) == 214 && offsetof(CompSaveBlock, entrantstages) == 278 &&
              offsetof(CompSaveBlock, shufflecount) == 342 && offsetof(CompSaveBlock, randomdrawcount) == 344 &&
              offsetof(CompSaveBlock, advancecounter) == 346 && offsetof(CompSaveBlock, statsinitialised) == 348 &&
              offsetof(CompSaveBlock, resultcount) == 352 && offsetof(CompSaveBlock, actioncount) == 354 &&
              offsetof(CompSaveBlock, results) == 358 && offsetof(CompSaveBlock, actions) == 1928 &&
              offsetof(CompSaveBlock, teamset) == 2713 && offsetof(CompSaveBlock, humanflags) == 2737 &&
              offsetof(CompSaveBlock, stats) == COMP_STATSOFFSET && sizeof(CompSaveBlock) == 22216);

// ---- records (comprecord.cpp) --------------------------------------------------

// Stage 0 of the competition, with the owner written into it and the stage
// count set to 1; null for any other index (a second stage would overlap the
// competition's own fields).
CompStage* tourgetstage(Competition* comp, int index);
// Append a human team / an entrant; 0 when the list is full.
int tourpushteam(CompStage* stage, int team);
int tourpushentrant(CompStage* stage, int team);
// 1 and the team's index, or 0 and the count.
int tourfindteam(const CompStage* stage, int team, int* index);
// The team's eliminated flag; 0 when it is no human team.
int tourgetteamstage(const Competition* comp, int team);
int tourgetawardplayer(const Competition* comp);
int tourgetawardteam(const Competition* comp);
int tourgetawardgoals(const Competition* comp);
int tourgetfairplayteam(const Competition* comp);
int tourgetfairplaypoints(const Competition* comp);
int tourgetfairplayrunner(const Competition* comp);
int tourgetfairplayrunnerpoints(const Competition* comp);
void setpairvalue(Fixture* fixture, int value);

// The module's statistics-initialised flag, kept beside the save block.
int tourstatsinitialised();
void toursetstatsinitialised(int value);
// What the front end does when a new tournament starts: block and flag cleared.
void tourclearsaveblock(CompSaveBlock* block);
int tourstatesize();
// The saved part of a block into a saved game (COMP_SAVEDBYTES written; 0 when
// capacity is short) and back: a short or inconsistent block is refused (0)
// and leaves out untouched.
uint32_t tourwritesaveblock(const CompSaveBlock* block, void* out, uint32_t capacity);
int tourreadsaveblock(CompSaveBlock* out, const void* data, uint32_t size);
// 1 when every count, index and code in the block is within its bounds.
int tourchecksaveblock(const CompSaveBlock* block);
// The draw's part of the history: seed copy, chosen teams with their stage
// indexes, kind, shuffle and random-draw counts, advance counter, action
// count, fixtures processed and the statistics flag.
void tourpackdraw(const Competition* comp, CompSaveBlock* block);
// Back into a cleared competition whose stage 0 exists: generator and seed
// copy, kind, chosen teams and the counts; 0 for a block that fails the check.
int tourrestoredraw(Competition* comp, const CompSaveBlock* block);

// ---- rules scripts (comprules.cpp) ----------------------------------------------

// Interprets from script word `position` up to and including the next end
// word (36 or 37); the stage's read position is then after it. 1 on an end
// word; 0 for a faulty script (opcode above 51, a group symbol beyond the 16
// groups, an operand or end word missing), which stops where it was found.
int tourrunscript(CompStage* stage, const CompScript* script, uint32_t position);
// Clears the stage body, then tourrunscript.
int tourrunnextsegment(CompStage* stage, const CompScript* script, uint32_t position);
// The built-in script a competition kind starts with; null for kinds without one.
const CompScript* tourbuiltinscript(int kind);
// The competitions' version tag for the version listing.
const char* tourgetversion();
// Schedule data named by a script (opcode 6); null for 0 or an unknown index.
const CompSchedule* tourschedule(int index);
// The tournament's 16 knock-out schedule entries (calendar placeholders).
const CompSchedule* tourknockoutschedule(int tie);

// ---- draw and generator (compdraw.cpp) -----------------------------------------

// Each of the six generator words and its saved copy (16-bit values).
void tourseed(Competition* comp, const uint32_t seed[6]);
int tourrandom(Competition* comp);
int tourdraw(CompStage* stage);
void tourshufflepots(Competition* comp);
void tourreplayshuffles(Competition* comp);
void tourrandomdraw(Competition* comp);
void tourreplayrandomdraws(Competition* comp);
int tourteaminlist(int team, int list);
void tourgroupsfromentries(Competition* comp);
void tourreplaceentry(Competition* comp, int oldteam, int newteam);
// 0 when the entry table is full.
int touraddentry(Competition* comp, int team, int origin);

// The seeding table and the draw's lists, for tests and the front end.
extern const uint16_t tourseeding[8][4];

// ---- fixtures (compfixtures.cpp) ------------------------------------------------

void tourmakefixtures(CompStage* stage);
void tourmarkhumanfixtures(CompStage* stage);
void tourmarkallhumanfixtures(Competition* comp);
// The competition's team list: every group's teams in group order (database
// list 104 for a tournament with a qualifying phase).
int tourgetallteams(Competition* comp);
int tourfindteamindex(int team);
int tourteamlist(const uint16_t** ids);

// ---- fixtures, schedules and the calendar (compfixtures.cpp) ---------------------

// Opens a knock-out tie: its teams from the qualifier records (or already
// placed), its table rows and its fixtures appended to the stage's, and its
// first fixture into the calendar. The first opening of the bracket puts the
// group winners of ties 1, 3, 4 and 6 at home.
void touropentie(CompStage* stage, int tie, int initialswap);
// Fixtures of a group on one date, as stage fixture indexes.
struct TourFixtureList {
    uint16_t count;
    uint16_t index[COMP_FIXTURES];
};
int tourfixturesondate(const CompStage* stage, TourFixtureList* list, int month, int group, int day,
                       int yearoffset);
// A stage of groups played in one date order keeps a copy of every fixture,
// earliest first, behind its own fixtures: where it starts and how many.
int tourdateorder(const CompStage* stage, int* start);
void tourbuilddateorder(CompStage* stage);
void tourcopytocalendar(Competition* comp, const Fixture& fixture);

// ---- results, tables and advancing (compresults.cpp) -------------------------------

constexpr int COMP_STRENGTHS = 40;
extern const uint16_t tourstrengths[COMP_STRENGTHS];
extern const uint8_t tourbracketpartner[COMP_GROUPS];
extern const uint8_t tourbracketnext[COMP_GROUPS];

void touradvance(Competition* comp);
void tourstart(Competition* comp);
void toursimulatecurrent(Competition* comp);
// Rebuilds the competition from comp->saveblock by replaying its history.
// 0, and the competition left as it was, for a block that fails its checks or
// a kind without a built-in script; -1 when the statistics block is damaged
// (the competition is rebuilt, the statistics store is left empty).
int tourloadstate(Competition* comp);
// A team's strength index: its place in the strength table, 40 when absent.
int tourstrength(int team);
// Sorts a group's table with its tie-breaks.
void toursortgroup(Competition* comp, CompGroup* group);
// The group holding the current fixture, and that fixture; null when none.
Fixture* tourcurrentfixture(Competition* comp, CompGroup** group);
// Remaining matches of a row's team by the group's pattern.
int tourremaining(const CompStage* stage, const CompGroup* group, const TableRow* row);
// The row of a team in a group; null when it is not there.
TableRow* tourfindrow(CompGroup* group, int team);

// ---- match preparation and records (compprepare.cpp) -------------------------------

// The module's copies of the two sides that the set-ups point into (plain
// words): the match reads and writes their squads and statistics all match
// long, so the match keeps them with its own state.
void* tourmatchsides(size_t* size);

// One side of the next match, handed to the match. The pointers are native
// and point into the competition module's own copies; they never go into a
// file: tourstoresetup writes the fixed 224-byte form in which each pointer
// is a 32-bit 0.
struct MatchTeamSetup {
    const TeamInfo* team;
    SquadRecord* squad;
    const PlayerInfo* players[20];
    PlayerStats* stats[20];
    uint32_t points;
    uint32_t goalsagainst;
    uint32_t goalsfor;
    uint32_t played;
    uint32_t disciplinerow;
    uint32_t squadplayers;
    uint32_t startingplayers;
    uint32_t firstleggoals;
    uint32_t group;
    uint32_t position;
    uint32_t playedcopy;
    uint32_t disciplinepoints;
    uint32_t flags;
    uint32_t level;  // the match side's
};
static_assert(sizeof(void*) != 8 || (offsetof(MatchTeamSetup, players) == 16 && offsetof(MatchTeamSetup, stats) == 176 &&
                                     offsetof(MatchTeamSetup, points) == 336 && sizeof(MatchTeamSetup) == 392));
constexpr uint32_t COMP_SETUPRECORD = 224;  // the stored form: pointers as 32-bit words
constexpr uint32_t COMP_SETUPNUMBERS = 168; // offset of the first number in it

enum : uint32_t {
    SETUP_ELIMINATED = 1u << 4,
    SETUP_SUREOFTOPTWO = 1u << 5,
    SETUP_FINAL = 1u << 10,
};

// The match side's game types.
enum : int32_t {
    GAME_FRIENDLY = 0, GAME_QUALIFYING = 2, GAME_GROUP = 3, GAME_FIRSTKNOCKOUT = 4, GAME_QUARTERFINAL = 5,
    GAME_SEMIFINAL = 6, GAME_THIRDPLACE = 7, GAME_FINAL = 8, GAME_CLASSIC = 9, GAME_PRACTICE = 10,
    GAME_SHOOTOUT = 12,
};
// What the match does with a level score when a period ends.
enum : int32_t { RULE_STANDS = 0, RULE_EXTRATIME = 1, RULE_EXTRATIME2 = 2, RULE_SHOOTOUT = 3, RULE_AGGREGATE = 4 };

// The match-wide values written for the match with the two set-ups.
struct TourMatchValues {
    int32_t gametype;
    int32_t classicindex;
    int32_t matchrule;
    int32_t venue;
    int32_t venue2;
    int32_t daypart;
    int32_t month;
    int32_t day;
    int32_t totalgoals;
    // Before the tournament final: the best scorer and the fair-play team.
    int32_t scorergoals;
    char scorername[DB_PLAYERNAME];
    char scorerteamname[32];
    int32_t scorerteam;
    int32_t fairplaypoints;
    int32_t fairplaymatches;
    char fairplayname[32];
    int32_t fairplaygoals;
    int32_t fairplayteam;
};

// One player's part in the match just played, as the match recorded it.
struct TourPlayerResult {
    uint16_t goals;
    uint8_t flags;  // bit 0 injured, bits 1 and 2 one caution each, bit 3 sent off
    uint8_t spare;
};
enum : uint8_t { RESULT_INJURED = 1, RESULT_CAUTION1 = 2, RESULT_CAUTION2 = 4, RESULT_SENTOFF = 8 };

// 1 prepared; 0 when a team of the match is not in the database.
int tourpreparematch(Competition* comp);
MatchTeamSetup* tourgetsetup(int side);
// Fills side 0 or 1 with a team as for a friendly: the team, its match-day
// squad, its players and their statistics (copies the set-up points into).
// Null when the team is not in the database.
MatchTeamSetup* tourfillsetup(int side, int teamid);
const TourMatchValues* tourgetmatchvalues();
// Writes the stored form of a set-up (COMP_SETUPRECORD bytes) and reads its
// numbers back (the pointers are left as they are); 0 for a short buffer.
int tourstoresetup(const MatchTeamSetup* setup, uint8_t* out, uint32_t size);
int tourloadsetupnumbers(MatchTeamSetup* setup, const uint8_t* in, uint32_t size);
// results[side][k] belongs to the set-up's player k.
void tourapplyresult(Competition* comp, const TourPlayerResult results[2][20]);
void tourrecordstats(Competition* comp, int randomevents);
int tourupdateplayerstats(Competition* comp, int player, int team, int stagekind, int disciplinerow, int phaseflags,
                          int goals, int cautions, int sendoffs, int injured);
int tourphaseflags(int played, int fixturecount);
// The team's results in the group so far (3 win, 2 draw, 1 loss), at most three.
int tourformcodes(const CompStage* stage, int group, int team, uint8_t codes[3]);
int tourcountsquad(int team);
// Appends a result pair to the save block; 0 when there is no block or it is full.
int tourrecordresult(Competition* comp, int homegoals, int awaygoals);
// What the front end does when the match was quit: the prepared match's
// entry in the action log goes back to "left for a match".
void tourabandonmatch(Competition* comp);
// Fills comp->saveblock; 0 when there is none or the statistics do not fit.
int tourpackstate(Competition* comp);
// Bit of a team of the competition's team list in the save block's set.
int tourteammarked(const Competition* comp, int team);
void tourmarkteam(Competition* comp, int team);

// ---- eliminations, what-if test and awards (compawards.cpp) -------------------------

void tourcheckeliminated(CompStage* stage, int team);
// 1 when the team would be sure of the first two places of its group on
// points with that outcome (0 win, 1 draw, 2 loss); the table is untouched.
int tourtestresult(Competition* comp, int team, int outcome);
void tourchooseawards(Competition* comp);

// ---- a whole tournament without a match (compsim.cpp) ------------------------------

// Runs a tournament from a seed of the game generator to its end, human
// fixtures decided by toursimulatecurrent, and returns the transcript: every
// fixture with its score, every table at a phase end, the awards, the end
// and, last, the line "winner TEAMID".
std::string toursimulate(int32_t seed, const int* humans, int humancount);
// A new tournament with the block as its save block, drawn from the game
// generator seeded with `seed` (its six words into `words`) with the human
// teams given; its stage 0.
CompStage* tournewtournament(Competition* comp, CompSaveBlock* block, int32_t seed, const int* humans,
                             int humancount, uint32_t words[6]);
// The tie level of a knock-out final.
constexpr int TIE_FINAL = 47;
// The team that won the final of a finished competition; 0 when there is none.
int tourwinner(const Competition* comp);
