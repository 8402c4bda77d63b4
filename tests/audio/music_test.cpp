#include "audio/audio.h"

#include "lib/core/timer.h"
#include "lib/sound/channels.h"
#include "lib/sound/fakeplatform.h"
#include "lib/sound/sndlib.h"
#include "lib/sound/sndstream.h"
#include "shell/shelltree.h"

#include <gtest/gtest.h>

namespace {

// The CD stream as the streamer sees it: it takes every file and has no
// chunk ready yet, so every track offered stays queued.
std::vector<std::string> started, queued;
const StreamSource TAKER = {
    [](CdStream*, const char* n) { started.push_back(n); },
    [](CdStream*, const char* n) { started.push_back(n); },
    [](CdStream*, const char* n) { queued.push_back(n); },
    [](CdStream*, const char* n) { queued.push_back(n); },
    [](CdStream*, int32_t) {},
    [](CdStream*, const char*) {},
    [](CdStream*, int32_t) {},
    [](CdStream*) -> StreamChunkHeader* { return nullptr; },
    [](CdStream*, StreamChunkHeader*) {},
    [](CdStream*) -> int32_t { return 0; },
    [](CdStream*) { return 0; },
    [] { return 1; },
    [](int) { return 1; },
};

struct Music : ShellTree {
    void SetUp() override
    {
        ShellTree::SetUp();
        // The fades wait on the real clock, at most 64 ticks.
        inittimer(100);
        started.clear();
        queued.clear();
        iSNDsetplatform(&MIXERONLY);
        iSNDsetstreamsource(&TAKER);
        audsetmemsize(1024 * 1024);
    }
    void TearDown() override
    {
        audshutdown();
        iSNDsetstreamsource(nullptr);
        iSNDsetplatform(nullptr);
        shuttimer();
        ShellTree::TearDown();
    }
};

TEST_F(Music, AOneTrackPlaylistQueuesItsTrackOnceAFrameUntilTheStreamerIsFull)
{
    root.put("Install/AUDIO/MUSC/FE1.ASF", "x");
    root.put("Install/AUDIO/MUSC/BE1.ASF", "x");
    ASSERT_EQ(audinit(), 1);
    audstartplaylist();
    ASSERT_EQ(started.size(), 1u);
    EXPECT_NE(started[0].find("FE1.ASF"), std::string::npos);
    for (int frame = 1; frame < STREAM_MAXFILES; frame++) {
        audservice();
        ASSERT_EQ(queued.size(), size_t(frame));
        EXPECT_EQ(queued.back(), started[0]);
    }
    audservice();
    audservice();
    EXPECT_EQ(queued.size(), size_t(STREAM_MAXFILES - 1));
    audstopmusic();
    audservice();
    EXPECT_EQ(queued.size(), size_t(STREAM_MAXFILES - 1));
}

TEST_F(Music, WithoutMusicFilesNothingIsQueued)
{
    ASSERT_EQ(audinit(), 1);
    audstartplaylist();
    audservice();
    EXPECT_TRUE(started.empty());
    EXPECT_TRUE(queued.empty());
    audfadeoutmusicwait();
    audstopmusic();
}

}

#include "lib/sound/fakecdstream.h"
#include "lib/sound/servetick.h"
#include "lib/sound/streamfilewrite.h"

namespace {

// Music that plays: the streamer reads a steady tone from the CD stream
// double until its voice sounds.
struct PlayingMusic : Music {
    void SetUp() override
    {
        Music::SetUp();
        FakeCd::the().clear();
        iSNDsetstreamsource(FakeCd::source());
        root.put("Install/AUDIO/MUSC/FE1.ASF", "x");
    }
    // The streamer's voice once the first track plays, or -1.
    static int startplaying()
    {
        audstartplaylist();
        FakeCd& cd = FakeCd::the();
        if (cd.name.empty())
            return -1;
        std::vector<int16_t> tone(22050 * 4, 2000);
        cd.files[cd.name] = writestreamfile(tone.data(), int(tone.size()), {});
        for (int i = 0; i < 100000 && iSNDstreamstate() != 2; i++) {
            cd.read(1);
            iSNDstreamservice(0, 0);
        }
        const int voice = iSNDstreamvoice();
        return voice >= 0 && !SNDchandone(voice) ? voice : -1;
    }
    static const SoundChannel& channel(int voice) { return iSNDstate().channels[iSNDchanindex(voice)]; }
    // The ramp now set on the voice, as a number of ticks to its target.
    static int rampticks(int voice)
    {
        const SoundChannel& c = channel(voice);
        return c.rampstep ? (c.ramptarget - c.rampvolume) / c.rampstep : 0;
    }
};

TEST_F(PlayingMusic, FadesTakeAtLeast64TicksOutAnd256In)
{
    ASSERT_EQ(audinit(), 1);
    const int voice = startplaying();
    ASSERT_GE(voice, 0);
    audfadeoutmusic(10);
    EXPECT_EQ(channel(voice).ramptarget, 0);
    EXPECT_EQ(rampticks(voice), 64);
    for (int i = 0; i < 32; i++)
        servetick();
    audfadeinmusic(100);
    EXPECT_EQ(channel(voice).ramptarget, 127 * 65536);
    EXPECT_NEAR(rampticks(voice), 256, 1);
    audfadeoutmusic(300);
    EXPECT_NEAR(rampticks(voice), 300, 1);
}

// The music channel's handler ramps the music to the new setting over 64
// ticks; a channel at 0 still answers 1.
TEST_F(PlayingMusic, TheMusicChannelMovesTheMusic)
{
    ASSERT_EQ(audinit(), 1);
    const int voice = startplaying();
    ASSERT_GE(voice, 0);
    audsetvolume(AUDVOL_MUSIC, 0);
    EXPECT_EQ(audgetvolume(AUDVOL_MUSIC), 1);
    EXPECT_EQ(channel(voice).ramptarget, 1 * 65536);
    EXPECT_EQ(rampticks(voice), 64);
    audsetvolume(AUDVOL_MUSIC, 50);
    EXPECT_EQ(channel(voice).ramptarget, 63 * 65536);
}

}
