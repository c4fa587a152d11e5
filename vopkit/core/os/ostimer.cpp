// Timer service: one-shot millisecond timers from a fixed pool of nodes, fired by one thread.
//
// The timer thread holds the list lock at all times except while it waits on the wake
// semaphore, so callbacks run with the lock held. Operations called on the timer thread (from a
// callback) therefore do not take the lock; every other caller takes it for each operation.
#include "core/os/ostimer.h"

#include <atomic>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>
#include <stdexcept>
#include <vector>

#include "core/os/ostask.h"

namespace {

constexpr uint32_t kThreadStack = 131072;
constexpr uint8_t kThreadPriority = 50;  // highest
constexpr uint32_t kWakeMax = 50000;
constexpr uint32_t kIdleWaitMs = 5000;
constexpr uint64_t kLongestWaitMs = 0xFFFFFFFFu;
constexpr const char* kThreadName = "Timer--Thread";

struct TimerService {
    std::atomic<bool> started{false};
    std::atomic<bool> endFlag{false};
    uint32_t nodeCount = 0;
    std::vector<TTimerNode> pool;

    // The three lists, guarded by the list lock.
    TTimerNode* freeHead = nullptr;
    TTimerNode* freeTail = nullptr;
    TTimerNode* takenHead = nullptr;
    TTimerNode* runningHead = nullptr;

    OS_SEM listLock = nullptr;
    OS_SEM wake = nullptr;
    OS_TASK thread = nullptr;
    std::atomic<uint32_t> threadId{0};
    std::atomic<uint32_t> cycles{0};

    // Service clock, guarded by the list lock.
    bool clockRead = false;
    uint32_t lastTick = 0;
    uint64_t clockMs = 0;

    // Diagnostic values shown by ostimerstate.
    std::atomic<uint32_t> procState{0};
    std::atomic<uint32_t> apiState{0};
    std::atomic<uintptr_t> func{0};

