// Ball-control moves and challenges, state group 2 (see challenge.h).
#include "match/challenge.h"

#include <algorithm>
#include <cstdlib>

#include "match/animation.h"
#include "match/ball.h"
#include "match/balltouch.h"
#include "match/controlmoves.h"
#include "match/engine.h"
#include "match/impulse.h"
#include "match/matchservices.h"
#include "match/matchstate.h"
#include "match/matchstats.h"
#include "match/passrating.h"
#include "match/playerctx.h"
#include "match/referee.h"
#include "match/rules.h"
#include "match/teamblock.h"
#include "match/teamsearch.h"
#include "match/matchsnapshot.h"

namespace {

constexpr int32_t STATE_FALL = 128, STATE_KNOCKED = 129, STATE_STUMBLE = 134;
constexpr int32_t STATE_SLIDING = 256, STATE_CONTROL = 257;
constexpr int32_t STATE_KEEPERHOLDING = 641, STATE_DRIBBLE = 905;
constexpr int32_t SKILL_MOVEREACH = 5;   // how far his moves reach and how true they aim
constexpr int32_t CROWD_BALLWON = 1, CROWD_FOULONTEAM1 = 4;
constexpr int32_t FALLPRIORITY = 7;
constexpr int32_t BALLREACHHEIGHT = 32;
constexpr int32_t CONTROLWINDOW = 60;   // ticks a controlled ball may still bring the loser down
constexpr int32_t WINSPEEDMIN = 15 * FX_ONE, WINSPEEDMAX = 28 * FX_ONE;
constexpr uint32_t MATCHFLAG_IMMUNE = 1u << 16;
// Reach by the side's second level: for the ball at the foot, and wide.
constexpr int32_t NEARREACH[3] = {40, 28, 16};
constexpr int32_t WIDEREACH[3] = {56, 44, 32};
// The fall table's mask bits by move kind, class and outcome.
constexpr uint16_t KINDBIT[4] = {1, 4, 8, 2};
constexpr uint16_t CLASSBIT[4] = {16, 32, 64, 128};
constexpr uint16_t OUTCOMEBIT2 = 256, OUTCOMEBIT3 = 512;
// The working word of group 2: the tick of the phase-4 start.
constexpr int ACTWORK_PHASESTART = 0;

struct ChallengeState {
    int32_t completed;   // computer challenges seen through to their end
};
ChallengeState cs = {};
MATCH_SNAPSHOT_STATE(cs);

PitchVector positionof(const PlayerContext* p) { return playerposition(p); }

// Draws 0..127, so a test rand128() < n succeeds n times in 128: 64 is an even chance and 128 is
// certain.
int32_t rand128() { return static_cast<int32_t>(airandom() & 127); }

// The side's keeper with the ball in his hands, or just out of holding it.
bool keeperholding(const PlayerContext* p)
{
    return p && iskeeper(p) &&
           ((aiball.holder == p && (aiball.flags & BALL_INHANDS)) || p->prevstate == STATE_KEEPERHOLDING);
}

bool challengeallowed(const PlayerContext* f)
{
    return aimovephase(f) == 0 && matchstate.gametype != GAMETYPE_PRACTICE;
}

bool fell(const PlayerContext* f) { return aimovephase(f) == 1; }

// Whether the move's animation is over: the channel has gone on to another
// animation, or has played it through. Without an animation table a move
// lasts as long as its contact time, so that no player stays in it for good.
bool animended(const PlayerContext* f)
{
    const MotionChannel& ch = f->motion;
    if (!ch.playback)
        return f->statetime > aimovetime(f) + 2;
    if (ch.kind != 11 || ch.animid != aimoveanimation(f))
        return true;
    return getanimtime(&ch) >= animlength(ch.animid);
}

// The distance from the footballer's contact point (his animation's tracked
// point) to a point.
int32_t contactdistance(const PlayerContext* f, const PitchVector* to)
{
    PitchVector c{};
    gettrackedpoint(&f->motion, &c);
    return teamdistance(to->x - c.x, to->z - c.z);
}

bool ballmovesaway(const PlayerContext* f) { return f->mover.prevballdist < f->mover.toball.distance; }

// Tries the challenge and records a fall as phase 1, which makes fell() true and also blocks
// further challenges in the same move.
void judge(PlayerContext* f, PlayerContext* victim, int32_t nofoul)
{
    if (challengeallowed(f) && aiapplychallenge(f, victim, nofoul))
        aisetmovephase(f, 1);
}

void finish(PlayerContext* f, PlayerContext* r, int32_t won)
{
    aiservices->cmtsaytackle(f, r, fell(f) ? 1 : 0, won);
}

void releasecontrol(PlayerContext* f)
{
    if (matchstate.lastcontrolled == f)
        matchstate.lastcontrolled = nullptr;
}

} // namespace

