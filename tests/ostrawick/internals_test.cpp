// The library's parts below its entries: the configuration, the bounded command texts, the
// delivery queue and the engine's handling of a command whose device never answers and of a
// burst of answers to a slow callback.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "responder.h"
#include "src/command_request.h"
#include "src/delivery_queue.h"
#include "src/engine.h"
#include "src/lib_config.h"
#include "support/found_device.h"
#include "support/wait_for.h"

namespace {

using namespace ostrawick_test;
namespace lib = ostrawick::lib;

TEST(OstrawickConfig, DefaultsAndOverrides) {
    lib::LibConfig c;
    ASSERT_TRUE(lib::ParseLibConfig(nullptr, nullptr, nullptr, &c));
    EXPECT_EQ(c.broadcastAddr, 0xFFFFFFFFu);
    EXPECT_EQ(c.port, w::kDefaultPort);
    EXPECT_EQ(c.bindAddr, 0u);
    ASSERT_TRUE(lib::ParseLibConfig("", "", "", &c));  // empty = not set
    EXPECT_EQ(c.port, w::kDefaultPort);

    ASSERT_TRUE(lib::ParseLibConfig("127.255.255.255", "40001", "127.0.0.1", &c));
    EXPECT_EQ(c.broadcastAddr, 0x7FFFFFFFu);
    EXPECT_EQ(c.port, 40001);
    EXPECT_EQ(c.bindAddr, 0x7F000001u);
    ASSERT_TRUE(lib::ParseLibConfig(nullptr, "65535", nullptr, &c));
    EXPECT_EQ(c.port, 65535);
    ASSERT_TRUE(lib::ParseLibConfig(nullptr, "1", nullptr, &c));
    EXPECT_EQ(c.port, 1);
}

TEST(OstrawickConfig, RefusalsLeaveTheConfigUntouched) {
    struct Case {
        const char* bcast;
        const char* port;
        const char* bind;
    };
    const Case cases[] = {
        {"1.2.3", nullptr, nullptr},     {"0.0.0.0", nullptr, nullptr},
        {"1.2.3.4 ", nullptr, nullptr},  {nullptr, "0", nullptr},
        {nullptr, "65536", nullptr},     {nullptr, "99999999999999999999", nullptr},
        {nullptr, "+5", nullptr},        {nullptr, "5 ", nullptr},
        {nullptr, nullptr, "256.0.0.1"}, {nullptr, nullptr, "::"},
    };
    for (const Case& c : cases) {
        lib::LibConfig config;
        config.port = 4711;
        EXPECT_FALSE(lib::ParseLibConfig(c.bcast, c.port, c.bind, &config))
            << (c.bcast ? c.bcast : "-") << " " << (c.port ? c.port : "-") << " "
            << (c.bind ? c.bind : "-");
        EXPECT_EQ(config.port, 4711);
    }
}

TEST(OstrawickRequest, TextsFitWithTheirTerminatorOrFail) {
    char field[8];
    std::memset(field, 'x', sizeof(field));
    EXPECT_FALSE(lib::CopyText(field, sizeof(field), "12345678"));
    EXPECT_EQ(field[0], 'x');  // untouched
    ASSERT_TRUE(lib::CopyText(field, sizeof(field), "1234567"));
    EXPECT_STREQ(field, "1234567");
    ASSERT_TRUE(lib::CopyText(field, sizeof(field), nullptr));
    EXPECT_EQ(std::string(field, sizeof(field)), std::string(8, '\0'));
}

TEST(OstrawickRequest, NetworkWordsGoLittleEndian) {
    TDevItem dev{};
    TNetPrmInfo info{};
    const uint32_t words[4] = {0x01020304, 0, 0, 0xA0B0C0D0};
    lib::CommandRequest req;
    ASSERT_TRUE(lib::BuildNetPrmRequest(&dev, "admin", "pw", &info, words, &req));
    ASSERT_EQ(req.payloadLen, sizeof(w::TCmdNetPrm));
    EXPECT_EQ(req.payload[offsetof(w::TCmdNetPrm, byHasIpv6Words)], 1);
    const uint8_t* first = req.payload + offsetof(w::TCmdNetPrm, adwIpv6Words);
    EXPECT_EQ(first[0], 0x04);
    EXPECT_EQ(first[3], 0x01);
    EXPECT_EQ(first[12], 0xD0);
}

// A sink that holds every call until the test opens it, and counts and keeps what it got.
class HeldSink {
public:
    void Take(uint32_t type) {
        std::unique_lock lock(mutex_);
        ++entered_;
        cv_.notify_all();
        cv_.wait(lock, [this] { return open_; });
        types_.push_back(type);
        cv_.notify_all();
    }
    void Open() {
        std::lock_guard lock(mutex_);
        open_ = true;
        cv_.notify_all();
    }
    // Waits until pred() holds under the sink's lock; false after kWaitMs.
    template <typename Pred>
    bool WaitFor(Pred pred) {
        std::unique_lock lock(mutex_);
        return cv_.wait_for(lock, std::chrono::milliseconds(kWaitMs), pred);
    }
    // Under the lock: inside WaitFor only.
    size_t Entered() const { return entered_; }
    size_t Taken() const { return types_.size(); }
    std::vector<uint32_t> Types() {
        std::lock_guard lock(mutex_);
        return types_;
    }

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    bool open_ = false;
    size_t entered_ = 0;
    std::vector<uint32_t> types_;
};

std::vector<lib::Delivery> Records(uint32_t first, uint32_t count) {
    std::vector<lib::Delivery> batch(count);
    for (uint32_t i = 0; i < count; ++i) {
        batch[i].type = first + i;
        batch[i].size = sizeof(TDevAck);
    }
    return batch;
}

TEST(OstrawickDeliveryQueue, KeepsOrderBoundsItsSizeAndStopsCleanly) {
    HeldSink sink;
    lib::DeliveryQueue queue(4);
    ASSERT_TRUE(queue.Start([&](const lib::Delivery& d) { sink.Take(d.type); }));
    auto batch = Records(1, 1);
    queue.Push(&batch);
    EXPECT_TRUE(batch.empty());
    // The first record is held in the sink; the queue fills behind it up to its limit.
    ASSERT_TRUE(sink.WaitFor([&] { return sink.Entered() == 1; }));
    batch = Records(2, 5);
    queue.Push(&batch);
    EXPECT_EQ(queue.Waiting(), 4u);
    EXPECT_EQ(queue.Dropped(), 2u);
    sink.Open();
    ASSERT_TRUE(sink.WaitFor([&] { return sink.Taken() == 4; }));
    EXPECT_EQ(sink.Types(), (std::vector<uint32_t>{1, 2, 3, 4}));

    // Stopped while the sink holds a record: the rest are discarded and the sink is not
    // called again.
    HeldSink held;
    lib::DeliveryQueue second(100);
    ASSERT_TRUE(second.Start([&](const lib::Delivery& d) { held.Take(d.type); }));
    batch = Records(1, 10);
    second.Push(&batch);
    ASSERT_TRUE(held.WaitFor([&] { return held.Entered() == 1; }));
    second.RequestStop();
    held.Open();
    second.Stop();
    EXPECT_EQ(held.Types(), (std::vector<uint32_t>{1}));
    EXPECT_EQ(second.Waiting(), 0u);
    // It starts again empty.
    ASSERT_TRUE(second.Start([&](const lib::Delivery& d) { held.Take(d.type); }));
    batch = Records(7, 1);
    second.Push(&batch);
    ASSERT_TRUE(held.WaitFor([&] { return held.Taken() == 2; }));
    second.Stop();
    EXPECT_EQ(held.Types(), (std::vector<uint32_t>{1, 7}));
}

// An engine on loopback with short challenge times, and a device that never answers.
class OstrawickEngine : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(device.Port(), 0);
        ASSERT_TRUE(lib::ParseLibConfig("127.255.255.255", std::to_string(device.Port()).c_str(),
                                        "127.0.0.1", &config));
        settings.challengeIntervalMs = 20;
        settings.challengeAttempts = 3;
    }

    // Waits until the engine holds no command; a wait, not a time limit on the engine.
    static bool WaitForNoPending(const lib::Engine& engine) {
        for (int i = 0; i < kWaitMs / 5 && engine.PendingCount() != 0; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return engine.PendingCount() == 0;
    }

    Responder device{"127.255.255.255", 0};
    lib::LibConfig config;
    lib::EngineSettings settings;
};

