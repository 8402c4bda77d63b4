// The presentation's side of the match loop: the frame, its transitions and
// camera views, the replay viewer, the cameras' update, the hot keys' view
// and overlay switches, and the match sound the loop services each frame.
// The match stands below the presentation and reaches all of it through
// these tables, which a match start registers.
#include "present/playmatch.h"

#include "audio/audio.h"
#include "audio/commentary.h"
#include "match/matchloop.h"
#include "present/ball.h"
#include "present/camera.h"
#include "present/matchframe.h"
#include "present/overlays.h"
#include "present/polyengine.h"
#include "present/replay.h"
#include "present/replayctl.h"
#include "present/transitions.h"
#include "present/view.h"
#include "shell/fecalls.h"

namespace {

constexpr MatchFrameCalls hooksframe = {
    drawmatchframe, startfadein,    startdelayedfade, runtransition,     selectcameraview,
    setcameraview,  nextcameraview, savecamerastate,  restorecamerastate,
};

CameraRecord* getmaincamera()
{
    return maincamera;
}

// The match effects are heard from the first camera.
void firstcameraviewpoint(int32_t* x, int32_t* y, int32_t* z, int32_t* heading, int32_t* pitch, int32_t* zoom)
{
    camgetviewpoint(x, y, z, heading, pitch, zoom, camgetcount() > 0 ? camgetcamera(0) : nullptr);
}

// The mute key is the options' in-match audio (the front end's, through its
// call table).
void togglematchsound()
{
    frontendcalls().togglematchsound();
}

constexpr MatchPresentCalls present = {
    getreplaymode,    setreplaymode,  getreplaystate,  getreplayrunning, setreplayrunning, startreplay,
    stepreplay,       stopreplay,     rplgetframecount, rplrecordframe,  getmaincamera,    camflushqueue,
    camupdateall,     resetballtrail, ispolyengine3d,  toggleradarmode,  setviewresize,    clearviewborders,
    selectmatchtarget, audupdatematch, togglematchsound, cmtsayreplay,
};

}

void installmatchpresentation()
{
    registermatchpresentation(&hooksframe, &present);
    cmtsetviewpointhook(firstcameraviewpoint);
}
