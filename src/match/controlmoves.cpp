// Ball-control and challenge move choice (see controlmoves.h).
#include "match/controlmoves.h"

#include <algorithm>
#include <cstdlib>

#include "match/animation.h"
#include "match/ball.h"
#include "match/matchstate.h"
#include "match/matchstats.h"
#include "match/passrating.h"
#include "match/controllers.h"
#include "match/fixmath.h"
#include "match/playerctx.h"
#include "match/referee.h"
#include "match/restarts.h"
#include "match/teamblock.h"
#include "match/teamsearch.h"
#include "match/matchsnapshot.h"

namespace {

// Chooses the move in two passes: aistartcontrolmove stores a provisional option so that
// aimoveopponent knows whether an opponent is wanted, aichoosecontrolmove returns the final
// record, and the state changes after that. The pending move and its near flag travel in kickaux,
// the option in challengework as an index into cm.options, and the small query functions near the
// end read both back. aiinitcontrolmoves has to fill cm first. Codes 256 to 259 must stay
// contiguous because aiisincontrolmove tests them as a range.
constexpr int32_t MOVES_STATE_SLIDING = 256, MOVES_STATE_CONTROL = 257, MOVES_STATE_HARD0 = 258, MOVES_STATE_HARD1 = 259,
                  MOVES_STATE_SPECIAL = 260, MOVES_STATE_SKILLMOVE = 910;
constexpr int32_t SKILL_CHALLENGE = 8;
constexpr int32_t NEARCONTACT = 64, MODEFAR = 112, FITLIMIT = 48, FARMARGIN = 32, PROBETICKS = 4;
constexpr int32_t CONTROLREACH = 160, SPEEDGAP = 4 * FX_ONE, CHALLENGEREACH = 64;
constexpr int32_t CARRYNEAR = 112;
constexpr int32_t DRIBBLEPUSHSPEED = 15 << 16;   // 15.0
// The moves list 2 uses against an opponent who is not in front of him.
constexpr uint8_t MOVE_BEHINDA = 20, MOVE_BEHINDB = 19;

// The match's own copies: measured and written during the match only.
struct ControlMoveState {
    ControlMoveRecord moves[CONTROLMOVES];
    ControlOption options[CONTROLOPTIONS];
};
ControlMoveState cm = {};
MATCH_SNAPSHOT_STATE(cm);

constexpr ControlOption option(int32_t state, uint8_t a, uint8_t b, uint8_t flags, uint8_t moveclass)
{
    return ControlOption{state, a, b, flags, moveclass};
}

// Bits 5 to 7 carry the kind, and the phase bits 3 and 4 start clear. 0x43 shifted right by 5
// gives kind 2; its low bits are CONTROLOPT_MOVE0 and CONTROLOPT_KEEP, without the hand-back.
constexpr uint8_t F_LIST0 = 0x06;                 // control kept, handed back; kind 0
constexpr uint8_t F_LIST1 = 0x24;                 // handed back; kind 1
constexpr uint8_t F_LIST2 = 0x43, F_LIST2M2 = 0x42;   // kind 2
constexpr uint8_t F_LIST3C0 = 0x67, F_LIST3 = 0x66;   // kind 3

// One mode of each list, by direction class.
#define LIST0 option(257, 7, 8, F_LIST0, 0), option(257, 4, 3, F_LIST0, 1), option(257, 5, 6, F_LIST0, 2), \
              option(257, 1, 2, F_LIST0, 3)
#define LIST1 option(256, 10, 11, F_LIST1, 0), option(256, 22, 22, F_LIST1, 1), option(256, 9, 9, F_LIST1, 2), \
              option(256, 12, 13, F_LIST1, 3)
#define LIST2 option(258, 18, 17, F_LIST2, 0), option(259, 16, 16, F_LIST2, 1), option(259, 16, 16, F_LIST2, 2), \
              option(259, 16, 16, F_LIST2, 3)
// Mode 2 of list 2 slides with move 21 whatever the side or class; aioptionrecord picks it when
// the opponent is 112 units away or more.
#define LIST2M2 option(256, 21, 21, F_LIST2M2, 0), option(256, 21, 21, F_LIST2M2, 1), \
                option(256, 21, 21, F_LIST2M2, 2), option(256, 21, 21, F_LIST2M2, 3)
// Both moves are 0, which aipickbestmove skips, and aimoveallowed refuses state 260, so a computer
// footballer gets this list only as the fallback in aichoosecontrolmove.
#define LIST3 option(260, 0, 0, F_LIST3C0, 0), option(260, 0, 0, F_LIST3, 1), option(260, 0, 0, F_LIST3, 2), \
              option(260, 0, 0, F_LIST3, 3)

// Headings run 0 to 1023 for a full turn; this maps them to -512..511, so 700 becomes -324 and
// std::abs gives the shorter way round.
int32_t foldsigned(int32_t h) { return ((h + 512) & 1023) - 512; }
bool iscomputer(const PlayerContext* p) { return p->control == nullptr; }
int32_t holdticks() { return int32_t(matchstate.possessionticks); }

// Distance and heading from p to another player: the opponents' tables for
// an opponent, measured for anyone else.
void relation(const PlayerContext* p, const PlayerContext* q, int32_t* distance, int32_t* heading)
{
    // The tables are indexed by own player first and opponent second, so they can answer only when
    // q belongs to the other team.
    if (p->team && q->team == p->team->other) {
        *distance = p->team->oppdist[p->index][q->index];
        *heading = p->team->oppheading[p->index][q->index];
        return;
    }
    const int32_t dx = q->mover.x - p->mover.x, dz = q->mover.z - p->mover.z;
    *distance = teamdistance(dx, dz);
    *heading = calcheading(dx, dz);
}

int32_t indexof(const ControlOption* o)
{
    // The option must point into cm.options, not into the constant table, or the subtraction has
    // no meaning. Null gives -1, which aisetcurrentoption stores as 0.
    return o ? static_cast<int32_t>(o - cm.options) : -1;
}

ControlOption* mutableoption(const PlayerContext* p)
{
    // challengework holds the index plus one, so a zeroed player has no option and 1..48 select
    // records 0..47.
    const int32_t i = p->challengework - 1;
    return i >= 0 && i < CONTROLOPTIONS ? &cm.options[i] : nullptr;
}

// The class-2 rule of the conditions: enough of his side goal-side of the
// ball, or a player of the middle rows who has waited long enough.
bool classtwoallowed(const PlayerContext* f, int32_t wait)
{
    return f->team->goalsidecount <= 2 || (f->line != 2 && f->position != 1 && holdticks() > wait);
}

} // namespace

