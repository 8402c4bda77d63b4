// Edit-list blocks: the user's edits (transfers, team-management records,
// team and player edits) as self-describing blocks, the selection of the
// records that concern the teams and players of the work lists, and the user
// files that keep the blocks between sessions.
//
// Blocks come back from user files and saved games, so a block is checked
// whole against the bytes it came in and the list it is read into before
// anything changes: a damaged block is refused and the list stays as it was.
#include <algorithm>
#include <cstdio>

#include "lib/io/pack.h"
#include "db/dbinternal.h"
#include "lib/io/files.h"

namespace {

constexpr int headerbytes = 4;
constexpr uint32_t countmask = 0xFFFFFF;

// The user image: header, then the blocks of the kinds in bit order.
constexpr uint32_t imageversion = 0x10000;
constexpr uint32_t imageheader = 32;
constexpr int kindcount = 4;
const int kindbits[kindcount] = {DB_USER_TRANSFERS, DB_USER_TEAMMNG, DB_USER_TEAMEDITS, DB_USER_PLAYEREDITS};
const int kindlists[kindcount] = {DB_TRANSFERS, DB_TEAMMNG, DB_TEAMEDITS, DB_PLAYEREDITS};
const char* const kindnames[kindcount] = {"user\\xfer.db", "user\\tmmng.db", "user\\custom.db", "user\\cusplyr.db"};
// A user file is far smaller than this even with every list full.
constexpr int32_t maxuserfile = 4 << 20;

DbList* blocklist(int number)
{
    DbList* l = dblist(number);
    return l && !l->readonly && l->elements ? l : nullptr;
}

int kindindex(int kind)
{
    for (int i = 0; i < kindcount; i++)
        if (kindbits[i] == kind)
            return i;
    return -1;
}

// Ids of a work list, sorted by id (the work list itself is sorted too, as
// callers of the selection expect).
std::vector<int> sortedwork(int number, int keykind)
{
    DbList* work = dblist(number);
    std::vector<int> ids;
    if (!work || !work->elements)
        return ids;
    dbsortlist(work, keykind);
    for (int i = 0; i < work->length; i++)
        ids.push_back(dbidat(work, i));
    std::sort(ids.begin(), ids.end());
    return ids;
}

bool inwork(const std::vector<int>& ids, int id)
{
    return std::binary_search(ids.begin(), ids.end(), id);
}

// Bit b of every record in turn, most significant bit of each byte first.
void toplanes(const uint8_t* records, int n, int size, uint8_t* out)
{
    std::memset(out, 0, size_t(n) * size_t(size));
    size_t at = 0;
    for (int b = 0; b < 8 * size; b++)
        for (int r = 0; r < n; r++, at++)
            if ((records[size_t(r) * size_t(size) + size_t(b / 8)] >> (7 - b % 8)) & 1)
                out[at / 8] |= uint8_t(0x80 >> (at % 8));
}

// The records are cleared first, so a bit-plane block reads exactly like the
// plain one.
void fromplanes(const uint8_t* planes, int n, int size, uint8_t* records)
{
    // A block of no records has no record area at all.
    if (n <= 0)
        return;
    std::memset(records, 0, size_t(n) * size_t(size));
    size_t at = 0;
    for (int b = 0; b < 8 * size; b++)
        for (int r = 0; r < n; r++, at++)
            if ((planes[at / 8] >> (7 - at % 8)) & 1)
                records[size_t(r) * size_t(size) + size_t(b / 8)] |= uint8_t(0x80 >> (b % 8));
}

int writeblock(int number, void* dest, int capacity, int mode, bool planes)
{
    DbList* l = blocklist(number);
    if (!l)
        return 0;
    std::vector<uint8_t> bitmap(size_t(l->length + 7) / 8);
    const int n = dbselectrecords(l, mode, bitmap.data());
    const int64_t size = headerbytes + int64_t(n) * l->elemsize;
    if (!dest || size > capacity)
        return 0;
    dbsavelist(l);
    std::vector<uint8_t> records(size_t(n) * size_t(l->elemsize));
    for (int i = 0, k = 0; i < l->length; i++)
        if ((bitmap[size_t(i / 8)] >> (i % 8)) & 1)
            std::memcpy(records.data() + size_t(k++) * size_t(l->elemsize), dbelement(l, i), size_t(l->elemsize));
    auto* out = static_cast<uint8_t*>(dest);
    writele32(out, uint32_t(n) | uint32_t(number) << 24 | (planes ? DB_BLOCK_PLANES : 0));
    if (planes)
        toplanes(records.data(), n, l->elemsize, out + headerbytes);
    else if (n)
        std::memcpy(out + headerbytes, records.data(), records.size());
    return int(size);
}

// Checks a block for a list and decodes its records; the block's size, or 0
// when it must be refused.
int decodeblock(const DbList* l, int number, const uint8_t* source, int size, std::vector<uint8_t>& records)
{
    if (!source || size < headerbytes)
        return 0;
    const uint32_t h = readle32(source);
    const int n = int(h & countmask);
    if ((h >> 31) || int((h >> 24) & 0x3F) != number || n > l->capacity)
        return 0;
    const int64_t bytes = headerbytes + int64_t(n) * l->elemsize;
    if (bytes > size)
        return 0;
    records.resize(size_t(n) * size_t(l->elemsize));
    if (h & DB_BLOCK_PLANES)
        fromplanes(source + headerbytes, n, l->elemsize, records.data());
    else if (n)
        std::memcpy(records.data(), source + headerbytes, records.size());
    // The searches rely on key order: a block out of order would hide records.
    if (l->kind != DB_KIND_ID) {
        for (int i = 1; i < n; i++) {
            const int before = dbkeyof(l, records.data() + size_t(i - 1) * size_t(l->elemsize));
            const int key = dbkeyof(l, records.data() + size_t(i) * size_t(l->elemsize));
            if (key < before || (key == before && l->kind != DB_KIND_TRANSFER))
                return 0;
        }
    }
    return int(bytes);
}

// The header's five words and the blocks' offsets in an unpacked image.
struct ImageLayout {
    uint32_t sizes[kindcount];
    uint32_t offsets[kindcount];
};

bool checkimage(const std::vector<uint8_t>& img, ImageLayout& layout)
{
    if (img.size() < imageheader || std::memcmp(img.data(), "FCDB", 4) != 0 ||
        readle32(img.data() + 4) != imageversion || readle32(img.data() + 8) != img.size() ||
        readle32(img.data() + 12) != imageheader)
        return false;
    uint64_t at = imageheader;
    for (int i = 0; i < kindcount; i++) {
        layout.sizes[i] = readle32(img.data() + 16 + 4 * i);
        layout.offsets[i] = uint32_t(std::min<uint64_t>(at, img.size()));
        at += layout.sizes[i];
    }
    return at == img.size();
}

}  // namespace

