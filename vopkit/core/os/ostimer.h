#pragma once
// The timer service's node record and its internal settings.
#include <cstdint>

#include "vopkit/osapi.h"

// Node states.
constexpr uint32_t kTimerFree = 0;
constexpr uint32_t kTimerTaken = 1;
constexpr uint32_t kTimerRunning = 2;

// Written into every node of the pool; a node whose check differs is not one of ours.
constexpr uint32_t kTimerCheck = 0x544D5221u;

// One node of the pool. The user value is pointer-sized so that a caller's pointer survives
// the round trip on 64-bit builds.
struct TTimerNode {
    uint32_t check;
    void* user;
    uint32_t interval;
    OS_TIMER_FUNC callback;
    uint64_t expiry;
    uint32_t state;
    TTimerNode* next;
};

// Pauses of the service: after a successful start (so that the timer thread runs when the start
// returns; 100 ms) and after the timer thread has ended (1000 ms). Tests that start and end the
// service many times shorten them.
constexpr uint32_t kTimerStartPauseMs = 100;
constexpr uint32_t kTimerEndPauseMs = 1000;
void OsTimerSetPauses(uint32_t startPauseMs, uint32_t endPauseMs);
