// The crowd: the crowd controller's looping beds over the crowd bank, and
// short crowd patterns (sequences over the pattern bank) played as reactions
// to play and as cheers. The commentary engine decides when; the match set-up
// loads the crowd and its teardown unloads it.
#include "audio/audio.h"

#include <cstdio>

#include "lib/core/maths.h"
#include "lib/core/memory.h"
#include "lib/core/queue.h"
#include "lib/sound/banks.h"
#include "lib/sound/crowd.h"
#include "lib/sound/sequencer.h"
#include "lib/sound/sndlib.h"
#include "match/matchstate.h"
#include "shell/loader.h"

namespace {

constexpr int PATTERN_RAMP = 16;   // ticks from 127 to a pattern's volume
constexpr int CROWD_TOP = 511;     // the controller's highest level

struct CrowdPlayRecord {
    CrowdPlayRecord* link;
    int32_t volume;   // percent
    int32_t handle;   // sequence instance
};

struct CrowdState {
    bool loaded = false;
    bool patterns = false;
    bool started = false;
    int savedvolume = 0;
    void* bank = nullptr;
    void* file = nullptr;
    int bankslot = -1;
    void* patternbank = nullptr;   // "CMIDI.BNK"
    int patternslot = -1;
    void* reactions = nullptr;     // "CROWD.PBK"
    void* cheers = nullptr;        // "COMOS.PBK"
    // The sequence ids of each reaction's patterns and of the cheers, in
    // archive order; negative where the sequencer refused one.
    std::vector<std::vector<int>> reactionids;
    std::vector<int> cheerids;
    CrowdPlayRecord* records = nullptr;   // "SNDCRD"
    Queue freeplays{};
    Queue playing{};
};
CrowdState crowd;

void* readcrowdfile(const char* name)
{
    char path[64];
    std::snprintf(path, sizeof path, "AUDIO\\CRWD\\%s", name);
    return loadgamefile(path, static_cast<uint32_t>(audgetmemclass()));
}

void crowdrelease(void*& block)
{
    if (block)
        freememadr(block);
    block = nullptr;
}

int crowdvolume(int percent)
{
    return audscalevolume(AUDVOL_CROWD, percent);
}

// Adds every pattern of an archive of pattern entries as a sequence.
std::vector<int> addpatterns(uint8_t* archive, uint32_t size, bool* isarchive = nullptr)
{
    std::vector<int> ids;
    // A pattern that is no sequence keeps a refused id: the sequencer would
    // take it for misuse and stop the program.
    for (const PackEntrySpan& e : audpackentries(archive, size, isarchive))
        ids.push_back(iSNDseqform(e.payload, e.payloadsize) ? SNDseqadd(crowd.patternslot, -1, e.payload, e.payloadsize)
                                                             : SND_BADID);
    return ids;
}

void removepatterns()
{
    for (const std::vector<int>& list : crowd.reactionids)
        for (int id : list)
            if (id >= 0)
                SNDseqremove(id);
    for (int id : crowd.cheerids)
        if (id >= 0)
            SNDseqremove(id);
    crowd.reactionids.clear();
    crowd.cheerids.clear();
}

void freepatterns()
{
    removepatterns();
    crowdrelease(crowd.reactions);
    crowdrelease(crowd.cheers);
    if (crowd.patternslot >= 0)
        SNDbankremove(crowd.patternslot);
    crowd.patternslot = -1;
    crowdrelease(crowd.patternbank);
    void* records = crowd.records;
    crowdrelease(records);
    crowd.records = nullptr;
}

// The reaction archive holds one sound pack image per reaction: its 48-byte
// header is not read, the archive of pattern entries after it is.
bool addreactions(uint8_t* image, uint32_t size)
{
    bool isarchive = false;
    for (const PackEntrySpan& e : audarchiveentries(image, size, 0, &isarchive))
        crowd.reactionids.push_back(e.payloadsize > SOUNDPACK_HEADERSIZE
                                        ? addpatterns(e.payload + SOUNDPACK_HEADERSIZE,
                                                      e.payloadsize - SOUNDPACK_HEADERSIZE)
                                        : std::vector<int>{});
    return isarchive;
}

void loadpatterns()
{
    if (crowd.patterns)
        return;
    crowd.patternbank = readcrowdfile("CMIDI.BNK");
    crowd.reactions = readcrowdfile("CROWD.PBK");
    crowd.cheers = readcrowdfile("COMOS.PBK");
    bool ok = crowd.patternbank && crowd.reactions && crowd.cheers;
    if (ok && SNDbankadd(&crowd.patternslot, crowd.patternbank, getmemsize(crowd.patternbank)) < 0) {
        audreportdamaged("AUDIO\\CRWD\\CMIDI.BNK");
        ok = false;
    }
    if (!ok)
        crowd.patternslot = -1;
    if (ok && !addreactions(static_cast<uint8_t*>(crowd.reactions), getmemsize(crowd.reactions))) {
        audreportdamaged("AUDIO\\CRWD\\CROWD.PBK");
        ok = false;
    }
    // The cheer archive has no pack header: its pattern entries start at once.
    bool cheers = false;
    if (ok)
        crowd.cheerids = addpatterns(static_cast<uint8_t*>(crowd.cheers), getmemsize(crowd.cheers), &cheers);
    if (ok && !cheers)
        audreportdamaged("AUDIO\\CRWD\\COMOS.PBK");
    ok = ok && cheers;
    const size_t count = crowd.reactionids.size();
    if (ok && count) {
        crowd.records = static_cast<CrowdPlayRecord*>(reservememadr(
            "SNDCRD", static_cast<int32_t>(count * sizeof(CrowdPlayRecord)), static_cast<uint32_t>(audgetmemclass())));
        ok = crowd.records != nullptr;
    }
    if (!ok) {
        // Without all three files the crowd plays its beds only.
        freepatterns();
        return;
    }
    qinit(&crowd.freeplays, nullptr, nullptr);
    qinit(&crowd.playing, nullptr, nullptr);
    for (size_t i = 0; i < count; i++) {
        crowd.records[i] = CrowdPlayRecord{nullptr, 0, -1};
        qbottom(&crowd.freeplays, &crowd.records[i]);
    }
    crowd.patterns = true;
}

// Plays a pattern from 127 down to its volume over 16 ticks.
void playpattern(int id, int volume)
{
    auto* r = static_cast<CrowdPlayRecord*>(qpop(&crowd.freeplays));
    if (!r)
        return;
    r->volume = volume;
    r->handle = SNDseqplayPVB(id, -1, -1, -1);
    if (r->handle < 0) {
        qbottom(&crowd.freeplays, r);
        return;
    }
    SNDseqautovol(r->handle, PATTERN_RAMP, crowdvolume(volume));
    qbottom(&crowd.playing, r);
}

// A pattern of the list at random; nothing from an empty list.
void playrandom(const std::vector<int>& ids, int volume, int reaction)
{
    if (ids.empty()) {
        if (reaction >= 0)
            SNDcrowdevent(reaction);
        return;
    }
    const int id = ids[librandom() % ids.size()];
    if (reaction >= 0)
        SNDcrowdevent(reaction);
    playpattern(id, volume);
}

// Calls `f` on every playing record, keeping the order; a record for which it
// answers true goes back to the free records.
template <class F>
void walkplaying(F f)
{
    const uint32_t n = qlength(&crowd.playing);
    for (uint32_t i = 0; i < n; i++) {
        auto* r = static_cast<CrowdPlayRecord*>(qpop(&crowd.playing));
        if (!r)
            break;
        qbottom(f(r) ? &crowd.freeplays : &crowd.playing, r);
    }
}

}

