// Tasks: threads with the library's 0..255 priority scale (lower is more urgent).
// Priorities become per-thread niceness, best-effort: a refused priority is logged and the task
// runs anyway. Nothing ends or suspends another thread by force; tasks end by themselves.
#include <dirent.h>
#include <sched.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <new>

#include "compat/thread.h"
#include "jov/jovlog.h"
#include "jov/jovos.h"
#include "jovtaskobj.h"

namespace {

// The six Windows thread priority levels and the niceness each one gets here.
enum class PriLevel { TimeCritical, Highest, AboveNormal, Normal, BelowNormal, Lowest };

constexpr int kNice[] = {-15, -10, -5, 0, 5, 10};

PriLevel LevelOf(uint8_t pri) {
    if (pri < 50)
        return PriLevel::TimeCritical;
    if (pri < 100)
        return PriLevel::Highest;
    if (pri < 120)
        return PriLevel::AboveNormal;
    if (pri < 150)
        return PriLevel::Normal;
    if (pri < 200)
        return PriLevel::BelowNormal;
    return PriLevel::Lowest;
}

int NiceOf(uint8_t pri) {
    return kNice[static_cast<int>(LevelOf(pri))];
}

uint8_t PriorityOfNice(int nice) {
    switch (nice) {
        case -15:
            return 0;
        case -10:
            return 50;
        case -5:
            return 100;
        case 5:
            return 150;
        case 10:
            return 200;
        default:
            return 120;
    }
}

struct CurrentTaskSlot {
    JovTaskObj* task = nullptr;
    bool adopted = false;  // created for a thread the library did not start
    ~CurrentTaskSlot() {
        if (adopted && task != nullptr) {
            {
                std::lock_guard<std::mutex> lock(task->lock);
                task->done = true;
            }
            task->cv.notify_all();
            JovTaskRelease(task);
        }
    }
};
thread_local CurrentTaskSlot t_current;

// Marks the task ended when its thread leaves the trampoline, also through JovTaskExit.
struct TaskEndGuard {
    JovTaskObj* task;
    ~TaskEndGuard() {
        {
            std::lock_guard<std::mutex> lock(task->lock);
            task->done = true;
        }
        task->cv.notify_all();
        t_current.task = nullptr;
        JovTaskRelease(task);
    }
};

void* TaskTrampoline(void* arg) {
    JovTaskObj* task = static_cast<JovTaskObj*>(arg);
    TaskEndGuard guard{task};
    t_current.task = task;
    compat::SetCurrentThreadName(task->name);
    const TASKID tid = compat::CurrentThreadId();
    bool refused = false;
    int err = 0;
    if (!compat::SetThreadNice(tid, task->wantedNice)) {
        refused = true;
        err = errno;
    }
    {
        std::lock_guard<std::mutex> lock(task->lock);
        task->tid = tid;
        task->niceRefused = refused;
        task->niceErrno = err;
        task->started = true;
    }
    task->cv.notify_all();
    task->entry(task->param);
    return nullptr;
}

bool SetAffinityOf(pid_t tid, const cpu_set_t& set) {
    return sched_setaffinity(tid, sizeof(set), &set) == 0;
}

// Every thread of the process: Linux keeps affinity per thread.
bool SetProcessAffinity(const cpu_set_t& set) {
    DIR* dir = opendir("/proc/self/task");
    if (dir == nullptr) {
        return false;
    }
    bool ok = true;
    while (dirent* e = readdir(dir)) {
        if (e->d_name[0] == '.') {
            continue;
        }
        if (!SetAffinityOf(static_cast<pid_t>(std::atoi(e->d_name)), set)) {
            ok = false;
        }
    }
    closedir(dir);
    return ok;
}

}  // namespace

JovTaskObj* JovCurrentTask() {
    if (t_current.task == nullptr) {
        JovTaskObj* task = new (std::nothrow) JovTaskObj;
        if (task == nullptr) {
            return nullptr;
        }
        task->tid = compat::CurrentThreadId();
        task->started = true;
        t_current.task = task;
        t_current.adopted = true;
    }
    return t_current.task;
}

void JovTaskAddRef(JovTaskObj* task) {
    task->refs.fetch_add(1, std::memory_order_relaxed);
}

void JovTaskRelease(JovTaskObj* task) {
    if (task->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        delete task;
    }
}

