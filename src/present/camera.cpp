// The camera records, the queue of mode changes, the move engine, the
// per-frame cycle and the mode table. See camera.h.
#include "present/camera.h"

#include "lib/core/memory.h"
#include "match/ball.h"
#include "match/eventbus.h"
#include "match/eventholds.h"
#include "match/matchstate.h"
#include "match/fixmath.h"
#include "match/scenes.h"
#include "match/referee.h"
#include "match/teamblock.h"

// Runs the match cameras. Once a frame camupdateall copies the match state into one shared
// snapshot, then lets each camera that is not held take the next due change from its queue and run
// its mode's update handler from the mode table. Match events reach the handlers near the end,
// which queue modes on the main camera and note how to return to the user's view when the ball is
// in play. The focus is sampled at the end of each match step into a history whose average the
// shots can follow. camstartmatch wipes the snapshot and the return values, so it has to run
// before caminit and camregisterevents.
CameraRecord* maincamera = nullptr;

namespace {

// Negative values stand apart from real zooms in the mode table; camzoomformode turns them into
// one.
constexpr int32_t ZOOM_FREEORBIT = -5;
constexpr int32_t ZOOM_KEEP = -4;
constexpr int32_t ZOOM_RESTART = -1;
// Times are 16.16 seconds, so delays and durations can be added to the timestep directly.
constexpr int32_t SECOND = 0x10000;
constexpr int32_t SMOOTHCHANGE = 0x18000;   // 1.5 s

// The first count entries of list are in use with no gaps. created goes up with each camcreate and
// camdestroy leaves it alone.
struct Cameras {
    CameraRecord* list[CAMERA_MAX];
    int count;
    int created;
    CamViewGate viewgate;
    CamFocusHook focushook;
};

int nogate()
{
    return 0;
}

void nofocus(int32_t* xyz)
{
    xyz[0] = xyz[1] = xyz[2] = 0;
}

Cameras cams = {{}, 0, 0, nogate, nofocus};

// ---- the match snapshot and the reactions' state ---------------------------------------
struct Reactions {
    CamMatchSnapshot snap;
    // The focus to go back to after a replay: camreadmatch copies it into rawfocus and lastsample
    // when the replay gate closes.
    int32_t savedfocus[3];
    int32_t lastsample[3];
    // How onballinplay goes back to the user's view: whether it queues it at all, with which param
    // (0 cuts the zoom, 1 eases it) and after what delay.
    int32_t restoreenabled, restoreparam, restoredelay;
    int32_t restartrecord;     // the restart kind mode 13 shoots
    int32_t closetarget[3];
    // Set by an event and used up by the next camupdateall, so the reset works on a freshly read
    // snapshot.
    int focusreset;
};
Reactions react = {};

void copypoint(int32_t* out, const PitchVector& p)
{
    out[0] = p.x;
    out[1] = p.y;
    out[2] = p.z;
}

// ---- the mode table --------------------------------------------------------------------
using EnterHandler = void (*)(CameraRecord*);
using UpdateHandler = void (*)(CameraRecord*);

void camenterkickoff(CameraRecord* camera);
void camholdstill(CameraRecord*) {}
// Binds the view number at compile time, so that one table routine fits the one-argument handler
// type of the mode table.
template <int view> void camtable(CameraRecord* camera)
{
    camtableupdate(camera, view);
}
void camorbit(CameraRecord* camera)
{
    camorbitview(camera);
}
void camkickoffupdate(CameraRecord* camera);

struct ModeEntry {
    EnterHandler enter;
    UpdateHandler update;
    int16_t zoom;
};

// The row number is the mode number, and other code uses literal modes, so rows can't be moved or
// taken out. A row left off the end would have null handlers, which camrunqueue and camupdateall
// call without a test.
const ModeEntry modetable[CAMMODE_COUNT] = {
    {camenterdefault, camtable<0>, 3264},            // 0 side view
    {camenterdefault, camtable<1>, 3264},            // 1 low side view
    {camenterdefault, camtable<2>, 3264},            // 2 behind one end
    {camenterdefault, camtable<3>, 2560},            // 3 low end view
    {camenterdefault, camtable<4>, 3264},            // 4 high diagonal
    {camenterdefault, camtable<5>, 2176},            // 5 low diagonal
    {camenterdefault, camendview, 2752},              // 6 end view that changes ends
    {camenterdefault, camtable<7>, 3840},            // 7 high stand view
    {camenterdefault, camorbit, ZOOM_FREEORBIT},  // 8 free orbit
    {camenterdefault, camtable<9>, 3264},            // 9 low diagonal, second
    {camenterdefault, camtable<10>, 3264},            // 10 side view, second table
    {camenterdefault, camholdstill, ZOOM_KEEP},       // 11 fixed
    {camenterfreeze, camcloseupupdate, 4352},           // 12 restart close-up
    {camenterrestart, camrestartupdate, ZOOM_RESTART},  // 13 restart shot by kind
    {camenterplacement, camplacementupdate, 4736},      // 14 fixed placement
    {camenterplacement, camplacementupdate, 4736},      // 15 fixed placement
    {camenterpenalty, campenaltyupdate, 2176},          // 16 penalty shot
    {camenterdefault, camorbit, ZOOM_FREEORBIT},  // 17 free orbit, second
    {camenterdefault, camgoallineupdate, 5440},         // 18 goal-line view
    {camenterkickoff, camkickoffupdate, 3648},            // 19 kick-off
    {camenterdefault, camtouchlineupdate, 6784},        // 20 touch-line view
    {camenterclose, camcloseupdate, 4736},              // 21 close view of a set-piece player
    {camenterplacement, camplacementupdate, 5440},      // 22 fixed placement
    {camenterdefault, camhighupdate, 3840},             // 23 high view down the pitch
    {camenterbeside, cambesideupdate, 5440},            // 24 beside the ball
    {camenterbooking, cambookingupdate, 2300},          // 25 round the focus
    {camenterpanorama, campanoramaupdate, 3264},        // 26 panorama
    {camenterline, camlineupdate, 3264},                // 27 along a line
    {camenterfreeze, camfocusplacementupdate, 3264},    // 28 placement from the focus
    {camholdstill, camholdstill, 3264},               // 29 action shot
};

constexpr int32_t kickoffzoom[12] = {1984, 3264, 2144, 2560, 2584, 2176, 2752, 2840, 2264, 3264, 3264, ZOOM_KEEP};

// Eases the zoom only if it differs and the change came with a non-zero param; otherwise it cuts.
// camstartzoom only prepares the move: camupdateall does not step it, so the zoom stands still
// until something calls camstepzoom.
void changezoom(CameraRecord* camera, int32_t zoom)
{
    camera->desired.zoom = zoom;
    camera->desired.zoomrate = 0;
    if (camera->current.zoom != zoom && camera->param != 0)
        camstartzoom(nullptr, &camera->desired, SMOOTHCHANGE, camera);
    else
        camsetzoomnow(&camera->desired, camera);
}

void camenterkickoff(CameraRecord* camera)
{
    const int32_t view = camera->view;
    // Views 0 to 11 have a kick-off zoom of their own; another view takes row 19's 3648. View 11
    // holds ZOOM_KEEP, which the next test swaps for the zoom already wanted.
    int32_t zoom = view >= 0 && view < 12 ? kickoffzoom[view] : modetable[19].zoom;
    if (zoom == ZOOM_KEEP)
        zoom = camera->desired.zoom;
    camera->desired.zoom = zoom;
    camera->desired.zoomrate = 0;
    if (camera->current.zoom != zoom && camera->param != 0) {
        // Fills the focus history with the present focus, so the average does not trail in from
        // the last shot while the zoom runs its 2.5 seconds (0x28000).
        camresetfocus(react.snap.rawfocus[0], react.snap.rawfocus[1], react.snap.rawfocus[2]);
        camstartzoom(nullptr, &camera->desired, 0x28000, camera);
    } else {
        camsetzoomnow(&camera->desired, camera);
    }
}

// The kick-off shot runs the user's view with the kick-off zoom.
void camkickoffupdate(CameraRecord* camera)
{
    const int32_t view = camera->view;
    // Stopping at view 11 keeps this from picking row 19 and calling itself without end.
    if (view >= 0 && view < 12 && view != 19)
        modetable[view].update(camera);
}

// ---- fixed-point helpers -----------------------------------------------------------------
// 16.16 product, rounded by the last bit shifted out.
int32_t mulround(int32_t a, int32_t b)
{
    // The product needs 64 bits. With a = 3 and b = 0x8000 (a half), p is 0x18000: the shift gives
    // 1 and bit 15 adds 1, so 1.5 becomes 2.
    const int64_t p = int64_t(a) * b;
    return int32_t((p >> 16) + ((p >> 15) & 1));
}

int32_t low16(int32_t angle)
{
    // A full turn is 0x10000. Going through unsigned makes negative angles wrap too: -1 becomes
    // 0xFFFF.
    return int32_t(uint32_t(angle) & 0xFFFFu);
}

// Channel access by cubic index: x, y, z, heading, pitch, zoom.
int32_t& channel(CameraKey& k, int c)
{
    switch (c) {
    case 0: return k.x;
    case 1: return k.y;
    case 2: return k.z;
    case 3: return k.heading;
    case 4: return k.pitch;
    default: return k.zoom;
    }
}

int32_t& rate(CameraKey& k, int c)
{
    switch (c) {
    case 0: return k.xrate;
    case 1: return k.yrate;
    case 2: return k.zrate;
    case 3: return k.headingrate;
    case 4: return k.pitchrate;
    default: return k.zoomrate;
    }
}

// Half-open channel ranges by move kind: 0 covers channels 0 to 2, 1 covers 3 and 4, 2 covers 5
// alone.
constexpr int firstchannel[3] = {0, 3, 5};
constexpr int lastchannel[3] = {3, 5, 6};

// Writes the goal as well as the current value, so that a later camfinishmove stays where it is
// instead of jumping to an old goal. Setting elapsed to the duration makes cammoveleft report 0.
void setnow(int which, const CameraKey* key, CameraRecord* camera)
{
    // Working on a copy lets the caller pass a key inside the same camera, such as its current
    // one.
    CameraKey k = *key;
    for (int c = firstchannel[which]; c < lastchannel[which]; c++) {
        channel(camera->goal, c) = channel(camera->current, c) = channel(k, c);
        rate(camera->goal, c) = rate(camera->current, c) = rate(k, c);
    }
    camera->active[which] = 0;
    camera->elapsed[which] = camera->durations[which];
}

// Prepares a cubic for each channel of the move. Without a start it sets off from the current
// values and rates. The goal is stored before start is read, so start must not point at
// camera->goal. Rates are the change over the whole move, not per second, because the cubic's time
// runs from 0 to 1.
void startmove(int which, const CameraKey* start, const CameraKey* goal, int32_t duration, CameraRecord* camera)
{
    CameraKey g = *goal;
    for (int c = firstchannel[which]; c < lastchannel[which]; c++) {
        channel(camera->goal, c) = channel(g, c);
        rate(camera->goal, c) = rate(g, c);
    }
    if (start) {
        CameraKey s = *start;
        for (int c = firstchannel[which]; c < lastchannel[which]; c++) {
            channel(camera->current, c) = channel(s, c);
            rate(camera->current, c) = rate(s, c);
        }
    }
    if (which == CAMMOVE_ANGLES) {
        // The shortest way round, for the heading and the pitch alike.
        for (int c = 3; c < 5; c++) {
            channel(camera->current, c) = low16(channel(camera->current, c));
            int32_t& to = channel(camera->goal, c);
            to = low16(to);
            // With current 0xF000 and goal 0x1000 the difference is -0xE000, so the goal becomes
            // 0x11000 and the turn is 0x2000 forward instead of most of a circle back. The goal
            // can therefore end outside 0..0xFFFF, and readers that compare headings must mask
            // them. Half a turn exactly is left as it is.
            const int32_t diff = to - channel(camera->current, c);
            if (diff > 0x8000)
                to -= 0x10000;
            if (to - channel(camera->current, c) < -0x8000)
                to += 0x10000;
        }
    }
    // Has to come after the angles are unwrapped, since the cubics are built from the adjusted
    // goals.
    for (int c = firstchannel[which]; c < lastchannel[which]; c++)
        camhermite(channel(camera->current, c), rate(camera->current, c), channel(camera->goal, c),
                   rate(camera->goal, c), camera->movecubics[c]);
    camera->durations[which] = duration;
    camera->elapsed[which] = 0;
    camera->inverse[which] = caminverse(duration);
    camera->active[which] = 1;
}

// Returns -1 when no move runs, 0 while it goes on and 1 on the step that ends it. overrun is the
// time past the end, negative while time is left: elapsed 0x17000 of 0x18000 plus a step of 0x2000
// gives 0x1000, which a caller can hand to a following move.
int stepmove(int which, int32_t timestep, int32_t* overrun, CameraRecord* camera)
{
    if (!(camera->active[which] & 1)) {
        *overrun = 0;
        return -1;
    }
    camera->elapsed[which] += timestep;
    *overrun = camera->elapsed[which] - camera->durations[which];
    if (camera->elapsed[which] >= camera->durations[which]) {
        // Lands exactly on the goal, free of the cubic's rounding. It also resets elapsed, which
        // is why overrun is worked out first.
        camfinishmove(which, camera);
        return 1;
    }
    // The elapsed share of the move as 16.16. For 1.5 seconds the inverse is 0xAAAA, so 0.75
    // seconds (0xC000) gives 0x8000, half way.
    const int32_t t = mulround(camera->elapsed[which], camera->inverse[which]);
    for (int c = firstchannel[which]; c < lastchannel[which]; c++)
        channel(camera->current, c) = camevalcubic(camera->movecubics[c], t);
    return 0;
}

} // namespace

