// Motion playback: states set up from requests, advanced against the motion
// clock, marks and ticks reported through the callback, root travel and the
// cross-fades between the states of a channel.
#include "lib/core/bytes.h"
#include "lib/core/maths.h"
#include "motion/motionlib.h"

namespace {

bool hasdata(const MotionState* s)
{
    return s && s->data;
}

// What the state keeps of its motion's data (see motreadmarks). Forced
// inline: every motion started reads it.
[[gnu::always_inline]] inline void readmarks(MotionState* s)
{
    s->eventmark = s->blendmark = -1;
    s->markdue = INT32_MAX;
    s->data = s->motion ? s->motion->data : nullptr;
    s->rows = nullptr;
    s->rowshift = 9;
    s->rowlast = 0;
    if (!s->data)
        return;
    // Rows built from other data than the entry holds now are not its rows.
    if (const MotionRows* r = s->motion->rows; r && r->data == s->data && !r->rows.empty()) {
        s->rows = r->rows.data();
        s->rowshift = r->shift;
        s->rowlast = r->last;
    }
    const uint8_t* d = reinterpret_cast<const uint8_t*>(s->data);
    const int32_t event = static_cast<int16_t>(readle16(d + MOTION_EVENT));
    const int32_t blendout = static_cast<int16_t>(readle16(d + MOTION_BLENDOUT));
    s->eventmark = event < 0 ? -1 : event * 256;
    s->blendmark = blendout < 2 ? -1 : blendout * 256 - 512;
    if (s->eventmark >= 0)
        s->markdue = s->eventmark;
    if (s->blendmark >= 0 && s->blendmark < s->markdue)
        s->markdue = s->blendmark;
}

}  // namespace

void motreadmarks(MotionState* s)
{
    readmarks(s);
}