TEST_F(OstrawickEngine, UnansweredCommandIsDroppedAfterItsAttempts) {
    lib::Engine engine(config, settings);
    ASSERT_TRUE(engine.Start());
    TDevItem dev{};
    const uint8_t mac[6] = {2, 0, 0, 0, 0, 9};
    std::memcpy(dev.tMac.abyMac, mac, 6);
    lib::CommandRequest req;
    ASSERT_TRUE(lib::BuildUserPwdRequest(&dev, w::kCmdReboot, "admin", "pw", &req));
    ASSERT_TRUE(engine.SendCommand(req));
    EXPECT_EQ(engine.PendingCount(), 1u);

    ASSERT_TRUE(WaitForNoPending(engine));
    // Exactly the configured number of challenges, all of one sequence, then nothing more.
    Datagram dg;
    uint32_t seq = 0;
    for (unsigned i = 0; i < settings.challengeAttempts; ++i) {
        ASSERT_TRUE(device.Pending(&dg)) << i;
        EXPECT_EQ(dg.head.byKind, w::kChallenge);
        EXPECT_EQ(0, std::memcmp(dg.head.abyMac, mac, 6));
        if (i == 0) {
            seq = dg.head.dwSeq;
        }
        EXPECT_EQ(uint32_t{dg.head.dwSeq}, seq);
    }
    EXPECT_FALSE(device.Pending(&dg));

    // A late answer to the dropped command's challenge sends nothing.
    w::TChallengeBody challenge{};
    w::X25519Key key;
    ASSERT_TRUE(key.Generate());
    std::memcpy(challenge.abyDevicePub, key.Public(), 32);
    device.Send(dg.from, w::kChallengeAck, seq, mac, &challenge, sizeof(challenge));
    ASSERT_TRUE(engine.Search(true));
    ASSERT_TRUE(device.Receive(&dg));
    EXPECT_EQ(dg.head.byKind, w::kSearch);
}