void camenterdefault(CameraRecord* camera)
{
    // Looks up the zoom by camera->mode, so the mode has to be stored before the enter handler is
    // called, as camrunqueue does.
    changezoom(camera, camzoomformode(camera->mode, camera));
}

const char* camgetversion()
{
    return "$VAROVER$CAMERAV12-2-10    ";
}

// ---- creation and lifetime ----------------------------------------------------------------
CameraRecord* camcreate(int32_t mode, int32_t setting)
{
    if (cams.count >= CAMERA_MAX)
        return nullptr;
    char name[5] = "cam0";
    // The name has room for one digit, so CAMERA_MAX must not go above ten.
    name[3] = char('0' + cams.count);
    auto* camera = static_cast<CameraRecord*>(reservememadr(name, int32_t(sizeof(CameraRecord)), 0));
    if (!camera)
        return nullptr;
    caminit(mode, setting, camera);
    cams.list[cams.count++] = camera;
    cams.created++;
    // The first camera made while there is no main one becomes it. The event handlers drive only
    // this camera.
    if (!maincamera)
        maincamera = camera;
    return camera;
}

void caminit(int32_t mode, int32_t setting, CameraRecord* camera)
{
    *camera = CameraRecord{};
    camera->mode = camera->view = mode;
    camera->freeheading = 0;
    camera->freedistance = 1120;
    camera->freeelevation = 1280;
    camera->freezoom = 3624;
    // Comes after freezoom is set, because the free-orbit modes take their zoom from it. Mode 11
    // keeps the wanted zoom, which is 0 in a cleared record.
    camera->current.zoom = camera->goal.zoom = camzoomformode(mode, camera);
    // Fills in the pitch size that the next call reads from the snapshot.
    camsetpitch(setting);
    camsetviewscale(react.snap.halfwidth, react.snap.halflength);
    camendviewreset(camera);
}