namespace {

// Starts the walk at the first stored frame of the motion, with the header
// words every fetch needs.
void startwalk(MotionState* s, const MotionData* data)
{
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(data);
    s->walkdata = data;
    s->walkindex = 0;
    s->walkframe = bytes + readle16(bytes + MOTION_FIRSTFRAME);
    s->walkshift = motishalfrate(data) ? 10 : 9;
    s->walklast = motframecount(data) - 1;
}

// Stored frame n (0..last) of the state's motion, walked along the frames'
// size words from where the last call left off, or from the first frame.
const uint8_t* playstoredframe(MotionState* s, const MotionData* data, int32_t n)
{
    if (s->walkdata != data || !s->walkframe || n < s->walkindex)
        startwalk(s, data);
    while (s->walkindex < n) {
        s->walkframe += readle16(s->walkframe);
        ++s->walkindex;
    }
    return s->walkframe;
}

// The fraction of the way from a time's key frame to the next, 16-bit, and
// that frame's number held to the stored ones, for the walk's motion.
[[gnu::always_inline]] inline int32_t fractionat(const MotionState* s, int32_t time)
{
    // The time's low `shift` bits moved to the top of the word and down to
    // the 16 bits of the fraction.
    const int32_t shift = s->walkshift;
    return static_cast<int32_t>((static_cast<uint32_t>(time) << (32 - shift)) >> 16);
}

[[gnu::always_inline]] inline int32_t storedframe(const MotionState* s, int32_t index)
{
    return index < 0 ? 0 : index > s->walklast ? s->walklast : index;
}

// The key frame after stored frame n (the last is its own next).
[[gnu::always_inline]] inline const uint8_t* frameafter(const MotionState* s, const uint8_t* frame, int32_t n)
{
    return n < s->walklast ? frame + readle16(frame) : frame;
}

// Brings the state's two key frames and the fraction between them to its time.
// Forced inline: the root, heading and marks ask for it for every figure every
// step, and mostly find the frames already fetched.
[[gnu::always_inline]] inline void fetchframes(MotionState* s)
{
    if (!hasdata(s)) {
        s->current = s->next = nullptr;
        s->fraction = 0;
        return;
    }
    const MotionData* data = s->data;
    // Every change of the time clears `computed`: frames fetched since are
    // still the time's frames.
    if ((s->computed & MOTCOMP_FRAMES) && s->current && s->walkdata == data)
        return;
    // A walk of another motion (or none yet) starts over, and the frames
    // then are fetched whatever the index.
    const bool started = s->walkdata != data || !s->walkframe;
    if (started)
        startwalk(s, data);
    const int32_t index = s->time >> s->walkshift;
    s->fraction = fractionat(s, s->time);
    if (index != s->frameindex || !s->current || started) {
        const int32_t n = storedframe(s, index);
        if (n == s->walkindex + 1) {
            // The next stored frame, as the time mostly moves on: one step
            // of the walk, inline.
            s->walkframe += readle16(s->walkframe);
            s->walkindex = n;
            s->current = s->walkframe;
        } else {
            s->current = playstoredframe(s, data, n);
        }
        s->next = frameafter(s, s->current, n);
        s->frameindex = index;
        // What else is computed was computed for this time from the rows.
        s->computed |= MOTCOMP_FRAMES;
    } else {
        s->computed |= MOTCOMP_FRAMES;
    }
}

// The decoded key frames for a pose: the same frames as `current` and `next`,
// with their channel values.
void decodedframes(MotionState* s, const uint8_t** current, const uint8_t** next)
{
    motcachereset(&s->cache, s->motion);
    const int32_t last = motframecount(s->data) - 1;
    *current = motcachefetch(&s->cache, s->frameindex);
    *next = motcachefetch(&s->cache, s->frameindex + 1 > last ? last : s->frameindex + 1);
}

// Value n of two key frames interpolated by a 16-bit fraction, in 16.16.
[[gnu::always_inline]] inline int32_t interpolate(const uint8_t* current, const uint8_t* next, int32_t fraction,
                                                  int n)
{
    const int32_t a = motframevalue(current, n) * 4096;
    const int32_t b = motframevalue(next, n) * 4096;
    return a + static_cast<int32_t>(((static_cast<int64_t>(b) - a) * fraction + 0x8000) >> 16);
}

// The frames' value n interpolated to the state's time. Forced inline: the
// root's values are read for every figure every step.
[[gnu::always_inline]] inline int32_t interpolated(const MotionState* s, int n)
{
    return interpolate(s->current, s->next, s->fraction, n);
}

// The row of the key frame at a time (held to the stored frames) and the
// 16-bit fraction of the way to the next: the same frames and fraction as
// fetched for that time.
struct RowAt {
    const MotionRow* row;
    int32_t fraction;
};
[[gnu::always_inline]] inline RowAt rowat(const MotionState* s, int32_t time)
{
    const int32_t index = time >> s->rowshift;
    // One unsigned comparison for the times within the motion, nearly all.
    const int32_t n = static_cast<uint32_t>(index) <= static_cast<uint32_t>(s->rowlast) ? index
                      : index < 0                                                        ? 0
                                                                                         : s->rowlast;
    return {s->rows + n, static_cast<int32_t>((static_cast<uint32_t>(time) << (32 - s->rowshift)) >> 16)};
}

// Root value i (x, y, z) at the row's fraction, as `interpolate` finds it.
[[gnu::always_inline]] inline int32_t rowroot(const RowAt& at, int i)
{
    return at.row->root[i] +
           static_cast<int32_t>((static_cast<int64_t>(at.row->rootstep[i]) * at.fraction + 0x8000) >> 16);
}

// The root at the row's fraction, x negated when mirrored.
[[gnu::always_inline]] inline MotionVec rootfromrow(const MotionState* s, const RowAt& at)
{
    MotionVec r = {rowroot(at, 0), rowroot(at, 1), rowroot(at, 2)};
    if (s->options & MOTOPT_MIRROR)
        r.x = -r.x;
    return r;
}

// The heading turned since the motion's start at the row's fraction, as
// `headingfromframes` finds it.
[[gnu::always_inline]] inline void headingfromrow(MotionState* s, const RowAt& at)
{
    const int32_t delta = at.row->heading + ((at.row->turn * at.fraction) >> 16);
    s->headingdelta = (s->options & MOTOPT_MIRROR) ? -delta : delta;
    s->computed |= MOTCOMP_HEADING;
}

// The root at a time of the state's motion, as an update then found it,
// from its rows or else the stored frames there (the frames fetched for the
// state's own time stay).
MotionVec rootat(MotionState* s, int32_t time)
{
    if (s->rows)
        return rootfromrow(s, rowat(s, time));
    if (!hasdata(s))
        return {0, 0, 0};
    const MotionData* data = s->data;
    if (s->walkdata != data || !s->walkframe)
        startwalk(s, data);
    const int32_t fraction = fractionat(s, time);
    const int32_t n = storedframe(s, time >> s->walkshift);
    const uint8_t* current = playstoredframe(s, data, n);
    const uint8_t* next = frameafter(s, current, n);
    MotionVec r = {interpolate(current, next, fraction, MOTIONVALUE_ROOT),
                   interpolate(current, next, fraction, MOTIONVALUE_ROOT + 1),
                   interpolate(current, next, fraction, MOTIONVALUE_ROOT + 2)};
    if (s->options & MOTOPT_MIRROR)
        r.x = -r.x;
    return r;
}

// The heading turned since the motion's start, from the frames fetched for
// the state's time: the shorter way between the two key frames' headings.
[[gnu::always_inline]] inline void headingfromframes(MotionState* s)
{
    int32_t delta = 0;
    if (s->current) {
        const int32_t h0 = motframevalue(s->current, MOTIONVALUE_HEADING);
        const int32_t h1 = motframevalue(s->next, MOTIONVALUE_HEADING);
        const int32_t forward = (h1 - h0) & 1023, backward = (h0 - h1) & 1023;
        if (forward < backward)
            delta = h0 + ((forward * s->fraction) >> 16);
        else
            delta = h1 + ((backward * (MOTION_ONE - s->fraction)) >> 16);
        if (s->options & MOTOPT_MIRROR)
            delta = -delta;
    }
    s->headingdelta = delta;
    s->computed |= MOTCOMP_HEADING;
}

// Moves the position by the root's travel from `from` to `r`, along the
// heading.
void travel(MotionState* s, const MotionVec& from, const MotionVec& r)
{
    const int32_t dx = (s->options & MOTOPT_NOSIDEWAYS) ? 0 : r.x - from.x;
    const int32_t dz = (s->options & MOTOPT_NOFORWARD) ? 0 : r.z - from.z;
    if (dx || dz) {
        // The pitch is far smaller than 16.16 reaches; only damaged data
        // could carry a figure round, and then it wraps instead of overflowing.
        s->position.x = static_cast<int32_t>(s->position.x + ((int64_t(dx) * s->cosine - int64_t(dz) * s->sine) >> 16));
        s->position.z = static_cast<int32_t>(s->position.z + ((int64_t(dx) * s->sine + int64_t(dz) * s->cosine) >> 16));
    }
}

// A loop wrapped at its end (the state's time now): the travel up to there
// is owed to the position instead of made, from the root it would have run
// from. Only with rows, which let the roots be found at any time later.
void owetravel(MotionState* s)
{
    if (s->basepending & MOTBASE_WRAP)
        motpaytravel(s);
    s->wrapbase = (s->basepending & MOTBASE_PLACED) ? s->basetime : MOTION_NOBASE;
    s->wrapto = s->time;
    s->basepending = MOTBASE_WRAP;
}

// Brings the root offset up to date; the travel since the last update
// moves the figure along its heading.
void updateroot(MotionState* s)
{
    if (s->computed & MOTCOMP_ROOT)
        return;
    if (s->basepending) {
        // A wrap's travel owed is made first; set up, wrapped or placed since
        // the last update, the travel runs from the root of that time.
        if (s->basepending & MOTBASE_WRAP)
            motpaytravel(s);
        if (s->basepending & MOTBASE_PLACED)
            s->previousroot = rootat(s, s->basetime);
        s->basepending = 0;
    }
    const bool rows = s->rows != nullptr;
    RowAt at = {nullptr, 0};
    MotionVec r = {0, 0, 0};
    if (rows) {
        at = rowat(s, s->time);
        r = rootfromrow(s, at);
    } else {
        fetchframes(s);
        if (s->current) {
            r = {interpolated(s, MOTIONVALUE_ROOT), interpolated(s, MOTIONVALUE_ROOT + 1),
                 interpolated(s, MOTIONVALUE_ROOT + 2)};
            if (s->options & MOTOPT_MIRROR)
                r.x = -r.x;
        }
    }
    travel(s, s->previousroot, r);
    s->previousroot = r;
    s->root = r;
    s->computed |= MOTCOMP_ROOT;
    // The height follows the motion whether or not it travels: a jump on
    // the spot rises too.
    s->position.y = r.y;
    // Whoever asks for the root asks for the heading too (the mover, every
    // step): it comes from the same frames or row.
    if (!(s->computed & MOTCOMP_HEADING)) {
        if (rows)
            headingfromrow(s, at);
        else
            headingfromframes(s);
    }
}

void updateheading(MotionState* s)
{
    if (s->computed & MOTCOMP_HEADING)
        return;
    if (s->rows)
        return headingfromrow(s, rowat(s, s->time));
    fetchframes(s);
    headingfromframes(s);
}

void updatetrackpoint(MotionState* s)
{
    updateroot(s);
    if (s->computed & MOTCOMP_TRACK)
        return;
    // The root may have come from the rows: the frames are fetched here.
    fetchframes(s);
    if (s->current) {
        const int32_t x = interpolated(s, MOTIONVALUE_TRACK);
        const int32_t z = interpolated(s, MOTIONVALUE_TRACK + 2);
        const int64_t rx = int64_t((s->options & MOTOPT_MIRROR) ? -x : x) - s->root.x;
        const int64_t rz = int64_t(z) - s->root.z;
        s->trackpoint.x = static_cast<int32_t>(s->position.x + ((rx * s->cosine - rz * s->sine) >> 16));
        s->trackpoint.z = static_cast<int32_t>(s->position.z + ((rx * s->sine + rz * s->cosine) >> 16));
        s->trackpoint.y = interpolated(s, MOTIONVALUE_TRACK + 1);
    } else {
        s->trackpoint = {s->position.x, 0, s->position.z};
    }
    s->computed |= MOTCOMP_TRACK;
}

// The event and blend-out marks of the state's motion in its time units, -1
// where it has none: read together, as the advance looks at both.
struct Marks {
    int32_t event, blendout;
};
[[gnu::always_inline]] inline Marks marksof(const MotionState* s)
{
    return {s->eventmark, s->blendmark};
}

void sethead(MotionState* s, int32_t heading)
{
    s->heading = heading;
    sincostable(-heading, &s->sine, &s->cosine);
}

// Calls the callback with the state's time moved to `at` (unless the state
// asks for the real time), then puts the time back. The frames are not
// fetched here: whatever the callback reads fetches them for the time it
// sees, and most calls read none.
// The time comes back from the state itself: a callback that started another
// motion on this state has set it to that motion's start.
void callat(MotionState* s, int32_t at, bool movetick)
{
    s->savedtime = s->time;
    if (!(s->options & MOTOPT_REALTIME)) {
        s->time = at;
        if (movetick)
            s->tickmark = at;
        s->computed = 0;
    }
    s->callback(s);
    if (s->time != s->savedtime) {
        s->time = s->savedtime;
        s->computed = 0;
    }
}

// Wraps a looping time into the motion; a motion of no length stays at 0.
void wrap(MotionState* s, int32_t* tickmark)
{
    if (s->length <= 0) {
        s->time = 0;
        return;
    }
    while (s->time >= s->length) {
        s->time -= s->length;
        if (tickmark)
            *tickmark -= s->length;
    }
}

void freeinchannel(MotionState** channel, MotionState* s, MotionState** next)
{
    const bool newest = *channel == s;
    MotionState* taken = motfree(s);
    if (newest)
        *channel = taken;
    *next = taken;
}

// A callback that cross-faded into a new motion made the state the one
// fading out: its time now moves with the new one. Only a callback does, so
// only the branches that made one ask.
[[gnu::always_inline]] inline bool fadedout(MotionState* s, MotionState** next, int32_t clock)
{
    if (!(s->options & MOTOPT_FADEOUT))
        return false;
    s->lastclock = clock;
    *next = s->older;
    return true;
}

// Advances one state to the clock; `next` gets the state the walk goes on
// with. Forced inline: both advances walk every figure's states every step.
[[gnu::always_inline]] inline void advanceone(MotionState** channel, MotionState* s, MotionState** next, int32_t clock)
{
    *next = s->older;
    if (s->options & MOTOPT_FADEOUT)
        return;
    if (s->lastclock >= clock)
        return;
    int32_t step = clock - s->lastclock;
    if (step > MOTION_MAXSTEP)
        step = MOTION_MAXSTEP;
    const int32_t scaled = motmulround(step, s->rate);
    if (scaled == 0)
        return;

    if (!(s->options & MOTOPT_PAUSED)) {
        s->time += scaled;
        s->computed = 0;
        if ((s->options & MOTOPT_HASOLDER) && s->older) {
            MotionState* o = s->older;
            o->time += scaled;
            o->computed = 0;
            if (o->time >= o->length) {
                if (o->options & MOTOPT_LOOP)
                    wrap(o, nullptr);
                else if (!(o->options & MOTOPT_KEEPOLDER))
                    motendfade(s);
            }
        }
    }

    if (s->time >= s->length) {
        if (s->options & MOTOPT_LOOP) {
            s->options |= MOTOPT_LOOPED;
            wrap(s, &s->tickmark);
            const int32_t wrapped = s->time;
            s->time = s->length;
            s->computed = 0;
            // The root at the end: a steered figure is placed before anyone
            // reads his position, so with rows the travel is only owed.
            if (s->rows)
                owetravel(s);
            else
                updateroot(s);
            if (s->callback) {
                s->savedtime = wrapped;
                if (!(s->options & MOTOPT_REALTIME))
                    s->tickmark = s->time;
                // Whatever the callback reads of the frames, of this state
                // or an older one, fetches them: most wraps read none.
                s->callback(s);
            } else {
                s->savedtime = wrapped;
            }
            s->time = s->savedtime;
            s->computed = 0;
            // motsetrootbase, keeping what is still owed.
            s->basetime = s->time;
            s->basepending = MOTBASE_PLACED | (s->basepending & MOTBASE_WRAP);
            if (!(s->options & MOTOPT_REALTIME))
                s->tickmark = -1;
        } else {
            s->options |= MOTOPT_ENDED;
            if (s->callback)
                callat(s, s->length, true);
        }
        if (fadedout(s, next, clock))
            return;
        // Ended only here: a state that ends is let go of in the same
        // advance, unless a callback cross-faded out of it (above), and a
        // callback that started another motion on it cleared the bit.
        if (s->options & MOTOPT_ENDED) {
            if (s->options & MOTOPT_HASOLDER)
                motendfade(s);
            freeinchannel(channel, s, next);
            return;
        }
    } else if (s->time >= s->markdue && !(s->options & MOTOPT_BLENDOUTPASSED)) {
        // A mark passed already is not looked up again (the blend-out comes
        // last), nor are marks not reached yet; a callback may start another
        // motion, whose marks count then. The time first: most motions have
        // no mark, or one still ahead.
        Marks marks = marksof(s);
        if (!(s->options & MOTOPT_EVENTPASSED) && marks.event >= 0 && s->time >= marks.event) {
            s->options |= MOTOPT_EVENT | MOTOPT_EVENTPASSED;
            if (s->callback) {
                callat(s, marks.event, true);
                marks = marksof(s);
            }
        }
        if (!(s->options & MOTOPT_BLENDOUTPASSED) && marks.blendout >= 0 && s->time >= marks.blendout) {
            s->options &= ~(MOTOPT_BLENDOUT | MOTOPT_EVENTPASSED | MOTOPT_BLENDOUTPASSED);
            s->options |= MOTOPT_BLENDOUT | MOTOPT_BLENDOUTPASSED;
            if (s->callback)
                callat(s, marks.blendout, true);
        }
        if (fadedout(s, next, clock))
            return;
    }

    // Not ended: the end's branch above lets an ended state go. (A state
    // kept ended fades out, and the advance returns for it at its start.)
    if (s->callback && s->time - s->tickmark >= MOTION_TICKUNITS) {
        s->options |= MOTOPT_TICK;
        s->tickmark += MOTION_TICKUNITS;
        callat(s, s->tickmark, false);
    }

    if (s->options & MOTOPT_RAMP) {
        s->weight += static_cast<int32_t>((static_cast<int64_t>(scaled) * s->weightstep) >> 8);
        if (s->weight >= MOTION_ONE) {
            motendfade(s);
            s->weight = MOTION_ONE;
            s->options &= ~MOTOPT_FADEIN;
        } else if (s->weight <= 0) {
            freeinchannel(channel, s, next);
            return;
        }
    }
    s->lastclock = clock;
    *next = s->older;
}

// Pose of one state at its time, by the interpolation switch.
void posestate(MotionState* s, MotionPose* pose, int32_t weight, bool blend)
{
    fetchframes(s);
    if (!s->current)
        return;
    const uint8_t *current, *decodednext;
    decodedframes(s, &current, &decodednext);
    const int mirror = (s->options & MOTOPT_MIRROR) ? 1 : 0;
    const uint8_t* next = motinterpolating() ? decodednext : nullptr;
    if (blend) {
        if (next)
            motinterblendpose(pose, next, s->data, current, mirror, s->heading, s->fraction, weight);
        else
            motblendpose(pose, mirror, s->data, current, s->heading, weight);
    } else if (next) {
        motinterpose(pose, next, s->data, current, mirror, s->heading, s->fraction);
    } else {
        motdecodepose(pose, mirror, s->data, current, s->heading);
    }
}

}  // namespace

