// Player animation control: the numbered animation table that names the
// figures' motions, loaded and bound at match start; the motion channel every
// player (and the referee) plays through; the choice of running animation by
// speed, gait and show flags; turning animations; the motion library's
// per-frame events (strike, ball carry, branch and end of a motion); and the
// probes the planning code asks about an animation's travel and timing.
//
// Units: an animation frame here is one simulation tick, 256 motion clock
// units; a key frame of the stored motions is two. Blend times go to the
// motion library as frames x 256. `holdtick` and `choosetick` are the motion
// clock in ticks, kept in 16 bits and compared with wrap.
#pragma once
#include <algorithm>
#include <cstdint>

#include "match/animblock.h"
#include "match/fixmath.h"
#include "match/mover.h"
#include "motion/motion.h"

struct MotionChannel;

// A loaded animation: the block's record with its motion name resolved.
struct PlayerAnim {
    int16_t id;
    int16_t followon;
    int16_t fallback;
    int16_t heading;            // added to the heading the animation starts with
    MotionEntry* motion;        // null when the record names no motion
    uint16_t blend;             // frames, when started
    uint16_t followblend;       // frames, when started as a follow-on; also the
                                // frames a one-off keeps before it may end
    uint32_t flags;             // ANIMFLAG_*
};

// A branch function picks the animation that continues `current` (when
// asked at a branch frame, `next` is the current number too). It may leave a
// new branch function in `slot`; returning `current` keeps the animation.
struct AnimBranchSlot;
using AnimBranch = int32_t (*)(int32_t current, int32_t next, AnimBranchSlot* slot);
struct AnimBranchSlot {
    AnimBranch fn;
};

// Called at a kick's strike frame and at a scene animation's event frames.
using AnimEvent = void (*)(MotionChannel* channel);

// A fatigue row: the running animation of a fatigue level and its reference
// speed (16.16 speed >> 5), measured at load.
struct FatigueRow {
    uint16_t anim;
    uint16_t refspeed;
};

// chanflags
enum : uint8_t {
    CHAN_MAYTURN = 0x01,      // the mover may turn the player
    CHAN_LOCO = 0x02,         // a locomotion animation
    CHAN_NOBLOCK = 0x04,      // blockable reactions ignored
    CHAN_STEERING = 0x08,     // the mover drives the position
    CHAN_CARRY = 0x10,        // the ball is carried at the tracked point
    CHAN_RECHOOSE = 0x20,     // a new locomotion choice is due
    CHAN_RESTART = 0x40,      // restart the animation even when current
};

// showflags: the high half of the mover's moveflags.
enum : int32_t {
    SHOW_HANDS = 0x1,         // ball in the hands
    SHOW_SET4 = 0x2,
    SHOW_SET2 = 0x4,
    SHOW_INJURED = 0x8,
    SHOW_ATBALLRUN = 0x20,    // running at the ball
    SHOW_TURNONE = 0x40,      // turning one way
    SHOW_TURNOTHER = 0x80,    // turning the other way
    SHOW_RECHOOSE = 0x100,    // the gait or side-step changed
    SHOW_ATBALL = 0x200,
    SHOW_HELD = 0x800,        // ball held in the hands
};

struct MotionChannel {
    MoverRecord* mover;
    const PlayerAnim* anim;     // null before the first start
    AnimBranch branch;
    MotionState* playback;      // the newest state of the motion library's channel
    const MotionPose* restpose;
    int32_t showflags;          // high half of the mover's moveflags
    int32_t rate;               // 16.16 rate for the next locomotion choice, 0 none
    int16_t turnstep;           // heading added at each scene event
    int16_t counter;            // cleared when an animation starts
    int16_t holdtick;
    uint16_t choosetick;
    const FatigueRow* fatiguerow;
    int16_t startheading;
    uint8_t kind;               // locomotion kind 0..10, 11 for a one-off
    uint8_t chanflags;          // CHAN_*
    int32_t animid;             // number of the current animation (ANIM_NONE before any)
};

// Probe time codes.
constexpr int32_t ANIMTIME_EVENT = -100;     // the event mark
constexpr int32_t ANIMTIME_LAST = -99;       // frames - 2
constexpr int32_t ANIMTIME_STRIKE = -98;     // the blend-out mark, else the event mark
constexpr int32_t ANIMTIME_LENGTH = -97;

// Loads and binds the animation block of `blocksize` bytes against the
// motion bank (a motion archive image of `banksize` bytes). 0 with a message
// naming `filename` in `error` (when given) when the block is refused; the
// table is then empty and every start stands the player still.
int initanimations(const void* bank, uint32_t banksize, const void* block, uint32_t blocksize,
                   const char* filename, AnimEvent strikeevent, AnimEvent sceneevent, const char** error = nullptr);
void closeanimations();
int bindanimbank(const void* bank, uint32_t size);
void advanceanimclock(int32_t ticks);

const PlayerAnim* getanim(int32_t id);   // null beyond the table or before load
const FatigueRow* getfatiguerow(int level);
// The locomotion tables as built at load (set 0..4, kind 0..10).
int32_t locoanim(int set, int kind, int table);   // table 0 straight, 1 one way, 2 the other
int32_t locorefspeed(int set, int kind);
int32_t turnanim(int table, int turnkind, int column);

