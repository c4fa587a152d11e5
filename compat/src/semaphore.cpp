/*
 * A counting semaphore whose count is itself the futex word. Take tries to decrement in user space
 * and sleeps in the kernel only while the count is zero; Give increments up to the maximum and
 * makes the wake call only if waiters_ shows a thread inside Take. Deadlines use the real clock,
 * so a test clock cannot stretch or shorten a wait.
 */
#include "compat/semaphore.h"

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

#include "compat/clock.h"

namespace compat {
namespace {

static_assert(sizeof(std::atomic<int32_t>) == sizeof(int32_t), "futex word must be a plain int");

void FutexWait(std::atomic<int32_t>* word, int32_t expected, int64_t timeoutMs) {
    timespec ts{};
    timespec* pts = nullptr;
    if (timeoutMs >= 0) {
        ts.tv_sec = static_cast<time_t>(timeoutMs / 1000);
        ts.tv_nsec = static_cast<long>((timeoutMs % 1000) * 1000000);
        pts = &ts;
    }
    // The kernel sleeps only if the word still equals expected, so a Give that lands just before
    // this call is not missed. The result is ignored because Take checks the count and deadline
    // again after each return.
    syscall(SYS_futex, reinterpret_cast<int32_t*>(word), FUTEX_WAIT_PRIVATE, expected, pts, nullptr,
            0);
}

void FutexWake(std::atomic<int32_t>* word, int count) {
    syscall(SYS_futex, reinterpret_cast<int32_t*>(word), FUTEX_WAKE_PRIVATE, count, nullptr,
            nullptr, 0);
}

}  // namespace

Semaphore::Semaphore(int32_t initial, int32_t maximum)
    : count_(initial < 0 ? 0 : initial), max_(maximum < 1 ? 1 : maximum) {
    if (count_.load() > max_) {
        count_.store(max_);
    }
}

bool Semaphore::TryTake() {
    int32_t c = count_.load(std::memory_order_relaxed);
    while (c > 0) {
        // A failed exchange reloads c, so the loop retries with the current count or stops at
        // zero.
        if (count_.compare_exchange_weak(c, c - 1, std::memory_order_seq_cst,
                                         std::memory_order_relaxed)) {
            return true;
        }
    }
    return false;
}

bool Semaphore::Take(int64_t timeoutMs) {
    if (TryTake()) {
        return true;
    }
    if (timeoutMs == 0) {
        return false;
    }
    const uint64_t deadline =
        timeoutMs < 0 ? 0 : RealMonotonicMs() + static_cast<uint64_t>(timeoutMs);
    // This must come before the next TryTake. Give raises the count and then reads waiters_, so
    // either it sees this waiter or TryTake sees the new count.
    waiters_.fetch_add(1, std::memory_order_seq_cst);
    bool taken = false;
    for (;;) {
        if (TryTake()) {
            taken = true;
            break;
        }
        int64_t left = -1;
        if (timeoutMs >= 0) {
            uint64_t now = RealMonotonicMs();
            if (now >= deadline) {
                break;
            }
            left = static_cast<int64_t>(deadline - now);
        }
        FutexWait(&count_, 0, left);
    }
    waiters_.fetch_sub(1, std::memory_order_seq_cst);
    return taken;
}

bool Semaphore::Give() {
    int32_t c = count_.load(std::memory_order_relaxed);
    do {
        if (c >= max_) {
            return false;
        }
    } while (!count_.compare_exchange_weak(c, c + 1, std::memory_order_seq_cst,
                                           std::memory_order_relaxed));
    if (waiters_.load(std::memory_order_seq_cst) > 0) {
        FutexWake(&count_, 1);
    }
    return true;
}

}  // namespace compat
