// The sequencer over the real mixer: events in time, channel blocks and
// instances, statuses that outlive their instance, loops, ramps, and the
// level heard.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <set>
#include <vector>

#include "lib/reportcases.h"
#include "lib/sound/bankwrite.h"
#include "lib/sound/banks.h"
#include "lib/sound/channels.h"
#include "lib/sound/fakeplatform.h"
#include "lib/sound/mixer.h"
#include "lib/sound/sequencer.h"
#include "lib/sound/sequencewrite.h"
#include "lib/sound/servetick.h"
#include "lib/sound/sndlib.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Patch 0: 441 frames looped, 20 cycles of 1 kHz at 22050 Hz, played at its
// own pitch at key 60.
PatchSpec looped()
{
    PatchRegion r;
    r.count = 441;
    r.loopstart = 0;
    // The loop end names the last frame played, not the one after it, so all 441 frames repeat and
    // the whole number of cycles joins without a step.
    r.loopend = 440;
    r.quality = 100;
    std::vector<int16_t> s(441);
    for (size_t i = 0; i < s.size(); ++i)
        s[i] = int16_t(std::lround(16000 * std::sin(2 * std::numbers::pi * 1000 * double(i) / 22050)));
    r.data.assign(reinterpret_cast<const uint8_t*>(s.data()), reinterpret_cast<const uint8_t*>(s.data() + 441));
    PatchSpec p;
    p.regions = {r};
    return p;
}

// Runs the real library with mixing only. Each test adds sequences, plays them and moves time by
// hand with tick(), so nothing advances between two ticks and the counts of ticks are exact.
struct Sequencer : testing::Test {
    Bytes image;
    int bank = -1;
    // Left-hand samples since the last clear, 224 more for each tick.
    std::vector<int16_t> heard;
    std::vector<Bytes> kept;   // sequence data stays ours while added

    void SetUp() override
    {
        // The order counts: the platform must be in place before the library starts, and the
        // bank's slot must be known before add() can name it.
        iSNDsetplatform(&MIXERONLY);
        ASSERT_EQ(SNDinit(-1, -1), 0);
        const PatchSpec p = looped();
        image = writebank({&p}, 4);
        ASSERT_EQ(SNDbankadd(&bank, image.data(), image.size()), 8);
        ASSERT_EQ(SNDmidiinit(), 0);
    }
    void TearDown() override
    {
        SNDrestore();
        iSNDsetplatform(nullptr);
    }
    int add(const SequenceWriter& w)
    {
        // Growing the outer vector moves the inner ones, which keeps their buffers where they are,
        // so pointers given out for earlier sequences stay good.
        kept.push_back(w.bytes);
        return SNDseqadd(bank, -1, kept.back().data(), kept.back().size());
    }
    void tick() { servetick(&heard); }
    static std::set<int> playing()
    {
        // A set, so channels that share a handle count as one note. The tests rely on this when
        // they take its size as the number of notes sounding.
        std::set<int> handles;
        for (const SoundChannel& c : iSNDstate().channels)
            if (c.state == 1 && c.handle >= 0)
                handles.insert(c.handle);
        return handles;
    }
};

TEST_F(Sequencer, ASequenceThatStartsWithItsEndStopsOnTheFirstTick)
{
    // Both header forms are tried. Playing alone handles no events: the status is 3 (playing)
    // until the first tick reads the end event and turns it into 2 (finished). Only then can the
    // sequence be removed, as a playing one is refused.
    for (bool md : {false, true}) {
        const int id = add(SequenceWriter(md).end());
        ASSERT_GT(id, 0);
        const int h = SNDseqplayPVB(id, -1, -1, -1);
        ASSERT_GE(h, 0);
        EXPECT_EQ(SNDseqstatus(h), 3);
        tick();
        EXPECT_EQ(SNDseqstatus(h), 2);
        EXPECT_EQ(SNDseqremove(id), 0);
    }
}

TEST_F(Sequencer, TheLastWaitIsPlayedBeforeTheEnd)
{
    // The last argument of noteon is the wait after the event. The note sounds from the first
    // tick, holds for 30, and the end event comes on the 31st.
    const int id = add(SequenceWriter().program(0, 0).noteon(0, 60, 127, 30).end());
    const int h = SNDseqplayPVB(id, -1, -1, -1);
    for (int t = 0; t < 30; ++t) {
        tick();
        ASSERT_EQ(SNDseqstatus(h), 3) << t;
        ASSERT_EQ(playing().size(), 1u) << t;
    }
    tick();
    EXPECT_EQ(SNDseqstatus(h), 2);
    EXPECT_TRUE(playing().empty());
}

