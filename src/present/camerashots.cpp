// The shots the camera's reactions switch to around stoppages: close-ups and
// fixed placements for restarts, the scripted moves of free kicks, corners,
// throw-ins, penalties and bookings, the goal-line, touch-line and high
// views, the panorama behind the pause menus, and the action shot a scene
// directs. A script is a list of steps, each a move of eye, angles and zoom
// toward a placement relative to a point of the match.
#include <initializer_list>

#include "lib/core/maths.h"
#include "present/camera.h"

namespace {

// Turns match state into camera keys, one shot per mode. An enter function runs when a mode starts
// and picks or patches a script, starts a glide or freezes the picture; the matching update then
// runs each frame, reads the match snapshot, fills the camera's desired key and passes it to the
// move engine, either as a cut or as a timed move. Scripted shots go through camrunscript, which
// keeps its progress in the camera record, so START has to come before RUN. The patched script
// copies and the remembered point are shared by the cameras, not held per camera.
constexpr int32_t SHOTSECOND = 0x10000;

// Each call yields a complete one-step script, because CAMSTEP_LAST is always added; without it
// nextstep would walk on into the neighbouring table entry. Delay and rates are zero, so a step
// starts at once and its goal is a standstill.
constexpr CameraScriptStep step(int32_t duration, uint8_t flags, int ex, int ey, int ez, int tx, int ty, int tz,
                                int heading, int pitch, int zoom)
{
    return CameraScriptStep{0,
                            duration,
                            uint8_t(flags | CAMSTEP_LAST),
                            {int16_t(ex), int16_t(ey), int16_t(ez)},
                            {0, 0, 0},
                            {int16_t(tx), int16_t(ty), int16_t(tz)},
                            uint16_t(heading),
                            0,
                            uint16_t(pitch),
                            0,
                            uint16_t(zoom),
                            0};
}

// Converts seconds to 16.16 time, dropping any fraction below one unit: S(1.5) is 98304.
constexpr int32_t S(double seconds)
{
    return int32_t(seconds * SHOTSECOND);
}

// Scripts 1..15; the patched fields (eye of 1, 2, 11 and 12, angles of 11)
// are written when a shot starts.
constexpr CameraScriptStep SCRIPTS[15] = {
    step(S(1.5), CAMSTEP_ANGLES, 0, 192, 0, 0, 32, 0, 0, 0, 5400),         // 1
    step(S(1.5), CAMSTEP_ANGLES, 0, 192, 0, 0, 32, 0, 32678, 0, 5400),     // 2
    step(S(1.5), CAMSTEP_AIM, 0, 224, -800, 0, 32, 0, 0, 0, 4352),         // 3
    step(S(1.5), CAMSTEP_AIM, 0, 224, 800, 0, 32, 0, 0, 0, 4352),          // 4
    step(0, CAMSTEP_AIM, 2320, 480, 0, 0, -576, 0, 0, 0, 4400),            // 5
    step(0, CAMSTEP_AIM, 640, 480, 0, 0, 224, 0, 0, 0, 4800),              // 6
    step(S(3.0), 0, 3216, 560, 278, 0, -544, 235, 0, 0, 3160),             // 7
    step(S(3.0), 0, 3216, 560, -278, 0, -544, -235, 0, 0, 3160),           // 8
    step(S(1.5), 0, 928, 560, -96, 0, 220, 172, 0, 0, 3920),               // 9
    step(S(1.5), 0, 928, 560, 96, 0, 220, -172, 0, 0, 3920),               // 10
    step(S(2.0), CAMSTEP_ANGLES, 0, 0, 0, 0, -80, 0, 0, 63000, 3400),      // 11
    step(S(1.5), CAMSTEP_AIM, 0, 320, 0, 0, 96, 0, 0, 0, 5440),            // 12
    step(S(1.5), CAMSTEP_AIM, 640, 144, 0, 0, 64, 0, 0, 0, 2450),          // 13
    step(S(2.5), 0, 0, 240, -992, 0, -24, 576, 0, 0, 2120),                // 14
    step(S(2.5), 0, 0, 240, 992, 0, -24, -576, 0, 0, 2120),                // 15
};

// The heading is the way the camera looks, so the eye stands on the opposite side of the point.
// Distance is measured horizontally, and height is where the line of sight passes above the point.
struct Placement {
    int32_t distance, heading, pitch, zoom, height;
};
constexpr Placement CLOSEUP = {960, 9292, -4096, 1976, 48};
constexpr Placement CLOSEUP_FAR = {960, 23467, -4096, 1976, 48};
constexpr Placement PLACEMENTS[3] = {{960, 8192, -4096, 1976, 48}, {960, 16384, -4096, 1976, 48},
                                     {960, 24567, -4096, 1976, 48}};
constexpr Placement FOCUSPLACEMENT = {960, 17500, -3096, 2300, 48};

// The scripts are writable copies: a patched field keeps its value until the next patch, so a shot
// that depends on one must write it on entry.
struct Shots {
    CameraScriptStep scripts[15];
    int32_t savedpoint[3];   // the set-piece point the placement shots remember
};
Shots shots = {};
bool shotsready = false;

// Takes a script number from 1 to 15 without checking it. The first call copies the table, so
// patches must go through this pointer and not to the constant originals.
CameraScriptStep* script(int n)
{
    if (!shotsready) {
        for (int i = 0; i < 15; i++)
            shots.scripts[i] = SCRIPTS[i];
        shotsready = true;
    }
    return &shots.scripts[n - 1];
}

// Multiplies by a 16.16 factor and rounds to nearest by adding the highest dropped bit: 3 times
// 0x8000 is 1.5 and gives 2, while -3 times 0x8000 gives -1.
int32_t mul16(int32_t a, int32_t b)
{
    const int64_t p = int64_t(a) * b;
    return int32_t((p >> 16) + ((p >> 15) & 1));
}

int32_t clampto(int32_t v, int32_t limit)
{
    return v > limit ? limit : v < -limit ? -limit : v;
}

// The squares are summed in 64 bits and capped to what the 32-bit root accepts: 50000 by 50000
// sums to 5000000000, which is cut to 0xFFFFFFFF instead of wrapping to a small distance.
int32_t horizontal(int32_t dx, int32_t dz)
{
    const int64_t d2 = int64_t(dx) * dx + int64_t(dz) * dz;
    return int32_t(intsqrt(uint32_t(d2 > 0xFFFFFFFFLL ? 0xFFFFFFFFLL : d2)));
}

// The heading and pitch of an eye looking at a point.
void aimat(CameraKey& k, const int32_t* target)
{
    // Reads the eye from the key, so x, y and z must be filled in first. An eye straight out along
    // +x from the target gives an angle of 0 and so a heading of 0x4000; the quarter turn converts
    // the angle to the heading convention that place uses.
    k.heading = (fixatan2(k.z - target[2], k.x - target[0]) + 0x4000) & 0xFFFF;
    // Negative when the eye is above the target, which means looking down.
    k.pitch = fixatan2(target[1] - k.y, horizontal(k.x - target[0], k.z - target[2]));
}

void clearrates(CameraKey& k)
{
    k.xrate = k.yrate = k.zrate = k.headingrate = k.pitchrate = k.zoomrate = 0;
}

// Applies the whole desired key, so the caller must have filled every field; anything left from an
// earlier shot would be shown too.
void setall(CameraRecord* camera)
{
    camsetposnow(&camera->desired, camera);
    camsetanglesnow(&camera->desired, camera);
    camsetzoomnow(&camera->desired, camera);
}

// A fixed placement round a point, set at once.
void place(const int32_t* point, const Placement& p, CameraRecord* camera)
{
    CameraKey& k = camera->desired;
    // Steps back from the point against the heading: heading 0 puts the eye at lower z, heading
    // 0x4000 at higher x.
    k.x = point[0] + mul16(p.distance, fixsin(p.heading));
    // Raises the eye just enough for the pitch to meet the given height over the point. For
    // distance 960 and pitch -4096 (22.5 degrees down) that is 48 plus about 397. The point's own
    // y is not used.
    k.y = p.height + camtan(p.distance, -p.pitch);
    k.z = point[2] - mul16(p.distance, fixcos(p.heading));
    k.heading = p.heading & 0xFFFF;
    k.pitch = p.pitch;
    k.zoom = p.zoom;
    clearrates(k);
    setall(camera);
}

int frozen(const CameraRecord* camera)
{
    return camera->flags2 & CAMFLAG2_FROZEN;
}

// A step waiting out its delay still counts, because its setup flag is up. The test looks at the
// position slot, so a position move begun outside a script counts as well.
int scripting(const CameraRecord* camera)
{
    return (camera->active[CAMMOVE_POSITION] & 1) || (camera->flags2 & CAMFLAG2_STEPSETUP);
}

// Leaves the script pointer in place; the restart shot reads the finished step through it, at
// index 0, to keep its final view.
void stopscript(CameraRecord* camera)
{
    camera->scriptstep = 0;
    camera->scriptwait = 0;
    camera->flags = uint8_t(camera->flags & ~CAMFLAG_SCRIPT);
    camera->flags2 = uint8_t(camera->flags2 & ~(CAMFLAG2_STEPSETUP | CAMFLAG2_FROZEN));
}

// After a step: the script ends, or the next step waits to be set up.
void nextstep(const CameraScriptStep* steps, CameraRecord* camera)
{
    if (steps[camera->scriptstep].flags & CAMSTEP_LAST) {
        stopscript(camera);
        return;
    }
    const CameraScriptStep& next = steps[++camera->scriptstep];
    camera->flags2 |= CAMFLAG2_STEPSETUP;
    // A hold step raises the frozen flag, which makes camrunscript skip its RUN work until the
    // flag is cleared.
    if (next.flags & CAMSTEP_HOLD)
        camera->flags2 |= CAMFLAG2_FROZEN;
    camera->scriptwait = next.delay;
}

// Works from the current eye, so during a move it must run after the position has been stepped, or
// the aim would belong to the previous eye.
void aimnow(CameraRecord* camera, const int32_t* target)
{
    CameraKey k = camera->current;
    aimat(k, target);
    k.headingrate = k.pitchrate = 0;
    camsetanglesnow(&k, camera);
}

// Plays one frame of a script: wait out the delay, set the step up once, advance its moves, and
// when a step ends inside the frame carry the unused time into the next one.
void runframe(const int32_t* eyeorigin, const int32_t* targetorigin, const CameraScriptStep* steps,
              CameraRecord* camera)
{
    int32_t time = camera->timestep;
    for (;;) {
        // The step starts on a later call than the one that uses up its delay; time beyond the
        // delay is not credited to the step.
        if (camera->scriptwait > 0) {
            camera->scriptwait -= time;
            return;
        }
        const CameraScriptStep& st = steps[camera->scriptstep];
        const bool aim = st.flags & CAMSTEP_AIM;
        int32_t target[3] = {st.target[0], st.target[1], st.target[2]};
        // Origins shift only x and z. Heights in a script are absolute, so a raised ball does not
        // lift the shot.
        if (targetorigin) {
            target[0] += targetorigin[0];
            target[2] += targetorigin[2];
        }
        if (camera->flags2 & CAMFLAG2_STEPSETUP) {
            CameraKey& k = camera->desired;
            k.x = st.eye[0] + (eyeorigin ? eyeorigin[0] : 0);
            k.y = st.eye[1];
            k.z = st.eye[2] + (eyeorigin ? eyeorigin[2] : 0);
            k.xrate = st.eyerate[0];
            k.yrate = st.eyerate[1];
            k.zrate = st.eyerate[2];
            if (st.flags & CAMSTEP_ANGLES) {
                k.heading = st.heading;
                // Pitch is stored unsigned and has to be read back as signed: 63000 becomes -2536,
                // a downward look.
                k.pitch = int16_t(st.pitch);
            } else {
                aimat(k, target);
            }
            k.headingrate = st.headingrate;
            k.pitchrate = st.pitchrate;
            k.zoom = st.zoom;
            k.zoomrate = st.zoomrate;
            // The opening step cuts unless the mode's param is nonzero, in which case it glides
            // over its duration. A zero duration cuts at any step. A cut ends the frame's work, so
            // a following step starts on a later call.
            if ((camera->scriptstep == 0 && camera->param == 0) || st.duration == 0) {
                camsetposnow(&k, camera);
                if (aim)
                    aimat(k, target);
                camsetanglesnow(&k, camera);
                camsetzoomnow(&k, camera);
                nextstep(steps, camera);
                return;
            }
            camstartmove(nullptr, &k, st.duration, camera);
            // Aimed steps start no turn, since their angles are recomputed from the moving eye
            // each frame.
            if (!aim)
                camstartturn(nullptr, &k, st.duration, camera);
            camstartzoom(nullptr, &k, st.duration, camera);
            // Without clearing this the move would be started again from its beginning each frame.
            camera->flags2 = uint8_t(camera->flags2 & ~CAMFLAG2_STEPSETUP);
        }
        if (!(camera->active[CAMMOVE_POSITION] & 1))
            return;
        const int32_t left = cammoveleft(CAMMOVE_POSITION, camera);
        int32_t overrun;
        // A move with exactly the frame's time left goes on to the finishing branch. With 1000
        // left and a frame of 1092, the move is finished and 92 units go to the next step.
        if (left > time) {
            camstepmove(time, &overrun, camera);
            camstepzoom(time, &overrun, camera);
            if (aim)
                aimnow(camera, target);
            else
                camstepturn(time, &overrun, camera);
            return;
        }
        camfinishmove(CAMMOVE_POSITION, camera);
        if (aim)
            aimnow(camera, target);
        else
            camfinishmove(CAMMOVE_ANGLES, camera);
        camfinishmove(CAMMOVE_ZOOM, camera);
        time -= left;
        // The camera's own timestep is lowered as well, so code that reads it later in the frame
        // sees only the time the script did not use.
        camera->timestep = time;
        nextstep(steps, camera);
        if (!(camera->flags & CAMFLAG_SCRIPT) || time <= 0)
            return;
    }
}

const CamMatchSnapshot& snap()
{
    return *camgetsnapshot();
}

// Reapplies the last desired position and angles and leaves the zoom alone.
void hold(CameraRecord* camera)
{
    camsetdesirednow(&camera->desired, camera);
}

// Mode 13 for a throw-in once its script has run: the eye at the step's
// distance from the throw along the bearing, kept off the far stand.
void followthrow(CameraRecord* camera)
{
    // Falls back to script 6 if none was started. Only the step's horizontal eye distance, eye
    // height and target height are used: 640 for script 6, 2320 for script 5.
    const CameraScriptStep* st = camera->script ? camera->script : script(6);
    const int32_t* p = shots.savedpoint;
    const int32_t L = snap().halflength;
    const int32_t distance = horizontal(st->eye[0], st->eye[2]);
    int32_t b = camsetpiecebearing() & 0xFFFF;
    const bool negative = p[0] < 0;
    if (negative) {
        // For a point at negative x the bearing is turned by almost half a turn and limited to
        // 0..0x7FA6, where the sine is not negative, so the eye stays on the +x side. A bearing of
        // 0xC000 becomes 0x3FA6 and is kept; 0x4000 becomes 0xBFA6 and is limited to 0x7FA6.
        b = (b + 0x7FA6) & 0xFFFF;
        if (b >= 0xC000)
            b = 0;
        else if (b > 0x7FA6)
            b = 0x7FA6;
    }
    CameraKey& k = camera->desired;
    k.x = p[0] + mul16(distance, fixsin(b));
    k.y = st->eye[1];
    k.z = p[2] - mul16(distance, fixcos(b));
    k.heading = b;
    // If the eye falls more than 320 beyond a goal line, z is pulled back and x recomputed to keep
    // the distance: with distance 2320 and a z offset of 420, x lies 2281 from the point. The eye
    // has then left the bearing, so the heading must be aimed again.
    if (negative && (k.z > L + 320 || k.z < -(L + 320))) {
        k.z = clampto(k.z, L + 320);
        const int64_t dz = k.z - p[2];
        const int64_t rest = int64_t(distance) * distance - dz * dz;
        const int32_t dx = int32_t(intsqrt(uint32_t(rest > 0 ? rest : 0)));
        k.x = k.x >= p[0] ? p[0] + dx : p[0] - dx;
        const int32_t point[3] = {p[0], p[1], p[2]};
        aimat(k, point);
    }
    // Replaces the pitch aimat may have set, so both paths look at the step's target height and
    // not at the point's.
    k.pitch = fixatan2(st->target[1] - k.y, distance);
    clearrates(k);
    camsetposnow(&k, camera);
    camsetanglesnow(&k, camera);
}

// Mode 27's two points: from the one the eye stands behind, to the one it
// looks at.
void lineshot(CameraKey& k)
{
    const CamMatchSnapshot& s = snap();
    // The sign of the ball point's x decides which end the eye stands behind; zero counts as the
    // player's side.
    const bool fromplayer = s.ballpointc[0] < 1;
    const int32_t* from = fromplayer ? s.playerb : s.ballpointc;
    const int32_t* to = fromplayer ? s.ballpointc : s.playerb;
    const int32_t height = fromplayer ? 320 : 288;
    const int32_t d = fromplayer ? 960 : 800;
    // The x difference is reversed on purpose: with the cosine added and the sine subtracted, the
    // eye lands beyond the near point, directly away from the far one. From x 0 toward x 100 on
    // one z, the angle is half a turn and the eye is at x -960.
    const int32_t a = fixatan2(to[2] - from[2], from[0] - to[0]);
    k.x = from[0] + mul16(d, fixcos(a));
    k.y = height;
    k.z = from[2] - mul16(d, fixsin(a));
    k.heading = (fixatan2(k.z - to[2], k.x - to[0]) + 0x4000) & 0xFFFF;
    // Aims at ground level below the far point, whatever that point's own height.
    k.pitch = fixatan2(-height, horizontal(k.x - to[0], k.z - to[2]));
    clearrates(k);
}

}  // namespace