    std::atomic<uint32_t> startPauseMs{kTimerStartPauseMs};
    std::atomic<uint32_t> endPauseMs{kTimerEndPauseMs};
};

TimerService& Svc() {
    static TimerService svc;
    return svc;
}

// Serialises starts and ends against each other.
std::mutex& StartEndMutex() {
    static std::mutex m;
    return m;
}

bool OnTimerThread() {
    return OsApi_TaskSelfID() == Svc().threadId.load(std::memory_order_acquire);
}

// Holds the list lock for one operation, unless the caller is the timer thread, which already
// holds it.
class ListLock {
public:
    ListLock() : m_take(!OnTimerThread()) {
        if (m_take) {
            OsApi_SemTake(Svc().listLock);
        }
    }
    ~ListLock() {
        if (m_take) {
            OsApi_SemGive(Svc().listLock);
        }
    }
    ListLock(const ListLock&) = delete;
    ListLock& operator=(const ListLock&) = delete;

private:
    const bool m_take;
};

// Milliseconds since the first reading; tick differences are taken modulo 2^32 so that a wrap
// of the tick counts correctly, and are added in full however long the interval.
uint64_t ClockNow() {
    TimerService& s = Svc();
    const uint32_t tick = OsApi_TickGet();
    if (!s.clockRead) {
        s.clockRead = true;
        s.lastTick = tick;
        s.clockMs = 0;
        return 0;
    }
    s.clockMs += static_cast<uint32_t>(tick - s.lastTick);
    s.lastTick = tick;
    return s.clockMs;
}

// 0 for a node of the pool; 25002 / 25001 / 25003 otherwise, checked in that order.
uint16_t CheckNode(const TTimerNode* node) {
    TimerService& s = Svc();
    if (node == nullptr) {
        return OSAPI_ERR_NULL;
    }
    if (!s.started.load(std::memory_order_acquire)) {
        return OSAPI_ERR_NOT_INIT;
    }
    const auto addr = reinterpret_cast<uintptr_t>(node);
    const auto first = reinterpret_cast<uintptr_t>(s.pool.data());
    const uintptr_t bytes = s.pool.size() * sizeof(TTimerNode);
    if (addr < first || addr - first >= bytes || (addr - first) % sizeof(TTimerNode) != 0) {
        return OSAPI_ERR_BAD_TIMER;
    }
    if (node->check != kTimerCheck) {
        return OSAPI_ERR_BAD_TIMER;
    }
    return OSAPI_OK;
}

// Unlinks node from a singly linked list; false when it is not there.
bool Unlink(TTimerNode*& head, TTimerNode* node) {
    for (TTimerNode** link = &head; *link != nullptr; link = &(*link)->next) {
        if (*link == node) {
            *link = node->next;
            node->next = nullptr;
            return true;
        }
    }
    return false;
}

void PushTaken(TTimerNode* node) {
    TimerService& s = Svc();
    node->state = kTimerTaken;
    node->next = s.takenHead;
    s.takenHead = node;
}

void AppendFree(TTimerNode* node) {
    TimerService& s = Svc();
    node->state = kTimerFree;
    node->next = nullptr;
    if (s.freeTail != nullptr) {
        s.freeTail->next = node;
    } else {
        s.freeHead = node;
    }
    s.freeTail = node;
}

// Inserts after every node whose expiry is not later, so equal expiries keep their set order.
void InsertRunning(TTimerNode* node) {
    TTimerNode** link = &Svc().runningHead;
    while (*link != nullptr && (*link)->expiry <= node->expiry) {
        link = &(*link)->next;
    }
    node->next = *link;
    *link = node;
    node->state = kTimerRunning;
}

// A running node goes back to the head of the taken list; a taken node stays as it is.
uint16_t StopLocked(TTimerNode* node) {
    TimerService& s = Svc();
    if (node->state == kTimerFree) {
        return OSAPI_ERR_TIMER_STATE;
    }
    if (node->state == kTimerRunning) {
        if (!Unlink(s.runningHead, node)) {
            std::printf("Timer not in running list. state error.\n");
            std::fflush(stdout);
        }
        s.apiState = 5;
        PushTaken(node);
        s.apiState = 6;
    }
    return OSAPI_OK;
}

uint16_t SetLocked(TTimerNode* node, uint32_t ms, OS_TIMER_FUNC func, void* user) {
    TimerService& s = Svc();
    s.apiState = 1;
    if (node->state == kTimerFree) {
        return OSAPI_ERR_TIMER_STATE;
    }
    if (node->state == kTimerRunning) {
        s.apiState = 2;
        StopLocked(node);
    }
    if (!Unlink(s.takenHead, node)) {
        std::printf("Timer not in used list. state error.\n");
        std::fflush(stdout);
    }
    s.apiState = 9;
    node->interval = ms;
    node->callback = func;
    node->user = user;
    s.apiState = 10;
    node->expiry = ClockNow() + ms;
    s.apiState = 12;
    InsertRunning(node);
    s.apiState = 13;
    OsApi_SemGive(s.wake);
    return OSAPI_OK;
}

// One cycle of the timer thread, entered and left with the list lock held.
void RunCycle() {
    TimerService& s = Svc();
    s.procState = 4;
    const uint64_t now = ClockNow();
    s.procState = 5;
    // A callback may set or stop timers, so the head is looked at again after each one.
    while (s.runningHead != nullptr && s.runningHead->expiry <= now) {
        TTimerNode* node = s.runningHead;
        s.runningHead = node->next;
        PushTaken(node);
        if (node->callback != nullptr) {
            s.procState = 71;
            s.func = reinterpret_cast<uintptr_t>(node->callback);
            node->callback(node, node->user);
            s.func = 0;
            s.procState = 5;
        }
    }
    s.procState = 9;
    uint64_t waitMs = kIdleWaitMs;
    if (s.runningHead != nullptr) {
        const uint64_t untilHead = s.runningHead->expiry - now;
        if (untilHead < kLongestWaitMs) {
            waitMs = untilHead;
        }
    }
    if (waitMs < 1) {
        waitMs = 1;
    }
    s.procState = 11;
    OsApi_SemGive(s.listLock);
    s.procState = 12;
    OsApi_SemTakeByTime(s.wake, static_cast<uint32_t>(waitMs));
    s.procState = 13;
    OsApi_SemTake(s.listLock);
    s.procState = 14;
}

void* TimerThread(void*) {
    TimerService& s = Svc();
    s.procState = 1;
    const uint32_t self = OsApi_TaskSelfID();
    s.threadId.store(self, std::memory_order_release);
    s.procState = 2;
    TThreadInfo info{};
    std::strncpy(info.name, kThreadName, sizeof(info.name) - 1);
    info.threadId = self;
    OsApi_AddThreadInfo(&info);
    s.procState = 3;
    OsApi_SemTake(s.listLock);
    while (!s.endFlag.load(std::memory_order_acquire)) {
        s.cycles.fetch_add(1, std::memory_order_relaxed);
        RunCycle();
    }
    // Callers still waiting for the lock must not wait for ever.
    OsApi_SemGive(s.listLock);
    return nullptr;
}

// Frees what a start made; the timer thread has ended or was never started.
void ReleaseService() {
    TimerService& s = Svc();
    std::vector<TTimerNode>().swap(s.pool);
    s.freeHead = s.freeTail = s.takenHead = s.runningHead = nullptr;
    if (s.wake != nullptr) {
        OsApi_SemDelete(s.wake);
        s.wake = nullptr;
    }
    if (s.listLock != nullptr) {
        OsApi_SemDelete(s.listLock);
        s.listLock = nullptr;
    }
    s.threadId.store(0, std::memory_order_release);
    s.started.store(false, std::memory_order_release);
    s.nodeCount = 0;
}

}  // namespace

