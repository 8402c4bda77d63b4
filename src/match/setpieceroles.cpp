// Set-piece roles: the takers, the wall, the booking and substitution roles,
// the line-up and the sent-off player's walk; the animation sequences they
// play.
#include "match/setpieceroles.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include "match/animation.h"
#include "match/ball.h"
#include "match/controllers.h"
#include "match/engine.h"
#include "match/eventbus.h"
#include "match/formation.h"
#include "match/keeper.h"
#include "match/kicks.h"
#include "match/matchservices.h"
#include "match/matchstate.h"
#include "match/matchstats.h"
#include "match/mover.h"
#include "match/onball.h"
#include "match/playerctx.h"
#include "match/referee.h"
#include "match/restarts.h"
#include "match/rules.h"
#include "match/setpieceaim.h"
#include "match/setpieceanims.h"
#include "match/strike.h"
#include "match/substitutions.h"
#include "match/teamblock.h"
#include "match/teamsearch.h"
#include "match/matchsnapshot.h"
#include "match/scenes.h"

namespace {

// Drives players through dead-ball roles, one handler call per player and update. A handler acts
// on the stage in p->statearg, and moving on also stamps a stage clock that later waits are
// measured against. Throw-in, corner and free-kick takers read their stages through a step list
// picked by style, while the others use the stage number directly. A human's kick goes through the
// aiming module and a computer's target is computed here; the strike is prepared before the player
// enters the kick state. Styles, time limits and animation lists are shared in one structure,
// which must be cleared before a match.
constexpr int32_t STATE_KICK = 896;
constexpr int32_t STATE_RECEIVEPASS = 908;
constexpr int32_t STATE_WALKOFF = 386;
constexpr int32_t ANIM_TAP = 438;
const int32_t WALL_STANCE_ANIM[1] = {ANIM_WALLSTANCE};
const int32_t BOOKED_ANIM[1] = {ANIM_BOOKED};

constexpr uint32_t HUMANWAIT = 30 * 60;        // ticks a human may keep a set piece waiting
constexpr int32_t KICKTIME_AHEAD = 90;
constexpr int32_t OFFSIDEPAUSE = 300;
constexpr int32_t CAMERAWAIT = 60;
constexpr int32_t LOOKMODE = 0x2 | 0x80;       // look mode, speed capped at 4.0
constexpr int32_t BOOKINGMOVE = 0x4 | 0x10 | 0x20;
constexpr int32_t SPEED_WALKIN = 0x14000;      // 1.25
constexpr int32_t SPEED_BACK = 0x19999;        // 1.6
constexpr int32_t SPEED_KEEPER = 0x28000;      // 2.5
constexpr int32_t SPEED_BOOKED = 0x50000;      // 5.0
constexpr int32_t SPEED_OFF = 0xA0000;         // 10.0
constexpr int32_t ERRORFACTOR_FREEKICK = 0x4CCC;   // 0.3
// A wait on a motion or a turn that the data never ends (an animation
// without events, a facing that never settles) ends after this long: a set
// piece must not hold the match.
constexpr int32_t STEPLIMIT = 600;

// The throw-in and corner styles are drawn from this table; a repeat of the
// previous style takes the entry at the previous style's index instead.
constexpr int32_t STYLEDRAW[4] = {1, 2, 0, 2};
// The corner quadrant: kick heading, run-up heading, and styles 2 and 3 mapped.
constexpr int32_t CORNERKICK[4] = {-256, 256, 256, -256};
// Each entry lies half a turn from the kick heading of the same quadrant, so the run-up starts
// behind the ball along the goal line. The quadrant numbers come from choosekickstyle.
constexpr int32_t CORNERRUNUP[4] = {256, -256, -256, 256};
constexpr int32_t CORNERSTYLE23[4] = {3, 2, 3, 2};

// Step lists of the scripted takers; 0x80 lets the next step run in the
// same update.
constexpr uint8_t RUNON = 0x80;
// The position in a list is p->statearg and the byte is the case in aithrowintaker. The throw
// lists agree in their first five entries, so the style chosen in the first step can swap the list
// without losing the place.
constexpr uint8_t THROW01[] = {0, 1, 12, 2, 3, 4, 6, 7, 9, 10, 11};
// Code 6 carries the run-on bit so that the timed cut of code 5 is set in the very update in which
// he has finished turning.
constexpr uint8_t THROW23[] = {0, 1, 12, 2, 3, 4, 6 | RUNON, 5, 7, 9, 10, 11};
constexpr uint8_t THROW4[] = {0, 1, 12, 2, 3, 7, 9, 10, 11};
// These bytes are cases of aicornertaker, whose numbers mean other things than the throw-in's. The
// kick lists share 0, 1 and 3 at the front. Code 13 differs from code 4 in how close he must be
// before the ball is placed.
constexpr uint8_t KICK0[] = {0, 1, 3, 13, 6, 7, 8, 2, 10, 12, 14, 15, 16};
constexpr uint8_t KICK1[] = {0, 1, 3, 4, 6, 7, 8, 2, 10, 12, 14, 15, 16};
constexpr uint8_t KICK23[] = {0, 1, 3, 4, 6, 7, 8, 9, 2, 10, 12, 14, 15, 16};

struct StepList {
    const uint8_t* steps;
    int32_t count;
};
// Takes the length from the array type, so a step added to a list needs no count changed by hand.
template <size_t N>
constexpr StepList listof(const uint8_t (&a)[N])
{
    return {a, static_cast<int32_t>(N)};
}
constexpr StepList THROWSTEPS[5] = {listof(THROW01), listof(THROW01), listof(THROW23), listof(THROW23),
                                    listof(THROW4)};
constexpr StepList KICKSTEPS[4] = {listof(KICK0), listof(KICK1), listof(KICK23), listof(KICK23)};

// Zero is a valid style, so zeroing this structure is not enough: aiclearsetpieces also sets the
// two previous styles to -1.
struct SetPieces {
    int32_t style;          // the set-piece style 0..4
    // At a corner the quadrant sits in bits 8 and up, and quadrant() shifts it back down. Writing
    // a plain 0, 1 or 2 here drops the quadrant.
    int32_t step;           // the step flag: 1 in place, 2 taken; a corner keeps its quadrant beside it
    uint32_t humanlimit;
    uint32_t kicktime;
    int32_t prevthrow;      // -1: none yet this match
    int32_t prevcorner;
    PitchVector focus;      // the camera point on a taker
    // Pointers are kept here, not entries, so a list handed to aistartanimsequence must live as
    // long as its sequence. Lists built on the stack go through startown, which copies them into
    // the storage below.
    std::array<const uint32_t*, 22> lists;
    // Lists built per player: a wall fidget, a run-up, a preparation.
    uint32_t own[22][4];
};
SetPieces sp;
MATCH_SNAPSHOT_STATE(sp);

// --- small helpers ---------------------------------------------------------

int rolesslotof(const PlayerContext* p)
{
    // The slot is the player's index in the match's array of 22; a pointer outside it gives -1,
    // which callers must test before indexing.
    const ptrdiff_t i = p - matchstate.players;
    return i >= 0 && i < 22 ? static_cast<int>(i) : -1;
}

uint32_t now()
{
    return matchstate.matchticks;
}

bool practice()
{
    return matchstate.gametype == GAMETYPE_PRACTICE;
}

bool teamhumans(const PlayerContext* p)
{
    return p->team && p->team->humans > 0;
}

bool held()
{
    return (matchstate.flags & MATCHFLAG_HOLDPLAY) != 0;
}

int32_t roleswrap512(int32_t h)
{
    h &= 1023;
    return h > 512 ? h - 1024 : h;
}

PitchVector here(const PlayerContext* p)
{
    return {p->mover.x, 0, p->mover.z};
}

void walkto(PlayerContext* p, const PitchVector& at)
{
    const PitchVector t = {at.x, 0, at.z};
    settarget(&p->mover, &t);
}

bool within(const PlayerContext* p, int32_t d)
{
    // The distance is to the mover's current target, so walkto has to come before this test means
    // anything.
    return p->mover.totarget.distance <= d;
}

bool facing(const PlayerContext* p)
{
    // Up to 8 of 1024 units off counts as facing. The wrap matters near the half turn: 510 and
    // -510 differ by 1020, which folds to -4 and passes.
    return facingsettled(&p->mover) || std::abs(roleswrap512(p->mover.facing - p->mover.lookheading)) <= 8;
}

void lookat(PlayerContext* p, const PitchVector& at)
{
    // A point equal to his own position has no direction, so the old look heading stays.
    if (at.x != p->mover.x || at.z != p->mover.z)
        p->mover.lookheading = roleswrap512(calcheading(at.x - p->mover.x, at.z - p->mover.z));
}

// The step clock: ticks since the handler last moved on.
void nextstage(PlayerContext* p)
{
    // The stamp makes stageticks start again from 0. Changing p->statearg without it would measure
    // the next wait from an earlier stage.
    p->statearg++;
    p->actwork[2] = p->statetime;
}

int32_t stageticks(const PlayerContext* p)
{
    // The first stage runs from the entry; the word holds the last state's clock till then.
    return p->statearg == 0 ? p->statetime : p->statetime - p->actwork[2];
}

void camera(PlayerContext* p)
{
    // The match state holds a pointer to the point, so it is stored in sp; a local would be gone
    // when the camera reads it.
    sp.focus = here(p);
    matchstate.camerafocus = &sp.focus;
}

void fastmodeifasked()
{
    if (matchstate.flags & MATCHFLAG_SKIP)
        aisetfastmode(2);
}

// The restart the taker was given is over, or a substitution walks: he
// leaves his role.
bool restartgone(PlayerContext* p)
{
    const MatchState& m = matchstate;
    // He stays while play is live or the restart in force is still the pending one. On true his
    // state has already been changed, so the caller must return at once and not go on with its
    // step.
    if ((m.restartkind == RESTART_INPLAY || m.restartkind == m.restartpending) && !(m.flags & MATCHFLAG_SUBWALKING))
        return false;
    // The aim is stopped just for the player it belongs to, so a former taker leaving his role
    // cannot end a new taker's aim.
    if (m.aimtaker == p)
        aistopaim();
    setdefaultstate(p);
    return true;
}

int32_t rootoffset(int32_t anim)
{
    int32_t d = 0, h = 0;
    // How far the animation carries the player by its end, limited to 0..240. The takers use it to
    // start that far off, so that the motion brings them to their spot.
    probeanim(anim, 0, ANIMTIME_LENGTH, 0, 0, &d, &h);
    return std::clamp(d, 0, 240);
}

bool animeventreached(const PlayerContext* p, int32_t anim)
{
    // A replaced animation counts as reached, as does one that has run past the step limit;
    // otherwise a wait on it could hold the set piece for good.
    if (p->motion.animid != anim || stageticks(p) > STEPLIMIT)
        return true;
    return getanimtime(&p->motion) >= getfirstevent(&p->motion);
}

bool animended(const PlayerContext* p, int32_t anim)
{
    // An animation without a length never passes the last test, so such a wait ends by the step
    // limit or when another animation takes over.
    return p->motion.animid != anim || stageticks(p) > STEPLIMIT ||
           (animlength(anim) > 0 && getanimtime(&p->motion) >= animlength(anim));
}

void play(PlayerContext* p, int32_t anim, AnimBranch branch)
{
    // The flag makes an animation that is already on the channel start over.
    if (p->motion.animid == anim)
        p->motion.chanflags |= CHAN_RESTART;
    playanimation(&p->motion, p->mover.facing, anim, branch);
}

int32_t drawstyle(int32_t previous)
{
    // Style 2 fills two of the four entries and so comes up half the time; 3 and 4 are not drawn
    // here. A repeat is always replaced by another style: after 0 comes 1, after 1 comes 2, after
    // 2 comes 0.
    int32_t s = STYLEDRAW[airandom() & 3];
    if (s == previous && previous >= 0 && previous < 4)
        s = STYLEDRAW[previous];
    return s;
}

PlayerContext* nearestmate(PlayerContext* p, const PitchVector* at)
{
    if (!p->team)
        return nullptr;
    // The player is marked as excluded for the search so that he does not find himself, and his
    // earlier mark is put back afterwards. Without that, a player who was already excluded would
    // come out of the call included.
    const uint32_t kept = p->flags & PFLAG_EXCLUDED;
    p->flags |= PFLAG_EXCLUDED;
    PlayerContext* mate = aifindnearest(at, nullptr, p->team, SEARCH_NOKEY);
    p->flags = (p->flags & ~PFLAG_EXCLUDED) | kept;
    return mate == p ? nullptr : mate;
}

// The vector from the ball to a point, its distance clamped.
TargetVector kickvector(const PitchVector& to, int32_t lo, int32_t hi)
{
    TargetVector v{};
    calcdistance(&aiball.position, &to, &v);
    // The second call rebuilds the vector at the clamped distance on the same heading: with limits
    // 64..2880 a point 4000 away is aimed at 2880. The first call is needed for the distance.
    calcpolar(std::clamp(v.distance, lo, hi), calcheading(to.x - aiball.position.x, to.z - aiball.position.z), &v);
    return v;
}

// The human's time is up: the set piece is kicked as it is aimed.
bool humanforced(const PlayerContext* p)
{
    // Practice has no time limit, so there the human may wait as long as he likes.
    return teamhumans(p) && now() >= sp.humanlimit && !practice();
}

void startwaiting()
{
    MatchState& m = matchstate;
    // A set passtarget means the kick is still awaited: humankick and throwball hold while it
    // stands, and a forced kick clears it. The limit is counted from this moment.
    m.passtarget = 1;
    sp.humanlimit = now() + HUMANWAIT;
}

// A forced kick of a human's set piece by aim mode; the lift it was given.
int32_t forcedkick(PlayerContext* p, TargetVector* v, int32_t lo, int32_t hi, int throwin)
{
    MatchState& m = matchstate;
    // The pass mode aims at the receiver where he stands now, returns control to the taker and
    // sets the mate to receive. The free cursor is a plain point. Other modes use the direct aim.
    if (m.aimmode == 2 && m.aimreceiver) {
        PlayerContext* mate = m.aimreceiver;
        if (mate->control)
            passcontrol(mate, p);
        const PitchVector at = here(mate);
        *v = kickvector(at, lo, hi);
        if (mate->team)
            mate->team->receiver = mate;
        setplayerstate(mate, STATE_RECEIVEPASS, 0, 0);
        // A throw starts from a base lift of 114 and rises more slowly with distance than a kick:
        // at 800 units a throw gets 214 and a kick 133.
        return throwin ? 114 + v->distance / 8 : v->distance / 6;
    }
    if (m.aimmode == 3) {
        *v = kickvector(m.aimcursor, lo, hi);
        return throwin ? 114 + v->distance / 8 : v->distance / 6;
    }
    // The direct aim is kicked at half power here, whatever the gauge had charged; heading, loft
    // and curve stay as the human left them.
    aisetpieceaim.aimpower = FX_ONE / 2;
    int32_t apex = 0, spin = 0;
    aisolveaimkick(v, &apex, &spin);
    return 114 + apex;
}

// A human's kick at a corner, free kick or goal kick: the aim runs while
// he waits, and once his time is up the kick is made as it is aimed. True
// once the strike is prepared (by his own kick or forced).
bool humankick(PlayerContext* p)
{
    MatchState& m = matchstate;
    aiclearfastmode(3);
    // The aim is updated before the time limit is tested, so a forced kick uses this update's
    // input. If passtarget has already been cleared, the strike was prepared elsewhere and nothing
    // is prepared again.
    if (m.aimmode == 1)
        aiaimcontrols(p);
    else
        aiaimcurveinput(p);
    if (m.passtarget) {
        if (!humanforced(p))
            return false;
        TargetVector v{};
        const int32_t lift = forcedkick(p, &v, 64, 2880, 0);
        aipreparestrike(&p->strike, &v, nullptr, lift, -1, 0, 1, 1, 0);
        m.passtarget = 0;
    }
    return true;
}

// --- animation sequences ------------------------------------------------------

int32_t seqbranch(int32_t current, int32_t next, AnimBranchSlot* slot);

uint32_t& seqpos(PlayerContext* p)
{
    // One word of the player's action memory packs the entry index, the entry count and the
    // running and last flags, so a sequence's place travels with the player while its list stays
    // in sp.
    return reinterpret_cast<uint32_t&>(p->actwork[ACTWORK_SEQPOS]);
}

uint32_t& seqcounter(PlayerContext* p)
{
    // The low 16 bits are compared with a timed entry's length, and the high 16 bits count the
    // finished plays of an untimed one.
    return reinterpret_cast<uint32_t&>(p->actwork[ACTWORK_TICKS]);
}

uint32_t seqcount(uint32_t e)
{
    // The same field means plays for a plain entry and ticks for a timed one.
    return e >> SEQENTRY_COUNTSHIFT;
}

// Moves the sequence on after its current entry ended: the animation to
// play next (-1: the chain ends) and whether it is played with the callback.
int32_t seqadvance(PlayerContext* p, bool* callback)
{
    *callback = false;
    const int s = rolesslotof(p);
    uint32_t& pos = seqpos(p);
    uint32_t& counter = seqcounter(p);
    const uint32_t* list = s >= 0 ? sp.lists[size_t(s)] : nullptr;
    if (!list || !(pos & SEQPOS_RUNNING))
        return -1;
    const uint32_t n = (pos >> SEQPOS_COUNTSHIFT) & SEQPOS_COUNTMASK;
    uint32_t index = pos & SEQPOS_INDEX;
    if (index < n) {
        const uint32_t e = list[index];
        if (!(e & SEQENTRY_TIMED)) {
            // The play that just ended is counted in. With a count of 3 the first two endings
            // replay the entry and the third moves on.
            const uint32_t plays = (counter >> 16) + 1;
            if (plays < seqcount(e)) {
                counter = (plays << 16) | (counter & 0xFFFF);
                *callback = true;
                return static_cast<int32_t>(e & SEQENTRY_ANIM);
            }
        } else if ((counter & 0xFFFF) < seqcount(e)) {
            *callback = true;
            return static_cast<int32_t>(e & SEQENTRY_ANIM);
        }
    }
    // A list of skipped entries and loop-backs alone ends rather than spins.
    for (uint32_t guard = 0; guard <= 2 * n + 1; guard++) {
        index++;
        counter = 0;
        if (index >= n) {
            // The index is parked at the count and the running flag dropped, so
            // aianimsequencestate reports 1 and a restart finds nothing to play.
            pos = (pos & ~(SEQPOS_INDEX | SEQPOS_RUNNING)) | (n & SEQPOS_INDEX);
            return -1;
        }
        uint32_t e = list[index];
        // The loop starts again at entry 0. If that is a loop-back as well there is nothing to
        // play, and the sequence ends.
        if (e & SEQENTRY_LOOPBACK) {
            index = 0;
            e = list[0];
            if (e & SEQENTRY_LOOPBACK)
                break;
        }
        // An entry with a count of 0 is passed over without being played.
        if (seqcount(e) == 0)
            continue;
        if (e & SEQENTRY_LAST) {
            // The index moves past the marked entry and no callback is asked for, so the sequence
            // pauses here until aianimsequencerestart goes on from the next entry. If there is
            // none, it stops running at once.
            index++;
            pos = (pos & ~SEQPOS_INDEX) | index | SEQPOS_LAST;
            if (index >= n)
                pos &= ~SEQPOS_RUNNING;
            return static_cast<int32_t>(e & SEQENTRY_ANIM);
        }
        pos = (pos & ~SEQPOS_INDEX) | index;
        *callback = true;
        return static_cast<int32_t>(e & SEQENTRY_ANIM);
    }
    pos &= ~SEQPOS_RUNNING;
    return -1;
}

PlayerContext* rolesplayerofchannel(const MotionChannel* ch)
{
    // The branch callback is told about a motion channel and not a player, so the owner is found
    // by comparing addresses.
    for (PlayerContext& p : matchstate.players)
        if (&p.motion == ch)
            return &p;
    return nullptr;
}

int32_t seqbranch(int32_t current, int32_t next, AnimBranchSlot* slot)
{
    PlayerContext* p = rolesplayerofchannel(animbranchchannel());
    if (!p)
        return next;
    bool callback = false;
    // Called as an animation ends: a valid number takes the place of the follow-up the animation
    // had. When the chain is over the callback removes itself and lets that follow-up play.
    const int32_t a = seqadvance(p, &callback);
    if (a < 0) {
        slot->fn = nullptr;
        return next;
    }
    // The next entry can be the same animation again, which then has to be told to start over.
    if (a == current)
        p->motion.chanflags |= CHAN_RESTART;
    slot->fn = callback ? seqbranch : nullptr;
    return a;
}

void seqstop(PlayerContext* p)
{
    // The current animation plays on; the sequence just loses its say in what follows. The
    // callback is removed when it is this one, so another owner's branch survives.
    seqpos(p) &= ~(SEQPOS_RUNNING | SEQPOS_LAST);
    if (p->motion.branch == seqbranch)
        p->motion.branch = nullptr;
}

void startown(PlayerContext* p, const uint32_t* entries, int32_t count)
{
    const int s = rolesslotof(p);
    if (s < 0)
        return;
    // Each player has room for four entries, and longer lists are cut. The copy lets callers build
    // their entries in local variables. Starting another such list overwrites the player's last
    // one.
    count = std::min<int32_t>(count, 4);
    std::copy(entries, entries + count, sp.own[s]);
    aistartanimsequence(p, count, sp.own[s]);
}

// --- the kick-off ---------------------------------------------------------------

int32_t attackz(const PlayerContext* p)
{
    // Side 0 attacks towards positive z and side 1 towards negative z; a player without a team is
    // treated like side 0.
    return p->team && (p->team->side & 1) ? -1 : 1;
}

void kickoffpass(PlayerContext* p)
{
    MatchState& m = matchstate;
    aiservices->cmtsaykickoff();
    aiservices->cmtclearhistory();
    const PitchVector ball = *aiballposition();
    PlayerContext* mate = nearestmate(p, &ball);
    TargetVector v{};
    // With a mate the tap goes to where he stands, lifted by an eighth of the distance. Without
    // one a fixed 160 units is used, lifted by 20.
    if (mate) {
        const PitchVector at = here(mate);
        calcdistance(&ball, &at, &v);
    } else {
        calcpolar(160, attackz(p) > 0 ? 512 : 0, &v);   // back into his own half
    }
    if (p->team && p->team->onpitch > 1)
        m.selectedplayer = p;
    // The strike must be prepared before the state changes, because the kick state follows on from
    // here without another stage of this role.
    aipreparestrike(&p->strike, &v, nullptr, v.distance / 8, -1, 0, 2, 0, 0);
    setplayerstate(p, STATE_KICK, 0, 0);
}

} // namespace