void motsetup(MotionState* s, const MotionRequest* request)
{
    const int32_t missingbefore = motmissingpart(s);
    if (s->motion)
        motrelease(s->motion);
    s->motion = request->motion;
    motacquire(s->motion);
    readmarks(s);

    const int32_t t = request->start;
    s->tickmark = t;
    const MotionState* o = s->older;
    if (o && (o->options & MOTOPT_TICK) && o->savedtime > o->time)
        s->tickmark = t - (o->savedtime - o->time);
    s->weight = 0;
    s->weightstep = 0;
    s->rate = MOTION_ONE;
    s->savedtime = s->time = t;
    s->options = request->options | (s->options & (MOTOPT_INUSE | MOTOPT_HASOLDER));
    // The data read with the marks is what motgetlength measures.
    s->length = motvaluecount(s->data) > 80 ? 512 : motmulround(motdatalength(s->data), s->rate);

    s->user = request->user;
    s->users[0] = request->users[0];
    s->users[1] = request->users[1];
    s->callback = request->callback;
    sethead(s, request->heading);
    s->position = request->position;
    s->steering = 0;
    s->computed = 0;
    s->frameindex = -1;
    s->current = s->next = nullptr;
    s->walkdata = nullptr;
    s->walkframe = nullptr;
    s->walkindex = 0;
    s->headingdelta = 0;
    s->cache.motionindex = -1;
    s->cache.entry = nullptr;
    s->cache.data = nullptr;
    s->cache.decoded = 0;
    s->previousroot = {0, 0, 0};
    motsetrootbase(s);
    // The missing count follows every state that takes or leaves a motion.
    motmissingadjust(motmissingpart(s) - missingbefore);
}

