/*
 * One atomic flag shared between threads; its relaxed order publishes no other data.
 */
#include "win/window.h"

#include <atomic>

namespace {
std::atomic<int> surfacelocked{0};
}

int issurfacelocked()
{
    return surfacelocked.load(std::memory_order_relaxed) != 0;
}

void setsurfacelocked(int locked)
{
    surfacelocked.store(locked != 0, std::memory_order_relaxed);
}