// A mask has a bit for each kind, class and outcome the animation suits. The first, 499, is 1 + 2
// + 16 + 32 + 64 + 128 + 256: kinds 0 and 3, all four classes, and an outcome below
// CHALLENGE_FOULED.
const FallKind FALLKINDTABLE[FALLKINDS] = {
    {49, 499}, {57, 755}, {61, 435}, {33, 339}, {58, 403}, {59, 403}, {50, 275}, {51, 275}, {60, 530}, {30, 530},
    {16, 594}, {13, 546}, {14, 546}, {11, 546}, {17, 578}, {56, 642}, {32, 508}, {57, 764}, {49, 412}, {55, 632},
    {48, 556}, {16, 748}, {12, 552}, {46, 552}, {18, 588}, {11, 716}, {15, 652}, {47, 584},
};
const int32_t FOULCHANCE[4] = {64, 32, 128, 89};
const int32_t HARDFALLCHANCE[4] = {51, 64, 128, 51};
const int32_t SEVEREFOULCHANCE[4] = {51, 25, 102, 76};

void aiclearchallenges() { cs = ChallengeState{}; }
int32_t aicompletedchallenges() { return cs.completed; }

int aicontrolmove(PlayerContext* f)
{
    aicontestball(f, aimoveopponent(f));
    return 0;
}

