// End to end on loopback: the real libOstrawick.so, loaded by name through the program's
// binding, finds 50 simulated devices and carries every command to the right one, and delivers
// every one of 10,000 devices to a slow callback.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "devsim/device_fixture.h"
#include "devsim/discovery_server.h"
#include "ostrawick/address_text.h"
#include "ostrawick/ostrawick.h"
#include "ostrawick_binding.h"
#include "support/udp_drops.h"
#include "support/wait_for.h"

namespace {

using devsim::DeviceSnapshot;
using devsim::DiscoveryServer;
using devsim::DiscoverySettings;
using Clock = std::chrono::steady_clock;

constexpr size_t kDevices = 50;
// Long enough never to cut a working exchange short, however busy the machine; only an answer
// that never comes waits this long.
constexpr int kWaitMs = 30000;

// Everything the library's callback delivered, for the test thread to wait on.
class Collector {
public:
    static void Callback(uint32_t type, const void* payload, void* user) {
        static_cast<Collector*>(user)->Add(type, payload);
    }

    struct Ack {
        uint32_t type;
        TDevAck ack;
    };

    // Waits until pred holds over the collected answers, at most timeoutMs.
    bool WaitUntil(const std::function<bool()>& pred, int timeoutMs) {
        std::unique_lock lock(m_mutex);
        return m_cv.wait_for(lock, std::chrono::milliseconds(timeoutMs), pred);
    }

    // The distinct device keys found since the last Clear, with their latest record.
    std::map<std::string, TDevItem> Found() {
        std::lock_guard lock(m_mutex);
        return m_found;
    }
    size_t FoundCount() const { return m_found.size(); }  // call inside WaitUntil only

    std::optional<Ack> TakeAck(uint32_t type, const uint8_t mac[6], int timeoutMs) {
        std::optional<Ack> out;
        WaitUntil(
            [&] {
                for (auto it = m_acks.begin(); it != m_acks.end(); ++it) {
                    if (it->type == type && std::memcmp(it->ack.tMac.abyMac, mac, 6) == 0) {
                        out = *it;
                        m_acks.erase(it);
                        return true;
                    }
                }
                return false;
            },
            timeoutMs);
        return out;
    }

    std::optional<TDevUpgradeState> TakeReport(const uint8_t mac[6], int timeoutMs) {
        std::optional<TDevUpgradeState> out;
        WaitUntil(
            [&] {
                for (auto it = m_reports.begin(); it != m_reports.end(); ++it) {
                    if (std::memcmp(it->tMac.abyMac, mac, 6) == 0) {
                        out = *it;
                        m_reports.erase(it);
                        return true;
                    }
                }
                return false;
            },
            timeoutMs);
        return out;
    }

    void ClearFound() {
        std::lock_guard lock(m_mutex);
        m_found.clear();
        m_foundRecords = 0;
    }
    size_t FoundRecords() {
        std::lock_guard lock(m_mutex);
        return m_foundRecords;
    }

private:
    void Add(uint32_t type, const void* payload) {
        std::lock_guard lock(m_mutex);
        if (type == DEV_ACK_FOUND) {
            TDevItem item;
            std::memcpy(&item, payload, sizeof(item));
            m_found[FieldText(item.szDevKey)] = item;
            ++m_foundRecords;
        } else if (type == DEV_ACK_UPGRADE_STATE) {
            TDevUpgradeState r;
            std::memcpy(&r, payload, sizeof(r));
            m_reports.push_back(r);
        } else {
            Ack a{type, {}};
            std::memcpy(&a.ack, payload, sizeof(a.ack));
            m_acks.push_back(a);
        }
        m_cv.notify_all();
    }

    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::map<std::string, TDevItem> m_found;
    size_t m_foundRecords = 0;
    std::vector<Ack> m_acks;
    std::vector<TDevUpgradeState> m_reports;
};

class DiscoveryEndToEnd : public ::testing::Test {
protected:
    void Start(DiscoverySettings settings, size_t count = kDevices, unsigned spreadMs = 100) {
        devsim::GenerateOptions generate;
        generate.count = count;
        profiles = devsim::GenerateDevices(generate);
        settings.answerSpreadMs = spreadMs;
        server = std::make_unique<DiscoveryServer>(profiles, settings);
        // The library reaches the simulator on loopback only.
        setenv("OSTRAWICK_BROADCAST_ADDR", "127.255.255.255", 1);
        setenv("OSTRAWICK_PORT", std::to_string(server->Port()).c_str(), 1);
        setenv("OSTRAWICK_BIND_ADDR", "127.0.0.1", 1);
        ASSERT_TRUE(LoadOstrawick(OSTRAWICK_DIR)) << LastOstrawickError();
        ASSERT_EQ(ostrawick::InitOstrawick(), 1);
        ASSERT_EQ(ostrawick::SetMsgAckCB(&Collector::Callback, &collector), 1);
    }

