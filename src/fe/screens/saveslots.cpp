/*
 * Saves and loads competitions and the user's edit lists, on one machine or across linked ones. A
 * save packs the competition's block and the lists into one image and writes it; a load reads that
 * image, passes it to the clients, checks it whole and then applies it, with copies at hand to
 * undo a failure. The slot table kept here mirrors what the server found in its files. Linked
 * machines must make the same calls in the same order, because the sends, waits and barriers on
 * one side pair up with those on the other.
 */
#include "fe/screens/saveslots.h"
#include "fe/screens/compsetup.h"

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <memory>

#include "db/competition.h"
#include "db/database.h"
#include "lib/core/bytes.h"
#include "lib/core/memory.h"
#include "lib/io/pack.h"
#include "link/linkcalls.h"
#include "link/netlink.h"
#include "link/netstatus.h"
#include "shell/loader.h"
#include "shell/paths.h"

namespace {

constexpr char SIGNATURE[4] = {'F', 'C', 'T', 'M'};
constexpr int KIND_TOURNAMENT = 4;
// Position ties the two arrays together: entry i here belongs to entry i of kindlists, so an entry
// is added or moved in both, and the loops that count to 4 change with them.
constexpr int kindbits[4] = {DB_USER_TRANSFERS, DB_USER_TEAMMNG, DB_USER_TEAMEDITS, DB_USER_PLAYEREDITS};
// The database list of each kind, in the same order.
constexpr int kindlists[4] = {DB_TRANSFERS, DB_TEAMMNG, DB_TEAMEDITS, DB_PLAYEREDITS};
// Sizes a server sends and a client waits for: nothing smaller than a pack
// header and a user image header, nothing larger than any file we write.
constexpr uint32_t MINEXCHANGE = 8;
constexpr uint32_t MAXEXCHANGE = 8u << 20;

SaveSlotEntry table[SAVESLOT_COUNT];
// A client reloads the slot table and the user's lists when a link ends
// (link/linkcalls.h).
[[maybe_unused]] const int slotswiredlink =
    (setlinkcalls({.readslotheaders = readslotheaders, .loaduserdbfiles = loaduserdbfiles}), 0);
int userfilereads;   // how often the user's database files were read back
// The competition's save block when it has none of its own.
CompSaveBlock ownblock;

bool haslinksession()
{
    return getnetsession() != nullptr;
}

// Alone, a machine is its own server.
bool onserver()
{
    return !haslinksession() || isnetserver();
}

bool exchangeable(uint32_t size)
{
    return size >= MINEXCHANGE && size <= MAXEXCHANGE;
}

// The server's size, then (when there is one) its bytes; every machine makes
// the same two barriers. A client gets the bytes, or nothing.
std::vector<uint8_t> exchangebytes(const std::vector<uint8_t>& mine)
{
    // An empty or oversized buffer is announced as size 0; the client then skips its wait for the
    // bytes, and both sides still meet at the second barrier.
    const uint32_t size = onserver() && exchangeable(uint32_t(mine.size())) ? uint32_t(mine.size()) : 0;
    std::vector<uint8_t> got;
    if (isnetserver()) {
        uint8_t word[4];
        writele32(word, size);
        sendnetinfo(1, word, 4);
        syncnetmachines();
        if (size)
            sendnetinfo(1, mine.data(), size);
        syncnetmachines();
        return got;
    }
    uint8_t word[4] = {};
    uint32_t length = 0;
    const uint32_t theirs = waitnetinfo(1, word, 4, &length) && length == 4 ? readle32(word) : 0;
    syncnetmachines();
    if (exchangeable(theirs)) {
        got.resize(theirs);
        // A partial message is dropped whole: the caller sees the complete bytes or an empty
        // vector.
        if (!waitnetinfo(1, got.data(), theirs, &length) || length != theirs)
            got.clear();
    }
    syncnetmachines();
    return got;
}

// The server's 0 or 1, as every machine receives it (the server's own value
// comes back to it like everyone's); 0 when the link drops meanwhile.
int sharedvalue(int mine)
{
    if (isnetserver())
        sendnetvalue(uint32_t(mine));
    uint32_t value = 0;
    return waitnetvalue(&value) && value == 1 ? 1 : 0;
}

// Copies the loaded block into a vector and frees it at once, so callers have nothing to release.
// A file that cannot be loaded gives an empty vector.
std::vector<uint8_t> readuserfile(const char* name)
{
    std::vector<uint8_t> bytes;
    void* block = loaduserfile(name, 0);
    if (!block)
        return bytes;
    const uint8_t* p = static_cast<const uint8_t*>(block);
    bytes.assign(p, p + getmemsize(block));
    freememadr(block);
    return bytes;
}

// The format byte of the header: 2 for the competitions of groups and
// rounds, 1 for a single table.
int competitionformat(const Competition* comp)
{
    return comp->kind == COMP_QUALIFYING || comp->kind == COMP_TOURNAMENT || comp->kind == COMP_KNOCKOUT ? 2 : 1;
}

void fillentry(SaveSlotEntry& e, const uint8_t* header)
{
    e = SaveSlotEntry{};
    e.used = 1;
    e.hometeam = readle32(header + SLOTH_HOME);
    e.awayteam = readle32(header + SLOTH_AWAY);
    e.kind = readle32(header + SLOTH_KIND);
    e.format = readle32(header + SLOTH_FORMAT);
    e.pagecode = readle32(header + SLOTH_PAGECODE);
    std::memcpy(e.name, header + SLOTH_NAME, SAVESLOT_NAMESIZE);
    e.name[SAVESLOT_NAMESIZE - 1] = 0;
}

// The whole table as it travels: little-endian words, the name, two zeros.
void tablebytes(uint8_t* out)
{
    for (int i = 0; i < SAVESLOT_COUNT; i++) {
        // Entries are 56 bytes apart: words at 0..23, the name at 24..53, zeros at 54 and 55. Slot
        // 3 starts at 3 * 56 = 168.
        uint8_t* p = out + i * sizeof(SaveSlotEntry);
        const SaveSlotEntry& e = table[i];
        const uint32_t words[6] = {e.used, e.hometeam, e.awayteam, e.kind, e.format, e.pagecode};
        for (int w = 0; w < 6; w++)
            writele32(p + 4 * w, words[w]);
        std::memcpy(p + 24, e.name, SAVESLOT_NAMESIZE);
        p[54] = p[55] = 0;
    }
}

// Overwrites the whole table from a message whose length the caller has checked. Two fields are
// normalised on the way in: used becomes 0 or 1, and the name's last byte is forced to zero.
void readtablebytes(const uint8_t* in)
{
    for (int i = 0; i < SAVESLOT_COUNT; i++) {
        const uint8_t* p = in + i * sizeof(SaveSlotEntry);
        SaveSlotEntry& e = table[i];
        e.used = readle32(p) == 1 ? 1 : 0;
        e.hometeam = readle32(p + 4);
        e.awayteam = readle32(p + 8);
        e.kind = readle32(p + 12);
        e.format = readle32(p + 16);
        e.pagecode = readle32(p + 20);
        std::memcpy(e.name, p + 24, SAVESLOT_NAMESIZE);
        e.name[SAVESLOT_NAMESIZE - 1] = 0;
        e.reserved[0] = e.reserved[1] = 0;
    }
}

// The state unpacked into `out` (exactly the save block's size) and read
// into `block`; null, or why not.
const char* readstate(const uint8_t* packed, uint32_t size, CompSaveBlock* block)
{
    PackHeader header;
    const uint32_t statesize = uint32_t(tourstatesize());
    if (!readpackheader(packed, size, &header))
        return "the competition state is not packed";
    if (header.size != statesize)
        return "the competition state unpacks to the wrong size";
    std::vector<uint8_t> state(statesize);
    if (unpackbounded(packed, size, state.data(), state.size(), 0) != statesize)
        return "the competition state is damaged";
    if (!tourreadsaveblock(block, state.data(), statesize))
        return "the competition state does not pass its checks";
    return nullptr;
}

}  // namespace

