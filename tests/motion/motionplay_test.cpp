// Playback: requests, the clock, marks and ticks through the callback, root
// travel, loops, ends and cross-fades.
#include "motion/motion.h"

#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <string>
#include <tuple>

#include "motionfixture.h"

namespace {

struct Seen {
    uint32_t options;
    int32_t time;
    bool operator==(const Seen&) const = default;
};
std::vector<Seen> seen;

void record(MotionState* s)
{
    seen.push_back({s->options, s->time});
}

class MotionPlay : public MotionLib {
protected:
    void SetUp() override
    {
        MotionLib::SetUp();
        seen.clear();
        MotionWriteSpec marked = walkmotion(9);   // length 4096
        marked.event = 3;                         // 768
        marked.blendout = 6;                      // 6 x 256 - 512 = 1024
        MotionWriteSpec one = walkmotion(1);
        one.event = 0;
        registerandbind({"WALK4", "WALK9", "MARKED", "ONE", "SIDEWAYS", "TURN", "NOTBOUND"},
                        {walkmotion(4), walkmotion(9), marked, one, walkmotion(5, 0, 8), walkmotion(5, 16, 0, 10)});
    }
    // Moves the clock to `clock` and advances the channel.
    void at(int32_t clock, MotionState** channel)
    {
        motsettime(clock);
        motadvance(channel);
    }
};

TEST_F(MotionPlay, ShortBlendsCut)
{
    const struct {
        const char* why;
        uint32_t options;   // of the current motion
        int32_t time;       // the current motion's time
        int32_t blend;
        bool fades;
    } cases[] = {
        {"blend of 511", 0, 0, 511, false},
        {"blend of 512", 0, 0, 512, true},
        {"511 left of a one-off", 0, 4096 - 511, 2048, false},
        {"512 left of a one-off", 0, 4096 - 512, 2048, true},
        {"511 left of a loop", MOTOPT_LOOP, 4096 - 511, 2048, true},
    };
    for (const auto& c : cases) {
        motresetstates();
        MotionState* channel = nullptr;
        const MotionRequest current = request("WALK9", c.options, c.time);
        MotionState* first = motplay(&channel, &current);
        const MotionRequest next = request("WALK4");
        MotionState* s = motblendto(&channel, &next, c.blend);
        EXPECT_EQ(channel, s) << c.why;
        EXPECT_EQ(s != first, c.fades) << c.why;
        EXPECT_EQ((s->options & MOTOPT_HASOLDER) != 0, c.fades) << c.why;
        EXPECT_EQ(s->motion, motfind("WALK4")) << c.why;
        EXPECT_EQ(motgetfreecount(), states - (c.fades ? 2 : 1)) << c.why;
    }

    // No free state: a cut.
    motresetstates();
    std::vector<MotionState*> channels(size_t(states), nullptr);
    const MotionRequest r = request("WALK9");
    for (MotionState*& c : channels)
        motplay(&c, &r);
    MotionState* before = channels[0];
    EXPECT_EQ(motblendto(&channels[0], &r, 2048), before);
    EXPECT_EQ(before->older, nullptr);
}

TEST_F(MotionPlay, CrossFadeWeightsAndTheOldStateFreed)
{
    MotionState* channel = nullptr;
    const MotionRequest walk = request("WALK9", MOTOPT_LOOP);
    motplay(&channel, &walk);
    MotionState* old = channel;
    const MotionRequest next = request("WALK4", MOTOPT_LOOP);
    MotionState* s = motblendto(&channel, &next, 2048);
    ASSERT_EQ(s->older, old);
    EXPECT_EQ(s->weightstep, MOTION_ONE / 8);
    EXPECT_EQ(s->weight, MOTION_ONE / 8);
    EXPECT_EQ(old->weight, MOTION_ONE * 7 / 8);
    EXPECT_EQ(s->options & (MOTOPT_RAMP | MOTOPT_HASOLDER | MOTOPT_FADEIN),
              MOTOPT_RAMP | MOTOPT_HASOLDER | MOTOPT_FADEIN);
    EXPECT_TRUE(old->options & MOTOPT_FADEOUT);

    for (int32_t clock = 256; clock < 1792; clock += 256) {
        at(clock, &channel);
        EXPECT_EQ(s->weight, MOTION_ONE / 8 + clock * (MOTION_ONE / 8) / 256);
        EXPECT_EQ(old->weight, MOTION_ONE * 7 / 8);   // it stays
        EXPECT_EQ(s->older, old);
        EXPECT_EQ(old->time, clock);                   // moved by its newer state
    }
    at(1792, &channel);
    EXPECT_EQ(s->weight, MOTION_ONE);
    EXPECT_EQ(s->older, nullptr);
    EXPECT_EQ(s->options & (MOTOPT_RAMP | MOTOPT_HASOLDER | MOTOPT_FADEIN), 0u);
    EXPECT_EQ(old->options & MOTOPT_INUSE, 0u);
    EXPECT_EQ(motgetfreecount(), states - 1);
    EXPECT_EQ(channel, s);
}

TEST_F(MotionPlay, LongGapsAndRates)
{
    const struct {
        int32_t rate;
        int32_t clock;
        int32_t time;
    } cases[] = {
        {MOTION_ONE, 10000, 3072},
        {MOTION_ONE / 2, 10000, 1536},
        {MOTION_ONE / 2, 1000, 500},
        {0, 10000, 0},
        {-MOTION_ONE, 1000, 0},   // a negative rate is stored as 0
    };
    for (const auto& c : cases) {
        motresetstates();
        MotionState* channel = nullptr;
        const MotionRequest r = request("WALK9", MOTOPT_LOOP);
        MotionState* s = motplay(&channel, &r);
        motsetrate(s, c.rate);
        EXPECT_GE(s->rate, 0);
        at(c.clock, &channel);
        EXPECT_EQ(s->time, c.time) << c.rate << " " << c.clock;
        // The rest of the gap is not made up later.
        at(c.clock, &channel);
        EXPECT_EQ(s->time, c.time) << c.rate << " " << c.clock;
    }

    // Rate 0 never ends a one-off.
    motresetstates();
    MotionState* channel = nullptr;
    const MotionRequest r = request("WALK4");
    MotionState* s = motplay(&channel, &r);
    motsetrate(s, 0);
    for (int32_t clock = 1000; clock <= 20000; clock += 1000)
        at(clock, &channel);
    EXPECT_EQ(channel, s);
    EXPECT_EQ(s->time, 0);
    EXPECT_EQ(s->options & MOTOPT_ENDED, 0u);
}

TEST_F(MotionPlay, LoopWrapsAndTheCallbackSeesTheEnd)
{
    MotionState* channel = nullptr;
    const MotionRequest r = request("WALK4", MOTOPT_LOOP, 0, record);
    MotionState* s = motplay(&channel, &r);
    at(1400, &channel);
    seen.clear();
    at(1800, &channel);
    EXPECT_EQ(s->time, 264);
    EXPECT_TRUE(s->options & MOTOPT_LOOPED);
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen[0].time, 1536);
    EXPECT_TRUE(seen[0].options & MOTOPT_LOOPED);
    EXPECT_EQ(channel, s);
}