TEST_F(Sequencer, EachPlayTakesAChannelBlockAndTheSeventeenthIsRefused)
{
    // The wait of 200 ticks outlasts the test, so no play ends by itself and frees its block.
    const int id = add(SequenceWriter().program(0, 0).noteon(0, 60, 127, 200).end());
    std::vector<int> handles;
    for (int i = 0; i < 16; ++i) {
        handles.push_back(SNDseqplayPVB(id, -1, -1, -1));
        ASSERT_GE(handles.back(), 0);
    }
    EXPECT_EQ(SNDseqplayPVB(id, -1, -1, -1), SND_NOCHANNEL);
    EXPECT_EQ(SNDseqremove(id), -1);   // still playing
    tick();
    EXPECT_EQ(playing().size(), 16u);   // sixteen notes, one a block
    // Stopping gives back the sequence's id and silences the note at once, without a tick. The
    // handle is then spent, so a second stop is a bad argument, and the freed block lets another
    // play start.
    EXPECT_EQ(SNDseqstop(handles[3]), id);
    EXPECT_EQ(SNDseqstop(handles[3]), SND_BADARG);
    EXPECT_EQ(playing().size(), 15u);
    EXPECT_GE(SNDseqplayPVB(id, -1, -1, -1), 0);
    EXPECT_EQ(SNDmidistopall(), 0);
    EXPECT_TRUE(playing().empty());
    EXPECT_EQ(SNDseqremove(id), 0);
    EXPECT_EQ(SNDseqremove(id), SND_BADARG);
}

TEST_F(Sequencer, AFinishedInstanceStaysFinishedAfterItsSlotIsReused)
{
    const int quick = add(SequenceWriter().end());
    const int slow = add(SequenceWriter().noteon(0, 60, 127, 100).end());
    const int first = SNDseqplayPVB(quick, -1, -1, -1);
    tick();
    EXPECT_EQ(SNDseqstatus(first), 2);
    const int second = SNDseqplayPVB(slow, -1, -1, -1);
    // The low five bits of a handle name the instance and the bits above tell its uses apart. That
    // is how the old handle still answers 2 while the new one answers 3, and why second + 32, the
    // same instance in a use that has not happened, is refused.
    EXPECT_EQ(second & 31, first & 31);   // the same instance
    EXPECT_EQ(SNDseqstatus(first), 2);
    EXPECT_EQ(SNDseqstatus(second), 3);
    EXPECT_EQ(SNDseqstatus(second + 32), SND_BADARG);   // never handed out
}

TEST_F(Sequencer, ALoopCountOfNPlaysTheLoopedPartNPlusOneTimes)
{
    for (int count : {0, 1, 2}) {
        SCOPED_TRACE(count);
        const int id = add(SequenceWriter()
                               .program(0, 0)
                               .looppoint()
                               .noteon(0, 60, 127, 2)
                               .noteoff(0, 60, 2)
                               .loopcount(count)
                               .end());
        const int h = SNDseqplayPVB(id, -1, -1, -1);
        std::set<int> notes;
        // One pass lasts 2 + 2 = 4 ticks, so even a count of 2 needs only 3 * 4 = 12 before the
        // end. The limit of 40 stops a loop that never finishes from hanging the test.
        for (int t = 0; t < 40 && SNDseqstatus(h) == 3; ++t) {
            tick();
            for (int n : playing())
                notes.insert(n);
        }
        EXPECT_EQ(SNDseqstatus(h), 2);
        EXPECT_EQ(notes.size(), size_t(count + 1));
    }
}

TEST_F(Sequencer, VolumesMultiplyAndARampToMinusOneStops)
{
    // The tone at instance volume 127, then 64 with the channel at 127.
    int levels[2];
    int i = 0;
    for (int volume : {127, 64}) {
        heard.clear();
        const int id = add(SequenceWriter().program(0, 0).volume(0, 127).noteon(0, 60, 127, 100).end());
        const int h = SNDseqplayPVB(id, -1, volume, -1);
        for (int t = 0; t < 20; ++t)
            tick();
        int peak = 0;
        // Only the last ten of the twenty ticks are measured (10 * 224 = 2240 samples), which
        // leaves the start of the note out of the peak.
        for (size_t k = heard.size() - 2240; k < heard.size(); ++k)
            peak = std::max(peak, std::abs(int(heard[k])));
        levels[i++] = peak;
        // Without this stop the first tone would still sound under the second and spoil the ratio
        // of the peaks.
        SNDseqstop(h);
    }
    EXPECT_GT(levels[0], 10000);
    EXPECT_LT(levels[0], 32767);   // no clipping
    EXPECT_NEAR(double(levels[1]) / levels[0], 64.0 / 127, 0.03);

    const int id = add(SequenceWriter().program(0, 0).noteon(0, 60, 127, 200).end());
    const int h = SNDseqplayPVB(id, -1, 100, -1);
    tick();
    // A target of -1 means fade out and then stop. The status is 6 while the ramp runs and 2 once
    // it is over.
    EXPECT_EQ(SNDseqautovol(h, 10, -1), id);
    EXPECT_EQ(SNDseqstatus(h), 6);
    int t = 0;
    // t counts the ticks used, as the status is tested before t is raised. A ramp that never ends
    // leaves t at 51 and fails the upper bound below.
    while (SNDseqstatus(h) != 2 && t++ < 50)
        tick();
    EXPECT_GE(t, 9);
    EXPECT_LE(t, 12);
    EXPECT_TRUE(playing().empty());
}

