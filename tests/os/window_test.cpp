#include "os/window.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

namespace {

std::string seentext, seencaption;
uint32_t seenstyle;

int answercancel(const char* text, const char* caption, uint32_t style)
{
    seentext = text;
    seencaption = caption;
    seenstyle = style;
    return os::MB_PRESSED_CANCEL;
}

TEST(MessageBox, HookAnswersAndSeesTheText)
{
    os::setmessageboxhook(answercancel);
    const uint32_t style = os::MB_BUTTONS_OKCANCEL | os::MB_ICON_WARNING | os::MB_SYSTEM_MODAL;
    EXPECT_EQ(os::messagebox("line one\nline two\n", "Caption", style), os::MB_PRESSED_CANCEL);
    os::setmessageboxhook(nullptr);
    EXPECT_EQ(seentext, "line one\nline two\n");
    EXPECT_EQ(seencaption, "Caption");
    EXPECT_EQ(seenstyle, style);
}

TEST(MessageBox, WithoutADisplayTheTextGoesToStderr)
{
    const char* driver = std::getenv("SDL_VIDEODRIVER");
    if (!driver || (std::strcmp(driver, "offscreen") != 0 && std::strcmp(driver, "dummy") != 0))
        GTEST_SKIP() << "would show a real box";
    struct Case {
        const char* text;
        uint32_t style;
        int pressed;
        const char* printed;
    };
    const Case cases[] = {
        {"BAD THING\n", os::MB_BUTTONS_OKCANCEL, os::MB_PRESSED_OK, "Title\nBAD THING\n"},
        {"no newline", os::MB_BUTTONS_OK, os::MB_PRESSED_OK, "Title\nno newline\n"},
        {"Sure?", os::MB_BUTTONS_YESNO, os::MB_PRESSED_YES, "Title\nSure?\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ::testing::internal::CaptureStderr();
        const int pressed = os::messagebox(c.text, "Title", c.style);
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.printed);
        EXPECT_EQ(pressed, c.pressed);
    }
}

}
