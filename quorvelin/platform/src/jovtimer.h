#pragma once
// The timer system: relative timers on a hierarchical wheel of 100 ms steps and absolute
// timers in a list sorted by time.
#include <cstdint>

#include "jov/jovapi.h"

class JOV_API CJovTimerSys {
public:
};
