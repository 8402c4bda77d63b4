// Strikes: preparing a kick and applying it at the contact (see strike.h).
#include "match/strike.h"
#include "match/matchservices.h"

#include <cstdlib>

#include "lib/gfx/display.h"
#include "match/animation.h"
#include "match/ball.h"
#include "match/matchstate.h"
#include "match/movement.h"
#include "match/fixmath.h"
#include "match/onball.h"
#include "match/playerctx.h"
#include "match/restarts.h"
#include "match/teamblock.h"
#include "match/teamsearch.h"
#include "match/matchsnapshot.h"

// Turns a decided kick into a StrikeRecord, plays its animation and launches the ball.
// aipreparestrike limits the aim, picks an animation by style, motion and angle, and probes it for
// the contact; aisetstrikeanim may still replace that choice until the strike is started.
// aistartstrike then raises STRIKE_STARTED, without which aistrikeball does nothing. At the
// contact aistrikeball tests the reach against the shared ball record and either launches or
// cancels. Both ways pass through aicancelstrike, so a new kick has to be prepared and started
// again.
const int16_t SHOTANIMS[16] = {275, 276, 294, 293, 296, 295, 284, 283, 264, 265, 261, 260, 263, 262, 255, 254};
const int16_t KICKANIMS[16] = {268, 269, 280, 279, 282, 281, 284, 283, 252, 253, 252, 253, 251, 250, 255, 254};
const int16_t PASSANIMS[16] = {270, 271, 286, 285, 288, 287, 284, 283, 273, 274, 257, 256, 259, 258, 255, 254};
const uint8_t SLIPMASK[5] = {7, 7, 3, 3, 1};

namespace {

// The range of an aim: a keeper handling in his area may throw or kick to
// the half length, a corner reaches the box, anything else 60 yards.
constexpr int32_t RANGE_CORNER = 2400;
// 60 yards in 2880 units makes 48 units a yard, so the corner's 2400 is 50 yards and SHORTKICK's
// 480 is 10.
constexpr int32_t RANGE_OPEN = 2880;
// Below this a kick counts as short: the close-range variants of the styles.
constexpr int32_t SHORTKICK = 480;
constexpr int32_t REACTIONDELAY = 15;
constexpr int32_t SHOTCOOLDOWN = 20;

// Who looks at the launches; not match state, so no match start clears it.
struct LaunchWatch {
    StrikeLaunchWatch watch;
    void* data;
};
LaunchWatch launchwatch = {};
MATCH_SNAPSHOT_STATE(launchwatch);

// Where side is the sd of aipreparestrike, b is the animation for an aim on the non-positive side
// of the facing.
int16_t strikepick(int32_t side, int16_t a, int16_t b)
{
    return side ? b : a;
}

void setcontactdist(StrikeRecord* s, uint32_t d)
{
    s->contactdist = (s->contactdist & ~STRIKE_DISTMASK) | (d & STRIKE_DISTMASK);
}

bool strikeinplay()
{
    return matchstate.restartkind == RESTART_INPLAY;
}

} // namespace

// The player has to be given here, because preparing, starting and striking all use strike->player
// without testing it.
void aiclearstrike(StrikeRecord* strike, PlayerContext* player)
{
    *strike = StrikeRecord{};
    strike->player = player;
}

// Gives up the carrier only if it is this player, so cancelling a stale strike can't take the ball
// from someone else. STRIKE_STRUCK and the side flag survive.
void aicancelstrike(StrikeRecord* strike)
{
    if (strike->player && aiball.carrier == strike->player)
        aiball.carrier = nullptr;
    strike->flags &= static_cast<uint8_t>(~(STRIKE_STARTED | STRIKE_PREPARED));
}

