// Database lists: search, insertion and removal, undo copies, snapshots, the
// sorts, and the database list records with their expansion.
#include <algorithm>
#include <utility>

#include "lib/core/memory.h"
#include "db/dbinternal.h"

namespace {

// Lists of lists may name each other; a damaged file must not recurse forever.
constexpr int maxdepth = 16;

// Filled by makefoldtable on the first call of dbfoldchar; until foldready is set the table holds
// only zeros, so read it through dbfoldchar.
uint8_t foldtable[256];
bool foldready;

// Starts from an identity table with a to z raised to capitals, then overwrites the accented codes
// with plain letters. 0xE9, for example, lies in 0xE8..0xEB and becomes 'E', so it sorts with 'e'
// and 'E'. Codes not named here keep their own value.
void makefoldtable()
{
    for (int c = 0; c < 256; c++)
        foldtable[c] = uint8_t(c >= 'a' && c <= 'z' ? c - 32 : c);
    auto map = [](int from, int to, uint8_t letter) {
        for (int c = from; c <= to; c++)
            foldtable[c] = letter;
    };
    map(0xC0, 0xC6, 'A'), map(0xE0, 0xE6, 'A');
    map(0xC7, 0xC7, 'C'), map(0xE7, 0xE7, 'C');
    map(0xC8, 0xCB, 'E'), map(0xE8, 0xEB, 'E');
    map(0xCC, 0xCF, 'I'), map(0xEC, 0xEF, 'I');
    map(0xD0, 0xD0, 'O'), map(0xD2, 0xD6, 'O'), map(0xF0, 0xF0, 'O'), map(0xF2, 0xF6, 'O');
    map(0xD1, 0xD1, 'N'), map(0xF1, 0xF1, 'N');
    map(0xD9, 0xDC, 'U'), map(0xF9, 0xFC, 'U');
    map(0xDD, 0xDD, 'Y'), map(0xFD, 0xFD, 'Y');
    map(0xDF, 0xDF, 'S');
    map(0x8A, 0x8A, 'S'), map(0x98, 0x98, 'S');
    map(0x8C, 0x8C, 'O'), map(0x94, 0x94, 'O'), map(0x99, 0x99, 'O'), map(0x9C, 0x9C, 'O');
    map(0x8F, 0x8F, 'Y'), map(0x9F, 0x9F, 'Y');
    foldready = true;
}

// Opens a zeroed slot at index at. The caller must have checked that length is below capacity.
// With 5 elements and at = 2, elements 2..4 move to 3..5 and the length becomes 6.
void moveup(DbList* l, int at)
{
    uint8_t* e = dbelement(l, at);
    std::memmove(e + l->elemsize, e, size_t(l->length - at) * size_t(l->elemsize));
    std::memset(e, 0, size_t(l->elemsize));
    // There is one undo flag per element, so the flags shift with the elements or they would
    // describe the wrong records.
    if (l->undoflags) {
        std::memmove(l->undoflags + at + 1, l->undoflags + at, size_t(l->length - at));
        l->undoflags[at] = 0;
    }
    l->length++;
}

// Closes the slot at index at, which must be below length. With 5 elements and at = 2, elements
// 3..4 move to 2..3; removing the last element moves nothing.
void movedown(DbList* l, int at)
{
    uint8_t* e = dbelement(l, at);
    std::memmove(e, e + l->elemsize, size_t(l->length - at - 1) * size_t(l->elemsize));
    if (l->undoflags)
        std::memmove(l->undoflags + at, l->undoflags + at + 1, size_t(l->length - at - 1));
    l->length--;
}

// The transfer entry of a player with a given source team index, or -1.
int findtransfer(const DbList* l, int id, int source)
{
    // A negative source matches no entry, and the search is not even tried.
    return source < 0 ? -1 : dbfindtransfer(l, id, 1, 0, source);
}

// The header word holds id, parent, two flags and the member count from the low bits up, followed
// by 16-bit member ids. A word of 0x0C005007 gives id 7, parent 5, both flags clear and 3 members.
void decodelist(const uint8_t* rec, int index, DbListRecord* out)
{
    const uint32_t w = readle32(rec);
    *out = DbListRecord{};
    // Without a name record the name stays empty, since the whole output was cleared above.
    if (const uint8_t* name = dblistnameat(index))
        copyname(out->name, 32, name, 32);
    out->id = uint16_t(getbits(w, 0, 12));
    out->parent = uint16_t(getbits(w, 12, 12));
    out->sublists = uint8_t(getbits(w, 24, 1));
    out->flag2 = uint8_t(getbits(w, 25, 1));
    out->membercount = uint8_t(getbits(w, 26, 6));
    for (int i = 0; i < out->membercount; i++)
        out->members[i] = uint16_t(readle16(rec + 4 + 2 * i));
}

bool findlist(int listid, DbListRecord* out)
{
    // The position in the list records doubles as the index of the record and of its name, so that
    // list must stay in the order of the attached file.
    const int i = dbfindid(dblist(DB_LISTRECORDS), listid, nullptr);
    if (i < 0)
        return false;
    decodelist(dblistrecordat(i), i, out);
    return true;
}

// Adds the sublists depth first, each one followed by its own sublists: if list 1 holds 2 and 3,
// and 2 holds 4, the work list gets 2, 4, 3. The starting list is not added, and a list without
// the sublists flag adds nothing.
void expandlists(int listid, int depth)
{
    DbListRecord r;
    if (depth > maxdepth || !findlist(listid, &r) || !r.sublists)
        return;
    for (int i = 0; i < r.membercount; i++) {
        if (!dbaddlistid(dblist(DB_LISTWORK), r.members[i]))
            return;
        expandlists(r.members[i], depth + 1);
    }
}

}  // namespace

