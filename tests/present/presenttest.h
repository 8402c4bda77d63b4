// What the presentation's tests share: the memory arena, made once for the
// test program (see testarena.h).
#pragma once
#include <gtest/gtest.h>

#include "lib/core/memory.h"
#include "testarena.h"

class MemoryTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(testarenaup()); }
};
