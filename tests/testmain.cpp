// The main of every test program. A fatal report ends a process at once, in
// the middle of a test that would then go unnamed: before each test this
// installs a message box that turns the report into a failure of the
// test that caused it. Tests that expect a report install their own box.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "os/window.h"

namespace {

int guardbox(const char* text, const char* caption, uint32_t style);

// Any other box is shown as it would be without the guard.
int passbox(const char* text, const char* caption, uint32_t style)
{
    os::setmessageboxhook(nullptr);
    const int answer = os::messagebox(text, caption, style);
    os::setmessageboxhook(guardbox);
    return answer;
}

int guardbox(const char* text, const char* caption, uint32_t style)
{
    if (std::strcmp(caption, "Abort message:") != 0)
        return passbox(text, caption, style);
    const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
    std::fprintf(stderr, "\nunexpected fatal report in %s.%s (%s):\n%s\n", test ? test->test_suite_name() : "?",
                 test ? test->name() : "?", caption, text);
    std::fflush(stderr);
    std::_Exit(1);
}

class FatalGuard : public testing::EmptyTestEventListener {
    void OnTestStart(const testing::TestInfo&) override { os::setmessageboxhook(guardbox); }
    void OnTestEnd(const testing::TestInfo&) override { os::setmessageboxhook(nullptr); }
};

}

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    testing::UnitTest::GetInstance()->listeners().Append(new FatalGuard);
    return RUN_ALL_TESTS();
}