// A pointer that is not in the list, null included, is left alone and not freed. Later cameras
// move down one place, so indexes given to camgetcamera change.
void camdestroy(CameraRecord* camera)
{
    for (int i = 0; i < cams.count; i++) {
        if (cams.list[i] != camera)
            continue;
        freememadr(camera);
        for (int j = i; j + 1 < cams.count; j++)
            cams.list[j] = cams.list[j + 1];
        cams.list[--cams.count] = nullptr;
        if (maincamera == camera)
            maincamera = nullptr;
        return;
    }
}

void camdestroyall()
{
    // Taking the last camera each time means nothing has to be moved down, and camdestroy lowers
    // the count that ends the loop.
    while (cams.count > 0)
        camdestroy(cams.list[cams.count - 1]);
}

void camstartmatch()
{
    // This clears the pitch size too. Until camsetpitch runs again both half sizes are 0 and
    // camclampfocus pulls every point to the middle.
    react = Reactions{};
}

int camgetcount()
{
    return cams.count;
}

CameraRecord* camgetcamera(int index)
{
    return index >= 0 && index < cams.count ? cams.list[index] : nullptr;
}

// The buffer does not join the camera list, so it is neither updated nor counted. It has to be
// released with camfreebuffer, as camdestroy would not find it.
CameraRecord* camnewbuffer()
{
    auto* buffer = static_cast<CameraRecord*>(reservememadr("cbuf", int32_t(sizeof(CameraRecord)), 0));
    if (buffer)
        *buffer = CameraRecord{};
    return buffer;
}

void camfreebuffer(CameraRecord* buffer)
{
    if (buffer)
        freememadr(buffer);
}

void camcopy(const CameraRecord* source, CameraRecord* destination)
{
    // The whole record goes across, with its queue and running moves, but whether a camera is held
    // belongs to that camera. Its own bit is read before the copy overwrites it.
    const uint8_t hold = destination->flags & CAMFLAG_HOLD;
    *destination = *source;
    destination->flags = uint8_t((destination->flags & ~CAMFLAG_HOLD) | hold);
}

// ---- reading and flags --------------------------------------------------------------------
void camgetviewpoint(int32_t* x, int32_t* y, int32_t* z, int32_t* heading, int32_t* pitch, int32_t* zoom,
                     const CameraRecord* camera)
{
    if (!camera) {
        // No camera yet: the centre spot at the side view's zoom.
        *x = *y = *z = *heading = *pitch = 0;
        *zoom = modetable[0].zoom;
        return;
    }
    *x = camera->current.x;
    *y = camera->current.y;
    *z = camera->current.z;
    *heading = camera->current.heading;
    *pitch = camera->current.pitch;
    *zoom = camera->current.zoom;
}

int32_t camgetmode(const CameraRecord* camera)
{
    return camera->mode;
}

int32_t camgetview(const CameraRecord* camera)
{
    return camera->view;
}

// The view is the user's choice and the mode is what runs now. This changes only the choice; the
// shot follows once the view is queued as a mode.
void camsetview(int32_t view, CameraRecord* camera)
{
    if (camera)
        camera->view = view;
}

