// The replay recorder and playback.
//
// The ring holds packed frames back to back. Packed frame i (from the oldest)
// turns frame i into frame i + 1; the newest frame is kept whole in one of the
// two key records, so any kept frame is rebuilt by subtracting differences
// from the newest. A packed frame never straddles the ring's end: the last
// 641 bytes are kept for the frame that begins at or before the wrap limit.
#include "present/replay.h"

#include <cstring>
#include <vector>

#include "lib/core/bytes.h"
#include "lib/core/memory.h"
#include "match/ball.h"
#include "match/eventbus.h"
#include "match/eventholds.h"
#include "match/matchstate.h"
#include "match/playerctx.h"
#include "match/referee.h"
#include "match/teamblock.h"
#include "motion/motion.h"
#include "present/camera.h"
#include "present/playmatch.h"

namespace {

// Keeps a rolling record of the match as packed differences and plays it, or a saved copy, one
// frame at a time in either direction. All state sits in one shared Recorder, which rplinit must
// open before anything can be recorded or played. A recorded frame swaps the two key records and
// appends the difference between them; rplstartplayback copies the newest frame aside and indexes
// the differences, which the step calls then add or subtract. Recording stands still during
// playback, so the ring cannot move under the index. Readers go through the shown pointer, which
// pausing, playing and stopping redirect.
constexpr int32_t FIGURE_REFEREE = 22;
constexpr int32_t OFFPITCH = 32016;
constexpr int32_t PITCHLIMIT = 32000;
constexpr uint32_t MARKCAP = 65536;

struct Recorder {
    uint8_t* ring;
    int32_t size;
    uint8_t* wraplimit;
    uint8_t* write;
    uint8_t* oldest;
    int32_t last = -1;            // packed frames in the ring; -1 empty
    ReplayFrame* key[2];
    int toggle;
    ReplayFrame* shown;
    ReplayFrame* newest;
    ReplayFrame* previous;
    ReplayFrame* work;
    const uint8_t** index;        // one entry for every packed frame that can fit
    int32_t indexcap;
    int32_t end;
    // Frame number within the playback, 0 for the oldest and end for the newest; index[position]
    // leads one frame forward.
    int32_t position;
    int32_t id = -1;
    int playing;
    int paused;
    int owned;
    // Counts recorded frames only, so it stands still through a pause or a playback.
    uint32_t sincemark;
};

Recorder rec;
ReplayCapture capturefunc = rplcaptureframe;
// The figures' pose buffers (the figure drawing reads them).
MotionPose poses[REPLAY_FIGURES];

int32_t packedlength(const uint8_t* p)
{
    return static_cast<int32_t>(readbe16(p));
}

// Indexes `count` packed frames of the ring from `from`, wrapping at the limit.
void indexring(uint8_t* from, int32_t count)
{
    uint8_t* p = from;
    for (int32_t i = 0; i < count && i < rec.indexcap; i++) {
        rec.index[i] = p;
        p += packedlength(p);
        // This test must match the one in rplrecordframe, since no marker in the ring tells where
        // the writer went back to the base.
        if (p > rec.wraplimit)
            p = rec.ring;
    }
}

// rplcopyout has already joined a saved stream into one piece, so there is no wrap to follow. The
// entries point into the caller's block, which must stay in place until playback stops.
void indexstream(const uint8_t* stream, int32_t count)
{
    const uint8_t* p = stream;
    for (int32_t i = 0; i < count && i < rec.indexcap; i++) {
        rec.index[i] = p;
        p += packedlength(p);
    }
}

void dropoldest()
{
    rec.oldest += packedlength(rec.oldest);
    rec.last--;
    if (rec.oldest > rec.wraplimit)
        rec.oldest = rec.ring;
}

int16_t clampcoordinate(int32_t whole)
{
    return static_cast<int16_t>(whole);
}

void capturefigure(ReplayFrame* frame, int32_t f, const MoverRecord& mover, const MotionChannel& channel)
{
    int32_t x = mover.x, z = mover.z;
    // One coordinate out of range moves both to 32016, which fits 16 bits and lies outside the
    // accepted range. For x = 40000 and z = 100 both become 32016, where a bare cast would turn
    // 40000 into -25536.
    if (x < -PITCHLIMIT || x > PITCHLIMIT || z < -PITCHLIMIT || z > PITCHLIMIT)
        x = z = OFFPITCH;
    frame->position[f][0] = clampcoordinate(x);
    frame->position[f][1] = clampcoordinate(mover.y);
    frame->position[f][2] = clampcoordinate(z);
    frame->position[f][3] = static_cast<int16_t>(mover.facing);
    if (channel.playback)
        motpackstate(&frame->motion[f], channel.playback);
}

void resume(int) { rplpauserecording(0); }
void pause(int) { rplpauserecording(1); }
void reset(int) { rplreset(); }

// Returns 1 without pausing while aireplayholds answers nonzero; the call that finds no hold
// pauses and returns 0.
int pauselater(int id, uint32_t ticks)
{
    if (aireplayholds(id, ticks))
        return 1;
    rplpauserecording(1);
    return 0;
}

int markandpauselater(int id, uint32_t ticks)
{
    if (aireplayholds(id, ticks))
        return 1;
    // The mark is cleared at the pause itself, so frames recorded during the hold do not count
    // towards it.
    rplresetmark();
    rplpauserecording(1);
    return 0;
}

}  // namespace

