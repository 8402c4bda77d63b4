// Set-piece aiming: the aim modes, the cursor, the direct aim and the kick
// solver.
#include "match/setpieceaim.h"

#include <algorithm>
#include "lib/core/maths.h"
#include "match/ball.h"
#include "match/controllers.h"
#include "match/eventbus.h"
#include "match/matchstate.h"
#include "match/mover.h"
#include "match/playerctx.h"
#include "match/referee.h"
#include "match/restarts.h"
#include "match/teamblock.h"
#include "match/teamsearch.h"
#include "match/matchsnapshot.h"

// Turns a human's controller input during a set piece into a launch. Starting an aim resets the
// kick parameters and picks direct aim or, at a throw-in with a free team-mate, the pass mode;
// cycling then steps through the modes and hands control between taker and receiver. While the
// kick waits, the update functions edit heading, curve, loft and power, or move the cursor, and
// the solver reads the result once. Mode, cursor, taker and receiver live in the match state, the
// rest in the two structures here, so a mode change has to touch both.
SetPieceAim aisetpieceaim = {};
MATCH_SNAPSHOT_STATE(aisetpieceaim);

namespace {

// The two fields are set and cleared together, except that choosing a team-mate changes the number
// and leaves the old controller in place. Test the number before trusting the pointer, as
// aiupdateaimcursor does.
struct AimOwner {
    int32_t cursorowner;
    ControllerRecord* cursorcontroller;
};
AimOwner own;
MATCH_SNAPSHOT_STATE(own);

constexpr int32_t CURSOR_STEP = 16;        // units a tick the cursor moves
constexpr int32_t CURSOR_EDGE = 32;        // it stays this far inside the lines
constexpr int32_t CURSOR_THROWIN = 240;    // the throw-in cursor's distance inside the touch line
constexpr int32_t CURSOR_CORNER = 384;     // ... the corner's from the goal line
constexpr int32_t CURSOR_FREEKICK = 320;   // the free kick's reach towards the goal
constexpr int32_t POWERMIN = 0x4CCC;       // 0.3
constexpr int32_t POWERMINGOALKICK = 0x8000;
// With 20 as base, a hold of up to 10 ticks stays at the 0.3 floor, because (10 + 20) / 100 is
// 0.3. At a goal kick the base of 50 equals the floor, so the power rises from the first tick.
constexpr int32_t POWERBASE = 20;          // 0.2 in held hundredths
constexpr int32_t POWERBASEGOALKICK = 50;
constexpr int32_t MINVERTICAL = 0x1999;    // 0.1
constexpr int32_t MINTHROWSPEED = 15 * FX_ONE;
// The limits lie 213 units either side of 256, the heading straight across the pitch from the
// touch line at negative x. The other touch line uses the same pair negated.
constexpr int32_t THROWIN_LOW = 43, THROWIN_HIGH = 469;
constexpr int32_t GOALKICK_RUNUPTURN = 114;

// The corner's heading limits by (x > 0) x 2 + (z > 0).
const int32_t CORNERLIMITS[4][2] = {{6, 250}, {262, 506}, {-249, -5}, {-505, -261}};

// Folds a heading into -511..512 at 1024 units a turn. The mask also handles negative input: -1
// becomes 1023 and then -1, 513 becomes -511, and -512 becomes 512.
int32_t wrap512(int32_t h)
{
    h &= 1023;
    return h > 512 ? h - 1024 : h;
}

// This is the number of ticks the current update covers, used as a multiplier for the steps below,
// and not a running clock.
int32_t ticksnow()
{
    return static_cast<int32_t>(matchstate.simticks);
}

bool goalkick()
{
    return matchstate.restartkind == RESTART_GOALKICK;
}

bool inanypenaltyarea(const PitchVector& p)
{
    // The absolute values test both ends of the pitch at once. Both comparisons are strict, so a
    // point exactly on the edge counts as outside.
    const PitchGeometry& g = matchstate.pitch;
    return std::abs(p.x) < g.penaltyareahalfwidth && std::abs(p.z) > g.penaltyareafront;
}

// The team-mate nearest the cursor, or nobody when the only ones left are
// the keeper or a player already in a human's hands.
PlayerContext* freemate(PlayerContext* taker)
{
    PlayerContext* mate = aifindnearestfreeorany(&matchstate.aimcursor, taker->team, taker->position);
    if (!mate || mate == taker || mate->control || iskeeper(mate))
        return nullptr;
    return mate;
}

void tomodethree(PlayerContext* player)
{
    // Control goes back from the receiver to the player before player->control is read as the
    // cursor's controller; in the other order the cursor could be left without one. Clearing aimer
    // makes the next direct aim spend one update without reading buttons.
    MatchState& m = matchstate;
    m.aimmode = 3;
    if (m.aimreceiver && player)
        passcontrol(m.aimreceiver, player);
    m.aimreceiver = nullptr;
    aisetcursorowner(player ? player->control : nullptr);
    airaiseevent(23);
    aisetpieceaim.aimer = nullptr;
}

// The run-up point behind the ball and the look along the kick.
void runupbehind(PlayerContext* p, int32_t distance, int32_t heading)
{
    PitchVector at{};
    // Adding half a turn puts the point on the far side of the ball from the kick: a kick at -256
    // gives a run-up at 256.
    calcpointahead(&aiball.restartspot, &at, distance, (heading + 512) & 1023);
    at.y = 0;
    settarget(&p->mover, &at);
}

} // namespace

