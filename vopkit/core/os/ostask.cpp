// Tasks of the OS layer: threads on the 0..255 priority scale (lower is more urgent), each bound
// to the first processor. Priorities become per-thread niceness, best-effort: a priority that
// cannot be set is reported on standard output and the task runs all the same. Nothing ends or
// suspends another thread by force: a task ends by itself and suspends only itself.
#include <cstdio>

#include "compat/task.h"
#include "compat/thread.h"
#include "core/os/ostask.h"
#include "vopkit/osapi.h"

namespace {

compat::Task* TaskOf(OS_TASK task) {
    return reinterpret_cast<compat::Task*>(task);
}

OS_TASK HandleOf(compat::Task* task) {
    return reinterpret_cast<OS_TASK>(task);
}

// Tasks run on the first processor.
constexpr int kTaskCpu = 0;

}  // namespace

extern "C" {

VYK_API OS_TASK OsApi_TaskCreate(OS_TASK_ENTRY entry, const char* name, uint8_t priority,
                                 uint32_t stackSize, void* param, uint32_t flags, uint32_t* id) {
    (void)name;
    (void)flags;
    compat::Task::Options options;
    options.stackBytes = stackSize;
    options.nice = compat::NiceOfPriority(priority);
    options.cpu = kTaskCpu;
    compat::Task::StartReport report;
    compat::Task* task = compat::Task::Start(entry, param, options, &report);
    if (task == nullptr) {
        return nullptr;
    }
    if (report.cpuErrno != 0) {
        std::printf("OsApi_TaskCreate: thread %u runs without processor binding (errno %d)\n",
                    report.tid, report.cpuErrno);
    }
    if (report.niceErrno != 0) {
        std::printf("OsApi_TaskCreate: thread %u runs without its priority %u (errno %d)\n",
                    report.tid, static_cast<unsigned>(priority), report.niceErrno);
    }
    if (report.cpuErrno != 0 || report.niceErrno != 0) {
        std::fflush(stdout);
    }
    if (id != nullptr) {
        *id = report.tid;
    }
    return HandleOf(task);
}

VYK_API void OsApi_TaskExit(void) {
    compat::Task::ExitCurrent();
}

VYK_API int OsApi_TaskWaitEnd(OS_TASK task) {
    if (task == nullptr) {
        return 0;
    }
    TaskOf(task)->Wait();
    return 1;
}

VYK_API int OsApi_TaskTerminate(OS_TASK task) {
    // The calling thread may end itself; another thread is never ended by force.
    if (task != nullptr && TaskOf(task) == compat::Task::Current()) {
        compat::Task::ExitCurrent();
    }
    return 0;
}

VYK_API int OsApi_TaskSetPriority(OS_TASK task, uint8_t priority) {
    if (task == nullptr) {
        return 0;
    }
    return TaskOf(task)->SetNice(compat::NiceOfPriority(priority)) ? 1 : 0;
}

VYK_API int OsApi_TaskGetPriority(OS_TASK task, uint8_t* priority) {
    int nice = 0;
    if (task == nullptr || priority == nullptr || !TaskOf(task)->GetNice(&nice)) {
        return 0;
    }
    *priority = compat::PriorityOfNice(nice);
    return 1;
}

VYK_API int OsApi_TaskSuspend(OS_TASK task) {
    compat::Task* self = compat::Task::Current();
    if (self == nullptr || (task != nullptr && TaskOf(task) != self)) {
        return 0;
    }
    self->SuspendSelf();
    return 1;
}

VYK_API int OsApi_TaskResume(OS_TASK task) {
    if (task == nullptr) {
        return 0;
    }
    TaskOf(task)->Resume();
    return 1;
}

VYK_API OS_TASK OsApi_TaskSelfHandle(void) {
    return HandleOf(compat::Task::CurrentRef());
}

VYK_API uint32_t OsApi_TaskSelfID(void) {
    return compat::CurrentThreadId();
}

VYK_API int OsApi_TaskHandleVerify(OS_TASK task) {
    if (task == nullptr) {
        return 0;
    }
    return TaskOf(task)->Ended() ? 0 : 1;
}

VYK_API void OsApi_TaskDelay(uint32_t ms) {
    compat::SleepMs(ms);
}

}  // extern "C"

int OsApi_TaskHandleClose(OS_TASK task) {
    if (task == nullptr) {
        return 0;
    }
    TaskOf(task)->Release();
    return 1;
}
