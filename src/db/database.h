// The team database: the loaded database files, the store of lists beside
// them, and the decoded teams, players, statistics and transfers.
//
// The three database files are loaded whole and never changed. Their 32-bit
// offsets are resolved into native tables beside the loaded bytes (the bytes
// stay as they were read), and every offset, count and length in them is
// checked against the file's size before it is used: a damaged file is
// refused and the database stays detached, answering every look-up with "not
// found". User changes live in edit lists that override the file records.
//
// Runs on the main thread only; nothing here takes a lock.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

// ---- lists -----------------------------------------------------------------

// A sorted array of fixed-size records or of 16-bit ids. In memory only, so
// the links are native pointers.
struct DbList {
    uint32_t kind;        // DB_KIND_*: selects the key
    uint32_t readonly;    // looks into a loaded file: never changed, cleared or freed
    int32_t elemsize;     // bytes per element
    int32_t capacity;     // elements the pool holds
    int32_t length;       // elements in use
    int32_t savedlength;  // length at the last dbsavelist
    uint8_t* undoflags;   // one byte per element, moved with the elements (undo copies only)
    DbList* undo;         // what dbsavelist copies into and dbrestorelist back from
    DbList* chained;      // the edit list overriding this file list's records
    DbList* base;         // id work lists: the list whose records the ids name
    uint8_t* elements;
};

enum : uint32_t {
    DB_KIND_LISTRECORD = 0,  // native pointer to a stored list record; key bits 0-11
    DB_KIND_TEAM = 1,        // 68-byte team record; key bits 0-10
    DB_KIND_PLAYER = 2,      // 20-byte player record; key bits 0-13
    DB_KIND_TEAMEDIT = 3,    // 36-byte team edit; key bits 0-10 of the u16 at 16
    DB_KIND_PLAYEREDIT = 4,  // 32-byte player edit; key bits 0-13
    DB_KIND_TRANSFER = 5,    // 4-byte transfer entry; key bits 0-13, several per key
    DB_KIND_TEAMMNG = 6,     // 80-byte team-management record; key bits 0-10
    DB_KIND_ID = 7,          // u16 id
    DB_KIND_STATS = 8,       // 6-byte statistics entry; key = third u16 >> 2
};

// The fourteen lists of the store, by number.
enum {
    DB_LISTRECORDS = 0,
    DB_TEAMS = 1,
    DB_PLAYERS = 2,
    DB_TEAMEDITS = 3,
    DB_PLAYEREDITS = 4,
    DB_TRANSFERS = 5,
    DB_TEAMMNG = 6,
    DB_TEAMEDITS_UNDO = 7,
    DB_PLAYEREDITS_UNDO = 8,
    DB_TRANSFERS_UNDO = 9,
    DB_TEAMMNG_UNDO = 10,
    DB_LISTWORK = 11,
    DB_TEAMWORK = 12,
    DB_PLAYERWORK = 13,
    DB_LISTCOUNT = 14,
};

DbList* dblist(int number);  // null for a number outside 0..13

// A database list record, decoded.
struct DbListRecord {
    char name[32];
    uint16_t id;
    uint16_t parent;
    uint8_t sublists;     // the members are list ids, else team ids
    uint8_t flag2;
    uint8_t membercount;  // 0..63
    uint16_t members[63];
};

// The service hook: called by the sorts before each partition step (record
// null, id 0) and by dbgetplayer before each decode.
using DbServiceHook = void (*)(void* record, int id);

// ---- file and store ---------------------------------------------------------

constexpr uint32_t DB_VERSION = 501;

// Start-up: the pools, then the user's database files read into them.
void dbcreate();
uint32_t dbcreatepools(int memclass, int teamedits, int playeredits, int transfers, int teammng,
                       int unused1, int unused2, int unused3, int unused4, int listwork, int teamwork,
                       int playerwork);
// Loads what is not loaded yet and attaches; 1 attached, 0 refused or
// missing, and 0 without doing anything outside front-end mode 1.
int dbopenfiles(int language);
// Attaches three loaded files. The sizes bound every read. Refuses (0) files
// that are not a version-501 database or whose tables do not fit; the
// database is then detached.
int dbattach(void* fcdb, uint32_t fcdbsize, void* lang, uint32_t langsize, void* peng, uint32_t pengsize,
             int language);
