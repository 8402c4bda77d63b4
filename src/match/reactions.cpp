// Reaction events (see reactions.h).
#include "match/reactions.h"
#include <algorithm>
#include <array>
#include "match/ball.h"
#include "match/balltouch.h"
#include "match/controllers.h"
#include "match/controlmoves.h"
#include "match/kicks.h"
#include "match/matchservices.h"
#include "match/matchstate.h"
#include "match/matchstats.h"
#include "match/movement.h"
#include "match/playerctx.h"
#include "match/playerquery.h"
#include "match/restarts.h"
#include "match/rules.h"
#include "match/skillmove.h"
#include "match/strike.h"
#include "match/teamblock.h"
#include "match/teammove.h"
#include "match/teamsearch.h"
#include "match/passrating.h"
#include "match/setpieceaim.h"
#include "match/setpieceroles.h"
#include "match/squad.h"

namespace {

// Codes refused while the footballer's animation holds the action lock.
constexpr std::array<uint8_t, REACTION_CODES> LOCKS = [] {
    // Built at compile time from inclusive ranges, so a range past REACTION_CODES fails to
    // compile. Codes left at 0, such as 15 for a player change or 24 to 30 for queued kicks, pass
    // while the lock is held.
    std::array<uint8_t, REACTION_CODES> t{};
    auto mark = [&t](int from, int to) {
        for (int c = from; c <= to; c++)
            t[size_t(c)] = 1;
    };
    mark(1, 3), mark(5, 13), mark(17, 23), mark(35, 42), mark(45, 68), mark(74, 80), mark(83, 95), mark(97, 97);
    return t;
}();

// The set-piece offsets by kick choice: the high half is how far a penalty
// taker steps beside the spot.
constexpr uint32_t SETPIECEOFFSET = 64u << 16;
// Valid set-piece kicks are 0 to 16; aisetpieceoffset answers 0 outside that range.
constexpr int SETPIECEKICKS = 17;

constexpr int32_t CROSSPOWER_BASE = 58982;   // 0.9
constexpr int32_t CROSSPOWER_SPAN = 39321;   // 0.6
constexpr int32_t CONTACT_REACH = 160;
constexpr int32_t STRIKE_TOUCH = 12;
constexpr int32_t STOPSPEED = 0x28000;       // 2.5
// Indexed by code minus 35, so the order must follow codes 35 to 41.
constexpr uint8_t RUNORDERS[7] = {5, 4, 6, 1, 2, 8, 7};
// Indexed by code minus 74, for codes 74 to 80.
constexpr int32_t SETPIECECHOICES[7] = {13, 12, 4, 15, 14, 16, 11};
// Shouts: column 0 the other side's, column 1 the own side's; every row the same.
constexpr int16_t SHOUTS[3][2][4] = {{{50, 51, 50, 51}, {46, 47, 48, 49}},
                                    {{50, 51, 50, 51}, {46, 47, 48, 49}},
                                    {{50, 51, 50, 51}, {46, 47, 48, 49}}};
constexpr uint32_t HELD_ALT = 1u << 11;
constexpr uint32_t HELD_TURN = 1u << 10;
constexpr uint32_t OPT_RUNNERS = 1u << 4;
constexpr uint32_t OPT_CROSSING = 1u << 3;

bool reactinplay() { return matchstate.restartkind == RESTART_INPLAY; }
bool interruptible(const PlayerContext* p) { return (p->flags & PFLAG_INTERRUPTIBLE) != 0; }
// The set bit means that the player is locked, although its name may read the other way.
bool actionlocked(const PlayerContext* p) { return (p->motion.chanflags & CHAN_NOBLOCK) != 0; }
bool reactshootoutperiod() { return matchstate.periodkind == PERIOD_SHOOTOUT; }
PlayerContext* holder() { return aiball.holder; }
uint32_t held(const PlayerContext* p) { return p->control ? p->control->buttons : 0; }
int32_t absval(int32_t v) { return v < 0 ? -v : v; }

bool holdsinhands(const PlayerContext* p)
{
    return p && holder() == p && iskeeper(p) && (aiball.flags & BALL_INHANDS);
}

// Beyond the line a sixth of the pitch past halfway, toward the goal he attacks.
bool inattackingthird(const PlayerContext* p)
{
    const PitchGeometry& g = matchstate.pitch;
    return p->team && p->team->side == 0 ? p->mover.z > g.thirdlines[1] : p->mover.z < g.thirdlines[0];
}

// The move number travels in kickkind, and the facing at this moment is kept as the heading of the
// move. Both are set before the state changes to 910.
void movestate(PlayerContext* p, int32_t move)
{
    p->kickkind = int16_t(move);
    p->kickheading = int16_t(p->mover.facing);
    setplayerstate(p, 910, 0, 1);
}

// Knocks the ball a fixed distance along a heading: the polar aim is turned into a vector, the
// strike is prepared, and state 896 follows. He is recorded as his side's last toucher just when
// he holds the ball.
void strike(PlayerContext* p, int32_t distance, int32_t heading, int32_t lift, int32_t style)
{
    TargetVector aim{};
    calcpolar(distance, heading, &aim);
    aipreparestrike(&p->strike, &aim, nullptr, lift, -1, 0, STRIKE_TOUCH, style, 0);
    if (holder() == p && p->team)
        aiball.lasttoucher[p->team->teamindex & 1] = p;
    setplayerstate(p, 896, 0, 1);
}

// The team-mate of his side nearest a point, outfield players only and a
// controlled one only at his own position; control passes to him. None when
// nobody qualifies, or when the code is locked out for the new man.
PlayerContext* sendnearest(PlayerContext* p, const PitchVector* point, int32_t code)
{
    if (!p->team)
        return nullptr;
    PlayerContext* q = aifindnearestallowingany(point, p->team, p->position, 1);
    if (!q)
        return nullptr;
    // Control moves before the lock is tested, so a null result can still leave the new man under
    // control. When q is p himself, aiplayerevent has already tested the lock.
    if (q != p) {
        passcontrol(p, q);
        if (aireactionlocked(code) && actionlocked(q))
            return nullptr;
    }
    return q;
}

// Replaces an earlier queued kick of the team and restarts its 60 ticks. The player must have a
// team, as it is not tested here.
void queuekick(PlayerContext* p, int32_t kind)
{
    MatchTeamBlock* t = p->team;
    t->queuedkicker = p;
    t->queuedkickkind = kind;
    t->queuedkicktime = 60;
}

// When a keeper who is the aim taker holds the ball in state 641, the request becomes a player
// change. Otherwise the given send function runs with this kick kind.
void changekeeper(PlayerContext* p, int32_t code, void (*send)(PlayerContext*, int32_t, int32_t), int32_t kind)
{
    const PlayerContext* t = matchstate.aimtaker;
    if (t && iskeeper(t) && t->state == 641 && holder() == t)
        aichangeplayer(p);
    else
        send(p, kind, code);
}

// Picks a sound by whether the event went well for the player's side. The row stays -1 when there
// is nothing to shout about, and then no sound plays. Kind 2 in column 1 plays 48.
void shout(PlayerContext* p, int32_t kind)
{
    const MatchState& m = matchstate;
    if (!p->team)
        return;
    const MatchTeamBlock& own = *p->team;
    int row = -1, column = 0;
    if (m.restartkind == RESTART_GOAL) {
        // After a goal, an offender on record decides: column 1 if he is from the other team. With
        // no offender it is column 1 when the victim is from this team or there is none.
        row = 0;
        if (aifoul.offender)
            column = aifoul.offender->team != p->team;
        else
            column = !aifoul.victim || aifoul.victim->team == p->team;
    } else if (m.restartkind == RESTART_MISSEDKICK) {
        row = 1;
        column = (m.restartside & 1) == own.side;
    } else if (m.restartkind == RESTART_BOOKING) {
        row = 1;
        column = m.restartside == own.side;
    } else if (m.endflags & ENDFLAG_OVER) {
        row = 2;
        column = m.winner == own.teamindex;
    }
    if (row >= 0)
        aiservices->cmtplaysfxboost(SHOUTS[row][column][kind & 3]);
}

void teamstyle(PlayerContext* p)
{
    const MatchState& m = matchstate;
    if (m.gametype == 10 || m.gametype == 12 || reactshootoutperiod() || !p->team)
        return;
    MatchTeamBlock& b = *p->team;
    // Steps through the styles 0, 1, 2 and back to 0.
    const uint8_t style = uint8_t((b.squad.unused165 + 1) % 3);
    b.style = style;
    b.styletime = 120;
    // The squad copy's taking back keeps the side's own style byte, so the
    // new style is set on the side before its record is taken back.
    b.squad.unused165 = style;
    SquadRecord copy = b.squad;
    copy.unused165 = style;
    aisetsquadcopy(&copy, b.teamindex);
}

// Starts one of four team moves and notes which controller asked for it, by looking for the
// controller record that belongs to the player. During a stoppage or a shoot-out the request is
// dropped.
void teammove(PlayerContext* p, int32_t code)
{
    if (!reactinplay() || reactshootoutperiod() || !p->team)
        return;
    const int team = p->team->teamindex;
    switch (code) {
    case 70: aistartlinestep(team); break;
    case 71: aistartfarrun(team); break;
    case 72: aistartoverlap(team); break;
    default: aistartpress(team); break;
    }
    for (int32_t i = 0; i < CONTROLLERS; i++)
        if (aicontroller(i) == p->control)
            p->team->teammovecontroller = i;
}

// The shared test for runner orders: a controlled ball holder in open play, with a team and the
// option set. Callers rely on it to use p->control and p->team without testing them again.
bool mayrunner(const PlayerContext* p)
{
    return p->control && (p->control->options & OPT_RUNNERS) && reactinplay() && holder() == p && p->team;
}

void pickrunner(PlayerContext* p)
{
    if (!mayrunner(p))
        return;
    MatchState& m = matchstate;
    // The receiver already chosen for a pass is preferred if he is a team-mate other than the
    // holder. Failing that, a search cone is laid along the stick, or along the player's facing
    // when the stick is centred.
    PlayerContext* r = m.passreceiver && m.passreceiver->team == p->team && m.passreceiver != p ? m.passreceiver
                                                                                                 : nullptr;
    if (!r) {
        const ControllerRecord* k = p->control;
        const int32_t heading = k->dirx || k->dirz ? calcheading(k->dirx, k->dirz) : p->mover.facing;
        r = findreceiverincone(&aiball.position, heading, p->position, p->team, 0, 0);
    }
    if (!r)
        return;
    p->team->controlledrunner = r;
    p->team->runorder = 0;
    // Control goes over to the runner while the holder keeps the ball; releaserunner is the way
    // back.
    passcontrol(p, r);
}

void releaserunner(PlayerContext* p)
{
    MatchTeamBlock* t = p->team;
    if (!t || t->controlledrunner != p)
        return;
    // The runner entry is cleared even if no team-mate has the ball. Control returns to the holder
    // just when he is on the same team.
    t->controlledrunner = nullptr;
    PlayerContext* h = holder();
    if (h && h->team == t)
        passcontrol(p, h);
}

void stopandkick(PlayerContext* p)
{
    // Above 2.5 he cannot stop on the ball, so he knocks it 400 ahead instead and the rest is
    // skipped.
    if (p->mover.velocity.distance > STOPSPEED) {
        strike(p, 400, p->mover.facing, 192, 3);
        return;
    }
    if (p->team && p->team->controlledrunner == p)
        p->team->runorder = 0;
    // Zero velocity alone would leave the old running target in place, so the target is set to
    // where he stands as well. Then the ball touch is held, he claims the ball and kick 3 starts.
    p->mover.velocity = TargetVector{0, 0, 0, p->mover.facing & 1023};
    const PitchVector here = playerposition(p);
    settarget(&p->mover, &here);
    aiholdballtouch(90);
    matchstate.ballclaimant = p;
    aistartkick(p, 3);
}

void queuedkicker16(PlayerContext* p, const GestureInfo* info)
{
    if (!reactinplay() && p == matchstate.aimreceiver)
        return;
    // The gesture's kind picks the kick: nonzero gives 8, while zero or no gesture gives 5.
    const int32_t kind = info && info->kind != 0 ? 8 : 5;
    if (holder() == p) {
        queuekick(p, kind);
        return;
    }
    // With the ball loose, the kick is queued when choosing a player answers 2. With an opponent
    // or a team-mate on the ball nothing is queued.
    if (!holder() && p->team && chooseplayertocontrol(p) == 2)
        queuekick(p, kind);
}

void nextpenaltytaker(PlayerContext* p)
{
    const MatchState& m = matchstate;
    if (m.restarttaken != RESTART_PENALTY || !p->team || m.restartkind == RESTART_SHOOTOUT)
        return;
    // The keeper never takes it: with two outfield players or fewer there
    // is nobody else to hand it to.
    uint32_t outfield = 0;
    // Counts the filled places in the list that are not keepers, within both the on-pitch count
    // and the size of the list.
    for (uint32_t i = 0; i < p->team->onpitch && i < TEAMPLAYERS; i++)
        outfield += p->team->players[i] && !iskeeper(p->team->players[i]);
    if (outfield <= 2)
        return;
    // The present taker leaves his state before the next man enters 517, so two players do not
    // stand as taker together.
    setdefaultstate(p);
    if (PlayerContext* q = ainextoutfieldplayer(p))
        setplayerstate(q, 517, 0, 1);
}

void stepbeside(PlayerContext* p)
{
    const MatchState& m = matchstate;
    if (!m.passtarget)
        return;
    // The high half of the offset is 64 for a valid set-piece kick. From a spot at x 0, z 2000, a
    // player at positive x goes to x -32, z 1936: 64 toward halfway and 32 across to the other
    // side.
    const int32_t w = int32_t(aisetpieceoffset(m.setpiecekick) >> 16);
    PitchVector target = aiball.restartspot;
    target.z += target.z > 0 ? -w : target.z < 0 ? w : 0;
    target.x += p->mover.x > 0 ? -(w / 2) : w / 2;
    settarget(&p->mover, &target);
    // State argument 7 starts with a fresh clock, and automatic facing is off while he steps.
    p->statetime = 0;
    p->statearg = 7;
    p->flags &= ~PFLAG_AUTOFACE;
}

// When the player steering the receiver asks for it, the man on the ball is entered as the
// controlled runner, with no run order yet.
void setrestartrunner(PlayerContext* p)
{
    MatchState& m = matchstate;
    if (m.aimmode != 2 || p != m.aimreceiver || !p->control || !(p->control->options & OPT_RUNNERS) || !p->team)
        return;
    if (PlayerContext* h = holder()) {
        p->team->controlledrunner = h;
        p->team->runorder = 0;
    }
}

// For the aimed receiver these codes move control to another player; for others they are a restart
// kick and go through the checks in aikickrestart.
void restarthandon(PlayerContext* p, int32_t code)
{
    const MatchState& m = matchstate;
    if (m.aimmode == 2 && p == m.aimreceiver)
        chooseplayertocontrol(p);
    else
        aikickrestart(p, code);
}

void gaugestrike(PlayerContext* p)
{
    MatchState& m = matchstate;
    // Needs the holder, a live pass target and aim mode 1. The pass target is cleared at the end,
    // so a second press does not prepare the strike again.
    if (holder() != p || !m.passtarget || m.aimmode != 1)
        return;
    TargetVector target{};
    int32_t lift = 0, curl = 0;
    aisolveaimkick(&target, &lift, &curl);
    int32_t touch = 3, style = 1;
    if (m.restartkind == RESTART_THROWIN) {
        // A throw-in leaves from the hands, hence the extra 114 of lift and its own touch and
        // style. Other restarts use a ground kick when the solved lift is 0.
        lift += 114;
        touch = 9;
        style = 11;
    } else if (lift == 0) {
        touch = 2;
        style = 0;
    }
    if (curl == 0)
        curl = 1;
    aipreparestrike(&p->strike, &target, nullptr, lift, -1, curl, touch, style, 0);
    m.passtarget = 0;
}

void startgauge(PlayerContext* p, const GestureInfo* info)
{
    const MatchState& m = matchstate;
    if (holder() != p || !m.passtarget || m.aimmode != 1 || aisetpieceaim.aimgauge || !info)
        return;
    // The address of the gesture's duration is kept, not its value, so the gauge follows the hold
    // as it grows. The GestureInfo must therefore outlive the gauge.
    aisetpieceaim.aimgauge = &info->duration;
}

void cycleaim(PlayerContext* p)
{
    const MatchState& m = matchstate;
    // The aim mode may be changed by a player in one of the five taker states or by the aimed
    // receiver. Once the gauge runs in mode 1 the choice is fixed.
    const bool taker = p->state == 514 || p->state == 515 || p->state == 516 || p->state == 521 || p->state == 524;
    if (!taker && !(m.aimmode == 2 && p == m.aimreceiver))
        return;
    if (m.aimmode == 1 && aisetpieceaim.aimgauge)
        return;
    aicycleaimmode(holder());
}

void crosskick(PlayerContext* p, const GestureInfo* info, int32_t cross, int32_t plain)
{
    if (aiincrossingposition(p)) {
        // The power has to be stored before the kick starts, because aistartkick may prepare the
        // strike at once. Without a gesture the hold time is 0, which gives the base power.
        p->actwork[0] = aicrosspower(info ? info->duration : 0);
        aistartkick(p, cross);
    } else {
        aistartkick(p, plain);
    }
}

// Maps a code to its action. aiplayerevent has already checked the range and the lock, but most
// rules about the state of play sit in the helpers, so a new case must bring its own.
void react(PlayerContext* p, const GestureInfo* info, int32_t code)
{
    MatchState& m = matchstate;
    // A missing gesture counts as a hold of 0 ticks, so codes 50 and 51 treat it as a short press.
    const int32_t duration = info ? info->duration : 0;
    switch (code) {
    case 1: crosskick(p, info, 19, 4); break;
    case 2: aistartkick(p, 5); break;
    case 3: aistartkick(p, 6); break;
    case 4:
        if (interruptible(p)) {
            if (p->team) {
                // Sprinting cancels a waiting kick, which would otherwise stay queued for the
                // team.
                p->team->queuedkicktime = 0;
                p->team->queuedkicker = nullptr;
            }
            trysprint(p);
        }
        break;
    case 5: aistartkick(p, 2); break;
    case 6: stopandkick(p); break;
    case 7:
        if (reactinplay() && interruptible(p))
            setplayerstate(p, 909, 0, 1);
        break;
    case 8: crosskick(p, info, 20, 7); break;
    case 9: aistartkick(p, 8); break;
    case 10: aistartkick(p, 1); break;
    case 11: aisendtoball(p, 12, code); break;
    case 12: changekeeper(p, code, aisendtoball, 13); break;
    case 13: aisendtoball(p, 14, code); break;
    case 14:
        // 907 and 899 are the states entered on the way to the ball, so this calls the run off;
        // other states are left alone.
        if (p->state == 907 || p->state == 899)
            setdefaultstate(p);
        break;
    case 15: aichangeplayer(p); break;
    case 16: queuedkicker16(p, info); break;
    case 17: aisendtoballkick(p, 10, code); break;
    case 18: changekeeper(p, code, aisendtoballkick, 9); break;
    case 19:
        // In the attacking third, a launch count divisible by 4 sends the man with kind 17 to the
        // landing point. Otherwise he goes to the low cross point with kind 11. The choice follows
        // the count, not a random draw.
        if (!inattackingthird(p) || (aiball.launchcount & 3) != 0)
            aisendtoballkick(p, 11, code);
        else
            aisendtoball(p, 17, code);
        break;
    case 20: aistartcontrolmove(p, 1, 2); break;
    case 21: aistartcontrolmove(p, 0, 1); break;
    case 22: aistartcontrolmove(p, 2, 3); break;
    case 23: {
        PlayerContext* h = holder();
        // No such move while a keeper has the ball in his hands, if the player is that keeper, the
        // aim taker or the aim receiver.
        if (holdsinhands(h) && (p == h || p == m.aimtaker || p == m.aimreceiver))
            break;
        const bool injured = p->matchrec && (p->matchrec->recflags & 1);
        if (reactinplay() && interruptible(p) && !injured)
            aistartcontrolmove(p, 2, 3);
        break;
    }
    case 24: aiqueuekick(p, aiincrossingposition(p) ? 19 : 4, code); break;
    case 25: aiqueuekick(p, 5, code); break;
    case 26: aiqueuekick(p, 6, code); break;
    case 27: aiqueuekick(p, 2, code); break;
    case 28: aiqueuekick(p, aiincrossingposition(p) ? 20 : 7, code); break;
    case 29: aiqueuekick(p, 8, code); break;
    case 30: aiqueuekick(p, 1, code); break;
    case 31: case 32: case 33: case 34: shout(p, code - 31); break;
    case 35: case 36: case 37: case 38: case 39: case 40: case 41:
        if (reactinplay() && p->team)
            p->team->runorder = RUNORDERS[code - 35];
        break;
    case 42:
        if (mayrunner(p)) {
            // The passer names himself as the runner and then plays kick 5, so his run is set up
            // before the ball leaves.
            p->team->controlledrunner = p;
            p->team->runorder = 0;
            aistartkick(p, 5);
        }
        break;
    case 43: pickrunner(p); break;
    case 44: releaserunner(p); break;
    case 45: case 58: case 63: movestate(p, 127); break;
    case 46: movestate(p, held(p) & HELD_ALT ? 121 : 120); break;
    case 47: movestate(p, held(p) & HELD_ALT ? 115 : 114); break;
    case 48: movestate(p, 114); break;
    case 49: movestate(p, 115); break;
    case 50:
        // A hold of 30 ticks or more does nothing here.
        if (duration < 30)
            movestate(p, 114);
        break;
    case 51:
        if (duration < 30)
            movestate(p, 115);
        break;
    case 52: movestate(p, held(p) & HELD_ALT ? 123 : 122); break;
    case 53: movestate(p, 122); break;
    case 54: movestate(p, 123); break;
    case 55: movestate(p, 124); break;
    case 56: movestate(p, 125); break;
    case 57: movestate(p, held(p) & HELD_ALT ? 125 : 124); break;
    case 59: movestate(p, aiturnawaykind(p, (held(p) & HELD_TURN) ? 1 : 0)); break;
    case 60: case 61: case 62: movestate(p, 128); break;
    case 64: setplayerstate(p, 130, 0, 1); break;
    case 65: strike(p, 384, p->mover.facing & 1023, 64, 14); break;
    case 66: strike(p, 400, p->mover.facing, 192, 3); break;
    case 67: movestate(p, 108); break;
    case 68: strike(p, 580, p->mover.facing, 144, 15); break;
    case 69: teamstyle(p); break;
    case 70: case 71: case 72: case 73: teammove(p, code); break;
    case 74: case 75: case 76: case 77: case 78: case 79: case 80: m.setpiecekick = SETPIECECHOICES[code - 74]; break;
    case 81: cycleaim(p); break;
    case 82:
        if (m.aimmode == 2 && p == m.aimreceiver)
            aichangeplayer(p);
        break;
    case 83: case 84: case 85: case 86: aikickrestart(p, code); break;
    // The runner is entered first because that step reads the player's control and the aim
    // receiver, which handing on may change.
    case 87: setrestartrunner(p); restarthandon(p, 89); break;
    case 88: setrestartrunner(p); restarthandon(p, 90); break;
    case 89: case 90: restarthandon(p, code); break;
    case 91: gaugestrike(p); break;
    case 92: startgauge(p, info); break;
    case 93: m.setpiecekick = 0; m.passtarget = 0; break;
    case 95: m.setpiecekick = 4; m.passtarget = 0; break;
    case 96: nextpenaltytaker(p); break;
    case 97: stepbeside(p); break;
    default: break;
    }
}

} // namespace