// ---- the user database image and files ---------------------------------------------

std::vector<uint8_t> builduserdbimage(int kinds)
{
    return dbbuilduserimage(kinds);
}

int loaduserdbimage(const void* image, size_t size, int kinds)
{
    return dbreaduserimage(image, size, kinds);
}

int saveuserdbfiles(int kinds)
{
    int ok = 1;
    if (onserver()) {
        for (int kind : kindbits) {
            if (!(kinds & kind))
                continue;
            const std::vector<uint8_t> image = builduserdbimage(kind);
            if (image.empty() || saveuserfile(dbuserfilename(kind), image.data(), int32_t(image.size())) !=
                                     int32_t(image.size()))
                ok = 0;
        }
    }
    syncnetmachines();
    return ok;
}

void loaduserdbfiles(int kinds)
{
    // Counts calls and not files: it rises once on a client too, although a client reads nothing
    // from disk.
    userfilereads++;
    if (onserver()) {
        for (int i = 0; i < 4; i++) {
            if (!(kinds & kindbits[i]))
                continue;
            const char* name = dbuserfilename(kindbits[i]);
            void* block = loaduserfile(name, 0);
            if (block) {
                // A damaged file is refused whole: its list stays as it was.
                if (!loaduserdbimage(block, getmemsize(block), kindbits[i]))
                    std::fprintf(stderr, "loaduserdbfiles - %s: damaged, not read\n", name);
                freememadr(block);
                continue;
            }
            // Missing: the list starts empty.
            DbList* list = dblist(kindlists[i]);
            if (list && list->elements) {
                dbrestorelist(list);
                dbclearlist(list);
                dbsavelist(list);
            }
        }
    }
    syncnetmachines();
    // Comes after the reads so the server sends its lists as they now stand, with a missing file's
    // list emptied and a damaged file's list unchanged.
    exchangeuserdbfiles(kinds);
}