const int32_t* aicornerlimits(int32_t x, int32_t z)
{
    // An x or z of exactly 0 counts with the negative side. A corner at positive x and z gives
    // index 3, the pair -505 and -261. The pointer goes into a constant table, so it may be kept,
    // as aimlimits does.
    return CORNERLIMITS[(x > 0 ? 2 : 0) + (z > 0 ? 1 : 0)];
}

int32_t aicursorowner()
{
    return own.cursorowner;
}

ControllerRecord* aicursorcontroller()
{
    return own.cursorcontroller;
}

void aiclearaim()
{
    aisetpieceaim = SetPieceAim{};
    own = AimOwner{};
    matchstate.aimmode = 0;
}

void aisetcursorowner(ControllerRecord* controller)
{
    // The owner becomes 1 even for a null controller; aiupdateaimcursor then leaves the cursor
    // where it is.
    own.cursorowner = 1;
    own.cursorcontroller = controller;
}

void aiclearcursorowner()
{
    own.cursorowner = 0;
    own.cursorcontroller = nullptr;
}

void aisetaimteammate(PlayerContext* player)
{
    aireferee.incident = player;
    own.cursorowner = 2;
}

void aisetaimcursor(PlayerContext* player)
{
    // Kinds without a case, such as a goal kick, start the cursor on the centre spot. The match
    // state is written once at the end, so no half-built position is ever stored.
    MatchState& m = matchstate;
    const PitchGeometry& g = m.pitch;
    PitchVector c = {0, 0, 0};
    switch (m.restartkind) {
    case RESTART_THROWIN:
        c = {g.halfwidth - CURSOR_THROWIN, 0, aiball.outpoint.z};
        if (aiball.outpoint.x < 0)
            c.x = -c.x;
        break;
    case RESTART_CORNER:
        // From the corner at negative x the cursor starts near the taker;
        // from the other it starts in the middle. It moves freely after.
        c = {aiball.position.x < 0 ? -(g.halfwidth - CURSOR_THROWIN) : 0, 0, g.halflength - CURSOR_CORNER};
        if (player && player->team && player->team->side == 1)
            c.z = -c.z;
        break;
    case RESTART_FREEKICK:
        if (player && player->team) {
            // Each axis moves at most 320 units and stops at its goal: a taker at x -500 gets
            // -180, one at x 100 gets 0, so the cursor does not cross the middle.
            const int32_t goal = -g.goallines[player->team->side & 1];
            c = {player->mover.x + std::clamp(-player->mover.x, -CURSOR_FREEKICK, CURSOR_FREEKICK), 0,
                 player->mover.z + std::clamp(goal - player->mover.z, -CURSOR_FREEKICK, CURSOR_FREEKICK)};
        }
        break;
    default:
        break;
    }
    m.aimcursor = c;
}