TEST_F(MotionPlay, MarksTicksAndTheEndInOrder)
{
    MotionState* channel = nullptr;
    const MotionRequest r = request("MARKED", 0, 0, record);
    MotionState* s = motplay(&channel, &r);
    const uint32_t used = MOTOPT_INUSE;
    const uint32_t event = used | MOTOPT_EVENT | MOTOPT_EVENTPASSED;
    const uint32_t blendout = used | MOTOPT_EVENT | MOTOPT_BLENDOUT | MOTOPT_BLENDOUTPASSED;
    const uint32_t tick = blendout | MOTOPT_TICK;
    std::vector<Seen> expect = {{used, 0}};
    EXPECT_EQ(seen, expect);
    const struct {
        int32_t clock;
        std::vector<Seen> calls;
    } steps[] = {
        {700, {}},
        {1400, {{event, 768}, {blendout, 1024}}},
        {2100, {{tick, 2048}}},
        {2800, {}},
        {3500, {{tick, 3072}}},
        {4200, {{tick | MOTOPT_ENDED, 4096}}},
    };
    for (const auto& step : steps) {
        seen.clear();
        at(step.clock, &channel);
        EXPECT_EQ(seen, step.calls) << "clock " << step.clock;
        if (channel) {
            EXPECT_EQ(s->time, step.clock) << "the time is put back after each call";
        }
    }
    EXPECT_EQ(channel, nullptr);
    EXPECT_EQ(motgetfreecount(), states);
}

