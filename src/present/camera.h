// The match cameras: the camera record, its queue of mode changes, the cubic
// moves that carry the current view to the goal, the per-frame cycle, the
// camera's own snapshot of the match with its smoothed focus point, and the
// reactions to match events that switch shots.
//
// Angles are 16-bit (0x10000 a turn), positions whole pitch units, times
// 16.16 seconds. The camera only reads the simulation: it never draws the
// match random generator and never writes match state.
#pragma once
#include <cstdint>

struct CameraKey {
    int32_t heading, pitch, x, y, z, zoom;
    int32_t headingrate, pitchrate, xrate, yrate, zrate, zoomrate;
};

enum : uint8_t {
    CAMFLAG_FIXEDZOOM = 0x01,
    CAMFLAG_HOLD = 0x02,
    CAMFLAG_SKIP = 0x04,
    CAMFLAG_FOLLOWPLAYER = 0x10,
    CAMFLAG_FOLLOWSETPIECE = 0x20,
    CAMFLAG_SCRIPT = 0x80,
};
enum : uint8_t {
    CAMFLAG2_STEPSETUP = 0x01,
    CAMFLAG2_FROZEN = 0x02,
    CAMFLAG2_POINTC = 0x04,
};

enum : int { CAMMOVE_POSITION = 0, CAMMOVE_ANGLES = 1, CAMMOVE_ZOOM = 2 };
constexpr int CAMQUEUE_SIZE = 5;
constexpr int CAMMODE_COUNT = 30;
constexpr int CAMERA_MAX = 3;

struct CameraEndView {
    int32_t timeatend;
    int16_t end;        // -1 until chosen
    int16_t changing;
    int32_t direction;  // 1 at creation
    int32_t reference;  // -1 at creation
    int32_t leadx, leadz;
};

struct CameraAction {
    int32_t duration;   // 16.16 s
    int32_t tracking;
    int32_t stage;
    int32_t eye[3];
    int32_t target[3];
    int32_t offset[3];
    int16_t command;
};

// One step of a camera script; a script is an array of steps ended by the
// step with CAMSTEP_LAST.
enum : uint8_t { CAMSTEP_HOLD = 0x02, CAMSTEP_AIM = 0x04, CAMSTEP_ANGLES = 0x40, CAMSTEP_LAST = 0x80 };
struct CameraScriptStep {
    int32_t delay;      // 16.16 s before the step starts
    int32_t duration;   // 16.16 s; 0 cuts
    uint8_t flags;      // CAMSTEP_*
    int16_t eye[3];
    int16_t eyerate[3];
    int16_t target[3];
    uint16_t heading;
    int16_t headingrate;
    uint16_t pitch;
    int16_t pitchrate;
    uint16_t zoom;
    int16_t zoomrate;
};

struct CameraRecord {
    uint8_t flags;      // CAMFLAG_*
    uint8_t flags2;     // CAMFLAG2_*
    int32_t timestep;
    int32_t mode;
    int32_t view;
    int32_t variant;
    int32_t param;
    int32_t scriptstep;
    int32_t scriptwait;
    int32_t queuecount;
    int32_t queuemodes[CAMQUEUE_SIZE];
    int32_t queueparams[CAMQUEUE_SIZE];
    int32_t queuedelays[CAMQUEUE_SIZE];
    int32_t placement;
    const CameraScriptStep* script;
    int32_t bearing;
    int32_t freeheading, freedistance, freeelevation, freezoom;
    CameraKey current, goal, desired;
    int32_t movecubics[6][4];   // x, y, z, heading, pitch, zoom: A, B, C, D
    int32_t durations[3];       // position, angles, zoom
    int32_t elapsed[3];
    int32_t inverse[3];
    int32_t active[3];
    int32_t swingrate;          // second rate of a swing
    CameraEndView endview;
    CameraAction action;
    int32_t goallineend;        // mode 18: the end it watches, -1 or 1 (0 before any)
};

const char* camgetversion();

