#pragma once
// The library's working part: one UDP socket, a receive thread that drains it as fast as
// datagrams arrive, the commands waiting for their device's challenge, and a delivery thread
// that hands found devices and answers to the callback. The receive thread never waits for the
// callback, so a slow caller delays the answers but loses none.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "compat/unique_fd.h"
#include "ostrawick/ostrawick.h"
#include "src/command_request.h"
#include "src/delivery_queue.h"
#include "src/engine_settings.h"
#include "src/lib_config.h"

namespace ostrawick::lib {

using AckCallback = OstrawickAckCB;

class Engine {
public:
    Engine(const LibConfig& config, const EngineSettings& settings);
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    // Opens the socket and starts both threads; false leaves nothing open or running.
    bool Start();
    // Stops both threads cooperatively, joins them, closes the socket, discards the answers not
    // yet delivered and wipes the waiting commands. Afterwards the callback is not called
    // again. Must not run on one of the library's threads.
    void Stop();

    void SetCallback(AckCallback callback, void* user);
    // A search to the broadcast address; startUp sets bit 0 of the flags.
    bool Search(bool startUp);
    // A search to one IPv4 address (host order).
    bool SearchOne(uint32_t ip);
    // Keeps a copy of the command and sends its first challenge; the command itself follows
    // when the device answers the challenge.
    bool SendCommand(const CommandRequest& req);

    size_t PendingCount() const;
    // What the library was started with.
    const LibConfig& Config() const { return config_; }
    // The port of the library's socket (host order), 0 when not started.
    uint16_t LocalPort() const;

    // Answers received and not yet through the callback.
    size_t WaitingDeliveries() const { return queue_.Waiting(); }
    // Answers discarded because the delivery queue was full.
    uint64_t QueueDrops() const { return queue_.Dropped(); }
    // Datagrams the kernel dropped because the socket's receive buffer was full; false when
    // not started or the kernel does not say.
    bool KernelDrops(uint32_t* drops);
    // The socket's receive buffer as the kernel granted it, 0 when not started.
    int ReceiveBufferSize() const { return receiveBuffer_; }

private:
    struct Pending;
    using Clock = std::chrono::steady_clock;

    void Run();
    void Drain();
    void Handle(const uint8_t* data, size_t len);
    void HandleFound(const uint8_t* body, size_t len);
    void HandleChallengeAck(uint32_t seq, const uint8_t mac[6], const uint8_t* body, size_t len);
    void HandleAnswer(const uint8_t mac[6], const uint8_t* body, size_t len);
    // Queues a record for the callback (receive thread).
    void Deliver(uint32_t type, const void* payload, size_t size);
    // Calls the callback with one record (delivery thread).
    void CallBack(const Delivery& d);
    // Resends due challenges and drops commands out of attempts; returns the poll timeout.
    int ServiceRetries();
    bool SendChallenge(uint32_t seq, const uint8_t mac[6]);
    bool SendDatagram(uint32_t ip, const std::vector<uint8_t>& datagram);
    void Wake();

    const LibConfig config_;
    const EngineSettings settings_;
    std::atomic<uint32_t> seq_{0};
    std::atomic<bool> stop_{false};

    mutable std::mutex mutex_;  // running_, callback, pending_
    bool running_ = false;
    AckCallback callback_ = nullptr;
    void* user_ = nullptr;
    std::vector<std::unique_ptr<Pending>> pending_;

    std::mutex sendMutex_;  // fd_ while sending and closing
    compat::UniqueFd fd_;
    compat::UniqueFd wakeFd_;
    uint16_t localPort_ = 0;
    int receiveBuffer_ = 0;
    std::thread thread_;

    // The receive thread's datagram buffers and the records of one drain, kept between drains.
    std::vector<uint8_t> buffers_;
    std::vector<Delivery> batch_;
    DeliveryQueue queue_;
};

}  // namespace ostrawick::lib
