// Patches and banks.
//
// A patch is one playable sound: a tag stream of one or more regions (key and
// velocity ranges, volume, pan, pitch, envelope, modulation), each followed by
// a sample part that describes its sample data. Banks gather patches; a bank
// image is registered in one of ten slots.
//
// Images come from files: every call that takes one is given its size and
// checks every entry, length, offset tag and sample against it before
// anything is resolved. The image's bytes keep their offsets; what resolving
// binds (patch addresses, sample data, hardware buffers) is kept beside it.
// A damaged image (not a bank, a version we do not read, anything reaching
// outside itself, a patch the player or the mixer would stop at) is refused
// with -7 and no report: the caller goes on without it.
#pragma once
#include <cstddef>
#include <cstdint>

constexpr int SND_BANKSLOTS = 10;
constexpr uint16_t PATCH_ID = 0x5450;   // "PT"
constexpr int PATCH_RESOLVED = 1;       // flag bits
constexpr int PATCH_HASSIZE = 2;

// Tag-stream markers.
constexpr int TAG_IGNORED = 0xFC;
constexpr int TAG_SAMPLE = 0xFD;
constexpr int TAG_NEXTREGION = 0xFE;
constexpr int TAG_END = 0xFF;

// The decoded summary of a patch's sample format (from its first region).
struct PatchInfo {
    uint8_t send;             // tag 19
    uint8_t chunkspersecond;  // tag 27
    uint8_t bits;             // 0x81
    uint8_t compression;      // 0x83
    uint16_t rate;            // 0x84
    uint8_t channels;         // 0x82
    uint32_t samplecount;     // 0x85
};

// One item of a tag stream: a marker, or a tag with its value.
struct TagItem {
    int tag;
    int length;                // of the value; -1 for a marker
    const uint8_t* value;      // big-endian; 1..3 bytes sign-extended
    int32_t number;
};
// Reads the next item within [*at, end): false at the end of the data or on
// an item that does not fit (then nothing is read).
bool readtag(const uint8_t** at, const uint8_t* end, TagItem* item);
// Where a patch's tag stream starts (4, or 8 with the header-size flag).
size_t patchtagstart(const uint8_t* patch);

constexpr int REGION_TAGS = 38;
// One region's tags: defaults where the region has none (the per-region ones
// return to their defaults at every region, the others keep the last value);
// where each value stands (for offset tags), and where its sample part starts.
struct RegionTags {
    int32_t value[REGION_TAGS];
    const uint8_t* where[REGION_TAGS];
    const uint8_t* sample;   // just after 0xFD; null without a sample part
};
// Walks a patch's regions within [patch, end).
class RegionReader {
public:
    RegionReader(const uint8_t* patch, const uint8_t* end);
    // The next region; false at the end of the patch or on a stream that does
    // not end with 0xFF inside the data (then broken() is true).
    bool next(RegionTags* region);
    bool broken() const { return brokenstream; }
    const uint8_t* position() const { return at; }   // after the last item read

private:
    const uint8_t* at;
    const uint8_t* end;
    RegionTags tags;
    bool finished = false;
    bool brokenstream = false;
};

// A sample part's tags with their defaults when played.
struct SampleTags {
    int bits = 16, channels = 1, compression = 0, rate = 22050;
    int32_t count = 0;
    int32_t loopstart = -1, loopend = -1;
    bool looped = false;               // tag 0x87 present
    uint32_t offset = 0;               // of the data from the resolve base
    int quality = 0;
    int method = 0;
    uint8_t* methodvalue = nullptr;    // where the method stands, to mark a 3D buffer made
    int methodlength = 0;
    bool hardwareslot = false;         // tag 0x93 present
};
SampleTags iSNDsampletags(const uint8_t* part, const uint8_t* end);

// What resolving bound to one sample part.
struct ResolvedPart {
    const uint8_t* patch;
    const uint8_t* part;      // the sample part's first tag
    const uint8_t* end;       // of the data the patch lies in
    const uint8_t* data;      // base + tag 0x88
    int bytes;                // what the image holds from there
    intptr_t buffer;          // hardware 3D buffer, 0 for none
};
// The binding of a resolved sample part, or null.
const ResolvedPart* iSNDresolvedpart(const uint8_t* part);

int SNDbanksize(int count);
int SNDbankcreate(int count, void* memory);
int SNDbankadd(int* slot, void* image, size_t size);
int SNDbankadd2files(int* slot, void* image, size_t size);
int SNDbankaddpat(int slot, int* entry, void* patch, size_t size);
int SNDbankaddpat2files(int slot, int* entry, void* patch, size_t size, const void* base, size_t basesize);
int SNDbankremove(int slot, int ignored = 0);
void iSNDbankremovepat(int slot, int patch);
int SNDbankheadersize(int slot);
int SNDpatheadersize(int slot, int patch);
// Move a bank's header, or one patch's header (its tag stream and tables),
// into caller memory; the bank then uses the copy. 0 or a negative status.
int SNDbankheadercopy(void* memory, int slot);
int SNDpatheadercopy(void* memory, int slot, int patch);

// True when the slot holds a bank.
bool iSNDbankloaded(int slot);
// The patch of a bank slot's entry, or null.
const uint8_t* iSNDbankpatch(int slot, int patch);
// The end of the checked data a resolved patch lies in, or null.
const uint8_t* iSNDpatchend(const uint8_t* patch);

// Resolves a patch whose size is known to be checked (the streamer's header
// patch): 8, 0 (a 3D buffer could not be made), or a negative status.
int iSNDresolvetaggedpatch(uint8_t* patch, size_t size, const uint8_t* base, size_t basesize);
int iSNDunresolvetaggedpatch(uint8_t* patch);
// The patch's first region: its send, chunks per second and sample format.
int iSNDextracthdrinfo(const uint8_t* patch, size_t size, PatchInfo* info);
// Checks a patch of `size` bytes whose sample offsets count from `base`
// (`basesize` bytes): 0, or -7 with nothing changed.
int iSNDcheckpatch(const uint8_t* patch, size_t size, const uint8_t* base, size_t basesize);
// Fills a streamed chunk's data with silence in the channel's coding, at
// most `room` bytes.
void iSNDclearchunk(uint8_t* buffer, int frames, int channel, int room);