// Creation and lifetime. A fourth camera is refused (null).
CameraRecord* camcreate(int32_t mode, int32_t setting);
void caminit(int32_t mode, int32_t setting, CameraRecord* camera);
void camdestroy(CameraRecord* camera);
void camdestroyall();
// A match's cameras react to that match alone: the focus history, a
// replay's kept focus and a pending restore of the last match are dropped.
void camstartmatch();
int camgetcount();
CameraRecord* camgetcamera(int index);
CameraRecord* camnewbuffer();
void camfreebuffer(CameraRecord* buffer);
void camcopy(const CameraRecord* source, CameraRecord* destination);

// Reading a camera.
void camgetviewpoint(int32_t* x, int32_t* y, int32_t* z, int32_t* heading, int32_t* pitch, int32_t* zoom,
                     const CameraRecord* camera);
int32_t camgetmode(const CameraRecord* camera);
int32_t camgetview(const CameraRecord* camera);
void camsetview(int32_t view, CameraRecord* camera);
int32_t camgetheading(const CameraRecord* camera);
int camgetstickquadrant(const CameraRecord* camera);
int camgetstatus(const CameraRecord* camera);
void camsethold(int on, CameraRecord* camera);
void camsetskip(int on, CameraRecord* camera);
void camsetfollowplayer(int on, CameraRecord* camera);
void camsetfollowsetpiece(int on, CameraRecord* camera);
void camclearfrozen(CameraRecord* camera);
void camsetfixedzoom(int on, CameraRecord* camera);
int32_t camzoomformode(int32_t mode, const CameraRecord* camera);

// Mode changes.
int32_t camqueuemode(int32_t mode, int32_t param, int32_t delay, CameraRecord* camera);
int camrequestmode(int32_t mode, int32_t param, int32_t delay, CameraRecord* camera);
int32_t camflushqueue(CameraRecord* camera);
void camrunqueue(CameraRecord* camera);
void camupdateall(int32_t timestep);

// Hooks: a null argument keeps the installed one.
using CamViewGate = int (*)();
using CamFocusHook = void (*)(int32_t* xyz);
void camsethooks(CamViewGate viewgate, CamFocusHook focushook);

// The move engine.
void camhermite(int32_t p0, int32_t m0, int32_t p1, int32_t m1, int32_t* cubic);
int32_t camevalcubic(const int32_t* cubic, int32_t t);
int32_t caminverse(int32_t duration);
void camsetposnow(const CameraKey* key, CameraRecord* camera);
void camsetanglesnow(const CameraKey* key, CameraRecord* camera);
void camsetzoomnow(const CameraKey* key, CameraRecord* camera);
void camstartmove(const CameraKey* start, const CameraKey* goal, int32_t duration, CameraRecord* camera);
void camstartturn(const CameraKey* start, const CameraKey* goal, int32_t duration, CameraRecord* camera);
void camstartzoom(const CameraKey* start, const CameraKey* goal, int32_t duration, CameraRecord* camera);
int camstepmove(int32_t timestep, int32_t* overrun, CameraRecord* camera);
int camstepturn(int32_t timestep, int32_t* overrun, CameraRecord* camera);
int camstepzoom(int32_t timestep, int32_t* overrun, CameraRecord* camera);
void camfinishmove(int which, CameraRecord* camera);
int32_t cammoveleft(int which, const CameraRecord* camera);

// The user views: the table views (0..5, 7, 9, 10) and the free orbit.
void camsetviewscale(int32_t halfwidth, int32_t halflength);
void camtableview(int32_t view, CameraRecord* camera);
void camtableupdate(CameraRecord* camera, int32_t view);
void camorbitview(CameraRecord* camera);
// The end view (mode 6): from behind the end play heads for, swinging round
// to the other end once play has stayed there.
void camendviewreset(CameraRecord* camera);
void camendviewlead(int32_t* focus, CameraRecord* camera);
void camendview(CameraRecord* camera);
// A swing in the position-move slot: value runs 0..amount over the duration.
void camstartswing(const CameraKey* start, const CameraKey* goal, int32_t duration, int32_t amount,
                   int32_t secondamount, CameraRecord* camera);
int camstepswing(int32_t timestep, int32_t* value, int32_t* secondvalue, int32_t* overrun, CameraRecord* camera);
int camorbitadjust(int32_t headingstep, int32_t distancestep, int32_t elevationstep, int32_t zoomstep,
                   CameraRecord* camera);

