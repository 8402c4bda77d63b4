// The anthems: one sequence, read at start-up, played on the bank of the
// team's anthem, which is read in the background into a buffer of its own
// when the commentary engine asks for it.
#include "audio/audio.h"

#include <cstdio>

#include "db/competition.h"
#include "db/database.h"
#include "lib/core/memory.h"
#include "lib/sound/banks.h"
#include "lib/sound/sequencer.h"
#include "shell/loader.h"
#include "shell/paths.h"

namespace {

constexpr int ANTHEM_RAMP = 16;
constexpr int ANTHEM_FADE = 128;

struct AnthemState {
    bool ready = false;
    bool loaded = false;
    int volume = 0;               // percent
    void* sequence = nullptr;     // "ANTHEM.QZM"
    void* buffer = nullptr;       // "ANTH", the team's bank
    int bankslot = -1;
    int sequenceid = -1;
    int handle = -1;
    int32_t request = 0;          // the bank's load while in flight
};
AnthemState anthem;

void forget()
{
    anthem.bankslot = anthem.sequenceid = anthem.handle = -1;
    anthem.loaded = false;
}

void bankloaded(void* name, int32_t size)
{
    anthem.request = 0;
    if (!anthem.ready)
        return;
    if (SNDbankadd(&anthem.bankslot, anthem.buffer, static_cast<size_t>(size)) < 0) {
        audreportdamaged(static_cast<const char*>(name));
        anthem.bankslot = -1;
        return;
    }
    anthem.sequenceid = SNDseqadd(anthem.bankslot, -1, anthem.sequence, getmemsize(anthem.sequence));
    if (anthem.sequenceid < 0) {
        // Without its sequence the bank would only sit in its slot until the
        // next anthem: it goes at once.
        SNDbankremove(anthem.bankslot);
        forget();
        return;
    }
    anthem.handle = SNDseqplayPVB(anthem.sequenceid, -1, -1, -1);
    if (anthem.handle >= 0)
        SNDseqautovol(anthem.handle, ANTHEM_RAMP, audscalevolume(AUDVOL_ANTHEM, anthem.volume));
    anthem.loaded = true;
}

void bankfailed(void*)
{
    anthem.request = 0;
}

void unloadanthem()
{
    if (anthem.request) {
        const int32_t request = anthem.request;
        anthem.request = 0;
        audcancelfileasync(request);
    }
    if (!anthem.loaded)
        return;
    // A sequence that still plays cannot be removed: the instance stops first,
    // or it would keep its entry and go on playing whatever the buffer holds.
    if (anthem.handle >= 0)
        SNDseqstop(anthem.handle);
    if (anthem.sequenceid >= 0)
        SNDseqremove(anthem.sequenceid);
    if (anthem.bankslot >= 0)
        SNDbankremove(anthem.bankslot);
    forget();
}

}

void audinitanthems()
{
    if (!audisenabled() || anthem.ready)
        return;
    const uint32_t cls = static_cast<uint32_t>(audgetmemclass());
    anthem.sequence = loadgamefile("AUDIO\\ANTH\\ANTHEM.QZM", cls);
    // A file that is no sequence would be taken for misuse when the first
    // anthem is added: it is as good as missing.
    if (anthem.sequence && !iSNDseqform(anthem.sequence, getmemsize(anthem.sequence))) {
        audreportdamaged("AUDIO\\ANTH\\ANTHEM.QZM");
        freememadr(anthem.sequence);
        anthem.sequence = nullptr;
    }
    if (anthem.sequence) {
        anthem.buffer = reservememadr("ANTH", AUDANTHEM_BANKSIZE, cls);
        if (anthem.buffer)
            anthem.ready = true;
        else {
            freememadr(anthem.sequence);
            anthem.sequence = nullptr;
        }
    }
    forget();
}

void audshutanthems()
{
    if (!anthem.ready)
        return;
    unloadanthem();
    freememadr(anthem.buffer);
    freememadr(anthem.sequence);
    anthem = AnthemState{};   // not ready, nothing loaded
}

void audplayanthem(int side, int volume)
{
    if (!anthem.ready || (side != 0 && side != 1))
        return;
    unloadanthem();
    anthem.volume = volume;
    const MatchTeamSetup* setup = tourgetsetup(side);
    if (!setup || !setup->team)
        return;
    // The name outlives the load: a damaged bank is named when it arrives.
    static char name[32];
    char path[GAMEPATH_SIZE];
    std::snprintf(name, sizeof name, "AUDIO\\ANTH\\ANTH%04d.BNK", static_cast<int>(audteamnamepack(setup->team)));
    makegamefilepath(path, name);
    const AudFileLoad load = {path, anthem.buffer, AUDANTHEM_BANKSIZE, name, bankloaded, bankfailed};
    anthem.request = audloadfileasync(&load);
}

void audfadeanthem()
{
    if (anthem.ready && anthem.handle >= 0)
        SNDseqautovol(anthem.handle, ANTHEM_FADE, -1);
}

void audsetanthemvolume(int)
{
    if (anthem.ready && anthem.sequenceid >= 0 && anthem.handle >= 0 && SNDseqstatus(anthem.handle) == 3)
        SNDseqautovol(anthem.handle, ANTHEM_RAMP, audscalevolume(AUDVOL_ANTHEM, anthem.volume));
}

int audanthemsready()
{
    return anthem.ready ? 1 : 0;
}

void audpauseanthem()
{
    if (anthem.ready && anthem.handle >= 0 && SNDseqstatus(anthem.handle) == 3)
        SNDseqpause(anthem.handle);
}

void audresumeanthem()
{
    if (anthem.ready && anthem.handle >= 0 && SNDseqstatus(anthem.handle) != 3)
        SNDseqresume(anthem.handle);
}

int audanthemhandle()
{
    return anthem.handle;
}
