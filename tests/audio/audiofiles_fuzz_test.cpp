// The sound files of the install tree go through the audio module's own
// loaders into the game's arena: any byte string in place of an effects bank,
// the crowd's bank or crowd file, a sound pack (team and player names,
// chants) or the anthems' sequence is refused (the game goes on without it)
// or loaded and played, without a fatal report and without a byte read
// outside the file. The anthem banks reach the same bank check through the
// background reader (the bank player is fuzzed on its own).
//
// An input is a selector byte (which file, modulo 5) and that file's bytes;
// the other files are our writers'. See tests/fuzzing.h for the two ways to
// run it.
#include <string>
#include <vector>

#include "audio/audio.h"
#include "audio/packwrite.h"
#include "fuzzing.h"
#include "lib/io/files.h"
#include "lib/sound/bankwrite.h"
#include "lib/sound/crowd.h"
#include "lib/sound/crowdwrite.h"
#include "lib/sound/fakeplatform.h"
#include "lib/sound/sequencewrite.h"
#include "lib/sound/servetick.h"
#include "lib/sound/sndlib.h"
#include "match/matchstate.h"
#include "os/files.h"
#include "os/tempdir.h"
#include "testarena.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes patchbank(int count)
{
    PatchSpec p;
    PatchRegion r;
    r.count = 32;
    r.data.assign(64, 0x30);
    r.envelope = {{5, 127}, {-1, 90}, {10, 0}};
    r.tags = {{9, 3}, {8, 2}};
    p.regions.push_back(r);
    std::vector<const PatchSpec*> all(size_t(count), &p);
    return writebank(all, 4);
}

Bytes crowdfile()
{
    CrowdSpec c;
    c.beds[0] = 0;
    for (auto& e : c.events)
        e.active = true;
    return writecrowd(c);
}

Bytes namepack()
{
    PatchSpec p;
    PatchRegion r;
    r.count = 16;
    r.data.assign(32, 0x10);
    p.regions.push_back(r);
    return writesoundpack(1, {{"a", 0, writepatch(p)}, {"b", 2, writepatch(p)}});
}

Bytes sequence()
{
    SequenceWriter w;
    w.program(0, 0).noteon(0, 60, 100, 20).noteoff(0, 60).end();
    return w.bytes;
}

void write(const std::string& path, const Bytes& b)
{
    fuzzwritefile(path, b);
}

// The files by selector, as the loaders name them under the install tree.
const char* const FILES[] = {"AUDIO/SFXS/game00.bnk", "AUDIO/CRWD/CROWD.BNK", "AUDIO/CRWD/CROWD.CRD",
                             "AUDIO/TEAM/PACK.PBK", "AUDIO/ANTH/ANTHEM.QZM"};
constexpr int KINDS = 5;

// The install tree with our writers' files, made once.
TempDir& audiotree()
{
    static TempDir root;
    static const bool made = [] {
        root.dir("Install/AUDIO/SFXS");
        root.dir("Install/AUDIO/CRWD");
        root.dir("Install/AUDIO/TEAM");
        root.dir("Install/AUDIO/ANTH");
        return testarenaup();
    }();
    (void)made;
    return root;
}

void putgood(const std::string& install)
{
    static const Bytes bank = patchbank(4), crowd = crowdfile(), pack = namepack(), seq = sequence();
    write(install + "/AUDIO/SFXS/game00.bnk", bank);
    write(install + "/AUDIO/SFXS/plrs00.bnk", bank);
    write(install + "/AUDIO/SFXS/plrs01.bnk", bank);
    write(install + "/AUDIO/CRWD/CROWD.BNK", bank);
    write(install + "/AUDIO/CRWD/CROWD.CRD", crowd);
    write(install + "/AUDIO/TEAM/PACK.PBK", pack);
    write(install + "/AUDIO/ANTH/ANTHEM.QZM", seq);
}

const char* playfiles(int kind)
{
    audloadsfxbanks();
    for (int patch = 0; patch < 8; patch++) {
        audplaymatchsfx(patch, 100);
        audplaypansfx(0, patch, patch * 25 - 100, 100);
        audplaypansfx(1, patch, 100 - patch * 25, 100);
    }
    matchstate.gametype = 0;
    audloadcrowd();
    audstartcrowd(100);
    for (int level = 0; level <= 100; level += 25) {
        audsetcrowdlevel(level);
        servetick();
    }
    if (SoundPack* pack = audloadpack(7, "AUDIO\\TEAM\\PACK.PBK", audgetmemclass())) {
        for (int i = 0; i < 4; i++)
            if (SoundPackEntry* e = audfindentry(pack->group, 7, i))
                audplayentry(e, 100, 64);
        for (int t = 0; t < 10; t++)
            servetick();
        audfreepack(pack);
    } else if (kind != 3) {
        return "a good pack was refused";
    }
    for (int t = 0; t < 40; t++)
        servetick();
    audunloadcrowd();
    audunloadsfxbanks();
    if (audcrowdloaded() || iSNDcrowdstate() != 0)
        return "the crowd is still loaded";
    return nullptr;
}

const char* checkfiles(const uint8_t* data, size_t size)
{
    if (size < 1 || size > 256 * 1024)
        return nullptr;
    TempDir& root = audiotree();
    const std::string install = root.str() + "/Install";
    const int kind = data[0] % KINDS;
    putgood(install);
    const Bytes file(data + 1, data + size);
    write(install + "/" + FILES[kind], file);
    if (kind == 0) {
        write(install + "/AUDIO/SFXS/plrs00.bnk", file);
        write(install + "/AUDIO/SFXS/plrs01.bnk", file);
    }
    // The anthems' sequence is read when the audio starts: each input starts it.
    os::setinstalldir(install);
    if (!initfiles())
        return "no file table";
    iSNDsetplatform(&MIXERONLY);
    audsetmemsize(1024 * 1024);
    if (!audinit())
        return "audio did not start";
    const char* broken = playfiles(kind);
    audshutdown();
    iSNDsetplatform(nullptr);
    shutfiletable();
    os::setinstalldir("");
    return broken;
}

std::vector<FuzzBytes> audiofileseeds()
{
    const Bytes good[KINDS] = {patchbank(4), patchbank(2), crowdfile(), namepack(), sequence()};
    std::vector<FuzzBytes> all;
    for (int k = 0; k < KINDS; k++) {
        FuzzBytes b{uint8_t(k)};
        b.insert(b.end(), good[k].begin(), good[k].end());
        all.push_back(b);
    }
    return all;
}

}  // namespace

VAROVM_FUZZ_TARGET(AudioFilesFuzz, checkfiles, audiofileseeds)