void motpaytravel(MotionState* s)
{
    const MotionVec from = s->wrapbase == MOTION_NOBASE ? s->previousroot : rootat(s, s->wrapbase);
    const MotionVec r = rootat(s, s->wrapto);
    travel(s, from, r);
    // As the update at the wrap left them.
    s->previousroot = r;
    s->root = r;
    s->position.y = r.y;
    s->basepending &= ~MOTBASE_WRAP;
}

void motcheckstartmarks(MotionState* s)
{
    const Marks marks = marksof(s);
    if (marks.event >= 0 && s->time >= marks.event)
        s->options |= MOTOPT_EVENT | MOTOPT_EVENTPASSED;
    if (marks.blendout >= 0 && s->time >= marks.blendout) {
        s->options &= ~(MOTOPT_BLENDOUT | MOTOPT_EVENTPASSED | MOTOPT_BLENDOUTPASSED);
        s->options |= MOTOPT_BLENDOUT | MOTOPT_BLENDOUTPASSED;
    }
}

MotionState* motplay(MotionState** channel, const MotionRequest* request)
{
    MotionState* s = *channel;
    if (s) {
        motendfade(s);
    } else {
        s = motpooltake();
        if (!s)
            return nullptr;
        *channel = s;
    }
    motsetup(s, request);
    s->lastclock = motgettime();
    s->weight = MOTION_ONE;
    s->options &= ~MOTOPT_HASOLDER;
    if (s->callback) {
        motcheckstartmarks(s);
        s->callback(s);
    }
    return s;
}

