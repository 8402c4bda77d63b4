/*
 * Keeps the memory of one front-end stay: a block with its own memory class, a pool that hands out
 * objects in order, and a table of shape banks with user counts. registerfeshape only names a
 * slot; acquirefeshape loads the bank on first use, from its group pack, then from a loose packed
 * copy, then from the file itself. A bank taken from a pack is a pointer into the pack's archive,
 * so packs count uses per entry and close when those reach zero. Each acquire needs a matching
 * releasefeshape, and freeferes ends the whole stay, whatever the counts.
 */
#include "fe/engine/feres.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "fe/engine/fefatal.h"
#include "lib/core/fatal.h"
#include "lib/core/memory.h"
#include "lib/io/bigfile.h"
#include "shell/loader.h"

namespace {

constexpr const char* GLOBALDIR = ".\\fe\\global\\";
constexpr const char* LAYOUTDIR = ".\\fe\\layouts\\";
constexpr const char* PACKDIRECTORY = "fe\\pack";
constexpr uint8_t SLOT_OWNFILE = 0x04;   // outside the global directory

// The screen groups whose shapes come as one pack, by pack record.
const char* const groupnames[FEPACK_GROUPS] = {
    "Virorudu", "cselect",  "customiz", "fcontrol", "friendly", "fstadium", "fteamsel", "igcntrol",
    "igoption", "ingame",   "lcontrol", "lleaders", "loading",  "lresults", "lshed",    "lstadium",
    "lstand",   "lteamsel", "mainmenu", "matchsel", "mncon",    "mnmcon",   "mnmdial",  "mnmsetup",
    "mnninit",  "mnselect", "modnet",   "options",  "penalty",  "pencontr", "penteam",  "stsbar",
    "teamanig", "teamman",  "training", "vm1",      "vmcontr",  "vmleader", "vmplayof", "vmqualif",
    "vmshed1",  "vmshedq",  "vmstad",   "vmstand1", "vmztsel",  "velmar",   "lleagsel",
};

// While frompack is set, file points into a pack's archive and must not be freed by itself;
// otherwise the slot owns its block. users counts the acquires not yet released.
struct ShapeSlot {
    char path[FESHAPE_PATH];
    void* file;
    uint8_t users;
    uint16_t frompack;
    uint8_t flags;
    // Where a pack entry came from, so that its use is given back.
    int16_t pack, entry;
};

// uses counts, per archive entry, the slot users borrowing it; closepackifunused frees the archive
// only when every count is zero.
struct PackRecord {
    void* archive;
    uint8_t uses[FEPACK_ENTRIES];
};

struct FeRes {
    void* block;
    void* pool;
    uint32_t poolsize, poolused;
    ShapeSlot slots[FESHAPE_SLOTS + 1];   // numbered from 1
    int count;
    char shapedir[FESHAPE_PATH];
    PackRecord packs[FEPACK_RECORDS];
} res;

[[noreturn]] void outofmemory()
{
    fefatal(FEFATAL_MEMORY, nullptr);
}

uint32_t shapeflags()
{
    return hasferes() ? FERES_CLASS : 0;
}

// Slot 0 is rejected because numbering starts at 1, and so is the -1 that a text box holds when it
// has no shape.
bool validslot(int slot)
{
    return slot >= 1 && slot <= res.count;
}

bool isplaceholder(const char* path)
{
    return std::strstr(path, "null.fsh") || std::strstr(path, "null.pak");
}

// The directory holding the file ("mainmenu" of ".\fe\mainmenu\b.fsh") and
// the bare file name.
void splitpath(const char* path, char* group, size_t room, const char** file)
{
    const char* last = std::strrchr(path, '\\');
    *file = last ? last + 1 : path;
    group[0] = 0;
    if (!last)
        return;
    const char* start = last;
    while (start > path && start[-1] != '\\')
        start--;
    const size_t n = size_t(last - start);
    // For ".\fe\mainmenu\b.fsh" start backs up to the m, so n is 8 and the group is "mainmenu". A
    // name too long for the buffer leaves the group empty, which matches no pack.
    if (n < room) {
        std::memcpy(group, start, n);
        group[n] = 0;
    }
}

// The pack of that group loaded (its uses emptied), or null when it has none.
void* openfepack(int group)
{
    PackRecord& p = res.packs[group];
    if (p.archive)
        return p.archive;
    char name[64];
    std::snprintf(name, sizeof name, "fepack\\%s.all", groupnames[group]);
    void* archive = quietly([&] { return loadpackedgamefile(name, shapeflags()); });
    if (!archive)
        return nullptr;
    // Checked before the archive is kept, because acquirefrompack hands out pointers at offsets
    // read from its directory.
    if (!bigimagefits(archive, getmemsize(archive))) {
        freememadr(archive);
        return nullptr;
    }
    p.archive = archive;
    std::memset(p.uses, 0, sizeof p.uses);
    return archive;
}

void closepackifunused(int group)
{
    PackRecord& p = res.packs[group];
    if (!p.archive)
        return;
    for (uint8_t u : p.uses)
        if (u)
            return;
    freememadr(p.archive);
    p.archive = nullptr;
}

// Takes the slot's file from its group pack; false when the group has no
// pack, the pack is missing, or it does not hold a sound bank of that name.
bool acquirefrompack(ShapeSlot& s)
{
    char groupname[FESHAPE_PATH];
    const char* file;
    splitpath(s.path, groupname, sizeof groupname, &file);
    const int group = findfepackgroup(groupname);
    if (group < 0)
        return false;
    void* archive = openfepack(group);
    if (!archive)
        return false;
    const uint32_t size = getmemsize(archive);
    const uint32_t entries = countbigentries(archive, size);
    // Also stops at FEPACK_ENTRIES, because uses has one counter for each of that many entries; a
    // later entry is not lent.
    for (uint32_t i = 0; i < entries && i < FEPACK_ENTRIES; i++) {
        char name[BIGENTRYNAME_MAX];
        if (!getbigentryname(archive, size, int(i), name) || strcasecmp(name, file) != 0)
            continue;
        uint32_t offset = 0, length = 0;
        findbigentry(archive, size, nullptr, int(i), &offset, &length);
        uint8_t* data = static_cast<uint8_t*>(archive) + offset;
        // A bank that fails the check ends the search rather than trying further entries;
        // acquirefeshape then falls back to the loose files.
        if (!offset || !checkshapebank(data, length))
            break;
        res.packs[group].uses[i]++;
        s.file = data;
        s.frompack = 1;
        s.pack = int16_t(group);
        s.entry = int16_t(i);
        s.users++;
        return true;
    }
    // A pack that lent nothing is not kept for it.
    closepackifunused(group);
    return false;
}

// A shape bank read whole: its packed copy first, then the file itself.
void* loadloosebank(const char* path)
{
    void* bank = nullptr;
    char packed[FESHAPE_PATH + 16];
    if (makepackpath(packed, sizeof packed, path))
        bank = quietly([&] { return loadpackedgamefile(packed, shapeflags()); });
    // An unusable packed copy is freed and the plain file tried, so null in the end means that
    // neither gave a valid bank.
    if (bank && !checkshapebank(bank, getmemsize(bank))) {
        freememadr(bank);
        bank = nullptr;
    }
    if (!bank)
        bank = quietly([&] { return loadgamefile(path, shapeflags()); });
    if (bank && !checkshapebank(bank, getmemsize(bank))) {
        freememadr(bank);
        bank = nullptr;
    }
    return bank;
}

}  // namespace

