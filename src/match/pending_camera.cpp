// Stand-in: the match cameras (see pending.h). There is no camera record yet.
#include "match/pending.h"

MatchCamera* maincamera = nullptr;
int pendingcameraswitch = 1;

void camflushqueue(MatchCamera*)
{
    notepending("camflushqueue", 0);
}

void setcameraview(int32_t view)
{
    notepending("setcameraview", view);
}

int nextcameraview()
{
    notepending("nextcameraview", pendingcameraswitch);
    return pendingcameraswitch;
}

void camupdateall(int32_t timestep, int32_t)
{
    notepending("camupdateall", timestep);
}

void savecamerastate()
{
    notepending("savecamerastate", 0);
}

void restorecamerastate()
{
    notepending("restorecamerastate", 0);
}

void selectcameraview(int32_t view)
{
    notepending("selectcameraview", view);
}