int dbselectrecords(const DbList* list, int mode, uint8_t* bitmap)
{
    if (!list || list->length <= 0)
        return 0;
    if (bitmap)
        std::memset(bitmap, 0, size_t(list->length + 7) / 8);
    std::vector<int> work;
    if (mode != 0) {
        switch (list->kind) {
        case DB_KIND_TEAMEDIT:
        case DB_KIND_TRANSFER:
        case DB_KIND_TEAMMNG: work = sortedwork(DB_TEAMWORK, 6); break;
        case DB_KIND_PLAYEREDIT: work = sortedwork(DB_PLAYERWORK, 7); break;
        default: return 0;
        }
    }
    int n = 0;
    for (int i = 0; i < list->length; i++) {
        const uint8_t* e = dbelement(list, i);
        bool take = mode == 0;
        if (!take && list->kind == DB_KIND_TRANSFER) {
            // The transfer list is in player order, so each entry's two teams
            // are looked up in the team work list on their own.
            const uint32_t t = readle32(e);
            for (int index : {dbtransfersource(t), dbtransferdest(t)})
                take = take || (index != DB_NOTEAM && inwork(work, dbteamidofindex(index)));
        } else if (!take) {
            take = inwork(work, dbkeyof(list, e));
        }
        if (!take)
            continue;
        n++;
        if (bitmap)
            bitmap[i / 8] |= uint8_t(1 << (i % 8));
    }
    return n;
}

int dbblocksize(int list, int mode)
{
    const DbList* l = blocklist(list);
    return l ? headerbytes + dbselectrecords(l, mode, nullptr) * l->elemsize : 0;
}

int dbwriteblock(int list, void* dest, int capacity, int mode)
{
    return writeblock(list, dest, capacity, mode, false);
}

int dbwriteplaneblock(int list, void* dest, int capacity, int mode)
{
    return writeblock(list, dest, capacity, mode, true);
}

int dbreadblock(int list, const void* source, int size)
{
    DbList* l = blocklist(list);
    std::vector<uint8_t> records;
    const int bytes = l ? decodeblock(l, list, static_cast<const uint8_t*>(source), size, records) : 0;
    if (!bytes)
        return 0;
    if (!records.empty())
        std::memcpy(l->elements, records.data(), records.size());
    l->length = l->savedlength = int(records.size() / size_t(l->elemsize));
    dbsavelist(l);
    return bytes;
}

// ---- the user files -------------------------------------------------------------