const CameraScriptStep* camgetscript(int n)
{
    return n >= 1 && n <= 15 ? script(n) : nullptr;
}

// The command bits are handled in the order START, STOP, RUN, so one call can start a script and
// play its first frame. Steps given with RUN are used for that call but not stored in the camera.
void camrunscript(int32_t command, const int32_t* eyeorigin, const int32_t* targetorigin,
                  const CameraScriptStep* steps, CameraRecord* camera)
{
    if (command & CAMSCRIPT_START) {
        camera->flags |= CAMFLAG_SCRIPT;
        // Lowers a frozen flag left by an earlier hold, which would otherwise block the new
        // script.
        camera->flags2 = uint8_t((camera->flags2 | CAMFLAG2_STEPSETUP) & ~CAMFLAG2_FROZEN);
        camera->scriptstep = 0;
        camera->scriptwait = 0;
        // With null steps the stored script stays, and neither its first delay nor its hold flag
        // is applied.
        if (steps) {
            camera->script = steps;
            if (steps[0].flags & CAMSTEP_HOLD)
                camera->flags2 |= CAMFLAG2_FROZEN;
            camera->scriptwait = steps[0].delay;
        }
    }
    if (!(camera->flags & CAMFLAG_SCRIPT))
        return;
    if (command & CAMSCRIPT_STOP) {
        stopscript(camera);
        return;
    }
    if (!(command & CAMSCRIPT_RUN) || frozen(camera))
        return;
    if (!steps)
        steps = camera->script;
    if (steps)
        runframe(eyeorigin, targetorigin, steps, camera);
}

