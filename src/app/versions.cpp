// The module version listing.
#include "app/versions.h"

#include <cstdio>
#include <cstring>

#include "audio/commentary.h"
#include "db/competition.h"
#include "db/database.h"
#include "shell/langstrings.h"
#include "lib/core/fatal.h"

namespace {

const char* const versiontag = "$VAROVER$VERSIONV0-2-1";

// The first eleven are this program's own parts; the others belong to the
// modules named, which give them out through their own getters as they come
// (a null tag: the getter of the commentary, the database, the language
// strings or the competitions is asked).
const VersionLine lines[VERSIONTAG_COUNT] = {
    {"AUDIO,\t\t  ", "$VAROVER$AUDIOV0-5-9"},
    {"COMM,\t\t  ", "$VAROVER$COMMV1-4-7"},
    {"FE_QZC,\t  ", "$VAROVER$FE_QZCV0-4-1"},
    {"FE_UK,\t\t  ", "$VAROVER$FE_UKV0-2-7"},
    {"LIBS_QZC,\t  ", "$VAROVER$LIBS_QZCV0-0-12"},
    {"LIBS_SND     ", "$VAROVER$LIBS_SNDV0-0-4"},
    {"LIBS_CMN\t  ", "$VAROVER$LIBS_CMNV0-3-11"},
    {"MISC,\t\t  ", "$VAROVER$MISCV0-1-10"},
    {"RENDER,\t  ", "$VAROVER$RENDERV0-4-1"},
    {"VERSION      ", versiontag},
    {"VIDEO,\t\t  ", "$VAROVER$VIDEOV0-2-9"},
    {"AI           ", "$VAROVER$AI-verV13-6-14"},
    {"AI Audio     ", nullptr},
    {"Motion\t      ", "$VAROVER$MOTIONV4-1-12"},
    {"Camera\t      ", "$VAROVER$CAMERAV12-2-10"},
    {"Replay\t      ", "$VAROVER$REPLAYV13-0-5"},
    {"DB \t      ", nullptr},
    {"Lang         ", nullptr},
    {"TM           ", nullptr},
    {"IG           ", "$VAROVER$IGV5-0-16"},
};

}  // namespace

const VersionLine* versionlines()
{
    static VersionLine shown[VERSIONTAG_COUNT];
    const char* const getters[4] = {cmtgetversion(), dbgetversion(), langgetversion(), tourgetversion()};
    for (int i = 0, g = 0; i < VERSIONTAG_COUNT; ++i)
        shown[i] = {lines[i].label, lines[i].tag ? lines[i].tag : getters[g++]};
    return shown;
}

int parseversiontag(const char* tag, int* a, int* b, int* c)
{
    if (!tag)
        return 0;
    const char* v = std::strrchr(tag, 'V');
    if (!v)
        return 0;
    char digits[64];
    size_t n = 0;
    for (const char* p = v; *p && n + 1 < sizeof digits; ++p)
        digits[n++] = *p >= '0' && *p <= '9' ? *p : ' ';
    digits[n] = 0;
    int x = 0, y = 0, z = 0;
    std::sscanf(digits, "%d %d %d", &x, &y, &z);
    if (a)
        *a = x;
    if (b)
        *b = y;
    if (c)
        *c = z;
    return 1;
}

void printversionline(const char* tag, const char* label, char* text, int size)
{
    int a = 0, b = 0, c = 0;
    parseversiontag(tag, &a, &b, &c);
    const size_t used = std::strlen(text);
    if (used + 1 >= static_cast<size_t>(size))
        return;
    const size_t room = static_cast<size_t>(size) - used;
    const int n = std::snprintf(text + used, room, "  %s \tV%d-%d-%d \n", label, a, b, c);
    if (n < 0 || static_cast<size_t>(n) >= room)
        text[used] = 0;
}

void makeversionlisting(char* text, int size)
{
    if (!text || size <= 0)
        return;
    int a = 0, b = 0, c = 0;
    parseversiontag(versiontag, &a, &b, &c);
    std::snprintf(text, static_cast<size_t>(size), "VARO: Selvara. PC-CD \nInternal Version %d-%d-%d\n", a, b, c);
    const VersionLine* shown = versionlines();
    for (int i = 0; i < VERSIONTAG_COUNT; ++i)
        printversionline(shown[i].tag, shown[i].label, text, size);
}

void showversions()
{
    char text[VERSIONTEXT_SIZE];
    makeversionlisting(text, sizeof text);
    // The listing is text, not a format: it goes through "%s". Asked for, it
    // is no failure: the program ends with 0.
    fatalerrorstatus(0, "%s", text);
    exitprogram();
}