// Codes outside the table count as not locked, so callers must check the range themselves, as
// aiplayerevent does.
int aireactionlocked(int32_t code)
{
    return code > 0 && code < REACTION_CODES ? LOCKS[size_t(code)] : 0;
}

uint32_t aisetpieceoffset(int32_t setpiecekick)
{
    return setpiecekick >= 0 && setpiecekick < SETPIECEKICKS ? SETPIECEOFFSET : 0;
}

int32_t aicrosspower(int32_t duration)
{
    // Past 42 ticks the quotient is at its cap: clamping first keeps the
    // 16.16 shift in range for any hold time.
    const int32_t d = std::clamp(duration, 0, 70);
    // Runs from 0.9 to about 1.5 in 16.16. A hold of 35 ticks is half of 70, so it gives 58982 +
    // 32768 = 91750, about 1.4.
    return CROSSPOWER_BASE + std::clamp(fxdiv(d << 16, 70 << 16), 0, CROSSPOWER_SPAN);
}

// The way in for controller events: finds the controlled player, drops codes outside the table and
// locked ones, and hands the rest to react. A controller without a player is ignored.
void aiplayerevent(ControllerRecord* controller, int32_t code, const GestureInfo* info)
{
    PlayerContext* p = controller ? controller->player : nullptr;
    if (!p || code <= 0 || code >= REACTION_CODES)
        return;
    if (aireactionlocked(code) && actionlocked(p))
        return;
    react(p, info, code);
}