int userfilereloadsfortests()
{
    return userfilereads;
}

void exchangeuserdbfiles(int kinds)
{
    if (!haslinksession())
        return;
    // The server sends its image and gets an empty vector back, so the test below lets only the
    // clients load anything.
    const std::vector<uint8_t> got = exchangebytes(isnetserver() ? builduserdbimage(kinds) : std::vector<uint8_t>());
    if (!got.empty() && !loaduserdbimage(got.data(), got.size(), kinds))
        std::fprintf(stderr, "the server's user database is damaged: not read\n");
}

// ---- slot files ------------------------------------------------------------------------

bool slotfilename(int slot, char* out, size_t size)
{
    if (slot < 0 || slot >= SAVESLOT_COUNT || !out)
        return false;
    // snprintf returns the length the full name needs, 15 characters for slot 3, so a buffer of
    // fewer than 16 bytes gives false instead of a cut name.
    return std::snprintf(out, size, SAVESLOT_FILE, slot) < int(size);
}

std::vector<uint8_t> buildsaveimage(Competition* comp, const char* name)
{
    std::vector<uint8_t> out;
    // tourpackstate runs before the block is written out, because the packed part comes from the
    // save block and not from the competition itself.
    if (!comp || !comp->saveblock || !tourpackstate(comp))
        return out;
    const uint32_t statesize = uint32_t(tourstatesize());
    std::vector<uint8_t> state(statesize);
    if (tourwritesaveblock(comp->saveblock, state.data(), statesize) != statesize)
        return out;
    uint8_t header[SAVESLOT_HEADERSIZE] = {};
    std::memcpy(header + SLOTH_SIGNATURE, SIGNATURE, 4);
    writele32(header + SLOTH_VERSION, SAVESLOT_VERSION);
    // At most 29 characters are copied into a header that starts all zero, so a longer name is cut
    // and the ending zero that checkheader insists on is there.
    if (name)
        std::strncpy(reinterpret_cast<char*>(header + SLOTH_NAME), name, SAVESLOT_NAMESIZE - 1);
    writele32(header + SLOTH_HEADERSIZE, SAVESLOT_HEADERSIZE);
    CompGroup* group = nullptr;
    if (const Fixture* f = tourcurrentfixture(comp, &group)) {
        writele32(header + SLOTH_HOME, f->hometeam);
        writele32(header + SLOTH_AWAY, f->awayteam);
    }
    // The kind byte is picked from the written state at the struct's own offset, so the two
    // layouts must agree on where it lies.
    writele32(header + SLOTH_KIND, state[offsetof(CompSaveBlock, kind)]);
    const int format = competitionformat(comp);
    writele32(header + SLOTH_FORMAT, uint32_t(format));
    if (format == 2 && group)
        writele32(header + SLOTH_PAGECODE, group->tielevel);
    const std::vector<uint8_t> image = builduserdbimage(DB_USER_ALL);
    // Called without an output buffer, lzpack only yields the packed size, which the header and
    // the allocation need beforehand. The call further down that really writes must give the same
    // size, or the image is dropped.
    const uint32_t packedsize = lzpack(state.data(), statesize, nullptr, 0);
    if (image.empty() || packedsize == 0)
        return out;
    // A packed state of 1000 bytes and a database image of 500 give 76 + 1000 + 500 = 1576, with
    // the image starting at offset 1076.
    const uint32_t total = SAVESLOT_HEADERSIZE + packedsize + uint32_t(image.size());
    writele32(header + SLOTH_PACKEDSIZE, packedsize);
    writele32(header + SLOTH_IMAGESIZE, uint32_t(image.size()));
    writele32(header + SLOTH_TOTAL, total);
    out.resize(total);
    std::memcpy(out.data(), header, SAVESLOT_HEADERSIZE);
    if (lzpack(state.data(), statesize, out.data() + SAVESLOT_HEADERSIZE, 1) != packedsize) {
        out.clear();
        return out;
    }
    std::memcpy(out.data() + SAVESLOT_HEADERSIZE + packedsize, image.data(), image.size());
    return out;
}