int32_t camgetheading(const CameraRecord* camera)
{
    return camera->current.heading;
}

// Names the quarter turn nearest to the heading, 0 to 3. The quarters are centred on the axes, so
// 0x5000 lies in 0x2001..0x6000 and gives 1, while 0xF000 wraps round to 0. Modes 0, 1 and 27 have
// a fixed answer, and mode 6 knows only its two ends, 0 and 2.
int camgetstickquadrant(const CameraRecord* camera)
{
    const uint32_t h = uint32_t(camera->current.heading) & 0xFFFFu;
    switch (camera->mode) {
    case 0:
    case 1:
    case 27:
        return 1;
    case 6:
        return h > 0x4000 && h <= 0xC000 ? 2 : 0;
    default:
        if (h <= 0x2000)
            return 0;
        if (h <= 0x6000)
            return 1;
        if (h <= 0xA000)
            return 2;
        if (h <= 0xE000)
            return 3;
        return 0;
    }
}

// Bit 0 says a mode change is waiting and bit 1 that a move is running, so 3 means both.
int camgetstatus(const CameraRecord* camera)
{
    int status = camera->queuecount > 0 ? 1 : 0;
    if ((camera->active[0] | camera->active[1] | camera->active[2]) & 1)
        status |= 2;
    return status;
}

namespace {
void setflag(int on, uint8_t bit, CameraRecord* camera)
{
    // Only exactly 1 sets the bit; any other value, 2 for instance, clears it.
    if (on == 1)
        camera->flags |= bit;
    else
        camera->flags = uint8_t(camera->flags & ~bit);
}
} // namespace

void camsethold(int on, CameraRecord* camera)
{
    setflag(on, CAMFLAG_HOLD, camera);
}

void camsetskip(int on, CameraRecord* camera)
{
    setflag(on, CAMFLAG_SKIP, camera);
}

void camsetfollowplayer(int on, CameraRecord* camera)
{
    setflag(on, CAMFLAG_FOLLOWPLAYER, camera);
}

void camsetfollowsetpiece(int on, CameraRecord* camera)
{
    setflag(on, CAMFLAG_FOLLOWSETPIECE, camera);
}

void camclearfrozen(CameraRecord* camera)
{
    camera->flags2 = uint8_t(camera->flags2 & ~CAMFLAG2_FROZEN);
}

void camsetfixedzoom(int on, CameraRecord* camera)
{
    setflag(on, CAMFLAG_FIXEDZOOM, camera);
    // Starts from the current key so that only the zoom changes. Setting it at once also ends a
    // zoom move that is under way.
    CameraKey key = camera->current;
    key.zoom = on == 1 ? 5440 : camzoomformode(camera->mode, camera);
    key.zoomrate = 0;
    camsetzoomnow(&key, camera);
}

int32_t camzoomformode(int32_t mode, const CameraRecord* camera)
{
    // An unknown mode keeps the wanted zoom, so the table is not read out of range.
    if (mode < 0 || mode >= CAMMODE_COUNT)
        return camera->desired.zoom;
    const int32_t zoom = modetable[mode].zoom;
    switch (zoom) {
    case ZOOM_FREEORBIT:
        return camera->freezoom;
    case ZOOM_KEEP:
        return camera->desired.zoom;
    case ZOOM_RESTART:
        // The restart shot's zoom depends on the restart noted by the event handlers, so they set
        // restartrecord before mode 13 is entered. For kind 3 it also depends on the variant from
        // choosetarget: 6528 for 3, otherwise 4352.
        switch (react.restartrecord) {
        case 1:
            return 4736;
        case 2:
            return react.snap.ball[0] >= 0 ? 4736 : 1088;
        case 3:
            return camera->variant == 3 ? 6528 : 4352;
        default:
            return 5440;
        }
    default:
        return zoom;
    }
}

// ---- mode changes --------------------------------------------------------------------------
int32_t camqueuemode(int32_t mode, int32_t param, int32_t delay, CameraRecord* camera)
{
    // Without a camera the result is 0, and with a full queue the change is dropped and the user's
    // view is returned. On success it is the queue slot.
    if (!camera || camera->queuecount >= CAMQUEUE_SIZE)
        return camera ? camera->view : 0;
    // While the user has the fixed view, only that view is accepted, so match events can't pull
    // the camera away.
    if (camera->view == 11 && mode != 11)
        return camera->view;
    const int32_t i = camera->queuecount++;
    camera->queuemodes[i] = mode;
    camera->queueparams[i] = param;
    camera->queuedelays[i] = delay;
    return i;
}

int camrequestmode(int32_t mode, int32_t param, int32_t delay, CameraRecord* camera)
{
    // Modes up to 11 are the ones a user can choose and must pass the gate; the shots above them
    // go straight to the queue.
    if (mode <= 11 && !camviewallowed(mode, param, camera))
        return 0;
    camqueuemode(mode, param, delay, camera);
    return 1;
}

int32_t camflushqueue(CameraRecord* camera)
{
    if (!camera)
        return 0;
    // The last change queued is where the camera was heading, or the running mode if nothing
    // waits. onfastwaitend queues it again.
    const int32_t last = camera->queuecount > 0 ? camera->queuemodes[camera->queuecount - 1] : camera->mode;
    camera->queuecount = 0;
    return last;
}

// Makes at most one change a call, and a delay counts only while its entry is first. With a
// timestep of 0x4000, delays of 0x10000 and 0x8000 fire on the fourth and the sixth call.
void camrunqueue(CameraRecord* camera)
{
    if (camera->queuecount <= 0)
        return;
    camera->queuedelays[0] -= camera->timestep;
    if (camera->queuedelays[0] > 0)
        return;
    // A change that comes due ends the skipping, so the new mode is updated in the same frame.
    camera->flags = uint8_t(camera->flags & ~CAMFLAG_SKIP);
    const int32_t mode = camera->queuemodes[0];
    // Queuing the mode that already runs, or one out of range, keeps the old mode and param; the
    // enter handler below still runs for it.
    if (mode != camera->mode && mode >= 0 && mode < CAMMODE_COUNT) {
        camresetfocus(react.snap.rawfocus[0], react.snap.rawfocus[1], react.snap.rawfocus[2]);
        camera->mode = mode;
        camera->param = camera->queueparams[0];
    }
    // The entry leaves the queue only after this call. An enter handler must not flush the queue,
    // or the count would drop to -1 below.
    modetable[camera->mode].enter(camera);
    for (int i = 0; i + 1 < camera->queuecount; i++) {
        camera->queuemodes[i] = camera->queuemodes[i + 1];
        camera->queueparams[i] = camera->queueparams[i + 1];
        camera->queuedelays[i] = camera->queuedelays[i + 1];
    }
    camera->queuecount--;
}

