// A number a test run takes from its environment (fuzz time, generator seed).
#pragma once
#include <cstdlib>

inline long envnumber(const char* name, long fallback)
{
    const char* text = std::getenv(name);
    return text && *text ? std::strtol(text, nullptr, 10) : fallback;
}