uint8_t dbfoldchar(uint8_t c)
{
    if (!foldready)
        makefoldtable();
    return foldtable[c];
}

// Needs the list in ascending key order. On a miss it gives -1 and the place that keeps the order:
// for keys 10, 20, 30 and id 25 it probes 20, then 30, and sets insertpos to 2. An empty list
// gives insertpos 0.
int dbfindid(const DbList* list, int id, int* insertpos)
{
    if (!list || list->kind > DB_KIND_STATS || !list->elements) {
        if (insertpos)
            *insertpos = 0;
        return -1;
    }
    const int n = list->length;
    return dbboundedsearch(n, std::min(n / 2, 15),
                           [&](int mid) { return dbkeyof(list, dbelement(list, mid)) - id; }, insertpos);
}

// Returns the index of the entry for id, or -1 if the list is null, read-only, full or has no
// elements. A new entry is all zeros: the caller must write the key into it before the list is
// searched again.
int dbinsertid(DbList* list, int id)
{
    if (!list || list->readonly || !list->elements || list->length >= list->capacity)
        return -1;
    int at;
    const int found = dbfindid(list, id, &at);
    if (found >= 0) {
        if (list->kind != DB_KIND_TRANSFER)
            return found;
        // Another entry of the same player: the new one goes beside it, so
        // the list stays in key order.
        at = found;
    }
    moveup(list, at);
    return at;
}

// For transfers, hint is the source team index that tells one entry of a player from another; for
// other kinds it is ignored.
int dbfindorinsert(int hint, DbList* list, int id)
{
    if (list && list->kind == DB_KIND_TRANSFER) {
        const int i = findtransfer(list, id, hint);
        if (i >= 0)
            return i;
    }
    return dbinsertid(list, id);
}

int dbremoveid(DbList* list, int id, int hint)
{
    if (!list || list->readonly || list->length <= 0)
        return 0;
    // A transfer goes only if both player and source team match, so a negative hint removes none.
    const int i = list->kind == DB_KIND_TRANSFER ? findtransfer(list, id, hint) : dbfindid(list, id, nullptr);
    if (i < 0)
        return 0;
    movedown(list, i);
    return 1;
}

// Looks at the key alone, unlike dbremoveid: for a player with several transfers it removes
// whichever entry the search lands on.
int dbdeleteid(DbList* list, int id)
{
    if (!list || list->readonly)
        return 0;
    const int i = dbfindid(list, id, nullptr);
    if (i < 0)
        return 0;
    movedown(list, i);
    return 1;
}