void aistartkick(PlayerContext* footballer, int32_t kind)
{
    PlayerContext* p = footballer;
    if (!reactinplay() || !interruptible(p))
        return;
    // With the ball at his feet he strikes at once, prepared for the ball's present height. If
    // somebody else holds it the request is dropped.
    if (PlayerContext* h = holder()) {
        if (h != p)
            return;
        aisetballholder(p, 0);
        TargetVector work{};
        aikickbykind(p, &work, kind, aiball.position.y);
        setplayerstate(p, 896, 0, 0);
        return;
    }
    // With a loose ball farther than 160 away he goes after it in state 907 and carries the kick
    // kind along. Nearer than that, nothing starts here.
    if (p->mover.toball.distance > CONTACT_REACH) {
        p->kickkind = int16_t(kind);
        setplayerstate(p, 907, 0, 0);
    }
}

// Sends the nearest suitable team-mate, who may be the player himself, to where the ball will
// land. The kind is stored before state 899 is entered.
void aisendtoball(PlayerContext* footballer, int32_t kind, int32_t code)
{
    PlayerContext* q = sendnearest(footballer, &aiball.landingpoint, code);
    if (!q)
        return;
    q->kickkind = int16_t(kind);
    setplayerstate(q, 899, 0, 1);
}

void aisendtoballkick(PlayerContext* footballer, int32_t kind, int32_t code)
{
    // Uses the low cross point rather than the landing point, and prepares the kick for a fixed
    // height of 85 instead of the ball's present one.
    PlayerContext* q = sendnearest(footballer, &aiball.lowcrosspoint, code);
    if (!q)
        return;
    q->kickkind = int16_t(kind);
    aikickbykind(q, nullptr, kind, 85);
    setplayerstate(q, 907, 0, 1);
}

