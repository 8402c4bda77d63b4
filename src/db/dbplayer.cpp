// Players: decoding a player with his edit into a PlayerInfo, storing an
// edited PlayerInfo, the player queries, the name index, and the small
// conversions around them.
#include <algorithm>
#include <cstdint>

#include "lib/core/memory.h"
#include "db/dbinternal.h"

namespace {

// Null until dbmakeplayerindex reserves it. While it is set, dbplayerrecordindex answers from it
// without searching, so it must be rebuilt whenever records in the player list are added, removed
// or moved.
int32_t* playerindex;  // record index of every player id, -1 for none

// Record word and bit position of each skill in the database record.
struct SkillBits {
    // The word counts 32-bit words and lo is the lowest of the skill's four bits, so {3, 12} means
    // bits 12 to 15 of word 3.
    uint8_t word, lo;
};
// Skills 14, 15 and 16 sit in the gaps between the others, which is why the positions come from a
// table. Together the seventeen fill words 2 and 3 and the low four bits of word 4, just below the
// shirt number.
constexpr SkillBits recordskills[17] = {
    {2, 0}, {2, 8}, {2, 12}, {2, 16}, {2, 20}, {2, 24}, {2, 28},             // 0..6
    {3, 0}, {3, 4}, {3, 12}, {3, 20}, {3, 24}, {3, 28}, {4, 0}, {2, 4},      // 7..14
    {3, 8}, {3, 16},                                                          // 15, 16
};
// Edit word and bit position of skills 0..14 in the edit.
constexpr SkillBits editskills[15] = {
    {2, 0}, {1, 24}, {3, 4}, {2, 12}, {1, 12}, {2, 24}, {2, 4}, {2, 20},
    {2, 16}, {1, 28}, {1, 16}, {1, 20}, {1, 8}, {2, 8}, {3, 0},
};

// Overlays an edit on a player already decoded from his record, so the record must come first. The
// id, nation, rating, value, overall, flags and skills 15 and 16 are not set here and keep what
// the record gave.
void decodeedit(const uint8_t* e, PlayerInfo* p)
{
    const uint32_t e0 = recordword(e, 0), e1 = recordword(e, 1), e2 = recordword(e, 2);
    p->attr2 = uint8_t(getbits(e0, 14, 2));
    p->shirt = uint8_t(getbits(e0, 16, 7));
    p->position = uint8_t(getbits(e0, 23, 4));
    p->attr5 = uint8_t(getbits(e0, 27, 4));
    p->attr3 = uint8_t(getbits(e1, 0, 4));
    p->attr4 = uint8_t(getbits(e1, 4, 4));
    p->attr1 = uint8_t(getbits(e2, 28, 2));
    for (int k = 0; k < 15; k++)
        p->skills[k] = uint8_t(getbits(recordword(e, editskills[k].word), editskills[k].lo, 4));
    p->attr7 = e[31];
}

// Returns a pointer into the edit list itself, or null when the player has no edit.
const uint8_t* edited(int id)
{
    const DbList* edits = dblist(DB_PLAYEREDITS);
    const int e = dbfindid(edits, id, nullptr);
    return e >= 0 ? dbelement(edits, e) : nullptr;
}

}  // namespace

int dbplayerrecordindex(int id)
{
    if (playerindex)
        return id >= 0 && id <= DB_MAXPLAYERID ? playerindex[id] : -1;
    return dbfindid(dblist(DB_PLAYERS), id, nullptr);
}