// ---- memory ---------------------------------------------------------------------------------

void createferes(uint32_t size)
{
    // Ends any earlier stay first, which also makes its slot numbers and object pointers invalid.
    freeferes();
    void* block = reservememadr("FERES", int32_t(size), 0);
    if (!block)
        outofmemory();
    if (!creatememclass(FERES_CLASS, "FERES", block, size, 8, 8, 0, 0, 0, 1, 0)) {
        freememadr(block);
        outofmemory();
    }
    res.block = block;
}

void freeferes()
{
    for (int i = 1; i <= res.count; i++) {
        ShapeSlot& s = res.slots[i];
        // Banks lent by a pack lie inside its archive and go with it below; freeing one here would
        // hand back an address in the middle of a block.
        if (s.file && !s.frompack)
            freememadr(s.file);
        s = ShapeSlot{};
    }
    res.count = 0;
    for (PackRecord& p : res.packs) {
        if (p.archive)
            freememadr(p.archive);
        p = PackRecord{};
    }
    if (res.block) {
        // The class is deleted before the block it was built on is returned. The pool came from
        // that class, so its pointer only needs clearing.
        deletememclass(FERES_CLASS);
        freememadr(res.block);
    }
    res.block = nullptr;
    res.pool = nullptr;
    res.poolsize = res.poolused = 0;
    res.shapedir[0] = 0;
}

