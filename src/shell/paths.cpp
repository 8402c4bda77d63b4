// Paths, registry and language.
#include "shell/paths.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "lib/core/bytes.h"
#include "lib/core/memory.h"
#include "os/files.h"
#include "os/registry.h"
#include "shell/loader.h"
#include "lib/io/files.h"
#include "lib/io/loadfile.h"

int32_t speechlanguage;

namespace {

char installdir[GAMEPATH_SIZE];
char cdpath[GAMEPATH_SIZE];
int language = LANGUAGE_ENGLISH;
char cddriveletter;
int32_t edition;

SpeechPathFunc speechpathfunc;
void (*systemtasks)();

const char* const languagenames[LANGUAGE_COUNT] = {
    "Dutch", "English", "French", "German", "Italian", "Danish", "Spanish", "Swedish",
};

// printf into [buffer, buffer + size); a result that does not fit leaves the
// buffer empty and returns false.
bool formatpath(char* buffer, int size, const char* format, ...) __attribute__((format(printf, 3, 4)));
bool formatpath(char* buffer, int size, const char* format, ...)
{
    if (!buffer || size <= 0)
        return false;
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(buffer, static_cast<size_t>(size), format, args);
    va_end(args);
    if (n < 0 || n >= size) {
        buffer[0] = 0;
        return false;
    }
    return true;
}

// A place and a name; before initpaths the place is empty and the name is
// used as it stands, relative to the current directory.
bool joinpath(char* buffer, int size, const char* place, const char* name)
{
    if (!name)
        name = "";
    if (!place[0])
        return formatpath(buffer, size, "%s", name);
    return formatpath(buffer, size, "%s\\%s", place, name);
}

bool equalnocase(const char* a, const char* b)
{
    for (;; ++a, ++b) {
        unsigned char x = static_cast<unsigned char>(*a), y = static_cast<unsigned char>(*b);
        if (x >= 'a' && x <= 'z')
            x = static_cast<unsigned char>(x - 32);
        if (y >= 'a' && y <= 'z')
            y = static_cast<unsigned char>(y - 32);
        if (x != y)
            return false;
        if (!x)
            return true;
    }
}

// The first 32-bit little-endian integer of a loaded block; 0 when the block
// is too short to hold one (a damaged file counts as a missing one).
int32_t firstinteger(void* block)
{
    int32_t value = 0;
    if (block && getmemsize(block) >= 4)
        value = static_cast<int32_t>(readle32(block));
    if (block)
        freememadr(block);
    return value;
}

// Appends the files matching the pattern in one directory; stops at maximum.
int findin(const char* place, const char* directory, const char* pattern, char (*list)[GAMEPATH_SIZE],
           int count, int maximum)
{
    char dirpath[GAMEPATH_SIZE];
    if (!joinpath(dirpath, sizeof dirpath, place, directory))
        return count;
    // The entries are the directory path and the file name run together, so
    // the directory must end in a separator.
    const size_t len = std::strlen(dirpath);
    if (len && dirpath[len - 1] != '\\' && dirpath[len - 1] != '/' &&
        !formatpath(dirpath, sizeof dirpath, "%s\\", std::string(dirpath).c_str()))
        return count;
    char search[GAMEPATH_SIZE];
    if (!formatpath(search, sizeof search, "%s%s", dirpath, pattern ? pattern : "*.*"))
        return count;
    std::vector<os::FindEntry> found;
    if (!os::findfiles(search, found))
        return count;
    for (const os::FindEntry& e : found) {
        if (count >= maximum)
            break;
        if (e.directory)
            continue;
        if (formatpath(list[count], GAMEPATH_SIZE, "%s%s", dirpath, e.name.c_str()))
            ++count;
    }
    return count;
}

}  // namespace

void setspeechpathfunc(SpeechPathFunc func) { speechpathfunc = func; }
void setpathsystemtasks(void (*runtasks)()) { systemtasks = runtasks; }
void runpathsystemtasks()
{
    if (systemtasks)
        systemtasks();
}

const char* getinstalldir() { return installdir; }
const char* getcdpath() { return cdpath; }
int32_t getinstallsku() { return edition; }
int getlanguage() { return language; }

const char* getlanguagename(int index)
{
    return index >= 0 && index < LANGUAGE_COUNT ? languagenames[index] : nullptr;
}

