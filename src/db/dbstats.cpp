// Player statistics: the store of 6-byte entries sorted by player id, the
// packed entry, and the statistics block of a saved competition.
#include <algorithm>

#include "lib/core/memory.h"
#include "db/dbinternal.h"

namespace {

// Entries stay in ascending order of player id, because dbfindstats halves its way through them.
// The pool is null and the length 0 until dbcreatestats runs.
DbList store = {DB_KIND_STATS, 0, DB_STATSENTRY, 0, 0, 0, nullptr, nullptr, nullptr, nullptr, nullptr};

// The id, team and points do not count here: a player with nothing else set gets no entry at all,
// and dbsetplayerstats removes the one he had.
bool isempty(const PlayerStats& s)
{
    return !s.goals && !s.cautions && !s.sendoffs && !s.banned && !s.suspension && !s.absence;
}

// Closes the gap from above, so the entries below index keep their places. Loops that remove while
// walking therefore run from the last entry down. For the last entry the move covers zero bytes.
void removeat(int index)
{
    uint8_t* e = dbelement(&store, index);
    std::memmove(e, e + DB_STATSENTRY, size_t(store.length - index - 1) * DB_STATSENTRY);
    store.length--;
}

// The three bytes of one entry in the statistics block.
void packblockentry(const PlayerStats& s, uint8_t* b)
{
    // A ban shares the three suspension bits as the value 7, so a suspension of 7 reads back as a
    // ban.
    const int suspension = s.banned ? 7 : s.suspension;
    b[0] = uint8_t(s.goals);
    // Goals take 11 bits over two bytes. With 600 goals (0x258), suspension 2 and absence 1, b[0]
    // is 0x58 and b[1] is 2 + 16 + 64 = 0x52.
    b[1] = uint8_t(((s.goals >> 8) & 7) | ((suspension & 7) << 3) | ((s.absence & 3) << 6));
    b[2] = uint8_t((s.cautions & 15) | ((s.sendoffs & 15) << 4));
}

// Sets neither id, team nor points, which the block does not hold; dbreadstats takes the player
// from the squad place and the team from the section header.
void unpackblockentry(const uint8_t* b, PlayerStats* s)
{
    s->goals = uint16_t(b[0] | ((b[1] & 7) << 8));
    const int suspension = (b[1] >> 3) & 7;
    s->banned = suspension == 7;
    s->suspension = uint8_t(suspension);
    s->absence = uint8_t(b[1] >> 6);
    s->cautions = uint8_t(b[2] & 15);
    s->sendoffs = uint8_t(b[2] >> 4);
}

int roundup4(int n) { return (n + 3) & ~3; }

}  // namespace

void dbunpackstats(const uint8_t* e, PlayerStats* s)
{
    // Three little-endian words: w0 holds team (10 bits), suspension (3) and the high goal bits
    // (3); w1 the low goal bits (8), cautions (4) and send-offs (4); w2 absence (2) and id (14).
    const uint32_t w0 = readle16(e), w1 = readle16(e + 2), w2 = readle16(e + 4);
    s->id = uint16_t(w2 >> 2);
    s->team = uint16_t(getbits(w0, 0, 10));
    const int suspension = int(getbits(w0, 10, 3));
    s->banned = suspension == 7;
    s->suspension = uint8_t(suspension);
    s->goals = uint16_t(getbits(w1, 0, 8) | (getbits(w0, 13, 3) << 8));
    s->cautions = uint8_t(getbits(w1, 8, 4));
    s->sendoffs = uint8_t(getbits(w1, 12, 4));
    // Derived on each unpacking and not stored: 3 cautions and 1 send-off give 5.
    s->points = uint8_t(s->cautions + 2 * s->sendoffs);
    s->absence = uint8_t(getbits(w2, 0, 2));
}

