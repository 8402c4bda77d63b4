// Music: shuffled playlists of stream files played one after another from a
// CD stream through the sound library's streamer; the two effect banks and
// the front end's, the match's and the panned effects; the menu clicks.
#include "audio/audio.h"
#include "shell/fecalls.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "lib/core/maths.h"
#include "lib/core/memory.h"
#include "lib/core/systask.h"
#include "lib/core/threads.h"
#include "lib/core/timer.h"
#include "lib/io/cdstream.h"
#include "lib/io/loadfile.h"
#include "lib/sound/banks.h"
#include "lib/sound/play.h"
#include "lib/sound/sndstream.h"
#include "link/linkcalls.h"
#include "shell/gamerandom.h"
#include "shell/loader.h"

namespace {

// The stream object's memory is asked for once with this size, while the block size below is given
// to the stream again at each start.
constexpr uint32_t MUSIC_BUFFER = 220000;
constexpr uint32_t MUSIC_BLOCK = 8192;
constexpr int PLAYLIST_MAX = 30;
constexpr int PLAYLIST_NAME = 256;
constexpr int FEMODE_INGAME = 2;
// Options byte choosing the game effects bank: 0 or 1 "game00.bnk", else
// "game01.bnk".
constexpr int OPTIONS_SFXBANK = 43;
constexpr int FESFX_GAP = 20;        // ticks between two front-end effects
constexpr int PLAYERS_PATCHES = 17;  // the players bank's effects
// A top-up ends at whichever comes first, this much music buffered or the tick limit below it.
constexpr uint32_t TOPUP_MS = 8000;
constexpr uint32_t TOPUP_TICKS = 100;
// Besides being the shortest fade-out, this is the longest time in ticks that waitdrain waits.
constexpr int FADE_OUT_MIN = 64;
constexpr int FADE_IN_MIN = 256;

struct Playlist {
    const char* pattern;
    std::vector<std::string> tracks;   // in play order: the head plays next
};

// The flags rise in order: audstartmusic sets open and running, then audstartplaylist sets queued
// once the streamer has taken a track. Most calls below test queued, so they do nothing before
// that point.
struct MusicState {
    bool running = false;
    bool queued = false;
    bool built = false;
    CdStream* object = nullptr;   // made once, kept for the next start
    bool open = false;
    Playlist lists[2] = {{"FE*.ASF", {}}, {"BE*.ASF", {}}};
    // Points into lists, and is null while the music is stopped.
    Playlist* current = nullptr;
};
MusicState music;

// Slot -1 marks a bank that is not in the sound library. The image belongs to this record until
// audunloadsfxbanks frees it.
struct SfxBank {
    void* image = nullptr;
    int slot = -1;
};
struct SfxState {
    SfxBank banks[2];
    bool loaded = false;
    int fevolume = 100;
    // The tick from which the next front-end effect may sound.
    uint32_t earliest = 0;
};
SfxState sfx;

void buildplaylist(Playlist& list)
{
    list.tracks.clear();
    const std::string pattern = std::string("AUDIO\\MUSC\\") + list.pattern;
    // The limit counts the names kept, so a name skipped for its length does not use up a place.
    for (const char* name = findfile(pattern.c_str()); name && list.tracks.size() < PLAYLIST_MAX;
         name = findnextfile())
        if (std::strlen(name) < PLAYLIST_NAME)
            list.tracks.emplace_back(name);
}

// Makes as many passes as there are tracks, each moving a randomly chosen one to the front: with
// A, B, C and at = 2 the list becomes C, A, B. An empty list makes no pass, so the remainder by n
// never divides by zero.
void shuffle(std::vector<std::string>& tracks)
{
    const size_t n = tracks.size();
    for (size_t i = 0; i < n; i++) {
        const size_t at = static_cast<size_t>(std::rand()) % n;
        std::string t = std::move(tracks[at]);
        tracks.erase(tracks.begin() + static_cast<std::ptrdiff_t>(at));
        tracks.insert(tracks.begin(), std::move(t));
    }
}

// Offers the head of the playlist to the streamer; a refused track stays at
// the head for the next service.
bool queuenext()
{
    if (!music.current || music.current->tracks.empty())
        return false;
    std::vector<std::string>& t = music.current->tracks;
    if (SNDstreamqueue(t.front().c_str(), 0) < 0)
        return false;
    // The track just taken is held out of the shuffle and put back last, so it cannot come up next
    // while the list has another entry. A list of one track repeats it.
    std::string played = std::move(t.front());
    t.erase(t.begin());
    shuffle(t);
    t.push_back(std::move(played));
    return true;
}

// Waits until the streamer reports neither files nor milliseconds left. The tick limit ends the
// wait even when the stream does not run dry.
void waitdrain()
{
    const uint32_t start = gettimerticks();
    for (;;) {
        int files = 0, ms = 0;
        SNDstreamstatus(&files, &ms);
        if ((files <= 0 && ms <= 0) || tickssince(start) >= static_cast<uint32_t>(FADE_OUT_MIN))
            break;
        audservice();
    }
}

int percentvolume(int percent)
{
    // Multiplying first keeps the precision: 50 percent gives 6350 / 100 = 63, and 100 gives 127.
    return percent * 127 / 100;
}

// Callers check hasbank first, because a slot of -1 would turn into 255 in the bank byte.
int playpatch(int bank, int patch, int volume, int pan)
{
    PlayDef d;
    SNDplaysetdef(&d);
    d.bank = static_cast<uint8_t>(sfx.banks[bank].slot);
    d.patch = patch;
    // The limits apply before the narrowing: a volume of 200 would otherwise wrap to a negative
    // number in eight bits.
    d.volume = static_cast<int8_t>(volume < 0 ? 0 : volume > 127 ? 127 : volume);
    d.pan = static_cast<int8_t>(pan < 0 ? 0 : pan > 127 ? 127 : pan);
    return SNDplay(&d);
}

bool loadbank(SfxBank& bank, const char* name)
{
    char path[64];
    std::snprintf(path, sizeof path, "AUDIO\\SFXS\\%s", name);
    void* image = loadgamefile(path, static_cast<uint32_t>(audgetmemclass()));
    if (!image)
        return false;
    int slot = -1;
    // An image the library refuses is freed here. The bank record is filled in only after success,
    // so a failed load leaves its slot at -1.
    if (SNDbankadd(&slot, image, getmemsize(image)) < 0) {
        audreportdamaged(path);
        freememadr(image);
        return false;
    }
    bank.image = image;
    bank.slot = slot;
    return true;
}

bool hasbank(int bank)
{
    // The loaded flag is set even when a bank could not be read, so the slot has to be checked as
    // well.
    return sfx.loaded && sfx.banks[bank].slot >= 0;
}

}

