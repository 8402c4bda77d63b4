// Patches and banks (see banks.h).
#include "lib/sound/banks.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "lib/core/bytes.h"
#include "lib/core/fatal.h"
#include "lib/sound/channels.h"
#include "lib/sound/decoders.h"
#include "lib/sound/driver.h"
#include "lib/sound/mixer.h"
#include "lib/sound/mixer.h"
#include "lib/sound/sndlib.h"

namespace {

// Keeps sound patches in bank slots and makes them ready to play. A patch is a stream of tags:
// readtag splits it into items, RegionReader gathers them into regions, and patchsound refuses a
// patch whose tables, envelope or samples do not fit before the bank functions resolve it.
// Resolving marks the patch, may change its 3D method in place, and adds a record per sample part
// to a list shared by the banks. Slots and that list change together under iSNDlock in the bank
// functions. Removal runs in reverse: channels are stopped, patches unresolved, and only then is
// the slot emptied.
constexpr const char* SOURCE = "cmn\\sbank";
constexpr int REGIONTAGS = REGION_TAGS;

// The header points into memory the caller supplied, and emptying a slot does not free it. Patch
// addresses are held apart from the header, so either can be moved without rewriting the distances
// in the bank's table.
struct Slot {
    uint8_t* header = nullptr;          // null: the slot is empty
    size_t size = 0;
    std::vector<uint8_t*> patches;      // resolved entries, null for empty ones
};
Slot slots[SND_BANKSLOTS];
// One record per resolved sample part, found by the address of the patch or of the part. Adding or
// erasing records can move the others, so a pointer into this list does not outlast the next
// resolve or removal.
std::vector<ResolvedPart> resolved;

// The first empty slot, or -1.
int freeslot()
{
    for (int slot = 0; slot < SND_BANKSLOTS; ++slot)
        if (!slots[slot].header)
            return slot;
    return -1;
}

bool validslot(int slot)
{
    return slot >= 0 && slot < SND_BANKSLOTS && slots[slot].header;
}

int version(const uint8_t* header)
{
    return header[4];
}

// Byte position of the first table entry, which follows a longer header in version 4.
int entrytable(int v)
{
    return v == 4 ? 20 : 12;
}

// Region tag defaults; which of them return to it at every new region.
struct RegionDefaults {
    int32_t value[REGIONTAGS];
    bool perregion[REGIONTAGS];
    RegionDefaults()
    {
        std::fill(value, value + REGIONTAGS, 0);
        std::fill(perregion, perregion + REGIONTAGS, true);
        value[0] = 1;
        value[2] = 127;
        value[4] = 127;
        value[5] = -1;
        value[7] = 60;
        value[8] = -1;
        value[9] = 1;
        value[11] = 1;
        value[12] = 64;
        value[14] = 127;
        value[27] = 15;
        value[28] = 127;
        value[37] = 1;
        // These tags carry over from region to region. If the first region sets tag 27 to 30 and
        // tag 7 to 50, the second starts with 30 still in tag 27 but tag 7 back at 60.
        for (int t : {0, 27, 36, 20, 22, 24, 26})
            perregion[t] = false;
    }
};
const RegionDefaults DEFAULTS;

// The values of these tags are distances to a table, counted from the place where the value itself
// stands in the stream.
bool isoffsettag(int tag)
{
    return tag == 18 || tag == 21 || tag == 23 || tag == 25 || tag == 29 || tag == 32;
}

// Bytes the sample data needs, or -1 for a coding the data cannot be.
int64_t samplebytes(const SampleTags& s)
{
    if (s.count < 0 || (s.channels != 1 && s.channels != 2))
        return -1;
    switch (s.compression) {
    case 0:
        if (s.bits != 8 && s.bits != 16)
            return -1;
        // The product is formed in 64 bits so a large count cannot overflow: 1000 frames of 16-bit
        // stereo need 1000 * 2 * 2 = 4000 bytes.
        return int64_t(s.count) * (s.bits / 8) * s.channels;
    case 7:
        return s.count > 0x7FFFFFF ? -1 : int64_t(adpcmbytes(int(s.count), s.channels));
    default:
        return 0;   // speech reads within what is there; 2 has no decoder
    }
}

// Whether the player and the mixer can play a sample part of this coding:
// they stop the program on any other, so such a patch never gets in.
bool playable(const SampleTags& s)
{
    if ((s.bits != 8 && s.bits != 16) || (s.channels != 1 && s.channels != 2))
        return false;
    switch (s.compression) {
    case SND_PCM:
        break;
    case SND_ADPCM:
    case SND_COMPRESS2:
        if (s.bits != 16)
            return false;
        break;
    case SND_VOXPACK:
    case SND_VOXPACK9:
        if (s.bits != 16 || s.channels != 1)
            return false;
        break;
    default:
        return false;
    }
    // The method narrows the choice further: 1 needs mono, and 3 needs mono PCM, while 0 and 2
    // accept what passed above.
    switch (s.method) {
    case 0:
    case 2:
        return true;
    case 1:
        return s.channels == 1;
    case 3:
        return s.channels == 1 && s.compression == SND_PCM;
    default:
        return false;
    }
}

// The region's curves, envelope and modulation tables lie in [lo, hi).
bool tablesinside(const RegionTags& r, const uint8_t* lo, const uint8_t* hi)
{
    for (int t = 0; t < REGIONTAGS; ++t) {
        // A tag that was not given, or has distance 0, means the region has no such table.
        if (!isoffsettag(t) || !r.where[t] || r.value[t] == 0)
            continue;
        // Three tables take their length from another tag: 8 bytes per segment counted by tag 9
        // for tag 25, and the byte counts in tags 30 and 33 for tags 29 and 32. The rest are 128
        // bytes long.
        const int64_t length = t == 25 ? int64_t(r.value[9]) * 8 : t == 29 ? r.value[30] : t == 32 ? r.value[33] : 128;
        // The position is worked out as a 64-bit number, not as a pointer, so a wild distance is
        // only compared. A value standing at byte 40 with distance 100 gives a 128-byte table from
        // 140 to 268, which needs at least 268 bytes in the range.
        const int64_t from = (r.where[t] - lo) + int64_t(r.value[t]);
        if (from < 0 || from + length > hi - lo)
            return false;
    }
    return true;
}

// The player steps a region's envelope from its start level through its
// segments, levels 0..127; a first segment or a release segment of no length
// is what it reports as a malformed envelope. The tables lie inside already.
bool envelopesound(const RegionTags& r)
{
    if (r.value[28] < 0 || r.value[28] > 127)
        return false;
    if (!r.where[25] || r.value[25] == 0)
        return true;
    // The player reads the first segment of any envelope it is given.
    const int count = r.value[9];
    if (count < 1)
        return false;
    const uint8_t* envelope = r.where[25] + r.value[25];
    // The player keeps the release segment in a signed byte: it releases
    // into the segment that byte names.
    const int release = static_cast<int8_t>(r.value[8]);
    // The release number has wrapped to a signed byte by now: a tag 8 of 257 names segment 1, and
    // 255 becomes -1, which matches no segment.
    for (int i = 0; i < count; ++i) {
        // A segment is 8 bytes, a duration and then a level, both little-endian.
        const int32_t duration = static_cast<int32_t>(readle32(envelope + 8 * i));
        const int32_t level = static_cast<int32_t>(readle32(envelope + 8 * i + 4));
        if (level < 0 || level > 127)
            return false;
        if (duration == 0 && (i == 0 || i == release))
            return false;
    }
    return true;
}

// Checks one patch lying in [lo, hi) whose sample data counts from a base of
// `basesize` bytes; `streamend` receives the end of its tag stream.
bool patchsound(const uint8_t* patch, const uint8_t* lo, const uint8_t* hi, size_t basesize,
                const uint8_t** streamend = nullptr)
{
    // Five bytes cover the identifier, the flags in byte 3 and at least one byte of tags, so the
    // reads on the next lines stay inside.
    if (patch < lo || hi - patch < 5)
        return false;
    if (readle16(patch) != PATCH_ID || patch[2] != 0 || (patch[3] & PATCH_RESOLVED))
        return false;
    // With a size field the tags start at 8, so this also proves that the four size bytes at 4 can
    // be read.
    if (size_t(hi - patch) <= patchtagstart(patch))
        return false;
    // A header size (what a header copy takes) must lie inside too.
    if ((patch[3] & PATCH_HASSIZE) && (readle32(patch + 4) <= 8 || readle32(patch + 4) > size_t(hi - patch)))
        return false;
    // The first pass goes region by region, with defaults and carried-over values applied, because
    // that is the form in which the limits below can be judged.
    RegionReader reader(patch, hi);
    RegionTags r;
    bool anysample = false;
    while (reader.next(&r)) {
        // The channel keeps the envelope's segment count and the modulation
        // periods in bytes: larger ones would read past what was checked.
        for (int t : {9, 30, 33})
            if (r.value[t] < 0 || r.value[t] > 255)
                return false;
        // Every table and the sample data must lie inside.
        if (!tablesinside(r, lo, hi) || !envelopesound(r))
            return false;
        // Only samples in memory (1) or streamed (2) can be played: the
        // mixer meets any other play type with a fatal report, also in a
        // region without a sample part of its own.
        if (r.value[0] != 1 && r.value[0] != 2)
            return false;
        if (!r.sample)
            continue;
        anysample = true;
        const SampleTags s = iSNDsampletags(r.sample, hi);
        // A hardware 3D buffer takes plain samples and needs its slot.
        if (s.method == 2 && (s.compression != 0 || !s.hardwareslot))
            return false;
        if (!playable(s))
            return false;
        // Nor can a coding and play type the mixer has no decoder for.
        const int format = s.bits == 16 ? (s.channels == 1 ? SND_FORMAT_16MONO : SND_FORMAT_16STEREO)
                                        : (s.channels == 1 ? SND_FORMAT_8MONO : SND_FORMAT_8STEREO);
        if (!iSNDmixcanplay(format, s.compression, r.value[0], s.loopend))
            return false;
        // Only play type 1 is measured against the base; a streamed part is let through here and
        // resolvepart clamps its offset instead.
        if (r.value[0] != 2) {
            const int64_t need = samplebytes(s);
            // The offset is checked even when samplebytes gives 0. Offset 500 with 4000 bytes
            // needs 4500, so a base of 4096 is refused.
            if (need < 0 || int64_t(s.offset) + need > int64_t(basesize))
                return false;
        }
    }
    // Resolving needs a sample part, and a stream that ends inside.
    if (reader.broken() || !anysample)
        return false;
    // The resolver visits every sample part of the raw tag stream, not only
    // those a region keeps: refuse any it could meet only with a fatal report.
    const uint8_t* at = patch + patchtagstart(patch);
    TagItem item;
    // This second walk matches the one in resolvechecked. Where a region has two sample marks,
    // RegionReader keeps the later one, yet both would reach resolvepart.
    while (readtag(&at, hi, &item)) {
        if (item.tag == TAG_SAMPLE && item.length < 0) {
            const SampleTags s = iSNDsampletags(at, hi);
            if (s.method == 2 && (s.compression != 0 || !s.hardwareslot))
                return false;
        }
        if (item.tag == TAG_END && item.length < 0)
            break;
    }
    // The end is handed out only for a patch that passed, and SNDbankadd2files uses it to find
    // overlapping streams.
    if (streamend)
        *streamend = reader.position();
    return true;
}

// Records one sample part and returns 8, or 0 when a 3D part got no hardware buffer and will be
// mixed in software. A negative identifier error comes back before anything is recorded for this
// part.
int resolvepart(uint8_t* patch, const uint8_t* part, const uint8_t* end, const uint8_t* base, size_t basesize)
{
    const SampleTags s = iSNDsampletags(part, end);
    // An offset past the base is clamped to its end and leaves no data: offset 600 in a base of
    // 500 bytes gives base + 500 and length 0. The length is also capped to fit an int.
    ResolvedPart r{patch, part, end, base + std::min<size_t>(s.offset, basesize),
                   static_cast<int>(std::min<size_t>(basesize - std::min<size_t>(s.offset, basesize), 0x7FFFFFFF)), 0};
    int result = 8;
    if (s.method == 2) {
        if (s.compression != 0) {
            libfatal(SOURCE, __LINE__, "iSNDplatformresolve - DS 3D BUFFERS MUST NOT BE COMPRESSED.\n");
            return SND_BADID;
        }
        if (!s.hardwareslot) {
            libfatal(SOURCE, __LINE__,
                     "iSNDplatformresolve - 3D METHOD SET TO DIRECTSOUND, BUT NO 3D HARDWARE POINTER PRESENT.\n");
            return SND_BADID;
        }
        const SoundDriverTable& d = iSNDdriver();
        // A driver table without create3dbuf counts as having no buffer to give.
        r.buffer = d.create3dbuf ? d.create3dbuf(s.rate, s.bits, s.channels, s.compression, int(s.count), -1, -1,
                                                 reinterpret_cast<intptr_t>(r.data))
                                 : 0;
        if (r.buffer == 0) {
            result = 0;   // mixed in software
        } else if (s.methodvalue && s.methodlength > 0) {
            // The method value in the patch is rewritten as a big-endian 3, so a later
            // iSNDsampletags call reports method 3: a two-byte value 00 02 becomes 00 03. The
            // patch memory must therefore be writable.
            uint8_t* v = s.methodvalue;
            std::fill(v, v + s.methodlength, 0);
            v[s.methodlength - 1] = 3;
        }
    }
    resolved.push_back(r);
    return result;
}

void forgetparts(const uint8_t* patch)
{
    resolved.erase(std::remove_if(resolved.begin(), resolved.end(),
                                  [patch](const ResolvedPart& r) { return r.patch == patch; }),
                   resolved.end());
}

// Walks the raw tag stream and hands each sample part to resolvepart; the last part's result is
// the one returned. The resolved flag guards against a second pass, which would record the same
// parts twice.
int resolvechecked(uint8_t* patch, const uint8_t* end, const uint8_t* base, size_t basesize)
{
    if (readle16(patch) != PATCH_ID) {
        libfatal(SOURCE, __LINE__, "iSNDresolvetaggedpatch - PATCH ID INCORRECT.\n");
        return SND_BADID;
    }
    if (patch[2] != 0) {
        libfatal(SOURCE, __LINE__, "iSNDresolvetaggedpatch - PATCH NOT FOR THIS PLATFORM.\n");
        return SND_BADID;
    }
    if (patch[3] & PATCH_RESOLVED) {
        libfatal(SOURCE, __LINE__,
                 "iSNDresolvetaggedpatch - PATCH IS ALREADY IN A RESOLVED STATE - DO NOT ADD TWICE WITHOUT REMOVING.\n");
        return SND_NODRIVER;
    }
    // The position after a sample mark is what gets recorded as the part's address, the same one
    // RegionReader stores in its sample field, so the two can be matched later.
    const uint8_t* at = patch + patchtagstart(patch);
    int result = SND_NODRIVER;   // no sample part
    TagItem item;
    while (readtag(&at, end, &item)) {
        if (item.tag == TAG_SAMPLE && item.length < 0) {
            result = resolvepart(patch, at, end, base, basesize);
            if (result < 0)
                break;
        }
        if (item.tag == TAG_END && item.length < 0)
            break;
    }
    // The flag goes on only when the walk succeeded. Otherwise the records of the parts before the
    // failing one are dropped, leaving none for a patch that is not in use.
    if (result >= 0)
        patch[3] |= PATCH_RESOLVED;
    else
        forgetparts(patch);
    return result;
}

// Unresolves one entry and empties it; a number out of range or an empty entry is ignored, so
// callers can sweep a half-filled table.
void clearentry(int slot, int n)
{
    Slot& s = slots[slot];
    if (n < 0 || n >= static_cast<int>(s.patches.size()) || !s.patches[size_t(n)])
        return;
    iSNDunresolvetaggedpatch(s.patches[size_t(n)]);
    s.patches[size_t(n)] = nullptr;
}

// Gives SNDbankremove the one-argument form that the bankrestore hook takes.
int removeall(int)
{
    return SNDbankremove(-1);
}

}  // namespace