// --- state --------------------------------------------------------------------------

void aiclearsetpieces()
{
    sp = SetPieces{};
    // -1 stands for no earlier style, so the first draw of a match cannot be taken for a repeat of
    // style 0.
    sp.prevthrow = sp.prevcorner = -1;
    aiclearaim();
}

int32_t aisetpiecestyle() { return sp.style; }
int32_t aisetpiecestep() { return sp.step; }
uint32_t aihumantimelimit() { return sp.humanlimit; }
uint32_t aisetpiecekicktime() { return sp.kicktime; }

// --- animation sequences ---------------------------------------------------------

void aistartanimsequence(PlayerContext* p, int32_t count, const uint32_t* list)
{
    const int s = rolesslotof(p);
    if (s < 0 || !list || count <= 0)
        return;
    sp.lists[size_t(s)] = list;
    const uint32_t n = static_cast<uint32_t>(count) & SEQPOS_COUNTMASK;
    seqpos(p) = (n << SEQPOS_COUNTSHIFT) | SEQPOS_RUNNING;
    seqcounter(p) = 0;
    // A first entry marked as last is played without the callback, with the index already at 1,
    // just as seqadvance leaves it for later entries. A list of that one entry counts as finished
    // from the start.
    if (list[0] & SEQENTRY_LAST) {
        seqpos(p) |= 1u | SEQPOS_LAST;
        if (n <= 1)
            seqpos(p) &= ~SEQPOS_RUNNING;
        play(p, static_cast<int32_t>(list[0] & SEQENTRY_ANIM), nullptr);
        return;
    }
    play(p, static_cast<int32_t>(list[0] & SEQENTRY_ANIM), seqbranch);
}

