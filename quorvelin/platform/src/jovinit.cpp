// Start and stop of the platform library, in their fixed order. A start that fails part-way
// undoes what it had started, so a later start begins from nothing.
#include "jov/jovinit.h"

#include <cstdio>
#include <cstring>

#include "jov/jovapp.h"
#include "jov/jovlog.h"
#include "jov/jovmsg.h"
#include "jov/jovnode.h"
#include "jov/jovos.h"
#include "jov/jovtelnet.h"
#include "jov/jovtimer.h"
#include "src/jovcontext.h"
#include "src/jovevent.h"
#include "src/jovnodepool.h"
#include "src/jovtelnet.h"
#include "src/jovtimer.h"
#include "src/jovstdout.h"

namespace {
constexpr uint32_t kMaxNodes = 10240;
constexpr uint32_t kTaskQuitWaitMs = 2000;
constexpr uint32_t kQuitPostTimeoutMs = 2000;

class CLibLock {
public:
    CLibLock() : m_hLock(JovCtx().m_hLibLock) { JovSemTake(m_hLock); }
    ~CLibLock() { JovSemGive(m_hLock); }
    CLibLock(const CLibLock&) = delete;
    CLibLock& operator=(const CLibLock&) = delete;

private:
    SEMHANDLE m_hLock;
};

// How far a start got; the stop undoes the stages in reverse.
enum class EStage {
    Nothing,
    Pools,
    LogSys,
    Dispatch,
    Sockets,
    WakePair,
    Timers,
    Telnet,
    PostDaemon,
    NodeMan
};

// Waits for every task left in the registry, at most 2000 ms each, then joins every task the
// library started, also those that left the registry by themselves (an application that quit
// itself is still finishing its QuitApp). Threads are never ended by force: a task that does
// not end in time is logged, and the stop goes on only once it has ended, because the pools,
// mailboxes and timers it may still use are freed next.
void WaitForLibraryTasks() {
    CJovContext& ctx = JovCtx();
    ctx.m_tTaskList.Remove(JovTaskSelfID());
    TJovTaskRec rec{};
    while (ctx.m_tTaskList.PopFirst(&rec)) {
        if (!JovTaskWait(rec.hTask, kTaskQuitWaitMs)) {
            JovLog(1, "Jov: Wait task %s exit failed, terminate it.\n", rec.achName);
        }
        JovTaskHandleClose(rec.hTask);
    }
    ctx.m_tTaskList.JoinStarted();
}

void Undo(EStage reached) {
    CJovContext& ctx = JovCtx();
    ctx.m_dwQuit.store(1);
    if (reached >= EStage::WakePair) {
        NodeLayerQuitBegin();
    }
    if (reached >= EStage::Dispatch) {
        DispatchSysExit();
    }
    if (reached >= EStage::LogSys) {
        ctx.m_tLogSys.Exit();
    }
    if (reached >= EStage::Telnet) {
        JovTelnetStop();
    }
    WaitForLibraryTasks();
    if (reached >= EStage::Dispatch) {
        NodeLayerQuitEnd();
    }
    if (reached >= EStage::Timers) {
        TimerSysExit();
    }
    if (reached >= EStage::Sockets) {
        SockCleanup();
    }
    if (reached >= EStage::Pools) {
        JovSemDelete(ctx.m_hClockLock);
        ctx.m_hClockLock = nullptr;
        JovSemDelete(ctx.m_hCpuLock);
        ctx.m_hCpuLock = nullptr;
        ctx.FreeDescTables();
        ctx.FreePools();
    }
}

}  // namespace