void camupdateall(int32_t timestep)
{
    // Read once before the loop, so all cameras work from the same snapshot.
    camreadmatch();
    if (react.focusreset) {
        react.focusreset = 0;
        camresetfocus(react.snap.rawfocus[0], react.snap.rawfocus[1], react.snap.rawfocus[2]);
    }
    for (int i = 0; i < cams.count; i++) {
        CameraRecord* camera = cams.list[i];
        // A held camera stands still entirely: its queue delays do not run down either. A skipping
        // one still runs its queue.
        if (camera->flags & CAMFLAG_HOLD)
            continue;
        camera->timestep = timestep;
        camrunqueue(camera);
        if (!(camera->flags & CAMFLAG_SKIP))
            modetable[camera->mode].update(camera);
    }
}

void camsethooks(CamViewGate viewgate, CamFocusHook focushook)
{
    if (viewgate)
        cams.viewgate = viewgate;
    if (focushook)
        cams.focushook = focushook;
}

// ---- the move engine --------------------------------------------------------------------------
void camhermite(int32_t p0, int32_t m0, int32_t p1, int32_t m1, int32_t* cubic)
{
    cubic[0] = 2 * p0 - 2 * p1 + m0 + m1;
    cubic[1] = 3 * p1 - 3 * p0 - 2 * m0 - m1;
    cubic[2] = m0;
    cubic[3] = p0;
}

// Evaluates from the highest power down, rounding each product. For {-2000, 3000, 0, 0} at 0x8000
// the steps give 2000, 1000 and 500, half way to 1000.
int32_t camevalcubic(const int32_t* cubic, int32_t t)
{
    int32_t v = mulround(cubic[0], t) + cubic[1];
    v = mulround(v, t) + cubic[2];
    return mulround(v, t) + cubic[3];
}

int32_t caminverse(int32_t duration)
{
    if (duration <= 0)
        return 0;   // a move of no length ends on its first step
    // The shifted remainder can pass 32 bits. For 0x18000 the whole part is 0 and the remainder
    // 0x10000, shifted to 0x100000000 and divided, gives 0xAAAA.
    const int64_t d = duration;
    return int32_t(((0x10000 / d) << 16) + (((0x10000 % d) << 16) / d));
}

void camsetposnow(const CameraKey* key, CameraRecord* camera)
{
    setnow(CAMMOVE_POSITION, key, camera);
}

void camsetanglesnow(const CameraKey* key, CameraRecord* camera)
{
    setnow(CAMMOVE_ANGLES, key, camera);
}

void camsetzoomnow(const CameraKey* key, CameraRecord* camera)
{
    setnow(CAMMOVE_ZOOM, key, camera);
}

void camstartmove(const CameraKey* start, const CameraKey* goal, int32_t duration, CameraRecord* camera)
{
    startmove(CAMMOVE_POSITION, start, goal, duration, camera);
}

void camstartturn(const CameraKey* start, const CameraKey* goal, int32_t duration, CameraRecord* camera)
{
    startmove(CAMMOVE_ANGLES, start, goal, duration, camera);
}

void camstartzoom(const CameraKey* start, const CameraKey* goal, int32_t duration, CameraRecord* camera)
{
    startmove(CAMMOVE_ZOOM, start, goal, duration, camera);
}

int camstepmove(int32_t timestep, int32_t* overrun, CameraRecord* camera)
{
    return stepmove(CAMMOVE_POSITION, timestep, overrun, camera);
}

int camstepturn(int32_t timestep, int32_t* overrun, CameraRecord* camera)
{
    return stepmove(CAMMOVE_ANGLES, timestep, overrun, camera);
}

int camstepzoom(int32_t timestep, int32_t* overrun, CameraRecord* camera)
{
    return stepmove(CAMMOVE_ZOOM, timestep, overrun, camera);
}

void camfinishmove(int which, CameraRecord* camera)
{
    if (which < 0 || which > 2)
        return;
    // Taking over the goal's rates lets a following move without a start carry on at the speed
    // this one ended with.
    for (int c = firstchannel[which]; c < lastchannel[which]; c++) {
        channel(camera->current, c) = channel(camera->goal, c);
        rate(camera->current, c) = rate(camera->goal, c);
    }
    camera->active[which] = 0;
    camera->elapsed[which] = camera->durations[which];
}

int32_t cammoveleft(int which, const CameraRecord* camera)
{
    return which >= 0 && which <= 2 ? camera->durations[which] - camera->elapsed[which] : 0;
}

// ---- the match snapshot and the focus --------------------------------------------------------
const CamMatchSnapshot* camgetsnapshot()
{
    return &react.snap;
}

// Copies the geometry instead of pointing at it, so it has to be called again whenever the pitch
// changes.
void camsetpitch(int32_t setting)
{
    const PitchGeometry& p = matchstate.pitch;
    CamMatchSnapshot& s = react.snap;
    s.setting = setting;
    s.halflength = p.halflength;
    s.halfwidth = p.halfwidth;
    s.goalheight = p.goalheight;
    copypoint(s.spots[0], p.penaltyspots[0]);
    copypoint(s.spots[1], p.penaltyspots[1]);
}

namespace {

// The live focus: the point the match wants seen, or the replayed ball.
void livefocus(int32_t* out)
{
    if (matchstate.camerafocus)
        copypoint(out, *matchstate.camerafocus);
    else
        out[0] = out[1] = out[2] = 0;
}

int teamside(const PlayerContext* player)
{
    // The player must be one of matchstate.players, where each team has eleven in a row: index 13
    // gives team 1. Outside the 22 the side is 0.
    const int index = int(player - matchstate.players);
    return index >= 0 && index < 22 ? matchstate.teams[index / 11].side : 0;
}

// A player the shots follow: his values stay as they were while the match
// names nobody.
void readplayer(const PlayerContext* player, int32_t* present, int32_t* heading, int32_t* team, int32_t* at)
{
    *present = player ? 1 : 0;
    if (!player)
        return;
    if (heading)
        *heading = player->mover.facing;
    if (team)
        *team = teamside(player);
    if (at) {
        at[0] = player->mover.x;
        at[1] = player->mover.y;
        at[2] = player->mover.z;
    }
}

} // namespace

