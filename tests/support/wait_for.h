#pragma once
// A bounded wait for a condition, for tests that watch another thread or process.
#include <chrono>
#include <functional>
#include <thread>

namespace testsupport {

// Waits until cond holds, at most 15 s (looking every 5 ms). False when it never did.
inline bool WaitFor(const std::function<bool()>& cond) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (!cond()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

}  // namespace testsupport
