// A friendly of one-minute halves played headless by the match runner over
// the install tree, for the tests that draw its frames as it goes: the file
// system opened on the tree before, closed after.
#pragma once
#if defined(VAROVM_GAME_DIR)
#include <gtest/gtest.h>

#include "lib/gfx/dirty.h"
#include "lib/io/files.h"
#include "match/matchsim.h"
#include "match/matchstate.h"
#include "os/files.h"
#include "present/fileslots.h"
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

}  // namespace headlessfriendly
#endif
