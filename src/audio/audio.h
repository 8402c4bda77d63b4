// The game's audio on top of the sound library: starting and stopping it in
// a fixed order, its own memory class, the six volume channels the options
// drive, and the sound-pack registry (many small patches played from one
// shared bank). Everything runs on the main thread. Every entry point does
// nothing, or answers 0 or null, while audio is off.
#pragma once
#include <cstdint>
#include <vector>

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
// A sound file that the sound library refused as damaged: named once on
// standard error from the audio's start; the game goes on without it, as
// without a missing file.
void audreportdamaged(const char* path);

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
    uint8_t* image;         // freed by audfreepack unless borrowed
    bool borrowed;          // the image is a buffer its registrar keeps
    uint32_t size;
    uint32_t entrycount;
    SoundPackEntry* entries;
};

// One entry of an archive of pack entries: its 20-byte header and what
// follows it (a patch, or a crowd pattern's sequence).
struct PackEntrySpan {
    uint8_t* header;
    uint8_t* payload;
    uint32_t payloadsize;
};
// The entries of an archive in order, each `headersize` bytes of header and
// its payload, up to the first one cut or too short for its header;
// `isarchive` says whether the bytes are an archive at all.
std::vector<PackEntrySpan> audarchiveentries(uint8_t* archive, uint32_t size, uint32_t headersize,
                                             bool* isarchive = nullptr);
// The same for an archive of pack entries (20-byte headers).
std::vector<PackEntrySpan> audpackentries(uint8_t* archive, uint32_t size, bool* isarchive = nullptr);

void audinitpackbank();
void audshutpackbank();
// Loads the file into the memory class and registers it; null when audio is
// off, the registry inactive, or the file cannot be read or is no pack.
SoundPack* audloadpack(int id, const char* name, int memclass);
// The registering half of audloadpack, for an image of `size` bytes (0: the
// whole memory block it is) already in memory: null (the image stays the
// caller's) when it is no pack. A registered image is freed with the pack
// unless the caller marks it borrowed.
SoundPack* audregisterpack(int id, void* image, uint32_t size = 0);
// Takes the pack's patches out of the shared bank (stopping what plays them)
// and the pack out of its group; the record goes, the image stays the caller's.
// A one-entry pack around a loose patch that lies inside `image` (the
// image stays the caller's): null while the registry is inactive or for a
// group outside 0..4. Unloaded as any pack.
SoundPack* audregisterpatch(int id, int group, uint8_t* image, uint8_t* patch, uint32_t patchsize);
// One entry's patch put into the shared bank on its own, in no group (a
// phrase read by itself): 1 when the bank took it. Its unregistering takes
// it out again.
int audregisterentry(SoundPackEntry* entry);
void audunregisterentry(SoundPackEntry* entry);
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

// The match sound's mute (the in-match key's, which the options' in-match
// audio sets): match and panned effects are silent while it is on. Every
// match starts with it off.
void audsetmatchsoundmuted(int muted);
int audmatchsoundmuted();
// When a scene starts after the period's time: no match effect loops, so
// only the stopped flag is kept.
void audstopmatchloops();
int audmatchloopsstopped();
// At match load: the mute and the stopped flag are cleared.
void audresetmatchsound();

// ---- match audio ---------------------------------------------------------------

// At match start: hands the commentary engine the game's hooks, by what is
// loaded and the game type; at match end: the engine's defaults again.
void audinstallmatchhooks();
void audremovematchhooks();
// Once a match frame: system tasks (load completions), then the speech
// service, the chant service and the reaping of finished crowd patterns.
void audupdatematch();

// ---- crowd ---------------------------------------------------------------------

// Crowd files, read from "AUDIO\CRWD\": the bank and crowd file of the crowd
// beds ("CROWD.BNK"/"CROWD.CRD", in practice "TRAFF.BNK"/"TRAFF.CRD"), and
// outside practice the pattern bank "CMIDI.BNK" with the reaction patterns
// "CROWD.PBK" (an archive with one entry per reaction 0..15, each a sound pack
// image: a 48-byte header, then an archive of pattern entries) and the cheer
// patterns "COMOS.PBK" (an archive of pattern entries itself). A pattern
// entry is a pack entry whose payload is a sequence.
void audloadcrowd();
void audunloadcrowd();
int audcrowdloaded();
void audstartcrowd(int volume);
void audsetcrowdlevel(int level);   // 0..100
void audplaycrowdpattern(int reaction, int volume);
void audplaycheerpattern(int volume);
void audstopcrowdpatterns();
void audreapcrowdpatterns();
// Volume channel 2's handler.
void audsetcrowdvolume(int percent);
void audpausecrowd();
void audresumecrowd();
// For tests: the playing crowd patterns' sequence handles, in play order.
std::vector<int> audcrowdpatternhandles();

// ---- anthems -------------------------------------------------------------------

// The anthem sequence "AUDIO\ANTH\ANTHEM.QZM" plays on the bank of the side's
// team, "AUDIO\ANTH\ANTH%04d.BNK" by its second identifier, read in the
// background into a buffer of AUDANTHEM_BANKSIZE bytes: a larger bank is
// refused and that anthem stays silent.
constexpr int32_t AUDANTHEM_BANKSIZE = 217056;
void audinitanthems();
void audshutanthems();
void audplayanthem(int side, int volume);
void audfadeanthem();
// Volume channel 5's handler.
void audsetanthemvolume(int percent);
int audanthemsready();
void audpauseanthem();
void audresumeanthem();
// For tests: the playing anthem's sequence handle, -1 none.
int audanthemhandle();

// ---- chants --------------------------------------------------------------------