void dbpackstats(PlayerStats* s, uint8_t* e)
{
    // The limits are the largest values the bit fields hold, such as 2047 for the 11 bits of
    // goals.
    clampfield(s->goals, 2047);
    clampfield(s->cautions, 15);
    clampfield(s->sendoffs, 15);
    clampfield(s->suspension, 7);
    clampfield(s->absence, 3);
    const int suspension = s->banned ? 7 : s->suspension;
    uint32_t w0 = 0, w1 = 0, w2 = 0;
    w0 = putbits(w0, 0, 10, s->team & 0x3FF);
    w0 = putbits(w0, 10, 3, suspension);
    w0 = putbits(w0, 13, 3, s->goals >> 8);
    w1 = putbits(w1, 0, 8, s->goals & 0xFF);
    w1 = putbits(w1, 8, 4, s->cautions);
    w1 = putbits(w1, 12, 4, s->sendoffs);
    w2 = putbits(w2, 0, 2, s->absence);
    w2 = putbits(w2, 2, 14, s->id);
    writele16(e, w0);
    writele16(e + 2, w1);
    writele16(e + 4, w2);
}

int dbcreatestats(int capacity)
{
    // An existing pool is kept with its capacity and contents, whatever capacity is asked for, and
    // the call still reports success.
    if (store.elements)
        return 1;
    if (capacity <= 0)
        capacity = 4500;
    store.elements = static_cast<uint8_t*>(reservememadr("stats", capacity * DB_STATSENTRY, 0));
    if (!store.elements)
        return 0;
    store.capacity = capacity;
    store.length = store.savedlength = 0;
    return 1;
}

void dbfreestats()
{
    if (!store.readonly)
        dbfreelistpool(&store);
}

void dbresetstats() { dbclearlist(&store); }

int dbgetstatscount() { return store.length; }

DbList* dbgetstatslist() { return &store; }

int dbfindstats(int playerid)
{
    if (!store.elements)
        return -1;
    const int n = store.length;
    // The callback gives the entry's key minus the wanted id, so its sign tells on which side of
    // mid to go on.
    return dbboundedsearch(
        n, n / 2, [&](int mid) { return dbkeyof(&store, dbelement(&store, mid)) - playerid; }, nullptr);
}

int dbgetplayerstats(PlayerStats* s, int playerid)
{
    const int i = dbfindstats(playerid);
    // A player without an entry is no error: the caller gets zeroed statistics carrying his id,
    // and the -1 can be passed on as the index to dbsetplayerstats.
    if (i < 0) {
        *s = PlayerStats{};
        s->id = uint16_t(playerid);
        return -1;
    }
    dbunpackstats(dbelement(&store, i), s);
    return i;
}

// A negative index means no entry is known: it goes to dbinsertid without a search here. The
// result is 1 when an entry was written or removed, and 0 when there was nothing to store or no
// room.
int dbsetplayerstats(PlayerStats* s, int playerid, int index)
{
    // An index that no longer names this player's entry is looked up again.
    if (index >= 0 && (index >= store.length || dbkeyof(&store, dbelement(&store, index)) != playerid))
        index = dbfindstats(playerid);
    const bool empty = isempty(*s);
    if (index < 0) {
        if (empty)
            return 0;
        index = dbinsertid(&store, playerid);
        if (index < 0)
            return 0;  // the store is full
    } else if (empty) {
        removeat(index);
        return 1;
    }
    // The packed id is the sort key, so it must be the one the entry was found or inserted under,
    // whatever the caller left in s.
    s->id = uint16_t(playerid);
    dbpackstats(s, dbelement(&store, index));
    return 1;
}

void dbsetstatsteam(int playerid, int teamid)
{
    const int i = dbfindstats(playerid);
    if (i < 0)
        return;
    uint8_t* e = dbelement(&store, i);
    // Replaces the low ten bits in place; suspension and high goal bits in the same word survive.
    // Team 0 marks the entry for dbdropteamlessstats.
    writele16(e, putbits(readle16(e), 0, 10, teamid & 0x3FF));
}

int dbkeepstatsof()
{
    // The player work list must be filled beforehand; an entry whose player is not found in it is
    // removed. The list is sorted in place on the way.
    DbList* work = dblist(DB_PLAYERWORK);
    work->base = dblist(DB_PLAYERS);
    dbsortlist(work, 7);
    int removed = 0;
    for (int i = store.length - 1; i >= 0; i--)
        if (dbfindid(work, dbkeyof(&store, dbelement(&store, i)), nullptr) < 0) {
            removeat(i);
            removed++;
        }
    return removed;
}