const char* rplgetversion()
{
    return "$VAROVER$REPLAYV13-0-5";
}

int32_t rplindexcapacity(int32_t size)
{
    return static_cast<int32_t>(static_cast<uint32_t>(size) / REPLAY_PACKEDHEAD + 2);
}

void rplinit(int32_t size, uint32_t memflags)
{
    // An open recorder is left as it is. The least size puts the wrap limit at least one full-size
    // packed frame past the base.
    if (rec.ring || size < REPLAY_PACKEDMAX * 2)
        return;
    const int32_t cap = rplindexcapacity(size);
    auto* ring = static_cast<uint8_t*>(reservememadr("REPLAY", size, memflags));
    auto* f0 = static_cast<ReplayFrame*>(reservememadr("REP_F0", sizeof(ReplayFrame), memflags));
    auto* f1 = static_cast<ReplayFrame*>(reservememadr("REP_F1", sizeof(ReplayFrame), memflags));
    auto* fw = static_cast<ReplayFrame*>(reservememadr("REP_FW", sizeof(ReplayFrame), memflags));
    auto* index = static_cast<const uint8_t**>(reservememadr("REP_PTR", cap * int32_t(sizeof(void*)), memflags));
    if (!ring || !f0 || !f1 || !fw || !index) {
        // Without its memory the match simply records nothing.
        for (void* b : {static_cast<void*>(ring), static_cast<void*>(f0), static_cast<void*>(f1),
                        static_cast<void*>(fw), static_cast<void*>(index)})
            if (b)
                freememadr(b);
        return;
    }
    rec = Recorder{};
    rec.ring = ring;
    rec.size = size;
    rec.wraplimit = ring + size - REPLAY_PACKEDMAX;
    rec.key[0] = f0;
    rec.key[1] = f1;
    rec.work = fw;
    rec.index = index;
    rec.indexcap = cap;
    rec.newest = rec.shown = f0;
    rec.previous = f1;
    rplreset();
    rec.owned = 1;
}

void rplreset()
{
    // The id -1 stops a playback whoever started it. This comes first because the index may point
    // into the ring that is wiped below.
    rplstopplayback(-1);
    if (!rec.ring)
        return;
    rec.oldest = rec.write = rec.ring;
    rec.last = -1;
    rec.end = 0;
    rec.toggle = 0;
    std::memset(rec.ring, 0, static_cast<size_t>(rec.size));
    std::memset(rec.key[0], 0, sizeof(ReplayFrame));
    std::memset(rec.key[1], 0, sizeof(ReplayFrame));
    rplresetmark();
}

void rplclose()
{
    rplstopplayback(-1);
    if (rec.owned) {
        freememadr(rec.ring);
        freememadr(rec.key[0]);
        freememadr(rec.key[1]);
        freememadr(rec.work);
        freememadr(rec.index);
    }
    rec = Recorder{};
}