void aianimsequencenext(PlayerContext* p)
{
    bool callback = false;
    const int32_t a = seqadvance(p, &callback);
    // A negative number means the chain has ended, and the animation on the channel is left alone.
    if (a >= 0)
        play(p, a, callback ? seqbranch : nullptr);
}

int aianimsequencerestart(PlayerContext* p)
{
    const int s = rolesslotof(p);
    uint32_t& pos = seqpos(p);
    pos &= ~SEQPOS_LAST;
    // The entry at the index is played from scratch with its counts at zero. After a marked entry
    // the index already points at the following one, so this is how a paused sequence goes on. It
    // returns 0 when there is no list or no entry left.
    seqcounter(p) = 0;
    const uint32_t n = (pos >> SEQPOS_COUNTSHIFT) & SEQPOS_COUNTMASK;
    const uint32_t index = pos & SEQPOS_INDEX;
    if (s < 0 || !sp.lists[size_t(s)] || index >= n) {
        pos &= ~(SEQPOS_RUNNING | SEQPOS_LAST);
        return 0;
    }
    pos |= SEQPOS_RUNNING;
    play(p, static_cast<int32_t>(sp.lists[size_t(s)][index] & SEQENTRY_ANIM), seqbranch);
    return 1;
}

int aianimsequencestate(PlayerContext* p)
{
    const uint32_t pos = seqpos(p);
    // 1 means nothing is running, 2 that a marked entry has paused the sequence, and 0 that it
    // still advances by itself. The takers wait for 1.
    if (!(pos & SEQPOS_RUNNING))
        return 1;
    return (pos & SEQPOS_LAST) ? 2 : 0;
}

int32_t aipickanimation(const int32_t* table, int32_t index)
{
    int32_t id = table[index];
    // Follows at most three fallbacks, which also ends a ring of animations that point at each
    // other. A missing record or one that falls back to itself stops the search, and the standing
    // animation is used.
    for (int i = 0; i < 3 && !isanimavailable(id); i++) {
        const PlayerAnim* a = getanim(id);
        if (!a || a->fallback == id)
            break;
        id = a->fallback;
    }
    return isanimavailable(id) ? id : ANIM_STANDING;
}

PlayerContext* ainextoutfieldplayer(PlayerContext* player)
{
    MatchTeamBlock* b = player ? player->team : nullptr;
    if (!b || b->onpitch == 0)
        return nullptr;
    const uint32_t n = std::min<uint32_t>(b->onpitch, TEAMPLAYERS);
    uint32_t at = 0;
    while (at < n && b->players[at] != player)
        at++;
    // The search goes round the list once from the player after him and skips empty slots and
    // place 0. With 11 players and him at index 10 it starts at index 0. If nobody fits, the first
    // entry is returned, whoever that is.
    for (uint32_t i = 1; i <= n; i++) {
        PlayerContext* q = b->players[(at + i) % n];
        if (q && q != player && q->place != 0)
            return q;
    }
    return b->players[0];
}

// --- kick-off ----------------------------------------------------------------------

