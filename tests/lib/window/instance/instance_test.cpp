// One instance per install directory. The window class name is taken once
// per process, so this test runs in a program of its own: the window tests
// before it would have named the class already.
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "lib/window/instancedir.h"

#include "lib/core/systask.h"
#include "lib/core/threads.h"
#include "lib/window/window.h"
#include "os/files.h"
#include "os/waitfor.h"
#include "os/window.h"

namespace {

// Waiting runs the system tasks, as the main thread's waits do.
template <class Pred>
bool waitfortasks(Pred pred)
{
    return waitfor(pred, [] { runsystemtasks(0); });
}

TEST(SingleInstance, SecondStartInTheSameDirectoryRaisesTheFirstAndEnds)
{
    initthreads();
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::string a = instancedir("a"), b = instancedir("b");
    if (!::testing::internal::InDeathTestChild()) {
        os::setinstalldir(a);
        ASSERT_EQ(checksingleinstance("Velmar"), 0);
        EXPECT_STREQ(windowclassname(), "Velmar");
    }
    const int before = os::raiserequests();
    EXPECT_EXIT(
        {
            os::setinstalldir(a);
            checksingleinstance("Velmar");
            std::fputs("second instance ran\n", stderr);
            std::_Exit(3);
        },
        ::testing::ExitedWithCode(0), "");
    if (!::testing::internal::InDeathTestChild()) {
        EXPECT_TRUE(waitfortasks([&] { return os::raiserequests() == before + 1; }));
    }
    EXPECT_EXIT(
        {
            os::setinstalldir(b);
            checksingleinstance("Velmar");
            std::fputs("other directory ran\n", stderr);
            std::_Exit(3);
        },
        ::testing::ExitedWithCode(3), "other directory ran");
    EXPECT_EQ(os::raiserequests(), before + 1);
}

}  // namespace