bool readtag(const uint8_t** at, const uint8_t* end, TagItem* item)
{
    // Reading goes through a copy, so *at stays where it was when an item is cut short.
    const uint8_t* p = *at;
    if (p >= end)
        return false;
    const int tag = *p++;
    // Tags from here up are bare marks without length or value; length -1 tells them from a tag
    // whose value is empty.
    if (tag >= TAG_IGNORED) {
        *item = TagItem{tag, -1, nullptr, 0};
        *at = p;
        return true;
    }
    if (p >= end)
        return false;
    // One byte gives lengths up to 254, while 0xFF announces a four-byte big-endian length
    // instead.
    uint32_t length = *p++;
    if (length == 0xFF) {
        if (end - p < 4)
            return false;
        length = readbe32(p);
        p += 4;
    }
    // Comparing with the bytes left, not adding to the pointer, keeps a huge length from wrapping
    // past the end.
    if (length > static_cast<uint32_t>(end - p))
        return false;
    int32_t number = 0;
    // Values of one to four bytes are read big-endian and sign-extended: the byte FF is shifted up
    // to FF000000 and back down to -1, while 01 00 gives 256. Other lengths leave the number 0 and
    // are used through the value pointer.
    if (length >= 1 && length <= 4) {
        uint32_t v = 0;
        for (uint32_t i = 0; i < length; ++i)
            v = v << 8 | p[i];
        const int shift = 32 - 8 * static_cast<int>(length);
        number = static_cast<int32_t>(v << shift) >> shift;
    }
    *item = TagItem{tag, static_cast<int>(length), p, number};
    *at = p + length;
    return true;
}

