// Connection detection against simulated cameras on loopback, with shortened time limits: the
// detection thread, the table of watched devices, loss and return reports, re-logins, and the
// stop of the thread.
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ample_timings.h"
#include "core/connectmgr.h"
#include "core/httpsession.h"
#include "core/loginmgr.h"
#include "core/memslot.h"
#include "devsim/camera_server.h"
#include "support/proc_counts.h"
#include "vopkit/vykconnect.h"

namespace {

constexpr char kUser[] = "admin";
constexpr char kPassword[] = "pw-7731";
// How long a test waits for something that should happen far sooner; a failure, not a
// measurement.
constexpr auto kPatience = std::chrono::seconds(20);

uint32_t HostOrder(const std::string& dotted) {
    in_addr a{};
    inet_pton(AF_INET, dotted.c_str(), &a);
    return ntohl(a.s_addr);
}

bool WaitUntil(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// One call of the state callback, with what the table held for the device at that moment and
// how many requests the camera had received.
struct Report {
    uint32_t ip;
    uint32_t port;
    int32_t handle;
    int32_t lost;
    int32_t reserved1;
    int32_t reserved2;
    bool entryFound;
    TConnectInfo entry;
    size_t journalSize;
};

// Collects the callback's reports; the callback's context is the recorder's address.
class Recorder {
public:
    explicit Recorder(const devsim::CameraServer* camera = nullptr) : m_camera(camera) {}
    // The watching thread may report at any time, also while the test's locals go (a camera
    // switched off by its end is a loss): it ends before the recorder does. Declared after its
    // camera, a recorder goes first.
    ~Recorder() { ConnectMgrStop(); }
    Recorder(const Recorder&) = delete;
    Recorder& operator=(const Recorder&) = delete;

    static int Callback(uint32_t ip, uint32_t port, int32_t handle, int32_t lost, int32_t r1,
                        int32_t r2, void* context) {
        auto* self = static_cast<Recorder*>(context);
        Report r{ip, port, handle, lost, r1, r2, false, {}, 0};
        if (CConnectMgr* mgr = CConnectMgr::Instance()) {
            r.entryFound = mgr->FindEntry(ip, &r.entry);
        }
        if (self->m_camera != nullptr) {
            r.journalSize = self->m_camera->Journal().size();
        }
        std::lock_guard<std::mutex> lk(self->m_mutex);
        self->m_reports.push_back(r);
        self->m_cv.notify_all();
        return 0;
    }

    // Waits for at least n reports; false when they do not come.
    bool WaitFor(size_t n) {
        std::unique_lock<std::mutex> lk(m_mutex);
        return m_cv.wait_for(lk, kPatience, [&] { return m_reports.size() >= n; });
    }

    std::vector<Report> Reports() {
        std::lock_guard<std::mutex> lk(m_mutex);
        return m_reports;
    }

private:
    const devsim::CameraServer* m_camera;
    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::vector<Report> m_reports;
};

class ConnectTest : public ::testing::Test {
protected:
    void SetUp() override {
        TConnectTimes times;
        times.probeIntervalMs = 100;
        times.stopWaitMs = 2;
        times.passPauseMs = 10;
        times.reloginPauseMs = 10;
        times.backSettleMs = 10;
        times.backLoginPauseMs = 10;
        times.deletePauseMs = 5;
        SetConnectTimes(times);
        // A camera that is there answers a probe within these limits however busy the machine
        // is; the failures the tests make (a camera switched off, one that closes without an
        // answer) end the exchange at once.
        HttpTimings http;
        vopkittest::MakeAmple(&http);
        http.connectPauseMs = 5;
        SetHttpTimings(http);
        CMemeryManager::Init();
        ASSERT_EQ(LoginMgrStart(), 1);
    }

    void TearDown() override {
        ConnectMgrStop();
        LoginMgrStop();
        CMemeryManager::Release();
        ResetConnectTimes();
        ResetHttpTimings();
    }

    std::unique_ptr<devsim::CameraServer> StartCamera(const std::string& address) {
        devsim::CameraSettings s;
        s.address = address;
        s.user = kUser;
        s.password = kPassword;
        return std::make_unique<devsim::CameraServer>(s);
    }

    static int HandleOf(const devsim::CameraServer& camera) {
        return CAucManager::Instance()->CreateHandle(HostOrder(camera.Address()), camera.Port(),
                                                     kUser, kPassword);
    }

    static int LoggedInHandle(const devsim::CameraServer& camera) {
        int handle = HandleOf(camera);
        int error = 0;
        EXPECT_TRUE(CAucManager::Instance()->Login(&handle, kUser, kPassword, &error)) << error;
        return handle;
    }

    static TConnectInfo Entry(uint32_t ip) {
        TConnectInfo info;
        EXPECT_TRUE(CConnectMgr::Instance()->FindEntry(ip, &info));
        return info;
    }

    // Waits until the device's entry has recorded a first probe result.
    static bool WaitKnown(uint32_t ip) {
        return WaitUntil([ip] {
            TConnectInfo info;
            return CConnectMgr::Instance()->FindEntry(ip, &info) && info.known == 1;
        });
    }

    // Waits until the handle's device is recorded in the state (the entry is stored once the
    // callback has returned).
    static bool WaitRecorded(int handle, uint8_t state) {
        return WaitUntil([&] {
            uint8_t online = 7;
            return VYK_IsConnect(handle, &online) == 1 && online == state;
        });
    }

    // Waits until the device has been probed n more times.
    static bool WaitProbes(uint32_t ip, int n) {
        for (int i = 0; i < n; ++i) {
            const uint32_t before = Entry(ip).lastProbeTick;
            if (!WaitUntil([&] { return Entry(ip).lastProbeTick != before; })) {
                return false;
            }
        }
        return true;
    }

    static size_t CountRequests(const devsim::CameraServer& camera, const std::string& start) {
        size_t n = 0;
        for (const std::string& r : camera.Journal()) {
            n += r.rfind(start, 0) == 0 ? 1 : 0;
        }
        return n;
    }
};

TEST_F(ConnectTest, ExportsDoNothingAndReturnOneWhileNotStarted) {
    int handle = 1;
    uint8_t online = 7;
    EXPECT_EQ(VYK_IsConnect(1, &online), 1);
    EXPECT_EQ(online, 7);
    EXPECT_EQ(VYK_AddConnectDetect(&handle, 5000, 3, &Recorder::Callback, nullptr), 1);
    EXPECT_EQ(VYK_DelConnectDetect(&handle), 1);
    EXPECT_EQ(VYK_CheckConnectLost(HostOrder("127.0.0.1"), 1), 1);
    EXPECT_EQ(CConnectMgr::Instance(), nullptr);
}

TEST_F(ConnectTest, CheckConnectLostProbesOnce) {
    ASSERT_EQ(ConnectMgrStart(), 1);
    auto camera = StartCamera("127.0.0.61");
    const uint32_t ip = HostOrder(camera->Address());

    EXPECT_EQ(VYK_CheckConnectLost(ip, camera->Port()), 1);
    ASSERT_EQ(camera->Journal().size(), 1u);
    EXPECT_EQ(camera->Journal()[0].rfind("GET //zuvapi//link//authenticationid HTTP/1.1\r\n", 0),
              0u);

    // Any complete reply counts, whatever its status.
    devsim::CameraFaults faults;
    faults.errorStatus = 4;
    camera->SetFaults(faults);
    EXPECT_EQ(VYK_CheckConnectLost(ip, camera->Port()), 1);

    // An incomplete reply, and no server at all, do not.
    faults = {};
    faults.closeEarly = true;
    camera->SetFaults(faults);
    EXPECT_EQ(VYK_CheckConnectLost(ip, camera->Port()), 0);
    ASSERT_TRUE(camera->SetOnline(false));
    EXPECT_EQ(VYK_CheckConnectLost(ip, camera->Port()), 0);
}

TEST_F(ConnectTest, CheckConnectLostFailsWithoutFreeSlot) {
    ASSERT_EQ(ConnectMgrStart(), 1);
    auto camera = StartCamera("127.0.0.61");
    std::vector<int> taken;
    for (int index = 0; index >= 0;) {
        CMemeryManager::LockSlot(CMemeryManager::kSmallClass, &index);
        if (index >= 0) {
            taken.push_back(index);
        }
    }
    EXPECT_EQ(VYK_CheckConnectLost(HostOrder(camera->Address()), camera->Port()), 0);
    EXPECT_TRUE(camera->Journal().empty());
    for (int index : taken) {
        TMemLockInfo lock{index, -1, CMemeryManager::kSmallClass, CMemeryManager::kSmallClass};
        CMemeryManager::unlock(&lock);
    }
    EXPECT_EQ(VYK_CheckConnectLost(HostOrder(camera->Address()), camera->Port()), 1);
}

TEST_F(ConnectTest, UnknownHandlesAndUnwatchedDevicesAreRefused) {
    ASSERT_EQ(ConnectMgrStart(), 1);
    int unknown = 999;
    uint8_t online = 7;
    EXPECT_EQ(VYK_AddConnectDetect(&unknown, 5000, 3, &Recorder::Callback, nullptr), 0);
    EXPECT_EQ(VYK_AddConnectDetect(nullptr, 5000, 3, &Recorder::Callback, nullptr), 0);
    EXPECT_EQ(VYK_DelConnectDetect(&unknown), 0);
    EXPECT_EQ(VYK_DelConnectDetect(nullptr), 0);
    EXPECT_EQ(VYK_IsConnect(unknown, &online), 0);
    EXPECT_EQ(online, 7);
    EXPECT_FALSE(CConnectMgr::Instance()->ThreadExists());

    // A known handle whose device is not watched.
    auto camera = StartCamera("127.0.0.62");
    int handle = HandleOf(*camera);
    EXPECT_EQ(VYK_IsConnect(handle, &online), 0);
    EXPECT_EQ(online, 7);
    EXPECT_EQ(VYK_DelConnectDetect(&handle), 1);

    // A handle of address 0 cannot be removed.
    int zero = CAucManager::Instance()->CreateHandle(0, 80, kUser, kPassword);
    EXPECT_EQ(VYK_DelConnectDetect(&zero), 0);
}

// The first probe result of a device is recorded, never reported; later results equal to it
// are not reported either.
TEST_F(ConnectTest, FirstResultIsRecordedWithoutReport) {
    struct Row {
        bool cameraOn;
        uint8_t online;
    };
    for (const Row& row : {Row{true, 1}, Row{false, 0}}) {
        SCOPED_TRACE(row.cameraOn ? "camera on" : "camera off");
        ASSERT_EQ(ConnectMgrStart(), 1);
        auto camera = StartCamera("127.0.0.63");
        int handle = HandleOf(*camera);
        ASSERT_TRUE(camera->SetOnline(row.cameraOn));
        Recorder rec;
        ASSERT_EQ(VYK_AddConnectDetect(&handle, 0, 0, &Recorder::Callback, &rec), 1);
        const uint32_t ip = HostOrder(camera->Address());
        ASSERT_TRUE(WaitKnown(ip));
        ASSERT_TRUE(WaitProbes(ip, 3));
        uint8_t online = 7;
        EXPECT_EQ(VYK_IsConnect(handle, &online), 1);
        EXPECT_EQ(online, row.online);
        EXPECT_TRUE(rec.Reports().empty());
        ConnectMgrStop();
    }
}

TEST_F(ConnectTest, LossAfterConfiguredFailuresAndReturnAreReported) {
    ASSERT_EQ(ConnectMgrStart(), 1);
    auto camera = StartCamera("127.0.0.64");
    const uint32_t ip = HostOrder(camera->Address());
    const uint16_t port = camera->Port();
    int handle = LoggedInHandle(*camera);
    Recorder rec;
    constexpr int kMaxFails = 2;
    ASSERT_EQ(VYK_AddConnectDetect(&handle, 600000, kMaxFails, &Recorder::Callback, &rec), 1);
    ASSERT_TRUE(WaitKnown(ip));

    ASSERT_TRUE(camera->SetOnline(false));
    ASSERT_TRUE(rec.WaitFor(1));
    Report lost = rec.Reports()[0];
    EXPECT_EQ(lost.ip, ip);
    EXPECT_EQ(lost.port, port);
    EXPECT_EQ(lost.handle, handle);
    EXPECT_EQ(lost.lost, 1);
    EXPECT_EQ(lost.reserved1, 0);
    EXPECT_EQ(lost.reserved2, 0);
    // Reported on the failure after the configured count, not earlier: the table still held
    // the count before this probe, and the device recorded online.
    ASSERT_TRUE(lost.entryFound);
    EXPECT_EQ(lost.entry.failCount, static_cast<uint32_t>(kMaxFails));
    EXPECT_EQ(lost.entry.online, 1);

    ASSERT_TRUE(WaitUntil([&] { return Entry(ip).failCount > kMaxFails + 2u; }));
    uint8_t online = 7;
    EXPECT_EQ(VYK_IsConnect(handle, &online), 1);
    EXPECT_EQ(online, 0);
    EXPECT_EQ(rec.Reports().size(), 1u) << "a device still lost is reported once";

    // Back: logged in again, then reported.
    const size_t loginsBefore = CountRequests(*camera, "POST //zuvapi//security//login ");
    ASSERT_TRUE(camera->SetOnline(true));
    ASSERT_TRUE(rec.WaitFor(2));
    Report back = rec.Reports()[1];
    EXPECT_EQ(back.ip, ip);
    EXPECT_EQ(back.port, port);
    EXPECT_EQ(back.handle, handle);
    EXPECT_EQ(back.lost, 0);
    EXPECT_EQ(CountRequests(*camera, "POST //zuvapi//security//login "), loginsBefore + 1);
    EXPECT_TRUE(WaitRecorded(handle, 1));

    // The next result is a new first result: recorded without a report.
    ASSERT_TRUE(WaitKnown(ip));
    ASSERT_TRUE(WaitProbes(ip, 2));
    EXPECT_EQ(rec.Reports().size(), 2u);
}

// A device that answers again but refuses the login is not reported back; each later probe
// that finds it answering tries a few logins again, until one succeeds.
TEST_F(ConnectTest, ReturnIsReportedOnceTheLoginSucceeds) {
    ASSERT_EQ(ConnectMgrStart(), 1);
    auto camera = StartCamera("127.0.0.75");
    const uint32_t ip = HostOrder(camera->Address());
    int handle = LoggedInHandle(*camera);
    Recorder rec;
    ASSERT_EQ(VYK_AddConnectDetect(&handle, 600000, 0, &Recorder::Callback, &rec), 1);
    ASSERT_TRUE(WaitKnown(ip));
    ASSERT_TRUE(camera->SetOnline(false));
    ASSERT_TRUE(rec.WaitFor(1));

    camera->SetCredentials(kUser, "changed");
    camera->ClearJournal();
    ASSERT_TRUE(camera->SetOnline(true));
    const size_t attempts = GetConnectTimes().backLoginAttempts;
    ASSERT_TRUE(WaitUntil(
        [&] { return CountRequests(*camera, "POST //zuvapi//security//login ") >= 2 * attempts; }));
    EXPECT_EQ(rec.Reports().size(), 1u);
    uint8_t online = 7;
    EXPECT_EQ(VYK_IsConnect(handle, &online), 1);
    EXPECT_EQ(online, 0);

    camera->SetCredentials(kUser, kPassword);
    ASSERT_TRUE(rec.WaitFor(2));
    EXPECT_EQ(rec.Reports()[1].lost, 0);
    EXPECT_TRUE(WaitRecorded(handle, 1));
}

// Before a loss is reported the library tries maxFails + 1 re-logins (none for a negative
// count). The camera takes each request and closes without an answer, so every probe and every
// re-login's first request lands in its journal.
TEST_F(ConnectTest, ReLoginsBeforeTheLossReport) {
    struct Row {
        const char* address;
        int maxFails;
        size_t requests;  // failed probes + re-logins
    };
    const Row rows[] = {
        {"127.0.0.65", -1, 1 + 0},
        {"127.0.0.66", 0, 1 + 1},
        {"127.0.0.67", 3, 4 + 4},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.maxFails);
        ASSERT_EQ(ConnectMgrStart(), 1);
        auto camera = StartCamera(row.address);
        int handle = LoggedInHandle(*camera);
        Recorder rec(camera.get());
        ASSERT_EQ(VYK_AddConnectDetect(&handle, 600000, row.maxFails, &Recorder::Callback, &rec),
                  1);
        ASSERT_TRUE(WaitKnown(HostOrder(camera->Address())));
        devsim::CameraFaults faults;
        faults.closeEarly = true;
        camera->SetFaults(faults);
        camera->ClearJournal();
        ASSERT_TRUE(rec.WaitFor(1));
        EXPECT_EQ(rec.Reports()[0].lost, 1);
        EXPECT_EQ(rec.Reports()[0].journalSize, row.requests);
        ASSERT_EQ(VYK_DelConnectDetect(&handle), 1);
    }
}

// A successful re-login records the device online, and the loss is reported all the same.
TEST_F(ConnectTest, SuccessfulReLoginStillReportsTheLoss) {
    // Room to put the camera right between the failed probe and the re-login, with time to
    // spare on a busy machine.
    TConnectTimes times = GetConnectTimes();
    times.reloginPauseMs = 3000;
    SetConnectTimes(times);
    ASSERT_EQ(ConnectMgrStart(), 1);
    auto camera = StartCamera("127.0.0.68");
    const uint32_t ip = HostOrder(camera->Address());
    int handle = LoggedInHandle(*camera);
    Recorder rec;
    ASSERT_EQ(VYK_AddConnectDetect(&handle, 600000, 0, &Recorder::Callback, &rec), 1);
    ASSERT_TRUE(WaitKnown(ip));
    devsim::CameraFaults faults;
    faults.closeEarly = true;
    camera->SetFaults(faults);
    camera->ClearJournal();
    ASSERT_TRUE(WaitUntil([&] { return !camera->Journal().empty(); }));
    camera->SetFaults({});

    ASSERT_TRUE(rec.WaitFor(1));
    EXPECT_EQ(rec.Reports()[0].lost, 1);
    EXPECT_EQ(CountRequests(*camera, "POST //zuvapi//security//login "), 1u);
    ASSERT_TRUE(WaitProbes(ip, 2));
    EXPECT_EQ(Entry(ip).online, 1);
    EXPECT_EQ(rec.Reports().size(), 1u);
}

TEST_F(ConnectTest, SilenceLongerThanTheTimeOutIsALoss) {
    ASSERT_EQ(ConnectMgrStart(), 1);
    auto camera = StartCamera("127.0.0.69");
    const uint32_t ip = HostOrder(camera->Address());
    int handle = LoggedInHandle(*camera);
    Recorder rec;
    // Far more failures allowed than happen within the time-out.
    constexpr int kMaxFails = 40;
    ASSERT_EQ(VYK_AddConnectDetect(&handle, 150, kMaxFails, &Recorder::Callback, &rec), 1);
    ASSERT_TRUE(WaitKnown(ip));
    devsim::CameraFaults faults;
    faults.closeEarly = true;
    camera->SetFaults(faults);
    ASSERT_TRUE(rec.WaitFor(1));
    const Report lost = rec.Reports()[0];
    EXPECT_EQ(lost.lost, 1);
    ASSERT_TRUE(lost.entryFound);
    EXPECT_LT(lost.entry.failCount, static_cast<uint32_t>(kMaxFails));
}

TEST_F(ConnectTest, AddingTwiceKeepsTheFirstCallerValues) {
    ASSERT_EQ(ConnectMgrStart(), 1);
    auto camera = StartCamera("127.0.0.70");
    const uint32_t ip = HostOrder(camera->Address());
    int handle = LoggedInHandle(*camera);
    Recorder first;
    Recorder second;
    ASSERT_EQ(VYK_AddConnectDetect(&handle, 600000, 0, &Recorder::Callback, &first), 1);
    ASSERT_EQ(VYK_AddConnectDetect(&handle, 5, 9, &Recorder::Callback, &second), 1);
    const TConnectInfo info = Entry(ip);
    EXPECT_EQ(info.handle, handle);
    EXPECT_EQ(info.port, camera->Port());
    EXPECT_EQ(info.offlineTimeoutMs, 600000u);
    EXPECT_EQ(info.maxFails, 0);
    EXPECT_EQ(info.context, &first);
    EXPECT_EQ(CConnectMgr::Instance()->WatchedCount(), 1u);

    ASSERT_TRUE(WaitKnown(ip));
    ASSERT_TRUE(camera->SetOnline(false));
    ASSERT_TRUE(first.WaitFor(1));
    EXPECT_TRUE(second.Reports().empty());
}

TEST_F(ConnectTest, WatchingSeveralDevicesAndRemovingThem) {
    ASSERT_EQ(ConnectMgrStart(), 1);
    auto a = StartCamera("127.0.0.71");
    auto b = StartCamera("127.0.0.72");
    int ha = LoggedInHandle(*a);
    int hb = LoggedInHandle(*b);
    Recorder rec;
    ASSERT_EQ(VYK_AddConnectDetect(&ha, 600000, 0, &Recorder::Callback, &rec), 1);
    ASSERT_EQ(VYK_AddConnectDetect(&hb, 600000, 0, &Recorder::Callback, &rec), 1);
    CConnectMgr* mgr = CConnectMgr::Instance();
    EXPECT_EQ(mgr->WatchedCount(), 2u);
    ASSERT_TRUE(WaitKnown(HostOrder(a->Address())));
    ASSERT_TRUE(WaitKnown(HostOrder(b->Address())));

    // Only the device that went away is reported.
    ASSERT_TRUE(b->SetOnline(false));
    ASSERT_TRUE(rec.WaitFor(1));
    EXPECT_EQ(rec.Reports()[0].handle, hb);
    EXPECT_EQ(rec.Reports()[0].lost, 1);

    // A removed device is no longer probed, reported or answered for.
    ASSERT_EQ(VYK_DelConnectDetect(&ha), 1);
    EXPECT_EQ(mgr->WatchedCount(), 1u);
    EXPECT_FALSE(mgr->ThreadPaused());
    uint8_t online = 7;
    EXPECT_EQ(VYK_IsConnect(ha, &online), 0);
    a->ClearJournal();
    ASSERT_TRUE(a->SetOnline(false));
    ASSERT_TRUE(WaitProbes(HostOrder(b->Address()), 3));
    EXPECT_EQ(rec.Reports().size(), 1u);

    // Removing the last one pauses the thread; adding one resumes it.
    ASSERT_EQ(VYK_DelConnectDetect(&hb), 1);
    EXPECT_EQ(mgr->WatchedCount(), 0u);
    EXPECT_TRUE(mgr->ThreadExists());
    EXPECT_TRUE(mgr->ThreadPaused());
    ASSERT_TRUE(a->SetOnline(true));
    ASSERT_EQ(VYK_AddConnectDetect(&ha, 600000, 0, &Recorder::Callback, &rec), 1);
    EXPECT_FALSE(mgr->ThreadPaused());
    ASSERT_TRUE(WaitKnown(HostOrder(a->Address())));
    EXPECT_EQ(VYK_IsConnect(ha, &online), 1);
    EXPECT_EQ(online, 1);
}

TEST_F(ConnectTest, StopWithWatchedDevicesLeavesNoThread) {
    const size_t baseline = testsupport::Threads();
    // A camera that is switched off before any connection runs no thread of its own.
    auto camera = StartCamera("127.0.0.73");
    ASSERT_TRUE(camera->SetOnline(false));
    int handle = HandleOf(*camera);
    ASSERT_EQ(testsupport::Threads(), baseline);

    ASSERT_EQ(ConnectMgrStart(), 1);
    EXPECT_EQ(testsupport::Threads(), baseline);
    Recorder rec;
    ASSERT_EQ(VYK_AddConnectDetect(&handle, 600000, 0, &Recorder::Callback, &rec), 1);
    EXPECT_EQ(testsupport::Threads(), baseline + 1);
    ASSERT_TRUE(WaitKnown(HostOrder(camera->Address())));

    // A paused thread is still there, and is resumed rather than doubled.
    ASSERT_EQ(VYK_DelConnectDetect(&handle), 1);
    EXPECT_EQ(testsupport::Threads(), baseline + 1);
    ASSERT_EQ(VYK_AddConnectDetect(&handle, 600000, 0, &Recorder::Callback, &rec), 1);
    EXPECT_EQ(testsupport::Threads(), baseline + 1);

    ConnectMgrStop();
    EXPECT_EQ(CConnectMgr::Instance(), nullptr);
    EXPECT_EQ(testsupport::SettledThreads(baseline), baseline);
    EXPECT_EQ(VYK_IsConnect(handle, nullptr), 1) << "not started any more";

    // A new start begins with an empty table and no thread.
    ASSERT_EQ(ConnectMgrStart(), 1);
    EXPECT_EQ(CConnectMgr::Instance()->WatchedCount(), 0u);
    EXPECT_FALSE(CConnectMgr::Instance()->ThreadExists());
}

// A stop in the middle of a long run of re-logins ends them: the device is recorded online,
// the loss is still reported, and the thread is gone.
TEST_F(ConnectTest, StopEndsReLoginsInProgress) {
    const size_t baseline = testsupport::Threads();
    auto camera = StartCamera("127.0.0.74");
    int handle = LoggedInHandle(*camera);
    ASSERT_EQ(ConnectMgrStart(), 1);
    Recorder rec;
    ASSERT_EQ(VYK_AddConnectDetect(&handle, 0, 100000, &Recorder::Callback, &rec), 1);
    ASSERT_TRUE(WaitKnown(HostOrder(camera->Address())));
    devsim::CameraFaults faults;
    faults.closeEarly = true;
    camera->SetFaults(faults);
    camera->ClearJournal();
    // One failed probe, then re-logins.
    ASSERT_TRUE(WaitUntil([&] { return camera->Journal().size() >= 3; }));
    EXPECT_TRUE(rec.Reports().empty());

    ConnectMgrStop();
    ASSERT_EQ(rec.Reports().size(), 1u);
    EXPECT_EQ(rec.Reports()[0].lost, 1);
    // The camera's own threads end with it.
    camera.reset();
    EXPECT_EQ(testsupport::SettledThreads(baseline), baseline);
}

}  // namespace
