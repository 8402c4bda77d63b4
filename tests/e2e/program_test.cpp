// The program as a player starts it: from its install tree, headless.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <string>

namespace {

struct ProgramRun {
    int status;  // exit code, or -1 when it did not exit normally
    std::string output;
};

// Runs the program with the arguments in its install directory; its message
// boxes go to stderr without a display. A program that hangs is stopped.
ProgramRun runprogram(const std::string& arguments)
{
    const std::string command =
        std::string("cd '") + VAROVM_GAME_DIR + "' && timeout -s KILL 60 ./varovm " + arguments + " 2>&1";
    ProgramRun run{-1, ""};
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return run;
    char buffer[512];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        run.output.append(buffer, n);
    const int status = pclose(pipe);
    if (status != -1 && WIFEXITED(status))
        run.status = WEXITSTATUS(status);
    return run;
}

const char* const USAGE =
    "VARO: Velmar. PC-CD \nVersion 1.0.0\n\n"
    "%s"
    "Command Line Parameters : \n"
    " \t-NO3DX\t: Disable 3D Acceleration            \n"
    " \t-GAMMA\t: Set Gamma (3DFX only)            \n"
    " \t-D3D\t: Enable D3D Acceleration            \n";

std::string usage(const char* message)
{
    char text[1024];
    std::snprintf(text, sizeof text, USAGE, message);
    return text;
}

}

TEST(Program, StartsUpShutsDownAndExitsZero)
{
    const ProgramRun run = runprogram("");
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(run.output.find("Abort message:"), std::string::npos) << run.output;
}

TEST(Program, CommandLineAnswers)
{
    struct Case {
        const char* arguments;
        const char* message;
    };
    const Case cases[] = {
        {"-?", ""},
        {"foo", "Command line paramaters must be prefixed by '-' \n\n"},
        {"-gamma1.2 -bogus", "ERROR: Invalid command line paramater\n\n"},
        {"-MVER foo", "Command line paramaters must be prefixed by '-' \n\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        const ProgramRun run = runprogram(c.arguments);
        EXPECT_EQ(run.status, 0);
        EXPECT_NE(run.output.find(usage(c.message)), std::string::npos) << run.output;
    }
}

TEST(Program, AcceptedOptionsStillStartAndEnd)
{
    const ProgramRun run = runprogram("-gamma1.2 /NO3DX -: -sph2");
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(run.output.find("Command Line Parameters"), std::string::npos) << run.output;
}
