// The crowd from inside the commentary: its state through the match, a level
// that swells and falls with the play, chants and cheer patterns on their own
// schedules, ambient effects by the ball's zone, one-off reactions, and the
// match effects placed in the stereo field around the camera. It only
// decides; the game's event hooks make the sounds.
#include "audio/cmtinternal.h"
#include "lib/core/maths.h"
#include "match/eventbus.h"
#include "match/matchstate.h"

namespace {
// Where the effects are heard from (cmtsetviewpointhook).
CmtViewpointHook viewpoint = nullptr;

// Spacing times in units of the match clock, picked by a class byte of the sound table. Class 0
// means no spacing at all.
constexpr int32_t INTERVALS[12] = {0, 15, 20, 30, 40, 45, 60, 90, 120, 150, 180, 240};
constexpr int32_t ONE = 1 << 16;

using Handler = void (*)();

// One static instance holds everything. The state picks the three handlers, and a null handler
// switches its part off until the next enterstate.
struct Crowd {
    int32_t state;
    Handler level, chants, cheers;
    int32_t value;       // 16.16
    int32_t target;      // 16.16
    int32_t step;        // 16.16 per update
    // Last whole level given to the level hook. A reset puts 0xFFFF here, which no level from 1 to
    // 100 equals, so the first sendlevel gets through.
    int32_t sent;
    // True once the value has reached its target. levelplay picks a new target only then, so a
    // swell runs to its end before the next one is chosen.
    bool settled;
    bool latch;
    // 0 waits for a keeper to hold the ball, 1 waits out the deadline, 2 means the rule is spent
    // until cmtsetkeeperholdstage arms it again.
    int32_t keeperstage;
    uint32_t keeperdeadline;
    bool firstkick12;
    // 0 nothing planned, 1 a chant has just started, 2 waiting for nextchant, 3 held by
    // cmtholdchants, 4 waiting for the first chant after a hold.
    int32_t chantphase;
    uint32_t nextchant;
    int32_t chantlength;
    int32_t nextkind;
    uint32_t boxtime;
    bool faded;
    int32_t cheerphase;
    // cheersplay counts its interval from here. Chants, reactions and cmtholdchants move it into
    // the future to keep cheers out of their way.
    uint32_t cheerbase;
    int32_t cheerinterval;
    uint32_t cheertime;
    // Bit 0 is set by event 35 and bit 1 by event 36. Both stay set until the match reset.
    uint32_t eventflags;
    bool eventsinstalled;
    int32_t ambientzone;
    uint32_t ambientlast;
    int32_t ambientinterval;
    // A single slot, read when the timer fires and not when the effect is queued.
    int32_t delayedeffect;
};

Crowd cr;

int32_t absval(int32_t v)
{
    return v < 0 ? -v : v;
}

// v x percent / 100 without overflow: the tables' volumes are any 16-bit
// values a file gives.
int32_t percentof(int32_t v, int32_t percent)
{
    return static_cast<int32_t>(int64_t(v) * percent / 100);
}

int32_t intervalof(uint32_t cls)
{
    return cls < 12 ? INTERVALS[cls] : INTERVALS[11];
}

void sendlevel()
{
    const int32_t whole = cr.value >> 16;
    if (whole != cr.sent) {
        cr.sent = whole;
        cmthooks().level(whole);
    }
}

// Starts a straight ramp to the level, which is held to 1..100. With 2 units per update, going
// from 20 to 80 over 180 units gives a step of about 0.67, so 90 updates.
void settarget(int32_t level, int32_t duration)
{
    level = level < 1 ? 1 : level > 100 ? 100 : level;
    const int32_t t = level << 16;
    // Handlers ask for the same target update after update. Returning here keeps the running ramp
    // and its settled flag; otherwise the step would be worked out again from a shrinking distance
    // and the ramp would slow down.
    if (t == cr.target)
        return;
    cr.target = t;
    cr.settled = false;
    const int32_t units = static_cast<int32_t>(cmtunits());
    cr.step = static_cast<int32_t>(int64_t(t - cr.value) * (units > 0 ? units : 1) / (duration > 0 ? duration : 1));
}

// While the ball is free, its previous holder still counts, so a ball in flight is judged by the
// player who had it last.
PlayerContext* focusplayer()
{
    return aiball.holder ? aiball.holder : aiball.prevholder;
}

bool latesttouchwas7(const PlayerContext* p)
{
    return cmttouchwas(1, p, 7);
}

// The common level step of every level handler. A spike is latched while
// its cause lasts: a cause that holds for many updates (a shot in flight)
// drops the level to 40 % once, instead of again and again toward nothing.
void levelstep()
{
    PlayerContext* p = focusplayer();
    const bool cause = p && ((aiball.flags & (1u << 2)) || cmttouchwas(1, p, 5));
    if ((cr.value >> 16) > 20 && !cr.latch && cause && cmtplayrunning()) {
        // Touch 7 sends the level to 100. Any other cause cuts it to 40 % of its whole part, so 70
        // becomes 28.
        const int32_t to = latesttouchwas7(p) ? 100 << 16 : ((cr.value >> 16) * 40 / 100) << 16;
        // A jump, not a ramp: value and target move together. sent is set by hand because
        // sendlevel is bypassed, and settled lets levelplay choose again at the next update.
        cr.value = cr.target = to;
        cr.sent = to >> 16;
        cr.settled = true;
        cr.latch = true;
        cr.step = 0;
        cmthooks().level(cr.sent);
        return;
    }
    if (!cause)
        cr.latch = false;
    // Snapping to the exact target once the whole parts agree matters because levelplay tests
    // value and target for equality, fraction included.
    if ((cr.value >> 16) == (cr.target >> 16)) {
        cr.value = cr.target;
    } else if (cr.step != 0) {
        const int32_t next = cr.value + cr.step;
        // Tested in the direction of travel so that the ramp can't overshoot. At 79.5 with a step
        // of 0.67 and a target of 80, next is 80.17 and the value becomes 80.
        const bool past = cr.target > cr.value ? next >= cr.target : next <= cr.target;
        cr.value = past || (next >> 16) == (cr.target >> 16) ? cr.target : next;
    }
    sendlevel();
}

// Blends four table bytes by the ball's place: 262 at the centre, 263 at the middle of the goal
// line, 264 where the halfway line meets the touchline, 265 at the corner. With 20 and 80 for the
// first two, a ball halfway to goal on the long axis gives 50.
int32_t excitement()
{
    const PitchGeometry& g = matchstate.pitch;
    const int32_t hl = g.halflength > 0 ? g.halflength : 1, hw = g.halfwidth > 0 ? g.halfwidth : 1;
    int32_t az = absval(aiball.position.z), ax = absval(aiball.position.x);
    // Clamping keeps both weights within 0..1.0 when the ball is off the pitch.
    az = az > hl ? hl : az;
    ax = ax > hw ? hw : ax;
    const int64_t fz = (int64_t(az) << 16) / hl, fx = (int64_t(ax) << 16) / hw;
    const int64_t c0 = cmtsound8(262), c1 = cmtsound8(263), c2 = cmtsound8(264), c3 = cmtsound8(265);
    const int64_t mid = c0 * (ONE - fz) + c1 * fz;    // across the middle
    const int64_t edge = c2 * (ONE - fz) + c3 * fz;   // at the touchline
    // Two 16.16 weights have been multiplied in, hence the shift by 32 and the 64-bit sums.
    int32_t e = static_cast<int32_t>(((mid * (ONE - fx) + edge * fx) >> 32));
    PlayerContext* h = aiball.holder;
    // An outfield player holding the ball outside his attacking half excites less: 50 becomes 42.
    if (h && !cmtiskeeper(h) && !cmtinattackinghalf(h))
        e = e * 85 / 100;
    return e;
}

// Returns true while it has charge of the level, which stops levelplay from setting a target of
// its own. It works once per arming: 12 units after the keeper takes the ball, the level is sent
// to 60 % of the excitement over 120 units.
bool keeperholdrule(int32_t e)
{
    PlayerContext* h = aiball.holder;
    if (cr.keeperstage == 0) {
        if (h && cmtiskeeper(h) && (aiball.flags & (1u << 5))) {
            cr.keeperstage = 1;
            cr.keeperdeadline = cmtnow() + 12;
            return true;
        }
        return false;
    }
    if (cr.keeperstage == 1) {
        if (static_cast<int32_t>(cmtnow() - cr.keeperdeadline) >= 0) {
            cr.keeperstage = 2;
            settarget(e * 60 / 100, 120);
        }
        return true;
    }
    return false;
}

// Before play the level follows the restart kind alone. Kind 12 also brings reaction 0, once a
// match, guarded by firstkick12.
void levelbefore()
{
    if (matchstate.restartkind == RESTART_KICKOFF) {
        settarget(20, 180);
    } else if (matchstate.restartkind == 12) {
        if (!cr.firstkick12) {
            cr.firstkick12 = true;
            cmtcrowdreact(0);
        }
        settarget(60, 180);
    }
    levelstep();
}

// Chooses a target only when the last ramp is done, then lets levelstep move the value. levelstep
// runs on every update, so a sudden cause can still break into a ramp.
void levelplay()
{
    if (!cr.settled && cr.value == cr.target)
        cr.settled = true;
    if (cr.settled) {
        const int32_t e = excitement();
        if (!keeperholdrule(e)) {
            switch (matchstate.restartkind) {
            case 0: settarget(20, 960); break;
            case 1: case 2: case 3: case 5: case 10: case 11: settarget(e * 60 / 100, 180); break;
            case 4: settarget(5, 240); break;
            case 9:
                if (e > 20 && (aiball.flags & (1u << 2))) {
                    if (!cr.latch) {
                        // Taking the latch here also stops levelstep, called below, from making
                        // its own instant drop for the same cause.
                        cr.latch = true;
                        PlayerContext* p = focusplayer();
                        settarget(p && latesttouchwas7(p) ? 100 : (cr.value >> 16) * 40 / 100, 15);
                    }
                } else if (!(aiball.holder && cmtiskeeper(aiball.holder))) {
                    // When a keeper holds the ball, this is skipped and the previous target
                    // stands.
                    settarget(e, 30);
                }
                break;
            case 13: settarget(100, 15); break;
            case 14: case 15: case 16: case 17: case 18: settarget(100, 6); break;
            default: break;
            }
        }
    }
    levelstep();
}

// enterstate has already set the target to 100, so only the ramp is left to run.
void levelafter()
{
    levelstep();
}

// The latch marks that play flag one has been answered, so the rise to 100 is asked for once per
// kick; a new restart or a cleared flag frees it.
void levelshootout()
{
    const MatchState& m = matchstate;
    if (m.restartkind == RESTART_SHOOTOUT) {
        cr.latch = false;
        settarget(5, 240);
    } else if (m.restartkind == RESTART_INPLAY) {
        if (cmtplayflagone()) {
            if (!cr.latch) {
                cr.latch = true;
                settarget(100, 45);
            }
        } else {
            cr.latch = false;
        }
    } else if (m.restartkind == 13) {
        // The crowd sides with team 0: its success brings 100, the other team's 90.
        settarget(cmtteamof(m.currentplayer) == 0 ? 100 : 90, 15);
    }
    levelstep();
}

// Starts a chant of the kind chosen earlier, then draws the kind for the one after it.
void startchant(int32_t offset)
{
    const int32_t a = cmtsounddraw(20), b = cmtsounddraw(36);
    // In 32 bits with wrap-around: a table may give any lengths.
    cr.chantlength = static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b) +
                                          static_cast<uint32_t>(offset));
    cmthooks().startchant(cr.nextkind, a, b, offset, cmtsound16(76));
    cr.chantphase = 1;
    // Cheers count from the chant's end. Draws of 300 and 200 with an offset of 100 put cheerbase
    // 600 units ahead.
    cr.cheerbase = cmtnow() + static_cast<uint32_t>(cr.chantlength);
    // Kind 2 comes up 70 % of the time; the rest splits into about 20 % for kind 0 and 10 % for
    // kind 1.
    if (cmtgamerandom() % 100 < 70)
        cr.nextkind = 2;
    else
        cr.nextkind = cmtgamerandom() % 100 < 67 ? 0 : 1;
}