// The zoom is left out so that a zoom move can run on its own while the eye is set each frame.
void camsetdesirednow(const CameraKey* key, CameraRecord* camera)
{
    camsetposnow(key, camera);
    camsetanglesnow(key, camera);
}

// Distance times the tangent of the angle, with a 64-bit product before the division. Where the
// cosine is zero the result is 0 instead of a division by zero.
int32_t camtan(int32_t distance, int32_t angle)
{
    const int32_t c = fixcos(angle);
    if (c == 0)
        return 0;
    return int32_t(int64_t(distance) * fixsin(angle) / c);
}

int32_t camsetpiecebearing()
{
    const CamMatchSnapshot& s = snap();
    switch (camgetrestartrecord()) {
    case 1:
        // Player headings count 1024 to a turn in the opposite sense: 256 is negated and masked to
        // 768, then shifted to 0xC000.
        return ((-s.playercheading) & 1023) << 6;
    case 3:
        return ((-s.playeraheading) & 1023) << 6;
    case 5: {
        // Takes the heading from the ball point to the centre of the goal line that playercteam
        // selects. A ball at x 0 short of the +z line gives heading 0, so an eye set back along it
        // looks over the ball at that goal.
        const int32_t gz = s.playercteam == 1 ? -s.halflength : s.halflength;
        return (fixatan2(s.ballpointc[2] - gz, s.ballpointc[0]) + 0x4000) & 0xFFFF;
    }
    default:
        return 0x4000;
    }
}

