// What the presentation's tests share: a fresh memory arena per test.
#pragma once
#include <gtest/gtest.h>

#include "lib/core/memory.h"

class MemoryTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(initmemory(STARTUP_ARENA_SIZE), 1); }
};