// Tags follow the four-byte head, or the size field after it when the flag says there is one.
size_t patchtagstart(const uint8_t* patch)
{
    return (patch[3] & PATCH_HASSIZE) ? 8 : 4;
}

// The first region starts from the defaults with no tag marked as given. The patch head is read
// here without a check, so the caller must have at least four bytes.
RegionReader::RegionReader(const uint8_t* patch, const uint8_t* streamend)
    : at(patch + patchtagstart(patch)), end(streamend)
{
    std::copy(DEFAULTS.value, DEFAULTS.value + REGIONTAGS, tags.value);
    std::fill(tags.where, tags.where + REGIONTAGS, nullptr);
    tags.sample = nullptr;
}

// Collects tags until a region mark or the end mark, then hands out a copy of what it gathered.
// The end mark also closes a region, so a patch with one next-region mark yields two.
bool RegionReader::next(RegionTags* region)
{
    if (finished)
        return false;
    TagItem item;
    while (readtag(&at, end, &item)) {
        if (item.length >= 0) {
            // After a sample mark the following tags describe the sample and must not overwrite
            // the region's. Values longer than four bytes carry no number and are left out.
            if (!tags.sample && item.tag < REGIONTAGS && item.length <= 4) {
                tags.value[item.tag] = item.number;
                tags.where[item.tag] = item.value;
            }
            continue;
        }
        if (item.tag == TAG_SAMPLE) {
            // This is the address just past the mark, the key that iSNDresolvedpart expects. A
            // later mark in the same region replaces it.
            tags.sample = at;
            continue;
        }
        if (item.tag != TAG_NEXTREGION && item.tag != TAG_END)
            continue;
        *region = tags;
        if (item.tag == TAG_END) {
            finished = true;
        } else {
            // The reset comes after the copy was handed out, and clears the value's address along
            // with its number, so an old table distance is not applied to the next region.
            for (int t = 0; t < REGIONTAGS; ++t)
                if (DEFAULTS.perregion[t]) {
                    tags.value[t] = DEFAULTS.value[t];
                    tags.where[t] = nullptr;
                }
            tags.sample = nullptr;
        }
        return true;
    }
    // The stream ran out, or an item did not fit, before the end mark. The half-read region is not
    // delivered, and broken() lets the caller tell this from a normal finish.
    finished = true;
    brokenstream = true;
    return false;
}