// The signed difference keeps the test right when the 32-bit clock wraps, as long as the two times
// lie less than 2^31 units apart.
bool due(uint32_t t)
{
    return static_cast<int32_t>(cmtnow() - t) >= 0;
}

// Runs at the update after a chant starts and plans the next one for that chant's end plus a drawn
// pause.
void schedulephase1()
{
    cr.nextchant = cmtnow() + static_cast<uint32_t>(cr.chantlength) + static_cast<uint32_t>(cmtsounddraw(12));
    cr.chantphase = 2;
}

void chantsbefore()
{
    if (cr.chantphase == 0) {
        cr.nextchant = cmtnow() + static_cast<uint32_t>(cmtsounddraw(4));
        cr.chantphase = 2;
    } else if (cr.chantphase == 1) {
        // Event 36 ends new chants before the kick-off; one that is already running isn't touched.
        schedulephase1();
    } else if (cr.chantphase == 2 && due(cr.nextchant) && !(cr.eventflags & 2)) {
        startchant(cmtsounddraw(60));
    }
}

bool ballinbox()
{
    return isinpenaltyarea(&aiball.position) != 0;
}

// Besides planning chants, this watches how long the ball stays in a penalty area. After more than
// 240 units the running chant is faded over 420, once per stay. Restart kind 3 counts as being
// outside the area.
void chantsplay()
{
    if (ballinbox() && matchstate.restartkind != 3) {
        cr.boxtime += cmtunits();
        if (cr.boxtime > 240 && !cr.faded) {
            cr.faded = true;
            cmthooks().fadechants(420);
        }
    } else {
        cr.boxtime = 0;
        cr.faded = false;
    }
    switch (cr.chantphase) {
    case 1: schedulephase1(); break;
    case 2:
        if (due(cr.nextchant) && (!ballinbox() || matchstate.restartkind == 3))
            startchant(cmtsounddraw(28));
        break;
    // A hold lasts until the first update of this handler, which then plans the chant the hold
    // asked for.
    case 3:
        cr.nextchant = cmtnow() + static_cast<uint32_t>(cmtsounddraw(44));
        cr.chantphase = 4;
        break;
    // Unlike phase 2, this doesn't look at the penalty area, so the chant after a hold starts
    // wherever the ball is.
    case 4:
        if (due(cr.nextchant))
            startchant(cmtsounddraw(28));
        break;
    default: break;
    }
}