    void TearDown() override {
        EXPECT_TRUE(UnloadOstrawick());
        server.reset();
    }

    // A broadcast search, then the distinct devices found once expected of them arrived (or the
    // time ran out) and a short grace period passed for any others.
    std::map<std::string, TDevItem> SearchAll(size_t expected) {
        collector.ClearFound();
        EXPECT_EQ(ostrawick::SendDevDetectMsg(1), 1);
        collector.WaitUntil([&] { return collector.FoundCount() >= expected; }, kWaitMs);
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        return collector.Found();
    }

    std::unique_ptr<DiscoveryServer> server;
    std::vector<devsim::DeviceProfile> profiles;
    Collector collector;
};

std::string KeyOf(const devsim::DeviceProfile& d) {
    return FormatDevKey(d.mac.data(), false);
}

TEST_F(DiscoveryEndToEnd, BroadcastSearchDeliversEveryDeviceOnce) {
    Start({});
    const auto found = SearchAll(kDevices);
    ASSERT_EQ(found.size(), kDevices);
    for (const auto& d : profiles) {
        const auto it = found.find(KeyOf(d));
        ASSERT_NE(it, found.end()) << d.label;
        EXPECT_EQ(+it->second.dwIp, d.ip);
        EXPECT_EQ(FieldText(it->second.szDevName), d.name);
        EXPECT_EQ(FieldText(it->second.szSerial), d.serial);
        EXPECT_EQ(+it->second.wActState, d.activated ? DEV_ACT_ACTIVATED : DEV_ACT_NOT_ACTIVATED);
    }
}

// A callback that takes its time with every device, as a program that shows each one does. It
// stays stuck in its first call until the test opens it.
struct SlowCallback {
    std::mutex mutex;
    std::condition_variable cv;
    bool open = false;
    std::set<std::string> keys;
    size_t calls = 0;

    static void Callback(uint32_t type, const void* payload, void* user) {
        if (type != DEV_ACK_FOUND) {
            return;
        }
        auto* self = static_cast<SlowCallback*>(user);
        {
            std::unique_lock lock(self->mutex);
            self->cv.wait(lock, [self] { return self->open; });
        }
        std::this_thread::sleep_for(std::chrono::microseconds(100));
        TDevItem item;
        std::memcpy(&item, payload, sizeof(item));
        std::lock_guard lock(self->mutex);
        self->keys.insert(FieldText(item.szDevKey));
        ++self->calls;
    }