// The camera's snapshot of the match and the smoothed focus.
struct CamMatchSnapshot {
    int32_t sides[2];
    int32_t setpieceflag;
    int32_t setting;
    int32_t halflength, halfwidth;
    int32_t goalheight;
    int32_t spots[2][3];
    int32_t restartteam;
    int32_t restartkind;
    int32_t setpiecepoint[3];
    int32_t ball[3];
    int32_t ballpointc[3];
    int32_t playerapresent, playeraheading, playerateam;
    int32_t playerb[3];
    int32_t playercheading, playercteam;
    int32_t ballowned, ownerteam;
    int32_t ballinplay;
    int32_t booked;
    int32_t rawfocus[3];
    int32_t history[20][3];
    int32_t historyindex;
    int32_t smoothed[3];
    int32_t replayfocus;
};
const CamMatchSnapshot* camgetsnapshot();
void camsetpitch(int32_t setting);
void camreadmatch();
void camresetfocus(int32_t x, int32_t y, int32_t z);
void camaveragefocus(int32_t* out);
int camviewallowed(int32_t mode, int32_t param, const CameraRecord* camera);
int camisplaystopped();
void camclampfocus(int32_t* point);
void camregisterevents();
void camsampleendofstep(int id);
// The restore request: how the next ball-in-play reaction returns to the view.
void camgetrestore(int32_t* enabled, int32_t* param, int32_t* delay);
int32_t camgetrestartrecord();
const int32_t* camgetclosetarget();

// The game's views: the cycle a player steps through, the view switch, the
// pointer's free orbit and the spare records of the live and the replay camera.
int32_t camgetcycleview();
int32_t camgetviewlabel();
void camsetcycleposition(int32_t position);
int setcameraview(int32_t view);
int camapplycycleview();
int nextcameraview();
int prevcameraview();
void camorbitfrompointer();
void savecamerastate();
void restorecamerastate();
void camopenmatch();
void camclosematch();
// The match fonts as textures for a 3D card, made when the match opens.
void preparematchfonts();
void releasematchfonts();

// The restart shots, scripted moves and scene shots (modes 12..18, 20..29).
enum : int32_t { CAMSCRIPT_START = 0x800, CAMSCRIPT_RUN = 0x1000, CAMSCRIPT_STOP = 0x2000 };
// Origins add to the steps' x and z; a null script runs the one started.
void camrunscript(int32_t command, const int32_t* eyeorigin, const int32_t* targetorigin,
                  const CameraScriptStep* script, CameraRecord* camera);
// Script n (1..15) as the shots use it, patched fields included.
const CameraScriptStep* camgetscript(int n);
void camsetdesirednow(const CameraKey* key, CameraRecord* camera);
int32_t camtan(int32_t distance, int32_t angle);
int32_t camsetpiecebearing();
// The action shot (mode 29) directed by a scene: command 4 moves the eye,
// 9 aims at a point plus offset, 12 zooms; duration 0 sets at once.
void camsceneaction(int32_t command, int32_t duration, const int32_t* point, const int32_t* offset,
                    int32_t value, CameraRecord* camera);
void camscenetrack(int32_t ticks, CameraRecord* camera);
void camenterdefault(CameraRecord* camera);
void camenterfreeze(CameraRecord* camera);
void camcloseupupdate(CameraRecord* camera);
void camenterrestart(CameraRecord* camera);
void camrestartupdate(CameraRecord* camera);
void camenterplacement(CameraRecord* camera);
void camplacementupdate(CameraRecord* camera);
void camenterpenalty(CameraRecord* camera);
void campenaltyupdate(CameraRecord* camera);
void camgoallineupdate(CameraRecord* camera);
void camtouchlineupdate(CameraRecord* camera);
void camenterclose(CameraRecord* camera);
void camcloseupdate(CameraRecord* camera);
void camhighupdate(CameraRecord* camera);
void camenterbeside(CameraRecord* camera);
void cambesideupdate(CameraRecord* camera);
void camenterbooking(CameraRecord* camera);
void cambookingupdate(CameraRecord* camera);
void camenterpanorama(CameraRecord* camera);
void campanoramaupdate(CameraRecord* camera);
void camenterline(CameraRecord* camera);
void camlineupdate(CameraRecord* camera);
void camfocusplacementupdate(CameraRecord* camera);

// The main camera: the one the match start creates and the reactions drive.
extern CameraRecord* maincamera;
