// The database files and the store: loading, checking and attaching the three
// files, resolving their offset tables, and the pools of the in-memory lists.
#include <cstdio>
#include <vector>

#include "lib/core/memory.h"
#include "db/dbinternal.h"
#include "shell/fecalls.h"
#include "shell/loader.h"

namespace {

// The audio's call into the store (dbsetchantscall).
struct UpperCalls {
    // May stay null; dbclosefiles calls it only when it is set.
    void (*audsetteamchants)() = nullptr;
};
// Initialised at compile time, so no start-up initialiser can run later and wipe a call that was
// already set.
constinit UpperCalls hooks;

const char* const versiontag = "$VAROVER$FCDBV10-5-0     ";
// Indexed by the language number, which dbopenfiles limits to 0 to 7; number 1 leads to
// "common\fcdb_eng.dbi".
const char* const languagecodes[8] = {"dut", "eng", "fre", "ger", "ita", "dan", "spa", "swe"};

// Slots of files, resolvedfor and resolvedsize, which must stay in step.
enum { FCDB, LANG, PENG };

struct LoadedFile {
    uint8_t* data;
    uint32_t size;
    int owned;  // loaded by dbopenfiles, so freed by dbclosefiles
};

LoadedFile files[3];
int loadedlanguage = -1;
// Counts resolved tables and is not reset on closing. A first attach adds four; a change of
// language alone adds two.
int relocations;

// Native tables resolved from the files' offset tables, and the file each was
// resolved for: attaching the same loaded file again resolves nothing.
std::vector<const uint8_t*> listrecords;
std::vector<const uint8_t*> listnames;
std::vector<const uint8_t*> teamnames;
std::vector<const uint8_t*> playernames;
// Address and size together identify a loaded file; null forces the next attach to resolve again.
const uint8_t* resolvedfor[3];
uint32_t resolvedsize[3];

DbList lists[DB_LISTCOUNT];
DbServiceHook servicehook;

// One list of the table of fourteen: kind, element size, undo copy, base list.
struct ListShape {
    uint32_t kind;
    int32_t elemsize;
    int undo;
    int base;
};
// The row is the list number, and undo and base are list numbers too, with -1 for none. Rows must
// keep the order of the DB_ list constants: file lists, edit lists, their undo copies, work lists.
const ListShape listshapes[DB_LISTCOUNT] = {
    {DB_KIND_LISTRECORD, int32_t(sizeof(const uint8_t*)), -1, -1},
    {DB_KIND_TEAM, DB_TEAMRECORD, -1, -1},
    {DB_KIND_PLAYER, DB_PLAYERRECORD, -1, -1},
    {DB_KIND_TEAMEDIT, DB_TEAMEDIT, DB_TEAMEDITS_UNDO, -1},
    {DB_KIND_PLAYEREDIT, DB_PLAYEREDIT, DB_PLAYEREDITS_UNDO, -1},
    {DB_KIND_TRANSFER, 4, DB_TRANSFERS_UNDO, -1},
    {DB_KIND_TEAMMNG, 80, DB_TEAMMNG_UNDO, -1},
    {DB_KIND_TEAMEDIT, DB_TEAMEDIT, -1, -1},
    {DB_KIND_PLAYEREDIT, DB_PLAYEREDIT, -1, -1},
    {DB_KIND_TRANSFER, 4, -1, -1},
    {DB_KIND_TEAMMNG, 80, -1, -1},
    {DB_KIND_ID, 2, -1, DB_LISTRECORDS},
    {DB_KIND_ID, 2, -1, DB_TEAMS},
    {DB_KIND_ID, 2, -1, DB_PLAYERS},
};

void report(const char* what, const char* file)
{
    std::fprintf(stderr, "dbopenfiles - %s: %s\n", file, what);
}

// ---- checking and resolving -------------------------------------------------

// The parsed layout of an attached set of files, every offset checked.
struct Layout {
    uint32_t lists, teams, players;  // section offsets in "common\fcdb.dbi"
    uint32_t listcount, teamcount, playercount;
    uint32_t listnames, teamnames;   // table offsets in the language file
    uint32_t playernames;            // table offset in the player-name file
};

bool fits(uint32_t size, uint64_t offset, uint64_t length)
{
    // Subtracting instead of adding keeps a huge offset from wrapping round. With size 100, offset
    // 96 and length 8, only 4 bytes are left, so the range is refused.
    return offset <= size && length <= size - offset;
}

// A relocatable table at offset t: count, flag, count offsets from t, each
// naming an item of at least itemsize bytes inside the file. The flag must be
// 0: the file holds offsets, never addresses.
bool checktable(const LoadedFile& f, uint32_t t, uint32_t itemsize, uint32_t* count)
{
    if (!fits(f.size, t, 8))
        return false;
    const uint32_t n = readle32(f.data + t);
    // The product is formed in 64 bits: a count of 0x40000000 would wrap to a table of 8 bytes in
    // 32 bits and pass.
    if (readle32(f.data + t + 4) != 0 || !fits(f.size, t, 8 + uint64_t(n) * 4))
        return false;
    for (uint32_t i = 0; i < n; i++)
        if (!fits(f.size, uint64_t(t) + readle32(f.data + t + 8 + 4 * i), itemsize))
            return false;
    *count = n;
    return true;
}

// Does no checks of its own, so checktable must have passed first. The pointers lead into the
// file's block and last only as long as it does. With t at 100, an item offset of 40 gives byte
// 140 of the file.
void resolvetable(const LoadedFile& f, uint32_t t, std::vector<const uint8_t*>& out)
{
    const uint32_t n = readle32(f.data + t);
    out.resize(n);
    for (uint32_t i = 0; i < n; i++)
        out[i] = f.data + t + readle32(f.data + t + 8 + 4 * i);
    relocations++;
}

template <class KeyAt>
bool ascending(uint32_t n, KeyAt keyat)
{
    // Equal neighbours fail as well, so passing also proves the keys unique. Tables of no or one
    // record pass.
    for (uint32_t i = 1; i < n; i++)
        if (keyat(i) <= keyat(i - 1))
            return false;
    return true;
}

// Returns null when all is well, otherwise the text for report. It also fills in the counts that
// the two name-file checks compare with, so it has to run first.
const char* checkdatabase(const LoadedFile& f, Layout& l)
{
    if (!fits(f.size, 0, 20) || std::memcmp(f.data, "FCDB", 4) != 0 || readle32(f.data + 4) != DB_VERSION)
        return "not a version 501 database";
    l.lists = readle32(f.data + 8);
    l.teams = readle32(f.data + 12);
    l.players = readle32(f.data + 16);
    if (!checktable(f, l.lists, 4, &l.listcount))
        return "list table damaged";
    for (uint32_t i = 0; i < l.listcount; i++) {
        const uint32_t at = l.lists + readle32(f.data + l.lists + 8 + 4 * i);
        // The record's first word can be read because checktable asked for 4 bytes. Its top six
        // bits count the 2-byte members after it: 20 members need 44 bytes in all.
        if (!fits(f.size, at, 4 + 2 * uint64_t(getbits(readle32(f.data + at), 26, 6))))
            return "list record damaged";
    }
    // Each section starts with 8 bytes, the first four being its count, and the records follow.
    // The count may be read only after this test.
    if (!fits(f.size, l.teams, 8) || !fits(f.size, l.players, 8))
        return "sections outside the file";
    l.teamcount = readle32(f.data + l.teams);
    l.playercount = readle32(f.data + l.players);
    if (!fits(f.size, uint64_t(l.teams) + 8, uint64_t(l.teamcount) * DB_TEAMRECORD))
        return "team section damaged";
    if (!fits(f.size, uint64_t(l.players) + 8, uint64_t(l.playercount) * DB_PLAYERRECORD))
        return "player section damaged";
    if (l.teamcount > uint32_t(DB_MAXTEAMS))
        return "too many teams";
    const uint8_t* t = f.data + l.teams + 8;
    const uint8_t* p = f.data + l.players + 8;
    // The ids sit in the low bits of each first word: 12 bits for lists, 11 for teams and 14 for
    // players.
    if (!ascending(l.listcount, [&](uint32_t i) {
            return readle32(f.data + l.lists + readle32(f.data + l.lists + 8 + 4 * i)) & 0xFFF;
        }) ||
        !ascending(l.teamcount, [&](uint32_t i) { return readle32(t + i * DB_TEAMRECORD) & 0x7FF; }) ||
        !ascending(l.playercount, [&](uint32_t i) { return readle32(p + i * DB_PLAYERRECORD) & 0x3FFF; }))
        return "records out of order";
    return nullptr;
}

const char* checklanguage(const LoadedFile& f, Layout& l)
{
    uint32_t n;
    if (!fits(f.size, 0, 16))
        return "language file too short";
    l.listnames = readle32(f.data + 8);
    l.teamnames = readle32(f.data + 12);
    // A name table may be longer than its record table but not shorter, since names are fetched by
    // record index.
    if (!checktable(f, l.listnames, 32, &n) || n < l.listcount)
        return "list-name table damaged";
    if (!checktable(f, l.teamnames, DB_TEAMNAMES, &n) || n < l.teamcount)
        return "team-name table damaged";
    return nullptr;
}

const char* checkplayernames(const LoadedFile& f, Layout& l)
{
    uint32_t n;
    if (!fits(f.size, 0, 20))
        return "player-name file too short";
    l.playernames = readle32(f.data + 16);
    if (!checktable(f, l.playernames, DB_PLAYERNAME, &n) || n < l.playercount)
        return "player-name table damaged";
    return nullptr;
}

// The elements belong to a file block or to listrecords, so the list is read-only and has no spare
// capacity. The chained link is left as it was; dbattach sets it.
void setfilelist(int number, uint8_t* elements, int count)
{
    DbList& list = lists[number];
    list.kind = listshapes[number].kind;
    list.elemsize = listshapes[number].elemsize;
    list.readonly = 1;
    list.capacity = count;
    list.length = count;
    list.savedlength = count;
    list.elements = count > 0 ? elements : nullptr;
    list.undoflags = nullptr;
    list.undo = nullptr;
    list.base = nullptr;
}

// The lists are emptied before the tables, because the list-record list points into the
// listrecords vector. The file slots stay filled, so freeing the blocks is left to the caller.
void detach()
{
    for (int i = DB_LISTRECORDS; i <= DB_PLAYERS; i++)
        setfilelist(i, nullptr, 0);
    listrecords.clear();
    listnames.clear();
    teamnames.clear();
    playernames.clear();
    resolvedfor[FCDB] = resolvedfor[LANG] = resolvedfor[PENG] = nullptr;
}

// A freed block's address may come back for the next file loaded, so what
// was resolved for it is forgotten with it.
void releasefile(int which)
{
    // A block handed in through dbattach is not owned: it is forgotten here but left for its owner
    // to free.
    LoadedFile& f = files[which];
    if (f.data && f.owned)
        freememadr(f.data);
    f = LoadedFile{};
    resolvedfor[which] = nullptr;
}

void* loadfile(const char* name)
{
    void* block = loadgamefile(name, 0);
    if (!block)
        report("missing or unreadable", name);
    return block;
}

}  // namespace

