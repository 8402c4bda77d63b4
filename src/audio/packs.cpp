// The sound-pack registry: pack files of many small patches, all played from
// one shared bank, grouped so that a group can be faded or stopped at once.
#include "audio/audio.h"

#include <vector>

#include "lib/core/bytes.h"
#include "lib/core/memory.h"
#include "lib/io/bigfile.h"
#include "lib/sound/sndlib.h"
#include "lib/sound/banks.h"
#include "lib/sound/channels.h"
#include "lib/sound/play.h"
#include "shell/loader.h"

namespace {

// Each group is a singly linked list of packs in order of registration. The bank's slot and block
// have meaning only while active is set.
struct PackRegistry {
    bool active = false;
    SoundPack* groups[AUDPACK_GROUPS] = {};
    void* bankblock = nullptr;   // "SNDBANK"
    int bankslot = 0;
};
PackRegistry reg;

bool validgroup(int group)
{
    return group >= 0 && group < AUDPACK_GROUPS;
}

void unlinkpack(SoundPack* pack)
{
    if (!validgroup(pack->group))
        return;
    // Walking the links themselves, not the packs, lets the head and a later pack be removed in
    // the same way. A pack that is not in the list leaves it unchanged.
    for (SoundPack** at = &reg.groups[pack->group]; *at; at = &(*at)->next)
        if (*at == pack) {
            *at = pack->next;
            break;
        }
    pack->next = nullptr;
}

// Adding at the tail keeps older packs first, so audfindpack returns the earliest of several packs
// with the same id.
void appendtogroup(SoundPack* pack)
{
    pack->next = nullptr;
    SoundPack** tail = &reg.groups[pack->group];
    while (*tail)
        tail = &(*tail)->next;
    *tail = pack;
}

// Checks the image and makes its entry records; false when it is no pack.
bool readpack(SoundPack* pack)
{
    // The size is checked before the group is read from the header, and the subtraction further
    // down relies on it too.
    if (pack->size < SOUNDPACK_HEADERSIZE)
        return false;
    pack->group = static_cast<int32_t>(readle32(pack->image + SOUNDPACK_GROUPOFFSET));
    // The group comes from the file and indexes the groups array, so a number out of range rejects
    // the whole pack.
    if (!validgroup(pack->group))
        return false;
    bool isarchive = false;
    const std::vector<PackEntrySpan> spans =
        audpackentries(pack->image + SOUNDPACK_HEADERSIZE, pack->size - SOUNDPACK_HEADERSIZE, &isarchive);
    if (!isarchive)
        return false;
    // An archive without usable entries still makes a valid pack, with no records.
    pack->entries = spans.empty() ? nullptr : new SoundPackEntry[spans.size()];
    pack->entrycount = static_cast<uint32_t>(spans.size());
    for (size_t i = 0; i < spans.size(); i++) {
        SoundPackEntry& e = pack->entries[i];
        e.handles[0] = e.handles[1] = -1;
        e.bankindex = -1;
        e.phrasekind = readle16(spans[i].header + SOUNDPACKENTRY_KINDOFFSET);
        // The patch is not copied but points into the image, which must therefore stay in memory
        // as long as the pack is registered.
        e.patch = spans[i].payload;
        e.patchsize = spans[i].payloadsize;
    }
    return true;
}

// Sounds that have already ended are only forgotten. Both handles are -1 afterwards, so a second
// call does nothing.
void stophandles(SoundPackEntry& e)
{
    for (int32_t& h : e.handles) {
        if (h != -1 && SNDchandone(h) == 0)
            SNDstop(h);
        h = -1;
    }
}

}

// Splits each archive entry into a header of headersize bytes and the payload after it. The spans
// point into the archive and own nothing.
std::vector<PackEntrySpan> audarchiveentries(uint8_t* archive, uint32_t size, uint32_t headersize, bool* isarchive)
{
    std::vector<PackEntrySpan> spans;
    // An archive that fits but has no usable entries still reports true, which lets callers tell
    // an empty archive from data that is none. The isarchive pointer may be null.
    const bool ok = archive && bigimagefits(archive, size);
    if (isarchive)
        *isarchive = ok;
    if (!ok)
        return spans;
    // The header's count is only believed as far as the directory could
    // hold that many entries (each takes at least 7 bytes).
    uint32_t count = countbigentries(archive, size);
    if (count > size / 7)
        count = size / 7;
    for (uint32_t i = 0; i < count; i++) {
        uint32_t offset = 0, bytes = 0;
        // An entry whose data is cut or too short for its header ends the
        // entries there: the ones before it still count.
        if (!findbigentry(archive, size, nullptr, static_cast<int>(i), &offset, &bytes) || bytes < headersize)
            break;
        spans.push_back({archive + offset, archive + offset + headersize, bytes - headersize});
    }
    return spans;
}