int aipreparestrike(StrikeRecord* strike, const TargetVector* aim, const PitchVector* target, int32_t lift,
                    int32_t targetheight, int32_t spin, int32_t touchkind, int32_t style, int32_t offground)
{
    StrikeRecord* s = strike;
    PlayerContext* p = s->player;
    const MatchState& m = matchstate;
    TargetVector A = *aim;
    // The distance is worked out afresh from dx and dz, so whatever the caller left in
    // aim->distance has no effect.
    A.distance = calcdistance2d(A.dx, A.dz);
    PitchVector T = target ? *target : PitchVector{0, 0, 0};
    if (lift > STRIKE_MAXLIFT)
        lift = STRIKE_MAXLIFT;

    int32_t w = m.restartkind == RESTART_CORNER ? RANGE_CORNER : RANGE_OPEN;
    // Tested after the corner, so for touch kind 1 the keeper's range replaces either of the other
    // two.
    if (touchkind == 1 && iskeeperinarea(p))
        w = m.pitch.halflength;
    const int32_t h = calcheading(A.dx, A.dz);
    // An aim that is too long keeps its heading and is cut to w: in open play 3500 becomes 2880.
    // The target point is moved to the same range, measured from the ball, so that point and aim
    // still agree.
    if (w < A.distance) {
        calcpolar(w, h, &A);
        if (target)
            calcpointahead(&aiball.position, &T, w, h);
    }

    const int32_t side = p->team ? p->team->side : 0;
    // Side 0 attacks towards positive z, so his own half is z < 0; z = 0 counts as side 1's half.
    // Only the style changes: touch kind 3 stays, and with it the random spin and the periodword
    // reset in aistrikeball.
    if (touchkind == 3 && style == 2 && (p->mover.z >= 0 ? 1 : 0) == side)
        style = 1;   // a shot from his own half is a long kick

    int32_t anim = STRIKE_NOANIM, heading = h, t = -1, contactheading = 0;
    uint32_t d = 0;
    uint8_t flags = s->flags;
    // Without an animation the strike is armed at once: STRIKE_STARTED is set here and the contact
    // time stays -1, which makes aistrikeball skip the reach test. aistartstrike then returns
    // early and plays nothing.
    if (style == STRIKE_NOANIM) {
        flags = static_cast<uint8_t>((flags | STRIKE_STARTED) & ~STRIKE_EARLYCONTACT);
    } else {
        const int32_t facing = p->mover.facing;
        // Folding gives the short way round: facing 1000 and aim 20 differ by -980, which folds to
        // 44, so the aim lies on the positive side.
        const int32_t r = foldheading(h - facing);
        if (r <= 0)
            flags |= STRIKE_NEGSIDE;
        else
            flags &= static_cast<uint8_t>(~STRIKE_NEGSIDE);
        const int32_t a = std::abs(r);
        // With 1024 units to a turn the limits are about 30, 70 and 135 degrees: band 0 is ahead,
        // band 3 behind.
        const int32_t band = a < 85 ? 0 : a < 199 ? 1 : a < 384 ? 2 : 3;
        const int32_t kind = p->motion.kind;
        int32_t moving = kind == 2 || kind == 3 || kind == 4 ? 1 : 0;
        const int32_t sd = (flags & STRIKE_NEGSIDE) ? 1 : 0;
        // Captures moving by reference, so a case that overwrites it first also changes the row
        // read. Moving 1, band 2, sd 1 gives index 13, which is 258 in PASSANIMS.
        auto table = [&](const int16_t* t16) { return t16[moving * 8 + band * 2 + sd]; };

        switch (style) {
        case 0:
            heading = facing;
            if (strikeinplay()) {
                if (moving && band == 2 && A.distance < SHORTKICK) {
                    anim = strikepick(sd, 246, 244);
                } else if (band == 3 && A.distance < SHORTKICK) {
                    anim = 238;
                    // Changing the touch kind also changes the launch: aistrikeball draws a random
                    // spin for kinds 1 and 3 only.
                    touchkind = 14;
                } else {
                    anim = table(PASSANIMS);
                }
            } else {
                // At a restart the player's real motion is ignored: a kick-off takes the standing
                // half of the table, any other restart the moving half.
                moving = m.restartkind == RESTART_KICKOFF ? 0 : 1;
                anim = table(PASSANIMS);
            }
            break;
        case 1:
            heading = facing;
            if (strikeinplay()) {
                anim = table(KICKANIMS);
            } else if (iskeeper(p)) {
                anim = strikepick(sd, 248, 249);
            } else {
                moving = 1;
                anim = table(KICKANIMS);
            }
            break;
        case 2:
            heading = facing;
            aiservices->cmtsetplayflag();
            if (!strikeinplay())
                moving = 1;
            else if (band == 3 && A.distance < SHORTKICK)
                touchkind = 14;
            anim = table(SHOTANIMS);
            break;
        case 3:
            anim = 272;
            break;
        case 4:
            if (A.distance > 720) {
                // One draw in four, and only for an aim ahead; in the other bands no random number
                // is used up.
                if (band == 0 && (airandom() & 3) == 3) {
                    anim = 290;
                    heading = facing;
                } else {
                    anim = strikepick(sd, 292, 291);
                    // An overhead kick: in the attacking third, aimed at the
                    // goal, more along the pitch than across it.
                    const int32_t L = m.pitch.thirdlines[1];
                    const int32_t z = p->mover.z;
                    const bool third = side == 0 ? z >= L : z < -L;
                    const bool goalward = side == 0 ? A.dz >= 0 : A.dz < 0;
                    if (third && goalward && std::abs(A.dz) > A.distance / 2) {
                        anim = strikepick(sd, 21, 20);
                        // Starts him about a quarter turn (256 of 1024) off the aim, to the side
                        // given by sd.
                        heading = foldheading(sd ? h + 256 : h - 255);
                    }
                }
            } else {
                anim = strikepick(sd, 247, 245);
            }
            break;
        case 5:
            anim = (airandom() & 3) != 0 ? 239 : 2;
            // Half a turn from the aim: he starts with his back to the target.
            heading = foldheading(h + 512);
            break;
        case 6:
            // He faces the ball here, not the aim, since the ball is what he has to meet.
            heading = p->mover.toball.heading;
            if (!offground)
                anim = 278;
            else if (band == 0)
                anim = 35;
            else if (band == 3)
                anim = 34;
            else
                anim = strikepick(sd, 267, 266);
            break;
        case 7:
            heading = facing;
            anim = table(KICKANIMS);
            if (band >= 2) {
                if (moving) {
                    // Mask 7 slips one time in 8 and mask 3 one in 4. Kind 4 halves the mask, so 7
                    // becomes 3, and 1 becomes 0, which slips every time. Conditions from 5 up use
                    // the last entry.
                    uint32_t mask = SLIPMASK[m.pitchcondition < 5 ? m.pitchcondition : 4];
                    if (kind == 4)
                        mask >>= 1;
                    if ((airandom() & mask) == 0)
                        anim = strikepick(sd, 241, 240);
                }
                // A second, separate draw of one in 8, which a standing kick gets too. With mask 7
                // a running kick therefore slips in 15 of 64 cases.
                if ((airandom() & 7) == 0)
                    anim = strikepick(sd, 241, 240);
            }
            break;
        case 8:
            // The long punt falls back to the ordinary one when its animation isn't available.
            anim = A.distance > m.pitch.halflength && isanimavailable(LONGPUNTANIM) ? LONGPUNTANIM : PUNTANIM;
            break;
        case 9:
            anim = THROWANIM;
            break;
        case 10:
            anim = A.distance < 288 ? ROLLANIM : LONGROLLANIM;
            break;
        case 11:
            anim = A.distance > 896 ? 466 : 289;
            break;
        case 12:
            anim = 36;
            heading = facing;
            break;
        case 13:
            anim = 126;
            heading = facing;
            break;
        case 14:
            anim = 113;
            break;
        case 15:
            anim = 277;
            break;
        default:
            // A style from nowhere: the kick is made without an animation of
            // its own, and the log says so.
            liblog(LOG_WINDOW, 1, "Invalid enumeration: %d\n", style);
            break;
        }

        // Resolved before the probe, so that the contact time and distance belong to the very
        // animation stored in the record.
        anim = resolveanim(anim);
        int32_t dist = 0, e = 0;
        t = probeanim(anim, 0, ANIMTIME_EVENT, 0, 1, &dist, &e);
        if (t < animlastframe(anim))
            flags |= STRIKE_EARLYCONTACT;
        else
            flags &= static_cast<uint8_t>(~STRIKE_EARLYCONTACT);
        // The probe's heading is relative to the start of the animation, so the start heading is
        // added. With no contact, distance and heading stay 0.
        if (t >= 0) {
            d = static_cast<uint32_t>(dist);
            contactheading = foldheading(e + heading);
        }
    }

    if (target) {
        s->hastarget |= STRIKE_HASTARGET;
        s->target[0] = T.x;
        s->target[2] = T.z;
    } else {
        // The old x and z stay in the record, but aistrikeball reads them only while this bit is
        // set. The height is written either way, as the launch takes it in both cases.
        s->hastarget &= static_cast<uint16_t>(~STRIKE_HASTARGET);
    }
    s->target[1] = targetheight;
    s->aim = A;
    s->spin = static_cast<int16_t>(spin);
    s->lift = static_cast<int16_t>(lift);
    s->touchkind = static_cast<uint8_t>(touchkind);
    s->anim = static_cast<int16_t>(anim);
    s->heading = static_cast<int16_t>(heading);
    s->contacttime = static_cast<int16_t>(t);
    setcontactdist(s, d);
    s->contactheading = static_cast<int16_t>(contactheading);
    s->flags = static_cast<uint8_t>(flags | STRIKE_PREPARED);
    return 1;
}