// ---- accessors for the other parts --------------------------------------------

DbList* dblist(int number)
{
    return number >= 0 && number < DB_LISTCOUNT ? &lists[number] : nullptr;
}

DbServiceHook dbgethook() { return servicehook; }

// Null for an index out of range, and for any index while nothing is attached, since the list is
// then empty.
const uint8_t* dbteamrecordat(int index)
{
    const DbList& l = lists[DB_TEAMS];
    return index >= 0 && index < l.length ? dbelement(&l, index) : nullptr;
}

const uint8_t* dbplayerrecordat(int index)
{
    const DbList& l = lists[DB_PLAYERS];
    return index >= 0 && index < l.length ? dbelement(&l, index) : nullptr;
}

const uint8_t* dbteamnamesat(int index)
{
    // The bound is the name table's own size, which may exceed the number of teams.
    return index >= 0 && size_t(index) < teamnames.size() ? teamnames[size_t(index)] : nullptr;
}

const uint8_t* dbplayernameat(int index)
{
    return index >= 0 && size_t(index) < playernames.size() ? playernames[size_t(index)] : nullptr;
}

const uint8_t* dblistnameat(int index)
{
    return index >= 0 && size_t(index) < listnames.size() ? listnames[size_t(index)] : nullptr;
}

const uint8_t* dblistrecordat(int index)
{
    const DbList& l = lists[DB_LISTRECORDS];
    // The list's length equals the size of listrecords, as both come from the count of the same
    // table.
    return index >= 0 && index < l.length ? listrecords[size_t(index)] : nullptr;
}

