// A fresh memory arena and row space for each test of the window and palette
// modules.
#pragma once
#include <gtest/gtest.h>

#include "lib/core/memory.h"
#include "lib/core/fatal.h"
#include "lib/core/threads.h"
#include "lib/gfx/wins.h"
#include "testarena.h"

class RowSpaceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(testarenaup());
        libreporterrors = 1;
        setrowspacewords(ROWSPACE_WORDS);
        initrow();
    }
    void TearDown() override
    {
        nullwindow();
        freefallbackwindow();
        freerowspace();
        setrowspacewords(ROWSPACE_WORDS);
    }
};
