// What a test of whole matches through the headless runner needs first: the
// threads and the start-up memory arena up once, and the install tree's data
// kit made. `RUNNER_READY()` stops a test (fails it without the arena, skips
// it without the data).
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "lib/core/memory.h"
#include "lib/core/threads.h"
#include "testarena.h"

inline bool runnermemoryup()
{
    return testarenaup();
}

#define RUNNER_READY()                                                                   \
    do {                                                                                 \
        ASSERT_TRUE(runnermemoryup());                                                   \
        if (!std::filesystem::exists(std::string(VAROVM_GAME_DIR) + "/common/aiseqs.tbi")) \
            GTEST_SKIP() << "no install tree: make data";                                \
    } while (0)