// One chant after the match: startchant leaves phase 1, which neither branch takes up. Its kind is
// 1 when team 0 is behind and 0 when it leads or is level.
void chantsafter()
{
    if (cr.chantphase == 0) {
        cr.nextchant = cmtnow() + static_cast<uint32_t>(cmtsounddraw(52));
        cr.chantphase = 2;
        const bool behind = cmtisshootout() ? aishootoutgoals(0) < aishootoutgoals(1)
                                            : matchstate.score[0] < matchstate.score[1];
        cr.nextkind = behind ? 1 : 0;
    } else if (cr.chantphase == 2 && due(cr.nextchant)) {
        startchant(cmtsounddraw(68));
    }
}

void cheer()
{
    cmthooks().cheer(cmtsound16(112));
}

void cheersbefore()
{
    if (cr.cheerphase == 0 && (cr.eventflags & 1)) {
        cr.cheerphase = 1;
        // The draw is taken off, so the cheer comes at most 300 units after event 35 for any draw
        // that isn't negative.
        cr.cheertime = cmtnow() + 300u - static_cast<uint32_t>(cmtsounddraw(104));
    } else if (cr.cheerphase == 1 && due(cr.cheertime) && !(cr.eventflags & 2)) {
        cr.cheerphase = 2;
        cheer();
    }
}