    void Open() {
        std::lock_guard lock(mutex);
        open = true;
        cv.notify_all();
    }
};

// Holds the simulator before its datagrams while this process's sockets hold more than a few
// hundred answers: a burst reaches the library as fast as the library takes it in, and a
// receive thread that a busy machine does not run delays it but cannot make the kernel drop an
// answer. A library that stopped taking answers in would hold the simulator until the wait gives
// up.
class Pacer {
public:
    void BeforeSend() {
        // 64 answers take about 80 KiB of a receive buffer: with at most 256 KiB waiting before
        // them, even the system's default buffer (416 KiB granted) has room.
        if (m_sent.fetch_add(1) % 64 == 0) {
            testsupport::WaitFor(
                [] { return testsupport::UdpQueuedOfThisProcess() <= 256 * 1024; });
        }
    }
    size_t Sent() const { return m_sent.load(); }

private:
    std::atomic<size_t> m_sent{0};
};

// Ten thousand devices answer one search, all at once and spread over 2 s, while the callback
// is stuck: the library takes every answer in without waiting for it, then hands every one to
// the slow callback, none lost.
TEST_F(DiscoveryEndToEnd, TenThousandDevicesReachASlowCallbackAndNoneIsLost) {
    constexpr size_t kFleet = 10000;
    for (const unsigned spreadMs : {0u, 2000u}) {
        SCOPED_TRACE(spreadMs);
        Pacer pacer;
        DiscoverySettings settings;
        settings.beforeSend = [&pacer] { pacer.BeforeSend(); };
        Start(settings, kFleet, spreadMs);
        SlowCallback slow;
        ASSERT_EQ(ostrawick::SetMsgAckCB(&SlowCallback::Callback, &slow), 1);
        const uint64_t dropsBefore = testsupport::UdpDropsOfThisProcess();
        ASSERT_EQ(ostrawick::SendDevDetectMsg(1), 1);
        // Every answer sent and taken in by the library while its callback is stuck.
        EXPECT_TRUE(testsupport::WaitFor(
            [&] { return pacer.Sent() >= kFleet && testsupport::UdpQueuedOfThisProcess() == 0; }));
        slow.Open();
        EXPECT_TRUE(testsupport::WaitFor([&] {
            std::lock_guard lock(slow.mutex);
            return slow.calls >= kFleet;
        }));
        const uint64_t drops = testsupport::UdpDropsOfThisProcess() - dropsBefore;
        // Stopped before the callback's state is read and goes.
        TearDown();
        EXPECT_EQ(drops, 0u);
        EXPECT_EQ(slow.calls, kFleet);
        ASSERT_EQ(slow.keys.size(), kFleet);
        for (const auto& d : profiles) {
            ASSERT_EQ(slow.keys.count(KeyOf(d)), 1u) << d.label;
        }
    }
}

TEST_F(DiscoveryEndToEnd, UnicastSearchFindsExactlyOne) {
    Start({});
    const auto& target = profiles[7];
    collector.ClearFound();
    ASSERT_EQ(ostrawick::SendDevDetectUniMsg(0, target.ip, 0), 1);
    ASSERT_TRUE(collector.WaitUntil([&] { return collector.FoundCount() >= 1; }, kWaitMs));
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    const auto found = collector.Found();
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found.begin()->first, KeyOf(target));
    EXPECT_EQ(collector.FoundRecords(), 1u);
}

