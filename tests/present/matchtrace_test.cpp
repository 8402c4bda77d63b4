// The trace of a match played on screen through playmatch (the friendly of
// headlessfriendly.h, in software on the manual clock): the runner's lines,
// the same whether the steps are paced or run back to back, and a first
// line that the runner, given it, replays to the same last line.
#include "present/matchtrace.h"

#include <gtest/gtest.h>

#if defined(VAROVM_GAME_DIR)
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "demoharness.h"
#include "headlessfriendly.h"
#include "match/matchloop.h"
#include "match/igstops.h"
#include "runner/matchsim.h"

namespace {

class MatchTraceRun : public DemoHarness {
protected:
    void SetUp() override
    {
        openharness();
        if (IsSkipped() || HasFatalFailure())
            return;
        igsetmenustate(0);
    }
    void TearDown() override
    {
        unsetenv("VAROVM_FASTMATCH");
        setmatchtracefile(nullptr);
        igsetmenustate(0);
        closeharness();
    }
    // The friendly played with `ticks` timer ticks a frame (0: fast, the
    // timer making no step): its trace's lines.
    std::vector<std::string> traced(int ticks)
    {
        if (ticks)
            unsetenv("VAROVM_FASTMATCH");
        else
            setenv("VAROVM_FASTMATCH", "1", 1);
        std::FILE* file = std::tmpfile();
        setmatchtracefile(file);
        run = demomatch::Run{};
        run.ticksperframe = ticks;
        EXPECT_EQ(headlessfriendly::playonscreen(run, 1), 0);
        EXPECT_FALSE(run.boundreached);
        setmatchtracefile(nullptr);
        std::vector<std::string> lines;
        std::rewind(file);
        char line[512];
        while (std::fgets(line, sizeof line, file))
            lines.emplace_back(line, std::strlen(line) - 1);
        std::fclose(file);
        return lines;
    }
};

TEST_F(MatchTraceRun, PacedAndFastGiveTheSameStepsAndTheRunnerReplaysThem)
{
    const std::vector<std::string> paced = traced(100);
    const int pacedframes = run.frames;
    const std::vector<std::string> fast = traced(0);
    ASSERT_GT(paced.size(), 7200u);
    EXPECT_EQ(paced.front().rfind("matchsim --seed ", 0), 0u) << paced.front();
    EXPECT_EQ(paced.back().rfind("score ", 0), 0u) << paced.back();
    // Every line alike: the first, each step's hash and each event.
    EXPECT_TRUE(paced == fast);
    for (size_t i = 0; i < paced.size() && i < fast.size(); i++)
        if (paced[i] != fast[i]) {
            ADD_FAILURE() << "line " << i << ": " << paced[i] << " | " << fast[i];
            break;
        }
    // Fast frames come every 30 steps: no more than the paced run's.
    EXPECT_LE(run.frames, pacedframes + 2);

    // The first line's arguments, to the runner, play the same match.
    std::istringstream words(paced.front());
    std::vector<std::string> args;
    for (std::string w; words >> w;)
        args.push_back(w);
    std::vector<const char*> argv;
    for (const std::string& a : args)
        argv.push_back(a.c_str());
    MatchSimOptions options;
    std::string tracepath, error;
    ASSERT_EQ(parsematchsimargs(int(argv.size()), argv.data(), &options, &tracepath, &error), 1) << error;
    options.installdir = VAROVM_GAME_DIR;
    MatchSimResult result;
    closeharness();
    EXPECT_EQ(runmatchsim(options, &result), MATCHSIM_DONE) << result.message;
    EXPECT_EQ(matchsimlastline(result), paced.back());
    openharness();
}

}  // namespace
#endif