// The position in this array is the move number used by the option records and kickaux[0]: move 16
// plays animation 470, and moves 1 and 5 share 473.
const int32_t CONTROLMOVEANIMS[CONTROLMOVES] = {0,   473, 474, 471, 472, 473, 474, 475, 476, 52,  53, 54,
                                                481, 482, 477, 478, 470, 9,   8,   469, 468, 480, 479};

// The order is the index: list, then mode, then class. List 2, mode 2, class 1 is (2 * 3 + 2) * 4
// + 1 = 33, which falls in LIST2M2. Reordering the rows breaks aioptionrecord.
const ControlOption CONTROLOPTIONTABLE[CONTROLOPTIONS] = {
    LIST0, LIST0, LIST0, LIST1, LIST1, LIST1, LIST2, LIST2, LIST2M2, LIST3, LIST3, LIST3,
};

#undef LIST0
#undef LIST1
#undef LIST2
#undef LIST2M2
#undef LIST3

void aiinitcontrolmoves()
{
    // Copying the whole table also clears the phase bits that aisetmovephase wrote into the
    // records.
    std::copy(std::begin(CONTROLOPTIONTABLE), std::end(CONTROLOPTIONTABLE), cm.options);
    for (int i = 0; i < CONTROLMOVES; i++) {
        ControlMoveRecord& r = cm.moves[i];
        r = ControlMoveRecord{};
        // Record 0, the special challenge, is probed like the others: its
        // animation's contact marks time the challenge (a kit without its
        // motion leaves them 0).
        r.anim = resolveanim(CONTROLMOVEANIMS[i]);
        // The two contact marks: the nearer is the near contact.
        int32_t d[2], h[2], t[2];
        t[0] = probeanim(r.anim, 0, ANIMTIME_STRIKE, 0, 1, &d[0], &h[0]);
        t[1] = probeanim(r.anim, 0, ANIMTIME_EVENT, 0, 1, &d[1], &h[1]);
        // A negative time means the mark was not found. It is zeroed with its reach and so becomes
        // the near contact: a strike at 70 with no event mark gives near 0 and far 70. At equal
        // reach the strike counts as near.
        for (int k = 0; k < 2; k++)
            if (t[k] < 0)
                t[k] = d[k] = h[k] = 0;
        const int n = d[1] < d[0] ? 1 : 0;
        r.nearreach = d[n];
        r.neartime = t[n];
        r.nearheading = h[n];
        r.farreach = d[1 - n];
        r.fartime = t[1 - n];
        r.farheading = h[1 - n];
    }
}

