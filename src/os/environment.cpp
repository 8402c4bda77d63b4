/*
 * Reads, sets and removes environment variables behind one mutex, refusing a name that is null,
 * empty or holds '='.
 */
#include "os/environment.h"

#include <cstdlib>
#include <cstring>
#include <mutex>

namespace os {

namespace {
// setenv may move the environment while another thread reads it.
std::mutex& envlock = *new std::mutex;

bool goodname(const char* name)
{
    return name && *name && !std::strchr(name, '=');
}
}  // namespace

const char* getenvironment(const char* name)
{
    if (!goodname(name))
        return nullptr;
    std::lock_guard<std::mutex> hold(envlock);
    // The pointer is the C library's own text, good only until the variable is changed.
    return std::getenv(name);
}

bool setenvironment(const char* name, const char* value)
{
    if (!goodname(name))
        return false;
    std::lock_guard<std::mutex> hold(envlock);
    // Null is stored as an empty text, so the variable stays set.
    return ::setenv(name, value ? value : "", 1) == 0;
}

bool clearenvironment(const char* name)
{
    if (!goodname(name))
        return false;
    std::lock_guard<std::mutex> hold(envlock);
    return ::unsetenv(name) == 0;
}

}  // namespace os