void dbdecodeplayerentry(const uint8_t* r, PlayerInfo* p)
{
    const uint32_t w0 = recordword(r, 0), w1 = recordword(r, 1), w4 = recordword(r, 4);
    p->id = uint16_t(getbits(w0, 0, 14));
    p->nation = uint16_t(getbits(w0, 14, 11));
    p->rating = uint8_t(getbits(w0, 25, 7));
    p->value = uint16_t(getbits(w1, 0, 16));
    p->attr1 = uint8_t(getbits(w1, 16, 2));
    p->attr2 = uint8_t(getbits(w1, 18, 2));
    p->attr3 = uint8_t(getbits(w1, 20, 4));
    // Three bits here but four in an edit; the limit of 6 in dbstoreplayer fits both.
    p->attr4 = uint8_t(getbits(w1, 24, 3));
    p->attr5 = uint8_t(getbits(w1, 27, 4));
    // The sum is not stored in the record but built from the skills. Seventeen skills of at most
    // 15 give at most 255.
    p->overall = 0;
    for (int k = 0; k < 17; k++) {
        p->skills[k] = uint8_t(getbits(recordword(r, recordskills[k].word), recordskills[k].lo, 4));
        p->overall = uint16_t(p->overall + p->skills[k]);
    }
    p->shirt = uint8_t(getbits(w4, 4, 8));
    p->position = uint8_t(getbits(w4, 12, 8));
    p->attr7 = uint8_t(getbits(w4, 20, 8));
    p->flag1 = uint8_t(getbits(w4, 28, 1));
    p->flag2 = uint8_t(getbits(w4, 29, 1));
    p->flag3 = uint8_t(getbits(w4, 30, 1));
    p->flag4 = uint8_t(getbits(w4, 31, 1));
}

// The inverse of dbdecodeplayerentry, writing twenty bytes at r. It clamps the skills in the
// caller's p as well, and leaves out overall, name and nameid, which have no bits in the record.
void dbpackplayerentry(PlayerInfo* p, uint8_t* r)
{
    for (uint8_t& s : p->skills)
        clampfield(s, 15);
    uint32_t w[5] = {};
    w[0] = putbits(w[0], 0, 14, p->id);
    w[0] = putbits(w[0], 14, 11, p->nation);
    w[0] = putbits(w[0], 25, 7, p->rating);
    w[1] = putbits(w[1], 0, 16, p->value);
    w[1] = putbits(w[1], 16, 2, p->attr1);
    w[1] = putbits(w[1], 18, 2, p->attr2);
    w[1] = putbits(w[1], 20, 4, p->attr3);
    w[1] = putbits(w[1], 24, 3, p->attr4);
    w[1] = putbits(w[1], 27, 4, p->attr5);
    for (int k = 0; k < 17; k++)
        w[recordskills[k].word] = putbits(w[recordskills[k].word], recordskills[k].lo, 4, p->skills[k]);
    w[4] = putbits(w[4], 4, 8, p->shirt);
    w[4] = putbits(w[4], 12, 8, p->position);
    w[4] = putbits(w[4], 20, 8, p->attr7);
    w[4] = putbits(w[4], 28, 1, p->flag1);
    w[4] = putbits(w[4], 29, 1, p->flag2);
    w[4] = putbits(w[4], 30, 1, p->flag3);
    w[4] = putbits(w[4], 31, 1, p->flag4);
    for (int i = 0; i < 5; i++)
        writele32(r + 4 * i, w[i]);
}

// A null p turns this into a plain existence test. Otherwise the record is decoded first, then any
// edit is laid over it.
int dbgetplayer(PlayerInfo* p, int id)
{
    // Runs before the lookups, so the hook gets an id not yet known to exist and a p that may be
    // null.
    if (DbServiceHook hook = dbgethook())
        hook(p, id);
    const uint8_t* e = edited(id);
    const int index = dbplayerrecordindex(id);
    const uint8_t* r = dbplayerrecordat(index);
    // The record alone decides whether the player exists; an edit without a record still returns
    // 0.
    if (!r)
        return 0;
    if (!p)
        return 1;
    *p = PlayerInfo{};
    dbdecodeplayerentry(r, p);
    // A nameid equal to the id means the name is the database's own. It becomes 0 below when an
    // edit changes the name, and dbfindplayername acts only on that 0.
    p->nameid = p->id;
    char dbname[DB_PLAYERNAME];
    if (const uint8_t* name = dbplayernameat(index))
        copyname(dbname, DB_PLAYERNAME, name, DB_PLAYERNAME);
    else
        dbname[0] = 0;
    if (!e) {
        copyname(p->name, DB_PLAYERNAME, dbname, DB_PLAYERNAME);
        return 1;
    }
    decodeedit(e, p);
    copyname(p->name, DB_PLAYERNAME, e + 16, 15);
    // The texts are compared because an edit carries a name even if only other fields were
    // changed; an unchanged name keeps its nameid.
    if (std::strcmp(p->name, dbname) != 0)
        p->nameid = 0;
    return 1;
}