int dbcheckheader();
int dbisattached();
void dbclosefiles();
void dbfreepools();
void dbfreeall();
void dbsethook(DbServiceHook hook);
// The audio registers its taking of the teams' chants, which the store calls
// before its lists go, when it is linked into the program; until then none
// is taken. (The front end's mode and user files come through
// shell/fecalls.h.)
void dbsetchantscall(void (*audsetteamchants)());
const char* dbgetversion();
// How many relocatable tables have been resolved since start-up; a second
// attach of the same loaded files resolves none.
int dbrelocatedtables();
// The language index of the attached language file, -1 for none.
int dbgetlanguage();

// ---- lists and indexes ------------------------------------------------------

int dbfindid(const DbList* list, int id, int* insertpos);
int dbfindorinsert(int hint, DbList* list, int id);
int dbinsertid(DbList* list, int id);
int dbremoveid(DbList* list, int id, int hint);
int dbdeleteid(DbList* list, int id);
int dbroom(const DbList* list);
// Appends an id; 0 (nothing added) when the list is full.
int dbaddlistid(DbList* list, int id);
void dbclearlist(DbList* list);
void dbsavelist(DbList* list);
int dbrestorelist(DbList* list);
void dbclearedits();
void* dbsnapshotlist(const DbList* list);
int dbrestoresnapshot(void* snapshot, DbList* list);
void dbsortlist(DbList* idlist, int keykind);
void dbsortbykey(DbList* idlist, int first, int last, int keykind);
void dbsortbyname(DbList* idlist, int first, int last);
void dbsortbyparallelkey(DbList* list, int first, int last, int16_t* keys);
int dblistkey(const DbList* base, int id, int keykind);
// The name of an id (zero-ended, cut to size - 1); returns name.
char* dblistname(const DbList* base, int id, char* name, int size);
int dbgetlist(DbListRecord* out, int listid);
int dbgetlistparent(int listid);
int dbgetlistsublists(int listid);
int dbhaslistparent(int listid);
int dbloadlistlist(int listid);
int dbloadflaggedlists();
int dbfindteamindex(const char* fullname);
// First character of a name as name comparisons see it.
uint8_t dbfoldchar(uint8_t c);

// ---- teams -------------------------------------------------------------------

struct TeamKit {
    uint8_t style;      // 0..32
    uint8_t shirt1;     // colours 0..22
    uint8_t shirt2;
    uint8_t shirt3;
    uint8_t socksflag;  // 0..2; 0: socks colour = shorts colour
    uint8_t shorts;
    uint8_t socks;
    uint8_t trimflag;   // 0..2; 0: trim colour 2 = trim colour 1
    uint8_t trim1;
    uint8_t trim2;
};
static_assert(sizeof(TeamKit) == 10);

// A decoded team. Copied unchanged into match set-ups and saved replays.
struct TeamInfo {
    char fullname[32];
    char shortname[6];
    char medname[11];
    uint8_t unused49;
    uint16_t id;
    uint16_t nameid;       // the team whose database names this team bears; 0 after a rename
    uint16_t nation;
    int32_t funds;         // budget + database squad value - current squad value
    int32_t squadvalue;    // current squad
    int32_t budget;
    int32_t budgetplusdb;  // budget + database squad value
    uint8_t lines[4];
    uint8_t overall;
    uint8_t shirtnumbers[22];
    uint8_t attr1;  // 0..7
    uint8_t attr2;  // 0..31
    uint8_t attr3;
    uint8_t attr4;
    uint8_t attr5;
    uint8_t attr6;  // 0..3
    uint8_t club;
    uint8_t formation;  // 0..14
    uint8_t tactic;     // default tactic value
    uint8_t attr9;      // 0..15
    uint8_t attr10;     // 0..49
    uint8_t attr11;     // 0..12
    uint8_t attr12;
    uint8_t attr13;
    TeamKit home;
    TeamKit away;
    uint8_t squadcount;
    uint16_t squad[22];
    uint16_t goals;
    uint16_t points;
    uint8_t unused182[2];
};
static_assert(sizeof(TeamInfo) == 184);
static_assert(offsetof(TeamInfo, id) == 50 && offsetof(TeamInfo, funds) == 56 &&
              offsetof(TeamInfo, lines) == 72 && offsetof(TeamInfo, shirtnumbers) == 77 &&
              offsetof(TeamInfo, attr1) == 99 && offsetof(TeamInfo, club) == 105 &&
              offsetof(TeamInfo, attr9) == 108 && offsetof(TeamInfo, home) == 113 &&
              offsetof(TeamInfo, away) == 123 && offsetof(TeamInfo, squadcount) == 133 &&
              offsetof(TeamInfo, squad) == 134 && offsetof(TeamInfo, goals) == 178 &&
              offsetof(TeamInfo, points) == 180);

