/*
 * Checks the version reporting from the single tag up to the message box. Tags are parsed into
 * three numbers, a listing puts those numbers under a fixed heading, and the listing is shown as a
 * fatal report before the program exits. The listing is compared byte for byte, so a changed tab,
 * blank or version number fails here.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "db/competition.h"
#include "db/database.h"
#include "os/window.h"
#include "shell/langstrings.h"
#include "app/versions.h"
#include "lib/core/fatal.h"

namespace {

TEST(VersionTag, ThreeNumbersAfterTheLastCapitalV)
{
    struct { const char* tag; int ok, a, b, c; } cases[] = {
        {"$VAROVER$AI-verV13-6-14", 1, 13, 6, 14},   // the lower-case v is no separator
        {"$VAROVER$LIBS_QZCV0-0-12   ", 1, 0, 0, 12},
        {"$VAROVER$VERSIONV0-2-1", 1, 0, 2, 1},      // the last V counts
        {"$VAROVER$FCLGV1-1-2\t \t", 1, 1, 1, 2},
        {"no capital here", 0, -1, -1, -1},
    };
    for (const auto& t : cases) {
        // Starting from -1 lets the row without a capital V check that a failed parse leaves no
        // number behind.
        int a = -1, b = -1, c = -1;
        EXPECT_EQ(parseversiontag(t.tag, &a, &b, &c), t.ok) << t.tag;
        EXPECT_EQ(a, t.a) << t.tag;
        EXPECT_EQ(b, t.b) << t.tag;
        EXPECT_EQ(c, t.c) << t.tag;
    }
}

TEST(VersionListing, HeadingAndTwentyLinesInOrder)
{
    char text[VERSIONTEXT_SIZE];
    makeversionlisting(text, sizeof text);
    const std::string s = text;
    const std::string heading = "VARO: Selvara. PC-CD \nInternal Version 0-2-1\n";
    ASSERT_EQ(s.compare(0, heading.size(), heading), 0) << s;
    // The heading supplies the 2, as it holds two line ends itself.
    EXPECT_EQ(std::count(s.begin(), s.end(), '\n'), 2 + VERSIONTAG_COUNT);
    size_t at = heading.size();
    const char* expected[] = {
        "  AUDIO,\t\t   \tV0-5-9 \n",   "  COMM,\t\t   \tV1-4-7 \n",       "  FE_QZC,\t   \tV0-4-1 \n",
        "  FE_UK,\t\t   \tV0-2-7 \n",   "  LIBS_QZC,\t   \tV0-0-12 \n",  "  LIBS_SND      \tV0-0-4 \n",
        "  LIBS_CMN\t   \tV0-3-11 \n",   "  MISC,\t\t   \tV0-1-10 \n",    "  RENDER,\t   \tV0-4-1 \n",
        "  VERSION       \tV0-2-1 \n",   "  VIDEO,\t\t   \tV0-2-9 \n",    "  AI            \tV13-6-14 \n",
        "  AI Audio      \tV18-9-9 \n",  "  Motion\t       \tV4-1-12 \n",  "  Camera\t       \tV12-2-10 \n",
        "  Replay\t       \tV13-0-5 \n", "  DB \t       \tV10-5-0 \n",     "  Lang          \tV1-1-2 \n",
        "  TM            \tV11-7-9 \n",  "  IG            \tV5-0-16 \n",
    };
    for (const char* line : expected) {
        // This has to stop the test on a mismatch: `at` only marks the start of the next line
        // while every earlier line matched.
        ASSERT_EQ(s.compare(at, std::strlen(line), line), 0) << "at " << at << ": " << s.substr(at);
        at += std::strlen(line);
    }
    // Nothing may follow the last expected line.
    EXPECT_EQ(at, s.size());
    // The fatal report keeps room for a "FILE" line beside it.
    EXPECT_LT(s.size(), size_t(VERSIONTEXT_SIZE - 128));
}

// The getters give their tags as stored; the listing reads the numbers only.
TEST(VersionTag, GettersKeepTheirTrailingBlanks)
{
    EXPECT_STREQ(dbgetversion(), "$VAROVER$FCDBV10-5-0     ");
    EXPECT_STREQ(langgetversion(), "$VAROVER$FCLGV1-1-2      ");
    EXPECT_STREQ(tourgetversion(), "$VAROVER$TOURNAMENTV11-7-9     ");
}

TEST(VersionListing, LinesThatDoNotFitAreLeftOut)
{
    char text[60];
    makeversionlisting(text, sizeof text);
    EXPECT_LT(std::strlen(text), sizeof text);
    EXPECT_EQ(std::string(text).find("AUDIO"), std::string::npos);
}

TEST(VersionListingDeathTest, ShownThroughTheFatalReportThenTheProgramEnds)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The statement runs in a child process, so neither the hook nor the exit reaches the other
    // tests.
    EXPECT_EXIT(
        {
            os::setmessageboxhook([](const char* text, const char* caption, uint32_t) {
                // The pattern is matched against the child's stderr, so the box's text has to be
                // printed there.
                std::fprintf(stderr, "[%s]\n%s", caption, text);
                return 1;
            });
            showversions();
        },
        ::testing::ExitedWithCode(0),
        "\\[Abort message:\\]\nVARO: Selvara\\. PC-CD \nInternal Version 0-2-1\n  AUDIO,(.|\n)*  IG            \tV5-0-16 \n$");
}

}  // namespace
