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


// One camera record stands for the match camera; it looks at the centre spot.
struct MatchCamera {
    int32_t view;
};

namespace {
MatchCamera thecamera;
}

MatchCamera* camcreate(int32_t view, int32_t pitchsize)
{
    notepending("camcreate", view * 16 + pitchsize);
    thecamera.view = view;
    return &thecamera;
}

void camdestroy(MatchCamera*)
{
    notepending("camdestroy", 0);
}

void camsethooks(int (*)(), void (*)(int32_t*))
{
    notepending("camsethooks", 0);
}

void camqueuemode(int32_t mode, int32_t, int32_t, MatchCamera*)
{
    notepending("camqueuemode", mode);
}

int camrequestmode(int32_t mode, MatchCamera*, int32_t, int32_t)
{
    notepending("camrequestmode", mode);
    return 1;
}

void camsetview(int32_t view, MatchCamera* camera)
{
    notepending("camsetview", view);
    if (camera)
        camera->view = view;
}

void camgetviewpoint(int32_t* eye, int32_t* heading, int32_t* pitch, int32_t* zoom, MatchCamera*)
{
    eye[0] = 0;
    eye[1] = 400;
    eye[2] = -2000;
    *heading = 0;
    *pitch = 0;
    *zoom = 256;
}

void camregisterevents()
{
    notepending("camregisterevents", 0);
}