TEST_F(OstrawickEngine, StopDropsWaitingCommandsAndRefusesNewOnes) {
    settings.challengeIntervalMs = 60000;  // nothing expires while the test runs
    lib::Engine engine(config, settings);
    ASSERT_TRUE(engine.Start());
    EXPECT_NE(engine.LocalPort(), 0);
    TDevItem dev{};
    lib::CommandRequest req;
    ASSERT_TRUE(lib::BuildUserPwdRequest(&dev, w::kCmdSSH, "admin", "pw", &req));
    ASSERT_TRUE(engine.SendCommand(req));
    ASSERT_TRUE(engine.SendCommand(req));
    EXPECT_EQ(engine.PendingCount(), 2u);
    engine.Stop();
    EXPECT_EQ(engine.PendingCount(), 0u);
    EXPECT_EQ(engine.LocalPort(), 0);
    EXPECT_FALSE(engine.SendCommand(req));
    EXPECT_FALSE(engine.Search(true));
    engine.Stop();  // a second stop is harmless
}

// Answers pour in while the callback is stuck: every answer waits in the library, none is lost
// in the kernel, and all reach the callback, in order, once it returns. The sender keeps ahead
// of the library's receive thread by no more than the socket buffer holds, so a receive thread
// the loaded machine does not run for a while delays the answers but cannot make the kernel
// drop them; the callback stays stuck until all of them wait behind it.
TEST_F(OstrawickEngine, ABurstWaitsForAStuckCallbackAndNoneIsLost) {
    constexpr uint32_t kAnswers = 10000;
    // Buffer bytes a found answer takes on loopback (its size plus the kernel's overhead).
    constexpr size_t kBytesPerAnswer = 1280;
    lib::Engine engine(config, settings);
    ASSERT_TRUE(engine.Start());
    ASSERT_GT(engine.ReceiveBufferSize(), 0);
    const size_t window =
        std::max<size_t>(1, static_cast<size_t>(engine.ReceiveBufferSize()) / 2 / kBytesPerAnswer);
    struct Calls {
        HeldSink sink;
        std::mutex mutex;
        std::vector<uint32_t> ips;
    } calls;
    engine.SetCallback(
        [](uint32_t type, const void* payload, void* user) {
            auto* c = static_cast<Calls*>(user);
            TDevItem item;
            std::memcpy(&item, payload, sizeof(item));
            {
                std::lock_guard lock(c->mutex);
                c->ips.push_back(item.dwIp);
            }
            c->sink.Take(type);
        },
        &calls);
    ASSERT_TRUE(engine.Search(true));
    Datagram search;
    ASSERT_TRUE(device.ReceiveKind(w::kSearch, &search));
    // Answers the library took from its socket (the first one is inside the callback) or that
    // the kernel dropped.
    uint32_t kernelDrops = 0;
    const auto accounted = [&] {
        return engine.KernelDrops(&kernelDrops)
                   ? engine.WaitingDeliveries() + engine.QueueDrops() + kernelDrops
                   : 0;
    };
    // The sender and the check below wait for the library, never for a time.
    const auto waitAccounted = [&](size_t count) {
        return testsupport::WaitFor([&] { return accounted() >= count; });
    };
    for (uint32_t i = 0; i < kAnswers; ++i) {
        if (i >= window) {
            ASSERT_TRUE(waitAccounted(i + 1 - window)) << "sent " << i;
        }
        device.SendFound(search.from, search.head.dwSeq, MakeFoundDevice(i));
    }
    ASSERT_TRUE(waitAccounted(kAnswers));
    // Every answer waits in the library.
    EXPECT_EQ(kernelDrops, 0u);
    EXPECT_EQ(engine.QueueDrops(), 0u);
    const size_t waiting = engine.WaitingDeliveries();
    EXPECT_EQ(waiting, kAnswers);

    calls.sink.Open();
    ASSERT_TRUE(calls.sink.WaitFor([&] { return calls.sink.Taken() == waiting; }));
    engine.Stop();
    // In the order sent, missing only what the kernel dropped.
    std::lock_guard lock(calls.mutex);
    ASSERT_EQ(calls.ips.size(), waiting);
    for (size_t i = 1; i < waiting; ++i) {
        ASSERT_LT(calls.ips[i - 1], calls.ips[i]) << i;
    }
}

}  // namespace