SampleTags iSNDsampletags(const uint8_t* at, const uint8_t* end)
{
    SampleTags s;
    TagItem item;
    // The next bare mark of any kind ends the sample's description, as does an item that does not
    // fit. Fields whose tag is missing keep what SampleTags starts with.
    while (readtag(&at, end, &item) && item.length >= 0) {
        switch (item.tag) {
        case 0x81: s.bits = item.number; break;
        case 0x82: s.channels = item.number; break;
        case 0x83: s.compression = item.number; break;
        case 0x84: s.rate = item.number; break;
        case 0x85: s.count = item.number; break;
        case 0x86: s.loopstart = item.number; break;
        case 0x87: s.loopend = item.number; s.looped = true; break;
        case 0x88: s.offset = static_cast<uint32_t>(item.number); break;
        case 0x91: s.quality = item.number; break;
        case 0x92:
            // Besides the number, the place of the method value is kept, since resolving and
            // unresolving overwrite it in the patch; that is why const is cast away.
            s.method = item.number;
            s.methodvalue = const_cast<uint8_t*>(item.value);
            s.methodlength = item.length;
            break;
        case 0x93: s.hardwareslot = true; break;
        default: break;
        }
    }
    return s;
}

// Takes the address just past a sample mark, and gives null for a part whose patch is not
// resolved.
const ResolvedPart* iSNDresolvedpart(const uint8_t* part)
{
    for (const ResolvedPart& r : resolved)
        if (r.part == part)
            return &r;
    return nullptr;
}