// Replaces the animation, its contact and the start heading; aim, spin, lift and contactheading
// stay as prepared. Refused with 0 once started, which includes a strike prepared without an
// animation.
int aisetstrikeanim(StrikeRecord* strike, int32_t anim, int32_t contacttime, uint32_t contactdist, int32_t heading)
{
    if (strike->flags & STRIKE_STARTED)
        return 0;
    strike->anim = static_cast<int16_t>(anim);
    strike->contacttime = static_cast<int16_t>(contacttime);
    setcontactdist(strike, contactdist);
    strike->heading = static_cast<int16_t>(heading);
    return 1;
}

void aistartstrike(StrikeRecord* strike)
{
    if (strike->flags & STRIKE_STARTED)
        return;
    // Clears STRIKE_STRUCK so that the flag speaks of this kick and not of the one before.
    strike->flags = static_cast<uint8_t>((strike->flags | STRIKE_STARTED) & ~STRIKE_STRUCK);
    playanimation(&strike->player->motion, strike->heading, strike->anim, nullptr);
}

int aistrikeball(StrikeRecord* strike)
{
    StrikeRecord* s = strike;
    if (!(s->flags & STRIKE_STARTED))
        return 0;
    PlayerContext* p = s->player;
    BallRecord& b = aiball;
    // The strike lapses if offside was given or another player holds the ball by now; a ball
    // without a holder may be struck.
    if (matchstate.restartkind == RESTART_OFFSIDE || (b.holder && b.holder != p)) {
        aicancelstrike(s);
        return 0;
    }

    PitchVector foot;
    gettrackedpoint(&p->motion, &foot);
    int32_t reach = 0;
    if (!(s->anim == STRIKE_NOANIM && s->contacttime < 0)) {
        reach = STRIKE_REACH;
        // Moving away means the ball is farther than before, say 60 after 55; a kind 4 touch then
        // has 16 units on the ground instead of 38.
        if (s->touchkind == 4 && p->mover.toball.distance > p->mover.prevballdist)
            reach = STRIKE_REACHAWAY;
        // The height limit stays at 38 even when the ground reach shrinks: a ball 30 up and 20
        // away passes on height but fails a reach of 16.
        if (std::abs(foot.y - b.position.y) > STRIKE_REACH ||
            calcapproxlength(b.position.x - foot.x, b.position.z - foot.z) > reach) {
            aicancelstrike(s);
            return 0;
        }
    }
    if (launchwatch.watch)
        launchwatch.watch(launchwatch.data, s, &foot, &b.position, reach);

    int32_t spin = s->spin;
    // The sum runs from 0 to 7 with the middle values likeliest: draws of 2, 3 and 1 give 6000. A
    // spin that was asked for is kept and uses no random numbers.
    if (spin == 0 && (s->touchkind == 1 || s->touchkind == 3)) {
        const int32_t a = static_cast<int32_t>(airandom() & 3);
        const int32_t c = static_cast<int32_t>(airandom() & 3);
        const int32_t e = static_cast<int32_t>(airandom() & 1);
        spin = (a + c + e) * 1000;
    }
    // The side of the aim alone decides the sign: 3000 on the negative side becomes -3000, and a
    // sign in the record is dropped.
    spin = (s->flags & STRIKE_NEGSIDE) ? -std::abs(spin) : std::abs(spin);

    MatchTeamBlock* team = p->team;
    if (p->control && team && team->receiver && !team->receiver->control && !team->controlledrunner) {
        if (team->humans <= 1)
            passcontrol(p, team->receiver);
        else
            takecontrol(team->receiver, p);
    }

    TargetVector aim = s->aim;
    // The ball may have moved since the strike was prepared, so the aim is taken again from where
    // it lies now. Without a target the stored aim is used as it is.
    if (s->hastarget & STRIKE_HASTARGET) {
        const PitchVector to = {s->target[0], s->target[1], s->target[2]};
        calcdistanceexact(&b.position, &to, &aim);
    }
    aiballstrike(p, &aim, s->lift, s->target[1], spin, s->touchkind);
    if (b.holder != p) {
        aisetballholder(p, 0);   // so that he enters the holder history
        aireleaseball(p);
    }
    aiservices->cmtkicksound(p);
    aiservices->cmtsaykickstrike(p, s->touchkind);
    if (team) {
        if (s->touchkind == 3)
            team->periodword = 0;
        if (team->other)
            aisetreactiondelays(team->other, REACTIONDELAY, 1);
    }
    if (aiballdecision.decider == p)
        aiballdecision.cooldown = SHOTCOOLDOWN;
    // Lowers STRIKE_STARTED, so a second call for the same strike returns 0 and can't launch
    // again. STRIKE_STRUCK stays up until the next start or clear.
    aicancelstrike(s);
    s->flags |= STRIKE_STRUCK;
    return 1;
}

void setstrikelaunchwatch(StrikeLaunchWatch watch, void* data) { launchwatch = {watch, data}; }

// Behind means more than 135 degrees (384 units) apart, whichever way round: 0 and 400 give 1,
// while 900 and 100 are only 224 apart and give 0.
int aiheadingbehind(int32_t a, int32_t b)
{
    return std::abs(foldheading(b - a)) > 384 ? 1 : 0;
}