// ---- music ---------------------------------------------------------------------

void audstartmusic()
{
    if (!audisenabled() || music.running)
        return;
    // A failed allocation returns with running still false, so a later call tries again.
    if (!music.object) {
        music.object = allocstreamstruct(MUSIC_BUFFER, audgetmemclass(), 0);
        if (!music.object)
            return;
    }
    if (!music.built) {
        for (Playlist& l : music.lists)
            buildplaylist(l);
        music.built = true;
    }
    std::srand(gettimerticks());
    // The list is chosen only here. A change of front-end mode takes effect after audstopmusic and
    // a new start.
    music.current = &music.lists[frontendcalls().getfemode() == FEMODE_INGAME ? 1 : 0];
    entersyssection();
    initcdstream(music.object, MUSIC_BLOCK);
    music.open = true;
    PlayDef d;
    SNDplaysetdef(&d);
    d.volume = static_cast<int8_t>(audgetvolume(AUDVOL_MUSIC));
    SNDstreamsetup(music.object, &d);
    music.running = true;
    leavesyssection();
}

void audstartplaylist()
{
    if (!audisenabled() || !music.running || music.queued || !music.open)
        return;
    shuffle(music.current->tracks);
    // If the streamer refuses the head or the list is empty, queued stays false and the call can
    // be repeated.
    music.queued = queuenext();
}

