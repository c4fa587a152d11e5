#include "core/connectmgr.h"

#include <atomic>
#include <memory>

#include "compat/clock.h"
#include "core/cginormal.h"
#include "core/frametransport.h"
#include "core/loginmgr.h"
#include "core/memslot.h"
#include "vopkit/osapi.h"

namespace {

constexpr char kProbePath[] = "//zuvapi//link//authenticationid";

std::mutex g_timesLock;
TConnectTimes g_times;

// The manager; created and deleted by the library's start and release, read by the exports.
std::unique_ptr<CConnectMgr> g_manager;
std::atomic<CConnectMgr*> g_instance{nullptr};

// Tick count in milliseconds; differences are taken as unsigned 32-bit values, so the wrap of
// the count does not matter.
uint32_t Tick() {
    return static_cast<uint32_t>(compat::MonotonicMs());
}

// Whether the library's login manager is running: logins are tried only then.
bool LibraryStarted() {
    return CAucManager::Instance() != nullptr;
}

// The handle's device record; false when the handle is unknown (or the library not started).
bool HandleRecord(int handle, TDevHandleInfo* out) {
    CAucManager* auc = CAucManager::Instance();
    return auc != nullptr && auc->GetInfoFromHandle(handle, out);
}

bool TraceUnknownHandle(const int* handle) {
    TraceError("CConnectMgr: GetInfoFromHandle failed, handle = %d",
               handle != nullptr ? *handle : 0);
    return false;
}

}  // namespace

TConnectTimes GetConnectTimes() {
    std::lock_guard<std::mutex> lk(g_timesLock);
    return g_times;
}

void SetConnectTimes(const TConnectTimes& times) {
    std::lock_guard<std::mutex> lk(g_timesLock);
    g_times = times;
}

void ResetConnectTimes() {
    SetConnectTimes(TConnectTimes{});
}

// ---------------------------------------------------------------------------------------------
// Manager lifetime

CConnectMgr::CConnectMgr(const TConnectTimes& times) : m_times(times), m_cursor(m_table.end()) {}

CConnectMgr::~CConnectMgr() {
    m_threadDetect.Exit(m_times.exitWaitMs);
    std::lock_guard<std::mutex> lk(m_lock);
    m_table.clear();
    m_cursor = m_table.end();
}

int CConnectMgr::Init() {
    Release();
    g_manager = std::make_unique<CConnectMgr>(GetConnectTimes());
    g_instance = g_manager.get();
    return 1;
}

void CConnectMgr::Release() {
    g_instance = nullptr;
    g_manager.reset();
}

CConnectMgr* CConnectMgr::Instance() {
    return g_instance;
}

int ConnectMgrStart() {
    return CConnectMgr::Init();
}

void ConnectMgrStop() {
    CConnectMgr::Release();
}

// ---------------------------------------------------------------------------------------------
// The callers' operations

bool CConnectMgr::AddConnectDetect(int* handle, uint32_t offlineTimeoutMs, int maxFails,
                                   ConnectStateCallback callback, void* context) {
    TDevHandleInfo rec{};
    if (handle == nullptr || !HandleRecord(*handle, &rec)) {
        return TraceUnknownHandle(handle);
    }
    {
        std::lock_guard<std::mutex> lk(m_lock);
        if (m_table.find(rec.ip) == m_table.end()) {
            TConnectInfo info;
            info.handle = *handle;
            info.ip = rec.ip;
            info.port = rec.port;
            info.offlineTimeoutMs = offlineTimeoutMs;
            info.maxFails = maxFails;
            info.callback = callback;
            info.context = context;
            m_table.emplace(rec.ip, info);
        }
        // Resumed under the table lock, so that a removal emptying the table at the same time
        // cannot leave the thread paused beside a watched device.
        if (m_threadDetect.IsPaused()) {
            m_threadDetect.Resume();
            TraceError("m_threadDetect Resume");
        }
    }
    if (!m_threadDetect.Exists()) {
        // A thread that cannot be started leaves the device watched but never probed.
        m_threadDetect.Start(&m_threadDetect, this, &CConnectMgr::DetectProc);
        TraceError("m_threadDetect start");
    }
    return true;
}