// The end is the limit given at resolving, not the end of the tags: for a patch from a bank image
// it is the end of the whole image, and after SNDpatheadercopy the end of the copy.
const uint8_t* iSNDpatchend(const uint8_t* patch)
{
    for (const ResolvedPart& r : resolved)
        if (r.patch == patch)
            return r.end;
    return nullptr;
}

// Changes nothing in the patch. Its tables must lie in its own bytes, while its sample offsets
// count from the base.
int iSNDcheckpatch(const uint8_t* patch, size_t size, const uint8_t* base, size_t basesize)
{
    return patch && base && patchsound(patch, patch, patch + size, basesize) ? 0 : SND_BADID;
}

// Tests only the size and the patch head, not tables or sample data; iSNDcheckpatch covers those.
int iSNDresolvetaggedpatch(uint8_t* patch, size_t size, const uint8_t* base, size_t basesize)
{
    if (!patch || size < 4)
        return SND_BADARG;
    return resolvechecked(patch, patch + size, base, basesize);
}

int iSNDunresolvetaggedpatch(uint8_t* patch)
{
    if (readle16(patch) != PATCH_ID) {
        libfatal(SOURCE, __LINE__, "iSNDresolvetaggedpatch - PATCH ID INCORRECT.\n");
        return SND_BADID;
    }
    // Buffers are given back while the records still hold their handles, which is why forgetparts
    // comes afterwards.
    for (const ResolvedPart& r : resolved) {
        if (r.patch != patch || !r.buffer)
            continue;
        const SampleTags s = iSNDsampletags(r.part, r.end);
        // Method 3 together with a buffer is the state resolvepart leaves behind. Putting 2 back,
        // 00 03 to 00 02 in a two-byte value, lets a later resolve ask for a hardware buffer
        // again.
        if (s.method == 3 && s.methodvalue && s.methodlength > 0) {
            uint8_t* v = s.methodvalue;
            v[s.methodlength - 1] = 2;
            if (iSNDdriver().removebuf)
                iSNDdriver().removebuf(r.buffer);
        }
    }
    forgetparts(patch);
    // With the flag off, patchsound and resolvechecked accept the patch again.
    patch[3] &= ~PATCH_RESOLVED;
    return 0;
}

int iSNDextracthdrinfo(const uint8_t* patch, size_t size, PatchInfo* info)
{
    if (!patch) {
        libfatal(SOURCE, __LINE__, "iSNDextracthdrinfo - PATCH POINTER WAS NULL.\n");
        return SND_BADARG;
    }
    if (size < 4 || readle16(patch) != PATCH_ID) {
        libfatal(SOURCE, __LINE__, "iSNDextracthdrinfo - PATCH ID INCORRECT.\n");
        return SND_BADID;
    }
    *info = PatchInfo{0, 15, 0, 0, 22050, 0, 0};
    // The walk ends with the first region, so later regions do not affect the result, and tags
    // that are missing keep the values set above.
    const uint8_t* at = patch + patchtagstart(patch);
    TagItem item;
    while (readtag(&at, patch + size, &item)) {
        if (item.length < 0) {
            if (item.tag == TAG_NEXTREGION || item.tag == TAG_END)
                break;
            // The sample mark is stepped over, not treated as an end, because the sample's tags
            // after it fill most of these fields.
            continue;
        }
        switch (item.tag) {
        case 19: info->send = static_cast<uint8_t>(item.number); break;
        case 27: info->chunkspersecond = static_cast<uint8_t>(item.number); break;
        case 0x81: info->bits = static_cast<uint8_t>(item.number); break;
        case 0x82: info->channels = static_cast<uint8_t>(item.number); break;
        case 0x83: info->compression = static_cast<uint8_t>(item.number); break;
        case 0x84: info->rate = static_cast<uint16_t>(item.number); break;
        case 0x85: info->samplecount = static_cast<uint32_t>(item.number); break;
        default: break;
        }
    }
    return 0;
}