MotionState* motblendto(MotionState** channel, const MotionRequest* request, int32_t blendtime)
{
    MotionState* current = *channel;
    if (current && blendtime >= 512 && motgetfreecount() > 0) {
        motendfade(current);
        if (!(current->options & MOTOPT_LOOP) && blendtime > current->length - current->time)
            blendtime = current->length - current->time;
        if (blendtime >= 512) {
            MotionState* s = motinsertnewer(current);
            *channel = s;
            current->options |= MOTOPT_FADEOUT;
            motsetup(s, request);
            s->options |= MOTOPT_RAMP | MOTOPT_HASOLDER | MOTOPT_FADEIN;
            int32_t step = MOTION_ONE / (blendtime / 256);
            if (step < 256)
                step = 256;
            s->weightstep = step;
            current->weight = MOTION_ONE - step;
            s->weight = step;
            s->lastclock = motgettime();
            if (s->callback) {
                motcheckstartmarks(s);
                s->callback(s);
            }
            return s;
        }
    }
    return motplay(channel, request);
}

namespace {

[[gnu::always_inline]] inline void advancechannel(MotionState** channel)
{
    // The callbacks start and fade motions but never move the clock.
    const int32_t clock = motgettime();
    MotionState* s = *channel;
    while (s) {
        MotionState* next = nullptr;
        advanceone(channel, s, &next, clock);
        s = next;
    }
}

// The root's height from the frames at the state's time, with the heading
// that the same caller asks next fetched from the same frames.
[[gnu::always_inline]] inline int32_t heightfromframes(MotionState* s)
{
    // From the rows, without the stored frames: whoever needs those fetches
    // them for the time.
    if (s->rows) {
        const RowAt at = rowat(s, s->time);
        if (!(s->computed & MOTCOMP_HEADING))
            headingfromrow(s, at);
        return rowroot(at, 1);
    }
    fetchframes(s);
    if (!(s->computed & MOTCOMP_HEADING))
        headingfromframes(s);
    return s->current ? interpolated(s, MOTIONVALUE_ROOT + 1) : 0;
}

}  // namespace

