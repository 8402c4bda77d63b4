// Checking the text of fatal reports: each case runs in a death-test child
// whose message box prints to standard error; the report must end the child
// with FATAL_EXITSTATUS and print the expected text (a regular expression).
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "lib/core/fatal.h"
#include "os/window.h"

struct ReportCase {
    void (*call)();
    const char* text;
};

inline int printreportbox(const char* text, const char*, uint32_t) {
    std::fputs(text, stderr);
    return 1;
}

template <size_t N>
void expectreports(const ReportCase (&cases)[N]) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const ReportCase& k : cases) {
        SCOPED_TRACE(k.text);
        EXPECT_EXIT(
            {
                os::setmessageboxhook(printreportbox);
                k.call();
                std::fputs("returned\n", stderr);
                std::_Exit(3);
            },
            testing::ExitedWithCode(FATAL_EXITSTATUS), k.text);
    }
}