// Chant packs "AUDIO\CHNT\%s" (pack group 0, entry 0 the chant) are read in
// the background into buffers of AUDCHANT_PACKSIZE bytes: a larger pack is
// refused and that chant stays silent.
constexpr int32_t AUDCHANT_PACKSIZE = 53360;
constexpr int AUDCHANT_COUNT = 113;
void audinitchants();
void audshutchants();
// Called by the database while both match teams are set: whether each team
// has chants of its own (is in database list 104).
void audsetteamchants();
// What audsetteamchants noted for side 0 or 1: 1 chants of its own, else 0.
int audteamhaschants(int side);
void audloadmatchchants();
// Side 0 home, 1 away, 2 generic; times in match-clock units (60 a second).
void audstartchant(int side, int fadein, int fadeout, int hold, int volume);
void audfadechants(int time);
void audservicechants();
void audstopchants();
// Volume channel 1's handler.
void audsetchantvolume(int percent);
int audchantsactive();
// The chant file name of an index 0..112, null for others.
const char* audchantname(int index);
// For tests: where chant `index` is (0 free, 1 available, 2 ready, 3 playing,
// 4 fading, -1 loading) and its play header while it has a buffer; false
// before set-up or for an index outside the table.
struct AudChantView {
    int32_t side;
    int list;
    bool buffered;
    int32_t playcount, volume, secondpan, fadein, secondtime, stoptime, endtime;
};
bool audchantview(int index, AudChantView* view);
// For tests: a side's chants, loaded or loading packs and quota; free buffers.
void audchantcounts(int side, int* count, int* loaded, int* quota);
int audchantfreebuffers();

// ---- speech and background loads --------------------------------------------------

// A whole-file load in the background: the file (a full data file path) is
// read into the buffer, which holds `capacity` bytes. On the main thread,
// from the system tasks, `completion` gets the argument and the file's size,
// or `failure` the argument when the load failed, was refused or cancelled.
using AudLoadDone = void (*)(void* argument, int32_t size);
using AudLoadFailed = void (*)(void* argument);
struct AudFileLoad {
    const char* name;
    void* buffer;
    int32_t capacity;
    void* argument;
    AudLoadDone completion;
    AudLoadFailed failure;
};
// The reader's request number; 0 when not started: without the phrase data
// open, with all 16 load records busy, or for a file that does not exist
// (its failure routine has then run already).
int32_t audloadfileasync(const AudFileLoad* load);
// One load in flight is cancelled; its failure routine runs.
void audcancelfileasync(int32_t request);
// The phrase data ("AUDIO\PHRS\": "PHRS.HDR", "TYPE.PBK", "PHRS.PBK") and
// the background reader: open only when both archives are read.
void audopenphrasedata();
// Cancels every load in flight (failure routines run), stops the reader.
void audclosephrasedata();
int audphrasedataopen();
// Every load in flight is cancelled; each failure routine runs.
void audcancelphraseloads();
char* audmakespeechpath(char* buffer, const char* name);   // GAMEPATH_SIZE bytes
// The commentary's base hooks: free a block (returns null), reserve a named
// block in the sound memory class (1 or 0), read "common\%s" whole into a
// table of `size` bytes (1, or 0 when missing or larger than the table).
void* audfreeblock(void* block);
int audallocblock(const char* name, void** owner, uint32_t size);
// 1 read, 0 no such file, -1 there but not of the table's size.
int audloadcommonfile(const char* name, void* buffer, uint32_t size);
// The version text of "PHRS.INF", null while speech is not loaded.
const char* audspeechversion();
// Speech: "PHRS.INF" read and the eight requests set up. Without it every
// speech entry answers 0 and the commentary opens no commentary.
void audinitspeech();
void audshutspeech();
int audspeechloaded();
// Once a match frame: finished requests go back, the next loaded one plays.
void audservicespeech();
// Stops what is said and drops what waits (a match part ended or abandoned).
void audstopcommentary();
// The name packs of the match's teams ("AUDIO\TEAM\A_T%04d.PBK", group 1,
// one pack for a team against itself) and players ("AUDIO\PLRS\P%05d.PBK",
// group 3), by their numbers below.
void audloadteamnames();
void audunloadteamnames();
void audloadplayernames();
void audunloadplayernames();
struct TeamInfo;
struct PlayerInfo;
// The number a team's name pack and a player's name samples go by: the
// team or player whose database name they bear (-1 for none).
int32_t audteamnamepack(const TeamInfo* team);
int32_t audplayernamesample(const PlayerInfo* player);
// Volume channel 3's handler.
void audsetspeechvolume(int percent);
// 1 while the sound library plays a sentence.
int audsentenceplaying();
// The commentary's speech hooks. A player's name entry (group 3) by its
// kind, at once, only while nothing is said or waiting.
int audsaynamenow(int32_t nameid, int32_t kind);
// The variants of a phrase row, 0 while the phrase data is closed.
int audphrasevariants(int32_t row);
// An event phrase by its urgency: 0 only while nothing is said or waiting,
// 1 behind what waits, 2 before everything (what loads is dropped, what
// plays stops). Read in the background; 1 when admitted.
int audsayevent(int32_t nameid, int32_t team, int32_t row, int32_t variant, int32_t urgency);
// A phrase of a sentence, read at once and held until the flush plays them.
int audaddsentencephrase(int32_t row, int32_t variant, int32_t urgency);
int audflushsentence();
// For tests: the requests on the ready and playing lists, oldest first, and
// how many are free.
struct AudSpeechItem {
    int32_t row;
    int32_t loaded;
    int32_t phrase;   // in the sound library's phrase queue, -1 none
};
struct AudSpeechView {
    std::vector<AudSpeechItem> ready, playing;
    int free;
};
AudSpeechView audspeechview();