std::vector<PackEntrySpan> audpackentries(uint8_t* archive, uint32_t size, bool* isarchive)
{
    return audarchiveentries(archive, size, SOUNDPACKENTRY_HEADERSIZE, isarchive);
}

void audinitpackbank()
{
    if (!audisenabled() || reg.active)
        return;
    // A size of zero or less reserves nothing, and the registry then stays inactive.
    const int bytes = SNDbanksize(AUDPACK_BANKENTRIES);
    void* block = bytes > 0 ? reservememadr("SNDBANK", bytes, static_cast<uint32_t>(audgetmemclass())) : nullptr;
    if (!block)
        return;
    const int slot = SNDbankcreate(AUDPACK_BANKENTRIES, block);
    // If the bank cannot be created, its block is given back here. The registry turns active only
    // when it has both.
    if (slot < 0) {
        freememadr(block);
        return;
    }
    reg.active = true;
    reg.bankblock = block;
    reg.bankslot = slot;
    for (SoundPack*& g : reg.groups)
        g = nullptr;
}

void audshutpackbank()
{
    if (!reg.active)
        return;
    // The groups must go while active is still set, because audunregisterentry takes patches out
    // of the bank only then. The bank's own memory is freed last.
    for (int g = 0; g < AUDPACK_GROUPS; g++)
        audfreegroup(g);
    reg.active = false;
    SNDbankremove(reg.bankslot);
    freememadr(reg.bankblock);
    reg.bankblock = nullptr;
    reg.bankslot = 0;
}

// The pack's group is read from the image, not passed in. On failure the image remains the
// caller's to free; on success audfreepack frees it along with the pack.
SoundPack* audregisterpack(int id, void* image, uint32_t size)
{
    if (!audisenabled() || !reg.active || !image)
        return nullptr;
    SoundPack* pack = new SoundPack{};
    pack->id = id;
    pack->image = static_cast<uint8_t*>(image);
    pack->borrowed = false;
    // A size of 0 means the whole memory block that holds the image.
    pack->size = size ? size : getmemsize(image);
    if (!readpack(pack)) {
        delete[] pack->entries;
        delete pack;
        return nullptr;
    }
    appendtogroup(pack);
    // A patch the bank refuses (bad data, or all 512 entries in use) stays
    // out; the rest of the pack is not affected.
    for (uint32_t i = 0; i < pack->entrycount; i++)
        audregisterentry(&pack->entries[i]);
    return pack;
}

// Wraps a single patch lying inside a caller's buffer as a pack of one entry. The patch must not
// start before the image, since the size is taken from their distance.
SoundPack* audregisterpatch(int id, int group, uint8_t* image, uint8_t* patch, uint32_t patchsize)
{
    if (!audisenabled() || !reg.active || !validgroup(group) || !image || !patch)
        return nullptr;
    SoundPack* pack = new SoundPack{};
    pack->id = id;
    pack->group = group;
    pack->image = image;
    // Marks the buffer as the caller's, so audfreepack removes the pack but leaves the memory
    // alone.
    pack->borrowed = true;
    // Counts from the start of the image to the end of the patch: a patch of 1000 bytes at offset
    // 68 gives 1068.
    pack->size = static_cast<uint32_t>(patch - image) + patchsize;
    pack->entrycount = 1;
    pack->entries = new SoundPackEntry[1];
    SoundPackEntry& e = pack->entries[0];
    e.handles[0] = e.handles[1] = -1;
    e.phrasekind = 0;
    e.patch = patch;
    e.patchsize = patchsize;
    // The pack is returned even if the bank refuses the patch. Its bankindex is then -1 and
    // audplayentry turns it down.
    audregisterentry(&e);
    appendtogroup(pack);
    return pack;
}

int audregisterentry(SoundPackEntry* entry)
{
    if (!entry)
        return 0;
    // Cleared first, so that each failure below leaves the entry marked as not in the bank. An
    // entry that is already registered must be unregistered beforehand, or the index needed to
    // remove it is lost.
    entry->bankindex = -1;
    if (!audisenabled() || !reg.active || !entry->patch)
        return 0;
    int index = -1;
    if (SNDbankaddpat(reg.bankslot, &index, entry->patch, entry->patchsize) < 0)
        return 0;
    entry->bankindex = index;
    return 1;
}

