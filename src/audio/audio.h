// The game's audio on top of the sound library: starting and stopping it in
// a fixed order, its own memory class, the six volume channels the options
// drive, and the sound-pack registry (many small patches played from one
// shared bank). Everything runs on the main thread. Every entry point does
// nothing, or answers 0 or null, while audio is off.
#pragma once
#include <cstdint>

// Volume channels.
enum : int {
    AUDVOL_MATCHSFX = 0,
    AUDVOL_CHANTS = 1,
    AUDVOL_CROWD = 2,
    AUDVOL_SPEECH = 3,
    AUDVOL_MUSIC = 4,
    AUDVOL_ANTHEM = 5,
    AUDVOL_CHANNELS = 6,
};

// Keeps the size of the "SNDSYS" block when above 0; called before audinit.
void audsetmemsize(int32_t bytes);
// 1 when audio is on (also when it was already), 0 when the sound library
// could not start: every later aud call is then silent.
int audinit();
void audshutdown();
int audisenabled();

// Stores the percentage (0..100) and calls the channel's handler with it.
void audsetvolume(int channel, int percent);
// The channel as 0..127, never below 1.
int audgetvolume(int channel);
// A sound's own percent scaled into 0..127 by the channel's percent.
int audscalevolume(int channel, int percent);
// The sound memory class, or 2 before it exists.
int audgetmemclass();

// ---- sound packs ---------------------------------------------------------------

constexpr int AUDPACK_GROUPS = 5;
constexpr int AUDPACK_BANKENTRIES = 512;
constexpr uint32_t SOUNDPACK_HEADERSIZE = 48;   // before the archive
constexpr uint32_t SOUNDPACK_GROUPOFFSET = 8;   // u32, little-endian
constexpr uint32_t SOUNDPACKENTRY_HEADERSIZE = 20;  // before the patch
constexpr uint32_t SOUNDPACKENTRY_KINDOFFSET = 18;  // u16 phrase kind

// One archive entry of a registered pack. The file's 20-byte entry header
// has room for 32-bit links only, so the registry keeps what it needs here.
struct SoundPackEntry {
    int32_t handles[2];     // SoundHandle of the voices it plays, -1 none
    int32_t bankindex;      // in the shared bank, -1 when it found no room
    uint16_t phrasekind;    // for the speech layer
    uint8_t* patch;         // PatchHeader and sample data, in the image
    uint32_t patchsize;
};

// A registered pack: the file image (48-byte header, then the archive) and
// its entries in archive order.
struct SoundPack {
    SoundPack* next;        // in its group
    int32_t group;
    int32_t id;
    uint8_t* image;         // the pack's own block; freed by audfreepack
    uint32_t size;
    uint32_t entrycount;
    SoundPackEntry* entries;
};

void audinitpackbank();
void audshutpackbank();
// Loads the file into the memory class and registers it; null when audio is
// off, the registry inactive, or the file cannot be read or is no pack.
SoundPack* audloadpack(int id, const char* name, int memclass);
// The registering half of audloadpack, for an image already in a memory
// block: null (the block stays the caller's) when it is no pack.
SoundPack* audregisterpack(int id, void* image);
void audunloadpack(SoundPack* pack);
void audfreepack(SoundPack* pack);
void audunloadgroup(int group);
void audfreegroup(int group);
SoundPack* audfindpack(int group, int id);
SoundPackEntry* audfindentry(int group, int id, int index);
// The shared bank's slot, 0 while the registry is inactive.
int audgetpackbank();
int audplayentry(SoundPackEntry* entry, int volume, int pan);
void audfadegroup(int group, int target);
void audstopgroup(int group);

// ---- music ---------------------------------------------------------------------

void audstartmusic();
void audstopmusic();
void audstartplaylist();
void audstopplaylist();
// Once a front-end frame and around loads: keeps the streamer's queue full.
void audservice();
// Before a blocking read: lets the streamer buffer 8 s (at most 100 ticks).
void audtopupmusic();
void audlockmusicstream();
void audunlockmusicstream();
void audfadeoutmusic(int ticks);   // at least 64 ticks
void audfadeinmusic(int ticks);    // at least 256 ticks
void audfadeoutmusicwait();
// Volume channel 4's handler.
void audmusicvolume(int percent);
// At shut-down, after audstopmusic: forgets the stream object and playlists.
void audfreemusic();

// ---- effects -------------------------------------------------------------------

void audloadsfxbanks();
void audunloadsfxbanks();
int audsfxloaded();
void audsetsfxvolume(int percent);
// The results are SoundHandles; a sound not played gives a negative one.
int audplayfesfx(int patch);
int audplaymatchsfx(int patch, int volume);
// Bank 0 or 1 (a random players effect), pan -100..100, volume percent.
int audplaypansfx(int bank, int patch, int pan, int volume);
// The click of an activated front-end object: its type byte, its name code
// and, for buttons, its button code (four characters as stored).
int audplayfeclick(int type, uint32_t namecode, uint32_t buttoncode);