// A version 4 header of 20 bytes plus four per entry: 10 patches take 60 bytes. The upper limit is
// what the two-byte count in the header can hold.
int SNDbanksize(int count)
{
    return count < 1 || count > 65535 ? SND_BADARG : 20 + 4 * count;
}

int SNDbankcreate(int count, void* memory)
{
    if (!iSNDstate().initialised)
        return SND_NOTINITIALISED;
    if (count < 1 || count > 65535) {
        libfatal(SOURCE, __LINE__, "SNDbankcreate - numpatches OF %i OUT OF RANGE.\n", count);
        return SND_BADARG;
    }
    if (!memory) {
        libfatal(SOURCE, __LINE__, "SNDbankcreate - pbankmem WAS NULL.\n");
        return SND_BADARG;
    }
    iSNDlock();
    const int slot = freeslot();
    if (slot < 0) {
        iSNDunlock();
        return SND_NOCHANNEL;
    }
    // The slot keeps this pointer, so the memory must hold SNDbanksize(count) bytes and stay in
    // place until the bank is removed or its header copied elsewhere.
    uint8_t* h = static_cast<uint8_t*>(memory);
    std::memcpy(h, "BNKl", 4);
    h[4] = 4;
    h[5] = 0;
    writele16(h + 6, static_cast<uint32_t>(count));
    writele32(h + 8, static_cast<uint32_t>(SNDbanksize(count)));
    writele32(h + 12, 0);
    writele32(h + 16, 0);
    // A distance of 0 marks an empty entry. Patches added later are noted in the slot's own list,
    // and this table stays zero.
    std::memset(h + 20, 0, size_t(count) * 4);
    slots[slot].header = h;
    slots[slot].size = size_t(SNDbanksize(count));
    slots[slot].patches.assign(size_t(count), nullptr);
    iSNDstate().bankrestore = removeall;
    iSNDunlock();
    return slot;
}

// Works in two stages: the whole image is checked without touching shared state, then its patches
// are resolved under the lock. A refused image is thus left unchanged by the checks, and the slot
// number is written only on success.
int SNDbankadd2files(int* slotout, void* image, size_t size)
{
    if (!iSNDstate().initialised)
        return SND_NOTINITIALISED;
    uint8_t* h = static_cast<uint8_t*>(image);
    // Bank images come from files that a user may have replaced or damaged:
    // one that is not a bank of a version we read is refused like any other
    // damaged image, and the caller goes on without it.
    if (!h || size < 12 || std::memcmp(h, "BNKl", 4) != 0 || (version(h) != 4 && version(h) != 2))
        return SND_BADID;
    // Every entry and every patch is checked before anything is resolved.
    const int count = static_cast<int>(readle16(h + 6));
    const size_t table = size_t(entrytable(version(h)));
    // The header and the full entry table must fit before an entry is read.
    if (size < table + 4 * size_t(count) || count == 0)
        return SND_BADID;
    std::vector<uint8_t*> patches(size_t(count), nullptr);
    std::vector<std::pair<const uint8_t*, const uint8_t*>> extents;
    for (int i = 0; i < count; ++i) {
        const size_t entry = table + 4 * size_t(i);
        const int32_t distance = static_cast<int32_t>(readle32(h + entry));
        if (distance == 0)
            continue;
        // The distance is signed and counts from the entry itself: entry 0 of a version 4 bank
        // stands at byte 20, so a distance of 100 puts its patch at 120.
        const int64_t at = int64_t(entry) + distance;
        if (at < 0 || at > int64_t(size))
            return SND_BADID;
        uint8_t* patch = h + at;
        const uint8_t* end = nullptr;
        // The whole image is the allowed range and also the sample base, so patches may share
        // tables and sample data. A patch starting right at the end passes the test above but is
        // refused here.
        if (!patchsound(patch, h, h + size, size, &end))
            return SND_BADID;
        patches[size_t(i)] = patch;
        extents.emplace_back(patch, end);
    }
    // Resolving writes into a patch (its flags, its 3D method): patches whose
    // tag streams overlap, or one patch under two entries, would change one
    // another after they were checked.
    std::sort(extents.begin(), extents.end());
    const uint8_t* reach = nullptr;
    // In order of start, a patch that begins before the furthest end so far overlaps an earlier
    // one. Streams 20 to 80 and 60 to 120 clash because 60 is below 80; a start at exactly 80 is
    // fine.
    for (const auto& [start, end] : extents) {
        if (reach && start < reach)
            return SND_BADID;
        reach = std::max(reach, end);
    }

    iSNDlock();
    const int slot = freeslot();
    if (slot < 0) {
        iSNDunlock();
        return SND_NOCHANNEL;
    }
    Slot& s = slots[slot];
    s.header = h;
    s.size = size;
    s.patches.assign(size_t(count), nullptr);
    // Stays 7 only if no entry resolved with a different result; a single other one makes it 8.
    int result = 7;
    for (int i = 0; i < count; ++i) {
        uint8_t* patch = patches[size_t(i)];
        if (!patch)
            continue;
        const int r = resolvechecked(patch, h + size, h, size);
        if (r < 0) {
            // Entries before the failing one are unresolved before the slot is emptied, since its
            // list is the way to reach them. The failing patch has already dropped its own records
            // in resolvechecked.
            for (int j = 0; j < i; ++j)
                clearentry(slot, j);
            s = Slot{};
            iSNDunlock();
            return r;
        }
        s.patches[size_t(i)] = patch;
        if (r != 7)
            result = 8;
    }
    *slotout = slot;
    iSNDstate().bankrestore = removeall;
    iSNDunlock();
    return result;
}