// The marks come from the data bound to the motion when the advance looks:
// data bound or dropped while the state plays, or before a saved play is
// restored, brings its own marks (or none).
TEST_F(MotionPlay, MarksFollowTheDataBoundNow)
{
    MotionWriteSpec marked = walkmotion(9);
    marked.event = 3;   // 768
    enum Change { REBOUND, RESTORED, DROPPED };
    const struct {
        Change change;
        bool markedfirst;   // the data bound when the state starts
        bool fires;
    } cases[] = {
        {REBOUND, false, true},
        {RESTORED, false, true},
        {DROPPED, true, false},
    };
    for (const auto& c : cases) {
        motresetstates();
        bind("WALK9", c.markedfirst ? marked : walkmotion(9));
        MotionState* channel = nullptr;
        const MotionRequest r = request("WALK9", 0, 0, record);
        MotionState* s = motplay(&channel, &r);
        std::vector<uint8_t> saved(motplaybytes());
        motsaveplay(saved.data());
        if (c.change == DROPPED) {
            motdropall();
        } else {
            bind("WALK9", marked);
            if (c.change == RESTORED)
                motrestoreplay(saved.data());
        }
        seen.clear();
        at(1000, &channel);
        EXPECT_EQ(seen.size(), c.fires ? 1u : 0u) << c.change;
        if (c.fires && !seen.empty()) {
            EXPECT_EQ(seen[0].time, 768) << c.change;
        }
        EXPECT_EQ((s->options & MOTOPT_EVENTPASSED) != 0, c.fires) << c.change;
    }
}

// A callback that starts the next motion on its own state at the end.
void playnext(MotionState* s)
{
    record(s);
    if (s->options & MOTOPT_ENDED) {
        MotionState* channel = s;
        MotionRequest r{};
        r.motion = motfind("WALK4");
        r.start = 100;
        motplay(&channel, &r);
    }
}

TEST_F(MotionPlay, ACallbackMayStartTheNextMotion)
{
    MotionState* channel = nullptr;
    const MotionRequest r = request("WALK4", 0, 0, playnext);
    MotionState* s = motplay(&channel, &r);
    at(2000, &channel);
    EXPECT_EQ(channel, s);
    EXPECT_EQ(s->time, 100);
    EXPECT_EQ(s->callback, nullptr);
    EXPECT_EQ(s->options & MOTOPT_ENDED, 0u);
}

TEST_F(MotionPlay, OneFrameMotions)
{
    // A one-off ends at once; its event at 0 has already been passed.
    MotionState* channel = nullptr;
    const MotionRequest r = request("ONE", 0, 0, record);
    motplay(&channel, &r);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_TRUE(seen[0].options & MOTOPT_EVENTPASSED);
    at(1, &channel);
    EXPECT_EQ(channel, nullptr);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_TRUE(seen[1].options & MOTOPT_ENDED);
    EXPECT_EQ(seen[1].time, 0);

    // A looping one has no length to wrap by: it stays at 0.
    const MotionRequest loop = request("ONE", MOTOPT_LOOP);
    MotionState* s = motplay(&channel, &loop);
    at(5000, &channel);
    EXPECT_EQ(channel, s);
    EXPECT_EQ(s->time, 0);
}

TEST_F(MotionPlay, RootTravelHeadingAndMirroring)
{
    const struct {
        const char* name;
        uint32_t options;
        int32_t heading;
        MotionVec moved;        // after 1024 units, whole units
        int32_t headingdelta;   // the key frames' turn then
    } cases[] = {
        {"WALK9", 0, 0, {0, 0, 2}, 0},
        {"WALK9", 0, 256, {2, 0, 0}, 0},          // a quarter turn sends forward travel along x
        {"SIDEWAYS", 0, 0, {1, 0, 0}, 0},
        {"SIDEWAYS", MOTOPT_MIRROR, 0, {-1, 0, 0}, 0},
        {"SIDEWAYS", MOTOPT_NOSIDEWAYS, 0, {0, 0, 0}, 0},
        {"WALK9", MOTOPT_NOFORWARD, 0, {0, 0, 0}, 0},
        {"TURN", 0, 0, {0, 0, 2}, 20},
        {"TURN", MOTOPT_MIRROR, 0, {0, 0, 2}, -20},
    };
    for (const auto& c : cases) {
        motresetstates();
        MotionState* channel = nullptr;
        MotionRequest r = request(c.name, c.options);
        r.heading = c.heading;
        r.position = {100 << 16, 0, 50 << 16};
        MotionState* s = motplay(&channel, &r);
        at(1024, &channel);
        MotionVec p;
        motgetposition(s, &p);
        EXPECT_EQ(p.x, (100 + c.moved.x) << 16) << c.name << " " << c.options;
        EXPECT_EQ(p.z, (50 + c.moved.z) << 16) << c.name << " " << c.options;
        EXPECT_EQ(p.y, 0);
        EXPECT_EQ(motgetheading(s), c.heading + c.headingdelta) << c.name << " " << c.options;
        EXPECT_EQ(motgetrootheight(s), 1282 << 12);
    }
}