extern "C" {

BOOL JovInit(BOOL startShellWindow, uint16_t telnetPort, const char* moduleName, uint32_t maxNodes,
             uint32_t maxDispatchMsgs) {
    CJovContext& ctx = JovCtx();
    CLibLock libLock;
    if (ctx.m_dwInitd.load()) {
        JovLog(1, "Jov: Jov had been initiated before.\n");
        return 0;
    }
    if (maxNodes < 1 || maxNodes > kMaxNodes || maxDispatchMsgs < 1 ||
        maxDispatchMsgs > kMaxNodes || !JovNodePool().Init(maxNodes, maxDispatchMsgs)) {
        JovLog(1, "node mem alloc fail, node num[%d]\n", static_cast<int>(maxNodes));
        jov::StdoutPrintf("node mem alloc fail, node num[%d]\n", static_cast<int>(maxNodes));
        return 0;
    }
    const size_t nameLen = moduleName == nullptr ? 0 : std::strlen(moduleName);
    if (nameLen > JOV_MODULE_NAME_LEN) {
        JovLog(1, "Jov: jov module name too long . The Max length is %d\n", JOV_MODULE_NAME_LEN);
        return 0;
    }
    std::memset(ctx.m_achModuleName, 0, sizeof(ctx.m_achModuleName));
    if (nameLen > 0) {
        std::memcpy(ctx.m_achModuleName, moduleName, nameLen);
    }

    ctx.m_dwQuit.store(0);
    ctx.CreatePools();
    JovSemBCreate(&ctx.m_hCpuLock);
    JovSemBCreate(&ctx.m_hClockLock);

    if (!LogSysInit()) {
        JovLog(1, "Jov: log system init failed.\n");
        Undo(EStage::Pools);
        return 0;
    }
    if (!DispatchSysInit()) {
        JovLog(1, "Jov: log system init failed.\n");
        Undo(EStage::LogSys);
        return 0;
    }
    if (!SockInit()) {
        JovLog(1, "Jov: socket init failed\n");
        Undo(EStage::Dispatch);
        return 0;
    }
    if (!NodeWakePairOpen()) {
        JovLog(1, "Jov: create internal listen sock fail\n");
        JovLog(1, "Jov: initial fail\n");
        Undo(EStage::Sockets);
        return 0;
    }
    if (!TimerSysInit()) {
        JovLog(1, "Jov: create Timer task fail\n");
        Undo(EStage::WakePair);
        return 0;
    }
    if (!JovTelnetStart(telnetPort)) {
        JovLog(1, "Jov: create task JovTeleDeamon fail\n");
        JovLog(1, "Jov: initial fail\n");
        Undo(EStage::Timers);
        return 0;
    }
    if (startShellWindow) {
        JovTaskDelay(1000);
        JovShellStart();
    }
    if (!PostDaemonStart()) {
        JovLog(1, "Jov: create  PostDaemon task fail\n");
        JovLog(1, "Jov: initial fail\n");
        Undo(EStage::Telnet);
        return 0;
    }
    if (startShellWindow) {
        JovTaskDelay(1000);
    }
    if (!NodeManStart()) {
        JovLog(1, "Jov: node pool initialize fail\n");
        JovLog(1, "Jov: initial fail\n");
        if (ctx.FindApp(JOV_NODEMAN_APP_ID) != nullptr) {
            JovPost(JOV_NODEMAN_IID, JOV_QUIT, nullptr, 0, 0, CInstance::BY_ALIAS, 0,
                    kQuitPostTimeoutMs);
        }
        Undo(EStage::NodeMan);
        return 0;
    }

    JovRegistLibEvents();
    JovLog(1, "Jov: initial success!\n");
    ctx.m_dwInitd.store(1);
    return 1;
}

void JovQuit(void) {
    CJovContext& ctx = JovCtx();
    CLibLock libLock;
    if (!ctx.m_dwInitd.load()) {
        return;
    }
    jov::StdoutPrintf("Jov:  User quit Jov, please wait...\n");
    ctx.m_dwQuit.store(1);
    // The post daemon wakes on the closed wake-up pair and ends.
    NodeLayerQuitBegin();

    // Not droppable: a JOV_QUIT lost to a full mailbox would leave the application running,
    // and the stop waits for every task it started.
    for (uint32_t appId = 1; appId <= JOV_MAX_APP_NUM; ++appId) {
        if (ctx.FindApp(appId) != nullptr) {
            JovPostMsg(MAKEIID(appId, 0), JOV_QUIT, nullptr, 0, 0, MAKEIID(0, CInstance::BY_ALIAS),
                       0, 0, JOV_MSG_POST, kQuitPostTimeoutMs);
        }
    }

    Undo(EStage::NodeMan);

    jov::StdoutPrintf("Jov: Jov quit success!\n");
    ctx.m_dwInitd.store(0);
}

BOOL IsJovInitd(void) {
    return JovCtx().m_dwInitd.load() != 0 ? 1 : 0;
}

}  // extern "C"