// Fills p completely, then replaces the shirt with the number the team gives him. Here p must not
// be null. A return of 0 because of the team or squad still leaves p filled.
int dbsetplayernumber(PlayerInfo* p, int id, int teamid)
{
    if (!dbgetplayer(p, id))
        return 0;
    TeamInfo t;
    const int place = dbgetteam(&t, teamid) ? dbsquadplace(t, id) : -1;
    if (place < 0)
        return 0;
    p->shirt = t.shirtnumbers[place];
    return 1;
}

int dbisinsquad(int playerid, int teamid)
{
    TeamInfo t;
    return dbgetteam(&t, teamid) && dbsquadplace(t, playerid) >= 0 ? 1 : 0;
}

// Stores under the id argument, not p->id, and clamps the fields of the caller's p on the way.
// When no element can be found or inserted, p stays untouched.
int dbstoreplayer(PlayerInfo* p, int id)
{
    DbList* edits = dblist(DB_PLAYEREDITS);
    const int i = dbfindorinsert(0, edits, id);
    if (i < 0)
        return 0;
    // Several limits are tighter than the bit fields: position has four bits, enough for 15, but
    // stops at 10.
    clampfield(p->position, 10);
    clampfield(p->shirt, 99);
    clampfield(p->attr1, 3);
    clampfield(p->attr2, 3);
    clampfield(p->attr5, 8);
    clampfield(p->attr4, 6);
    clampfield(p->attr3, 13);
    for (uint8_t& s : p->skills)
        clampfield(s, 15);
    uint8_t* e = dbelement(edits, i);
    // The words start from zero, so no bits of an earlier edit survive in them. The name follows
    // in bytes 16 to 30 and attr7 in byte 31.
    uint32_t w[4] = {};
    w[0] = putbits(w[0], 0, 14, id);
    w[0] = putbits(w[0], 14, 2, p->attr2);
    w[0] = putbits(w[0], 16, 7, p->shirt);
    w[0] = putbits(w[0], 23, 4, p->position);
    w[0] = putbits(w[0], 27, 4, p->attr5);
    w[1] = putbits(w[1], 0, 4, p->attr3);
    w[1] = putbits(w[1], 4, 4, p->attr4);
    w[2] = putbits(w[2], 28, 2, p->attr1);
    for (int k = 0; k < 15; k++)
        w[editskills[k].word] = putbits(w[editskills[k].word], editskills[k].lo, 4, p->skills[k]);
    for (int k = 0; k < 4; k++)
        writele32(e + 4 * k, w[k]);
    copyname(reinterpret_cast<char*>(e + 16), 15, p->name, DB_PLAYERNAME);
    e[31] = p->attr7;
    return 1;
}

// Reads the database record only, without edits or the hook, so the result can differ from
// dbgetplayer's. Either output may be null.
int dbgetplayerskills(uint8_t* skills, uint8_t* position, int id)
{
    const uint8_t* r = dbplayerrecordat(dbplayerrecordindex(id));
    if (!r)
        return 0;
    PlayerInfo p{};
    dbdecodeplayerentry(r, &p);
    if (skills)
        std::memcpy(skills, p.skills, 17);
    if (position)
        *position = p.position;
    return 1;
}