int aikickofftaker(PlayerContext* p)
{
    MatchState& m = matchstate;
    if (restartgone(p))
        return 0;
    if (m.restartkind != RESTART_KICKOFF) {
        setdefaultstate(p);
        return 0;
    }
    switch (p->statearg) {
    case 0: {
        p->actwork[3] = 0;
        // 0 means he plays the tap animation before the kick, 1 that he goes without it. The tap
        // needs its animation and then has an even chance.
        p->actbytes[0] = isanimavailable(ANIM_TAP) && (airandom() & 1) == 0 ? 0 : 1;
        aiclearfastmode(3);
        aisetballholder(p, 0);
        if (!p->control && teamhumans(p))
            takecontrol(p, nullptr);
        p->flags |= PFLAG_TURNLOCK;
        // He stands behind the ball; the tap starts a little to its side.
        PitchVector at = m.pitch.centrespot;
        // Behind means on his own side of the centre: side 0 stands at z -16 and side 1 at z 16,
        // measured from the spot.
        at.z -= 16 * attackz(p);
        if (p->actbytes[0] == 0)
            at.x += std::min(rootoffset(ANIM_TAP), 32);
        walkto(p, at);
        nextstage(p);
        return 0;
    }
    case 1:
        fastmodeifasked();
        if (within(p, 16)) {
            nextstage(p);
        } else if (stageticks(p) > STEPLIMIT && !held()) {
            // He cannot reach the ball (a keeper held in his area): the
            // kick-off is not kept waiting for a kick that cannot come.
            airefereecall(REFCALL_INPLAY, p->team ? p->team->teamindex : 0);
            setdefaultstate(p);
        }
        return 0;
    case 2:
        // The tap starts 15 ticks after he arrives, and p->actwork[3] makes sure it is started
        // once, although this stage runs again on each update while play is held.
        if (p->actbytes[0] == 0 && p->actwork[3] == 0) {
            if (stageticks(p) < 15)
                return 0;
            p->flags &= ~PFLAG_AUTOFACE;
            p->mover.lookheading = p->team && (p->team->side & 1) ? 256 : -255;
            const uint32_t tap = seqentry(ANIM_TAP, 1);
            startown(p, &tap, 1);
            p->actwork[3] = 1;
        }
        // Dropping the turn lock shows that he is ready; he still stays in this stage until the
        // hold on play is lifted.
        p->flags &= ~PFLAG_TURNLOCK;
        if (!held())
            nextstage(p);
        return 0;
    case 3:
        if (!p->control) {
            // The computer waits 60 ticks, or up to 120 while the ball is more than 114 away.
            if (stageticks(p) < 60 || (p->mover.toball.distance > 114 && stageticks(p) < 120))
                return 0;
        } else {
            // The mask covers bits 4 to 11, so the direction buttons in bits 0 to 3 do not kick
            // off. A human who presses nothing is made to kick at tick 1801, except in practice.
            const bool pressed = (p->control->newbuttons & 0xFF0u) != 0;
            if (!pressed && (practice() || stageticks(p) < 1801))
                return 0;
        }
        nextstage(p);
        [[fallthrough]];
    default:
        kickoffpass(p);
        return 0;
    }
}

int aikickoffpartner(PlayerContext* p)
{
    MatchState& m = matchstate;
    if (m.flags & MATCHFLAG_SUBWALKING) {
        setdefaultstate(p);
        return 0;
    }
    switch (p->statearg) {
    case 0: {
        PitchVector at = m.pitch.centrespot;
        // He takes the side of the spot he is already on, so he does not have to cross the taker.
        at.x += p->mover.x >= 0 ? 96 : -96;
        at.z -= 16 * attackz(p);
        walkto(p, at);
        nextstage(p);
        return 0;
    }
    case 1:
        // At his spot he is ready: the referee's restart does not wait on him.
        if (within(p, 16) || p->statetime > STEPLIMIT)
            p->flags &= ~PFLAG_TURNLOCK;
        // Play going live is his signal to act. Until then he just waits, and a restart that
        // changed to something else sends him back to his default state.
        if (m.restartkind == RESTART_INPLAY) {
            nextstage(p);
            return 0;
        }
        if (p->statetime > STEPLIMIT || (m.restartkind != RESTART_KICKOFF && m.restartkind != m.restartpending))
            setdefaultstate(p);
        return 0;
    default: {
        if (p->control) {
            setplayerstate(p, STATE_KICK, 0, 0);
            return 0;
        }
        // He meets the tap before he plays it on.
        const PitchVector* ball = aiballposition();
        if (p->mover.toball.distance > 40 && stageticks(p) < 90 && !aiball.holder) {
            walkto(p, *ball);
            return 0;
        }
        // Somebody else got to the ball first, so there is nothing left for him to play on.
        if (aiball.holder && aiball.holder != p) {
            setdefaultstate(p);
            return 0;
        }
        aisetballholder(p, 0);
        const int32_t w = m.pitch.halfwidth;
        // A random point in his own half, anywhere across the width and up to 639 units back. The
        // mate nearest to it gets the pass, which varies the opening without needing a free spot.
        const PitchVector point = {static_cast<int32_t>(airandom() % uint32_t(2 * w)) - w, 0,
                                   -attackz(p) * static_cast<int32_t>(airandom() % 640u)};
        PlayerContext* target = nearestmate(p, &point);
        if (!target) {
            setplayerstate(p, 0, 0, 0);
            return 0;
        }
        int sent = 0;
        // Up to two more mates within 720 units of the ball are sent off on runs, one in each
        // state. The target and the keeper are left out, so the pass still has its receiver.
        for (uint32_t i = 0; p->team && i < p->team->onpitch && sent < 2; i++) {
            PlayerContext* q = p->team->players[i];
            if (!q || q == p || q == target || iskeeper(q) || q->mover.toball.distance > 720)
                continue;
            q->countdown = 120;
            setplayerstate(q, sent == 0 ? 905 : 906, 0, 0);
            sent++;
        }
        const PitchVector at = here(target);
        TargetVector v{};
        calcdistance(aiballposition(), &at, &v);
        aipreparestrike(&p->strike, &v, nullptr, v.distance / 8, -1, 0, 2, 0, 0);
        setplayerstate(p, STATE_KICK, 0, 0);
        return 0;
    }
    }
}

// --- throw-in -----------------------------------------------------------------------

namespace {

void afterthrow(PlayerContext* p, const PitchVector& aim, bool computer)
{
    MatchState& m = matchstate;
    // The ball may be held by somebody other than the taker; the selection and the kick state go
    // to the holder, the last-thrower record to the taker.
    PlayerContext* holder = aiball.holder ? aiball.holder : p;
    aistopaim();
    airaiseevent(25);
    m.setpiececountdown = OFFSIDEPAUSE;
    sp.step = 2;
    m.selectedplayer = holder;
    aiservices->cmtnoteaction(holder, 9);
    aisetlastthrower(p);
    if (computer) {
        TargetVector v{};
        const PitchVector from = here(p);
        calcdistance(&from, &aim, &v);
        // Thrower and aim on the same point give no heading, so the old look stays. The computer's
        // throw then goes through aidistribute, while a human's strike has already been prepared
        // by now.
        if (v.distance != 0)
            p->mover.lookheading = roleswrap512(calcheading(aim.x - from.x, aim.z - from.z));
        aidistribute(p, 11);
        return;
    }
    aiball.carrier = holder;
    setplayerstate(holder, STATE_KICK, 0, 0);
}

// The throw itself; true once the taker has moved on.
void throwball(PlayerContext* p)
{
    MatchState& m = matchstate;
    if (held())
        return;
    // He is turned on the spot on each update, so he follows the cursor or the moving receiver
    // until the throw.
    if (m.aimmode == 2 || m.aimmode == 3) {
        const PitchVector point = m.aimmode == 2 && m.aimreceiver ? here(m.aimreceiver) : m.aimcursor;
        const PitchVector stand = here(p);
        placemover(&p->mover, &stand, &point);
        lookat(p, point);
    }
    PlayerContext* holder = aiball.holder ? aiball.holder : p;
    aisetballholder(holder, 1);
    if (holder == p)
        aiball.carrier = p;
    if (m.flags & MATCHFLAG_HANDICAPS) {
        aistartaim(p, p->mover.lookheading, 0);
        return;
    }
    // Just a team without humans throws by itself; a taker whose controller has gone to the
    // receiver must not be taken for the computer.
    if (!p->control && m.aimmode <= 1 && !teamhumans(p)) {
        PlayerContext* mate = nearestmate(p, aiballposition());
        // If the nearest mate is 1120 or more away the throw waits for him to come closer, for up
        // to 300 ticks.
        if (mate && p->team && p->team->matedist[p->index][mate->index] >= 1120 && stageticks(p) < 300)
            return;
        m.setpiecekick = 8;
        const PitchGeometry& g = m.pitch;
        const int32_t side = p->team ? p->team->side & 1 : 0;
        const int32_t z = p->mover.z;
        PitchVector aim{};
        // Deep in the attacking half the aim is the middle of the pitch, halfway from the thrower
        // to the goal line: z 1200 with a half length of 2000 gives 1600. Elsewhere it is level
        // with him, up to 719 units from the middle on his own side.
        if (side == 0 && z > 960) {
            aim = {0, 0, (z + g.halflength) / 2};
        } else if (side == 1 && z < -960) {
            aim = {0, 0, (z - g.halflength) / 2};
        } else {
            const int32_t r = static_cast<int32_t>(airandom() % 720u);
            aim = {p->mover.x < 0 ? -r : r, 0, z};
        }
        afterthrow(p, aim, true);
        return;
    }
    aiclearfastmode(3);
    if (m.aimmode == 1)
        aiaimcontrols(p);
    // While this is set the throw is still awaited, and the function returns to be called again
    // next update. A forced throw reaches between 160 and 1920 units.
    if (m.passtarget) {
        if (!humanforced(p))
            return;
        TargetVector v{};
        const int32_t lift = forcedkick(p, &v, 160, 1920, 1);
        aipreparestrike(&holder->strike, &v, nullptr, lift, -1, 0, 9, 11, 0);
        m.passtarget = 0;
    }
    afterthrow(p, m.aimcursor, false);
}

} // namespace

