// Stand-in: what the presentation asks of the front end (see pending.h):
// a fixed seed, empty titles and the front end's six text fonts.
#include "lib/core/memory.h"
#include "lib/io/bigfile.h"
#include "match/pending.h"
#include "present/pending.h"
#include "shell/loader.h"


uint32_t getmatchseed()
{
    notepending("getmatchseed", 0);
    return 12345;
}

void dropsidecursor(int32_t)
{
}

const char* getcompetitiontitle()
{
    return "";
}

const char* getcompetitionsubtitle()
{
    return "";
}

// The fonts come from the front end's font archive, loaded at the first ask
// and kept: the front end proper owns them and frees them with its fonts.
const void* getfefontdata(int font)
{
    static const char* const names[6] = {"eras10.ffn", "eras12.ffn", "eras20.ffn",
                                         "eras36.ffn", "eras11i.ffn", "eras8i.ffn"};
    static void* archive;
    if (font < 0 || font >= 6)
        return nullptr;
    if (!archive)
        archive = loadpackedgamefile("fe\\pack\\fefonts.big", 32);
    if (!archive)
        return nullptr;
    return findbigentryadr(archive, getmemsize(archive), names[font]);
}

void setfecolour(int32_t colour)
{
    notepending("setfecolour", colour);
}

uint32_t getfecolour(int32_t)
{
    return 0xFFFFFFFF;
}

PRESENT_STANDIN(initpractice)
PRESENT_STANDIN(donepractice)
PRESENT_STANDIN(applysidecursors)
PRESENT_STANDIN(makefontpalettes)
PRESENT_STANDIN(restorematchsound)

void feshowcontrol(void*, const char* id, int shown)
{
    notepending(id, shown);
}