// Runs the move one step per call, with f->statearg as the step: 0 starts the animation, 1 waits
// for contact, 2 has the ball in wide reach only, 3 takes it, 4 keeps it under control and 5 plays
// the animation out. r is looked up again in each call and can be null.
void aicontestball(PlayerContext* f, PlayerContext* o)
{
    PlayerContext* r = o ? o : aiballholder();
    MotionChannel& ch = f->motion;
    switch (f->statearg) {
    case 0: {
        aiservices->cmtchallengestart(r);
        aisetmovephase(f, 0);
        const int32_t t = aimovetime(f) + 2;
        PitchVector point{};
        int32_t vx = 0, vz = 0;
        aicontacttarget(f, o, t, &point, &vx, &vz);
        // The aim leads the target by the time to contact plus 2 ticks: vx at 2.0 (16.16) with t =
        // 10 adds 20. The 64-bit product prevents overflow.
        const int32_t dx = point.x + static_cast<int32_t>((static_cast<int64_t>(vx) * t) >> 16) - f->mover.x;
        const int32_t dz = point.z + static_cast<int32_t>((static_cast<int64_t>(vz) * t) >> 16) - f->mover.z;
        int32_t heading = calcheading(dx, dz) - aimoveheadingoffset(f);
        if (!f->control) {
            // Only computer-driven players miss their aim. Bit 0 of d picks the side and bit 1
            // doubles the error: at skill 12 it is 8 or 16 heading units of 1024, at skill 20
            // nothing.
            const uint32_t d = airandom() & 3;
            const int32_t wobble = (20 - playerskill(f, SKILL_MOVEREACH)) * int32_t(1 + (d >> 1));
            heading += (d & 1) ? wobble : -wobble;
        }
        const int32_t anim = aimoveanimation(f);
        playanimation(&ch, heading & 1023, anim, nullptr);
        const int32_t contact = aimovetime(f);
        const int32_t length = animlength(anim);
        if (contact > 0)
            aiaddtimedcut(contact);
        if (length > contact + 2)
            aiaddtimedcut(length);
        if (f->state == STATE_SLIDING)
            aiservices->cmtcontactthud(f);
        int32_t next = 1;
        // Against a keeper with the ball the move goes straight to step 5, where nothing is
        // challenged, unless the referee can judge it as a contest between opponents.
        if (r && keeperholding(r)) {
            const bool judged = matchstate.gametype != GAMETYPE_PRACTICE && matchstate.refereestrictness != 0 &&
                                aimovekind(f) != 0 && r->team != f->team;
            next = judged ? 1 : 5;
        }
        f->statearg = next;
        break;
    }
    case 1: {
        if (aipastcontact(f)) {
            finish(f, r, 0);
            f->statearg = 5;
            break;
        }
        if (animended(f)) {
            setdefaultstate(f);
            break;
        }
        if (r && aiopponentimmune(r, f))
            break;
        // With a named opponent the ball's reach is not tested in this step, and a failed attempt
        // is simply repeated on the next call.
        if (o) {
            if (challengeallowed(f) && aiapplychallenge(f, o, 0)) {
                aisetmovephase(f, 1);
                finish(f, r, 0);
                f->statearg = 5;
            }
            break;
        }
        // Bit 0 of k means near reach and bit 1 wide reach. Passed on as nofoul, either one clears
        // the foul from an ordinary challenge. A ball the keeper holds counts as out of reach.
        const int32_t k = keeperholding(r) ? 0 : aiballinreach(f, &aiball.position);
        judge(f, r, k);
        // A move of kind 0 gets the ball only after 60 ticks of possession or once the opponent is
        // down. judge() has to run first, so that a fall in this very call counts.
        if (aimovekind(f) != 0 || matchstate.possessionticks >= 60 || fell(f)) {
            if (k & 1) {
                f->statearg = 3;
            } else if (k & 2) {
                // A ball already moving away is knocked on at once; otherwise step 2 waits for it
                // to come into near reach.
                if (ballmovesaway(f)) {
                    finish(f, r, 0);
                    aiwinball(f, r);
                    f->statearg = 5;
                } else {
                    f->statearg = 2;
                }
            }
        }
        break;
    }
    case 2: {
        const int32_t k = keeperholding(r) ? 0 : aiballinreach(f, &aiball.position);
        judge(f, r, 1);
        if (k & 1) {
            f->statearg = 3;
        } else if (ballmovesaway(f) || !(k & 2) || animended(f) || aipastcontact(f)) {
            finish(f, r, 0);
            aiwinball(f, r);
            f->statearg = 5;
        }
        break;
    }
    case 3:
        // The loser is stunned even if somebody else holds the ball by now, in which case f does
        // not get it.
        if (r)
            r->countdown = aistunduration(r);
        if (!r || r == aiballholder()) {
            aisetballholder(f, 0);
            matchstate.lastcontrolled = f;
            finish(f, r, 1);
            aiservices->cmtcrowdreact(CROWD_BALLWON);
            f->statearg = 4;
            // Step 4 counts its window from here: entered at statetime 12, it judges challenges up
            // to statetime 71.
            f->actwork[ACTWORK_PHASESTART] = f->statetime;
            judge(f, r, 1);
        } else {
            f->statearg = 5;
        }
        break;
    case 4:
        if (animended(f)) {
            releasecontrol(f);
            if (aimovehandback(f) && f->team->humans > 0 && !f->control)
                takecontrol(f, nullptr);
            setplayerstate(f, STATE_DRIBBLE, 0, 0);
        } else if (f->statetime - f->actwork[ACTWORK_PHASESTART] < CONTROLWINDOW) {
            judge(f, r, 1);
        }
        break;
    default:
        if (animended(f)) {
            releasecontrol(f);
            setdefaultstate(f);
            // The count feeds aiballinreach(), where each completed move adds 2 to the reach of
            // computer-driven players, up to the caps there.
            if (!f->control)
                cs.completed++;
        }
        break;
    }
}