TEST_F(Sequencer, PauseStopsTheNotesAndResumeGoesOn)
{
    const int id = add(SequenceWriter().program(0, 0).noteon(0, 60, 127, 5).noteon(0, 64, 127, 100).end());
    const int h = SNDseqplayPVB(id, -1, -1, -1);
    tick();
    EXPECT_EQ(playing().size(), 1u);
    // Pause and resume return the new status, 5 for paused and 3 for playing. The test lets one
    // tick pass before it expects the paused note to be gone.
    EXPECT_EQ(SNDseqpause(h), 5);
    tick();
    EXPECT_TRUE(playing().empty());
    for (int t = 0; t < 10; ++t)
        tick();
    EXPECT_TRUE(playing().empty());   // no time passes while paused
    EXPECT_EQ(SNDseqresume(h), 3);
    // The first note's wait of 5 had one tick behind it before the pause, so the second note falls
    // due on the fifth tick from here. One handle rather than two also shows that resuming does
    // not bring the first note back.
    for (int t = 0; t < 5; ++t)
        tick();
    EXPECT_EQ(playing().size(), 1u);   // the second note
}

TEST_F(Sequencer, DataThatEndsWithoutItsEndEventStops)
{
    SequenceWriter w;
    // A wait of 0, then a note-on with its key but no velocity. Running out of data in the middle
    // of an event must finish the play with status 2, just as an end event does.
    w.program(0, 0).noteon(0, 60, 127, 1).raw({0, 0x90, 60});   // cut in its event
    const int h = SNDseqplayPVB(add(w), -1, -1, -1);
    for (int t = 0; t < 3; ++t)
        tick();
    EXPECT_EQ(SNDseqstatus(h), 2);
}

TEST_F(Sequencer, AHundredSequencesAtMost)
{
    const Bytes ok = SequenceWriter().end().bytes;
    // Handles are multiples of 256 starting at 256, so 0 is never one. Removing 512 empties the
    // second entry, and the next add must take that entry and return the same handle.
    for (int n = 0; n < SEQ_ENTRIES; ++n)
        ASSERT_EQ(SNDseqadd(bank, -1, ok.data(), ok.size()), (n + 1) * 256);
    EXPECT_EQ(SNDseqadd(bank, -1, ok.data(), ok.size()), SND_QUEUEFULL);
    EXPECT_EQ(SNDseqremove(512), 0);
    EXPECT_EQ(SNDseqadd(bank, -1, ok.data(), ok.size()), 512);
}

void initsound()
{
    iSNDsetplatform(&MIXERONLY);
    SNDinit(-1, -1);
}

// The library and the sequencer started, a bank loaded: its slot.
int loadedbank()
{
    initsound();
    SNDmidiinit();
    // Static, so the image is still there after the slot has been returned to the caller.
    static Bytes image;
    const PatchSpec p = looped();
    image = writebank({&p}, 4);
    int slot = -1;
    SNDbankadd(&slot, image.data(), image.size());
    return slot;
}

TEST(SequencerReports, Messages)
{
    // Each case brings the library to the state it needs by itself, as these tests do not use the
    // fixture.
    static const ReportCase cases[] = {
        {[] {
             initsound();
             SNDseqstatus(0);
         },
         "SNDseqstatus - MIDI MODULE NOT INITIALIZED."},
        {[] {
             initsound();
             SNDmidiinit();
             SNDmidiinit();
         },
         "SNDmidiinit - MIDI MODULE ALREADY INITIALIZED."},
        {[] {
             const Bytes b = {'M', 'D', 3, 0, 0, 0, 0, 0};
             SNDseqadd(loadedbank(), -1, b.data(), b.size());
         },
         "SNDseqadd - UNSUPPORTED MIDI FILE VERSION 3."},
        {[] {
             initsound();
             SNDmidiinit();
             const Bytes b = SequenceWriter().end().bytes;
             SNDseqadd(5, -1, b.data(), b.size());
         },
         "SNDseqadd - INVALID BANK HANDLE."},
        {[] {
             // Differs from the accepted identifier MIDx in its fourth byte only, so all four
             // bytes have to be checked.
             const Bytes b = {'M', 'I', 'D', 'y', 0, 0xF0, 0x2F};
             SNDseqadd(loadedbank(), -1, b.data(), b.size());
         },
         "SNDseqadd - INCORRECT MIDI FILE ID."},
        {[] {
             static const Bytes b = SequenceWriter().end().bytes;
             SNDseqplayPVB(SNDseqadd(loadedbank(), -1, b.data(), b.size()), 200, -1, -1);
         },
         "SNDseqplayPVB - PAN OF 200 INVALID."},
    };
    expectreports(cases);
}

}   // namespace