void resetmotionchannel(MotionChannel* channel, int clearlinks);
int32_t resolveanim(int32_t id);
int isanimavailable(int32_t id);
// Called with each animation number asked for (to play or to probe) that has
// no motion of its own and falls back to another; none: nothing is told. The
// match runner counts them.
using MissingAnimHook = void (*)(int32_t id);
void aisetmissinganimhook(MissingAnimHook hook);
int32_t startanim(MotionChannel* channel, int followon, int32_t id, AnimBranch branch, int32_t heading);
int32_t playanimation(MotionChannel* channel, int32_t heading, int32_t id, AnimBranch branch);
// The channel whose one-off animation is ending while its branch function
// runs (a branch is not told whose it is); none otherwise.
MotionChannel* animbranchchannel();
int playturn(MotionChannel* channel, int32_t turnkind, int32_t heading);
int32_t playsceneanim(MotionChannel* channel, int32_t rate, int32_t id, int32_t heading, int32_t blend, int mirror);
int32_t chooseloco(MotionChannel* channel);

void onlocoframe(MotionState* state);
void onoffframe(MotionState* state);
void onbranchframe(MotionState* state);
void onsceneframe(MotionState* state);

// A one-off animation's root travel and heading given to its mover.
void followoneoff(MotionChannel* channel, MoverRecord* mover);
// A steered figure whose gait or side-step changed gets a new locomotion
// choice at its next frame.
[[gnu::always_inline]] inline void askrechoose(MotionChannel* ch)
{
    if ((ch->showflags & SHOW_RECHOOSE) && (ch->chanflags & CHAN_STEERING))
        ch->chanflags |= CHAN_RECHOOSE;
}
// Advances the channel's playback to the motion clock; a one-off animation
// then moves its mover. Inline: every figure comes here every step.
[[gnu::always_inline]] inline void advancemotion(MotionChannel* channel, MoverRecord* mover)
{
    MotionChannel* ch = channel;
    if (!ch)
        return;
    askrechoose(ch);
    if (!ch->playback)
        return;
    motadvance(&ch->playback);
    if (ch->kind == 11 && ch->playback && mover)
        followoneoff(ch, mover);
}
// advancemotion, then the root's height (16.16, 0 without a motion) for a
// mover whose step hands the playback his position next (pushmotion),
// nothing reading or turning it in between: a steered playback's root is not
// brought up to date then, as that position replaces its travel. The advance
// and the height are one call into the motion library.
[[gnu::always_inline]] inline int32_t advancemotionheight(MotionChannel* channel, MoverRecord* mover)
{
    MotionChannel* ch = channel;
    if (!ch)
        return 0;
    askrechoose(ch);
    if (!ch->playback)
        return 0;
    const int32_t height = motadvanceheight(&ch->playback);
    MotionState* s = ch->playback;
    if (!s)
        return 0;
    if (ch->kind == 11 && mover)
        followoneoff(ch, mover);
    // A root not steered is brought up to date now, as animrootheight does:
    // its travel moves the playback along the heading it has before the
    // step turns it.
    if ((ch->chanflags & CHAN_STEERING) && ch->anim)
        return height;
    return motgetrootheight(s);
}
// Hands the mover's headings and (when it steers or was placed) position to
// the playback, and the twist between facing and motion. Inline, as is the
// root height: every figure's step ends with both.
[[gnu::always_inline]] inline void pushmotion(MotionChannel* channel, const PitchVector* facepoint, MoverRecord* mover, int placed)
{
    MotionChannel* ch = channel;
    if (!ch || !ch->playback || !ch->anim || !mover)
        return;
    MotionState* s = ch->playback;
    const bool steer = (ch->chanflags & CHAN_STEERING) != 0;
    // Placed before it turns: a travel a loop's wrap left owed is replaced
    // then, instead of worked out along the old heading first.
    if (steer || placed) {
        const MotionVec p = {mover->x16, 0, mover->z16};
        motsetposition(s, &p);
    }
    if (((ch->chanflags & CHAN_MAYTURN) && !(ch->chanflags & CHAN_RECHOOSE)) || facepoint)
        motsetheading(s, (((ch->kind != 0 ? mover->course : mover->facing) + ch->anim->heading + 512) & 1023) - 512);
    int32_t turn = 0;
    if (steer && !(ch->showflags & SHOW_HELD))
        turn = std::clamp(((mover->facing - motgetheading(s) + 512) & 1023) - 512, -171, 171);
    motsetturn(s, turn);
}
void advancerefmotion(MotionChannel* channel, MoverRecord* mover);
// Height of the current pose's root, 16.16 (0 without a motion).
[[gnu::always_inline]] inline int32_t animrootheight(const MotionChannel* channel)
{
    return channel && channel->playback ? motgetrootheight(channel->playback) : 0;
}
// Height of the root standing at rest (the rest pose's), 16.16: the figure's
// size comes with its motions. 80 without a rest pose. Kept with the table
// and inline: every figure's step measures its height from it.
extern int32_t animrestheight;
inline int32_t animstandheight()
{
    return animrestheight;
}

int32_t probeanim(int32_t id, int32_t from, int32_t to, int pointfrom, int pointto, int32_t* distance,
                  int32_t* heading);
int32_t probeheight(int32_t id, int32_t time);
int32_t probeheading(int32_t id, int32_t time);
int32_t animlength(int32_t id);
int32_t animfirstevent(int32_t id);
int32_t animlastframe(int32_t id);
int32_t animstrikeframe(int32_t id);
int32_t probecurrent(const MotionChannel* channel, int32_t time, int point, int32_t* distance, int32_t* heading);

void gettrackedpoint(const MotionChannel* channel, PitchVector* out);
int32_t getanimtime(const MotionChannel* channel);
int32_t getfirstevent(const MotionChannel* channel);
int32_t getstrikeframe(const MotionChannel* channel);