const ControlMoveRecord* aicontrolmoverecord(int32_t move)
{
    return move >= 0 && move < CONTROLMOVES ? &cm.moves[move] : nullptr;
}

const ControlOption* aicontroloptions() { return cm.options; }

int aistartcontrolmove(PlayerContext* f, int32_t variant, int32_t mode)
{
    // A refused start returns before the current option is touched, so a move already under way
    // keeps its record and phase.
    if (matchstate.restartkind != RESTART_INPLAY || isrefereebooking() || !(f->flags & PFLAG_INTERRUPTIBLE) ||
        (f->matchrec && (f->matchrec->recflags & REC_INJURED)) || f->countdown != 0 || aiisincontrolmove(f))
        return 0;
    // The list's start decides whether a nearest opponent is looked for.
    aisetcurrentoption(f, &cm.options[(variant == 2 ? 2 : 0) * CONTROLMODES * CONTROLCLASSES]);
    PlayerContext* o = aimoveopponent(f);
    // For a computer footballer the variant has done its work above; the list and the mode are
    // then chosen for him.
    const int32_t list = iscomputer(f) ? CONTROLLIST_ANY : variant;
    const int32_t m = iscomputer(f) ? CONTROLMODE_ANY : mode;
    const ControlOption* c = aichoosecontrolmove(f, o, list, m);
    if (!c || c->state < 0)
        return 0;
    // The chosen record replaces the provisional one before the state changes, so the new state
    // starts with the right option.
    aisetcurrentoption(f, c);
    setplayerstate(f, c->state, 0, c->state == MOVES_STATE_SPECIAL);
    return 1;
}

