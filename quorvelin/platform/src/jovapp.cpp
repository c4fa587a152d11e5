// Applications: creation and end, name and priority, the message counters and the instance
// and callback histories.
#include <algorithm>
#include <cstring>

#include "jov/jovapp.h"
#include "jov/jovlog.h"
#include "jov/jovmem.h"
#include "jov/jovos.h"
#include "src/jovapphold.h"
#include "src/jovcontext.h"
#include "src/jovmsgpost.h"

namespace {

constexpr uint8_t kMinAppPriority = 80;
constexpr uint32_t kMinAppStack = 204800;
// Longest QuitApp, called from another task, waits for the application's task to end.
constexpr uint32_t kQuitWaitMs = 2000;

bool IsAppId(uint32_t appId) {
    return appId >= 1 && appId <= JOV_MAX_APP_NUM;
}

}  // namespace

CApp::~CApp() {
    TrcFlagSet(0, 0);
    LogLevelSet(0, 0);
}

uint32_t CApp::CreateApp(const char* name, uint16_t appId, uint8_t priority, uint16_t maxWait,
                         uint32_t stackSize) {
    CJovContext& ctx = JovCtx();
    if (!IsAppId(appId)) {
        JovLog(1, "Jov: illegal appId=%d.\n", static_cast<int>(appId));
        return 1;
    }
    if (ctx.FindApp(appId) != nullptr) {
        JovLog(1, "Jov: app%d create twice, maybe cause to unexpected issue.\n",
               static_cast<int>(appId));
    }

    m_byPriority = std::max(priority, kMinAppPriority);
    SetName(name);

    ResetAliasTable();
    TrcFlagSet(0, 0);
    LogLevelSet(0, 0);
    msgIncome = 0;
    msgProcessed = 0;
    msgDropped = 0;
    timerProcessed = 0;
    m_dwBakMsgNum = 0;
    m_byInstHisOldest = 0;
    m_byInstHisNext = 0;
    m_pCurMsg = nullptr;
    maxWaiting = maxWait;
    m_wAppId = appId;

    const uint8_t aliasCap = AliasCapacity();
    const uint16_t count = InstanceCount();
    for (uint32_t i = 0; i <= count; ++i) {
        const uint16_t insId =
            i == 0 ? static_cast<uint16_t>(CInstance::DAEMON) : static_cast<uint16_t>(i);
        CInstance* inst = InstanceAt(insId);
        if (inst == nullptr) {
            if (i == 0) {
                JovLog(1, "Jov: CInstance::DAEMON is NULL\n");
            } else {
                JovLog(1, "Jov: Instance%d is NULL\n", static_cast<int>(i));
            }
            continue;
        }
        inst->m_wAppId = appId;
        inst->m_wInsId = insId;
        inst->m_dwCurState = 0;
        inst->m_byAliasLen = 0;
        inst->m_byAliasCap = aliasCap;
        if (aliasCap != 0) {
            std::memset(inst->m_achAlias, 0, sizeof(inst->m_achAlias));
        }
        if (inst->m_hTimerLock == nullptr) {
            JovSemBCreate(&inst->m_hTimerLock);
        }
        inst->m_pTimerList = nullptr;
        inst->m_byStateIdx = 0;
        inst->m_dwStateCount = 0;
        std::memset(inst->m_atStateHistory, 0, sizeof(inst->m_atStateHistory));
    }

    const char* shown = m_pchName != nullptr ? m_pchName : "";
    // The lock exists before the task and the table entry, so neither the task nor a poster
    // can meet the application without it.
    if (m_hAppLock == nullptr && !JovSemBCreate(&m_hAppLock)) {
        m_hAppLock = nullptr;
    }
    if (!JovCreateMailbox("JovAppMailbox", maxWaiting, sizeof(CMessage*), &m_hMbRead,
                          &m_hMbWrite)) {
        m_hMbRead = 0;
        m_hMbWrite = 0;
        JovLog(1, "Jov: create %s task mailbox fail\n", shown);
        return 1;
    }
    if (!JovCreateMailbox("JovAppBakMailbox", maxWaiting, sizeof(CMessage*), &m_hBakMbRead,
                          &m_hBakMbWrite)) {
        JovCloseMailbox(m_hMbRead, m_hMbWrite);
        m_hMbRead = m_hMbWrite = m_hBakMbRead = m_hBakMbWrite = 0;
        JovLog(1, "Jov: create %s task's backup mailbox fail\n", shown);
        return 1;
    }
    m_hTask = JovTaskCreate(JovAppEntry, m_pchName, m_byPriority, std::max(stackSize, kMinAppStack),
                            this, 0, &m_dwTaskId);
    if (m_hTask == nullptr) {
        JovCloseMailbox(m_hMbRead, m_hMbWrite);
        JovCloseMailbox(m_hBakMbRead, m_hBakMbWrite);
        m_hMbRead = m_hMbWrite = m_hBakMbRead = m_hBakMbWrite = 0;
        JovLog(1, "Jov: create %s task fail\n", shown);
        return 1;
    }

    // Registered before it can be found, so that a JOV_QUIT the task takes at once finds its
    // record.
    ctx.m_tTaskList.Add(m_hTask, m_dwTaskId, m_pchName);
    JovAppGateOpen(*this);
    ctx.m_apApp[appId - 1].store(this, std::memory_order_release);
    return 0;
}