// ---- 12, 28: frozen placements -------------------------------------------------------------
void camenterfreeze(CameraRecord* camera)
{
    // The mode opens on the picture already showing; the updates for these modes return early
    // until the flag is cleared.
    camera->flags2 |= CAMFLAG2_FROZEN;
}

void camcloseupupdate(CameraRecord* camera)
{
    if (frozen(camera))
        return;
    const CamMatchSnapshot& s = snap();
    int32_t point[3] = {s.rawfocus[0], s.rawfocus[1], s.rawfocus[2]};
    if (s.setpieceflag) {
        for (int i = 0; i < 3; i++)
            point[i] = s.ballpointc[i];
        // Moves the point 112 units away from the halfway line: 500 becomes 612 and -500 becomes
        // -612. The placement is chosen after this shift, and either choice puts the eye farther
        // out than the point.
        point[2] += point[2] >= 0 ? 112 : -112;
    }
    place(point, point[2] > 0 ? CLOSEUP_FAR : CLOSEUP, camera);
}

void camfocusplacementupdate(CameraRecord* camera)
{
    if (!frozen(camera))
        place(snap().rawfocus, FOCUSPLACEMENT, camera);
}

// ---- 14, 15, 22: three placements in turn ----------------------------------------------------
void camenterplacement(CameraRecord* camera)
{
    const CamMatchSnapshot& s = snap();
    // Remembered because ballpointc can change before the freeze ends. The throw-in branch of
    // camrestartupdate reads the same point.
    for (int i = 0; i < 3; i++)
        shots.savedpoint[i] = s.ballpointc[i];
    camera->flags2 |= CAMFLAG2_FROZEN;
    // Starting from 0 the values run 2, 4, 3, 2 and so on, so successive entries show different
    // placements; the update subtracts 2 to get the index.
    camera->placement = camera->placement % 3 + 2;
}