void rplrecordframe()
{
    if (!rec.ring || rec.playing)
        return;
    // A paused recorder still shows the live match. The frame goes into the older key record,
    // which the next recorded frame overwrites anyway, so the newest recorded frame stays whole
    // for the next difference.
    if (rec.paused) {
        capturefunc(rec.previous);
        rec.shown = rec.previous;
        return;
    }
    rec.toggle ^= 1;
    rec.newest = rec.key[rec.toggle];
    rec.previous = rec.key[rec.toggle ^ 1];
    rec.shown = rec.newest;
    rec.sincemark++;
    capturefunc(rec.newest);
    // The first frame after a reset has nothing to differ from: last goes from -1 to 0 and the
    // ring stays empty.
    if (++rec.last == 0)
        return;
    // A full-size frame fits here because the loop below cleared the space during an earlier call.
    rec.write += rplpackdelta(rec.write, rec.newest, rec.previous);
    if (rec.write > rec.wraplimit)
        rec.write = rec.ring;
    // Frees what the next packed frame may need. With write at offset 1000 and oldest at 1400, the
    // gap of 400 is under 641, so old frames go until the gap is wide enough or oldest wraps to
    // the base. An oldest position below write is in no danger until write itself wraps.
    while (rec.oldest >= rec.write && rec.oldest - rec.write < REPLAY_PACKEDMAX && rec.last > 0)
        dropoldest();
}

void rplsetcapture(ReplayCapture capture)
{
    capturefunc = capture ? capture : rplcaptureframe;
}

// During playback only the flag changes; rplstopplayback reads it to choose the frame shown
// afterwards.
void rplpauserecording(int pause)
{
    rec.paused = pause;
    if (!rec.playing && rec.ring)
        rec.shown = pause ? rec.previous : rec.newest;
}

void rplresetmark()
{
    rec.sincemark = 0;
}

uint32_t rplgetmarkticks()
{
    return rec.sincemark < MARKCAP ? rec.sincemark : MARKCAP;
}

uint32_t rplgetframecount()
{
    return static_cast<uint32_t>(rec.last + 1);
}

int rplisplaying()
{
    return rec.playing;
}

// Playback opens on the newest frame, at position end, so a caller that wants to begin earlier
// steps back first. The result counts frames, one more than the packed ones: 299 packed frames
// give 300.
int32_t rplstartplayback(const void* saved, int32_t id)
{
    if (rec.playing || !rec.ring)
        return 0;
    rec.id = id;
    const ReplayFrame* start;
    const uint8_t* stream = nullptr;
    int32_t end;
    if (saved) {
        const auto* body = static_cast<const uint8_t*>(saved);
        end = static_cast<int32_t>(readle32(body));
        start = reinterpret_cast<const ReplayFrame*>(body + 4);
        stream = body + REPLAY_BODYHEAD;
    } else {
        end = rec.last;
        start = rec.newest;
    }
    // More packed frames than the index can hold cannot come from a ring of
    // this size: such a copy is refused rather than read past the index.
    if (end < 0 || end > rec.indexcap) {
        rec.id = -1;
        return 0;
    }
    rec.end = end;
    rec.playing = 1;
    rec.shown = rec.work;
    // The steps alter this copy; newest must stay whole, because the next recorded difference is
    // taken against it.
    std::memcpy(rec.work, start, sizeof(ReplayFrame));
    rec.position = end;
    // The ring is walked from the oldest frame, on from the ring base once
    // it passes the wrap limit, exactly as the frames were written.
    if (stream)
        indexstream(stream, end);
    else
        indexring(rec.oldest, end);
    return end + 1;
}

int rplstepforward(int32_t n)
{
    if (!rec.playing || n < 1)
        return -1;
    const int32_t to = rec.position + n < rec.end ? rec.position + n : rec.end;
    // Entry i leads from frame i to i + 1. From position 7 with end 9, a step of 5 is cut to 2,
    // applies entries 7 and 8 and returns 1.
    for (int32_t i = rec.position; i < to; i++)
        rplapplydelta(rec.work, rec.index[i], 1);
    rec.position = to;
    aieventops.raise(MATCHEVENT_UPDATEEND);
    return to == rec.end ? 1 : 0;
}

int rplstepback(int32_t n)
{
    if (!rec.playing || n < 1)
        return -1;
    const int32_t to = rec.position - n > 0 ? rec.position - n : 0;
    // Differences come off in reverse order, each from the frame it produced: from position 5 a
    // step of 3 undoes entries 4, 3 and 2 and stops at frame 2.
    for (int32_t i = rec.position - 1; i >= to; i--)
        rplapplydelta(rec.work, rec.index[i], -1);
    rec.position = to;
    aieventops.raise(MATCHEVENT_UPDATEEND);
    return to == 0 ? 1 : 0;
}

int rplstopplayback(int32_t id)
{
    if (!rec.playing)
        return 0;
    if (rec.id >= 0 && id >= 0 && rec.id != id)
        return 0;
    rec.shown = rec.paused ? rec.previous : rec.newest;
    rec.id = -1;
    rec.playing = 0;
    return 1;
}