extern "C" {

TASKHANDLE JovTaskCreate(JOVTASKENTRY entry, const char* name, uint8_t priority, uint32_t stackSize,
                         void* param, uint16_t flags, TASKID* taskId) {
    (void)flags;
    if (entry == nullptr) {
        return nullptr;
    }
    JovTaskObj* task = new (std::nothrow) JovTaskObj;
    if (task == nullptr) {
        return nullptr;
    }
    task->refs.store(2);  // the caller's handle and the thread itself
    task->entry = entry;
    task->param = param;
    task->wantedNice = NiceOf(priority);
    if (name != nullptr) {
        std::strncpy(task->name, name, sizeof(task->name) - 1);
    }
    if (!compat::StartDetachedThread(TaskTrampoline, task, stackSize)) {
        delete task;
        return nullptr;
    }
    bool refused = false;
    int err = 0;
    TASKID tid = 0;
    {
        std::unique_lock<std::mutex> lock(task->lock);
        task->cv.wait(lock, [task] { return task->started; });
        refused = task->niceRefused;
        err = task->niceErrno;
        tid = task->tid;
    }
    if (refused) {
        JovLog(1, "Jov: task %s runs without its priority %u (errno %d)\n", task->name,
               static_cast<unsigned>(priority), err);
    }
    if (taskId != nullptr) {
        *taskId = tid;
    }
    return task;
}

BOOL JovTaskSetPriority(TASKHANDLE task, uint8_t priority) {
    if (task == nullptr) {
        return 0;
    }
    return compat::SetThreadNice(task->tid, NiceOf(priority)) ? 1 : 0;
}

BOOL JovTaskGetPriority(TASKHANDLE task, uint8_t* priority) {
    if (task == nullptr || priority == nullptr) {
        return 0;
    }
    int nice = 0;
    if (!compat::GetThreadNice(task->tid, &nice)) {
        return 0;
    }
    *priority = PriorityOfNice(nice);
    return 1;
}

BOOL JovTaskSetAffinity(TASKHANDLE task, uint32_t cpuId, uint8_t taskType) {
    const long cpus = sysconf(_SC_NPROCESSORS_CONF);
    const uint32_t bit = cpuId % 32;
    // Ids above 32 are refused, and so are CPUs this machine does not have.
    if (cpuId > 32 || static_cast<long>(bit) >= cpus) {
        JovPrintf(1, 0, "jov:JovTaskSetAffinity set dwCpuId is too big! dwCpuId=%d\n",
                  static_cast<int>(cpuId));
        return 0;
    }
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(bit, &set);
    if (taskType == 0) {
        if (!SetProcessAffinity(set)) {
            JovPrintf(1, 0,
                      "jov:JovTaskSetAffinity set ProcessAffinityMask Failed! "
                      "WSAGetLastError=%d\n",
                      errno);
            return 0;
        }
        return 1;
    }
    if (taskType == 1) {
        if (task == nullptr || !SetAffinityOf(static_cast<pid_t>(task->tid), set)) {
            JovPrintf(1, 0,
                      "jov:JovTaskSetAffinity set ThreadAffinityMask Failed! "
                      "WSAGetLastError=%d\n",
                      task == nullptr ? EINVAL : errno);
            return 0;
        }
        return 1;
    }
    JovPrintf(1, 0, "jov:JovTaskSetAffinity set tasktype error! byTaskType=%d\n",
              static_cast<int>(taskType));
    return 0;
}

BOOL JovTaskSuspend(TASKHANDLE task) {
    JovTaskObj* self = JovCurrentTask();
    if (task != nullptr && task != self) {
        JovLog(1, "Jov: JovTaskSuspend refused: a task suspends only itself\n");
        return 0;
    }
    if (self == nullptr) {
        return 0;
    }
    std::unique_lock<std::mutex> lock(self->lock);
    ++self->suspendCount;
    self->cv.wait(lock, [self] { return self->suspendCount <= 0; });
    return 1;
}

BOOL JovTaskResume(TASKHANDLE task) {
    if (task == nullptr) {
        return 0;
    }
    {
        std::lock_guard<std::mutex> lock(task->lock);
        if (task->suspendCount > 0) {
            --task->suspendCount;
        }
    }
    task->cv.notify_all();
    return 1;
}

BOOL JovTaskTerminate(TASKHANDLE task) {
    if (task != nullptr && task == JovCurrentTask()) {
        JovTaskExit();
    }
    JovLog(1, "Jov: JovTaskTerminate refused: tasks end by themselves\n");
    return 0;
}

void JovTaskExit(void) {
    pthread_exit(nullptr);
}

TASKHANDLE JovTaskSelfHandle(void) {
    JovTaskObj* self = JovCurrentTask();
    if (self != nullptr) {
        JovTaskAddRef(self);
    }
    return self;
}

TASKID JovTaskSelfID(void) {
    return compat::CurrentThreadId();
}

BOOL JovTaskHandleVerify(TASKHANDLE task) {
    if (task == nullptr) {
        return 0;
    }
    std::lock_guard<std::mutex> lock(task->lock);
    return task->done ? 0 : 1;
}

void JovTaskDelay(uint32_t ms) {
    compat::SleepMs(ms);
}

void JovTaskSafe(void) {}

void JovTaskUnsafe(void) {}

BOOL JovTaskWait(TASKHANDLE task, uint32_t ms) {
    if (task == nullptr) {
        return 0;
    }
    std::unique_lock<std::mutex> lock(task->lock);
    if (ms == JOV_WAIT_FOREVER) {
        task->cv.wait(lock, [task] { return task->done; });
        return 1;
    }
    return task->cv.wait_for(lock, std::chrono::milliseconds(ms), [task] { return task->done; })
               ? 1
               : 0;
}

BOOL JovTaskHandleClose(TASKHANDLE task) {
    if (task == nullptr) {
        return 0;
    }
    JovTaskRelease(task);
    return 1;
}

}  // extern "C"
