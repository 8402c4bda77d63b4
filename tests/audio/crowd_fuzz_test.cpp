// Crowd pattern archives come from the install tree: any byte string in
// place of the reaction archive ("CROWD.PBK") or the cheer archive
// ("COMOS.PBK") is refused or gives patterns the sequencer takes or refuses,
// and every reaction and cheer then plays or stays silent without a byte read
// out of bounds; unloading the crowd leaves no pattern playing.
//
// An input is a selector byte (bit 0: which archive) and that file's bytes;
// the other crowd files are our writers'. See tests/fuzzing.h for the two
// ways to run it.
#include <fstream>
#include <string>
#include <vector>

#include "audio/audio.h"
#include "audio/packwrite.h"
#include "fuzzing.h"
#include "lib/core/memory.h"
#include "lib/core/threads.h"
#include "lib/io/files.h"
#include "lib/sound/bankwrite.h"
#include "lib/sound/crowd.h"
#include "lib/sound/crowdwrite.h"
#include "lib/sound/fakeplatform.h"
#include "lib/sound/sequencer.h"
#include "lib/sound/sequencewrite.h"
#include "lib/sound/servetick.h"
#include "lib/sound/sndlib.h"
#include "match/matchstate.h"
#include "os/files.h"
#include "os/tempdir.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes pattern(int ticks)
{
    SequenceWriter w;
    w.program(0, 0).noteon(0, 60, 100, ticks).noteoff(0, 60).end();
    return w.bytes;
}

Bytes onepatchbank()
{
    PatchSpec p;
    PatchRegion r;
    r.count = 32;
    r.data.assign(64, 0x30);
    p.regions.push_back(r);
    return writebank({&p}, 4);
}

void write(const std::string& path, const uint8_t* data, size_t size)
{
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(data), std::streamsize(size));
}

// The install tree with the crowd's other files, made once.
TempDir& crowdtree()
{
    static TempDir root;
    static const bool made = [] {
        const std::string d = root.dir("Install/AUDIO/CRWD");
        if (!getmemclass(0)) {
            initthreads();
            initmemory(STARTUP_ARENA_SIZE);
        }
        CrowdSpec c;
        c.beds[0] = 0;
        for (auto& e : c.events)
            e.active = true;
        const Bytes bank = onepatchbank(), crowd = writecrowd(c);
        write(d + "/CROWD.BNK", bank.data(), bank.size());
        write(d + "/CMIDI.BNK", bank.data(), bank.size());
        write(d + "/CROWD.CRD", crowd.data(), crowd.size());
        return true;
    }();
    (void)made;
    return root;
}

SoundPackSpec entry(int ticks)
{
    return {"pat", 0, pattern(ticks)};
}

std::vector<FuzzBytes> crowdseeds()
{
    const Bytes reactions = writereactionarchive({{entry(5)}, {entry(3), entry(8)}, {}});
    const Bytes cheers = writepatternarchive({entry(4), entry(2)});
    FuzzBytes a{0}, b{1};
    a.insert(a.end(), reactions.begin(), reactions.end());
    b.insert(b.end(), cheers.begin(), cheers.end());
    return {a, b};
}

const char* playcrowd(const std::string& dir, const uint8_t* data, size_t size);


const char* checkcrowd(const uint8_t* data, size_t size)
{
    if (size < 1 || size > 256 * 1024)
        return nullptr;
    TempDir& root = crowdtree();
    if (!audisenabled()) {
        os::setinstalldir(root.str() + "/Install");
        if (!initfiles())
            return "no file table";
        iSNDsetplatform(&MIXERONLY);
        audsetmemsize(1024 * 1024);
        if (!audinit())
            return "audio did not start";
    }
    const char* broken = playcrowd(root.str() + "/Install/AUDIO/CRWD", data, size);
    if (!FUZZ_KEEPRUNNING) {
        audshutdown();
        iSNDsetplatform(nullptr);
        shutfiletable();
        os::setinstalldir("");
    }
    return broken;
}

const char* playcrowd(const std::string& dir, const uint8_t* data, size_t size)
{
    static const std::vector<FuzzBytes> good = crowdseeds();
    const bool cheers = data[0] & 1;
    const FuzzBytes& other = good[cheers ? 0 : 1];
    write(dir + (cheers ? "/COMOS.PBK" : "/CROWD.PBK"), data + 1, size - 1);
    write(dir + (cheers ? "/CROWD.PBK" : "/COMOS.PBK"), other.data() + 1, other.size() - 1);
    matchstate.gametype = 0;
    audloadcrowd();
    if (!audcrowdloaded())
        return "the crowd did not load";
    audstartcrowd(100);
    for (int round = 0; round < 2; round++) {
        for (int reaction = 0; reaction < 17; reaction++)
            audplaycrowdpattern(reaction, 100);
        audplaycheerpattern(100);
        for (int t = 0; t < 4; t++)
            servetick();
        audreapcrowdpatterns();
    }
    const std::vector<int> handles = audcrowdpatternhandles();
    audunloadcrowd();
    if (audcrowdloaded() || iSNDcrowdstate() != 0)
        return "the crowd is still loaded";
    if (!audcrowdpatternhandles().empty())
        return "patterns still listed";
    for (int h : handles)
        if (SNDseqstatus(h) == 3 || SNDseqstatus(h) == 6)
            return "a pattern plays on after unloading";
    return nullptr;
}

}  // namespace

VAROVM_FUZZ_TARGET(CrowdPatternFuzz, checkcrowd, crowdseeds)