void motadvance(MotionState** channel)
{
    advancechannel(channel);
}

int32_t motadvanceheight(MotionState** channel)
{
    advancechannel(channel);
    MotionState* s = *channel;
    if (!s)
        return 0;
    if (s->computed & MOTCOMP_ROOT)
        return s->position.y;
    return heightfromframes(s);
}

// Flattened: every figure comes here once a step, after its advance.
[[gnu::flatten]] void motcomputeroot(MotionState* state)
{
    updateroot(state);
}

void motcomputeheading(MotionState* state)
{
    updateheading(state);
}

// The root's height without the root: the frames, and the heading that the
// same caller asks next, are fetched for the time all the same.
int32_t motcomputeheight(MotionState* state)
{
    return heightfromframes(state);
}

void motgetposition(MotionState* state, MotionVec* out)
{
    updateroot(state);
    *out = {state->position.x, 0, state->position.z};
}


void motgettrackpoint(MotionState* state, MotionVec* out)
{
    updatetrackpoint(state);
    *out = state->trackpoint;
}

int32_t motgetframetag(MotionState* state)
{
    if (!state)
        return 0;
    fetchframes(state);
    return state->current ? motframevalue(state->current, MOTIONVALUE_TAG) : 0;
}

void motgetframeoffsets(MotionState* state, int32_t* current, int32_t* next)
{
    *current = *next = 0;
    if (!state)
        return;
    fetchframes(state);
    int32_t a = motframevalue(state->current, MOTIONVALUE_SIDE), b = motframevalue(state->next, MOTIONVALUE_SIDE);
    if (state->options & MOTOPT_MIRROR) {
        a = -a;
        b = -b;
    }
    *current = a;
    *next = b;
}

