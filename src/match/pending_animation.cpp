// Stand-in: player animation control (see pending.h).
#include "match/pending.h"

#include "motion/motion.h"

// Keeps a motion channel's bookkeeping without playing any frames. playanimation and
// resetmotionchannel write the channel's id, kind and flags, while advancing, turning and pushing
// leave the channel untouched. The motion clock is the one thing that really moves, through
// advanceanimclock.
void aiinitanimations(const void* animdata, const void* animindex, uint32_t animcount)
{
    (void)animdata;
    (void)animindex;
    notepending("aiinitanimations", static_cast<int32_t>(animcount));
}

void closeanimations()
{
    notepending("closeanimations", 0);
}

void advanceanimclock(int32_t ticks)
{
    notepending("advanceanimclock", ticks);
    // The low eight bits are dropped on each call and not carried over: 600 passes on 2, and 255
    // passes on 0.
    motaddtime(ticks >> 8);   // 256 motion units a tick
}

int32_t playanimation(MotionChannel* channel, int32_t heading, int32_t id, int (*branch)(MotionChannel*))
{
    channel->animid = id;
    channel->branch = branch;
    channel->startheading = static_cast<int16_t>(heading);
    channel->kind = 11;
    // No motion plays a one-off to its end yet: the mover keeps steering.
    channel->chanflags &= static_cast<uint8_t>(~CHAN_RECHOOSE);
    notepending("playanimation", id);
    return id;
}

void resetmotionchannel(MotionChannel* channel, int clearlinks)
{
    // The links go only on request. With clearlinks at zero the three pointers outlive the reset,
    // while id, kind and flags are rewritten either way.
    if (clearlinks) {
        channel->anim = nullptr;
        channel->branch = nullptr;
        channel->playback = nullptr;
    }
    channel->animid = 458;   // standing
    channel->kind = 0;
    // A plain assignment, so a flag outside these three does not survive the reset.
    channel->chanflags = CHAN_MAYTURN | CHAN_LOCO | CHAN_STEERING;
    notepending("resetmotionchannel", clearlinks);
}

void advancemotion(MotionChannel* channel, MoverRecord* mover)
{
    (void)channel;
    (void)mover;
    notepending("advancemotion", 0);
}

void gettrackedpoint(const MotionChannel* channel, PitchVector* out)
{
    *out = channel->mover ? PitchVector{channel->mover->x, 0, channel->mover->z} : PitchVector{0, 0, 0};
}

int playturn(MotionChannel* channel, int32_t turnkind, int32_t heading)
{
    (void)channel;
    (void)heading;
    notepending("playturn", turnkind);
    return 0;   // no turning animations: the mover turns the player itself
}

void pushmotion(MotionChannel* channel, const PitchVector* facepoint, MoverRecord* mover, int placed)
{
    (void)channel;
    (void)facepoint;
    (void)mover;
    (void)placed;
}

int32_t animrootheight(const MotionChannel* channel)
{
    (void)channel;
    return 0;
}
