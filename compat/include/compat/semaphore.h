#pragma once
// Counting semaphore with a maximum and timed takes (the Windows semaphore's behaviour).
// Uncontended takes and gives are one atomic operation; waiters sleep on a futex.
#include <atomic>
#include <cstdint>

namespace compat {

class Semaphore {
public:
    Semaphore(int32_t initial, int32_t maximum);
    Semaphore(const Semaphore&) = delete;
    Semaphore& operator=(const Semaphore&) = delete;

    // Takes one count without waiting.
    bool TryTake();
    // Takes one count; timeoutMs < 0 waits without limit. False when the time ran out.
    bool Take(int64_t timeoutMs = -1);
    // Gives one count back. False (and nothing changes) when the count is already at its maximum.
    bool Give();

    int32_t Count() const { return count_.load(std::memory_order_relaxed); }
    int32_t Maximum() const { return max_; }

private:
    std::atomic<int32_t> count_;
    std::atomic<int32_t> waiters_{0};
    const int32_t max_;
};

}  // namespace compat
