// Stand-in: what the presentation asks of the front end (see pending.h):
// a fixed seed and empty titles.
#include "match/pending.h"
#include "present/pending.h"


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

void setfecolour(int32_t colour)
{
    notepending("setfecolour", colour);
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
