// Waits for a condition that another thread brings about, with a deadline far
// beyond any healthy run (sanitised builds on a busy machine are slow).
#pragma once
#include <chrono>
#include <thread>

#ifndef VAROVM_WAIT_SECONDS
#define VAROVM_WAIT_SECONDS 60
#endif

template <class Pred, class Between>
bool waitfor(Pred pred, Between between)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(VAROVM_WAIT_SECONDS);
    while (!pred()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        between();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

template <class Pred>
bool waitfor(Pred pred)
{
    return waitfor(pred, [] {});
}