// ---- file and store ---------------------------------------------------------

void dbcreate()
{
    loadedlanguage = -1;
    // The pools must exist before the user files are loaded into them.
    dbcreatepools(0, 200, 3000, 3000, 200, 0, 0, 0, 0, 110, 400, 6500);
    // The player's own edits, transfers and squads of earlier sessions.
    frontendcalls().loaduserdbfiles(DB_USER_ALL);
}

uint32_t dbcreatepools(int memclass, int teamedits, int playeredits, int transfers, int teammng, int, int, int,
                       int, int listwork, int teamwork, int playerwork)
{
    // Pools already in place are left alone, so 0 stands for "nothing reserved" as well as for
    // failure.
    if (lists[DB_TEAMEDITS].elements)
        return 0;
    // A zero picks the default size. The player work list instead has a floor: 400 becomes 6050,
    // while 6500 stays.
    const int capacities[DB_LISTCOUNT] = {
        0, 0, 0,
        teamedits ? teamedits : 200, playeredits ? playeredits : 3000,
        transfers ? transfers : 3000, teammng ? teammng : 200,
        0, 0, 0, 0,
        listwork ? listwork : 106, teamwork ? teamwork : 362, playerwork < 6050 ? 6050 : playerwork,
    };
    // The file lists keep what an attach gave them.
    for (int i = DB_TEAMEDITS; i < DB_LISTCOUNT; i++) {
        DbList& l = lists[i];
        l = DbList{};
        l.kind = listshapes[i].kind;
        l.elemsize = listshapes[i].elemsize;
    }
    // An undo copy must hold as many elements as its original, so it takes that capacity; the loop
    // below then leaves the undo lists' capacities alone.
    for (int i = DB_TEAMEDITS; i <= DB_TEAMMNG; i++)
        lists[listshapes[i].undo].capacity = capacities[i];
    uint32_t total = 0;
    const uint32_t flags = uint32_t(memclass) & MEM_CLASSMASK;
    bool ok = true;
    for (int i = DB_TEAMEDITS; i < DB_LISTCOUNT; i++) {
        DbList& l = lists[i];
        if (i < DB_TEAMEDITS_UNDO || i > DB_TEAMMNG_UNDO)
            l.capacity = capacities[i];
        // For example, 3000 transfers of 4 bytes need 12000 bytes.
        const uint32_t bytes = uint32_t(l.elemsize) * uint32_t(l.capacity);
        l.elements = static_cast<uint8_t*>(reservememadr("fcdb", int32_t(bytes), flags));
        ok = ok && l.elements;
        total += bytes;
    }
    // One flag byte for each element of an undo copy.
    for (int i = DB_TEAMEDITS_UNDO; i <= DB_TEAMMNG_UNDO; i++) {
        lists[i].undoflags = static_cast<uint8_t*>(reservememadr("undo", lists[i].capacity, flags));
        ok = ok && lists[i].undoflags;
        total += uint32_t(lists[i].capacity);
    }
    if (!ok) {
        // Half a store is worse than none: every list stays without a pool.
        dbfreepools();
        return 0;
    }
    // The links are made only once every pool is there, so a failed call leaves none pointing at a
    // list without elements.
    for (int i = DB_TEAMEDITS; i <= DB_TEAMMNG; i++)
        lists[i].undo = &lists[listshapes[i].undo];
    for (int i = DB_LISTWORK; i <= DB_PLAYERWORK; i++)
        lists[i].base = &lists[listshapes[i].base];
    // dbattach makes the same two links, so pools and files may come in either order.
    lists[DB_TEAMS].chained = &lists[DB_TEAMEDITS];
    lists[DB_PLAYERS].chained = &lists[DB_PLAYEREDITS];
    return total;
}

