#pragma once
// CConnectMgr: connection detection. A table of watched devices, keyed by device address, and a
// detection thread that probes one device per pass, each device at most once per probe
// interval, records whether it answers, logs a lost device in again and tells the caller
// through its callback when a device is lost or back. One lock guards the table and the cursor;
// probes, logins, pauses and callbacks run outside it on copies of an entry.
#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>

#include "core/basethread.h"
#include "vopkit/vykconnect.h"

// One watched device.
struct TConnectInfo {
    int32_t handle = 0;             // the caller's handle of the device
    uint32_t ip = 0;                // device IPv4 address, host byte order (the table's key)
    uint16_t port = 0;              // HTTP port
    uint32_t offlineTimeoutMs = 0;  // unanswered time after which a loss is reported
    uint8_t known = 0;              // 1 once a first probe result has been recorded
    uint8_t online = 0;             // last state recorded: 1 online, 0 offline
    ConnectStateCallback callback = nullptr;
    void* context = nullptr;      // the caller's value, passed back to the callback
    uint32_t lastOnlineTick = 0;  // tick (ms) of the last successful probe
    uint32_t lastProbeTick = 0;   // tick (ms) of the last probe
    uint32_t failCount = 0;       // probes failed in a row
    int32_t maxFails = 0;         // failures in a row after which a loss is reported; the
                                  // re-login attempts before the report are maxFails + 1
};

// Time limits of connection detection. The defaults are the library's; tests shorten them.
struct TConnectTimes {
    uint32_t probeIntervalMs = 2000;  // a device is probed when more than this has passed
    uint32_t stopWaitMs = 10;         // wait for the stop request at the start of each pass
    uint32_t passPauseMs = 100;       // pause after each pass, and per pass while idle
    uint32_t reloginPauseMs = 300;    // before each re-login of a lost device
    uint32_t backSettleMs = 500;      // after the login of a device that came back
    uint32_t backLoginAttempts = 3;   // logins per probe for a device that came back
    uint32_t backLoginPauseMs = 300;  // between those logins
    uint32_t deletePauseMs = 100;     // pause of VYK_DelConnectDetect before it returns
    uint32_t exitWaitMs = 1000;       // wait for the thread's end signal before joining it
};

// The limits the next CConnectMgr::Init takes (a copy), and their replacement;
// ResetConnectTimes restores the defaults.
TConnectTimes GetConnectTimes();
void SetConnectTimes(const TConnectTimes& times);
void ResetConnectTimes();

class CConnectMgr {
public:
    // Deletes an existing manager (its thread stopped and joined, its table freed) and creates
    // a new one with an empty table and no thread. Returns 1.
    static int Init();
    // Stops and joins the detection thread, empties the table and deletes the manager. Safe
    // when there is none.
    static void Release();
    // The manager, or null while the library is not started.
    static CConnectMgr* Instance();

    // A manager with an empty table and no thread; the library keeps one (Init).
    explicit CConnectMgr(const TConnectTimes& times);
    ~CConnectMgr();
    CConnectMgr(const CConnectMgr&) = delete;
    CConnectMgr& operator=(const CConnectMgr&) = delete;

    // Watches the handle's device; an address already watched keeps its entry. Starts the
    // detection thread, or resumes it when paused. False when the handle is unknown.
    bool AddConnectDetect(int* handle, uint32_t offlineTimeoutMs, int maxFails,
                          ConnectStateCallback callback, void* context);
    // Stops watching the handle's device; pauses the thread once the table is empty. False
    // when the handle is unknown or its address is 0.
    bool _DeleteConnect(int* handle);
    // The last recorded state of the handle's device. False when the handle is unknown or the
    // device is not watched.
    bool IsConnect(int handle, uint8_t* online);

    // One probe of the address and port: true when a complete HTTP reply came back.
    static bool CheckConnectLost(uint32_t ip, uint16_t port);
    static bool ProbeDevice(uint32_t ip, uint16_t port);

    // Records one probe result of the address, logs in again and reports as needed.
    void OnLinkState(uint32_t ip, uint8_t online);

    // Inspection for tests and the library frame.
    size_t WatchedCount();
    bool FindEntry(uint32_t ip, TConnectInfo* out);
    bool ThreadExists() const { return m_threadDetect.Exists(); }
    bool ThreadPaused() const { return m_threadDetect.IsPaused(); }

private:
    static void DetectProc(void* arg);
    void DetectLoop();
    // Stores the entry back when its address is still watched.
    void StoreEntry(const TConnectInfo& info);
    void ReportLost(TConnectInfo& info);
    // Logs the device in again and reports it back; a device that cannot be logged in yet
    // stays recorded offline.
    void ReportBack(TConnectInfo& info);

    const TConnectTimes m_times;
    std::mutex m_lock;  // guards m_table and m_cursor
    std::map<uint32_t, TConnectInfo> m_table;
    std::map<uint32_t, TConnectInfo>::iterator m_cursor;  // next entry to probe
    CBaseThread m_threadDetect;
};

// The library's start and stop of connection detection (CConnectMgr::Init and Release).
int ConnectMgrStart();
void ConnectMgrStop();