void CApp::QuitApp() {
    CJovContext& ctx = JovCtx();
    if (m_hTask == nullptr && m_hMbRead == 0) {
        return;  // not running
    }
    const bool ownTask = JovTaskSelfID() == m_dwTaskId;
    TASKHANDLE task = m_hTask;
    m_hTask = nullptr;
    // The registry record holds the task handle. When the library's stop has already taken
    // the record, the stop closes the handle; otherwise it is closed here.
    const bool closeHandle = ctx.m_tTaskList.Remove(m_dwTaskId) != 0 || ctx.m_dwQuit.load() == 0;

    bool taskEnded = true;
    if (!ownTask) {
        // No forced end: new posts are refused, and once the posts in progress are in, the
        // mailbox's write end is closed; the task ends by itself once it has read what was
        // waiting and finds the mailbox closed. The table entry stays until the instances have
        // run InstanceExit, as on the task's own quit.
        JovAppGateClose(*this, 0);
        JovCloseMailbox(0, m_hMbWrite);
        m_hMbWrite = 0;
        taskEnded = task == nullptr || JovTaskWait(task, kQuitWaitMs) != 0;
    } else {
        // New posts are refused; those in progress finish (into the mailbox, drained here)
        // before the mailbox, the lock and the name go.
        JovAppGateClose(*this, m_hMbRead);
    }
    if (task != nullptr && closeHandle) {
        JovTaskHandleClose(task);
    }

    const uint16_t count = InstanceCount();
    for (uint32_t i = 0; i <= count; ++i) {
        CInstance* inst = InstanceAt(i == 0 ? static_cast<uint16_t>(CInstance::DAEMON)
                                            : static_cast<uint16_t>(i));
        if (inst == nullptr) {
            continue;
        }
        inst->InstanceExit();
        inst->m_byAliasLen = 0;
        // Stops the instance's running timers with their records, so that no expiry of an
        // ended application is left to be retried.
        inst->DelAllInstTimerInfo();
        JovSemDelete(inst->m_hTimerLock);
        inst->m_hTimerLock = nullptr;
    }

    if (IsAppId(m_wAppId)) {
        CApp* self = this;
        ctx.m_apApp[m_wAppId - 1].compare_exchange_strong(self, nullptr, std::memory_order_acq_rel);
    }
    JovFreeMem(m_pchName);
    m_pchName = nullptr;
    if (!taskEnded) {
        // The task is still inside a handler: its mailboxes and lock stay in place for it
        // rather than being closed under it.
        JovLog(1, "Jov: app%d task not ended, its mailboxes are left open.\n",
               static_cast<int>(m_wAppId));
        return;
    }
    JovCloseMailbox(0, m_hMbWrite);
    m_hMbWrite = 0;
    JovDrainMailbox(m_hMbRead);
    JovCloseMailbox(m_hMbRead, 0);
    m_hMbRead = 0;
    JovDrainMailbox(m_hBakMbRead);
    JovCloseMailbox(m_hBakMbRead, m_hBakMbWrite);
    m_hBakMbRead = 0;
    m_hBakMbWrite = 0;
    m_dwBakMsgNum = 0;
    SEMHANDLE lock = m_hAppLock;
    m_hAppLock = nullptr;
    JovSemDelete(lock);
}

