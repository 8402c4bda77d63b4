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