constexpr int DB_TEAMRECORD = 68;
constexpr int DB_TEAMEDIT = 36;
constexpr int DB_TEAMNAMES = 49;   // short 6, medium 11, full 32
constexpr int DB_NOTEAM = 511;     // team record index meaning "none"
constexpr int DB_MAXTEAMS = 511;   // record indexes must stay below DB_NOTEAM

int dbgetteam(TeamInfo* team, int id);
int dbstoreteam(TeamInfo* team, int id);
int dbgetteamratings(uint8_t* ratings, int id);
int shirtnumber(int preferred, int position, uint8_t* used);
int dbfindteamname(TeamInfo* team);
int dbloadteamlist(int listid);
int dbloadeditedteams();
// The file record's fields into a TeamInfo (id, nation, attributes, kits,
// formation, tactic, club, budget, squad) and back; the pack clamps the
// record to the field widths. Used by the decoder and the database writer.
void dbdecodeteamentry(const uint8_t* record, TeamInfo* team);
void dbpackteamentry(TeamInfo* team, uint8_t* record);
// Team record index of a team id (-1 when unknown) and back (0 for none).
int dbteamindex(int id);
int dbteamidofindex(int index);

// ---- players -----------------------------------------------------------------

// A decoded player. Copied unchanged into match set-ups and saved replays.
struct PlayerInfo {
    uint16_t id;
    uint16_t nameid;   // the player whose database name this player bears; 0 after a rename
    uint16_t overall;  // sum of the database skills
    uint16_t value;
    uint16_t nation;
    uint8_t attr1;  // 0..3
    uint8_t attr2;  // 0..3
    uint8_t attr3;  // 0..13
    uint8_t attr4;  // 0..6
    uint8_t attr5;  // 0..8
    uint8_t flag1;
    uint8_t skills[17];
    uint8_t shirt;     // 0..99
    uint8_t position;  // 0..10
    uint8_t rating;    // 0..127
    char name[18];
    uint8_t attr7;
    uint8_t flag2;
    uint8_t flag3;
    uint8_t flag4;
};
static_assert(sizeof(PlayerInfo) == 58);
static_assert(offsetof(PlayerInfo, flag1) == 15 && offsetof(PlayerInfo, skills) == 16 &&
              offsetof(PlayerInfo, shirt) == 33 && offsetof(PlayerInfo, name) == 36 &&
              offsetof(PlayerInfo, attr7) == 54 && offsetof(PlayerInfo, flag4) == 57);

constexpr int DB_PLAYERRECORD = 20;
constexpr int DB_PLAYEREDIT = 32;
constexpr int DB_PLAYERNAME = 18;
constexpr int DB_MAXPLAYERID = 16383;

int dbgetplayer(PlayerInfo* player, int id);
int dbsetplayernumber(PlayerInfo* player, int id, int teamid);
int dbisinsquad(int playerid, int teamid);
int dbstoreplayer(PlayerInfo* player, int id);
int dbgetplayerskills(uint8_t* skills, uint8_t* position, int id);
int dbqueryplayers(int teamid);
int dblistplayers(int listid);
int dbloadeditedplayers();
int dbgetteampool(int teamid);
void dbsortworklist(int keykind);
void dbsortplayernames();
int dbfindplayername(PlayerInfo* player);
int dbmakeplayerindex();
void dbfreeplayerindex();
int skilltorating(int skill);
int ratingtoskill(int rating);
int convertmoney(int amount, int currency);
void shellsortpairs(int n, int* keys, int* values);
void dbdecodeplayerentry(const uint8_t* record, PlayerInfo* player);
void dbpackplayerentry(PlayerInfo* player, uint8_t* record);

// ---- statistics ----------------------------------------------------------------

