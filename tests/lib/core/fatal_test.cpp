#include "lib/core/fatal.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "os/window.h"
#include "lib/core/threads.h"

namespace {

// The box answers at once. It says on stderr whether it was shown the text
// the case expects, so the parent can tell from the child's output.
const char* expectedtext;
int checkbox(const char* text, const char* caption, uint32_t style)
{
    const uint32_t wanted = os::MB_BUTTONS_OKCANCEL | os::MB_ICON_WARNING | os::MB_SYSTEM_MODAL;
    const bool ok = expectedtext && std::strcmp(text, expectedtext) == 0 &&
                    std::strcmp(caption, "Abort message:") == 0 && (style & wanted) == wanted;
    if (ok)
        std::fputs("box ok\n", stderr);
    else
        std::fprintf(stderr, "box WRONG [%s] [%s]\n", caption, text);
    return os::MB_PRESSED_OK;
}

void exit1() { std::fputs("exit 1\n", stderr); }
void exit2() { std::fputs("exit 2\n", stderr); }
void exit3() { std::fputs("exit 3\n", stderr); }

void arm(const char* expected)
{
    os::setmessageboxhook(checkbox);
    expectedtext = expected;
    addexitfunction(exit1);
    addexitfunction(exit2);
    addexitfunction(exit3);
}

// No format checking through the pointer: the cases include a null format.
void (*const report)(const char*, ...) = fatalerror;

struct FatalCase {
    const char* name;
    bool onworker;
    const char* file;
    int line;
    const char* message;
    const char* expected;
    const char* stderrpattern;
};

const FatalCase* current;
Event neverset;

void reportfromhere()
{
    liberrorfile = current->file;
    liberrorline = current->line;
    report(current->message);
}

class FatalDeath : public ::testing::Test {
protected:
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(FatalDeath, ReportShowsTheTextAndEndsTheProgram)
{
    const FatalCase cases[] = {
        {"main thread", false, "cmn\\memstd", 12, "NAME - MSG\n", "NAME - MSG\nFILE cmn\\memstd LINE 12\n",
         "^box ok\nexit 3\nexit 2\nexit 1\n$"},
        {"no file", false, nullptr, 0, "NAME - MSG\n", "NAME - MSG\n", "^box ok\nexit 3\nexit 2\nexit 1\n$"},
        {"null format", false, "win\\x", 7, nullptr, "FILE win\\x LINE 7\n", "^box ok\nexit 3\nexit 2\nexit 1\n$"},
        {"worker thread", true, "win\\timer", 40, "NAME - MSG\n", "NAME - MSG\nFILE win\\timer LINE 40\n",
         "^box ok\n$"},
    };
    for (const FatalCase& c : cases) {
        SCOPED_TRACE(c.name);
        current = &c;
        EXPECT_EXIT(
            {
                arm(c.expected);
                initthreads();
                if (c.onworker) {
                    neverset = createmanualevent();
                    static ThreadHandle worker;
                    createthread(reportfromhere, 0, 0, &worker);
                    waitevent(neverset);
                } else {
                    reportfromhere();
                }
                std::fputs("returned\n", stderr);
            },
            ::testing::ExitedWithCode(FATAL_EXITSTATUS), c.stderrpattern);
    }
}

TEST_F(FatalDeath, FormattedValuesAndDisplayAndTimerHooks)
{
    static Mutex* displaylock;
    EXPECT_EXIT(
        {
            arm("createthread - BAD 42 abc\nFILE win\\threads LINE 9\n");
            displaylock = allocmutex();
            liberrordisplayhook = []() -> void* {
                std::fputs("display hook\n", stderr);
                lockmutex(displaylock);
                return displaylock;
            };
            liberrortimerhook = [] { std::fputs("timer hook\n", stderr); };
            // The reporter gives the display lock back after the box: another
            // thread can take it while the exit list runs.
            addexitfunction([] {
                static Event taken = createmanualevent();
                static ThreadHandle other;
                createthread(
                    [] {
                        lockmutex(displaylock);
                        unlockmutex(displaylock);
                        setevent(taken);
                    },
                    0, 0, &other);
                std::fputs(waitevents(1, &taken, 5000) ? "lock released\n" : "lock held\n", stderr);
            });
            libfatal("win\\threads", 9, "createthread - BAD %d %s\n", 42, "abc");
        },
        ::testing::ExitedWithCode(FATAL_EXITSTATUS), "^display hook\ntimer hook\nbox ok\nlock released\nexit 3\nexit 2\nexit 1\n$");
}

TEST_F(FatalDeath, LongMessageIsCutAndKeepsTheFileLine)
{
    static std::string expected;
    std::string message(2000, 'x');
    const std::string fileline = "FILE cmn\\bigfile LINE 321\n";
    expected = message.substr(0, 767 - fileline.size() - 4) + "...\n" + fileline;
    ASSERT_EQ(expected.size(), 767u);
    EXPECT_EXIT(
        {
            arm(expected.c_str());
            libfatal("cmn\\bigfile", 321, "%s", message.c_str());
        },
        ::testing::ExitedWithCode(FATAL_EXITSTATUS), "^box ok\nexit 3\nexit 2\nexit 1\n$");
    // A message that fits exactly is not cut.
    expected = std::string(767 - fileline.size(), 'y') + fileline;
    EXPECT_EXIT(
        {
            arm(expected.c_str());
            libfatal("cmn\\bigfile", 321, "%s", std::string(767 - fileline.size(), 'y').c_str());
        },
        ::testing::ExitedWithCode(FATAL_EXITSTATUS), "^box ok\n");
}

// The hook of the first report raises two more: one on its own thread, which
// must come back at once, and one from another thread, which must never come
// back while the first report ends the process.
Event secondentered, secondreturned;
void secondreport()
{
    setevent(secondentered);
    libfatal("win\\second", 2, "SECOND\n");
    setevent(secondreturned);
}

int reentrantbox(const char* text, const char*, uint32_t)
{
    std::fprintf(stderr, "box %s", text);
    libfatal("win\\inner", 1, "INNER\n");
    std::fputs("inner returned\n", stderr);
    static ThreadHandle other;
    createthread(secondreport, 0, 0, &other);
    waitevent(secondentered);
    std::fputs(waitevents(1, &secondreturned, 300) ? "second returned\n" : "second blocked\n", stderr);
    return os::MB_PRESSED_OK;
}

TEST_F(FatalDeath, ReportsDuringAReportReturnOnlyOnTheReportingThread)
{
    EXPECT_EXIT(
        {
            initthreads();
            secondentered = createmanualevent();
            secondreturned = createmanualevent();
            os::setmessageboxhook(reentrantbox);
            addexitfunction(exit1);
            libfatal("win\\first", 1, "FIRST\n");
        },
        ::testing::ExitedWithCode(FATAL_EXITSTATUS), "^box FIRST\nFILE win.first LINE 1\ninner returned\nsecond blocked\nexit 1\n$");
}

// A library call in the usual shape: misuse is reported while reports are on,
// else it gives its neutral result.
int lookup(int key)
{
    if (key < 0) {
        if (libreporterrors)
            libfatal("cmn\\lookup", 5, "lookup - BAD KEY %d\n", key);
        return 0;
    }
    return key + 1;
}

TEST_F(FatalDeath, QuietCallGivesTheNeutralResultWithoutABox)
{
    EXPECT_EXIT(
        {
            arm("unexpected");
            const int quiet = quietly([] { return lookup(-1); });
            const int normal = quietly([] { return lookup(4); });
            std::fprintf(stderr, "quiet %d normal %d reports %d\n", quiet, normal, libreporterrors);
            std::_Exit(7);
        },
        ::testing::ExitedWithCode(7), "^quiet 0 normal 5 reports 1\n$");
}

// The list is spent once it has run, so this runs in a child of its own.
TEST_F(FatalDeath, ExitListHoldsThirtyTwoAndRunsOnceLastFirst)
{
    EXPECT_EXIT(
        {
            static int seen[33];
            static int count;
            int results[33];
            // 33 distinct functions; each records when it ran.
            auto reg = [&]<int... N>(std::integer_sequence<int, N...>) {
                ((results[N] = addexitfunction([] { seen[count++] = N; })), ...);
            };
            reg(std::make_integer_sequence<int, 33>{});
            int accepted = 0;
            for (int i = 0; i < 32; i++)
                accepted += results[i] == 0;
            runexitfunctions();
            const int firstrun = count;
            int inorder = 0;
            for (int i = 0; i < 32; i++)
                inorder += seen[i] == 31 - i;
            runexitfunctions();
            std::fprintf(stderr, "accepted %d, 33rd %d, ran %d, last first %d, again %d, spent takes %d\n", accepted,
                         results[32], firstrun, inorder, count, addexitfunction(nullfunction));
            std::exit(7);   // the finaliser finds the list spent
        },
        ::testing::ExitedWithCode(7), "^accepted 32, 33rd -1, ran 32, last first 32, again 32, spent takes -1\n$");
}

}

// Run only by the test below, in a child: a fatal report no test expected.
TEST(FatalGuard, DISABLED_UnexpectedReport)
{
    fatalerror("nobody expected this\n");
}

TEST(FatalGuard, AnUnexpectedFatalReportFailsTheTest)
{
    const std::string command = "/proc/" + std::to_string(getpid()) +
                                "/exe --gtest_filter=FatalGuard.DISABLED_UnexpectedReport "
                                "--gtest_also_run_disabled_tests > /dev/null 2>&1";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_NE(WEXITSTATUS(status), 0) << "a fatal report inside a test body read as a pass";
}