const ControlOption* aichoosecontrolmove(PlayerContext* f, PlayerContext* o, int32_t list, int32_t mode)
{
    if (iscomputer(f) && f->mover.toball.distance > CONTROLMOVE_RANGE)
        return nullptr;
    int32_t behind = 0, cls, near;
    if (o) {
        // behind comes back as 0 only when the opponent lies in the narrow sector at his back.
        cls = aidirectionclass(f, o, &behind);
        int32_t d, h;
        relation(f, o, &d, &h);
        near = d < NEARCONTACT;
    } else {
        cls = aidirectionclass(f, aiballholder(), &behind);
        near = f->mover.toball.distance < NEARCONTACT;
    }
    // With the opponent at his back, the record supplies just the state; its own two moves are
    // replaced by 20 or 19 according to the side.
    if (behind == 0 && o && (list == 2 || (list == CONTROLLIST_ANY && aicanchallenge(f)))) {
        const ControlOption* c = aioptionrecord(f, o, 2, mode, 1);
        f->kickaux[0] = aiotherbehind(f, o) ? MOVE_BEHINDA : MOVE_BEHINDB;
        f->kickaux[1] = static_cast<int16_t>(near);
        return c;
    }
    // Class 4 means there was nobody to measure against. A computer footballer then does nothing,
    // while a human's request goes on as class 1.
    if (cls == 4) {
        if (iscomputer(f))
            return nullptr;
        cls = 1;
    }
    const ControlOption* c;
    if (list == CONTROLLIST_ANY) {
        const ControlOption* candidates[CONTROLLISTS];
        const ControlOption* last = nullptr;
        int32_t n = 0;
        for (int32_t k = 0; k < CONTROLLISTS; k++) {
            last = aioptionrecord(f, o, k, mode, cls);
            // Several of these tests draw from airandom, some only after earlier conditions hold,
            // so reordering them changes the random sequence of the whole match.
            if (aimoveallowed(f, o, last) && (k != 2 || aicandesperate(f)))
                candidates[n++] = last;
        }
        c = aipickbestmove(f, n, candidates, &near);
        // No candidate was allowed or none fitted. last still points at the record from the final
        // pass of the loop, and near keeps the value measured above.
        if (!c)
            c = last;   // list 3's option
    } else {
        c = aioptionrecord(f, o, list, mode, cls);
    }
    const int a = o ? aiotherbehind(f, o) : aiballbehind(f);
    // These two words are what aipendingmove and aipendingvariant read while the move plays.
    f->kickaux[0] = a ? c->movea : c->moveb;
    f->kickaux[1] = static_cast<int16_t>(near);
    return c;
}

const ControlOption* aipickbestmove(PlayerContext* f, int32_t count, const ControlOption* const* candidates,
                                    int32_t* near)
{
    PlayerContext* o = aimoveopponent(f);
    const int side = o ? aiotherbehind(f, o) : aiballbehind(f);
    PitchVector point{};
    int32_t vx = 0, vz = 0;
    // With a limit of 0 the look-ahead into the holder's animation returns early, so the target
    // moves in a straight line at the velocity given here.
    aicontacttarget(f, o, 0, &point, &vx, &vz);
    point.x -= f->mover.x;
    point.z -= f->mover.z;
    // Distance from his present position to the target after some ticks; his own movement is not
    // counted. Velocities are 16.16, so 3.0 per tick over 4 ticks adds 12 units, and the 64-bit
    // product keeps a fast target from overflowing.
    auto after = [&](int32_t ticks) {
        const int64_t x = point.x + ((static_cast<int64_t>(vx) * ticks) >> 16);
        const int64_t z = point.z + ((static_cast<int64_t>(vz) * ticks) >> 16);
        return calcapproxlength(static_cast<int32_t>(x), static_cast<int32_t>(z));
    };
    const ControlOption* best = nullptr;
    int32_t bestu = FITLIMIT, bestnear = *near;
    for (int32_t i = 0; i < count; i++) {
        const ControlOption* c = candidates[i];
        const int32_t m = side ? c->movea : c->moveb;
        if (m == 0)
            continue;
        const ControlMoveRecord& r = cm.moves[m];
        const int32_t a = after(PROBETICKS);
        // The distance four ticks ahead decides which contact is tried. With a near reach of 40, a
        // target 75 units away is past 72 and is timed against the far contact.
        const bool far = a >= r.nearreach + FARMARGIN;
        const int32_t reach = far ? r.farreach : r.nearreach;
        const int32_t time = far ? r.fartime : r.neartime;
        const int32_t u = std::abs(after(time) - reach);
        // Equal misfits are settled by a coin toss. Without the test of best, a first candidate
        // missing by exactly FITLIMIT could be let in by the toss.
        if (u < bestu || (best && u == bestu && (airandom() & 1))) {
            best = c;
            bestu = u;
            bestnear = far ? 0 : 1;
        }
    }
    *near = bestnear;
    return best;
}