bool CConnectMgr::_DeleteConnect(int* handle) {
    TDevHandleInfo rec{};
    if (handle == nullptr || !HandleRecord(*handle, &rec)) {
        return TraceUnknownHandle(handle);
    }
    if (rec.ip == 0) {
        TraceError("dwip = 0");
        return false;
    }
    {
        std::lock_guard<std::mutex> lk(m_lock);
        auto it = m_table.find(rec.ip);
        if (it != m_table.end()) {
            if (m_cursor == it) {
                m_cursor = m_table.erase(it);
            } else {
                m_table.erase(it);
            }
        }
        // A thread with nothing to watch pauses until the next device is added.
        if (m_table.empty() && m_threadDetect.Exists()) {
            m_threadDetect.Pause();
        }
    }
    compat::SleepMs(m_times.deletePauseMs);
    return true;
}

bool CConnectMgr::IsConnect(int handle, uint8_t* online) {
    TDevHandleInfo rec{};
    if (!HandleRecord(handle, &rec)) {
        return TraceUnknownHandle(&handle);
    }
    std::lock_guard<std::mutex> lk(m_lock);
    auto it = m_table.find(rec.ip);
    if (it == m_table.end() || online == nullptr) {
        return false;
    }
    *online = it->second.online;
    return true;
}

bool CConnectMgr::CheckConnectLost(uint32_t ip, uint16_t port) {
    return ProbeDevice(ip, port);
}

bool CConnectMgr::ProbeDevice(uint32_t ip, uint16_t port) {
    FrameSlots slots(CMemeryManager::kSmallClass);
    if (!slots.ok()) {
        slots.TraceMissing();
        return false;
    }
    if (!cginormal::Build_HttpHeader(kProbePath, slots.send(), slots.size(), "GET", 0)) {
        return false;
    }
    // Any complete reply shows the device is there, whatever its status.
    if (!FrameExchange(FrameSend::kOneShot, slots.send(), ip, port, slots.rcv(), slots.size())) {
        TraceError("CAucManager::Analvze_AucId failed");
        return false;
    }
    return true;
}

size_t CConnectMgr::WatchedCount() {
    std::lock_guard<std::mutex> lk(m_lock);
    return m_table.size();
}

bool CConnectMgr::FindEntry(uint32_t ip, TConnectInfo* out) {
    std::lock_guard<std::mutex> lk(m_lock);
    auto it = m_table.find(ip);
    if (it == m_table.end()) {
        return false;
    }
    *out = it->second;
    return true;
}

// ---------------------------------------------------------------------------------------------
// The detection thread

void CConnectMgr::DetectProc(void* arg) {
    auto* thread = static_cast<CBaseThread*>(arg);
    static_cast<CConnectMgr*>(thread->Owner())->DetectLoop();
    thread->SetExit();
}

void CConnectMgr::DetectLoop() {
    // One device per pass; each device at most once per probe interval.
    while (!m_threadDetect.WaitStop(m_times.stopWaitMs)) {
        bool due = false;
        TConnectInfo probe;
        {
            std::lock_guard<std::mutex> lk(m_lock);
            // Nothing to do while the table is empty or the thread is paused.
            if (!m_table.empty() && !m_threadDetect.IsPaused()) {
                if (m_cursor == m_table.end()) {
                    m_cursor = m_table.begin();
                }
                if (Tick() - m_cursor->second.lastProbeTick > m_times.probeIntervalMs) {
                    probe = m_cursor->second;
                    due = true;
                }
                // Moved on before the probe, so that an entry removed meanwhile cannot leave
                // the cursor behind.
                ++m_cursor;
            }
        }
        if (due) {
            OnLinkState(probe.ip, ProbeDevice(probe.ip, probe.port) ? 1 : 0);
        }
        if (m_threadDetect.WaitStop(m_times.passPauseMs)) {
            break;
        }
    }
}