void aistartaim(PlayerContext* player, int32_t heading, int announce)
{
    MatchState& m = matchstate;
    // Nothing is reset when the restart in force is no longer the one pending, so a late call
    // cannot disturb another aim. The cursor has to be placed before the receiver is looked up,
    // because the search runs around it.
    if (!player || m.restartkind != m.restartpending)
        return;
    player->statetime = 0;
    aisetaimcursor(player);
    aisetballholder(player, 0);
    m.aimtaker = player;
    m.aimreceiver = player->team ? aifindnearestfreeorany(&m.aimcursor, player->team, player->position) : nullptr;
    if (!player->control && player->team && player->team->humans > 0)
        takecontrol(player, nullptr);

    // The pass mode opens by itself just for a human's throw-in with a free mate. From then on the
    // mate holds the controller, which is why later input also looks at the receiver.
    PlayerContext* mate = player->control && m.restartkind == RESTART_THROWIN && player->team ? freemate(player)
                                                                                              : nullptr;
    if (mate) {
        m.aimmode = 2;
        m.aimreceiver = mate;
        passcontrol(player, mate);
        aisetaimteammate(mate);
        if (announce)
            airaiseevent(24);
    } else {
        m.aimmode = 1;
        aiclearcursorowner();
        if (announce)
            airaiseevent(22);
    }
    SetPieceAim& a = aisetpieceaim;
    a.aimheading = heading;
    a.aimer = nullptr;
    a.aimcurve = 0;
    a.aimloft = m.restartkind == RESTART_GOALKICK ? AIM_LOFTSTARTGOALKICK : AIM_LOFTSTART;
    a.aimpower = AIM_POWERSTART;
    // Without a gauge aiaimcontrols leaves the power at its starting 0.3.
    a.aimgauge = nullptr;
}

void aistartcursoraim(PlayerContext* player)
{
    if (!player || !player->control)
        return;
    tomodethree(player);
}

void aistopaim()
{
    matchstate.aimmode = 0;
    aiclearcursorowner();
    aisetpieceaim.aimer = nullptr;
}

void aicycleaimmode(PlayerContext* player)
{
    MatchState& m = matchstate;
    // The modes run 1, 2, 3 and back to 1, and 0 also leads to 1. Mode 2 needs a free team-mate;
    // without one the same call goes on to mode 3.
    m.aimmode = m.aimmode + 1;
    if (m.aimmode >= 4)
        m.aimmode = 1;
    switch (m.aimmode) {
    case 1:
        airaiseevent(22);
        break;
    case 2: {
        PlayerContext* mate = player && player->team ? freemate(player) : nullptr;
        if (!mate) {
            tomodethree(player);
            break;
        }
        m.aimreceiver = mate;
        passcontrol(player, mate);
        aisetaimteammate(mate);
        airaiseevent(24);
        aisetpieceaim.aimer = nullptr;
        break;
    }
    default:
        tomodethree(player);
        break;
    }
}

void aiupdateaimcursor()
{
    MatchState& m = matchstate;
    const ControllerRecord* c = own.cursorcontroller;
    if (own.cursorowner != 1 || !c)
        return;
    const PitchGeometry& g = m.pitch;
    // Both axes take the full step, so two ticks held diagonally move 32 units in x and 32 in z.
    // Of two opposite buttons, bit 0 beats bit 1 and bit 3 beats bit 2.
    const int32_t step = CURSOR_STEP * ticksnow();
    const uint32_t b = c->buttons;
    const int32_t dx = (b & 1u) ? step : (b & 2u) ? -step : 0;
    const int32_t dz = (b & 8u) ? step : (b & 4u) ? -step : 0;
    const PitchVector before = m.aimcursor;
    PitchVector p = {std::clamp(before.x + dx, -(g.halfwidth - CURSOR_EDGE), g.halfwidth - CURSOR_EDGE), 0,
                     std::clamp(before.z + dz, -(g.halflength - CURSOR_EDGE), g.halflength - CURSOR_EDGE)};
    // A goal kick must leave the penalty area: the cursor slides along its edge.
    if (goalkick() && inanypenaltyarea(p)) {
        // The z move is given up first and the x move kept; if the point is still inside, x goes
        // back too and the cursor stays put.
        p.z = before.z;
        if (inanypenaltyarea(p))
            p.x = before.x;
    }
    m.aimcursor = p;
}