// The key frames and the values between them follow the time however it
// moves: within a frame, on to the next, over several, and back to the start
// when a loop wraps; the heading and the height agree whichever is read first.
TEST_F(MotionPlay, FramesFollowTheTimeWhicheverWayItMoves)
{
    const struct {
        int32_t clock;
        int32_t time;       // the state's time then: TURN loops every 2048
        bool headingfirst;
    } steps[] = {
        {100, 100, false},     // inside the first frame
        {300, 300, true},
        {612, 612, false},     // on to the next frame
        {1700, 1700, true},    // over two frames
        {2100, 52, false},     // wrapped: back to the first frame
        {2660, 612, true},
        {4095, 2047, false},   // the last stretch, up to the end frame
        {4100, 4, true},
    };
    MotionState* channel = nullptr;
    const MotionRequest r = request("TURN", MOTOPT_LOOP);
    MotionState* s = motplay(&channel, &r);
    for (const auto& c : steps) {
        at(c.clock, &channel);
        ASSERT_EQ(s->time, c.time) << c.clock;
        // TURN's frame i turns 10 i and stands 1280 + i high (x 4096).
        const int32_t i = c.time >> 9, fraction = (c.time & 511) << 7;
        const int32_t heading = 10 * i + ((10 * fraction) >> 16);
        const int32_t height = (1280 + i) * 4096 + ((4096 * int64_t(fraction) + 0x8000) >> 16);
        int32_t h = 0, y = 0;
        if (c.headingfirst) {
            h = motgetheading(s);
            y = motgetrootheight(s);
        } else {
            y = motgetrootheight(s);
            h = motgetheading(s);
        }
        EXPECT_EQ(h, heading) << c.clock;
        EXPECT_EQ(y, height) << c.clock;
        EXPECT_EQ(motgetframetag(s), i) << c.clock;
    }
}

TEST_F(MotionPlay, TrackedPointFollowsTheFigure)
{
    MotionState* channel = nullptr;
    MotionRequest r = request("WALK9");
    r.position = {100 << 16, 0, 50 << 16};
    r.heading = 256;
    MotionState* s = motplay(&channel, &r);
    at(512, &channel);
    MotionVec t;
    motgettrackpoint(s, &t);
    // Two units ahead of the root and half a unit to its side, turned a
    // quarter: +2 along x and -0.5 along z. The figure itself has moved one
    // unit along x.
    EXPECT_EQ(t.x, (100 + 1 + 2) << 16);
    EXPECT_EQ(t.z, (50 << 16) - (1 << 15));
    EXPECT_EQ(t.y, 1 << 16);
    // Placing the figure elsewhere moves the point with it.
    const MotionVec there = {0, 0, 0};
    motsetposition(s, &there);
    motgettrackpoint(s, &t);
    EXPECT_EQ(t.x, 2 << 16);
    EXPECT_EQ(motgetframetag(s), 1);
    EXPECT_EQ(motgetframetag(nullptr), 0);
    int32_t now, next;
    motgetframeoffsets(s, &now, &next);
    EXPECT_EQ(now, 3);
    EXPECT_EQ(next, 6);
}