int dbroom(const DbList* list) { return list->capacity - list->length; }

// Appends without looking at order or duplicates, so a list filled this way must be sorted by id
// before dbfindid can search it.
int dbaddlistid(DbList* list, int id)
{
    if (!list || list->readonly || !list->elements || list->length >= list->capacity)
        return 0;
    writele16(dbelement(list, list->length), uint32_t(id));
    list->length++;
    return 1;
}

void dbclearlist(DbList* list)
{
    if (!list || list->readonly)
        return;
    list->length = list->savedlength = 0;
    // The undo copy is emptied as well, or a later dbrestorelist would bring the cleared records
    // back.
    if (list->undo && !list->undo->readonly)
        list->undo->length = list->undo->savedlength = 0;
}

void dbsavelist(DbList* list)
{
    if (!list || list->readonly)
        return;
    list->savedlength = list->length;
    DbList* u = list->undo;
    if (!u || !u->elements)
        return;
    // An undo list with less room keeps just the first elements: 120 elements and room for 100
    // saves 100. Both lists must have the same element size.
    const int n = std::min(list->length, u->capacity);
    std::memcpy(u->elements, list->elements, size_t(n) * size_t(list->elemsize));
    u->length = u->savedlength = n;
}

int dbrestorelist(DbList* list)
{
    // With nothing to restore from, the list stays as it is and its current length is returned.
    if (!list || list->readonly || !list->undo || !list->elements)
        return list ? list->length : 0;
    const DbList* u = list->undo;
    const int n = std::min(u->length, list->capacity);
    if (n > 0)
        std::memcpy(list->elements, u->elements, size_t(n) * size_t(list->elemsize));
    list->length = n;
    return n;
}

void dbclearedits()
{
    // Id lists keep their contents, and dbclearlist itself passes over read-only lists.
    for (int i = 0; i < DB_LISTCOUNT; i++)
        if (dblist(i)->kind != DB_KIND_ID)
            dbclearlist(dblist(i));
}

// Copies the list head and its elements into one reserved block. The caller owns it until
// dbrestoresnapshot, which frees it.
void* dbsnapshotlist(const DbList* list)
{
    const size_t bytes = size_t(list->length) * size_t(list->elemsize);
    auto* snap = static_cast<uint8_t*>(reservememadr("list", int32_t(sizeof(DbList) + bytes), 0));
    if (!snap)
        return nullptr;
    std::memcpy(snap, list, sizeof(DbList));
    if (bytes)
        std::memcpy(snap + sizeof(DbList), list->elements, bytes);
    return snap;
}

// Uses up the snapshot: it is freed even when the list is read-only or its element size differs,
// so 1 does not prove that the list changed. A snapshot can be restored once.
int dbrestoresnapshot(void* snapshot, DbList* list)
{
    if (!snapshot)
        return 0;
    DbList head;
    std::memcpy(&head, snapshot, sizeof head);
    if (!list->readonly && list->elements && head.elemsize == list->elemsize) {
        // The saved length may exceed what the list can hold now, so it is cut to the capacity.
        const int n = std::clamp(head.length, 0, list->capacity);
        std::memcpy(list->elements, static_cast<uint8_t*>(snapshot) + sizeof(DbList),
                    size_t(n) * size_t(list->elemsize));
        list->length = n;
    }
    freememadr(snapshot);
    return 1;
}

// ---- sorting -------------------------------------------------------------------

void dbsortlist(DbList* idlist, int keykind)
{
    // An empty list passes last = -1, which ends the sort at once.
    if (keykind == 0)
        dbsortbyname(idlist, 0, idlist->length - 1);
    else
        dbsortbykey(idlist, 0, idlist->length - 1, keykind);
}

namespace {
auto idswapper(DbList* l)
{
    // The list pointer is captured by value because the lambda outlives this call.
    return [l](int i, int j) {
        const uint32_t a = readle16(dbelement(l, i));
        writele16(dbelement(l, i), readle16(dbelement(l, j)));
        writele16(dbelement(l, j), a);
    };
}
}  // namespace