int speechlanguageindex(int32_t code)
{
    switch (code) {
    case 1: return LANGUAGE_FRENCH;
    case 2: return LANGUAGE_GERMAN;
    case 3: return LANGUAGE_ITALIAN;
    case 4: return LANGUAGE_SPANISH;
    default: return LANGUAGE_ENGLISH;
    }
}

void getcurrentdir(char* buffer)
{
    char current[DIRECTORY_SIZE];
    if (!getdirectory(current))
        current[0] = 0;
    size_t len = std::strlen(current);
    if (len > 1 && (current[len - 1] == '\\' || current[len - 1] == '/'))
        current[--len] = 0;
    // A current directory longer than our paths: no place at all is better
    // than a cut one naming some other directory.
    if (!formatpath(buffer, GAMEPATH_SIZE, "%s", current))
        buffer[0] = 0;
}

int readgameregistry()
{
    if (!os::regkeyexists(GAME_REGISTRY_KEY))
        return 0;
    os::RegType type;
    std::string value;
    if (!os::regget(GAME_REGISTRY_KEY, GAME_REGISTRY_LANGUAGE, type, value))
        return 0;
    // The value is read into a buffer of 256 bytes: a text stops at its
    // first zero byte and at that size.
    value = value.substr(0, std::strlen(value.c_str()));
    if (value.size() >= GAMEPATH_SIZE)
        value.resize(GAMEPATH_SIZE - 1);
    language = LANGUAGE_ENGLISH;
    for (int i = 0; i < LANGUAGE_COUNT; ++i)
        if (equalnocase(value.c_str(), languagenames[i])) {
            language = i;
            break;
        }
    if (!os::regget(GAME_REGISTRY_KEY, GAME_REGISTRY_CDDRIVE, type, value))
        return 0;
    cddriveletter = value.empty() ? 0 : value[0];
    return 1;
}

int32_t readspeechlanguage()
{
    speechlanguage = 0;
    char path[GAMEPATH_SIZE];
    if (speechpathfunc)
        speechpathfunc(path, "PHRS.INF");
    else
        formatpath(path, sizeof path, "AUDIO\\PHRS\\%s", "PHRS.INF");
    speechlanguage = firstinteger(loadgamefile(path, 0));
    return speechlanguage;
}

void readinstallsku(const char* directory)
{
    char path[GAMEPATH_SIZE];
    edition = 0;
    if (joinpath(path, sizeof path, directory ? directory : "", "INSTALL.SKU"))
        edition = firstinteger(loadfilequiet(path, 0));
}

void initpaths()
{
    os::makedir("USER");
    // From here on shape files are read through the verifying loader too.
    setshapeloader(loadpackedfile);
    if (readgameregistry()) {
        std::strcpy(cdpath, "D:");
        // An empty "CD Drive" names no letter: the CD stays D:.
        if (cddriveletter)
            cdpath[0] = cddriveletter;
        getcurrentdir(installdir);
        readspeechlanguage();
    } else {
        getcurrentdir(cdpath);
        std::memcpy(installdir, cdpath, sizeof installdir);
        readspeechlanguage();
        language = speechlanguageindex(speechlanguage);
    }
    readinstallsku(cdpath);
}

char* makegamefilepath(char* buffer, const char* name, int size)
{
    runpathsystemtasks();
    if (joinpath(buffer, size, installdir, name) && fileexists(buffer))
        return buffer;
    joinpath(buffer, size, cdpath, name);
    return buffer;
}

char* makeinstallpath(char* buffer, const char* name, int size)
{
    runpathsystemtasks();
    joinpath(buffer, size, installdir, name);
    return buffer;
}

char* makecdpath(char* buffer, const char* directory, const char* name, int size)
{
    runpathsystemtasks();
    formatpath(buffer, size, "%s\\%s\\%s", cdpath, directory ? directory : "", name ? name : "");
    return buffer;
}

int gamefileexists(const char* name)
{
    runpathsystemtasks();
    char path[GAMEPATH_SIZE];
    if (joinpath(path, sizeof path, installdir, name) && fileexists(path))
        return 1;
    return joinpath(path, sizeof path, cdpath, name) && fileexists(path) ? 1 : 0;
}

int findgamefiles(const char* directory, const char* pattern, char (*list)[GAMEPATH_SIZE], int maximum)
{
    if (!list || maximum <= 0)
        return 0;
    int count = findin(installdir, directory ? directory : "", pattern, list, 0, maximum);
    if (count == 0)
        count = findin(cdpath, directory ? directory : "", pattern, list, 0, maximum);
    return count;
}