// Placing the figure replaces the root's travel up to then, whether or not
// the root was read first: the travel read later runs from the root at the
// last placing, along the heading at the read, and over a loop's wrap too.
// The height read just before a placing is the root's height all the same,
// read on its own or given by the advance.
TEST_F(MotionPlay, PlacingReplacesTheTravelUpToThen)
{
    const MotionVec here = {100 << 16, 0, 50 << 16};
    enum Height { NONE, READ, ADVANCE };
    const struct {
        const char* what;
        const char* name;     // WALK9 ends at 4096, WALK4 loops every 1536
        uint32_t options;
        int32_t place;        // clock of the placing
        Height heightfirst;   // how the height is read just before it
        int32_t turn;         // heading set after it (-1: none)
        int32_t read;         // clock of the read
        MotionVec moved;      // whole units from `here`
    } cases[] = {
        {"placed, then on two frames", "WALK9", 0, 1024, NONE, -1, 2048, {0, 0, 2}},
        {"height read, placed", "WALK9", 0, 1024, READ, -1, 2048, {0, 0, 2}},
        {"height advanced, placed", "WALK9", 0, 1024, ADVANCE, -1, 2048, {0, 0, 2}},
        {"turned after the placing", "WALK9", 0, 1024, READ, 256, 2048, {2, 0, 0}},
        {"advanced, turned after the placing", "WALK9", 0, 1024, ADVANCE, 256, 2048, {2, 0, 0}},
        {"read at once", "WALK9", 0, 1024, READ, -1, 1024, {0, 0, 0}},
        {"over the wrap", "WALK4", MOTOPT_LOOP, 1024, READ, -1, 2048, {0, 0, 1}},
        {"advanced over the wrap", "WALK4", MOTOPT_LOOP, 1024, ADVANCE, -1, 2048, {0, 0, 1}},
        {"over the wrap, no height read", "WALK4", MOTOPT_LOOP, 1024, NONE, -1, 2048, {0, 0, 1}},
    };
    for (const auto& c : cases) {
        motresetstates();
        motsettime(0);
        MotionState* channel = nullptr;
        MotionRequest r = request(c.name, c.options);
        r.position = {7 << 16, 0, 9 << 16};
        MotionState* s = motplay(&channel, &r);
        at(c.place / 2, &channel);
        motgetrootheight(s);   // an earlier update, left behind by the placing
        const int32_t height = (1280 + c.place / 512) << 12;
        if (c.heightfirst == ADVANCE) {
            motsettime(c.place);
            EXPECT_EQ(motadvanceheight(&channel), height) << c.what;
        } else {
            at(c.place, &channel);
            if (c.heightfirst == READ) {
                EXPECT_EQ(motgetheightbeforeplacing(s), height) << c.what;
            }
        }
        motsetposition(s, &here);
        if (c.turn >= 0)
            motsetheading(s, c.turn);
        at(c.read, &channel);
        ASSERT_EQ(channel, s) << c.what;
        MotionVec p;
        motgetposition(s, &p);
        EXPECT_EQ(p.x, here.x + (c.moved.x << 16)) << c.what;
        EXPECT_EQ(p.z, here.z + (c.moved.z << 16)) << c.what;
        EXPECT_EQ(motgetrootheight(s), (1280 + s->time / 512) << 12) << c.what;
    }
}

// An advance that ends the channel's only motion leaves no height to give.
TEST_F(MotionPlay, AdvancedHeightOfAnEndedChannelIsZero)
{
    motresetstates();
    motsettime(0);
    MotionState* channel = nullptr;
    const MotionRequest r = request("WALK9", 0);
    ASSERT_NE(motplay(&channel, &r), nullptr);
    motsettime(1024);
    EXPECT_EQ(motadvanceheight(&channel), (1280 + 2) << 12);
    motsettime(8192);
    EXPECT_EQ(motadvanceheight(&channel), 0);
    EXPECT_EQ(channel, nullptr);
}

// The advance that gives the height must leave a channel as the advance and
// the height read after it do: the same time, ticks, marks, wraps, frames,
// heading and height, and the same callbacks, over steps short and long.
TEST_F(MotionPlay, AdvanceWithHeightMatchesAdvanceThenHeight)
{
    const struct {
        const char* what;
        const char* name;
        uint32_t options;
        MotionCallback callback;
        int32_t rate;   // set after the fourth step (0: kept)
    } cases[] = {
        {"a loop with ticks", "WALK4", MOTOPT_LOOP, record, 0},
        {"a turning loop, mirrored", "TURN", MOTOPT_LOOP | MOTOPT_MIRROR, record, 0},
        {"marks, then the end", "MARKED", 0, record, 0},
        {"a loop without a callback", "WALK9", MOTOPT_LOOP, nullptr, 0},
        {"a loop slowed", "WALK9", MOTOPT_LOOP, record, 0x5000},
        {"a loop sped up", "TURN", MOTOPT_LOOP, record, 0x28000},
    };
    const int32_t steps[] = {256, 256, 256, 256, 512, 100, 300, 700, 1, 0, 1024, 3500, 256, 900, 5000, 64, 777};
    for (const auto& c : cases) {
        motresetstates();
        motsettime(0);
        MotionState* apart = nullptr;
        MotionState* together = nullptr;
        const MotionRequest r = request(c.name, c.options, 0, c.callback);
        ASSERT_NE(motplay(&apart, &r), nullptr) << c.what;
        ASSERT_NE(motplay(&together, &r), nullptr) << c.what;
        int32_t clock = 0;
        for (int round = 0; round < 3; ++round) {
            for (size_t i = 0; i < std::size(steps); ++i) {
                if (i == 4 && c.rate && apart && together) {
                    motsetrate(apart, c.rate);
                    motsetrate(together, c.rate);
                }
                clock += steps[i];
                motsettime(clock);
                seen.clear();
                motadvance(&apart);
                const int32_t height = apart ? motgetheightbeforeplacing(apart) : 0;
                const std::vector<Seen> calls = seen;
                seen.clear();
                EXPECT_EQ(motadvanceheight(&together), height) << c.what << " at " << clock;
                EXPECT_EQ(seen, calls) << c.what << " at " << clock;
                ASSERT_EQ(apart == nullptr, together == nullptr) << c.what << " at " << clock;
                if (!apart)
                    break;
                const MotionState& a = *apart;
                const MotionState& b = *together;
                EXPECT_EQ(std::tie(a.time, a.tickmark, a.options, a.lastclock, a.frameindex, a.fraction),
                          std::tie(b.time, b.tickmark, b.options, b.lastclock, b.frameindex, b.fraction))
                    << c.what << " at " << clock;
                EXPECT_EQ(std::tie(a.headingdelta, a.current, a.next, a.computed),
                          std::tie(b.headingdelta, b.current, b.next, b.computed))
                    << c.what << " at " << clock;
            }
        }
    }
}