void aiaimcontrols(PlayerContext* player)
{
    SetPieceAim& a = aisetpieceaim;
    const MatchState& m = matchstate;
    if (a.aimgauge) {
        // Held ticks / 100 plus the base, in one division: 80 ticks make a
        // full 1.0 (50 at a goal kick), not a hair below it.
        const int32_t held = std::clamp(*a.aimgauge, 0, 1000);
        a.aimpower = goalkick() ? std::clamp((held + POWERBASEGOALKICK) * FX_ONE / 100, POWERMINGOALKICK, FX_ONE)
                                : std::clamp((held + POWERBASE) * FX_ONE / 100, POWERMIN, FX_ONE);
    }
    if (!player || !player->control)
        return;
    MoverRecord& mv = player->mover;
    int32_t look = mv.facing;
    // The first update after a start or mode change finds no aimer and just records the player at
    // the end, so a button still held from the change does not move the aim at once.
    if (a.aimer) {
        const uint32_t raw = player->control->rawbuttons;
        const int32_t t = ticksnow();
        const bool turning = (raw & 12u) != 0;
        if (!turning) {
            if (raw & 2u)
                a.aimloft = std::min(a.aimloft + t, AIM_LOFTMAX);
            else if (raw & 1u)
                a.aimloft = std::max(a.aimloft - t, goalkick() ? AIM_LOFTMINGOALKICK : AIM_LOFTMIN);
        }
        // The signs are mirrored by side, so bit 3 turns the throw towards negative z from either
        // touch line.
        const bool left = mv.x < 1;
        if (player->state == STATE_THROWER) {
            if (raw & 8u)
                a.aimheading += left ? t : -t;
            if (raw & 4u)
                a.aimheading += left ? -t : t;
            a.aimheading = left ? std::clamp(a.aimheading, THROWIN_LOW, THROWIN_HIGH)
                                : std::clamp(a.aimheading, -THROWIN_HIGH, -THROWIN_LOW);
            a.aimheading = wrap512(a.aimheading);
            mv.lookheading = a.aimheading;
            a.aimer = player;
            return;
        }
        const bool corner = player->state == STATE_CORNERTAKER;
        const bool kicker = corner || player->state == STATE_FREEKICKTAKER || player->state == STATE_GOALKICKKEEPER;
        if (kicker && turning) {
            if (corner) {
                if (raw & 8u)
                    a.aimheading += left ? t : -t;
                else
                    a.aimheading += left ? -t : t;
            } else {
                a.aimheading += (raw & 8u) ? -2 * t : 2 * t;
            }
            if (corner) {
                a.aimlimits = aicornerlimits(mv.x, mv.z);
                a.aimheading = std::clamp(a.aimheading, a.aimlimits[0], a.aimlimits[1]);
                // While the heading turns, the curve gives way to keep the real departure between
                // the limits. With limits 6..250, heading 240 and curve -60 the ball would leave
                // at 270; the curve becomes -20 and it leaves at 250.
                const int32_t leaves = a.aimheading - a.aimcurve / 2;
                if (leaves < a.aimlimits[0])
                    a.aimcurve = wrap512(2 * (a.aimheading - a.aimlimits[0]));
                else if (leaves > a.aimlimits[1])
                    a.aimcurve = wrap512(2 * (a.aimheading - a.aimlimits[1]));
            } else if (player->state == STATE_GOALKICKKEEPER) {
                a.aimheading = wrap512(a.aimheading);
                // The keeper may aim over the half turn that faces up the pitch. At positive z a
                // heading of 100 is pushed out to 256.
                if (mv.z < 0)
                    a.aimheading = std::clamp(a.aimheading, -256, 256);
                else if (a.aimheading > 0 && a.aimheading < 256)
                    a.aimheading = 256;
                else if (a.aimheading < 0 && a.aimheading > -256)
                    a.aimheading = -256;
            }
        }
        if (kicker) {
            if (raw & (1u << 10))
                a.aimcurve = std::max(a.aimcurve - 2 * t, -AIM_CURVEMAX);
            else if (raw & (1u << 11))
                a.aimcurve = std::min(a.aimcurve + 2 * t, AIM_CURVEMAX);
            int32_t h = wrap512(a.aimheading - a.aimcurve / 2);
            // When the curve is what changed, the heading gives way instead: limit 250, heading
            // 240 and curve -40 give a departure of 260, so the heading drops to 230.
            if (corner && a.aimlimits) {
                if (h < a.aimlimits[0])
                    a.aimheading = wrap512(a.aimlimits[0] + a.aimcurve / 2);
                else if (h > a.aimlimits[1])
                    a.aimheading = wrap512(a.aimlimits[1] + a.aimcurve / 2);
                h = wrap512(a.aimheading - a.aimcurve / 2);
            }
            if (player->state == STATE_GOALKICKKEEPER)
                runupbehind(player, 160, a.aimheading + (a.aimcurve > 0 ? -GOALKICK_RUNUPTURN : GOALKICK_RUNUPTURN));
            else
                runupbehind(player, corner ? 80 : 160, h);
            look = mv.toball.heading;
        }
    }
    (void)m;
    a.aimer = player;
    mv.lookheading = look;
}

