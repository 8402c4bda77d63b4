// The game audio's core: start-up and shut-down in their orders, the sound
// memory class and the volume channels.
#include "audio/audio.h"

#include "db/competition.h"
#include "db/database.h"
#include "lib/core/memory.h"
#include "lib/sound/sequencer.h"
#include "lib/sound/sndlib.h"
#include "match/pending.h"
#include "shell/loader.h"
#include "shell/placeholders.h"

namespace {

// Until the sound memory class exists, audio data goes to this one.
constexpr int EARLYCLASS = 2;
// Database list of the teams with chants of their own.
constexpr int CHANTLIST = 104;

struct AudioState {
    bool on = false;
    int32_t memsize = 0;
    void* memblock = nullptr;   // "SNDSYS"
    int memclass = -1;          // "SNDMEM"
    int volume[AUDVOL_CHANNELS] = {100, 100, 100, 100, 100, 100};
    int teamchants[2] = {0, 0};
};
AudioState aud;

// The channels whose sounds follow a change at once; the others are read
// when a sound starts.
using VolumeHandler = void (*)(int percent);
VolumeHandler handlers[AUDVOL_CHANNELS] = {nullptr, nullptr, nullptr, nullptr, audmusicvolume, nullptr};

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
    SNDfxinitbus(0, 127, 20, -1, -1);
    SNDmidiinit();
    for (int& v : aud.volume)
        v = 100;
    audinitmem();
    audinitpackbank();
    audstartmusic();
    // Speech stays off until the speech layer joins: its set-up calls are
    // still stand-ins.
    audopenphrasedata();
    audinitspeech();
    audloadsfxbanks();
    return 1;
}

void audshutdown()
{
    if (!aud.on)
        return;
    audunloadsfxbanks();
    audunloadcrowd();
    audshutspeech();
    audclosephrasedata();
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

void audsetteamchants()
{
    for (int side = 0; side < 2; side++) {
        const MatchTeamSetup* setup = tourgetsetup(side);
        if (!setup || !setup->team)
            continue;
        DbListRecord list;
        int found = 0;
        if (dbgetlist(&list, CHANTLIST))
            for (int i = 0; i < list.membercount && !found; i++)
                found = list.members[i] == setup->team->id;
        aud.teamchants[side] = found;
    }
}

int audteamhaschants(int side)
{
    return side == 0 || side == 1 ? aud.teamchants[side] : 0;
}