// Event handlers call this first as well, because they may run before the frame's own read and
// need the present restart kind.
void camreadmatch()
{
    const MatchState& m = matchstate;
    CamMatchSnapshot& s = react.snap;
    s.sides[0] = m.teams[0].side;
    s.sides[1] = m.teams[1].side;
    s.setpieceflag = m.setpiecewords[0];
    s.restartteam = m.restartteam;
    s.restartkind = m.restartkind;
    copypoint(s.setpiecepoint, m.restartaim);
    copypoint(s.ball, aiball.position);
    copypoint(s.ballpointc, aiball.restartspot);
    s.ballinplay = m.restartkind == RESTART_INPLAY ? 1 : 0;
    // ownerteam changes only while somebody owns the ball, so with a loose ball it still names the
    // last owner's team.
    s.ballowned = aiball.owner ? 1 : 0;
    if (aiball.owner)
        s.ownerteam = teamside(aiball.owner);
    // Player A is whoever has the ball at his feet or in his hands; B the
    // player of the current throw or kick; C the set-piece taker who aims
    // (B when nobody aims).
    readplayer(aiball.carrier ? aiball.carrier : aiball.holder, &s.playerapresent, &s.playeraheading,
               &s.playerateam, nullptr);
    int32_t present;
    readplayer(m.takerplayer, &present, nullptr, nullptr, s.playerb);
    readplayer(m.aimtaker ? m.aimtaker : m.takerplayer, &present, &s.playercheading, &s.playercteam, nullptr);
    s.booked = (m.flags & MATCHFLAG_CARDSHOWN) ? 1 : 0;
    const int replay = cams.viewgate() != 0;
    // Acts only on the frame the replay starts. The live focus is put aside and the history filled
    // with the replay's, so the average does not sweep from one to the other.
    if (replay && !s.replayfocus) {
        for (int i = 0; i < 3; i++)
            react.savedfocus[i] = s.rawfocus[i];
        cams.focushook(s.rawfocus);
        camresetfocus(s.rawfocus[0], s.rawfocus[1], s.rawfocus[2]);
        s.replayfocus = 1;
    } else if (!replay && s.replayfocus) {
        // lastsample goes back as well; otherwise the next sample would take the jump from the
        // replayed point for movement and spread it over the history.
        for (int i = 0; i < 3; i++)
            s.rawfocus[i] = react.lastsample[i] = react.savedfocus[i];
        camresetfocus(s.rawfocus[0], s.rawfocus[1], s.rawfocus[2]);
        s.replayfocus = 0;
    }
    camaveragefocus(s.smoothed);
}

void camresetfocus(int32_t x, int32_t y, int32_t z)
{
    CamMatchSnapshot& s = react.snap;
    // With all the entries equal, the average is this point at once.
    for (auto& p : s.history) {
        p[0] = x;
        p[1] = y;
        p[2] = z;
    }
    s.historyindex = 0;
    s.smoothed[0] = x;
    s.smoothed[1] = y;
    s.smoothed[2] = z;
}

void camaveragefocus(int32_t* out)
{
    for (int c = 0; c < 3; c++) {
        int64_t sum = 0;
        for (const auto& p : react.snap.history)
            sum += p[c];
        // Must match the length of the history and the wrap in camsampleendofstep. The order of
        // the entries does not matter to the average.
        out[c] = int32_t(sum / 20);
    }
}

int camviewallowed(int32_t, int32_t, const CameraRecord*)
{
    // The user may change views while the ball is in play or a replay runs. The kind comes from
    // the snapshot, so it is as new as the last camreadmatch.
    return react.snap.restartkind == RESTART_INPLAY ? 1 : cams.viewgate() != 0;
}

int camisplaystopped()
{
    // Needs the held flag together with time up or match over; either half alone gives 0.
    return (matchstate.endflags & (ENDFLAG_TIMEUP | ENDFLAG_OVER)) && (matchstate.endflags & ENDFLAG_HELD) ? 1 : 0;
}

void camclampfocus(int32_t* point)
{
    const CamMatchSnapshot& s = react.snap;
    if (point[0] > s.halfwidth)
        point[0] = s.halfwidth;
    if (point[0] < -s.halfwidth)
        point[0] = -s.halfwidth;
    if (point[2] > s.halflength)
        point[2] = s.halflength;
    if (point[2] < -s.halflength)
        point[2] = -s.halflength;
    // While play is stopped the shots look at the centre spot, unless a replay is showing.
    if (camisplaystopped() && !cams.viewgate())
        point[0] = point[1] = point[2] = 0;
}

void camsampleendofstep(int)
{
    CamMatchSnapshot& s = react.snap;
    int32_t now[3];
    if (!cams.viewgate())
        livefocus(now);
    else
        cams.focushook(now);
    for (int i = 0; i < 3; i++)
        s.rawfocus[i] = now[i];
    int32_t n = int32_t(matchstate.simticks);
    if (n <= 0)
        n = 2;
    // A small rise is held back so that a steady drift moves in whole jumps.
    for (int c = 0; c < 3; c += 2) {
        // Only x and z rising by 1 to 32 are held, and lastsample stays put meanwhile, so the
        // drift adds up. At 10 a step, 10, 20 and 30 are held and 40 goes through as one jump.
        const int32_t rise = now[c] - react.lastsample[c];
        if (rise >= 1 && rise <= 32)
            now[c] = react.lastsample[c];
    }
    int32_t delta[3];
    for (int c = 0; c < 3; c++) {
        delta[c] = now[c] - react.lastsample[c];
        react.lastsample[c] = now[c];
    }
    // Writes one entry per tick, oldest first, so the average spans 20 ticks whatever the step's
    // length. With 2 ticks, a move of 64 and an end at 164, the points are 132 and 164, stored as
    // 128 and 160. The mask rounds down to a multiple of 8, also below zero.
    for (int32_t i = n - 1; i >= 0; i--) {
        int32_t* p = s.history[s.historyindex];
        for (int c = 0; c < 3; c++)
            p[c] = int32_t(uint32_t(now[c] - int32_t(int64_t(delta[c]) * i / n)) & ~7u);
        if (++s.historyindex >= 20)
            s.historyindex = 0;
    }
    for (int c = 0; c < 3; c++)
        react.savedfocus[c] = s.rawfocus[c];
    // A scene that asked for tracking moves its shot once a step.
    if (maincamera && maincamera->mode == 29 && maincamera->action.tracking)
        camscenetrack(int32_t(matchstate.simticks), maincamera);
}