void* rplcopyout(int32_t n, void* buffer, int32_t limit)
{
    if (!rec.ring)
        return nullptr;
    const int32_t frames = rec.last + 1;
    // A run of n frames needs n - 1 packed ones. With 300 frames recorded and 100 asked for, n
    // becomes 99 and the walk below skips 299 - 99 = 200.
    n = (n < frames ? n : frames) - 1;
    if (n < 0)
        return nullptr;
    // The newest n packed frames: skip the older ones from the oldest position.
    uint8_t* start = rec.oldest;
    for (int32_t i = 0; i < rec.last - n; i++) {
        start += packedlength(start);
        if (start > rec.wraplimit)
            start = rec.ring;
    }
    for (;;) {
        // The span: one piece when it lies below the write position, else up
        // to where the walk crosses the wrap limit and on from the ring base.
        int32_t first = 0, second = 0;
        if (start < rec.write || n == 0) {
            first = n == 0 ? 0 : static_cast<int32_t>(rec.write - start);
        } else {
            // The walk follows the lengths because the bytes between the last frame before the
            // wrap and the ring's end belong to no kept frame and must not be copied.
            uint8_t* p = start;
            while (p <= rec.wraplimit)
                p += packedlength(p);
            first = static_cast<int32_t>(p - start);
            second = static_cast<int32_t>(rec.write - rec.ring);
        }
        const int32_t total = REPLAY_BODYHEAD + first + second;
        if (buffer && total > limit && n > 0) {
            // Lower n by one: the oldest packed frame of the span goes.
            start += packedlength(start);
            if (start > rec.wraplimit)
                start = rec.ring;
            n--;
            continue;
        }
        if (buffer && total > limit)
            return nullptr;   // not even the newest frame fits
        auto* out = static_cast<uint8_t*>(buffer ? buffer : reservememadr("REPCOPY", total, MEM_HIGHEND));
        if (!out)
            return nullptr;
        writele32(out, static_cast<uint32_t>(n));
        std::memcpy(out + 4, rec.newest, sizeof(ReplayFrame));
        std::memcpy(out + REPLAY_BODYHEAD, start, static_cast<size_t>(first));
        if (second)
            std::memcpy(out + REPLAY_BODYHEAD + first, rec.ring, static_cast<size_t>(second));
        return out;
    }
}

void rplcaptureframe(ReplayFrame* frame)
{
    std::memset(frame, 0, sizeof(ReplayFrame));
    frame->ball[0] = static_cast<int16_t>(aiball.position.x);
    frame->ball[1] = static_cast<int16_t>(aiball.position.y);
    frame->ball[2] = static_cast<int16_t>(aiball.position.z);
    frame->ballrow = static_cast<int16_t>(aiball.rollframe);
    frame->ballheading = static_cast<int16_t>(aiball.rollheading);
    const uint32_t count0 = matchstate.teams[0].onpitch < TEAMPLAYERS ? matchstate.teams[0].onpitch : TEAMPLAYERS;
    const uint32_t count1 = matchstate.teams[1].onpitch < TEAMPLAYERS ? matchstate.teams[1].onpitch : TEAMPLAYERS;
    // Four nibbles, from the lowest: first team's count, second team's count, framecontact,
    // framepart. Counts of 11 and 11 with 2 and 1 give 0x12BB; rplgetframedata takes them apart
    // again.
    frame->counts = static_cast<uint16_t>((count0 & 15) | (count1 & 15) << 4 | (aiball.framecontact & 15) << 8 |
                                          (aiball.framepart & 15) << 12);
    for (int t = 0; t < 2; t++) {
        const uint32_t count = t ? count1 : count0;
        for (uint32_t i = 0; i < count; i++)
            if (const PlayerContext* p = matchstate.teams[t].players[i])
                capturefigure(frame, t * TEAMPLAYERS + int32_t(i), p->mover, p->motion);
    }
    capturefigure(frame, FIGURE_REFEREE, aireferee.refmover, aireferee.refmotion);
}

