// The commentary's phrase data comes from the install tree: any bytes in
// place of the info file ("PHRS.INF"), the row offsets ("PHRS.HDR"), the
// variant archive ("TYPE.PBK") or the phrase records ("PHRS.PBK") leave
// speech off or the phrase data closed, or give phrases that are read whole
// or refused, without a byte read out of bounds; every phrase asked for, said
// or refused, gives its request back, and the data closes cleanly.
//
// An input is a selector byte (which file: 0 the info file, 1 the row
// offsets, 2 the variant archive, 3 the records) and that file's bytes; the
// other three are our writer's. See tests/fuzzing.h for the two ways to run
// it.
#include <chrono>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "audio/audio.h"
#include "audio/packwrite.h"
#include "audio/phrasewrite.h"
#include "db/competition.h"
#include "db/database.h"
#include "fuzzing.h"
#include "lib/core/fatal.h"
#include "lib/core/memory.h"
#include "lib/core/systask.h"
#include "lib/core/threads.h"
#include "lib/core/timer.h"
#include "lib/io/asyncread.h"
#include "lib/io/files.h"
#include "lib/sound/bankwrite.h"
#include "lib/sound/fakeplatform.h"
#include "lib/sound/servetick.h"
#include "lib/sound/sndlib.h"
#include "os/files.h"
#include "os/tempdir.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr int REQUESTS = 8;
constexpr int32_t PLAYER = 100;   // the named player's name-sample id
const char* const NAMES[4] = {"PHRS.INF", "PHRS.HDR", "TYPE.PBK", "PHRS.PBK"};

Bytes patch(int count)
{
    PatchSpec p;
    PatchRegion r;
    r.count = count;
    r.data.assign(static_cast<size_t>(count) * 2, 0x18);
    p.regions.push_back(r);
    return writepatch(p);
}

// Plain phrases, each kind of name, a type no lookup takes, a name variant
// in the high bits, an empty row and a record shared by two rows.
const PhraseFiles& sample()
{
    static const PhraseFiles files = [] {
        const std::vector<std::vector<PhraseVariantSpec>> rows = {
            {{0, patch(40)}, {0, patch(50)}},
            {{uint8_t(2 | 1 << 6), patch(30)}},
            {{4, patch(30)}, {uint8_t(6 | 1 << 6), patch(20)}},
            {{7, patch(30)}},
            {{5, patch(30)}, {0x80, patch(24)}},
            {},
            {{0, patch(40)}},
        };
        return writephrasefiles(rows, 0, "fuzz speech");
    }();
    return files;
}

const Bytes& samplefile(int which)
{
    const PhraseFiles& f = sample();
    const Bytes* files[4] = {&f.info, &f.header, &f.types, &f.data};
    return *files[which];
}

void write(const std::string& path, const uint8_t* data, size_t size)
{
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(data), std::streamsize(size));
}

// The install tree with the name packs the phrase types ask for, made once.
TempDir& phrasetree()
{
    static TempDir root;
    static const bool made = [] {
        if (!getmemclass(0)) {
            initthreads();
            initmemory(STARTUP_ARENA_SIZE);
        }
        std::vector<SoundPackSpec> players, teams;
        for (int e = 0; e < 6; e++)
            players.push_back({"n" + std::to_string(e), 0, patch(20)});
        for (int e = 0; e < 2; e++)
            teams.push_back({"t" + std::to_string(e), 0, patch(20)});
        const Bytes player = writesoundpack(3, players), team = writesoundpack(1, teams);
        write(root.dir("Install/AUDIO/PLRS") + "/P00100.PBK", player.data(), player.size());
        const std::string t = root.dir("Install/AUDIO/TEAM");
        write(t + "/A_T0018.PBK", team.data(), team.size());
        write(t + "/A_T0026.PBK", team.data(), team.size());
        root.dir("Install/AUDIO/PHRS");
        return true;
    }();
    (void)made;
    return root;
}

// Background loads complete from a system task; with no timer running here,
// the harness moves the system tick on itself, as the timer would. False
// when the condition has not come after a generous bound.
template <class Condition>
bool settle(Condition condition)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        systemticks.fetch_add(1);
        runsystemtasks();
        std::this_thread::yield();
    }
    return true;
}

bool noloadsleft()
{
    return asyncfreerecords() == 0 || asyncfreerecords() == 2 * 16;
}

bool readydone()
{
    for (const AudSpeechItem& i : audspeechview().ready)
        if (!i.loaded)
            return false;
    return true;
}

// A played phrase runs a little, then everything said is stopped.
void playandstop()
{
    for (int t = 0; t < 3; t++) {
        audservicespeech();
        servetick();
    }
    audstopcommentary();
}

