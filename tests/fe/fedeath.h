// Checking the front end's fatal ends: each case runs in a death-test child,
// which must end with status 1 and print the expected text (a regular
// expression). The child answers the message box's wait for a key at once.
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "lib/window/input.h"

struct FeDeathCase {
    const char* name;
    void (*call)();
    const char* text;
};

namespace fedeath {

// A key on every second ask: the box drains the keys first, then takes one.
inline int keyatonce()
{
    static int calls;
    return calls++ & 1;
}

template <size_t N>
void expectfatal(const FeDeathCase (&cases)[N])
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const FeDeathCase& k : cases) {
        SCOPED_TRACE(k.name);
        EXPECT_EXIT(
            {
                setkeyhandler(keyatonce);
                k.call();
                std::fputs("returned\n", stderr);
                std::_Exit(3);
            },
            testing::ExitedWithCode(1), k.text);
    }
}

}  // namespace fedeath