// Where a callback at a loop's wrap finds the figure, asked every other wrap
// (the travel up to the end is owed then, and made when it is asked).
std::vector<MotionVec> wrapplaces;
int wrapsseen[2];   // by the state's user word
void placeatwrap(MotionState* s)
{
    if (!(s->options & MOTOPT_LOOPED))
        return;
    s->options &= ~MOTOPT_LOOPED;
    if (++wrapsseen[s->user & 1] % 2 == 0) {
        MotionVec p;
        motgetposition(s, &p);
        wrapplaces.push_back(p);
    }
}

// The rows worked out when a motion is bound give the root, the heading and
// the travel that the stored frames give: the same motion played through an
// entry without rows (its frames read every time) keeps step with it, through
// wraps, rates, placings, mirroring, half-rate frames and turns both ways. A
// loop's travel to its end, owed at the wrap with rows, is made as the frames
// make it at once: whether a turn, a read in the callback or a placing comes
// first.
TEST_F(MotionPlay, RowsGiveWhatTheStoredFramesGive)
{
    MotionWriteSpec half = walkmotion(6, 24, -8, 40);
    half.halfrate = true;
    const struct {
        const char* what;
        MotionWriteSpec spec;
        uint32_t options;
        int32_t rate;
        int32_t start = 0;
    } cases[] = {
        {"turning forward, mirrored", walkmotion(5, 16, 0, 10), MOTOPT_LOOP | MOTOPT_MIRROR, MOTION_ONE},
        {"turning back the shorter way", walkmotion(6, 16, 8, 700), MOTOPT_LOOP, 0x14000},
        {"half-rate, sideways", half, MOTOPT_LOOP, 0xB000},
        {"a one-off run past its end", walkmotion(4, 20, 4, -300), 0, MOTION_ONE},
        // Times outside the frames: held to the first or the last.
        {"started before its first frame", walkmotion(5, 16, 0, 10), MOTOPT_LOOP, MOTION_ONE, -1700},
        {"half-rate, started before it", half, MOTOPT_LOOP | MOTOPT_MIRROR, 0xB000, -3000},
        {"a one-off started past its end", walkmotion(4, 20, 4, -300), 0, MOTION_ONE, 2048 * 3 + 300},
    };
    const int32_t steps[] = {256, 512, 100, 300, 700, 1, 1024, 3000, 256, 64};
    for (const auto& c : cases) {
        motresetstates();
        motsettime(0);
        const Bytes data = written(c.spec);
        MotionEntry rows{}, frames{};
        ASSERT_EQ(motbindentry(&rows, data.data(), uint32_t(data.size())), 1) << c.what;
        ASSERT_NE(rows.rows, nullptr) << c.what;
        frames = rows;
        frames.rows = nullptr;
        MotionRequest r{};
        r.options = c.options;
        r.start = c.start;
        r.heading = 100;
        r.position = {3 << 16, 0, -5 << 16};
        r.callback = placeatwrap;
        MotionState* a = nullptr;
        MotionState* b = nullptr;
        std::vector<MotionVec> placesa, placesb;
        wrapsseen[0] = wrapsseen[1] = 0;
        r.motion = &rows;
        r.user = 0;
        ASSERT_NE(motplay(&a, &r), nullptr) << c.what;
        r.motion = &frames;
        r.user = 1;
        ASSERT_NE(motplay(&b, &r), nullptr) << c.what;
        motsetrate(a, c.rate);
        motsetrate(b, c.rate);
        // At the start's time, before any advance.
        ASSERT_EQ(motgetheightbeforeplacing(a), motgetheightbeforeplacing(b)) << c.what;
        ASSERT_EQ(motgetheading(a), motgetheading(b)) << c.what;
        ASSERT_EQ(motgetrootheight(a), motgetrootheight(b)) << c.what;
        int32_t clock = 0;
        for (int round = 0; round < 4 && a; ++round) {
            for (size_t i = 0; i < std::size(steps) && a; ++i) {
                clock += steps[i];
                motsettime(clock);
                const std::string at = std::string(c.what) + " at " + std::to_string(clock);
                wrapplaces.clear();
                const int32_t heighta = motadvanceheight(&a);
                placesa = wrapplaces;
                wrapplaces.clear();
                ASSERT_EQ(heighta, motadvanceheight(&b)) << at;
                placesb = wrapplaces;
                ASSERT_EQ(placesa.size(), placesb.size()) << at;
                for (size_t k = 0; k < placesa.size(); ++k)
                    EXPECT_EQ(std::tie(placesa[k].x, placesa[k].z), std::tie(placesb[k].x, placesb[k].z)) << at;
                ASSERT_EQ(a == nullptr, b == nullptr) << at;
                if (!a)
                    break;
                ASSERT_EQ(motgetheading(a), motgetheading(b)) << at;
                if (i % 3 == 1) {
                    // Turned before anything reads the root.
                    motsetheading(a, clock % 1024);
                    motsetheading(b, clock % 1024);
                }
                if (i % 3 == 0) {
                    // A steered step: placed before the root is read.
                    const MotionVec p = {clock * 16, 0, -clock * 8};
                    motsetposition(a, &p);
                    motsetposition(b, &p);
                    continue;
                }
                MotionVec ta, tb;
                motgettrackpoint(a, &ta);
                motgettrackpoint(b, &tb);
                EXPECT_EQ(std::tie(ta.x, ta.y, ta.z), std::tie(tb.x, tb.y, tb.z)) << at;
                EXPECT_EQ(std::tie(a->position.x, a->position.y, a->position.z, a->headingdelta),
                          std::tie(b->position.x, b->position.y, b->position.z, b->headingdelta))
                    << at;
                EXPECT_EQ(motgetframetag(a), motgetframetag(b)) << at;
            }
        }
        EXPECT_EQ(a == nullptr, !(c.options & MOTOPT_LOOP)) << c.what;
        motresetstates();
    }
}