int dbopenfiles(int language)
{
    // Only the front end between matches works on the files; the pause
    // menus of a match must not load them over the match's memory.
    if (frontendcalls().getfemode() != 1 || language < 0 || language > 7)
        return 0;
    // Each file is loaded only if its slot is empty, so a repeated call is cheap and a change of
    // language replaces just the language file.
    if (!files[FCDB].data) {
        void* block = loadfile("common\\fcdb.dbi");
        if (!block)
            return 0;
        files[FCDB] = LoadedFile{static_cast<uint8_t*>(block), getmemsize(block), 1};
        // Statistics start empty with a newly loaded database, but a change of language leaves
        // them as they are.
        dbcreatestats(4300);
        dbresetstats();
    }
    if (!files[LANG].data || language != loadedlanguage) {
        // The old language file goes first, so the two are not in memory together. If the new one
        // then fails to load, everything is closed.
        releasefile(LANG);
        char name[32];
        std::snprintf(name, sizeof name, "common\\fcdb_%s.dbi", languagecodes[language]);
        void* block = loadfile(name);
        if (!block) {
            dbclosefiles();
            return 0;
        }
        files[LANG] = LoadedFile{static_cast<uint8_t*>(block), getmemsize(block), 1};
    }
    if (!files[PENG].data) {
        void* block = loadfile("common\\fcdbpeng.dbi");
        if (!block) {
            dbclosefiles();
            return 0;
        }
        files[PENG] = LoadedFile{static_cast<uint8_t*>(block), getmemsize(block), 1};
    }
    // A failing dbattach clears the file slots without freeing the blocks. These copies are put
    // back so that dbclosefiles still finds and frees them.
    LoadedFile keep[3] = {files[0], files[1], files[2]};
    if (!dbattach(keep[FCDB].data, keep[FCDB].size, keep[LANG].data, keep[LANG].size, keep[PENG].data,
                  keep[PENG].size, language)) {
        for (int i = 0; i < 3; i++)
            files[i] = keep[i];
        dbclosefiles();
        return 0;
    }
    for (int i = 0; i < 3; i++)
        files[i].owned = keep[i].owned;
    loadedlanguage = language;
    return 1;
}