void camplacementupdate(CameraRecord* camera)
{
    if (frozen(camera))
        return;
    const int32_t index = camera->placement >= 2 && camera->placement <= 4 ? camera->placement - 2 : 0;
    place(snap().setpieceflag ? shots.savedpoint : snap().rawfocus, PLACEMENTS[index], camera);
}

// ---- 13: the restart shot by kind --------------------------------------------------------------
void camenterrestart(CameraRecord* camera)
{
    camenterdefault(camera);
    const CamMatchSnapshot& s = snap();
    const int32_t* ball = s.ball;
    const int32_t L = s.halflength;
    const CameraScriptStep* chosen = nullptr;
    switch (camgetrestartrecord()) {
    case 1:
        chosen = script(ball[0] >= 0 ? 6 : 5);
        break;
    case 2:
        chosen = script(ball[0] < 0 ? (ball[2] < 0 ? 7 : 8) : (ball[2] < 0 ? 9 : 10));
        break;
    case 3:
        if (camera->variant == 3) {
            // The eye goes 528 units behind the goal line on the ball's side, and the script's
            // fixed heading faces back up the pitch. These are absolute coordinates, so the update
            // must run this variant without origins.
            CameraScriptStep* st = script(ball[2] >= 0 ? 2 : 1);
            st->eye[0] = int16_t(camgetclosetarget()[0]);
            st->eye[2] = int16_t(ball[2] >= 0 ? L + 528 : -L - 528);
            chosen = st;
        } else {
            chosen = script(ball[2] >= 0 ? 4 : 3);
        }
        break;
    case 5: {
        // Puts the eye 992 units behind the ball on the bearing. The offsets are relative, so
        // camrestartupdate passes the ball point as the eye origin.
        const int32_t b = camsetpiecebearing();
        CameraScriptStep* st = script(11);
        st->eye[0] = int16_t(mul16(992, fixsin(b)));
        st->eye[1] = 384;
        st->eye[2] = int16_t(-mul16(992, fixcos(b)));
        st->pitch = 63000;
        st->heading = uint16_t(b);
        chosen = st;
        break;
    }
    default:
        break;
    }
    // For other restart records chosen is null, and START keeps the script already stored in the
    // camera.
    camrunscript(CAMSCRIPT_START, nullptr, nullptr, chosen, camera);
}