// Draws the outcome l and the foul code h, reports them to the referee, then puts the victim into
// the matching state. It returns 1 only when he goes down; a stumble returns 0, so the caller may
// challenge again later.
int aiapplychallenge(PlayerContext* f, PlayerContext* v, int32_t nofoul)
{
    if (!v || !aichallengeclose(f, v))
        return 0;
    const int32_t kind = aimovekind(f), cls = std::clamp<int32_t>(aimoveclass(f), 0, 3);
    int32_t l = CHALLENGE_NONE, h = 0;
    if (keeperholding(v)) {
        h = 4;
        l = f->state == STATE_CONTROL ? CHALLENGE_DOWN : CHALLENGE_FOULED;
    } else if (kind != 2) {
        if (f->state == STATE_SLIDING) {
            // Reaction skill sets the chance of a mere stumble: skill 10 gives 80 in 128, and from
            // 22 on it is certain.
            if (rand128() < 4 * playerskill(v, SKILL_REACTION) + 40) {
                l = CHALLENGE_STUMBLE;
            } else {
                l = rand128() < HARDFALLCHANCE[cls] ? CHALLENGE_FOULED : CHALLENGE_DOWN;
                // The foul is drawn apart from the fall, so a hard fall may carry no foul code. In
                // class 0, 64 draws in 128 give a foul, and 51 in 128 of those become code 5.
                if (rand128() < FOULCHANCE[cls])
                    h = rand128() < SEVEREFOULCHANCE[cls] ? 5 : 1;
            }
        } else if (cls == 2) {
            // Standing challenges set no foul code. The chance of a fall is 38, 64 or 76 in 128
            // for class 2, class 1 and the rest; in class 1 a failed draw still gives a stumble 89
            // times in 128.
            l = rand128() < 38 ? CHALLENGE_DOWN : CHALLENGE_NONE;
        } else if (cls == 1) {
            if (rand128() < 64)
                l = CHALLENGE_DOWN;
            else
                l = rand128() < 89 ? CHALLENGE_STUMBLE : CHALLENGE_NONE;
        } else {
            l = rand128() < 76 ? CHALLENGE_DOWN : CHALLENGE_NONE;
        }
        if (nofoul)
            h = 0;
    } else {
        // Kind 2 skips these draws: a full fall with code 2, whatever nofoul says.
        l = CHALLENGE_FOULED;
        h = 2;
    }
    if (cls == 2)
        aiservices->cmtchallengemark();
    // The fall animation is stored before setplayerstate() below, so it is in place when the
    // falling state begins.
    if (l >= CHALLENGE_DOWN)
        v->kickaux[2] = static_cast<int16_t>(aifallkind(kind, l, cls));
    if (l < CHALLENGE_DOWN && h != 0)
        h = 6;
    const PitchVector at = positionof(v);
    aireportfoul(h, f, v, &at, l >= CHALLENGE_FOULED ? 1 : 0);
    if (aifoul.offender && aifoul.victim == v)
        airefereecall(REFCALL_FOUL, v->team->teamindex);
    if (aifoul.kind != 0 && aifoul.kind != 6)
        matchstate.teamrecords[f->team->teamindex & 1].tackles++;
    switch (l) {
    case CHALLENGE_STUMBLE:
        setplayerstate(v, STATE_STUMBLE, 0, 0);
        break;
    case CHALLENGE_DOWN:
        aiservices->cmtsetplaycode(1);
        setplayerstate(v, STATE_KNOCKED, 0, 0);
        break;
    case CHALLENGE_FOULED: {
        setplayerstate(v, STATE_FALL, 0, 0);
        int32_t waiting = 0;
        if (!aiimpulsewaiting(v, &waiting, nullptr) || waiting != IMPULSE_FALL)
            aisendimpulse(v, aitacklefallheading(f, v), IMPULSE_FALL, FALLPRIORITY);
        aiservices->cmtsetplaycode(v->matchrec && (v->matchrec->recflags & REC_INJURED) ? 3 : 2);
        if ((f->team->teamindex & 1) == 1)
            aiservices->cmtcrowdreact(CROWD_FOULONTEAM1);
        break;
    }
    default:
        aiservices->cmtsetplaycode(0);
        break;
    }
    if (l < CHALLENGE_DOWN)
        return 0;
    aiservices->cmtcrowdfoulreact();
    aiservices->cmtcontactsounds(f);
    return 1;
}

