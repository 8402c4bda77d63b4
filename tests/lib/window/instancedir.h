// A directory name of the tests' own, the same in the death tests' children
// (which run the test again): the token travels in the environment.
#pragma once
#include <cstdlib>
#include <random>
#include <string>

inline std::string instancedir(const char* which)
{
    const char* token = std::getenv("VAROVM_TEST_INSTANCE");
    std::string t;
    if (token) {
        t = token;
    } else {
        t = std::to_string(std::random_device{}());
        setenv("VAROVM_TEST_INSTANCE", t.c_str(), 1);
    }
    return "/varovm-instance-test/" + t + "/" + which;
}