// Player entries are written only up to the frame's counts, so the caller's entries beyond them
// keep their old values. With no recorder open, an all-zero frame is reported.
void rplgetframedata(int32_t* firstpos, int32_t* firsthead, int32_t* secondpos, int32_t* secondhead,
                     int32_t* refereepos, int32_t* refereehead, int32_t* ballpos, int32_t* balldraw,
                     int32_t* netfirst, int32_t* netsecond)
{
    static const ReplayFrame empty{};
    const ReplayFrame* f = rec.shown ? rec.shown : &empty;
    const int32_t counts[2] = {f->counts & 15, (f->counts >> 4) & 15};
    int32_t* pos[2] = {firstpos, secondpos};
    int32_t* head[2] = {firsthead, secondhead};
    for (int t = 0; t < 2; t++)
        for (int32_t i = 0; i < counts[t] && i < TEAMPLAYERS; i++) {
            const int16_t* p = f->position[t * TEAMPLAYERS + i];
            pos[t][3 * i] = p[0];
            pos[t][3 * i + 1] = p[1];
            pos[t][3 * i + 2] = p[2];
            head[t][i] = p[3];
        }
    const int16_t* r = f->position[FIGURE_REFEREE];
    refereepos[0] = r[0];
    refereepos[1] = r[1];
    refereepos[2] = r[2];
    *refereehead = r[3];
    ballpos[0] = f->ball[0];
    ballpos[1] = f->ball[1];
    ballpos[2] = f->ball[2];
    int32_t frame = 0;
    const int32_t camheading = matchcamera ? camgetheading(matchcamera) : 0;
    const int side = aigetheadingzone(f->ballrow, f->ballheading, camheading, &frame);
    *balldraw = frame | (side ? 0x80 : 0);
    *netfirst = (f->counts >> 8) & 15;
    *netsecond = (f->counts >> 12) & 15;
}

// Each figure has one buffer, so a pose lasts until the next call for the same figure. A figure
// outside 0 to 22 is moved to the nearer end, and out is set even when the result is 0.
int32_t rplposeplayer(int32_t figure, MotionState* state, MotionPose** out, int flag)
{
    if (figure < 0)
        figure = 0;
    if (figure > FIGURE_REFEREE)
        figure = FIGURE_REFEREE;
    MotionPose* pose = &poses[figure];
    *out = pose;
    if (rec.playing)
        return motunpackstate(&rec.shown->motion[figure], pose, figure);
    if (!state)
        return 0;
    return flag ? motposestate(state, pose) : motgetpose(state, pose);
}

void rplgetballpos(int32_t* xyz)
{
    if (!rec.playing) {
        xyz[0] = xyz[1] = xyz[2] = 0;
        return;
    }
    xyz[0] = rec.shown->ball[0];
    xyz[1] = rec.shown->ball[1];
    xyz[2] = rec.shown->ball[2];
}

void rplregisterevents()
{
    for (int id : {0, 25, 29})
        aiaddeventhandler(id, resume);
    for (int id : {1, 4, 9, 30})
        aiaddeventhandler(id, pause);
    for (int id : {7, 15})
        aiaddeventhandler(id, reset);
    // These two are tasks because their pause may have to wait for a hold; event 20 also restarts
    // the mark count.
    aiaddeventtask(2, pauselater);
    aiaddeventtask(20, markandpauselater);
}

const ReplayFrame* rplgetshownframe()
{
    return rec.shown;
}

int32_t rplcheckbody(const void* body, int32_t size, int32_t indexmax, int (*frameok)(const ReplayFrame*))
{
    if (size < REPLAY_BODYHEAD)
        return -1;
    const auto* b = static_cast<const uint8_t*>(body);
    const int32_t n = static_cast<int32_t>(readle32(b));
    if (n < 0 || n > indexmax)
        return -1;
    // Walk the stream forward, each packed frame checked against what is left.
    std::vector<const uint8_t*> packed(static_cast<size_t>(n));
    const uint8_t* p = b + REPLAY_BODYHEAD;
    const uint8_t* const bodyend = b + size;
    for (int32_t i = 0; i < n; i++) {
        // Passing the bytes left lets the check refuse a frame that runs over the body's end,
        // before its position is stored for the rebuild below.
        const int32_t length = rplcheckpacked(p, static_cast<size_t>(bodyend - p));
        if (!length)
            return -1;
        packed[static_cast<size_t>(i)] = p;
        p += length;
    }
    // Every frame the playback can show, rebuilt back from the newest.
    ReplayFrame frame;
    std::memcpy(&frame, b + 4, sizeof frame);
    if (frameok && !frameok(&frame))
        return -1;
    // A sound newest frame can still lead to a bad older one, so each rebuilt frame is tested in
    // turn.
    for (int32_t i = n - 1; i >= 0; i--) {
        rplapplydelta(&frame, packed[static_cast<size_t>(i)], -1);
        if (frameok && !frameok(&frame))
            return -1;
    }
    // Bytes after the last packed frame are not examined, so a body may be longer than its stream.
    return n;
}
