// Stand-in: what the presentation asks of the front end (see pending.h):
// no link side.
#include "match/pending.h"
#include "present/pending.h"
#include "shell/loader.h"

void feshowcontrol(void*, const char* id, int shown)
{
    notepending(id, shown);
}