int aithrowintaker(PlayerContext* p)
{
    MatchState& m = matchstate;
    if (restartgone(p))
        return 0;
    // Until the first step has run this byte holds no chosen style; the clamp keeps it in range,
    // and the lists begin with the same step, so any of them will do.
    const int32_t style = std::clamp<int32_t>(p->actbytes[0], 0, 4);
    const StepList& list = THROWSTEPS[style];
    const PitchVector spot = aiball.restartspot;
    const int32_t pos = std::clamp<int32_t>(p->statearg, 0, list.count - 1);
    (void)pos;
    // The setting is repeated in the first four stages, so his approach runs at his base speed and
    // not at an automatic one.
    if (p->statearg < 4) {
        p->flags &= ~PFLAG_AUTOSPEED;
        p->mover.runspeed = p->mover.basespeed;
        p->mover.moveflags |= LOOKMODE;
    }
    for (int guard = 0; guard < 4 && p->statearg < list.count; guard++) {
        const uint8_t code = list.steps[p->statearg];
        const int32_t anim = p->actwork[1];
        switch (code & 0x7F) {
        case 0: {
            aisetballholder(p, 0);
            p->flags |= PFLAG_TURNLOCK;
            m.flags |= MATCHFLAG_WAITALLOWED;
            sp.style = 0;
            sp.step = 0;
            // A quick throw when time runs short and the game is still there to be won.
            const int32_t team = p->team ? p->team->teamindex & 1 : 0;
            const int32_t behind = int32_t(m.score[1 - team]) - int32_t(m.score[team]);
            // The quick throw needs fewer than 80 units of the period left and a side that is
            // level or at most two behind: at 1-2 it is used, when leading it is not.
            const bool late = m.periodlength > m.elapsed && m.periodlength - m.elapsed < 80;
            int32_t s = 4;
            if (!(late && behind >= 0 && behind <= 2)) {
                s = drawstyle(sp.prevthrow);
                // Style 2 is kept if the ball was moving towards positive z at the left touch line
                // or not so at the right one; otherwise its counterpart 3 is used.
                if (s == 2) {
                    const bool rising = aiball.prevposition.z < aiball.position.z;
                    if (!((aiball.position.x < 0 && rising) || (aiball.position.x >= 0 && !rising)))
                        s = 3;
                }
            }
            sp.prevthrow = s;
            p->actbytes[0] = static_cast<uint8_t>(s);
            p->actwork[1] = aipickanimation(THROWIN_STYLE_ANIMS, s);
            const int32_t out = spot.x >= 0 ? 1 : -1;
            // He starts outside the line by as much as the animation will carry him, so it brings
            // him to the spot. The quick throw is shifted inwards instead.
            const int32_t shift = rootoffset(p->actwork[1]) * (s == 4 ? -out : out);
            walkto(p, {spot.x + shift, 0, spot.z});
            p->actwork[4] = spot.x + shift;
            nextstage(p);
            return 0;   // the list of the chosen style applies from the next update
        }
        case 1:
            if (stageticks(p) < CAMERAWAIT && !within(p, 33))
                return 0;
            camera(p);
            break;
        case 12:
            aisetfastmode(2);
            // The run-up styles need the ball at its spot this early; the other styles place it in
            // the next step, once he is within 561 units.
            if (style == 2 || style == 3)
                aiplaceball(&spot, 0, 0);
            break;
        case 2:
            if (!within(p, 561))
                return 0;
            if (style != 2 && style != 3)
                aiplaceball(&spot, 0, 0);
            aiclearfastmode(3);
            airaiseevent(32);
            break;
        case 3:
            if (!within(p, 33) && stageticks(p) < STEPLIMIT)
                return 0;
            sp.step = 1;
            // From here on the look heading is set by hand, and automatic facing would overwrite
            // it.
            p->flags &= ~PFLAG_AUTOFACE;
            break;
        case 4:
            p->mover.lookheading = spot.x < 0 ? 256 : -256;
            break;
        case 5:
            aiaddtimedcut(std::max<int32_t>(animlength(anim), 1));
            break;
        case 6:
            if (!facing(p) && stageticks(p) < STEPLIMIT)
                return 0;
            break;
        case 7:
            // The run-up is timed to end about 90 ticks after the role began: an animation of 50
            // ticks starts at tick 40. If he is later than that it starts at once.
            if ((style == 2 || style == 3) && 90 - p->statetime > animlength(anim))
                return 0;
            aisetballholder(p, 0);
            play(p, anim, nullptr);
            break;
        case 9: {
            if (!animeventreached(p, anim))
                return 0;
            if (style == 4 && !within(p, 33) && stageticks(p) < STEPLIMIT)
                return 0;
            // He throws from the touch line itself, the ball in his hands
            // there: thrown from the spot outside, it would still be out of
            // the pitch when play restarts and the throw would go at once to
            // the other side, each time a little further out.
            const int32_t w = m.pitch.halfwidth;
            const PitchVector line = {spot.x < 0 ? -w : w, 0, spot.z};
            const PitchVector into = {0, 0, spot.z};
            placemover(&p->mover, &line, &into);
            aiplaceball(&line, 1, 0);
            aisetballholder(p, 0);
            break;
        }
        case 10:
            if (!animended(p, anim))
                return 0;
            m.flags &= ~MATCHFLAG_WAITALLOWED;
            // The stage is not advanced here, so the test is made again next update and the aim
            // opens when the fast wait is over.
            if (m.flags & MATCHFLAG_FASTWAIT) {
                aiclearfastmode(3);
                return 0;
            }
            // The aim opens straight across the pitch from either touch line.
            aistartaim(p, p->mover.x >= 0 ? -255 : 256, 1);
            aisetballinhands(1);
            p->flags &= ~PFLAG_TURNLOCK;
            startwaiting();
            m.setpiecekick = 0;
            break;
        default:
            // This last stage does not move on by itself: the throw is tried on each update until
            // throwball changes his state.
            throwball(p);
            return 0;
        }
        nextstage(p);
        if (!(code & RUNON))
            return 0;
    }
    return 0;
}

// --- corner and free kick --------------------------------------------------------------