// A request to play an entry looping, from 0 at heading 0.
MotionRequest looping(MotionEntry* entry)
{
    MotionRequest r{};
    r.motion = entry;
    r.options = MOTOPT_LOOP;
    return r;
}

// An entry bound again reads its new data's rows, also for a state that was
// playing it already: a longer motion's rows lie elsewhere, and the old ones
// are gone.
TEST_F(MotionPlay, RowsFollowTheDataBoundNow)
{
    MotionWriteSpec higher = walkmotion(9);
    for (MotionKeyFrame& f : higher.frames)
        f.root[1] = int16_t(f.root[1] + 640);
    const Bytes first = written(walkmotion(5)), second = written(higher);
    MotionEntry entry{};
    ASSERT_EQ(motbindentry(&entry, first.data(), uint32_t(first.size())), 1);
    MotionRequest r = looping(&entry);
    MotionState* channel = nullptr;
    motsettime(0);
    ASSERT_NE(motplay(&channel, &r), nullptr);
    motsettime(768);
    EXPECT_EQ(motadvanceheight(&channel), (1280 + 1) * 4096 + 2048);
    ASSERT_EQ(motbindentry(&entry, second.data(), uint32_t(second.size())), 1);
    motsettime(1024);
    EXPECT_EQ(motadvanceheight(&channel), (1280 + 640 + 2) * 4096);

    // A table dropped lets go of its entries' rows with their data: a table
    // made again elsewhere for each match would otherwise leave them behind.
    // A state playing one of them then has no height to read.
    MotionEntry table[2] = {};
    std::memcpy(table[0].name, "WALKROWS", 8);
    ASSERT_EQ(motbindentry(&table[0], second.data(), uint32_t(second.size())), 1);
    ASSERT_NE(table[0].rows, nullptr);
    r.motion = &table[0];
    MotionState* dropped = nullptr;
    ASSERT_NE(motplay(&dropped, &r), nullptr);
    motdroptable(table);
    EXPECT_EQ(table[0].rows, nullptr);
    motsettime(1536);
    EXPECT_EQ(motadvanceheight(&dropped), 0);
    EXPECT_EQ(motadvanceheight(&channel), (1280 + 640 + 3) * 4096);
}