// Meant to be called repeatedly: each call offers one track, and a refusal leaves the playlist as
// it was. System tasks run even when audio is off.
void audservice()
{
    runsystemtasks();
    if (audisenabled() && music.queued && music.open)
        queuenext();
}

void audtopupmusic()
{
    if (!audisenabled() || !music.queued)
        return;
    const uint32_t start = gettimerticks();
    while (SNDstreambuftime() < static_cast<int>(TOPUP_MS) && tickssince(start) < TOPUP_TICKS)
        runsystemtasks();
}

// Pairs with audunlockmusicstream. Both make the same test, so the stream must not be opened or
// closed between them, or one half of the pair would be skipped.
void audlockmusicstream()
{
    if (music.open && music.object)
        lockmutex(music.object->lock);
}

void audunlockmusicstream()
{
    if (music.open && music.object)
        unlockmutex(music.object->lock);
}

// Only the volume falls; the playlist stays queued, so audfadeinmusic can bring it back. A request
// for 10 ticks is raised to 64.
void audfadeoutmusic(int ticks)
{
    if (!audisenabled() || !music.queued)
        return;
    audservice();
    SNDstreamautovol(ticks < FADE_OUT_MIN ? FADE_OUT_MIN : ticks, 0);
}

void audfadeinmusic(int ticks)
{
    if (!audisenabled() || !music.queued)
        return;
    SNDstreamautovol(ticks < FADE_IN_MIN ? FADE_IN_MIN : ticks, audgetvolume(AUDVOL_MUSIC));
}

void audfadeoutmusicwait()
{
    if (!audisenabled() || !music.queued)
        return;
    // The fade lasts as long as the limit in waitdrain, so a stream that still holds music has had
    // its full fade when the wait ends.
    audfadeoutmusic(FADE_OUT_MIN);
    waitdrain();
}

// The argument is ignored. The level comes from audgetvolume, so the new setting must be stored
// before this call.
void audmusicvolume(int)
{
    if (audisenabled() && music.queued)
        SNDstreamautovol(64, audgetvolume(AUDVOL_MUSIC));
}

void audstopplaylist()
{
    if (!audisenabled() || !music.queued)
        return;
    // Fading and waiting come before the purge, so that whatever is dropped has already been
    // turned down. The stream itself stays open for another audstartplaylist.
    SNDstreamautovol(64, 0);
    waitdrain();
    SNDstreampurge();
    music.queued = false;
}

void audstopmusic()
{
    if (!audisenabled() || !music.running)
        return;
    // Clearing this first does not hinder audstopplaylist, which tests queued and not running.
    music.running = false;
    audstopplaylist();
    SNDstreamrestore();
    if (music.open) {
        // The pointer is kept, because the next audstartmusic sets up the same object again with
        // initcdstream.
        delstreamstruct(music.object);
        music.open = false;
        waitticks(2);
    }
    music.current = nullptr;
}

// At shut-down: the stream object's memory goes with the sound memory class.
void audfreemusic()
{
    audstopmusic();
    music.object = nullptr;
    // The next start searches for the track files again.
    music.built = false;
    for (Playlist& l : music.lists)
        l.tracks.clear();
}

// ---- effects -------------------------------------------------------------------

void audloadsfxbanks()
{
    if (!audisenabled() || sfx.loaded)
        return;
    const OptionsRecord* o = frontendcalls().getliveoptions();
    // Without an options record the choice falls to 0, which is "game00.bnk".
    const int set = o ? o->bytes[OPTIONS_SFXBANK] : 0;
    // A bank that cannot be read stays out; each player checks its bank.
    loadbank(sfx.banks[0], set == 0 || set == 1 ? "game00.bnk" : "game01.bnk");
    // The game's own generator, so that the same match sounds the same.
    loadbank(sfx.banks[1], (gamerandom() & 1) ? "plrs00.bnk" : "plrs01.bnk");
    // Set whether or not the banks could be read, so there is no second attempt until
    // audunloadsfxbanks has run.
    sfx.loaded = true;
    // Fresh banks start the effects' spacing afresh: the timer that set the
    // last due time may have restarted since.
    sfx.earliest = 0;
    audresetmatchsound();
}