const char* dbuserfilename(int kind)
{
    const int i = kindindex(kind);
    return i < 0 ? nullptr : kindnames[i];
}

std::vector<uint8_t> dbbuilduserimage(int kinds)
{
    std::vector<uint8_t> img(imageheader);
    std::memcpy(img.data(), "FCDB", 4);
    writele32(img.data() + 4, imageversion);
    writele32(img.data() + 12, imageheader);
    for (int i = 0; i < kindcount; i++) {
        if (!(kinds & kindbits[i]))
            continue;
        const size_t at = img.size();
        const int size = dbblocksize(kindlists[i], 0);
        img.resize(at + size_t(size));
        const int written = dbwriteblock(kindlists[i], img.data() + at, size, 0);
        img.resize(at + size_t(written));
        writele32(img.data() + 16 + 4 * i, uint32_t(written));
    }
    writele32(img.data() + 8, uint32_t(img.size()));
    std::vector<uint8_t> packed(lzpack(img.data(), uint32_t(img.size()), nullptr, 0));
    if (packed.empty() || lzpack(img.data(), uint32_t(img.size()), packed.data(), 1) != packed.size())
        packed.clear();
    return packed;
}

namespace {
// The image unpacked and every block of the mask checked against its list;
// false when it must be refused.
bool unpackuserimage(const void* image, size_t size, int kinds, std::vector<uint8_t>& img, ImageLayout& layout)
{
    // The header alone: a packed-looking block with an unknown code is a
    // damaged file here, refused like any other, never a fatal report.
    PackHeader header;
    if (!image || !readpackheader(image, size, &header))
        return false;
    const uint32_t unpacked = header.size;
    if (unpacked < imageheader || unpacked > uint32_t(maxuserfile))
        return false;
    img.assign(unpacked, 0);
    if (unpackbounded(image, size, img.data(), img.size(), 0) != unpacked || !checkimage(img, layout))
        return false;
    for (int i = 0; i < kindcount; i++) {
        if (!(kinds & kindbits[i]))
            continue;
        std::vector<uint8_t> records;
        const DbList* l = blocklist(kindlists[i]);
        const int got = l ? decodeblock(l, kindlists[i], img.data() + layout.offsets[i], int(layout.sizes[i]), records) : 0;
        if (got == 0 || got != int(layout.sizes[i]))
            return false;
    }
    return true;
}
}  // namespace

int dbcheckuserimage(const void* image, size_t size, int kinds)
{
    std::vector<uint8_t> img;
    ImageLayout layout;
    return unpackuserimage(image, size, kinds, img, layout) ? 1 : 0;
}

int dbreaduserimage(const void* image, size_t size, int kinds)
{
    // Every block asked for must be there and whole before any list changes.
    std::vector<uint8_t> img;
    ImageLayout layout;
    if (!unpackuserimage(image, size, kinds, img, layout))
        return 0;
    for (int i = 0; i < kindcount; i++)
        if (kinds & kindbits[i])
            dbreadblock(kindlists[i], img.data() + layout.offsets[i], int(layout.sizes[i]));
    return 1;
}

int dbsaveuserfiles(int kinds)
{
    int ok = 1;
    for (int i = 0; i < kindcount; i++) {
        if (!(kinds & kindbits[i]))
            continue;
        const std::vector<uint8_t> img = dbbuilduserimage(kindbits[i]);
        FileHandle h;
        if (img.empty() || !openfile(kindnames[i], FILEOPEN_WRITE | FILEOPEN_CREATE | FILEOPEN_EMPTY, 0, &h)) {
            ok = 0;
            continue;
        }
        if (writefile(h, img.data(), int32_t(img.size())) != int32_t(img.size()))
            ok = 0;
        closefile(h);
    }
    return ok;
}

int dbloaduserfiles(int kinds)
{
    int ok = 1;
    for (int i = 0; i < kindcount; i++) {
        if (!(kinds & kindbits[i]))
            continue;
        FileHandle h;
        if (!openfile(kindnames[i], FILEOPEN_READ, 0, &h)) {
            dbclearlist(dblist(kindlists[i]));
            continue;
        }
        int32_t size = 0;
        std::vector<uint8_t> data;
        if (getfileinfo(h, nullptr, nullptr, &size) && size > 0 && size <= maxuserfile) {
            data.resize(size_t(size));
            if (readfile(h, data.data(), size) != size)
                data.clear();
        }
        closefile(h);
        if (!dbreaduserimage(data.data(), data.size(), kindbits[i])) {
            std::fprintf(stderr, "dbloaduserfiles - %s: damaged, not read\n", kindnames[i]);
            ok = 0;
        }
    }
    return ok;
}