namespace {

bool cornerkind()
{
    return matchstate.restartkind == RESTART_CORNER;
}

int32_t quadrant()
{
    return sp.step >> 8;
}

// The style is chosen as the taker starts; every style's list begins alike.
void choosekickstyle(PlayerContext* p, bool corner)
{
    const PitchVector spot = aiball.restartspot;
    int32_t s;
    if (corner) {
        // Quadrants 0 to 3 are positive x and z, negative x with positive z, both negative, and
        // positive x with negative z; the corner tables above are indexed this way.
        const int32_t q = spot.x >= 1 ? (spot.z >= 1 ? 0 : 3) : (spot.z >= 1 ? 1 : 2);
        sp.step = q << 8;
        s = drawstyle(sp.prevcorner);
        // The draw is remembered before it is mapped by quadrant, because drawstyle compares
        // draws. Remembering a mapped 3 would let style 2 follow itself.
        sp.prevcorner = s;
        aipickanimation(SETKICK_STYLE_ANIMS, s);
        if (s == 2 || s == 3)
            s = CORNERSTYLE23[q];
    } else {
        sp.step = 0;
        // A keeper always gets style 1, and others 0 or 1; styles 2 and 3 are used at corners.
        s = iskeeper(p) ? 1 : static_cast<int32_t>(airandom() & 1);
    }
    sp.style = s;
    p->actbytes[0] = static_cast<uint8_t>(s);
    p->actwork[1] = aipickanimation(SETKICK_STYLE_ANIMS, s);
}

// The point the free kick aims at: the middle of the attacked goal.
PitchVector attackedgoal(const PlayerContext* p)
{
    const int32_t side = p->team ? p->team->side & 1 : 0;
    // goallines holds the side's own line, and its negative is the one attacked.
    return {0, 0, -matchstate.pitch.goallines[side]};
}

// The launch turns a curled kick off the line to its target, against the
// curl; the strike gives the spin the sign of the side the target lies on,
// and a corner taker faces along the goal line, so the turn is always
// towards that line. A cross's spin grows with its length, and a long
// cross's turn took the ball over the goal line before its curl could bring
// it back. The computer's corner leaves between the corner's heading limits,
// as a human's aimed corner does: the spin is cut until the kick does.
int32_t cornerspin(const PlayerContext* p, const TargetVector& v, int32_t lift, int32_t spin)
{
    const int32_t h = calcheading(v.dx, v.dz);
    const int32_t sign = foldheading(h - p->mover.facing) <= 0 ? -1 : 1;
    const PitchVector from = aiball.position16;
    const PitchVector to = {from.x + v.dx * FX_ONE, from.y - FX_ONE, from.z + v.dz * FX_ONE};
    const int32_t apex = std::min(lift, STRIKE_MAXLIFT) * FX_ONE;
    const int32_t turn = sign * aichipaimoff(&from, &to, sign * spin, apex);   // 65536 a turn
    const int32_t* limits = aicornerlimits(aiball.position.x, aiball.position.z);
    // A shift by 6 turns 65536 units a turn into 1024. With limits 6..250 and a target at 200 the
    // room upwards is 50. A turn of 6400 at spin 8000 is 100 units off, so the spin is cut to
    // 4000, whose turn is 50.
    const int32_t off = -sign * (turn >> 6);   // heading units, from the line to the target
    const int32_t low = roleswrap512(limits[0] - h), high = roleswrap512(limits[1] - h);
    int32_t room;
    if (off < low)
        room = -low;
    else if (off > high)
        room = high;
    else
        return spin;
    // The turn is linear in the spin; 1 keeps a spin (0 would ask the strike
    // for a random one).
    const int64_t cut = int64_t(spin) * std::max(0, room) * 64 / std::max(1, turn);
    return std::max<int32_t>(1, static_cast<int32_t>(std::min<int64_t>(cut, spin)));
}

// 0..7 thousandths of spin, two draws of 0..3 and one of 0..1, each in a
// statement of its own: as operands of one sum their order would be the
// compiler's to choose.
uint32_t setpiecespindraw()
{
    const uint32_t first = airandom() & 3;
    const uint32_t second = airandom() & 3;
    return first + second + (airandom() & 1);
}

void kickcomputer(PlayerContext* p)
{
    MatchState& m = matchstate;
    const PitchGeometry& g = m.pitch;
    const int32_t side = p->team ? p->team->side & 1 : 0;
    // Attacking means past a third of the half length towards the other goal; free kicks from
    // there are shots, and the remaining kicks are crosses.
    const bool attacking = side == 0 ? aiball.restartspot.z > g.halflength / 3 : aiball.restartspot.z < -g.halflength / 3;
    if (m.restartkind == RESTART_FREEKICK && attacking) {
        m.setpiecekick = 10;
        int32_t b = 1;
        if (p->matchrec)
            b = (p->matchrec->skills[3] + p->matchrec->skills[14]) / 2 / 2 + 1;
        // The skill part is a quarter of the two skills' sum plus 1: skills 10 and 14 give 7, and
        // the draw of 0..7 makes the curl 7000 to 14000 before its side is drawn.
        int32_t curl = 1000 * int32_t(setpiecespindraw() + uint32_t(b));
        if (airandom() & 1)
            curl = -curl;
        TargetVector aim{};
        int32_t lift = 0, height = 0;
        aiexecutekick(p, &aim, &lift, &height, 6, ERRORFACTOR_FREEKICK);
        aipreparestrike(&p->strike, &aim, nullptr, lift, height, curl, 3, 2, 0);
        return;
    }
    m.setpiecekick = 8;
    // For a taker at x 0 or more the point lies between -795 and 228, so mostly beyond the middle
    // from him. It is mirrored for the other side. In depth it is 320 to 799 units from the goal
    // line.
    int32_t x = 228 - int32_t(airandom() & 1023);
    if (p->mover.x < 0)
        x = -x;
    int32_t z = g.halflength - (320 + int32_t(airandom() % 480u));
    if (side == 1)
        z = -z;
    const PitchVector point = {x, 0, z};
    TargetVector v{};
    calcdistance(&aiball.position, &point, &v);
    int32_t spin = 1000 * int32_t(setpiecespindraw());
    if (cornerkind()) {
        // A drawn spin of 5000 over 1600 units becomes 10000. The 64-bit product guards against
        // overflow, and the cap of 32767 is applied before cornerspin cuts it further.
        spin = static_cast<int32_t>(int64_t(spin) * v.distance / 800);
        spin = cornerspin(p, v, v.distance / 8, std::min(spin, 32767));
    }
    aipreparestrike(&p->strike, &v, nullptr, v.distance / 8, -1, std::clamp(spin, -32767, 32767), 1, 1, 0);
}

// The kick of step 15; true once it is made.
bool kickset(PlayerContext* p)
{
    MatchState& m = matchstate;
    const bool computer = !p->control && m.aimmode <= 1 && !teamhumans(p);
    // The computer's corner waits longer from the side at x below 1, 200 ticks against 140. These
    // times run from the start of the role and not of the stage.
    if (computer && cornerkind() && p->statetime < (aiball.restartspot.x < 1 ? 200 : 140))
        return false;
    if (m.flags & MATCHFLAG_HANDICAPS) {
        aistartaim(p, p->mover.lookheading, 0);
        return false;
    }
    if (!computer) {
        if (!humankick(p))
            return false;
    } else {
        if (p->statetime <= 60)
            return false;
        kickcomputer(p);
        m.passtarget = 0;
    }
    // The aim is closed after the strike has been prepared, because humankick still reads the aim
    // mode and the receiver.
    aistopaim();
    airaiseevent(25);
    m.selectedplayer = aiball.holder ? aiball.holder : p;
    return true;
}

} // namespace

int aicornertaker(PlayerContext* p)
{
    MatchState& m = matchstate;
    if (restartgone(p))
        return 0;
    const bool corner = cornerkind();
    const PitchVector spot = aiball.restartspot;
    const int32_t style = std::clamp<int32_t>(p->actbytes[0], 0, 3);
    const StepList& list = KICKSTEPS[style];
    const int32_t anim = p->actwork[1];
    // Two rounds are enough: after the kick step the last step follows in the same update, and any
    // other step returns.
    for (int guard = 0; guard < 2 && p->statearg < list.count; guard++) {
        const uint8_t code = list.steps[p->statearg];
        switch (code) {
        case 0: {
            choosekickstyle(p, corner);
            m.takerplayer = p;
            if (teamhumans(p) && !p->control && !practice())
                takecontrol(p, nullptr);
            aisetballholder(p, 0);
            p->flags |= PFLAG_TURNLOCK;
            PitchVector at{};
            // The corner taker stands 80 units from the ball along the goal line. A free kick
            // starts 160 units away, on the line from the attacked goal through the ball.
            if (corner) {
                calcpointahead(&spot, &at, 80, CORNERRUNUP[quadrant()] & 1023);
            } else {
                const PitchVector goal = attackedgoal(p);
                calcpointahead(&spot, &at, 160, (calcheading(goal.x - spot.x, goal.z - spot.z) + 512) & 1023);
            }
            clampinsidepitch(&at);
            walkto(p, at);
            // The run-up point is stored because the preparation may carry him away from it; step
            // 10 walks him back there.
            p->actwork[4] = at.x;
            p->actwork[0] = at.z;
            break;
        }
        case 1:
            fastmodeifasked();
            if (stageticks(p) < CAMERAWAIT && !within(p, 33))
                return 0;
            camera(p);
            if (iskeeper(p))
                setconstraint(p, 1);
            break;
        case 3:
            aisetfastmode(2);
            break;
        case 4:
        case 13:
            // Code 4 places the ball while he is still up to 561 units away, code 13 waits until
            // he is within 17. Either way the step limit lets the set piece go on.
            if (!within(p, code == 4 ? 561 : 17) && stageticks(p) < STEPLIMIT)
                return 0;
            aiplaceball(&spot, 0, 0);
            aiclearfastmode(3);
            airaiseevent(32);
            break;
        case 6:
        case 12:
            if (!within(p, 9) && stageticks(p) < STEPLIMIT)
                return 0;
            break;
        case 7:
            p->flags &= ~PFLAG_AUTOFACE;
            if (corner)
                p->mover.lookheading = CORNERKICK[quadrant()];
            else
                lookat(p, spot);
            break;
        case 8:
            if (!facing(p) && stageticks(p) < STEPLIMIT)
                return 0;
            if (corner)
                aiservices->cmtcrowdkick(p);
            else
                aiservices->cmtsaysetpiece(p);
            break;
        case 9:
            aiaddtimedcut(std::max<int32_t>(animlength(anim), 1));
            break;
        case 2: {
            // The first two styles begin once he faces the ball. The others are timed like the
            // run-up throw, to finish about 90 ticks after the role began.
            const bool ready = style < 2 ? facing(p) || stageticks(p) > STEPLIMIT
                                         : 90 - p->statetime <= animlength(anim);
            if (!ready)
                return 0;
            aisetballholder(p, 0);
            // Played as a sequence of one entry, so that step 10 can tell its end from the
            // sequence state.
            const uint32_t prep = seqentry(anim, 1);
            startown(p, &prep, 1);
            break;
        }
        case 10:
            if (aianimsequencestate(p) != 1 && stageticks(p) < STEPLIMIT)
                return 0;
            walkto(p, {p->actwork[4], 0, p->actwork[0]});
            break;
        case 14: {
            // The lock is dropped before the wait, so he already counts as ready while the referee
            // still holds play. The aim opens after that, as its input should not count before.
            p->flags &= ~PFLAG_TURNLOCK;
            if ((!isfacingball(&p->mover) && stageticks(p) < STEPLIMIT) || held())
                return 0;
            int32_t h;
            if (corner) {
                h = CORNERKICK[quadrant()];
            } else {
                const PitchVector goal = attackedgoal(p);
                h = roleswrap512(calcheading(goal.x - spot.x, goal.z - spot.z));
            }
            aistartaim(p, h, 1);
            startwaiting();
            break;
        }
        case 15:
            if (!kickset(p))
                return 0;
            break;
        default:
            if (corner)
                m.setpiececountdown = OFFSIDEPAUSE;
            if (iskeeper(p))
                keeperresetposition(p);
            // The kick time lies 90 ticks ahead, and the strike has been prepared by the step
            // before, which runs on into this one.
            sp.kicktime = now() + KICKTIME_AHEAD;
            setplayerstate(p, STATE_KICK, 0, 0);
            return 0;
        }
        nextstage(p);
        // The kick goes straight on to its last step.
        if (code != 15)
            return 0;
    }
    return 0;
}

// --- penalty and shoot-out ------------------------------------------------------------