const uint8_t* motgetframe(MotionState* state, int32_t n)
{
    if (!hasdata(state))
        return nullptr;
    motcachereset(&state->cache, state->motion);
    return motcachefetch(&state->cache, n);
}

int32_t motgetpose(MotionState* state, MotionPose* pose)
{
    if (!hasdata(state))
        return 0;
    posestate(state, pose, MOTION_ONE, false);
    int32_t steering = state->steering;
    if (motcrossfading() && (state->options & MOTOPT_HASOLDER) && state->older) {
        const int32_t weight = MOTION_ONE - state->weight;
        for (MotionState* o = state->older; o; o = o->older) {
            if (hasdata(o))
                posestate(o, pose, weight, true);
            steering += motmulround(int64_t(o->steering) - steering, weight);
        }
        motnormalisepose(pose);
    }
    if (steering)
        mottwistpose(pose, steering);
    return motframevalue(state->current, MOTIONVALUE_TAG);
}

int32_t motposestate(MotionState* state, MotionPose* pose)
{
    if (!hasdata(state))
        return 0;
    posestate(state, pose, MOTION_ONE, false);
    if (state->steering)
        mottwistpose(pose, state->steering);
    return motframevalue(state->current, MOTIONVALUE_TAG);
}

void motbuildskeleton(MotionState* state, BoneMatrix* bones, MotionPose* pose)
{
    updateroot(state);
    motgetpose(state, pose);
    const MotionVec root = {state->position.x, 0, state->position.z};
    motbuildbones(bones, pose, &root);
}