void cheersplay()
{
    // The interval is drawn anew after each cheer, and a cheerbase in the future holds the cheer
    // back without any other flag.
    if (due(cr.cheerbase + static_cast<uint32_t>(cr.cheerinterval))) {
        cheer();
        cr.cheerinterval = cmtsounddraw(80);
        cr.cheerbase = cmtnow();
    }
}

void cheersafter()
{
    if (due(cr.cheertime)) {
        cheer();
        cr.cheertime = cmtnow() + static_cast<uint32_t>(cmtsounddraw(96));
    }
}

// Takes itself off the bus after the first event; the flag bit is all that later code needs.
void onevent35(int)
{
    cr.eventflags |= 1;
    aideleventhandler(35, onevent35);
}

void onevent36(int)
{
    cr.eventflags |= 2;
    aideleventhandler(36, onevent36);
}

bool competitionstage()
{
    return matchstate.gametype >= 3 && matchstate.gametype <= 8;
}

// Installs the handlers of a state and puts their phases where they expect to begin. 0 is before
// play, 1 play, 2 the shootout and anything else the time after the end.
void enterstate(int32_t state)
{
    cr.state = state;
    switch (state) {
    case 0:
        cr.level = levelbefore;
        cr.chants = chantsbefore;
        cr.cheers = cheersbefore;
        cr.chantphase = 0;
        cr.nextkind = 2;
        cr.cheerphase = 0;
        if (competitionstage()) {
            cr.chants = nullptr;
            // chantsplay has no case for phase 0. Leaving 1 here lets it plan a chant once play
            // begins, though none was sung before.
            cr.chantphase = 1;
        }
        // Entering state 0 again in the same match must not add the handlers a second time.
        if (!cr.eventsinstalled) {
            cr.eventsinstalled = true;
            aiaddeventhandler(35, onevent35);
            aiaddeventhandler(36, onevent36);
        }
        break;
    case 1:
        cr.level = levelplay;
        cr.chants = chantsplay;
        cr.cheers = cheersplay;
        cr.cheerbase = cmtnow();
        cr.cheerinterval = cmtsounddraw(80);
        break;
    case 2:
        cr.level = levelshootout;
        cr.chants = nullptr;
        cr.cheers = nullptr;
        cr.chantphase = 1;
        cr.nextkind = 2;
        break;
    default:
        cr.level = levelafter;
        cr.chants = chantsafter;
        cr.cheers = cheersafter;
        cr.chantphase = 0;
        cr.cheertime = cmtnow() + static_cast<uint32_t>(cmtsounddraw(88));
        settarget(100, 6);
        if (matchstate.gametype == 8) {
            cr.chants = nullptr;
            cr.chantphase = 1;
            cr.nextkind = 2;
        }
        break;
    }
}

