/*
 * Carries batches of records from the thread that calls Push to a thread of its own, which calls
 * the sink for each record. Push and Run meet at queue_ under mutex_, while waiting_ counts a
 * record from its push until its sink call returns and so enforces the limit.
 */
#include "src/delivery_queue.h"

#include <algorithm>
#include <utility>

#include "src/library_thread.h"

namespace ostrawick::lib {

DeliveryQueue::DeliveryQueue(size_t limit) : limit_(limit) {}

DeliveryQueue::~DeliveryQueue() {
    Stop();
}

bool DeliveryQueue::Start(Sink sink) {
    // Joins a thread from an earlier Start, because assigning to a joinable std::thread ends the
    // program.
    Stop();
    sink_ = std::move(sink);
    stop_.store(false);
    try {
        thread_ = std::thread([this] { Run(); });
    } catch (...) {
        return false;
    }
    return true;
}

void DeliveryQueue::RequestStop() {
    {
        // Setting the flag under the mutex keeps the wake-up from falling between Run's test and
        // its wait.
        std::lock_guard lock(mutex_);
        stop_.store(true);
    }
    cv_.notify_all();
}

void DeliveryQueue::Stop() {
    RequestStop();
    if (thread_.joinable()) {
        thread_.join();
    }
    std::deque<std::vector<Delivery>> discarded;
    {
        std::lock_guard lock(mutex_);
        discarded.swap(queue_);
    }
    waiting_.store(0);
}

void DeliveryQueue::Push(std::vector<Delivery>* batch) {
    // Made outside the lock; the limit may let a few records more in while a batch is added.
    const size_t room = limit_ - std::min(limit_, waiting_.load());
    const size_t taken = std::min(room, batch->size());
    if (taken < batch->size()) {
        dropped_.fetch_add(batch->size() - taken);
    }
    if (taken != 0) {
        std::vector<Delivery> copy(batch->begin(), batch->begin() + static_cast<long>(taken));
        // Counted before the batch is visible, so Run's subtraction cannot take the count below
        // zero.
        waiting_.fetch_add(taken);
        std::lock_guard lock(mutex_);
        queue_.push_back(std::move(copy));
    }
    batch->clear();
    if (taken != 0) {
        cv_.notify_one();
    }
}

void DeliveryQueue::Run() {
    LibraryThreadMark mark;
    std::deque<std::vector<Delivery>> taken;
    for (;;) {
        {
            std::unique_lock lock(mutex_);
            cv_.wait(lock, [this] { return stop_.load() || !queue_.empty(); });
            if (stop_.load()) {
                return;
            }
            // The whole queue at once: the receive thread appends to a fresh one meanwhile.
            taken.swap(queue_);
        }
        for (const std::vector<Delivery>& batch : taken) {
            for (const Delivery& d : batch) {
                if (stop_.load()) {
                    return;
                }
                sink_(d);
                waiting_.fetch_sub(1);
            }
        }
        taken.clear();
    }
}

}  // namespace ostrawick::lib