int SNDbankadd(int* slot, void* image, size_t size)
{
    return SNDbankadd2files(slot, image, size);
}

int SNDbankaddpat2files(int slot, int* entryout, void* patchmemory, size_t size, const void* basememory,
                        size_t basesize)
{
    if (!iSNDstate().initialised)
        return SND_NOTINITIALISED;
    uint8_t* patch = static_cast<uint8_t*>(patchmemory);
    const uint8_t* base = static_cast<const uint8_t*>(basememory);
    if (!validslot(slot) || !patch || !base)
        return SND_BADARG;
    Slot& s = slots[slot];
    if (version(s.header) != 4 && version(s.header) != 2) {
        libfatal(SOURCE, __LINE__, "SNDbankaddpat2files - BANK VERSION %i UNSUPPORTED.\n", version(s.header));
        return SND_BADVERSION;
    }
    // The patch must keep its tables within its own memory, while its samples are measured against
    // the separate base. A refusal sets the entry to -1.
    if (!patchsound(patch, patch, patch + size, basesize)) {
        *entryout = -1;
        return SND_BADID;
    }
    iSNDlock();
    // The place is found before resolving, so a full bank leaves the patch unmarked.
    const auto free = std::find(s.patches.begin(), s.patches.end(), nullptr);
    if (free == s.patches.end()) {
        iSNDunlock();
        return SND_NOCHANNEL;
    }
    const int result = resolvechecked(patch, patch + size, base, basesize);
    if (result < 0) {
        *entryout = -1;
    } else {
        *free = patch;
        *entryout = static_cast<int>(free - s.patches.begin());
    }
    iSNDunlock();
    return result;
}

int SNDbankaddpat(int slot, int* entry, void* patch, size_t size)
{
    // The patch serves as its own base, so its sample offsets count from its first byte.
    return SNDbankaddpat2files(slot, entry, patch, size, patch, size);
}

void iSNDbankremovepat(int slot, int n)
{
    // Channels playing this patch are stopped first, because clearing the entry drops the records
    // and buffers of its sample parts.
    for (int c = 0; c < SND_CHANNELS; ++c) {
        const SoundChannel& ch = iSNDstate().channels[c];
        if (ch.state != 0 && ch.bank == slot && ch.patch == n)
            SNDstop(ch.handle);
    }
    if (validslot(slot))
        clearentry(slot, n);
}

int SNDbankremove(int slot, int)
{
    if (!iSNDstate().initialised)
        return SND_NOTINITIALISED;
    // Slot -1 goes through the slots one at a time. Empty ones answer with an error that is
    // ignored, so the sweep returns 0 even when no bank was loaded.
    if (slot == -1) {
        for (int i = 0; i < SND_BANKSLOTS; ++i)
            SNDbankremove(i);
        return 0;
    }
    if (!validslot(slot))
        return SND_BADARG;
    iSNDlock();
    for (int c = 0; c < SND_CHANNELS; ++c) {
        const SoundChannel& ch = iSNDstate().channels[c];
        if (ch.state != 0 && ch.bank == slot)
            SNDstop(ch.handle);
    }
    // Patches are unresolved while the slot still lists them; emptying it first would leave their
    // flags and records behind.
    for (int n = 0; n < static_cast<int>(slots[slot].patches.size()); ++n)
        clearentry(slot, n);
    slots[slot] = Slot{};
    iSNDunlock();
    return 0;
}

int SNDbankheadersize(int slot)
{
    if (!iSNDstate().initialised)
        return SND_NOTINITIALISED;
    if (!validslot(slot)) {
        libfatal(SOURCE, __LINE__, "SNDbankheadersize - INVALID BANK HANDLE PASSED IN.\n");
        return SND_BADARG;
    }
    const uint8_t* h = slots[slot].header;
    // The size is read from the header field, where SNDbankcreate puts 60 for a bank of 10
    // patches.
    return std::memcmp(h, "BNKl", 4) == 0 ? static_cast<int>(readle32(h + 8)) : SND_BADID;
}