int aipenaltytaker(PlayerContext* p)
{
    MatchState& m = matchstate;
    if (restartgone(p))
        return 0;
    const bool shootout = p->state == STATE_SHOOTOUTKICKER;
    const PitchVector spot = aiball.restartspot;
    // The goal is the one on the side of the restart spot, so the team's side is not needed and a
    // shoot-out works at either end.
    const int32_t goalz = spot.z >= 0 ? m.pitch.halflength : -m.pitch.halflength;
    const int32_t style = std::clamp<int32_t>(p->actbytes[0], 0, 3);
    switch (p->statearg) {
    case 0: {
        // Each style is tried once: a set without any run-up still takes
        // the kick, in style 0.
        int32_t s = static_cast<int32_t>(airandom() & 3);
        int tries = 0;
        while (tries < 4 && !isanimavailable(PENALTY_RUNUP_ANIMS[s])) {
            s = (s + 1) & 3;
            tries++;
        }
        if (tries == 4)
            s = 0;
        p->actbytes[0] = static_cast<uint8_t>(s);
        m.passtarget = 0;
        nextstage(p);
        return 0;
    }
    case 1: {
        if (shootout && stageticks(p) < 60)
            return 0;
        aisetballholder(p, 0);
        p->flags |= PFLAG_TURNLOCK;
        camera(p);
        // Style 3 stands back as far as its own animation travels, but at least 64 units; the
        // other styles use 192.
        const int32_t back = style < 3 ? 192 : std::max(rootoffset(PENALTY_RUNUP_ANIMS[3]), 64);
        const PitchVector runup = {spot.x, 0, spot.z - (goalz > 0 ? back : -back)};
        // In a shoot-out he is put straight on his run-up point, and the walk that follows then
        // ends at once.
        if (shootout) {
            const PitchVector goal = {0, 0, goalz};
            placemover(&p->mover, &runup, &goal);
        }
        walkto(p, runup);
        aiclearstrike(&p->strike, p);
        aiservices->cmtsaypenaltytaker(p);
        break;
    }
    case 2:
        camera(p);
        airaiseevent(32);
        break;
    case 3:
        if (!within(p, 8) && stageticks(p) < STEPLIMIT)
            return 0;
        sp.step = 1;
        p->flags &= ~PFLAG_AUTOFACE;
        lookat(p, {0, 0, goalz});
        break;
    case 4: {
        if (!facing(p) && stageticks(p) < STEPLIMIT)
            return 0;
        const uint32_t runup = seqentry(aipickanimation(PENALTY_RUNUP_ANIMS, style), 1);
        startown(p, &runup, 1);
        break;
    }
    case 5:
        // Style 0 does not wait for its run-up animation, which lets a set without any run-up go
        // on.
        if (style != 0 && aianimsequencestate(p) != 1 && stageticks(p) < STEPLIMIT)
            return 0;
        p->actwork[0] = static_cast<int32_t>(airandom() & 3);   // the height he means to aim at
        p->flags &= ~PFLAG_AUTOSPEED;
        p->mover.runspeed = SPEED_WALKIN;
        walkto(p, spot);
        airaiseevent(29);
        break;
    case 6:
        if (p->mover.toball.distance > 24 && stageticks(p) < STEPLIMIT)
            return 0;
        // The lock is dropped as he reaches the ball, and at least 120 ticks of this stage must
        // pass before he goes on. The human's time limit starts anew after that.
        p->flags &= ~PFLAG_TURNLOCK;
        if (held() || stageticks(p) < 120)
            return 0;
        sp.humanlimit = now() + HUMANWAIT;
        break;
    case 7: {
        const PlayerContext* keeper = p->team && p->team->other ? aigetteamkeeper(p->team->other) : nullptr;
        // The kick is not opened while the other side's keeper still has his turn lock, so he gets
        // to his place first. The step limit stops him from delaying it for good.
        if (keeper && (keeper->flags & PFLAG_TURNLOCK) && stageticks(p) < STEPLIMIT)
            return 0;
        if (p->mover.toball.distance > 24 && stageticks(p) < STEPLIMIT) {
            m.passtarget = 0;
            return 0;
        }
        m.setpiecekick = 0;
        // From here the human's input is awaited; the earlier stages keep this at 0 so that a
        // press during the walk does not count.
        m.passtarget = 1;
        break;
    }
    case 8: {
        p->flags |= PFLAG_AUTOFACE;
        if (teamhumans(p) && !p->control) {
            // At a penalty the controller of the fouled player is preferred, so the human who won
            // it takes it. Otherwise one is taken from the team.
            if (m.restartkind == RESTART_PENALTY && aifoul.victim && aifoul.victim->control &&
                aifoul.victim->team == p->team)
                passcontrol(aifoul.victim, p);
            else
                takecontrol(p, nullptr);
        }
        aiclearfastmode(3);
        // When the time is up the wait is ended and kick 1 is chosen for the human.
        if (m.passtarget && humanforced(p)) {
            m.passtarget = 0;
            m.setpiecekick = 1;
        }
        if (!p->control) {
            if (stageticks(p) < 180)
                return 0;
        } else if (m.passtarget) {
            return 0;
        }
        nextstage(p);
        [[fallthrough]];
    }
    default: {
        TargetVector aim{};
        int32_t lift = 0, height = 0;
        // A human's penalty uses the kick recorded in the match state, the computer's always kick
        // 7.
        aiexecutekick(p, &aim, &lift, &height, p->control ? m.setpiecekick : 7, FX_ONE);
        sp.kicktime = now() + KICKTIME_AHEAD;
        m.takerplayer = p;
        m.passtarget = 0;
        aipreparestrike(&p->strike, &aim, nullptr, lift, height, 0, 3, 2, 0);
        setplayerstate(p, STATE_KICK, 0, 0);
        return 0;
    }
    }
    nextstage(p);
    return 0;
}

// --- goal kick ------------------------------------------------------------------------

int aigoalkickkeeper(PlayerContext* p)
{
    MatchState& m = matchstate;
    if (restartgone(p))
        return 0;
    const PitchVector spot = aiball.restartspot;
    // Up the pitch is half a turn at positive z and 0 at negative z. The heading serves both his
    // facing and the opening aim.
    const int32_t away = spot.z > 0 ? 512 : 0;
    switch (p->statearg) {
    case 0:
        sp.style = 0;
        p->flags |= PFLAG_TURNLOCK;
        break;
    case 1:
        fastmodeifasked();
        if (stageticks(p) < CAMERAWAIT)
            return 0;
        m.flags |= MATCHFLAG_WAITALLOWED;
        if (teamhumans(p) && !p->control)
            takecontrol(p, nullptr);
        aiplaceball(&spot, 0, 0);
        aisetballholder(p, 1);
        // Automatic speed has to go off first, or it would replace the walking speed set next.
        p->flags &= ~PFLAG_AUTOSPEED;
        p->mover.runspeed = SPEED_KEEPER;
        camera(p);
        walkto(p, spot);
        airaiseevent(32);
        break;
    case 2:
        if (p->mover.totarget.distance > 16 && stageticks(p) < STEPLIMIT)
            return 0;
        p->flags &= ~PFLAG_AUTOFACE;
        p->mover.lookheading = roleswrap512(away);
        break;
    case 3:
        p->flags &= ~PFLAG_TURNLOCK;
        break;
    case 4:
        if ((!facing(p) && stageticks(p) < STEPLIMIT) || held())
            return 0;
        aistartaim(p, roleswrap512(away), 1);
        startwaiting();
        break;
    default: {
        // A keeper without a controller whose team has humans is not the computer's: his kick
        // still waits in humankick. False there repeats this stage next update.
        if (!p->control && !teamhumans(p)) {
            PitchVector target{};
            randomgoalkicktarget(p, &target);
            m.setpiecekick = 8;
            TargetVector v{};
            calcdistance(&aiball.position, &target, &v);
            aipreparestrike(&p->strike, &v, nullptr, v.distance / 8, -1, 0, 1, 1, 0);
        } else if (!humankick(p)) {
            return 0;
        }
        m.passtarget = 0;
        aistopaim();
        airaiseevent(25);
        keeperresetposition(p);
        setplayerstate(p, STATE_KICK, 0, 0);
        return 0;
    }
    }
    nextstage(p);
    return 0;
}

// --- the wall ---------------------------------------------------------------------------

int aiwall(PlayerContext* p)
{
    MatchState& m = matchstate;
    if (m.flags & MATCHFLAG_SUBWALKING) {
        setdefaultstate(p);
        return 0;
    }
    const int s = rolesslotof(p);
    switch (p->statearg) {
    case 0:
        p->flags |= PFLAG_TURNLOCK;
        // He must be in place and no longer being pushed by others before he turns to the ball, or
        // the wall would face it from shifting positions.
        if ((p->mover.totarget.distance > 8 || p->mover.pushticks) && stageticks(p) < STEPLIMIT)
            return 0;
        p->flags &= ~PFLAG_AUTOFACE;
        lookat(p, *aiballposition());
        break;
    case 1:
        if (!facing(p) && stageticks(p) < STEPLIMIT)
            return 0;
        play(p, aipickanimation(WALL_STANCE_ANIM, 0), nullptr);
        // The first fidget comes 120 to 375 ticks after the stance begins, so the players of a
        // wall do not move in step.
        p->actwork[1] = 120 + static_cast<int32_t>(airandom() & 255);
        p->flags &= ~PFLAG_TURNLOCK;
        break;
    case 2:
        if (m.restartkind != RESTART_INPLAY) {
            if (aianimsequencestate(p) == 1 && stageticks(p) >= p->actwork[1] && s >= 0) {
                // The next fidget is due 45 to 172 ticks later, counted on this stage's clock.
                // After the fidget the stance is held for 8 to 176 ticks.
                p->actwork[1] = stageticks(p) + 45 + static_cast<int32_t>(airandom() & 127);
                const uint32_t n = 1 + 3 * (airandom() & 7);
                const uint32_t fidget[2] = {
                    seqentry(aipickanimation(WALL_FIDGET_ANIMS, static_cast<int32_t>(n % 3)), 1),
                    seqentry(aipickanimation(WALL_STANCE_ANIM, 0), n * 8, SEQENTRY_TIMED)};
                startown(p, fidget, 2);
            }
            return 0;
        }
        // The ball is kicked: he jumps when it comes his way, else the wall breaks up.
        if (aianimsequencestate(p) != 1)
            seqstop(p);
        if (p->mover.toball.distance <= 160) {
            play(p, aipickanimation(WALL_JUMP_ANIMS, static_cast<int32_t>(airandom() & 1)), nullptr);
        } else if (stageticks(p) < 30 && aiball.speed != 0) {
            return 0;
        } else {
            play(p, ANIM_STANDING, nullptr);
        }
        p->flags &= ~PFLAG_SETPIECEMARK;
        break;
    default:
        // He leaves the wall at the animation's first event or after 4 ticks, whichever comes
        // first.
        if (stageticks(p) <= 4 && !animeventreached(p, p->motion.animid))
            return 0;
        setdefaultstate(p);
        return 0;
    }
    nextstage(p);
    return 0;
}

