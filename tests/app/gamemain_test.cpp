#include "app/gamemain.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "os/window.h"
#include "shell/exactmatch.h"
#include "app/runloop.h"
#include "lib/core/fatal.h"
#include "lib/core/threads.h"

namespace {

const std::vector<std::string> STARTUP = {
    "checksingleinstance", "readscreensize", "initthreads", "initmemory", "initdisplay",
    "installkeyhook", "initgraphics", "checkdisplaydepth", "inittimer", "identifycpu",
    "inittextstate", "initkeyboard", "initreciptable", "createfesurface", "initcontrollers",
    "initpaths", "initnetlinks", "showlegalscreen", "audinit", "dbcreate",
    "initlanguagestrings", "loadoptions", "initfeseeds",
};
const std::vector<std::string> SHUTDOWN = {
    "saveoptionsonexit", "freelanguagestrings", "dbfreeall", "closedisplay", "audshutdown",
    "freenetlinks", "freecontrollers", "removekeyhook", "exitprogram",
};

// The stand-ins' exit functions, last registered first.
const std::string EXITS = "exit:sound;exit:timer;exit:display;";

// What the recording hook saw, in order; the dying children print it from
// their last exit function.
std::string steplog;

void log(const char* what)
{
    steplog += what;
    steplog += ';';
}

void printlog()
{
    std::fprintf(stderr, "[%s]", steplog.c_str());
}

// Exit functions as the display, the timer and the sound would register them.
void exitdisplay() { log("exit:display"); }
void exittimer() { log("exit:timer"); }
void exitsound() { log("exit:sound"); }

// Records every step and runs none; the modules that register exit functions
// in their start-up register stand-ins.
void recordstep(const GameStep& step)
{
    log(step.name);
    const std::string name = step.name;
    if (name == "initdisplay")
        addexitfunction(exitdisplay);
    else if (name == "inittimer")
        addexitfunction(exittimer);
    else if (name == "audinit")
        addexitfunction(exitsound);
}

std::string joined(const std::vector<std::string>& names)
{
    std::string text;
    for (const std::string& n : names)
        text += n + ";";
    return text;
}

int printbox(const char* text, const char* caption, uint32_t style)
{
    std::fprintf(stderr, "<%s:%s:%x>", caption, text, style);
    return os::MB_PRESSED_OK;
}

// A front end that quits at once.
void quitfrontend()
{
    runstate = RUNSTATE_QUIT;
}

void runwithargs(std::vector<const char*> args)
{
    static RunLoopCalls calls = defaultrunloopcalls();
    calls.reenterfrontend = quitfrontend;
    // No install tree here: the stay's front end opens no database.
    calls.enterfrontend = [](int) {};
    calls.leavefrontend = [] {};
    // Without a player the attract mode would go round for ever.
    calls.runattractmode = [] { return 1; };
    setrunloopcalls(&calls);
    os::setmessageboxhook(printbox);
    setgamestephook(recordstep);
    addexitfunction(printlog);
    gamemain(static_cast<int>(args.size()), const_cast<char**>(args.data()));
}

struct GameMainTest : ::testing::Test {
    void SetUp() override
    {
        ::testing::FLAGS_gtest_death_test_style = "threadsafe";
        steplog.clear();
    }
    void TearDown() override { setgamestephook(nullptr); }
};

TEST_F(GameMainTest, StartUpRunsItsStepsInOrder)
{
    int count = 0;
    const GameStep* steps = getstartsteps(&count);
    ASSERT_EQ(count, 23);
    std::vector<std::string> names;
    for (int i = 0; i < count; i++)
        names.push_back(steps[i].name);
    EXPECT_EQ(names, STARTUP);
    getshutsteps(&count);
    EXPECT_EQ(count, 9);

    setgamestephook([](const GameStep& step) { log(step.name); });
    initgame();
    EXPECT_EQ(steplog, joined(STARTUP));
}

TEST_F(GameMainTest, ShutDownEndsTheProgramThenExitFunctionsRunLastFirst)
{
    const std::string expected = "[" + joined(STARTUP) + joined(SHUTDOWN) + EXITS + "]";
    EXPECT_EXIT(
        {
            addexitfunction(printlog);
            setgamestephook(recordstep);
            initgame();
            shutgame();
        },
        ::testing::ExitedWithCode(0), exactly(expected));
}

TEST_F(GameMainTest, EntryParsesEveryArgumentBeforeTheVersionListing)
{
    // A bad argument after "-MVER": the usage text, and nothing starts.
    EXPECT_EXIT(runwithargs({"varovm", "-mver", "foo"}), ::testing::ExitedWithCode(1),
                "^<VARO Velmar:VARO: Velmar\\. PC-CD \nVersion 1\\.0\\.0\n\n"
                "Command line paramaters must be prefixed by '-' \n\n"
                "Command Line Parameters : \n[^>]*>\\[\\]$");
    // Good arguments: the listing is asked for before the first start-up step.
    EXPECT_EXIT(runwithargs({"varovm", "-gamma1.2", "-MVER"}), ::testing::ExitedWithCode(0),
                exactly("[showversions;" + joined(STARTUP) + joined(SHUTDOWN) + EXITS + "]"));
    // Without it, the whole order and the run loop between.
    EXPECT_EXIT(runwithargs({"varovm", "/d3d"}), ::testing::ExitedWithCode(0),
                exactly("[" + joined(STARTUP) + joined(SHUTDOWN) + EXITS + "]"));
}

TEST_F(GameMainTest, MessageExitShowsOneBoxAndEndsWithExitFunctions)
{
    EXPECT_EXIT(
        {
            addexitfunction(printlog);
            liberrortimerhook = [] { log("timerhook"); };
            liberrordisplayhook = []() -> void* {
                log("displayhook");
                return nullptr;
            };
            os::setmessageboxhook([](const char* text, const char* caption, uint32_t style) -> int {
                log(caption);
                log(text);
                log(std::to_string(style).c_str());
                exitwithmessage("second");  // re-entered from the box: returns at once
                log("returned");
                return os::MB_PRESSED_OK;
            });
            exitwithmessage("first");
            std::exit(7);
        },
        ::testing::ExitedWithCode(0),
        "^\\[displayhook;timerhook;VARO Velmar;first;" +
            std::to_string(os::MB_BUTTONS_OK | os::MB_ICON_INFORMATION | os::MB_SYSTEM_MODAL | os::MB_FOREGROUND) +
            ";returned;\\]$");
}

TEST_F(GameMainTest, MessageExitOffTheMainThreadEndsAtOnce)
{
    EXPECT_EXIT(
        {
            initthreads();  // this thread is the main thread, as at start-up
            addexitfunction(printlog);
            os::setmessageboxhook(printbox);
            std::thread other([] { exitwithmessage("elsewhere"); });
            other.join();
            std::exit(7);
        },
        ::testing::ExitedWithCode(0), "^<VARO Velmar:elsewhere:[0-9a-f]+>$");
}

}