namespace {
// The header's checks and the two parts' places; null, or why not.
const char* checkheader(const uint8_t* b, size_t size, uint32_t* packed, uint32_t* image)
{
    if (!b || size < SAVESLOT_HEADERSIZE)
        return "shorter than its header";
    if (std::memcmp(b + SLOTH_SIGNATURE, SIGNATURE, 4) != 0)
        return "bad signature";
    if (readle32(b + SLOTH_VERSION) != SAVESLOT_VERSION)
        return "bad version";
    if (readle32(b + SLOTH_HEADERSIZE) != SAVESLOT_HEADERSIZE)
        return "bad header size";
    if (!std::memchr(b + SLOTH_NAME, 0, SAVESLOT_NAMESIZE))
        return "the name is not ended";
    *packed = readle32(b + SLOTH_PACKEDSIZE);
    *image = readle32(b + SLOTH_IMAGESIZE);
    // Added in 64 bits so that large sizes cannot wrap: a packed size of 0xFFFFFFFF and an image
    // size of 1 would come to 76 in 32 bits, the length of a bare header. Once the sum equals the
    // file's length, both parts lie inside it.
    const uint64_t sum = uint64_t(SAVESLOT_HEADERSIZE) + *packed + *image;
    if (sum != readle32(b + SLOTH_TOTAL) || sum != size)
        return "the sizes disagree with the file";
    return nullptr;
}
}  // namespace

const char* checkslotfile(const void* data, size_t size)
{
    const auto* b = static_cast<const uint8_t*>(data);
    uint32_t packed = 0, image = 0;
    if (const char* why = checkheader(b, size, &packed, &image))
        return why;
    const auto staging = std::make_unique<CompSaveBlock>();
    std::memset(staging.get(), 0, sizeof(CompSaveBlock));
    if (const char* why = readstate(b + SAVESLOT_HEADERSIZE, packed, staging.get()))
        return why;
    if (!dbcheckuserimage(b + SAVESLOT_HEADERSIZE + packed, image, DB_USER_ALL))
        return "the user database image is damaged";
    return nullptr;
}

int loadsaveimage(const void* data, size_t size, Competition* comp, int* kind)
{
    // checkslotfile answers null for a good file, so a reason means refusal here, before the
    // competition or a list has been touched.
    if (!comp || checkslotfile(data, size))
        return 0;
    const auto* b = static_cast<const uint8_t*>(data);
    const uint32_t packed = readle32(b + SLOTH_PACKEDSIZE);
    const uint32_t imagesize = readle32(b + SLOTH_IMAGESIZE);
    // The set-up's competition has its block beside it, which the set-up
    // rebuilds the tournament from: a load before anything was set up (the
    // first thing a fresh run does) must fill that one.
    if (!comp->saveblock)
        comp->saveblock = comp == getcompetition() ? getcompetitionsaveblock() : &ownblock;
    CompSaveBlock* block = comp->saveblock;
    // What a refusal puts back: the competition, its block, the edit lists.
    const auto oldcomp = std::make_unique<Competition>(*comp);
    const auto oldblock = std::make_unique<CompSaveBlock>(*block);
    const int statsflag = tourstatsinitialised();
    // A list without elements gets a null snapshot, which both the rollback and the final release
    // pass over.
    void* snapshots[4] = {};
    for (int i = 0; i < 4; i++)
        snapshots[i] = dblist(kindlists[i])->elements ? dbsnapshotlist(dblist(kindlists[i])) : nullptr;
    // && stops at the first refusal, so the lists are not read when the state fails. tourloadstate
    // comes last because it rebuilds the competition from the block filled here.
    bool ok = readstate(b + SAVESLOT_HEADERSIZE, packed, block) == nullptr &&
              loaduserdbimage(b + SAVESLOT_HEADERSIZE + packed, imagesize, DB_USER_ALL) == 1;
    if (ok)
        ok = tourloadstate(comp) != 0;
    if (!ok) {
        *comp = *oldcomp;
        *block = *oldblock;
        toursetstatsinitialised(statsflag);
        // Restoring a snapshot frees it.
        for (int i = 0; i < 4; i++)
            if (snapshots[i])
                dbrestoresnapshot(snapshots[i], dblist(kindlists[i]));
        return 0;
    }
    // A successful load restores no snapshot, so they are released here instead.
    for (void* snapshot : snapshots)
        if (snapshot)
            freememadr(snapshot);
    if (kind)
        *kind = block->kind;
    return 1;
}