struct PlayerStats {
    uint16_t id;
    uint16_t team;
    uint16_t goals;      // 0..2047
    uint8_t points;      // cautions + 2 x sendings-off, computed when unpacked
    uint8_t cautions;    // 0..15
    uint8_t sendoffs;    // 0..15
    uint8_t banned;      // suspension field 7
    uint8_t suspension;  // 0..7
    uint8_t absence;     // 0..3
};
static_assert(sizeof(PlayerStats) == 12);

constexpr int DB_STATSENTRY = 6;

int dbcreatestats(int capacity);
void dbfreestats();
void dbresetstats();
int dbgetstatscount();
DbList* dbgetstatslist();
int dbfindstats(int playerid);
int dbgetplayerstats(PlayerStats* stats, int playerid);
int dbsetplayerstats(PlayerStats* stats, int playerid, int index);
void dbsetstatsteam(int playerid, int teamid);
int dbkeepstatsof();
void dbcarrystats();
int dbdropteamlessstats();
int dbstatsblocksize();
// Writes the block for the team work list; its size, or 0 when it would not
// fit in capacity bytes.
int dbwritestats(void* dest, int capacity);
// Reads a block of at most size bytes; the size read, or -1 for a damaged
// block (the store is then left empty).
int dbreadstats(const void* source, int size);
void dbunpackstats(const uint8_t* entry, PlayerStats* stats);
void dbpackstats(PlayerStats* stats, uint8_t* entry);

// ---- transfers ---------------------------------------------------------------

enum {
    DB_TRANSFER_OK = 0,
    DB_TRANSFER_REFUSED = 1,
    DB_TRANSFER_TOOFEW = 2,
    DB_TRANSFER_FULL = 3,
    DB_TRANSFER_FUNDS = 4,
};

inline uint32_t dbtransferentry(int playerid, int source, int dest)
{
    return (uint32_t(playerid) & 0x3FFF) | ((uint32_t(source) & 0x1FF) << 14) | ((uint32_t(dest) & 0x1FF) << 23);
}
inline int dbtransferplayerid(uint32_t e) { return int(e & 0x3FFF); }
inline int dbtransfersource(uint32_t e) { return int((e >> 14) & 0x1FF); }
inline int dbtransferdest(uint32_t e) { return int((e >> 23) & 0x1FF); }

int dbchecktransfer(int playerid, int fromid, int toid);
int dbtransferplayer(int playerid, int fromid, int toid);
int dbmaketransfer(int playerid, uint32_t* entry, int fromid, int toid);
int dbisreturntransfer(int playerid, int fromid, int toid);
int dbfindtransfer(const DbList* list, int playerid, int bysource, int teamid, int teamindex);
// Index of the entry in the transfer list, -1 for none.
int dbtransferredout(int playerid, int teamid);
int dbtransferredin(int playerid, int teamid);
int dbaddtransferredin(int teamid, uint16_t* squad, int count);
void dbremoveteamtransfers(int teamid);
int dbcountteamtransfers(int teamid);
int dbcountteamtoteam();
int dbcountwithnone();

// ---- match-day squads -----------------------------------------------------------

// The pitch layout: place 0 goalkeeper, 1 sweeper, 2-6 defence, 7-11
// midfield, 12-16 attack.
constexpr int DB_SQUADPLACES = 17;

struct SquadPlace {
    uint8_t active;
    int8_t x;  // -32..31
    int8_t y;  // -32..31
    uint8_t unused;
    uint16_t player;  // 0: none
};
static_assert(sizeof(SquadPlace) == 6);

// Goalkeeper and sweeper 0 or 1, the three lines 0..5 each; the starting
// count is the sum of the first five.
struct SquadFormation {
    uint8_t keeper;
    uint8_t sweeper;
    uint8_t defence;
    uint8_t midfield;
    uint8_t attack;
    uint8_t flaga;
    uint8_t flagb;
};
static_assert(sizeof(SquadFormation) == 7);