void camrestartupdate(CameraRecord* camera)
{
    const CamMatchSnapshot& s = snap();
    switch (camgetrestartrecord()) {
    case 1:
        if (scripting(camera))
            camrunscript(CAMSCRIPT_RUN, shots.savedpoint, shots.savedpoint, nullptr, camera);
        else if (s.setpieceflag == 2)
            hold(camera);
        else
            followthrow(camera);
        break;
    case 2:
        if (scripting(camera))
            camrunscript(CAMSCRIPT_RUN, s.ballpointc, s.ballpointc, nullptr, camera);
        else
            hold(camera);
        break;
    case 3:
        if (camera->variant == 0) {
            const int32_t* t = camgetclosetarget();
            // Only x follows the close target. The aim stays at the script's own z of 0, so the
            // camera looks straight along the pitch from the eye.
            const int32_t across[3] = {t[0], 0, 0};
            camrunscript(CAMSCRIPT_RUN, t, across, nullptr, camera);
        } else if (camera->flags & CAMFLAG_SCRIPT) {
            camrunscript(CAMSCRIPT_RUN, nullptr, nullptr, nullptr, camera);
        } else if (camera->script) {
            // The script has ended and its index is back at 0, so the view is rebuilt from the
            // step itself; its eye was stored in absolute coordinates.
            const CameraScriptStep& st = camera->script[camera->scriptstep];
            CameraKey& k = camera->desired;
            k.x = st.eye[0];
            k.y = st.eye[1];
            k.z = st.eye[2];
            k.heading = st.heading;
            k.pitch = int16_t(st.pitch);
            clearrates(k);
            camsetdesirednow(&k, camera);
        }
        break;
    case 5:
        if (scripting(camera))
            camrunscript(CAMSCRIPT_RUN, s.ballpointc, nullptr, nullptr, camera);
        break;
    default:
        hold(camera);
        break;
    }
}

// ---- 16: the penalty ----------------------------------------------------------------------
void camenterpenalty(CameraRecord* camera)
{
    camrunscript(CAMSCRIPT_START, nullptr, nullptr, nullptr, camera);
}

void campenaltyupdate(CameraRecord* camera)
{
    if (!scripting(camera)) {
        hold(camera);
        return;
    }
    const CamMatchSnapshot& s = snap();
    // Picks the spot in the ball's half by comparing signs. With spots at z -900 and 900 and the
    // ball at 300, the second spot and script 14 are used; a ball at exactly 0 counts as the
    // negative half.
    const bool positive = s.ball[2] > 0;
    const int32_t* spot = (s.spots[0][2] > 0) == positive ? s.spots[0] : s.spots[1];
    camrunscript(CAMSCRIPT_RUN, spot, spot, script(positive ? 14 : 15), camera);
}

// ---- 18, 20, 23: views set at once -------------------------------------------------------------
void camgoallineupdate(CameraRecord* camera)
{
    const CamMatchSnapshot& s = snap();
    const int32_t L = s.halflength;
    // The end changes only once the smoothed focus is 480 units into the other half, which stops
    // the view flipping back and forth around the halfway line: after 500 the end is 1, at 100 it
    // stays 1, at -480 it becomes -1. A fresh record starts at -1.
    if (s.smoothed[2] >= 480)
        camera->goallineend = 1;
    else if (s.smoothed[2] <= -480 || camera->goallineend == 0)
        camera->goallineend = -1;
    CameraKey& k = camera->desired;
    k.x = 0;
    k.y = s.goalheight - 16;
    k.z = camera->goallineend * (L + 320);
    const int32_t focus[3] = {s.rawfocus[0], 32, clampto(s.rawfocus[2], L)};
    aimat(k, focus);
    k.xrate = k.yrate = k.zrate = k.headingrate = k.pitchrate = 0;
    camsetdesirednow(&k, camera);
}

void camtouchlineupdate(CameraRecord* camera)
{
    const int32_t W = snap().halfwidth;
    CameraKey& k = camera->desired;
    k.x = -W;
    k.y = 144;
    k.z = 0;
    k.heading = (fixatan2(0, -W) + 0x4000) & 0xFFFF;
    k.pitch = fixatan2(-64, W);
    k.xrate = k.yrate = k.zrate = k.headingrate = k.pitchrate = 0;
    camsetdesirednow(&k, camera);
}