const ControlOption* aioptionrecord(PlayerContext* f, PlayerContext* o, int32_t list, int32_t mode, int32_t cls)
{
    if (mode == CONTROLMODE_ANY) {
        if (list == 2 && o) {
            int32_t d, h;
            relation(f, o, &d, &h);
            mode = d >= MODEFAR ? 2 : 0;
        } else {
            // The three modes of lists 0, 1 and 3 start out equal, so there the draw matters for
            // the random sequence; for list 2 without an opponent it can select the slide.
            mode = static_cast<int32_t>(airandom() % 3);
        }
    }
    // The clamps keep the index inside the table: a class of 4 is read as 3.
    list = std::clamp(list, 0, CONTROLLISTS - 1);
    mode = std::clamp(mode, 0, CONTROLMODES - 1);
    cls = std::clamp(cls, 0, CONTROLCLASSES - 1);
    return &cm.options[(list * CONTROLMODES + mode) * CONTROLCLASSES + cls];
}

int32_t aidirectionclass(PlayerContext* f, PlayerContext* other, int32_t* behind)
{
    *behind = 0;
    if (!other)
        return 4;
    int32_t dist, h;
    relation(f, other, &dist, &h);
    h = foldsigned(h);
    // The angle between the line from f to the other player and the way that player faces: small
    // when f is at his back, large when the two are face to face.
    const int32_t d = headingangle(h, other->mover.animfacing);
    *behind = std::abs(foldsigned(f->mover.animfacing - h)) < 469 ? 1 : 0;
    // Class 0 is running alongside: nearly the same course, closer than 96 units, and not directly
    // at his back. It is tested first because classes 1 and 3 overlap it.
    if (d > 85 && headingangle(f->mover.course, other->mover.course) < 28 && dist < 96)
        return 0;
    if (d > 384)
        return 1;
    return d <= 85 ? 2 : 3;
}

int aimoveallowed(PlayerContext* f, PlayerContext* o, const ControlOption* c)
{
    switch (c->state) {
    case MOVES_STATE_SLIDING:
        return aicanslide(f);
    case MOVES_STATE_CONTROL:
        return aicancontrol(f, o);
    case MOVES_STATE_HARD0:
    case MOVES_STATE_HARD1:
        return aicanchallenge(f);
    default:
        return 0;
    }
}

int aiotherbehind(PlayerContext* f, PlayerContext* other)
{
    if (!other)
        return 1;
    int32_t d, h;
    relation(f, other, &d, &h);
    // This splits left from right of his course, not front from back. On course 100, a heading of
    // 300 differs by 200 and gives 0, while a heading of 0 wraps to 924 and gives 1. Zero distance
    // has no heading and counts as 1.
    return d != 0 && ((h - f->mover.course) & 1023) < 513 ? 0 : 1;
}

int aiballbehind(PlayerContext* f)
{
    const TargetVector& b = f->mover.toball;
    return b.distance != 0 && ((b.heading - f->mover.course) & 1023) < 513 ? 0 : 1;
}

int aicancontrol(PlayerContext* f, PlayerContext* o)
{
    if (f->mover.toball.distance > CONTROLREACH)
        return 0;
    // Both speeds are 16.16 per tick, so a difference above 4.0 rules control out.
    if (o && std::abs(f->mover.velocity.distance - o->mover.velocity.distance) > SPEEDGAP)
        return 0;
    return aimoveclass(f) != 2 || classtwoallowed(f, 120) ? 1 : 0;
}

