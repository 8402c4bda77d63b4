// Stand-in: practice (see pending.h).
#include "match/pending.h"

int32_t pendingpracticekind = 0;

void aiclearpractice()
{
    notepending("aiclearpractice", 0);
}

int32_t aipracticekind()
{
    return pendingpracticekind;
}

void aistartpractice(int32_t, int32_t b, int32_t, int32_t d, int32_t)
{
    notepending("aistartpractice", b * 16 + d);
}

// The practice referee: calls are only noted.
void airefereecallpractice(int32_t code, int32_t team)
{
    notepending("airefereecallpractice", code * 10 + team);
}

void aipracticerefereeupdate()
{
    notepending("aipracticerefereeupdate", 0);
}
