/*
 * Feeds the match recorder made-up frames and checks what its ring keeps, plays back and copies
 * out. A capture hook hands over whatever frame the test left in a shared variable, so a test can
 * record a chosen frame, start playback, step through it and compare the shown frame byte for
 * byte. Other tests cover the copies taken out of the ring, the match events that reset or pause
 * recording, and the capture from live match data. The recorder and the event handlers are global,
 * so the fixture closes and clears them both before and after a test.
 */
#include "present/replay.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "lib/core/memory.h"
#include "match/ball.h"
#include "match/eventbus.h"
#include "match/matchstate.h"
#include "match/playerctx.h"
#include "present/replayfile.h"
#include "rig.h"

namespace {

// The frames the recorder is fed in place of the live match.
ReplayFrame nextframe;
// The hook gets no context argument, so the frame reaches it through nextframe, which has to be
// filled before rplrecordframe is called.
void capturenext(ReplayFrame* frame)
{
    std::memcpy(frame, &nextframe, sizeof nextframe);
}

// Counts step calls that were carried out, not frames passed: one step over many frames adds 1.
int stepevents;
void countstep(int)
{
    stepevents++;
}

// Fills the frame as plain 16-bit words, whatever its members mean. Frames are compared with
// memcmp, so no byte of this uninitialised frame may be left unset.
ReplayFrame randomframe(std::mt19937& rng)
{
    ReplayFrame f;
    auto* w = reinterpret_cast<uint16_t*>(&f);
    for (int i = 0; i < REPLAY_FIELDS; i++)
        w[i] = static_cast<uint16_t>(rng());
    return f;
}

// The rest is zeroed so that two frames built from the same ballx are equal byte for byte, and
// ballx alone tells recorded frames apart.
ReplayFrame frameof(int16_t ballx)
{
    ReplayFrame f{};
    f.ball[0] = ballx;
    return f;
}

// A null shown frame counts as a mismatch, so a playback that shows nothing fails the expectation
// instead of crashing.
bool same(const ReplayFrame* a, const ReplayFrame& b)
{
    return a && std::memcmp(a, &b, sizeof b) == 0;
}

struct Recorder : ::testing::Test {
    void SetUp() override
    {
        rig::startlibrary();
        // Old handlers have to go before countstep is added, or it would be cleared with them. The
        // close likewise comes before the init, to drop a ring left open earlier.
        aiclearevents();
        rplclose();
        rplinit(REPLAY_RINGSIZE, REPLAY_RINGFLAGS);
        rplsetcapture(capturenext);
        stepevents = 0;
        aiaddeventhandler(MATCHEVENT_UPDATEEND, countstep);
    }
    void TearDown() override
    {
        rplsetcapture(nullptr);
        rplclose();
        aiclearevents();
    }
    void record(const ReplayFrame& f)
    {
        nextframe = f;
        rplrecordframe();
    }
};

// With one frame the newest is also the first, so playback begins at its own start: a step back
// returns 1, the sign of an end, and the picture stays.
TEST_F(Recorder, FirstFrameAfterAResetIsKeptWholeOnly)
{
    record(frameof(7));
    EXPECT_EQ(rplgetframecount(), 1u);
    EXPECT_EQ(rplstartplayback(nullptr, -1), 1);
    EXPECT_TRUE(same(rplgetshownframe(), frameof(7)));
    EXPECT_EQ(rplstepback(1), 1);   // already at the first frame
    EXPECT_TRUE(same(rplgetshownframe(), frameof(7)));
}

// Random fields change by anything a 16-bit field can: long enough to wrap
// the ring several times, every kept frame comes back exactly.
TEST_F(Recorder, WrappedRingPlaysEveryKeptFrameBackExactly)
{
    std::mt19937 rng(59);
    std::vector<ReplayFrame> frames;
    for (int i = 0; i < 400; i++) {
        frames.push_back(randomframe(rng));
        record(frames.back());
    }
    const uint32_t kept = rplgetframecount();
    ASSERT_LT(kept, 400u);               // 400 x ~570 bytes do not fit 64 KiB
    // A packed frame takes at most 641 bytes, and 65536 / 641 is 102 in whole numbers. Two frames
    // of slack leave the bound at more than 100.
    ASSERT_GT(kept, 65536u / 641 - 2);
    ASSERT_EQ(rplstartplayback(nullptr, 3), int32_t(kept));
    EXPECT_TRUE(same(rplgetshownframe(), frames.back()));
    // Asks for one step more than there are frames and is held at the first. It raises a single
    // step event, which with the kept - 1 steps forward below makes kept events.
    EXPECT_EQ(rplstepback(int32_t(kept)), 1);
    const size_t first = frames.size() - kept;
    EXPECT_TRUE(same(rplgetshownframe(), frames[first]));
    for (uint32_t i = 1; i < kept; i++) {
        EXPECT_EQ(rplstepforward(1), i == kept - 1 ? 1 : 0);
        ASSERT_TRUE(same(rplgetshownframe(), frames[first + i])) << i;
    }
    EXPECT_EQ(stepevents, int(kept));    // event 31 after every step
    // Backwards again, in steps of 7.
    for (int32_t pos = int32_t(kept) - 1; pos > 0;) {
        rplstepback(7);
        // Follows the recorder's own stop at the first frame: from position 5 a step of 7 ends at
        // 0.
        pos = pos > 7 ? pos - 7 : 0;
        ASSERT_TRUE(same(rplgetshownframe(), frames[first + size_t(pos)])) << pos;
    }
}

// Steps answer -1 when refused, 0 when they moved freely and 1 when they stopped at an end. A
// distance of zero or less is refused too, and refused steps raise no event.
TEST_F(Recorder, StepsRefuseOutsidePlaybackAndStopAtTheEnds)
{
    for (int16_t i = 0; i < 5; i++)
        record(frameof(i));
    EXPECT_EQ(rplstepforward(1), -1);    // not playing
    ASSERT_EQ(rplstartplayback(nullptr, -1), 5);
    EXPECT_EQ(rplstartplayback(nullptr, -1), 0);   // already playing
    EXPECT_EQ(rplstepback(0), -1);
    EXPECT_EQ(rplstepforward(-2), -1);
    EXPECT_EQ(stepevents, 0);
    EXPECT_EQ(rplstepback(2), 0);
    EXPECT_TRUE(same(rplgetshownframe(), frameof(2)));
    EXPECT_EQ(rplstepforward(100), 1);
    EXPECT_TRUE(same(rplgetshownframe(), frameof(4)));
    EXPECT_EQ(rplstepback(100), 1);
    EXPECT_TRUE(same(rplgetshownframe(), frameof(0)));
    // A stop with a foreign id is ignored while the playback has its own.
    rplstopplayback(-1);
    ASSERT_EQ(rplstartplayback(nullptr, 4), 5);
    EXPECT_EQ(rplstopplayback(5), 0);
    EXPECT_EQ(rplisplaying(), 1);
    EXPECT_EQ(rplstopplayback(4), 1);
    // The playback is over by now, so even its own id finds nothing to stop.
    EXPECT_EQ(rplstopplayback(4), 0);
}

TEST_F(Recorder, PausingDuringPlaybackShowsNothingNewUntilTheStop)
{
    for (int16_t i = 0; i < 4; i++)
        record(frameof(i));
    ASSERT_EQ(rplstartplayback(nullptr, -1), 4);
    // Playback starts at the newest frame, 3, so two steps back show frame 1.
    rplstepback(2);
    rplpauserecording(1);
    record(frameof(50));     // recorded while playing: nothing happens
    EXPECT_TRUE(same(rplgetshownframe(), frameof(1)));
    EXPECT_EQ(rplgetframecount(), 4u);
    rplstopplayback(-1);
    // The previous record: the frame before the newest.
    EXPECT_TRUE(same(rplgetshownframe(), frameof(2)));
    // Paused recording captures into the previous record and shows it, the ring untouched.
    record(frameof(60));
    EXPECT_TRUE(same(rplgetshownframe(), frameof(60)));
    EXPECT_EQ(rplgetframecount(), 4u);
    // Resuming makes the newest ring frame the shown one again. Frame 60 went into the previous
    // record and was not added to the ring.
    rplpauserecording(0);
    EXPECT_TRUE(same(rplgetshownframe(), frameof(3)));
}

TEST_F(Recorder, CopyOutDropsTheOldestFramesUntilTheBodyFits)
{
    std::mt19937 rng(7);
    std::vector<ReplayFrame> frames;
    for (int i = 0; i < 300; i++) {
        frames.push_back(randomframe(rng));
        record(frames.back());
    }
    const uint32_t kept = rplgetframecount();
    // With a limit: the oldest frames go until the body fits, and it plays
    // the newest frames back.
    std::vector<uint8_t> buffer(65536);
    int32_t n = 0;
    for (int32_t limit : {65536, 20000}) {
        ASSERT_EQ(rplcopyout(100000, buffer.data(), limit), buffer.data());
        std::memcpy(&n, buffer.data(), 4);
        ASSERT_GT(n, 0);
        EXPECT_LE(rplbodysize(buffer.data()), limit);
        // A packed frame is at most 641 bytes, so a smaller body than this would have had room for
        // one more: frames are dropped only as far as needed.
        EXPECT_GT(rplbodysize(buffer.data()), limit - 641);
    }
    EXPECT_LT(uint32_t(n), kept - 1);
    EXPECT_EQ(rplcheckbody(buffer.data(), 65536, rplindexcapacity(65536), nullptr), n);
    // n counts the packed frames, and the newest one is stored whole besides them, hence n + 1
    // frames to play. n is left from the second pass, with the limit of 20000.
    ASSERT_EQ(rplstartplayback(buffer.data(), -1), n + 1);
    EXPECT_TRUE(same(rplgetshownframe(), frames.back()));
    rplstepback(n);
    EXPECT_TRUE(same(rplgetshownframe(), frames[frames.size() - 1 - size_t(n)]));
    rplstopplayback(-1);

    // Without a buffer: a block of exactly the body's size with n frames.
    void* copy = rplcopyout(10, nullptr, 0);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(getmemsize(copy), uint32_t(rplbodysize(copy)));
    std::memcpy(&n, copy, 4);
    // Ten frames were asked for: the newest whole and 9 packed.
    EXPECT_EQ(n, 9);
    ASSERT_EQ(rplstartplayback(copy, -1), 10);
    rplstepback(9);
    EXPECT_TRUE(same(rplgetshownframe(), frames[frames.size() - 10]));
    rplstopplayback(-1);
    // The block made by rplcopyout belongs to the caller, who frees it once the playback from it
    // has stopped.
    freememadr(copy);
}

// A copy naming more packed frames than a ring of this size can hold is not
// played: the index would be overrun.
TEST_F(Recorder, PlaybackRefusesACopyBeyondTheIndex)
{
    // Everything but the count stays zero, and the count is the first four bytes of the body. One
    // above the capacity and -1 are both refused before a playback starts.
    std::vector<uint8_t> body(REPLAY_BODYHEAD, 0);
    const int32_t over = rplindexcapacity(REPLAY_RINGSIZE) + 1;
    std::memcpy(body.data(), &over, 4);
    EXPECT_EQ(rplstartplayback(body.data(), -1), 0);
    EXPECT_EQ(rplisplaying(), 0);
    const int32_t none = -1;
    std::memcpy(body.data(), &none, 4);
    EXPECT_EQ(rplstartplayback(body.data(), -1), 0);
}

TEST_F(Recorder, CopyOutOfNothingIsNull)
{
    EXPECT_EQ(rplcopyout(10, nullptr, 0), nullptr);
    record(frameof(1));
    uint8_t body[REPLAY_BODYHEAD];
    EXPECT_EQ(rplcopyout(0, body, sizeof body), nullptr);
    // The buffer has room for the head of a body and no packed frame behind it.
    EXPECT_EQ(rplcopyout(5, body, sizeof body), body);   // the newest frame alone
}

TEST_F(Recorder, ResetEventsAndTheMarkCounter)
{
    // SetUp cleared the handlers, so without this call the events raised below would not reach the
    // recorder.
    rplregisterevents();
    for (int16_t i = 0; i < 3; i++)
        record(frameof(i));
    EXPECT_EQ(rplgetmarkticks(), 3u);
    airaiseevent(7);
    EXPECT_EQ(rplgetframecount(), 0u);
    EXPECT_EQ(rplgetmarkticks(), 0u);
    // Event 1 pauses, 0 resumes.
    record(frameof(5));
    airaiseevent(1);
    record(frameof(6));
    EXPECT_EQ(rplgetframecount(), 1u);
    airaiseevent(0);
    record(frameof(6));
    EXPECT_EQ(rplgetframecount(), 2u);
}

// The pause is due when the clock has moved 20 ticks past the highlight and event 2 is serviced:
// raised at 100, frames are still taken at 119 and no longer at 120.
TEST_F(Recorder, HighlightPausesTwentyTicksLater)
{
    rplregisterevents();
    matchstate.eventclock = 100;
    airaiseevent(2);
    aiserviceevent(2);
    record(frameof(1));
    matchstate.eventclock = 119;
    aiserviceevent(2);
    record(frameof(2));
    EXPECT_EQ(rplgetframecount(), 2u);
    matchstate.eventclock = 120;
    aiserviceevent(2);
    record(frameof(3));
    EXPECT_EQ(rplgetframecount(), 2u);   // paused
}

// Live capture: figures beyond 32000 units go off the pitch at 32016.
TEST_F(Recorder, CaptureMovesFiguresBeyondThePitchLimitAway)
{
    PlayerContext players[3]{};
    const int32_t xs[3] = {32000, 32001, -32001};
    for (int i = 0; i < 3; i++) {
        players[i].mover.x = xs[i];
        players[i].mover.y = 5;
        players[i].mover.z = -40;
        players[i].mover.facing = 300;
        matchstate.teams[1].players[i] = &players[i];
    }
    matchstate.teams[0].onpitch = 0;
    matchstate.teams[1].onpitch = 3;
    aiball.position = {1, 2, 40000};
    ReplayFrame f;
    rplcaptureframe(&f);
    EXPECT_EQ(f.counts, 3 << 4);
    // 40000 does not fit a signed 16-bit field and is stored as 40000 - 65536 = -25536.
    EXPECT_EQ(f.ball[2], int16_t(40000));   // the ball is not checked
    // Exactly 32000 is still within the limit. Beyond it, on either side, x and z are both
    // replaced by 32016 while y and facing are kept.
    const int16_t want[3][4] = {{32000, 5, -40, 300}, {32016, 5, 32016, 300}, {32016, 5, 32016, 300}};
    for (int i = 0; i < 3; i++)
        for (int k = 0; k < 4; k++)
            EXPECT_EQ(f.position[11 + i][k], want[i][k]) << i << k;
    // The match state is global and points at players on this test's stack, so the pointers are
    // cleared before they go out of scope.
    matchstate.teams[1].onpitch = 0;
    for (int i = 0; i < 3; i++)
        matchstate.teams[1].players[i] = nullptr;
}

TEST_F(Recorder, BallPositionAndFrameDataComeFromTheShownFrame)
{
    ReplayFrame f = frameof(11);
    f.ball[1] = 12;
    f.ball[2] = 13;
    // Four numbers of four bits each. The upper two, 3 and 9, come back below as n1 and n2.
    f.counts = 2 | 1 << 4 | 3 << 8 | 9 << 12;
    f.position[1][0] = 70;
    f.position[1][3] = 512;
    f.position[11][2] = -9;
    f.position[22][1] = 4;
    record(f);
    int32_t xyz[3] = {1, 1, 1};
    rplgetballpos(xyz);
    EXPECT_EQ(xyz[0], 0);   // not playing
    ASSERT_EQ(rplstartplayback(nullptr, -1), 1);
    rplgetballpos(xyz);
    EXPECT_EQ(xyz[0], 11);
    EXPECT_EQ(xyz[2], 13);
    // Positions come out as three values per player, so the x of player 1 is at index 3. The
    // second team starts at position 11 of the frame, and position 22 comes back through rp.
    int32_t p1[33]{}, h1[11]{}, p2[33]{}, h2[11]{}, rp[3]{}, rh = 0, bp[3]{}, bd = 0, n1 = 0, n2 = 0;
    rplgetframedata(p1, h1, p2, h2, rp, &rh, bp, &bd, &n1, &n2);
    EXPECT_EQ(p1[3], 70);
    EXPECT_EQ(h1[1], 512);
    EXPECT_EQ(p2[2], -9);
    EXPECT_EQ(rp[1], 4);
    EXPECT_EQ(bp[1], 12);
    EXPECT_EQ(n1, 3);
    EXPECT_EQ(n2, 9);
}

}  // namespace