void camhighupdate(CameraRecord* camera)
{
    const CamMatchSnapshot& s = snap();
    const int32_t W = s.halfwidth, L = s.halflength;
    // Both count steps of 16 units: c is how far the eye stands outside the touch line, a is the x
    // it looks at. The defaults give 1808 and 976; setting 3 gives 1424 and 592.
    int32_t a = 61, c = 113;
    if (s.setting == 2) {
        a = 49;
        c = 101;
    } else if (s.setting == 3) {
        a = 37;
        c = 89;
    }
    const int32_t z = (camera->flags & CAMFLAG_FOLLOWPLAYER)     ? s.playerb[2]
                      : (camera->flags & CAMFLAG_FOLLOWSETPIECE) ? s.setpiecepoint[2]
                                                                 : s.ball[2];
    CameraKey& k = camera->desired;
    int32_t x = W + 16 * c;
    if (x > W + 1888)
        x = W + 1888;
    if (x < -W - 320)
        x = -W - 320;
    k.x = x;
    k.y = 1600;
    // Limits how near the eye may come to either end; the margins differ, 560 at the negative goal
    // line and 672 at the positive one.
    k.z = z < 560 - L ? 560 - L : z > L - 672 ? L - 672 : z;
    k.heading = (fixatan2(0, k.x - 16 * a) + 0x4000) & 0xFFFF;
    k.pitch = fixatan2(-1600, k.x - 16 * a);
    k.xrate = k.yrate = k.zrate = k.headingrate = k.pitchrate = 0;
    camsetdesirednow(&k, camera);
}

// ---- 21: close view of a set-piece player ---------------------------------------------------------
void camenterclose(CameraRecord* camera)
{
    camera->flags2 = uint8_t(camera->flags2 & ~CAMFLAG2_POINTC);
    const CamMatchSnapshot& s = snap();
    // Fixed on entry, so the view does not swing while the shot follows its point. Kind 5 looks
    // along the pitch, toward -z when playercteam is 1; the others look across it from the +x
    // side.
    camera->bearing = s.restartkind == 5 ? (s.playercteam == 1 ? 0x8000 : 0) : 0x4000;
    camenterdefault(camera);
}

void camcloseupdate(CameraRecord* camera)
{
    const CamMatchSnapshot& s = snap();
    const int32_t* from = (camera->flags2 & CAMFLAG2_POINTC)        ? s.ballpointc
                          : (camera->flags & CAMFLAG_FOLLOWPLAYER) ? s.playerb
                                                                   : s.setpiecepoint;
    const int32_t px = clampto(from[0], s.halfwidth - 480), pz = clampto(from[2], s.halflength - 320);
    const int32_t h = camera->bearing;
    CameraKey& k = camera->desired;
    k.x = px + mul16(1152, fixsin(h));
    // About 640 units up, which makes the pitch of -5288 meet the ground at the followed point.
    k.y = camtan(1152, 5288);
    k.z = pz - mul16(1152, fixcos(h));
    k.heading = h & 0xFFFF;
    k.pitch = -5288;
    k.xrate = k.yrate = k.zrate = k.headingrate = k.pitchrate = 0;
    camsetdesirednow(&k, camera);
    int32_t overrun;
    // camsetdesirednow does not touch the zoom, so a running zoom move has to be advanced here.
    camstepzoom(camera->timestep, &overrun, camera);
}

// ---- 24, 25: scripts beside the ball and round the focus -----------------------------------------
void camenterbeside(CameraRecord* camera)
{
    // The update adds this to the x of the touch line on the ball's side, so the eye stands 640
    // outside the +x line or 1280 infield of the -x line, facing toward -x in both cases.
    script(12)->eye[0] = int16_t(snap().ballpointc[0] >= 0 ? 640 : 1280);
    camrunscript(CAMSCRIPT_START, nullptr, nullptr, nullptr, camera);
}

void cambesideupdate(CameraRecord* camera)
{
    const CamMatchSnapshot& s = snap();
    const int32_t origin[3] = {s.ballpointc[0] >= 0 ? s.halfwidth : -s.halfwidth, s.ballpointc[1], s.ballpointc[2]};
    camrunscript(CAMSCRIPT_RUN, origin, origin, script(12), camera);
}

void camenterbooking(CameraRecord* camera)
{
    camrunscript(CAMSCRIPT_START, nullptr, nullptr, script(13), camera);
}

void cambookingupdate(CameraRecord* camera)
{
    // The eye's path is fixed when the step is set up, but the step is an aimed one, so the angles
    // keep following the live focus.
    camrunscript(CAMSCRIPT_RUN, snap().rawfocus, snap().rawfocus, nullptr, camera);
}

// ---- 26: the panorama -----------------------------------------------------------------------------
void camenterpanorama(CameraRecord* camera)
{
    CameraKey& k = camera->desired;
    k.heading = 0;
    k.pitch = -342;
    k.x = 0;
    k.y = 160;
    k.z = 0;
    k.zoom = camzoomformode(26, camera);
    clearrates(k);
    if (camera->param) {
        camstartzoom(nullptr, &k, 10 * SHOTSECOND, camera);
        camstartturn(nullptr, &k, 10 * SHOTSECOND, camera);
        camstartmove(nullptr, &k, 10 * SHOTSECOND, camera);
    } else {
        setall(camera);
    }
}