TEST_F(DiscoveryEndToEnd, EveryCommandReachesItsDeviceAndIsAnswered) {
    DiscoverySettings settings;
    settings.rebootMs = 60000;
    settings.upgradeStepMs = 50;
    Start(settings);
    // No FTP server here: the fetches succeed in place of the devices' own.
    server->SetFetchHook([](const devsim::FetchRequest&) { return true; });
    const auto found = SearchAll(kDevices);
    ASSERT_EQ(found.size(), kDevices);
    auto item = [&](size_t i) { return found.at(KeyOf(profiles[i])); };
    const std::string pwd = devsim::kGeneratedPassword;

    TNetPrmInfo prm{};
    prm.dwFlags = 1;
    prm.byNetSel = 1;
    prm.dwIp = 0x7F020008;  // 127.2.0.8
    prm.dwMask = 0xFF000000;
    prm.dwGateway = 0x7F0000FE;
    TFalmorSvrPrm falmor{1, 7000, "reg.example.com"};
    TFtpUpgradeInfo ftp{};
    ftp.dwFtpIp = htonl(0x7F000001);
    ftp.wFtpPort = htons(2121);
    std::snprintf(ftp.szFilePath, sizeof(ftp.szFilePath), "/upgrade/fw.bin");

    using Send = std::function<int32_t(const TDevItem*)>;
    using Check = std::function<void(const DeviceSnapshot&)>;
    const struct {
        const char* what;
        size_t device;
        Send send;
        uint32_t type;
        uint32_t code;
        Check check;
    } cases[] = {
        {"reboot", 0,
         [&](const TDevItem* d) { return ostrawick::SendRebootMsgS(d, "admin", pwd.c_str()); }, 24,
         0, [](const DeviceSnapshot& s) { EXPECT_FALSE(s.online); }},
        {"reset", 1,
         [&](const TDevItem* d) { return ostrawick::SendResetMsgS(d, "admin", pwd.c_str()); }, 19,
         0, [](const DeviceSnapshot& s) { EXPECT_EQ(s.effects.executed[2], 1u); }},
        {"black/white list", 2,
         [&](const TDevItem* d) { return ostrawick::SendBWListMsgS(d, "admin", pwd.c_str()); }, 19,
         0, [](const DeviceSnapshot& s) { EXPECT_EQ(s.effects.bwListResets, 1u); }},
        {"SSH", 3,
         [&](const TDevItem* d) { return ostrawick::SendSSHMsgS(d, "admin", pwd.c_str()); }, 26, 0,
         [](const DeviceSnapshot& s) { EXPECT_TRUE(s.effects.sshOn); }},
        {"activation", 9,
         [](const TDevItem* d) {
             return ostrawick::SendActiveMsgS(d, "admin", "nine@example.com", "Nine-pass-9");
         },
         21, 0,
         [](const DeviceSnapshot& s) {
             EXPECT_TRUE(s.settings.activated);
             EXPECT_EQ(s.settings.password, "Nine-pass-9");
             EXPECT_EQ(s.settings.mail, "nine@example.com");
         }},
        {"activation of an activated device", 5,
         [](const TDevItem* d) {
             return ostrawick::SendActiveMsgS(d, "admin", "five@example.com", "Five-pass-5");
         },
         21, 10, [&](const DeviceSnapshot& s) { EXPECT_EQ(s.settings.password, pwd); }},
        {"new password", 6,
         [&](const TDevItem* d) {
             return ostrawick::SendNewPwdMsgS(d, "admin", pwd.c_str(), "Six-pass-6");
         },
         23, 0, [](const DeviceSnapshot& s) { EXPECT_EQ(s.settings.password, "Six-pass-6"); }},
        {"password recovery", 7,
         [](const TDevItem* d) { return ostrawick::SendPwdRecoverMsgS(d, "SC000007"); }, 19, 0,
         [](const DeviceSnapshot& s) { EXPECT_FALSE(s.settings.activated); }},
        {"network parameters", 8,
         [&](const TDevItem* d) {
             return ostrawick::SendNetPrmMsgS(d, "admin", pwd.c_str(), &prm, nullptr);
         },
         4, 0, [](const DeviceSnapshot& s) { EXPECT_EQ(s.settings.ip, 0x7F020008u); }},
        {"registration server", 10,
         [&](const TDevItem* d) {
             return ostrawick::SendFalmorSvrPrmMsgS(d, "admin", pwd.c_str(), &falmor);
         },
         37, 0, [](const DeviceSnapshot& s) { EXPECT_EQ(+s.effects.falmor.wPort, 7000); }},
        {"upgrade", 11,
         [&](const TDevItem* d) {
             return ostrawick::SendUpgradeMsgS(d, "admin", pwd.c_str(), &ftp);
         },
         9, 0,
         [](const DeviceSnapshot& s) {
             EXPECT_EQ(FieldText(s.effects.lastPackage.szFilePath), "/upgrade/fw.bin");
         }},
        {"configuration import", 12,
         [&](const TDevItem* d) {
             return ostrawick::SendImporCfgMsgS(d, "admin", pwd.c_str(), &ftp);
         },
         17, 0, [](const DeviceSnapshot& s) { EXPECT_EQ(s.effects.executed[11], 1u); }},
        {"wrong password", 13,
         [](const TDevItem* d) { return ostrawick::SendRebootMsgS(d, "admin", "Not-it-1"); }, 24, 9,
         [](const DeviceSnapshot& s) { EXPECT_TRUE(s.online); }},
        {"not activated", 19,
         [&](const TDevItem* d) { return ostrawick::SendRebootMsgS(d, "admin", pwd.c_str()); }, 24,
         10, [](const DeviceSnapshot& s) { EXPECT_TRUE(s.online); }},
    };
    std::set<size_t> commanded;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const TDevItem dev = item(c.device);
        ASSERT_EQ(c.send(&dev), 1);
        const auto ack = collector.TakeAck(c.type, dev.tMac.abyMac, kWaitMs);
        ASSERT_TRUE(ack.has_value());
        EXPECT_EQ(+ack->ack.dwResult, c.code);
        c.check(*server->Device(c.device));
        commanded.insert(c.device);
    }
    // The upgrade goes on with its reports.
    const uint8_t* mac11 = profiles[11].mac.data();
    const uint32_t expectedStates[][2] = {
        {3, profiles[11].upgradeTimeSec}, {1, 25}, {1, 50}, {1, 75}, {1, 100}, {2, 1}};
    for (const auto& e : expectedStates) {
        const auto report = collector.TakeReport(mac11, kWaitMs);
        ASSERT_TRUE(report.has_value());
        EXPECT_EQ(+report->dwState, e[0]);
        EXPECT_EQ(+report->dwValue, e[1]);
    }
    // No other device was touched.
    for (size_t i = 0; i < kDevices; ++i) {
        if (commanded.count(i) == 0) {
            const DeviceSnapshot s = *server->Device(i);
            EXPECT_EQ(s.effects.executed, decltype(s.effects.executed){}) << i;
            EXPECT_TRUE(s.online) << i;
        }
    }
}

