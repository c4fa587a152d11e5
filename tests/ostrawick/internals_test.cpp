// The library's parts below its entries: the configuration, the bounded command texts and the
// engine's handling of a command whose device never answers.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "command_request.h"
#include "engine.h"
#include "lib_config.h"
#include "responder.h"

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

}  // namespace