void motendfade(MotionState* state)
{
    state->weight = MOTION_ONE;
    state->options &= ~(MOTOPT_RAMP | MOTOPT_HASOLDER);
    while (state->older && (state->older->options & MOTOPT_FADEOUT))
        motfree(state->older);
}

void motendallfades(MotionState* state)
{
    state->weight = MOTION_ONE;
    state->options &= ~(MOTOPT_RAMP | MOTOPT_HASOLDER);
    while (state->older)
        motfree(state->older);
}

MotionState* motinsertolder(MotionState* state)
{
    MotionState* s = motpooltake();
    if (!s)
        return nullptr;
    s->newer = state;
    s->older = state->older;
    if (state->older)
        state->older->newer = s;
    state->older = s;
    state->options |= MOTOPT_HASOLDER;
    return s;
}

MotionState* motinsertnewer(MotionState* state)
{
    MotionState* s = motpooltake();
    if (!s)
        return nullptr;
    s->older = state;
    s->newer = state->newer;
    if (state->newer)
        state->newer->older = s;
    state->newer = s;
    s->options |= MOTOPT_HASOLDER;
    return s;
}

MotionState* motfree(MotionState* state)
{
    if (state->motion)
        motrelease(state->motion);
    MotionState* older = state->older;
    MotionState* newer = state->newer;
    if (newer) {
        newer->older = older;
        if (!older)
            newer->options &= ~MOTOPT_HASOLDER;
    }
    if (older)
        older->newer = newer;
    motpoolput(state);
    return older;
}
