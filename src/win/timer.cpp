#include "win/timer.h"

namespace {
uint32_t timerhz;   // 0 while the timer is not running
}

uint32_t timerfrequency()
{
    return timerhz ? timerhz : 100;
}
