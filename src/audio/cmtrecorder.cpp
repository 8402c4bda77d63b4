// The recording hooks of the commentary engine (see cmtrecorder.h).
#include "audio/cmtrecorder.h"

#include <cinttypes>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <string>

#include "audio/cmtrows.h"
#include "audio/commentary.h"
#include "match/matchstate.h"

namespace {

// Turns the engine's hook calls into a text log. cmtstartrecording stores the stream and the
// directory, zeroes the counter and then hands the functions below to the three hook setters. From
// then on the speech, effect and crowd hooks pass their arguments to line(), which stamps them
// with matchstate.matchticks, while the memory and file hooks do real work on the heap and on
// disk. The stream, directory and counter are shared globals, so there is one recording at a time.
// The stream stays the caller's to close.
std::FILE* out;
std::string dir;
unsigned long lines;

// The attribute lets the compiler check the values against the format, so a wrong PRId32 shows up
// at build time.
void line(const char* call, const char* fmt, ...) __attribute__((format(printf, 2, 3)));

void line(const char* call, const char* fmt, ...)
{
    // Counted before the stream is tested, so the count rises with a null stream too.
    lines++;
    if (!out)
        return;
    std::fprintf(out, "%" PRIu32 " %s", matchstate.matchticks, call);
    va_list args;
    va_start(args, fmt);
    std::vfprintf(out, fmt, args);
    va_end(args);
    std::fputc(0x0A, out);
}

// The null result is what the engine's release() stores back into the owner.
void* freeblock(void* block)
{
    std::free(block);
    return nullptr;
}

int recorderreserve(const char*, void** owner, uint32_t size)
{
    *owner = std::calloc(1, size ? size : 1);
    return *owner != nullptr;
}

// Returns 1 when loaded, 0 for no directory or no file that opens, and -1 for a read error or a
// wrong size. cmtloadtables keeps its table on 0 and fails on -1.
int load(const char* name, void* buffer, uint32_t size)
{
    if (dir.empty())
        return 0;
    std::FILE* f = std::fopen((dir + "/" + name).c_str(), "rb");
    if (!f)
        return 0;
    std::string bytes;
    char chunk[4096];
    size_t n;
    // Stops soon after the size is passed, so an oversized file is not read whole but still fails
    // the size test.
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0 && bytes.size() <= size)
        bytes.append(chunk, n);
    const bool bad = std::ferror(f) != 0;
    std::fclose(f);
    if (bad || bytes.size() != size)
        return -1;
    std::memcpy(buffer, bytes.data(), size);
    return 1;
}

const char* version()
{
    return "recorder";
}

int variants(int32_t row)
{
    return cmtrowknown(row) ? CMT_RECORDVARIANTS : 0;
}

int sayname(int32_t nameid, int32_t kind)
{
    line("name", " %" PRId32 " kind %" PRId32, nameid, kind);
    return 1;
}

int sayevent(int32_t nameid, int32_t team, int32_t row, int32_t variant, int32_t urgency)
{
    line("say", " row %" PRId32 " variant %" PRId32 " name %" PRId32 " team %" PRId32 " urgency %" PRId32, row,
         variant, nameid, team, urgency);
    return 1;
}

int addphrase(int32_t row, int32_t variant, int32_t urgency)
{
    line("sentence", " row %" PRId32 " variant %" PRId32 " urgency %" PRId32, row, variant, urgency);
    return 1;
}

int playsentence()
{
    line("play", "%s", "");
    return 1;
}

void sfx(int32_t effect, int32_t volume)
{
    line("effect", " %" PRId32 " volume %" PRId32, effect, volume);
}

void pansfx(int32_t bank, int32_t effect, int32_t pan, int32_t volume)
{
    line(bank ? "ambient" : "placed", " %" PRId32 " pan %" PRId32 " volume %" PRId32, effect, pan, volume);
}

void reaction(int32_t r, int32_t volume)
{
    line("crowd", " %" PRId32 " volume %" PRId32, r, volume);
}

void ambience(int32_t volume)
{
    line("ambience", " volume %" PRId32, volume);
}

void level(int32_t l)
{
    line("level", " %" PRId32, l);
}

void chant(int32_t kind, int32_t a, int32_t b, int32_t offset, int32_t volume)
{
    line("chant", " %" PRId32 " parts %" PRId32 " %" PRId32 " offset %" PRId32 " volume %" PRId32, kind, a, b,
         offset, volume);
}

void fadechants(int32_t t)
{
    line("fadechants", " %" PRId32, t);
}

void anthem(int32_t side, int32_t volume)
{
    line("anthem", " %" PRId32 " volume %" PRId32, side, volume);
}

void fadeanthem()
{
    line("fadeanthem", "%s", "");
}

void recordercheer(int32_t volume)
{
    line("cheer", " volume %" PRId32, volume);
}

void boosted(int32_t effect, int32_t volume)
{
    line("boosted", " %" PRId32 " volume %" PRId32, effect, volume);
}

}  // namespace

void cmtstartrecording(std::FILE* to, const char* tuningdir)
{
    out = to;
    dir = tuningdir ? tuningdir : "";
    lines = 0;
    cmtsetbasehooks(freeblock, recorderreserve, load, version);
    // The second slot is left null, which gives it the engine's do-nothing default.
    cmtsetspeechhooks(sayname, nullptr, variants, sayevent, addphrase, playsentence);
    cmtseteventhooks(sfx, pansfx, reaction, ambience, level, chant, fadechants, anthem, fadeanthem, recordercheer, boosted);
}

// Close the match first: blocks are released through the installed hook, and the default one frees
// nothing.
void cmtstoprecording()
{
    cmtsetbasehooks(nullptr, nullptr, nullptr, nullptr);
    cmtsetspeechhooks(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    cmtseteventhooks(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                     nullptr);
    out = nullptr;
    dir.clear();
}

unsigned long cmtrecordedlines()
{
    return lines;
}