int hasferes()
{
    return res.block != nullptr;
}

void* fealloc(int32_t size, uint32_t flags)
{
    // The caller's class bits are masked out and replaced, so the block is asked from class 3
    // whatever the flags say.
    void* block = reservememadr(" ", size, (flags & ~uint32_t(MEM_CLASSMASK)) | FERES_CLASS);
    if (!block)
        outofmemory();
    return block;
}

void fefree(void* block)
{
    if (block)
        freememadr(block);
}

void createobjectpool(uint32_t size)
{
    res.pool = fealloc(int32_t(size), 0);
    res.poolsize = size;
    res.poolused = 0;
}

void* feallocobject(uint32_t size)
{
    // Subtracting avoids the overflow that poolused + size could have; it relies on poolused
    // staying within poolsize, which the cap below ensures.
    if (!res.pool || size > res.poolsize - res.poolused)
        return nullptr;
    uint8_t* object = static_cast<uint8_t*>(res.pool) + res.poolused;
    // Objects hold pointers: keep every one on an 8-byte boundary.
    const uint32_t used = (res.poolused + size + 7) & ~7u;
    // A 13-byte object at offset 0 moves poolused to 16. With 4 bytes left in a pool of 100, a
    // 4-byte object rounds up to 104 and is capped at 100.
    res.poolused = used < res.poolsize ? used : res.poolsize;
    std::memset(object, 0, size);
    return object;
}

// ---- shapes ---------------------------------------------------------------------------------

void setfeshapepath(const char* directory)
{
    // "..\titles\" loses its two dots and becomes ".\fe\titles\"; a bare "..\" has only three
    // characters and is stored unchanged.
    if (!directory) {
        res.shapedir[0] = 0;
        return;
    }
    // "..\titles\" names a directory of the front end from its layouts. A
    // directory that does not fit is a layout fault, whichever type names it.
    const int n = std::strlen(directory) > 3 && std::strncmp(directory, "..\\", 3) == 0
                      ? std::snprintf(res.shapedir, sizeof res.shapedir, ".\\fe%s", directory + 2)
                      : std::snprintf(res.shapedir, sizeof res.shapedir, "%s", directory);
    if (n < 0 || n >= FESHAPE_PATH)
        fefatal(FEFATAL_FILE, LAYOUTDIR);
}

const char* getfeshapepath()
{
    return res.shapedir;
}

int registerfeshape(const char* name)
{
    char path[FESHAPE_PATH];
    const int n = std::snprintf(path, sizeof path, "%s%s", res.shapedir, name ? name : "");
    if (n < 0 || n >= FESHAPE_PATH)
        fefatal(FEFATAL_FILE, LAYOUTDIR);
    // Lower case is applied before the search, so spellings that differ only in case share one
    // slot.
    for (char* c = path; *c; c++)
        if (*c >= 'A' && *c <= 'Z')
            *c = char(*c - 'A' + 'a');
    for (int i = 1; i <= res.count; i++)
        if (std::strcmp(res.slots[i].path, path) == 0)
            return i;
    if (res.count >= FESHAPE_SLOTS)
        fefatal(FEFATAL_FILE, LAYOUTDIR);
    ShapeSlot& s = res.slots[++res.count];
    s = ShapeSlot{};
    std::memcpy(s.path, path, sizeof path);
    s.pack = s.entry = -1;
    if (std::strcmp(res.shapedir, GLOBALDIR) != 0)
        s.flags |= SLOT_OWNFILE;
    return res.count;
}

int getfeshapecount()
{
    return res.count;
}