void audloadcrowd()
{
    if (!audisenabled() || crowd.loaded)
        return;
    const bool practice = matchstate.gametype == GAMETYPE_PRACTICE;
    crowd.bank = readcrowdfile(practice ? "TRAFF.BNK" : "CROWD.BNK");
    crowd.file = readcrowdfile(practice ? "TRAFF.CRD" : "CROWD.CRD");
    bool ok = crowd.bank && crowd.file;
    if (ok && SNDbankadd(&crowd.bankslot, crowd.bank, getmemsize(crowd.bank)) < 0) {
        audreportdamaged(practice ? "AUDIO\\CRWD\\TRAFF.BNK" : "AUDIO\\CRWD\\CROWD.BNK");
        crowd.bankslot = -1;
        ok = false;
    }
    if (ok && SNDcrowdinit(crowd.bankslot, crowd.file, getmemsize(crowd.file)) < 0) {
        audreportdamaged(practice ? "AUDIO\\CRWD\\TRAFF.CRD" : "AUDIO\\CRWD\\CROWD.CRD");
        ok = false;
    }
    if (!ok) {
        if (crowd.bankslot >= 0)
            SNDbankremove(crowd.bankslot);
        crowd.bankslot = -1;
        crowdrelease(crowd.bank);
        crowdrelease(crowd.file);
        return;
    }
    crowd.loaded = true;
    if (!practice)
        loadpatterns();
}