TEST_F(DiscoveryEndToEnd, ARebootedDeviceDisappearsAndReappears) {
    DiscoverySettings settings;
    settings.rebootMs = 2000;
    Start(settings);
    // The reboot lasts until the test has seen the device gone, however long that takes.
    devsim::DiscoveryFaults hold;
    hold.holdReboot = true;
    server->SetDeviceFaults(4, hold);
    auto found = SearchAll(kDevices);
    ASSERT_EQ(found.size(), kDevices);
    const auto& target = profiles[4];
    const TDevItem before = found.at(KeyOf(target));

    ASSERT_EQ(ostrawick::SendRebootMsgS(&before, "admin", devsim::kGeneratedPassword), 1);
    const auto ack = collector.TakeAck(DEV_ACK_REBOOT, before.tMac.abyMac, kWaitMs);
    ASSERT_TRUE(ack.has_value());
    EXPECT_EQ(+ack->ack.dwResult, 0u);

    found = SearchAll(kDevices - 1);
    EXPECT_EQ(found.size(), kDevices - 1);
    EXPECT_EQ(found.count(KeyOf(target)), 0u);

    EXPECT_TRUE(server->ReleaseReboot(4));
    EXPECT_TRUE(testsupport::WaitFor([&] { return server->Device(4)->online; }));
    found = SearchAll(kDevices);
    ASSERT_EQ(found.count(KeyOf(target)), 1u);
    EXPECT_LT(+found.at(KeyOf(target)).dwRunTime, +before.dwRunTime);
}

}  // namespace