void aiqueuekick(PlayerContext* footballer, int32_t kind, int32_t code)
{
    const ControllerRecord* k = footballer->control;
    // Read before sendnearest, which may pass control to another man. Situation 7 queues a short
    // kick and leaves the player's state as it is.
    const bool neargoal = k && aicontrolsituation(&k->recognizer) == 7;
    PlayerContext* q = sendnearest(footballer, &aiball.landingpoint, code);
    if (!q)
        return;
    MatchTeamBlock* t = q->team;
    // Outside situation 7, a repeated press for the same man neither restarts his 100 ticks nor
    // enters state 911 again.
    if (!neargoal && t->queuedkicker == q)
        return;
    t->queuedkicker = q;
    t->queuedkickkind = kind;
    // An existing claim on the ball is kept, even if it belongs to another player.
    if (!matchstate.ballclaimant)
        matchstate.ballclaimant = q;
    if (neargoal) {
        t->queuedkicktime = 60;
    } else {
        t->queuedkicktime = 100;
        setplayerstate(q, 911, 0, 1);
    }
}

void aichangeplayer(PlayerContext* footballer)
{
    // The holder keeps control, and so does the aimed receiver during a stoppage.
    if (holder() == footballer || (!reactinplay() && footballer == matchstate.aimreceiver))
        return;
    chooseplayertocontrol(footballer);
}

