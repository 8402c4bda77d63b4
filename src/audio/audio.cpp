// The game audio's core: start-up and shut-down in their orders, the sound
// memory class and the volume channels.
#include "audio/audio.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "audio/commentary.h"
#include "lib/core/memory.h"
#include "lib/core/systask.h"
#include "lib/sound/sequencer.h"
#include "lib/sound/sndlib.h"
#include "match/matchstate.h"
#include "shell/loader.h"
#include "shell/movies.h"

namespace {

// Sound files already named as damaged since the audio started: each once.
std::vector<std::string> damagednames;

// Until the sound memory class exists, audio data goes to this one.
constexpr int EARLYCLASS = 2;

struct AudioState {
    bool on = false;
    int32_t memsize = 0;
    void* memblock = nullptr;   // "SNDSYS"
    int memclass = -1;          // "SNDMEM"
    int volume[AUDVOL_CHANNELS] = {100, 100, 100, 100, 100, 100};
    bool muted = false;          // match effects, by the in-match key
    bool loopsstopped = false;
};
AudioState aud;

// The channels whose sounds follow a change at once; the others are read
// when a sound starts.
using VolumeHandler = void (*)(int percent);
VolumeHandler handlers[AUDVOL_CHANNELS] = {nullptr,            audsetchantvolume, audsetcrowdvolume,
                                           audsetspeechvolume, audmusicvolume,    audsetanthemvolume};

void audinitmem()
{
    if (aud.memsize <= 0)
        return;
    const int cls = getfreememclass();
    if (cls < 0)
        return;
    void* block = reservememadr("SNDSYS", aud.memsize, 0);
    if (!block)
        return;
    if (!creatememclass(cls, "SNDMEM", block, static_cast<uint32_t>(aud.memsize), 8, 32, 16, 1, 1, 1, 1)) {
        freememadr(block);
        return;
    }
    aud.memblock = block;
    aud.memclass = cls;
}

void audshutmem()
{
    if (aud.memclass >= 0)
        deletememclass(aud.memclass);
    if (aud.memblock)
        freememadr(aud.memblock);
    aud.memclass = -1;
    aud.memblock = nullptr;
}

int clamppercent(int percent)
{
    return percent < 0 ? 0 : percent > 100 ? 100 : percent;
}

bool validchannel(int channel)
{
    return channel >= 0 && channel < AUDVOL_CHANNELS;
}

}

void audsetmemsize(int32_t bytes)
{
    if (bytes > 0)
        aud.memsize = bytes;
}

int audinit()
{
    if (aud.on)
        return 1;
    if (SNDinit(-1, -1) < 0)
        return 0;
    aud.on = true;
    damagednames.clear();
    SNDfxinitbus(0, 127, 20, -1, -1);
    SNDmidiinit();
    for (int& v : aud.volume)
        v = 100;
    audinitmem();
    audinitpackbank();
    audstartmusic();
    audinitanthems();
    // The phrase data opens the background reader that chants and anthems
    // load through as well as speech.
    audopenphrasedata();
    audinitspeech();
    audinitchants();
    audloadsfxbanks();
    return 1;
}

void audshutdown()
{
    if (!aud.on)
        return;
    audunloadsfxbanks();
    audunloadcrowd();
    audshutchants();
    audshutspeech();
    audclosephrasedata();
    audshutanthems();
    audstopmusic();
    audfreemusic();
    audshutpackbank();
    audshutmem();
    entersyssection();
    SNDmidistopall();
    if (SoundHook restore = iSNDstate().sequencerrestore)
        restore();
    SNDrestore();
    leavesyssection();
    aud.on = false;
}

int audisenabled()
{
    return aud.on ? 1 : 0;
}

void audsetvolume(int channel, int percent)
{
    if (!validchannel(channel))
        return;
    aud.volume[channel] = clamppercent(percent);
    if (aud.on && handlers[channel])
        handlers[channel](aud.volume[channel]);
}

int audgetvolume(int channel)
{
    // A setting, readable whether audio is on or not; a sound never starts
    // at 0, which some voices take as "their own default".
    if (!validchannel(channel))
        return 1;
    const int v = aud.volume[channel] * 127 / 100;
    return v < 1 ? 1 : v;
}

int audscalevolume(int channel, int percent)
{
    if (!validchannel(channel))
        return 0;
    return clamppercent(percent) * aud.volume[channel] * 127 / 100 / 100;
}

int audgetmemclass()
{
    return aud.memclass >= 0 ? aud.memclass : EARLYCLASS;
}

void audreportdamaged(const char* path)
{
    if (!path || std::find(damagednames.begin(), damagednames.end(), path) != damagednames.end())
        return;
    damagednames.emplace_back(path);
    std::fprintf(stderr, "%s is damaged: the game goes on without it\n", path);
}

void audsetmatchsoundmuted(int muted)
{
    aud.muted = muted != 0;
}

int audmatchsoundmuted()
{
    return aud.muted ? 1 : 0;
}

void audstopmatchloops()
{
    aud.loopsstopped = true;
}

int audmatchloopsstopped()
{
    return aud.loopsstopped ? 1 : 0;
}

// A match starts with its effects heard and nothing stopped.
void audresetmatchsound()
{
    aud.muted = false;
    aud.loopsstopped = false;
}

void audinstallmatchhooks()
{
    if (!aud.on)
        return;
    cmtsetbasehooks(audfreeblock, audallocblock, audloadcommonfile, audspeechversion);
    const int32_t type = matchstate.gametype;
    const bool practice = type == GAMETYPE_PRACTICE;
    const bool shootout = type == GAMETYPE_SHOOTOUT;
    // Practice and a shoot-out alone have no commentary: only the variant
    // count is handed over there.
    if (audspeechloaded()) {
        const bool speak = !practice && !shootout;
        cmtsetspeechhooks(speak ? audsaynamenow : nullptr, nullptr, audphrasevariants,
                          speak ? audsayevent : nullptr, speak ? audaddsentencephrase : nullptr,
                          speak ? audflushsentence : nullptr);
    }
    const bool sfx = audsfxloaded() != 0;
    const bool crowd = audcrowdloaded() != 0;
    const bool chant = audchantsactive() != 0;
    // Slots by game type: practice 0, 1 and 3; a shoot-out 0..4; others all.
    const bool full = !practice && !shootout;
    const CmtSfxHook playsfx = [](int32_t effect, int32_t volume) { audplaymatchsfx(effect, volume); };
    const CmtPanSfxHook playpansfx = [](int32_t bank, int32_t effect, int32_t pan, int32_t volume) {
        audplaypansfx(bank, effect, pan, volume);
    };
    cmtseteventhooks(sfx ? playsfx : nullptr, sfx ? playpansfx : nullptr,
                     crowd && !practice ? audplaycrowdpattern : nullptr, crowd ? audstartcrowd : nullptr,
                     crowd && !practice ? audsetcrowdlevel : nullptr, chant && full ? audstartchant : nullptr,
                     chant && full ? audfadechants : nullptr, full ? audplayanthem : nullptr,
                     full ? audfadeanthem : nullptr, crowd && full ? audplaycheerpattern : nullptr, nullptr);
}

void audremovematchhooks()
{
    cmtsetspeechhooks(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    cmtseteventhooks(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                     nullptr);
}

void audupdatematch()
{
    runsystemtasks();
    if (!aud.on)
        return;
    audservicespeech();
    audservicechants();
    audreapcrowdpatterns();
}

namespace {
// The movie player starts the audio and plays at the music's volume: linking
// the audio wires it.
[[maybe_unused]] const int movieswired = (setmovieaudiocalls(audinit, audgetvolume), 0);
}
