// Stand-in: scene scripts and practice (see pending.h).
#include "match/pending.h"

uint32_t pendingsceneflags = 0;
int32_t pendingpracticekind = 0;

void airesetscenes()
{
    notepending("airesetscenes", 0);
}

void aiupdatescenes()
{
    notepending("aiupdatescenes", 0);
}

uint32_t aisceneflags()
{
    return pendingsceneflags;
}

void aiclearpractice()
{
    notepending("aiclearpractice", 0);
}

int32_t aipracticekind()
{
    return pendingpracticekind;
}