// Measures from the animation's contact point, not the body: 22 standing, 40 sliding, 44 sliding
// in class 2. Kind 2 extends it to 44 standing and 60 sliding. A null victim or a team-mate is
// never close.
int aichallengeclose(PlayerContext* f, PlayerContext* v)
{
    if (!v || v->team == f->team)
        return 0;
    const PitchVector at = positionof(v);
    const int32_t c = contactdistance(f, &at);
    const bool sliding = f->state == STATE_SLIDING;
    int32_t e = sliding ? 40 : 22;
    if (aimovekind(f) == 2)
        e = sliding ? e + 20 : e * 2;
    else if (sliding && aimoveclass(f) == 2)
        e += 4;
    return c <= e ? 1 : 0;
}

// Returns bit 0 for near reach and bit 1 for wide reach. The height tested is the real ball's;
// target gives just x and z.
int32_t aiballinreach(PlayerContext* f, const PitchVector* target)
{
    if (aiball.position.y > BALLREACHHEIGHT || aiballtouchlocked())
        return 0;
    const int32_t c = contactdistance(f, target);
    const int32_t d = teamdistance(target->x - f->mover.x, target->z - f->mover.z);
    const int32_t level = std::clamp<int32_t>(f->team->levels[1], 0, 2);
    const int32_t h = playerskill(f, SKILL_MOVEREACH) / 2 + (f->control ? 0 : 2 * cs.completed);
    const bool classtwo = aimoveclass(f) == 2;
    // Near reach ends up between 8 and 48. A human-driven player of skill 10 at level 0 has h = 5,
    // so 40 + 5 - 8 = 37, or 21 when sliding.
    int32_t e = std::min(NEARREACH[level] + h - 8, 48);
    if (f->state == STATE_SLIDING)
        e -= 16;
    if (classtwo)
        e -= 16;
    // Wide reach stays between 16 and 64; the same player gets 56 + 5 - 8 = 53. Either the contact
    // point or the body may be that near.
    const int32_t g = std::max(std::min(WIDEREACH[level] + h - 8, 64) - (classtwo ? 32 : 0), 16);
    int32_t bits = std::max(e, 8) >= c ? 1 : 0;
    if (!(g < c && g < d))
        bits |= 2;
    return bits;
}

void aiwinball(PlayerContext* f, PlayerContext* v)
{
    aisetballholder(f, 0);
    if (v)
        v->countdown = aistunduration(v);
    // Twice his running speed, held to 15..28: a speed of 5 gives 15, 10 gives 20 and 16 gives 28.
    const int32_t speed = std::clamp(2 * f->mover.velocity.distance, WINSPEEDMIN, WINSPEEDMAX);
    aiballknock(f, f->mover.facing, speed);
    aireleaseball(f);
}

// Victims already down, human-driven players and keepers are not stunned. For others the cap bites
// early: skill 20 gives 0, 19 gives 8, 18 gives 16, and 17 or less gives 20.
int32_t aistunduration(const PlayerContext* v)
{
    if (v->state == STATE_FALL || v->state == STATE_KNOCKED || v->control || iskeeper(v))
        return 0;
    return std::min(8 * (20 - playerskill(v, SKILL_REACTION)), 20);
}

