// Motion tables, name lookup and the state pool.
#include <cstring>
#include <new>
#include <unordered_map>

#include "lib/core/bytes.h"
#include "lib/core/memory.h"
#include "lib/io/bigfile.h"
#include "motion/motionlib.h"

// The clock, beside the pool rather than in it: playback reads it inline.
int32_t motionclock = 0;

namespace {

const char* const versiontag = "$VAROVER$MOTIONV4-1-12     ";

constexpr int32_t HASHNAMES = 1000;
// Probe feedback constants by the hash size's power of two.
constexpr int32_t HASHSTEPS[16] = {1, 1, 3, 5, 9, 29, 51, 125, 245, 507, 1017, 2025, 4041, 8189, 16359, 32765};

struct MotionLibState {
    int32_t statecount = 0;
    int32_t freecount = 0;
    MotionState* freehead = nullptr;
    void* block = nullptr;             // "MOSTATES", the states inside it
    MotionState* states = nullptr;     // on the first cache line in the block
    int32_t entrycount = 0;
    MotionEntry* table = nullptr;
    int interpolate = 1;
    int crossfade = 1;
    int32_t missing = 0;
    int32_t hashsize = 0;
    int32_t hashstep = 0;
    int16_t* hash = nullptr;           // "MOHASH": entry indexes, -1 empty
    // The key frames' rows by the entry they were built for: rebuilt when the
    // entry is bound again, never freed while an entry may point at them.
    std::unordered_map<const MotionEntry*, MotionRows> rows;
};

MotionLibState lib;

int upper(int c)
{
    return c >= 'a' && c <= 'z' ? c - ('a' - 'A') : c;
}

int lower(int c)
{
    return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c;
}

// Names count to their tenth character at most, in the hash as in the
// comparison: an entry's name field need not hold its zero.
uint32_t hashname(const char* name)
{
    uint32_t h = 0;
    for (size_t i = 0; i < MOTIONENTRY_NAMESIZE && name[i]; ++i)
        h = h * 33 + static_cast<uint32_t>(upper(static_cast<signed char>(name[i])));
    return h & static_cast<uint32_t>(lib.hashsize - 1);
}

int32_t nextslot(int32_t i)
{
    int32_t t = 2 * i + 2;
    if (t > lib.hashsize)
        t = ((t - lib.hashsize) & (lib.hashsize - 1)) ^ lib.hashstep;
    return (t - 1) & (lib.hashsize - 1);
}

int buildhash(int32_t names)
{
    int k = 0;
    while (k < 15 && (1 << k) < names)
        ++k;
    lib.hashsize = 1 << k;
    lib.hashstep = HASHSTEPS[k];
    lib.hash = static_cast<int16_t*>(reservememadr("MOHASH", lib.hashsize * 2, 0));
    if (!lib.hash)
        return 0;
    fillmembyte(lib.hash, static_cast<uint32_t>(lib.hashsize * 2), 0xFF);
    return 1;
}

}  // namespace

MotionState* motpooltake()
{
    MotionState* s = lib.freehead;
    if (!s)
        return nullptr;
    lib.freehead = s->older;
    --lib.freecount;
    s->newer = s->older = nullptr;
    s->options = MOTOPT_INUSE;
    return s;
}

void motpoolput(MotionState* state)
{
    motmissingadjust(-motmissingpart(state));
    state->options = 0;
    state->motion = nullptr;
    motreadmarks(state);
    state->newer = nullptr;
    state->older = lib.freehead;
    lib.freehead = state;
    ++lib.freecount;
}

int motinterpolating()
{
    return lib.interpolate;
}

int motcrossfading()
{
    return lib.crossfade;
}

void readmotionentry(const void* record, MotionEntry* entry)
{
    const auto* b = static_cast<const uint8_t*>(record);
    std::memcpy(entry->name, b, MOTIONENTRY_NAMESIZE);
    entry->index = static_cast<int16_t>(readle16(b + 10));
    entry->kind = b[12];
    entry->flags = b[13];
    entry->spare[0] = b[14];
    entry->spare[1] = b[15];
    entry->id = static_cast<int32_t>(readle32(b + 16));
    entry->address = 0;
    entry->data = nullptr;
    entry->rows = nullptr;
}