// A match-day squad. Copied byte for byte into the match team block.
struct SquadRecord {
    uint16_t team;
    uint8_t count;  // active places
    uint8_t unused3;
    uint8_t settings[4];  // team settings 1-4, 0..3
    uint8_t setting5;     // 0..1
    uint8_t tactics[3];   // tactic value of modes 0, 1, 2 (0..4)
    SquadPlace places[DB_SQUADPLACES];
    SquadFormation formations[3];
    uint8_t unused135[3];
    uint16_t roles[9];    // side takers 1 and 2, best player twice, five ranked
    uint16_t leftout[4];  // left out of the match-day squad; 0: none
    uint8_t mode;         // current tactic mode 0..2
    uint8_t unused165;
};
static_assert(sizeof(SquadRecord) == 166);
static_assert(offsetof(SquadRecord, settings) == 4 && offsetof(SquadRecord, setting5) == 8 &&
              offsetof(SquadRecord, tactics) == 9 && offsetof(SquadRecord, places) == 12 &&
              offsetof(SquadRecord, formations) == 114 && offsetof(SquadRecord, roles) == 138 &&
              offsetof(SquadRecord, leftout) == 156 && offsetof(SquadRecord, mode) == 164);

constexpr int DB_TEAMMNGRECORD = 80;

// Builds the squad of a team for a tactic mode from its team-management
// record, repaired against the current squad, or automatically. 1 with the
// mode kept; 0 (previous mode put back) for an unknown team or mode.
int dbbuildmatchsquad(SquadRecord* squad, int teamid, int smallmatch, int mode);
// Packs the squad of a mode into the team's team-management record. 1; 0
// (previous mode put back) when the team is unknown or list 6 is full.
int dbstoresquad(SquadRecord* squad, int teamid, int mode);
int dbinmatchsquad(int playerid, const SquadRecord* squad);
// The starting players of a team's eleven-a-side match squad (mode 0): the
// active places that hold a player; 0 for an unknown team.
int dbcountstarters(int teamid);
int dbcountclubsquads();
int dbcountnationsquads();
// A formation of the built-in table (rows 0..14; others give row 0).
SquadFormation dbformationrow(int index);

// ---- edit-list blocks -------------------------------------------------------------

// A block: u32 header (bits 0-23 count, 24-29 list number, bit 30 bit-plane
// layout), then the records.
constexpr uint32_t DB_BLOCK_PLANES = 1u << 30;

int dbblocksize(int list, int mode);
// Writes the block of a list (mode 0: every record; else the records of the
// teams and players in the work lists) into dest of capacity bytes. The
// block's size; 0 for a read-only list or when it would not fit.
int dbwriteblock(int list, void* dest, int capacity, int mode);
// The same in the bit-plane layout, which the program reads but never
// writes; for tools and tests.
int dbwriteplaneblock(int list, void* dest, int capacity, int mode);
// Reads a block of at most size bytes into its list. The size read; 0 for a
// read-only list, a block of another list, one longer than the list holds
// or than the bytes given, or records out of order: the list is then left
// as it was.
int dbreadblock(int list, const void* source, int size);
// Selected records of a list; a bitmap, when given, must hold (length + 7) / 8
// bytes and gets one bit per selected record.
int dbselectrecords(const DbList* list, int mode, uint8_t* bitmap);

// The user files of the edit lists, "user\%s" by kind: 1 xfer.db (transfers),
// 2 tmmng.db (team management), 4 custom.db (team edits), 8 cusplyr.db
// (player edits). Each holds one user image: a 32-byte header ("FCDB", 0,
// version 0x10000, total size, header size 32, the four block sizes) and the
// blocks, packed whole.
enum : int {
    DB_USER_TRANSFERS = 1,
    DB_USER_TEAMMNG = 2,
    DB_USER_TEAMEDITS = 4,
    DB_USER_PLAYEREDITS = 8,
    DB_USER_ALL = 15,
};
const char* dbuserfilename(int kind);  // "user\xfer.db", ...; null for another kind
// The packed user image of the lists in the mask (every record); empty when
// packing fails.
std::vector<uint8_t> dbbuilduserimage(int kinds);
// Reads the lists of the mask from a packed user image of size bytes. Every
// block is checked before any list changes: 1 read; 0 refused, lists as they were.
int dbreaduserimage(const void* image, size_t size, int kinds);
// The same checks with nothing read: 1 when dbreaduserimage would read it.
int dbcheckuserimage(const void* image, size_t size, int kinds);
// Writes each kind's file; 1 when all were written.
int dbsaveuserfiles(int kinds);
// Reads each kind's file. A missing file empties its list and undo copy; a
// damaged one is refused and its list is left as it was. 1 when every file
// present was read, 0 when one was refused.
int dbloaduserfiles(int kinds);