int aicanslide(PlayerContext* f)
{
    const MatchTeamBlock* t = f->team;
    const PitchGeometry& g = matchstate.pitch;
    const int32_t s = playerskill(f, SKILL_CHALLENGE);
    // The roll lies between the level and the level plus the skill: level 4 and skill 10 give 4 to
    // 14. Tests below ask for more than 9 or less than 9, so a roll of exactly 9 skips them all
    // and slides.
    const int32_t b = t->levels[0] + static_cast<int32_t>(airandom() % uint32_t(s + 1));
    const PitchVector here = playerposition(f);
    const int32_t side = t->side & 1;
    // Skill shortens the distance he needs for a slide: at skill 13 he must be at least 50 units
    // from the ball.
    if (f->mover.toball.distance < 63 - s)
        return 0;
    if (inownthird(here.z, side) && t->lastdefender == f && b > 9)
        return 1;
    if (std::abs(attackline(side) - here.z) <= 288 && t->tactic == 0 && b > 9)
        return 1;
    const bool ownarea = isinpenaltyareaofend(side, &here) != 0;
    const int32_t ballz = aiball.position.z;
    const bool goalside = side ? here.z > ballz : here.z < ballz;
    if (ownarea && goalside && b > 9)
        return 1;
    if (b < 9 && ownarea)
        return 0;
    // Outside his own third a low roll has to wait for the possession to last 240 ticks near the
    // sides, or 360 in the middle half of the width.
    if (b < 9 && !inownthird(here.z, side) && holdticks() < (std::abs(here.x) > g.halfwidth / 2 ? 240 : 360))
        return 0;
    if (aimoveclass(f) == 2 && b < 9)
        return classtwoallowed(f, 480) ? 1 : 0;
    return 1;
}

int aicanchallenge(PlayerContext* f)
{
    const PitchVector here = playerposition(f);
    PlayerContext* o = aifindnearest(&here, nullptr, f->team->other, SEARCH_NOKEY);
    if (!o)
        return 0;
    const PitchVector there = playerposition(o);
    if (!inattackinghalf(here.z, f->team->side) && isinpenaltyarea(&there))
        return 0;
    int32_t d, h;
    relation(f, o, &d, &h);
    return d <= CHALLENGEREACH ? 1 : 0;
}

int aicandesperate(PlayerContext* f)
{
    const int team = f->team->teamindex & 1;
    if (f->team->humans > 0 && aicomputermanager(team) == 0)
        return 0;
    const int32_t diff = int32_t(matchstate.teamrecords[team ^ 1].tackles) - int32_t(matchstate.teamrecords[team].tackles);
    if (diff < 2)
        return 0;
    // At skill 10 this gives 20 to 83, so a difference of 2 passes for 46 of the 64 draws and a
    // difference of 3 for 36.
    const int32_t v = 2 * playerskill(f, SKILL_CHALLENGE) + static_cast<int32_t>(airandom() & 63);
    switch (diff) {
    case 2:
        return v <= 65;
    case 3:
        return v <= 55;
    case 4:
        return 1;
    default:
        return v <= 50;
    }
}

const ControlOption* aicurrentoption(const PlayerContext* f) { return mutableoption(f); }

void aisetcurrentoption(PlayerContext* f, const ControlOption* c) { f->challengework = indexof(c) + 1; }

int32_t aimovekind(const PlayerContext* f)
{
    const ControlOption* c = aicurrentoption(f);
    return c ? c->flags >> CONTROLOPT_KINDSHIFT : 0;
}

int32_t aimoveclass(const PlayerContext* f)
{
    const ControlOption* c = aicurrentoption(f);
    return c ? c->moveclass : 0;
}

int32_t aimovephase(const PlayerContext* f)
{
    const ControlOption* c = aicurrentoption(f);
    return c ? (c->flags & CONTROLOPT_PHASE) >> CONTROLOPT_PHASESHIFT : 0;
}

void aisetmovephase(PlayerContext* f, int32_t phase)
{
    // The phase is written into the shared table record, so every footballer whose current option
    // is that record reads the same phase. Only the low two bits of the value fit: 5 is stored as
    // 1.
    if (ControlOption* c = mutableoption(f))
        c->flags = static_cast<uint8_t>((c->flags & ~CONTROLOPT_PHASE) | ((phase << CONTROLOPT_PHASESHIFT) & CONTROLOPT_PHASE));
}

int aimovehandback(const PlayerContext* f)
{
    const ControlOption* c = aicurrentoption(f);
    return c && (c->flags & CONTROLOPT_HANDBACK) ? 1 : 0;
}