void writemotionentry(void* record, const MotionEntry& entry)
{
    auto* b = static_cast<uint8_t*>(record);
    std::memcpy(b, entry.name, MOTIONENTRY_NAMESIZE);
    writele16(b + 10, static_cast<uint16_t>(entry.index));
    b[12] = entry.kind;
    b[13] = entry.flags;
    b[14] = entry.spare[0];
    b[15] = entry.spare[1];
    writele32(b + 16, static_cast<uint32_t>(entry.id));
    writele32(b + 20, 0);
}

const char* motgetversion()
{
    return versiontag;
}

int motinit(int32_t count)
{
    if (!lib.states) {
        if (count < 1)
            count = 1;
        // The blocks keep a smaller alignment than the states' cache lines:
        // room to move the pool up to one.
        constexpr size_t align = alignof(MotionState);
        void* block = reservememadr("MOSTATES", static_cast<int32_t>(sizeof(MotionState) * size_t(count) + align - 1), 0);
        if (!block)
            return 0;
        if (!buildhash(HASHNAMES)) {
            freememadr(block);
            return 0;
        }
        const uintptr_t start = (reinterpret_cast<uintptr_t>(block) + align - 1) & ~uintptr_t(align - 1);
        lib.block = block;
        lib.states = reinterpret_cast<MotionState*>(start);
        lib.statecount = count;
        lib.entrycount = 0;
        lib.table = nullptr;
    }
    motresetstates();
    return 1;
}

void motresetstates()
{
    for (int32_t i = 0; i < lib.statecount; ++i)
        new (&lib.states[i]) MotionState{};
    for (int32_t i = 0; i < lib.statecount; ++i) {
        lib.states[i].older = i + 1 < lib.statecount ? &lib.states[i + 1] : nullptr;
        lib.states[i].frameindex = -1;
        lib.states[i].cache.motionindex = -1;
    }
    lib.freehead = lib.statecount ? &lib.states[0] : nullptr;
    lib.freecount = lib.statecount;
    motionclock = 0;
    lib.interpolate = 1;
    lib.crossfade = 1;
    motrecount();
}

void motclose()
{
    lib.statecount = 0;
    lib.freecount = 0;
    lib.freehead = nullptr;
    lib.missing = 0;
    if (lib.block)
        freememadr(lib.block);
    if (lib.hash)
        freememadr(lib.hash);
    lib.block = nullptr;
    lib.states = nullptr;
    lib.hash = nullptr;
    lib.hashsize = 0;
    lib.entrycount = 0;
    lib.table = nullptr;
}

namespace {

struct PlayWords {
    const MotionState* states;   // the pool the play belongs to
    int32_t statecount;
    int32_t freecount;
    MotionState* freehead;
    int32_t clock;
    int interpolate;
    int crossfade;
    int32_t missing;
};

}  // namespace

size_t motplaybytes()
{
    return sizeof(PlayWords) + sizeof(MotionState) * static_cast<size_t>(lib.statecount);
}

void motsaveplay(void* to)
{
    const PlayWords w = {lib.states, lib.statecount, lib.freecount, lib.freehead,
                         motionclock, lib.interpolate, lib.crossfade, lib.missing};
    auto* b = static_cast<uint8_t*>(to);
    std::memcpy(b, &w, sizeof w);
    if (lib.statecount)
        std::memcpy(b + sizeof w, lib.states, sizeof(MotionState) * static_cast<size_t>(lib.statecount));
}

int motplayfits(const void* from)
{
    PlayWords w;
    std::memcpy(&w, from, sizeof w);
    return w.states == lib.states && w.statecount == lib.statecount;
}

void motrestoreplay(const void* from)
{
    PlayWords w;
    std::memcpy(&w, from, sizeof w);
    lib.freecount = w.freecount;
    lib.freehead = w.freehead;
    motionclock = w.clock;
    lib.interpolate = w.interpolate;
    lib.crossfade = w.crossfade;
    lib.missing = w.missing;
    if (lib.statecount)
        std::memcpy(static_cast<void*>(lib.states), static_cast<const uint8_t*>(from) + sizeof w,
                    sizeof(MotionState) * static_cast<size_t>(lib.statecount));
    // The marks come from the data bound now, which may not be what was
    // bound when the play was saved.
    motreadallmarks();
}

void motsettime(int32_t time)
{
    motionclock = time;
}