void camgetrestore(int32_t* enabled, int32_t* param, int32_t* delay)
{
    *enabled = react.restoreenabled;
    *param = react.restoreparam;
    *delay = react.restoredelay;
}

int32_t camgetrestartrecord()
{
    return react.restartrecord;
}

const int32_t* camgetclosetarget()
{
    return react.closetarget;
}

// ---- reactions to match events --------------------------------------------------------------
namespace {

constexpr int32_t TENTH = SECOND / 10;

// Does nothing without a main camera, as camqueuemode tests for null, so the handlers need no test
// of their own.
void queue(int32_t mode, int32_t param, int32_t delay)
{
    camqueuemode(mode, param, delay, maincamera);
}

void restore(int32_t enabled, int32_t param, int32_t delay)
{
    react.restoreenabled = enabled;
    react.restoreparam = param;
    react.restoredelay = delay;
}

int32_t currentmode()
{
    return maincamera ? maincamera->mode : -1;
}

int32_t userview()
{
    return maincamera ? maincamera->view : 0;
}

void clearflags(uint8_t bits)
{
    if (maincamera)
        maincamera->flags = uint8_t(maincamera->flags & ~bits);
}

void setflags(uint8_t bits)
{
    if (maincamera)
        maincamera->flags |= bits;
}

// Picks the point for the close-up: the restart spot for kind 3, the ball otherwise. It reads the
// snapshot, so camreadmatch has to come first.
void choosetarget()
{
    const CamMatchSnapshot& s = react.snap;
    const int32_t* from = s.restartkind == 3 ? s.ballpointc : s.ball;
    for (int i = 0; i < 3; i++)
        react.closetarget[i] = from[i];
    if (maincamera)
        maincamera->variant = s.restartkind == 3 ? 0 : 3;
}

int32_t lastrestart()
{
    // Read live from the match and separate from the snapshot's restartkind; the handlers use
    // both.
    return matchstate.restarttaken;
}

// The number of humans in the team that restarts, or 0 when no team is named. onstage1 uses it to
// choose between a restart shot and the user's view.
int32_t restartcontrollers()
{
    const int32_t team = react.snap.restartteam;
    return team == 0 || team == 1 ? int32_t(matchstate.teams[team].humans) : 0;
}

// Goes back to the user's view by the values the last restart left, then puts the defaults back
// (enabled, eased, no delay), so that one restart's wishes do not reach the next.
void onballinplay(int)
{
    camreadmatch();
    const int32_t mode = currentmode();
    // From the close or the high set-piece view it returns at once with param 0, whatever the
    // restore values say.
    if (mode == 21 || mode == 23) {
        clearflags(CAMFLAG_FOLLOWPLAYER);
        queue(userview(), 0, 0);
        restore(1, 1, 0);
        return;
    }
    // In a shoot-out or in practice the penalty shot stays on for the next kick.
    if (mode == 16 && (lastrestart() == RESTART_SHOOTOUT || matchstate.gametype == GAMETYPE_PRACTICE)) {
        restore(1, 1, 0);
        return;
    }
    if (react.restoreenabled)
        queue(userview(), react.restoreparam, react.restoredelay);
    restore(1, 1, 0);
}

void onbooking(int)
{
    camreadmatch();
    // Drops waiting changes, which would otherwise run before the booking shot.
    camflushqueue(maincamera);
    if (react.snap.booked & 3) {
        queue(25, 0, 0);
        restore(1, 1, 0);
    }
}

// Picks the opening shot for the restart just given and sets how the user's view returns
// afterwards. View 6 eases back after kinds 3, 4 and 5 while other views cut.
void onrestartsetup(int)
{
    camreadmatch();
    clearflags(CAMFLAG_SKIP);
    const int32_t view = userview();
    switch (lastrestart()) {
    case 0:
        if (currentmode() != 19)
            queue(19, 1, 0);
        restore(1, 1, 0);
        break;
    case 1:
        restore(1, 0, 0);
        queue(15, 0, 0);
        break;
    case 2:
        restore(1, 0, SECOND);
        queue(14, 0, 0);
        break;
    case 3:
        // About 1.2 seconds: 65536 + 2 * 6553 = 78642.
        restore(1, view == 6 ? 1 : 0, SECOND + 2 * TENTH);
        choosetarget();
        queue(12, 0, 0);
        break;
    case 4:
        if (matchstate.gametype == GAMETYPE_PRACTICE) {
            restore(0, 1, 0);
            queue(16, 0, 0);
        } else {
            // Outside practice the penalty shot waits a second, so the present shot is kept that
            // long.
            restore(1, view == 6 ? 1 : 0, SECOND);
            queue(16, 0, SECOND);
        }
        break;
    case 5:
        restore(1, view == 6 ? 1 : 0, 2 * TENTH);
        queue(22, 1, 0);
        break;
    case 6:
        restore(0, 1, 0);
        queue(16, 0, 0);
        break;
    default:
        break;
    }
}

void onshootout(int)
{
    camreadmatch();
    queue(16, 0, 0);
}

void onstage1(int)
{
    camreadmatch();
    clearflags(CAMFLAG_FOLLOWSETPIECE | CAMFLAG_FOLLOWPLAYER);
    const int32_t kind = react.snap.restartkind;
    if (kind == RESTART_INPLAY)
        return;
    const int32_t mode = currentmode();
    if (kind == 3) {
        // Set before mode 13 is queued, because the zoom on entry is chosen by it.
        react.restartrecord = 3;
        react.restoreenabled = 1;
        choosetarget();
        if (mode == 7 || mode == 23)
            queue(23, 1, 0);
        else
            queue(13, 0, 0);
        return;
    }
    // The restart shot is for teams with a human player and for kinds 2 and 5. Other restarts go
    // back to the user's view now, and restoreenabled is cleared because that return is already
    // made.
    if (restartcontrollers() != 0 || kind == 2 || kind == 5) {
        react.restartrecord = kind;
        react.restoreenabled = 1;
        if (mode != 13)
            queue(13, mode == 21 ? 0 : 1, 0);
        return;
    }
    react.restoreenabled = 0;
    if (userview() == 6) {
        queue(userview(), 0, 0);
    } else {
        const int32_t* b = react.snap.ball;
        // Puts the average on the ball at once. If the queued view is a change of mode,
        // camrunqueue fills it again from rawfocus.
        camresetfocus(b[0], b[1], b[2]);
        queue(userview(), 1, 0);
    }
}

void onstage3(int)
{
    camreadmatch();
    const int32_t kind = react.snap.restartkind;
    if (kind == RESTART_INPLAY)
        return;
    react.restartrecord = kind;
    // The two follow flags exclude each other: this handler and onstage2 each clear the one and
    // set the other.
    clearflags(CAMFLAG_FOLLOWPLAYER);
    setflags(CAMFLAG_FOLLOWSETPIECE);
    const int32_t mode = currentmode();
    // Modes 7 and 23 go on in the high view with an eased change; the rest cut to the close view.
    queue(mode == 7 || mode == 23 ? 23 : 21, mode == 7 || mode == 23 ? 1 : 0, 0);
}

void onstage2(int)
{
    camreadmatch();
    const int32_t kind = react.snap.restartkind;
    if (kind == RESTART_INPLAY)
        return;
    react.restartrecord = kind;
    setflags(CAMFLAG_FOLLOWPLAYER);
    clearflags(CAMFLAG_FOLLOWSETPIECE);
    // For this restart with a human in the team, the later return to the user's view is a cut
    // without delay.
    if (lastrestart() == 1 && restartcontrollers() != 0)
        restore(1, 0, 0);
    const int32_t mode = currentmode();
    if (mode == 7 || mode == 23)
        queue(23, 1, 0);
    else if (kind == 1)
        queue(27, mode == 15 ? 1 : 0, 0);
    else
        queue(21, 0, 0);
}

void onpointc(int)
{
    if (maincamera && maincamera->mode == 21)
        maincamera->flags2 |= CAMFLAG2_POINTC;
}

void onpenaltyshot(int)
{
    queue(16, 0, 0);
}

void onfocusreset(int)
{
    for (int i = 0; i < cams.count; i++)
        camclearfrozen(cams.list[i]);
    // Left for the next camupdateall, which resets the history after it has read the match again.
    react.focusreset = 1;
}

void onfreekick(int)
{
    if (react.snap.restartkind != 5)
        return;
    react.restartrecord = 5;
    camflushqueue(maincamera);
    queue(13, 0, 0);
}

void onfastwaitend(int)
{
    // The wait was cut short, so the last change queued is made now and its delay dropped. If a
    // scene was showing before a kick-off, the kick-off shot replaces it.
    const int32_t kept = camflushqueue(maincamera);
    if (currentmode() == 29 && lastrestart() == RESTART_KICKOFF)
        queue(19, 1, 0);
    else
        queue(kept, 0, 0);
}

void onstop(int)
{
    camreadmatch();
    queue(26, 1, 0);
    restore(1, 0, 0);
}

void onscenecommand(int)
{
    if (!maincamera)
        return;
    const SceneCameraCommand& c = scenecameracommand;
    CameraAction& a = maincamera->action;
    a.duration = c.duration;
    a.command = c.command;
    for (int i = 0; i < 3; i++) {
        a.eye[i] = c.eye[i];
        a.target[i] = c.target[i];
        a.offset[i] = c.offset[i];
    }
    // Command 9 is given the target as its point, the others the eye. The action record is filled
    // first, so it already describes this command when the call is made.
    camsceneaction(c.command, c.duration, c.command == 9 ? c.target : c.eye, c.offset, c.eye[0], maincamera);
}

void onscenetracking(int)
{
    if (maincamera)
        maincamera->action.tracking = 1;
}

void onscenetakes(int)
{
    camreadmatch();
    camresetfocus(0, 0, 0);
    react.snap.replayfocus = 0;
    // Clears the tracking flag of an earlier scene, which would otherwise go on moving this one's
    // shot.
    if (maincamera)
        maincamera->action = CameraAction{};
    for (int i = 0; i < 3; i++)
        react.snap.rawfocus[i] = react.lastsample[i] = react.savedfocus[i] = 0;
    queue(29, 0, 0);
    restore(1, 0, 0);
}

// Ends the tracking but queues nothing, so the shot stays until another event changes the mode.
void onscenereleases(int)
{
    if (maincamera)
        maincamera->action = CameraAction{};
}

} // namespace