// --- the booking -------------------------------------------------------------------------

namespace {

bool sentoff(const PlayerContext* p)
{
    return p->matchrec && (p->matchrec->recflags & REC_SENTOFF);
}

void bookingmove(PlayerContext* p, int32_t speed)
{
    // Applied on each update by both booking roles, so the chosen speed holds however the mover's
    // settings change in between.
    p->mover.moveflags |= BOOKINGMOVE;
    p->flags &= ~PFLAG_AUTOSPEED;
    p->mover.runspeed = speed;
}

} // namespace

int aibookedplayer(PlayerContext* p)
{
    MatchState& m = matchstate;
    const PitchGeometry& g = m.pitch;
    bookingmove(p, SPEED_BOOKED);
    sp.style = 0;
    sp.step = 0;
    switch (p->statearg) {
    case 0: {
        // This is where he goes once the card is over. A player sent off gets a point on the touch
        // line level with him instead.
        PitchVector point = {aireferee.bookingfocus.x + 640, 0, aireferee.bookingfocus.z + 480};
        if (sentoff(p))
            point = {g.halfwidth, 0, p->mover.z};
        clamptopitch(&point);
        p->actwork[4] = point.x;
        p->actwork[0] = point.z;
        const PitchVector stand = here(p);
        // He is turned towards that point and told to walk to where he already stands, which keeps
        // him still while the card is shown.
        placemover(&p->mover, &stand, &point);
        walkto(p, stand);
        play(p, aipickanimation(BOOKED_ANIM, 0), nullptr);
        break;
    }
    case 1:
        if (m.flags & MATCHFLAG_CARDSHOWN)
            return 0;
        // The sent-off player leaves through the walk-off role, and the booked flag stays set
        // until that role clears it.
        if (sentoff(p)) {
            setplayerstate(p, STATE_WALKOFF, 0, 1);
            return 0;
        }
        walkto(p, {p->actwork[4], 0, p->actwork[0]});
        break;
    default:
        if (stageticks(p) < 30)
            return 0;
        m.flags &= ~MATCHFLAG_BOOKED;
        setdefaultstate(p);
        return 0;
    }
    nextstage(p);
    return 0;
}

int aiwalkoff(PlayerContext* p)
{
    MatchState& m = matchstate;
    const bool booking = m.restartkind == RESTART_BOOKING;
    bookingmove(p, booking ? SPEED_BACK : SPEED_OFF);
    walkto(p, {m.pitch.halfwidth, 0, booking ? aireferee.bookingfocus.z + 480 : 0});
    // Outside a booking he has to reach the middle of the touch line, within 32 units and after at
    // least 60 ticks. During a booking this test is passed at once, so the rest runs in his first
    // update.
    if (!booking && !(p->statetime > 59 && within(p, 32)))
        return 0;
    // The booking sequence takes him off: his controller goes to the nearest team-mate.
    if (p->control) {
        const PitchVector at = here(p);
        if (PlayerContext* mate = nearestmate(p, &at))
            passcontrol(p, mate);
    }
    m.flags &= ~MATCHFLAG_BOOKED;
    setdefaultstate(p);
    return 0;
}

int aibookingbystander(PlayerContext* p)
{
    MatchState& m = matchstate;
    p->mover.moveflags |= LOOKMODE;
    p->flags &= ~(PFLAG_AUTOFACE | PFLAG_AUTOSPEED);
    const PitchVector focus = aireferee.bookingfocus;
    switch (p->statearg) {
    case 0: {
        const PlayerContext* offender = aifoul.offender;
        PitchVector at = here(p);
        if (m.restartkind == RESTART_BOOKING && aifoul.card == FOULCARD_NONE) {
            // One to four units of speed, drawn per player, so the bystanders drift at different
            // paces.
            p->mover.runspeed = static_cast<int32_t>((airandom() & 3) + 1) << 16;
            if (!offender || !offender->team) {
                at.z += 16 * static_cast<int32_t>(airandom() % 10);
            } else {
                // They drift towards the offender's own end. Within 720 units of that goal line
                // the drift is at most 64 units, elsewhere up to 384.
                const int32_t dir = (offender->team->side & 1) ? 1 : -1;
                const bool nearend = std::abs(dir * m.pitch.halflength - at.z) < 720;
                at.z += dir * 16 * static_cast<int32_t>(airandom() % (nearend ? 5u : 25u));
            }
            const int32_t dx = 16 * static_cast<int32_t>(airandom() % 10);
            at.x += (airandom() & 1) ? dx : -dx;
            clamptopitch(&at);
            walkto(p, at);
        } else {
            // Nobody crowds a card: whoever stands near it steps well away.
            if (calcapproxlength(at.x - focus.x, at.z - focus.z) < 720) {
                at.x += at.x >= focus.x ? 720 : -720;
                at.z += at.z >= focus.z ? 720 : -720;
            }
            clamptopitch(&at);
            placemover(&p->mover, &at, &focus);
            walkto(p, at);
        }
        break;
    }
    case 1:
        if (within(p, 16))
            lookat(p, focus);
        // The stage ends when the hold on play comes on, not when it goes off; the next update
        // then returns him to his default state.
        if (!held())
            return 0;
        break;
    default:
        setdefaultstate(p);
        return 0;
    }
    nextstage(p);
    return 0;
}

// --- substitutions ------------------------------------------------------------------------

namespace {

// Each stage raises a service event and the next waits until it is over, so the numbers 13, 14 and
// 15 form a chain that must stay in order. Without the walk the stage is set to 1 before nextstage
// adds one, which jumps straight to the change.
int substage(PlayerContext* p, bool walk)
{
    MatchState& m = matchstate;
    switch (p->statearg) {
    case 0:
        airaiseevent(13);
        if (!walk) {
            p->flags |= PFLAG_RESTARTFLAG;
            p->statearg = 1;
        }
        break;
    case 1: {
        if (aiserviceevent(13))
            return 0;
        p->flags |= PFLAG_RESTARTFLAG;
        PitchVector point = here(p);
        // A held player walks to a point 160 units inside the touch line at negative x, level with
        // where he is; others stay on their spot.
        if (p->flags & PFLAG_HOLDSTATE)
            point = {-(m.pitch.halfwidth - 160), 0, p->mover.z};
        p->flags &= ~PFLAG_AUTOFACE;
        lookat(p, point);
        walkto(p, point);
        break;
    }
    case 2: {
        // The change goes ahead when he arrives, when event 12 is over or after 1200 ticks, so a
        // blocked path cannot hold up the match.
        if (walk && !within(p, 17) && aiserviceevent(12) && stageticks(p) < 1200)
            return 0;
        walkto(p, here(p));
        aisubstitute(p->team ? p->team->teamindex : 0);
        airaiseevent(14);
        setconstraint(p, 0);
        play(p, ANIM_STANDING, nullptr);
        p->flags &= ~(PFLAG_GROUNDED | PFLAG_HOLDSTATE);
        break;
    }
    case 3:
        if (aiserviceevent(14))
            return 0;
        airaiseevent(15);
        break;
    default: {
        if (aiserviceevent(15))
            return 0;
        p->flags &= ~PFLAG_RESTARTFLAG;
        // While this flag stands, the takers and the wall leave their roles, so it is cleared here
        // at the end. Event 16 is raised when no further change is pending for either team.
        m.flags &= ~MATCHFLAG_SUBWALKING;
        int team = 0;
        int32_t slot = 0;
        if (!aifindpendingsub(&team, &slot))
            airaiseevent(16);
        setplayerstate(p, 0, 0, 0);
        return 0;
    }
    }
    nextstage(p);
    return 0;
}

} // namespace

int aisubleaving(PlayerContext* p)
{
    p->mover.moveflags |= LOOKMODE;
    return substage(p, true);
}

int aisubnowalk(PlayerContext* p)
{
    return substage(p, false);
}

// --- line-up -------------------------------------------------------------------------------

int ailineup(PlayerContext* p)
{
    const MatchState& m = matchstate;
    p->flags &= ~PFLAG_AUTOSPEED;
    p->mover.runspeed = 0;
    // He stands still while the scene runs, and the fast flags release him early. The speed is set
    // to 0 on each update before this test.
    if ((aisceneflags() & 1) && !(m.flags & (MATCHFLAG_FAST | MATCHFLAG_FASTWAIT)))
        return 0;
    // The kick-off's own set-up gives him his place.
    setdefaultstate(p);
    return 0;
}
