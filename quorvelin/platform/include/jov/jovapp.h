#pragma once
// Applications and instances: an application is a task with a mailbox and a fixed set of
// instances (small state machines) that receive messages and timer expiries.
#include <atomic>
#include <cstdint>
#include <cstring>

#include "jov/jovapi.h"
#include "jov/jovmsg.h"

struct TJovTimerItem;  // a timer of the timer system

#define JOV_INST_HISTORY_NUM 60
#define JOV_CALLBACK_HISTORY_NUM 10
#define JOV_STATE_HISTORY_NUM 10
#define JOV_CALLBACK_NAME_LEN 30

struct TJovInstHistory {
    uint16_t wInsId;
    uint32_t dwState;
    uint16_t wEventRecv;
    uint16_t wEventSend;
};

struct TJovCallBackHistory {
    uint32_t dwIndex;
    uint16_t wInsId;
    uint16_t wEvent;
    uint16_t wMsgType;
    uint32_t dwStartTick;
    uint32_t dwEndTick;
    char achFunc[JOV_CALLBACK_NAME_LEN];
};

struct TJovStateHistory {
    uint32_t dwIndex;
    uint32_t dwState;
};

// One running timer of an instance: a block of the instance-timer pool.
struct TJovInstTimerRec {
    TJovInstTimerRec* pNext;
    uint32_t dwTimerId;
    TJovTimerItem* pItem;
};

class CApp;

class JOV_API CInstance {
public:
    enum : uint16_t {
        ANY_IDLE = 0,
        BY_ALIAS = 0xFFFB,
        DAEMON = 0xFFFC,
        ECHO = 0xFFFD,
        ALL_ACK = 0xFFFE,
        ALL = 0xFFFF,
    };

    CInstance() = default;
    CInstance(const CInstance&) = default;
    CInstance& operator=(const CInstance&) = default;
    virtual ~CInstance() = default;

    virtual void DaemonInstanceEntry(CMessage* const msg, CApp* app);
    virtual void InstanceEntry(CMessage* const msg) = 0;
    virtual void InstanceDump(uint32_t param);
    virtual void DaemonInstanceDump(uint32_t param);
    virtual void InstanceExit();

    uint16_t GetAppID() const { return m_wAppId; }
    uint16_t GetInsID() const { return m_wInsId; }
    // The state is changed by the application's own task and read by any (show commands, the
    // round-robin search), hence one atomic word.
    uint32_t CurState() const {
        return std::atomic_ref<uint32_t>(const_cast<uint32_t&>(m_dwCurState))
            .load(std::memory_order_relaxed);
    }
    uint32_t LastState() const { return m_dwLastState; }
    uint8_t GetAliasLen() const { return m_byAliasLen; }

    void NextState(uint32_t state, const char* name = nullptr);
    uint32_t SetAlias(const char* alias, uint8_t len);
    void DeleteAlias();
    BOOL GetAlias(char* buf, uint8_t bufSize, uint8_t* len) const;
    void log(uint8_t level, const char* fmt, ...) __attribute__((format(printf, 3, 4)));

    uint32_t post(uint32_t dstid, uint16_t event, const void* content = nullptr,
                  uint16_t length = 0, uint32_t dstnode = 0);
    uint32_t post(const char* alias, uint8_t aliasLen, uint16_t dstApp, uint16_t event,
                  const void* content = nullptr, uint16_t length = 0, uint32_t dstnode = 0);
    uint32_t send(uint32_t dstid, uint16_t event, const void* content, uint16_t length,
                  uint32_t dstnode, void* reply, uint16_t replySize, uint16_t* replyLen,
                  uint16_t timeout);
    uint32_t send(const char* alias, uint8_t aliasLen, uint16_t dstApp, uint16_t event,
                  const void* content, uint16_t length, uint32_t dstnode, void* reply,
                  uint16_t replySize, uint16_t* replyLen, uint16_t timeout);
    uint32_t SetSyncAck(const void* data, uint16_t len);
    uint32_t reply(const void* data, uint16_t len) { return SetSyncAck(data, len); }