// Plays one random effect each time a drawn interval has passed. The interval belongs to the
// ball's zone, so a change of zone draws a new one while ambientlast stays, and an effect may fall
// due at once.
void ambient()
{
    const MatchState& m = matchstate;
    if (!cmtplayrunning() || (aiball.flags & 1) || cmtisshootout() || m.gametype == GAMETYPE_PRACTICE ||
        m.gametype == GAMETYPE_SHOOTOUT)
        return;
    const int32_t zone = cmtpitchzone();
    if (zone != cr.ambientzone || cr.ambientinterval == 0) {
        cr.ambientzone = zone;
        // Each zone has its own pair of words, 8 bytes apart: zone 3 draws from offset 140.
        cr.ambientinterval = cmtsounddraw(116 + static_cast<uint32_t>(zone & 7) * 8);
    }
    if (static_cast<int32_t>(cmtnow() - cr.ambientlast) < cr.ambientinterval)
        return;
    cr.ambientlast = cmtnow();
    cr.ambientinterval = 0;
    const int32_t p = cmtsound16(256);
    // Uniform over -p..p: with p = 60 it is a number below 121, less 60.
    const int32_t pan = static_cast<int32_t>(cmtgamerandom() % static_cast<uint32_t>(2 * p + 1)) - p;
    const int32_t len = m.pitch.pitchlength > 0 ? m.pitch.pitchlength : 1;
    int32_t az = absval(aiball.position.z);
    az = az > len ? len : az;
    const int32_t lownear = cmtsound16(244), highnear = cmtsound16(246);
    const int32_t lowfar = cmtsound16(248), highfar = cmtsound16(250);
    // The ends of the volume window slide with the distance from the halfway line. With 40 near
    // and 80 far, az at half of len gives 60.
    const int32_t low = lownear + static_cast<int32_t>(int64_t(lowfar - lownear) * az / len);
    const int32_t high = highnear + static_cast<int32_t>(int64_t(highfar - highnear) * az / len);
    const int32_t value = cmtdrawwindow(low, high);
    const int32_t volume = percentof(value, cmtsound16(252));
    cmthooks().playpansfx(1, static_cast<int32_t>(cmtgamerandom() % 17), pan, volume);
}

int playdelayed()
{
    cmtplaysfx(cr.delayedeffect);
    return 1;
}

int playeffect36()
{
    cmtplaysfxat(&aiball.position, 36);
    return 1;
}

// The effect's own volume scaled by the overall percentage at 540: 80 at 50 % gives 40. Numbers
// outside 0..54 give silence.
int32_t effectvolume(int32_t e)
{
    const int32_t v = e >= 0 && e < 55 ? cmtsound16(430 + static_cast<uint32_t>(e) * 2) : 0;
    return percentof(v, cmtsound16(540));
}

