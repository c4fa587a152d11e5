#pragma once
// The library's working part: one UDP socket, one receive thread, the commands waiting for
// their device's challenge, and the delivery of found devices and answers to the callback.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "command_request.h"
#include "engine_settings.h"
#include "lib_config.h"

namespace ostrawick::lib {

using AckCallback = void (*)(uint32_t type, const void* payload, void* user);

class Engine {
public:
    Engine(const LibConfig& config, const EngineSettings& settings);
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    // Opens the socket and starts the receive thread; false leaves nothing open or running.
    bool Start();
    // Stops the receive thread cooperatively, joins it, closes the socket and wipes the waiting
    // commands. Afterwards the callback is not called again. Must not run on the receive thread.
    void Stop();
    // True on the receive thread of any engine (the callback runs there).
    static bool OnReceiveThread();

    void SetCallback(AckCallback callback, void* user);
    // A search to the broadcast address; startUp sets bit 0 of the flags.
    bool Search(bool startUp);
    // A search to one IPv4 address (host order).
    bool SearchOne(uint32_t ip);
    // Keeps a copy of the command and sends its first challenge; the command itself follows
    // when the device answers the challenge.
    bool SendCommand(const CommandRequest& req);

    size_t PendingCount() const;
    // The port of the library's socket (host order), 0 when not started.
    uint16_t LocalPort() const;

private:
    struct Pending;
    using Clock = std::chrono::steady_clock;

    void Run();
    void Drain();
    void Handle(const uint8_t* data, size_t len);
    void HandleFound(const uint8_t* body, size_t len);
    void HandleChallengeAck(uint32_t seq, const uint8_t mac[6], const uint8_t* body, size_t len);
    void HandleAnswer(const uint8_t mac[6], const uint8_t* body, size_t len);
    void Deliver(uint32_t type, const void* payload);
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
    int fd_ = -1;
    int wakeFd_ = -1;
    uint16_t localPort_ = 0;
    std::thread thread_;
};

}  // namespace ostrawick::lib