void CApp::SetName(const char* name) {
    if (name == nullptr) {
        return;
    }
    const size_t len = std::strlen(name);
    auto* copy = static_cast<char*>(JovAllocMem(static_cast<uint32_t>(len + 1)));
    if (copy == nullptr) {
        return;
    }
    std::memcpy(copy, name, len + 1);
    JovFreeMem(m_pchName);
    m_pchName = copy;
}

BOOL CApp::SetPriority(uint8_t priority) {
    if (JovTaskSetPriority(m_hTask, priority)) {
        m_byPriority = priority;
        return 1;
    }
    JovPrintf(1, 0, "CApp::SetPriority() for app%d failed, byPrior=%d.\n",
              static_cast<int>(m_wAppId), static_cast<int>(priority));
    return 0;
}

uint32_t JovAppCountIn(CApp* app) {
    const uint32_t in = JovAppCounter(app->msgIncome).fetch_add(1, std::memory_order_relaxed) + 1;
    const uint32_t done = JovAppCounter(app->msgProcessed).load(std::memory_order_relaxed);
    const uint32_t waiting = in >= done ? in - done : 0;
    std::atomic_ref<uint32_t> appTop = JovAppCounter(app->msgWaitingTop);
    uint32_t top = appTop.load(std::memory_order_relaxed);
    while (waiting > top && !appTop.compare_exchange_weak(top, waiting)) {
    }
    if (waiting > top) {
        std::atomic<uint32_t>& libTop = JovCtx().m_dwMaxMsgWaiting;
        uint32_t seen = libTop.load();
        while (waiting > seen && !libTop.compare_exchange_weak(seen, waiting)) {
        }
    }
    return waiting;
}

void JovAppCountDropped(CApp* app) {
    JovAppCounter(app->msgDropped).fetch_add(1, std::memory_order_relaxed);
}

void CApp::MsgIncomeNumInc() {
    JovAppCountIn(this);
}

void CApp::MsgIncomeNumDec() {
    std::atomic_ref<uint32_t> in = JovAppCounter(msgIncome);
    uint32_t n = in.load(std::memory_order_relaxed);
    while (n > 0 && !in.compare_exchange_weak(n, n - 1, std::memory_order_relaxed)) {
    }
}

void CApp::MsgProcessedNumInc() {
    JovAppCounter(msgProcessed).fetch_add(1, std::memory_order_relaxed);
}

uint32_t CApp::GetMsgIncomeNum() {
    return JovAppCounter(msgIncome).load(std::memory_order_relaxed);
}

uint32_t CApp::GetMsgWaitingNum() {
    const uint32_t in = JovAppCounter(msgIncome).load(std::memory_order_relaxed);
    const uint32_t done = JovAppCounter(msgProcessed).load(std::memory_order_relaxed);
    return in >= done ? in - done : 0;
}

// The parked count is changed by the application's own task only.
BOOL CApp::BakMsgNumInc() {
    const uint32_t parked = m_dwBakMsgNum;
    if (parked >= maxWaiting) {
        return 0;
    }
    JovAppCounter(m_dwBakMsgNum).store(parked + 1, std::memory_order_relaxed);
    return 1;
}

BOOL CApp::BakMsgNumDec() {
    const uint32_t parked = m_dwBakMsgNum;
    if (parked == 0) {
        return 0;
    }
    JovAppCounter(m_dwBakMsgNum).store(parked - 1, std::memory_order_relaxed);
    return 1;
}

void CApp::TimerProcessedIncrease() {
    JovAppCounter(timerProcessed).fetch_add(1, std::memory_order_relaxed);
}

void CApp::LogLevelSet(uint8_t fileLevel, uint8_t scrnLevel) {
    std::atomic_ref<uint8_t>(fileLogLevel).store(fileLevel, std::memory_order_relaxed);
    std::atomic_ref<uint8_t>(scrnLogLevel).store(scrnLevel, std::memory_order_relaxed);
}

void CApp::TrcFlagSet(uint16_t fileFlags, uint16_t scrnFlags) {
    std::atomic_ref<uint16_t>(fileTraceFlag).store(fileFlags, std::memory_order_relaxed);
    std::atomic_ref<uint16_t>(scrnTraceFlag).store(scrnFlags, std::memory_order_relaxed);
}

void CApp::InstInfoAdd(uint16_t insId, uint32_t state, uint16_t eventRecv, uint16_t eventSend) {
    CJovSemGuard lock(m_hAppLock);
    m_atInstHistory[m_byInstHisNext] = {insId, state, eventRecv, eventSend};
    m_byInstHisNext = static_cast<uint8_t>((m_byInstHisNext + 1) % JOV_INST_HISTORY_NUM);
    if (m_byInstHisNext == m_byInstHisOldest) {
        m_byInstHisOldest = static_cast<uint8_t>((m_byInstHisOldest + 1) % JOV_INST_HISTORY_NUM);
    }
}