// Leaves the squad's ids in the shared player work list, replacing what was there. An unknown team
// gives an empty list and 0.
int dbqueryplayers(int teamid)
{
    DbList* work = dblist(DB_PLAYERWORK);
    dbclearlist(work);
    TeamInfo t;
    if (dbgetteam(&t, teamid))
        for (int i = 0; i < t.squadcount; i++)
            if (!dbaddlistid(work, t.squad[i]))
                break;
    return work->length;
}

int dblistplayers(int listid)
{
    DbList* work = dblist(DB_PLAYERWORK);
    dbclearlist(work);
    const int teams = dbloadteamlist(listid);
    const DbList* teamwork = dblist(DB_TEAMWORK);
    for (int i = 0; i < teams; i++) {
        TeamInfo t;
        if (!dbgetteam(&t, dbidat(teamwork, i)))
            continue;
        for (int j = 0; j < t.squadcount; j++)
            if (!dbaddlistid(work, t.squad[j]))
                return work->length;
    }
    return work->length;
}

int dbloadeditedplayers()
{
    return dbloadkeys(DB_PLAYERWORK, DB_PLAYEREDITS);
}

// Collects the players of a national team's nation who are outside its squad. For a club or an
// unknown team the work list is left empty.
int dbgetteampool(int teamid)
{
    DbList* work = dblist(DB_PLAYERWORK);
    dbclearlist(work);
    TeamInfo t;
    if (!dbgetteam(&t, teamid) || t.club)
        return 0;
    const DbList* players = dblist(DB_PLAYERS);
    for (int i = 0; i < players->length; i++) {
        // Word 0 holds both id and nation, so the scan need not decode whole players.
        const uint32_t w0 = readle32(dbelement(players, i));
        if (getbits(w0, 14, 11) == t.nation && !dbaddlistid(work, int(getbits(w0, 0, 14))))
            break;
    }
    work->base = dblist(DB_PLAYERS);
    dbsortlist(work, 7);
    for (int i = 0; i < t.squadcount; i++)
        dbremoveid(work, t.squad[i], 0);
    return work->length;
}

void dbsortworklist(int keykind)
{
    DbList* work = dblist(DB_PLAYERWORK);
    work->base = keykind == 3 || keykind == 4 || keykind == 6 ? dbgetstatslist() : dblist(DB_PLAYERS);
    dbsortlist(work, keykind);
}

// The name index: record indexes of all players in name order, kept in the
// player work list's elements (its length is left alone).
void dbsortplayernames()
{
    // The index shares its memory with the player queries, so filling the work list overwrites it;
    // it must be sorted again before the next dbfindplayername.
    DbList* work = dblist(DB_PLAYERWORK);
    if (!work->elements)
        return;
    const int n = std::min(dblist(DB_PLAYERS)->length, work->capacity);
    for (int i = 0; i < n; i++)
        writele16(dbelement(work, i), uint32_t(i));
    // Here dbidat yields a record index, not a player id.
    auto nameat = [&](int i) {
        return dbsortname(dbplayernameat(dbidat(work, i)), DB_PLAYERNAME);
    };
    dbquicksort<DbSortName>(
        0, n - 1, nameat, [](const DbSortName& a, const DbSortName& b) { return dbcomparenames(a, b) < 0; },
        [&](int i, int j) {
            const uint32_t a = readle16(dbelement(work, i));
            writele16(dbelement(work, i), readle16(dbelement(work, j)));
            writele16(dbelement(work, j), a);
        });
}