void motaddtime(int32_t delta)
{
    motionclock += delta;
}

void motsetinterpolation(int on)
{
    lib.interpolate = on;
}

void motsetcrossfade(int on)
{
    lib.crossfade = on;
}

int32_t motaddtable(MotionEntry* table)
{
    lib.table = table;
    lib.entrycount = 0;
    if (!lib.hash)
        return 0;
    fillmembyte(lib.hash, static_cast<uint32_t>(lib.hashsize * 2), 0xFF);
    for (int32_t n = 0; table && table[n].name[0]; ++n) {
        // Walk the probe sequence once at most: a full hash stops the
        // registration instead of probing forever.
        int32_t slot = static_cast<int32_t>(hashname(table[n].name));
        int32_t probes = 0;
        while (lib.hash[slot] != -1 && ++probes < lib.hashsize)
            slot = nextslot(slot);
        if (lib.hash[slot] != -1 || n > INT16_MAX)
            break;
        table[n].index = static_cast<int16_t>(n);
        table[n].id = -1;
        lib.hash[slot] = static_cast<int16_t>(n);
        lib.entrycount = n + 1;
    }
    motrecount();
    return lib.entrycount;
}

namespace {

// Travel owed by wraps is measured on the rows the states hold: made before
// any rows are dropped or built again.
void payowedtravel()
{
    for (int32_t i = 0; i < lib.statecount; ++i)
        if ((lib.states[i].options & MOTOPT_INUSE) && (lib.states[i].basepending & MOTBASE_WRAP))
            motpaytravel(&lib.states[i]);
}

// An entry's rows, once its data is dropped: a table dropped and made again
// elsewhere would otherwise leave them behind for good.
void droprows(MotionEntry* entry)
{
    entry->rows = nullptr;
    lib.rows.erase(entry);
}

}  // namespace

void motdroptable(MotionEntry* table)
{
    payowedtravel();
    for (MotionEntry* e = table; e && e->name[0]; ++e) {
        e->data = nullptr;
        e->flags |= MOTIONENTRY_NOTLOADED;
        droprows(e);
    }
    motreadallmarks();
    motrecount();
}

void motdropall()
{
    payowedtravel();
    for (int32_t n = 0; n < lib.entrycount; ++n) {
        lib.table[n].data = nullptr;
        lib.table[n].flags |= MOTIONENTRY_NOTLOADED;
        droprows(&lib.table[n]);
    }
    motreadallmarks();
    motrecount();
}

void motdroprange(const void* start, const void* end)
{
    const auto from = reinterpret_cast<uintptr_t>(start), to = reinterpret_cast<uintptr_t>(end);
    for (int32_t n = 0; n < lib.entrycount; ++n) {
        const auto p = reinterpret_cast<uintptr_t>(lib.table[n].data);
        if (p >= from && p < to)
            lib.table[n].flags |= MOTIONENTRY_NOTLOADED;
    }
    motrecount();
}

namespace {

// The entry's rows read from its data's key frames, whose frame values are
// stored whole in every frame: the root and heading values playback
// interpolates, with the steps and turns between neighbours worked out once.
void buildrows(MotionEntry* entry)
{
    const MotionData* data = entry->data;
    MotionRows& r = lib.rows[entry];
    r.data = data;
    r.shift = motishalfrate(data) ? 10 : 9;
    r.last = motframecount(data) - 1;
    r.rows.assign(static_cast<size_t>(r.last + 1), MotionRow{});
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(data);
    const uint8_t* frame = bytes + readle16(bytes + MOTION_FIRSTFRAME);
    for (int32_t n = 0; n <= r.last; ++n) {
        const uint8_t* next = n < r.last ? frame + readle16(frame) : frame;
        MotionRow& row = r.rows[static_cast<size_t>(n)];
        for (int i = 0; i < 3; ++i) {
            row.root[i] = motframevalue(frame, MOTIONVALUE_ROOT + i) * 4096;
            row.rootstep[i] = motframevalue(next, MOTIONVALUE_ROOT + i) * 4096 - row.root[i];
        }
        const int32_t h0 = motframevalue(frame, MOTIONVALUE_HEADING);
        const int32_t h1 = motframevalue(next, MOTIONVALUE_HEADING);
        const int32_t forward = (h1 - h0) & 1023, backward = (h0 - h1) & 1023;
        // Back from the next frame's heading: the turn runs from there, the
        // fraction taken the other way (see MotionRow).
        const bool ahead = forward < backward;
        row.heading = ahead ? h0 : h1 + backward;
        row.turn = ahead ? forward : -backward;
        frame = next;
    }
    entry->rows = &r;
}

}  // namespace

