// A small memory class made the default one for a while: what a test uses to
// make reservations fail part-way through an operation.
#pragma once
#include <gtest/gtest.h>

#include <vector>

#include "lib/core/memory.h"

struct TinyDefaultClass {
    std::vector<uint8_t> area;
    int number;
    int saved;
    explicit TinyDefaultClass(size_t bytes) : area(bytes), number(getfreememclass()), saved(defaultmemclass)
    {
        EXPECT_GT(creatememclass(number, "TINY", area.data(), uint32_t(area.size()), 8, 32, 0, 0, 0, 0, 0), 0u);
        defaultmemclass = number;
    }
    ~TinyDefaultClass()
    {
        defaultmemclass = saved;
        deletememclass(number);
    }
};
