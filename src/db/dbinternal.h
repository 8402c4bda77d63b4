// What the parts of the database share among themselves and with its writer.
#pragma once
#include <cstdint>
#include <cstring>

#include "lib/core/bytes.h"
#include "db/database.h"

// ---- packed bit fields ------------------------------------------------------

inline uint32_t getbits(uint32_t word, int lo, int width)
{
    return (word >> lo) & ((1u << width) - 1);
}
// Stores value into bits lo..lo+width-1, clamped to what the field holds.
inline uint32_t putbits(uint32_t word, int lo, int width, int64_t value)
{
    const uint32_t max = (1u << width) - 1;
    const uint32_t v = value < 0 ? 0 : value > max ? max : uint32_t(value);
    return (word & ~(max << lo)) | (v << lo);
}
inline uint32_t recordword(const uint8_t* record, int word) { return readle32(record + 4 * word); }

// Clamps a record field in place to 0..max.
template <class T>
inline void clampfield(T& field, int64_t max)
{
    if (int64_t(field) > max)
        field = T(max);
    if (int64_t(field) < 0)
        field = T(0);
}

// Copies a fixed-size name field, always zero-ended, never reading past it.
inline void copyname(char* dest, int destsize, const void* source, int sourcesize)
{
    int n = 0;
    const char* s = static_cast<const char*>(source);
    while (n < destsize - 1 && n < sourcesize && s[n] != 0) {
        dest[n] = s[n];
        n++;
    }
    std::memset(dest + n, 0, size_t(destsize - n));
}

// ---- records of the attached files -------------------------------------------

// Record access by index; null outside the attached file's counts.
const uint8_t* dbteamrecordat(int index);
const uint8_t* dbplayerrecordat(int index);
const uint8_t* dbteamnamesat(int index);   // DB_TEAMNAMES bytes
const uint8_t* dbplayernameat(int index);  // DB_PLAYERNAME bytes
const uint8_t* dblistnameat(int index);    // 32 bytes
const uint8_t* dblistrecordat(int index);  // checked: header word and members fit
int dbplayerrecordindex(int id);            // through the player index when made
DbServiceHook dbgethook();

inline int dbkeyof(const DbList* list, const uint8_t* e)
{
    switch (list->kind) {
    case DB_KIND_LISTRECORD: {
        const uint8_t* rec;
        std::memcpy(&rec, e, sizeof rec);
        return int(readle32(rec) & 0xFFF);
    }
    case DB_KIND_TEAM: return int(readle32(e) & 0x7FF);
    case DB_KIND_PLAYER: return int(readle32(e) & 0x3FFF);
    case DB_KIND_TEAMEDIT: return int(readle16(e + 16) & 0x7FF);
    case DB_KIND_PLAYEREDIT: return int(readle32(e) & 0x3FFF);
    case DB_KIND_TRANSFER: return int(readle32(e) & 0x3FFF);
    case DB_KIND_TEAMMNG: return int(readle32(e) & 0x7FF);
    case DB_KIND_ID: return int(readle16(e));
    case DB_KIND_STATS: return int(readle16(e + 4) >> 2);
    default: return -1;
    }
}
inline uint8_t* dbelement(const DbList* list, int index) { return list->elements + size_t(index) * size_t(list->elemsize); }
inline int dbidat(const DbList* list, int index) { return int(readle16(dbelement(list, index))); }

// The bounded binary search: compare(mid) gives the sign of key(mid) - x.
// Gives up once the probe sits on a bound of the range and either the range
// is one element or `limit` probes have been made.
template <class Compare>
int dbboundedsearch(int n, int limit, Compare compare, int* insertpos)
{
    int hi = n - 1;
    int mid = hi >> 1;
    int lo = 0;
    int steps = 0;
    if (insertpos)
        *insertpos = 0;
    while (steps < n) {
        const int c = compare(mid);
        if (c == 0)
            return mid;
        if ((mid == hi || mid == lo) && (hi == lo || steps >= limit)) {
            if (insertpos)
                *insertpos = c < 0 ? mid + 1 : mid;
            return -1;
        }
        if (c > 0) {
            hi = mid;
            mid = (mid + lo) >> 1;
        } else {
            lo = mid;
            mid = (mid + hi + 1) >> 1;
        }
        steps++;
    }
    return -1;
}

// The partition sort every list sort uses, with its exact order of swaps
// (equal keys end where this walk puts them). key(i) gives a value that
// less() compares; swap(i, j) exchanges two elements.
template <class Key, class KeyOf, class Less, class Swap>
void dbquicksort(int first, int last, KeyOf keyof, Less less, Swap swap)
{
    while (first < last) {
        if (DbServiceHook hook = dbgethook())
            hook(nullptr, 0);
        const Key pivot = keyof((first + last) / 2);
        int i = first;
        int j = last;
        while (j >= i) {
            while (less(keyof(i), pivot) && i < last)
                i++;
            while (less(pivot, keyof(j)) && j > first)
                j--;
            if (i <= j) {
                swap(i, j);
                i++;
                j--;
            }
        }
        dbquicksort<Key>(first, j, keyof, less, swap);
        first = i;
    }
}

// A name as the name sorts compare it: first character folded.
struct DbSortName {
    char text[33];
};
inline DbSortName dbsortname(const void* name, int length)
{
    DbSortName n;
    if (name)
        copyname(n.text, int(sizeof n.text), name, length);
    else
        n.text[0] = 0;
    n.text[0] = char(dbfoldchar(uint8_t(n.text[0])));
    return n;
}
inline int dbcomparenames(const DbSortName& a, const DbSortName& b)
{
    return std::strcmp(a.text, b.text);
}

// Team work list expansion shared by the team and player queries.
int dbexpandteams(int listid, int depth);
// Empties a work list and fills it with the keys of another list's elements.
int dbloadkeys(int worklist, int sourcelist);
// Frees a list's pool and undo flags and leaves it empty.
void dbfreelistpool(DbList* list);
// The squad place of a player in a decoded team, or -1.
inline int dbsquadplace(const TeamInfo& t, int playerid)
{
    for (int i = 0; i < t.squadcount; i++)
        if (t.squad[i] == playerid)
            return i;
    return -1;
}