int aiincrossingposition(PlayerContext* footballer)
{
    const PlayerContext* p = footballer;
    const PitchGeometry& g = matchstate.pitch;
    if (!reactinplay() || !p->team)
        return 0;
    const int32_t line = g.halflength - g.penaltyareadepth;
    // Leaves a wide strip near either goal line: more than the area's half width less 288 from the
    // middle, and starting 480 before the front line of the area. The half test below then keeps
    // the opponents' end.
    if (absval(p->mover.x) <= g.penaltyareahalfwidth - 288 || absval(p->mover.z) <= line - 480)
        return 0;
    const bool opponentshalf = p->team->side == 0 ? p->mover.z > 0 : p->mover.z < 0;
    // A run under control rules crossing out for the whole team.
    if (!opponentshalf || p->team->controlledrunner)
        return 0;
    // A player without a controller may always cross from here; a controlled one needs the option
    // bit.
    return !p->control || (p->control->options & OPT_CROSSING) ? 1 : 0;
}

void aikickrestart(PlayerContext* footballer, int32_t code)
{
    MatchState& m = matchstate;
    PlayerContext* p = footballer;
    PlayerContext* h = holder();
    // In aim mode 2 the receiver gives the order, in other modes the man on the ball.
    if (m.aimmode == 2 ? p != m.aimreceiver : p != h)
        return;
    if (!h)
        return;
    TargetVector target{};
    if (m.aimmode == 2) {
        if (code == 89 || code == 90)
            return;
        // The receiver hands control back to the taker, becomes the team's receiver and goes into
        // state 908. The strike below is still prepared for the taker.
        passcontrol(p, h);
        aipasstarget(h, code == 83 || code == 85 ? 1 : 0, &target, 0, p);
        if (p->team)
            p->team->receiver = p;
        setplayerstate(p, 908, 0, 0);
    } else {
        calcdistance(&aiball.position, &m.aimcursor, &target);
    }
    const bool throwin = m.restartkind == RESTART_THROWIN;
    // Throw-ins reach 160 to 1600, kicks 64 to 2880. The vector is then rebuilt at the clamped
    // length along the same heading, so a cursor aimed too far shortens the kick without turning
    // it.
    const int32_t d = throwin ? std::clamp(target.distance, 160, 1600) : std::clamp(target.distance, 64, 2880);
    calcpolar(d, calcheading(target.dx, target.dz), &target);

    int32_t lift = 0, touch = 0, style = 0;
    const bool far = code == 83 || code == 84, near = code == 85 || code == 86;
    if (throwin) {
        // At distance 800 the far codes give 114 + 100 = 214, the near codes 114 + 25 = 139, and
        // the others 114.
        lift = 114 + (far ? d / 8 : near ? d / 32 : 0);
        touch = 9;
        style = 11;
    } else if (far) {
        // A sixth of the distance against a twelfth for the near codes: at 1200 the lift is 200 or
        // 100.
        lift = d / 6, touch = 1, style = 1;
    } else if (near) {
        lift = d / 12, touch = 3, style = 2;
    } else {
        lift = 0, touch = 2, style = 0;
    }
    // A curve of 171 becomes a curl of 8000. Multiplying first keeps the small values: a curve of
    // 10 gives 467, while dividing first would give 0.
    const int32_t curl = throwin ? 0 : aisetpieceaim.aimcurve * 8000 / 171;
    aipreparestrike(&h->strike, &target, nullptr, lift, -1, curl, touch, style, 0);
    // Ends the aiming: gaugestrike, startgauge and stepbeside all refuse once the pass target is
    // 0.
    m.passtarget = 0;
}