void campanoramaupdate(CameraRecord* camera)
{
    int32_t overrun;
    if (camera->active[CAMMOVE_POSITION] & 1) {
        camstepmove(camera->timestep, &overrun, camera);
        camstepturn(camera->timestep, &overrun, camera);
        camstepzoom(camera->timestep, &overrun, camera);
        return;
    }
    CameraKey& k = camera->desired;
    // A full turn takes 136 seconds: a frame of 1092 units adds 8 angle units. The division drops
    // the fraction, so a timestep under 136 adds nothing.
    k.heading = (k.heading + int32_t(int64_t(camera->timestep) * 0x10000 / 0x880000)) & 0xFFFF;
    setall(camera);
}

// ---- 27: along a line --------------------------------------------------------------------------
void camenterline(CameraRecord* camera)
{
    CameraKey& k = camera->desired;
    lineshot(k);
    k.zoom = camzoomformode(27, camera);
    if (camera->param == 1) {
        camstartmove(nullptr, &k, 2 * SHOTSECOND, camera);
        camstartzoom(nullptr, &k, 2 * SHOTSECOND, camera);
        camstartturn(nullptr, &k, 2 * SHOTSECOND, camera);
    } else {
        // Position and angles are left to camlineupdate, which sets them whenever no position move
        // is active.
        camsetzoomnow(&k, camera);
    }
}

void camlineupdate(CameraRecord* camera)
{
    int32_t overrun;
    if (camera->active[CAMMOVE_POSITION] & 1) {
        camstepmove(camera->timestep, &overrun, camera);
        camstepzoom(camera->timestep, &overrun, camera);
        camstepturn(camera->timestep, &overrun, camera);
        return;
    }
    lineshot(camera->desired);
    camsetdesirednow(&camera->desired, camera);
}

// ---- 29: the action shot -----------------------------------------------------------------------
void camsceneaction(int32_t command, int32_t duration, const int32_t* point, const int32_t* offset, int32_t value,
                    CameraRecord* camera)
{
    CameraAction& a = camera->action;
    a.command = int16_t(command);
    a.duration = duration;
    // Starts from the goal, not the current view, so fields a command does not change keep the
    // values they are already heading for.
    CameraKey k = camera->goal;
    switch (command) {
    case 4:
        for (int i = 0; i < 3; i++)
            a.eye[i] = point[i];
        k.x = point[0];
        k.y = point[1];
        k.z = point[2];
        k.xrate = k.yrate = k.zrate = 0;
        if (duration > 0)
            camstartmove(nullptr, &k, duration, camera);
        else
            camsetposnow(&k, camera);
        break;
    case 9: {
        int32_t target[3];
        for (int i = 0; i < 3; i++) {
            a.target[i] = point[i];
            a.offset[i] = offset ? offset[i] : 0;
            target[i] = a.target[i] + a.offset[i];
        }
        if (duration > 0) {
            // A timed turn has to be right when the eye arrives, so it is aimed from the goal eye.
            // A scene that moves and aims together must therefore give command 4 before command 9.
            aimat(k, target);   // from the goal eye
            k.headingrate = k.pitchrate = 0;
            camstartturn(nullptr, &k, duration, camera);
            a.stage = 2;
        } else {
            // An instant aim uses the current eye instead; stage 1 makes camscenetrack renew it on
            // each call.
            CameraKey now = camera->current;
            aimat(now, target);
            now.headingrate = now.pitchrate = 0;
            camsetanglesnow(&now, camera);
            a.stage = 1;
        }
        break;
    }
    case 12:
        k.zoom = value;
        k.zoomrate = 0;
        if (duration > 0)
            camstartzoom(nullptr, &k, duration, camera);
        else
            camsetzoomnow(&k, camera);
        break;
    default:
        break;
    }
}

void camscenetrack(int32_t ticks, CameraRecord* camera)
{
    CameraAction& a = camera->action;
    // Converts ticks of a sixtieth of a second to 16.16 time: one tick is 1092.
    const int32_t time = int32_t(int64_t(ticks) * SHOTSECOND / 60);
    int32_t overrun;
    // Stage 0 leaves the angles alone, stage 1 re-aims at the stored target plus offset, and stage
    // 2 runs the timed turn, passing to stage 1 when camstepturn returns nonzero.
    if (a.stage < 2) {
        if (a.stage == 1) {
            const int32_t target[3] = {a.target[0] + a.offset[0], a.target[1] + a.offset[1], a.target[2] + a.offset[2]};
            aimnow(camera, target);
        }
    } else if (camstepturn(time, &overrun, camera) != 0) {
        a.stage = 1;
    }
    camstepmove(time, &overrun, camera);
    camstepzoom(time, &overrun, camera);
}
