// Saved replays and their index come from disk. Any replay file the check
// accepts must play from its newest to its oldest frame and back without a
// byte read out of bounds, every frame shown passing the frame check; any
// index must list only names that end within their entry.
//
// The first byte says what the rest is: 0 a replay in short form (the body,
// then the render set-up as the last 2544 bytes; laid out as the file would
// hold them), 1 a whole replay file as it lies on disk, 2 an index file. See
// tests/fuzzing.h for the two ways to run it.
#include <cstring>
#include <string>
#include <vector>

#include "fuzzing.h"
#include "lib/core/fatal.h"
#include "lib/core/memory.h"
#include "lib/core/threads.h"
#include "lib/io/files.h"
#include "os/files.h"
#include "os/tempdir.h"
#include "present/rendersetup.h"
#include "present/replay.h"
#include "present/replayctl.h"
#include "present/replayfile.h"
#include "shell/loader.h"
#include "shell/paths.h"

namespace {

TempDir root;
std::string installdir;

bool ready()
{
    static const bool done = [] {
        initthreads();
        if (!getmemclass(0) && initmemory(STARTUP_ARENA_SIZE) != 1)
            return false;
        installdir = root.dir("Install");
        root.dir("Install/user");
        os::setinstalldir(installdir);
        libreporterrors = 0;
        if (initfiles() != 1)
            return false;
        setfilechecktable(nullptr, 0);
        setgameloaderhooks(nullptr);
        initpaths();
        // Two slots whose files exist.
        std::vector<uint8_t> sample(REPLAYFILE_SIZE);
        rplsamplefile(sample.data(), 8);
        fuzzwritefile(installdir + "/user/rply0000.dat", sample);
        fuzzwritefile(installdir + "/user/rply0002.dat", sample);
        rplinit(REPLAY_RINGSIZE, REPLAY_RINGFLAGS);
        return true;
    }();
    return done;
}

const char* playwhole(const std::vector<uint8_t>& file, int32_t n)
{
    if (rplstartplayback(file.data(), -1) != n + 1)
        return "playback refused an accepted file";
    const auto frameok = [] { return rplframefault(rplgetshownframe(), nullptr) == nullptr; };
    int32_t pos[33], head[11], pos2[33], head2[11], rp[3], rh, bp[3], bd, n1, n2;
    for (int32_t i = 0; i < n; i++) {
        rplstepback(1);
        if (!frameok())
            return "a rebuilt frame fails the frame check";
        rplgetframedata(pos, head, pos2, head2, rp, &rh, bp, &bd, &n1, &n2);
    }
    for (int32_t i = 0; i < n; i++)
        rplstepforward(1);
    const bool back = std::memcmp(rplgetshownframe(), file.data() + 4, sizeof(ReplayFrame)) == 0;
    rplstopplayback(-1);
    return back ? nullptr : "forward again does not reach the newest frame";
}

const char* checkreplay(std::vector<uint8_t>& file)
{
    const char* reason = nullptr;
    const int32_t n = rplcheckfile(file.data(), file.size(), nullptr, &reason);
    if (n < 0)
        return reason ? nullptr : "refused without a reason";
    return playwhole(file, n);
}

const char* checkindex(const uint8_t* data, size_t size)
{
    fuzzwritefile(installdir + "/user/rplyindx.dat", FuzzBytes(data, data + size));
    readreplayindex();
    if (!getreplayindex())
        return "no index";
    if (qlength(getreplayqueue(0)) + qlength(getreplayqueue(1)) != uint32_t(REPLAYINDEX_ENTRIES))
        return "entries lost from the queues";
    const char* lines[REPLAYINDEX_ENTRIES];
    listreplays(lines, REPLAYINDEX_ENTRIES);
    for (const char* line : lines)
        if (strnlen(line, REPLAYNAME_SIZE) >= size_t(REPLAYNAME_SIZE))
            return "a listed name runs past its entry";
    const uint32_t used = qlength(getreplayqueue(1));
    if (used > 2)
        return "an entry without its file is used";
    for (uint32_t i = 0; i < used; i++)
        if (loadreplayslot(int32_t(i)) != 1)
            return "a sample replay did not load";
    freeloadedreplay();
    freereplayindex();
    return nullptr;
}

const char* check(const uint8_t* data, size_t size)
{
    if (!ready())
        return "no memory";
    if (size < 1)
        return nullptr;
    const uint8_t kind = data[0] % 3;
    data++;
    size--;
    if (kind == 2)
        return checkindex(data, size);
    std::vector<uint8_t> file;
    if (kind == 1) {
        file.assign(data, data + size);
    } else {
        if (size < size_t(MATCHRENDERSETUP_SIZE) || size - MATCHRENDERSETUP_SIZE > size_t(REPLAYFILE_BODY))
            return nullptr;
        file.assign(REPLAYFILE_SIZE, 0);
        const size_t body = size - MATCHRENDERSETUP_SIZE;
        std::memcpy(file.data(), data, body);
        std::memcpy(file.data() + REPLAYFILE_SETUP, data + body, MATCHRENDERSETUP_SIZE);
    }
    return checkreplay(file);
}

std::vector<FuzzBytes> seeds()
{
    std::vector<FuzzBytes> out;
    for (int32_t frames : {1, 12, 40}) {
        std::vector<uint8_t> file(REPLAYFILE_SIZE);
        rplsamplefile(file.data(), frames);
        const int32_t body = rplbodysize(file.data());
        FuzzBytes compact{0};
        compact.insert(compact.end(), file.begin(), file.begin() + body);
        compact.insert(compact.end(), file.begin() + REPLAYFILE_SETUP,
                       file.begin() + REPLAYFILE_SETUP + MATCHRENDERSETUP_SIZE);
        out.push_back(compact);
        if (frames == 12) {
            FuzzBytes whole{1};
            whole.insert(whole.end(), file.begin(), file.end());
            out.push_back(whole);
        }
    }
    FuzzBytes index(1 + REPLAYINDEX_SIZE, 0);
    index[0] = 2;
    const char* names[3] = {"Cup final", "Gone", "Late winner"};
    for (int i = 0; i < 3; i++)
        std::memcpy(&index[1 + size_t(i) * REPLAYINDEX_ENTRY + 5], names[i], std::strlen(names[i]));
    out.push_back(index);
    return out;
}

}  // namespace

VAROVM_FUZZ_TARGET(ReplayFilesFuzz, check, seeds)