// The blocks must outlive the attachment, because lists and tables point straight into them.
// Neither success nor failure frees a block.
int dbattach(void* fcdb, uint32_t fcdbsize, void* lang, uint32_t langsize, void* peng, uint32_t pengsize,
             int language)
{
    LoadedFile f[3] = {{static_cast<uint8_t*>(fcdb), fcdbsize, 0},
                       {static_cast<uint8_t*>(lang), langsize, 0},
                       {static_cast<uint8_t*>(peng), pengsize, 0}};
    Layout l{};
    const char* which = "common\\fcdb.dbi";
    // Later checks run only when the earlier ones passed, as they rely on the counts found in the
    // database.
    const char* error = !fcdb || !lang || !peng ? "not loaded" : checkdatabase(f[FCDB], l);
    if (!error) {
        which = "language file";
        error = checklanguage(f[LANG], l);
    }
    if (!error) {
        which = "common\\fcdbpeng.dbi";
        error = checkplayernames(f[PENG], l);
    }
    if (error) {
        report(error, which);
        // A failure also undoes any earlier attachment; the old lists do not stay in use.
        detach();
        for (auto& file : files)
            file = LoadedFile{};
        return 0;
    }
    for (int i = 0; i < 3; i++) {
        // Ownership carries over only when the slot already held this very block; any other block
        // stays the caller's.
        const int owned = files[i].data == f[i].data ? files[i].owned : 0;
        files[i] = f[i];
        files[i].owned = owned;
    }
    loadedlanguage = language;

    // The same address and size mean the pointers still hold, so nothing is resolved again.
    // releasefile and detach clear the address to rule out a false match.
    if (resolvedfor[FCDB] != f[FCDB].data || resolvedsize[FCDB] != f[FCDB].size) {
        resolvetable(f[FCDB], l.lists, listrecords);
        resolvedfor[FCDB] = f[FCDB].data;
        resolvedsize[FCDB] = f[FCDB].size;
    }
    if (resolvedfor[LANG] != f[LANG].data || resolvedsize[LANG] != f[LANG].size) {
        resolvetable(f[LANG], l.listnames, listnames);
        resolvetable(f[LANG], l.teamnames, teamnames);
        resolvedfor[LANG] = f[LANG].data;
        resolvedsize[LANG] = f[LANG].size;
    }
    if (resolvedfor[PENG] != f[PENG].data || resolvedsize[PENG] != f[PENG].size) {
        resolvetable(f[PENG], l.playernames, playernames);
        resolvedfor[PENG] = f[PENG].data;
        resolvedsize[PENG] = f[PENG].size;
    }
    // List records vary in length, so this list holds pointers to them. Team and player records
    // have a fixed size and are used in place, just after their section's 8-byte start.
    setfilelist(DB_LISTRECORDS, reinterpret_cast<uint8_t*>(listrecords.data()), int(l.listcount));
    setfilelist(DB_TEAMS, f[FCDB].data + l.teams + 8, int(l.teamcount));
    setfilelist(DB_PLAYERS, f[FCDB].data + l.players + 8, int(l.playercount));
    lists[DB_TEAMS].chained = &lists[DB_TEAMEDITS];
    lists[DB_PLAYERS].chained = &lists[DB_PLAYEREDITS];
    return 1;
}

