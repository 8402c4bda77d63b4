// A friendly of one-minute halves played headless by the match runner over
// the install tree, for the tests that draw its frames as it goes: the file
// system opened on the tree before, closed after. And the same friendly
// played on screen through playmatch, for the whole-match tests.
#pragma once
#if defined(VAROVM_GAME_DIR)
#include <gtest/gtest.h>

#include "demomatch.h"
#include "lib/gfx/dirty.h"
#include "lib/io/files.h"
#include "runner/matchsim.h"
#include "match/matchstate.h"
#include "os/files.h"
#include "present/fileslots.h"
#include "app/attract.h"
#include "fe/screens/fesync.h"
#include "shell/loader.h"
#include "shell/paths.h"

namespace headlessfriendly {

inline void openinstalltree()
{
    zoneinit(nullptr, 32);
    os::setinstalldir(VAROVM_GAME_DIR);
    ASSERT_EQ(initfiles(), 1);
    setfilechecktable(nullptr, 0);
    setgameloaderhooks(nullptr);
    initpaths();
}

inline void closeinstalltree()
{
    matchstate = MatchState{};
    freeallslots();
    shutfiletable();
    os::setinstalldir("");
    zonefree();
}

// Plays the friendly of `seed`, `watch` called after every step.
inline void play(uint32_t seed, void (*watch)(void*))
{
    MatchSimOptions options;
    options.installdir = VAROVM_GAME_DIR;
    options.seed = seed;
    options.gametype = GAMETYPE_FRIENDLY;
    options.halflength = 1;
    options.watchstep = watch;
    MatchSimResult result;
    EXPECT_EQ(runmatchsim(options, &result), MATCHSIM_DONE) << result.message;
}

// The front end's match seed as it stands, and the next one it gives
// pinned: the matches of these tests are the same whatever ran before.
inline uint32_t currentmatchseed()
{
    uint32_t match = 0, generator = 0;
    getfeseeds(&match, &generator);
    return match;
}

inline void pinnextmatchseed(uint32_t seed)
{
    uint32_t match = 0, generator = 0;
    getfeseeds(&match, &generator);
    setfeseedsfortests(seed - 100, generator);
}

// The friendly the headless runner plays with the front end's seed (its two
// teams of the demo list), played on screen through playmatch in software
// with no input, every part to its own end: playmatch's answer. The caller
// has the display and a manual clock up and the tree open (demomatch::Tree);
// `run` says what happens each frame. Another seed plays another friendly.
inline int playonscreen(demomatch::Run& run, int32_t halflength, int32_t gametype = GAMETYPE_FRIENDLY,
                        uint32_t seed = 12345)
{
    pinnextmatchseed(seed);
    run.whole = true;
    return demomatch::play(run, demoteams[seed % DEMOTEAM_COUNT], demoteams[(seed + 1) % DEMOTEAM_COUNT], gametype,
                           halflength);
}

}  // namespace headlessfriendly
#endif