    // Timer records of the instance, guarded by its timer lock.
    void AddInstTimerInfo(uint32_t timerId, TJovTimerItem* item);
    void DelInstTimerInfo(uint32_t timerId);
    void DelAllInstTimerInfo();
    TJovTimerItem* FindInstTimerInfo(uint32_t timerId);

    void InstStateInfoShow(uint16_t insId);

protected:
    uint32_t SetTimer(uint32_t timerId, uint32_t ms, uint32_t param = 0);
    uint32_t KillTimer(uint32_t timerId);
    uint32_t SetAbsTimer(uint32_t timerId, uint16_t year, uint8_t month, uint8_t day, uint8_t hour,
                         uint8_t minute, uint8_t second, uint32_t param = 0);
    uint32_t KillAbsTimer(uint32_t timerId);

public:
    // Set up by CApp::CreateApp; left public for the application's set-up code.
    uint16_t m_wAppId = 0;
    uint16_t m_wInsId = 0;
    char m_achAlias[JOV_MAX_ALIAS_LEN] = {};
    uint8_t m_byAliasLen = 0;
    uint8_t m_byAliasCap = 0;
    uint32_t m_dwCurState = 0;
    uint32_t m_dwLastState = 0;
    uint8_t m_byStateIdx = 0;
    uint32_t m_dwStateCount = 0;
    TJovStateHistory m_atStateHistory[JOV_STATE_HISTORY_NUM] = {};
    SEMHANDLE m_hTimerLock = nullptr;
    TJovInstTimerRec* m_pTimerList = nullptr;
};

struct JOV_API CApp {
public:
    CApp() = default;
    CApp(const CApp&) = default;
    CApp& operator=(const CApp&) = default;
    virtual ~CApp();

    virtual CInstance* InstanceAt(uint16_t insId) = 0;
    virtual BOOL SetInstAlias(uint16_t insId, const char* alias, uint8_t len) = 0;
    virtual CInstance* FindInstByAlias(const char* alias, uint8_t len) = 0;
    virtual uint16_t InstanceCount() = 0;
    virtual uint8_t AliasCapacity() = 0;
    virtual BOOL ResetAliasTable() = 0;
    virtual BOOL ClearInstAlias(uint16_t insId, const char* alias, uint8_t len) = 0;

    uint32_t CreateApp(const char* name, uint16_t appId, uint8_t priority, uint16_t maxWaiting,
                       uint32_t stackSize);
    void QuitApp();

    void SetName(const char* name);
    const char* NameGet() const { return m_pchName; }
    uint8_t GetPriority() const { return m_byPriority; }
    BOOL SetPriority(uint8_t priority);

    void MsgIncomeNumInc();
    void MsgIncomeNumDec();
    void MsgProcessedNumInc();
    uint32_t GetMsgIncomeNum();
    uint32_t GetMsgWaitingNum();
    BOOL BakMsgNumInc();
    BOOL BakMsgNumDec();
    uint32_t GetBakMsgNum() const { return m_dwBakMsgNum; }
    void TimerProcessedIncrease();

    void LogLevelSet(uint8_t fileLevel, uint8_t scrnLevel);
    void TrcFlagSet(uint16_t fileFlags, uint16_t scrnFlags);
    // The levels and trace flags are set from any task (the shell) and read by the
    // application's task and its posters: each is one atomic word.
    uint8_t FileLogLevel() const { return Load(fileLogLevel); }
    uint8_t ScrnLogLevel() const { return Load(scrnLogLevel); }
    uint16_t FileTrcFlag() const { return Load(fileTraceFlag); }
    uint16_t ScrnTrcFlag() const { return Load(scrnTraceFlag); }

    void InstInfoAdd(uint16_t insId, uint32_t state, uint16_t eventRecv, uint16_t eventSend);
    void CallBackInfoAddStart(uint32_t startTick, uint16_t insId, uint16_t event, uint16_t type,
                              const char* func);
    void CallBackInfoAddEnd(uint32_t endTick);
    uint32_t GetCallBackInfoRecordFlag() const { return Load(m_dwCallBackRecFlag); }
    void SetCallBackInfoRecordFlag(uint32_t flag) {
        std::atomic_ref<uint32_t>(m_dwCallBackRecFlag).store(flag, std::memory_order_relaxed);
    }
    void InstInfoShow();
    void CallBackInfoShow();