// Gives a renamed player the id of the database player with the same name. It needs the order left
// by dbsortplayernames, and also returns 0 when nameid is already set.
int dbfindplayername(PlayerInfo* p)
{
    if (p->nameid != 0)
        return 0;
    const DbList* work = dblist(DB_PLAYERWORK);
    if (!work->elements)
        return 0;
    // Must match the count used in dbsortplayernames, or the search would cover unsorted elements.
    const int n = std::min(dblist(DB_PLAYERS)->length, work->capacity);
    char name[DB_PLAYERNAME + 1];
    copyname(name, int(sizeof name), p->name, DB_PLAYERNAME);
    const DbSortName wanted = dbsortname(name, int(sizeof name));
    // Compares with the same dbsortname keys as the sort; any other ordering would send the search
    // the wrong way.
    const int at = dbboundedsearch(
        n, std::min(n / 2, 15),
        [&](int mid) {
            return dbcomparenames(dbsortname(dbplayernameat(dbidat(work, mid)), DB_PLAYERNAME), wanted);
        },
        nullptr);
    if (at < 0)
        return 0;
    // The position found is a place in name order, so it is translated to a record index first.
    const uint8_t* r = dbplayerrecordat(dbidat(work, at));
    if (!r)
        return 0;
    p->nameid = uint16_t(dbkeyof(dblist(DB_PLAYERS), r));
    return 1;
}

int dbmakeplayerindex()
{
    if (!playerindex) {
        // One entry more than DB_MAXPLAYERID, since that id is itself valid. Later calls reuse the
        // memory and only refill it.
        playerindex = static_cast<int32_t*>(reservememadr("db", int32_t((DB_MAXPLAYERID + 1) * sizeof(int32_t)), 0));
        if (!playerindex)
            return 0;
    }
    // Clears entries from an earlier build, so ids no longer in the list give -1. If two records
    // share an id, the later one wins.
    for (int id = 0; id <= DB_MAXPLAYERID; id++)
        playerindex[id] = -1;
    const DbList* players = dblist(DB_PLAYERS);
    for (int i = 0; i < players->length; i++)
        playerindex[dbkeyof(players, dbelement(players, i))] = i;
    return 1;
}

void dbfreeplayerindex()
{
    if (playerindex)
        freememadr(playerindex);
    // Sends dbplayerrecordindex back to searching the list.
    playerindex = nullptr;
}

int skilltorating(int skill)
{
    // Spreads 0..15 over 35..99, rounding to nearest: skill 7 gives 455 / 15 = 30, so 65.
    const int r = (skill * 64 + 7) / 15 + 35;
    return r > 99 ? 99 : r;
}

int ratingtoskill(int rating)
{
    if (rating < 35)
        return 0;
    // Undoes skilltorating: 65 gives (30 * 15 + 32) / 64 = 7.
    const int s = ((rating - 35) * 15 + 32) / 64;
    return s > 15 ? 15 : s;
}

int convertmoney(int amount, int currency)
{
    // Factors are in 1/65536ths, so 65536 leaves the amount unchanged, as does an unknown
    // currency. Adding 32768 rounds to nearest: 100 in currency 0 is about 1078.66 and gives 1079.
    // The product needs 64 bits, as the largest factor overflows 32 bits at an amount of 12.
    static const int64_t factors[8] = {706910, 65536, 626222, 185696, 182283409, 113049, 15684802, 833945};
    const int64_t f = currency >= 0 && currency < 8 ? factors[currency] : 65536;
    return int((int64_t(amount) * f + 32768) >> 16);
}

// Sorts by key from highest to lowest, moving each value with its key. Pairs with equal keys may
// change their order.
void shellsortpairs(int n, int* keys, int* values)
{
    int gap = 1;
    // For n = 20 the gap grows 1, 4, 13, and the passes then run with 13, 4 and 1.
    while (gap * 3 + 1 < n)
        gap = gap * 3 + 1;
    for (; gap >= 1; gap = (gap - 1) / 3) {
        for (int j = gap; j < n; j++) {
            const int k = keys[j], v = values[j];
            int i = j;
            while (i >= gap && keys[i - gap] < k) {
                keys[i] = keys[i - gap];
                values[i] = values[i - gap];
                i -= gap;
            }
            keys[i] = k;
            values[i] = v;
        }
        if (gap == 1)
            break;
    }
}