// The clamp lets the functions below index cm.moves without a check of their own.
int32_t aipendingmove(const PlayerContext* f) { return std::clamp<int32_t>(f->kickaux[0], 0, CONTROLMOVES - 1); }
int32_t aipendingvariant(const PlayerContext* f) { return f->kickaux[1]; }
int32_t aimoveanimation(const PlayerContext* f) { return cm.moves[aipendingmove(f)].anim; }

int32_t aimovetime(const PlayerContext* f)
{
    const ControlMoveRecord& r = cm.moves[aipendingmove(f)];
    return aipendingvariant(f) ? r.neartime : r.fartime;
}

int32_t aimoveheadingoffset(const PlayerContext* f)
{
    const ControlMoveRecord& r = cm.moves[aipendingmove(f)];
    return aipendingvariant(f) ? r.nearheading : r.farheading;
}

// The special move 260 is outside the range, so this test alone does not stop a new move from
// starting out of it.
int aiisincontrolmove(const PlayerContext* f) { return f->state >= MOVES_STATE_SLIDING && f->state <= MOVES_STATE_HARD1; }

int32_t aigetmoveapproach(const PlayerContext* f) { return aimovekind(f); }

PlayerContext* aimoveopponent(PlayerContext* f)
{
    if (aimovekind(f) != 2)
        return nullptr;
    const PitchVector here = playerposition(f);
    return aifindnearestaimany(&here, f->team->other, SEARCH_NOKEY);
}

void aicontacttarget(PlayerContext* f, PlayerContext* o, int32_t limit, PitchVector* point, int32_t* vx,
                     int32_t* vz)
{
    if (o) {
        *point = playerposition(o);
        // The opponent's movement counts only once the slide is under way; before that he is aimed
        // at as if standing still.
        const bool moving = f->state == MOVES_STATE_SLIDING;
        *vx = moving ? o->mover.velocity.dx : 0;
        *vz = moving ? o->mover.velocity.dz : 0;
        return;
    }
    *point = aiball.position;
    *vx = aiball.velocity.x;
    *vz = aiball.velocity.z;
    PlayerContext* p = aiballholder();
    if (!p)
        return;
    const MotionChannel& ch = p->motion;
    const bool inanim = ch.kind == 11 && ch.playback && getanimtime(&ch) < animlength(ch.animid);
    if (!inanim || p->state == MOVES_STATE_SKILLMOVE) {
        // A ball within 112 units of its holder is taken to travel with him, which replaces the
        // ball's own velocity.
        if (p->mover.toball.distance < CARRYNEAR) {
            *vx = p->mover.velocity.dx;
            *vz = p->mover.velocity.dz;
        }
        return;
    }
    // Still inside an animation that ends before the move meets the ball:
    // the ball goes where the animation takes it by then.
    const int32_t n = animlength(ch.animid) - getanimtime(&ch);
    // The early return leaves the ball's own position and velocity in place, and it also
    // guarantees a positive divisor for the division by n at the end.
    if (n >= limit || n <= 0)
        return;
    // A dribble push under way carries the ball along the glide at its own
    // pace, whatever the animation's contact says.
    if (p->mover.pushticks != 0 && (p->mover.pushvx != 0 || p->mover.pushvz != 0)) {
        TargetVector push{};
        calcpolar(DRIBBLEPUSHSPEED, calcheading(p->mover.pushvx, p->mover.pushvz), &push);
        *point = aiball.position;
        *vx = push.dx;
        *vz = push.dz;
        return;
    }
    int32_t d = 0, h = 0;
    if (probecurrent(&ch, ANIMTIME_LENGTH, 1, &d, &h) < 0)
        return;
    TargetVector v{};
    // The probe gives the ball's offset from the player at the animation's end. Spread over the n
    // ticks left it becomes a 16.16 velocity: 30 units in 10 ticks is 196608, or 3.0 per tick.
    calcpolar(d, h, &v);
    *point = playerposition(p);
    *vx = static_cast<int32_t>((static_cast<int64_t>(v.dx) << 16) / n);
    *vz = static_cast<int32_t>((static_cast<int64_t>(v.dz) << 16) / n);
}