void audunloadsfxbanks()
{
    // Audio being off is no reason to return here: the images still have to be freed.
    if (!sfx.loaded)
        return;
    for (SfxBank& b : sfx.banks) {
        // The bank leaves the library before its image is freed, so the library does not keep a
        // bank whose memory is gone.
        if (b.slot >= 0)
            SNDbankremove(b.slot);
        if (b.image)
            freememadr(b.image);
        b = SfxBank{};
    }
    sfx.loaded = false;
}

int audsfxloaded()
{
    return sfx.loaded ? 1 : 0;
}

void audsetsfxvolume(int percent)
{
    sfx.fevolume = percent < 0 ? 0 : percent > 100 ? 100 : percent;
}

int audplayfesfx(int patch)
{
    if (!audisenabled() || !hasbank(0) || sfx.fevolume <= 0)
        return SND_BADARG;
    const uint32_t now = gettimerticks();
    // The signed difference holds when the tick counter wraps: with earliest at 5 and now at
    // 0xFFFFFFF0 it is -21, still too early.
    if (static_cast<int32_t>(now - sfx.earliest) < 0)
        return SND_BADARG;
    // The gap counts from this attempt, even if the sound library then refuses to play. An effect
    // at tick 100 holds back others until 120.
    sfx.earliest = now + FESFX_GAP;
    return playpatch(0, patch, percentvolume(sfx.fevolume), 64);
}

namespace {
// The links sound a front-end effect when a session room loses its server
// (link/linkcalls.h).
[[maybe_unused]] const int wiredlink = (setlinkcalls({.playfesfx = [](int patch) { audplayfesfx(patch); }}), 0);
}

int audplaymatchsfx(int patch, int volume)
{
    if (!audisenabled() || !hasbank(0) || audmatchsoundmuted())
        return SND_BADARG;
    const int v = audscalevolume(AUDVOL_MATCHSFX, volume);
    // A volume scaled down to nothing is refused, so no play request is made for a silent effect.
    if (v == 0)
        return SND_BADARG;
    return playpatch(0, patch, v, 64);
}

int audplaypansfx(int bank, int patch, int pan, int volume)
{
    if (!audisenabled() || (bank != 0 && bank != 1) || !hasbank(bank) || audmatchsoundmuted())
        return SND_BADARG;
    const int v = audscalevolume(AUDVOL_MATCHSFX, volume);
    if (v == 0)
        return SND_BADARG;
    // For the players bank the caller's patch is ignored and one of its 17 effects is drawn, from
    // librandom and not from gamerandom.
    if (bank == 1)
        patch = int(librandom() % uint32_t(PLAYERS_PATCHES));
    const int p = pan < -100 ? -100 : pan > 100 ? 100 : pan;
    // Maps -100..100 onto 0..127: -100 gives 0, 0 gives 63 and 100 gives 127.
    return playpatch(bank, patch, v, (p + 100) * 127 / 200);
}

// Picks an effect from the control's type and leaves the spacing to audplayfesfx. Types without an
// effect return SND_BADARG.
int audplayfeclick(int type, uint32_t namecode, uint32_t buttoncode)
{
    static const char* const SILENT[] = {"bak1", "bat1", "boo1", "cam1", "cro1", "crs1",
                                         "fwd1", "poi1", "qui1", "qwc1", "shi1", "tic1"};
    // Copies the four letters as they lie in memory, so the codes passed in must hold their
    // letters in that same byte order.
    auto code = [](const char* c) {
        uint32_t v;
        std::memcpy(&v, c, 4);
        return v;
    };
    int effect = -1;
    switch (type) {
    case 3:
    case 42:
    case 45:
        effect = 82;
        break;
    case 4:
    case 18:
        effect = namecode == code("rand") ? 85 : 82;
        break;
    case 6:
        // These buttons make no click and return before audplayfesfx, so they do not delay the
        // next effect.
        for (const char* s : SILENT)
            if (buttoncode == code(s))
                return -1;
        effect = 82;
        break;
    case 11:
    case 19:
        effect = 84;
        break;
    case 32:
        effect = 83;
        break;
    default:
        break;
    }
    return effect < 0 ? SND_BADARG : audplayfesfx(effect);
}
