// Stream files come from the CD as they are: any bytes must be cut into chunks
// that fit their rings, handed to the stream (or the sub-stream) whose
// identifier they carry, and end at the first "SCEl" wherever it stands, or
// stop the stream cleanly; the reader must always come to rest.
//
// A primary stream with a sub-stream for "SC.." identifiers (as a movie's
// sound travels beside its pictures) reads each input as a file from the CD.
// The seeds are stream files our chunk writer makes. See tests/fuzzing.h for
// the two ways to run it.
#include <cstring>
#include <string>
#include <thread>

#include "fuzzing.h"
#include "lib/core/bytes.h"
#include "lib/core/fatal.h"
#include "lib/core/memory.h"
#include "lib/core/threads.h"
#include "lib/io/cdstream.h"
#include "lib/io/files.h"
#include "lib/io/streamwrite.h"
#include "os/files.h"
#include "os/waitfor.h"

namespace {

constexpr uint32_t RING = 16384, SUBRING = 4096;
constexpr uint32_t SC = 0x53430000, HIGHTWO = 0xFFFF0000;

CdStream* primary;
CdStream* sound;
std::filesystem::path root, disc;

// The tree is made once; the file table and the streams are opened for an
// input and, in a test program, closed after it (see FUZZ_KEEPRUNNING).
bool ready()
{
    static const bool made = [] {
        initthreads();
        if (!getmemclass(0) && !initmemory(16 * 1024 * 1024))
            return false;
        root = std::filesystem::temp_directory_path() / ("varovm-streamfuzz-" + std::to_string(::getpid()));
        disc = root / "Disc";
        std::filesystem::create_directories(root / "Install");
        std::filesystem::create_directories(disc);
        return true;
    }();
    if (!made)
        return false;
    if (primary)
        return true;
    os::setinstalldir((root / "Install").string());
    os::setcddir('E', disc.string());
    libreporterrors = 0;
    if (initfiles() != 1)
        return false;
    primary = newcdstream(RING, 1000, 0);
    sound = primary ? newsubstream(SC, HIGHTWO, SUBRING, 0) : nullptr;
    return sound != nullptr;
}

void closeall()
{
    delstream(primary);
    primary = sound = nullptr;
    shutfiletable();
    os::setcddir('E', "");
    os::setinstalldir("");
    libreporterrors = 1;
}

// Takes what both streams hand out until the reader rests and nothing more
// comes; what broke, or null.
const char* drain()
{
    CdStream* streams[2] = {primary, sound};
    const uint32_t rings[2] = {RING, SUBRING};
    bool ended[2] = {false, false};
    const char* broken = nullptr;
    const bool rested = waitfor([&] {
        const bool idle = isstreamidle() == 1;
        bool any = false;
        for (int k = 0; k < 2; k++) {
            StreamChunkHeader* c = getstreamchunk(streams[k]);
            if (!c)
                continue;
            any = true;
            if (isstreamend(c)) {
                ended[k] = true;
                continue;
            }
            const uint32_t size = streamchunksize(c);
            if (size < STREAMCHUNK_HEADER && size != 0)
                broken = broken ? broken : "a chunk smaller than its header";
            else if (size > rings[k] / 2)
                broken = broken ? broken : "a chunk larger than half its ring";
            else if (size && ended[k])
                broken = broken ? broken : "a chunk handed out after the end";
            // A sub-stream that takes "SC.." chunks takes the end chunk too:
            // for it, that chunk is the end.
            if (size && streamchunkid(c) == STREAMID_END)
                ended[k] = true;
            else if (size && k == 1 && (streamchunkid(c) & HIGHTWO) != SC && streamchunkid(c) != 0)
                broken = broken ? broken : "a chunk in the sub-stream that is not its";
            releasestreamchunk(streams[k], c);
        }
        return !any && idle;
    });
    if (!rested)
        return "the stream never came to rest";
    return broken;
}

const char* checkstream(const uint8_t* data, size_t size)
{
    if (!ready())
        return "no stream to read with";
    fuzzwritefile(disc / "FUZZ.STR", FuzzBytes(data, data + size));
    openstreamfile(primary, "E:\\fuzz.str");
    const char* broken = drain();
    if (!FUZZ_KEEPRUNNING)
        closeall();
    return broken;
}

std::vector<FuzzBytes> streamseeds()
{
    std::vector<FuzzBytes> seeds;
    auto chunk = [](std::vector<uint8_t>& out, const char* id, uint32_t length, int k) {
        std::vector<uint8_t> data(length);
        for (uint32_t i = 0; i < length; i++)
            data[i] = uint8_t(i * 7 + uint32_t(k) * 131);
        putstreamchunk(out, id, data.data(), length);
    };
    std::vector<uint8_t> movie;
    for (int k = 0; k < 6; k++) {
        chunk(movie, "VFRM", 900 + uint32_t(k) * 200, k);
        chunk(movie, "SCDl", 300, k);
    }
    putstreamend(movie);
    seeds.push_back(movie);
    std::vector<uint8_t> music;
    chunk(music, "SCHl", 40, 0);
    for (int k = 0; k < 8; k++)
        chunk(music, "SCDl", 1500, k);
    putstreamend(music);
    chunk(music, "VFRM", 100, 9);  // after the end: never handed out
    seeds.push_back(music);
    return seeds;
}

}  // namespace

VAROVM_FUZZ_TARGET(CdStreamFuzz, checkstream, streamseeds)