void CConnectMgr::StoreEntry(const TConnectInfo& info) {
    std::lock_guard<std::mutex> lk(m_lock);
    auto it = m_table.find(info.ip);
    if (it != m_table.end()) {
        it->second = info;
    }
}

void CConnectMgr::OnLinkState(uint32_t ip, uint8_t online) {
    TConnectInfo info;
    if (!FindEntry(ip, &info)) {
        return;
    }
    const uint32_t now = Tick();
    info.lastProbeTick = now;
    if (online != 0) {
        info.failCount = 0;
        info.lastOnlineTick = now;
    } else {
        ++info.failCount;
    }

    // A first result is recorded, never reported.
    if (info.known == 0) {
        info.online = online;
        info.known = 1;
        StoreEntry(info);
        return;
    }
    if (online == info.online) {
        StoreEntry(info);
        return;
    }
    if (online == 0) {
        // Lost only once the device has been silent too long or failed too often in a row.
        const bool silentTooLong = now - info.lastOnlineTick > info.offlineTimeoutMs;
        const bool tooManyFails =
            static_cast<int64_t>(info.failCount) > static_cast<int64_t>(info.maxFails);
        if (!silentTooLong && !tooManyFails) {
            StoreEntry(info);
            return;
        }
        ReportLost(info);
    } else {
        ReportBack(info);
    }
    StoreEntry(info);
}

void CConnectMgr::ReportLost(TConnectInfo& info) {
    // Recorded offline unless a re-login below succeeds.
    info.online = 0;
    TDevHandleInfo rec{};
    if (LibraryStarted() && info.maxFails >= 0 && HandleRecord(info.handle, &rec)) {
        for (int64_t attempt = 0; attempt <= info.maxFails; ++attempt) {
            // A release during the attempts ends them with the device recorded online.
            if (m_threadDetect.WaitStop(m_times.reloginPauseMs) || !LibraryStarted()) {
                info.online = 1;
                break;
            }
            CAucManager* auc = CAucManager::Instance();
            int handle = info.handle;
            int error = 0;
            if (auc != nullptr && auc->ReLogin(&handle, rec.user, rec.password, &error)) {
                info.online = 1;
                break;
            }
            info.online = 0;
            TraceError("CConnectMgr: ReLogin failed, handle = %d, error = %d", info.handle, error);
        }
    }
    if (info.callback != nullptr) {
        info.callback(info.ip, info.port, info.handle, 1, 0, 0, info.context);
    }
}

void CConnectMgr::ReportBack(TConnectInfo& info) {
    TDevHandleInfo rec{};
    if (LibraryStarted() && HandleRecord(info.handle, &rec)) {
        // A bounded number of paced logins; when none succeeds the device stays recorded
        // offline, so the next probe that finds it answering tries again.
        bool loggedIn = false;
        for (uint32_t attempt = 0; attempt < m_times.backLoginAttempts; ++attempt) {
            if (attempt > 0 && m_threadDetect.WaitStop(m_times.backLoginPauseMs)) {
                break;
            }
            CAucManager* auc = CAucManager::Instance();
            int handle = info.handle;
            int error = 0;
            if (auc != nullptr && auc->Login(&handle, rec.user, rec.password, &error)) {
                loggedIn = true;
                break;
            }
            TraceError("CConnectMgr: Login failed, handle = %d, error = %d", info.handle, error);
        }
        // A login whose first exchange failed has removed the handle: no later login can
        // succeed, so the return is reported all the same.
        if (!loggedIn && HandleRecord(info.handle, &rec)) {
            return;
        }
    }
    m_threadDetect.WaitStop(m_times.backSettleMs);
    // The next probe result is taken as a new first result.
    info.known = 0;
    info.online = 1;
    if (info.callback != nullptr) {
        info.callback(info.ip, info.port, info.handle, 0, 0, 0, info.context);
    }
}
