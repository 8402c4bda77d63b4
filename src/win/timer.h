// The timer and its ticks.
#pragma once
#include <cstdint>

// Ticks per second of the running timer; 100 while it is not running, which is
// the rate everything that converts ticks to time assumes then.
uint32_t timerfrequency();