// The contact frame itself is still in time. A negative strike frame leaves no contact to wait
// for, so the window counts as closed.
int aipastcontact(PlayerContext* f)
{
    if (animended(f))
        return 1;
    const MotionChannel& ch = f->motion;
    if (!ch.playback)
        return f->statetime > aimovetime(f) ? 1 : 0;
    const int32_t contact = getstrikeframe(&ch);
    return contact < 0 || getanimtime(&ch) > contact ? 1 : 0;
}

// Collects the rows whose mask has all the needed bits and draws one. Kind 1, class 2 and
// CHALLENGE_DOWN need 4 + 64 + 256 = 324, which only mask 508 contains, so the result is animation
// 32. Without a match the first row serves.
int32_t aifallkind(int32_t kind, int32_t outcome, int32_t moveclass)
{
    const uint16_t need = static_cast<uint16_t>(KINDBIT[kind & 3] | CLASSBIT[moveclass & 3] |
                                                (outcome >= CHALLENGE_FOULED ? OUTCOMEBIT3 : OUTCOMEBIT2));
    int16_t candidates[FALLKINDS];
    uint32_t n = 0;
    for (const FallKind& k : FALLKINDTABLE)
        if ((k.mask & need) == need)
            candidates[n++] = k.anim;
    if (n == 0)
        return FALLKINDTABLE[0].anim;
    return candidates[airandom() % n];
}

// After a slide or a controlling move the victim falls the way he faces, otherwise away from the
// challenger. Between opposing teams that heading comes from the team's stored table.
int32_t aitacklefallheading(PlayerContext* f, PlayerContext* v)
{
    if (f->state == STATE_SLIDING || f->state == STATE_CONTROL)
        return v->mover.facing;
    int32_t h = calcheading(v->mover.x - f->mover.x, v->mover.z - f->mover.z);
    if (f->team && v->team == f->team->other)
        h = f->team->oppheading[f->index][v->index];
    return h;
}

// Immunity needs the match flag and hangs on the opponent's current animation, with separate lists
// for kinds 0 and 1 and none for others.
int aiopponentimmune(const PlayerContext* o, const PlayerContext* f)
{
    if (!(matchstate.flags & MATCHFLAG_IMMUNE))
        return 0;
    const int32_t a = o->motion.animid;
    switch (aimovekind(f)) {
    case 0:
        return a == 108 || a == 113 || a == 124 || a == 125;
    case 1:
        return a == 113 || a == 114 || a == 115;
    default:
        return 0;
    }
}

// Turns are in 1024ths of a circle, so -485 and 483 push the ball almost straight back. An unknown
// letter returns before either output is written.
int aidribblepush(char letter, int32_t heading, const PlayerContext* f, PitchVector* velocity, int32_t* value)
{
    int32_t turn, speed;
    switch (letter) {
    case 'm':
    case 'u':
        turn = -485, speed = 10;
        break;
    case 'n':
    case 't':
        turn = 483, speed = 10;
        break;
    case 'o':
        turn = -485, speed = 8;
        break;
    case 'p':
        turn = 483, speed = 8;
        break;
    case 'x':
    case 'z':
        turn = -385, speed = 8;
        break;
    case 'y':
    case '{':
        turn = 383, speed = 8;
        break;
    default:
        return 0;
    }
    // Wraps the sum into -512..511: heading 600 with turn 483 makes 1083, which becomes 59.
    const int32_t h = ((heading + turn + 512) & 1023) - 512;
    // Each point of turning skill adds about 1.3 percent, so skill 20 raises 10 to about 12.6. The
    // value below is rounded: dribbling skill 10 gives 47.7, stored as 48.
    const int32_t v = fxmul(speed * FX_ONE, FX_ONE + playerskill(f, SKILL_TURNING) * 850);
    TargetVector push{};
    calcpolar(v, h, &push);
    *velocity = {push.dx, 0, push.dz};
    *value = (45 * FX_ONE + 18000 * dribbleskill(f) + 0x8000) >> 16;
    return 1;
}

int32_t aichallengemoveclass(PlayerContext* player) { return aimoveclass(player); }