void OsTimerSetPauses(uint32_t startPauseMs, uint32_t endPauseMs) {
    Svc().startPauseMs = startPauseMs;
    Svc().endPauseMs = endPauseMs;
}

extern "C" {

uint16_t OsApi_TimerInit(uint32_t nodeCount) {
    std::lock_guard<std::mutex> guard(StartEndMutex());
    TimerService& s = Svc();
    if (s.started.load(std::memory_order_acquire)) {
        return OSAPI_OK;
    }
    s.endFlag = false;
    s.cycles = 0;
    s.clockRead = false;
    s.clockMs = 0;
    try {
        s.pool.assign(nodeCount, TTimerNode{});
    } catch (const std::bad_alloc&) {
        ReleaseService();
        return OSAPI_ERR_TIMER_INIT;
    } catch (const std::length_error&) {
        ReleaseService();
        return OSAPI_ERR_TIMER_INIT;
    }
    s.nodeCount = nodeCount;
    for (TTimerNode& node : s.pool) {
        node.check = kTimerCheck;
    }
    if (!OsApi_SemBCreate(&s.listLock) || !OsApi_SemCCreate(&s.wake, 0, kWakeMax)) {
        ReleaseService();
        return OSAPI_ERR_TIMER_INIT;
    }
    for (TTimerNode& node : s.pool) {
        AppendFree(&node);
    }
    // The thread records its own id before anything else, so that callbacks are recognised.
    s.thread = OsApi_TaskCreate(&TimerThread, kThreadName, kThreadPriority, kThreadStack, nullptr,
                                0, nullptr);
    if (s.thread == nullptr) {
        ReleaseService();
        return OSAPI_ERR_TIMER_INIT;
    }
    // The service is marked started only when everything is made, so that no caller reaches
    // the lists before their lock exists.
    s.started.store(true, std::memory_order_release);
    OsApi_TaskDelay(s.startPauseMs);
    return OSAPI_OK;
}

uint16_t OsApi_TimerEnd(void) {
    OsApi_TelePrint("call jov small timer end func\n");
    // The timer thread cannot wait for its own end; a callback that ends the service is ignored.
    if (OnTimerThread()) {
        return OSAPI_OK;
    }
    std::lock_guard<std::mutex> guard(StartEndMutex());
    TimerService& s = Svc();
    s.endFlag.store(true, std::memory_order_release);
    if (!s.started.load(std::memory_order_acquire)) {
        return OSAPI_OK;
    }
    OsApi_SemGive(s.wake);
    OsApi_TaskWaitEnd(s.thread);
    OsApi_TaskHandleClose(s.thread);
    s.thread = nullptr;
    // Removed once the thread has ended: a thread that had not yet begun when the end came
    // would otherwise enter its name after the removal.
    OsApi_DelThreadInfo(s.threadId.load(std::memory_order_acquire));
    OsApi_TaskDelay(s.endPauseMs);
    ReleaseService();
    return OSAPI_OK;
}

uint16_t OsApi_TimerNew(TTimerNode** node) {
    TimerService& s = Svc();
    if (node == nullptr) {
        return OSAPI_ERR_NULL;
    }
    if (!s.started.load(std::memory_order_acquire)) {
        return OSAPI_ERR_NOT_INIT;
    }
    ListLock lock;
    TTimerNode* taken = s.freeHead;
    if (taken == nullptr) {
        return OSAPI_ERR_NO_TIMER;
    }
    s.freeHead = taken->next;
    if (s.freeHead == nullptr) {
        s.freeTail = nullptr;
    }
    taken->user = nullptr;
    taken->interval = 0;
    taken->callback = nullptr;
    taken->expiry = 0;
    PushTaken(taken);
    *node = taken;
    return OSAPI_OK;
}

uint16_t OsApi_TimerSet(TTimerNode* node, uint32_t ms, OS_TIMER_FUNC func, void* user) {
    const uint16_t rc = CheckNode(node);
    if (rc != OSAPI_OK) {
        return rc;
    }
    TimerService& s = Svc();
    s.apiState = 14;
    uint16_t result;
    {
        ListLock lock;
        s.apiState = 15;
        result = SetLocked(node, ms, func, user);
        s.apiState = 16;
    }
    s.apiState = 17;
    return result;
}

uint16_t OsApi_TimerStop(TTimerNode* node) {
    const uint16_t rc = CheckNode(node);
    if (rc != OSAPI_OK) {
        return rc;
    }
    ListLock lock;
    return StopLocked(node);
}

uint16_t OsApi_TimerDelete(TTimerNode* node) {
    const uint16_t rc = CheckNode(node);
    if (rc != OSAPI_OK) {
        return rc;
    }
    TimerService& s = Svc();
    ListLock lock;
    if (node->state == kTimerFree) {
        return OSAPI_ERR_TIMER_IDLE;
    }
    StopLocked(node);
    if (!Unlink(s.takenHead, node)) {
        return OSAPI_ERR_NOT_IN_LIST;
    }
    AppendFree(node);
    return OSAPI_OK;
}

uint16_t OsApi_TimerInfo(TTimerNode* node, uint32_t* interval, OS_TIMER_FUNC* func, void** user) {
    const uint16_t rc = CheckNode(node);
    if (rc != OSAPI_OK) {
        return rc;
    }
    ListLock lock;
    if (interval != nullptr) {
        *interval = node->interval;
    }
    if (func != nullptr) {
        *func = node->callback;
    }
    if (user != nullptr) {
        *user = node->user;
    }
    return OSAPI_OK;
}

uint32_t OsApi_TimerRunCount(void) {
    TimerService& s = Svc();
    if (s.started.load(std::memory_order_acquire)) {
        OsApi_SemGive(s.wake);
    }
    return s.cycles.load(std::memory_order_relaxed);
}

void OsApi_PrintTimerStatus(void) {
    TimerService& s = Svc();
    if (!s.started.load(std::memory_order_acquire)) {
        return;
    }
    ListLock lock;
    OsApi_Printf(1, 0, "\nThe Timers list is listed as below:\n");
    OsApi_Printf(1, 0, "\nTimer Handle         Timer Interval\n");
    int count = 0;
    for (const TTimerNode* node = s.runningHead; node != nullptr; node = node->next) {
        // The whole address, so that a 64-bit node pointer is shown as it is.
        OsApi_Printf(1, 0, "0x%6" PRIxPTR "            %d\n", reinterpret_cast<uintptr_t>(node),
                     static_cast<int>(node->interval));
        ++count;
        if (node->next == s.runningHead) {
            break;
        }
    }
    OsApi_Printf(1, 0, "\nThe total timers in running is %d\n", count);
}

void ostimerstate(void) {
    TimerService& s = Svc();
    OsApi_Printf(1, 0, "timer proc state:%d\n", static_cast<int>(s.procState.load()));
    OsApi_Printf(1, 0, "tiemr api state:%d\n", static_cast<int>(s.apiState.load()));
    // The callback's address, cut to the 32 bits that "%d" shows.
    OsApi_Printf(1, 0, "timer func:%d\n", static_cast<int>(static_cast<uint32_t>(s.func.load())));
}

}  // extern "C"