void audunloadcrowd()
{
    if (!crowd.loaded)
        return;
    SNDcrowdstop();
    if (crowd.patterns)
        SNDmidistopall();
    SNDbankremove(crowd.bankslot);
    crowd.bankslot = -1;
    if (SoundHook restore = iSNDstate().crowdrestore)
        restore();
    crowdrelease(crowd.bank);
    crowdrelease(crowd.file);
    if (crowd.patterns) {
        crowd.patterns = false;
        freepatterns();
        qfree(&crowd.freeplays);
        qfree(&crowd.playing);
    }
    crowd.started = false;
    crowd.loaded = false;
}

int audcrowdloaded()
{
    return crowd.loaded ? 1 : 0;
}

void audstartcrowd(int volume)
{
    if (!crowd.loaded || crowd.started)
        return;
    crowd.savedvolume = volume;
    SNDcrowdstart(crowdvolume(volume));
    crowd.started = true;
    SNDcrowdcontrol(0);
}

void audsetcrowdlevel(int level)
{
    if (!crowd.loaded || !crowd.started)
        return;
    // The controller stops the program on a level outside its range.
    const int l = level < 0 ? 0 : level > 100 ? 100 : level;
    SNDcrowdcontrol(l * CROWD_TOP / 100);
}

void audplaycrowdpattern(int reaction, int volume)
{
    if (!crowd.loaded || !crowd.started || !crowd.patterns || crowdvolume(volume) <= 0)
        return;
    if (reaction < 0 || reaction >= CROWD_EVENTS)
        return;
    // A reaction the archive has no patterns for still moves the crowd.
    static const std::vector<int> none;
    const bool known = static_cast<size_t>(reaction) < crowd.reactionids.size();
    playrandom(known ? crowd.reactionids[static_cast<size_t>(reaction)] : none, volume, reaction);
}

void audplaycheerpattern(int volume)
{
    if (!crowd.loaded || !crowd.patterns || crowdvolume(volume) <= 0)
        return;
    playrandom(crowd.cheerids, volume, -1);
}

void audreapcrowdpatterns()
{
    if (!crowd.loaded || !crowd.patterns)
        return;
    walkplaying([](CrowdPlayRecord* r) {
        const int status = SNDseqstatus(r->handle);
        return status == 2 || status < 0;
    });
}

void audstopcrowdpatterns()
{
    if (!crowd.loaded || !crowd.patterns)
        return;
    walkplaying([](CrowdPlayRecord* r) {
        SNDseqstop(r->handle);
        return true;
    });
}

void audsetcrowdvolume(int percent)
{
    if (!crowd.loaded || !crowd.started)
        return;
    SNDcrowdsetvol(percent ? crowdvolume(crowd.savedvolume) : 0);
    if (!crowd.patterns)
        return;
    // Patterns still ramping keep their ramp.
    walkplaying([percent](CrowdPlayRecord* r) {
        if (SNDseqstatus(r->handle) == 3)
            SNDseqautovol(r->handle, PATTERN_RAMP, percent ? crowdvolume(r->volume) : 0);
        return false;
    });
}

void audpausecrowd()
{
    if (!crowd.loaded || !crowd.started)
        return;
    SNDcrowdfadeout(0);
    if (crowd.patterns)
        walkplaying([](CrowdPlayRecord* r) {
            SNDseqpause(r->handle);
            return false;
        });
}

void audresumecrowd()
{
    if (!crowd.loaded || !crowd.started)
        return;
    SNDcrowdfadein(0);
    if (crowd.patterns)
        walkplaying([](CrowdPlayRecord* r) {
            SNDseqresume(r->handle);
            return false;
        });
}

std::vector<int> audcrowdpatternhandles()
{
    std::vector<int> handles;
    if (crowd.patterns)
        for (uint32_t i = 0; i < qlength(&crowd.playing); i++)
            handles.push_back(static_cast<CrowdPlayRecord*>(qfindindex(&crowd.playing, i))->handle);
    return handles;
}