void dbcarrystats()
{
    for (int i = store.length - 1; i >= 0; i--) {
        PlayerStats s;
        dbunpackstats(dbelement(&store, i), &s);
        // Send-offs alone carry over, together with id and team. A player with 4 goals and 2
        // send-offs keeps the 2; one with 4 goals and none loses his entry.
        if (!s.sendoffs) {
            removeat(i);
            continue;
        }
        s.goals = s.cautions = 0;
        s.suspension = s.banned = s.absence = 0;
        dbpackstats(&s, dbelement(&store, i));
    }
}

int dbdropteamlessstats()
{
    int removed = 0;
    for (int i = store.length - 1; i >= 0; i--)
        if (getbits(readle16(dbelement(&store, i)), 0, 10) == 0) {
            removeat(i);
            removed++;
        }
    return removed;
}

int dbstatsblocksize()
{
    int total = 2;
    const DbList* teams = dblist(DB_TEAMWORK);
    for (int i = 0; i < teams->length; i++) {
        TeamInfo t;
        // dbwritestats leaves no such gap between sections, so this size is an upper bound: two
        // teams with one entry each give 24 here and 20 written.
        total = (total + 1) & ~1;
        total += 6;
        if (!dbgetteam(&t, dbidat(teams, i)))
            continue;
        for (int j = 0; j < t.squadcount; j++)
            if (dbfindstats(t.squad[j]) >= 0)
                total += 3;
    }
    return roundup4(total);
}

int dbwritestats(void* dest, int capacity)
{
    uint8_t* out = static_cast<uint8_t*>(dest);
    const DbList* teams = dblist(DB_TEAMWORK);
    // The reader takes the section count from nine bits, hence at most 511.
    const int sections = std::min(teams->length, 511);
    int at = 2;
    for (int i = 0; i < sections; i++) {
        TeamInfo t;
        const int id = dbidat(teams, i);
        if (!dbgetteam(&t, id))
            t.squadcount = 0;
        // Bit j stands for squad place j, and the entries follow in the order of the set bits.
        uint32_t mask = 0;
        uint8_t entries[22][3];
        int n = 0;
        for (int j = 0; j < t.squadcount; j++) {
            PlayerStats s;
            if (dbgetplayerstats(&s, t.squad[j]) < 0)
                continue;
            mask |= 1u << j;
            packblockentry(s, entries[n++]);
        }
        // Checked before the section is written, so nothing lands beyond capacity; sections
        // already written stay in dest when 0 is returned.
        if (at + 6 + 3 * n > capacity)
            return 0;
        writele16(out + at, uint32_t(id));
        writele16(out + at + 2, mask & 0xFFFF);
        writele16(out + at + 4, mask >> 16);
        std::memcpy(out + at + 6, entries, size_t(3 * n));
        at += 6 + 3 * n;
    }
    if (capacity < 2)
        return 0;
    writele16(out, uint32_t(sections));
    const int size = roundup4(at);
    if (size <= capacity)
        std::memset(out + at, 0, size_t(size - at));
    return size;
}

int dbreadstats(const void* source, int size)
{
    const uint8_t* in = static_cast<const uint8_t*>(source);
    // The store is emptied first and again on each failure, so a damaged block leaves no half-read
    // statistics.
    dbresetstats();
    if (size < 2)
        return -1;
    const int sections = int(readle16(in) & 0x1FF);
    int at = 2;
    for (int i = 0; i < sections; i++) {
        if (at + 6 > size) {
            dbresetstats();
            return -1;
        }
        const int id = int(readle16(in + at));
        const uint32_t mask = readle16(in + at + 2) | (readle16(in + at + 4) << 16);
        at += 6;
        // A squad has 22 places here, so a higher bit can only come from damaged data.
        if (mask >> 22) {
            dbresetstats();
            return -1;
        }
        TeamInfo t;
        // The entries of an unknown team are still stepped over, so that the next section is read
        // from the right offset.
        if (!dbgetteam(&t, id))
            t.squadcount = 0;
        for (int j = 0; j < 22; j++) {
            if (!(mask & (1u << j)))
                continue;
            if (at + 3 > size) {
                dbresetstats();
                return -1;
            }
            PlayerStats s{};
            unpackblockentry(in + at, &s);
            at += 3;
            // Places the squad no longer fills keep nothing.
            if (j >= t.squadcount)
                continue;
            s.team = uint16_t(id);
            dbsetplayerstats(&s, t.squad[j], -1);
        }
    }
    return roundup4(at);
}