struct Said {
    int sentences = 0, events = 0;
};

// Every row the variant archive may hold and one past it, every variant and
// one past it: as a sentence phrase read at once, then as an event phrase
// read in the background.
const char* sayeverything(Said* said)
{
    const int rows = 10;
    for (int32_t row = -1; row < rows; row++) {
        const int variants = audphrasevariants(row);
        if (variants < 0)
            return "a negative variant count";
        for (int32_t v = 0; v <= variants && v < 10; v++) {
            if (audaddsentencephrase(row, v, 1)) {
                said->sentences++;
                if (audspeechview().ready.empty() || !audspeechview().ready[0].loaded)
                    return "a sentence phrase taken but not read";
                audflushsentence();
                playandstop();
            }
            if (audsayevent(PLAYER, 0, row, v, 1)) {
                said->events++;
                if (!settle(readydone))
                    return "an event phrase never finished loading";
                playandstop();
            }
            if (!settle(noloadsleft))
                return "a load still in flight after stopping";
            if (audspeechview().free != REQUESTS)
                return "a request was not given back";
        }
    }
    return nullptr;
}

// The info file's checks as the speech data's readers need them: the version
// text ends inside the file.
const char* checkversion(const uint8_t* info, size_t size)
{
    const char* version = audspeechversion();
    if (!version)
        return "speech loaded without its version";
    if (size <= 12 || std::memchr(info + 12, 0, size - 12) == nullptr)
        return "speech loaded from an info file whose version does not end";
    if (std::strcmp(version, reinterpret_cast<const char*>(info + 12)) != 0)
        return "the version is not the info file's";
    return nullptr;
}

const char* sayphrases(const std::string& dir, const uint8_t* data, size_t size)
{
    const int which = data[0] % 4;
    const Bytes given(data + 1, data + size);
    for (int i = 0; i < 4; i++) {
        const Bytes& file = i == which ? given : samplefile(i);
        write(dir + "/" + NAMES[i], file.data(), file.size());
    }
    audshutspeech();
    audclosephrasedata();
    audopenphrasedata();
    audinitspeech();
    const bool ours = given == samplefile(which);
    if (ours && (!audphrasedataopen() || !audspeechloaded()))
        return "our own phrase data did not open";
    const Bytes& info = which == 0 ? given : samplefile(0);
    const char* broken = audspeechloaded() ? checkversion(info.data(), info.size()) : nullptr;
    Said said;
    if (!broken && audspeechloaded()) {
        audloadteamnames();
        audloadpack(PLAYER, "AUDIO\\PLRS\\P00100.PBK", audgetmemclass());
        broken = sayeverything(&said);
    }
    // Ours: sentence phrases name no player, so only the plain ones and the
    // teams' are said at once; events say all but the refused type.
    if (!broken && ours && (said.sentences != 5 || said.events != 8))
        broken = "our own phrases were not said as they should be";
    audshutspeech();
    audclosephrasedata();
    if (!broken && (audspeechloaded() || audphrasedataopen()))
        broken = "the speech data did not close";
    return broken;
}


TeamInfo teams[2];

const char* checkphrases(const uint8_t* data, size_t size)
{
    if (size < 1 || size > 256 * 1024)
        return nullptr;
    TempDir& root = phrasetree();
    libreporterrors = 1;   // as the game runs: a damaged file must not reach a fatal report
    if (!audisenabled()) {
        os::setinstalldir(root.str() + "/Install");
        if (!initfiles())
            return "no file table";
        iSNDsetplatform(&MIXERONLY);
        audsetmemsize(3 * 1024 * 1024);
        if (!audinit())
            return "audio did not start";
    }
    teams[0].id = 18;
    teams[1].id = 26;
    tourgetsetup(0)->team = &teams[0];
    tourgetsetup(1)->team = &teams[1];
    const char* broken = sayphrases(root.str() + "/Install/AUDIO/PHRS", data, size);
    if (!FUZZ_KEEPRUNNING) {
        tourgetsetup(0)->team = tourgetsetup(1)->team = nullptr;
        audshutdown();
        iSNDsetplatform(nullptr);
        shutfiletable();
        os::setinstalldir("");
    }
    return broken;
}

std::vector<FuzzBytes> phraseseeds()
{
    std::vector<FuzzBytes> out;
    for (uint8_t which = 0; which < 4; which++) {
        FuzzBytes s{which};
        const Bytes& file = samplefile(which);
        s.insert(s.end(), file.begin(), file.end());
        out.push_back(s);
    }
    return out;
}

}  // namespace

VAROVM_FUZZ_TARGET(PhraseDataFuzz, checkphrases, phraseseeds)