int SNDpatheadersize(int slot, int n)
{
    if (!iSNDstate().initialised)
        return SND_NOTINITIALISED;
    if (!validslot(slot)) {
        libfatal(SOURCE, __LINE__, "SNDpatheadersize - INVALID BANK HANDLE PASSED IN.\n");
        return SND_BADARG;
    }
    const Slot& s = slots[slot];
    if (version(s.header) != 4 && version(s.header) != 2) {
        libfatal(SOURCE, __LINE__, "SNDpatheadersize - BANK VERSION %i UNSUPPORTED.\n", version(s.header));
        return SND_BADVERSION;
    }
    if (n < 0 || n >= static_cast<int>(s.patches.size())) {
        libfatal(SOURCE, __LINE__, "SNDpatheadersize - INVALID PATNUM PASSED IN, PATNUM: %i, NUMPATCHES: %i.\n", n,
                 static_cast<int>(s.patches.size()));
        return SND_BADARG;
    }
    const uint8_t* patch = s.patches[size_t(n)];
    if (!patch || readle16(patch) != PATCH_ID)
        return SND_BADID;
    // Without the size field nothing says where the patch header ends, so such a patch can be
    // played but not copied out. Where there is one, patchsound has already held it to more than 8
    // bytes and to the memory given.
    if (!(patch[3] & PATCH_HASSIZE)) {
        libfatal(SOURCE, __LINE__,
                 "SNDpatheadersize - PATCH HAS NO HEADER SIZE FIELD. PLEASE REGENERATE WITH LATEST TOOL.\n");
        return SND_BADID;
    }
    return static_cast<int>(readle32(patch + 4));
}

int SNDbankheadercopy(void* memory, int slot)
{
    if (!iSNDstate().initialised)
        return SND_NOTINITIALISED;
    if (!memory) {
        libfatal(SOURCE, __LINE__, "SNDbankheadercopy - USER MEMORY WAS NULL.\n");
        return SND_BADARG;
    }
    const int size = SNDbankheadersize(slot);
    if (size < 0)
        return size;
    // The entries are kept beside the header, so the copy needs no fixing.
    iSNDlock();
    std::memmove(memory, slots[slot].header, size_t(size));
    // Only the header moves. Patches still point into the old memory, which must stay until each
    // has been moved by SNDpatheadercopy or removed.
    slots[slot].header = static_cast<uint8_t*>(memory);
    iSNDunlock();
    return 0;
}

int SNDpatheadercopy(void* memory, int slot, int n)
{
    if (!iSNDstate().initialised)
        return SND_NOTINITIALISED;
    if (!memory) {
        libfatal(SOURCE, __LINE__, "SNDpatheadercopy - USER MEMORY WAS NULL.\n");
        return SND_BADARG;
    }
    const int size = SNDpatheadersize(slot, n);
    if (size < 0)
        return size;
    uint8_t* old = slots[slot].patches[size_t(n)];
    uint8_t* copy = static_cast<uint8_t*>(memory);
    // The copy must carry its tables with it: the offsets count from where
    // each value stands.
    RegionReader reader(old, old + size);
    RegionTags r;
    // A table beyond the header size would be left behind by the copy, so the call fails here,
    // before anything has changed.
    while (reader.next(&r))
        if (!tablesinside(r, old, old + size))
            return SND_BADID;
    if (reader.broken())
        return SND_BADID;
    iSNDlock();
    std::memmove(copy, old, size_t(size));
    // The records are keyed by address and must follow the move, or lookups and later removal
    // would miss them: a part 40 bytes into the old patch is now 40 bytes into the copy. The data
    // pointer is left alone, so the samples are still read from the original base memory.
    for (ResolvedPart& part : resolved)
        if (part.patch == old) {
            part.part = copy + (part.part - old);
            part.patch = copy;
            part.end = copy + size;
        }
    slots[slot].patches[size_t(n)] = copy;
    iSNDunlock();
    return 0;
}

bool iSNDbankloaded(int slot)
{
    return validslot(slot);
}

// Null stands both for a bad slot or number and for an empty entry.
const uint8_t* iSNDbankpatch(int slot, int n)
{
    if (!validslot(slot) || n < 0 || n >= static_cast<int>(slots[slot].patches.size()))
        return nullptr;
    return slots[slot].patches[size_t(n)];
}

void iSNDclearchunk(uint8_t* buffer, int frames, int c, int room)
{
    const PlatformVoice& v = iSNDvoice(c);
    // A negative frame count becomes 0 before it turns unsigned, where it would be enormous.
    const size_t n = static_cast<size_t>(std::max(frames, 0));
    const size_t stereo = v.channels == 2 ? 2 : 1;
    size_t bytes = 0;
    switch (v.compression) {
    case 0:
        bytes = n * stereo * (v.bits == 16 ? 2 : 1);
        break;
    case 2:
        // An 8-byte head, then half a byte per sample, rounded up for mono: 5 mono frames take 8 +
        // 3 = 11 bytes, and 5 stereo frames take 8 + 5 = 13.
        bytes = 8 + (stereo == 2 ? n : (n + 1) / 2);
        break;
    case 7:
        // Blocks of 28 frames take 15 bytes per channel, and a part block counts as a whole one:
        // 30 mono frames need two blocks, 8 + 30 = 38 bytes.
        bytes = 8 + (n + 27) / 28 * 15 * stereo;
        break;
    case 8:
    case 9:
        // For these two codings the buffer is left as it is.
        return;
    default:
        libfatal(SOURCE, __LINE__, "iSNDclearchunk - UNSUPPORTED COMPRESSION TYPE.\n");
        return;
    }
    // The frame count comes from the file: never clear past the chunk.
    std::memset(buffer, 0, std::min(bytes, static_cast<size_t>(std::max(room, 0))));
}