void audunregisterentry(SoundPackEntry* entry)
{
    if (!entry)
        return;
    if (entry->bankindex >= 0 && reg.active)
        iSNDbankremovepat(reg.bankslot, entry->bankindex);
    entry->bankindex = -1;
    // The handles are forgotten here without a call to SNDstop. To stop a group's recorded sounds,
    // call audstopgroup before unloading it.
    entry->handles[0] = entry->handles[1] = -1;
}

SoundPack* audloadpack(int id, const char* name, int memclass)
{
    if (!audisenabled() || !reg.active || !name)
        return nullptr;
    // Only the class bits of memclass are passed on.
    void* image = loadgamefile(name, static_cast<uint32_t>(memclass) & MEM_CLASSMASK);
    if (!image)
        return nullptr;
    SoundPack* pack = audregisterpack(id, image);
    if (!pack) {
        audreportdamaged(name);
        // audregisterpack did not take over the image, so it is freed here.
        freememadr(image);
    }
    return pack;
}

void audunloadpack(SoundPack* pack)
{
    if (!pack)
        return;
    // Patches leave the bank before the records holding their indexes are deleted. The image is
    // not touched, so a caller that wants it freed uses audfreepack.
    for (uint32_t i = 0; i < pack->entrycount; i++)
        audunregisterentry(&pack->entries[i]);
    delete[] pack->entries;
    unlinkpack(pack);
    delete pack;
}

void audfreepack(SoundPack* pack)
{
    if (!pack)
        return;
    // Read before audunloadpack deletes the pack, and freed only after its patches have left the
    // bank.
    uint8_t* image = pack->borrowed ? nullptr : pack->image;
    audunloadpack(pack);
    if (image)
        freememadr(image);
}

void audunloadgroup(int group)
{
    if (!validgroup(group))
        return;
    // Unloading takes the pack out of the group; its image stays the
    // caller's.
    while (SoundPack* pack = reg.groups[group])
        audunloadpack(pack);
}

void audfreegroup(int group)
{
    if (!validgroup(group))
        return;
    // Takes the head again on each pass, because audfreepack unlinks and deletes it; following
    // next would read a deleted pack.
    while (SoundPack* pack = reg.groups[group])
        audfreepack(pack);
}

SoundPack* audfindpack(int group, int id)
{
    if (!validgroup(group))
        return nullptr;
    for (SoundPack* p = reg.groups[group]; p; p = p->next)
        if (p->id == id)
            return p;
    return nullptr;
}

SoundPackEntry* audfindentry(int group, int id, int index)
{
    SoundPack* pack = audfindpack(group, id);
    // A negative index is refused before the cast, which would turn it into a huge unsigned
    // number.
    if (!pack || index < 0 || static_cast<uint32_t>(index) >= pack->entrycount)
        return nullptr;
    return &pack->entries[index];
}

int audgetpackbank()
{
    return reg.active ? reg.bankslot : 0;
}

// Returns the handle without recording it in the entry. Whoever plays the sound must store it in
// handles if audfadegroup and audstopgroup are to reach it.
int audplayentry(SoundPackEntry* entry, int volume, int pan)
{
    if (!audisenabled() || !reg.active || !entry || entry->bankindex < 0)
        return SND_BADARG;
    PlayDef d;
    SNDplaysetdef(&d);
    d.bank = static_cast<uint8_t>(reg.bankslot);
    d.patch = entry->bankindex;
    d.volume = static_cast<int8_t>(volume < 0 ? 0 : volume > 127 ? 127 : volume);
    d.pan = static_cast<int8_t>(pan < 0 ? 0 : pan > 127 ? 127 : pan);
    return SNDplay(&d);
}

// Touches only sounds still playing and keeps their handles, so the group can be faded again or
// stopped later.
void audfadegroup(int group, int target)
{
    if (!audisenabled() || !validgroup(group))
        return;
    for (SoundPack* p = reg.groups[group]; p; p = p->next)
        for (uint32_t i = 0; i < p->entrycount; i++)
            for (int32_t h : p->entries[i].handles)
                if (h != -1 && SNDchandone(h) == 0)
                    SNDautovol(h, 16, target);
}

// The packs stay registered and can be played again; only the sounds recorded in their handles
// end.
void audstopgroup(int group)
{
    if (!audisenabled() || !validgroup(group))
        return;
    for (SoundPack* p = reg.groups[group]; p; p = p->next)
        for (uint32_t i = 0; i < p->entrycount; i++)
            stophandles(p->entries[i]);
}
