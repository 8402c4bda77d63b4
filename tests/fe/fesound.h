// Front-end effects heard in a test: the audio started on the mixer alone
// with a bank of 90 short patches, the timer stepped by hand, and how many
// channels play a patch.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "audio/audio.h"
#include "fetest.h"
#include "lib/core/manualtimer.h"
#include "lib/sound/bankwrite.h"
#include "lib/sound/channels.h"
#include "lib/sound/fakeplatform.h"
#include "lib/sound/sndlib.h"

namespace fesound {

struct Effects {
    manualtimer::Timer timer;

    // The bank goes into the tree of `t` before the audio starts.
    void start(fetest::Tree& t)
    {
        timer.start();
        iSNDsetplatform(&MIXERONLY);
        audsetmemsize(3 * 1024 * 1024);
        PatchSpec p;
        PatchRegion r;
        r.count = 64;
        r.loopend = 63;
        r.data.assign(128, 0x20);
        p.regions.push_back(r);
        const std::vector<const PatchSpec*> patches(90, &p);
        const std::vector<uint8_t> bank = writebank(patches, 4);
        // Both sets of effects: the options a test before this one in the
        // process applied may choose either.
        t.put("AUDIO\\SFXS\\game00.bnk", std::string(bank.begin(), bank.end()));
        t.put("AUDIO\\SFXS\\game01.bnk", std::string(bank.begin(), bank.end()));
        ASSERT_EQ(audinit(), 1);
        audsetsfxvolume(100);
    }
    void stop()
    {
        timer.stop();
        audshutdown();
        iSNDsetplatform(nullptr);
    }
    void ticks(int n)
    {
        for (int i = 0; i < n; i++)
            timer.tick();
    }
    static int playing(int patch)
    {
        int n = 0;
        for (const auto& c : iSNDstate().channels)
            n += c.patch == patch && c.state == 1;
        return n;
    }
};

}  // namespace fesound
