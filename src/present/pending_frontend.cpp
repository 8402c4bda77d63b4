// Stand-in: what the presentation asks of the front end (see pending.h):
// a fixed seed, no link side and no head-to-head record.
#include "match/pending.h"
#include "present/pending.h"
#include "shell/loader.h"


uint32_t getmatchseed()
{
    notepending("getmatchseed", 0);
    return 12345;
}

void feshowcontrol(void*, const char* id, int shown)
{
    notepending(id, shown);
}

// No head-to-head file is read yet: no record, so no team sheet is shown.
const HeadToHead* getheadtohead()
{
    static const HeadToHead none = {-1, {0, 0, 0}};
    return &none;
}