// Goes straight to the hook, without the spacing and the cheer delay of cmtcrowdreact. The volume
// may come from another reaction's word, as cmtcrowdcheer does with 14 and 15.
void scenereaction(int32_t reaction, int32_t volumeof)
{
    const int32_t v = percentof(cmtsound16(268 + static_cast<uint32_t>(volumeof) * 2), 85);
    cmthooks().reaction(reaction, v);
}

int32_t ballheight()
{
    return aiball.position.y > aiball.apexheight ? aiball.position.y : aiball.apexheight;
}

// Band of v in the set of three thresholds at word w of the sound table.
int32_t soundband(int32_t v, uint32_t w)
{
    // w counts 4-byte words: 3 reads offsets 388, 392 and 396. The thresholds are tested from t0
    // on, so band 0 is what lies above the first.
    const int32_t t0 = cmtsound32(376 + w * 4), t1 = cmtsound32(380 + w * 4), t2 = cmtsound32(384 + w * 4);
    if (v > t0)
        return 0;
    if (v > t1)
        return 1;
    if (v > t2)
        return 2;
    return 3;
}

void rustle(uint32_t chanceoffset)
{
    if (cmtgamerandom() % 100 < static_cast<uint32_t>(cmtsound16(chanceoffset)))
        cmtplaysfxat(&aiball.position, 9 + static_cast<int32_t>(cmtgamerandom() % 8));
}

PitchVector placeof(const PlayerContext* p)
{
    return PitchVector{p->mover.x, p->mover.y, p->mover.z};
}

}  // namespace

// Leaves the handlers null, so cmtcrowdupdate does little until cmtcrowdperiodreset enters a
// state.
void cmtcrowdmatchreset()
{
    cr.delayedeffect = 0;
    cr.eventflags = 0;
    cr.value = cr.target = 20 << 16;
    cr.step = 0;
    cr.latch = false;
    cr.keeperstage = 0;
    cr.sent = 0xFFFF;
    cr.firstkick12 = false;
    cr.state = 0;
    cr.level = cr.chants = cr.cheers = nullptr;
    CmtBlocks& b = cmtblocks();
    if (b.sfxtimes)
        for (int i = 0; i < CMT_SFXCLASSES; i++)
            b.sfxtimes[i] = 0;
    if (b.crowdtimes)
        for (int i = 0; i < CMT_REACTIONS; i++)
            b.crowdtimes[i] = 0;
    // The event handlers belong to this match's event bus, which the match
    // clears at its start.
    cr.eventsinstalled = false;
}

void cmtcrowdperiodreset()
{
    const uint32_t period = matchstate.periodnumber;
    // The shootout comes first, then the period number: 0 is the time before play, and any later
    // one goes straight to play.
    enterstate(cmtisshootout() || period >= 4 ? 2 : period == 0 ? 0 : 1);
    cr.settled = true;
    cr.keeperstage = 2;
    cr.ambientlast = 0;
    cr.ambientinterval = 0;
    cr.ambientzone = 0;
}

// A change of state comes first, so the new handlers run in the same update. Chants go before
// cheers because startchant moves cheerbase, which keeps a cheer from sounding on top of a new
// chant.
void cmtcrowdupdate()
{
    const int32_t kind = matchstate.restartkind;
    if (cr.state == 0 && kind == RESTART_INPLAY)
        enterstate(1);
    else if ((cr.state == 1 || cr.state == 2) && (kind == 16 || kind == 17)) {
        enterstate(3);
        // The words of the match's end were held at its whistle; play is
        // over now, so they go.
        cmtreleaseheld();
    }
    if (cr.level)
        cr.level();
    if (cr.chants)
        cr.chants();
    if (cr.cheers)
        cr.cheers();
    ambient();
}

int32_t cmtcrowdlevel()
{
    return cr.value >> 16;
}

int32_t cmtcrowdstate()
{
    return cr.state;
}

void cmtsetkeeperholdstage(int32_t stage)
{
    cr.keeperstage = stage;
}

// Calls startchant directly, so it works even in a state whose chant handler is null.
void cmtstartchantoffset(int32_t offset)
{
    cr.nextkind = 2;
    startchant(offset);
}

// Keeps chants back until chantsplay next runs and sets their kind by the team. The cheers are
// pushed 2700 units away, until a chant or reaction sets cheerbase again.
void cmtholdchants(int32_t team)
{
    cr.chantphase = 3;
    cr.nextkind = team == 1 ? 0 : 1;
    cr.cheerbase = cmtnow() + 2700;
}

