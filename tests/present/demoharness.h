// The in-process demo's test harness: the library, a memory display, a
// manual clock and the install tree's data set, opened before each test of
// a fixture built on it and closed after.
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "demomatch.h"
#include "fe/screens/fesync.h"
#include "lib/core/fatal.h"
#include "lib/gfx/dirty.h"
#include "match/matchstate.h"
#include "present/venue.h"
#include "rig.h"

class DemoHarness : public ::testing::Test {
protected:
    rig::TestClock clock;
    rig::MemoryDisplay display;
    demomatch::Tree tree;
    demomatch::Run run;
    bool clockrunning = false;

    // Skips the test when the tree has no data set; `withclock` false leaves
    // the timer to the test.
    void openharness(const std::string& dir = VAROVM_GAME_DIR, bool withclock = true)
    {
        // The front end's seeds alike and fixed: every demo of these tests is
        // the match of seed 12345, whatever ran before.
        setfeseedsfortests(12245, 12245);
        // A demo plays where the last match of the session was: here the
        // session's default venue, as in a process that played none.
        const int32_t gametype = matchstate.gametype;
        matchstate.gametype = GAMETYPE_FRIENDLY;
        setvenue(4, 0, 0);
        matchstate.gametype = gametype;
        rig::startlibrary();
        ASSERT_TRUE(display.open());
        zoneinit(nullptr, 32);
        libreporterrors = 1;
        if (withclock) {
            clock.start();
            clockrunning = true;
        }
        if (!tree.open(dir))
            GTEST_SKIP() << "no data set in " << dir;
    }
    // A whole run with `each` called on every displayed frame, `ticks` timer
    // ticks a frame.
    void watchwhole(void (*each)(void*), void* data, int ticks)
    {
        run.whole = true;
        run.ticksperframe = ticks;
        run.eachframe = each;
        run.data = data;
    }
    void closeharness()
    {
        tree.close();
        if (clockrunning)
            clock.stop();
        clockrunning = false;
        zonefree();
        display.close();
    }
};