void aiaimcurveinput(PlayerContext* player)
{
    MatchState& m = matchstate;
    SetPieceAim& a = aisetpieceaim;
    if (!player)
        return;
    const int32_t t = ticksnow();
    // Either controller may bend the kick, since in the pass mode the human's controller sits with
    // the receiver and the taker may have none.
    auto held = [&](uint32_t bit) {
        const bool mine = player->control && (player->control->rawbuttons & bit);
        const bool mates = m.aimreceiver && m.aimreceiver->control && (m.aimreceiver->control->rawbuttons & bit);
        return mine || mates;
    };
    if (held(1u << 10))
        a.aimcurve = std::max(a.aimcurve - 2 * t, -AIM_CURVEMAX);
    else if (held(1u << 11))
        a.aimcurve = std::min(a.aimcurve + 2 * t, AIM_CURVEMAX);
    const int32_t reach = player->state == STATE_CORNERTAKER ? 80 : 160;
    if (m.aimmode == 3) {
        // The whole curve is taken off here, while the direct aim takes half: a cursor at heading
        // 100 with curve 40 makes him face 60.
        const int32_t h = wrap512(calcheading(m.aimcursor.x - player->mover.x, m.aimcursor.z - player->mover.z) -
                                  a.aimcurve);
        runupbehind(player, reach, h);
        player->mover.lookheading = h;
    } else if (m.aimmode == 2 && m.aimreceiver && aiball.holder) {
        PlayerContext* h = aiball.holder;
        const int32_t to = wrap512(calcheading(m.aimreceiver->mover.x - player->mover.x,
                                               m.aimreceiver->mover.z - player->mover.z) -
                                   a.aimcurve);
        runupbehind(h, reach, to);
        h->mover.lookheading = to;
    }
}

void aisolveaimkick(TargetVector* vector, int32_t* apex, int32_t* spin)
{
    const SetPieceAim& a = aisetpieceaim;
    *spin = a.aimcurve * 8192 / AIM_CURVEMAX;
    // Loft costs a little speed: at loft 28 the full speed is about 48.4, and power 0.3 leaves
    // about 14.5. A throw-in halves that and is then raised to 15. The vertical floor below keeps
    // some upward speed in the flattest kick.
    int32_t speed = fxmul(50 * FX_ONE - a.aimloft * 5 * FX_ONE / 85, a.aimpower);
    if (matchstate.restartkind == RESTART_THROWIN)
        speed = std::max(speed / 2, MINTHROWSPEED);
    int32_t s = 0, c = 0;
    sincostable(a.aimloft, &s, &c);
    const int32_t horizontal = fxmul(speed, c);
    const int32_t vertical = std::max(fxmul(speed, s), MINVERTICAL);
    aiaimlob(a.aimheading, horizontal, vertical, *spin, vector, apex);
}
