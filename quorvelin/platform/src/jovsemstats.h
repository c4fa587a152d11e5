#pragma once
// Library-wide statistics of the OS layer. Plain counters: nothing depends on exact values.
#include <atomic>
#include <cstdint>

struct TJovSemStats {
    std::atomic<uint32_t> dwLive{0};
    std::atomic<uint32_t> dwTop{0};
    std::atomic<uint32_t> dwTake{0};
    std::atomic<uint32_t> dwGive{0};
};
TJovSemStats& JovSemStats();

struct TJovSockStats {
    std::atomic<uint32_t> dwTopRecvInterval{0};
};
TJovSockStats& JovSockStats();
