// Start and stop of the platform library: the parts that exist so far, in their fixed order.
#include "jov/jovinit.h"

#include <cstdio>
#include <cstring>

#include "jov/jovlog.h"
#include "jov/jovos.h"
#include "jovcontext.h"

namespace {
constexpr uint32_t kMaxNodes = 10240;
constexpr uint32_t kTaskQuitWaitMs = 2000;

class CLibLock {
public:
    CLibLock() : m_hLock(JovCtx().m_hLibLock) { JovSemTake(m_hLock); }
    ~CLibLock() { JovSemGive(m_hLock); }
    CLibLock(const CLibLock&) = delete;
    CLibLock& operator=(const CLibLock&) = delete;

private:
    SEMHANDLE m_hLock;
};
}  // namespace

extern "C" {

BOOL JovInit(BOOL startShellWindow, uint16_t telnetPort, const char* moduleName, uint32_t maxNodes,
             uint32_t maxDispatchMsgs) {
    (void)startShellWindow;
    (void)telnetPort;
    CJovContext& ctx = JovCtx();
    CLibLock libLock;
    if (ctx.m_dwInitd.load()) {
        JovLog(1, "Jov: Jov had been initiated before.\n");
        return 0;
    }
    if (maxNodes < 1 || maxNodes > kMaxNodes || maxDispatchMsgs < 1 ||
        maxDispatchMsgs > kMaxNodes) {
        JovLog(1, "node mem alloc fail, node num[%d]\n", static_cast<int>(maxNodes));
        std::printf("node mem alloc fail, node num[%d]\n", static_cast<int>(maxNodes));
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
        return 0;
    }
    if (!SockInit()) {
        JovLog(1, "Jov: socket init failed\n");
        return 0;
    }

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
    std::printf("Jov:  User quit Jov, please wait...\n");
    std::fflush(stdout);
    ctx.m_dwQuit.store(1);

    ctx.m_tLogSys.Exit();

    ctx.m_tTaskList.Remove(JovTaskSelfID());
    TJovTaskRec rec{};
    while (ctx.m_tTaskList.PopFirst(&rec)) {
        if (!JovTaskWait(rec.hTask, kTaskQuitWaitMs)) {
            // Threads are never ended by force: the task is left to end on its own.
            JovLog(1, "Jov: Wait task %s exit failed, terminate it.\n", rec.achName);
        }
        JovTaskHandleClose(rec.hTask);
    }

    SockCleanup();
    JovSemDelete(ctx.m_hClockLock);
    ctx.m_hClockLock = nullptr;
    JovSemDelete(ctx.m_hCpuLock);
    ctx.m_hCpuLock = nullptr;

    ctx.FreeDescTables();
    ctx.FreePools();

    std::printf("Jov: Jov quit success!\n");
    std::fflush(stdout);
    ctx.m_dwInitd.store(0);
}

BOOL IsJovInitd(void) {
    return JovCtx().m_dwInitd.load() != 0 ? 1 : 0;
}

}  // extern "C"