// The callback history is written by the application's task and read by the show commands of
// any task: both under the application lock.
void CApp::CallBackInfoAddStart(uint32_t startTick, uint16_t insId, uint16_t event, uint16_t type,
                                const char* func) {
    CJovSemGuard lock(m_hAppLock);
    TJovCallBackHistory& rec = m_atCallBackHistory[m_byCallBackNext];
    rec.dwIndex = ++m_dwCallBackSeq;
    rec.wInsId = insId;
    rec.wEvent = event;
    rec.wMsgType = type;
    rec.dwStartTick = startTick;
    rec.dwEndTick = 0;
    std::memset(rec.achFunc, 0, sizeof(rec.achFunc));
    if (func != nullptr) {
        std::strncpy(rec.achFunc, func, JOV_CALLBACK_NAME_LEN - 1);
    }
}

void CApp::CallBackInfoAddEnd(uint32_t endTick) {
    CJovSemGuard lock(m_hAppLock);
    m_atCallBackHistory[m_byCallBackNext].dwEndTick = endTick;
    m_byCallBackNext = static_cast<uint8_t>((m_byCallBackNext + 1) % JOV_CALLBACK_HISTORY_NUM);
}

void CApp::InstInfoShow() {
    // Copied under the lock, printed without it.
    TJovInstHistory recs[JOV_INST_HISTORY_NUM];
    size_t n = 0;
    {
        CJovSemGuard lock(m_hAppLock);
        for (uint8_t i = m_byInstHisOldest; i != m_byInstHisNext;
             i = static_cast<uint8_t>((i + 1) % JOV_INST_HISTORY_NUM)) {
            recs[n++] = m_atInstHistory[i];
        }
    }
    if (n == 0) {
        return;
    }
    JovPrintf(1, 0, "\nprint inst history of this app:\n");
    JovPrintf(1, 0, "-------------------------------------------\n");
    for (size_t i = 0; i < n; ++i) {
        const TJovInstHistory& rec = recs[i];
        JovPrintf(1, 0, "ins = %d , state = %d , event recv = %d event send = %d\n",
                  static_cast<int>(rec.wInsId), static_cast<int>(rec.dwState),
                  static_cast<int>(rec.wEventRecv), static_cast<int>(rec.wEventSend));
    }
}

void CApp::CallBackInfoShow() {
    if (GetCallBackInfoRecordFlag() == 0) {
        return;
    }
    TJovCallBackHistory recs[JOV_CALLBACK_HISTORY_NUM];
    {
        CJovSemGuard lock(m_hAppLock);
        std::memcpy(recs, m_atCallBackHistory, sizeof(recs));
    }
    JovPrintf(1, 0, "\nprint callback history of this app:\n");
    JovPrintf(1, 0, "------------------------------------------\n");
    for (const TJovCallBackHistory& rec : recs) {
        JovPrintf(1, 0, "index=%d,instid=%d, start=%d,end=%d,event=%d,msgtype=%d,function=%s\n",
                  static_cast<int>(rec.dwIndex), static_cast<int>(rec.wInsId),
                  static_cast<int>(rec.dwStartTick), static_cast<int>(rec.dwEndTick),
                  static_cast<int>(rec.wEvent), static_cast<int>(rec.wMsgType), rec.achFunc);
    }
}

extern "C" {

BOOL JovSetAppPriority(uint16_t appId, uint8_t priority) {
    CApp* app = JovCtx().FindApp(appId);
    if (app == nullptr) {
        JovPrintf(1, 0, "Jov: JovSetAppPriority() but app%d NOT exist.\n", static_cast<int>(appId));
        return 0;
    }
    return app->SetPriority(priority);
}

BOOL JovGetAppPriority(uint16_t appId, uint8_t* priority) {
    CApp* app = JovCtx().FindApp(appId);
    if (app == nullptr) {
        JovPrintf(1, 0, "Jov: JovSetAppPriority() but app%d NOT exist.\n", static_cast<int>(appId));
        return 0;
    }
    if (priority != nullptr) {
        *priority = app->GetPriority();
    }
    return 1;
}

}  // extern "C"