int savegameslot(Competition* comp, int slot, const char* name)
{
    int result = 1;
    char file[32];
    if (onserver()) {
        const std::vector<uint8_t> image = buildsaveimage(comp, name);
        result = !image.empty() && slotfilename(slot, file, sizeof file) &&
                         saveuserfile(file, image.data(), int32_t(image.size())) == int32_t(image.size())
                     ? 1
                     : 0;
    }
    // Every machine reports what the server's write did.
    if (haslinksession())
        result = sharedvalue(result);
    // The entry is read back from the file and not filled from the image, so after a failed write
    // it shows what is really stored. In a link game this also sends the table to the clients.
    readslotheaders(slot);
    syncnetmachines();
    return result;
}

int slotexists(int slot)
{
    char file[32];
    // A client puts 0 here and takes the server's answer below. Only the file's presence is
    // tested; a damaged file exists too.
    const int here = onserver() && slotfilename(slot, file, sizeof file) && gamefileexists(file) ? 1 : 0;
    return haslinksession() ? sharedvalue(here) : here;
}

int loadgameslot(Competition* comp, int slot)
{
    char file[32];
    std::vector<uint8_t> bytes;
    if (onserver() && slotfilename(slot, file, sizeof file))
        bytes = readuserfile(file);
    if (haslinksession()) {
        drawnetwaitmessage();
        // The result is ignored on purpose: the server gets an empty vector back, and assigning it
        // would throw away the bytes just read.
        if (isnetserver())
            exchangebytes(bytes);
        else
            bytes = exchangebytes(bytes);
    }
    int kind = -1;
    // Each machine applies its own copy of the bytes. A missing file leaves them empty, which
    // gives 0 without the message about damage.
    const int loaded = !bytes.empty() && loadsaveimage(bytes.data(), bytes.size(), comp, &kind);
    if (!bytes.empty() && !loaded)
        std::fprintf(stderr, "saved game %d is damaged: not loaded\n", slot);
    syncnetmachines();
    // A tournament is rebuilt from the block it was loaded into.
    if (loaded && kind == KIND_TOURNAMENT && comp == getcompetition())
        setuptournament(TOURSETUP_LOADED, 0, nullptr, 0, nullptr);
    return loaded;
}

// Hands out the live array, not a copy: a later readslotheaders changes what the pointer shows.
const SaveSlotEntry* getslottable()
{
    return table;
}

void readslotheaders(int slot)
{
    if (onserver()) {
        // A negative slot runs over 0..19 and slot 7 over 7..7. For slot 25 the loop's second
        // condition fails at once, so no entry changes.
        const int first = slot < 0 ? 0 : slot, last = slot < 0 ? SAVESLOT_COUNT - 1 : slot;
        for (int i = first; i <= last && i < SAVESLOT_COUNT; i++) {
            char file[32];
            slotfilename(i, file, sizeof file);
            // The whole file is read and checked, not just its header, so an entry is marked used
            // only when its state and lists pass too.
            const std::vector<uint8_t> bytes = readuserfile(file);
            if (!bytes.empty() && !checkslotfile(bytes.data(), bytes.size()))
                fillentry(table[i], bytes.data());
            else
                table[i] = SaveSlotEntry{};
        }
    }
    if (haslinksession()) {
        uint8_t wire[SAVESLOT_COUNT * sizeof(SaveSlotEntry)];
        if (isnetserver()) {
            tablebytes(wire);
            sendnetinfo(1, wire, sizeof wire);
        } else {
            uint32_t length = 0;
            // A failed wait or another length leaves the client's table as it was.
            if (waitnetinfo(1, wire, sizeof wire, &length) && length == sizeof wire)
                readtablebytes(wire);
        }
    }
    syncnetmachines();
}