void dbsortbykey(DbList* idlist, int first, int last, int keykind)
{
    const DbList* base = idlist->base;
    // Keys are looked up in the base list again for each comparison, not stored, so an expensive
    // key kind is paid for many times.
    dbquicksort<int>(
        first, last, [&](int i) { return dblistkey(base, dbidat(idlist, i), keykind); },
        [](int a, int b) { return a < b; }, idswapper(idlist));
}

void dbsortbyname(DbList* idlist, int first, int last)
{
    const DbList* base = idlist->base;
    dbquicksort<DbSortName>(
        first, last,
        [&](int i) {
            // This buffer may go out of scope because dbsortname returns its own copy. Only the
            // first character is folded; the rest compare byte by byte.
            char name[33];
            return dbsortname(dblistname(base, dbidat(idlist, i), name, int(sizeof name)), int(sizeof name));
        },
        [](const DbSortName& a, const DbSortName& b) { return dbcomparenames(a, b) < 0; }, idswapper(idlist));
}

// keys[i] belongs to element i of the list, counted from the list's start and not from first. Ids
// 10, 11 with keys 7, 3 end as 11, 10 with keys 3, 7.
void dbsortbyparallelkey(DbList* list, int first, int last, int16_t* keys)
{
    auto swapids = idswapper(list);
    dbquicksort<int>(
        first, last, [&](int i) { return int(keys[i]); }, [](int a, int b) { return a < b; },
        [&](int i, int j) {
            swapids(i, j);
            std::swap(keys[i], keys[j]);
        });
}

// The sorts run upwards, so keys that should put the largest first are negated: ratings 80 and 60
// become -80 and -60, and 80 leads. Unknown key kinds give 0.
int dblistkey(const DbList* base, int id, int keykind)
{
    if (!base)
        return 0;
    if (base->kind == DB_KIND_PLAYER) {
        PlayerInfo p;
        switch (keykind) {
        case 1: return dbgetplayer(&p, id) ? p.position : 0;
        case 2: return dbgetplayer(&p, id) ? -p.rating : 0;
        case 5: return dbgetplayer(&p, id) ? -p.value : 0;
        case 7: return id;
        default: return 0;
        }
    }
    if (base->kind == DB_KIND_TEAM) {
        switch (keykind) {
        case 5: {
            TeamInfo t;
            return dbgetteam(&t, id) ? t.budget : 0;
        }
        case 6: return id;
        case 8:
        case 9: {
            int sum = 0;
            // The query leaves its players in the player work list, so whatever that list held
            // before is lost when teams are sorted by these kinds.
            const int n = dbqueryplayers(id);
            const DbList* work = dblist(DB_PLAYERWORK);
            for (int i = 0; i < n; i++) {
                PlayerStats s;
                dbgetplayerstats(&s, dbidat(work, i));
                sum += keykind == 8 ? s.goals : s.points;
            }
            return sum;
        }
        default: return 0;
        }
    }
    if (base->kind == DB_KIND_STATS) {
        PlayerStats s;
        switch (keykind) {
        // The comma makes the call fill s before the field is read.
        case 3: return dbgetplayerstats(&s, id), -s.goals;
        case 4: return dbgetplayerstats(&s, id), -s.points;
        case 7: return id;
        default: return 0;
        }
    }
    return 0;
}

// name is always zero-ended, and empty when nothing is found. A null base, or one that is neither
// players nor teams, is taken to mean list records.
char* dblistname(const DbList* base, int id, char* name, int size)
{
    name[0] = 0;
    if (base && base->kind == DB_KIND_PLAYER) {
        PlayerInfo p;
        if (dbgetplayer(&p, id))
            copyname(name, size, p.name, int(sizeof p.name));
    } else if (base && base->kind == DB_KIND_TEAM) {
        // The user's edited team name takes precedence over the one in the attached file.
        const int e = dbfindid(dblist(DB_TEAMEDITS), id, nullptr);
        if (e >= 0)
            copyname(name, size, dbelement(dblist(DB_TEAMEDITS), e) + 18, 18);
        else if (const uint8_t* names = dbteamnamesat(dbteamindex(id)))
            copyname(name, size, names + 17, 32);
    } else {
        DbListRecord r;
        if (findlist(id, &r))
            copyname(name, size, r.name, 32);
    }
    return name;
}

