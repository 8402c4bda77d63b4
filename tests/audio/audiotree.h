// The game audio over the mixer alone, in an install tree on the manual
// clock: the sound files a test writes, the library's server ticks, timer
// ticks, and waits for background loads.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "audio/audio.h"
#include "audio/packwrite.h"
#include "db/competition.h"
#include "db/database.h"
#include "lib/core/manualtimer.h"
#include "lib/core/systask.h"
#include "lib/io/asyncread.h"
#include "lib/io/bigfile.h"
#include "lib/io/bigwrite.h"
#include "lib/sound/bankwrite.h"
#include "lib/sound/fakeplatform.h"
#include "lib/sound/sequencewrite.h"
#include "lib/sound/servetick.h"
#include "lib/sound/sndlib.h"
#include "shell/shelltree.h"

using AudioBytes = std::vector<uint8_t>;

// A patch that loops until stopped.
inline PatchSpec loopspec()
{
    PatchSpec p;
    PatchRegion r;
    r.count = 64;
    r.loopstart = 0;
    r.loopend = 64;
    r.data.assign(128, 0x20);
    p.regions.push_back(r);
    return p;
}

// A bank of `count` looping patches.
inline AudioBytes loopbank(int count)
{
    const PatchSpec p = loopspec();
    std::vector<const PatchSpec*> all(static_cast<size_t>(count), &p);
    return writebank(all, 4);
}

// A looping patch on its own, for packs.
inline AudioBytes looppatch()
{
    return writepatch(loopspec());
}

// A sequence that holds one note of patch 0 for `ticks`, then ends.
inline AudioBytes notefor(int ticks)
{
    SequenceWriter w;
    w.program(0, 0).noteon(0, 60, 100, ticks).noteoff(0, 60).end();
    return w.bytes;
}

// Crowd patterns as the pattern writers take them: each sequence a pack entry.
using PatternList = std::vector<AudioBytes>;
inline std::vector<SoundPackSpec> patternentries(const PatternList& patterns)
{
    std::vector<SoundPackSpec> entries;
    for (const AudioBytes& p : patterns)
        entries.push_back({"pat" + std::to_string(entries.size()), 0, p});
    return entries;
}
// The reaction archive ("CROWD.PBK") and the cheer archive ("COMOS.PBK").
inline AudioBytes reactionarchive(const std::vector<PatternList>& reactions)
{
    std::vector<std::vector<SoundPackSpec>> packs;
    for (const PatternList& r : reactions)
        packs.push_back(patternentries(r));
    return writereactionarchive(packs);
}
inline AudioBytes cheerarchive(const PatternList& patterns)
{
    return writepatternarchive(patternentries(patterns));
}

struct AudioTree : ShellTree {
    manualtimer::Timer timer;

    void SetUp() override
    {
        ShellTree::SetUp();
        // Whatever an earlier test left running (the pack fuzzer keeps
        // audio on), each test starts with audio off.
        audshutdown();
        timer.start();
        iSNDsetplatform(&MIXERONLY);
        audsetmemsize(3 * 1024 * 1024);
    }
    void TearDown() override
    {
        // The clock stops first: the music's close waits two ticks.
        timer.stop();
        audshutdown();
        iSNDsetplatform(nullptr);
        ShellTree::TearDown();
    }
    void put(const std::string& path, const AudioBytes& data)
    {
        root.put("Install/" + path, std::string(data.begin(), data.end()));
    }
    // The phrase data the background reader needs to run.
    void putphrasedata()
    {
        std::vector<uint8_t> archive;
        ASSERT_TRUE(buildbigfile(BIGFILE_BIGF, {{"r0", {1, 2, 3, 4}}}, archive));
        put("AUDIO/PHRS/PHRS.HDR", archive);
        put("AUDIO/PHRS/TYPE.PBK", archive);
        put("AUDIO/PHRS/PHRS.PBK", AudioBytes(64, 0));
    }
    // Server ticks of the sound library (ramps, sequences, the crowd).
    static void serve(int n = 1)
    {
        for (int i = 0; i < n; i++)
            servetick();
    }
    // Timer ticks (the chants' clock and the system tasks' schedule).
    void ticks(int n)
    {
        for (int i = 0; i < n; i++)
            timer.tick();
    }
    // Runs the system tasks, moving the clock on, until the condition holds
    // (background loads complete from a system task); false after a generous
    // bound.
    template <class Condition>
    bool settle(Condition condition)
    {
        for (int i = 0; i < 200000; i++) {
            runsystemtasks();
            if (condition())
                return true;
            timer.tick();
        }
        return false;
    }
    // Every background load has completed and given its record back.
    bool idle()
    {
        return settle([] { return asyncfreerecords() == 0 || asyncfreerecords() == 2 * 16; });
    }
};

// The audio tree with the match's two teams (ids 18 and 26) in the match
// set-up, which the chants, the anthems and the names in speech look up;
// taken out again after the test.
struct MatchTeamsTree : AudioTree {
    TeamInfo teams[2] = {};

    void SetUp() override
    {
        AudioTree::SetUp();
        teams[0].id = 18;
        teams[1].id = 26;
        tourgetsetup(0)->team = &teams[0];
        tourgetsetup(1)->team = &teams[1];
    }
    void TearDown() override
    {
        tourgetsetup(0)->team = tourgetsetup(1)->team = nullptr;
        AudioTree::TearDown();
    }
};