void cmtcrowdreact(int32_t r)
{
    uint32_t* times = cmtblocks().crowdtimes;
    if (!times || r < 0 || r >= CMT_REACTIONS)
        return;
    const uint32_t now = cmtnow();
    // A reaction that comes back within its class's interval is dropped, not delayed.
    if (times[r] != 0 && static_cast<int32_t>(now - times[r]) < intervalof(cmtsound8(302 + static_cast<uint32_t>(r))))
        return;
    times[r] = now;
    // The next cheer waits 180, 240, 300 or 360 units, plus its own interval.
    cr.cheerbase = now + 180 + 60 * (cmtgamerandom() % 4);
    int32_t v = percentof(cmtsound16(268 + static_cast<uint32_t>(r) * 2), cmtsound16(300));
    if (r == 4)
        v = percentof(v, 75);
    cmthooks().reaction(r, v);
}

void cmtplaysfx(int32_t e)
{
    cmthooks().playsfx(e, effectvolume(e));
}

void cmtplaysfxboost(int32_t e)
{
    int32_t v = effectvolume(e);
    // 15 points louder, up to 100, except during restart kind 10.
    if (matchstate.restartkind != 10)
        v = v + 15 > 100 ? 100 : v + 15;
    cmthooks().playsfxboost(e, v);
}

void cmtqueuesfx(int32_t e)
{
    cr.delayedeffect = e;
    cmtaddtimer(playdelayed, 30);
}

void cmtsetviewpointhook(CmtViewpointHook hook)
{
    viewpoint = hook;
}

// Plays an effect as heard from the viewpoint: volume falls with distance, the pan follows the
// direction, and a few effects also grow with the ball's height.
void cmtplaysfxat(const PitchVector* position, int32_t e)
{
    uint32_t* times = cmtblocks().sfxtimes;
    if (!times || !position || e < 0 || e >= 56)
        return;
    const uint32_t now = cmtnow();
    // sfxtimes has room for the first 53 effects; 53 to 55 go without spacing.
    if (e < CMT_SFXCLASSES) {
        if (times[e] != 0 && static_cast<int32_t>(now - times[e]) < intervalof(cmtsound8(320 + static_cast<uint32_t>(e))))
            return;
        times[e] = now;
    }
    int32_t x, y, z, heading, pitch, zoom;
    // Without a viewpoint hook the listener stands at the origin with heading 0.
    x = y = z = heading = pitch = zoom = 0;
    if (viewpoint)
        viewpoint(&x, &y, &z, &heading, &pitch, &zoom);
    const int32_t dx = position->x - x, dz = position->z - z;
    const int32_t d = calcdistance2d(dx, dz);
    const int32_t far = cmtsound16(420), nearv = cmtsound16(422);
    // A straight fall from nearv at distance 0 to far at 2496 and beyond. With 100 and 40, a
    // distance of 1248 gives 70.
    int32_t v = nearv - static_cast<int32_t>(int64_t(nearv - far) * (d > 2496 ? 2496 : d) / 2496);
    v = v < far ? far : v > nearv ? nearv : v;
    int32_t a = ((fixatan2(z - position->z, x - position->x) + 0x4000) - heading) & 0xFFFF;
    if (a >= 0x8000)
        a -= 0x10000;
    // 65536 is a full turn. Directions behind the listener are folded to the front on the same
    // side, as stereo can't tell them apart: 20480 becomes 12288.
    if (a > 16384)
        a = 32768 - a;
    else if (a < -16384)
        a = -(a + 32768);
    int32_t pan;
    if (a <= -8192)
        pan = -60;
    else if (a >= 8192)
        pan = 60;
    else
        pan = ((a + 8192) * 120 / 16384) - 60;
    int32_t low = -1, high = -1;
    switch (e) {
    case 0: low = 96; high = 320; break;
    case 1: low = 48; high = 96; break;
    case 2: low = 0; high = 48; break;
    case 17: low = 32; high = 160; break;
    case 18: low = 0; high = 32; break;
    default: break;
    }
    if (low >= 0) {
        int32_t s = ballheight();
        s = s > high ? high : s < low ? low : s;
        // 70 % at the low end of the height range, 100 % at the high end: effect 0 at height 208
        // gets 85 %.
        v = percentof(v, 70 + 30 * (s - low) / (high - low));
    }
    // The effects' own words end at 54; the next one, at 540, is the overall percentage, so effect
    // 55 is given 0.
    const int32_t own = e < 55 ? cmtsound16(430 + static_cast<uint32_t>(e) * 2) : 0;
    v = percentof(percentof(v, own), cmtsound16(540));
    cmthooks().playpansfx(0, e, pan, v);
}

