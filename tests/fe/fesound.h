// The front end's sound effects for a test: the game audio started on the
// mixer alone over an effects bank of 90 short patches in the test's tree,
// a manual timer, and how many channels play a patch.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "audio/audio.h"
#include "lib/core/manualtimer.h"
#include "lib/sound/bankwrite.h"
#include "lib/sound/channels.h"
#include "lib/sound/fakeplatform.h"
#include "lib/sound/sndlib.h"

namespace fetest {

struct FeSounds {
    manualtimer::Timer timer;

    // put: the tree's writer of a file by its game path.
    template <typename Put>
    bool start(Put put)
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
        put("AUDIO\\SFXS\\game00.bnk", std::string(bank.begin(), bank.end()));
        return audinit() == 1;
    }
    void stop()
    {
        timer.stop();
        audshutdown();
        iSNDsetplatform(nullptr);
    }
    // Past the effects' gap of 20 ticks.
    void pastgap()
    {
        for (int i = 0; i < 21; i++)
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

}  // namespace fetest