// ---- list records ----------------------------------------------------------------

int dbgetlist(DbListRecord* out, int listid)
{
    DbListRecord r;
    if (!findlist(listid, &r))
        return 0;
    // A null out just asks whether the list exists; on failure out is left untouched.
    if (out)
        *out = r;
    return 1;
}

int dbgetlistparent(int listid)
{
    DbListRecord r;
    // 0 stands both for an unknown list and for one without a parent, and dbhaslistparent treats
    // the two alike.
    return findlist(listid, &r) ? r.parent : 0;
}

int dbgetlistsublists(int listid)
{
    DbListRecord r;
    return findlist(listid, &r) ? r.sublists : 0;
}

int dbhaslistparent(int listid) { return dbgetlistparent(listid) != 0; }

int dbloadlistlist(int listid)
{
    // List id 0 asks for the ids of all list records rather than for one list's sublists.
    if (listid == 0)
        return dbloadkeys(DB_LISTWORK, DB_LISTRECORDS);
    DbList* work = dblist(DB_LISTWORK);
    // Cleared before the id is checked, so an unknown list leaves an empty work list and not the
    // previous result.
    dbclearlist(work);
    if (!dbgetlist(nullptr, listid))
        return 0;
    expandlists(listid, 0);
    return work->length;
}

int dbloadflaggedlists()
{
    DbList* work = dblist(DB_LISTWORK);
    dbclearlist(work);
    const DbList* records = dblist(DB_LISTRECORDS);
    for (int i = 0; i < records->length; i++) {
        DbListRecord r;
        decodelist(dblistrecordat(i), i, &r);
        if (r.flag2 && !dbaddlistid(work, r.id))
            break;
    }
    return work->length;
}

// Compares exactly, case included, with the names of the attached file, so edited names are not
// considered. The first match wins.
int dbfindteamindex(const char* fullname)
{
    for (int i = 0; i < dblist(DB_TEAMS)->length; i++) {
        char name[33];
        copyname(name, int(sizeof name), dbteamnamesat(i) + 17, 32);
        if (std::strcmp(name, fullname) == 0)
            return i;
    }
    return -1;
}

int dbloadkeys(int worklist, int sourcelist)
{
    DbList* work = dblist(worklist);
    const DbList* source = dblist(sourcelist);
    // The work list is emptied before the source is read, so the two must be different lists. Keys
    // keep the order of the source, and filling stops when the work list is full.
    dbclearlist(work);
    for (int i = 0; i < source->length; i++)
        if (!dbaddlistid(work, dbkeyof(source, dbelement(source, i))))
            break;
    return work->length;
}

void dbfreelistpool(DbList* l)
{
    if (l->elements)
        freememadr(l->elements);
    if (l->undoflags)
        freememadr(l->undoflags);
    // Null pointers and zero capacity make the insert functions refuse the list, and a second call
    // frees nothing.
    l->elements = nullptr;
    l->undoflags = nullptr;
    l->length = l->savedlength = l->capacity = 0;
}

// Adds to the team work list without clearing it. 0 means the work list is full and ends the whole
// expansion; an unknown or too deeply nested list gives 1, so its neighbours are still expanded.
// Teams in two sublists appear twice: 10, 11 and 11, 12 give 10, 11, 11, 12.
int dbexpandteams(int listid, int depth)
{
    DbListRecord r;
    if (depth > maxdepth || !findlist(listid, &r))
        return 1;
    DbList* work = dblist(DB_TEAMWORK);
    for (int i = 0; i < r.membercount; i++) {
        if (r.sublists) {
            if (!dbexpandteams(r.members[i], depth + 1))
                return 0;
        } else if (!dbaddlistid(work, r.members[i])) {
            return 0;
        }
    }
    return 1;
}