void acquirefeshape(int slot)
{
    if (!validslot(slot))
        return;
    ShapeSlot& s = res.slots[slot];
    // A bank already loaded only gains users, on the slot and on its pack entry alike, so that
    // releasefeshape can undo both.
    if (s.file) {
        if (s.frompack)
            res.packs[s.pack].uses[s.entry]++;
        s.users++;
        return;
    }
    if (acquirefrompack(s))
        return;
    // A placeholder found in no pack is counted without a file, so its release only lowers the
    // count.
    if (isplaceholder(s.path)) {
        s.users++;
        return;
    }
    s.file = loadloosebank(s.path);
    if (!s.file)
        fefatal(FEFATAL_FILE, s.path);
    s.frompack = 0;
    s.users++;
}

void releasefeshape(int slot)
{
    if (!validslot(slot) || res.slots[slot].users == 0)
        return;
    ShapeSlot& s = res.slots[slot];
    s.users--;
    if (s.frompack && s.file) {
        PackRecord& p = res.packs[s.pack];
        if (p.uses[s.entry])
            p.uses[s.entry]--;
        if (s.users == 0) {
            s.file = nullptr;
            s.frompack = 0;
            // Closing may free the memory the slot pointed into, so the file pointer is dropped
            // first. The pack index is still needed for the call and goes back to -1 only
            // afterwards.
            closepackifunused(s.pack);
            s.pack = s.entry = -1;
        }
        return;
    }
    if (s.users == 0 && s.file) {
        freememadr(s.file);
        s.file = nullptr;
    }
}

const void* getshapefile(int slot)
{
    if (!validslot(slot) || isplaceholder(res.slots[slot].path))
        return nullptr;
    return res.slots[slot].file;
}

ShapeHeader* getfeshapeentry(int slot, int index)
{
    const void* bank = getshapefile(slot);
    if (!bank || index < 0 || uint32_t(index) >= getshapecount(bank))
        return nullptr;
    return getshapeentry(bank, uint32_t(index));
}

ShapeHeader* getfeshape(int slot, uint32_t id)
{
    const void* bank = getshapefile(slot);
    if (!bank)
        return nullptr;
    // The high byte comes first, so 0x63686174 looks up "chat".
    const char name[5] = {char(id >> 24), char(id >> 16), char(id >> 8), char(id), 0};
    return findshape(bank, name);
}

void loadallfeshapes()
{
    for (int i = 1; i <= res.count; i++)
        if (!(res.slots[i].flags & SLOT_OWNFILE))
            acquirefeshape(i);
}

int getfeshapeusers(int slot)
{
    return validslot(slot) ? res.slots[slot].users : 0;
}

int isfepackloaded(int group)
{
    return group >= 0 && group < FEPACK_RECORDS && res.packs[group].archive ? 1 : 0;
}

int findfepackgroup(const char* name)
{
    for (int i = 0; i < FEPACK_GROUPS; i++)
        if (std::strcmp(groupnames[i], name) == 0)
            return i;
    return -1;
}

char* makepackpath(char* buffer, int size, const char* name)
{
    auto lower = [](char c) { return std::tolower(static_cast<unsigned char>(c)); };
    const char* fe = name;
    // For ".\fe\titles\a.fsh" the prefix is 2 characters long and keep is 9, covering "\titles\a".
    // The search does not ask for a whole path component, so an "fe" inside an earlier directory
    // name would match first.
    while (fe[0] && !(lower(fe[0]) == 'f' && lower(fe[1]) == 'e'))
        fe++;
    if (!fe[0] || size <= 0)
        return nullptr;
    const char* rest = fe + 2;
    // The extension is the last component's: a dot in a directory name is
    // not one.
    const char* slash = std::strrchr(rest, '\\');
    const char* dot = std::strrchr(slash ? slash : rest, '.');
    const int keep = static_cast<int>((dot ? dot : rest + std::strlen(rest)) - rest);
    const int n = std::snprintf(buffer, static_cast<size_t>(size), "%.*s%s%.*s.pak", static_cast<int>(fe - name), name,
                                PACKDIRECTORY, keep, rest);
    return n >= 0 && n < size ? buffer : nullptr;
}