int motbindentry(MotionEntry* entry, const void* data, uint32_t size)
{
    if (!entry || !data || !motcheckdata(data, size))
        return 0;
    payowedtravel();
    entry->data = static_cast<const MotionData*>(data);
    buildrows(entry);
    entry->id = 0;
    entry->flags &= static_cast<uint8_t>(~MOTIONENTRY_NOTLOADED);
    motreadallmarks();
    return 1;
}

int32_t motbindbig(const void* archive, uint32_t size)
{
    // The image is file input: its kind and directory are checked against its
    // size before the archive reader walks it, and each entry's data must lie
    // inside the image.
    const auto* b = static_cast<const uint8_t*>(archive);
    if (bigimagefits(archive, size)) {
        const uint32_t count = countbigentries(archive, size);
        for (uint32_t n = 0; n < count; ++n) {
            uint32_t offset = 0, length = 0;
            // Null for an entry past the directory's end or one whose data
            // does not lie inside the image: the others are still bound.
            const char* name = findbigentry(archive, size, nullptr, static_cast<int>(n), &offset, &length);
            if (!name)
                continue;
            MotionEntry* entry = motfind(name);
            if (!entry || motisloaded(entry))
                continue;
            motbindentry(entry, b + offset, length);
        }
    }
    return motrecount();
}

int32_t motmissingpart(const MotionState* s)
{
    return (s->options & MOTOPT_INUSE) && s->motion && (s->motion->flags & MOTIONENTRY_NOTLOADED) ? 1 : 0;
}

void motmissingadjust(int32_t change)
{
    lib.missing += change;
}

void motreadallmarks()
{
    for (int32_t i = 0; i < lib.statecount; ++i)
        if (lib.states[i].options & MOTOPT_INUSE)
            motreadmarks(&lib.states[i]);
}

int32_t motrecount()
{
    int32_t missing = 0;
    for (int32_t i = 0; i < lib.statecount; ++i)
        missing += motmissingpart(&lib.states[i]);
    lib.missing = missing;
    return missing;
}

int32_t motcountmissing()
{
    return lib.missing;
}

MotionEntry* motfind(const char* name)
{
    if (!name || !lib.hash || !lib.table)
        return nullptr;
    int32_t slot = static_cast<int32_t>(hashname(name));
    for (int32_t probes = 0; probes < lib.hashsize; ++probes) {
        const int32_t n = lib.hash[slot];
        if (n < 0)
            return nullptr;
        if (n < lib.entrycount && motnamecmp(lib.table[n].name, name, MOTIONENTRY_NAMESIZE) == 0)
            return &lib.table[n];
        slot = nextslot(slot);
    }
    return nullptr;
}

MotionEntry* motgetentry(int32_t index)
{
    // Replay files name motions by index, and they come from disk.
    if (index < 0 || index >= lib.entrycount)
        return nullptr;
    return &lib.table[index];
}

int32_t motgetlength(const MotionEntry* entry)
{
    return entry ? motdatalength(entry->data) : 0;
}

const MotionData* motacquire(const MotionEntry* entry)
{
    return entry ? entry->data : nullptr;
}

void motrelease(const MotionEntry*)
{
    // Nothing to give back: the data stays where the archive holds it.
}

int motnamecmp(const char* entryname, const char* name, int n)
{
    for (int i = 0; i < n; ++i) {
        const int a = lower(static_cast<unsigned char>(entryname[i]));
        const int b = lower(static_cast<unsigned char>(name[i]));
        if (a != b)
            return a - b;
        if (entryname[i] == 0)
            return 0;
    }
    return 0;
}

MotionState* motgetstate(int32_t index)
{
    if (index < 0 || index >= lib.statecount)
        return nullptr;
    return &lib.states[index];
}

int32_t motgetstatecount()
{
    return lib.statecount;
}

int32_t motgetfreecount()
{
    return lib.freecount;
}
