// Stand-in: what the presentation asks of the front end (see pending.h):
// no head-to-head record.
#include "match/pending.h"
#include "present/pending.h"
#include "shell/loader.h"

// No head-to-head file is read yet: no record, so no team sheet is shown.
const HeadToHead* getheadtohead()
{
    static const HeadToHead none = {-1, {0, 0, 0}};
    return &none;
}