// Lets chants in at certain restarts. In play the ball must be in the middle half of the pitch's
// length, and the last comment must be more recent than the zone's shortest phrase window.
int cmtchantgate()
{
    switch (matchstate.restartkind) {
    case 1: case 2: case 3: case 4: case 6: case 7: case 12: return 1;
    case RESTART_INPLAY: {
        const int32_t z = aiball.position.z < 0 ? -aiball.position.z : aiball.position.z;
        return z < matchstate.pitch.halflength / 2 &&
               static_cast<int32_t>(cmtnow() - cmtlastcommenttime()) < cmtphrasewindowmin(cmtpitchzone());
    }
    default: return 0;
    }
}

// Jumps to full level without a ramp. sent is set along with it so that sendlevel doesn't report
// 100 again.
void cmtcrowdgoal()
{
    cr.value = cr.target = 100 << 16;
    cr.sent = 100;
    cmthooks().level(100);
    cmtcrowdreact(2);
}

void cmtcrowdkickoff()
{
    if (!competitionstage())
        return;
    cmthooks().fadeanthem();
    scenereaction(0, 0);
}

void cmtcrowdcheer()
{
    scenereaction(14, 15);
}

// Bounces of 4 or less are silent. The band picks the effect, and cmtplaysfxat then shades effects
// 0 to 2 by the same height.
void cmtbouncesound()
{
    const int32_t s = ballheight();
    if (s <= 4)
        return;
    constexpr int32_t BOUNCE[4] = {0, 1, 2, 5};
    cmtplaysfxat(&aiball.position, BOUNCE[soundband(s, 6)]);
}

void cmtkicksound(PlayerContext* player)
{
    if (!player)
        return;
    // The kick record: the touch kind, the kick's range as its power and
    // its lift as its height.
    const int32_t kind = player->strike.touchkind;
    const int32_t power = player->strike.aim.distance;
    int32_t e;
    if (kind == 9 || kind == 10) {
        e = 43;
    } else if (kind == 4) {
        const int32_t h = player->strike.lift;
        // A lift above 32 gives effect 17, 1 to 32 gives 18, and a flat ball 20.
        e = h > 32 ? 17 : h >= 1 ? 18 : 20;
    } else if (kind == 2 || power < 480) {
        constexpr int32_t BYPOWER[4] = {23, 24, 25, 17};
        e = BYPOWER[soundband(power, 0)];
    } else if (power > 576 && cmtinpenaltyarea(player) && (aiball.flags & (1u << 2))) {
        cmtplaysfxat(&aiball.position, 0);
        cmtaddtimer(playeffect36, 20);
        return;
    } else {
        constexpr int32_t BYPOWER[4] = {19, 20, 21, 21};
        e = BYPOWER[soundband(power, 3)];
    }
    // Half of the 19s turn into 44 for variety; both may be followed by a rustle, with a chance
    // that depends on touch 13.
    if (e == 19 && cmtgamerandom() % 2)
        e = 44;
    cmtplaysfxat(&aiball.position, e);
    if (e == 19 || e == 44)
        rustle(cmttouchwas(1, player, 13) ? 428 : 426);
}

// One of effects 5 to 8 at the player's place, then by the chance at 424 one of 9 to 16 as well.
void cmtcontactsounds(PlayerContext* player)
{
    if (!player)
        return;
    const PitchVector at = placeof(player);
    cmtplaysfxat(&at, 5 + static_cast<int32_t>(cmtgamerandom() % 4));
    if (cmtgamerandom() % 100 < static_cast<uint32_t>(cmtsound16(424)))
        cmtplaysfxat(&at, 9 + static_cast<int32_t>(cmtgamerandom() % 8));
}

void cmtplaycontactsfx(PlayerContext* player)
{
    if (!player)
        return;
    cmtcontactsounds(player);
    const PitchVector at = placeof(player);
    cmtplaysfxat(&at, 37);
}

void cmtcontactthud(PlayerContext* player)
{
    if (!player)
        return;
    const PitchVector at = placeof(player);
    cmtplaysfxat(&at, 5 + static_cast<int32_t>(cmtgamerandom() % 4));
}
