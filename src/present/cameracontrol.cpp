// The game's use of the camera: the views a player cycles through, switching
// the main camera to a view, the free orbit steered by the pointer while
// replays are watched, and the two spare records that keep the live camera
// and the replay camera apart.
#include "present/camera.h"

#include "match/matchstate.h"
#include "link/linkplay.h"
#include "present/display.h"
#include "present/matchframe.h"
#include "present/matchfonts.h"

namespace {

struct ViewEntry {
    int32_t view;
    int32_t label;   // text id of the view's name
};
constexpr ViewEntry viewlist[] = {{0, 117}, {1, 1239}, {2, 119}, {3, 1297}, {4, 1298},
                                  {5, 1237}, {6, 1245}, {7, 111}, {8, 3450}};
constexpr int VIEWCOUNT = int(sizeof viewlist / sizeof viewlist[0]);

struct Control {
    int8_t position;
    uint8_t saved;
    CameraRecord* live;
    CameraRecord* replay;
};
Control control = {};

int indemo()
{
    return matchstate.gametype == GAMETYPE_DEMO;
}

// Moves the cycle to a new position unless the camera refuses the view.
int movecycle(int next)
{
    const int8_t old = control.position;
    control.position = int8_t(next);
    if (camapplycycleview() == 0) {
        control.position = old;
        return 0;
    }
    return control.position != old ? 1 : 0;
}

} // namespace

int32_t camgetcycleview()
{
    return viewlist[control.position].view;
}

int32_t camgetviewlabel()
{
    return viewlist[control.position].label;
}

void camsetcycleposition(int32_t position)
{
    if (position >= 0 && position < VIEWCOUNT)
        control.position = int8_t(position);
}

int setcameraview(int32_t view)
{
    if (!maincamera)
        return 0;
    camsethold(0, maincamera);
    camsetview(view, maincamera);
    int result = 1;
    if (indemo())
        result = camrequestmode(view, 0, 0, maincamera);
    else
        camqueuemode(view, 0, 0, maincamera);
    flagviewchange();
    return result;
}

int camapplycycleview()
{
    return setcameraview(camgetcycleview());
}

int nextcameraview()
{
    int next = control.position + 1;
    if (next >= (indemo() ? VIEWCOUNT - 1 : VIEWCOUNT))
        next = 0;
    return movecycle(next);
}

int prevcameraview()
{
    int next = control.position - 1;
    if (next < 0)
        next = VIEWCOUNT - 1;
    return movecycle(next);
}

void savecamerastate()
{
    if (!maincamera || !control.live || !control.replay)
        return;
    camcopy(maincamera, control.live);
    if (control.saved)
        camcopy(control.replay, maincamera);
    else
        camcopy(maincamera, control.replay);
    control.saved = 1;
}

void restorecamerastate()
{
    if (!control.saved || !maincamera || !control.live || !control.replay)
        return;
    camcopy(maincamera, control.replay);
    camcopy(control.live, maincamera);
}

void camorbitfrompointer()
{
    if (!maincamera)
        return;
    int32_t x = 0, y = 0, buttons = 0;
    getlinkpointer(&x, &y, &buttons);
    const int32_t dx = (x - 320) / 32, dy = (y - 240) / 32;
    int32_t heading = 0, elevation = 0, distance = 0;
    if (buttons & 1) {
        heading = dx * 16;
        elevation = -8 * dy;
    }
    if ((buttons & 2) && dy != 0)
        distance = 4 * dy;
    if (heading == 0 && elevation == 0 && distance == 0)
        return;
    camorbitadjust(heading, distance, elevation, 0, maincamera);
    refreshheldframe();
}

void preparematchfonts()
{
    // Software draws the fonts straight from their shapes. A font already
    // made keeps its texture: made again, the old one would stay on the
    // card until its next reset.
    if (!use3dcard)
        return;
    for (int font = 0; font < 3; font++)
        if (!matchfontloaded(font))
            loadmatchfont(font);
}

void releasematchfonts() {}

void camopenmatch()
{
    camclosematch();
    control.live = camnewbuffer();
    control.replay = camnewbuffer();
}

void camclosematch()
{
    control.saved = 0;
    control.position = 0;
    camfreebuffer(control.live);
    camfreebuffer(control.replay);
    control.live = control.replay = nullptr;
}
