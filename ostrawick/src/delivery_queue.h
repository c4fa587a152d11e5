#pragma once
// The records the receive thread took from the socket, on their way to the callback. The
// receive thread appends and never waits for the caller; the delivery thread hands the records
// to the sink one at a time, in the order they arrived, with no lock held.
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "ostrawick/records.h"

namespace ostrawick::lib {

// One record for the callback: its type and its payload (a TDevItem, TDevAck or
// TDevUpgradeState).
struct Delivery {
    uint32_t type = 0;
    uint32_t size = 0;
    uint8_t payload[sizeof(TDevItem)];
};

class DeliveryQueue {
public:
    using Sink = std::function<void(const Delivery&)>;

    // At most limit records wait; further ones are counted as dropped. The limit bounds the
    // memory a flood of datagrams can take while the caller is slow.
    explicit DeliveryQueue(size_t limit);
    ~DeliveryQueue();
    DeliveryQueue(const DeliveryQueue&) = delete;
    DeliveryQueue& operator=(const DeliveryQueue&) = delete;

    // Starts the delivery thread with an empty queue; false when the thread cannot start.
    bool Start(Sink sink);
    // Asks the delivery thread to stop after the record it is delivering, if any; the sink is
    // not called again.
    void RequestStop();
    // RequestStop, then joins the delivery thread and discards the records still waiting. Must
    // not run on the delivery thread.
    void Stop();

    // Copies the records of batch to the end of the queue (batch is left empty) and wakes the
    // delivery thread. One allocation per batch, sized to it.
    void Push(std::vector<Delivery>* batch);

    // Records pushed whose sink call has not returned yet.
    size_t Waiting() const { return waiting_.load(); }
    // Records refused because limit records were waiting.
    uint64_t Dropped() const { return dropped_.load(); }

private:
    void Run();

    const size_t limit_;
    Sink sink_;
    std::mutex mutex_;  // queue_ and the wake-up
    std::condition_variable cv_;
    std::deque<std::vector<Delivery>> queue_;  // the batches in the order they came
    std::atomic<bool> stop_{false};
    std::atomic<size_t> waiting_{0};
    std::atomic<uint64_t> dropped_{0};
    std::thread thread_;
};

}  // namespace ostrawick::lib
