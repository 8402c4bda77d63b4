// The verifying data-file loader.
#include "shell/loader.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "lib/io/crc.h"
#include "lib/core/memory.h"
#include "lib/io/pack.h"
#include "shell/paths.h"
#include "lib/core/fatal.h"
#include "lib/io/loadfile.h"
#include "link/linkcalls.h"
#include "os/files.h"

namespace {

const FileCheckEntry* checktable;
int checkcount;

// The load in progress: its key, the armed row (or none) and the checks left.
char checkkey[FILECHECKKEY_SIZE];
const FileCheckEntry* armed;
int checksleft;

int sectiondepth;
GameLoaderHooks hooks;

void call(void (*hook)())
{
    if (hook)
        hook();
}

// Before a blocking read: the music is topped up and its stream locked, so
// it plays on and its reader does not compete with ours for the CD.
void beginread()
{
    call(hooks.audservice);
    call(hooks.audtopupmusic);
    call(hooks.audlockmusicstream);
}

void endread()
{
    call(hooks.audunlockmusicstream);
    call(hooks.audservice);
}

void afterread(const char* path, void* block, uint32_t size)
{
    if (block && hooks.afterread)
        hooks.afterread(path, block, size);
}

// The check proper. `length` is how many bytes of the block hold the file:
// a file shorter than its row fails, and the CRC never reads past it.
int checkblock(void* block, uint32_t length, bool freeonfail)
{
    if (!armed)
        return 1;
    if (--checksleft < 0)
        return 1;
    if (!block)
        return 1;
    if (length >= armed->size && crc16(block, armed->size) == armed->crc)
        return 1;
    if (freeonfail)
        freememadr(block);
    return 0;
}

bool isletterordigit(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// Reads a whole file into a new block until its check takes it.
void* readchecked(const char* path, uint32_t flags, void* (*read)(const char*, uint32_t))
{
    findfilecheck(path);
    void* block;
    do {
        block = read(path, flags);
        if (block)
            afterread(path, block, getmemsize(block));
    } while (!checkloadedfile(block));
    return block;
}

// A whole file, quietly, from the place the path builder picks.
void* readfrom(char* (*makepath)(char*, const char*, int), const char* name, uint32_t flags)
{
    entersyssection();
    beginread();
    char path[GAMEPATH_SIZE];
    makepath(path, name, GAMEPATH_SIZE);
    void* block = readchecked(path, flags, loadfilequiet);
    endread();
    leavesyssection();
    return block;
}

}  // namespace

void setfilechecktable(const FileCheckEntry* rows, int count)
{
    checktable = rows && count > 0 ? rows : nullptr;
    checkcount = checktable ? count : 0;
    armed = nullptr;
}

int filecheckcount() { return checkcount; }

void makefilecheckkey(const char* path, char* key, int size)
{
    if (!key || size <= 0)
        return;
    key[0] = 0;
    if (!path)
        return;
    const int room = size < FILECHECKKEY_SIZE ? size : FILECHECKKEY_SIZE;
    int len = 0;
    int separators = 0;
    for (size_t i = std::strlen(path); i-- > 0;) {
        unsigned char c = static_cast<unsigned char>(path[i]);
        if (c == '\\' || c == '/') {
            if (++separators == 2)
                break;
            continue;
        }
        if (c >= 'a' && c <= 'z')
            c = static_cast<unsigned char>(c - 'a' + 'A');
        if (!isletterordigit(c))
            continue;
        if (len + 1 >= room) {
            key[0] = 0;
            return;
        }
        key[len++] = static_cast<char>(c);
    }
    key[len] = 0;
}

FileCheckRow makefilecheckrow(const char* path, const void* data, uint32_t size)
{
    char key[FILECHECKKEY_SIZE];
    makefilecheckkey(path, key, sizeof key);
    return FileCheckRow{key, size, crc16(data, size)};
}

void findfilecheck(const char* path)
{
    makefilecheckkey(path, checkkey, sizeof checkkey);
    checksleft = FILECHECK_TRIES;
    armed = nullptr;
    if (!checkkey[0])
        return;
    for (int i = 0; i < checkcount; ++i)
        if (checktable[i].key && std::strcmp(checktable[i].key, checkkey) == 0)
            armed = &checktable[i];
}

int checkloadedfile(void* block)
{
    return checkblock(block, block ? getmemsize(block) : 0, true);
}

void* loadgamefile(const char* name, uint32_t flags)
{
    return readfrom(makegamefilepath, name, flags);
}

void* loaduserfile(const char* name, uint32_t flags)
{
    return readfrom(makeinstallpath, name, flags);
}

void* tryloadgamefile(const char* name, void* dest)
{
    if (!dest)
        return nullptr;
    entersyssection();
    beginread();
    char path[GAMEPATH_SIZE];
    makegamefilepath(path, name);
    findfilecheck(path);
    const int32_t capacity = static_cast<int32_t>(getmemsize(dest));
    void* block;
    int ok;
    do {
        block = loadfileadrquiet(path, dest, capacity);
        uint32_t length = 0;
        if (block) {
            const int32_t size = getfilesizequiet(path);
            length = size > 0 && size < capacity ? static_cast<uint32_t>(size) : static_cast<uint32_t>(capacity);
            afterread(path, block, length);
        }
        // The caller's block is never freed: a failed check reads into it again.
        ok = checkblock(block, length, false);
    } while (!ok);
    endread();
    leavesyssection();
    return block;
}

void* loadgameshape(const char* name, uint32_t flags)
{
    // loadshape reads through loadpackedfile, which checks the file as it is
    // stored. Checking the bank again here would hold an unpacked bank against
    // the row of the packed file, and every inner load re-arms the check: so
    // the one check is the inner one.
    // The place is chosen by the name loadshape will read: a name without an
    // extension would never be found in the install directory otherwise.
    char shapename[GAMEPATH_SIZE];
    if (!name || std::snprintf(shapename, sizeof shapename, "%s", name) >= int(sizeof shapename))
        return nullptr;
    const char* last = shapename;
    for (const char* p = shapename; *p; ++p)
        if (*p == '\\' || *p == '/' || *p == ':')
            last = p + 1;
    if (!std::strchr(last, '.') &&
        std::snprintf(shapename, sizeof shapename, "%s.fsh", std::string(shapename).c_str()) >= int(sizeof shapename))
        return nullptr;
    entersyssection();
    beginread();
    char path[GAMEPATH_SIZE];
    makegamefilepath(path, shapename);
    void* block = loadshape(path, flags);
    endread();
    leavesyssection();
    return block;
}

void* loadpackedgamefile(const char* name, uint32_t flags)
{
    entersyssection();
    char path[GAMEPATH_SIZE];
    makegamefilepath(path, name);
    if (!fileexists(path)) {
        leavesyssection();
        return nullptr;
    }
    beginread();
    void* block = loadpackedfile(path, flags);
    endread();
    leavesyssection();
    return block;
}

void* loadpackedfile(const char* path, uint32_t flags)
{
    void* block = readchecked(path, flags, loadfile);
    if (!block)
        return nullptr;
    const uint32_t packedlength = getmemsize(block);
    const uint32_t size = unpacksizebounded(block, packedlength);
    if (size == 0)
        return block;

    // The packed data moves to the other end of the class first, so that the
    // unpacked block is cut from where the caller asked for it.
    // The name lives in the block's trailer: it is kept aside before the
    // block is freed, as the unpacked block may be cut from the same place.
    char name[GAMEPATH_SIZE];
    const char* stored = getmemname(block);
    std::snprintf(name, sizeof name, "%s", stored && stored[0] ? stored : path);
    void* packed = reservememadr(name, static_cast<int32_t>(packedlength), flags ^ MEM_HIGHEND);
    if (packed)
        movemem(block, packed, packedlength);
    freememadr(block);
    if (!packed)
        return nullptr;
    void* out = reservememadr(name, static_cast<int32_t>(size), flags);
    // The data may come from a file without a row: it is decoded within its
    // own length, and damaged data gives nothing rather than half a block.
    if (out && unpackbounded(packed, packedlength, out, size, libreporterrors) != size) {
        freememadr(out);
        out = nullptr;
    }
    freememadr(packed);
    return out;
}

// The file is written whole beside its old self and then renamed over it: a
// write that fails half-way, or a crash, leaves the old file as it was and
// nothing else behind.
int32_t saveuserfile(const char* name, const void* address, int32_t size)
{
    call(hooks.audservice);
    char path[GAMEPATH_SIZE];
    makeinstallpath(path, name);
    int32_t written = 0;
    if (path[0] && address && size > 0) {
        const std::string beside = std::string(path) + ".new";
        if (savefileadrquiet(beside.c_str(), address, size) == size && os::replacefile(beside.c_str(), path))
            written = size;
        else
            removefile(beside.c_str());
    }
    call(hooks.audservice);
    return written;
}

int deleteuserfile(const char* name)
{
    call(hooks.audservice);
    char path[GAMEPATH_SIZE];
    makeinstallpath(path, name);
    const int result = path[0] ? removefile(path) : -1;
    call(hooks.audservice);
    return result;
}

void entersyssection()
{
    if (sectiondepth == 0)
        call(hooks.releasewindow);
    ++sectiondepth;
}

void leavesyssection()
{
    if (sectiondepth <= 0)
        return;
    if (sectiondepth == 1)
        call(hooks.restorewindow);
    --sectiondepth;
}

int syssectiondepth() { return sectiondepth; }

namespace {
// A blocking wait of the links gives up the drawing window as a read does
// (link/linkcalls.h).
[[maybe_unused]] const int wiredlink = (setlinkcalls({.entersyssection = entersyssection,
                                                      .leavesyssection = leavesyssection}),
                                        0);
}

void setgameloaderhooks(const GameLoaderHooks* h)
{
    hooks = h ? *h : GameLoaderHooks{};
}