// The travel a loop owes from its wrap is measured on the data it wrapped
// on, even when the entry is bound to other data before anything reads the
// figure.
TEST_F(MotionPlay, TravelOwedAtAWrapKeepsTheDataItWasOwedOn)
{
    const Bytes slow = written(walkmotion(5)), fast = written(walkmotion(5, 64));   // 4 or 16 units a loop
    MotionEntry entry{};
    ASSERT_EQ(motbindentry(&entry, slow.data(), uint32_t(slow.size())), 1);
    const MotionRequest r = looping(&entry);
    MotionState* channel = nullptr;
    motsettime(0);
    MotionState* s = motplay(&channel, &r);
    ASSERT_NE(s, nullptr);
    at(2048 + 256, &channel);   // wrapped at 2048, 256 into the next round
    ASSERT_EQ(motbindentry(&entry, fast.data(), uint32_t(fast.size())), 1);
    MotionVec p;
    motgetposition(s, &p);
    EXPECT_EQ(p.x, 0);
    EXPECT_EQ(p.z, 4 << 16);
}

// A motion started part way travels from the root where it starts, and a
// loop goes on from the root where it wraps, however long before the first
// read that was.
TEST_F(MotionPlay, TravelRunsFromTheStartAndTheWrap)
{
    const struct {
        const char* name;     // WALK9 ends at 4096, WALK4 loops every 1536
        uint32_t options;
        int32_t start;
        int32_t reads[2];     // clocks (from 0 at the start) of two reads
        int32_t moved[2];     // whole units along z by then
    } cases[] = {
        {"WALK9", 0, 1024, {1024, 2048}, {2, 4}},
        {"WALK4", MOTOPT_LOOP, 1024, {1024, 1536}, {1, 2}},   // the end, then the wrap
        {"WALK4", MOTOPT_LOOP, 512, {2048, 2560}, {2, 3}},    // over the wrap at once
    };
    for (const auto& c : cases) {
        motresetstates();
        motsettime(0);
        MotionState* channel = nullptr;
        MotionRequest r = request(c.name, c.options, c.start);
        r.position = {7 << 16, 0, 9 << 16};
        MotionState* s = motplay(&channel, &r);
        for (int i = 0; i < 2; ++i) {
            at(c.reads[i], &channel);
            MotionVec p;
            motgetposition(s, &p);
            EXPECT_EQ(p.x, 7 << 16) << c.name << " " << c.start << " " << i;
            EXPECT_EQ(p.z, (9 + c.moved[i]) << 16) << c.name << " " << c.start << " " << i;
        }
    }
}

TEST_F(MotionPlay, PosesBlendWhileFading)
{
    MotionWriteSpec a = walkmotion(9), b = walkmotion(9);
    a.posmask = b.posmask = 3;
    for (auto& f : a.frames)
        f.channels.insert(f.channels.begin() + 3, {0, 0, 0});
    for (auto& f : b.frames)
        f.channels.insert(f.channels.begin() + 3, {160, 0, 0});
    bind("WALK4", a);
    bind("WALK9", b);
    MotionState* channel = nullptr;
    const MotionRequest ra = request("WALK4", MOTOPT_LOOP), rb = request("WALK9", MOTOPT_LOOP);
    motplay(&channel, &ra);
    motblendto(&channel, &rb, 2048);
    MotionPose pose{};
    EXPECT_EQ(motgetpose(channel, &pose), 0);
    EXPECT_EQ(pose.bone[1].x, 20 << 12);   // 1/8 of the way to the new motion
    motsetcrossfade(0);
    EXPECT_EQ(motgetpose(channel, &pose), 0);
    EXPECT_EQ(pose.bone[1].x, 160 << 12);
    motsetcrossfade(1);

    // Steering twists the spine.
    motsetturn(channel, 1024);
    motgetpose(channel, &pose);
    EXPECT_NE(pose.bone[1].qx, 0);
    BoneMatrix bones[MOTION_BONES];
    motbuildskeleton(channel, bones, &pose);
    EXPECT_EQ(bones[0].translation.x, pose.bone[0].x);
    EXPECT_EQ(motgetpose(nullptr, &pose), 0);
}

TEST_F(MotionPlay, MissingMotionsAreCountedWhilePlaying)
{
    MotionState* a = nullptr;
    MotionState* b = nullptr;
    const MotionRequest missing = request("NOTBOUND");
    const MotionRequest bound = request("WALK4");
    motplay(&a, &missing);
    motplay(&b, &missing);
    EXPECT_EQ(motcountmissing(), 2);
    motplay(&b, &bound);
    EXPECT_EQ(motcountmissing(), 1);
    // A motion with no data ends at once and stops counting.
    at(10, &a);
    EXPECT_EQ(a, nullptr);
    EXPECT_EQ(motcountmissing(), 0);
}

}  // namespace
