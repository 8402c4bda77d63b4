// Stand-in: the game's camera views (see pending.h).
#include "match/pending.h"

// Notes each camera request without moving a camera; nextcameraview answers with this value, which
// stays 1 until something outside sets it.
int pendingcameraswitch = 1;

void setcameraview(int32_t view)
{
    notepending("setcameraview", view);
}

int nextcameraview()
{
    notepending("nextcameraview", pendingcameraswitch);
    return pendingcameraswitch;
}

void savecamerastate()
{
    notepending("savecamerastate", 0);
}

void restorecamerastate()
{
    notepending("restorecamerastate", 0);
}