// Looks at the database's first 8 bytes alone; the other two files may be absent.
int dbcheckheader()
{
    const LoadedFile& f = files[FCDB];
    return f.data && f.size >= 8 && std::memcmp(f.data, "FCDB", 4) == 0 && readle32(f.data + 4) == DB_VERSION;
}

int dbisattached()
{
    return files[FCDB].data && files[LANG].data && files[PENG].data;
}

void dbclosefiles()
{
    // Noted before the slots are cleared, because the statistics are freed further down on the
    // same condition.
    const bool loaded = files[FCDB].data != nullptr;
    // The audio reads the teams' lists, so it goes first.
    if (loaded && hooks.audsetteamchants)
        hooks.audsetteamchants();
    // The lists let go of the blocks before these are freed, so none points at freed memory in
    // between.
    detach();
    for (int i = 0; i < 3; i++)
        releasefile(i);
    if (loaded)
        dbfreestats();
    loadedlanguage = -1;
}

void dbfreepools()
{
    // Starts after the three file lists, whose elements are not pools.
    for (int i = DB_TEAMEDITS; i < DB_LISTCOUNT; i++) {
        if (!lists[i].readonly)
            dbfreelistpool(&lists[i]);
    }
    // The hook goes with the pools, also when dbcreatepools fails halfway, so it has to be set
    // again afterwards.
    servicehook = nullptr;
}

void dbfreeall()
{
    // The files go first, so the pools still exist when the audio is called.
    dbclosefiles();
    dbfreepools();
}

void dbsethook(DbServiceHook hook) { servicehook = hook; }

void dbsetchantscall(void (*audsetteamchants)())
{
    hooks.audsetteamchants = audsetteamchants;
}

const char* dbgetversion() { return versiontag; }

int dbrelocatedtables() { return relocations; }

// Gives -1 unless all three files are present, even if a language was noted earlier.
int dbgetlanguage() { return dbisattached() ? loadedlanguage : -1; }