void camregisterevents()
{
    // Together with the next two lines this is the default return: enabled, eased, no delay. They
    // must be set after camstartmatch, which zeroes them.
    react.restoreenabled = 1;
    react.restoreparam = 1;
    react.restoredelay = 0;
    react.restartrecord = 0;
    react.focusreset = 0;
    aiaddeventhandler(0, onballinplay);
    aiaddeventhandler(20, onrestartsetup);
    aiaddeventhandler(22, onstage1);
    aiaddeventhandler(23, onstage3);
    aiaddeventhandler(24, onstage2);
    aiaddeventhandler(25, onpointc);
    aiaddeventhandler(32, onfocusreset);
    aiaddeventhandler(32, onfreekick);
    aiaddeventhandler(4, onbooking);
    aiaddeventhandler(38, onstop);
    aiaddeventhandler(37, onfastwaitend);
    aiaddeventhandler(29, onpenaltyshot);
    aiaddeventhandler(21, onshootout);
    aiaddeventhandler(45, onscenetakes);
    aiaddeventhandler(44, onscenetracking);
    aiaddeventhandler(43, onscenecommand);
    aiaddeventhandler(46, onscenereleases);
    aiaddeventhandler(0, onballinplay);
    camresetfocus(0, 0, 0);
    react.snap.replayfocus = 0;
    for (int i = 0; i < 3; i++)
        react.snap.rawfocus[i] = react.lastsample[i] = react.savedfocus[i] = 0;
    // Samples the focus once per match step, not per drawn frame, so the history follows match
    // time.
    aiaddeventhandler(MATCHEVENT_UPDATEEND, camsampleendofstep);
    for (int id : CAMERA_HELDEVENTS)
        aiaddeventtask(id, aicameraholds);
}
