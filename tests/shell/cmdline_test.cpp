/*
 * Checks how single command line arguments are matched to a table of options, how their values are
 * read back, and what usage text a wrong argument brings up. The fixture registers its own table
 * before each test and resets the registration afterwards; parsing writes flags and values into
 * that registered state, so tests that need a clean start register again. Cases that end the
 * program run in a child process, where a hook prints the message box to stderr for comparison
 * with the text built by usage().
 */
#include "shell/cmdline.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "os/window.h"
#include "shell/exactmatch.h"

namespace {

const char* const TITLE = "VARO: Velmar. PC-CD \nVersion 1.0.0";

// Compared byte for byte, so the blanks before each line end count.
const char* const USAGE_LIST =
    "Command Line Parameters : \n"
    " \t-NO3DX\t: Disable 3D Acceleration            \n"
    " \t-GAMMA\t: Set Gamma (3DFX only)            \n"
    " \t-D3D\t: Enable D3D Acceleration            \n";

// The game's table, with the names in mixed case to show that they are
// upper-cased when registered.
struct CmdLineTest : ::testing::Test {
    // The rows stand in the order of the OPTION_ constants, which the tests use as indexes. A null
    // help text keeps an option out of the usage list.
    CommandOption table[OPTION_COUNT] = {
        {":", nullptr, "", 0},
        {"mver", nullptr, "", 0},
        {"No3dx", "Disable 3D Acceleration", "", 0},
        {"GAMMA", "Set Gamma (3DFX only)", "", 0},
        {"D3D", "Enable D3D Acceleration", "", 0},
        {"SPH", nullptr, "", 0},
    };
    void SetUp() override { initcmdline(table, OPTION_COUNT, TITLE); }
    // The parser works on the fixture's own table, so the registration must not outlive it.
    void TearDown() override { resetcmdline(); }
};

// In the dying child: the box's caption and text, then its end.
int printbox(const char* text, const char* caption, uint32_t)
{
    // The marks around caption and text make missing or extra blanks and line ends at either edge
    // show up.
    std::fprintf(stderr, "<%s>%s<end>", caption, text);
    return os::MB_PRESSED_OK;
}

// An error message brings its own line end and gets one more here, which leaves a blank line
// before the list.
std::string usage(const std::string& message)
{
    std::string text = std::string(TITLE) + "\n\n";
    if (!message.empty())
        text += message + "\n";
    return text + USAGE_LIST;
}

TEST_F(CmdLineTest, ArgumentsSetTheirOptionWithTheRestAsValue)
{
    struct Case {
        const char* argument;
        int option;
        const char* value;
    };
    // The name is matched as a prefix in any case, and the rest is the value with its case kept:
    // "-MVERBOSE" is MVER with "BOSE".
    const Case cases[] = {
        {"-gamma1.2", OPTION_GAMMA, "1.2"},
        {"/D3D", OPTION_D3D, ""},
        {"-MVERBOSE", OPTION_MVER, "BOSE"},
        {"-no3dxfoo", OPTION_NO3DX, "foo"},
        {"-:whatever", OPTION_IGNORED, "whatever"},
        {"/sph2.5", OPTION_SPH, "2.5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.argument);
        // Registering again clears the flag of the case before, so exactly one option may be set.
        initcmdline(table, OPTION_COUNT, TITLE);
        parsecmdarg(c.argument);
        for (int i = 0; i < OPTION_COUNT; i++)
            EXPECT_EQ(isoptionset(i), i == c.option ? 1 : 0) << i;
        EXPECT_STREQ(table[c.option].value, c.value);
    }
}

TEST_F(CmdLineTest, GammaIsReadAsANumber)
{
    float gamma = 0.9f;
    getoptionfloat(OPTION_GAMMA, &gamma);
    EXPECT_FLOAT_EQ(gamma, 0.9f);  // not given: unchanged

    parsecmdarg("-gamma1.2");
    getoptionfloat(OPTION_GAMMA, &gamma);
    EXPECT_FLOAT_EQ(gamma, 1.2f);

    parsecmdarg("-GAMMAx");  // a later argument replaces the value
    EXPECT_STREQ(table[OPTION_GAMMA].value, "x");
    getoptionfloat(OPTION_GAMMA, &gamma);
    EXPECT_FLOAT_EQ(gamma, 1.2f);  // not a number: unchanged
}

TEST_F(CmdLineTest, RegistrationUpperCasesNamesAndClearsFlags)
{
    parsecmdarg("-d3d");
    EXPECT_EQ(isoptionset(OPTION_D3D), 1);
    initcmdline(table, OPTION_COUNT, nullptr);
    EXPECT_EQ(isoptionset(OPTION_D3D), 0);
    EXPECT_EQ(std::string(table[OPTION_MVER].name, 4), "MVER");
    EXPECT_EQ(std::string(table[OPTION_NO3DX].name, 5), "NO3DX");

    resetcmdline();
    EXPECT_EQ(isoptionset(OPTION_D3D), 0);
    // An index on either side of the table reads as not set.
    EXPECT_EQ(isoptionset(-1), 0);
    EXPECT_EQ(isoptionset(OPTION_COUNT), 0);
}

TEST_F(CmdLineTest, ValueOfNinetyNineCharactersIsAccepted)
{
    // The longest value taken: the 100 characters after -GAMMA further down are refused.
    const std::string value(99, '7');
    parsecmdarg(("-SPH" + value).c_str());
    EXPECT_EQ(isoptionset(OPTION_SPH), 1);
    EXPECT_EQ(std::string(table[OPTION_SPH].value), value);
}

TEST_F(CmdLineTest, UsageListsOnlyOptionsWithHelp)
{
    char text[CMDUSAGE_SIZE];
    buildcmdusage(text, nullptr);
    EXPECT_EQ(std::string(text), usage(""));
    buildcmdusage(text, "ERROR: Invalid command line paramater\n");
    EXPECT_EQ(std::string(text), usage("ERROR: Invalid command line paramater\n"));
}

TEST_F(CmdLineTest, LongTitleIsCutToItsBuffer)
{
    const std::string title(400, 'T');
    initcmdline(table, OPTION_COUNT, title.c_str());
    char text[CMDUSAGE_SIZE];
    buildcmdusage(text, nullptr);
    // One character of the title's buffer goes to the terminating null.
    EXPECT_EQ(std::string(text), std::string(CMDTITLE_SIZE - 1, 'T') + "\n\n" + USAGE_LIST);
}

TEST_F(CmdLineTest, BadArgumentsShowTheUsageAndEndTheProgram)
{
    struct Case {
        std::string argument;
        const char* message;
    };
    const Case cases[] = {
        {"foo", "Command line paramaters must be prefixed by '-' \n"},
        {"", "Command line paramaters must be prefixed by '-' \n"},
        {"-?", ""},
        {"/?", ""},
        {"-bogus", "ERROR: Invalid command line paramater\n"},
        {"-", "ERROR: Invalid command line paramater\n"},
        {"-GAMMA" + std::string(100, '1'), "ERROR: Command line paramaters too long \n"},
    };
    ::testing::FLAGS_gtest_death_test_style = "threadsafe";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.argument);
        const std::string expected = "<VARO Velmar>" + usage(c.message) + "<end>";
        // The hook is set inside the statement, so only the child has it. Should parsecmdarg
        // return, the extra text and status 7 both fail the check.
        EXPECT_EXIT(
            {
                os::setmessageboxhook(printbox);
                parsecmdarg(c.argument.c_str());
                std::fputs("<returned>", stderr);
                std::exit(7);
            },
            // An error ends with a status a script can see; the asked-for
            // usage text does not.
            ::testing::ExitedWithCode(c.message[0] ? 1 : 0), exactly(expected));
    }
}

}
