// Stand-in: the game shell's control scan (see pending.h).
#include "match/pending.h"

int pendinganycontrol = 0;

int anycontrolpressed()
{
    return pendinganycontrol;
}