    // Counters and state, under the names the show commands print.
    uint32_t msgIncome = 0;
    uint32_t msgProcessed = 0;
    uint32_t msgWaitingTop = 0;
    uint32_t timerProcessed = 0;
    uint32_t maxWaiting = 0;
    uint32_t msgDropped = 0;
    char* m_pchName = nullptr;
    MAILBOXID m_hMbWrite = 0;
    MAILBOXID m_hMbRead = 0;
    uint32_t m_dwBakMsgNum = 0;
    MAILBOXID m_hBakMbWrite = 0;
    MAILBOXID m_hBakMbRead = 0;
    TASKID m_dwTaskId = 0;
    uint16_t scrnTraceFlag = 0;
    uint16_t fileTraceFlag = 0;
    uint8_t scrnLogLevel = 0;
    uint8_t fileLogLevel = 0;
    uint16_t m_wAppId = 0;
    uint8_t m_byPriority = 100;
    uint16_t m_wRoundRobin = 0;
    TASKHANDLE m_hTask = nullptr;
    SEMHANDLE m_hAppLock = nullptr;
    CMessage* m_pCurMsg = nullptr;
    uint16_t m_wLastEventSent = 0;
    TJovInstHistory m_atInstHistory[JOV_INST_HISTORY_NUM] = {};
    uint8_t m_byInstHisOldest = 0;
    uint8_t m_byInstHisNext = 0;
    uint32_t m_dwCallBackRecFlag = 1;
    uint8_t m_byCallBackNext = 0;
    uint32_t m_dwCallBackSeq = 0;
    TJovCallBackHistory m_atCallBackHistory[JOV_CALLBACK_HISTORY_NUM] = {};
    // Sequence of this application's synchronous sends (CInstance::send).
    uint16_t m_wSendSeq = 0;
    // Posts in progress to this application, and a closed bit once QuitApp has begun; used
    // atomically by the library only (posters' holds).
    uint32_t m_dwPostGate = 0;

private:
    template <typename T>
    static T Load(const T& word) {
        return std::atomic_ref<T>(const_cast<T&>(word)).load(std::memory_order_relaxed);
    }
};

// An application with no data of its own.
class CAppNoData {};

// The application of N instances of class I, with application data A and aliases of up to L
// bytes. Entry 0 of the instance array is the daemon.
template <class I, int N, class A = CAppNoData, uint8_t L = 0>
class zTemplate : public CApp, public A {
    static_assert(N >= 1 && N < 0xFFFB, "instance count");

public:
    struct TAliasEntry {
        uint16_t wInsId;
        uint32_t dwBucket;
        uint32_t dwLink;
    };

    CInstance* InstanceAt(uint16_t insId) override {
        if (insId == CInstance::DAEMON) {
            return &m_aInst[0];
        }
        if (insId >= 1 && insId <= N) {
            return &m_aInst[insId];
        }
        return nullptr;
    }
    uint16_t InstanceCount() override { return N; }
    uint8_t AliasCapacity() override { return L; }

    BOOL ResetAliasTable() override {
        for (int i = 0; i < N; ++i) {
            m_atPrimary[i] = {0xFFFF, 0, 0xFFFF};
            m_atOverflow[i] = {0xFFFF, 0, 0xFFFF};
        }
        m_wOverflowUsed = 0;
        return 1;
    }

    BOOL SetInstAlias(uint16_t insId, const char* alias, uint8_t len) override;
    CInstance* FindInstByAlias(const char* alias, uint8_t len) override;
    BOOL ClearInstAlias(uint16_t insId, const char* alias, uint8_t len) override;

    static uint32_t BucketOf(const char* alias, uint8_t len) {
        uint32_t h = 0;
        for (uint8_t i = 0; i < len; ++i) {
            h = h * 33 +
                static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(alias[i])));
        }
        return h & static_cast<uint32_t>(N - 1);
    }

    I m_aInst[N + 1];
    TAliasEntry m_atPrimary[N] = {};
    TAliasEntry m_atOverflow[N] = {};
    uint16_t m_wOverflowUsed = 0;
};

#include "jov/jovapp_alias.inl"
